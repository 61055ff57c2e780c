/*
 * Implements the execute-test fixture. SetUp starts the lab, points task folders into the scratch
 * folder, resets shared settings and installs short run timings and a scripted answerer. TearDown
 * collects the terminal text and the execute log for the secret scan before it releases the page,
 * the task and the answerer. MakeTask builds a task whose first change holds the given devices and
 * lines, MakePage wraps that task in an execute page, Start presses Execute, and the Wait helpers
 * poll the page or the per-device counters. Status, Sent and Log read from m_change, so MakeTask
 * must come first.
 */
#include "ExecFixture.h"

#include "CMCommonUtil.h"
#include "GlobalSet.h"
#include "KvEnvironment.h"
#include "cli/LCView.h"
#include "execution/ExecOptions.h"

#include <QDir>

namespace exectest {

using accesstest::WaitFor;

void ExecTest::SetUp()
{
    // The lab comes up first; the task root is then set and created, so every task made later puts
    // its working folder under the scratch folder.
    LabAccess::SetUp();
    CZChange::SetTempRoot(m_dir.file("tasks"));
    QDir().mkpath(m_dir.file("tasks"));
    // Shared-workspace and offline flags are reset so they cannot carry over between tests, and
    // the legal warning is turned off so Start is not stopped by the disclaimer unless a test
    // turns it on.
    KvEnvironment::Instance()->Reset();
    CGlobalSet::Instance()->SetCMLegalWarning(false);
    // The timings are cut to a few milliseconds; for example, connecting gets 400 rounds of 20 ms,
    // so about 8 seconds in all.
    m_timing.pollMs = 5;
    m_timing.lineByLineWaitMs = 20;
    m_timing.quietMs = 150;
    m_timing.afterLinesSleepMs = 10;
    m_timing.connectRoundMs = 20;
    m_timing.connectRounds = 400;
    m_timing.promptRoundSleepMs = 30;
    m_timing.postRetryMs = 2;
    m_timing.stopSleepMs = 1;
    m_timing.closeSleepMs = 0;
    // Set installs these timings for the whole process, which is why TearDown calls
    // CExecTiming::Reset.
    CExecTiming::Set(m_timing);
    // A question with no scripted answer becomes a test failure carrying its reason, so it cannot
    // block the run.
    m_answers = std::make_unique<ui::ScriptedAnswerer>([](const QString& why) { ADD_FAILURE() << why.toStdString(); });
}

void ExecTest::TearDown()
{
    // What the terminal shows is scanned for secrets too.
    if (m_page)
        Collect(m_page->GetTerminalView()->Screen().AllText());
    // The page is released before the task because MakePage hands it m_change.get(), so the task
    // must outlive it.
    m_page.reset();
    if (m_change) {
        // The log is read before the task goes, because its path comes from the task.
        Collect(Log());
        m_change.reset();
    }
    m_answers.reset();
    // The scan runs only after the terminal text and the log are both collected.
    ExpectNoSecretAnywhere();
    CExecTiming::Reset();
    KvEnvironment::Instance()->Reset();
    LabAccess::TearDown();
}

void ExecTest::MakeTask(const QStringList& devices, const QStringList& configlet, const QStringList& rollback)
{
    m_change = std::make_unique<CZChange>();
    ASSERT_TRUE(m_change->Create({}, {}, true));
    for (const QString& d : devices) {
        // Every device joins the first change in the change role and gets the same configlet and
        // rollback lines.
        ASSERT_TRUE(m_change->AddDeviceToCategory(CZChange::kFirstChangeId, DEVICE_ROLE_CHANGE, d));
        SetLines(d, configlet, rollback);
    }
    // The default execution timeout is 50 ms; tests that need a longer wait call SetTimeout
    // afterwards.
    SetTimeout(50);
}

void ExecTest::SetLines(const QString& device, const QStringList& configlet, const QStringList& rollback)
{
    CConfigChange cfg = m_change->GetConfigLet(CZChange::kFirstChangeId, device);
    ASSERT_TRUE(cfg.IsValid());
    cfg.SetConfig(CONFIG_TYPE_CONFIGLET, StringList(configlet.begin(), configlet.end()));
    cfg.SetConfig(CONFIG_TYPE_ROLLBACK, StringList(rollback.begin(), rollback.end()));
    ASSERT_TRUE(m_change->SetConfigLet(cfg, CZChange::kFirstChangeId, device));
}

void ExecTest::AddBenchmark()
{
    CBenchmarkInfo info;
    info.SetDataFolderName("before");
    SYSTEMTIME t = CCMCommonUtil::GetCurrentUTCTime();
    // The record is dated one year back, so it is earlier than any run.
    t.wYear -= 1;
    ASSERT_TRUE(m_change->AddBenchmarkInfo(info, t, QString()));
}

CDlgZChangeExecute* ExecTest::MakePage()
{
    m_page = std::make_unique<CDlgZChangeExecute>(m_change.get(), nullptr, nullptr);
    m_page->resize(1200, 800);
    return m_page.get();
}

bool ExecTest::Start(int direction, CDlgZChangeExecute::ExecMode mode)
{
    m_page->SetDirection(direction);
    m_page->SetMode(mode);
    m_page->OnBnClickedExecute();
    // IsExecuting, read right after the click, tells whether the run began; a refused question or
    // gate leaves it false.
    return m_page->IsExecuting();
}

bool ExecTest::WaitIdle(int timeoutMs)
{
    return WaitFor([&]() { return !m_page->IsExecuting(); }, timeoutMs);
}

bool ExecTest::WaitPaused(int timeoutMs)
{
    return WaitFor([&]() { return m_page->GetExecState() == CDlgZChangeExecute::Paused; }, timeoutMs);
}

bool ExecTest::WaitSent(const QString& device, int count, int direction, int timeoutMs)
{
    // The test is at least count, so a line sent after the one waited for does not make the wait
    // miss.
    return WaitFor([&]() { return Sent(device, direction) >= count; }, timeoutMs);
}

int ExecTest::Status(const QString& device) const
{
    return m_change->GetConfigLet(CZChange::kFirstChangeId, device).GetExecuteStatus();
}

int ExecTest::Sent(const QString& device, int direction) const
{
    // direction picks either the configlet counter or the rollback counter of the stored config.
    return m_change->GetConfigLet(CZChange::kFirstChangeId, device).GetConfigExecCnt(direction);
}

std::string ExecTest::Log() const
{
    return zctest::ReadAll(m_change->GetExecuteLogPath()).toStdString();
}

} // namespace exectest
