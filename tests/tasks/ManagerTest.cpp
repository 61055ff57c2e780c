/*
 * Tests the task manager, which keeps one task window per task file, keyed by the cleaned absolute
 * path with letter case kept. It covers opening, creating, renaming and removing tasks, refusing
 * all of these without a workspace, and answering the host's close-all event. OpenTask and NewTask
 * register windows but do not show them; tests that remove registrations delete those windows
 * themselves. The ReviewSync fixture adds a shared workspace with a server folder, to check when
 * the review property catalogue is copied to the local folder as tasks are created.
 */
#include "TaskFixture.h"

#include "Baseline.h"
#include "EventDispatcher.h"
#include "KvEnvironment.h"
#include "KvFileSystem.h"
#include "MessageBox.h"
#include "ZChange.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace tasktest;

namespace {

class TaskManager : public TaskTest {
protected:
    // A saved task file in the scratch folder.
    QString MakeTaskFile(const QString& name)
    {
        // Creates, saves and closes a change at the path, so the manager later reads it from disk;
        // a failure counts against the calling test.
        const QString path = m_dir.file(name);
        CZChange change;
        EXPECT_TRUE(change.Create(path, QString(), false));
        EXPECT_TRUE(change.Save());
        change.Close(false);
        return path;
    }
};

TEST_F(TaskManager, InstalledWhenTheModuleLoads)
{
    // The manager singleton exists once the module loads and is the concrete CZChangeManager.
    ASSERT_NE(IZChangeManager::Instance(), nullptr);
    EXPECT_NE(dynamic_cast<CZChangeManager*>(IZChangeManager::Instance()), nullptr);
}

TEST_F(TaskManager, WithoutWorkspaceNothingIsCreatedAndNothingShown)
{
    const QString path = MakeTaskFile("a.zchange");
    // With the workspace closed, every create and open returns null without raising a prompt.
    CBaseline::CloseWorkspace();
    EXPECT_EQ(Manager()->NewTask(), nullptr);
    EXPECT_EQ(Manager()->NewTask(m_dir.file("b.zchange").toStdString(), "b"), nullptr);
    EXPECT_EQ(Manager()->OpenTask(path.toStdString()), nullptr);
    EXPECT_TRUE(Manager()->GetAllTasks().empty());
    EXPECT_TRUE(Answers().Prompts().empty());
}

TEST_F(TaskManager, SameFileThroughAnotherPathGivesTheSameWindowWithoutReadingAgain)
{
    const QString path = MakeTaskFile("Plan.zchange");
    CDlgChangeManagement* first = Manager()->OpenTask(path.toStdString());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->GetZChange(), nullptr);
    EXPECT_FALSE(first->HasWindow()); // the caller creates and shows it

    // Were the file read again, the second open would fail: it is gone.
    ASSERT_TRUE(QFile::remove(path));
    // The path through a sub folder and back cleans to the same key, so the manager returns the
    // registered window without reading the deleted file.
    const QString other = QFileInfo(path).absolutePath() + "/sub/../Plan.zchange";
    EXPECT_EQ(Manager()->OpenTask(other.toStdString()), first);
    EXPECT_EQ(Manager()->OpenTask(path.toStdString()), first);
    EXPECT_EQ(Manager()->GetAllTasks().size(), 1u);
    EXPECT_TRUE(Manager()->IsTaskOpened(other.toStdString()));
    EXPECT_EQ(Manager()->FindTask(first->GetZChange()), first);
    // A null change finds no window.
    EXPECT_EQ(Manager()->FindTask(static_cast<CZChange*>(nullptr)), nullptr);
    // Keys are the cleaned absolute paths, letter case kept (Linux tells "Plan" from "plan").
    EXPECT_EQ(Manager()->GetAllTasks().begin()->first, path.toStdString());
}

TEST_F(TaskManager, FilesDifferingOnlyInLetterCaseAreTwoTasks)
{
    const QString upper = MakeTaskFile("Plan.zchange");
    const QString lower = MakeTaskFile("plan.zchange");
    {
        // Two files on this file system; each task holds its own device.
        CZChange a, b;
        ASSERT_TRUE(a.Open(upper));
        a.AddImpactedDevice("UPPER");
        ASSERT_TRUE(a.Save());
        ASSERT_TRUE(b.Open(lower));
        b.AddImpactedDevice("lower");
        ASSERT_TRUE(b.Save());
    }
    // The change objects above are closed at the end of their scope, before the manager opens the
    // files.
    CDlgChangeManagement* first = Manager()->OpenTask(upper.toStdString());
    CDlgChangeManagement* second = Manager()->OpenTask(lower.toStdString());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // Each window read its own file; the device sets show that the two paths were not merged.
    EXPECT_EQ(second->GetZChange()->GetImpactedDevice(), DeviceSet{"lower"});
    EXPECT_EQ(first->GetZChange()->GetImpactedDevice(), DeviceSet{"UPPER"});
    EXPECT_EQ(Manager()->GetAllTasks().size(), 2u);
    EXPECT_EQ(Manager()->FindTask(upper.toStdString()), first);
    EXPECT_EQ(Manager()->FindTask(lower.toStdString()), second);
    // Closing one leaves the other registered.
    Manager()->RemoveTask(lower.toStdString());
    EXPECT_EQ(Manager()->FindTask(lower.toStdString()), nullptr);
    EXPECT_EQ(Manager()->FindTask(upper.toStdString()), first);
    // A third spelling of the name matches neither key.
    EXPECT_FALSE(Manager()->IsTaskOpened(m_dir.file("PLAN.zchange").toStdString()));
    Manager()->RemoveTask(upper.toStdString());
    // RemoveTask only unregisters a task, so the test deletes the windows.
    delete first;
    delete second;
}

TEST_F(TaskManager, UnreadableFileGivesNoWindow)
{
    const QString path = m_dir.file("broken.zchange");
    ASSERT_TRUE(zctest::WriteAll(path, "not a zip"));
    EXPECT_EQ(Manager()->OpenTask(path.toStdString()), nullptr);
    EXPECT_EQ(Manager()->OpenTask(m_dir.file("missing.zchange").toStdString()), nullptr);
    EXPECT_TRUE(Manager()->GetAllTasks().empty());
}

TEST_F(TaskManager, NamedAndUntitledTasksAreRegisteredUnderTheirPaths)
{
    const std::string named = m_dir.file("Named.zchange").toStdString();
    // The named task is registered under the given path and is not new. The untitled one is new
    // and is registered under its generated zip file path.
    CDlgChangeManagement* a = Manager()->NewTask(named, "Alpha");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetZChange()->GetChangeName(), "Alpha");
    EXPECT_FALSE(a->GetZChange()->IsNew());
    EXPECT_EQ(Manager()->FindTask(named), a);

    CDlgChangeManagement* b = Manager()->NewTask();
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->GetZChange()->IsNew());
    EXPECT_EQ(Manager()->FindTask(b->GetZChange()->GetZipFilePath().toStdString()), b);
    EXPECT_EQ(Manager()->GetAllTasks().size(), 2u);
    // The window observes its change.
    EXPECT_EQ(b->GetZChange()->GetObserverCount(), 1);
}

TEST_F(TaskManager, RenameMovesTheRegistrationAndRepointsTheMapView)
{
    CDlgChangeManagement* w = Manager()->NewTask();
    ASSERT_NE(w, nullptr);
    const std::string oldPath = w->GetZChange()->GetZipFilePath().toStdString();
    const std::string newPath = m_dir.file("Moved/Task.ZCHANGE").toStdString();

    // Renaming a path that is not registered changes nothing and sends the host no view call.
    Manager()->RenameTask(m_dir.file("not-open.zchange").toStdString(), newPath);
    EXPECT_EQ(Manager()->FindTask(oldPath), w);
    EXPECT_EQ(Manager()->FindTask(newPath), nullptr);
    EXPECT_EQ(m_host.Count("view"), 0);

    // A real rename moves the key and asks the host once to point the map view at the new path,
    // with its letter case kept.
    Manager()->RenameTask(oldPath, newPath);
    EXPECT_EQ(Manager()->FindTask(oldPath), nullptr);
    EXPECT_EQ(Manager()->FindTask(newPath), w);
    ASSERT_EQ(m_host.Count("view"), 1);
    EXPECT_EQ(m_host.calls.back().path, QString::fromStdString(newPath));

    // Once unregistered, the window is deleted by the test.
    Manager()->RemoveTask(newPath);
    EXPECT_EQ(Manager()->FindTask(newPath), nullptr);
    delete w;
}

TEST_F(TaskManager, CloseAllTasksWithNothingOpenAgreesSilently)
{
    EXPECT_TRUE(Manager()->CloseAllTasks());
    // Firing this host event returns 1 when the manager agrees and 0 when it refuses. With nothing
    // open, it agrees without a prompt.
    EXPECT_EQ(EventDispatcher::Instance()->Fire(266, 163), 1);
    EXPECT_TRUE(Answers().Prompts().empty());
}

TEST_F(TaskManager, CloseAllTasksClosesUnmodifiedWindows)
{
    CDlgChangeManagement* a = NewWindow();
    CDlgChangeManagement* b = NewWindow();
    ASSERT_TRUE(a && b);
    a->GetZChange()->SetModified(false);
    b->GetZChange()->SetModified(false);
    // QPointer becomes null once a window is deleted. The registry empties at once, but the
    // windows are gone only after Flush.
    QPointer<CDlgChangeManagement> pa(a), pb(b);
    EXPECT_EQ(EventDispatcher::Instance()->Fire(266, 163), 1);
    EXPECT_TRUE(Manager()->GetAllTasks().empty());
    Flush();
    EXPECT_TRUE(pa.isNull());
    EXPECT_TRUE(pb.isNull());
}

TEST_F(TaskManager, HostEventIsRefusedWhileATaskExecutes)
{
    CDlgChangeManagement* running = NewWindow();
    CDlgChangeManagement* idle = NewWindow();
    ASSERT_TRUE(running && idle);
    idle->GetZChange()->SetModified(false);
    // Starting execution creates the object that the test then marks as running.
    running->OnBnClickedButtonExecute();
    ASSERT_NE(Execute(running), nullptr);
    Execute(running)->running = true;

    Answers().AnswerMessageBox(IDOK); // the window's refusal
    Answers().AnswerMessageBox(IDOK); // the manager's
    // The idle window closes but the running one refuses, so the event fails and only the running
    // task stays registered.
    EXPECT_EQ(EventDispatcher::Instance()->Fire(266, 163), 0);
    EXPECT_EQ(Texts(), QStringList({"Execute Config Change is running, please try again later.",
                                    "There are some change management tasks still opened, you should close them first."}));
    // The manager's summary is a plain OK box.
    EXPECT_EQ(Answers().Prompts().back().flags & MB_TYPEMASK, MB_OK);
    ASSERT_EQ(Manager()->GetAllTasks().size(), 1u);
    EXPECT_EQ(Manager()->GetAllTasks().begin()->second, running);

    // Other events of the host are not this subscriber's business.
    EXPECT_EQ(EventDispatcher::Instance()->Fire(266, 1), 1);
    EXPECT_EQ(EventDispatcher::Instance()->Fire(265, 163), 1);
}

class ReviewSync : public TaskManager {
protected:
    // Each test starts from a shared workspace whose server folder holds an empty review folder.
    void SetUp() override
    {
        TaskManager::SetUp();
        KvEnvironment::Instance()->SetShareWorkspace(true);
        KvEnvironment::Instance()->SetSharedServerFolder(m_server.path());
        QDir().mkpath(m_server.file("review"));
    }
    bool Local(const QString& name) const
    {
        return QFileInfo::exists(KvFileSystem::GetLocalReviewTaskPropertyFolder() + "/" + name);
    }
    // Scratch folder used as the shared server folder.
    zctest::ScratchDir m_server;
};

TEST_F(ReviewSync, OnlineCatalogueIsDownloadedForTheFirstTaskOnly)
{
    ASSERT_TRUE(zctest::WriteAll(m_server.file("review/first.bmp"), "1"));
    ASSERT_NE(Manager()->NewTask(), nullptr);
    // The first task copies the server's review folder to the local folder.
    EXPECT_TRUE(Local("first.bmp"));

    ASSERT_TRUE(zctest::WriteAll(m_server.file("review/second.bmp"), "2"));
    ASSERT_NE(Manager()->NewTask(), nullptr);
    EXPECT_FALSE(Local("second.bmp")); // a task was already open
}

TEST_F(ReviewSync, OfflineCatalogueComesFromTheWorkspace)
{
    // Offline, the copy comes from the workspace's own review folder and the server's file is not
    // copied.
    KvEnvironment::Instance()->SetOffline(true);
    ASSERT_TRUE(zctest::WriteAll(m_server.file("review/server.bmp"), "s"));
    const QString wsReview = KvFileSystem::GetCurrBaselineFileSystem()->GetReviewTaskPropertyFolder();
    ASSERT_TRUE(zctest::WriteAll(wsReview + "/workspace.bmp", "w"));
    ASSERT_NE(Manager()->NewTask(), nullptr);
    EXPECT_TRUE(Local("workspace.bmp"));
    EXPECT_FALSE(Local("server.bmp"));
}

TEST_F(ReviewSync, PrivateWorkspaceIsNotSynchronised)
{
    // Turning sharing off after SetUp is enough to skip the copy.
    KvEnvironment::Instance()->SetShareWorkspace(false);
    ASSERT_TRUE(zctest::WriteAll(m_server.file("review/first.bmp"), "1"));
    ASSERT_NE(Manager()->NewTask(), nullptr);
    EXPECT_FALSE(Local("first.bmp"));
}

} // namespace
