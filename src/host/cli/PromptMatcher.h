#pragma once
// Recognises what a device is showing on its current line during login and between commands:
// a user name or password question, a ready prompt (with or without privilege), a paging
// marker, or a refusal in the lines before it.
#include "CliPatterns.h"

#include <QString>
#include <memory>
#include <string>
#include <vector>

class CPromptMatcher {
public:
    CPromptMatcher(const QString& userPrompt, const QString& enablePrompt);
    explicit CPromptMatcher(const DeviceSetting& setting);

    static bool IsUsernamePrompt(const std::string& line);
    static bool IsPasswordPrompt(const std::string& line);
    // The default lists of CCliPatterns; a session uses Patterns(), which adds the device's.
    static bool IsMore(const std::string& line);
    // "[confirm]", "[yes/no]" and similar questions.
    static bool IsConfirm(const std::string& line);
    // A completed line that says the login or the enable secret was refused.
    static bool IsAuthFailure(const std::string& line);
    // A completed line that says a command was not accepted.
    static bool IsCommandError(const std::string& line);

    // The reply lists of this device (the defaults for a matcher made from two prompts).
    const CCliPatterns& Patterns() const { return *m_patterns; }
    std::shared_ptr<const CCliPatterns> SharedPatterns() const { return m_patterns; }

    // A line shaped like a device prompt (a host name, optional mode, then the ready text).
    bool IsReadyPrompt(const std::string& line, bool withEnable) const;
    bool IsAnyReadyPrompt(const std::string& line) const
    {
        return IsReadyPrompt(line, true) || IsReadyPrompt(line, false);
    }

    // The rule callers use to decide a terminal line is the expected prompt: both texts are cut
    // to the part after their last at-sign; the line must end with the expected text, in any
    // letter case, and be at least as long.
    static bool IsPromptLine(const QString& expected, const QString& line);

    // After login: a matcher for the exact prompt of this session ("R1#" also accepts
    // "R1(config)#" and "R1>"), so output lines that merely end in '#' do not end a command.
    static std::string PromptBase(const std::string& promptLine);
    static bool IsSessionPrompt(const std::string& base, const std::string& line);

private:
    QString m_user;
    QString m_enable;
    std::shared_ptr<const CCliPatterns> m_patterns;
};
