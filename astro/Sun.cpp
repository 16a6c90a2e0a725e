/*
 * Works out where the Sun is and when it rises or sets, using three separate sets of formulas that
 * never call each other. Small NOAA helpers give obliquity, mean longitude, mean anomaly and
 * eccentricity. SunDeclination and SunEquationOfTime combine them, and SunEventUtc iterates on
 * both to find the rise or set of one UTC day. SolarPosition makes one pass from a calendar
 * instant to equatorial and horizontal coordinates and fills the caller's record.
 * EvaluateVsopSeries sums the VSOP tables for SunLongitude and SunLatitude.
 */
#include "astro/Sun.h"

#include <cmath>

#include "astro/AstroMath.h"
#include "astro/AstroTime.h"

namespace {

using namespace astro_detail;

// The four-quadrant arctangent of the low-accuracy solar position.
double SolarAtan2(double y, double x)
{
    if (x > 0.0) return std::atan(y / x);
    // With x below 0, the sign of y picks the quadrant. A y of exactly 0 gives +pi, so every
    // result lies in (-pi, pi].
    if (x < 0.0) return y >= 0.0 ? std::atan(y / x) + kPi : std::atan(y / x) - kPi;
    if (y > 0.0) return kPi / 2.0;
    if (y < 0.0) return -kPi / 2.0;
    // Both arguments zero give 0 rather than an undefined angle.
    return 0.0;
}

// Corrected obliquity of the NOAA calculator, degrees.
double NoaaObliquity(double T)
{
    const double eps0 = 23.0 + (26.0 + (21.448 - T * (46.815 + T * (0.00059 - 0.001813 * T))) / 60.0) / 60.0;
    return eps0 + 0.00256 * std::cos((125.04 - 1934.136 * T) * kDegToRad);
}

double NoaaMeanLongitude(double T)
{
    double L0 = 280.46646 + T * (36000.76983 + 0.0003032 * T);
    // A non-finite value is returned as is, because subtracting 360 from infinity never ends the
    // loops below.
    if (!std::isfinite(L0)) return L0;
    // Whole turns come off in one step, so a large T does not loop. The test uses the truncated
    // value: 725.3 loses two turns and becomes 5.3, while 360.5 is kept. The result lies in [0,
    // 361).
    if (std::trunc(L0) > 360.0) L0 -= 360.0 * std::floor((std::trunc(L0) - 1.0) / 360.0);
    while (std::trunc(L0) > 360.0)
        L0 -= 360.0;
    while (L0 < 0.0)
        L0 += 360.0;
    return L0;
}

double NoaaMeanAnomaly(double T)
{
    return 357.52911 + T * (35999.05029 - 0.0001537 * T);
}

double NoaaEccentricity(double T)
{
    return 0.016708634 - T * (0.000042037 + 0.0000001267 * T);
}

// Sunrise or sunset, sign +1 for the rise and -1 for the set.
double SunEventUtc(int* pnStatus, geo::CGeoPoint place, double dJulianDay0h, double dSign)
{
    int nStatus = SUN_EVENT;
    const double dLatDeg = place.dLatDeg, dLonDeg = place.dLonDeg;
    const double lat = dLatDeg * kDegToRad;
    const double cosZenith = std::cos(1.5853349194640092);
    double dDec = 0.0;
    // Gives the event time in minutes after 0h UTC for century T and leaves the declination in
    // dDec for the status. HA becomes NaN when the acos argument leaves [-1, 1], meaning the Sun
    // does not cross the event altitude that day.
    auto eventMinutes = [&](double T) {
        dDec = SunDeclination(T);
        const double dec = dDec * kDegToRad;
        const double HA =
            dSign * std::acos(cosZenith / (std::cos(lat) * std::cos(dec)) - std::tan(lat) * std::tan(dec));
        return 720.0 + 4.0 * (-dLonDeg - HA * kRadToDeg) - SunEquationOfTime(T);
    };
    // The first estimate uses 0h. Each pass re-evaluates at the estimated instant and stops after
    // five passes, on a change below 0.01667 minutes, or on NaN.
    double t = eventMinutes((dJulianDay0h - 2451545.0) / 36525.0);
    if (!std::isnan(t)) {
        for (int i = 0; i < 5; ++i) {
            const double t2 = eventMinutes((dJulianDay0h + t / 1440.0 - 2451545.0) / 36525.0);
            const bool bDone = std::isnan(t2) || std::fabs(t - t2) < 0.01667;
            t = t2;
            if (bDone) break;
        }
    }
    double dResult = 0.0;
    if (!std::isnan(t)) {
        dResult = t * 60.0;
    } else if (dLatDeg >= 0.0) {
        if (dDec > 0.0)
            nStatus = SUN_ALWAYS_UP;
        else if (dDec < 0.0)
            nStatus = SUN_ALWAYS_DOWN;
    } else {
        if (dDec < 0.0)
            nStatus = SUN_ALWAYS_UP;
        else if (dDec > 0.0)
            nStatus = SUN_ALWAYS_DOWN;
    }
    if (pnStatus) *pnStatus = nStatus;
    return dResult;
}

} // namespace

double EvaluateVsopSeries(const astro_detail::CVsopSeries* pSeries, int nSeries, double dJulianDay)
{
    // tau counts Julian millennia from J2000. Series i is scaled by tau to the power i, and each
    // of its terms is A cos(B + C tau).
    const double tau = (dJulianDay - 2451545.0) / 365250.0;
    double dValue = 0.0;
    double dPower = 1.0;
    for (int i = 0; i < nSeries; ++i) {
        double S = 0.0;
        const astro_detail::CVsopTerm* p = pSeries[i].pTerms;
        for (int k = 0; k < pSeries[i].nTerms; ++k)
            S += p[k].dA * std::cos(p[k].dB + p[k].dC * tau);
        dValue += S * dPower;
        dPower *= tau;
    }
    return Reduce2Pi(dValue);
}

double SunLongitude(double dJulianDayTT)
{
    const double L = Reduce360(
        EvaluateVsopSeries(astro_detail::g_aVsopEarthLongitude, astro_detail::g_nVsopEarthLongitude, dJulianDayTT) *
        kRadToDeg);
    // Turning the Earth's heliocentric longitude by 180 degrees gives the Sun's geocentric
    // longitude.
    return Reduce360(L + 180.0);
}

double SunLatitude(double dJulianDayTT)
{
    const double b = Reduce360(
        EvaluateVsopSeries(astro_detail::g_aVsopEarthLatitude, astro_detail::g_nVsopEarthLatitude, dJulianDayTT) *
        kRadToDeg);
    // After reduction to [0, 360), the Earth's latitude is mapped back to a signed angle and
    // negated. For example, 359.9999 gives 0.0001.
    if (b <= 90.0) return -b;
    if (b > 270.0) return 360.0 - b;
    return b - 180.0;
}

void SolarPosition(int nYear, int nMonth, int nDay, int nHour, int nMinute, double dSecond, geo::CGeoPoint observer,
                   double dPressureKPa, double dTemperatureK, CSolarPositionData& data)
{
    const double dObsLatDeg = observer.dLatDeg, dObsLonDeg = observer.dLonDeg;
    const double JD =
        geo::JulianDayFromCalendar(nYear, nMonth, nDay, nHour / 24.0 + nMinute / 1440.0 + dSecond / 86400.0);
    const double d = JD - 2451545.0;
    const double T = d / 36525.0;
    const double T2 = T * T;

    const double Mr = 6.240060141 + 628.301955152 * T - 2.682571e-6 * T2;
    const double C = (0.0334161088 - 8.40725e-5 * T - 2.443e-7 * T2) * std::sin(Mr) +
                     (0.0003489437 - 1.76278e-6 * T) * std::sin(2.0 * Mr);
    const double Omega = 2.1824390725 - 33.7570464271 * T + 3.622256e-5 * T2;
    const double dpsi = -8.338601e-5 * std::sin(Omega);
    const double e = 0.016708634 - 4.2037e-5 * T - 1.267e-7 * T2;
    const double R = 1.0000010178 * (1.0 - e * e) / (1.0 + e * std::cos(Mr + C));

    double lambda = 4.895063168 + 628.331966786 * T + 5.291838e-6 * T2 + C - 9.93087e-5 / R + dpsi;
    // The longitude is reduced only when it exceeds 2 pi; a negative value is kept as it is.
    if (std::isfinite(lambda) && lambda > kTwoPi) lambda -= kTwoPi * std::floor(lambda / kTwoPi);
    const double eps = 0.409092804222 - 0.000226965525 * T - 2.86e-9 * T2 + 4.4615e-5 * std::cos(Omega);
    const double cosEps = std::cos(eps);

    const double alpha = SolarAtan2(cosEps * std::sin(lambda), std::cos(lambda));
    const double delta = std::asin(std::sin(eps) * std::sin(lambda));
    const double theta = 4.89496121 + 6.300388098985 * d + 6.77e-6 * T2 + dpsi * cosEps;

    const double phi = dObsLatDeg * kDegToRad;
    const double H = theta + dObsLonDeg * kDegToRad - alpha;
    const double As = SolarAtan2(std::sin(H), std::cos(H) * std::sin(phi) - std::tan(delta) * std::cos(phi));
    const double h = std::asin(std::cos(phi) * std::cos(H) * std::cos(delta) + std::sin(delta) * std::sin(phi));
    // The parallax correction comes off first. The refraction is then scaled by pressure over 101
    // kPa and by 283 K over the temperature.
    const double hp = h - 4.2635e-5 * std::cos(h);
    const double r =
        2.967e-4 / std::tan(hp + 0.0031376 / (hp + 0.0892)) * (dPressureKPa / 101.0) * (283.0 / dTemperatureK);

    // SolarAtan2 gives As in (-pi, pi], so adding pi puts the azimuth in (0, 2 pi].
    double az = As + kPi;
    if (az > kTwoPi) az -= kTwoPi;

    data.dJulianDay = JD;
    data.dDaysJ2000 = d;
    data.dCenturiesJ2000 = T;
    data.dCenturiesSquared = T2;
    data.dLongitudeDeg = lambda * kRadToDeg;
    data.dRadiusAU = R;
    data.dObliquityRad = eps;
    data.dCosObliquity = cosEps;
    data.dNutationLonRad = dpsi;
    data.dRightAscensionDeg = alpha * kRadToDeg;
    data.dDeclinationDeg = delta * kRadToDeg;
    data.dSiderealRad = theta;
    data.dAltitudeDeg = hp * kRadToDeg;
    data.dAltitudeRefractedDeg = (hp + r) * kRadToDeg;
    data.dAzimuthDeg = az * kRadToDeg;
}

double SunEquationOfTime(double dCenturies)
{
    const double T = dCenturies;
    const double eps = NoaaObliquity(T) * kDegToRad;
    const double L0 = NoaaMeanLongitude(T) * kDegToRad;
    const double M = NoaaMeanAnomaly(T) * kDegToRad;
    const double e = NoaaEccentricity(T);
    double y = std::tan(eps / 2.0);
    y *= y;
    const double E = y * std::sin(2.0 * L0) - 2.0 * e * std::sin(M) + 4.0 * e * y * std::sin(M) * std::cos(2.0 * L0) -
                     0.5 * y * y * std::sin(4.0 * L0) - 1.25 * e * e * std::sin(2.0 * M);
    // E is in radians; converting it to degrees and taking 4 minutes per degree gives minutes of
    // time.
    return 4.0 * E * kRadToDeg;
}

double SunDeclination(double dCenturies)
{
    const double T = dCenturies;
    const double M = NoaaMeanAnomaly(T) * kDegToRad;
    const double C = std::sin(M) * (1.914602 - T * (0.004817 + 0.000014 * T)) +
                     std::sin(2.0 * M) * (0.019993 - 0.000101 * T) + 0.000289 * std::sin(3.0 * M);
    const double lambda = NoaaMeanLongitude(T) + C - 0.00569 - 0.00478 * std::sin((125.04 - 1934.136 * T) * kDegToRad);
    return std::asin(std::sin(NoaaObliquity(T) * kDegToRad) * std::sin(lambda * kDegToRad)) * kRadToDeg;
}

double SunriseTimeUtc(int* pnStatus, geo::CGeoPoint place, double dJulianDay0h)
{
    return SunEventUtc(pnStatus, place, dJulianDay0h, 1.0);
}

double SunsetTimeUtc(int* pnStatus, geo::CGeoPoint place, double dJulianDay0h)
{
    return SunEventUtc(pnStatus, place, dJulianDay0h, -1.0);
}

double GetSunriseTime(int nYear, int nMonth, int nDay, double dLatDeg, double dLonDeg, int* pnStatus)
{
    return SunriseTimeUtc(pnStatus, {dLatDeg, dLonDeg}, JulianDayFromDate(nYear, nMonth, nDay));
}

double GetSunsetTime(int nYear, int nMonth, int nDay, double dLatDeg, double dLonDeg, int* pnStatus)
{
    return SunsetTimeUtc(pnStatus, {dLatDeg, dLonDeg}, JulianDayFromDate(nYear, nMonth, nDay));
}
