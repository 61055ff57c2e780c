// The questions before a run, the execute gates, and the two execution options (prompt-driven
// pacing, pause on confirmation or error).
#include "ExecFixture.h"

#include "ControlId.h"
#include "GlobalSet.h"
#include "KvEnvironment.h"
#include "cli/CliPatterns.h"
#include "cli/LCView.h"
#include "execution/ExecOptions.h"
#include "tasks/DlgLegalDisclaimer.h"
#include "tasks/DlgOptions.h"
#include "tasks/StepPages.h"

#include "KvFileSystem.h"

#include <QCheckBox>
#include <QTest>
#include <QTreeWidget>

namespace exectest {
namespace {

using accesstest::LabText;
using accesstest::WaitFor;

// Enter config mode, add one route, then end; Sent counts these three lines.
const QStringList kLines = {"configure terminal", "ip route 10.99.0.0 255.255.0.0 10.0.12.2", "end"};

class ExecuteQuestions : public ExecTest {};

// Start is called again and again on one page. The answers are queued in the order the questions
// come, so each queue shows which questions come before the point where that section stops.
TEST_F(ExecuteQuestions, EachQuestionCanStopTheRun)
{
    ASSERT_TRUE(StartLab(LabText(1)));
    MakeTask({"R1"}, kLines, {});
    MakePage();

    // A shared workspace that is offline refuses at once.
    KvEnvironment::Instance()->SetShareWorkspace(true);
    // An offline shared workspace is refused before any other question is asked.
    KvEnvironment::Instance()->SetOffline(true);
    m_answers->AnswerMessageBox(IDOK);
    EXPECT_FALSE(Start());
    // One prompt only: the refusal box, answered by the queued OK.
    ASSERT_EQ(m_answers->Prompts().size(), 1u);
    EXPECT_EQ(m_answers->Prompts()[0].text, "Change Management cannot be used in offline mode!");
    EXPECT_EQ(m_answers->Prompts()[0].caption, "ZChange");
    KvEnvironment::Instance()->Reset();

    // The legal disclaimer while the warning is on: Cancel stops.
    CGlobalSet::Instance()->SetCMLegalWarning(true);
    // The warning stays on from here, so each later Start meets the disclaimer first, which is why
    // every queue below begins with IDOK.
    m_answers->AnswerMessageBox(IDCANCEL);
    EXPECT_FALSE(Start());
    EXPECT_EQ(m_answers->Prompts().back().text, CDlgLegalDisclaimer::DisclaimerText());
    EXPECT_EQ(m_answers->Prompts().back().caption, "WARNING");

    // No benchmark yet: Yes quits to go and benchmark first.
    m_answers->AnswerMessageBox(IDOK);
    // OK passes the disclaimer, then Yes at the benchmark question ends the run before it starts.
    m_answers->AnswerMessageBox(IDYES);
    EXPECT_FALSE(Start());
    const ui::Prompt& ask = m_answers->Prompts().back();
    EXPECT_TRUE(ask.text.startsWith("We highly recommend you to execute Benchmark"));
    EXPECT_TRUE(ask.text.contains("define and  execute the Benchmark.")) << "two blanks, as the text has them";
    EXPECT_EQ(ask.flags, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
    EXPECT_EQ(ask.caption, "ZChange");

    // A gate of another folder refuses: its text in an OK box, nothing starts.
    RegisterExecuteGate("test-approval", [](CZChange&, const std::string& changeId, int direction, QString& refusal) {
        refusal = QString("Change %1 (direction %2) is not approved.").arg(QString::fromStdString(changeId)).arg(direction);
        return false;
    });
    // The queue answers OK to the disclaimer, No to the benchmark question (go on) and OK to the
    // gate's refusal box.
    m_answers->AnswerMessageBox(IDOK);
    m_answers->AnswerMessageBox(IDNO);
    m_answers->AnswerMessageBox(IDOK);
    EXPECT_FALSE(Start());
    // Traced through the gate: change "Change1", direction 0 for the configlet, gives "Change
    // Change1 (direction 0) is not approved."
    EXPECT_EQ(m_answers->Prompts().back().text, "Change Change1 (direction 0) is not approved.");
    EXPECT_EQ(m_answers->Prompts().back().caption, "ZChange");
    EXPECT_EQ(m_answers->Prompts().back().flags, static_cast<UINT>(MB_OK));
    UnregisterExecuteGate("test-approval");
    // A refused run leaves no device status and no execution record.
    EXPECT_EQ(Status("R1"), EXEC_STATUS_NONE);
    EXPECT_TRUE(m_change->GetExecuteTime().empty());

    // All answered for the run: it starts and ends.
    m_answers->AnswerMessageBox(IDOK);
    m_answers->AnswerMessageBox(IDNO);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Status("R1"), EXEC_STATUS_CONFIGLET_DONE);
}

class ExecuteGuard : public ExecTest {
protected:
    void SetUp() override
    {
        ExecTest::SetUp();
        // Pause on attention is turned on for every test in this group, after the base setup.
        execopt::SetPauseOnAttention(true);
    }
};

TEST_F(ExecuteGuard, PausesOnAnErrorLine)
{
    ASSERT_TRUE(StartLab(LabText(1)));
    // "ip routx" is refused by the lab, so the second line is the one that holds the run.
    MakeTask({"R1"}, {"configure terminal", "ip routx 10.99.0.0", "ip route 10.99.0.0 255.255.0.0 10.0.12.2", "end"}, {});
    AddBenchmark();
    SetTimeout(1000);
    MakePage();
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitPaused()) << Log();
    EXPECT_EQ(Sent("R1"), 2) << "held at the line the device refused";
    auto* list = ui::Item<QTreeWidget>(m_page.get(), execpage::kIdConfigletList);
    ASSERT_TRUE(list);
    // Row 1 of the list is the second line, which is marked Error.
    EXPECT_EQ(list->topLevelItem(1)->text(0), "Error");
    EXPECT_NE(Log().find("the run holds at line 2"), std::string::npos) << Log();
    // 300 ms is longer than the shortened line waits, so a held run that still sent would show up
    // here.
    QTest::qWait(300);
    EXPECT_EQ(Sent("R1"), 2) << "nothing goes out while held";
    // While the run is held, Execute acts as Continue.
    m_page->OnBnClickedExecute(); // Continue
    ASSERT_TRUE(WaitIdle()) << Log();
    EXPECT_EQ(Status("R1"), EXEC_STATUS_CONFIGLET_DONE);
    EXPECT_NE(RunningConfig("R1").find("ip route 10.99.0.0"), std::string::npos);
}

TEST_F(ExecuteGuard, PausesOnAConfirmationTheEngineerAnswers)
{
    ASSERT_TRUE(StartLab(LabText(1)));
    // copy running-config asks for a destination filename, which is a Confirm reply under the
    // rules tested below.
    MakeTask({"R1"}, {"copy running-config startup-config", "show clock"}, {});
    AddBenchmark();
    SetTimeout(1000);
    MakePage();
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitPaused()) << Log();
    EXPECT_EQ(Sent("R1"), 1);
    auto* list = ui::Item<QTreeWidget>(m_page.get(), execpage::kIdConfigletList);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "Confirm?");
    // The engineer answers the question in the terminal, then continues.
    CLCView* view = m_page->GetTerminalView();
    // While the run is held, the terminal is not busy, so the engineer's own input is accepted.
    EXPECT_FALSE(view->IsBusy());
    // A carriage return takes the offered default; the wait then looks for the R1# prompt coming
    // back.
    ASSERT_TRUE(view->SendUserInput("\r"));
    ASSERT_TRUE(WaitFor([&]() { return view->GetCurLine() == "R1#"; })) << view->GetCurLine().toStdString();
    m_page->OnBnClickedExecute();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Status("R1"), EXEC_STATUS_CONFIGLET_DONE);
    // The device's "[OK]" in the log shows the copy finished before the next line.
    EXPECT_NE(Log().find("[OK]"), std::string::npos) << Log();
}

TEST_F(ExecuteGuard, StopWhileHeldSendsNothingMore)
{
    ASSERT_TRUE(StartLab(LabText(1)));
    MakeTask({"R1"}, {"configure terminal", "ip routx 1", "ip route 10.99.0.0 255.255.0.0 10.0.12.2", "end"}, {});
    AddBenchmark();
    SetTimeout(1000);
    MakePage();
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitPaused());
    m_page->OnBnClickedStop();
    ASSERT_TRUE(WaitIdle(5000));
    // Stopping while held sends nothing more: the count stays at 2, and only the refused line
    // reached the device, so no 10.99 route exists.
    EXPECT_EQ(Sent("R1"), 2);
    EXPECT_EQ(Status("R1"), EXEC_STATUS_CONFIGLET_INCOMPLETE);
    EXPECT_EQ(RunningConfig("R1").find("10.99.0.0"), std::string::npos);
}

TEST(ExecuteRules, ReplyLinesThatHoldTheRun)
{
    const struct {
        const char* line;
        CDlgZChangeExecute::ReplyAttention expected;
    } cases[] = {
        {"% Invalid input detected at '^' marker.", CDlgZChangeExecute::ReplyAttention::Error},
        {"% Incomplete command.\r", CDlgZChangeExecute::ReplyAttention::Error},
        {"% Ambiguous command:  \"sh\"", CDlgZChangeExecute::ReplyAttention::Error},
        {"%Invalid next hop address (it's this router)", CDlgZChangeExecute::ReplyAttention::Error},
        {"%LINK-3-UPDOWN: Interface Loopback10, changed state to up", CDlgZChangeExecute::ReplyAttention::None},
        {"Proceed with reload? [confirm]", CDlgZChangeExecute::ReplyAttention::Confirm},
        {"System configuration has been modified. Save? [yes/no]: ", CDlgZChangeExecute::ReplyAttention::Confirm},
        {"Destination filename [startup-config]? ", CDlgZChangeExecute::ReplyAttention::Confirm},
        {"R1(config)#ip route 10.0.0.0 255.0.0.0 10.0.12.2", CDlgZChangeExecute::ReplyAttention::None},
        {"Building configuration...", CDlgZChangeExecute::ReplyAttention::None},
        {"", CDlgZChangeExecute::ReplyAttention::None},
    };
    // Read with its rows: "% Invalid", "% Incomplete", "% Ambiguous" and "%Invalid next hop" are
    // errors, a "%LINK-3-UPDOWN" message is not, and questions ending in [confirm], [yes/no]: or a
    // bracketed default with "?" are confirmations.
    for (const auto& c : cases)
        EXPECT_EQ(CDlgZChangeExecute::CheckReplyLine(c.line), c.expected) << c.line;
}

TEST(ExecuteRules, ADevicesOwnReplyPatternsHoldTheRunToo)
{
    // What an inventory device (or its kind) adds to the defaults is what the guard reads.
    ReplyPatterns extra;
    extra.errors.push_back({"Rejected by policy", {}});
    extra.confirms.push_back({"Really continue", {}});
    // The added patterns extend the defaults: the last check shows the defaults still hold, and
    // the check without patterns shows the extras alone are not built in.
    CCliPatterns patterns;
    patterns.Add(extra);
    using A = CDlgZChangeExecute::ReplyAttention;
    EXPECT_EQ(CDlgZChangeExecute::CheckReplyLine("Rejected by policy: vlan 4000", patterns), A::Error);
    EXPECT_EQ(CDlgZChangeExecute::CheckReplyLine("Really continue?", patterns), A::Confirm);
    EXPECT_EQ(CDlgZChangeExecute::CheckReplyLine("Rejected by policy: vlan 4000"), A::None);
    EXPECT_EQ(CDlgZChangeExecute::CheckReplyLine("% Invalid input detected at '^' marker.", patterns), A::Error);
}

TEST(ExecuteRules, PromptLine)
{
    const struct {
        const char* expected;
        const char* line;
        bool ok;
    } cases[] = {
        {"#", "R1#", true},
        {"r1#", "R1#", true},            // any letter case
        {"admin@R1#", "ops@r1#", true},  // only the part after the last at-sign counts
        {"R1#", "#", false},             // a line shorter than the expected prompt
        {">", "R1#", false},
        {"(config)#", "R1(CONFIG)#", true},
        {"#", "", false},
    };
    // The rows fit a case-insensitive match of the line's end against the expected prompt, after
    // cutting both at their last at-sign.
    for (const auto& c : cases)
        EXPECT_EQ(CDlgZChangeExecute::IsPromptLine(c.expected, c.line), c.ok) << c.expected << " / " << c.line;
}

class ExecutePacing : public ExecTest {};

TEST_F(ExecutePacing, TheNextLineGoesWhenThePromptReturns)
{
    ASSERT_TRUE(StartLab(LabText(1)));
    QStringList lines = {"configure terminal"};
    for (int i = 1; i <= 8; ++i)
        lines << QString("ip route 10.%1.0.0 255.255.0.0 10.0.12.2").arg(100 + i);
    lines << "end";
    MakeTask({"R1"}, lines, {});
    AddBenchmark();
    // A fixed wait of a minute per line would take ten minutes; the prompt paces it instead.
    SetTimeout(60000);
    // With prompt pacing on, the next line goes as soon as the prompt returns.
    execopt::SetPromptPacing(true);
    CExecTiming t = m_timing;
    t.quietMs = 60000; // the prompt after the last line also ends the quiet wait
    CExecTiming::Set(t);
    MakePage();
    ASSERT_TRUE(Start());
    // A 20-second bound fails if even one line waits out its 60-second timeout, so passing shows
    // that the prompt did the pacing.
    ASSERT_TRUE(WaitIdle(20000)) << Log();
    EXPECT_EQ(Status("R1"), EXEC_STATUS_CONFIGLET_DONE);
    EXPECT_NE(RunningConfig("R1").find("ip route 10.108.0.0"), std::string::npos);
}

TEST(ExecuteOptionsDialog, TheTwoOptionsAreKeptPerUser)
{
    zctest::ScratchDir user;
    // A fresh user data folder makes both options start off, since they are stored per user.
    KvFileSystem::SetUserDataFolder(user.path());
    EXPECT_FALSE(execopt::IsPromptPacing());
    EXPECT_FALSE(execopt::IsPauseOnAttention());
    {
        DlgOptions dlg(nullptr);
        dlg.show();
        auto* pacing = ui::Item<QCheckBox>(&dlg, DlgOptions::kIdPromptPacing);
        auto* pause = ui::Item<QCheckBox>(&dlg, DlgOptions::kIdPauseOnAttention);
        ASSERT_TRUE(pacing && pause);
        EXPECT_FALSE(pacing->isChecked());
        pacing->setChecked(true);
        // accept saves the dialog; the second dialog is rejected, so it leaves the saved value as
        // it is.
        dlg.accept();
    }
    EXPECT_TRUE(execopt::IsPromptPacing());
    EXPECT_FALSE(execopt::IsPauseOnAttention());
    {
        DlgOptions dlg(nullptr);
        dlg.show();
        EXPECT_TRUE(ui::Item<QCheckBox>(&dlg, DlgOptions::kIdPromptPacing)->isChecked());
        dlg.reject();
    }
    // The user data folder is set back to empty, so no later test reads options from the scratch
    // folder.
    KvFileSystem::SetUserDataFolder({});
}

} // namespace
} // namespace exectest
