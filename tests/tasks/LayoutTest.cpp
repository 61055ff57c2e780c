/*
 * Tests the task window's geometry: a table of cases for MoveCenterTo's truncating centring, then
 * fixture tests that open a window, resize it or collapse its timeline, and compare widget
 * rectangles with the layout rules. ExpectLayout keeps those rules in one place and reads the live
 * client size, so a test can call it after any resize. NewWindow can return null, so each test
 * asserts on it before use. The last test registers a step creator that makes no page before it
 * opens the window.
 */
#include "TaskFixture.h"

#include "DialogUnits.h"

#include <QGroupBox>
#include <QLabel>

using namespace tasktest;
using namespace taskwin;

namespace {

TEST(TaskWindowLayout, MoveCenterToTruncatesHalves)
{
    // One row of the table: the rectangle before the move, the point to centre on, and the
    // rectangle expected after it.
    struct Case {
        CRect in;
        int x, y;
        CRect out;
    };
    // The offset from the centre is half the size, truncated. In the first row, 20 x 22 gives 10
    // and 11, so centring on (100, 50) yields left 90 and top 39. In the last row, width 3 halves
    // to 1, so (-10, -10) gives left -11 and right -8. A zero-sized rectangle collapses onto the
    // point.
    const Case cases[] = {
        {CRect(0, 0, 20, 22), 100, 50, CRect(90, 39, 110, 61)},
        {CRect(5, 5, 18, 19), 10, 10, CRect(4, 3, 17, 17)}, // 13 x 14: halves 6 and 7
        {CRect(0, 0, 0, 0), 7, 9, CRect(7, 9, 7, 9)},
        {CRect(0, 0, 3, 3), -10, -10, CRect(-11, -11, -8, -8)},
    };
    for (const Case& c : cases) {
        CRect r = c.in;
        CDlgChangeManagement::MoveCenterTo(r, c.x, c.y);
        // The streamed coordinates show the actual rectangle when the comparison fails.
        EXPECT_TRUE(r.EqualRect(c.out)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
}

class Layout : public TaskTest {
protected:
    // Takes each widget's current geometry in the order given, so the indexes match the button and
    // arrow vectors.
    static std::vector<CRect> Rects(const std::vector<QWidget*>& widgets)
    {
        std::vector<CRect> out;
        for (QWidget* w : widgets)
            out.push_back(CRect::FromQRect(w->geometry()));
        return out;
    }

    // The layout rules, checked against whatever size the window has now.
    void ExpectLayout(CDlgChangeManagement* w)
    {
        const int cw = w->GetClientWidget()->width();
        const int ch = w->GetClientWidget()->height();
        const int left = w->GetLeftMargin();
        const int right = w->GetRightMargin();

        std::vector<QWidget*> b, a;
        w->GetMainButtonVector(b);
        w->GetArrowVector(a);
        // The indexing below needs exactly seven buttons and six arrows; ASSERT stops the helper
        // before it reads out of range.
        ASSERT_EQ(b.size(), 7u);
        ASSERT_EQ(a.size(), 6u);
        const std::vector<CRect> buttons = Rects(b);
        const std::vector<CRect> arrows = Rects(a);
        const int bw = buttons[0].Width();
        // All buttons share the first one's width. The space left after the margins, seven buttons
        // and 5 spare pixels is split into six equal gaps by integer division. Example: client
        // 700, margins 10 and 10, button 80 gives (700 - 20 - 560 - 5) / 6 = 19, and the remainder
        // of 1 is left over.
        const int gap = (cw - left - right - 7 * bw - 5) / 6;
        EXPECT_EQ(buttons[0].left, left + 2);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(buttons[i + 1].left - buttons[i].right, gap) << i;
            EXPECT_EQ(buttons[i + 1].top, buttons[0].top);
            // Each arrow is centred on its gap. If one button ends at 100 and the next starts at
            // 120, then cx is 110 and a 13-pixel arrow starts at 110 - 6 = 104. Vertically, the
            // arrow uses the middle of button i.
            const int cx = (buttons[i].right + buttons[i + 1].left) / 2;
            const int cy = (buttons[i].top + buttons[i].bottom) / 2;
            EXPECT_EQ(arrows[i].left, cx - arrows[i].Width() / 2) << i;
            EXPECT_EQ(arrows[i].top, cy - arrows[i].Height() / 2) << i;
        }

        const CRect group = w->GetControlRect(kIdTimelineGroup);
        EXPECT_EQ(group.left, left);
        EXPECT_EQ(group.right, cw - right);
        const CRect page = w->GetControlRect(kIdPagePlaceholder);
        // The page area fills the width between the margins. It starts 15 pixels below the
        // timeline box and ends 15 pixels above the client bottom.
        EXPECT_TRUE(page.EqualRect(CRect(left, group.bottom + 15, cw - right, ch - 15)));
        // The current page can be null for a step without a page; then only the placeholder is
        // checked.
        if (w->GetCurrentPage()) {
            EXPECT_EQ(w->GetCurrentPage()->geometry(), page.ToQRect());
        }

        const CRect viewMap = w->GetControlRect(kIdViewMap);
        EXPECT_EQ(viewMap.right, cw - right);
        EXPECT_EQ(w->GetControlRect(kIdLockTask).right, viewMap.left - 20);
        const CRect sep = w->GetControlRect(kIdSeparator);
        // The separator spans the full client width and ignores the margins. The button-row
        // background is inset a fixed 15 pixels on each side and starts 4 pixels below the
        // separator.
        EXPECT_EQ(sep.left, 0);
        EXPECT_EQ(sep.right, cw);
        const CRect bg = w->GetControlRect(kIdButtonRowBackground);
        EXPECT_EQ(bg.left, 15);
        EXPECT_EQ(bg.right, cw - 15);
        EXPECT_EQ(bg.top, sep.bottom + 4);
    }
};

TEST_F(Layout, OpeningSizeKeepsTheTemplatePlaces)
{
    CDlgChangeManagement* w = NewWindow();
    ASSERT_NE(w, nullptr);
    const ui::DialogUnits& du = w->GetDialogUnits();
    // The left margin is 7 dialog units, converted to pixels with this window's font metrics.
    EXPECT_EQ(w->GetLeftMargin(), du.MapX(7));
    ExpectLayout(w);

    // The template places buttons and arrows by hand; the computed row stays within a few
    // dialog units of them.
    std::vector<QWidget*> b, a;
    w->GetMainButtonVector(b);
    w->GetArrowVector(a);
    const int buttonX[7] = {6, 108, 210, 312, 414, 516, 612};
    const int arrowX[6] = {78, 179, 280, 381, 482, 583};
    // Three dialog units plus one pixel allow for rounding between the computed gaps and the
    // hand-placed template positions.
    const int tolerance = du.MapX(3) + 1;
    for (int i = 0; i < 7; ++i) {
        const CRect r = CRect::FromQRect(b[i]->geometry());
        EXPECT_NEAR(r.left, du.MapX(buttonX[i]), tolerance) << i;
        EXPECT_EQ(r.Width(), du.MapX(66));
        // Unlike the horizontal positions, the width and top must equal the template values
        // exactly.
        EXPECT_EQ(r.top, du.MapY(30));
    }
    // The template's arrows sit 6 units left of the middle of their gaps; the first layout pass
    // centres them (checked by ExpectLayout), which moves each by about that much.
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(a[i]->geometry().x(), du.MapX(arrowX[i] + 6), tolerance) << i;
        EXPECT_EQ(a[i]->width(), du.MapX(13));
    }
}

TEST_F(Layout, WideningGrowsTheGapsEqually)
{
    CDlgChangeManagement* w = NewWindow();
    ASSERT_NE(w, nullptr);
    std::vector<QWidget*> b;
    w->GetMainButtonVector(b);
    // The gap between the first two buttons at the opening size, measured on the same widgets that
    // are measured again after each resize.
    const int gapBefore = b[1]->geometry().x() - (b[0]->geometry().x() + b[0]->width());
    const int opening = w->width();
    for (int extra : {1, 7, 120, 600}) {
        SCOPED_TRACE(extra);
        // The height stays well above the minimum, so only the width changes the layout.
        w->resize(opening + extra, w->minimumHeight() + 200);
        ExpectLayout(w);
        const int gap = b[1]->geometry().x() - (b[0]->geometry().x() + b[0]->width());
        // Because of integer division, a gap grows by extra / 6 or by one more, depending on the
        // remainder carried from before. With extra 7, the gap grows by 1 or 2.
        EXPECT_GE(gap, gapBefore + extra / 6);
        EXPECT_LE(gap, gapBefore + extra / 6 + 1);
    }
}

TEST_F(Layout, MinimumSizeIsTheContentWidthAndTheTimelineBottom)
{
    CDlgChangeManagement* w = NewWindow();
    ASSERT_NE(w, nullptr);
    // Narrower than the opening width (small screens, large scale factors), never narrower than
    // the header and the step row need.
    EXPECT_LT(w->GetMinWidth(), w->frameGeometry().width());
    // GetMinWidth is a frame width: the content minimum plus the width the window frame adds
    // around the client.
    EXPECT_EQ(w->GetMinWidth(), w->ContentMinWidth() + w->frameGeometry().width() - w->width());
    // The minimum height reaches 15 pixels below the timeline box, measured from the client
    // widget's offset, plus the frame's top decoration.
    const int expectedHeight = w->GetClientWidget()->y() + w->GetControlRect(kIdTimelineGroup).bottom + 15 +
                               (w->geometry().top() - w->frameGeometry().top());
    EXPECT_EQ(w->GetHeight(), expectedHeight);

    // A request far below the minimum is clamped to it in both dimensions.
    w->resize(100, 50);
    EXPECT_EQ(w->width(), w->ContentMinWidth());
    EXPECT_EQ(w->frameGeometry().height(), w->GetHeight());
    // The page area is empty at that height, never inverted.
    const CRect page = w->GetControlRect(kIdPagePlaceholder);
    EXPECT_LE(page.top, page.bottom + 15);

    // A window that was never opened reports a minimum height of zero.
    CDlgChangeManagement unopened;
    EXPECT_EQ(unopened.GetHeight(), 0);
}

TEST_F(Layout, MinimumHeightFollowsTheCollapsedTimeline)
{
    CDlgChangeManagement* w = NewWindow();
    ASSERT_NE(w, nullptr);
    const int openHeight = w->GetHeight();
    const int full = w->GetControlRect(kIdTimelineGroup).Height();
    auto* collapse = ui::Item<QAbstractButton>(w, kIdCollapse);
    ASSERT_NE(collapse, nullptr);
    collapse->click();
    ASSERT_TRUE(w->IsTimelineCollapsed());
    // Collapsing keeps int(0.2 * full) of the box, and the window's minimum loses the rest. A
    // 123-pixel box keeps 24 (24.6 truncated), so the minimum drops by 99.
    const int shrunk = full - static_cast<int>(0.2 * full);
    EXPECT_EQ(w->GetHeight(), openHeight - shrunk);
    // The window may now be made as small as the collapsed layout needs, not smaller.
    w->resize(w->width(), 50);
    EXPECT_EQ(w->frameGeometry().height(), openHeight - shrunk);
    EXPECT_LT(w->frameGeometry().height(), openHeight);

    // Expanded again: the minimum grows back and the window with it.
    collapse->click();
    EXPECT_EQ(w->GetHeight(), openHeight);
    // Clamped to the restored minimum, the window cannot stay at its collapsed height.
    w->resize(w->width(), 50);
    EXPECT_EQ(w->frameGeometry().height(), openHeight);
}

TEST_F(Layout, CollapsingTheTimelineShrinksItsBoxToAFifth)
{
    CDlgChangeManagement* w = NewWindow();
    ASSERT_NE(w, nullptr);
    const CRect full = w->GetControlRect(kIdTimelineGroup);
    auto* collapse = ui::Item<QAbstractButton>(w, kIdCollapse);
    ASSERT_NE(collapse, nullptr);
    collapse->click();
    EXPECT_TRUE(w->IsTimelineCollapsed());
    const CRect small = w->GetControlRect(kIdTimelineGroup);
    // The box shrinks from the bottom: its top stays put, the history is hidden, and the page area
    // moves up to 15 pixels below the new bottom.
    EXPECT_EQ(small.top, full.top);
    EXPECT_EQ(small.Height(), static_cast<int>(0.2 * full.Height()));
    EXPECT_FALSE(ui::Item<QWidget>(w, kIdHistory)->isVisible());
    EXPECT_EQ(w->GetControlRect(kIdPagePlaceholder).top, small.bottom + 15);
    EXPECT_EQ(w->GetCurrentPage()->geometry().top(), small.bottom + 15);

    collapse->click();
    EXPECT_FALSE(w->IsTimelineCollapsed());
    EXPECT_EQ(w->GetControlRect(kIdTimelineGroup).Height(), full.Height());
    EXPECT_TRUE(ui::Item<QWidget>(w, kIdHistory)->isVisible());

    // Measured on the expanded box, the timeline rectangle starts 2 pixels right of the collapse
    // button and 12 pixels below the box top, and stays 2 pixels inside the right and bottom
    // edges.
    RECT r;
    w->CalcTimeLineRect(r);
    EXPECT_EQ(r.left, w->GetControlRect(kIdCollapse).right + 2);
    EXPECT_EQ(r.top, full.top + 12);
    EXPECT_EQ(r.right, full.right - 2);
    EXPECT_EQ(r.bottom, full.bottom - 2);
}

} // namespace

namespace {

TEST_F(Layout, AStepWithoutAPageSaysSoInThePageArea)
{
    // A creator that makes no page stands for a step not built yet.
    RegisterStepPage(steppage::kCompare, [](CZChange*, CDlgChangeManagement*, QWidget*) -> QWidget* { return nullptr; });
    CDlgChangeManagement* w = NewWindow();
    ASSERT_NE(w, nullptr);
    QLabel* note = w->GetNoPageLabel();
    ASSERT_NE(note, nullptr);
    // The note stays hidden while the opening step has a page.
    EXPECT_FALSE(note->isVisible());
    w->OnCommand(kIdCompare);
    EXPECT_EQ(w->GetCurrentPage(), nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), "The Compare step is not available in this version.");
    // The note takes the placeholder's rectangle and follows it on resize, so it keeps covering
    // the page area.
    EXPECT_EQ(note->geometry(), w->GetControlRect(kIdPagePlaceholder).ToQRect());
    w->resize(w->width() + 50, w->height() + 40);
    EXPECT_EQ(note->geometry(), w->GetControlRect(kIdPagePlaceholder).ToQRect());
    // Moving to a step that has a page hides the note again.
    w->OnCommand(kIdDefineChange);
    EXPECT_FALSE(note->isVisible());
}

} // namespace
