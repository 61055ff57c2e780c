#include "Message.h"
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace ui {
namespace detail {

namespace {
QEvent::Type DeliverEvent()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}
}

// One blocking send on its way to the owner thread.
struct Call {
    enum class State { Queued, Running, Done, Failed };
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    LRESULT result = 0;
    State state = State::Queued;
};

struct Posted {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

class Port;

struct PortAccess {
    static std::shared_ptr<PortState> Of(const MessageHandle& h) { return h.m_state; }
};

// Shared between the target, its port object, handles and waiting senders, so that none of them
// depends on the others still existing.
struct PortState {
    std::mutex mutex;
    std::condition_variable callDone;   // senders wait here
    std::condition_variable callQueued; // the owner waits here in WaitWhileServing
    IMessageTarget* target = nullptr;   // null once closing
    QThread* owner = nullptr;
    Port* port = nullptr;               // null once closing
    std::deque<std::shared_ptr<Call>> sends;
    std::deque<Posted> posts;
    int dispatching = 0; // owner-thread handlers running now

    bool Closing() const { return target == nullptr; }

    // Caller holds the mutex.
    void FailQueued()
    {
        for (auto& c : sends)
            c->state = Call::State::Failed;
        sends.clear();
        posts.clear();
        callDone.notify_all();
    }

    // Wakes the owner thread's event loop; caller holds the mutex and has checked !Closing().
    void Wake();

    // Runs one queued send (or, when allowPosts, one post). Owner thread; the mutex is NOT held.
    // False when there was nothing to run.
    bool RunOne(bool allowPosts);
};

// Lives in the owner thread and receives the wake-up events.
class Port : public QObject {
public:
    explicit Port(std::weak_ptr<PortState> s) : m_state(std::move(s)) {}

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != DeliverEvent())
            return QObject::event(e);
        // Keep the state alive for the whole drain: a handler may destroy the target.
        if (auto s = m_state.lock()) {
            while (s->RunOne(true)) {
            }
        }
        return true;
    }

private:
    std::weak_ptr<PortState> m_state;
};

void PortState::Wake()
{
    QCoreApplication::postEvent(port, new QEvent(DeliverEvent()));
    callQueued.notify_all();
}

bool PortState::RunOne(bool allowPosts)
{
    std::unique_lock lock(mutex);
    if (Closing() || QThread::currentThread() != owner)
        return false;
    IMessageTarget* t = target;
    if (!sends.empty()) {
        std::shared_ptr<Call> call = sends.front();
        sends.pop_front();
        call->state = Call::State::Running;
        ++dispatching;
        lock.unlock();
        const LRESULT r = t->OnMessage(call->msg, call->wParam, call->lParam);
        lock.lock();
        --dispatching;
        call->result = r;
        call->state = Call::State::Done;
        callDone.notify_all();
        return true;
    }
    if (allowPosts && !posts.empty()) {
        const Posted p = posts.front();
        posts.pop_front();
        ++dispatching;
        lock.unlock();
        t->OnMessage(p.msg, p.wParam, p.lParam);
        lock.lock();
        --dispatching;
        return true;
    }
    return false;
}

namespace {

bool Send(const std::shared_ptr<PortState>& s, UINT msg, WPARAM w, LPARAM l, LRESULT* result, int timeoutMs)
{
    if (!s)
        return false;
    std::unique_lock lock(s->mutex);
    if (s->Closing())
        return false;
    if (QThread::currentThread() == s->owner) {
        // Same thread: a plain call, as the message loop would do it.
        IMessageTarget* t = s->target;
        ++s->dispatching;
        lock.unlock();
        const LRESULT r = t->OnMessage(msg, w, l);
        lock.lock();
        --s->dispatching;
        if (result)
            *result = r;
        return true;
    }
    auto call = std::make_shared<Call>();
    call->msg = msg;
    call->wParam = w;
    call->lParam = l;
    s->sends.push_back(call);
    s->Wake();
    auto finished = [&] { return call->state == Call::State::Done || call->state == Call::State::Failed; };
    if (timeoutMs < 0) {
        s->callDone.wait(lock, finished);
    } else if (!s->callDone.wait_for(lock, std::chrono::milliseconds(timeoutMs), finished)) {
        if (call->state == Call::State::Queued) {
            // Not started: take it back so it never runs after we have given up on it.
            for (auto it = s->sends.begin(); it != s->sends.end(); ++it) {
                if (*it == call) {
                    s->sends.erase(it);
                    break;
                }
            }
            return false;
        }
        // Running: its parameters may live on our stack, so wait for the end.
        s->callDone.wait(lock, finished);
    }
    if (call->state != Call::State::Done)
        return false;
    if (result)
        *result = call->result;
    return true;
}

bool Post(const std::shared_ptr<PortState>& s, UINT msg, WPARAM w, LPARAM l)
{
    if (!s)
        return false;
    std::lock_guard lock(s->mutex);
    if (s->Closing())
        return false;
    s->posts.push_back(Posted{msg, w, l});
    s->Wake();
    return true;
}

// Targets attached to plain objects.
std::mutex g_attachMutex;
std::map<QObject*, IMessageTarget*> g_attached;

void DetachTarget(IMessageTarget* target)
{
    std::lock_guard lock(g_attachMutex);
    for (auto it = g_attached.begin(); it != g_attached.end();) {
        if (it->second == target)
            it = g_attached.erase(it);
        else
            ++it;
    }
}

} // namespace
} // namespace detail

bool MessageHandle::IsAlive() const
{
    if (!m_state)
        return false;
    std::lock_guard lock(m_state->mutex);
    return !m_state->Closing();
}

IMessageTarget::IMessageTarget()
    : m_state(std::make_shared<detail::PortState>())
{
    m_state->target = this;
    m_state->owner = QThread::currentThread();
    m_state->port = new detail::Port(m_state);
}

IMessageTarget::~IMessageTarget()
{
    CloseMessages();
    detail::DetachTarget(this);
}

void IMessageTarget::CloseMessages()
{
    detail::Port* port = nullptr;
    bool deferDelete = false;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->Closing())
            return;
        m_state->target = nullptr;
        port = m_state->port;
        m_state->port = nullptr;
        deferDelete = m_state->dispatching > 0;
        m_state->FailQueued();
        m_state->callQueued.notify_all();
    }
    // The port may be inside its own event handler right now (a handler closing its window).
    if (deferDelete || QThread::currentThread() != port->thread())
        port->deleteLater();
    else
        delete port;
}

bool IMessageTarget::IsClosingMessages() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->Closing();
}

IMessageTarget* GetMessageTarget(QObject* obj)
{
    if (!obj)
        return nullptr;
    if (auto* t = dynamic_cast<IMessageTarget*>(obj))
        return t;
    std::lock_guard lock(detail::g_attachMutex);
    auto it = detail::g_attached.find(obj);
    return it == detail::g_attached.end() ? nullptr : it->second;
}

void AttachMessageTarget(QObject* obj, IMessageTarget* target)
{
    if (!obj)
        return;
    {
        std::lock_guard lock(detail::g_attachMutex);
        if (!target) {
            detail::g_attached.erase(obj);
            return;
        }
        const bool fresh = detail::g_attached.find(obj) == detail::g_attached.end();
        detail::g_attached[obj] = target;
        if (!fresh)
            return;
    }
    QObject::connect(obj, &QObject::destroyed, [obj] {
        std::lock_guard lock(detail::g_attachMutex);
        detail::g_attached.erase(obj);
    });
}

bool TrySendMessage(IMessageTarget* target, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result, int timeoutMs)
{
    return target && TrySendMessage(target->GetMessageHandle(), msg, wParam, lParam, result, timeoutMs);
}

bool TrySendMessage(const MessageHandle& target, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result,
                    int timeoutMs)
{
    return detail::Send(detail::PortAccess::Of(target), msg, wParam, lParam, result, timeoutMs);
}

bool PostMessage(IMessageTarget* target, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return target && PostMessage(target->GetMessageHandle(), msg, wParam, lParam);
}

bool PostMessage(const MessageHandle& target, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return detail::Post(detail::PortAccess::Of(target), msg, wParam, lParam);
}

int PendingSends(IMessageTarget* target)
{
    if (!target)
        return 0;
    auto state = detail::PortAccess::Of(target->GetMessageHandle());
    std::lock_guard lock(state->mutex);
    return static_cast<int>(state->sends.size());
}

int PendingPosts(IMessageTarget* target)
{
    if (!target)
        return 0;
    auto state = detail::PortAccess::Of(target->GetMessageHandle());
    std::lock_guard lock(state->mutex);
    return static_cast<int>(state->posts.size());
}

int ServePendingMessages(IMessageTarget* target)
{
    if (!target)
        return 0;
    // Our reference keeps the state alive through a handler that destroys the target.
    std::shared_ptr<detail::PortState> state = detail::PortAccess::Of(target->GetMessageHandle());
    int n = 0;
    while (state && state->RunOne(false))
        ++n;
    return n;
}

bool WaitWhileServing(IMessageTarget* target, const std::function<bool()>& done, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    std::shared_ptr<detail::PortState> state =
        target ? detail::PortAccess::Of(target->GetMessageHandle()) : nullptr;
    for (;;) {
        while (state && state->RunOne(false)) {
        }
        if (done())
            return true;
        if (timeoutMs >= 0 && Clock::now() >= deadline)
            return false;
        // Sleep until a send arrives, but look at `done` again soon: a thread that finishes does
        // not notify us.
        auto slice = std::chrono::milliseconds(5);
        if (timeoutMs >= 0)
            slice = std::min(slice, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()) +
                                        std::chrono::milliseconds(1));
        if (state) {
            std::unique_lock lock(state->mutex);
            if (state->sends.empty())
                state->callQueued.wait_for(lock, slice);
        } else {
            std::this_thread::sleep_for(slice);
        }
    }
}

} // namespace ui
