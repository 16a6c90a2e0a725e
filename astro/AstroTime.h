#pragma once
// Time scales and the slowly varying Earth quantities: Julian days, Delta T,
// TAI-UTC, nutation and the mean obliquity of the ecliptic (Meeus,
// Astronomical Algorithms, chapters 7 and 22).
//
// Everything here is a pure function of its arguments: no clock, no file, no
// locale, no shared state. Any thread may call it.
#include <cstdint>
#include <ctime>

// A Julian day with the calendar it should be read in.
class CAstroDate {
public:
    CAstroDate() = default;
    // The calendar follows the day: Gregorian from 1582 October 15, 0h.
    explicit CAstroDate(double dJulianDay) : m_dJulianDay(dJulianDay), m_bGregorian(dJulianDay >= 2299160.5) {}
    CAstroDate(double dJulianDay, bool bGregorian) : m_dJulianDay(dJulianDay), m_bGregorian(bGregorian) {}

    // Calendar date and time of the day (Meeus chapter 7), in the calendar the
    // flag chooses.
    void ToCalendar(int& nYear, int& nMonth, int& nDay, int& nHour, int& nMinute, double& dSecond) const;

    double m_dJulianDay = 0.0;
    bool m_bGregorian = true;
};

// Julian day of a broken-down UTC time (tm_year since 1900, tm_mon 0..11),
// with the day fraction. Julian calendar before 1582 October 5.
double JulianDayFromTm(const std::tm& tmUtc);

// Julian day of 0h of a Gregorian calendar date (month 1..12).
double JulianDayFromDate(int nYear, int nMonth, int nDay);

// Broken-down UTC time of seconds since 1970, without the C library's time
// zone machinery (valid for any 64-bit time the calendar can hold).
std::tm UtcTmFromTime(int64_t tUtc);

// Seconds since 1970 of a broken-down UTC time (inverse of UtcTmFromTime;
// fields out of range roll over as timegm does).
int64_t TimeFromUtcTm(const std::tm& tmUtc);

// Delta T = TT - UT in seconds: the observed and predicted table from 1657 to
// 2032, the Espenak-Meeus polynomials outside it.
double AstroDeltaT(double dJulianDay);

// TAI - UTC in seconds for a UTC Julian day (0 before 1961).
double AstroLeapSeconds(double dJulianDayUtc);

// Terrestrial Time as the Moon panel composes it from a UTC Julian day: the
// leap-second table plus 32.184 s inside 1961..2018, Delta T elsewhere.
double TerrestrialTimeFromUtc(double dJulianDayUtc);

// Nutation in longitude (Delta psi) and in obliquity (Delta epsilon), arc
// seconds, for a Julian day in TT (IAU 1980 theory, all 63 terms).
double NutationLongitude(double dJulianDayTT);
double NutationObliquity(double dJulianDayTT);

// Mean obliquity of the ecliptic in degrees (Laskar), Julian day in TT.
double MeanObliquity(double dJulianDayTT);

namespace astro_detail {
// The generated tables (see the files for how they were made).
struct CDeltaTPair {
    double dJulianDay;
    double dDeltaT;
};
extern const CDeltaTPair g_aDeltaT[];
extern const int g_nDeltaT;

struct CNutationTerm {
    signed char nD, nM, nMp, nF, nOmega;
    double dA, dB, dC, dD; // units of 0.0001"
};
extern const CNutationTerm g_aNutation[];
extern const int g_nNutation;
} // namespace astro_detail
