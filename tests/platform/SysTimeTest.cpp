/*
 * Checks the systime conversions between UTC and local SYSTEMTIME values, whose fields are year,
 * month, day of week, day, hour, minute, second and milliseconds, together with validity checks
 * and conversion to and from milliseconds.
 */
#include "SysTime.h"
#include <gtest/gtest.h>

TEST(SysTime, UtcLocalRoundTripAcrossDaylightSaving)
{
    // Tests run with TZ=Europe/Berlin: UTC+1 in winter, UTC+2 in summer.
    struct Case { SYSTEMTIME utc; int localHour; };
    // Winter adds one hour (10:30 becomes 11:30), summer adds two (12:30), and 23:59:59.999 on 31
    // December becomes 00:59:59.999 in the next year.
    const Case cases[] = {
        {{2026, 1, 0, 15, 10, 30, 0, 250}, 11},
        {{2026, 7, 0, 15, 10, 30, 0, 250}, 12},
        {{2026, 12, 0, 31, 23, 59, 59, 999}, 0},
    };
    for (const auto& c : cases) {
        const SYSTEMTIME local = systime::UtcToLocal(c.utc);
        EXPECT_EQ(local.wHour, c.localHour);
        EXPECT_EQ(local.wMilliseconds, c.utc.wMilliseconds);
        EXPECT_EQ(systime::LocalToUtc(local), c.utc);
    }
}

TEST(SysTime, InvalidStampsStayInvalid)
{
    const SYSTEMTIME zero{};
    EXPECT_FALSE(systime::IsValid(zero));
    // 30 February and hour 24 are both out of range.
    EXPECT_FALSE(systime::IsValid(SYSTEMTIME{2026, 2, 0, 30, 0, 0, 0, 0}));
    EXPECT_FALSE(systime::IsValid(SYSTEMTIME{2026, 1, 0, 1, 24, 0, 0, 0}));
    EXPECT_FALSE(systime::IsValid(systime::UtcToLocal(zero)));
    EXPECT_EQ(systime::ToMsecsUtc(zero), 0);
}

TEST(SysTime, MillisecondsAndOrdering)
{
    // 2026-12-12 08:00:00.001, a Saturday, so day of week 6.
    const SYSTEMTIME a{2026, 12, 6, 12, 8, 0, 0, 1};
    const SYSTEMTIME b = systime::FromMsecsUtc(systime::ToMsecsUtc(a) + 999);
    EXPECT_EQ(b.wMilliseconds, 0); // 1 + 999 ms carries into the next second
    EXPECT_EQ(b.wSecond, 1);
    EXPECT_LT(a, b);
    // FromMsecsUtc fills in the day of week from the date, so b is still a Saturday.
    EXPECT_EQ(b.wDayOfWeek, 6);
}
