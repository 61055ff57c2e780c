#pragma once
// Observation of a change task: windows and pages register to learn when the task becomes
// modified (or saved) and when its lock changes.
#include <mutex>
#include <thread>
#include <vector>

class CZChangeObserver {
public:
    virtual ~CZChangeObserver() = default;
    // The task's modified state is now `modified`.
    virtual void UpdateWhenModify(bool modified) = 0;
    // The task's lock is now `locked`.
    virtual void UpdateWhenLockChanged(bool locked) = 0;
};

// Observers are not owned. They are called on the thread that created the observable (the
// user-interface thread); a change made on another thread is recorded and reaches the
// observers with the next notification made on the owning thread. An observer may add or
// remove observers (itself included) while it is being notified.
class CZChangeObservable {
public:
    CZChangeObservable();
    virtual ~CZChangeObservable() = default;
    CZChangeObservable(const CZChangeObservable&) = delete;
    CZChangeObservable& operator=(const CZChangeObservable&) = delete;

    // Adding an observer twice registers it once; null is ignored.
    void AddObserver(CZChangeObserver* observer);
    void RemoveObserver(CZChangeObserver* observer);
    // Calls UpdateWhenModify(modified) of every observer (only on the owning thread).
    void NotifyModify(bool modified);
    // Calls UpdateWhenLockChanged(locked) of every observer (only on the owning thread).
    void NotifyLockChanged(bool locked);
    int GetObserverCount() const;

protected:
    bool IsOwnerThread() const { return std::this_thread::get_id() == m_ownerThread; }

private:
    template <typename F> void ForEachObserver(F&& f);
    mutable std::mutex m_observerMutex;
    std::vector<CZChangeObserver*> m_observers;
    std::thread::id m_ownerThread;
};
