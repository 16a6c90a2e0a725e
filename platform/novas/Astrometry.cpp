/*
 * Computes the Moon's apparent right ascension, declination and distance for an observer on the
 * Earth from an ephemeris, plus the time scales this needs. Times travel as two-part Julian dates,
 * whole days plus a fraction, to keep precision. MoonApparentPlace turns TT into TDB, places the
 * observer barycentrically through ObserverGcrs, corrects the Moon for light time and aberration,
 * then rotates the direction by the bias, precession and nutation matrix from
 * CelestialToTrueOfDate. Matrices are plain 3x3 arrays that Rotate changes in place.
 */
#include "platform/novas/Astrometry.h"

#include <cmath>

#include "core/GeoMath.h"

namespace novas {

namespace {

using geo::kPi;
constexpr double kArcsec = kPi / (180.0 * 3600.0);
constexpr double kJ2000 = geo::kJ2000JulianDay;
constexpr double kUnixEpochJd = geo::kUnixEpochJulianDay;
constexpr double kLightKmPerS = 299792.458;
// WGS-84 ellipsoid and the Earth's rotation rate.
constexpr double kEarthA_Km = 6378.137;
constexpr double kEarthF = 1.0 / 298.257223563;
// Radians per second times seconds per day, so the observer's velocity comes out per day.
constexpr double kOmegaRadPerDay = 7.2921150e-5 * 86400.0;

using Mat = double[3][3];

void Identity(Mat m)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = i == j ? 1.0 : 0.0;
}

// m = R * m for the frame rotations about axis 1, 2 or 3 by angle a.
void Rotate(int nAxis, double a, Mat m)
{
    const double c = std::cos(a), s = std::sin(a);
    // Axis 1 changes rows 1 and 2, axis 2 rows 0 and 2, axis 3 rows 0 and 1; each rotation is
    // prepended, so the one called last acts last on a vector.
    const int i = nAxis == 1 ? 1 : 0, j = nAxis == 3 ? 1 : 2; // the two rows that change
    double sign = nAxis == 2 ? -1.0 : 1.0;                    // R2 has its sine the other way round
    for (int k = 0; k < 3; ++k) {
        const double a1 = m[i][k], a2 = m[j][k];
        m[i][k] = c * a1 + sign * s * a2;
        m[j][k] = -sign * s * a1 + c * a2;
    }
}

void Apply(const Mat m, const double v[3], double out[3])
{
    // The result goes through a temporary so out may be the same array as v, as MoonApparentPlace
    // uses it.
    double r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    for (int i = 0; i < 3; ++i)
        out[i] = r[i];
}

void ApplyTransposed(const Mat m, const double v[3], double out[3])
{
    double r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = m[0][i] * v[0] + m[1][i] * v[1] + m[2][i] * v[2];
    for (int i = 0; i < 3; ++i)
        out[i] = r[i];
}

double Norm(const double v[3])
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// Mean obliquity of the ecliptic (IAU 1976), radians.
double MeanObliquity1976(double T)
{
    return (84381.448 + T * (-46.8150 + T * (-0.00059 + T * 0.001813))) * kArcsec;
}

} // namespace

void UtcJulianDate(std::int64_t tUtc, double dJd[2])
{
    // Floor division: tUtc = -1 gives nDays = -1 and a fraction of 86399/86400, so the fraction
    // stays in [0, 1) before the epoch too.
    std::int64_t nDays = tUtc / 86400;
    if (tUtc % 86400 < 0) --nDays;
    dJd[0] = kUnixEpochJd + static_cast<double>(nDays);
    dJd[1] = static_cast<double>(tUtc - nDays * 86400) / 86400.0;
}

void TerrestrialTime(std::int64_t tUtc, double dTaiMinusUtc, double dJdTT[2])
{
    double dJdUtc[2];
    UtcJulianDate(tUtc, dJdUtc);
    dJdTT[0] = dJdUtc[0];
    // TT = UTC + (TAI - UTC) + 32.184 s; the offset goes into the fraction, which may then pass 1.
    dJdTT[1] = dJdUtc[1] + (dTaiMinusUtc + 32.184) / 86400.0;
}

double TdbMinusTT(double dJdTT)
{
    // Seconds, periodic in the angle g converted from degrees; the two terms together stay within
    // about 1.7 ms.
    const double g = (357.53 + 0.98560028 * (dJdTT - kJ2000)) * kPi / 180.0;
    return 0.001657 * std::sin(g) + 0.000014 * std::sin(2.0 * g);
}

void CelestialToTrueOfDate(double dJdTT, const CNutation& nutation, Mat m)
{
    const double T = (dJdTT - kJ2000) / 36525.0;
    Identity(m);
    // Frame bias: the ICRS to the mean equator and equinox of J2000.0.
    Rotate(3, -0.01460 * kArcsec, m);
    Rotate(2, -0.0166170 * kArcsec, m);
    Rotate(1, 0.0068192 * kArcsec, m);
    // Precession (Lieske et al. 1977).
    const double zeta = (2306.2181 + (0.30188 + 0.017998 * T) * T) * T * kArcsec;
    const double z = (2306.2181 + (1.09468 + 0.018203 * T) * T) * T * kArcsec;
    const double theta = (2004.3109 + (-0.42665 - 0.041833 * T) * T) * T * kArcsec;
    Rotate(3, -zeta, m);
    Rotate(2, theta, m);
    Rotate(3, -z, m);
    // Nutation.
    const double eps = MeanObliquity1976(T);
    const double dPsi = nutation.dLonArcsec * kArcsec;
    const double dEps = nutation.dOblArcsec * kArcsec;
    // Onto the ecliptic by the mean obliquity, along it by dPsi, and back off it by the true
    // obliquity eps + dEps.
    Rotate(1, eps, m);
    Rotate(3, -dPsi, m);
    Rotate(1, -(eps + dEps), m);
}

double ApparentSiderealTime(const double dJdUt1[2], double dJdTT, const CNutation& nutation)
{
    const double dDays = (dJdUt1[0] - kJ2000) + dJdUt1[1];
    const double T = dDays / 36525.0;
    // GMST (IAU 1982) in degrees, then the equation of the equinoxes.
    double dGmst = 280.46061837 + 360.98564736629 * dDays + T * T * (0.000387933 - T / 38710000.0);
    // fmod keeps the sign, so dates before J2000 can give a negative angle here; it is put into
    // [0, 2π) below.
    dGmst = std::fmod(dGmst, 360.0);
    const double Tt = (dJdTT - kJ2000) / 36525.0;
    // The equation of the equinoxes in arcseconds: dPsi times the cosine of the true obliquity.
    const double dEqEq = nutation.dLonArcsec * std::cos(MeanObliquity1976(Tt) + nutation.dOblArcsec * kArcsec);
    double dGast = dGmst * kPi / 180.0 + dEqEq * kArcsec;
    dGast = std::fmod(dGast, 2.0 * kPi);
    if (dGast < 0.0) dGast += 2.0 * kPi;
    return dGast;
}

void ObserverGcrs(const CObserverSite& site, const CObservationTime& time, double dAuKm, double dPos[3], double dVel[3])
{
    const double dJdTT = time.dJdTT[0] + time.dJdTT[1];
    const double phi = site.dLatDeg * kPi / 180.0, lambda = site.dLonDeg * kPi / 180.0;
    const double h = site.dHeightM / 1000.0;
    const double sphi = std::sin(phi), cphi = std::cos(phi);
    // C and S turn geodetic latitude and height into geocentric coordinates on the flattened
    // ellipsoid; at the equator C = 1 and rxy = a + h.
    const double b2 = (1.0 - kEarthF) * (1.0 - kEarthF);
    const double C = 1.0 / std::sqrt(cphi * cphi + b2 * sphi * sphi);
    const double S = b2 * C;
    // Position in the terrestrial frame, then turned by the sidereal time.
    const double rxy = (kEarthA_Km * C + h) * cphi;
    const double rz = (kEarthA_Km * S + h) * sphi;
    const double gast = ApparentSiderealTime(time.dJdUtc, dJdTT, time.nutation);
    const double ang = gast + lambda;
    double pos[3] = {rxy * std::cos(ang), rxy * std::sin(ang), rz};
    // Velocity of a point fixed on the Earth: omega cross r with the spin about the z axis, in km
    // per day.
    double vel[3] = {-kOmegaRadPerDay * pos[1], kOmegaRadPerDay * pos[0], 0.0};
    Mat m;
    CelestialToTrueOfDate(dJdTT, time.nutation, m);
    // The transpose inverts the rotation, taking true-of-date vectors back to the celestial frame;
    // both are then scaled to au and au per day.
    ApplyTransposed(m, pos, dPos);
    ApplyTransposed(m, vel, dVel);
    for (int i = 0; i < 3; ++i) {
        dPos[i] /= dAuKm;
        dVel[i] /= dAuKm;
    }
}

int MoonApparentPlace(CEphemerisManager& eph, const CObservationTime& time, const CObserverSite& site,
                      CApparentPlace& place)
{
    // Longitudes up to ±360 degrees and heights up to 100 km are accepted; anything non-finite is
    // rejected before the ephemeris is read.
    if (!std::isfinite(site.dLatDeg) || !std::isfinite(site.dLonDeg) || !std::isfinite(site.dHeightM) ||
        std::fabs(site.dLatDeg) > 90.0 || std::fabs(site.dLonDeg) > 360.0 || std::fabs(site.dHeightM) > 1.0e5)
        return kBadInput;
    for (double d : {time.dJdUtc[0], time.dJdUtc[1], time.dJdTT[0], time.dJdTT[1], time.nutation.dLonArcsec,
                     time.nutation.dOblArcsec})
        if (!std::isfinite(d)) return kBadInput;
    if (!eph.IsReady()) return CEphemerisManager::kNotReady;
    const double dAuKm = eph.Constants().JPLAU;
    const double dEmRatio = eph.Constants().EM_RATIO;
    const double dLightAuPerDay = kLightKmPerS * 86400.0 / dAuKm;

    const double* jdTT = time.dJdTT;
    const double dJdTT = jdTT[0] + jdTT[1];
    // The ephemeris is read in TDB: TT with the millisecond-sized correction added to the
    // fraction.
    const double dTdb[2] = {jdTT[0], jdTT[1] + TdbMinusTT(dJdTT) / 86400.0};

    // The Earth and the observer, barycentric, at the instant of observation.
    CStateVector emb, moon;
    int nStatus = eph.State(dTdb, kBodyEarthMoonBarycentre, emb);
    if (nStatus != 0) return nStatus;
    nStatus = eph.State(dTdb, kBodyMoonGeocentric, moon);
    if (nStatus != 0) return nStatus;
    double obsPos[3], obsVel[3];
    ObserverGcrs(site, time, dAuKm, obsPos, obsVel);
    double bodyObs[3], velObs[3], geometric[3];
    // The Earth-Moon barycentre splits the geocentric Moon vector by mass: Earth = EMB - Moon/(1 +
    // EM_RATIO), Moon = EMB + Moon·EM_RATIO/(1 + EM_RATIO).
    const double dMoonShare = 1.0 / (1.0 + dEmRatio);
    for (int i = 0; i < 3; ++i) {
        bodyObs[i] = emb.dPos[i] - moon.dPos[i] * dMoonShare + obsPos[i];
        velObs[i] = emb.dVel[i] - moon.dVel[i] * dMoonShare + obsVel[i];
        geometric[i] = moon.dPos[i] - obsPos[i];
    }
    // The distance is the true one at the instant; the light path below is
    // longer by the Earth's motion over the light time (up to 40 km).
    const double dDistance = Norm(geometric);

    // Light time: the Moon where it was when the light left it.
    double p[3] = {};
    double tau = 0.0;
    // Starts from tau = 0 and refines it four times; each pass reads the Moon at the emission time
    // while the observer stays at the reception instant, so p ends as the path the light
    // travelled.
    for (int nIter = 0; nIter < 4; ++nIter) {
        const double tEmit[2] = {dTdb[0], dTdb[1] - tau};
        nStatus = eph.State(tEmit, kBodyEarthMoonBarycentre, emb);
        if (nStatus != 0) return nStatus;
        nStatus = eph.State(tEmit, kBodyMoonGeocentric, moon);
        if (nStatus != 0) return nStatus;
        for (int i = 0; i < 3; ++i)
            p[i] = emb.dPos[i] + moon.dPos[i] * (1.0 - dMoonShare) - bodyObs[i];
        tau = Norm(p) / dLightAuPerDay;
    }
    const double dPath = Norm(p);

    // Aberration by the observer's barycentric velocity (relativistic form).
    double u[3], V[3];
    for (int i = 0; i < 3; ++i) {
        u[i] = p[i] / dPath;
        V[i] = velObs[i] / dLightAuPerDay;
    }
    const double dV2 = V[0] * V[0] + V[1] * V[1] + V[2] * V[2];
    // sqrt(1 - v²/c²), the inverse Lorentz factor, since V is in units of c.
    const double dBetaInv = std::sqrt(1.0 - dV2);
    const double f1 = u[0] * V[0] + u[1] * V[1] + u[2] * V[2];
    const double f2 = 1.0 + f1 / (1.0 + dBetaInv);
    double a[3];
    for (int i = 0; i < 3; ++i)
        a[i] = (dBetaInv * u[i] + f2 * V[i]) / (1.0 + f1);

    // To the true equator and equinox of date.
    Mat m;
    CelestialToTrueOfDate(dJdTT, time.nutation, m);
    Apply(m, a, a);
    // atan2 over both components keeps RA in the right quadrant; it is moved into [0, 2π), and an
    // hour value rounded to 24 folds back to 0.
    double ra = std::atan2(a[1], a[0]);
    if (ra < 0.0) ra += 2.0 * kPi;
    const double dec = std::atan2(a[2], std::sqrt(a[0] * a[0] + a[1] * a[1]));
    place.dRaHours = ra * 12.0 / kPi;
    if (place.dRaHours >= 24.0) place.dRaHours -= 24.0;
    place.dDecDeg = dec * 180.0 / kPi;
    place.dDistanceAu = dDistance;
    if (!std::isfinite(place.dRaHours) || !std::isfinite(place.dDecDeg) || !std::isfinite(place.dDistanceAu))
        return kBadInput;
    return 0;
}

} // namespace novas
