// The task window's side of the timeline: building the control, review nodes, the nodes' popup
// menu commands and the data-folder marks.
//
// PLACEHOLDER: the timeline control does not exist yet in this build, so every operation below
// that needs it does nothing visible and reports failure or "none". This file is replaced as a
// whole when the timeline control lands; the task window's own code calls only these entry
// points. Nothing here may pretend that a node was added, deleted or marked.
#include "DlgChangeManagement.h"
#include "ZChangeManager.h"

#include "CMCommonUtil.h"
#include "ZChange.h"

void CDlgChangeManagement::InitTimeLine()
{
    // No control to build: the task's timeline file stays as the store keeps it.
}

QWidget* CDlgChangeManagement::GetTimelineWidget() const
{
    return nullptr;
}

bool CDlgChangeManagement::SaveTimeLine()
{
    // Without a control nothing is held in memory; the timeline file on disk is already current.
    return true;
}

void CDlgChangeManagement::GetDataFolderTimes(SYSTEMTIME& first, SYSTEMTIME& second) const
{
    first = CCMCommonUtil::GetInvalidSysTime();
    second = CCMCommonUtil::GetInvalidSysTime();
}

void CDlgChangeManagement::AddNewReviewTaskToTimeline(std::string, SYSTEMTIME, std::string) {}

void CDlgChangeManagement::AddNewReviewStatusToTimeline(std::string, std::string, SYSTEMTIME, std::string,
                                                        std::string)
{
}

void CDlgChangeManagement::DeleteReviewTaskOrStatusFromTM(SYSTEMTIME) {}

void CDlgChangeManagement::DeleteNodeFromTimeLine(const std::vector<SYSTEMTIME>& times, CZChange* change)
{
    IZChangeManager* manager = IZChangeManager::Instance();
    for (const SYSTEMTIME& time : times) {
        if (CDlgChangeManagement* window = manager ? manager->FindTask(change) : nullptr)
            window->DeleteReviewTaskOrStatusFromTM(time);
    }
}

void CDlgChangeManagement::DeleteNodeFromTimeLine(const SYSTEMTIME& time, CZChange* change)
{
    DeleteNodeFromTimeLine(std::vector<SYSTEMTIME>{time}, change);
}

void CDlgChangeManagement::RemoveTaskOrState(const SYSTEMTIME& time)
{
    if (m_pZChange)
        m_pZChange->DelTaskOrState(time);
}

void CDlgChangeManagement::LocateTaskOrState(const SYSTEMTIME&) {}
void CDlgChangeManagement::SetTimeLineDatafolder(const SYSTEMTIME&, bool) {}
void CDlgChangeManagement::SetCompareDatafolder(const SYSTEMTIME&, bool) {}
void CDlgChangeManagement::ClearCompareDatafolder(bool) {}
void CDlgChangeManagement::SetExecutionTime(const SYSTEMTIME&) {}

LRESULT CDlgChangeManagement::OnTimelineTipClicked(WPARAM, LPARAM)
{
    return 0;
}

LRESULT CDlgChangeManagement::OnExecuteNodeClicked(WPARAM, LPARAM)
{
    return 0;
}

void CDlgChangeManagement::OnTMViewReviewTask() {}
void CDlgChangeManagement::OnTMDeleteReviewTask() {}
void CDlgChangeManagement::OnTMViewExecutionLog() {}
void CDlgChangeManagement::OnTMDelExecute() {}
void CDlgChangeManagement::OnTMViewCLICommandResult() {}
void CDlgChangeManagement::OnTMSetFirstDataFolder() {}
void CDlgChangeManagement::OnTMSetSecondDataFolder() {}
void CDlgChangeManagement::OnTMDelBenchmark() {}

bool CDlgChangeManagement::OnTimelineCommand(UINT)
{
    return false;
}
