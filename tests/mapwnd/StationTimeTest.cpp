// The station tile's texts: local time from the zone key name, and the
// sunrise/sunset footer.
#include "mapwnd/StationTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "astro/Sun.h"

namespace {

constexpr std::int64_t kJan15_2024 = 1705320000; // 2024-01-15 12:00:00 UTC
constexpr std::int64_t kJul15_2024 = 1721044800; // 2024-07-15 12:00:00 UTC

// The zone text defaults to empty, so the lookup can go only by the key name unless a test passes
// one.
CStation MakeStation(const char* pszKey, const char* pszTimezone = "")
{
    CStation station;
    station.m_strTitle = "Test";
    station.m_strRegistryKey = pszKey;
    station.m_strTimezone = pszTimezone;
    return station;
}

// The cases cover summer time in both hemispheres, half-hour offsets, and instants before and at
// the epoch.
TEST(StationTimeTest, LocalTimeFromTheZoneKeyName)
{
    struct Case {
        const char* pszKey;
        std::int64_t tUtc;
        const char* pszTime;
    } aCases[] = {
        {"GMT Standard Time", kJan15_2024, "12:00"},
        {"GMT Standard Time", kJul15_2024, "13:00"},
        {"Eastern Standard Time", kJan15_2024, "07:00"},
        {"Eastern Standard Time", kJul15_2024, "08:00"},
        {"Lord Howe Standard Time", kJan15_2024, "23:00"}, // +10:30 and half an hour of summer time
        {"Lord Howe Standard Time", kJul15_2024, "22:30"},
        {"India Standard Time", kJan15_2024 + 59, "17:30"},
        {"Hawaiian Standard Time", kJan15_2024, "02:00"},
        {"Dateline Standard Time", kJan15_2024 - 12 * 3600 - 1, "11:59"}, // before 1970's day boundary too
        {"Tokyo Standard Time", 0, "09:00"},
        {"Hawaiian Standard Time", 0, "14:00"}, // 1969-12-31 local
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszKey);
        EXPECT_EQ(FormatStationTime(FindStationZone(MakeStation(c.pszKey)), c.tUtc), c.pszTime);
    }
}

TEST(StationTimeTest, CairoShowsItsSummerTime)
{
    // Egypt has kept daylight saving again since 2023: 12:00 UTC on
    // 2026-07-15 is 15:00 in Cairo.
    EXPECT_EQ(FormatStationTime(FindStationZone(MakeStation("Egypt Standard Time")), 1784116800), "15:00");
}

TEST(StationTimeTest, UnknownZoneShowsQuestionMarks)
{
    EXPECT_EQ(FormatStationTime(tz::CZone(), kJan15_2024), "??:??");
    // The zone text is as unknown as the key, so neither lookup finds a zone.
    const CStation unknown = MakeStation("Atlantis Standard Time", "(UTC-05:00) Atlantis");
    EXPECT_FALSE(FindStationZone(unknown).IsValid());
    EXPECT_EQ(FormatStationTime(FindStationZone(unknown), kJan15_2024), "??:??");
    EXPECT_FALSE(FindStationZone(MakeStation("")).IsValid());
}

TEST(StationTimeTest, ZoneTextStandsInForAnUnknownKey)
{
    const tz::CZone ny = tz::CZone::FromWindowsKey("Eastern Standard Time");
    // The display name is taken at the current instant, so the test matches whatever text the zone
    // shows today.
    const std::string strDisplay = ny.GetDisplayName(static_cast<std::int64_t>(std::time(nullptr)));
    // The key is unknown, so the lookup must fall back on the display text to reach the New York
    // zone.
    const tz::CZone zone = FindStationZone(MakeStation("Old Eastern Key", strDisplay.c_str()));
    ASSERT_TRUE(zone.IsValid());
    EXPECT_EQ(zone.GetWindowsKey(), "Eastern Standard Time");
    EXPECT_EQ(FormatStationTime(zone, kJul15_2024), "08:00");
}

// Index 0 holds today's event and index 1 the day before's, both given the same status.
CStationSunCache Events(double dToday, double dBefore, int nStatus = SUN_EVENT)
{
    CStationSunCache cache;
    cache.adSeconds[0] = dToday;
    cache.adSeconds[1] = dBefore;
    cache.anStatus[0] = cache.anStatus[1] = nStatus;
    return cache;
}

TEST(StationTimeTest, FooterCountsToTheNearerEvent)
{
    // Traced: 5*3600 is 18000 and 1:00:30 is 3630 s, so the shown sunrise is 21630. At 25200,
    // 0:59:30 ago gives the same 21630.
    const CStationSunCache rise = Events(6 * 3600 + 7, 6 * 3600 + 60);
    // Sunset 64800 shows as 64830: 10 s ago at 64840, and 0:00:30 at 64798, counted in whole 10 s
    // steps.
    const CStationSunCache set = Events(18 * 3600, 18 * 3600 - 60);
    // 05:00:00, sunrise 06:00:07 becomes 06:00:30 (period 10 s).
    EXPECT_EQ(ComposeSunriseSunsetText(5 * 3600, rise, set, 10), "\nSunrise in 1:00:30");
    EXPECT_EQ(ComposeSunriseSunsetText(7 * 3600, rise, set, 10), "\nSunrise 0:59:30 ago");
    EXPECT_EQ(ComposeSunriseSunsetText(17 * 3600 + 59 * 60 + 58, rise, set, 10), "\nSunset in 0:00:30");
    EXPECT_EQ(ComposeSunriseSunsetText(18 * 3600 + 40, rise, set, 10), "\nSunset 0:00:10 ago");
    // West of the time base's meridian the sunset of the date falls after
    // midnight (04:30 of the next day, wrapped): late in the evening the day
    // before's event, a day on, is the nearer one.
    const CStationSunCache riseWest = Events(17 * 3600, 17 * 3600);
    // At 82800, 1:30:20 is 5420 s, reaching 88220, which is the day before's 1790 plus 86400 plus
    // 30. At 1000, 0:13:50 reaches 1830, today's 1800 plus 30.
    const CStationSunCache setWest = Events(1800, 1790);
    EXPECT_EQ(ComposeSunriseSunsetText(23 * 3600, riseWest, setWest, 10), "\nSunset in 1:30:20");
    EXPECT_EQ(ComposeSunriseSunsetText(1000, riseWest, setWest, 10), "\nSunset in 0:13:50");
    // Both ten hours or more away: no text (a day with a short night).
    const CStationSunCache riseEarly = Events(1 * 3600, 1 * 3600);
    const CStationSunCache setLate = Events(23 * 3600, 23 * 3600);
    // At 43200 the sunrise at 3600 was 11 h ago and the sunset at 82800 is 11 h away, so neither
    // is near enough.
    EXPECT_EQ(ComposeSunriseSunsetText(12 * 3600, riseEarly, setLate, 10), "");
    // Only one event that day.
    EXPECT_EQ(ComposeSunriseSunsetText(5 * 3600, rise, Events(0, 0, SUN_ALWAYS_UP), 10), "\nSunrise in 1:00:30");
    // With no event on either side, the text names the polar state and has no leading newline.
    EXPECT_EQ(ComposeSunriseSunsetText(5 * 3600, Events(0, 0, SUN_ALWAYS_UP), Events(0, 0, SUN_ALWAYS_UP), 10),
              "Polar Day");
    EXPECT_EQ(ComposeSunriseSunsetText(5 * 3600, Events(0, 0, SUN_ALWAYS_DOWN), Events(0, 0, SUN_ALWAYS_DOWN), 10),
              "Polar Night");
}

TEST(StationTimeTest, PolarDayAndNightAtSvalbard)
{
    CStation station = MakeStation("W. Europe Standard Time");
    station.m_dLat = 78.22;
    station.m_dLon = 15.65;
    EXPECT_EQ(GetSunriseSunsetText(station, 1718971200, true, 10), "Polar Day"); // 2024-06-21 12:00 UTC
    // The cache records the instant it was computed for, and the true time-base argument is stored
    // as 1.
    EXPECT_EQ(station.m_sunrise.tComputed, 1718971200);
    EXPECT_EQ(station.m_sunrise.nTimeBase, 1);
    EXPECT_EQ(GetSunriseSunsetText(station, 1734782400, true, 10), "Polar Night"); // 2024-12-21 12:00 UTC
}

TEST(StationTimeTest, FooterForLondonAtTheEquinox)
{
    CStation station = MakeStation("GMT Standard Time");
    station.m_dLat = 51.5074;
    station.m_dLon = -0.1278;
    // 2024-03-20 05:00 UTC: sunrise near 06:03 UTC.
    int nStatus = -1;
    // The true UTC base puts the result in seconds of the UTC day, so about 06:03 is about 21780.
    const int nRise = GetSunEventSeconds(true, 1710910800, true, station.m_dLat, station.m_dLon, &nStatus);
    EXPECT_EQ(nStatus, SUN_EVENT);
    EXPECT_NEAR(nRise, 6 * 3600 + 3 * 60, 300);
    const std::string str = GetSunriseSunsetText(station, 1710910800, true, 10);
    // rfind at position 0 tests a prefix, pinning only the hour and the first minute digit of a
    // countdown of about an hour.
    EXPECT_EQ(str.rfind("\nSunrise in 1:0", 0), 0u) << str;
}

TEST(StationTimeTest, LocalTimeBaseUsesTheComputerZone)
{
    // The computer's zone for this process only.
    const char* pszOld = std::getenv("TZ");
    const std::string strOld = pszOld ? pszOld : "";
    setenv("TZ", "America/New_York", 1);
    tzset();
    // False gives the local second of the day (07:00 in New York), and true gives UTC.
    EXPECT_EQ(GetSecondOfDay(kJan15_2024, false), 7 * 3600);
    EXPECT_EQ(GetSecondOfDay(kJan15_2024, true), 12 * 3600);
    int nUtc = 0, nLocal = 0, nStatus = 0;
    const int nRiseUtc = GetSunEventSeconds(true, kJan15_2024, true, 51.5, 0.0, &nUtc);
    const int nRiseLocal = GetSunEventSeconds(true, kJan15_2024, false, 51.5, 0.0, &nLocal);
    EXPECT_EQ(nUtc, SUN_EVENT);
    EXPECT_EQ(nLocal, SUN_EVENT);
    // Adding 86400 before the remainder keeps it non-negative; local sunrise lands 5 h before the
    // UTC one, wrapped to 86400 - 18000.
    EXPECT_EQ((nRiseLocal - nRiseUtc + 86400) % 86400, 86400 - 5 * 3600);
    GetSunEventSeconds(false, kJan15_2024, false, 51.5, 0.0, &nStatus);
    EXPECT_EQ(nStatus, SUN_EVENT);
    // The previous TZ is restored, or removed if it was unset, and tzset is called again so later
    // tests see the original zone.
    if (pszOld)
        setenv("TZ", strOld.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

} // namespace
