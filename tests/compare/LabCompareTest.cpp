// The comparison views on data folders made by real retrievals of the in-process lab, before and
// after a configlet pushed over a CLI session: a configuration diff, added, removed and changed
// routes, a MAC address that moved to the other uplink, a lost neighbour and a port that stopped
// blocking.
#include "LabFixture.h"

#include "CMCommonUtil.h"
#include "ZChange.h"
#include "compare/CompareCmdBatchDlg.h"
#include "datafolder/ComboBoxDataFolder.h"
#include "compare/DlgZChangeCompareFile.h"
#include "compare/CompareConfigBatchDlg.h"
#include "compare/CompareTablesDlg.h"
#include "compare/RoutingTableDifBatchDlg.h"
#include "cli/CliSession.h"
#include "datafolder/KvDataFolderManager.h"
#include "retrieval/SeedRouterAssistant.h"

#include "ScriptedAnswerer.h"
#include "timeline/TimelineIds.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QThread>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include "tasks/DlgChangeManagement.h"
#include "tasks/ZChangeManager.h"
#include "timeline/PicElementFactory.h"
#include "timeline/PicElements.h"
#include "timeline/TimelineCtrl.h"

namespace {

using namespace accesstest;

// R1 hangs off SW2; SW2 has two uplinks to SW1, the spanning-tree root, and blocks the second.
std::string CompareLab()
{
    return "lab compare-test\n"
           "credentials lab\n"
           "  user admin password " + std::string(kLoginPassword) + "\n"
           "  enable-secret " + std::string(kEnableSecret) + "\n"
           "device R1\n  kind router\n  config\n"
           "    interface GigabitEthernet0/0\n     ip address 10.0.0.1 255.255.255.0\n     no shutdown\n"
           "    ip route 10.8.0.0 255.255.0.0 10.0.0.2\n"
           "    ip route 10.9.0.0 255.255.0.0 10.0.0.2\n"
           "  end\n"
           "device SW1\n  kind switch\n  config\n    spanning-tree vlan 1 priority 4096\n  end\n"
           "device SW2\n  kind switch\n"
           "link R1 Gi0/0 SW2 Gi1/0/1\n"
           "link SW1 Gi1/0/23 SW2 Gi1/0/23\n"
           "link SW1 Gi1/0/24 SW2 Gi1/0/24\n";
}

// Counts failed results reported by a retrieval run or a CLI command. Successes are ignored, so a
// run is clean exactly when failures stays 0. The counter is atomic, so increments made from any
// thread are not lost.
class Shower : public CResultShower {
public:
    void ShowRetrievalResult(int, unsigned, bool ok) override { failures += ok ? 0 : 1; }
    void ShowCliCommandResult(const QString&, const QString&, bool ok) override { failures += ok ? 0 : 1; }
    std::atomic<int> failures{0};
};

class LabCompare : public LabAccess {
protected:
    // The seed-router assistant is a shared instance. Its task is stopped, and waited for with a
    // bound, before the base fixture tears the lab down, so no retrieval is still running against
    // devices that are going away.
    void TearDown() override
    {
        CSeedRouterAssistant::instance()->AsynStopTask();
        CSeedRouterAssistant::instance()->WaitForFinished(20000);
        LabAccess::TearDown();
    }

    // A benchmark of the three devices into a new data folder, as the benchmark page runs it.
    QString Benchmark(const QString& name, const QString& parent = {})
    {
        // AddCatalogDataFolder fills folder and error. Without a parent, the folder goes under the
        // fixture directory's task/data. A failed add leaves folder null, and the empty path
        // returned below is what callers test with isEmpty.
        KvDataFolder* folder = nullptr;
        QString error;
        EXPECT_TRUE(KvDataFolderManager::Instance()->AddCatalogDataFolder(
            7, parent.isEmpty() ? m_dir.file("task/data") : parent, "Task", name, folder, &error))
            << error.toStdString();
        if (!folder)
            return {};
        CSeedRouterAssistant* a = CSeedRouterAssistant::instance();
        Shower shower;
        // The shower must outlive the run, because failures are read right after Run returns.
        EXPECT_TRUE(a->StartSeedRouterTask(&shower, true));
        // All six kinds of table are requested, plus "show version" as a CLI command. The version
        // output is what the command comparison later expects to show no difference.
        const unsigned all = RetrieveFlag::Config | RetrieveFlag::Route | RetrieveFlag::Arp | RetrieveFlag::Mac |
                             RetrieveFlag::Cdp | RetrieveFlag::Stp;
        for (int i = 0; i < int(m_deviceNames.size()); ++i) {
            const QString device = QString::fromStdString(m_deviceNames[std::size_t(i)]);
            // A layer-2 switch has no route table to retrieve.
            const unsigned flags = device.startsWith("SW") ? (all & ~RetrieveFlag::Route) : all;
            // The task index is the device's position in m_deviceNames, so each device gets its
            // own retrieval task.
            a->AddRetriveTask(i, flags, device, {}, {"show version"}, {}, {});
        }
        // The data set is set after the tasks are added and before Run, so the results are written
        // into the new folder.
        a->SetCurrentDataSet(folder->GetDataFolderPath());
        EXPECT_TRUE(a->Run(3, true, false));
        // Any failed retrieval or command counts here, so a benchmark with partly missing files
        // fails the test, not just the comparison.
        EXPECT_EQ(shower.failures, 0);
        return folder->GetDataFolderPath();
    }

    // Sends one configlet over a fresh CLI session: it enters configuration mode, runs each line
    // in order and then runs "end". A failed ASSERT returns only from Push and not from the test,
    // which then fails through its later checks.
    void Push(const QString& device, const QStringList& lines)
    {
        CCliSession s(Setting(device));
        QString error;
        ASSERT_TRUE(s.Open(error)) << error.toStdString();
        std::string out;
        ASSERT_TRUE(s.RunCommand("configure terminal", out, error)) << error.toStdString();
        // The failing line and the device's output are streamed into the message, which shows
        // which configlet line the device refused.
        for (const QString& line : lines)
            ASSERT_TRUE(s.RunCommand(line, out, error)) << line.toStdString() << ": " << out;
        ASSERT_TRUE(s.RunCommand("end", out, error)) << error.toStdString();
        s.Close();
    }
};

// Returns the first changed record whose key before the change equals key, or nullptr when no
// changed record has that key. Added and removed records are not searched.
const devtables::CRecordChange* FindChange(const devtables::CTableDiff& d, const std::string& key)
{
    for (const auto& c : d.changed)
        if (c.before.keyText == key)
            return &c;
    return nullptr;
}

} // namespace

TEST_F(LabCompare, ViewsFindWhatTheConfigletChanged)
{
    ASSERT_TRUE(StartLab(CompareLab()));
    AnswerSecrets(kLoginPassword, kEnableSecret);
    // Each Benchmark call reads all three devices into a new folder. The before folder is read
    // before any configlet is pushed.
    const QString before = Benchmark("Before");
    ASSERT_FALSE(before.isEmpty());
    Push("R1", {"no ip route 10.8.0.0 255.255.0.0 10.0.0.2", "no ip route 10.9.0.0 255.255.0.0 10.0.0.2",
                "ip route 10.9.0.0 255.255.0.0 10.0.0.3", "ip route 10.7.0.0 255.255.0.0 10.0.0.2"});
    // Shutting SW1's first uplink makes SW2 use its second uplink, which was blocked before. The
    // MAC, CDP and STP checks below all follow from this one change.
    Push("SW1", {"interface GigabitEthernet1/0/23", "shutdown"});
    const QString after = Benchmark("After");
    const QStringList devices{"R1", "SW1", "SW2"};

    QWidget owner;
    CCompareConfigBatchDlg config;
    config.CreateDlg(&owner);
    // The after folder is passed first and the before folder second. The same order is used for
    // every view in this test.
    ASSERT_TRUE(config.ShowBatchConfigResult(after, before, devices));
    const auto& configs = config.GetResults();
    ASSERT_EQ(configs.size(), 3u);
    // Changed first: R1 and SW1; SW2's configuration did not change.
    EXPECT_EQ(configs[0].device, "R1");
    EXPECT_EQ(configs[0].status, foldercompare::EntryStatus::Changed);
    EXPECT_EQ(configs[0].diff.added, 2);
    EXPECT_EQ(configs[0].diff.removed, 2);
    EXPECT_GE(configs[0].diff.ignored, 1) << "the configuration-change time stamp is left out";
    EXPECT_EQ(configs[1].device, "SW1");
    EXPECT_EQ(configs[1].diff.added, 1);
    EXPECT_EQ(configs[2].device, "SW2");
    EXPECT_EQ(configs[2].status, foldercompare::EntryStatus::Unchanged);
    // The difference count is the number of devices with a changed configuration, here R1 and SW1.
    EXPECT_EQ(config.GetDifferenceCount(), 2);
    const QString report = config.GetReportText();
    EXPECT_TRUE(report.contains("== R1: Changed (2 added, 2 removed)")) << report.toStdString();
    EXPECT_TRUE(report.contains("\n+ip route 10.7.0.0 255.255.0.0 10.0.0.2\n"));
    EXPECT_TRUE(report.contains("== SW2: Unchanged"));
    // Without the switch the time stamp lines count as changes too.
    config.SetIgnoreVolatileLines(false);
    // The results are computed again with the volatile lines counted. Index 0 is assumed to still
    // be R1, and its count of added lines rises above the two real route lines.
    EXPECT_GT(config.GetResults()[0].diff.added, 2);
    config.SetIgnoreVolatileLines(true);

    CRoutingTableDifBatchDlg routes;
    routes.CreateDlg(&owner);
    // Only R1 was read with a route table, because Benchmark leaves out the route flag for the SW
    // devices.
    ASSERT_TRUE(routes.CompareRouteTables(after, before, devices, 0, 1));
    const foldercompare::CTableFileCompare* r1 = nullptr;
    for (const auto& c : routes.GetResults())
        if (c.device == "R1")
            r1 = &c;
    ASSERT_NE(r1, nullptr);
    // textFallback false means both route files were parsed as tables, so the keyed lists below
    // are filled, not a text diff.
    ASSERT_FALSE(r1->diff.textFallback);
    ASSERT_EQ(r1->diff.added.size(), 1u);
    EXPECT_EQ(r1->diff.added[0].keyText, "10.7.0.0/16");
    ASSERT_EQ(r1->diff.removed.size(), 1u);
    EXPECT_EQ(r1->diff.removed[0].keyText, "10.8.0.0/16");
    const devtables::CRecordChange* hop = FindChange(r1->diff, "10.9.0.0/16");
    ASSERT_NE(hop, nullptr);
    EXPECT_EQ(hop->fields, std::vector<std::string>{"next_hops"});
    EXPECT_EQ(hop->after.Value("next_hops"), "10.0.0.3");
    EXPECT_GE(r1->diff.unchanged, 2u); // the connected and local routes
    // The view lists R1 and shows its routes.
    ASSERT_GE(routes.GetItemList()->topLevelItemCount(), 1);
    EXPECT_EQ(routes.GetItemList()->topLevelItem(0)->text(0), "R1");

    CCompareTablesDlg tables;
    tables.CreateDlg(&owner);
    // Every table kind is compared in one call. GetResults then picks the results of one kind.
    ASSERT_TRUE(tables.ShowBatchTableResult(after, before, devices));
    // R1's MAC address moved from SW1's first uplink to its second.
    const foldercompare::CTableFileCompare* sw1Mac = nullptr;
    for (const auto& c : tables.GetResults(devtables::TableKind::Mac))
        if (c.device == "SW1")
            sw1Mac = &c;
    ASSERT_NE(sw1Mac, nullptr);
    ASSERT_FALSE(sw1Mac->diff.textFallback);
    bool moved = false;
    // The move counts only when ports is the sole changed field and the port goes from Gi1/0/23 to
    // Gi1/0/24, which is the path R1's frames take once SW2 forwards on its second uplink.
    for (const auto& c : sw1Mac->diff.changed)
        moved = moved || (c.fields == std::vector<std::string>{"ports"} && c.before.Value("ports") == "Gi1/0/23" &&
                          c.after.Value("ports") == "Gi1/0/24");
    EXPECT_TRUE(moved) << sw1Mac->diff.changed.size() << " changed MAC entries";
    // SW1 lost its neighbour on the port it shut; SW2's blocked uplink now forwards.
    for (const auto& c : tables.GetResults(devtables::TableKind::Cdp)) {
        // Only SW1's CDP result is checked. Its lost neighbour is the record for the port it shut,
        // and the neighbour's port ID carries the same number because of how the lab links are
        // wired.
        if (c.device != "SW1")
            continue;
        ASSERT_EQ(c.diff.removed.size(), 1u);
        EXPECT_EQ(c.diff.removed[0].Value("port_id"), "GigabitEthernet1/0/23");
    }
    bool unblocked = false;
    // Any changed SW2 record going from BLK to FWD passes. Which VLAN or port it is does not
    // matter.
    for (const auto& c : tables.GetResults(devtables::TableKind::Stp))
        if (c.device == "SW2")
            for (const auto& ch : c.diff.changed)
                unblocked = unblocked || (ch.before.Value("state") == "BLK" && ch.after.Value("state") == "FWD");
    EXPECT_TRUE(unblocked);
    // R1's ARP entries aged between the reads (or not): no difference either way.
    for (const auto& c : tables.GetResults(devtables::TableKind::Arp))
        if (c.device == "R1")
            EXPECT_EQ(c.status, foldercompare::EntryStatus::Unchanged);

    CCompareCmdBatchDlg cmds;
    cmds.CreateDlg(&owner);
    ASSERT_TRUE(cmds.ShowBatchCmdResult(after, before, devices));
    EXPECT_EQ(cmds.GetResults().size(), 3u);
    // Three results, one per device, and none of them differs, because the uptime in show version
    // is not counted.
    EXPECT_EQ(cmds.GetDifferenceCount(), 0) << "show version differs only in its uptime";
}

// The Compare page of a task whose benchmarks before and after an execution are real lab reads:
// opening the step picks both benchmarks, Compare fills every tab.
TEST_F(LabCompare, ComparePageOnRealBenchmarks)
{
    ASSERT_TRUE(StartLab(CompareLab()));
    AnswerSecrets(kLoginPassword, kEnableSecret);
    // Any call of this callback fails the test with the reason it gives, so a dialog that asks
    // something unexpected does not block the run.
    ui::ScriptedAnswerer answers([](const QString& why) { ADD_FAILURE() << why.toStdString(); });
    CDlgChangeManagement* window = IZChangeManager::Instance()->NewTask();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->Create());
    CZChange* task = window->GetZChange();
    // All three devices go into category "Change1". The compare page is expected to compare these
    // devices.
    for (const char* d : {"R1", "SW1", "SW2"})
        ASSERT_TRUE(task->AddDeviceToCategory("Change1", 1, d));
    // Adds a timeline element of the given type at time t. The element's time is what
    // FindElementByTime looks up later.
    auto node = [&](int type, const SYSTEMTIME& t) {
        CPictureElement* e = GetPicElementFactory()->CreateElement(type, nullptr, task);
        e->SetTime(t);
        window->GetTimelineCtrl()->AddElement(e);
    };
    // Registers a benchmark entry at the current UTC time, reads the devices into a folder named
    // after it under the task's change data folder, and places its timeline node at the same time.
    // The time is returned so the node can be found again.
    auto benchmark = [&](const QString& name) {
        const SYSTEMTIME t = CCMCommonUtil::GetCurrentUTCTime();
        CBenchmarkInfo info;
        info.SetDataFolderName(name);
        EXPECT_TRUE(task->AddBenchmarkInfo(info, t, QString()));
        Benchmark(name, task->GetChangeDataFolderPath());
        node(TM_TYPE_BENCHMARK, t);
        return t;
    };
    const SYSTEMTIME before = benchmark("Benchmark before");
    // The pauses keep the before benchmark, the execution and the after benchmark at distinct
    // times, so ordering and lookups by time cannot mix them up.
    QThread::msleep(20);
    CExecuteHistory run;
    run.SetStartTime(CCMCommonUtil::GetCurrentUTCTime());
    ASSERT_TRUE(task->AddNewExecuteNode(run));
    node(TM_TYPE_EXECUTE, run.GetStartTime());
    Push("R1", {"no ip route 10.8.0.0 255.255.0.0 10.0.0.2", "ip route 10.7.0.0 255.255.0.0 10.0.0.2"});
    Push("SW1", {"interface GigabitEthernet1/0/23", "shutdown"});
    QThread::msleep(20);
    const SYSTEMTIME after = benchmark("Benchmark after");

    // Opening the compare step is expected to preselect both benchmarks without any user choice.
    window->OnBnClickedButtonCompare();
    auto* page = dynamic_cast<CDlgZChangeCompareFile*>(window->GetComparePage());
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->GetFirstBox()->GetCurrentFolder(), nullptr);
    ASSERT_NE(page->GetSecondBox()->GetCurrentFolder(), nullptr);
    EXPECT_EQ(page->GetFirstBox()->GetCurrentFolder()->GetName(), "Benchmark before");
    EXPECT_EQ(page->GetSecondBox()->GetCurrentFolder()->GetName(), "Benchmark after");
    auto mark = [&](const SYSTEMTIME& t) {
        // The element at t is cast to a benchmark element without a check. The two times passed in
        // are benchmark times.
        return static_cast<CBenchmarkPicElement*>(window->GetTimelineCtrl()->FindElementByTime(t))->GetDataFolderMark();
    };
    // Marks 1 and 2 tie the two timeline nodes to the first and second folder boxes.
    EXPECT_EQ(mark(before), 1);
    EXPECT_EQ(mark(after), 2);
    ui::Item<QPushButton>(page, CDlgZChangeCompareFile::kIdCompare)->click();
    // A tab's count is the number of differing entries: two configurations (R1 and SW1) and one
    // route table (R1). The CLI tab has no count because show version does not differ. The Tables
    // count is not fixed because aging entries can vary.
    EXPECT_EQ(page->GetTab()->tabText(0), "Configuration Files (2)");
    EXPECT_EQ(page->GetTab()->tabText(1), "Route Tables (1)");
    EXPECT_EQ(page->GetTab()->tabText(2), "CLI Commands");
    EXPECT_TRUE(page->GetTab()->tabText(3).startsWith("Tables ("));

    // For the documentation: ZC_SCREENSHOT=<png> saves a picture of the window on this page
    // (ZC_SCREENSHOT_TAB: which tab, the first by default).
    const QByteArray shot = qgetenv("ZC_SCREENSHOT");
    if (!shot.isEmpty()) {
        window->resize(1400, 940);
        // An unset or non-numeric ZC_SCREENSHOT_TAB reads as 0, so the first tab is shown.
        page->GetTab()->setCurrentIndex(qEnvironmentVariableIntValue("ZC_SCREENSHOT_TAB"));
        // Pending layout and paint events are handled first, so the grab shows the window at its
        // new size and tab.
        QCoreApplication::processEvents();
        EXPECT_TRUE(window->grab().save(QString::fromLocal8Bit(shot)));
        const QByteArray hold = qgetenv("ZC_SCREENSHOT_HOLD_MS");
        if (!hold.isEmpty()) {
            QEventLoop loop;
            // A local event loop keeps the window on screen and responsive for the given number of
            // milliseconds. A value that is not a number reads as 0 and ends the loop at once.
            QTimer::singleShot(hold.toInt(), &loop, &QEventLoop::quit);
            loop.exec();
        }
    }
    // With the task marked unmodified, closing it finds nothing to save.
    task->SetModified(false);
    EXPECT_TRUE(IZChangeManager::Instance()->CloseAllTasks());
    // Objects queued for deferred deletion by closing the tasks are deleted now, inside the test,
    // not after it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
