#pragma once
// The one vocabulary for places and instants: angle constants, the
// geographic point (latitude first, degrees), the spherical bearing and
// distance, and the Julian-day conversions. Header-only and free of any
// library, so the platform layers below core can use it as well.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace geo {

inline constexpr double kPi = std::numbers::pi;
inline constexpr double kTwoPi = 2.0 * std::numbers::pi;
inline constexpr double kDegToRad = std::numbers::pi / 180.0;
inline constexpr double kRadToDeg = 180.0 / std::numbers::pi;

// A place on the Earth: latitude first, degrees north and east positive.
struct CGeoPoint {
    double dLatDeg = 0.0;
    double dLonDeg = 0.0;

    friend bool operator==(const CGeoPoint&, const CGeoPoint&) = default;
};

// Initial great-circle bearing and distance between two places.
struct CBearingDistance {
    double dBearingDeg = 0.0; // 0 to below 360, clockwise from true north
    double dDistanceKm = 0.0;
};

// Earth radii. The equatorial radius of WGS-72 serves the orbit model, the
// footprints, the heading lines and the locator and DX-spot distances; the
// map's cursor box and its path points keep a round 6378 km.
inline constexpr double kEarthRadiusKm = 6378.135;
inline constexpr double kMapEarthRadiusKm = 6378.0;
inline constexpr double kKmPerMile = 1.609;
// First eccentricity squared of the ellipsoid the Sun's and Moon's sub-points
// and the Moon's rise and set are reckoned on.
inline constexpr double kBodyEllipsoidEccentricitySq = 0.006694379990141316;

// Bearing from `from` towards `to` and the distance along the sphere of the
// given radius. Coincident points give 0 km (never NaN from a rounded cosine
// past 1); antipodes give half the circumference.
inline CBearingDistance BearingAndDistance(CGeoPoint from, CGeoPoint to, double dEarthRadiusKm)
{
    const double p1 = from.dLatDeg * kDegToRad, p2 = to.dLatDeg * kDegToRad;
    const double dl = (to.dLonDeg - from.dLonDeg) * kDegToRad;
    const double c = std::clamp(std::sin(p1) * std::sin(p2) + std::cos(p1) * std::cos(p2) * std::cos(dl), -1.0, 1.0);
    CBearingDistance r;
    r.dDistanceKm = from == to ? 0.0 : std::acos(c) * dEarthRadiusKm;
    double b = std::atan2(std::sin(dl) * std::cos(p2),
                          std::cos(p1) * std::sin(p2) - std::sin(p1) * std::cos(p2) * std::cos(dl)) *
               kRadToDeg;
    if (b < 0.0) b += 360.0;
    if (b >= 360.0) b -= 360.0;
    r.dBearingDeg = b;
    return r;
}

// Julian day of 1970-01-01 00:00 UTC.
inline constexpr double kUnixEpochJulianDay = 2440587.5;
// Julian day of J2000.0 (2000-01-01 12:00 TT).
inline constexpr double kJ2000JulianDay = 2451545.0;

// Julian day of a UTC time in seconds since 1970.
inline double JulianDayFromUnix(double dUnixSeconds)
{
    return kUnixEpochJulianDay + dUnixSeconds / 86400.0;
}
inline double JulianDayFromUnix(int64_t tUnixSeconds)
{
    return JulianDayFromUnix(static_cast<double>(tUnixSeconds));
}

// Julian day of a calendar date (month 1..12) at 0h plus dDayFraction days,
// in the Gregorian calendar or, with bGregorian false, the Julian one.
inline double JulianDayFromCalendar(int nYear, int nMonth, int nDay, double dDayFraction = 0.0, bool bGregorian = true)
{
    if (nMonth <= 2) {
        nYear -= 1;
        nMonth += 12;
    }
    double B = 0.0;
    if (bGregorian) {
        const double A = std::floor(nYear / 100.0);
        B = 2.0 - A + std::floor(A / 4.0);
    }
    return std::floor(365.25 * (nYear + 4716)) + std::floor(30.6001 * (nMonth + 1)) + nDay + B - 1524.5 + dDayFraction;
}

} // namespace geo
