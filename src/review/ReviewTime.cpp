/*
 * Hands out strictly increasing millisecond UTC stamps.
 */
#include "ReviewTime.h"

#include "CMCommonUtil.h"

#include <cstdint>

namespace review {

SYSTEMTIME NewReviewTime()
{
    static std::int64_t last = 0; // UI thread only
    std::int64_t now = systime::ToMsecsUtc(CCMCommonUtil::GetCurrentUTCTime());
    // Two calls within the same millisecond, 1000, give 1000 and then 1001.
    if (now <= last)
        now = last + 1;
    last = now;
    return systime::FromMsecsUtc(now);
}

} // namespace review
