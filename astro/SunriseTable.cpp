/*
 * Turns the sunrise and sunset functions' output into display cells and builds the fifteen-month
 * table from them. FormatEvent takes the event function's seconds of the UTC day and maps every
 * non-event status to one of the two fixed texts. It wraps the seconds by one day where needed,
 * converts them to local time of day on the same UTC date and formats the result as HH:MM:SS.
 * BuildSunriseTable walks five blocks of three consecutive months, sizes each block by its longest
 * month plus one blank row, fills date, sunrise and sunset columns per month, and records where
 * today falls.
 */
#include "astro/SunriseTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "astro/Sun.h"

namespace {

using FnEvent = double (*)(int, int, int, double, double, int*);

// The local time of day of a UTC time of day on a UTC calendar date.
int LocalSecondsOfDay(int nYear, int nMonth, int nDay, long nUtcSeconds)
{
    // The UTC date and time are assembled and read back as UTC by timegm; localtime_r then applies
    // the system time zone in force at that instant, and only the time of day is kept, so a local
    // time on the neighbouring date loses its date.
    std::tm tmUtc{};
    tmUtc.tm_year = nYear - 1900;
    tmUtc.tm_mon = nMonth - 1;
    tmUtc.tm_mday = nDay;
    tmUtc.tm_hour = static_cast<int>(nUtcSeconds / 3600 % 24);
    tmUtc.tm_min = static_cast<int>(nUtcSeconds / 60 % 60);
    tmUtc.tm_sec = static_cast<int>(nUtcSeconds % 60);
    const std::time_t t = timegm(&tmUtc);
    std::tm tmLocal{};
    // A failed conversion gives midnight, 0 seconds.
    if (!localtime_r(&t, &tmLocal))
        return 0;
    return tmLocal.tm_hour * 3600 + tmLocal.tm_min * 60 + tmLocal.tm_sec;
}

SSunEventCell FormatEvent(FnEvent fnEvent, bool bRound, int nYear, int nMonth, int nDay, double dLat, double dLon)
{
    SSunEventCell cell;
    // The event function returns seconds of the UTC day and writes its status through the last
    // argument.
    double s = fnEvent(nYear, nMonth, nDay, dLat, dLon, &cell.nStatus);
    if (cell.nStatus == SUN_ALWAYS_UP) {
        cell.strText = kSunAlwaysUpText;
        return cell;
    }
    // Every status other than always-up and an event is shown as always-down, and the status is
    // rewritten to match.
    if (cell.nStatus != SUN_EVENT) {
        cell.nStatus = SUN_ALWAYS_DOWN;
        cell.strText = kSunAlwaysDownText;
        return cell;
    }
    // A non-finite result is treated as midnight UTC rather than passed on to the rounding below.
    if (!std::isfinite(s))
        s = 0.0;
    // Times up to a day outside the UTC day are wrapped by one day: -600 becomes 85800, read as
    // 23:50:00 UTC on the same calendar date.
    if (s < 0.0)
        s += 86400.0;
    else if (s > 86400.0)
        s -= 86400.0;
    // Sunrise rounds and sunset truncates toward zero: 21599.6 gives 21600 for sunrise and 21599
    // for sunset.
    long nSeconds = bRound ? std::lround(s) : static_cast<long>(s);
    nSeconds = std::max(nSeconds, 0L);
    cell.nLocalSeconds = LocalSecondsOfDay(nYear, nMonth, nDay, nSeconds);
    char sz[16];
    std::snprintf(sz, sizeof sz, "%02d:%02d:%02d", cell.nLocalSeconds / 3600, cell.nLocalSeconds / 60 % 60,
                  cell.nLocalSeconds % 60);
    cell.strText = sz;
    return cell;
}

}  // namespace

SSunEventCell FormatSunrise(int nYear, int nMonth, int nDay, double dLatDeg, double dLonDeg)
{
    return FormatEvent(&GetSunriseTime, true, nYear, nMonth, nDay, dLatDeg, dLonDeg);
}

SSunEventCell FormatSunset(int nYear, int nMonth, int nDay, double dLatDeg, double dLonDeg)
{
    return FormatEvent(&GetSunsetTime, false, nYear, nMonth, nDay, dLatDeg, dLonDeg);
}

int DaysInMonth(int nYear, int nMonth)
{
    switch (nMonth) {
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    case 2: {
        // Gregorian leap rule: 2024 and 2000 are leap years, 1900 is not.
        const bool bLeap = (nYear % 4 == 0 && nYear % 100 != 0) || nYear % 400 == 0;
        return bLeap ? 29 : 28;
    }
    default:
        return 31;
    }
}

std::string FormatTableDate(int nYear, int nMonth, int nDay)
{
    static const char* const apszMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char sz[32];
    // A month outside 1..12 is clamped, so 0 shows "Jan" and 13 shows "Dec" instead of indexing
    // past the array.
    std::snprintf(sz, sizeof sz, "%02d %s, %d", nDay, apszMonths[std::clamp(nMonth, 1, 12) - 1], nYear);
    return sz;
}

const std::array<const char*, SSunriseTable::kColumns>& SunriseTableHeadings()
{
    static const std::array<const char*, SSunriseTable::kColumns> a = {
        "Date", "Sunrise", "Sunset", "", "Date", "Sunrise", "Sunset", "", "Date", "Sunrise", "Sunset", ""};
    return a;
}

SSunriseTable BuildSunriseTable(int nYear, int nMonth, double dLatDeg, double dLonDeg, int nTodayYear,
                                int nTodayMonth, int nTodayDay)
{
    SSunriseTable table;
    nMonth = std::clamp(nMonth, 1, 12);
    int nFirstRow = 0;
    // Five blocks, since kMonths is 15 and each block holds three months.
    for (int nBlock = 0; nBlock < SSunriseTable::kMonths / 3; ++nBlock) {
        int anYear[3], anMonth[3], nRows = 0;
        for (int k = 0; k < 3; ++k) {
            // Starting at November (nMonth 11), block 1 with k 2 gives g = 10 + 3 + 2 = 15, so
            // year nYear + 1 and month 15 % 12 + 1 = 4, April.
            const int g = nMonth - 1 + nBlock * 3 + k;  // months after January of nYear
            anYear[k] = nYear + g / 12;
            anMonth[k] = g % 12 + 1;
            nRows = std::max(nRows, DaysInMonth(anYear[k], anMonth[k]));
        }
        // The rows grow by the block's longest month plus one blank row; cells of shorter months
        // past their last day keep empty strings.
        table.aRows.resize(static_cast<size_t>(nFirstRow + nRows + 1));
        for (int k = 0; k < 3; ++k) {
            for (int d = 1; d <= DaysInMonth(anYear[k], anMonth[k]); ++d) {
                auto& row = table.aRows[static_cast<size_t>(nFirstRow + d - 1)];
                row[static_cast<size_t>(4 * k)] = FormatTableDate(anYear[k], anMonth[k], d);
                row[static_cast<size_t>(4 * k + 1)] = FormatSunrise(anYear[k], anMonth[k], d, dLatDeg, dLonDeg).strText;
                row[static_cast<size_t>(4 * k + 2)] = FormatSunset(anYear[k], anMonth[k], d, dLatDeg, dLonDeg).strText;
                // Each date appears at most once in fifteen distinct months; a today outside them
                // leaves both markers at -1.
                if (anYear[k] == nTodayYear && anMonth[k] == nTodayMonth && d == nTodayDay) {
                    table.nTodayRow = nFirstRow + d - 1;
                    table.nTodayBlock = k;
                }
            }
        }
        nFirstRow += nRows + 1;
    }
    return table;
}
