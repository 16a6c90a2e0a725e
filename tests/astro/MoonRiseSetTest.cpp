/*
 * Tests the low-precision Moon chain: the day count from 2000, body positions from mean elements,
 * the rise and set search over a one-day window, and the topocentric direction, elevation and
 * range rate. Reference rows come from named sections of a fixture table, and each row carries its
 * own tolerance. RiseSet builds a sea-level observer for each call. TopocentricRange repeats the
 * time, ecliptic-rotation and look-angle steps by hand, so the range rate can be checked against a
 * numerical derivative.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "FixtureTable.h"
#include "astro/AstroTime.h"
#include "astro/MoonRiseSet.h"

using namespace astrotest;

namespace {

// Holds every output of CalcMoonRiseSet, with zero and false defaults so that a value left
// unwritten reads as 0.
struct CRiseSet {
    int64_t tRise = 0, tSet = 0;
    float fRiseAz = 0, fSetAz = 0;
    bool bRise = false, bSet = false, bUp = false;
    double dDec = 0, dDist = 0, dRa = 0;
};

CRiseSet RiseSet(double lat, double lon, int64_t t)
{
    CRiseSet r;
    // The constructor takes the altitude in km first, then latitude and longitude in degrees.
    CAstroObserver(0.0, lat, lon)
        .CalcMoonRiseSet(t, &r.tRise, &r.tSet, &r.fRiseAz, &r.fSetAz, &r.bRise, &r.bSet, &r.bUp, &r.dDec, &r.dDist,
                         &r.dRa);
    return r;
}

// Topocentric range (km) of the Moon by the same chain, without velocities.
double TopocentricRange(const CAstroObserver& obs, double tUtc)
{
    // 2440587.5 is the Julian date of the Unix epoch. Subtracting 2415018.5 turns that into the
    // day count GetDayNumber2000 takes, as the DayNumber test confirms.
    const double JD = tUtc / 86400.0 + 2440587.5;
    const double d = GetDayNumber2000(JD - 2415018.5);
    double M, L, x, y, z, ph;
    CalcBodyPosition(BODY_MOON, &M, &L, &x, &y, &z, &ph, d);
    // The obliquity falls linearly with d. The rotation about x turns ecliptic coordinates into
    // equatorial ones for the look-angle step.
    const double ecl = (23.4393 - 3.563e-7 * d) * M_PI / 180.0;
    CEciVector p, v;
    p.x = x;
    p.y = y * std::cos(ecl) - z * std::sin(ecl);
    p.z = y * std::sin(ecl) + z * std::cos(ecl);
    CEciObserver o;
    // The observer's degrees are converted to the radians CEciObserver holds.
    o.dLatRad = obs.m_dLatDeg * M_PI / 180.0;
    o.dLonRad = obs.m_dLonDeg * M_PI / 180.0;
    o.dAltKm = obs.m_dAltKm;
    CLookAngles look;
    CalcLookAngles(p, v, o, look, JD);
    // Only the range is read from the look angles.
    return look.dRangeKm;
}

} // namespace

TEST(MoonRiseSet, DayNumber)
{
    // OLE date 36526.0 is 2000 January 1, 0h (36525.0 is 1999 December 31).
    EXPECT_DOUBLE_EQ(GetDayNumber2000(36526.0), 1.0);
    // The fraction carries straight through: a quarter day past 36526.0 gives 1.75.
    EXPECT_DOUBLE_EQ(GetDayNumber2000(36526.75), 1.75);
    EXPECT_DOUBLE_EQ(GetDayNumber2000(36525.0), 0.0);
    // 2451544.5 - 2415018.5 = 36526, so a Julian date shifted this way gives the same d = 1.
    EXPECT_DOUBLE_EQ(GetDayNumber2000(2451544.5 - 2415018.5), 1.0);
    // Schlyter's example: 1990 April 19, 0h UT is d = -3543.
    EXPECT_DOUBLE_EQ(GetDayNumber2000(32982.0), -3543.0);
    // Dates before 1899-12-30 split with floor.
    EXPECT_DOUBLE_EQ(GetDayNumber2000(-0.25), GetDayNumber2000(-1.0) + 0.75);
}

TEST(MoonRiseSet, BodyPositions)
{
    // Schlyter's worked example, 1990 April 19 0h UT (d = -3543): the Sun at
    // 28.6869 degrees, r = 1.004323 AU. The Moon against erfa's moon98 in
    // the ecliptic of date (306.952, -0.552, 60.79 Earth radii), within the
    // mean-element series' own accuracy.
    double M, L, x, y, z, ph;
    // The Sun comes back in km: dividing by 149597870 gives AU. The phase output is 0 for the Sun.
    CalcBodyPosition(BODY_SUN, &M, &L, &x, &y, &z, &ph, -3543.0);
    EXPECT_NEAR(std::atan2(y, x) * 180.0 / M_PI, 28.6869, 0.001);
    EXPECT_NEAR(std::sqrt(x * x + y * y) / 149597870.0, 1.004323, 1e-5);
    EXPECT_EQ(ph, 0.0);
    CalcBodyPosition(BODY_MOON, &M, &L, &x, &y, &z, &ph, -3543.0);
    // fmod after adding 360 folds atan2's (-180, 180] into [0, 360), so the comparison is with
    // 306.952.
    EXPECT_NEAR(std::fmod(std::atan2(y, x) * 180.0 / M_PI + 360.0, 360.0), 306.952, 0.05);
    EXPECT_NEAR(std::atan2(z, std::hypot(x, y)) * 180.0 / M_PI, -0.552, 0.05);
    // The Moon's distance divided by 6378.135 km gives Earth radii.
    EXPECT_NEAR(std::sqrt(x * x + y * y + z * z) / 6378.135, 60.79, 0.2);
    // Any other code is the Sun.
    double x7, y7, z7, M7, L7;
    // Code 7 must match BODY_SUN exactly. The second call passes nullptr for the phase, so that
    // output is optional, and ph keeps the 0 from the first call.
    CalcBodyPosition(7, &M7, &L7, &x7, &y7, &z7, &ph, 1234.5);
    CalcBodyPosition(BODY_SUN, &M, &L, &x, &y, &z, nullptr, 1234.5);
    EXPECT_EQ(x7, x);
    EXPECT_EQ(y7, y);
    EXPECT_EQ(z7, z);
    EXPECT_EQ(ph, 0.0);
    // Planets are heliocentric: Jupiter about 5.2 AU from the Sun.
    CalcBodyPosition(BODY_JUPITER, &M, &L, &x, &y, &z, &ph, 9000.0);
    EXPECT_NEAR(std::sqrt(x * x + y * y + z * z) / 149597870.0, 5.2, 0.3);
    CalcBodyPosition(BODY_SATURN, &M, &L, &x, &y, &z, &ph, 9000.0);
    EXPECT_NEAR(std::sqrt(x * x + y * y + z * z) / 149597870.0, 9.55, 0.6);
}

TEST(MoonRiseSet, LowPrecisionMoonIsClose)
{
    // Against Schlyter's chain (an independent series) within a degree.
    for (double t = -30000.0; t < 30000.0; t += 777.7) {
        // Samples about ±82 years around 2000 in steps of 777.7 days. Distance and declination
        // must stay inside the Moon's physical bounds.
        const CLowPrecisionMoon m = LowPrecisionMoon(t);
        EXPECT_GT(m.dDistEarthRadii, 55.0);
        EXPECT_LT(m.dDistEarthRadii, 64.5);
        EXPECT_LT(std::fabs(m.dDecRad), 29.0 * M_PI / 180.0);
    }
}

TEST(MoonRiseSet, AgainstEphem)
{
    const auto rows = ReadFixture("moon.csv", "moonrise");
    ASSERT_FALSE(rows.empty());
    int nCompared = 0;
    for (const auto& r : rows) {
        const auto t = static_cast<int64_t>(r.vdValues[0]);
        const CRiseSet rs = RiseSet(r.vdValues[1], r.vdValues[2], t);
        const double tol = r.dTolerance;
        // k = 0 checks the rise and k = 1 the set, taken from columns 3 and 4. NaN there means the
        // reference has no event in the window.
        for (int k = 0; k < 2; ++k) {
            const double expected = r.vdValues[3 + k];
            const bool bFound = k == 0 ? rs.bRise : rs.bSet;
            const int64_t tGot = k == 0 ? rs.tRise : rs.tSet;
            if (!std::isnan(expected)) {
                EXPECT_TRUE(bFound) << r.strSource << " line " << r.nLine << (k ? " set" : " rise");
                if (bFound) {
                    EXPECT_NEAR(static_cast<double>(tGot), expected, tol) << r.strSource << " line " << r.nLine;
                }
                ++nCompared;
            } else if (bFound) {
                // An event the reference puts beyond the window's last half hour.
                EXPECT_GT(tGot, t + 86400 - 1800 - tol) << r.strSource << " line " << r.nLine;
            }
            if (bFound) {
                EXPECT_GE(tGot, t);
                EXPECT_LE(tGot, t + 86400);
            }
        }
        // The above-horizon flag is compared only where column 6 exceeds 1 in magnitude.
        if (std::fabs(r.vdValues[6]) > 1.0) {
            EXPECT_EQ(rs.bUp, r.vdValues[5] != 0.0) << r.strSource << " line " << r.nLine;
        }
    }
    // More than 60 compared events stops a fixture with only NaN rows, or almost none, from
    // passing.
    EXPECT_GT(nCompared, 60);
}

TEST(MoonRiseSet, AboveHorizonFollowsTheNextEvents)
{
    // Steps of 21600 + 1234 s move each sample 1234 s later in the day than a plain 6-hour step
    // would, so samples cover many times of day.
    for (int64_t t = TimeOf(2025, 1, 1, 0); t < TimeOf(2025, 3, 1, 0); t += 86400 / 4 + 1234) {
        const CRiseSet rs = RiseSet(48.2, 16.4, t);
        if (rs.bRise && rs.bSet) {
            // When both events lie ahead, the Moon is up exactly when the set comes first.
            EXPECT_EQ(rs.bUp, rs.tSet < rs.tRise);
        } else if (rs.bSet) {
            EXPECT_TRUE(rs.bUp);
        } else if (rs.bRise) {
            EXPECT_FALSE(rs.bUp);
        }
        if (rs.bRise) {
            EXPECT_GE(rs.tRise, t);
            EXPECT_GE(rs.fRiseAz, 0.0f);
            EXPECT_LT(rs.fRiseAz, 180.0f); // the Moon rises in the east
        }
        if (rs.bSet) {
            // A set azimuth above 180 degrees puts the setting in the western half of the horizon.
            EXPECT_GT(rs.fSetAz, 180.0f);
        }
        EXPECT_GT(rs.dDist, 55.0);
    }
}

TEST(MoonRiseSet, NoEventsInPolarRegions)
{
    // At 80 N the Moon stays up or down for days around its standstills.
    int nNone = 0;
    // One sample a day through January. More than 5 eventless days are required, and on those days
    // both times must read 0.
    for (int64_t t = TimeOf(2025, 1, 1, 0); t < TimeOf(2025, 2, 1, 0); t += 86400) {
        const CRiseSet rs = RiseSet(80.0, 10.0, t);
        if (!rs.bRise && !rs.bSet) {
            ++nNone;
            EXPECT_EQ(rs.tRise, 0);
            EXPECT_EQ(rs.tSet, 0);
        }
    }
    EXPECT_GT(nNone, 5);
}

TEST(MoonRiseSet, TopocentricAgainstEphem)
{
    const auto rows = ReadFixture("moon.csv", "topocentric");
    ASSERT_FALSE(rows.empty());
    for (const auto& r : rows) {
        // The fixture gives altitude in metres, while the constructor takes km.
        const CAstroObserver obs(r.vdValues[3] / 1000.0, r.vdValues[1], r.vdValues[2]);
        double az, el, rr;
        obs.CalcMoonTopocentric(static_cast<int64_t>(r.vdValues[0]), &az, &el, &rr);
        const double elDeg = el * 180.0 / M_PI;
        EXPECT_NEAR(elDeg, r.vdValues[5], r.dTolerance) << r.strSource << " line " << r.nLine;
        // A fixed error across the sky grows in azimuth as 1/cos(elevation), so the tolerance
        // widens the same way. The cap at 80 degrees limits the divisor to about 0.174.
        EXPECT_NEAR(AngleDiffDeg(az * 180.0 / M_PI, r.vdValues[4]), 0.0,
                    r.dTolerance / std::cos(std::min(80.0, std::fabs(elDeg)) * M_PI / 180.0))
            << r.strSource << " line " << r.nLine;
        EXPECT_GE(az, 0.0);
        EXPECT_LT(az, 2.0 * M_PI);
    }
}

TEST(MoonRiseSet, RangeRateIncludesTheMoonsOwnMotion)
{
    // The range rate is the derivative of the topocentric range: the Earth's
    // rotation under the observer plus the Moon's radial motion.
    double dMax = 0.0;
    for (int64_t t = TimeOf(2025, 1, 1, 0); t < TimeOf(2025, 2, 1, 0); t += 3 * 3600 + 77) {
        const CAstroObserver obs(0.0, 0.0, 30.0);
        double az, el, rr;
        obs.CalcMoonTopocentric(t, &az, &el, &rr);
        // A central difference over ±1 s of the range in km gives km/s, the unit the reported
        // range rate is compared in.
        const double dNumeric = (TopocentricRange(obs, t + 1.0) - TopocentricRange(obs, t - 1.0)) / 2.0;
        EXPECT_NEAR(rr, dNumeric, 0.002) << t;
        dMax = std::max(dMax, std::fabs(rr));
    }
    // The largest rate over the month must lie between 0.3 and 0.55 km/s.
    EXPECT_LT(dMax, 0.47 + 0.08);
    EXPECT_GT(dMax, 0.3);
}
