#pragma once
// Window messages. A window that receives private messages (WM_USER + n; every message keeps its
// number) implements ui::IMessageTarget next to its widget base:
//
//   class CDlgZChangeExecute : public QDialog, public ui::IMessageTarget {
//       LRESULT OnMessage(UINT msg, WPARAM w, LPARAM l) override;
//   };
//
// Threads. A target belongs to the thread that constructed it (the UI thread for windows).
//  - ui::SendMessage from that thread calls OnMessage directly.
//  - From any other thread it queues the call to the owner thread's event loop and blocks until
//    the handler has run, then returns its result.
//  - ui::PostMessage queues and returns at once; the handler runs later on the owner thread.
//    Pending sends run before pending posts.
//
// Going away without deadlock. A window that owns a worker thread must not wait for that worker
// while the worker is blocked sending to it. Two defined ways out:
//  1. CloseMessages() (also done by ~IMessageTarget): every send that is still queued is released
//     at once with a failure, every later send or post fails immediately, posts not yet run are
//     dropped. A handler that is already running finishes normally.
//  2. ui::WaitWhileServing(this, [&]{ return workerDone; }): waits for a condition while running
//     the sends that arrive, so the worker can finish its conversation with the window.
// The usual destructor of such a window: stop flags, then WaitWhileServing (or CloseMessages),
// then join the worker. Call CloseMessages() at the top of the destructor in any case: by the
// time ~IMessageTarget runs, the derived window is already gone.
//
// Lifetime. A raw target pointer is fine on the owner thread. A thread that may outlive the
// window holds a ui::MessageHandle (from GetMessageHandle()): sends through a handle whose target
// is closed or destroyed fail cleanly.
//
// Failure. SendMessage returns 0 when the message could not be delivered (no target, target
// closing or destroyed, time-out); TrySendMessage tells that apart from a handler's own 0.
#include "WinTypes.h"
#include <QObject>
#include <functional>
#include <memory>
#include <type_traits>

namespace ui {

namespace detail {
struct PortState;
struct PortAccess;
}

class IMessageTarget;

// A copyable reference to a target that stays safe to use after the target is gone.
class MessageHandle {
public:
    MessageHandle() = default;
    // False for a default handle and once the target is closing or destroyed.
    bool IsAlive() const;

private:
    friend class IMessageTarget;
    friend struct detail::PortAccess;
    explicit MessageHandle(std::shared_ptr<detail::PortState> s) : m_state(std::move(s)) {}
    std::shared_ptr<detail::PortState> m_state;
};

class IMessageTarget {
public:
    IMessageTarget();
    virtual ~IMessageTarget();
    IMessageTarget(const IMessageTarget&) = delete;
    IMessageTarget& operator=(const IMessageTarget&) = delete;

    // Runs on the owner thread. The meaning of the result is the message's own.
    virtual LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) = 0;

    // Marks the target as going away: queued sends are released with a failure, queued posts are
    // dropped, and every later send or post fails at once. Idempotent; any thread may call it.
    void CloseMessages();
    bool IsClosingMessages() const;

    MessageHandle GetMessageHandle() const { return MessageHandle(m_state); }

private:
    friend struct detail::PortState;
    std::shared_ptr<detail::PortState> m_state;
};

// The target behind a QObject: the object itself when its class derives from IMessageTarget,
// else a target attached with AttachMessageTarget; null otherwise. Owner thread only.
IMessageTarget* GetMessageTarget(QObject* obj);
// Lets a plain QObject/QWidget receive messages through a separate target object (the target
// must outlive the attachment; it is removed when either side is destroyed). Null detaches.
void AttachMessageTarget(QObject* obj, IMessageTarget* target);

// --- sending -------------------------------------------------------------------------------

// Delivers the message and waits for the handler. True when the handler ran; *result (if given)
// then holds its value. False when there is no target, the target is closing or destroyed, or
// `timeoutMs` (>= 0) passed while the call was still queued; a call whose handler has started is
// always waited for, because parameters may point into the sender's stack.
bool TrySendMessage(IMessageTarget* target, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0,
                    LRESULT* result = nullptr, int timeoutMs = -1);
bool TrySendMessage(const MessageHandle& target, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0,
                    LRESULT* result = nullptr, int timeoutMs = -1);

// Queues the message for the owner thread. False when there is no target or it is closing.
bool PostMessage(IMessageTarget* target, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
bool PostMessage(const MessageHandle& target, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

// The handler's result, or 0 when the message could not be delivered.
inline LRESULT SendMessage(const MessageHandle& target, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0)
{
    LRESULT r = 0;
    return TrySendMessage(target, msg, wParam, lParam, &r) ? r : 0;
}

namespace detail {
template <class T>
IMessageTarget* ToTarget(T* p)
{
    if constexpr (std::is_base_of_v<IMessageTarget, T>)
        return static_cast<IMessageTarget*>(p);
    else if constexpr (std::is_base_of_v<QObject, T>)
        return GetMessageTarget(static_cast<QObject*>(p));
    else
        static_assert(std::is_base_of_v<IMessageTarget, T>, "not a message target or QObject");
}
} // namespace detail

// Any pointer to a target or to a QObject (e.g. parentWidget()); a class deriving from both
// QWidget and IMessageTarget resolves to its IMessageTarget base.
template <class T>
LRESULT SendMessage(T* target, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0)
{
    LRESULT r = 0;
    return TrySendMessage(detail::ToTarget(target), msg, wParam, lParam, &r) ? r : 0;
}

template <class T, std::enable_if_t<!std::is_same_v<T, IMessageTarget>, int> = 0>
bool TrySendMessage(T* target, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0, LRESULT* result = nullptr,
                    int timeoutMs = -1)
{
    return TrySendMessage(detail::ToTarget(target), msg, wParam, lParam, result, timeoutMs);
}

template <class T, std::enable_if_t<!std::is_same_v<T, IMessageTarget>, int> = 0>
bool PostMessage(T* target, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0)
{
    return PostMessage(detail::ToTarget(target), msg, wParam, lParam);
}

// --- the owner side --------------------------------------------------------------------------

// How many sends and posts are waiting for `target` (diagnostics and tests).
int PendingSends(IMessageTarget* target);
int PendingPosts(IMessageTarget* target);

// Runs the sends (not the posts) queued for `target` now. Owner thread only; returns how many ran.
int ServePendingMessages(IMessageTarget* target);

// Waits until `done()` is true while running the sends that reach `target` (posts stay queued
// for the event loop). Owner thread only. False when `timeoutMs` (>= 0) passed first.
//   ui::WaitWhileServing(this, [&] { return m_worker.isFinished(); });
bool WaitWhileServing(IMessageTarget* target, const std::function<bool()>& done, int timeoutMs = -1);

} // namespace ui
