/*
 * Converts between Unix seconds, broken-down UTC, calendar dates and Julian days. It also derives
 * the time-scale offsets the Moon routines need. Delta T comes from linear interpolation in the
 * generated table, or from piecewise polynomials by decimal year outside it; TAI-UTC comes from
 * the leap-second rows, and TerrestrialTimeFromUtc picks between the two by date. Nutation sums
 * the generated terms over one set of fundamental arguments, and each public nutation function
 * runs the full sum for a single component. No function keeps state between calls.
 */
#include "astro/AstroTime.h"

#include "astro/AstroMath.h"
#include "core/CivilDate.h"

#include <algorithm>
#include <cmath>

using astro_detail::g_aDeltaT;
using astro_detail::g_nDeltaT;

namespace {

using astro_detail::kDegToRad;
using astro_detail::Reduce360;

// INT(x): the largest integer not greater than x.
inline double Int(double x)
{
    // Uses floor, not truncation toward zero: Int(-2.5) is -3, not -2.
    return std::floor(x);
}

// The USNO TAI-UTC table (tai-utc.dat): Julian day from which the row
// applies, base (s), MJD offset (days), rate (s/day).
struct CLeapRow {
    double dJulianDay, dBase, dMjdOffset, dRate;
};
// Rows are sorted by Julian day and AstroLeapSeconds binary-searches them, reading base + (MJD -
// offset) x rate. In rows with a nonzero rate the offset drifts with time; in rows with rate 0 the
// base alone is the offset in seconds.
constexpr CLeapRow s_aLeap[] = {
    {2437300.5, 1.4228180, 37300.0, 0.001296},
    {2437512.5, 1.3728180, 37300.0, 0.001296},
    {2437665.5, 1.8458580, 37665.0, 0.0011232},
    {2438334.5, 1.9458580, 37665.0, 0.0011232},
    {2438395.5, 3.2401300, 38761.0, 0.001296},
    {2438486.5, 3.3401300, 38761.0, 0.001296},
    {2438639.5, 3.4401300, 38761.0, 0.001296},
    {2438761.5, 3.5401300, 38761.0, 0.001296},
    {2438820.5, 3.6401300, 38761.0, 0.001296},
    {2438942.5, 3.7401300, 38761.0, 0.001296},
    {2439004.5, 3.8401300, 38761.0, 0.001296},
    {2439126.5, 4.3131700, 39126.0, 0.002592},
    {2439887.5, 4.2131700, 39126.0, 0.002592},
    {2441317.5, 10.0, 41317.0, 0.0},
    {2441499.5, 11.0, 41317.0, 0.0},
    {2441683.5, 12.0, 41317.0, 0.0},
    {2442048.5, 13.0, 41317.0, 0.0},
    {2442413.5, 14.0, 41317.0, 0.0},
    {2442778.5, 15.0, 41317.0, 0.0},
    {2443144.5, 16.0, 41317.0, 0.0},
    {2443509.5, 17.0, 41317.0, 0.0},
    {2443874.5, 18.0, 41317.0, 0.0},
    {2444239.5, 19.0, 41317.0, 0.0},
    {2444786.5, 20.0, 41317.0, 0.0},
    {2445151.5, 21.0, 41317.0, 0.0},
    {2445516.5, 22.0, 41317.0, 0.0},
    {2446247.5, 23.0, 41317.0, 0.0},
    {2447161.5, 24.0, 41317.0, 0.0},
    {2447892.5, 25.0, 41317.0, 0.0},
    {2448257.5, 26.0, 41317.0, 0.0},
    {2448804.5, 27.0, 41317.0, 0.0},
    {2449169.5, 28.0, 41317.0, 0.0},
    {2449534.5, 29.0, 41317.0, 0.0},
    {2450083.5, 30.0, 41317.0, 0.0},
    {2450630.5, 31.0, 41317.0, 0.0},
    {2451179.5, 32.0, 41317.0, 0.0},
    {2453736.5, 33.0, 41317.0, 0.0},
    {2454832.5, 34.0, 41317.0, 0.0},
    {2456109.5, 35.0, 41317.0, 0.0},
    {2457204.5, 36.0, 41317.0, 0.0},
    {2457754.5, 37.0, 41317.0, 0.0},
};
constexpr int s_nLeap = static_cast<int>(sizeof(s_aLeap) / sizeof(s_aLeap[0]));
// Pins the row count, so adding or removing a row must update this check. AstroLeapSeconds returns
// the last row's base as a fixed 37 past the table, so a new last row must change that constant
// too.
static_assert(s_nLeap == 41);

// Espenak-Meeus polynomials for a decimal year.
double DeltaTPolynomial(double y)
{
    // u counts centuries from 1820 and is used only by the outermost branches; each inner branch
    // centres its own t. Example: y = 2010 falls in the 2005..2050 branch with t = 0.1, giving
    // 62.92 + 3.2217 + 0.5589 = 66.70 s.
    const double u = (y - 1820.0) / 100.0;
    double t;
    if (y < -500.0) return 32.0 * u * u - 20.0;
    if (y < 500.0) {
        t = y / 100.0;
        return 10583.6 +
               t * (-1014.41 +
                    t * (33.78311 + t * (-5.952053 + t * (-0.1798452 + t * (0.022174192 + t * 0.0090316521)))));
    }
    if (y < 1600.0) {
        t = (y - 1000.0) / 100.0;
        return 1574.2 + t * (-556.01 + t * (71.23472 +
                                            t * (0.319781 + t * (-0.8503463 + t * (-0.005050998 + t * 0.0083572073)))));
    }
    if (y < 1700.0) {
        t = (y - 1600.0) / 100.0;
        return 120.0 - 98.08 * t - 153.2 * t * t + t * t * t / 0.007129;
    }
    if (y < 1800.0) {
        t = (y - 1700.0) / 100.0;
        return 8.83 + 16.03 * t - 59.285 * t * t + 133.36 * t * t * t - t * t * t * t / 0.01174;
    }
    if (y < 1860.0) {
        t = (y - 1800.0) / 100.0;
        return 13.72 +
               t * (-33.2447 +
                    t * (68.612 + t * (4111.6 + t * (-37436.0 + t * (121272.0 + t * (-169900.0 + t * 87500.0))))));
    }
    if (y < 1900.0) {
        t = (y - 1860.0) / 100.0;
        return 7.62 + 57.37 * t - 2517.54 * t * t + 16806.68 * t * t * t - 44736.24 * t * t * t * t +
               std::pow(t, 5) / 2.33174e-5;
    }
    if (y < 1920.0) {
        t = (y - 1900.0) / 100.0;
        return -2.79 + 149.4119 * t - 598.939 * t * t + 6196.6 * t * t * t - 19700.0 * t * t * t * t;
    }
    if (y < 1941.0) {
        t = (y - 1920.0) / 100.0;
        return 21.2 + 84.493 * t - 761.0 * t * t + 2093.6 * t * t * t;
    }
    // This branch starts at 1941 but measures t from 1950, so t is negative for its first years.
    if (y < 1961.0) {
        t = (y - 1950.0) / 100.0;
        return 29.07 + 40.7 * t - t * t / 0.0233 + t * t * t / 0.002547;
    }
    if (y < 1986.0) {
        t = (y - 1975.0) / 100.0;
        return 45.45 + 106.7 * t - t * t / 0.026 - t * t * t / 0.000718;
    }
    if (y < 2005.0) {
        t = (y - 2000.0) / 100.0;
        return 63.86 + t * (33.45 + t * (-603.74 + t * (1727.5 + t * (65181.4 + t * 237359.9))));
    }
    if (y < 2050.0) {
        t = (y - 2000.0) / 100.0;
        return 62.92 + 32.217 * t + 55.89 * t * t;
    }
    // A quadratic in u from 2050 to 2150; from 2150 on, the same long-term parabola as before
    // -500.
    if (y < 2150.0) return 32.0 * u * u + 56.28 * u - 205.72;
    return 32.0 * u * u - 20.0;
}

} // namespace

void CAstroDate::ToCalendar(int& nYear, int& nMonth, int& nDay, int& nHour, int& nMinute, double& dSecond) const
{
    // Adding 0.5 moves the day boundary from noon to midnight: Z is the whole day and F the
    // fraction since midnight. Example: JD 2451545.0 gives Z 2451545 and F 0.5, then alpha 15, A
    // 2451558, B 2453082, C 6715, D 2452653, E 14, so day 1.5, month 1, year 2000, hour 12.
    const double Z = Int(m_dJulianDay + 0.5);
    const double F = m_dJulianDay + 0.5 - Z;
    double A = Z;
    // The century correction alpha applies only when the flag chooses the Gregorian calendar; with
    // the flag off, A stays Z and the result is a Julian-calendar date.
    if (m_bGregorian) {
        const double alpha = Int((Z - 1867216.25) / 36524.25);
        A = Z + 1.0 + alpha - Int(alpha / 4.0);
    }
    const double B = A + 1524.0;
    const double C = Int((B - 122.1) / 365.25);
    const double D = Int(365.25 * C);
    const double E = Int((B - D) / 30.6001);
    const double dDay = B - D - Int(30.6001 * E) + F;
    nDay = static_cast<int>(Int(dDay));
    // An E of 14 or 15 maps to January or February. Those months belong to year C - 4715 rather
    // than C - 4716, which is why the year test looks at month 3.
    nMonth = static_cast<int>(E < 14.0 ? E - 1.0 : E - 13.0);
    nYear = static_cast<int>(nMonth >= 3 ? C - 4716.0 : C - 4715.0);
    const double f = F;
    // The time of day comes from F alone: hours and then minutes are floored, and whatever remains
    // is returned as fractional seconds.
    nHour = static_cast<int>(Int(24.0 * f));
    nMinute = static_cast<int>(Int(1440.0 * (f - nHour / 24.0)));
    dSecond = 86400.0 * (f - nHour / 24.0 - nMinute / 1440.0);
}

double JulianDayFromTm(const std::tm& tmUtc)
{
    const int Y = tmUtc.tm_year + 1900;
    const int M = tmUtc.tm_mon + 1;
    const int D = tmUtc.tm_mday;
    // The calendar change is judged on the date as given.
    const bool bJulian = Y < 1582 || (Y == 1582 && (M < 10 || (M == 10 && D < 5)));
    // Hours, minutes and seconds become a day fraction; for example, 18:00:00 gives 0.75.
    return geo::JulianDayFromCalendar(Y, M, D, (tmUtc.tm_sec + 60.0 * tmUtc.tm_min + 3600.0 * tmUtc.tm_hour) / 86400.0,
                                      !bJulian);
}

double JulianDayFromDate(int nYear, int nMonth, int nDay)
{
    return geo::JulianDayFromCalendar(nYear, nMonth, nDay);
}

std::tm UtcTmFromTime(int64_t tUtc)
{
    // Division truncates toward zero, so a negative remainder is brought into range by borrowing a
    // day. Example: tUtc = -1 gives nDays -1 and nSec 86399, which is 23:59:59 of the day before
    // the epoch.
    int64_t nDays = tUtc / 86400;
    int64_t nSec = tUtc % 86400;
    if (nSec < 0) {
        nSec += 86400;
        --nDays;
    }
    const civil::SDate date = civil::CivilFromDays(nDays);
    std::tm tmOut{};
    tmOut.tm_year = static_cast<int>(date.y - 1900);
    tmOut.tm_mon = date.m - 1;
    tmOut.tm_mday = date.d;
    tmOut.tm_hour = static_cast<int>(nSec / 3600);
    tmOut.tm_min = static_cast<int>((nSec / 60) % 60);
    tmOut.tm_sec = static_cast<int>(nSec % 60);
    tmOut.tm_wday = civil::WeekdayFromDays(nDays);
    // Day of the year counted from 0 on January 1, as struct tm expects.
    tmOut.tm_yday = static_cast<int>(nDays - civil::DaysFromCivil(date.y, 1, 1));
    return tmOut;
}

int64_t TimeFromUtcTm(const std::tm& tmUtc)
{
    int64_t y = tmUtc.tm_year + 1900LL;
    int64_t mon = tmUtc.tm_mon;
    // Months outside 0..11 are carried into the year with floor semantics: tm_mon -1 in 2000
    // becomes month 11 of 1999. Day, hour, minute and second are added as plain offsets, so they
    // roll over too.
    y += mon / 12;
    mon %= 12;
    if (mon < 0) {
        mon += 12;
        --y;
    }
    const int64_t nDays = civil::DaysFromCivil(y, static_cast<int>(mon + 1), 1) + tmUtc.tm_mday - 1;
    return nDays * 86400 + tmUtc.tm_hour * 3600LL + tmUtc.tm_min * 60LL + tmUtc.tm_sec;
}

double AstroDeltaT(double dJulianDay)
{
    // Inside the table, upper_bound finds the first row after the day. That row cannot be the
    // first (the day is not below it) and cannot be past the end (the day is below the last), so
    // pLo and pHi bracket the day and the value is linear between them. The table must be sorted
    // by Julian day.
    if (dJulianDay >= g_aDeltaT[0].dJulianDay && dJulianDay < g_aDeltaT[g_nDeltaT - 1].dJulianDay) {
        const auto* pEnd = g_aDeltaT + g_nDeltaT;
        const auto* pHi =
            std::upper_bound(g_aDeltaT, pEnd, dJulianDay,
                             [](double jd, const astro_detail::CDeltaTPair& p) { return jd < p.dJulianDay; });
        const auto* pLo = pHi - 1;
        return pLo->dDeltaT +
               (dJulianDay - pLo->dJulianDay) * (pHi->dDeltaT - pLo->dDeltaT) / (pHi->dJulianDay - pLo->dJulianDay);
    }
    // NaN fails the range test above and infinities fall outside it; both return NaN before the
    // calendar conversion is reached.
    if (!std::isfinite(dJulianDay)) return std::nan("");
    // Decimal year of the Julian day.
    int nYear, nMonth, nDay, nHour, nMinute;
    double dSecond;
    const CAstroDate date(dJulianDay, dJulianDay >= 2299160.5);
    date.ToCalendar(nYear, nMonth, nDay, nHour, nMinute, dSecond);
    const double Y = nYear;
    double B = 0.0;
    if (nYear > 1582) {
        const double A = Int((Y - 1.0) / 100.0);
        B = 2.0 - A + Int(A / 4.0);
    }
    // J0 is the Julian day of January 1, 0h of year Y, built with January as month 13 of the year
    // before (INT(30.6001 x 14) = 428, day 1). The decimal year is Y plus the fraction of the year
    // elapsed since J0.
    const double J0 = Int(365.25 * (Y - 1.0 + 4716.0)) + 428.0 + 1.0 + B - 1524.5;
    // The 100/400 rule applies only to Gregorian dates; in the Julian calendar every year
    // divisible by 4 is a leap year.
    bool bLeap = nYear % 4 == 0;
    if (bLeap && date.m_bGregorian && nYear % 100 == 0) bLeap = nYear % 400 == 0;
    const double N = bLeap ? 366.0 : 365.0;
    return DeltaTPolynomial(Y + (dJulianDay - J0) / N);
}

double AstroLeapSeconds(double dJulianDayUtc)
{
    // Written as a negated >= so that a NaN day also returns 0.
    if (!(dJulianDayUtc >= s_aLeap[0].dJulianDay)) return 0.0;
    // From the last row on, the offset is fixed at that row's base of 37 s.
    if (dJulianDayUtc >= s_aLeap[s_nLeap - 1].dJulianDay) return 37.0;
    const auto* pHi = std::upper_bound(s_aLeap, s_aLeap + s_nLeap, dJulianDayUtc,
                                       [](double jd, const CLeapRow& r) { return jd < r.dJulianDay; });
    const CLeapRow& row = *(pHi - 1);
    // Rows are expressed in Modified Julian Days. Example: on the row starting 2439126.5, with
    // offset 39126 and rate 0.002592, MJD 39126 gives 4.31317 s and each later day adds 0.002592
    // s.
    const double dMjd = dJulianDayUtc - 2400000.5;
    return row.dBase + (dMjd - row.dMjdOffset) * row.dRate;
}

double TerrestrialTimeFromUtc(double dJulianDayUtc)
{
    // Outside the span of the leap-second rows, Delta T serves as TT - UTC. Inside it, TT = UTC +
    // (TAI - UTC) + 32.184 s.
    if (dJulianDayUtc < 2437300.5 || dJulianDayUtc > 2458254.5)
        return dJulianDayUtc + AstroDeltaT(dJulianDayUtc) / 86400.0;
    return dJulianDayUtc + (AstroLeapSeconds(dJulianDayUtc) + 32.184) / 86400.0;
}

namespace {

void Nutation(double dJulianDayTT, double* pdPsi, double* pdEps)
{
    // T counts Julian centuries of TT from J2000.0. D, M, M', F and Omega are the fundamental
    // arguments in degrees, reduced to 0..360 before the term sum.
    const double T = (dJulianDayTT - 2451545.0) / 36525.0;
    const double T2 = T * T, T3 = T2 * T;
    const double D = Reduce360(297.85036 + 445267.111480 * T - 0.0019142 * T2 + T3 / 189474.0);
    const double M = Reduce360(357.52772 + 35999.050340 * T - 0.0001603 * T2 - T3 / 300000.0);
    const double Mp = Reduce360(134.96298 + 477198.867398 * T + 0.0086972 * T2 + T3 / 56250.0);
    const double F = Reduce360(93.27191 + 483202.017538 * T - 0.0036825 * T2 + T3 / 327270.0);
    const double Om = Reduce360(125.04452 - 1934.136261 * T + 0.0020708 * T2 + T3 / 450000.0);
    double dPsi = 0.0, dEps = 0.0;
    for (int i = 0; i < astro_detail::g_nNutation; ++i) {
        const auto& r = astro_detail::g_aNutation[i];
        // Each term's argument is an integer combination of the five arguments. Coefficients are
        // stored in 0.0001 arc seconds with a part linear in T, so the sums come out in arc
        // seconds.
        const double arg = (r.nD * D + r.nM * M + r.nMp * Mp + r.nF * F + r.nOmega * Om) * kDegToRad;
        // A null output pointer skips its half of the sum, so each public wrapper pays for only
        // one component.
        if (pdPsi) dPsi += (r.dA + r.dB * T) * std::sin(arg) * 0.0001;
        if (pdEps) dEps += (r.dC + r.dD * T) * std::cos(arg) * 0.0001;
    }
    if (pdPsi) *pdPsi = dPsi;
    if (pdEps) *pdEps = dEps;
}

} // namespace

double NutationLongitude(double dJulianDayTT)
{
    double d = 0.0;
    Nutation(dJulianDayTT, &d, nullptr);
    return d;
}

double NutationObliquity(double dJulianDayTT)
{
    double d = 0.0;
    Nutation(dJulianDayTT, nullptr, &d);
    return d;
}

double MeanObliquity(double dJulianDayTT)
{
    // U counts units of 10000 Julian years from J2000.0. The coefficients are already in degrees,
    // so the result needs no conversion.
    const double U = (dJulianDayTT - 2451545.0) / 3652500.0;
    return 23.43929111111111 +
           U * (-1.3002583333333335 +
                U * (-0.00043055555555555555 +
                     U * (0.5553472222222222 +
                          U * (-0.014272222222222223 +
                               U * (-0.06935277777777778 +
                                    U * (-0.010847222222222222 +
                                         U * (0.001977777777777778 +
                                              U * (0.007741666666666667 +
                                                   U * (0.0016083333333333334 + U * 0.0006805555555555556)))))))));
}
