/*
 * These tests cover the rectangle, point and size types, dialog-unit scaling and lookup of
 * controls by number. CRect follows the MFC convention: right and bottom are one past the last
 * pixel, and they convert to and from Qt's inclusive QRect edges. DialogUnits scales template
 * coordinates by base units that are either given directly or measured from a font. SetId attaches
 * a number to a widget, and Item<T> finds a descendant by that number and type.
 */
#include "ControlId.h"
#include "DialogUnits.h"
#include "Rect.h"
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

TEST(Geometry, RightAndBottomAreExclusive)
{
    const CRect r(72, 21, 90, 39);
    EXPECT_EQ(r.Width(), 18);
    EXPECT_EQ(r.Height(), 18);
    EXPECT_TRUE(r.PtInRect(CPoint(72, 21)));
    EXPECT_TRUE(r.PtInRect(CPoint(89, 38)));
    EXPECT_FALSE(r.PtInRect(CPoint(90, 30)));
    EXPECT_FALSE(r.PtInRect(CPoint(80, 39)));
    EXPECT_FALSE(r.IsRectEmpty());
    // A rectangle with zero or negative width is empty, even though its top and bottom differ.
    EXPECT_TRUE(CRect(5, 5, 5, 10).IsRectEmpty());
    EXPECT_TRUE(CRect(5, 5, 4, 10).IsRectEmpty());
    // Only a rectangle whose fields are all zero is null.
    EXPECT_TRUE(CRect().IsRectNull());
}

TEST(Geometry, QtConversionsKeepEveryEdge)
{
    const CRect r(72, 21, 90, 39);
    const QRect q = r.ToQRect();
    EXPECT_EQ(q, QRect(72, 21, 18, 18));
    EXPECT_EQ(q.right(), 89); // Qt's inclusive edge: the trap the conversion exists for
    EXPECT_EQ(CRect::FromQRect(q), r);
    EXPECT_EQ(CRect::FromQRect(QRect(0, 0, 0, 0)), CRect(0, 0, 0, 0));
    EXPECT_EQ(CPoint::FromQPoint(QPoint(3, -4)), CPoint(3, -4));
    EXPECT_EQ(CSize(7, 8).ToQSize(), QSize(7, 8));
}

TEST(Geometry, IntersectUnionAndMoves)
{
    struct Case {
        CRect a, b, intersection;
        bool overlaps;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 15, 15}, {5, 5, 10, 10}, true},
        {{0, 0, 10, 10}, {10, 0, 20, 10}, {}, false}, // touching edges do not overlap
        {{0, 0, 10, 10}, {2, 2, 2, 8}, {}, false},    // an empty rectangle overlaps nothing
        {{0, 0, 10, 10}, {-5, 3, 4, 30}, {0, 3, 4, 10}, true},
    };
    for (const Case& c : cases) {
        // The seed (1,1,1,1) shows that IntersectRect writes the all-zero rectangle when there is
        // no overlap.
        CRect r(1, 1, 1, 1);
        EXPECT_EQ(r.IntersectRect(c.a, c.b), c.overlaps);
        EXPECT_EQ(r, c.intersection);
    }
    CRect u;
    EXPECT_TRUE(u.UnionRect(CRect(0, 0, 10, 10), CRect(20, 5, 30, 8)));
    EXPECT_EQ(u, CRect(0, 0, 30, 10));
    // UnionRect ignores an empty input, and with two empty inputs it returns false.
    EXPECT_TRUE(u.UnionRect(CRect(3, 3, 3, 3), CRect(20, 5, 30, 8))); // empty input ignored
    EXPECT_EQ(u, CRect(20, 5, 30, 8));
    EXPECT_FALSE(u.UnionRect(CRect(), CRect()));

    CRect m(10, 10, 30, 20);
    m.OffsetRect(5, -5);
    EXPECT_EQ(m, CRect(15, 5, 35, 15));
    m.InflateRect(1, 2);
    // InflateRect(1, 2) grows every side: left 15 to 14, top 5 to 3, right 35 to 36, bottom 15 to
    // 17.
    EXPECT_EQ(m, CRect(14, 3, 36, 17));
    m.DeflateRect(1, 2, 3, 4);
    // DeflateRect(l, t, r, b) shrinks each side by its own amount: 14+1, 3+2, 36-3, 17-4.
    EXPECT_EQ(m, CRect(15, 5, 33, 13));
    m.MoveToXY(0, 0);
    // MoveToXY keeps the size of 18 by 8 and moves the top left corner.
    EXPECT_EQ(m, CRect(0, 0, 18, 8));
    CRect n(10, 20, 0, 5);
    n.NormalizeRect();
    EXPECT_EQ(n, CRect(0, 5, 10, 20));
    // The center is truncated: (0 + 9) / 2 gives 4.
    EXPECT_EQ(CRect(0, 0, 9, 9).CenterPoint(), CPoint(4, 4));
}

TEST(DialogUnitsTest, MapsTemplateGeometry)
{
    // Base units 6 x 13: 4 horizontal units are 6 pixels, 8 vertical units 13 pixels.
    const ui::DialogUnits du(6, 13);
    EXPECT_EQ(du.MapX(4), 6);
    EXPECT_EQ(du.MapY(8), 13);
    EXPECT_EQ(du.MapX(66), 99);   // 66 * 6 / 4
    EXPECT_EQ(du.MapY(26), 42);   // 26 * 13 / 8 = 42.25
    EXPECT_EQ(du.MapX(1), 2);     // 1.5 rounds half away from zero
    EXPECT_EQ(du.MapX(-1), -2);
    // Template controls map position and size separately.
    EXPECT_EQ(du.MapTemplateRect(48, 3, 141, 14), CRect(72, 5, 72 + 212, 5 + 23));
    // MapDialogRect scales each edge instead: right 189*6/4 = 283.5 rounds to 284 and bottom
    // 17*13/8 = 27.625 rounds to 28, which here lands on the same rectangle.
    EXPECT_EQ(du.MapDialogRect(CRect(48, 3, 189, 17)), CRect(72, 5, 284, 28));
    // Dividing by zero gives -1 instead of trapping.
    EXPECT_EQ(ui::MulDiv(7, 3, 0), -1);
    // 2000000000 * 3 does not fit in 32 bits, so this only passes if the product is kept wider
    // before the division.
    EXPECT_EQ(ui::MulDiv(2000000000, 3, 4), 1500000000); // no overflow

    // Measured from a font: positive, and a bigger font gives bigger units.
    QFont small;
    small.setPixelSize(10);
    QFont big = small;
    big.setPixelSize(20);
    const ui::DialogUnits a(small), b(big);
    EXPECT_GT(a.BaseX(), 0);
    EXPECT_GT(b.BaseX(), a.BaseX());
    EXPECT_GT(b.BaseY(), a.BaseY());
}

TEST(ControlIds, FindsTheNearestDescendantOfTheRightType)
{
    QDialog dlg;
    auto* edit = new QLineEdit(&dlg);
    // SetId stores a control number on the widget. A widget that was never given one reads back as
    // 0.
    ui::SetId(edit, 1436);
    auto* page = new QWidget(&dlg);
    auto* inner = new QLineEdit(page);
    ui::SetId(inner, 1437);
    auto* same = new QLabel(page);
    ui::SetId(same, 1436); // a nested control with the same number

    EXPECT_EQ(ui::GetId(edit), 1436);
    EXPECT_EQ(ui::GetId(&dlg), 0);
    // The line edit directly under the dialog is found, and the label with the same number that
    // sits deeper is passed over because of its type.
    EXPECT_EQ(ui::Item<QLineEdit>(&dlg, 1436), edit);
    EXPECT_EQ(ui::Item<QLabel>(&dlg, 1436), same); // the type decides between equal numbers
    EXPECT_EQ(ui::Item<QLineEdit>(&dlg, 1437), inner);
    EXPECT_EQ(ui::Item<QPushButton>(&dlg, 1436), nullptr);
    EXPECT_EQ(ui::Item<QWidget>(&dlg, 9999), nullptr);
    // A null parent gives null instead of a search.
    EXPECT_EQ(ui::Item<QWidget>(nullptr, 1436), nullptr);
    // FindItems returns every descendant with the number, whatever its type, in creation order.
    EXPECT_EQ(ui::FindItems(&dlg, 1436), (QList<QWidget*>{edit, same}));

    // Setting 0 removes the number, so the widget can no longer be found by 1436.
    ui::SetId(edit, 0);
    EXPECT_EQ(ui::Item<QLineEdit>(&dlg, 1436), nullptr);
}

} // namespace
