/*
 * Checks the day-night terminator model. A CSunlight is built from a Unix time and a rotation
 * offset in seconds. It holds the sun's declination, right ascension, GMST and sub- and anti-solar
 * longitudes, plus a curve of terminator latitudes sampled against longitude relative to the
 * anti-solar meridian. GetTerminatorLatitude reads that curve by map longitude, Classify says
 * whether a latitude span is day, night or crosses the terminator, and SetRotationOffset turns an
 * existing object. The tests check these against solstice geometry, an ephemeris fixture, the
 * sun's altitude, threaded and moved objects, and out-of-range input.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "FixtureTable.h"
#include "astro/AstroTime.h"
#include "astro/Sunlight.h"

using namespace astrotest;

namespace {

// Relative longitude -> map longitude in -180..180.
float MapLon(const CSunlight& s, double dRel)
{
    // fmod keeps the dividend's sign, so the sum lands in (-360, 360) and the two folds bring it
    // into -180..180; for example an anti-solar longitude of 170 plus 20 gives 190, which becomes
    // -170.
    double d = std::fmod(s.m_dAntiSolarLon + dRel, 360.0);
    if (d > 180.0) d -= 360.0;
    if (d < -180.0) d += 360.0;
    return static_cast<float>(d);
}

} // namespace

TEST(Sunlight, JuneSolsticeIsMirrored)
{
    CSunlight s(TimeOf(2024, 6, 20, 20, 51), 0);
    // At this solstice the declination is north, the curve is stored mirrored and holds 10000
    // points, and the lit side lies north of the curve, as the altitude test below confirms.
    EXPECT_EQ(s.m_nMirrored, 1);
    EXPECT_EQ(s.m_nPoints, 10000);
    EXPECT_NEAR(s.m_dDeclination, 23.44, 0.01);
    float lat = 0.0f;
    // Just east of the anti-solar meridian the terminator sits at 90 - 23.44 = 66.56 degrees
    // north, and half a turn away it reaches the mirror latitude in the south.
    s.GetTerminatorLatitude(MapLon(s, 0.005), &lat);
    EXPECT_NEAR(lat, 66.56, 0.01);
    s.GetTerminatorLatitude(MapLon(s, 179.99), &lat);
    EXPECT_NEAR(lat, -66.56, 0.01);
    // The curve's ends reach +-180 in full double precision, so the
    // sub-solar longitude itself reads the southern extreme, not 0.
    EXPECT_LE(s.m_pdRelLonDeg[0], 180.0);
    EXPECT_GE(s.m_pdRelLonDeg[9999], -180.0);
    EXPECT_NEAR(s.m_pdRelLonDeg[0], 180.0, 1e-9);
    // Reading exactly at relative longitude 180 must give the same southern extreme, so a lookup
    // at the very end of the curve may not run off it.
    s.GetTerminatorLatitude(MapLon(s, 180.0), &lat);
    EXPECT_NEAR(lat, -66.56, 0.01);
}

TEST(Sunlight, DecemberSolsticeIsNotMirrored)
{
    CSunlight s(TimeOf(2024, 12, 21, 9, 20), 0);
    EXPECT_EQ(s.m_nMirrored, 0);
    // With a southern declination the curve is not mirrored and has two more points, and point
    // 5000 is placed exactly at relative longitude 180, where the latitude is 66.56.
    EXPECT_EQ(s.m_nPoints, 10002);
    EXPECT_NEAR(s.m_pdLatDeg[5000], 66.56, 0.01);
    EXPECT_EQ(s.m_pdRelLonDeg[5000], 180.0);
    float lat = 0.0f;
    s.GetTerminatorLatitude(MapLon(s, 0.005), &lat);
    EXPECT_NEAR(lat, -66.56, 0.01);
    // The curve starts a hair east of the anti-solar longitude.
    EXPECT_GT(s.m_pdRelLonDeg[0], 0.0);
    EXPECT_LT(s.m_pdRelLonDeg[0], 1e-9);
    // Relative longitudes -180 and +180 both read point 5000.
    float a = 0.0f, b = 0.0f;
    s.GetTerminatorLatitude(static_cast<float>(s.m_dAntiSolarLon - 180.0), &a);
    s.GetTerminatorLatitude(static_cast<float>(s.m_dAntiSolarLon + 180.0 - 360.0), &b);
    EXPECT_NEAR(a, s.m_pdLatDeg[5000], 1e-4);
    EXPECT_NEAR(b, s.m_pdLatDeg[5000], 1e-4);
    // The arrays are sized to the shared capacity, not to m_nPoints, so the 10000-point and
    // 10002-point curves use buffers of one size.
    EXPECT_EQ(s.m_nCapacity, CSunlight::kCapacity);
}

TEST(Sunlight, OffsetMovesOnlyTheRotation)
{
    const int64_t t = TimeOf(2025, 3, 1, 10, 0);
    CSunlight s0(t, 0);
    CSunlight s1(t, -1200);
    // An offset of -1200 s moves the instant 20 minutes earlier, so 10:00 becomes 09:40 in
    // m_tmUtc. Declination and right ascension come from the unshifted time and stay
    // bit-identical.
    EXPECT_EQ(s1.m_tTime, t - 1200);
    EXPECT_EQ(s1.m_dDeclination, s0.m_dDeclination);
    EXPECT_EQ(s1.m_dRightAscension, s0.m_dRightAscension);
    // Only Earth's rotation moves: 1200 s at about 360.986 degrees per sidereal day is 1200 ×
    // 360.986 / 86400 ≈ 5.01 degrees of longitude, for both points.
    EXPECT_NEAR(AngleDiffDeg(s1.m_dSubSolarLon, s0.m_dSubSolarLon), 5.01, 0.005);
    EXPECT_NEAR(AngleDiffDeg(s1.m_dAntiSolarLon, s0.m_dAntiSolarLon), 5.01, 0.005);
    // The anti-solar longitude is the sub-solar one plus 180, modulo a full turn.
    EXPECT_NEAR(AngleDiffDeg(s0.m_dAntiSolarLon, s0.m_dSubSolarLon + 180.0), 0.0, 1e-9);
    EXPECT_EQ(s1.m_tmUtc.tm_hour, 9);
    EXPECT_EQ(s1.m_tmUtc.tm_min, 40);
}

TEST(Sunlight, TakesTheTimeItIsGiven)
{
    // Time 0 is 1970-01-01 00:00 UTC like any other instant, never "now".
    CSunlight s(0, 60);
    EXPECT_EQ(s.m_tTime, 60);
    EXPECT_EQ(s.m_tmUtc.tm_year, 70);
    EXPECT_EQ(s.m_tmUtc.tm_min, 1);
}

TEST(Sunlight, CacheDoesNotChangeResults)
{
    for (int64_t t : {TimeOf(2024, 6, 20, 20, 51), TimeOf(2024, 12, 21, 3, 0), TimeOf(2025, 9, 22, 18, 0),
                      TimeOf(2025, 4, 2, 7, 30)}) {
        // Two objects are built from the same instant. One is read in ascending longitude and the
        // other in a seeded random order. Every random read must equal the ordered one exactly, so
        // state kept between lookups may not change any answer.
        CSunlight sOrdered(t, 0);
        std::vector<float> vOrdered;
        // 36000 steps of 0.01 degrees cover -180 up to 179.99.
        for (int i = 0; i < 36000; ++i) {
            float lat;
            sOrdered.GetTerminatorLatitude(-180.0f + i * 0.01f, &lat);
            vOrdered.push_back(lat);
        }
        CSunlight sRandom(t, 0);
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> pick(0, 35999);
        for (int n = 0; n < 5000; ++n) {
            const int i = pick(rng);
            float lat;
            sRandom.GetTerminatorLatitude(-180.0f + i * 0.01f, &lat);
            ASSERT_EQ(lat, vOrdered[i]) << i;
        }
    }
}

TEST(Sunlight, TerminatorIsWhereTheSunSets)
{
    // Along the curve the Sun's geometric altitude is 0, and Classify puts
    // the lit side where the Sun is up.
    for (int64_t t : {TimeOf(2024, 6, 20, 20, 51), TimeOf(2024, 12, 21, 3, 0), TimeOf(2025, 2, 10, 15, 0),
                      TimeOf(2025, 8, 1, 1, 0)}) {
        CSunlight s(t, 0);
        for (float lon = -179.5f; lon < 180.0f; lon += 7.3f) {
            float q = 0.0f;
            int nMirrored = -1;
            // With the span covering pole to pole the curve must cross it; q receives the
            // terminator latitude and nMirrored the object's mirroring flag.
            EXPECT_EQ(s.Classify(lon, -90.0f, 90.0f, &q, &nMirrored), CSunlight::CLASSIFY_CROSSES);
            EXPECT_EQ(nMirrored, s.m_nMirrored);
            // The latitude is interpolated along a curve of 10000 points.
            EXPECT_NEAR(s.GetSunAltitudeDeg(q, lon), 0.0, 0.02) << lon;
            // A point one degree poleward of the curve, clamped to 89, tells which side is lit;
            // mirrored curves must have the lit side to the north.
            const bool bNorthLit = s.GetSunAltitudeDeg(std::min(89.0, q + 1.0), lon) > 0.0;
            EXPECT_EQ(bNorthLit, nMirrored == 1) << lon;
            // Spans that stop half a degree short of the curve on either side must be wholly day
            // or wholly night, with the sides swapped by the mirroring flag.
            const int nAbove = s.Classify(lon, std::min(90.0f, q + 0.5f), 90.0f, &q, &nMirrored);
            EXPECT_EQ(nAbove, nMirrored ? CSunlight::CLASSIFY_DAY : CSunlight::CLASSIFY_NIGHT);
            const int nBelow = s.Classify(lon, -90.0f, std::max(-90.0f, q - 0.5f), &q, &nMirrored);
            EXPECT_EQ(nBelow, nMirrored ? CSunlight::CLASSIFY_NIGHT : CSunlight::CLASSIFY_DAY);
            // An edge on the terminator counts as crossing.
            EXPECT_EQ(s.Classify(lon, q, 90.0f, &q, &nMirrored), CSunlight::CLASSIFY_CROSSES);
        }
    }
}

TEST(Sunlight, SubSolarPointAgainstEphem)
{
    const auto rows = ReadFixture("sun.csv", "subsolar");
    ASSERT_FALSE(rows.empty());
    for (const auto& r : rows) {
        // Fixture columns are the Unix time, the sub-solar longitude and the sub-solar latitude,
        // with a tolerance per row. Longitudes go through AngleDiffDeg so that values either side
        // of the ±180 seam compare as near.
        CSunlight s(static_cast<int64_t>(r.vdValues[0]), 0);
        EXPECT_NEAR(AngleDiffDeg(s.m_dSubSolarLon, r.vdValues[1]), 0.0, r.dTolerance)
            << r.strSource << " line " << r.nLine;
        EXPECT_NEAR(s.GetSubSolarLat(), r.vdValues[2], r.dTolerance) << r.strSource << " line " << r.nLine;
        EXPECT_NEAR(AngleDiffDeg(s.GetSubSolarLon180(), r.vdValues[1]), 0.0, r.dTolerance);
        // GMST is kept in hours and reduced into [0, 24).
        EXPECT_GE(s.m_dGMST, 0.0);
        EXPECT_LT(s.m_dGMST, 24.0);
    }
}

TEST(Sunlight, ManyThreadsBuildAtOnce)
{
    // The shared parameter table is filled once, whichever thread comes first.
    const int64_t t = TimeOf(2025, 5, 5, 5, 5);
    CSunlight ref(t, 0);
    std::vector<std::thread> threads;
    // The flags are a vector<int> rather than a vector<bool> because each thread writes its own
    // element, and that is free of data races only when elements are separate objects.
    std::vector<int> ok(8, 0);
    for (int k = 0; k < 8; ++k) {
        threads.emplace_back([&, k] {
            CSunlight s(t, 0);
            // The whole capacity is compared, not just m_nPoints, so the unused tail must match as
            // well.
            ok[k] = std::equal(s.m_pdLatDeg, s.m_pdLatDeg + CSunlight::kCapacity, ref.m_pdLatDeg) &&
                    std::equal(s.m_pdRelLonDeg, s.m_pdRelLonDeg + CSunlight::kCapacity, ref.m_pdRelLonDeg);
        });
    }
    for (auto& th : threads)
        th.join();
    for (int k = 0; k < 8; ++k)
        EXPECT_TRUE(ok[k]) << k;
}

TEST(Sunlight, RestOfTheArraysIsZeroAndMovesKeepTheCurve)
{
    // Buffers are recycled between objects: the unused tail must still be zero.
    {
        // Building and destroying a 10002-point object first leaves buffers written up to index
        // 10001 before the 10000-point object is built.
        CSunlight warm(TimeOf(2024, 12, 21, 9, 20), 0);
    } // writes all 10002 points
    CSunlight s(TimeOf(2024, 6, 20, 20, 51), 0);
    ASSERT_EQ(s.m_nPoints, 10000);
    EXPECT_EQ(s.m_pdLatDeg[10000], 0.0);
    EXPECT_EQ(s.m_pdLatDeg[10001], 0.0);
    EXPECT_EQ(s.m_pdRelLonDeg[10001], 0.0);
    float a = 0.0f, b = 0.0f;
    s.GetTerminatorLatitude(33.0f, &a);
    // The move carries the curve to the new object; afterwards the old one must answer 0 rather
    // than read the moved buffers.
    CSunlight moved(std::move(s));
    moved.GetTerminatorLatitude(33.0f, &b);
    EXPECT_EQ(a, b);
    s.GetTerminatorLatitude(33.0f, &b); // a moved-from object finds nothing
    EXPECT_EQ(b, 0.0f);
}

TEST(Sunlight, HostileLongitudes)
{
    CSunlight s(TimeOf(2024, 6, 20, 20, 51), 0);
    float lat = 1.0f;
    // Infinity and NaN have no place on the curve; both set the output to 0 rather than leaving
    // the earlier 1.
    s.GetTerminatorLatitude(std::numeric_limits<float>::infinity(), &lat);
    EXPECT_EQ(lat, 0.0f);
    s.GetTerminatorLatitude(std::numeric_limits<float>::quiet_NaN(), &lat);
    EXPECT_EQ(lat, 0.0f);
    float a = 0.0f, b = 0.0f;
    s.GetTerminatorLatitude(10.0f, &a);
    // 730 is 10 plus two full turns, so it must read the same latitude within float rounding.
    s.GetTerminatorLatitude(730.0f, &b);
    EXPECT_NEAR(a, b, 1e-3);
}

// One curve serves every offset: an object turned to another offset answers
// exactly as one built with it.
TEST(Sunlight, TurnedObjectAnswersLikeOneBuiltWithTheOffset)
{
    for (const int64_t t : {TimeOf(2026, 6, 21, 12, 0), TimeOf(2026, 12, 21, 17, 30), TimeOf(2026, 3, 20, 6, 0)}) {
        // Both objects get the same trailing arguments, so only the path that sets the offset
        // differs between them.
        CSunlight shared(t, 0, 51.5, -0.1);
        for (const int nOffset : {-1800, -600, 0, 1200, 1800, 86400}) {
            // SetRotationOffset on one reused object must reproduce every derived value and every
            // lookup of an object constructed with that offset, including a full day of 86400 s.
            shared.SetRotationOffset(nOffset);
            CSunlight own(t, nOffset, 51.5, -0.1);
            EXPECT_EQ(shared.m_tTime, own.m_tTime);
            EXPECT_EQ(shared.m_dGMST, own.m_dGMST);
            EXPECT_EQ(shared.m_dSubSolarLon, own.m_dSubSolarLon);
            EXPECT_EQ(shared.m_dAntiSolarLon, own.m_dAntiSolarLon);
            EXPECT_EQ(shared.m_dDeclination, own.m_dDeclination);
            EXPECT_EQ(shared.m_nMirrored, own.m_nMirrored);
            for (float fLon = -180.0f; fLon <= 180.0f; fLon += 7.25f) {
                float a = 0.0f, b = 0.0f;
                shared.GetTerminatorLatitude(fLon, &a);
                own.GetTerminatorLatitude(fLon, &b);
                EXPECT_EQ(a, b) << t << " " << nOffset << " " << fLon;
            }
        }
    }
}
