/*
 * Reads the text output of network-device table commands (routes, ARP, MAC addresses, CDP
 * neighbours, spanning tree) into typed records and compares two such outputs record by record.
 * Each parser splits the text into lines, trims them, marks the text as understood when it meets a
 * known header, status line or record, and sends lines it cannot place to an optional unread list.
 * ParseTable runs the parser for a kind through ParseWith, which turns every record into a
 * CKeyedRecord (a key, a display key, named fields marked as compared or not, and the source
 * record) and makes repeated keys distinct. CompareTables parses both texts and matches records by
 * key into added, removed, changed and unchanged, or falls back to a line diff when a non-blank
 * side was not understood. JsonObject and the ToJson functions write records and diffs as JSON.
 */
#include "DeviceTables.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <type_traits>
#include <unordered_map>
#include <variant>

namespace devtables {

namespace {

using Lines = std::vector<std::string_view>;

bool StartsWith(std::string_view s, std::string_view p)
{
    return s.size() >= p.size() && s.compare(0, p.size(), p) == 0;
}

bool Contains(std::string_view s, std::string_view p)
{
    return s.find(p) != std::string_view::npos;
}

// Compares only the first p.size() characters under tolower; the casts to unsigned char keep bytes
// above 127 out of tolower's negative-argument range.
bool StartsWithNoCase(std::string_view s, std::string_view p)
{
    if (s.size() < p.size())
        return false;
    for (std::size_t i = 0; i < p.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(p[i])))
            return false;
    return true;
}

// Returns a lowercased copy; the MAC parser uses it so header words and entry types match whatever
// case the device prints.
std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Not std::isspace: no locale lookup per character on tables of a million lines.
inline bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// The result is a view into s, so it lives only as long as the caller's text; an all-blank string
// yields an empty view because b runs up to e.
std::string_view Trim(std::string_view s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && IsSpace(s[b]))
        ++b;
    while (e > b && IsSpace(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

bool IsBlank(std::string_view s)
{
    return Trim(s).empty();
}

// Tested on the raw, untrimmed line: the route parser tells subnet headers and next-hop lines from
// entries by their leading blank or tab.
bool Indented(std::string_view s)
{
    return !s.empty() && (s[0] == ' ' || s[0] == '\t');
}

// Clears out first so one vector can be reused for every line (ParseRouteTable does this); the
// tokens are views into s.
void Tokens(std::string_view s, std::vector<std::string_view>& out)
{
    out.clear();
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && IsSpace(s[i]))
            ++i;
        const std::size_t start = i;
        while (i < s.size() && !IsSpace(s[i]))
            ++i;
        if (i > start)
            out.push_back(s.substr(start, i - start));
    }
}

std::vector<std::string_view> Tokens(std::string_view s)
{
    std::vector<std::string_view> out;
    Tokens(s, out);
    return out;
}

bool AllDigits(std::string_view s)
{
    // An empty string is not a number here, so a missing column never passes as a count or VLAN.
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// Digits only (AllDigits checked by the caller); saturates instead of overflowing.
long long ToNumber(std::string_view s)
{
    // The check runs before multiplying: once v passes 10^17 the loop stops and returns v, so v *
    // 10 + 9 stays below the long long limit; "123" gives 123, a 25-digit string gives its first
    // 18 digits.
    long long v = 0;
    for (char c : s) {
        if (v > 100000000000000000LL)
            return v;
        v = v * 10 + (c - '0');
    }
    return v;
}

bool IsHex(char c)
{
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// Parses a.b.c.d into a number.
bool Ipv4Value(std::string_view s, unsigned& value)
{
    unsigned parts = 0, cur = 0, digits = 0;
    value = 0;
    for (char c : s) {
        if (c == '.') {
            // An empty octet (a leading dot or "..") or a fourth dot ends the parse as not an
            // address.
            if (digits == 0 || parts == 3)
                return false;
            value = (value << 8) | cur;
            ++parts;
            cur = digits = 0;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            cur = cur * 10 + unsigned(c - '0');
            // More than three digits or a value above 255 rejects the octet; leading zeros such as
            // "010" are accepted.
            if (++digits > 3 || cur > 255)
                return false;
        } else {
            return false;
        }
    }
    // Exactly three dots and a non-empty last octet; "10.1.2" and "10.1.2." both fail.
    if (parts != 3 || digits == 0)
        return false;
    value = (value << 8) | cur;
    return true;
}

// A dotted mask as a prefix length; -1 when it is not a contiguous mask.
int MaskLength(std::string_view s)
{
    unsigned v = 0;
    if (!Ipv4Value(s, v))
        return -1;
    int len = 0;
    while (len < 32 && (v & (0x80000000u >> len)))
        ++len;
    const unsigned rebuilt = len == 0 ? 0u : (0xFFFFFFFFu << (32 - len));
    return rebuilt == v ? len : -1;
}

int ClassfulLength(unsigned addr)
{
    if ((addr >> 31) == 0)
        return 8;
    if ((addr >> 30) == 2)
        return 16;
    if ((addr >> 29) == 6)
        return 24;
    return 32;
}

std::string Join(const std::vector<std::string>& parts, std::string_view sep)
{
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i)
            out += sep;
        out += parts[i];
    }
    return out;
}

// ---- JSON writing ----------------------------------------------------------------------------

class JsonObject {
public:
    // Each member call writes its separator and quoted name through Name, then the value, and
    // returns the object so calls chain.
    JsonObject& Str(std::string_view name, std::string_view value)
    {
        Name(name);
        m_text += JsonString(value);
        return *this;
    }
    // null for an empty value
    JsonObject& StrOrNull(std::string_view name, std::string_view value)
    {
        Name(name);
        m_text += value.empty() ? std::string("null") : JsonString(value);
        return *this;
    }
    // By default a negative value, the parsers' "not printed" -1, is written as null; DiffToJson
    // passes false for a count.
    JsonObject& Num(std::string_view name, long long value, bool nullWhenNegative = true)
    {
        Name(name);
        m_text += (nullWhenNegative && value < 0) ? std::string("null") : std::to_string(value);
        return *this;
    }
    JsonObject& Bool(std::string_view name, bool value)
    {
        Name(name);
        m_text += value ? "true" : "false";
        return *this;
    }
    JsonObject& Raw(std::string_view name, std::string_view json)
    {
        Name(name);
        m_text += json;
        return *this;
    }
    // Adds the closing brace to a copy, so the object itself stays open and Done can be called
    // more than once.
    std::string Done() const { return m_text + "}"; }

private:
    void Name(std::string_view name)
    {
        // A comma precedes every member but the first, which is what m_first tracks.
        m_text += m_first ? "" : ",";
        m_first = false;
        m_text += JsonString(name);
        m_text += ':';
    }
    std::string m_text = "{";
    bool m_first = true;
};

// Quotes each value through JsonString; an empty vector gives "[]".
std::string JsonStringArray(const std::vector<std::string>& values)
{
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i)
            out += ',';
        out += JsonString(values[i]);
    }
    return out + "]";
}

// ---- route table ---------------------------------------------------------------------------

bool IsRouteCodeToken(std::string_view t)
{
    if (t.empty() || t.size() > 5)
        return false;
    for (char c : t)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '*' && c != '+' && c != '%' && c != '&')
            return false;
    return std::isalpha(static_cast<unsigned char>(t[0])) || t[0] == '*' || t[0] == '+' || t[0] == '%';
}

// Reads "[110/20] via 10.0.0.1, 00:00:12, Gi0/0", "is directly connected, Gi0/0",
// "is a summary, 00:01:00, Null0" into the route.
bool ReadRouteTail(std::string_view tail, CRouteRecord& r)
{
    // An entry whose tail is blank returns true without adding a hop; the indented next-hop lines
    // that follow add them.
    tail = Trim(tail);
    if (tail.empty())
        return true; // the next hop follows on the next line
    // The bracketed part must hold digits, a slash and digits before the closing bracket, as in
    // "[110/20]"; any other shape fails the whole line.
    if (tail[0] == '[') {
        const std::size_t close = tail.find(']');
        const std::size_t slash = tail.find('/');
        if (close == std::string_view::npos || slash == std::string_view::npos || slash > close)
            return false;
        const std::string_view d = tail.substr(1, slash - 1);
        const std::string_view m = tail.substr(slash + 1, close - slash - 1);
        if (!AllDigits(d) || !AllDigits(m))
            return false;
        // The distance is capped at one million so it fits in an int.
        const int distance = int(std::min<long long>(ToNumber(d), 1000000));
        const long long metric = ToNumber(m);
        // Only the first bracket before any hop is recorded, or a later one while the distance is
        // still unset, so continuation lines do not overwrite the entry's distance and metric.
        if (r.nextHops.empty() || r.distance < 0) {
            r.distance = distance;
            r.metric = metric;
        }
        tail = Trim(tail.substr(close + 1));
    }
    CRouteNextHop hop;
    std::string_view rest;
    if (StartsWith(tail, "via ")) {
        tail = Trim(tail.substr(4));
        const std::size_t comma = tail.find(',');
        std::string_view addr = Trim(tail.substr(0, comma));
        // "via 10.0.0.1 (default)" and similar annotations
        if (const std::size_t sp = addr.find(' '); sp != std::string_view::npos)
            addr = addr.substr(0, sp);
        hop.address = std::string(addr);
        rest = comma == std::string_view::npos ? std::string_view() : tail.substr(comma + 1);
    } else if (StartsWith(tail, "is directly connected")) {
        rest = tail.substr(std::string_view("is directly connected").size());
    } else if (StartsWith(tail, "is a summary")) {
        rest = tail.substr(std::string_view("is a summary").size());
    } else {
        // Any other wording fails, and the caller then counts the line as unread.
        return false;
    }
    std::size_t pos = 0;
    // Splits the rest at commas; the <= bound lets the piece after the last comma be visited too.
    // A piece that reads as an age sets the route's age only while no hop is stored yet, the first
    // other piece becomes the interface, and later pieces are dropped.
    while (pos <= rest.size()) {
        std::size_t comma = rest.find(',', pos);
        if (comma == std::string_view::npos)
            comma = rest.size();
        const std::string_view part = Trim(rest.substr(pos, comma - pos));
        if (!part.empty()) {
            if (IsAge(part)) {
                if (r.nextHops.empty())
                    r.age = std::string(part);
            } else if (hop.interface.empty()) {
                hop.interface = std::string(part);
            }
        }
        pos = comma + 1;
    }
    // Each successful call with a non-blank tail appends exactly one hop.
    r.nextHops.push_back(std::move(hop));
    return true;
}

} // namespace

// ---- shared helpers ----------------------------------------------------------------------------

const char* TableName(TableKind kind)
{
    // The trailing empty string covers a value outside the listed kinds.
    switch (kind) {
    case TableKind::Route: return "route";
    case TableKind::Arp: return "arp";
    case TableKind::Mac: return "mac";
    case TableKind::Cdp: return "cdp";
    case TableKind::Stp: return "stp";
    }
    return "";
}

const char* TableTitle(TableKind kind)
{
    switch (kind) {
    case TableKind::Route: return "Route table";
    case TableKind::Arp: return "ARP table";
    case TableKind::Mac: return "MAC address table";
    case TableKind::Cdp: return "CDP neighbours";
    case TableKind::Stp: return "Spanning tree";
    }
    return "";
}

// Matches only the exact lowercase short names returned by TableName, such as "arp"; on no match
// kind is left untouched.
bool TableKindFromName(std::string_view name, TableKind& kind)
{
    for (TableKind k : AllTables()) {
        if (name == TableName(k)) {
            kind = k;
            return true;
        }
    }
    return false;
}

const std::vector<TableKind>& AllTables()
{
    // A function-local static, built once and returned by reference, in a fixed order.
    static const std::vector<TableKind> all{TableKind::Route, TableKind::Arp, TableKind::Mac, TableKind::Cdp,
                                            TableKind::Stp};
    return all;
}

bool IsIpv4(std::string_view s)
{
    unsigned v = 0;
    return Ipv4Value(s, v);
}

bool NormalizeMac(std::string_view s, std::string& out)
{
    std::string hex;
    // Two layouts are accepted: dotted groups of four ("0011.2233.4455", 14 characters with dots
    // at 4 and 9) or six pairs split by one repeated ':' or '-' (17 characters).
    if (s.size() == 14 && s[4] == '.' && s[9] == '.') {
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (i == 4 || i == 9)
                continue;
            if (!IsHex(s[i]))
                return false;
            hex += char(std::tolower(static_cast<unsigned char>(s[i])));
        }
    } else if (s.size() == 17 && (s[2] == ':' || s[2] == '-')) {
        const char sep = s[2];
        for (std::size_t i = 0; i < s.size(); ++i) {
            // Positions 2, 5, 8, 11 and 14 must all carry the same separator as position 2, so
            // "00:11-22:33:44:55" is rejected.
            if (i % 3 == 2) {
                if (s[i] != sep)
                    return false;
                continue;
            }
            if (!IsHex(s[i]))
                return false;
            hex += char(std::tolower(static_cast<unsigned char>(s[i])));
        }
    } else {
        return false;
    }
    // Both branches collect exactly twelve hex digits, so the output is always the lowercase
    // dotted form: "00-1A-2B-3C-4D-5E" becomes "001a.2b3c.4d5e".
    out = hex.substr(0, 4) + "." + hex.substr(4, 4) + "." + hex.substr(8, 4);
    return true;
}

bool IsAge(std::string_view s)
{
    // An empty string is not an age; "never" is.
    if (s.empty() || s == "never")
        return s == "never";
    // hh:mm:ss
    if (s.size() >= 7 && std::count(s.begin(), s.end(), ':') == 2) {
        // A colon form needs at least seven characters, two colons and nothing but digits and
        // colons: "00:00:12" passes, "1:2:3" is too short.
        return std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == ':'; });
    }
    // 1d02h, 2w0d, 5y2w, 3d
    bool sawDigit = false, sawUnit = false;
    // Otherwise digits and unit letters must alternate and end on a unit: "1d02h" and "3d" pass,
    // "12" (no unit), "d3" (unit first) and "1d2" (trailing digits) fail.
    for (char c : s) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            sawDigit = true;
        } else if (c == 'y' || c == 'w' || c == 'd' || c == 'h' || c == 'm' || c == 's') {
            if (!sawDigit)
                return false;
            sawDigit = false;
            sawUnit = true;
        } else {
            return false;
        }
    }
    return sawUnit && !sawDigit;
}

std::string JsonString(std::string_view text)
{
    std::string out = "\"";
    // Walking unsigned bytes keeps c < 0x20 true only for control characters; bytes of 0x80 and up
    // are copied unchanged.
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                static const char* hex = "0123456789abcdef";
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += char(c);
            }
        }
    }
    return out + "\"";
}

const std::string& CKeyedRecord::Value(std::string_view name) const
{
    // A missing field returns a static empty string, so the reference stays valid and a missing
    // field compares equal to an empty one; the first field with the name wins.
    static const std::string empty;
    for (const CField& f : fields)
        if (f.name == name)
            return f.value;
    return empty;
}

std::string CKeyedRecord::Json() const
{
    // Records built without a source (the monostate alternative) write "{}"; every other
    // alternative goes to the ToJson overload for its type.
    return std::visit(
        [](const auto& r) -> std::string {
            if constexpr (std::is_same_v<std::decay_t<decltype(r)>, std::monostate>)
                return "{}";
            else
                return ToJson(r);
        },
        source);
}

std::string CKeyedRecord::Describe() const
{
    std::string out;
    // Fields with empty values are left out, giving text like "mac 0011.2233.4455, interface
    // Gi0/1".
    for (const CField& f : fields) {
        if (f.value.empty())
            continue;
        if (!out.empty())
            out += ", ";
        out += f.name;
        out += ' ';
        out += f.value;
    }
    return out;
}

// ---- route table ----------------------------------------------------------------------------

bool ParseRouteTable(std::string_view text, std::vector<CRouteRecord>& out, std::vector<std::string>* unread)
{
    // Works as a line-by-line state machine: the VRF comes from "Routing Table:", legend lines are
    // skipped, a subnet header supplies the length of entries printed without one, and current
    // points at the last entry so indented next-hop lines can be added to it.
    out.clear();
    bool understood = false;
    bool inLegend = false;
    std::string vrf;
    // The "is subnetted" header whose single mask applies to entries printed without one.
    unsigned majorNet = 0;
    int majorLen = -1, subnetLen = -1;
    CRouteRecord* current = nullptr;
    std::vector<std::string_view> tok;
    // The lines are views into text, and so are the tokens taken from them below.
    const std::vector<std::string_view> lines = textdiff::SplitLines(text);
    // At most one record is pushed per line, so with this reservation out never reallocates and
    // current, a pointer to out.back(), stays valid while next-hop lines are added to it.
    out.reserve(lines.size());
    for (std::string_view raw : lines) {
        const std::string_view line = Trim(raw);
        if (line.empty()) {
            // A blank line ends the legend block.
            inLegend = false;
            continue;
        }
        if (StartsWith(line, "Routing Table:")) {
            // Skips the 14 characters of "Routing Table:"; the name "default" is cleared so its
            // routes get the same keys as a table printed without a VRF line. current is reset so
            // next hops never attach across tables.
            vrf = std::string(Trim(line.substr(14)));
            if (vrf == "default")
                vrf.clear();
            understood = true;
            current = nullptr;
            continue;
        }
        if (StartsWith(line, "Codes:")) {
            inLegend = understood = true;
            continue;
        }
        // Legend lines are indented and carry " - " between a code and its meaning.
        if (inLegend && Indented(raw) && Contains(line, " - "))
            continue;
        inLegend = false;
        // The first-character test avoids the chain of prefix checks on most lines; these status
        // lines mark the text understood but add no record.
        if ((line[0] == 'G' || line[0] == 'D' || line[0] == '%' || line[0] == 'R') &&
            (StartsWith(line, "Gateway of last resort") || StartsWith(line, "Default gateway is") ||
             StartsWith(line, "% Network not in table") || StartsWith(line, "% IP routing table") ||
             StartsWith(line, "% Routing table") || StartsWith(line, "Routing entry for"))) {
            understood = true;
            continue;
        }
        Tokens(line, tok);
        // Subnet headers are indented and say so in their third or fourth word.
        if (Indented(raw) && tok.size() >= 3 && (tok[1] == "is" || tok[2] == "is") &&
            (Contains(line, " is subnetted") || Contains(line, " is variably subnetted"))) {
            std::string_view net = tok[0];
            int len = -1;
            if (const std::size_t slash = net.find('/'); slash != std::string_view::npos) {
                len = std::atoi(std::string(net.substr(slash + 1)).c_str());
                net = net.substr(0, slash);
            } else if (tok.size() > 1 && MaskLength(tok[1]) >= 0) {
                len = MaskLength(tok[1]);
            }
            unsigned v = 0;
            if (Ipv4Value(net, v)) {
                // The header's own network gets its classful length, and its subnet length is kept
                // only for "is subnetted", whose mask applies to every entry; "variably subnetted"
                // stores -1 so each entry must print its own length. A header whose network is not
                // an address falls through to entry parsing.
                majorNet = v;
                majorLen = ClassfulLength(v);
                subnetLen = Contains(line, " is subnetted") ? len : -1;
                understood = true;
                current = nullptr;
                continue;
            }
        }
        // A next hop of the route above: "[110/20] via 10.0.0.5, 00:00:12, Gi0/1".
        if (Indented(raw) && current && (line[0] == '[' || StartsWith(line, "via "))) {
            if (ReadRouteTail(line, *current))
                continue;
        }
        // An entry: the code, then the prefix.
        std::size_t ipTok = 0;
        while (ipTok < tok.size() && ipTok < 3 && IsRouteCodeToken(tok[ipTok]))
            ++ipTok;
        std::string_view prefix = ipTok < tok.size() ? tok[ipTok] : std::string_view();
        int len = -1;
        if (const std::size_t slash = prefix.find('/'); slash != std::string_view::npos) {
            const std::string_view l = prefix.substr(slash + 1);
            // A length must be one or two digits; anything else becomes -2, which the check below
            // rejects along with lengths over 32.
            len = AllDigits(l) && l.size() <= 2 ? int(ToNumber(l)) : -2;
            prefix = prefix.substr(0, slash);
        }
        unsigned addr = 0;
        // An entry must start at column 0, have at least one code token and an IPv4 prefix.
        if (Indented(raw) || ipTok == 0 || !Ipv4Value(prefix, addr) || len < -1 || len > 32) {
            if (unread)
                unread->push_back(std::string(raw));
            continue;
        }
        // Where the rest of the line starts: after the prefix (and a dotted mask).
        std::size_t restAt = std::size_t(tok[ipTok].data() + tok[ipTok].size() - line.data());
        if (len < 0 && ipTok + 1 < tok.size() && MaskLength(tok[ipTok + 1]) >= 0) {
            len = MaskLength(tok[ipTok + 1]);
            restAt = std::size_t(tok[ipTok + 1].data() + tok[ipTok + 1].size() - line.data());
        }
        if (len < 0) {
            const bool underMajor = majorLen >= 0 && (addr & (majorLen == 0 ? 0u : 0xFFFFFFFFu << (32 - majorLen))) ==
                                                         (majorNet & (majorLen == 0 ? 0u : 0xFFFFFFFFu << (32 - majorLen)));
            len = underMajor && subnetLen >= 0 ? subnetLen : ClassfulLength(addr);
        }
        CRouteRecord r;
        r.vrf = vrf;
        std::string code;
        // The code tokens become the protocol: '*' marks a candidate default and turns into a
        // blank, '+', '%' and '&' are dropped, and a blank follows each token, so "O*E2" gives "O
        // E2" after the blanks are folded.
        for (std::size_t i = 0; i < ipTok; ++i) {
            for (char c : tok[i]) {
                if (c == '*') {
                    r.candidateDefault = true;
                    code += ' ';
                } else if (c != '+' && c != '%' && c != '&') {
                    code += c;
                }
            }
            code += ' ';
        }
        r.protocol = std::string(Trim(code));
        // "O*E2" leaves two blanks; one is enough
        for (std::size_t p; (p = r.protocol.find("  ")) != std::string::npos;)
            r.protocol.erase(p, 1);
        // A code made only of dropped marks leaves no protocol, and the line is kept as unread
        // instead.
        if (r.protocol.empty()) {
            if (unread)
                unread->push_back(std::string(raw));
            continue;
        }
        const unsigned mask = len == 0 ? 0u : 0xFFFFFFFFu << (32 - len);
        const unsigned net = addr & mask;
        char buf[24];
        char* p = buf;
        auto put = [&p](unsigned v) {
            if (v >= 100)
                *p++ = char('0' + v / 100);
            if (v >= 10)
                *p++ = char('0' + v / 10 % 10);
            *p++ = char('0' + v % 10);
        };
        for (int shift = 24; shift >= 0; shift -= 8) {
            put((net >> shift) & 255);
            *p++ = shift ? '.' : '/';
        }
        put(unsigned(len));
        r.prefix.assign(buf, std::size_t(p - buf));
        // A tail that cannot be read drops the entry, and current still points at the previous
        // record.
        if (!ReadRouteTail(line.substr(restAt), r)) {
            if (unread)
                unread->push_back(std::string(raw));
            continue;
        }
        out.push_back(std::move(r));
        // Following indented next-hop lines are added to this record.
        current = &out.back();
        understood = true;
    }
    // False when nothing was recognised, including for empty text; CompareTables treats blank text
    // apart.
    return understood;
}

CKeyedRecord KeyedFields(const CRouteRecord& r)
{
    CKeyedRecord k;
    k.key = r.vrf + "|" + r.prefix;
    k.keyText = r.vrf.empty() ? r.prefix : "vrf " + r.vrf + " " + r.prefix;
    // Next hops compare as a set: the order the device prints them in does not matter.
    std::vector<const CRouteNextHop*> hops;
    hops.reserve(r.nextHops.size());
    for (const CRouteNextHop& h : r.nextHops)
        hops.push_back(&h);
    if (hops.size() > 1)
        std::sort(hops.begin(), hops.end(), [](const CRouteNextHop* a, const CRouteNextHop* b) { return *a < *b; });
    std::string hopText;
    for (std::size_t i = 0; i < hops.size(); ++i) {
        const CRouteNextHop& h = *hops[i];
        if (i)
            hopText += "; ";
        // Each hop reads as its address, its interface, or both separated by a blank; hops are
        // joined with "; ".
        hopText += h.address.empty() ? h.interface : h.interface.empty() ? h.address : h.address + " " + h.interface;
    }
    k.fields.reserve(5);
    // The candidate-default mark is folded into the protocol, so gaining or losing it shows as a
    // protocol change.
    k.fields.push_back({"protocol", r.protocol + (r.candidateDefault ? "*" : ""), true});
    // An unset distance or metric (-1) becomes an empty field, not "-1".
    k.fields.push_back({"distance", r.distance < 0 ? std::string() : std::to_string(r.distance), true});
    k.fields.push_back({"metric", r.metric < 0 ? std::string() : std::to_string(r.metric), true});
    k.fields.push_back({"next_hops", std::move(hopText), true});
    // The age is kept for display but not compared, as it changes between any two captures.
    k.fields.push_back({"age", r.age, false});
    return k;
}

std::string ToJson(const CRouteRecord& r)
{
    // Works on a sorted copy, so the JSON hop order matches the compared one and the record itself
    // is unchanged.
    std::vector<CRouteNextHop> hops = r.nextHops;
    std::sort(hops.begin(), hops.end());
    std::string hopsJson = "[";
    for (std::size_t i = 0; i < hops.size(); ++i) {
        if (i)
            hopsJson += ',';
        hopsJson += JsonObject().StrOrNull("address", hops[i].address).StrOrNull("interface", hops[i].interface).Done();
    }
    hopsJson += "]";
    return JsonObject()
        .Str("vrf", r.vrf)
        .Str("prefix", r.prefix)
        .Str("protocol", r.protocol)
        .Bool("candidate_default", r.candidateDefault)
        .Num("distance", r.distance)
        .Num("metric", r.metric)
        .Raw("next_hops", hopsJson)
        .StrOrNull("age", r.age)
        .Done();
}

// ---- ARP table ------------------------------------------------------------------------------

bool ParseArpTable(std::string_view text, std::vector<CArpRecord>& out, std::vector<std::string>* unread)
{
    out.clear();
    bool understood = false;
    // The encapsulation words recognised in the column after the MAC.
    static constexpr std::string_view kTypes[] = {"ARPA", "SNAP", "SAP", "SMDS", "ARP"};
    for (std::string_view raw : textdiff::SplitLines(text)) {
        const std::string_view line = Trim(raw);
        if (line.empty())
            continue;
        const std::vector<std::string_view> tok = Tokens(line);
        std::size_t ipAt = 0;
        while (ipAt < tok.size() && !IsIpv4(tok[ipAt]))
            ++ipAt;
        // Lines without an address are headers or noise; only known header shapes mark the text
        // understood, and the rest are skipped without going to the unread list.
        if (ipAt == tok.size()) {
            // headers: "Protocol  Address  Age (min)  Hardware Addr  Type  Interface",
            // "IP ARP Table for context default", "Total number of entries: 3"
            if ((Contains(line, "Address") && (Contains(line, "Age") || Contains(line, "Hardware") || Contains(line, "MAC"))) ||
                StartsWith(line, "IP ARP Table") || StartsWith(line, "Total number of entries") ||
                StartsWith(line, "Flags:"))
                understood = true;
            continue;
        }
        CArpRecord r;
        r.address = std::string(tok[ipAt]);
        std::size_t macAt = tok.size();
        // The MAC is the first token after the address that normalises, or any token starting with
        // "incomplete" in any case, stored as "Incomplete".
        for (std::size_t i = ipAt + 1; i < tok.size(); ++i) {
            std::string mac;
            if (NormalizeMac(tok[i], mac)) {
                r.mac = mac;
                macAt = i;
                break;
            }
            if (StartsWithNoCase(tok[i], "incomplete")) {
                r.mac = "Incomplete";
                macAt = i;
                break;
            }
        }
        // An address without a MAC cannot be keyed further and is reported as unread.
        if (macAt == tok.size()) {
            if (unread)
                unread->push_back(std::string(raw));
            continue;
        }
        // The age is the last token between address and MAC that is "-", a number or an age; in
        // the example above it is "5".
        for (std::size_t i = ipAt + 1; i < macAt; ++i)
            if (tok[i] == "-" || AllDigits(tok[i]) || IsAge(tok[i]))
                r.age = std::string(tok[i]);
        // The type is optional, and the interface is the token after it, or right after the MAC
        // when no type is printed.
        std::size_t next = macAt + 1;
        if (next < tok.size()) {
            for (std::string_view t : kTypes) {
                if (tok[next] == t) {
                    r.type = std::string(t);
                    ++next;
                    break;
                }
            }
        }
        if (next < tok.size())
            r.interface = std::string(tok[next]);
        out.push_back(std::move(r));
        understood = true;
    }
    return understood;
}

CKeyedRecord KeyedFields(const CArpRecord& r)
{
    CKeyedRecord k;
    // Keyed by address alone; the age is stored but left out of the comparison.
    k.key = r.address;
    k.keyText = r.address;
    k.fields = {
        {"mac", r.mac, true},
        {"interface", r.interface, true},
        {"type", r.type, true},
        {"age", r.age, false},
    };
    return k;
}

std::string ToJson(const CArpRecord& r)
{
    return JsonObject()
                 .Str("address", r.address)
                 .Str("mac", r.mac)
                 .StrOrNull("interface", r.interface)
                 .StrOrNull("type", r.type)
                 .StrOrNull("age", r.age)
                 .Done();
}

// ---- MAC address table ------------------------------------------------------------------------

bool ParseMacTable(std::string_view text, std::vector<CMacRecord>& out, std::vector<std::string>* unread)
{
    out.clear();
    bool understood = false;
    // Entry types recognised, compared in lowercase.
    static constexpr std::string_view kTypes[] = {"dynamic", "static", "secure", "self", "igmp", "other", "sticky",
                                                  "secure-dynamic", "secure-static", "secure-sticky", "system"};
    for (std::string_view raw : textdiff::SplitLines(text)) {
        const std::string_view line = Trim(raw);
        if (line.empty())
            continue;
        std::vector<std::string_view> tok = Tokens(line);
        std::size_t macAt = tok.size();
        std::string mac;
        // The first token that normalises as a MAC anchors the row.
        for (std::size_t i = 0; i < tok.size(); ++i) {
            if (NormalizeMac(tok[i], mac)) {
                macAt = i;
                break;
            }
        }
        if (macAt == tok.size()) {
            // Without a MAC the line is tested as a header in lowercase; separator rules and
            // legend lines with " - " also mark the text understood.
            const std::string l = Lower(line);
            if (Contains(l, "mac address") || Contains(l, "destination address") || StartsWith(line, "---") ||
                StartsWith(l, "total mac addresses") || StartsWith(l, "legend") || Contains(l, " - ") ||
                StartsWith(l, "multicast entries") || StartsWith(l, "vlan"))
                understood = true;
            continue;
        }
        CMacRecord r;
        r.mac = mac;
        // The VLAN: the number (or "All") before the address; the older layout prints it after.
        for (std::size_t i = macAt; i-- > 0;) {
            if (AllDigits(tok[i]) || tok[i] == "All" || tok[i] == "N/A" || tok[i] == "-") {
                r.vlan = std::string(tok[i]);
                break;
            }
        }
        std::size_t typeAt = tok.size();
        // The first known type word after the MAC; the loop stops once typeAt is set.
        for (std::size_t i = macAt + 1; i < tok.size() && typeAt == tok.size(); ++i) {
            const std::string t = Lower(tok[i]);
            for (std::string_view known : kTypes)
                if (t == known)
                    typeAt = i;
        }
        if (typeAt != tok.size())
            r.type = Lower(tok[typeAt]);
        // When nothing before the MAC qualified, the VLAN is the first all-digit token after it,
        // and vlanAfterMac also turns off age reading below.
        const bool vlanAfterMac = r.vlan.empty();
        if (vlanAfterMac) {
            for (std::size_t i = macAt + 1; i < tok.size(); ++i) {
                if (AllDigits(tok[i])) {
                    r.vlan = std::string(tok[i]);
                    break;
                }
            }
        }
        // Ports are the last column; ages, "Yes"/"No" learn flags and Nexus flag columns sit
        // between the type and the ports.
        const std::size_t last = tok.size() - 1;
        // The last token is taken as ports unless it is the MAC, the type, or a bare number in a
        // row without a type, where that number is the VLAN.
        if (last > macAt && last != typeAt && !(AllDigits(tok[last]) && typeAt == tok.size())) {
            r.ports = std::string(tok[last]);
            // Ages are read only in the layout with the VLAN first and a type found; of the tokens
            // between type and ports, the last that is a number, "-" or an age wins.
            for (std::size_t i = typeAt + 1; typeAt != tok.size() && !vlanAfterMac && i < last; ++i)
                if (AllDigits(tok[i]) || tok[i] == "-" || IsAge(tok[i]))
                    r.age = std::string(tok[i]);
        }
        // A row without VLAN or type cannot be keyed and goes to the unread list.
        if (r.vlan.empty() || r.type.empty()) {
            if (unread)
                unread->push_back(std::string(raw));
            continue;
        }
        out.push_back(std::move(r));
        understood = true;
    }
    return understood;
}

CKeyedRecord KeyedFields(const CMacRecord& r)
{
    CKeyedRecord k;
    // Keyed by VLAN and MAC, since one address may be learned in several VLANs; the age is not
    // compared.
    k.key = r.vlan + "|" + r.mac;
    k.keyText = "vlan " + r.vlan + " " + r.mac;
    k.fields = {
        {"ports", r.ports, true},
        {"type", r.type, true},
        {"age", r.age, false},
    };
    return k;
}

std::string ToJson(const CMacRecord& r)
{
    return JsonObject()
                 .Str("vlan", r.vlan)
                 .Str("mac", r.mac)
                 .Str("type", r.type)
                 .StrOrNull("ports", r.ports)
                 .StrOrNull("age", r.age)
                 .Done();
}

// ---- CDP neighbours -----------------------------------------------------------------------------

namespace {

// "Gig 0/1" -> "Gig0/1": the short table splits the type from the number.
std::string JoinInterface(std::string_view s)
{
    // Drops every blank, so "Gig 0/1" becomes "Gig0/1" and both table layouts give the same
    // interface text.
    std::string out;
    for (char c : Trim(s))
        if (c != ' ')
            out += c;
    return out;
}

bool ParseCdpDetail(const Lines& lines, std::vector<CCdpRecord>& out)
{
    // Each "Device ID:" line opens a record; lines before the first are ignored, and every later
    // field line fills the open record.
    CCdpRecord* cur = nullptr;
    bool inEntryAddresses = false, inVersion = false;
    for (std::string_view raw : lines) {
        const std::string_view line = Trim(raw);
        if (StartsWith(line, "Device ID:")) {
            out.emplace_back();
            cur = &out.back();
            cur->deviceId = std::string(Trim(line.substr(10)));
            inEntryAddresses = inVersion = false;
            continue;
        }
        if (!cur)
            continue;
        // The line after a "Version" heading becomes the version; only that one line is kept.
        if (inVersion) {
            if (!line.empty())
                cur->version = std::string(line);
            inVersion = false;
            continue;
        }
        if (StartsWith(line, "Entry address(es)")) {
            inEntryAddresses = true;
            continue;
        }
        // Address lines are collected only after "Entry address(es)" and until a Platform,
        // Interface or "Management address" line, so management addresses are not added.
        if (inEntryAddresses && (StartsWith(line, "IP address:") || StartsWith(line, "IPv4 Address:") ||
                                 StartsWith(line, "IPv6 address:") || StartsWith(line, "IPv6 Address:"))) {
            cur->addresses.push_back(std::string(Trim(line.substr(line.find(':') + 1))));
            continue;
        }
        if (StartsWith(line, "Platform:")) {
            inEntryAddresses = false;
            const std::size_t caps = line.find("Capabilities:");
            // Skips the 9 characters of "Platform:" and stops at "Capabilities:" when present; the
            // comma between the two is trimmed off.
            std::string_view platform = line.substr(9, caps == std::string_view::npos ? std::string_view::npos : caps - 9);
            platform = Trim(platform);
            if (!platform.empty() && platform.back() == ',')
                platform.remove_suffix(1);
            cur->platform = std::string(Trim(platform));
            if (caps != std::string_view::npos)
                cur->capabilities = std::string(Trim(line.substr(caps + 13)));
            continue;
        }
        if (StartsWith(line, "Interface:")) {
            inEntryAddresses = false;
            const std::size_t port = line.find("Port ID (outgoing port):");
            // Skips the 10 characters of "Interface:"; the local interface ends at the port label,
            // whose 24 characters are skipped to reach the neighbour's port.
            std::string_view local = line.substr(10, port == std::string_view::npos ? std::string_view::npos : port - 10);
            local = Trim(local);
            if (!local.empty() && local.back() == ',')
                local.remove_suffix(1);
            cur->localInterface = std::string(Trim(local));
            if (port != std::string_view::npos)
                cur->portId = std::string(Trim(line.substr(port + 24)));
            continue;
        }
        if (StartsWith(line, "Holdtime")) {
            // The value after the colon, first word only: "Holdtime : 150 sec" gives "150".
            std::string_view h = Trim(line.substr(line.find(':') == std::string_view::npos ? 8 : line.find(':') + 1));
            if (const std::size_t sp = h.find(' '); sp != std::string_view::npos)
                h = h.substr(0, sp);
            cur->holdtime = std::string(h);
            continue;
        }
        if (StartsWith(line, "Version")) {
            inVersion = true;
            continue;
        }
        if (StartsWith(line, "Native VLAN:")) {
            cur->nativeVlan = std::string(Trim(line.substr(12)));
            continue;
        }
        if (StartsWith(line, "Management address"))
            inEntryAddresses = false;
    }
    // Always reports success; detail output is chosen by ParseCdpNeighbors before this runs and
    // sends no lines to the unread list.
    return true;
}

bool ParseCdpShort(const Lines& lines, std::vector<CCdpRecord>& out, std::vector<std::string>* unread)
{
    // Columns are placed by the header.
    std::size_t cLocal = 0, cHold = 0, cCap = 0, cPlat = 0, cPort = 0;
    bool haveHeader = false;
    std::string pendingId;
    for (std::string_view raw : lines) {
        if (!haveHeader) {
            if (StartsWith(Trim(raw), "Device ID") && Contains(raw, "Local Intrfce")) {
                cLocal = raw.find("Local Intrfce");
                cHold = raw.find("Holdtme");
                cCap = raw.find("Capability");
                cPlat = raw.find("Platform");
                cPort = raw.find("Port ID");
                // A header counts only when all of its columns are found; until then each line,
                // rows included, is skipped.
                haveHeader = cHold != std::string_view::npos && cCap != std::string_view::npos &&
                             cPlat != std::string_view::npos && cPort != std::string_view::npos;
            }
            continue;
        }
        const std::string_view line = Trim(raw);
        if (line.empty() || StartsWith(line, "Total cdp entries"))
            continue;
        // Cuts a row between two column starts; a row shorter than the start yields an empty
        // field.
        auto col = [&](std::size_t from, std::size_t to) {
            if (from >= raw.size())
                return std::string_view();
            return Trim(raw.substr(from, to == std::string_view::npos ? to : to - from));
        };
        // A long device ID is printed alone, and the next line holds its columns with a blank
        // first column; the ID is kept for that line.
        if (Tokens(line).size() == 1) { // a long device ID on a line of its own
            pendingId = std::string(line);
            continue;
        }
        CCdpRecord r;
        r.deviceId = pendingId.empty() ? std::string(col(0, cLocal)) : pendingId;
        pendingId.clear();
        r.localInterface = JoinInterface(col(cLocal, cHold));
        r.holdtime = std::string(col(cHold, cCap));
        r.capabilities = std::string(col(cCap, cPlat));
        r.platform = std::string(col(cPlat, cPort));
        r.portId = JoinInterface(col(cPort, std::string_view::npos));
        // A row needs a device ID, a local interface and an all-digit holdtime; others go to the
        // unread list.
        if (r.deviceId.empty() || r.localInterface.empty() || !AllDigits(r.holdtime)) {
            if (unread)
                unread->push_back(std::string(raw));
            continue;
        }
        out.push_back(std::move(r));
    }
    // True once a header was found, even with no rows, which reads as a device without neighbours.
    return haveHeader;
}

} // namespace

bool ParseCdpNeighbors(std::string_view text, std::vector<CCdpRecord>& out, std::vector<std::string>* unread)
{
    out.clear();
    const Lines lines = textdiff::SplitLines(text);
    bool detail = false, disabled = false, totals = false;
    // Scans all lines first: any "Device ID:" line selects the detail layout for the whole text.
    for (std::string_view l : lines) {
        const std::string_view t = Trim(l);
        detail = detail || StartsWith(t, "Device ID:");
        disabled = disabled || StartsWith(t, "% CDP is not enabled");
        totals = totals || StartsWith(t, "Total cdp entries displayed");
    }
    if (detail) {
        ParseCdpDetail(lines, out);
        return true;
    }
    if (ParseCdpShort(lines, out, unread))
        return true;
    // With no detail lines and no header, text still counts as understood when it says CDP is off
    // or prints the totals line.
    return disabled || totals;
}

CKeyedRecord KeyedFields(const CCdpRecord& r)
{
    CKeyedRecord k;
    // Keyed by local interface and neighbour ID; the holdtime counts down and is not compared, and
    // addresses are joined in printed order.
    k.key = r.localInterface + "|" + r.deviceId;
    k.keyText = r.localInterface + " -> " + r.deviceId;
    k.fields = {
        {"port_id", r.portId, true},
        {"platform", r.platform, true},
        {"capabilities", r.capabilities, true},
        {"addresses", Join(r.addresses, "; "), true},
        {"native_vlan", r.nativeVlan, true},
        {"version", r.version, true},
        {"holdtime", r.holdtime, false},
    };
    return k;
}

std::string ToJson(const CCdpRecord& r)
{
    return JsonObject()
                 .Str("device_id", r.deviceId)
                 .Str("local_interface", r.localInterface)
                 .StrOrNull("port_id", r.portId)
                 .StrOrNull("platform", r.platform)
                 .StrOrNull("capabilities", r.capabilities)
                 .Raw("addresses", JsonStringArray(r.addresses))
                 .StrOrNull("native_vlan", r.nativeVlan)
                 .StrOrNull("version", r.version)
                 .StrOrNull("holdtime", r.holdtime)
                 .Done();
}

// ---- spanning tree ----------------------------------------------------------------------------

bool ParseSpanningTree(std::string_view text, std::vector<CStpRecord>& out, std::vector<std::string>* unread)
{
    out.clear();
    bool understood = false;
    std::string vlan;
    bool inPorts = false;
    // The root bridge of the block: "Root ID  Priority N", then "Address A" and "Cost C".
    bool inRootId = false;
    std::string rootPriority, rootAddress, rootCost;
    static constexpr std::string_view kRoles[] = {"Root", "Desg", "Altn", "Back", "Mstr", "Disb", "Bkup", "None"};
    for (std::string_view raw : textdiff::SplitLines(text)) {
        const std::string_view line = Trim(raw);
        // A blank line ends the port rows of an instance.
        if (line.empty()) {
            inPorts = false;
            continue;
        }
        if (StartsWith(line, "No spanning tree instance")) {
            understood = true;
            continue;
        }
        // "VLAN0010", "VLAN10", "MST0", "MST1"
        if (!Indented(raw) && (StartsWith(line, "VLAN") || StartsWith(line, "MST")) && line.find(' ') == std::string_view::npos) {
            const std::string_view num = line.substr(StartsWith(line, "VLAN") ? 4 : 3);
            if (AllDigits(num)) {
                vlan = StartsWith(line, "VLAN") ? std::to_string(std::atoi(std::string(num).c_str()))
                                                : "MST" + std::to_string(std::atoi(std::string(num).c_str()));
                inPorts = inRootId = false;
                rootPriority.clear();
                rootAddress.clear();
                rootCost.clear();
                understood = true;
                continue;
            }
        }
        // Root details are read only between an instance header and its port table.
        if (!vlan.empty() && !inPorts) {
            const std::vector<std::string_view> t = Tokens(line);
            if (StartsWith(line, "Root ID")) {
                inRootId = true;
                // In "Root ID    Priority    32778" the tokens are Root, ID, Priority, 32778, so
                // the priority is the fourth token.
                if (t.size() >= 4 && t[2] == "Priority")
                    rootPriority = std::string(t[3]);
                continue;
            }
            if (StartsWith(line, "Bridge ID")) {
                inRootId = false;
                continue;
            }
            if (inRootId && t.size() >= 2 && t[0] == "Address") {
                std::string mac;
                // A MAC-shaped address is normalised so different print styles compare equal;
                // anything else is kept as printed.
                rootAddress = NormalizeMac(t[1], mac) ? mac : std::string(t[1]);
                continue;
            }
            if (inRootId && t.size() >= 2 && t[0] == "Cost") {
                rootCost = std::string(t[1]);
                continue;
            }
        }
        // The port table header emits one record for the instance's root bridge, with an empty
        // interface; clearing rootAddress keeps a second header in the same instance from adding
        // it again.
        if (StartsWith(line, "Interface") && Contains(line, "Role") && Contains(line, "Sts")) {
            inPorts = understood = true;
            inRootId = false;
            if (!vlan.empty() && !rootAddress.empty()) {
                CStpRecord root;
                root.vlan = vlan;
                root.rootBridge = rootPriority.empty() ? rootAddress : rootPriority + " " + rootAddress;
                root.cost = rootCost.empty() ? "0" : rootCost; // the root itself prints no cost
                out.push_back(std::move(root));
                rootAddress.clear();
            }
            continue;
        }
        if (StartsWith(line, "---"))
            continue;
        // Port rows are read only inside a port table of a known instance.
        if (!inPorts || vlan.empty())
            continue;
        const std::vector<std::string_view> tok = Tokens(line);
        // A row needs at least five tokens and a known role in the second: "Gi0/1 Desg FWD 4 128.1
        // P2p" gives role Desg, state FWD, cost 4, port ID 128.1.
        bool roleOk = false;
        if (tok.size() >= 5)
            for (std::string_view r : kRoles)
                roleOk = roleOk || tok[1] == r;
        if (!roleOk) {
            if (unread)
                unread->push_back(std::string(raw));
            continue;
        }
        CStpRecord r;
        r.vlan = vlan;
        r.interface = std::string(tok[0]);
        r.role = std::string(tok[1]);
        r.state = std::string(tok[2]);
        r.cost = std::string(tok[3]);
        r.portId = std::string(tok[4]);
        std::vector<std::string> type;
        // All tokens after the port ID form the type, so "P2p Edge" stays one field.
        for (std::size_t i = 5; i < tok.size(); ++i)
            type.emplace_back(tok[i]);
        r.type = Join(type, " ");
        out.push_back(std::move(r));
    }
    return understood;
}

CKeyedRecord KeyedFields(const CStpRecord& r)
{
    CKeyedRecord k;
    // Keyed by instance and interface; the root record's empty interface gives keys like "10|" and
    // the display text "vlan 10 root bridge".
    k.key = r.vlan + "|" + r.interface;
    k.keyText = (StartsWith(r.vlan, "MST") ? r.vlan : "vlan " + r.vlan) + " " +
                (r.interface.empty() ? std::string("root bridge") : r.interface);
    if (r.interface.empty()) { // the VLAN's root bridge and this switch's cost to it
        k.fields = {{"root_bridge", r.rootBridge, true}, {"cost", r.cost, true}};
        return k;
    }
    // Port ID and type are shown but not compared; role, state and cost are.
    k.fields = {
        {"role", r.role, true},
        {"state", r.state, true},
        {"cost", r.cost, true},
        {"port_id", r.portId, false},
        {"type", r.type, false},
    };
    return k;
}

std::string ToJson(const CStpRecord& r)
{
    return JsonObject()
                 .Str("vlan", r.vlan)
                 .StrOrNull("interface", r.interface)
                 .StrOrNull("role", r.role)
                 .StrOrNull("state", r.state)
                 .StrOrNull("cost", r.cost)
                 .StrOrNull("port_id", r.portId)
                 .StrOrNull("type", r.type)
                 .StrOrNull("root_bridge", r.rootBridge)
                 .Done();
}

// ---- generic -------------------------------------------------------------------------------------

CKeyedRecord ToKeyed(const CRouteRecord& r) { CKeyedRecord k = KeyedFields(r); k.source = r; return k; }
// Each overload builds the fields from the record and then stores a copy of it as the source, for
// JSON output.
CKeyedRecord ToKeyed(const CArpRecord& r) { CKeyedRecord k = KeyedFields(r); k.source = r; return k; }
CKeyedRecord ToKeyed(const CMacRecord& r) { CKeyedRecord k = KeyedFields(r); k.source = r; return k; }
CKeyedRecord ToKeyed(const CCdpRecord& r) { CKeyedRecord k = KeyedFields(r); k.source = r; return k; }
CKeyedRecord ToKeyed(const CStpRecord& r) { CKeyedRecord k = KeyedFields(r); k.source = r; return k; }

namespace {

template <class Record, class Parser>
CTableParse ParseWith(TableKind kind, std::string_view text, Parser parser)
{
    // The parser fills typed records and writes its unread lines straight into the result's
    // unreadLines.
    CTableParse p;
    p.kind = kind;
    std::vector<Record> records;
    p.parsed = parser(text, records, &p.unreadLines);
    p.records.reserve(records.size());
    for (Record& r : records) {
        // Fields are built from r before r is moved into the source, since KeyedFields reads it.
        p.records.push_back(KeyedFields(r));
        p.records.back().source = std::move(r);
    }
    // A key seen twice (the same neighbour on two lines) stays distinct.
    std::unordered_map<std::string_view, int> seen;
    seen.reserve(p.records.size());
    std::vector<std::pair<std::size_t, int>> renames;
    for (std::size_t i = 0; i < p.records.size(); ++i) {
        // Occurrences are numbered in text order: three records keyed "Gi0/1|sw1" become
        // "Gi0/1|sw1", "Gi0/1|sw1#2" and "Gi0/1|sw1#3", so duplicates in two captures pair up by
        // position.
        const int n = ++seen[p.records[i].key];
        if (n > 1)
            renames.emplace_back(i, n);
    }
    for (const auto& [i, n] : renames)
        p.records[i].key += "#" + std::to_string(n);
    return p;
}

} // namespace

CTableParse ParseTable(TableKind kind, std::string_view text)
{
    switch (kind) {
    case TableKind::Route: return ParseWith<CRouteRecord>(kind, text, ParseRouteTable);
    case TableKind::Arp: return ParseWith<CArpRecord>(kind, text, ParseArpTable);
    case TableKind::Mac: return ParseWith<CMacRecord>(kind, text, ParseMacTable);
    case TableKind::Cdp: return ParseWith<CCdpRecord>(kind, text, ParseCdpNeighbors);
    case TableKind::Stp: return ParseWith<CStpRecord>(kind, text, ParseSpanningTree);
    }
    // A kind outside the switch yields an empty parse with parsed false.
    return {};
}

CTableDiff CompareRecords(const CTableParse& before, const CTableParse& after, const CTableCompareOptions& options)
{
    CTableDiff d;
    d.kind = before.kind;
    d.parsedBefore = before.parsed;
    d.parsedAfter = after.parsed;
    d.unreadBefore = before.unreadLines;
    d.unreadAfter = after.unreadLines;
    // Views into the after records' keys; both parses must outlive this call.
    std::unordered_map<std::string_view, const CKeyedRecord*> afterByKey;
    afterByKey.reserve(after.records.size());
    for (const CKeyedRecord& r : after.records)
        afterByKey.emplace(r.key, &r);
    std::unordered_map<std::string_view, bool> beforeKeys;
    beforeKeys.reserve(before.records.size());
    for (const CKeyedRecord& b : before.records) {
        beforeKeys.emplace(b.key, true);
        const auto it = afterByKey.find(b.key);
        if (it == afterByKey.end()) {
            d.removed.push_back(b);
            continue;
        }
        const CKeyedRecord& a = *it->second;
        std::vector<std::string> differing;
        // Only fields marked compared and not named in ignoreFields are checked, each against the
        // after record's field of the same name, where a missing field reads as empty.
        for (const CField& f : b.fields) {
            if (!f.compared || options.ignoreFields.count(f.name))
                continue;
            if (f.value != a.Value(f.name))
                differing.emplace_back(f.name);
        }
        // A record with no differing field only raises the count; changed records keep both sides
        // and the names of the fields that differ.
        if (differing.empty())
            ++d.unchanged;
        else
            d.changed.push_back({b, a, std::move(differing)});
    }
    // Added records come in after order, removed ones in before order.
    for (const CKeyedRecord& a : after.records)
        if (!beforeKeys.count(a.key))
            d.added.push_back(a);
    return d;
}

CTableDiff CompareTables(TableKind kind, std::string_view before, std::string_view after,
                         const CTableCompareOptions& options)
{
    const CTableParse pb = ParseTable(kind, before);
    const CTableParse pa = ParseTable(kind, after);
    // Blank means nothing but whitespace, tested on the raw text apart from the parse result.
    const bool beforeEmpty = IsBlank(before), afterEmpty = IsBlank(after);
    // An empty file is an empty table (a device that has none); any other text that could not
    // be read is compared as text.
    if ((pb.parsed || beforeEmpty) && (pa.parsed || afterEmpty)) {
        CTableDiff d = CompareRecords(pb, pa, options);
        d.kind = kind;
        return d;
    }
    CTableDiff d;
    d.kind = kind;
    d.parsedBefore = pb.parsed;
    d.parsedAfter = pa.parsed;
    d.textFallback = true;
    // The line diff uses the command-output volatile rules; unread lines are not carried in this
    // branch.
    textdiff::CDiffOptions o;
    o.rules = textdiff::VolatileRules::CommandOutput;
    d.text = textdiff::DiffTexts(before, after, o);
    return d;
}

std::string RecordsToJson(const std::vector<CKeyedRecord>& records)
{
    std::string out = "[";
    for (std::size_t i = 0; i < records.size(); ++i) {
        // One record per line inside the array; an empty list is written as "[]".
        out += i ? ",\n" : "\n";
        out += records[i].Json();
    }
    out += records.empty() ? "]\n" : "\n]\n";
    return out;
}

std::string DiffToJson(const CTableDiff& d)
{
    JsonObject o;
    o.Str("table", TableName(d.kind));
    // A fallback diff is written as parsed false with the unified diff, labelled before and after,
    // as one JSON string.
    if (d.textFallback) {
        o.Bool("parsed", false);
        o.Raw("text_diff", JsonString(textdiff::FormatUnified(d.text, "before", "after")));
        return o.Done() + "\n";
    }
    // Same layout as RecordsToJson but indented by two blanks and without a trailing newline, as
    // the value of a member.
    auto list = [](const std::vector<CKeyedRecord>& records) {
        std::string s = "[";
        for (std::size_t i = 0; i < records.size(); ++i)
            s += (i ? ",\n  " : "\n  ") + records[i].Json();
        return s + (records.empty() ? "]" : "\n]");
    };
    o.Bool("parsed", true);
    o.Raw("added", list(d.added));
    o.Raw("removed", list(d.removed));
    std::string changed = "[";
    for (std::size_t i = 0; i < d.changed.size(); ++i) {
        const CRecordChange& c = d.changed[i];
        // A changed entry carries the before record's display key, the differing field names and
        // both whole records.
        changed += (i ? ",\n  " : "\n  ") + JsonObject()
                                                .Str("key", c.before.keyText)
                                                .Raw("fields", JsonStringArray(c.fields))
                                                .Raw("before", c.before.Json())
                                                .Raw("after", c.after.Json())
                                                .Done();
    }
    changed += d.changed.empty() ? "]" : "\n]";
    o.Raw("changed", changed);
    // Passes false so the count is always written as a number.
    o.Num("unchanged", static_cast<long long>(d.unchanged), false);
    return o.Done() + "\n";
}

} // namespace devtables
