/*
 * Holds one process-wide CExecTiming under a mutex: Get returns a copy, Set replaces it, and Reset
 * restores the defaults.
 */
#include "ExecTiming.h"

namespace {
std::mutex g_mutex;
CExecTiming g_timing;
}

CExecTiming CExecTiming::Get()
{
    std::lock_guard lock(g_mutex);
    return g_timing;
}

void CExecTiming::Set(const CExecTiming& timing)
{
    std::lock_guard lock(g_mutex);
    g_timing = timing;
}

void CExecTiming::Reset()
{
    Set(CExecTiming());
}
