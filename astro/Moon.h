#pragma once
// The Moon by three methods of different weight, each used for what it does
// best (they coexist on purpose and give slightly different answers):
//  - MoonLongitude / MoonLatitude / MoonPhysicalEphemeris: Meeus' lunar theory
//    (chapter 47) and physical ephemeris (chapter 53);
//  - CalcMoonPhase: Duffett-Smith's phase method (epoch 1980 January 0.0);
//  - CalcMoonPhaseSimple: mean-period formulas for a quick phase name,
//    illumination, distance, ecliptic position and zodiac sign.
// All are pure functions: any thread may call them.
#include <cstdint>

// Result of MoonPhysicalEphemeris, degrees.
struct CMoonPhysicalData {
    double dOpticalLibLon = 0.0;  // l'
    double dOpticalLibLat = 0.0;  // b'
    double dPhysicalLibLon = 0.0; // l''
    double dPhysicalLibLat = 0.0; // b''
    double dTotalLibLon = 0.0;    // l = l' + l''
    double dTotalLibLat = 0.0;    // b = b' + b''
    double dPositionAngle = 0.0;  // P, position angle of the axis
};

// Apparent geocentric ecliptic longitude, degrees 0..360 (JD in TT).
double MoonLongitude(double dJulianDayTT);
// Geocentric ecliptic latitude, degrees (JD in TT).
double MoonLatitude(double dJulianDayTT);

// Librations, position angle of the axis, true obliquity (degrees), apparent
// right ascension (hours, 0..24) and declination (degrees) in padRaDec[0..1],
// and the ecliptic longitude and latitude (degrees). Returns pData.
CMoonPhysicalData* MoonPhysicalEphemeris(CMoonPhysicalData* pData, double* pdObliquityDeg, double* padRaDec,
                                         double dJulianDayTT, double* pdLonDeg, double* pdLatDeg);

// Duffett-Smith: illuminated fraction (0..1), age (days), Moon distance (km),
// Moon apparent diameter (degrees), Sun distance (km), Sun apparent diameter
// (degrees) for a UTC time. Returns pdSunDiameterDeg.
double* CalcMoonPhase(int64_t tUtc, double* pdIllumination, double* pdAgeDays, double* pdMoonDistKm,
                      double* pdMoonDiameterDeg, double* pdSunDistKm, double* pdSunDiameterDeg);

// Mean-period formulas: phase (0..1, 0 new, 0.5 full), age (days),
// illumination (0..1), distance (Earth radii), ecliptic latitude and
// longitude (degrees), the phase name and the zodiac sign (buffers of at
// least 17 bytes).
void CalcMoonPhaseSimple(int64_t tUtc, double* pdPhase, double* pdAgeDays, double* pdIllumination,
                         double* pdDistanceEarthRadii, double* pdLatDeg, double* pdLonDeg, char* pszPhaseName,
                         char* pszZodiac);

// The phase name of a phase 0..1 (eight names, "New" around 0 and 1) and the
// zodiac sign of an ecliptic longitude (the constellation boundaries used by
// CalcMoonPhaseSimple).
const char* MoonPhaseName(double dPhase);
const char* MoonZodiacSign(double dLonDeg);

namespace astro_detail {
struct CMoonLonTerm {
    signed char nD, nM, nMp, nF;
    double dSinLon;  // 0.000001 degree
    double dCosDist; // 0.001 km (carried, not used)
};
struct CMoonLatTerm {
    signed char nD, nM, nMp, nF;
    double dSinLat; // 0.000001 degree
};
extern const CMoonLonTerm g_aMoonLon[];
extern const int g_nMoonLon;
extern const CMoonLatTerm g_aMoonLat[];
extern const int g_nMoonLat;
} // namespace astro_detail
