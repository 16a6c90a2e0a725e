/*
 * Tests the higher-precision Moon series and the phase helpers. Longitude, latitude and the
 * physical ephemeris are checked against a worked example, range bounds are checked over about two
 * centuries, and fixture rows are checked within their own tolerance. The phase routines are
 * checked for illumination, age, distance, names and zodiac signs at a known full and new Moon,
 * including which outputs may be null and the size of the name buffers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "FixtureTable.h"
#include "astro/AstroTime.h"
#include "astro/Moon.h"

using namespace astrotest;

TEST(Moon, MeeusExamples47aAnd53a)
{
    // 1992 April 12, 0h TD. The apparent longitude is the geometric
    // 133.162655 plus the nutation 0.004610.
    const double jd = 2448724.5;
    EXPECT_NEAR(MoonLongitude(jd), 133.167265, 2e-6);
    EXPECT_NEAR(MoonLatitude(jd), -3.229126, 2e-6);
    // The astro_detail counters must both read 60 after these calls.
    EXPECT_EQ(astro_detail::g_nMoonLon, 60);
    EXPECT_EQ(astro_detail::g_nMoonLat, 60);

    CMoonPhysicalData data;
    double eps = 0.0, raDec[2] = {0.0, 0.0}, lon = 0.0, lat = 0.0;
    // The function returns the data pointer it was given. The right ascension comes back in hours,
    // hence the ×15 to reach degrees.
    EXPECT_EQ(MoonPhysicalEphemeris(&data, &eps, raDec, jd, &lon, &lat), &data);
    EXPECT_NEAR(eps, 23.440636, 1e-5);
    EXPECT_NEAR(raDec[0] * 15.0, 134.688470, 1e-5);
    EXPECT_NEAR(raDec[1], 13.768368, 1e-5);
    EXPECT_NEAR(lon, 133.167265, 2e-6);
    EXPECT_NEAR(lat, -3.229126, 2e-6);
    EXPECT_NEAR(data.dOpticalLibLon, -1.206, 0.001);
    EXPECT_NEAR(data.dOpticalLibLat, 4.194, 0.001);
    EXPECT_NEAR(data.dPhysicalLibLon, -0.025, 0.001);
    EXPECT_NEAR(data.dPhysicalLibLat, 0.006, 0.001);
    EXPECT_NEAR(data.dTotalLibLon, -1.23, 0.005);
    EXPECT_NEAR(data.dTotalLibLat, 4.20, 0.005);
    EXPECT_NEAR(data.dPositionAngle, 15.08, 0.01);
}

TEST(Moon, PhysicalEphemerisRanges)
{
    for (double jd = 2415020.5; jd < 2488069.5; jd += 1234.567) {
        CMoonPhysicalData data;
        double raDec[2];
        // eps, lon and lat are passed as nullptr, so those outputs are optional.
        MoonPhysicalEphemeris(&data, nullptr, raDec, jd, nullptr, nullptr);
        EXPECT_GE(data.dOpticalLibLon, -180.0);
        EXPECT_LE(data.dOpticalLibLon, 180.0);
        EXPECT_LT(std::fabs(data.dOpticalLibLon), 9.0);
        EXPECT_LT(std::fabs(data.dOpticalLibLat), 7.5);
        EXPECT_GE(raDec[0], 0.0);
        EXPECT_LT(raDec[0], 24.0);
        EXPECT_LE(std::fabs(data.dPositionAngle), 90.0);
        EXPECT_FALSE(std::isnan(data.dPositionAngle));
    }
}

TEST(Moon, AgainstErfa)
{
    const auto rows = ReadFixture("moon.csv", "meeus");
    ASSERT_FALSE(rows.empty());
    for (const auto& r : rows) {
        // AngleDiffDeg keeps a wrap between 359.9 and 0.1 from counting as a 359.8-degree error.
        EXPECT_NEAR(AngleDiffDeg(MoonLongitude(r.vdValues[0]), r.vdValues[1]), 0.0, r.dTolerance)
            << r.strSource << " line " << r.nLine;
        EXPECT_NEAR(MoonLatitude(r.vdValues[0]), r.vdValues[2], r.dTolerance) << r.strSource << " line " << r.nLine;
    }
}

TEST(Moon, DuffettSmithPhaseAtFullAndNewMoon)
{
    double illum, age, dist, diam, sunDist, sunDiam;
    // Full Moon 2024 April 23, 23:49 UTC.
    double* pRet = CalcMoonPhase(TimeOf(2024, 4, 23, 23, 49), &illum, &age, &dist, &diam, &sunDist, &sunDiam);
    // The return value is the address of the last output argument.
    EXPECT_EQ(pRet, &sunDiam);
    EXPECT_GT(illum, 0.995);
    EXPECT_NEAR(age, 14.77, 0.5);
    EXPECT_GT(dist, 356000.0);
    EXPECT_LT(dist, 407000.0);
    // The apparent diameter scales inversely with distance: 0.5181 degrees at 384401 km.
    EXPECT_NEAR(diam, 0.5181 * 384401.0 / dist, 1e-12);
    EXPECT_NEAR(sunDist, 1.5e8, 3e6);
    EXPECT_NEAR(sunDiam, 0.53, 0.01);
    // New Moon 2024 April 8, 18:21 UTC (the total eclipse).
    CalcMoonPhase(TimeOf(2024, 4, 8, 18, 21), &illum, &age, nullptr, nullptr, nullptr, nullptr);
    EXPECT_LT(illum, 0.005);
    // Near new Moon the age is close to 0 or just under a full cycle, so either end passes.
    EXPECT_TRUE(age < 0.6 || age > 28.9) << age;
}

TEST(Moon, SimplePhaseNamesAndSigns)
{
    EXPECT_STREQ(MoonPhaseName(0.9999), "New");
    EXPECT_STREQ(MoonPhaseName(0.0625), "Evening Crescent");
    // Both 0.0 and 0.9999 give "New", so the New bin wraps around phase 1.
    EXPECT_STREQ(MoonPhaseName(0.0), "New");
    EXPECT_STREQ(MoonPhaseName(0.5), "Full");
    EXPECT_STREQ(MoonPhaseName(0.74), "Last Quarter");
    EXPECT_STREQ(MoonZodiacSign(348.58), "Pisces");
    EXPECT_STREQ(MoonZodiacSign(359.9), "Pisces");
    EXPECT_STREQ(MoonZodiacSign(33.18), "Aries");
    // The sign boundary falls between 33.17 and 33.18, not on a multiple of 30. A negative
    // longitude wraps to Pisces.
    EXPECT_STREQ(MoonZodiacSign(33.17), "Pisces");
    EXPECT_STREQ(MoonZodiacSign(-3.0), "Pisces");
    EXPECT_STREQ(MoonZodiacSign(200.0), "Virgo");
    EXPECT_STREQ(MoonZodiacSign(348.0), "Aquarius");

    double phase = 9, age = 9, illum = 9, dist = 9, lat = 9, lon = 9;
    char szName[17], szSign[17];
    // The 'x' fill shows a missing terminator, because EXPECT_STREQ would then read past the text.
    std::memset(szName, 'x', sizeof szName);
    CalcMoonPhaseSimple(TimeOf(2024, 4, 23, 23, 49), &phase, &age, &illum, &dist, &lat, &lon, szName, szSign);
    EXPECT_NEAR(phase, 0.5, 0.03);
    EXPECT_STREQ(szName, "Full");
    // The age is the synodic month, 29.530588853 days, times the phase fraction.
    EXPECT_NEAR(age, 29.530588853 * phase, 1e-9);
    EXPECT_GT(illum, 0.98);
    EXPECT_GT(dist, 55.0);
    EXPECT_LT(dist, 65.0);
    EXPECT_LE(std::fabs(lat), 5.1);
    EXPECT_GE(lon, 0.0);
    EXPECT_LE(lon, 360.0);
    EXPECT_STREQ(szSign, MoonZodiacSign(lon));
    // The longest names fit a 17-byte buffer.
    CalcMoonPhaseSimple(TimeOf(2024, 4, 11, 0, 0), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, szName,
                        szSign);
    EXPECT_STREQ(szName, "Evening Crescent");
}
