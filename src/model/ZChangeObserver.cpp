/*
 * Keeps a list of change observers that it does not own, guarded by a mutex, and passes modify and
 * lock notifications to them through one shared loop, ForEachObserver. Observers can be registered
 * from any thread, but the loop runs only on the thread that constructed the observable. The loop
 * works on a copy of the list, so callbacks can add or remove observers without disturbing the
 * iteration.
 */
#include "ZChangeObserver.h"
#include <algorithm>

// Notifications are delivered only on the thread captured here.
CZChangeObservable::CZChangeObservable() : m_ownerThread(std::this_thread::get_id()) {}

void CZChangeObservable::AddObserver(CZChangeObserver* observer)
{
    if (!observer)
        return;
    std::lock_guard l(m_observerMutex);
    // A linear search keeps each pointer at most once, so a second AddObserver does nothing.
    if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void CZChangeObservable::RemoveObserver(CZChangeObserver* observer)
{
    std::lock_guard l(m_observerMutex);
    std::erase(m_observers, observer);
}

int CZChangeObservable::GetObserverCount() const
{
    std::lock_guard l(m_observerMutex);
    return static_cast<int>(m_observers.size());
}

template <typename F> void CZChangeObservable::ForEachObserver(F&& f)
{
    // On any other thread the call returns without reaching any observer.
    if (!IsOwnerThread())
        return;
    std::vector<CZChangeObserver*> snapshot;
    {
        std::lock_guard l(m_observerMutex);
        // The copy is iterated with the mutex released, so an observer that calls AddObserver or
        // RemoveObserver does not block on this non-recursive mutex. Observers added during a
        // round are not in the copy and are first called in the next round.
        snapshot = m_observers;
    }
    for (CZChangeObserver* o : snapshot) {
        // An observer removed by an earlier one during this round is not called any more.
        {
            std::lock_guard l(m_observerMutex);
            if (std::find(m_observers.begin(), m_observers.end(), o) == m_observers.end())
                continue;
        }
        f(o);
    }
}

void CZChangeObservable::NotifyModify(bool modified)
{
    ForEachObserver([modified](CZChangeObserver* o) { o->UpdateWhenModify(modified); });
}

void CZChangeObservable::NotifyLockChanged(bool locked)
{
    ForEachObserver([locked](CZChangeObserver* o) { o->UpdateWhenLockChanged(locked); });
}
