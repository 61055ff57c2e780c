// The execution controller of the execute page: starting a run (the questions first), the
// worker that carries the lines to the devices, and the end of a run (the record, the timeline).
//
// The worker talks to the page only through the private messages. Every wait of the worker
// ends as soon as Stop is pressed or the page goes away, and a stopped run sends no further
// line: the device gets status 1/2 when its last line had gone out, else 3/5, and its sent-line
// count is exactly the lines sent, so the next run resumes after it.
#include "DlgZChangeExecute.h"

#include "CLILogHijacker.h"
#include "CMCommonUtil.h"
#include "ExecOptions.h"
#include "ExecutionLog.h"
#include "KvEnvironment.h"
#include "MessageBox.h"
#include "Pictures.h"
#include "ScriptedAnswerer.h"
#include "ZChange.h"
#include "cli/LCView.h"
#include "cli/CliPatterns.h"
#include "cli/PromptMatcher.h"
#include "cli/Tick.h"
#include "netdata/NOMPlus.h"
#include "netdata/NetworkData.h"
#include "tasks/DlgChangeManagement.h"
#include "tasks/DlgLegalDisclaimer.h"
#include "tasks/WarningSetting.h"
#include "timeline/PicElementFactory.h"
#include "timeline/PicElements.h"
#include "timeline/TimelineCtrl.h"
#include "timeline/TimelineIds.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTreeWidget>
#include <chrono>

using namespace execpage;

namespace {

const char* const kOffline = "Change Management cannot be used in offline mode!";
// In AskBeforeStart, Yes to this question cancels the start and No goes on with the run.
const char* const kNoBenchmark =
    "We highly recommend you to execute Benchmark based on your network devices in this Change Management task "
    "before executing Network Change. Click 'YES' to quit the Executing Network Change operation, then click "
    "'Benchmark Before' button to switch to Benchmark view, define and  execute the Benchmark. Click 'No' to "
    "continue to execute Network Change.";

// Maps the run direction to a status. Rollback has its own done and incomplete values, here and in
// IncompleteStatus; any other direction gets the configlet ones.
int DoneStatus(int direction)
{
    return direction == CONFIG_TYPE_ROLLBACK ? EXEC_STATUS_ROLLBACK_DONE : EXEC_STATUS_CONFIGLET_DONE;
}

int IncompleteStatus(int direction)
{
    return direction == CONFIG_TYPE_ROLLBACK ? EXEC_STATUS_ROLLBACK_INCOMPLETE : EXEC_STATUS_CONFIGLET_INCOMPLETE;
}

// Removes every trailing CR and LF, so R1# followed by CR LF CR LF becomes R1#. Line ends inside
// the string stay.
std::string TrimCr(std::string s)
{
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n'))
        s.pop_back();
    return s;
}

// The last line of a reply (what the device shows now) and whether a line ended before it.
std::string LastLine(const std::string& reply, bool& hadLineEnd)
{
    // Example: conf t, CR LF, R1(config)# gives R1(config)# with hadLineEnd true. R1# alone gives
    // R1# with hadLineEnd false. A reply ending in a newline gives an empty string.
    const auto nl = reply.rfind('\n');
    hadLineEnd = nl != std::string::npos;
    return TrimCr(hadLineEnd ? reply.substr(nl + 1) : reply);
}

} // namespace

// ---- events ----------------------------------------------------------------------------------

void CExecEvent::Set()
{
    {
        // The flag changes under the mutex so that a waiter's predicate check cannot miss it; the
        // notify follows once the lock is released.
        std::lock_guard lock(m_mutex);
        m_set = true;
    }
    m_cv.notify_all();
}

// Discards a signal nobody consumed. StartExecute calls it so that a read answer left from an
// earlier run cannot satisfy the next Wait.
void CExecEvent::Reset()
{
    std::lock_guard lock(m_mutex);
    m_set = false;
}

// Auto-reset: a Set made before the call is still seen, and a successful Wait consumes it. One Set
// therefore satisfies at most one Wait, even though all waiters are woken. On timeout it returns
// false and leaves the flag alone.
bool CExecEvent::Wait(int ms)
{
    std::unique_lock lock(m_mutex);
    if (!m_cv.wait_for(lock, std::chrono::milliseconds(ms), [this]() { return m_set; }))
        return false;
    m_set = false;
    return true;
}

// ---- rules -----------------------------------------------------------------------------------

bool CDlgZChangeExecute::IsPromptLine(const QString& expectedPrompt, const QString& line)
{
    return CPromptMatcher::IsPromptLine(expectedPrompt, line);
}

// Finds the lines to resend so a fresh session stands in the mode where the earlier one stopped.
// These are the last configure line before start and, inside it, the last unindented line that may
// have opened a sub-mode. Example: conf t, interface Gi0/1, indented description, indented
// shutdown with start 3 gives conf t and interface Gi0/1. An exit before start drops the interface
// line. An end before start gives an empty list.
QStringList CDlgZChangeExecute::ResumeContext(const QStringList& lines, int start)
{
    // Matches conf or any longer prefix of configure, case-insensitive, optionally followed by a
    // prefix of terminal beginning with t. So conf t, CONFIGURE TERM and config match, while con
    // does not.
    static const QRegularExpression configure(QStringLiteral("^conf(i(g(u(r(e)?)?)?)?)?(\\s+t(e(r(m(i(n(a(l)?)?)?)?)?)?)?)?$"),
                                              QRegularExpression::CaseInsensitiveOption);
    auto indented = [](const QString& l) { return !l.isEmpty() && (l[0] == ' ' || l[0] == '\t'); };
    QString configLine, parentLine;
    // A start past the list is cut to its size, so the scan never reads beyond the last line.
    const int end = std::min(start, static_cast<int>(lines.size()));
    for (int i = 0; i < end; ++i) {
        const QString& line = lines[i];
        const QString t = line.trimmed();
        if (configure.match(t).hasMatch()) {
            configLine = line;
            parentLine.clear();
        } else if (configLine.isEmpty()) {
            continue;
        } else if (t.compare(QLatin1String("end"), Qt::CaseInsensitive) == 0) {
            configLine.clear();
            parentLine.clear();
        } else if (!indented(line)) {
            // "exit" leaves a sub-mode; any other unindented line may open one.
            if (t.compare(QLatin1String("exit"), Qt::CaseInsensitive) == 0)
                parentLine.clear();
            else
                parentLine = line;
        }
    }
    QStringList context;
    if (configLine.isEmpty())
        return context;
    // The configure line goes out trimmed; the parent line goes out as written.
    context << configLine.trimmed();
    // The parent is resent only when the line to resume is indented, i.e. still inside that block;
    // an unindented resume line opens its own block. A start equal to the list size adds no
    // parent.
    if (start < lines.size() && indented(lines[start]) && !parentLine.isEmpty())
        context << parentLine;
    return context;
}

CDlgZChangeExecute::ReplyAttention CDlgZChangeExecute::CheckReplyLine(const std::string& rawLine)
{
    return CheckReplyLine(rawLine, CCliPatterns::Defaults());
}

// The order decides ties: a line the patterns call a command error is Error even if it also reads
// like a question. Lowercasing lets [Confirm] and [YES/NO] match. Example: two blanks then
// %Invalid next hop address has its first non-blank at 2, and the 8 characters from there equal
// %invalid, so the line is Error.
CDlgZChangeExecute::ReplyAttention CDlgZChangeExecute::CheckReplyLine(const std::string& rawLine,
                                                                    const CCliPatterns& patterns)
{
    const std::string line = TrimCr(rawLine);
    if (patterns.IsCommandError(line))
        return ReplyAttention::Error;
    if (patterns.IsConfirm(line))
        return ReplyAttention::Confirm;
    // Questions the shared matcher does not know yet.
    std::string lower = line;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.find("destination filename") != std::string::npos || lower.find("[confirm]") != std::string::npos ||
        lower.find("[yes/no]") != std::string::npos)
        return ReplyAttention::Confirm;
    // Refusals written without the blank ("%Invalid next hop address").
    const auto first = lower.find_first_not_of(" \t");
    if (first != std::string::npos && lower.compare(first, 8, "%invalid") == 0)
        return ReplyAttention::Error;
    return ReplyAttention::None;
}

// With no device setting for the hostname, no line counts as the prompt. The expected prompt is
// requested with enable when the current session has a non-empty enable command, and without it
// otherwise.
bool CDlgZChangeExecute::CheckPromptLine(const QString& device, const QString& line) const
{
    DeviceSetting setting;
    if (!LIVEUTIL::GetDeviceSettingFromHostname(device, setting))
        return false;
    auto session = m_view ? m_view->GetSession() : nullptr;
    const bool withEnable = session && !session->GetEnableCmd().isEmpty();
    return IsPromptLine(setting.getReadyPrompt(withEnable), line);
}

// ---- start, pause, stop ----------------------------------------------------------------------

void CDlgZChangeExecute::OnBnClickedExecute()
{
    // One button, three roles: Idle starts a run; Running pauses it by setting m_hold, which the
    // worker's HoldWhileSet polls; Paused continues by clearing it.
    switch (m_execState) {
    case Idle:
        StartExecute();
        break;
    case Running:
        SetExecState(Paused);
        m_view->SetBusy(false);
        m_hold = true;
        break;
    case Paused:
        // Continuing also drops the attention text of a run held by WaitAfterLine.
        m_attention.clear();
        m_view->setFocus();
        SetExecState(Running);
        m_view->SetBusy(true);
        m_hold = false;
        break;
    }
}

void CDlgZChangeExecute::OnBnClickedStop()
{
    // Only a live run needs waking. m_hold is cleared first so that HoldWhileSet ends instead of
    // staying in a pause that the stop replaces.
    if (m_running) {
        m_hold = false;
        m_stopRequested = true;
        {
            // Wakes the worker from any wait (between lines, at a pause point, for a prompt).
            std::lock_guard lock(m_replyMutex);
        }
        // Locking and releasing m_replyMutex before the notify means a worker that has just
        // checked Abandoned under that mutex is already waiting when the notify comes.
        m_replyCv.notify_all();
        // Ends a pending prompt read in WaitDeviceReady, which then sees the stop and returns
        // false.
        m_lineRead.Set();
        std::this_thread::sleep_for(std::chrono::milliseconds(m_run.timing.stopSleepMs));
    }
    m_stop->setEnabled(false);
    m_stop->update();
}

// Asks every question before anything changes, in this order: offline shared workspace,
// disclaimer, missing benchmark, then CheckExecuteGates. Any refusal returns false and
// StartExecute leaves the page idle.
bool CDlgZChangeExecute::AskBeforeStart(const QString& changeId, int direction)
{
    KvEnvironment* env = KvEnvironment::Instance();
    if (env->IsShareWorkspace() && env->IsOffline()) {
        ui::MessageBox(this, kOffline, ui::AppTitle());
        return false;
    }
    if (warning::IsWarningBeforeExecutionOn()) {
        bool doNotShow = false;
        // doNotShow stays false on this path, so a scripted run never turns the warning off.
        if (ui::ScriptedAnswerer::Current()) {
            // A scripted run answers the disclaimer like any other question.
            if (ui::MessageBox(this, CDlgLegalDisclaimer::DisclaimerText(), "WARNING", MB_OKCANCEL | MB_ICONWARNING) != IDOK)
                return false;
        } else {
            CDlgLegalDisclaimer dlg(this);
            if (dlg.exec() != QDialog::Accepted)
                return false;
            doNotShow = dlg.IsDoNotShowAgain();
        }
        if (doNotShow)
            warning::SetWarningBeforeExecution(false);
    }
    if (!m_change->HasBenchmarkExisted()) {
        if (ui::MessageBox(this, kNoBenchmark, ui::AppTitle(), MB_YESNO | MB_ICONQUESTION) == IDYES)
            return false;
    }
    QString refusal;
    if (!CheckExecuteGates(*m_change, changeId.toStdString(), direction, refusal)) {
        ui::MessageBox(this, refusal, ui::AppTitle(), MB_OK);
        return false;
    }
    return true;
}

// Clears the record and stamps direction, executor and UTC start time. FinishHistory adds the
// per-device results, change id and end time when the run ends.
void CDlgZChangeExecute::BeginHistory(ExecMode, int direction)
{
    m_history.Clear();
    m_history.SetExecuteType(direction);
    m_history.SetExecutor(CCMCommonUtil::GetCurrentLoginUser());
    m_history.SetStartTime(CCMCommonUtil::GetCurrentUTCTime());
    m_history.SetSummary(QString());
}

// True when at least one row whose status text is not the done text has a configlet line in the
// run direction. Example: one row already done and one whose configlet has no lines for this
// direction give false, and the record sender is not started.
bool CDlgZChangeExecute::HasWorkToExecute(const RunSettings& run) const
{
    const int done = DoneStatus(run.direction);
    for (const RunRow& row : run.rows) {
        if (row.statusText == CConfigChange::GetExecuteStatusText(done))
            continue;
        if (m_change->GetConfigLet(run.changeId, row.device).GetConfigLineCount(run.direction) > 0)
            return true;
    }
    return false;
}

bool CDlgZChangeExecute::StartExecute()
{
    // Nothing starts while a run is active, in history mode, with no change, or outside the idle
    // state.
    if (m_running || m_historyMode || !m_change || m_execState != Idle)
        return false;
    const QString changeId = SelectedChangeId();
    if (changeId.isEmpty())
        return false;
    const int direction = GetDirection();
    if (!AskBeforeStart(changeId, direction))
        return false;

    const ExecMode mode = GetMode();
    BeginHistory(mode, direction);
    RunSettings run;
    run.changeId = changeId;
    run.direction = direction;
    run.mode = mode;
    // Timeout, preferences and timings are read once into the run, so changing them during the run
    // does not affect it.
    run.timeoutMs = m_change->GetExecutionTimeoutTime();
    run.promptPacing = execopt::IsPromptPacing();
    run.pauseOnAttention = execopt::IsPauseOnAttention();
    run.timing = CExecTiming::Get();
    // The worker works from this copy of the report rows, taken on the page's thread, not from the
    // widget.
    for (int i = 0; i < m_report->topLevelItemCount(); ++i)
        run.rows.push_back(RunRow{m_report->topLevelItem(i)->text(0), m_report->topLevelItem(i)->text(1)});

    m_view->ScrollToEnd();
    // The record sender starts only when some line will be sent.
    if (HasWorkToExecute(run))
        m_sender.BeginExecute();
    // Stop, hold and the line-read event are reset so that nothing left from the previous run can
    // end this one early.
    m_stopRequested = false;
    m_hold = false;
    m_view->SetBusy(true);
    m_lineRead.Reset();
    // From here FinishHistory writes one record for this run, whether the run finishes or the page
    // closes.
    m_recordOpen = true;
    {
        // RunPass waits on m_runMutex for m_running, so the run it copies is complete.
        std::lock_guard lock(m_runMutex);
        m_run = run;
        m_running = true;
    }
    m_runCv.notify_all();
    return true;
}

// ---- messages --------------------------------------------------------------------------------

LRESULT CDlgZChangeExecute::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Handles the worker's private messages on the page's thread. It returns 1 for a handled
    // message and 0 for an unknown one. For WM_EXEC_SEND_LINE the result says whether the line
    // went out, which RunPass checks.
    switch (msg) {
    case WM_EXEC_CONNECT:
        OnConnect(*reinterpret_cast<const QString*>(lParam));
        return 1;
    case WM_EXEC_SEND_LINE: {
        {
            // Replies are collected from here: everything the terminal shows after this line.
            std::lock_guard lock(m_replyMutex);
            // Clearing here, before the send, keeps replies to earlier lines out of this line's
            // wait.
            m_reply.clear();
            m_collectReply = true;
        }
        // 0 when the line could not be sent (the session is gone).
        return m_view->SendSingleCommand(*reinterpret_cast<const QString*>(lParam)) ? 1 : 0;
    }
    case WM_EXEC_DISCONNECT:
        // A login still in progress (a stop during the login wait) is cut off too: it must not
        // go on to leave a session open behind the stopped run.
        if (m_view->GetConStatus() != 0 || !m_view->IsConnectionFinished())
            m_view->DisconnectDevice();
        {
            std::lock_guard lock(m_replyMutex);
            // Collection stops and the buffer empties, so nothing from this session counts as a
            // reply in the next device's waits.
            m_collectReply = false;
            m_reply.clear();
        }
        return 1;
    case WM_EXEC_SET_STATUS:
        // SetStatus packs the status into wParam and the row into lParam; SetRowStatus takes the
        // row first.
        SetRowStatus(static_cast<int>(lParam), static_cast<int>(wParam));
        return 1;
    case WM_EXEC_LINE_PROGRESS: {
        // m_lists[1] holds the rollback lines and m_lists[0] the configlet lines.
        QTreeWidget* list = m_lists[m_run.direction == CONFIG_TYPE_ROLLBACK ? 1 : 0];
        const int i = static_cast<int>(wParam);
        // Line i is marked sent and line i+1 current. After the last line there is no next item,
        // so nothing is marked current.
        if (QTreeWidgetItem* item = list->topLevelItem(i)) {
            item->setIcon(0, QPixmap::fromImage(ui::Pictures::Image(kPicLineSent)));
            item->setText(0, "Sent");
        }
        if (QTreeWidgetItem* next = list->topLevelItem(i + 1)) {
            next->setIcon(0, QPixmap::fromImage(ui::Pictures::Image(kPicLineCurrent)));
            next->setText(0, "Current");
            list->scrollToItem(next);
        }
        return 1;
    }
    case WM_EXEC_PAUSED:
        // A hold released (Continue, Stop) while this message was on its way is over already.
        if (m_execState != Paused && m_hold) {
            SetExecState(Paused);
            m_view->setFocus(); // the engineer may answer the device in the terminal
        }
        return 1;
    case WM_EXEC_FINISHED:
        OnExecFinished();
        return 1;
    case WM_EXEC_STARTED:
        OnExecStarted();
        return 1;
    case WM_EXEC_APPEND_LOG:
        AppendExecuteLog(reinterpret_cast<const QString*>(lParam)->toStdString());
        return 1;
    case WM_EXEC_READ_LINE: {
        // The terminal is read on the page's thread. The result is handed over under m_lineMutex
        // before m_lineRead wakes WaitDeviceReady.
        const QString line = m_view->GetCurLine();
        {
            std::lock_guard lock(m_lineMutex);
            m_curLine = line;
        }
        m_lineRead.Set();
        return 1;
    }
    case WM_EXEC_FOCUS_ROW:
        if (QTreeWidgetItem* item = m_report->topLevelItem(static_cast<int>(wParam))) {
            m_filling = true;
            m_report->clearSelection();
            item->setSelected(true);
            m_report->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
            m_report->scrollToItem(item);
            m_filling = false;
            // The line lists follow the device being executed.
            const CConfigChange cfg = m_change->GetConfigLet(m_run.changeId, item->text(0));
            for (int d = 0; d < 2; ++d) {
                QStringList lines;
                for (const QString& l : cfg.GetNonEmptyConfig(d))
                    lines << l;
                // Each list gets the device's non-empty lines and its sent count for that
                // direction, so a resumed device shows its earlier progress.
                FillLineList(m_lists[d], lines, cfg.GetConfigExecCnt(d));
            }
            m_logBox->clear();
        }
        return 1;
    case WM_EXEC_ATTENTION: {
        m_attention = QStringLiteral("line %1: %2")
                          .arg(static_cast<int>(wParam) + 1)
                          .arg(*reinterpret_cast<const QString*>(lParam));
        QTreeWidget* list = m_lists[m_run.direction == CONFIG_TYPE_ROLLBACK ? 1 : 0];
        if (QTreeWidgetItem* item = list->topLevelItem(static_cast<int>(wParam))) {
            item->setIcon(0, QPixmap::fromImage(ui::Pictures::Image(kPicLineAttention)));
            item->setText(0, *reinterpret_cast<const QString*>(lParam));
            list->scrollToItem(item);
            list->setCurrentItem(item);
        }
        return 1;
    }
    default:
        return 0;
    }
}

void CDlgZChangeExecute::OnConnect(const QString& device)
{
    // Returns without connecting when there is no topology, no such device or no management
    // address. Nothing is reported here; the worker's readiness wait decides the outcome.
    std::shared_ptr<const CNetworkData> gni = GetCurrentGNI(false);
    if (!gni)
        return;
    const TopoDevice topo = gni->GetDevice(device);
    if (!topo.isValid())
        return;
    QString address;
    KvEnvironment* env = KvEnvironment::Instance();
    // A shared workspace asks NOMPlus first. The device setting supplies the address when that
    // gives none or the workspace is not shared.
    if (env->IsShareWorkspace())
        address = NOMPlus::Instance()->GetManageIpAddr(device);
    if (address.isEmpty()) {
        DeviceSetting setting;
        if (LIVEUTIL::GetDeviceSettingFromHostname(device, setting))
            address = setting.getManageIpAddr();
    }
    if (!address.isEmpty())
        m_view->ConnectDevice(device, address, topo.getSubType(), CKvAsyTelBase::ConnectLogin);
}

// Locks the page for the run: tabs, change choice, modes, report and history are disabled. Execute
// stays enabled as pause and continue, and Stop becomes available.
void CDlgZChangeExecute::OnExecStarted()
{
    m_attention.clear();
    SetExecState(Running);
    SetDirection(m_run.direction);
    m_tab->tabBar()->setEnabled(false);
    m_changeCombo->setEnabled(false);
    for (QRadioButton* r : m_modes)
        r->setEnabled(false);
    m_report->SetLock(true);
    m_report->expandAll();
    HideMovePopup();
    m_logBox->clear();
    if (m_window) {
        if (QWidget* history = ui::Item<QWidget>(m_window, taskwin::kIdHistory))
            history->setEnabled(false);
        m_window->UpdateUIForExecuting(true);
    }
    m_execute->setEnabled(true);
    m_stop->setEnabled(true);
}

void CDlgZChangeExecute::OnExecFinished()
{
    FinishHistory();
    SetExecState(Idle);
    m_view->SetBusy(false);
    m_tab->tabBar()->setEnabled(true);
    m_changeCombo->setEnabled(true);
    for (QRadioButton* r : m_modes)
        r->setEnabled(true);
    m_report->SetLock(false);
    m_stop->setEnabled(false);
    m_change->SetToDoLocation(TODO_BENCHMARK_AFTER);
    if (m_window) {
        if (QWidget* history = ui::Item<QWidget>(m_window, taskwin::kIdHistory))
            history->setEnabled(true);
        m_window->UpdateUIForExecuting(false);
        m_window->UpdateTodoTag();
        m_window->FocusExecutionButton();
    }
    UpdateControlsFromLock();
    m_sender.Wait();
}

void CDlgZChangeExecute::FinishHistory(bool toTimeline)
{
    // m_recordOpen makes this run once per run: both the finish message and the destructor call
    // it, and only the first call writes.
    if (!m_recordOpen || !m_change)
        return;
    m_recordOpen = false;
    const QString changeId = m_run.changeId;
    // Results come from the statuses and sent counts stored in the change for each device of the
    // execution setting, not from the run's rows.
    for (const QString& device : m_change->GetDevListOfExecSetting(changeId)) {
        const CConfigChange cfg = m_change->GetConfigLet(changeId, device);
        CExecuteResult result(device);
        result.SetExecuteStatus(cfg.GetExecuteStatus());
        for (int d = 0; d < 2; ++d) {
            result.SetConfig(d, cfg.GetConfig(d));
            result.SetConfigExecCnt(d, cfg.GetConfigExecCnt(d));
        }
        m_history.AddResult(result);
    }
    m_history.SetChangeId(changeId);
    m_history.SetChangeAlias(m_change->GetChangeAlias(changeId));
    m_history.SetEndTime(CCMCommonUtil::GetCurrentUTCTime());
    m_change->AddNewExecuteNode(m_history);
    // The destructor passes false, so the record is kept in the task but no timeline element is
    // added.
    if (toTimeline && m_window && m_window->GetTimelineCtrl()) {
        // When the factory gives something other than an execute element, the cast yields null and
        // no element is added.
        auto* node = dynamic_cast<CExecutePicElement*>(
            GetPicElementFactory()->CreateElement(TM_TYPE_EXECUTE, nullptr, m_change));
        if (node) {
            node->SetTime(m_history.GetStartTime());
            node->SetExecuteType(m_history.GetExecuteType());
            node->SetExecutor(CCMCommonUtil::GetCurrentLoginUser());
            node->SetExecuteNote(m_history.GetExecuteType() == CONFIG_TYPE_ROLLBACK ? "Rollback Config" : "Config Change");
            node->SetChangeId(changeId);
            // The strip glides to the new event.
            m_window->GetTimelineCtrl()->AddElement(node);
        }
    }
    m_change->SetModified(true);
}

// ---- the worker --------------------------------------------------------------------------------

bool CDlgZChangeExecute::Abandoned() const
{
    // True once the page is going away, the pass has ended or Stop was pressed; the worker's waits
    // end when it holds.
    return !m_alive || !m_running || m_stopRequested;
}

bool CDlgZChangeExecute::Send(UINT msg, WPARAM w, LPARAM l)
{
    // Returns false when the message could not be delivered, as after CloseMessages in the
    // destructor. Most worker calls ignore the result.
    return ui::TrySendMessage(static_cast<ui::IMessageTarget*>(this), msg, w, l);
}

void CDlgZChangeExecute::SetStatus(const RunSettings& run, int row, const QString& device, int status)
{
    // The status is stored in the change first, so it is kept even when the message to the page
    // fails.
    m_change->SetCfgChgExecStatus(status, run.changeId, device);
    Send(WM_EXEC_SET_STATUS, static_cast<WPARAM>(status), static_cast<LPARAM>(row));
}

bool CDlgZChangeExecute::SleepUnlessStopped(int ms)
{
    std::unique_lock lock(m_replyMutex);
    // Returns true when the whole time passed with the run live, and false as soon as Abandoned
    // holds. Reply notifications wake it, but only a stop ends it early. Example: after Stop,
    // SleepUnlessStopped(4000) returns false at once.
    return !m_replyCv.wait_for(lock, std::chrono::milliseconds(ms), [this]() { return Abandoned(); });
}

void CDlgZChangeExecute::ExecuteWorker()
{
    while (m_alive)
        RunPass();
}

void CDlgZChangeExecute::RunPass()
{
    RunSettings run;
    {
        std::unique_lock lock(m_runMutex);
        // The timed wait uses the shared timing, since there is no run yet, and it rechecks
        // m_alive even without a notify.
        m_runCv.wait_for(lock, std::chrono::milliseconds(CExecTiming::Get().pollMs),
                         [this]() { return m_running.load() || !m_alive; });
        if (!m_alive || !m_running)
            return;
        run = m_run;
    }
    Send(WM_EXEC_STARTED);
    const int dir = run.direction;
    const QString doneText = CConfigChange::GetExecuteStatusText(DoneStatus(dir));
    const QString separator = QString::fromLatin1(execlog::kSeparator);
    // Every end of the pass goes through here. The page is told first, then m_running clears so
    // that the next RunPass waits for a new start.
    auto finishPass = [&]() {
        Send(WM_EXEC_FINISHED);
        m_running = false;
    };

    for (int row = 0; row < static_cast<int>(run.rows.size()); ++row) {
        const QString device = run.rows[static_cast<std::size_t>(row)].device;
        if (run.rows[static_cast<std::size_t>(row)].statusText == doneText)
            continue; // finished by an earlier run
        // The status is reset, but the sent count read next is kept, so the device resumes after
        // its last sent line.
        m_change->ResetExecuteStatus(run.changeId, device);
        const CConfigChange cfg = m_change->GetConfigLet(run.changeId, device);
        int start = cfg.GetConfigExecCnt(dir);
        Send(WM_EXEC_FOCUS_ROW, static_cast<WPARAM>(row));
        // A stop that arrived before this device's lines were read marks it incomplete and ends
        // the pass.
        if (Abandoned()) {
            SetStatus(run, row, device, IncompleteStatus(dir));
            finishPass();
            return;
        }
        QStringList lines;
        for (const QString& l : cfg.GetNonEmptyConfig(dir))
            lines << l;
        if (lines.isEmpty()) {
            // A device with no lines for this direction gets the empty status, and the pass moves
            // on.
            SetStatus(run, row, device, dir == CONFIG_TYPE_ROLLBACK ? EXEC_STATUS_ROLLBACK_EMPTY : EXEC_STATUS_CONFIGLET_EMPTY);
            continue;
        }
        const int n = static_cast<int>(lines.size());
        // Example: a stored count of 12 against 10 lines gives start 10. No configlet line is sent
        // and, unless stopped, the device ends done.
        start = std::clamp(start, 0, n);

        KvCMExecuteInfo info;
        info.SetDeviceName(device);
        info.SetCommandSequence(lines);
        SetStatus(run, row, device, EXEC_STATUS_EXECUTING);
        const QString header = MakeLogHeader(device, run.changeId);
        Send(WM_EXEC_APPEND_LOG, 0, reinterpret_cast<LPARAM>(&header));
        Send(WM_EXEC_CONNECT, 0, reinterpret_cast<LPARAM>(&device));

        std::string promptBase;
        // promptBase is taken from the device's prompt and later tells each wait when the device
        // is ready again.
        if (!WaitDeviceReady(run, device, promptBase)) {
            Send(WM_EXEC_DISCONNECT, 0, reinterpret_cast<LPARAM>(&device));
            if (Abandoned()) {
                // Stopped while logging in: nothing was sent, whatever the direction.
                SetStatus(run, row, device, EXEC_STATUS_CONFIGLET_INCOMPLETE);
                Send(WM_EXEC_APPEND_LOG, 0, reinterpret_cast<LPARAM>(&separator));
                finishPass();
                return;
            }
            // A failed login marks only this device; the pass goes on with the next one.
            SetStatus(run, row, device, EXEC_STATUS_LOGIN_FAILED);
            Send(WM_EXEC_APPEND_LOG, 0, reinterpret_cast<LPARAM>(&separator));
            continue;
        }
        auto session = m_view->GetSession();
        info.SetLoginUserName(session ? session->GetLoginUsername() : QString());
        DeviceSetting deviceSetting;
        // Uses device-specific reply patterns when a device setting exists. Otherwise this is null
        // and the defaults are used when checking replies.
        const std::shared_ptr<const CCliPatterns> replyPatterns =
            LIVEUTIL::GetDeviceSettingFromHostname(device, deviceSetting) ? CCliPatterns::For(deviceSetting) : nullptr;

        bool lost = false;
        bool stopped = false;
        // -1 means no line of this device went out in this pass.
        int lastSent = -1;
        bool promptBack = false;
        // Resuming: bring the fresh session back to the mode the stopped one stood in. These
        // lines are not the device's configlet lines: they are neither counted nor marked.
        const QStringList context = start > 0 ? ResumeContext(lines, start) : QStringList();
        if (!context.isEmpty()) {
            const QString note = QString("\r\n[ZChange: resuming after line %1; sent again to restore the mode: %2]\r\n")
                                     .arg(start)
                                     .arg(context.join(QStringLiteral(" / ")));
            Send(WM_EXEC_APPEND_LOG, 0, reinterpret_cast<LPARAM>(&note));
        }
        // A failed send or a lost session ends the resend quietly; the main loop below finds the
        // cause.
        for (const QString& line : context) {
            if (Abandoned() || m_view->GetConStatus() == 0)
                break;
            LRESULT sent = 0;
            if (!ui::TrySendMessage(static_cast<ui::IMessageTarget*>(this), WM_EXEC_SEND_LINE, 0,
                                    reinterpret_cast<LPARAM>(&line), &sent) ||
                sent != 1)
                break; // the loop below finds the session gone or the run stopped
            std::unique_lock lock(m_replyMutex);
            // Each resent line waits for the session prompt after a completed line. The wait lasts
            // at most the task timeout but never less than the Line by Line wait, so a timeout of
            // 0 still waits up to 400 ms with the defaults.
            m_replyCv.wait_for(lock, std::chrono::milliseconds(std::max(run.timeoutMs, run.timing.lineByLineWaitMs)), [&]() {
                if (Abandoned())
                    return true;
                bool ended = false;
                const std::string last = LastLine(m_reply, ended);
                return ended && CPromptMatcher::IsSessionPrompt(promptBase, last);
            });
        }
        for (int i = start; i < n; ++i) {
            // A pause pressed while waiting after the previous line holds before this one, and
            // nothing more goes out once the run is stopped.
            HoldWhileSet(run);
            if (Abandoned()) {
                stopped = true;
                break;
            }
            // A lost session marks the device incomplete but, unlike a stop, lets the pass go on
            // to the next device.
            if (m_view->GetConStatus() == 0) {
                lost = true;
                break;
            }
            const QString& line = lines[i];
            LRESULT sent = 0;
            if (!ui::TrySendMessage(static_cast<ui::IMessageTarget*>(this), WM_EXEC_SEND_LINE, static_cast<WPARAM>(i),
                                    reinterpret_cast<LPARAM>(&line), &sent) ||
                sent != 1) {
                // The line did not go out: the session is gone (or the page is closing).
                if (Abandoned())
                    stopped = true;
                else
                    lost = true;
                break;
            }
            info.SendOneCommand();
            lastSent = i;
            // The count is saved after every line: a stop after index 4 leaves 5, and the next run
            // starts at index 5.
            m_change->SetConfigExecCount(i + 1, run.changeId, device, dir);
            Send(WM_EXEC_LINE_PROGRESS, static_cast<WPARAM>(i));
            HoldWhileSet(run);
            // Line by Line mode holds after every line but the last.
            if (i != n - 1)
                PauseAt(run, LineByLine);
            if (Abandoned()) {
                stopped = true;
                break;
            }
            // promptBack is set only after the last line with prompt pacing; when true, it lets
            // the device skip the quiet wait.
            promptBack = false;
            WaitAfterLine(run, i, i == n - 1, promptBase, replyPatterns ? *replyPatterns : CCliPatterns::Defaults());
            if (run.promptPacing && i == n - 1) {
                std::lock_guard lock(m_replyMutex);
                bool ended = false;
                const std::string last = LastLine(m_reply, ended);
                promptBack = ended && CPromptMatcher::IsSessionPrompt(promptBase, last);
            }
        }

        if (stopped) {
            // Example with 10 lines: a stop after index 9 went out gives done. A stop after index
            // 4 gives incomplete, as does a stop before any line (lastSent -1).
            const int status = lastSent == n - 1 ? DoneStatus(dir) : IncompleteStatus(dir);
            info.ExecuteFinished();
            // The execution info goes to the record sender even for a stopped device.
            m_sender.AddCMExecuteInfo(info);
            SetStatus(run, row, device, status);
            Send(WM_EXEC_DISCONNECT, 0, reinterpret_cast<LPARAM>(&device));
            Send(WM_EXEC_APPEND_LOG, 0, reinterpret_cast<LPARAM>(&separator));
            finishPass();
            return;
        }

        info.ExecuteFinished();
        m_sender.AddCMExecuteInfo(info);
        // Let the last replies arrive: the terminal must have been quiet for a while (with
        // prompt-driven pacing, the prompt after the last line says the device is done).
        if (!promptBack && SleepUnlessStopped(run.timing.afterLinesSleepMs)) {
            while (!m_stopRequested && m_alive &&
                   zc::TickCount() - m_view->GetRetrieveLastTick() <= run.timing.quietMs) {
                if (!SleepUnlessStopped(run.timing.pollMs))
                    break;
            }
        }
        Send(WM_EXEC_DISCONNECT, 0, reinterpret_cast<LPARAM>(&device));
        // A lost session leaves the device incomplete; otherwise every line went out and it is
        // done.
        SetStatus(run, row, device, lost ? IncompleteStatus(dir) : DoneStatus(dir));
        // Device by Device mode holds between devices, not after the last one.
        if (row != static_cast<int>(run.rows.size()) - 1)
            PauseAt(run, DeviceByDevice);
        Send(WM_EXEC_APPEND_LOG, 0, reinterpret_cast<LPARAM>(&separator));
    }
    // Marks the finished pass as stopped so Abandoned is true for anything still waiting;
    // StartExecute clears the flag for the next run.
    m_stopRequested = true;
    finishPass();
}

// Runs three bounded phases: the login attempt finishes, the session's login commands drain, then
// the page reads the terminal's current line until it matches the ready prompt. With the defaults,
// each of the first two lasts at most 200 rounds of 100 ms. The prompt phase allows 120 reads of
// up to 1000 ms, each followed by a 250 ms sleep. Any stop returns false.
bool CDlgZChangeExecute::WaitDeviceReady(const RunSettings& run, const QString& device, std::string& promptBase)
{
    const CExecTiming& t = run.timing;
    for (int r = 0; r < t.connectRounds && !m_view->IsConnectionFinished(); ++r) {
        if (!SleepUnlessStopped(t.connectRoundMs))
            return false;
    }
    // A login that ran out its rounds, or ended without a connection, fails here.
    if (Abandoned() || m_view->GetConStatus() == 0)
        return false;
    auto session = m_view->GetSession();
    for (int r = 0; r < t.connectRounds && session && session->HasCliCmd(); ++r) {
        if (!SleepUnlessStopped(t.connectRoundMs))
            return false;
    }
    const ui::MessageHandle self = GetMessageHandle();
    for (int r = 0; r < t.promptRounds; ++r) {
        if (Abandoned())
            return false;
        bool posted = false;
        // A read request that cannot be posted is retried up to postRetries times, postRetryMs
        // apart. If it never gets in, the device fails.
        for (int k = 0; k < t.postRetries && !posted; ++k) {
            posted = ui::PostMessage(self, WM_EXEC_READ_LINE);
            if (!posted && (!m_alive || !SleepUnlessStopped(t.postRetryMs)))
                return false;
        }
        // No answer within promptReadWaitMs fails the device instead of trying another round.
        if (!posted || !m_lineRead.Wait(t.promptReadWaitMs) || Abandoned())
            return false;
        QString line;
        {
            std::lock_guard lock(m_lineMutex);
            line = m_curLine;
        }
        if (CheckPromptLine(device, line)) {
            promptBase = CPromptMatcher::PromptBase(line.toStdString());
            return true;
        }
        if (!SleepUnlessStopped(t.promptRoundSleepMs))
            return false;
    }
    return false;
}

void CDlgZChangeExecute::HoldWhileSet(const RunSettings& run)
{
    const int poll = run.timing.pollMs;
    // Sends WM_EXEC_PAUSED again every poll so the page shows the pause even if it missed one. It
    // ends when m_hold clears (Continue or Stop), the run ends or the page goes away.
    while (m_hold && m_running && m_alive) {
        Send(WM_EXEC_PAUSED);
        SleepUnlessStopped(poll);
    }
}

void CDlgZChangeExecute::PauseAt(const RunSettings& run, ExecMode mode)
{
    // Holds only when the run's mode is the given one and the run is not stopped. The busy state
    // is cleared so the engineer can use the terminal.
    if (run.mode != mode || Abandoned())
        return;
    m_view->SetBusy(false);
    m_hold = true;
    HoldWhileSet(run);
}

void CDlgZChangeExecute::WaitAfterLine(const RunSettings& run, int index, bool last, const std::string& promptBase,
                                       const CCliPatterns& patterns)
{
    (void)last;
    // With pauseOnAttention, every reply line is checked for an error or a question.
    const bool guard = run.pauseOnAttention;
    ReplyAttention attention = ReplyAttention::None;
    std::string attentionLine;
    // Whether the reply so far holds the run, or (prompt pacing) the device is ready again.
    auto replyDone = [&](bool pacing) {
        if (guard) {
            std::size_t begin = 0;
            while (begin < m_reply.size()) {
                const auto nl = m_reply.find('\n', begin);
                const std::string l = m_reply.substr(begin, nl == std::string::npos ? std::string::npos : nl - begin);
                const ReplyAttention a = CheckReplyLine(l, patterns);
                if (a != ReplyAttention::None) {
                    attention = a;
                    attentionLine = TrimCr(l);
                    return true;
                }
                if (nl == std::string::npos)
                    break;
                begin = nl + 1;
            }
        }
        if (pacing) {
            bool ended = false;
            const std::string l = LastLine(m_reply, ended);
            return ended && CPromptMatcher::IsSessionPrompt(promptBase, l);
        }
        return false;
    };

    // Line by Line mode waits a fixed lineByLineWaitMs and ignores pacing. Otherwise the task
    // timeout is the wait, and with pacing it is only the ceiling. Example: a 30000 ms timeout
    // with the prompt back after 800 ms ends the wait at 800 ms.
    int waitMs = run.timeoutMs;
    bool pacing = run.promptPacing;
    if (run.mode == LineByLine) {
        waitMs = run.timing.lineByLineWaitMs;
        pacing = false;
    }
    {
        std::unique_lock lock(m_replyMutex);
        m_replyCv.wait_for(lock, std::chrono::milliseconds(waitMs),
                           [&]() { return Abandoned() || ((guard || pacing) && replyDone(pacing)); });
    }
    // A stop wins over attention: nothing is held once the run is stopped.
    if (attention == ReplyAttention::None || Abandoned())
        return;

    // Hold the run at this line: the engineer answers in the terminal, then continues or stops.
    const QString reason = attention == ReplyAttention::Error ? QStringLiteral("Error") : QStringLiteral("Confirm?");
    // The page marks the line and shows the reason; the log gets the one-based line number with
    // the reply line that caused the hold.
    Send(WM_EXEC_ATTENTION, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&reason));
    const QString note = QString("\r\n[ZChange: the run holds at line %1: the device %2: %3]\r\n")
                             .arg(index + 1)
                             .arg(attention == ReplyAttention::Error ? "reported an error" : "asks for confirmation")
                             .arg(QString::fromStdString(attentionLine));
    Send(WM_EXEC_APPEND_LOG, 0, reinterpret_cast<LPARAM>(&note));
    {
        // Later replies (the engineer's answer) are not a new reason to hold.
        std::lock_guard lock(m_replyMutex);
        m_reply.clear();
    }
    // This is the same hold the pause button uses, so Continue or Stop ends it.
    m_view->SetBusy(false);
    m_hold = true;
    HoldWhileSet(run);
}

// ---- closing ------------------------------------------------------------------------------------

CDlgZChangeExecute::~CDlgZChangeExecute()
{
    // The worker may be waiting for a prompt, at a pause point, or blocked in a message to us:
    // every wait ends, every message it sends from now on fails at once.
    m_alive = false;
    m_hold = false;
    m_stopRequested = true;
    CloseMessages();
    {
        // Locking and releasing each mutex before its notify keeps a worker that is between its
        // predicate check and its wait from missing the wake-up.
        std::lock_guard lock(m_replyMutex);
    }
    m_replyCv.notify_all();
    {
        std::lock_guard lock(m_runMutex);
    }
    m_runCv.notify_all();
    m_lineRead.Set();
    if (m_worker.joinable())
        m_worker.join();
    // A run cut short by the closing still leaves its record in the task and the audit file.
    if (m_recordOpen)
        FinishHistory(false);
    m_running = false;
    std::this_thread::sleep_for(std::chrono::milliseconds(CExecTiming::Get().closeSleepMs));
    m_sender.Wait();
    // The view's hijacker and the change's observer are removed last, after the worker has ended
    // and the sender was waited on.
    if (m_hijacker)
        m_hijacker->Detach();
    if (m_view)
        m_view->SetLogHijacker(nullptr);
    if (m_change)
        m_change->RemoveObserver(this);
}
