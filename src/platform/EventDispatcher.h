#pragma once
// Host events. Parts of the program that must agree before the host does something
// workspace-wide subscribe to its event number; the host fires the event and goes on only when
// every subscriber agrees.
//
//   EventDispatcher::Instance()->Register(266, subscriber);
//   if (!EventDispatcher::Instance()->Fire(266, 163)) return;   // someone refused
//
// Subscribers are asked in the order they registered. The first one that refuses (returns 0)
// ends the round: later ones are not asked, and those that had agreed are told through
// OnEventCancelled. A subscriber unregisters itself when destroyed, so a dispatcher never calls
// a deleted one; one removed or deleted during a round is not called any more in that round.
// Handlers run on the thread that fires, without any lock held.

class EventSubscriber {
public:
    virtual ~EventSubscriber();

    // The event handler: (event, sub-code and three further values). Non-zero agrees, 0 refuses.
    virtual int OnEvent(int event, int subCode, int param1, int param2, int param3) = 0;
    // The round was refused by another subscriber after this one had agreed.
    virtual int OnEventCancelled(int event, int subCode, int param1, int param2, int param3) { return 1; }
    // The host has done what the event announced (EventDispatcher::NotifyDone).
    virtual int OnEventDone(int event, int subCode, int param1, int param2, int param3) { return 1; }
    // Asks for the subscriber to be deleted: at once, or after the running round when called from
    // inside a handler. The subscriber must have been created with new.
    virtual void PostDestroy();
};

class EventDispatcher {
public:
    static EventDispatcher* Instance();

    // False for a null subscriber; registering the same pair twice keeps one registration.
    bool Register(int event, EventSubscriber* subscriber);
    bool Unregister(int event, EventSubscriber* subscriber);
    void UnregisterAll(EventSubscriber* subscriber);
    bool IsRegistered(int event, EventSubscriber* subscriber) const;

    // Asks every subscriber of `event`; 1 when all agreed (or there is none), 0 when one refused.
    int Fire(int event, int subCode = 0, int param1 = 0, int param2 = 0, int param3 = 0);
    int Dispatch(int event, int subCode = 0, int param1 = 0, int param2 = 0, int param3 = 0)
    {
        return Fire(event, subCode, param1, param2, param3);
    }
    // Tells every subscriber of `event` that the host went ahead (OnEventDone).
    void NotifyDone(int event, int subCode = 0, int param1 = 0, int param2 = 0, int param3 = 0);

private:
    friend class EventSubscriber;
    EventDispatcher() = default;
    struct Impl;
    Impl* d = nullptr;
    Impl& impl();
    const Impl& impl() const;
    void RequestDestroy(EventSubscriber* subscriber);
};
