/*
 * Computes the Moon's apparent ecliptic position from the lunar periodic-term tables, plus its
 * librations, position angle and apparent right ascension and declination. It also gives two
 * cheaper phase estimates from Unix time and names for phases and zodiac signs. MoonLongitude and
 * MoonLatitude each build the fundamental arguments and sum one table; MoonPhysicalEphemeris calls
 * both and adds nutation and obliquity from the time-scale routines, so all three take a Julian
 * day in TT. CalcMoonPhase and CalcMoonPhaseSimple take UTC seconds and use their own short
 * series, independent of the tables.
 */
#include "astro/Moon.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "astro/AstroMath.h"
#include "astro/AstroTime.h"

using namespace astro_detail;

namespace {

inline double SinD(double dDeg)
{
    return std::sin(dDeg * kDegToRad);
}
inline double CosD(double dDeg)
{
    return std::cos(dDeg * kDegToRad);
}

// Fundamental arguments of the lunar theory (Meeus 47.1 to 47.6), degrees.
struct CLunarArguments {
    double T, Lp, D, M, Mp, F, A1, A2, A3, E;
    explicit CLunarArguments(double dJulianDayTT)
    {
        // T counts Julian centuries of TT from J2000.0, and every angle argument is reduced to
        // 0..360 degrees.
        T = (dJulianDayTT - 2451545.0) / 36525.0;
        const double T2 = T * T, T3 = T2 * T, T4 = T3 * T;
        Lp = Reduce360(218.3164477 + 481267.88123421 * T - 0.0015786 * T2 + T3 / 538841.0 - T4 / 65194000.0);
        D = Reduce360(297.8501921 + 445267.1114034 * T - 0.0018819 * T2 + T3 / 545868.0 - T4 / 113065000.0);
        M = Reduce360(357.5291092 + 35999.0502909 * T - 0.0001536 * T2 + T3 / 24490000.0);
        Mp = Reduce360(134.9633964 + 477198.8675055 * T + 0.0087414 * T2 + T3 / 69699.0 - T4 / 14712000.0);
        F = Reduce360(93.272095 + 483202.0175233 * T - 0.0036539 * T2 - T3 / 3526000.0 + T4 / 863310000.0);
        A1 = Reduce360(119.75 + 131.849 * T);
        A2 = Reduce360(53.09 + 479264.29 * T);
        A3 = Reduce360(313.45 + 481266.484 * T);
        // E scales the terms that contain M and falls slowly as T grows.
        E = 1.0 - 0.002516 * T - 0.0000074 * T2;
    }
    double EccentricityFactor(int nM) const
    {
        // Terms with M = +-1 are multiplied by E and those with M = +-2 by E squared; any other
        // multiple, including 0, gets 1.
        if (nM == 1 || nM == -1) return E;
        if (nM == 2 || nM == -2) return E * E;
        return 1.0;
    }
};

// Sum of a periodic table: coefficient x E^|m| x sin(D, M, M', F multiples).
template <class TTerm>
double SumPeriodicTerms(const TTerm* pTerms, int nTerms, double TTerm::*pCoefficient, const CLunarArguments& a)
{
    double dSum = 0.0;
    for (int i = 0; i < nTerms; ++i) {
        const TTerm& r = pTerms[i];
        dSum +=
            r.*pCoefficient * a.EccentricityFactor(r.nM) * SinD(r.nD * a.D + r.nM * a.M + r.nMp * a.Mp + r.nF * a.F);
    }
    return dSum;
}

const char* const s_apszNames[20] = {
    "Pisces",        "Aries",
    "Taurus",        "Gemini",
    "Cancer",        "Leo",
    "Virgo",         "Libra",
    "Scorpio",       "Sagittarius",
    "Capricorn",     "Aquarius",
    "New",           "Evening Crescent",
    "First Quarter", "Waxing Gibbous",
    "Full",          "Waning Gibbous",
    "Last Quarter",  "Morning Crescent",
};
// Upper boundaries, in degrees of longitude, for the twelve sign names in the same order.
// MoonZodiacSign returns the first name whose boundary exceeds the longitude.
constexpr double s_adSignBoundaries[12] = {33.18,  51.16,  93.44,  119.48, 135.30, 173.34,
                                           224.17, 242.57, 271.26, 302.49, 311.72, 348.58};

// fix(a) = a - 360 floor(a / 360)
inline double Fix(double a)
{
    return a - 360.0 * std::floor(a / 360.0);
}

void CopyName(char* pszOut, const char* pszName)
{
    if (!pszOut) return;
    std::strncpy(pszOut, pszName, 16);
    // strncpy leaves no terminator when the name fills 16 characters, so byte 16 is set
    // explicitly; the buffer must hold at least 17 chars.
    pszOut[16] = '\0';
}

} // namespace

const char* MoonZodiacSign(double dLonDeg)
{
    // Longitudes at or past the last boundary fall through to the first name, so 348.58..360 and
    // below 33.18 both give Pisces. A NaN fails every comparison and also gives Pisces.
    for (int i = 0; i < 12; ++i)
        if (s_adSignBoundaries[i] > dLonDeg) return s_apszNames[i];
    return s_apszNames[0];
}

const char* MoonPhaseName(double dPhase)
{
    // Rounds the phase to the nearest eighth and wraps. Example: p 0.25 gives 2.5, truncated to 2,
    // First Quarter; p 0.97 gives 8.26, then 8 modulo 8 = 0, New. A negative remainder is brought
    // back by adding 8.
    int n = static_cast<int>(8.0 * dPhase + 0.5) % 8;
    if (n < 0) n += 8;
    return s_apszNames[12 + n];
}

double MoonLongitude(double dJulianDayTT)
{
    const CLunarArguments a(dJulianDayTT);
    double dSum = SumPeriodicTerms(g_aMoonLon, g_nMoonLon, &CMoonLonTerm::dSinLon, a);
    // Additive terms in A1, A2 and L' - F join the table sum, which is in millionths of a degree.
    dSum += 3958.0 * SinD(a.A1) + 1962.0 * SinD(a.Lp - a.F) + 318.0 * SinD(a.A2);
    // Adding nutation in longitude, converted from arc seconds to degrees, gives the apparent
    // longitude; the latitude below gets no such term.
    return Reduce360(a.Lp + dSum / 1000000.0 + NutationLongitude(dJulianDayTT) / 3600.0);
}

double MoonLatitude(double dJulianDayTT)
{
    const CLunarArguments a(dJulianDayTT);
    double dSum = SumPeriodicTerms(g_aMoonLat, g_nMoonLat, &CMoonLatTerm::dSinLat, a);
    dSum += -2235.0 * SinD(a.Lp) + 382.0 * SinD(a.A3) + 175.0 * SinD(a.A1 - a.F) + 175.0 * SinD(a.A1 + a.F) +
            127.0 * SinD(a.Lp - a.Mp) - 115.0 * SinD(a.Lp + a.Mp);
    return dSum / 1000000.0;
}

CMoonPhysicalData* MoonPhysicalEphemeris(CMoonPhysicalData* pData, double* pdObliquityDeg, double* padRaDec,
                                         double dJulianDayTT, double* pdLonDeg, double* pdLatDeg)
{
    const double lambda = MoonLongitude(dJulianDayTT);
    const double beta = MoonLatitude(dJulianDayTT);
    const double dPsi = NutationLongitude(dJulianDayTT) / 3600.0; // degrees
    const double dEps = NutationObliquity(dJulianDayTT) / 3600.0;
    const double I = 1.54242;
    const CLunarArguments a(dJulianDayTT);
    const double T = a.T, T2 = T * T, T3 = T2 * T, T4 = T3 * T;
    const double Omega = 125.0445479 - 1934.1362891 * T + 0.0020754 * T2 + T3 / 467441.0 - T4 / 60616000.0;
    const double eps = MeanObliquity(dJulianDayTT) + dEps;

    // Optical librations.
    const double W = lambda - dPsi - Omega;
    // A is an angle built from W, beta and I. lp, which is A - F folded into -180..180, becomes
    // the optical libration in longitude.
    const double A =
        std::atan2(SinD(W) * CosD(beta) * CosD(I) - SinD(beta) * SinD(I), CosD(W) * CosD(beta)) * kRadToDeg;
    double lp = Reduce360(A - a.F);
    if (lp > 180.0) lp -= 360.0;
    const double bp = std::asin(-SinD(W) * CosD(beta) * SinD(I) - SinD(beta) * CosD(I)) * kRadToDeg;

    // Physical librations.
    const double K1 = 119.75 + 131.849 * T;
    const double K2 = 72.56 + 20.186 * T;
    const double D = a.D, M = a.M, Mp = a.Mp, F = a.F, E = a.E;
    const double rho = -0.02752 * CosD(Mp) - 0.02245 * SinD(F) + 0.00684 * CosD(Mp - 2 * F) - 0.00293 * CosD(2 * F) -
                       0.00085 * CosD(2 * F - 2 * D) - 0.00054 * CosD(Mp - 2 * D) - 0.00020 * SinD(Mp + F) -
                       0.00020 * CosD(Mp + 2 * F) - 0.00020 * CosD(Mp - F) + 0.00014 * CosD(Mp + 2 * F - 2 * D);
    const double sigma = -0.02816 * SinD(Mp) + 0.02244 * CosD(F) - 0.00682 * SinD(Mp - 2 * F) - 0.00279 * SinD(2 * F) -
                         0.00083 * SinD(2 * F - 2 * D) + 0.00069 * SinD(Mp - 2 * D) + 0.00040 * CosD(Mp + F) -
                         0.00025 * SinD(2 * Mp) - 0.00023 * SinD(Mp + 2 * F) + 0.00020 * CosD(Mp - F) +
                         0.00019 * SinD(Mp - F) + 0.00013 * SinD(Mp + 2 * F - 2 * D) - 0.00010 * CosD(Mp - 3 * F);
    const double tau = 0.02520 * E * SinD(M) + 0.00473 * SinD(2 * Mp - 2 * F) - 0.00467 * SinD(Mp) +
                       0.00396 * SinD(K1) + 0.00276 * SinD(2 * Mp - 2 * D) + 0.00196 * SinD(Omega) -
                       0.00183 * CosD(Mp - F) + 0.00115 * SinD(Mp - 2 * D) - 0.00096 * SinD(Mp - D) +
                       0.00046 * SinD(2 * F - 2 * D) - 0.00039 * SinD(Mp - F) - 0.00032 * SinD(Mp - M - D) +
                       0.00027 * SinD(2 * Mp - M - 2 * D) + 0.00023 * SinD(K2) - 0.00014 * SinD(2 * D) +
                       0.00014 * CosD(2 * Mp - 2 * F) - 0.00012 * SinD(Mp - 2 * F) - 0.00012 * SinD(2 * Mp) +
                       0.00011 * SinD(2 * Mp - 2 * M - 2 * D);
    // rho, sigma and tau are in degrees, so the physical librations l'' and b'' come out in
    // degrees too.
    const double lpp = -tau + (rho * CosD(A) + sigma * SinD(A)) * std::tan(bp * kDegToRad);
    const double bpp = sigma * CosD(A) - rho * SinD(A);

    // Apparent right ascension and declination.
    double alpha =
        std::atan2(SinD(lambda) * CosD(eps) - std::tan(beta * kDegToRad) * SinD(eps), CosD(lambda)) * kRadToDeg;
    // atan2 gives -180..180; adding 360 to negatives keeps the right ascension in 0..360 before it
    // is turned into hours.
    if (alpha < 0.0) alpha += 360.0;
    const double delta = std::asin(SinD(beta) * CosD(eps) + CosD(beta) * SinD(eps) * SinD(lambda)) * kRadToDeg;
    double dRaHours = alpha / 15.0;
    // A tiny negative alpha plus 360 can round to 360, which would read as 24 h; this folds it
    // back to 0.
    if (dRaHours >= 24.0) dRaHours -= 24.0;

    // Position angle of the axis; the right ascension enters as an angle.
    const double b = bp + bpp;
    const double V = Omega + dPsi + sigma / SinD(I);
    const double X = SinD(I + rho) * SinD(V);
    const double Y = SinD(I + rho) * CosD(V) * CosD(eps) - CosD(I + rho) * SinD(eps);
    const double omega = std::atan2(X, Y) * kRadToDeg;
    double s = std::sqrt(X * X + Y * Y) * CosD(alpha - omega) / CosD(b);
    // Rounding can push s just past +-1, which would make asin return NaN.
    if (s > 1.0) s = 1.0;
    if (s < -1.0) s = -1.0;
    const double P = std::asin(s) * kRadToDeg;

    if (pData) {
        pData->dOpticalLibLon = lp;
        pData->dOpticalLibLat = bp;
        pData->dPhysicalLibLon = lpp;
        pData->dPhysicalLibLat = bpp;
        pData->dTotalLibLon = lp + lpp;
        pData->dTotalLibLat = b;
        pData->dPositionAngle = P;
    }
    if (pdObliquityDeg) *pdObliquityDeg = eps;
    if (padRaDec) {
        padRaDec[0] = dRaHours;
        padRaDec[1] = delta;
    }
    if (pdLonDeg) *pdLonDeg = lambda;
    if (pdLatDeg) *pdLatDeg = beta;
    // Returns pData as given, so a null pData returns null while the other outputs are still
    // filled.
    return pData;
}

double* CalcMoonPhase(int64_t tUtc, double* pdIllumination, double* pdAgeDays, double* pdMoonDistKm,
                      double* pdMoonDiameterDeg, double* pdSunDistKm, double* pdSunDiameterDeg)
{
    // Unix seconds go through broken-down UTC to a Julian day; Day counts days from this series'
    // fixed epoch.
    const double JD = JulianDayFromTm(UtcTmFromTime(tUtc));
    const double Day = JD - 2444238.5;

    // The Sun.
    const double N = Fix(0.9856473320990837 * Day);
    // The Sun's mean anomaly, from N and two fixed offsets, reduced to 0..360.
    const double M = Fix(N + 278.83354 - 282.596403);
    const double e = 0.016718;
    const double Mr = M * kDegToRad;
    double E = Mr;
    // Newton's method on Kepler's equation E - e sin E = M. delta is measured before each step, so
    // the loop exits one step after the residual falls to 1e-6 rad.
    for (int i = 0; i < 50; ++i) { // converges in a few rounds; the cap only guards a NaN
        const double delta = E - e * std::sin(E) - Mr;
        E -= delta / (1.0 - e * std::cos(E));
        if (std::fabs(delta) <= 1e-6) break;
    }
    // The true anomaly comes from tan(nu/2) = sqrt((1 + e) / (1 - e)) tan(E/2); the constant is
    // that square root for e = 0.016718.
    const double nu = 2.0 * std::atan(1.0168601118216303 * std::tan(E / 2.0)) * kRadToDeg;
    const double Ls = Fix(nu + 282.596403);
    // Fs is the Sun's inverse-distance factor: it divides the distance and multiplies the angular
    // size below.
    const double Fs = (1.0 + e * CosD(nu)) / 0.999720508476;

    // The Moon.
    const double ml = Fix(13.1763966 * Day + 64.975464);
    const double MM = Fix(ml - 0.1114041 * Day - 349.383063);
    // Ev, Ae, A3 and A4 correct the Moon's mean longitude and anomaly; mEc is the equation of the
    // centre on the corrected anomaly.
    const double Ev = 1.2739 * SinD(2.0 * (ml - Ls) - MM);
    const double Ae = 0.1858 * SinD(M);
    const double A3 = 0.37 * SinD(M);
    const double MmP = MM + Ev - Ae - A3;
    const double mEc = 6.2886 * SinD(MmP);
    const double A4 = 0.214 * SinD(2.0 * MmP);
    const double lP = ml + Ev + mEc - Ae + A4;
    const double V = 0.6583 * SinD(2.0 * (lP - Ls));
    // The age angle is the Moon's longitude minus the Sun's, in degrees, and is not reduced here;
    // the cosine and Fix below are indifferent to that. Example: 180 degrees gives illumination 1
    // and an age of 29.53058868 / 2 = 14.77 days.
    const double dAge = lP + V - Ls;
    const double dMoonDist = 383242.41154199 / (1.0 + 0.0549 * CosD(MmP + mEc));

    if (pdIllumination) *pdIllumination = (1.0 - CosD(dAge)) / 2.0;
    if (pdAgeDays) *pdAgeDays = 29.53058868 * Fix(dAge) / 360.0;
    if (pdMoonDistKm) *pdMoonDistKm = dMoonDist;
    if (pdMoonDiameterDeg) *pdMoonDiameterDeg = 0.5181 / (dMoonDist / 384401.0);
    if (pdSunDistKm) *pdSunDistKm = 149598022.29063168 / Fs;
    if (pdSunDiameterDeg) *pdSunDiameterDeg = 0.533128 * Fs;
    // Returns the sun-diameter pointer as passed, which may be null.
    return pdSunDiameterDeg;
}

void CalcMoonPhaseSimple(int64_t tUtc, double* pdPhase, double* pdAgeDays, double* pdIllumination,
                         double* pdDistanceEarthRadii, double* pdLatDeg, double* pdLonDeg, char* pszPhaseName,
                         char* pszZodiac)
{
    // Every non-null output is cleared first, so each one holds a defined value; null pointers are
    // skipped throughout.
    for (double* p : {pdPhase, pdAgeDays, pdIllumination, pdDistanceEarthRadii, pdLatDeg, pdLonDeg})
        if (p) *p = 0.0;
    if (pszPhaseName) pszPhaseName[0] = '\0';
    if (pszZodiac) pszZodiac[0] = '\0';

    const double JD = geo::JulianDayFromUnix(tUtc);
    // p is the fraction of the synodic month since a fixed reference day. Through MoonPhaseName, p
    // near 0 names New and p near 0.5 names Full.
    const double p = Frac((JD - 2451550.26) / 29.530588853);
    const double IP = kTwoPi * p;
    const double DP = kTwoPi * Frac((JD - 2451562.2) / 27.55454988);
    // Distance in Earth radii: a mean value minus terms in the anomaly angle DP and the phase
    // angle IP.
    const double dDist = 60.4 - 3.3 * std::cos(DP) - 0.6 * std::cos(2.0 * IP - DP) - 0.5 * std::cos(2.0 * IP);
    const double dLat = 5.1 * std::sin(kTwoPi * Frac((JD - 2451565.2) / 27.212220817));
    double dLon = 360.0 * Frac((JD - 2451555.8) / 27.321582241) + 6.3 * std::sin(DP) + 1.3 * std::sin(2.0 * IP - DP) +
                  0.7 * std::sin(2.0 * IP);
    // One subtraction suffices: the base is below 360 and the periodic terms add at most 6.3 + 1.3
    // + 0.7 = 8.3 degrees.
    if (dLon > 360.0) dLon -= 360.0;

    if (pdPhase) *pdPhase = p;
    if (pdAgeDays) *pdAgeDays = 29.530588853 * p;
    if (pdIllumination) *pdIllumination = (1.0 - std::cos(kTwoPi * p)) / 2.0;
    if (pdDistanceEarthRadii) *pdDistanceEarthRadii = dDist;
    if (pdLatDeg) *pdLatDeg = dLat;
    if (pdLonDeg) *pdLonDeg = dLon;
    // Both name buffers must hold at least 17 chars, because CopyName writes a terminator at index
    // 16.
    CopyName(pszPhaseName, MoonPhaseName(p));
    CopyName(pszZodiac, MoonZodiacSign(dLon));
}
