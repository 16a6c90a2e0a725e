#pragma once
// Julian dates, Earth-fixed conversions and observer look angles for states
// from the propagator (true-equator, mean-equinox frame; Greenwich mean
// sidereal time of the UTC Julian date; WGS-72 ellipsoid).
#include <cstdint>

#include "platform/orbit/Sgp4.h"

namespace orbit {

inline constexpr double kFlattening = 1.0 / 298.26; // WGS-72
inline constexpr double kEarthRotationRadPerS = 7.29211510e-5;
using geo::kUnixEpochJulianDay;

// Julian date of a UTC time in seconds since 1970.
inline double JulianDateFromUnix(int64_t tUnixSeconds)
{
    return geo::JulianDayFromUnix(tUnixSeconds);
}

// Geodetic point below a state.
struct CGeodetic {
    double dLatRad = 0.0;
    double dLonRad = 0.0; // (-pi, pi], east positive
    double dAltKm = 0.0;  // above the ellipsoid
};

CGeodetic EciToGeodetic(const CEciState& state, double dJd);

// Geodetic latitude and height of an Earth-centred point (km) on an ellipsoid
// of the given equatorial radius and first eccentricity squared, iterated to
// 1e-12 rad (valid at the poles); the longitude is atan2(y, x), (-pi, pi].
CGeodetic GeodeticFromCartesian(double x, double y, double z, double dRadiusKm, double dEccentricitySq);

// Azimuth (from north, clockwise, [0, 2 pi)), elevation, slant range and its
// rate (positive when the distance grows) from an observer.
struct CLookAngle {
    double dAzimuthRad = 0.0;
    double dElevationRad = 0.0;
    double dRangeKm = 0.0;
    double dRangeRateKmPerS = 0.0;
};

// The Earth an observer stands on: equatorial radius, first eccentricity
// squared, (1 - f)^2 (the polar-to-equatorial radius ratio squared, kept as
// its own value so a figure given by both numbers is used exactly as given)
// and rotation rate.
struct CEarthFigure {
    double dRadiusKm;
    double dEccentricitySq;
    double dPolarRatioSq;
    double dRotationRadPerS;
};

inline constexpr CEarthFigure kWgs72Figure{kEarthRadiusKm, kFlattening*(2.0 - kFlattening),
                                           (1.0 - kFlattening) * (1.0 - kFlattening), kEarthRotationRadPerS};

// An observer on the rotating Earth (T. S. Kelso's observer and look-angle
// formulas).
class CObserverSite {
public:
    CObserverSite(double dLatDeg, double dLonDeg, double dHeightKm);
    // Geodetic latitude and east longitude in radians, on any figure.
    static CObserverSite FromRadians(double dLatRad, double dLonRad, double dHeightKm,
                                     const CEarthFigure& figure = kWgs72Figure);

    // The observer's own position and velocity in the inertial frame at dJd.
    CEciState GetEci(double dJd) const;
    CLookAngle GetLookAngle(const CEciState& sat, double dJd) const;

    // The same for a given local sidereal angle (Greenwich sidereal angle
    // plus east longitude), for callers that keep their own sidereal time.
    CEciState GetEciAt(double dThetaRad) const;
    CLookAngle GetLookAngleAt(const CEciState& body, double dThetaRad) const;

    double GetLatRad() const { return m_dLatRad; }
    double GetLonRad() const { return m_dLonRad; }
    double GetHeightKm() const { return m_dHeightKm; }

private:
    CObserverSite(const CEarthFigure& figure, double dLatRad, double dLonRad, double dHeightKm);

    double m_dLatRad, m_dLonRad, m_dHeightKm;
    double m_dRotationRadPerS;
    double m_dSinLat, m_dCosLat;
    double m_dAchcp, m_dZ; // distance from the axis and height above the equator plane, km
};

// The geodetic sub-point (WGS-72, degrees, longitude in (-180, 180]) of a
// TEME position, given the sine and cosine of the Greenwich sidereal angle:
// Bowring's latitude with one fixed-point step more (within 1e-9 degrees of
// the fully iterated latitude for every orbit of the verification set, from
// low Earth orbit to beyond geostationary height). False, with 0 for both, for
// the Earth's centre or a position that is not finite.
bool GeodeticSubPoint(const double dPosKm[3], double dSinGmst, double dCosGmst, double& dLatDeg, double& dLonDeg);

} // namespace orbit
