#include "Message.h"
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QThread>
#include <QWidget>
#include <gtest/gtest.h>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// A window that records what reaches it.
class Window : public QWidget, public ui::IMessageTarget {
public:
    ~Window() override { CloseMessages(); }

    LRESULT OnMessage(UINT msg, WPARAM w, LPARAM l) override
    {
        onUiThread = onUiThread && QThread::currentThread() == qApp->thread();
        received.push_back(msg);
        if (onMessage)
            return onMessage(msg, w, l);
        return static_cast<LRESULT>(msg - WM_USER) * 10 + static_cast<LRESULT>(w);
    }

    std::vector<UINT> received;
    bool onUiThread = true;
    std::function<LRESULT(UINT, WPARAM, LPARAM)> onMessage;
};

// Runs the UI thread's event loop, as the application does, until `pred` holds (fails the test
// after 5 s). A real loop, so that queued sends wake it at once.
void PumpUntil(const std::function<bool()>& pred)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (pred())
            loop.quit();
    });
    poll.start(1);
    QTimer::singleShot(5000, &loop, [&] { loop.exit(1); });
    if (!pred()) {
        EXPECT_EQ(loop.exec(), 0) << "timed out";
    }
}

// Waits, without running the event loop, until `n` sends are queued for the window.
void WaitQueued(Window& w, int n)
{
    for (int i = 0; i < 5000 && ui::PendingSends(&w) < n; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(ui::PendingSends(&w), n);
}

TEST(Messages, SendOnTheUiThreadIsADirectCall)
{
    Window w;
    EXPECT_EQ(ui::SendMessage(&w, WM_USER + 2, 3), 23);
    ASSERT_EQ(w.received.size(), 1u); // no event loop was needed
    EXPECT_EQ(w.received[0], 0x0402u);

    // Reached through the widget's parent pointer, as a child window does it.
    QWidget child(&w);
    EXPECT_EQ(ui::SendMessage(child.parentWidget(), WM_USER + 1), 10);
    // A plain widget is no target.
    QWidget plain;
    LRESULT r = 99;
    EXPECT_FALSE(ui::TrySendMessage(&plain, WM_USER, 0, 0, &r));
    EXPECT_EQ(r, 99);
    EXPECT_EQ(ui::SendMessage(&plain, WM_USER), 0);
}

TEST(Messages, AttachedTargetReceivesForAPlainObject)
{
    QWidget plain;
    {
        Window target;
        ui::AttachMessageTarget(&plain, &target);
        EXPECT_EQ(ui::GetMessageTarget(&plain), &target);
        EXPECT_EQ(ui::SendMessage(&plain, WM_USER + 5), 50);
        ui::AttachMessageTarget(&plain, nullptr);
        EXPECT_EQ(ui::GetMessageTarget(&plain), nullptr);
        ui::AttachMessageTarget(&plain, &target);
    }
    // The attachment goes with the target: no dangling pointer behind the plain widget.
    EXPECT_EQ(ui::GetMessageTarget(&plain), nullptr);
    EXPECT_FALSE(ui::TrySendMessage(&plain, WM_USER + 5));
}

TEST(Messages, SendFromAWorkerRunsOnTheUiThreadAndReturnsTheResult)
{
    Window w;
    std::string seen;
    w.onMessage = [&](UINT msg, WPARAM wp, LPARAM) -> LRESULT {
        // Parameters may point into the sender's stack: the sender is blocked meanwhile.
        seen += *reinterpret_cast<const std::string*>(wp);
        return msg == WM_USER + 9 ? 1 : 0;
    };
    std::atomic<bool> done{false};
    std::vector<LRESULT> results;
    std::thread worker([&] {
        for (const char* text : {"conf t\n", "interface Gi0/1\n", "end\n"}) {
            const std::string line = text;
            results.push_back(ui::SendMessage(&w, WM_USER + 9, reinterpret_cast<WPARAM>(&line)));
        }
        done = true;
    });
    PumpUntil([&] { return done.load(); });
    worker.join();
    EXPECT_EQ(seen, "conf t\ninterface Gi0/1\nend\n");
    EXPECT_EQ(results, (std::vector<LRESULT>{1, 1, 1}));
    EXPECT_TRUE(w.onUiThread);
}

TEST(Messages, ConcurrentSendersEachGetTheirOwnResult)
{
    Window w;
    w.onMessage = [](UINT, WPARAM wp, LPARAM lp) -> LRESULT { return static_cast<LRESULT>(wp) * 1000 + lp; };
    constexpr int kThreads = 3, kPerThread = 200;
    std::atomic<int> finished{0}, wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                if (ui::SendMessage(&w, WM_USER + 1, t, i) != t * 1000 + i)
                    ++wrong;
            }
            ++finished;
        });
    }
    PumpUntil([&] { return finished.load() == kThreads; });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(w.received.size(), size_t(kThreads * kPerThread));
}

TEST(Messages, PostQueuesAndRunsLaterInOrderAfterPendingSends)
{
    Window w;
    EXPECT_TRUE(ui::PostMessage(&w, WM_USER + 10));
    EXPECT_TRUE(ui::PostMessage(&w, WM_USER + 11));
    EXPECT_TRUE(w.received.empty()); // nothing runs before the event loop does
    std::atomic<bool> sent{false};
    std::thread worker([&] {
        ui::SendMessage(&w, WM_USER + 3);
        sent = true;
    });
    WaitQueued(w, 1);
    PumpUntil([&] { return sent.load() && w.received.size() == 3; });
    worker.join();
    // The queued send runs before the earlier posts.
    EXPECT_EQ(w.received, (std::vector<UINT>{WM_USER + 3, WM_USER + 10, WM_USER + 11}));
}

TEST(Messages, ClosingReleasesABlockedSenderWithAFailure)
{
    // The UI thread is busy (not serving its loop) when it decides to close the window: the
    // worker, blocked in a send, must come back with a failure instead of deadlocking the join.
    auto* w = new Window;
    ui::MessageHandle handle = w->GetMessageHandle();
    std::atomic<int> outcome{-1};
    std::thread worker([&] {
        LRESULT r = 0;
        outcome = ui::TrySendMessage(handle, WM_USER + 4, 0, 0, &r) ? 1 : 0;
    });
    WaitQueued(*w, 1);
    delete w; // marks closing and releases the sender
    for (int i = 0; i < 5000 && outcome.load() < 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (outcome.load() < 0) {
        worker.detach(); // still blocked: report instead of hanging the suite
        FAIL() << "the blocked sender was not released";
    }
    worker.join();
    EXPECT_EQ(outcome.load(), 0);

    // Later sends and posts fail at once, also through the handle.
    EXPECT_FALSE(handle.IsAlive());
    EXPECT_FALSE(ui::TrySendMessage(handle, WM_USER + 4));
    EXPECT_EQ(ui::SendMessage(handle, WM_USER + 4), 0);
    EXPECT_FALSE(ui::PostMessage(handle, WM_USER + 4));
    std::thread late([&] { outcome = ui::TrySendMessage(handle, WM_USER + 4) ? 1 : 0; });
    late.join();
    EXPECT_EQ(outcome.load(), 0);
    QCoreApplication::processEvents(); // the stale wake-up event finds nothing to run
}

TEST(Messages, CloseMessagesDropsPostsAndRefusesNewOnes)
{
    Window w;
    EXPECT_TRUE(ui::PostMessage(&w, WM_USER + 1));
    w.CloseMessages();
    EXPECT_TRUE(w.IsClosingMessages());
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.received.empty());
    EXPECT_FALSE(ui::PostMessage(&w, WM_USER + 1));
    EXPECT_FALSE(ui::TrySendMessage(&w, WM_USER + 1)); // also on the UI thread
}

TEST(Messages, WaitingForTheWorkerKeepsServingItsSends)
{
    // The worker has a conversation of several sends left when the window starts waiting for it;
    // the wait serves them, so the worker finishes and nothing deadlocks. Posts stay queued.
    Window w;
    std::atomic<bool> stop{false}, finished{false};
    std::vector<LRESULT> results;
    std::thread worker([&] {
        ui::PostMessage(&w, WM_USER + 10);
        while (!stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (UINT m = 1; m <= 5; ++m)
            results.push_back(ui::SendMessage(&w, WM_USER + m, 1));
        finished = true;
    });
    stop = true;
    EXPECT_TRUE(ui::WaitWhileServing(&w, [&] { return finished.load(); }));
    worker.join();
    EXPECT_EQ(results, (std::vector<LRESULT>{11, 21, 31, 41, 51}));
    EXPECT_EQ(w.received, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_USER + 3, WM_USER + 4, WM_USER + 5}));
    EXPECT_EQ(ui::PendingPosts(&w), 1);
    EXPECT_TRUE(w.onUiThread);
}

TEST(Messages, WaitWhileServingGivesUpAtItsTimeOut)
{
    Window w;
    EXPECT_FALSE(ui::WaitWhileServing(&w, [] { return false; }, 20));
    EXPECT_TRUE(ui::WaitWhileServing(&w, [] { return true; }, 0));
}

TEST(Messages, ATimedOutSendNeverRunsLater)
{
    Window w;
    std::atomic<int> outcome{-1};
    std::thread worker([&] { outcome = ui::TrySendMessage(&w, WM_USER + 6, 0, 0, nullptr, 30) ? 1 : 0; });
    worker.join(); // the UI thread did not serve: the send times out
    EXPECT_EQ(outcome.load(), 0);
    EXPECT_EQ(ui::PendingSends(&w), 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.received.empty());
}

TEST(Messages, AHandlerMayDestroyItsWindow)
{
    auto* w = new Window;
    w->onMessage = [w](UINT, WPARAM, LPARAM) -> LRESULT {
        delete w;
        return 7;
    };
    std::atomic<LRESULT> result{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        result = ui::SendMessage(w, WM_USER + 1);
        done = true;
    });
    PumpUntil([&] { return done.load(); });
    worker.join();
    EXPECT_EQ(result.load(), 7); // the call that was running completes normally
    QCoreApplication::processEvents(); // the deferred clean-up runs without touching the window
}

} // namespace
