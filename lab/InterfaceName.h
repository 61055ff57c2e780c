#pragma once
// Interface names as devices write them: "GigabitEthernet0/1", typed as "gi0/1", "g 0/1",
// shown as "Gi0/1" in tables and "Gig 0/1" in neighbour lists.
#include <optional>
#include <string>
#include <string_view>

namespace zclab {

enum class IfType { GigabitEthernet, FastEthernet, TenGigabitEthernet, Ethernet, Serial,
                    Loopback, Tunnel, Vlan, PortChannel };

struct InterfaceName {
    IfType type = IfType::GigabitEthernet;
    std::string number; // "0/1", "1/0/24", "10"

    std::string Full() const;      // GigabitEthernet0/1
    std::string Short() const;     // Gi0/1
    std::string Neighbor() const;  // Gig 0/1
    bool IsPhysical() const;
    // Speed class used for costs and the hardware line of "show interfaces".
    int SpeedMbps() const;
    // Order of interfaces in a configuration: loopbacks and tunnels first, then physical
    // ports by number, then VLAN interfaces.
    bool operator<(const InterfaceName& o) const;
    bool operator==(const InterfaceName& o) const { return type == o.type && number == o.number; }
};

// Parses a whole name ("Gi0/1", "GigabitEthernet0/1"). Nullopt when the type is unknown or
// ambiguous or the number is malformed.
std::optional<InterfaceName> ParseInterfaceName(std::string_view text);
// Parses a type abbreviation alone ("gi", "loop").
std::optional<IfType> ParseInterfaceType(std::string_view text);
bool IsInterfaceNumber(std::string_view text);
// The VLAN id of "Vlan10", or 0.
int VlanOfInterface(const InterfaceName& n);
// Canonical form of a name, or the text itself when it does not parse.
std::string CanonicalInterface(std::string_view text);

} // namespace zclab
