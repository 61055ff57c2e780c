/*
 * Dispatches numbered events to subscribers registered per event, in registration order. Fire asks
 * each subscriber in turn and lets any one of them veto, then tells those that had already agreed;
 * NotifyDone only informs. Both work on a copy of the registrations taken under the mutex and
 * check each registration again before calling it. A rounds counter lets PostDestroy put off
 * deleting a subscriber until no round is running.
 */
#include "EventDispatcher.h"
#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

struct EventDispatcher::Impl {
    mutable std::mutex mutex;
    // A subscriber may appear once per event, but the same pair is never stored twice.
    std::vector<std::pair<int, EventSubscriber*>> registrations; // in registration order
    int rounds = 0;                                               // rounds running now
    std::vector<EventSubscriber*> doomed;                         // PostDestroy during a round

    bool Has(int event, EventSubscriber* s) const
    {
        return std::find(registrations.begin(), registrations.end(), std::make_pair(event, s)) != registrations.end();
    }
};

EventDispatcher* EventDispatcher::Instance()
{
    // Never destroyed: subscribers that live in static objects unregister during shutdown.
    static EventDispatcher* instance = new EventDispatcher;
    return instance;
}

EventDispatcher::Impl& EventDispatcher::impl()
{
    static std::once_flag once;
    // The once_flag makes concurrent first calls create exactly one Impl.
    std::call_once(once, [this] { d = new Impl; });
    return *d;
}

const EventDispatcher::Impl& EventDispatcher::impl() const { return const_cast<EventDispatcher*>(this)->impl(); }

bool EventDispatcher::Register(int event, EventSubscriber* subscriber)
{
    if (!subscriber)
        return false;
    Impl& i = impl();
    std::lock_guard lock(i.mutex);
    // A repeated registration is ignored and still returns true.
    if (!i.Has(event, subscriber))
        i.registrations.emplace_back(event, subscriber);
    return true;
}

bool EventDispatcher::Unregister(int event, EventSubscriber* subscriber)
{
    Impl& i = impl();
    std::lock_guard lock(i.mutex);
    auto it = std::find(i.registrations.begin(), i.registrations.end(), std::make_pair(event, subscriber));
    if (it == i.registrations.end())
        return false;
    i.registrations.erase(it);
    return true;
}

void EventDispatcher::UnregisterAll(EventSubscriber* subscriber)
{
    Impl& i = impl();
    std::lock_guard lock(i.mutex);
    std::erase_if(i.registrations, [subscriber](const auto& r) { return r.second == subscriber; });
}

bool EventDispatcher::IsRegistered(int event, EventSubscriber* subscriber) const
{
    const Impl& i = impl();
    std::lock_guard lock(i.mutex);
    return i.Has(event, subscriber);
}

int EventDispatcher::Fire(int event, int subCode, int param1, int param2, int param3)
{
    Impl& i = impl();
    std::vector<EventSubscriber*> subscribers;
    {
        std::lock_guard lock(i.mutex);
        for (const auto& [e, s] : i.registrations) {
            if (e == event)
                subscribers.push_back(s);
        }
        // The round is counted before the lock is released, so a RequestDestroy from any handler
        // defers the deletion instead of freeing an object this loop may still use.
        ++i.rounds;
    }
    int result = 1;
    std::vector<EventSubscriber*> agreed;
    for (EventSubscriber* s : subscribers) {
        // No lock is held while handlers run, so handlers can call Register or Unregister;
        // IsRegistered takes the lock on its own.
        if (!IsRegistered(event, s))
            continue; // removed (or deleted) by an earlier handler of this round
        // The first handler that returns 0 vetoes the event: later subscribers are not asked and
        // the result is 0. With no subscribers the event passes with 1.
        if (s->OnEvent(event, subCode, param1, param2, param3) == 0) {
            result = 0;
            break;
        }
        agreed.push_back(s);
    }
    if (result == 0) {
        // Only subscribers that returned nonzero before the veto, and are still registered, get
        // OnEventCancelled; the one that vetoed does not.
        for (EventSubscriber* s : agreed) {
            if (IsRegistered(event, s))
                s->OnEventCancelled(event, subCode, param1, param2, param3);
        }
    }
    std::vector<EventSubscriber*> doomed;
    {
        std::lock_guard lock(i.mutex);
        // Only the outermost round, counting nested or concurrent Fire and NotifyDone calls, takes
        // over the deferred list.
        if (--i.rounds == 0)
            doomed.swap(i.doomed);
    }
    // Deletion happens after the lock is released because ~EventSubscriber locks the same
    // non-recursive mutex.
    for (EventSubscriber* s : doomed)
        delete s;
    return result;
}

void EventDispatcher::NotifyDone(int event, int subCode, int param1, int param2, int param3)
{
    Impl& i = impl();
    std::vector<EventSubscriber*> subscribers;
    {
        std::lock_guard lock(i.mutex);
        for (const auto& [e, s] : i.registrations) {
            if (e == event)
                subscribers.push_back(s);
        }
        ++i.rounds;
    }
    // Every registered handler is called; return values and vetoes play no part here.
    for (EventSubscriber* s : subscribers) {
        if (IsRegistered(event, s))
            s->OnEventDone(event, subCode, param1, param2, param3);
    }
    std::vector<EventSubscriber*> doomed;
    {
        std::lock_guard lock(i.mutex);
        if (--i.rounds == 0)
            doomed.swap(i.doomed);
    }
    for (EventSubscriber* s : doomed)
        delete s;
}

void EventDispatcher::RequestDestroy(EventSubscriber* subscriber)
{
    Impl& i = impl();
    {
        std::lock_guard lock(i.mutex);
        // Dropping all registrations first makes the handlers still waiting in the current round
        // skip this subscriber.
        std::erase_if(i.registrations, [subscriber](const auto& r) { return r.second == subscriber; });
        if (i.rounds > 0) {
            // Each pointer is queued only once, so the end of the round deletes it only once.
            if (std::find(i.doomed.begin(), i.doomed.end(), subscriber) == i.doomed.end())
                i.doomed.push_back(subscriber);
            return;
        }
    }
    // With no round running, the subscriber is deleted at once.
    delete subscriber;
}

EventSubscriber::~EventSubscriber()
{
    EventDispatcher* d = EventDispatcher::Instance();
    // It is also removed from the deferred list, so a subscriber deleted directly while queued is
    // not deleted again when the round ends.
    d->UnregisterAll(this);
    EventDispatcher::Impl& i = d->impl();
    std::lock_guard lock(i.mutex);
    std::erase(i.doomed, this);
}

void EventSubscriber::PostDestroy() { EventDispatcher::Instance()->RequestDestroy(this); }
