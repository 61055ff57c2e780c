/*
 * Line diff for configurations and command outputs. Both texts are split into lines, and each line
 * the volatile rules match is replaced by its rule tag, so such lines align whatever their
 * content. The common prefix and suffix are matched directly, and only the middle goes to dtl's
 * shortest-edit-script diff. The resulting operations are counted as added, removed or ignored,
 * then grouped into hunks with the requested context, or into one hunk when the context is
 * negative. FormatUnified prints the hunks in unified diff form.
 */
#include "TextDiff.h"

#include <dtl/dtl.hpp>

#include <algorithm>
#include <cctype>

namespace textdiff {

namespace {

bool StartsWith(std::string_view s, std::string_view p)
{
    return s.size() >= p.size() && s.compare(0, p.size(), p) == 0;
}

bool Contains(std::string_view s, std::string_view p)
{
    return s.find(p) != std::string_view::npos;
}

std::string_view TrimLeft(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    return s.substr(i);
}

// "*10:15:02.123 UTC Sun Dec 13 2026" and "10:15:02.123 UTC ...": the answer of "show clock".
bool IsClockLine(std::string_view s)
{
    // Accepts an optional leading '*' or '.', then two digits, ':', a digit and ':' at index 5
    // (index 4 is not checked), plus " 20" somewhere in the line.
    if (!s.empty() && (s[0] == '*' || s[0] == '.'))
        s.remove_prefix(1);
    return s.size() >= 8 && std::isdigit(static_cast<unsigned char>(s[0])) && std::isdigit(static_cast<unsigned char>(s[1])) &&
           s[2] == ':' && std::isdigit(static_cast<unsigned char>(s[3])) && s[5] == ':' && Contains(s, " 20");
}

struct Op {
    signed char type; // dtl::SES_DELETE, SES_COMMON, SES_ADD
    int oldIdx;       // 0-based, -1 for an addition
    int newIdx;       // 0-based, -1 for a deletion
};

} // namespace

bool IsVolatileLine(std::string_view line, VolatileRules rules, std::string_view* tag)
{
    if (rules == VolatileRules::None)
        return false;
    // These prefixes apply under every rule set except None; the output patterns below apply only
    // under CommandOutput.
    static constexpr std::string_view kConfigPrefixes[] = {
        "! Last configuration change at", "! NVRAM config last updated at", "! No configuration change since",
        "Current configuration :",        "ntp clock-period",               "! Time:",
        "Using ", // "Using 1234 out of 262136 bytes" of the startup configuration
    };
    for (std::string_view p : kConfigPrefixes) {
        if (StartsWith(line, p)) {
            // "Using " alone would catch ordinary lines, so it counts only when " bytes" is in the
            // line.
            if (p == "Using " && !Contains(line, " bytes"))
                continue;
            if (tag)
                *tag = p;
            return true;
        }
    }
    if (rules != VolatileRules::CommandOutput)
        return false;
    // Output prefixes are matched after leading blanks because interface counters are printed
    // indented; the parts below may appear anywhere in the untrimmed line.
    const std::string_view t = TrimLeft(line);
    static constexpr std::string_view kOutputPrefixes[] = {
        "Last input ",         "Last clearing of",     "5 minute input rate", "5 minute output rate",
        "30 second input rate", "30 second output rate", "Received ",          "Holdtime",
        "Uptime",              "Up time",
    };
    for (std::string_view p : kOutputPrefixes) {
        if (StartsWith(t, p)) {
            if (tag)
                *tag = p;
            return true;
        }
    }
    static constexpr std::string_view kOutputParts[] = {
        " uptime is ", " packets input, ", " packets output, ", "input errors, ", "output errors, ",
    };
    for (std::string_view p : kOutputParts) {
        if (Contains(line, p)) {
            if (tag)
                *tag = p;
            return true;
        }
    }
    if (IsClockLine(t)) {
        if (tag)
            *tag = "clock";
        return true;
    }
    return false;
}

std::vector<std::string_view> SplitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    lines.reserve(text.size() / 32 + 1);
    std::size_t start = 0;
    // Splits on '\n' and drops one '\r' before it. A final newline adds no empty line, and empty
    // text gives no lines; for example, "a\r\n\nb\n" gives "a", "", "b". The views point into
    // `text`.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::size_t stop = end;
        if (stop > start && text[stop - 1] == '\r')
            --stop;
        lines.push_back(text.substr(start, stop - start));
        start = end + 1;
    }
    return lines;
}

CTextDiff DiffTexts(std::string_view oldText, std::string_view newText, const CDiffOptions& options)
{
    const std::vector<std::string_view> a = SplitLines(oldText);
    const std::vector<std::string_view> b = SplitLines(newText);
    // What is compared: the line itself, or the rule's tag for a line the rules leave out.
    auto keyed = [&](const std::vector<std::string_view>& lines) {
        std::vector<std::string_view> keys(lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            std::string_view tag;
            // Two lines matched by the same rule get the same key, so two "Last input" lines with
            // different times align as a common pair.
            keys[i] = IsVolatileLine(lines[i], options.rules, &tag) ? tag : lines[i];
        }
        return keys;
    };
    const std::vector<std::string_view> ka = keyed(a);
    const std::vector<std::string_view> kb = keyed(b);

    std::size_t prefix = 0;
    while (prefix < ka.size() && prefix < kb.size() && ka[prefix] == kb[prefix])
        ++prefix;
    // The suffix is bounded by what the prefix left, so the two never claim the same line. For
    // example, keys x,y,z against x,z give prefix 1 and suffix 1, leaving y alone in the middle as
    // a deletion.
    std::size_t suffix = 0;
    while (suffix < ka.size() - prefix && suffix < kb.size() - prefix &&
           ka[ka.size() - 1 - suffix] == kb[kb.size() - 1 - suffix])
        ++suffix;

    std::vector<Op> ops;
    ops.reserve(std::max(a.size(), b.size()) + 16);
    for (std::size_t i = 0; i < prefix; ++i)
        ops.push_back({dtl::SES_COMMON, int(i), int(i)});
    const std::size_t midA = ka.size() - prefix - suffix;
    const std::size_t midB = kb.size() - prefix - suffix;
    // When one side has no middle lines, no diff is needed: the other side's middle is all
    // additions or all deletions.
    if (midA == 0) {
        for (std::size_t j = 0; j < midB; ++j)
            ops.push_back({dtl::SES_ADD, -1, int(prefix + j)});
    } else if (midB == 0) {
        for (std::size_t i = 0; i < midA; ++i)
            ops.push_back({dtl::SES_DELETE, int(prefix + i), -1});
    } else {
        std::vector<std::string_view> ma(ka.begin() + long(prefix), ka.begin() + long(prefix + midA));
        std::vector<std::string_view> mb(kb.begin() + long(prefix), kb.begin() + long(prefix + midB));
        dtl::Diff<std::string_view, std::vector<std::string_view>> d(ma, mb);
        d.onHuge();
        d.compose();
        for (const auto& [elem, info] : d.getSes().getSequence()) {
            // dtl's SES indices are 1-based and 0 on the side a line is absent from; shifting by
            // `prefix` maps them back onto the whole texts.
            const int oi = info.beforeIdx > 0 ? int(prefix + std::size_t(info.beforeIdx) - 1) : -1;
            const int ni = info.afterIdx > 0 ? int(prefix + std::size_t(info.afterIdx) - 1) : -1;
            if (info.type == dtl::SES_COMMON)
                ops.push_back({dtl::SES_COMMON, oi, ni});
            else if (info.type == dtl::SES_DELETE)
                ops.push_back({dtl::SES_DELETE, oi, -1});
            else
                ops.push_back({dtl::SES_ADD, -1, ni});
        }
    }
    for (std::size_t i = 0; i < suffix; ++i)
        ops.push_back({dtl::SES_COMMON, int(a.size() - suffix + i), int(b.size() - suffix + i)});

    // A line the rules leave out that appears or goes (the first "Last configuration change"
    // after a restart) is no change either, nor is a bare "!" separator next to it.
    auto insignificant = [&](std::string_view line) {
        if (options.rules == VolatileRules::None)
            return false;
        std::size_t b0 = 0, e0 = line.size();
        while (b0 < e0 && (line[b0] == ' ' || line[b0] == '\t'))
            ++b0;
        while (e0 > b0 && (line[e0 - 1] == ' ' || line[e0 - 1] == '\t'))
            --e0;
        return line.substr(b0, e0 - b0) == "!" || IsVolatileLine(line, options.rules);
    };
    CTextDiff result;
    std::vector<std::size_t> changes;
    std::vector<bool> ignoredOp(ops.size(), false);
    for (std::size_t i = 0; i < ops.size(); ++i) {
        const Op& op = ops[i];
        if (op.type == dtl::SES_COMMON) {
            // A common pair whose real texts differ was matched only by rule tag, so it counts as
            // ignored, not as a change.
            if (a[std::size_t(op.oldIdx)] != b[std::size_t(op.newIdx)]) {
                ++result.ignored;
                ignoredOp[i] = true;
            }
            continue;
        }
        const std::string_view line = op.type == dtl::SES_ADD ? b[std::size_t(op.newIdx)] : a[std::size_t(op.oldIdx)];
        // Added or removed volatile lines, and bare "!" lines after trimming, are ignored under
        // any rule set but None. `changes` keeps only the indices of significant ops.
        if (insignificant(line)) {
            ++result.ignored;
            ignoredOp[i] = true;
            continue;
        }
        if (op.type == dtl::SES_ADD)
            ++result.added;
        else
            ++result.removed;
        changes.push_back(i);
    }

    auto makeHunk = [&](std::size_t from, std::size_t to) { // ops [from, to)
        CDiffHunk h;
        h.lines.reserve(to - from);
        int firstOld = -1, firstNew = -1;
        for (std::size_t i = from; i < to; ++i) {
            const Op& op = ops[i];
            CDiffLine line;
            line.op = op.type == dtl::SES_COMMON ? ' ' : op.type == dtl::SES_ADD ? '+' : '-';
            if (op.oldIdx >= 0) {
                line.oldNo = op.oldIdx + 1;
                line.oldText = std::string(a[std::size_t(op.oldIdx)]);
                ++h.oldCount;
                if (firstOld < 0)
                    firstOld = line.oldNo;
            }
            if (op.newIdx >= 0) {
                line.newNo = op.newIdx + 1;
                line.newText = std::string(b[std::size_t(op.newIdx)]);
                ++h.newCount;
                if (firstNew < 0)
                    firstNew = line.newNo;
            }
            line.ignored = ignoredOp[i];
            h.lines.push_back(std::move(line));
        }
        // A unified diff names the line before an empty side.
        auto before = [&](bool old) {
            for (std::size_t i = from; i-- > 0;) {
                const int idx = old ? ops[i].oldIdx : ops[i].newIdx;
                if (idx >= 0)
                    return idx + 1;
            }
            return 0;
        };
        h.oldStart = firstOld > 0 ? firstOld : before(true);
        h.newStart = firstNew > 0 ? firstNew : before(false);
        return h;
    };

    // Negative context returns every op, ignored ones included, as one hunk; only two empty texts
    // give no hunk.
    if (options.context < 0) {
        if (!ops.empty())
            result.hunks.push_back(makeHunk(0, ops.size()));
        return result;
    }
    const std::size_t ctx = std::size_t(options.context);
    std::size_t i = 0;
    while (i < changes.size()) {
        const std::size_t start = changes[i] >= ctx ? changes[i] - ctx : 0;
        std::size_t last = changes[i];
        std::size_t j = i + 1;
        // A later change joins the hunk when its gap is at most 2*ctx+1, where the two context
        // windows touch. With ctx 3, changes at ops 10 and 17 form one hunk over ops 7 to 20,
        // while changes at 10 and 18 form [7,14) and [15,22).
        while (j < changes.size() && changes[j] - last <= 2 * ctx + 1) {
            last = changes[j];
            ++j;
        }
        // The end is clipped to the op count, so trailing context never runs past the texts.
        const std::size_t end = std::min(ops.size(), last + ctx + 1);
        result.hunks.push_back(makeHunk(start, end));
        i = j;
    }
    // When every difference was ignored, `changes` is empty and no hunk is made.
    return result;
}

std::string FormatUnified(const CTextDiff& diff, std::string_view oldLabel, std::string_view newLabel)
{
    if (diff.Identical())
        return {};
    std::string out;
    out += "--- ";
    out += oldLabel;
    out += "\n+++ ";
    out += newLabel;
    out += '\n';
    for (const CDiffHunk& h : diff.hunks) {
        out += "@@ -" + std::to_string(h.oldStart) + "," + std::to_string(h.oldCount) + " +" +
               std::to_string(h.newStart) + "," + std::to_string(h.newCount) + " @@\n";
        for (const CDiffLine& l : h.lines) {
            out += l.op;
            // Context and removed lines print the old text, so a common pair matched by rule tag
            // shows its old version.
            out += l.op == '+' ? l.newText : l.oldText;
            out += '\n';
        }
    }
    return out;
}

} // namespace textdiff
