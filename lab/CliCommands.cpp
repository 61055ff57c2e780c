// Grammars of the CLI modes, the exec and configuration commands, and output filters.
#include "CliCommands.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace zclab {

namespace {

using S = CCliSession;
using A = CmdArgs;
using Mode = CCliSession::Mode;

// The words of a command as the device spells them out, without a leading "no".
std::string Words(const A& a)
{
    std::vector<std::string> w = a.words;
    if (a.negate && !w.empty())
        w.erase(w.begin());
    return Join(w, " ");
}

// Replaces the line of `lines` that starts with the same first `keyWords` words, or appends.
void SetKeyed(std::vector<std::string>& lines, const std::string& line, size_t keyWords)
{
    // Lines are compared word by word, so differences in spacing inside stored text don't prevent
    // a match. With keyWords 3, "switchport trunk encapsulation dot1q" replaces "switchport trunk
    // encapsulation isl" in place, keeping its position. "switchport trunk native vlan 5" stays,
    // because it differs at the third word.
    auto words = SplitWords(line);
    // The key is clamped to the new line's own length, so a line shorter than keyWords uses all of
    // its words as the key.
    size_t k = std::min(keyWords, words.size());
    for (auto& l : lines) {
        auto lw = SplitWords(l);
        // The size check keeps std::equal from reading past the end of a shorter stored line. Only
        // the first matching line is replaced.
        if (lw.size() >= k && std::equal(words.begin(), words.begin() + static_cast<long>(k), lw.begin())) {
            l = line;
            return;
        }
    }
    // No stored line shares the key, so the new one goes to the end.
    lines.push_back(line);
}

// Drops every line whose leading words equal all the words of prefix, and reports whether any line
// went. Matching is by whole words: prefix "speed" removes "speed 100" but not "speed-x 1", and
// prefix "login" removes both "login" and "login local".
bool RemovePrefixed(std::vector<std::string>& lines, const std::string& prefix)
{
    auto pw = SplitWords(prefix);
    // The size before erasing is the only record of whether remove_if found anything to drop.
    size_t before = lines.size();
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [&](const std::string& l) {
                                   auto lw = SplitWords(l);
                                   return lw.size() >= pw.size() && std::equal(pw.begin(), pw.end(), lw.begin());
                               }),
                lines.end());
    return lines.size() != before;
}

// Accepts 1 to 63 characters that start with a letter and contain only letters, digits, '-' and
// '_'. "R1-core" passes; "1R" and "a.b" fail.
bool ValidHostname(const std::string& h)
{
    // The cast to unsigned char keeps std::isalpha and std::isalnum defined for bytes above 127.
    if (h.empty() || h.size() > 63 || !std::isalpha(static_cast<unsigned char>(h[0])))
        return false;
    for (char c : h)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_')
            return false;
    return true;
}

// A secret as typed: "WORD", "0 WORD" or "5 <hash>". A hash that matches what the device
// shows for the current secret keeps it (a saved configuration pasted back).
std::string SecretFrom(const A& a, const std::string& current)
{
    std::string value = a.Get("secret");
    // Any non-zero enctype marks the value as a hash rather than a typed secret. Enctype 0, or
    // none at all, falls through and stores the word exactly as typed.
    if (a.Has("enctype") && a.GetInt("enctype") != 0) {
        // An empty current secret never matches here, so a pasted hash on an account without a
        // secret takes the line below.
        if (!current.empty() && value == SecretToken(current))
            return current;
        // The hash of a secret this lab cannot know: nobody can type it.
        return std::string("\x01") + value;
    }
    return value;
}

// Generic global lines kept as typed (snmp-server, ntp, logging, ...).
void GenericGlobal(S& s, const A& a)
{
    // The no form removes the global line named by the words after no; otherwise those words are
    // set as a global line. Changed is called on both paths, even when the negated line was not
    // present.
    if (a.negate)
        s.Dev().running.RemoveGlobal(Words(a));
    else
        s.Dev().running.SetGlobal(Words(a));
    s.Changed();
}

// Printed by configure terminal on entering global configuration mode.
const char* kEnterConfig = "Enter configuration commands, one per line.  End with CNTL/Z.";

} // namespace

// ----------------------------------------------------------------------------------------------
// Helpers with access to the session

InterfaceConfig& CliCommands::CurrentIf(CCliSession& s)
{
    // Another session may have removed the interface meanwhile: it comes back, as on a device.
    return s.Dev().running.AddInterface(s.m_if, s.Dev().IsSwitch());
}

// Handles interface NAME in global configuration. The name must parse and fit this device: a
// physical name needs a matching port, a Vlan interface needs a switch, and Loopback and Tunnel
// are always allowed. The plain form creates a missing interface and moves the session into
// interface mode. The no form deletes a non-physical interface and leaves the mode as it is.
void CliCommands::InterfaceCommand(CCliSession& s, const CmdArgs& a)
{
    auto name = ParseInterfaceName(a.Get("if"));
    auto& dev = s.Dev();
    if (!name) {
        s.Invalid(a.Column("if"));
        return;
    }
    bool ok = false;
    if (name->IsPhysical())
        ok = dev.HasPort(*name);
    else if (name->type == IfType::Vlan)
        ok = dev.IsSwitch();
    else
        ok = name->type == IfType::Loopback || name->type == IfType::Tunnel;
    // A parsed name of a kind this device lacks, such as a Vlan interface on a router, is reported
    // at the same column as a name that does not parse.
    if (!ok) {
        s.Invalid(a.Column("if"));
        return;
    }
    if (a.negate) {
        // The no form refuses ports with a message instead of deleting their configuration.
        if (name->IsPhysical()) {
            s.Message("% Physical interfaces cannot be removed.");
            return;
        }
        // Changed is reported only when an interface was actually removed; removing an absent one
        // is silent.
        if (dev.running.RemoveInterface(*name))
            s.Changed();
        return;
    }
    // An existing interface keeps its configuration, and only a newly created one counts as a
    // change.
    if (!dev.running.FindInterface(*name)) {
        dev.running.AddInterface(*name, dev.IsSwitch());
        s.Changed();
    }
    s.m_if = *name;
    // Entering a single interface clears any list left by an earlier interface range command.
    s.m_ifRange.clear();
    s.m_mode = Mode::ConfigIf;
}

// Parses a comma-separated list of names and ranges, and checks every resulting name as
// InterfaceCommand does. It then creates the missing interfaces and enters interface mode, storing
// the whole list in m_ifRange. All parts are validated before anything is created, so one bad name
// leaves the configuration unchanged.
void CliCommands::InterfaceRange(CCliSession& s, const CmdArgs& a)
{
    // "Gi1/0/1 - 10, Gi1/0/15": each part is a name, optionally with the last number ranged.
    auto& dev = s.Dev();
    std::string text = a.Get("list");
    std::vector<InterfaceName> names;
    size_t start = 0;
    // Using <= lets the text after the last comma be read as a part. When no comma is left, start
    // is set past the end, which ends the loop.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        std::string part = Trim(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        start = comma == std::string::npos ? text.size() + 1 : comma + 1;
        std::string first = part, last;
        // The range dash is searched for from the first digit on, so a '-' before any digit is not
        // taken as the range. If the part has no digit, the search starts at position 0.
        size_t dash = part.find('-', part.find_first_of("0123456789") == std::string::npos ? 0 : part.find_first_of("0123456789"));
        if (dash != std::string::npos) {
            first = Trim(part.substr(0, dash));
            last = Trim(part.substr(dash + 1));
        }
        // Spaces are dropped, so "Gi 1/0/1" is parsed like "Gi1/0/1".
        std::string compact;
        for (char c : first)
            if (c != ' ')
                compact += c;
        auto from = ParseInterfaceName(compact);
        long long to = 0;
        // A right side that is not a number rejects the whole command.
        if (!from || (!last.empty() && !ParseInt(last, to))) {
            s.Invalid(a.Column("list"));
            return;
        }
        // Only the number after the last '/' is ranged. For "Gi1/0/1 - 10", the prefix is "1/0/",
        // lo is 1 and to is 10, giving 1/0/1 through 1/0/10.
        size_t slash = from->number.find_last_of('/');
        std::string prefix = slash == std::string::npos ? "" : from->number.substr(0, slash + 1);
        long long lo = 0;
        ParseInt(slash == std::string::npos ? from->number : from->number.substr(slash + 1), lo);
        // Without a dash the part names one interface, so to equals lo.
        if (last.empty())
            to = lo;
        // A reversed range such as 10 - 1 is refused. So is a span above 512, which caps one part
        // at 513 names.
        if (to < lo || to - lo > 512) {
            s.Invalid(a.Column("list"));
            return;
        }
        for (long long n = lo; n <= to; ++n) {
            InterfaceName name{from->type, prefix + std::to_string(n)};
            // The same existence rule as InterfaceCommand, applied to each generated name.
            bool ok = name.IsPhysical() ? dev.HasPort(name) : (name.type == IfType::Loopback || name.type == IfType::Tunnel ||
                                                                (name.type == IfType::Vlan && dev.IsSwitch()));
            if (!ok) {
                s.Invalid(a.Column("list"));
                return;
            }
            names.push_back(name);
        }
    }
    if (names.empty()) {
        s.Message("% Incomplete command.");
        return;
    }
    // Interfaces are created only after every part has passed validation.
    for (const auto& n : names)
        if (!dev.running.FindInterface(n)) {
            dev.running.AddInterface(n, dev.IsSwitch());
            s.Changed();
        }
    // The first listed name becomes the current interface for the commands that follow.
    s.m_if = names.front();
    s.m_ifRange = names;
    s.m_mode = Mode::ConfigIf;
}

// Sets or removes an IP address on the current interface, which must be a routed port. A new
// address is checked in this order: a contiguous, non-zero mask; not the network or broadcast
// address; and no overlap with any other routed interface. Only after these checks is it stored as
// the primary address or added as a secondary.
void CliCommands::IpAddress(CCliSession& s, const CmdArgs& a)
{
    auto& dev = s.Dev();
    auto& cfg = CurrentIf(s);
    // Layer 2 ports take no address, and the error points at the address keyword.
    if (cfg.IsSwitchport()) {
        s.Invalid(a.Column("address"));
        return;
    }
    if (a.negate) {
        // "no ip address A M secondary" drops only the secondary whose address is A; the mask is
        // not compared. Every other no form clears the primary and all secondaries.
        if (a.Has("secondary") && a.Has("ip")) {
            auto ip = ParseIpv4(a.Get("ip"));
            cfg.secondary.erase(std::remove_if(cfg.secondary.begin(), cfg.secondary.end(),
                                               [&](const Prefix& p) { return ip && p.addr == *ip; }),
                                cfg.secondary.end());
        } else {
            cfg.address.reset();
            cfg.secondary.clear();
        }
        s.Changed();
        return;
    }
    uint32_t ip = *ParseIpv4(a.Get("ip"));
    uint32_t mask = *ParseIpv4(a.Get("mask"));
    auto len = MaskToLength(mask);
    char buf[96];
    if (!len || *len == 0) {
        std::snprintf(buf, sizeof buf, "%% Bad mask 0x%X for address %s", mask, FormatIpv4(ip).c_str());
        s.Message(buf);
        return;
    }
    Prefix p{ip, *len};
    if (*len <= 30 && (ip == p.Network() || ip == (p.Network() | ~LengthToMask(*len)))) {
        s.Message("% Bad mask /" + std::to_string(*len) + " for address " + FormatIpv4(ip));
        return;
    }
    // The current interface is skipped, so re-entering its own primary, or moving it within its
    // own subnet, is allowed.
    for (const auto& other : dev.running.interfaces) {
        if (other.name == cfg.name || other.IsSwitchport() || !other.address)
            continue;
        std::vector<Prefix> theirs{*other.address};
        theirs.insert(theirs.end(), other.secondary.begin(), other.secondary.end());
        for (const auto& t : theirs) {
            int shorter = std::min(t.len, p.len);
            if ((t.addr & LengthToMask(shorter)) == (p.addr & LengthToMask(shorter))) {
                s.Message("% " + FormatIpv4(p.Network()) + " overlaps with " + other.name.Full());
                return;
            }
        }
    }
    if (a.Has("secondary")) {
        // A secondary needs a primary first, and a secondary already present is not added twice.
        if (!cfg.address) {
            s.Message("% Primary address not configured on " + cfg.name.Full());
            return;
        }
        if (std::find(cfg.secondary.begin(), cfg.secondary.end(), p) == cfg.secondary.end())
            cfg.secondary.push_back(p);
    } else {
        // Replacing the primary keeps the existing secondaries.
        cfg.address = p;
    }
    s.Changed();
}

// Adds or removes a static route in the running configuration. The destination must be a network
// address for its mask, and an exit interface must exist. The no form removes every route to that
// destination, narrowed by next hop and exit interface when those are given. A route matching an
// existing one by destination, next hop and exit interface only updates that route's distance.
void CliCommands::IpRoute(CCliSession& s, const CmdArgs& a)
{
    auto& dev = s.Dev();
    uint32_t dest = *ParseIpv4(a.Get("prefix"));
    uint32_t mask = *ParseIpv4(a.Get("mask"));
    auto len = MaskToLength(mask);
    if (!len || (dest & ~mask) != 0) {
        s.Message("%Inconsistent address and mask");
        return;
    }
    StaticRoute r;
    r.dest = {dest, *len};
    if (a.Has("nexthop"))
        r.nextHop = *ParseIpv4(a.Get("nexthop"));
    if (a.Has("exitif")) {
        auto n = ParseInterfaceName(a.Get("exitif"));
        if (!n || !dev.running.FindInterface(*n)) {
            s.Invalid(a.Column("exitif"));
            return;
        }
        // The exit interface is stored by its full name, so abbreviated and full spellings compare
        // equal later.
        r.exitIf = n->Full();
    }
    if (a.Has("distance"))
        r.distance = a.GetInt("distance", 1);
    auto& routes = dev.running.routes;
    if (a.negate) {
        routes.erase(std::remove_if(routes.begin(), routes.end(),
                                    [&](const StaticRoute& x) {
                                        if (!(x.dest == r.dest))
                                            return false;
                                        if (a.Has("nexthop") && x.nextHop != r.nextHop)
                                            return false;
                                        if (a.Has("exitif") && x.exitIf != r.exitIf)
                                            return false;
                                        return true;
                                    }),
                     routes.end());
        s.Changed();
        return;
    }
    if (r.nextHop) {
        // A next hop equal to the primary address of a routed interface is refused; secondary
        // addresses are not compared here.
        for (const auto& i : dev.running.interfaces)
            if (!i.IsSwitchport() && i.address && i.address->addr == r.nextHop) {
                s.Message("%Invalid next hop address (it's this router)");
                return;
            }
    }
    // The same destination through the same gateway is one route; its distance may change.
    for (auto& x : routes)
        if (x.dest == r.dest && x.nextHop == r.nextHop && x.exitIf == r.exitIf) {
            x.distance = r.distance;
            s.Changed();
            return;
        }
    routes.push_back(r);
    // stable_sort orders routes by destination address, then by length, and keeps routes to the
    // same prefix in the order they were added.
    std::stable_sort(routes.begin(), routes.end(), [](const StaticRoute& x, const StaticRoute& y) {
        return std::make_pair(x.dest.addr, x.dest.len) < std::make_pair(y.dest.addr, y.dest.len);
    });
    s.Changed();
}

// Applies every switchport subcommand to the current interface, telling the forms apart by which
// arguments are present. The mode branch is tested first, because mode access and mode trunk carry
// the same keyword names as the access and trunk subcommands. Only physical ports on a switch
// accept these commands.
void CliCommands::Switchport(CCliSession& s, const CmdArgs& a)
{
    auto& dev = s.Dev();
    auto& cfg = CurrentIf(s);
    if (!dev.IsSwitch() || !cfg.name.IsPhysical()) {
        s.Invalid(a.Column("switchport"));
        return;
    }
    bool neg = a.negate;
    if (a.Has("mode")) {
        if (neg) {
            // "no switchport mode" only forgets that the mode was set explicitly. A trunk falls
            // back to access, and a routed port stays routed.
            cfg.modeExplicit = false;
            if (cfg.mode == PortMode::Trunk)
                cfg.mode = PortMode::Access;
        } else {
            cfg.mode = a.Has("trunk") ? PortMode::Trunk : PortMode::Access;
            cfg.modeExplicit = true;
            // Setting a layer 2 mode drops any IP addresses, since switchports hold none.
            cfg.address.reset();
            cfg.secondary.clear();
        }
    } else if (a.Has("access")) {
        // "no switchport access vlan" resets the port to VLAN 1. A VLAN that does not exist is
        // created with an empty name before being assigned, as the message says.
        int v = neg ? 1 : a.GetInt("vid", 1);
        if (!neg && !dev.running.vlans.count(v)) {
            s.Message("% Access VLAN does not exist. Creating vlan " + std::to_string(v));
            dev.running.vlans[v] = "";
        }
        cfg.accessVlan = v;
        // Assigning an access VLAN also turns a routed port into an access port.
        if (cfg.mode == PortMode::Routed)
            cfg.mode = PortMode::Access;
    } else if (a.Has("native")) {
        cfg.nativeVlan = neg ? 1 : a.GetInt("vid", 1);
    } else if (a.Has("allowed")) {
        // An unset trunkAllowed means all VLANs, while an empty set means none. Both the no form
        // and "all" return the list to unset.
        if (neg || a.Has("all")) {
            cfg.trunkAllowed.reset();
        } else if (a.Has("none")) {
            cfg.trunkAllowed = std::set<int>{};
        } else {
            auto list = ParseVlanList(a.Get("vlans"));
            if (!list) {
                s.Invalid(a.Column("vlans"));
                return;
            }
            // The add and remove options work on the current list, so an unset list is first
            // expanded to 1-4094. Starting from all, removing 10 leaves 4093 VLANs.
            std::set<int> cur;
            if (cfg.trunkAllowed)
                cur = *cfg.trunkAllowed;
            else
                for (int v = 1; v <= 4094; ++v)
                    cur.insert(v);
            if (a.Has("add"))
                cur.insert(list->begin(), list->end());
            else if (a.Has("remove"))
                for (int v : *list)
                    cur.erase(v);
            else if (a.Has("except")) {
                // "except" replaces the list with its complement: except 1-100 allows 101-4094.
                cur.clear();
                for (int v = 1; v <= 4094; ++v)
                    if (!list->count(v))
                        cur.insert(v);
            } else
                cur = *list;
            // A list holding all 4094 VLANs is stored as unset, so "all" has only one form.
            // Starting from none, adding 1-4094 gives unset again.
            if (cur.size() == 4094)
                cfg.trunkAllowed.reset();
            else
                cfg.trunkAllowed = cur;
        }
    } else if (a.Has("encapsulation")) {
        // The encapsulation is kept as a text line among the interface's extra lines, keyed by its
        // first three words.
        if (neg)
            RemovePrefixed(cfg.extra, "switchport trunk encapsulation");
        else
            SetKeyed(cfg.extra, "switchport trunk encapsulation dot1q", 3);
    } else {
        // "switchport" alone, or "no switchport": layer 2 port or routed port.
        if (neg) {
            cfg.mode = PortMode::Routed;
            cfg.modeExplicit = false;
        } else if (cfg.mode == PortMode::Routed) {
            cfg.mode = PortMode::Access;
            cfg.address.reset();
            cfg.secondary.clear();
        }
    }
    s.Changed();
}

// Sets the message of the day. The delimiter is "^C" when the text starts with it, and otherwise
// the first character. If the rest of the text contains the closing delimiter, the banner is set
// at once. Otherwise the session switches to BannerText and collects further lines, with the
// delimiter kept in m_bannerDelim.
void CliCommands::Banner(CCliSession& s, const CmdArgs& a)
{
    auto& dev = s.Dev();
    if (a.negate) {
        dev.running.motd.clear();
        s.Changed();
        return;
    }
    std::string text = a.Get("text");
    std::string delim;
    if (StartsWith(text, "^C"))
        delim = "^C";
    else
        delim = text.substr(0, 1);
    // body is everything after the opening delimiter. For "#Hello#" the body is "Hello#" and end
    // is 5, so the banner becomes the single line "Hello"; any text after the closing delimiter is
    // dropped.
    std::string body = text.substr(delim.size());
    size_t end = body.find(delim);
    if (end != std::string::npos) {
        // A one-line banner replaces the whole motd, and an empty one such as "##" leaves it
        // empty.
        dev.running.motd.clear();
        std::string line = body.substr(0, end);
        if (!line.empty())
            dev.running.motd.push_back(line);
        s.Changed();
        return;
    }
    s.m_bannerDelim = delim;
    s.m_bannerLines.clear();
    // Text typed after the opening delimiter on the command line becomes the first collected line,
    // unless it is blank.
    if (!Trim(body).empty())
        s.m_bannerLines.push_back(body);
    s.Ask("Enter TEXT message.  End with the character '" + delim + "'.\r\n");
    s.m_state = CCliSession::State::BannerText;
}

// Creates or updates a local account, while "no username NAME" removes every account with that
// name. A new account starts at privilege 1 with an empty secret. Privilege and secret change only
// when given, so "username bob privilege 5" keeps bob's secret.
void CliCommands::Username(CCliSession& s, const CmdArgs& a)
{
    auto& cfg = s.Dev().running;
    std::string name = a.Get("name");
    if (a.negate) {
        cfg.accounts.erase(std::remove_if(cfg.accounts.begin(), cfg.accounts.end(),
                                          [&](const Account& x) { return x.name == name; }),
                           cfg.accounts.end());
        s.Changed();
        return;
    }
    Account* acct = cfg.FindAccount(name);
    if (!acct) {
        cfg.accounts.push_back({name, 1, ""});
        // The pointer into accounts stays valid, because nothing else is appended to the vector
        // before its last use.
        acct = &cfg.accounts.back();
    }
    if (a.Has("level"))
        acct->privilege = a.GetInt("level", 1);
    // The current secret is passed in, so pasting back a hash the device shows keeps it. The
    // secret and password keywords both land in this field.
    if (a.Has("secret"))
        acct->secret = SecretFrom(a, acct->secret);
    s.Changed();
}

// Starts a reload by recording it as pending and asking a question; the answer is taken in the
// session's YesNo or Confirm state. When the configuration has been modified, the save question
// comes first.
void CliCommands::Reload(CCliSession& s, const CmdArgs&)
{
    s.m_pending = CCliSession::Pending::Reload;
    if (s.Dev().IsModified()) {
        s.Ask("System configuration has been modified. Save? [yes/no]: ");
        s.m_state = CCliSession::State::YesNo;
    } else {
        s.Ask("Proceed with reload? [confirm]");
        s.m_state = CCliSession::State::Confirm;
    }
}


// ----------------------------------------------------------------------------------------------
// Grammars

const CCmdNode& CliCommands::ExecTree()
{
    // Built once on first use and shared by every session. C++ initialises a function-local static
    // only once, even if the first calls happen concurrently.
    static const CCmdNode tree = [] {
        CCmdNode r;
        BuildExec(r);
        return r;
    }();
    return tree;
}

const CCmdNode& CliCommands::ConfigTree()
{
    static const CCmdNode tree = [] {
        CCmdNode r;
        BuildConfig(r);
        return r;
    }();
    return tree;
}

const CCmdNode& CliCommands::InterfaceTree()
{
    static const CCmdNode tree = [] {
        CCmdNode r;
        BuildInterface(r);
        return r;
    }();
    return tree;
}

const CCmdNode& CliCommands::VlanTree()
{
    static const CCmdNode tree = [] {
        CCmdNode r;
        BuildVlan(r);
        return r;
    }();
    return tree;
}

const CCmdNode& CliCommands::LineTree()
{
    static const CCmdNode tree = [] {
        CCmdNode r;
        BuildLine(r);
        return r;
    }();
    return tree;
}

void CliCommands::BuildExec(CCmdNode& r)
{
    // "enable" does nothing at level 15 and refuses when no enable secret is configured. Otherwise
    // it resets the failure counter and prompts, and the password is checked in the EnablePassword
    // state.
    r.Kw("enable", "Turn on privileged commands").Run([](S& s, const A&) {
        if (s.m_priv >= 15)
            return;
        if (s.Dev().running.enableSecret.empty()) {
            s.Message("% No password set");
            return;
        }
        s.m_enableFailures = 0;
        s.Ask("Password: ");
        s.m_state = CCliSession::State::EnablePassword;
    });
    // "disable" drops straight to level 1, whatever the current level is.
    r.Kw("disable", "Turn off privileged commands").Run([](S& s, const A&) { s.m_priv = 1; });
    // exit, logout and quit share this handler and close the session gracefully.
    auto leave = [](S& s, const A&) { s.Close(CCliSession::CloseKind::Graceful); };
    r.Kw("exit", "Exit from the EXEC").Run(leave);
    r.Kw("logout", "Exit from the EXEC").Run(leave);
    r.Kw("quit", "Exit from the EXEC").Run(leave);

    auto& term = r.Kw("terminal", "Set terminal line parameters");
    term.Kw("length", "Set number of lines on a screen")
        .Number("lines", 0, 512, "Number of lines on screen (0 for no pausing)")
        .Run([](S& s, const A& a) {
            // "terminal length" is ignored on non-interactive sessions. The defaults of 24 here
            // and 80 for width apply only when the number is absent.
            if (s.Interactive())
                s.m_termLength = a.GetInt("lines", 24);
        });
    term.Kw("width", "Set width of the display terminal")
        .Number("cols", 0, 512, "Number of characters on a screen line")
        .Run([](S& s, const A& a) { s.m_termWidth = a.GetInt("cols", 80); });

    auto& show = r.Kw("show", "Show running system information");
    show.Kw("arp", "ARP table").Run(ShowArp).Pipe();
    auto& cdp = show.Kw("cdp", "CDP information");
    auto& nei = cdp.Kw("neighbors", "CDP neighbor entries").Run(ShowCdp).Pipe();
    nei.Kw("detail", "Show detailed information").Run(ShowCdp).Pipe();
    show.Kw("clock", "Display the system clock").Run(ShowClock).Pipe();
    // Several show commands register the same handler on a parent and on its children, and the
    // handler tells the forms apart by the arguments present.
    auto& ifs = show.Kw("interfaces", "Interface status and configuration").Run(ShowInterfaces).Pipe();
    ifs.Interface("if", "Interface name").Run(ShowInterfaces).Pipe();
    auto& ip = show.Kw("ip", "IP information");
    ip.Kw("interface", "IP interface status and configuration")
        .Kw("brief", "Brief summary of IP status and configuration")
        .Run(ShowIpInterfaceBrief)
        .Pipe();
    auto& route = ip.Kw("route", "IP routing table").Run(ShowIpRoute).Pipe();
    route.Kw("connected", "Connected networks").Run(ShowIpRoute).Pipe();
    route.Kw("static", "Static routes").Run(ShowIpRoute).Pipe();
    show.Kw("mac", "MAC configuration").Kw("address-table", "MAC forwarding table").Run(ShowMacTable).Pipe();
    show.Kw("mac-address-table", "MAC forwarding table").Run(ShowMacTable).Pipe();
    show.Kw("privilege", "Show current privilege level").Run(ShowPrivilege).Pipe();
    // running-config and startup-config carry Priv(15); the other show commands here set no
    // privilege.
    auto& run = show.Kw("running-config", "Current operating configuration").Priv(15).Run(ShowRunning).Pipe();
    run.Kw("interface", "Show interface configuration").Interface("if", "Interface name").Run(ShowRunning).Pipe();
    show.Kw("spanning-tree", "Spanning tree topology").Run(ShowSpanningTree).Pipe();
    show.Kw("startup-config", "Contents of startup configuration").Priv(15).Run(ShowStartup).Pipe();
    show.Kw("version", "System hardware and software status").Run(ShowVersion).Pipe();
    auto& vlan = show.Kw("vlan", "VTP VLAN status").Run(ShowVlan).Pipe();
    vlan.Kw("brief", "VTP all VLAN status in brief").Run(ShowVlan).Pipe();

    r.Kw("ping", "Send echo messages").Ipv4("ip", "Ping destination address").Run(Ping);

    r.Kw("configure", "Enter configuration mode")
        .Priv(15)
        .Kw("terminal", "Configure from the terminal")
        .Run([](S& s, const A&) {
            s.Print(kEnterConfig);
            s.m_mode = Mode::Config;
        });
    auto& copy = r.Kw("copy", "Copy from one file to another").Priv(15);
    copy.Kw("running-config", "Copy from current system configuration")
        .Kw("startup-config", "Copy to startup configuration")
        .Run([](S& s, const A&) {
            // "copy running-config startup-config" only asks for the destination name; the answer
            // is handled in the Filename state.
            s.m_copyTarget = "startup-config";
            s.Ask("Destination filename [startup-config]? ");
            s.m_state = CCliSession::State::Filename;
        });
    // "write" and "write memory" both print the build messages and then call Save. "write
    // terminal" shows the running configuration instead.
    auto save = [](S& s, const A&) {
        s.Print("Building configuration...");
        s.Print("[OK]");
        s.Dev().Save();
    };
    auto& write = r.Kw("write", "Write running configuration to memory, network, or terminal").Priv(15).Run(save);
    write.Kw("memory", "Write to NV memory").Run(save);
    write.Kw("terminal", "Write to terminal").Run(ShowRunning);
    r.Kw("reload", "Halt and perform a cold restart").Priv(15).Run(Reload);
}

// Adds the commands every configuration mode shares. "do" runs the rest of the line as an exec
// command, passing its column so errors point into it. "end" always returns to exec. "exit" goes
// from global configuration to exec and from any sub-mode back to global configuration, so exit in
// interface mode lands in config.
void CliCommands::AddModeCommands(CCmdNode& r, bool global)
{
    r.Kw("do", "To run exec commands in config mode")
        .Line("command", "Exec Command")
        .Run([](S& s, const A& a) { s.Dispatch(a.Get("command"), a.Column("command"), Mode::Exec, true); });
    r.Kw("end", "Exit from configure mode").Run([](S& s, const A&) { s.m_mode = Mode::Exec; });
    r.Kw("exit", global ? "Exit from configure mode" : "Exit from the current mode").Run([](S& s, const A&) {
        s.m_mode = s.m_mode == Mode::Config ? Mode::Exec : Mode::Config;
    });
    r.Kw("no", "Negate a command or set its defaults").MakeNegation();
}

void CliCommands::BuildConfig(CCmdNode& r)
{
    AddModeCommands(r, true);

    // "no hostname" restores Switch or Router by device kind. An invalid name leaves the hostname
    // unchanged and does not call Changed.
    auto hostname = [](S& s, const A& a) {
        auto& dev = s.Dev();
        if (a.negate) {
            dev.running.hostname = dev.IsSwitch() ? "Switch" : "Router";
        } else {
            std::string h = a.Get("name");
            if (!ValidHostname(h)) {
                s.Message("% Hostname contains one or more illegal characters.");
                return;
            }
            dev.running.hostname = h;
        }
        s.Changed();
    };
    r.Kw("hostname", "Set system's network name")
        .Run(hostname)
        .NoOnly()
        .Word("name", "This system's network name")
        .Run(hostname)
        .NoToo();

    auto& iface = r.Kw("interface", "Select an interface to configure");
    iface.Interface("if", "Interface name").Run(InterfaceCommand).NoToo();
    iface.Kw("range", "interface range command").Line("list", "Interfaces, as Gi1/0/1 - 10, Gi1/0/15").Run(InterfaceRange);

    // "vlan ID" on a switch creates the VLAN if needed and enters VLAN mode. VLAN 1 and VLANs
    // 1002-1005 cannot be deleted. Deleting a VLAN only erases its entry, leaving ports that use
    // it as they are.
    r.Kw("vlan", "Vlan commands")
        .Number("id", 1, 4094, "ISL VLAN IDs 1-1005")
        .Run([](S& s, const A& a) {
            auto& dev = s.Dev();
            if (!dev.IsSwitch()) {
                s.Invalid(a.Column("vlan"));
                return;
            }
            int v = a.GetInt("id");
            if (a.negate) {
                if (v == 1 || (v >= 1002 && v <= 1005)) {
                    s.Message("%Default VLAN " + std::to_string(v) + " may not be deleted.");
                    return;
                }
                if (dev.running.vlans.erase(v))
                    s.Changed();
                return;
            }
            if (!dev.running.vlans.count(v)) {
                dev.running.vlans[v] = "";
                s.Changed();
            }
            s.m_vlan = v;
            s.m_mode = Mode::ConfigVlan;
        })
        .NoToo();

    auto& ip = r.Kw("ip", "Global IP configuration subcommands");
    // The static route forms are prefix and mask, then either a next hop with an optional
    // distance, or an exit interface followed by a distance or by a next hop and optional
    // distance. Every form reaches IpRoute, which reads whichever arguments are present.
    auto& route = ip.Kw("route", "Establish static routes")
                      .Ipv4("prefix", "Destination prefix")
                      .Ipv4("mask", "Destination prefix mask")
                      .Run(IpRoute)
                      .NoOnly();
    auto& nh = route.Ipv4("nexthop", "Forwarding router's address").Run(IpRoute).NoToo();
    nh.Number("distance", 1, 255, "Distance metric for this route").Run(IpRoute).NoToo();
    auto& ex = route.Interface("exitif", "Interface name").Run(IpRoute).NoToo();
    ex.Number("distance", 1, 255, "Distance metric for this route").Run(IpRoute).NoToo();
    ex.Ipv4("nexthop", "Forwarding router's address")
        .Run(IpRoute)
        .NoToo()
        .Number("distance", 1, 255, "Distance metric for this route")
        .Run(IpRoute)
        .NoToo();
    // "ip domain-name" and "ip domain name" are two spellings of the same setting, and the no form
    // empties it.
    auto domain = [](S& s, const A& a) {
        s.Dev().running.domainName = a.negate ? "" : a.Get("domain");
        s.Changed();
    };
    ip.Kw("domain-name", "Define the default domain name").Run(domain).NoOnly().Word("domain", "Default domain name").Run(domain).NoToo();
    ip.Kw("domain", "IP DNS Resolver")
        .Kw("name", "Define the default domain name")
        .Run(domain)
        .NoOnly()
        .Word("domain", "Default domain name")
        .Run(domain)
        .NoToo();
    // These ip subcommands are kept verbatim as global lines through GenericGlobal, with ip
    // included, as in "ip ssh version 2".
    for (const char* kw : {"name-server", "ssh", "http", "access-list", "ftp", "tftp", "scp", "cef", "routing",
                           "default-gateway", "classless", "forward-protocol"}) {
        auto& n = ip.Kw(kw, "IP configuration").Run(GenericGlobal).NoToo();
        n.Line("args", "Arguments").Run(GenericGlobal).NoToo();
    }

    // These top-level commands are likewise stored as the lines typed, and removed by the words
    // after no.
    for (auto [kw, help] : {std::pair{"snmp-server", "Modify SNMP engine parameters"},
                            std::pair{"ntp", "Configure NTP"},
                            std::pair{"logging", "Modify message logging facilities"},
                            std::pair{"service", "Modify use of network based services"},
                            std::pair{"clock", "Configure time-of-day clock"},
                            std::pair{"aaa", "Authentication, Authorization and Accounting."},
                            std::pair{"archive", "Archive the configuration"},
                            std::pair{"errdisable", "Error disable"},
                            std::pair{"vtp", "Configure global VTP state"}}) {
        auto& n = r.Kw(kw, help).Run(GenericGlobal).NoOnly();
        n.Line("args", "Arguments").Run(GenericGlobal).NoToo();
    }

    auto& stp = r.Kw("spanning-tree", "Spanning Tree Subsystem").Run(GenericGlobal).NoOnly();
    stp.Line("args", "Arguments").Run(GenericGlobal).NoToo();
    stp.Kw("vlan", "VLAN Switch Spanning Tree")
        .VlanList("vlans", "vlan range, example: 1,3-5,7,9-11")
        .Kw("priority", "Set the bridge priority for the spanning tree")
        .Run([](S& s, const A& a) {
            // Without a priority value, only the no form acts: it drops the per-VLAN priorities of
            // the listed VLANs.
            if (!a.negate)
                return;
            auto list = ParseVlanList(a.Get("vlans"));
            for (int v : list.value_or(std::set<int>{}))
                s.Dev().running.stpPriority.erase(v);
            s.Changed();
        })
        .NoOnly()
        .Number("prio", 0, 61440, "bridge priority in increments of 4096")
        .Run([](S& s, const A& a) {
            int prio = a.GetInt("prio");
            // A VLAN list that does not parse becomes empty, so the command changes nothing, yet
            // Changed is still called.
            auto list = ParseVlanList(a.Get("vlans")).value_or(std::set<int>{});
            if (a.negate) {
                for (int v : list)
                    s.Dev().running.stpPriority.erase(v);
            } else {
                // The priority must be a multiple of 4096 within 0-61440, so 4096 and 24576 pass
                // while 5000 is refused.
                if (prio % 4096 != 0) {
                    s.Message("% Bridge Priority must be in increments of 4096.");
                    return;
                }
                for (int v : list) {
                    // 32768 is not stored: setting it removes the VLAN's entry, just as the no
                    // form does.
                    if (prio == 32768)
                        s.Dev().running.stpPriority.erase(v);
                    else
                        s.Dev().running.stpPriority[v] = prio;
                }
            }
            s.Changed();
        })
        .NoToo();

    // "cdp run" and "no cdp run" set the global flag directly.
    r.Kw("cdp", "Global CDP configuration subcommands").Kw("run", "Enable CDP").Run([](S& s, const A& a) {
        s.Dev().running.cdpRun = !a.negate;
        s.Changed();
    }).NoToo();

    auto& user = r.Kw("username", "Establish User Name Authentication").Word("name", "User name").Run(Username).NoOnly();
    // The secret and password keywords register the same key, "secretkw", and each accepts an
    // optional enctype before the word, so Username handles both spellings alike.
    auto addSecret = [](CCmdNode& n) {
        for (const char* kw : {"secret", "password"}) {
            auto& k = n.Kw(kw, "Specify the secret for the user", "secretkw");
            k.Number("enctype", 0, 9, "Encryption type of the secret").Word("secret", "The secret").Run(Username);
            k.Word("secret", "The secret for the user").Run(Username);
        }
    };
    auto& level = user.Kw("privilege", "Set user privilege level").Number("level", 0, 15, "User privilege level").Run(Username);
    // The secret options are attached both after "privilege N" and straight after the name,
    // allowing "username NAME [privilege N] secret [TYPE] WORD".
    addSecret(level);
    addSecret(user);

    auto enableSecret = [](S& s, const A& a) {
        auto& cfg = s.Dev().running;
        // "no enable secret" empties the secret, after which the exec enable command refuses with
        // "No password set".
        cfg.enableSecret = a.negate ? "" : SecretFrom(a, cfg.enableSecret);
        s.Changed();
    };
    auto& esec = r.Kw("enable", "Modify enable password parameters").Kw("secret", "Assign the privileged level secret").Run(enableSecret).NoOnly();
    esec.Number("enctype", 0, 9, "Encryption type of the secret").Word("secret", "The secret").Run(enableSecret).NoToo();
    esec.Word("secret", "The UNENCRYPTED (cleartext) 'enable' secret").Run(enableSecret).NoToo();

    r.Kw("banner", "Define a login banner")
        .Kw("motd", "Set Message of the Day banner")
        .Run(Banner)
        .NoOnly()
        .Line("text", "c banner-text c, where 'c' is a delimiting character")
        .Run(Banner)
        .NoToo();

    auto lineCmd = [](S& s, const A& a) {
        // The line block key is "con N" or "vty FIRST LAST", with LAST defaulting to FIRST: "line
        // vty 0 4" gives "vty 0 4", and "line vty 5" gives "vty 5 5". Keys are compared as
        // strings, so "vty 0 4" and "vty 0 3" are separate blocks.
        std::string key = a.Has("con") ? "con " + a.Get("first")
                                       : "vty " + a.Get("first") + " " + (a.Has("last") ? a.Get("last") : a.Get("first"));
        auto& blocks = s.Dev().running.lineBlocks;
        if (a.negate) {
            if (blocks.erase(key))
                s.Changed();
            return;
        }
        // An existing block is entered without change, and a new one is created empty.
        if (!blocks.count(key)) {
            blocks[key] = {};
            s.Changed();
        }
        s.m_lineKey = key;
        s.m_mode = Mode::ConfigLine;
    };
    auto& line = r.Kw("line", "Configure a terminal line");
    line.Kw("console", "Primary terminal line", "con").Number("first", 0, 0, "First Line number").Run(lineCmd);
    auto& vty = line.Kw("vty", "Virtual terminal").Number("first", 0, 15, "First Line number").Run(lineCmd).NoToo();
    vty.Number("last", 0, 15, "Last Line number").Run(lineCmd).NoToo();
}

void CliCommands::BuildInterface(CCmdNode& r)
{
    AddModeCommands(r, false);
    auto description = [](S& s, const A& a) {
        auto& cfg = CurrentIf(s);
        // The no form empties the description; otherwise the text is cut to 240 characters.
        cfg.description = a.negate ? "" : a.Get("text").substr(0, 240);
        s.Changed();
    };
    r.Kw("description", "Interface specific description")
        .Run(description)
        .NoOnly()
        .Line("text", "Up to 240 characters describing this interface")
        .Run(description)
        .NoToo();
    auto& ip = r.Kw("ip", "Interface Internet Protocol config commands");
    auto& addr = ip.Kw("address", "Set the IP address of an interface").Run(IpAddress).NoOnly();
    auto& mask = addr.Ipv4("ip", "IP address").Ipv4("mask", "IP subnet mask").Run(IpAddress).NoToo();
    mask.Kw("secondary", "Make this IP address a secondary address").Run(IpAddress).NoToo();
    // extra(k) returns a handler that keeps the typed command as a line of the interface's extra
    // list, keyed by its first k words. With k 1, "speed 100" replaces "speed auto". With k 2,
    // "spanning-tree portfast" and "spanning-tree bpduguard enable" coexist. The no form removes
    // every line starting with the words after no.
    auto extra = [](size_t keyWords) {
        return [keyWords](S& s, const A& a) {
            auto& cfg = CurrentIf(s);
            if (a.negate)
                RemovePrefixed(cfg.extra, Words(a));
            else
                SetKeyed(cfg.extra, Words(a), keyWords);
            s.Changed();
        };
    };
    // The key of three words includes the address, so each helper address is kept as its own line.
    ip.Kw("helper-address", "Specify a destination address for UDP broadcasts")
        .Ipv4("addr", "IP destination address")
        .Run(extra(3))
        .NoToo();
    r.Kw("shutdown", "Shutdown the selected interface").Run([](S& s, const A& a) {
        CurrentIf(s).shutdown = !a.negate;
        s.Changed();
    }).NoToo();
    r.Kw("cdp", "CDP interface subcommands").Kw("enable", "Enable CDP on interface").Run([](S& s, const A& a) {
        CurrentIf(s).cdpEnable = !a.negate;
        s.Changed();
    }).NoToo();
    for (auto [kw, help, key] : {std::tuple{"speed", "Configure speed operation.", size_t{1}},
                                 std::tuple{"duplex", "Configure duplex operation.", size_t{1}},
                                 std::tuple{"spanning-tree", "Spanning Tree Subsystem", size_t{2}},
                                 std::tuple{"negotiation", "Select autonegotiation mode", size_t{1}},
                                 std::tuple{"storm-control", "storm configuration", size_t{2}},
                                 std::tuple{"channel-group", "Etherchannel/port bundling configuration", size_t{1}}}) {
        auto& n = r.Kw(kw, help).Run(extra(key)).NoOnly();
        n.Line("args", "Arguments").Run(extra(key)).NoToo();
    }
    r.Kw("mtu", "Set the interface Maximum Transmission Unit (MTU)").Run(extra(1)).NoOnly()
        .Number("bytes", 64, 9216, "MTU size in bytes").Run(extra(1)).NoToo();
    r.Kw("bandwidth", "Set bandwidth informational parameter").Run(extra(1)).NoOnly()
        .Number("kbps", 1, 10000000, "Bandwidth in kilobits").Run(extra(1)).NoToo();
    r.Kw("load-interval", "Specify interval for load calculation for an interface").Run(extra(1)).NoOnly()
        .Number("secs", 30, 600, "Load interval delay in seconds").Run(extra(1)).NoToo();

    // Every switchport form goes to Switchport, which decides what to do by the arguments present.
    auto& sw = r.Kw("switchport", "Set switching mode characteristics").Run(Switchport).NoToo();
    auto& mode = sw.Kw("mode", "Set trunking mode of the interface").Run(Switchport).NoOnly();
    mode.Kw("access", "Set trunking mode to ACCESS unconditionally").Run(Switchport).NoToo();
    mode.Kw("trunk", "Set trunking mode to TRUNK unconditionally").Run(Switchport).NoToo();
    auto& access = sw.Kw("access", "Set access mode characteristics of the interface");
    access.Kw("vlan", "Set VLAN when interface is in access mode").Run(Switchport).NoOnly()
        .Number("vid", 1, 4094, "VLAN ID of the VLAN when this port is in access mode").Run(Switchport).NoToo();
    auto& trunk = sw.Kw("trunk", "Set trunking characteristics of the interface");
    trunk.Kw("native", "Set trunking native characteristics when interface is in trunking mode")
        .Kw("vlan", "Set native VLAN when interface is in trunking mode")
        .Run(Switchport)
        .NoOnly()
        .Number("vid", 1, 4094, "VLAN ID of the native VLAN when this port is in trunking mode")
        .Run(Switchport)
        .NoToo();
    auto& allowed = trunk.Kw("allowed", "Set allowed VLAN characteristics when interface is in trunking mode")
                        .Kw("vlan", "Set allowed VLANs when interface is in trunking mode", "allowedvlan")
                        .Run(Switchport)
                        .NoOnly();
    allowed.VlanList("vlans", "VLAN IDs of the allowed VLANs when this port is in trunking mode").Run(Switchport);
    allowed.Kw("all", "all VLANs").Run(Switchport);
    allowed.Kw("none", "no VLANs").Run(Switchport);
    allowed.Kw("add", "add VLANs to the current list").VlanList("vlans", "VLAN IDs").Run(Switchport);
    allowed.Kw("remove", "remove VLANs from the current list").VlanList("vlans", "VLAN IDs").Run(Switchport);
    allowed.Kw("except", "all VLANs except the following").VlanList("vlans", "VLAN IDs").Run(Switchport);
    trunk.Kw("encapsulation", "Set trunking encapsulation when interface is in trunking mode")
        .Run(Switchport)
        .NoOnly()
        .Kw("dot1q", "Interface uses only 802.1q trunking encapsulation when trunking")
        .Run(Switchport)
        .NoToo();
}

void CliCommands::BuildVlan(CCmdNode& r)
{
    AddModeCommands(r, false);
    auto name = [](S& s, const A& a) {
        auto& vlans = s.Dev().running.vlans;
        // m_vlan was set on entering VLAN mode. The name is cut to 32 characters, and the no form
        // sets it empty.
        vlans[s.m_vlan] = a.negate ? "" : a.Get("name").substr(0, 32);
        s.Changed();
    };
    r.Kw("name", "Ascii name of the VLAN").Run(name).NoOnly().Word("name", "The ascii name for the VLAN").Run(name).NoToo();
}

void CliCommands::BuildLine(CCmdNode& r)
{
    AddModeCommands(r, false);
    // keyed(k) stores the typed command as a line of the current line block, keyed by its first k
    // words, so "exec-timeout 5 0" replaces "exec-timeout 10 0". The no form removes by the first
    // word only, so "no login local" drops both "login" and "login local" lines. A block missing
    // from lineBlocks is created empty by operator[].
    auto keyed = [](size_t keyWords) {
        return [keyWords](S& s, const A& a) {
            auto& lines = s.Dev().running.lineBlocks[s.m_lineKey];
            if (a.negate)
                RemovePrefixed(lines, SplitWords(Words(a)).front());
            else
                SetKeyed(lines, Words(a), keyWords);
            s.Changed();
        };
    };
    auto& login = r.Kw("login", "Enable password checking").Run(keyed(1)).NoToo();
    login.Kw("local", "Local password checking").Run(keyed(1)).NoToo();
    r.Kw("transport", "Define transport protocols for line")
        .Kw("input", "Define which protocols to use when connecting to the terminal server")
        .Run(keyed(2))
        .NoOnly()
        .Line("protocols", "Protocols")
        .Run(keyed(2))
        .NoToo();
    // exec-timeout takes minutes with optional seconds, and both forms are keyed by the first
    // word.
    auto& timeout = r.Kw("exec-timeout", "Set the EXEC timeout").Run(keyed(1)).NoOnly()
                        .Number("minutes", 0, 35791, "Timeout in minutes").Run(keyed(1)).NoToo();
    timeout.Number("seconds", 0, 2147483, "Timeout in seconds").Run(keyed(1)).NoToo();
    r.Kw("logging", "Modify message logging facilities").Kw("synchronous", "Synchronized message output").Run(keyed(2)).NoToo();
    r.Kw("privilege", "Change privilege level for line")
        .Kw("level", "Assign default privilege level for line")
        .Run(keyed(2))
        .NoOnly()
        .Number("level", 0, 15, "Default privilege level for line")
        .Run(keyed(2))
        .NoToo();
    r.Kw("access-class", "Filter connections based on an IP access list").Run(keyed(1)).NoOnly()
        .Line("args", "IP access list").Run(keyed(1)).NoToo();
}

// ----------------------------------------------------------------------------------------------
// Output filters

bool CLineMatcher::Atom::Accepts(char c) const
{
    switch (type) {
    case Type::Any: return true;
    case Type::Char: return c == ch;
    case Type::Class: {
        // A class accepts a character inside any of its ranges, and a negated class flips the
        // result, so [^0-9] accepts 'a' and rejects '5'.
        bool in = false;
        for (const auto& [lo, hi] : ranges)
            if (c >= lo && c <= hi)
                in = true;
        return in != negated;
    }
    // '_' matches these separators within the text. Its match at the very start or end of the text
    // is handled in MatchBranch.
    case Type::Boundary: return c == ' ' || c == ',' || c == '{' || c == '}' || c == '(' || c == ')';
    }
    return false;
}

// Splits the pattern at '|' into branches, each a list of atoms with an optional *, + or ?, plus
// start and end anchors. It returns false for patterns over 256 characters, a quantifier with no
// atom before it or after another quantifier, a trailing backslash, an unclosed class, and any
// parenthesis. An empty pattern gives one empty branch, which matches every line.
bool CLineMatcher::Compile(const std::string& pattern)
{
    m_branches.clear();
    if (pattern.size() > 256)
        return false;
    Branch cur;
    size_t i = 0;
    auto closeBranch = [&] {
        m_branches.push_back(std::move(cur));
        cur = Branch{};
    };
    while (i < pattern.size()) {
        char c = pattern[i];
        if (c == '|') {
            closeBranch();
            ++i;
            continue;
        }
        // '^' anchors only at the start of a branch and only once; anywhere else it is read as a
        // literal character.
        if (c == '^' && cur.atoms.empty() && !cur.anchorStart) {
            cur.anchorStart = true;
            ++i;
            continue;
        }
        // '$' anchors only at the end of the pattern or just before '|'. In the middle, as in
        // "a$b", it is a literal.
        if (c == '$' && (i + 1 == pattern.size() || pattern[i + 1] == '|')) {
            cur.anchorEnd = true;
            ++i;
            continue;
        }
        if ((c == '*' || c == '+' || c == '?')) {
            // "*a" and "a**" are refused, because a quantifier needs a preceding atom that has
            // none yet.
            if (cur.atoms.empty() || cur.atoms.back().quant)
                return false;
            cur.atoms.back().quant = c;
            ++i;
            continue;
        }
        Atom a;
        if (c == '.') {
            a.type = Atom::Type::Any;
            ++i;
        } else if (c == '_') {
            a.type = Atom::Type::Boundary;
            ++i;
        } else if (c == '\\') {
            // A backslash takes the next character as a plain character, as in the literal case
            // below, so \. matches only a dot.
            if (i + 1 >= pattern.size())
                return false;
            a.ch = pattern[i + 1];
            i += 2;
        } else if (c == '[') {
            a.type = Atom::Type::Class;
            ++i;
            if (i < pattern.size() && pattern[i] == '^') {
                a.negated = true;
                ++i;
            }
            bool closed = false;
            bool first = true;
            while (i < pattern.size()) {
                // A ']' right after '[' or '[^' is a member rather than the end, so []a] holds ']'
                // and 'a'.
                if (pattern[i] == ']' && !first) {
                    closed = true;
                    ++i;
                    break;
                }
                char lo = pattern[i];
                // x-y makes a range unless the '-' is followed by ']', so [a-] holds 'a' and '-'.
                if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
                    a.ranges.push_back({lo, pattern[i + 2]});
                    i += 3;
                } else {
                    a.ranges.push_back({lo, lo});
                    ++i;
                }
                first = false;
            }
            if (!closed)
                return false;
        } else if (c == '(' || c == ')') {
            return false; // groups are not supported
        } else {
            a.ch = c;
            ++i;
        }
        cur.atoms.push_back(std::move(a));
    }
    closeBranch();
    return true;
}

bool CLineMatcher::MatchBranch(const Branch& b, const std::string& text) const
{
    // Thompson simulation: states are positions in the atom list; each position may be
    // skipped when its atom is optional. A '_' also matches at the start and end of text.
    const size_t n = b.atoms.size();
    std::vector<char> cur(n + 1, 0), next(n + 1, 0);
    auto closure = [&](std::vector<char>& set, size_t pos, bool atStart, bool atEnd) {
        // Walk forward over atoms that can match nothing here.
        for (size_t p = pos; p <= n; ++p) {
            set[p] = 1;
            if (p == n)
                break;
            const Atom& a = b.atoms[p];
            bool emptyOk = a.quant == '*' || a.quant == '?' || (a.type == Atom::Type::Boundary && (atStart || atEnd));
            if (!emptyOk)
                break;
        }
    };
    // Each start position is tried in turn, which lets an unanchored pattern match anywhere in the
    // line; '^' limits the attempts to position 0.
    for (size_t start = 0; start <= text.size(); ++start) {
        if (b.anchorStart && start > 0)
            break;
        std::fill(cur.begin(), cur.end(), 0);
        // Take ^ab*$ on "a": the start set is {0}. Reading 'a' moves to position 1, and the
        // closure adds position 2 because b* may match nothing. At the end of the text, position 2
        // is set, so the line matches.
        closure(cur, 0, start == 0, start == text.size());
        for (size_t i = start;; ++i) {
            bool atEnd = i == text.size();
            // Reaching the end of the atom list accepts at once, unless '$' requires the text to
            // be used up.
            if (cur[n] && (!b.anchorEnd || atEnd))
                return true;
            if (atEnd)
                break;
            std::fill(next.begin(), next.end(), 0);
            bool any = false;
            for (size_t p = 0; p < n; ++p) {
                if (!cur[p] || !b.atoms[p].Accepts(text[i]))
                    continue;
                any = true;
                const Atom& a = b.atoms[p];
                // A starred or plussed atom may match again, so the state stays at p as well as
                // moving past it.
                if (a.quant == '*' || a.quant == '+')
                    closure(next, p, false, i + 1 == text.size());
                // '+' after its first match behaves as '*': staying at p covers it.
                closure(next, p + 1, false, i + 1 == text.size());
            }
            // No state survived this character, so the attempt from this start position fails.
            if (!any)
                break;
            cur.swap(next);
        }
    }
    return false;
}

bool CLineMatcher::Matches(const std::string& text) const
{
    // A line matches when any branch does; a matcher with no branches matches nothing.
    for (const auto& b : m_branches)
        if (MatchBranch(b, text))
            return true;
    return false;
}

// Rewrites the output lines from start onward through the filter, leaving earlier lines alone. A
// pattern that fails to compile replaces that output with an error line. Include keeps matches,
// exclude keeps the rest, and begin keeps everything from the first match on. Section keeps
// matching top-level lines together with their indented lines, and count replaces the output with
// the number of matches.
void CliCommands::ApplyFilter(std::deque<std::string>& lines, size_t start, const OutputFilter& f)
{
    CLineMatcher m;
    if (!m.Compile(f.pattern)) {
        lines.erase(lines.begin() + static_cast<long>(start), lines.end());
        lines.push_back("% Invalid regular expression \"" + f.pattern + "\"");
        return;
    }
    std::deque<std::string> kept;
    size_t count = 0;
    bool begun = false;
    bool inSection = false;
    for (size_t i = start; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        bool match = m.Matches(l);
        switch (f.kind) {
        case OutputFilter::Kind::Include:
            if (match)
                kept.push_back(l);
            break;
        case OutputFilter::Kind::Exclude:
            if (!match)
                kept.push_back(l);
            break;
        case OutputFilter::Kind::Begin:
            begun = begun || match;
            if (begun)
                kept.push_back(l);
            break;
        case OutputFilter::Kind::Section: {
            // A line starting with a space belongs to the last unindented line. Each unindented
            // line opens or closes the section by its own match, and an indented line outside a
            // section is kept only if it matches itself. For example, section interface keeps
            // "interface Gi1/0/1" together with its " description uplink" line.
            bool indented = !l.empty() && l[0] == ' ';
            if (!indented)
                inSection = match;
            if (inSection || (indented && match))
                kept.push_back(l);
            break;
        }
        case OutputFilter::Kind::Count:
            if (match)
                ++count;
            break;
        // Kind None keeps every line unchanged.
        case OutputFilter::Kind::None:
            kept.push_back(l);
            break;
        }
    }
    // The lines from start onward are replaced by the kept ones; start must not exceed the deque's
    // size.
    lines.erase(lines.begin() + static_cast<long>(start), lines.end());
    if (f.kind == OutputFilter::Kind::Count)
        lines.push_back("Number of lines which match regexp = " + std::to_string(count));
    else
        lines.insert(lines.end(), kept.begin(), kept.end());
}

} // namespace zclab
