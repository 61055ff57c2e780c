#pragma once
// What a device's reply lines mean besides its prompts: the device did not accept a command,
// asks for a confirmation, or waits at a pager prompt. Each is a list of patterns: defaults
// that fit most CLI devices, which an inventory device and its kind extend
// (docs/inventory.md). Matching runs on every received line, so a pattern's fixed text is
// looked for first and a regular expression only runs on lines that hold it.
//
// Where a fixed text alone must stand in the line:
//   errors    at the start, after blanks and an optional "%" ("% Invalid input", "Error: x");
//   confirms  at the end, before an optional ":" or "?" and blanks ("Proceed? [confirm]");
//   pagers    anywhere (the prompt may follow output on the same line).
#include "../netdata/NetworkData.h"

#include <QRegularExpression>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CCliPatterns {
public:
    // The default lists.
    CCliPatterns();
    static const CCliPatterns& Defaults();
    // The defaults, then the additions of the device's kind and of the device itself.
    static std::shared_ptr<const CCliPatterns> For(const DeviceSetting& setting);
    void Add(const ReplyPatterns& extra);

    bool IsCommandError(std::string_view line) const;
    bool IsConfirm(std::string_view line) const;
    bool IsPager(std::string_view line) const;
    // The line with every pager prompt taken out, with one blank on each side of it.
    std::string StripPager(std::string line) const;

private:
    struct Pattern {
        std::string text; // lower case; may be empty when there is an expression
        QRegularExpression re;
        bool hasRe = false;
    };
    enum class Anchor { Start, End, Anywhere };
    static void AddTo(std::vector<Pattern>& list, const std::vector<ReplyPattern>& extra);
    static bool Matches(const std::vector<Pattern>& list, std::string_view line, Anchor anchor);
    std::vector<Pattern> m_errors;
    std::vector<Pattern> m_confirms;
    std::vector<Pattern> m_pagers; // longest fixed text first, so a whole prompt goes at once
};
