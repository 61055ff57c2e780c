// The shared note editor and the device note dialog.
#include "ControlId.h"
#include "RTFCodec.h"
#include "ScriptedAnswerer.h"
#include "summary/DlgCommonRichEdit.h"
#include "summary/DlgEditDeviceNote.h"
#include "summary/SerialEditWrapper.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTextBlock>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Fire is registered as a plain function plus a context pointer, which it casts back, so the
// context passed to RegisterCallback must point to a CallbackCounter.
struct CallbackCounter {
    int calls = 0;
    static void Fire(void* context) { ++static_cast<CallbackCounter*>(context)->calls; }
};

// Wraps the out-parameter of GetRtfString so tests can use the editor's RTF inline.
std::string Rtf(CDlgCommonRichEdit& editor)
{
    std::string rtf;
    editor.GetRtfString(rtf);
    return rtf;
}

// Returns the format of the character at position. The cursor selects exactly that character, and
// charFormat of a selection reports the character just before its end, which is this one. Without
// the selection it would report the character before position.
QTextCharFormat FormatAt(CDlgCommonRichEdit& editor, int position)
{
    QTextCursor c(editor.GetRichEdit()->document());
    c.setPosition(position);
    c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    return c.charFormat();
}

// Installs a whole-document selection as the editor's own cursor, since the tool bar commands act
// on the editor's selection and not on a detached cursor.
void SelectAll(CDlgCommonRichEdit& editor)
{
    QTextCursor c(editor.GetRichEdit()->document());
    c.select(QTextCursor::Document);
    editor.GetRichEdit()->setTextCursor(c);
}

class RichEditTest : public ::testing::Test {
protected:
    // Whatever the scripted answerer reports through this handler becomes a non-fatal test
    // failure.
    RichEditTest() : answers([](const QString& why) { ADD_FAILURE() << why.toStdString(); })
    {
        editor.resize(400, 300);
        // Registered after construction, so the counter sees only changes the tests make.
        editor.RegisterCallback(&CallbackCounter::Fire, &counter);
    }
    ui::ScriptedAnswerer answers;
    CDlgCommonRichEdit editor;
    CallbackCounter counter;
};

} // namespace

TEST_F(RichEditTest, LoadingEmptyGivesAnEmptyEditorAndOneCallback)
{
    std::string rtf = "{\\rtf1 old text}";
    editor.LoadRtfString(rtf);
    // Reset after the first load so that only the empty load is counted: one load, one callback.
    counter.calls = 0;
    std::string empty;
    editor.LoadRtfString(empty);
    EXPECT_TRUE(editor.GetRichEdit()->document()->isEmpty());
    EXPECT_EQ(counter.calls, 1);
    // Loading is not an edit that can be undone.
    EXPECT_FALSE(editor.GetRichEdit()->document()->isUndoAvailable());
}

// The editor is never shown. After loading, the cursor is at the start, so the typed "more" lands
// before "text".
TEST_F(RichEditTest, NoCallbackRegisteredIsFine)
{
    CDlgCommonRichEdit plain;
    std::string rtf = "{\\rtf1 text}";
    plain.LoadRtfString(rtf);
    QTest::keyClicks(plain.GetRichEdit(), "more");
    EXPECT_EQ(CRTFHelper::GetText(Rtf(plain)), QStringLiteral("moretext"));
}

TEST_F(RichEditTest, TypedTextIsSavedAsArialEight)
{
    QTest::keyClicks(editor.GetRichEdit(), "hello");
    // One callback per typed character: five keys, five calls. The size check below looks for
    // \fs16, which is 8 points in half-points.
    EXPECT_EQ(counter.calls, 5);
    std::string rtf = Rtf(editor);
    EXPECT_NE(rtf.find("Arial;"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("\\fs16"), std::string::npos) << rtf;
    EXPECT_EQ(CRTFHelper::GetText(rtf), QStringLiteral("hello"));
}

TEST_F(RichEditTest, RtfGoesInAndOutUnchangedInMeaning)
{
    std::string in = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}{\\colortbl;\\red255\\green0\\blue0;}"
                     "\\f0\\fs20 plain \\b bold\\b0  \\f1\\cf1 red\\par second}";
    editor.LoadRtfString(in);
    std::string out = Rtf(editor);
    QTextDocument a, b;
    // Both strings are parsed by the same reader, so the comparison is on meaning and not on how
    // the writer spells it.
    rtf::ReadIntoDocument(in, a);
    rtf::ReadIntoDocument(out, b);
    EXPECT_EQ(a.toPlainText(), b.toPlainText());
    EXPECT_EQ(CRTFHelper::GetText(out), QStringLiteral("plain bold red\nsecond"));
    // Position 12 is the e of red. \b0 is followed by its delimiting space and one literal space,
    // so the text runs plain 0-4, space 5, bold 6-9, space 10, red 11-13.
    QTextCharFormat red = FormatAt(editor, 12);
    EXPECT_EQ(red.foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(red.fontFamilies().toStringList().value(0), QStringLiteral("Courier New"));
}

TEST_F(RichEditTest, ToolBarFormatsTheSelection)
{
    std::string rtf = "{\\rtf1 abc}";
    editor.LoadRtfString(rtf);
    SelectAll(editor);
    auto* bold = ui::Item<QToolButton>(&editor, ID_RICH_BOLD);
    ASSERT_NE(bold, nullptr);

    // Each ID_RICH_BOLD command toggles bold on the selection, and the button's checked state
    // follows it. Position 1 is the b of abc.
    editor.OnCommand(ID_RICH_BOLD);
    EXPECT_GT(FormatAt(editor, 1).fontWeight(), QFont::Medium);
    EXPECT_TRUE(bold->isChecked());
    editor.OnCommand(ID_RICH_BOLD);
    EXPECT_LE(FormatAt(editor, 1).fontWeight(), QFont::Medium);
    EXPECT_FALSE(bold->isChecked());

    editor.OnCommand(ID_RICH_ITALIC);
    EXPECT_TRUE(FormatAt(editor, 1).fontItalic());
    editor.OnCommand(ID_RICH_UNDERLINE);
    EXPECT_TRUE(FormatAt(editor, 1).fontUnderline());
    EXPECT_TRUE(ui::Item<QToolButton>(&editor, ID_RICH_UNDERLINE)->isChecked());

    EXPECT_TRUE(editor.GetWrapper()->ApplyFontSize(QStringLiteral("12")));
    EXPECT_DOUBLE_EQ(FormatAt(editor, 1).fontPointSize(), 12);
    EXPECT_EQ(ui::Item<QComboBox>(&editor, ID_RICH_FONT_SIZE)->currentText(), QStringLiteral("12"));
    // A size that is not a number, not positive, too large or empty is refused, and the 12 set
    // before stays.
    for (const char* bad : {"abc", "0", "-3", "5000", ""})
        EXPECT_FALSE(editor.GetWrapper()->ApplyFontSize(QString::fromLatin1(bad))) << bad;
    EXPECT_DOUBLE_EQ(FormatAt(editor, 1).fontPointSize(), 12);

    editor.GetWrapper()->ApplyFontFamily(QStringLiteral("Courier New"));
    EXPECT_EQ(FormatAt(editor, 1).fontFamilies().toStringList().value(0), QStringLiteral("Courier New"));
    EXPECT_EQ(ui::Item<QComboBox>(&editor, ID_RICH_FONT_NAME)->currentText(), QStringLiteral("Courier New"));

    // What the tool bar did is what the RTF says.
    QTextDocument back;
    rtf::ReadIntoDocument(Rtf(editor), back);
    // With no selection, the cursor at position 1 reports the format of a, which was formatted
    // along with the rest.
    QTextCursor c(&back);
    c.setPosition(1);
    EXPECT_TRUE(c.charFormat().fontItalic());
    EXPECT_TRUE(c.charFormat().fontUnderline());
    EXPECT_DOUBLE_EQ(c.charFormat().fontPointSize(), 12);
}

TEST_F(RichEditTest, ColourMenuSetsAndClearsTheColour)
{
    std::string rtf = "{\\rtf1 abc}";
    editor.LoadRtfString(rtf);
    SelectAll(editor);
    // "Red" is the third standard colour.
    answers.AnswerMenu(ID_RICH_COLOR_FIRST + 2);
    // The menu answer is queued before the command because the command asks for it while it runs.
    // The answerer records the prompt as a popup menu that also offers Automatic.
    editor.OnCommand(ID_RICH_COLOR);
    ASSERT_EQ(answers.Prompts().size(), 1u);
    EXPECT_EQ(answers.Prompts()[0].kind, ui::Prompt::Kind::PopupMenu);
    EXPECT_EQ(answers.Prompts()[0].menu.GetMenuString(ID_RICH_COLOR_AUTO), QStringLiteral("Automatic"));
    EXPECT_EQ(FormatAt(editor, 1).foreground().color(), QColor(255, 0, 0));
    EXPECT_NE(Rtf(editor).find("\\red255\\green0\\blue0"), std::string::npos);

    // Automatic removes the foreground property altogether, and with no colour left the writer
    // emits no colour table.
    answers.AnswerMenu(ID_RICH_COLOR_AUTO);
    editor.OnCommand(ID_RICH_COLOR);
    EXPECT_FALSE(FormatAt(editor, 1).hasProperty(QTextFormat::ForegroundBrush));
    EXPECT_EQ(Rtf(editor).find("colortbl"), std::string::npos);

    // Dismissing the menu changes nothing.
    answers.AnswerMenu(0);
    editor.OnCommand(ID_RICH_COLOR);
    EXPECT_FALSE(FormatAt(editor, 1).hasProperty(QTextFormat::ForegroundBrush));
}

TEST_F(RichEditTest, LayoutFollowsTheSize)
{
    editor.show();
    const QSize sizes[] = {QSize(400, 300), QSize(200, 100), QSize(800, 600)};
    for (QSize s : sizes) {
        editor.resize(s);
        auto* bar = ui::Item<QWidget>(&editor, ID_RICH_TOOLBAR);
        auto* edit = ui::Item<QTextEdit>(&editor, CDlgCommonRichEdit::kIdRichEdit);
        ASSERT_NE(bar, nullptr);
        ASSERT_NE(edit, nullptr);
        // The tool bar sits 15 pixels in and is 25 high, and the text edit fills the rest inside a
        // 2 pixel margin. At 200 by 100 that gives bar (15, 0, 185, 25) and edit (2, 25, 196, 73).
        EXPECT_EQ(bar->geometry(), QRect(15, 0, s.width() - 15, 25));
        EXPECT_EQ(edit->geometry(), QRect(2, 25, s.width() - 4, s.height() - 27));
    }
    EXPECT_EQ(editor.GetRichEdit()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(editor.GetRichEdit()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // The scroll bars are off, and lines don't wrap until AutoNewLine switches wrapping to the
    // widget width.
    EXPECT_EQ(editor.GetRichEdit()->lineWrapMode(), QTextEdit::NoWrap);
    editor.AutoNewLine();
    EXPECT_EQ(editor.GetRichEdit()->lineWrapMode(), QTextEdit::WidgetWidth);
}

TEST_F(RichEditTest, WebAddressesAreShownAsLinks)
{
    QTest::keyClicks(editor.GetRichEdit(), "see www.example.com/x. and https://a.example/p?q=1 or mailto:ops@example.com");
    auto links = editor.Links();
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0].url, QUrl(QStringLiteral("http://www.example.com/x")));
    EXPECT_EQ(links[0].position, 4);
    EXPECT_EQ(links[0].length, 17);
    EXPECT_EQ(links[1].url, QUrl(QStringLiteral("https://a.example/p?q=1")));
    EXPECT_EQ(links[2].url, QUrl(QStringLiteral("mailto:ops@example.com")));
    // Links are drawn as underlined extra selections, one per link, not as formats in the
    // document, which is why the RTF holds no HYPERLINK.
    EXPECT_EQ(editor.GetRichEdit()->extraSelections().size(), 3);
    EXPECT_TRUE(editor.GetRichEdit()->extraSelections()[0].format.fontUnderline());
    EXPECT_EQ(editor.LinkAt(10), links[0].url);
    EXPECT_FALSE(editor.LinkAt(1).isValid());

    // Showing a link does not change the note.
    EXPECT_EQ(Rtf(editor).find("HYPERLINK"), std::string::npos);

    // Editing the address away removes the link.
    QTextCursor c(editor.GetRichEdit()->document());
    c.setPosition(4);
    // Replacing positions 4 to 21 removes the first address, leaving the https and mailto links.
    c.setPosition(21, QTextCursor::KeepAnchor);
    c.insertText(QStringLiteral("nothing"));
    EXPECT_EQ(editor.Links().size(), 2u);
}

TEST_F(RichEditTest, CtrlClickOpensOnlyWebAndMailLinks)
{
    std::string rtf = "{\\rtf1 go {\\field{\\*\\fldinst HYPERLINK \"https://example.com/plan\"}{\\fldrslt the plan}} "
                      "{\\field{\\*\\fldinst HYPERLINK \"file:///etc/passwd\"}{\\fldrslt local}}}";
    editor.LoadRtfString(rtf);
    editor.show();
    std::vector<QUrl> opened;
    editor.SetLinkOpener([&opened](const QUrl& u) { opened.push_back(u); });
    // Clicks two pixels right of the centre of the cursor rectangle, so the click lands on the
    // character that starts at position.
    auto clickAt = [this](int position, Qt::KeyboardModifiers mods) {
        QTextCursor c(editor.GetRichEdit()->document());
        c.setPosition(position);
        QRect r = editor.GetRichEdit()->cursorRect(c);
        QTest::mouseClick(editor.GetRichEdit()->viewport(), Qt::LeftButton, mods, r.center() + QPoint(2, 0));
    };
    // Position 5 is inside "the plan" (3 to 10) and 14 is inside "local" (12 to 16). A plain click
    // opens nothing; a Ctrl click hands the URL to the opener set above.
    clickAt(5, Qt::NoModifier);
    EXPECT_TRUE(opened.empty());
    clickAt(5, Qt::ControlModifier);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://example.com/plan")));
    clickAt(14, Qt::ControlModifier);
    EXPECT_EQ(opened.size(), 1u) << "a file link is not opened";
    EXPECT_FALSE(CDlgCommonRichEdit::IsOpenableLink(QUrl(QStringLiteral("file:///etc/passwd"))));
}

TEST_F(RichEditTest, RightButtonOpensNoMenu)
{
    editor.show();
    bool popup = false;
    // Were a context menu shown, it would block: close it and remember it was there.
    QTimer::singleShot(200, [&popup] {
        if (QWidget* w = QApplication::activePopupWidget()) {
            popup = true;
            w->close();
        }
    });
    QWidget* viewport = editor.GetRichEdit()->viewport();
    QTest::mouseClick(viewport, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
    // Besides the right click, a context menu event is sent directly, so a menu raised by either
    // one would be caught.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(10, 10), viewport->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(viewport, &menuEvent);
    // The 300 ms wait lets the 200 ms timer run, and the timer closes and records any popup open
    // by then.
    QTest::qWait(300);
    EXPECT_FALSE(popup);
}

TEST_F(RichEditTest, PastedPicturesAndFilesAreRefused)
{
    editor.show();
    auto* mime = new QMimeData;
    mime->setHtml(QStringLiteral("<b>bold</b><img src=\"data:image/png;base64,iVBORw0KGgo=\"> text"));
    // The clipboard takes ownership of the mime data, so it is not deleted here.
    QApplication::clipboard()->setMimeData(mime);
    editor.GetRichEdit()->paste();
    QString text = editor.GetRichEdit()->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("bold")));
    // The bold text is kept but the image is not inserted, so no object replacement character
    // appears.
    EXPECT_FALSE(text.contains(QChar::ObjectReplacementCharacter));

    auto* files = new QMimeData;
    files->setUrls({QUrl::fromLocalFile(QStringLiteral("/etc/hosts"))});
    files->setText(QStringLiteral("/etc/hosts"));
    QApplication::clipboard()->setMimeData(files);
    editor.GetRichEdit()->paste();
    // A local file offered both as a URL and as text is refused in both forms, so its name never
    // appears.
    EXPECT_FALSE(editor.GetRichEdit()->toPlainText().contains(QStringLiteral("hosts")));
}

TEST(EditDeviceNote, ShowsAuthorAndTimeAndTakesTheNoteAtAdd)
{
    CDlgEditDeviceNote dlg("alice", "2024-05-01 10:00:00");
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Add Device Note"));
    EXPECT_EQ(ui::Item<QLabel>(&dlg, CDlgEditDeviceNote::kIdAuthor)->text(), QStringLiteral("Author: alice"));
    EXPECT_EQ(ui::Item<QLabel>(&dlg, CDlgEditDeviceNote::kIdTime)->text(), QStringLiteral("Time: 2024-05-01 10:00:00"));
    auto* add = ui::Item<QPushButton>(&dlg, IDOK);
    auto* cancel = ui::Item<QPushButton>(&dlg, IDCANCEL);
    ASSERT_NE(add, nullptr);
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(add->text(), QStringLiteral("Add"));
    EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
    // The editor lies over the placeholder.
    EXPECT_EQ(dlg.GetEditor()->geometry(), ui::Item<QWidget>(&dlg, CDlgEditDeviceNote::kIdPlaceholder)->geometry());

    dlg.show();
    QTextEdit* edit = dlg.GetEditor()->GetRichEdit();
    QTest::keyClicks(edit, "line one");
    QTest::keyClick(edit, Qt::Key_Return);
    // Return goes into the note as a paragraph break, which reads back as the line break in the
    // final text.
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_TRUE(dlg.isVisible()) << "Enter and Escape in the editor do not close the dialog";
    QTest::keyClicks(edit, "line two");
    // The note is taken only when Add is pressed, so until then the content stays empty.
    EXPECT_TRUE(dlg.GetRtfContent().empty());
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(CRTFHelper::GetText(dlg.GetRtfContent()), QStringLiteral("line one\nline two"));
}

TEST(EditDeviceNote, CancelTakesNothing)
{
    CDlgEditDeviceNote dlg("bob", "now");
    dlg.show();
    QTest::keyClicks(dlg.GetEditor()->GetRichEdit(), "draft");
    QTest::mouseClick(ui::Item<QPushButton>(&dlg, IDCANCEL), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_TRUE(dlg.GetRtfContent().empty());
}

TEST(EditDeviceNote, EditorOutlivingTheDialogIsSafe)
{
    std::shared_ptr<CDlgCommonRichEdit> kept;
    {
        CDlgEditDeviceNote dlg("a", "b");
        // GetEditor hands out shared ownership, so the editor can outlive the dialog.
        kept = dlg.GetEditor();
    }
    ASSERT_TRUE(kept);
    // Once the dialog is gone the editor has no parent, so destroying the dialog did not take the
    // editor with it, and it still writes RTF.
    EXPECT_EQ(kept->parent(), nullptr);
    std::string rtf;
    kept->GetRtfString(rtf);
    EXPECT_TRUE(rtf::LooksLikeRtf(rtf));
}
