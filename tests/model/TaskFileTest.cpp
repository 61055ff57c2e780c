// Saving and reopening whole tasks; creating tasks.
#include "CMCommonUtil.h"
#include "ModelTestUtil.h"
#include "TestUtil.h"
#include "ZChange.h"
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace modeltest;

TEST(TaskFile, SavedTaskReopensEqual)
{
    TempArea area;
    zctest::ScratchDir dir;
    const QString path = dir.file("core upgrade.zchange");
    CZChange task;
    ASSERT_TRUE(task.Create(path, QString(), false));
    // Populate can hit a fatal failure inside the helper, which only returns from the helper, so
    // HasFatalFailure ends the test here.
    Populate(task, dir.path());
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(task.IsModified());
    const QStringList before = Describe(task);
    // The task's last error is printed if saving fails.
    ASSERT_TRUE(task.Save()) << task.GetLastError().toStdString();
    EXPECT_FALSE(task.IsModified());
    EXPECT_FALSE(task.IsNew());
    EXPECT_EQ(Describe(task), before); // saving changes nothing in the task

    CZChange reopened;
    ASSERT_TRUE(reopened.Open(path)) << reopened.GetLastError().toStdString();
    const QStringList after = Describe(reopened);
    EXPECT_EQ(after.join('\n').toStdString(), before.join('\n').toStdString());
    EXPECT_FALSE(reopened.IsModified());
    EXPECT_FALSE(reopened.IsNew());
    EXPECT_EQ(reopened.GetZipFilePath(), QFileInfo(path).absoluteFilePath());
    // The reopened task unpacks into its own working folder, separate from the original's.
    EXPECT_NE(reopened.GetWorkingFolder(), task.GetWorkingFolder());

    // A second round trip through the reopened copy gives the same task again.
    const QString copy = dir.file("copy.zchange");
    // SetFilePath followed by Save writes the reopened task to a second file.
    reopened.SetFilePath(copy);
    ASSERT_TRUE(reopened.Save());
    CZChange third;
    ASSERT_TRUE(third.Open(copy));
    const QStringList again = Describe(third);
    QStringList expected = before;
    // The map file follows the task file's name only after TryRenameMap.
    EXPECT_EQ(again, expected);
}

TEST(TaskFile, NewUntitledTask)
{
    TempArea area;
    CZChange a, b;
    // Both untitled tasks get their own file paths, which differ even when case is ignored.
    ASSERT_TRUE(a.Create(QString(), QString(), true));
    ASSERT_TRUE(b.Create(QString(), QString(), true));
    EXPECT_TRUE(a.IsNew());
    EXPECT_FALSE(a.IsModified());
    EXPECT_NE(a.GetZipFilePath().toLower(), b.GetZipFilePath().toLower()); // registered by path
    EXPECT_TRUE(a.GetZipFilePath().endsWith(".zchange"));
    // An untitled task takes its name from the base name of the file path it was given.
    EXPECT_EQ(a.GetChangeName(), QFileInfo(a.GetZipFilePath()).completeBaseName());
    EXPECT_EQ(a.GetConfigChangeList(), StringList{"Change1"});
    EXPECT_EQ(a.GetChangeAlias("Change1"), QString());
    EXPECT_EQ(a.GetChangeInfo().GetCreatorName(), CCMCommonUtil::GetCurrentLoginUser());
    EXPECT_FALSE(CCMCommonUtil::IsInvalidSysTime(a.GetChangeInfo().GetCreateTime()));
    // The timeline control needs a file to exist for a new task.
    EXPECT_TRUE(QFileInfo(a.GetTimeLinePath()).isFile());
    EXPECT_TRUE(QFileInfo(a.GetReviewHistoryFolderPath()).isDir());
    EXPECT_TRUE(QFileInfo(a.GetChangeDataFolderPath()).isDir());
    EXPECT_TRUE(a.GetZipFilePath().startsWith(QDir(area.path()).absolutePath() + "/"));
    EXPECT_EQ(a.GetExecutionTimeoutTime(), CZChange::kDefaultExecutionTimeout);
}

TEST(TaskFile, CreateAtPathRefusesExistingFileAndAddsExtension)
{
    TempArea area;
    zctest::ScratchDir dir;
    ASSERT_TRUE(zctest::WriteAll(dir.file("taken.zchange"), "keep me"));
    CZChange task;
    // An existing file is refused and left intact, the task stays closed, and an empty path with
    // false is refused too.
    EXPECT_FALSE(task.Create(dir.file("taken.zchange"), "x", false));
    EXPECT_FALSE(task.IsOpen());
    EXPECT_EQ(zctest::ReadAll(dir.file("taken.zchange")), QByteArray("keep me"));
    EXPECT_FALSE(task.Create(QString(), "x", false));

    // The extension is appended when missing, giving plan.txt.zchange, and the given name becomes
    // the change name.
    ASSERT_TRUE(task.Create(dir.file("plan.txt"), "My plan", false));
    EXPECT_EQ(QFileInfo(task.GetZipFilePath()).fileName(), "plan.txt.zchange");
    EXPECT_EQ(task.GetChangeName(), "My plan");
    EXPECT_FALSE(task.IsNew());
    ASSERT_TRUE(task.Save());
    EXPECT_TRUE(QFileInfo(dir.file("plan.txt.zchange")).isFile());
}

TEST(TaskFile, CloseRemovesWorkingFolderAndCanSave)
{
    TempArea area;
    zctest::ScratchDir dir;
    CZChange task;
    ASSERT_TRUE(task.Create(dir.file("t.zchange"), "t", false));
    const QString work = task.GetWorkingFolder();
    ASSERT_TRUE(QFileInfo(work).isDir());
    task.AddImpactedDevice("r1");
    // Close(true) saves before removing the working folder, which is why the reopened task below
    // still has r1.
    EXPECT_TRUE(task.Close(true));
    EXPECT_FALSE(QFileInfo::exists(work));
    EXPECT_FALSE(task.IsOpen());
    EXPECT_TRUE(task.GetWorkingFolder().isEmpty());
    EXPECT_TRUE(task.GetTimeLinePath().isEmpty());
    // A closed task refuses edits and saving.
    EXPECT_FALSE(task.AddImpactedDevice("r2"));
    EXPECT_FALSE(task.Save());

    CZChange again;
    ASSERT_TRUE(again.Open(dir.file("t.zchange")));
    EXPECT_EQ(again.GetImpactedDevice(), DeviceSet{"r1"});
    const QString work2 = again.GetWorkingFolder();
    {
        CZChange scoped;
        ASSERT_TRUE(scoped.Open(dir.file("t.zchange")));
        const QString w = scoped.GetWorkingFolder();
        ASSERT_TRUE(QFileInfo(w).isDir());
        // Closing one instance removes only its own folder; the instance opened from the same file
        // keeps its folder.
        again.Close(false);
        EXPECT_FALSE(QFileInfo::exists(work2));
        EXPECT_TRUE(QFileInfo(w).isDir()); // each task has its own folder
    }
}

TEST(TaskFile, ChangeIdentifiersAreNeverReused)
{
    TempArea area;
    zctest::ScratchDir dir;
    CZChange task;
    ASSERT_TRUE(task.Create(dir.file("ids.zchange"), QString(), false));
    // Identifiers count up from Change1. Deleting Change3 does not free its number, and after
    // reopening the next one is still Change4.
    EXPECT_EQ(task.AddNewConfigChange("a"), "Change2");
    EXPECT_EQ(task.AddNewConfigChange("b"), "Change3");
    EXPECT_TRUE(task.DeleteConfigChange("Change3"));
    // Change1 cannot be deleted.
    EXPECT_FALSE(task.DeleteConfigChange("Change1")); // the first change stays
    EXPECT_FALSE(task.DeleteConfigChange("Change9"));
    ASSERT_TRUE(task.Save());
    CZChange reopened;
    ASSERT_TRUE(reopened.Open(dir.file("ids.zchange")));
    EXPECT_EQ(reopened.AddNewConfigChange("c"), "Change4");
    EXPECT_EQ(reopened.GetConfigChangeList(), (StringList{"Change1", "Change2", "Change4"}));
}

TEST(TaskFile, MapFollowsTaskNameOnRename)
{
    TempArea area;
    zctest::ScratchDir dir;
    CZChange task;
    ASSERT_TRUE(task.Create(dir.file("first.zchange"), QString(), false));
    const ZMapInternalPath p = task.GetZMapInternalPath();
    // The map's file name follows the task file's base name.
    EXPECT_EQ(QFileInfo(p.zipPath).fileName(), "first.zmap");
    EXPECT_TRUE(QFileInfo(p.unzipPath).isDir());
    // With no map file present, the rename succeeds and does nothing.
    EXPECT_TRUE(task.TryRenameMap()); // no map yet
    ASSERT_TRUE(zctest::WriteAll(p.zipPath, "map"));
    // SetFilePath alone leaves the map name as it was; TryRenameMap then moves the map to the new
    // name with its content.
    task.SetFilePath(dir.file("second.zchange"));
    EXPECT_EQ(QFileInfo(task.GetZMapInternalPath().zipPath).fileName(), "first.zmap");
    EXPECT_TRUE(task.TryRenameMap());
    EXPECT_EQ(QFileInfo(task.GetZMapInternalPath().zipPath).fileName(), "second.zmap");
    EXPECT_EQ(zctest::ReadAll(task.GetZMapInternalPath().zipPath), QByteArray("map"));

    EXPECT_TRUE(task.GetCurSubPageName().isEmpty());
    // The sub-page name is the file name of the path set here.
    task.SetCurSubPagePath(task.GetZMapInternalPath().unzipPath + "/pages/Core.page");
    EXPECT_EQ(task.GetCurSubPageName(), "Core.page");
    EXPECT_TRUE(task.GetCurSubPagePath().startsWith(task.GetZMapInternalPath().unzipPath));
}
