// What the devices derive from configuration and topology: link state, routes, ARP, MAC
// tables, spanning tree, neighbours and reachability.
#include "LabTestUtil.h"

#include <gtest/gtest.h>

using namespace zclab;
using labtest::CEngine;
using labtest::CountOf;

namespace {

// R1 Gi0/0 -- R2 Gi0/0 addressed on both ends.
void AddressDirectLink(CEngine& e)
{
    e.Configure("R1", {"interface Gi0/0", "ip address 10.0.12.1 255.255.255.0", "no shutdown"});
    e.Configure("R2", {"interface Gi0/0", "ip address 10.0.12.2 255.255.255.0", "no shutdown"});
}

} // namespace

TEST(LabNetwork, AddressesOnLinkedRoutersShowOnBothSides)
{
    CEngine e;
    e.Configure("R1", {"interface Gi0/0", "ip address 10.0.12.1 255.255.255.0", "no shutdown"});
    // Only one end is up: the link stays down and no route appears.
    EXPECT_NE(e.Show("R1", "show ip interface brief").find("GigabitEthernet0/0     10.0.12.1       YES manual down                  down"),
              std::string::npos)
        << e.Show("R1", "show ip interface brief");
    EXPECT_EQ(e.Show("R1", "show ip route").find("10.0.12.0/24"), std::string::npos);

    // Bringing up R2's end completes the link. Both routers then hold the connected /24 and its
    // local /32, and each has learned the other's address by ARP.
    e.Configure("R2", {"interface Gi0/0", "ip address 10.0.12.2 255.255.255.0", "no shutdown"});
    for (const char* dev : {"R1", "R2"}) {
        std::string route = e.Show(dev, "show ip route");
        EXPECT_NE(route.find("      10.0.0.0/8 is variably subnetted, 2 subnets, 2 masks"), std::string::npos) << route;
        EXPECT_NE(route.find("C        10.0.12.0/24 is directly connected, GigabitEthernet0/0"), std::string::npos) << route;
        std::string arp = e.Show(dev, "show arp");
        EXPECT_NE(arp.find("Internet  10.0.12.1 "), std::string::npos) << arp;
        EXPECT_NE(arp.find("Internet  10.0.12.2 "), std::string::npos) << arp;
    }
    EXPECT_NE(e.Show("R1", "show ip route").find("L        10.0.12.1/32 is directly connected, GigabitEthernet0/0"), std::string::npos);
    EXPECT_NE(e.Show("R2", "show ip route").find("L        10.0.12.2/32 is directly connected, GigabitEthernet0/0"), std::string::npos);
    // ARP learns the neighbour's port address.
    uint64_t r2mac = e.net.Device(e.Index("R2")).InterfaceMac({IfType::GigabitEthernet, "0/0"});
    EXPECT_NE(e.Show("R1", "show arp").find(FormatMac(r2mac) + "  ARPA   GigabitEthernet0/0"), std::string::npos);
    // The neighbour detail names R2, its address on the link and the ports on both ends.
    std::string cdp = e.Show("R1", "show cdp neighbors detail");
    EXPECT_NE(cdp.find("Device ID: R2"), std::string::npos) << cdp;
    EXPECT_NE(cdp.find("  IP address: 10.0.12.2"), std::string::npos);
    EXPECT_NE(cdp.find("Interface: GigabitEthernet0/0,  Port ID (outgoing port): GigabitEthernet0/0"), std::string::npos);
    EXPECT_NE(e.Show("R1", "ping 10.0.12.2").find("!!!!!"), std::string::npos);

    // Shutting the far end takes the link, the route and the neighbour away.
    e.Configure("R2", {"interface Gi0/0", "shutdown"});
    EXPECT_EQ(e.Show("R1", "show ip route").find("10.0.12.0/24"), std::string::npos);
    EXPECT_EQ(e.Show("R1", "show cdp neighbors").find("R2 "), std::string::npos);
    EXPECT_NE(e.Show("R2", "show interfaces Gi0/0").find("GigabitEthernet0/0 is administratively down, line protocol is down"),
              std::string::npos);
    // Dots mark unanswered echoes.
    EXPECT_NE(e.Show("R1", "ping 10.0.12.2").find("....."), std::string::npos);
}

TEST(LabNetwork, StaticRoutesNeedAReachableNextHop)
{
    CEngine e;
    AddressDirectLink(e);
    e.Configure("R2", {"interface Loopback0", "ip address 2.2.2.2 255.255.255.255", "exit",
                       "ip route 0.0.0.0 0.0.0.0 10.0.12.1"});
    e.Configure("R1", {"ip route 2.2.2.2 255.255.255.255 10.0.12.2", "ip route 172.16.0.0 255.255.0.0 10.9.9.9"});
    std::string route = e.Show("R1", "show ip route");
    EXPECT_NE(route.find("      2.0.0.0/32 is subnetted, 1 subnets"), std::string::npos) << route;
    EXPECT_NE(route.find("S        2.2.2.2 [1/0] via 10.0.12.2"), std::string::npos) << route;
    EXPECT_EQ(route.find("172.16.0.0"), std::string::npos) << "a next hop nobody knows is not installed";
    EXPECT_NE(route.find("Gateway of last resort is not set"), std::string::npos);
    std::string r2 = e.Show("R2", "show ip route");
    EXPECT_NE(r2.find("Gateway of last resort is 10.0.12.1 to network 0.0.0.0"), std::string::npos) << r2;
    EXPECT_NE(r2.find("S*    0.0.0.0/0 [1/0] via 10.0.12.1"), std::string::npos) << r2;
    EXPECT_NE(r2.find("C        2.2.2.2 is directly connected, Loopback0"), std::string::npos) << r2;
    EXPECT_NE(e.Show("R2", "show ip route static").find("S*    0.0.0.0/0"), std::string::npos);
    EXPECT_EQ(e.Show("R2", "show ip route static").find("C        "), std::string::npos);
    // Reachability follows the routes.
    EXPECT_NE(e.Show("R1", "ping 2.2.2.2").find("Success rate is 100 percent"), std::string::npos);
    // The route is removed by prefix and mask alone, without naming the next hop.
    e.Configure("R1", {"no ip route 2.2.2.2 255.255.255.255"});
    EXPECT_NE(e.Show("R1", "ping 2.2.2.2").find("Success rate is 0 percent"), std::string::npos);
}

// In the engine's default topology, as these checks use it, R1 Gi0/1 reaches SW1 Gi1/0/1 and R2
// Gi0/1 reaches SW2 Gi1/0/1. The two switches are joined by Gi1/0/23 and Gi1/0/24, which forms a
// loop that spanning tree must break.
TEST(LabNetwork, SwitchesCarryTheSegmentAndBlockTheLoop)
{
    CEngine e;
    e.Configure("R1", {"interface Gi0/1", "ip address 10.1.0.1 255.255.255.0", "no shutdown"});
    e.Configure("R2", {"interface Gi0/1", "ip address 10.1.0.2 255.255.255.0", "no shutdown"});
    e.Configure("SW1", {"interface Vlan1", "ip address 10.1.0.11 255.255.255.0", "no shutdown"});
    // The routers reach each other across two switches joined by two links.
    std::string arp = e.Show("R1", "show arp");
    EXPECT_NE(arp.find("Internet  10.1.0.2 "), std::string::npos) << arp;
    EXPECT_NE(arp.find("Internet  10.1.0.11 "), std::string::npos) << arp;
    EXPECT_NE(e.Show("SW1", "show arp").find("Internet  10.1.0.1 "), std::string::npos);
    EXPECT_NE(e.Show("SW1", "show ip interface brief").find("Vlan1                  10.1.0.11       YES manual up                    up"),
              std::string::npos);

    // One of the parallel links blocks on the switch that is not the root.
    uint64_t mac1 = e.net.Device(e.Index("SW1")).BaseMac();
    uint64_t mac2 = e.net.Device(e.Index("SW2")).BaseMac();
    // Both switches have the same priority here, so the bridge with the lower base MAC is root.
    std::string root = mac1 < mac2 ? "SW1" : "SW2";
    std::string other = root == "SW1" ? "SW2" : "SW1";
    std::string stpRoot = e.Show(root, "show spanning-tree");
    std::string stpOther = e.Show(other, "show spanning-tree");
    EXPECT_NE(stpRoot.find("This bridge is the root"), std::string::npos) << stpRoot;
    // On the root, the router port and both inter-switch links are designated and forwarding,
    // three in all.
    EXPECT_EQ(CountOf(stpRoot, "Desg FWD"), 3) << stpRoot;
    // On the other switch the two uplinks tie on cost. The lower port, 23, becomes the root port,
    // and 24 blocks as alternate.
    EXPECT_NE(stpOther.find("Gi1/0/23            Root FWD 4         128.23   P2p"), std::string::npos) << stpOther;
    EXPECT_NE(stpOther.find("Gi1/0/24            Altn BLK 4         128.24   P2p"), std::string::npos) << stpOther;
    EXPECT_NE(stpOther.find("             Port        23 (GigabitEthernet1/0/23)"), std::string::npos);
    EXPECT_NE(e.Show("R1", "show spanning-tree").find("No spanning tree instance exists."), std::string::npos);

    // A lower priority moves the root, and with it the blocked port.
    e.Configure(other, {"spanning-tree vlan 1 priority 4096"});
    EXPECT_NE(e.Show(other, "show spanning-tree").find("This bridge is the root"), std::string::npos);
    EXPECT_NE(e.Show(root, "show spanning-tree").find("Gi1/0/24            Altn BLK"), std::string::npos);

    // MAC tables: the near router on its access port, the far one on the forwarding uplink.
    uint64_t r1 = e.net.Device(e.Index("R1")).InterfaceMac({IfType::GigabitEthernet, "0/1"});
    uint64_t r2 = e.net.Device(e.Index("R2")).InterfaceMac({IfType::GigabitEthernet, "0/1"});
    std::string macs = e.Show("SW1", "show mac address-table");
    // The near router is learned on the access port Gi1/0/1, and the far one through the
    // forwarding uplink Gi1/0/23.
    EXPECT_NE(macs.find("   1    " + FormatMac(r1) + "    DYNAMIC     Gi1/0/1"), std::string::npos) << macs;
    EXPECT_NE(macs.find("   1    " + FormatMac(r2) + "    DYNAMIC     Gi1/0/23"), std::string::npos) << macs;
    EXPECT_EQ(macs.find("Gi1/0/24"), std::string::npos) << "nothing is learned on a blocked port";

    // Moving R2's access port to another VLAN splits the segment.
    e.Configure("SW2", {"vlan 20", "exit", "interface Gi1/0/1", "switchport access vlan 20"});
    EXPECT_EQ(e.Show("R1", "show arp").find("10.1.0.2 "), std::string::npos);
    EXPECT_EQ(e.Show("SW1", "show mac address-table").find(FormatMac(r2)), std::string::npos);
    // A trunk carrying VLAN 20 between the switches and an SVI on SW1 bring a new neighbour.
    e.Configure("SW1", {"vlan 20", "exit", "interface Gi1/0/23", "switchport mode trunk", "interface Gi1/0/24",
                        "switchport mode trunk", "interface Vlan20", "ip address 10.20.0.11 255.255.255.0"});
    // Both ends of each uplink are made trunks so that VLAN 20 crosses between the switches. R2
    // then takes an address in SW1's new Vlan20 subnet, and SW1 resolves it by ARP.
    e.Configure("SW2", {"interface Gi1/0/23", "switchport mode trunk", "interface Gi1/0/24", "switchport mode trunk"});
    e.Configure("R2", {"interface Gi0/1", "ip address 10.20.0.2 255.255.255.0"});
    EXPECT_NE(e.Show("SW1", "show arp").find("Internet  10.20.0.2 "), std::string::npos) << e.Show("SW1", "show arp");
}

// Before any change, only the switch-to-switch links are up, so SW1 lists SW2 once per link and
// nothing else: two entries. Each row shows the local port, capability letters, model and remote
// port.
TEST(LabNetwork, CdpNeighborsListBothEnds)
{
    CEngine e;
    std::string cdp = e.Show("SW1", "show cdp neighbors");
    // Switch ports are up by default, router ports start shut down.
    EXPECT_NE(cdp.find("SW2              Gig 1/0/23        "), std::string::npos) << cdp;
    EXPECT_NE(cdp.find("S I         ZS-3750-2 Gig 1/0/24"), std::string::npos) << cdp;
    EXPECT_EQ(cdp.find("R1 "), std::string::npos);
    EXPECT_NE(cdp.find("Total cdp entries displayed : 2"), std::string::npos);
    e.Configure("R1", {"interface Gi0/1", "no shutdown"});
    cdp = e.Show("SW1", "show cdp neighbors");
    EXPECT_NE(cdp.find("R1               Gig 1/0/1         "), std::string::npos) << cdp;
    EXPECT_NE(cdp.find("R B S I     ZR-2911   Gig 0/1"), std::string::npos) << cdp;
    // A long name (with the domain) moves the rest of the entry to the next line.
    e.Configure("R1", {"ip domain-name branch.example.net"});
    cdp = e.Show("SW1", "show cdp neighbors");
    // With the domain name added, the device ID is too long for its 17-character column. It stands
    // alone, and the row continues on the next line after 17 spaces.
    EXPECT_NE(cdp.find("R1.branch.example.net\r\n                 Gig 1/0/1"), std::string::npos) << cdp;
    e.Configure("R1", {"no cdp run"});
    // Turning CDP off on R1 removes it from SW1's neighbour list.
    EXPECT_EQ(e.Show("SW1", "show cdp neighbors").find("R1."), std::string::npos);
}

// Reload is called on the device object with an explicit time, so the test can look at the network
// both during the reload and just after it.
TEST(LabNetwork, ReloadTakesTheDeviceAwayForAWhile)
{
    CEngine e;
    AddressDirectLink(e);
    auto& r2 = e.net.Device(e.Index("R2"));
    auto now = Clock::now();
    r2.Reload(now);
    e.net.Touch();
    // The running configuration went back to startup, where the address was never saved.
    EXPECT_FALSE(r2.running.FindInterface(std::string("GigabitEthernet0/0"))->address);
    // While R2 reloads, R1's side of the link is down and R2 has no routes at all.
    EXPECT_FALSE(e.net.LineUp({e.Index("R1"), {IfType::GigabitEthernet, "0/0"}}, now));
    EXPECT_TRUE(e.net.Routes(e.Index("R2"), now).empty());
    // reloadMs + 1 is the first millisecond past the reload window: with a 400 ms reload time, the
    // check runs at 401 ms.
    auto later = now + std::chrono::milliseconds(r2.Spec().reloadMs + 1);
    EXPECT_FALSE(r2.IsUnreachable(later));
    // Back from the reload, the port is up again (router ports come up shut down, though).
    EXPECT_FALSE(e.net.LineUp({e.Index("R1"), {IfType::GigabitEthernet, "0/0"}}, later));
    e.Configure("R2", {"interface Gi0/0", "no shutdown"});
    EXPECT_TRUE(e.net.LineUp({e.Index("R1"), {IfType::GigabitEthernet, "0/0"}}, later));
}

// show version draws on the device's name, model, port count and serial. show interfaces tells a
// connected switch port from an unconnected one.
TEST(LabNetwork, ShowVersionAndInterfaces)
{
    CEngine e;
    std::string ver = e.Show("SW2", "show version");
    EXPECT_NE(ver.find("SW2 uptime is "), std::string::npos) << ver;
    EXPECT_NE(ver.find("ZS-3750-24 (revision 1.0)"), std::string::npos);
    EXPECT_NE(ver.find("24 Gigabit Ethernet interfaces"), std::string::npos);
    EXPECT_NE(ver.find("Processor board ID " + e.net.Device(e.Index("SW2")).Serial()), std::string::npos);
    std::string ifs = e.Show("SW1", "show interfaces GigabitEthernet1/0/23");
    EXPECT_NE(ifs.find("GigabitEthernet1/0/23 is up, line protocol is up (connected)"), std::string::npos) << ifs;
    EXPECT_NE(ifs.find("  Hardware is Gigabit Ethernet, address is "), std::string::npos);
    EXPECT_NE(e.Show("SW1", "show interfaces Gi1/0/2").find("is down, line protocol is down (notconnect)"), std::string::npos);
    e.Configure("R1", {"interface Gi0/3", "description spare", "ip address 10.3.3.1 255.255.255.0"});
    ifs = e.Show("R1", "show interfaces Gi0/3");
    EXPECT_NE(ifs.find("  Description: spare"), std::string::npos);
    // The mask appears as a prefix length, /24 for 255.255.255.0.
    EXPECT_NE(ifs.find("  Internet address is 10.3.3.1/24"), std::string::npos);
}

TEST(LabNetwork, AddressesMayNotOverlapOnOneDevice)
{
    CEngine e;
    e.Configure("R1", {"interface Gi0/2", "ip address 10.5.0.1 255.255.0.0"});
    // An SSH session into the engine's R1 lets the output of each typed line be checked. TypeAll
    // types several lines, while Type types one and returns what it printed.
    auto s = e.Ssh("R1");
    CEngine::TypeAll(*s, {"configure terminal", "interface Gi0/3"});
    EXPECT_NE(CEngine::Type(*s, "ip address 10.5.7.1 255.255.255.0").find("% 10.5.7.0 overlaps with GigabitEthernet0/2"),
              std::string::npos);
    EXPECT_NE(CEngine::Type(*s, "ip address 10.6.0.0 255.255.255.0").find("% Bad mask /24 for address 10.6.0.0"),
              std::string::npos);
    EXPECT_NE(CEngine::Type(*s, "ip address 10.6.0.1 255.0.255.0").find("% Bad mask 0xFF00FF00 for address 10.6.0.1"),
              std::string::npos);
}
