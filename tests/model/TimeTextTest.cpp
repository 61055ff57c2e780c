// Text forms of time stamps and time arithmetic of CCMCommonUtil.
#include "CMCommonUtil.h"
#include "ModelTestUtil.h"
#include <gtest/gtest.h>

using modeltest::Utc;

TEST(TimeText, FormsOfAKnownStamp)
{
    const SYSTEMTIME t = Utc(2024, 3, 5, 14, 7, 9, 45);
    // The three text forms of one stamp differ only in separators and precision: the stored form
    // uses "_" and "-" and keeps milliseconds, the display form uses a space and colons with
    // milliseconds, and the UI form drops the milliseconds.
    EXPECT_EQ(CCMCommonUtil::TransformSystimeToString(t), "2024-03-05_14-07-09.045");
    EXPECT_EQ(CCMCommonUtil::SYSTEMTIME2STRING(t), "2024-03-05 14:07:09.045");
    EXPECT_EQ(CCMCommonUtil::TransoformSystimeForUI(t), "2024-03-05 14:07:09");
    // The stored form names folders: no separator or colon in it.
    EXPECT_TRUE(CCMCommonUtil::IsSafeFileName(CCMCommonUtil::TransformSystimeToString(t)));
    // A colon in the stored form would break it as a folder name on some platforms, so this checks
    // that none is there as well as the general name check.
    EXPECT_FALSE(CCMCommonUtil::TransformSystimeToString(t).contains(':'));
}

TEST(TimeText, RoundTripsToTheMillisecond)
{
    // The cases cover the earliest and latest years used, a leap day, and both ends of the
    // millisecond range.
    const SYSTEMTIME cases[] = {
        Utc(2024, 3, 5, 14, 7, 9, 45), Utc(1601, 1, 1, 0, 0, 0, 0), Utc(2099, 12, 31, 23, 59, 59, 999),
        Utc(2024, 2, 29, 12, 0, 0, 1), Utc(2000, 2, 2, 2, 2, 2, 2),
    };
    for (const SYSTEMTIME& t : cases) {
        SCOPED_TRACE(CCMCommonUtil::SYSTEMTIME2STRING(t).toStdString());
        // Both the stored form and the display form have to parse back to the same stamp, so one
        // parser accepts both separator styles.
        for (const QString& text : {CCMCommonUtil::TransformSystimeToString(t), CCMCommonUtil::SYSTEMTIME2STRING(t)}) {
            SYSTEMTIME back;
            ASSERT_TRUE(CCMCommonUtil::TransformStringToSystime(text, back));
            EXPECT_TRUE(CCMCommonUtil::IsTimeEqual(back, t));
            // IsTimeEqual ignores the day of week, so this separate check shows that the parser
            // computes the weekday rather than leaving it unset.
            EXPECT_EQ(back.wDayOfWeek, t.wDayOfWeek);
        }
    }
}

TEST(TimeText, ReadsVariantsAndRefusesGarbage)
{
    struct Case {
        const char* text;
        bool ok;
        SYSTEMTIME expected;
    };
    const Case cases[] = {
        {"2024-03-05 14:07:09", true, Utc(2024, 3, 5, 14, 7, 9, 0)},
        {"2024-03-05T14:07:09.5", true, Utc(2024, 3, 5, 14, 7, 9, 500)},
        {"2024-03-05T14:07:09.123Z", true, Utc(2024, 3, 5, 14, 7, 9, 123)},
        {" 2024-03-05_14-07-09.045 ", true, Utc(2024, 3, 5, 14, 7, 9, 45)},
        {"0000-00-00_00-00-00.000", true, SYSTEMTIME{}},
        {"0000-00-00 00:00:00.000", true, SYSTEMTIME{}},
        {"", false, SYSTEMTIME{}},
        {"yesterday", false, SYSTEMTIME{}},
        {"2023-02-29 10:00:00", false, SYSTEMTIME{}},
        {"2024-13-01 10:00:00", false, SYSTEMTIME{}},
        {"2024-01-01 24:00:00", false, SYSTEMTIME{}},
        {"2024-01-01 10:00:00.1234", false, SYSTEMTIME{}},
        {"2024-1-1 1:0:0", false, SYSTEMTIME{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starting from a non-zero stamp shows that a failed parse overwrites the output with an
        // all-zero SYSTEMTIME instead of leaving the old value.
        SYSTEMTIME t = Utc(1999, 1, 1, 1, 1, 1, 1);
        // Accepted variants include a "T" separator, one fractional digit (".5" is 500 ms), a
        // trailing "Z" and surrounding blanks; four fractional digits, unpadded fields and
        // impossible dates such as 29 February 2023 are refused.
        EXPECT_EQ(CCMCommonUtil::TransformStringToSystime(QString::fromLatin1(c.text), t), c.ok);
        EXPECT_TRUE(CCMCommonUtil::IsTimeEqual(t, c.expected));
    }
}

TEST(TimeText, InvalidStamp)
{
    // GetInvalidSysTime is the marker that failed conversions return, so IsInvalidSysTime has to
    // recognise it.
    const SYSTEMTIME none = CCMCommonUtil::GetInvalidSysTime();
    EXPECT_TRUE(CCMCommonUtil::IsInvalidSysTime(none));
    SYSTEMTIME bad = Utc(2024, 1, 31, 0, 0, 0);
    bad.wMonth = 2; // 31 February
    EXPECT_TRUE(CCMCommonUtil::IsInvalidSysTime(bad));
    // The one-argument overload returns the stamp instead of a flag, and a date that cannot exist
    // formats to text that parses back to the invalid marker.
    EXPECT_EQ(CCMCommonUtil::TransformStringToSystime(CCMCommonUtil::TransformSystimeToString(bad)), none);
    EXPECT_EQ(CCMCommonUtil::TransoformSystimeForUI(none), QString());
    // Converting the invalid marker to local time must not turn it into a real-looking date.
    EXPECT_TRUE(CCMCommonUtil::IsInvalidSysTime(CCMCommonUtil::UTCToSystemTime(none)));
    EXPECT_FALSE(CCMCommonUtil::IsInvalidSysTime(CCMCommonUtil::GetCurrentUTCTime()));
}

TEST(TimeText, UtcToLocalFollowsDaylightSaving)
{
    // The test main runs in Europe/Berlin: UTC+1 in winter, UTC+2 in summer.
    EXPECT_EQ(CCMCommonUtil::UTCToSystemTime(Utc(2024, 1, 15, 12, 0, 0, 7)), Utc(2024, 1, 15, 13, 0, 0, 7));
    EXPECT_EQ(CCMCommonUtil::UTCToSystemTime(Utc(2024, 7, 15, 12, 0, 0)), Utc(2024, 7, 15, 14, 0, 0));
    // An hour added across midnight on 31 December rolls the day, month and year together, giving
    // 1 January 2025.
    EXPECT_EQ(CCMCommonUtil::UTCToSystemTime(Utc(2024, 12, 31, 23, 59, 59)), Utc(2025, 1, 1, 0, 59, 59));
    // At 01:30 UTC on 31 March 2024 the summer offset already applies, so the result is 03:30 and
    // not 02:30.
    EXPECT_EQ(CCMCommonUtil::TransoformSystimeForUI(CCMCommonUtil::UTCToSystemTime(Utc(2024, 3, 31, 1, 30, 0))),
              "2024-03-31 03:30:00");
}

TEST(TimeText, CalcTimeDiffTable)
{
    // A value-initialised SYSTEMTIME is all zero, which CalcTimeDiff treats as an invalid stamp.
    const SYSTEMTIME none{};
    struct Case {
        const char* label;
        SYSTEMTIME from, to;
        bool ok;
        std::int64_t diff;
    };
    // The difference is whole seconds, truncated: 10:00:00.500 to 10:00:02.499 is 1.999 s, so 1;
    // 25 hours is 90000; one day and 59 minutes is 86400 + 3540 = 89940; 28 February to 1 March
    // 2024 passes the leap day, so 2 days = 172800.
    const Case cases[] = {
        {"equal", Utc(2024, 3, 5, 10, 0, 0), Utc(2024, 3, 5, 10, 0, 0), true, 0},
        {"under a second", Utc(2024, 3, 5, 10, 0, 0, 1), Utc(2024, 3, 5, 10, 0, 0, 999), true, 0},
        {"truncates", Utc(2024, 3, 5, 10, 0, 0, 500), Utc(2024, 3, 5, 10, 0, 2, 499), true, 1},
        {"59 minutes", Utc(2024, 3, 5, 10, 0, 0), Utc(2024, 3, 5, 10, 59, 0), true, 3540},
        {"25 hours", Utc(2024, 3, 5, 10, 0, 0), Utc(2024, 3, 6, 11, 0, 0), true, 90000},
        {"one day 59 minutes", Utc(2024, 3, 5, 10, 0, 0), Utc(2024, 3, 6, 10, 59, 0), true, 89940},
        {"leap day", Utc(2024, 2, 28, 0, 0, 0), Utc(2024, 3, 1, 0, 0, 0), true, 172800},
        {"across new year", Utc(2023, 12, 31, 23, 59, 59), Utc(2024, 1, 1, 0, 0, 1), true, 2},
        // A later `from` still gives the size of the gap, only the answer is false.
        {"later from", Utc(2024, 3, 6, 0, 0, 0), Utc(2024, 3, 5, 0, 0, 0), false, 86400},
        {"one ms later from", Utc(2024, 3, 5, 0, 0, 0, 1), Utc(2024, 3, 5, 0, 0, 0, 0), false, 0},
        {"1.5 s later from", Utc(2024, 3, 5, 0, 0, 1, 500), Utc(2024, 3, 5, 0, 0, 0, 0), false, 1},
        {"2 s later from", Utc(2024, 3, 5, 0, 0, 2), Utc(2024, 3, 5, 0, 0, 0), false, 2},
        {"invalid from", none, Utc(2024, 3, 5, 0, 0, 0), false, 0},
        {"invalid to", Utc(2024, 3, 5, 0, 0, 0), none, false, 0},
        {"both invalid", none, none, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The -7 seed shows that CalcTimeDiff always writes the output: zero for an invalid stamp,
        // the size of the gap for a reversed pair.
        std::int64_t diff = -7;
        EXPECT_EQ(CCMCommonUtil::CalcTimeDiff(c.from, c.to, diff), c.ok);
        EXPECT_EQ(diff, c.diff);
        int small = -7;
        // The int overload gives the same answer and value as the 64-bit one for every case in
        // this table.
        EXPECT_EQ(CCMCommonUtil::CalcTimeDiff(c.from, c.to, small), c.ok);
        EXPECT_EQ(small, static_cast<int>(c.diff));
    }
}

TEST(TimeText, EqualityAndOrderIgnoreDayOfWeek)
{
    SYSTEMTIME a = Utc(2024, 3, 5, 10, 0, 0, 1);
    SYSTEMTIME b = a;
    // Setting only the weekday field makes b differ from a in nothing that IsTimeEqual or
    // SystemEarlier compares.
    b.wDayOfWeek = 6;
    EXPECT_TRUE(CCMCommonUtil::IsTimeEqual(a, b));
    EXPECT_FALSE(CCMCommonUtil::SystemEarlier(a, b));
    const SYSTEMTIME c = Utc(2024, 3, 5, 10, 0, 0, 2);
    // One millisecond is enough to order two stamps, and SystemEarlier is strict: equal stamps are
    // not earlier.
    EXPECT_TRUE(CCMCommonUtil::SystemEarlier(a, c));
    EXPECT_FALSE(CCMCommonUtil::SystemEarlier(c, a));
    EXPECT_FALSE(CCMCommonUtil::IsTimeEqual(a, c));
}

TEST(CommonUtil, LoginUserAndTick)
{
    EXPECT_FALSE(CCMCommonUtil::GetCurrentLoginUser().isEmpty());
    SYSTEMTIME t;
    // GetTickCount returns text, and that text must be a stamp the parser accepts.
    EXPECT_TRUE(CCMCommonUtil::TransformStringToSystime(CCMCommonUtil::GetTickCount(), t));
}

TEST(CommonUtil, SafeFileNames)
{
    // Names with inner or leading dots, spaces and non-ASCII letters are accepted.
    for (const char* ok : {"core-1", "Gi0-1 uplink", "a..b", ".hidden", "2024-03-05_14-07-09.045", "Ä"})
        EXPECT_TRUE(CCMCommonUtil::IsSafeFileName(QString::fromUtf8(ok))) << ok;
    // Empty names, "." and "..", any slash or backslash, and control characters are all refused.
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "../x", "/abs", "tab\there", "nl\n"})
        EXPECT_FALSE(CCMCommonUtil::IsSafeFileName(QString::fromUtf8(bad))) << bad;
    // 200 characters is the longest name accepted; 201 is refused.
    EXPECT_FALSE(CCMCommonUtil::IsSafeFileName(QString(201, 'a')));
    EXPECT_TRUE(CCMCommonUtil::IsSafeFileName(QString(200, 'a')));
}
