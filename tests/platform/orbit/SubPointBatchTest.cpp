// The batch of sub-points against the general path (CSgp4::Propagate, then
// EciToGeodetic iterated to 1e-12 rad): the same status for every set at every
// time, and points within 1e-6 degrees, over the whole verification set
// (near-Earth and deep-space sets, the runs that end in errors) and a spread of
// near-Earth orbits up to the highest eccentricities they reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/orbit/Coordinates.h"
#include "platform/orbit/SubPointBatch.h"
#include "platform/orbit/VerificationCases.h"
#include "support/TestSupport.h"

using namespace orbit;
using namespace orbit::test;

namespace {

// Both latitude and longitude must agree within this many degrees.
constexpr double kTolDeg = 1e-6;

std::string Scientific(double d)
{
    char sz[32];
    std::snprintf(sz, sizeof(sz), "%.2e", d);
    return sz;
}

double LonDiffDeg(double a, double b)
{
    // remainder folds the difference into [-180, 180], so longitudes 179.9 and -179.9 differ by
    // 0.2 and not 359.8.
    return std::fabs(std::remainder(a - b, 360.0));
}

// Compares every slot of the batch with its propagator's general path at dJd;
// returns the largest difference in degrees.
double CompareAt(const CSubPointBatch& batch, const std::vector<CSgp4>& sgp4s, double dJd, int& nCompared)
{
    std::vector<CSubPoint> points;
    batch.GetSubPoints(dJd, points);
    EXPECT_EQ(points.size(), sgp4s.size());
    double dMax = 0.0;
    for (size_t i = 0; i < sgp4s.size() && i < points.size(); ++i) {
        const CSgp4& s = sgp4s[i];
        CEciState st;
        // The general path takes minutes since the set's own epoch: the day difference times
        // kMinutesPerDay.
        const ESgp4Error e = s.Propagate((dJd - s.GetEpochJulianDate()) * kMinutesPerDay, st);
        const CSubPoint& pt = points[i];
        EXPECT_EQ(pt.eError, e) << "slot " << i << " at JD " << std::to_string(dJd);
        EXPECT_TRUE(std::isfinite(pt.dLatDeg) && std::isfinite(pt.dLonDeg));
        // Once either path reports an error, the batch must leave latitude and longitude at 0; the
        // status itself has already been compared.
        if (e != ESgp4Error::None || pt.eError != ESgp4Error::None) {
            EXPECT_EQ(pt.dLatDeg, 0.0);
            EXPECT_EQ(pt.dLonDeg, 0.0);
            continue;
        }
        const CGeodetic g = EciToGeodetic(st, dJd);
        const double dLatDiff = std::fabs(pt.dLatDeg - g.dLatRad * geo::kRadToDeg);
        const double dLonDiff = LonDiffDeg(pt.dLonDeg, g.dLonRad * geo::kRadToDeg);
        EXPECT_LT(dLatDiff, kTolDeg) << "slot " << i << " at JD " << std::to_string(dJd);
        EXPECT_LT(dLonDiff, kTolDeg) << "slot " << i << " at JD " << std::to_string(dJd);
        // Longitudes are expected in (-180, 180].
        EXPECT_GT(pt.dLonDeg, -180.0);
        EXPECT_LE(pt.dLonDeg, 180.0);
        dMax = std::max({dMax, dLatDiff, dLonDiff});
        ++nCompared;
    }
    return dMax;
}

} // namespace

TEST(SubPointBatch, TheVerificationSetAgreesWithTheGeneralPathAtEveryTime)
{
    const std::vector<CCase> runs = ReadCases();
    ASSERT_EQ(runs.size(), 33u);
    CSubPointBatch batch;
    std::vector<CSgp4> sgp4s;
    int nDeep = 0;
    for (const CCase& r : runs) {
        CSgp4 s;
        // The result of Init is ignored, so sets that fail are still added and must report their
        // error in every call.
        s.Init(r.elements); // sets that fail keep a slot that says so
        // Add returns the new slot's index, which equals the number of slots added before it; s
        // goes out of scope each iteration while batch is used later.
        EXPECT_EQ(batch.Add(&s), static_cast<int>(sgp4s.size()));
        nDeep += s.IsValid() && s.IsDeepSpace();
        sgp4s.push_back(s);
    }
    EXPECT_GT(nDeep, 5);
    EXPECT_GT(batch.GetNearEarthCount(), 5);
    // Every set at every time of every run (in the batch's shared instants).
    double dMax = 0.0;
    int nCompared = 0;
    for (const CCase& r : runs) {
        const double dEpoch = EpochJulianDate(r.elements.nEpochYear, r.elements.dEpochDay);
        for (double t : RunTimes(r))
            dMax = std::max(dMax, CompareAt(batch, sgp4s, dEpoch + t / kMinutesPerDay, nCompared));
    }
    EXPECT_GT(nCompared, 15000);
    RecordProperty("largest_difference_deg", Scientific(dMax));
}

TEST(SubPointBatch, NearEarthOrbitsOfEveryShapeAgreeWithTheGeneralPath)
{
    // Mean motions from the lowest orbits to the 225-minute limit, perigees
    // from 100 km, so eccentricities up to about 0.45; drag high and low.
    std::mt19937 rng(20261213);
    std::uniform_real_distribution<double> uni(0.0, 1.0);
    CSubPointBatch batch;
    std::vector<CSgp4> sgp4s;
    while (sgp4s.size() < 3000) {
        COrbitElements el;
        el.nCatalogNumber = static_cast<int>(sgp4s.size());
        el.nEpochYear = 2026;
        el.dEpochDay = 300.0 + 40.0 * uni(rng);
        el.dMeanMotionRevPerDay = 6.5 + 10.0 * uni(rng);
        // Kepler's third law gives a = cbrt(mu / n^2) with n in rad/s; at 6.5 rev/day this is
        // about 12100 km, so a perigee 100 km up allows e of about 0.47.
        const double dAKm = std::cbrt(kMuKm3PerS2 / std::pow(el.dMeanMotionRevPerDay * kTwoPi / 86400.0, 2));
        const double dMaxEcc = std::max(0.0, 1.0 - (kEarthRadiusKm + 100.0) / dAKm);
        // Squaring the uniform value favours nearly circular orbits.
        el.dEccentricity = dMaxEcc * std::pow(uni(rng), 2);
        el.dInclinationDeg = 180.0 * uni(rng);
        el.dRaanDeg = 360.0 * uni(rng);
        el.dArgPerigeeDeg = 360.0 * uni(rng);
        el.dMeanAnomalyDeg = 360.0 * uni(rng);
        // Cubing the uniform value favours low drag, up to a BSTAR of 1e-3.
        el.dBstar = 1e-3 * std::pow(uni(rng), 3);
        CSgp4 s;
        // Sets that fail Init or take the deep-space path are drawn again, so exactly 3000
        // near-Earth sets are accepted.
        if (s.Init(el) != ESgp4Error::None || s.IsDeepSpace()) continue;
        batch.Add(&s);
        sgp4s.push_back(s);
    }
    ASSERT_EQ(batch.GetNearEarthCount(), 3000);
    const double dJd0 = EpochJulianDate(2026, 320.0);
    double dMax = 0.0;
    int nCompared = 0;
    // Thirty instants 1.37 days apart starting at day 320, which falls inside the range of epoch
    // days drawn.
    for (int k = 0; k < 30; ++k)
        dMax = std::max(dMax, CompareAt(batch, sgp4s, dJd0 + k * 1.37, nCompared));
    EXPECT_GT(nCompared, 60000);
    RecordProperty("largest_difference_deg", Scientific(dMax));
}

TEST(SubPointBatch, SlotsWithoutAnOrbitAndTimesThatAreNotNumbersFail)
{
    const COrbitElements el = [] {
        COrbitElements e;
        ParseTwoLineElements("1 25544U 98067A   24061.50000000  .00016717  00000-0  30000-3 0  9990",
                             "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.49815399 40000", e);
        return e;
    }();
    CSgp4 good, unset;
    ASSERT_EQ(good.Init(el), ESgp4Error::None);
    CSubPointBatch batch;
    // A null pointer still takes a slot, and that slot reports NotInitialised, the same as a CSgp4
    // that was never initialised.
    EXPECT_EQ(batch.Add(nullptr), 0);
    EXPECT_EQ(batch.Add(&unset), 1);
    EXPECT_EQ(batch.Add(&good), 2);
    std::vector<CSubPoint> points;
    batch.GetSubPoints(good.GetEpochJulianDate() + 0.5, points);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].eError, ESgp4Error::NotInitialised);
    EXPECT_EQ(points[1].eError, ESgp4Error::NotInitialised);
    EXPECT_EQ(points[2].eError, ESgp4Error::None);
    // A NaN time leaves the uninitialised slots at NotInitialised; the good slot reports
    // BadElements with its point zeroed.
    batch.GetSubPoints(std::nan(""), points);
    EXPECT_EQ(points[0].eError, ESgp4Error::NotInitialised);
    EXPECT_EQ(points[2].eError, ESgp4Error::BadElements);
    EXPECT_EQ(points[2].dLatDeg, 0.0);
    batch.Clear();
    EXPECT_EQ(batch.GetCount(), 0);
    // After Clear there are no slots, and GetSubPoints empties the output vector.
    batch.GetSubPoints(good.GetEpochJulianDate(), points);
    EXPECT_TRUE(points.empty());
}

TEST(SubPointBatch, ThreadsShareOneBatch)
{
    const std::vector<CCase> runs = ReadCases();
    CSubPointBatch batch;
    for (const CCase& r : runs) {
        CSgp4 s;
        s.Init(r.elements);
        batch.Add(&s);
    }
    const double dJd = EpochJulianDate(2006, 176.5);
    std::vector<CSubPoint> expected;
    // The single-threaded result that every thread's result must match exactly.
    batch.GetSubPoints(dJd, expected);
    std::vector<std::thread> threads;
    std::vector<int> anMismatch(4, 0);
    for (int n = 0; n < 4; ++n)
        threads.emplace_back([&, n] {
            std::vector<CSubPoint> points;
            for (int k = 0; k < 200; ++k) {
                // Each thread fills its own vector, while all of them read the one shared batch.
                batch.GetSubPoints(dJd, points);
                for (size_t i = 0; i < points.size(); ++i)
                    anMismatch[static_cast<size_t>(n)] += points[i].dLatDeg != expected[i].dLatDeg ||
                                                          points[i].dLonDeg != expected[i].dLonDeg ||
                                                          points[i].eError != expected[i].eError;
            }
        });
    for (std::thread& t : threads)
        t.join();
    for (int n : anMismatch)
        EXPECT_EQ(n, 0);
}
