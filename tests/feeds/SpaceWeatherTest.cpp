// The space-weather parsers over today's file formats: fixtures in the
// current NOAA and Kyoto layouts, and the cases that break a careless reader
// (decimal K indices, missing values run together, short lines).
#include <gtest/gtest.h>

#include "core/AtomicFile.h"
#include "core/GetWebPage.h"
#include "core/SettingsStore.h"
#include "feeds/SpaceWeather.h"
#include "support/TestSupport.h"

namespace {

CStringArray Fixture(const char* pszName)
{
    std::string strBytes;
    EXPECT_TRUE(ReadFileBytes(tvtest::DataDir() / "spaceweather" / pszName, strBytes));
    CStringArray aLines;
    CGetWebPage::SplitLines(strBytes, aLines);
    return aLines;
}

// The same text as a Windows server would send it (CR LF).
CStringArray WithCR(CStringArray aLines)
{
    for (std::string& str : aLines)
        str += '\r';
    return aLines;
}

struct SDgdCase {
    int nSource;
    int nA;
    int nK;
};

TEST(SpaceWeatherTest, GeomagneticIndicesPerSource)
{
    // Fredericksburg: the last day's A is missing (-1), so the day before
    // counts; its K values end in "2-1-1-1-1" (run together): K 2.
    // College: "1-1-1" ends the day: K 1. Planetary: "1.50" rounds to 2.
    const SDgdCase aCases[] = {{GEOMAG_FREDERICKSBURG, 9, 2}, {GEOMAG_COLLEGE, 12, 1}, {GEOMAG_PLANETARY, 7, 2}};
    const CStringArray aLines = Fixture("daily-geomagnetic-indices.txt");
    tvtest::ScopedLocale comma("de_DE.UTF-8");
    for (const CStringArray& lines : {aLines, WithCR(aLines)}) {
        for (const SDgdCase& c : aCases) {
            CSpaceWeather sw;
            EXPECT_TRUE(sw.ParseDGD(lines, c.nSource));
            EXPECT_EQ(sw.m_dgd.nA, c.nA) << "source " << c.nSource;
            EXPECT_EQ(sw.m_dgd.nK, c.nK) << "source " << c.nSource;
            EXPECT_EQ(sw.m_dgd.nSource, c.nSource);
        }
    }
}

TEST(SpaceWeatherTest, PlanetaryKRoundsHalfAwayFromZero)
{
    // 59 characters of a valid day, then K columns: 1.50 gives 2, 2.33 gives 2.
    auto Line = [](const char* pszK) {
        const std::string str = "2026 12 11     5  1 2 2 1 1 1 2 1     3  0 1 1 2 1 0 1 1     6  ";
        EXPECT_EQ(str.size(), 64u);
        return str + pszK;
    };
    CSpaceWeather sw;
    ASSERT_TRUE(sw.ParseDGD({Line(" 1.50")}, GEOMAG_PLANETARY));
    EXPECT_EQ(sw.m_dgd.nK, 2);
    ASSERT_TRUE(sw.ParseDGD({Line(" 2.33")}, GEOMAG_PLANETARY));
    EXPECT_EQ(sw.m_dgd.nK, 2);
    ASSERT_TRUE(sw.ParseDGD({Line(" 2.50")}, GEOMAG_PLANETARY));
    EXPECT_EQ(sw.m_dgd.nK, 3);
    // The older integer form still reads.
    ASSERT_TRUE(sw.ParseDGD({Line("    4")}, GEOMAG_PLANETARY));
    EXPECT_EQ(sw.m_dgd.nK, 4);
}

TEST(SpaceWeatherTest, GeomagneticLinesOutsideTheLayoutAreIgnored)
{
    CSpaceWeather sw;
    // Only a 2021 day and a short line: nothing is found.
    const CStringArray aLines = {
        "2021 12 10    40  5 5 5 5 5 5 5 5    40  5 5 5 5 5 5 5 5    40   5.00  5.00  5.00  5.00",
        "2026 12 12     9  2 3 2 2 1 1 1 1    12  1 2 3 4 2 1 1 1", // 57 characters
        "2100 12 12     9  2 3 2 2 1 1 1 1    12  1 2 3 4 2 1 1 1     7   2.00  1.67  2.33  1.50",
    };
    sw.m_dgd.nA = 4;
    sw.m_dgd.nK = 3;
    EXPECT_FALSE(sw.ParseDGD(aLines, GEOMAG_FREDERICKSBURG));
    EXPECT_EQ(sw.m_dgd.nA, 4);
    EXPECT_EQ(sw.m_dgd.nK, 3);
    // Empty lines change nothing; the WWV source only notes the source.
    sw.m_dgd.nA = 5;
    EXPECT_FALSE(sw.ParseDGD({}, GEOMAG_COLLEGE));
    EXPECT_FALSE(sw.ParseDGD(Fixture("daily-geomagnetic-indices.txt"), GEOMAG_WWV));
    EXPECT_EQ(sw.m_dgd.nA, 5);
    EXPECT_EQ(sw.m_dgd.nSource, GEOMAG_WWV);
}

TEST(SpaceWeatherTest, SolarIndicesAndTheStore)
{
    const auto dir = tvtest::MakeTempDir("dsd");
    CMySettingsStore store(dir / "Options.conf", std::chrono::milliseconds(0));
    CSpaceWeather sw;
    ASSERT_TRUE(sw.ParseDSD(WithCR(Fixture("daily-solar-indices.txt")), &store));
    // 30 February is not a date, and the truncated last line is skipped.
    EXPECT_EQ(sw.m_dsd.nDays, 3);
    EXPECT_EQ(sw.m_dsd.current.nFlux, 185);
    EXPECT_EQ(sw.m_dsd.current.nSunspots, 152);
    EXPECT_EQ(sw.m_dsd.current.nAreas, 1160);
    EXPECT_EQ(sw.m_dsd.current.nNew, 2);
    EXPECT_EQ(sw.m_dsd.days[0].nFlux, 162);
    int n = 0;
    EXPECT_TRUE(store.Read("m_dsd.current.nFlux", n));
    EXPECT_EQ(n, 185);
    EXPECT_TRUE(store.Read("m_dsd.current.nAreas", n));
    EXPECT_EQ(n, 1160);

    // Restored by the next run.
    CSpaceWeather next;
    next.Restore(store, "");
    EXPECT_EQ(next.m_dsd.current.nFlux, 185);
    EXPECT_EQ(next.m_dsd.current.nSunspots, 152);
    EXPECT_EQ(next.m_dgd.nA, -1);
}

TEST(SpaceWeatherTest, SolarIndicesKeepTwoHundredDays)
{
    CStringArray aLines;
    for (int i = 0; i < 230; ++i) {
        char sz[128];
        std::snprintf(sz, sizeof sz, "%04d %02d %02d  %3d    %3d     %4d      %d    -999      B8.1", 2020 + i / 28,
                      1 + (i / 28) % 12, 1 + i % 28, 100 + i % 50, 50, 300, i % 7);
        aLines.push_back(sz);
    }
    CSpaceWeather sw;
    ASSERT_TRUE(sw.ParseDSD(aLines, nullptr));
    EXPECT_EQ(sw.m_dsd.nDays, 200);
    EXPECT_EQ(sw.m_dsd.current.nFlux, 100 + 229 % 50);
    EXPECT_EQ(sw.m_dsd.current.nNew, 229 % 7);
}

TEST(SpaceWeatherTest, DstLastMeasuredHour)
{
    const auto dir = tvtest::MakeTempDir("dst");
    CMySettingsStore store(dir / "Options.conf", std::chrono::milliseconds(0));
    CSpaceWeather sw;
    ASSERT_TRUE(sw.ParseDST(Fixture("dst-presentmonth.html"), &store));
    EXPECT_TRUE(sw.m_dst.bValid);
    EXPECT_EQ(sw.m_dst.nValue, -27);
    EXPECT_EQ(sw.m_dst.nDay, 6);
    EXPECT_EQ(sw.m_dst.nHour, 9);
    int n = 0;
    EXPECT_TRUE(store.Read("m_dst.nValue", n));
    EXPECT_EQ(n, -27);
    bool b = false;
    EXPECT_TRUE(store.Read("m_dst.bValid", b));
    EXPECT_TRUE(b);
}

TEST(SpaceWeatherTest, DstValuesRunTogetherAreReadByColumn)
{
    // Day 2 holds "-100-101-102-103": the hours 8 to 11.
    CStringArray aLines = Fixture("dst-presentmonth.html");
    std::size_t nDay = 0;
    while (!aLines[nDay].starts_with("DAY"))
        ++nDay;
    aLines.resize(nDay + 3);
    std::string& str = aLines[nDay + 2];
    // Day 2 ends after hour 11.
    str = str.substr(0, 52) + "9999";
    CSpaceWeather sw;
    ASSERT_TRUE(sw.ParseDST(aLines, nullptr));
    EXPECT_EQ(sw.m_dst.nValue, -103);
    EXPECT_EQ(sw.m_dst.nDay, 2);
    EXPECT_EQ(sw.m_dst.nHour, 11);
}

TEST(SpaceWeatherTest, DstWithoutDayOneOrDayLine)
{
    CSpaceWeather sw;
    sw.m_dst = {true, -40, 3, 4};
    // The first day line starts with 2: the value becomes invalid.
    ASSERT_TRUE(sw.ParseDST({"DAY", " 2   -5  -6"}, nullptr));
    EXPECT_FALSE(sw.m_dst.bValid);
    // No "DAY" line at all (an error page): the value stays.
    sw.m_dst = {true, -40, 3, 4};
    EXPECT_FALSE(sw.ParseDST({"<html>", "</html>"}, nullptr));
    EXPECT_TRUE(sw.m_dst.bValid);
    EXPECT_EQ(sw.m_dst.nValue, -40);
    // A page cut inside the first day line.
    ASSERT_TRUE(sw.ParseDST({"DAY", " 1   -5  -6  -"}, nullptr));
    EXPECT_TRUE(sw.m_dst.bValid);
    EXPECT_EQ(sw.m_dst.nValue, -6);
    EXPECT_EQ(sw.m_dst.nHour, 1);
    // Empty lines (a failed download) change nothing.
    sw.m_dst = {true, -40, 3, 4};
    EXPECT_FALSE(sw.ParseDST({}, nullptr));
    EXPECT_TRUE(sw.m_dst.bValid);
    EXPECT_EQ(sw.m_dst.nValue, -40);
}

TEST(SpaceWeatherTest, WwvAlertAKAndUnchangedText)
{
    const auto dir = tvtest::MakeTempDir("wwv");
    CMySettingsStore store(dir / "Options.conf", std::chrono::milliseconds(0));
    const CStringArray aLines = Fixture("wwv.txt");
    CSpaceWeather sw;
    EXPECT_EQ(sw.ParseWWV(aLines, GEOMAG_COLLEGE, {}, &store), CSpaceWeather::EWWV::Ignored);
    ASSERT_EQ(sw.ParseWWV(aLines, GEOMAG_WWV, {}, &store), CSpaceWeather::EWWV::NewAlert);
    EXPECT_EQ(sw.m_dgd.nA, 7);
    EXPECT_EQ(sw.m_dgd.nK, 2); // "2.67": the decimals are cut
    EXPECT_EQ(sw.m_dgd.szIssued, "2026 Dec 13 1205 UTC");
    EXPECT_EQ(sw.m_dgd.szAlert,
              "WWV Alert @ 2026 Dec 13 1205 UTC: Space weather for the past 24 hours has been minor. Radio "
              "blackouts reaching the R1 level occurred. Space weather for the next 24 hours is predicted to be "
              "minor. Radio blackouts reaching the R1 level are likely.");
    int n = 0;
    EXPECT_TRUE(store.Read("m_dgd.nK", n));
    EXPECT_EQ(n, 2);

    // The same lines again: nothing changes, not even A and K.
    sw.m_dgd.nA = 99;
    EXPECT_EQ(sw.ParseWWV(aLines, GEOMAG_WWV, aLines, &store), CSpaceWeather::EWWV::Unchanged);
    EXPECT_EQ(sw.m_dgd.nA, 99);
    // Other lines with the same alert: parsed, but no new alert.
    CStringArray aOther = aLines;
    aOther[7] = "Solar flux 185 and estimated planetary A-index 9.";
    EXPECT_EQ(sw.ParseWWV(aOther, GEOMAG_WWV, aLines, &store), CSpaceWeather::EWWV::Parsed);
    EXPECT_EQ(sw.m_dgd.nA, 9);

    // After a restart with the alert stored, the same alert is not new.
    CSpaceWeather next;
    next.Restore(store, sw.m_dgd.szAlert);
    EXPECT_EQ(next.m_dgd.nA, 9);
    EXPECT_EQ(next.ParseWWV(aLines, GEOMAG_WWV, {}, nullptr), CSpaceWeather::EWWV::Parsed);
}

TEST(SpaceWeatherTest, WwvWithoutKIndex)
{
    CSpaceWeather sw;
    const CStringArray aLines = {":Issued: 2026 Dec 13 1205 UTC", "Solar flux 185 and estimated planetary A-index 7."};
    EXPECT_EQ(sw.ParseWWV(aLines, GEOMAG_WWV, {}, nullptr), CSpaceWeather::EWWV::Parsed);
    EXPECT_EQ(sw.m_dgd.nA, 7);
    EXPECT_EQ(sw.m_dgd.nK, -1);
    EXPECT_TRUE(sw.m_dgd.szAlert.empty());
    EXPECT_FALSE(sw.m_bWWVParsed);
}

TEST(SpaceWeatherTest, LongAlertAndIssueLinesAreBounded)
{
    CSpaceWeather sw;
    const CStringArray aLines = {":Issued: " + std::string(400, 'x'), "The K-index was 3.", std::string(5000, 'y')};
    EXPECT_EQ(sw.ParseWWV(aLines, GEOMAG_WWV, {}, nullptr), CSpaceWeather::EWWV::NewAlert);
    EXPECT_EQ(sw.m_dgd.szIssued.size(), CSpaceWeather::kMaxIssued);
    EXPECT_EQ(sw.m_dgd.szAlert.size(), CSpaceWeather::kMaxAlert);
    EXPECT_EQ(sw.m_dgd.nK, 3);
}

TEST(SpaceWeatherTest, ErrorPagesLeaveThePreviousValues)
{
    const CStringArray aPage = {"<!DOCTYPE html>", "<html><head><title>502 Bad Gateway</title></head>",
                                "<body><h1>Bad Gateway</h1></body></html>"};
    CSpaceWeather sw;
    ASSERT_TRUE(sw.ParseDGD(Fixture("daily-geomagnetic-indices.txt"), GEOMAG_COLLEGE));
    ASSERT_TRUE(sw.ParseDSD(Fixture("daily-solar-indices.txt"), nullptr));
    ASSERT_EQ(sw.ParseWWV(Fixture("wwv.txt"), GEOMAG_WWV, {}, nullptr), CSpaceWeather::EWWV::NewAlert);
    const CSpaceWeather before = sw;
    EXPECT_FALSE(sw.ParseDGD(aPage, GEOMAG_COLLEGE));
    EXPECT_FALSE(sw.ParseDSD(aPage, nullptr));
    EXPECT_EQ(sw.ParseWWV(aPage, GEOMAG_WWV, {}, nullptr), CSpaceWeather::EWWV::Ignored);
    EXPECT_EQ(sw.m_dgd.nA, before.m_dgd.nA);
    EXPECT_EQ(sw.m_dgd.nK, before.m_dgd.nK);
    EXPECT_EQ(sw.m_dgd.szAlert, before.m_dgd.szAlert);
    EXPECT_EQ(sw.m_dsd.nDays, before.m_dsd.nDays);
    EXPECT_EQ(sw.m_dsd.current.nFlux, before.m_dsd.current.nFlux);
}

// The lines kept in the layout give the parsers the same values as the
// whole text, for every A/K source and with CR LF, and keeping them again
// changes nothing.
TEST(SpaceWeatherTest, KeptLinesParseLikeTheWholeText)
{
    for (const bool bCR : {false, true}) {
        auto Text = [bCR](const char* pszName) { return bCR ? WithCR(Fixture(pszName)) : Fixture(pszName); };
        const CStringArray aDGD = Text("daily-geomagnetic-indices.txt");
        const CStringArray aKeptDGD = CSpaceWeather::KeptDGD(aDGD);
        ASSERT_FALSE(aKeptDGD.empty());
        EXPECT_LT(aKeptDGD.size(), aDGD.size()); // no header lines
        EXPECT_EQ(CSpaceWeather::KeptDGD(aKeptDGD), aKeptDGD);
        for (const int nSource : {GEOMAG_FREDERICKSBURG, GEOMAG_COLLEGE, GEOMAG_PLANETARY}) {
            CSpaceWeather whole, kept;
            ASSERT_TRUE(whole.ParseDGD(aDGD, nSource));
            ASSERT_TRUE(kept.ParseDGD(aKeptDGD, nSource));
            EXPECT_EQ(kept.m_dgd.nA, whole.m_dgd.nA) << nSource;
            EXPECT_EQ(kept.m_dgd.nK, whole.m_dgd.nK) << nSource;
        }

        const CStringArray aDSD = Text("daily-solar-indices.txt");
        const CStringArray aKeptDSD = CSpaceWeather::KeptDSD(aDSD);
        EXPECT_EQ(CSpaceWeather::KeptDSD(aKeptDSD), aKeptDSD);
        CSpaceWeather wholeDsd, keptDsd;
        ASSERT_TRUE(wholeDsd.ParseDSD(aDSD, nullptr));
        ASSERT_TRUE(keptDsd.ParseDSD(aKeptDSD, nullptr));
        EXPECT_EQ(keptDsd.m_dsd.nDays, wholeDsd.m_dsd.nDays);
        EXPECT_EQ(static_cast<std::size_t>(keptDsd.m_dsd.nDays), aKeptDSD.size());
        EXPECT_EQ(keptDsd.m_dsd.current.nFlux, wholeDsd.m_dsd.current.nFlux);
        EXPECT_EQ(keptDsd.m_dsd.current.nAreas, wholeDsd.m_dsd.current.nAreas);

        const CStringArray aWWV = Text("wwv.txt");
        const CStringArray aKeptWWV = CSpaceWeather::KeptWWV(aWWV);
        EXPECT_EQ(CSpaceWeather::KeptWWV(aKeptWWV), aKeptWWV);
        CSpaceWeather wholeWwv, keptWwv;
        ASSERT_EQ(wholeWwv.ParseWWV(aWWV, GEOMAG_WWV, {}, nullptr), CSpaceWeather::EWWV::NewAlert);
        ASSERT_EQ(keptWwv.ParseWWV(aKeptWWV, GEOMAG_WWV, {}, nullptr), CSpaceWeather::EWWV::NewAlert);
        EXPECT_EQ(keptWwv.m_dgd.nA, wholeWwv.m_dgd.nA);
        EXPECT_EQ(keptWwv.m_dgd.nK, wholeWwv.m_dgd.nK);
        EXPECT_EQ(keptWwv.m_dgd.szIssued, wholeWwv.m_dgd.szIssued);
        EXPECT_EQ(keptWwv.m_dgd.szAlert, wholeWwv.m_dgd.szAlert);
        for (const CStringArray* pKept : {&aKeptDGD, &aKeptDSD, &aKeptWWV})
            for (const std::string& str : *pKept)
                EXPECT_FALSE(str.ends_with('\r')) << str;
    }
}

// However long or broken the text, what is kept is bounded and XML text;
// a text the parser finds nothing in keeps nothing.
TEST(SpaceWeatherTest, KeptLinesAreBounded)
{
    const CStringArray aDGD = Fixture("daily-geomagnetic-indices.txt");
    const std::string strDay = CSpaceWeather::KeptDGD(aDGD).back();
    // 5000 days, each with rubbish after its columns, between blank and binary lines.
    CStringArray aLong;
    for (int i = 0; i < 5000; ++i) {
        aLong.push_back("");
        aLong.push_back(std::string("\x01\xFF\x00binary", 9));
        aLong.push_back(strDay + std::string(1000, 'x') + "\x1B");
    }
    const CStringArray aKept = CSpaceWeather::KeptDGD(aLong);
    ASSERT_EQ(aKept.size(), static_cast<std::size_t>(CSpaceWeather::kMaxSolarDays));
    for (const std::string& str : aKept) {
        EXPECT_EQ(str.size(), CSpaceWeather::kMaxKeptLine);
        EXPECT_TRUE(str.starts_with(strDay));
    }

    // A line with invalid UTF-8 inside its columns keeps its width.
    std::string strBroken = strDay;
    strBroken[20] = '\xFF';
    EXPECT_EQ(CSpaceWeather::KeptDGD({strBroken}), CStringArray{std::string(strDay).replace(20, 1, "?")});

    // A WWV text with an endless alert: the alert's length of lines.
    CStringArray aWWV = Fixture("wwv.txt");
    for (int i = 0; i < 100000; ++i)
        aWWV.push_back("Radio blackouts reaching the R1 level occurred.");
    const CStringArray aKeptWWV = CSpaceWeather::KeptWWV(aWWV);
    EXPECT_LE(aKeptWWV.size(), CSpaceWeather::kMaxKeptWWV);
    std::size_t nBytes = 0;
    for (const std::string& str : aKeptWWV)
        nBytes += str.size();
    EXPECT_LT(nBytes, 4 * CSpaceWeather::kMaxAlert);
    CSpaceWeather whole, kept;
    whole.ParseWWV(aWWV, GEOMAG_WWV, {}, nullptr);
    kept.ParseWWV(aKeptWWV, GEOMAG_WWV, {}, nullptr);
    EXPECT_EQ(kept.m_dgd.szAlert, whole.m_dgd.szAlert);
    EXPECT_EQ(kept.m_dgd.szAlert.size(), CSpaceWeather::kMaxAlert);

    // Nothing the parsers read: nothing kept.
    const CStringArray aRubbish = {"", "\x01\x02", "<html><body>502 Bad Gateway</body></html>", std::string(5000, ' ')};
    EXPECT_TRUE(CSpaceWeather::KeptDGD(aRubbish).empty());
    EXPECT_TRUE(CSpaceWeather::KeptDSD(aRubbish).empty());
    EXPECT_TRUE(CSpaceWeather::KeptWWV(aRubbish).empty());
}

TEST(SpaceWeatherTest, ReadIntReadsLikeTheCLibrary)
{
    EXPECT_EQ(CSpaceWeather::ReadInt("  12"), 12);
    EXPECT_EQ(CSpaceWeather::ReadInt("-1-1"), -1);
    EXPECT_EQ(CSpaceWeather::ReadInt("1.67"), 1);
    EXPECT_EQ(CSpaceWeather::ReadInt("abc"), 0);
    EXPECT_EQ(CSpaceWeather::ReadInt(""), 0);
    EXPECT_EQ(CSpaceWeather::Column("abc", 5, 2), "");
    EXPECT_EQ(CSpaceWeather::Column("abcdef", 4, 5), "ef");
}

} // namespace
