// The task window's review commands: "History..." (244, also used when a review node of the
// timeline is located) opens the review history of the window's change; "Define History Task..."
// (34835) opens the workspace's review catalogue.
#include "CMCommonUtil.h"
#include "DlgReviewHistory.h"
#include "DlgReviewTaskProperty.h"
#include "ZChange.h"
#include "tasks/DlgChangeManagement.h"
#include "tasks/StepPages.h"

namespace {

void ShowReviewHistory(CDlgChangeManagement& window)
{
    CZChange* change = window.GetZChange();
    CDlgReviewHistory dlg(change, &window);
    const SYSTEMTIME locate = window.GetReviewTimeToLocate();
    if (!CCMCommonUtil::IsInvalidSysTime(locate))
        dlg.SetInitTime(&locate);
    dlg.exec();
    if (change)
        change->SetReviewSummary(dlg.GetReviewHistory());
}

void ShowReviewCatalogue(CDlgChangeManagement& window)
{
    CDlgReviewTaskProperty dlg(&window);
    dlg.exec();
}

const bool kHistory = RegisterTaskCommand(taskwin::kIdHistory, ShowReviewHistory);
const bool kCatalogue = RegisterTaskCommand(taskwin::kCmdDefineHistoryTask, ShowReviewCatalogue);

} // namespace
