// Observers of a task: modified and lock notifications, on the owning thread only.
#include "ModelTestUtil.h"
#include "TestUtil.h"
#include "ZChange.h"
#include <gtest/gtest.h>
#include <thread>

using namespace modeltest;

namespace {

// Records one string per notification in call order. onModify runs after the string is recorded,
// letting a test act from inside a notification.
struct Recorder : CZChangeObserver {
    std::vector<std::string> calls;
    std::function<void()> onModify;
    void UpdateWhenModify(bool modified) override
    {
        calls.push_back(modified ? "modified" : "saved");
        if (onModify)
            onModify();
    }
    void UpdateWhenLockChanged(bool locked) override { calls.push_back(locked ? "locked" : "unlocked"); }
};

class Observers : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_task.Create(m_dir.file("obs.zchange"), "obs", false));
        m_task.AddObserver(&m_a);
        // Adding the same pointer a second time leaves one registration, as the first test checks
        // with GetObserverCount.
        m_task.AddObserver(&m_a); // once only
    }
    TempArea m_area;
    zctest::ScratchDir m_dir;
    CZChange m_task;
    Recorder m_a;
};

} // namespace

TEST_F(Observers, ModifiedStateReachesObserversOnceUntilSaved)
{
    EXPECT_EQ(m_task.GetObserverCount(), 1);
    m_task.AddImpactedDevice("r1");
    m_task.AddImpactedDevice("r2");                 // already modified: no second call
    m_task.AddImpactedDevice("r2");                 // no change at all
    EXPECT_EQ(m_a.calls, (std::vector<std::string>{"modified"}));
    ASSERT_TRUE(m_task.Save());
    EXPECT_EQ(m_a.calls, (std::vector<std::string>{"modified", "saved"}));
    m_task.SetModified(true);
    m_task.SetModified(true); // explicit calls always notify
    EXPECT_EQ(m_a.calls.size(), 4u);
    // NotifyModify(false) sends the "saved" notification directly.
    m_task.NotifyModify(false);
    EXPECT_EQ(m_a.calls.back(), "saved");
}

TEST_F(Observers, ViewStateIsNotAnEdit)
{
    m_task.SetToDoLocation(TODO_BENCHMARK_BEFORE);
    m_task.UpdateProgress(30);
    m_task.SetCurSubPagePath(m_task.GetZMapInternalPath().unzipPath + "/p.page");
    EXPECT_TRUE(m_a.calls.empty());
    EXPECT_FALSE(m_task.IsModified());
    // m_progress is read directly. UpdateProgress keeps the value in range: 100 stays 100 and -500
    // becomes 0.
    EXPECT_DOUBLE_EQ(m_task.m_progress, 30.0);
    m_task.UpdateProgress(100);
    EXPECT_DOUBLE_EQ(m_task.m_progress, 100.0);
    m_task.UpdateProgress(-500);
    EXPECT_DOUBLE_EQ(m_task.m_progress, 0.0);
}

TEST_F(Observers, LockChanges)
{
    m_task.SetTaskLock(5);
    // 5 and 1 are both locked values, so only the first call reports "locked". That call also
    // reports "modified", and 0 then reports "unlocked" without a second "modified".
    m_task.SetTaskLock(1); // same lock
    m_task.SetTaskLock(0);
    EXPECT_EQ(m_a.calls, (std::vector<std::string>{"modified", "locked", "unlocked"}));
    EXPECT_EQ(m_task.GetTaskLock(), 0);
}

TEST_F(Observers, RemovedObserversAreNotCalled)
{
    Recorder b;
    m_task.AddObserver(&b);
    // The first observer removes the second during the notification.
    m_a.onModify = [&] { m_task.RemoveObserver(&b); };
    // Observer a removes b while being notified, and b then receives nothing from that
    // notification.
    m_task.SetModified(true);
    EXPECT_EQ(m_a.calls.size(), 1u);
    EXPECT_TRUE(b.calls.empty());
    m_task.RemoveObserver(&m_a);
    m_task.SetModified(false);
    EXPECT_EQ(m_a.calls.size(), 1u);
    // A null pointer is not registered: the count stays 0 after a and b were both removed.
    m_task.AddObserver(nullptr);
    EXPECT_EQ(m_task.GetObserverCount(), 0);
}

TEST_F(Observers, ChangesFromAWorkerThreadAreToldOnTheOwningThread)
{
    ASSERT_TRUE(m_task.AddDeviceToCategory("Change1", DEVICE_ROLE_CHANGE, "r1"));
    ASSERT_TRUE(m_task.Save());
    m_a.calls.clear();
    // After 200 rounds the sent count holds the last value written, 200, and the final status is
    // CONFIGLET_DONE.
    std::thread worker([&] {
        for (int i = 1; i <= 200; ++i) {
            m_task.SetCfgChgExecStatus(EXEC_STATUS_EXECUTING, "Change1", "r1");
            m_task.SetConfigExecCount(i, "Change1", "r1", CONFIG_TYPE_CONFIGLET);
        }
        m_task.SetCfgChgExecStatus(EXEC_STATUS_CONFIGLET_DONE, "Change1", "r1");
    });
    for (int i = 0; i < 200; ++i)
        (void)m_task.GetConfigLet("Change1", "r1"); // concurrent reads are safe
    worker.join();
    EXPECT_TRUE(m_a.calls.empty()); // never called on the worker thread
    EXPECT_TRUE(m_task.IsModified());
    EXPECT_EQ(m_task.GetConfigLet("Change1", "r1").GetConfigExecCnt(0), 200);
    EXPECT_EQ(m_task.GetConfigLet("Change1", "r1").GetExecuteStatus(), EXEC_STATUS_CONFIGLET_DONE);
    // The next change made on the owning thread brings the observers up to date.
    m_task.AddImpactedDevice("r9");
    EXPECT_EQ(m_a.calls, (std::vector<std::string>{"modified"}));
}
