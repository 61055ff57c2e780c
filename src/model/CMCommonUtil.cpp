/*
 * Shared model helpers: SYSTEMTIME comparison, conversion and text forms; the login user;
 * whole-file read, write, copy and delete; moving device ".config" files between the current
 * baseline's config folder and another folder; and three replaceable hooks for expression parsing
 * and for the device and import choices. The time functions delegate to the systime helpers and
 * add only formatting and parsing. The hooks are global state behind one mutex; each caller copies
 * its hook under the lock and calls it outside, so a hook may itself install another.
 */
#include "CMCommonUtil.h"
#include "KvFileSystem.h"
#include "ModelFiles.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <filesystem>
#include <limits>
#include <vector>
#include <mutex>
#include <pwd.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::mutex g_hookMutex;
CCMCommonUtil::ParseExpHook g_parseHook;
CCMCommonUtil::SelectDeviceAndInterfaceHook g_selectHook;
CCMCommonUtil::ImportDlgHook g_importHook;

// fmt must hold six %d fields, or seven when withMs is true; the SYSTEMTIME fields are passed in
// that fixed order.
QString Format(const SYSTEMTIME& t, const char* fmt, bool withMs)
{
    if (withMs)
        return QString::asprintf(fmt, t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
    return QString::asprintf(fmt, t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}

} // namespace

// ---- Time stamps ----------------------------------------------------------------------------

SYSTEMTIME CCMCommonUtil::GetCurrentUTCTime() { return systime::NowUtc(); }

SYSTEMTIME CCMCommonUtil::UTCToSystemTime(const SYSTEMTIME& utc) { return systime::UtcToLocal(utc); }

bool CCMCommonUtil::UTCToSystemTime(const SYSTEMTIME& utc, SYSTEMTIME& local)
{
    local = systime::UtcToLocal(utc);
    return systime::IsValid(local);
}

SYSTEMTIME CCMCommonUtil::GetInvalidSysTime() { return SYSTEMTIME{}; }

bool CCMCommonUtil::IsInvalidSysTime(const SYSTEMTIME& time) { return !systime::IsValid(time); }

bool CCMCommonUtil::IsTimeEqual(const SYSTEMTIME& a, const SYSTEMTIME& b) { return systime::Compare(a, b) == 0; }

bool CCMCommonUtil::SystemEarlier(const SYSTEMTIME& a, const SYSTEMTIME& b) { return systime::Compare(a, b) < 0; }

// diff is the absolute gap in whole seconds, truncated, and the result says whether from is not
// later than to. For example, from 10:00:00.000 and to 09:59:58.500 differ by 1500 ms, giving diff
// 1 and false. Either stamp invalid gives diff 0 and false.
bool CCMCommonUtil::CalcTimeDiff(const SYSTEMTIME& from, const SYSTEMTIME& to, std::int64_t& diff)
{
    diff = 0;
    if (!systime::IsValid(from) || !systime::IsValid(to))
        return false;
    const std::int64_t a = systime::ToMsecsUtc(from);
    const std::int64_t b = systime::ToMsecsUtc(to);
    // The size of the gap is wanted in both orders: the execution log's history filter takes
    // a block whose header lies within a second after the record's end, and needs to tell a
    // header far later from one just later.
    diff = (a > b ? a - b : b - a) / 1000;
    return a <= b;
}

bool CCMCommonUtil::CalcTimeDiff(const SYSTEMTIME& from, const SYSTEMTIME& to, int& diff)
{
    std::int64_t d = 0;
    const bool ok = CalcTimeDiff(from, to, d);
    // Longer than int can hold (about 68 years) is not a difference the callers can show.
    if (d > std::numeric_limits<int>::max()) {
        diff = 0;
        return false;
    }
    diff = static_cast<int>(d);
    return ok;
}

QString CCMCommonUtil::TransformSystimeToString(const SYSTEMTIME& time)
{
    // Fields are zero-padded from year down to milliseconds, so valid stamps with four-digit years
    // sort correctly as text; an invalid stamp gets the all-zero placeholder, which
    // TransformStringToSystime reads back.
    if (!systime::IsValid(time))
        return QStringLiteral("0000-00-00_00-00-00.000");
    return Format(time, "%04d-%02d-%02d_%02d-%02d-%02d.%03d", true);
}

bool CCMCommonUtil::TransformStringToSystime(const QString& text, SYSTEMTIME& time)
{
    time = SYSTEMTIME{};
    // Accepts the date with "-", then "_", space or "T", then the time with "-" or ":", an
    // optional fraction of one to three digits and an optional trailing "Z", after trimming. The
    // expression is static, so it is compiled once.
    static const QRegularExpression re(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})[_ T](\\d{2})[-:](\\d{2})[-:](\\d{2})(?:\\.(\\d{1,3}))?Z?$"));
    const QRegularExpressionMatch m = re.match(text.trimmed());
    if (!m.hasMatch())
        return false;
    SYSTEMTIME t;
    t.wYear = static_cast<std::uint16_t>(m.captured(1).toUInt());
    t.wMonth = static_cast<std::uint16_t>(m.captured(2).toUInt());
    t.wDay = static_cast<std::uint16_t>(m.captured(3).toUInt());
    t.wHour = static_cast<std::uint16_t>(m.captured(4).toUInt());
    t.wMinute = static_cast<std::uint16_t>(m.captured(5).toUInt());
    t.wSecond = static_cast<std::uint16_t>(m.captured(6).toUInt());
    QString ms = m.captured(7);
    if (!ms.isEmpty()) {
        while (ms.size() < 3)
            ms.append(QLatin1Char('0')); // a fraction: ".5" is 500 ms
        t.wMilliseconds = static_cast<std::uint16_t>(ms.toUInt());
    }
    const bool allZero = t.wYear == 0 && t.wMonth == 0 && t.wDay == 0 && t.wHour == 0 && t.wMinute == 0 &&
                         t.wSecond == 0 && t.wMilliseconds == 0;
    if (allZero)
        return true; // the written form of the invalid stamp reads back as itself
    if (!systime::IsValid(t))
        return false;
    // QDate numbers Monday 1 through Sunday 7; taking it modulo 7 gives Sunday 0 and leaves Monday
    // to Saturday as 1 to 6.
    t.wDayOfWeek = static_cast<std::uint16_t>(QDate(t.wYear, t.wMonth, t.wDay).dayOfWeek() % 7);
    time = t;
    return true;
}

SYSTEMTIME CCMCommonUtil::TransformStringToSystime(const QString& text)
{
    SYSTEMTIME t;
    TransformStringToSystime(text, t);
    return t;
}

QString CCMCommonUtil::SYSTEMTIME2STRING(const SYSTEMTIME& time)
{
    if (!systime::IsValid(time))
        return QStringLiteral("0000-00-00 00:00:00.000");
    return Format(time, "%04d-%02d-%02d %02d:%02d:%02d.%03d", true);
}

QString CCMCommonUtil::TransoformSystimeForUI(const SYSTEMTIME& time)
{
    // Seconds precision only, and empty text rather than a placeholder for an invalid stamp.
    if (!systime::IsValid(time))
        return {};
    return Format(time, "%04d-%02d-%02d %02d:%02d:%02d", false);
}

// Returns the current local time as display text, not a count of ticks.
QString CCMCommonUtil::GetTickCount() { return TransoformSystimeForUI(systime::NowLocal()); }

// ---- Environment ------------------------------------------------------------------------------

QString CCMCommonUtil::GetCurrentLoginUser()
{
    // sysconf gives -1 when the limit is indeterminate, so a fixed buffer size is used then.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    if (size <= 0)
        size = 16384;
    std::vector<char> buf(static_cast<size_t>(size));
    passwd pw{};
    passwd* result = nullptr;
    // The password entry of the effective user wins. Without one, USER and then LOGNAME are tried,
    // and last the numeric user id, so the result is never empty.
    if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_name &&
        *result->pw_name)
        return QString::fromLocal8Bit(result->pw_name);
    for (const char* var : {"USER", "LOGNAME"}) {
        const QString v = qEnvironmentVariable(var);
        if (!v.isEmpty())
            return v;
    }
    return QString::number(geteuid());
}

QString CCMCommonUtil::GetTempDirectory() { return zcmodel::MakeTempFolder("tmp-"); }

// ---- Files ----------------------------------------------------------------------------------------

bool CCMCommonUtil::GetContentByPath(QString& text, const QString& path)
{
    // text is cleared first, so any failure returns false with empty text. Only existing regular
    // files are read; a link to a file passes, because QFileInfo follows it. The bytes are decoded
    // as UTF-8.
    text.clear();
    QByteArray data;
    if (path.isEmpty() || !QFileInfo(path).isFile() || !zcmodel::ReadFile(path, data))
        return false;
    text = QString::fromUtf8(data);
    return true;
}

bool CCMCommonUtil::CopyContentTo(const QString& text, const QString& path)
{
    if (path.isEmpty())
        return false;
    return zcmodel::WriteFileAtomic(path, text.toUtf8());
}

bool CCMCommonUtil::CopyTo(const QString& source, const QString& dest)
{
    if (source.isEmpty() || dest.isEmpty())
        return false;
    const QFileInfo src(source);
    if (src.isSymLink() || !src.isFile())
        return false;
    const QFileInfo dst(dest);
    // Copying a file onto itself counts as success without touching it.
    if (dst.absoluteFilePath() == src.absoluteFilePath())
        return true;
    if (!QDir().mkpath(dst.absolutePath()))
        return false;
    // Copy beside the destination, then rename over it: never a half-copied file at `dest`.
    const QString tmp = dst.absolutePath() + QStringLiteral("/.") + dst.fileName() + QStringLiteral(".copy-XXXXXX");
    QByteArray tmpl = QFile::encodeName(tmp);
    const int fd = mkstemp(tmpl.data());
    if (fd < 0)
        return false;
    ::close(fd);
    const QString tmpPath = QFile::decodeName(tmpl);
    std::error_code ec;
    fs::copy_file(zcmodel::ToPath(source), zcmodel::ToPath(tmpPath), fs::copy_options::overwrite_existing, ec);
    if (!ec)
        fs::rename(zcmodel::ToPath(tmpPath), zcmodel::ToPath(dest), ec);
    // On any failure the temporary file is removed and dest keeps what it held before.
    if (ec) {
        std::error_code ignore;
        fs::remove(zcmodel::ToPath(tmpPath), ignore);
        return false;
    }
    return true;
}

bool CCMCommonUtil::DeleteByPath(const QString& path)
{
    if (path.isEmpty())
        return false;
    const fs::path p = zcmodel::ToPath(path);
    std::error_code ec;
    fs::remove_all(p, ec); // removes links themselves, never what they point to
    // remove_all also clears a whole directory tree. Success is judged by whether anything, a
    // dangling link included, is still at the path, so a path that never existed returns true.
    return !fs::exists(fs::symlink_status(p, ec));
}

// ---- Workspace ------------------------------------------------------------------------------------

QString CCMCommonUtil::GetCfgPathInCurBaseline(const QString& device)
{
    KvFileSystem* fsys = KvFileSystem::GetCurrBaselineFileSystem();
    // The path is built whether or not the file exists; empty text means there is no current
    // baseline or the device name is unfit for a file name.
    if (!fsys || !IsSafeFileName(device + QStringLiteral(".config")))
        return {};
    return fsys->GetConfigRootFolder() + QLatin1Char('/') + device + QStringLiteral(".config");
}

namespace {

bool MoveDeviceFiles(const StringList& devices, const QString& fromFolder, const QString& toFolder)
{
    if (devices.empty() || fromFolder.isEmpty() || toFolder.isEmpty())
        return false;
    // Every name is checked before any file moves, so one unsafe name moves nothing. Devices
    // without a file are skipped, a failed copy stops the loop while earlier moves stay done, and
    // true means at least one file moved.
    for (const QString& d : devices)
        if (!CCMCommonUtil::IsSafeFileName(d + QStringLiteral(".config")))
            return false;
    bool moved = false;
    for (const QString& d : devices) {
        const QString name = d + QStringLiteral(".config");
        const QString from = fromFolder + QLatin1Char('/') + name;
        if (!QFileInfo(from).isFile())
            continue;
        // Copy first and remove the source only when the copy is complete.
        if (!CCMCommonUtil::CopyTo(from, toFolder + QLatin1Char('/') + name))
            return false;
        QFile::remove(from);
        moved = true;
    }
    return moved;
}

} // namespace

bool CCMCommonUtil::MoveDeviceFromCurrentBaselineToPortable(const StringList& devices, const QString& folder)
{
    KvFileSystem* fsys = KvFileSystem::GetCurrBaselineFileSystem();
    if (!fsys)
        return false;
    return MoveDeviceFiles(devices, fsys->GetConfigRootFolder(), folder);
}

bool CCMCommonUtil::MoveDeviceFromPortableToCurrentBaseline(const StringList& devices, const QString& folder)
{
    KvFileSystem* fsys = KvFileSystem::GetCurrBaselineFileSystem();
    if (!fsys)
        return false;
    return MoveDeviceFiles(devices, folder, fsys->GetConfigRootFolder());
}

// ---- Hooks ------------------------------------------------------------------------------------------

void CCMCommonUtil::SetParseExpHook(ParseExpHook hook)
{
    std::lock_guard l(g_hookMutex);
    g_parseHook = std::move(hook);
}

bool CCMCommonUtil::ParseExp(QString& result, const QString& templateText, const QString& device, CZChange* change,
                             const QString& changeId)
{
    ParseExpHook hook;
    {
        std::lock_guard l(g_hookMutex);
        hook = g_parseHook;
    }
    // Without a hook the template text passes through unchanged and parsing counts as successful.
    if (!hook) {
        result = templateText;
        return true;
    }
    return hook(result, templateText, device, change, changeId);
}

void CCMCommonUtil::SetSelectDeviceAndInterfaceHook(SelectDeviceAndInterfaceHook hook)
{
    std::lock_guard l(g_hookMutex);
    g_selectHook = std::move(hook);
}

bool CCMCommonUtil::ShowSelectDeviceAndInterface(std::set<LinkEntry>& chosen)
{
    SelectDeviceAndInterfaceHook hook;
    {
        std::lock_guard l(g_hookMutex);
        hook = g_selectHook;
    }
    // The set is emptied before the hook runs, so a missing hook yields false with nothing chosen.
    chosen.clear();
    return hook ? hook(chosen) : false;
}

void CCMCommonUtil::SetImportDlgHook(ImportDlgHook hook)
{
    std::lock_guard l(g_hookMutex);
    g_importHook = std::move(hook);
}

bool CCMCommonUtil::ShowImportDlg(StringList& devices)
{
    ImportDlgHook hook;
    {
        std::lock_guard l(g_hookMutex);
        hook = g_importHook;
    }
    devices.clear();
    return hook ? hook(devices) : false;
}

bool CCMCommonUtil::IsSafeFileName(const QString& name)
{
    // Rejects empty names, "." and "..", either slash and control characters. The 200 limit counts
    // UTF-8 bytes, so "ü" counts as two.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return name.toUtf8().size() <= 200;
}
