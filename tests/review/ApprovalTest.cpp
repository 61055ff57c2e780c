// The approval gate before Execute, and review tasks added by the program.
#include "ReviewFixture.h"

#include "CMCommonUtil.h"
#include "ReviewTaskProperty.h"
#include "ZChange.h"
#include "review/ReviewOps.h"
#include "tasks/StepPages.h"

#include <QFileInfo>

using namespace reviewtest;

namespace {

// Each test starts from the filled catalogue with Approved marked as approving under both Peer
// review and Security, so only the approval rule and the history vary.
class Approval : public ReviewTest {
protected:
    void SetUp() override
    {
        ReviewTest::SetUp();
        FillCatalogue();
        ASSERT_TRUE(Cat()->SetApprovingStatus("Peer review", "Approved", true));
        ASSERT_TRUE(Cat()->SetApprovingStatus("Security", "Approved", true));
    }
    // Builds a review task of the given type created at 08:00 on the given day of June 2024, with
    // one status per pair, each dated that day at the given hour.
    static CReviewTask Task(const QString& type, int day, std::vector<std::pair<QString, int>> statuses)
    {
        CReviewTask t;
        t.SetTaskName(type);
        t.SetAuthor("ann");
        t.SetCreateTime(Utc(2024, 6, day, 8));
        for (const auto& [name, hour] : statuses) {
            CReviewTaskState s;
            s.SetStatusName(name);
            s.SetAuthor("bob");
            s.SetTime(Utc(2024, 6, day, hour));
            t.AddState(s);
        }
        return t;
    }
    // Replaces the change's whole review summary with the given tasks.
    void SetHistory(std::vector<CReviewTask> tasks)
    {
        CReviewHistory h;
        for (const CReviewTask& t : tasks)
            h.AddReviewSummaryItem(t);
        m_task->SetReviewSummary(h);
    }
    // Clears refusal first so a message from an earlier call cannot pass for a new one, then asks
    // whether Execute may run on Change1 in the given direction.
    bool Gate(QString& refusal, int direction = 0)
    {
        refusal.clear();
        return CheckExecuteGates(*m_task, "Change1", direction, refusal);
    }
};

} // namespace

TEST_F(Approval, OffByDefaultAndThenEveryTaskNeedsAnApprovingLatestStatus)
{
    QString why;
    EXPECT_FALSE(Cat()->IsApprovalRequired());
    // While approval is not required the gate passes even with an empty history.
    EXPECT_TRUE(Gate(why));
    ASSERT_TRUE(Cat()->SetApprovalRequired(true));

    const struct {
        const char* what;
        std::vector<CReviewTask> tasks;
        const char* refusal; // null: allowed
    } cases[] = {
        {"no review task", {}, "This change task has no review task yet. An approving review is required before "
                               "Execute. Add a review task in History... and give it an approving status."},
        {"a task without status", {Task("Peer review", 1, {{"Approved", 9}}), Task("Security", 2, {})},
         "The review task \"Security\" has no status yet. An approving review is required before Execute."},
        {"approved, then rejected", {Task("Peer review", 1, {{"Approved", 9}, {"Rejected", 10}})},
         "The latest status of the review task \"Peer review\" is \"Rejected\", which does not approve the change. "
         "An approving review is required before Execute."},
        {"rejected, then approved", {Task("Peer review", 1, {{"Rejected", 9}, {"Approved", 10}})}, nullptr},
        {"latest by time, not by order", {Task("Peer review", 1, {{"Approved", 11}, {"Reviewing", 10}})}, nullptr},
        {"every task approved", {Task("Peer review", 1, {{"Approved", 9}}), Task("Security", 2, {{"Approved", 9}})},
         nullptr},
        {"the same name under another type does not count",
         {Task("Security", 2, {{"Reviewing", 9}})},
         "The latest status of the review task \"Security\" is \"Reviewing\", which does not approve the change. "
         "An approving review is required before Execute."},
    };
    // Only the latest status by time decides: Approved at 11 beats Reviewing at 10 even though it
    // is listed first, and a Rejected after an Approved refuses.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetHistory(c.tasks);
        for (int direction : {0, 1}) {
            // Both directions must give the same answer and the same message.
            EXPECT_EQ(Gate(why, direction), c.refusal == nullptr);
            EXPECT_EQ(why, c.refusal ? QString(c.refusal) : QString());
        }
    }
    // The rule and the marks live in the workspace's catalogue.
    ASSERT_TRUE(Cat()->Save());
    // Reload reads the catalogue back from the workspace, so the rule survives saving.
    ASSERT_TRUE(Cat()->Reload());
    EXPECT_TRUE(Cat()->IsApprovalRequired());
    SetHistory({Task("Peer review", 1, {{"Approved", 9}})});
    EXPECT_TRUE(Gate(why));
    // Unmarking Approved makes the same history fail the gate.
    ASSERT_TRUE(Cat()->SetApprovingStatus("Peer review", "Approved", false));
    EXPECT_FALSE(Gate(why));
    ASSERT_TRUE(Cat()->SetApprovalRequired(false));
    EXPECT_TRUE(Gate(why));
    // A status that the type does not have cannot be marked.
    EXPECT_FALSE(Cat()->SetApprovingStatus("Peer review", "Nonexistent", true));
}

TEST_F(Approval, ReviewTasksAddedByTheProgramReachTheTimeline)
{
    CReviewTask t = Task("Peer review", 3, {{"Reviewing", 9}, {"Approved", 10}});
    CReviewTaskState s = t.GetStates()[1];
    s.SetNote("{\\rtf1 ready for the window}");
    // The second state is rebuilt with an RTF note, so the added task carries a note on its
    // Approved status.
    t.SetStates({t.GetStates()[0], s});
    // AddReviewTask stores the task in the history, takes its icon names from the catalogue, and
    // adds one timeline node for the task and one per status, each at its own time.
    ASSERT_TRUE(review::AddReviewTask(*m_task, t));
    const CReviewHistory h = m_task->GetReviewSummary();
    ASSERT_EQ(h.GetCount(), 1);
    EXPECT_EQ(h.GetItem(0)->GetIconName(), "peer.bmp");
    EXPECT_EQ(h.GetItem(0)->GetStates()[1].GetIconName(), "approved.bmp");
    EXPECT_EQ(ReviewNodes(), (QStringList{"Peer review@2024-06-03 08:00:00.000",
                                          "Peer review/Reviewing@2024-06-03 09:00:00.000",
                                          "Peer review/Approved@2024-06-03 10:00:00.000"}));
    // The icon copies land in the change's review folder, one file per distinct icon, listed
    // sorted.
    EXPECT_EQ(ReviewFolderFiles(), (QStringList{"approved.bmp", "peer.bmp", "reviewing.bmp"}));
    // An empty task is refused.
    EXPECT_FALSE(review::AddReviewTask(*m_task, CReviewTask()));

    // Without a window the history and the icon copies are updated, and the caller is told the
    // timeline was not.
    CZChange other;
    ASSERT_TRUE(other.Create(m_dir.file("other.zchange"), QString(), false));
    // other was created without a window, so AddReviewTask returns false even though the history
    // and icon copy checked below were made.
    EXPECT_FALSE(review::AddReviewTask(other, Task("Security", 4, {{"Approved", 9}})));
    EXPECT_TRUE(QFileInfo::exists(other.GetReviewHistoryFolderPath() + "/sec.bmp"));
    EXPECT_EQ(other.GetReviewSummary().GetCount(), 1);
}
