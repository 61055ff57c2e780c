// Opening corrupt and hostile task files, and saving atomically.
#include "ModelTestUtil.h"
#include "TaskArchive.h"
#include "TestUtil.h"
#include "ZChange.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

using namespace modeltest;

namespace {

// Copies the archive at `from` to `to` with one more entry added as given.
bool AddEntry(const QString& from, const QString& to, const char* name, const QByteArray& data,
              zip_uint32_t unixMode = 0)
{
    // QFile::copy does not overwrite an existing file, so an earlier copy is removed first.
    if (QFile::exists(to))
        QFile::remove(to);
    if (!QFile::copy(from, to))
        return false;
    int err = 0;
    // Opened without ZIP_CREATE, so the copy must already be a valid archive.
    zip_t* za = zip_open(QFile::encodeName(to).constData(), 0, &err);
    if (!za)
        return false;
    // libzip is handed a malloc'd copy and frees it on its own (freep = 1); empty data passes a
    // null buffer with freep 0, so nothing is freed.
    void* buf = nullptr;
    if (!data.isEmpty()) {
        buf = malloc(static_cast<size_t>(data.size()));
        memcpy(buf, data.constData(), static_cast<size_t>(data.size()));
    }
    zip_source_t* src = zip_source_buffer(za, buf, static_cast<zip_uint64_t>(data.size()), buf ? 1 : 0);
    // ZIP_FL_ENC_RAW stores the name bytes as given, so names such as "../x" or ones with
    // backslashes reach the archive unchanged.
    const zip_int64_t idx = zip_file_add(za, name, src, ZIP_FL_ENC_RAW);
    // When the add fails the source is not owned by the archive, so it is freed here, and the
    // archive is discarded without writing.
    if (idx < 0) {
        zip_source_free(src);
        zip_discard(za);
        return false;
    }
    // The Unix file type and permission bits go into the upper 16 bits of the external attributes,
    // where a reader sees symlink, FIFO or device entries.
    if (unixMode)
        zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(idx), 0, ZIP_OPSYS_UNIX, unixMode << 16);
    // Nothing is written until zip_close; a non-zero result means the file was not updated.
    return zip_close(za) == 0;
}

// The bytes of one entry of an archive (empty when missing).
QByteArray ReadEntry(const QString& zipPath, const char* name)
{
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &err);
    if (!za)
        return {};
    QByteArray out;
    zip_stat_t st;
    zip_stat_init(&st);
    // The size must be valid to size the buffer; a missing entry or an unknown size leaves the
    // result empty.
    if (zip_stat(za, name, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) {
        if (zip_file_t* zf = zip_fopen(za, name, 0)) {
            out.resize(static_cast<qsizetype>(st.size));
            // A short read clears the output, so callers get empty bytes for a missing entry and
            // for a partly read one alike.
            if (zip_fread(zf, out.data(), st.size) != static_cast<zip_int64_t>(st.size))
                out.clear();
            zip_fclose(zf);
        }
    }
    // Opened read-only, so it is discarded rather than closed.
    zip_discard(za);
    return out;
}

// Copies the archive at `from` to `to` with `name` replaced by `data`.
bool ReplaceEntry(const QString& from, const QString& to, const char* name, const QByteArray& data)
{
    QFile::remove(to);
    if (!QFile::copy(from, to))
        return false;
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(to).constData(), 0, &err);
    if (!za)
        return false;
    // At least one byte is allocated, so empty data still gets a non-null buffer that libzip owns
    // and frees (freep = 1).
    void* buf = malloc(static_cast<size_t>(std::max<qsizetype>(data.size(), 1)));
    memcpy(buf, data.constData(), static_cast<size_t>(data.size()));
    zip_source_t* src = zip_source_buffer(za, buf, static_cast<zip_uint64_t>(data.size()), 1);
    // ZIP_FL_OVERWRITE replaces the existing entry of the same name instead of failing on the
    // duplicate.
    if (zip_file_add(za, name, src, ZIP_FL_OVERWRITE) < 0) {
        zip_source_free(src);
        zip_discard(za);
        return false;
    }
    return zip_close(za) == 0;
}

// A fixture with one sound task open in `m_task` and a valid task file to spoil.
class HostileArchive : public ::testing::Test {
protected:
    // The order matters: the task is saved with keep-1 and then left modified; valid.zchange is
    // built and closed; only then are the snapshots taken that ExpectNothingChanged compares
    // against.
    void SetUp() override
    {
        ASSERT_TRUE(m_task.Create(m_dir.file("open.zchange"), "open", false));
        m_task.AddImpactedDevice("keep-1");
        ASSERT_TRUE(m_task.Save());
        m_task.AddImpactedDevice("unsaved-2"); // modified, not saved: must survive a failed Open
        CZChange donor;
        ASSERT_TRUE(donor.Create(m_dir.file("valid.zchange"), "valid", false));
        donor.AddImpactedDevice("other");
        ASSERT_TRUE(donor.Save());
        donor.Close(false);
        m_before = Describe(m_task);
        m_workBefore = m_task.GetWorkingFolder();
        m_areaBefore = m_area.Listing();
    }

    // The open task is untouched and nothing was left in the temporary area.
    void ExpectNothingChanged()
    {
        // Together these checks require that a failed Open keeps the content, working folder,
        // absolute file path, modified flag (the unsaved device is not lost) and temporary area
        // listing as they were, and that it sets an error.
        EXPECT_EQ(Describe(m_task), m_before);
        EXPECT_EQ(m_task.GetWorkingFolder(), m_workBefore);
        EXPECT_EQ(m_task.GetZipFilePath(), QFileInfo(m_dir.file("open.zchange")).absoluteFilePath());
        EXPECT_TRUE(m_task.IsModified());
        EXPECT_EQ(m_area.Listing(), m_areaBefore);
        EXPECT_FALSE(m_task.GetLastError().isEmpty());
    }

    // Members are built in declaration order, so m_area exists before m_task and is destroyed
    // after it.
    TempArea m_area;
    zctest::ScratchDir m_dir;
    CZChange m_task;
    QStringList m_before;
    QStringList m_areaBefore;
    QString m_workBefore;
};

// A label for the trace, the entry name to store, and the Unix mode bits, where 0 means a plain
// regular entry.
struct HostileEntry {
    const char* label;
    const char* name;
    zip_uint32_t mode;
};

} // namespace

TEST_F(HostileArchive, RefusesHostileEntries)
{
    // Names that climb out through parent parts, are absolute, use backslashes or have dot or
    // empty parts, then special file types given by their mode bits.
    const HostileEntry cases[] = {
        {"parent", "../x", 0},
        {"nested parent", "notes/../../x", 0},
        {"deep parent", "a/b/../../../../x", 0},
        {"absolute", "/tmp/zchange-absolute-x", 0},
        {"backslash", "a\\..\\b", 0},
        {"dot part", "./x", 0},
        {"empty part", "notes//x", 0},
        {"symlink", "evil-link", S_IFLNK | 0777},
        {"fifo", "evil-fifo", S_IFIFO | 0644},
        {"device", "evil-dev", S_IFCHR | 0644},
    };
    for (const HostileEntry& c : cases) {
        SCOPED_TRACE(c.label);
        const QString bad = m_dir.file("bad.zchange");
        // For the symlink case the entry data is the link target, as a symlink entry stores it;
        // the others hold plain bytes.
        ASSERT_TRUE(AddEntry(m_dir.file("valid.zchange"), bad, c.name, c.mode == (S_IFLNK | 0777) ? QByteArray("/etc/passwd") : QByteArray("owned"), c.mode));
        EXPECT_FALSE(m_task.Open(bad));
        ExpectNothingChanged();
        // Nothing landed beside the temporary area or the task files either.
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(m_area.path()).absolutePath() + "/x"));
        EXPECT_FALSE(QFileInfo::exists(m_dir.file("x")));
        EXPECT_FALSE(QFileInfo::exists("/tmp/zchange-absolute-x"));
    }
    // The same donor without a hostile entry opens fine.
    CZChange ok;
    // The unchanged donor opens, so each refusal came from the added entry.
    EXPECT_TRUE(ok.Open(m_dir.file("valid.zchange")));
}

TEST_F(HostileArchive, RefusesDamagedFiles)
{
    const QByteArray valid = zctest::ReadAll(m_dir.file("valid.zchange"));
    ASSERT_GT(valid.size(), 100);
    QByteArray random(4096, '\0');
    // A fixed seed makes the random bytes the same on every run.
    QRandomGenerator gen(42);
    for (char& ch : random)
        ch = static_cast<char>(gen.bounded(256));
    QByteArray flipped = valid;
    // Damage compressed data in the middle: the entry's check sum no longer matches.
    for (int i = 40; i < 60; ++i)
        flipped[i] = static_cast<char>(flipped[i] ^ 0x5a);

    const std::pair<const char*, QByteArray> cases[] = {
        {"truncated to half", valid.left(valid.size() / 2)},
        {"truncated tail", valid.left(valid.size() - 10)},
        {"random bytes", random},
        {"empty file", QByteArray()},
        {"text file", QByteArray("just some text\n")},
        {"damaged data", flipped},
    };
    for (const auto& [label, bytes] : cases) {
        SCOPED_TRACE(label);
        const QString bad = m_dir.file("damaged.zchange");
        ASSERT_TRUE(zctest::WriteAll(bad, bytes));
        EXPECT_FALSE(m_task.Open(bad));
        ExpectNothingChanged();
    }
    // After the loop, a path that does not exist and a folder in place of a file.
    SCOPED_TRACE("missing file");
    EXPECT_FALSE(m_task.Open(m_dir.file("nowhere.zchange")));
    ExpectNothingChanged();
    EXPECT_FALSE(m_task.Open(m_dir.path())); // a folder
    ExpectNothingChanged();
}

TEST_F(HostileArchive, RefusesArchivesWithoutSoundDescription)
{
    // A zip without task.xml, one with a foreign XML, one of a newer format version.
    const QString empty = m_dir.file("notask.zchange");
    {
        int err = 0;
        // ZIP_CREATE with ZIP_TRUNCATE builds a fresh archive that has only readme.txt.
        zip_t* za = zip_open(QFile::encodeName(empty).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        ASSERT_TRUE(za);
        // A literal buffer, so freep is 0 and libzip does not free it.
        zip_source_t* src = zip_source_buffer(za, "x", 1, 0);
        ASSERT_GE(zip_file_add(za, "readme.txt", src, 0), 0);
        ASSERT_EQ(zip_close(za), 0);
    }
    EXPECT_FALSE(m_task.Open(empty));
    ExpectNothingChanged();

    // A foreign root element, version 99, an unterminated root, and a change element with no
    // attributes.
    for (const char* xml : {"<other/>", "<zchange version=\"99\"/>", "<zchange version=\"1\"", "<zchange version=\"1\"><changes><change/></changes></zchange>"}) {
        SCOPED_TRACE(xml);
        // Replace task.xml of a valid file.
        const QString bad = m_dir.file("badxml.zchange");
        // QFile::copy does not overwrite, so the previous case's file is removed first.
        QFile::remove(bad);
        ASSERT_TRUE(QFile::copy(m_dir.file("valid.zchange"), bad));
        int err = 0;
        zip_t* za = zip_open(QFile::encodeName(bad).constData(), 0, &err);
        ASSERT_TRUE(za);
        // strlen leaves out the terminating null, so only the XML text is stored.
        zip_source_t* src = zip_source_buffer(za, xml, strlen(xml), 0);
        ASSERT_GE(zip_file_add(za, "task.xml", src, ZIP_FL_OVERWRITE), 0);
        ASSERT_EQ(zip_close(za), 0);
        EXPECT_FALSE(m_task.Open(bad));
        ExpectNothingChanged();
    }
}

TEST_F(HostileArchive, RefusesArchiveBombsOverTheLimit)
{
    const QString big = m_dir.file("big.zchange");
    // 4 MiB of zeros, which packs into a small archive.
    ASSERT_TRUE(AddEntry(m_dir.file("valid.zchange"), big, "datafolders/zeros.bin", QByteArray(4 << 20, '\0')));
    // The archive stays small while its unpacked size is large.
    ASSERT_LT(QFileInfo(big).size(), 100 * 1024); // compresses very well
    const auto previous = CZChange::GetMaxExtractSize();
    // The limit is static and shared, so the previous value is saved here and restored after the
    // check.
    CZChange::SetMaxExtractSize(1 << 20);
    EXPECT_FALSE(m_task.Open(big));
    ExpectNothingChanged();
    CZChange::SetMaxExtractSize(previous);
    {
        CZChange fine;
        // With the default limit the same file opens, so the earlier refusal came from the size
        // limit.
        EXPECT_TRUE(fine.Open(big)) << fine.GetLastError().toStdString();
    }

    const auto entries = CZChange::GetMaxEntryCount();
    // With the size limit back, a cap of three entries alone refuses the same archive.
    CZChange::SetMaxEntryCount(3);
    EXPECT_FALSE(m_task.Open(big));
    ExpectNothingChanged();
    CZChange::SetMaxEntryCount(entries);
}

TEST_F(HostileArchive, MapPageNamesStayInTheMapFolder)
{
    // A task whose description names its map page; then the same file naming pages elsewhere.
    const QString source = m_dir.file("paged.zchange");
    {
        CZChange t;
        ASSERT_TRUE(t.Create(source, "paged", false));
        // The caller passes an absolute path inside the unpacked map folder; the saved description
        // holds it relative to that folder.
        t.SetCurSubPagePath(t.GetZMapInternalPath().unzipPath + "/pages/Core.page");
        ASSERT_TRUE(t.Save());
    }
    const QByteArray xml = ReadEntry(source, "task.xml");
    ASSERT_TRUE(xml.contains("subpage=\"pages/Core.page\"")) << xml.toStdString();
    {
        CZChange t;
        ASSERT_TRUE(t.Open(source));
        EXPECT_EQ(t.GetCurSubPagePath(), t.GetZMapInternalPath().unzipPath + "/pages/Core.page");
    }
    // Device and absolute paths, parent climbs (one of them aimed at task.xml), bare dot names, an
    // empty part, backslashes, and a leading "./" that would resolve inside but is still refused.
    const char* hostile[] = {"/dev/zero", "/etc/passwd", "../../../../../../etc/passwd", "pages/../../task.xml",
                             "..", ".", "pages//x.page", "pages\\..\\..\\x", "./pages/Core.page"};
    for (const char* page : hostile) {
        SCOPED_TRACE(page);
        QByteArray bad = xml;
        // The subpage attribute is replaced in the raw XML bytes, so nothing else in the
        // description changes.
        bad.replace("subpage=\"pages/Core.page\"", "subpage=\"" + QByteArray(page) + "\"");
        const QString path = m_dir.file("badpage.zchange");
        ASSERT_TRUE(ReplaceEntry(source, path, "task.xml", bad));
        // The task opens; the foreign page is ignored.
        CZChange t;
        // Open still succeeds; only the bad page reference is dropped.
        ASSERT_TRUE(t.Open(path)) << t.GetLastError().toStdString();
        EXPECT_EQ(t.GetCurSubPagePath(), QString());
        EXPECT_EQ(t.GetCurSubPageName(), QString());
    }
    // Set by a caller: a page outside the map folder is refused, the current one stays.
    CZChange t;
    ASSERT_TRUE(t.Open(source));
    const QString inside = t.GetZMapInternalPath().unzipPath + "/pages/Core.page";
    // A device file, a parent climb out to task.xml, and the map folder itself, which is not a
    // page.
    for (const QString& outside : {QStringLiteral("/dev/zero"), t.GetZMapInternalPath().unzipPath + "/../task.xml",
                                   t.GetZMapInternalPath().unzipPath}) {
        t.SetCurSubPagePath(outside);
        // A refused value keeps the previous page instead of clearing it.
        EXPECT_EQ(t.GetCurSubPagePath(), inside) << outside.toStdString();
    }
    // An empty path is allowed and clears the current page.
    t.SetCurSubPagePath(QString());
    EXPECT_EQ(t.GetCurSubPagePath(), QString());
}

TEST_F(HostileArchive, RefusesEntriesThatUnpackImplausiblyFar)
{
    // 24 MiB of zeros packs to a few tens of KiB: far under the total limit, but no task data
    // compresses a thousand to one.
    const QString bomb = m_dir.file("bomb.zchange");
    // 24 MiB of zeros packs to under 1 MiB.
    ASSERT_TRUE(AddEntry(m_dir.file("valid.zchange"), bomb, "datafolders/zeros.bin", QByteArray(24 << 20, '\0')));
    ASSERT_LT(QFileInfo(bomb).size(), 1 << 20);
    // The total limit is above 24 MiB, so the refusal must come from the packing ratio check.
    ASSERT_GT(CZChange::GetMaxExtractSize(), std::int64_t(24) << 20);
    EXPECT_FALSE(m_task.Open(bomb));
    ExpectNothingChanged();
    EXPECT_TRUE(m_task.GetLastError().contains("datafolders/zeros.bin")) << m_task.GetLastError().toStdString();
    // The message names the entry and the ratio limit.
    EXPECT_TRUE(m_task.GetLastError().contains("200 times")) << m_task.GetLastError().toStdString();

    // The free space where it unpacks is a limit as well; the message names the entry.
    zctest::ScratchDir out;
    QString error;
    // Calls the extractor directly with a 16 GiB total, so only the 1 MiB of free space can block
    // the 4 MiB entry.
    zcmodel::ExtractLimits tight;
    tight.maxTotalBytes = std::int64_t(16) << 30;
    tight.freeBytes = 1 << 20;
    const QString four = m_dir.file("four.zchange");
    ASSERT_TRUE(AddEntry(m_dir.file("valid.zchange"), four, "datafolders/four.bin", QByteArray(4 << 20, 'x')));
    EXPECT_FALSE(zcmodel::ExtractArchive(four, out.path(), tight, error));
    EXPECT_TRUE(error.contains("datafolders/four.bin") && error.contains("free")) << error.toStdString();
    // With room enough the same file unpacks.
    zctest::ScratchDir out2;
    // With 1 GiB free the same file unpacks, so the earlier refusal came from free space.
    tight.freeBytes = std::int64_t(1) << 30;
    EXPECT_TRUE(zcmodel::ExtractArchive(four, out2.path(), tight, error)) << error.toStdString();
}

TEST_F(HostileArchive, EntryCountLimitIsInclusive)
{
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(m_dir.file("valid.zchange")).constData(), ZIP_RDONLY, &err);
    ASSERT_TRUE(za);
    // Counts the donor's entries, so the cap can be set exactly at and one below that count.
    const zip_int64_t count = zip_get_num_entries(za, 0);
    zip_discard(za);
    ASSERT_GT(count, 1);
    const auto entries = CZChange::GetMaxEntryCount();
    CZChange::SetMaxEntryCount(count);
    {
        CZChange exact;
        // A cap equal to the entry count still opens, so the limit is inclusive.
        EXPECT_TRUE(exact.Open(m_dir.file("valid.zchange"))) << exact.GetLastError().toStdString();
    }
    CZChange::SetMaxEntryCount(count - 1);
    EXPECT_FALSE(m_task.Open(m_dir.file("valid.zchange")));
    ExpectNothingChanged();
    // The static cap is restored for later tests.
    CZChange::SetMaxEntryCount(entries);
}

TEST_F(HostileArchive, ChangeNumbersAreNotReusedWhenTheStoredCounterLags)
{
    // A task with Change1 to Change5 whose stored next number says 2, as an older or
    // hand-edited file may: the highest change is deleted, then one is added.
    const QString source = m_dir.file("lagging-source.zchange");
    {
        CZChange t;
        ASSERT_TRUE(t.Create(source, "lagging", false));
        // Four additions after Create end at Change5, so the new task already holds Change1.
        for (const char* alias : {"b", "c", "d", "e"})
            t.AddNewConfigChange(alias);
        ASSERT_EQ(t.GetConfigChangeList().back(), "Change5");
        ASSERT_TRUE(t.Save());
    }
    QByteArray xml = ReadEntry(source, "task.xml");
    // The saved counter is 6; it is rewritten to 2, below numbers already in use.
    ASSERT_TRUE(xml.contains("nextchange=\"6\"")) << xml.toStdString();
    xml.replace("nextchange=\"6\"", "nextchange=\"2\"");
    const QString lagging = m_dir.file("lagging.zchange");
    ASSERT_TRUE(ReplaceEntry(source, lagging, "task.xml", xml));

    CZChange t;
    ASSERT_TRUE(t.Open(lagging)) << t.GetLastError().toStdString();
    ASSERT_TRUE(t.DeleteConfigChange("Change5"));
    const QString added = t.AddNewConfigChange("new");
    // The new change gets 6, neither the stored 2 nor the 5 that was just deleted.
    EXPECT_EQ(added, "Change6");
    EXPECT_EQ(t.GetConfigChangeList(), (StringList{"Change1", "Change2", "Change3", "Change4", "Change6"}));
    // Saved and opened again, the counter holds.
    ASSERT_TRUE(t.Save());
    CZChange again;
    ASSERT_TRUE(again.Open(lagging));
    ASSERT_TRUE(again.DeleteConfigChange("Change6"));
    // After a save and reopen, deleting Change6 and adding gives Change7, so the saved counter did
    // not fall back either.
    EXPECT_EQ(again.AddNewConfigChange("newer"), "Change7");
}

TEST_F(HostileArchive, OpeningReplacesTheTaskOnlyOnSuccess)
{
    // A successful Open replaces the task: the donor's device set is loaded, the old working
    // folder is removed, and the unsaved change is dropped.
    ASSERT_TRUE(m_task.Open(m_dir.file("valid.zchange")));
    EXPECT_EQ(m_task.GetImpactedDevice(), DeviceSet{"other"});
    EXPECT_FALSE(QFileInfo::exists(m_workBefore)); // the previous working folder is gone
    EXPECT_FALSE(m_task.IsModified());
}

// ---- Atomic save ----------------------------------------------------------------------------

TEST(AtomicSave, FailedWriteKeepsTheOldFile)
{
    TempArea area;
    zctest::ScratchDir dir;
    const QString path = dir.file("atomic.zchange");
    CZChange task;
    ASSERT_TRUE(task.Create(path, "atomic", false));
    task.AddImpactedDevice("r1");
    ASSERT_TRUE(task.Save());
    const QByteArray old = zctest::ReadAll(path);

    // Make the next archive large and incompressible, then limit the size of files this
    // process may write: the write fails part way, as on a full disk (works as root too).
    QByteArray noise(2 << 20, '\0');
    QRandomGenerator gen(7);
    for (char& ch : noise)
        ch = static_cast<char>(gen.bounded(256));
    ASSERT_TRUE(zctest::WriteAll(task.GetChangeDataFolderPath() + "/noise.bin", noise));
    task.AddImpactedDevice("r2");

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // A write past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process; ignoring it
    // makes the write fail with EFBIG instead.
    auto* previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered; the hard limit stays, so the saved limits can be restored
    // afterwards.
    small.rlim_cur = 256 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved2 = task.Save();
    // The limit and the handler are restored right after Save and before any check, so a failing
    // check cannot leave the process limited.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(saved2);
    EXPECT_FALSE(task.GetLastError().isEmpty());
    EXPECT_TRUE(task.IsModified());
    EXPECT_EQ(zctest::ReadAll(path), old);
    // No temporary file is left beside the task.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"atomic.zchange"});
    CZChange reopened;
    ASSERT_TRUE(reopened.Open(path));
    EXPECT_EQ(reopened.GetImpactedDevice(), DeviceSet{"r1"});

    // Once writing works again the same task saves.
    EXPECT_TRUE(task.Save());
    ASSERT_TRUE(reopened.Open(path));
    EXPECT_EQ(reopened.GetImpactedDevice(), (DeviceSet{"r1", "r2"}));
}

TEST(AtomicSave, UnwritableFolderKeepsTheOldFile)
{
    // Root is not bound by folder permissions, so a locked folder would not make Save fail.
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root; the size-limit test covers this";
    TempArea area;
    zctest::ScratchDir dir;
    const QString sub = dir.file("locked");
    QDir().mkpath(sub);
    const QString path = sub + "/t.zchange";
    CZChange task;
    ASSERT_TRUE(task.Create(path, "t", false));
    ASSERT_TRUE(task.Save());
    const QByteArray old = zctest::ReadAll(path);
    task.AddImpactedDevice("r9");
    // Mode 0500 removes write permission, so no file can be created in the folder and the old file
    // cannot be replaced.
    ASSERT_EQ(chmod(QFile::encodeName(sub).constData(), 0500), 0);
    EXPECT_FALSE(task.Save());
    // Write permission is restored before the content check, so a failed check does not leave the
    // folder locked.
    chmod(QFile::encodeName(sub).constData(), 0700);
    EXPECT_EQ(zctest::ReadAll(path), old);
}

TEST(AtomicSave, MissingWorkingFolderFailsWithoutWriting)
{
    TempArea area;
    zctest::ScratchDir dir;
    const QString path = dir.file("gone.zchange");
    CZChange task;
    ASSERT_TRUE(task.Create(path, "gone", false));
    ASSERT_TRUE(task.Save());
    const QByteArray old = zctest::ReadAll(path);
    // With the working folder gone, Save must fail and leave the saved file's bytes unchanged.
    ASSERT_TRUE(QDir(task.GetWorkingFolder()).removeRecursively());
    EXPECT_FALSE(task.Save());
    EXPECT_EQ(zctest::ReadAll(path), old);
}

TEST(AtomicSave, LinksInTheWorkingFolderAreNotSaved)
{
    TempArea area;
    zctest::ScratchDir dir;
    ASSERT_TRUE(zctest::WriteAll(dir.file("secret.txt"), "secret"));
    CZChange task;
    ASSERT_TRUE(task.Create(dir.file("links.zchange"), "links", false));
    // A symlink in the change data folder points to a file outside the task; after a save and
    // reopen it must not be there.
    ASSERT_TRUE(QFile::link(dir.file("secret.txt"), task.GetChangeDataFolderPath() + "/link.txt"));
    ASSERT_TRUE(task.Save());
    CZChange reopened;
    ASSERT_TRUE(reopened.Open(dir.file("links.zchange")));
    EXPECT_FALSE(QFileInfo::exists(reopened.GetChangeDataFolderPath() + "/link.txt"));
}
