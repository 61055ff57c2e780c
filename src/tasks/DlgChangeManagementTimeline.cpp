// The task window's side of the timeline: building the control when the window opens, review
// nodes for the review dialogs, the nodes' popup-menu commands (view, delete, mark a benchmark
// as first or second data folder), the two messages the control sends, and passing data-folder
// choices to the Compare page.
//
// Pages of other steps are reached only through the window's page factory (MakePage) and their
// small interfaces (StepPages.h): while a page has no creator the command that needs it does
// nothing visible.
#include "DlgChangeManagement.h"
#include "StepPages.h"
#include "ZChangeManager.h"

#include "CMCommonUtil.h"
#include "MessageBox.h"
#include "ZChange.h"
#include "timeline/PicElementFactory.h"
#include "timeline/PicElements.h"
#include "timeline/TimelineCtrl.h"
#include "timeline/TimelineIds.h"

#include <QFileInfo>

namespace {

// Each of the three delete commands asks this first, and only a Yes answer (IDYES) lets the
// deletion go on.
const char* const kAskDeleteNode = "Are you sure you want to delete the selected node?";
// The view commands show these when a run holds the page they would use; the command then stops
// without switching pages.
const char* const kExecuteRunning = "Execute is running,please stop it first!";
const char* const kBenchmarkRunning = "Benchmark is running,please stop it first!";

// Casts a step page to one of its small interfaces from StepPages.h. It gives null when the page
// has not been made or lacks interface I, so callers skip the call.
template <class I>
I* PageAs(const std::shared_ptr<QWidget>& page)
{
    return page ? dynamic_cast<I*>(page.get()) : nullptr;
}

// Turns the std::string arguments of the review-node methods into the QString values the nodes
// store.
QString FromStd(const std::string& s)
{
    return QString::fromStdString(s);
}

// True only for a non-null element of that node type, so a selection that may be null is tested in
// one step.
bool IsType(const CPictureElement* e, int type)
{
    return e && e->GetType() == type;
}

} // namespace

// ---- building --------------------------------------------------------------------------------

void CDlgChangeManagement::InitTimeLine()
{
    // Runs once. A second call, or a call before the client area exists, returns at once and
    // leaves m_timeline unchanged.
    if (m_timeline || !m_client)
        return;
    RECT rect;
    CalcTimeLineRect(rect);
    m_timeline = new CTimelineCtrl();
    // With no change task the control is created with an empty timeline path.
    const QString path = m_pZChange ? m_pZChange->GetTimeLinePath() : QString();
    const bool created = m_timeline->Create(CTimelineCtrl::kStyleChild | CTimelineCtrl::kStyleVisible, CRect(rect),
                                            m_client, path, GetPicElementFactory(), m_pZChange);
    if (!created) {
        // No timeline file: the strip has no window, but nodes still go into its body. The
        // client area owns the object all the same.
        m_timeline->setParent(m_client);
        m_timeline->hide();
    }

    // Each node type gets its own popup menu. The menus are members, so they live as long as the
    // window, and `this` is given as the target of their commands.
    m_timelineMenuBenchmark.LoadMenu(IDR_MENU_TM_BENCHMARK);
    m_timelineMenuExecute.LoadMenu(IDR_MENU_TM_EXECUTE);
    m_timelineMenuReview.LoadMenu(IDR_MENU_TM_REVIEW);
    m_timeline->SetElementMenu(TM_TYPE_BENCHMARK, {TM_TYPE_BENCHMARK, &m_timelineMenuBenchmark, this});
    m_timeline->SetElementMenu(TM_TYPE_EXECUTE, {TM_TYPE_EXECUTE, &m_timelineMenuExecute, this});
    m_timeline->SetElementMenu(TM_TYPE_REVIEW, {TM_TYPE_REVIEW, &m_timelineMenuReview, this});

    // Only a new task gets a creation node here, carrying the creator name and creation time from
    // the change info.
    if (m_pZChange && m_pZChange->IsNew()) {
        const CChangeInfo info = m_pZChange->GetChangeInfo();
        // The factory returns a base element, so the cast is checked; anything that is not a
        // creation node is not added.
        auto* node = dynamic_cast<CCreatePicElement*>(
            GetPicElementFactory()->CreateElement(TM_TYPE_CREATE, nullptr, m_pZChange));
        if (node) {
            node->SetCreator(info.GetCreatorName());
            node->SetTime(info.GetCreateTime());
            m_timeline->AddElement(node);
        }
    }
    // The control is shown only after its menus and creation node are in place. A control whose
    // Create failed stays hidden.
    if (created)
        m_timeline->show();
}

QWidget* CDlgChangeManagement::GetTimelineWidget() const
{
    // A control without a window (Create failed in InitTimeLine) is not handed out, so layout code
    // places nothing.
    return m_timeline && m_timeline->IsCreated() ? m_timeline : nullptr;
}

bool CDlgChangeManagement::SaveTimeLine()
{
    // Without a control nothing is held in memory: the file on disk is what the task has.
    if (!m_timeline || !m_pZChange)
        return true;
    // The control's own result is passed on, so a failed write can stop the save of the task.
    return m_timeline->SaveTimeline(m_pZChange->GetTimeLinePath());
}

void CDlgChangeManagement::GetDataFolderTimes(SYSTEMTIME& first, SYSTEMTIME& second) const
{
    // Both start as the invalid time and stay so without a control. Marks 1 and 2 are the ones the
    // data-folder commands set on benchmark nodes.
    first = CCMCommonUtil::GetInvalidSysTime();
    second = CCMCommonUtil::GetInvalidSysTime();
    if (m_timeline) {
        m_timeline->GetDataFolderTime(first, 1);
        m_timeline->GetDataFolderTime(second, 2);
    }
}

// ---- review nodes ----------------------------------------------------------------------------

void CDlgChangeManagement::AddNewReviewTaskToTimeline(std::string taskName, SYSTEMTIME time, std::string creator)
{
    // Without a control the node is dropped and the task is not marked modified.
    if (!m_timeline)
        return;
    auto* node = dynamic_cast<CReviewPicElement*>(
        GetPicElementFactory()->CreateElement(TM_TYPE_REVIEW, nullptr, m_pZChange));
    if (!node)
        return;
    // New-create true marks this node as a review task, and OnTMDeleteReviewTask relies on that
    // flag to remove its statuses with it. Status name and note stay empty.
    node->SetNewCreate(true);
    node->SetTaskName(FromStd(taskName));
    node->SetStatusName(QString());
    node->SetNote(QString());
    node->SetTime(time);
    node->SetCreator(FromStd(creator));
    m_timeline->AddElement(node);
    if (m_pZChange)
        m_pZChange->SetModified(true);
}

void CDlgChangeManagement::AddNewReviewStatusToTimeline(std::string taskName, std::string statusName, SYSTEMTIME time,
                                                        std::string creator, std::string note)
{
    if (!m_timeline)
        return;
    auto* node = dynamic_cast<CReviewPicElement*>(
        GetPicElementFactory()->CreateElement(TM_TYPE_REVIEW, nullptr, m_pZChange));
    if (!node)
        return;
    // A status node (new-create false) carries its task's name, the status and a note. Deleting it
    // from the timeline removes only itself.
    node->SetNewCreate(false);
    node->SetTaskName(FromStd(taskName));
    node->SetStatusName(FromStd(statusName));
    node->SetNote(FromStd(note));
    node->SetTime(time);
    node->SetCreator(FromStd(creator));
    m_timeline->AddElement(node);
    if (m_pZChange)
        m_pZChange->SetModified(true);
}

void CDlgChangeManagement::DeleteReviewTaskOrStatusFromTM(SYSTEMTIME time)
{
    if (m_timeline) {
        // Removes the node with this time and repaints at once. The task is marked modified even
        // when there is no control.
        m_timeline->DeleteElementByTime(time);
        m_timeline->repaint();
    }
    if (m_pZChange)
        m_pZChange->SetModified(true);
}

void CDlgChangeManagement::DeleteNodeFromTimeLine(const std::vector<SYSTEMTIME>& times, CZChange* change)
{
    // Looks up the window of `change` through the manager for each time, and skips the time when
    // the manager or the window is missing. Only timeline nodes go; the change's review records
    // are left as they are.
    IZChangeManager* manager = IZChangeManager::Instance();
    for (const SYSTEMTIME& time : times) {
        if (CDlgChangeManagement* window = manager ? manager->FindTask(change) : nullptr)
            window->DeleteReviewTaskOrStatusFromTM(time);
    }
}

void CDlgChangeManagement::DeleteNodeFromTimeLine(const SYSTEMTIME& time, CZChange* change)
{
    // Wraps the single time in a vector, so one status time removes one node from that change's
    // window.
    DeleteNodeFromTimeLine(std::vector<SYSTEMTIME>{time}, change);
}

void CDlgChangeManagement::RemoveTaskOrState(const SYSTEMTIME& time)
{
    // Removes the review task or status from the change's records only; the timeline node stays.
    if (m_pZChange)
        m_pZChange->DelTaskOrState(time);
}

void CDlgChangeManagement::LocateTaskOrState(const SYSTEMTIME& time)
{
    // The review history dialog is registered for the History... command; it selects the
    // review task or status of this time and stores its history in the task when it closes.
    m_reviewTimeToLocate = time;
    // The time is set before the command runs and reset after it, so the history handler sees it
    // only during this call. A plain History... click from the header therefore sees the invalid
    // time.
    RunTaskCommand(taskwin::kIdHistory, *this);
    m_reviewTimeToLocate = CCMCommonUtil::GetInvalidSysTime();
}

LRESULT CDlgChangeManagement::OnTimelineTipClicked(WPARAM wParam, LPARAM)
{
    // wParam carries the clicked element (WM_USER+1). A null or non-review element does nothing.
    const auto* node = reinterpret_cast<const CPictureElement*>(wParam);
    if (IsType(node, TM_TYPE_REVIEW))
        LocateTaskOrState(node->GetTime());
    return 0;
}

void CDlgChangeManagement::OnTMViewReviewTask()
{
    const CPictureElement* node = m_timeline ? m_timeline->GetSelectedElement() : nullptr;
    if (IsType(node, TM_TYPE_REVIEW))
        LocateTaskOrState(node->GetTime());
}

void CDlgChangeManagement::OnTMDeleteReviewTask()
{
    if (ui::MessageBox(this, kAskDeleteNode, QString(), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    auto* node = dynamic_cast<CReviewPicElement*>(m_timeline ? m_timeline->GetSelectedElement() : nullptr);
    if (!node)
        return;
    // Every later step works from this copied time rather than from `node`.
    const SYSTEMTIME time = node->GetTime();
    // A review task takes its statuses with it.
    std::vector<SYSTEMTIME> statusTimes;
    // Only a review task (new-create) collects its statuses' times from the review summary, and it
    // does so before its own record is deleted. For example, a task with two statuses removes
    // three nodes and three records.
    if (node->IsNewCreate() && m_pZChange)
        statusTimes = m_pZChange->GetReviewSummary().GetAllStateTimesByTaskTM(time);
    m_timeline->DeleteElementByTime(time);
    if (m_pZChange)
        m_pZChange->DelTaskOrState(time);
    for (const SYSTEMTIME& status : statusTimes) {
        m_timeline->DeleteElementByTime(status);
        m_timeline->repaint();
        if (m_pZChange)
            m_pZChange->DelTaskOrState(status);
    }
    if (m_pZChange)
        m_pZChange->SetModified(true);
}

// ---- benchmark and execution nodes -----------------------------------------------------------

void CDlgChangeManagement::OnTMViewCLICommandResult()
{
    const CPictureElement* node = m_timeline ? m_timeline->GetSelectedElement() : nullptr;
    if (!IsType(node, TM_TYPE_BENCHMARK))
        return;
    const SYSTEMTIME time = node->GetTime();
    // Execute is checked before the page is made and Benchmark after it, so the benchmark page can
    // be made even when the command then stops.
    if (IsExecuting()) {
        ui::MessageBox(this, kExecuteRunning);
        return;
    }
    // Made on first use. If MakePage yields no page, PageAs below gives null and nothing is shown.
    if (!m_benchmarkPage)
        m_benchmarkPage = MakePage(steppage::kBenchmark);
    if (IsBenchmarking()) {
        ui::MessageBox(this, kBenchmarkRunning);
        return;
    }
    // Loads the past benchmark of the node's time, then switches the page area to this page.
    if (auto* page = PageAs<IBenchmarkPage>(m_benchmarkPage)) {
        page->ShowPastBenchmark(time);
        UpdateChildDlgWhenSwitching(m_benchmarkPage);
    }
}

void CDlgChangeManagement::OnTMViewExecutionLog()
{
    const CPictureElement* node = m_timeline ? m_timeline->GetSelectedElement() : nullptr;
    if (!IsType(node, TM_TYPE_EXECUTE))
        return;
    const SYSTEMTIME time = node->GetTime();
    // Mirrors the benchmark view with the roles swapped: a benchmark run stops it first, and an
    // execution run stops it after the page is made.
    if (IsBenchmarking()) {
        ui::MessageBox(this, kBenchmarkRunning);
        return;
    }
    if (!m_executePage)
        m_executePage = MakePage(steppage::kExecute);
    if (IsExecuting()) {
        ui::MessageBox(this, kExecuteRunning);
        return;
    }
    if (auto* page = PageAs<IExecutePage>(m_executePage)) {
        page->ShowPastExecution(time);
        UpdateChildDlgWhenSwitching(m_executePage);
    }
}

void CDlgChangeManagement::OnTMDelBenchmark()
{
    if (ui::MessageBox(this, kAskDeleteNode, QString(), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    const CPictureElement* node = m_timeline ? m_timeline->GetSelectedElement() : nullptr;
    if (!IsType(node, TM_TYPE_BENCHMARK))
        return;
    const SYSTEMTIME time = node->GetTime();
    // The page must not go on showing a benchmark that no longer exists.
    if (auto* page = PageAs<IBenchmarkPage>(m_benchmarkPage)) {
        // Only when the page shows this very past benchmark does the window go back to the
        // Benchmark Before step. After that the change's benchmark record is deleted before the
        // node.
        if (page->IsShowingPast() && CCMCommonUtil::IsTimeEqual(page->GetShownPastTime(), time))
            OnBnClickedButtonBenchmarkBefore();
    }
    if (m_pZChange)
        m_pZChange->DeleteBenchmarkInfo(time);
    // m_timeline is not null here, because the benchmark node was found through it.
    m_timeline->DeleteElementByTime(time);
    if (m_pZChange)
        m_pZChange->SetModified(true);
}

void CDlgChangeManagement::OnTMDelExecute()
{
    if (ui::MessageBox(this, kAskDeleteNode, QString(), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    const CPictureElement* node = m_timeline ? m_timeline->GetSelectedElement() : nullptr;
    if (IsType(node, TM_TYPE_EXECUTE)) {
        const SYSTEMTIME time = node->GetTime();
        if (auto* page = PageAs<IExecutePage>(m_executePage)) {
            // A page showing the past run being deleted is sent back to the Execute step first.
            if (page->IsShowingPast() && CCMCommonUtil::IsTimeEqual(page->GetShownPastTime(), time))
                OnBnClickedButtonExecute();
        }
        if (m_pZChange)
            m_pZChange->DelExecuteNode(time);
        m_timeline->DeleteElementByTime(time);
        if (m_pZChange)
            m_pZChange->SetModified(true);
    }
    // Runs whether or not a node was deleted: a Compare page that is shown now is refreshed with
    // the data-folder times marked on the timeline.
    if (m_comparePage && m_currentPage == m_comparePage) {
        if (auto* page = PageAs<IComparePage>(m_comparePage)) {
            SYSTEMTIME first, second;
            GetDataFolderTimes(first, second);
            page->Refresh(first, second);
        }
    }
}

// ---- data folders ----------------------------------------------------------------------------

void CDlgChangeManagement::OnTMSetFirstDataFolder()
{
    auto* node = dynamic_cast<CBenchmarkPicElement*>(m_timeline ? m_timeline->GetSelectedElement() : nullptr);
    if (!node)
        return;
    // Mark 1 on the node is what GetDataFolderTimes reads as the first folder. The Compare page is
    // given the same time, then the strip is repainted.
    node->SetDataFolderMark(1);
    SetCompareDatafolder(node->GetTime(), true);
    m_timeline->update();
}

void CDlgChangeManagement::OnTMSetSecondDataFolder()
{
    auto* node = dynamic_cast<CBenchmarkPicElement*>(m_timeline ? m_timeline->GetSelectedElement() : nullptr);
    if (!node)
        return;
    node->SetDataFolderMark(2);
    SetCompareDatafolder(node->GetTime(), false);
    m_timeline->update();
}

void CDlgChangeManagement::SetCompareDatafolder(const SYSTEMTIME& time, bool first)
{
    // Made on first use and left hidden: the Compare step shows it.
    if (!m_comparePage)
        m_comparePage = MakePage(steppage::kCompare);
    auto* page = PageAs<IComparePage>(m_comparePage);
    if (!page)
        return;
    // Without a change the path is empty. A path that no longer names a directory is cleared too,
    // so the page gets an empty folder for that side.
    QString folder = m_pZChange ? m_pZChange->GetSpecificDataFolderPathByTm(time) : QString();
    if (!folder.isEmpty() && !QFileInfo(folder).isDir())
        folder.clear(); // a benchmark whose data folder is gone loads as none
    page->SetDataFolder(first, folder);
}

void CDlgChangeManagement::SetTimeLineDatafolder(const SYSTEMTIME& time, bool first)
{
    if (!m_timeline)
        return;
    // Marks the node with this time as first (1) or second (2). A time with no benchmark node
    // changes nothing, yet the strip is still repainted.
    if (auto* node = dynamic_cast<CBenchmarkPicElement*>(m_timeline->FindElementByTime(time)))
        node->SetDataFolderMark(first ? 1 : 2);
    m_timeline->update();
}

void CDlgChangeManagement::ClearCompareDatafolder(bool first)
{
    if (m_timeline)
        m_timeline->ClearDataFolderMark(first);
}

LRESULT CDlgChangeManagement::OnExecuteNodeClicked(WPARAM wParam, LPARAM lParam)
{
    // Both parameters point to SYSTEMTIME values (WM_USER+2). A null pointer is passed on as the
    // invalid time for that side.
    const auto* first = reinterpret_cast<const SYSTEMTIME*>(wParam);
    const auto* second = reinterpret_cast<const SYSTEMTIME*>(lParam);
    SetCompareDatafolder(first ? *first : CCMCommonUtil::GetInvalidSysTime(), true);
    SetCompareDatafolder(second ? *second : CCMCommonUtil::GetInvalidSysTime(), false);
    const CPictureElement* node = m_timeline ? m_timeline->GetSelectedElement() : nullptr;
    if (IsType(node, TM_TYPE_EXECUTE))
        SetExecutionTime(node->GetTime());
    return 0;
}

void CDlgChangeManagement::SetExecutionTime(const SYSTEMTIME& time)
{
    const CPictureElement* node = m_timeline ? m_timeline->GetSelectedElement() : nullptr;
    // The time reaches the Compare page only when the selection is an execution node and that page
    // is the one shown; otherwise nothing happens.
    if (!IsType(node, TM_TYPE_EXECUTE) || !m_comparePage || m_currentPage != m_comparePage)
        return;
    if (auto* page = PageAs<IComparePage>(m_comparePage))
        page->SetExecutionTime(time);
}

// ---- commands --------------------------------------------------------------------------------

bool CDlgChangeManagement::OnTimelineCommand(UINT id)
{
    // Maps each popup-menu command id to its handler and returns true. Any other id returns false
    // and is left to the caller.
    switch (id) {
    case ID_TM_VIEW_REVIEW_TASK: OnTMViewReviewTask(); return true;
    case ID_TM_DELETE_REVIEW_TASK: OnTMDeleteReviewTask(); return true;
    case ID_TM_VIEW_CLI_COMMAND_RESULT: OnTMViewCLICommandResult(); return true;
    case ID_TM_DEL_EXECUTE: OnTMDelExecute(); return true;
    case ID_TM_DEL_BENCHMARK: OnTMDelBenchmark(); return true;
    case ID_TM_VIEW_EXECUTION_LOG: OnTMViewExecutionLog(); return true;
    case ID_TM_SET_FIRST_DATAFOLDER: OnTMSetFirstDataFolder(); return true;
    case ID_TM_SET_SECOND_DATAFOLDER: OnTMSetSecondDataFolder(); return true;
    default: return false;
    }
}
