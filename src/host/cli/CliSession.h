#pragma once
// A CLI session run from one thread, start to end: connect, log in (user name, password,
// enable, paging off), run commands and collect their output, disconnect. The retrieval
// assistant uses one per device; the terminal view's session runs the same login.
#include "CliTransport.h"
#include "LoginDialogue.h"
#include "ScreenText.h"
#include "SecretScrubber.h"

#include <functional>
#include <memory>
#include <string>

namespace zc {
// Runs the login dialogue on an open transport until a ready prompt (true) or a failure.
// Every received byte goes through `scrubber` to `screen` and to `onText` (may be empty).
bool RunLoginDialogue(ICliTransport& transport, CLoginDialogue& dialogue, CScreenText& screen,
                      CSecretScrubber& scrubber, const CTransportParams& params,
                      const std::function<void(const std::string&)>& onText, QString& error);
} // namespace zc

class CCliSession {
public:
    // `address` overrides the setting's management address.
    explicit CCliSession(DeviceSetting setting, const QString& address = {}, CCancelToken cancel = {});
    ~CCliSession();

    // Received text (secrets masked) as it arrives: the device log.
    void SetTranscript(std::function<void(const std::string&)> sink) { m_transcript = std::move(sink); }
    void SetTiming(const CCliTiming& timing) { m_params.timing = timing; }
    void SetLogin(bool doEnable, bool doPaging)
    {
        m_doEnable = doEnable;
        m_doPaging = doPaging;
    }

    bool Open(QString& error);
    // Sends one command and collects its output up to the next prompt (the echo and the prompt
    // removed, paging answered). False when the device rejected it (the output, with its
    // error text, is still returned), did not answer in time, or the connection broke.
    bool RunCommand(const QString& command, std::string& output, QString& error);
    void Close();

    bool IsOpen() const { return m_transport != nullptr && !m_broken; }
    const std::string& Prompt() const { return m_prompt; }
    QString LoginUsername() const { return m_params.username; }
    const CTransportParams& Params() const { return m_params; }

private:
    int Pump(int timeoutMs); // reads once: bytes read, 0 on time-out, -1 when closed
    // Output lines (after the echo) in which a refusal of the command is looked for.
    static constexpr std::size_t kErrorScanLines = 4;
    DeviceSetting m_setting;
    CTransportParams m_params;
    std::unique_ptr<ICliTransport> m_transport;
    CScreenText m_screen;
    CSecretScrubber m_scrubber;
    std::function<void(const std::string&)> m_transcript;
    // The device's reply lists; the defaults until Open has read the device's.
    std::shared_ptr<const CCliPatterns> m_patterns{std::shared_ptr<const CCliPatterns>(), &CCliPatterns::Defaults()};
    std::string m_prompt;
    std::string m_promptBase;
    bool m_doEnable = true;
    bool m_doPaging = true;
    bool m_broken = false;
};
