#pragma once
// The page of the Benchmark Before and Benchmark After steps (template 4431; mode 0 Before,
// 1 After). It edits the benchmark plan of the task, runs it through the retrieval assistant
// into a data folder, shows each entry's result and each device's log, and shows a stored
// benchmark read-only (history mode).
//
// Everything a click does is a public operation as well, so a headless driver and the tests
// run the page without a mouse; every question goes through ui::MessageBox.
//
// Threads: the retrieval assistant reports on its own threads (CResultShower). Log text is
// appended to the device's log file there; every other report goes into the page's own locked
// inbox, which a timer empties on the UI thread while a run lasts, so only the UI thread
// touches a control. A page that is destroyed during a run stops the run and waits for it;
// reports still in the inbox are dropped with it.
#include "BenchmarkInfo.h"
#include "ModelTypes.h"
#include "SysTime.h"
#include "retrieval/ResultShower.h"
#include "tasks/StepPages.h"

#include "Menu.h"

#include <QPointer>
#include <QTimer>
#include <QString>
#include <QWidget>
#include <deque>
#include <functional>
#include <thread>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class CComboBoxDataFolder;
class CDlgChangeManagement;
class CShowCommandResultsDlg;
class CZChange;
class KvDataFolder;

namespace benchpage {
constexpr int kTemplate = 4431;
// Controls.
constexpr int kIdDefineGroup = 7301;
constexpr int kIdAdd = 7302;
constexpr int kIdAddTemplate = 7303;
constexpr int kIdRemove = 7304;
constexpr int kIdReport = 7305;
constexpr int kIdDestLabel = 7306;
constexpr int kIdDestBox = 7307;
constexpr int kIdDestReadOnly = 7308;
constexpr int kIdRun = 7309;
constexpr int kIdViewResults = 7310;
constexpr int kIdAutoUpdate = 7311;
constexpr int kIdLogGroup = 7312;
constexpr int kIdLog = 7313;
constexpr int kIdHistoryLabel = 7314;
// Popup menus of the report and their commands.
constexpr UINT kMenuDevice = 4441;
constexpr UINT kMenuCommand = 4442;
constexpr UINT kCmdAddCommands = 34950;
constexpr UINT kCmdAddViaTemplate = 34951;
constexpr UINT kCmdSharedDeviceSettings = 34952;
constexpr UINT kCmdDeviceSettings = 34953;
constexpr UINT kCmdClearResults = 34954;
constexpr UINT kCmdRemoveCommands = 34955;
// Report columns.
constexpr int kColDevice = 0;
constexpr int kColCommand = 1;
constexpr int kColResult = 2;
// Result texts.
inline const char* const kSucceeded = "Succeeded";
inline const char* const kFailed = "Failed";
inline const char* const kNotApplicable = "N/A";
} // namespace benchpage

class CDlgBenchmarkBefore : public QWidget, public IBenchmarkPage, public CResultShower, public ui::ICommandTarget {
public:
    CDlgBenchmarkBefore(CZChange* change, CDlgChangeManagement* window, QWidget* parent = nullptr);
    ~CDlgBenchmarkBefore() override;

    // ---- IBenchmarkPage -------------------------------------------------------------------
    bool IsBenchmarking() const override { return m_running; }
    bool IsShowingPast() const override { return m_history; }
    SYSTEMTIME GetShownPastTime() const override { return m_history ? m_historyTime : SYSTEMTIME{}; }
    void ShowLive() override { ShowData(false, SYSTEMTIME{}); }
    void ShowPastBenchmark(const SYSTEMTIME& time) override { ShowData(true, time); }
    void SetMode(int mode) override { m_mode = mode == 1 ? 1 : 0; }
    int GetMode() const override { return m_mode; }

    // Shows the live plan (history false) or the stored benchmark of `time`.
    void ShowData(bool history, const SYSTEMTIME& time);

    // ---- what a driver uses ----------------------------------------------------------------
    // The destination box's text: a data folder of the task or a name for a new one.
    void SetDataFolderName(const QString& name);
    QString GetDataFolderName() const;
    // "Run CLI Commands": starts a run when idle (true when it started), asks for a stop when
    // running (true).
    bool OnBnClickedRun();
    void StopRun();
    // The data folder of the last run started (empty before the first).
    QString GetRunDataFolderPath() const { return m_runFolderPath; }
    QString GetRunDataFolderName() const { return m_runFolderName; }
    SYSTEMTIME GetRunStartTime() const { return m_startTime; }
    // The report as it stands: per device row, its child rows.
    struct RowResult {
        int kind = 0;
        QString text;
        QString result;
    };
    std::vector<std::pair<QString, std::vector<RowResult>>> GetResults() const;
    // The result text of one row ("" when not run); empty when there is no such row.
    QString GetResult(const QString& device, const QString& entry) const;
    QString GetLogFolder() const { return m_logFolder; }
    QString GetLogText() const;
    bool IsAutoUpdateBaseline() const;
    void SetAutoUpdateBaseline(bool on);

    // ---- the plan ---------------------------------------------------------------------------
    // Adds the retrievals of an option value to the devices (each once), as "Add..." does.
    void AddRetrievals(unsigned optValue, const StringList& devices);
    // Adds entries of a kind to the devices: CLI commands (kind 0) are expanded per device
    // first; an entry a device has under any kind already (ignoring case) is skipped.
    void AddEntries(const StringList& entries, int kind, const StringList& devices);
    // Removes entries of a kind from the devices (CLI commands also in their expanded forms).
    void RemoveEntries(const StringList& entries, int kind, const StringList& devices);
    StringList GetDeviceRows() const;

    // ---- commands ---------------------------------------------------------------------------
    void OnBnClickedAdd();
    void OnBnClickedAddTemplate();
    void OnBnClickedRemove();
    void OnBnClickedViewResults();
    // A double-clicked entry row opens the results window at that entry's output.
    void OnReportDoubleClicked(QTreeWidgetItem* row);
    CShowCommandResultsDlg* GetResultsDialog() const;
    // The report's popup menu at a global point (what a right click does).
    void ShowContextMenu(const QPoint& globalPos);
    void OnCommand(UINT id) override;
    void OnInitMenuPopup(ui::CMenu& menu, UINT index) override;
    // Selects rows: a device row (entry empty) or its child rows with those texts.
    void SelectRows(const QString& device, const QStringList& entries = {});
    QTreeWidget* GetReport() const { return m_report; }

    // ---- CResultShower (the assistant's threads) --------------------------------------------
    void ShowCliCommandResult(const QString& device, const QString& command, bool success) override;
    void ShowSavedFileResult(const QString& device, const QString& filePath, int status) override;
    void ShowRetrievalResult(int deviceIndex, unsigned flag, bool success) override;
    void AppendDeviceLog(const QString& device, const QString& text) override;
    void OnAllFinished() override;
    int GetTaskType() override { return 4; }

private:
    void BuildControls();
    void FillReport();
    QTreeWidgetItem* DeviceRow(const QString& device) const;
    QTreeWidgetItem* AddChildRow(QTreeWidgetItem* device, int kind, const QString& text);
    QTreeWidgetItem* FindChild(QTreeWidgetItem* device, const QString& text, int kind = -1) const;
    static int KindOf(const QTreeWidgetItem* row);
    void SetRowResult(QTreeWidgetItem* row, const QString& result);
    void UpdateControls();
    void OnSelectionChanged();
    void ReloadLogBox(const QString& device);
    QString DeviceLogPath(const QString& device) const;
    void NewLogFolder();
    void RefillDestination(const QString& selectedPath);
    void AddForDevices(const StringList& devices, bool perDevice);
    // Calls `work` for each device that has a row, with a progress window for several.
    void ForEachDeviceRow(const StringList& devices, const QString& progressTitle,
                          const std::function<void(const QString&, QTreeWidgetItem*)>& work);
    void AddTemplateForDevices(const StringList& devices, const QString& title);
    void OnDeviceSettings();
    void OpenResults(const QString& device, const QString& entry);
    void OnRemoveSelected();
    void OnClearResults();
    void RecordStart(int commandRows);
    void OnFinished();
    void StoreResults();
    // Runs `f` on the UI thread: now when called there, else from the inbox the pump empties
    // (reports left when the page goes are dropped with it).
    void OnUi(std::function<void()> f);
    void DrainInbox();

    CZChange* m_change = nullptr;
    QPointer<CDlgChangeManagement> m_window;
    int m_mode = 0;
    bool m_history = false;
    SYSTEMTIME m_historyTime{};
    CBenchmarkInfo m_historyRecord;

    // Run state.
    bool m_running = false;
    bool m_stopping = false;
    CBenchmarkInfo m_record;
    SYSTEMTIME m_startTime{};
    QString m_runFolderPath;
    QString m_runFolderName;
    QString m_logFolder;
    mutable std::mutex m_logMutex; // the log folder and file appends, shared with the reporting threads
    QString m_runLogFolder;

    QLabel* m_historyLabel = nullptr;
    QGroupBox* m_defineGroup = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_addTemplate = nullptr;
    QPushButton* m_remove = nullptr;
    QTreeWidget* m_report = nullptr;
    QLabel* m_destLabel = nullptr;
    CComboBoxDataFolder* m_destBox = nullptr;
    QLineEdit* m_destReadOnly = nullptr;
    QPushButton* m_run = nullptr;
    QPushButton* m_viewResults = nullptr;
    QCheckBox* m_autoUpdate = nullptr;
    QPlainTextEdit* m_log = nullptr;
    QPointer<CShowCommandResultsDlg> m_resultsDlg;

    // Reports of the assistant's threads on their way to the UI thread.
    std::thread::id m_uiThread;
    std::mutex m_inboxMutex;
    std::deque<std::function<void()>> m_inbox;
    QTimer m_pump;
};
