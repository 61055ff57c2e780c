/*
 * Holds the one process-wide timing behind a mutex, so Current and Set may be called from any
 * thread; Current hands back a copy.
 */
#include "TimelineTiming.h"
#include <mutex>

namespace {
std::mutex g_mutex;
CTimelineTiming g_timing;
} // namespace

CTimelineTiming CTimelineTiming::Current()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_timing;
}

void CTimelineTiming::Set(const CTimelineTiming& timing)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_timing = timing;
}
