// The time-zone list in its stored form: biases and yearly rules from the tz
// database, the west-to-east order, the rule and bias texts, the labels, and
// the local time a record gives across its changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

#include "core/TimeZoneList.h"

namespace {

// 2026-06-15 12:00:00 UTC.
constexpr std::int64_t kJune2026 = 1781524800;
// 2026-01-15 12:00:00 UTC.
constexpr std::int64_t kJanuary2026 = 1768478400;

// Reads the zone list once, as of mid-2026, and shares it across all tests in the file.
const std::vector<SRegistryZone>& Zones()
{
    static const std::vector<SRegistryZone> s_aZones = ReadRegistryZones(kJune2026);
    return s_aZones;
}

const SRegistryZone& Zone(const std::string& strKey)
{
    // On a miss, the function records a failure but returns an empty static zone so the calling
    // test can carry on.
    static const SRegistryZone none;
    for (const SRegistryZone& z : Zones())
        if (z.strKey == strKey) return z;
    ADD_FAILURE() << strKey << " is not in the list";
    return none;
}

// Looks a record up by its StandardName. This relies on GetTimeZoneList storing the zone key
// there, unlike GetTimeZones, which stores the "Std" text.
TIME_ZONE_INFORMATION ListRecord(const std::string& strKey)
{
    std::vector<TIME_ZONE_INFORMATION> atzi;
    CStringArray astrDisplay;
    GetTimeZoneList(Zones(), atzi, astrDisplay);
    for (const auto& tzi : atzi)
        if (TimeZoneNameText(tzi.StandardName) == strKey) return tzi;
    ADD_FAILURE() << strKey << " is not in the list";
    // A missing key fails the test and returns a value-initialised record.
    return {};
}

} // namespace

TEST(TimeZoneList, BiasesAndYearlyRulesComeFromTheTzDatabase)
{
    struct Row {
        const char* pszKey;
        int nBias;
        int nDaylightBias;
        const char* pszDaylight; // the change to daylight time
        const char* pszStandard; // the change back
    };
    const Row aRows[] = {
        {"GMT Standard Time", 0, -60, "Last Sunday of March at 01:00", "Last Sunday of October at 02:00"},
        {"W. Europe Standard Time", -60, -60, "Last Sunday of March at 02:00", "Last Sunday of October at 03:00"},
        {"Eastern Standard Time", 300, -60, "2nd Sunday of March at 02:00", "1st Sunday of November at 02:00"},
        {"AUS Eastern Standard Time", -600, -60, "1st Sunday of October at 02:00", "1st Sunday of April at 03:00"},
        {"Lord Howe Standard Time", -630, -30, "1st Sunday of October at 02:00", "1st Sunday of April at 02:00"},
        {"India Standard Time", -330, 0, "None", "None"},
        {"Nepal Standard Time", -345, 0, "None", "None"},
        {"UTC", 0, 0, "None", "None"},
        {"Dateline Standard Time", 720, 0, "None", "None"},
        {"Line Islands Standard Time", -840, 0, "None", "None"},
    };
    // Each zone's standard bias is 0 and only the daylight bias varies. For example, Lord Howe
    // gets -30 on top of -630.
    for (const Row& row : aRows) {
        SCOPED_TRACE(row.pszKey);
        const SRegistryZone& z = Zone(row.pszKey);
        EXPECT_EQ(z.nBias, row.nBias);
        EXPECT_EQ(z.nStandardBias, 0);
        EXPECT_EQ(z.nDaylightBias, row.nDaylightBias);
        EXPECT_EQ(TransitionRuleText(z.daylightDate), row.pszDaylight);
        EXPECT_EQ(TransitionRuleText(z.standardDate), row.pszStandard);
        // rfind with position 0 checks that the text starts with "(UTC".
        EXPECT_EQ(z.strDisplay.rfind("(UTC", 0), 0u) << z.strDisplay;
        EXPECT_FALSE(z.strStd.empty());
        // The key must fit a 32-unit name field with room for the terminator.
        EXPECT_LE(z.strKey.size(), 31u);
    }
    EXPECT_GT(Zones().size(), 100u);
    // The list may not exceed kMaxTimeZones entries.
    EXPECT_LE(Zones().size(), kMaxTimeZones);
}

TEST(TimeZoneList, SortedWestToEastWithUtcFirstAmongTheZeroOffsets)
{
    std::vector<TIME_ZONE_INFORMATION> atzi;
    CStringArray astrKeys, astrLabels, astrDisplay;
    const int n = GetTimeZones(Zones(), atzi, astrKeys, astrLabels, astrDisplay);
    ASSERT_EQ(static_cast<size_t>(n), Zones().size());
    // The three text arrays are passed along so they are reordered together with the records.
    SortTimeZones(atzi, {&astrKeys, &astrLabels, &astrDisplay}, 2);

    // A positive bias means west of UTC, so descending bias runs from Dateline (720) to Line
    // Islands (-840).
    EXPECT_EQ(astrKeys.front(), "Dateline Standard Time");
    EXPECT_EQ(astrKeys.back(), "Line Islands Standard Time");
    for (size_t i = 1; i < atzi.size(); ++i) {
        EXPECT_GE(atzi[i - 1].Bias, atzi[i].Bias) << astrKeys[i];
        // Within one bias, records must also be in ascending case-insensitive sort-key order.
        const std::string a = TimeZoneSortKey(atzi[i - 1], astrDisplay[i - 1]);
        const std::string b = TimeZoneSortKey(atzi[i], astrDisplay[i]);
        EXPECT_LE(CMyStringArray::CompareNoCase(a, b), 0) << a << " / " << b;
    }
    // Keys, labels and display texts moved with their records.
    for (size_t i = 0; i < atzi.size(); ++i) {
        const SRegistryZone& z = Zone(astrKeys[i]);
        EXPECT_EQ(astrDisplay[i], z.strDisplay);
        EXPECT_EQ(atzi[i].Bias, z.nBias);
        // Only the first 31 characters of the "Std" text fit in the record's name field.
        EXPECT_EQ(TimeZoneNameText(atzi[i].StandardName), z.strStd.substr(0, 31)); // the record holds 31
    }
    const auto itUtc = std::find(astrKeys.begin(), astrKeys.end(), "UTC");
    const auto itLondon = std::find(astrKeys.begin(), astrKeys.end(), "GMT Standard Time");
    ASSERT_NE(itUtc, astrKeys.end());
    // UTC sorts before London even though both have bias 0, because of the sort key shown in
    // SortKeyAndLabels.
    EXPECT_LT(itUtc, itLondon);
    // The entry just before UTC has bias 60, one hour west, so no other zero-offset zone comes
    // ahead of UTC.
    EXPECT_EQ(atzi[static_cast<size_t>(itUtc - astrKeys.begin()) - 1].Bias, 60); // the last zone west of UTC
}

TEST(TimeZoneList, SortKeyAndLabels)
{
    TIME_ZONE_INFORMATION tzi;
    // The key is 10000 minus the bias, one lower when there is no daylight bias, followed by the
    // display text after ")". Here bias 0 with no daylight gives 09999, so UTC sorts ahead of
    // London's 10000.
    EXPECT_EQ(TimeZoneSortKey(tzi, "(UTC) Coordinated Universal Time"), "09999  Coordinated Universal Time");
    tzi.DaylightBias = -60;
    EXPECT_EQ(TimeZoneSortKey(tzi, "(UTC+00:00) Dublin, London"), "10000  Dublin, London");
    tzi.Bias = 300;
    // With bias 300 and daylight time, 10000 - 300 = 9700, written as five digits: "09700".
    EXPECT_EQ(TimeZoneSortKey(tzi, "(UTC-05:00) Eastern"), "09700  Eastern");
    tzi.Bias = -840;
    // Bias -840 gives 10840. Without a ")" no text follows the separating space.
    EXPECT_EQ(TimeZoneSortKey(tzi, "no parenthesis"), "10840 ");

    SRegistryZone plain;
    plain.strKey = "Plain";
    plain.strDisplay = "Display without a parenthesis";
    plain.strStd = "Plain Standard Time";
    SRegistryZone normal = plain;
    normal.strDisplay = "(UTC+01:00) Somewhere";
    std::vector<TIME_ZONE_INFORMATION> atzi;
    CStringArray astrKeys, astrLabels, astrDisplay;
    GetTimeZones({plain, normal}, atzi, astrKeys, astrLabels, astrDisplay);
    // A display text without a parenthesis gives the bare "Std" text. Otherwise the offset part of
    // the display text is put in front of it.
    EXPECT_EQ(astrLabels, (CStringArray{"Plain Standard Time", "(UTC+01:00) Plain Standard Time"}));
    // An empty strDlt leaves the daylight name empty.
    EXPECT_EQ(TimeZoneNameText(atzi[0].DaylightName), "");
    // TimeZoneLabel keeps the display text up to and including ")" and replaces the rest with the
    // "Std" text.
    EXPECT_EQ(TimeZoneLabel("(UTC-05:00) Eastern Time (New York)", "Eastern Standard Time"),
              "(UTC-05:00) Eastern Standard Time");
    EXPECT_EQ(TimeZoneLabel("(UTC) Coordinated Universal Time", "Coordinated Universal Time"),
              "(UTC) Coordinated Universal Time");
    // Without a closing parenthesis, only the "Std" text remains.
    EXPECT_EQ(TimeZoneLabel("(no close", "Std"), "Std");
}

TEST(TimeZoneList, DisplayPlaces)
{
    // The place is a parenthesised part at the very end, after the offset.
    EXPECT_EQ(TimeZoneDisplayPlace("(UTC-05:00) Eastern Time (New York)"), "New York");
    EXPECT_EQ(TimeZoneDisplayPlace("(UTC+00:00) Greenwich Mean Time (S\xC3\xA3o Tom\xC3\xA9)"),
              "S\xC3\xA3o Tom\xC3\xA9");
    EXPECT_EQ(TimeZoneDisplayPlace("(UTC+03:00) Moscow Time"), "");
    EXPECT_EQ(TimeZoneDisplayPlace("(UTC) Coordinated Universal Time"), "");
    EXPECT_EQ(TimeZoneDisplayPlace("(UTC+01:00)"), "");
    // A parenthesis that is not at the end is not a place, so the result is empty.
    EXPECT_EQ(TimeZoneDisplayPlace("(UTC+01:00) A (B) C"), "");
    // A display text that does not start with an offset yields no place.
    EXPECT_EQ(TimeZoneDisplayPlace("Display (without an offset)"), "");
    EXPECT_EQ(TimeZoneDisplayPlace(""), "");
}

// A standard name several zones share: the label gets the display text's
// place, or the key name when that does not tell the zones apart; the
// records keep the "Std" text.
TEST(TimeZoneList, SharedStandardNamesGiveDistinctLabels)
{
    // Builds a zone with only key, display and "Std" text set; biases and rules keep their
    // defaults.
    const auto zone = [](const char* pszKey, const char* pszDisplay, const char* pszStd) {
        SRegistryZone z;
        z.strKey = pszKey;
        z.strDisplay = pszDisplay;
        z.strStd = pszStd;
        return z;
    };
    const std::vector<SRegistryZone> aZones = {
        zone("A Standard Time", "(UTC+01:00) Shared Time (Alpha)", "Shared Standard Time"),
        zone("B Standard Time", "(UTC+01:00) Shared Time (Beta)", "Shared Standard Time"),
        zone("C Standard Time", "(UTC+01:00) Shared Time", "Shared Standard Time"),
        zone("D Standard Time", "(UTC+01:00) Other Time (Beta)", "Shared Standard Time"),
        zone("E Standard Time", "(UTC+02:00) Shared Time (Alpha)", "Shared Standard Time"),
        zone("F Standard Time", "(UTC+01:00) Own Time (Gamma)", "Own Standard Time"),
        zone("G Standard Time", "No offset", "Bare Standard Time"),
        zone("H Standard Time", "No offset either", "Bare Standard Time"),
    };
    std::vector<TIME_ZONE_INFORMATION> atzi;
    CStringArray astrKeys, astrLabels, astrDisplay;
    // Labels are decided among zones sharing both the "Std" text and the offset. A place is used
    // only when no other such zone has it, and the key name is used otherwise.
    ASSERT_EQ(GetTimeZones(aZones, atzi, astrKeys, astrLabels, astrDisplay), 8);
    EXPECT_EQ(astrLabels, (CStringArray{
                              "(UTC+01:00) Shared Standard Time (Alpha)",
                              "(UTC+01:00) B Standard Time",      // "(Beta)" is D's place too
                              "(UTC+01:00) Shared Standard Time", // no place: the only one left with the name
                              "(UTC+01:00) D Standard Time",
                              "(UTC+02:00) Shared Standard Time", // another offset: not shared
                              "(UTC+01:00) Own Standard Time",
                              "G Standard Time", // no offset, so no place either
                              "H Standard Time",
                          }));
    for (size_t i = 0; i < aZones.size(); ++i) {
        EXPECT_EQ(TimeZoneNameText(atzi[i].StandardName), aZones[i].strStd);
        EXPECT_EQ(astrKeys[i], aZones[i].strKey);
        EXPECT_EQ(astrDisplay[i], aZones[i].strDisplay);
    }
}

TEST(TimeZoneList, EveryLabelIsDistinctAndNamesItsZone)
{
    // Repeated for a winter and a summer reading, so labels must stay distinct whichever season
    // the list is read in.
    for (const std::int64_t t : {kJune2026, kJanuary2026}) {
        const std::vector<SRegistryZone> aZones = ReadRegistryZones(t);
        std::vector<TIME_ZONE_INFORMATION> atzi;
        CStringArray astrKeys, astrLabels, astrDisplay;
        const int n = GetTimeZones(aZones, atzi, astrKeys, astrLabels, astrDisplay);
        ASSERT_EQ(static_cast<size_t>(n), aZones.size());
        std::map<std::string, std::string> keyOfLabel;
        for (size_t i = 0; i < astrLabels.size(); ++i) {
            // emplace fails on a label already seen, and the message names both keys that produced
            // it.
            const auto [it, bNew] = keyOfLabel.emplace(astrLabels[i], astrKeys[i]);
            EXPECT_TRUE(bNew) << astrLabels[i] << ": " << it->second << " and " << astrKeys[i];
            // The label still begins as the plain one does: offset and "Std" text.
            EXPECT_EQ(astrLabels[i].rfind(TimeZoneLabel(aZones[i].strDisplay, aZones[i].strStd), 0), 0u)
                << astrLabels[i];
        }
    }

    std::vector<TIME_ZONE_INFORMATION> atzi;
    CStringArray astrKeys, astrLabels, astrDisplay;
    GetTimeZones(Zones(), atzi, astrKeys, astrLabels, astrDisplay);
    // Returns the label for a key, or an empty string and a failure when the key is not in the
    // list.
    const auto label = [&](const std::string& strKey) {
        const auto it = std::find(astrKeys.begin(), astrKeys.end(), strKey);
        if (it == astrKeys.end()) {
            ADD_FAILURE() << strKey << " is not in the list";
            return std::string();
        }
        return astrLabels[static_cast<size_t>(it - astrKeys.begin())];
    };
    const std::map<std::string, std::string> table = {
        // One ICU name, five sets of rules.
        {"Eastern Standard Time", "(UTC-05:00) Eastern Standard Time (New York)"},
        {"US Eastern Standard Time", "(UTC-05:00) Eastern Standard Time (Indianapolis)"},
        {"Haiti Standard Time", "(UTC-05:00) Eastern Standard Time (Port-au-Prince)"},
        {"Turks And Caicos Standard Time", "(UTC-05:00) Eastern Standard Time (Grand Turk)"},
        {"Eastern Standard Time (Mexico)", "(UTC-05:00) Eastern Standard Time (Cancun)"},
        {"GMT Standard Time", "(UTC+00:00) Greenwich Mean Time (London)"},
        {"Greenwich Standard Time", "(UTC+00:00) Greenwich Mean Time (Reykjavik)"},
        {"Romance Standard Time", "(UTC+01:00) Central European Standard Time (Paris)"},
        {"GTB Standard Time", "(UTC+02:00) Eastern European Standard Time (Bucharest)"},
        // The display text names no place: the name alone, now the zone's own.
        {"Russian Standard Time", "(UTC+03:00) Moscow Standard Time"},
        {"Belarus Standard Time", "(UTC+03:00) Moscow Standard Time (Minsk)"},
        // Names no other zone has stay as they were.
        {"Tokyo Standard Time", "(UTC+09:00) Japan Standard Time"},
        {"UTC", "(UTC) Coordinated Universal Time"},
    };
    for (const auto& [strKey, strLabel] : table)
        EXPECT_EQ(label(strKey), strLabel) << strKey;
}

TEST(TimeZoneList, BiasTexts)
{
    // BiasText keeps the sign of the bias itself rather than of the UTC offset. For example, 300
    // minutes gives "+05:00" and -345 gives "-05:45".
    const std::map<int, std::string> table = {
        {0, "+00:00"}, {-60, "-01:00"}, {300, "+05:00"}, {-330, "-05:30"}, {-345, "-05:45"}, {720, "+12:00"},
    };
    for (const auto& [nBias, strText] : table)
        EXPECT_EQ(BiasText(nBias), strText) << nBias;
}

TEST(TimeZoneList, RuleTexts)
{
    SYSTEMTIME st;
    // A SYSTEMTIME with month 0 means no transition and gives "None".
    EXPECT_EQ(TransitionRuleText(st), "None");
    st.wMonth = 3;
    st.wDayOfWeek = 0;
    st.wDay = 5;
    st.wHour = 1;
    // A wDay of 5 means the last such weekday in the month.
    EXPECT_EQ(TransitionRuleText(st), "Last Sunday of March at 01:00");
    // The field order is year, month, weekday, day, hour, minute, second and milliseconds. This
    // gives month 11, weekday 6 (Saturday) and the 2nd occurrence.
    st = SYSTEMTIME{0, 11, 6, 2, 23, 59, 0, 0};
    EXPECT_EQ(TransitionRuleText(st), "2nd Saturday of November at 23:59");
}

TEST(TimeZoneList, LocalTimeFollowsTheRecordAcrossItsChanges)
{
    const TIME_ZONE_INFORMATION london = ListRecord("GMT Standard Time");
    EXPECT_EQ(TimeZoneNameText(london.DaylightName), Zone("GMT Standard Time").strDlt);
    // Records from GetTimeZoneList carry the key as their standard name, so "GMT Standard Time" is
    // what the text shows in winter.
    const std::string strStd = "GMT Standard Time";
    const std::string strDlt = TimeZoneNameText(london.DaylightName);

    // The second argument is milliseconds since the epoch. In January, 12:00 UTC plus bias 0 shows
    // 12:00:00.250, with the 250 ms carried into the text.
    EXPECT_EQ(LocalTimeNowText(london, kJanuary2026 * 1000 + 250), "12:00:00.250 " + strStd);
    // In June, the -60 daylight bias puts London one hour ahead: 13:00 and the daylight name.
    EXPECT_EQ(LocalTimeNowText(london, kJune2026 * 1000 + 7), "13:00:00.007 " + strDlt);
    // 2026-03-29 01:00 UTC: the clocks go forward; 2026-10-25 01:00 UTC: back.
    const std::int64_t tSpring = 1774746000;
    const std::int64_t tAutumn = 1792890000;
    EXPECT_EQ(LocalTimeNowText(london, (tSpring - 1) * 1000), "00:59:59.000 " + strStd);
    // The rule changes at 01:00 local standard time, which is 01:00 UTC. One second earlier shows
    // 00:59:59; at the change it shows 02:00.
    EXPECT_EQ(LocalTimeNowText(london, tSpring * 1000), "02:00:00.000 " + strDlt);
    EXPECT_EQ(LocalTimeNowText(london, (tAutumn - 1) * 1000), "01:59:59.000 " + strDlt);
    // The change back is at 02:00 local daylight time, which is 01:00 UTC. The clock reads
    // 01:59:59 just before and 01:00:00 at the change.
    EXPECT_EQ(LocalTimeNowText(london, tAutumn * 1000), "01:00:00.000 " + strStd);

    // Southern hemisphere: daylight time runs across the new year.
    const TIME_ZONE_INFORMATION sydney = ListRecord("AUS Eastern Standard Time");
    std::int32_t nBias = 0;
    ASSERT_TRUE(TimeZoneBiasAt(sydney, kJanuary2026, &nBias));
    // In January, Sydney is in daylight time, so -600 plus the -60 daylight bias gives -660. In
    // June only -600 applies.
    EXPECT_EQ(nBias, -660);
    ASSERT_TRUE(TimeZoneBiasAt(sydney, kJune2026, &nBias));
    EXPECT_EQ(nBias, -600);

    // Without daylight time the standard name always applies.
    const TIME_ZONE_INFORMATION india = ListRecord("India Standard Time");
    // The India record has bias -330, so 12:00 UTC becomes 17:30.
    EXPECT_EQ(LocalTimeNowText(india, kJune2026 * 1000), "17:30:00.000 India Standard Time");

    // A rule that names no day cannot convert.
    TIME_ZONE_INFORMATION broken = london;
    // With wDay 0 the rule names no week, so the conversion fails and the text is "Error".
    broken.DaylightDate.wDay = 0;
    EXPECT_EQ(LocalTimeNowText(broken, kJune2026 * 1000), "Error");
    // A bias that matches neither name.
    TIME_ZONE_INFORMATION odd = india;
    odd.StandardBias = 5;
    odd.DaylightBias = 7;
    odd.DaylightDate = SYSTEMTIME{0, 3, 0, 5, 1, 0, 0, 0};
    odd.StandardDate = SYSTEMTIME{0, 10, 0, 5, 2, 0, 0, 0};
    // Even with biases that match no transition result, the text still ends in a name taken from
    // the India record.
    EXPECT_NE(LocalTimeNowText(odd, kJune2026 * 1000).find("India"), std::string::npos);
}

TEST(TimeZoneList, RecordsKeepTheirStoredBytes)
{
    const TIME_ZONE_INFORMATION london = ListRecord("GMT Standard Time");
    const auto bytes = TimeZoneToBytes(london);
    // Converting to bytes and back gives an identical record.
    EXPECT_EQ(TimeZoneFromBytes(bytes), london);
    // Bias 0, then "GMT Standard Time" in UTF-16 at byte 4.
    EXPECT_EQ(bytes[4], 'G');
    EXPECT_EQ(bytes[5], 0);
    // In the standard record layout, the 4-byte Bias is followed by 64 bytes of StandardName, so
    // StandardDate starts at 68 and its wMonth sits at 70.
    EXPECT_EQ(bytes[70], 10);    // StandardDate.wMonth: October
    // StandardDate (16 bytes) and StandardBias (4 bytes) are followed by 64 bytes of DaylightName,
    // so DaylightDate starts at 152 and its month sits at 154.
    EXPECT_EQ(bytes[154], 3);    // DaylightDate.wMonth: March
    // DaylightBias sits at 168; -60 is 0xFFFFFFC4, whose low byte comes first.
    EXPECT_EQ(bytes[168], 0xC4); // DaylightBias -60, little-endian
}

TEST(TimeZoneList, NamesAreCutToTheRecordsField)
{
    char16_t asz[32];
    SetTimeZoneName(asz, std::string(40, 'x'));
    // The field holds 32 units, one of which is the terminator, so 40 characters are cut to 31.
    EXPECT_EQ(TimeZoneNameText(asz), std::string(31, 'x'));
    SetTimeZoneName(asz, std::string(30, 'x') + "\xF0\x9F\x98\x80"); // a pair that would be cut in half
    // The four-byte character needs two UTF-16 units, but only one slot is left after 30, so the
    // whole character is dropped.
    EXPECT_EQ(TimeZoneNameText(asz), std::string(30, 'x'));
    SetTimeZoneName(asz, "Caf\xC3\xA9");
    EXPECT_EQ(TimeZoneNameText(asz), "Caf\xC3\xA9");
}

TEST(TimeZoneList, TheComputersZoneComesFromTZ)
{
    const char* pszOld = std::getenv("TZ");
    const std::string strOld = pszOld ? pszOld : "";
    // setenv overwrites TZ for this process. The old value, or its absence, is put back at the
    // end.
    setenv("TZ", "Europe/Paris", 1);
    TIME_ZONE_INFORMATION tzi;
    SRegistryZone z;
    ASSERT_TRUE(GetComputerTimeZone(&tzi, &z));
    EXPECT_EQ(z.strKey, "Romance Standard Time");
    EXPECT_EQ(TimeZoneNameText(tzi.StandardName), "Romance Standard Time");
    // Paris maps to the Romance key, whose record carries that key as its name and bias -60.
    EXPECT_EQ(tzi.Bias, -60);
    if (pszOld)
        setenv("TZ", strOld.c_str(), 1);
    else
        unsetenv("TZ");
}
