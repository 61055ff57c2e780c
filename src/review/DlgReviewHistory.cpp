/*
 * Keeps one CDlgReviewTask panel per review task inside a viewport widget that it scrolls itself.
 * CReviewScroll holds the position. UpdateScrollRange derives the range from the panel heights,
 * SyncScrollBar copies it into the QScrollBar, and Layout places the panels at kTop minus the
 * position. Panels are built on the first show. They report back through IReviewTaskCallback, and
 * each report writes the whole history into the change through SynchronizeUIWithZChange. Scroll
 * requests from panels arrive as WM_REVIEW_ADJUST_SCROLL through OnMessage. Icon files in the
 * change's folder are compared with the set present at opening, so done() can remove copies made
 * since then that nothing uses.
 */
#include "DlgReviewHistory.h"

#include "CMCommonUtil.h"
#include "ControlId.h"
#include "DlgReviewTask.h"
#include "DlgReviewTaskSate.h"
#include "Menu.h"
#include "Pathname.h"
#include "ReviewIcons.h"
#include "ReviewTime.h"
#include "ReviewTaskProperty.h"
#include "ZChange.h"
#include "tasks/DlgChangeManagement.h"
#include "tasks/ZChangeManager.h"

#include <QDir>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

// The deleter calls deleteLater. Erasing a panel from m_panels inside that panel's own handler
// therefore does not destroy it while its code is still running.
std::shared_ptr<CDlgReviewTask> Owned(CDlgReviewTask* panel)
{
    return std::shared_ptr<CDlgReviewTask>(panel, [](CDlgReviewTask* p) { p->deleteLater(); });
}

// Gives bare file names, hidden and system files included. An empty folder path returns an empty
// set instead of letting QDir("") list the current directory.
QSet<QString> FilesIn(const QString& folder)
{
    QSet<QString> out;
    if (folder.isEmpty())
        return out;
    for (const QString& f : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        out.insert(f);
    return out;
}

} // namespace

// Only the viewport, the scroll bar and the button are built here. The panels wait for
// OnInitDialog on the first show.
CDlgReviewHistory::CDlgReviewHistory(CZChange* change, QWidget* parent) : QDialog(parent), m_change(change)
{
    setWindowTitle("History Review");
    m_viewport = new QWidget(this);
    m_scrollBar = new QScrollBar(Qt::Vertical, this);
    m_scrollBar->hide();
    // Each scroll-bar action is turned into a CReviewScroll action. Any other action returns
    // before the bar is re-positioned.
    connect(m_scrollBar, &QScrollBar::actionTriggered, this, [this](int action) {
        switch (action) {
        case QAbstractSlider::SliderSingleStepSub: OnVScroll(CReviewScroll::kLineUp); break;
        case QAbstractSlider::SliderSingleStepAdd: OnVScroll(CReviewScroll::kLineDown); break;
        case QAbstractSlider::SliderPageStepSub: OnVScroll(CReviewScroll::kPageUp); break;
        case QAbstractSlider::SliderPageStepAdd: OnVScroll(CReviewScroll::kPageDown); break;
        case QAbstractSlider::SliderToMinimum: OnVScroll(CReviewScroll::kTop); break;
        case QAbstractSlider::SliderToMaximum: OnVScroll(CReviewScroll::kBottom); break;
        case QAbstractSlider::SliderMove: OnVScroll(CReviewScroll::kThumbTrack, m_scrollBar->sliderPosition()); break;
        default: return;
        }
        // The bar moves where our arithmetic says, not by its own steps.
        m_scrollBar->setSliderPosition(m_scroll.GetPos());
    });
    // The button is a child of the viewport, so Layout moves it with the panels.
    m_addTask = new QPushButton("Add Task", m_viewport);
    ui::SetId(m_addTask, kIdAddTask);
    m_addTask->setAutoDefault(false);
    m_addTask->setGeometry(m_addTaskLeft, kTop, m_addTaskWidth, m_addTaskHeight);
    connect(m_addTask, &QPushButton::clicked, this, [this] { OnBnClickedAddTask(); });
    resize(720, 560);
}

CDlgReviewHistory::~CDlgReviewHistory()
{
    CloseMessages();
    // Clearing releases the panels through their deleteLater deleters.
    m_panels.clear();
}

void CDlgReviewHistory::SetInitTime(const SYSTEMTIME* time)
{
    if (time)
        m_initTime = *time;
    else
        m_initTime.reset();
}

void CDlgReviewHistory::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Runs only on the first show, so hiding and showing the dialog again does not add the panels
    // twice.
    if (!m_initialised)
        OnInitDialog();
}

std::shared_ptr<CDlgReviewTask> CDlgReviewHistory::AddPanel(const CReviewTask& task)
{
    auto panel = Owned(new CDlgReviewTask(m_change, task, this, m_viewport));
    panel->resize(m_viewport->width(), panel->PanelHeight());
    panel->show();
    m_panels.push_back(panel);
    return panel;
}

void CDlgReviewHistory::OnInitDialog()
{
    m_initialised = true;
    if (m_change) {
        // Taken before any icon copy is written. RemoveUnusedIconCopies then leaves alone every
        // file that was already there.
        m_iconsAtOpening = FilesIn(m_change->GetReviewHistoryFolderPath());
        const CReviewHistory history = m_change->GetReviewSummary();
        for (const CReviewTask& task : history.GetTasks())
            AddPanel(task);
    }
    m_scroll.ScrollTo(0);
    UpdateScrollRange();
    // Panels are searched in order, and for each panel its task time is checked before its
    // statuses. Times match by their string form, and the first match is scrolled into view.
    if (m_initTime) {
        const QString text = CCMCommonUtil::SYSTEMTIME2STRING(*m_initTime);
        for (const auto& panel : m_panels) {
            if (CCMCommonUtil::SYSTEMTIME2STRING(panel->GetTask().GetCreateTime()) == text) {
                // A status argument of 0 means the whole task panel.
                OnAdjustScrollPosition(reinterpret_cast<WPARAM>(panel.get()), 0);
                break;
            }
            if (CDlgReviewTaskSate* state = panel->GetReviewTaskStateDlg(*m_initTime)) {
                OnAdjustScrollPosition(reinterpret_cast<WPARAM>(panel.get()), reinterpret_cast<LPARAM>(state));
                break;
            }
        }
    }
    Layout();
}

void CDlgReviewHistory::UpdateScrollRange()
{
    int content = 0;
    for (const auto& panel : m_panels)
        content += panel->height();
    // The extra 10 is kTop above the first panel plus kButtonGap above the button. For example,
    // three 80 px panels give 240 + 10 + 28 = 278.
    m_contentHeight = content + 10 + m_addTaskHeight;
    m_scroll.SetRange(m_contentHeight, height());
    // The bar takes room only when there is something to scroll.
    const bool bar = m_scroll.CanScroll();
    const int barWidth = bar ? m_scrollBar->sizeHint().width() : 0;
    // The bar's width is 0 when it is hidden, so the viewport takes the full width.
    m_scrollBar->setGeometry(width() - barWidth, 0, barWidth, height());
    m_scrollBar->setVisible(bar);
    m_viewport->setGeometry(0, 0, std::max(0, width() - barWidth), height());
    SyncScrollBar();
}

void CDlgReviewHistory::SyncScrollBar()
{
    // Signals are blocked so these setter calls do not re-enter the scroll handlers.
    const QSignalBlocker block(m_scrollBar);
    m_scrollBar->setRange(0, m_scroll.GetRange());
    // The page step is kept at least 1 when the scroll page is 0.
    m_scrollBar->setPageStep(std::max(1, m_scroll.GetPage()));
    m_scrollBar->setSingleStep(1);
    m_scrollBar->setValue(m_scroll.GetPos());
}

void CDlgReviewHistory::Layout()
{
    const int w = m_viewport->width();
    // At scroll position 100 the first panel's top is 5 - 100 = -95, above the visible area.
    int y = kTop - m_scroll.GetPos();
    int bottom = 0; // of the last panel; an empty rectangle without panels
    for (const auto& panel : m_panels) {
        const int h = panel->height();
        panel->setGeometry(0, y, w, h);
        y += h;
        bottom = y;
    }
    m_addTask->setGeometry(m_addTaskLeft, bottom + kButtonGap, m_addTaskWidth, m_addTaskHeight);
}

void CDlgReviewHistory::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    UpdateScrollRange();
    Layout();
}

void CDlgReviewHistory::OnVScroll(CReviewScroll::Action action, int thumb)
{
    // Apply returns the distance moved. Only a real move re-syncs the bar and lays out again.
    if (m_scroll.Apply(action, thumb) != 0) {
        SyncScrollBar();
        Layout();
    }
}

void CDlgReviewHistory::OnMouseWheel(int notches)
{
    if (m_scroll.Wheel(notches) != 0) {
        SyncScrollBar();
        Layout();
    }
}

void CDlgReviewHistory::wheelEvent(QWheelEvent* event)
{
    // Touchpads send fractions of a notch: they add up.
    m_wheelRemainder += event->angleDelta().y();
    const int notches = m_wheelRemainder / 120;
    m_wheelRemainder -= notches * 120;
    if (notches != 0)
        OnMouseWheel(notches);
    event->accept();
}

LRESULT CDlgReviewHistory::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Any other message returns 0 and is not handled.
    if (msg == WM_REVIEW_ADJUST_SCROLL)
        return OnAdjustScrollPosition(wParam, lParam);
    return 0;
}

LRESULT CDlgReviewHistory::OnAdjustScrollPosition(WPARAM taskPanel, LPARAM statusPanel)
{
    // Panels may have grown or shrunk since the last layout.
    for (const auto& panel : m_panels)
        panel->resize(m_viewport->width(), panel->PanelHeight());
    UpdateScrollRange();
    // The parameters carry raw panel pointers. The task pointer is used only after it is found in
    // m_panels.
    auto* task = reinterpret_cast<CDlgReviewTask*>(taskPanel);
    auto* status = reinterpret_cast<CDlgReviewTaskSate*>(statusPanel);
    int top = kTop;
    bool found = false;
    for (const auto& panel : m_panels) {
        if (panel.get() == task) {
            found = true;
            break;
        }
        top += panel->height();
    }
    // A null or unknown task scrolls to the very bottom. Adding a task passes (0, 0) for this
    // reason, so the new last panel shows.
    if (!task || !found) {
        m_scroll.ScrollTo(m_scroll.GetRange());
    } else {
        int bottom = top + task->height();
        if (status && status->parentWidget() == task) {
            // The status's y is relative to its task panel. For example, a task top of 300 with a
            // status at y 60 and height 40 gives 360..400.
            top += status->y();
            bottom = top + status->height();
        }
        m_scroll.EnsureVisible(top, bottom);
    }
    SyncScrollBar();
    Layout();
    return 0;
}

CReviewHistory CDlgReviewHistory::GetReviewHistory() const
{
    CReviewHistory history;
    for (const auto& panel : m_panels) {
        CReviewTask task;
        // GetReviewTask leaves out statuses that have not yet been applied.
        panel->GetReviewTask(task);
        history.AddReviewSummaryItem(task);
    }
    return history;
}

void CDlgReviewHistory::SynchronizeUIWithZChange()
{
    if (!m_change)
        return;
    m_change->SetReviewSummary(GetReviewHistory());
    m_change->SetModified(true);
}

void CDlgReviewHistory::OnBnClickedAddTask()
{
    CReviewTaskProperty* catalogue = CReviewTaskProperty::Instance();
    if (!catalogue->IsLoaded())
        catalogue->Load();
    ui::CMenu menu;
    const int count = catalogue->GetTaskCount();
    for (int i = 0; i < count; ++i) {
        const QString name = catalogue->GetTaskNameByIndex(i);
        // Menu ids are index + 1, because a return of 0 from TrackPopupMenu means no item was
        // chosen.
        const UINT id = static_cast<UINT>(i + 1);
        menu.AppendMenu(MF_STRING, id, name);
        menu.SetMenuItemBitmap(id, MF_BYCOMMAND, review::LoadTransparentIcon16(catalogue->GetTaskIconFullPath(name)));
    }
    const QPoint corner = m_addTask->mapToGlobal(QPoint(m_addTask->width(), 0));
    const UINT chosen = menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RETURNCMD | TPM_NONOTIFY, corner, this, nullptr);
    if (chosen == 0)
        return;
    // The name is looked up again by index. An empty name ends the add without creating a task.
    const QString name = catalogue->GetTaskNameByIndex(static_cast<int>(chosen) - 1);
    if (name.isEmpty())
        return;
    CReviewTask task;
    task.SetTaskName(name);
    task.SetIconName(catalogue->GetTaskIconName(name));
    task.SetCreateTime(review::NewReviewTime());
    task.SetAuthor(CCMCommonUtil::GetCurrentLoginUser());
    QString copy;
    // The catalogue icon is copied into the change's folder only when SafeJoin reports success.
    if (m_change && Pathname::SafeJoin(m_change->GetReviewHistoryFolderPath(), task.GetIconName(), copy))
        CCMCommonUtil::CopyTo(catalogue->GetTaskIconFullPath(name), copy);

    AddPanel(task);
    // (0, 0) scrolls to the bottom, where AddPanel has just put the new panel.
    OnAdjustScrollPosition(0, 0);
    SynchronizeUIWithZChange();
    IZChangeManager* manager = IZChangeManager::Instance();
    // The timeline is updated only when a task window is open for this change.
    if (CDlgChangeManagement* window = m_change && manager ? manager->FindTask(m_change) : nullptr)
        window->AddNewReviewTaskToTimeline(name.toStdString(), task.GetCreateTime(), task.GetAuthor().toStdString());
}

void CDlgReviewHistory::DidDeleteAll(CDlgReviewTask* panel)
{
    // A panel not in the list is ignored. CDlgReviewTask calls this both from its Delete link and
    // after its last status is deleted.
    auto it = std::find_if(m_panels.begin(), m_panels.end(), [panel](const auto& p) { return p.get() == panel; });
    if (it == m_panels.end())
        return;
    CReviewTask task;
    // The task is read before erasing, because erasing drops the list's reference to the panel.
    panel->GetReviewTask(task);
    const size_t index = static_cast<size_t>(it - m_panels.begin());
    panel->hide();
    m_panels.erase(it); // destroyed once its handler has returned
    if (m_change) {
        CDlgChangeManagement::DeleteNodeFromTimeLine(task.GetTaskAndStateTime(), m_change);
        const QString icon = task.GetIconName();
        // The icon copy is deleted only when no remaining panel uses the same icon name.
        const bool used = std::any_of(m_panels.begin(), m_panels.end(),
                                      [&](const auto& p) { return p->GetTask().GetIconName() == icon; });
        QString copy;
        if (!icon.isEmpty() && !used && Pathname::SafeJoin(m_change->GetReviewHistoryFolderPath(), icon, copy))
            CCMCommonUtil::DeleteByPath(copy);
        // The change holds what the dialog shows at every moment.
        SynchronizeUIWithZChange();
    }
    // Scrolls to the panel that moved into the deleted one's place. When the last panel was
    // removed, it passes 0, which scrolls to the bottom.
    OnAdjustScrollPosition(index < m_panels.size() ? reinterpret_cast<WPARAM>(m_panels[index].get()) : 0, 0);
}

void CDlgReviewHistory::DidModifyState()
{
    if (!m_change)
        return;
    // Reports the modification first, then writes the whole history.
    m_change->NotifyModify(true);
    SynchronizeUIWithZChange();
}

void CDlgReviewHistory::DidAddState()
{
    SynchronizeUIWithZChange();
}

void CDlgReviewHistory::RemoveUnusedIconCopies()
{
    // Before OnInitDialog, m_iconsAtOpening is empty. Without this guard, every unused file in the
    // folder would count as new and be deleted.
    if (!m_change || !m_initialised)
        return;
    const QString folder = m_change->GetReviewHistoryFolderPath();
    QSet<QString> used;
    const CReviewHistory history = GetReviewHistory();
    for (const CReviewTask& task : history.GetTasks()) {
        used.insert(task.GetIconName());
        // Status icons count as used too, but only those of applied statuses, since
        // GetReviewHistory leaves out unapplied ones.
        for (const CReviewTaskState& state : task.GetStates())
            used.insert(state.GetIconName());
    }
    for (const QString& file : FilesIn(folder)) {
        // A file is removed only when it is both new since opening and unused. A file that was
        // there at opening stays even if unused.
        if (!m_iconsAtOpening.contains(file) && !used.contains(file))
            CCMCommonUtil::DeleteByPath(Pathname::join(folder, file));
    }
}

void CDlgReviewHistory::done(int result)
{
    // Runs for accept, reject and every other way the dialog ends through done().
    RemoveUnusedIconCopies();
    QDialog::done(result);
}
