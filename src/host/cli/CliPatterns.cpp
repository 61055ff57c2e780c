/*
 * Decides whether a device reply line is a command error, a confirmation question or a pager
 * prompt, and removes pager prompts from lines. The constructor fills three lists with built-in
 * fixed texts; For() starts from those and appends the kind's and then the device's entries
 * through Add. AddTo lower-cases each fixed text, compiles any expression and re-sorts the list,
 * longest text first. Comparisons fold only ASCII letters byte by byte, so positions found in a
 * line stay valid for erasing from that same line.
 */
#include "CliPatterns.h"

#include <algorithm>

namespace {

// Only A to Z are folded; every other byte, including parts of UTF-8 sequences, is compared
// unchanged.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerText(const QString& s)
{
    std::string out = s.toStdString();
    for (char& c : out)
        c = LowerAscii(c);
    return out;
}

// Case-insensitive search for a lower-case needle without copying the line (ASCII letters
// only, so byte positions stay those of the line).
std::size_t FindNoCase(std::string_view hay, std::string_view lowerNeedle, std::size_t from = 0)
{
    // An empty needle, a start past the end, or a needle longer than the rest of the line gives
    // npos without searching.
    if (lowerNeedle.empty() || from > hay.size() || hay.size() - from < lowerNeedle.size())
        return std::string_view::npos;
    const auto it = std::search(hay.begin() + static_cast<std::ptrdiff_t>(from), hay.end(), lowerNeedle.begin(),
                                lowerNeedle.end(), [](char a, char b) { return LowerAscii(a) == b; });
    return it == hay.end() ? std::string_view::npos : static_cast<std::size_t>(it - hay.begin());
}

bool EqualNoCase(std::string_view part, std::string_view lowerText)
{
    return part.size() == lowerText.size() &&
           std::equal(part.begin(), part.end(), lowerText.begin(), [](char a, char b) { return LowerAscii(a) == b; });
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The part of an error line where the message starts: after blanks and one optional "%".
std::string_view ErrorBody(std::string_view line)
{
    std::size_t i = 0;
    while (i < line.size() && IsBlank(line[i]))
        ++i;
    if (i < line.size() && line[i] == '%') {
        ++i;
        while (i < line.size() && IsBlank(line[i]))
            ++i;
    }
    return line.substr(i);
}

// The part of a question line up to its end: trailing blanks and one ":" or "?" dropped.
std::string_view QuestionBody(std::string_view line)
{
    // "Delete file? [y/n]: " gives "Delete file? [y/n]". Only one ":" or "?" is dropped, and
    // "Proceed? [confirm]" is unchanged because it ends in "]".
    while (!line.empty() && IsBlank(line.back()))
        line.remove_suffix(1);
    if (!line.empty() && (line.back() == ':' || line.back() == '?')) {
        line.remove_suffix(1);
        while (!line.empty() && IsBlank(line.back()))
            line.remove_suffix(1);
    }
    return line;
}

} // namespace

CCliPatterns::CCliPatterns()
{
    // Built-in entries carry no expression, so each one is matched by its text alone.
    auto fixed = [](std::initializer_list<const char*> texts) {
        std::vector<ReplyPattern> out;
        for (const char* t : texts)
            out.push_back({QString::fromLatin1(t), QString()});
        return out;
    };
    AddTo(m_errors, fixed({"Invalid input", "Incomplete command", "Ambiguous command", "Unknown command",
                           "Invalid command", "Unrecognized command", "No such command", "Error:", "syntax error"}));
    AddTo(m_confirms, fixed({"[confirm]", "[yes/no]", "[y/n]", "(y/n)", "(yes/no)"}));
    AddTo(m_pagers, fixed({"--More-- or (q)uit", "<--- More --->", "-- More --", "--More--"}));
}

const CCliPatterns& CCliPatterns::Defaults()
{
    // A function-local static is built once on first use (initialisation is thread-safe since
    // C++11) and is shared by every caller.
    static const CCliPatterns defaults;
    return defaults;
}

std::shared_ptr<const CCliPatterns> CCliPatterns::For(const DeviceSetting& setting)
{
    // The new object already holds the defaults. Kind entries are appended before device entries,
    // and the stable sort keeps that order among texts of equal length.
    auto p = std::make_shared<CCliPatterns>();
    p->Add(setting.getKindReplyPatterns());
    p->Add(setting.getReplyPatterns());
    return p;
}

void CCliPatterns::Add(const ReplyPatterns& extra)
{
    AddTo(m_errors, extra.errors);
    AddTo(m_confirms, extra.confirms);
    AddTo(m_pagers, extra.pagers);
}

void CCliPatterns::AddTo(std::vector<Pattern>& list, const std::vector<ReplyPattern>& extra)
{
    for (const ReplyPattern& rp : extra) {
        Pattern p;
        p.text = LowerText(rp.text);
        // An expression that does not compile drops the whole entry, and so does an entry with
        // neither text nor expression. An expression entry may have an empty text; it then runs on
        // every line.
        if (!rp.regex.isEmpty()) {
            p.re = QRegularExpression(rp.regex, QRegularExpression::CaseInsensitiveOption);
            if (!p.re.isValid())
                continue;
            p.hasRe = true;
        } else if (p.text.empty()) {
            continue;
        }
        list.push_back(std::move(p));
    }
    // The whole list is re-sorted after each addition. This keeps longer texts ahead of their own
    // prefixes, e.g. "--More-- or (q)uit" before "--More--".
    std::stable_sort(list.begin(), list.end(),
                     [](const Pattern& a, const Pattern& b) { return a.text.size() > b.text.size(); });
}

bool CCliPatterns::Matches(const std::vector<Pattern>& list, std::string_view line, Anchor anchor)
{
    for (const Pattern& p : list) {
        if (!p.text.empty()) {
            bool found = false;
            // For an expression, the fixed text is only a filter, looked for anywhere in the line.
            // The Start and End anchors apply to plain texts only.
            if (p.hasRe || anchor == Anchor::Anywhere) {
                found = FindNoCase(line, p.text) != std::string_view::npos;
            } else if (anchor == Anchor::Start) {
                const std::string_view body = ErrorBody(line);
                // "% Invalid input detected" has the body "Invalid input detected", which begins
                // with "invalid input", so it matches.
                found = body.size() >= p.text.size() && EqualNoCase(body.substr(0, p.text.size()), p.text);
            } else {
                const std::string_view body = QuestionBody(line);
                found = body.size() >= p.text.size() && EqualNoCase(body.substr(body.size() - p.text.size()), p.text);
            }
            if (!found)
                continue;
            // A plain text that was found settles the match. An expression whose filter text was
            // found falls through and must still match itself.
            if (!p.hasRe)
                return true;
        }
        // The line becomes a QString, decoded as UTF-8, only here, so lines that lack the filter
        // text never cost a conversion.
        if (p.hasRe && p.re.match(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()))).hasMatch())
            return true;
    }
    return false;
}

bool CCliPatterns::IsCommandError(std::string_view line) const { return Matches(m_errors, line, Anchor::Start); }

bool CCliPatterns::IsConfirm(std::string_view line) const { return Matches(m_confirms, line, Anchor::End); }

bool CCliPatterns::IsPager(std::string_view line) const { return Matches(m_pagers, line, Anchor::Anywhere); }

std::string CCliPatterns::StripPager(std::string line) const
{
    for (const Pattern& p : m_pagers) {
        // A pattern whose fixed text is absent is skipped. An expression with an empty text is
        // always tried.
        if (!p.text.empty() && FindNoCase(line, p.text) == std::string_view::npos)
            continue;
        if (p.hasRe) {
            QString q = QString::fromStdString(line);
            const QString before = q;
            q.replace(p.re, QString());
            if (q != before)
                line = q.toStdString();
            continue;
        }
        // Each occurrence is erased together with at most one blank on each side, and the search
        // repeats until none is left. "out --More--" becomes "out"; "a --More-- b" becomes "ab".
        for (std::size_t at; (at = FindNoCase(line, p.text)) != std::string_view::npos;) {
            std::size_t b = at, e = at + p.text.size();
            if (b > 0 && line[b - 1] == ' ')
                --b;
            if (e < line.size() && line[e] == ' ')
                ++e;
            line.erase(b, e - b);
        }
    }
    return line;
}
