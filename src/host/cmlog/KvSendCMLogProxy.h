#pragma once
// The audit record of device runs: one KvCMExecuteInfo per device run (who, when, which
// device, the lines to send and how many went out, whether the run got to its end), appended
// to the workspace's execution audit file (docs/execution-audit.md) by a writer thread, so
// the execute worker never waits for the disk. The file is only ever appended to.
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

class KvCMExecuteInfo {
public:
    KvCMExecuteInfo();

    void SetDeviceName(const QString& name) { m_device = name; }
    void SetCommandSequence(const QStringList& lines) { m_lines = lines; }
    void SetLoginUserName(const QString& user) { m_loginUser = user; }
    // One more line went out to the device.
    void SendOneCommand();
    // The run of this device ended (whether or not every line went out).
    void ExecuteFinished();

    QString GetDeviceName() const { return m_device; }
    const QStringList& GetCommandSequence() const { return m_lines; }
    QString GetLoginUserName() const { return m_loginUser; }
    int GetSentCount() const { return m_sent; }
    bool IsEnded() const { return m_ended; }
    // Every line was sent and the run ended.
    bool IsComplete() const { return m_ended && m_sent >= m_lines.size(); }
    std::int64_t GetStartMs() const { return m_startMs; }
    std::int64_t GetEndMs() const { return m_endMs; }
    std::int64_t GetLastSendMs() const { return m_lastSendMs; }

private:
    QString m_device;
    QStringList m_lines;
    QString m_loginUser;
    int m_sent = 0;
    bool m_ended = false;
    std::int64_t m_startMs = 0;
    std::int64_t m_endMs = 0;
    std::int64_t m_lastSendMs = 0;
};

class KvSendCMLogProxy {
public:
    // Writes to the open workspace's audit file (resolved at BeginExecute), or to `auditFile`.
    explicit KvSendCMLogProxy(const QString& auditFile = {});
    ~KvSendCMLogProxy(); // writes what is queued, then stops the writer

    // A new execution run starts: records its start, names the run.
    void BeginExecute();
    // Queues the record of one device run for the audit file (a copy is taken).
    void AddCMExecuteInfo(const KvCMExecuteInfo& info);
    // Waits until everything queued is written or `timeoutMs` passes; false on time-out or
    // when a record could not be written.
    bool Wait(int timeoutMs = 10000);

    QString GetAuditFile() const;
    QString GetLastError() const;
    // The audit file of the open workspace (empty when none is open).
    static QString WorkspaceAuditFile();

    // Masks what follows "password", "secret" and similar keywords in a configuration line.
    static QString RedactLine(const QString& line);

private:
    struct Record {
        QString runId;
        std::int64_t runStartMs = 0;
        QString executor;
        KvCMExecuteInfo info;
    };
    void WriterLoop();
    bool WriteRecord(const Record& r);

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Record> m_queue;
    bool m_writing = false;
    bool m_stop = false;
    QString m_fixedFile;
    QString m_file;
    QString m_runId;
    std::int64_t m_runStartMs = 0;
    QString m_executor;
    QString m_lastError;
    bool m_failed = false;
    std::thread m_thread;
};
