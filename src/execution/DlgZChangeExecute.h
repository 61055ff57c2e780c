#pragma once
// The Execute step's page (template 4432): for one config change of the task, the devices with
// their execution status, the configlet and rollback lines of the selected device, the CLI
// terminal and the selected device's execution log; Execute (Pause / Continue) and Stop; and a
// read-only history mode that shows a past execution.
//
// The run itself (the execution controller) is a worker thread of the page. It never touches a
// control or the terminal view: it asks the page through the private messages below (sent
// synchronously; only WM_EXEC_READ_LINE is posted and answered through an event). The run flags
// are atomics; every wait of the worker ends as soon as the run is stopped or the page goes away.
//
// Everything the page offers a user is also callable without clicks (a headless runner drives
// it offscreen): choose the change, the direction and the method, start, pause, stop, and read
// the per-device statuses and sent-line counts. Every question goes through ui::MessageBox.
#include "ExecTiming.h"
#include "ExecuteHistory.h"
#include "Menu.h"
#include "Message.h"
#include "SysTime.h"
#include "ZChangeObserver.h"
#include "cmlog/KvSendCMLogProxy.h"
#include "tasks/StepPages.h"

#include <QPointer>
#include <QString>
#include <QTreeWidget>
#include <QWidget>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QButtonGroup;
class QComboBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;
class CLCView;
class CCliPatterns;
class CZChange;
class CDlgChangeManagement;
class CCLILogHijacker;
class KvCMExecuteInfo;

namespace execpage {
constexpr int kTemplate = 4432;

// Controls.
constexpr int kIdChangeLabel = 7300;
constexpr int kIdChangeCombo = 7301;
constexpr int kIdDeviceReport = 7302;
constexpr int kIdTab = 7303;
constexpr int kIdConfigletList = 7304;
constexpr int kIdRollbackList = 7305;
constexpr int kIdExecute = 7306;
constexpr int kIdExecuteLabel = 7307;
constexpr int kIdStop = 7308;
constexpr int kIdStopLabel = 7309;
constexpr int kIdMethodGroup = 7310;
constexpr int kIdAllAtOnce = 7311;
constexpr int kIdDeviceByDevice = 7312;
constexpr int kIdLineByLine = 7313;
constexpr int kIdLogLabel = 7314;
constexpr int kIdLogBox = 7315;
constexpr int kIdCliWindow = 7316;
constexpr int kIdHistoryLabel = 7317;
constexpr int kIdMovePopup = 7318;
constexpr int kIdMoveUp = 7319;
constexpr int kIdMoveDown = 7320;

// Commands and the report's popup menu.
constexpr UINT kMenuReport = 4540;
constexpr UINT kCmdClearExecutionStatus = 35101;
constexpr UINT kCmdMoveUp = 35102;
constexpr UINT kCmdMoveDown = 35103;

// Pictures: status images base + value (0 has none), and the line list's marks.
constexpr UINT kPicStatusBase = 4700;
constexpr UINT kPicLineSent = 4710;
constexpr UINT kPicLineCurrent = 4711;
constexpr UINT kPicLineAttention = 4712;
constexpr UINT kPicExecute = 4713;
constexpr UINT kPicPause = 4714;
constexpr UINT kPicStop = 4715;
constexpr UINT kPicMoveUp = 4716;
constexpr UINT kPicMoveDown = 4717;

// Private messages (WM_USER + n).
constexpr UINT WM_EXEC_CONNECT = WM_USER + 1;
constexpr UINT WM_EXEC_SEND_LINE = WM_USER + 2;
constexpr UINT WM_EXEC_DISCONNECT = WM_USER + 3;
constexpr UINT WM_EXEC_SET_STATUS = WM_USER + 4;
constexpr UINT WM_EXEC_LINE_PROGRESS = WM_USER + 5;
constexpr UINT WM_EXEC_PAUSED = WM_USER + 6;
constexpr UINT WM_EXEC_FINISHED = WM_USER + 7;
constexpr UINT WM_EXEC_STARTED = WM_USER + 8;
constexpr UINT WM_EXEC_APPEND_LOG = WM_USER + 9;
constexpr UINT WM_EXEC_READ_LINE = WM_USER + 10;
// Our own additions: focus a report row; mark a line that holds the run (confirmation, error).
constexpr UINT WM_EXEC_FOCUS_ROW = WM_USER + 11;
constexpr UINT WM_EXEC_ATTENTION = WM_USER + 12;
} // namespace execpage

// The device report: a report with a lock flag. While locked it ignores the keyboard, mouse
// presses, double clicks and context-menu requests.
class CExecuteChangeControl : public QTreeWidget {
    Q_OBJECT
public:
    explicit CExecuteChangeControl(QWidget* parent = nullptr);
    void SetLock(bool locked) { m_locked = locked; }
    bool IsLocked() const { return m_locked; }

signals:
    void FocusLost();
    void ContextMenuAsked(const QPoint& globalPos);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    bool m_locked = false;
};

// An auto-reset event: Set wakes one waiter (or the next one to wait).
class CExecEvent {
public:
    void Set();
    void Reset();
    // True when set within `ms` (and resets it), false on time-out.
    bool Wait(int ms);

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_set = false;
};

class CDlgZChangeExecute : public QWidget,
                           public IExecutePage,
                           public ui::IMessageTarget,
                           public ui::ICommandTarget,
                           public CZChangeObserver {
    Q_OBJECT
public:
    enum ExecMode { AllAtOnce = 0, DeviceByDevice = 1, LineByLine = 2 };
    enum ExecState { Idle = 0, Paused = 1, Running = 2 };
    // What a device's reply line asks of the engineer (the pause-on-attention option).
    enum class ReplyAttention { None, Error, Confirm };

    // `window` may be null (a page on its own, as tests and the headless runner make it).
    CDlgZChangeExecute(CZChange* change, CDlgChangeManagement* window, QWidget* parent = nullptr);
    ~CDlgZChangeExecute() override;

    // ---- IExecutePage ---------------------------------------------------------------------
    bool IsExecuting() const override { return m_running.load(); }
    bool IsShowingPast() const override { return m_historyMode; }
    SYSTEMTIME GetShownPastTime() const override;
    void ShowLive() override { ShowHistory(false, SYSTEMTIME()); }
    void ShowPastExecution(const SYSTEMTIME& time) override { ShowHistory(true, time); }
    // The entry point of the task window: empties the log box, then shows the live state or
    // the execution that started at `time`.
    void ShowHistory(bool history, const SYSTEMTIME& time);

    // ---- operations without clicks ----------------------------------------------------------
    // Selects the config change (its identifier); false when the list has no such entry.
    bool SelectChange(const QString& changeId);
    QString SelectedChangeId() const;
    // 0 configlet (the "Configlet" tab), 1 rollback.
    void SetDirection(int direction);
    int GetDirection() const;
    void SetMode(ExecMode mode);
    ExecMode GetMode() const;
    ExecState GetExecState() const { return m_execState; }
    // Execute pressed: starts a run (Idle), pauses (Running) or continues (Paused).
    void OnBnClickedExecute();
    void OnBnClickedStop();
    // Starts a run unless a question stopped it or one is running; true when it started.
    bool StartExecute();
    // Per-device status of the selected change (enumExecuteStatus) and sent-line count.
    int GetDeviceStatus(const QString& device) const;
    int GetSentLineCount(const QString& device, int direction) const;
    // Devices of the report in row order.
    QStringList GetReportDevices() const;
    // Selects report rows (by index) as a click would, then runs the selection command.
    void SelectRows(const std::vector<int>& rows);
    std::vector<int> GetSelectedRows() const;
    // Why the run holds at a device reply (pause on attention): the line number and "Error" or
    // "Confirm?"; empty when it does not. Kept after the run ends, cleared by Continue and by
    // the next start.
    QString GetAttention() const { return m_attention; }
    // The execution record of the last run (also the record shown in history mode).
    const CExecuteHistory& GetRecord() const { return m_history; }

    // ---- commands and messages -----------------------------------------------------------------
    void OnCommand(UINT id) override;
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // CZChangeObserver
    void UpdateWhenModify(bool) override {}
    void UpdateWhenLockChanged(bool locked) override;

    // ---- execution log ---------------------------------------------------------------------
    // Appends to the task's execution log (captured terminal text, headers, separators).
    void AppendExecuteLog(const std::string& text);
    void ShowDeviceLog(const QString& device, const QString& changeId);
    // The header of a block for `device` in the run's direction, time now (UTC).
    QString MakeLogHeader(const QString& device, const QString& changeId) const;

    // ---- controller rules, open for tests -----------------------------------------------------
    // The prompt test of the prompt wait: both texts cut after their last at-sign; the line must
    // end with the expected prompt, in any letter case.
    static bool IsPromptLine(const QString& expectedPrompt, const QString& line);
    // A resumed run logs in afresh, at the device's exec prompt. These are the lines already
    // sent that put the stopped session where the next line belongs: the configuration-mode
    // line with no "end" after it, and, when the next line is indented, the unindented line it
    // belongs under ("interface Gi0/1"). Empty when the next line belongs in exec mode.
    static QStringList ResumeContext(const QStringList& lines, int start);
    // The one place that decides whether a reply line holds the run: an error line (complete)
    // or a confirmation question (usually the line the device is waiting on).
    // Under the device's reply patterns (defaults plus its kind's and its own additions).
    static ReplyAttention CheckReplyLine(const std::string& line, const CCliPatterns& patterns);
    static ReplyAttention CheckReplyLine(const std::string& line);

    CLCView* GetTerminalView() const { return m_view; }
    QWidget* GetMovePopup() const;
    CExecuteChangeControl* GetReport() const { return m_report; }

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    struct RunRow {
        QString device;
        QString statusText;
    };
    struct RunSettings {
        QString changeId;
        int direction = 0;
        ExecMode mode = AllAtOnce;
        int timeoutMs = 2000;
        bool promptPacing = false;
        bool pauseOnAttention = false;
        CExecTiming timing;
        std::vector<RunRow> rows;
    };
    enum class LineEnd { Next, Stopped };

    // Building.
    void BuildControls();
    void FillConfigChangeCombo();
    void FillDeviceReport();
    void FillLineLists(const QString& device);
    void FillLineList(QTreeWidget* list, const QStringList& lines, int sent);
    void UpdateControlsFromLock();
    void SetExecState(ExecState state);
    void UpdateExecuteLabel();
    void SetRowStatus(int row, int status);
    void ShowMovePopup();
    void HideMovePopup();
    // Puts the shown move popup beside the last selected row (again after the page is laid out).
    void PlaceMovePopup();
    bool IsSelectionContiguous(int& first, int& count) const;

    // Commands.
    void OnCbnSelchangeConfigChange();
    void OnTabChanged(int index);
    void OnDeviceSelectionChanged();
    void OnReportContextMenu(const QPoint& globalPos);
    void OnClearExecutionStatus();
    void OnMove(bool up);

    // Start and end of a run.
    bool AskBeforeStart(const QString& changeId, int direction);
    void BeginHistory(ExecMode mode, int direction);
    bool HasWorkToExecute(const RunSettings& run) const;
    void OnExecStarted();
    void OnExecFinished();
    // Stores the run's record in the task; `toTimeline` also adds its event to the timeline.
    void FinishHistory(bool toTimeline = true);
    void OnConnect(const QString& device);

    // Worker.
    void ExecuteWorker();
    void RunPass();
    bool Abandoned() const;
    bool Send(UINT msg, WPARAM w = 0, LPARAM l = 0);
    void SetStatus(const RunSettings& run, int row, const QString& device, int status);
    bool WaitDeviceReady(const RunSettings& run, const QString& device, std::string& promptBase);
    bool CheckPromptLine(const QString& device, const QString& line) const;
    void PauseAt(const RunSettings& run, ExecMode mode);
    void HoldWhileSet(const RunSettings& run);
    // After line `index` has gone out: the wait before the next line (or the end).
    void WaitAfterLine(const RunSettings& run, int index, bool last, const std::string& promptBase,
                       const CCliPatterns& patterns);
    bool SleepUnlessStopped(int ms);
    void EndDeviceRun(KvCMExecuteInfo& info);

    CZChange* m_change = nullptr;
    QPointer<CDlgChangeManagement> m_window;

    // Controls.
    QLabel* m_changeLabel = nullptr;
    QComboBox* m_changeCombo = nullptr;
    QLabel* m_historyLabel = nullptr;
    CExecuteChangeControl* m_report = nullptr;
    QTabWidget* m_tab = nullptr;
    QTreeWidget* m_lists[2] = {nullptr, nullptr};
    QPushButton* m_execute = nullptr;
    QLabel* m_executeLabel = nullptr;
    QPushButton* m_stop = nullptr;
    QLabel* m_stopLabel = nullptr;
    QRadioButton* m_modes[3] = {nullptr, nullptr, nullptr};
    QPlainTextEdit* m_logBox = nullptr;
    QFrame* m_cliFrame = nullptr;
    CLCView* m_view = nullptr;
    QFrame* m_movePopup = nullptr;
    ui::CMenu m_reportMenu;

    // Page state.
    bool m_historyMode = false;
    CExecuteHistory m_history; // the run's record, and the record shown in history mode
    QString m_prevChangeId;
    bool m_filling = false;
    ExecState m_execState = Idle;
    std::unique_ptr<CCLILogHijacker> m_hijacker;
    KvSendCMLogProxy m_sender;
    bool m_recordOpen = false; // a run began and its record is not stored yet
    QString m_attention;

    // Shared with the worker.
    std::atomic<bool> m_alive{true};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_hold{false};
    CExecEvent m_lineRead;
    CExecEvent m_wake;
    mutable std::mutex m_runMutex;
    std::condition_variable m_runCv;
    RunSettings m_run;
    std::mutex m_lineMutex;
    QString m_curLine;
    // Replies of the device since the last line went out (what the terminal showed).
    std::mutex m_replyMutex;
    std::condition_variable m_replyCv;
    std::string m_reply;
    bool m_collectReply = false;
    std::thread m_worker;
};
