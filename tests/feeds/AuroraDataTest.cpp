// The OVATION forecast parse: the grid, its rows, the -89 row copy and the
// texts that are not a forecast.
#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "feeds/AuroraData.h"
#include "support/TestSupport.h"
#include "tests/feeds/AuroraFixture.h"

namespace {

// Collects each log line the parse reports. Fn returns a callback that captures this, so the SLog
// must outlive every Parse call that uses it.
struct SLog {
    CStringArray aLines;
    std::function<void(const std::string&)> Fn()
    {
        return [this](const std::string& str) { aLines.push_back(str); };
    }
};

TEST(AuroraDataTest, FullForecastCopiesTheEmptyRow)
{
    CAuroraData data;
    SLog log;
    // With 181 rows covering latitudes -90 through 90 and an all-zero -89 row, the parse fills
    // that row from the -90 row and sets m_bRowCopied.
    ASSERT_TRUE(data.Parse(tvtest::AuroraForecastLines(181, false), log.Fn()));
    EXPECT_EQ(data.m_nRows, 181);
    EXPECT_TRUE(data.m_bRowCopied);
    EXPECT_EQ(data.m_strObservationTime, "2026-12-13T11:55:00Z");
    EXPECT_EQ(data.m_strForecastTime, "2026-12-13T12:40:00Z");
    EXPECT_EQ(data.m_strDataFormat, "[Longitude, Latitude, Aurora]");
    EXPECT_EQ(data.m_strType, "MultiPoint");
    // The -89 row was all zeros: it holds the -90 row now.
    for (int nLon = 0; nLon < 360; nLon += 37)
        EXPECT_EQ(data.m_grid[CAuroraData::Index(nLon, -89)], data.m_grid[CAuroraData::Index(nLon, -90)]);
    EXPECT_EQ(data.m_grid[CAuroraData::Index(10, 67)], tvtest::AuroraFixtureValue(10, 67));
    // A clean parse logs nothing.
    EXPECT_TRUE(log.aLines.empty());
}

TEST(AuroraDataTest, RowWithValuesIsNotCopied)
{
    CAuroraData data;
    // A null log callback is accepted. When the -89 row holds values, it is kept as it is.
    ASSERT_TRUE(data.Parse(tvtest::AuroraForecastLines(181, true), nullptr));
    EXPECT_FALSE(data.m_bRowCopied);
    EXPECT_EQ(data.m_grid[CAuroraData::Index(5, -89)], 1);
    // With 180 rows, no copy is made.
    ASSERT_TRUE(data.Parse(tvtest::AuroraForecastLines(180, false), nullptr));
    EXPECT_EQ(data.m_nRows, 180);
    EXPECT_FALSE(data.m_bRowCopied);
}

TEST(AuroraDataTest, EntriesOutsideTheGridOrBadlyShapedAreSkipped)
{
    // Longitude 360 and latitude 91 fall off the grid. [1, 2], [1, 2, 3, 4] and the string entry
    // are skipped. Fractions are truncated toward zero, so 10.7, -20.2, 4.9 lands at (10, -20) as
    // 4. true reads as 1, and 1e300 is clamped to the largest int.
    const std::string strJson =
        "{\"OBSERVATION TIME\": \"2026-12-13T11:55:00Z\", \"coordinates\": [[360, 10, 5], [10, 91, 5], "
        "[10.7, -20.2, 4.9], [1, 2], [1, 2, 3, 4], [3, 4, \"x\"], [true, 1, 7], [20, 30, 1e300]], \"type\": "
        "\"MultiPoint\"}";
    CAuroraData data;
    ASSERT_TRUE(data.Parse({strJson}, nullptr));
    EXPECT_EQ(data.m_strObservationTime, "2026-12-13T11:55:00Z");
    EXPECT_EQ(data.m_grid[CAuroraData::Index(10, -20)], 4);
    EXPECT_EQ(data.m_grid[CAuroraData::Index(1, 1)], 7);
    EXPECT_EQ(data.m_grid[CAuroraData::Index(20, 30)], 2147483647);
    EXPECT_EQ(data.m_nRows, 0);
    int nSet = 0;
    for (int v : data.m_grid)
        nSet += v != 0;
    EXPECT_EQ(nSet, 3);
}

TEST(AuroraDataTest, TextsThatAreNotAForecast)
{
    CAuroraData data;
    SLog log;
    // The start marker is found but the end marker is not, so the parse logs the failure and
    // refuses the text.
    EXPECT_FALSE(data.Parse({"{\"Observation Time\": \"x\", \"coordinates\": []}"}, log.Fn()));
    ASSERT_EQ(log.aLines.size(), 5u);
    EXPECT_EQ(log.aLines[0], "Aurora Data, Parsing 44 chars");
    EXPECT_EQ(log.aLines[1], "             Found start text \"Observation Time\", Yes");
    EXPECT_EQ(log.aLines[2], "             Found end text   \"MultiPoint\", No");
    EXPECT_EQ(log.aLines[3], "             Invalid data");

    // An HTML error page, an empty download, a truncated forecast.
    log.aLines.clear();
    EXPECT_FALSE(data.Parse({"<html><body>502 Bad Gateway</body></html>"}, log.Fn()));
    EXPECT_FALSE(data.Parse({}, log.Fn()));
    // Halving the last line breaks the JSON. Appending the type line keeps both markers, so the
    // failure must come from the parse itself.
    CStringArray aCut = tvtest::AuroraForecastLines(181, false);
    aCut.back().resize(aCut.back().size() / 2);
    aCut.push_back("\"type\": \"MultiPoint\"");
    log.aLines.clear();
    EXPECT_FALSE(data.Parse(aCut, log.Fn()));
    ASSERT_FALSE(log.aLines.empty());
    EXPECT_NE(log.aLines.back().find("chars, failed"), std::string::npos);
}

using tvtest::ResetPeak;
using tvtest::StatusKiB;

// A head that carries every marker, so each hostile text passes the marker check and reaches the
// JSON parse.
const std::string kHead =
    "{\"Observation Time\": \"2026-12-13T11:55:00Z\", \"Forecast Time\": \"2026-12-13T12:40:00Z\", "
    "\"type\": \"MultiPoint\", \"coordinates\": ";

// Texts with the forecast's markers that are no forecast: refused without
// building the document (a tree of 15.7 MB of brackets took over 500 MB),
// each with its reason; the grid stays empty. What the parse still holds
// grows with the text only (its last structural characters, for messages).
TEST(AuroraDataTest, HostileShapesAreRefusedWithTheirReason)
{
    const std::size_t nBig = 15700000;
    struct SCase {
        const char* pszName;
        std::string strText;
        const char* pszLog;    // the end of the last log line
        const char* pszReason; // for the user
    };
    auto Repeat = [](const std::string& str, std::size_t n) {
        std::string strOut;
        strOut.reserve(str.size() * n);
        for (std::size_t i = 0; i < n; ++i)
            strOut += str;
        return strOut;
    };
    // Half of the bytes left after the head open brackets and half close them.
    const std::size_t nLevels = (nBig - kHead.size()) / 2;
    const SCase aCases[] = {
        {"15.7 MB of nested brackets", kHead + std::string(nLevels, '[') + std::string(nLevels, ']') + "}",
         "failed: nested deeper than 8 levels", "The forecast is nested too deeply"},
        {"nested objects in an unused member",
         "{\"Observation Time\": \"x\", \"type\": \"MultiPoint\", \"extra\": " + Repeat("{\"a\": ", 100000) + "1" +
             std::string(100000, '}') + "}",
         "failed: nested deeper than 8 levels", "The forecast is nested too deeply"},
        {"15.7 MB of empty objects as coordinates", kHead + "[" + Repeat("{},", (nBig - kHead.size()) / 3) + "{}]}",
         "no usable coordinates", "The forecast has no usable coordinates"},
        {"empty coordinates", kHead + "[]}", "no usable coordinates", "The forecast has no usable coordinates"},
        {"every triple outside the grid", kHead + "[[360, 10, 5], [10, 91, 5], [-1, 0, 7], [5, -91, 2]]}",
         "no usable coordinates", "The forecast has no usable coordinates"},
        {"no triple of three numbers", kHead + "[[1, 2], [1, 2, 3, 4], [1, [2], 3], [1, null, 3], \"1, 2, 3\"]}",
         "no usable coordinates", "The forecast has no usable coordinates"},
        {"no coordinates", "{\"Observation Time\": \"x\", \"type\": \"MultiPoint\"}", "no usable coordinates",
         "The forecast has no usable coordinates"},
        {"coordinates given again, not as an array", kHead + "[[1, 2, 3]], \"coordinates\": {}}",
         "no usable coordinates", "The forecast has no usable coordinates"},
        {"not an object", "[\"Observation Time\", \"MultiPoint\", [1, 2, 3]]", "failed",
         "The forecast is not valid JSON"},
        {"cut short", kHead + "[[1, 2, 3], [4, 5", "failed", "The forecast is not valid JSON"},
    };
    // Reads resident memory first, resets the peak counter, and reads the peak after all cases.
    // The growth must stay under 48 MiB, a limit that is not checked under AddressSanitizer.
    const long nBeforeKiB = StatusKiB("VmRSS:");
    ASSERT_TRUE(ResetPeak());
    for (const SCase& c : aCases) {
        CAuroraData data;
        SLog log;
        std::string strReason;
        EXPECT_FALSE(data.ParseText(c.strText, log.Fn(), &strReason)) << c.pszName;
        ASSERT_FALSE(log.aLines.empty()) << c.pszName;
        EXPECT_TRUE(
            log.aLines.back().starts_with("Aurora Data, Parsing " + std::to_string(c.strText.size()) + " chars"))
            << log.aLines.back();
        EXPECT_TRUE(log.aLines.back().ends_with(c.pszLog)) << c.pszName << ": " << log.aLines.back();
        EXPECT_EQ(strReason, c.pszReason) << c.pszName;
        // A refused text leaves every grid cell at zero.
        EXPECT_EQ(data.m_grid, CAuroraData::Grid{}) << c.pszName;
    }
    const long nPeakKiB = StatusKiB("VmHWM:");
    std::cout << "[ memory   ] resident before " << nBeforeKiB << " KiB, peak over the table " << nPeakKiB << " KiB (+"
              << (nPeakKiB - nBeforeKiB) << " KiB)\n";
    if (!tvtest::kUnderAddressSanitizer) {
        EXPECT_LT(nPeakKiB - nBeforeKiB, 48 * 1024);
    }
}

// What a walk of the parsed object gave stays: nesting a forecast does not
// use is taken up to the limit, a repeated key counts with its last value,
// and of texts named alike the last in key order wins.
TEST(AuroraDataTest, TheParseKeepsTheRulesOfAParsedObject)
{
    CStringArray aLines = tvtest::AuroraForecastLines(181, false);
    // The extra member nests seven arrays inside the root object, which makes eight levels: the
    // limit, so the parse still succeeds.
    aLines.back() = "], \"extra\": [[[[[[[1]]]]]]], \"type\": \"MultiPoint\"}";
    CAuroraData data;
    ASSERT_TRUE(data.Parse(aLines, nullptr));
    EXPECT_EQ(data.m_nRows, 181);
    EXPECT_EQ(data.m_grid[CAuroraData::Index(10, 67)], tvtest::AuroraFixtureValue(10, 67));

    // Keys match without regard to case, so the later "second" wins. The "type" member holds a
    // number, so "MultiPoint" from "TYPE" stays. The second coordinates array replaces the first,
    // which leaves (1, 1) at zero and puts 7 at (3, 3).
    const std::string strTwice = "{\"Observation Time\": \"first\", \"observation time\": \"second\", \"TYPE\": "
                                 "\"MultiPoint\", \"type\": 5, \"coordinates\": [[1, 1, 9], [2, 2, 9]], "
                                 "\"Data Format\": \"a\", \"coordinates\": [[3, 3, 7]], \"Data Format\": \"b\"}";
    ASSERT_TRUE(data.ParseText(strTwice, nullptr));
    EXPECT_EQ(data.m_strObservationTime, "second");
    EXPECT_EQ(data.m_strType, "MultiPoint");
    EXPECT_EQ(data.m_strDataFormat, "b");
    EXPECT_EQ(data.m_grid[CAuroraData::Index(1, 1)], 0);
    EXPECT_EQ(data.m_grid[CAuroraData::Index(3, 3)], 7);
    EXPECT_EQ(data.m_nRows, 0);
}

TEST(AuroraDataTest, CopyCountsUpdates)
{
    CAuroraData data;
    ASSERT_TRUE(data.Parse(tvtest::AuroraForecastLines(181, false), nullptr));
    // A fresh copy is invalid. Each Take counts one update and copies the grid, the forecast time
    // and the row-copy flag.
    CAuroraCopy copy;
    EXPECT_FALSE(copy.bValid);
    copy.Take(data);
    copy.Take(data);
    EXPECT_TRUE(copy.bValid);
    EXPECT_TRUE(copy.bRowCopied);
    EXPECT_EQ(copy.nUpdates, 2);
    EXPECT_EQ(copy.strForecastTime, "2026-12-13T12:40:00Z");
    EXPECT_EQ(copy.grid, data.m_grid);
}

} // namespace
