#pragma once
// The one vocabulary for places and instants: angle constants, the
// geographic point (latitude first, degrees), the spherical bearing and
// distance, and the Julian-day conversions. Header-only and free of any
// library, so the platform layers below core can use it as well.
#include <algorithm>
#include <cmath>
#include <concepts>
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

// Points along a great circle that leaves a place on an initial bearing,
// with the start's sines and cosines worked out once for the many points a
// path takes. T is float for the batches of the cursor's and the DX spots'
// paths, double elsewhere. Pure; any thread.
template <std::floating_point T>
class TGreatCirclePath {
public:
    TGreatCirclePath(double dLatDeg, double dLonDeg, double dBearingDeg) : m_lon(static_cast<T>(dLonDeg))
    {
        const T lat = static_cast<T>(dLatDeg * kDegToRad), bearing = static_cast<T>(dBearingDeg * kDegToRad);
        m_sinLat = std::sin(lat);
        m_cosLat = std::cos(lat);
        m_sinBearing = std::sin(bearing);
        m_cosBearing = std::cos(bearing);
    }

    // The point an angular distance (radians) along: latitude in degrees,
    // and longitude in degrees as the start's plus the difference (not
    // wrapped, so a path runs on past 180 without a jump). From a pole the
    // bearing counts as from the meridian of the start's longitude.
    void PointAt(T angle, T& latDeg, T& lonDeg) const
    {
        const T sd = std::sin(angle), cd = std::cos(angle);
        const T sinLat2 = std::clamp(m_sinLat * cd + m_cosLat * m_cosBearing * sd, T(-1), T(1));
        latDeg = std::asin(sinLat2) * static_cast<T>(kRadToDeg);
        const T dLon = std::atan2(m_sinBearing * sd, m_cosLat * cd - m_sinLat * sd * m_cosBearing);
        lonDeg = m_lon + dLon * static_cast<T>(kRadToDeg);
    }

private:
    T m_lon;
    T m_sinLat, m_cosLat, m_sinBearing, m_cosBearing;
};

// The place reached from `from` along the initial bearing after the distance
// on a sphere of the given radius; its longitude is not wrapped (see
// TGreatCirclePath::PointAt).
inline CGeoPoint DestinationPoint(CGeoPoint from, double dBearingDeg, double dDistanceKm, double dEarthRadiusKm)
{
    CGeoPoint to;
    TGreatCirclePath<double>(from.dLatDeg, from.dLonDeg, dBearingDeg)
        .PointAt(dDistanceKm / dEarthRadiusKm, to.dLatDeg, to.dLonDeg);
    return to;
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
