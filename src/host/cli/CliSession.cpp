/*
 * Drives a device command line over an ICliTransport. RunLoginDialogue feeds received text to a
 * CLoginDialogue until it reports a ready prompt. CCliSession runs that login in Open and then
 * runs commands one at a time, writing each one and reading until the session prompt comes back.
 * Received bytes pass through the secret scrubber before they reach the screen text and the
 * transcript. Each read waits at most kFlushMs, so cancellation, deadlines and scrubber flushes
 * are checked between reads. A time-out, cancellation or broken connection marks the session
 * broken: IsOpen turns false and Close sends no "exit".
 */
#include "CliSession.h"

#include <chrono>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;

long long MsLeft(Clock::time_point deadline)
{
    // The result turns negative once the deadline has passed; callers treat zero or less as
    // expired.
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
}

// Held-back bytes of the scrubber are released when the device pauses this long.
constexpr int kFlushMs = 100;

} // namespace

bool zc::RunLoginDialogue(ICliTransport& t, CLoginDialogue& d, CScreenText& screen, CSecretScrubber& scrubber,
                          const CTransportParams& p, const std::function<void(const std::string&)>& onText,
                          QString& error)
{
    // Text goes to the screen first, so the dialogue sees it on its next OnScreen call, and then
    // to the optional listener.
    auto deliver = [&](const std::string& text) {
        if (text.empty())
            return;
        screen.Feed(text);
        if (onText)
            onText(text);
    };
    auto send = [&](const std::string& bytes) {
        if (!t.Write(bytes)) {
            error = t.LastError();
            return false;
        }
        return true;
    };
    // The step deadline restarts after each sent line or secret, but not after SendRaw.
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(p.timing.loginStepTimeoutMs);
    std::optional<SecretKind> lastSecret;
    char buf[4096];
    for (;;) {
        if (p.cancel.IsCancelled()) {
            error = QStringLiteral("The login was cancelled.");
            return false;
        }
        const CLoginDialogue::Step step = d.OnScreen(screen);
        switch (step.kind) {
        case CLoginDialogue::Kind::Ready:
            return true;
        case CLoginDialogue::Kind::Failed:
            error = step.message;
            // Only the kind of the last secret sent is forgotten, so the next login asks for that
            // one instead of sending the refused value again.
            if (lastSecret) {
                // The device refused what we sent: ask again next time instead of repeating it.
                CSecretRequest req{*lastSecret, p.credentialRef, p.device, p.username, {}, false};
                CDeviceAccess::Instance()->ForgetSecret(req);
            }
            return false;
        case CLoginDialogue::Kind::SendLine:
            if (!send(step.text + t.Newline()))
                return false;
            d.Sent(screen);
            deadline = Clock::now() + std::chrono::milliseconds(p.timing.loginStepTimeoutMs);
            continue;
        case CLoginDialogue::Kind::SendRaw:
            if (!send(step.text))
                return false;
            continue;
        case CLoginDialogue::Kind::NeedSecret: {
            CSecretRequest req{step.secret, p.credentialRef, p.device, p.username, {}, false};
            CSecret secret;
            if (!CDeviceAccess::Instance()->GetSecret(req, p.cancel, secret)) {
                error = p.cancel.IsCancelled() ? QStringLiteral("The login was cancelled.")
                        : step.secret == SecretKind::EnableSecret
                            ? QStringLiteral("No enable secret was given for %1.").arg(p.device)
                            : QStringLiteral("No password was given for %1 (user %2).").arg(p.device, p.username);
                return false;
            }
            // The secret is registered with the scrubber before it is sent, so any echo of it is
            // masked before it reaches the screen or the listener.
            scrubber.AddSecret(secret);
            lastSecret = step.secret;
            if (!send(secret.Reveal() + t.Newline()))
                return false;
            d.Sent(screen);
            deadline = Clock::now() + std::chrono::milliseconds(p.timing.loginStepTimeoutMs);
            continue;
        }
        case CLoginDialogue::Kind::Wait:
            break;
        }
        const long long left = MsLeft(deadline);
        if (left <= 0) {
            // Held-back bytes may contain the awaited prompt. They are flushed and the dialogue
            // asked again, and the login fails only if it is still waiting.
            deliver(scrubber.Flush());
            if (d.OnScreen(screen).kind != CLoginDialogue::Kind::Wait)
                continue;
            // The limit is shown in seconds with a fraction, e.g. 20000 ms reads as "20".
            error = QStringLiteral("%1 gave no expected prompt within %2 s (waiting for %3; the last line read "
                                   "\"%4\").")
                        .arg(p.device)
                        .arg(p.timing.loginStepTimeoutMs / 1000.0)
                        .arg(d.WaitingFor(), QString::fromStdString(screen.CurrentLine()));
            return false;
        }
        // Capping each read at kFlushMs means a 100 ms pause returns 0, which releases what the
        // scrubber held back.
        const int n = t.Read(buf, sizeof buf, static_cast<int>(std::min<long long>(left, kFlushMs)));
        if (n < 0) {
            error = QStringLiteral("The connection closed during the login: %1").arg(t.LastError());
            return false;
        }
        if (n == 0)
            deliver(scrubber.Flush());
        else
            deliver(scrubber.Process(std::string_view(buf, static_cast<std::size_t>(n))));
    }
}

CCliSession::CCliSession(DeviceSetting setting, const QString& address, CCancelToken cancel)
    : m_setting(std::move(setting)), m_params(CTransportParams::FromSetting(m_setting, address))
{
    m_params.cancel = std::move(cancel);
}

CCliSession::~CCliSession() { Close(); }

bool CCliSession::Open(QString& error)
{
    // Re-opening closes any earlier transport first and clears the broken flag, so the new login
    // starts from a clean state.
    Close();
    m_broken = false;
    m_transport = MakeCliTransport(m_params);
    if (!m_transport->Open(error)) {
        m_transport.reset();
        return false;
    }
    // Secrets that the transport reports as sent while opening are masked in later output as well.
    for (const CSecret& s : m_transport->SentSecrets())
        m_scrubber.AddSecret(s);
    CLoginDialogue::Options o;
    o.username = m_setting.getUsername();
    o.enableCmd = m_setting.getEnableCmd();
    o.pagingCmd = m_setting.getPagingCmd();
    o.doEnable = m_doEnable;
    o.doPaging = m_doPaging;
    CPromptMatcher matcher(m_setting);
    // After Open, the session uses the device's own reply lists instead of the defaults, and
    // shares them with the screen text.
    m_patterns = matcher.SharedPatterns();
    m_screen.SetPatterns(m_patterns);
    CLoginDialogue dialogue(matcher, o);
    if (!zc::RunLoginDialogue(*m_transport, dialogue, m_screen, m_scrubber, m_params, m_transcript, error)) {
        // After a failed login the transport is closed directly rather than through Close, so no
        // "exit" is sent.
        m_transport->Close();
        m_transport.reset();
        return false;
    }
    m_prompt = dialogue.ReadyPrompt();
    m_promptBase = CPromptMatcher::PromptBase(m_prompt);
    // Login lines are dropped so that LinesSince in the first command sees only that command's
    // output.
    m_screen.DropLines();
    return true;
}

int CCliSession::Pump(int timeoutMs)
{
    char buf[16384];
    const int n = m_transport->Read(buf, sizeof buf, timeoutMs);
    std::string text;
    if (n > 0)
        text = m_scrubber.Process(std::string_view(buf, static_cast<std::size_t>(n)));
    else if (n == 0)
        text = m_scrubber.Flush();
    if (!text.empty()) {
        m_screen.Feed(text);
        if (m_transcript)
            m_transcript(text);
    }
    return n;
}

bool CCliSession::RunCommand(const QString& command, std::string& output, QString& error)
{
    output.clear();
    if (!IsOpen()) {
        error = QStringLiteral("The session to %1 is not open.").arg(m_params.device);
        return false;
    }
    const std::string cmd = command.toStdString();
    m_screen.DropLines();
    // The count marks where this command's lines begin; the first line completed after it is
    // expected to be the echo.
    const std::uint64_t start = m_screen.CompletedCount();
    if (!m_transport->Write(cmd + m_transport->Newline())) {
        m_broken = true;
        error = m_transport->LastError();
        return false;
    }
    const auto total = Clock::now() + std::chrono::milliseconds(m_params.timing.commandTotalTimeoutMs);
    auto idle = Clock::now() + std::chrono::milliseconds(m_params.timing.commandIdleTimeoutMs);
    // A paging marker is answered once; the next one comes after more lines.
    bool moreAnswered = false;
    std::uint64_t moreAnsweredAt = 0;
    for (;;) {
        const std::string cur = m_screen.CurrentLine();
        if (m_patterns->IsPager(cur)) {
            // A pager prompt is answered once per count of completed lines. If a prompt appears
            // after 24 lines, one space is sent; no more are sent while the count stays at 24, and
            // the next prompt is answered once more lines have completed.
            if (!moreAnswered || moreAnsweredAt != m_screen.CompletedCount()) {
                if (!m_transport->Write(" ")) {
                    m_broken = true;
                    error = m_transport->LastError();
                    return false;
                }
                moreAnswered = true;
                moreAnsweredAt = m_screen.CompletedCount();
            }
        } else {
            moreAnswered = false;
            // At least one completed line since start is required, so the prompt still on the
            // current line before the echo arrives does not end the command.
            if (m_screen.CompletedCount() > start && CPromptMatcher::IsSessionPrompt(m_promptBase, cur))
                break;
        }
        if (m_params.cancel.IsCancelled()) {
            error = QStringLiteral("The retrieval was cancelled.");
            m_broken = true;
            return false;
        }
        // The nearer of the idle and total deadlines limits the wait. The message reports the
        // total limit if that one has passed, and the idle limit otherwise.
        const long long left = std::min(MsLeft(total), MsLeft(idle));
        if (left <= 0) {
            error = QStringLiteral("%1 did not finish \"%2\" in time (no prompt after %3 s).")
                        .arg(m_params.device, command)
                        .arg((MsLeft(total) <= 0 ? m_params.timing.commandTotalTimeoutMs
                                                 : m_params.timing.commandIdleTimeoutMs) / 1000.0);
            // The session is out of step with the device now.
            m_broken = true;
            return false;
        }
        const int n = Pump(static_cast<int>(std::min<long long>(left, kFlushMs)));
        if (n < 0) {
            m_broken = true;
            error = QStringLiteral("The connection to %1 broke during \"%2\": %3")
                        .arg(m_params.device, command, m_transport->LastError());
            return false;
        }
        // Only received data restarts the idle deadline; a read that timed out does not.
        if (n > 0)
            idle = Clock::now() + std::chrono::milliseconds(m_params.timing.commandIdleTimeoutMs);
    }
    std::vector<std::string> lines = m_screen.LinesSince(start);
    // The line left after the output is the device's prompt, kept as Prompt().
    m_prompt = m_screen.CurrentLine();
    m_screen.DropLines();
    // The first line is the device echoing the command after its prompt.
    if (!lines.empty() && lines.front().size() >= cmd.size() &&
        lines.front().compare(lines.front().size() - cmd.size(), cmd.size(), cmd) == 0)
        lines.erase(lines.begin());
    std::string rejected;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        output += l;
        output += '\n';
        // A device refuses a command at once (its error, perhaps under a "^" marker line);
        // further down, "Error: ..." is the output itself (a log, a description).
        if (rejected.empty() && i < kErrorScanLines && m_patterns->IsCommandError(l))
            rejected = l;
    }
    if (!rejected.empty()) {
        error = QStringLiteral("%1 did not accept \"%2\": %3").arg(m_params.device, command, QString::fromStdString(rejected));
        return false;
    }
    return true;
}

void CCliSession::Close()
{
    if (!m_transport)
        return;
    // "exit" is sent only while the session is in step with the device and not cancelled. Its
    // write result is not checked because the transport is closed right after.
    if (!m_broken && !m_params.cancel.IsCancelled())
        m_transport->Write("exit" + m_transport->Newline());
    m_transport->Close();
    m_transport.reset();
    m_screen.Clear();
}
