#pragma once
// Small helpers shared by the lab: text, IPv4 prefixes, MAC addresses, durations.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zclab {

std::string Trim(std::string_view s);
std::string ToLower(std::string_view s);
bool EqualsNoCase(std::string_view a, std::string_view b);
// True when `prefix` is a non-empty, case-insensitive beginning of `word`.
bool IsAbbreviationOf(std::string_view prefix, std::string_view word);
bool StartsWith(std::string_view s, std::string_view prefix);

// A word of a command line and the column where it starts.
struct Token {
    std::string text;
    size_t column = 0;
};
std::vector<Token> Tokenize(std::string_view line);
// Whitespace-separated words, no columns.
std::vector<std::string> SplitWords(std::string_view line);
// Collapses runs of blanks to one space and trims.
std::string NormalizeSpaces(std::string_view s);
std::string Join(const std::vector<std::string>& parts, std::string_view sep);

bool ParseInt(std::string_view s, long long& out);
std::optional<int> ParseIntInRange(std::string_view s, int lo, int hi);

// IPv4 address in host order.
std::optional<uint32_t> ParseIpv4(std::string_view s);
std::string FormatIpv4(uint32_t addr);
// Prefix length of a contiguous mask, or nullopt when the mask has holes.
std::optional<int> MaskToLength(uint32_t mask);
uint32_t LengthToMask(int len);

struct Prefix {
    uint32_t addr = 0; // the address as configured (host bits kept)
    int len = 0;
    uint32_t Network() const { return addr & LengthToMask(len); }
    bool Contains(uint32_t ip) const { return (ip & LengthToMask(len)) == Network(); }
    bool operator==(const Prefix& o) const { return addr == o.addr && len == o.len; }
};

// "aabb.ccdd.eeff"
std::string FormatMac(uint64_t mac);

// "1,10-20,30" -> {1,10..20,30}; values must lie in 1..4094.
std::optional<std::set<int>> ParseVlanList(std::string_view s);
std::string FormatVlanList(const std::set<int>& vlans);

// "1 week, 2 days, 3 hours, 4 minutes" as a device shows its uptime.
std::string FormatUptime(long long seconds);
// "10:22:31 UTC Mon Dec 11 2023" for a wall-clock time (seconds since the epoch).
std::string FormatClock(long long epochSeconds, bool withMillis = false, int millis = 0);

// An opaque, stable token derived from a secret, shown where a device shows the hash of a
// password. It is not meant as protection; it only keeps the secret itself off the screen.
std::string SecretToken(std::string_view secret);

// Expands one "{A..B}" range (zero-padded when A is written with leading zeros) in `pattern`;
// a pattern without a range gives itself. Empty on a malformed or reversed range.
std::vector<std::string> ExpandRange(std::string_view pattern, std::string* error = nullptr);

} // namespace zclab
