/*
 * Tests the seven step buttons and how the change-management window moves between its step pages.
 * The first two tests use the buttons alone, checking their picture ids for each state and how
 * hover, focus, selection and enabling choose the picture shown. The Steps tests open a window
 * through NewWindow. Its pages come from the fake factories registered in TaskTest::SetUp, so a
 * test can read counters such as liveCount and mode to see what the window asked of a page.
 * Commands are sent either with OnCommand or as a real mouse click on the control id.
 */
#include "TaskFixture.h"

#include "tasks/ZChangeBigButton.h"
#include "resources/ResourceIds.h"
#include "resources/ZChangePictures.h"

#include "ZChange.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QPushButton>
#include <QTest>

using namespace tasktest;
using namespace taskwin;

namespace {

// One row per button: its index in the window's step order, the name it reports, and whether it
// has a to-do picture set.
struct ButtonCase {
    int step;
    const char* name;
    bool todo;
};

TEST(StepButton, EachStepHasItsNameAndPictures)
{
    // The push order must match the step indices, because each case looks up its button with
    // buttons[c.step].
    std::vector<std::unique_ptr<CZChangeBigButton>> buttons;
    buttons.emplace_back(new CButtonSummary);
    buttons.emplace_back(new CButtonDefineChange);
    buttons.emplace_back(new CButtonBenchmarkBefore);
    buttons.emplace_back(new CButtonExecute);
    buttons.emplace_back(new CButtonBenchmarkAfter);
    buttons.emplace_back(new CButtonCompare);
    buttons.emplace_back(new CButtonDocument);
    const ButtonCase cases[] = {{0, "Summary Button", false},          {1, "Define Change Button", false},
                                {2, "Benchmark Before Button", true},  {3, "Execute Button", true},
                                {4, "Benchmark After Button", true},   {5, "Compare Button", false},
                                {6, "Document Button", false}};
    // Holds every picture id from all buttons, so any id reused within one button or across
    // buttons makes the insert fail.
    std::set<int> seen;
    for (const ButtonCase& c : cases) {
        SCOPED_TRACE(c.name);
        CZChangeBigButton* b = buttons[c.step].get();
        EXPECT_EQ(b->GetName(), c.name);
        EXPECT_FALSE(b->IsHover());
        EXPECT_FALSE(b->IsSelected());
        EXPECT_EQ(b->HasTodoSet(), c.todo);
        for (int pic : {b->GetNormalPicture(), b->GetSelectedPicture(), b->GetHoverPicture(), b->GetDisabledPicture()}) {
            EXPECT_TRUE(seen.insert(pic).second) << "picture shared between buttons: " << pic;
            const QPixmap pm = zcres::GetPicture(pic);
            EXPECT_EQ(pm.size(), QSize(114, 42));
        }
        const int selected = b->GetSelectedPicture();
        // Only buttons that have a to-do set honour this call; the others still report
        // IsUsingTodoSet as false.
        b->UseTodoSet(true);
        EXPECT_EQ(b->IsUsingTodoSet(), c.todo);
        if (c.todo) {
            EXPECT_NE(b->GetNormalPicture(), zcres::StepPicture(c.step, zcres::kPicNormal));
            EXPECT_EQ(zcres::GetPicture(b->GetNormalPicture()).size(), QSize(114, 42));
            // The to-do set draws differently from the plain one.
            EXPECT_NE(zcres::GetPicture(b->GetNormalPicture()).toImage(),
                      zcres::GetPicture(zcres::StepPicture(c.step, zcres::kPicNormal)).toImage());
        }
        // The to-do set replaces only the normal face, so the selected picture stays as it was and
        // an idle button shows the new normal picture.
        EXPECT_EQ(b->GetSelectedPicture(), selected);
        EXPECT_EQ(b->GetFacePicture(), b->GetNormalPicture());
    }
    // The arrow and collapse pictures are shared images with sizes of their own.
    EXPECT_EQ(zcres::GetPicture(zcres::kPicArrow).size(), QSize(20, 22));
    EXPECT_EQ(zcres::GetPicture(zcres::kPicCollapseExpanded).size(), QSize(11, 16));
}

TEST(StepButton, PointerAndFocusChangeThePictureShown)
{
    QWidget parent;
    // The parent owns the button and deletes it at the end of the test; the parent is shown so the
    // button can receive enter, leave and focus events.
    auto* b = new CButtonExecute(&parent);
    parent.show();
    // An enter event at a point inside the button sets hover and switches it to the hover picture.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(b, &enter);
    EXPECT_TRUE(b->IsHover());
    EXPECT_EQ(b->GetShownPicture(), b->GetHoverPicture());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(b, &leave);
    EXPECT_FALSE(b->IsHover());
    EXPECT_EQ(b->GetShownPicture(), b->GetNormalPicture());

    // A selected button neither hovers nor loses its selected face to focus.
    b->SetSelected(true);
    QCoreApplication::sendEvent(b, &enter);
    EXPECT_FALSE(b->IsHover());
    QFocusEvent in(QEvent::FocusIn);
    QCoreApplication::sendEvent(b, &in);
    EXPECT_EQ(b->GetShownPicture(), b->GetSelectedPicture());
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(b, &out);
    EXPECT_EQ(b->GetShownPicture(), b->GetSelectedPicture());

    b->SetSelected(false);
    // An unselected button shows the hover picture while it has focus and goes back to normal when
    // focus leaves.
    QCoreApplication::sendEvent(b, &in);
    EXPECT_EQ(b->GetShownPicture(), b->GetHoverPicture());
    QCoreApplication::sendEvent(b, &out);
    EXPECT_EQ(b->GetShownPicture(), b->GetNormalPicture());

    // Disabling overrides every other state.
    b->setEnabled(false);
    EXPECT_EQ(b->GetShownPicture(), b->GetDisabledPicture());
}

class Steps : public TaskTest {};

TEST_F(Steps, WindowOpensOnDefineChangeWithItsButtonSelected)
{
    CDlgChangeManagement* w = NewWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetCurrentStep(), kStepDefineChange);
    ASSERT_NE(w->GetDefineChangePage(), nullptr);
    EXPECT_EQ(w->GetCurrentPage(), w->GetDefineChangePage());
    EXPECT_TRUE(w->GetCurrentPage()->isVisible());
    // The current page fills the rectangle of the placeholder control.
    EXPECT_EQ(w->GetCurrentPage()->geometry(), w->GetControlRect(kIdPagePlaceholder).ToQRect());
    for (int step = 0; step < 7; ++step)
        EXPECT_EQ(w->GetStepButton(step)->IsSelected(), step == kStepDefineChange) << step;
    // GetFatherZChange finds the window's change from any of its pages, and it gives null for a
    // widget that belongs to no window.
    EXPECT_EQ(CDlgChangeManagement::GetFatherZChange(*w->GetCurrentPage()), w->GetZChange());
    QWidget loose;
    EXPECT_EQ(CDlgChangeManagement::GetFatherZChange(loose), nullptr);
}

TEST_F(Steps, ClickingAButtonSwitchesPageAndSelection)
{
    CDlgChangeManagement* w = NewWindow();
    ASSERT_NE(w, nullptr);
    // This is a real click on the Summary control, which checks that the button sends the same
    // command OnCommand takes.
    QTest::mouseClick(ui::Item<QWidget>(w, kIdSummary), Qt::LeftButton);
    EXPECT_EQ(w->GetCurrentStep(), kStepSummary);
    ASSERT_NE(w->GetSummaryPage(), nullptr);
    EXPECT_EQ(w->GetCurrentPage(), w->GetSummaryPage());
    EXPECT_FALSE(w->GetDefineChangePage()->isVisible());
    EXPECT_TRUE(w->GetStepButton(kStepSummary)->IsSelected());
    EXPECT_FALSE(w->GetStepButton(kStepDefineChange)->IsSelected());

    // Pages are made once and kept.
    QWidget* summary = w->GetSummaryPage();
    // Going away from Summary and back must reuse the page that was built the first time.
    w->OnCommand(kIdDefineChange);
    w->OnCommand(kIdSummary);
    EXPECT_EQ(w->GetSummaryPage(), summary);
}

TEST_F(Steps, BenchmarkBeforeAndAfterShareOnePage)
{
    CDlgChangeManagement* w = NewWindow();
    ASSERT_NE(w, nullptr);
    w->OnCommand(kIdBenchmarkBefore);
    // Both benchmark steps use this one page: Before sets mode 0 and After sets mode 1, and each
    // ShowLive call adds one to liveCount.
    FakeBenchmarkPage* page = Benchmark(w);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->mode, 0);
    EXPECT_EQ(page->liveCount, 1);

    w->OnCommand(kIdBenchmarkBefore); // the same page in the same mode: nothing more
    EXPECT_EQ(page->liveCount, 1);

    // Changing the mode counts as a new showing, so ShowLive runs again.
    w->OnCommand(kIdBenchmarkAfter);
    EXPECT_EQ(Benchmark(w), page);
    EXPECT_EQ(page->mode, 1);
    EXPECT_EQ(page->liveCount, 2);
    EXPECT_EQ(w->GetCurrentStep(), kStepBenchmarkAfter);

    // A page showing a stored benchmark goes back to the live view.
    page->past = true;
    // Choosing the current step again does nothing while the page is live. Once it shows a past
    // run, the window calls ShowLive again.
    w->OnCommand(kIdBenchmarkAfter);
    EXPECT_EQ(page->liveCount, 3);
    EXPECT_FALSE(page->past);
}

TEST_F(Steps, ExecuteIsNotReopenedWhileCurrent)
{
    CDlgChangeManagement* w = NewWindow();
    ASSERT_NE(w, nullptr);
    w->OnCommand(kIdExecute);
    ASSERT_NE(Execute(w), nullptr);
    EXPECT_EQ(Execute(w)->liveCount, 1);
    w->OnCommand(kIdExecute);
    EXPECT_EQ(Execute(w)->liveCount, 1);
    // As with the benchmark page, only a page that shows a past execution is reset to live.
    Execute(w)->past = true;
    w->OnCommand(kIdExecute);
    EXPECT_EQ(Execute(w)->liveCount, 2);
}

TEST_F(Steps, StepWithoutPageShowsAnEmptyArea)
{
    CDlgChangeManagement* w = NewWindow();
    ASSERT_NE(w, nullptr);
    UnregisterStepPage(steppage::kCompare); // the module's own Compare page is registered at load
    // The Define Change page is kept so the test can show that it is hidden even though Compare
    // has no page to show.
    QWidget* define = w->GetCurrentPage();
    w->OnCommand(kIdCompare);
    EXPECT_EQ(w->GetCurrentStep(), kStepCompare);
    EXPECT_EQ(w->GetCurrentPage(), nullptr);
    EXPECT_FALSE(define->isVisible());
}

// One case: the stored to-do location, the control clicked, the step expected to carry the to-do
// pictures, and whether the click resets the location to 0.
struct TodoCase {
    int location;
    int clickedId;
    int taggedStep; // -1: none
    bool cleared;
};

TEST_F(Steps, TodoTagFollowsTheStoredLocationAndClearsOnItsStep)
{
    // Locations 1, 2 and 3 tag Benchmark Before, Execute and Benchmark After, and 0 tags none.
    // Clicking the tagged step clears the location, while clicking any other step leaves it.
    const TodoCase cases[] = {
        {1, kIdBenchmarkBefore, kStepBenchmarkBefore, true},
        {2, kIdExecute, kStepExecute, true},
        {3, kIdBenchmarkAfter, kStepBenchmarkAfter, true},
        {1, kIdExecute, kStepBenchmarkBefore, false},
        {3, kIdBenchmarkBefore, kStepBenchmarkAfter, false},
        {0, kIdExecute, -1, false},
    };
    for (const TodoCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "location " << c.location << " click " << c.clickedId);
        CDlgChangeManagement* w = NewWindow();
        ASSERT_NE(w, nullptr);
        w->GetZChange()->SetToDoLocation(c.location);
        w->UpdateTodoTag();
        // Only the steps from Benchmark Before to Benchmark After have to-do sets, so only these
        // are checked.
        for (int step = kStepBenchmarkBefore; step <= kStepBenchmarkAfter; ++step)
            EXPECT_EQ(w->GetStepButton(step)->IsUsingTodoSet(), step == c.taggedStep) << step;

        QTest::mouseClick(ui::Item<QWidget>(w, c.clickedId), Qt::LeftButton);
        EXPECT_EQ(w->GetZChange()->GetToDoLocation(), c.cleared ? 0 : c.location);
        CZChangeBigButton* clicked = ui::Item<CZChangeBigButton>(w, c.clickedId);
        EXPECT_TRUE(clicked->IsSelected());
        // A selected button shows its selected face even while it uses the to-do set.
        EXPECT_EQ(clicked->GetShownPicture(), clicked->GetSelectedPicture());
        if (c.cleared) {
            EXPECT_FALSE(clicked->IsUsingTodoSet());
        }
        // Clearing the modified flag lets CloseThis close without a save question, and Flush
        // deletes the window before the next case opens one.
        w->GetZChange()->SetModified(false);
        w->CloseThis(true);
        Flush();
    }
}

TEST_F(Steps, TodoLocationOutOfRangeLeavesPicturesAlone)
{
    CDlgChangeManagement* w = NewWindow();
    ASSERT_NE(w, nullptr);
    w->GetZChange()->SetToDoLocation(2);
    w->UpdateTodoTag();
    // 7 is outside 0 to 3, so UpdateTodoTag leaves the tag from location 2 where it was.
    w->GetZChange()->SetToDoLocation(7);
    w->UpdateTodoTag();
    EXPECT_TRUE(w->GetStepButton(kStepExecute)->IsUsingTodoSet());
    EXPECT_FALSE(w->GetStepButton(kStepBenchmarkBefore)->IsUsingTodoSet());
}

TEST_F(Steps, TodoTagSurvivesSavingAndReopening)
{
    CDlgChangeManagement* w = NewWindow();
    ASSERT_NE(w, nullptr);
    w->GetZChange()->SetToDoLocation(3);
    const QString path = m_dir.file("todo.zchange");
    // An untitled task asks for a path when saved, so the answer is a file in the scratch
    // directory.
    Answers().AnswerFile(path);
    ASSERT_TRUE(w->DoFileSave());
    w->CloseThis(true);
    Flush();

    CDlgChangeManagement* again = Manager()->OpenTask(path.toStdString());
    ASSERT_NE(again, nullptr);
    // OpenTask returns the window without its controls; Create builds them, as NewWindow does.
    again->Create();
    EXPECT_TRUE(again->GetStepButton(kStepBenchmarkAfter)->IsUsingTodoSet());
}

TEST_F(Steps, RunsDisableTheOtherSteps)
{
    CDlgChangeManagement* w = NewWindow();
    ASSERT_NE(w, nullptr);
    // During a benchmark only the Benchmark After button stays enabled, and it becomes the current
    // step.
    w->UpdateUIForBenchmark(true, false);
    for (int step = 0; step < 7; ++step)
        EXPECT_EQ(w->GetStepButton(step)->isEnabled(), step == kStepBenchmarkAfter) << step;
    EXPECT_EQ(w->GetCurrentStep(), kStepBenchmarkAfter);
    w->UpdateUIForBenchmark(false, false);
    for (int step = 0; step < 7; ++step)
        EXPECT_TRUE(w->GetStepButton(step)->isEnabled()) << step;

    // During execution only Execute stays enabled, and it becomes selected.
    w->UpdateUIForExecuting(true);
    for (int step = 0; step < 7; ++step)
        EXPECT_EQ(w->GetStepButton(step)->isEnabled(), step == kStepExecute) << step;
    EXPECT_TRUE(w->GetStepButton(kStepExecute)->IsSelected());
    w->UpdateUIForExecuting(false);
    EXPECT_TRUE(w->GetStepButton(kStepSummary)->isEnabled());
}

TEST_F(Steps, DocumentAsksToSaveAModifiedTask)
{
    CDlgChangeManagement* w = NewWindow();
    ASSERT_NE(w, nullptr);
    w->OnCommand(kIdSummary);
    w->GetZChange()->SetModified(true);

    // Answering No stops the command, but the Document button stays selected and no document is
    // made.
    Answers().AnswerMessageBox(IDNO);
    w->OnCommand(kIdDocument);
    ASSERT_EQ(Answers().Prompts().size(), 1u);
    const ui::Prompt& q = Answers().Prompts()[0];
    EXPECT_EQ(q.text, "You must save the task before this operation, continue?");
    EXPECT_EQ(q.caption, "ZChange");
    EXPECT_EQ(q.flags, MB_YESNO | MB_ICONQUESTION);
    EXPECT_TRUE(w->GetStepButton(kStepDocument)->IsSelected());
    EXPECT_EQ(m_host.Count("document"), 0);

    // Yes, then Cancel in the file dialog: the save fails and the command stops.
    w->OnCommand(kIdSummary);
    Answers().AnswerMessageBox(IDYES);
    Answers().CancelFile();
    w->OnCommand(kIdDocument);
    EXPECT_EQ(m_host.Count("document"), 0);

    EXPECT_TRUE(w->GetStepButton(kStepDocument)->IsSelected());

    // Saved: the document is produced and the step before is selected again.
    w->OnCommand(kIdSummary);
    Answers().AnswerMessageBox(IDYES);
    Answers().AnswerFile(m_dir.file("doc.zchange"));
    w->OnCommand(kIdDocument);
    EXPECT_EQ(m_host.Count("document"), 1);
    EXPECT_TRUE(w->GetStepButton(kStepSummary)->IsSelected());
    EXPECT_FALSE(w->GetStepButton(kStepDocument)->IsSelected());
    EXPECT_EQ(w->GetCurrentStep(), kStepSummary);

    // An unmodified task goes straight to the document.
    w->OnCommand(kIdDocument);
    EXPECT_EQ(m_host.Count("document"), 2);
    // The unmodified task asks nothing, so all five prompts come from the earlier commands.
    EXPECT_EQ(Answers().Prompts().size(), 5u);
}

} // namespace
