#pragma once
// Time stamps of new review tasks and statuses. A stamp identifies its task or status (and its
// timeline node) within a change task, so two made within the same millisecond must differ.
#include "SysTime.h"

namespace review {

// The current UTC time, or one millisecond after the last stamp this returned when the clock
// has not moved past it.
SYSTEMTIME NewReviewTime();

} // namespace review
