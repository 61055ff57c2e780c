/*
 * Records executed command runs in an audit file of JSON lines, one object per record. Callers
 * queue KvCMExecuteInfo records under a mutex, and a background thread started in the constructor
 * writes them one at a time. BeginExecute fixes the run id, executor and target file for the
 * records that follow. Wait blocks until the queue is empty and no write is under way, and reports
 * whether any write failed since the previous Wait. The destructor stops the thread only after the
 * queue is drained.
 */
#include "KvSendCMLogProxy.h"

#include "KvFileSystem.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

std::int64_t NowMs() { return QDateTime::currentMSecsSinceEpoch(); }

QString IsoUtc(std::int64_t ms)
{
    // A time of 0 (never set, such as the end of an unfinished execution) becomes an empty string
    // rather than the epoch.
    return ms ? QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs) : QString();
}

QString CurrentUser()
{
    // Falls back to the USER environment variable when the user id has no passwd entry.
    if (const passwd* pw = getpwuid(getuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

} // namespace

// The start time is taken when the object is created, not when the first command is sent.
KvCMExecuteInfo::KvCMExecuteInfo() : m_startMs(NowMs()) {}

void KvCMExecuteInfo::SendOneCommand()
{
    ++m_sent;
    m_lastSendMs = NowMs();
}

void KvCMExecuteInfo::ExecuteFinished()
{
    m_ended = true;
    m_endMs = NowMs();
}

KvSendCMLogProxy::KvSendCMLogProxy(const QString& auditFile) : m_fixedFile(auditFile)
{
    // Started last, so the thread sees fully constructed members.
    m_thread = std::thread([this]() { WriterLoop(); });
}

KvSendCMLogProxy::~KvSendCMLogProxy()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_cv.notify_all();
    // WriterLoop returns only when the queue is empty and m_stop is set, so the join waits for
    // every queued record to be written.
    m_thread.join();
}

QString KvSendCMLogProxy::WorkspaceAuditFile()
{
    const KvFileSystem* fs = KvFileSystem::GetCurrBaselineFileSystem();
    return fs ? QDir(fs->GetRootFolder()).filePath("audit/execution-audit.jsonl") : QString();
}

void KvSendCMLogProxy::BeginExecute()
{
    std::lock_guard lock(m_mutex);
    m_runId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_runStartMs = NowMs();
    m_executor = CurrentUser();
    // An empty fixed file means the workspace's audit file, looked up again at each run.
    m_file = m_fixedFile.isEmpty() ? WorkspaceAuditFile() : m_fixedFile;
}

void KvSendCMLogProxy::AddCMExecuteInfo(const KvCMExecuteInfo& info)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_runId.isEmpty()) {
            // A record without BeginExecute still belongs to a run of its own.
            m_runId = QUuid::createUuid().toString(QUuid::WithoutBraces);
            m_runStartMs = info.GetStartMs();
            m_executor = CurrentUser();
            m_file = m_fixedFile.isEmpty() ? WorkspaceAuditFile() : m_fixedFile;
        }
        // The record takes the run's id, start and executor as they stand now, so a later
        // BeginExecute does not change it.
        m_queue.push_back(Record{m_runId, m_runStartMs, m_executor, info});
    }
    m_cv.notify_all();
}

bool KvSendCMLogProxy::Wait(int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    const bool done = m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                    [this]() { return m_queue.empty() && !m_writing; });
    // A timeout returns false even without a failure. m_failed is cleared either way, so each Wait
    // reports only failures since the previous one.
    const bool ok = done && !m_failed;
    m_failed = false;
    return ok;
}

QString KvSendCMLogProxy::GetAuditFile() const
{
    std::lock_guard lock(m_mutex);
    return m_file;
}

QString KvSendCMLogProxy::GetLastError() const
{
    std::lock_guard lock(m_mutex);
    return m_lastError;
}

// Replaces the word after a secret keyword and its optional single-digit type. For example,
// "enable secret 5 $1$ab" becomes "enable secret 5 <redacted>".
QString KvSendCMLogProxy::RedactLine(const QString& line)
{
    // "username a password 0 x", "enable secret 5 $1$...", "key-string x", "snmp-server community x"
    static const QRegularExpression re(
        QStringLiteral("\\b(password|secret|key-string|community|passphrase|pre-shared-key|key)(\\s+\\d)?\\s+(\\S+)"),
        QRegularExpression::CaseInsensitiveOption);
    QString out = line;
    QRegularExpressionMatch m;
    qsizetype from = 0;
    while ((m = re.match(out, from)).hasMatch()) {
        out.replace(m.capturedStart(3), m.capturedLength(3), QStringLiteral("<redacted>"));
        // The search restarts after the 10 characters of "<redacted>", so the inserted text is
        // never matched again.
        from = m.capturedStart(3) + 10;
    }
    return out;
}

void KvSendCMLogProxy::WriterLoop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_cv.wait(lock, [this]() { return m_stop || !m_queue.empty(); });
        if (m_queue.empty() && m_stop)
            return;
        Record r = std::move(m_queue.front());
        m_queue.pop_front();
        m_writing = true;
        // The lock is released during the write, so callers can keep queueing while the file is
        // written. m_writing stops Wait from seeing an empty queue as finished.
        lock.unlock();
        const bool ok = WriteRecord(r);
        lock.lock();
        if (!ok)
            m_failed = true;
        m_writing = false;
        m_cv.notify_all();
    }
}

bool KvSendCMLogProxy::WriteRecord(const Record& r)
{
    QString file;
    {
        std::lock_guard lock(m_mutex);
        // The target file is read at write time, not when the record was queued.
        file = m_file;
    }
    auto fail = [this](const QString& why) {
        std::lock_guard lock(m_mutex);
        m_lastError = why;
        return false;
    };
    if (file.isEmpty())
        return fail(QStringLiteral("No workspace is open: the execution record has nowhere to go."));
    // The result is not checked; a missing folder shows up as the open failure below.
    QDir().mkpath(QFileInfo(file).absolutePath());

    const KvCMExecuteInfo& i = r.info;
    QJsonArray lines;
    for (const QString& l : i.GetCommandSequence())
        lines.append(RedactLine(l));
    QJsonObject o;
    o["run"] = r.runId;
    o["runStart"] = IsoUtc(r.runStartMs);
    o["executor"] = r.executor;
    o["device"] = i.GetDeviceName();
    o["loginUser"] = i.GetLoginUserName();
    o["start"] = IsoUtc(i.GetStartMs());
    o["end"] = IsoUtc(i.GetEndMs());
    o["lines"] = lines;
    o["sent"] = i.GetSentCount();
    o["finished"] = i.IsComplete();
    QByteArray rec = QJsonDocument(o).toJson(QJsonDocument::Compact);
    rec.append('\n');

    // O_APPEND and one write per record: records of several programs never interleave.
    const QByteArray path = QFile::encodeName(file);
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
    if (fd < 0)
        return fail(QStringLiteral("Cannot open the audit file %1: %2").arg(file, QString::fromLocal8Bit(strerror(errno))));
    ::flock(fd, LOCK_EX);
    const ssize_t w = ::write(fd, rec.constData(), static_cast<size_t>(rec.size()));
    // A record counts as written only if all of its bytes went out in one write and reached the
    // disk.
    const bool ok = w == rec.size() && ::fsync(fd) == 0;
    ::flock(fd, LOCK_UN);
    ::close(fd);
    if (!ok)
        return fail(QStringLiteral("Cannot write the audit file %1.").arg(file));
    return true;
}
