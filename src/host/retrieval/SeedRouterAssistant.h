#pragma once
// The retrieval assistant: logs into devices on its own threads (at most the requested number
// at once), runs each device's retrievals, CLI commands and command procedures, writes the
// results into the current data set (a data folder, docs/datafolder-layout.md) and reports
// through a CResultShower. One run at a time per process.
#include "ResultShower.h"

#include "../cli/DeviceAccess.h"
#include "../netdata/NetworkData.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A named command procedure: the commands run for it, their output saved in one file.
struct CNCTEntry {
    QString alias;
    QStringList commands;
};

class CSeedRouterAssistant {
public:
    static CSeedRouterAssistant* instance();

    // True while a run is in progress; `message` then says so, for the user.
    bool IsRunning(QString& message) const;
    bool IsRunning() const;
    // Prepares a new run reported to `shower` (not owned; must outlive the run). With
    // `clearTasks` the devices of the last run are dropped. False while a run is in progress.
    bool StartSeedRouterTask(CResultShower* shower, bool clearTasks);
    // Adds a device. `flags` are RetrieveFlag bits; `address` overrides the management
    // address and `credentialRef` the inventory's credential entry when not empty. The
    // device's setting is read from the inventory now.
    void AddRetriveTask(int deviceIndex, unsigned flags, const QString& device, const QString& address,
                        const QStringList& commands, const std::vector<CNCTEntry>& tables,
                        const QString& credentialRef);
    // The data folder results are written to.
    void SetCurrentDataSet(const QString& dataFolderPath);
    QString GetCurrentDataSet() const;
    // Starts the run on up to `threads` threads and returns at once (or, with `wait`, when the
    // run has ended). With `stopOnFailure` the first device that fails stops the run. False
    // when no run was prepared or one is in progress.
    bool Run(int threads, bool wait, bool stopOnFailure);
    // Asks the run to stop: devices not started are skipped, sessions in progress are cut.
    // Returns at once; OnAllFinished follows.
    void AsynStopTask();
    // Waits until the run has ended and its threads are gone; false on time-out.
    bool WaitForFinished(int timeoutMs);

    // The most devices worked on at the same time in the last run.
    int GetPeakConcurrency() const { return m_peak.load(); }
    int GetTaskCount() const;

private:
    struct Task {
        int deviceIndex = 0;
        unsigned flags = 0;
        QString device;
        QString address;
        QStringList commands;
        std::vector<CNCTEntry> tables;
        bool haveSetting = false;
        DeviceSetting setting;
    };
    CSeedRouterAssistant() = default;
    ~CSeedRouterAssistant();
    void Worker();
    bool RunOne(const Task& task, const CCancelToken& cancel);
    void JoinFinishedWorkers();
    // Reports go out one at a time.
    template <class F> void Report(F&& f);

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    CResultShower* m_shower = nullptr;
    bool m_prepared = false;
    bool m_running = false;
    bool m_stopOnFailure = false;
    std::vector<Task> m_tasks;
    std::size_t m_next = 0;
    int m_done = 0;
    int m_activeWorkers = 0;
    QString m_dataSet;
    QString m_configRoot;
    std::vector<CCancelToken> m_activeTokens;
    std::vector<std::thread> m_workers;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_concurrent{0};
    std::atomic<int> m_peak{0};
    std::recursive_mutex m_reportMutex;
};
