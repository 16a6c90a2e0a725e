#pragma once
// Moonrise and moonset by the hour-by-hour search of the Sky and Telescope
// MOONRISE program (R. W. Sinnott) with the low-precision lunar series of Van
// Flandern and Pulkkinen; the topocentric azimuth, elevation and range rate
// from Paul Schlyter's mean orbital elements, seen from an observer placed by
// T. S. Kelso's formulas (WGS-72 Earth, Greenwich mean sidereal time).
// Pure functions: any thread may call them.
#include <cstdint>

// Low-precision Moon position.
struct CLowPrecisionMoon {
    double dRaRad = 0.0;
    double dDecRad = 0.0;
    double dDistEarthRadii = 0.0;
};

// One hour of the rise/set search.
struct CMoonHourSample {
    double dRaStart = 0.0, dDecStart = 0.0; // radians
    double dDistEarthRadii = 0.0;           // used for the parallax term
    double dDecMid = 0.0;
    double dRaEnd = 0.0, dDecEnd = 0.0;
};

// State of the rise/set search, updated by each hourly test.
struct CMoonRiseSetState {
    bool bRiseFound = false;
    bool bSetFound = false;
    bool bAboveHorizon = false;
    double dDecRad = 0.0;
    double dDistEarthRadii = 0.0;
    double dRaRad = 0.0;
    float fRiseAzimuthDeg = 0.0f;
    float fSetAzimuthDeg = 0.0f;
    int64_t tReference = 0; // T
    int64_t tRise = 0;
    int64_t tSet = 0;
};

// Kelso's observer: geodetic latitude and longitude (radians), height (km),
// and the local sidereal angle that CalcObserverEci stores for the look angles.
struct CEciObserver {
    double dLatRad = 0.0;
    double dLonRad = 0.0;
    double dAltKm = 0.0;
    double dThetaRad = 0.0;
};

// Earth-centred inertial vector (km or km/s) with its magnitude.
struct CEciVector {
    double x = 0.0, y = 0.0, z = 0.0, w = 0.0;
};

struct CLookAngles {
    double dAzimuthRad = 0.0; // 0..2 pi from north through east
    double dElevationRad = 0.0;
    double dRangeKm = 0.0;
    double dRangeRateKmS = 0.0;
};

// Body codes of CalcBodyPosition; any other value is the Sun.
enum : int { BODY_SUN = 1, BODY_MOON = 2, BODY_JUPITER = 3, BODY_SATURN = 4 };

// An observer on the Earth, as the Moon panel fills it from the home point.
class CAstroObserver {
public:
    CAstroObserver() = default;
    CAstroObserver(double dAltKm, double dLatDeg, double dLonDeg)
        : m_dAltKm(dAltKm), m_dLatDeg(dLatDeg), m_dLonDeg(dLonDeg)
    {
    }

    // The first moonrise and moonset at or after T within the next 24 hours,
    // their azimuths (degrees from north through east), whether the Moon is
    // above the horizon at T, and its low-precision declination (radians),
    // distance (Earth radii) and right ascension (radians) at T. Times not
    // found stay 0. The height is not used.
    void CalcMoonRiseSet(int64_t tUtc, int64_t* ptRise, int64_t* ptSet, float* pfRiseAzDeg, float* pfSetAzDeg,
                         bool* pbRiseFound, bool* pbSetFound, bool* pbAboveHorizon, double* pdDecRad,
                         double* pdDistEarthRadii, double* pdRaRad) const;

    // Topocentric azimuth (radians, 0..2 pi from north through east) and
    // elevation (radians, geometric) of the Moon, and the range rate (km/s):
    // the Earth's rotation under the observer plus the Moon's own radial
    // motion.
    void CalcMoonTopocentric(int64_t tUtc, double* pdAzimuthRad, double* pdElevationRad, double* pdRangeRateKmS) const;

    double m_dAltKm = 0.0;
    double m_dLatDeg = 0.0;
    double m_dLonDeg = 0.0;
};

// Van Flandern and Pulkkinen; t = JD - 2451545 (days from J2000.0).
CLowPrecisionMoon LowPrecisionMoon(double t);

// One hour (k = 0..47) of the search window that starts at day number
// dWindowStart; updates the state.
void TestMoonRiseSet(int k, const CMoonHourSample& sample, double dLatDeg, double dLonDeg, CMoonRiseSetState& state,
                     double dWindowStart);

// Schlyter's day number (0.0 at 1999-12-31 00:00 UT) of an OLE automation
// date (days since 1899-12-30 00:00 UT).
double GetDayNumber2000(double dOleDate);

// Schlyter's position of a body for a day number: mean anomaly and mean
// longitude (radians), ecliptic rectangular coordinates (km; geocentric for
// the Sun and the Moon, heliocentric for Jupiter and Saturn) and the Moon's
// signed phase angle (radians; 0 for the other bodies).
void CalcBodyPosition(int nBody, double* pdMeanAnomalyRad, double* pdMeanLongitudeRad, double* px, double* py,
                      double* pz, double* pdPhaseAngleRad, double d);

// Kelso: the observer's ECI position and velocity at a Julian day (UT);
// stores the local sidereal angle in the observer. The geometry is the
// satellite observer's (orbit::CObserverSite) on this code's own Earth
// figure and sidereal time.
void CalcObserverEci(CEciObserver& observer, CEciVector& position, CEciVector& velocity, double dJulianDay);

// Kelso: look angles of a body at an ECI position and velocity.
void CalcLookAngles(const CEciVector& bodyPosition, const CEciVector& bodyVelocity, CEciObserver& observer,
                    CLookAngles& result, double dJulianDay);
