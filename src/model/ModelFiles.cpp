/*
 * Gives the store one private temporary folder per process and small file helpers around it.
 * ProcessTempRoot makes a folder named with the process id under the base (SetTempBase, or Qt's
 * temporary path), records it in a function-local static, and that static's destructor removes
 * every root it made at normal exit. MakeTempFolder creates unique subfolders inside the current
 * root. g_rootMutex guards both the base text and the root record. WriteFileAtomic and ReadFile
 * wrap QSaveFile and QFile, and IsInside compares normalised absolute paths as text.
 */
#include "ModelFiles.h"
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <vector>
#include <unistd.h>

namespace fs = std::filesystem;

namespace zcmodel {

std::filesystem::path ToPath(const QString& s)
{
    // toStdString yields UTF-8 bytes, which the narrow path constructor keeps unchanged on POSIX.
    return fs::path(s.toStdString());
}

QString FromPath(const std::filesystem::path& p)
{
    return QString::fromStdString(p.string());
}

namespace {

// The folder lives until the process ends; leftovers of a crashed run are not our business
// (they sit in the system's temporary folder, named by process id). When the base folder
// changes a new root is made there; every root made is removed at exit.
struct TempRoot {
    QString path;
    // Holds every root made in this run, including ones left behind after a base change, so all of
    // them are removed at exit.
    std::vector<QString> made;
    ~TempRoot()
    {
        for (const QString& p : made) {
            std::error_code ec;
            // The error_code overload keeps a failed removal during static destruction from
            // throwing.
            fs::remove_all(ToPath(p), ec);
        }
    }
};

std::mutex g_rootMutex;
QString g_tempBase;

TempRoot& Root()
{
    static TempRoot root;
    return root;
}

} // namespace

void SetTempBase(const QString& base)
{
    std::lock_guard l(g_rootMutex);
    g_tempBase = base;
}

QString GetTempBase()
{
    std::lock_guard l(g_rootMutex);
    return g_tempBase.isEmpty() ? QDir::tempPath() : g_tempBase;
}

QString ProcessTempRoot()
{
    // GetTempBase takes g_rootMutex itself, so it is called before the lock here; std::mutex is
    // not recursive and calling it under the lock would deadlock.
    const QString base = GetTempBase();
    std::lock_guard l(g_rootMutex);
    TempRoot& r = Root();
    // A root made under another base (the base was changed) is replaced by a new one.
    if (!r.path.isEmpty() && QFileInfo(r.path).absolutePath() == QDir(base).absolutePath() && QFileInfo(r.path).isDir())
        return r.path;
    if (!QDir().mkpath(base))
        return {};
    // mkdtemp replaces the trailing XXXXXX with unique characters and creates the folder with mode
    // 0700; encodeName gives the local file-name bytes.
    QByteArray tmpl = QFile::encodeName(QDir(base).absolutePath() + QStringLiteral("/zchange-%1-XXXXXX").arg(getpid()));
    if (!mkdtemp(tmpl.data()))
        return {};
    r.path = QFile::decodeName(tmpl);
    r.made.push_back(r.path);
    return r.path;
}

QString MakeTempFolder(const char* prefix)
{
    const QString root = ProcessTempRoot();
    if (root.isEmpty())
        return {};
    QByteArray tmpl = QFile::encodeName(root + QLatin1Char('/') + QLatin1String(prefix) + QStringLiteral("XXXXXX"));
    if (!mkdtemp(tmpl.data()))
        return {};
    return QFile::decodeName(tmpl);
}

bool WriteFileAtomic(const QString& path, const QByteArray& data)
{
    const QFileInfo fi(path);
    if (!QDir().mkpath(fi.absolutePath()))
        return false;
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // A short write cancels, so the target keeps its old content.
    if (f.write(data) != data.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

bool ReadFile(const QString& path, QByteArray& data)
{
    data.clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    data = f.readAll();
    return f.error() == QFile::NoError;
}

bool IsInside(const QString& root, const QString& path, bool allowRoot)
{
    if (root.isEmpty() || path.isEmpty())
        return false;
    std::error_code ec;
    const fs::path r = fs::absolute(ToPath(root), ec).lexically_normal();
    if (ec)
        return false;
    const fs::path p = fs::absolute(ToPath(path), ec).lexically_normal();
    if (ec)
        return false;
    auto rs = r.string();
    auto ps = p.string();
    while (rs.size() > 1 && rs.back() == '/')
        rs.pop_back();
    while (ps.size() > 1 && ps.back() == '/')
        ps.pop_back();
    if (ps == rs)
        return allowRoot;
    // The check after the prefix rejects a sibling with a longer name: root /a/b contains /a/b/c
    // but not /a/bc; root / contains any longer absolute path.
    return ps.size() > rs.size() && ps.compare(0, rs.size(), rs) == 0 && (rs == "/" || ps[rs.size()] == '/');
}

} // namespace zcmodel
