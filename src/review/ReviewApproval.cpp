/*
 * Decides whether a change task may execute under the catalogue's approval rule, and registers
 * that check as a gate of the execute page. CheckApproval returns true at once while the rule is
 * off. Otherwise it walks the review history and uses LatestState to find each task's latest
 * state. It stops at the first task with no state, or whose latest status the catalogue does not
 * mark as approving.
 */
#include "ReviewApproval.h"

#include "CMCommonUtil.h"
#include "ReviewTaskProperty.h"
#include "ZChange.h"
#include "tasks/StepPages.h"

namespace review {

namespace {

const CReviewTaskState* LatestState(const CReviewTask& task)
{
    const CReviewTaskState* latest = nullptr;
    for (const CReviewTaskState& s : task.GetStates()) {
        // A state that is not earlier than the current pick replaces it, so among states with
        // equal times the last one in the list wins.
        if (!latest || !CCMCommonUtil::SystemEarlier(s.GetTime(), latest->GetTime()))
            latest = &s;
    }
    return latest;
}

// Registered with the execute page's gates: the rule covers the whole change task, whichever
// change and direction is run.
const bool kRegistered = RegisterExecuteGate(
    "review-approval", [](CZChange& change, const std::string&, int, QString& refusal) {
        return CheckApproval(change, refusal);
    });

} // namespace

bool CheckApproval(const CZChange& change, QString& refusal)
{
    (void)kRegistered;
    CReviewTaskProperty* catalogue = CReviewTaskProperty::Instance();
    if (!catalogue->IsApprovalRequired())
        return true;
    const QString rule = "An approving review is required before Execute.";
    const CReviewHistory history = change.GetReviewSummary();
    if (history.GetCount() == 0) {
        refusal = "This change task has no review task yet. " + rule +
                  " Add a review task in History... and give it an approving status.";
        return false;
    }
    // Tasks are checked in history order, so the refusal names the first task that fails.
    for (const CReviewTask& task : history.GetTasks()) {
        const CReviewTaskState* latest = LatestState(task);
        if (!latest) {
            refusal = QString("The review task \"%1\" has no status yet. ").arg(task.GetTaskName()) + rule;
            return false;
        }
        if (!catalogue->IsApprovingStatus(task.GetTaskName(), latest->GetStatusName())) {
            refusal = QString("The latest status of the review task \"%1\" is \"%2\", which does not approve the "
                              "change. ")
                          .arg(task.GetTaskName(), latest->GetStatusName()) +
                      rule;
            return false;
        }
    }
    return true;
}

} // namespace review
