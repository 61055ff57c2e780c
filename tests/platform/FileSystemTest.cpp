/*
 * These tests cover CopyFolder and the workspace paths and settings of KvFileSystem and
 * KvEnvironment. CopyFolder takes the destination, the source, an optional suffix to leave out, an
 * overwrite flag, an optional cancel flag and an optional error string. The fixture builds a
 * source tree that includes symbolic links pointing to a folder outside it, so the tests can tell
 * whether links are followed. KvFileSystem and KvEnvironment keep static or singleton state, so
 * the last test puts back every value it changes.
 */
#include "KvEnvironment.h"
#include "KvFileSystem.h"
#include "TestUtil.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// A source folder with nested files, a hidden file, and links that point out of it.
class CopyFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        src = scratch.file("src");
        dst = scratch.file("dst");
        outside = scratch.file("outside");
        ASSERT_TRUE(zctest::WriteAll(src + "/catalogue.xml", "<review/>"));
        ASSERT_TRUE(zctest::WriteAll(src + "/icons/ok.bmp", "BM-ok"));
        ASSERT_TRUE(zctest::WriteAll(src + "/icons/deep/warn.bmp", "BM-warn"));
        ASSERT_TRUE(zctest::WriteAll(src + "/.hidden", "h"));
        ASSERT_TRUE(zctest::WriteAll(src + "/notes.tmp", "skip me"));
        ASSERT_TRUE(QDir().mkpath(src + "/empty"));
        ASSERT_TRUE(zctest::WriteAll(outside + "/secret.txt", "not to be copied"));
        // These links point outside src, so anything copied through them would show up in dst as
        // the outside file's name or content.
        ASSERT_TRUE(QFile::link(outside, src + "/link-dir"));
        ASSERT_TRUE(QFile::link(outside + "/secret.txt", src + "/link-file.txt"));
    }

    zctest::ScratchDir scratch;
    QString src, dst, outside;
};

TEST_F(CopyFolderTest, CopiesEverythingButLinks)
{
    QString error;
    // The arguments after src are: no excluded suffix, overwrite on, no cancel flag, and an error
    // string for the failure message.
    ASSERT_TRUE(CopyFolder(dst, src, nullptr, 1, nullptr, &error)) << error.toStdString();
    EXPECT_EQ(zctest::ReadAll(dst + "/catalogue.xml"), "<review/>");
    EXPECT_EQ(zctest::ReadAll(dst + "/icons/deep/warn.bmp"), "BM-warn");
    EXPECT_EQ(zctest::ReadAll(dst + "/.hidden"), "h");
    EXPECT_TRUE(QFileInfo(dst + "/empty").isDir());
    // Links are neither followed nor copied.
    EXPECT_FALSE(QFileInfo::exists(dst + "/link-dir"));
    // The destination must hold neither a copy of the linked folder nor a link recreated in its
    // place.
    EXPECT_FALSE(QFileInfo(dst + "/link-dir").isSymLink());
    EXPECT_FALSE(QFileInfo::exists(dst + "/link-file.txt"));
    EXPECT_FALSE(QFileInfo::exists(dst + "/secret.txt"));
}

TEST_F(CopyFolderTest, OverwriteFlagAndExcludedSuffix)
{
    ASSERT_TRUE(zctest::WriteAll(dst + "/catalogue.xml", "<local/>"));
    // With overwrite 0 existing files are kept, and files ending in ".tmp" are skipped.
    EXPECT_TRUE(CopyFolder(dst, src, ".tmp", 0));
    EXPECT_EQ(zctest::ReadAll(dst + "/catalogue.xml"), "<local/>"); // kept
    EXPECT_EQ(zctest::ReadAll(dst + "/icons/ok.bmp"), "BM-ok");      // new files still arrive
    EXPECT_FALSE(QFileInfo::exists(dst + "/notes.tmp"));
    // A link in the destination is replaced, never written through.
    ASSERT_TRUE(QFile::remove(dst + "/.hidden"));
    // The destination file is swapped for a link to the outside file, so the test can see whether
    // the copy writes through that link.
    ASSERT_TRUE(QFile::link(outside + "/secret.txt", dst + "/.hidden"));
    EXPECT_TRUE(CopyFolder(dst, src, nullptr, 1));
    EXPECT_EQ(zctest::ReadAll(dst + "/catalogue.xml"), "<review/>"); // replaced
    EXPECT_FALSE(QFileInfo(dst + "/.hidden").isSymLink());
    // The outside file still has its own content, so the copy replaced the link instead of writing
    // through it.
    EXPECT_EQ(zctest::ReadAll(outside + "/secret.txt"), "not to be copied");
    // No file ending in ".part" is left in the destination after the copy.
    EXPECT_TRUE(QDir(dst).entryList({"*.part"}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(CopyFolderTest, FailuresAreReported)
{
    QString error;
    EXPECT_FALSE(CopyFolder(dst, scratch.file("missing"), nullptr, 1, nullptr, &error));
    EXPECT_TRUE(error.contains("missing"));
    // A missing source fails before the destination folder is created.
    EXPECT_FALSE(QFileInfo::exists(dst)); // nothing made for a missing source

    const bool cancel = true;
    // A cancel flag that is already set makes the copy fail, with "cancel" in the error text.
    EXPECT_FALSE(CopyFolder(dst, src, nullptr, 1, &cancel, &error));
    EXPECT_TRUE(error.contains("cancel"));

    // Onto itself or into itself: refused, and the source is untouched.
    EXPECT_FALSE(CopyFolder(src, src, nullptr, 1, nullptr, &error));
    EXPECT_FALSE(CopyFolder(src + "/backup", src, nullptr, 1, nullptr, &error));
    // "src/icons/.." resolves to src, so the path is checked after resolving and not as written.
    EXPECT_FALSE(CopyFolder(src + "/icons/..", src, nullptr, 1, nullptr, &error));
    EXPECT_EQ(zctest::ReadAll(src + "/catalogue.xml"), "<review/>");
    EXPECT_FALSE(QFileInfo::exists(src + "/backup"));

    ASSERT_TRUE(zctest::WriteAll(scratch.file("blocker"), "a file"));
    // A file sits where a parent folder would have to be, so the destination cannot be created.
    EXPECT_FALSE(CopyFolder(scratch.file("blocker/dst"), src, nullptr, 1, nullptr, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(KvFileSystemTest, WorkspaceLayoutAndCurrentWorkspace)
{
    zctest::ScratchDir dir;
    // The root is stored resolved, with "ws/../ws" reduced to ws.
    auto fs = std::make_shared<KvFileSystem>(dir.file("ws/../ws"));
    EXPECT_EQ(fs->GetRootFolder(), dir.file("ws"));
    // CreateFolders makes each of the folders checked below, and all of them lie under the root.
    ASSERT_TRUE(fs->CreateFolders());
    for (const QString& f : {fs->GetConfigRootFolder(), fs->GetReviewTaskPropertyFolder(), fs->GetDataFolderRoot(),
                             fs->GetMapFolder()}) {
        EXPECT_TRUE(QFileInfo(f).isDir()) << f.toStdString();
        EXPECT_TRUE(f.startsWith(fs->GetRootFolder() + "/")) << f.toStdString();
    }
    EXPECT_TRUE(fs->GetSettingsFile().startsWith(fs->GetRootFolder() + "/"));
    // The current baseline is static and shared by every test in the process, so it is cleared
    // again before the test goes on.
    KvFileSystem::SetCurrBaselineFileSystem(fs);
    EXPECT_EQ(KvFileSystem::GetCurrBaselineFileSystem(), fs.get());
    KvFileSystem::SetCurrBaselineFileSystem(nullptr);
    EXPECT_EQ(KvFileSystem::GetCurrBaselineFileSystem(), nullptr);

    const QString before = KvFileSystem::GetUserDataFolder();
    KvFileSystem::SetUserDataFolder(dir.file("user"));
    EXPECT_EQ(KvFileSystem::GetLocalReviewTaskPropertyFolder(), dir.file("user") + "/review");
    // An empty folder goes back to the platform default, and the value saved before the test is
    // restored after it.
    KvFileSystem::SetUserDataFolder(QString());
    EXPECT_FALSE(KvFileSystem::GetUserDataFolder().isEmpty()); // back to the platform's default
    KvFileSystem::SetUserDataFolder(before);

    KvEnvironment* env = KvEnvironment::Instance();
    env->SetShareWorkspace(true);
    env->SetOffline(true);
    EXPECT_TRUE(env->IsShareWorkspace() && env->IsOffline());
    // Reset clears both flags of the shared singleton, so the change does not leak into later
    // tests.
    env->Reset();
    EXPECT_FALSE(env->IsShareWorkspace() || env->IsOffline());
}

} // namespace
