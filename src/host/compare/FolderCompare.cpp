/*
 * Compares two data folders device by device. Configurations and command outputs go through
 * textdiff::DiffTexts, and device tables go through devtables::CompareTables. Each pair of files
 * becomes a result with the paths found, a status and the diff, and a file on one side only is
 * diffed against an empty text. Devices come from the caller, or else from the union of names
 * found in both folders. ReadFile's null-versus-empty convention lets the compare functions tell
 * which side failed to read. Table comparisons share large device lists among threads, and
 * SortForDisplay orders either result list for the views.
 */
#include "FolderCompare.h"

#include "retrieval/DataFolderLayout.h"
#include "netdata/NetworkData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <thread>
#include <map>
#include <set>

namespace foldercompare {

namespace {

// Borrows the bytes without copying, so the view is valid only while `data` lives unchanged.
std::string_view View(const QByteArray& data)
{
    return std::string_view(data.constData(), std::size_t(data.size()));
}

// Sort key for SortForDisplay: Changed 0, then OnlyOld and OnlyNew both 1 so they interleave by
// device, then Unchanged 2 and Missing 3. The value 4 is reached only by a value outside the enum.
int Rank(EntryStatus s)
{
    switch (s) {
    case EntryStatus::Changed: return 0;
    case EntryStatus::OnlyOld: return 1;
    case EntryStatus::OnlyNew: return 1;
    case EntryStatus::Unchanged: return 2;
    case EntryStatus::Missing: return 3;
    }
    return 4;
}

// Compares one pair of files that may be missing on either side.
CFileCompare CompareFilePair(const QString& device, const QString& item, const QString& oldPath,
                             const QString& newPath, const textdiff::CDiffOptions& options)
{
    CFileCompare c;
    c.device = device;
    c.item = item;
    // The status stays Missing, the struct default, on both early returns below: with no paths
    // when neither file exists, and with `error` set when a read fails.
    const bool haveOld = QFileInfo(oldPath).isFile();
    const bool haveNew = QFileInfo(newPath).isFile();
    c.oldPath = haveOld ? oldPath : QString();
    c.newPath = haveNew ? newPath : QString();
    if (!haveOld && !haveNew)
        return c;
    QByteArray a, b;
    if ((haveOld && !ReadFile(oldPath, a)) || (haveNew && !ReadFile(newPath, b))) {
        // ReadFile leaves a null array only on failure, so a null `a` from an existing old file
        // blames the old path; otherwise the new file is the one that failed.
        c.error = QStringLiteral("The file %1 cannot be read.").arg(haveOld && a.isNull() ? oldPath : newPath);
        return c;
    }
    // Byte-identical files skip the diff unless context is negative, the case where the whole text
    // is shown as one hunk.
    if (haveOld && haveNew && a == b) {
        c.status = EntryStatus::Unchanged;
        if (options.context < 0)
            c.diff = textdiff::DiffTexts(View(a), View(b), options);
        return c;
    }
    // For a file on one side the other array is still empty, so every line shows as added or
    // removed.
    c.diff = textdiff::DiffTexts(View(a), View(b), options);
    // One-sided files take their side's status whatever the diff holds; with both files present
    // the status follows the diff, not the byte comparison above.
    if (!haveOld)
        c.status = EntryStatus::OnlyNew;
    else if (!haveNew)
        c.status = EntryStatus::OnlyOld;
    else
        c.status = c.diff.Identical() ? EntryStatus::Unchanged : EntryStatus::Changed;
    return c;
}

// Text files directly in `dir`, by decoded name -> file name.
void ListTextFiles(const QString& dir, const QString& prefix, std::map<QString, QString>& out)
{
    // Takes only `*.txt` files directly in `dir`. The key is `prefix` plus the decoded name
    // without its last extension, and emplace keeps the first file when two names decode to the
    // same key.
    const QFileInfoList files = QDir(dir).entryInfoList({"*.txt"}, QDir::Files, QDir::Name);
    for (const QFileInfo& f : files)
        out.emplace(prefix + DecodeFileName(f.completeBaseName()), f.absoluteFilePath());
}

} // namespace

QString StatusText(EntryStatus status)
{
    switch (status) {
    case EntryStatus::Changed: return QStringLiteral("Changed");
    case EntryStatus::OnlyOld: return QStringLiteral("Only in the first data folder");
    case EntryStatus::OnlyNew: return QStringLiteral("Only in the second data folder");
    case EntryStatus::Unchanged: return QStringLiteral("Unchanged");
    case EntryStatus::Missing: return QStringLiteral("Not retrieved");
    }
    return {};
}

bool ReadFile(const QString& path, QByteArray& data)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        // A failed open leaves a null array, and a successful read below never does, so callers
        // tell a failed read from an empty file by isNull.
        data = QByteArray();
        return false;
    }
    data = f.readAll();
    if (data.isNull())
        data = QByteArray("");
    return true;
}

QString DecodeFileName(const QString& name)
{
    const QByteArray in = name.toUtf8();
    QByteArray out;
    // Decodes the UTF-8 bytes, so several %XX escapes of one multi-byte character rebuild it. For
    // example, "%7C" parses 7C as 124, appends '|' and skips both digits, while "%zz" or a
    // trailing "%7" is copied unchanged.
    for (int i = 0; i < in.size(); ++i) {
        if (in[i] == '%' && i + 2 < in.size()) {
            bool ok = false;
            const int v = in.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out += char(v);
                i += 2;
                continue;
            }
        }
        out += in[i];
    }
    return QString::fromUtf8(out);
}

QStringList DevicesInFolders(const QString& oldFolder, const QString& newFolder, const QString& extension)
{
    std::set<QString> names;
    for (const QString& folder : {oldFolder, newFolder}) {
        // An empty folder string is skipped, since QDir of an empty path would list the current
        // directory.
        if (folder.isEmpty())
            continue;
        for (const QFileInfo& f : QDir(folder).entryInfoList({"*." + extension}, QDir::Files))
            names.insert(DecodeFileName(f.completeBaseName()));
    }
    // The std::set has already dropped duplicates and sorted the names, so a device found in both
    // folders appears once.
    return QStringList(names.begin(), names.end());
}

std::vector<CFileCompare> CompareConfigFolders(const QString& oldFolder, const QString& newFolder,
                                               const QStringList& devices, const textdiff::CDiffOptions& options)
{
    // Every listed device gets an entry, even when neither folder has its file; that entry stays
    // Missing.
    const QStringList list = devices.isEmpty() ? DevicesInFolders(oldFolder, newFolder, "config") : devices;
    std::vector<CFileCompare> out;
    out.reserve(std::size_t(list.size()));
    for (const QString& device : list)
        out.push_back(CompareFilePair(device, {}, DataFolderLayout::RetrievalFile(oldFolder, device, RetrieveFlag::Config),
                                      DataFolderLayout::RetrievalFile(newFolder, device, RetrieveFlag::Config), options));
    return out;
}

std::vector<CFileCompare> CompareCommandFolders(const QString& oldFolder, const QString& newFolder,
                                                const QStringList& devices)
{
    textdiff::CDiffOptions o;
    o.rules = textdiff::VolatileRules::CommandOutput;
    return CompareCommandFolders(oldFolder, newFolder, devices, o);
}

std::vector<CFileCompare> CompareCommandFolders(const QString& oldFolder, const QString& newFolder,
                                                const QStringList& devices, const textdiff::CDiffOptions& options)
{
    QStringList list = devices;
    // Without a device list, the devices are the decoded names of every subfolder in either
    // folder.
    if (list.isEmpty()) {
        std::set<QString> names;
        for (const QString& folder : {oldFolder, newFolder})
            for (const QFileInfo& d : QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
                names.insert(DecodeFileName(d.fileName()));
        list = QStringList(names.begin(), names.end());
    }
    std::vector<CFileCompare> out;
    for (const QString& device : list) {
        const QString safe = DataFolderLayout::SafeName(device);
        std::map<QString, QString> oldFiles, newFiles;
        ListTextFiles(QDir(oldFolder).filePath(safe), {}, oldFiles);
        // Procedure outputs get a "Procedure: " key prefix, so a procedure and a command of the
        // same name stay separate entries.
        ListTextFiles(QDir(oldFolder).filePath(safe + "/procedures"), "Procedure: ", oldFiles);
        ListTextFiles(QDir(newFolder).filePath(safe), {}, newFiles);
        ListTextFiles(QDir(newFolder).filePath(safe + "/procedures"), "Procedure: ", newFiles);
        // The sorted union of both sides' keys gives one entry per command, with an empty path
        // passed for the side that lacks it.
        std::set<QString> items;
        for (const auto& [name, path] : oldFiles)
            items.insert(name);
        for (const auto& [name, path] : newFiles)
            items.insert(name);
        for (const QString& item : items) {
            const auto o = oldFiles.find(item);
            const auto n = newFiles.find(item);
            out.push_back(CompareFilePair(device, item, o == oldFiles.end() ? QString() : o->second,
                                          n == newFiles.end() ? QString() : n->second, options));
        }
    }
    return out;
}

std::vector<CTableFileCompare> CompareTableFolders(devtables::TableKind kind, const QString& oldFolder,
                                                   const QString& newFolder, const QStringList& devices,
                                                   const devtables::CTableCompareOptions& options)
{
    const QString ext = QString::fromLatin1(devtables::TableName(kind));
    unsigned flag = 0;
    switch (kind) {
    case devtables::TableKind::Route: flag = RetrieveFlag::Route; break;
    case devtables::TableKind::Arp: flag = RetrieveFlag::Arp; break;
    case devtables::TableKind::Mac: flag = RetrieveFlag::Mac; break;
    case devtables::TableKind::Cdp: flag = RetrieveFlag::Cdp; break;
    case devtables::TableKind::Stp: flag = RetrieveFlag::Stp; break;
    }
    const QStringList list = devices.isEmpty() ? DevicesInFolders(oldFolder, newFolder, ext) : devices;
    auto compareOne = [&](const QString& device) {
        CTableFileCompare c;
        c.device = device;
        const QString oldPath = DataFolderLayout::RetrievalFile(oldFolder, device, flag);
        const QString newPath = DataFolderLayout::RetrievalFile(newFolder, device, flag);
        const bool haveOld = QFileInfo(oldPath).isFile();
        const bool haveNew = QFileInfo(newPath).isFile();
        c.oldPath = haveOld ? oldPath : QString();
        c.newPath = haveNew ? newPath : QString();
        // Set before the early returns so that rows with no files or a read error still carry the
        // table kind; CompareTables sets it again otherwise.
        c.diff.kind = kind;
        if (!haveOld && !haveNew)
            return c;
        QByteArray a, b;
        if ((haveOld && !ReadFile(oldPath, a)) || (haveNew && !ReadFile(newPath, b))) {
            c.error = QStringLiteral("The file %1 cannot be read.").arg(haveOld && a.isNull() ? oldPath : newPath);
            return c;
        }
        c.diff = devtables::CompareTables(kind, View(a), View(b), options);
        // When both files are present, the status comes from HasDifference. That means the text
        // diff for a text fallback, and otherwise any added, removed or changed record.
        if (!haveOld)
            c.status = EntryStatus::OnlyNew;
        else if (!haveNew)
            c.status = EntryStatus::OnlyOld;
        else
            c.status = c.diff.HasDifference() ? EntryStatus::Changed : EntryStatus::Unchanged;
        return c;
    };
    // Sized up front so each thread writes only the slots it claimed; the results keep the order
    // of `list` whatever order the threads finish in.
    std::vector<CTableFileCompare> out(std::size_t(list.size()));
    // Parsing dominates with hundreds of devices: the devices are shared out among a few
    // threads, each writing only its own slots.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // hardware_concurrency may return 0, hence the max above. Fewer than 32 devices run on the
    // calling thread alone; otherwise at most 8 workers run.
    const unsigned workers = list.size() < 32 ? 1u : std::min(cores, 8u);
    std::atomic<int> next{0};
    auto work = [&] {
        // fetch_add hands out each index to exactly one thread; a thread stops at the first index
        // past the end.
        for (int i; (i = next.fetch_add(1)) < list.size();)
            out[std::size_t(i)] = compareOne(list[i]);
    };
    std::vector<std::thread> threads;
    // Starts at 1 because the calling thread runs `work` itself as one of the workers.
    for (unsigned t = 1; t < workers; ++t)
        threads.emplace_back(work);
    work();
    // The join must come before returning, because the threads write into `out` and use locals
    // captured by reference.
    for (std::thread& t : threads)
        t.join();
    return out;
}

void SortForDisplay(std::vector<CFileCompare>& list)
{
    // The sort is stable, so entries equal in rank, device and item keep their input order.
    std::stable_sort(list.begin(), list.end(), [](const CFileCompare& a, const CFileCompare& b) {
        if (Rank(a.status) != Rank(b.status))
            return Rank(a.status) < Rank(b.status);
        if (a.device != b.device)
            return a.device < b.device;
        return a.item < b.item;
    });
}

void SortForDisplay(std::vector<CTableFileCompare>& list)
{
    std::stable_sort(list.begin(), list.end(), [](const CTableFileCompare& a, const CTableFileCompare& b) {
        if (Rank(a.status) != Rank(b.status))
            return Rank(a.status) < Rank(b.status);
        return a.device < b.device;
    });
}

} // namespace foldercompare
