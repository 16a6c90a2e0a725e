// The OVATION forecast parse: the grid, its rows, the -89 row copy and the
// texts that are not a forecast.
#include <gtest/gtest.h>

#include <string>

#include "feeds/AuroraData.h"
#include "tests/feeds/AuroraFixture.h"

namespace {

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
    EXPECT_TRUE(log.aLines.empty());
}

TEST(AuroraDataTest, RowWithValuesIsNotCopied)
{
    CAuroraData data;
    ASSERT_TRUE(data.Parse(tvtest::AuroraForecastLines(181, true), nullptr));
    EXPECT_FALSE(data.m_bRowCopied);
    EXPECT_EQ(data.m_grid[CAuroraData::Index(5, -89)], 1);
    ASSERT_TRUE(data.Parse(tvtest::AuroraForecastLines(180, false), nullptr));
    EXPECT_EQ(data.m_nRows, 180);
    EXPECT_FALSE(data.m_bRowCopied);
}

TEST(AuroraDataTest, EntriesOutsideTheGridOrBadlyShapedAreSkipped)
{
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
    CStringArray aCut = tvtest::AuroraForecastLines(181, false);
    aCut.back().resize(aCut.back().size() / 2);
    aCut.push_back("\"type\": \"MultiPoint\"");
    log.aLines.clear();
    EXPECT_FALSE(data.Parse(aCut, log.Fn()));
    ASSERT_FALSE(log.aLines.empty());
    EXPECT_NE(log.aLines.back().find("chars, failed"), std::string::npos);
}

TEST(AuroraDataTest, CopyCountsUpdates)
{
    CAuroraData data;
    ASSERT_TRUE(data.Parse(tvtest::AuroraForecastLines(181, false), nullptr));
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
