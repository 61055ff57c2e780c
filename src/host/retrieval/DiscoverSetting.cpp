/*
 * Holds the retrieval thread count, where an in-process override wins over the workspace settings
 * file, and a process-wide word of retrieval flags.
 */
#include "DiscoverSetting.h"

#include "KvFileSystem.h"

#include <QSettings>
#include <algorithm>
#include <atomic>

CDiscoverSetting* CDiscoverSetting::Instance()
{
    static CDiscoverSetting instance;
    return &instance;
}

int CDiscoverSetting::GetThreadCount() const
{
    {
        std::lock_guard lock(m_mutex);
        if (m_override)
            return std::clamp(*m_override, 1, kMaxThreads);
    }
    const KvFileSystem* fs = KvFileSystem::GetCurrBaselineFileSystem();
    if (!fs)
        return kDefaultThreads;
    // The file is read on each call. A non-numeric value gives 8, while 100 is clamped to 64 and 0
    // to 1.
    QSettings s(fs->GetSettingsFile(), QSettings::IniFormat);
    bool ok = false;
    const int n = s.value("Retrieval/Threads", kDefaultThreads).toInt(&ok);
    return ok ? std::clamp(n, 1, kMaxThreads) : kDefaultThreads;
}

void CDiscoverSetting::SetThreadCount(std::optional<int> count)
{
    std::lock_guard lock(m_mutex);
    m_override = count;
}

namespace {
// Atomic, so the setter and the getter need no lock.
std::atomic<unsigned> g_retrieveOpt{0};
}

void LiveOption::SetRetrieveOpt(unsigned flags) { g_retrieveOpt = flags; }
unsigned LiveOption::GetRetrieveOpt() { return g_retrieveOpt; }
