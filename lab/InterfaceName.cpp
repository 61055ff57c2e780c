/*
 * Converts interface names between typed, full, short and neighbour forms and orders them for
 * configuration output. Every per-type fact lives in one row of kTypes, which Info looks up.
 * Parsing splits the text into a type word and a number. It resolves the word through fixed
 * two-letter forms and then unique prefixes, and rebuilds the number without leading zeros, so
 * names that compare equal also print the same.
 */
#include "InterfaceName.h"
#include "LabUtil.h"

#include <cctype>
#include <vector>

namespace zclab {

namespace {

// One row per interface type. order is the class operator< sorts by first (0 loopback, 1 tunnel, 2
// physical, 3 port-channel, 4 VLAN) and also decides IsPhysical; speed feeds SpeedMbps.
struct TypeInfo {
    IfType type;
    const char* full;
    const char* shortName;
    const char* neighbor;
    int order; // configuration order class
    int speed;
};

const TypeInfo kTypes[] = {
    {IfType::GigabitEthernet, "GigabitEthernet", "Gi", "Gig", 2, 1000},
    {IfType::FastEthernet, "FastEthernet", "Fa", "Fas", 2, 100},
    {IfType::TenGigabitEthernet, "TenGigabitEthernet", "Te", "Ten", 2, 10000},
    {IfType::Ethernet, "Ethernet", "Et", "Eth", 2, 10},
    {IfType::Serial, "Serial", "Se", "Ser", 2, 2},
    {IfType::Loopback, "Loopback", "Lo", "Loo", 0, 8000},
    {IfType::Tunnel, "Tunnel", "Tu", "Tun", 1, 100},
    {IfType::Vlan, "Vlan", "Vl", "Vla", 4, 1000},
    {IfType::PortChannel, "Port-channel", "Po", "Por", 3, 2000},
};

// Linear search over kTypes, which has a row for each IfType value.
const TypeInfo& Info(IfType t)
{
    for (const auto& i : kTypes)
        if (i.type == t)
            return i;
    return kTypes[0];
}

// Splits "0/1/2" into numbers for ordering.
std::vector<long long> NumberParts(const std::string& n)
{
    // Any non-digit ends a part, and a final digit run is flushed after the loop, so "1/0/24"
    // gives {1, 0, 24}. Comparing these vectors sorts "0/2" before "0/10", which a string
    // comparison would not.
    std::vector<long long> out;
    long long cur = 0;
    bool any = false;
    for (char c : n) {
        if (c >= '0' && c <= '9') {
            cur = cur * 10 + (c - '0');
            any = true;
        } else {
            out.push_back(cur);
            cur = 0;
            any = false;
        }
    }
    if (any)
        out.push_back(cur);
    return out;
}

} // namespace

std::string InterfaceName::Full() const { return Info(type).full + number; }
std::string InterfaceName::Short() const { return Info(type).shortName + number; }
std::string InterfaceName::Neighbor() const { return std::string(Info(type).neighbor) + " " + number; }
int InterfaceName::SpeedMbps() const { return Info(type).speed; }

bool InterfaceName::IsPhysical() const
{
    return Info(type).order == 2;
}

// Sorts by order class first, so all loopbacks come before tunnels, physical ports, port-channels
// and VLANs. Within a class it sorts by enum value (Gi, Fa, Te, Et, Se among physical ports), and
// within one type by numeric parts, e.g. Gi0/9 before Gi0/10.
bool InterfaceName::operator<(const InterfaceName& o) const
{
    const auto& a = Info(type);
    const auto& b = Info(o.type);
    if (a.order != b.order)
        return a.order < b.order;
    if (a.order != 2 && type != o.type)
        return static_cast<int>(type) < static_cast<int>(o.type);
    // Physical ports of different kinds keep a stable order by kind, then by number.
    if (type != o.type)
        return static_cast<int>(type) < static_cast<int>(o.type);
    return NumberParts(number) < NumberParts(o.number);
}

bool IsInterfaceNumber(std::string_view text)
{
    // digits, optionally separated by '/', at most four levels, no empty parts
    if (text.empty() || text.size() > 16)
        return false;
    // Each part is 1 to 5 digits and parts are joined by single slashes. "1/0/24" passes with 3
    // parts, while "0//1" fails on the empty part and "0/1/" on the trailing slash.
    int parts = 0;
    size_t i = 0;
    while (i < text.size()) {
        size_t start = i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            ++i;
        if (i == start || i - start > 5)
            return false;
        ++parts;
        if (i < text.size()) {
            if (text[i] != '/')
                return false;
            ++i;
            if (i == text.size())
                return false;
        }
    }
    return parts <= 4;
}

std::optional<IfType> ParseInterfaceType(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    // An exact full name wins at once. Otherwise a prefix must match only one type, so a second
    // match makes the text ambiguous.
    const TypeInfo* found = nullptr;
    for (const auto& i : kTypes) {
        if (EqualsNoCase(text, i.full))
            return i.type;
        if (IsAbbreviationOf(text, i.full)) {
            if (found)
                return std::nullopt; // ambiguous ("t": Tunnel, TenGigabitEthernet)
            found = &i;
        }
    }
    // Common two-letter forms that are not plain prefixes.
    if (!found) {
        if (EqualsNoCase(text, "po"))
            return IfType::PortChannel;
        return std::nullopt;
    }
    return found->type;
}

std::optional<InterfaceName> ParseInterfaceName(std::string_view text)
{
    // Everything before the first digit is the type word, so "g 0/1" splits into "g" and "0/1"
    // once trimmed.
    size_t i = 0;
    while (i < text.size() && !std::isdigit(static_cast<unsigned char>(text[i])))
        ++i;
    std::string typePart = Trim(text.substr(0, i));
    std::string_view num = text.substr(i);
    // "Gi" alone is a common shorthand for GigabitEthernet although "G" would also do.
    std::optional<IfType> type;
    // These two-letter forms are checked before prefix matching, so they never count as ambiguous.
    if (EqualsNoCase(typePart, "gi"))
        type = IfType::GigabitEthernet;
    else if (EqualsNoCase(typePart, "fa"))
        type = IfType::FastEthernet;
    else if (EqualsNoCase(typePart, "te"))
        type = IfType::TenGigabitEthernet;
    else if (EqualsNoCase(typePart, "lo"))
        type = IfType::Loopback;
    else if (EqualsNoCase(typePart, "tu"))
        type = IfType::Tunnel;
    else
        type = ParseInterfaceType(typePart);
    if (!type || !IsInterfaceNumber(num))
        return std::nullopt;
    InterfaceName n;
    n.type = *type;
    // Normalise leading zeros away: "Gi0/01" is Gi0/1.
    std::string norm;
    // Rebuilding from NumberParts turns "0/01" into "0/1", so Full(), Short() and operator== see
    // one spelling per port.
    auto parts = NumberParts(std::string(num));
    for (size_t k = 0; k < parts.size(); ++k) {
        if (k)
            norm += '/';
        norm += std::to_string(parts[k]);
    }
    n.number = norm;
    // A VLAN interface takes exactly one number from 1 to 4094, so "Vlan0" and "Vlan1/1" are
    // refused.
    if (n.type == IfType::Vlan) {
        if (parts.size() != 1 || parts[0] < 1 || parts[0] > 4094)
            return std::nullopt;
    }
    if ((n.type == IfType::Loopback || n.type == IfType::Tunnel || n.type == IfType::PortChannel) &&
        (parts.size() != 1 || parts[0] > 2147483647LL))
        return std::nullopt;
    return n;
}

int VlanOfInterface(const InterfaceName& n)
{
    // Any non-VLAN name gives 0.
    if (n.type != IfType::Vlan)
        return 0;
    long long v = 0;
    ParseInt(n.number, v);
    return static_cast<int>(v);
}

std::string CanonicalInterface(std::string_view text)
{
    // For example, "gi0/1" becomes "GigabitEthernet0/1". Text that does not parse comes back
    // unchanged, so callers can compare results in both cases.
    auto n = ParseInterfaceName(text);
    return n ? n->Full() : std::string(text);
}

} // namespace zclab
