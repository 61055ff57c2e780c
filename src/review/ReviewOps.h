#pragma once
// Review tasks added by the program rather than through the history dialog (a demo, an import):
// the same result as a user adding the task and applying its statuses.
#include "ReviewHistory.h"

class CZChange;

namespace review {

// Appends `task` (with its statuses, all applied) to the change's review history, copies the
// icons of its type and statuses from the workspace's catalogue into the change (icon names
// left empty are taken from the catalogue), and puts the task and its statuses on the timeline
// of the change's task window. Open the window first: the timeline is laid out by its control,
// so without a window only the history and the icon copies are updated and the result is false
// (false too, with nothing changed, for a task without a name).
bool AddReviewTask(CZChange& change, CReviewTask task);

} // namespace review
