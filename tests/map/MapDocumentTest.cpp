// The map file and its pages: reading, writing, edits and their checks; page file paths.
#include "TestUtil.h"
#include "map/MapPath.h"
#include "map/MapUtil.h"
#include "map/ZMapDocument.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace zmap;

namespace {

// Fills a MapDevice in field order (name, kind, position, interfaces); by default it is a Router
// at the origin with no interfaces, and the interface list is moved in rather than copied.
MapDevice Dev(const QString& name, QPointF pos = QPointF(0, 0), std::vector<MapInterface> ifs = {},
              DeviceKind kind = DeviceKind::Router)
{
    return MapDevice{name, kind, pos, std::move(ifs)};
}

// Two pages: "Core" with R1 - R2 linked and a hidden interface, "Edge" with R2 again and a switch.
CZMapDocument Sample()
{
    CZMapDocument doc;
    int core = -1, edge = -1;
    EXPECT_TRUE(doc.AddPage(QStringLiteral("Core"), &core));
    EXPECT_TRUE(doc.AddPage(QStringLiteral("Edge"), &edge));
    // R1 lists Gi0/0 as visible and Mgmt0 as hidden; the link below adds Gi0/1 as a third
    // interface name for R1 on this page.
    EXPECT_TRUE(doc.AddDevice(core, Dev("R1", QPointF(10, 20), {{"Gi0/0", true}, {"Mgmt0", false}})));
    EXPECT_TRUE(doc.AddDevice(core, Dev("R2", QPointF(200, 20.5), {}, DeviceKind::Firewall)));
    EXPECT_TRUE(doc.AddLink(core, {"R1", "Gi0/1", "R2", "Eth1"}));
    // R2 appears again on the Edge page, so device names need only be unique within a page; the
    // whole-map test depends on this to merge Eth1, Eth9 and Eth2 under one R2.
    EXPECT_TRUE(doc.AddDevice(edge, Dev("R2", QPointF(0, 0), {{"Eth9", true}})));
    EXPECT_TRUE(doc.AddDevice(edge, Dev("SW1", QPointF(-40, 80), {}, DeviceKind::Switch)));
    // The empty fromInterface leaves SW1 with no interface from this link, which the
    // visible-interface and whole-map tests rely on.
    EXPECT_TRUE(doc.AddLink(edge, {"SW1", "", "R2", "Eth2"}));
    return doc;
}

} // namespace

TEST(MapDocument, SavedMapReadsBackTheSame)
{
    zctest::ScratchDir dir;
    CZMapDocument doc = Sample();
    QString path = dir.file("maps/task.zmap");
    ASSERT_TRUE(doc.Save(path));
    CZMapDocument back;
    // Starts at -1 so the test can see that Load really writes the count, rather than leaving a
    // zero in place.
    int skipped = -1;
    ASSERT_TRUE(back.Load(path, nullptr, &skipped));
    EXPECT_EQ(skipped, 0);
    // Equal ToData output covers every field at once; the checks below pin concrete values such as
    // the fractional y of 20.5 and the Firewall kind, so a value dropped by both writes alike is
    // still caught.
    EXPECT_EQ(back.ToData(), doc.ToData());
    ASSERT_EQ(back.PageCount(), 2);
    const MapPage& core = *back.Page(0);
    EXPECT_EQ(core.name, QStringLiteral("Core"));
    ASSERT_EQ(core.devices.size(), 2u);
    EXPECT_EQ(core.devices[1].kind, DeviceKind::Firewall);
    EXPECT_EQ(core.devices[1].pos, QPointF(200, 20.5));
    EXPECT_FALSE(core.devices[0].interfaces[1].visible);
    ASSERT_EQ(core.links.size(), 1u);
    EXPECT_EQ(core.links[0].toInterface, QStringLiteral("Eth1"));
}

TEST(MapDocument, VisibleInterfaces)
{
    CZMapDocument doc = Sample();
    const MapPage& core = *doc.Page(0);
    // Listed visible ones, link ends added to the device, hidden ones left out.
    EXPECT_EQ(core.VisibleInterfaces("R1"), (std::vector<QString>{"Gi0/0", "Gi0/1"}));
    // Device lookup ignores case, so "r2" finds R2; R2 lists no interfaces of its own, so Eth1
    // comes only from the link's toInterface.
    EXPECT_EQ(core.VisibleInterfaces("r2"), (std::vector<QString>{"Eth1"}));
    // An unknown device gives an empty list, not an error.
    EXPECT_TRUE(core.VisibleInterfaces("nobody").empty());
    // A link without an interface on one side adds nothing there.
    EXPECT_TRUE(doc.Page(1)->VisibleInterfaces("SW1").empty());
}

TEST(MapDocument, EditsAreChecked)
{
    CZMapDocument doc = Sample();
    struct Case {
        const char* what;
        bool result;
        std::function<bool()> edit;
    };
    // The cases run in order on one document, so the accepted edits (R3, the second link, the
    // rename to EDGE) change the state that later cases see.
    const Case cases[] = {
        {"device name taken, other case", false, [&] { return doc.AddDevice(0, Dev("r1")); }},
        {"empty device name", false, [&] { return doc.AddDevice(0, Dev("  ")); }},
        {"control character in a name", false, [&] { return doc.AddDevice(0, Dev("a\nb")); }},
        {"name too long", false, [&] { return doc.AddDevice(0, Dev(QString(kMaxNameLength + 1, u'x'))); }},
        {"position out of range", false, [&] { return doc.AddDevice(0, Dev("far", QPointF(2e6, 0))); }},
        {"position not a number", false, [&] { return doc.AddDevice(0, Dev("nan", QPointF(std::nan(""), 0))); }},
        {"interface twice", false, [&] { return doc.AddDevice(0, Dev("X", {}, {{"a", true}, {"a", false}})); }},
        {"bad page", false, [&] { return doc.AddDevice(7, Dev("X")); }},
        {"new device", true, [&] { return doc.AddDevice(0, Dev("R3")); }},
        {"link to itself", false, [&] { return doc.AddLink(0, {"R1", "a", "r1", "b"}); }},
        {"link to a device not on the page", false, [&] { return doc.AddLink(0, {"R1", "a", "SW1", "b"}); }},
        {"same link reversed", false, [&] { return doc.AddLink(0, {"R2", "Eth1", "R1", "Gi0/1"}); }},
        {"second link between the same devices", true, [&] { return doc.AddLink(0, {"R1", "Gi0/2", "R2", "Eth2"}); }},
        {"page name taken", false, [&] { return doc.AddPage("core"); }},
        {"rename onto another page", false, [&] { return doc.RenamePage(1, "CORE"); }},
        {"rename to its own name in other case", true, [&] { return doc.RenamePage(1, "EDGE"); }},
        {"move unknown device", false, [&] { return doc.MoveDevice(0, "nobody", QPointF(1, 1)); }},
        {"remove unknown device", false, [&] { return doc.RemoveDevice(0, "nobody"); }},
        {"remove link out of range", false, [&] { return doc.RemoveLink(0, 99); }},
    };
    for (const Case& c : cases) {
        // A snapshot before each edit lets a refused edit be shown to leave the document byte for
        // byte the same.
        QByteArray before = doc.ToData();
        EXPECT_EQ(c.edit(), c.result) << c.what;
        if (!c.result) {
            EXPECT_EQ(doc.ToData(), before) << c.what << ": a refused edit changes nothing";
        }
    }
    // With pages Core and EDGE, the generated name is Page1.
    EXPECT_EQ(doc.NewPageName(), QStringLiteral("Page1"));
}

TEST(MapDocument, RemovingOrRenamingADeviceKeepsLinksConsistent)
{
    CZMapDocument doc = Sample();
    MapDevice renamed = doc.Page(0)->devices[0];
    renamed.name = "Core-R1";
    // The old name is found without regard to case ("r1"), and the rename is carried into the
    // link, whose fromDevice becomes Core-R1.
    ASSERT_TRUE(doc.UpdateDevice(0, "r1", renamed));
    EXPECT_EQ(doc.Page(0)->links[0].fromDevice, QStringLiteral("Core-R1"));
    EXPECT_FALSE(doc.UpdateDevice(0, "Core-R1", Dev("R2"))) << "a rename onto another device is refused";

    // Removing R2 also drops the one link that ended at it; removal acts on page 0 only.
    ASSERT_TRUE(doc.RemoveDevice(0, "R2"));
    EXPECT_TRUE(doc.Page(0)->links.empty());
    EXPECT_EQ(doc.Page(1)->devices.size(), 2u) << "the other page keeps its R2";
}

TEST(MapDocument, BadFilesAreRefusedWithoutChangingTheDocument)
{
    zctest::ScratchDir dir;
    struct Case {
        const char* what;
        QByteArray data;
    };
    // Covers a parse error, an unfinished document, a wrong root element, a missing or newer
    // version attribute, and zero bytes.
    const Case cases[] = {
        {"not XML", "not a map at all"},
        {"truncated", "<?xml version=\"1.0\"?><zmap version=\"1\"><page name=\"A\"><device"},
        {"another document", "<inventory version=\"1\"/>"},
        {"no version", "<zmap><page name=\"A\"/></zmap>"},
        {"newer version", "<zmap version=\"2\"><page name=\"A\"/></zmap>"},
        {"empty file", ""},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh sample, so each failure is measured against the same known state.
        CZMapDocument doc = Sample();
        QByteArray before = doc.ToData();
        QString error;
        EXPECT_FALSE(doc.LoadFromData(c.data, &error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
        EXPECT_EQ(doc.ToData(), before) << c.what;
    }
    CZMapDocument doc;
    QString error;
    // A missing file also fails, and it must report a message too.
    EXPECT_FALSE(doc.Load(dir.file("missing.zmap"), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(MapDocument, OnlyRegularFilesOfASaneSizeAreRead)
{
    zctest::ScratchDir dir;
    CZMapDocument doc = Sample();
    const QString good = dir.file("good.zpage");
    ASSERT_TRUE(CZMapDocument::SavePage(good, *doc.Page(0)));
    // A valid page padded past the limit: sound XML, but no map is that large.
    QByteArray padded = zctest::ReadAll(good);
    ASSERT_FALSE(padded.isEmpty());
    // Adding kMaxMapFileBytes spaces pushes the file past the limit whatever size the saved page
    // had.
    padded.append(QByteArray(kMaxMapFileBytes, ' '));
    const QString big = dir.file("big.zpage");
    ASSERT_TRUE(zctest::WriteAll(big, padded));
    // The buffer is freed once it is on disk, since it is no longer needed.
    padded.clear();
    const QString link = dir.file("zero.zpage");
    // A link to an endless device file: it must be refused by what it is, not by reading until a
    // size limit is reached.
    ASSERT_TRUE(QFile::link("/dev/zero", link));
    const QString fifo = dir.file("fifo.zpage");
    // An ordinary open for reading blocks on a FIFO that has no writer, so this case also shows
    // that the readers return instead of waiting.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    MapPage page;
    EXPECT_TRUE(CZMapDocument::LoadPage(good, page));
    // Each bad path, including the scratch folder itself, is tried with all three readers:
    // LoadPage, Load and the MapUtil page reader.
    for (const QString& path : {big, link, fifo, QStringLiteral("/dev/zero"), dir.path()}) {
        SCOPED_TRACE(path.toStdString());
        MapPage p;
        QString error;
        EXPECT_FALSE(CZMapDocument::LoadPage(path, p, &error));
        EXPECT_FALSE(error.isEmpty());
        CZMapDocument d;
        EXPECT_FALSE(d.Load(path, &error));
        MapDeviceInterfaces devices;
        EXPECT_FALSE(MapUtil::GetDevicesAndInterfaceFromPage(path, devices));
    }
}

TEST(MapDocument, WrongElementsAreSkippedAndCounted)
{
    // Kept from page A: R1 with e0 plus e1 from the link, and R2 with an unknown kind and an
    // infinite x. Dropped: the second e0, the empty interface name, "r1" (R1 in other case), the
    // empty device name, the links to ghost and to R1 itself, page "a" (A in other case) and the
    // empty page name.
    QByteArray xml = R"(<zmap version="1">
      <page name="A">
        <device name="R1" kind="router" x="1" y="2"><interface name="e0"/><interface name="e0"/><interface name=""/></device>
        <device name="r1" kind="switch"/>
        <device name=""/>
        <device name="R2" kind="toaster" x="inf" y="3"/>
        <link from="R1" to="R2" fromInterface="e1"/>
        <link from="R1" to="ghost"/>
        <link from="R1" to="R1"/>
      </page>
      <page name="a"/>
      <page name=""/>
      <page name="B"/>
    </zmap>)";
    CZMapDocument doc;
    int skipped = 0;
    // Load still succeeds despite the bad elements; the counter reports how many were dropped.
    ASSERT_TRUE(doc.LoadFromData(xml, nullptr, &skipped));
    // Two bad interfaces, two bad devices, two bad links, two bad pages.
    EXPECT_EQ(skipped, 8);
    ASSERT_EQ(doc.PageCount(), 2);
    const MapPage& a = *doc.Page(0);
    ASSERT_EQ(a.devices.size(), 2u);
    EXPECT_EQ(a.devices[1].kind, DeviceKind::Other);
    EXPECT_EQ(a.devices[1].pos, QPointF(0, 0)) << "an unusable position is reset";
    // The link end e1 on R1 is added to the device's own interfaces.
    EXPECT_EQ(a.devices[0].interfaces.size(), 2u) << "e0 and the link's e1";
    EXPECT_EQ(doc.Page(1)->name, QStringLiteral("B"));
}

TEST(MapPath, PageFileNames)
{
    struct Case {
        QString page;
        QString file;
    };
    // Separators, reserved characters and control characters become '_', leading and trailing
    // spaces and dots are trimmed, so ".." becomes empty, the length is cut to 120, and non-ASCII
    // letters are kept.
    const Case cases[] = {
        {"Core", "Core"},
        {"Site A / Floor 2", "Site A _ Floor 2"},
        {"a\\b:c*d?e\"f<g>h|i", "a_b_c_d_e_f_g_h_i"},
        {"..", ""},
        {" .hidden. ", "hidden"},
        {"tab\there", "tab_here"},
        {QString(300, u'x'), QString(120, u'x')},
        {QStringLiteral("Caf\u00E9"), QStringLiteral("Caf\u00E9")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CMapPath::PageFileName(c.page), c.file) << c.page.toStdString();

    // Built from the map file path and the folder that holds the page files.
    CMapPath path("/t/map/task.zmap", "/t/mapwork");
    // The page file path is the page folder plus the cleaned page name plus ".zpage".
    EXPECT_EQ(path.GetPageFilePath("Site/1"), QStringLiteral("/t/mapwork/Site_1.zpage"));
    // A name that cleans to empty yields an empty path rather than the folder itself.
    EXPECT_EQ(path.GetPageFilePath(".."), QString());
    EXPECT_TRUE(path.IsPageFileOf("/t/mapwork/Core.zpage"));
    // The path is normalised before it is compared, so "/t/other/../mapwork" counts as the page
    // folder.
    EXPECT_TRUE(path.IsPageFileOf("/t/other/../mapwork/Core.zpage"));
    // Only direct children of the page folder that have the .zpage suffix count.
    EXPECT_FALSE(path.IsPageFileOf("/t/mapwork/sub/Core.zpage"));
    EXPECT_FALSE(path.IsPageFileOf("/t/mapwork/Core.txt"));
    EXPECT_EQ(CMapPath::PageNameFromPath("/t/mapwork/Core.zpage"), QStringLiteral("Core"));
    // An empty map path still works, but an empty page folder yields no path at all.
    EXPECT_EQ(CMapPath("", "/x").GetPageFilePath("A"), QStringLiteral("/x/A.zpage"));
    EXPECT_EQ(CMapPath("/m", "").GetPageFilePath("A"), QString());
}

TEST(MapUtil, DevicesOfAPageAndOfTheWholeMap)
{
    zctest::ScratchDir dir;
    CZMapDocument doc = Sample();
    QString mapFile = dir.file("task.zmap");
    ASSERT_TRUE(doc.Save(mapFile));
    CMapPath path(mapFile, dir.file("unpacked"));
    QString pageFile = path.GetPageFilePath("Core");
    ASSERT_TRUE(CZMapDocument::SavePage(pageFile, *doc.Page(0)));

    MapDeviceInterfaces page;
    ASSERT_TRUE(MapUtil::GetDevicesAndInterfaceFromPage(pageFile, page));
    // The per-page result holds each device's visible interfaces: Mgmt0 is left out and the link
    // end Gi0/1 is included.
    EXPECT_EQ(page, (MapDeviceInterfaces{{"R1", {"Gi0/0", "Gi0/1"}}, {"R2", {"Eth1"}}}));

    // Every page; R2 is on both, with the interfaces of both.
    MapDeviceInterfaces all;
    ASSERT_TRUE(MapUtil::GetDevicesAndInterfaceFromMap(mapFile, all));
    // R2 collects Eth1 from Core, then Eth9 and Eth2 from Edge; SW1 is listed with no interfaces
    // because its link end names none.
    EXPECT_EQ(all, (MapDeviceInterfaces{{"R1", {"Gi0/0", "Gi0/1"}}, {"R2", {"Eth1", "Eth9", "Eth2"}}, {"SW1", {}}}));

    // The stale entry shows that the output is cleared, not appended to.
    MapDeviceInterfaces none{{"stale", {}}};
    // A map file that does not exist counts as success with no devices, while a missing page file
    // is a failure.
    EXPECT_TRUE(MapUtil::GetDevicesAndInterfaceFromMap(dir.file("no-map-yet.zmap"), none));
    EXPECT_TRUE(none.empty()) << "a task without a map has no devices";
    EXPECT_FALSE(MapUtil::GetDevicesAndInterfaceFromPage(dir.file("unpacked/Missing.zpage"), none));
    zctest::WriteAll(dir.file("broken.zmap"), "<zmap");
    EXPECT_FALSE(MapUtil::GetDevicesAndInterfaceFromMap(dir.file("broken.zmap"), none));
    EXPECT_FALSE(MapUtil::GetDevicesAndInterfaceFromPage(QString(), none));
}
