#pragma once
// What the review panels tell their owners. The history dialog owns the task panels and each
// task panel owns its status panels; a panel reports every change upwards, and the owner keeps
// the change task, the timeline and the icon copies in step.
#include "WinTypes.h"

class CDlgReviewTask;
class CDlgReviewTaskSate;

// Brings a task panel (wParam), and within it a status panel (lParam, or 0), into view; with no
// task panel the view goes to the end. Sent to the history dialog.
constexpr UINT WM_REVIEW_ADJUST_SCROLL = 0x0400 + 100;

// Implemented by the history dialog; called by its task panels.
class IReviewTaskCallback {
public:
    virtual ~IReviewTaskCallback() = default;
    // The user deleted the whole review task shown in `panel`.
    virtual void DidDeleteAll(CDlgReviewTask* panel) = 0;
    // The note of a status was changed (or a status was deleted while others remain).
    virtual void DidModifyState() = 0;
    // A new status was applied to a task.
    virtual void DidAddState() = 0;
};

// Implemented by the task panel; called by its status panels.
class IReviewTaskSateCallback {
public:
    virtual ~IReviewTaskSateCallback() = default;
    virtual void DidApplyState(CDlgReviewTaskSate* panel) = 0;
    virtual void DidDeleteState(CDlgReviewTaskSate* panel) = 0;
    virtual void DidModifyState(CDlgReviewTaskSate* panel) = 0;
};
