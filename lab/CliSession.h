#pragma once
// One CLI session on a simulated device, without any socket: bytes typed by the client go in,
// the bytes the device would send come out. It does the terminal's line editing and echo,
// the telnet login dialogue, modes and prompts, the command parser, paging and confirmations,
// and runs the commands against the device's state in the network. Transports (SSH, telnet)
// only carry bytes and honour the delay each output asks for.
#include "CommandTree.h"
#include "LabNetwork.h"

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zclab {

class CCliSession {
public:
    enum class Transport { Ssh, Telnet, Exec };
    enum class CloseKind { None, Graceful, Abrupt };
    enum class Mode { Exec, Config, ConfigIf, ConfigVlan, ConfigLine };

    struct Output {
        std::string text;
        int delayMs = 0; // send only after this long (latency, slow login)
    };

    // `user` is the account an SSH transport authenticated; telnet asks for it itself.
    CCliSession(CLabNetwork& net, int device, Transport transport, std::string user = {});

    // The greeting: banner and "Username:" over telnet, banner and prompt after SSH login.
    void Start();
    // Consumes a prefix of `data` and returns how many bytes it took. It stops after each
    // Enter (and each key that answers a question) so that the transport can delay that
    // answer without delaying the echo of what was typed before it.
    size_t Feed(std::string_view data);
    // Feeds everything and returns everything produced (tests, exec requests), ignoring delays.
    std::string FeedAll(std::string_view data);
    Output TakeOutput();
    CloseKind WantsClose() const;
    // Runs a command sent with an SSH exec request: no echo, no prompt, no paging.
    void RunExec(const std::string& command);

    std::string Prompt() const;
    Mode GetMode() const { return m_mode; }
    int Privilege() const { return m_priv; }
    bool LoggedIn() const { return m_loggedIn; }
    // The no-prompt fault holds the session: it answers nothing, not even the end of input.
    bool Hung() const { return m_state == State::NoPrompt; }
    const std::string& User() const { return m_user; }
    int DeviceIndex() const { return m_device; }

    // Applies configuration lines as if typed in configuration mode. False, with the line
    // and the device's complaint in `error`, when a line is refused.
    static bool ApplyConfig(CLabNetwork& net, int device, const std::vector<std::string>& lines, std::string* error);
    // Checks a login against the device's running configuration. The privilege level of the
    // account, or -1.
    static int Authenticate(const CLabDevice& device, const std::string& user, const std::string& password);
    // Builds the network of a lab and applies each device's configuration lines.
    static bool BuildNetwork(const LabSpec& spec, CLabNetwork& net, std::string* error);

    // --- used by the command handlers ---
    CLabNetwork& Net() { return m_net; }
    CLabDevice& Dev() { return m_net.Device(m_device); }
    Clock::time_point Now() const { return Clock::now(); }
    void Print(const std::string& line);
    void PrintLines(const std::vector<std::string>& lines);
    void Invalid(size_t column);
    void Message(const std::string& text); // "% ..." followed by nothing else
    void Changed();                        // the running configuration changed

private:
    enum class State { LoginUser, LoginPassword, Command, EnablePassword, More, Confirm, YesNo, Filename,
                       BannerText, NoPrompt, Closed };
    enum class Pending { None, Reload, CopyStartup };

    friend struct CliCommands;

    void Emit(std::string_view text);
    void EmitLine(std::string_view text) { Emit(text); Emit("\r\n"); }
    void EchoChar(char c);
    void OnEnter();
    void OnKey(char c);
    void OnHelp();
    void OnTab();
    void OnCtrlZ();
    void OnCtrlC();
    void RunCommandLine(const std::string& line);
    void Dispatch(const std::string& line, size_t columnOffset, Mode mode, bool fromDo);
    bool RunParsed(const CCmdNode& root, const std::string& line, size_t columnOffset, int priv, bool quietInvalid);
    void FinishCommand();
    void ShowPage();
    void ShowPrompt();
    void Ask(const std::string& question);
    void LoginSucceeded();
    void Close(CloseKind kind);
    void CountLine();
    bool Interactive() const { return m_transport != Transport::Exec; }
    int LoginDelay() const;
    const CCmdNode& TreeFor(Mode mode) const;

    CLabNetwork& m_net;
    int m_device;
    Transport m_transport;
    std::string m_user;
    std::string m_pendingUser;
    int m_priv = 1;
    bool m_loggedIn = false;
    uint64_t m_generation = 0;
    State m_state = State::Command;
    Mode m_mode = Mode::Exec;
    InterfaceName m_if;
    std::vector<InterfaceName> m_ifRange; // "interface range": commands apply to each
    int m_vlan = 0;
    std::string m_lineKey;
    int m_termLength = 24;
    int m_termWidth = 80;
    std::string m_line;         // the line being typed
    bool m_afterCR = false;     // swallow the LF or NUL that follows a CR
    int m_escState = 0;         // inside a terminal escape sequence
    int m_loginFailures = 0;
    int m_enableFailures = 0;
    int m_linesSinceLogin = 0;
    bool m_dropNow = false;
    bool m_internal = false;    // applying the lab file's configuration: no faults
    size_t m_markerBase = 0;    // column of the typed line's first character on screen
    std::deque<std::string> m_pageLines;
    size_t m_commandStart = 0;  // first line of the current command's output in m_pageLines
    std::string m_out;
    int m_outDelay = 0;
    CloseKind m_close = CloseKind::None;
    Pending m_pending = Pending::None;
    std::string m_bannerDelim;
    std::vector<std::string> m_bannerLines;
    std::string m_copyTarget;
};

} // namespace zclab
