#pragma once
// The Sun, by three methods that serve three users and coexist on purpose:
//  - SunLongitude / SunLatitude: the complete VSOP87D Earth series (geometric,
//    no aberration or nutation), for the Moon's illumination and phase;
//  - SolarPosition: Meeus' low-accuracy solar coordinates with Saemundsson's
//    refraction, for the terminator;
//  - GetSunriseTime / GetSunsetTime: the NOAA solar-calculator method.
// All are pure functions: any thread may call them.
#include "core/GeoMath.h"

// Result of SolarPosition, owned by the caller.
struct CSolarPositionData {
    double dJulianDay = 0.0;
    double dDaysJ2000 = 0.0;        // JD - 2451545
    double dCenturiesJ2000 = 0.0;   // T
    double dCenturiesSquared = 0.0; // T^2
    double dLongitudeDeg = 0.0;     // apparent ecliptic longitude
    double dRadiusAU = 0.0;         // radius vector
    double dObliquityRad = 0.0;     // true obliquity
    double dCosObliquity = 0.0;
    double dNutationLonRad = 0.0;
    double dRightAscensionDeg = 0.0; // -180..180 (atan2), not reduced
    double dDeclinationDeg = 0.0;
    double dSiderealRad = 0.0; // apparent sidereal time at Greenwich, not reduced
    double dAltitudeDeg = 0.0; // parallax-corrected, without refraction
    double dAltitudeRefractedDeg = 0.0;
    double dAzimuthDeg = 0.0; // from north through east, 0..360
};

// Sunrise status.
enum : int {
    SUN_ALWAYS_UP = 0,
    SUN_ALWAYS_DOWN = 1,
    SUN_EVENT = 2,
};

namespace astro_detail {
struct CVsopTerm {
    double dA, dB, dC;
};
struct CVsopSeries {
    const CVsopTerm* pTerms;
    int nTerms;
};
extern const CVsopSeries g_aVsopEarthLongitude[];
extern const int g_nVsopEarthLongitude;
extern const CVsopSeries g_aVsopEarthLatitude[];
extern const int g_nVsopEarthLatitude;
} // namespace astro_detail

// VSOP87D series value in radians, 0..2 pi.
double EvaluateVsopSeries(const astro_detail::CVsopSeries* pSeries, int nSeries, double dJulianDay);

// Geometric geocentric ecliptic longitude of the Sun, degrees 0..360 (JD in TT).
double SunLongitude(double dJulianDayTT);
// Geocentric ecliptic latitude of the Sun, degrees (JD in TT).
double SunLatitude(double dJulianDayTT);

// Meeus' low-accuracy position of the Sun for a UTC date and time and an
// observer; pressure in kPa, temperature in K.
void SolarPosition(int nYear, int nMonth, int nDay, int nHour, int nMinute, double dSecond, geo::CGeoPoint observer,
                   double dPressureKPa, double dTemperatureK, CSolarPositionData& data);

// NOAA formulas, T in Julian centuries since J2000.
double SunEquationOfTime(double dCenturies); // minutes
double SunDeclination(double dCenturies);    // degrees

// Seconds after 00:00 UTC of the date whose 0h is dJulianDay0h (may be below 0
// or above 86400); 0 with status 0 or 1 when there is no event that day.
double SunriseTimeUtc(int* pnStatus, geo::CGeoPoint place, double dJulianDay0h);
double SunsetTimeUtc(int* pnStatus, geo::CGeoPoint place, double dJulianDay0h);

// Entry points for a Gregorian calendar date and a place (east positive).
double GetSunriseTime(int nYear, int nMonth, int nDay, double dLatDeg, double dLonDeg, int* pnStatus);
double GetSunsetTime(int nYear, int nMonth, int nDay, double dLatDeg, double dLonDeg, int* pnStatus);
