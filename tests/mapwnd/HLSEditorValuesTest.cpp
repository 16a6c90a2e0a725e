// The colour editor's slider positions and texts.
#include <gtest/gtest.h>

#include "mapwnd/HLSEditorValues.h"

TEST(HLSEditorValues, PositionsColoursAndTexts)
{
    // Hue is held in whole degrees, and lightness and saturation in thousandths, where 1000 is
    // shown as 100.0%.
    struct Case {
        uint32_t nColour;
        SHLSPositions pos;
        uint32_t nBack; // the colour the positions give
        const char* pszHue;
        const char* pszLight;
        const char* pszSat;
    };
    const Case cases[] = {
        // Dark blue: 0.5 x 255 is cut to 127 on the way back.
        {0x800000, {240, 250, 1000}, 0x7F0000, "240\xC2\xB0", "25.0%", "100.0%"},
        {0x0000FF, {360, 500, 1000}, 0x0000FF, "360\xC2\xB0", "50.0%", "100.0%"},
        {0xFFFFFF, {0, 1000, 0}, 0xFFFFFF, "0\xC2\xB0", "100.0%", "0.0%"},
        {0x000000, {0, 0, 0}, 0x000000, "0\xC2\xB0", "0.0%", "0.0%"},
        {0xF0FBFF, {44, 970, 1000}, 0xEFFAFF, "44\xC2\xB0", "97.0%", "100.0%"},
    };
    for (const Case& c : cases) {
        const SHLSPositions pos = HLSPositionsFromColour(c.nColour);
        EXPECT_EQ(pos.nHue, c.pos.nHue) << std::hex << c.nColour;
        EXPECT_EQ(pos.nLightness, c.pos.nLightness) << std::hex << c.nColour;
        EXPECT_EQ(pos.nSaturation, c.pos.nSaturation) << std::hex << c.nColour;
        // The trip back is not always exact because channels are truncated, so 0xF0FBFF returns as
        // 0xEFFAFF.
        EXPECT_EQ(ColourFromHLSPositions(pos), c.nBack) << std::hex << c.nColour;
        EXPECT_EQ(HLSHueText(pos.nHue), c.pszHue);
        EXPECT_EQ(HLSPercentText(pos.nLightness), c.pszLight);
        EXPECT_EQ(HLSPercentText(pos.nSaturation), c.pszSat);
    }
    // Channels are listed red, green, blue from the low byte up, so 0x0A1428 reads 40, 20, 10.
    EXPECT_EQ(HLSRGBText(0x7F0000), "0, 0, 127");
    EXPECT_EQ(HLSRGBText(0x0A1428), "40, 20, 10");
}

TEST(HLSEditorValues, SaturationZeroGivesAGreyOfLightnessTimes255)
{
    for (int nLight : {0, 1, 333, 500, 999, 1000}) {
        const uint32_t n = ColourFromHLSPositions({123, nLight, 0});
        // The expected level truncates the same way the colour does: 333 gives 0.333 times 255,
        // which is 84.915 and becomes 84.
        const uint32_t nLevel = static_cast<uint32_t>(static_cast<float>(nLight) / 1000.f * 255.f);
        EXPECT_EQ(n, nLevel | (nLevel << 8) | (nLevel << 16)) << nLight;
    }
}
