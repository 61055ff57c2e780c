#pragma once
// The login dialogue of a CLI session, as a pure state machine: fed what the device shows, it
// says what to answer (user name, a secret, "enable", the paging command, a space for
// "--More--") until the session stands at a ready prompt, or why the login failed. The
// sessions run it over SSH (after the transport's own authentication) and telnet alike.
#include "DeviceAccess.h"
#include "PromptMatcher.h"

#include <QString>
#include <cstdint>
#include <string>

class CScreenText;

class CLoginDialogue {
public:
    struct Options {
        QString username;
        QString enableCmd;        // empty: the device has no enable step
        QString pagingCmd;        // empty: leave paging on
        bool doEnable = true;
        bool doPaging = true;
    };
    enum class Kind { Wait, SendLine, SendRaw, NeedSecret, Ready, Failed };
    struct Step {
        Kind kind = Kind::Wait;
        std::string text;          // SendLine, SendRaw
        SecretKind secret = SecretKind::LoginPassword; // NeedSecret
        QString message;           // Failed
    };

    CLoginDialogue(CPromptMatcher matcher, Options options);

    // Called whenever the screen received bytes.
    Step OnScreen(const CScreenText& screen);
    // Called right after the session sent what the last step asked for.
    void Sent(const CScreenText& screen);
    // What the dialogue waits for, for time-out messages.
    QString WaitingFor() const;

    bool IsFinished() const { return m_state != State::Running; }
    bool IsReady() const { return m_state == State::Ready; }
    // The prompt line the session stood at when the login completed.
    const std::string& ReadyPrompt() const { return m_readyPrompt; }
    bool IsPrivileged() const { return m_privileged; }

private:
    Step Fail(const QString& message);
    Step Finish(const std::string& prompt, bool privileged);
    enum class State { Running, Ready, Failed };
    enum class Phase { Login, Enable, Paging };
    CPromptMatcher m_matcher;
    Options m_options;
    State m_state = State::Running;
    Phase m_phase = Phase::Login;
    std::uint64_t m_lastSendLines = 0;
    bool m_sentAnything = false;
    bool m_moreAnswered = false;
    std::uint64_t m_moreAnsweredAt = 0;
    int m_usernameCount = 0;
    bool m_passwordSent = false;
    bool m_enableSent = false;
    bool m_enableSecretSent = false;
    bool m_pagingSent = false;
    bool m_privileged = false;
    std::string m_readyPrompt;
};
