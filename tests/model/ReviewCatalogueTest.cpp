// The workspace's review catalogue: load, edit, save, and the shared server's copy.
#include "CMCommonUtil.h"
#include "KvEnvironment.h"
#include "KvFileSystem.h"
#include "ModelTestUtil.h"
#include "ReviewTaskProperty.h"
#include "TestUtil.h"
#include "ZChange.h"
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace modeltest;

namespace {

// A private workspace (and per-user folder) for each test; the catalogue is reloaded from it.
class Catalogue : public ::testing::Test {
protected:
    // The steps run in this order: reset the environment, set the per-user folder, create the
    // workspace folders, make it the current baseline, then reload. The catalogue is a single
    // shared instance, so each test reloads it from its own workspace.
    void SetUp() override
    {
        KvEnvironment::Instance()->Reset();
        KvFileSystem::SetUserDataFolder(m_user.path());
        m_fs = std::make_shared<KvFileSystem>(m_ws.path());
        ASSERT_TRUE(m_fs->CreateFolders());
        KvFileSystem::SetCurrBaselineFileSystem(m_fs);
        ASSERT_TRUE(Cat()->Reload());
    }
    // Undoes SetUp in reverse so that the shared catalogue and environment do not carry this
    // workspace into the next test.
    void TearDown() override
    {
        KvFileSystem::SetCurrBaselineFileSystem(nullptr);
        KvEnvironment::Instance()->Reset();
        KvFileSystem::SetUserDataFolder(QString());
    }
    static CReviewTaskProperty* Cat() { return CReviewTaskProperty::Instance(); }
    static StringList Tasks()
    {
        StringList n;
        Cat()->GetAllTaskNames(n);
        return n;
    }
    static StringList Statuses(const QString& task)
    {
        StringList n;
        Cat()->GetAllStatusNames(n, task);
        return n;
    }
    // Adds two review types and three statuses; "Done" exists under both types, each with its own
    // icon.
    void Fill()
    {
        ASSERT_TRUE(Cat()->UpdateTaskIconName("Security", "sec.bmp"));
        ASSERT_TRUE(Cat()->UpdateTaskIconName("Change board", "cab.bmp"));
        ASSERT_TRUE(Cat()->UpdateTaskStatus("Security", "Open", "open.bmp"));
        ASSERT_TRUE(Cat()->UpdateTaskStatus("Security", "Done", "done.bmp"));
        ASSERT_TRUE(Cat()->UpdateTaskStatus("Change board", "Done", "cab-done.bmp"));
    }

    // m_area is declared first, so the temporary root is redirected before the scratch folders
    // exist and is restored only after they are gone.
    TempArea m_area;
    zctest::ScratchDir m_ws;
    zctest::ScratchDir m_user;
    std::shared_ptr<KvFileSystem> m_fs;
};

} // namespace

TEST_F(Catalogue, EditSaveAndLoadAgain)
{
    EXPECT_TRUE(Cat()->IsLoaded());
    EXPECT_TRUE(Tasks().empty());
    // The root and default icons exist as 16 x 16, 24-bit bitmaps.
    EXPECT_EQ(QFileInfo(Cat()->GetRootIconFullPath()).size(), 822);
    EXPECT_EQ(QFileInfo(Cat()->GetDefaultIconPath()).size(), 822);
    EXPECT_EQ(zctest::ReadAll(Cat()->GetDefaultIconPath()).left(2), QByteArray("BM"));
    EXPECT_TRUE(Cat()->GetIconFolderPath().endsWith('/'));
    EXPECT_TRUE(Cat()->GetIconFolderPath().startsWith(m_fs->GetReviewTaskPropertyFolder()));

    Fill();
    EXPECT_EQ(Tasks(), (StringList{"Security", "Change board"})); // order of adding
    EXPECT_EQ(Cat()->GetTaskCount(), 2);
    EXPECT_EQ(Cat()->GetTaskNameByIndex(1), "Change board");
    // Indexes count from 0, so 1 is the second type and 2 is past the end, which gives an empty
    // string.
    EXPECT_EQ(Cat()->GetTaskNameByIndex(2), QString());
    EXPECT_EQ(Statuses("Security"), (StringList{"Open", "Done"}));
    EXPECT_TRUE(Cat()->IsStatusIn("Change board", "Done")); // the same status name under two types
    EXPECT_FALSE(Cat()->IsStatusIn("Change board", "Open"));
    EXPECT_EQ(Cat()->GetTaskIconFullPath("Security"), Cat()->GetIconFolderPath() + "sec.bmp");
    EXPECT_EQ(Cat()->GetStatusIconName("Security", "Done"), "done.bmp");
    EXPECT_FALSE(Cat()->UpdateTaskStatus("Nobody", "x", "x.bmp"));
    // An empty type name and an icon name containing ../ are both refused.
    EXPECT_FALSE(Cat()->UpdateTaskIconName(QString(), "x.bmp"));
    EXPECT_FALSE(Cat()->UpdateTaskIconName("Evil", "../../x.bmp"));
    ASSERT_TRUE(Cat()->Save());

    // Reload reads the saved file again; types and statuses keep their order of adding.
    ASSERT_TRUE(Cat()->Reload());
    EXPECT_EQ(Tasks(), (StringList{"Security", "Change board"}));
    EXPECT_EQ(Statuses("Security"), (StringList{"Open", "Done"}));
    EXPECT_EQ(Cat()->GetStatusIconName("Change board", "Done"), "cab-done.bmp");
}

TEST_F(Catalogue, RenameAndDelete)
{
    Fill();
    EXPECT_FALSE(Cat()->ModifyTask("Security", "Change board", "n.bmp")); // taken by another type
    EXPECT_TRUE(Cat()->ModifyTask("Security", "Security", "new.bmp"));  // own name, new picture
    EXPECT_EQ(Cat()->GetTaskIconName("Security"), "new.bmp");
    EXPECT_TRUE(Cat()->ModifyTask("Security", "Sec review", "new2.bmp"));
    EXPECT_EQ(Tasks(), (StringList{"Sec review", "Change board"})); // keeps its place
    EXPECT_EQ(Statuses("Sec review"), (StringList{"Open", "Done"}));
    EXPECT_FALSE(Cat()->IsTaskIn("Security"));
    // Renaming a status to one that already exists under the same type is refused.
    EXPECT_FALSE(Cat()->ModifyStatus("Sec review", "Open", "Done", "x.bmp"));
    EXPECT_TRUE(Cat()->ModifyStatus("Sec review", "Open", "In progress", "p.bmp"));
    EXPECT_EQ(Statuses("Sec review"), (StringList{"In progress", "Done"}));
    EXPECT_TRUE(Cat()->DeleteStatus("Sec review", "Done"));
    EXPECT_FALSE(Cat()->DeleteStatus("Sec review", "Done"));
    EXPECT_TRUE(Cat()->DeleteTask("Change board"));
    EXPECT_FALSE(Cat()->DeleteTask("Change board"));
    EXPECT_EQ(Tasks(), StringList{"Sec review"});
}

TEST_F(Catalogue, BrokenFileLeavesTheCatalogueAsItWas)
{
    Fill();
    ASSERT_TRUE(Cat()->Save());
    // A truncated catalogue file is written over the saved one; Load fails and the contents
    // already in memory stay as they were.
    ASSERT_TRUE(zctest::WriteAll(m_fs->GetReviewTaskPropertyFolder() + "/" + CReviewTaskProperty::kCatalogueFile, "<reviewcatalogue"));
    EXPECT_FALSE(Cat()->Load());
    EXPECT_EQ(Tasks(), (StringList{"Security", "Change board"}));
}

TEST_F(Catalogue, NoWorkspaceMeansEmptyResults)
{
    Fill();
    // Without a baseline file system the catalogue reports nothing, although Fill had added
    // entries, and every load, save, edit and server call returns false or empty.
    KvFileSystem::SetCurrBaselineFileSystem(nullptr);
    EXPECT_FALSE(Cat()->IsLoaded());
    EXPECT_FALSE(Cat()->Load());
    EXPECT_FALSE(Cat()->Save());
    EXPECT_TRUE(Tasks().empty());
    EXPECT_EQ(Cat()->GetTaskCount(), 0);
    EXPECT_TRUE(Cat()->GetIconFolderPath().isEmpty());
    EXPECT_TRUE(Cat()->GetTaskIconFullPath("Security").isEmpty());
    EXPECT_FALSE(Cat()->UpdateTaskIconName("x", "x.bmp"));
    EXPECT_FALSE(CReviewTaskProperty::DownloadToLocal());
    EXPECT_FALSE(CReviewTaskProperty::UploadToRv());
}

TEST_F(Catalogue, SharedWorkspaceUsesTheLocalCopyAndTheServer)
{
    zctest::ScratchDir server;
    KvEnvironment* env = KvEnvironment::Instance();
    // A private workspace has no server to talk to.
    EXPECT_FALSE(CReviewTaskProperty::UploadToRv());
    EXPECT_FALSE(CReviewTaskProperty::DownloadToLocal());

    env->SetShareWorkspace(true);
    env->SetSharedServerFolder(server.path());
    // The server holds a catalogue another user published.
    ASSERT_TRUE(zctest::WriteAll(server.file("review/ReviewTaskProperty.xml"),
                                 "<reviewcatalogue version=\"1\"><task name=\"Published\" icon=\"p.bmp\"><status name=\"OK\" icon=\"ok.bmp\"/></task></reviewcatalogue>"));
    ASSERT_TRUE(zctest::WriteAll(server.file("review/icons/p.bmp"), QByteArray(822, 'p')));
    // DownloadToLocal copies the server's review folder into the local copy; Reload then reads the
    // catalogue from that local folder, as GetFolderPath shows.
    ASSERT_TRUE(CReviewTaskProperty::DownloadToLocal());
    ASSERT_TRUE(Cat()->Reload());
    EXPECT_EQ(Cat()->GetFolderPath(), KvFileSystem::GetLocalReviewTaskPropertyFolder());
    EXPECT_EQ(Tasks(), StringList{"Published"});
    EXPECT_TRUE(QFileInfo(Cat()->GetTaskIconFullPath("Published")).isFile());

    // Edits go to the local copy and reach the server on upload.
    ASSERT_TRUE(Cat()->UpdateTaskStatus("Published", "Rejected", "rej.bmp"));
    // The icon file is placed in the local icon folder before the upload so that the upload
    // carries it to the server's icons folder.
    ASSERT_TRUE(zctest::WriteAll(Cat()->GetIconFolderPath() + "rej.bmp", QByteArray(822, 'r')));
    ASSERT_TRUE(Cat()->Save());
    ASSERT_TRUE(CReviewTaskProperty::UploadToRv());
    EXPECT_TRUE(QFileInfo(server.file("review/icons/rej.bmp")).isFile());
    EXPECT_TRUE(zctest::ReadAll(server.file("review/ReviewTaskProperty.xml")).contains("Rejected"));
    // The workspace's own folder was not touched.
    EXPECT_FALSE(QFileInfo::exists(m_fs->GetReviewTaskPropertyFolder() + "/ReviewTaskProperty.xml"));

    // Offline: no server traffic.
    env->SetOffline(true);
    EXPECT_FALSE(CReviewTaskProperty::UploadToRv());
    EXPECT_FALSE(CReviewTaskProperty::DownloadToLocal());
}

TEST_F(Catalogue, TaskFindsIconCopiesOfItsReviewHistory)
{
    Fill();
    ASSERT_TRUE(zctest::WriteAll(Cat()->GetIconFolderPath() + "sec.bmp", QByteArray(822, 's')));
    ASSERT_TRUE(zctest::WriteAll(Cat()->GetIconFolderPath() + "done.bmp", QByteArray(822, 'd')));
    CZChange task;
    ASSERT_TRUE(task.Create(QString(), QString(), true));
    // Not in the history yet: the catalogue's own icon.
    EXPECT_EQ(task.GetReviewTaskIconPath("Security"), Cat()->GetTaskIconFullPath("Security"));
    EXPECT_EQ(task.GetReviewStatusIcon("Security", "Done"), Cat()->GetStatusIconFullPath("Security", "Done"));
    // A type that neither the history nor the catalogue knows gives an empty path.
    EXPECT_TRUE(task.GetReviewTaskIconPath("Unknown type").isEmpty());

    // Copied into the task: the copy, even after the catalogue changed the type's icon.
    CReviewHistory h;
    CReviewTask rt;
    rt.SetTaskName("Security");
    rt.SetIconName("sec.bmp");
    CReviewTaskState st;
    st.SetStatusName("Done");
    st.SetIconName("done.bmp");
    rt.AddState(st);
    h.AddReviewSummaryItem(rt);
    task.SetReviewSummary(h);
    ASSERT_TRUE(CCMCommonUtil::CopyTo(Cat()->GetTaskIconFullPath("Security"), task.GetReviewHistoryFolderPath() + "/sec.bmp"));
    ASSERT_TRUE(CCMCommonUtil::CopyTo(Cat()->GetStatusIconFullPath("Security", "Done"), task.GetReviewHistoryFolderPath() + "/done.bmp"));
    // The catalogue's icon for the type changes only after the copies are made; the task keeps
    // returning its own copies.
    ASSERT_TRUE(Cat()->UpdateTaskIconName("Security", "other.bmp"));
    EXPECT_EQ(task.GetReviewTaskIconPath("Security"), task.GetReviewHistoryFolderPath() + "/sec.bmp");
    EXPECT_EQ(task.GetReviewStatusIcon("Security", "Done"), task.GetReviewHistoryFolderPath() + "/done.bmp");
}

TEST_F(Catalogue, BaselineConfigurationFiles)
{
    // The path is the baseline's config root plus the device name and ".config".
    const QString cfg = CCMCommonUtil::GetCfgPathInCurBaseline("core-1");
    EXPECT_EQ(cfg, m_fs->GetConfigRootFolder() + "/core-1.config");
    ASSERT_TRUE(zctest::WriteAll(cfg, "hostname core-1\n"));
    zctest::ScratchDir portable;
    // A device with no config file in the list does not stop core-1 from moving, and the call
    // still returns true.
    EXPECT_TRUE(CCMCommonUtil::MoveDeviceFromCurrentBaselineToPortable({"core-1", "absent"}, portable.path()));
    EXPECT_FALSE(QFileInfo::exists(cfg));
    EXPECT_EQ(zctest::ReadAll(portable.file("core-1.config")), QByteArray("hostname core-1\n"));
    // A second move finds no file left and returns false; a name containing ../ is refused.
    EXPECT_FALSE(CCMCommonUtil::MoveDeviceFromCurrentBaselineToPortable({"core-1"}, portable.path())); // nothing left
    EXPECT_FALSE(CCMCommonUtil::MoveDeviceFromPortableToCurrentBaseline({"../core-1"}, portable.path()));
    EXPECT_TRUE(CCMCommonUtil::MoveDeviceFromPortableToCurrentBaseline({"core-1"}, portable.path()));
    EXPECT_EQ(zctest::ReadAll(cfg), QByteArray("hostname core-1\n"));
    // With no baseline file system the config path is empty.
    KvFileSystem::SetCurrBaselineFileSystem(nullptr);
    EXPECT_TRUE(CCMCommonUtil::GetCfgPathInCurBaseline("core-1").isEmpty());
}
