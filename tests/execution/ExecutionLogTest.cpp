// The execution log: header format and pattern, the per-device view with the history filter,
// and the export with local times. The tests run with TZ=Europe/Berlin (the test main sets it).
#include "execution/ExecutionLog.h"

#include "CMCommonUtil.h"
#include "ModelTypes.h"
#include "TestUtil.h"
#include "WinTypes.h"

#include <gtest/gtest.h>

namespace {

// Builds a SYSTEMTIME field by field and leaves wDayOfWeek zero. The tests treat these values as
// UTC: headers carry them unchanged, and the device view and the export show them shifted to
// Berlin time.
SYSTEMTIME Utc(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(y);
    t.wMonth = static_cast<WORD>(mo);
    t.wDay = static_cast<WORD>(d);
    t.wHour = static_cast<WORD>(h);
    t.wMinute = static_cast<WORD>(mi);
    t.wSecond = static_cast<WORD>(s);
    t.wMilliseconds = static_cast<WORD>(ms);
    return t;
}

// Wraps MakeLogHeader with the direction defaulting to CONFIG_TYPE_CONFIGLET. The result ends in a
// newline, so blocks built by concatenating headers and bodies start each header on a line of its
// own.
std::string Header(const char* device, const char* change, const SYSTEMTIME& t, int dir = CONFIG_TYPE_CONFIGLET)
{
    return execlog::MakeLogHeader(device, change, dir, t).toStdString();
}

TEST(ExecutionLog, HeaderFormat)
{
    // The time is written as given, not converted to local time. Every field is zero-padded, so
    // year 987 prints as 0987, and CONFIG_TYPE_ROLLBACK prints as "Rollback".
    EXPECT_EQ(Header("R1", "Change1", Utc(2024, 3, 7, 9, 5, 2)), "/#/#/#/ R1 Change1 2024-03-07 09:05:02 Configlet\n");
    EXPECT_EQ(Header("core-sw.lab", "Change12", Utc(987, 12, 31, 23, 59, 59), CONFIG_TYPE_ROLLBACK),
              "/#/#/#/ core-sw.lab Change12 0987-12-31 23:59:59 Rollback\n");
}

TEST(ExecutionLog, HeaderPattern)
{
    // Each case gives a line, whether ParseHeader must accept it, and the device and change id it
    // must report. A trailing carriage return is still accepted, while an unpadded date, ordinary
    // device output and an empty line are not.
    const struct {
        std::string line;
        bool recognised;
        const char* device;
        const char* change;
    } cases[] = {
        {"/#/#/#/ R1 Change1 2024-03-07 09:05:02 Configlet", true, "R1", "Change1"},
        {"/#/#/#/ core-sw.lab Change_2 2024-03-07 09:05:02 Rollback\r", true, "core-sw.lab", "Change_2"},
        {"/#/#/#/ core sw Change1 2024-03-07 09:05:02 Configlet", false, "", ""},   // blank in the device name
        {"/#/#/#/ R1 Change-1 2024-03-07 09:05:02 Configlet", false, "", ""},       // non-word change id
        {"/#/#/#/ R1 Change1 2024-3-7 09:05:02 Configlet", false, "", ""},
        {"R1#show clock", false, "", ""},
        {"", false, "", ""},
    };
    for (const auto& c : cases) {
        execlog::CLogHeader h;
        // ASSERT stops at the first wrong verdict, so the field checks never run against a header
        // that was parsed when it should not have been.
        ASSERT_EQ(execlog::ParseHeader(c.line, h), c.recognised) << c.line;
        if (!c.recognised)
            continue;
        EXPECT_EQ(h.device, c.device);
        EXPECT_EQ(h.changeId, c.change);
        // timeBegin and timeEnd are offsets into the line. For "/#/#/#/ R1 Change1 " the time
        // starts at 8 + 3 + 8 = 19 and ends 19 characters later, at 38.
        EXPECT_EQ(c.line.substr(h.timeBegin, h.timeEnd - h.timeBegin), "2024-03-07 09:05:02");
    }
}

// Every Write goes to the same execute.log in a fresh scratch folder, so each call replaces what
// the previous one wrote, and it returns the path for the function under test.
class ExecutionLogFile : public ::testing::Test {
protected:
    QString Write(const std::string& text)
    {
        const QString path = m_dir.file("execute.log");
        // EXPECT is used because gtest's ASSERT cannot appear in a function that returns a value.
        // A failed write is reported and the path is still returned.
        EXPECT_TRUE(zctest::WriteAll(path, QByteArray::fromStdString(text)));
        return path;
    }
    zctest::ScratchDir m_dir;
};

TEST_F(ExecutionLogFile, DeviceViewTakesTheBlocksOfOneDeviceAndChange)
{
    // Four blocks: R1/Change1, then R2/Change1 and R1/Change2 as decoys, then R1/Change1 again.
    // The marker text in the middle of the last body must stay body text rather than start a
    // block.
    const std::string log = Header("R1", "Change1", Utc(2024, 6, 1, 10, 0, 0)) + "R1#conf t\r\nR1(config)#\n\n\n\n" +
                            Header("R2", "Change1", Utc(2024, 6, 1, 10, 0, 5)) + "R2#conf t\r\n\n\n\n\n" +
                            Header("R1", "Change2", Utc(2024, 6, 1, 10, 0, 9)) + "other change\n\n\n\n" +
                            Header("R1", "Change1", Utc(2024, 6, 1, 11, 0, 0)) + "second run /#/#/#/ inside\n";
    execlog::CDeviceLog out;
    ASSERT_TRUE(execlog::CollectDeviceLog(Write(log), "R1", "Change1", nullptr, out));
    // blocks counts only headers matching both the device and the change id, here the first and
    // the fourth.
    EXPECT_EQ(out.blocks, 2);
    // Local time (summer, UTC+2), carriage returns gone, blocks in file order.
    EXPECT_EQ(out.text, "/#/#/#/ R1 Change1 2024-06-01 12:00:00 Configlet\n"
                        "R1#conf t\nR1(config)#\n\n\n\n"
                        "/#/#/#/ R1 Change1 2024-06-01 13:00:00 Configlet\n"
                        "second run /#/#/#/ inside\n");
    EXPECT_EQ(out.lastHeaderLine, 6);

    execlog::CDeviceLog none;
    ASSERT_TRUE(execlog::CollectDeviceLog(Write(log), "R9", "Change1", nullptr, none));
    // A readable file with no matching block still succeeds, leaving empty text and -1 as the
    // lastHeaderLine for none.
    EXPECT_TRUE(none.text.empty());
    EXPECT_EQ(none.lastHeaderLine, -1);
    // A file that cannot be opened makes CollectDeviceLog return false.
    EXPECT_FALSE(execlog::CollectDeviceLog(m_dir.file("missing.log"), "R1", "Change1", nullptr, none));
}

TEST_F(ExecutionLogFile, HistoryTakesBlocksUpToOneSecondAfterTheEnd)
{
    // The end has 500 ms, so a header at 10:00:11 lies 0.5 s after it and is taken, while 10:00:12
    // lies 1.5 s after it and is not.
    const SYSTEMTIME end = Utc(2024, 6, 1, 10, 0, 10, 500);
    const struct {
        SYSTEMTIME header;
        bool taken;
    } cases[] = {
        {Utc(2024, 6, 1, 9, 0, 0), true},
        {Utc(2024, 6, 1, 10, 0, 10), true},
        {Utc(2024, 6, 1, 10, 0, 11), true},  // within a second of the end
        {Utc(2024, 6, 1, 10, 0, 12), false},
        {Utc(2024, 6, 2, 10, 0, 0), false},
    };
    for (const auto& c : cases) {
        // The case is identified by its seconds field in failure messages.
        EXPECT_EQ(execlog::IsWithinHistory(c.header, end), c.taken) << c.header.wSecond;
        execlog::CDeviceLog out;
        // Passing &end turns the history filter on in CollectDeviceLog, while nullptr turns it
        // off. Each case rewrites the file with a single block.
        ASSERT_TRUE(execlog::CollectDeviceLog(Write(Header("R1", "Change1", c.header) + "text\n"), "R1", "Change1", &end, out));
        EXPECT_EQ(out.blocks, c.taken ? 1 : 0);
    }
}

TEST_F(ExecutionLogFile, ExportCopiesEveryBlockWithLocalTimes)
{
    // Mixes one valid header in winter, two malformed headers that must be copied verbatim, a
    // header with direction 1 that must read as Rollback, and a last line with no newline.
    const std::string log = Header("R1", "Change1", Utc(2024, 12, 31, 23, 59, 59)) + "R1#end\r\nR1#\n\n\n\n" +
                            "/#/#/#/ core sw Change1 2024-12-31 23:59:59 Configlet\n" + "kept as is\n\n\n\n" +
                            "/#/#/#/ R2 Change-1 2024-06-01 10:00:00 Rollback\n" + Header("R2", "Change1", Utc(2024, 1, 15, 8, 30, 0), 1) +
                            "last line without an end";
    const QString target = m_dir.file("out.txt");
    std::vector<int> progress;
    // The callback receives percentages. The test only requires at least one call, beginning with
    // 0 and ending with 100.
    ASSERT_TRUE(execlog::ExportLog(Write(log), target, [&](int p) { progress.push_back(p); }));
    // Unlike the device view, the export keeps carriage returns. A valid header moves from UTC to
    // UTC+1, so 2024-12-31 23:59:59 crosses into 2025-01-01 00:59:59, and 08:30 becomes 09:30. The
    // unterminated last line gains a newline.
    EXPECT_EQ(zctest::ReadAll(target).toStdString(),
              "/#/#/#/ R1 Change1 2025-01-01 00:59:59 Configlet\nR1#end\r\nR1#\n\n\n\n"
              "/#/#/#/ core sw Change1 2024-12-31 23:59:59 Configlet\nkept as is\n\n\n\n"
              "/#/#/#/ R2 Change-1 2024-06-01 10:00:00 Rollback\n"
              "/#/#/#/ R2 Change1 2024-01-15 09:30:00 Rollback\n"
              "last line without an end\n");
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.back(), 100);

    // An empty std::function is accepted as no callback. A missing source fails before any target
    // is written.
    EXPECT_FALSE(execlog::ExportLog(m_dir.file("missing.log"), target, {}));
    QString why;
    // A target inside folders that do not exist fails, and the optional QString* receives a
    // non-empty reason.
    EXPECT_FALSE(execlog::ExportLog(Write(log), m_dir.file("no/such/folder/out.txt"), {}, &why));
    EXPECT_FALSE(why.isEmpty());
}

} // namespace
