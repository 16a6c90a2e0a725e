#include <gtest/gtest.h>

#include <cmath>

#include "FixtureTable.h"
#include "astro/AstroTime.h"
#include "astro/Sun.h"

using namespace astrotest;

TEST(Sun, VsopSeriesComplete)
{
    using namespace astro_detail;
    ASSERT_EQ(g_nVsopEarthLongitude, 6);
    ASSERT_EQ(g_nVsopEarthLatitude, 5);
    const int anL[] = {559, 341, 142, 22, 11, 5};
    const int anB[] = {184, 99, 49, 11, 5};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(g_aVsopEarthLongitude[i].nTerms, anL[i]);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(g_aVsopEarthLatitude[i].nTerms, anB[i]);
}

TEST(Sun, VsopMeeusExample)
{
    // Meeus example 25.b, 1992 October 13.0 TD: geometric longitude
    // 199.907372 before the FK5 correction (not applied here), latitude
    // +0.000179 (the Earth's heliocentric latitude with its sign changed).
    // Meeus works with a truncated series; the complete one differs by
    // 0.27" in longitude and 0.1" in latitude.
    const double jd = 2448908.5;
    EXPECT_NEAR(SunLongitude(jd), 199.907372, 0.3 / 3600.0);
    EXPECT_NEAR(SunLatitude(jd), 0.000179, 0.15 / 3600.0);
    EXPECT_GT(SunLatitude(jd), 0.0);
}

TEST(Sun, VsopAgainstErfa)
{
    const auto rows = ReadFixture("sun.csv", "vsop");
    ASSERT_FALSE(rows.empty());
    for (const auto& r : rows) {
        EXPECT_NEAR(AngleDiffDeg(SunLongitude(r.vdValues[0]), r.vdValues[1]), 0.0, r.dTolerance)
            << r.strSource << " line " << r.nLine;
        EXPECT_NEAR(SunLatitude(r.vdValues[0]), r.vdValues[2], r.dTolerance) << r.strSource << " line " << r.nLine;
    }
}

TEST(Sun, SolarPositionJ2000)
{
    // The right ascension comes from atan2: -78.72 degrees, that is 281.28.
    CSolarPositionData sp;
    SolarPosition(2000, 1, 1, 12, 0, 0.0, {0.0, 0.0}, 101.0, 283.0, sp);
    EXPECT_NEAR(sp.dDeclinationDeg, -23.0, 0.05);
    EXPECT_NEAR(sp.dRightAscensionDeg, -78.72, 0.01);
    EXPECT_NEAR(std::fmod(sp.dRightAscensionDeg + 360.0, 360.0), 281.3, 0.05);
    EXPECT_DOUBLE_EQ(sp.dJulianDay, 2451545.0);
    EXPECT_DOUBLE_EQ(sp.dDaysJ2000, 0.0);
    EXPECT_GE(sp.dAzimuthDeg, 0.0);
    EXPECT_LT(sp.dAzimuthDeg, 360.0);
    EXPECT_NEAR(sp.dRadiusAU, 0.9833, 0.0005);
}

TEST(Sun, SolarPositionAgainstEphem)
{
    const auto rows = ReadFixture("sun.csv", "solpos");
    ASSERT_FALSE(rows.empty());
    for (const auto& r : rows) {
        const auto t = static_cast<int64_t>(r.vdValues[0]);
        const std::tm tm = UtcTmFromTime(t);
        const double lon = r.vdValues[1], lat = r.vdValues[2];
        CSolarPositionData sp;
        SolarPosition(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, {lat, lon}, 101.0,
                      283.15, sp);
        const double tol = r.dTolerance;
        EXPECT_NEAR(AngleDiffDeg(sp.dRightAscensionDeg, r.vdValues[3]), 0.0, tol) << r.strSource << " line " << r.nLine;
        EXPECT_NEAR(sp.dDeclinationDeg, r.vdValues[4], tol) << r.strSource << " line " << r.nLine;
        EXPECT_NEAR(sp.dAltitudeDeg, r.vdValues[5], tol) << r.strSource << " line " << r.nLine;
        // The azimuth is only well defined away from the zenith.
        if (r.vdValues[5] < 85.0) {
            EXPECT_NEAR(AngleDiffDeg(sp.dAzimuthDeg, r.vdValues[6]), 0.0, tol / std::cos(r.vdValues[5] * M_PI / 180.0))
                << r.strSource << " line " << r.nLine;
        }
        if (!std::isnan(r.vdValues[7])) {
            EXPECT_NEAR(sp.dAltitudeRefractedDeg, r.vdValues[7], tol) << r.strSource << " line " << r.nLine;
        }
    }
}

TEST(Sun, SunriseSunsetExamples)
{
    int nStatus = -1;
    // Longitude 0, latitude 0, 2024 March 20: 06:04:02 and 18:10:32 (65432.77 s).
    EXPECT_NEAR(GetSunriseTime(2024, 3, 20, 0.0, 0.0, &nStatus), 21842.0, 1.0);
    EXPECT_EQ(nStatus, SUN_EVENT);
    const double dSet = GetSunsetTime(2024, 3, 20, 0.0, 0.0, &nStatus);
    EXPECT_NEAR(dSet, 65432.77, 0.5);
    EXPECT_EQ(nStatus, SUN_EVENT);
    EXPECT_EQ(static_cast<int>(dSet) % 60, 32); // shown as 18:10:32, truncated
    // 35 N, 150 E, 2024 June 21: the event falls on the previous UTC day.
    EXPECT_NEAR(GetSunriseTime(2024, 6, 21, 35.0, 150.0, &nStatus), -18815.0, 30.0);
    EXPECT_EQ(nStatus, SUN_EVENT);
}

TEST(Sun, PolarDayAndNight)
{
    struct {
        int m, d;
        double lat;
        int nStatus;
    } cases[] = {
        {6, 21, 70.0, SUN_ALWAYS_UP},   {12, 21, 70.0, SUN_ALWAYS_DOWN}, {6, 21, -70.0, SUN_ALWAYS_DOWN},
        {12, 21, -70.0, SUN_ALWAYS_UP}, {6, 21, 89.9, SUN_ALWAYS_UP},    {3, 1, -89.0, SUN_ALWAYS_UP},
    };
    for (const auto& c : cases) {
        int nRise = -1, nSet = -1;
        EXPECT_EQ(GetSunriseTime(2024, c.m, c.d, c.lat, 10.0, &nRise), 0.0);
        EXPECT_EQ(GetSunsetTime(2024, c.m, c.d, c.lat, 10.0, &nSet), 0.0);
        EXPECT_EQ(nRise, c.nStatus) << c.lat << " " << c.m;
        EXPECT_EQ(nSet, c.nStatus) << c.lat << " " << c.m;
    }
    // The equator always has both events.
    for (int m = 1; m <= 12; ++m) {
        int n = -1;
        GetSunriseTime(2025, m, 15, 0.0, -75.0, &n);
        EXPECT_EQ(n, SUN_EVENT);
        GetSunsetTime(2025, m, 15, 0.0, 120.0, &n);
        EXPECT_EQ(n, SUN_EVENT);
    }
}

TEST(Sun, RefinementLeavingTheDomainIsNoEvent)
{
    // 65.73 N, 25 E, 2024 June 20: the first estimate at 0h exists, a
    // refinement later in the day leaves acos's domain: the Sun stays up.
    int n = -1;
    EXPECT_EQ(GetSunsetTime(2024, 6, 20, 65.73, 25.0, &n), 0.0);
    EXPECT_EQ(n, SUN_ALWAYS_UP);
    // A little further south the evening still has a sunset.
    EXPECT_GT(GetSunsetTime(2024, 6, 20, 65.0, 25.0, &n), 0.0);
    EXPECT_EQ(n, SUN_EVENT);
}

TEST(Sun, DateLine)
{
    // Either side of the date line the same sunrise falls on neighbouring
    // UTC days of the local date.
    int n1 = -1, n2 = -1;
    const double dEast = GetSunriseTime(2025, 7, 1, -17.0, 179.99, &n1);
    const double dWest = GetSunriseTime(2025, 7, 1, -17.0, -179.99, &n2);
    EXPECT_EQ(n1, SUN_EVENT);
    EXPECT_EQ(n2, SUN_EVENT);
    EXPECT_LT(dEast, 0.0);
    EXPECT_NEAR(dWest - dEast, 86400.0, 120.0);
}

TEST(Sun, NearThePolarCircleNoEventIsNotATime)
{
    // Days where the first estimate exists but a refinement leaves the
    // domain of acos are reported as having no event, never as a time of 0
    // with status 2, and never as a NaN.
    for (double lat = 66.0; lat <= 67.5; lat += 0.05) {
        for (int d = 10; d <= 30; ++d) {
            int n = -1;
            const double t = GetSunsetTime(2024, 6, d, lat, 25.0, &n);
            EXPECT_FALSE(std::isnan(t));
            if (n != SUN_EVENT)
                EXPECT_EQ(t, 0.0);
            else
                EXPECT_GT(t, 0.0);
        }
    }
}

TEST(Sun, SunriseSunsetAgainstEphem)
{
    const auto rows = ReadFixture("sun.csv", "sunrise");
    ASSERT_FALSE(rows.empty());
    for (const auto& r : rows) {
        const int ymd = static_cast<int>(r.vdValues[0]);
        const int y = ymd / 10000, m = ymd / 100 % 100, d = ymd % 100;
        int n1 = -1, n2 = -1;
        const double rise = GetSunriseTime(y, m, d, r.vdValues[1], r.vdValues[2], &n1);
        const double set = GetSunsetTime(y, m, d, r.vdValues[1], r.vdValues[2], &n2);
        EXPECT_EQ(n1, SUN_EVENT) << r.strSource << " line " << r.nLine;
        EXPECT_EQ(n2, SUN_EVENT) << r.strSource << " line " << r.nLine;
        EXPECT_NEAR(rise, r.vdValues[3], r.dTolerance) << r.strSource << " line " << r.nLine;
        EXPECT_NEAR(set, r.vdValues[4], r.dTolerance) << r.strSource << " line " << r.nLine;
    }
}

TEST(Sun, NoaaEquationOfTimeAndDeclination)
{
    // 2000 January 1 12:00: equation of time about -3.3 minutes, declination about -23.0.
    EXPECT_NEAR(SunEquationOfTime(0.0), -3.3, 0.2);
    EXPECT_NEAR(SunDeclination(0.0), -23.03, 0.05);
    // Near the June solstice the declination approaches the obliquity.
    const double T = (JulianDayFromDate(2024, 6, 20) + 0.86 - 2451545.0) / 36525.0;
    EXPECT_NEAR(SunDeclination(T), 23.44, 0.01);
}
