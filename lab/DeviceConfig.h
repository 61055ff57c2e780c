#pragma once
// The configuration of one simulated device: what configuration commands change, what
// "show running-config" prints and what "write memory" saves. A plain value: the startup
// configuration is a copy.
#include "InterfaceName.h"
#include "LabUtil.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zclab {

enum class PortMode { Routed, Access, Trunk };

struct InterfaceConfig {
    InterfaceName name;
    std::string description;
    std::optional<Prefix> address;
    std::vector<Prefix> secondary;
    bool shutdown = false;
    bool cdpEnable = true;
    PortMode mode = PortMode::Routed; // switch ports start in Access
    bool modeExplicit = false;        // "switchport mode ..." was typed
    int accessVlan = 1;
    int nativeVlan = 1;
    std::optional<std::set<int>> trunkAllowed; // nullopt: all VLANs
    std::vector<std::string> extra;   // other interface lines kept as typed (speed, duplex, ...)

    bool IsSwitchport() const { return mode != PortMode::Routed; }
    bool CarriesVlan(int vlan) const;
};

struct StaticRoute {
    Prefix dest;            // network (host bits cleared)
    uint32_t nextHop = 0;   // 0: exit interface only
    std::string exitIf;     // canonical name, may be empty
    int distance = 1;
    bool operator==(const StaticRoute&) const = default;
};

struct Account {
    std::string name;
    int privilege = 1;
    std::string secret;
};

class CDeviceConfig {
public:
    std::string hostname;
    std::string domainName;
    std::string enableSecret;
    std::vector<Account> accounts;
    std::vector<InterfaceConfig> interfaces; // kept in configuration order
    std::map<int, std::string> vlans;        // id -> name ("" = default name)
    std::map<int, int> stpPriority;          // vlan -> bridge priority
    std::vector<StaticRoute> routes;
    std::vector<std::string> globals;        // other global lines (snmp-server, ntp, logging, ...)
    std::map<std::string, std::vector<std::string>> lineBlocks; // "vty 0 4" -> its lines
    std::vector<std::string> motd;
    bool cdpRun = true;

    InterfaceConfig* FindInterface(const InterfaceName& n);
    const InterfaceConfig* FindInterface(const InterfaceName& n) const;
    const InterfaceConfig* FindInterface(const std::string& canonical) const;
    // Adds an interface in configuration order and returns it.
    InterfaceConfig& AddInterface(const InterfaceName& n, bool isSwitch);
    bool RemoveInterface(const InterfaceName& n);
    Account* FindAccount(const std::string& name);
    const Account* FindAccount(const std::string& name) const;

    // Stores a generic global line. Lines that set a single value (snmp-server location,
    // ntp server X, ...) replace the earlier line with the same key.
    void SetGlobal(const std::string& line);
    // Removes global lines beginning with the given words; false when none matched.
    bool RemoveGlobal(const std::string& words);

    // The configuration text without the header lines, one entry per line. `isSwitch`
    // decides the lines a port shows by default.
    std::vector<std::string> RenderBody(bool isSwitch) const;
    std::vector<std::string> RenderInterface(const InterfaceConfig& i, bool isSwitch) const;

    static std::string DefaultVlanName(int id);
};

} // namespace zclab
