/*
 * Finds the point where the Sun or the Moon stands overhead. The astronomy routines give the
 * body's ecliptic position, which is rotated into the equatorial frame by the obliquity. It is
 * then turned into geodetic latitude, longitude and height. Subtracting Greenwich sidereal time
 * makes the longitude Earth-fixed.
 */
#include "mapwnd/BodyPosition.h"

#include <cmath>

#include "astro/MoonRiseSet.h"
#include "core/GeoMath.h"
#include "platform/orbit/Coordinates.h"

namespace {

using geo::kPi;
using geo::kTwoPi;

double Wrap2Pi(double a)
{
    // fmod keeps the sign of a, so a negative remainder is lifted by one turn: -0.5 becomes about
    // 5.78.
    a = std::fmod(a, kTwoPi);
    return a < 0.0 ? a + kTwoPi : a;
}

} // namespace

CSubPoint EquatorialToSubPoint(double dJulianDay, double X, double Y, double Z)
{
    const orbit::CGeodetic g =
        orbit::GeodeticFromCartesian(X, Y, Z, geo::kEarthRadiusKm, geo::kBodyEllipsoidEccentricitySq);
    CSubPoint p;
    p.dLonRad = Wrap2Pi(g.dLonRad - orbit::GreenwichSiderealRad(dJulianDay));
    p.dLatRad = g.dLatRad;
    p.dHeightKm = g.dAltKm;
    return p;
}

CSubPoint GetBodySubPoint(int nBody, int64_t tUtc)
{
    const double dDays = static_cast<double>(tUtc) / 86400.0;
    const double dJulianDay = geo::JulianDayFromUnix(tUtc);
    const double d = GetDayNumber2000(dDays + 25569.0);
    double M = 0, L = 0, x = 0, y = 0, z = 0, dPhase = 0;
    CalcBodyPosition(nBody == 2 ? BODY_MOON : BODY_SUN, &M, &L, &x, &y, &z, &dPhase, d);
    const double eps = (23.4393 - 3.563e-7 * d) * kPi / 180.0;
    // A rotation about the x axis by eps takes the ecliptic coordinates to equatorial ones.
    const double X = x, Y = y * std::cos(eps) - z * std::sin(eps), Z = y * std::sin(eps) + z * std::cos(eps);
    return EquatorialToSubPoint(dJulianDay, X, Y, Z);
}
