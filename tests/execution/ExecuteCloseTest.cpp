// Closing the page (or its task window) while a run is in the middle of something ends the
// worker promptly, with the device's status, the execution record and the audit record kept.
#include "ExecFixture.h"

#include "Baseline.h"
#include "cmlog/KvSendCMLogProxy.h"
#include "tasks/DlgChangeManagement.h"
#include "tasks/ZChangeManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace exectest {
namespace {

using accesstest::LabText;
using accesstest::WaitFor;

const QStringList kLines = {"configure terminal", "ip route 10.99.0.0 255.255.0.0 10.0.12.2", "end"};

class ExecuteClose : public ExecTest {
protected:
    // Destroys the page now, without serving the event loop first (the worker may be blocked
    // in a message to it), and checks what the run left behind.
    void CloseAndCheck(int expectedSent, int expectedStatus)
    {
        m_page.reset(); // must come back: a deadlock hangs the test
        EXPECT_EQ(Sent("R1"), expectedSent);
        EXPECT_EQ(Status("R1"), expectedStatus);
        EXPECT_EQ(m_change->GetExecuteTime().size(), 1u) << "the cut run keeps its record";
        const QByteArray audit = zctest::ReadAll(KvSendCMLogProxy::WorkspaceAuditFile());
        EXPECT_TRUE(audit.contains("R1")) << audit.toStdString();
    }
};

TEST_F(ExecuteClose, WhileWaitingBetweenLines)
{
    ASSERT_TRUE(StartLab(LabText(1)));
    MakeTask({"R1"}, kLines, {});
    AddBenchmark();
    SetTimeout(300000);
    MakePage();
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitSent("R1", 1));
    CloseAndCheck(1, EXEC_STATUS_CONFIGLET_INCOMPLETE);
}

TEST_F(ExecuteClose, WhileHoldingAtAPausePoint)
{
    ASSERT_TRUE(StartLab(LabText(1)));
    MakeTask({"R1"}, kLines, {});
    AddBenchmark();
    MakePage();
    ASSERT_TRUE(Start(CONFIG_TYPE_CONFIGLET, CDlgZChangeExecute::LineByLine));
    ASSERT_TRUE(WaitPaused());
    // The held worker keeps sending "paused" to the page; it is blocked in one of them now.
    CloseAndCheck(1, EXEC_STATUS_CONFIGLET_INCOMPLETE);
}

TEST_F(ExecuteClose, WhileWaitingForTheLogin)
{
    ASSERT_TRUE(StartLab(LabText(1)));
    zclab::Faults slow;
    slow.slowLoginMs = 3000;
    SetFaults("R1", slow);
    MakeTask({"R1"}, kLines, {});
    AddBenchmark();
    MakePage();
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitFor([&]() { return Status("R1") == EXEC_STATUS_EXECUTING; }));
    m_page.reset();
    EXPECT_EQ(Status("R1"), EXEC_STATUS_CONFIGLET_INCOMPLETE);
    EXPECT_EQ(Sent("R1"), 0);
    EXPECT_EQ(m_change->GetExecuteTime().size(), 1u);
}

TEST_F(ExecuteClose, TheTaskWindowRefusesToCloseMidRunAndCanStillBeDestroyed)
{
    ASSERT_TRUE(StartLab(LabText(1)));
    IZChangeManager* manager = IZChangeManager::Instance();
    ASSERT_TRUE(manager);
    CDlgChangeManagement* window = manager->NewTask();
    ASSERT_TRUE(window);
    ASSERT_TRUE(window->Create());
#if defined(__SANITIZE_THREAD__)
    // Unpainted under the thread sanitizer (Qt paints with image threads it cannot follow).
    window->hide();
#endif
    CZChange* change = window->GetZChange();
    ASSERT_TRUE(change->AddDeviceToCategory("Change1", DEVICE_ROLE_CHANGE, "R1"));
    CConfigChange cfg = change->GetConfigLet("Change1", "R1");
    cfg.SetConfig(CONFIG_TYPE_CONFIGLET, StringList(kLines.begin(), kLines.end()));
    ASSERT_TRUE(change->SetConfigLet(cfg, "Change1", "R1"));
    change->SetExecutionTimeoutTime(300000);
    window->OnBnClickedButtonExecute();
    auto* page = dynamic_cast<CDlgZChangeExecute*>(window->GetExecutePage());
    ASSERT_TRUE(page) << "the task window makes the execute page through the page registry";
    EXPECT_EQ(page->parentWidget(), window->GetClientWidget());

    m_answers->AnswerMessageBox(IDNO); // no benchmark: go on all the same
    page->OnBnClickedExecute();
    ASSERT_TRUE(page->IsExecuting());
    ASSERT_TRUE(WaitFor([&]() { return change->GetConfigLet("Change1", "R1").GetConfigExecCnt(0) == 1; }));

    m_answers->AnswerMessageBox(IDOK);
    EXPECT_FALSE(window->CloseThis(true));
    EXPECT_EQ(m_answers->MessageTexts().last(), "Execute Config Change is running, please try again later.");

    const QString path = change->GetZipFilePath();
    manager->RemoveTask(path.toStdString());
    delete window; // the page, its worker and the task go with it
    EXPECT_TRUE(WaitFor([&]() {
        return zctest::ReadAll(KvSendCMLogProxy::WorkspaceAuditFile()).contains("R1");
    }));
}

} // namespace
} // namespace exectest
