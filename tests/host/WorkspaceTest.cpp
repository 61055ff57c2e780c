/*
 * Tests the CBaseline workspace lifecycle: opening a folder with or without creating it, refusing
 * non-workspaces, files and newer versions, reading the shared-workspace settings from
 * workspace.ini into KvEnvironment, running rebuild handlers, and storing the last workspace
 * folder. Opening sets process-wide state, namely the current baseline, the KvRoot config root and
 * the current baseline file system, and closing clears it. The fixture therefore points the user
 * data folder at a scratch directory before each test, and afterwards closes the workspace before
 * clearing that folder. workspace.ini uses a [Workspace] section with Version, Shared and
 * ServerFolder keys.
 */
#include "Baseline.h"
#include "KvEnvironment.h"
#include "KvFileSystem.h"
#include "TestUtil.h"

#include <QFileInfo>
#include <QSettings>
#include <gtest/gtest.h>

namespace {

// m_user holds the user data folder and m_dir holds the workspace roots the tests create.
class Workspace : public ::testing::Test {
protected:
    void SetUp() override { KvFileSystem::SetUserDataFolder(m_user.path()); }
    void TearDown() override
    {
        // Closing first resets the global baseline, so a test that fails midway cannot leave a
        // workspace open for the next one.
        CBaseline::CloseWorkspace();
        KvFileSystem::SetUserDataFolder({});
    }
    zctest::ScratchDir m_user;
    zctest::ScratchDir m_dir;
};

TEST_F(Workspace, CreateOpenAndClose)
{
    // Before any open there is no current baseline and the config root is empty.
    EXPECT_EQ(GetCurrentBaseline(), nullptr);
    EXPECT_TRUE(KvRoot::Instance()->GetConfigRootFolder().isEmpty());

    // The root contains a blank, and the baseline name is taken from the folder name as it stands,
    // "ws one".
    const QString root = m_dir.file("ws one");
    QString error;
    // Without the create flag, a folder that does not exist is refused with a message, and no
    // baseline becomes current.
    EXPECT_FALSE(CBaseline::OpenWorkspace(root, false, &error));
    EXPECT_TRUE(error.contains("is not a ZChange workspace")) << error.toStdString();
    EXPECT_EQ(GetCurrentBaseline(), nullptr);

    // With create set, the four subfolders are made, the config root points at the baseline
    // subfolder, and the global baseline file system is the baseline's own.
    ASSERT_TRUE(CBaseline::OpenWorkspace(root, true, &error)) << error.toStdString();
    ASSERT_NE(GetCurrentBaseline(), nullptr);
    EXPECT_EQ(GetCurrentBaseline()->GetName(), "ws one");
    EXPECT_EQ(KvRoot::Instance()->GetConfigRootFolder(), root + "/baseline");
    EXPECT_EQ(KvFileSystem::GetCurrBaselineFileSystem(), GetCurrentBaseline()->GetFileSystem());
    for (const char* sub : {"baseline", "datafolders", "review", "maps"})
        EXPECT_TRUE(QFileInfo(root + "/" + QString::fromUtf8(sub)).isDir()) << sub;
    EXPECT_TRUE(CBaseline::IsWorkspace(root));

    CBaseline::CloseWorkspace();
    EXPECT_EQ(GetCurrentBaseline(), nullptr);
    EXPECT_EQ(KvFileSystem::GetCurrBaselineFileSystem(), nullptr);

    // Reopening an existing workspace needs no creation.
    ASSERT_TRUE(CBaseline::OpenWorkspace(root, false, &error));
}

// After each refused open, the test checks that the previously open baseline, compared by pointer,
// is still current.
TEST_F(Workspace, RefusesFilesAndNewerVersionsWithoutClosingTheOpenOne)
{
    ASSERT_TRUE(CBaseline::OpenWorkspace(m_dir.file("good"), true));
    CBaseline* before = GetCurrentBaseline();

    ASSERT_TRUE(zctest::WriteAll(m_dir.file("plainfile"), "x"));
    QString error;
    // A path that is a regular file is refused even with the create flag set.
    EXPECT_FALSE(CBaseline::OpenWorkspace(m_dir.file("plainfile"), true, &error));
    EXPECT_TRUE(error.contains("is a file")) << error.toStdString();

    // Version=99 is refused as newer. WriteAll creates the missing "future" folder on the way.
    ASSERT_TRUE(zctest::WriteAll(m_dir.file("future/workspace.ini"), "[Workspace]\nVersion=99\n"));
    EXPECT_FALSE(CBaseline::OpenWorkspace(m_dir.file("future"), false, &error));
    EXPECT_TRUE(error.contains("newer version")) << error.toStdString();
    EXPECT_EQ(GetCurrentBaseline(), before);
}

TEST_F(Workspace, SharedWorkspaceSetsEnvironment)
{
    const QString server = m_dir.file("server");
    // The server folder gets a review subfolder before the workspace opens, and ServerFolder is
    // given relative to the workspace folder.
    ASSERT_TRUE(zctest::WriteAll(server + "/review/.keep", ""));
    ASSERT_TRUE(zctest::WriteAll(m_dir.file("shared/workspace.ini"),
                                 "[Workspace]\nVersion=1\nShared=true\nServerFolder=../server\n"));
    ASSERT_TRUE(CBaseline::OpenWorkspace(m_dir.file("shared"), false));
    EXPECT_TRUE(KvEnvironment::Instance()->IsShareWorkspace());
    EXPECT_FALSE(KvEnvironment::Instance()->IsOffline());
    // The paths are compared in canonical form, because the stored server folder comes from
    // "../server" and need not be spelled the same way.
    EXPECT_EQ(QFileInfo(KvEnvironment::Instance()->GetSharedServerFolder()).canonicalFilePath(),
              QFileInfo(server).canonicalFilePath());

    // The server out of reach: the workspace still opens, offline.
    ASSERT_TRUE(zctest::WriteAll(m_dir.file("lost/workspace.ini"),
                                 "[Workspace]\nShared=true\nServerFolder=/nonexistent/zc\n"));
    ASSERT_TRUE(CBaseline::OpenWorkspace(m_dir.file("lost"), false));
    EXPECT_TRUE(KvEnvironment::Instance()->IsOffline());

    CBaseline::CloseWorkspace();
    // Closing also clears the shared-workspace flag in KvEnvironment.
    EXPECT_FALSE(KvEnvironment::Instance()->IsShareWorkspace());
}

TEST_F(Workspace, RebuildHandlersAndLastWorkspace)
{
    ASSERT_TRUE(CBaseline::OpenWorkspace(m_dir.file("w"), true));
    int calls = 0;
    // AddRebuildHandler returns an id for removal, and RebuildTopo calls each registered handler
    // with the baseline. Only the first rebuild runs before removal, so calls ends at 1.
    const int id = GetCurrentBaseline()->AddRebuildHandler([&](CBaseline&) { ++calls; });
    GetCurrentBaseline()->RebuildTopo();
    GetCurrentBaseline()->RemoveRebuildHandler(id);
    GetCurrentBaseline()->RebuildTopo();
    EXPECT_EQ(calls, 1);

    // Still empty although this test opened a workspace, so OpenWorkspace does not set the value.
    // The fresh user data folder from SetUp keeps it empty.
    EXPECT_TRUE(GetLastWorkspaceFolder().isEmpty());
    SetLastWorkspaceFolder(m_dir.file("w"));
    EXPECT_EQ(GetLastWorkspaceFolder(), m_dir.file("w"));
}

} // namespace
