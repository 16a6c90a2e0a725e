/*
 * Tests the astronomical time routines: Julian day and calendar conversion both ways, Unix time to
 * broken-down UTC, the Delta T table and the polynomials used outside it, leap seconds, the
 * Terrestrial Time composition, nutation, and mean obliquity. Worked examples check fixed values.
 * Fixture rows read by ReadFixture then compare each routine with tabulated values within a
 * tolerance set per row.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "FixtureTable.h"
#include "astro/AstroTime.h"

using namespace astrotest;

TEST(AstroTime, CalendarExamples)
{
    struct {
        double jd;
        int y, mo, d, h, mi;
        double s;
    } cases[] = {
        {2451545.0, 2000, 1, 1, 12, 0, 0.0},     {2299160.5, 1582, 10, 15, 0, 0, 0.0}, // first Gregorian day
        {2299159.5, 1582, 10, 4, 0, 0, 0.0},                                           // last Julian day
        {2436116.31, 1957, 10, 4, 19, 26, 24.0},                                       // Meeus example 7.c
        {1842713.0, 333, 1, 27, 12, 0, 0.0},                                           // Meeus example 7.b (Julian)
        {0.0, -4712, 1, 1, 12, 0, 0.0},
    };
    for (const auto& c : cases) {
        int y, mo, d, h, mi;
        double s;
        CAstroDate(c.jd).ToCalendar(y, mo, d, h, mi, s);
        EXPECT_EQ(y, c.y) << c.jd;
        EXPECT_EQ(mo, c.mo) << c.jd;
        EXPECT_EQ(d, c.d) << c.jd;
        EXPECT_EQ(h, c.h) << c.jd;
        EXPECT_EQ(mi, c.mi) << c.jd;
        // Seconds are compared loosely because fractions such as 0.31 of a day have no exact
        // binary value.
        EXPECT_NEAR(s, c.s, 1e-3) << c.jd;
    }
}

TEST(AstroTime, JulianDays)
{
    EXPECT_DOUBLE_EQ(JulianDayFromTm(MakeTm(2000, 1, 1, 12)), 2451545.0);
    // The date form gives midnight, half a day before the noon value above.
    EXPECT_DOUBLE_EQ(JulianDayFromDate(2000, 1, 1), 2451544.5);
    EXPECT_DOUBLE_EQ(JulianDayFromTm(MakeTm(1582, 10, 15)), 2299160.5);
    EXPECT_DOUBLE_EQ(JulianDayFromTm(MakeTm(1582, 10, 4)), 2299159.5); // Julian calendar before the change
    EXPECT_DOUBLE_EQ(JulianDayFromTm(MakeTm(333, 1, 27, 12)), 1842713.0);
    EXPECT_DOUBLE_EQ(JulianDayFromTm(MakeTm(1957, 10, 4, 19, 26, 24)), 2436116.31);
    EXPECT_DOUBLE_EQ(JulianDayFromDate(1957, 10, 4), 2436115.5);
    // JulianDayFromDate is always Gregorian.
    EXPECT_DOUBLE_EQ(JulianDayFromDate(1582, 10, 4), 2299149.5);
    // A leap second (23:59:60) is the next day's first second.
    EXPECT_DOUBLE_EQ(JulianDayFromTm(MakeTm(2016, 12, 31, 23, 59, 60)), JulianDayFromDate(2017, 1, 1));
}

TEST(AstroTime, UtcBrokenDownTime)
{
    const struct {
        int64_t t;
        int y, mo, d, h, mi, s;
    } cases[] = {
        {0, 1970, 1, 1, 0, 0, 0},
        {951782400, 2000, 2, 29, 0, 0, 0},
        {-1, 1969, 12, 31, 23, 59, 59},
        {4102444800LL, 2100, 1, 1, 0, 0, 0},
        {-2208988800LL, 1900, 1, 1, 0, 0, 0},
        {1483228799, 2016, 12, 31, 23, 59, 59},
    };
    for (const auto& c : cases) {
        const std::tm tm = UtcTmFromTime(c.t);
        EXPECT_EQ(tm.tm_year + 1900, c.y) << c.t;
        EXPECT_EQ(tm.tm_mon + 1, c.mo) << c.t;
        EXPECT_EQ(tm.tm_mday, c.d) << c.t;
        EXPECT_EQ(tm.tm_hour, c.h) << c.t;
        EXPECT_EQ(tm.tm_min, c.mi) << c.t;
        EXPECT_EQ(tm.tm_sec, c.s) << c.t;
        // The conversion must round-trip, including negative times before the epoch.
        EXPECT_EQ(TimeFromUtcTm(tm), c.t);
        std::tm ref{};
        const time_t tt = static_cast<time_t>(c.t);
        // gmtime_r from the C library is the reference for the weekday and day of year, which the
        // cases do not list.
        gmtime_r(&tt, &ref);
        EXPECT_EQ(tm.tm_wday, ref.tm_wday) << c.t;
        EXPECT_EQ(tm.tm_yday, ref.tm_yday) << c.t;
    }
    // Unix time 0 is Julian day 2440587.5, the midnight that starts the epoch day.
    EXPECT_DOUBLE_EQ(JulianDayFromTm(UtcTmFromTime(0)), 2440587.5);
}

TEST(AstroTime, DeltaTTable)
{
    // Values on table rows come back exactly; the halfway check below shows that values between
    // rows are interpolated linearly.
    EXPECT_DOUBLE_EQ(AstroDeltaT(2451544.5), 63.828522);
    EXPECT_DOUBLE_EQ(AstroDeltaT(2458849.5), 69.361155);
    EXPECT_DOUBLE_EQ(AstroDeltaT(2326267.5), 44.0);
    EXPECT_DOUBLE_EQ(AstroDeltaT(2341972.5), 21.0);
    EXPECT_DOUBLE_EQ(AstroDeltaT(2378496.5), 12.6);
    EXPECT_DOUBLE_EQ(AstroDeltaT(2415020.5), -2.7);
    EXPECT_DOUBLE_EQ(AstroDeltaT(2441317.5), 42.227);
    EXPECT_DOUBLE_EQ(AstroDeltaT(2441500.5), 42.825);
    EXPECT_DOUBLE_EQ(AstroDeltaT(2441684.5), 43.375582);
    EXPECT_DOUBLE_EQ(AstroDeltaT(2460224.5), 69.074505);
    EXPECT_DOUBLE_EQ(AstroDeltaT(2460310.5), 69.97);
    EXPECT_DOUBLE_EQ(AstroDeltaT(2460676.5), 70.2);
    // Halfway between two daily pairs: their mean.
    EXPECT_NEAR(AstroDeltaT(2451545.0), (AstroDeltaT(2451544.5) + AstroDeltaT(2451545.5)) / 2.0, 1e-12);
    // The table must hold 19206 rows, and each row's Julian day must exceed the one before it.
    EXPECT_EQ(astro_detail::g_nDeltaT, 19206);
    for (int i = 1; i < astro_detail::g_nDeltaT; ++i)
        ASSERT_LT(astro_detail::g_aDeltaT[i - 1].dJulianDay, astro_detail::g_aDeltaT[i].dJulianDay) << i;
}

TEST(AstroTime, DeltaTPolynomialsOutsideTheTable)
{
    // At the table's end the 2005-2050 polynomial takes over, without blending.
    EXPECT_NEAR(AstroDeltaT(2463232.5), 78.95, 0.01);
    // Just inside the table's last day the table value applies. At the end itself the polynomial
    // gives a value about 7 s higher, since nothing blends the two.
    EXPECT_NEAR(AstroDeltaT(2463232.5 - 1e-6), 72.07, 1e-3);
    EXPECT_NEAR(AstroDeltaT(2326267.5 - 1e-6), 40.3, 0.1);
    // Meeus/Espenak values by range (decimal years).
    EXPECT_NEAR(AstroDeltaT(JulianDayFromDate(2100, 1, 1)), 202.8, 1.0);  // 2050..2150 expression
    EXPECT_NEAR(AstroDeltaT(JulianDayFromDate(1000, 1, 1)), 1574.2, 2.0); // t = 0 at 1000.0
    // For the long-term expression 32u² - 20, u = (3000 - 1820) / 100 = 11.8, which gives about
    // 4435.7 s.
    EXPECT_NEAR(AstroDeltaT(JulianDayFromDate(3000, 1, 1)), 32.0 * 11.8 * 11.8 - 20.0, 2.0);
    // Julian day 1000000 lies near year -1974.2, outside every table and range, so the wide
    // tolerance only checks that the long-term form is used.
    EXPECT_NEAR(AstroDeltaT(1000000.0), 32.0 * std::pow((-1974.2 - 1820.0) / 100.0, 2) - 20.0, 200.0);
    // NaN input propagates instead of being matched to a range.
    EXPECT_TRUE(std::isnan(AstroDeltaT(std::nan(""))));
}

TEST(AstroTime, LeapSeconds)
{
    // Before the first entry the offset is 0.
    EXPECT_EQ(AstroLeapSeconds(2437300.4), 0.0);
    EXPECT_DOUBLE_EQ(AstroLeapSeconds(2441317.5), 10.0);
    EXPECT_DOUBLE_EQ(AstroLeapSeconds(2460000.5), 37.0);
    // Between the first entry and the first whole-second offset the value is fractional, so it
    // comes from a formula in the day number rather than from a step.
    EXPECT_NEAR(AstroLeapSeconds(2438761.5), 3.54013, 1e-9);
    EXPECT_DOUBLE_EQ(AstroLeapSeconds(2457754.5 - 1e-6), 36.0);
    // A step takes effect exactly at its Julian day: 36 s a millionth of a day before it, 37 s at
    // it.
    EXPECT_DOUBLE_EQ(AstroLeapSeconds(2457754.5), 37.0);
}

TEST(AstroTime, TerrestrialTimeComposition)
{
    const double jd = 2451545.0;
    // At this Julian day the expected offset is 32 leap seconds plus 32.184 s, that is 64.184 s
    // over 86400; at the other two days it is AstroDeltaT converted to days.
    EXPECT_DOUBLE_EQ(TerrestrialTimeFromUtc(jd), jd + (32.0 + 32.184) / 86400.0);
    EXPECT_DOUBLE_EQ(TerrestrialTimeFromUtc(2460000.5), 2460000.5 + AstroDeltaT(2460000.5) / 86400.0);
    EXPECT_DOUBLE_EQ(TerrestrialTimeFromUtc(2437000.5), 2437000.5 + AstroDeltaT(2437000.5) / 86400.0);
}

TEST(AstroTime, NutationAndObliquityMeeusExample)
{
    // Meeus example 22.a: 1987 April 10, 0h TD.
    const double jd = 2446895.5;
    // Nutation results are in arcseconds and mean obliquity in degrees; 23°26'27.407" is checked
    // within a thousandth of an arcsecond.
    EXPECT_NEAR(NutationLongitude(jd), -3.788, 0.001);
    EXPECT_NEAR(NutationObliquity(jd), 9.443, 0.001);
    EXPECT_NEAR(MeanObliquity(jd), 23.0 + 26.0 / 60.0 + 27.407 / 3600.0, 0.001 / 3600.0);
    EXPECT_DOUBLE_EQ(MeanObliquity(2451545.0), 23.43929111111111);
    // The nutation series must contain 63 terms.
    EXPECT_EQ(astro_detail::g_nNutation, 63);
}

TEST(AstroTime, AgainstOutsideAuthorities)
{
    // Rows are counted over all sections, so a missing or unreadable fixture file fails the test
    // instead of passing with no checks.
    int nRows = 0;
    for (const auto& r : ReadFixture("timescales.csv", "nutation")) {
        EXPECT_NEAR(NutationLongitude(r.vdValues[0]), r.vdValues[1], r.dTolerance)
            << r.strSource << " line " << r.nLine;
        EXPECT_NEAR(NutationObliquity(r.vdValues[0]), r.vdValues[2], r.dTolerance)
            << r.strSource << " line " << r.nLine;
        ++nRows;
    }
    for (const auto& r : ReadFixture("timescales.csv", "obliquity")) {
        EXPECT_NEAR(MeanObliquity(r.vdValues[0]), r.vdValues[1], r.dTolerance) << r.strSource << " line " << r.nLine;
        ++nRows;
    }
    for (const auto& r : ReadFixture("timescales.csv", "leapseconds")) {
        EXPECT_NEAR(AstroLeapSeconds(r.vdValues[0]), r.vdValues[1], r.dTolerance) << r.strSource << " line " << r.nLine;
        ++nRows;
    }
    for (const auto& r : ReadFixture("timescales.csv", "deltat")) {
        EXPECT_NEAR(AstroDeltaT(r.vdValues[0]), r.vdValues[1], r.dTolerance) << r.strSource << " line " << r.nLine;
        ++nRows;
    }
    for (const auto& r : ReadFixture("timescales.csv", "calendar")) {
        int y, mo, d, h, mi;
        double s;
        CAstroDate(r.vdValues[0]).ToCalendar(y, mo, d, h, mi, s);
        // The date is packed as year × 10000 + month × 100 + day, so year 2000, month 1, day 1
        // becomes 20000101, and the time is compared as seconds of the day.
        EXPECT_EQ(y * 10000 + mo * 100 + d, static_cast<int>(r.vdValues[1])) << r.strSource << " line " << r.nLine;
        EXPECT_NEAR(h * 3600.0 + mi * 60.0 + s, r.vdValues[2], r.dTolerance) << r.strSource << " line " << r.nLine;
        ++nRows;
    }
    EXPECT_GT(nRows, 0) << "fixture timescales.csv not found";
}

TEST(AstroTime, FixturesReadTheSameUnderACommaLocale)
{
    tvtest::ScopedLocale de("de_DE.UTF-8");
    // Where the locale is not installed the test is skipped, not failed.
    if (!de.Available()) GTEST_SKIP() << "de_DE.UTF-8 not installed";
    const auto rows = ReadFixture("timescales.csv", "nutation");
    ASSERT_FALSE(rows.empty());
    EXPECT_NEAR(NutationLongitude(rows[0].vdValues[0]), rows[0].vdValues[1], rows[0].dTolerance);
    // A value above 2415020 shows that a real Julian day was read under a locale whose decimal
    // separator is a comma, rather than zero or nothing.
    EXPECT_GT(rows[0].vdValues[0], 2415020.0);
}
