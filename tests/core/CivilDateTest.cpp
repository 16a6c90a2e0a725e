/*
 * Checks the civil calendar conversions in both directions: signed day counts from the Unix epoch
 * to year, month and day, plus the weekday, leap years and floor division. A table of fixed days
 * pins exact values. A sweep over eight centuries then walks each date forward by month lengths
 * alone and compares it with the C library's UTC breakdown.
 */
#include "core/CivilDate.h"

#include <ctime>

#include <gtest/gtest.h>

namespace {

TEST(CivilDateTest, KnownDates)
{
    // Each case gives a date, its signed day count from the epoch (day 0, negative before it) and
    // its weekday numbered as tm_wday, with 0 for Sunday.
    struct SCase {
        civil::SDate date;
        std::int64_t nDays;
        int nWeekday;
    };
    // The cases fall on both sides of day 0 and include a leap day, the day after it, March in a
    // century year that is not leap, and year -1, so negative years must convert without
    // truncating division.
    const SCase aCases[] = {
        {{1970, 1, 1}, 0, 4},       {{1969, 12, 31}, -1, 3},    {{2000, 2, 29}, 11016, 2},
        {{2000, 3, 1}, 11017, 3},   {{1900, 3, 1}, -25508, 4},  {{2009, 8, 1}, 14457, 6},
        {{2026, 12, 13}, 20800, 0}, {{1600, 1, 1}, -135140, 6}, {{-1, 12, 31}, -719529, 5},
    };
    for (const SCase& c : aCases) {
        // All cases share one loop, so this names the date in any failing expectation.
        SCOPED_TRACE(testing::Message() << c.date.y << '-' << c.date.m << '-' << c.date.d);
        EXPECT_EQ(civil::DaysFromCivil(c.date.y, c.date.m, c.date.d), c.nDays);
        EXPECT_EQ(civil::CivilFromDays(c.nDays), c.date);
        EXPECT_EQ(civil::WeekdayFromDays(c.nDays), c.nWeekday);
    }
}

TEST(CivilDateTest, EveryDayRoundTripsAndAgreesWithTheCLibrary)
{
    // Four centuries either side of 1970 cover every leap-year rule.
    civil::SDate expected{1570, 1, 1};
    // Each day number must convert to the date reached by counting and then back to itself; ASSERT
    // stops at the first slip instead of flooding the output.
    for (std::int64_t n = civil::DaysFromCivil(1570, 1, 1); n <= civil::DaysFromCivil(2370, 12, 31); ++n) {
        const civil::SDate date = civil::CivilFromDays(n);
        ASSERT_EQ(date, expected) << n;
        ASSERT_EQ(civil::DaysFromCivil(date.y, date.m, date.d), n);
        if (n % 97 == 0) {
            // Only every 97th day is checked against gmtime_r, which keeps the sweep quick; the
            // day number times 86400 is the second at that day's UTC midnight.
            const std::time_t t = static_cast<std::time_t>(n) * 86400;
            std::tm tm{};
            ASSERT_NE(gmtime_r(&t, &tm), nullptr);
            EXPECT_EQ(tm.tm_year + 1900, date.y);
            EXPECT_EQ(tm.tm_mon + 1, date.m);
            EXPECT_EQ(tm.tm_mday, date.d);
            EXPECT_EQ(tm.tm_wday, civil::WeekdayFromDays(n));
        }
        // The next day by month lengths alone.
        if (++expected.d > civil::DaysInMonth(expected.y, expected.m)) {
            expected.d = 1;
            if (++expected.m > 12) {
                expected.m = 1;
                ++expected.y;
            }
        }
    }
}

TEST(CivilDateTest, LeapYearsAndFloorDivision)
{
    EXPECT_TRUE(civil::IsLeapYear(2000));
    EXPECT_FALSE(civil::IsLeapYear(1900));
    EXPECT_TRUE(civil::IsLeapYear(2024));
    EXPECT_FALSE(civil::IsLeapYear(2026));
    EXPECT_EQ(civil::DaysInMonth(2100, 2), 28);
    EXPECT_EQ(civil::DaysInMonth(2400, 2), 29);
    // FloorDiv rounds towards minus infinity, so -7 / 2 is -4 where C++ division gives -3, and -1
    // / 86400 is -1, the day before the epoch.
    EXPECT_EQ(civil::FloorDiv(7, 2), 3);
    EXPECT_EQ(civil::FloorDiv(-7, 2), -4);
    EXPECT_EQ(civil::FloorDiv(-8, 2), -4);
    EXPECT_EQ(civil::FloorDiv(0, 86400), 0);
    EXPECT_EQ(civil::FloorDiv(-1, 86400), -1);
}

} // namespace
