/*
 * Simulates a device's terminal session: bytes come in through Feed, which edits the current line,
 * skips terminal escape sequences and hands Enter, control keys, Tab and '?' to their handlers one
 * at a time. OnEnter runs a state machine (login, command, enable password, yes/no, confirm, file
 * name, banner text), and commands run through Dispatch, which parses against the tree of the
 * current mode. Command output is held in m_pageLines by Print and released by ShowPage, page by
 * page behind " --More-- ". Emit writes straight to m_out, which TakeOutput hands over with a
 * delay. Device faults (slow or refused login, no prompt, latency, dropping after a number of
 * lines) change what the session sends and when.
 */
#include "CliSession.h"
#include "CliCommands.h"

#include <algorithm>

namespace zclab {

namespace {

// Feed drops characters past this length without a sound; it also bounds Tab completion and the
// padding of the '^' marker.
constexpr size_t kMaxLine = 1024;      // longer input is ignored, as a device's line buffer does
// Print discards any line past this count, so one command cannot grow the page buffer without
// limit.
constexpr size_t kMaxPageLines = 200000;
const char* kMore = " --More-- ";
// Ten backspaces, ten blanks and ten more backspaces wipe the ten-character kMore from the
// terminal line.
const char* kMoreErase = "\b\b\b\b\b\b\b\b\b\b          \b\b\b\b\b\b\b\b\b\b";

} // namespace

// Exec sessions never page, since a terminal length of 0 makes ShowPage send everything at once.
// Telnet starts at the username prompt. Other transports take the privilege from the account: 15
// if it holds 15 or more, otherwise 1, which also covers an unknown user.
CCliSession::CCliSession(CLabNetwork& net, int device, Transport transport, std::string user)
    : m_net(net), m_device(device), m_transport(transport), m_user(std::move(user))
{
    // WantsClose compares against this snapshot, so a device reload ends the session.
    m_generation = Dev().generation;
    if (transport == Transport::Exec)
        m_termLength = 0;
    if (transport == Transport::Telnet) {
        m_state = State::LoginUser;
    } else {
        const Account* a = Dev().running.FindAccount(m_user);
        m_priv = (a && a->privilege >= 15) ? 15 : 1;
        m_loggedIn = true;
        m_state = State::Command;
    }
}

// Returns -1 for an unknown user, an account with an empty secret or a wrong password, so an empty
// secret never lets anyone in, not even with an empty password.
int CCliSession::Authenticate(const CLabDevice& device, const std::string& user, const std::string& password)
{
    const Account* a = device.running.FindAccount(user);
    if (!a || a->secret.empty() || a->secret != password)
        return -1;
    return a->privilege;
}

int CCliSession::LoginDelay() const
{
    return m_net.Device(m_device).faults.slowLoginMs;
}

// Exec sessions send no banner. Telnet shows the banner and asks for a username. Any other
// transport treats the peer as authenticated and goes straight to the prompt. The slow-login fault
// delays this first output.
void CCliSession::Start()
{
    if (m_transport == Transport::Exec)
        return;
    if (m_transport == Transport::Telnet) {
        Emit("\r\n");
        for (const auto& l : Dev().running.motd)
            EmitLine(l);
        Emit("\r\n\r\nUser Access Verification\r\n\r\nUsername: ");
        m_outDelay = LoginDelay();
        return;
    }
    // SSH has authenticated already; the banner comes with the first prompt.
    Emit("\r\n");
    for (const auto& l : Dev().running.motd)
        EmitLine(l);
    m_outDelay = LoginDelay();
    LoginSucceeded();
}

void CCliSession::LoginSucceeded()
{
    m_loggedIn = true;
    m_linesSinceLogin = 0;
    // In NoPrompt state Feed swallows every byte, so the session never answers again.
    if (Dev().faults.noPrompt) {
        m_state = State::NoPrompt;
        return;
    }
    m_state = State::Command;
    Emit("\r\n");
    ShowPrompt();
}

// For a host named R1 in Exec mode, privilege 1 gives "R1>" and privilege 15 gives "R1#".
std::string CCliSession::Prompt() const
{
    const auto& host = m_net.Device(m_device).running.hostname;
    switch (m_mode) {
    case Mode::Exec: return host + (m_priv >= 15 ? "#" : ">");
    case Mode::Config: return host + "(config)#";
    case Mode::ConfigIf: return host + (m_ifRange.empty() ? "(config-if)#" : "(config-if-range)#");
    case Mode::ConfigVlan: return host + "(config-vlan)#";
    case Mode::ConfigLine: return host + "(config-line)#";
    }
    return host + ">";
}

void CCliSession::Emit(std::string_view text)
{
    // Once a close is requested, nothing more goes out.
    if (m_close != CloseKind::None)
        return;
    m_out.append(text);
}

void CCliSession::EchoChar(char c)
{
    // No echo for non-interactive sessions or while a password is typed.
    if (!Interactive() || m_state == State::LoginPassword || m_state == State::EnablePassword)
        return;
    m_out.push_back(c);
}

CCliSession::Output CCliSession::TakeOutput()
{
    // The delay belongs to this batch of text, so both are reset together.
    Output o{std::move(m_out), m_outDelay};
    m_out.clear();
    m_outDelay = 0;
    return o;
}

CCliSession::CloseKind CCliSession::WantsClose() const
{
    if (m_close != CloseKind::None)
        return m_close;
    // A changed generation counts as an abrupt close even though Close was never called.
    if (m_net.Device(m_device).generation != m_generation)
        return CloseKind::Abrupt; // the device reloaded
    return CloseKind::None;
}

void CCliSession::Close(CloseKind kind)
{
    m_state = State::Closed;
    m_close = kind;
}

std::string CCliSession::FeedAll(std::string_view data)
{
    std::string out;
    while (!data.empty()) {
        size_t n = Feed(data);
        // Feed returns 0 only for empty input; treating 0 as "all consumed" guarantees the loop
        // ends.
        data.remove_prefix(n == 0 ? data.size() : n);
        out += TakeOutput().text;
    }
    return out;
}

void CCliSession::RunExec(const std::string& command)
{
    size_t start = 0;
    // The "<=" lets a command ending in '\n' feed one last empty line, which only finishes the
    // previous command. For example, "show clock\n" feeds "show clock" and then "".
    while (start <= command.size() && m_close == CloseKind::None) {
        size_t nl = command.find('\n', start);
        std::string line = command.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Each line is fed as if typed with Enter, so it takes the same path as interactive input.
        std::string typed = line + "\r";
        std::string_view rest(typed);
        while (!rest.empty()) {
            size_t n = Feed(rest);
            rest.remove_prefix(n == 0 ? rest.size() : n);
        }
        if (nl == std::string::npos)
            break;
        start = nl + 1;
    }
    // An Exec run always ends with a close: graceful, unless a command already closed the session.
    if (m_close == CloseKind::None)
        Close(CloseKind::Graceful);
}

// Returns how many bytes it consumed. Keys that change state (Enter, Ctrl-Z, Ctrl-C, Tab, '?', any
// key at More or Confirm) are consumed alone: the bytes before them are returned first, so later
// bytes are read under the state the key leaves behind.
size_t CCliSession::Feed(std::string_view data)
{
    if (data.empty())
        return 0;
    if (WantsClose() != CloseKind::None || m_state == State::NoPrompt || m_state == State::Closed)
        return data.size();
    size_t i = 0;
    for (; i < data.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(data[i]);
        // A LF or NUL right after a CR is swallowed, so CR LF and CR NUL count as a single Enter.
        if (m_afterCR) {
            m_afterCR = false;
            if (c == '\n' || c == '\0')
                continue;
        }
        // At --More-- or a confirm prompt, any single byte is a key press and is never added to
        // the line.
        if (m_state == State::More || m_state == State::Confirm) {
            if (i > 0)
                return i;
            m_afterCR = (c == '\r');
            OnKey(static_cast<char>(c));
            return 1;
        }
        // State 1 follows ESC: '[' or 'O' moves to 2, and any other byte ends the sequence. From 2
        // on, bytes are skipped until a final byte in 0x40..0x7e or a 20-byte cap. Every byte
        // inside a sequence is dropped.
        if (m_escState) {
            // Cursor keys and other terminal sequences: ESC [ params final, or ESC O x.
            if (m_escState == 1)
                m_escState = (c == '[' || c == 'O') ? 2 : 0;
            else if ((c >= 0x40 && c <= 0x7e) || ++m_escState > 20)
                m_escState = 0;
            continue;
        }
        if (c == '\r' || c == '\n') {
            if (i > 0)
                return i;
            m_afterCR = (c == '\r');
            OnEnter();
            return 1;
        }
        // Tab and '?' are special only while an interactive user types a command. Elsewhere Tab is
        // ignored and '?' is an ordinary character, so it can appear in a password.
        bool commandState = m_state == State::Command && Interactive();
        switch (c) {
        case 0x1b:
            m_escState = 1;
            continue;
        case 0x08:
        case 0x7f:
            // Backspace on an empty line does nothing; in password states the erase is not shown.
            if (!m_line.empty()) {
                m_line.pop_back();
                if (Interactive() && m_state != State::LoginPassword && m_state != State::EnablePassword)
                    Emit("\b \b");
            }
            continue;
        case 0x15: // Ctrl-U: erase the line
            while (!m_line.empty()) {
                m_line.pop_back();
                if (Interactive() && m_state != State::LoginPassword && m_state != State::EnablePassword)
                    Emit("\b \b");
            }
            continue;
        case 0x1a:
            if (i > 0)
                return i;
            OnCtrlZ();
            return 1;
        case 0x03:
            if (i > 0)
                return i;
            OnCtrlC();
            return 1;
        case '\t':
            if (!commandState)
                continue;
            if (i > 0)
                return i;
            OnTab();
            return 1;
        case '?':
            if (!commandState)
                break;
            if (i > 0)
                return i;
            OnHelp();
            return 1;
        default:
            break;
        }
        if (c < 0x20 || c >= 0x7f)
            continue; // other control characters and non-ASCII bytes are ignored
        // A full line ignores further characters instead of truncating or wrapping.
        if (m_line.size() >= kMaxLine)
            continue;
        m_line.push_back(static_cast<char>(c));
        EchoChar(static_cast<char>(c));
    }
    // Reached only when no special key came up, so every byte was consumed.
    return i;
}

void CCliSession::CountLine()
{
    // Lines fed by ApplyConfig do not count toward the drop fault.
    if (m_internal)
        return;
    ++m_linesSinceLogin;
    int limit = Dev().faults.dropAfterLines;
    // With dropAfterLines = 3, the third counted line sets m_dropNow; OnEnter then sends that
    // line's output and closes abruptly.
    if (limit > 0 && m_linesSinceLogin >= limit)
        m_dropNow = true;
}

void CCliSession::OnEnter()
{
    std::string line = std::move(m_line);
    m_line.clear();
    if (Interactive())
        Emit("\r\n");
    switch (m_state) {
    case State::LoginUser:
        // Login lines are handled before latency and line counting, so neither fault applies to
        // them.
        m_pendingUser = Trim(line);
        if (m_pendingUser.empty()) {
            Emit("Username: ");
            return;
        }
        Emit("Password: ");
        m_state = State::LoginPassword;
        m_outDelay = LoginDelay();
        return;
    case State::LoginPassword: {
        m_outDelay = LoginDelay();
        // The refuseLogin fault fails every attempt whatever the credentials. The third failure
        // ends the session instead of asking again.
        int priv = Dev().faults.refuseLogin ? -1 : Authenticate(Dev(), m_pendingUser, line);
        if (priv < 0) {
            ++m_loginFailures;
            Emit("% Login invalid\r\n\r\n");
            if (m_loginFailures >= 3) {
                Close(CloseKind::Graceful);
                return;
            }
            Emit("Username: ");
            m_state = State::LoginUser;
            return;
        }
        m_user = m_pendingUser;
        // Any privilege below 15 is reduced to 1, matching the two prompt levels.
        m_priv = priv >= 15 ? 15 : 1;
        LoginSucceeded();
        return;
    }
    default:
        break;
    }

    // Every line after login carries the latency fault's delay.
    m_outDelay = Dev().faults.latencyMs;
    CountLine();
    switch (m_state) {
    case State::Command:
        RunCommandLine(line);
        break;
    case State::EnablePassword:
        // An empty enable secret never matches. Failures 1 and 2 ask again and leave the state as
        // it is. The third prints "% Bad secrets" and returns to commands at the old privilege.
        if (!Dev().running.enableSecret.empty() && line == Dev().running.enableSecret) {
            m_priv = 15;
            m_state = State::Command;
        } else if (++m_enableFailures >= 3) {
            Print("% Bad secrets");
            Print("");
            m_state = State::Command;
        } else {
            Emit("Password: ");
            break;
        }
        FinishCommand();
        break;
    case State::YesNo: {
        std::string a = ToLower(Trim(line));
        // "yes" saves before asking for confirmation and "no" skips the save; both lead to
        // Confirm, where OnKey acts on m_pending. Any other answer repeats the question.
        if (a == "yes" || a == "y") {
            Dev().Save();
            EmitLine("Building configuration...");
            EmitLine("[OK]");
            Ask("Proceed with reload? [confirm]");
            m_state = State::Confirm;
        } else if (a == "no" || a == "n") {
            Ask("Proceed with reload? [confirm]");
            m_state = State::Confirm;
        } else {
            EmitLine("% Please answer 'yes' or 'no'.");
            Emit("System configuration has been modified. Save? [yes/no]: ");
        }
        break;
    }
    case State::Filename: {
        std::string target = Trim(line);
        // An empty answer accepts the default target held in m_copyTarget. Only the startup
        // configuration can be written; any other name is refused.
        if (target.empty())
            target = m_copyTarget;
        m_state = State::Command;
        if (target == "startup-config" || target == "nvram:startup-config") {
            Print("Building configuration...");
            Print("[OK]");
            Dev().Save();
        } else {
            Print("%Error opening " + target + " (Permission denied)");
        }
        FinishCommand();
        break;
    }
    case State::BannerText: {
        // Lines are collected until one contains the delimiter, and text before it on that line is
        // kept. With '^' as the delimiter, "bye^x" adds "bye", drops "x" and replaces the banner.
        size_t pos = line.find(m_bannerDelim);
        if (pos == std::string::npos) {
            m_bannerLines.push_back(line);
            break;
        }
        if (pos > 0)
            m_bannerLines.push_back(line.substr(0, pos));
        Dev().running.motd = m_bannerLines;
        m_bannerLines.clear();
        Changed();
        m_state = State::Command;
        FinishCommand();
        break;
    }
    default:
        break;
    }
    if (m_dropNow && m_close == CloseKind::None) {
        // The fault: the answer arrives, the prompt never does.
        for (const auto& l : m_pageLines)
            EmitLine(l);
        m_pageLines.clear();
        Close(CloseKind::Abrupt);
    }
}

void CCliSession::OnKey(char c)
{
    // At --More--, space shows the next page and Enter shows one line. Any other key throws away
    // the rest of the output and returns to the prompt.
    if (m_state == State::More) {
        Emit(kMoreErase);
        if (c == ' ') {
            ShowPage();
        } else if (c == '\r' || c == '\n') {
            if (!m_pageLines.empty()) {
                EmitLine(m_pageLines.front());
                m_pageLines.pop_front();
            }
            if (m_pageLines.empty()) {
                m_state = State::Command;
                ShowPrompt();
            } else {
                Emit(kMore);
            }
        } else {
            m_pageLines.clear();
            m_state = State::Command;
            ShowPrompt();
        }
        return;
    }
    if (m_state == State::Confirm) {
        Emit("\r\n");
        m_state = State::Command;
        // Enter or 'y'/'Y' confirms. A confirmed reload reloads the device and closes abruptly.
        // Anything else cancels the pending action and shows the prompt again.
        bool yes = c == '\r' || c == '\n' || c == 'y' || c == 'Y';
        if (yes && m_pending == Pending::Reload) {
            m_pending = Pending::None;
            auto now = Now();
            Dev().Reload(now);
            m_net.Touch();
            Close(CloseKind::Abrupt);
            return;
        }
        m_pending = Pending::None;
        ShowPrompt();
    }
}

void CCliSession::OnCtrlZ()
{
    m_line.clear();
    // In Exec mode Ctrl-Z only clears the typed line and does not draw a new prompt.
    if (m_state == State::Command && m_mode != Mode::Exec) {
        if (Interactive())
            Emit("^Z\r\n");
        m_mode = Mode::Exec;
        m_ifRange.clear();
        ShowPrompt();
    }
}

void CCliSession::OnCtrlC()
{
    m_line.clear();
    // Ctrl-C always returns to Exec mode from any command mode. During login it starts over at the
    // username.
    if (m_state == State::Command) {
        if (Interactive())
            Emit("^C\r\n");
        m_mode = Mode::Exec;
        m_ifRange.clear();
        ShowPrompt();
    } else if (m_state == State::LoginUser || m_state == State::LoginPassword) {
        Emit("\r\nUsername: ");
        m_state = State::LoginUser;
    }
}

void CCliSession::OnHelp()
{
    // Configuration modes always see commands at privilege 15, so help there lists everything.
    int priv = m_mode == Mode::Exec ? m_priv : 15;
    bool unrecognized = false;
    auto items = HelpFor(TreeFor(m_mode), m_line, priv, unrecognized);
    Emit("?\r\n");
    bool atNewWord = m_line.empty() || m_line.back() == ' ';
    if (unrecognized) {
        EmitLine("% Unrecognized command");
    } else if (atNewWord) {
        for (const auto& [word, help] : items) {
            std::string w = "  " + word;
            // After a space each keyword gets a line, padded to 20 columns: "  show" is padded
            // with blanks to column 20, then the help follows. Mid-word, the candidates share one
            // line.
            if (w.size() < 20)
                w.resize(20, ' ');
            else
                w += ' ';
            EmitLine(w + help);
        }
    } else {
        std::string joined;
        for (const auto& it : items)
            joined += it.first + "  ";
        EmitLine(joined);
    }
    Emit("\r\n");
    // The prompt and the partial line are redrawn, so typing goes on where it stopped.
    Emit(Prompt());
    Emit(m_line);
}

void CCliSession::OnTab()
{
    int priv = m_mode == Mode::Exec ? m_priv : 15;
    std::string word = CompleteWord(TreeFor(m_mode), m_line, priv);
    if (word.empty())
        return;
    // Only the last word is completed. For "sh" and the word "show", typed is 2 and the suffix is
    // "ow ". A typed prefix longer than the word, or a result longer than kMaxLine, changes
    // nothing.
    size_t start = m_line.find_last_of(' ');
    start = start == std::string::npos ? 0 : start + 1;
    size_t typed = m_line.size() - start;
    if (typed > word.size())
        return;
    std::string suffix = word.substr(typed) + " ";
    if (m_line.size() + suffix.size() > kMaxLine)
        return;
    m_line += suffix;
    Emit(suffix);
}

void CCliSession::ShowPrompt()
{
    if (!Interactive() || m_close != CloseKind::None)
        return;
    Emit(Prompt());
}

void CCliSession::Print(const std::string& line)
{
    // Output is only queued here; ShowPage or Ask sends it later.
    if (m_pageLines.size() < kMaxPageLines)
        m_pageLines.push_back(line);
}

void CCliSession::PrintLines(const std::vector<std::string>& lines)
{
    for (const auto& l : lines)
        Print(l);
}

void CCliSession::Message(const std::string& text)
{
    Print(text);
}

void CCliSession::Invalid(size_t column)
{
    // The marker column adds the prompt length and any nested-line offset, so the '^' lines up
    // under the typed text; the padding is capped at kMaxLine+64 blanks.
    size_t base = m_markerBase + column;
    Print(std::string(std::min<size_t>(base, kMaxLine + 64), ' ') + "^");
    Print("% Invalid input detected at '^' marker.");
    Print("");
}

void CCliSession::Changed()
{
    // Records who changed the running configuration and marks the network as changed.
    Dev().NoteChange(m_user);
    m_net.Touch();
}

void CCliSession::Ask(const std::string& question)
{
    // Queued output goes out unpaged before the question, so the question comes last.
    for (const auto& l : m_pageLines)
        EmitLine(l);
    m_pageLines.clear();
    Emit(question);
}

void CCliSession::ShowPage()
{
    size_t n = m_pageLines.size();
    // Only interactive sessions with a terminal length page. With length 24 and 50 lines, 24 are
    // shown followed by --More--.
    if (m_termLength > 0 && Interactive())
        n = std::min(n, static_cast<size_t>(m_termLength));
    for (size_t i = 0; i < n; ++i) {
        EmitLine(m_pageLines.front());
        m_pageLines.pop_front();
    }
    if (!m_pageLines.empty()) {
        Emit(kMore);
        m_state = State::More;
        return;
    }
    m_state = State::Command;
    ShowPrompt();
}

void CCliSession::FinishCommand()
{
    // Prompts other than Command (password, yes/no, banner text) keep the terminal until they
    // finish.
    if (m_state != State::Command || m_close != CloseKind::None)
        return;
    if (m_dropNow)
        return; // OnEnter sends what is there and drops the connection
    ShowPage();
}

const CCmdNode& CCliSession::TreeFor(Mode mode) const
{
    switch (mode) {
    case Mode::Exec: return CliCommands::ExecTree();
    case Mode::Config: return CliCommands::ConfigTree();
    case Mode::ConfigIf: return CliCommands::InterfaceTree();
    case Mode::ConfigVlan: return CliCommands::VlanTree();
    case Mode::ConfigLine: return CliCommands::LineTree();
    }
    return CliCommands::ExecTree();
}

namespace {

// Parses "show ... | include x": the command left of the bar and the filter right of it.
ParseResult ParseWithPipe(const CCmdNode& root, const std::string& line, int priv, OutputFilter& filter)
{
    filter = {};
    // Only the first '|' counts, and the filter applies only when the left side parses to a
    // pipeable command. Otherwise the whole line, bar included, goes to the ordinary parser.
    size_t bar = line.find('|');
    if (bar != std::string::npos) {
        ParseResult left = ParseCommand(root, line.substr(0, bar), priv);
        if (left.status == ParseResult::Status::Ok && left.node->Pipeable()) {
            auto tokens = Tokenize(line.substr(bar + 1));
            if (tokens.empty()) {
                left.status = ParseResult::Status::Incomplete;
                return left;
            }
            static const std::pair<const char*, OutputFilter::Kind> kKinds[] = {
                {"begin", OutputFilter::Kind::Begin},     {"count", OutputFilter::Kind::Count},
                {"exclude", OutputFilter::Kind::Exclude}, {"include", OutputFilter::Kind::Include},
                {"section", OutputFilter::Kind::Section}};
            // The filter keyword may be abbreviated and must match exactly one entry: "inc" gives
            // Include.
            int matches = 0;
            for (const auto& [word, kind] : kKinds)
                if (IsAbbreviationOf(tokens[0].text, word)) {
                    filter.kind = kind;
                    ++matches;
                }
            if (matches != 1) {
                left.status = matches == 0 ? ParseResult::Status::Invalid : ParseResult::Status::Ambiguous;
                // Error positions count from the start of the whole line, not from the bar.
                left.errorColumn = bar + 1 + tokens[0].column;
                left.ambiguous = Trim(line.substr(0, bar + 1 + tokens[0].column + tokens[0].text.size()));
                filter = {};
                return left;
            }
            if (tokens.size() < 2) {
                left.status = ParseResult::Status::Incomplete;
                filter = {};
                return left;
            }
            // The pattern is the rest of the line from the second token, trimmed, so it keeps
            // inner blanks: "show run | include ip address" yields "ip address".
            filter.pattern = Trim(line.substr(bar + 1 + tokens[1].column));
            return left;
        }
    }
    return ParseCommand(root, line, priv);
}

bool IsSubMode(CCliSession::Mode m)
{
    return m == CCliSession::Mode::ConfigIf || m == CCliSession::Mode::ConfigVlan || m == CCliSession::Mode::ConfigLine;
}

} // namespace

void CCliSession::RunCommandLine(const std::string& line)
{
    // Interactive errors are measured from the end of the prompt; blank lines just show the prompt
    // again.
    m_markerBase = Interactive() ? Prompt().size() : 0;
    if (Trim(line).empty()) {
        FinishCommand();
        return;
    }
    Dispatch(line, 0, m_mode, false);
    FinishCommand();
}

void CCliSession::Dispatch(const std::string& line, size_t columnOffset, Mode mode, bool fromDo)
{
    // In Exec mode the session privilege applies, except for lines reached through "do", which run
    // at 15; configuration modes always parse at 15.
    int priv = mode == Mode::Exec ? (fromDo ? 15 : m_priv) : 15;
    OutputFilter filter;
    ParseResult r = ParseWithPipe(TreeFor(mode), line, priv, filter);
    // The fallback switches to Config mode before the handler runs, so a handler that enters a new
    // sub-mode starts from Config.
    if (r.status != ParseResult::Status::Ok && IsSubMode(mode)) {
        // A global command typed in a sub-mode leaves the sub-mode and runs.
        OutputFilter f2;
        ParseResult g = ParseWithPipe(CliCommands::ConfigTree(), line, 15, f2);
        if (g.status == ParseResult::Status::Ok) {
            m_mode = Mode::Config;
            r = std::move(g);
            filter = f2;
        }
    }
    size_t saveBase = m_markerBase;
    // The offset moves the '^' marker for a line nested inside another; it is restored afterwards.
    m_markerBase += columnOffset;
    switch (r.status) {
    case ParseResult::Status::Empty:
        break;
    case ParseResult::Status::Invalid:
        Invalid(r.errorColumn);
        break;
    case ParseResult::Status::Ambiguous:
        Print("% Ambiguous command:  \"" + r.ambiguous + "\"");
        break;
    case ParseResult::Status::Incomplete:
        Print("% Incomplete command.");
        Print("");
        break;
    case ParseResult::Status::Ok: {
        // The filter applies only to the lines this command adds, not to earlier queued output.
        size_t start = m_pageLines.size();
        // exit, end and do run once, not once per interface of a range.
        bool modeCommand = !r.args.words.empty() &&
                           (r.args.words[0] == "exit" || r.args.words[0] == "end" || r.args.words[0] == "do");
        if (m_mode == Mode::ConfigIf && !m_ifRange.empty() && !modeCommand) {
            // A range runs the command on each of its interfaces.
            auto range = m_ifRange;
            for (const auto& n : range) {
                m_if = n;
                r.node->Handler()(*this, r.args);
                if (m_mode != Mode::ConfigIf)
                    break;
            }
        } else {
            r.node->Handler()(*this, r.args);
        }
        // Leaving interface mode ends any interface range.
        if (m_mode != Mode::ConfigIf)
            m_ifRange.clear();
        if (filter.kind != OutputFilter::Kind::None)
            CliCommands::ApplyFilter(m_pageLines, start, filter);
        break;
    }
    }
    m_markerBase = saveBase;
}

bool CCliSession::BuildNetwork(const LabSpec& spec, CLabNetwork& net, std::string* error)
{
    // Each device's configuration is applied in order; the first failure stops the build and names
    // the device.
    if (!net.Build(spec, error))
        return false;
    std::string err;
    for (int i = 0; i < net.DeviceCount(); ++i)
        if (!ApplyConfig(net, i, spec.devices[static_cast<size_t>(i)].config, &err)) {
            if (error)
                *error = "device " + spec.devices[static_cast<size_t>(i)].name + ": " + err;
            return false;
        }
    return true;
}

bool CCliSession::ApplyConfig(CLabNetwork& net, int device, const std::vector<std::string>& lines, std::string* error)
{
    // A private Exec session at privilege 15 that starts in Config mode and is marked internal, so
    // its lines do not count toward the drop fault.
    CCliSession s(net, device, Transport::Exec, "lab");
    s.m_priv = 15;
    s.m_mode = Mode::Config;
    s.m_internal = true;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        std::string t = Trim(line);
        // Blank and '!' lines are skipped only at the command prompt, so banner text keeps them.
        if (s.m_state == State::Command && (t.empty() || t[0] == '!'))
            continue;
        std::string typed = line + "\r";
        std::string_view rest(typed);
        while (!rest.empty()) {
            size_t n = s.Feed(rest);
            rest.remove_prefix(n == 0 ? rest.size() : n);
        }
        std::string out = s.TakeOutput().text;
        for (const auto& l : s.m_pageLines)
            out += l + "\n";
        s.m_pageLines.clear();
        // Any '%' in a line's output counts as an error, reported with the 1-based line number and
        // the message up to the end of its line.
        size_t pct = out.find('%');
        if (pct != std::string::npos) {
            if (error) {
                size_t eol = out.find_first_of("\r\n", pct);
                *error = "configuration line " + std::to_string(i + 1) + " \"" + t + "\": " +
                         out.substr(pct, eol == std::string::npos ? std::string::npos : eol - pct);
            }
            return false;
        }
        if (s.m_mode == Mode::Exec && s.m_state == State::Command)
            s.m_mode = Mode::Config; // "end" inside the block: keep configuring
    }
    auto& d = net.Device(device);
    d.lastChangeWall = 0;
    d.lastChangeBy.clear();
    // Clearing change tracking and copying running to startup makes the device start with no
    // unsaved changes.
    d.startup = d.running;
    net.Touch();
    return true;
}

} // namespace zclab
