#pragma once
// What a station tile shows, worked out without a window: the station's local
// time from its Windows time-zone key name, and the footer that counts down
// to (or up from) the nearer of sunrise and sunset.
#include <cstdint>
#include <string>

#include "core/Station.h"
#include "platform/tz/TimeZone.h"

// The station's zone: by its key name when that is known, else by its zone
// text among the display texts of the Windows zones; invalid when both miss.
tz::CZone FindStationZone(const CStation& station);

// The local hour and minute of tUtc in the zone as "HH:MM"; "??:??" for an
// invalid zone.
std::string FormatStationTime(const tz::CZone& zone, std::int64_t tUtc);

// The second of the day of tUtc (0..86399) in UTC or in the computer's local
// time; -1 when the local time cannot be formed.
int GetSecondOfDay(std::int64_t tUtc, bool bUTC);

// The status of a sun event whose time cannot be formed (the instant lies
// outside what the calendar conversion accepts): no time is shown for it.
constexpr int SUN_NO_TIME = -1;

// The sunrise (bSunrise) or sunset at a place on the calendar date of tUtc in
// the time base (UTC, or the computer's local time) as seconds of the day in
// that time base (0..86400), with its status (SUN_EVENT, SUN_ALWAYS_UP,
// SUN_ALWAYS_DOWN, or SUN_NO_TIME when the date or the local time cannot be
// formed; the seconds are 0 without an event). The sunrise is rounded to
// whole seconds, the sunset truncated.
int GetSunEventSeconds(bool bSunrise, std::int64_t tUtc, bool bUTC, double dLatDeg, double dLonDeg, int* pnStatus);

// Sunrise and sunset of the day of tNow and of the day before, in the cache
// blocks of the station, computed again only when tNow or the time base
// changed.
void UpdateSunCache(CStation& station, std::int64_t tNow, bool bUTC);

// The footer text for the second of the day nNow from the two cache blocks:
// "\nSunrise in 1:00:30", "\nSunset 0:12:40 ago", "Polar Day", "Polar Night",
// or empty when the nearer event is ten hours or more away. The event times
// are rounded to nPeriodSeconds.
std::string ComposeSunriseSunsetText(int nNow, const CStationSunCache& sunrise, const CStationSunCache& sunset,
                                     int nPeriodSeconds);

// Both steps for the moment tNow (UTC seconds) and the clock's time base.
std::string GetSunriseSunsetText(CStation& station, std::int64_t tNow, bool bUTC, int nPeriodSeconds);
