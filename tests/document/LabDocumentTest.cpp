// The change document of a change carried out on the in-process lab: benchmarks retrieved
// before and after a configlet sent over a CLI session, then compared in the document. Real
// device output carries lines that change on every read (time stamps, byte counts): only the
// configlet's lines may show as changes.
#include "DocTestUtil.h"
#include "LabFixture.h"

#include "document/ChangeDocument.h"
#include "document/DataFolderConfigDiff.h"

#include "cli/CliSession.h"
#include "datafolder/KvDataFolderManager.h"
#include "retrieval/DataFolderLayout.h"
#include "retrieval/SeedRouterAssistant.h"

#include "CMCommonUtil.h"

#include <QFileInfo>

namespace {

using namespace accesstest;

// Fixture that runs the lab from LabAccess and also moves the task temp root into the fixture's
// scratch folder. Each test creates m_task itself.
class LabDocument : public LabAccess {
protected:
    void SetUp() override
    {
        LabAccess::SetUp();
        // The previous temp root is kept so TearDown can restore it after the task is gone.
        m_oldTemp = CZChange::GetTempRoot();
        CZChange::SetTempRoot(m_dir.path());
    }
    void TearDown() override
    {
        // The retrieval assistant is a shared instance. It is stopped and waited for before the
        // task is released, and the temp root is restored only after the task is destroyed.
        CSeedRouterAssistant::instance()->AsynStopTask();
        CSeedRouterAssistant::instance()->WaitForFinished(20000);
        m_task.reset();
        CZChange::SetTempRoot(m_oldTemp);
        LabAccess::TearDown();
    }

    // A benchmark of the task's devices' configurations into a new data folder of the task.
    QString Benchmark(const QString& name, const SYSTEMTIME& time)
    {
        // If the folder cannot be created, the failure is recorded and an empty path is returned
        // without starting a retrieval.
        KvDataFolder* folder = nullptr;
        QString error;
        EXPECT_TRUE(KvDataFolderManager::Instance()->AddCatalogDataFolder(
            KvDataFolder::TypeBenchmark, m_task->GetChangeDataFolderPath(), m_task->GetChangeName(), name, folder, &error))
            << error.toStdString();
        if (!folder)
            return QString();
        CResultShower shower;
        CSeedRouterAssistant* a = CSeedRouterAssistant::instance();
        // Each device in the task's list gets a configuration retrieval with its own increasing
        // index. The data set is pointed at the new folder before the run starts.
        EXPECT_TRUE(a->StartSeedRouterTask(&shower, true));
        int i = 0;
        for (const QString& device : m_task->GetDeviceList())
            a->AddRetriveTask(i++, RetrieveFlag::Config, device, {}, {}, {}, {});
        a->SetCurrentDataSet(folder->GetDataFolderPath());
        EXPECT_TRUE(a->Run(2, true, false));
        // The wait allows up to 60 seconds for all retrievals to finish.
        EXPECT_TRUE(a->WaitForFinished(60000));
        CBenchmarkInfo info;
        info.SetExecutor("lab");
        info.SetDataFolderName(name);
        // A device's result counts as succeeded only when its configuration file exists in the
        // folder after the run, so the benchmark record reports what was actually retrieved.
        for (const QString& device : m_task->GetDeviceList()) {
            const bool ok = QFileInfo(DataFolderLayout::RetrievalFile(folder->GetDataFolderPath(), device,
                                                                      RetrieveFlag::Config)).isFile();
            EXPECT_TRUE(ok) << device.toStdString();
            info.AddNewResult(device, {{"Retrieve Configuration File", ok ? COMMAND_RESULT_SUCCEEDED : COMMAND_RESULT_FAILED}});
        }
        EXPECT_TRUE(m_task->AddBenchmarkInfo(info, time, QString()));
        return folder->GetDataFolderPath();
    }

    std::unique_ptr<CZChange> m_task;
    QString m_oldTemp;
};

} // namespace

TEST_F(LabDocument, ComparisonShowsOnlyTheConfigletOnALabRouter)
{
    ASSERT_TRUE(StartLab(LabText(1, 1)));
    m_task = std::make_unique<CZChange>();
    ASSERT_TRUE(m_task->Create(QString(), QString(), true));
    m_task->SetChangeName("Loopback for monitoring");
    for (const char* d : {"R1", "SW1"})
        ASSERT_TRUE(m_task->AddDeviceToCategory("Change1", DEVICE_ROLE_CHANGE, d));
    // The configlet wraps three configuration lines between configure terminal and end. Only those
    // three lines should later appear as added lines.
    const QString configlet = "configure terminal\ninterface Loopback7\n ip address 10.7.7.7 255.255.255.255\n"
                              " description monitoring\nend\n";
    ASSERT_TRUE(m_task->BatchApplyConfigLet("Change1", {"R1"}, configlet, 1, 0, CONFIG_TYPE_CONFIGLET, 0));

    const QString before = Benchmark("before", doctest::Utc(2024, 3, 4, 9, 0, 0));

    // The configlet, line by line, over a real session.
    CCliSession session(Setting("R1"));
    QString error;
    ASSERT_TRUE(session.Open(error)) << error.toStdString();
    // Empty lines are dropped before sending. Every remaining line must succeed on the session,
    // and the session is closed before the counts are recorded.
    const StringList lines = m_task->GetConfigLet("Change1", "R1").GetNonEmptyConfig(CONFIG_TYPE_CONFIGLET);
    for (const QString& line : lines) {
        std::string out;
        ASSERT_TRUE(session.RunCommand(line, out, error)) << line.toStdString() << ": " << error.toStdString();
    }
    session.Close();
    // The execution count is the number of lines actually sent, which is five for this configlet.
    ASSERT_TRUE(m_task->SetConfigExecCount(static_cast<int>(lines.size()), "Change1", "R1", CONFIG_TYPE_CONFIGLET));
    ASSERT_TRUE(m_task->SetCfgChgExecStatus(EXEC_STATUS_CONFIGLET_DONE, "Change1", "R1"));
    doctest::AddExecution(*m_task, doctest::Utc(2024, 3, 4, 10, 0, 0));

    const QString after = Benchmark("after", doctest::Utc(2024, 3, 4, 11, 0, 0));

    // The diffs are read by index, R1 first and SW1 second, which matches the order of the device
    // list passed in.
    const auto diffs = DiffDataFolderConfigs(before, after, {"R1", "SW1"});
    ASSERT_EQ(diffs.size(), 2u);
    EXPECT_EQ(diffs[0].state, DeviceConfigDiff::State::Changed);
    EXPECT_EQ(diffs[0].removed, 0);
    // Added lines are trimmed because the interface's sub-lines carry leading spaces, e.g. " ip
    // address ..." becomes "ip address ...".
    QStringList added;
    for (const auto& l : diffs[0].lines)
        added << l.text.trimmed();
    EXPECT_TRUE(added.contains("interface Loopback7")) << added.join(" | ").toStdString();
    EXPECT_TRUE(added.contains("ip address 10.7.7.7 255.255.255.255")) << added.join(" | ").toStdString();
    EXPECT_TRUE(added.contains("description monitoring")) << added.join(" | ").toStdString();
    EXPECT_EQ(diffs[1].state, DeviceConfigDiff::State::Unchanged);

    // The document compares the two benchmark folders given in dataFolderPath1 and
    // dataFolderPath2, and the template turns on only three parameters.
    ChangeDocumentOptions o;
    o.docTemplate = doctest::TemplateWith({1700, 1702, 1704});
    o.outputPath = m_dir.file("doc/ChangeDoc.docx");
    o.dataFolderPath1 = before;
    o.dataFolderPath2 = after;
    ChangeDocumentResult r;
    ASSERT_TRUE(ProduceChangeDocument(*m_task, o, &r)) << r.error.toStdString();
    EXPECT_TRUE(r.warnings.isEmpty()) << r.warnings.join("; ").toStdString();
    const QString text = doctest::DocumentText(r.documentPath);
    // Exactly the three configlet lines: the bare "!" the device prints around a new interface
    // is no change of its own.
    EXPECT_EQ(diffs[0].added, 3) << added.join(" | ").toStdString();
    // The document's summary line must carry the same counts as the direct diff: 3 lines added and
    // 0 removed.
    EXPECT_TRUE(text.contains("R1: 3 lines added, 0 removed")) << text.toStdString();
    EXPECT_TRUE(text.contains("interface Loopback7"));
    EXPECT_TRUE(text.contains("Configlet Executed"));
}
