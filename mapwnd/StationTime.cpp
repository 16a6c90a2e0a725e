/*
 * Computes what a station tile shows: its local clock and its sun footer. FindStationZone yields
 * the zone that FormatStationTime turns into "HH:MM". The footer goes through
 * GetSunriseSunsetText, which refreshes the station's two cache blocks with UpdateSunCache
 * (GetSunEventSeconds for the day of the moment and the day before) and then lets
 * ComposeSunriseSunsetText pick the nearer event. Times are Unix seconds; day arithmetic uses
 * floor division, so instants before 1970 still give a second of day in 0..86399.
 */
#include "mapwnd/StationTime.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>

#include "astro/Sun.h"
#include "core/CivilDate.h"

namespace {

constexpr std::int64_t kDaySeconds = 86400;

using civil::FloorDiv;

// The display texts of the Windows zones, made once.
const std::map<std::string, std::string>& ZonesByDisplayText()
{
    // The map is built on the first call from the zone list of that moment and then kept; emplace
    // keeps the first key when two zones share a display text.
    static const std::map<std::string, std::string> zones = [] {
        std::map<std::string, std::string> m;
        for (const tz::WindowsZone& zone : tz::GetWindowsZones(static_cast<std::int64_t>(std::time(nullptr))))
            m.emplace(zone.strDisplay, zone.strKey);
        return m;
    }();
    return zones;
}

// The calendar date of tUtc in the time base; false when it cannot be formed.
bool DateOf(std::int64_t tUtc, bool bUTC, std::tm* ptm)
{
    const std::time_t t = static_cast<std::time_t>(tUtc);
    // Both conversions return null for an instant the C library cannot represent, which becomes
    // false here.
    return bUTC ? gmtime_r(&t, ptm) != nullptr : localtime_r(&t, ptm) != nullptr;
}

} // namespace

tz::CZone FindStationZone(const CStation& station)
{
    if (!station.m_strRegistryKey.empty()) {
        tz::CZone zone = tz::CZone::FromWindowsKey(station.m_strRegistryKey);
        // A key that yields no valid zone falls through to the display-text lookup.
        if (zone.IsValid()) return zone;
    }
    if (!station.m_strTimezone.empty()) {
        const auto& zones = ZonesByDisplayText();
        const auto it = zones.find(station.m_strTimezone);
        if (it != zones.end()) return tz::CZone::FromWindowsKey(it->second);
    }
    return {};
}

std::string FormatStationTime(const tz::CZone& zone, std::int64_t tUtc)
{
    tz::ZoneOffset offset;
    if (!zone.GetOffset(tUtc, &offset)) return "??:??";
    const std::int64_t tLocal = tUtc + offset.Total();
    // Floor division keeps the remainder in 0..86399 for negative local times: -60 gives -60 - (-1
    // * 86400) = 86340, shown as "23:59".
    const std::int64_t nSecond = tLocal - FloorDiv(tLocal, kDaySeconds) * kDaySeconds;
    char sz[16];
    std::snprintf(sz, sizeof(sz), "%02d:%02d", static_cast<int>(nSecond / 3600), static_cast<int>(nSecond / 60 % 60));
    return sz;
}

int GetSecondOfDay(std::int64_t tUtc, bool bUTC)
{
    if (bUTC) return static_cast<int>(tUtc - FloorDiv(tUtc, kDaySeconds) * kDaySeconds);
    std::tm tmLocal{};
    if (!DateOf(tUtc, false, &tmLocal)) return -1;
    return tmLocal.tm_hour * 3600 + tmLocal.tm_min * 60 + tmLocal.tm_sec;
}

int GetSunEventSeconds(bool bSunrise, std::int64_t tUtc, bool bUTC, double dLatDeg, double dLonDeg, int* pnStatus)
{
    std::tm tmDate{};
    int nStatus = SUN_NO_TIME;
    int nSeconds = 0;
    if (DateOf(tUtc, bUTC, &tmDate)) {
        const int nYear = tmDate.tm_year + 1900, nMonth = tmDate.tm_mon + 1, nDay = tmDate.tm_mday;
        const double d = bSunrise ? GetSunriseTime(nYear, nMonth, nDay, dLatDeg, dLonDeg, &nStatus)
                                  : GetSunsetTime(nYear, nMonth, nDay, dLatDeg, dLonDeg, &nStatus);
        // Sunrise is rounded and sunset truncated: 23400.6 gives 23401 for a sunrise but 23400 for
        // a sunset.
        nSeconds = static_cast<int>(bSunrise ? std::lround(d) : std::trunc(d));
        // Wraps one day either way: -600 becomes 85800, while exactly 86400 is kept.
        if (nSeconds < 0)
            nSeconds += static_cast<int>(kDaySeconds);
        else if (nSeconds > kDaySeconds)
            nSeconds -= static_cast<int>(kDaySeconds);
        if (nStatus != SUN_EVENT) {
            nSeconds = 0;
        } else if (!bUTC) {
            // The UTC time of day on that date, as the computer's local time of day.
            std::tm tmUtc{};
            // Only the date is set; the value-initialised time fields are zero, so timegm gives
            // midnight UTC of that date, and adding e.g. 21600 gives 06:00 UTC, which
            // GetSecondOfDay then turns into the local second of day.
            tmUtc.tm_year = tmDate.tm_year;
            tmUtc.tm_mon = tmDate.tm_mon;
            tmUtc.tm_mday = tmDate.tm_mday;
            const std::int64_t tEvent = static_cast<std::int64_t>(timegm(&tmUtc)) + nSeconds;
            nSeconds = GetSecondOfDay(tEvent, false);
            if (nSeconds < 0) {
                nSeconds = 0;
                nStatus = SUN_NO_TIME;
            }
        }
    }
    if (pnStatus) *pnStatus = nStatus;
    return nSeconds;
}

void UpdateSunCache(CStation& station, std::int64_t tNow, bool bUTC)
{
    const int nTimeBase = bUTC ? 1 : 0;
    for (int nEvent = 0; nEvent < 2; ++nEvent) {
        CStationSunCache& cache = nEvent == 0 ? station.m_sunrise : station.m_sunset;
        // A moment of 0 never counts as cached, so a zero-initialised block is always filled on
        // its first use.
        if (cache.tComputed == tNow && cache.nTimeBase == nTimeBase && tNow != 0) continue;
        for (int nDay = 0; nDay < 2; ++nDay) {
            // Entry 1 is for the moment 24 hours earlier, i.e. the day before in the time base.
            cache.adSeconds[nDay] = GetSunEventSeconds(nEvent == 0, tNow - nDay * kDaySeconds, bUTC, station.m_dLat,
                                                       station.m_dLon, &cache.anStatus[nDay]);
        }
        cache.tComputed = tNow;
        cache.nTimeBase = nTimeBase;
    }
}

std::string ComposeSunriseSunsetText(int nNow, const CStationSunCache& sunrise, const CStationSunCache& sunset,
                                     int nPeriodSeconds)
{
    const int nPeriod = nPeriodSeconds > 0 ? nPeriodSeconds : 1;
    const CStationSunCache* apCache[2] = {&sunrise, &sunset};
    std::int64_t anEvent[2] = {};
    bool abEvent[2] = {};
    std::string astrText[2];
    for (int i = 0; i < 2; ++i) {
        const CStationSunCache& cache = *apCache[i];
        abEvent[i] = cache.anStatus[0] == SUN_EVENT;
        std::int64_t nEvent = static_cast<std::int64_t>(cache.adSeconds[0]);
        // Yesterday's event, a day on, when it lies nearer (just after midnight).
        if (abEvent[i] && cache.anStatus[1] == SUN_EVENT) {
            // Yesterday's event shifted a day serves as an estimate of the next one: with nNow
            // 86000, today's sunrise at 20000 and yesterday's at 20100, nBefore is 106500, 20500 s
            // away against 66000, so that one is used.
            const std::int64_t nBefore = static_cast<std::int64_t>(cache.adSeconds[1]) + kDaySeconds;
            if (std::llabs(nNow - nBefore) < std::llabs(nNow - nEvent)) nEvent = nBefore;
        }
        // Rounds the event to the period with a 30-second bias: with a period of 60, 23429 gives
        // 23400 and 23430 gives 23460.
        if (abEvent[i]) nEvent = FloorDiv(nEvent + 30, nPeriod) * nPeriod;
        anEvent[i] = nEvent;
        std::int64_t d = std::llabs(nNow - nEvent);
        // The distance is rounded to the nearest 10 seconds: 3634 gives 3630, 3635 gives 3640.
        d = (d + 5) / 10 * 10;
        const int nHours = static_cast<int>(d / 3600), nMinutes = static_cast<int>(d / 60 % 60),
                  nSeconds = static_cast<int>(d % 60);
        // Only events under ten hours away (d below 36000) get a text; a farther event still
        // counts below when picking the nearer one, which then yields empty text.
        if (abEvent[i] && nHours < 10) {
            const char* pszName = i == 0 ? "Sunrise" : "Sunset";
            char sz[64];
            if (nNow < nEvent)
                std::snprintf(sz, sizeof(sz), "%s%s in %d:%02d:%02d", "\n", pszName, nHours, nMinutes, nSeconds);
            else
                std::snprintf(sz, sizeof(sz), "%s%s %d:%02d:%02d ago", "\n", pszName, nHours, nMinutes, nSeconds);
            astrText[i] = sz;
        }
    }
    if (abEvent[0] && abEvent[1])
        return std::llabs(nNow - anEvent[0]) < std::llabs(nNow - anEvent[1]) ? astrText[0] : astrText[1];
    if (abEvent[0]) return astrText[0];
    if (abEvent[1]) return astrText[1];
    // The polar texts follow the sunrise's status for the day alone.
    if (sunrise.anStatus[0] == SUN_ALWAYS_UP) return "Polar Day";
    if (sunrise.anStatus[0] == SUN_ALWAYS_DOWN) return "Polar Night";
    return {};
}

std::string GetSunriseSunsetText(CStation& station, std::int64_t tNow, bool bUTC, int nPeriodSeconds)
{
    UpdateSunCache(station, tNow, bUTC);
    return ComposeSunriseSunsetText(GetSecondOfDay(tNow, bUTC), station.m_sunrise, station.m_sunset, nPeriodSeconds);
}
