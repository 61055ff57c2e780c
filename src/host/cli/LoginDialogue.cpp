/*
 * Runs the login dialogue as a state machine that reads the screen on each call to OnScreen and
 * returns one Step: send raw bytes, send a line, ask for a secret, ready, or failed. It moves from
 * login through optional enable to optional paging. The caller must call Sent after each answer,
 * so only completed lines that arrive later are considered. Once Failed or Ready is returned,
 * every later call returns an empty step.
 */
#include "LoginDialogue.h"
#include "ScreenText.h"

CLoginDialogue::CLoginDialogue(CPromptMatcher matcher, Options options)
    : m_matcher(std::move(matcher)), m_options(std::move(options))
{
}

CLoginDialogue::Step CLoginDialogue::Fail(const QString& message)
{
    m_state = State::Failed;
    Step s;
    s.kind = Kind::Failed;
    s.message = message;
    return s;
}

CLoginDialogue::Step CLoginDialogue::Finish(const std::string& prompt, bool privileged)
{
    m_state = State::Ready;
    m_readyPrompt = prompt;
    m_privileged = privileged;
    Step s;
    s.kind = Kind::Ready;
    return s;
}

void CLoginDialogue::Sent(const CScreenText& screen)
{
    // The number of completed lines at send time marks where the device's reply begins.
    m_lastSendLines = screen.CompletedCount();
    m_sentAnything = true;
}

QString CLoginDialogue::WaitingFor() const
{
    switch (m_phase) {
    case Phase::Login:
        return m_passwordSent ? QStringLiteral("the device prompt after the password")
                              : QStringLiteral("a login prompt or the device prompt");
    case Phase::Enable:
        return QStringLiteral("the privileged prompt after \"%1\"").arg(m_options.enableCmd);
    case Phase::Paging:
        return QStringLiteral("the device prompt after \"%1\"").arg(m_options.pagingCmd);
    }
    return {};
}

CLoginDialogue::Step CLoginDialogue::OnScreen(const CScreenText& screen)
{
    if (m_state != State::Running)
        return {};
    // Authentication failures are checked first, in every line since the last answer.
    for (const std::string& l : screen.LinesSince(m_lastSendLines))
        if (CPromptMatcher::IsAuthFailure(l))
            return Fail(m_phase == Phase::Enable
                            ? QStringLiteral("The device refused privileged mode: %1").arg(QString::fromStdString(l))
                            : QStringLiteral("The device refused the login: %1").arg(QString::fromStdString(l)));

    const std::string cur = screen.CurrentLine();
    if (m_matcher.Patterns().IsPager(cur)) {
        // Answered once; the next marker comes after more lines.
        if (m_moreAnswered && m_moreAnsweredAt == screen.CompletedCount())
            return {};
        m_moreAnswered = true;
        m_moreAnsweredAt = screen.CompletedCount();
        return Step{Kind::SendRaw, " ", {}, {}};
    }
    m_moreAnswered = false;
    // React only to what the device said after our last answer.
    if (m_sentAnything && screen.CompletedCount() <= m_lastSendLines)
        return {};

    if (CPromptMatcher::IsUsernamePrompt(cur)) {
        if (m_options.username.isEmpty())
            return Fail(QStringLiteral("The device asks for a user name, but none is set for it."));
        // The third request, or any request after the password was sent, counts as a refused
        // login.
        if (++m_usernameCount > 2 || m_passwordSent)
            return Fail(QStringLiteral("The device asked for the user name again: the login was refused."));
        return Step{Kind::SendLine, m_options.username.toStdString(), {}, {}};
    }
    if (CPromptMatcher::IsPasswordPrompt(cur)) {
        if (m_phase == Phase::Enable) {
            if (m_enableSecretSent)
                return Fail(QStringLiteral("The device refused the enable secret."));
            m_enableSecretSent = true;
            return Step{Kind::NeedSecret, {}, SecretKind::EnableSecret, {}};
        }
        if (m_passwordSent)
            return Fail(QStringLiteral("The device refused the password."));
        m_passwordSent = true;
        return Step{Kind::NeedSecret, {}, SecretKind::LoginPassword, {}};
    }
    const bool privileged = m_matcher.IsReadyPrompt(cur, true);
    const bool user = !privileged && m_matcher.IsReadyPrompt(cur, false);
    if (!privileged && !user)
        return {};
    // A non-privileged prompt triggers the enable command once; reaching the user prompt again
    // afterwards is a failure.
    if (user && m_options.doEnable && !m_options.enableCmd.isEmpty()) {
        if (m_enableSent)
            return Fail(QStringLiteral("The device did not grant privileged mode after \"%1\".").arg(m_options.enableCmd));
        m_enableSent = true;
        m_phase = Phase::Enable;
        return Step{Kind::SendLine, m_options.enableCmd.toStdString(), {}, {}};
    }
    if (m_options.doPaging && !m_options.pagingCmd.isEmpty() && !m_pagingSent) {
        m_pagingSent = true;
        m_phase = Phase::Paging;
        return Step{Kind::SendLine, m_options.pagingCmd.toStdString(), {}, {}};
    }
    // The prompt and whether it is privileged are recorded when the dialogue finishes.
    return Finish(cur, privileged);
}
