// The Summary page and the note panel of the Define Change page.
#include "CMCommonUtil.h"
#include "ControlId.h"
#include "RTFCodec.h"
#include "TestUtil.h"
#include "ZChange.h"
#include "map/GuiMapCenter.h"
#include "map/MapPageView.h"
#include "map/MapPath.h"
#include "map/MapWindow.h"
#include "map/ZMapDocument.h"
#include "summary/DlgChildSummaryNote.h"
#include "summary/DlgCommonRichEdit.h"
#include "summary/DlgZChangeSummary.h"
#include "tasks/StepPages.h"

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class SummaryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Creation failure stops the test in SetUp and prints the task's last error, so no test
        // runs against a task that was only partly made.
        ASSERT_TRUE(change.Create(scratch.file("task.zchange"), QStringLiteral("Task"), false))
            << change.GetLastError().toStdString();
    }
    // Closes the task with false after each test, so each test starts from the fresh task that
    // SetUp creates.
    void TearDown() override { change.Close(false); }

    // A map with one page holding two linked devices, written where the task keeps its map.
    QString WriteMap()
    {
        // The zip and unpack paths come from the task itself, so the map written here is the one
        // the task, and through it the Summary page, looks up.
        ZMapInternalPath p = change.GetZMapInternalPath();
        zmap::CZMapDocument doc;
        int page = -1;
        // AddPage reports the index of the new page through the pointer; the two devices and the
        // link below are added to that index.
        EXPECT_TRUE(doc.AddPage(QStringLiteral("Core"), &page));
        zmap::MapDevice r1{QStringLiteral("R1"), zmap::DeviceKind::Router, QPointF(50, 50), {}};
        zmap::MapDevice r2{QStringLiteral("R2"), zmap::DeviceKind::Switch, QPointF(250, 50), {}};
        EXPECT_TRUE(doc.AddDevice(page, r1));
        EXPECT_TRUE(doc.AddDevice(page, r2));
        // The link joins R1's Gi0/0 to R2's Gi0/1; later tests expect exactly two devices on the
        // page named Core.
        EXPECT_TRUE(doc.AddLink(page, {QStringLiteral("R1"), QStringLiteral("Gi0/0"), QStringLiteral("R2"), QStringLiteral("Gi0/1")}));
        // Only the zip is written. The page file path returned below points into the unpack
        // folder, which MapPageViewLiesOverTheRightPlaceholder expects not to exist yet.
        EXPECT_TRUE(doc.Save(p.zipPath));
        // Tests hand this page file path to SetCurSubPagePath to make Core the task's current map
        // page.
        return CMapPath(p.zipPath, p.unzipPath).GetPageFilePath(QStringLiteral("Core"));
    }

    static std::string Rtf(CDlgCommonRichEdit& e)
    {
        std::string rtf;
        e.GetRtfString(rtf);
        return rtf;
    }

    // Holds the task file created in SetUp for this test only.
    zctest::ScratchDir scratch;
    CZChange change;
};

} // namespace

// The step factory, given kSummary, must build a CDlgZChangeSummary that also implements
// ISummaryPage and is parented to the widget passed as the last argument.
TEST_F(SummaryTest, PageIsMadeThroughTheStepFactory)
{
    QWidget parent;
    QWidget* page = CreateStepPage(steppage::kSummary, &change, nullptr, &parent);
    ASSERT_NE(page, nullptr);
    EXPECT_NE(dynamic_cast<CDlgZChangeSummary*>(page), nullptr);
    EXPECT_NE(dynamic_cast<ISummaryPage*>(page), nullptr);
    EXPECT_EQ(page->parentWidget(), &parent);
}

// The note is stored as RTF and shown as plain text: "\par" becomes a newline, so the editor reads
// "the plan\nstep two". Building the page must leave the modified flag cleared.
TEST_F(SummaryTest, ShowsTheTaskNoteWithoutMarkingTheTaskModified)
{
    change.AddTaskNote(QStringLiteral("{\\rtf1 the plan\\par step two}"));
    change.SetModified(false);
    CDlgZChangeSummary page(&change);
    EXPECT_EQ(page.GetEditor()->GetRichEdit()->toPlainText(), QStringLiteral("the plan\nstep two"));
    EXPECT_FALSE(change.IsModified());
}

// Typing only marks the task modified; the stored note stays "before" until the caller copies
// GetTaskNoteRtfString back with AddTaskNote. The keys go in ahead of the old text, giving "new
// before".
TEST_F(SummaryTest, TypingMarksModifiedButTheNoteIsStoredOnlyBySaving)
{
    change.AddTaskNote(QStringLiteral("{\\rtf1 before}"));
    change.SetModified(false);
    CDlgZChangeSummary page(&change);
    // Shown so that the key clicks reach the editor.
    page.show();
    QTest::keyClicks(page.GetEditor()->GetRichEdit(), "new ");
    EXPECT_TRUE(change.IsModified());
    EXPECT_EQ(CRTFHelper::GetText(change.GetTaskNote()), QStringLiteral("before"));

    // What the task window's save does.
    change.AddTaskNote(QString::fromStdString(page.GetTaskNoteRtfString()));
    EXPECT_EQ(CRTFHelper::GetText(change.GetTaskNote()), QStringLiteral("new before"));

    // Cleared so that the next check sees only the effect of SetTaskNoteRtfString.
    change.SetModified(false);
    std::string other = "{\\rtf1 replaced}";
    page.SetTaskNoteRtfString(other);
    EXPECT_TRUE(change.IsModified()) << "loading a note through the page is a change";
    EXPECT_EQ(CRTFHelper::GetText(page.GetTaskNoteRtfString()), QStringLiteral("replaced"));
}

// With a null task the page still has a working editor. It starts empty, offers no map view, and
// still returns RTF for what is typed, here reading "x".
TEST_F(SummaryTest, WithoutATaskThePageIsEmptyAndHarmless)
{
    CDlgZChangeSummary page(nullptr);
    EXPECT_TRUE(page.GetEditor()->GetRichEdit()->document()->isEmpty());
    EXPECT_EQ(page.GetMapPageView(), nullptr);
    QTest::keyClicks(page.GetEditor()->GetRichEdit(), "x");
    EXPECT_EQ(CRTFHelper::GetText(page.GetTaskNoteRtfString()), QStringLiteral("x"));
}

// A fresh task has no current sub-page path, so no CMapPageView child is created at all, not even
// a hidden one.
TEST_F(SummaryTest, WithoutAMapPageTheRightHalfStaysEmpty)
{
    CDlgZChangeSummary page(&change);
    EXPECT_EQ(page.GetMapPageView(), nullptr);
    EXPECT_TRUE(page.findChildren<CMapPageView*>().isEmpty());
}

// The map view is looked up again each time the page is shown. After SetCurSubPagePath, one hide
// and show creates it over RightPlaceholderRect of the page size. A second hide and show with the
// same path keeps the same view object rather than building a new one.
TEST_F(SummaryTest, MapPageViewAppearsOnceTheTaskHasAMapPage)
{
    CDlgZChangeSummary page(&change);
    page.show();
    EXPECT_EQ(page.GetMapPageView(), nullptr);
    // The user opened the map meanwhile; the next time the page is shown it has the view.
    change.SetCurSubPagePath(WriteMap());
    page.hide();
    page.show();
    auto* view = qobject_cast<CMapPageView*>(page.GetMapPageView());
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->HasPage());
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->geometry(), CDlgZChangeSummary::RightPlaceholderRect(page.size()).ToQRect());
    // Shown again with the same page: the same view.
    page.hide();
    page.show();
    EXPECT_EQ(page.GetMapPageView(), view);
}

// Here the path is set before construction, so the view exists as soon as the page is built, even
// before show. It holds the page's two devices although the page file is not unpacked.
TEST_F(SummaryTest, MapPageViewLiesOverTheRightPlaceholder)
{
    QString pagePath = WriteMap();
    change.SetCurSubPagePath(pagePath);
    // The task was opened from its file: nothing is unpacked yet.
    EXPECT_FALSE(QFileInfo::exists(pagePath));
    CDlgZChangeSummary page(&change);
    auto* view = qobject_cast<CMapPageView*>(page.GetMapPageView());
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->HasPage());
    EXPECT_EQ(view->Page().devices.size(), 2u);
    EXPECT_EQ(view->parentWidget(), &page);

    page.show();
    // The template size, a larger size and a smaller one all check the same layout rule under
    // resize.
    const QSize sizes[] = {CDlgZChangeSummary::TemplateSize(), QSize(1200, 700), QSize(500, 300)};
    for (QSize s : sizes) {
        page.resize(s);
        QWidget* left = ui::Item<QWidget>(&page, CDlgZChangeSummary::kIdLeftPlaceholder);
        QWidget* right = ui::Item<QWidget>(&page, CDlgZChangeSummary::kIdRightPlaceholder);
        ASSERT_NE(left, nullptr);
        ASSERT_NE(right, nullptr);
        // The left placeholder only guides the layout: it stays hidden and the note editor takes
        // its rectangle.
        EXPECT_TRUE(left->isHidden());
        // The note keeps its width and follows the height; the map takes the rest.
        EXPECT_EQ(left->geometry(), QRect(7, 7, 380, s.height() - 14));
        EXPECT_EQ(right->geometry().left(), 394);
        // The map ends 7 from the page's right edge but never left of x 394. Width 1200 gives
        // 1193; width 500 gives 493, which is still above 394. The +1 is needed because
        // QRect::right is inclusive.
        EXPECT_EQ(right->geometry().right() + 1, std::max(394, s.width() - 7));
        EXPECT_EQ(right->geometry().height(), s.height() - 14);
        EXPECT_EQ(page.GetEditor()->geometry(), left->geometry());
        EXPECT_EQ(view->geometry(), right->geometry());
    }
}

// The view follows the map GuiMapCenter has open. Adding FW1 through the open window, without
// saving, shows three devices. Closing the map with false brings the view back to the stored two.
TEST_F(SummaryTest, MapPageViewFollowsTheOpenMap)
{
    QString pagePath = WriteMap();
    change.SetCurSubPagePath(pagePath);
    ZMapInternalPath p = change.GetZMapInternalPath();
    CDlgZChangeSummary page(&change);
    auto* view = qobject_cast<CMapPageView*>(page.GetMapPageView());
    ASSERT_NE(view, nullptr);

    GuiMapCenter* center = GuiMapCenter::Instance();
    // OpenMap returns the window showing page Core; the cast below expects it to be a CZMapWindow.
    QWidget* mapView = center->OpenMap(p.zipPath, p.unzipPath, QStringLiteral("Core"));
    ASSERT_NE(mapView, nullptr);
    zmap::MapDevice fw{QStringLiteral("FW1"), zmap::DeviceKind::Firewall, QPointF(150, 150), {}};
    ASSERT_TRUE(qobject_cast<CZMapWindow*>(mapView)->AddDevice(fw));
    EXPECT_EQ(view->Page().devices.size(), 3u) << "unsaved edits of the open map are shown";
    center->CloseMap(p.zipPath, false);
    EXPECT_EQ(view->Page().devices.size(), 2u) << "dropped edits disappear again";
}

// The panel writes each edit straight to the file of its current target, and switching target
// loads the other note's file. Change notes are keyed by change id, while impacted-device notes
// use an empty name.
TEST_F(SummaryTest, NotePanelWritesThePreviousNoteBeforeShowingTheNext)
{
    CDlgChildSummaryNote panel(&change);
    panel.show();
    QString id = QString::fromLatin1(CZChange::kFirstChangeId);
    QString changeNote = change.GetNotePathByTypeAndChangeName(NOTE_TYPE_CHANGE, id);
    QString impactedNote = change.GetNotePathByTypeAndChangeName(NOTE_TYPE_IMPACTED_DEVICES, QString());
    // Both note kinds must resolve to a path before the file checks below mean anything.
    ASSERT_FALSE(changeNote.isEmpty());
    ASSERT_FALSE(impactedNote.isEmpty());

    panel.SetNoteTarget(NOTE_TYPE_CHANGE, id);
    EXPECT_TRUE(panel.GetEditor()->GetRichEdit()->document()->isEmpty()) << "no note file yet";
    EXPECT_FALSE(QFileInfo::exists(changeNote)) << "showing a note writes nothing";
    QTest::keyClicks(panel.GetEditor()->GetRichEdit(), "why");

    // Every edit is on disk at once.
    QString text;
    // GetContentByPath fills text from the note file, and the assertion fails if the file cannot
    // be read.
    ASSERT_TRUE(CCMCommonUtil::GetContentByPath(text, changeNote));
    EXPECT_EQ(CRTFHelper::GetText(text), QStringLiteral("why"));

    panel.SetNoteTarget(NOTE_TYPE_IMPACTED_DEVICES, QString());
    EXPECT_TRUE(panel.GetEditor()->GetRichEdit()->document()->isEmpty());
    QTest::keyClicks(panel.GetEditor()->GetRichEdit(), "who");

    // Switching back reloads "why" from its own file, and the impacted note holds only "who", so
    // neither edit reached the other's file.
    panel.SetNoteTarget(NOTE_TYPE_CHANGE, id);
    EXPECT_EQ(panel.GetEditor()->GetRichEdit()->toPlainText(), QStringLiteral("why"));
    ASSERT_TRUE(CCMCommonUtil::GetContentByPath(text, impactedNote));
    EXPECT_EQ(CRTFHelper::GetText(text), QStringLiteral("who"));
    EXPECT_EQ(panel.GetNoteType(), NOTE_TYPE_CHANGE);
    EXPECT_EQ(panel.GetNoteName(), id);
}

// With no SetNoteTarget the panel has nowhere to write. SaveNote still returns true and no note
// file of any type appears, yet the keystrokes mark the task modified.
TEST_F(SummaryTest, NotePanelWithoutTargetWritesNothing)
{
    CDlgChildSummaryNote panel(&change);
    panel.show();
    change.SetModified(false);
    QTest::keyClicks(panel.GetEditor()->GetRichEdit(), "loose");
    EXPECT_TRUE(panel.SaveNote());
    // Walks every integer note type from NOTE_TYPE_CHANGE to NOTE_TYPE_IMPACTED_DEVICES for the
    // first change id.
    for (int type = NOTE_TYPE_CHANGE; type <= NOTE_TYPE_IMPACTED_DEVICES; ++type) {
        QString path = change.GetNotePathByTypeAndChangeName(type, QString::fromLatin1(CZChange::kFirstChangeId));
        EXPECT_FALSE(QFileInfo::exists(path)) << type;
    }
    EXPECT_TRUE(change.IsModified()) << "an edit still marks the task";
}

// The mark flag starts true. Once it is turned off, loading a stored note and typing leave the
// task unmodified; once it is turned back on, the next keystroke marks it.
TEST_F(SummaryTest, NotePanelMarksModifiedOnlyWhileTheFlagIsSet)
{
    CDlgChildSummaryNote panel(&change);
    panel.show();
    QString id = QString::fromLatin1(CZChange::kFirstChangeId);
    // Writes the stored note file directly, so the panel has something to load for this target.
    CCMCommonUtil::CopyContentTo(QStringLiteral("{\\rtf1 stored}"),
                                 change.GetNotePathByTypeAndChangeName(NOTE_TYPE_CHANGED_DEVICES, id));
    change.SetModified(false);
    EXPECT_TRUE(panel.IsMarkModified());

    // The Define Change page switching objects.
    panel.SetMarkModified(false);
    panel.SetNoteTarget(NOTE_TYPE_CHANGED_DEVICES, id);
    EXPECT_EQ(panel.GetEditor()->GetRichEdit()->toPlainText(), QStringLiteral("stored"));
    QTest::keyClicks(panel.GetEditor()->GetRichEdit(), "x");
    EXPECT_FALSE(change.IsModified());
    panel.SetMarkModified(true);
    QTest::keyClicks(panel.GetEditor()->GetRichEdit(), "y");
    EXPECT_TRUE(change.IsModified());
}

// The group box titled "Summary Note" fills the whole panel. The editor is inset 3 on the left,
// right and bottom and 15 on top, so a 400x300 panel gives an editor at (3, 15) sized 394x282.
TEST_F(SummaryTest, NotePanelLayout)
{
    CDlgChildSummaryNote panel(&change);
    auto* group = ui::Item<QGroupBox>(&panel, CDlgChildSummaryNote::kIdGroupBox);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->title(), QStringLiteral("Summary Note"));
    panel.show();
    for (QSize s : {QSize(400, 300), QSize(250, 120)}) {
        panel.resize(s);
        EXPECT_EQ(group->geometry(), QRect(QPoint(0, 0), s));
        EXPECT_EQ(panel.GetEditor()->geometry(), QRect(3, 15, s.width() - 6, s.height() - 18));
    }
}
