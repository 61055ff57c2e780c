/*
 * Adds a review task to a change task from program code. Icon names that are missing are filled in
 * from the catalogue, and the catalogue's icons are copied into the change's review history
 * folder. The task is then appended to the stored history, which is read, changed and written back
 * whole. When the change has an open task window, the task and each of its statuses are also put
 * on that window's timeline.
 */
#include "ReviewOps.h"

#include "CMCommonUtil.h"
#include "Pathname.h"
#include "RTFCodec.h"
#include "ReviewTaskProperty.h"
#include "ZChange.h"
#include "tasks/DlgChangeManagement.h"
#include "tasks/ZChangeManager.h"


namespace review {

namespace {

// Nothing is copied for an empty source or when SafeJoin gives no destination; the result of
// CopyTo is not checked.
void CopyIcon(const QString& source, const QString& folder, const QString& name)
{
    QString dest;
    if (!source.isEmpty() && Pathname::SafeJoin(folder, name, dest))
        CCMCommonUtil::CopyTo(source, dest);
}

} // namespace

bool AddReviewTask(CZChange& change, CReviewTask task)
{
    if (task.GetTaskName().isEmpty())
        return false;
    CReviewTaskProperty* catalogue = CReviewTaskProperty::Instance();
    const QString folder = change.GetReviewHistoryFolderPath();
    const QString name = task.GetTaskName();
    if (task.GetIconName().isEmpty())
        task.SetIconName(catalogue->GetTaskIconName(name));
    CopyIcon(catalogue->GetTaskIconFullPath(name), folder, task.GetIconName());
    // The states are copied, filled in and set back, so the history and the timeline see the same
    // icon names.
    std::vector<CReviewTaskState> states = task.GetStates();
    for (CReviewTaskState& s : states) {
        if (s.GetIconName().isEmpty())
            s.SetIconName(catalogue->GetStatusIconName(name, s.GetStatusName()));
        CopyIcon(catalogue->GetStatusIconFullPath(name, s.GetStatusName()), folder, s.GetIconName());
    }
    task.SetStates(states);
    CReviewHistory history = change.GetReviewSummary();
    history.AddReviewSummaryItem(task);
    change.SetReviewSummary(history);

    IZChangeManager* manager = IZChangeManager::Instance();
    if (CDlgChangeManagement* window = manager ? manager->FindTask(&change) : nullptr) {
        // Names and author go to the timeline as std::string, and each status note as the plain
        // text of its RTF.
        window->AddNewReviewTaskToTimeline(name.toStdString(), task.GetCreateTime(), task.GetAuthor().toStdString());
        for (const CReviewTaskState& s : states)
            window->AddNewReviewStatusToTimeline(name.toStdString(), s.GetStatusName().toStdString(), s.GetTime(),
                                                 s.GetAuthor().toStdString(),
                                                 CRTFHelper::GetText(s.GetNote()).toStdString());
        return true;
    }
    // The strip is laid out by its control, so the nodes go in through the open window only.
    return false;
}

} // namespace review
