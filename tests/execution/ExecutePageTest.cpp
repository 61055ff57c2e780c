// The execute page's own behaviour: history mode, the report's popup menu and move popup, the
// labels, and its place in the task window (timeline event, to-do tag, the export command).
#include "ExecFixture.h"

#include "CMCommonUtil.h"
#include "ControlId.h"
#include "cmlog/KvSendCMLogProxy.h"
#include "tasks/DlgChangeManagement.h"
#include "tasks/StepPages.h"
#include "tasks/ZChangeBigButton.h"
#include "tasks/ZChangeManager.h"
#include "timeline/PicElements.h"
#include "timeline/TimelineBody.h"
#include "timeline/TimelineCtrl.h"
#include "timeline/TimelineIds.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

namespace exectest {
namespace {

using accesstest::LabText;
using accesstest::WaitFor;

const QStringList kLines = {"configure terminal", "ip route 10.99.0.0 255.255.0.0 10.0.12.2", "end"};

// Looks the control up by its id through ui::Item and records a non-fatal failure naming that id
// when it is absent, so the test output says which control is missing. The pointer is returned as
// found, null included.
template <class T>
T* Control(QWidget* page, int id)
{
    T* w = ui::Item<T>(page, id);
    EXPECT_TRUE(w) << id;
    return w;
}

// Adds to ExecTest only the choice of whether the page is painted; every test here builds its task
// and page through the inherited fixture helpers.
class ExecutePage : public ExecTest {
protected:
    void ShowPage()
    {
#if !defined(__SANITIZE_THREAD__)
        // Painting runs Qt's own image threads, which the thread sanitizer cannot follow in an
        // uninstrumented Qt; the sanitizer run drives the page unpainted.
        m_page->show();
#endif
    }
};

// A configlet run and then a rollback run leave two execute records, and opening the first record
// must show that run's statuses and log while the live task already holds the rollback's.
TEST_F(ExecutePage, HistoryModeShowsAPastRunReadOnly)
{
    ASSERT_TRUE(StartLab(LabText(2)));
    // The rollback lines differ from the configlet lines, so the two runs leave different statuses
    // and different log blocks for the history view to tell apart.
    MakeTask({"R1", "R2"}, kLines, {"configure terminal", "no ip route 10.99.0.0 255.255.0.0 10.0.12.2", "end"});
    AddBenchmark();
    // The change combo shows the id followed by the alias in parentheses, checked just below as
    // "Change1(core routes)".
    m_change->SetChangeAlias("Change1", "core routes");
    MakePage();
    auto* combo = Control<QComboBox>(m_page.get(), execpage::kIdChangeCombo);
    EXPECT_EQ(combo->currentText(), "Change1(core routes)");
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitIdle());
    // The first run's time is kept now because it is the key the history view is opened with after
    // the second run has added another record.
    const SYSTEMTIME first = m_change->GetExecuteTime().at(0);
    QTest::qWait(2100); // headers (whole seconds) more than a second after a run's end belong to later runs
    ASSERT_TRUE(Start(CONFIG_TYPE_ROLLBACK));
    ASSERT_TRUE(WaitIdle());

    // Switching to the past record must lock the page, and ShowLive at the end must undo each part
    // of that.
    m_page->ShowPastExecution(first);
    EXPECT_TRUE(m_page->IsShowingPast());
    EXPECT_TRUE(CCMCommonUtil::IsTimeEqual(m_page->GetShownPastTime(), first));
    auto* label = Control<QLabel>(m_page.get(), execpage::kIdHistoryLabel);
    // The record time is stored in UTC and the label shows it converted to local time, with a
    // four-digit year and two-digit fields, so the expected text is built from the same
    // conversion.
    const SYSTEMTIME local = CCMCommonUtil::UTCToSystemTime(first);
    EXPECT_EQ(label->text(), QString::asprintf("History Data: %.4d-%.2d-%.2d %.2d:%.2d:%.2d", local.wYear, local.wMonth,
                                               local.wDay, local.wHour, local.wMinute, local.wSecond));
    EXPECT_FALSE(label->isHidden());
    EXPECT_TRUE(label->font().bold());
    // Every control that could start a run or change how it runs is disabled while the past record
    // is shown.
    EXPECT_FALSE(Control<QPushButton>(m_page.get(), execpage::kIdExecute)->isEnabled());
    EXPECT_FALSE(Control<QRadioButton>(m_page.get(), execpage::kIdLineByLine)->isEnabled());
    EXPECT_FALSE(combo->isEnabled());
    // The record's statuses, not the task's current ones.
    EXPECT_EQ(m_page->GetReport()->topLevelItem(0)->text(1), CConfigChange::GetExecuteStatusText(EXEC_STATUS_CONFIGLET_DONE));
    // The task itself still holds the rollback status, so only the report reflects the older
    // record.
    EXPECT_EQ(Status("R1"), EXEC_STATUS_ROLLBACK_DONE);
    // The log box shows R1's blocks up to that run's end: the configlet, not the later rollback.
    const QString log = Control<QPlainTextEdit>(m_page.get(), execpage::kIdLogBox)->toPlainText();
    EXPECT_TRUE(log.contains("Configlet")) << log.toStdString();
    EXPECT_FALSE(log.contains("Rollback")) << log.toStdString();
    EXPECT_FALSE(log.contains("/#/#/#/ R2"));
    // No popup menu, no run.
    m_page->SelectRows({0});
    // A right-click inside the report's viewport; a menu would show up as a recorded prompt, as it
    // does in the next test.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
    QApplication::sendEvent(m_page->GetReport()->viewport(), &menuEvent);
    EXPECT_TRUE(m_answers->Prompts().empty()) << "no menu in history mode";
    // Clicking Execute in history mode must not start a run.
    m_page->OnBnClickedExecute();
    EXPECT_FALSE(m_page->IsExecuting());

    // Back to the live view: the label hides, Execute is enabled again, and row 0 reads the task's
    // current rollback status.
    m_page->ShowLive();
    EXPECT_FALSE(m_page->IsShowingPast());
    EXPECT_TRUE(label->isHidden());
    EXPECT_TRUE(Control<QPushButton>(m_page.get(), execpage::kIdExecute)->isEnabled());
    EXPECT_EQ(m_page->GetReport()->topLevelItem(0)->text(1), CConfigChange::GetExecuteStatusText(EXEC_STATUS_ROLLBACK_DONE));
}

// Covers the report's right-click menu, moving a block of rows with the move popup, the lock on
// Execute, and the texts of the button labels.
TEST_F(ExecutePage, ReportMenuMovePopupAndLabels)
{
    ASSERT_TRUE(StartLab(LabText(1)));
    // Four devices leave room to move a two-row block both up and down and to test the blocked
    // moves at each end.
    MakeTask({"R1", "R2", "R3", "R4"}, kLines, kLines);
    MakePage();
    ShowPage();
    ASSERT_EQ(m_page->GetReportDevices(), QStringList({"R1", "R2", "R3", "R4"}));

    // The right-click menu offers "Clear Execution Status".
    m_change->SetCfgChgExecStatus(EXEC_STATUS_CONFIGLET_INCOMPLETE, "Change1", "R2");
    // Row 1 is R2, which was just marked incomplete, so the menu command has a status to clear.
    m_page->SelectRows({1});
    // The answer is queued before the menu opens, so the menu returns the clear command without
    // any user input.
    m_answers->AnswerMenu(execpage::kCmdClearExecutionStatus);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
    QApplication::sendEvent(m_page->GetReport()->viewport(), &menuEvent);
    // Exactly one prompt, the menu itself, and its entry for the command carries the visible text.
    ASSERT_EQ(m_answers->Prompts().size(), 1u);
    EXPECT_EQ(m_answers->Prompts()[0].menu.GetMenuString(execpage::kCmdClearExecutionStatus), "Clear Execution Status");
    EXPECT_EQ(Status("R2"), EXEC_STATUS_NONE);

    // A contiguous block gets the move popup; it moves in the report and in the task.
    QWidget* popup = m_page->GetMovePopup();
    // Rows 1 and 2 are contiguous, so the move popup appears.
    m_page->SelectRows({1, 2});
    EXPECT_TRUE(!popup->isHidden());
    // The block R2,R3 moves above R1: R1,R2,R3,R4 becomes R2,R3,R1,R4, and the selection follows
    // the moved rows to 0 and 1.
    m_page->OnCommand(execpage::kCmdMoveUp);
    EXPECT_EQ(m_page->GetReportDevices(), QStringList({"R2", "R3", "R1", "R4"}));
    EXPECT_EQ(m_page->GetSelectedRows(), std::vector<int>({0, 1}));
    // The device order of the task's execute setting changes along with the report.
    EXPECT_EQ(m_change->GetDevListOfExecSetting("Change1"), StringList({"R2", "R3", "R1", "R4"}));
    m_page->OnCommand(execpage::kCmdMoveUp); // at the top: nothing happens
    EXPECT_EQ(m_page->GetReportDevices(), QStringList({"R2", "R3", "R1", "R4"}));
    // Rows 2 and 3 (R1, R4) are the last two, so moving them down changes nothing.
    m_page->SelectRows({2, 3});
    m_page->OnCommand(execpage::kCmdMoveDown); // at the bottom: nothing happens
    EXPECT_EQ(m_page->GetReportDevices(), QStringList({"R2", "R3", "R1", "R4"}));
    m_page->SelectRows({1, 2});
    // Rows 1 and 2 (R3, R1) go one place down past R4: R2,R3,R1,R4 becomes R2,R4,R3,R1.
    m_page->OnCommand(execpage::kCmdMoveDown);
    EXPECT_EQ(m_page->GetReportDevices(), QStringList({"R2", "R4", "R3", "R1"}));
    // A non-contiguous selection hides it.
    m_page->SelectRows({0, 2});
    // Written as the mirror of the check above; rows 0 and 2 are not contiguous, so the popup is
    // hidden.
    EXPECT_FALSE(!popup->isHidden());

    // A locked task cannot be executed.
    auto* execute = Control<QPushButton>(m_page.get(), execpage::kIdExecute);
    EXPECT_TRUE(execute->isEnabled());
    // The button follows the task lock value directly: 1 disables it and 0 enables it again, with
    // no call on the page in between.
    m_change->SetTaskLock(1);
    EXPECT_FALSE(execute->isEnabled());
    m_change->SetTaskLock(0);
    EXPECT_TRUE(execute->isEnabled());

    // The label under Execute follows the tab while idle.
    auto* label = Control<QLabel>(m_page.get(), execpage::kIdExecuteLabel);
    EXPECT_EQ(label->text(), "Execute");
    // While idle, the direction decides the label text: Rollback for the rollback direction and
    // Execute for the configlet direction.
    m_page->SetDirection(CONFIG_TYPE_ROLLBACK);
    EXPECT_EQ(label->text(), "Rollback");
    m_page->SetDirection(CONFIG_TYPE_CONFIGLET);
    EXPECT_EQ(label->text(), "Execute");
    EXPECT_EQ(Control<QLabel>(m_page.get(), execpage::kIdStopLabel)->text(), "Stop");
    // The line lists show the device's non-empty lines.
    m_page->SelectRows({0});
    // Row 0 now holds R2 after the moves; every device has the three lines of kLines.
    auto* list = Control<QTreeWidget>(m_page.get(), execpage::kIdConfigletList);
    ASSERT_EQ(list->topLevelItemCount(), 3);
    // Column 1 holds the line text, and the item at index 1 is the route line.
    EXPECT_EQ(list->topLevelItem(1)->text(1), kLines[1]);
}

// While a run is in progress the report ignores clicks, the combo and the move popup are out of
// use, and the Execute label steps through Pause, Continue and back to Execute.
TEST_F(ExecutePage, WhileRunningTheReportIsLockedAndTheLabelsFollowTheState)
{
    ASSERT_TRUE(StartLab(LabText(2)));
    MakeTask({"R1", "R2"}, kLines, {});
    AddBenchmark();
    // A one-minute wait after each line keeps the run parked after R1's first line, long enough to
    // inspect the page.
    SetTimeout(60000);
    MakePage();
    ShowPage();
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitSent("R1", 1));
    auto* label = Control<QLabel>(m_page.get(), execpage::kIdExecuteLabel);
    // During a run the Execute button acts as Pause, and its label says so.
    EXPECT_EQ(label->text(), "Pause");
    EXPECT_TRUE(m_page->GetReport()->IsLocked());
    EXPECT_TRUE(Control<QPushButton>(m_page.get(), execpage::kIdStop)->isEnabled());
    EXPECT_FALSE(Control<QComboBox>(m_page.get(), execpage::kIdChangeCombo)->isEnabled());
    EXPECT_TRUE(m_page->GetMovePopup()->isHidden());
#if !defined(__SANITIZE_THREAD__)
    // Clicks on the locked report do nothing.
    const QRect second = m_page->GetReport()->visualItemRect(m_page->GetReport()->topLevelItem(1));
    // A click on row 1 of the locked report must leave the selection on row 0.
    QTest::mouseClick(m_page->GetReport()->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(m_page->GetSelectedRows(), std::vector<int>({0}));
#endif
    // The log box stays empty while the run is still in progress.
    EXPECT_TRUE(Control<QPlainTextEdit>(m_page.get(), execpage::kIdLogBox)->toPlainText().isEmpty());
    // Pressing Execute while running pauses the run, so the label changes to Continue.
    m_page->OnBnClickedExecute();
    EXPECT_EQ(label->text(), "Continue");
    // Stop must end the minute-long wait, because WaitIdle allows only five seconds.
    m_page->OnBnClickedStop();
    ASSERT_TRUE(WaitIdle(5000));
    EXPECT_EQ(label->text(), "Execute");
    EXPECT_FALSE(m_page->GetReport()->IsLocked());
    EXPECT_FALSE(Control<QPushButton>(m_page.get(), execpage::kIdStop)->isEnabled());
}

// Runs a change from a real task window and checks that the other steps wait for it, that the run
// appears on the timeline, and that Export Execution Log writes a file or reports the failure.
TEST_F(ExecutePage, InTheTaskWindowARunLandsOnTheTimelineAndTheLogCanBeExported)
{
    ASSERT_TRUE(StartLab(LabText(1)));
    // The task window comes from the manager singleton, and CloseAllTasks on the same manager
    // closes it at the end.
    IZChangeManager* manager = IZChangeManager::Instance();
    CDlgChangeManagement* window = manager->NewTask();
    ASSERT_TRUE(window && window->Create());
#if defined(__SANITIZE_THREAD__)
    // Unpainted under the thread sanitizer (Qt paints with image threads it cannot follow).
    window->hide();
#endif
    CZChange* change = window->GetZChange();
    // R1 is added to Change1, and its configlet is read, given kLines, and written back, because
    // GetConfigLet hands back a CConfigChange value that has to be stored again.
    ASSERT_TRUE(change->AddDeviceToCategory("Change1", DEVICE_ROLE_CHANGE, "R1"));
    CConfigChange cfg = change->GetConfigLet("Change1", "R1");
    cfg.SetConfig(CONFIG_TYPE_CONFIGLET, StringList(kLines.begin(), kLines.end()));
    ASSERT_TRUE(change->SetConfigLet(cfg, "Change1", "R1"));
    // A 50 ms wait after each line keeps the run short.
    change->SetExecutionTimeoutTime(50);
    // Moves the window to its execute step, whose page is then fetched and cast.
    window->OnBnClickedButtonExecute();
    auto* page = dynamic_cast<CDlgZChangeExecute*>(window->GetExecutePage());
    ASSERT_TRUE(page);

    // Starting the run raises a message box; it is answered No in advance, and the run must still
    // start.
    m_answers->AnswerMessageBox(IDNO);
    page->OnBnClickedExecute();
    ASSERT_TRUE(page->IsExecuting());
    // While the run is in progress the Summary step button is disabled, and it is enabled again
    // once the run ends.
    EXPECT_TRUE(WaitFor([&]() { return !window->GetStepButton(taskwin::kStepSummary)->isEnabled(); }))
        << "other steps wait for the run";
    ASSERT_TRUE(WaitFor([&]() { return !page->IsExecuting(); }, 30000));
    EXPECT_TRUE(window->GetStepButton(taskwin::kStepSummary)->isEnabled());
    // A finished configlet run moves the task's to-do marker to the after-run benchmark.
    EXPECT_EQ(change->GetToDoLocation(), TODO_BENCHMARK_AFTER);

    const SYSTEMTIME start = change->GetExecuteTime().at(0);
    // The timeline element is found by the run's start time, which is the same key the execute
    // record uses.
    auto* node = dynamic_cast<CExecutePicElement*>(window->GetTimelineCtrl()->FindElementByTime(start));
    ASSERT_TRUE(node) << "the run's event is on the timeline";
    EXPECT_EQ(node->GetExecuteNote(), "Config Change");
    EXPECT_EQ(node->GetChangeId(), "Change1");
    EXPECT_EQ(node->GetExecuteType(), CONFIG_TYPE_CONFIGLET);

    // Export Execution Log... (34930) writes the log with local times.
    const QString target = m_dir.file("exported.txt");
    // The save dialog is answered in advance with a path inside the test's directory.
    m_answers->AnswerFile(target);
    window->OnCommand(taskwin::kCmdExportExecutionLog);
    // The last prompt recorded is the save dialog, with its filter given in the pipe-separated
    // form.
    const ui::Prompt& save = m_answers->Prompts().back();
    EXPECT_EQ(save.kind, ui::Prompt::Kind::SaveFile);
    EXPECT_EQ(save.filter, "Export (*.txt)|*.txt||");
    EXPECT_EQ(save.defaultName, "Execution Log");
    const QByteArray exported = zctest::ReadAll(target);
    // The file starts with R1's block header, and the route line inside it is found.
    EXPECT_TRUE(exported.startsWith("/#/#/#/ R1 Change1 ")) << exported.toStdString();
    EXPECT_TRUE(exported.contains("ip route 10.99.0.0"));
    Collect(exported.toStdString());

    // A target that cannot be written says so.
    m_answers->AnswerFile(m_dir.file("no/such/folder/x.txt"));
    // The failure box is answered OK in advance, and its text is checked.
    m_answers->AnswerMessageBox(IDOK);
    window->OnCommand(taskwin::kCmdExportExecutionLog);
    EXPECT_EQ(m_answers->MessageTexts().last(), "Export Execute Log Failed!");

    // The task is marked unmodified before closing, and CloseAllTasks must report success.
    change->SetModified(false);
    EXPECT_TRUE(manager->CloseAllTasks());
    // Processes pending deleteLater requests so the closed window is destroyed before the test
    // ends.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace exectest
