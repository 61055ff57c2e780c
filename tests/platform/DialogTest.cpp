/*
 * These tests cover message boxes and file and folder dialogs, both when a ScriptedAnswerer
 * supplies the answers and when real Qt dialogs are shown. While a ScriptedAnswerer exists it is
 * Current(): each prompt is recorded in Prompts() and answered from its first-in, first-out queue,
 * and any mismatch is reported through a failure handler. When none exists, a zero-delay QTimer
 * fires once the modal dialog's event loop is running and clicks or accepts the active modal
 * widget. Separate tests check that classic "description|patterns||" filter strings are parsed and
 * turned into Qt name filters.
 */
#include "FileDialog.h"
#include "MessageBox.h"
#include "ScriptedAnswerer.h"
#include "TestUtil.h"
#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Collects the answerer's complaints so a test can expect them.
struct Faults {
    // Each complaint the answerer reports, in the order it arrives.
    std::vector<QString> list;
    // The handler captures this Faults object, so it has to be declared before the answerer. The
    // answerer then goes first and can still report queued answers it never used when it is
    // destroyed.
    ui::ScriptedAnswerer::FailureHandler Handler()
    {
        return [this](const QString& why) { list.push_back(why); };
    }
};

TEST(MessageBoxes, ScriptRecordsTheQuestionAndGivesTheQueuedAnswer)
{
    Faults faults;
    ui::ScriptedAnswerer answers(faults.Handler());
    // Queued answers are consumed in order, one for each box shown.
    answers.AnswerMessageBox(IDYES);
    answers.AnswerMessageBox(IDCANCEL);
    EXPECT_EQ(ui::MessageBox(nullptr, "Save?", QString(), MB_YESNOCANCEL | MB_ICONQUESTION), IDYES);
    EXPECT_EQ(ui::MessageBox(nullptr, "Really?", "WARNING", MB_OKCANCEL), IDCANCEL);
    ASSERT_EQ(answers.Prompts().size(), 2u);
    const ui::Prompt& first = answers.Prompts()[0];
    EXPECT_EQ(first.kind, ui::Prompt::Kind::MessageBox);
    EXPECT_EQ(first.text, "Save?");
    EXPECT_EQ(first.caption, "ZChange"); // the application title stands in for an empty caption
    EXPECT_EQ(first.flags, MB_YESNOCANCEL | MB_ICONQUESTION);
    EXPECT_EQ(answers.Prompts()[1].caption, "WARNING");
    EXPECT_EQ(answers.MessageTexts(), (QStringList{"Save?", "Really?"}));
    EXPECT_TRUE(faults.list.empty());
}

TEST(MessageBoxes, ScriptFaultsAreLoud)
{
    Faults faults;
    {
        ui::ScriptedAnswerer answers(faults.Handler());
        // Nothing queued: a fault, and the box counts as closed.
        EXPECT_EQ(ui::MessageBox(nullptr, "Unexpected", QString(), MB_YESNO), IDNO);
        ASSERT_EQ(faults.list.size(), 1u);
        EXPECT_TRUE(faults.list[0].contains("Unexpected"));
        // An answer the box cannot give.
        answers.AnswerMessageBox(IDYES);
        // IDYES is not a button of MB_OK, so this raises a fault and the box returns its escape
        // answer, IDOK.
        EXPECT_EQ(ui::MessageBox(nullptr, "Only OK", QString(), MB_OK), IDOK);
        EXPECT_EQ(faults.list.size(), 2u);
        // An answer of the wrong kind stays queued...
        answers.AnswerFile("/tmp/a.txt");
        // The queued answer is a file answer, so the box faults and returns IDCANCEL, the escape
        // answer of MB_OKCANCEL, and the file answer stays at the head of the queue.
        EXPECT_EQ(ui::MessageBox(nullptr, "Box", QString(), MB_OKCANCEL), IDCANCEL);
        EXPECT_EQ(faults.list.size(), 3u);
    }
    // ...and is reported when the answerer goes.
    EXPECT_EQ(faults.list.size(), 4u);
    // The leftover file answer is reported when the answerer is destroyed, which is why the count
    // reaches 4 only after the inner block closes.
    EXPECT_TRUE(faults.list.back().contains("never used"));
}

TEST(MessageBoxes, AnswerersNestAndTheDefaultHandlerIsUsed)
{
    Faults outerFaults, defaultFaults;
    ui::ScriptedAnswerer outer(outerFaults.Handler());
    outer.AnswerMessageBox(IDOK);
    // SetDefaultFailureHandler returns the handler it replaces, so the test can restore it
    // afterwards and leave the global default as it found it.
    auto previous = ui::ScriptedAnswerer::SetDefaultFailureHandler(defaultFaults.Handler());
    {
        // An answerer built without a handler reports to the default handler. The most recently
        // built answerer becomes Current() and hides the outer one.
        ui::ScriptedAnswerer inner; // no handler of its own
        EXPECT_EQ(ui::ScriptedAnswerer::Current(), &inner);
        // The inner answerer has nothing queued, so this faults to the default handler and leaves
        // the outer answerer's IDOK unused.
        ui::MessageBox(nullptr, "inner", QString(), MB_OK);
    }
    ui::ScriptedAnswerer::SetDefaultFailureHandler(previous);
    EXPECT_EQ(defaultFaults.list.size(), 1u);
    // Destroying the inner answerer makes the outer one current again, with its queue intact.
    EXPECT_EQ(ui::ScriptedAnswerer::Current(), &outer);
    EXPECT_EQ(ui::MessageBox(nullptr, "outer", QString(), MB_OK), IDOK);
    EXPECT_TRUE(outerFaults.list.empty());
}

TEST(MessageBoxes, ButtonsAndClosingFollowTheFlags)
{
    struct Case {
        UINT flags;
        std::vector<int> buttons;
        int escape;
    };
    // The escape answer is IDCANCEL whenever there is a Cancel button; otherwise it is IDNO for
    // yes/no, IDOK for OK alone and IDABORT for abort/retry/ignore.
    const Case cases[] = {
        {MB_OK, {IDOK}, IDOK},
        {MB_OKCANCEL, {IDOK, IDCANCEL}, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, {IDYES, IDNO}, IDNO},
        {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}, IDCANCEL},
        {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, IDCANCEL},
        {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}, IDABORT},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ui::ButtonsOf(c.flags), c.buttons) << c.flags;
        EXPECT_EQ(ui::EscapeAnswerOf(c.flags), c.escape) << c.flags;
    }
}

// Presses a button of the next modal box, the way a user would.
void ClickLater(QMessageBox::StandardButton which, QString* seenTitle, QString* seenText)
{
    // A zero-delay single shot runs only once control returns to an event loop, which here is the
    // modal box's own loop, so the box already exists and is active. The pointers are captured by
    // value and must stay alive until the click.
    QTimer::singleShot(0, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A failing ASSERT inside the lambda only returns from the lambda, so the MessageBox call
        // would then wait for a user.
        ASSERT_NE(box, nullptr);
        *seenTitle = box->windowTitle();
        *seenText = box->text();
        box->button(which)->click();
    });
}

TEST(MessageBoxes, InteractiveBoxMapsQtButtonsToAnswers)
{
    // A leftover answerer from another test would take this box instead of showing it.
    ASSERT_EQ(ui::ScriptedAnswerer::Current(), nullptr);
    QString title, text;
    ClickLater(QMessageBox::No, &title, &text);
    // The Qt No button has to come back as the IDNO answer code.
    EXPECT_EQ(ui::MessageBox(nullptr, "Save the task?", QString(), MB_YESNOCANCEL | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(title, "ZChange");
    EXPECT_EQ(text, "Save the task?");
    ClickLater(QMessageBox::Ok, &title, &text);
    EXPECT_EQ(ui::MessageBox(nullptr, "Done", "Caption", MB_OK), IDOK);
    EXPECT_EQ(title, "Caption");
}

TEST(FileFilters, ParsesClassicFilterStrings)
{
    struct Case {
        const char* filter;
        bool ok;
        std::vector<std::pair<QString, QStringList>> expected;
    };
    // Patterns are split on ";" with blanks trimmed. A missing final "||" is tolerated. On an
    // error ParseFilter returns false but keeps the pairs it had parsed before it, as the
    // "A|*.a|B||" case shows.
    const Case cases[] = {
        {"ZChange Files (*.zchange)|*.zchange||", true, {{"ZChange Files (*.zchange)", {"*.zchange"}}}},
        {"Text (*.txt;*.log)|*.txt; *.log|All Files (*.*)|*.*||",
         true,
         {{"Text (*.txt;*.log)", {"*.txt", "*.log"}}, {"All Files (*.*)", {"*.*"}}}},
        {"Bitmaps|*.bmp", true, {{"Bitmaps", {"*.bmp"}}}}, // the end marker may be missing
        {"", true, {}},
        {"A|*.a||B|*.b||", false, {{"A", {"*.a"}}}}, // text after the end marker
        {"A|*.a|B||", false, {{"A", {"*.a"}}}},      // description without patterns
        {"A|;|", false, {}},                        // empty pattern list
        {"|*.a||", false, {}},                      // empty description before patterns
    };
    for (const Case& c : cases) {
        std::vector<ui::FileFilter> got;
        EXPECT_EQ(ui::ParseFilter(c.filter, &got), c.ok) << c.filter;
        ASSERT_EQ(got.size(), c.expected.size()) << c.filter;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].description, c.expected[i].first) << c.filter;
            EXPECT_EQ(got[i].patterns, c.expected[i].second) << c.filter;
        }
    }
}

TEST(FileFilters, QtNameFiltersCarryTheRealPatterns)
{
    std::vector<ui::FileFilter> f;
    ASSERT_TRUE(ui::ParseFilter("Text (*.txt)|*.txt;*.log|All Files (*.*)|*.*|Plain|*.cfg||", &f));
    // The part of a description in parentheses is replaced by the real patterns joined with
    // spaces, and "*.*" becomes "*". A description without parentheses, such as "Plain", gets "
    // (*.cfg)" appended.
    EXPECT_EQ(ui::ToQtNameFilters(f), (QStringList{"Text (*.txt *.log)", "All Files (*)", "Plain (*.cfg)"}));
}

TEST(FileDialogs, SaveDialogRecordsTheRequestAndAddsTheDefaultExtension)
{
    Faults faults;
    zctest::ScratchDir dir;
    ui::ScriptedAnswerer answers(faults.Handler());
    // The answered name has no extension, so the dialog appends the default extension.
    answers.AnswerFile(dir.file("My Task"));
    CFileDialogEx dlg(false, ".zchange", "My Task", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                      "ZChange Files (*.zchange)|*.zchange||");
    dlg.SetTitle("Save Task");
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.GetPathName(), dir.file("My Task.zchange"));
    EXPECT_EQ(dlg.GetFileName(), "My Task.zchange");
    // GetFileExt has no leading dot, GetFileTitle has no extension, and GetFolderPath is the
    // scratch folder itself.
    EXPECT_EQ(dlg.GetFileExt(), "zchange");
    EXPECT_EQ(dlg.GetFileTitle(), "My Task");
    EXPECT_EQ(dlg.GetFolderPath(), dir.path());
    ASSERT_EQ(answers.Prompts().size(), 1u);
    const ui::Prompt& p = answers.Prompts()[0];
    EXPECT_EQ(p.kind, ui::Prompt::Kind::SaveFile);
    EXPECT_EQ(p.filter, "ZChange Files (*.zchange)|*.zchange||");
    EXPECT_EQ(p.defaultName, "My Task");
    // The prompt records the default extension exactly as it was passed, with its dot.
    EXPECT_EQ(p.defaultExt, ".zchange");
    EXPECT_EQ(p.title, "Save Task");
    EXPECT_TRUE(p.flags & OFN_OVERWRITEPROMPT);

    // A name with an extension keeps it; cancel is IDCANCEL with no path.
    answers.AnswerFile(dir.file("notes.txt"));
    // The same dialog object can be run again, and each DoModal takes the next queued answer.
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.GetPathName(), dir.file("notes.txt"));
    answers.CancelFile();
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // Cancelling clears the path from the previous run instead of keeping it.
    EXPECT_TRUE(dlg.GetPathName().isEmpty());
    EXPECT_TRUE(faults.list.empty());
}

TEST(FileDialogs, OpenDialogMultiSelectAndFolderChooser)
{
    Faults faults;
    zctest::ScratchDir dir;
    ui::ScriptedAnswerer answers(faults.Handler());

    answers.AnswerFiles({dir.file("a.txt"), dir.file("b.txt")});
    CFileDialogEx multi(true, QString(), QString(), OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST, "Text|*.txt||");
    ASSERT_EQ(multi.DoModal(), IDOK);
    EXPECT_EQ(multi.GetPathNames(), (QStringList{dir.file("a.txt"), dir.file("b.txt")}));
    // An open dialog records its prompt as OpenFile, which is different from the SaveFile kind
    // used above.
    EXPECT_EQ(answers.Prompts().back().kind, ui::Prompt::Kind::OpenFile);

    // Two paths for a single-select dialog cannot come from a user.
    answers.AnswerFiles({dir.file("a.txt"), dir.file("b.txt")});
    CFileDialogEx single(true);
    // Without OFN_ALLOWMULTISELECT two paths cannot be accepted, so the dialog faults and reports
    // IDCANCEL.
    EXPECT_EQ(single.DoModal(), IDCANCEL);
    EXPECT_EQ(faults.list.size(), 1u);

    QString folder;
    answers.AnswerFolder(dir.path());
    EXPECT_TRUE(ui::BrowseForFolder(nullptr, "Destination", QString(), &folder));
    EXPECT_EQ(folder, dir.path());
    answers.CancelFolder();
    // A cancelled folder prompt returns false, and its title is still recorded.
    EXPECT_FALSE(ui::BrowseForFolder(nullptr, "Destination", QString(), &folder));
    EXPECT_EQ(answers.Prompts().back().title, "Destination");
}

TEST(FileDialogs, InteractiveSaveDialogAddsTheSuffix)
{
    ASSERT_EQ(ui::ScriptedAnswerer::Current(), nullptr);
    zctest::ScratchDir dir;
    QStringList shownFilters;
    // The dialog is a real QFileDialog. A name without a suffix is typed in and accepted, as a
    // user would do it.
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        shownFilters = dlg->nameFilters();
        dlg->selectFile(dir.file("typed"));
        QMetaObject::invokeMethod(dlg, "accept");
    });
    ui::FileDialogRequest r;
    r.kind = ui::FileDialogKind::Save;
    r.filter = "ZChange Files (*.zchange)|*.zchange||";
    r.defaultExt = ".zchange";
    r.initialDir = dir.path();
    r.flags = OFN_OVERWRITEPROMPT;
    ui::FileDialogResult res;
    ASSERT_TRUE(ui::RunFileDialog(r, &res));
    // The Save request's default extension is appended to the typed name.
    EXPECT_EQ(res.paths, QStringList{dir.file("typed.zchange")});
    // The index of the chosen filter starts at 1, not 0.
    EXPECT_EQ(res.filterIndex, 1);
    // The description already names its pattern in parentheses, so it is shown unchanged.
    EXPECT_EQ(shownFilters, QStringList{"ZChange Files (*.zchange)"});
}

} // namespace
