/*
 * Exercises the task window's File commands and the header controls on top of the TaskTest
 * fixture. NewWindow opens a task window that Manager() registers by file path. Answers() takes
 * scripted replies, queued before the command that asks, and records each file dialog and message
 * box as a prompt. m_host records the calls the window makes into the host, such as save, close,
 * open and view, together with their flag. m_main records the messages posted to the main window.
 * Tests drive commands through OnCommand, DoFileSave or CloseThis, then check the files on disk,
 * the registration, the modified flag, the title and the recorded prompts. Flush runs after
 * closes, before a test checks whether a window still exists.
 */
#include "TaskFixture.h"

#include "Baseline.h"
#include "FileDialog.h"
#include "GlobalSet.h"
#include "KvEnvironment.h"
#include "Menu.h"
#include "CMCommonUtil.h"
#include "ZChange.h"
#include "tasks/RecentTasks.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QTest>

using namespace tasktest;
using namespace taskwin;

namespace {

// Adds small lookups over TaskTest that several tests share.
class FileCommands : public TaskTest {
protected:
    // The task name edit, found by its control id.
    QLineEdit* NameEdit(CDlgChangeManagement* w) { return ui::Item<QLineEdit>(w, kIdTaskName); }
    // Walks the recorded calls newest first, so that with several closes the latest one is
    // returned; an empty HostCall comes back when no close was recorded.
    HostCall LastClose() const
    {
        for (auto it = m_host.calls.rbegin(); it != m_host.calls.rend(); ++it)
            if (it->what == "close")
                return *it;
        return {};
    }
    // The task file's name without its last suffix: "Core-v2.zchange" gives "Core-v2", and
    // "notes.txt.zchange" gives "notes.txt".
    QString BaseName(CDlgChangeManagement* w)
    {
        return QFileInfo(w->GetZChange()->GetZipFilePath()).completeBaseName();
    }
};

// The header is filled from the task: the name edit holds the file's base name, the labels show
// the creator and the creation time, and the lock box is unchecked. A new task's title already
// ends in "*".
TEST_F(FileCommands, HeaderShowsTheTask)
{
    CDlgChangeManagement* w = NewWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(NameEdit(w)->text(), BaseName(w));
    EXPECT_EQ(ui::Item<QLabel>(w, kIdCreatedBy)->text(),
              "Created by: " + w->GetZChange()->GetChangeInfo().GetCreatorName());
    EXPECT_TRUE(ui::Item<QLabel>(w, kIdCreatedTime)->text().startsWith("Created Time: 20"));
    EXPECT_FALSE(ui::Item<QCheckBox>(w, kIdLockTask)->isChecked());
    EXPECT_EQ(w->windowTitle(), BaseName(w) + "*"); // new tasks carry the mark
}

// Title rule: the base name alone while untouched. Once the name edit differs, the title reads
// "Network Change Task - " plus the name, with exactly one "*" while modified.
TEST_F(FileCommands, TitleFollowsTheNameAndTheModifiedState)
{
    CDlgChangeManagement* w = NewWindow();
    ASSERT_NE(w, nullptr);
    w->GetZChange()->SetModified(false);
    EXPECT_EQ(w->windowTitle(), BaseName(w));
    // A repeated SetModified(false) must not strip a character from a title that has no mark.
    w->GetZChange()->SetModified(false); // never removes more than one mark
    EXPECT_EQ(w->windowTitle(), BaseName(w));

    NameEdit(w)->setText("Core upgrade");
    EXPECT_EQ(w->GetTaskName(), "Core upgrade");
    EXPECT_EQ(w->windowTitle(), "Network Change Task - Core upgrade*");
    EXPECT_TRUE(w->GetZChange()->IsModified());

    // UpdateWhenModify(true) on an already marked title adds no second "*".
    w->UpdateWhenModify(true); // one mark only
    EXPECT_EQ(w->windowTitle(), "Network Change Task - Core upgrade*");

    // Typing the file name back keeps the task modified (and marked).
    NameEdit(w)->setText(BaseName(w));
    EXPECT_TRUE(w->GetZChange()->IsModified());
    EXPECT_EQ(w->windowTitle(), "Network Change Task - " + BaseName(w) + "*");

    // An empty title still takes the mark, becoming just "*".
    w->setWindowTitle(QString());
    w->UpdateWhenModify(true);
    EXPECT_EQ(w->windowTitle(), "*");
}

// 64 characters are taken silently. 65 raise one message box, answered IDOK, and the edit falls
// back to the previous 64-character text, so the task name and the title keep it.
TEST_F(FileCommands, NameLengthIsLimitedTo64)
{
    CDlgChangeManagement* w = NewWindow();
    ASSERT_NE(w, nullptr);
    const QString ok(64, 'a');
    NameEdit(w)->setText(ok);
    EXPECT_EQ(w->GetTaskName(), ok);
    EXPECT_TRUE(Answers().Prompts().empty());

    Answers().AnswerMessageBox(IDOK);
    NameEdit(w)->setText(QString(65, 'b'));
    EXPECT_EQ(Texts(), QStringList{"The length of the name must be less than 65!"});
    EXPECT_EQ(NameEdit(w)->text(), ok);
    EXPECT_EQ(w->GetTaskName(), ok);
    EXPECT_EQ(w->windowTitle(), "Network Change Task - " + ok + "*");
}

// Pairs the file dialog's answer with the file that the save must produce.
struct SavePathCase {
    const char* chosen;   // as the file dialog answers
    const char* expected; // file name saved
};

// A new task's first save opens a save dialog whose default name is the task name with ':'
// replaced by '_' ("My: Task" becomes "My_ Task"). The dialog filters for .zchange and carries the
// overwrite and hide-read-only flags. A chosen ".zchange" ending in any letter case is kept, and
// any other ending gets ".zchange" added. Afterwards the task is registered under the new path
// only.
TEST_F(FileCommands, SaveOfANewTaskAsksWhereAndFixesTheExtension)
{
    const SavePathCase cases[] = {
        {"plain", "plain.zchange"},          // the dialog adds the default extension
        {"upper.ZCHANGE", "upper.ZCHANGE"},  // any letter case is kept
        {"Mixed.ZChange", "Mixed.ZChange"},
        {"notes.txt", "notes.txt.zchange"},
    };
    for (const SavePathCase& c : cases) {
        SCOPED_TRACE(c.chosen);
        CDlgChangeManagement* w = NewWindow();
        ASSERT_NE(w, nullptr);
        // Taken before the save so the check below can show the old registration is gone.
        const std::string oldPath = w->GetZChange()->GetZipFilePath().toStdString();
        NameEdit(w)->setText("My: Task");
        Answers().AnswerFile(m_dir.file(c.chosen));
        w->OnCommand(kCmdSave);
        const QString saved = m_dir.file(c.expected);
        EXPECT_TRUE(QFileInfo(saved).isFile());
        EXPECT_EQ(w->GetZChange()->GetZipFilePath(), saved);
        EXPECT_FALSE(w->GetZChange()->IsNew());
        EXPECT_FALSE(w->GetZChange()->IsModified());
        EXPECT_EQ(Manager()->FindTask(saved.toStdString()), w);
        EXPECT_EQ(Manager()->FindTask(oldPath), nullptr);
        const ui::Prompt& dlg = Answers().Prompts().back();
        EXPECT_EQ(dlg.kind, ui::Prompt::Kind::SaveFile);
        EXPECT_EQ(dlg.filter, "ZChange Files (*.zchange)|*.zchange||");
        EXPECT_EQ(dlg.defaultName, "My_ Task");
        EXPECT_TRUE(dlg.flags & OFN_OVERWRITEPROMPT);
        EXPECT_TRUE(dlg.flags & OFN_HIDEREADONLY);
        // The window title loses its mark with the save.
        EXPECT_FALSE(w->windowTitle().endsWith('*'));
        // Each case closes its own window before the next case opens one, so the last prompt
        // always belongs to the current window.
        w->CloseThis(true);
        Flush();
    }
}

// Cancelling the file dialog still leaves the pre-save steps done. The typed name and the Summary
// step's note are stored into the task, the Define Change page has saved once and the host has
// saved once, yet the task stays new. kIdSummary is visited first, which puts the Summary step in
// place before the save.
TEST_F(FileCommands, CancelledSaveKeepsWhatBeforeSaveStored)
{
    CDlgChangeManagement* w = NewWindow();
    ASSERT_NE(w, nullptr);
    w->OnCommand(kIdSummary);
    NameEdit(w)->setText("Renamed");
    Answers().CancelFile();
    EXPECT_FALSE(w->DoFileSave());
    EXPECT_EQ(w->GetZChange()->GetChangeName(), "Renamed");
    EXPECT_EQ(w->GetZChange()->GetTaskNote(), "{\\rtf1 summary}");
    EXPECT_EQ(dynamic_cast<FakeDefinePage*>(w->GetDefineChangePage())->saves, 1);
    EXPECT_EQ(m_host.Count("save"), 1);
    EXPECT_TRUE(w->GetZChange()->IsNew());
}

// Once a task has a file, a later save with an unchanged name writes there without a dialog, so
// only one prompt exists. A name that no longer matches the file's base name makes the next save
// open the dialog again.
TEST_F(FileCommands, SavedTaskSavesWithoutAsking)
{
    CDlgChangeManagement* w = NewWindow();
    ASSERT_NE(w, nullptr);
    NameEdit(w)->setText("Stay");
    const QString path = m_dir.file("Stay.zchange");
    Answers().AnswerFile(path);
    ASSERT_TRUE(w->DoFileSave());
    w->GetZChange()->SetExecutionTimeoutTime(5000);
    ASSERT_TRUE(w->DoFileSave()); // no dialog this time
    EXPECT_EQ(Answers().Prompts().size(), 1u);

    // A name that differs from the file name makes the next save ask again.
    NameEdit(w)->setText("Other");
    Answers().CancelFile();
    EXPECT_FALSE(w->DoFileSave());
    EXPECT_EQ(Answers().Prompts().size(), 2u);
}

// The placeholder name of an untouched new task is replaced by the chosen file's base name when
// saved, and Save As renames it again, but a name the user typed is kept. Each successful save
// puts its file first in the Recent Tasks list; a cancelled save leaves the list as it was.
TEST_F(FileCommands, SavesNameAPlaceholderTaskAfterItsFileAndGoToRecentTasks)
{
    // Reopens the file in a separate CZChange, so the name checked is the one actually written
    // rather than what the window shows.
    auto storedName = [](const QString& path) {
        CZChange reread;
        EXPECT_TRUE(reread.Open(path)) << path.toStdString();
        const QString name = reread.GetChangeName();
        reread.Close(false);
        return name;
    };
    CDlgChangeManagement* w = NewWindow();
    ASSERT_NE(w, nullptr);
    const QString placeholder = NameEdit(w)->text();
    ASSERT_FALSE(placeholder.isEmpty());
    ASSERT_TRUE(w->windowTitle().endsWith('*')); // new

    // Saved untouched: named after the file, no mark left, listed first in Recent Tasks.
    const QString core = m_dir.file("Core.zchange");
    Answers().AnswerFile(core);
    w->OnCommand(kCmdSave);
    EXPECT_EQ(NameEdit(w)->text(), "Core");
    EXPECT_EQ(w->GetTaskName(), "Core");
    EXPECT_FALSE(w->windowTitle().endsWith('*')) << w->windowTitle().toStdString();
    EXPECT_FALSE(w->GetZChange()->IsModified());
    EXPECT_EQ(storedName(core), "Core");
    EXPECT_EQ(recenttasks::List().value(0), core);

    // Save As under another name: the stored name follows, and the new file is the recent one.
    const QString v2 = m_dir.file("Core-v2.zchange");
    Answers().AnswerFile(v2);
    w->OnCommand(kCmdSaveAs);
    EXPECT_EQ(NameEdit(w)->text(), "Core-v2");
    EXPECT_EQ(storedName(v2), "Core-v2");
    EXPECT_EQ(storedName(core), "Core"); // the old file keeps its own
    // Newest first: the Save As file leads and the earlier file follows it.
    EXPECT_EQ(recenttasks::List().mid(0, 2), QStringList({v2, core}));
    EXPECT_FALSE(w->windowTitle().endsWith('*'));

    // A name the user typed is kept whatever the file is called.
    NameEdit(w)->setText("Typed name");
    const QString third = m_dir.file("third.zchange");
    Answers().AnswerFile(third);
    ASSERT_TRUE(w->DoFileSave());
    EXPECT_EQ(storedName(third), "Typed name");
    EXPECT_EQ(NameEdit(w)->text(), "Typed name");
    EXPECT_FALSE(w->windowTitle().endsWith('*'));
    EXPECT_EQ(recenttasks::List().value(0), third);

    // A cancelled save lists nothing.
    const QStringList before = recenttasks::List();
    NameEdit(w)->setText("Again");
    Answers().CancelFile();
    EXPECT_FALSE(w->DoFileSave());
    EXPECT_EQ(recenttasks::List(), before);
}

// Save As into any file registered as open, whether the window's own current file or another
// window's, is refused with a message naming the file, and the path stays unchanged. A free name
// moves the registration to the new path.
TEST_F(FileCommands, SaveAsRefusesAFileThatIsOpen)
{
    CDlgChangeManagement* w = NewWindow();
    CDlgChangeManagement* other = NewWindow();
    ASSERT_TRUE(w && other);
    const QString own = m_dir.file("Own.zchange");
    Answers().AnswerFile(own);
    ASSERT_TRUE(w->DoFileSave());

    // Its own current file.
    Answers().AnswerFile(own);
    Answers().AnswerMessageBox(IDOK);
    w->OnCommand(kCmdSaveAs);
    EXPECT_EQ(Texts().back(), "A ZChange named as Own.zchange is open, please close it before saving!");
    EXPECT_EQ(w->GetZChange()->GetZipFilePath(), own);

    // Another window's file.
    const QString otherPath = other->GetZChange()->GetZipFilePath();
    Answers().AnswerFile(otherPath);
    Answers().AnswerMessageBox(IDOK);
    w->OnCommand(kCmdSaveAs);
    EXPECT_EQ(Texts().back(), QString("A ZChange named as %1 is open, please close it before saving!")
                                  .arg(QFileInfo(otherPath).fileName()));

    // A free name: saved there, the registration follows.
    const QString copy = m_dir.file("Copy.zchange");
    Answers().AnswerFile(copy);
    w->OnCommand(kCmdSaveAs);
    EXPECT_TRUE(QFileInfo(copy).isFile());
    EXPECT_EQ(Manager()->FindTask(copy.toStdString()), w);
    EXPECT_EQ(Manager()->FindTask(own.toStdString()), nullptr);

    // Another letter case names another file here: not open, so it is saved there, and the
    // first file keeps its own content.
    const QString upper = m_dir.file("COPY.zchange");
    // Kept so the check below can show that saving to COPY.zchange left Copy.zchange unchanged.
    const QByteArray copyBytes = zctest::ReadAll(copy);
    // A count that stays unchanged after the save shows that no refusal message was raised.
    const int asked = Texts().size();
    Answers().AnswerFile(upper);
    w->OnCommand(kCmdSaveAs);
    EXPECT_EQ(Texts().size(), asked); // no "is open" refusal
    EXPECT_TRUE(QFileInfo(upper).isFile());
    EXPECT_EQ(zctest::ReadAll(copy), copyBytes);
    EXPECT_EQ(Manager()->FindTask(upper.toStdString()), w);
    EXPECT_EQ(Manager()->FindTask(copy.toStdString()), nullptr);
}

// While a run is active, save, Save As and close each show exactly one message and do nothing
// else, and the window stays registered. When both runs are active, the Execute message is shown.
TEST_F(FileCommands, RunsRefuseSaveSaveAsAndClose)
{
    CDlgChangeManagement* w = NewWindow();
    ASSERT_NE(w, nullptr);
    // Visits both steps before the cases set the running flags of their pages through Execute(w)
    // and Benchmark(w).
    w->OnCommand(kIdExecute);
    w->OnCommand(kIdBenchmarkBefore);
    struct Case {
        bool executing;
        bool benchmarking;
        const char* text;
    };
    const Case cases[] = {{true, false, "Execute Config Change is running, please try again later."},
                          {false, true, "Benchmark is running, please try again later."},
                          {true, true, "Execute Config Change is running, please try again later."}};
    for (const Case& c : cases) {
        Execute(w)->running = c.executing;
        Benchmark(w)->running = c.benchmarking;
        // One IDOK per refused command, since each of the three commands shows its own message.
        for (int i = 0; i < 3; ++i)
            Answers().AnswerMessageBox(IDOK);
        const int before = static_cast<int>(Answers().Prompts().size());
        EXPECT_FALSE(w->DoFileSave());
        w->OnMenuClickedFileSaveAs();
        EXPECT_FALSE(w->CloseThis(true));
        ASSERT_EQ(static_cast<int>(Answers().Prompts().size()), before + 3);
        for (int i = before; i < before + 3; ++i)
            EXPECT_EQ(Answers().Prompts()[i].text, c.text);
        EXPECT_EQ(Manager()->FindTask(w->GetZChange()), w);
    }
    EXPECT_EQ(m_host.Count("save"), 0); // BeforeSave never ran
}

// A modified task asks a Yes/No/Cancel question on close. Cancel keeps the window, its
// registration and its map. Yes followed by a cancelled file dialog still closes, saving nothing.
// No closes, with the host's close called with true. An unmodified task closes without asking and
// calls close with false.
TEST_F(FileCommands, CloseQuestionFlows)
{
    // Cancel: the window, its registration and its map stay.
    CDlgChangeManagement* w = NewWindow();
    ASSERT_NE(w, nullptr);
    w->GetZChange()->SetModified(true);
    // The QPointer turns null once the window is deleted, so it tells whether the close really
    // happened.
    QPointer<CDlgChangeManagement> alive(w);
    Answers().AnswerMessageBox(IDCANCEL);
    w->OnCommand(kCmdClose);
    Flush();
    ASSERT_FALSE(alive.isNull());
    EXPECT_EQ(Manager()->FindTask(w->GetZChange()), w);
    EXPECT_EQ(m_host.Count("close"), 0);
    const ui::Prompt& q = Answers().Prompts().back();
    EXPECT_EQ(q.text, "The task has been modified,do you want to save it?");
    EXPECT_EQ(q.caption, "ZChange");
    EXPECT_EQ(q.flags, MB_YESNOCANCEL | MB_ICONQUESTION);

    // Yes for a new task, then Cancel in the file dialog: closed without saving.
    Answers().AnswerMessageBox(IDYES);
    Answers().CancelFile();
    EXPECT_TRUE(w->CloseThis(true));
    Flush();
    EXPECT_TRUE(alive.isNull());
    EXPECT_TRUE(Manager()->GetAllTasks().empty());
    ASSERT_EQ(m_host.Count("close"), 1);
    EXPECT_TRUE(LastClose().flag);
    // The map is closed (keeping its edits) before the save writes the task.
    EXPECT_EQ(m_host.calls.back().what, "save");
    // No .zchange file may exist in the folder, since the file dialog was cancelled.
    EXPECT_TRUE(QDir(m_dir.path()).entryList({"*.zchange"}).isEmpty());

    // No: the map is closed keeping its edits for nobody; nothing saved.
    w = NewWindow();
    w->GetZChange()->SetModified(true);
    Answers().AnswerMessageBox(IDNO);
    w->close();
    Flush();
    EXPECT_TRUE(Manager()->GetAllTasks().empty());
    EXPECT_EQ(m_host.calls.back().what, "close");
    EXPECT_TRUE(LastClose().flag);

    // Unmodified: no question, map closed with false.
    w = NewWindow();
    w->GetZChange()->SetModified(false);
    const size_t prompts = Answers().Prompts().size();
    w->OnCommand(kCmdClose);
    Flush();
    EXPECT_EQ(Answers().Prompts().size(), prompts);
    EXPECT_EQ(m_host.calls.back().what, "close");
    EXPECT_FALSE(m_host.calls.back().flag);
}

// Yes, followed by a chosen file, writes the task there and removes its registration once the
// window closes.
TEST_F(FileCommands, YesAtCloseSavesAndCloses)
{
    CDlgChangeManagement* w = NewWindow();
    ASSERT_NE(w, nullptr);
    w->GetZChange()->SetModified(true);
    const QString path = m_dir.file("Kept.zchange");
    Answers().AnswerMessageBox(IDYES);
    Answers().AnswerFile(path);
    EXPECT_TRUE(w->CloseThis(true));
    Flush();
    EXPECT_TRUE(QFileInfo(path).isFile());
    EXPECT_TRUE(Manager()->GetAllTasks().empty());
}

// A path below a regular file cannot be created. The save reports "The task could not be saved: "
// with the reason, and the task stays new, keeps its old path and is not registered under the bad
// one.
TEST_F(FileCommands, FailedWriteIsReportedAndKeepsTheTaskOpen)
{
    CDlgChangeManagement* w = NewWindow();
    ASSERT_NE(w, nullptr);
    w->GetZChange()->SetModified(true);
    // A folder that cannot exist: its parent is a file.
    ASSERT_TRUE(zctest::WriteAll(m_dir.file("blocker"), "x"));
    const QString bad = m_dir.file("blocker/task.zchange");

    Answers().AnswerFile(bad);
    Answers().AnswerMessageBox(IDOK);
    EXPECT_FALSE(w->DoFileSave());
    EXPECT_TRUE(Texts().back().startsWith("The task could not be saved: ")) << Texts().back().toStdString();
    EXPECT_TRUE(w->GetZChange()->IsNew());
    EXPECT_EQ(Manager()->FindTask(bad.toStdString()), nullptr);
    EXPECT_EQ(Manager()->FindTask(w->GetZChange()), w);
    EXPECT_NE(w->GetZChange()->GetZipFilePath(), bad);

    // At the close question, Yes with a failing save leaves the window and the task alone.
    QPointer<CDlgChangeManagement> alive(w);
    Answers().AnswerMessageBox(IDYES);
    Answers().AnswerFile(m_dir.file("blocker/again.zchange"));
    Answers().AnswerMessageBox(IDOK);
    // Replies are queued in the order they are asked: the close question, then the save dialog,
    // then the error box.
    EXPECT_FALSE(w->CloseThis(true));
    Flush();
    ASSERT_FALSE(alive.isNull());
    EXPECT_EQ(Manager()->FindTask(w->GetZChange()), w);
    EXPECT_TRUE(w->GetZChange()->IsModified());
}

// Escape and Return on the window must not close it: it stays visible and remains the only
// registered task.
TEST_F(FileCommands, EnterAndEscapeDoNotClose)
{
    CDlgChangeManagement* w = NewWindow();
    ASSERT_NE(w, nullptr);
    QTest::keyClick(w, Qt::Key_Escape);
    QTest::keyClick(w, Qt::Key_Return);
    Flush();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(Manager()->GetAllTasks().size(), 1u);
}

// The lock box toggles GetTaskLock between 1 and 0. With the Execute step shown and running,
// locking is refused with a message and the box stays unchecked. Once the Summary step is shown,
// locking works again even though the running flag is still set.
TEST_F(FileCommands, LockIsRefusedWhileExecuting)
{
    CDlgChangeManagement* w = NewWindow();
    ASSERT_NE(w, nullptr);
    auto* box = ui::Item<QCheckBox>(w, kIdLockTask);
    box->click();
    EXPECT_EQ(w->GetZChange()->GetTaskLock(), 1);
    box->click();
    EXPECT_EQ(w->GetZChange()->GetTaskLock(), 0);

    w->OnCommand(kIdExecute);
    Execute(w)->running = true;
    Answers().AnswerMessageBox(IDOK);
    box->click();
    EXPECT_EQ(Texts(), QStringList{"Execute is running. You cannot lock the task."});
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(w->GetZChange()->GetTaskLock(), 0);

    // Unlocking is never refused; nor is locking while the Execute page is hidden.
    w->OnCommand(kIdSummary);
    box->click();
    EXPECT_EQ(w->GetZChange()->GetTaskLock(), 1);
}

// F1 in any control posts one message to the main window with w set to 1 and l set to the context
// of the current step, taken from the table. HelpContextOfStep also maps kStepDocument and returns
// 0 for step 7. With no main window, OnHelp hands the context of the last visited step,
// kIdCompare, to the host.
TEST_F(FileCommands, HelpContextFollowsTheCurrentStep)
{
    CDlgChangeManagement* w = NewWindow();
    ASSERT_NE(w, nullptr);
    const std::pair<int, LPARAM> cases[] = {{kIdSummary, 0x2114E},         {kIdDefineChange, 0x2114C},
                                            {kIdBenchmarkBefore, 0x2114F}, {kIdExecute, 0x21150},
                                            {kIdBenchmarkAfter, 0x60009},  {kIdCompare, 0x20247}};
    for (const auto& [id, context] : cases) {
        w->OnCommand(id);
        m_main.messages.clear();
        QTest::keyClick(ui::Item<QWidget>(w, kIdTaskName), Qt::Key_F1);
        // Delivers the posted message before the messages are counted.
        QCoreApplication::processEvents();
        ASSERT_EQ(m_main.messages.size(), 1u) << id;
        EXPECT_EQ(m_main.messages[0].msg, 0x0365u);
        EXPECT_EQ(m_main.messages[0].w, 1u);
        EXPECT_EQ(m_main.messages[0].l, context) << id;
    }
    EXPECT_EQ(taskwin::HelpContextOfStep(kStepDocument), 0x21152);
    EXPECT_EQ(taskwin::HelpContextOfStep(7), 0);

    // Without a main window the host takes the request.
    m_host.mainWindow = nullptr;
    w->OnHelp();
    EXPECT_EQ(m_host.helpWithoutMainWindow, std::vector<DWORD>{0x20247});
}

// A local workspace gets one File menu with the listed commands in order, including Tune Live
// Access. A window made after the shared workspace is switched on lists Tune Shared Settings and
// Tune Local Settings instead. The warning item flips the global setting, and its caption reads
// "Hide" while the warning is on and "Show" while it is off.
TEST_F(FileCommands, MenuDependsOnTheWorkspaceAndTheWarningSetting)
{
    CGlobalSet::Instance()->SetCMLegalWarning(true);
    CDlgChangeManagement* local = NewWindow();
    ASSERT_NE(local, nullptr);
    ui::CMenu menu = ui::ReadMenu(local->GetMenuBar());
    ASSERT_EQ(menu.GetMenuItemCount(), 1);
    EXPECT_EQ(menu.GetMenuString(0, MF_BYPOSITION), "&File");
    EXPECT_EQ(menu.GetCommandIds(), (std::vector<UINT>{kCmdSave, kCmdSaveAs, kCmdNewTask, kCmdDefineHistoryTask,
                                                       kCmdTuneLiveAccess, kCmdExportExecutionLog, kCmdOptions,
                                                       kCmdToggleWarning, kCmdClose}));
    EXPECT_EQ(menu.GetMenuString(kCmdToggleWarning), "Hide Warning Before Execute");

    local->OnCommand(kCmdToggleWarning);
    EXPECT_FALSE(CGlobalSet::Instance()->GetCMLegalWarning());
    EXPECT_EQ(ui::ReadMenu(local->GetMenuBar()).GetMenuString(kCmdToggleWarning), "Show Warning Before Execute");
    // The caption is refreshed whenever the menu is shown.
    CGlobalSet::Instance()->SetCMLegalWarning(true);
    EXPECT_EQ(ui::ReadMenu(local->GetMenuBar()).GetMenuString(kCmdToggleWarning), "Hide Warning Before Execute");

    KvEnvironment::Instance()->SetShareWorkspace(true);
    CDlgChangeManagement* shared = NewWindow();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(ui::ReadMenu(shared->GetMenuBar()).GetCommandIds(),
              (std::vector<UINT>{kCmdSave, kCmdSaveAs, kCmdNewTask, kCmdDefineHistoryTask, kCmdTuneSharedSettings,
                                 kCmdTuneLocalSettings, kCmdExportExecutionLog, kCmdOptions, kCmdToggleWarning,
                                 kCmdClose}));
}

// The tune commands post a message to the main window whose text lists the task's devices, each
// followed by a newline, and is empty when there are none. w is 1 for live access and for shared
// settings, and 0 for local settings.
TEST_F(FileCommands, TuneCommandsSendTheDeviceList)
{
    CDlgChangeManagement* w = NewWindow();
    ASSERT_NE(w, nullptr);
    w->OnCommand(kCmdTuneLiveAccess);
    ASSERT_EQ(m_main.messages.size(), 1u);
    EXPECT_EQ(m_main.messages[0].msg, 0x0429u);
    EXPECT_EQ(m_main.messages[0].w, 1u);
    EXPECT_EQ(m_main.messages[0].text, "");

    CZChange* change = w->GetZChange();
    // One device goes into a change category and one into the impacted list; the text must list
    // both.
    ASSERT_TRUE(change->AddDeviceToCategory("Change1", 1, "R2"));
    ASSERT_TRUE(change->AddImpactedDevice("R1"));
    w->OnCommand(kCmdTuneLocalSettings);
    w->OnCommand(kCmdTuneSharedSettings);
    ASSERT_EQ(m_main.messages.size(), 3u);
    EXPECT_EQ(m_main.messages[1].w, 0u);
    EXPECT_EQ(m_main.messages[1].text, "R1\nR2\n");
    EXPECT_EQ(m_main.messages[2].w, 1u);
}

// CheckMapModify marks the task only when the host reports the map modified. kIdViewMap opens the
// map through the host, asks it to view the task's zip path, keeps the returned widget as owner
// view and minimizes the task window. ResetSetZChangeView with that widget clears the owner view.
TEST_F(FileCommands, MapOpensAndItsEditsMarkTheTask)
{
    CDlgChangeManagement* w = NewWindow();
    ASSERT_NE(w, nullptr);
    w->GetZChange()->SetModified(false);
    w->CheckMapModify();
    EXPECT_FALSE(w->GetZChange()->IsModified());
    m_host.mapModified = true;
    w->CheckMapModify();
    EXPECT_TRUE(w->GetZChange()->IsModified());

    QWidget view;
    m_host.mapView = &view;
    w->OnCommand(kIdViewMap);
    EXPECT_EQ(w->GetOwnerView(), &view);
    EXPECT_EQ(m_host.Count("open"), 1);
    EXPECT_EQ(m_host.calls.back().what, "view");
    EXPECT_EQ(m_host.calls.back().path, w->GetZChange()->GetZipFilePath());
    EXPECT_TRUE(w->isMinimized());
    w->ResetSetZChangeView(&view);
    EXPECT_EQ(w->GetOwnerView(), nullptr);
}

// New Task opens a second window that is registered and visible. Once the workspace is closed, the
// command shows "New ZChange File Failed!" and registers nothing new.
TEST_F(FileCommands, NewTaskCommand)
{
    CDlgChangeManagement* w = NewWindow();
    ASSERT_NE(w, nullptr);
    w->OnCommand(kCmdNewTask);
    ASSERT_EQ(Manager()->GetAllTasks().size(), 2u);
    for (const auto& [path, window] : Manager()->GetAllTasks()) {
        EXPECT_TRUE(window->HasWindow());
        EXPECT_TRUE(window->isVisible());
    }

    CBaseline::CloseWorkspace();
    Answers().AnswerMessageBox(IDOK);
    w->OnCommand(kCmdNewTask);
    EXPECT_EQ(Texts(), QStringList{"New ZChange File Failed!"});
    EXPECT_EQ(Manager()->GetAllTasks().size(), 2u);
}

} // namespace

// When the timeline path cannot be written, the save stops before any file dialog: a message is
// shown, and the task stays new and modified.
TEST_F(FileCommands, UnwritableTimelineStopsTheSave)
{
    CDlgChangeManagement* w = NewWindow();
    ASSERT_NE(w, nullptr);
    w->GetZChange()->SetModified(true);
    // A folder where the timeline file goes: the timeline cannot be written.
    const QString timeline = w->GetZChange()->GetTimeLinePath();
    QFile::remove(timeline);
    ASSERT_TRUE(QDir().mkpath(timeline + "/blocked"));

    Answers().AnswerMessageBox(IDOK);
    EXPECT_FALSE(w->DoFileSave());
    ASSERT_FALSE(Texts().isEmpty());
    EXPECT_EQ(Texts().back(), "The timeline could not be written, so the task was not saved.");
    EXPECT_TRUE(w->GetZChange()->IsNew()); // no file dialog was reached, nothing was written
    EXPECT_TRUE(w->GetZChange()->IsModified());

    // Removes the folder and clears the flag, so the fixture ends with an unmodified task.
    QDir(timeline).removeRecursively();
    w->GetZChange()->SetModified(false);
}

// Yes at close closes the window only when the save succeeds or the user cancels the file dialog.
// A timeline that cannot be written, or a chosen file already open in another window, keeps the
// window, its registration, the modified flag and the edited impacted device.
TEST_F(FileCommands, YesAtCloseKeepsTheWindowWhenAnyPartOfTheSaveFails)
{
    CDlgChangeManagement* w = NewWindow();
    CDlgChangeManagement* other = NewWindow();
    ASSERT_TRUE(w && other);
    QPointer<CDlgChangeManagement> alive(w);
    w->GetZChange()->AddImpactedDevice("EDITED");
    ASSERT_TRUE(w->GetZChange()->IsModified());

    // The timeline cannot be written.
    const QString timeline = w->GetZChange()->GetTimeLinePath();
    QFile::remove(timeline);
    ASSERT_TRUE(QDir().mkpath(timeline + "/blocked"));
    Answers().AnswerMessageBox(IDYES);
    Answers().AnswerMessageBox(IDOK);
    // Yes answers the close question and IDOK the timeline error box; no file dialog is reached.
    EXPECT_FALSE(w->CloseThis(true));
    Flush();
    ASSERT_FALSE(alive.isNull());
    EXPECT_EQ(Texts().back(), "The timeline could not be written, so the task was not saved.");
    EXPECT_EQ(Manager()->FindTask(w->GetZChange()), w);
    EXPECT_TRUE(w->GetZChange()->IsModified());
    EXPECT_EQ(w->GetZChange()->GetImpactedDevice(), DeviceSet{"EDITED"});
    QDir(timeline).removeRecursively();

    // The chosen file is open in another window: refused, so not closed either.
    Answers().AnswerMessageBox(IDYES);
    // The other window's file is chosen, so the Save As refusal for open files applies here too.
    Answers().AnswerFile(other->GetZChange()->GetZipFilePath());
    Answers().AnswerMessageBox(IDOK);
    EXPECT_FALSE(w->CloseThis(true));
    Flush();
    ASSERT_FALSE(alive.isNull());
    EXPECT_TRUE(Texts().back().contains("is open, please close it before saving!"));
    EXPECT_EQ(Manager()->FindTask(w->GetZChange()), w);
    EXPECT_TRUE(w->GetZChange()->IsModified());

    // Cancel in the file dialog is the user's choice: the window closes.
    Answers().AnswerMessageBox(IDYES);
    Answers().CancelFile();
    EXPECT_TRUE(w->CloseThis(true));
    Flush();
    EXPECT_TRUE(alive.isNull());
}

// Move to Portable moves the baseline config of each of the task's devices into the chosen folder
// as "<device>.config" and removes it from the baseline. A second move finds nothing and reports
// "No device data was moved.". Move from Portable puts the content back at the baseline path.
TEST_F(FileCommands, PortableMovesTakeTheTasksDevicesBaselineFiles)
{
    CDlgChangeManagement* w = NewWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->GetZChange()->AddDeviceToCategory("Change1", 1, "core-1"));
    const QString baseline = CCMCommonUtil::GetCfgPathInCurBaseline("core-1");
    ASSERT_TRUE(zctest::WriteAll(baseline, "hostname core-1\n"));
    const QString portable = m_dir.file("portable");
    ASSERT_TRUE(QDir().mkpath(portable));

    Answers().AnswerFolder(portable);
    w->OnCommand(taskwin::kCmdMoveToPortable);
    EXPECT_FALSE(QFileInfo::exists(baseline));
    EXPECT_EQ(zctest::ReadAll(portable + "/core-1.config"), QByteArray("hostname core-1\n"));

    // Nothing left to move out: said so.
    Answers().AnswerFolder(portable);
    Answers().AnswerMessageBox(IDOK);
    w->OnCommand(taskwin::kCmdMoveToPortable);
    EXPECT_EQ(Texts().back(), "No device data was moved.");

    Answers().AnswerFolder(portable);
    w->OnCommand(taskwin::kCmdMoveFromPortable);
    EXPECT_EQ(zctest::ReadAll(baseline), QByteArray("hostname core-1\n"));
    // Clears the flag the device edit set, so the fixture ends with an unmodified task.
    w->GetZChange()->SetModified(false);
}
