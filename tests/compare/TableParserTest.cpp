// Parsers of device tables: outputs captured from the lab (tests/compare/data/lab-*) and
// hand-written outputs in the layouts real devices print, then keyed comparison and JSON.
#include "compare/DeviceTables.h"

#include "TestUtil.h"

#include <QString>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace devtables;

namespace {

// Reads a captured lab output from the test data directory as a string.
std::string LabFile(const char* name)
{
    return zctest::ReadAll(QString(ZC_TEST_DATA_DIR) + "/" + name).toStdString();
}

// Finds a route by prefix and VRF. The default empty vrf means the global table, so a VRF route is
// found only when its VRF name is given.
const CRouteRecord* FindRoute(const std::vector<CRouteRecord>& rs, const std::string& prefix, const std::string& vrf = {})
{
    for (const auto& r : rs)
        if (r.prefix == prefix && r.vrf == vrf)
            return &r;
    return nullptr;
}

// A full table: a legend, a default route flagged with "*", multipath routes with continuation
// lines, a route whose next hop is on the next line, classful entries under "is subnetted"
// headers, Null0 and summary routes, and a replicated "+" route.
constexpr const char* kRealRoutes = R"(Codes: L - local, C - connected, S - static, R - RIP, M - mobile, B - BGP
       D - EIGRP, EX - EIGRP external, O - OSPF, IA - OSPF inter area
       N1 - OSPF NSSA external type 1, N2 - OSPF NSSA external type 2
       E1 - OSPF external type 1, E2 - OSPF external type 2
       i - IS-IS, su - IS-IS summary, L1 - IS-IS level-1, L2 - IS-IS level-2
       ia - IS-IS inter area, * - candidate default, U - per-user static route
       o - ODR, P - periodic downloaded static route, H - NHRP, l - LISP
       + - replicated route, % - next hop override

Gateway of last resort is 10.0.0.1 to network 0.0.0.0

O*E2  0.0.0.0/0 [110/1] via 10.0.0.1, 2d03h, GigabitEthernet0/0
      10.0.0.0/8 is variably subnetted, 6 subnets, 3 masks
C        10.0.0.0/30 is directly connected, GigabitEthernet0/0
L        10.0.0.2/32 is directly connected, GigabitEthernet0/0
O IA     10.1.0.0/16 [110/3] via 10.0.0.1, 00:12:34, GigabitEthernet0/0
                     [110/3] via 10.0.0.5, 00:12:34, GigabitEthernet0/1
O E2     10.2.0.0/16 
           [110/20] via 10.0.0.1, 1w2d, GigabitEthernet0/0
D EX     10.3.0.0/24 [170/2816] via 10.0.0.5, 00:00:09, GigabitEthernet0/1
      172.16.0.0/24 is subnetted, 2 subnets
i L2     172.16.1.0 [115/20] via 10.0.0.1, 00:01:00, GigabitEthernet0/0
B        172.16.2.0 [20/0] via 192.0.2.1, 3w1d
S     192.168.1.0/24 [1/0] via 10.0.0.1
S     192.168.2.0/24 is directly connected, Null0
O     192.168.3.0/24 is a summary, 00:10:00, Null0
B  +  198.51.100.0/24 [20/0] via 192.0.2.1, 01:00:00
)";

// An older release: five-column indentation, a dotted mask, no "L" routes.
constexpr const char* kOldRoutes = R"(Gateway of last resort is not set

     172.16.0.0/24 is subnetted, 1 subnets
O IA    172.16.1.0 [110/65] via 10.1.1.2, 00:00:12, Serial0/0
     10.0.0.0 255.255.255.0 is subnetted, 1 subnets
C       10.1.1.0 is directly connected, FastEthernet0/0
C    192.168.1.0/24 is directly connected, FastEthernet0/1
R    192.168.9.0/24 [120/1] via 10.1.1.2, 00:00:21, Serial0/0
                    [120/1] via 10.1.1.6, 00:00:21, Serial0/1
)";

constexpr const char* kVrfRoutes = R"(
Routing Table: CUSTOMER-A
Codes: L - local, C - connected, S - static, R - RIP, M - mobile, B - BGP
       + - replicated route, % - next hop override

Gateway of last resort is not set

      10.0.0.0/8 is variably subnetted, 3 subnets, 3 masks
C        10.9.0.0/24 is directly connected, GigabitEthernet0/2.100
L        10.9.0.1/32 is directly connected, GigabitEthernet0/2.100
B        10.50.0.0/16 [200/0] via 192.0.2.9, 01:02:03

Routing Table: CUSTOMER-B
Gateway of last resort is not set

      10.0.0.0/8 is variably subnetted, 1 subnets, 1 masks
C        10.9.0.0/24 is directly connected, GigabitEthernet0/2.200
)";

} // namespace

TEST(RouteParser, LabOutputs)
{
    std::vector<CRouteRecord> rs;
    ASSERT_TRUE(ParseRouteTable(LabFile("lab-hq-rtr1.route"), rs));
    // The lab router's table holds seven routes, the same count the parse command prints between
    // its brackets.
    ASSERT_EQ(rs.size(), 7u);
    const CRouteRecord* s = FindRoute(rs, "10.20.0.0/16");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->protocol, "S");
    EXPECT_EQ(s->distance, 1);
    EXPECT_EQ(s->metric, 0);
    ASSERT_EQ(s->nextHops.size(), 1u);
    EXPECT_EQ(s->nextHops[0].address, "10.255.0.2");
    const CRouteRecord* l = FindRoute(rs, "10.255.0.1/32");
    ASSERT_TRUE(l);
    EXPECT_EQ(l->protocol, "L");
    // A connected or local route has no [distance/metric] bracket, so distance is -1. Its next hop
    // has only an interface and an empty address.
    EXPECT_EQ(l->distance, -1);
    EXPECT_EQ(l->nextHops.at(0).address, "");
    EXPECT_EQ(l->nextHops.at(0).interface, "GigabitEthernet0/0/0");

    // rs is reused. The checks below only look up the default route and set no count.
    ASSERT_TRUE(ParseRouteTable(LabFile("lab-hq-dist1.route"), rs));
    const CRouteRecord* d = FindRoute(rs, "0.0.0.0/0");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->protocol, "S");
    EXPECT_TRUE(d->candidateDefault);
}

TEST(RouteParser, RealLayouts)
{
    struct Case {
        const char* text;
        const char* vrf;
        const char* prefix;
        const char* protocol;
        int distance;
        long long metric;
        std::vector<CRouteNextHop> hops;
        const char* age;
    };
    const std::vector<Case> cases = {
        {kRealRoutes, "", "0.0.0.0/0", "O E2", 110, 1, {{"10.0.0.1", "GigabitEthernet0/0"}}, "2d03h"},
        {kRealRoutes, "", "10.0.0.0/30", "C", -1, -1, {{"", "GigabitEthernet0/0"}}, ""},
        {kRealRoutes, "", "10.1.0.0/16", "O IA", 110, 3,
         {{"10.0.0.1", "GigabitEthernet0/0"}, {"10.0.0.5", "GigabitEthernet0/1"}}, "00:12:34"},
        {kRealRoutes, "", "10.2.0.0/16", "O E2", 110, 20, {{"10.0.0.1", "GigabitEthernet0/0"}}, "1w2d"},
        {kRealRoutes, "", "10.3.0.0/24", "D EX", 170, 2816, {{"10.0.0.5", "GigabitEthernet0/1"}}, "00:00:09"},
        // entries under "is subnetted" take its mask
        {kRealRoutes, "", "172.16.1.0/24", "i L2", 115, 20, {{"10.0.0.1", "GigabitEthernet0/0"}}, "00:01:00"},
        {kRealRoutes, "", "172.16.2.0/24", "B", 20, 0, {{"192.0.2.1", ""}}, "3w1d"},
        {kRealRoutes, "", "192.168.1.0/24", "S", 1, 0, {{"10.0.0.1", ""}}, ""},
        {kRealRoutes, "", "192.168.2.0/24", "S", -1, -1, {{"", "Null0"}}, ""},
        {kRealRoutes, "", "192.168.3.0/24", "O", -1, -1, {{"", "Null0"}}, "00:10:00"},
        {kRealRoutes, "", "198.51.100.0/24", "B", 20, 0, {{"192.0.2.1", ""}}, "01:00:00"},
        {kOldRoutes, "", "172.16.1.0/24", "O IA", 110, 65, {{"10.1.1.2", "Serial0/0"}}, "00:00:12"},
        {kOldRoutes, "", "10.1.1.0/24", "C", -1, -1, {{"", "FastEthernet0/0"}}, ""},
        {kOldRoutes, "", "192.168.9.0/24", "R", 120, 1, {{"10.1.1.2", "Serial0/0"}, {"10.1.1.6", "Serial0/1"}}, "00:00:21"},
        {kVrfRoutes, "CUSTOMER-A", "10.50.0.0/16", "B", 200, 0, {{"192.0.2.9", ""}}, "01:02:03"},
        {kVrfRoutes, "CUSTOMER-B", "10.9.0.0/24", "C", -1, -1, {{"", "GigabitEthernet0/2.200"}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.vrf) + " " + c.prefix);
        std::vector<CRouteRecord> rs;
        std::vector<std::string> unread;
        // Lines the parser cannot read go into unread, not into a failure. Every line of these
        // layouts must be read.
        ASSERT_TRUE(ParseRouteTable(c.text, rs, &unread));
        // The streamed message is built only when the expectation fails, so front() is reached
        // only when unread holds a line.
        EXPECT_TRUE(unread.empty()) << unread.front();
        const CRouteRecord* r = FindRoute(rs, c.prefix, c.vrf);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->protocol, c.protocol);
        EXPECT_EQ(r->distance, c.distance);
        EXPECT_EQ(r->metric, c.metric);
        EXPECT_EQ(r->nextHops, c.hops);
        EXPECT_EQ(r->age, c.age);
    }
    std::vector<CRouteRecord> rs;
    ParseRouteTable(kRealRoutes, rs);
    // Twelve routes: the "is variably subnetted" and "is subnetted" headers are not routes.
    EXPECT_EQ(rs.size(), 12u);
    EXPECT_TRUE(FindRoute(rs, "0.0.0.0/0")->candidateDefault);
    // The count of 4 means a new parse replaces what rs held (twelve routes) and does not add to
    // it.
    ParseRouteTable(kVrfRoutes, rs);
    EXPECT_EQ(rs.size(), 4u); // the same prefix in two VRFs is two routes
}

TEST(RouteParser, RejectsWhatIsNotARouteTable)
{
    std::vector<CRouteRecord> rs;
    // A device error line and configuration text have nothing of a route table, so both are
    // rejected.
    EXPECT_FALSE(ParseRouteTable("% Invalid input detected at '^' marker.\n", rs));
    EXPECT_FALSE(ParseRouteTable("Building configuration...\nhostname R1\n", rs));
    // a table with no route at all is still a table
    EXPECT_TRUE(ParseRouteTable("Codes: C - connected\n\nGateway of last resort is not set\n\n", rs));
    EXPECT_TRUE(rs.empty());
    std::vector<std::string> unread;
    // The "Gateway of last resort" line makes the text a table. The garbled route line is then
    // reported in unread, and the parse still succeeds.
    EXPECT_TRUE(ParseRouteTable("Gateway of last resort is not set\nC    10.0.0.0/8 is garbled here\n", rs, &unread));
    EXPECT_EQ(unread.size(), 1u);
}

TEST(ArpParser, LabAndRealLayouts)
{
    std::vector<CArpRecord> rs;
    ASSERT_TRUE(ParseArpTable(LabFile("lab-hq-rtr1.arp"), rs));
    ASSERT_EQ(rs.size(), 8u);
    // The first lab entry is the router's own address: its age is "-", which is kept as text.
    EXPECT_EQ(rs[0].address, "10.10.10.1");
    EXPECT_EQ(rs[0].mac, "0200.5a00.0102");
    EXPECT_EQ(rs[0].age, "-");
    EXPECT_EQ(rs[0].interface, "GigabitEthernet0/0/1");

    const char* ios = "Protocol  Address          Age (min)  Hardware Addr   Type   Interface\n"
                      "Internet  10.0.0.1               12   0011.2233.4455  ARPA   GigabitEthernet0/0\n"
                      "Internet  10.0.0.9                0   Incomplete      ARPA   \n";
    // Here the age is minutes, the type column is kept, and an "Incomplete" entry keeps that word
    // as its MAC and has an empty interface.
    ASSERT_TRUE(ParseArpTable(ios, rs));
    ASSERT_EQ(rs.size(), 2u);
    EXPECT_EQ(rs[0].age, "12");
    EXPECT_EQ(rs[0].type, "ARPA");
    EXPECT_EQ(rs[1].mac, "Incomplete");
    EXPECT_EQ(rs[1].interface, "");

    const char* nxos = "IP ARP Table for context default\nTotal number of entries: 1\n"
                       "Address         Age       MAC Address     Interface\n"
                       "10.1.1.1        00:05:12  00:11:22:33:44:77  Vlan10\n";
    ASSERT_TRUE(ParseArpTable(nxos, rs));
    ASSERT_EQ(rs.size(), 1u);
    // The colon-separated MAC from the nxos text is rewritten in dotted groups of four, the same
    // form the other layouts use, so entries compare equal across layouts.
    EXPECT_EQ(rs[0].mac, "0011.2233.4477");
    EXPECT_EQ(rs[0].age, "00:05:12");
    EXPECT_EQ(rs[0].interface, "Vlan10");

    EXPECT_FALSE(ParseArpTable("% Invalid input detected at '^' marker.\n", rs));
}

TEST(MacParser, LabAndThreeOtherLayouts)
{
    struct Case {
        const char* name;
        std::string text;
        std::size_t count;
        std::size_t check;
        CMacRecord expected;
    };
    // Each case gives the text, the record count, the index to check and the expected vlan, mac,
    // type, ports and age. Types are lower-cased ("Dynamic", "DYNAMIC" become "dynamic"). The
    // older layout puts the address before the VLAN. The two legend layouts start rows with flag
    // characters such as "*" and "G". The last case keeps "-" as its VLAN and "sup-eth1(R)" as its
    // port.
    const std::vector<Case> cases = {
        {"lab", LabFile("lab-hq-dist1.mac"), 9, 4, {"10", "0200.5a00.0102", "dynamic", "Gi1/0/1", ""}},
        {"lab static", LabFile("lab-hq-dist1.mac"), 9, 0, {"All", "0100.0ccc.cccc", "static", "CPU", ""}},
        {"older layout",
         "Destination Address  Address Type  VLAN  Destination Port\n"
         "-------------------  ------------  ----  --------------------\n"
         "0001.0203.0405       Dynamic          1  FastEthernet0/1\n"
         "000a.0b0c.0d0e       Static          20  FastEthernet0/2\n",
         2, 1, {"20", "000a.0b0c.0d0e", "static", "FastEthernet0/2", ""}},
        {"chassis layout",
         "Legend: * - primary entry\n        age - seconds since last seen\n        n/a - not available\n\n"
         "  vlan   mac address     type    learn     age              ports\n"
         "------+----------------+--------+-----+----------+--------------------------\n"
         "*   10  0011.2233.4455   dynamic  Yes          5   Gi1/1\n"
         "*   20  0011.2233.4466    static  No           -   Router\n",
         2, 0, {"10", "0011.2233.4455", "dynamic", "Gi1/1", "5"}},
        {"data-centre layout",
         "Legend: \n        * - primary entry, G - Gateway MAC, (R) - Routed MAC, O - Overlay MAC\n"
         "   VLAN     MAC Address      Type      age     Secure NTFY Ports\n"
         "---------+-----------------+--------+---------+------+----+------------------\n"
         "*   10     0011.2233.4455   dynamic  0         F      F    Eth1/1\n"
         "G    -     0011.2233.9999   static   -         F      F    sup-eth1(R)\n",
         2, 1, {"-", "0011.2233.9999", "static", "sup-eth1(R)", "-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CMacRecord> rs;
        std::vector<std::string> unread;
        ASSERT_TRUE(ParseMacTable(c.text, rs, &unread));
        EXPECT_TRUE(unread.empty());
        ASSERT_EQ(rs.size(), c.count);
        // check indexes the record expected at that position, so the order in which records are
        // parsed is also tested.
        const CMacRecord& r = rs[c.check];
        EXPECT_EQ(r.vlan, c.expected.vlan);
        EXPECT_EQ(r.mac, c.expected.mac);
        EXPECT_EQ(r.type, c.expected.type);
        EXPECT_EQ(r.ports, c.expected.ports);
        EXPECT_EQ(r.age, c.expected.age);
    }
}

TEST(CdpParser, DetailAndShortTables)
{
    std::vector<CCdpRecord> rs;
    // The detail output gives one block per neighbour. Five blocks give five records, and the one
    // on GigabitEthernet1/0/2 carries every detail field.
    ASSERT_TRUE(ParseCdpNeighbors(LabFile("lab-hq-dist1.cdp"), rs));
    ASSERT_EQ(rs.size(), 5u);
    const CCdpRecord* acc = nullptr;
    for (const auto& r : rs)
        if (r.localInterface == "GigabitEthernet1/0/2")
            acc = &r;
    ASSERT_TRUE(acc);
    EXPECT_EQ(acc->deviceId, "HQ-ACC1.hq.demo.example");
    EXPECT_EQ(acc->portId, "GigabitEthernet1/0/24");
    EXPECT_EQ(acc->platform, "ZS-2960-24");
    EXPECT_EQ(acc->capabilities, "Switch IGMP");
    EXPECT_EQ(acc->addresses, std::vector<std::string>{"10.10.10.21"});
    EXPECT_EQ(acc->nativeVlan, "1");
    EXPECT_NE(acc->version.find("Version 15"), std::string::npos);
    EXPECT_FALSE(acc->holdtime.empty());

    // The short table, with long device IDs on a line of their own.
    ASSERT_TRUE(ParseCdpNeighbors(LabFile("lab-hq-dist1.cdpshort"), rs));
    ASSERT_EQ(rs.size(), 5u);
    EXPECT_EQ(rs[0].deviceId, "HQ-RTR1.hq.demo.example");
    EXPECT_EQ(rs[0].localInterface, "Gig1/0/1");
    EXPECT_EQ(rs[0].portId, "Gig0/0/1");
    EXPECT_EQ(rs[0].capabilities, "R B S I");
    EXPECT_EQ(rs[0].platform, "ZR-4331");

    const char* shortIds = "Capability Codes: R - Router, T - Trans Bridge, B - Source Route Bridge\n\n"
                           "Device ID        Local Intrfce     Holdtme    Capability  Platform  Port ID\n"
                           "SW2              Gig 1/0/1         142         S I        WS-3750X  Gig 1/0/49\n"
                           "\nTotal cdp entries displayed : 1\n";
    // "Gig 1/0/1" and "Gig 1/0/49" lose the space between the name and the number. The hold time
    // 142 is kept as text.
    ASSERT_TRUE(ParseCdpNeighbors(shortIds, rs));
    ASSERT_EQ(rs.size(), 1u);
    EXPECT_EQ(rs[0].deviceId, "SW2");
    EXPECT_EQ(rs[0].portId, "Gig1/0/49");
    EXPECT_EQ(rs[0].holdtime, "142");

    // CDP being disabled is a valid answer with no neighbours, so the parse succeeds. A rejected
    // command is not a table, so it fails.
    ASSERT_TRUE(ParseCdpNeighbors("% CDP is not enabled\n", rs));
    EXPECT_TRUE(rs.empty());
    EXPECT_FALSE(ParseCdpNeighbors("% Invalid input detected at '^' marker.\n", rs));
}

TEST(StpParser, PerVlanAndMstBlocks)
{
    std::vector<CStpRecord> rs;
    // The lab file must hold an alternate port in BLK state, the pattern the lab compare test
    // later expects to turn into FWD.
    ASSERT_TRUE(ParseSpanningTree(LabFile("lab-hq-acc1.stp"), rs));
    ASSERT_FALSE(rs.empty());
    bool blocked = false;
    for (const auto& r : rs)
        blocked = blocked || (r.role == "Altn" && r.state == "BLK");
    EXPECT_TRUE(blocked) << "the lab's access switch blocks one uplink";

    // One VLAN block with root lines and three ports, then an MST block with one port and no root
    // lines. Five records are expected in all.
    const char* real = "\nVLAN0020\n  Spanning tree enabled protocol rstp\n  Root ID    Priority    8212\n"
                       "             Address     0011.2233.0001\n             Cost        4\n"
                       "             Port        49 (GigabitEthernet1/0/49)\n\n"
                       "Interface           Role Sts Cost      Prio.Nbr Type\n"
                       "------------------- ---- --- --------- -------- --------------------------------\n"
                       "Gi1/0/1             Desg FWD 4         128.1    P2p Edge \n"
                       "Gi1/0/49            Root FWD 4         128.49   P2p \n"
                       "Po1                 Altn BLK 3         128.456  P2p \n\n"
                       "MST0\n  Spanning tree enabled protocol mstp\n\n"
                       "Interface        Role Sts Cost      Prio.Nbr Type\n"
                       "---------------- ---- --- --------- -------- --------------------------------\n"
                       "Gi1/0/2          Desg LRN 20000     128.2    Shr\n";
    std::vector<std::string> unread;
    ASSERT_TRUE(ParseSpanningTree(real, rs, &unread));
    EXPECT_TRUE(unread.empty());
    ASSERT_EQ(rs.size(), 5u);
    // First the VLAN's root bridge and this switch's cost to it, then its ports.
    EXPECT_EQ(rs[0].vlan, "20");
    EXPECT_EQ(rs[0].interface, "");
    // The root record joins the root's priority and address into rootBridge. Its cost is this
    // switch's cost to the root, from the "Cost" line under Root ID.
    EXPECT_EQ(rs[0].rootBridge, "8212 0011.2233.0001");
    EXPECT_EQ(rs[0].cost, "4");
    EXPECT_EQ(rs[1].vlan, "20");
    // The trailing space after "P2p Edge" is trimmed, and the two words are kept as one type.
    EXPECT_EQ(rs[1].type, "P2p Edge");
    EXPECT_EQ(rs[3].interface, "Po1");
    EXPECT_EQ(rs[3].role, "Altn");
    EXPECT_EQ(rs[3].state, "BLK");
    // The VLAN name "MST0" is kept as written, while "VLAN0020" was read as "20".
    EXPECT_EQ(rs[4].vlan, "MST0"); // no root lines in that block: no root record
    EXPECT_EQ(rs[4].cost, "20000");

    ASSERT_TRUE(ParseSpanningTree("No spanning tree instance exists.\n", rs));
    EXPECT_TRUE(rs.empty());
}

// Records are matched by prefix, so the order of lines and the age of a route do not count as
// changes.
TEST(TableCompare, RouteChangesByKeyNotByLineOrAge)
{
    const std::string before = "Gateway of last resort is not set\n\n"
                               "      10.0.0.0/8 is variably subnetted, 4 subnets, 2 masks\n"
                               "O        10.1.0.0/16 [110/2] via 10.0.0.1, 00:00:10, Gi0/0\n"
                               "O        10.2.0.0/16 [110/2] via 10.0.0.1, 00:00:10, Gi0/0\n"
                               "O        10.3.0.0/16 [110/2] via 10.0.0.1, 00:00:10, Gi0/0\n"
                               "                     [110/2] via 10.0.0.5, 00:00:10, Gi0/1\n"
                               "S        10.4.0.0/16 [1/0] via 10.0.0.1\n";
    // 10.1 ages only; 10.2 gets a new next hop; 10.3 loses one of two; 10.4 goes; 10.5 comes;
    // the lines are in another order.
    const std::string after = "Gateway of last resort is not set\n\n"
                              "      10.0.0.0/8 is variably subnetted, 4 subnets, 2 masks\n"
                              "O        10.3.0.0/16 [110/2] via 10.0.0.1, 3d01h, Gi0/0\n"
                              "O        10.2.0.0/16 [110/2] via 10.0.0.5, 00:00:01, Gi0/1\n"
                              "O        10.1.0.0/16 [110/2] via 10.0.0.1, 2w1d, Gi0/0\n"
                              "S        10.5.0.0/16 [1/0] via 10.0.0.1\n";
    const CTableDiff d = CompareTables(TableKind::Route, before, after);
    EXPECT_FALSE(d.textFallback);
    EXPECT_EQ(d.unchanged, 1u);
    ASSERT_EQ(d.added.size(), 1u);
    EXPECT_EQ(d.added[0].keyText, "10.5.0.0/16");
    ASSERT_EQ(d.removed.size(), 1u);
    EXPECT_EQ(d.removed[0].keyText, "10.4.0.0/16");
    // Two routes changed: 10.2 has a new next hop and 10.3 lost one of its two. The test expects
    // 10.2 before 10.3, although the after text lists 10.3 first.
    ASSERT_EQ(d.changed.size(), 2u);
    EXPECT_EQ(d.changed[0].before.keyText, "10.2.0.0/16");
    EXPECT_EQ(d.changed[0].fields, std::vector<std::string>{"next_hops"});
    EXPECT_EQ(d.changed[0].after.Value("next_hops"), "10.0.0.5 Gi0/1");
    EXPECT_EQ(d.changed[1].before.keyText, "10.3.0.0/16");

    // The same next hops printed in another order are the same route.
    const std::string swapped = "O        10.3.0.0/16 [110/2] via 10.0.0.5, 00:00:10, Gi0/1\n"
                                "                     [110/2] via 10.0.0.1, 00:00:10, Gi0/0\n";
    const std::string original = "O        10.3.0.0/16 [110/2] via 10.0.0.1, 00:00:10, Gi0/0\n"
                                 "                     [110/2] via 10.0.0.5, 00:00:10, Gi0/1\n";
    // The next-hop sets are compared without regard to order, so swapping the two hop lines is no
    // difference.
    EXPECT_FALSE(CompareTables(TableKind::Route, original, swapped).HasDifference());

    // A metric change is a change unless the metric is left out.
    const std::string metric = "O        10.3.0.0/16 [110/7] via 10.0.0.1, 00:00:10, Gi0/0\n"
                               "                     [110/7] via 10.0.0.5, 00:00:10, Gi0/1\n";
    EXPECT_TRUE(CompareTables(TableKind::Route, original, metric).HasDifference());
    CTableCompareOptions noMetric;
    noMetric.ignoreFields = {"metric"};
    // Fields named in ignoreFields are left out of the comparison, so the metric going from 2 to 7
    // no longer counts.
    EXPECT_FALSE(CompareTables(TableKind::Route, original, metric, noMetric).HasDifference());
}

TEST(TableCompare, MovedMacLostNeighbourAndBlockedPort)
{
    const std::string macBefore = LabFile("lab-hq-dist1.mac");
    std::string macAfter = macBefore;
    const std::string from = "0200.5a00.0580    DYNAMIC     Gi1/0/2";
    ASSERT_NE(macAfter.find(from), std::string::npos);
    // One MAC entry moves from Gi1/0/2 to Gi1/0/3. It stays one changed record keyed by "vlan 10"
    // and its address, with ports as the only changed field.
    macAfter.replace(macAfter.find(from), from.size(), "0200.5a00.0580    DYNAMIC     Gi1/0/3");
    const CTableDiff mac = CompareTables(TableKind::Mac, macBefore, macAfter);
    ASSERT_EQ(mac.changed.size(), 1u);
    EXPECT_EQ(mac.changed[0].before.keyText, "vlan 10 0200.5a00.0580");
    EXPECT_EQ(mac.changed[0].fields, std::vector<std::string>{"ports"});

    // CDP: hold times always differ and are left out; a lost neighbour is a removed record.
    const std::string cdpBefore = LabFile("lab-hq-dist1.cdp");
    std::string cdpAfter = cdpBefore;
    // Each "Holdtime : 1…" loses its first digit to 9, which is 12 characters replaced. The
    // replacement no longer matches, so the loop ends once none are left.
    for (std::size_t p; (p = cdpAfter.find("Holdtime : 1")) != std::string::npos;)
        cdpAfter.replace(p, 12, "Holdtime : 9");
    EXPECT_FALSE(CompareTables(TableKind::Cdp, cdpBefore, cdpAfter).HasDifference());
    // Cutting the text at the last separator line drops the final neighbour block. That neighbour
    // is reported as removed, and nothing is added.
    const std::size_t lastBlock = cdpBefore.rfind("-------------------------");
    const CTableDiff cdp = CompareTables(TableKind::Cdp, cdpBefore, cdpBefore.substr(0, lastBlock));
    EXPECT_EQ(cdp.removed.size(), 1u);
    EXPECT_TRUE(cdp.added.empty());

    const std::string stpBefore = "VLAN0001\nInterface Role Sts Cost Prio.Nbr Type\n"
                                  "Gi1/0/23 Desg FWD 4 128.23 P2p\nGi1/0/24 Desg FWD 4 128.24 P2p\n";
    const std::string stpAfter = "VLAN0001\nInterface Role Sts Cost Prio.Nbr Type\n"
                                 "Gi1/0/23 Desg FWD 4 128.23 P2p\nGi1/0/24 Altn BLK 4 128.24 P2p\n";
    const CTableDiff stp = CompareTables(TableKind::Stp, stpBefore, stpAfter);
    ASSERT_EQ(stp.changed.size(), 1u);
    // The changed fields are listed in the order role, state, so the vector is compared as
    // written.
    EXPECT_EQ(stp.changed[0].fields, (std::vector<std::string>{"role", "state"}));

    // A new root bridge for the VLAN stands out as one record, whatever the ports do.
    const std::string labStp = LabFile("lab-hq-dist1.stp");
    std::string newRoot = labStp;
    // The lab file's Root ID lines for VLAN 1 are swapped for another priority and address. Only
    // the root record is expected to change.
    const std::string rootLine = "  Root ID    Priority    24577\n             Address     0200.5a00.0300\n";
    ASSERT_NE(newRoot.find(rootLine), std::string::npos);
    newRoot.replace(newRoot.find(rootLine), rootLine.size(),
                    "  Root ID    Priority    4097\n             Address     0200.5a00.0900\n");
    const CTableDiff root = CompareTables(TableKind::Stp, labStp, newRoot);
    ASSERT_EQ(root.changed.size(), 1u);
    // The root record's key is "vlan <n> root bridge", and its root_bridge value joins priority
    // and address.
    EXPECT_EQ(root.changed[0].before.keyText, "vlan 1 root bridge");
    EXPECT_EQ(root.changed[0].fields, std::vector<std::string>{"root_bridge"});
    EXPECT_EQ(root.changed[0].after.Value("root_bridge"), "4097 0200.5a00.0900");
}

TEST(TableCompare, UnreadableTableFallsBackToTextDiff)
{
    // The before text is a device error, so it cannot be parsed. The comparison falls back to text
    // and records which side parsed.
    const CTableDiff d = CompareTables(TableKind::Route, "% Invalid input detected at '^' marker.\n",
                                       LabFile("lab-hq-rtr1.route"));
    EXPECT_TRUE(d.textFallback);
    EXPECT_FALSE(d.parsedBefore);
    EXPECT_TRUE(d.parsedAfter);
    EXPECT_TRUE(d.HasDifference());
    // In the text diff every line of the after file counts as added, and the seven routes alone
    // exceed 5.
    EXPECT_GT(d.text.added, 5);
    // An empty file is an empty table: everything after is added.
    const CTableDiff e = CompareTables(TableKind::Route, "", LabFile("lab-hq-rtr1.route"));
    EXPECT_FALSE(e.textFallback);
    // An empty string parses as a table with no records, so all seven routes of the lab file are
    // added and no text fallback happens.
    EXPECT_EQ(e.added.size(), 7u);
}

TEST(TableJson, RecordsAndDiffsAreValidShapes)
{
    const CTableParse p = ParseTable(TableKind::Route, kRealRoutes);
    const std::string json = RecordsToJson(p.records);
    EXPECT_EQ(json.front(), '[');
    // The object's keys come in a fixed order. next_hops is an array of address and interface
    // objects in the order the device printed them.
    EXPECT_NE(json.find(R"({"vrf":"","prefix":"10.1.0.0/16","protocol":"O IA","candidate_default":false,"distance":110,"metric":3,)"
                        R"("next_hops":[{"address":"10.0.0.1","interface":"GigabitEthernet0/0"},)"
                        R"({"address":"10.0.0.5","interface":"GigabitEthernet0/1"}],"age":"00:12:34"})"),
              std::string::npos)
        << json;
    // For a connected route, the missing distance and metric (-1), the empty next-hop address and
    // the empty age are written as null, while an empty vrf stays "".
    EXPECT_NE(json.find(R"("protocol":"C","candidate_default":false,"distance":null,"metric":null,)"
                        R"("next_hops":[{"address":null,"interface":"GigabitEthernet0/0"}],"age":null})"),
              std::string::npos);
    EXPECT_EQ(JsonString("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\n\\u0001\"");
    // No records give an empty array, still followed by a newline.
    EXPECT_EQ(RecordsToJson({}), "[]\n");
}

TEST(TableHelpers, AddressesAndAges)
{
    std::string mac;
    // Colon or dash separators and upper case are accepted, and the result is lower case in dotted
    // groups of four.
    EXPECT_TRUE(NormalizeMac("00:1A:2b:3c:4d:5e", mac));
    EXPECT_EQ(mac, "001a.2b3c.4d5e");
    EXPECT_TRUE(NormalizeMac("00-1a-2b-3c-4d-5e", mac));
    // A digit missing from the last group, or separators mixed within one address, make the
    // address invalid.
    EXPECT_FALSE(NormalizeMac("001a.2b3c.4d5", mac));
    EXPECT_FALSE(NormalizeMac("00:1a-2b:3c:4d:5e", mac));
    EXPECT_TRUE(IsIpv4("10.0.0.255"));
    // Each of the four octets must be 0 to 255, and three octets are not an address.
    EXPECT_FALSE(IsIpv4("10.0.0.256"));
    EXPECT_FALSE(IsIpv4("10.0.0"));
    // Accepted ages are h:m:s, day-hour, week-day and year-week counts, and "never".
    for (const char* age : {"00:12:34", "1d02h", "2w0d", "5y2w", "never"})
        EXPECT_TRUE(IsAge(age)) << age;
    // An interface name, a bare number, a unit letter before its number, and two colon-separated
    // fields are not ages.
    for (const char* notAge : {"Gi0/0", "10", "d1", "12:34"})
        EXPECT_FALSE(IsAge(notAge)) << notAge;
}

TEST(TableParsers, ARejectedCommandIsNoTable)
{
    // What a device prints for a command it does not know, marker line first.
    const std::string rejected = "                ^\n% Invalid input detected at '^' marker.\n\n";
    // Every table kind must reject the text of a refused command, with its caret marker line and
    // error line.
    for (TableKind kind : AllTables()) {
        SCOPED_TRACE(TableName(kind));
        const CTableParse p = ParseTable(kind, rejected);
        EXPECT_FALSE(p.parsed);
        EXPECT_TRUE(p.records.empty());
        // Comparing the refused output with itself still falls back to text, because neither side
        // parses as a table.
        EXPECT_TRUE(CompareTables(kind, rejected, rejected).textFallback);
    }
}
