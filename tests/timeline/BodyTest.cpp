// The strip body without a widget: layout, recalculation, delete by time, same-time events,
// hit-testing and the painting index.
#include "TimelineIds.h"
#include "TimelineTestUtil.h"
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <algorithm>

using tltest::NewEvent;
using tltest::Utc;

namespace {

class BodyFixture : public ::testing::Test {
protected:
    BodyFixture() : m_body(GetPicElementFactory(), nullptr) { m_body.SetVirtualSize(300, 50); }

    CPictureElement* Add(int hour, int type = TM_TYPE_BENCHMARK)
    {
        CPictureElement* e = NewEvent(type, Utc(2024, 4, 1, hour));
        m_body.AddElement(e);
        return e;
    }
    CRect AreaAt(int index) const { return m_body.GetElements().at(static_cast<size_t>(index))->GetArea(); }
    std::vector<int> Types() const
    {
        std::vector<int> t;
        for (CPictureElement* e : m_body.GetElements())
            t.push_back(e->GetType());
        return t;
    }

    CTimelineBody m_body;
};

} // namespace

TEST_F(BodyFixture, LayoutForVirtualHeight50)
{
    Add(1);
    EXPECT_EQ(AreaAt(0), CRect(72, 21, 90, 39));
    EXPECT_EQ(m_body.GetStartTimeElement()->GetArea(), CRect(2, 21, 72, 39));
    // One event: 90 + 74 = 164 is below the minimum width.
    EXPECT_EQ(m_body.GetVirtualWidth(), 202);
    EXPECT_EQ(m_body.GetEndTimeElement()->GetArea(), CRect(94, 21, 164, 39));
    EXPECT_EQ(m_body.GetElapsedTimeElement()->GetArea(), CRect(2, 0, 202, 15));

    Add(2);
    EXPECT_EQ(AreaAt(1), CRect(90, 21, 150, 39)); // the link
    EXPECT_EQ(AreaAt(2), CRect(150, 21, 168, 39));
    EXPECT_EQ(m_body.GetEndTimeElement()->GetArea(), CRect(172, 21, 242, 39));
    EXPECT_EQ(m_body.GetVirtualWidth(), 242);
    EXPECT_EQ(m_body.GetVirtualHeight(), 50);
    EXPECT_EQ(Types(), (std::vector<int>{TM_TYPE_BENCHMARK, TM_TYPE_LINK, TM_TYPE_BENCHMARK}));

    auto* link = dynamic_cast<CLinkLnPicElement*>(m_body.GetElements()[1]);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetBeginTime(), Utc(2024, 4, 1, 1));
    EXPECT_EQ(link->GetEndTime(), Utc(2024, 4, 1, 2));
    for (CPictureElement* e : m_body.GetElements())
        EXPECT_EQ(e->GetOwner(), &m_body);
}

TEST_F(BodyFixture, LayoutFollowsTheVirtualHeight)
{
    m_body.SetVirtualSize(300, 77);
    Add(1);
    // 6 + trunc(0.3 * 77) = 29, trunc(0.78 * 77) = 60; the first event is always 18 wide.
    EXPECT_EQ(AreaAt(0), CRect(72, 29, 90, 60));
    Add(2);
    // Later events are squares as high as their left neighbour.
    EXPECT_EQ(AreaAt(2), CRect(150, 29, 181, 60));
    EXPECT_EQ(m_body.GetElapsedTimeElement()->GetArea(), CRect(2, 0, 202, 23));
}

TEST_F(BodyFixture, LabelsAndElapsedTimeFollowTheEnds)
{
    Add(1);
    m_body.AddElement(NewEvent(TM_TYPE_EXECUTE, Utc(2024, 4, 3, 6, 30)));
    EXPECT_EQ(m_body.GetStartTimeElement()->GetTime(), Utc(2024, 4, 1, 1));
    EXPECT_EQ(m_body.GetEndTimeElement()->GetTime(), Utc(2024, 4, 3, 6, 30));
    EXPECT_EQ(m_body.GetElapsedTimeElement()->GetElapsedDays(), 2);
    EXPECT_EQ(m_body.GetElapsedTimeElement()->GetElapsedHours(), 5);
}

TEST_F(BodyFixture, EarlierEventStillGoesToTheRightEnd)
{
    Add(5);
    Add(3);
    EXPECT_EQ(AreaAt(2), CRect(150, 21, 168, 39));
    EXPECT_EQ(m_body.GetEndTimeElement()->GetTime(), Utc(2024, 4, 1, 3));
    // The end precedes the start: no elapsed time can be computed.
    EXPECT_EQ(m_body.GetElapsedTimeElement()->GetElapsedDays(), 0);
    EXPECT_EQ(m_body.GetElapsedTimeElement()->GetElapsedHours(), 0);
    EXPECT_TRUE(static_cast<CLinkLnPicElement*>(m_body.GetElements()[1])->GetLabel().isEmpty());
}

TEST_F(BodyFixture, SameTimeEventsActOnTheLeftmost)
{
    CPictureElement* first = Add(7);
    CPictureElement* second = Add(7);
    EXPECT_NE(first->GetArea(), second->GetArea());
    EXPECT_EQ(m_body.FindElementByTime(Utc(2024, 4, 1, 7)), first);
    EXPECT_TRUE(m_body.SelectElementByTime(Utc(2024, 4, 1, 7)));
    EXPECT_TRUE(first->IsSelected());
    EXPECT_FALSE(second->IsSelected());
    EXPECT_TRUE(m_body.DeleteElementByTime(Utc(2024, 4, 1, 7)));
    ASSERT_EQ(m_body.GetElementCount(), 1);
    EXPECT_EQ(m_body.GetElements()[0], second);
    EXPECT_EQ(second->GetArea(), CRect(72, 21, 90, 39)); // moved into the first place
}

TEST_F(BodyFixture, SelectByTimeKeepsOrMovesTheSelection)
{
    CPictureElement* a = Add(1);
    CPictureElement* b = Add(2);
    a->SetSelected(true);
    EXPECT_TRUE(m_body.SelectElementByTime(Utc(2024, 4, 1, 2)));
    EXPECT_FALSE(a->IsSelected());
    EXPECT_TRUE(b->IsSelected());
    EXPECT_EQ(m_body.GetSelectedElement(), b);
    // A time no element has leaves the selection alone.
    EXPECT_FALSE(m_body.SelectElementByTime(Utc(2030, 1, 1)));
    EXPECT_EQ(m_body.GetSelectedElement(), b);
}

TEST_F(BodyFixture, DeletingTheMiddleEventClosesTheGap)
{
    Add(1);
    Add(2);
    Add(3);
    const CRect thirdBefore = AreaAt(4);
    const CRect endBefore = m_body.GetEndTimeElement()->GetArea();
    ASSERT_TRUE(m_body.DeleteElementByTime(Utc(2024, 4, 1, 2)));
    EXPECT_EQ(Types(), (std::vector<int>{TM_TYPE_BENCHMARK, TM_TYPE_LINK, TM_TYPE_BENCHMARK}));
    // Moved left by the event's width (18) plus the link's (60).
    CRect expected = thirdBefore;
    expected.OffsetRect(-78, 0);
    EXPECT_EQ(AreaAt(2), expected);
    CRect endExpected = endBefore;
    endExpected.OffsetRect(-78, 0);
    EXPECT_EQ(m_body.GetEndTimeElement()->GetArea(), endExpected);
    EXPECT_EQ(m_body.GetVirtualWidth(), 242);
    // The remaining link now joins 1:00 and 3:00.
    auto* link = static_cast<CLinkLnPicElement*>(m_body.GetElements()[1]);
    EXPECT_EQ(link->GetBeginTime(), Utc(2024, 4, 1, 1));
    EXPECT_EQ(link->GetEndTime(), Utc(2024, 4, 1, 3));
    EXPECT_EQ(link->GetLabel(), "0 d 2 h");
}

TEST_F(BodyFixture, DeletingTheLastAndTheOnlyEvent)
{
    Add(1);
    Add(2);
    ASSERT_TRUE(m_body.DeleteElementByTime(Utc(2024, 4, 1, 2)));
    EXPECT_EQ(Types(), (std::vector<int>{TM_TYPE_BENCHMARK})); // the link before it went too
    EXPECT_EQ(m_body.GetVirtualWidth(), 202);
    EXPECT_EQ(m_body.GetEndTimeElement()->GetTime(), Utc(2024, 4, 1, 1));

    ASSERT_TRUE(m_body.DeleteElementByTime(Utc(2024, 4, 1, 1)));
    EXPECT_EQ(m_body.GetElementCount(), 0);
    // Empty: the virtual width is the elapsed-time element's right.
    EXPECT_EQ(m_body.GetVirtualWidth(), 202);
}

TEST_F(BodyFixture, DeleteNeverTakesStructuralElementsAndReportsNoMatch)
{
    Add(1);
    Add(2);
    // Link lines carry no time of their own (the all-zero stamp): deleting by it finds nothing.
    EXPECT_FALSE(m_body.DeleteElementByTime(SYSTEMTIME{}));
    EXPECT_FALSE(m_body.DeleteElementByTime(Utc(2024, 4, 1, 9)));
    EXPECT_EQ(m_body.GetElementCount(), 3);
}

TEST_F(BodyFixture, HitTestUsesExclusiveEdges)
{
    CPictureElement* first = Add(1);
    Add(2);
    EXPECT_EQ(m_body.HitTest(CPoint(72, 21)), first);
    EXPECT_EQ(m_body.HitTest(CPoint(89, 38)), first);
    // x = 90 is the link's first column, not the event's.
    CPictureElement* link = m_body.HitTest(CPoint(90, 30));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetType(), TM_TYPE_LINK);
    EXPECT_EQ(m_body.HitTest(CPoint(80, 39)), nullptr);
    EXPECT_EQ(m_body.HitTest(CPoint(30, 30)), nullptr); // the start label is not in the list
}

TEST(TimelineBodyIndex, VisibleElementsMatchAFullScan)
{
    // A laid-out strip and one whose areas were shuffled (as a hand-edited file may hold them):
    // the painting index must give exactly what a scan of every element gives.
    for (bool shuffled : {false, true}) {
        CTimelineBody body(GetPicElementFactory(), nullptr);
        body.SetVirtualSize(0, 50);
        for (int i = 0; i < 400; ++i)
            body.AddElement(NewEvent(TM_TYPE_BENCHMARK + i % 3, Utc(2024, 1, 1, 0, 0, 0) ));
        if (shuffled) {
            QRandomGenerator rng(7);
            for (CPictureElement* e : body.GetElements()) {
                CRect a = e->GetArea();
                a.OffsetRect(rng.bounded(-3000, 3000), 0);
                e->SetArea(a);
            }
        }
        for (int x0 : {-50, 0, 80, 1000, 15555, 31000, 40000}) {
            const int x1 = x0 + 1000;
            std::vector<CPictureElement*> fromIndex;
            body.ForEachElementIn(x0, x1, [&](CPictureElement* e) { fromIndex.push_back(e); });
            std::vector<CPictureElement*> scan;
            for (CPictureElement* e : body.GetElements()) {
                const CRect a = e->GetArea();
                if (a.right + CTimelineBody::kPaintMargin > x0 && a.left - CTimelineBody::kPaintMargin < x1)
                    scan.push_back(e);
            }
            EXPECT_EQ(fromIndex, scan) << "shuffled " << shuffled << " x0 " << x0;
        }
    }
}
