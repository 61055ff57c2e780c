// Data folders: names that cannot leave their parent, the catalogue, and the layout of
// retrieved files.
#include "TestUtil.h"
#include "datafolder/KvDataFolderManager.h"
#include "retrieval/DataFolderLayout.h"
#include "netdata/NetworkData.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

TEST(DataFolderName, RefusesNamesThatCouldLeaveTheFolder)
{
    struct Case {
        QString name;
        bool valid;
    } cases[] = {
        {"2024-03-01 10:15:00", true}, {"Before change 42", true}, {"übung", true},
        {"", false},   {"   ", false},  {".", false},  {"..", false}, {"../x", false}, {"a/b", false},
        {"a\\b", false}, {".hidden", false}, {" lead", false}, {"trail ", false}, {QString(121, 'x'), false},
        {QString(120, 'x'), true}, {QString(119, 'x') + QChar(0x00fc), true}, {QString(120, 'x') + ' ', false},
        {"tab\there", false}, {"a*b", false}, {"a|b", false}, {QString("nul") + QChar(0) + "x", false},
    };
    for (const Case& c : cases) {
        QString message;
        EXPECT_EQ(KvDataFolder::CheckIsValidName(c.name, message), c.valid) << c.name.toStdString();
        EXPECT_EQ(message.isEmpty(), c.valid) << c.name.toStdString();
    }
}

TEST(DataFolderName, TypesWithoutMapConfiguration)
{
    const std::set<int> types = KvDataFolder::GetAllTypeExcludeMapConfig();
    EXPECT_TRUE(types.count(KvDataFolder::TypeBenchmark));
    EXPECT_FALSE(types.count(KvDataFolder::TypeMapConfig));
}

TEST(DataFolderCatalogue, CreateFindAndList)
{
    // The manager comes from Instance() and is shared by every test in the process, so each test
    // keeps its folders apart by rooting them in its own scratch directory.
    zctest::ScratchDir dir;
    const QString taskFolders = dir.file("task/datafolders");
    KvDataFolderManager* m = KvDataFolderManager::Instance();
    KvDataFolder* a = nullptr;
    QString error;
    // Type 7, the parent folder, the task name and the folder name; as the checks below show, the
    // folder is made directly under taskFolders and gets a datafolder.xml manifest.
    ASSERT_TRUE(m->AddCatalogDataFolder(7, taskFolders, "Task A", "2024-03-01 10:15:00", a, &error))
        << error.toStdString();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetType(), 7);
    EXPECT_EQ(a->GetTaskName(), "Task A");
    EXPECT_TRUE(QFileInfo(a->GetDataFolderPath() + "/datafolder.xml").isFile());
    // Comparing the parent path with taskFolders checks that the new folder sits exactly one level
    // below it, not deeper and not elsewhere.
    EXPECT_EQ(QFileInfo(a->GetDataFolderPath()).absolutePath(), QDir(taskFolders).absolutePath());

    // The same name again gives the same folder, not a second one.
    KvDataFolder* again = nullptr;
    // The error output is optional and left out here; asking for an existing name of the same type
    // succeeds and hands back the folder already made.
    ASSERT_TRUE(m->AddCatalogDataFolder(7, taskFolders, "Task A", "2024-03-01 10:15:00", again));
    EXPECT_EQ(again->GetDataFolderPath(), a->GetDataFolderPath());

    KvDataFolder* b = nullptr;
    // A type-1 folder with an empty task name; its name "live" is used next to check a clash
    // between kinds.
    ASSERT_TRUE(m->AddCatalogDataFolder(1, taskFolders, "", "live", b));
    // Bad names, a name taken by another kind, a name taken by something that is no data folder.
    KvDataFolder* bad = nullptr;
    // A refused name must leave nothing on disk, so the folder "../escape" would reach beside the
    // data folders must not exist.
    EXPECT_FALSE(m->AddCatalogDataFolder(7, taskFolders, "", "../escape", bad, &error));
    EXPECT_FALSE(QFileInfo::exists(dir.file("task/escape")));
    // "live" already belongs to the type-1 folder, so a type-7 request for it fails and the error
    // says another kind holds it.
    EXPECT_FALSE(m->AddCatalogDataFolder(7, taskFolders, "", "live", bad, &error));
    EXPECT_TRUE(error.contains("another kind")) << error.toStdString();
    // A plain directory without a manifest also blocks its name; after all three failures the out
    // pointer is still null.
    QDir().mkpath(taskFolders + "/plain");
    EXPECT_FALSE(m->AddCatalogDataFolder(7, taskFolders, "", "plain", bad, &error));
    EXPECT_EQ(bad, nullptr);

    std::vector<KvDataFolder*> list;
    // Listing one type gives only Task A's folder; listing the set without map configuration gives
    // both, so that set covers types 1 and 7.
    ASSERT_TRUE(m->GetCatalogDataFolder(7, list, taskFolders));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->GetName(), "2024-03-01 10:15:00");
    ASSERT_TRUE(m->GetCatalogDataFolder(KvDataFolder::GetAllTypeExcludeMapConfig(), list, taskFolders));
    EXPECT_EQ(list.size(), 2u);

    // A trailing slash still finds the folder; a directory with no manifest and an empty path both
    // give null.
    EXPECT_EQ(m->GetDataFolderByPath(a->GetDataFolderPath() + "/"), a);
    EXPECT_EQ(m->GetDataFolderByPath(taskFolders + "/plain"), nullptr);
    EXPECT_EQ(m->GetDataFolderByPath({}), nullptr);
}

TEST(DataFolderCatalogue, FoldersAreFoundAgainFromTheirManifests)
{
    zctest::ScratchDir dir;
    {
        // The arguments are path, name, type 7, task "T" and a creation time in milliseconds; the
        // object is destroyed at the end of the block, so the manager can only learn of the folder
        // from the manifest on disk.
        KvDataFolder f(dir.file("copied"), "copied", 7, "T", 1700000000000);
        QDir().mkpath(f.GetDataFolderPath());
        ASSERT_TRUE(f.WriteManifest());
    }
    KvDataFolder* found = KvDataFolderManager::Instance()->GetDataFolderByPath(dir.file("copied"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetName(), "copied");
    // The creation time read back from the manifest equals the one written, so it survives the
    // file without loss.
    EXPECT_EQ(found->GetCreateTimeMs(), 1700000000000);
}

// SafeName percent-encodes whatever could split or escape a path: '/', '\\', '|', ':', tab and '%'
// itself, so "a%2Fb" becomes "a%252Fb" and cannot collide with an encoded "a/b". A leading dot is
// encoded, so "." and ".." never name the current or parent folder; later dots stay, because with
// every '/' encoded they no longer start a path part. Spaces are kept, and an empty name becomes
// "%00".
TEST(DataFolderLayout, NamesStayInsideTheFolder)
{
    struct Case {
        QString name, safe;
    } cases[] = {
        {"R1", "R1"},
        {"show ip route", "show ip route"},
        {"show run | include host", "show run %7C include host"},
        {"../../etc/passwd", "%2E.%2F..%2Fetc%2Fpasswd"},
        {"..", "%2E%2E"},
        {".", "%2E"},
        {"", "%00"},
        {"a%2Fb", "a%252Fb"},
        {"C:\\x", "C%3A%5Cx"},
        {"tab\tx", "tab%09x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DataFolderLayout::SafeName(c.name), c.safe) << c.name.toStdString();

    // Long names are cut, and two long names that differ only at the end stay apart.
    const QString a = DataFolderLayout::SafeName(QString(300, 'x') + "a");
    const QString b = DataFolderLayout::SafeName(QString(300, 'x') + "b");
    // The cut keeps the encoded name within 180 UTF-8 bytes, yet the two 301-character names still
    // differ, so what is kept must depend on the dropped tail.
    EXPECT_LE(a.toUtf8().size(), 180);
    EXPECT_NE(a, b);

    // Paths are the folder plus the safe device name: ".route" for a route retrieval, a device
    // subfolder holding "<command>.txt", a "procedures" subfolder for procedures, and ".config" in
    // the baseline folder; "a/b" is encoded before it becomes a folder.
    const QString folder = "/data/Before";
    EXPECT_EQ(DataFolderLayout::RetrievalFile(folder, "R1", RetrieveFlag::Route), "/data/Before/R1.route");
    EXPECT_EQ(DataFolderLayout::CommandFile(folder, "R1", "show version"), "/data/Before/R1/show version.txt");
    EXPECT_EQ(DataFolderLayout::ProcedureFile(folder, "a/b", "Health"), "/data/Before/a%2Fb/procedures/Health.txt");
    EXPECT_EQ(DataFolderLayout::BaselineFile("/ws/baseline", "R1"), "/ws/baseline/R1.config");
}

} // namespace
