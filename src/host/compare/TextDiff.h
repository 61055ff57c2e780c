#pragma once
// Line diff of two texts (configurations, command outputs): hunks with context, counts of added
// and removed lines, and lines that are left out of the comparison because they change on
// every read of a device (time stamps in configuration headers, uptimes, NVRAM banners).
// Plain C++, no widgets. The common start and end are skipped before the diff proper (dtl), so
// two long files that differ in a few lines cost little more than reading them.
#include <string>
#include <string_view>
#include <vector>

namespace textdiff {

// Lines that differ between two reads of an unchanged device.
enum class VolatileRules {
    None,          // every line counts
    Configuration, // configuration headers: "! Last configuration change at", "! NVRAM config
                   // last updated at", "Current configuration : N bytes", "ntp clock-period"
    CommandOutput, // the above plus uptimes, "Last input/output", clock lines, counters of
                   // "show version" / "show interfaces"
};

struct CDiffOptions {
    VolatileRules rules = VolatileRules::Configuration;
    // Lines of context around each change; negative: the whole text in one hunk.
    int context = 3;
};

struct CDiffLine {
    char op = ' ';   // ' ' common, '-' only in the old text, '+' only in the new text
    int oldNo = 0;   // 1-based line number in the old text (0 for '+')
    int newNo = 0;   // 1-based line number in the new text (0 for '-')
    std::string oldText;
    std::string newText; // differs from oldText only for a common line that was ignored
    // Left out by the rules: a common line whose two texts differ, or a line the rules leave out
    // (or a bare "!") that is only on one side. Not counted in added/removed.
    bool ignored = false;
};

struct CDiffHunk {
    int oldStart = 0, oldCount = 0; // 1-based, as in a unified diff
    int newStart = 0, newCount = 0;
    std::vector<CDiffLine> lines;
};

struct CTextDiff {
    int added = 0;
    int removed = 0;
    int ignored = 0; // lines that differ only in what the rules leave out
    std::vector<CDiffHunk> hunks;
    bool Identical() const { return added == 0 && removed == 0; }
};

// True when `line` is left out under `rules`; `tag` then names the rule (so that two lines of
// the same rule compare equal).
bool IsVolatileLine(std::string_view line, VolatileRules rules, std::string_view* tag = nullptr);

// Splits into lines (LF or CR LF; a last line without LF counts; no empty last line for a
// text ending in LF).
std::vector<std::string_view> SplitLines(std::string_view text);

CTextDiff DiffTexts(std::string_view oldText, std::string_view newText, const CDiffOptions& options = {});

// A unified diff ("--- old", "+++ new", "@@ -a,b +c,d @@", lines), empty when identical.
std::string FormatUnified(const CTextDiff& diff, std::string_view oldLabel, std::string_view newLabel);

} // namespace textdiff
