// The task window's timeline commands, with the window, its timeline control and a real task:
// building the strip, review nodes, the nodes' popup-menu commands with scripted answers, the
// control's two messages, data-folder marks reaching the Compare page, saving the strip, and
// collapsing the timeline box.
#include "Baseline.h"
#include "CMCommonUtil.h"
#include "KvEnvironment.h"
#include "KvFileSystem.h"
#include "ScriptedAnswerer.h"
#include "TestUtil.h"
#include "TimelineIds.h"
#include "TimelineTestUtil.h"
#include "ZChange.h"
#include "tasks/DlgChangeManagement.h"
#include "tasks/StepPages.h"
#include "tasks/ZChangeManager.h"
#include "timeline/TimelineCtrl.h"
#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <gtest/gtest.h>

using tltest::Utc;

namespace {

// The window's message box text must match these strings exactly, since the tests compare prompt
// text with them.
const QString kAskDelete = "Are you sure you want to delete the selected node?";
const QString kExecuteRunning = "Execute is running,please stop it first!";
const QString kBenchmarkRunning = "Benchmark is running,please stop it first!";

// Pages of later steps, reduced to what the window asks of them.
class BenchmarkPage : public QWidget, public IBenchmarkPage {
public:
    bool IsBenchmarking() const override { return running; }
    bool IsShowingPast() const override { return past; }
    SYSTEMTIME GetShownPastTime() const override { return shown; }
    // ShowLive clears the shown time and counts calls, so a test can tell the page was sent back
    // to live even when it already showed live.
    void ShowLive() override
    {
        past = false;
        shown = SYSTEMTIME{};
        ++liveCount;
    }
    void ShowPastBenchmark(const SYSTEMTIME& t) override
    {
        past = true;
        shown = t;
    }
    // SetMode is only recorded; DeletingTheShownBenchmarkReturnsThePageToLiveFirst reads it back
    // through GetMode.
    void SetMode(int m) override { mode = m; }
    int GetMode() const override { return mode; }
    // Tests set running directly to make the window see a run in progress; past and shown keep
    // what the last ShowPastBenchmark gave until ShowLive resets them.
    bool running = false;
    bool past = false;
    SYSTEMTIME shown;
    int mode = 0;
    int liveCount = 0;
};

class ExecutePage : public QWidget, public IExecutePage {
public:
    bool IsExecuting() const override { return running; }
    bool IsShowingPast() const override { return past; }
    SYSTEMTIME GetShownPastTime() const override { return shown; }
    void ShowLive() override
    {
        past = false;
        shown = SYSTEMTIME{};
        ++liveCount;
    }
    void ShowPastExecution(const SYSTEMTIME& t) override
    {
        past = true;
        shown = t;
    }
    // Same scheme as BenchmarkPage: running is set by tests, past and shown follow
    // ShowPastExecution and ShowLive.
    bool running = false;
    bool past = false;
    SYSTEMTIME shown;
    int liveCount = 0;
};

class ComparePage : public QWidget, public IComparePage {
public:
    // Every Refresh and SetExecutionTime call is recorded in order, so tests can count calls and
    // read the latest arguments.
    void Refresh(const SYSTEMTIME& a, const SYSTEMTIME& b) override { refreshes.push_back({a, b}); }
    void SetExecutionTime(const SYSTEMTIME& t) override { executionTimes.push_back(t); }
    void SetDataFolder(bool first, const QString& path) override { (first ? firstBox : secondBox) = path; }
    std::vector<std::pair<SYSTEMTIME, SYSTEMTIME>> refreshes;
    std::vector<SYSTEMTIME> executionTimes;
    // The start value "untouched" differs from any path and from an empty string, so a test can
    // tell a box set to an empty path from one never set.
    QString firstBox = "untouched";
    QString secondBox = "untouched";
};

template <class Page>
void RegisterFake(int templateId)
{
    // The factory ignores the change and the window and only parents the new page, so Qt deletes
    // the page together with its parent.
    RegisterStepPage(templateId, [](CZChange*, CDlgChangeManagement*, QWidget* parent) -> QWidget* {
        auto* page = new Page;
        page->setParent(parent);
        return page;
    });
}

class TaskWindowTimeline : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The user data folder and temp root point at this test's scratch folders before the
        // workspace opens, so task files land only there.
        KvFileSystem::SetUserDataFolder(m_user.path());
        CZChange::SetTempRoot(m_temp.path());
        KvEnvironment::Instance()->Reset();
        ASSERT_TRUE(CBaseline::OpenWorkspace(m_dir.file("ws"), true));
        // The fakes are registered before NewTask, so the window builds these pages instead of the
        // real ones for all three steps.
        RegisterFake<BenchmarkPage>(steppage::kBenchmark);
        RegisterFake<ExecutePage>(steppage::kExecute);
        RegisterFake<ComparePage>(steppage::kCompare);
        // Any question or menu with no scripted answer fails the test through this callback
        // instead of waiting for a user.
        m_answers = std::make_unique<ui::ScriptedAnswerer>([](const QString& why) { ADD_FAILURE() << why.toStdString(); });
        m_window = IZChangeManager::Instance()->NewTask();
        ASSERT_NE(m_window, nullptr);
        ASSERT_TRUE(m_window->Create());
        m_task = m_window->GetZChange();
        m_tl = m_window->GetTimelineCtrl();
        ASSERT_NE(m_tl, nullptr);
    }

    void TearDown() override
    {
        // Every open window is walked, not only m_window, because SavedStripComesBackWithTheTask
        // reopens a task in another window.
        if (IZChangeManager* manager = IZChangeManager::Instance()) {
            for (const auto& [path, window] : manager->GetAllTasks()) {
                // Fake runs are stopped and modified flags cleared before CloseAllTasks, which is
                // expected to return true here.
                if (auto* page = dynamic_cast<BenchmarkPage*>(window->GetBenchmarkPage()))
                    page->running = false;
                if (auto* page = dynamic_cast<ExecutePage*>(window->GetExecutePage()))
                    page->running = false;
                if (window->GetZChange())
                    window->GetZChange()->SetModified(false);
            }
            EXPECT_TRUE(manager->CloseAllTasks());
        }
        // Closed windows may be queued for deferred deletion; sending DeferredDelete events runs
        // those deletions now, before the step pages are unregistered.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Every answer a test queued must have been used: one left over means the window skipped a
        // question the test expected.
        EXPECT_EQ(m_answers->PendingAnswers(), 0);
        m_answers.reset();
        for (int id : {steppage::kBenchmark, steppage::kExecute, steppage::kCompare})
            UnregisterStepPage(id);
        // Unregistered after each test because TipClickAndViewLocateReviewNodesOnly registers a
        // handler that captures a local vector by reference.
        UnregisterTaskCommand(taskwin::kIdHistory);
        CBaseline::CloseWorkspace();
        KvEnvironment::Instance()->Reset();
    }

    // A benchmark stored in the task (with its data folder on disk) and its node.
    CBenchmarkPicElement* AddBenchmark(const SYSTEMTIME& t, const QString& folder)
    {
        // The benchmark is stored in the task under time t and its data folder is created on disk,
        // since the Compare page gets an empty box for a benchmark whose folder is gone.
        CBenchmarkInfo info;
        info.SetDataFolderName(folder);
        EXPECT_TRUE(m_task->AddBenchmarkInfo(info, t, QString()));
        EXPECT_TRUE(QDir().mkpath(m_task->GetSpecificDataFolderPathByName(folder)));
        // The node carries m_task as its change and is added straight to the control, so task data
        // and node agree the way the window's commands expect.
        auto* node = static_cast<CBenchmarkPicElement*>(tltest::NewEvent(TM_TYPE_BENCHMARK, t, m_task));
        m_tl->AddElement(node);
        return node;
    }
    CExecutePicElement* AddExecution(const SYSTEMTIME& t)
    {
        // The execution record is keyed by its start time, the same time the node carries, which
        // the delete commands use to find it.
        CExecuteHistory record;
        record.SetStartTime(t);
        EXPECT_TRUE(m_task->AddNewExecuteNode(record));
        auto* node = static_cast<CExecutePicElement*>(tltest::NewEvent(TM_TYPE_EXECUTE, t, m_task));
        m_tl->AddElement(node);
        return node;
    }
    void Select(const SYSTEMTIME& t) { m_tl->SelectElementByTime(t); }
    int Count(int type) const
    {
        int n = 0;
        for (CPictureElement* e : m_tl->GetBody()->GetElements())
            n += e->GetType() == type;
        return n;
    }
    // dynamic_cast gives null while the window has not built that page yet; tests check with
    // ASSERT_NE before using it.
    BenchmarkPage* Bench() const { return dynamic_cast<BenchmarkPage*>(m_window->GetBenchmarkPage()); }
    ExecutePage* Exec() const { return dynamic_cast<ExecutePage*>(m_window->GetExecutePage()); }
    ComparePage* Compare() const { return dynamic_cast<ComparePage*>(m_window->GetComparePage()); }

    zctest::ScratchDir m_user;
    zctest::ScratchDir m_temp;
    zctest::ScratchDir m_dir;
    std::unique_ptr<ui::ScriptedAnswerer> m_answers;
    CDlgChangeManagement* m_window = nullptr;
    CZChange* m_task = nullptr;
    CTimelineCtrl* m_tl = nullptr;
};

} // namespace

TEST_F(TaskWindowTimeline, OpeningANewTaskShowsItsCreation)
{
    EXPECT_TRUE(m_tl->IsCreated());
    EXPECT_TRUE(m_tl->isVisible());
    EXPECT_EQ(m_window->GetTimelineWidget(), m_tl);
    RECT expected;
    // The control's geometry must equal exactly the rectangle the window calculates for it.
    m_window->CalcTimeLineRect(expected);
    EXPECT_EQ(CRect::FromQRect(m_tl->geometry()), CRect(expected));

    // A new task starts with one node only, its creation, whose creator and time come from the
    // change info.
    ASSERT_EQ(m_tl->GetBody()->GetElementCount(), 1);
    auto* create = dynamic_cast<CCreatePicElement*>(m_tl->GetBody()->GetElements()[0]);
    ASSERT_NE(create, nullptr);
    const CChangeInfo info = m_task->GetChangeInfo();
    EXPECT_EQ(create->GetCreator(), info.GetCreatorName());
    EXPECT_EQ(create->GetTime(), info.GetCreateTime());

    // Benchmark, execute and review nodes each get a menu whose target is the window and whose
    // command ids match the menu resource; the creation node gets no menu record.
    for (auto [type, menu] : {std::pair{TM_TYPE_BENCHMARK, IDR_MENU_TM_BENCHMARK}, std::pair{TM_TYPE_EXECUTE, IDR_MENU_TM_EXECUTE},
                              std::pair{TM_TYPE_REVIEW, IDR_MENU_TM_REVIEW}}) {
        const CTimelineElementMenu* record = m_tl->GetElementMenu(type);
        ASSERT_NE(record, nullptr) << type;
        EXPECT_EQ(record->target, static_cast<ui::ICommandTarget*>(m_window));
        ui::CMenu expectedMenu;
        expectedMenu.LoadMenu(menu);
        EXPECT_EQ(record->menu->GetCommandIds(), expectedMenu.GetCommandIds()) << type;
    }
    EXPECT_EQ(m_tl->GetElementMenu(TM_TYPE_CREATE), nullptr);
}

TEST_F(TaskWindowTimeline, ReviewNodesCarryTheirFields)
{
    m_task->SetModified(false);
    // The flag is cleared first so that the modified state can only come from adding the review
    // task.
    m_window->AddNewReviewTaskToTimeline("Peer review", Utc(2024, 5, 1, 9), "ann");
    EXPECT_TRUE(m_task->IsModified());
    m_window->AddNewReviewStatusToTimeline("Peer review", "Approved", Utc(2024, 5, 1, 10), "bob", "fine by me");
    ASSERT_EQ(Count(TM_TYPE_REVIEW), 2);
    auto* task = static_cast<CReviewPicElement*>(m_tl->FindElementByTime(Utc(2024, 5, 1, 9)));
    auto* status = static_cast<CReviewPicElement*>(m_tl->FindElementByTime(Utc(2024, 5, 1, 10)));
    // A task node has IsNewCreate true and no status or note; a status node has it false and
    // carries both.
    EXPECT_TRUE(task->IsNewCreate());
    EXPECT_EQ(task->GetTaskName(), "Peer review");
    EXPECT_TRUE(task->GetStatusName().isEmpty());
    EXPECT_TRUE(task->GetNote().isEmpty());
    EXPECT_EQ(task->GetCreator(), "ann");
    EXPECT_EQ(task->GetChange(), m_task);
    EXPECT_FALSE(status->IsNewCreate());
    EXPECT_EQ(status->GetStatusName(), "Approved");
    EXPECT_EQ(status->GetNote(), "fine by me");
    EXPECT_EQ(status->GetCreator(), "bob");

    // The review dialogs remove nodes through the window of their change.
    m_task->SetModified(false);
    // The second time has no node; only the 10:00 node is removed and the call goes on without
    // complaint.
    CDlgChangeManagement::DeleteNodeFromTimeLine(std::vector<SYSTEMTIME>{Utc(2024, 5, 1, 10), Utc(2030, 1, 1)}, m_task);
    EXPECT_EQ(Count(TM_TYPE_REVIEW), 1);
    EXPECT_TRUE(m_task->IsModified());
    CDlgChangeManagement::DeleteNodeFromTimeLine(Utc(2024, 5, 1, 9), m_task);
    EXPECT_EQ(Count(TM_TYPE_REVIEW), 0);
}

namespace {
// A Peer review task at 09:00 with states at 10:00 (Reviewing) and 11:00 (Approved), plus a
// Security task at 12:00 with no states; the review tests add one matching node for each.
CReviewHistory HistoryWithTaskAndTwoStatuses()
{
    CReviewTask task;
    task.SetTaskName("Peer review");
    task.SetCreateTime(Utc(2024, 5, 1, 9));
    for (int h : {10, 11}) {
        CReviewTaskState state;
        state.SetStatusName(h == 10 ? "Reviewing" : "Approved");
        state.SetTime(Utc(2024, 5, 1, h));
        task.AddState(state);
    }
    CReviewTask other;
    other.SetTaskName("Security");
    other.SetCreateTime(Utc(2024, 5, 1, 12));
    CReviewHistory history;
    history.AddReviewSummaryItem(task);
    history.AddReviewSummaryItem(other);
    return history;
}
} // namespace

TEST_F(TaskWindowTimeline, DeletingAReviewTaskTakesItsStatuses)
{
    m_task->SetReviewSummary(HistoryWithTaskAndTwoStatuses());
    m_window->AddNewReviewTaskToTimeline("Peer review", Utc(2024, 5, 1, 9), "ann");
    m_window->AddNewReviewStatusToTimeline("Peer review", "Reviewing", Utc(2024, 5, 1, 10), "bob", "");
    m_window->AddNewReviewStatusToTimeline("Peer review", "Approved", Utc(2024, 5, 1, 11), "bob", "");
    m_window->AddNewReviewTaskToTimeline("Security", Utc(2024, 5, 1, 12), "cy");

    // "No" changes nothing.
    Select(Utc(2024, 5, 1, 9));
    // The answer is queued before the command, and the command's question consumes it.
    m_answers->AnswerMessageBox(IDNO);
    m_window->OnCommand(ID_TM_DELETE_REVIEW_TASK);
    EXPECT_EQ(Count(TM_TYPE_REVIEW), 4);
    EXPECT_EQ(m_task->GetReviewSummary().GetCount(), 2);
    ASSERT_EQ(m_answers->Prompts().size(), 1u);
    EXPECT_EQ(m_answers->Prompts()[0].text, kAskDelete);
    // MB_TYPEMASK keeps only the button set, so icon and other flag bits do not affect the check.
    EXPECT_EQ(m_answers->Prompts()[0].flags & MB_TYPEMASK, MB_YESNO);

    m_task->SetModified(false);
    m_answers->AnswerMessageBox(IDYES);
    // Yes on the task node removes it and its two status nodes (4 nodes become 1) and drops the
    // task from the summary (2 become 1).
    m_window->OnCommand(ID_TM_DELETE_REVIEW_TASK);
    EXPECT_EQ(Count(TM_TYPE_REVIEW), 1);
    EXPECT_EQ(m_tl->FindElementByTime(Utc(2024, 5, 1, 12))->GetType(), TM_TYPE_REVIEW);
    ASSERT_EQ(m_task->GetReviewSummary().GetCount(), 1);
    EXPECT_EQ(m_task->GetReviewSummary().GetItem(0)->GetTaskName(), "Security");
    EXPECT_TRUE(m_task->IsModified());
}

TEST_F(TaskWindowTimeline, DeletingAReviewStatusTakesOnlyThatNode)
{
    m_task->SetReviewSummary(HistoryWithTaskAndTwoStatuses());
    m_window->AddNewReviewTaskToTimeline("Peer review", Utc(2024, 5, 1, 9), "ann");
    m_window->AddNewReviewStatusToTimeline("Peer review", "Reviewing", Utc(2024, 5, 1, 10), "bob", "");
    m_window->AddNewReviewStatusToTimeline("Peer review", "Approved", Utc(2024, 5, 1, 11), "bob", "");
    Select(Utc(2024, 5, 1, 10));
    m_answers->AnswerMessageBox(IDYES);
    // Deleting a status removes only that node and that state: 3 nodes become 2 and the task keeps
    // only its 11:00 state.
    m_window->OnCommand(ID_TM_DELETE_REVIEW_TASK);
    EXPECT_EQ(Count(TM_TYPE_REVIEW), 2);
    EXPECT_EQ(m_tl->FindElementByTime(Utc(2024, 5, 1, 10)), nullptr);
    const CReviewTask* task = m_task->GetReviewSummary().FindTaskByTime(Utc(2024, 5, 1, 9));
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->GetAllStateTimes(), std::vector<SYSTEMTIME>{Utc(2024, 5, 1, 11)});

    // A command for another kind of node does nothing once answered.
    AddBenchmark(Utc(2024, 5, 2), "bm1");
    Select(Utc(2024, 5, 2));
    // The question is still asked for a benchmark node, consuming this IDYES (teardown checks none
    // is left), but the command then removes nothing.
    m_answers->AnswerMessageBox(IDYES);
    m_window->OnCommand(ID_TM_DELETE_REVIEW_TASK);
    EXPECT_EQ(Count(TM_TYPE_BENCHMARK), 1);
    EXPECT_EQ(Count(TM_TYPE_REVIEW), 2);
}

TEST_F(TaskWindowTimeline, ViewingABenchmarkRefusesWhileARunIsGoing)
{
    AddBenchmark(Utc(2024, 5, 2, 8), "bm1");
    AddExecution(Utc(2024, 5, 2, 9));
    // Make both pages exist, then let each run in turn.
    m_window->OnBnClickedButtonBenchmarkBefore();
    m_window->OnBnClickedButtonExecute();
    m_window->OnBnClickedButtonDefineChange();
    struct Case {
        bool executing;
        bool benchmarking;
        UINT command;
        int nodeHour;
        QString refusal; // empty: the page shows the node
    };
    // With both runs going the two commands name different runs: viewing a benchmark reports the
    // execution, viewing an execution log reports the benchmark.
    const Case cases[] = {
        {true, false, ID_TM_VIEW_CLI_COMMAND_RESULT, 8, kExecuteRunning},
        {false, true, ID_TM_VIEW_CLI_COMMAND_RESULT, 8, kBenchmarkRunning},
        {true, true, ID_TM_VIEW_CLI_COMMAND_RESULT, 8, kExecuteRunning},
        {false, true, ID_TM_VIEW_EXECUTION_LOG, 9, kBenchmarkRunning},
        {true, false, ID_TM_VIEW_EXECUTION_LOG, 9, kExecuteRunning},
        {true, true, ID_TM_VIEW_EXECUTION_LOG, 9, kBenchmarkRunning},
        {false, false, ID_TM_VIEW_CLI_COMMAND_RESULT, 8, QString()},
        {false, false, ID_TM_VIEW_EXECUTION_LOG, 9, QString()},
    };
    for (const Case& c : cases) {
        // Each case starts on the define change page, so a refusal shows as the page staying
        // there.
        m_window->OnBnClickedButtonDefineChange();
        Exec()->running = c.executing;
        Bench()->running = c.benchmarking;
        Select(Utc(2024, 5, 2, c.nodeHour));
        const size_t asked = m_answers->Prompts().size();
        // A refusal is a message box, so OK is queued only for refusal cases; a box in a success
        // case finds no answer and fails through the answerer's callback.
        if (!c.refusal.isEmpty())
            m_answers->AnswerMessageBox(IDOK);
        m_window->OnCommand(c.command);
        if (!c.refusal.isEmpty()) {
            ASSERT_EQ(m_answers->Prompts().size(), asked + 1);
            EXPECT_EQ(m_answers->Prompts().back().text, c.refusal) << c.command;
            EXPECT_EQ(m_window->GetCurrentPage(), m_window->GetDefineChangePage()) << c.command;
        } else {
            EXPECT_EQ(m_answers->Prompts().size(), asked);
            const bool bench = c.command == ID_TM_VIEW_CLI_COMMAND_RESULT;
            EXPECT_EQ(m_window->GetCurrentPage(), bench ? m_window->GetBenchmarkPage() : m_window->GetExecutePage());
            EXPECT_EQ(bench ? Bench()->shown : Exec()->shown, Utc(2024, 5, 2, c.nodeHour));
        }
    }
    // Runs are cleared here as well, so the pages are idle before teardown closes the task.
    Exec()->running = false;
    Bench()->running = false;
}

TEST_F(TaskWindowTimeline, DoubleClickOnNodesOpensTheirPages)
{
    CBenchmarkPicElement* bench = AddBenchmark(Utc(2024, 5, 2, 8), "bm1");
    AddExecution(Utc(2024, 5, 2, 9));
    // Adding nodes may start scroll and bounce animations; driving both timers by hand, at most
    // 300 times, lets them settle so node areas and the scroll position stop changing.
    for (int i = 0; i < 300 && (m_tl->IsScrollAnimating() || m_tl->IsBouncing()); ++i) {
        m_tl->OnTimer(CTimelineCtrl::kTimerScroll);
        m_tl->OnTimer(CTimelineCtrl::kTimerBounce);
    }
    const CRect a = bench->GetArea();
    // Node areas are in strip coordinates; subtracting the scroll position gives the node's middle
    // in control coordinates.
    const CPoint p((a.left + a.right) / 2 - m_tl->GetScrollPos(), (a.top + a.bottom) / 2);
    // The same order a real double click sends: down, up, double click, up.
    m_tl->OnLButtonDown(0, p);
    m_tl->OnLButtonUp(0, p);
    m_tl->OnLButtonDblClk(0, p);
    m_tl->OnLButtonUp(0, p);
    ASSERT_NE(Bench(), nullptr);
    EXPECT_EQ(m_window->GetCurrentPage(), m_window->GetBenchmarkPage());
    EXPECT_EQ(Bench()->shown, Utc(2024, 5, 2, 8));
}

TEST_F(TaskWindowTimeline, DeletingTheShownBenchmarkReturnsThePageToLiveFirst)
{
    AddBenchmark(Utc(2024, 5, 2, 8), "bm1");
    AddBenchmark(Utc(2024, 5, 2, 9), "bm2");
    Select(Utc(2024, 5, 2, 8));
    m_window->OnCommand(ID_TM_VIEW_CLI_COMMAND_RESULT);
    ASSERT_TRUE(Bench()->past);
    // The count is taken here so the later check proves ShowLive was called by the delete and not
    // earlier.
    const int live = Bench()->liveCount;

    m_answers->AnswerMessageBox(IDNO);
    m_window->OnCommand(ID_TM_DEL_BENCHMARK);
    EXPECT_EQ(Count(TM_TYPE_BENCHMARK), 2);
    EXPECT_TRUE(Bench()->past);

    // Another benchmark than the shown one: the page stays.
    Select(Utc(2024, 5, 2, 9));
    // The 09:00 benchmark is not the one shown: it goes, the page keeps showing 08:00 and the task
    // keeps only that time.
    m_answers->AnswerMessageBox(IDYES);
    m_window->OnCommand(ID_TM_DEL_BENCHMARK);
    EXPECT_TRUE(Bench()->past);
    EXPECT_EQ(m_task->GetBenchmarkTime(), std::vector<SYSTEMTIME>{Utc(2024, 5, 2, 8)});

    m_task->SetModified(false);
    Select(Utc(2024, 5, 2, 8));
    m_answers->AnswerMessageBox(IDYES);
    // Deleting the shown benchmark sends the page back to live and the window back to the
    // benchmark-before step before the data is removed.
    m_window->OnCommand(ID_TM_DEL_BENCHMARK);
    EXPECT_FALSE(Bench()->past);
    EXPECT_GT(Bench()->liveCount, live);
    EXPECT_EQ(Bench()->GetMode(), 0); // Benchmark Before
    EXPECT_EQ(m_window->GetCurrentStep(), taskwin::kStepBenchmarkBefore);
    EXPECT_TRUE(m_task->GetBenchmarkTime().empty());
    EXPECT_EQ(Count(TM_TYPE_BENCHMARK), 0);
    EXPECT_TRUE(m_task->IsModified());
}

TEST_F(TaskWindowTimeline, DeletingAnExecutionRefreshesACurrentComparePage)
{
    AddBenchmark(Utc(2024, 5, 2, 8), "bm1");
    AddExecution(Utc(2024, 5, 2, 9));
    AddBenchmark(Utc(2024, 5, 2, 10), "bm2");
    AddExecution(Utc(2024, 5, 2, 11));
    Select(Utc(2024, 5, 2, 9));
    m_window->OnCommand(ID_TM_VIEW_EXECUTION_LOG);
    ASSERT_TRUE(Exec()->past);

    m_answers->AnswerMessageBox(IDYES);
    // Deleting the shown execution sends the execute page back to live and leaves only the 11:00
    // execution.
    m_window->OnCommand(ID_TM_DEL_EXECUTE);
    EXPECT_FALSE(Exec()->past); // back to the live page first
    EXPECT_EQ(m_task->GetExecuteTime(), std::vector<SYSTEMTIME>{Utc(2024, 5, 2, 11)});
    EXPECT_EQ(Count(TM_TYPE_EXECUTE), 1);

    // With the Compare page current, it is refreshed with the marked benchmarks afterwards,
    // whatever kind of node was selected.
    m_window->OnBnClickedButtonCompare();
    ASSERT_NE(Compare(), nullptr);
    // The first mark is cleared and the 10:00 benchmark given the second mark directly, so the
    // refresh below must carry no first time and 10:00 as the second.
    m_window->ClearCompareDatafolder(true);
    static_cast<CBenchmarkPicElement*>(m_tl->FindElementByTime(Utc(2024, 5, 2, 10)))->SetDataFolderMark(2);
    const size_t before = Compare()->refreshes.size();
    Select(Utc(2024, 5, 2, 8));
    m_answers->AnswerMessageBox(IDYES);
    // The selected node is a benchmark, so no execution is deleted, yet the current Compare page
    // is still refreshed once with the marked benchmarks.
    m_window->OnCommand(ID_TM_DEL_EXECUTE);
    ASSERT_EQ(Compare()->refreshes.size(), before + 1);
    EXPECT_EQ(Compare()->refreshes.back().first, SYSTEMTIME{});
    EXPECT_EQ(Compare()->refreshes.back().second, Utc(2024, 5, 2, 10));
    EXPECT_EQ(Count(TM_TYPE_BENCHMARK), 2); // the benchmark was not an execution: nothing deleted
}

TEST_F(TaskWindowTimeline, MarkingDataFoldersMovesTheMarkAndLoadsTheComparePage)
{
    AddBenchmark(Utc(2024, 5, 2, 8), "bm1");
    AddBenchmark(Utc(2024, 5, 2, 9), "bm2");
    // As this test shows, a mark is 0 for none, 1 for the first data folder and 2 for the second.
    auto mark = [&](int hour) {
        return static_cast<CBenchmarkPicElement*>(m_tl->FindElementByTime(Utc(2024, 5, 2, hour)))->GetDataFolderMark();
    };
    Select(Utc(2024, 5, 2, 8));
    m_window->OnCommand(ID_TM_SET_FIRST_DATAFOLDER);
    EXPECT_EQ(mark(8), 1);
    ASSERT_NE(Compare(), nullptr);
    EXPECT_FALSE(Compare()->isVisible()); // made, not shown
    EXPECT_EQ(Compare()->firstBox, m_task->GetSpecificDataFolderPathByName("bm1"));

    Select(Utc(2024, 5, 2, 9));
    // At most one node holds the first mark: setting it on 09:00 moves it away from 08:00, and the
    // first box follows.
    m_window->OnCommand(ID_TM_SET_FIRST_DATAFOLDER);
    EXPECT_EQ(mark(8), 0);
    EXPECT_EQ(mark(9), 1);
    EXPECT_EQ(Compare()->firstBox, m_task->GetSpecificDataFolderPathByName("bm2"));

    Select(Utc(2024, 5, 2, 8));
    // 08:00 takes the second mark, so the data folder times are 09:00 first and 08:00 second.
    m_window->OnCommand(ID_TM_SET_SECOND_DATAFOLDER);
    EXPECT_EQ(mark(8), 2);
    EXPECT_EQ(Compare()->secondBox, m_task->GetSpecificDataFolderPathByName("bm1"));
    SYSTEMTIME first, second;
    m_window->GetDataFolderTimes(first, second);
    EXPECT_EQ(first, Utc(2024, 5, 2, 9));
    EXPECT_EQ(second, Utc(2024, 5, 2, 8));

    // The Compare page's own choices come back to the strip.
    m_window->SetTimeLineDatafolder(Utc(2024, 5, 2, 8), true);
    // Setting the first folder to 08:00 moves the first mark there and clears it from 09:00; 08:00
    // loses its second mark, so after ClearCompareDatafolder(true) no mark is left and both times
    // read as empty.
    EXPECT_EQ(mark(8), 1);
    EXPECT_EQ(mark(9), 0);
    m_window->ClearCompareDatafolder(true);
    EXPECT_EQ(mark(8), 0);
    m_window->SetTimeLineDatafolder(Utc(2030, 1, 1), false); // no such node: nothing
    m_window->GetDataFolderTimes(first, second);
    EXPECT_EQ(first, SYSTEMTIME{});
    EXPECT_EQ(second, SYSTEMTIME{});

    // A benchmark whose data folder is gone loads as none.
    QDir(m_task->GetSpecificDataFolderPathByName("bm2")).removeRecursively();
    // With the data folder removed from disk, the first box is set to an empty path.
    m_window->SetCompareDatafolder(Utc(2024, 5, 2, 9), true);
    EXPECT_TRUE(Compare()->firstBox.isEmpty());
}

TEST_F(TaskWindowTimeline, SelectingAnExecutionLoadsItsBenchmarksIntoCompare)
{
    AddBenchmark(Utc(2024, 5, 2, 8), "before");
    CExecutePicElement* exec = AddExecution(Utc(2024, 5, 2, 9));
    AddBenchmark(Utc(2024, 5, 2, 10), "after");
    for (int i = 0; i < 300 && (m_tl->IsScrollAnimating() || m_tl->IsBouncing()); ++i) {
        m_tl->OnTimer(CTimelineCtrl::kTimerScroll);
        m_tl->OnTimer(CTimelineCtrl::kTimerBounce);
    }
    const CRect a = exec->GetArea();
    const CPoint p((a.left + a.right) / 2 - m_tl->GetScrollPos(), (a.top + a.bottom) / 2);
    // A click on the execution: WM_USER+2 reaches the window through the control.
    m_tl->OnLButtonDown(0, p);
    m_tl->OnLButtonUp(0, p);
    ASSERT_NE(Compare(), nullptr);
    // The benchmark before the execution fills the first box and the one after it the second, even
    // while the Compare page is not current.
    EXPECT_EQ(Compare()->firstBox, m_task->GetSpecificDataFolderPathByName("before"));
    EXPECT_EQ(Compare()->secondBox, m_task->GetSpecificDataFolderPathByName("after"));
    EXPECT_TRUE(Compare()->executionTimes.empty()); // the Compare page is not current

    // With Compare current, the same click also passes the execution's time to the page.
    m_window->OnBnClickedButtonCompare();
    m_tl->OnLButtonDown(0, p);
    m_tl->OnLButtonUp(0, p);
    EXPECT_EQ(Compare()->executionTimes, std::vector<SYSTEMTIME>{Utc(2024, 5, 2, 9)});
    SYSTEMTIME first, second;
    m_window->GetDataFolderTimes(first, second);
    EXPECT_EQ(first, Utc(2024, 5, 2, 8));
    // The window's data folder times now name the two benchmarks around the execution.
    EXPECT_EQ(second, Utc(2024, 5, 2, 10));
}

TEST_F(TaskWindowTimeline, TipClickAndViewLocateReviewNodesOnly)
{
    std::vector<SYSTEMTIME> located;
    // The handler stands in for the history dialog and records the review time the window exposes
    // while it runs.
    RegisterTaskCommand(taskwin::kIdHistory,
                        [&](CDlgChangeManagement& w) { located.push_back(w.GetReviewTimeToLocate()); });
    m_window->AddNewReviewTaskToTimeline("Peer review", Utc(2024, 5, 1, 9), "ann");
    AddBenchmark(Utc(2024, 5, 2, 8), "bm1");
    CPictureElement* review = m_tl->FindElementByTime(Utc(2024, 5, 1, 9));
    CPictureElement* bench = m_tl->FindElementByTime(Utc(2024, 5, 2, 8));

    // WM_USER+1 carries the node pointer in WPARAM; for a benchmark node no command runs.
    m_window->OnMessage(WM_USER + 1, reinterpret_cast<WPARAM>(bench), 0);
    EXPECT_TRUE(located.empty());
    m_window->OnMessage(WM_USER + 1, reinterpret_cast<WPARAM>(review), 0);
    ASSERT_EQ(located.size(), 1u);
    EXPECT_EQ(located[0], Utc(2024, 5, 1, 9));
    // The review time to locate is cleared once the handler returns.
    EXPECT_EQ(m_window->GetReviewTimeToLocate(), SYSTEMTIME{}); // only while the dialog is open

    Select(Utc(2024, 5, 2, 8));
    // With a benchmark selected the view command locates nothing; with the review node selected it
    // runs the handler once.
    m_window->OnCommand(ID_TM_VIEW_REVIEW_TASK);
    EXPECT_EQ(located.size(), 1u);
    Select(Utc(2024, 5, 1, 9));
    m_window->OnCommand(ID_TM_VIEW_REVIEW_TASK);
    EXPECT_EQ(located.size(), 2u);

    // Without the review history dialog nothing visible happens (no question is asked).
    UnregisterTaskCommand(taskwin::kIdHistory);
    // The review node is still selected; with no handler nothing is recorded and no question
    // appears, which the answerer's callback would report.
    m_window->OnCommand(ID_TM_VIEW_REVIEW_TASK);
    EXPECT_EQ(located.size(), 2u);
}

TEST_F(TaskWindowTimeline, RightClickMenuRunsTheWindowsCommand)
{
    CBenchmarkPicElement* bench = AddBenchmark(Utc(2024, 5, 2, 8), "bm1");
    for (int i = 0; i < 300 && (m_tl->IsScrollAnimating() || m_tl->IsBouncing()); ++i) {
        m_tl->OnTimer(CTimelineCtrl::kTimerScroll);
        m_tl->OnTimer(CTimelineCtrl::kTimerBounce);
    }
    const CRect a = bench->GetArea();
    const CPoint p((a.left + a.right) / 2 - m_tl->GetScrollPos(), (a.top + a.bottom) / 2);
    // The menu answer is queued first; the right click on the node opens its menu and the scripted
    // choice runs as the window's command.
    m_answers->AnswerMenu(ID_TM_SET_SECOND_DATAFOLDER);
    m_tl->OnRButtonDown(0, p);
    m_tl->OnRButtonUp(0, p);
    EXPECT_EQ(bench->GetDataFolderMark(), 2);
    ASSERT_NE(Compare(), nullptr);
    EXPECT_EQ(Compare()->secondBox, m_task->GetSpecificDataFolderPathByName("bm1"));
}

TEST_F(TaskWindowTimeline, SavedStripComesBackWithTheTask)
{
    m_window->AddNewReviewTaskToTimeline("Peer review", Utc(2024, 5, 1, 9), "ann");
    AddBenchmark(Utc(2024, 5, 2, 8), "bm1");
    AddExecution(Utc(2024, 5, 2, 9));
    // SaveTimeLine writes to the task's GetTimeLinePath; a separate body reads the file back.
    ASSERT_TRUE(m_window->SaveTimeLine());

    CTimelineBody body(GetPicElementFactory(), nullptr);
    ASSERT_TRUE(body.LoadTimeline(m_task->GetTimeLinePath()));
    ASSERT_EQ(body.GetElementCount(), m_tl->GetBody()->GetElementCount());
    // Loaded elements match the control's body in order, type and area.
    for (int i = 0; i < body.GetElementCount(); ++i) {
        EXPECT_EQ(body.GetElements()[i]->GetType(), m_tl->GetBody()->GetElements()[i]->GetType());
        EXPECT_EQ(body.GetElements()[i]->GetArea(), m_tl->GetBody()->GetElements()[i]->GetArea());
    }

    // Saved and reopened: the window builds the strip from the file, without a second creation node.
    const QString path = m_dir.file("saved.zchange");
    // The path answers the file dialog that DoFileSave opens.
    m_answers->AnswerFile(path);
    ASSERT_TRUE(m_window->DoFileSave());
    const int count = m_tl->GetBody()->GetElementCount();
    // Closing queues the windows for deletion; running deferred deletes before reopening makes
    // sure the old window is gone.
    ASSERT_TRUE(IZChangeManager::Instance()->CloseAllTasks());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    CDlgChangeManagement* reopened = IZChangeManager::Instance()->OpenTask(path.toStdString());
    ASSERT_NE(reopened, nullptr);
    ASSERT_TRUE(reopened->Create());
    CTimelineCtrl* tl = reopened->GetTimelineCtrl();
    ASSERT_NE(tl, nullptr);
    EXPECT_EQ(tl->GetBody()->GetElementCount(), count);
    int creations = 0;
    for (CPictureElement* e : tl->GetBody()->GetElements())
        creations += e->GetType() == TM_TYPE_CREATE;
    // The reopened window builds its strip from the saved file, with the same node count and one
    // creation node.
    EXPECT_EQ(creations, 1);
    EXPECT_NE(tl->FindElementByTime(Utc(2024, 5, 2, 9)), nullptr);
}

TEST_F(TaskWindowTimeline, CollapsingShrinksTheBoxToAFifthAndHidesHistory)
{
    auto* group = ui::Item<QGroupBox>(m_window, taskwin::kIdTimelineGroup);
    QWidget* history = ui::Item<QWidget>(m_window, taskwin::kIdHistory);
    ASSERT_NE(group, nullptr);
    ASSERT_NE(history, nullptr);
    // The full height is taken before collapsing so both sizes can be compared with it.
    const int full = group->height();
    EXPECT_TRUE(history->isVisible());

    auto* button = ui::Item<QAbstractButton>(m_window, taskwin::kIdCollapse);
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_TRUE(m_window->IsTimelineCollapsed());
    // The cast truncates: a box 251 high collapses to 50, since 0.2 × 251 = 50.2.
    EXPECT_EQ(group->height(), static_cast<int>(0.2 * full));
    EXPECT_FALSE(history->isVisible());
    // The strip follows the box; a box this low leaves it no height at all.
    RECT r;
    m_window->CalcTimeLineRect(r);
    const CRect strip(r);
    EXPECT_EQ(m_tl->x(), strip.left);
    EXPECT_EQ(m_tl->width(), strip.Width());
    EXPECT_EQ(m_tl->height(), std::max(0, strip.Height()));

    button->click();
    EXPECT_FALSE(m_window->IsTimelineCollapsed());
    // Expanding restores the earlier height exactly, shows the history again and gives the control
    // the full calculated rectangle.
    EXPECT_EQ(group->height(), full);
    EXPECT_TRUE(history->isVisible());
    m_window->CalcTimeLineRect(r);
    EXPECT_EQ(CRect::FromQRect(m_tl->geometry()), CRect(r));
}
