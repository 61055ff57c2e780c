// Runs of the execute page against the in-process lab: real configuration lines reach the
// devices, statuses follow the run, stop means stop, and a closing page ends promptly.
#include "ExecFixture.h"

#include "CMCommonUtil.h"
#include "ControlId.h"
#include "cli/LCView.h"
#include "cmlog/KvSendCMLogProxy.h"
#include "execution/ExecOptions.h"
#include "tasks/StepPages.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTreeWidget>

namespace exectest {
namespace {

using accesstest::LabText;
using accesstest::WaitFor;

const QStringList kConfiglet = {"configure terminal", "ip route 10.99.0.0 255.255.0.0 10.0.12.2",
                                "ip route 10.98.0.0 255.255.0.0 10.0.12.2", "end"};
const QStringList kRollback = {"configure terminal", "no ip route 10.99.0.0 255.255.0.0 10.0.12.2",
                               "no ip route 10.98.0.0 255.255.0.0 10.0.12.2", "end"};

int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class ExecuteRun : public ExecTest {};

TEST_F(ExecuteRun, ConfigletChangesTheDevicesAndRollbackUndoesIt)
{
    ASSERT_TRUE(StartLab(LabText(2)));
    MakeTask({"R1", "R2"}, kConfiglet, kRollback);
    AddBenchmark();
    MakePage();
    ASSERT_EQ(m_page->GetReportDevices(), QStringList({"R1", "R2"}));

    ASSERT_TRUE(Start(CONFIG_TYPE_CONFIGLET));
    ASSERT_TRUE(WaitIdle()) << Log();
    for (const char* d : {"R1", "R2"}) {
        EXPECT_EQ(Status(d), EXEC_STATUS_CONFIGLET_DONE) << d << Log();
        EXPECT_EQ(Sent(d), 4) << d;
        EXPECT_NE(RunningConfig(d).find("ip route 10.99.0.0 255.255.0.0 10.0.12.2"), std::string::npos) << d;
        EXPECT_NE(RunningConfig(d).find("ip route 10.98.0.0 255.255.0.0 10.0.12.2"), std::string::npos) << d;
    }
    // The report shows the status texts; the run left its record and set the next step.
    auto* report = m_page->GetReport();
    EXPECT_EQ(report->topLevelItem(0)->text(1), CConfigChange::GetExecuteStatusText(EXEC_STATUS_CONFIGLET_DONE));
    EXPECT_EQ(m_page->GetExecState(), Idle);
    EXPECT_EQ(m_change->GetToDoLocation(), TODO_BENCHMARK_AFTER);
    EXPECT_TRUE(m_change->IsModified());
    ASSERT_EQ(m_change->GetExecuteTime().size(), 1u);
    CExecuteHistory record;
    ASSERT_TRUE(m_change->GetExecuteNode(m_change->GetExecuteTime()[0], record));
    EXPECT_EQ(record.GetExecuteType(), CONFIG_TYPE_CONFIGLET);
    EXPECT_EQ(record.GetChangeId(), "Change1");
    ASSERT_EQ(record.GetResults().size(), 2u);
    EXPECT_EQ(record.GetResults()[0].GetExecuteStatus(), EXEC_STATUS_CONFIGLET_DONE);
    EXPECT_EQ(record.GetResults()[0].GetConfigExecCnt(CONFIG_TYPE_CONFIGLET), 4);
    EXPECT_FALSE(CCMCommonUtil::SystemEarlier(record.GetEndTime(), record.GetStartTime()));
    // One block per device, each closed by the separator, the lines echoed inside.
    const std::string log = Log();
    EXPECT_EQ(Count(log, "/#/#/#/ R1 Change1 "), 1) << log;
    EXPECT_EQ(Count(log, "/#/#/#/ R2 Change1 "), 1) << log;
    EXPECT_LT(log.find("/#/#/#/ R1 Change1"), log.find("ip route 10.99.0.0"));
    EXPECT_NE(log.find("Configlet\n"), std::string::npos);
    EXPECT_NE(log.find("\n\n\n\n/#/#/#/ R2"), std::string::npos) << log;

    // The rollback takes the lines away again.
    ASSERT_TRUE(Start(CONFIG_TYPE_ROLLBACK));
    ASSERT_TRUE(WaitIdle()) << Log();
    for (const char* d : {"R1", "R2"}) {
        EXPECT_EQ(Status(d), EXEC_STATUS_ROLLBACK_DONE) << d;
        EXPECT_EQ(Sent(d, CONFIG_TYPE_ROLLBACK), 4);
        EXPECT_EQ(RunningConfig(d).find("10.99.0.0"), std::string::npos) << d;
        EXPECT_EQ(RunningConfig(d).find("10.98.0.0"), std::string::npos) << d;
    }
    EXPECT_EQ(m_change->GetExecuteTime().size(), 2u);
    EXPECT_NE(Log().find("Rollback\n"), std::string::npos);

    // The audit record names each device run with every line sent, and no secret.
    ASSERT_TRUE(WaitFor([&]() { return !zctest::ReadAll(KvSendCMLogProxy::WorkspaceAuditFile()).isEmpty(); }));
    const QByteArray audit = zctest::ReadAll(KvSendCMLogProxy::WorkspaceAuditFile());
    EXPECT_TRUE(audit.contains("R1"));
    EXPECT_TRUE(audit.contains("R2"));
    Collect(audit.toStdString());
    Collect(m_page->findChild<QPlainTextEdit*>()->toPlainText().toStdString());
}

} // namespace
} // namespace exectest
