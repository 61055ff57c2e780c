/*
 * Runs the window for one change task. BuildControls places every control from template
 * dialog-unit rectangles, and OnSize re-lays them out from margins that InitLayoutParameters
 * records once in Create; Create must therefore run before any layout method. Step buttons reach
 * handlers through OnCommand; each handler focuses its button, builds its page once through
 * MakePage and swaps it in. Saving runs BeforeSave, then a path prompt for new tasks, then the
 * write, then AfterSaved, restoring path and name if the write fails. CloseThis reads m_saveFailed
 * to decide whether closing may go on, and a one-second timer polls the host for map edits.
 */
#include "DlgChangeManagement.h"
#include "DlgOptions.h"
#include "RecentTasks.h"
#include "StepPages.h"
#include "TaskHost.h"
#include "WarningSetting.h"
#include "ZChangeBigButton.h"
#include "ZChangeManager.h"
#include "resources/ZChangePictures.h"

#include "CMCommonUtil.h"
#include "FileDialog.h"
#include "KvEnvironment.h"
#include "MessageBox.h"
#include "Pathname.h"
#include "ZChange.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QTimerEvent>

#include <algorithm>

using namespace taskwin;

namespace {

// Size of the template's client area, dialog units.
constexpr int kTemplateWidth = 691;
// BuildControls converts both template sizes through m_du to get the initial client size, and the
// window is then made taller by the menu bar.
constexpr int kTemplateHeight = 418;
// OnEnUpdateEditZmainName rejects longer names: 64 characters pass, a 65th restores the previous
// name.
constexpr int kMaxTaskNameLength = 64;
// Period of the timer that Create starts for CheckMapModify; CloseThis and the destructor stop it.
constexpr int kMapCheckIntervalMs = 1000;

// RefuseWhileRunning shows these two messages; the save, save-as and close commands call it before
// touching the file.
const char* const kMsgExecuting = "Execute Config Change is running, please try again later.";
const char* const kMsgBenchmarking = "Benchmark is running, please try again later.";

// The menu resource of the window, registered once.
void RegisterFileMenu()
{
    // The static's initializer runs the lambda only once per process, so the first window
    // registers the menu and later windows reuse it; C++ makes this first-time initialization
    // thread-safe.
    static const bool done = [] {
        ui::RegisterMenu(kFileMenu,
                         {ui::Popup("&File",
                                    {ui::Cmd(kCmdSave, "Save"), ui::Cmd(kCmdSaveAs, "Save As..."), ui::Sep(),
                                     ui::Cmd(kCmdNewTask, "New Change Management Task..."), ui::Sep(),
                                     ui::Cmd(kCmdDefineHistoryTask, "Define History Task..."), ui::Sep(),
                                     ui::Cmd(kCmdTuneSharedSettings, "Tune Shared Network Settings..."),
                                     ui::Cmd(kCmdTuneLocalSettings, "Tune Local Telnet/SSH Settings..."),
                                     ui::Cmd(kCmdTuneLiveAccess, "Tune Live Access..."), ui::Sep(),
                                     ui::Cmd(kCmdExportExecutionLog, "Export Execution Log..."),
                                     ui::Cmd(kCmdOptions, "Options..."),
                                     ui::Cmd(kCmdToggleWarning, "Show/Hide Warning Before Execution"), ui::Sep(),
                                     ui::Cmd(kCmdClose, "Close")})});
        // The value itself is unused; it only gives the static something to be initialized with.
        return true;
    }();
    (void)done;
}

// A picture control: draws its picture scaled to its size.
class CPictureCtrl : public QWidget {
public:
    // Only the picture id is stored; the pixmap is fetched from zcres on every paint.
    CPictureCtrl(int pictureId, QWidget* parent) : QWidget(parent), m_picture(pictureId) {}
    int GetPicture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // drawPixmap into rect() stretches the picture to the widget's current size, so layout
        // code can resize arrows and the row background freely; smooth scaling keeps the stretched
        // picture from looking jagged.
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawPixmap(rect(), zcres::GetPicture(m_picture));
    }

private:
    int m_picture;
};

// A page held in shared ownership while it is also a child widget: whichever goes first, the
// other must not delete it again.
std::shared_ptr<QWidget> HoldPage(QWidget* page)
{
    // When Qt deletes the page as a child of m_client, the QPointer turns null, so the deleter
    // later deletes nullptr, which does nothing; if the last holder goes first, deleting the page
    // also removes it from its parent.
    QPointer<QWidget> guard(page);
    // The deleter ignores its raw argument and deletes through the guard, which is what stops a
    // second delete.
    return std::shared_ptr<QWidget>(page, [guard](QWidget*) { delete guard.data(); });
}

template <class I>
I* As(const std::shared_ptr<QWidget>& page)
{
    // dynamic_cast gives null both for an empty holder and for a page that does not implement I,
    // so one null check in each caller covers a page not yet built and a page of another type.
    return dynamic_cast<I*>(page.get());
}

} // namespace

// OnHelp passes on the value this returns for m_curStep; any step not listed here gives 0.
int taskwin::HelpContextOfStep(int step)
{
    switch (step) {
    case kStepSummary: return 0x2114E;
    case kStepDefineChange: return 0x2114C;
    case kStepBenchmarkBefore: return 0x2114F;
    case kStepExecute: return 0x21150;
    case kStepBenchmarkAfter: return 0x60009;
    case kStepCompare: return 0x20247;
    case kStepDocument: return 0x21152;
    default: return 0;
    }
}

// ---------------------------------------------------------------------------------------------

CDlgChangeManagement::CDlgChangeManagement(QWidget* parent) : QDialog(parent), m_du(font())
{
    // This title is replaced in Create by the task file's base name, with '*' added for a new
    // task.
    setWindowTitle("Network Change Task");
    // A top-level task window of its own, resizable, with the usual title bar buttons.
    setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    // No QDialog size grip; the frame still resizes the window, down to the limits
    // ApplyMinimumSize sets.
    setSizeGripEnabled(false);
}

CDlgChangeManagement::~CDlgChangeManagement()
{
    CloseMessages();
    // CloseThis already kills the timer and zeroes the id on a normal close; this covers a
    // destruction without it.
    if (m_mapTimerId)
        killTimer(m_mapTimerId);
    // Pages go before the change they show.
    m_currentPage.reset();
    // A page is deleted when its last holder goes, which is why m_currentPage, sharing one of
    // these pages, is cleared above as well.
    m_summaryPage.reset();
    m_defineChangePage.reset();
    m_benchmarkPage.reset();
    m_executePage.reset();
    m_comparePage.reset();
    // The dialog owns the change given to SetZChange; it stops observing first, so no notification
    // from the change reaches this dialog while it is being destroyed.
    if (m_pZChange) {
        m_pZChange->RemoveObserver(this);
        delete m_pZChange;
        m_pZChange = nullptr;
    }
}

void CDlgChangeManagement::SetZChange(CZChange* change)
{
    // Takes ownership: the destructor deletes the change. Create reads the name, creator, time and
    // lock from it only if it is set by then, so a later call leaves the header empty.
    m_pZChange = change;
}

CZChange* CDlgChangeManagement::GetFatherZChange(const QWidget& page)
{
    // Walks up from the page to the first dialog of this type and stops at the first top-level
    // window, so a page is never matched with a dialog beyond its own window; null if none is
    // found or if that dialog holds no change.
    for (QWidget* w = page.parentWidget(); w; w = w->parentWidget()) {
        if (auto* dlg = dynamic_cast<CDlgChangeManagement*>(w))
            return dlg->GetZChange();
        if (w->isWindow())
            break;
    }
    return nullptr;
}

QString CDlgChangeManagement::TaskFileBaseName() const
{
    // completeBaseName drops only the last suffix, so "a.b.zchange" gives "a.b"; without a change
    // the name is empty.
    return m_pZChange ? QFileInfo(m_pZChange->GetZipFilePath()).completeBaseName() : QString();
}

// ---- opening ------------------------------------------------------------------------------

bool CDlgChangeManagement::Create()
{
    // Later calls return at once, so the controls are built only once per window.
    if (m_created)
        return true;
    m_created = true;
    BuildControls();
    // Showing the window here lets the later frameGeometry reads in InitLayoutParameters and
    // ApplyMinimumSize include the frame, which Qt knows only once the window is shown.
    show();
    InitButtons();

    // A never-saved task shows its file base name followed by '*'; the "Network Change Task - "
    // prefix appears only after a rename or a save rewrites the title.
    SetTitle(TaskFileBaseName() + (m_pZChange && m_pZChange->IsNew() ? "*" : ""));
    if (m_pZChange) {
        const CChangeInfo info = m_pZChange->GetChangeInfo();
        ui::Item<QLabel>(this, kIdCreatedBy)->setText("Created by: " + info.GetCreatorName());
        ui::Item<QLabel>(this, kIdCreatedTime)
            ->setText("Created Time: " +
                      CCMCommonUtil::TransoformSystimeForUI(CCMCommonUtil::UTCToSystemTime(info.GetCreateTime())));
        m_taskName = TaskFileBaseName();
        // m_settingName makes OnEnUpdateEditZmainName return at once, so filling in the stored
        // name neither marks the task modified nor rewrites the title.
        m_settingName = true;
        m_nameEdit->setText(m_taskName);
        m_settingName = false;
        // m_lock mirrors the checkbox as 0 or 1; OnBnClickedTaskLock and UpdateWhenLockChanged
        // keep the two in step.
        m_lock = m_pZChange->GetTaskLock() ? 1 : 0;
        m_lockBox->setChecked(m_lock != 0);
    }

    // Window and labels are drawn on white.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    // Must follow BuildControls and show: it records the rectangles and margins that OnSize,
    // GetMinWidth and the collapse code measure against.
    InitLayoutParameters();
    // The window opens on the Define Change step, whose page is built here, before InitTimeLine
    // runs.
    OnBnClickedButtonDefineChange();
    InitTimeLine();
    UpdateTodoTag();
    m_mapTimerId = startTimer(kMapCheckIntervalMs);
    // resizeEvent skipped OnSize for every resize that came before InitLayoutParameters, so the
    // first full layout happens here.
    OnSize();
    ApplyMinimumSize();
    return true;
}

void CDlgChangeManagement::BuildControls()
{
    // The dialog units are taken again from the current font; every template rectangle below is
    // converted through m_du.
    m_du = ui::DialogUnits(font());
    RegisterFileMenu();
    InitMenu();

    m_client = new QWidget(this);
    // Converts a dialog-unit rectangle to pixels and tags the widget with its id, which
    // GetControlRect and SetControlRect later use to find it; id 0 leaves the widget untagged.
    auto place = [this](QWidget* w, int id, int x, int y, int cx, int cy) {
        w->setGeometry(m_du.MapTemplateRect(x, y, cx, cy).ToQRect());
        if (id)
            ui::SetId(w, id);
        return w;
    };

    // The four numbers are template dialog units: x, y, width, height.
    place(new QLabel("Task Name:", m_client), 0, 7, 5, 38, 8);
    m_nameEdit = new QLineEdit(m_client);
    place(m_nameEdit, kIdTaskName, 48, 3, 141, 14);
    place(new QLabel("Created by: ", m_client), kIdCreatedBy, 197, 5, 97, 8);
    place(new QLabel("Created Time: ", m_client), kIdCreatedTime, 305, 5, 151, 8);
    m_lockBox = new QCheckBox("Lock Task", m_client);
    place(m_lockBox, kIdLockTask, 574, 5, 47, 10);
    auto* viewMap = new QPushButton("View Map", m_client);
    // Not an auto-default button, so Return cannot press it when it has focus; keyPressEvent
    // swallows Return as well.
    viewMap->setAutoDefault(false);
    place(viewMap, kIdViewMap, 626, 1, 50, 14);

    auto* separator = new QFrame(m_client);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    place(separator, kIdSeparator, 7, 21, 678, 1);
    // The background first, so that buttons and arrows stay on top of it.
    place(new CPictureCtrl(zcres::kPicButtonRowBackground, m_client), kIdButtonRowBackground, 7, 22, 715, 39);

    // A button's position in this table is the index GetStepButton uses for its step and the value
    // FocusZButton stores in m_curStep.
    struct StepDef {
        CZChangeBigButton* button;
        int id;
        int x;
    };
    const StepDef steps[] = {
        {new CButtonSummary(m_client), kIdSummary, 6},
        {new CButtonDefineChange(m_client), kIdDefineChange, 108},
        {new CButtonBenchmarkBefore(m_client), kIdBenchmarkBefore, 210},
        {new CButtonExecute(m_client), kIdExecute, 312},
        {new CButtonBenchmarkAfter(m_client), kIdBenchmarkAfter, 414},
        {new CButtonCompare(m_client), kIdCompare, 516},
        {new CButtonDocument(m_client), kIdDocument, 612},
    };
    for (const StepDef& s : steps) {
        place(s.button, s.id, s.x, 30, 66, 26);
        m_buttons.push_back(s.button);
    }
    // One arrow per pair of neighbouring buttons, six for seven; these x values hold only until
    // UpdateArrowLayout centres each arrow between its buttons.
    const int arrowX[6] = {78, 179, 280, 381, 482, 583};
    for (int i = 0; i < 6; ++i)
        m_arrows.push_back(place(new CPictureCtrl(zcres::kPicArrow, m_client), kArrowIds[i], arrowX[i], 37, 13, 14));

    m_timelineGroup = new QGroupBox("Timeline", m_client);
    place(m_timelineGroup, kIdTimelineGroup, 7, 63, 677, 37);
    m_collapse = new CBnCollapse(m_client);
    place(m_collapse, kIdCollapse, 40, 64, 24, 14);
    auto* history = new QPushButton("History...", m_client);
    history->setAutoDefault(false);
    place(history, kIdHistory, 15, 79, 50, 14);
    // An invisible widget whose rectangle marks the page area: UpdateChildDlgPos copies it onto
    // the page and the label, and the resize code moves only this rectangle.
    auto* placeholder = new QWidget(m_client);
    place(placeholder, kIdPagePlaceholder, 7, 120, 677, 291);
    placeholder->hide();
    m_noPageLabel = new QLabel(m_client);
    m_noPageLabel->setAlignment(Qt::AlignCenter);
    m_noPageLabel->setWordWrap(true);
    m_noPageLabel->setObjectName("noPageLabel");
    m_noPageLabel->hide();

    // textChanged also fires for setText calls from code, which is why those calls are wrapped in
    // m_settingName.
    connect(m_nameEdit, &QLineEdit::textChanged, this, [this] { OnEnUpdateEditZmainName(); });
    // clicked is emitted only by user interaction, not by setChecked, so the checkbox updates in
    // OnBnClickedTaskLock and UpdateWhenLockChanged do not call back into this handler.
    connect(m_lockBox, &QCheckBox::clicked, this, [this] { OnBnClickedTaskLock(); });
    connect(viewMap, &QPushButton::clicked, this, [this] { OnBnClickedViewMap(); });
    connect(history, &QPushButton::clicked, this, [this] { OnBnClickedHistory(); });

    // For example, 691 x 418 dialog units become the client's pixel size, and the window is made
    // taller by the menu bar's height so the template area sits wholly below it.
    const CSize client = m_du.MapSize(kTemplateWidth, kTemplateHeight);
    const int menuHeight = m_menuBar->sizeHint().height();
    m_menuBar->setGeometry(0, 0, client.cx, menuHeight);
    m_client->setGeometry(0, menuHeight, client.cx, client.cy);
    resize(client.cx, client.cy + menuHeight);
}

void CDlgChangeManagement::InitButtons()
{
    // Nothing is selected before the first step command runs.
    for (CZChangeBigButton* b : m_buttons)
        b->SetSelected(false);
}

void CDlgChangeManagement::InitMenu()
{
    m_menu.LoadMenu(kFileMenu);
    // A shared workspace keeps the shared and local settings commands and loses Live Access; any
    // other keeps only Live Access. OnCommand still handles all three ids.
    if (KvEnvironment::Instance()->IsShareWorkspace()) {
        m_menu.RemoveMenu(kCmdTuneLiveAccess);
    } else {
        m_menu.RemoveMenu(kCmdTuneLocalSettings);
        m_menu.RemoveMenu(kCmdTuneSharedSettings);
    }
    // The caption depends on the current warning setting, so it is set here and again on each
    // popup and each toggle.
    m_menu.SetMenuItemText(kCmdToggleWarning, WarningCaption());
    m_menuBar = m_menu.BuildMenuBar(this, this);
    // The usual keys of a document window.
    const std::pair<UINT, QKeySequence> keys[] = {{kCmdSave, QKeySequence::Save},
                                                  {kCmdSaveAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
                                                  {kCmdClose, QKeySequence(Qt::CTRL | Qt::Key_W)}};
    // Gives each action whose data equals one of these command ids its shortcut, skipping submenu
    // actions; WindowShortcut makes the keys work only while this task window is active, so two
    // open tasks do not compete for them.
    for (QAction* action : m_menuBar->findChildren<QAction*>()) {
        for (const auto& [id, key] : keys) {
            if (action->data().toUInt() == id && !action->menu()) {
                action->setShortcut(key);
                action->setShortcutContext(Qt::WindowShortcut);
            }
        }
    }
}

void CDlgChangeManagement::OnInitMenuPopup(ui::CMenu& menu, UINT)
{
    // Sets the caption again each time a menu opens, so it follows the setting even when it
    // changed after the menu was built.
    menu.SetMenuItemText(kCmdToggleWarning, WarningCaption());
}

QString CDlgChangeManagement::WarningCaption() const
{
    return warning::IsWarningBeforeExecutionOn() ? "Hide Warning Before Execute" : "Show Warning Before Execute";
}

void CDlgChangeManagement::SetBackground()
{
    // Setting the background only means placing the separator and the button-row picture again.
    UpdateRowSpilitter();
}

void CDlgChangeManagement::SetTitle(const QString& title)
{
    setWindowTitle(title);
}

// ---- commands -----------------------------------------------------------------------------

void CDlgChangeManagement::OnCommand(UINT id)
{
    // One dispatcher for menu commands, step buttons and the collapse button, which
    // CBnCollapse::Toggle sends here with its own id; any other id goes to OnTimelineCommand.
    switch (id) {
    case kIdSummary: OnBnClickedButtonSummary(); return;
    case kIdDefineChange: OnBnClickedButtonDefineChange(); return;
    case kIdBenchmarkBefore: OnBnClickedButtonBenchmarkBefore(); return;
    case kIdExecute: OnBnClickedButtonExecute(); return;
    case kIdBenchmarkAfter: OnBnClickedButtonBenchmarkAfter(); return;
    case kIdCompare: OnBnClickedButtonCompare(); return;
    case kIdDocument: OnBnClickedButtonDocument(); return;
    case kIdViewMap: OnBnClickedViewMap(); return;
    case kIdHistory: OnBnClickedHistory(); return;
    case kIdCollapse: OnBnClickedButtonCollapseTimeline(); return;
    case kCmdSave:
        // Unlike update, repaint paints at once, before DoFileSave may block on dialogs or on the
        // disk.
        repaint();
        DoFileSave();
        return;
    case kCmdSaveAs: OnMenuClickedFileSaveAs(); return;
    case kCmdNewTask: OnNewTask(); return;
    case kCmdTuneSharedSettings:
    // Shared settings and Live Access both send 1, local settings sends 0; after InitMenu only one
    // of these kinds is in the menu.
    case kCmdTuneLiveAccess: OnTuneSettings(1); return;
    case kCmdTuneLocalSettings: OnTuneSettings(0); return;
    case kCmdOptions: OnOptions(); return;
    case kCmdToggleWarning: OnToggleWarning(); return;
    case kCmdClose: close(); return;
    case kCmdMoveToPortable: OnMovePortable(true); return;
    case kCmdMoveFromPortable: OnMovePortable(false); return;
    case kCmdMoveFromPortableWithBackup: OnMovePortable(false, true); return;
    case kCmdDefineHistoryTask:
    case kCmdExportExecutionLog:
        // RunTaskCommand reports whether it handled the id; false shows the not-available message.
        if (!RunTaskCommand(id, *this))
            ui::MessageBox(this, "This command is not available in this version.");
        return;
    default:
        OnTimelineCommand(id);
        return;
    }
}

LRESULT CDlgChangeManagement::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    // The two user messages carry a timeline tip click and an execute-node click with their raw
    // parameters; any other message returns 0.
    case WM_USER + 1: return OnTimelineTipClicked(wParam, lParam);
    case WM_USER + 2: return OnExecuteNodeClicked(wParam, lParam);
    default: return 0;
    }
}

// ---- workflow steps ---------------------------------------------------------------------------

CZChangeBigButton* CDlgChangeManagement::GetStepButton(int step) const
{
    // Null for any index outside the list, such as -1 or 7; FocusZButton takes null to mean select
    // none.
    return step >= 0 && step < static_cast<int>(m_buttons.size()) ? m_buttons[step] : nullptr;
}

void CDlgChangeManagement::FocusZButton(CZChangeBigButton* target)
{
    // Selects the target and deselects every other button; m_curStep changes only when the target
    // is found, so with null nothing is selected but m_curStep keeps the last step, which OnHelp
    // and the no-page text still use.
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        CZChangeBigButton* b = m_buttons[i];
        b->update();
        if (b == target) {
            b->SetSelected(true);
            m_curStep = static_cast<int>(i);
        } else {
            b->SetSelected(false);
        }
    }
}

void CDlgChangeManagement::UnfocusAllButton()
{
    FocusZButton(nullptr);
}

void CDlgChangeManagement::FocusBenchmarkBefore()
{
    FocusZButton(GetStepButton(kStepBenchmarkBefore));
}

void CDlgChangeManagement::FocusExecutionButton()
{
    FocusZButton(GetStepButton(kStepExecute));
}

void CDlgChangeManagement::FocusBenchmarkAfter()
{
    FocusZButton(GetStepButton(kStepBenchmarkAfter));
}

std::shared_ptr<QWidget> CDlgChangeManagement::MakePage(int templateId)
{
    // A page is built for a template id, moved under m_client if the factory gave it another
    // parent, and hidden until UpdateChildDlgWhenSwitching shows it; a failed build returns an
    // empty holder, the no-page label covers the area, and the next click on that step tries
    // again.
    QWidget* page = CreateStepPage(templateId, m_pZChange, this, m_client);
    if (!page)
        return nullptr;
    if (page->parentWidget() != m_client)
        page->setParent(m_client);
    page->hide();
    return HoldPage(page);
}

void CDlgChangeManagement::UpdateChildDlgWhenSwitching(const std::shared_ptr<QWidget>& page)
{
    // The old page is hidden before the new one is shown, so at most one page is visible; an empty
    // holder leaves none and shows the label instead.
    if (m_currentPage)
        m_currentPage->hide();
    m_currentPage = page;
    if (m_currentPage)
        m_currentPage->show();
    // A step without a page says so rather than leaving the area blank.
    if (m_noPageLabel) {
        m_noPageLabel->setVisible(!m_currentPage);
        // Step captions may hold line breaks; here they become spaces. The caption is that of
        // m_curStep, which each handler sets through FocusZButton before switching.
        m_noPageLabel->setText(QString("The %1 step is not available in this version.")
                                   .arg(zcres::StepCaption(m_curStep).replace('\n', ' ')));
    }
    UpdateChildDlgPos(m_currentPage.get());
}

void CDlgChangeManagement::UpdateChildDlgPos(QWidget* page)
{
    if (!m_client)
        return;
    // Layout code moves the placeholder first and then calls this, so page and label take the
    // area's current rectangle.
    const QRect area = GetControlRect(kIdPagePlaceholder).ToQRect();
    if (m_noPageLabel)
        m_noPageLabel->setGeometry(area);
    if (page)
        page->setGeometry(area);
}

bool CDlgChangeManagement::ClearTodoIfAt(int location, CZChangeBigButton* button)
{
    if (!m_pZChange || m_pZChange->GetToDoLocation() != location)
        return false;
    m_pZChange->SetToDoLocation(TODO_NONE);
    UpdateTodoTag();
    FocusZButton(button);
    return true;
}

void CDlgChangeManagement::OnBnClickedButtonSummary()
{
    FocusZButton(GetStepButton(kStepSummary));
    if (!m_summaryPage)
        m_summaryPage = MakePage(steppage::kSummary);
    UpdateChildDlgWhenSwitching(m_summaryPage);
}

void CDlgChangeManagement::OnBnClickedButtonDefineChange()
{
    FocusZButton(GetStepButton(kStepDefineChange));
    if (!m_defineChangePage)
        m_defineChangePage = MakePage(steppage::kDefineChange);
    UpdateChildDlgWhenSwitching(m_defineChangePage);
}

void CDlgChangeManagement::SwitchToBenchmark(int mode)
{
    // One page serves both benchmark steps: mode 0 is the before step, 1 the after step.
    CZChangeBigButton* button = GetStepButton(mode == 0 ? kStepBenchmarkBefore : kStepBenchmarkAfter);
    FocusZButton(button);
    if (auto* page = As<IBenchmarkPage>(m_benchmarkPage)) {
        // A repeated click on the step already shown live in this mode returns here, leaving the
        // page untouched; otherwise the page goes back to live data and takes the mode.
        if (m_currentPage == m_benchmarkPage && page->GetMode() == mode && !page->IsShowingPast())
            return;
    }
    if (!m_benchmarkPage)
        m_benchmarkPage = MakePage(steppage::kBenchmark);
    if (auto* page = As<IBenchmarkPage>(m_benchmarkPage)) {
        page->ShowLive();
        page->SetMode(mode);
    }
    ClearTodoIfAt(mode == 0 ? TODO_BENCHMARK_BEFORE : TODO_BENCHMARK_AFTER, button);
    UpdateChildDlgWhenSwitching(m_benchmarkPage);
}

void CDlgChangeManagement::OnBnClickedButtonBenchmarkBefore()
{
    SwitchToBenchmark(0);
}

void CDlgChangeManagement::OnBnClickedButtonBenchmarkAfter()
{
    SwitchToBenchmark(1);
}

void CDlgChangeManagement::OnBnClickedButtonExecute()
{
    CZChangeBigButton* button = GetStepButton(kStepExecute);
    FocusZButton(button);
    if (auto* page = As<IExecutePage>(m_executePage)) {
        // A click on the execute step already shown live returns here; a page showing past data is
        // switched back to live.
        if (m_currentPage == m_executePage && !page->IsShowingPast())
            return;
    }
    if (!m_executePage)
        m_executePage = MakePage(steppage::kExecute);
    if (auto* page = As<IExecutePage>(m_executePage))
        page->ShowLive();
    ClearTodoIfAt(TODO_EXECUTE, button);
    UpdateChildDlgWhenSwitching(m_executePage);
}

void CDlgChangeManagement::OnBnClickedButtonCompare()
{
    FocusZButton(GetStepButton(kStepCompare));
    if (!m_comparePage)
        m_comparePage = MakePage(steppage::kCompare);
    // The two data folder times are read on every visit, so the compare page is refreshed each
    // time its step is chosen, not only when it is built.
    SYSTEMTIME first, second;
    GetDataFolderTimes(first, second);
    if (auto* page = As<IComparePage>(m_comparePage))
        page->Refresh(first, second);
    UpdateChildDlgWhenSwitching(m_comparePage);
}

void CDlgChangeManagement::OnBnClickedButtonDocument()
{
    // Document is an action, not a page: the page area keeps the earlier page, and the earlier
    // step's button is selected again at the end. The early returns below leave the Document
    // button selected.
    const int remembered = m_curStep;
    FocusZButton(GetStepButton(kStepDocument));
    if (!m_pZChange)
        return;
    // A modified task must be saved first; a No answer or a failed save ends the command here.
    if (m_pZChange->IsModified()) {
        if (ui::MessageBox(this, "You must save the task before this operation, continue?", ui::AppTitle(),
                           MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        if (!DoFileSave())
            return;
    }
    if (IZChangeHost* host = zchost::Host())
        host->ProduceChangeDocument(m_pZChange, this);
    else
        ui::MessageBox(this, "The change document cannot be produced: no document service is available.");
    FocusZButton(GetStepButton(remembered));
}

void CDlgChangeManagement::UpdateTodoTag()
{
    if (!m_pZChange)
        return;
    const int location = m_pZChange->GetToDoLocation();
    // A location outside this range leaves the tags as they were; the three buttons are repainted
    // either way.
    if (location >= TODO_NONE && location <= TODO_BENCHMARK_AFTER) {
        // Steps 2, 3, 4 carry to-do locations 1, 2, 3.
        for (int step = kStepBenchmarkBefore; step <= kStepBenchmarkAfter; ++step)
            GetStepButton(step)->UseTodoSet(location == step - 1);
    }
    for (int step = kStepBenchmarkBefore; step <= kStepBenchmarkAfter; ++step)
        GetStepButton(step)->update();
}

void CDlgChangeManagement::UpdateUIForExecuting(bool running)
{
    // While running, every other step button is disabled and this one stays enabled and selected;
    // false enables them all again.
    CZChangeBigButton* own = GetStepButton(kStepExecute);
    for (CZChangeBigButton* b : m_buttons) {
        if (b != own)
            b->setEnabled(!running);
    }
    FocusZButton(own);
}

void CDlgChangeManagement::UpdateUIForBenchmark(bool running, bool before)
{
    // before picks which benchmark button stays enabled while the others are disabled.
    CZChangeBigButton* own = GetStepButton(before ? kStepBenchmarkBefore : kStepBenchmarkAfter);
    for (CZChangeBigButton* b : m_buttons) {
        if (b != own)
            b->setEnabled(!running);
    }
    FocusZButton(own);
}

bool CDlgChangeManagement::IsExecuting() const
{
    // False while the execute page has not been built yet; the same holds for the benchmark page
    // below.
    auto* page = As<IExecutePage>(m_executePage);
    return page && page->IsExecuting();
}

bool CDlgChangeManagement::IsBenchmarking() const
{
    auto* page = As<IBenchmarkPage>(m_benchmarkPage);
    return page && page->IsBenchmarking();
}

// ---- task file commands ---------------------------------------------------------------------

bool CDlgChangeManagement::RefuseWhileRunning()
{
    // Returns true after telling the user why; execution is checked first, so only one message
    // appears when both are running.
    if (IsExecuting()) {
        ui::MessageBox(this, kMsgExecuting);
        return true;
    }
    if (IsBenchmarking()) {
        ui::MessageBox(this, kMsgBenchmarking);
        return true;
    }
    return false;
}

bool CDlgChangeManagement::DoFileSave()
{
    if (RefuseWhileRunning() || !m_pZChange)
        return false;
    if (!BeforeSave()) {
        m_saveFailed = true; // the timeline could not be written: nothing was saved
        return false;
    }
    // A task that IsNew reports as new asks for a path; BeforeSave marks the task as new when the
    // typed name differs from the file name.
    IZChangeManager* manager = IZChangeManager::Instance();
    const QString oldPath = m_pZChange->GetZipFilePath();
    QString path = oldPath;
    const QString oldName = m_taskName;
    if (m_pZChange->IsNew()) {
        // A cancelled dialog returns false without setting m_saveFailed, which CloseThis takes as
        // the user choosing not to keep the task; a refused path sets the flag inside
        // GetSavingPath.
        if (!GetSavingPath(path))
            return false;
        m_pZChange->SetFilePath(path);
        // The manager's entry moves to the new path before the write, so it already names the file
        // being written.
        if (manager)
            manager->RenameTask(oldPath.toStdString(), path.toStdString());
        NameAfterFileIfUnnamed(oldPath);
    }
    if (!m_pZChange->Save()) {
        // The user must learn that the file on disk is not what the window shows; the task
        // stays where it was, so that the next save asks again.
        m_saveFailed = true;
        const QString error = m_pZChange->GetLastError();
        // The rollback applies only when the path changed: a task at old.zchange whose save to
        // new.zchange failed goes back to old.zchange in the manager, the change and the name
        // field.
        if (path != oldPath) {
            m_pZChange->SetFilePath(oldPath);
            if (manager)
                manager->RenameTask(path.toStdString(), oldPath.toStdString());
            SetTaskNameText(oldName);
            m_pZChange->SetChangeName(oldName);
        }
        ui::MessageBox(this, "The task could not be saved: " + error);
        return false;
    }
    AfterSaved();
    return true;
}

void CDlgChangeManagement::OnMenuClickedFileSaveAs()
{
    // Save As asks for a path even for a saved task, renames the manager's entry only after a good
    // write, and does not set m_saveFailed itself.
    if (RefuseWhileRunning() || !m_pZChange)
        return;
    // BeforeSave has already shown its own message when it fails.
    if (!BeforeSave())
        return;
    const QString oldPath = m_pZChange->GetZipFilePath();
    QString path;
    if (!GetSavingPath(path))
        return;
    const QString oldName = m_taskName;
    m_pZChange->SetFilePath(path);
    NameAfterFileIfUnnamed(oldPath);
    if (!m_pZChange->Save()) {
        // Nothing was written: the task stays where it was, under its old name.
        const QString error = m_pZChange->GetLastError();
        m_pZChange->SetFilePath(oldPath);
        SetTaskNameText(oldName);
        m_pZChange->SetChangeName(oldName);
        ui::MessageBox(this, "The task could not be saved: " + error);
        return;
    }
    if (IZChangeManager* manager = IZChangeManager::Instance())
        manager->RenameTask(oldPath.toStdString(), path.toStdString());
    AfterSaved();
}

void CDlgChangeManagement::NameAfterFileIfUnnamed(const QString& oldPath)
{
    // A task still called after its old file takes the name of the file it is saved as; a
    // name the user typed stays.
    if (m_taskName != QFileInfo(oldPath).completeBaseName())
        return;
    // Example: a task named Untitled1 in Untitled1.zchange and saved as fw-upgrade.zchange becomes
    // fw-upgrade in the field and in the change, since the new path is already set.
    SetTaskNameText(TaskFileBaseName());
    m_pZChange->SetChangeName(m_taskName);
}

void CDlgChangeManagement::SetTaskNameText(const QString& name)
{
    // The field is updated under the m_settingName guard, so the edit handler does not mark the
    // task modified; the title is rewritten without '*', and AfterSaved adds it back if the task
    // is still modified.
    m_taskName = name;
    m_settingName = true;
    m_nameEdit->setText(name);
    m_settingName = false;
    SetTitle("Network Change Task - " + name);
}

void CDlgChangeManagement::AfterSaved()
{
    // A new task saved without an edit was never "modified", so the store tells no observer:
    // the title's mark is cleared here.
    UpdateWhenModify(m_pZChange->IsModified());
    // Each successful save or save-as puts the saved path in the recent tasks list.
    recenttasks::Add(m_pZChange->GetZipFilePath());
}

void CDlgChangeManagement::OnMovePortable(bool toPortable, bool backupFirst)
{
    if (!m_pZChange)
        return;
    // The task's device names are copied into the StringList the move utilities take; a task
    // without devices stops before any folder is asked for.
    StringList devices;
    for (const QString& d : m_pZChange->GetDeviceList())
        devices.push_back(d);
    if (devices.empty()) {
        ui::MessageBox(this, "The task has no devices.");
        return;
    }
    QString folder;
    // A cancelled browse or an empty folder ends the command without a message.
    if (!ui::BrowseForFolder(this, toPortable ? "Move Device Data to Folder" : "Move Device Data from Folder",
                             QString(), &folder) || folder.isEmpty())
        return;
    // Only the with-backup command asks the host for a baseline backup first, and a backup that
    // fails aborts the move.
    if (backupFirst && !AskHostToBackUpBaseline()) {
        ui::MessageBox(this, "The workspace's baseline configurations could not be backed up, so no device data was "
                             "moved.");
        return;
    }
    const bool ok = toPortable ? CCMCommonUtil::MoveDeviceFromCurrentBaselineToPortable(devices, folder)
                               : CCMCommonUtil::MoveDeviceFromPortableToCurrentBaseline(devices, folder);
    if (!ok)
        ui::MessageBox(this, "No device data was moved.");
}

bool CDlgChangeManagement::AskHostToBackUpBaseline()
{
    // The move overwrites the workspace's configurations of these devices: the host keeps a copy
    // of them first (33004), and without one nothing is moved.
    IZChangeHost* host = zchost::Host();
    QWidget* mainWindow = host ? host->GetMainWindow() : nullptr;
    LRESULT backedUp = 0;
    // True only when there is a main window, the message was delivered and its handler returned
    // nonzero; any of these missing counts as no backup.
    return mainWindow && ui::TrySendMessage(mainWindow, zchost::kMsgCommand, zchost::kCmdBackupBaseline, 0, &backedUp) &&
           backedUp != 0;
}

bool CDlgChangeManagement::BeforeSave()
{
    if (!m_pZChange)
        return false;
    if (TaskFileBaseName() != m_taskName)
        m_pZChange->SetNewCreate(true); // the next save asks where the renamed task goes
    // The typed name is written into the change on every save, whether or not it differs.
    m_pZChange->SetChangeName(m_taskName);
    // Task notes come from the summary page only if that page was ever built.
    if (auto* summary = As<ISummaryPage>(m_summaryPage))
        m_pZChange->AddTaskNote(QString::fromStdString(summary->GetTaskNoteRtfString()));
    // Map edits are saved through the host before the task is written; without a host this step is
    // skipped.
    if (IZChangeHost* host = zchost::Host())
        host->SaveZMap(m_pZChange->GetZMapInternalPath().zipPath);
    // A task saved with a stale timeline would silently lose its newest events.
    if (!SaveTimeLine()) {
        ui::MessageBox(this, "The timeline could not be written, so the task was not saved.");
        return false;
    }
    // The define page's summary note is saved only after the timeline was written.
    if (auto* define = As<IDefineChangePage>(m_defineChangePage))
        define->SaveSummaryNote();
    return true;
}

bool CDlgChangeManagement::GetSavingPath(QString& path)
{
    // The suggested file name is the change's stored name passed through transToFileName; without
    // a change the field's text is used.
    const QString name = m_pZChange ? m_pZChange->GetChangeName() : m_taskName;
    CFileDialogEx dlg(false, CZChange::kFileExtension, Pathname::transToFileName(name),
                      OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "ZChange Files (*.zchange)|*.zchange||", this);
    if (dlg.DoModal() != IDOK)
        return false;
    QString chosen = dlg.GetPathName();
    const QString fileName = QFileInfo(chosen).fileName();
    // The last suffix, dot included, is compared with CZChange::kFileExtension ignoring case; any
    // other suffix, or none, gets the extension appended rather than replaced.
    const int dot = fileName.lastIndexOf('.');
    const QString ext = dot < 0 ? QString() : fileName.mid(dot);
    if (ext.compare(CZChange::kFileExtension, Qt::CaseInsensitive) != 0)
        chosen += CZChange::kFileExtension;
    IZChangeManager* manager = IZChangeManager::Instance();
    // A path the manager already holds belongs to an open task, so saving over it is refused.
    if (manager && manager->FindTask(chosen.toStdString())) {
        ui::MessageBox(this, QString("A ZChange named as %1 is open, please close it before saving!")
                                 .arg(QFileInfo(chosen).fileName()));
        m_saveFailed = true; // refused, not cancelled: the user still wants the task kept
        return false;
    }
    path = chosen;
    return true;
}

bool CDlgChangeManagement::CloseThis(bool unregister)
{
    // A call after the window has started closing reports success at once, so a second close
    // cannot prompt or save again.
    if (m_closing)
        return true;
    if (RefuseWhileRunning())
        return false;
    IZChangeHost* host = zchost::Host();
    if (m_pZChange) {
        const QString mapPath = m_pZChange->GetZMapInternalPath().zipPath;
        if (m_pZChange->IsModified()) {
            const int answer = ui::MessageBox(this, "The task has been modified,do you want to save it?",
                                              ui::AppTitle(), MB_YESNOCANCEL | MB_ICONQUESTION);
            if (answer != IDYES && answer != IDNO)
                return false; // Cancel: the window, its registration and its map stay
            // The map is closed before any save, with true when the task was modified and false
            // otherwise.
            if (host)
                host->CloseZMap(mapPath, true);
            if (answer == IDYES) {
                repaint();
                // The flag is reset before the save so that only this save's outcome is read
                // below.
                m_saveFailed = false;
                DoFileSave();
                // A user who cancels the file dialog has chosen not to keep the task; a save
                // that failed in any part (timeline, refused path, writing) must not throw the
                // task away.
                if (m_saveFailed)
                    return false;
            }
        } else if (host) {
            host->CloseZMap(mapPath, false);
        }
        // The manager forgets the task under its current path, which a save above may have
        // changed.
        if (unregister) {
            if (IZChangeManager* manager = IZChangeManager::Instance())
                manager->RemoveTask(m_pZChange->GetZipFilePath().toStdString());
        }
        m_pZChange->Close(false);
    }
    // From here the window is going away: the timer stops, the window hides, and deleteLater has
    // Qt delete it once control returns to the event loop, which runs the destructor.
    m_closing = true;
    if (m_mapTimerId) {
        killTimer(m_mapTimerId);
        m_mapTimerId = 0;
    }
    hide();
    deleteLater();
    return true;
}

void CDlgChangeManagement::closeEvent(QCloseEvent* event)
{
    // CloseThis hides and destroys the window itself when it closes.
    event->ignore();
    // When CloseThis returns false (cancel, failed save, job running) the event stays ignored, so
    // the window stays open.
    CloseThis(true);
}

void CDlgChangeManagement::OnNewTask()
{
    IZChangeManager* manager = IZChangeManager::Instance();
    // The manager creates the new task's window; it is built here only if it has no window yet,
    // then brought to the front.
    CDlgChangeManagement* window = manager ? manager->NewTask() : nullptr;
    if (!window) {
        ui::MessageBox(this, "New ZChange File Failed!");
        return;
    }
    if (!window->HasWindow())
        window->Create();
    window->show();
    window->raise();
    window->activateWindow();
}

void CDlgChangeManagement::OnTuneSettings(WPARAM shared)
{
    // Device names are joined with a line break after each and sent by address in lParam, with
    // shared in wParam: 1 for shared settings or Live Access, 0 for local.
    QString devices;
    if (m_pZChange) {
        for (const QString& device : m_pZChange->GetDeviceList())
            devices += device + "\n";
    }
    IZChangeHost* host = zchost::Host();
    QWidget* mainWindow = host ? host->GetMainWindow() : nullptr;
    if (!mainWindow || !ui::TrySendMessage(mainWindow, zchost::kMsgTuneDeviceSettings, shared,
                                           reinterpret_cast<LPARAM>(&devices)))
        ui::MessageBox(this, "The device settings cannot be opened: the main window is not available.");
}

void CDlgChangeManagement::OnToggleWarning()
{
    // The global setting is flipped and the caption is rewritten at once.
    warning::SetWarningBeforeExecution(!warning::IsWarningBeforeExecutionOn());
    m_menu.SetMenuItemText(kCmdToggleWarning, WarningCaption());
}

void CDlgChangeManagement::OnOptions()
{
    // Runs modally with this task's change.
    DlgOptions dlg(m_pZChange, this);
    dlg.exec();
}

void CDlgChangeManagement::OnEnUpdateEditZmainName()
{
    if (m_settingName)
        return;
    const QString text = m_nameEdit->text();
    // An over-long edit, typed or pasted, is undone as a whole by restoring m_taskName, not cut
    // back to 64 characters.
    if (text.length() > kMaxTaskNameLength) {
        m_settingName = true;
        m_nameEdit->setText(m_taskName);
        m_settingName = false;
        ui::MessageBox(this, "The length of the name must be less than 65!");
        return;
    }
    m_taskName = text;
    // Rewriting the title drops any '*' mark.
    SetTitle("Network Change Task - " + m_taskName);
    if (!m_pZChange)
        return;
    // A name that differs from the file name marks the change modified; typing the file name back
    // does not clear that.
    if (m_taskName != TaskFileBaseName())
        m_pZChange->SetModified(true);
    else if (m_pZChange->IsModified())
        UpdateWhenModify(true); // the new title must still show the unsaved state
}

void CDlgChangeManagement::OnBnClickedTaskLock()
{
    const bool checked = m_lockBox->isChecked();
    auto* execute = As<IExecutePage>(m_executePage);
    // Locking is refused only while the execute page is visible and running; the box is unchecked
    // again and the change keeps its old lock.
    if (checked && execute && m_executePage->isVisible() && execute->IsExecuting()) {
        ui::MessageBox(this, "Execute is running. You cannot lock the task.");
        m_lockBox->setChecked(false);
        return;
    }
    m_lock = checked ? 1 : 0;
    if (m_pZChange)
        m_pZChange->SetTaskLock(m_lock);
}

void CDlgChangeManagement::UpdateWhenModify(bool modified)
{
    // Adds or removes one trailing '*'; calling again with the same value changes nothing, so "A*"
    // stays "A*".
    QString title = windowTitle();
    if (modified) {
        if (!title.endsWith('*'))
            title += '*';
    } else if (title.endsWith('*')) {
        title.chop(1);
    }
    SetTitle(title);
}

void CDlgChangeManagement::UpdateWhenLockChanged(bool locked)
{
    // Brings m_lock and the box in line with a lock state set from outside the box; setChecked
    // emits no clicked, so OnBnClickedTaskLock does not run.
    m_lock = locked ? 1 : 0;
    if (m_lockBox && m_lockBox->isChecked() != locked)
        m_lockBox->setChecked(locked);
}

void CDlgChangeManagement::OpenZMap()
{
    if (!m_pZChange)
        return;
    IZChangeHost* host = zchost::Host();
    if (!host) {
        ui::MessageBox(this, "The map cannot be opened: no map service is available.");
        return;
    }
    // The map is renamed only while this window has no map view of its own.
    if (!m_ownerView)
        m_pZChange->TryRenameMap();
    const ZMapInternalPath map = m_pZChange->GetZMapInternalPath();
    const QString page = QFileInfo(m_pZChange->GetCurSubPageName()).completeBaseName();
    // The map may outlive this window: reach the task only while the window is there.
    QPointer<CDlgChangeManagement> self(this);
    // The host keeps the callback, which stores each page path the host reports as the task's
    // current sub-page.
    m_ownerView = host->OpenZMap(map.zipPath, map.unzipPath, page, [self](const QString& pagePath) {
        if (self && self->GetZChange())
            self->GetZChange()->SetCurSubPagePath(pagePath);
    });
    // The view is linked to the task's manager key; ResetSetZChangeView drops this window's hold
    // on it when that view goes.
    host->SetZChangeView(m_ownerView.data(),
                         QString::fromStdString(CZChangeManager::KeyOf(m_pZChange->GetZipFilePath().toStdString())));
}

void CDlgChangeManagement::ResetSetZChangeView(QWidget* view)
{
    // Only the view this window holds is forgotten; a different or null view changes nothing.
    if (view && view == m_ownerView.data())
        m_ownerView = nullptr;
}

void CDlgChangeManagement::OnBnClickedViewMap()
{
    OpenZMap();
    if (IZChangeManager* manager = IZChangeManager::Instance()) {
        // After the map opens, every task window the manager lists is minimized, this one too when
        // it is registered.
        for (const auto& [path, window] : manager->GetAllTasks()) {
            if (window && window->HasWindow())
                window->showMinimized();
        }
    }
}

void CDlgChangeManagement::OnBnClickedHistory()
{
    if (!RunTaskCommand(kIdHistory, *this))
        ui::MessageBox(this, "The review history is not available in this version.");
}

void CDlgChangeManagement::CheckMapModify()
{
    IZChangeHost* host = zchost::Host();
    // Once the task is modified the poll returns at once, until a save clears the flag.
    if (!host || !m_pZChange || m_pZChange->IsModified())
        return;
    if (host->IsZMapModified(m_pZChange->GetZMapInternalPath().zipPath))
        m_pZChange->SetModified(true);
}

void CDlgChangeManagement::timerEvent(QTimerEvent* event)
{
    // Only the map timer is handled here; any other timer id goes to QDialog.
    if (event->timerId() == m_mapTimerId)
        CheckMapModify();
    else
        QDialog::timerEvent(event);
}

void CDlgChangeManagement::OnHelp()
{
    IZChangeHost* host = zchost::Host();
    QWidget* mainWindow = host ? host->GetMainWindow() : nullptr;
    // The current step's help context is posted to the main window; without one the host is asked
    // directly, and with no host nothing happens.
    const int context = HelpContextOfStep(m_curStep);
    if (mainWindow)
        ui::PostMessage(mainWindow, zchost::kMsgCommandHelp, 1, context);
    else if (host)
        host->PostHelpRequest(static_cast<DWORD>(context));
}

void CDlgChangeManagement::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_F1:
        // F1 opens help for the current step.
        OnHelp();
        event->accept();
        return;
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept(); // the task window closes only through Close
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

// ---- layout -----------------------------------------------------------------------------------

CRect CDlgChangeManagement::GetControlRect(int id) const
{
    // Rectangles are in m_client's coordinates; an unknown id or no client gives an empty CRect.
    QWidget* w = m_client ? ui::Item<QWidget>(m_client, id) : nullptr;
    return w ? CRect::FromQRect(w->geometry()) : CRect();
}

void CDlgChangeManagement::SetControlRect(int id, const CRect& rect)
{
    if (QWidget* w = m_client ? ui::Item<QWidget>(m_client, id) : nullptr)
        w->setGeometry(rect.ToQRect());
}

CRect CDlgChangeManagement::WindowRect() const
{
    // The frame geometry, title bar and borders included.
    return CRect::FromQRect(frameGeometry());
}

int CDlgChangeManagement::GetMinWidth() const
{
    // Not the opening width: on a small screen or at a large scale factor the template's width
    // may not fit. The window may be as narrow as its header and its step row allow without
    // any two controls overlapping.
    if (!m_client || m_initWindowRect.Width() <= 0)
        return m_initWindowRect.Width();
    // frameExtra is the frame's width on both sides, because ContentMinWidth measures only the
    // client; the result never exceeds the opening width, and before InitLayoutParameters runs the
    // width of 0 is returned.
    const int frameExtra = frameGeometry().width() - width();
    return std::min(m_initWindowRect.Width(), ContentMinWidth() + frameExtra);
}

int CDlgChangeManagement::ContentMinWidth() const
{
    const int gap = HeaderGap();
    auto textWidth = [this](int id) {
        auto* w = ui::Item<QWidget>(m_client, id);
        return w ? w->sizeHint().width() : 0;
    };
    // The header needs the name field's left edge and minimum width, both labels at text width,
    // the lock box and the view-map button with the 20 pixels UpdateFirstRow keeps between them,
    // the right margin, and HeaderGap between the other neighbours.
    const int header = m_initNameEditRect.left + MinNameEditWidth() + gap + textWidth(kIdCreatedBy) + gap +
                       textWidth(kIdCreatedTime) + gap + m_initLockRect.Width() + 20 + m_initViewMapRect.Width() +
                       m_rightMargin;
    const int arrow = m_arrows.empty() ? 0 : m_arrows.front()->width();
    // Mirrors UpdateMainButtonLayout: left margin, its 2-pixel start, seven buttons at minimum
    // width, six arrows padded on both sides, the 5 pixels that layout subtracts, and the right
    // margin.
    const int row = m_leftMargin + 2 + 7 * MinStepButtonWidth() + 6 * (arrow + 2 * ArrowPadding()) + 5 + m_rightMargin;
    return std::max(header, row);
}

int CDlgChangeManagement::HeaderGap() const
{
    // HeaderGap is six horizontal dialog units in pixels; the other sizes below convert the same
    // way.
    return m_du.MapX(6);
}

int CDlgChangeManagement::MinNameEditWidth() const
{
    return m_du.MapX(70);
}

int CDlgChangeManagement::MinStepButtonWidth() const
{
    // The caption of a step picture stays readable down to about this width.
    return std::min(m_stepButtonWidth, m_du.MapX(44));
}

int CDlgChangeManagement::ArrowPadding() const
{
    return m_du.MapX(2);
}

int CDlgChangeManagement::GetHeight() const
{
    // Zero before BuildControls creates the timeline box.
    if (!m_timelineGroup)
        return 0;
    const int groupBottom = m_client->y() + GetControlRect(kIdTimelineGroup).bottom; // in the window
    // frameTop is the frame's height above the client, so the result is a window height measured
    // from the frame's top to the margin below the timeline box.
    const int frameTop = geometry().top() - frameGeometry().top();
    return frameTop + groupBottom + kMinimumMarginBelowTimeline;
}

void CDlgChangeManagement::InitLayoutParameters()
{
    // Taken once in Create; the margins come from the timeline box, so a box from 10 to 990 in a
    // 1000-wide client gives margins of 10 and 10.
    m_initWindowRect = WindowRect();
    m_initGroupRect = GetControlRect(kIdTimelineGroup);
    m_initNameEditRect = GetControlRect(kIdTaskName);
    m_initCreatedByRect = GetControlRect(kIdCreatedBy);
    m_initCreatedTimeRect = GetControlRect(kIdCreatedTime);
    m_initLockRect = GetControlRect(kIdLockTask);
    m_initViewMapRect = GetControlRect(kIdViewMap);
    m_stepButtonWidth = m_buttons.empty() ? 0 : m_buttons.front()->width();
    m_leftMargin = m_initGroupRect.left;
    m_rightMargin = m_client->width() - m_initGroupRect.right;
}

void CDlgChangeManagement::ApplyMinimumSize()
{
    // The window manager stops a dragged edge at these limits, whichever edge is dragged.
    const int frameExtraW = frameGeometry().width() - width();
    const int frameExtraH = frameGeometry().height() - height();
    // setMinimumSize limits the client geometry, so the frame's extra width and height come off
    // the frame-based limits.
    setMinimumSize(GetMinWidth() - frameExtraW, GetHeight() - frameExtraH);
}

void CDlgChangeManagement::CalcTimeLineRect(RECT& rect) const
{
    // The timeline widget fills the box to the right of the collapse button, from 12 pixels below
    // the box top, 2 pixels in from its right and bottom.
    CRect r = GetControlRect(kIdTimelineGroup);
    const CRect collapse = GetControlRect(kIdCollapse);
    r.left = collapse.right + 2;
    r.top += 12;
    r.right -= 2;
    r.bottom -= 2;
    rect = r;
}

void CDlgChangeManagement::MoveCenterTo(CRect& rect, int x, int y)
{
    // Integer halves put any odd pixel right and below: width 13 centred at x 100 gives left 94
    // and right 107.
    const int w = rect.Width();
    const int h = rect.Height();
    rect.left = x - w / 2;
    rect.top = y - h / 2;
    rect.right = rect.left + w;
    rect.bottom = rect.top + h;
}

void CDlgChangeManagement::GetMainButtonVector(std::vector<QWidget*>& buttons) const
{
    // The buttons are copied out as plain widget pointers, in step order.
    buttons.assign(m_buttons.begin(), m_buttons.end());
}

void CDlgChangeManagement::GetArrowVector(std::vector<QWidget*>& arrows) const
{
    arrows = m_arrows;
}

void CDlgChangeManagement::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (!m_client)
        return;
    // The menu bar takes its preferred height at the top and the client fills the rest.
    const int menuHeight = m_menuBar ? m_menuBar->sizeHint().height() : 0;
    if (m_menuBar)
        m_menuBar->setGeometry(0, 0, width(), menuHeight);
    m_client->setGeometry(0, menuHeight, width(), height() - menuHeight);
    // Full layout waits until InitLayoutParameters has recorded the template rectangles; earlier
    // resizes only stretch the client.
    if (m_initWindowRect.Width() > 0)
        OnSize();
}

void CDlgChangeManagement::UpdateChildDlgPosAll()
{
    const int cw = m_client->width();
    const int ch = m_client->height();
    const CRect group = GetControlRect(kIdTimelineGroup);
    // The page area runs from 15 pixels below the timeline box to 15 above the client's bottom;
    // std::max stops it from turning inside out, so a client 100 high with top 120 gives a
    // zero-height area.
    const int top = group.bottom + 15;
    SetControlRect(kIdPagePlaceholder,
                   CRect(m_leftMargin, top, std::max(m_leftMargin, cw - m_rightMargin), std::max(top, ch - 15)));
    UpdateChildDlgPos(m_currentPage.get());
}

void CDlgChangeManagement::OnSize()
{
    if (!m_client)
        return;
    // The page area reads only the timeline box's bottom, which widening the box below does not
    // change.
    UpdateChildDlgPosAll();

    CRect group = GetControlRect(kIdTimelineGroup);
    group.left = m_leftMargin;
    group.right = m_client->width() - m_rightMargin;
    SetControlRect(kIdTimelineGroup, group);
    // The timeline widget, when there is one, follows the resized box.
    if (QWidget* timeline = GetTimelineWidget()) {
        RECT r;
        CalcTimeLineRect(r);
        timeline->setGeometry(CRect(r).ToQRect());
    }

    UpdateRowSpilitter();
    UpdateFirstRow();
    UpdateMainButtonLayout();
    UpdateArrowLayout();
    update();
}

void CDlgChangeManagement::UpdateRowSpilitter()
{
    const int cw = m_client->width();
    CRect sep = GetControlRect(kIdSeparator);
    sep.left = m_leftMargin;
    sep.right = cw - m_rightMargin;
    // ...and then over the whole width, so the line runs from edge to edge.
    sep.left = 0;
    sep.right = cw;
    SetControlRect(kIdSeparator, sep);

    // The button-row picture is inset 15 pixels from each client edge and starts 4 pixels below
    // the separator; its height is kept.
    CRect bg = GetControlRect(kIdButtonRowBackground);
    bg.left = 15;
    bg.right = cw - 15;
    bg.top = sep.bottom + 4;
    SetControlRect(kIdButtonRowBackground, bg);
}

void CDlgChangeManagement::UpdateFirstRow()
{
    const int cw = m_client->width();
    CRect viewMap = GetControlRect(kIdViewMap);
    // The view-map button is pinned to the right margin and the lock box 20 pixels to its left, so
    // both follow the right edge at any width.
    viewMap.MoveToX(cw - m_rightMargin - viewMap.Width());
    SetControlRect(kIdViewMap, viewMap);
    CRect lock = GetControlRect(kIdLockTask);
    lock.MoveToX(viewMap.left - 20 - lock.Width());
    SetControlRect(kIdLockTask, lock);

    // The two labels keep their template places while there is room and are as wide as their
    // text; when the window narrows they move left, and the name field gives up width.
    const int gap = HeaderGap();
    auto fitLeftOf = [this, gap](int id, const CRect& initial, int limit) {
        CRect r = GetControlRect(id);
        auto* label = ui::Item<QWidget>(m_client, id);
        const int text = label ? label->sizeHint().width() : 0;
        // The template's box while there is room for it, else just the text.
        const int w = initial.left + std::max(initial.Width(), text) <= limit - gap ? std::max(initial.Width(), text) : text;
        r.left = std::min(initial.left, limit - gap - w);
        r.right = r.left + w;
        SetControlRect(id, r);
        return r;
    };
    const CRect time = fitLeftOf(kIdCreatedTime, m_initCreatedTimeRect, lock.left);
    // "Created by" may give up the blank part of its template width to the time label.
    CRect by = GetControlRect(kIdCreatedBy);
    auto* byLabel = ui::Item<QWidget>(m_client, kIdCreatedBy);
    const int byText = byLabel ? byLabel->sizeHint().width() : 0;
    by.right = std::min(m_initCreatedByRect.left + std::max(m_initCreatedByRect.Width(), byText), time.left - gap);
    by.left = std::min(m_initCreatedByRect.left, by.right - byText);
    SetControlRect(kIdCreatedBy, by);
    CRect name = GetControlRect(kIdTaskName);
    // The name field ends a gap before Created by, never past its template right edge and never
    // narrower than MinNameEditWidth.
    name.right = std::max(name.left + MinNameEditWidth(), std::min(m_initNameEditRect.right, by.left - gap));
    SetControlRect(kIdTaskName, name);
}

void CDlgChangeManagement::UpdateMainButtonLayout()
{
    if (m_buttons.empty())
        return;
    const int count = static_cast<int>(m_buttons.size());
    // The 5 pixels match the row width ContentMinWidth counts.
    const int avail = m_client->width() - m_leftMargin - m_rightMargin - 5;
    const int arrowRoom = (m_arrows.empty() ? 0 : m_arrows.front()->width()) + 2 * ArrowPadding();
    // The buttons keep their width while the arrows fit between them; below that they narrow
    // (the picture scales down with them) rather than run into the arrows and each other.
    int w = m_stepButtonWidth > 0 ? m_stepButtonWidth : m_buttons.front()->width();
    // Example: avail 1000, seven buttons 110 wide, arrowRoom 30: (1000 - 770) / 6 is 38, enough,
    // so widths stay; at avail 850, 80 / 6 is 13, too little, so w becomes (850 - 180) / 7 = 95 if
    // the minimum allows, and the gap (850 - 665) / 6 = 30.
    if ((avail - count * w) / (count - 1) < arrowRoom)
        w = std::max(MinStepButtonWidth(), (avail - (count - 1) * arrowRoom) / count);
    const int gap = (avail - count * w) / (count - 1);
    // Buttons start 2 pixels in from the left margin and each begins one gap after the previous
    // right edge; tops and heights are kept.
    int x = m_leftMargin + 2;
    for (CZChangeBigButton* b : m_buttons) {
        CRect r = CRect::FromQRect(b->geometry());
        r.MoveToX(x);
        r.right = r.left + w;
        b->setGeometry(r.ToQRect());
        x = r.right + gap;
    }
}

void CDlgChangeManagement::UpdateArrowLayout()
{
    // Arrow i is centred between buttons i and i + 1 and on button i's vertical middle, so this
    // must run after UpdateMainButtonLayout, as OnSize does.
    for (size_t i = 0; i < m_arrows.size() && i + 1 < m_buttons.size(); ++i) {
        const CRect before = CRect::FromQRect(m_buttons[i]->geometry());
        const CRect after = CRect::FromQRect(m_buttons[i + 1]->geometry());
        CRect r = CRect::FromQRect(m_arrows[i]->geometry());
        MoveCenterTo(r, (before.right + after.left) / 2, (before.top + before.bottom) / 2);
        m_arrows[i]->setGeometry(r.ToQRect());
    }
}

// ---- timeline collapse ------------------------------------------------------------------------

bool CDlgChangeManagement::IsTimelineCollapsed() const
{
    return m_collapse && m_collapse->IsCollapsed();
}

void CDlgChangeManagement::OnBnClickedButtonCollapseTimeline()
{
    // Toggle has already flipped the state before sending this id through OnCommand, so fraction
    // 1.0 gives the box its final size for the new state; History is hidden while collapsed.
    UpdateTimelineGroupBox(1.0);
    if (QWidget* history = ui::Item<QWidget>(m_client, kIdHistory))
        history->setVisible(!IsTimelineCollapsed());
}

void CDlgChangeManagement::UpdateTimelineGroupBox(double fraction)
{
    const int full = m_initGroupRect.Height();
    const double f = IsTimelineCollapsed() ? 1.0 - fraction : fraction;
    CRect group = GetControlRect(kIdTimelineGroup);
    // The height runs from 20% of the template height at f 0 to all of it at f 1, and collapsing
    // inverts the fraction: a 60-pixel template collapsed with fraction 1.0 gives f 0 and a
    // 12-pixel box.
    group.bottom = group.top + static_cast<int>(0.2 * full + 0.8 * full * f);
    SetControlRect(kIdTimelineGroup, group);
    if (QWidget* timeline = GetTimelineWidget()) {
        RECT r;
        CalcTimeLineRect(r);
        timeline->setGeometry(CRect(r).ToQRect());
    }
    // The page area moves up or down with the box's new bottom, so collapsing gives the page more
    // room.
    SetControlRect(kIdPagePlaceholder, CRect(group.left, group.bottom + 15, group.right, m_client->height()));
    UpdateChildDlgPos(m_currentPage.get());
    // The minimum height follows the box: a collapsed timeline lets the window shrink.
    ApplyMinimumSize();
}

CBnCollapse::CBnCollapse(QWidget* parent) : QAbstractButton(parent)
{
    // paintEvent draws only the picture, so this text is never painted.
    setText("^");
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, [this] { Toggle(); });
}

int CBnCollapse::GetShownPicture() const
{
    // The picture shown depends only on the collapsed flag.
    return m_collapsed ? zcres::kPicCollapseCollapsed : zcres::kPicCollapseExpanded;
}

void CBnCollapse::Toggle()
{
    // The state flips before the window hears of it, and a top-level window that is not an
    // ICommandTarget gets no notice.
    m_collapsed = !m_collapsed;
    update();
    if (auto* target = dynamic_cast<ui::ICommandTarget*>(window()))
        target->OnCommand(static_cast<UINT>(ui::GetId(this)));
}

void CBnCollapse::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPixmap pm = zcres::GetPicture(GetShownPicture());
    const QSize size = pm.deviceIndependentSize().toSize();
    // The picture is drawn at its device-independent size and centred, not scaled: a 16 x 16
    // picture in a 24 x 20 button starts at (4, 2).
    p.drawPixmap(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), pm);
}
