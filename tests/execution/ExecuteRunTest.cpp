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
#include <QTest>
#include <QPlainTextEdit>
#include <QTreeWidget>

namespace exectest {
namespace {

using accesstest::LabText;
using accesstest::WaitFor;

// Four lines for each device, so a full configlet run sends 4 lines; the rollback removes both
// routes again.
const QStringList kConfiglet = {"configure terminal", "ip route 10.99.0.0 255.255.0.0 10.0.12.2",
                                "ip route 10.98.0.0 255.255.0.0 10.0.12.2", "end"};
const QStringList kRollback = {"configure terminal", "no ip route 10.99.0.0 255.255.0.0 10.0.12.2",
                               "no ip route 10.98.0.0 255.255.0.0 10.0.12.2", "end"};

// Counts occurrences, overlapping ones included, because the next search starts one character
// after each hit; for example, "aa" occurs 3 times in "aaaa".
int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class ExecuteRun : public ExecTest {};

// A configlet run followed by a rollback on two devices: lines reach the devices, statuses follow
// each run, and the run record, the log blocks and the audit file hold the run.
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
        // All 4 configlet lines of each device went out, and both routes appear in its running
        // configuration.
        EXPECT_EQ(Sent(d), 4) << d;
        EXPECT_NE(RunningConfig(d).find("ip route 10.99.0.0 255.255.0.0 10.0.12.2"), std::string::npos) << d;
        EXPECT_NE(RunningConfig(d).find("ip route 10.98.0.0 255.255.0.0 10.0.12.2"), std::string::npos) << d;
    }
    // The report shows the status texts; the run left its record and set the next step.
    auto* report = m_page->GetReport();
    EXPECT_EQ(report->topLevelItem(0)->text(1), CConfigChange::GetExecuteStatusText(EXEC_STATUS_CONFIGLET_DONE));
    EXPECT_EQ(m_page->GetExecState(), CDlgZChangeExecute::Idle);
    // The finished run leaves the page idle and the task modified, and it moves the to-do marker
    // to the after-run benchmark.
    EXPECT_EQ(m_change->GetToDoLocation(), TODO_BENCHMARK_AFTER);
    EXPECT_TRUE(m_change->IsModified());
    ASSERT_EQ(m_change->GetExecuteTime().size(), 1u);
    CExecuteHistory record;
    // The only record is looked up by its time; it holds one result per device, and each result
    // counts the 4 configlet lines.
    ASSERT_TRUE(m_change->GetExecuteNode(m_change->GetExecuteTime()[0], record));
    EXPECT_EQ(record.GetExecuteType(), CONFIG_TYPE_CONFIGLET);
    EXPECT_EQ(record.GetChangeId(), "Change1");
    ASSERT_EQ(record.GetResults().size(), 2u);
    EXPECT_EQ(record.GetResults()[0].GetExecuteStatus(), EXEC_STATUS_CONFIGLET_DONE);
    EXPECT_EQ(record.GetResults()[0].GetConfigExecCnt(CONFIG_TYPE_CONFIGLET), 4);
    // The record's end time is not earlier than its start time.
    EXPECT_FALSE(CCMCommonUtil::SystemEarlier(record.GetEndTime(), record.GetStartTime()));
    // One block per device, each closed by the separator, the lines echoed inside.
    const std::string log = Log();
    EXPECT_EQ(Count(log, "/#/#/#/ R1 Change1 "), 1) << log;
    EXPECT_EQ(Count(log, "/#/#/#/ R2 Change1 "), 1) << log;
    // R1's block header comes before the first route line it echoes.
    EXPECT_LT(log.find("/#/#/#/ R1 Change1"), log.find("ip route 10.99.0.0"));
    EXPECT_NE(log.find("Configlet\n"), std::string::npos);
    // R1's block ends in blank lines directly before R2's header, so the four newlines sit right
    // in front of it.
    EXPECT_NE(log.find("\n\n\n\n/#/#/#/ R2"), std::string::npos) << log;

    // The rollback takes the lines away again.
    ASSERT_TRUE(Start(CONFIG_TYPE_ROLLBACK));
    ASSERT_TRUE(WaitIdle()) << Log();
    for (const char* d : {"R1", "R2"}) {
        EXPECT_EQ(Status(d), EXEC_STATUS_ROLLBACK_DONE) << d;
        // Sent with the rollback type counts the rollback lines separately from the configlet
        // lines.
        EXPECT_EQ(Sent(d, CONFIG_TYPE_ROLLBACK), 4);
        EXPECT_EQ(RunningConfig(d).find("10.99.0.0"), std::string::npos) << d;
        EXPECT_EQ(RunningConfig(d).find("10.98.0.0"), std::string::npos) << d;
    }
    // The rollback run adds a second record.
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


TEST_F(ExecuteRun, FinishedAndEmptyDevicesAreNotLoggedInto)
{
    ASSERT_TRUE(StartLab(LabText(3)));
    MakeTask({"R1", "R2", "R3"}, kConfiglet, kRollback);
    // R2's configlet holds only blank lines, so it counts as empty.
    SetLines("R2", {"", "   ", ""}, kRollback); // blank lines only
    AddBenchmark();
    // R3 is marked done before the run starts, so the run must skip it.
    m_change->SetCfgChgExecStatus(EXEC_STATUS_CONFIGLET_DONE, "Change1", "R3");
    MakePage();
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitIdle()) << Log();
    EXPECT_EQ(Status("R1"), EXEC_STATUS_CONFIGLET_DONE);
    EXPECT_EQ(Status("R2"), EXEC_STATUS_CONFIGLET_EMPTY);
    EXPECT_EQ(Status("R3"), EXEC_STATUS_CONFIGLET_DONE); // skipped, untouched
    const std::string log = Log();
    EXPECT_EQ(Count(log, "/#/#/#/ R1 "), 1);
    EXPECT_EQ(Count(log, "/#/#/#/ R2 "), 0) << "no login for an empty configlet";
    EXPECT_EQ(Count(log, "/#/#/#/ R3 "), 0) << "a finished device is skipped";
    // R3's running configuration never received the route, which shows nothing was sent to it.
    EXPECT_EQ(RunningConfig("R3").find("10.99.0.0"), std::string::npos);

    // The same empty device in the other direction.
    SetLines("R2", kConfiglet, {});
    ASSERT_TRUE(Start(CONFIG_TYPE_ROLLBACK));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Status("R2"), EXEC_STATUS_ROLLBACK_EMPTY);
}

// R1 refuses the login, so it gets the login-failed status with no lines sent, and R2 still runs
// in the same run.
TEST_F(ExecuteRun, ARefusedLoginGetsItsStatusAndTheRunGoesOn)
{
    ASSERT_TRUE(StartLab(LabText(2)));
    zclab::Faults refuse;
    refuse.refuseLogin = true;
    SetFaults("R1", refuse);
    MakeTask({"R1", "R2"}, kConfiglet, kRollback);
    AddBenchmark();
    MakePage();
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitIdle()) << Log();
    EXPECT_EQ(Status("R1"), EXEC_STATUS_LOGIN_FAILED);
    EXPECT_EQ(Sent("R1"), 0);
    EXPECT_EQ(Status("R2"), EXEC_STATUS_CONFIGLET_DONE);
    // R2's block still follows R1's blank-line ending, so even the failed login left a block in
    // the log.
    EXPECT_NE(Log().find("\n\n\n\n/#/#/#/ R2"), std::string::npos) << Log();
}

// The connection drops partway through the configlet, and the next run resumes after the last line
// sent instead of starting over.
TEST_F(ExecuteRun, ADroppedConnectionIsResumedAfterTheLastLineSent)
{
    ASSERT_TRUE(StartLab(LabText(1)));
    const QStringList lines = {"configure terminal", "ip route 10.91.0.0 255.255.0.0 10.0.12.2",
                               "ip route 10.92.0.0 255.255.0.0 10.0.12.2", "ip route 10.93.0.0 255.255.0.0 10.0.12.2",
                               "ip route 10.94.0.0 255.255.0.0 10.0.12.2", "ip route 10.95.0.0 255.255.0.0 10.0.12.2",
                               "end"};
    MakeTask({"R1"}, lines, {});
    AddBenchmark();
    // A short wait between lines keeps both runs quick.
    SetTimeout(150);
    zclab::Faults drop;
    drop.dropAfterLines = 5; // the login's own lines count too
    SetFaults("R1", drop);
    MakePage();
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitIdle()) << Log();
    // The drop leaves the device incomplete after some but not all of its seven lines.
    EXPECT_EQ(Status("R1"), EXEC_STATUS_CONFIGLET_INCOMPLETE) << Log();
    const int sent = Sent("R1");
    ASSERT_GT(sent, 0);
    ASSERT_LT(sent, lines.size());

    // Clearing the faults lets the second run finish.
    SetFaults("R1", zclab::Faults());
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitIdle()) << Log();
    EXPECT_EQ(Status("R1"), EXEC_STATUS_CONFIGLET_DONE);
    // Sent now equals all seven lines, so across the two runs each line went out exactly once.
    EXPECT_EQ(Sent("R1"), lines.size());
    // The second block starts after the last line sent: no configuration line went out twice;
    // only the configuration-mode line is sent again, so the rest lands in that mode.
    const std::string log = Log();
    // The second run's block starts at the last R1 header.
    const std::string second = log.substr(log.rfind("/#/#/#/ R1"));
    EXPECT_NE(second.find("sent again to restore the mode: configure terminal"), std::string::npos) << second;
    for (int i = 1; i < lines.size(); ++i) {
        const bool expected = i >= sent;
        EXPECT_EQ(second.find(lines[i].toStdString()) != std::string::npos, expected) << i << second;
    }
    // All five routes are in the device's running configuration after the two runs.
    for (int net = 91; net <= 95; ++net)
        EXPECT_NE(RunningConfig("R1").find("ip route 10." + std::to_string(net) + ".0.0"), std::string::npos) << net;
}

// Stop during the one-minute wait after R1's first line ends the run with nothing more sent.
TEST_F(ExecuteRun, StopWhileWaitingAfterALineSendsNoFurtherLine)
{
    ASSERT_TRUE(StartLab(LabText(2)));
    MakeTask({"R1", "R2"}, kConfiglet, kRollback);
    AddBenchmark();
    SetTimeout(60000);
    MakePage();
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitSent("R1", 1));
    m_page->OnBnClickedStop();
    ASSERT_TRUE(WaitIdle(5000)) << "the wait between lines ends at once";
    // Only the first line went out; R1 is incomplete, and the route line never reached the log.
    EXPECT_EQ(Sent("R1"), 1);
    EXPECT_EQ(Status("R1"), EXEC_STATUS_CONFIGLET_INCOMPLETE);
    EXPECT_EQ(Status("R2"), EXEC_STATUS_NONE) << "later rows are not touched";
    EXPECT_EQ(Log().find("ip route 10.99.0.0"), std::string::npos) << Log();
    // The stopped run still leaves its record.
    EXPECT_EQ(m_change->GetExecuteTime().size(), 1u);

    // The next run resumes after the line sent.
    SetTimeout(50);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitIdle()) << Log();
    EXPECT_EQ(Status("R1"), EXEC_STATUS_CONFIGLET_DONE);
    EXPECT_EQ(Status("R2"), EXEC_STATUS_CONFIGLET_DONE);
    const std::string log = Log();
    const auto at = log.rfind("/#/#/#/ R1");
    // R1's second block runs from its last header up to R2's header.
    const std::string second = log.substr(at, log.find("/#/#/#/ R2", at) - at);
    EXPECT_EQ(Count(second, "configure terminal"), 2) << "sent once more to restore the mode (and noted)" << second;
    EXPECT_NE(second.find("ip route 10.99.0.0"), std::string::npos) << second;
    EXPECT_NE(RunningConfig("R1").find("ip route 10.99.0.0"), std::string::npos) << "the resumed lines landed in configuration mode";
    EXPECT_NE(RunningConfig("R2").find("10.98.0.0"), std::string::npos);
}

// ResumeContext returns the lines that must be sent again so that line number start runs in the
// same mode it would have had if the run had not stopped. An indented line needs its parent line
// as well as the configuration-mode line; after "exit" only the configuration-mode line is needed;
// after "end", or when no line has been sent, nothing is.
TEST(ExecuteRules, ResumeContextRestoresTheModeOfTheStoppedSession)
{
    const QStringList lines = {"configure terminal", "interface Gi0/1", " description a", " no shutdown",
                               "exit", "ip route 10.1.0.0 255.255.0.0 10.0.0.2", "end", "write memory"};
    const struct {
        int start;
        QStringList expected;
    } cases[] = {
        {0, {}},                                       // nothing sent yet
        {1, {"configure terminal"}},                   // next: a global line
        {2, {"configure terminal", "interface Gi0/1"}}, // next: indented under the interface
        {3, {"configure terminal", "interface Gi0/1"}},
        {5, {"configure terminal"}},                   // after "exit": global again
        {6, {"configure terminal"}},
        {7, {}},                                       // after "end": exec mode
    };
    for (const auto& c : cases)
        EXPECT_EQ(CDlgZChangeExecute::ResumeContext(lines, c.start), c.expected) << c.start;
    // The short form "conf t" is recognised, and the indented network line needs its router line.
    EXPECT_EQ(CDlgZChangeExecute::ResumeContext({"conf t", "router ospf 1", " network 10.0.0.0 0.255.255.255 area 0"}, 2),
              QStringList({"conf t", "router ospf 1"}));
    // Show commands never enter a mode, so nothing is sent again.
    EXPECT_TRUE(CDlgZChangeExecute::ResumeContext({"show clock", "show version"}, 1).isEmpty());
}

// Each device has a single line, so a stop during the wait after R1's only line leaves R1
// finished.
TEST_F(ExecuteRun, StopAfterADevicesLastLineEndsThatDeviceNormally)
{
    ASSERT_TRUE(StartLab(LabText(2)));
    MakeTask({"R1", "R2"}, {"show clock"}, {"show clock"});
    AddBenchmark();
    SetTimeout(60000);
    MakePage();
    ASSERT_TRUE(Start(CONFIG_TYPE_ROLLBACK));
    ASSERT_TRUE(WaitSent("R1", 1, CONFIG_TYPE_ROLLBACK));
    QTest::qWait(300); // the worker is in the minute's wait after the line by now
    m_page->OnBnClickedStop();
    ASSERT_TRUE(WaitIdle(5000));
    EXPECT_EQ(Status("R1"), EXEC_STATUS_ROLLBACK_DONE);
    // R2 never logged in, so it has no log block, yet it is marked incomplete for the rollback.
    EXPECT_EQ(Status("R2"), EXEC_STATUS_ROLLBACK_INCOMPLETE);
    EXPECT_EQ(Count(Log(), "/#/#/#/ R2"), 0);
}

// Line by line holds after each line except a device's last; device by device holds after each
// device except the last; Stop at a hold sends nothing more.
TEST_F(ExecuteRun, PausePointsOfEachMethod)
{
    ASSERT_TRUE(StartLab(LabText(2)));
    MakeTask({"R1", "R2"}, {"configure terminal", "ip route 10.99.0.0 255.255.0.0 10.0.12.2", "end"}, {});
    AddBenchmark();
    MakePage();

    // Line by line: a hold after every line but a device's last.
    ASSERT_TRUE(Start(CONFIG_TYPE_CONFIGLET, CDlgZChangeExecute::LineByLine));
    for (const char* d : {"R1", "R2"}) {
        for (int line = 1; line <= 2; ++line) {
            ASSERT_TRUE(WaitPaused()) << d << line;
            EXPECT_EQ(Sent(d), line) << d;
            EXPECT_EQ(m_page->GetExecState(), CDlgZChangeExecute::Paused);
            m_page->OnBnClickedExecute(); // Continue
            EXPECT_EQ(m_page->GetExecState(), CDlgZChangeExecute::Running);
        }
        if (std::string(d) == "R1") {
            // After R1's last line the run moves on to R2 with no hold; the test waits for R2's
            // first line before checking R2's holds.
            ASSERT_TRUE(WaitSent("R2", 1));
        }
    }
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Status("R1"), EXEC_STATUS_CONFIGLET_DONE);
    EXPECT_EQ(Status("R2"), EXEC_STATUS_CONFIGLET_DONE);

    // Device by device: a hold after every device but the last. "Clear Execution Status"
    // makes finished devices run again.
    m_page->SelectRows({0, 1});
    // Clearing both rows puts them back to no status, so the next run sends to them again.
    m_page->OnCommand(execpage::kCmdClearExecutionStatus);
    EXPECT_EQ(Status("R1"), EXEC_STATUS_NONE);
    EXPECT_EQ(m_page->GetReport()->topLevelItem(1)->text(1), CConfigChange::GetExecuteStatusText(EXEC_STATUS_NONE));
    ASSERT_TRUE(Start(CONFIG_TYPE_CONFIGLET, CDlgZChangeExecute::DeviceByDevice));
    // The hold comes after R1 has finished and before R2 gets any line.
    ASSERT_TRUE(WaitPaused());
    EXPECT_EQ(Status("R1"), EXEC_STATUS_CONFIGLET_DONE);
    EXPECT_EQ(Sent("R2"), 0);
    m_page->OnBnClickedExecute();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Status("R2"), EXEC_STATUS_CONFIGLET_DONE);

    // Stop at a pause point: nothing more goes out.
    m_page->SelectRows({0});
    // Only R1 is cleared, so R2 stays done for the last part of the test.
    m_page->OnCommand(execpage::kCmdClearExecutionStatus);
    ASSERT_TRUE(Start(CONFIG_TYPE_CONFIGLET, CDlgZChangeExecute::LineByLine));
    ASSERT_TRUE(WaitPaused());
    m_page->OnBnClickedStop();
    ASSERT_TRUE(WaitIdle(5000));
    EXPECT_EQ(Sent("R1"), 1);
    EXPECT_EQ(Status("R1"), EXEC_STATUS_CONFIGLET_INCOMPLETE);
    EXPECT_EQ(Status("R2"), EXEC_STATUS_CONFIGLET_DONE) << "a finished row is skipped, not stopped";
}

// Pause pressed during the wait after a line holds the run before the next line, and the terminal
// is left free for typing in the meantime.
TEST_F(ExecuteRun, PauseHoldsAfterTheLineBeingSent)
{
    ASSERT_TRUE(StartLab(LabText(1)));
    MakeTask({"R1"}, kConfiglet, {});
    AddBenchmark();
    SetTimeout(200);
    MakePage();
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitSent("R1", 1));
    // Pressing Execute while running pauses the run.
    m_page->OnBnClickedExecute(); // Pause
    EXPECT_EQ(m_page->GetExecState(), CDlgZChangeExecute::Paused);
    EXPECT_FALSE(m_page->GetTerminalView()->IsBusy()) << "the engineer may type while paused";
    // Paused during the wait after line 1: line 2 does not go out until Continue.
    QTest::qWait(800);
    EXPECT_EQ(Sent("R1"), 1);
    EXPECT_EQ(m_page->GetExecState(), CDlgZChangeExecute::Paused);
    m_page->OnBnClickedExecute(); // Continue
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Status("R1"), EXEC_STATUS_CONFIGLET_DONE);
}

TEST_F(ExecuteRun, StopDuringTheLoginGivesConfigletIncompleteInBothDirections)
{
    ASSERT_TRUE(StartLab(LabText(2)));
    zclab::Faults slow;
    // R1's login takes 1.5 seconds, which leaves time to press Stop while R1 is still executing.
    slow.slowLoginMs = 1500;
    SetFaults("R1", slow);
    MakeTask({"R1", "R2"}, kConfiglet, kRollback);
    AddBenchmark();
    MakePage();
    ASSERT_TRUE(Start(CONFIG_TYPE_ROLLBACK));
    ASSERT_TRUE(WaitFor([&]() { return Status("R1") == EXEC_STATUS_EXECUTING; }));
    m_page->OnBnClickedStop();
    ASSERT_TRUE(WaitIdle(5000));
    // Stopping during the login gives the configlet-incomplete status even though this is a
    // rollback run, no line is sent, and R2 is left untouched.
    EXPECT_EQ(Status("R1"), EXEC_STATUS_CONFIGLET_INCOMPLETE);
    EXPECT_EQ(Sent("R1", CONFIG_TYPE_ROLLBACK), 0);
    EXPECT_EQ(Status("R2"), EXEC_STATUS_NONE);
    // The login that was under way does not leave a session behind.
    EXPECT_TRUE(WaitFor([&]() { return m_page->GetTerminalView()->GetConStatus() == 0 && m_lab.ConnectionCount() == 0; }, 10000));
}

} // namespace
} // namespace exectest
