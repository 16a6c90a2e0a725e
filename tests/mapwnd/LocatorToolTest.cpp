// The locator tool's text rules: what the edit accepts, the case it shows,
// and the bearing and distance it gives.
#include <gtest/gtest.h>

#include "mapwnd/LocatorTool.h"

namespace {

TEST(LocatorTool, CharacterRule)
{
    struct Case {
        const char* text;
        bool bOk;
    } cases[] = {
        {"", true},           {"j", true},           {"s", false},          {"JJ", true},      {"JJ0", true},
        {"JJa", false},       {"JJ00aa", true},      {"JJ00ay", false},     {"JJ00aa5", true}, {"JJ00aa5x", false},
        {"JJ00aa55xx", true}, {"JJ00aa55xy", false}, {"JJ00aa55xx!", true}, {"+", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsAcceptableLocatorText(c.text), c.bOk) << c.text;
}

TEST(LocatorTool, TextsForTheEdit)
{
    struct Case {
        const char* text;
        bool bMetric;
        const char* shown;
        bool bValid;
        const char* bearing;
        const char* distance;
        const char* store;
    } cases[] = {
        {"", true, "", false, "...", "...", ""},
        {"  jj00AA ", true, "JJ00aa", true, nullptr, nullptr, "JJ00aa"},
        {"JJ00a", true, "JJ00a", true, nullptr, nullptr, "JJ00"},
        {"JJ0", true, "JJ0", false, "\xE2\x9A\xA0", "\xE2\x9A\xA0", ""},
        {"J", true, "J", false, "...", "...", ""},
    };
    for (const Case& c : cases) {
        const CLocatorResult r = CalcLocator(c.text, 0.0, 0.0, c.bMetric);
        EXPECT_EQ(r.strText, c.shown) << c.text;
        EXPECT_EQ(r.bValid, c.bValid) << c.text;
        if (c.bearing) EXPECT_EQ(r.strBearing, c.bearing) << c.text;
        if (c.distance) EXPECT_EQ(r.strDistance, c.distance) << c.text;
        EXPECT_EQ(r.strStore, c.store) << c.text;
    }
    // JJ00 is the square north-east of (0, 0); its centre (0.5, 1) lies at
    // a bearing of about 63 degrees.
    const CLocatorResult r = CalcLocator("JJ00", 0.0, 0.0, true);
    EXPECT_EQ(r.strBearing, "63\xC2\xB0");
    EXPECT_EQ(r.strDistance, "124km");
}

TEST(LocatorTool, RoundsTheBearingAndGroupsMiles)
{
    // Home just east of the square's centre, a little south: bearing near 360.
    const CLocatorResult a = CalcLocator("JJ00", -10.0, 1.0 + 0.07, true);
    EXPECT_GT(a.dBearingDeg, 359.5);
    EXPECT_EQ(a.strBearing, "360\xC2\xB0");
    // About 1,609 km away: 1,000 miles.
    const CLocatorResult b = CalcLocator("JJ00", 0.5 - 1609.0 / 111.3195, 1.0, false);
    EXPECT_EQ(b.strDistance.substr(b.strDistance.size() - 2), "mi");
    EXPECT_NE(b.strDistance.find(','), std::string::npos) << b.strDistance;
}

} // namespace
