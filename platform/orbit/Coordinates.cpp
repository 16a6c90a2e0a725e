/*
 * Converts Earth-centred inertial states into geodetic points and observer look angles on a
 * rotating ellipsoid. GeodeticFromCartesian iterates the latitude. GeodeticSubPoint uses a closed
 * form with one refinement and turns the longitude by a sidereal angle given as sine and cosine.
 * EciToGeodetic takes latitude and height from the iteration and replaces the longitude with one
 * reduced by GreenwichSiderealRad. CObserverSite computes its trigonometry and its distances from
 * the axis and the equator plane once, at construction. GetEciAt and GetLookAngleAt then need only
 * a local sidereal angle, which GetEci and GetLookAngle form as the Greenwich angle plus east
 * longitude.
 */
#include "platform/orbit/Coordinates.h"

#include <cmath>

namespace orbit {

// Starts from the geocentric latitude and repeats lat = atan2(z + N e² sin(lat), r), N being the
// prime-vertical radius, until a step moves less than 1e-12 rad or 20 passes are done. The
// longitude is that of the input frame, not reduced by any sidereal angle.
CGeodetic GeodeticFromCartesian(double x, double y, double z, double dRadiusKm, double dEccentricitySq)
{
    const double e2 = dEccentricitySq;
    CGeodetic geo;
    geo.dLonRad = std::atan2(y, x);
    const double r = std::sqrt(x * x + y * y);
    double dLat = std::atan2(z, r);
    for (int i = 0; i < 20; ++i) {
        const double dPhi = dLat;
        const double s = std::sin(dPhi);
        const double dN = dRadiusKm / std::sqrt(1.0 - e2 * s * s);
        dLat = std::atan2(z + dN * e2 * s, r);
        if (std::fabs(dLat - dPhi) < 1.0e-12) break;
    }
    const double s = std::sin(dLat);
    geo.dLatRad = dLat;
    // Valid at the poles too (no division by cos(lat)).
    geo.dAltKm = r * std::cos(dLat) + z * s - dRadiusKm * std::sqrt(1.0 - e2 * s * s);
    return geo;
}

CGeodetic EciToGeodetic(const CEciState& state, double dJd)
{
    const double x = state.dPosKm[0], y = state.dPosKm[1], z = state.dPosKm[2];
    // The eccentricity squared comes from the WGS-72 flattening as f(2 - f). Latitude and height
    // are kept from the iteration; the longitude is replaced below.
    CGeodetic geo = GeodeticFromCartesian(x, y, z, kEarthRadiusKm, kFlattening * (2.0 - kFlattening));
    // fmod keeps the sign, leaving (-2 pi, 2 pi), and one shift brings the value into (-pi, pi].
    // Example: position angle -3.0 and sidereal angle 1.0 give -4.0, shifted to 2.283.
    double dLon = std::atan2(y, x) - GreenwichSiderealRad(dJd);
    dLon = std::fmod(dLon, kTwoPi);
    if (dLon > kPi)
        dLon -= kTwoPi;
    else if (dLon <= -kPi)
        dLon += kTwoPi;
    geo.dLonRad = dLon;
    return geo;
}

// Degrees are turned into radians and the WGS-72 figure is used.
CObserverSite::CObserverSite(double dLatDeg, double dLonDeg, double dHeightKm)
    : CObserverSite(kWgs72Figure, dLatDeg * kDegToRad, dLonDeg * kDegToRad, dHeightKm)
{
}

CObserverSite CObserverSite::FromRadians(double dLatRad, double dLonRad, double dHeightKm, const CEarthFigure& figure)
{
    return CObserverSite(figure, dLatRad, dLonRad, dHeightKm);
}

// With c = 1 / sqrt(1 - e² sin² lat), m_dAchcp is (a c + h) cos lat and m_dZ is (a (1 - f)² c + h)
// sin lat. On the equator these give a + h and 0. At the north pole, for a figure whose 1 - e²
// equals (1 - f)², m_dZ is a (1 - f) + h, the polar radius plus the height.
CObserverSite::CObserverSite(const CEarthFigure& figure, double dLatRad, double dLonRad, double dHeightKm)
    : m_dLatRad(dLatRad), m_dLonRad(dLonRad), m_dHeightKm(dHeightKm), m_dRotationRadPerS(figure.dRotationRadPerS)
{
    m_dSinLat = std::sin(m_dLatRad);
    m_dCosLat = std::cos(m_dLatRad);
    const double c = 1.0 / std::sqrt(1.0 - figure.dEccentricitySq * m_dSinLat * m_dSinLat);
    const double sq = figure.dPolarRatioSq * c;
    m_dAchcp = (figure.dRadiusKm * c + m_dHeightKm) * m_dCosLat;
    m_dZ = (figure.dRadiusKm * sq + m_dHeightKm) * m_dSinLat;
}

CEciState CObserverSite::GetEci(double dJd) const
{
    return GetEciAt(GreenwichSiderealRad(dJd) + m_dLonRad);
}

CLookAngle CObserverSite::GetLookAngle(const CEciState& sat, double dJd) const
{
    return GetLookAngleAt(sat, GreenwichSiderealRad(dJd) + m_dLonRad);
}

// The velocity is the rotation rate about z crossed with the position: (-w y, w x, 0).
CEciState CObserverSite::GetEciAt(double dThetaRad) const
{
    CEciState st;
    st.dPosKm[0] = m_dAchcp * std::cos(dThetaRad);
    st.dPosKm[1] = m_dAchcp * std::sin(dThetaRad);
    st.dPosKm[2] = m_dZ;
    st.dVelKmPerS[0] = -m_dRotationRadPerS * st.dPosKm[1];
    st.dVelKmPerS[1] = m_dRotationRadPerS * st.dPosKm[0];
    st.dVelKmPerS[2] = 0.0;
    return st;
}

// The range vector is rotated into south, east and zenith components using the latitude and the
// local sidereal angle. Azimuth is atan2(east, north), shifted into [0, 2 pi). The velocity is
// taken relative to the rotating site by removing the site's own rotational velocity. At zero
// range, elevation and range rate stay 0. The sine of elevation is clamped against rounding.
CLookAngle CObserverSite::GetLookAngleAt(const CEciState& sat, double dThetaRad) const
{
    const double dSinT = std::sin(dThetaRad), dCosT = std::cos(dThetaRad);
    const double ox = m_dAchcp * dCosT, oy = m_dAchcp * dSinT, oz = m_dZ;
    const double rx = sat.dPosKm[0] - ox, ry = sat.dPosKm[1] - oy, rz = sat.dPosKm[2] - oz;
    const double vx = sat.dVelKmPerS[0] + m_dRotationRadPerS * oy;
    const double vy = sat.dVelKmPerS[1] - m_dRotationRadPerS * ox;
    const double vz = sat.dVelKmPerS[2];

    const double dTopS = m_dSinLat * dCosT * rx + m_dSinLat * dSinT * ry - m_dCosLat * rz;
    const double dTopE = -dSinT * rx + dCosT * ry;
    const double dTopZ = m_dCosLat * dCosT * rx + m_dCosLat * dSinT * ry + m_dSinLat * rz;

    CLookAngle la;
    la.dRangeKm = std::sqrt(rx * rx + ry * ry + rz * rz);
    double dAz = std::atan2(dTopE, -dTopS);
    if (dAz < 0.0) dAz += kTwoPi;
    la.dAzimuthRad = dAz;
    if (la.dRangeKm > 0.0) {
        double dSinEl = dTopZ / la.dRangeKm;
        dSinEl = dSinEl > 1.0 ? 1.0 : (dSinEl < -1.0 ? -1.0 : dSinEl);
        la.dElevationRad = std::asin(dSinEl);
        la.dRangeRateKmPerS = (rx * vx + ry * vy + rz * vz) / la.dRangeKm;
    }
    return la;
}

namespace {

// Geodetic latitude and longitude (radians) of a TEME position: Bowring's
// latitude, one fixed-point step of the exact relation, the longitude from the
// position turned back by the sidereal angle.
void GeodeticRadians(double x, double y, double z, double dSinG, double dCosG, double& dLatRad, double& dLonRad)
{
    // Parametric latitude comes from (z a, p b), then the sine of the first-step latitude, then
    // one step of the exact relation. Zero norms are divided by 1 instead, so the Earth's centre
    // yields finite zeros, which GeodeticSubPoint then rejects.
    constexpr double a = kEarthRadiusKm, f = kFlattening;
    constexpr double b = a * (1.0 - f), e2 = f * (2.0 - f), ep2 = e2 / (1.0 - e2);
    const double p = std::sqrt(x * x + y * y);
    // The parametric latitude's sine and cosine.
    const double za = z * a, pb = p * b;
    const double h = std::sqrt(za * za + pb * pb);
    const double hinv = 1.0 / (h > 0.0 ? h : 1.0);
    const double st = za * hinv, ct = pb * hinv;
    const double n = z + ep2 * b * st * st * st, d = p - e2 * a * ct * ct * ct;
    const double g = std::sqrt(n * n + d * d);
    const double s0 = n / (g > 0.0 ? g : 1.0); // sine of Bowring's latitude
    dLatRad = std::atan2(z + a * e2 * s0 / std::sqrt(1.0 - e2 * s0 * s0), p);
    // Rotating (x, y) by minus the sidereal angle through its sine and cosine gives the
    // Earth-fixed longitude directly, with no subtraction to wrap.
    dLonRad = std::atan2(y * dCosG - x * dSinG, x * dCosG + y * dSinG);
}

// Degrees with the longitude in (-180, 180] (the arctangent may give -pi).
void ToDegrees(double dLatRad, double dLonRad, double& dLatDeg, double& dLonDeg)
{
    dLatDeg = dLatRad * geo::kRadToDeg;
    dLonDeg = dLonRad * geo::kRadToDeg;
    // atan2 returns values in [-pi, pi], so only -180 degrees needs moving to 180.
    if (dLonDeg <= -180.0) dLonDeg += 360.0;
}

} // namespace

bool GeodeticSubPoint(const double dPosKm[3], double dSinGmst, double dCosGmst, double& dLatDeg, double& dLonDeg)
{
    double dLat, dLon;
    GeodeticRadians(dPosKm[0], dPosKm[1], dPosKm[2], dSinGmst, dCosGmst, dLat, dLon);
    if (!std::isfinite(dLat) || !std::isfinite(dLon) || (dPosKm[0] == 0.0 && dPosKm[1] == 0.0 && dPosKm[2] == 0.0)) {
        dLatDeg = dLonDeg = 0.0;
        return false;
    }
    ToDegrees(dLat, dLon, dLatDeg, dLonDeg);
    return true;
}

} // namespace orbit
