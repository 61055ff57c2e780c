/*
 * Implements "zchange run": it runs one change of a task file unattended and reports on stderr.
 * RunHeadless parses the arguments and reads secrets from files or the environment into a
 * CRunState shared with the device sessions. It opens the workspace without a display and installs
 * prompts that answer from that state or stop the run, never asking a person. CHeadlessRunner then
 * drives the task window's pages in the GUI's order: benchmark before, execute or rollback,
 * benchmark after, compare, save, the optional document, and a summary table. Dialog questions
 * reach Answer through a ScriptedAnswerer. Anything unanswerable calls NeedPerson, and the step
 * loops poll that stop flag, together with SIGINT and SIGTERM, every 50 ms.
 */
#include "HeadlessRun.h"

#include "AppHost.h"
#include "Baseline.h"
#include "CMCommonUtil.h"
#include "ControlId.h"
#include "MessageBox.h"
#include "ScriptedAnswerer.h"
#include "WinTypes.h"
#include "ZChange.h"
#include "benchmark/DlgBenchmarkBefore.h"
#include "cli/DeviceAccess.h"
#include "cli/KvAsyTelBase.h"
#include "compare/CompareConfigBatchDlg.h"
#include "compare/CompareTablesDlg.h"
#include "compare/DlgZChangeCompareFile.h"
#include "compare/DlgZChangeOutputDocument.h"
#include "compare/RoutingTableDifBatchDlg.h"
#include "datafolder/ComboBoxDataFolder.h"
#include "document/ChangeDocument.h"
#include "execution/DlgZChangeExecute.h"
#include "execution/ExecOptions.h"
#include "gui/GuiCenter.h"
#include "tasks/DlgChangeManagement.h"
#include "tasks/DlgLegalDisclaimer.h"
#include "tasks/ZChangeManager.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace headless {

namespace {

constexpr const char* kUsage =
    "usage: zchange run TASK.zchange [--workspace DIR] [--change ID] [--rollback]\n"
    "                   [--mode all|device|line] [--no-benchmark] [--document OUT.docx] [--yes]\n"
    "                   [--pace prompt|timeout] [--password-file FILE] [--enable-secret-file FILE]\n"
    "                   [--key-passphrase-file FILE]\n"
    "Secrets come from ZCHANGE_PASSWORD, ZCHANGE_ENABLE_SECRET, ZCHANGE_KEY_PASSPHRASE or the files\n"
    "named (mode 0600, owned by you); never from an argument. See docs/headless.md.\n";

// The last signal number received, or 0. Stopping and Finish poll it; nothing resets it during the
// run.
std::atomic<int> g_signal{0};

// Only stores the number. The run notices it at its next poll, and the steps then stop their
// pages.
void OnSignal(int sig)
{
    g_signal = sig;
}

void Say(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

QString Pad(const QString& s, int width)
{
    return s.leftJustified(width, QLatin1Char(' '));
}

// The secrets of the run and what stopped it, shared with the sessions' threads.
class CRunState {
public:
    std::map<SecretKind, CSecret> secrets;

    // May be called from the sessions' threads, hence the lock. A repeated reason is kept once,
    // and the stop flag is set every time.
    void NeedPerson(const QString& why)
    {
        std::lock_guard lock(m_mutex);
        if (!m_reasons.contains(why))
            m_reasons << why;
        m_stop = true;
    }
    // Read without the lock because the flag is atomic.
    bool StopAsked() const { return m_stop.load(); }
    QStringList Reasons() const
    {
        std::lock_guard lock(m_mutex);
        return m_reasons;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_reasons;
    std::atomic<bool> m_stop{false};
};

// Where one kind of secret comes from: its environment variable, its file option and the words
// used in messages.
struct SecretSource {
    SecretKind kind;
    const char* env;
    const char* flag;
    const char* what;
};

// The order of these entries must match the files[] array in ReadSecretSources, which pairs them
// by index.
const SecretSource kSources[] = {
    {SecretKind::LoginPassword, "ZCHANGE_PASSWORD", "--password-file", "login password"},
    {SecretKind::EnableSecret, "ZCHANGE_ENABLE_SECRET", "--enable-secret-file", "enable secret"},
    {SecretKind::KeyPassphrase, "ZCHANGE_KEY_PASSPHRASE", "--key-passphrase-file", "SSH key passphrase"},
};

// A kind not in the table falls back to the first entry (the login password) for its messages.
const SecretSource& SourceOf(SecretKind kind)
{
    for (const SecretSource& s : kSources)
        if (s.kind == kind)
            return s;
    return kSources[0];
}

// Waits while serving the event loop, so the pages' reports and the worker's messages get through.
void Pump(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// One device's line in the summary. -1 in added, routeDiffs or tableDiffs means the device was
// never compared, and PrintSummary prints "-" for it.
struct DeviceLine {
    int status = 0;
    int sent = 0;
    int lines = 0;
    int added = -1; // -1: not compared
    int removed = 0;
    QStringList changedLines;
    int routeDiffs = -1;
    int tableDiffs = -1;
    QString benchmarkBefore, benchmarkAfter;
};

class CHeadlessRunner {
public:
    CHeadlessRunner(const RunOptions& o, std::shared_ptr<CRunState> state) : m_o(o), m_state(std::move(state)) {}
    int Run();
    // The answer to a page's question (0: none; the run is then stopped).
    int Answer(const ui::Prompt& p);
    // The Document step's dialog, driven from the flags.
    bool ProduceDocument(CZChange* change, QWidget* parent);

private:
    int Finish(CDlgChangeManagement* window, int stepCode);
    bool PickChange(CZChange& change);
    bool RunBenchmark(CDlgChangeManagement& window, int mode);
    // 0 went through; otherwise the exit code that ends the run.
    int RunExecute(CDlgChangeManagement& window);
    bool RunCompare(CDlgChangeManagement& window);
    void PrintSummary(CZChange& change);
    bool Stopping() const { return m_state->StopAsked() || g_signal != 0; }

    // m_o.mode holds the index of --mode (0 all, 1 device, 2 line) and is cast to the execute
    // page's mode.
    RunOptions m_o;
    std::shared_ptr<CRunState> m_state;
    QString m_changeId;
    int m_direction = 0;
    // Keyed by device name. It also gains devices that appear only in benchmark or compare
    // results, which the summary shows as "(impacted)".
    std::map<QString, DeviceLine> m_devices;
    // Devices of the chosen change in the order of its execution settings. These are the only
    // devices whose status decides the exit code.
    QStringList m_devicesInOrder;
    // Filled by Answer with every OK-only box. Steps record the size before acting, so the
    // messages added afterwards explain a refusal or failure.
    QStringList m_messages;      // information the pages showed (their OK boxes)
    QString m_refusal;           // why Execute did not start
    bool m_stepFailed = false;
    bool m_executed = false;
    SYSTEMTIME m_execTime{};
    QString m_documentWritten;
};

// Recognises known questions by their exact text or leading words and answers as the flags say.
// Any other box with only an OK button is recorded and acknowledged. Every remaining question
// stops the run, and 0 cancels it.
int CHeadlessRunner::Answer(const ui::Prompt& p)
{
    const QString text = p.text;
    if (text == CDlgLegalDisclaimer::DisclaimerText()) {
        if (m_o.yes)
            return IDOK;
        m_state->NeedPerson(QStringLiteral("the warning before execution is on: accept it with --yes"));
        return IDCANCEL;
    }
    if (text.startsWith(QLatin1String("We highly recommend you to execute Benchmark")))
        return m_o.benchmark ? IDYES : IDNO; // --no-benchmark: the engineer chose to go on without
    // The task is always saved when a page asks first.
    if (text.startsWith(QLatin1String("You must save the task before this operation")))
        return IDYES;
    if (text.startsWith(QLatin1String("The task has been modified,do you want to save it?")))
        return IDNO; // saved (or its failure reported) before the window closes
    // The low four bits of message box flags hold the button set; only the plain OK set is
    // answered.
    const UINT buttons = p.flags & 0x0F;
    if (buttons == MB_OK) {
        // Information and refusals: kept for the report, and the run goes on.
        m_messages << text;
        return IDOK;
    }
    m_state->NeedPerson(QStringLiteral("a question no flag answers: \"%1\"").arg(text));
    return 0; // a fault: the question is cancelled
}

// Without --change, the task must have exactly one change; otherwise the ids and aliases are
// listed and the run ends. With --change, an exact id or a case-insensitive alias matches, and the
// first match in list order wins.
bool CHeadlessRunner::PickChange(CZChange& change)
{
    const StringList ids = change.GetConfigChangeList();
    if (m_o.change.isEmpty()) {
        if (ids.size() != 1) {
            QStringList names;
            for (const QString& id : ids)
                names << QStringLiteral("%1 (%2)").arg(id, change.GetChangeAlias(id));
            Say(QStringLiteral("zchange run: the task has %1 changes; name one with --change: %2")
                    .arg(ids.size())
                    .arg(names.join(QStringLiteral(", "))));
            return false;
        }
        m_changeId = ids.front();
        return true;
    }
    for (const QString& id : ids) {
        if (id == m_o.change || change.GetChangeAlias(id).compare(m_o.change, Qt::CaseInsensitive) == 0) {
            m_changeId = id;
            return true;
        }
    }
    Say(QStringLiteral("zchange run: the task has no change \"%1\"").arg(m_o.change));
    return false;
}

// mode 0 runs the before benchmark and 1 the after. It returns false if any entry of any device
// failed, or if the run was stopped.
bool CHeadlessRunner::RunBenchmark(CDlgChangeManagement& window, int mode)
{
    const QString step = mode == 0 ? QStringLiteral("benchmark before") : QStringLiteral("benchmark after");
    if (mode == 0)
        window.OnBnClickedButtonBenchmarkBefore();
    else
        window.OnBnClickedButtonBenchmarkAfter();
    auto* page = dynamic_cast<CDlgBenchmarkBefore*>(window.GetBenchmarkPage());
    if (!page) {
        Say(step + QStringLiteral(": the benchmark page cannot be made"));
        return false;
    }
    // Before and after get folders of their own even when the run takes less than a second.
    page->SetDataFolderName(QStringLiteral("%1 %2").arg(page->GetDataFolderName(),
                                                        mode == 0 ? QStringLiteral("Benchmark Before")
                                                                  : QStringLiteral("Benchmark After")));
    Say(QStringLiteral("%1: %2 device(s) into data folder \"%3\"")
            .arg(step)
            .arg(page->GetDeviceRows().size())
            .arg(page->GetDataFolderName()));
    const int before = m_messages.size();
    // A refused start is explained by the boxes the page showed while refusing.
    if (!page->OnBnClickedRun()) {
        Say(QStringLiteral("%1: not started: %2").arg(step, m_messages.mid(before).join(QStringLiteral(" "))));
        return false;
    }
    bool stopped = false;
    // The stop is requested once. Polling goes on until the page reports that the benchmark has
    // ended.
    while (page->IsBenchmarking()) {
        if (!stopped && Stopping()) {
            stopped = true;
            page->StopRun();
        }
        Pump(50);
    }
    bool allGood = true;
    for (const auto& [device, rows] : page->GetResults()) {
        int ok = 0;
        QStringList failed;
        for (const auto& r : rows) {
            // Not-applicable entries count as successes. For example, 5 rows with one failed
            // retrieval give "1 of 5 entries failed: <that entry>", and the device's benchmark
            // field becomes "failed".
            if (r.result == QLatin1String(benchpage::kSucceeded) || r.result == QLatin1String(benchpage::kNotApplicable))
                ++ok;
            else
                failed << r.text;
        }
        const QString text = failed.isEmpty()
                                 ? QStringLiteral("%1 of %2 entries succeeded").arg(ok).arg(rows.size())
                                 : QStringLiteral("%1 of %2 entries failed: %3")
                                       .arg(failed.size())
                                       .arg(rows.size())
                                       .arg(failed.join(QStringLiteral(", ")));
        Say(QStringLiteral("%1: %2: %3").arg(step, device, text));
        DeviceLine& d = m_devices[device];
        (mode == 0 ? d.benchmarkBefore : d.benchmarkAfter) = failed.isEmpty() ? QStringLiteral("ok") : QStringLiteral("failed");
        allGood = allGood && failed.isEmpty();
    }
    return allGood && !stopped;
}

// Opens the execute page, selects the change, direction and mode, and starts. It then polls every
// 50 ms, reporting each device's new final status and handling stops and pauses. On the way out it
// records each device's status and line counts.
int CHeadlessRunner::RunExecute(CDlgChangeManagement& window)
{
    const QString step = m_direction == CONFIG_TYPE_ROLLBACK ? QStringLiteral("rollback") : QStringLiteral("execute");
    window.OnBnClickedButtonExecute();
    auto* page = dynamic_cast<CDlgZChangeExecute*>(window.GetExecutePage());
    if (!page) {
        Say(step + QStringLiteral(": the execute page cannot be made"));
        return kExitStepFailed;
    }
    if (!page->SelectChange(m_changeId)) {
        Say(QStringLiteral("%1: the change %2 is not offered for execution").arg(step, m_changeId));
        return kExitUsage;
    }
    page->SetDirection(m_direction);
    page->SetMode(static_cast<CDlgZChangeExecute::ExecMode>(m_o.mode));
    // Statuses from earlier runs are not news; only what this run sets is reported.
    std::map<QString, int> shown;
    for (const QString& device : page->GetReportDevices())
        shown[device] = page->GetDeviceStatus(device);
    const int before = m_messages.size();
    // When the start fails because the run is stopping, the result is "needs a person" rather than
    // a refusal. Otherwise the boxes shown explain the refusal, with a fixed text if there were
    // none.
    if (!page->StartExecute()) {
        if (Stopping())
            return kExitNeedsPerson;
        m_refusal = m_messages.mid(before).join(QStringLiteral(" "));
        if (m_refusal.isEmpty())
            m_refusal = QStringLiteral("Execute did not start.");
        Say(QStringLiteral("%1: refused: %2").arg(step, m_refusal));
        return kExitRefused;
    }
    m_executed = true;
    Say(QStringLiteral("%1: %2 (%3), %4 device(s)")
            .arg(step, m_changeId, window.GetZChange()->GetChangeAlias(m_changeId))
            .arg(page->GetReportDevices().size()));
    auto report = [&]() {
        for (const QString& device : page->GetReportDevices()) {
            const int status = page->GetDeviceStatus(device);
            // Skips devices still running, untouched or unchanged since last reported, so each new
            // status is printed once.
            if (status == EXEC_STATUS_EXECUTING || status == EXEC_STATUS_NONE || shown[device] == status)
                continue;
            shown[device] = status;
            const int lines = window.GetZChange()->GetConfigLet(m_changeId, device).GetConfigLineCount(m_direction);
            Say(QStringLiteral("%1: %2: %3, %4 of %5 lines sent")
                    .arg(step, device, CConfigChange::GetExecuteStatusText(status))
                    .arg(page->GetSentLineCount(device, m_direction))
                    .arg(lines));
        }
    };
    bool stopped = false;
    int code = 0;
    while (page->IsExecuting()) {
        Pump(50);
        report();
        if (stopped)
            continue;
        // A signal gives the interrupted code and a NeedPerson call the needs-person code. The
        // page is asked to stop once, and the loop keeps pumping until execution has ended.
        if (Stopping()) {
            stopped = true;
            code = g_signal ? kExitInterrupted : kExitNeedsPerson;
            page->OnBnClickedStop();
            continue;
        }
        // Only a paused page needs a decision; a running one is left alone.
        if (page->GetExecState() != CDlgZChangeExecute::Paused)
            continue;
        if (!page->GetAttention().isEmpty()) {
            // A device answered with an error or a question: only a person can judge it.
            QString device;
            // Takes the last device, in report order, that is still executing as the one holding
            // the run.
            for (const QString& d : page->GetReportDevices())
                if (page->GetDeviceStatus(d) == EXEC_STATUS_EXECUTING)
                    device = d;
            m_state->NeedPerson(QStringLiteral("%1 held the run at %2 (see the execution log)")
                                    .arg(device.isEmpty() ? QStringLiteral("a device") : device, page->GetAttention()));
        } else if (m_o.yes) {
            Say(QStringLiteral("%1: paused (--mode %2): going on (--yes)")
                    .arg(step, m_o.mode == CDlgZChangeExecute::DeviceByDevice ? "device" : "line"));
            page->OnBnClickedExecute(); // the pause of --mode device|line: go on
        } else {
            m_state->NeedPerson(QStringLiteral("the run pauses (--mode %1): go on with --yes, or run again to resume")
                                    .arg(m_o.mode == CDlgZChangeExecute::DeviceByDevice ? "device" : "line"));
        }
    }
    // A final report catches statuses set between the last poll and the end of execution.
    report();
    // The start time of this execution lets RunCompare pick the benchmarks on either side of it.
    m_execTime = page->GetRecord().GetStartTime();
    for (const QString& device : page->GetReportDevices()) {
        DeviceLine& d = m_devices[device];
        d.status = page->GetDeviceStatus(device);
        d.sent = page->GetSentLineCount(device, m_direction);
        d.lines = window.GetZChange()->GetConfigLet(m_changeId, device).GetConfigLineCount(m_direction);
    }
    if (stopped && code == 0)
        code = kExitNeedsPerson;
    return code;
}

// Selects this run's execution on the compare page and compares the benchmarks around it.
// Configuration line counts, route differences and table differences go into each device's summary
// line. It fails if no folder pair was found or nothing was compared.
bool CHeadlessRunner::RunCompare(CDlgChangeManagement& window)
{
    window.OnBnClickedButtonCompare();
    auto* page = dynamic_cast<CDlgZChangeCompareFile*>(window.GetComparePage());
    if (!page) {
        Say(QStringLiteral("compare: the compare page cannot be made"));
        return false;
    }
    // The benchmarks on either side of this run's execution.
    page->SetExecutionTime(m_execTime);
    page->OnCbnSelchangeExecutionTime();
    if (!page->GetFirstBox()->GetCurrentFolder() || !page->GetSecondBox()->GetCurrentFolder()) {
        Say(QStringLiteral("compare: no benchmark before and after the execution to compare"));
        return false;
    }
    page->OnBnClickedCompare();
    const auto& configs = page->GetConfigView()->GetResults();
    if (configs.empty()) {
        Say(QStringLiteral("compare: nothing was compared"));
        return false;
    }
    for (const auto& c : configs) {
        DeviceLine& d = m_devices[c.device];
        d.added = c.diff.added;
        d.removed = c.diff.removed;
        // Ignored lines and context lines (op ' ') are skipped. Removed lines show their old text
        // and added lines their new text, for example "+ vlan 30".
        for (const auto& h : c.diff.hunks)
            for (const auto& l : h.lines)
                if (!l.ignored && l.op != ' ')
                    d.changedLines << QStringLiteral("%1 %2").arg(QChar(l.op)).arg(
                        QString::fromStdString(l.op == '-' ? l.oldText : l.newText));
    }
    for (const auto& r : page->GetRouteView()->GetResults())
        m_devices[r.device].routeDiffs = static_cast<int>(r.diff.DifferenceCount());
    // The route table is skipped here because routeDiffs already counts it. The other tables add
    // up per device, with max turning the initial -1 into 0: ARP 2 then MAC 3 gives 5.
    for (devtables::TableKind kind : devtables::AllTables()) {
        if (kind == devtables::TableKind::Route)
            continue;
        for (const auto& t : page->GetTablesView()->GetResults(kind)) {
            int& n = m_devices[t.device].tableDiffs;
            n = std::max(n, 0) + static_cast<int>(t.diff.DifferenceCount());
        }
    }
    for (const auto& c : configs)
        Say(QStringLiteral("compare: %1: configuration %2")
                .arg(c.device,
                     c.diff.Identical() ? QStringLiteral("unchanged")
                                        : QStringLiteral("+%1 -%2 lines").arg(c.diff.added).arg(c.diff.removed)));
    return true;
}

// Installed as the document producer while the runner lives, and reached through the window's
// Document button from Finish. It returns false, and nothing is written, if the dialog or producer
// fails.
bool CHeadlessRunner::ProduceDocument(CZChange* change, QWidget* parent)
{
    // The Export Document dialog, filled in as an engineer would: the destination through its
    // Browse button, the sections stored last time (else every section that needs no map), the
    // benchmarks of this run's execution.
    CDlgZChangeOutputDocument dlg(change, parent);
    dlg.OnInitDialog();
    bool anyChecked = false;
    for (const auto& r : CDlgZChangeOutputDocument::CheckRows())
        if (auto* c = ui::Item<QCheckBox>(&dlg, r.controlId))
            anyChecked = anyChecked || c->isChecked();
    // Only when no section is checked is the fixed list of controls turned on. Clicking only
    // unchecked boxes leaves each of them checked, and the boxes' own click handlers run.
    if (!anyChecked) {
        for (int id : {268, 2634, 5209, 297, 7177, 7178, 7179, 7180, 7181})
            if (auto* c = ui::Item<QCheckBox>(&dlg, id); c && !c->isChecked())
                c->click();
    }
    ui::ScriptedAnswerer* answers = ui::ScriptedAnswerer::Current();
    auto* browse = ui::Item<QPushButton>(&dlg, CDlgZChangeOutputDocument::kIdBrowse);
    if (!answers || !browse)
        return false;
    // The queued file answer is what the Browse button's file prompt receives.
    answers->AnswerFile(m_o.documentPath);
    browse->click();
    const int before = m_messages.size();
    // accept runs the dialog's own validation. A rejected dialog reports the boxes it showed.
    dlg.accept();
    if (dlg.result() != QDialog::Accepted) {
        Say(QStringLiteral("document: %1").arg(m_messages.mid(before).join(QStringLiteral(" "))));
        return false;
    }
    const bool ok = ProduceChangeDocumentForUser(*change, parent, QString::fromStdString(dlg.GetOutputPath()),
                                                 QString::fromStdString(dlg.GetDataFolderPath1()),
                                                 QString::fromStdString(dlg.GetDataFolderPath2()));
    const QString said = m_messages.mid(before).join(QStringLiteral(" "));
    // m_documentWritten is set only on success. Finish treats it being empty as a failed step.
    if (ok)
        m_documentWritten = QString::fromStdString(dlg.GetOutputPath());
    Say(QStringLiteral("document: %1").arg(said.simplified()));
    return ok;
}

// Prints one row per device: changed devices in execution order first, then impacted devices in
// map order. Lists of changed configuration lines follow. The name column is as wide as the
// longest name, and never narrower than "DEVICE".
void CHeadlessRunner::PrintSummary(CZChange& change)
{
    QStringList devices = m_devicesInOrder;
    for (const auto& [device, line] : m_devices)
        if (!devices.contains(device))
            devices << device;
    int width = 6;
    for (const QString& d : devices)
        width = std::max(width, static_cast<int>(d.size()));
    Say(QString());
    Say(QStringLiteral("%1  %2  %3  %4  %5  %6")
            .arg(Pad("DEVICE", width), Pad("STATUS", 20), Pad("SENT", 7), Pad("CONFIG", 9), Pad("ROUTES", 6),
                 QStringLiteral("TABLES")));
    auto count = [](int n) { return n < 0 ? QStringLiteral("-") : QString::number(n); };
    for (const QString& device : devices) {
        const DeviceLine& d = m_devices[device];
        const bool changed = m_devicesInOrder.contains(device);
        // Only changed devices have an execution status and sent counts, so the others show
        // "(impacted)" and "-".
        const QString status = changed ? CConfigChange::GetExecuteStatusText(d.status) : QStringLiteral("(impacted)");
        const QString sent = changed ? QStringLiteral("%1/%2").arg(d.sent).arg(d.lines) : QStringLiteral("-");
        const QString config = d.added < 0 ? QStringLiteral("-") : QStringLiteral("+%1 -%2").arg(d.added).arg(d.removed);
        Say(QStringLiteral("%1  %2  %3  %4  %5  %6")
                .arg(Pad(device, width), Pad(status, 20), Pad(sent, 7), Pad(config, 9), Pad(count(d.routeDiffs), 6),
                     count(d.tableDiffs)));
    }
    bool anyLines = false;
    for (const QString& device : devices) {
        const DeviceLine& d = m_devices[device];
        if (d.changedLines.isEmpty())
            continue;
        if (!anyLines)
            Say(QStringLiteral("\nConfiguration lines changed (benchmark before -> after):"));
        anyLines = true;
        Say(QStringLiteral("  %1").arg(device));
        for (const QString& l : d.changedLines)
            Say(QStringLiteral("    %1").arg(l));
    }
    Q_UNUSED(change);
}

// Opens the task, picks the change and gathers the changed devices with their stored status and
// counts. It then runs the steps in order and leaves saving, the document and the exit code to
// Finish. Early failures close the window and give the usage code.
int CHeadlessRunner::Run()
{
    IZChangeManager* manager = IZChangeManager::Instance();
    CDlgChangeManagement* window = manager ? manager->OpenTask(m_o.taskPath.toStdString()) : nullptr;
    if (!window) {
        Say(QStringLiteral("zchange run: the change task %1 cannot be opened").arg(m_o.taskPath));
        return kExitUsage;
    }
    if (!window->HasWindow())
        window->Create();
    CZChange* change = window->GetZChange();
    if (!PickChange(*change)) {
        window->CloseThis(true);
        return kExitUsage;
    }
    // --rollback makes every step use the rollback lines and the rollback done status.
    m_direction = m_o.rollback ? CONFIG_TYPE_ROLLBACK : CONFIG_TYPE_CONFIGLET;
    for (const QString& d : change->GetDevListOfExecSetting(m_changeId)) {
        m_devicesInOrder << d;
        const CConfigChange cfg = change->GetConfigLet(m_changeId, d);
        DeviceLine& line = m_devices[d];
        line.status = cfg.GetExecuteStatus();
        line.sent = cfg.GetConfigExecCnt(m_o.rollback ? CONFIG_TYPE_ROLLBACK : CONFIG_TYPE_CONFIGLET);
        line.lines = cfg.GetConfigLineCount(m_o.rollback ? CONFIG_TYPE_ROLLBACK : CONFIG_TYPE_CONFIGLET);
    }
    if (m_devicesInOrder.isEmpty()) {
        Say(QStringLiteral("zchange run: the change %1 has no devices to change").arg(m_changeId));
        window->CloseThis(true);
        return kExitUsage;
    }
    Say(QStringLiteral("zchange run: task %1, change %2 (%3), %4, %5 device(s)")
            .arg(change->GetZipFilePath(), m_changeId, change->GetChangeAlias(m_changeId),
                 m_o.rollback ? QStringLiteral("rollback") : QStringLiteral("configlet"))
            .arg(m_devicesInOrder.size()));

    int code = 0;
    // A failed before benchmark that is not a stop only marks the step as failed, and execution
    // still follows. A stop skips everything to Finish.
    if (m_o.benchmark && !RunBenchmark(*window, 0)) {
        if (Stopping())
            code = g_signal ? kExitInterrupted : kExitNeedsPerson;
        else
            m_stepFailed = true; // devices that answered are benchmarked; the run goes on as in the GUI
    }
    if (code == 0)
        code = RunExecute(*window);
    // The after benchmark and the compare run only after an execution that ended with code 0.
    if (m_executed && code == 0 && m_o.benchmark) {
        if (!RunBenchmark(*window, 1)) {
            if (Stopping())
                code = g_signal ? kExitInterrupted : kExitNeedsPerson;
            else
                m_stepFailed = true;
        }
        if (code == 0 && !RunCompare(*window))
            m_stepFailed = true;
    }
    return Finish(window, code);
}

// Saves first so that this run's records reach the file, then writes the document and prints the
// summary and the paths. The exit code follows a fixed precedence: save failed, interrupted, needs
// a person, refused, usage, devices not done, step failed, else OK.
int CHeadlessRunner::Finish(CDlgChangeManagement* window, int stepCode)
{
    CZChange* change = window->GetZChange();
    bool saveFailed = false;
    if (change->IsModified()) {
        if (window->DoFileSave())
            Say(QStringLiteral("saved: %1").arg(change->GetZipFilePath()));
        else
            saveFailed = true;
    }
    // The document is made only after a successful save, an execution, a --document path and no
    // stop.
    if (!saveFailed && m_executed && !m_o.documentPath.isEmpty() && !Stopping()) {
        window->OnBnClickedButtonDocument();
        if (m_documentWritten.isEmpty())
            m_stepFailed = true;
    }
    PrintSummary(*change);
    const QString taskPath = change->GetZipFilePath();
    // A second save keeps anything the document step changed in the task.
    if (change->IsModified() && !saveFailed && !window->DoFileSave())
        saveFailed = true;
    window->CloseThis(true);

    for (const QString& why : m_state->Reasons())
        Say(QStringLiteral("stopped: %1").arg(why));
    if (g_signal)
        Say(QStringLiteral("stopped: signal %1").arg(g_signal.load()));
    if (saveFailed)
        Say(QStringLiteral("the task could not be saved: the records of this run are not in %1").arg(taskPath));
    std::printf("task: %s\n", QDir::toNativeSeparators(taskPath).toLocal8Bit().constData());
    if (!m_documentWritten.isEmpty())
        std::printf("document: %s\n", QDir::toNativeSeparators(m_documentWritten).toLocal8Bit().constData());
    std::fflush(stdout);

    if (saveFailed)
        return kExitSaveFailed;
    if (g_signal || stepCode == kExitInterrupted)
        return kExitInterrupted;
    if (m_state->StopAsked() || stepCode == kExitNeedsPerson)
        return kExitNeedsPerson;
    if (!m_refusal.isEmpty() || stepCode == kExitRefused)
        return kExitRefused;
    if (stepCode == kExitUsage)
        return kExitUsage;
    int code = kExitOk;
    // A device counts as done only with the done status of this run's direction. For example,
    // after --rollback, a device still showing configlet done is "not done".
    const int done = m_direction == CONFIG_TYPE_ROLLBACK ? EXEC_STATUS_ROLLBACK_DONE : EXEC_STATUS_CONFIGLET_DONE;
    for (const QString& d : m_devicesInOrder) {
        if (m_devices[d].status != done) {
            Say(QStringLiteral("not done: %1 (%2)").arg(d, CConfigChange::GetExecuteStatusText(m_devices[d].status)));
            code = kExitDevicesNotDone;
        }
    }
    if (code == kExitOk && (m_stepFailed || stepCode == kExitStepFailed))
        code = kExitStepFailed;
    return code;
}

// For each kind, a named file wins over the environment variable. The variable is removed either
// way, and an empty value stores no secret.
bool ReadSecretSources(const RunOptions& o, CRunState& state, QString& error)
{
    const QString files[] = {o.passwordFile, o.enableSecretFile, o.keyPassphraseFile};
    for (int i = 0; i < 3; ++i) {
        const SecretSource& s = kSources[i];
        std::string value;
        if (!files[i].isEmpty()) {
            // A bad secret file ends the run with its error, even if the environment variable is
            // set.
            if (!ReadSecretFile(files[i], value, error))
                return false;
        } else if (const char* env = std::getenv(s.env)) {
            value = env;
        }
        // Not handed on to the programs the run starts.
        unsetenv(s.env);
        if (!value.empty())
            state.secrets[s.kind] = CSecret(std::move(value));
    }
    return true;
}

} // namespace

// Opens without following a final symlink, and without blocking on a FIFO. Only a regular file
// owned by the caller with no group or other permission bits is accepted. The secret is its first
// line, without the line break.
bool ReadSecretFile(const QString& path, std::string& secret, QString& error)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = QStringLiteral("cannot open the secret file %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = QStringLiteral("the secret file %1 is not a regular file").arg(path);
        return false;
    }
    if (st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
        ::close(fd);
        // The mode is printed as four octal digits, so a file with mode 644 is reported as "0644".
        error = QStringLiteral("refused the secret file %1: it must be owned by you and readable by you only "
                               "(chmod 600 %1); it is mode %2%3")
                    .arg(path)
                    .arg(st.st_mode & 0777, 4, 8, QLatin1Char('0'))
                    .arg(st.st_uid != ::getuid() ? QStringLiteral(" and owned by another user") : QString());
        return false;
    }
    std::string data;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // A read interrupted by a signal is retried. End of file or an error ends the loop.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        data.append(buf, static_cast<std::size_t>(n));
        // Reading stops once more than 65536 bytes are held; only the first line is used anyway.
        if (data.size() > 65536)
            break;
    }
    // Both buffers are overwritten once the secret has been copied out.
    std::memset(buf, 0, sizeof buf);
    ::close(fd);
    // With no line break the whole content is the secret. For example, "pw\r\n" gives "pw".
    const auto end = data.find_first_of("\r\n");
    secret = data.substr(0, end);
    std::fill(data.begin(), data.end(), '\0');
    if (secret.empty()) {
        error = QStringLiteral("the secret file %1 is empty").arg(path);
        return false;
    }
    return true;
}

// Accepts "--opt value" and "--opt=value". A switch given an inline value matches no option and is
// reported as unknown, so "--yes=1" fails. A lone "-" is taken as the task path, and only one task
// path is allowed.
bool ParseRunArguments(const QStringList& args, RunOptions& o, QString& error)
{
    auto fail = [&](const QString& why) {
        error = QStringLiteral("zchange run: %1\n%2").arg(why, QString::fromLatin1(kUsage));
        return false;
    };
    for (int i = 0; i < args.size(); ++i) {
        QString a = args[i];
        QString inlineValue;
        bool hasInline = false;
        if (a.startsWith(QLatin1String("--")) && a.contains(QLatin1Char('='))) {
            inlineValue = a.mid(a.indexOf(QLatin1Char('=')) + 1);
            a = a.left(a.indexOf(QLatin1Char('=')));
            hasInline = true;
        }
        auto value = [&](QString& out) {
            if (hasInline) {
                out = inlineValue;
                return true;
            }
            if (i + 1 >= args.size())
                return false;
            out = args[++i];
            return true;
        };
        auto flagOnly = [&]() { return !hasInline; };
        QString v;
        // Help comes back as a failure whose error is the usage text. RunHeadless turns that into
        // exit code 0.
        if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            error = QString::fromLatin1(kUsage);
            return false;
        } else if (a == QLatin1String("--workspace") || a == QLatin1String("-w")) {
            if (!value(o.workspace) || o.workspace.isEmpty())
                return fail(QStringLiteral("--workspace needs a folder"));
        } else if (a == QLatin1String("--change")) {
            if (!value(o.change) || o.change.isEmpty())
                return fail(QStringLiteral("--change needs a change identifier or name"));
        } else if (a == QLatin1String("--rollback") && flagOnly()) {
            o.rollback = true;
        } else if (a == QLatin1String("--no-benchmark") && flagOnly()) {
            o.benchmark = false;
        } else if (a == QLatin1String("--yes") && flagOnly()) {
            o.yes = true;
        } else if (a == QLatin1String("--mode")) {
            if (!value(v))
                return fail(QStringLiteral("--mode needs all, device or line"));
            const QStringList modes{"all", "device", "line"};
            o.mode = static_cast<int>(modes.indexOf(v));
            if (o.mode < 0)
                return fail(QStringLiteral("--mode is all, device or line, not \"%1\"").arg(v));
        } else if (a == QLatin1String("--pace")) {
            if (!value(v) || (v != QLatin1String("prompt") && v != QLatin1String("timeout")))
                return fail(QStringLiteral("--pace is prompt or timeout"));
            // prompt maps to 1 and timeout to 0. RunHeadless applies a pacing override only for a
            // non-negative value.
            o.pace = v == QLatin1String("prompt") ? 1 : 0;
        } else if (a == QLatin1String("--document")) {
            if (!value(v) || v.isEmpty())
                return fail(QStringLiteral("--document needs a file name ending with .docx"));
            if (QFileInfo(v).suffix().compare(QLatin1String("docx"), Qt::CaseInsensitive) != 0)
                return fail(QStringLiteral("the change document is a Word document: name it \"... .docx\""));
            // The document path is made absolute and must end in .docx, in any letter case.
            o.documentPath = QFileInfo(v).absoluteFilePath();
        } else if (a == QLatin1String("--password-file")) {
            if (!value(o.passwordFile) || o.passwordFile.isEmpty())
                return fail(QStringLiteral("--password-file needs a file"));
        } else if (a == QLatin1String("--enable-secret-file")) {
            if (!value(o.enableSecretFile) || o.enableSecretFile.isEmpty())
                return fail(QStringLiteral("--enable-secret-file needs a file"));
        } else if (a == QLatin1String("--key-passphrase-file")) {
            if (!value(o.keyPassphraseFile) || o.keyPassphraseFile.isEmpty())
                return fail(QStringLiteral("--key-passphrase-file needs a file"));
        } else if (a == QLatin1String("--password") || a == QLatin1String("--enable-secret")) {
            return fail(QStringLiteral("secrets are never taken from the command line (other users can read it): "
                                       "use ZCHANGE_PASSWORD or --password-file"));
        } else if (a.startsWith(QLatin1Char('-')) && a != QLatin1String("-")) {
            return fail(QStringLiteral("unknown option %1").arg(args[i]));
        } else if (o.taskPath.isEmpty()) {
            o.taskPath = a;
        } else {
            return fail(QStringLiteral("one task file only (\"%1\" is a second one)").arg(a));
        }
    }
    if (o.taskPath.isEmpty())
        return fail(QStringLiteral("name the task file"));
    // The task must be an existing file, and it is made absolute before the run.
    if (!QFileInfo(o.taskPath).isFile())
        return fail(QStringLiteral("no task file %1").arg(o.taskPath));
    o.taskPath = QFileInfo(o.taskPath).absoluteFilePath();
    return true;
}

bool IsRunCommand(int argc, char** argv)
{
    return argc >= 2 && std::strcmp(argv[1], "run") == 0;
}

// Secrets are read, and their variables removed, before the QApplication and any session exist.
// Device access is set up so that no session waits for a person. The runner is the only answerer
// and document producer inside the scope. After it, the host and workspace are closed, sessions
// are awaited and secrets are forgotten.
int RunHeadless(int argc, char** argv)
{
    QStringList args;
    for (int i = 2; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    RunOptions o;
    QString error;
    if (!ParseRunArguments(args, o, error)) {
        std::fputs(error.toLocal8Bit().constData(), stderr);
        // Exit code 0 for help, and the usage code for any other parse error.
        const bool help = args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"));
        return help ? kExitOk : kExitUsage;
    }
    auto state = std::make_shared<CRunState>();
    if (!ReadSecretSources(o, *state, error)) {
        Say(QStringLiteral("zchange run: %1").arg(error));
        return kExitUsage;
    }

    // No display is needed, nor used when there is one.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZChange"));
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    // Without --workspace, the last workspace opened is used.
    QString folder = o.workspace.isEmpty() ? GetLastWorkspaceFolder() : o.workspace;
    if (folder.isEmpty()) {
        Say(QStringLiteral("zchange run: name the workspace with --workspace (no workspace was opened before)"));
        return kExitUsage;
    }
    if (!CBaseline::IsWorkspace(folder) || !CBaseline::OpenWorkspace(folder, false, &error)) {
        Say(QStringLiteral("zchange run: %1 is not a workspace that can be opened%2")
                .arg(folder, error.isEmpty() ? QString() : QStringLiteral(": ") + error));
        return kExitUsage;
    }
    Say(QStringLiteral("zchange run: workspace %1").arg(GetCurrentBaseline()->GetRootFolder()));

    // Sessions ask for secrets and host keys on their own threads; nobody is there to answer.
    CDeviceAccess* access = CDeviceAccess::Instance();
    // Unknown host keys are not accepted on first use here; they go to the host-key prompt below,
    // which stops the run.
    access->SetTrustOnFirstUseOverride(false);
    access->SetSecretPrompt(
        [state](const CSecretRequest& r, CSecret& out) {
            // Runs on session threads and only reads the secret map, which is complete before any
            // session starts.
            const auto it = state->secrets.find(r.kind);
            const SecretSource& s = SourceOf(r.kind);
            if (it == state->secrets.end()) {
                state->NeedPerson(QStringLiteral("%1 needs the %2 of credential \"%3\": set %4 or use %5")
                                      .arg(r.device, QString::fromLatin1(s.what), r.credentialRef,
                                           QString::fromLatin1(s.env), QString::fromLatin1(s.flag)));
                return false;
            }
            // A secret the device already refused is not offered again, so a wrong password fails
            // once instead of looping.
            if (r.retry)
                return false; // the device refused it; there is no other answer to give
            out = it->second;
            return true;
        },
        false);
    access->SetHostKeyPrompt(
        [state](const CHostKeyQuestion& q) {
            state->NeedPerson(QStringLiteral("the host key of %1 (%2 port %3) is not known: %4 %5. Check it and accept it "
                                             "once in the ZChange window (or add it to %6)")
                                  .arg(q.device, q.host, QString::number(q.port), q.keyType, q.fingerprint,
                                       q.knownHostsFile));
            return false;
        },
        false);
    // The guard is always on: an unattended run must not answer a device's question with the
    // next configuration line.
    execopt::SetPauseOnAttentionOverride(true);
    // The pacing override is set only when --pace was given.
    if (o.pace >= 0)
        execopt::SetPromptPacingOverride(o.pace == 1);

    int code = 0;
    {
        CAppHost host;
        host.Install();
        CHeadlessRunner runner(o, state);
        ui::ScriptedAnswerer answers([state](const QString& why) {
            state->NeedPerson(QStringLiteral("unanswered: %1").arg(why));
        });
        // Every page question goes to the runner. Its answer of 0 cancels the question after the
        // run has been marked as needing a person.
        answers.SetResponder([&runner](const ui::Prompt& p) { return runner.Answer(p); });
        GuiCenter::Instance()->SetChangeDocumentProducer(
            [&runner](CZChange* change, QWidget* parent) { return runner.ProduceDocument(change, parent); });
        code = runner.Run();
        // Cleared before the runner goes out of scope, because the producer holds a reference to
        // it.
        GuiCenter::Instance()->SetChangeDocumentProducer(nullptr);
    }
    zchost::SetHost(nullptr);
    CBaseline::CloseWorkspace();
    // The last device's session may still be logging out on its own thread: the process must
    // not be torn down under it.
    CKvAsyTelBase::WaitForAllSessions(5000);
    access->ForgetAllSecrets();
    state->secrets.clear();
    Say(QStringLiteral("zchange run: exit code %1").arg(code));
    return code;
}

} // namespace headless
