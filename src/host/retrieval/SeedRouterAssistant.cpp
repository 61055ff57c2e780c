/*
 * Runs a retrieval over a list of device tasks on a pool of worker threads. The call order is:
 * StartSeedRouterTask sets the shower and marks the run prepared, AddRetriveTask queues tasks,
 * SetCurrentDataSet picks the folder, then Run starts workers that take tasks through a shared
 * index. Each task opens a CLI session and fetches the flagged tables, the baseline, the free
 * commands and the procedure tables. It writes files atomically and reports every step through
 * Report, which serialises shower calls. m_mutex guards the task list and run state, and m_stop
 * plus cancel tokens carry a stop into running sessions.
 */
#include "SeedRouterAssistant.h"
#include "DataFolderLayout.h"
#include "DiscoverSetting.h"

#include "../cli/CliSession.h"
#include "Baseline.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

namespace {

// Tables are fetched in this order whatever the bit values. Config comes first so that its output
// can be reused for the baseline, which is handled apart.
constexpr unsigned kTableOrder[] = {RetrieveFlag::Config, RetrieveFlag::Route, RetrieveFlag::Arp,
                                     RetrieveFlag::Mac,    RetrieveFlag::Cdp,   RetrieveFlag::Stp};

QString TableName(unsigned flag)
{
    switch (flag) {
    case RetrieveFlag::Config: return QStringLiteral("configuration");
    case RetrieveFlag::Route: return QStringLiteral("route table");
    case RetrieveFlag::Arp: return QStringLiteral("ARP table");
    case RetrieveFlag::Mac: return QStringLiteral("MAC table");
    case RetrieveFlag::Cdp: return QStringLiteral("CDP table");
    case RetrieveFlag::Stp: return QStringLiteral("STP table");
    case RetrieveFlag::UpdateBaseline: return QStringLiteral("baseline configuration");
    // An unlisted bit such as 0x04 gives "retrieval 0x4".
    default: return QStringLiteral("retrieval 0x%1").arg(flag, 0, 16);
    }
}

bool WriteFileAtomically(const QString& path, const QByteArray& data, QString& error)
{
    // Command and procedure files sit in a per-device subfolder that may not exist yet.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        error = QStringLiteral("Cannot create the folder of %1.").arg(path);
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
    // short write leaves the previous file in place.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit()) {
        error = QStringLiteral("Cannot write %1: %2").arg(path, f.errorString());
        return false;
    }
    return true;
}

QString Now() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

} // namespace

CSeedRouterAssistant* CSeedRouterAssistant::instance()
{
    // A function-local static is constructed once, on first call, even when several threads call
    // at once.
    static CSeedRouterAssistant assistant;
    return &assistant;
}

CSeedRouterAssistant::~CSeedRouterAssistant()
{
    AsynStopTask();
    WaitForFinished(10000);
    // Workers still not joined after the 10-second wait are detached, because destroying a
    // joinable std::thread calls std::terminate.
    std::lock_guard lock(m_mutex);
    for (std::thread& t : m_workers)
        if (t.joinable())
            t.detach();
}

template <class F> void CSeedRouterAssistant::Report(F&& f)
{
    CResultShower* shower = nullptr;
    {
        // Only the pointer is read under m_mutex. The shower then runs under m_reportMutex alone,
        // so it may call IsRunning or similar without deadlock, and two workers never call it at
        // once.
        std::lock_guard lock(m_mutex);
        shower = m_shower;
    }
    if (!shower)
        return;
    std::lock_guard lock(m_reportMutex);
    f(*shower);
}

bool CSeedRouterAssistant::IsRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

bool CSeedRouterAssistant::IsRunning(QString& message) const
{
    std::lock_guard lock(m_mutex);
    if (!m_running)
        return false;
    // m_done counts finished devices, failed ones included.
    message = QStringLiteral("A retrieval is running already (%1 of %2 devices done). Please wait until it "
                             "finishes, or stop it first.")
                  .arg(m_done)
                  .arg(m_tasks.size());
    return true;
}

int CSeedRouterAssistant::GetTaskCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_tasks.size());
}

void CSeedRouterAssistant::JoinFinishedWorkers()
{
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(m_mutex);
        // Threads are joined outside m_mutex because an ending worker takes that lock, and joining
        // under it could deadlock.
        workers.swap(m_workers);
    }
    for (std::thread& t : workers) {
        // A thread cannot join itself (std::thread::join throws), so this one is detached instead.
        if (t.get_id() == std::this_thread::get_id())
            t.detach(); // a shower starting the next run from its finish report: this thread ends now
        else if (t.joinable())
            t.join();
    }
}

bool CSeedRouterAssistant::StartSeedRouterTask(CResultShower* shower, bool clearTasks)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_running)
            return false;
    }
    // Joining happens without the lock, so m_running is checked again once the lock is retaken.
    JoinFinishedWorkers();
    std::lock_guard lock(m_mutex);
    if (m_running)
        return false;
    m_shower = shower;
    // Run refuses to start unless this flag is set, and Run clears it, so each run needs its own
    // StartSeedRouterTask.
    m_prepared = true;
    if (clearTasks)
        m_tasks.clear();
    return true;
}

void CSeedRouterAssistant::AddRetriveTask(int deviceIndex, unsigned flags, const QString& device, const QString& address,
                                          const QStringList& commands, const std::vector<CNCTEntry>& tables,
                                          const QString& credentialRef)
{
    Task t;
    t.deviceIndex = deviceIndex;
    t.flags = flags;
    t.device = device;
    t.address = address;
    t.commands = commands;
    t.tables = tables;
    // The setting is resolved by host name when the task is queued. A device missing from the
    // inventory is still queued, with haveSetting false, and RunOne reports all its items failed.
    t.haveSetting = LIVEUTIL::GetDeviceSettingFromHostname(device, t.setting);
    // The given credential entry replaces the device's user name and key file. If the entry is not
    // in the current network data, only the reference changes.
    if (t.haveSetting && !credentialRef.isEmpty()) {
        t.setting.setCredentialRef(credentialRef);
        if (const auto gni = GetCurrentGNI(false))
            if (const CredentialEntry* c = gni->GetCredential(credentialRef)) {
                t.setting.setUsername(c->username);
                t.setting.setIdentityFile(c->identityFile);
            }
    }
    std::lock_guard lock(m_mutex);
    // Tasks added while a run is going are dropped, so workers index a list that does not change
    // under them.
    if (!m_running)
        m_tasks.push_back(std::move(t));
}

void CSeedRouterAssistant::SetCurrentDataSet(const QString& dataFolderPath)
{
    std::lock_guard lock(m_mutex);
    // Ignored during a run, so every device of a run writes into one folder.
    if (!m_running)
        m_dataSet = dataFolderPath;
}

QString CSeedRouterAssistant::GetCurrentDataSet() const
{
    std::lock_guard lock(m_mutex);
    return m_dataSet;
}

bool CSeedRouterAssistant::Run(int threads, bool wait, bool stopOnFailure)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_running || !m_prepared)
            return false;
    }
    JoinFinishedWorkers();
    // Read once before locking; workers use this copy.
    const QString configRoot = KvRoot::Instance()->GetConfigRootFolder();
    {
        std::lock_guard lock(m_mutex);
        m_running = true;
        m_prepared = false;
        m_stopOnFailure = stopOnFailure;
        m_next = 0;
        m_done = 0;
        m_stop = false;
        m_concurrent = 0;
        m_peak = 0;
        m_configRoot = configRoot;
        // The worker count is capped by the task count: 8 threads with 3 tasks give 3 workers.
        // With no tasks, one worker still starts so that OnAllFinished is reported.
        const int n = std::clamp(threads, 1, std::max(1, static_cast<int>(m_tasks.size())));
        m_activeWorkers = n;
        // Workers start while m_mutex is held, so each first waits here until all run state is
        // set.
        for (int i = 0; i < n; ++i)
            m_workers.emplace_back(&CSeedRouterAssistant::Worker, this);
    }
    if (wait)
        WaitForFinished(INT32_MAX);
    return true;
}

void CSeedRouterAssistant::AsynStopTask()
{
    // Set first, so no worker takes another task. The registered tokens are then copied under the
    // lock and cancelled outside it.
    m_stop = true;
    std::vector<CCancelToken> tokens;
    {
        std::lock_guard lock(m_mutex);
        tokens = m_activeTokens;
    }
    for (const CCancelToken& t : tokens)
        t.Cancel();
}

bool CSeedRouterAssistant::WaitForFinished(int timeoutMs)
{
    {
        std::unique_lock lock(m_mutex);
        // Returns false on timeout without joining, leaving the workers in m_workers.
        if (!m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this]() { return !m_running; }))
            return false;
    }
    JoinFinishedWorkers();
    return true;
}

void CSeedRouterAssistant::Worker()
{
    for (;;) {
        Task task;
        CCancelToken cancel;
        {
            std::lock_guard lock(m_mutex);
            // After a stop, the remaining tasks are never taken and get no reports.
            if (m_stop || m_next >= m_tasks.size())
                break;
            // The task is copied, so it stays usable after the lock is released.
            task = m_tasks[m_next++];
            // Registered so that AsynStopTask can cancel this device's session.
            m_activeTokens.push_back(cancel);
        }
        const int now = ++m_concurrent;
        // Raises m_peak to now unless another worker already set a higher value. On failure
        // compare_exchange_weak reloads peak, so with two workers at 1 and 2 the peak ends at 2.
        for (int peak = m_peak.load(); now > peak && !m_peak.compare_exchange_weak(peak, now);) {
        }
        Report([&](CResultShower& s) { s.OnDeviceStarted(task.deviceIndex, task.device); });
        const bool ok = RunOne(task, cancel);
        Report([&](CResultShower& s) { s.OnDeviceFinished(task.deviceIndex, task.device, ok); });
        --m_concurrent;
        bool stopRun = false;
        {
            std::lock_guard lock(m_mutex);
            ++m_done;
            // The token is unregistered by identity, since several workers' tokens share the list.
            for (auto it = m_activeTokens.begin(); it != m_activeTokens.end(); ++it)
                if (it->SameAs(cancel)) {
                    m_activeTokens.erase(it);
                    break;
                }
            stopRun = !ok && m_stopOnFailure;
        }
        // Called after the lock is released, because AsynStopTask takes m_mutex itself.
        if (stopRun)
            AsynStopTask();
    }
    bool last = false;
    {
        std::lock_guard lock(m_mutex);
        // Only the worker that brings the count to zero goes on, so the end is handled once per
        // run.
        last = --m_activeWorkers == 0;
    }
    if (!last)
        return;
    // The last worker out reports the end, exactly once per run, before the run counts as over
    // (so whoever waits for the end has seen the report).
    CResultShower* shower = nullptr;
    {
        std::lock_guard lock(m_mutex);
        shower = m_shower;
    }
    if (shower) {
        std::lock_guard lock(m_reportMutex);
        shower->OnAllFinished();
    }
    {
        std::lock_guard lock(m_mutex);
        // Cleared only after OnAllFinished returns, and the waiters are woken after the lock is
        // released.
        m_running = false;
    }
    m_cv.notify_all();
}

bool CSeedRouterAssistant::RunOne(const Task& task, const CCancelToken& cancel)
{
    // Copied once, so the whole device uses the folder and the config root captured when the run
    // started.
    QString dataSet, configRoot;
    {
        std::lock_guard lock(m_mutex);
        dataSet = m_dataSet;
        configRoot = m_configRoot;
    }
    // The device log: the session's text and our notes, passed on in pieces.
    std::string pending;
    // Notes and the session transcript share one buffer. flushLog sends it as a single
    // AppendDeviceLog call, keeping the two in the order they happened.
    auto note = [&](const QString& text) { pending += text.toStdString(); };
    auto flushLog = [&]() {
        if (pending.empty())
            return;
        const QString text = QString::fromUtf8(pending);
        pending.clear();
        Report([&](CResultShower& s) { s.AppendDeviceLog(task.device, text); });
    };

    // What this device is asked for, in the order it is done.
    std::vector<unsigned> tables;
    for (unsigned bit : kTableOrder)
        if (task.flags & bit)
            tables.push_back(bit);
    const bool updateBaseline = task.flags & RetrieveFlag::UpdateBaseline;
    int failures = 0;
    // Gives every requested item a failed result so that the shower has an answer for each row.
    // Procedure files get status 0 here.
    auto failEverything = [&](const QString& why) {
        note(QStringLiteral("%1\n").arg(why));
        for (unsigned bit : tables)
            Report([&](CResultShower& s) { s.ShowRetrievalResult(task.deviceIndex, bit, false); });
        if (updateBaseline)
            Report([&](CResultShower& s) { s.ShowRetrievalResult(task.deviceIndex, RetrieveFlag::UpdateBaseline, false); });
        for (const QString& c : task.commands)
            Report([&](CResultShower& s) { s.ShowCliCommandResult(task.device, c, false); });
        for (const CNCTEntry& e : task.tables) {
            const QString path = DataFolderLayout::ProcedureFile(dataSet, task.device, e.alias);
            Report([&](CResultShower& s) { s.ShowSavedFileResult(task.device, path, 0); });
        }
        flushLog();
        return false;
    };

    note(QStringLiteral("=== %1: retrieval started %2 ===\n").arg(task.device, Now()));
    if (!task.haveSetting)
        return failEverything(QStringLiteral("%1 is not in the inventory of this workspace.").arg(task.device));
    // mkpath also creates the data folder when it is missing.
    if (dataSet.isEmpty() || !QDir().mkpath(dataSet))
        return failEverything(QStringLiteral("No DataFolder to write into (\"%1\").").arg(dataSet));

    CCliSession session(task.setting, task.address, cancel);
    session.SetTranscript([&](const std::string& text) { pending += text; });
    const CTransportParams& p = session.Params();
    note(QStringLiteral("Connecting to %1 port %2 (%3) as %4...\n")
             .arg(p.host)
             .arg(p.port)
             .arg(p.protocol == AccessProtocol::Telnet ? QStringLiteral("telnet") : QStringLiteral("ssh"), p.username));
    flushLog();
    QString error;
    if (!session.Open(error)) {
        // A login cut short by a stop reports no per-item failures, because nothing more is
        // reported after a stop.
        if (cancel.IsCancelled() || m_stop) {
            note(QStringLiteral("\nStopped before the login completed.\n"));
            flushLog();
            return false;
        }
        return failEverything(QStringLiteral("\nLogin failed: %1").arg(error));
    }
    note(QStringLiteral("\n"));
    flushLog();

    // Runs one command while the session lasts; after a stop nothing more is reported.
    bool stopped = false;
    // Once stopped stays set, every later call fails without sending anything. The stop is checked
    // both before and after the command, and the error note is left out after a stop.
    auto run = [&](const QString& command, std::string& out, QString& why) {
        if (stopped || cancel.IsCancelled() || m_stop) {
            stopped = true;
            return false;
        }
        const bool ok = session.RunCommand(command, out, why);
        if (cancel.IsCancelled() || m_stop)
            stopped = true;
        if (!ok && !why.isEmpty() && !stopped)
            note(QStringLiteral("\n[%1]\n").arg(why));
        // The log is flushed after each command, so the device log grows while the device works.
        flushLog();
        return ok;
    };

    std::string config;
    bool haveConfig = false;
    for (unsigned bit : tables) {
        const QString cmd = task.setting.getRetrievalCommand(bit);
        bool ok = false;
        // A table with no command counts as a failure: ok stays false.
        if (cmd.isEmpty()) {
            note(QStringLiteral("[%1 has no %2 to retrieve.]\n").arg(task.device, TableName(bit)));
        } else {
            std::string out;
            ok = run(cmd, out, error);
            if (stopped)
                break;
            if (ok) {
                const QString path = DataFolderLayout::RetrievalFile(dataSet, task.device, bit);
                ok = WriteFileAtomically(path, QByteArray::fromStdString(out), error);
                if (!ok)
                    note(QStringLiteral("[%1]\n").arg(error));
                // haveConfig follows the file write. A configuration fetched but not saved makes
                // the baseline fail rather than fetch again.
                if (bit == RetrieveFlag::Config) {
                    config = out;
                    haveConfig = ok;
                }
            }
        }
        failures += ok ? 0 : 1;
        Report([&](CResultShower& s) { s.ShowRetrievalResult(task.deviceIndex, bit, ok); });
    }
    if (updateBaseline && !stopped) {
        bool ok = haveConfig;
        // The configuration is fetched for the baseline only when it was not asked for as a table.
        // If it was asked for and failed, the baseline fails too.
        if (!haveConfig && !(task.flags & RetrieveFlag::Config))
            ok = run(task.setting.getRetrievalCommand(RetrieveFlag::Config), config, error);
        if (!stopped) {
            // The baseline goes under the config root captured by Run, not into the data folder.
            if (ok && configRoot.isEmpty()) {
                ok = false;
                note(QStringLiteral("[No workspace is open: the baseline configuration was not updated.]\n"));
            } else if (ok) {
                ok = WriteFileAtomically(DataFolderLayout::BaselineFile(configRoot, task.device),
                                         QByteArray::fromStdString(config), error);
                note(ok ? QStringLiteral("[Baseline configuration of %1 updated.]\n").arg(task.device)
                        : QStringLiteral("[%1]\n").arg(error));
            }
            failures += ok ? 0 : 1;
            Report([&](CResultShower& s) { s.ShowRetrievalResult(task.deviceIndex, RetrieveFlag::UpdateBaseline, ok); });
        }
    }
    for (const QString& cmd : task.commands) {
        if (stopped)
            break;
        std::string out;
        bool ok = run(cmd, out, error);
        if (stopped)
            break;
        // The output is kept even when the device rejected the command: it says why.
        const QString path = DataFolderLayout::CommandFile(dataSet, task.device, cmd);
        bool written = false;
        // A rejected command with output still gets its file. It is reported as a CLI failure, and
        // its saved file with status 0. A successful command gets status 1.
        if (!out.empty() || ok) {
            written = WriteFileAtomically(path, QByteArray::fromStdString(out), error);
            if (!written)
                note(QStringLiteral("[%1]\n").arg(error));
        }
        ok = ok && written;
        failures += ok ? 0 : 1;
        Report([&](CResultShower& s) { s.ShowCliCommandResult(task.device, cmd, ok); });
        if (written)
            Report([&](CResultShower& s) { s.ShowSavedFileResult(task.device, path, ok ? 1 : 0); });
    }
    for (const CNCTEntry& e : task.tables) {
        if (stopped)
            break;
        const QString path = DataFolderLayout::ProcedureFile(dataSet, task.device, e.alias);
        // An entry without commands is reported not applicable (-1) and is not counted as a
        // failure.
        if (e.commands.isEmpty()) {
            Report([&](CResultShower& s) { s.ShowSavedFileResult(task.device, path, -1); });
            continue;
        }
        std::string all;
        bool ok = true;
        // One failed command fails the whole procedure table, but the rest still run and the file
        // is still written.
        for (const QString& cmd : e.commands) {
            std::string out;
            const bool one = run(cmd, out, error);
            if (stopped)
                break;
            ok = ok && one;
            // Each command's output follows a "### <command>" line.
            all += "### " + cmd.toStdString() + "\n" + out + "\n";
        }
        // A stop inside a procedure leaves its file unwritten.
        if (stopped)
            break;
        if (!WriteFileAtomically(path, QByteArray::fromStdString(all), error)) {
            note(QStringLiteral("[%1]\n").arg(error));
            ok = false;
        }
        failures += ok ? 0 : 1;
        Report([&](CResultShower& s) { s.ShowSavedFileResult(task.device, path, ok ? 1 : 0); });
    }
    // A stopped device returns false without the failure count and without the finished line.
    if (stopped) {
        note(QStringLiteral("\n=== %1: stopped %2 ===\n").arg(task.device, Now()));
        flushLog();
        session.Close();
        return false;
    }
    session.Close();
    note(QStringLiteral("\n=== %1: retrieval finished %2, %3 ===\n")
             .arg(task.device, Now(), failures ? QStringLiteral("%1 failed").arg(failures) : QStringLiteral("all succeeded")));
    flushLog();
    // Counts tables, baseline, commands and procedures together, so "2 failed" in the log can mix
    // kinds.
    return failures == 0;
}
