// Operations of CZChange as the pages use them: devices, configlets, execution bookkeeping,
// benchmarks, review history, notes and unsafe names.
#include "CMCommonUtil.h"
#include "ModelTestUtil.h"
#include "TestUtil.h"
#include "ZChange.h"
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace modeltest;

namespace {

// Fixture used by most tests in this file: it creates a task file in a scratch folder and puts r1,
// r2, r3 and r4 into the change c1 as devices to be changed. A failed ASSERT inside SetUp stops
// the test before its body runs.
class Store : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_task.Create(m_dir.file("ops.zchange"), "ops", false));
        for (const char* d : {"r1", "r2", "r3", "r4"})
            ASSERT_TRUE(m_task.AddDeviceToCategory(c1, DEVICE_ROLE_CHANGE, d));
    }
    // Returns the configlet by value, so each call reads the state left by the previous step, and
    // edits to the returned object reach the task only through SetConfigLet.
    CConfigChange Cfg(const char* dev) { return m_task.GetConfigLet(c1, dev); }

    // The identifier that the first change of a created task carries, as NewUntitledTask checks.
    const QString c1 = QStringLiteral("Change1");
    // Members are built in declaration order and destroyed in reverse, so m_task is torn down
    // before the two folders declared above it.
    TempArea m_area;
    zctest::ScratchDir m_dir;
    CZChange m_task;
};

} // namespace

TEST_F(Store, DevicesPerRoleAndTheWholeTask)
{
    // Adding a device that is already in the role counts as success, not as an error.
    EXPECT_TRUE(m_task.AddDeviceToCategory(c1, DEVICE_ROLE_CHANGE, "r1")); // already there
    // This call and the next three are refused: roles 5 and 0, the unknown change Change7, and a
    // null device name.
    EXPECT_FALSE(m_task.AddDeviceToCategory(c1, 5, "x"));
    EXPECT_FALSE(m_task.AddDeviceToCategory(c1, 0, "x"));
    EXPECT_FALSE(m_task.AddDeviceToCategory("Change7", 1, "x"));
    EXPECT_FALSE(m_task.AddDeviceToCategory(c1, 1, QString()));
    ASSERT_TRUE(m_task.AddDeviceToCategory(c1, DEVICE_ROLE_ADD, "a1"));
    ASSERT_TRUE(m_task.AddImpactedDevice("r1")); // a device may stand in a category and be impacted
    DeviceSet set;
    ASSERT_TRUE(m_task.GetDeviceListByDeviceRole(c1, DEVICE_ROLE_CHANGE, set));
    EXPECT_EQ(set, (DeviceSet{"r1", "r2", "r3", "r4"}));
    // A role with no list fails and also empties the output set, so the caller never keeps the
    // devices from the earlier call.
    EXPECT_FALSE(m_task.GetDeviceListByDeviceRole(c1, 9, set));
    EXPECT_TRUE(set.empty());
    // The whole-task list holds the devices of every role, so a1 from the added role joins r1 to
    // r4.
    EXPECT_EQ(m_task.GetDeviceList(), (DeviceSet{"a1", "r1", "r2", "r3", "r4"}));
    // r1 is both impacted and in a role, yet the benchmark list still matches the device list with
    // no extra entry.
    EXPECT_EQ(m_task.GetBenchmarkDeviceList(), m_task.GetDeviceList());
    EXPECT_EQ(m_task.GetDeviceInfo(c1, "a1").GetDeviceRole(), DEVICE_ROLE_ADD);
    // An unknown device gives back an invalid info object rather than a failure.
    EXPECT_FALSE(m_task.GetDeviceInfo(c1, "zz").IsValid());

    // Interfaces only for devices to be changed; adding keeps order and drops duplicates.
    EXPECT_TRUE(m_task.AddInterfaceToDevice(c1, "r1", {"Gi0/2", "Gi0/1"}));
    // Only Gi0/3 is appended because Gi0/1 is already present, which leaves Gi0/2, Gi0/1, Gi0/3.
    EXPECT_TRUE(m_task.AddInterfaceToDevice(c1, "r1", {"Gi0/1", "Gi0/3"}));
    // a1 is in the added role, so interfaces for it are refused.
    EXPECT_FALSE(m_task.AddInterfaceToDevice(c1, "a1", {"Gi0/1"}));
    StringList ifs;
    ASSERT_TRUE(m_task.GetIfName(c1, "r1", ifs));
    EXPECT_EQ(ifs, (StringList{"Gi0/2", "Gi0/1", "Gi0/3"}));
    EXPECT_TRUE(m_task.RemoveInterfaceFromDevice(c1, "r1", {"Gi0/1"}));
    EXPECT_EQ(m_task.GetDeviceInfo(c1, "r1").GetInterfaceList(), (StringList{"Gi0/2", "Gi0/3"}));

    // Removing a device to be changed takes its interfaces and configlet with it.
    ASSERT_TRUE(m_task.BatchApplyConfigLet(c1, {"r1"}, "x", 1, 0, 0, 0));
    // The first removal succeeds; the second one fails because r1 is no longer in the role.
    ASSERT_TRUE(m_task.DelDeviceFromCategory(c1, DEVICE_ROLE_CHANGE, "r1"));
    EXPECT_FALSE(m_task.DelDeviceFromCategory(c1, DEVICE_ROLE_CHANGE, "r1"));
    // Adding r1 back checks that nothing of the old entry returns: it has no configlet lines and
    // no interfaces.
    ASSERT_TRUE(m_task.AddDeviceToCategory(c1, DEVICE_ROLE_CHANGE, "r1"));
    EXPECT_EQ(m_task.GetConfigLetCnt(c1, "r1"), 0);
    ASSERT_TRUE(m_task.GetIfName(c1, "r1", ifs));
    EXPECT_TRUE(ifs.empty());
    // Being impacted is kept apart from the roles, so r1 is still impacted after leaving and
    // rejoining the role; the second delete fails.
    EXPECT_TRUE(m_task.DelImpactedDevice("r1"));
    EXPECT_FALSE(m_task.DelImpactedDevice("r1"));
}

TEST_F(Store, BatchApplyConfigLet)
{
    // Overwrite one direction.
    ASSERT_TRUE(m_task.BatchApplyConfigLet(c1, {"r1", "r2"}, "a\r\nb\r\n", 1, 0, CONFIG_TYPE_CONFIGLET, 0));
    // A fourth argument of 1 replaces the lines. CRLF endings are split off, and the trailing line
    // break adds no empty last line, which gives exactly a and b.
    EXPECT_EQ(Cfg("r1").GetConfig(0), (StringList{"a", "b"}));
    // Direction 0 holds the configlet and direction 1 holds the rollback, so writing the configlet
    // left the rollback empty.
    EXPECT_TRUE(Cfg("r1").GetConfig(1).empty());
    // Append.
    ASSERT_TRUE(m_task.BatchApplyConfigLet(c1, {"r1"}, "c\n\n  \nd", 0, 0, CONFIG_TYPE_CONFIGLET, 0));
    // A fourth argument of 0 appends, and blank and whitespace-only lines are stored as written:
    // "c\n\n  \nd" adds c, "", "  " and d.
    EXPECT_EQ(Cfg("r1").GetConfig(0), (StringList{"a", "b", "c", "", "  ", "d"}));
    // Of the six stored lines, both "" and "  " count as blank, which leaves 4.
    EXPECT_EQ(m_task.GetConfigLetCnt(c1, "r1"), 4); // blank lines are not counted
    EXPECT_EQ(Cfg("r1").GetNonEmptyConfig(0), (StringList{"a", "b", "c", "d"}));
    // Rollback only.
    ASSERT_TRUE(m_task.BatchApplyConfigLet(c1, {"r1"}, "undo", 1, 0, CONFIG_TYPE_ROLLBACK, 0));
    EXPECT_EQ(Cfg("r1").GetConfig(1), StringList{"undo"});
    // Writing the rollback leaves the six configlet lines untouched.
    EXPECT_EQ(Cfg("r1").GetConfig(0).size(), 6u);
    // Clearing both directions, as "Clear Configlet and Rollback" does.
    ASSERT_TRUE(m_task.BatchApplyConfigLet(c1, {"r1", "r2"}, QString(), 1, 1, 0, 0));
    EXPECT_TRUE(Cfg("r1").GetConfig(0).empty());
    EXPECT_TRUE(Cfg("r1").GetConfig(1).empty());
    EXPECT_TRUE(Cfg("r2").GetConfig(0).empty());
    // A device that is not a device to be changed is skipped and reported.
    ASSERT_TRUE(m_task.AddDeviceToCategory(c1, DEVICE_ROLE_ADD, "new"));
    // The call reports false yet still writes r3: the eligible devices in a mixed list are
    // applied, and the added device gets no configlet at all.
    EXPECT_FALSE(m_task.BatchApplyConfigLet(c1, {"new", "r3"}, "x", 1, 0, 0, 0));
    EXPECT_EQ(Cfg("r3").GetConfig(0), StringList{"x"});
    EXPECT_FALSE(m_task.GetConfigLet(c1, "new").IsValid());
    // Type 7 is refused, and so is the unknown change in the next call.
    EXPECT_FALSE(m_task.BatchApplyConfigLet(c1, {"r3"}, "x", 1, 0, 7, 0));
    EXPECT_FALSE(m_task.BatchApplyConfigLet("Change9", {"r3"}, "x", 1, 0, 0, 0));

    // Editor text comes back as it went in.
    const QString text = "interface Gi0/1\r\n description uplink\r\n\r\n shutdown\r\n";
    // Joining the stored lines with CRLF rebuilds the text exactly, empty line included, because
    // the final CRLF made no extra element.
    ASSERT_TRUE(m_task.BatchApplyConfigLet(c1, {"r4"}, text, 1, 0, 0, 0));
    QString back;
    for (const QString& l : Cfg("r4").GetConfig(0))
        back += l + "\r\n";
    EXPECT_EQ(back, text);
}

TEST_F(Store, BatchApplyParsesThroughTheInstalledParser)
{
    // Without a parser the template goes through unchanged.
    ASSERT_TRUE(m_task.BatchApplyConfigLet(c1, {"r1"}, "hostname $name", 1, 0, 0, 1));
    EXPECT_EQ(Cfg("r1").GetConfig(0), StringList{"hostname $name"});

    CZChange* seen = nullptr;
    QString seenChange;
    // The hook records the task pointer and change id it receives and replaces $name with the
    // device name. It returns true, so its result is stored.
    CCMCommonUtil::SetParseExpHook([&](QString& result, const QString& tmpl, const QString& device, CZChange* change,
                                       const QString& changeId) {
        seen = change;
        seenChange = changeId;
        result = QString(tmpl).replace("$name", device);
        return true;
    });
    // The hook runs once per device, so r1 gets "hostname r1" and r2 gets "hostname r2".
    ASSERT_TRUE(m_task.BatchApplyConfigLet(c1, {"r1", "r2"}, "hostname $name", 1, 0, 0, 1));
    EXPECT_EQ(seen, &m_task);
    EXPECT_EQ(seenChange, c1); // the change being applied, not one the parser would guess
    EXPECT_EQ(Cfg("r1").GetConfig(0), StringList{"hostname r1"});
    EXPECT_EQ(Cfg("r2").GetConfig(0), StringList{"hostname r2"});
    // The parse flag off leaves the text alone even with a parser installed.
    ASSERT_TRUE(m_task.BatchApplyConfigLet(c1, {"r3"}, "hostname $name", 1, 0, 0, 0));
    EXPECT_EQ(Cfg("r3").GetConfig(0), StringList{"hostname $name"});
    QString preview;
    // ParseExp is called directly with no change id and still reaches the installed hook, which
    // gives "x r9".
    EXPECT_TRUE(CCMCommonUtil::ParseExp(preview, "x $name", "r9", &m_task));
    EXPECT_EQ(preview, "x r9");
    // The hook is set through a static call, so it is cleared here to keep it out of later tests.
    CCMCommonUtil::SetParseExpHook(nullptr);
}

TEST_F(Store, SentCountsAndStatusesOfRuns)
{
    // The configlet holds l1, l2, a blank line and l3; the rollback holds u1 and u2.
    ASSERT_TRUE(m_task.BatchApplyConfigLet(c1, {"r1"}, "l1\nl2\n\nl3", 1, 0, CONFIG_TYPE_CONFIGLET, 0));
    ASSERT_TRUE(m_task.BatchApplyConfigLet(c1, {"r1"}, "u1\nu2", 1, 0, CONFIG_TYPE_ROLLBACK, 0));

    // An interrupted configlet run resumes after the last line sent.
    ASSERT_TRUE(m_task.SetConfigExecCount(2, c1, "r1", CONFIG_TYPE_CONFIGLET));
    ASSERT_TRUE(m_task.SetCfgChgExecStatus(EXEC_STATUS_CONFIGLET_INCOMPLETE, c1, "r1"));
    // After an incomplete run, the reset clears the status to NONE but keeps the count at 2, so
    // the next run starts at the third line.
    ASSERT_TRUE(m_task.ResetExecuteStatus(c1, "r1"));
    EXPECT_EQ(Cfg("r1").GetExecuteStatus(), EXEC_STATUS_NONE);
    EXPECT_EQ(Cfg("r1").GetConfigExecCnt(0), 2);

    // A finished pass starts over at the next run.
    ASSERT_TRUE(m_task.SetConfigExecCount(3, c1, "r1", CONFIG_TYPE_CONFIGLET));
    ASSERT_TRUE(m_task.SetCfgChgExecStatus(EXEC_STATUS_CONFIGLET_DONE, c1, "r1"));
    // After a completed run, the same reset drops the count to 0.
    ASSERT_TRUE(m_task.ResetExecuteStatus(c1, "r1"));
    EXPECT_EQ(Cfg("r1").GetConfigExecCnt(0), 0);

    // Sending the rollback voids the configlet's progress, and the other way round.
    ASSERT_TRUE(m_task.SetConfigExecCount(2, c1, "r1", CONFIG_TYPE_CONFIGLET));
    // Only one direction keeps progress: setting the rollback count to 1 wipes the configlet count
    // of 2.
    ASSERT_TRUE(m_task.SetConfigExecCount(1, c1, "r1", CONFIG_TYPE_ROLLBACK));
    EXPECT_EQ(Cfg("r1").GetConfigExecCnt(0), 0);
    EXPECT_EQ(Cfg("r1").GetConfigExecCnt(1), 1);

    // Editing a direction's lines makes it to be sent anew.
    ASSERT_TRUE(m_task.BatchApplyConfigLet(c1, {"r1"}, "u3", 0, 0, CONFIG_TYPE_ROLLBACK, 0));
    EXPECT_EQ(Cfg("r1").GetConfigExecCnt(1), 0);

    // The single-device editor resets the status of an edited configlet.
    ASSERT_TRUE(m_task.SetCfgChgExecStatus(EXEC_STATUS_CONFIGLET_DONE, c1, "r1"));
    // The status is changed on a copy and only takes effect once SetConfigLet stores it.
    CConfigChange cfg = Cfg("r1");
    cfg.SetExecuteStatus(EXEC_STATUS_NONE);
    ASSERT_TRUE(m_task.SetConfigLet(cfg, c1, "r1"));
    EXPECT_EQ(Cfg("r1").GetExecuteStatus(), EXEC_STATUS_NONE);

    // Statuses 9 and -1 are out of range, 2 is not a direction, and an unknown device is refused
    // by both calls.
    EXPECT_FALSE(m_task.SetCfgChgExecStatus(9, c1, "r1"));
    EXPECT_FALSE(m_task.SetCfgChgExecStatus(-1, c1, "r1"));
    EXPECT_FALSE(m_task.SetConfigExecCount(1, c1, "r1", 2));
    EXPECT_FALSE(m_task.SetCfgChgExecStatus(1, c1, "nobody"));
    EXPECT_FALSE(m_task.ResetExecuteStatus(c1, "nobody"));
}

TEST(StatusText, EveryStatusHasItsOwnText)
{
    // Texts are gathered in a set, so two equal texts would merge and the size would fall below
    // kExecuteStatusCount.
    std::set<QString> texts;
    for (int s = 0; s < kExecuteStatusCount; ++s) {
        const QString t = CConfigChange::GetExecuteStatusText(s);
        EXPECT_FALSE(t.isEmpty());
        texts.insert(t);
    }
    EXPECT_EQ(texts.size(), static_cast<size_t>(kExecuteStatusCount)); // the execute page compares texts
    // Codes past either end map to "Unknown" instead of failing.
    EXPECT_EQ(CConfigChange::GetExecuteStatusText(9), "Unknown");
    EXPECT_EQ(CConfigChange::GetExecuteStatusText(-1), "Unknown");
}

TEST_F(Store, ExecutionOrderMoves)
{
    // Each case gives the direction, the start index, the block length, the expected result and
    // the order after the move, starting from r1 r2 r3 r4.
    struct Case {
        const char* label;
        bool forward;
        int first, count;
        bool ok;
        StringList after;
    };
    // For example, "up a block" moves r3 and r4 (start 2, length 2) ahead of r2, giving r1 r3 r4
    // r2. In "down at the bottom", that block is already last, so the move is refused and the
    // order is kept.
    const Case cases[] = {
        {"up one", true, 1, 1, true, {"r2", "r1", "r3", "r4"}},
        {"up a block", true, 2, 2, true, {"r1", "r3", "r4", "r2"}},
        {"up at the top", true, 0, 2, false, {"r1", "r2", "r3", "r4"}},
        {"down one", false, 0, 1, true, {"r2", "r1", "r3", "r4"}},
        {"down a block", false, 1, 2, true, {"r1", "r4", "r2", "r3"}},
        {"down at the bottom", false, 2, 2, false, {"r1", "r2", "r3", "r4"}},
        {"out of range", false, 3, 5, false, {"r1", "r2", "r3", "r4"}},
        {"empty block", true, 1, 0, false, {"r1", "r2", "r3", "r4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets a new untitled task, so the moves of one case do not carry into the next.
        CZChange t;
        ASSERT_TRUE(t.Create(QString(), QString(), true));
        // The devices are added in shuffled order, yet the execution list starts as r1 r2 r3 r4,
        // as the next check shows.
        for (const char* d : {"r4", "r2", "r3", "r1"})
            t.AddDeviceToCategory(c1, 1, d);
        EXPECT_EQ(t.GetDevListOfExecSetting(c1), (StringList{"r1", "r2", "r3", "r4"}));
        const bool ok = c.forward ? t.MoveDevicesForward(c1, c.first, c.count) : t.MoveDevicesBackward(c1, c.first, c.count);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(t.GetDevListOfExecSetting(c1), c.after);
    }
    // Devices added later go to the end; removed ones leave the order.
    ASSERT_TRUE(m_task.MoveDevicesBackward(c1, 0, 1)); // r2 r1 r3 r4
    // r0 lands at the end, after r4, rather than being sorted in.
    ASSERT_TRUE(m_task.AddDeviceToCategory(c1, 1, "r0"));
    // Removing r3 keeps the others in their relative order.
    ASSERT_TRUE(m_task.DelDeviceFromCategory(c1, 1, "r3"));
    EXPECT_EQ(m_task.GetDevListOfExecSetting(c1), (StringList{"r2", "r1", "r4", "r0"}));
    EXPECT_EQ(m_task.GetCfgChgListOfExecSetting(), m_task.GetConfigChangeList());
}

TEST_F(Store, BenchmarksAroundExecutions)
{
    // Benchmarks B at 1, 3, 5 and 8 o'clock; executions E at 2, 4 and 7 o'clock.
    for (int h : {5, 1, 8, 3}) {
        CBenchmarkInfo b;
        b.SetDataFolderName(QString("bm%1").arg(h));
        ASSERT_TRUE(m_task.AddBenchmarkInfo(b, Utc(2024, 5, 1, h, 0, 0), QString()));
    }
    for (int h : {7, 2, 4}) {
        CExecuteHistory e;
        e.SetStartTime(Utc(2024, 5, 1, h, 0, 0));
        ASSERT_TRUE(m_task.AddNewExecuteNode(e));
    }
    ASSERT_EQ(m_task.GetBenchmarkTime().size(), 4u);
    EXPECT_EQ(m_task.GetBenchmarkTime().front(), Utc(2024, 5, 1, 1, 0, 0)); // oldest first
    EXPECT_EQ(m_task.GetExecuteTime(), (std::vector<SYSTEMTIME>{Utc(2024, 5, 1, 2, 0, 0), Utc(2024, 5, 1, 4, 0, 0), Utc(2024, 5, 1, 7, 0, 0)}));

    const SYSTEMTIME none{};
    struct Case {
        int exec;
        SYSTEMTIME before, after;
    };
    // "before" is the latest benchmark earlier than the execution. "after" is the latest benchmark
    // before the next execution: for the execution at 4 these are 3 and 5. With no later
    // execution, as at 7, "after" is the latest benchmark after it, 8.
    const Case cases[] = {
        {2, Utc(2024, 5, 1, 1, 0, 0), Utc(2024, 5, 1, 3, 0, 0)}, // bounded by the next execution
        {4, Utc(2024, 5, 1, 3, 0, 0), Utc(2024, 5, 1, 5, 0, 0)},
        {7, Utc(2024, 5, 1, 5, 0, 0), Utc(2024, 5, 1, 8, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exec);
        SYSTEMTIME before, after;
        EXPECT_TRUE(m_task.GetCmpBnchmrkByExecTm(Utc(2024, 5, 1, c.exec, 0, 0), before, after));
        EXPECT_EQ(before, c.before);
        EXPECT_EQ(after, c.after);
    }
    SYSTEMTIME next;
    // The execution after 2 is 4; nothing follows 7, so the second call fails.
    EXPECT_TRUE(m_task.GetNextExecuteTime(Utc(2024, 5, 1, 2, 0, 0), next));
    EXPECT_EQ(next, Utc(2024, 5, 1, 4, 0, 0));
    EXPECT_FALSE(m_task.GetNextExecuteTime(Utc(2024, 5, 1, 7, 0, 0), next));
    // Between 4 and 7 lies the benchmark at 5. Between 5 and 7 there is none, because 5 is an end.
    EXPECT_TRUE(m_task.IsBenchmarkBetween(Utc(2024, 5, 1, 4, 0, 0), Utc(2024, 5, 1, 7, 0, 0)));
    EXPECT_FALSE(m_task.IsBenchmarkBetween(Utc(2024, 5, 1, 5, 0, 0), Utc(2024, 5, 1, 7, 0, 0)));
    EXPECT_FALSE(m_task.IsBenchmarkBetween(Utc(2024, 5, 1, 3, 0, 0), Utc(2024, 5, 1, 5, 0, 0))); // ends excluded

    // Without a later execution, the latest benchmark after it wins; without any, invalid.
    ASSERT_TRUE(m_task.DelExecuteNode(Utc(2024, 5, 1, 4, 0, 0)));
    EXPECT_FALSE(m_task.DelExecuteNode(Utc(2024, 5, 1, 4, 0, 0)));
    SYSTEMTIME before, after;
    EXPECT_TRUE(m_task.GetCmpBnchmrkByExecTm(Utc(2024, 5, 1, 2, 0, 0), before, after));
    EXPECT_EQ(after, Utc(2024, 5, 1, 5, 0, 0)); // between 2 and 7: the latest of 3 and 5
    // At 0:30 no benchmark is earlier, so the call fails and clears "before", yet "after" is still
    // filled.
    EXPECT_FALSE(m_task.GetCmpBnchmrkByExecTm(Utc(2024, 5, 1, 0, 30, 0), before, after));
    EXPECT_EQ(before, none);
    EXPECT_EQ(after, Utc(2024, 5, 1, 1, 0, 0)); // bounded by the execution at 2
    EXPECT_TRUE(m_task.GetCmpBnchmrkByExecTm(Utc(2024, 5, 1, 7, 30, 0), before, after));
    EXPECT_EQ(before, Utc(2024, 5, 1, 5, 0, 0));
    EXPECT_EQ(after, Utc(2024, 5, 1, 8, 0, 0));

    // Data folders of benchmarks.
    SYSTEMTIME t;
    // A bare folder name works, and so does a full path under the task's data folder; a path
    // elsewhere and an unknown name do not.
    EXPECT_TRUE(m_task.GetBnchmrkTmByDtFldrNm("bm3", t));
    EXPECT_EQ(t, Utc(2024, 5, 1, 3, 0, 0));
    EXPECT_TRUE(m_task.GetBnchmrkTmByDtFldrNm(m_task.GetChangeDataFolderPath() + "/bm8", t));
    EXPECT_EQ(t, Utc(2024, 5, 1, 8, 0, 0));
    EXPECT_FALSE(m_task.GetBnchmrkTmByDtFldrNm("/elsewhere/bm8", t)); // not a folder of this task
    EXPECT_FALSE(m_task.GetBnchmrkTmByDtFldrNm("bm9", t));
    // The path lookup needs an exact benchmark time; 6 o'clock has none, so the result is empty.
    EXPECT_EQ(m_task.GetSpecificDataFolderPathByTm(Utc(2024, 5, 1, 5, 0, 0)), m_task.GetChangeDataFolderPath() + "/bm5");
    EXPECT_TRUE(m_task.GetSpecificDataFolderPathByTm(Utc(2024, 5, 1, 6, 0, 0)).isEmpty());
    // Two benchmarks into one folder: the later one owns it.
    CBenchmarkInfo again;
    again.SetDataFolderName("bm3");
    // The benchmark at 9 reuses bm3, so bm3 now maps to 9 instead of 3.
    ASSERT_TRUE(m_task.AddBenchmarkInfo(again, Utc(2024, 5, 1, 9, 0, 0), QString()));
    EXPECT_TRUE(m_task.GetBnchmrkTmByDtFldrNm("bm3", t));
    EXPECT_EQ(t, Utc(2024, 5, 1, 9, 0, 0));
    EXPECT_TRUE(m_task.HasBenchmarkExisted());
    // A default-built time is refused as a benchmark time.
    EXPECT_FALSE(m_task.AddBenchmarkInfo(again, none, QString()));
}

TEST_F(Store, BenchmarkRecordsKeepTheirLogs)
{
    // The logs folder has a file at the top and one in a subfolder; only the top-level file is
    // copied.
    const QString logs = m_dir.file("run-logs");
    ASSERT_TRUE(zctest::WriteAll(logs + "/r1.log", "r1 log"));
    ASSERT_TRUE(zctest::WriteAll(logs + "/sub/ignored.log", "nested"));
    // The time carries milliseconds, and the same time turned into text by
    // TransformSystimeToString is the key for the log path.
    const SYSTEMTIME t = Utc(2024, 6, 1, 10, 0, 0, 250);
    CBenchmarkInfo b;
    b.SetSummary("s");
    b.SetStartTime(Utc(2000, 1, 1, 0, 0, 0)); // the store sets the given start time
    ASSERT_TRUE(m_task.AddBenchmarkInfo(b, t, logs));
    const QString logFile = m_task.GetBenchmarkInfoLogFilePath(CCMCommonUtil::TransformSystimeToString(t), "r1");
    EXPECT_EQ(zctest::ReadAll(logFile), QByteArray("r1 log"));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(logFile).absolutePath() + "/sub"));
    CBenchmarkInfo got;
    ASSERT_TRUE(m_task.GetBenchmarkInfo(t, got));
    EXPECT_EQ(got.GetStartTime(), t);
    EXPECT_EQ(got.GetSummary(), "s");
    // Deleting the benchmark removes its copied logs too; a second delete fails, and no benchmark
    // remains.
    ASSERT_TRUE(m_task.DeleteBenchmarkInfo(t));
    EXPECT_FALSE(QFileInfo::exists(logFile));
    EXPECT_FALSE(m_task.GetBenchmarkInfo(t, got));
    EXPECT_FALSE(m_task.DeleteBenchmarkInfo(t));
    EXPECT_FALSE(m_task.HasBenchmarkExisted());
}

TEST_F(Store, BenchmarkPlan)
{
    ASSERT_TRUE(m_task.AddImpactedDevice("imp"));
    // A newly impacted device already has the configuration-file retrieval in its plan.
    const CBenchmarkCommand fresh = m_task.GetBenchmarkCommand("imp");
    EXPECT_EQ(fresh.GetCommandList(BENCHMARK_KIND_RETRIEVAL), StringList{kRetrieveConfigFileText});
    // Commands are compared without regard to case, so "SHOW IP ARP" is dropped as a duplicate,
    // and adding "show ip arp" again still succeeds.
    ASSERT_TRUE(m_task.AddBenchmarkCommand({"show ip arp", "SHOW IP ARP", "show clock"}, "imp", BENCHMARK_KIND_CLI));
    ASSERT_TRUE(m_task.AddBenchmarkCommand({"show ip arp"}, "imp", BENCHMARK_KIND_CLI));
    EXPECT_EQ(m_task.GetBenchmarkCommand("imp").GetCommandList(0), (StringList{"show ip arp", "show clock"}));
    EXPECT_FALSE(m_task.AddBenchmarkCommand({"x"}, "stranger", 0)); // not a device of the task
    EXPECT_FALSE(m_task.AddBenchmarkCommand({"x"}, "imp", 3));
    // The configuration-file retrieval is never removed.
    EXPECT_FALSE(m_task.DelBenchmarkCommand(kRetrieveConfigFileText, "imp", BENCHMARK_KIND_RETRIEVAL));
    // Deletion also ignores case: "SHOW CLOCK" removes "show clock", so the next delete finds
    // nothing.
    EXPECT_TRUE(m_task.DelBenchmarkCommand("SHOW CLOCK", "imp", BENCHMARK_KIND_CLI));
    EXPECT_FALSE(m_task.DelBenchmarkCommand("show clock", "imp", BENCHMARK_KIND_CLI));
    const CBenchmarkCommand plan = m_task.GetBenchmarkCommand("imp");
    EXPECT_EQ(plan.GetCommandList(0), StringList{"show ip arp"});
    EXPECT_EQ(plan.GetCommandList(2), StringList{kRetrieveConfigFileText});
    // The two commands left are show ip arp and the retrieval entry.
    EXPECT_EQ(plan.GetCount(), 2);
}

TEST_F(Store, ReviewHistory)
{
    CReviewHistory h;
    CReviewTask t;
    t.SetTaskName("Audit");
    t.SetCreateTime(Utc(2024, 1, 1, 1, 0, 0));
    CReviewTaskState s;
    s.SetTime(Utc(2024, 1, 1, 2, 0, 0));
    t.AddState(s);
    s.SetTime(Utc(2024, 1, 1, 3, 0, 0));
    t.AddState(s);
    // The task has a create time of 1 and states at 2 and 3; the combined time list below has
    // those three entries.
    h.AddReviewSummaryItem(t);
    EXPECT_EQ(h.GetAllStateTimesByTaskTM(Utc(2024, 1, 1, 1, 0, 0)).size(), 2u);
    EXPECT_EQ(t.GetTaskAndStateTime().size(), 3u);
    // The modified flag is raised only when the stored summary differs from the new one.
    m_task.SetModified(false);
    m_task.SetReviewSummary(h);
    EXPECT_TRUE(m_task.IsModified());
    m_task.SetModified(false);
    m_task.SetReviewSummary(h); // the same history again is no edit
    EXPECT_FALSE(m_task.IsModified());

    // A state's time removes only that state. The task's create time at 377 removes the task
    // together with its states, so time 3 is no longer found.
    EXPECT_TRUE(m_task.DelTaskOrState(Utc(2024, 1, 1, 2, 0, 0)));
    EXPECT_EQ(m_task.GetReviewSummary().GetAllStateTimesByTaskTM(Utc(2024, 1, 1, 1, 0, 0)),
              std::vector<SYSTEMTIME>{Utc(2024, 1, 1, 3, 0, 0)});
    EXPECT_TRUE(m_task.DelTaskOrState(Utc(2024, 1, 1, 1, 0, 0)));
    EXPECT_EQ(m_task.GetReviewSummary().GetCount(), 0);
    EXPECT_FALSE(m_task.DelTaskOrState(Utc(2024, 1, 1, 3, 0, 0)));
}

TEST_F(Store, NotesAndLog)
{
    const QString p1 = m_task.GetNotePathByTypeAndChangeName(NOTE_TYPE_CHANGE, c1);
    const QString p2 = m_task.GetNotePathByTypeAndChangeName(NOTE_TYPE_ADDED_DEVICES, c1);
    // The impacted-device note ignores the change name, so the task has one such path whatever
    // name is given.
    const QString p6 = m_task.GetNotePathByTypeAndChangeName(NOTE_TYPE_IMPACTED_DEVICES, QString());
    EXPECT_NE(p1, p2);
    EXPECT_EQ(p6, m_task.GetNotePathByTypeAndChangeName(NOTE_TYPE_IMPACTED_DEVICES, "ignored"));
    for (const QString& p : {p1, p2, p6})
        EXPECT_TRUE(p.startsWith(m_task.GetWorkingFolder() + "/"));
    // Types 0 and 7 have no note path.
    EXPECT_TRUE(m_task.GetNotePathByTypeAndChangeName(0, c1).isEmpty());
    EXPECT_TRUE(m_task.GetNotePathByTypeAndChangeName(7, c1).isEmpty());
    QString text;
    EXPECT_FALSE(CCMCommonUtil::GetContentByPath(text, p1)); // no note yet
    ASSERT_TRUE(CCMCommonUtil::CopyContentTo("{\\rtf1 hi}", p1));
    ASSERT_TRUE(CCMCommonUtil::GetContentByPath(text, p1));
    EXPECT_EQ(text, "{\\rtf1 hi}");
    // Deleting a change removes its notes.
    const QString c2 = m_task.AddNewConfigChange("two");
    ASSERT_TRUE(CCMCommonUtil::CopyContentTo("x", m_task.GetNotePathByTypeAndChangeName(3, c2)));
    ASSERT_TRUE(m_task.DeleteConfigChange(c2));
    EXPECT_FALSE(QFileInfo::exists(m_task.GetNotePathByTypeAndChangeName(3, c2)));

    // Device notes: writing the same content again is not an edit.
    ASSERT_TRUE(m_task.SetDeviceNote("r1", "{\\rtf1 note}"));
    m_task.SetModified(false);
    // SetDeviceNote compares with the stored content, so writing the same text leaves the modified
    // flag clear.
    ASSERT_TRUE(m_task.SetDeviceNote("r1", "{\\rtf1 note}"));
    EXPECT_FALSE(m_task.IsModified());
    ASSERT_TRUE(m_task.SetDeviceNote("r1", "{\\rtf1 changed}"));
    EXPECT_TRUE(m_task.IsModified());
    EXPECT_EQ(zctest::ReadAll(m_task.GetDeviceNotePath("r1")), QByteArray("{\\rtf1 changed}"));

    m_task.SetModified(false);
    m_task.AddTaskNote("{\\rtf1 t}");
    EXPECT_TRUE(m_task.IsModified());
    EXPECT_EQ(m_task.GetTaskNote(), "{\\rtf1 t}");

    // The log is appended rather than replaced, and non-ASCII text is stored as UTF-8, as the
    // expected bytes show.
    ASSERT_TRUE(m_task.AppendExecuteLog("one\n"));
    ASSERT_TRUE(m_task.AppendExecuteLog("two ü\n"));
    EXPECT_EQ(zctest::ReadAll(m_task.GetExecuteLogPath()), QByteArray("one\ntwo \xc3\xbc\n"));
}

TEST_F(Store, UnsafeNamesNeverLeaveTheTaskFolder)
{
    // A listing of the scratch folder is taken before the loop and compared after it, to show that
    // no call created anything next to the task.
    const QString before = QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(',');
    // The names cover parent references, both kinds of separator, an absolute path, an empty name
    // and a line break. Each one must give an empty path or a failure.
    for (const char* raw : {"../x", "..", ".", "a/b", "a\\b", "/etc/passwd", "", "line\nbreak"}) {
        const QString bad = QString::fromUtf8(raw);
        SCOPED_TRACE(raw);
        EXPECT_TRUE(m_task.GetDeviceNotePath(bad).isEmpty());
        EXPECT_FALSE(m_task.SetDeviceNote(bad, "x"));
        EXPECT_TRUE(m_task.GetNotePathByTypeAndChangeName(NOTE_TYPE_CHANGE, bad).isEmpty());
        EXPECT_TRUE(m_task.GetSpecificDataFolderPathByName(bad).isEmpty());
        EXPECT_TRUE(m_task.GetBenchmarkInfoLogFilePath(bad, "r1").isEmpty());
        EXPECT_TRUE(m_task.GetBenchmarkInfoLogFilePath("2024-01-01_00-00-00.000", bad).isEmpty());
        EXPECT_TRUE(CCMCommonUtil::GetCfgPathInCurBaseline(bad).isEmpty());
    }
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(','), before);
    // Checks that "../x" did not create anything beside the working folder.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(m_task.GetWorkingFolder()).absolutePath() + "/x"));
    // Ordinary odd names are fine and stay inside.
    for (const char* ok : {"core 1", "sw..1", "ä-switch"}) {
        const QString p = m_task.GetDeviceNotePath(QString::fromUtf8(ok));
        EXPECT_TRUE(p.startsWith(m_task.GetWorkingFolder() + "/notes/")) << ok;
    }
}

TEST(CommonUtilFiles, CopyDeleteAndTempFolders)
{
    TempArea area;
    zctest::ScratchDir dir;
    ASSERT_TRUE(zctest::WriteAll(dir.file("a.txt"), "alpha"));
    // CopyTo creates the missing folder "deep" for the target.
    EXPECT_TRUE(CCMCommonUtil::CopyTo(dir.file("a.txt"), dir.file("deep/b.txt")));
    EXPECT_EQ(zctest::ReadAll(dir.file("deep/b.txt")), QByteArray("alpha"));
    ASSERT_TRUE(zctest::WriteAll(dir.file("a.txt"), "beta"));
    EXPECT_TRUE(CCMCommonUtil::CopyTo(dir.file("a.txt"), dir.file("deep/b.txt"))); // replaces
    EXPECT_EQ(zctest::ReadAll(dir.file("deep/b.txt")), QByteArray("beta"));
    // A missing source, a folder as source and a link as source are all refused.
    EXPECT_FALSE(CCMCommonUtil::CopyTo(dir.file("missing.txt"), dir.file("c.txt")));
    EXPECT_FALSE(CCMCommonUtil::CopyTo(dir.path(), dir.file("c.txt")));
    ASSERT_TRUE(QFile::link(dir.file("a.txt"), dir.file("link.txt")));
    EXPECT_FALSE(CCMCommonUtil::CopyTo(dir.file("link.txt"), dir.file("c.txt")));

    // Deleting a folder that holds a link removes the link, not its target.
    ASSERT_TRUE(QFile::link(dir.file("a.txt"), dir.file("deep/to-a")));
    EXPECT_TRUE(CCMCommonUtil::DeleteByPath(dir.file("deep")));
    EXPECT_FALSE(QFileInfo::exists(dir.file("deep")));
    EXPECT_EQ(zctest::ReadAll(dir.file("a.txt")), QByteArray("beta"));
    // Deleting a path that does not exist counts as success, but an empty path fails.
    EXPECT_TRUE(CCMCommonUtil::DeleteByPath(dir.file("never-there")));
    EXPECT_FALSE(CCMCommonUtil::DeleteByPath(QString()));

    // Each call makes a new, empty folder inside the TempArea path.
    const QString t1 = CCMCommonUtil::GetTempDirectory();
    const QString t2 = CCMCommonUtil::GetTempDirectory();
    EXPECT_NE(t1, t2);
    EXPECT_TRUE(QFileInfo(t1).isDir());
    EXPECT_TRUE(t1.startsWith(QDir(area.path()).absolutePath()));
    EXPECT_TRUE(QDir(t1).isEmpty());

    // The preset text is cleared when the read fails, and a folder path fails as well.
    QString text = "stale";
    EXPECT_FALSE(CCMCommonUtil::GetContentByPath(text, dir.file("nothing")));
    EXPECT_TRUE(text.isEmpty());
    EXPECT_FALSE(CCMCommonUtil::GetContentByPath(text, dir.path()));
    EXPECT_FALSE(CCMCommonUtil::CopyContentTo("x", QString()));
}

TEST(CommonUtilHooks, DialogsWithoutAndWithHandlers)
{
    // With no hook installed, the dialog returns false and empties the output, dropping the stale
    // entry.
    std::set<LinkEntry> chosen{{"stale", "x"}};
    EXPECT_FALSE(CCMCommonUtil::ShowSelectDeviceAndInterface(chosen));
    EXPECT_TRUE(chosen.empty());
    // Once a hook is installed, its return value and output become the result.
    CCMCommonUtil::SetSelectDeviceAndInterfaceHook([](std::set<LinkEntry>& out) {
        out.insert({"r1", "Gi0/1"});
        return true;
    });
    EXPECT_TRUE(CCMCommonUtil::ShowSelectDeviceAndInterface(chosen));
    EXPECT_EQ(chosen, (std::set<LinkEntry>{{"r1", "Gi0/1"}}));
    CCMCommonUtil::SetSelectDeviceAndInterfaceHook(nullptr);

    StringList devices{"stale"};
    // The import dialog follows the same rule: no hook gives false and an empty list.
    EXPECT_FALSE(CCMCommonUtil::ShowImportDlg(devices));
    EXPECT_TRUE(devices.empty());
    CCMCommonUtil::SetImportDlgHook([](StringList& out) {
        out = {"a", "b"};
        return true;
    });
    EXPECT_TRUE(CCMCommonUtil::ShowImportDlg(devices));
    EXPECT_EQ(devices, (StringList{"a", "b"}));
    CCMCommonUtil::SetImportDlgHook(nullptr);
}
