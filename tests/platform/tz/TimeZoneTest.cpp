// Windows key names to zones and the zones' offsets at fixed instants.
#include "platform/tz/TimeZone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

constexpr std::int64_t kJan15_2024 = 1705320000; // 2024-01-15 12:00:00 UTC
// Noon in a northern winter month and a summer month, so zones on either hemisphere show one
// instant with daylight saving and one without.
constexpr std::int64_t kJul15_2024 = 1721044800; // 2024-07-15 12:00:00 UTC

// nRawSeconds is the standard offset and nDstSeconds the extra daylight saving, and their sum is
// what GetOffsetSeconds must return.
struct OffsetCase {
    const char* pszKey;
    const char* pszIanaId;
    std::int64_t tUtc;
    int nRawSeconds;
    int nDstSeconds;
};

TEST(TimeZoneTest, OffsetsAtFixedInstants)
{
    const OffsetCase aCases[] = {
        {"Eastern Standard Time", "America/New_York", kJan15_2024, -5 * 3600, 0},
        {"Eastern Standard Time", "America/New_York", kJul15_2024, -5 * 3600, 3600},
        {"GMT Standard Time", "Europe/London", kJan15_2024, 0, 0},
        {"GMT Standard Time", "Europe/London", kJul15_2024, 0, 3600},
        // Lord Howe Island moves by half an hour in its summer.
        {"Lord Howe Standard Time", "Australia/Lord_Howe", kJan15_2024, 37800, 1800},
        {"Lord Howe Standard Time", "Australia/Lord_Howe", kJul15_2024, 37800, 0},
        {"India Standard Time", "Asia/Calcutta", kJul15_2024, 19800, 0},
        {"Nepal Standard Time", "Asia/Katmandu", kJan15_2024, 20700, 0},
        {"AUS Eastern Standard Time", "Australia/Sydney", kJan15_2024, 36000, 3600},
        {"Hawaiian Standard Time", "Pacific/Honolulu", kJul15_2024, -10 * 3600, 0},
        {"UTC", "Etc/UTC", kJul15_2024, 0, 0},
        {"Dateline Standard Time", "Etc/GMT+12", kJan15_2024, -12 * 3600, 0},
    };
    for (const OffsetCase& c : aCases) {
        SCOPED_TRACE(c.pszKey);
        EXPECT_EQ(tz::IanaIdForWindowsKey(c.pszKey), c.pszIanaId);
        const tz::CZone zone = tz::CZone::FromWindowsKey(c.pszKey);
        ASSERT_TRUE(zone.IsValid());
        EXPECT_EQ(zone.GetWindowsKey(), c.pszKey);
        tz::ZoneOffset offset;
        ASSERT_TRUE(zone.GetOffset(c.tUtc, &offset));
        EXPECT_EQ(offset.nRawSeconds, c.nRawSeconds);
        EXPECT_EQ(offset.nDstSeconds, c.nDstSeconds);
        EXPECT_EQ(zone.GetOffsetSeconds(c.tUtc), c.nRawSeconds + c.nDstSeconds);
    }
}

TEST(TimeZoneTest, TransitionsFallOnTheExactSecond)
{
    // New York: 2024-03-10 02:00 EST becomes 03:00 EDT at 07:00:00 UTC.
    const tz::CZone ny = tz::CZone::FromWindowsKey("Eastern Standard Time");
    // One second before the change the offset is still -18000. At the exact second it is -14400,
    // so the new rule starts on that instant and not one second later.
    EXPECT_EQ(ny.GetOffsetSeconds(1710054000 - 1), -5 * 3600);
    EXPECT_EQ(ny.GetOffsetSeconds(1710054000), -4 * 3600);
    // Lord Howe: 2024-04-07 02:00 (UTC+11) becomes 01:30 (UTC+10:30) at 15:00:00 UTC the day before.
    const tz::CZone lh = tz::CZone::FromWindowsKey("Lord Howe Standard Time");
    EXPECT_EQ(lh.GetOffsetSeconds(1712415600 - 1), 39600);
    // Here the total drops by 1800 s, from 39600 to 37800, at the exact second.
    EXPECT_EQ(lh.GetOffsetSeconds(1712415600), 37800);
}

TEST(TimeZoneTest, UnknownKeysAndIdsGiveNoZone)
{
    // Key lookup is exact: case or a trailing space are not forgiven.
    for (const char* psz : {"", "Nowhere Standard Time", "eastern standard time", "Eastern Standard Time "}) {
        SCOPED_TRACE(psz);
        EXPECT_EQ(tz::IanaIdForWindowsKey(psz), "");
        const tz::CZone zone = tz::CZone::FromWindowsKey(psz);
        EXPECT_FALSE(zone.IsValid());
        tz::ZoneOffset offset;
        EXPECT_FALSE(zone.GetOffset(kJan15_2024, &offset));
        // An invalid zone yields a zero offset and an empty name rather than failing.
        EXPECT_EQ(zone.GetOffsetSeconds(kJan15_2024), 0);
        EXPECT_EQ(zone.GetDisplayName(kJan15_2024), "");
    }
    EXPECT_FALSE(tz::CZone::FromIanaId("Mars/Olympus_Mons").IsValid());
    EXPECT_EQ(tz::WindowsKeyForIanaId("Mars/Olympus_Mons"), "");
}

TEST(TimeZoneTest, KeysOfIanaZonesAndRegions)
{
    EXPECT_EQ(tz::WindowsKeyForIanaId("Europe/London"), "GMT Standard Time");
    // Reverse mapping covers any zone of a key's region set, not only its default id, and aliases
    // as well. A region code selects which id a key maps to.
    EXPECT_EQ(tz::WindowsKeyForIanaId("America/Toronto"), "Eastern Standard Time");
    EXPECT_EQ(tz::WindowsKeyForIanaId("Asia/Kolkata"), "India Standard Time"); // an alias
    EXPECT_EQ(tz::IanaIdForWindowsKey("Eastern Standard Time", "CA"), "America/Toronto");
    const tz::CZone zone = tz::CZone::FromIanaId("Europe/Paris");
    ASSERT_TRUE(zone.IsValid());
    EXPECT_EQ(zone.GetWindowsKey(), "Romance Standard Time");
}

TEST(TimeZoneTest, NamesAreEnglishAndShowTheStandardOffset)
{
    const tz::CZone ny = tz::CZone::FromWindowsKey("Eastern Standard Time");
    // The display text shows the standard offset, in summer too.
    EXPECT_EQ(ny.GetDisplayName(kJul15_2024), "(UTC-05:00) Eastern Time (New York)");
    EXPECT_EQ(ny.GetStandardName(kJul15_2024), "Eastern Standard Time");
    EXPECT_EQ(ny.GetDaylightName(kJul15_2024), "Eastern Daylight Time");
    const tz::CZone india = tz::CZone::FromWindowsKey("India Standard Time");
    EXPECT_EQ(india.GetDisplayName(kJan15_2024).substr(0, 12), "(UTC+05:30) ");
    // Without daylight saving the daylight name is the standard name.
    EXPECT_EQ(india.GetDaylightName(kJan15_2024), india.GetStandardName(kJan15_2024));
    EXPECT_EQ(tz::CZone::FromWindowsKey("UTC").GetDisplayName(kJan15_2024).substr(0, 6), "(UTC) ");
    EXPECT_FALSE(tz::CZone::FromWindowsKey("Dateline Standard Time").GetStandardName(kJan15_2024).empty());
    // 9000 s is 2 h 30 min, so it shows as "(UTC-02:30)". Zero keeps "+00:00" unless the second
    // argument asks for the short "(UTC)" that the UTC zone's display uses.
    EXPECT_EQ(tz::FormatUtcOffset(-9000), "(UTC-02:30)");
    EXPECT_EQ(tz::FormatUtcOffset(0), "(UTC+00:00)");
    EXPECT_EQ(tz::FormatUtcOffset(0, true), "(UTC)");
}

TEST(TimeZoneTest, WindowsZoneListHoldsEveryKeyOnce)
{
    const std::vector<tz::WindowsZone> aZones = tz::GetWindowsZones(kJan15_2024);
    EXPECT_GT(aZones.size(), 120u);
    EXPECT_TRUE(
        std::is_sorted(aZones.begin(), aZones.end(), [](const auto& a, const auto& b) { return a.strKey < b.strKey; }));
    // The list is sorted, so duplicates can only be neighbours, and adjacent_find finding none
    // proves each key appears once.
    EXPECT_EQ(std::adjacent_find(aZones.begin(), aZones.end(),
                                 [](const auto& a, const auto& b) { return a.strKey == b.strKey; }),
              aZones.end());
    for (const char* psz : {"GMT Standard Time", "Eastern Standard Time", "Hawaiian Standard Time",
                            "South Africa Standard Time", "Russian Standard Time", "Tokyo Standard Time",
                            "AUS Eastern Standard Time", "Argentina Standard Time", "Lord Howe Standard Time", "UTC"}) {
        const auto it = std::find_if(aZones.begin(), aZones.end(), [&](const auto& z) { return z.strKey == psz; });
        ASSERT_NE(it, aZones.end()) << psz;
        // Each listed entry carries the key's default id, the one IanaIdForWindowsKey gives
        // without a region.
        EXPECT_EQ(it->strIanaId, tz::IanaIdForWindowsKey(psz));
        EXPECT_EQ(it->strDisplay.rfind("(UTC", 0), 0u) << it->strDisplay;
    }
}

// Zones whose rules changed after 2022 (newer than ICU 72's built-in rules):
// the offsets are the system tz database's.
TEST(TimeZoneTest, RulesThatChangedAfter2022ComeFromTheSystemDatabase)
{
    constexpr std::int64_t kJan15_2026 = 1768478400; // 2026-01-15 12:00:00 UTC
    constexpr std::int64_t kJul15_2026 = 1784116800; // 2026-07-15 12:00:00 UTC
    const struct {
        const char* pszIanaId;
        // A null key marks an id that no Windows key is checked against.
        const char* pszKey; // the Windows key that maps to it, if any
        std::int64_t tUtc;
        int nTotalSeconds;
    } aCases[] = {
        {"Africa/Cairo", "Egypt Standard Time", kJul15_2026, 3 * 3600}, // summer time again since 2023
        {"Africa/Cairo", "Egypt Standard Time", kJan15_2026, 2 * 3600},
        {"America/Mexico_City", "Central Standard Time (Mexico)", kJul15_2026, -6 * 3600}, // none since 2022
        {"America/Asuncion", "Paraguay Standard Time", kJul15_2026, -3 * 3600},            // all year since 2024
        {"Asia/Almaty", nullptr, kJul15_2026, 5 * 3600}, // one zone for Kazakhstan since 2024
        {"Asia/Almaty", nullptr, kJan15_2026, 5 * 3600},
        {"America/Nuuk", nullptr, kJan15_2026, -2 * 3600},                      // changed 2023
        {"America/Godthab", "Greenland Standard Time", kJan15_2026, -2 * 3600}, // ICU's name of it
        {"Pacific/Fiji", "Fiji Standard Time", kJan15_2026, 12 * 3600},         // no daylight saving
        {"America/Ciudad_Juarez", nullptr, kJul15_2026, -6 * 3600},             // a zone newer than ICU 72
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.pszIanaId);
        const tz::CZone zone = tz::CZone::FromIanaId(c.pszIanaId);
        ASSERT_TRUE(zone.IsValid());
        EXPECT_EQ(zone.GetOffsetSeconds(c.tUtc), c.nTotalSeconds);
        // Where a key exists, the zone built from it must give the same total as the id, so key
        // lookups reach the same rules.
        if (c.pszKey) {
            const tz::CZone byKey = tz::CZone::FromWindowsKey(c.pszKey);
            ASSERT_TRUE(byKey.IsValid());
            EXPECT_EQ(byKey.GetOffsetSeconds(c.tUtc), c.nTotalSeconds);
        }
    }
    // Cairo's summer counts as daylight saving on top of its standard time.
    tz::ZoneOffset offset;
    ASSERT_TRUE(tz::CZone::FromWindowsKey("Egypt Standard Time").GetOffset(kJul15_2026, &offset));
    EXPECT_EQ(offset.nRawSeconds, 2 * 3600);
    // 7200 standard plus 3600 daylight gives the 10800 total checked above.
    EXPECT_EQ(offset.nDstSeconds, 3600);
}

TEST(TimeZoneTest, AZoneOnlyTheSystemKnowsHasNamesFromItsOffsetAndId)
{
    constexpr std::int64_t kJan15_2026 = 1768478400;
    const tz::CZone zone = tz::CZone::FromIanaId("America/Ciudad_Juarez");
    ASSERT_TRUE(zone.IsValid());
    tz::ZoneOffset offset;
    ASSERT_TRUE(zone.GetOffset(kJan15_2026, &offset));
    // In this winter instant the zone is 25200 s behind with no daylight saving, which is the
    // -07:00 the display text must begin with.
    EXPECT_EQ(offset.nRawSeconds, -7 * 3600);
    EXPECT_EQ(offset.nDstSeconds, 0);
    EXPECT_FALSE(zone.GetStandardName(kJan15_2026).empty());
    EXPECT_EQ(zone.GetDisplayName(kJan15_2026).rfind("(UTC-07:00) ", 0), 0u) << zone.GetDisplayName(kJan15_2026);
    // The display text holds the id's last part, with the underscore shown as a space.
    EXPECT_NE(zone.GetDisplayName(kJan15_2026).find("Ciudad Juarez"), std::string::npos);
}

TEST(TimeZoneTest, IrelandsWinterIsTheDatabasesNegativeDaylightSaving)
{
    // The database flags Irish winter time as the daylight-saving period:
    // standard time is summer's +01:00. The total is what clocks show.
    tz::ZoneOffset winter, summer;
    const tz::CZone dublin = tz::CZone::FromIanaId("Europe/Dublin");
    ASSERT_TRUE(dublin.GetOffset(kJan15_2024, &winter));
    ASSERT_TRUE(dublin.GetOffset(kJul15_2024, &summer));
    EXPECT_EQ(winter.Total(), 0);
    EXPECT_EQ(summer.Total(), 3600);
    // Equal raw offsets mean the whole seasonal difference of 3600 s sits in nDstSeconds.
    EXPECT_EQ(winter.nRawSeconds, summer.nRawSeconds);
}

} // namespace

TEST(TimeZone, PeriodsOfAYearAndTheComputersZone)
{
    // 2026 in London: winter, summer (from 29 March 01:00 UTC to 25 October
    // 01:00 UTC), winter.
    const tz::CZone london = tz::CZone::FromIanaId("Europe/London");
    // Periods of constant offset are returned between the two instants, so one year gives winter,
    // summer and winter.
    const auto aPeriods = london.GetPeriods(1767225600, 1798761600);
    ASSERT_EQ(aPeriods.size(), 3u);
    EXPECT_EQ(aPeriods[1].tBegin, 1774746000);
    // The summer period runs 1792890000 - 1774746000 = 18144000 s, exactly 210 days.
    EXPECT_EQ(aPeriods[1].tEnd, 1792890000);
    EXPECT_EQ(aPeriods[1].offset.nRawSeconds, 0);
    EXPECT_EQ(aPeriods[1].offset.nDstSeconds, 3600);
    EXPECT_EQ(aPeriods[2].offset.nDstSeconds, 0);
    // A default-built zone is invalid and yields no periods.
    EXPECT_TRUE(tz::CZone().GetPeriods(0, 1).empty());

    const char* pszOld = std::getenv("TZ");
    // TZ is copied because setenv can invalidate the pointer. Only EXPECT checks follow the
    // change, so the restore at the end is always reached.
    const std::string strOld = pszOld ? pszOld : "";
    setenv("TZ", ":Asia/Tokyo", 1);
    // The leading colon of the TZ value is dropped from the id returned.
    EXPECT_EQ(tz::ComputerZoneId(), "Asia/Tokyo");
    setenv("TZ", "Nowhere/Else", 1);
    // An id the database does not know is not returned as is, yet some non-empty id still comes
    // back.
    EXPECT_NE(tz::ComputerZoneId(), "Nowhere/Else");
    EXPECT_FALSE(tz::ComputerZoneId().empty());
    if (pszOld)
        setenv("TZ", strOld.c_str(), 1);
    else
        unsetenv("TZ");
}
