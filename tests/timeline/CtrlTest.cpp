// The timeline control: creation, scroll bar, scroll animation and bounce, panning and flick,
// tooltip, clicks, menus, messages to the task window, and painting of the visible part only.
#include "ScriptedAnswerer.h"
#include "TestUtil.h"
#include "TimelineCtrl.h"
#include "TimelineIds.h"
#include "TimelineTestUtil.h"
#include "TimelineTiming.h"
#include <QCursor>
#include <QElapsedTimer>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using tltest::NewEvent;
using tltest::Utc;

namespace {

// Ticks are driven by hand; the real timers are set far beyond any test's run time.
const CTimelineTiming kManualTicks{3600000, 3600000, 3600000};

// Fixture for the control tests: a shown parent that records what the control tells it, a fresh
// scratch timeline file, and a control that each test builds with CreateCtrl or, in the first
// test, fails to build.
class CtrlFixture : public ::testing::Test {
protected:
    // kManualTicks is installed before anything else is built, so no timer started by the control
    // fires during a test; tests call OnTimer themselves through Tick and Settle.
    CtrlFixture() : m_timing(kManualTicks) {}

    void SetUp() override
    {
        // The file must exist, because Create fails on a missing file. An empty file gives a
        // timeline that has no events yet.
        ASSERT_TRUE(zctest::WriteAll(m_path, QByteArray()));
        // Qt reports a child as visible only when all its ancestors are shown, so isVisible on the
        // control can only be true once the parent is shown.
        m_parent.show();
    }

    // A control 400 x 60 on the parent, loaded from an empty timeline file.
    void CreateCtrl()
    {
        ASSERT_TRUE(m_ctrl.Create(CTimelineCtrl::kStyleChild | CTimelineCtrl::kStyleVisible, CRect(0, 0, 400, 60),
                                  &m_parent, m_path, GetPicElementFactory(), nullptr));
    }
    // `count` events one hour apart, types cycling benchmark, execution, review.
    void AddEvents(int count)
    {
        // Event i lands on day 1 + i / 24 at hour i % 24; for example i = 25 gives 2 January at
        // 01:00. Its type is TM_TYPE_BENCHMARK + i % 3.
        for (int i = 0; i < count; ++i)
            m_ctrl.AddElement(NewEvent(TM_TYPE_BENCHMARK + i % 3, Utc(2024, 1, 1 + i / 24, i % 24)));
    }
    // The index counts every element of the body, not only events. In these tests the n-th event
    // added (counting from 0) sits at index 2n, so the second event, an execution, is at 2.
    CPictureElement* At(int index) const { return m_ctrl.GetBody()->GetElements().at(static_cast<size_t>(index)); }
    // A client point in the middle of an element at the present scroll position.
    CPoint Centre(const CPictureElement* e) const
    {
        const CRect a = e->GetArea();
        // The area is in strip coordinates. Subtracting the scroll position turns it into a client
        // x; y is unchanged because the strip scrolls only sideways. For example, an area from 90
        // to 108 at position 50 gives x = 49.
        return CPoint((a.left + a.right) / 2 - m_ctrl.GetScrollPos(), (a.top + a.bottom) / 2);
    }
    // Calls the handler directly rather than waiting for Qt, and records the position after every
    // tick so tests can compare the whole path.
    std::vector<int> Tick(UINT timer, int count)
    {
        std::vector<int> positions;
        for (int i = 0; i < count; ++i) {
            m_ctrl.OnTimer(timer);
            positions.push_back(m_ctrl.GetScrollPos());
        }
        return positions;
    }
    void Settle()
    {
        // The 200-round cap makes a glide that never ends show up as a failed expectation instead
        // of a hang. Tests settle after adding events because each addition starts a glide towards
        // the newest event.
        for (int i = 0; i < 200 && (m_ctrl.IsScrollAnimating() || m_ctrl.IsBouncing()); ++i) {
            m_ctrl.OnTimer(CTimelineCtrl::kTimerScroll);
            m_ctrl.OnTimer(CTimelineCtrl::kTimerBounce);
        }
    }

    // Declared first, so it is constructed before the control and destroyed after it.
    CScopedTimelineTiming m_timing;
    zctest::ScratchDir m_dir;
    // This default initializer may use m_dir because m_dir is declared, and so constructed, above
    // it.
    QString m_path = m_dir.file("timeline.xml");
    tltest::RecordingParent m_parent;
    // Declared after the parent, so it is destroyed first and leaves the parent's child list
    // before the parent itself is destroyed.
    CTimelineCtrl m_ctrl;
};

} // namespace

TEST_F(CtrlFixture, NoFileMeansNoWindowButTheBodyStillWorks)
{
    // Create fails on a missing file. The control then stays without a parent and without a native
    // window.
    EXPECT_FALSE(m_ctrl.Create(CTimelineCtrl::kStyleVisible, CRect(0, 0, 400, 60), &m_parent, m_dir.file("none.xml"),
                               GetPicElementFactory(), nullptr));
    EXPECT_FALSE(m_ctrl.IsCreated());
    EXPECT_EQ(m_ctrl.parentWidget(), nullptr);
    // The body can still be given a size and events, but with no window the control shows no bar,
    // and ScrollBy reports that it moved by 0.
    m_ctrl.GetBody()->SetVirtualSize(0, 50);
    m_ctrl.AddElement(NewEvent(TM_TYPE_CREATE, Utc(2024, 1, 1)));
    EXPECT_EQ(m_ctrl.GetBody()->GetElementCount(), 1);
    EXPECT_FALSE(m_ctrl.IsScrollBarShown());
    EXPECT_EQ(m_ctrl.ScrollBy(10), 0);
}

TEST_F(CtrlFixture, EmptyFileTakesTheControlsSizeAndTheScrollBarFollowsTheStrip)
{
    CreateCtrl();
    EXPECT_TRUE(m_ctrl.IsCreated());
    EXPECT_EQ(m_ctrl.parentWidget(), &m_parent);
    EXPECT_TRUE(m_ctrl.isVisible());
    // With no events the strip takes exactly the control's rectangle, 400 x 60, so nothing scrolls
    // yet.
    EXPECT_EQ(m_ctrl.GetBody()->GetVirtualWidth(), 400);
    EXPECT_EQ(m_ctrl.GetBody()->GetVirtualHeight(), 60);
    EXPECT_FALSE(m_ctrl.IsScrollBarShown());

    // At height 60 the first event is 18 wide, the later ones squares of 22:
    // 90 + 9 * (60 + 22) + 74 = 902.
    AddEvents(10);
    EXPECT_EQ(m_ctrl.GetBody()->GetVirtualWidth(), 902);
    EXPECT_TRUE(m_ctrl.IsScrollBarShown());
    int min = -1, max = -1;
    m_ctrl.GetScrollRange(min, max);
    EXPECT_EQ(min, 0);
    // The range runs from 0 to the full virtual width, 902, and the page is the control's width,
    // 400.
    EXPECT_EQ(max, 902);
    EXPECT_EQ(m_ctrl.GetScrollPage(), 400);
    EXPECT_LT(m_ctrl.GetClientRect().Height(), 60); // the bar takes the bottom

    // Wide enough again: the bar goes and the position returns to 0.
    m_ctrl.SetHScrollPos(300);
    // At width 1000 the whole 902-wide strip fits, so the bar is hidden, position 300 falls back
    // to 0, and the client area regains the bar's rows.
    m_ctrl.resize(1000, 60);
    EXPECT_FALSE(m_ctrl.IsScrollBarShown());
    EXPECT_EQ(m_ctrl.GetScrollPos(), 0);
    m_ctrl.GetScrollRange(min, max);
    EXPECT_EQ(max, 0);
    EXPECT_EQ(m_ctrl.GetClientRect(), CRect(0, 0, 1000, 60));
}

TEST_F(CtrlFixture, ScrollPositionStaysWithinTheStrip)
{
    CreateCtrl();
    AddEvents(10);
    m_ctrl.SetHScrollPos(-5);
    EXPECT_EQ(m_ctrl.GetScrollPos(), 0);
    m_ctrl.SetHScrollPos(10000);
    // With width 902 and page 400 the largest position is 502 + 1 = 503; anything above that is
    // clamped there, and anything below 0 becomes 0.
    EXPECT_EQ(m_ctrl.GetScrollPos(), 902 - 400 + 1); // the last column in view
    m_ctrl.SetHScrollPos(100);
    // ScrollBy returns the distance actually moved. From 100, -30 reaches 70; -500 stops at 0 and
    // so reports -70; a further -1 moves nothing and reports 0.
    EXPECT_EQ(m_ctrl.ScrollBy(-30), -30);
    EXPECT_EQ(m_ctrl.ScrollBy(-500), -70);
    EXPECT_EQ(m_ctrl.ScrollBy(-1), 0);
}

TEST_F(CtrlFixture, ScrollAnimationThenBounce)
{
    CreateCtrl();
    AddEvents(30);
    // Adding events starts a glide to the newest event; settling first means the animation below
    // starts from a still strip.
    Settle();
    m_ctrl.SetHScrollPos(0);
    m_ctrl.StartScrollAnimation(500);
    // A tenth of the distance per tick; the last step lands on the target.
    EXPECT_EQ(Tick(CTimelineCtrl::kTimerScroll, 9), (std::vector<int>{50, 100, 150, 200, 250, 300, 350, 400, 500}));
    EXPECT_FALSE(m_ctrl.IsScrollAnimating());
    ASSERT_TRUE(m_ctrl.IsBouncing());
    // After landing, the bounce swings around 500 by +4, -3, +3, -2, +2, -1, +1 and then 0, and
    // stops itself after nine ticks.
    EXPECT_EQ(Tick(CTimelineCtrl::kTimerBounce, 9), (std::vector<int>{504, 497, 503, 498, 502, 499, 501, 500, 500}));
    EXPECT_FALSE(m_ctrl.IsBouncing());
    // Further ticks change nothing.
    EXPECT_EQ(Tick(CTimelineCtrl::kTimerScroll, 1), std::vector<int>{500});
    EXPECT_EQ(Tick(CTimelineCtrl::kTimerBounce, 1), std::vector<int>{500});
}

TEST_F(CtrlFixture, BounceIsSkippedNearTheEndsAndTargetsAreClamped)
{
    CreateCtrl();
    AddEvents(30);
    Settle();
    int min = 0, max = 0;
    // max comes from the scroll range, which is the virtual width (902 in the earlier test) and
    // not the last reachable position.
    m_ctrl.GetScrollRange(min, max);
    struct Case {
        int start;
        int target;
        bool bounce;
    };
    // Each case records whether a glide from 300 ends in a bounce: targets 3 pixels from 0 or from
    // max do not, targets 4 pixels away do, and targets outside the range (clamped) do not.
    const Case cases[] = {
        {300, 3, false}, {300, 4, true}, {300, max - 4, true}, {300, max - 3, false}, {300, -50, false},
        {300, max + 50, false}, {300, 305, true}, // a step of 0: the first tick lands at once
    };
    for (const Case& c : cases) {
        m_ctrl.SetHScrollPos(c.start);
        m_ctrl.StartScrollAnimation(c.target);
        // The cap of 20 ticks turns a glide that never lands into a failed expectation instead of
        // an endless loop.
        for (int i = 0; i < 20 && m_ctrl.IsScrollAnimating(); ++i)
            m_ctrl.OnTimer(CTimelineCtrl::kTimerScroll);
        EXPECT_FALSE(m_ctrl.IsScrollAnimating()) << c.target;
        EXPECT_EQ(m_ctrl.IsBouncing(), c.bounce) << c.target;
        // Any remaining bounce is finished so the next case starts from rest.
        Settle();
    }
}

TEST_F(CtrlFixture, AddingAnEventGlidesToIt)
{
    CreateCtrl();
    AddEvents(30);
    Settle();
    // The last reachable position is the virtual width minus the page plus 1, the same rule that
    // gave 503 for 10 events.
    const int max = m_ctrl.GetBody()->GetVirtualWidth() - 400 + 1;
    EXPECT_EQ(m_ctrl.GetScrollPos(), max); // the newest event is in view
    m_ctrl.SetHScrollPos(0);
    // The new event widens the strip, so the glide from 0 aims at the new last position, not the
    // one read before.
    AddEvents(1);
    EXPECT_TRUE(m_ctrl.IsScrollAnimating());
    Settle();
    EXPECT_EQ(m_ctrl.GetScrollPos(), m_ctrl.GetBody()->GetVirtualWidth() - 400 + 1);
}

TEST_F(CtrlFixture, UsingTheScrollBarStopsTheAnimation)
{
    CreateCtrl();
    AddEvents(30);
    Settle();
    m_ctrl.SetHScrollPos(100);
    m_ctrl.StartScrollAnimation(900);
    // One scroll tick moves a tenth of the way: 100 + (900 - 100) / 10 = 180.
    m_ctrl.OnTimer(CTimelineCtrl::kTimerScroll);
    struct Case {
        UINT code;
        int thumb;
        int expected;
    };
    const int page = m_ctrl.GetScrollPage();
    // The cases run in order, each starting where the previous one left off: a line step is 1
    // pixel, a page step is the page, thumb codes take the thumb value, and SB_ENDSCROLL leaves
    // the position alone.
    const Case cases[] = {
        {SB_LINERIGHT, 0, 181}, {SB_LINELEFT, 0, 180}, {SB_PAGERIGHT, 0, 180 + page}, {SB_PAGELEFT, 0, 180},
        {SB_THUMBTRACK, 777, 777}, {SB_THUMBPOSITION, 20, 20}, {SB_LEFT, 0, 0}, {SB_ENDSCROLL, 0, 0},
    };
    EXPECT_EQ(m_ctrl.GetScrollPos(), 180);
    for (const Case& c : cases) {
        m_ctrl.OnHScroll(c.code, c.thumb);
        EXPECT_EQ(m_ctrl.GetScrollPos(), c.expected) << c.code;
        // Every scroll-bar code ends both the glide and any bounce, whatever it does to the
        // position.
        EXPECT_FALSE(m_ctrl.IsScrollAnimating());
        EXPECT_FALSE(m_ctrl.IsBouncing());
    }
    // SB_RIGHT goes to the last reachable position, not to the range's maximum.
    m_ctrl.OnHScroll(SB_RIGHT, 0);
    EXPECT_EQ(m_ctrl.GetScrollPos(), m_ctrl.GetBody()->GetVirtualWidth() - 400 + 1);

    // The real bar: a page step goes through the same handler.
    auto* bar = m_ctrl.findChild<QScrollBar*>();
    ASSERT_NE(bar, nullptr);
    m_ctrl.SetHScrollPos(0);
    // An action on the real QScrollBar reaches the same handler, and the bar's own value is kept
    // equal to the control's position.
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(m_ctrl.GetScrollPos(), page);
    EXPECT_EQ(bar->value(), page);
}

TEST_F(CtrlFixture, DragPansAndALongDragFlicks)
{
    CreateCtrl();
    AddEvents(30);
    Settle();
    struct Case {
        int distance;
        bool flick;
    };
    // The pairs fix the flick threshold: a drag of 61 pixels in either direction flicks, and one
    // of 60 only pans.
    for (const Case& c : {Case{61, true}, Case{60, false}, Case{-61, true}, Case{-60, false}}) {
        m_ctrl.SetHScrollPos(600);
        const CPoint down(200, 5);
        const CPoint up(200 + c.distance, 5);
        m_ctrl.OnLButtonDown(0, down);
        // Drag state 1 means the left button is held on the strip; it returns to 0 on release, and
        // the cursor goes from a closed hand back to an open one.
        EXPECT_EQ(m_ctrl.GetDragState(), 1);
        EXPECT_EQ(m_ctrl.cursor().shape(), Qt::ClosedHandCursor);
        m_ctrl.OnMouseMove(0, up);
        // Dragging to the right moves the view left: from 600 a drag of 61 ends at 539, and a drag
        // of -61 ends at 661.
        const int atRelease = 600 - c.distance;
        EXPECT_EQ(m_ctrl.GetScrollPos(), atRelease) << c.distance;
        m_ctrl.OnLButtonUp(0, up);
        EXPECT_EQ(m_ctrl.GetDragState(), 0);
        EXPECT_EQ(m_ctrl.cursor().shape(), Qt::OpenHandCursor);
        EXPECT_EQ(m_ctrl.IsScrollAnimating(), c.flick) << c.distance;
        Settle();
        // A flick glides on by a third of the drag (61 / 3 = 20).
        EXPECT_EQ(m_ctrl.GetScrollPos(), c.flick ? atRelease - c.distance / 3 : atRelease) << c.distance;
    }
}

TEST_F(CtrlFixture, ClickSelectsAndExecutionTellsTheWindow)
{
    CreateCtrl();
    AddEvents(3); // benchmark, execution, review
    Settle();
    // The second event added; the index skips the element between the first two events.
    CPictureElement* exec = At(2);
    ASSERT_EQ(exec->GetType(), TM_TYPE_EXECUTE);
    // A press and release in the middle of the execution selects it, and selecting an execution
    // sends WM_USER + 2 to the parent with two times.
    m_ctrl.OnLButtonDown(0, Centre(exec));
    m_ctrl.OnLButtonUp(0, Centre(exec));
    EXPECT_TRUE(exec->IsSelected());
    EXPECT_EQ(m_ctrl.GetSelectedElement(), exec);
    ASSERT_EQ(m_parent.messages.size(), 1u);
    EXPECT_EQ(m_parent.messages[0].msg, WM_USER + 2);
    // No task: neither benchmark time is known.
    EXPECT_EQ(m_parent.messages[0].first, SYSTEMTIME{});
    EXPECT_EQ(m_parent.messages[0].second, SYSTEMTIME{});

    // A click beside every event deselects all.
    m_ctrl.OnLButtonDown(0, CPoint(395, 2));
    m_ctrl.OnLButtonUp(0, CPoint(395, 2));
    EXPECT_EQ(m_ctrl.GetSelectedElement(), nullptr);
}

TEST_F(CtrlFixture, DoubleClickSendsTheViewCommands)
{
    CreateCtrl();
    AddEvents(3);
    // Added straight to the body, so the control does not refresh its bar by itself;
    // UpdateScrollBar is called by hand before settling.
    m_ctrl.GetBody()->AddElement(NewEvent(TM_TYPE_CREATE, Utc(2024, 2, 1)));
    m_ctrl.UpdateScrollBar();
    Settle();
    m_ctrl.SetHScrollPos(0);
    struct Case {
        int index;
        std::vector<UINT> commands;
    };
    // The command depends on the event type: the benchmark (0) asks for the CLI command result,
    // the execution (2) for the execution log, and the review (4) and the creation (6) send none.
    const Case cases[] = {{0, {ID_TM_VIEW_CLI_COMMAND_RESULT}}, {2, {ID_TM_VIEW_EXECUTION_LOG}}, {4, {}}, {6, {}}};
    for (const Case& c : cases) {
        m_parent.commands.clear();
        const CPoint p = Centre(At(c.index));
        m_ctrl.OnLButtonDown(0, p);
        m_ctrl.OnLButtonUp(0, p);
        // Press, release, double-click and release is the order in which Qt delivers a
        // double-click; the command is sent after the final release.
        m_ctrl.OnLButtonDblClk(0, p);
        m_ctrl.OnLButtonUp(0, p);
        EXPECT_EQ(m_parent.commands, c.commands) << c.index;
    }
    // The same through mouse events: click, then the double-click in place of the second press.
    m_parent.commands.clear();
    const QPoint p = Centre(At(0)).ToQPoint();
    QTest::mouseClick(&m_ctrl, Qt::LeftButton, Qt::NoModifier, p);
    QTest::mouseDClick(&m_ctrl, Qt::LeftButton, Qt::NoModifier, p);
    QTest::mouseRelease(&m_ctrl, Qt::LeftButton, Qt::NoModifier, p);
    EXPECT_EQ(m_parent.commands, std::vector<UINT>{ID_TM_VIEW_CLI_COMMAND_RESULT});
}

TEST_F(CtrlFixture, RightClickOpensTheMenuOfTheElementsType)
{
    CreateCtrl();
    AddEvents(2);
    m_ctrl.GetBody()->AddElement(NewEvent(TM_TYPE_CREATE, Utc(2024, 2, 1)));
    Settle();
    m_ctrl.SetHScrollPos(0);
    ui::CMenu benchMenu;
    ASSERT_TRUE(benchMenu.LoadMenu(IDR_MENU_TM_BENCHMARK));
    // Only benchmarks get a menu here; the entry names the popup and the parent that receives its
    // commands.
    m_ctrl.SetElementMenu(TM_TYPE_BENCHMARK, {TM_TYPE_BENCHMARK, &benchMenu, &m_parent});

    // The answerer fails the test on any prompt it was not scripted for, and it answers the next
    // menu with the chosen command.
    ui::ScriptedAnswerer answers([](const QString& why) { ADD_FAILURE() << why.toStdString(); });
    answers.AnswerMenu(ID_TM_SET_FIRST_DATAFOLDER);
    const CPoint p = Centre(At(0));
    // The right press selects the element before any menu opens.
    m_ctrl.OnRButtonDown(0, p);
    EXPECT_TRUE(At(0)->IsSelected());
    // The release opens the benchmark popup; the command picked there reaches the parent.
    m_ctrl.OnRButtonUp(0, p);
    EXPECT_EQ(m_parent.commands, std::vector<UINT>{ID_TM_SET_FIRST_DATAFOLDER});
    ASSERT_EQ(answers.Prompts().size(), 1u);
    const ui::CMenu& shown = answers.Prompts()[0].menu;
    // The prompt records the popup as shown, so its entries and their order can be checked.
    EXPECT_EQ(shown.GetCommandIds(), (std::vector<UINT>{34902, 34908, 34909, 34906}));
    EXPECT_EQ(shown.GetMenuString(34902), "Review...");
    EXPECT_EQ(shown.GetMenuString(34908), "Set as First DataFolder");
    EXPECT_EQ(shown.GetMenuString(34909), "Set as Second DataFolder");
    EXPECT_EQ(shown.GetMenuString(34906), "Delete");

    // The execution has no menu registered here, nor has the creation: nothing opens.
    for (int index : {2, 4}) {
        const CPoint q = Centre(At(index));
        m_ctrl.OnRButtonDown(0, q);
        m_ctrl.OnRButtonUp(0, q);
        EXPECT_TRUE(At(index)->IsSelected());
    }
    EXPECT_EQ(answers.Prompts().size(), 1u);
    // Right clicks never start a drag.
    EXPECT_EQ(m_ctrl.GetDragState(), 0);
}

TEST(TimelineMenus, TablesOfTheThreePopups)
{
    CTimelineCtrl ctrl; // registers the menus
    struct Case {
        UINT menu;
        std::vector<UINT> ids;
        QStringList captions;
    };
    const Case cases[] = {
        {IDR_MENU_TM_REVIEW, {34900, 34901}, {"Review...", "Delete"}},
        {IDR_MENU_TM_EXECUTE, {34907, 34904}, {"Review...", "Delete"}},
        {IDR_MENU_TM_BENCHMARK, {34902, 34908, 34909, 34906},
         {"Review...", "Set as First DataFolder", "Set as Second DataFolder", "Delete"}},
    };
    for (const Case& c : cases) {
        ui::CMenu menu;
        ASSERT_TRUE(menu.LoadMenu(c.menu));
        // Each resource holds its popup as sub-menu 0; the control shows that popup rather than
        // the menu bar.
        ui::CMenu* popup = menu.GetSubMenu(0);
        ASSERT_NE(popup, nullptr) << c.menu;
        EXPECT_EQ(popup->GetCommandIds(), c.ids) << c.menu;
        QStringList captions;
        for (UINT id : c.ids)
            captions << popup->GetMenuString(id);
        EXPECT_EQ(captions, c.captions) << c.menu;
    }
}

TEST_F(CtrlFixture, HoverShowsTheTooltipAndClickingItTellsTheWindow)
{
    CreateCtrl();
    AddEvents(2);
    Settle();
    m_ctrl.SetHScrollPos(0);
    auto* bench = static_cast<CBenchmarkPicElement*>(At(0));
    bench->SetExecutor("bob");
    // Hovering over a benchmark builds its tip text from the executor just set, shows the tip and
    // marks the element as hovered.
    m_ctrl.OnMouseMove(0, Centre(bench));
    CTimeLineTipCtrl* tip = m_ctrl.GetTipCtrl();
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(tip->isVisible());
    EXPECT_TRUE(bench->IsHovered());
    EXPECT_EQ(m_ctrl.cursor().shape(), Qt::ArrowCursor);
    EXPECT_TRUE(tip->GetTipText().startsWith("Execute Benchmark by bob at "));
    // Under the element, in screen coordinates.
    const QPoint under = m_ctrl.mapToGlobal(QPoint(bench->GetArea().left, bench->GetArea().bottom));
    EXPECT_EQ(tip->geometry().topLeft(), under);
    // The tip takes the size the element measures for its own text in the strip font.
    const CSize size = bench->GetTipSize(QFontMetrics(m_ctrl.GetStripFont()));
    EXPECT_EQ(tip->size(), size.ToQSize());

    // Leaving the events leaves the tooltip up; a drag hides it.
    m_ctrl.OnMouseMove(0, CPoint(395, 2));
    EXPECT_TRUE(tip->isVisible());
    EXPECT_EQ(m_ctrl.cursor().shape(), Qt::OpenHandCursor);

    // A click on the tooltip: it hides and the window hears which element it was.
    QTest::mouseClick(tip, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    EXPECT_FALSE(tip->isVisible());
    ASSERT_EQ(m_parent.messages.size(), 1u);
    EXPECT_EQ(m_parent.messages[0].msg, WM_USER + 1);
    // wParam carries the address of the element whose tip was clicked, so the window can tell
    // which event it was.
    EXPECT_EQ(m_parent.messages[0].wParam, reinterpret_cast<WPARAM>(bench));
    EXPECT_EQ(m_parent.messages[0].lParam, 0);

    // A press and release 4 pixels apart is no click.
    m_ctrl.HideTip();
    m_ctrl.OnMouseMove(0, Centre(bench));
    ASSERT_TRUE(tip->isVisible());
    QTest::mousePress(tip, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    QTest::mouseRelease(tip, Qt::LeftButton, Qt::NoModifier, QPoint(5, 1));
    EXPECT_TRUE(tip->isVisible());
    EXPECT_EQ(m_parent.messages.size(), 1u);

    // Dragging the strip hides it.
    m_ctrl.OnLButtonDown(0, CPoint(395, 2));
    m_ctrl.OnMouseMove(0, CPoint(390, 2));
    EXPECT_FALSE(tip->isVisible());
    EXPECT_FALSE(bench->IsHovered());
    m_ctrl.OnLButtonUp(0, CPoint(390, 2));
}

TEST_F(CtrlFixture, TooltipCheckHidesItOnceThePointerHasLeftEveryEvent)
{
    CreateCtrl();
    AddEvents(2);
    Settle();
    m_ctrl.SetHScrollPos(0);
    CPictureElement* bench = At(0);
    const QPoint over = m_ctrl.mapToGlobal(Centre(bench).ToQPoint());
    // Checking the tip on its timer reads the real pointer position, so the pointer has to be
    // placed on screen; some platforms ignore setPos, hence the skip.
    QCursor::setPos(over);
    if (QCursor::pos() != over)
        GTEST_SKIP() << "this platform cannot place the pointer";
    m_ctrl.OnMouseMove(0, Centre(bench));
    ASSERT_TRUE(m_ctrl.GetTipCtrl()->isVisible());
    // On its timer the tip stays while the pointer is still over the event.
    m_ctrl.OnTimer(CTimelineCtrl::kTimerTip);
    EXPECT_TRUE(m_ctrl.GetTipCtrl()->isVisible()); // still over the event
    QCursor::setPos(m_ctrl.mapToGlobal(QPoint(395, 2)));
    m_ctrl.OnTimer(CTimelineCtrl::kTimerTip);
    EXPECT_FALSE(m_ctrl.GetTipCtrl()->isVisible());
    EXPECT_FALSE(bench->IsHovered());
}

TEST_F(CtrlFixture, DeletingTheHoveredElementHidesItsTooltip)
{
    CreateCtrl();
    AddEvents(2);
    Settle();
    m_ctrl.SetHScrollPos(0);
    CPictureElement* bench = At(0);
    // The time is read before the delete, so bench is not used afterwards.
    const SYSTEMTIME t = bench->GetTime();
    m_ctrl.OnMouseMove(0, Centre(bench));
    ASSERT_TRUE(m_ctrl.GetTipCtrl()->isVisible());
    EXPECT_TRUE(m_ctrl.DeleteElementByTime(t));
    EXPECT_FALSE(m_ctrl.GetTipCtrl()->isVisible());
    EXPECT_EQ(m_ctrl.GetBody()->GetElementCount(), 1);
}

TEST_F(CtrlFixture, WheelKeysAndMiddleButtonDoNothing)
{
    CreateCtrl();
    AddEvents(20);
    Settle();
    m_ctrl.SetHScrollPos(100);
    QTest::keyClick(&m_ctrl, Qt::Key_Right);
    QTest::mouseClick(&m_ctrl, Qt::MiddleButton, Qt::NoModifier, QPoint(200, 20));
    // One notch down (-120), sent to both the control and its bar; neither one, nor the key or the
    // middle click, changes position 100.
    QWheelEvent wheel(QPointF(200, 20), m_ctrl.mapToGlobal(QPointF(200, 20)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&m_ctrl, &wheel);
    QCoreApplication::sendEvent(m_ctrl.findChild<QScrollBar*>(), &wheel);
    EXPECT_EQ(m_ctrl.GetScrollPos(), 100);
}

TEST_F(CtrlFixture, RealTimersRunTheAnimation)
{
    // Short real intervals for two timers and an hour for the third, so adding events starts a
    // glide that Qt's own timers drive to the end.
    CScopedTimelineTiming fast({2, 2, 3600000});
    // A second control on the same file, separate from the fixture's, so only real timers move it.
    CTimelineCtrl ctrl;
    ASSERT_TRUE(ctrl.Create(CTimelineCtrl::kStyleVisible, CRect(0, 0, 300, 60), &m_parent, m_path,
                            GetPicElementFactory(), nullptr));
    for (int i = 0; i < 20; ++i)
        ctrl.AddElement(NewEvent(TM_TYPE_BENCHMARK, Utc(2024, 1, 1, i)));
    const int last = ctrl.GetBody()->GetVirtualWidth() - 300 + 1;
    QElapsedTimer waited;
    waited.start();
    // Waits up to 5 seconds, in steps of 5 ms, for the glide and bounce to finish.
    while ((ctrl.IsScrollAnimating() || ctrl.IsBouncing()) && waited.elapsed() < 5000)
        QTest::qWait(5);
    EXPECT_FALSE(ctrl.IsScrollAnimating());
    EXPECT_FALSE(ctrl.IsBouncing());
    EXPECT_EQ(ctrl.GetScrollPos(), last);
}

// ---- painting -------------------------------------------------------------------------------

namespace {
// What the whole strip looks like from `pos`, drawing every element: the reference for the
// control, which draws only what reaches the visible part.
QImage Reference(const CTimelineCtrl& ctrl, int pos, const QSize& size)
{
    // Painted on a pixmap like the control's grab, so both use the same raster settings.
    QPixmap img(size);
    // A white ground, the strip font and a black pen before anything is drawn.
    img.fill(Qt::white);
    QPainter dc(&img);
    dc.setFont(ctrl.GetStripFont());
    dc.setPen(Qt::black);
    dc.setRenderHint(QPainter::TextAntialiasing);
    // Shifting by -pos maps strip x to client x, as the control's scroll position does.
    dc.translate(-pos, 0);
    CTimelineBody* body = ctrl.GetBody();
    // The start, end and elapsed labels are drawn before the events.
    body->GetStartTimeElement()->Draw(dc);
    body->GetEndTimeElement()->Draw(dc);
    body->GetElapsedTimeElement()->Draw(dc);
    for (CPictureElement* e : body->GetElements())
        e->Draw(dc);
    dc.end();
    // Both sides are converted to one format, so the comparison looks only at pixels.
    return img.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
} // namespace

TEST_F(CtrlFixture, PaintsExactlyWhatTheWholeStripShowsThere)
{
    CreateCtrl();
    AddEvents(40);
    Settle();
    // Marks and a selection: badges and handles reach beyond their element's area.
    static_cast<CBenchmarkPicElement*>(At(6))->SetDataFolderMark(1);
    static_cast<CBenchmarkPicElement*>(At(12))->SetDataFolderMark(2);
    At(8)->SetSelected(true);
    const QSize client = m_ctrl.GetClientRect().Size().ToQSize();
    // The positions include 0, 1, odd values in between and the full width, which is clamped; the
    // reference uses the position read back.
    for (int pos : {0, 1, 217, 455, 1000, 2333, m_ctrl.GetBody()->GetVirtualWidth()}) {
        m_ctrl.SetHScrollPos(pos);
        const int actual = m_ctrl.GetScrollPos();
        // Only the client rectangle is grabbed, leaving out the scroll bar below it.
        const QImage shown = m_ctrl.grab(QRect(QPoint(0, 0), client)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage expected = Reference(m_ctrl, actual, client);
        ASSERT_EQ(shown.size(), expected.size());
        EXPECT_TRUE(shown == expected) << "scroll position " << actual;
    }
}
