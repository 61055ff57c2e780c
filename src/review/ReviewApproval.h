#pragma once
// The workspace's approval rule ("Require an approving review before Execute", kept in the review
// catalogue): while it is on, a change task is executed only when it has review tasks and the
// latest status of each one is a status that the catalogue marks as approving.
#include <QString>

class CZChange;

namespace review {

// True when the change may run under the rule; otherwise false with the message the user sees,
// naming the first review task that stands in the way.
bool CheckApproval(const CZChange& change, QString& refusal);

} // namespace review
