#pragma once
// The simulated network: devices with their running and startup configurations, the links
// between their ports, and what a real network would derive from both (link state, connected
// and static routes, ARP, MAC tables, spanning tree, neighbours, reachability).
//
// Not thread-safe: the lab's event loop owns it; tests drive it directly.
#include "DeviceConfig.h"
#include "LabDefinition.h"

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zclab {

using Clock = std::chrono::steady_clock;

struct IfRef {
    int device = -1;
    InterfaceName name;
    bool operator==(const IfRef& o) const { return device == o.device && name == o.name; }
    bool operator<(const IfRef& o) const;
};

class CLabDevice {
public:
    CLabDevice(int index, const DeviceSpec& spec, const CredentialsSpec* creds);

    int Index() const { return m_index; }
    const std::string& Name() const { return m_spec.name; }
    const DeviceSpec& Spec() const { return m_spec; }
    bool IsSwitch() const { return m_spec.kind == DeviceKind::Switch; }
    const std::string& Model() const { return m_model; }
    const std::string& Version() const { return m_version; }
    const std::string& Serial() const { return m_serial; }
    const std::vector<InterfaceName>& Ports() const { return m_ports; }
    // 1-based position of a physical port, 0 when it is not one of them.
    int PortNumber(const InterfaceName& n) const;
    bool HasPort(const InterfaceName& n) const { return PortNumber(n) > 0; }
    uint64_t BaseMac() const { return m_baseMac; }
    uint64_t InterfaceMac(const InterfaceName& n) const;

    CDeviceConfig running;
    CDeviceConfig startup;
    Faults faults;

    // Public keys allowed per user, from the lab file ("ssh-ed25519 AAAA...").
    const std::vector<std::string>& KeysOf(const std::string& user) const;

    // Bookkeeping shown by show commands.
    Clock::time_point bootTime;
    long long bootWallSeconds = 0;
    long long lastChangeWall = 0;   // 0: not changed since boot
    std::string lastChangeBy;
    long long lastSaveWall = 0;
    std::string reloadReason = "power-on";
    // Sessions compare their generation with this one; a reload bumps it and so ends them.
    uint64_t generation = 1;
    Clock::time_point unreachableUntil{};

    bool IsUnreachable(Clock::time_point now) const { return now < unreachableUntil; }
    void NoteChange(const std::string& user);
    void Save();
    // Running configuration back to startup, sessions ended, unreachable for the reload time.
    void Reload(Clock::time_point now);
    bool IsModified() const;

private:
    int m_index;
    DeviceSpec m_spec;
    std::string m_model, m_version, m_serial;
    std::vector<InterfaceName> m_ports;
    uint64_t m_baseMac;
    std::map<std::string, std::vector<std::string>> m_keys;
};

struct L3Endpoint {
    IfRef port;
    std::vector<Prefix> addresses;
    uint64_t mac = 0;
};

struct ArpEntry {
    uint32_t ip = 0;
    uint64_t mac = 0;
    bool own = false;
    std::string interfaceName;
};

struct MacEntry {
    int vlan = 0;
    uint64_t mac = 0;
    std::string port; // short name
};

enum class RouteCode { Connected, Local, Static };
struct RouteEntry {
    RouteCode code = RouteCode::Connected;
    Prefix prefix;               // network
    int distance = 0;
    std::vector<uint32_t> nextHops; // static via next hop (ECMP)
    std::string exitIf;          // full name for connected/local and interface statics
};

struct CdpNeighbor {
    InterfaceName localPort;
    IfRef remote;
};

enum class StpRole { Root, Designated, Alternate };
struct StpPort {
    InterfaceName port;
    StpRole role = StpRole::Designated;
    int cost = 4;
    int number = 1;
};
struct StpVlan {
    int vlan = 0;
    int rootPriority = 32768;
    uint64_t rootMac = 0;
    int bridgePriority = 32768;
    uint64_t bridgeMac = 0;
    int rootCost = 0;
    std::optional<InterfaceName> rootPort;
    std::vector<StpPort> ports;
    bool IsRoot() const { return rootMac == bridgeMac && rootPriority == bridgePriority; }
};

class CLabNetwork {
public:
    // Builds the devices; `error` names the first problem (unknown credentials, a link to a
    // port that does not exist, a port linked twice, a configuration line the device refuses).
    bool Build(const LabSpec& spec, std::string* error);

    int DeviceCount() const { return static_cast<int>(m_devices.size()); }
    CLabDevice& Device(int i) { return *m_devices[static_cast<size_t>(i)]; }
    const CLabDevice& Device(int i) const { return *m_devices[static_cast<size_t>(i)]; }
    int FindDevice(const std::string& name) const;
    const LabSpec& Spec() const { return m_spec; }
    Clock::time_point StartTime() const { return m_start; }

    // Any configuration change or reload: cached topology results are stale.
    void Touch() { ++m_version; }

    std::optional<IfRef> Peer(const IfRef& port) const;
    bool LineUp(const IfRef& port, Clock::time_point now) const;
    // "up", "down" or "administratively down"
    std::string Status(const IfRef& port, Clock::time_point now) const;

    // Everything in the same broadcast domain as this layer-3 interface, itself included.
    std::vector<L3Endpoint> Segment(const IfRef& port, Clock::time_point now) const;
    std::vector<ArpEntry> Arp(int device, Clock::time_point now) const;
    std::vector<MacEntry> MacTable(int device, Clock::time_point now) const;
    std::vector<RouteEntry> Routes(int device, Clock::time_point now) const;
    std::vector<CdpNeighbor> CdpNeighbors(int device, Clock::time_point now) const;
    std::vector<StpVlan> SpanningTree(int device, Clock::time_point now) const;
    // The first address of a device a neighbour would announce (the port's own, else any).
    std::optional<uint32_t> AnnouncedAddress(const IfRef& port, Clock::time_point now) const;
    // True when an echo from `device` reaches `dest` and the reply finds its way back.
    bool Ping(int device, uint32_t dest, Clock::time_point now) const;

private:
    const std::vector<StpVlan>& StpForVlan(int vlan, Clock::time_point now) const;
    bool Forwarding(int device, const InterfaceName& port, int vlan, Clock::time_point now) const;
    int IngressVlan(const IfRef& from, int vlan, const IfRef& to, bool& routed) const;
    void VisitVlan(int device, int vlan, Clock::time_point now, std::vector<std::pair<int, int>>& seen,
                   std::vector<L3Endpoint>& out) const;
    void Cross(const IfRef& from, int vlan, Clock::time_point now, std::vector<std::pair<int, int>>& seen,
               std::vector<L3Endpoint>& out) const;
    std::optional<L3Endpoint> EndpointOf(const IfRef& port, Clock::time_point now) const;
    int Deliver(int device, uint32_t dest, Clock::time_point now, int hops) const;
    std::optional<RouteEntry> Lookup(int device, uint32_t dest, Clock::time_point now) const;

    LabSpec m_spec;
    std::vector<std::unique_ptr<CLabDevice>> m_devices;
    std::map<IfRef, IfRef> m_links;
    Clock::time_point m_start = Clock::now();
    uint64_t m_version = 1;
    mutable std::map<int, std::pair<uint64_t, std::vector<StpVlan>>> m_stpCache; // vlan -> results of all switches
    mutable Clock::time_point m_stpCacheTime{};
};

} // namespace zclab
