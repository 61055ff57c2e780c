// The benchmark page against the lab: a full plan to "Succeeded" and what the data folder and
// the results window then hold; failures, the retry of failed rows only, stop, history mode,
// the menus, and the data folder rules as the page applies them.
#include "BenchmarkTestUtil.h"

#include "CMCommonUtil.h"
#include "ControlId.h"
#include "KvEnvironment.h"
#include "ZChange.h"
#include "benchmark/BenchmarkPlan.h"
#include "retrieval/DataFolderLayout.h"
#include "retrieval/DiscoverSetting.h"
#include "retrieval/SeedRouterAssistant.h"
#include "showcmd/ShowCmdCatalog.h"
#include "tasks/DlgChangeManagement.h"
#include "tasks/ZChangeBigButton.h"
#include "datafolder/KvDataFolder.h"
#include "timeline/PicElements.h"
#include "timeline/TimelineCtrl.h"

#include <QDir>
#include <QLabel>
#include <QRegularExpression>
#include <QFile>
#include <QPushButton>
#include <QTreeWidget>

namespace {

using namespace benchtest;
using namespace benchpage;

// The five table bits that become retrieval rows; the configuration file is planned anyway, so
// this option gives six retrieval rows per device.
constexpr unsigned kAllTables = 0x02 | 0x08 | 0x10 | 0x40 | 0x80;

// Counts exact matches only, used to check that a message was shown once.
int Count(const QStringList& texts, const QString& text)
{
    return static_cast<int>(std::count(texts.begin(), texts.end(), text));
}

TEST_F(BenchmarkTest, FullPlanRunsToSucceededAndTheResultsWindowShowsTheDataFolder)
{
    ASSERT_TRUE(StartLab(accesstest::LabText(3)));
    ASSERT_TRUE(OpenTask({"R1", "R2", "R3"}));
    // Worked row count: six retrieval rows plus "show version" and "show ip interface brief" make
    // 8; "SHOW VERSION" matches an existing entry regardless of case and adds nothing.
    AddThroughDialog(kAllTables, "show version\nshow ip interface brief\nSHOW VERSION");
    // The same option again adds nothing: one row per retrieval and device.
    AddThroughDialog(kAllTables, "show version");
    // Rows run from the configuration file through the tables to the CLI commands in the order
    // they were added, and the stored plan holds the same 8 entries.
    for (const auto& [device, rows] : m_page->GetResults()) {
        ASSERT_EQ(rows.size(), 8u) << device.toStdString();
        EXPECT_EQ(rows[0].text, QStringLiteral("Retrieve Configuration File"));
        EXPECT_EQ(rows[5].text, QStringLiteral("Retrieve STP Table"));
        EXPECT_EQ(rows[6].kind, BENCHMARK_KIND_CLI);
        EXPECT_EQ(rows[7].text, QStringLiteral("show ip interface brief"));
        EXPECT_EQ(Task()->GetBenchmarkCommand(device).GetCount(), 8);
    }
    // A fixed name lets the folder, the record and its summary be checked by name.
    m_page->SetDataFolderName("before-change");
    ASSERT_TRUE(RunAndWait());

    for (const auto& [device, rows] : m_page->GetResults())
        for (const auto& row : rows)
            EXPECT_EQ(row.result, QStringLiteral("Succeeded")) << device.toStdString() << ": " << row.text.toStdString();
    const QString folder = m_page->GetRunDataFolderPath();
    EXPECT_EQ(QFileInfo(folder).fileName(), QStringLiteral("before-change"));
    // Every planned table has a non-empty file under its bit; 0x20, the baseline update, is no row
    // and has no file.
    for (const char* d : {"R1", "R2", "R3"}) {
        for (unsigned bit : {0x01u, 0x02u, 0x08u, 0x10u, 0x40u, 0x80u})
            EXPECT_TRUE(QFileInfo(DataFolderLayout::RetrievalFile(folder, d, bit)).size() > 0) << d << " " << bit;
        EXPECT_TRUE(QFileInfo::exists(DataFolderLayout::CommandFile(folder, d, "show version")));
    }

    // The record, the timeline event, the to-do, the finish message.
    const std::vector<SYSTEMTIME> times = Task()->GetBenchmarkTime();
    ASSERT_EQ(times.size(), 1u);
    CBenchmarkInfo record;
    ASSERT_TRUE(Task()->GetBenchmarkInfo(times[0], record));
    EXPECT_EQ(record.GetDataFolderName(), QStringLiteral("before-change"));
    // 3 devices times 8 entries gives 24 in the summary, which counts retrievals as CLI commands
    // too, followed by CRLF and the folder name.
    EXPECT_EQ(record.GetSummary(), QStringLiteral("3 Devices : 24 CLI commands\r\nDataFolder : before-change"));
    CommandResultList results;
    ASSERT_TRUE(record.GetResult("R2", results));
    ASSERT_EQ(results.size(), 8u);
    for (const tagCommandResult& r : results)
        EXPECT_EQ(r.status, COMMAND_RESULT_SUCCEEDED);
    // The timeline node for the run is found by the run's time and carries the record's summary as
    // its note.
    auto* node = dynamic_cast<CBenchmarkPicElement*>(m_window->GetTimelineCtrl()->FindElementByTime(times[0]));
    ASSERT_TRUE(node);
    EXPECT_EQ(node->GetBenchmarkNote(), record.GetSummary());
    // This step moves the task's to-do to execution; the history test shows Benchmark After
    // leaving it alone.
    EXPECT_EQ(Task()->GetToDoLocation(), TODO_EXECUTE);
    EXPECT_EQ(Count(Answers().MessageTexts(), "The system finished retrieving data."), 1);
    // The finish message is shown once, with the information icon and the "ZChange" caption.
    EXPECT_EQ(Answers().Prompts().back().flags & MB_ICONINFORMATION, MB_ICONINFORMATION);
    EXPECT_EQ(Answers().Prompts().back().caption, QStringLiteral("ZChange"));
    // After the run the button is back to its idle text.
    EXPECT_EQ(ui::Item<QPushButton>(m_page, kIdRun)->text(), QStringLiteral("Run CLI Commands"));

    // The device's log followed its row; the stored copy is the one history mode shows.
    m_page->SelectRows("R1");
    // Selecting a device row switches the log pane to that device's log.
    EXPECT_TRUE(m_page->GetLogText().contains("R1: retrieval started"));

    // "View Results..." shows what the data folder holds.
    m_page->OnBnClickedViewResults();
    // The results window opens on the run's folder with one top-level item per device, and the
    // text shown for an entry is byte-for-byte the stored file.
    CShowCommandResultsDlg* results_dlg = m_page->GetResultsDialog();
    ASSERT_TRUE(results_dlg);
    EXPECT_EQ(results_dlg->GetFolder(), folder);
    EXPECT_EQ(results_dlg->Tree()->topLevelItemCount(), 3);
    ASSERT_TRUE(results_dlg->SelectEntry("R2", "Route Table"));
    EXPECT_EQ(results_dlg->GetShownText().toUtf8(), zctest::ReadAll(DataFolderLayout::RetrievalFile(folder, "R2", 0x02)));
    ASSERT_TRUE(results_dlg->SelectEntry("R3", "show ip interface brief"));
    EXPECT_TRUE(results_dlg->GetShownText().contains("Interface")) << results_dlg->GetShownText().toStdString();
    EXPECT_TRUE(results_dlg->FindNext("interface"));
    EXPECT_FALSE(results_dlg->FindNext("no-such-text-anywhere"));
    // A double-clicked entry opens the window at its output.
    m_page->SelectRows("R3", {"Retrieve Arp Table"});
    // Double-clicking the R3 Arp row opens the window at the file stored under 0x08.
    m_page->OnReportDoubleClicked(m_page->GetReport()->selectedItems().at(0));
    EXPECT_EQ(results_dlg->GetShownText().toUtf8(), zctest::ReadAll(DataFolderLayout::RetrievalFile(folder, "R3", 0x08)));
    // Opened once: a second click brings the same window back.
    m_page->OnBnClickedViewResults();
    // The second click returns the same window, and it is not a parentless top-level window.
    EXPECT_EQ(m_page->GetResultsDialog(), results_dlg);
    EXPECT_FALSE(results_dlg->isWindow() && results_dlg->parentWidget() == nullptr);
}

TEST_F(BenchmarkTest, FailedLoginShowsFailedAndTheNextRunRetrievesOnlyFailedRows)
{
    ASSERT_TRUE(StartLab(accesstest::LabText(2)));
    ASSERT_TRUE(OpenTask({"R1", "R2"}));
    AddThroughDialog(0x02, "show version");
    // Only R2 refuses login, so R1's rows succeed and R2's all fail, and the stored record marks
    // R2 failed too.
    zclab::Faults refuse;
    refuse.refuseLogin = true;
    SetFaults("R2", refuse);
    ASSERT_TRUE(RunAndWait());
    const auto firstRun = m_page->GetResults(); // rows of a temporary would not outlive the loop
    for (const auto& row : firstRun[0].second)
        EXPECT_EQ(row.result, QStringLiteral("Succeeded")) << row.text.toStdString();
    for (const auto& row : firstRun[1].second)
        EXPECT_EQ(row.result, QStringLiteral("Failed")) << row.text.toStdString();
    CBenchmarkInfo first;
    ASSERT_TRUE(Task()->GetBenchmarkInfo(Task()->GetBenchmarkTime().back(), first));
    CommandResultList r2;
    ASSERT_TRUE(first.GetResult("R2", r2));
    EXPECT_EQ(r2.front().status, COMMAND_RESULT_FAILED);

    // Clearing the fault and capturing R1's log before the second run lets the test prove R1 is
    // not logged into again.
    SetFaults("R2", zclab::Faults{});
    const QString r1Log = benchplan::DeviceLogFile(m_page->GetLogFolder(), "R1");
    const QByteArray r1Before = zctest::ReadAll(r1Log);
    // The second run retries only R2's failed rows and still stores a second record, giving two
    // benchmark times.
    ASSERT_TRUE(RunAndWait());
    for (const auto& [device, rows] : m_page->GetResults())
        for (const auto& row : rows)
            EXPECT_EQ(row.result, QStringLiteral("Succeeded")) << device.toStdString() << row.text.toStdString();
    // R1 had nothing left to do: it was not logged into again.
    EXPECT_EQ(zctest::ReadAll(r1Log), r1Before);
    EXPECT_EQ(Task()->GetBenchmarkTime().size(), 2u);

    // After "Clear All Execution Results" every entry is retrieved again.
    m_page->SelectRows("R1", {"show version"});
    // The menu answer is queued before the menu is shown, since showing it carries out the chosen
    // command at once.
    Answers().AnswerMenu(kCmdClearResults);
    m_page->ShowContextMenu(QPoint(10, 10));
    // Cleared results read as an empty string, so the next run retrieves R1 again and its log
    // grows.
    EXPECT_EQ(m_page->GetResult("R1", "show version"), QString());
    ASSERT_TRUE(RunAndWait());
    EXPECT_NE(zctest::ReadAll(r1Log), r1Before);
    EXPECT_EQ(m_page->GetResult("R1", "Retrieve Route Table"), QStringLiteral("Succeeded"));
}

TEST_F(BenchmarkTest, StopEndsWithTheFinishMessageAndAStoredRecord)
{
    ASSERT_TRUE(StartLab(accesstest::LabText(4)));
    ASSERT_TRUE(OpenTask({"R1", "R2", "R3", "R4"}));
    // 400 ms of latency on every device and a single thread make the run slow enough to stop
    // midway.
    zclab::Faults slow;
    slow.latencyMs = 400;
    for (const char* d : {"R1", "R2", "R3", "R4"})
        SetFaults(d, slow);
    CDiscoverSetting::Instance()->SetThreadCount(1);
    AddThroughDialog(kAllTables, "show version");
    // The answer to the finish message box is queued before the run starts.
    Answers().AnswerMessageBox(IDOK);
    ASSERT_TRUE(m_page->OnBnClickedRun());
    EXPECT_TRUE(m_page->IsBenchmarking());
    EXPECT_EQ(ui::Item<QPushButton>(m_page, kIdRun)->text(), QStringLiteral("Stop"));
    EXPECT_FALSE(m_window->GetStepButton(taskwin::kStepExecute)->isEnabled());
    // Stop is pressed only after R1's first row has a result, so the run is already under way.
    ASSERT_TRUE(accesstest::WaitFor([this]() { return !m_page->GetResult("R1", "Retrieve Configuration File").isEmpty(); }));
    ASSERT_TRUE(m_page->OnBnClickedRun()); // reads "Stop"
    // The button reads "Stopping" until the running work ends; the wait allows up to 30 seconds.
    EXPECT_EQ(ui::Item<QPushButton>(m_page, kIdRun)->text(), QStringLiteral("Stopping"));
    ASSERT_TRUE(accesstest::WaitFor([this]() { return !m_page->IsBenchmarking(); }, 30000));
    EXPECT_EQ(Count(Answers().MessageTexts(), "The system finished retrieving data."), 1);
    EXPECT_TRUE(m_window->GetStepButton(taskwin::kStepExecute)->isEnabled());
    ASSERT_EQ(Task()->GetBenchmarkTime().size(), 1u);
    CBenchmarkInfo record;
    ASSERT_TRUE(Task()->GetBenchmarkInfo(Task()->GetBenchmarkTime()[0], record));
    CommandResultList r4;
    // With one thread R4 is last in line and never starts, so the stored record marks every one of
    // its rows as not run.
    ASSERT_TRUE(record.GetResult("R4", r4));
    for (const tagCommandResult& r : r4)
        EXPECT_EQ(r.status, COMMAND_RESULT_NOT_RUN) << r.command.toStdString();
}

TEST_F(BenchmarkTest, ProceduresRunFromTheCatalogueAndTheBaselineIsUpdated)
{
    ASSERT_TRUE(StartLab(accesstest::LabText(1)));
    CShowCmdCatalog procedures(CShowCmdCatalog::Procedures);
    // "Health" has two commands; "Empty" gets one command here, which is then removed from the
    // catalogue file by hand.
    ASSERT_TRUE(procedures.Put({"Health", {}, {"show version", "show clock"}}, {}));
    ASSERT_TRUE(procedures.Put({"Empty", {}, {"x"}}, {}));
    ASSERT_TRUE(OpenTask({"R1"}));
    AddThroughDialog(0, {}, {"Health", "Empty"});
    // Planned but not in the catalogue, or emptied by hand: the run says so per row.
    Task()->AddBenchmarkCommand({"Retired"}, "R1", BENCHMARK_KIND_PROCEDURE);
    // Reloads the live plan so the page shows the "Retired" entry added to the task directly.
    m_page->ShowLive();
    // Stripping the only command tag leaves "Empty" with no commands, which the run reports as
    // "N/A"; "Retired" is not in the catalogue and fails, and its device log says why.
    ASSERT_TRUE(zctest::WriteAll(procedures.FilePath(),
                                 zctest::ReadAll(procedures.FilePath()).replace("<command>x</command>", "")));
    // With the auto-update on, the run copies the configuration it just retrieved into the current
    // baseline, which the final check compares byte for byte.
    m_page->SetAutoUpdateBaseline(true);
    ASSERT_TRUE(RunAndWait());
    EXPECT_EQ(m_page->GetResult("R1", "Health"), QStringLiteral("Succeeded"));
    EXPECT_EQ(m_page->GetResult("R1", "Empty"), QStringLiteral("N/A"));
    EXPECT_EQ(m_page->GetResult("R1", "Retired"), QStringLiteral("Failed"));
    const QString file = DataFolderLayout::ProcedureFile(m_page->GetRunDataFolderPath(), "R1", "Health");
    // A procedure's output file starts with a "### " header for its first command.
    EXPECT_TRUE(zctest::ReadAll(file).startsWith("### show version\n")) << file.toStdString();
    EXPECT_TRUE(zctest::ReadAll(benchplan::DeviceLogFile(m_page->GetLogFolder(), "R1"))
                    .contains("The command procedure \"Retired\" is not in this workspace."));
    // The baseline configuration is the one just retrieved.
    EXPECT_EQ(zctest::ReadAll(CCMCommonUtil::GetCfgPathInCurBaseline("R1")),
              zctest::ReadAll(DataFolderLayout::RetrievalFile(m_page->GetRunDataFolderPath(), "R1", 0x01)));
}

TEST_F(BenchmarkTest, ARetrievalRunningElsewhereRefusesTheStart)
{
    ASSERT_TRUE(StartLab(accesstest::LabText(1)));
    ASSERT_TRUE(OpenTask({"R1"}));
    zclab::Faults slow;
    // A 1.5 s login keeps the other retrieval busy while the page tries to start.
    slow.slowLoginMs = 1500;
    SetFaults("R1", slow);
    // Quiet overrides nothing; it only serves as the receiver the assistant reports to.
    struct Quiet : CResultShower {
    } other;
    CSeedRouterAssistant* assistant = CSeedRouterAssistant::instance();
    // A retrieval started directly on the shared assistant, outside the page, occupies it before
    // the page's Run.
    ASSERT_TRUE(assistant->StartSeedRouterTask(&other, true));
    assistant->AddRetriveTask(0, 0x01, "R1", {}, {}, {}, {});
    assistant->SetCurrentDataSet(m_temp.file("elsewhere"));
    ASSERT_TRUE(assistant->Run(1, false, false));
    Answers().AnswerMessageBox(IDOK);
    // The start is refused with a message; the page does not run, no record is stored and no data
    // folder is made.
    EXPECT_FALSE(m_page->OnBnClickedRun());
    EXPECT_TRUE(Answers().MessageTexts().back().startsWith("A retrieval is running already"));
    EXPECT_FALSE(m_page->IsBenchmarking());
    EXPECT_TRUE(Task()->GetBenchmarkTime().empty());
    EXPECT_TRUE(QDir(Task()->GetChangeDataFolderPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty())
        << "no folder is made for a run that does not start";
    // Waits for the other retrieval to end so it does not leak into the next test.
    ASSERT_TRUE(assistant->WaitForFinished(30000));
}

TEST_F(BenchmarkTest, MoreDevicesThanThreadsRunThatManyAtOnce)
{
    ASSERT_TRUE(StartLab(accesstest::LabText(5)));
    ASSERT_TRUE(OpenTask({"R1", "R2", "R3", "R4", "R5"}));
    // Two threads for five devices: the assistant's peak concurrency must not exceed 2, and each
    // device's first row, the configuration file, still succeeds.
    CDiscoverSetting::Instance()->SetThreadCount(2);
    ASSERT_TRUE(RunAndWait());
    EXPECT_LE(CSeedRouterAssistant::instance()->GetPeakConcurrency(), 2);
    for (const auto& [device, rows] : m_page->GetResults())
        EXPECT_EQ(rows.at(0).result, QStringLiteral("Succeeded")) << device.toStdString();
}

TEST_F(BenchmarkTest, HistoryModeShowsStoredStatusesReadOnlyAndOffersNoMenu)
{
    ASSERT_TRUE(StartLab(accesstest::LabText(2)));
    ASSERT_TRUE(OpenTask({"R1", "R2"}, 1));
    // The second command is unknown to the lab devices, so its row fails, and that status must
    // survive into history mode.
    AddThroughDialog(0, "show version\nshow no-such-command");
    ASSERT_TRUE(RunAndWait());
    EXPECT_EQ(Task()->GetToDoLocation(), TODO_NONE) << "Benchmark After leaves the to-do alone";
    EXPECT_EQ(m_page->GetResult("R1", "show no-such-command"), QStringLiteral("Failed"));
    const SYSTEMTIME time = Task()->GetBenchmarkTime().at(0);

    // The timeline's "Review..." on the benchmark opens it in history mode.
    m_window->GetTimelineCtrl()->SelectElementByTime(time);
    m_window->OnCommand(34902);
    // History mode shows the stored run by its time, and the Benchmark After step button is not
    // selected.
    ASSERT_TRUE(m_page->IsShowingPast());
    EXPECT_TRUE(CCMCommonUtil::IsTimeEqual(m_page->GetShownPastTime(), time));
    EXPECT_FALSE(m_window->GetStepButton(taskwin::kStepBenchmarkAfter)->IsSelected()) << "a stored benchmark is no step";
    EXPECT_EQ(m_page->GetResult("R2", "show version"), QStringLiteral("Succeeded"));
    EXPECT_EQ(m_page->GetResult("R2", "show no-such-command"), QStringLiteral("Failed"));
    // All editing controls are disabled, the history label shows, the destination box is hidden,
    // and the folder name is the last path component of the stored folder.
    for (int id : {kIdAdd, kIdAddTemplate, kIdRemove, kIdRun, kIdAutoUpdate})
        EXPECT_FALSE(ui::Item<QWidget>(m_page, id)->isEnabled()) << id;
    EXPECT_TRUE(ui::Item<QWidget>(m_page, kIdHistoryLabel)->isVisibleTo(m_page));
    EXPECT_TRUE(ui::Item<QLabel>(m_page, kIdHistoryLabel)->text().startsWith("History Data: "));
    EXPECT_FALSE(ui::Item<QWidget>(m_page, kIdDestBox)->isVisibleTo(m_page));
    EXPECT_EQ(m_page->GetDataFolderName(), Task()->GetSpecificDataFolderPathByTm(time).section('/', -1));
    // The stored log of a device is what its row shows.
    m_page->SelectRows("R2");
    EXPECT_TRUE(m_page->GetLogText().contains("R2: retrieval started"));
    // Prompts are counted before two right-clicks, one on a command row and one on a device row,
    // and neither adds a prompt.
    const auto before = Answers().Prompts().size();
    m_page->SelectRows("R2", {"show version"});
    m_page->ShowContextMenu(QPoint(5, 5));
    m_page->SelectRows("R2");
    m_page->ShowContextMenu(QPoint(5, 5));
    EXPECT_EQ(Answers().Prompts().size(), before) << "no popup menu in history mode";
    // Run is refused in history mode; the Benchmark After button then returns to the live plan
    // with Run enabled.
    EXPECT_FALSE(m_page->OnBnClickedRun());

    // Back to the live plan: Benchmark After again.
    m_window->OnBnClickedButtonBenchmarkAfter();
    EXPECT_FALSE(m_page->IsShowingPast());
    EXPECT_TRUE(m_window->GetStepButton(taskwin::kStepBenchmarkAfter)->IsSelected());
    EXPECT_TRUE(ui::Item<QWidget>(m_page, kIdRun)->isEnabled());
}

TEST_F(BenchmarkTest, MenusOfDeviceAndCommandRows)
{
    ASSERT_TRUE(StartLab(accesstest::LabText(1)));
    // GHOST is in the task but not in the lab or the network data.
    ASSERT_TRUE(OpenTask({"R1", "GHOST"}));
    // Each device starts with four rows: configuration file, route table, "show version" and "show
    // clock".
    AddThroughDialog(0x02, "show version\nshow clock");

    // One device row: add for that device only, with its own title.
    m_page->SelectRows("R1");
    // The menu choice and the dialog handler are queued before the menu is shown; the dialog adds
    // "show users" to R1 only.
    Answers().AnswerMenu(kCmdAddCommands);
    NextDialog([](QDialog& dlg) {
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Add CLI Commands for \"R1\""));
        dynamic_cast<CShowCmdBriefNewDlg&>(dlg).SetCommandText("show users");
    });
    m_page->ShowContextMenu(QPoint(1, 1));
    const ui::CMenu& shown = Answers().Prompts().back().menu;
    EXPECT_TRUE(shown.HasCommand(kCmdDeviceSettings));
    EXPECT_FALSE(shown.HasCommand(kCmdSharedDeviceSettings));
    // Results are sorted by device name, so GHOST comes first with its 4 rows and R1 second with
    // 5.
    EXPECT_EQ(m_page->GetResults()[0].second.size(), 4u);
    EXPECT_EQ(m_page->GetResults()[1].second.size(), 5u) << "R1 sorts after GHOST";

    // A device the network data does not know.
    m_page->SelectRows("GHOST");
    // Device settings for a device the network data lacks ends in a message, not a dialog.
    Answers().AnswerMenu(kCmdDeviceSettings);
    Answers().AnswerMessageBox(IDOK);
    m_page->ShowContextMenu(QPoint(1, 1));
    EXPECT_EQ(Answers().MessageTexts().back(), QStringLiteral("The device's setting is not available in current workspace."));

    // Only configuration rows: no menu at all.
    const auto before = Answers().Prompts().size();
    // With only configuration rows selected, no menu is shown at all.
    m_page->SelectRows("R1", {"Retrieve Configuration File"});
    m_page->ShowContextMenu(QPoint(1, 1));
    EXPECT_EQ(Answers().Prompts().size(), before);

    // Remove asks first; the configuration row selected with the others stays.
    m_page->SelectRows("R1", {"Retrieve Configuration File", "show clock", "Retrieve Route Table"});
    Answers().AnswerMenu(kCmdRemoveCommands);
    // Answering "No" to the confirmation leaves all 5 rows.
    Answers().AnswerMessageBox(IDNO);
    m_page->ShowContextMenu(QPoint(1, 1));
    EXPECT_EQ(m_page->GetResults()[1].second.size(), 5u);
    // Answering "Yes" removes "show clock" and the route table but keeps the selected
    // configuration row, leaving configuration, "show version" and "show users".
    Answers().AnswerMenu(kCmdRemoveCommands);
    Answers().AnswerMessageBox(IDYES);
    m_page->ShowContextMenu(QPoint(1, 1));
    EXPECT_EQ(Answers().MessageTexts().back(), QStringLiteral("Are you sure you want to remove the selected CLI commands?"));
    const auto rows = m_page->GetResults()[1].second;
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].text, QStringLiteral("Retrieve Configuration File"));
    const CBenchmarkCommand plan = Task()->GetBenchmarkCommand("R1");
    EXPECT_FALSE(plan.HasCommand(BENCHMARK_KIND_CLI, "show clock"));
    EXPECT_FALSE(plan.HasCommand(BENCHMARK_KIND_RETRIEVAL, "Retrieve Route Table"));

    // Remove from all devices through the removal form.
    NextDialog([](QDialog& dlg) {
        auto& brief = dynamic_cast<CShowCmdBriefNewDlg&>(dlg);
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Remove CLI Commands from All Target Devices"));
        EXPECT_TRUE(brief.IsRemovalForm());
        // The removal form with the route bit and "show version" removes both from every device,
        // leaving GHOST with its configuration file and "show clock".
        brief.SetOptValue(0x02);
        brief.SetCommandText("show version");
    });
    m_page->OnBnClickedRemove();
    EXPECT_EQ(m_page->GetResults()[0].second.size(), 2u); // GHOST: configuration file and show clock
    EXPECT_FALSE(Task()->GetBenchmarkCommand("GHOST").HasCommand(BENCHMARK_KIND_CLI, "show version"));

    // Templates of the workspace, expanded per device: R1's interfaces, GHOST has none known.
    ASSERT_TRUE(CShowCmdCatalog(CShowCmdCatalog::Templates).Put({"Interfaces", {}, {"show interface Gi*"}}, {}));
    // A template command with a wildcard expands against R1's interfaces, while GHOST has none
    // known and keeps it as written; the new rows have no result yet.
    NextDialog([](QDialog& dlg) {
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Add CLI Commands for All Target Devices via Template"));
        ASSERT_TRUE(dynamic_cast<CShowcmdTemplateSelectDlg&>(dlg).SelectTemplate("interfaces"));
    });
    m_page->OnBnClickedAddTemplate();
    EXPECT_EQ(m_page->GetResult("R1", "show interface GigabitEthernet0/0"), QString());
    EXPECT_TRUE(Task()->GetBenchmarkCommand("R1").HasCommand(BENCHMARK_KIND_CLI, "show interface GigabitEthernet0/0"));
    EXPECT_TRUE(Task()->GetBenchmarkCommand("GHOST").HasCommand(BENCHMARK_KIND_CLI, "show interface Gi*"));
    m_page->SelectRows("R1");
    Answers().AnswerMenu(kCmdAddViaTemplate);
    NextDialog([](QDialog& dlg) {
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Add CLI Commands for \"R1\" via Template"));
        dynamic_cast<CShowcmdTemplateSelectDlg&>(dlg).SelectTemplate("Interfaces");
    });
    // Applying the same template to R1 again adds nothing.
    const auto r1Rows = m_page->GetResults()[1].second.size();
    m_page->ShowContextMenu(QPoint(1, 1));
    EXPECT_EQ(m_page->GetResults()[1].second.size(), r1Rows) << "nothing twice";

    // Shared workspace: the shared settings item instead.
    KvEnvironment::Instance()->SetShareWorkspace(true);
    // In a shared workspace the menu offers the shared settings item instead of the device
    // settings item.
    m_page->SelectRows("R1");
    Answers().AnswerMenu(0);
    m_page->ShowContextMenu(QPoint(1, 1));
    EXPECT_TRUE(Answers().Prompts().back().menu.HasCommand(kCmdSharedDeviceSettings));
    EXPECT_FALSE(Answers().Prompts().back().menu.HasCommand(kCmdDeviceSettings));
}

TEST_F(BenchmarkTest, DestinationFolderRules)
{
    ASSERT_TRUE(StartLab(accesstest::LabText(1)));
    ASSERT_TRUE(OpenTask({"R1"}));
    // The default is the local time now.
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$").match(m_page->GetDataFolderName()).hasMatch())
        << m_page->GetDataFolderName().toStdString();

    // An invalid name stops the start with the checker's message; nothing is recorded.
    m_page->SetDataFolderName("bad|name");
    // The checker's own message is shown with the "ZChange" caption; no run starts and no record
    // is stored.
    Answers().AnswerMessageBox(IDOK);
    EXPECT_FALSE(m_page->OnBnClickedRun());
    QString expected;
    KvDataFolder::CheckIsValidName("bad|name", expected);
    EXPECT_EQ(Answers().MessageTexts().back(), expected);
    EXPECT_EQ(Answers().Prompts().back().caption, QStringLiteral("ZChange"));
    EXPECT_FALSE(m_page->IsBenchmarking());
    EXPECT_TRUE(Task()->GetBenchmarkTime().empty());

    m_page->SetDataFolderName("first");
    ASSERT_TRUE(RunAndWait());
    // Naming the existing folder again writes into it; nothing new is made.
    m_page->SetDataFolderName("first");
    // Naming the existing folder again reuses it: the change's folder holds only "first", and both
    // records name it.
    ASSERT_TRUE(RunAndWait());
    EXPECT_EQ(QDir(Task()->GetChangeDataFolderPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{"first"});
    ASSERT_EQ(Task()->GetBenchmarkTime().size(), 2u);
    CBenchmarkInfo second;
    ASSERT_TRUE(Task()->GetBenchmarkInfo(Task()->GetBenchmarkTime()[1], second));
    EXPECT_EQ(second.GetDataFolderName(), QStringLiteral("first"));
    // The empty plan is refused.
    Task()->DelImpactedDevice("R1");
    // Removing the only device empties the plan; reloading the page and pressing Run then gives
    // "Please select an item."
    m_page->ShowLive();
    Answers().AnswerMessageBox(IDOK);
    EXPECT_FALSE(m_page->OnBnClickedRun());
    EXPECT_EQ(Answers().MessageTexts().back(), QStringLiteral("Please select an item."));
}

} // namespace
