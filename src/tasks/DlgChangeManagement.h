#pragma once
// The window of one change task ("Network Change Task", template 4412): a header with the task
// name, author, creation time, lock, View Map and History...; the File menu; the row of seven
// step buttons with arrows; the "Timeline" group box; and the page area where the current
// step's page is shown. The window owns its change task, its pages and its menus, and closes
// only through CloseThis.
//
// Every control carries its template id (ui::Item<T>(window, id) finds it) and every command
// runs through OnCommand(id): menu commands by their command id, step buttons by their control
// id. Pages are made through StepPages.h.
#include "ControlId.h"
#include "DialogUnits.h"
#include "Menu.h"
#include "Message.h"
#include "Rect.h"
#include "SysTime.h"
#include "ZChangeObserver.h"

#include <QAbstractButton>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <memory>
#include <string>
#include <vector>

class QBasicTimer;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPushButton;
class CZChange;
class CZChangeBigButton;
class CTimelineCtrl;
class CBnCollapse;

// Resource ids of the task window.
namespace taskwin {
constexpr int kTemplate = 4412;
constexpr int kFileMenu = 4414;

// Controls.
constexpr int kIdTaskName = 1436;
constexpr int kIdCreatedBy = 7059;
constexpr int kIdCreatedTime = 7060;
constexpr int kIdLockTask = 7225;
constexpr int kIdViewMap = 242;
constexpr int kIdHistory = 244;
constexpr int kIdCollapse = 243;
constexpr int kIdSeparator = 7100;
constexpr int kIdButtonRowBackground = 7268;
constexpr int kIdTimelineGroup = 7073;
constexpr int kIdPagePlaceholder = 7074;
constexpr int kIdSummary = 1317;
constexpr int kIdDefineChange = 1318;
constexpr int kIdBenchmarkBefore = 1319;
constexpr int kIdExecute = 1320;
constexpr int kIdBenchmarkAfter = 1321;
constexpr int kIdDocument = 1322;
constexpr int kIdCompare = 1323;
constexpr int kArrowIds[6] = {7096, 1068, 1460, 7097, 7098, 7099};

// File menu commands.
constexpr UINT kCmdSave = 34820;
constexpr UINT kCmdSaveAs = 34821;
constexpr UINT kCmdNewTask = 34834;
constexpr UINT kCmdDefineHistoryTask = 34835;
constexpr UINT kCmdTuneSharedSettings = 34836;
constexpr UINT kCmdTuneLocalSettings = 34837;
constexpr UINT kCmdTuneLiveAccess = 34845;
constexpr UINT kCmdExportExecutionLog = 34930;
constexpr UINT kCmdOptions = 34967;
constexpr UINT kCmdToggleWarning = 34839;
constexpr UINT kCmdClose = 34847;
// On no menu: move the task's devices' baseline configurations out to a portable folder and back.
constexpr UINT kCmdMoveToPortable = 34830;
constexpr UINT kCmdMoveFromPortable = 34831;
// On no menu: the move from a portable folder into the workspace, after the host has backed up
// the workspace's baseline configurations (host command 33004); nothing moves without a backup.
constexpr UINT kCmdMoveFromPortableWithBackup = 34843;

// Step indexes (the current-step index and the button order).
enum Step { kStepSummary = 0, kStepDefineChange, kStepBenchmarkBefore, kStepExecute, kStepBenchmarkAfter,
            kStepCompare, kStepDocument };

// Help contexts of the steps (F1).
int HelpContextOfStep(int step);

constexpr int kMinimumMarginBelowTimeline = 15;
} // namespace taskwin

class CDlgChangeManagement : public QDialog,
                             public ui::IMessageTarget,
                             public ui::ICommandTarget,
                             public CZChangeObserver {
public:
    explicit CDlgChangeManagement(QWidget* parent = nullptr);
    ~CDlgChangeManagement() override;

    // Builds the controls from template 4412 and opens the window (shows it, builds the menu,
    // opens the Define Network Change step, the timeline, the to-do tag, the map-check timer).
    // Once only; true when the window has been created.
    bool Create();
    bool HasWindow() const { return m_created; }

    // The change task; the window owns it from here on and deletes it when destroyed.
    void SetZChange(CZChange* change);
    CZChange* GetZChange() const { return m_pZChange; }
    // The change of the task window that `page` lives in; null when it lives in none.
    static CZChange* GetFatherZChange(const QWidget& page);

    // ---- commands and messages --------------------------------------------------------------
    void OnCommand(UINT id) override;
    void OnInitMenuPopup(ui::CMenu& menu, UINT index) override;
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    QMenuBar* GetMenuBar() const { return m_menuBar; }

    // ---- workflow steps -------------------------------------------------------------------
    void OnBnClickedButtonSummary();
    void OnBnClickedButtonDefineChange();
    void OnBnClickedButtonBenchmarkBefore();
    void OnBnClickedButtonExecute();
    void OnBnClickedButtonBenchmarkAfter();
    void OnBnClickedButtonCompare();
    void OnBnClickedButtonDocument();

    void UnfocusAllButton();
    void FocusBenchmarkBefore();
    void FocusExecutionButton();
    void FocusBenchmarkAfter();
    void UpdateTodoTag();
    void UpdateUIForBenchmark(bool running, bool before);
    void UpdateUIForExecuting(bool running);

    int GetCurrentStep() const { return m_curStep; }
    CZChangeBigButton* GetStepButton(int step) const;
    // The pages made so far (null until first use) and the one shown now.
    QWidget* GetSummaryPage() const { return m_summaryPage.get(); }
    QWidget* GetDefineChangePage() const { return m_defineChangePage.get(); }
    QWidget* GetBenchmarkPage() const { return m_benchmarkPage.get(); }
    QWidget* GetExecutePage() const { return m_executePage.get(); }
    QWidget* GetComparePage() const { return m_comparePage.get(); }
    QWidget* GetCurrentPage() const { return m_currentPage.get(); }
    // The window's client area (below the menu bar): controls and pages live in it.
    QWidget* GetClientWidget() const { return m_client; }
    // The note shown in the page area while the current step has no page (null before Create).
    QLabel* GetNoPageLabel() const { return m_noPageLabel; }

    // A run in progress on the Execute page / the benchmark page.
    bool IsExecuting() const;
    bool IsBenchmarking() const;

    // ---- task file commands -------------------------------------------------------------------
    bool DoFileSave();
    void OnMenuClickedFileSaveAs();
    // Asks the user where to save; false when cancelled or when that file is open in a window.
    bool GetSavingPath(QString& path);
    // False when the timeline could not be written; the caller then does not save.
    bool BeforeSave();
    // Closes the window (asking to save a modified task); refuses while a run is in progress.
    bool CloseThis(bool unregister);
    void CheckMapModify();
    void OpenZMap();
    QWidget* GetOwnerView() const { return m_ownerView.data(); }
    // The host closed that map view.
    void ResetSetZChangeView(QWidget* view);
    QString GetTaskName() const { return m_taskName; }
    int GetLockValue() const { return m_lock; }
    // Posts the help request of the current step to the host's main window.
    void OnHelp();

    // CZChangeObserver
    void UpdateWhenModify(bool modified) override;
    void UpdateWhenLockChanged(bool locked) override;

    // ---- layout -------------------------------------------------------------------------------
    // The narrowest the window may be: its header and step row without overlaps (at most the
    // opening width).
    int GetMinWidth() const;
    // The same for the client area, without the frame.
    int ContentMinWidth() const;
    int GetHeight() const;
    void InitLayoutParameters();
    void CalcTimeLineRect(RECT& rect) const;
    void GetMainButtonVector(std::vector<QWidget*>& buttons) const;
    void GetArrowVector(std::vector<QWidget*>& arrows) const;
    static void MoveCenterTo(CRect& rect, int x, int y);
    // Geometry of a control in client coordinates.
    CRect GetControlRect(int id) const;
    const ui::DialogUnits& GetDialogUnits() const { return m_du; }
    int GetLeftMargin() const { return m_leftMargin; }
    int GetRightMargin() const { return m_rightMargin; }

    // ---- timeline commands (DlgChangeManagementTimeline.cpp) ------------------------------------
    // Public operations that other parts call on the window of their change.
    void AddNewReviewTaskToTimeline(std::string taskName, SYSTEMTIME time, std::string creator);
    void AddNewReviewStatusToTimeline(std::string taskName, std::string statusName, SYSTEMTIME time,
                                      std::string creator, std::string note);
    void DeleteReviewTaskOrStatusFromTM(SYSTEMTIME time);
    static void DeleteNodeFromTimeLine(const std::vector<SYSTEMTIME>& times, CZChange* change);
    static void DeleteNodeFromTimeLine(const SYSTEMTIME& time, CZChange* change);
    void RemoveTaskOrState(const SYSTEMTIME& time);
    void LocateTaskOrState(const SYSTEMTIME& time);
    void SetTimeLineDatafolder(const SYSTEMTIME& time, bool first);
    void SetCompareDatafolder(const SYSTEMTIME& time, bool first);
    void ClearCompareDatafolder(bool first);
    void SetExecutionTime(const SYSTEMTIME& time);
    CTimelineCtrl* GetTimelineCtrl() const { return m_timeline; }
    // The timeline control as a widget (null before it exists), for placing it.
    QWidget* GetTimelineWidget() const;
    // Writes the timeline to the task's timeline file (part of saving the task).
    bool SaveTimeLine();
    // Times of the benchmarks marked as first and second data folder (invalid where none).
    void GetDataFolderTimes(SYSTEMTIME& first, SYSTEMTIME& second) const;
    // Messages of the timeline control (WM_USER+1, WM_USER+2) and its menu commands.
    LRESULT OnTimelineTipClicked(WPARAM wParam, LPARAM lParam);
    LRESULT OnExecuteNodeClicked(WPARAM wParam, LPARAM lParam);
    void OnTMViewReviewTask();
    void OnTMDeleteReviewTask();
    void OnTMViewExecutionLog();
    void OnTMDelExecute();
    void OnTMViewCLICommandResult();
    void OnTMSetFirstDataFolder();
    void OnTMSetSecondDataFolder();
    void OnTMDelBenchmark();
    // True when the timeline commands handled `id` (34900 to 34909).
    bool OnTimelineCommand(UINT id);
    // Collapsing the timeline (button 243).
    void OnBnClickedButtonCollapseTimeline();
    void UpdateTimelineGroupBox(double fraction);
    bool IsTimelineCollapsed() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Enter and Escape do not close the task window.
    void accept() override {}
    void reject() override {}

private:
    // Opening.
    void BuildControls();
    void InitButtons();
    void InitMenu();
    void InitTimeLine();
    void SetBackground();
    QString TaskFileBaseName() const;

    // Steps.
    void FocusZButton(CZChangeBigButton* target);
    void UpdateChildDlgWhenSwitching(const std::shared_ptr<QWidget>& page);
    void UpdateChildDlgPos(QWidget* page);
    std::shared_ptr<QWidget> MakePage(int templateId);
    void SwitchToBenchmark(int mode);
    bool ClearTodoIfAt(int location, CZChangeBigButton* button);

    // File commands.
    bool RefuseWhileRunning();
    // After the task's file path changed for a save (the old one given).
    void NameAfterFileIfUnnamed(const QString& oldPath);
    // Shows `name` in the name field and the title without marking the task modified.
    void SetTaskNameText(const QString& name);
    // A save succeeded: title mark, recent tasks.
    void AfterSaved();
    void OnNewTask();
    void OnTuneSettings(WPARAM shared);
    void OnToggleWarning();
    // Moves the baseline configurations of the task's devices to (toPortable) or from a folder
    // the user chooses.
    // With `backupFirst` (34843) the host's main window backs the baseline up (33004) after the
    // folder is chosen and before anything moves; no backup, no move.
    void OnMovePortable(bool toPortable, bool backupFirst = false);
    bool AskHostToBackUpBaseline();
    void OnOptions();
    void OnEnUpdateEditZmainName();
    void OnBnClickedTaskLock();
    void OnBnClickedViewMap();
    void OnBnClickedHistory();
    void SetTitle(const QString& title);
    QString WarningCaption() const;

    // Layout.
    void OnSize();
    void UpdateChildDlgPosAll();
    void UpdateRowSpilitter();
    void UpdateFirstRow();
    void UpdateMainButtonLayout();
    void UpdateArrowLayout();
    void SetControlRect(int id, const CRect& rect);
    CRect WindowRect() const;
    void ApplyMinimumSize();
    int HeaderGap() const;
    int MinNameEditWidth() const;
    int MinStepButtonWidth() const;
    int ArrowPadding() const;

    CZChange* m_pZChange = nullptr;
    bool m_created = false;
    bool m_closing = false;
    bool m_saveFailed = false; // the last save failed or was refused (not cancelled by the user)
    ui::DialogUnits m_du;

    QMenuBar* m_menuBar = nullptr;
    QWidget* m_client = nullptr;
    ui::CMenu m_menu;

    // Steps.
    std::vector<CZChangeBigButton*> m_buttons;
    std::vector<QWidget*> m_arrows;
    int m_curStep = 1;
    std::shared_ptr<QWidget> m_summaryPage;
    std::shared_ptr<QWidget> m_defineChangePage;
    std::shared_ptr<QWidget> m_benchmarkPage;
    std::shared_ptr<QWidget> m_executePage;
    std::shared_ptr<QWidget> m_comparePage;
    std::shared_ptr<QWidget> m_currentPage;

    // Header.
    QLineEdit* m_nameEdit = nullptr;
    QCheckBox* m_lockBox = nullptr;
    QString m_taskName;
    int m_lock = 0;
    QPointer<QWidget> m_ownerView;
    bool m_settingName = false;

    // Timeline.
    QGroupBox* m_timelineGroup = nullptr;
    QLabel* m_noPageLabel = nullptr; // shown in the page area when a step has no page
    CBnCollapse* m_collapse = nullptr;
    CTimelineCtrl* m_timeline = nullptr;

    // Layout values taken when the window opens.
    CRect m_initWindowRect;
    int m_leftMargin = 0;
    int m_rightMargin = 0;
    CRect m_initGroupRect;
    CRect m_initNameEditRect;
    CRect m_initCreatedByRect;
    CRect m_initCreatedTimeRect;
    CRect m_initLockRect;
    CRect m_initViewMapRect;
    int m_stepButtonWidth = 0;

    int m_mapTimerId = 0;

    // ---- added with the timeline commands (DlgChangeManagementTimeline.cpp) -----------------------
public:
    // LocateTaskOrState opens the review history through the History... command (244) with this
    // time set, so that the dialog can select that review task or status; the invalid time
    // otherwise. The command's handler shows the dialog and stores its history in the task.
    SYSTEMTIME GetReviewTimeToLocate() const { return m_reviewTimeToLocate; }

private:
    // The timeline's popup menus (4520 benchmark, 4519 execution, 4518 review), registered with
    // the control per node type; the control shows their first submenu.
    ui::CMenu m_timelineMenuBenchmark;
    ui::CMenu m_timelineMenuExecute;
    ui::CMenu m_timelineMenuReview;
    SYSTEMTIME m_reviewTimeToLocate;
};

// The collapse button of the timeline box: a small picture button that flips between an up
// (expanded) and a down (collapsed) triangle before passing its click to the window.
class CBnCollapse : public QAbstractButton {
public:
    explicit CBnCollapse(QWidget* parent = nullptr);
    bool IsCollapsed() const { return m_collapsed; }
    int GetShownPicture() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Toggle();
    bool m_collapsed = false;
};
