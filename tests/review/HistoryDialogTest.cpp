// The review history dialog and its task and status panels: scrolling, bringing a task or status
// into view, adding tasks and statuses, applying and deleting them, and keeping the change task,
// its timeline and its icon copies in step.
#include "ReviewFixture.h"

#include "CMCommonUtil.h"
#include "ControlId.h"
#include "Message.h"
#include "RTFCodec.h"
#include "ReviewTaskProperty.h"
#include "ZChange.h"
#include "review/DlgReviewHistory.h"
#include "review/DlgReviewTask.h"
#include "review/DlgReviewTaskSate.h"
#include "review/ReviewScroll.h"
#include "summary/DlgCommonRichEdit.h"
#include "tasks/DlgChangeManagement.h"
#include "tasks/StepPages.h"
#include "timeline/TimelineCtrl.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QWheelEvent>

using namespace reviewtest;
using Scroll = CReviewScroll;

// ---- the scroll arithmetic ------------------------------------------------------------------

TEST(ReviewScroll, ContentShorterThanThePageNeverMoves)
{
    Scroll s;
    // Content of 300 in a page of 400 gives a range of 0, so every action, thumb value and wheel
    // turn below must return a move of 0 and leave the position at 0.
    s.SetRange(300, 400);
    EXPECT_EQ(s.GetRange(), 0);
    for (auto a : {Scroll::kLineDown, Scroll::kPageDown, Scroll::kBottom, Scroll::kThumbTrack})
        EXPECT_EQ(s.Apply(a, 50), 0);
    EXPECT_EQ(s.Wheel(-3), 0);
    EXPECT_EQ(s.GetPos(), 0);
    s.SetRange(400, 400); // exactly the page: still nothing to scroll
    EXPECT_FALSE(s.CanScroll());
}

TEST(ReviewScroll, ActionsMoveWithinZeroToR)
{
    Scroll s;
    s.SetRange(500, 400); // 100 taller: R = 101
    ASSERT_EQ(s.GetRange(), 101);
    // Each step gives the position expected after the action, and Apply must return the distance
    // moved from the previous position; for example PageDown from 0 would jump a whole page but
    // clamps at R = 101, and ThumbTrack to 500 or -5 clamps to 101 or 0.
    const struct {
        Scroll::Action action;
        int thumb;
        int expected;
    } steps[] = {{Scroll::kPageDown, 0, 101}, {Scroll::kPageUp, 0, 0},     {Scroll::kLineDown, 0, 1},
                 {Scroll::kLineDown, 0, 2},   {Scroll::kLineUp, 0, 1},     {Scroll::kThumbTrack, 60, 60},
                 {Scroll::kThumbPosition, 5, 60}, {Scroll::kPageDown, 0, 101}, {Scroll::kLineDown, 0, 101},
                 {Scroll::kTop, 0, 0},        {Scroll::kLineUp, 0, 0},     {Scroll::kBottom, 0, 101},
                 {Scroll::kThumbTrack, 500, 101}, {Scroll::kThumbTrack, -5, 0}};
    for (const auto& st : steps) {
        const int before = s.GetPos();
        const int moved = s.Apply(st.action, st.thumb);
        EXPECT_EQ(s.GetPos(), st.expected) << st.action;
        EXPECT_EQ(moved, st.expected - before) << st.action;
    }
    // The wheel moves 15 pixels per notch, up towards 0.
    s.ScrollTo(50);
    // From 50, one notch down returns +15 (position 65), two notches up return -30 (position 35),
    // and ten notches down would be +150 but stop at R, returning 101 - 35 = 66.
    EXPECT_EQ(s.Wheel(-1), 15);
    EXPECT_EQ(s.Wheel(2), -30);
    EXPECT_EQ(s.GetPos(), 35);
    EXPECT_EQ(s.Wheel(-10), 66);
    // A smaller content clamps the position.
    s.SetRange(450, 400);
    // Content 450 in a page of 400 makes R = 51, so the position of 101 left by the wheel is
    // pulled back to 51.
    EXPECT_EQ(s.GetPos(), 51);
}

TEST(ReviewScroll, EnsureVisibleMovesAsLittleAsPossible)
{
    Scroll s;
    // Range 1000 in a page of 200 at position 300 shows 300..500; the span 250..320 pulls the view
    // up to 250, and then 500..600 lies below 250..450, so the view moves down 150 to end exactly
    // at 600.
    s.SetRange(1000, 200);
    s.ScrollTo(300);
    EXPECT_EQ(s.EnsureVisible(350, 450), 0);  // inside
    EXPECT_EQ(s.EnsureVisible(250, 320), -50); // starts above: its top
    EXPECT_EQ(s.GetPos(), 250);
    EXPECT_EQ(s.EnsureVisible(500, 600), 150); // ends below: just its bottom
    EXPECT_EQ(s.GetPos(), 400);
}

// ---- the dialog -----------------------------------------------------------------------------

namespace {

using TaskPanel = CDlgReviewTask;
using StatePanel = CDlgReviewTaskSate;

class History : public ReviewTest {
protected:
    void SetUp() override
    {
        // The catalogue is filled after the base set-up, and the modified flag is then cleared, so
        // each test begins with an unmodified task.
        ReviewTest::SetUp();
        FillCatalogue();
        m_task->SetModified(false);
    }
    void TearDown() override
    {
        // The dialog goes first, while the task and window it was built with still exist.
        m_dlg.reset();
        ReviewTest::TearDown();
    }
    CDlgReviewHistory& Open(int height = 560)
    {
        // Assigning a new dialog destroys any one opened earlier, so tests can reopen freely;
        // references to the old dialog become invalid.
        m_dlg = std::make_unique<CDlgReviewHistory>(m_task, m_window);
        m_dlg->resize(720, height);
        m_dlg->show();
        return *m_dlg;
    }
    // Add Task, choosing the menu's item `id` (0: dismissed).
    void AddTask(UINT id)
    {
        // The menu answer is queued before the click, because the click shows the popup menu and
        // consumes the answer right away.
        m_answers->AnswerMenu(id);
        ui::Item<QPushButton>(m_dlg.get(), CDlgReviewHistory::kIdAddTask)->click();
    }
    TaskPanel* Panel(size_t i) const { return m_dlg->GetPanels().at(i).get(); }
    static StatePanel* State(TaskPanel* p, size_t i) { return p->GetStatePanels().at(i).get(); }
    static void Choose(TaskPanel* p, const QString& status)
    {
        // Index 0 is the "Select a status" entry and -1 means the text is missing, so the
        // assertion rejects both; it returns only from this helper.
        QComboBox* combo = ui::Item<QComboBox>(p, TaskPanel::kIdStatusCombo);
        const int index = combo->findText(status);
        ASSERT_GT(index, 0) << status.toStdString();
        combo->setCurrentIndex(index);
    }
    static void Apply(StatePanel* s, const QString& note = QString())
    {
        // An empty note leaves the editor's current text as it is before Apply is clicked.
        if (!note.isEmpty())
            s->GetEditor()->GetRichEdit()->setPlainText(note);
        ui::Item<QPushButton>(s, StatePanel::kIdApply)->click();
    }
    // A stored history of `tasks` review tasks of type "Peer review", each with `statuses`
    // applied statuses, with their timeline nodes and icon copies.
    void Store(int tasks, int statuses)
    {
        // Task t is created on day 1 + t at 9:00 and its status s at 10 + s on the same day, so
        // statuses follow their task; even s are "Reviewing" and odd s are "Approved". Each task
        // adds 1 + statuses timeline nodes.
        CReviewHistory h;
        for (int t = 0; t < tasks; ++t) {
            CReviewTask task;
            task.SetTaskName("Peer review");
            task.SetIconName("peer.bmp");
            task.SetAuthor("ann");
            task.SetCreateTime(Utc(2024, 5, 1 + t, 9));
            m_window->AddNewReviewTaskToTimeline("Peer review", task.GetCreateTime(), "ann");
            for (int s = 0; s < statuses; ++s) {
                CReviewTaskState st;
                st.SetStatusName(s % 2 ? "Approved" : "Reviewing");
                st.SetAuthor("bob");
                st.SetIconName(s % 2 ? "approved.bmp" : "reviewing.bmp");
                st.SetTime(Utc(2024, 5, 1 + t, 10 + s));
                st.SetNote("{\\rtf1 note " + QString::number(s) + "}");
                task.AddState(st);
                m_window->AddNewReviewStatusToTimeline("Peer review", st.GetStatusName().toStdString(), st.GetTime(),
                                                       "bob", "note");
            }
            h.AddReviewSummaryItem(task);
        }
        // The icon copies are made and the flag is cleared after the summary is stored, so the
        // set-up itself does not count as a change.
        m_task->SetReviewSummary(h);
        for (const char* icon : {"peer.bmp", "reviewing.bmp", "approved.bmp"})
            CCMCommonUtil::CopyTo(Cat()->GetIconFolderPath() + icon, m_task->GetReviewHistoryFolderPath() + "/" + icon);
        m_task->SetModified(false);
    }
    // The panel's area in the dialog's viewport.
    QRect InView(QWidget* w) const { return QRect(w->mapTo(m_dlg->GetViewport(), QPoint(0, 0)), w->size()); }
    // Requires the whole widget, mapped into viewport coordinates by InView, to lie inside the
    // viewport rectangle.
    bool FullyVisible(QWidget* w) const { return m_dlg->GetViewport()->rect().contains(InView(w)); }

    std::unique_ptr<CDlgReviewHistory> m_dlg;
};

} // namespace

TEST_F(History, OpensWithOnePanelPerTaskAndStatus)
{
    Store(2, 2);
    CDlgReviewHistory& dlg = Open();
    EXPECT_EQ(dlg.windowTitle(), "History Review");
    ASSERT_EQ(dlg.GetPanels().size(), 2u);
    TaskPanel* p = Panel(0);
    EXPECT_EQ(ui::Item<QGroupBox>(p, TaskPanel::kIdGroup)->title(), "Peer review");
    EXPECT_EQ(ui::Item<QLabel>(p, TaskPanel::kIdStatusLabel)->text(), "Set Task Status:");
    QComboBox* combo = ui::Item<QComboBox>(p, TaskPanel::kIdStatusCombo);
    // Four entries: the placeholder at 0, followed by the three statuses.
    ASSERT_EQ(combo->count(), 4);
    EXPECT_EQ(combo->itemText(0), "Select a status");
    EXPECT_EQ(combo->itemText(3), "Rejected");
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_TRUE(combo->isEnabled());
    ASSERT_EQ(p->GetStatePanels().size(), 2u);
    // The second status of the first task is s = 1, which Store made "Approved" by bob at 11:00 on
    // day 1, so its label shows that time.
    StatePanel* s = State(p, 1);
    EXPECT_FALSE(s->IsNew());
    QLabel* label = ui::Item<QLabel>(s, StatePanel::kIdLabel);
    EXPECT_EQ(label->text(), "Time: " + CCMCommonUtil::TransoformSystimeForUI(CCMCommonUtil::UTCToSystemTime(
                                            Utc(2024, 5, 1, 11))) +
                                 "    Status: Approved    Author: bob");
    EXPECT_TRUE(label->font().bold());
    EXPECT_EQ(label->textFormat(), Qt::PlainText); // a name like "<b>x</b>" is shown as typed
    EXPECT_FALSE(ui::Item<QPushButton>(s, StatePanel::kIdApply)->isVisible());
    EXPECT_TRUE(ui::Item<QPushButton>(s, StatePanel::kIdDelete)->isVisible());
    EXPECT_EQ(s->GetEditor()->GetRichEdit()->toPlainText(), "note 1");

    // Panels stand from y = 5 without gaps; "Add Task" 5 pixels below the last.
    EXPECT_EQ(Panel(0)->y(), 5);
    EXPECT_EQ(Panel(1)->y(), 5 + Panel(0)->height());
    // A task panel's height is its status top, plus one state height and gap per status, plus the
    // bottom margin; here there are two statuses.
    EXPECT_EQ(Panel(0)->height(), TaskPanel::kStatusTop + 2 * (StatePanel::kHeight + TaskPanel::kStatusGap) +
                                      TaskPanel::kBottomMargin);
    QPushButton* add = ui::Item<QPushButton>(&dlg, CDlgReviewHistory::kIdAddTask);
    EXPECT_EQ(add->text(), "Add Task");
    EXPECT_EQ(add->y(), Panel(1)->geometry().bottom() + 1 + 5);
    // The 10 is the 5-pixel top margin plus the 5-pixel gap above "Add Task".
    EXPECT_EQ(dlg.GetContentHeight(), Panel(0)->height() * 2 + 10 + add->height());
    // Merely opening changes nothing in the task.
    EXPECT_EQ(dlg.GetReviewHistory(), m_task->GetReviewSummary());
    EXPECT_FALSE(m_task->IsModified());
}

TEST_F(History, ScrollingFollowsTheArithmetic)
{
    Store(2, 1);
    {
        CDlgReviewHistory& dlg = Open(560);
        // At 560 the two one-status panels fit, so there is no bar and neither a page nor the
        // wheel moves anything.
        ASSERT_LT(dlg.GetContentHeight(), 560);
        EXPECT_FALSE(dlg.GetScrollBar()->isVisible());
        dlg.OnVScroll(Scroll::kPageDown);
        dlg.OnMouseWheel(-2);
        EXPECT_EQ(dlg.GetScroll().GetPos(), 0);
        EXPECT_EQ(Panel(0)->y(), 5);
    }
    // The probe is opened only to measure the content; reopening at content - 100 makes the
    // content 100 taller than the view, so R = 101, as in the arithmetic test.
    CDlgReviewHistory& probe = Open();
    const int content = probe.GetContentHeight();
    CDlgReviewHistory& dlg = Open(content - 100);
    ASSERT_EQ(dlg.GetScroll().GetRange(), 101);
    EXPECT_TRUE(dlg.GetScrollBar()->isVisible());
    // The viewport gives up the bar's width once the bar is shown.
    EXPECT_EQ(dlg.GetViewport()->width(), dlg.width() - dlg.GetScrollBar()->width());
    dlg.OnVScroll(Scroll::kPageDown);
    EXPECT_EQ(dlg.GetScroll().GetPos(), 101);
    // Panels move with the position: the first panel's y of 5 becomes 5 - 101 = -96.
    EXPECT_EQ(Panel(0)->y(), 5 - 101);
    EXPECT_EQ(dlg.GetScrollBar()->value(), 101);
    dlg.OnVScroll(Scroll::kPageUp);
    EXPECT_EQ(dlg.GetScroll().GetPos(), 0);
    dlg.OnMouseWheel(-1);
    EXPECT_EQ(Panel(0)->y(), 5 - 15);
    // The status box leaves the wheel to the dialog (the event goes on to its parents) and
    // chooses nothing.
    QComboBox* combo = ui::Item<QComboBox>(Panel(0), TaskPanel::kIdStatusCombo);
    // An angle delta of -240 is two standard notches; the combo box must neither take the event
    // nor change its choice, so no status panel appears.
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(combo, &wheel);
    EXPECT_FALSE(wheel.isAccepted());
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(Panel(0)->GetStatePanels().size(), 1u);
    dlg.OnVScroll(Scroll::kTop);
    // Fractions of a notch add up.
    for (int i = 0; i < 4; ++i) {
        // Each event is -60, half a notch; four make two notches and so 2 × 15 = 30 pixels.
        QWheelEvent half(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -60), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QApplication::sendEvent(&dlg, &half);
    }
    EXPECT_EQ(dlg.GetScroll().GetPos(), 30);
    dlg.OnVScroll(Scroll::kTop);
    // The bar's own actions go through the same arithmetic.
    dlg.GetScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(dlg.GetScroll().GetPos(), 101);
    dlg.GetScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(dlg.GetScroll().GetPos(), 100);
    EXPECT_EQ(dlg.GetScrollBar()->value(), 100);
}

TEST_F(History, OpeningWithATimeBringsItsTaskOrStatusIntoView)
{
    Store(4, 3);
    CDlgReviewHistory& start = Open(400);
    // Without an initial time the dialog opens at the top.
    EXPECT_EQ(start.GetScroll().GetPos(), 0);
    // A status of the last task.
    m_dlg = std::make_unique<CDlgReviewHistory>(m_task, m_window);
    // Day 4 at 11:00 is status s = 1 of the fourth task, hence State(Panel(3), 1).
    const SYSTEMTIME status = Utc(2024, 5, 4, 11);
    m_dlg->SetInitTime(&status);
    m_dlg->resize(720, 400);
    m_dlg->show();
    StatePanel* s = State(Panel(3), 1);
    EXPECT_GT(m_dlg->GetScroll().GetPos(), 0);
    EXPECT_TRUE(FullyVisible(s));
    // Exactly at the bottom: it ended below the view, so the view moved just far enough.
    EXPECT_EQ(InView(s).bottom() + 1, m_dlg->GetViewport()->height());
    // A task's own time brings its panel into view; taller than the view, its bottom shows.
    m_dlg = std::make_unique<CDlgReviewHistory>(m_task, m_window);
    // Day 3 at 9:00 is the creation time of the third task, Panel(2); with three statuses it is
    // taller than 400, so its bottom is aligned and the first panel lies out of view.
    const SYSTEMTIME task = Utc(2024, 5, 3, 9);
    m_dlg->SetInitTime(&task);
    m_dlg->resize(720, 400);
    m_dlg->show();
    EXPECT_EQ(InView(Panel(2)).bottom() + 1, 400);
    EXPECT_FALSE(FullyVisible(Panel(0)));
    // One that starts above the view moves the view up to its top.
    ui::SendMessage(m_dlg->GetMessageHandle(), WM_REVIEW_ADJUST_SCROLL, reinterpret_cast<WPARAM>(Panel(0)), 0);
    EXPECT_EQ(InView(Panel(0)).top(), 0);
}

TEST_F(History, AddTaskOffersTheCatalogueAndPutsTheTaskEverywhere)
{
    CDlgReviewHistory& dlg = Open();
    // Answering 0 dismisses the menu, so no task is added but the prompt is still recorded.
    AddTask(0); // dismissed
    EXPECT_TRUE(dlg.GetPanels().empty());
    const ui::Prompt& menu = m_answers->Prompts().back();
    EXPECT_EQ(menu.kind, ui::Prompt::Kind::PopupMenu);
    // Menu item ids start at 1 and follow the catalogue order, which is why AddTask(1) picks "Peer
    // review" and AddTask(2) picks "Security".
    ASSERT_EQ(menu.menu.GetMenuItemCount(), 2);
    EXPECT_EQ(menu.menu.GetMenuString(1), "Peer review");
    EXPECT_EQ(menu.menu.GetMenuString(2), "Security");
    EXPECT_FALSE(menu.menu.GetMenuItemBitmap(2).isNull());

    AddTask(2);
    ASSERT_EQ(dlg.GetPanels().size(), 1u);
    const CReviewHistory h = m_task->GetReviewSummary();
    ASSERT_EQ(h.GetCount(), 1);
    const CReviewTask& t = *h.GetItem(0);
    EXPECT_EQ(t.GetTaskName(), "Security");
    EXPECT_EQ(t.GetIconName(), "sec.bmp");
    EXPECT_EQ(t.GetAuthor(), CCMCommonUtil::GetCurrentLoginUser());
    EXPECT_TRUE(t.GetStates().empty());
    EXPECT_TRUE(m_task->IsModified());
    // Adding a task writes one timeline node named "<task>@<create time>" and copies its icon byte
    // for byte into the history folder.
    EXPECT_EQ(ReviewNodes(), QStringList{"Security@" + CCMCommonUtil::SYSTEMTIME2STRING(t.GetCreateTime())});
    EXPECT_EQ(ReviewFolderFiles(), QStringList{"sec.bmp"});
    EXPECT_EQ(zctest::ReadAll(m_task->GetReviewHistoryFolderPath() + "/sec.bmp"),
              zctest::ReadAll(Cat()->GetIconFolderPath() + "sec.bmp"));

    // A second task of another type gets a later time and the view goes to the end.
    dlg.resize(720, 200);
    AddTask(1);
    ASSERT_EQ(m_task->GetReviewSummary().GetCount(), 2);
    EXPECT_TRUE(CCMCommonUtil::SystemEarlier(t.GetCreateTime(), m_task->GetReviewSummary().GetItem(1)->GetCreateTime()));
    EXPECT_EQ(dlg.GetScroll().GetPos(), dlg.GetScroll().GetRange());
    EXPECT_EQ(ReviewFolderFiles(), (QStringList{"peer.bmp", "sec.bmp"}));
}

TEST_F(History, ChoosingAndApplyingAStatus)
{
    CDlgReviewHistory& dlg = Open();
    AddTask(1);
    TaskPanel* p = Panel(0);
    QComboBox* combo = ui::Item<QComboBox>(p, TaskPanel::kIdStatusCombo);
    // Index 0 adds no status panel.
    combo->setCurrentIndex(0); // "Select a status" does nothing
    EXPECT_TRUE(p->GetStatePanels().empty());

    const CReviewHistory before = m_task->GetReviewSummary();
    const int heightBefore = p->height();
    Choose(p, "Approved");
    ASSERT_EQ(p->GetStatePanels().size(), 1u);
    StatePanel* s = State(p, 0);
    EXPECT_TRUE(s->IsNew());
    EXPECT_TRUE(ui::Item<QPushButton>(s, StatePanel::kIdApply)->isVisible());
    EXPECT_FALSE(ui::Item<QPushButton>(s, StatePanel::kIdDelete)->isVisible());
    EXPECT_FALSE(combo->isEnabled());
    EXPECT_EQ(combo->currentIndex(), 0);
    // The pending status adds one state height plus one gap to the task panel; the combo stays
    // disabled until it is applied.
    EXPECT_EQ(p->height(), heightBefore + StatePanel::kHeight + TaskPanel::kStatusGap);
    EXPECT_EQ(s->GetState().GetStatusName(), "Approved");
    EXPECT_EQ(s->GetState().GetIconName(), "approved.bmp");
    // Not part of the history yet, but its icon copy is there.
    EXPECT_EQ(m_task->GetReviewSummary(), before);
    EXPECT_EQ(ReviewNodes().size(), 1);
    EXPECT_TRUE(ReviewFolderFiles().contains("approved.bmp"));

    Apply(s, "Looks good.\nShip it.");
    EXPECT_FALSE(s->IsNew());
    EXPECT_FALSE(ui::Item<QPushButton>(s, StatePanel::kIdApply)->isVisible());
    EXPECT_TRUE(ui::Item<QPushButton>(s, StatePanel::kIdDelete)->isVisible());
    EXPECT_TRUE(combo->isEnabled());
    const CReviewTask stored = *m_task->GetReviewSummary().GetItem(0);
    ASSERT_EQ(stored.GetStates().size(), 1u);
    const CReviewTaskState state = stored.GetStates()[0];
    EXPECT_EQ(state.GetStatusName(), "Approved");
    // The note is stored as RTF and read back through CRTFHelper, while the timeline node keeps
    // plain text.
    EXPECT_EQ(CRTFHelper::GetText(state.GetNote()).trimmed(), "Looks good.\nShip it.");
    const QStringList nodes = ReviewNodes();
    ASSERT_EQ(nodes.size(), 2);
    // A status node is named "<task>/<status>@<time>" and follows the task's node.
    EXPECT_EQ(nodes[1], "Peer review/Approved@" + CCMCommonUtil::SYSTEMTIME2STRING(state.GetTime()));
    auto* node = static_cast<CReviewPicElement*>(m_tl->FindElementByTime(state.GetTime()));
    EXPECT_EQ(node->GetNote().trimmed(), "Looks good.\nShip it."); // plain text on the timeline

    // Editing an applied note reaches the task at once.
    m_task->SetModified(false);
    // After Apply, editor changes are written into the task's summary and the timeline node
    // without another click, and no panel is added.
    s->GetEditor()->GetRichEdit()->setPlainText("Changed my mind.");
    EXPECT_TRUE(m_task->IsModified());
    EXPECT_EQ(CRTFHelper::GetText(m_task->GetReviewSummary().GetItem(0)->GetStates()[0].GetNote()).trimmed(),
              "Changed my mind.");
    EXPECT_EQ(node->GetNote().trimmed(), "Changed my mind.");
    EXPECT_EQ(dlg.GetPanels().size(), 1u);
}

TEST_F(History, AStatusNeverAppliedLeavesNothingBehind)
{
    Store(1, 1); // the task already shows "Reviewing"; its copy was there before
    CDlgReviewHistory& dlg = Open();
    Choose(Panel(0), "Rejected");
    // The second choice succeeds because setCurrentIndex still works on a disabled combo box,
    // leaving two unapplied statuses.
    Choose(Panel(0), "Approved"); // the combo box is disabled, but the panel does not rely on it
    EXPECT_TRUE(ReviewFolderFiles().contains("rejected.bmp"));
    dlg.reject();
    EXPECT_EQ(m_task->GetReviewSummary().GetItem(0)->GetStates().size(), 1u);
    EXPECT_EQ(ReviewNodes().size(), 2);
    // Rejecting drops the unapplied "Rejected" copy; "approved.bmp" stays because Store had
    // already copied it.
    EXPECT_EQ(ReviewFolderFiles(), (QStringList{"approved.bmp", "peer.bmp", "reviewing.bmp"}));

    // A copy still used by an applied status stays.
    CDlgReviewHistory& again = Open();
    Choose(Panel(0), "Approved");
    // Index 1 is the new "Approved" panel; index 0 is the stored "Reviewing" status.
    Apply(State(Panel(0), 1));
    Choose(Panel(0), "Rejected");
    again.accept();
    // Accepting keeps the applied status and its icon, but the unapplied "Rejected" leaves no copy
    // behind.
    EXPECT_EQ(ReviewFolderFiles(), (QStringList{"approved.bmp", "peer.bmp", "reviewing.bmp"}));
    EXPECT_EQ(m_task->GetReviewSummary().GetItem(0)->GetStates().size(), 2u);
}

TEST_F(History, DeletingStatusesAndTasks)
{
    Store(2, 2);
    CDlgReviewHistory& dlg = Open();
    const QString t1 = CCMCommonUtil::SYSTEMTIME2STRING(Utc(2024, 5, 1, 9));
    // Two tasks with two statuses each give 2 × (1 + 2) = 6 nodes.
    ASSERT_EQ(ReviewNodes().size(), 6);

    // No at either question changes nothing.
    m_answers->AnswerMessageBox(IDNO);
    ui::Item<QPushButton>(State(Panel(0), 0), StatePanel::kIdDelete)->click();
    m_answers->AnswerMessageBox(IDNO);
    ui::Item<QPushButton>(Panel(0), TaskPanel::kIdDelete)->click();
    EXPECT_EQ(Texts(), (QStringList{"Are you sure you want to delete the selected item?",
                                    "Are you sure you want to delete the task?"}));
    for (const ui::Prompt& p : m_answers->Prompts()) {
        EXPECT_EQ(p.caption, "ZChange");
        EXPECT_EQ(p.flags & MB_TYPEMASK, MB_YESNO);
    }
    EXPECT_EQ(dlg.GetPanels().size(), 2u);
    EXPECT_EQ(Panel(0)->GetStatePanels().size(), 2u);
    EXPECT_EQ(ReviewNodes().size(), 6);
    EXPECT_FALSE(m_task->IsModified());

    // One status of two: only its node and record go.
    m_answers->AnswerMessageBox(IDYES);
    // Deleting status 0 ("Reviewing") removes one node, leaving 5, and keeps the "Approved"
    // record.
    ui::Item<QPushButton>(State(Panel(0), 0), StatePanel::kIdDelete)->click();
    EXPECT_EQ(Panel(0)->GetStatePanels().size(), 1u);
    EXPECT_EQ(ReviewNodes().size(), 5);
    EXPECT_EQ(m_task->GetReviewSummary().GetItem(0)->GetStates().size(), 1u);
    EXPECT_EQ(m_task->GetReviewSummary().GetItem(0)->GetStates()[0].GetStatusName(), "Approved");

    // The last status takes its task along; the type's icon copy stays for the other task.
    m_answers->AnswerMessageBox(IDYES);
    ui::Item<QPushButton>(State(Panel(0), 0), StatePanel::kIdDelete)->click();
    // Pending deferred deletions run here, so the removed task panel is gone before the panels are
    // counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(dlg.GetPanels().size(), 1u);
    // The last status node and its task node both go: 5 - 2 = 3, and nothing with the first task's
    // time is left.
    EXPECT_EQ(ReviewNodes().size(), 3);
    EXPECT_FALSE(ReviewNodes().join(",").contains(t1));
    ASSERT_EQ(m_task->GetReviewSummary().GetCount(), 1);
    EXPECT_EQ(m_task->GetReviewSummary().GetItem(0)->GetCreateTime(), Utc(2024, 5, 2, 9));
    EXPECT_TRUE(ReviewFolderFiles().contains("peer.bmp"));
    // The remaining panel moves up to the top margin.
    EXPECT_EQ(Panel(0)->y(), 5);

    // The task's own Delete link: the last task of its type takes the icon copy along.
    m_answers->AnswerMessageBox(IDYES);
    ui::Item<QPushButton>(Panel(0), TaskPanel::kIdDelete)->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dlg.GetPanels().empty());
    EXPECT_TRUE(ReviewNodes().isEmpty());
    EXPECT_EQ(m_task->GetReviewSummary().GetCount(), 0);
    EXPECT_FALSE(ReviewFolderFiles().contains("peer.bmp"));
    // With no panels left, "Add Task" sits at the top margin.
    EXPECT_EQ(ui::Item<QPushButton>(&dlg, CDlgReviewHistory::kIdAddTask)->y(), 5);
}

TEST_F(History, WithoutAChangeNothingIsWritten)
{
    // With no task the dialog edits only its own history copy; the checks below show that no node,
    // summary or icon file is written.
    CDlgReviewHistory dlg(nullptr);
    dlg.show();
    m_answers->AnswerMenu(1);
    ui::Item<QPushButton>(&dlg, CDlgReviewHistory::kIdAddTask)->click();
    ASSERT_EQ(dlg.GetPanels().size(), 1u);
    TaskPanel* p = dlg.GetPanels()[0].get();
    Choose(p, "Approved");
    Apply(State(p, 0));
    EXPECT_EQ(dlg.GetReviewHistory().GetItem(0)->GetStates().size(), 1u);
    EXPECT_TRUE(ReviewNodes().isEmpty());
    EXPECT_EQ(m_task->GetReviewSummary().GetCount(), 0);
    EXPECT_TRUE(ReviewFolderFiles().isEmpty());
}

// ---- the task window's commands ---------------------------------------------------------------

TEST_F(History, TheTaskWindowOpensTheDialogsAndStoresTheHistory)
{
    // Three tasks with two statuses give 9 nodes; adding a task in the dialog makes 10.
    Store(3, 2);
    // Locating a status on the timeline opens the history with it in view.
    WhenModal<CDlgReviewHistory>([&](CDlgReviewHistory& dlg) {
        ASSERT_EQ(dlg.GetPanels().size(), 3u);
        dlg.resize(720, 300);
        QCoreApplication::processEvents();
        TaskPanel* last = dlg.GetPanels()[2].get();
        // Day 3 at 11:00 is the third task's second status, so the last panel must find a state
        // panel for that time.
        EXPECT_NE(last->GetReviewTaskStateDlg(Utc(2024, 5, 3, 11)), nullptr);
        m_answers->AnswerMenu(2);
        ui::Item<QPushButton>(&dlg, CDlgReviewHistory::kIdAddTask)->click();
        dlg.accept();
    });
    m_window->LocateTaskOrState(Utc(2024, 5, 3, 11));
    EXPECT_EQ(m_task->GetReviewSummary().GetCount(), 4);
    EXPECT_EQ(ReviewNodes().size(), 10);

    // History... (244) and Define History Task... (34835) are the review folder's.
    WhenModal<CDlgReviewHistory>([](CDlgReviewHistory& dlg) {
        EXPECT_EQ(dlg.GetPanels().size(), 4u);
        dlg.reject();
    });
    // Rejecting the dialog stores nothing, so the task keeps its four tasks.
    EXPECT_TRUE(RunTaskCommand(244, *m_window));
    WhenModal<QDialog>([](QDialog& dlg) {
        EXPECT_EQ(dlg.windowTitle(), "History Task Properties");
        dlg.accept();
    });
    // The command opens a dialog titled "History Task Properties", which the handler above
    // accepts.
    m_window->OnCommand(34835);
}
