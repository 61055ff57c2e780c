/*
 * Holds process-wide flags for a shared or offline workspace and a shared server folder in one
 * instance; every getter and setter takes the same mutex, so each call sees a whole value, and
 * Reset restores false, false and an empty folder in one locked step.
 */
#include "KvEnvironment.h"

KvEnvironment* KvEnvironment::Instance()
{
    static KvEnvironment env;
    return &env;
}

bool KvEnvironment::IsShareWorkspace() const { std::lock_guard l(m_mutex); return m_shared; }
bool KvEnvironment::IsOffline() const { std::lock_guard l(m_mutex); return m_offline; }
QString KvEnvironment::GetSharedServerFolder() const { std::lock_guard l(m_mutex); return m_serverFolder; }
void KvEnvironment::SetShareWorkspace(bool shared) { std::lock_guard l(m_mutex); m_shared = shared; }
void KvEnvironment::SetOffline(bool offline) { std::lock_guard l(m_mutex); m_offline = offline; }
void KvEnvironment::SetSharedServerFolder(const QString& folder) { std::lock_guard l(m_mutex); m_serverFolder = folder; }

void KvEnvironment::Reset()
{
    std::lock_guard l(m_mutex);
    m_shared = false;
    m_offline = false;
    m_serverFolder.clear();
}
