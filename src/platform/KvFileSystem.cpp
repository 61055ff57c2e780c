/*
 * Maps a workspace root to the fixed paths beneath it and keeps process-wide folder settings
 * behind one mutex. An instance holds only its cleaned absolute root and builds each workspace
 * path by appending a fixed name, so the getters never touch the disk; CreateFolders makes the
 * folders among them. The free statics hold the current workspace's shared_ptr and the user and
 * resource folder overrides, and an empty override falls back to a platform default. CopyFolder
 * copies a tree file by file through a temporary .part file.
 */
#include "KvFileSystem.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QCoreApplication>
#include <filesystem>
#include <mutex>

namespace {
// One non-recursive lock for all three statics below, so no function here may call another that
// locks it while holding it.
std::mutex g_mutex;
// Owns the current workspace. GetCurrBaselineFileSystem hands out a raw pointer, which can dangle
// once SetCurrBaselineFileSystem replaces or clears this, unless another shared_ptr still owns the
// object.
std::shared_ptr<KvFileSystem> g_current;
QString g_userFolder;
QString g_resourceFolder;
}

// cleanPath strips trailing slashes and resolves . and .. so each getter adds exactly one
// separator; e.g. "ws/../ws2/" relative to /home/u becomes /home/u/ws2.
KvFileSystem::KvFileSystem(const QString& workspaceRoot)
    : m_root(QDir::cleanPath(QDir(workspaceRoot).absolutePath()))
{
}

QString KvFileSystem::GetConfigRootFolder() const { return m_root + "/baseline"; }
QString KvFileSystem::GetReviewTaskPropertyFolder() const { return m_root + "/review"; }
QString KvFileSystem::GetDataFolderRoot() const { return m_root + "/datafolders"; }
QString KvFileSystem::GetInventoryFile() const { return m_root + "/inventory.xml"; }
QString KvFileSystem::GetSettingsFile() const { return m_root + "/workspace.ini"; }
QString KvFileSystem::GetKnownHostsFile() const { return m_root + "/known_hosts"; }
QString KvFileSystem::GetMapFolder() const { return m_root + "/maps"; }
QString KvFileSystem::GetTasksFolder() const { return m_root + "/tasks"; }

// mkpath creates missing parents and succeeds on folders that already exist. The loop stops at the
// first failure, so folders made before it remain. The tasks folder is not in this list.
bool KvFileSystem::CreateFolders() const
{
    QDir d;
    for (const QString& f : {m_root, GetConfigRootFolder(), GetReviewTaskPropertyFolder(),
                             GetDataFolderRoot(), GetMapFolder()}) {
        if (!d.mkpath(f))
            return false;
    }
    return true;
}

KvFileSystem* KvFileSystem::GetCurrBaselineFileSystem()
{
    std::lock_guard l(g_mutex);
    return g_current.get();
}

void KvFileSystem::SetCurrBaselineFileSystem(std::shared_ptr<KvFileSystem> fs)
{
    std::lock_guard l(g_mutex);
    g_current = std::move(fs);
}

// An override from SetUserDataFolder wins. Otherwise the path is GenericDataLocation plus
// "/zchange", with ~/.local/share used when Qt reports no location. The default is recomputed on
// each call, not stored.
QString KvFileSystem::GetUserDataFolder()
{
    std::lock_guard l(g_mutex);
    if (!g_userFolder.isEmpty())
        return g_userFolder;
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return (base.isEmpty() ? QDir::homePath() + "/.local/share" : base) + "/zchange";
}

void KvFileSystem::SetUserDataFolder(const QString& folder)
{
    std::lock_guard l(g_mutex);
    g_userFolder = folder;
}

QString KvFileSystem::GetLocalReviewTaskPropertyFolder()
{
    return GetUserDataFolder() + "/review";
}

// The default is relative to the executable's folder; e.g. /opt/app/bin gives
// /opt/app/bin/../share/zchange. It is neither cleaned nor checked for existence.
QString KvFileSystem::GetSystemResourceFolder()
{
    std::lock_guard l(g_mutex);
    if (!g_resourceFolder.isEmpty())
        return g_resourceFolder;
    // Installed layout: <prefix>/bin/zchange and <prefix>/share/zchange.
    return QCoreApplication::applicationDirPath() + "/../share/zchange";
}

void KvFileSystem::SetSystemResourceFolder(const QString& folder)
{
    std::lock_guard l(g_mutex);
    g_resourceFolder = folder;
}

// Walks the source once with QDirIterator and mirrors each entry's path relative to the source
// under dest. Hidden and system entries are included, and symbolic links are skipped. It returns
// at the first failure and leaves whatever was copied before it.
bool CopyFolder(const QString& dest, const QString& source, const char* excludeSuffix,
                int overwrite, const bool* cancel, QString* error)
{
    // Every failure goes through this, so the error text is written only when the caller passed
    // somewhere to put it.
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QFileInfo srcInfo(source);
    if (!srcInfo.isDir())
        return fail(QStringLiteral("The folder \"%1\" does not exist.").arg(source));
    const QDir src(srcInfo.absoluteFilePath());
    QDir dst(dest);
    // Copying a folder onto itself would delete each file before copying it, and into one of
    // its own sub-folders would never end.
    const QString realSrc = srcInfo.canonicalFilePath();
    // Both the canonical and the plain destination are checked because canonicalFilePath is empty
    // for a folder that does not exist yet; e.g. source /a with dest /a/b/new gives an empty
    // realDst, but plainDst /a/b/new starts with "/a/" and is refused.
    const QString realDst = QFileInfo(dst.absolutePath()).canonicalFilePath();
    const QString plainDst = QDir::cleanPath(dst.absolutePath());
    for (const QString& d : {realDst, plainDst}) {
        if (!d.isEmpty() && (d == realSrc || d.startsWith(realSrc + QLatin1Char('/')) ||
                             d == QDir::cleanPath(src.absolutePath()) ||
                             d.startsWith(QDir::cleanPath(src.absolutePath()) + QLatin1Char('/'))))
            return fail(QStringLiteral("Cannot copy the folder \"%1\" into itself.").arg(source));
    }
    // Created before the walk, so an empty source still leaves an existing dest folder.
    if (!QDir().mkpath(dst.absolutePath()))
        return fail(QStringLiteral("Cannot create the folder \"%1\".").arg(dest));
    const QString suffix = excludeSuffix ? QString::fromUtf8(excludeSuffix) : QString();

    QDirIterator it(src.absolutePath(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // Polled before each entry, folders included.
        if (cancel && *cancel)
            return fail(QStringLiteral("The copy was cancelled."));
        const QString from = it.next();
        const QFileInfo fi = it.fileInfo();
        if (fi.isSymLink())
            continue;
        const QString rel = src.relativeFilePath(from);
        const QString to = dst.absoluteFilePath(rel);
        if (fi.isDir()) {
            if (!QDir().mkpath(to))
                return fail(QStringLiteral("Cannot create the folder \"%1\".").arg(to));
            continue;
        }
        // Matched case-insensitively on the whole path; with ".bak", "notes.BAK" is skipped.
        // Folders never reach this test because their branch continues above.
        if (!suffix.isEmpty() && from.endsWith(suffix, Qt::CaseInsensitive))
            continue;
        // A dangling link at the target counts as existing, since QFileInfo::exists follows links.
        const bool exists = QFileInfo::exists(to) || QFileInfo(to).isSymLink();
        if (exists && !overwrite)
            continue;
        // The result is ignored here; a missing parent shows up as the copy failure below.
        QDir().mkpath(QFileInfo(to).absolutePath());
        // Copy beside the target and rename over it: a failed copy leaves the old file whole.
        const QString part = to + QStringLiteral(".part");
        // Clears a .part left by an earlier interrupted run, because QFile::copy does not
        // overwrite an existing file.
        QFile::remove(part);
        if (!QFile::copy(from, part)) {
            QFile::remove(part);
            return fail(QStringLiteral("Cannot copy \"%1\" to \"%2\".").arg(from, to));
        }
        std::error_code ec;
        // std::filesystem::rename replaces an existing target, which QFile::rename would refuse to
        // do.
        std::filesystem::rename(part.toStdString(), to.toStdString(), ec);
        if (ec) {
            QFile::remove(part);
            return fail(QStringLiteral("Cannot copy \"%1\" to \"%2\": %3.")
                            .arg(from, to, QString::fromStdString(ec.message())));
        }
    }
    return true;
}
