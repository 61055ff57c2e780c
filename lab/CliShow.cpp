// Show commands: computed from the device's configuration and the lab topology.
#include "CliCommands.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace zclab {

namespace {

using S = CCliSession;
using A = CmdArgs;

// Formats with printf rules, which the format attribute lets the compiler check against the
// arguments. Results are built in a 512-byte buffer, so anything longer than 511 characters is cut
// off.
std::string Fmt(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Fmt(const char* fmt, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

// Counts whole seconds from `then` to `now`. A `then` later than `now` gives 0, so uptimes, ages
// and counters built on it are never negative.
long long SecondsSince(Clock::time_point then, Clock::time_point now)
{
    auto d = std::chrono::duration_cast<std::chrono::seconds>(now - then).count();
    return d < 0 ? 0 : d;
}

// Builds the one-line software description shared by "show version" and the CDP detail view, so
// both report the same text. The image token is the model with every hyphen dropped and case kept:
// a model "AB-12" gives "(AB12-UNIVERSALK9-M)".
std::string SoftwareLine(const CLabDevice& d)
{
    std::string image;
    for (char c : d.Model())
        if (c != '-')
            image += c;
    return "Lab Internetwork Software, " + d.Model() + " Software (" + image + "-UNIVERSALK9-M), Version " +
           d.Version() + ", RELEASE SOFTWARE (fc1)";
}

int ClassfulLength(uint32_t addr)
{
    if ((addr >> 31) == 0)
        return 8;
    if ((addr >> 30) == 2)
        return 16;
    if ((addr >> 29) == 6)
        return 24;
    return 32;
}

// Prints the prefix's Network() value and its length as "a.b.c.d/len".
std::string PrefixText(const Prefix& p)
{
    return FormatIpv4(p.Network()) + "/" + std::to_string(p.len);
}

} // namespace

// Most of the output is fixed text. The varying parts are model and version, hostname and uptime
// since the device's bootTime, reload reason, serial, per-type port counts and, for switches, the
// VLAN count and base MAC.
void CliCommands::ShowVersion(CCliSession& s, const CmdArgs&)
{
    const auto& d = s.Dev();
    auto now = s.Now();
    s.Print(SoftwareLine(d));
    s.Print("Copyright (c) 2024 by the ZChange lab.");
    s.Print("");
    s.Print("ROM: System Bootstrap, Version 15.0(1r)M16, RELEASE SOFTWARE (fc1)");
    s.Print("");
    s.Print(d.running.hostname + " uptime is " + FormatUptime(SecondsSince(d.bootTime, now)));
    // Any reload reason other than exactly "power-on" is reported as returned by "reload"; the
    // full reason still appears on the "Last reload reason" line.
    s.Print(std::string("System returned to ROM by ") + (d.reloadReason == "power-on" ? "power-on" : "reload"));
    // The flash file name uses the model lowercased with hyphens removed, unlike SoftwareLine,
    // which keeps the case.
    std::string image = ToLower(d.Model());
    image.erase(std::remove(image.begin(), image.end(), '-'), image.end());
    s.Print("System image file is \"flash:" + image + "-universalk9-mz.SPA." + d.Version() + ".bin\"");
    s.Print("Last reload reason: " + d.reloadReason);
    s.Print("");
    s.Print(d.Model() + " (revision 1.0) with 491520K/32768K bytes of memory.");
    s.Print("Processor board ID " + d.Serial());
    // Counts ports by type. Each count that is not zero prints one line, and types other than the
    // three Ethernet kinds are lumped together as "other".
    int gig = 0, fast = 0, ten = 0, other = 0;
    for (const auto& p : d.Ports()) {
        switch (p.type) {
        case IfType::GigabitEthernet: ++gig; break;
        case IfType::FastEthernet: ++fast; break;
        case IfType::TenGigabitEthernet: ++ten; break;
        default: ++other; break;
        }
    }
    if (fast)
        s.Print(std::to_string(fast) + " FastEthernet interfaces");
    if (gig)
        s.Print(std::to_string(gig) + " Gigabit Ethernet interfaces");
    if (ten)
        s.Print(std::to_string(ten) + " Ten Gigabit Ethernet interfaces");
    if (other)
        s.Print(std::to_string(other) + " other interfaces");
    // Switches also report one virtual Ethernet interface per configured VLAN.
    if (d.IsSwitch())
        s.Print(std::to_string(d.running.vlans.size()) + " Virtual Ethernet interfaces");
    s.Print("DRAM configuration is 64 bits wide with parity disabled.");
    s.Print("255K bytes of non-volatile configuration memory.");
    s.Print("250880K bytes of ATA System CompactFlash 0 (Read/Write)");
    s.Print("");
    // Rewrites the base MAC with colons. It drops every dot from FormatMac's text and puts a colon
    // before each later pair of characters, so "aabb.ccdd.eeff" becomes "aa:bb:cc:dd:ee:ff".
    if (d.IsSwitch()) {
        std::string mac = FormatMac(d.BaseMac());
        std::string colon;
        for (char c : mac)
            if (c != '.')
                colon += c;
        std::string pretty;
        for (size_t i = 0; i < colon.size(); i += 2)
            pretty += (i ? ":" : "") + colon.substr(i, 2);
        s.Print("Base ethernet MAC Address       : " + pretty);
        s.Print("Model number                    : " + d.Model());
        s.Print("System serial number            : " + d.Serial());
        s.Print("");
    }
    s.Print("Configuration register is 0x2102");
    s.Print("");
}

// Uses the system wall clock, not the session's Now(). The milliseconds since the epoch are split
// into whole seconds and the remaining 0–999 ms for FormatClock.
void CliCommands::ShowClock(CCliSession& s, const CmdArgs&)
{
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    s.Print("*" + FormatClock(ms / 1000, true, static_cast<int>(ms % 1000)));
}

// Reads the session's privilege field directly, which CliCommands may do as a friend of
// CCliSession.
void CliCommands::ShowPrivilege(CCliSession& s, const CmdArgs&)
{
    s.Print("Current privilege level is " + std::to_string(s.m_priv));
}

// With an "if" argument, only that interface's block is shown, wrapped in "!" and "end". A name
// that does not parse, or an interface that is not configured, marks the argument's column as
// invalid and prints nothing else.
void CliCommands::ShowRunning(CCliSession& s, const CmdArgs& a)
{
    const auto& d = s.Dev();
    std::vector<std::string> body;
    if (a.Has("if")) {
        auto n = ParseInterfaceName(a.Get("if"));
        const InterfaceConfig* cfg = n ? d.running.FindInterface(*n) : nullptr;
        if (!cfg) {
            s.Invalid(a.Column("if"));
            return;
        }
        body.push_back("!");
        auto block = d.running.RenderInterface(*cfg, d.IsSwitch());
        body.insert(body.end(), block.begin(), block.end());
        body.push_back("end");
    } else {
        body.push_back("!");
        // The change and save header comments appear only when their timestamps are nonzero. The
        // extra "!" separator is added only when at least one of them was printed.
        if (d.lastChangeWall) {
            body.push_back("! Last configuration change at " + FormatClock(d.lastChangeWall) +
                           (d.lastChangeBy.empty() ? "" : " by " + d.lastChangeBy));
        }
        if (d.lastSaveWall)
            body.push_back("! NVRAM config last updated at " + FormatClock(d.lastSaveWall));
        if (d.lastChangeWall || d.lastSaveWall)
            body.push_back("!");
        auto rest = d.running.RenderBody(d.IsSwitch());
        body.insert(body.end(), rest.begin(), rest.end());
    }
    // The size counts each body line plus one byte for its newline, over the body only, not the
    // "Building configuration..." lines. A body of {"!", "end"} gives 2 + 4 = 6 bytes.
    size_t bytes = 0;
    for (const auto& l : body)
        bytes += l.size() + 1;
    s.Print("Building configuration...");
    s.Print("");
    s.Print("Current configuration : " + std::to_string(bytes) + " bytes");
    s.PrintLines(body);
    s.Print("");
}

// Shows the saved configuration. The byte count covers only the rendered startup body, not the "!"
// and NVRAM lines printed around it, and is reported against a fixed capacity.
void CliCommands::ShowStartup(CCliSession& s, const CmdArgs&)
{
    const auto& d = s.Dev();
    auto body = d.startup.RenderBody(d.IsSwitch());
    size_t bytes = 0;
    for (const auto& l : body)
        bytes += l.size() + 1;
    s.Print("Using " + std::to_string(bytes) + " out of 262136 bytes");
    s.Print("!");
    if (d.lastSaveWall) {
        s.Print("! NVRAM config last updated at " + FormatClock(d.lastSaveWall));
        s.Print("!");
    }
    s.PrintLines(body);
    s.Print("");
}

// "connected" removes static routes, leaving connected and local ones, and "static" keeps only
// static routes. If both are given, both filters apply and no routes remain.
void CliCommands::ShowIpRoute(CCliSession& s, const CmdArgs& a)
{
    auto routes = s.Net().Routes(s.DeviceIndex(), s.Now());
    if (a.Has("connected"))
        routes.erase(std::remove_if(routes.begin(), routes.end(), [](const RouteEntry& r) { return r.code == RouteCode::Static; }),
                     routes.end());
    if (a.Has("static"))
        routes.erase(std::remove_if(routes.begin(), routes.end(), [](const RouteEntry& r) { return r.code != RouteCode::Static; }),
                     routes.end());
    s.Print("Codes: L - local, C - connected, S - static, R - RIP, M - mobile, B - BGP");
    s.Print("       D - EIGRP, EX - EIGRP external, O - OSPF, IA - OSPF inter area ");
    s.Print("       N1 - OSPF NSSA external type 1, N2 - OSPF NSSA external type 2");
    s.Print("       E1 - OSPF external type 1, E2 - OSPF external type 2");
    s.Print("       i - IS-IS, su - IS-IS summary, L1 - IS-IS level-1, L2 - IS-IS level-2");
    s.Print("       ia - IS-IS inter area, * - candidate default, U - per-user static route");
    s.Print("       o - ODR, P - periodic downloaded static route, H - NHRP, l - LISP");
    s.Print("       + - replicated route, % - next hop override");
    s.Print("");
    std::string gateway = "Gateway of last resort is not set";
    // The gateway line is worked out from a fresh, unfiltered route list, so filters never hide
    // it. When several static default routes exist, the last one wins, and one with no next hop
    // shows 0.0.0.0.
    for (const auto& r : s.Net().Routes(s.DeviceIndex(), s.Now()))
        if (r.code == RouteCode::Static && r.prefix.len == 0)
            gateway = "Gateway of last resort is " + (r.nextHops.empty() ? std::string("0.0.0.0") : FormatIpv4(r.nextHops.front())) +
                      " to network 0.0.0.0";
    s.Print(gateway);
    s.Print("");

    // Under "x is subnetted" (one mask) the entries leave the mask out.
    auto entryLines = [](const RouteEntry& r, bool nested, bool showMask) {
        std::vector<std::string> out;
        std::string code;
        switch (r.code) {
        case RouteCode::Connected: code = "C"; break;
        case RouteCode::Local: code = "L"; break;
        case RouteCode::Static: code = r.prefix.len == 0 ? "S*" : "S"; break;
        }
        code.resize(nested ? 9 : 6, ' ');
        std::string head = code + (showMask ? PrefixText(r.prefix) : FormatIpv4(r.prefix.Network()));
        if (r.code != RouteCode::Static || r.nextHops.empty()) {
            out.push_back(head + " is directly connected, " + r.exitIf);
            return out;
        }
        std::string metric = " [" + std::to_string(r.distance) + "/0]";
        for (size_t i = 0; i < r.nextHops.size(); ++i) {
            std::string via = "via " + FormatIpv4(r.nextHops[i]) + (r.exitIf.empty() ? "" : ", " + r.exitIf);
            if (i == 0)
                out.push_back(head + metric + " " + via);
            else
                out.push_back(std::string(head.size(), ' ') + metric + " " + via);
        }
        return out;
    };

    // Groups consecutive routes that share a classful network, so the order of Routes() decides
    // which entries merge. Routes no longer than their classful length, including a /0 default,
    // print alone with their mask.
    size_t i = 0;
    while (i < routes.size()) {
        const auto& r = routes[i];
        int classful = ClassfulLength(r.prefix.Network());
        if (r.prefix.len <= classful) {
            for (auto& l : entryLines(r, false, true))
                s.Print(l);
            ++i;
            continue;
        }
        uint32_t major = r.prefix.Network() & LengthToMask(classful);
        size_t j = i;
        std::set<int> masks;
        while (j < routes.size() && routes[j].prefix.len > classful &&
               (routes[j].prefix.Network() & LengthToMask(classful)) == major) {
            masks.insert(routes[j].prefix.len);
            ++j;
        }
        // The device says "1 subnets" too.
        size_t count = j - i;
        if (masks.size() == 1)
            s.Print("      " + FormatIpv4(major) + "/" + std::to_string(*masks.begin()) + " is subnetted, " +
                    std::to_string(count) + " subnets");
        else
            s.Print("      " + FormatIpv4(major) + "/" + std::to_string(classful) + " is variably subnetted, " +
                    std::to_string(count) + " subnets, " + std::to_string(masks.size()) + " masks");
        for (; i < j; ++i)
            for (auto& l : entryLines(routes[i], true, masks.size() > 1))
                s.Print(l);
    }
}

// Every learned entry shows the same age: minutes since the network started, wrapped at 240. For
// example, 250 minutes gives 10. The device's own addresses show "-" instead.
void CliCommands::ShowArp(CCliSession& s, const CmdArgs&)
{
    auto now = s.Now();
    long long age = (SecondsSince(s.Net().StartTime(), now) / 60) % 240;
    s.Print("Protocol  Address          Age (min)  Hardware Addr   Type   Interface");
    for (const auto& e : s.Net().Arp(s.DeviceIndex(), now)) {
        std::string ageText = e.own ? "-" : std::to_string(age);
        s.Print(Fmt("Internet  %-15s %9s   %-14s  ARPA   %s", FormatIpv4(e.ip).c_str(), ageText.c_str(),
                    FormatMac(e.mac).c_str(), e.interfaceName.c_str()));
    }
}

// On switches, four fixed CPU entries are printed before the learned ones and added to the total;
// routers list only the learned entries. Every entry from MacTable is labelled DYNAMIC.
void CliCommands::ShowMacTable(CCliSession& s, const CmdArgs&)
{
    auto entries = s.Net().MacTable(s.DeviceIndex(), s.Now());
    s.Print("          Mac Address Table");
    s.Print("-------------------------------------------");
    s.Print("");
    s.Print("Vlan    Mac Address       Type        Ports");
    s.Print("----    -----------       --------    -----");
    size_t total = entries.size();
    if (s.Dev().IsSwitch()) {
        for (const char* mac : {"0100.0ccc.cccc", "0100.0ccc.cccd", "0180.c200.0000", "ffff.ffff.ffff"})
            s.Print(Fmt(" All    %-14s    %-8s    %s", mac, "STATIC", "CPU"));
        total += 4;
    }
    for (const auto& e : entries)
        s.Print(Fmt("%4d    %-14s    %-8s    %s", e.vlan, FormatMac(e.mac).c_str(), "DYNAMIC", e.port.c_str()));
    s.Print("Total Mac Addresses for this criterion: " + std::to_string(total));
}

// One hold time is used for all neighbours. It counts down from 180 to 121 and restarts each
// minute after the network starts: 75 s in, 75 % 60 = 15, so 165. The device ID is the hostname,
// plus "." and the domain when one is set.
void CliCommands::ShowCdp(CCliSession& s, const CmdArgs& a)
{
    auto& net = s.Net();
    auto now = s.Now();
    auto neighbors = net.CdpNeighbors(s.DeviceIndex(), now);
    int hold = 180 - static_cast<int>(SecondsSince(net.StartTime(), now) % 60);
    auto deviceId = [&](const CLabDevice& d) {
        return d.running.domainName.empty() ? d.running.hostname : d.running.hostname + "." + d.running.domainName;
    };
    // The neighbour list is fetched before this check, but with CDP disabled on the device only
    // the message is printed.
    if (!s.Dev().running.cdpRun) {
        s.Print("% CDP is not enabled");
        return;
    }
    // The detail view prints one block per neighbour. The peer's announced address appears twice,
    // as entry and as management address, and only when the network returns one.
    if (a.Has("detail")) {
        for (const auto& n : neighbors) {
            const auto& peer = net.Device(n.remote.device);
            auto addr = net.AnnouncedAddress(n.remote, now);
            s.Print("-------------------------");
            s.Print("Device ID: " + deviceId(peer));
            s.Print("Entry address(es): ");
            if (addr)
                s.Print("  IP address: " + FormatIpv4(*addr));
            s.Print("Platform: " + peer.Model() + ",  Capabilities: " +
                    (peer.IsSwitch() ? "Switch IGMP " : "Router Source-Route-Bridge Switch IGMP "));
            s.Print("Interface: " + n.localPort.Full() + ",  Port ID (outgoing port): " + n.remote.name.Full());
            s.Print("Holdtime : " + std::to_string(hold) + " sec");
            s.Print("");
            s.Print("Version :");
            s.Print(SoftwareLine(peer));
            s.Print("Copyright (c) 2024 by the ZChange lab.");
            s.Print("");
            s.Print("advertisement version: 2");
            if (peer.IsSwitch()) {
                s.Print("VTP Management Domain: ''");
                const auto* pc = peer.running.FindInterface(n.remote.name);
                // A switch peer's native VLAN comes from its port's configuration: the trunk's
                // native VLAN, otherwise the access VLAN, and 1 when the port has no
                // configuration.
                int native = pc ? (pc->mode == PortMode::Trunk ? pc->nativeVlan : pc->accessVlan) : 1;
                s.Print("Native VLAN: " + std::to_string(native));
            }
            s.Print("Duplex: full");
            s.Print("Management address(es): ");
            if (addr)
                s.Print("  IP address: " + FormatIpv4(*addr));
            s.Print("");
        }
        s.Print("");
        s.Print("Total cdp entries displayed : " + std::to_string(neighbors.size()));
        return;
    }
    s.Print("Capability Codes: R - Router, T - Trans Bridge, B - Source Route Bridge");
    s.Print("                  S - Switch, H - Host, I - IGMP, r - Repeater, P - Phone, ");
    s.Print("                  D - Remote, C - CVTA, M - Two-port Mac Relay ");
    s.Print("");
    s.Print("Device ID        Local Intrfce     Holdtme    Capability  Platform  Port ID");
    for (const auto& n : neighbors) {
        const auto& peer = net.Device(n.remote.device);
        std::string id = deviceId(peer);
        // The platform column is nine characters wide; longer names are cut, as on a device.
        std::string rest = Fmt("%-18s%-11d%-12s%-9.9s %s", n.localPort.Neighbor().c_str(), hold,
                               peer.IsSwitch() ? "S I" : "R B S I", peer.Model().c_str(), n.remote.name.Neighbor().c_str());
        // Device IDs longer than 16 characters get a line of their own, with the other columns on
        // the next line after 17 spaces. Shorter IDs are padded to 17 columns on the same line.
        if (id.size() > 16) {
            s.Print(id);
            s.Print(std::string(17, ' ') + rest);
        } else {
            s.Print(Fmt("%-17s", id.c_str()) + rest);
        }
    }
    s.Print("");
    s.Print("Total cdp entries displayed : " + std::to_string(neighbors.size()));
}

// Prints one block per VLAN instance from the network's spanning tree computation. A device with
// none gets a single message instead.
void CliCommands::ShowSpanningTree(CCliSession& s, const CmdArgs&)
{
    const auto& d = s.Dev();
    auto vlans = s.Net().SpanningTree(s.DeviceIndex(), s.Now());
    if (vlans.empty()) {
        s.Print("No spanning tree instance exists.");
        s.Print("");
        return;
    }
    for (const auto& v : vlans) {
        s.Print("");
        s.Print(Fmt("VLAN%04d", v.vlan));
        s.Print("  Spanning tree enabled protocol ieee");
        // Printed priorities add the VLAN ID to the configured priority: priority 32768 in VLAN 10
        // shows as 32778. The Bridge ID line also shows the two parts separately.
        s.Print(Fmt("  Root ID    Priority    %d", v.rootPriority + v.vlan));
        s.Print("             Address     " + FormatMac(v.rootMac));
        // A root bridge says so. Otherwise cost is shown, plus the root port's number and name
        // only when a root port exists.
        if (v.IsRoot()) {
            s.Print("             This bridge is the root");
        } else {
            s.Print(Fmt("             Cost        %d", v.rootCost));
            if (v.rootPort)
                s.Print(Fmt("             Port        %d (%s)", d.PortNumber(*v.rootPort), v.rootPort->Full().c_str()));
        }
        s.Print("             Hello Time   2 sec  Max Age 20 sec  Forward Delay 15 sec");
        s.Print("");
        s.Print(Fmt("  Bridge ID  Priority    %d  (priority %d sys-id-ext %d)", v.bridgePriority + v.vlan, v.bridgePriority, v.vlan));
        s.Print("             Address     " + FormatMac(v.bridgeMac));
        s.Print("             Hello Time   2 sec  Max Age 20 sec  Forward Delay 15 sec");
        s.Print("             Aging Time  300 sec");
        s.Print("");
        s.Print("Interface           Role Sts Cost      Prio.Nbr Type");
        s.Print("------------------- ---- --- --------- -------- --------------------------------");
        for (const auto& p : v.ports) {
            // Roles other than Root and Designated print as "Altn". Only Alternate ports are
            // blocking, and all others show FWD; the port priority is always 128.
            const char* role = p.role == StpRole::Root ? "Root" : p.role == StpRole::Designated ? "Desg" : "Altn";
            const char* state = p.role == StpRole::Alternate ? "BLK" : "FWD";
            s.Print(Fmt("%-19s %-4s %-3s %-9d 128.%-4d P2p", p.port.Short().c_str(), role, state, p.cost, p.number));
        }
        s.Print("");
    }
}

// Shows one interface named by "if", or every configured interface in configuration order. A bad
// or unconfigured name marks the argument's column as invalid.
void CliCommands::ShowInterfaces(CCliSession& s, const CmdArgs& a)
{
    auto& net = s.Net();
    const auto& d = s.Dev();
    auto now = s.Now();
    std::vector<const InterfaceConfig*> list;
    if (a.Has("if")) {
        auto n = ParseInterfaceName(a.Get("if"));
        const auto* cfg = n ? d.running.FindInterface(*n) : nullptr;
        if (!cfg) {
            s.Invalid(a.Column("if"));
            return;
        }
        list.push_back(cfg);
    } else {
        for (const auto& i : d.running.interfaces)
            list.push_back(&i);
    }
    long long up = SecondsSince(d.bootTime, now);
    for (const auto* cfg : list) {
        IfRef ref{s.DeviceIndex(), cfg->name};
        std::string status = net.Status(ref, now);
        bool lineUp = net.LineUp(ref, now);
        std::string suffix;
        // Only physical ports on switches get the suffix. A shut-down port is "disabled";
        // otherwise it is "connected" or "notconnect" by line protocol.
        if (d.IsSwitch() && cfg->name.IsPhysical())
            suffix = cfg->shutdown ? " (disabled)" : lineUp ? " (connected)" : " (notconnect)";
        s.Print(cfg->name.Full() + " is " + status + ", line protocol is " + (lineUp ? "up" : "down") + suffix + " ");
        uint64_t mac = d.InterfaceMac(cfg->name);
        // Bandwidth is in Kbit/s: 8000000 for loopbacks, 100 for tunnels, otherwise the port speed
        // times 1000, so a 1000 Mbps port shows 1000000.
        int bw = 1000000;
        if (cfg->name.type == IfType::Loopback) {
            s.Print("  Hardware is Loopback");
            bw = 8000000;
        } else if (cfg->name.type == IfType::Tunnel) {
            s.Print("  Hardware is Tunnel");
            bw = 100;
        } else {
            std::string hw = cfg->name.type == IfType::Vlan ? "EtherSVI" : d.IsSwitch() ? "Gigabit Ethernet" : "iGbE";
            s.Print("  Hardware is " + hw + ", address is " + FormatMac(mac) + " (bia " + FormatMac(mac) + ")");
            bw = cfg->name.SpeedMbps() * 1000;
        }
        if (!cfg->description.empty())
            s.Print("  Description: " + cfg->description);
        // An address is shown only for routed interfaces (not switchports) that have one.
        if (!cfg->IsSwitchport() && cfg->address)
            s.Print("  Internet address is " + FormatIpv4(cfg->address->addr) + "/" + std::to_string(cfg->address->len));
        // The MTU defaults to 1514 on loopbacks and 1500 elsewhere. Each "mtu N" extra line
        // overrides it, so the last one wins, and atoi yields 0 when no number follows.
        int mtu = cfg->name.type == IfType::Loopback ? 1514 : 1500;
        for (const auto& e : cfg->extra)
            if (StartsWith(e, "mtu "))
                mtu = static_cast<int>(std::atoi(e.c_str() + 4));
        s.Print(Fmt("  MTU %d bytes, BW %d Kbit/sec, DLY %d usec, ", mtu, bw, cfg->name.type == IfType::Loopback ? 5000 : 10));
        s.Print("     reliability 255/255, txload 1/255, rxload 1/255");
        s.Print(std::string("  Encapsulation ") + (cfg->name.type == IfType::Loopback ? "LOOPBACK" : "ARPA") + ", loopback not set");
        s.Print("  Keepalive set (10 sec)");
        if (cfg->name.IsPhysical()) {
            if (lineUp)
                s.Print(Fmt("  Full-duplex, %dMb/s, media type is RJ45", cfg->name.SpeedMbps()));
            else
                s.Print("  Auto-duplex, Auto-speed, media type is RJ45");
        }
        s.Print("  ARP type: ARPA, ARP Timeout 04:00:00");
        s.Print(lineUp ? "  Last input 00:00:01, output 00:00:00, output hang never"
                       : "  Last input never, output never, output hang never");
        s.Print("  Last clearing of \"show interface\" counters never");
        s.Print("  Input queue: 0/75/0/0 (size/max/drops/flushes); Total output drops: 0");
        s.Print("  Queueing strategy: fifo");
        s.Print("  Output queue: 0/40 (size/max)");
        // Counters are synthetic and identical for input and output: uptime × 3 + port number
        // while up, else 0. At 100 s uptime on port 2 that gives 302 packets, 302 × 84 = 25368
        // bytes and 30 broadcasts.
        long long pkts = lineUp ? up * 3 + d.PortNumber(cfg->name) : 0;
        s.Print(Fmt("  5 minute input rate %d bits/sec, %d packets/sec", lineUp ? 2000 : 0, lineUp ? 3 : 0));
        s.Print(Fmt("  5 minute output rate %d bits/sec, %d packets/sec", lineUp ? 2000 : 0, lineUp ? 3 : 0));
        s.Print(Fmt("     %lld packets input, %lld bytes, 0 no buffer", pkts, pkts * 84));
        s.Print(Fmt("     Received %lld broadcasts (0 IP multicasts)", pkts / 10));
        s.Print("     0 runts, 0 giants, 0 throttles ");
        s.Print("     0 input errors, 0 CRC, 0 frame, 0 overrun, 0 ignored");
        s.Print(Fmt("     %lld packets output, %lld bytes, 0 underruns", pkts, pkts * 84));
        s.Print("     0 output errors, 0 collisions, 0 interface resets");
        s.Print("     0 unknown protocol drops");
        s.Print("     0 lost carrier, 0 no carrier");
        s.Print("     0 output buffer failures, 0 output buffers swapped out");
    }
}

// Lists every configured interface. The address shows only on routed interfaces with one, Method
// is "manual" or "unset" to match, and OK? is always YES.
void CliCommands::ShowIpInterfaceBrief(CCliSession& s, const CmdArgs&)
{
    auto& net = s.Net();
    const auto& d = s.Dev();
    auto now = s.Now();
    s.Print("Interface              IP-Address      OK? Method Status                Protocol");
    for (const auto& cfg : d.running.interfaces) {
        IfRef ref{s.DeviceIndex(), cfg.name};
        bool hasIp = !cfg.IsSwitchport() && cfg.address;
        std::string ip = hasIp ? FormatIpv4(cfg.address->addr) : "unassigned";
        s.Print(Fmt("%-22s %-15s YES %-6s %-21s %s", cfg.name.Full().c_str(), ip.c_str(), hasIp ? "manual" : "unset",
                    net.Status(ref, now).c_str(), net.LineUp(ref, now) ? "up" : "down"));
    }
}

// Each VLAN lists the physical ports in access mode whose access VLAN matches, so trunk ports
// never appear. An empty name falls back to the default name for that ID.
void CliCommands::ShowVlan(CCliSession& s, const CmdArgs& a)
{
    const auto& d = s.Dev();
    s.Print("");
    s.Print("VLAN Name                             Status    Ports");
    s.Print("---- -------------------------------- --------- -------------------------------");
    for (const auto& [id, name] : d.running.vlans) {
        std::vector<std::string> ports;
        for (const auto& cfg : d.running.interfaces)
            if (cfg.name.IsPhysical() && cfg.mode == PortMode::Access && cfg.accessVlan == id)
                ports.push_back(cfg.name.Short());
        std::string shown = name.empty() ? CDeviceConfig::DefaultVlanName(id) : name;
        const char* status = (id >= 1002 && id <= 1005) ? "act/unsup" : "active";
        // The fixed columns take 4+1+32+1+9+1 = 48 characters, which is why continuation lines
        // start with 48 spaces.
        std::string first = Fmt("%-4d %-32s %-9s ", id, shown.c_str(), status);
        if (ports.empty()) {
            s.Print(first);
            continue;
        }
        // Ports are printed four per line, and each line except the last ends with a comma. Six
        // ports give four names and "," on the first line and two on the second.
        for (size_t i = 0; i < ports.size(); i += 4) {
            std::vector<std::string> chunk(ports.begin() + static_cast<long>(i),
                                           ports.begin() + static_cast<long>(std::min(i + 4, ports.size())));
            std::string text = Join(chunk, ", ") + (i + 4 < ports.size() ? "," : "");
            s.Print((i == 0 ? first : std::string(48, ' ')) + text);
        }
    }
    // "brief" stops after the first table.
    if (a.Has("brief"))
        return;
    s.Print("");
    s.Print("VLAN Type  SAID       MTU   Parent RingNo BridgeNo Stp  BrdgMode Trans1 Trans2");
    s.Print("---- ----- ---------- ----- ------ ------ -------- ---- -------- ------ ------");
    for (const auto& [id, name] : d.running.vlans) {
        // The type depends only on the ID: 1002 fddi, 1003 tr, 1004 fdnet, 1005 trnet, anything
        // else enet. SAID is 100000 plus the ID, and MTU is always 1500.
        const char* type = id == 1003 || id == 1005 ? (id == 1003 ? "tr" : "trnet") : (id == 1002 || id == 1004) ? (id == 1002 ? "fddi" : "fdnet") : "enet";
        s.Print(Fmt("%-4d %-5s %-10d %-5d -      -      -        -    -        0      0   ", id, type, 100000 + id, 1500));
    }
}

// The "ip" argument must parse as an IPv4 address, because the optional is dereferenced without a
// check. The result is all or nothing: five "!" and 100 percent, or five "." and 0 percent, with
// fixed round-trip times.
void CliCommands::Ping(CCliSession& s, const CmdArgs& a)
{
    uint32_t dest = *ParseIpv4(a.Get("ip"));
    bool ok = s.Net().Ping(s.DeviceIndex(), dest, s.Now());
    s.Print("Type escape sequence to abort.");
    s.Print("Sending 5, 100-byte ICMP Echos to " + FormatIpv4(dest) + ", timeout is 2 seconds:");
    s.Print(ok ? "!!!!!" : ".....");
    s.Print(ok ? "Success rate is 100 percent (5/5), round-trip min/avg/max = 1/1/2 ms" : "Success rate is 0 percent (0/5)");
}

} // namespace zclab
