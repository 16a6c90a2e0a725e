// The fifteen-month sunrise and sunset table: its shape, its cells against the
// NOAA routines, the polar texts, rounding and the local time zone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

#include "astro/Sun.h"
#include "astro/SunriseTable.h"
#include "support/TestSupport.h"

using tvtest::ScopedTz;

namespace {

std::string Hms(long n)
{
    char sz[16];
    std::snprintf(sz, sizeof sz, "%02ld:%02ld:%02ld", n / 3600 % 24, n / 60 % 60, n % 60);
    return sz;
}

} // namespace

TEST(SunriseTable, FifteenMonthsInFiveBlocksOfThree)
{
    ScopedTz tz("UTC");
    const SSunriseTable t = BuildSunriseTable(2025, 11, 51.5, -0.12, 2026, 1, 15);
    // Every block has 31 day rows and a blank row.
    ASSERT_EQ(t.aRows.size(), 5u * 32u);
    EXPECT_EQ(t.aRows[0][0], "01 Nov, 2025");
    EXPECT_EQ(t.aRows[0][4], "01 Dec, 2025");
    EXPECT_EQ(t.aRows[0][8], "01 Jan, 2026");
    EXPECT_EQ(t.aRows[29][0], "30 Nov, 2025");
    EXPECT_EQ(t.aRows[30][0], ""); // November has 30 days
    EXPECT_EQ(t.aRows[30][4], "31 Dec, 2025");
    EXPECT_EQ(t.aRows[31][4], "");                 // the blank row
    EXPECT_EQ(t.aRows[4 * 32][8], "01 Jan, 2027"); // the last month
    EXPECT_EQ(t.aRows[4 * 32 + 30][8], "31 Jan, 2027");
    for (const auto& row : t.aRows)
        for (int c : {3, 7, 11})
            EXPECT_EQ(row[static_cast<size_t>(c)], "");
    // Today: 15 Jan 2026 is the third month of the first block.
    EXPECT_EQ(t.nTodayRow, 14);
    EXPECT_EQ(t.nTodayBlock, 2);
    EXPECT_EQ(BuildSunriseTable(2020, 1, 0, 0, 2026, 1, 15).nTodayRow, -1);
    EXPECT_EQ(SunriseTableHeadings()[4], std::string("Date"));
    EXPECT_EQ(SunriseTableHeadings()[6], std::string("Sunset"));
}

TEST(SunriseTable, FebruaryFollowsTheGregorianCalendar)
{
    EXPECT_EQ(DaysInMonth(2028, 2), 29);
    EXPECT_EQ(DaysInMonth(2027, 2), 28);
    EXPECT_EQ(DaysInMonth(2000, 2), 29);
    EXPECT_EQ(DaysInMonth(2100, 2), 28); // not a leap year
    EXPECT_EQ(DaysInMonth(2025, 4), 30);
    EXPECT_EQ(DaysInMonth(2025, 12), 31);
    ScopedTz tz("UTC");
    const SSunriseTable t = BuildSunriseTable(2028, 2, 10, 10, 2000, 1, 1);
    EXPECT_EQ(t.aRows[28][0], "29 Feb, 2028");
    EXPECT_EQ(t.aRows[29][0], "");
    const SSunriseTable t2 = BuildSunriseTable(2100, 1, 10, 10, 2000, 1, 1);
    EXPECT_EQ(t2.aRows[27][4], "28 Feb, 2100");
    EXPECT_EQ(t2.aRows[28][4], "");
}

TEST(SunriseTable, CellsAgreeWithTheSunRoutinesForAFixedHomeAndMonth)
{
    // New Delhi keeps one offset all year (+5:30), so every cell is the UTC
    // event plus 19,800 s; sunrise rounded, sunset truncated.
    ScopedTz tz("Asia/Kolkata");
    const double dLat = 28.6139, dLon = 77.209;
    const SSunriseTable t = BuildSunriseTable(2026, 3, dLat, dLon, 2000, 1, 1);
    for (int d = 1; d <= 31; ++d) {
        int nStatus = 0;
        const double dRise = GetSunriseTime(2026, 3, d, dLat, dLon, &nStatus);
        ASSERT_EQ(nStatus, SUN_EVENT);
        const double dSet = GetSunsetTime(2026, 3, d, dLat, dLon, &nStatus);
        ASSERT_EQ(nStatus, SUN_EVENT);
        const auto& row = t.aRows[static_cast<size_t>(d - 1)];
        EXPECT_EQ(row[1], Hms(std::lround(dRise) + 19800)) << d;
        EXPECT_EQ(row[2], Hms(static_cast<long>(dSet) + 19800)) << d;
        // Sunrise a little after six and sunset a little after half past six.
        EXPECT_GT(row[1], "06:00:00");
        EXPECT_LT(row[1], "07:00:00");
        EXPECT_GT(row[2], "18:00:00");
        EXPECT_LT(row[2], "19:00:00");
    }
}

TEST(SunriseTable, PolarDaysAndNightsAndTheZoneOffset)
{
    ScopedTz tz("Europe/Oslo");
    // Tromsø: midnight sun in June, polar night in December.
    EXPECT_EQ(FormatSunrise(2026, 6, 21, 69.65, 18.96).strText, "  :  :  ");
    EXPECT_EQ(FormatSunset(2026, 6, 21, 69.65, 18.96).strText, "  :  :  ");
    EXPECT_EQ(FormatSunrise(2026, 12, 21, 69.65, 18.96).strText, "##:##:##");
    EXPECT_EQ(FormatSunset(2026, 12, 21, 69.65, 18.96).nLocalSeconds, 0);
    // Oslo in summer is UTC + 2, in winter UTC + 1.
    int nStatus = 0;
    const double dSummer = GetSunsetTime(2026, 7, 1, 59.91, 10.75, &nStatus);
    EXPECT_EQ(FormatSunset(2026, 7, 1, 59.91, 10.75).strText, Hms(static_cast<long>(dSummer) + 7200));
    const double dWinter = GetSunriseTime(2026, 1, 10, 59.91, 10.75, &nStatus);
    EXPECT_EQ(FormatSunrise(2026, 1, 10, 59.91, 10.75).strText, Hms(std::lround(dWinter) + 3600));
}
