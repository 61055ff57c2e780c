/*
 * Holds a device's configuration and renders it as running-config text. Interfaces are kept sorted
 * by name, so rendering follows that order. Global lines are stored as normalized text and
 * deduplicated by a per-command count of identifying leading words. RenderBody emits fixed
 * sections in a set order, placing each global line in one of three sections by its first word and
 * expanding each interface through RenderInterface. Pointers and references returned by the Find
 * and Add methods point into vectors, so later inserts or erases can invalidate them.
 */
#include "DeviceConfig.h"

#include <algorithm>

namespace zclab {

bool InterfaceConfig::CarriesVlan(int vlan) const
{
    if (mode == PortMode::Access)
        return accessVlan == vlan;
    // An unset allowed list means every VLAN is carried; a list that is set but empty carries
    // none.
    if (mode == PortMode::Trunk)
        return !trunkAllowed || trunkAllowed->count(vlan) > 0;
    // Routed ports carry no VLAN.
    return false;
}

InterfaceConfig* CDeviceConfig::FindInterface(const InterfaceName& n)
{
    for (auto& i : interfaces)
        if (i.name == n)
            return &i;
    return nullptr;
}

const InterfaceConfig* CDeviceConfig::FindInterface(const InterfaceName& n) const
{
    for (const auto& i : interfaces)
        if (i.name == n)
            return &i;
    return nullptr;
}

// A string that does not parse as an interface name finds nothing.
const InterfaceConfig* CDeviceConfig::FindInterface(const std::string& canonical) const
{
    auto n = ParseInterfaceName(canonical);
    return n ? FindInterface(*n) : nullptr;
}

InterfaceConfig& CDeviceConfig::AddInterface(const InterfaceName& n, bool isSwitch)
{
    // An existing interface is returned unchanged, and isSwitch is then ignored.
    if (auto* existing = FindInterface(n))
        return *existing;
    InterfaceConfig cfg;
    cfg.name = n;
    // Non-physical interfaces keep the defaults of InterfaceConfig.
    if (n.IsPhysical()) {
        // Router ports come up shut down; switch ports are access ports in VLAN 1 and up.
        cfg.shutdown = !isSwitch;
        cfg.mode = isSwitch ? PortMode::Access : PortMode::Routed;
    }
    // Inserting at the upper bound keeps interfaces sorted by name, so RenderBody prints them in
    // that order.
    auto pos = std::upper_bound(interfaces.begin(), interfaces.end(), cfg,
                                [](const InterfaceConfig& a, const InterfaceConfig& b) { return a.name < b.name; });
    return *interfaces.insert(pos, std::move(cfg));
}

bool CDeviceConfig::RemoveInterface(const InterfaceName& n)
{
    auto it = std::find_if(interfaces.begin(), interfaces.end(), [&](const InterfaceConfig& i) { return i.name == n; });
    if (it == interfaces.end())
        return false;
    interfaces.erase(it);
    return true;
}

Account* CDeviceConfig::FindAccount(const std::string& name)
{
    // Names are compared exactly, so case matters.
    for (auto& a : accounts)
        if (a.name == name)
            return &a;
    return nullptr;
}

const Account* CDeviceConfig::FindAccount(const std::string& name) const
{
    for (const auto& a : accounts)
        if (a.name == name)
            return &a;
    return nullptr;
}

namespace {

// How many leading words identify a line that may exist only once.
size_t KeyWordCount(const std::vector<std::string>& w)
{
    auto is = [&](size_t i, const char* s) { return w.size() > i && w[i] == s; };
    if (is(0, "snmp-server") && (is(1, "location") || is(1, "contact") || is(1, "chassis-id")))
        return 2;
    if (is(0, "snmp-server") && (is(1, "community") || is(1, "host") || is(1, "user")))
        return 3;
    if (is(0, "ntp") && (is(1, "server") || is(1, "peer")))
        return 3;
    if (is(0, "ntp") && (is(1, "source") || is(1, "master")))
        return 2;
    if (is(0, "logging") && is(1, "host"))
        return 3;
    if (is(0, "logging") && (is(1, "buffered") || is(1, "trap") || is(1, "source-interface") || is(1, "console")))
        return 2;
    if (is(0, "clock") && (is(1, "timezone") || is(1, "summer-time")))
        return 2;
    if (is(0, "ip") && is(1, "ssh") && (is(2, "version") || is(2, "time-out") || is(2, "authentication-retries")))
        return 3;
    if (is(0, "spanning-tree") && is(1, "mode"))
        return 2;
    // Any other command is identified by all its words, so only an identical line is replaced.
    return w.size();
}

bool HasPrefixWords(const std::vector<std::string>& line, const std::vector<std::string>& prefix)
{
    if (prefix.size() > line.size())
        return false;
    // Words are compared exactly, with no abbreviation or case folding.
    for (size_t i = 0; i < prefix.size(); ++i)
        if (line[i] != prefix[i])
            return false;
    return true;
}

int Section(const std::string& line)
{
    // Section 0 lines print right after the version, section 1 lines in the IP block, and section
    // 2 lines after the static routes.
    if (StartsWith(line, "service ") || StartsWith(line, "clock "))
        return 0;
    if (StartsWith(line, "ip ") || StartsWith(line, "aaa "))
        return 1;
    return 2;
}

} // namespace

void CDeviceConfig::SetGlobal(const std::string& raw)
{
    std::string line = NormalizeSpaces(raw);
    auto words = SplitWords(line);
    if (words.empty())
        return;
    std::vector<std::string> key(words.begin(), words.begin() + static_cast<long>(std::min(KeyWordCount(words), words.size())));
    for (auto& g : globals) {
        auto gw = SplitWords(g);
        // The stored line must also have the same key length. A new line "foo bar" has a two-word
        // key, so a stored "foo bar baz" is not replaced and the new line is appended. Replacement
        // happens in place and keeps the line's position.
        if (HasPrefixWords(gw, key) && KeyWordCount(gw) == key.size()) {
            g = line;
            return;
        }
    }
    // New lines go at the end, so within each section lines render in the order they were first
    // entered.
    globals.push_back(line);
}

bool CDeviceConfig::RemoveGlobal(const std::string& words)
{
    auto prefix = SplitWords(words);
    size_t before = globals.size();
    // Removes every line that starts with the given words, so "ntp server" drops all server lines;
    // an empty argument matches every line.
    globals.erase(std::remove_if(globals.begin(), globals.end(),
                                 [&](const std::string& g) { return HasPrefixWords(SplitWords(g), prefix); }),
                  globals.end());
    return globals.size() != before;
}

std::string CDeviceConfig::DefaultVlanName(int id)
{
    switch (id) {
    case 1: return "default";
    case 1002: return "fddi-default";
    case 1003: return "token-ring-default";
    case 1004: return "fddinet-default";
    case 1005: return "trnet-default";
    default: break;
    }
    char buf[16];
    // Other IDs get a four-digit zero-padded name: 20 gives "VLAN0020".
    std::snprintf(buf, sizeof buf, "VLAN%04d", id);
    return buf;
}

std::vector<std::string> CDeviceConfig::RenderInterface(const InterfaceConfig& i, bool isSwitch) const
{
    std::vector<std::string> out;
    out.push_back("interface " + i.name.Full());
    if (!i.description.empty())
        out.push_back(" description " + i.description);
    bool switchPhysical = isSwitch && i.name.IsPhysical();
    // Only physical ports on a switch print "no switchport" for routed mode.
    if (switchPhysical && i.mode == PortMode::Routed)
        out.push_back(" no switchport");
    if (i.mode == PortMode::Access) {
        // Defaults stay unprinted: access VLAN 1 is left out, and so is the mode line unless it
        // was set explicitly.
        if (i.accessVlan != 1)
            out.push_back(" switchport access vlan " + std::to_string(i.accessVlan));
        if (i.modeExplicit)
            out.push_back(" switchport mode access");
    } else if (i.mode == PortMode::Trunk) {
        // Encapsulation lines from extra print before the other trunk lines and are skipped in the
        // later extra loop, so each appears once.
        for (const auto& e : i.extra)
            if (StartsWith(e, "switchport trunk encapsulation"))
                out.push_back(" " + e);
        if (i.nativeVlan != 1)
            out.push_back(" switchport trunk native vlan " + std::to_string(i.nativeVlan));
        // An unset allowed list prints nothing, and an empty one prints "none".
        if (i.trunkAllowed)
            out.push_back(" switchport trunk allowed vlan " +
                          (i.trunkAllowed->empty() ? std::string("none") : FormatVlanList(*i.trunkAllowed)));
        out.push_back(" switchport mode trunk");
    }
    if (i.mode == PortMode::Routed) {
        if (i.address) {
            // Addresses are stored with prefix lengths and printed with masks; secondary addresses
            // follow the primary.
            out.push_back(" ip address " + FormatIpv4(i.address->addr) + " " + FormatIpv4(LengthToMask(i.address->len)));
            for (const auto& s : i.secondary)
                out.push_back(" ip address " + FormatIpv4(s.addr) + " " + FormatIpv4(LengthToMask(s.len)) + " secondary");
        } else {
            out.push_back(" no ip address");
        }
    }
    for (const auto& e : i.extra)
        if (i.mode != PortMode::Trunk || !StartsWith(e, "switchport trunk encapsulation"))
            out.push_back(" " + e);
    // The CDP and shutdown lines come last in each block.
    if (!i.cdpEnable)
        out.push_back(" no cdp enable");
    if (i.shutdown)
        out.push_back(" shutdown");
    return out;
}

std::vector<std::string> CDeviceConfig::RenderBody(bool isSwitch) const
{
    std::vector<std::string> out;
    out.push_back("version 15.2");
    for (const auto& g : globals)
        if (Section(g) == 0)
            out.push_back(g);
    out.push_back("!");
    out.push_back("hostname " + hostname);
    out.push_back("!");
    out.push_back("boot-start-marker");
    out.push_back("boot-end-marker");
    out.push_back("!");
    // Each optional block adds its "!" separator only when it printed something.
    if (!enableSecret.empty()) {
        out.push_back("enable secret 5 " + SecretToken(enableSecret));
        out.push_back("!");
    }
    if (!accounts.empty()) {
        for (const auto& a : accounts) {
            std::string l = "username " + a.name;
            // Privilege 1 is left out.
            if (a.privilege != 1)
                l += " privilege " + std::to_string(a.privilege);
            if (!a.secret.empty())
                l += " secret 5 " + SecretToken(a.secret);
            out.push_back(l);
        }
        out.push_back("!");
    }
    bool anyIp = false;
    if (!domainName.empty()) {
        out.push_back("ip domain name " + domainName);
        anyIp = true;
    }
    for (const auto& g : globals)
        if (Section(g) == 1) {
            out.push_back(g);
            anyIp = true;
        }
    if (!cdpRun) {
        out.push_back("no cdp run");
        anyIp = true;
    }
    if (anyIp)
        out.push_back("!");
    for (const auto& [id, name] : vlans) {
        // VLAN 1 and VLANs 1002 to 1005 are built in and are not printed.
        if (id == 1 || (id >= 1002 && id <= 1005))
            continue;
        out.push_back("vlan " + std::to_string(id));
        if (!name.empty())
            out.push_back(" name " + name);
        out.push_back("!");
    }
    // VLANs sharing a priority share a line, as the device writes them.
    std::map<int, std::set<int>> byPriority;
    // With VLANs 10 and 20 at 4096 and VLAN 30 at 8192, this prints one line for 10 and 20 and
    // another for 30, lowest priority first because the map is ordered.
    for (const auto& [vlan, prio] : stpPriority)
        byPriority[prio].insert(vlan);
    for (const auto& [prio, list] : byPriority)
        out.push_back("spanning-tree vlan " + FormatVlanList(list) + " priority " + std::to_string(prio));
    if (!stpPriority.empty())
        out.push_back("!");
    for (const auto& i : interfaces) {
        auto block = RenderInterface(i, isSwitch);
        out.insert(out.end(), block.begin(), block.end());
        out.push_back("!");
    }
    for (const auto& r : routes) {
        std::string l = "ip route " + FormatIpv4(r.dest.Network()) + " " + FormatIpv4(LengthToMask(r.dest.len));
        if (!r.exitIf.empty())
            l += " " + r.exitIf;
        // A zero next hop counts as none and is omitted; distance 1 is omitted as well.
        if (r.nextHop)
            l += " " + FormatIpv4(r.nextHop);
        if (r.distance != 1)
            l += " " + std::to_string(r.distance);
        out.push_back(l);
    }
    if (!routes.empty())
        out.push_back("!");
    bool anyOther = false;
    for (const auto& g : globals)
        if (Section(g) == 2) {
            out.push_back(g);
            anyOther = true;
        }
    if (anyOther)
        out.push_back("!");
    if (!motd.empty()) {
        out.push_back("banner motd ^C");
        out.insert(out.end(), motd.begin(), motd.end());
        out.push_back("^C");
        out.push_back("!");
    }
    // Line blocks print with their lines indented one space and no "!" between them; a single "!"
    // and "end" close the output.
    for (const auto& [key, lines] : lineBlocks) {
        out.push_back("line " + key);
        for (const auto& l : lines)
            out.push_back(" " + l);
    }
    out.push_back("!");
    out.push_back("end");
    return out;
}

} // namespace zclab
