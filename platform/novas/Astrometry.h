#pragma once
// The Moon's apparent topocentric place from a JPL ephemeris: light time,
// aberration (annual and diurnal, relativistic form), frame bias, precession
// (IAU 1976), nutation (IAU 1980) and Earth rotation, for an observer on the
// WGS-84 ellipsoid (Explanatory Supplement to the Astronomical Almanac; IERS
// Conventions). Polar motion, UT1 - UTC (under 0.9 s) and the Sun's light
// deflection (under a milliarcsecond at the Moon) are left out.
//
// Time comes in as an observation time the caller makes from its own tables:
// UTC, TT (UTC plus the leap seconds in force plus 32.184 s) and the
// nutation at that instant; UT1 is taken as UTC. This layer keeps no time or
// Earth tables of its own. Pure functions of their arguments, except for the
// ephemeris manager they read through (which keeps its last record: one
// caller at a time).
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

// The Earth's nutation at an instant (IAU 1980), arc seconds.
struct CNutation {
    double dLonArcsec = 0.0; // in longitude (Delta psi)
    double dOblArcsec = 0.0; // in obliquity (Delta epsilon)
};

// An instant in the time scales the computation needs, with the nutation
// then. Made by MakeObservationTime from the caller's values.
struct CObservationTime {
    double dJdUtc[2] = {}; // two-part Julian date (0h and the fraction); UT1 is taken as UTC
    double dJdTT[2] = {};  // Terrestrial Time, two-part
    CNutation nutation;
};

// A UTC instant as a two-part Julian date: the day's 0h and the fraction.
void UtcJulianDate(std::int64_t tUtc, double dJd[2]);

// Terrestrial Time of a UTC instant as a two-part Julian date, from TAI - UTC
// in force then (the leap seconds).
void TerrestrialTime(std::int64_t tUtc, double dTaiMinusUtc, double dJdTT[2]);

// The observation time of a UTC instant: TAI - UTC in force then, and the
// nutation for a Julian day in TT (which the function is given to compute).
template <class FnNutation>
CObservationTime MakeObservationTime(std::int64_t tUtc, double dTaiMinusUtc, FnNutation fnNutationAtTT)
{
    CObservationTime time;
    UtcJulianDate(tUtc, time.dJdUtc);
    TerrestrialTime(tUtc, dTaiMinusUtc, time.dJdTT);
    time.nutation = fnNutationAtTT(time.dJdTT[0] + time.dJdTT[1]);
    return time;
}

// TDB - TT in seconds (the periodic terms, under 2 ms).
double TdbMinusTT(double dJdTT);

// 3x3 rotation from the GCRS to the true equator and equinox of date.
void CelestialToTrueOfDate(double dJdTT, const CNutation& nutation, double m[3][3]);

// Greenwich apparent sidereal time in radians, for UT1 (two-part) and TT.
double ApparentSiderealTime(const double dJdUt1[2], double dJdTT, const CNutation& nutation);

// Geocentric position (AU) and velocity (AU/day) of the observer in the GCRS.
void ObserverGcrs(const CObserverSite& site, const CObservationTime& time, double dAuKm, double dPos[3],
                  double dVel[3]);

// 0 on success, else the ephemeris manager's status (outside the span, no
// record, not ready) or kBadInput for a non-finite or out-of-range argument.
inline constexpr int kBadInput = 10;
int MoonApparentPlace(CEphemerisManager& eph, const CObservationTime& time, const CObserverSite& site,
                      CApparentPlace& place);

} // namespace novas
