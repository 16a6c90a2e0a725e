// Points along great circles: the destination point agrees with the bearing
// and distance back to it, the float batch agrees with the double one, and a
// path that leaves a pole or crosses the date line stays on its circle.
#include <gtest/gtest.h>

#include <cmath>

#include "core/GeoMath.h"

namespace {

using geo::BearingAndDistance;
using geo::CGeoPoint;
using geo::DestinationPoint;

double Wrap180(double d)
{
    d = std::fmod(d + 180.0, 360.0);
    return (d < 0.0 ? d + 360.0 : d) - 180.0;
}

TEST(GeoMath, DestinationPointGivesBackItsBearingAndDistance)
{
    const struct {
        CGeoPoint from;
        double dBearingDeg, dKm;
    } aCases[] = {
        {{51.5, -0.12}, 288.0, 5000.0}, {{0.0, 170.0}, 90.0, 3000.0},    {{-33.9, 151.2}, 135.0, 12000.0},
        {{64.1, -21.9}, 350.0, 2500.0}, {{-89.0, 40.0}, 10.0, 800.0},    {{10.0, -179.5}, 270.0, 400.0},
        {{45.0, 45.0}, 0.0, 1.0},       {{-12.0, 20.0}, 225.0, 19000.0},
    };
    for (const auto& c : aCases) {
        const CGeoPoint to = DestinationPoint(c.from, c.dBearingDeg, c.dKm, geo::kMapEarthRadiusKm);
        const geo::CBearingDistance back =
            BearingAndDistance(c.from, {to.dLatDeg, Wrap180(to.dLonDeg)}, geo::kMapEarthRadiusKm);
        EXPECT_NEAR(back.dDistanceKm, c.dKm, 1e-6) << c.from.dLatDeg << "," << c.from.dLonDeg;
        EXPECT_NEAR(Wrap180(back.dBearingDeg - c.dBearingDeg), 0.0, 1e-7) << c.from.dLatDeg << "," << c.from.dLonDeg;
    }
    // Due east along the equator a quarter of the way round.
    const CGeoPoint east = DestinationPoint({0.0, 10.0}, 90.0, geo::kMapEarthRadiusKm * geo::kPi / 2, 6378.0);
    EXPECT_NEAR(east.dLatDeg, 0.0, 1e-12);
    EXPECT_NEAR(east.dLonDeg, 100.0, 1e-12);
}

TEST(GeoMath, APathRunsOnPastTheDateLineAndLeavesAPoleAlongItsMeridian)
{
    // Not wrapped: from 170 E due east, 20 degrees on is 190, not -170.
    const CGeoPoint p = DestinationPoint({0.0, 170.0}, 90.0, 20.0 * geo::kDegToRad * 6378.0, 6378.0);
    EXPECT_NEAR(p.dLonDeg, 190.0, 1e-9);
    // From the North Pole, south along the meridian of the start's longitude.
    for (double dBearing : {180.0, 0.0, 90.0}) {
        const CGeoPoint q = DestinationPoint({90.0, 30.0}, dBearing, 1000.0, 6378.0);
        EXPECT_NEAR(q.dLatDeg, 90.0 - 1000.0 / 6378.0 * geo::kRadToDeg, 1e-9) << dBearing;
        EXPECT_TRUE(std::isfinite(q.dLonDeg)) << dBearing;
    }
    const CGeoPoint south = DestinationPoint({90.0, 30.0}, 180.0, 1000.0, 6378.0);
    EXPECT_NEAR(Wrap180(south.dLonDeg), 30.0, 1e-6);
}

TEST(GeoMath, TheFloatPathFollowsTheDoubleOne)
{
    const geo::TGreatCirclePath<double> exact(51.5, -0.1, 288.0);
    const geo::TGreatCirclePath<float> batch(51.5, -0.1, 288.0);
    for (double dKm = 0.0; dKm <= 20000.0; dKm += 250.0) {
        double lat = 0.0, lon = 0.0;
        float fLat = 0.f, fLon = 0.f;
        exact.PointAt(dKm / 6378.0, lat, lon);
        batch.PointAt(static_cast<float>(dKm / 6378.0), fLat, fLon);
        EXPECT_NEAR(fLat, lat, 1e-3) << dKm;
        EXPECT_NEAR(Wrap180(fLon - lon), 0.0, 1e-3) << dKm;
    }
}

} // namespace
