/*
 * Builds a simulated lab network of routers and switches from a LabSpec, then answers the
 * questions a device's command line would ask: line status, per-VLAN spanning tree, ARP and MAC
 * tables, routes, reachability and CDP neighbours. Build validates device names, credentials and
 * cabling, creates one CLabDevice per spec entry (its index is its position in spec.devices), and
 * stores each cable in both directions in m_links. Every query is recomputed from the devices'
 * running configs at a given time point. Link state (LineUp) feeds the spanning tree, which
 * decides which switch ports forward. Forwarding in turn bounds the broadcast-domain walk
 * (Segment, VisitVlan, Cross) that ARP, MAC tables and packet delivery rely on. Only spanning-tree
 * results are cached, per VLAN, tagged with m_version and with the time of the last call.
 */
#include "LabNetwork.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <queue>
#include <set>

namespace zclab {

namespace {

// Defaults used by the CLabDevice constructor when the spec leaves model or version empty;
// switches get the switch model and routers the router model.
const char* kDefaultRouterModel = "ZR-2911";
const char* kDefaultSwitchModel = "ZS-3750-24";
const char* kDefaultVersion = "15.2(4)L1";

// Wall-clock seconds since the epoch, kept for boot, change and save timestamps, separate from the
// Clock time points used for reachability and timing.
long long WallNow()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// 64-bit FNV-1a: each byte is XORed into the hash, which is then multiplied by the prime. It
// depends only on the bytes, so the same device name always yields the same serial.
uint64_t Fnv(const std::string& s)
{
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

// Spanning-tree cost by port speed: 10 Gb gives 2, 1 Gb gives 4, 100 Mb gives 19 and 10 Mb gives
// 100. Any other speed falls back to 19, the same as 100 Mb.
int PortCost(const InterfaceName& n)
{
    switch (n.SpeedMbps()) {
    case 10000: return 2;
    case 1000: return 4;
    case 100: return 19;
    case 10: return 100;
    default: return 19;
    }
}

} // namespace

// Strict ordering so IfRef can key m_links: device index first, then interface type as an int,
// then the number string compared as text, so "0/10" sorts before "0/2".
bool IfRef::operator<(const IfRef& o) const
{
    if (device != o.device)
        return device < o.device;
    if (name.type != o.name.type)
        return static_cast<int>(name.type) < static_cast<int>(o.name.type);
    return name.number < o.name.number;
}

// ---------------------------------------------------------------------------------------------
// CLabDevice

CLabDevice::CLabDevice(int index, const DeviceSpec& spec, const CredentialsSpec* creds)
    : m_index(index), m_spec(spec)
{
    m_model = !spec.model.empty() ? spec.model : (IsSwitch() ? kDefaultSwitchModel : kDefaultRouterModel);
    m_version = !spec.version.empty() ? spec.version : kDefaultVersion;
    char serial[32];
    // The serial is the fixed prefix plus the low 32 bits of the name hash as eight upper-case hex
    // digits, so it stays stable across runs for a given name.
    std::snprintf(serial, sizeof serial, "ZLB%08llX", static_cast<unsigned long long>(Fnv(spec.name) & 0xffffffffull));
    m_serial = serial;
    // Example: index 2 adds (2+1)<<8 = 0x300 to the base. InterfaceMac then adds the 1-based port
    // number, so the fifth port gets base+0x305 and any VLAN interface gets base+0x380.
    m_baseMac = 0x02005a000000ull | ((static_cast<uint64_t>(index) + 1) << 8);

    // With no interface list, a switch gets 24 ports, GigabitEthernet1/0/1 to 1/0/24, and a router
    // gets four, GigabitEthernet0/0 to 0/3.
    if (spec.interfaces.empty()) {
        if (IsSwitch()) {
            for (int i = 1; i <= 24; ++i)
                m_ports.push_back({IfType::GigabitEthernet, "1/0/" + std::to_string(i)});
        } else {
            for (int i = 0; i <= 3; ++i)
                m_ports.push_back({IfType::GigabitEthernet, "0/" + std::to_string(i)});
        }
    } else {
        // Names that fail to parse or are not physical are skipped here. Build rejects them before
        // constructing a device, so none are dropped on that path.
        for (const auto& p : spec.interfaces)
            if (auto n = ParseInterfaceName(p); n && n->IsPhysical())
                m_ports.push_back(*n);
    }

    running.hostname = spec.name;
    if (creds) {
        running.enableSecret = creds->enableSecret;
        for (const auto& u : creds->users) {
            running.accounts.push_back({u.name, u.privilege, u.password});
            // Accounts are appended, but keys are stored in a map. With two users of the same
            // name, both accounts stay while the later user's keys replace the earlier ones.
            m_keys[u.name] = u.keys;
        }
    }
    for (const auto& p : m_ports)
        running.AddInterface(p, IsSwitch());
    // VLAN 1 always exists. Switches also get 1002 to 1005, which SpanningTree leaves out.
    running.vlans[1] = "";
    if (IsSwitch())
        for (int v = 1002; v <= 1005; ++v)
            running.vlans[v] = "";
    running.lineBlocks["con 0"] = {};
    // Default vty lines use local accounts and accept both SSH and Telnet. The console block
    // starts empty.
    running.lineBlocks["vty 0 4"] = {"login local", "transport input ssh telnet"};
    running.motd = spec.banner;
    faults = spec.faults;
    bootTime = Clock::now();
    bootWallSeconds = WallNow();
    // Startup is copied only after running is fully seeded, so a new device starts with IsModified
    // false.
    startup = running;
}

// Position in m_ports, counted from 1. A name that is not one of this device's ports returns 0.
int CLabDevice::PortNumber(const InterfaceName& n) const
{
    for (size_t i = 0; i < m_ports.size(); ++i)
        if (m_ports[i] == n)
            return static_cast<int>(i) + 1;
    return 0;
}

// Physical ports get base MAC plus port number, so a physical name the device lacks gets the bare
// base. All VLAN interfaces share base+0x80. Any other type returns 0, which MacTable treats as
// having no MAC.
uint64_t CLabDevice::InterfaceMac(const InterfaceName& n) const
{
    if (n.IsPhysical())
        return m_baseMac + static_cast<uint64_t>(PortNumber(n));
    if (n.type == IfType::Vlan)
        return m_baseMac + 0x80;
    return 0;
}

const std::vector<std::string>& CLabDevice::KeysOf(const std::string& user) const
{
    // A static empty vector lets callers hold a reference even for an unknown user.
    static const std::vector<std::string> kNone;
    auto it = m_keys.find(user);
    return it == m_keys.end() ? kNone : it->second;
}

// Records when and by whom the running config last changed; Reload resets both fields.
void CLabDevice::NoteChange(const std::string& user)
{
    lastChangeWall = WallNow();
    lastChangeBy = user;
}

// Copies running to startup, so IsModified turns false until the next change.
void CLabDevice::Save()
{
    startup = running;
    lastSaveWall = WallNow();
}

// Running reverts to startup and generation increments. Boot time and unreachableUntil both move
// reloadMs into the future, so the device drops out of LineUp, STP and delivery until then. The
// wall-clock boot time uses whole seconds, so reloadMs 2500 adds 2.
void CLabDevice::Reload(Clock::time_point now)
{
    running = startup;
    ++generation;
    bootTime = now + std::chrono::milliseconds(m_spec.reloadMs);
    bootWallSeconds = WallNow() + m_spec.reloadMs / 1000;
    lastChangeWall = 0;
    lastChangeBy.clear();
    reloadReason = "Reload Command";
    unreachableUntil = now + std::chrono::milliseconds(m_spec.reloadMs);
}

// Compares rendered text, so two configs that render the same body count as unmodified.
bool CLabDevice::IsModified() const
{
    return running.RenderBody(IsSwitch()) != startup.RenderBody(IsSwitch());
}

// ---------------------------------------------------------------------------------------------
// CLabNetwork: construction

bool CLabNetwork::Build(const LabSpec& spec, std::string* error)
{
    // Writes the message only when the caller passed an error pointer, and always yields false.
    auto fail = [&](const std::string& msg) {
        if (error)
            *error = msg;
        return false;
    };
    // Previous devices and links are discarded before validation starts. Devices are then created
    // in spec order, so index equals position in spec.devices.
    m_spec = spec;
    m_devices.clear();
    m_links.clear();
    std::set<std::string> names;
    for (size_t i = 0; i < spec.devices.size(); ++i) {
        const auto& d = spec.devices[i];
        if (d.name.empty())
            return fail("a device has no name");
        // Only printable ASCII above the space (codes 33 to 126) is allowed.
        for (char c : d.name)
            if (c <= ' ' || c > '~')
                return fail("device name \"" + d.name + "\" contains a blank or control character");
        // The duplicate check is case-insensitive, matching FindDevice's EqualsNoCase lookup.
        if (!names.insert(ToLower(d.name)).second)
            return fail("device " + d.name + " is defined twice");
        const CredentialsSpec* creds = nullptr;
        // A named credentials block must match exactly, and if several share the name the last one
        // wins. A device with no name set takes the first block.
        if (!d.credentials.empty()) {
            for (const auto& c : spec.credentials)
                if (c.name == d.credentials)
                    creds = &c;
            if (!creds)
                return fail("device " + d.name + " uses unknown credentials \"" + d.credentials + "\"");
        } else if (!spec.credentials.empty()) {
            creds = &spec.credentials.front();
        }
        // Every device needs at least one user, either from its named block or from the default
        // block.
        if (!creds || creds->users.empty())
            return fail("device " + d.name + " has no user to log in with (add a credentials block)");
        // Listed interfaces are checked here so the constructor's silent skip never drops a name
        // the user wrote.
        for (const auto& p : d.interfaces) {
            auto n = ParseInterfaceName(p);
            if (!n || !n->IsPhysical())
                return fail("device " + d.name + ": \"" + p + "\" is not a physical interface name");
        }
        m_devices.push_back(std::make_unique<CLabDevice>(static_cast<int>(i), d, creds));
    }
    // Links are resolved only after all devices exist, so devices and links may appear in any
    // order in the spec.
    for (const auto& l : spec.links) {
        IfRef a, b;
        a.device = FindDevice(l.deviceA);
        b.device = FindDevice(l.deviceB);
        if (a.device < 0 || b.device < 0)
            return fail("link " + l.deviceA + " " + l.interfaceA + " - " + l.deviceB + " " + l.interfaceB +
                        ": unknown device " + (a.device < 0 ? l.deviceA : l.deviceB));
        auto na = ParseInterfaceName(l.interfaceA);
        auto nb = ParseInterfaceName(l.interfaceB);
        // HasPort checks the device's actual port list, which includes the default ports when the
        // spec lists none.
        if (!na || !Device(a.device).HasPort(*na))
            return fail("link: " + l.deviceA + " has no port " + l.interfaceA);
        if (!nb || !Device(b.device).HasPort(*nb))
            return fail("link: " + l.deviceB + " has no port " + l.interfaceB);
        a.name = *na;
        b.name = *nb;
        if (a == b)
            return fail("link: " + l.deviceA + " " + l.interfaceA + " is linked to itself");
        // A port may belong to only one link. Both directions are stored so Peer works from either
        // end.
        if (m_links.count(a) || m_links.count(b))
            return fail("link: " + (m_links.count(a) ? l.deviceA + " " + l.interfaceA : l.deviceB + " " + l.interfaceB) +
                        " is already linked");
        m_links[a] = b;
        m_links[b] = a;
    }
    m_start = Clock::now();
    Touch();
    return true;
}

// Linear case-insensitive scan that returns the spec index, or -1 when no device matches.
int CLabNetwork::FindDevice(const std::string& name) const
{
    for (size_t i = 0; i < m_devices.size(); ++i)
        if (EqualsNoCase(m_devices[i]->Name(), name))
            return static_cast<int>(i);
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Link state

std::optional<IfRef> CLabNetwork::Peer(const IfRef& port) const
{
    // Reports only cabling, with no regard to whether either end is up.
    auto it = m_links.find(port);
    if (it == m_links.end())
        return std::nullopt;
    return it->second;
}

// Returns false if the device index is out of range, the device is reloading, or the interface is
// unconfigured or shut. After that the rule depends on type: loopbacks and tunnels are up on their
// own, while a VLAN interface needs its VLAN defined and at least one up switchport carrying it. A
// physical port needs a cabled peer that is reachable and not shut; the peer's own LineUp is not
// consulted.
bool CLabNetwork::LineUp(const IfRef& p, Clock::time_point now) const
{
    if (p.device < 0 || p.device >= DeviceCount())
        return false;
    const auto& dev = Device(p.device);
    if (dev.IsUnreachable(now))
        return false;
    const auto* cfg = dev.running.FindInterface(p.name);
    if (!cfg || cfg->shutdown)
        return false;
    switch (p.name.type) {
    case IfType::Loopback:
    case IfType::Tunnel:
        return true;
    case IfType::PortChannel:
        return false; // bundles are not simulated
    case IfType::Vlan: {
        // The recursive LineUp calls below are on physical ports, which take the default branch,
        // so the recursion stops after one level.
        int v = VlanOfInterface(p.name);
        if (!dev.running.vlans.count(v))
            return false;
        for (const auto& port : dev.Ports()) {
            const auto* pc = dev.running.FindInterface(port);
            if (pc && pc->IsSwitchport() && pc->CarriesVlan(v) && LineUp({p.device, port}, now))
                return true;
        }
        return false;
    }
    default: {
        auto peer = Peer(p);
        if (!peer)
            return false;
        const auto& pd = Device(peer->device);
        if (pd.IsUnreachable(now))
            return false;
        const auto* pc = pd.running.FindInterface(peer->name);
        return pc && !pc->shutdown;
    }
    }
}

// Administrative shutdown takes precedence over line state. Unlike LineUp, the device index is not
// range-checked, so it must be valid.
std::string CLabNetwork::Status(const IfRef& port, Clock::time_point now) const
{
    const auto* cfg = Device(port.device).running.FindInterface(port.name);
    if (cfg && cfg->shutdown)
        return "administratively down";
    return LineUp(port, now) ? "up" : "down";
}

// ---------------------------------------------------------------------------------------------
// Spanning tree: one instance per VLAN, per connected group of switches.

const std::vector<StpVlan>& CLabNetwork::StpForVlan(int vlan, Clock::time_point now) const
{
    // A device coming back from a reload changes the topology without a configuration change.
    bool stale = false;
    // Example: if the cache was filled at t=10 and a device's reload ends at t=15, a call at t=16
    // sees 10 < 15 <= 16 and drops every cached VLAN. A clock that moves backwards also clears the
    // cache.
    for (const auto& d : m_devices)
        if (d->unreachableUntil > m_stpCacheTime && d->unreachableUntil <= now)
            stale = true;
    if (stale || m_stpCacheTime > now)
        m_stpCache.clear();
    // Stamped on every call, so each device's return triggers at most one rebuild.
    m_stpCacheTime = now;
    auto cached = m_stpCache.find(vlan);
    // An entry is reused only if it was computed at the current m_version.
    if (cached != m_stpCache.end() && cached->second.first == m_version)
        return cached->second.second;

    // One result slot per device. Slots of devices outside any tree keep their default state,
    // which SpanningTree filters out by VLAN and empty ports.
    const int n = DeviceCount();
    std::vector<StpVlan> result(static_cast<size_t>(n));
    std::vector<bool> isBridge(static_cast<size_t>(n), false);
    using Key = std::pair<int, uint64_t>;
    std::vector<Key> key(static_cast<size_t>(n));
    struct Link {
        InterfaceName local;
        int peer;
        InterfaceName remote;
    };
    std::vector<std::vector<Link>> links(static_cast<size_t>(n));
    std::vector<std::vector<InterfaceName>> edges(static_cast<size_t>(n));

    // A bridge is a reachable switch that has this VLAN. Its key is (priority, default 32768, then
    // base MAC), compared lexicographically, so the lowest priority wins and the lowest MAC breaks
    // ties.
    for (int s = 0; s < n; ++s) {
        const auto& d = Device(s);
        if (!d.IsSwitch() || d.IsUnreachable(now) || !d.running.vlans.count(vlan))
            continue;
        isBridge[static_cast<size_t>(s)] = true;
        auto pit = d.running.stpPriority.find(vlan);
        key[static_cast<size_t>(s)] = {pit == d.running.stpPriority.end() ? 32768 : pit->second, d.BaseMac()};
    }
    // An up port carrying the VLAN counts as a tree link only when its peer is a bridge that
    // receives the frame untagged into this same VLAN. Ports facing routers, other VLANs or
    // nothing become edge ports.
    for (int s = 0; s < n; ++s) {
        if (!isBridge[static_cast<size_t>(s)])
            continue;
        const auto& d = Device(s);
        for (const auto& port : d.Ports()) {
            const auto* cfg = d.running.FindInterface(port);
            if (!cfg || !cfg->IsSwitchport() || !cfg->CarriesVlan(vlan) || !LineUp({s, port}, now))
                continue;
            auto peer = Peer({s, port});
            bool routed = false;
            int w = peer ? IngressVlan({s, port}, vlan, *peer, routed) : -1;
            if (peer && !routed && w == vlan && isBridge[static_cast<size_t>(peer->device)])
                links[static_cast<size_t>(s)].push_back({port, peer->device, peer->name});
            else
                edges[static_cast<size_t>(s)].push_back(port);
        }
    }

    // Breadth-first search over tree links. Each component is labelled with the index of its first
    // bridge in ascending order.
    std::vector<int> component(static_cast<size_t>(n), -1);
    for (int s = 0; s < n; ++s) {
        if (!isBridge[static_cast<size_t>(s)] || component[static_cast<size_t>(s)] >= 0)
            continue;
        // Collect the group and its root.
        std::vector<int> members;
        std::queue<int> q;
        q.push(s);
        component[static_cast<size_t>(s)] = s;
        while (!q.empty()) {
            int b = q.front();
            q.pop();
            members.push_back(b);
            for (const auto& l : links[static_cast<size_t>(b)])
                if (component[static_cast<size_t>(l.peer)] < 0) {
                    component[static_cast<size_t>(l.peer)] = s;
                    q.push(l.peer);
                }
        }
        // The root is the member with the smallest (priority, MAC) key.
        int root = members.front();
        for (int m : members)
            if (key[static_cast<size_t>(m)] < key[static_cast<size_t>(root)])
                root = m;
        // Root path costs (Dijkstra; a bridge pays the cost of the port it receives on).
        std::map<int, int> dist;
        for (int m : members)
            dist[m] = 1 << 30;
        dist[root] = 0;
        using QItem = std::pair<int, int>;
        std::priority_queue<QItem, std::vector<QItem>, std::greater<>> pq;
        pq.push({0, root});
        while (!pq.empty()) {
            auto [c, b] = pq.top();
            pq.pop();
            // Skips queue entries made stale by a later, cheaper distance.
            if (c != dist[b])
                continue;
            // Links are symmetric: b's links name every bridge that receives from b.
            for (const auto& l : links[static_cast<size_t>(b)]) {
                int m = l.peer;
                // Costs are charged on the receiving port of the downstream bridge. Example: root
                // to A on A's 1 Gb port makes A cost 4, then A to B on B's 100 Mb port makes B
                // cost 4+19=23.
                int nc = c + PortCost(l.remote);
                if (nc < dist[m]) {
                    dist[m] = nc;
                    pq.push({nc, m});
                }
            }
        }
        for (int m : members) {
            const auto& d = Device(m);
            StpVlan& r = result[static_cast<size_t>(m)];
            r.vlan = vlan;
            r.rootPriority = key[static_cast<size_t>(root)].first;
            r.rootMac = key[static_cast<size_t>(root)].second;
            r.bridgePriority = key[static_cast<size_t>(m)].first;
            r.bridgeMac = key[static_cast<size_t>(m)].second;
            r.rootCost = dist[m];
            // Root port: best (cost via port, sender id, sender port, own port).
            const Link* best = nullptr;
            // The root port is chosen by comparing, in order: cost to the root through the port
            // (the sender's distance plus this port's cost), the sender's key, the sender's port
            // number, and finally this bridge's own port number.
            auto better = [&](const Link& a, const Link& b) {
                auto ta = std::make_tuple(dist[a.peer] + PortCost(a.local), key[static_cast<size_t>(a.peer)],
                                          Device(a.peer).PortNumber(a.remote), d.PortNumber(a.local));
                auto tb = std::make_tuple(dist[b.peer] + PortCost(b.local), key[static_cast<size_t>(b.peer)],
                                          Device(b.peer).PortNumber(b.remote), d.PortNumber(b.local));
                return ta < tb;
            };
            // The root gets no root port, so all its links go to the designated-or-alternate test,
            // which it always wins because its cost is 0 and its key is the smallest.
            if (m != root)
                for (const auto& l : links[static_cast<size_t>(m)])
                    if (!best || better(l, *best))
                        best = &l;
            if (best)
                r.rootPort = best->local;
            for (const auto& l : links[static_cast<size_t>(m)]) {
                StpPort p;
                p.port = l.local;
                p.cost = PortCost(l.local);
                p.number = d.PortNumber(l.local);
                if (best && l.local == best->local) {
                    p.role = StpRole::Root;
                } else {
                    // A non-root link is designated if this side's (cost, key, port number) beats
                    // the peer's, otherwise alternate. Example: switches A and B both at cost 4
                    // with A's key lower make A's end designated and B's end alternate (blocking).
                    auto mine = std::make_tuple(dist[m], key[static_cast<size_t>(m)], d.PortNumber(l.local));
                    auto theirs = std::make_tuple(dist[l.peer], key[static_cast<size_t>(l.peer)],
                                                  Device(l.peer).PortNumber(l.remote));
                    p.role = mine < theirs ? StpRole::Designated : StpRole::Alternate;
                }
                r.ports.push_back(p);
            }
            // Edge ports have no bridge on the far side and are always designated.
            for (const auto& e : edges[static_cast<size_t>(m)]) {
                StpPort p;
                p.port = e;
                p.cost = PortCost(e);
                p.number = d.PortNumber(e);
                p.role = StpRole::Designated;
                r.ports.push_back(p);
            }
            // Ports are listed by port number, whatever order links and edges were found in.
            std::sort(r.ports.begin(), r.ports.end(), [](const StpPort& a, const StpPort& b) { return a.number < b.number; });
        }
    }
    // The returned reference stays valid only until a later call clears the cache or recomputes
    // this VLAN.
    auto& slot = m_stpCache[vlan];
    slot.first = m_version;
    slot.second = std::move(result);
    return slot.second;
}

// Reserved VLANs 1002 to 1005 are skipped. A VLAN appears only if this switch is in its tree and
// has at least one tree port.
std::vector<StpVlan> CLabNetwork::SpanningTree(int device, Clock::time_point now) const
{
    std::vector<StpVlan> out;
    const auto& d = Device(device);
    if (!d.IsSwitch())
        return out;
    for (const auto& [vlan, name] : d.running.vlans) {
        if (vlan >= 1002 && vlan <= 1005)
            continue;
        const auto& all = StpForVlan(vlan, now);
        const auto& mine = all[static_cast<size_t>(device)];
        if (mine.vlan == vlan && !mine.ports.empty())
            out.push_back(mine);
    }
    return out;
}

// Only alternate ports block. Non-switches, and ports absent from the tree such as those not
// carrying the VLAN, always forward.
bool CLabNetwork::Forwarding(int device, const InterfaceName& port, int vlan, Clock::time_point now) const
{
    if (!Device(device).IsSwitch())
        return true;
    const auto& all = StpForVlan(vlan, now);
    for (const auto& p : all[static_cast<size_t>(device)].ports)
        if (p.port == port)
            return p.role != StpRole::Alternate;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Broadcast domains

int CLabNetwork::IngressVlan(const IfRef& from, int vlan, const IfRef& to, bool& routed) const
{
    // Works out the VLAN a frame sent in `vlan` lands in at the receiving port. The result is -1
    // if dropped, 0 if the receiver is a routed port, and `routed` is set accordingly. Example: a
    // trunk with native 1 sending VLAN 10 tags it; an access receiver drops it, while a trunk
    // receiver allowing 10 yields 10. An untagged frame arriving on a trunk with native 1 yields
    // 1.
    const auto* fc = Device(from.device).running.FindInterface(from.name);
    const auto* tc = Device(to.device).running.FindInterface(to.name);
    if (!fc || !tc)
        return -1;
    bool tagged = fc->mode == PortMode::Trunk && vlan != fc->nativeVlan;
    if (!tc->IsSwitchport()) {
        routed = true;
        return tagged ? -1 : 0;
    }
    routed = false;
    if (tc->mode == PortMode::Access)
        return tagged ? -1 : tc->accessVlan;
    int w = tagged ? vlan : tc->nativeVlan;
    return tc->CarriesVlan(w) ? w : -1;
}

// Only a routed, up interface with a primary address is an endpoint; secondaries follow the
// primary. Loopbacks and tunnels get MAC 0.
std::optional<L3Endpoint> CLabNetwork::EndpointOf(const IfRef& port, Clock::time_point now) const
{
    const auto& d = Device(port.device);
    const auto* cfg = d.running.FindInterface(port.name);
    if (!cfg || cfg->IsSwitchport() || !cfg->address || !LineUp(port, now))
        return std::nullopt;
    L3Endpoint ep;
    ep.port = port;
    ep.addresses.push_back(*cfg->address);
    ep.addresses.insert(ep.addresses.end(), cfg->secondary.begin(), cfg->secondary.end());
    ep.mac = d.InterfaceMac(port.name);
    return ep;
}

// Depth-first walk over (device, VLAN) pairs. A pair is marked before the checks, so even a
// skipped pair is visited only once. The walk collects this switch's VLAN interface, then crosses
// every up, forwarding port that carries the VLAN.
void CLabNetwork::VisitVlan(int device, int vlan, Clock::time_point now, std::vector<std::pair<int, int>>& seen,
                            std::vector<L3Endpoint>& out) const
{
    if (std::find(seen.begin(), seen.end(), std::make_pair(device, vlan)) != seen.end())
        return;
    seen.push_back({device, vlan});
    const auto& d = Device(device);
    if (!d.IsSwitch() || !d.running.vlans.count(vlan) || d.IsUnreachable(now))
        return;
    if (auto ep = EndpointOf({device, InterfaceName{IfType::Vlan, std::to_string(vlan)}}, now))
        out.push_back(*ep);
    for (const auto& port : d.Ports()) {
        const auto* cfg = d.running.FindInterface(port);
        if (!cfg || !cfg->IsSwitchport() || !cfg->CarriesVlan(vlan) || !LineUp({device, port}, now) ||
            !Forwarding(device, port, vlan, now))
            continue;
        Cross({device, port}, vlan, now, seen, out);
    }
}

// Follows one cable. The frame's VLAN may change on the way, for example through a native VLAN
// mismatch, so the walk continues in whatever VLAN IngressVlan returns. Routed peers end the walk
// with their own endpoint.
void CLabNetwork::Cross(const IfRef& from, int vlan, Clock::time_point now, std::vector<std::pair<int, int>>& seen,
                        std::vector<L3Endpoint>& out) const
{
    auto peer = Peer(from);
    if (!peer || !LineUp(*peer, now))
        return;
    bool routed = false;
    int w = IngressVlan(from, vlan, *peer, routed);
    if (w < 0)
        return;
    if (routed) {
        if (auto ep = EndpointOf(*peer, now))
            out.push_back(*ep);
        return;
    }
    if (!Forwarding(peer->device, peer->name, w, now))
        return;
    VisitVlan(peer->device, w, now, seen, out);
}

// A VLAN interface covers its whole VLAN domain. A routed physical port yields itself plus
// whatever is across its cable, reached with vlan 0 as untagged traffic. Any other interface
// yields only itself.
std::vector<L3Endpoint> CLabNetwork::Segment(const IfRef& port, Clock::time_point now) const
{
    std::vector<L3Endpoint> out;
    std::vector<std::pair<int, int>> seen;
    const auto* cfg = Device(port.device).running.FindInterface(port.name);
    if (!cfg || !LineUp(port, now))
        return out;
    if (port.name.type == IfType::Vlan) {
        VisitVlan(port.device, VlanOfInterface(port.name), now, seen, out);
    } else if (port.name.IsPhysical() && !cfg->IsSwitchport()) {
        if (auto ep = EndpointOf(port, now))
            out.push_back(*ep);
        Cross(port, 0, now, seen, out);
    } else if (auto ep = EndpointOf(port, now)) {
        out.push_back(*ep);
    }
    // The same endpoint may be reached twice through redundant paths.
    std::vector<L3Endpoint> unique;
    // The first occurrence of each port is kept.
    for (auto& e : out)
        if (std::none_of(unique.begin(), unique.end(), [&](const L3Endpoint& u) { return u.port == e.port; }))
            unique.push_back(std::move(e));
    return unique;
}

// For each up routed interface, other than loopbacks and tunnels, this lists its own addresses as
// local entries, then every address in its segment that falls inside one of its prefixes.
std::vector<ArpEntry> CLabNetwork::Arp(int device, Clock::time_point now) const
{
    std::vector<ArpEntry> out;
    const auto& d = Device(device);
    for (const auto& cfg : d.running.interfaces) {
        if (cfg.IsSwitchport() || !cfg.address || cfg.name.type == IfType::Loopback || cfg.name.type == IfType::Tunnel)
            continue;
        IfRef self{device, cfg.name};
        if (!LineUp(self, now))
            continue;
        std::vector<Prefix> mine{*cfg.address};
        mine.insert(mine.end(), cfg.secondary.begin(), cfg.secondary.end());
        for (const auto& p : mine)
            out.push_back({p.addr, d.InterfaceMac(cfg.name), true, cfg.name.Full()});
        for (const auto& ep : Segment(self, now)) {
            if (ep.port == self)
                continue;
            for (const auto& a : ep.addresses)
                for (const auto& p : mine)
                    if (p.Contains(a.addr))
                        out.push_back({a.addr, ep.mac, false, cfg.name.Full()});
        }
    }
    // The stable sort keeps insertion order among equal addresses, so unique keeps the first entry
    // for each IP, and an interface's own address comes before anything learned on it.
    std::stable_sort(out.begin(), out.end(), [](const ArpEntry& a, const ArpEntry& b) { return a.ip < b.ip; });
    out.erase(std::unique(out.begin(), out.end(), [](const ArpEntry& a, const ArpEntry& b) { return a.ip == b.ip; }),
              out.end());
    return out;
}

std::vector<MacEntry> CLabNetwork::MacTable(int device, Clock::time_point now) const
{
    std::vector<MacEntry> out;
    const auto& d = Device(device);
    if (!d.IsSwitch() || d.IsUnreachable(now))
        return out;
    for (const auto& [vlan, name] : d.running.vlans) {
        for (const auto& port : d.Ports()) {
            const auto* cfg = d.running.FindInterface(port);
            if (!cfg || !cfg->IsSwitchport() || !cfg->CarriesVlan(vlan) || !LineUp({device, port}, now) ||
                !Forwarding(device, port, vlan, now))
                continue;
            // Seeding seen with this switch's own VLAN keeps the walk from coming back in through
            // another port, so each MAC is learned on the port that leads to it.
            std::vector<std::pair<int, int>> seen{{device, vlan}};
            std::vector<L3Endpoint> eps;
            Cross({device, port}, vlan, now, seen, eps);
            for (const auto& ep : eps)
                if (ep.mac)
                    out.push_back({vlan, ep.mac, port.Short()});
        }
    }
    std::sort(out.begin(), out.end(), [](const MacEntry& a, const MacEntry& b) {
        return std::tie(a.vlan, a.mac) < std::tie(b.vlan, b.mac);
    });
    out.erase(std::unique(out.begin(), out.end(),
                          [](const MacEntry& a, const MacEntry& b) { return a.vlan == b.vlan && a.mac == b.mac; }),
              out.end());
    return out;
}

// ---------------------------------------------------------------------------------------------
// Routing

std::vector<RouteEntry> CLabNetwork::Routes(int device, Clock::time_point now) const
{
    std::vector<RouteEntry> out;
    const auto& d = Device(device);
    if (d.IsUnreachable(now))
        return out;
    for (const auto& cfg : d.running.interfaces) {
        if (cfg.IsSwitchport() || !cfg.address || !LineUp({device, cfg.name}, now))
            continue;
        std::vector<Prefix> mine{*cfg.address};
        mine.insert(mine.end(), cfg.secondary.begin(), cfg.secondary.end());
        for (const auto& p : mine) {
            RouteEntry c;
            c.code = RouteCode::Connected;
            c.prefix = {p.Network(), p.len};
            c.exitIf = cfg.name.Full();
            if (std::none_of(out.begin(), out.end(), [&](const RouteEntry& e) { return e.prefix == c.prefix; }))
                out.push_back(c);
            if (p.len < 32) {
                RouteEntry l;
                l.code = RouteCode::Local;
                l.prefix = {p.addr, 32};
                l.exitIf = cfg.name.Full();
                out.push_back(l);
            }
        }
    }
    // Static routes whose next hop resolves through what is already installed; a few
    // passes let a route resolve through another static one.
    std::vector<bool> done(d.running.routes.size(), false);
    // A static route with an exit interface installs when that interface is up. One with only a
    // next hop installs when an installed non-local route, other than the route's own destination,
    // contains that next hop. Routes that depend on ones listed earlier resolve in the same pass;
    // other chains get up to four passes.
    for (int pass = 0; pass < 4; ++pass) {
        bool added = false;
        for (size_t i = 0; i < d.running.routes.size(); ++i) {
            if (done[i])
                continue;
            const auto& r = d.running.routes[i];
            bool ok = false;
            if (!r.exitIf.empty()) {
                auto n = ParseInterfaceName(r.exitIf);
                ok = n && LineUp({device, *n}, now);
            } else {
                for (const auto& e : out)
                    if (e.prefix.Contains(r.nextHop) && !(e.prefix == r.dest) && e.code != RouteCode::Local)
                        ok = true;
            }
            if (!ok)
                continue;
            done[i] = true;
            added = true;
            auto same = std::find_if(out.begin(), out.end(), [&](const RouteEntry& e) { return e.prefix == r.dest; });
            // For an existing prefix, connected, local or lower-distance static entries stay. A
            // higher-distance static is replaced. An equal distance only adds the next hop, giving
            // several next hops for one prefix.
            if (same != out.end()) {
                if (same->code != RouteCode::Static || same->distance < r.distance)
                    continue; // connected, or a better static, wins
                if (same->distance > r.distance) {
                    out.erase(same);
                } else {
                    if (r.nextHop && std::find(same->nextHops.begin(), same->nextHops.end(), r.nextHop) == same->nextHops.end())
                        same->nextHops.push_back(r.nextHop);
                    continue;
                }
            }
            RouteEntry s;
            s.code = RouteCode::Static;
            s.prefix = r.dest;
            s.distance = r.distance;
            if (r.nextHop)
                s.nextHops.push_back(r.nextHop);
            s.exitIf = r.exitIf;
            out.push_back(s);
        }
        if (!added)
            break;
    }
    // Ordered by network address, then prefix length.
    std::sort(out.begin(), out.end(), [](const RouteEntry& a, const RouteEntry& b) {
        return std::make_pair(a.prefix.addr, a.prefix.len) < std::make_pair(b.prefix.addr, b.prefix.len);
    });
    return out;
}

// Longest-prefix match over a freshly built table. Among equal lengths the first in sorted order
// wins.
std::optional<RouteEntry> CLabNetwork::Lookup(int device, uint32_t dest, Clock::time_point now) const
{
    std::optional<RouteEntry> best;
    for (const auto& r : Routes(device, now))
        if (r.prefix.Contains(dest) && (!best || r.prefix.len > best->prefix.len))
            best = r;
    return best;
}

int CLabNetwork::Deliver(int device, uint32_t dest, Clock::time_point now, int hops) const
{
    if (hops <= 0)
        return -1;
    const auto& d = Device(device);
    for (const auto& cfg : d.running.interfaces) {
        if (cfg.IsSwitchport() || !cfg.address || !LineUp({device, cfg.name}, now))
            continue;
        if (cfg.address->addr == dest)
            return device;
        for (const auto& s : cfg.secondary)
            if (s.addr == dest)
                return device;
    }
    // Resolve to a directly connected gateway, following static routes.
    uint32_t target = dest;
    std::string exitIf;
    // Follows static next hops for up to five lookups until a route yields an exit interface. A
    // static route with both a next hop and an exit interface is followed by next hop.
    for (int depth = 0; depth < 5 && exitIf.empty(); ++depth) {
        auto r = Lookup(device, target, now);
        if (!r)
            return -1;
        if (r->code == RouteCode::Static && !r->nextHops.empty())
            target = r->nextHops.front();
        else
            exitIf = r->exitIf;
    }
    auto n = ParseInterfaceName(exitIf);
    if (!n)
        return -1;
    for (const auto& ep : Segment({device, *n}, now)) {
        if (ep.port.device == device)
            continue;
        for (const auto& a : ep.addresses)
            if (a.addr == target)
                return target == dest ? ep.port.device : Deliver(ep.port.device, dest, now, hops - 1);
    }
    return -1;
}

// The echo must reach the owner of `dest`, and the reply must come back to the primary address of
// the interface the echo left from, found by the same next-hop chase. An address owned by this
// device succeeds at once.
bool CLabNetwork::Ping(int device, uint32_t dest, Clock::time_point now) const
{
    int target = Deliver(device, dest, now, 16);
    if (target < 0)
        return false;
    if (target == device)
        return true;
    // The reply goes to the address of the interface the echo left from.
    auto r = Lookup(device, dest, now);
    uint32_t target2 = dest;
    std::string exitIf;
    for (int depth = 0; depth < 5 && r && exitIf.empty(); ++depth) {
        if (r->code == RouteCode::Static && !r->nextHops.empty()) {
            target2 = r->nextHops.front();
            r = Lookup(device, target2, now);
        } else {
            exitIf = r->exitIf;
        }
    }
    const auto* cfg = Device(device).running.FindInterface(exitIf);
    if (!cfg || !cfg->address)
        return false;
    return Deliver(target, cfg->address->addr, now, 16) == device;
}

// ---------------------------------------------------------------------------------------------
// Neighbours

std::vector<CdpNeighbor> CLabNetwork::CdpNeighbors(int device, Clock::time_point now) const
{
    // Both ends need CDP enabled globally and on the cabled interface, and the local port must be
    // up, which also requires the peer device to be reachable.
    std::vector<CdpNeighbor> out;
    const auto& d = Device(device);
    if (!d.running.cdpRun || d.IsUnreachable(now))
        return out;
    for (const auto& port : d.Ports()) {
        const auto* cfg = d.running.FindInterface(port);
        if (!cfg || !cfg->cdpEnable || !LineUp({device, port}, now))
            continue;
        auto peer = Peer({device, port});
        if (!peer)
            continue;
        const auto& pd = Device(peer->device);
        const auto* pc = pd.running.FindInterface(peer->name);
        if (!pd.running.cdpRun || !pc || !pc->cdpEnable)
            continue;
        out.push_back({port, *peer});
    }
    return out;
}

// Returns the port's own routed address if it has one, whatever its line state. Otherwise it picks
// the first up VLAN interface with an address, then any up routed interface with one, in config
// order, or nullopt if none exists.
std::optional<uint32_t> CLabNetwork::AnnouncedAddress(const IfRef& port, Clock::time_point now) const
{
    const auto& d = Device(port.device);
    if (const auto* cfg = d.running.FindInterface(port.name); cfg && !cfg->IsSwitchport() && cfg->address)
        return cfg->address->addr;
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& cfg : d.running.interfaces) {
            if (cfg.IsSwitchport() || !cfg.address || !LineUp({port.device, cfg.name}, now))
                continue;
            // Management VLAN interfaces first, then anything with an address.
            if (pass == 0 && cfg.name.type != IfType::Vlan)
                continue;
            return cfg.address->addr;
        }
    return std::nullopt;
}

} // namespace zclab
