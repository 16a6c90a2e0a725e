// The astrometry pieces on their own: Chebyshev interpolation, the checks on
// ephemeris constants, time scales, the rotation to the equator of date and
// sidereal time, against published worked examples.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/novas/Astrometry.h"
#include "platform/novas/EphemerisManager.h"

using namespace novas;

namespace {

// A series whose sum is known: coefficients c0..c3 of T0..T3 per component.
TEST(NovasInterpolate, EvaluatesChebyshevSeriesAndTheirDerivative)
{
    // Two sub-intervals, three coefficients; component k has c = (k, 1, 0.5).
    double coeff[2 * 3 * 3];
    for (int sub = 0; sub < 2; ++sub)
        for (int k = 0; k < 3; ++k) {
            double* c = coeff + sub * 9 + k * 3;
            c[0] = k + 10.0 * sub;
            c[1] = 1.0;
            c[2] = 0.5;
        }
    struct Case {
        double t; // 0..1 over the record
        int sub;
        double tc; // -1..1 within the sub-interval
    } cases[] = {{0.0, 0, -1.0}, {0.25, 0, 0.0}, {0.4, 0, 0.6}, {0.5, 1, -1.0}, {0.9, 1, 0.6}, {1.0, 1, 1.0}};
    for (const Case& c : cases) {
        double pos[3], vel[3];
        Interpolate(coeff, 3, 2, c.t, 32.0, pos, vel);
        for (int k = 0; k < 3; ++k) {
            const double expect = k + 10.0 * c.sub + c.tc + 0.5 * (2.0 * c.tc * c.tc - 1.0);
            EXPECT_NEAR(pos[k], expect, 1e-12) << "t " << c.t;
            // d/dtc (tc + 0.5 T2) = 1 + 2 tc; dtc/dday = 2 * 2 / 32.
            EXPECT_NEAR(vel[k], (1.0 + 2.0 * c.tc) * 4.0 / 32.0, 1e-12) << "t " << c.t;
        }
    }
}

CEphemerisConstants UsableConstants()
{
    CEphemerisConstants c;
    c.RECORD_LENGTH = 8144;
    c.SS[0] = 2436912.5;
    c.SS[1] = 2473488.5;
    c.SS[2] = 32.0;
    c.JPLAU = 149597870.691;
    c.EM_RATIO = 81.30056;
    const int ipt[12][3] = {{3, 14, 4},  {171, 10, 2}, {231, 13, 2}, {309, 11, 1}, {342, 8, 1},  {366, 7, 1},
                            {387, 6, 1}, {405, 6, 1},  {423, 6, 1},  {441, 13, 8}, {753, 11, 2}, {819, 10, 4}};
    for (int b = 0; b < 12; ++b)
        for (int r = 0; r < 3; ++r)
            c.IPT[r][b] = ipt[b][r];
    return c;
}

TEST(NovasConstants, RefusesWhatWouldOverrunOrDivideByZero)
{
    EXPECT_EQ(UsableConstants().Problem(), "");
    struct Case {
        const char* what;
        void (*spoil)(CEphemerisConstants&);
    } cases[] = {
        {"record length 0", [](CEphemerisConstants& c) { c.RECORD_LENGTH = 0; }},
        {"record length over the scratch", [](CEphemerisConstants& c) { c.RECORD_LENGTH = 65544; }},
        {"record length not whole doubles", [](CEphemerisConstants& c) { c.RECORD_LENGTH = 8145; }},
        {"no days per record", [](CEphemerisConstants& c) { c.SS[2] = 0.0; }},
        {"span backwards", [](CEphemerisConstants& c) { c.SS[1] = c.SS[0] - 1.0; }},
        {"span NaN", [](CEphemerisConstants& c) { c.SS[0] = std::nan(""); }},
        {"no AU", [](CEphemerisConstants& c) { c.JPLAU = 0.0; }},
        {"no mass ratio", [](CEphemerisConstants& c) { c.EM_RATIO = -1.0; }},
        {"Moon past the record", [](CEphemerisConstants& c) { c.IPT[0][9] = 1000; }},
        {"Moon missing", [](CEphemerisConstants& c) { c.IPT[0][9] = c.IPT[1][9] = c.IPT[2][9] = 0; }},
        {"too many coefficients", [](CEphemerisConstants& c) { c.IPT[1][2] = 19; }},
        {"pointer before the dates", [](CEphemerisConstants& c) { c.IPT[0][2] = 1; }},
    };
    for (const Case& c : cases) {
        CEphemerisConstants k = UsableConstants();
        c.spoil(k);
        EXPECT_NE(k.Problem(), "") << c.what;
        CEphemerisManager eph;
        EXPECT_FALSE(eph.Init(k, [](int, double*, int) { return true; })) << c.what;
        EXPECT_FALSE(eph.IsReady());
    }
}

TEST(NovasConstants, WorkValuesStartAsTheFirstPolynomials)
{
    CEphemerisConstants c;
    EXPECT_EQ(c.PC[0], 1.0);
    EXPECT_EQ(c.PC[1], 0.0);
    EXPECT_EQ(c.VC[0], 0.0);
    EXPECT_EQ(c.VC[1], 1.0);
    EXPECT_EQ(c.TWOT, 0.0);
}

TEST(NovasTime, TerrestrialTimeAddsTheLeapSecondsHandedInAnd32184)
{
    struct Case {
        std::int64_t t;
        double dTaiMinusUtc;
        double dTTMinusUtc;
    } cases[] = {
        {1483228799, 36.0, 36.0 + 32.184}, // 2016-12-31 23:59:59, before the last leap second
        {1483228800, 37.0, 37.0 + 32.184}, // 2017-01-01 00:00:00
        {1893456000, 37.0, 37.0 + 32.184}, // 2030-01-01
        {-86401, 0.0, 32.184},             // before 1970: the 0h part still a 0h date
    };
    for (const Case& c : cases) {
        double jd[2];
        TerrestrialTime(c.t, c.dTaiMinusUtc, jd);
        const double dUtc = 2440587.5 + static_cast<double>(c.t) / 86400.0;
        EXPECT_NEAR(((jd[0] - dUtc) + jd[1]) * 86400.0, c.dTTMinusUtc, 1e-5) << c.t;
        EXPECT_EQ(jd[0], std::floor(jd[0] - 0.5) + 0.5) << "the first part is a 0h date";
    }
    // The observation time carries UTC, TT and the nutation asked for at TT.
    double dAskedAt = 0.0;
    const CObservationTime time = MakeObservationTime(1893456000, 37.0, [&](double dJdTT) {
        dAskedAt = dJdTT;
        return CNutation{-3.788, 9.443};
    });
    EXPECT_EQ(time.dJdUtc[0] + time.dJdUtc[1], 2440587.5 + 1893456000 / 86400.0);
    EXPECT_NEAR(dAskedAt, time.dJdTT[0] + time.dJdTT[1], 1e-12);
    EXPECT_NEAR(((time.dJdTT[0] - time.dJdUtc[0]) + (time.dJdTT[1] - time.dJdUtc[1])) * 86400.0, 69.184, 1e-5);
    EXPECT_EQ(time.nutation.dLonArcsec, -3.788);
    EXPECT_EQ(time.nutation.dOblArcsec, 9.443);
}

TEST(NovasRotation, IsOrthonormalAndNearlyIdentityAtJ2000)
{
    // The nutation at J2000.0 (IAU 1980): -13.93" and -5.77".
    const CNutation nutation{-13.93, -5.77};
    double m[3][3];
    CelestialToTrueOfDate(2451545.0, nutation, m);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double dot = 0.0;
            for (int k = 0; k < 3; ++k)
                dot += m[i][k] * m[j][k];
            EXPECT_NEAR(dot, i == j ? 1.0 : 0.0, 1e-14);
            // Only bias and nutation remain at J2000 (under 20 arc seconds).
            EXPECT_NEAR(m[i][j], i == j ? 1.0 : 0.0, 1e-4);
        }
    // Thirty years of precession move the equinox by about 0.42 degrees.
    CelestialToTrueOfDate(2451545.0 + 30 * 365.25, nutation, m);
    const double x[3] = {1.0, 0.0, 0.0};
    const double dRaDeg = std::atan2(m[1][0] * x[0], m[0][0] * x[0]) * 180.0 / M_PI;
    EXPECT_NEAR(dRaDeg, 0.384, 0.01);
}

// Meeus, Astronomical Algorithms, example 12.a: 1987 April 10, 0h UT:
// apparent sidereal time 13h 10m 46.1351s, with the nutation of example
// 22.a (-3.788" in longitude, +9.443" in obliquity).
TEST(NovasSiderealTime, MatchesTheWorkedExample)
{
    const double ut[2] = {2446895.5, 0.0};
    const double dGast = ApparentSiderealTime(ut, 2446895.5 + 55.0 / 86400.0, CNutation{-3.788, 9.443});
    const double dSeconds = dGast * 43200.0 / M_PI;
    EXPECT_NEAR(dSeconds, 13 * 3600 + 10 * 60 + 46.1351, 0.01);
}

TEST(NovasPlace, RefusesBadObserversAndAnUnreadyEphemeris)
{
    CEphemerisManager eph;
    CApparentPlace place;
    const CObservationTime time = MakeObservationTime(1893456000, 37.0, [](double) { return CNutation{}; });
    EXPECT_EQ(MoonApparentPlace(eph, time, {51.0, 0.0, 0.0}, place), CEphemerisManager::kNotReady);
    EXPECT_EQ(MoonApparentPlace(eph, time, {std::nan(""), 0.0, 0.0}, place), kBadInput);
    EXPECT_EQ(MoonApparentPlace(eph, time, {91.0, 0.0, 0.0}, place), kBadInput);
    EXPECT_EQ(MoonApparentPlace(eph, time, {0.0, INFINITY, 0.0}, place), kBadInput);
    const CObservationTime noTime = MakeObservationTime(1893456000, NAN, [](double) { return CNutation{}; });
    EXPECT_EQ(MoonApparentPlace(eph, noTime, {51.0, 0.0, 0.0}, place), kBadInput);
}

} // namespace
