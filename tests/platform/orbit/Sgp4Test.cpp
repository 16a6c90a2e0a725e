/*
 * Unit tests for the orbit code: two-line element parsing and its field checks, CSgp4 refusing
 * unusable elements and bad times, Propagate giving identical results from several threads, Julian
 * date and sidereal time helpers, geodetic and look-angle conversions, and a randomised run that
 * never gets a non-finite state without an error. Two fixed element sets are parsed through Parse:
 * one near-Earth and one with a low mean motion, which takes the deep-space path. Parse records a
 * test failure when parsing fails, but still returns the struct, so the calling test continues.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "platform/orbit/Coordinates.h"
#include "platform/orbit/Sgp4.h"

using namespace orbit;

namespace {

// ISS-like near-Earth set and a Molniya (12-hour resonant, deep space) set.
const char* kIss1 = "1 25544U 98067A   24061.50000000  .00016717  00000-0  30000-3 0  9990";
const char* kIss2 = "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.49815399 40000";
const char* kMol1 = "1 08195U 75081A   06176.33215444  .00000099  00000-0  11873-3 0   813";
const char* kMol2 = "2 08195  64.1586 279.0717 6877146 264.7651  20.2257  2.00491383225656";

COrbitElements Parse(const char* l1, const char* l2)
{
    COrbitElements el;
    std::string strError;
    // strError is filled only on failure and is streamed into the failure message.
    EXPECT_TRUE(ParseTwoLineElements(l1, l2, el, &strError)) << strError;
    return el;
}

} // namespace

TEST(Sgp4, ParsesTheFieldsOfATwoLineSet)
{
    const COrbitElements el = Parse(kIss1, kIss2);
    EXPECT_EQ(el.nCatalogNumber, 25544);
    EXPECT_EQ(el.nEpochYear, 2024);
    // The epoch is the two-digit year 24 plus day-of-year 61.5, where the fraction is the time of
    // day.
    EXPECT_DOUBLE_EQ(el.dEpochDay, 61.5);
    EXPECT_DOUBLE_EQ(el.dMeanMotionDot, 0.00016717);
    EXPECT_DOUBLE_EQ(el.dBstar, 0.3e-3);
    EXPECT_DOUBLE_EQ(el.dEccentricity, 0.0006703);
    EXPECT_DOUBLE_EQ(el.dMeanMotionRevPerDay, 15.49815399);
    // 2024-03-01 12:00 UTC.
    EXPECT_DOUBLE_EQ(EpochJulianDate(el.nEpochYear, el.dEpochDay), 2460371.0);

    COrbitElements bad;
    std::string strError;
    // A line cut off after the catalogue number is rejected, and the reason is filled in.
    EXPECT_FALSE(ParseTwoLineElements("1 25544U", kIss2, bad, &strError));
    EXPECT_FALSE(strError.empty());
    std::string strGarbled = kIss2;
    // Index 10 is column 11, inside the inclination field "51.6416", so the field becomes
    // "5x.6416".
    strGarbled[10] = 'x';
    EXPECT_FALSE(ParseTwoLineElements(kIss1, strGarbled, bad, &strError));
}

TEST(Sgp4, FieldsThatAreNotWholeFiniteOrInRangeAreRefused)
{
    // Each case writes a text over the columns (1-based) of one line.
    struct {
        int nLine;
        size_t nColumn;
        const char* pszText;
        const char* pszReason;
    } const cases[] = {
        {1, 3, "89E99", "catalogue number"},
        {1, 3, "2.5E4", "catalogue number"},
        {1, 3, "255.4", "catalogue number"},
        {1, 3, "-2554", "catalogue number"},
        {1, 3, "  inf", "catalogue number"},
        {1, 3, "  nan", "catalogue number"},
        {1, 3, "     ", "catalogue number"},
        {1, 19, "9e", "epoch"},
        {1, 19, "-1", "epoch"},
        {1, 19, "2.", "epoch"},
        {1, 21, "000.50000000", "epoch"},
        {1, 21, "367.00000000", "epoch"},
        {1, 21, "1e300       ", "epoch"},
        {1, 21, "inf         ", "epoch"},
        {1, 34, "      nan ", "first derivative of mean motion"},
        {1, 45, "1e999-0 ", "second derivative of mean motion"},
        {1, 54, " 1e308+9", "BSTAR"},
        {1, 54, "    inf ", "BSTAR"},
        {2, 9, "     inf", "mean elements"},
        {2, 53, "        nan", "mean elements"},
        {2, 53, "1e999      ", "mean elements"},
    };
    for (const auto& c : cases) {
        std::string l1 = kIss1, l2 = kIss2;
        std::string& line = c.nLine == 1 ? l1 : l2;
        // Columns are 1-based, hence the minus one; replace overwrites exactly strlen characters,
        // so the line keeps its length and the other fields stay put.
        line.replace(c.nColumn - 1, std::strlen(c.pszText), c.pszText);
        COrbitElements el;
        std::string strError;
        EXPECT_FALSE(ParseTwoLineElements(l1, l2, el, &strError)) << c.pszText;
        // The reason must be the exact field name, so each bad value has to be caught by the check
        // for its own field.
        EXPECT_EQ(strError, c.pszReason) << c.pszText;
    }
    // The valid edges: catalogue numbers 1 and 99999, years 57 and 56,
    // days 1.0 and 366.99999999, a tiny second derivative.
    struct {
        size_t nColumn;
        const char* pszText;
        int nCatalogNumber, nEpochYear;
    } const good[] = {{3, "00001", 1, 2024},       {3, "99999", 99999, 2024},         {19, "57", 25544, 1957},
                      {19, "56", 25544, 2056},     {21, "001.00000000", 25544, 2024}, {21, "366.99999999", 25544, 2024},
                      {45, "12345-9", 25544, 2024}};
    for (const auto& g : good) {
        std::string l1 = kIss1;
        l1.replace(g.nColumn - 1, std::strlen(g.pszText), g.pszText);
        COrbitElements el;
        std::string strError;
        // "57" gives 1957 and "56" gives 2056, so two-digit years 57 to 99 belong to the 1900s and
        // 00 to 56 to the 2000s.
        EXPECT_TRUE(ParseTwoLineElements(l1, kIss2, el, &strError)) << g.pszText << ": " << strError;
        EXPECT_EQ(el.nCatalogNumber, g.nCatalogNumber) << g.pszText;
        EXPECT_EQ(el.nEpochYear, g.nEpochYear) << g.pszText;
    }
}

TEST(Sgp4, UnusableElementsAreRefusedWithAStatus)
{
    const COrbitElements good = Parse(kIss1, kIss2);
    struct {
        const char* pszWhat;
        void (*change)(COrbitElements&);
    } cases[] = {
        {"mean motion 0", [](COrbitElements& e) { e.dMeanMotionRevPerDay = 0.0; }},
        {"negative mean motion", [](COrbitElements& e) { e.dMeanMotionRevPerDay = -1.0; }},
        {"eccentricity 1", [](COrbitElements& e) { e.dEccentricity = 1.0; }},
        {"negative eccentricity", [](COrbitElements& e) { e.dEccentricity = -0.1; }},
        {"NaN inclination", [](COrbitElements& e) { e.dInclinationDeg = std::nan(""); }},
        {"year before 1957", [](COrbitElements& e) { e.nEpochYear = 1900; }},
    };
    for (const auto& c : cases) {
        COrbitElements el = good;
        c.change(el);
        CSgp4 sgp4;
        // Init reports BadElements and leaves the object invalid, and Propagate on it reports
        // NotInitialised rather than producing a state.
        EXPECT_EQ(sgp4.Init(el), ESgp4Error::BadElements) << c.pszWhat;
        EXPECT_FALSE(sgp4.IsValid()) << c.pszWhat;
        CEciState st;
        EXPECT_EQ(sgp4.Propagate(10.0, st), ESgp4Error::NotInitialised) << c.pszWhat;
    }
    CSgp4 sgp4;
    ASSERT_EQ(sgp4.Init(good), ESgp4Error::None);
    CEciState st;
    // Even after a successful Init, a NaN time gives BadElements instead of a state built from
    // NaN.
    EXPECT_EQ(sgp4.Propagate(std::nan(""), st), ESgp4Error::BadElements);
    EXPECT_STREQ(Sgp4ErrorText(ESgp4Error::Decayed), "decayed");
}

// One propagator shared by many threads gives the same answers as one thread,
// in any order of calls (the deep-space integrator keeps no state).
TEST(Sgp4, PropagateIsConstAndReentrant)
{
    for (const auto& [l1, l2] : {std::pair{kIss1, kIss2}, std::pair{kMol1, kMol2}}) {
        CSgp4 sgp4;
        ASSERT_EQ(sgp4.Init(Parse(l1, l2)), ESgp4Error::None);
        std::vector<double> times;
        for (int i = 0; i < 400; ++i)
            times.push_back((i % 2 ? 1 : -1) * (i * 37.0));
        std::vector<CEciState> serial(times.size());
        for (size_t i = 0; i < times.size(); ++i)
            ASSERT_EQ(sgp4.Propagate(times[i], serial[i]), ESgp4Error::None);
        std::vector<std::thread> threads;
        std::vector<int> mismatches(4, 0);
        for (int n = 0; n < 4; ++n)
            threads.emplace_back([&, n] {
                for (size_t k = 0; k < times.size(); ++k) {
                    // Thread n steps through the times with stride n+3 modulo 400, so the threads
                    // call Propagate in different orders, interleaving before-epoch and
                    // after-epoch times.
                    const size_t i = (k * (n + 3)) % times.size();
                    CEciState st;
                    sgp4.Propagate(times[i], st);
                    for (int j = 0; j < 3; ++j)
                        if (st.dPosKm[j] != serial[i].dPosKm[j] || st.dVelKmPerS[j] != serial[i].dVelKmPerS[j])
                            ++mismatches[n];
                }
            });
        for (auto& t : threads)
            t.join();
        for (int n : mismatches)
            EXPECT_EQ(n, 0);
    }
}

TEST(Coordinates, JulianDatesAndSiderealTime)
{
    // Unix time 0 is JD 2440587.5; 946728000 s is 10957.5 days later, which gives 2451545.0.
    EXPECT_DOUBLE_EQ(JulianDateFromUnix(0), 2440587.5);
    EXPECT_DOUBLE_EQ(JulianDateFromUnix(946728000), 2451545.0); // J2000.0
    // Day 1.5 is noon of the first day, so the epoch day counts from 1 rather than from 0.
    EXPECT_DOUBLE_EQ(EpochJulianDate(2000, 1.5), 2451545.0);
    EXPECT_DOUBLE_EQ(EpochJulianDate(2100, 60.0), EpochJulianDate(2100, 1.0) + 59.0);
    // GMST at J2000.0 is 280.46061837 degrees (18h 41m 50.5484s).
    EXPECT_NEAR(GreenwichSiderealRad(2451545.0) / kDegToRad, 280.46061837, 1e-6);
}

TEST(Coordinates, GeodeticAndLookAngleOfKnownPoints)
{
    const double dJd = 2451545.0;
    // A point on the surface at 45 N, 10 E, 0.5 km, taken from the site itself.
    CObserverSite site(45.0, 10.0, 0.5);
    // Round trip: the site's own ECI position converted back must give its latitude, longitude and
    // height.
    const CGeodetic g = EciToGeodetic(site.GetEci(dJd), dJd);
    EXPECT_NEAR(g.dLatRad / kDegToRad, 45.0, 1e-9);
    EXPECT_NEAR(g.dLonRad / kDegToRad, 10.0, 1e-9);
    EXPECT_NEAR(g.dAltKm, 0.5, 1e-9);
    // A point 1000 km straight above the site: elevation 90, range 1000 km,
    // no range rate (it turns with the Earth).
    CObserverSite above(45.0, 10.0, 1000.5);
    const CLookAngle la = site.GetLookAngle(above.GetEci(dJd), dJd);
    EXPECT_NEAR(la.dElevationRad / kDegToRad, 90.0, 1e-6);
    EXPECT_NEAR(la.dRangeKm, 1000.0, 1e-9);
    // Both points turn with the Earth at the same rate, so the distance between them does not
    // change.
    EXPECT_NEAR(la.dRangeRateKmPerS, 0.0, 1e-12);
    // The pole: latitude 90 and a finite height.
    CEciState pole;
    // Only z is set; the expected height is 7000 km minus the polar radius kEarthRadiusKm * (1 -
    // kFlattening).
    pole.dPosKm[2] = 7000.0;
    const CGeodetic gp = EciToGeodetic(pole, dJd);
    EXPECT_NEAR(gp.dLatRad / kDegToRad, 90.0, 1e-9);
    EXPECT_NEAR(gp.dAltKm, 7000.0 - kEarthRadiusKm * (1.0 - kFlattening), 1e-6);
    // Due north of the site along the surface: azimuth 0; due east: 90.
    CObserverSite north(46.0, 10.0, 0.5), east(45.0, 11.0, 0.5);
    EXPECT_NEAR(site.GetLookAngle(north.GetEci(dJd), dJd).dAzimuthRad / kDegToRad, 0.0, 1e-6);
    // The east point lies on the same parallel, which curves north of the due-east great circle,
    // so its azimuth is a little under 90 degrees.
    EXPECT_NEAR(site.GetLookAngle(east.GetEci(dJd), dJd).dAzimuthRad / kDegToRad, 89.65, 0.05);
}

// Random element sets and times: every answer is an error or a finite state.
TEST(Sgp4, NoNaNWithoutAnError)
{
    // A fixed seed makes every run draw the same element sets, so a failing index can be
    // reproduced.
    std::mt19937_64 rng(20061010);
    std::uniform_real_distribution<double> u01(0.0, 1.0);
    int nStates = 0, nErrors = 0, nInitErrors = 0;
    for (int i = 0; i < 4000; ++i) {
        COrbitElements el;
        el.nCatalogNumber = i + 1;
        el.nEpochYear = 2024;
        el.dEpochDay = 1.0 + 365.0 * u01(rng);
        // A mean motion from 0.05 to 17.05 rev/day covers both the deep-space and the near-Earth
        // branches.
        el.dMeanMotionRevPerDay = 0.05 + 17.0 * u01(rng);
        // The product of two uniforms favours low eccentricities but still reaches up to 0.99.
        el.dEccentricity = 0.99 * u01(rng) * u01(rng);
        el.dInclinationDeg = 180.0 * u01(rng);
        el.dRaanDeg = 360.0 * u01(rng);
        el.dArgPerigeeDeg = 360.0 * u01(rng);
        el.dMeanAnomalyDeg = 360.0 * u01(rng);
        el.dBstar = 0.02 * (u01(rng) - 0.5);
        el.dMeanMotionDot = 0.001 * (u01(rng) - 0.5);
        CSgp4 sgp4;
        // Sets that Init refuses are counted and skipped; only the states that Propagate returns
        // are checked.
        if (sgp4.Init(el) != ESgp4Error::None) {
            ++nInitErrors;
            continue;
        }
        for (int k = 0; k < 10; ++k) {
            // Times run from -60000 to +140000 minutes around the epoch.
            const double t = (u01(rng) - 0.3) * 200000.0;
            CEciState st;
            const ESgp4Error e = sgp4.Propagate(t, st);
            if (e != ESgp4Error::None) {
                ++nErrors;
                continue;
            }
            ++nStates;
            for (int j = 0; j < 3; ++j) {
                ASSERT_TRUE(std::isfinite(st.dPosKm[j])) << i << " t " << t;
                ASSERT_TRUE(std::isfinite(st.dVelKmPerS[j])) << i << " t " << t;
            }
        }
    }
    // At least 10000 of the up to 40000 calls must give a state, so the check cannot pass just
    // because nearly every call returns an error.
    EXPECT_GT(nStates, 10000);
    // The error counts go only into the test report's properties; no limit is placed on them.
    RecordProperty("Errors", nErrors);
    RecordProperty("InitErrors", nInitErrors);
}
