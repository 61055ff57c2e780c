/*
 * Shows one review task as a group box: its icon, a combo of the task's statuses from the
 * catalogue, a Delete link, and a stack of CDlgReviewTaskSate panels, one per status. Choosing a
 * combo entry creates an unapplied status panel and disables the combo until DidApplyState reports
 * that no unapplied status remains. The status panels call back through DidApplyState,
 * DidModifyState and DidDeleteState. Each event goes on to the owner through IReviewTaskCallback
 * and, when a task window is open for the change, to its timeline. The panel's height follows its
 * statuses through PanelHeight. Scroll requests go to the nearest ancestor IMessageTarget as
 * WM_REVIEW_ADJUST_SCROLL.
 */
#include "DlgReviewTask.h"

#include "CMCommonUtil.h"
#include "ControlId.h"
#include "DlgReviewTaskSate.h"
#include "Message.h"
#include "MessageBox.h"
#include "Pathname.h"
#include "RTFCodec.h"
#include "ReviewIcons.h"
#include "ReviewTime.h"
#include "ReviewLink.h"
#include "ReviewTaskProperty.h"
#include "WinTypes.h"
#include "ZChange.h"
#include "tasks/DlgChangeManagement.h"
#include "tasks/ZChangeManager.h"
#include "timeline/PicElements.h"
#include "timeline/TimelineCtrl.h"

#include <QComboBox>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QWheelEvent>

namespace {

// Panels may be deleted from inside their own handlers: the object goes once control is back
// in the event loop.
template <class T>
std::shared_ptr<T> Owned(T* panel)
{
    // Deleting later keeps a status panel alive until its own click handler has returned.
    return std::shared_ptr<T>(panel, [](T* p) { p->deleteLater(); });
}

// The wheel scrolls the history dialog: over the status box it would otherwise choose a status
// (and so add one) while the user only meant to scroll.
class CStatusCombo : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    // Ignoring the event passes it on to the parent widgets, up to the history dialog's
    // wheelEvent.
    void wheelEvent(QWheelEvent* e) override { e->ignore(); }
};

// Starts at the parent, so w itself is never returned. Returns null when w is null or no ancestor
// implements IMessageTarget.
ui::IMessageTarget* HistoryWindow(QWidget* w)
{
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget()) {
        if (auto* target = dynamic_cast<ui::IMessageTarget*>(p))
            return target;
    }
    return nullptr;
}

CDlgChangeManagement* TaskWindowOf(CZChange* change)
{
    IZChangeManager* manager = IZChangeManager::Instance();
    // Null when there is no change, no manager, or no task window for this change.
    return change && manager ? manager->FindTask(change) : nullptr;
}

} // namespace

CDlgReviewTask::CDlgReviewTask(CZChange* change, const CReviewTask& task, IReviewTaskCallback* owner, QWidget* parent)
    : QWidget(parent), m_task(task), m_change(change), m_owner(owner)
{
    m_group = new QGroupBox(task.GetTaskName(), this);
    ui::SetId(m_group, kIdGroup);
    m_icon = new QLabel(this);
    // With a change, the icon comes from the change's path; without one, from the catalogue.
    const QImage icon = review::LoadTransparentIcon16(
        change ? change->GetReviewTaskIconPath(task.GetTaskName())
               : CReviewTaskProperty::Instance()->GetTaskIconFullPath(task.GetTaskName()));
    if (!icon.isNull())
        m_icon->setPixmap(QPixmap::fromImage(icon));
    m_label = new QLabel("Set Task Status:", this);
    ui::SetId(m_label, kIdStatusLabel);
    m_combo = new CStatusCombo(this);
    ui::SetId(m_combo, kIdStatusCombo);
    connect(m_combo, &QComboBox::currentIndexChanged, this, [this](int index) { OnCbnSelchangeStatus(index); });
    m_delete = review::MakeLink("Delete", kIdDelete, this);
    connect(m_delete, &QPushButton::clicked, this, [this] { OnDeleteLink(); });

    // Statuses passed in are built as applied panels (isNew false). They are then cleared from
    // m_task, so the panels alone hold them and GetReviewTask rebuilds the list from them.
    for (const CReviewTaskState& state : task.GetStates())
        AddStatePanel(state, false)->show();
    m_task.SetStates({});
    FillCombo();
    // The width comes from the parent, or 600 when there is no parent. The height comes from the
    // statuses.
    resize(parent ? parent->width() : 600, PanelHeight());
    Layout();
}

CDlgReviewTask::~CDlgReviewTask() = default;

std::shared_ptr<CDlgReviewTaskSate> CDlgReviewTask::AddStatePanel(const CReviewTaskState& state, bool isNew)
{
    auto panel = Owned(new CDlgReviewTaskSate(m_task.GetTaskName(), state, isNew, this, this));
    const QString name = state.GetStatusName();
    panel->SetStatusIcon(review::LoadTransparentIcon16(
        m_change ? m_change->GetReviewStatusIcon(m_task.GetTaskName(), name)
                 : CReviewTaskProperty::Instance()->GetStatusIconFullPath(m_task.GetTaskName(), name)));
    m_states.push_back(panel);
    return panel;
}

void CDlgReviewTask::FillCombo()
{
    // Clearing, adding items and setting the index all emit currentIndexChanged. m_filling makes
    // OnCbnSelchangeStatus ignore them.
    m_filling = true;
    m_combo->clear();
    // Index 0 is the placeholder, which the selection handler ignores.
    m_combo->addItem(kSelectStatus);
    CReviewTaskProperty* catalogue = CReviewTaskProperty::Instance();
    if (!catalogue->IsLoaded())
        catalogue->Load();
    StringList statuses;
    catalogue->GetAllStatusNames(statuses, m_task.GetTaskName());
    for (const QString& s : statuses) {
        const QImage icon = review::LoadTransparentIcon16(catalogue->GetStatusIconFullPath(m_task.GetTaskName(), s));
        m_combo->addItem(icon.isNull() ? QIcon() : QIcon(QPixmap::fromImage(icon)), s);
    }
    m_combo->setCurrentIndex(0);
    m_filling = false;
}

int CDlgReviewTask::PanelHeight() const
{
    // Height is kStatusTop, plus each status's height and kStatusGap, plus kBottomMargin. With no
    // statuses it is kStatusTop + kBottomMargin.
    int h = kStatusTop;
    for (const auto& s : m_states)
        h += s->height() + kStatusGap;
    return h + kBottomMargin;
}

void CDlgReviewTask::Layout()
{
    const int w = width();
    const int h = PanelHeight();
    // On a height mismatch the resize calls resizeEvent, which runs Layout again with matching
    // heights. The return stops the children being placed twice.
    if (height() != h) {
        resize(w, h); // lays out again through resizeEvent
        return;
    }
    m_group->setGeometry(6, 0, std::max(0, w - 12), h - 4);
    // The Delete link sits 76 px in from the right edge, over the group box's top border.
    m_delete->setGeometry(std::max(0, w - 76), 0, 56, 18);
    m_icon->setGeometry(18, 26, 16, 16);
    m_label->setGeometry(40, 24, 110, 22);
    m_combo->setGeometry(152, 22, 220, 26);
    int y = kStatusTop;
    for (const auto& s : m_states) {
        s->setGeometry(16, y, std::max(0, w - 32), s->height());
        y += s->height() + kStatusGap;
    }
}

void CDlgReviewTask::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    Layout();
}

void CDlgReviewTask::GetReviewTask(CReviewTask& out) const
{
    // Copies the task, then replaces its states with those of the applied panels, in panel order.
    out = m_task;
    std::vector<CReviewTaskState> states;
    for (const auto& s : m_states) {
        if (!s->IsNew())
            states.push_back(s->GetState());
    }
    out.SetStates(states);
}

CDlgReviewTaskSate* CDlgReviewTask::GetReviewTaskStateDlg(const SYSTEMTIME& time) const
{
    const QString text = CCMCommonUtil::SYSTEMTIME2STRING(time);
    for (const auto& s : m_states) {
        // Times are compared by their string form, and the first panel that matches is returned.
        if (CCMCommonUtil::SYSTEMTIME2STRING(s->GetState().GetTime()) == text)
            return s.get();
    }
    return nullptr;
}

bool CDlgReviewTask::DelState(const SYSTEMTIME& time)
{
    CDlgReviewTaskSate* panel = GetReviewTaskStateDlg(time);
    if (!panel)
        return false;
    panel->hide();
    std::erase_if(m_states, [panel](const auto& s) { return s.get() == panel; });
    Layout();
    return true;
}

bool CDlgReviewTask::HasNewState() const
{
    return std::any_of(m_states.begin(), m_states.end(), [](const auto& s) { return s->IsNew(); });
}

void CDlgReviewTask::BringIntoView(CDlgReviewTaskSate* state)
{
    // The message carries this panel and the status pointer (which may be null). Nothing is sent
    // when no ancestor target exists.
    if (ui::IMessageTarget* history = HistoryWindow(this))
        ui::SendMessage(history->GetMessageHandle(), WM_REVIEW_ADJUST_SCROLL, reinterpret_cast<WPARAM>(this),
                        reinterpret_cast<LPARAM>(state));
}

void CDlgReviewTask::OnCbnSelchangeStatus(int index)
{
    // Ignores programmatic changes and the placeholder entry.
    if (m_filling || index <= 0)
        return;
    const QString status = m_combo->itemText(index);
    CReviewTaskProperty* catalogue = CReviewTaskProperty::Instance();
    CReviewTaskState state;
    state.SetStatusName(status);
    state.SetTime(review::NewReviewTime());
    state.SetAuthor(CCMCommonUtil::GetCurrentLoginUser());
    state.SetIconName(catalogue->GetStatusIconName(m_task.GetTaskName(), status));
    const QString source = catalogue->GetStatusIconFullPath(m_task.GetTaskName(), status);
    // The status icon is copied now, under the source's file name. If the status is never applied,
    // the history dialog removes the copy when it closes.
    if (m_change && !source.isEmpty())
        CCMCommonUtil::CopyTo(source, Pathname::join(m_change->GetReviewHistoryFolderPath(), Pathname::file(source)));

    std::shared_ptr<CDlgReviewTaskSate> panel = AddStatePanel(state, true);
    panel->show();
    Layout();
    // Refilling resets the combo to the placeholder, so the same status can be chosen again later.
    FillCombo();
    m_combo->setEnabled(false); // until the new status is applied
    BringIntoView(panel.get());
    if (m_owner)
        m_owner->DidAddState();
}

void CDlgReviewTask::OnDeleteLink()
{
    if (ui::MessageBox(this, "Are you sure you want to delete the task?", QString(), MB_YESNO | MB_ICONQUESTION) ==
        IDNO)
        return;
    if (m_owner)
        m_owner->DidDeleteAll(this);
}

void CDlgReviewTask::DidApplyState(CDlgReviewTaskSate* panel)
{
    // The combo is enabled again only when no unapplied status remains.
    m_combo->setEnabled(!HasNewState());
    if (m_owner)
        m_owner->DidAddState();
    if (CDlgChangeManagement* window = TaskWindowOf(m_change)) {
        const CReviewTaskState state = panel->GetState();
        window->AddNewReviewStatusToTimeline(m_task.GetTaskName().toStdString(), state.GetStatusName().toStdString(),
                                             state.GetTime(), state.GetAuthor().toStdString(),
                                             CRTFHelper::GetText(state.GetNote()).toStdString());
    }
}

void CDlgReviewTask::DidModifyState(CDlgReviewTaskSate* panel)
{
    if (m_owner)
        m_owner->DidModifyState();
    // The status's node on the timeline shows the note as it now reads.
    CDlgChangeManagement* window = TaskWindowOf(m_change);
    CTimelineCtrl* timeline = window ? window->GetTimelineCtrl() : nullptr;
    // Unapplied statuses have no node on the timeline.
    if (!panel || panel->IsNew() || !timeline)
        return;
    const CReviewTaskState state = panel->GetState();
    // The node is found by the status time. The cast skips elements of other types.
    if (auto* node = dynamic_cast<CReviewPicElement*>(timeline->FindElementByTime(state.GetTime()))) {
        node->SetNote(CRTFHelper::GetText(state.GetNote()));
        node->BuildTipText();
    }
}

void CDlgReviewTask::DidDeleteState(CDlgReviewTaskSate* panel)
{
    auto it = std::find_if(m_states.begin(), m_states.end(), [panel](const auto& s) { return s.get() == panel; });
    if (it == m_states.end())
        return;
    // The time and index are read before the panel leaves m_states.
    const SYSTEMTIME time = panel->GetState().GetTime();
    const size_t index = static_cast<size_t>(it - m_states.begin());
    panel->hide();
    m_states.erase(it); // destroyed once its click handler has returned
    Layout();
    // Scrolls to the status that moved up into the deleted one's place. When the deleted status
    // was last, it passes null, which means the whole task.
    BringIntoView(index < m_states.size() ? m_states[index].get() : nullptr);
    CDlgChangeManagement* window = TaskWindowOf(m_change);
    if (window)
        window->DeleteReviewTaskOrStatusFromTM(time);
    // Deleting the last status deletes the whole task: its timeline node is removed, and the owner
    // removes this panel. The return skips the combo and history updates for a panel that is going
    // away.
    if (m_states.empty()) {
        if (window)
            window->DeleteReviewTaskOrStatusFromTM(m_task.GetCreateTime());
        if (m_owner)
            m_owner->DidDeleteAll(this);
        return;
    }
    m_combo->setEnabled(!HasNewState());
    // The remaining history is written at once, as every other change is.
    if (m_owner)
        m_owner->DidModifyState();
}
