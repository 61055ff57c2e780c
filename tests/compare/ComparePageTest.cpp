// The Compare page in a real task window: which benchmarks an execution selects, the execution
// box after a refresh, the timeline's data-folder marks, the Compare button's refusals, the
// configuration root left out of route comparisons, and the views' notification.
#include "compare/ComboBoxExecutionTime.h"
#include "compare/DlgZChangeCompareFile.h"

#include "Baseline.h"
#include "CMCommonUtil.h"
#include "KvEnvironment.h"
#include "KvFileSystem.h"
#include "ScriptedAnswerer.h"
#include "TestUtil.h"
#include "ZChange.h"
#include "datafolder/ComboBoxDataFolder.h"
#include "compare/CompareCmdBatchDlg.h"
#include "compare/CompareConfigBatchDlg.h"
#include "compare/CompareTablesDlg.h"
#include "compare/RoutingTableDifBatchDlg.h"
#include "datafolder/KvDataFolderManager.h"
#include "tasks/DlgChangeManagement.h"
#include "tasks/StepPages.h"
#include "tasks/ZChangeManager.h"
#include "timeline/PicElementFactory.h"
#include "timeline/PicElements.h"
#include "timeline/TimelineCtrl.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

// Builds a UTC stamp on one fixed day from hour and minute, so each test can lay out executions
// and benchmarks by the clock.
SYSTEMTIME Utc(int h, int mi = 0)
{
    SYSTEMTIME t;
    t.wYear = 2026;
    t.wMonth = 3;
    t.wDay = 4;
    t.wHour = std::uint16_t(h);
    t.wMinute = std::uint16_t(mi);
    return t;
}

// The two refusals the Compare button shows in message boxes.
const QString kSelect = "Please select a DataFolder!";
const QString kDifferent = "You should select two different DataFolders to compare.";

// Runs each test in a new workspace with one new task window from the task manager, its timeline,
// and device R1 in category Change1.
class ComparePage : public ::testing::Test {
protected:
    void SetUp() override
    {
        KvFileSystem::SetUserDataFolder(m_user.path());
        CZChange::SetTempRoot(m_temp.path());
        KvEnvironment::Instance()->Reset();
        ASSERT_TRUE(CBaseline::OpenWorkspace(m_dir.file("ws"), true));
        // The Compare step must be registered, or the task window cannot open the page.
        ASSERT_TRUE(IsStepPageRegistered(steppage::kCompare));
        m_answers = std::make_unique<ui::ScriptedAnswerer>([](const QString& why) { ADD_FAILURE() << why.toStdString(); });
        m_window = IZChangeManager::Instance()->NewTask();
        ASSERT_NE(m_window, nullptr);
        ASSERT_TRUE(m_window->Create());
        m_task = m_window->GetZChange();
        m_tl = m_window->GetTimelineCtrl();
        ASSERT_TRUE(m_task->AddDeviceToCategory("Change1", 1, "R1"));
    }

    void TearDown() override
    {
        if (IZChangeManager* manager = IZChangeManager::Instance()) {
            for (const auto& [path, window] : manager->GetAllTasks())
                if (window->GetZChange())
                    window->GetZChange()->SetModified(false);
            EXPECT_TRUE(manager->CloseAllTasks());
        }
        // Windows closed with deleteLater are destroyed before the answerer is checked and
        // released.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Every queued answer must have been used by a message box.
        EXPECT_EQ(m_answers->PendingAnswers(), 0);
        m_answers.reset();
        CBaseline::CloseWorkspace();
        KvEnvironment::Instance()->Reset();
    }

    // A benchmark of the task: its record, its data folder (type 7) and its timeline node.
    QString AddBenchmark(const SYSTEMTIME& t, const QString& name)
    {
        // Registers the benchmark record, adds a type 7 data folder under the task's change folder
        // and adds a timeline node at the same time. It returns the folder path, or an empty
        // string if the folder was not created.
        CBenchmarkInfo info;
        info.SetDataFolderName(name);
        EXPECT_TRUE(m_task->AddBenchmarkInfo(info, t, QString()));
        KvDataFolder* folder = nullptr;
        QString error;
        EXPECT_TRUE(KvDataFolderManager::Instance()->AddCatalogDataFolder(7, m_task->GetChangeDataFolderPath(), "task",
                                                                          name, folder, &error))
            << error.toStdString();
        CPictureElement* node = GetPicElementFactory()->CreateElement(TM_TYPE_BENCHMARK, nullptr, m_task);
        node->SetTime(t);
        m_tl->AddElement(node);
        return folder ? folder->GetDataFolderPath() : QString();
    }
    void AddExecution(const SYSTEMTIME& t)
    {
        // Registers the execution in the task's history and puts a node for it on the timeline at
        // the same time.
        CExecuteHistory record;
        record.SetStartTime(t);
        EXPECT_TRUE(m_task->AddNewExecuteNode(record));
        CPictureElement* node = GetPicElementFactory()->CreateElement(TM_TYPE_EXECUTE, nullptr, m_task);
        node->SetTime(t);
        m_tl->AddElement(node);
    }
    CDlgZChangeCompareFile* OpenPage()
    {
        // The Compare button opens the page and also refreshes it, so a second call picks up newly
        // added executions.
        m_window->OnBnClickedButtonCompare();
        auto* page = dynamic_cast<CDlgZChangeCompareFile*>(m_window->GetComparePage());
        EXPECT_NE(page, nullptr);
        return page;
    }
    static QString Name(CComboBoxDataFolder* box)
    {
        KvDataFolder* f = box->GetCurrentFolder();
        return f ? f->GetName() : QString();
    }
    int Mark(const SYSTEMTIME& t) const
    {
        // Returns -1 when no benchmark node lies at t; otherwise 0 means unmarked, 1 the first box
        // and 2 the second, as the tests below show.
        auto* node = dynamic_cast<CBenchmarkPicElement*>(m_tl->FindElementByTime(t));
        return node ? node->GetDataFolderMark() : -1;
    }
    static void Pick(CComboBoxDataFolder* box, const QString& path)
    {
        // Setting the folder from code does not emit activated in Qt, so the signal is emitted by
        // hand to run the page's user-choice handling.
        box->InitDataFolder(KvDataFolderManager::Instance()->GetDataFolderByPath(path));
        emit box->activated(box->currentIndex());
    }
    static void Write(const QString& path, const QByteArray& text)
    {
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(zctest::WriteAll(path, text));
    }

    zctest::ScratchDir m_user, m_temp, m_dir;
    std::unique_ptr<ui::ScriptedAnswerer> m_answers;
    CDlgChangeManagement* m_window = nullptr;
    CZChange* m_task = nullptr;
    CTimelineCtrl* m_tl = nullptr;
};

} // namespace

TEST_F(ComparePage, IsAChildOfTheTaskWindowWithItsControls)
{
    CDlgZChangeCompareFile* page = OpenPage();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->isWindow());
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(page->window(), m_window);
    for (int id : {1, 7173, 7171, 2626, 7169, 2627, 7170, 2628, 1460})
        EXPECT_NE(ui::Item<QWidget>(page, id), nullptr) << id;
    QTabWidget* tab = page->GetTab();
    ASSERT_EQ(tab->count(), 4);
    EXPECT_EQ(tab->tabText(0), "Configuration Files");
    EXPECT_EQ(tab->tabText(1), "Route Tables");
    EXPECT_EQ(tab->tabText(2), "CLI Commands");
    EXPECT_EQ(tab->tabText(3), "Tables");
    EXPECT_EQ(tab->currentIndex(), 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(tab->widget(i)->isWindow());
    EXPECT_FALSE(page->GetRouteView()->isWindow());
    // The page hides the views' tool bars; the switch for ignored lines stays within reach.
    auto* ignore = ui::Item<QCheckBox>(page, compareview::kIdIgnoreVolatile);
    ASSERT_NE(ignore, nullptr);
    EXPECT_TRUE(ignore->isVisibleTo(page));
    EXPECT_TRUE(ignore->isChecked());
    EXPECT_FALSE(ui::Item<QWidget>(page, compareview::kIdToolBar)->isVisibleTo(page));
}

TEST_F(ComparePage, BenchmarksAroundTheSelectedExecution)
{
    // Timeline: B1 8:00, execution 9:00, B2 10:00, B3 10:30, execution 11:00, B4 12:00, B5 13:00.
    AddBenchmark(Utc(8), "B1");
    AddExecution(Utc(9));
    AddBenchmark(Utc(10), "B2");
    AddBenchmark(Utc(10, 30), "B3");
    AddExecution(Utc(11));
    AddBenchmark(Utc(12), "B4");
    AddBenchmark(Utc(13), "B5");
    CDlgZChangeCompareFile* page = OpenPage();
    ASSERT_NE(page, nullptr);
    CComboBoxExecutionTime* box = page->GetExecutionTimeBox();
    ASSERT_EQ(box->count(), 2);
    // Newest first, and the newest chosen: the latest benchmark before it and the latest after.
    EXPECT_EQ(box->currentIndex(), 0);
    EXPECT_EQ(Name(page->GetFirstBox()), "B3");
    EXPECT_EQ(Name(page->GetSecondBox()), "B5");
    EXPECT_EQ(Mark(Utc(10, 30)), 1);
    EXPECT_EQ(Mark(Utc(13)), 2);

    // The earlier execution: a benchmark lies before the next execution, so "after" stops there.
    box->setCurrentIndex(1);
    emit box->activated(1);
    EXPECT_EQ(Name(page->GetFirstBox()), "B1");
    EXPECT_EQ(Name(page->GetSecondBox()), "B3");
    EXPECT_EQ(Mark(Utc(8)), 1);
    EXPECT_EQ(Mark(Utc(10, 30)), 2);
    EXPECT_EQ(Mark(Utc(13)), 0);

    // The static helper the document export uses gives the same answer.
    CComboBoxDataFolder first, second;
    // The two flags report whether each box received a folder; both boxes are filled as on the
    // page.
    const auto flags = CDlgZChangeCompareFile::CalcDataFolderDiff(Utc(9), first, second, m_task);
    EXPECT_TRUE(flags.first && flags.second);
    EXPECT_EQ(Name(&first), "B1");
    EXPECT_EQ(Name(&second), "B3");
}

TEST_F(ComparePage, WithoutABenchmarkBetweenTheLatestAfterWins)
{
    // No benchmark lies between 9:00 and 10:00, so the box after runs past 10:00 to B2 at 11:00.
    AddBenchmark(Utc(8), "B1");
    AddExecution(Utc(9));
    AddExecution(Utc(10));
    AddBenchmark(Utc(11), "B2");
    CComboBoxDataFolder first, second;
    CDlgZChangeCompareFile::CalcDataFolderDiff(Utc(9), first, second, m_task);
    EXPECT_EQ(Name(&first), "B1");
    EXPECT_EQ(Name(&second), "B2");
    // Nothing before the first benchmark: that box holds no folder; the next execution (9:00)
    // bounds "after" since B1 lies before it.
    CDlgZChangeCompareFile::CalcDataFolderDiff(Utc(7), first, second, m_task);
    // Nothing precedes 7:00, so the first box holds no folder.
    EXPECT_EQ(first.GetCurrentFolder(), nullptr);
    EXPECT_EQ(Name(&second), "B1");
}

TEST_F(ComparePage, TaskWithoutExecutions)
{
    AddBenchmark(Utc(8), "B1");
    CDlgZChangeCompareFile* page = OpenPage();
    ASSERT_NE(page, nullptr);
    // With no execution to anchor them, both boxes stay unset even though B1 is offered.
    EXPECT_EQ(page->GetExecutionTimeBox()->count(), 0);
    EXPECT_EQ(page->GetFirstBox()->GetCurrentFolder(), nullptr);
    EXPECT_EQ(page->GetSecondBox()->GetCurrentFolder(), nullptr);
    EXPECT_GE(page->GetFirstBox()->count(), 1); // listed, not chosen
    // A refresh with invalid times chooses nothing and leaves B1 unmarked.
    page->Refresh(CCMCommonUtil::GetInvalidSysTime(), CCMCommonUtil::GetInvalidSysTime());
    EXPECT_EQ(page->GetFirstBox()->GetCurrentFolder(), nullptr);
    EXPECT_EQ(Mark(Utc(8)), 0);
}

TEST_F(ComparePage, RefreshKeepsTheChosenExecutionOnTop)
{
    AddExecution(Utc(9));
    AddExecution(Utc(10));
    AddExecution(Utc(11));
    CDlgZChangeCompareFile* page = OpenPage();
    ASSERT_NE(page, nullptr);
    CComboBoxExecutionTime* box = page->GetExecutionTimeBox();
    // Items run newest first (11, 10, 9), so 9:00 is index 2.
    page->SetExecutionTime(Utc(9));
    EXPECT_EQ(box->currentIndex(), 2);
    AddExecution(Utc(12));
    // After the refresh the chosen 9:00 moves to the top and the others stay newest first: 9, 12,
    // 11, 10.
    m_window->OnBnClickedButtonCompare(); // refreshes with the marks (none)
    ASSERT_EQ(box->count(), 4);
    std::vector<SYSTEMTIME> order;
    for (int i = 0; i < 4; ++i) {
        SYSTEMTIME t;
        ASSERT_TRUE(box->GetItemTime(i, t));
        order.push_back(t);
    }
    EXPECT_EQ(order, (std::vector<SYSTEMTIME>{Utc(9), Utc(12), Utc(11), Utc(10)}));
    EXPECT_EQ(box->currentIndex(), 0);
    // The text is the local time of the UTC stamp.
    EXPECT_EQ(box->itemText(0), CCMCommonUtil::TransoformSystimeForUI(CCMCommonUtil::UTCToSystemTime(Utc(9))));
    // An unknown time leaves the selection alone.
    page->SetExecutionTime(Utc(3));
    EXPECT_EQ(box->currentIndex(), 0);
}

TEST_F(ComparePage, MarksFollowTheBoxesBothWays)
{
    const QString b1 = AddBenchmark(Utc(8), "B1");
    const QString b2 = AddBenchmark(Utc(9), "B2");
    KvDataFolder* live = nullptr;
    // A type 1 folder that does not belong to the task, used to test clearing a mark.
    ASSERT_TRUE(KvDataFolderManager::Instance()->AddCatalogDataFolder(1, {}, {}, "Live one", live));
    CDlgZChangeCompareFile* page = OpenPage();
    ASSERT_NE(page, nullptr);

    Pick(page->GetFirstBox(), b1);
    EXPECT_EQ(Mark(Utc(8)), 1);
    Pick(page->GetSecondBox(), b2);
    EXPECT_EQ(Mark(Utc(9)), 2);
    // A folder that is not a benchmark of this task clears the mark of its box only.
    Pick(page->GetFirstBox(), live->GetDataFolderPath());
    EXPECT_EQ(Mark(Utc(8)), 0);
    EXPECT_EQ(Mark(Utc(9)), 2);
    EXPECT_EQ(Name(page->GetFirstBox()), "Live one");

    // The timeline's command loads the box.
    m_tl->SelectElementByTime(Utc(8));
    // The timeline's selected node at 8:00 loads B1 into the first box.
    m_window->OnTMSetFirstDataFolder();
    EXPECT_EQ(Name(page->GetFirstBox()), "B1");
    // And a refresh with marked times loads both boxes from them.
    page->GetFirstBox()->InitDataFolder(nullptr);
    page->GetSecondBox()->InitDataFolder(nullptr);
    // The boxes follow the order of the arguments, not time order: 9:00 fills the first box with
    // B2 and 8:00 fills the second with B1.
    page->Refresh(Utc(9), Utc(8));
    EXPECT_EQ(Name(page->GetFirstBox()), "B2");
    EXPECT_EQ(Name(page->GetSecondBox()), "B1");
}

TEST_F(ComparePage, CompareRefusesMissingOrEqualFolders)
{
    const QString b1 = AddBenchmark(Utc(8), "B1");
    CDlgZChangeCompareFile* page = OpenPage();
    ASSERT_NE(page, nullptr);
    // Each refusal shows a message box, so an OK answer is queued before every click.
    m_answers->AnswerMessageBox(IDOK);
    page->OnBnClickedCompare();
    EXPECT_EQ(m_answers->MessageTexts(), QStringList{kSelect});

    Pick(page->GetFirstBox(), b1);
    m_answers->AnswerMessageBox(IDOK);
    page->OnBnClickedCompare();
    EXPECT_EQ(m_answers->MessageTexts().last(), kSelect); // the second box is empty

    Pick(page->GetSecondBox(), b1);
    m_answers->AnswerMessageBox(IDOK);
    // The real button reaches the same handler and refuses the same folder in both boxes.
    ui::Item<QPushButton>(page, CDlgZChangeCompareFile::kIdCompare)->click();
    EXPECT_EQ(m_answers->MessageTexts().last(), kDifferent);
    // A refused comparison leaves the configuration view without results.
    EXPECT_TRUE(page->GetConfigView()->GetResults().empty());
}

TEST_F(ComparePage, ComparesAndLeavesRoutesOutForTheConfigurationRoot)
{
    const QString b1 = AddBenchmark(Utc(8), "B1");
    const QString b2 = AddBenchmark(Utc(9), "B2");
    // Each pair of files differs in one line: the interface address, the route's next hop, the
    // show version text and the MAC port.
    Write(b1 + "/R1.config", "hostname R1\ninterface Gi0/0\n ip address 10.0.0.1 255.255.255.0\n");
    Write(b2 + "/R1.config", "hostname R1\ninterface Gi0/0\n ip address 10.0.0.9 255.255.255.0\n");
    Write(b1 + "/R1.route", "Gateway of last resort is not set\nS    10.1.0.0/16 [1/0] via 10.0.0.2\n");
    Write(b2 + "/R1.route", "Gateway of last resort is not set\nS    10.1.0.0/16 [1/0] via 10.0.0.3\n");
    Write(b1 + "/R1/show version.txt", "Version 1\n");
    Write(b2 + "/R1/show version.txt", "Version 2\n");
    Write(b1 + "/R1.mac", "Vlan Mac Address Type Ports\n  10  0011.2233.4455  DYNAMIC  Gi1/0/1\n");
    Write(b2 + "/R1.mac", "Vlan Mac Address Type Ports\n  10  0011.2233.4455  DYNAMIC  Gi1/0/2\n");
    CDlgZChangeCompareFile* page = OpenPage();
    ASSERT_NE(page, nullptr);
    Pick(page->GetFirstBox(), b1);
    Pick(page->GetSecondBox(), b2);
    page->OnBnClickedCompare();
    ASSERT_EQ(page->GetConfigView()->GetResults().size(), 1u);
    // The changed address line counts as one added line.
    EXPECT_EQ(page->GetConfigView()->GetResults()[0].diff.added, 1);
    ASSERT_EQ(page->GetRouteView()->GetResults().size(), 1u);
    EXPECT_EQ(page->GetRouteView()->GetResults()[0].diff.changed.size(), 1u);
    ASSERT_EQ(page->GetCmdView()->GetResults().size(), 1u);
    EXPECT_EQ(page->GetTablesView()->GetResults(devtables::TableKind::Mac).at(0).diff.changed.size(), 1u);
    // Each view reported back: the tabs carry their counts.
    EXPECT_EQ(page->GetTab()->tabText(0), "Configuration Files (1)");
    EXPECT_EQ(page->GetTab()->tabText(1), "Route Tables (1)");
    EXPECT_EQ(page->GetTab()->tabText(2), "CLI Commands (1)");
    EXPECT_EQ(page->GetTab()->tabText(3), "Tables (1)");

    // The workspace's configuration folder as the first data folder: routes are not compared.
    const QString root = KvRoot::Instance()->GetConfigRootFolder();
    ASSERT_FALSE(root.isEmpty());
    Write(root + "/R1.config", "hostname R1\n");
    KvDataFolder rootFolder(root, "Baseline", KvDataFolder::TypeImport, {}, 0);
    // Writing the manifest lets the root be looked up as a data folder when the box is set.
    ASSERT_TRUE(rootFolder.WriteManifest());
    Pick(page->GetFirstBox(), root);
    page->OnBnClickedCompare();
    ASSERT_EQ(page->GetConfigView()->GetResults().size(), 1u);
    EXPECT_EQ(page->GetConfigView()->GetResults()[0].diff.added, 2);
    EXPECT_TRUE(page->GetRouteView()->GetResults().empty());
    EXPECT_TRUE(page->GetRouteView()->GetStatusText().contains("not compared"));
    // With routes skipped, the Route Tables tab loses its count.
    EXPECT_EQ(page->GetTab()->tabText(1), "Route Tables");
}

TEST_F(ComparePage, ViewNotificationIsAnswered)
{
    CDlgZChangeCompareFile* page = OpenPage();
    ASSERT_NE(page, nullptr);
    // The notification is answered with 1 whether or not a view is passed, and without results the
    // CLI Commands tab keeps its plain title.
    EXPECT_EQ(ui::SendMessage(page, CDlgZChangeCompareFile::kMsgViewNotify, 0, 0), 1);
    EXPECT_EQ(ui::SendMessage(page, CDlgZChangeCompareFile::kMsgViewNotify, 1,
                              reinterpret_cast<LPARAM>(static_cast<QWidget*>(page->GetCmdView()))),
              1);
    EXPECT_EQ(page->GetTab()->tabText(2), "CLI Commands");
}
