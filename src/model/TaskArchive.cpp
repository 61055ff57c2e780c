/*
 * Packs a folder into a zip archive and unpacks one back, using libzip. ExtractArchive works in
 * two passes. The first pass stats every entry and refuses bad names, paths that leave the
 * destination, links or special files, encrypted entries, and entries over the ratio, total or
 * free-space limits. Only then does the second pass create folders and stream each file through
 * one 1 MiB buffer, checking bytes against declared sizes and the overall cap. PackFolder collects
 * regular files and folders sorted by name and writes them into a hidden temporary file beside the
 * target. It syncs that file and renames it over the target, so the old archive stays whole until
 * the new one is complete.
 */
#include "TaskArchive.h"
#include "ModelFiles.h"
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zip.h>

namespace fs = std::filesystem;

namespace zcmodel {

namespace {

// Turns a libzip error code, as reported by zip_open, into readable text; the zip_error_t is
// initialised from the code and finalised here, so callers only get a QString back.
QString ZipErrorText(int code)
{
    zip_error_t err;
    zip_error_init_with_code(&err, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&err));
    zip_error_fini(&err);
    return text;
}

// Name rules for an entry; `isDir` tells a folder entry (ending in "/").
bool CheckEntryName(const std::string& name, bool& isDir, std::string& relative)
{
    // An entry name must be non-empty, relative and use only '/' as separator; a name such as
    // "/etc/x" or "a\b" is refused before any splitting.
    if (name.empty() || name.find('\\') != std::string::npos || name.find('\0') != std::string::npos ||
        name.front() == '/')
        return false;
    // A trailing slash marks a folder entry: "a/b/" gives isDir true and relative "a/b", while
    // "a//" leaves "a/", whose last part is empty and is refused below.
    isDir = name.back() == '/';
    relative = isDir ? name.substr(0, name.size() - 1) : name;
    if (relative.empty())
        return false;
    // Checks each '/'-separated part of relative, so "a/./b" fails on ".", "x/../y" fails on "..",
    // and "a//b" fails on its empty part.
    size_t start = 0;
    // The loop runs while start equals the size too, so a relative name ending in '/' yields a
    // final empty part and is refused.
    while (start <= relative.size()) {
        const size_t end = relative.find('/', start);
        const std::string part = relative.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return true;
}

// Discards the archive when ExtractArchive returns, on every early return as well; the archive is
// opened read-only, so nothing is ever written back to it.
struct ZipCloser {
    zip_t* za = nullptr;
    ~ZipCloser()
    {
        if (za)
            zip_discard(za);
    }
};

// Retries after EINTR and continues after short writes until all bytes are out; any other write
// error returns false with errno as write left it.
bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

// Callers get false with a message on the first refused entry or write error; files unpacked
// before a write error stay in destFolder.
bool ExtractArchive(const QString& zipPath, const QString& destFolder, const ExtractLimits& limits, QString& error)
{
    int code = 0;
    ZipCloser zc;
    // ZIP_CHECKCONS has libzip check the archive's consistency when opening, so a damaged
    // directory fails here and its error code is turned into text.
    zc.za = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!zc.za) {
        error = QStringLiteral("\"%1\" is not a readable task file (%2).").arg(zipPath, ZipErrorText(code));
        return false;
    }
    const zip_int64_t count = zip_get_num_entries(zc.za, 0);
    // zip_get_num_entries gives -1 on failure; a maxEntries of 0 means no cap on the count.
    if (count < 0 || (limits.maxEntries > 0 && count > limits.maxEntries)) {
        error = QStringLiteral("The task file holds too many entries.");
        return false;
    }
    // The destination is normalised once so that the prefix test below compares like with like,
    // for example root "/tmp/t/work" against target "/tmp/t/work/a/b.txt".
    const fs::path root = fs::path(QFile::encodeName(destFolder).toStdString()).lexically_normal();

    // One accepted entry: its archive index, checked relative path, folder flag and declared size
    // (0 for folders).
    struct Entry {
        zip_uint64_t index;
        std::string relative;
        bool isDir;
        zip_uint64_t size;
    };
    std::vector<Entry> entries;
    entries.reserve(static_cast<size_t>(count));
    // Running sum of declared file sizes, compared against both size limits after each file entry.
    std::int64_t declared = 0;
    // Check every entry before the first byte is written.
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // An entry without a known name cannot be checked, so it counts as damage.
        if (zip_stat_index(zc.za, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
            error = QStringLiteral("The task file is damaged.");
            return false;
        }
        const std::string name = st.name;
        Entry e{static_cast<zip_uint64_t>(i), {}, false, 0};
        if (!CheckEntryName(name, e.isDir, e.relative)) {
            error = QStringLiteral("The task file holds an entry with a forbidden name: \"%1\".").arg(QString::fromUtf8(name));
            return false;
        }
        const fs::path target = (root / e.relative).lexically_normal();
        const std::string t = target.string();
        const std::string r = root.string();
        // The target must be root followed by '/' and more: "/tmp/t/work2/x" shares the text
        // prefix but fails the '/' test, and a target equal to root fails the length test.
        if (t.size() <= r.size() || t.compare(0, r.size(), r) != 0 || t[r.size()] != '/') {
            error = QStringLiteral("The task file holds an entry outside its folder: \"%1\".").arg(QString::fromUtf8(name));
            return false;
        }
        zip_uint8_t opsys = 0;
        zip_uint32_t attr = 0;
        // For Unix-made entries, the external attributes carry st_mode in their upper 16 bits;
        // entries from other systems, or with no readable attributes, are judged by name alone.
        if (zip_file_get_external_attributes(zc.za, e.index, 0, &opsys, &attr) == 0 && opsys == ZIP_OPSYS_UNIX) {
            const mode_t type = static_cast<mode_t>(attr >> 16) & S_IFMT;
            // A type of 0 means no file-type bits were recorded and is accepted; anything other
            // than a regular file or folder, such as a symbolic link, is refused.
            if (type != 0 && type != S_IFREG && type != S_IFDIR) {
                error = QStringLiteral("The task file holds a link or special file: \"%1\".").arg(QString::fromUtf8(name));
                return false;
            }
            // Refuses an entry whose mode says folder but whose name has no trailing slash, or the
            // reverse.
            if ((type == S_IFDIR) != e.isDir && type != 0) {
                error = QStringLiteral("The task file holds an inconsistent entry: \"%1\".").arg(QString::fromUtf8(name));
                return false;
            }
        }
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
            error = QStringLiteral("The task file holds an encrypted entry.");
            return false;
        }
        if (!e.isDir) {
            // A file's declared size is needed for both limits and for the length check while
            // unpacking.
            if (!(st.valid & ZIP_STAT_SIZE)) {
                error = QStringLiteral("The task file is damaged.");
                return false;
            }
            e.size = st.size;
            const QString entryName = QString::fromUtf8(name);
            // Applies only when maxRatio is set, the packed size is known and the entry exceeds
            // ratioFreeBytes (negative treated as 0). For example, 100 MiB from 100 KiB gives a
            // ratio of 1024 > 200 and is refused, while a 5 MiB entry passes at any ratio. A
            // packed size of 0 counts as 1.
            if (limits.maxRatio > 0 && (st.valid & ZIP_STAT_COMP_SIZE) &&
                st.size > static_cast<zip_uint64_t>(std::max<std::int64_t>(limits.ratioFreeBytes, 0)) &&
                st.size / std::max<zip_uint64_t>(st.comp_size, 1) > static_cast<zip_uint64_t>(limits.maxRatio)) {
                error = QStringLiteral("The task file holds an entry that unpacks to an implausible size: \"%1\" "
                                       "grows from %2 to %3 bytes, more than %4 times its packed size.")
                            .arg(entryName, QString::number(st.comp_size), QString::number(st.size),
                                 QString::number(limits.maxRatio));
                return false;
            }
            // Each declared size is clamped to INT64_MAX / 4 before conversion, so one huge value
            // stays positive in the sum.
            declared += static_cast<std::int64_t>(std::min<zip_uint64_t>(st.size, INT64_MAX / 4));
            if (limits.maxTotalBytes > 0 && declared > limits.maxTotalBytes) {
                error = QStringLiteral("The task file unpacks to more than the allowed %1 bytes (at entry \"%2\").")
                            .arg(QString::number(limits.maxTotalBytes), entryName);
                return false;
            }
            // freeBytes, when set, is a second cap on the same declared total; the message names
            // the entry at which the sum crossed it.
            if (limits.freeBytes > 0 && declared > limits.freeBytes) {
                error = QStringLiteral("The task file unpacks to more than the %1 bytes free in the temporary "
                                       "folder %2 (at entry \"%3\").")
                            .arg(QString::number(limits.freeBytes), destFolder, entryName);
                return false;
            }
        }
        entries.push_back(std::move(e));
    }

    // One 1 MiB buffer is shared by all entries.
    std::vector<char> buffer(1 << 20);
    std::int64_t written = 0;
    // The cap on actually written bytes is the smaller positive value of maxTotalBytes and
    // freeBytes, for example 10 GiB when the cap is 16 GiB and 10 GiB are free; it is 0 (no cap)
    // when neither is set.
    std::int64_t maxWritten = limits.maxTotalBytes;
    if (limits.freeBytes > 0 && (maxWritten <= 0 || limits.freeBytes < maxWritten))
        maxWritten = limits.freeBytes;
    for (const Entry& e : entries) {
        const fs::path target = root / e.relative;
        std::error_code ec;
        if (e.isDir) {
            fs::create_directories(target, ec);
            // symlink_status does not follow links, so the check passes only for a real folder at
            // the target path.
            if (ec || !fs::is_directory(fs::symlink_status(target))) {
                error = QStringLiteral("Cannot unpack the folder \"%1\".").arg(QString::fromStdString(e.relative));
                return false;
            }
            continue;
        }
        // Parent folders are made here as well, because a file entry may come without entries for
        // its folders.
        fs::create_directories(target.parent_path(), ec);
        if (ec) {
            error = QStringLiteral("Cannot unpack \"%1\".").arg(QString::fromStdString(e.relative));
            return false;
        }
        // O_EXCL: a second entry of the same name is refused; O_NOFOLLOW: never through a link.
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            error = QStringLiteral("Cannot unpack \"%1\": %2.").arg(QString::fromStdString(e.relative),
                                                                 QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        zip_file_t* zf = zip_fopen_index(zc.za, e.index, 0);
        bool ok = zf != nullptr;
        zip_uint64_t got = 0;
        // Reads until end of data. It stops on a read error, on more bytes than declared, or on
        // the overall cap, and these tests come before the write, so an excess chunk is never
        // written.
        while (ok) {
            const zip_int64_t n = zip_fread(zf, buffer.data(), buffer.size());
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0)
                break;
            got += static_cast<zip_uint64_t>(n);
            written += n;
            if (got > e.size || (maxWritten > 0 && written > maxWritten)) {
                ok = false;
                break;
            }
            ok = WriteAll(fd, buffer.data(), static_cast<size_t>(n));
        }
        // Errors from closing either the entry or the output file count as a failed entry.
        if (zf && zip_fclose(zf) != 0)
            ok = false;
        if (::close(fd) != 0)
            ok = false;
        // got != e.size also catches an entry that ends short of its declared size.
        if (!ok || got != e.size) {
            error = QStringLiteral("The task file is damaged (entry \"%1\").").arg(QString::fromStdString(e.relative));
            return false;
        }
    }
    return true;
}

// Returns false with a message and removes the temporary file on any failure; zipPath itself is
// only touched by the final rename.
bool PackFolder(const QString& folder, const QString& zipPath, int level, QString& error)
{
    const fs::path root = fs::path(QFile::encodeName(folder).toStdString());
    struct Item {
        std::string name;
        fs::path path;
        bool isDir;
    };
    std::vector<Item> items;
    std::error_code ec;
    // Stops on the first iteration error. symlink_status is used and no follow option is given, so
    // links are never followed or added.
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::none, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::file_status st = it->symlink_status(ec);
        if (ec)
            break;
        // Names are relative to root with '/' separators; folders get a trailing '/', the form
        // zip_dir_add and CheckEntryName expect, for example "notes/" and "notes/task.rtf".
        const std::string rel = it->path().lexically_relative(root).generic_string();
        if (fs::is_directory(st))
            items.push_back({rel + "/", it->path(), true});
        else if (fs::is_regular_file(st))
            items.push_back({rel, it->path(), false});
        // links and special files stay out of the task file
    }
    if (ec) {
        error = QStringLiteral("Cannot read the task's working folder: %1.").arg(QString::fromStdString(ec.message()));
        return false;
    }
    if (items.empty()) {
        error = QStringLiteral("The task's working folder is empty.");
        return false;
    }
    // Sorting by name keeps the output order stable, and a folder sorts before its contents
    // because "a/" is a prefix of "a/x".
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.name < b.name; });

    const QFileInfo target(zipPath);
    const QString dir = target.absolutePath();
    // The temporary name is hidden and in the target's folder, so the final rename stays within
    // one file system; for example "/d/x.zip" gives "/d/.x.zip.saving-XXXXXX" with the Xs filled
    // in by mkstemp.
    QByteArray tmpl = QFile::encodeName(dir + QStringLiteral("/.") + target.fileName() + QStringLiteral(".saving-XXXXXX"));
    // mkstemp reserves a unique file; it is closed at once and libzip opens it again with
    // ZIP_TRUNCATE.
    const int tfd = mkstemp(tmpl.data());
    if (tfd < 0) {
        error = QStringLiteral("Cannot write in the folder \"%1\": %2.").arg(dir, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    ::close(tfd);
    const std::string tmpPath = tmpl.toStdString();
    // Once the temporary file exists, every failure records the reason and deletes that file.
    auto fail = [&](const QString& why) {
        error = why;
        ::unlink(tmpPath.c_str());
        return false;
    };

    int code = 0;
    zip_t* za = zip_open(tmpPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za)
        return fail(QStringLiteral("Cannot create the task file: %1.").arg(ZipErrorText(code)));
    for (const Item& item : items) {
        if (item.isDir) {
            const zip_int64_t idx = zip_dir_add(za, item.name.c_str(), ZIP_FL_ENC_UTF_8);
            if (idx < 0) {
                const QString why = QString::fromUtf8(zip_strerror(za));
                zip_discard(za);
                return fail(QStringLiteral("Cannot add a folder to the task file: %1.").arg(why));
            }
            // Records the folder's Unix mode in the upper 16 bits, plus the MS-DOS directory flag
            // 0x10 in the low byte.
            zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(idx), 0, ZIP_OPSYS_UNIX,
                                             (static_cast<zip_uint32_t>(S_IFDIR | 0755) << 16) | 0x10);
            continue;
        }
        // With start 0 and length 0 the whole file is used; libzip reads it only when zip_close
        // runs.
        zip_source_t* src = zip_source_file(za, item.path.c_str(), 0, 0);
        if (!src) {
            const QString why = QString::fromUtf8(zip_strerror(za));
            zip_discard(za);
            return fail(QStringLiteral("Cannot add \"%1\" to the task file: %2.").arg(QString::fromStdString(item.name), why));
        }
        const zip_int64_t idx = zip_file_add(za, item.name.c_str(), src, ZIP_FL_ENC_UTF_8);
        if (idx < 0) {
            // After a failed zip_file_add the source is still the caller's, so it is freed here
            // before the archive is discarded.
            zip_source_free(src);
            const QString why = QString::fromUtf8(zip_strerror(za));
            zip_discard(za);
            return fail(QStringLiteral("Cannot add \"%1\" to the task file: %2.").arg(QString::fromStdString(item.name), why));
        }
        zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE,
                                 static_cast<zip_uint32_t>(std::clamp(level, 1, 9)));
        // Stores a regular-file mode of 0644, which ExtractArchive's type check accepts.
        zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(idx), 0, ZIP_OPSYS_UNIX,
                                         static_cast<zip_uint32_t>(S_IFREG | 0644) << 16);
    }
    // The data is read and compressed here.
    if (zip_close(za) != 0) {
        // zip_close failed, so the archive handle is still open and zip_discard releases it.
        const QString why = QString::fromUtf8(zip_strerror(za));
        zip_discard(za);
        return fail(QStringLiteral("Cannot write the task file: %1.").arg(why));
    }

    // Keep the permissions of the file being replaced (a new one gets the usual ones).
    struct stat old {};
    mode_t mode;
    // The permission bits of an existing target are copied. Otherwise 0666 less the umask is used,
    // read by setting the umask and restoring it at once.
    if (::stat(QFile::encodeName(zipPath).constData(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::chmod(tmpPath.c_str(), mode);
    // The data is synced before the rename, so after a crash the name does not point at a file
    // whose data never reached the disk.
    const int fd = ::open(tmpPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        if (fd >= 0)
            ::close(fd);
        return fail(QStringLiteral("Cannot write the task file to disk."));
    }
    ::close(fd);
    // rename replaces zipPath in one step; up to here the old file is unchanged.
    if (::rename(tmpPath.c_str(), QFile::encodeName(zipPath).constData()) != 0)
        return fail(QStringLiteral("Cannot replace \"%1\": %2.").arg(zipPath, QString::fromLocal8Bit(std::strerror(errno))));
    // Syncing the folder makes the rename itself durable; failures here are ignored because the
    // new file is already in place.
    const int dfd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

} // namespace zcmodel
