/*
 * Tests the host main window that owns the task windows. It covers closing all tasks and quitting
 * while one executes, creating and opening tasks with the recent-file list, and the
 * device-settings message. It also covers moving device data from a portable folder with a
 * baseline backup, the menus, and the folders file dialogs start in. Message boxes and file or
 * folder dialogs are answered in advance through the fixture's Answers queue, and Texts records
 * what was shown. So each test queues one answer per prompt it expects before the call that raises
 * it. Tests set Execute(w)->running by hand to make a task count as executing.
 */
#include "TaskFixture.h"

#include "DeviceSettingsDialog.h"
#include "MainWindow.h"

#include "Baseline.h"
#include "CMCommonUtil.h"
#include "FileDialog.h"
#include "KvFileSystem.h"
#include "TestUtil.h"
#include "ZChange.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <map>

using namespace tasktest;

namespace {

class HostMainWindow : public TaskTest {};

TEST_F(HostMainWindow, QuitAndWorkspaceSwitchWaitForTheTasks)
{
    MainWindow main;
    CDlgChangeManagement* w = NewWindow();
    ASSERT_NE(w, nullptr);
    // Switches to the Execute step, so that Execute(w) has an object to mark as running.
    w->OnCommand(taskwin::kIdExecute);
    Execute(w)->running = true;

    // Two answers are queued: one for the window's own refusal and one for the manager's summary,
    // which is the last text shown.
    Answers().AnswerMessageBox(IDOK);
    Answers().AnswerMessageBox(IDOK);
    EXPECT_FALSE(main.CloseAllTasks());
    EXPECT_EQ(Texts().back(), "There are some change management tasks still opened, you should close them first.");
    EXPECT_EQ(Manager()->GetAllTasks().size(), 1u);

    // Quitting is refused the same way.
    main.show();
    Answers().AnswerMessageBox(IDOK);
    Answers().AnswerMessageBox(IDOK);
    // When close() returns false, the close was refused and the window stays visible.
    EXPECT_FALSE(main.close());
    EXPECT_TRUE(main.isVisible());

    Execute(w)->running = false;
    // Clearing the modified flag keeps the close from asking to save.
    w->GetZChange()->SetModified(false);
    EXPECT_TRUE(main.close());
    // Flush lets pending events run before the registry is checked.
    Flush();
    EXPECT_TRUE(Manager()->GetAllTasks().empty());
}

TEST_F(HostMainWindow, NewAndOpenShowTheTaskWindow)
{
    MainWindow main;
    CDlgChangeManagement* created = main.NewChangeTask();
    ASSERT_NE(created, nullptr);
    // NewChangeTask both creates the window and shows it.
    EXPECT_TRUE(created->HasWindow());
    EXPECT_TRUE(created->isVisible());

    const QString path = m_dir.file("Opened.zchange");
    {
        CZChange change;
        ASSERT_TRUE(change.Create(path, QString(), false));
        ASSERT_TRUE(change.Save());
    }
    CDlgChangeManagement* opened = main.OpenChangeTask(path);
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(opened->isVisible());
    // Opening the same path again returns the existing window, and the path becomes the newest
    // recent entry.
    EXPECT_EQ(main.OpenChangeTask(path), opened);
    EXPECT_EQ(MainWindow::RecentTasks().value(0), path);

    Answers().AnswerMessageBox(IDOK);
    // A missing file yields null and a message that names only the file.
    EXPECT_EQ(main.OpenChangeTask(m_dir.file("missing.zchange")), nullptr);
    EXPECT_EQ(Texts().back(), "The change task missing.zchange could not be opened.");
}

TEST_F(HostMainWindow, RecentTasksKeepTheNewestEight)
{
    // Ten paths overflow the kMaxRecentTasks cap. Re-adding 5 moves it to the front instead of
    // duplicating it, which gives 5, 9, 8, 7, 6, 4, 3, 2 with the cap at eight.
    for (int i = 0; i < 10; ++i)
        MainWindow::AddRecentTask(QString("/t/%1.zchange").arg(i));
    MainWindow::AddRecentTask("/t/5.zchange");
    const QStringList recent = MainWindow::RecentTasks();
    ASSERT_EQ(recent.size(), MainWindow::kMaxRecentTasks);
    EXPECT_EQ(recent.front(), "/t/5.zchange");
    EXPECT_EQ(recent.at(1), "/t/9.zchange");
    EXPECT_EQ(recent.count("/t/5.zchange"), 1);
}

TEST_F(HostMainWindow, DeviceSettingsRequestSaysWhyItCannotOpen)
{
    MainWindow main;
    const QString none;
    Answers().AnswerMessageBox(IDOK);
    // With wParam 1 and an empty device string, the request returns 1 and shows the no-devices
    // message.
    EXPECT_EQ(ui::SendMessage(&main, zchost::kMsgTuneDeviceSettings, 1, reinterpret_cast<LPARAM>(&none)), 1);
    EXPECT_EQ(Texts().back(), "The change task has no devices yet.");

    // The scratch workspace has no inventory file.
    const QString devices = "R1\nR2\n";
    Answers().AnswerMessageBox(IDOK);
    // A non-empty list gets past that check and stops at the missing inventory instead.
    ui::SendMessage(&main, zchost::kMsgTuneDeviceSettings, 0, reinterpret_cast<LPARAM>(&devices));
    EXPECT_TRUE(Texts().back().startsWith(
        "The device settings cannot be opened: the workspace has no readable inventory."));

    // ParseDeviceList trims each line and drops blank ones.
    EXPECT_EQ(CDeviceSettingsDialog::ParseDeviceList(" R1 \n\nR2\n"), QStringList({"R1", "R2"}));
}

// 34843: the host backs the workspace's baseline up (33004) before the move overwrites it, and
// refuses the move when it cannot.
TEST_F(HostMainWindow, MoveFromPortableBacksTheBaselineUpFirst)
{
    MainWindow main;
    // Points the host at a main window the test owns; the move makes its backup through the host's
    // main window.
    m_host.mainWindow = &main;
    CDlgChangeManagement* w = NewWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->GetZChange()->AddDeviceToCategory("Change1", 1, "core-1"));
    const QString baseline = CCMCommonUtil::GetCfgPathInCurBaseline("core-1");
    ASSERT_TRUE(zctest::WriteAll(baseline, "hostname core-1 old\n"));
    const QString portable = m_dir.file("portable");
    ASSERT_TRUE(QDir().mkpath(portable));
    ASSERT_TRUE(zctest::WriteAll(portable + "/core-1.config", "hostname core-1 new\n"));

    // The queued folder answer picks the portable folder the move reads from.
    Answers().AnswerFolder(portable);
    w->OnCommand(taskwin::kCmdMoveFromPortableWithBackup);
    // The portable copy replaced the baseline file and was removed from the portable folder.
    // Exactly one backup folder, named with the baseline- prefix, holds the old text.
    EXPECT_EQ(zctest::ReadAll(baseline), QByteArray("hostname core-1 new\n"));
    EXPECT_FALSE(QFileInfo::exists(portable + "/core-1.config"));
    const QDir backups(GetCurrentBaseline()->GetRootFolder() + "/backups");
    const QStringList made = backups.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(made.size(), 1);
    EXPECT_TRUE(made.front().startsWith("baseline-"));
    EXPECT_EQ(zctest::ReadAll(backups.filePath(made.front() + "/core-1.config")), QByteArray("hostname core-1 old\n"));

    // Without the host's main window there is no backup, and nothing moves.
    ASSERT_TRUE(zctest::WriteAll(portable + "/core-1.config", "hostname core-1 newer\n"));
    m_host.mainWindow = nullptr;
    Answers().AnswerFolder(portable);
    Answers().AnswerMessageBox(IDOK);
    w->OnCommand(taskwin::kCmdMoveFromPortableWithBackup);
    // The message says nothing was moved, and the baseline keeps its previous content.
    EXPECT_TRUE(Texts().back().contains("could not be backed up, so no device data was moved"));
    EXPECT_EQ(zctest::ReadAll(baseline), QByteArray("hostname core-1 new\n"));
    // Cancelling the folder asks the host nothing.
    m_host.mainWindow = &main;
    Answers().CancelFolder();
    w->OnCommand(taskwin::kCmdMoveFromPortableWithBackup);
    // There is still only one backup folder: cancelling the folder choice made no backup.
    EXPECT_EQ(backups.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    w->GetZChange()->SetModified(false);
    // Points the host back at the fixture's window, because the local window is destroyed when the
    // test returns.
    m_host.mainWindow = &m_main;
}

} // namespace

namespace {

TEST_F(HostMainWindow, HelpMenuShowsAbout)
{
    MainWindow main;
    QAction* about = nullptr;
    // Searches the menu bar's menus by title for the About entry and keeps the last match.
    for (QMenu* menu : main.menuBar()->findChildren<QMenu*>())
        if (menu->title() == "&Help")
            for (QAction* item : menu->actions())
                if (item->text() == "&About ZChange")
                    about = item;
    ASSERT_NE(about, nullptr);
    Answers().AnswerMessageBox(IDOK);
    about->trigger();
    // Triggering the action records exactly one prompt in the queue.
    ASSERT_EQ(Answers().Prompts().size(), 1u);
    EXPECT_EQ(Answers().Prompts()[0].caption, "About ZChange");
    EXPECT_TRUE(Answers().Prompts()[0].text.startsWith("ZChange "));
}

TEST_F(HostMainWindow, TaskWindowFileMenuHasTheUsualKeys)
{
    CDlgChangeManagement* w = NewWindow();
    ASSERT_NE(w, nullptr);
    std::map<UINT, QKeySequence> keys;
    // Maps each plain action that has a shortcut to the command id stored in its data; submenu
    // actions are skipped.
    for (QAction* a : w->GetMenuBar()->findChildren<QAction*>())
        if (!a->menu() && !a->shortcut().isEmpty())
            keys[a->data().toUInt()] = a->shortcut();
    EXPECT_EQ(keys[taskwin::kCmdSave], QKeySequence(QKeySequence::Save));
    EXPECT_EQ(keys[taskwin::kCmdSaveAs], QKeySequence("Ctrl+Shift+S"));
    EXPECT_EQ(keys[taskwin::kCmdClose], QKeySequence("Ctrl+W"));
    // Only these three file commands have shortcuts.
    EXPECT_EQ(keys.size(), 3u);
}

TEST_F(HostMainWindow, FileDialogsStartInTheLastFolderElseTheTasksFolder)
{
    // Clears the remembered folder, so state from earlier tests cannot decide where the first
    // dialog starts.
    ui::SetLastFileDialogFolder(QString());
    CDlgChangeManagement* w = NewWindow();
    ASSERT_NE(w, nullptr);
    // First: the workspace's tasks folder, never the process's working folder.
    Answers().CancelFile();
    // The Save dialog is cancelled and returns false, but its prompt still records the folder it
    // started in.
    EXPECT_FALSE(w->DoFileSave());
    const QString tasks = KvFileSystem::GetCurrBaselineFileSystem()->GetTasksFolder();
    EXPECT_EQ(Answers().Prompts().back().initialDir, tasks);
    EXPECT_TRUE(QFileInfo(tasks).isDir());
    // Then where the user last chose a file.
    QDir().mkpath(m_dir.file("elsewhere"));
    Answers().AnswerFile(m_dir.file("elsewhere/one.zchange"));
    // Saving to another folder makes it the remembered folder, and the following Save As starts
    // there.
    ASSERT_TRUE(w->DoFileSave());
    Answers().CancelFile();
    w->OnCommand(taskwin::kCmdSaveAs);
    EXPECT_EQ(Answers().Prompts().back().initialDir, m_dir.file("elsewhere"));
    // Cleared again so later tests start without it.
    ui::SetLastFileDialogFolder(QString());
}

} // namespace
