/*
 * Small text, number, address and time helpers shared by the lab's command handling: trimming,
 * case-folding and whitespace tokenizing of command lines, strict decimal parsing, and two-way
 * conversion of IPv4 addresses, netmasks, VLAN lists and uptimes between values and display text.
 * Parsers return std::optional (or bool with an out-parameter) and never throw on bad input.
 * ParseInt is the single digit parser under ParseIntInRange, ParseIpv4 and ExpandRange, so its
 * rules (no sign, no spaces, at most 12 digits) hold for all of them. Apart from function-local
 * constant tables, the functions keep no state and need no call order.
 */
#include "LabUtil.h"

#include <cctype>
#include <cstdio>
#include <ctime>

namespace zclab {

std::string Trim(std::string_view s)
{
    // Walks in from both ends; an all-space or empty input leaves b == e and yields an empty
    // string.
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return std::string(s.substr(b, e - b));
}

std::string ToLower(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool IsAbbreviationOf(std::string_view prefix, std::string_view word)
{
    // Case-insensitive prefix test, so "sh" matches "show"; an empty prefix never counts as an
    // abbreviation.
    return !prefix.empty() && prefix.size() <= word.size() && EqualsNoCase(prefix, word.substr(0, prefix.size()));
}

bool StartsWith(std::string_view s, std::string_view prefix)
{
    // substr clamps to the string's length, so a prefix longer than s compares unequal instead of
    // throwing.
    return s.substr(0, prefix.size()) == prefix;
}

std::vector<Token> Tokenize(std::string_view line)
{
    std::vector<Token> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        if (i >= line.size())
            break;
        size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        // Each token keeps its starting byte offset in the original line, e.g. "  show ip" gives
        // {"show",2} and {"ip",7}.
        out.push_back({std::string(line.substr(start, i - start)), start});
    }
    return out;
}

std::vector<std::string> SplitWords(std::string_view line)
{
    std::vector<std::string> out;
    for (auto& t : Tokenize(line))
        out.push_back(std::move(t.text));
    return out;
}

std::string NormalizeSpaces(std::string_view s)
{
    // Collapses any run of whitespace to one space and drops leading and trailing space.
    return Join(SplitWords(s), " ");
}

std::string Join(const std::vector<std::string>& parts, std::string_view sep)
{
    std::string r;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i)
            r += sep;
        r += parts[i];
    }
    return r;
}

bool ParseInt(std::string_view s, long long& out)
{
    // Twelve digits at most keeps v far below the long long limit, so the loop cannot overflow;
    // signs, spaces and empty input are rejected.
    if (s.empty() || s.size() > 12)
        return false;
    long long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

std::optional<int> ParseIntInRange(std::string_view s, int lo, int hi)
{
    long long v = 0;
    if (!ParseInt(s, v) || v < lo || v > hi)
        return std::nullopt;
    return static_cast<int>(v);
}

std::optional<uint32_t> ParseIpv4(std::string_view s)
{
    uint32_t addr = 0;
    int parts = 0;
    size_t i = 0;
    while (parts < 4) {
        size_t start = i;
        // Each octet is one to three digits; leading zeros are accepted, so "010" reads as 10.
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i;
        if (i == start || i - start > 3)
            return std::nullopt;
        long long v = 0;
        // The result is not checked because the loop above has already confirmed the span is
        // digits only.
        ParseInt(s.substr(start, i - start), v);
        if (v > 255)
            return std::nullopt;
        addr = (addr << 8) | static_cast<uint32_t>(v);
        ++parts;
        if (parts < 4) {
            if (i >= s.size() || s[i] != '.')
                return std::nullopt;
            ++i;
        }
    }
    // Trailing text after the fourth octet, such as "1.2.3.4.5", is rejected.
    if (i != s.size())
        return std::nullopt;
    return addr;
}

std::string FormatIpv4(uint32_t a)
{
    char buf[20];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", (a >> 24) & 255u, (a >> 16) & 255u, (a >> 8) & 255u, a & 255u);
    return buf;
}

std::optional<int> MaskToLength(uint32_t mask)
{
    int len = 0;
    while (len < 32 && (mask & (0x80000000u >> len)))
        ++len;
    if (LengthToMask(len) != mask)
        return std::nullopt;
    return len;
}

uint32_t LengthToMask(int len)
{
    if (len <= 0)
        return 0;
    // Handled apart because shifting a 32-bit value by 32 below would be undefined.
    if (len >= 32)
        return 0xffffffffu;
    // For len 24: 1u << 8 is 256, minus one is 0xFF, inverted gives 0xFFFFFF00.
    return ~((1u << (32 - len)) - 1u);
}

std::string FormatMac(uint64_t mac)
{
    char buf[20];
    // Only the low 48 bits are printed, as three dot-separated groups of four lowercase hex
    // digits.
    std::snprintf(buf, sizeof buf, "%04x.%04x.%04x", static_cast<unsigned>((mac >> 32) & 0xffff),
                  static_cast<unsigned>((mac >> 16) & 0xffff), static_cast<unsigned>(mac & 0xffff));
    return buf;
}

std::optional<std::set<int>> ParseVlanList(std::string_view s)
{
    std::set<int> out;
    size_t i = 0;
    if (s.empty())
        return std::nullopt;
    while (i <= s.size()) {
        size_t comma = s.find(',', i);
        // A missing comma takes the rest of the string; an empty part, as from "1," or ",2", fails
        // ParseIntInRange and rejects the whole list.
        std::string_view part = s.substr(i, comma == std::string_view::npos ? std::string_view::npos : comma - i);
        size_t dash = part.find('-');
        if (dash == std::string_view::npos) {
            auto v = ParseIntInRange(part, 1, 4094);
            if (!v)
                return std::nullopt;
            out.insert(*v);
        } else {
            // "3-5" inserts 3, 4 and 5; a reversed range such as "5-3" or an end outside 1..4094
            // is rejected.
            auto a = ParseIntInRange(part.substr(0, dash), 1, 4094);
            auto b = ParseIntInRange(part.substr(dash + 1), 1, 4094);
            if (!a || !b || *a > *b)
                return std::nullopt;
            for (int v = *a; v <= *b; ++v)
                out.insert(v);
        }
        if (comma == std::string_view::npos)
            break;
        i = comma + 1;
    }
    return out;
}

std::string FormatVlanList(const std::set<int>& vlans)
{
    std::string r;
    auto it = vlans.begin();
    while (it != vlans.end()) {
        int start = *it, end = *it;
        auto next = std::next(it);
        // Extends the run while values are consecutive, so {1,2,3,5} prints as "1-3,5"; an empty
        // set yields "".
        while (next != vlans.end() && *next == end + 1) {
            end = *next;
            ++next;
        }
        if (!r.empty())
            r += ',';
        r += std::to_string(start);
        if (end != start)
            r += '-' + std::to_string(end);
        it = next;
    }
    return r;
}

static void AppendUnit(std::string& r, long long n, const char* unit)
{
    if (!r.empty())
        r += ", ";
    // Plural "s" is added for every count except 1.
    r += std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
}

std::string FormatUptime(long long seconds)
{
    if (seconds < 0)
        seconds = 0;
    // Seconds under a full minute are dropped; 90061 seconds is 1501 minutes, giving "1 day, 1
    // hour, 1 minute".
    long long minutes = seconds / 60;
    long long weeks = minutes / (7 * 24 * 60);
    minutes %= 7 * 24 * 60;
    long long days = minutes / (24 * 60);
    minutes %= 24 * 60;
    long long hours = minutes / 60;
    minutes %= 60;
    std::string r;
    if (weeks)
        AppendUnit(r, weeks, "week");
    if (days)
        AppendUnit(r, days, "day");
    if (hours)
        AppendUnit(r, hours, "hour");
    // Minutes are always shown when nothing else was, so zero uptime reads "0 minutes".
    if (minutes || r.empty())
        AppendUnit(r, minutes, "minute");
    return r;
}

std::string FormatClock(long long epochSeconds, bool withMillis, int millis)
{
    static const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::time_t t = static_cast<std::time_t>(epochSeconds);
    std::tm tm{};
    // Broken down in UTC, matching the literal "UTC" in both formats below.
    gmtime_r(&t, &tm);
    char buf[64];
    if (withMillis)
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d UTC %s %s %d %d", tm.tm_hour, tm.tm_min, tm.tm_sec,
                      millis, kDays[tm.tm_wday], kMonths[tm.tm_mon], tm.tm_mday, tm.tm_year + 1900);
    else
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d UTC %s %s %d %d", tm.tm_hour, tm.tm_min, tm.tm_sec,
                      kDays[tm.tm_wday], kMonths[tm.tm_mon], tm.tm_mday, tm.tm_year + 1900);
    return buf;
}

std::string SecretToken(std::string_view secret)
{
    // Two FNV-1a passes with different offsets, printed in the alphabet a device uses for its
    // password hashes, so the shown line looks like one and never contains the secret.
    static const char kAlphabet[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    uint64_t h1 = 1469598103934665603ull, h2 = 1099511628211ull * 7919u;
    for (unsigned char c : secret) {
        h1 = (h1 ^ c) * 1099511628211ull;
        h2 = (h2 ^ (c + 0x5bu)) * 1099511628211ull;
    }
    std::string salt, body;
    // Four 6-bit groups of h2 form the salt; the body takes ten 6-bit groups from h1, then twelve
    // groups of h2 stepped by 5 bits.
    for (int i = 0; i < 4; ++i)
        salt += kAlphabet[(h2 >> (i * 6)) & 63];
    for (int i = 0; i < 22; ++i) {
        uint64_t src = i < 10 ? h1 >> (i * 6) : h2 >> ((i - 10) * 5);
        body += kAlphabet[src & 63];
    }
    // Same secret always gives the same token, laid out as "$1$" + 4 chars + "$" + 22 chars.
    return "$1$" + salt + "$" + body;
}

std::vector<std::string> ExpandRange(std::string_view pattern, std::string* error)
{
    size_t open = pattern.find('{');
    // Text without a brace expands to itself alone.
    if (open == std::string_view::npos)
        return {std::string(pattern)};
    size_t close = pattern.find('}', open);
    size_t dots = pattern.find("..", open);
    if (close == std::string_view::npos || dots == std::string_view::npos || dots > close) {
        if (error)
            *error = "malformed range in \"" + std::string(pattern) + "\" (write {1..20})";
        return {};
    }
    std::string_view a = pattern.substr(open + 1, dots - open - 1);
    std::string_view b = pattern.substr(dots + 2, close - dots - 2);
    long long from = 0, to = 0;
    // Bounds must be plain digits with from <= to, and the span is capped at 100000 so one pattern
    // cannot build a huge list.
    if (!ParseInt(a, from) || !ParseInt(b, to) || from > to || to - from > 100000) {
        if (error)
            *error = "malformed range in \"" + std::string(pattern) + "\" (write {1..20})";
        return {};
    }
    // A leading zero on the start bound sets zero-padding, so "{01..10}" yields "01" through "10";
    // "{1..10}" is unpadded.
    size_t width = (a.size() > 1 && a[0] == '0') ? a.size() : 0;
    std::string head(pattern.substr(0, open));
    std::string tail(pattern.substr(close + 1));
    // A second brace in the tail is refused rather than left as literal text.
    if (tail.find('{') != std::string::npos) {
        if (error)
            *error = "only one range is allowed in \"" + std::string(pattern) + "\"";
        return {};
    }
    std::vector<std::string> out;
    for (long long v = from; v <= to; ++v) {
        std::string num = std::to_string(v);
        if (num.size() < width)
            num.insert(0, width - num.size(), '0');
        // "Gi0/{1..3}" expands to "Gi0/1", "Gi0/2", "Gi0/3".
        out.push_back(head + num + tail);
    }
    return out;
}

} // namespace zclab
