/*
 * Classifies the line a device shows. Login questions and refusals are found with fixed
 * case-insensitive lists, and pager, confirm and command-error lines go to the default
 * CCliPatterns. A ready prompt is the configured user or enable text with a host-shaped part
 * before it. After login, PromptBase cuts a ready prompt down to its host name, and
 * IsSessionPrompt accepts only that name followed by an optional mode and one prompt character, a
 * tighter test than the ready text alone.
 */
#include "PromptMatcher.h"

#include "../netdata/NetworkData.h"

#include <cctype>
#include <cstring>

namespace {

// Bytes pass through unsigned char, so bytes above 127 are valid std::tolower arguments.
std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool EndsWithNoCase(const std::string& line, const std::string& suffix)
{
    return line.size() >= suffix.size() && Lower(line.substr(line.size() - suffix.size())) == Lower(suffix);
}

std::string TrimRight(std::string s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.pop_back();
    return s;
}

// Host names have no blanks; modes come in parentheses: "R1", "core-sw.lab", "R1(config-if)".
bool HasPromptShape(const std::string& body)
{
    // A body over 120 characters, or one not starting with a letter or digit, is rejected before
    // the character scan.
    if (body.empty() || body.size() > 120)
        return false;
    if (!std::isalnum(static_cast<unsigned char>(body.front())))
        return false;
    for (char c : body) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || std::strchr("._-/:@()~[]", c))
            continue;
        return false;
    }
    return true;
}

} // namespace

CPromptMatcher::CPromptMatcher(const QString& userPrompt, const QString& enablePrompt)
    : m_user(userPrompt),
      m_enable(enablePrompt),
      // The process-wide defaults, not owned.
      m_patterns(std::shared_ptr<const CCliPatterns>(), &CCliPatterns::Defaults())
{
}

CPromptMatcher::CPromptMatcher(const DeviceSetting& setting)
    : m_user(setting.getReadyPrompt(false)),
      m_enable(setting.getReadyPrompt(true)),
      m_patterns(CCliPatterns::For(setting))
{
}

bool CPromptMatcher::IsUsernamePrompt(const std::string& line)
{
    const std::string l = Lower(TrimRight(line));
    for (const char* s : {"username:", "login:", "user name:", "user:"})
        if (EndsWithNoCase(l, s))
            return true;
    return false;
}

bool CPromptMatcher::IsPasswordPrompt(const std::string& line)
{
    const std::string l = Lower(TrimRight(line));
    return EndsWithNoCase(l, "password:") || EndsWithNoCase(l, "passcode:") || EndsWithNoCase(l, "secret:");
}

bool CPromptMatcher::IsMore(const std::string& line) { return CCliPatterns::Defaults().IsPager(line); }

bool CPromptMatcher::IsConfirm(const std::string& line) { return CCliPatterns::Defaults().IsConfirm(line); }

bool CPromptMatcher::IsAuthFailure(const std::string& line)
{
    // Searches anywhere in the line, not only at its end, since refusals come as whole sentences.
    const std::string l = Lower(line);
    for (const char* s : {"authentication failed", "login invalid", "login incorrect", "access denied",
                          "bad secrets", "bad passwords", "permission denied"})
        if (l.find(s) != std::string::npos)
            return true;
    return false;
}

bool CPromptMatcher::IsCommandError(const std::string& line) { return CCliPatterns::Defaults().IsCommandError(line); }

bool CPromptMatcher::IsReadyPrompt(const std::string& rawLine, bool withEnable) const
{
    const std::string line = TrimRight(rawLine);
    const QString expected = withEnable ? m_enable : m_user;
    // An empty expected text never matches, so a matcher made without an enable prompt never
    // reports a privileged one.
    if (expected.isEmpty() || !IsPromptLine(expected, QString::fromStdString(line)))
        return false;
    const std::string exp = expected.toStdString();
    // The part before the ready text must look like a host name (and mode).
    const std::string body = line.substr(0, line.size() - exp.size());
    // Example with expected '$': 'admin@core-sw:~$' gives body 'admin@core-sw:~'; the part after
    // the last '@' is tested first, then the part before it. 'show run #' with expected '#' fails
    // on its blank.
    const auto at = body.rfind('@');
    return HasPromptShape(at == std::string::npos ? body : body.substr(at + 1)) ||
           (at != std::string::npos && HasPromptShape(body.substr(0, at)));
}

bool CPromptMatcher::IsPromptLine(const QString& expected, const QString& line)
{
    // lastIndexOf gives -1 when there is no '@', so mid(0) keeps the whole text.
    const QString e = expected.mid(expected.lastIndexOf('@') + 1);
    const QString l = line.mid(line.lastIndexOf('@') + 1);
    return e.size() <= l.size() && l.endsWith(e, Qt::CaseInsensitive);
}

std::string CPromptMatcher::PromptBase(const std::string& promptLine)
{
    std::string p = TrimRight(promptLine);
    // Example: 'R1(config-if)#' loses '#', then everything from the last '(' on, leaving 'R1';
    // several trailing prompt characters are all removed.
    while (!p.empty() && (p.back() == '#' || p.back() == '>' || p.back() == '$' || p.back() == '%'))
        p.pop_back();
    // Drop a mode in parentheses: the base is the host name.
    if (!p.empty() && p.back() == ')') {
        const auto open = p.rfind('(');
        if (open != std::string::npos)
            p.erase(open);
    }
    return p;
}

bool CPromptMatcher::IsSessionPrompt(const std::string& base, const std::string& rawLine)
{
    const std::string line = TrimRight(rawLine);
    // The line must be longer than the base and start with it exactly, letter case included, which
    // also keeps rest from being empty below.
    if (base.empty() || line.size() <= base.size() || line.compare(0, base.size(), base) != 0)
        return false;
    std::string rest = line.substr(base.size());
    const char last = rest.back();
    if (last != '#' && last != '>' && last != '$' && last != '%')
        return false;
    rest.pop_back();
    if (rest.empty())
        return true;
    // Anything left must be one parenthesised mode with no blank or parenthesis inside:
    // 'R1(config)#' passes, because the first of ' ()' after position 0 is the closing one; 'R10#'
    // leaves '0' and fails.
    return rest.size() >= 2 && rest.front() == '(' && rest.back() == ')' &&
           rest.find_first_of(" ()", 1) == rest.size() - 1;
}
