// The retrieval assistant against the lab: many devices on a few threads, failures that stay
// with their device, one finish report, a stop in the middle, results in the data folder.
#include "LabFixture.h"
#include "datafolder/KvDataFolderManager.h"
#include "retrieval/DataFolderLayout.h"
#include "retrieval/SeedRouterAssistant.h"

#include "Baseline.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <atomic>
#include <map>
#include <set>

namespace {

using namespace accesstest;

// Records every report; fails the test if two reports ever overlap.
class RecordingShower : public CResultShower {
public:
    // Each report method wraps its map update in Enter and Leave. The maps are plain containers
    // with no lock, so two reports running at once would race; Enter records that case in
    // overlapped, which the tests check after the run. A later report for the same key overwrites
    // the earlier one.
    void ShowCliCommandResult(const QString& device, const QString& command, bool ok) override
    {
        Enter();
        commands[{device, command}] = ok;
        Leave();
    }
    void ShowSavedFileResult(const QString& device, const QString& path, int status) override
    {
        Enter();
        // Keyed by path alone. The tests expect 1 where the command or procedure succeeded and 0
        // where it failed, and a file may exist with status 0.
        files[path] = status;
        Leave();
    }
    void ShowRetrievalResult(int index, unsigned flag, bool ok) override
    {
        Enter();
        // One entry per task index and single flag bit, so the tests look up each bit separately.
        // retrievalReports counts every call, including repeats of a key, so it can grow past
        // retrievals.size().
        retrievals[{index, flag}] = ok;
        ++retrievalReports;
        Leave();
    }
    void AppendDeviceLog(const QString& device, const QString& text) override
    {
        Enter();
        logs[device] += text;
        Leave();
    }
    void OnAllFinished() override
    {
        Enter();
        // Every run is expected to report this exactly once, whether it ends normally, is stopped
        // or has no tasks.
        ++finished;
        Leave();
    }
    int GetTaskType() override { return 4; }
    void OnDeviceStarted(int, const QString& device) override
    {
        Enter();
        started.insert(device);
        Leave();
    }

    void Enter()
    {
        // exchange returns the previous value, so finding true means another report was still
        // between its own Enter and Leave.
        if (inside.exchange(true))
            overlapped = true;
    }
    void Leave() { inside = false; }

    std::map<std::pair<QString, QString>, bool> commands;
    std::map<QString, int> files;
    std::map<std::pair<int, unsigned>, bool> retrievals;
    std::map<QString, QString> logs;
    std::set<QString> started;
    std::atomic<int> finished{0};
    std::atomic<int> retrievalReports{0}; // may be read while the run goes on
    std::atomic<bool> inside{false};
    std::atomic<bool> overlapped{false};
};

class LabRetrieval : public LabAccess {
protected:
    // Registers a data folder under the scratch directory's task/data path. When the manager
    // leaves f null, the failure and its error text are reported, and an empty path is returned.
    QString NewDataFolder(const QString& name)
    {
        KvDataFolder* f = nullptr;
        QString error;
        EXPECT_TRUE(KvDataFolderManager::Instance()->AddCatalogDataFolder(7, m_dir.file("task/data"), "Task", name, f, &error))
            << error.toStdString();
        return f ? f->GetDataFolderPath() : QString();
    }
    // The assistant is stopped and awaited before the logs are read, because its workers may still
    // be appending to m_shower.logs. The device logs are then collected, so the secret check also
    // covers log text. The base TearDown runs last.
    void TearDown() override
    {
        CSeedRouterAssistant::instance()->AsynStopTask();
        CSeedRouterAssistant::instance()->WaitForFinished(20000);
        for (const auto& [device, text] : m_shower.logs)
            Collect(text.toStdString());
        ExpectNoSecretAnywhere();
        LabAccess::TearDown();
    }
    RecordingShower m_shower;
};

// With three bits, each task built with kTables makes up to three retrieval reports. This gives
// the 12 × 3 bound in the stop test.
constexpr unsigned kTables = RetrieveFlag::Config | RetrieveFlag::Route | RetrieveFlag::Arp;

TEST_F(LabRetrieval, TwentyDevicesOnFourThreadsWithTwoFailing)
{
    // The timing is copied, changed and set back on the shared CDeviceAccess, which the
    // assistant's sessions read. With the shorter login step, R13's silent login gives up after
    // 1.5 s.
    CCliTiming timing = CDeviceAccess::Instance()->Timing();
    timing.loginStepTimeoutMs = 1500; // R13 never shows a prompt
    CDeviceAccess::Instance()->SetTiming(timing);
    ASSERT_TRUE(StartLab(LabText(20)));
    zclab::Faults refuse;
    refuse.refuseLogin = true;
    SetFaults("R7", refuse);
    zclab::Faults silent;
    silent.noPrompt = true;
    SetFaults("R13", silent);
    const QString folder = NewDataFolder("Before");

    CSeedRouterAssistant* a = CSeedRouterAssistant::instance();
    // The required order is to start the task with its shower, add tasks, set the data folder, and
    // then Run.
    ASSERT_TRUE(a->StartSeedRouterTask(&m_shower, true));
    const QStringList commands{"show version", "show ip interface brief"};
    const std::vector<CNCTEntry> procedures{{"Health", {"show clock", "show version"}}};
    // Task index i is device R(i+1). Retrieval reports are keyed by index, while command, file and
    // log reports are keyed by device name. UpdateBaseline adds the baseline file checked further
    // down.
    for (int i = 0; i < 20; ++i)
        a->AddRetriveTask(i, kTables | RetrieveFlag::UpdateBaseline, QStringLiteral("R%1").arg(i + 1), {}, commands,
                          procedures, {});
    a->SetCurrentDataSet(folder);
    // With false as the second argument, the test expects Run to return while the run is still
    // going, so IsRunning is true and a second start is refused. Tests that pass true check
    // results as soon as Run returns.
    ASSERT_TRUE(a->Run(4, false, false));
    QString message;
    EXPECT_TRUE(a->IsRunning(message));
    EXPECT_TRUE(message.contains("running already"));
    EXPECT_FALSE(a->StartSeedRouterTask(&m_shower, true)); // one run at a time
    ASSERT_TRUE(a->WaitForFinished(60000));

    EXPECT_EQ(m_shower.finished, 1);
    EXPECT_FALSE(m_shower.overlapped);
    // Peak concurrency never exceeds the four threads, and at least two devices must have been
    // worked on at the same time.
    EXPECT_LE(a->GetPeakConcurrency(), 4);
    EXPECT_GE(a->GetPeakConcurrency(), 2);
    EXPECT_EQ(m_shower.started.size(), 20u);
    const QString baseline = KvRoot::Instance()->GetConfigRootFolder();
    for (int i = 0; i < 20; ++i) {
        const QString dev = QStringLiteral("R%1").arg(i + 1);
        // Failures stay with their device: every bit of R7 and R13, including UpdateBaseline, is
        // reported false, and every bit of the other eighteen devices is reported true.
        const bool shouldFail = dev == "R7" || dev == "R13";
        for (unsigned bit : {RetrieveFlag::Config, RetrieveFlag::Route, RetrieveFlag::Arp, RetrieveFlag::UpdateBaseline}) {
            const auto it = m_shower.retrievals.find({i, bit});
            ASSERT_NE(it, m_shower.retrievals.end()) << dev.toStdString() << " bit " << bit;
            EXPECT_EQ(it->second, !shouldFail) << dev.toStdString() << " bit " << bit;
        }
        for (const QString& c : commands)
            EXPECT_EQ((m_shower.commands[{dev, c}]), !shouldFail) << dev.toStdString() << c.toStdString();
        const QString procFile = DataFolderLayout::ProcedureFile(folder, dev, "Health");
        ASSERT_TRUE(m_shower.files.count(procFile)) << procFile.toStdString();
        // A failing device still gets a report for its procedure file, with status 0.
        EXPECT_EQ(m_shower.files[procFile], shouldFail ? 0 : 1);
        const QString config = DataFolderLayout::RetrievalFile(folder, dev, RetrieveFlag::Config);
        EXPECT_EQ(QFileInfo(config).isFile(), !shouldFail) << config.toStdString();
        // Baselines go under the configuration root folder, not under the run's data folder.
        EXPECT_EQ(QFileInfo(DataFolderLayout::BaselineFile(baseline, dev)).isFile(), !shouldFail);
        if (!shouldFail) {
            EXPECT_TRUE(zctest::ReadAll(config).contains(("hostname " + dev).toUtf8()));
            EXPECT_FALSE(zctest::ReadAll(DataFolderLayout::RetrievalFile(folder, dev, RetrieveFlag::Route)).isEmpty());
            const QString versionFile = DataFolderLayout::CommandFile(folder, dev, "show version");
            EXPECT_TRUE(zctest::ReadAll(versionFile).contains("Lab Internetwork Software"));
            EXPECT_EQ(m_shower.files[versionFile], 1);
            EXPECT_TRUE(zctest::ReadAll(procFile).contains("### show clock"));
        }
    }
    // Each failing device's own log gives its own reason, and a working device's log shows the
    // commands actually sent.
    EXPECT_TRUE(m_shower.logs["R7"].contains("Login failed")) << m_shower.logs["R7"].toStdString();
    EXPECT_TRUE(m_shower.logs["R13"].contains("gave no expected prompt")) << m_shower.logs["R13"].toStdString();
    EXPECT_TRUE(m_shower.logs["R1"].contains("show running-config"));
    EXPECT_FALSE(a->IsRunning());
}

TEST_F(LabRetrieval, StopInTheMiddleStillEndsWithOneFinishReport)
{
    // Twelve devices each answer 150 ms late and run on three threads, so the run is still far
    // from done when the stop comes.
    ASSERT_TRUE(StartLab(LabText(12)));
    for (int i = 1; i <= 12; ++i) {
        zclab::Faults slow;
        slow.latencyMs = 150;
        SetFaults("R" + std::to_string(i), slow);
    }
    const QString folder = NewDataFolder("Stopped");
    CSeedRouterAssistant* a = CSeedRouterAssistant::instance();
    ASSERT_TRUE(a->StartSeedRouterTask(&m_shower, true));
    for (int i = 0; i < 12; ++i)
        a->AddRetriveTask(i, kTables, QStringLiteral("R%1").arg(i + 1), {}, {"show version"}, {}, {});
    a->SetCurrentDataSet(folder);
    ASSERT_TRUE(a->Run(3, false, false));
    // Waiting for the first retrieval report makes sure the stop lands in the middle of the run.
    // WaitFor keeps the event loop served while it waits.
    ASSERT_TRUE(WaitFor([&]() { return m_shower.retrievalReports > 0; }, 20000));
    QElapsedTimer t;
    t.start();
    a->AsynStopTask();
    ASSERT_TRUE(a->WaitForFinished(10000));
    // The stop must take effect within 5 s even though devices are in the middle of work.
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_EQ(m_shower.finished, 1);
    EXPECT_LT(m_shower.started.size(), 12u); // devices not started stay untouched
    // A device cut off in the middle reports nothing for what it did not get to.
    EXPECT_LT(m_shower.retrievals.size(), 12u * 3u);

    // The assistant is free again; a new run of nothing still finishes exactly once.
    RecordingShower second;
    ASSERT_TRUE(a->StartSeedRouterTask(&second, true));
    // The assistant singleton is reused with a new shower and no tasks. Passing true lets the
    // finish count be checked right after Run returns.
    ASSERT_TRUE(a->Run(4, true, false));
    EXPECT_EQ(second.finished, 1);
}

TEST_F(LabRetrieval, AsManyWorkersAsThreadsAndDevicesAllow)
{
    ASSERT_TRUE(StartLab(LabText(5)));
    // Devices fewer than threads: one worker per device; threads fewer: one per thread. A slow
    // login takes far longer than starting a worker, so every worker holds a device at once.
    zclab::Faults slow;
    slow.slowLoginMs = 250;
    for (int i = 1; i <= 5; ++i)
        SetFaults("R" + std::to_string(i), slow);
    CSeedRouterAssistant* a = CSeedRouterAssistant::instance();
    const struct {
        int devices, threads, workers;
    } cases[] = {{2, 8, 2}, {5, 3, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.devices << " devices on " << c.threads << " threads");
        // A separate folder per case, named W8 and W3 after the thread count, keeps the cases'
        // results apart.
        const QString folder = NewDataFolder(QStringLiteral("W%1").arg(c.threads));
        // A shower local to each case. m_shower stays empty here, so TearDown collects no logs
        // from this test.
        RecordingShower shower;
        ASSERT_TRUE(a->StartSeedRouterTask(&shower, true));
        for (int i = 0; i < c.devices; ++i)
            a->AddRetriveTask(i, RetrieveFlag::Config, QStringLiteral("R%1").arg(i + 1), {}, {}, {}, {});
        a->SetCurrentDataSet(folder);
        ASSERT_TRUE(a->Run(c.threads, true, false));
        EXPECT_EQ(shower.finished, 1);
        EXPECT_EQ(a->GetPeakConcurrency(), c.workers);
        for (int i = 0; i < c.devices; ++i)
            EXPECT_TRUE((shower.retrievals[{i, RetrieveFlag::Config}])) << i;
    }
}

TEST_F(LabRetrieval, RejectedCommandsKeepTheirOutputAndFail)
{
    ASSERT_TRUE(StartLab(LabText(2)));
    // R2's inventory entry counts a reply that begins "Lab Internetwork" as a refusal: the
    // device's own error list reaches the retrieval, R1 keeps the defaults.
    WriteInventory(AccessProtocol::Ssh, [](DeviceSetting& s) {
        if (s.getHostname() == "R2") {
            ReplyPatterns p;
            // This refusal pattern applies only to R2's setting. R2's "show version" reply starts
            // with "Lab Internetwork", so it counts as refused there but not on R1.
            p.errors.push_back({"Lab Internetwork", {}});
            s.setReplyPatterns(p);
        }
    });
    const QString folder = NewDataFolder("Rejected");
    CSeedRouterAssistant* a = CSeedRouterAssistant::instance();
    ASSERT_TRUE(a->StartSeedRouterTask(&m_shower, true));
    const QStringList commands{"show nonsense", "show version"};
    // A flag of 0 asks for no tables, so the run produces only command reports and command files.
    a->AddRetriveTask(0, 0, "R1", {}, commands, {}, {});
    a->AddRetriveTask(1, 0, "R2", {}, commands, {}, {});
    a->SetCurrentDataSet(folder);
    ASSERT_TRUE(a->Run(2, true, false));
    EXPECT_EQ(m_shower.finished, 1);
    for (const char* dev : {"R1", "R2"}) {
        SCOPED_TRACE(dev);
        // The device's error text is the output: saved, and the command reported as failed.
        const QString bad = DataFolderLayout::CommandFile(folder, dev, "show nonsense");
        EXPECT_FALSE((m_shower.commands[{dev, "show nonsense"}]));
        EXPECT_TRUE(zctest::ReadAll(bad).contains("% Invalid input detected")) << bad.toStdString();
        ASSERT_TRUE(m_shower.files.count(bad));
        EXPECT_EQ(m_shower.files[bad], 0);
        EXPECT_TRUE(m_shower.logs[dev].contains("did not accept \"show nonsense\""));
    }
    const QString v1 = DataFolderLayout::CommandFile(folder, "R1", "show version");
    const QString v2 = DataFolderLayout::CommandFile(folder, "R2", "show version");
    EXPECT_TRUE((m_shower.commands[{"R1", "show version"}]));
    EXPECT_EQ(m_shower.files[v1], 1);
    // R2's "show version" is reported as failed with file status 0, yet the saved file still holds
    // the device's banner: a refusal keeps its output.
    EXPECT_FALSE((m_shower.commands[{"R2", "show version"}]));
    EXPECT_EQ(m_shower.files[v2], 0);
    EXPECT_TRUE(zctest::ReadAll(v2).contains("Lab Internetwork Software"));
}

TEST_F(LabRetrieval, OneThreadForOneDeviceAndUnknownDevices)
{
    // One router and one switch; only SW1 and the name NOPE get tasks, and the run is given eight
    // threads.
    ASSERT_TRUE(StartLab(LabText(1, 1)));
    const QString folder = NewDataFolder("Small");
    CSeedRouterAssistant* a = CSeedRouterAssistant::instance();
    ASSERT_TRUE(a->StartSeedRouterTask(&m_shower, true));
    a->AddRetriveTask(0, RetrieveFlag::Route | RetrieveFlag::Mac, "SW1", {}, {}, {}, {});
    a->AddRetriveTask(1, RetrieveFlag::Config, "NOPE", {}, {"show version"}, {}, {});
    a->SetCurrentDataSet(folder);
    ASSERT_TRUE(a->Run(8, true, false));
    EXPECT_EQ(m_shower.finished, 1);
    EXPECT_FALSE((m_shower.retrievals[{0, RetrieveFlag::Route}])); // a layer-2 switch has no routes
    EXPECT_TRUE((m_shower.retrievals[{0, RetrieveFlag::Mac}]));
    EXPECT_TRUE(QFileInfo(DataFolderLayout::RetrievalFile(folder, "SW1", RetrieveFlag::Mac)).isFile());
    // The device missing from the inventory fails both its retrieval and its command without
    // affecting SW1's task, and its log gives the reason.
    EXPECT_FALSE((m_shower.retrievals[{1, RetrieveFlag::Config}]));
    EXPECT_FALSE((m_shower.commands[{"NOPE", "show version"}]));
    EXPECT_TRUE(m_shower.logs["NOPE"].contains("not in the inventory"));
}

} // namespace
