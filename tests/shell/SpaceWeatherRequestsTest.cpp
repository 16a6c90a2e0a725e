// What the frame puts into its Background requests: the satellite data set
// the options choose and the update check's query.
#include <gtest/gtest.h>

#include "core/Options.h"
#include "shell/SpaceWeatherFrame.h"

namespace {

TEST(SpaceWeatherRequestsTest, DataSetFollowsTheFlagsInTableOrder)
{
    COptions o;
    o.m_satellite.data = {};
    EXPECT_EQ(ChooseSatelliteDataSet(o), "Active");
    o.m_satellite.data.bWeather = true;
    EXPECT_EQ(ChooseSatelliteDataSet(o), "Weather");
    o.m_satellite.data.bOther = true;
    EXPECT_EQ(ChooseSatelliteDataSet(o), "AMSAT");
    o.m_satellite.data.bAmateur = true;
    EXPECT_EQ(ChooseSatelliteDataSet(o), "Amateur");
}

TEST(SpaceWeatherRequestsTest, UpdateQueryIsBase64OfUtf16WithItsZero)
{
    EXPECT_EQ(MakeUpdateCheckQuery("ann", "box", 64), "YQBuAG4AQABiAG8AeAAgADYANAAtAEIAaQB0AAAA");
    // No status address set (the default): no check.
    EXPECT_EQ(MakeUpdateCheckUrl(), "");
}

} // namespace
