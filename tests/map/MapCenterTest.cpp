// The map centre and its map window, the page views, and the host's GUI centre.
#include "ControlId.h"
#include "KvFileSystem.h"
#include "Message.h"
#include "MessageBox.h"
#include "ScriptedAnswerer.h"
#include "TestUtil.h"
#include "gui/GuiCenter.h"
#include "map/GuiMapCenter.h"
#include "map/MapCanvas.h"
#include "map/MapDialogs.h"
#include "map/MapPageView.h"
#include "map/MapUtil.h"
#include "map/MapWindow.h"
#include "netdata/NetworkData.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>

using namespace zmap;

namespace {

// Each test gets a scratch directory, a map zip path under work/map and an unzip folder "mapwork".
// ScriptedAnswerer reports whatever it passes to its callback as a test failure.
class MapCenterTest : public ::testing::Test {
protected:
    MapCenterTest() : answers([](const QString& why) { ADD_FAILURE() << why.toStdString(); })
    {
        zipPath = dir.file("work/map/task.zmap");
        unzipPath = dir.file("mapwork");
    }
    ~MapCenterTest() override
    {
        // GuiMapCenter is a singleton, so every map is closed with its edits dropped. No window
        // may carry into the next test.
        GuiMapCenter::Instance()->CloseAll(false);
        QApplication::processEvents(); // windows delete themselves
    }

    CZMapWindow* Open(const QString& page = QString(), GuiMapCenter::PageChangedFn fn = {})
    {
        // Null when the centre opens nothing or returns a widget that is not a CZMapWindow.
        return qobject_cast<CZMapWindow*>(GuiMapCenter::Instance()->OpenMap(zipPath, unzipPath, page, std::move(fn)));
    }

    zctest::ScratchDir dir;
    QString zipPath;
    QString unzipPath;
    ui::ScriptedAnswerer answers;
};

MapDevice Dev(const QString& name, QPointF pos, DeviceKind kind = DeviceKind::Router)
{
    // The device has the given name, kind and position and no interfaces.
    return MapDevice{name, kind, pos, {}};
}

} // namespace

// The page name given to Open is the page file name without ".zpage". The page-changed callback
// receives the full page file path inside the unzip folder.
TEST_F(MapCenterTest, NewMapStartsWithOnePageAndReportsItsPageFile)
{
    std::vector<QString> pages;
    CZMapWindow* w = Open("Site A.zpage", [&pages](const QString& p) { pages.push_back(p); });
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->Document().PageCount(), 1);
    EXPECT_EQ(w->CurrentPageName(), QStringLiteral("Site A"));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0], QDir(unzipPath).filePath("Site A.zpage"));
    EXPECT_TRUE(QFileInfo::exists(pages[0])) << "the page file exists for page views and imports";
    EXPECT_FALSE(QFileInfo::exists(zipPath)) << "an untouched new map is not written";
    EXPECT_FALSE(GuiMapCenter::Instance()->IsMapModified(zipPath));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Map - task"));

    // Opening again gives the same window, on the page asked for.
    ASSERT_TRUE(w->AddPage("Second"));
    // AddPage made "Second" current, as the callback shows, so the Open below must switch back.
    // Page names match regardless of case ("site a" finds "Site A").
    EXPECT_EQ(pages.back(), QDir(unzipPath).filePath("Second.zpage"));
    EXPECT_EQ(Open("site a"), w);
    EXPECT_EQ(w->CurrentPageName(), QStringLiteral("Site A"));
    EXPECT_EQ(ui::Item<QTabBar>(w, CZMapWindow::kIdPageTabs)->count(), 2);
}

// The window's modified flag and the centre's IsMapModified are separate. The window clears its
// flag on its own Save, but the centre keeps the map modified until SaveMap.
TEST_F(MapCenterTest, EditsCountForTheTaskUntilItTakesThem)
{
    GuiMapCenter* center = GuiMapCenter::Instance();
    CZMapWindow* w = Open();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->AddDevice(Dev("R1", QPointF(40, 40))));
    EXPECT_TRUE(center->IsMapModified(zipPath));
    EXPECT_TRUE(w->windowTitle().endsWith('*'));

    // The window's own Save writes the map file, but the task has not been saved with it yet.
    w->OnCommand(ID_ZMAP_SAVE);
    EXPECT_TRUE(QFileInfo::exists(zipPath));
    EXPECT_FALSE(w->IsModified());
    EXPECT_TRUE(center->IsMapModified(zipPath));

    // The task's save takes the map.
    EXPECT_TRUE(center->SaveMap(zipPath));
    EXPECT_FALSE(center->IsMapModified(zipPath));
    CZMapDocument onDisk;
    ASSERT_TRUE(onDisk.Load(zipPath));
    EXPECT_EQ(onDisk.Page(0)->devices.size(), 1u);

    // Saving a map that is not open, or not edited, is nothing to do.
    EXPECT_TRUE(center->SaveMap(dir.file("other.zmap")));
}

TEST_F(MapCenterTest, CloseKeepsOrDropsEdits)
{
    GuiMapCenter* center = GuiMapCenter::Instance();
    std::vector<QString> closed;
    // The listener id is kept so the lambda, which captures a local, is removed before closed goes
    // out of scope. The centre outlives the test.
    int id = center->AddViewClosedListener([&closed](QWidget*, const QString& zip) { closed.push_back(zip); });

    CZMapWindow* w = Open();
    ASSERT_TRUE(w->AddDevice(Dev("R1", QPointF(40, 40))));
    // With keep true, CloseMap writes R1 to the zip, tells the listener the zip path, and clears
    // the modified state without a prompt.
    EXPECT_TRUE(center->CloseMap(zipPath, true));
    EXPECT_FALSE(center->IsMapOpen(zipPath));
    EXPECT_FALSE(center->IsMapModified(zipPath));
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0], zipPath);
    MapDeviceInterfaces devices;
    ASSERT_TRUE(MapUtil::GetDevicesAndInterfaceFromMap(zipPath, devices));
    EXPECT_EQ(devices.size(), 1u);

    w = Open();
    ASSERT_TRUE(w->AddDevice(Dev("R2", QPointF(140, 40))));
    // With keep false, R2 is discarded, so the zip still holds only R1 from the first close.
    EXPECT_TRUE(center->CloseMap(zipPath, false));
    ASSERT_TRUE(MapUtil::GetDevicesAndInterfaceFromMap(zipPath, devices));
    EXPECT_EQ(devices.size(), 1u) << "dropped edits are not written";
    EXPECT_TRUE(answers.Prompts().empty()) << "the map centre closes without asking";
    center->RemoveViewClosedListener(id);
}

TEST_F(MapCenterTest, UserClosingAnEditedMapIsAsked)
{
    GuiMapCenter* center = GuiMapCenter::Instance();
    CZMapWindow* w = Open();
    ASSERT_TRUE(w->AddDevice(Dev("R1", QPointF(40, 40))));

    // Each answer is queued before the command that asks. IDCANCEL leaves the map open, IDYES
    // writes and closes, and IDNO closes without writing.
    answers.AnswerMessageBox(IDCANCEL);
    w->OnCommand(ID_ZMAP_CLOSE);
    EXPECT_TRUE(center->IsMapOpen(zipPath));
    ASSERT_EQ(answers.Prompts().size(), 1u);
    EXPECT_EQ(answers.Prompts()[0].text, QStringLiteral("The map has been modified, do you want to save it?"));
    EXPECT_EQ(answers.Prompts()[0].flags, MB_YESNOCANCEL | MB_ICONQUESTION);

    answers.AnswerMessageBox(IDYES);
    w->OnCommand(ID_ZMAP_CLOSE);
    EXPECT_FALSE(center->IsMapOpen(zipPath));
    EXPECT_TRUE(QFileInfo::exists(zipPath));
    EXPECT_TRUE(center->IsMapModified(zipPath)) << "written, but the task has not taken it";

    w = Open();
    ASSERT_TRUE(w->AddDevice(Dev("R2", QPointF(140, 40))));
    answers.AnswerMessageBox(IDNO);
    w->OnCommand(ID_ZMAP_CLOSE);
    EXPECT_FALSE(center->IsMapOpen(zipPath));
    MapDeviceInterfaces devices;
    ASSERT_TRUE(MapUtil::GetDevicesAndInterfaceFromMap(zipPath, devices));
    // Only R1, written by the IDYES close, is in the file, because R2 was dropped.
    EXPECT_EQ(devices.count("R2"), 0u);
}

TEST_F(MapCenterTest, UnreadableMapIsNotOpened)
{
    // The centre rejects a map whose version attribute is newer than it reads. It shows one
    // message and leaves the bytes untouched.
    ASSERT_TRUE(zctest::WriteAll(zipPath, "<zmap version=\"9\"/>"));
    answers.AnswerMessageBox(IDOK);
    EXPECT_EQ(GuiMapCenter::Instance()->OpenMap(zipPath, unzipPath, QString()), nullptr);
    ASSERT_EQ(answers.Prompts().size(), 1u);
    EXPECT_TRUE(answers.Prompts()[0].text.contains("newer version"));
    EXPECT_EQ(zctest::ReadAll(zipPath), QByteArray("<zmap version=\"9\"/>")) << "the file is left alone";
}

TEST_F(MapCenterTest, OpenMapIsReadLiveByTheMapUtilities)
{
    CZMapWindow* w = Open("Core");
    ASSERT_TRUE(w->AddDevice(Dev("R1", QPointF(40, 40))));
    ASSERT_TRUE(w->AddDevice(Dev("R2", QPointF(200, 40))));
    ASSERT_TRUE(w->AddLink({"R1", "Gi0/0", "R2", "Gi0/1"}));
    MapDeviceInterfaces page;
    // The page file and the zip are read while the window is still open. With one page, both give
    // the same devices and interfaces.
    ASSERT_TRUE(MapUtil::GetDevicesAndInterfaceFromPage(w->CurrentPageFile(), page));
    EXPECT_EQ(page, (MapDeviceInterfaces{{"R1", {"Gi0/0"}}, {"R2", {"Gi0/1"}}}));
    MapDeviceInterfaces all;
    ASSERT_TRUE(MapUtil::GetDevicesAndInterfaceFromMap(zipPath, all));
    EXPECT_EQ(all, page);
}

TEST_F(MapCenterTest, PagesAreAddedRenamedAndDeleted)
{
    std::vector<QString> pages;
    CZMapWindow* w = Open(QString(), [&pages](const QString& p) { pages.push_back(p); });
    // The first page of a new map is named page1 in some case, so this clashes.
    EXPECT_FALSE(w->AddPage("page1")) << "taken, ignoring case";
    EXPECT_FALSE(w->AddPage("..")) << "no file name can stand for it";
    ASSERT_TRUE(w->AddPage("Site/1"));
    // Page names become file names with characters such as '/' and ':' replaced by '_'. Both names
    // would map to Site_1.zpage, so the second is refused.
    EXPECT_FALSE(w->AddPage("Site:1")) << "would share the page file of Site/1";
    EXPECT_EQ(QFileInfo(pages.back()).fileName(), QStringLiteral("Site_1.zpage"));
    ASSERT_TRUE(w->RenameCurrentPage("Branch"));
    EXPECT_EQ(QFileInfo(pages.back()).fileName(), QStringLiteral("Branch.zpage"));

    // The confirmed delete removes Branch and leaves Page1, which the callback reports as current.
    // The next delete hits the last page and only shows a message.
    answers.AnswerMessageBox(IDYES);
    w->OnCommand(ID_ZMAP_DELETE_PAGE);
    EXPECT_EQ(w->Document().PageCount(), 1);
    EXPECT_EQ(QFileInfo(pages.back()).fileName(), QStringLiteral("Page1.zpage"));
    answers.AnswerMessageBox(IDOK);
    w->OnCommand(ID_ZMAP_DELETE_PAGE);
    EXPECT_EQ(answers.MessageTexts().back(), QStringLiteral("A map keeps at least one page."));

    // Saving removes the page files of pages that are gone.
    ASSERT_TRUE(w->Save(true));
    EXPECT_FALSE(QFileInfo::exists(QDir(unzipPath).filePath("Branch.zpage")));
    EXPECT_TRUE(QFileInfo::exists(QDir(unzipPath).filePath("Page1.zpage")));
}

TEST_F(MapCenterTest, CanvasDrawsAndPicksDevicesAndLinks)
{
    CZMapWindow* w = Open();
    ASSERT_TRUE(w->AddDevice(Dev("R1", QPointF(60, 60))));
    ASSERT_TRUE(w->AddDevice(Dev("SW1", QPointF(360, 60), DeviceKind::Switch)));
    ASSERT_TRUE(w->AddLink({"R1", "Gi0/0", "SW1", "Fa0/1"}));
    w->show();
    CMapCanvas* canvas = w->Canvas();
    canvas->resize(600, 300);
    QImage img = canvas->grab().toImage();
    // The lambda reads the grabbed pixel at a page point by mapping it through the canvas's
    // page-to-widget transform.
    auto at = [&](QPointF page) { return img.pixelColor(canvas->PageToWidget().map(page).toPoint()); };
    EXPECT_NE(at(QPointF(60, 60)), QColor(Qt::white)) << "a device symbol is drawn";
    // (210, 60) is the midpoint between R1 at x 60 and SW1 at x 360 on the same row, so it lies on
    // the link line. (210, 200) is off every item.
    EXPECT_NE(at(QPointF(210, 60)), QColor(Qt::white)) << "the link line is drawn";
    EXPECT_EQ(at(QPointF(210, 200)), QColor(Qt::white));

    EXPECT_EQ(canvas->DeviceAt(QPointF(65, 62)), QStringLiteral("R1"));
    // LinkAt gives the link index: 0 one unit from the line, -1 thirty units away.
    EXPECT_EQ(canvas->LinkAt(QPointF(210, 61)), 0);
    EXPECT_EQ(canvas->LinkAt(QPointF(210, 90)), -1);

    // Drag R1 by mouse: the window applies the move.
    QPoint from = canvas->PageToWidget().map(QPointF(60, 60)).toPoint();
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, from);
    // The move event is built by hand so it carries the held left button in its buttons argument.
    QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(30, 50)), canvas->mapToGlobal(QPointF(from + QPoint(30, 50))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &move);
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, from + QPoint(30, 50));
    // A widget drag of (30, 50) moved R1 from (60, 60) to (90, 110), so page and widget offsets
    // match one to one here.
    EXPECT_EQ(w->Document().Page(0)->FindDevice("R1")->pos, QPointF(90, 110));

    // Delete the selected device with its link.
    canvas->SelectDevice("SW1");
    // Deleting the selected SW1 also removes the link that used it, which leaves R1 and no links.
    w->OnCommand(ID_ZMAP_DELETE);
    EXPECT_EQ(w->Document().Page(0)->devices.size(), 1u);
    EXPECT_TRUE(w->Document().Page(0)->links.empty());
}

TEST_F(MapCenterTest, PageViewShowsTheFileAndFollowsTheMap)
{
    CMapPath path(zipPath, unzipPath);
    QString pageFile = path.GetPageFilePath("Core");
    std::unique_ptr<QWidget> parent = std::make_unique<QWidget>();
    // The view is created before the page file exists. It has no page at first and picks the file
    // up once the map opens it.
    auto* view = qobject_cast<CMapPageView*>(GuiCenter::Instance()->GetMapPageView(parent.get(), pageFile, 0));
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->HasPage()) << "no such page yet";
    // An empty page path gives no view at all.
    EXPECT_EQ(GuiCenter::Instance()->GetMapPageView(parent.get(), QString(), 0), nullptr);

    CZMapWindow* w = Open("Core");
    EXPECT_TRUE(view->HasPage()) << "the page file appeared";
    ASSERT_TRUE(w->AddDevice(Dev("R1", QPointF(10, 10))));
    EXPECT_EQ(view->Page().devices.size(), 1u);
    ASSERT_TRUE(GuiMapCenter::Instance()->CloseMap(zipPath, true));
    EXPECT_EQ(view->Page().devices.size(), 1u) << "kept edits are in the page file";
    view->Reload();
    EXPECT_EQ(view->Page().devices.size(), 1u);
}

TEST_F(MapCenterTest, GuiCenterKnowsWhichTaskAMapViewBelongsTo)
{
    GuiCenter* gui = GuiCenter::Instance();
    std::vector<std::pair<QWidget*, QString>> closed;
    gui->SetMapViewClosedHandler([&closed](QWidget* v, const QString& t) { closed.emplace_back(v, t); });
    CZMapWindow* w = Open();
    // The window title takes the task file's base name, "Plan". Task paths match regardless of
    // case.
    gui->SetZChangeMapView(w, "/tasks/Plan.zchange");
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Map - Plan"));
    EXPECT_EQ(gui->FindMapViewOfTask("/TASKS/plan.ZCHANGE"), w);
    // A rename re-points the view.
    gui->SetZChangeMapView(w, "/tasks/renamed.zchange");
    EXPECT_EQ(gui->GetTaskPathOfMapView(w), QStringLiteral("/tasks/renamed.zchange"));
    EXPECT_EQ(gui->FindMapViewOfTask("/tasks/Plan.zchange"), nullptr);
    // A null view is given here, and the later checks still see one view and one handler call.
    gui->SetZChangeMapView(nullptr, "/tasks/x.zchange");

    // Closing the map calls the handler once with the view and its task path, then forgets the
    // pair.
    GuiMapCenter::Instance()->CloseMap(zipPath, false);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].first, w);
    EXPECT_EQ(closed[0].second, QStringLiteral("/tasks/renamed.zchange"));
    EXPECT_EQ(gui->FindMapViewOfTask("/tasks/renamed.zchange"), nullptr);

    // A view that goes away without closing is forgotten too.
    auto* other = new QWidget;
    gui->SetZChangeMapView(other, "/tasks/other.zchange");
    EXPECT_EQ(gui->FindMapViewOfTask("/tasks/other.zchange"), other);
    // Deleting a registered widget removes its entry without calling the closed handler.
    delete other;
    EXPECT_EQ(gui->FindMapViewOfTask("/tasks/other.zchange"), nullptr);
    EXPECT_EQ(closed.size(), 1u);
    gui->SetMapViewClosedHandler({});
}

TEST_F(MapCenterTest, ChangeDocumentNeedsARegisteredProducer)
{
    GuiCenter* gui = GuiCenter::Instance();
    auto* fake = reinterpret_cast<CZChange*>(0x1000); // never dereferenced by the centre
    answers.AnswerMessageBox(IDOK);
    // With no producer registered, the centre refuses and explains why in a message box.
    EXPECT_FALSE(gui->ProduceChangeDocument(fake, nullptr));
    EXPECT_EQ(answers.MessageTexts().back(),
              QStringLiteral("Change documents cannot be produced: the document service is not available."));
    CZChange* given = nullptr;
    gui->SetChangeDocumentProducer([&given](CZChange* c, QWidget*) {
        given = c;
        return true;
    });
    EXPECT_TRUE(gui->ProduceChangeDocument(fake, nullptr));
    EXPECT_EQ(given, fake);
    // A null change is refused even with a producer set.
    EXPECT_FALSE(gui->ProduceChangeDocument(nullptr, nullptr));
    gui->SetChangeDocumentProducer({});
}

namespace {
class MainWindowStandIn : public QWidget, public ui::IMessageTarget {
public:
    LRESULT OnMessage(UINT msg, WPARAM w, LPARAM l) override
    {
        received.push_back({msg, w, l});
        return 0;
    }
    struct Msg {
        UINT msg;
        WPARAM w;
        LPARAM l;
    };
    std::vector<Msg> received;
};
} // namespace

TEST_F(MapCenterTest, HelpRequestsGoToTheMainWindowOrTheHelpHandler)
{
    GuiCenter* gui = GuiCenter::Instance();
    std::vector<DWORD> handled;
    gui->SetHelpHandler([&handled](DWORD c) { handled.push_back(c); });
    {
        MainWindowStandIn main;
        gui->SetMainWindow(&main);
        EXPECT_EQ(gui->GetMainWindow(), &main);
        // With a main window set, the request arrives after the event loop runs as WM_COMMANDHELP,
        // with 1 in wParam and the topic in lParam. The help handler is not called.
        ASSERT_TRUE(gui->PostHelpRequest(0x2114E));
        QApplication::processEvents();
        ASSERT_EQ(main.received.size(), 1u);
        EXPECT_EQ(main.received[0].msg, WM_COMMANDHELP);
        EXPECT_EQ(main.received[0].w, 1u);
        EXPECT_EQ(main.received[0].l, 0x2114E);
        EXPECT_TRUE(handled.empty());
    }
    // The main window was destroyed at the end of the block, so the centre reports none. Help then
    // goes to the handler, called from the event loop.
    EXPECT_EQ(gui->GetMainWindow(), nullptr) << "held weakly";
    ASSERT_TRUE(gui->PostHelpRequest(0x60009));
    EXPECT_TRUE(handled.empty()) << "answered from the event loop, not at once";
    QApplication::processEvents();
    EXPECT_EQ(handled, std::vector<DWORD>{0x60009});
    gui->SetHelpHandler({});
}

TEST_F(MapCenterTest, HelpTopicsComeFromTheResourceFolder)
{
    QString old = KvFileSystem::GetSystemResourceFolder();
    KvFileSystem::SetSystemResourceFolder(dir.path());
    answers.AnswerMessageBox(IDOK);
    // The resource folder has no help file yet, so a message names the topic in hex.
    GuiCenter::Instance()->ShowHelp(0x2114E, nullptr);
    EXPECT_EQ(answers.MessageTexts().back(), QStringLiteral("No help is installed for this topic (0x2114E)."));

    // The help file name is the topic in lower-case hex: 0x2114E reads help/0x2114e.html. The
    // browser is created as a child of the given parent.
    ASSERT_TRUE(zctest::WriteAll(dir.file("help/0x2114e.html"), "<h1>Summary step</h1>"));
    QWidget parent;
    GuiCenter::Instance()->ShowHelp(0x2114E, &parent);
    auto browsers = parent.findChildren<QTextBrowser*>();
    ASSERT_EQ(browsers.size(), 1);
    EXPECT_TRUE(browsers[0]->toPlainText().contains("Summary step"));
    KvFileSystem::SetSystemResourceFolder(old);
}

TEST(MapDialogs, DeviceDialogReadsInterfacesAndRefusesBadInput)
{
    ui::ScriptedAnswerer answers([](const QString& why) { ADD_FAILURE() << why.toStdString(); });
    MapDevice existing{"R1", DeviceKind::Switch, QPointF(), {{"Gi0/0", true}, {"Mgmt0", false}}};
    CDlgMapDevice dlg(&existing, {});
    auto* ifs = ui::Item<QPlainTextEdit>(&dlg, CDlgMapDevice::kIdInterfaces);
    ASSERT_NE(ifs, nullptr);
    // Hidden interfaces are listed with a " (hidden)" suffix, and GetDevice reads the suffix back
    // as visible false.
    EXPECT_EQ(ifs->toPlainText(), QStringLiteral("Gi0/0\nMgmt0 (hidden)"));
    MapDevice d = dlg.GetDevice();
    EXPECT_EQ(d.kind, DeviceKind::Switch);
    ASSERT_EQ(d.interfaces.size(), 2u);
    EXPECT_FALSE(d.interfaces[1].visible);

    ifs->setPlainText("Gi0/0\n\nGi0/0");
    answers.AnswerMessageBox(IDOK);
    dlg.accept();
    // A result of 0 after accept() means the dialog refused and stayed open.
    EXPECT_EQ(dlg.result(), 0) << "a repeated interface keeps the dialog open";
    EXPECT_EQ(answers.MessageTexts().back(), QStringLiteral("The interface Gi0/0 is listed twice."));

    ifs->setPlainText("Gi0/0\nGi0/1");
    // A name of only spaces is refused in the same way. With a real name the dialog accepts.
    ui::Item<QComboBox>(&dlg, CDlgMapDevice::kIdName)->setCurrentText("   ");
    answers.AnswerMessageBox(IDOK);
    dlg.accept();
    EXPECT_EQ(dlg.result(), 0);
    ui::Item<QComboBox>(&dlg, CDlgMapDevice::kIdName)->setCurrentText("R9");
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.GetDevice().name, QStringLiteral("R9"));
}

namespace {

std::shared_ptr<CNetworkData> InventoryWithASwitch()
{
    // The inventory has a switch SW1 with one addressed Vlan10 interface plus three ports, and a
    // firewall FW1 with one interface, "outside".
    auto gni = std::make_shared<CNetworkData>();
    DeviceSetting sw;
    sw.setHostname("SW1");
    sw.setSubType(DeviceSubType::Switch);
    gni->AddDevice(sw, {{"Vlan10", "10.10.10.11/24", "management"}},
                   {{"FastEthernet0/1", 10}, {"FastEthernet0/2", 10}, {"GigabitEthernet0/1", 1}});
    DeviceSetting fw;
    fw.setHostname("FW1");
    fw.setSubType(DeviceSubType::Firewall);
    gni->AddDevice(fw, {{"outside", "", ""}});
    return gni;
}

QStringList Names(const std::vector<zmap::MapInterface>& ifs)
{
    // Names returns the interface names in list order.
    QStringList out;
    for (const zmap::MapInterface& i : ifs)
        out << i.name;
    return out;
}

} // namespace

TEST(MapAddDevice, InventoryGivesTheKindAndEveryInterfaceAndSwitchPort)
{
    const auto gni = InventoryWithASwitch();
    MapDevice known;
    // Lookup ignores case and returns the inventory's spelling, "SW1". The interfaces are the
    // addressed ones first, then the switch ports, in inventory order.
    ASSERT_TRUE(CZMapWindow::LookupInventoryDevice(*gni, "sw1", known));
    EXPECT_EQ(known.name, "SW1");
    EXPECT_EQ(known.kind, DeviceKind::Switch);
    EXPECT_EQ(Names(known.interfaces),
              QStringList({"Vlan10", "FastEthernet0/1", "FastEthernet0/2", "GigabitEthernet0/1"}));
    ASSERT_TRUE(CZMapWindow::LookupInventoryDevice(*gni, "FW1", known));
    EXPECT_EQ(known.kind, DeviceKind::Firewall);
    EXPECT_FALSE(CZMapWindow::LookupInventoryDevice(*gni, "R9", known));

    // The dialog fills kind and interfaces as the name is chosen or typed, and leaves what the
    // user set by hand.
    auto lookup = [gni](const QString& name, MapDevice& d) { return CZMapWindow::LookupInventoryDevice(*gni, name, d); };
    // The dialog calls lookup as the name changes. It replaces kind and interfaces it filled
    // itself but keeps an interface list the user typed.
    CDlgMapDevice dlg(nullptr, {"FW1", "SW1"}, nullptr, lookup);
    auto* name = ui::Item<QComboBox>(&dlg, CDlgMapDevice::kIdName);
    auto* ifs = ui::Item<QPlainTextEdit>(&dlg, CDlgMapDevice::kIdInterfaces);
    name->setCurrentText("SW1");
    EXPECT_EQ(dlg.GetDevice().kind, DeviceKind::Switch);
    EXPECT_EQ(Names(dlg.GetDevice().interfaces),
              QStringList({"Vlan10", "FastEthernet0/1", "FastEthernet0/2", "GigabitEthernet0/1"}));
    name->setCurrentText("FW1"); // the filled list follows the name
    EXPECT_EQ(dlg.GetDevice().kind, DeviceKind::Firewall);
    EXPECT_EQ(Names(dlg.GetDevice().interfaces), QStringList({"outside"}));
    ifs->setPlainText("typed0");
    name->setCurrentText("SW1"); // typed interfaces stay
    EXPECT_EQ(Names(dlg.GetDevice().interfaces), QStringList({"typed0"}));
    EXPECT_EQ(dlg.GetDevice().kind, DeviceKind::Switch);
}

TEST_F(MapCenterTest, LongInterfaceListsWrapUnderTheirDevice)
{
    // Forty-eight interface names wrap into a column a few lines high under the switch. The bounds
    // must stay within 200 wide and the symbol height plus six text lines.
    CZMapWindow* w = Open();
    MapDevice sw = Dev("SW1", QPointF(100, 100), DeviceKind::Switch);
    for (int i = 1; i <= 48; ++i)
        sw.interfaces.push_back({QStringLiteral("FastEthernet0/%1").arg(i), true});
    ASSERT_TRUE(w->AddDevice(sw));
    MapDevice few = Dev("R1", QPointF(400, 100));
    few.interfaces = {{"Gi0/0", true}, {"Gi0/1", true}};
    ASSERT_TRUE(w->AddDevice(few));
    CMapCanvas* canvas = w->Canvas();
    const QFontMetricsF fm(canvas->font());
    const QRectF many = canvas->DeviceBounds(*w->Document().Page(0)->FindDevice("SW1"));
    const QRectF two = canvas->DeviceBounds(*w->Document().Page(0)->FindDevice("R1"));
    // A column a few lines high, not one line as wide as 48 names.
    EXPECT_LE(many.width(), 200.0);
    EXPECT_GT(many.height(), two.height());
    EXPECT_LE(many.height(), CMapCanvas::kSymbolHeight + 6 * fm.height());
    // R1 is 300 units to the right, and its bounds must not overlap the switch's wrapped labels.
    EXPECT_FALSE(many.intersects(two)) << "neighbours' labels stay clear";
}
