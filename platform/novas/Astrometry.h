#pragma once
// The Moon's apparent topocentric place from a JPL ephemeris: light time,
// aberration (annual and diurnal, relativistic form), frame bias, precession
// (IAU 1976), nutation (IAU 1980) and Earth rotation, for an observer on the
// WGS-84 ellipsoid (Explanatory Supplement to the Astronomical Almanac; IERS
// Conventions). Polar motion, UT1 - UTC (under 0.9 s) and the Sun's light
// deflection (under a milliarcsecond at the Moon) are left out.
//
// Time comes in as UTC seconds since 1970; TT is UTC plus the leap seconds in
// force plus 32.184 s, and UT1 is taken as UTC. Pure functions of their
// arguments, except for the ephemeris manager they read through (which keeps
// its last record: one caller at a time).
#include <cstdint>

#include "platform/novas/EphemerisManager.h"

namespace novas {

struct CObserverSite {
    double dLatDeg = 0.0;  // geodetic, north positive
    double dLonDeg = 0.0;  // east positive
    double dHeightM = 0.0; // above the ellipsoid
};

struct CApparentPlace {
    double dRaHours = 0.0; // equator and equinox of date, 0..24
    double dDecDeg = 0.0;
    double dDistanceAu = 0.0; // observer to Moon
};

// Terrestrial Time of a UTC instant as a two-part Julian date.
void TerrestrialTime(std::int64_t tUtc, double dJdTT[2]);

// TDB - TT in seconds (the periodic terms, under 2 ms).
double TdbMinusTT(double dJdTT);

// 3x3 rotation from the GCRS to the true equator and equinox of date.
void CelestialToTrueOfDate(double dJdTT, double m[3][3]);

// Greenwich apparent sidereal time in radians, for UT1 (two-part) and TT.
double ApparentSiderealTime(const double dJdUt1[2], double dJdTT);

// Geocentric position (AU) and velocity (AU/day) of the observer in the GCRS.
void ObserverGcrs(const CObserverSite& site, const double dJdUt1[2], double dJdTT, double dAuKm, double dPos[3],
                  double dVel[3]);

// 0 on success, else the ephemeris manager's status (outside the span, no
// record, not ready) or kBadInput for a non-finite or out-of-range argument.
inline constexpr int kBadInput = 10;
int MoonApparentPlace(CEphemerisManager& eph, std::int64_t tUtc, const CObserverSite& site, CApparentPlace& place);

} // namespace novas
