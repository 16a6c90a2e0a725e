// Labels drawn on the map stand out from their ground by the least contrast
// of text (4.5:1), whatever the map shows beneath them.
#include <gtest/gtest.h>

#include "core/Appearance.h"
#include "mapwnd/ClockPanel.h"
#include "mapwnd/Contrast.h"
#include "mapwnd/MoonFootprint.h"
#include "mapwnd/PrefixLayer.h"

namespace {

gfx::ColorF Rgb(int r, int g, int b, int a = 255)
{
    return gfx::ColorFromRGB(r, g, b, a);
}

TEST(Contrast, RatiosOfKnownPairs)
{
    const struct {
        gfx::ColorF a, b;
        float fRatio;
    } aCases[] = {
        {Rgb(0, 0, 0), Rgb(255, 255, 255), 21.f},
        {Rgb(255, 255, 255), Rgb(0, 0, 0), 21.f},
        {Rgb(119, 119, 119), Rgb(119, 119, 119), 1.f},
        {Rgb(118, 118, 118), Rgb(255, 255, 255), 4.54f}, // the darkest grey that passes on white
        {Rgb(64, 64, 64), Rgb(192, 192, 192), 5.70f},
        {Rgb(0, 0, 128), Rgb(0, 0, 48), 1.26f}, // the clock's dark blue on the dark sea
    };
    for (const auto& c : aCases)
        EXPECT_NEAR(ContrastRatio(c.a, c.b), c.fRatio, 0.01f) << c.fRatio;
    // Half-transparent white over black is a mid grey.
    const gfx::ColorF grey = Over(Rgb(255, 255, 255, 128), Rgb(0, 0, 0));
    EXPECT_NEAR(grey.r, 128.f / 255.f, 1e-3f);
    EXPECT_EQ(grey.a, 1.f);
    EXPECT_EQ(ContrastingOutline(Rgb(0, 0, 128)).r, 1.f);
    EXPECT_EQ(ContrastingOutline(Rgb(255, 255, 0)).r, 0.f);
}

TEST(LabelContrast, MoonFootprintAndPrefixLabelsOnTheirGround)
{
    // Both grounds are opaque: the map beneath does not show through.
    EXPECT_EQ(kFootprintLabelGround.a, 1.f);
    EXPECT_GE(ContrastRatio(kFootprintLabelText, kFootprintLabelGround), kMinTextContrast);
    EXPECT_EQ(CPrefixLayer::kPlainHalo.a, 1.f);
    EXPECT_GE(ContrastRatio(CPrefixLayer::kPlainText, CPrefixLayer::kPlainHalo), kMinTextContrast);
    EXPECT_GE(CPrefixLayer::PrefixHaloWidth(CPrefixLayer::FontSize(0)), 2.f);
}

// The lit clock's captions on the map: outlined in the panel colour when the
// clock colour stands out from it, else in black or white.
TEST(LabelContrast, ClockCaptionsOutlinedInAColourThatStandsOut)
{
    const struct {
        COLORREF nClock, nBack;
        gfx::ColorF outline;
    } aCases[] = {
        {0x800000, 0x300000, Rgb(255, 255, 255)}, // the defaults: dark blue, dark navy
        {0xF0FBFF, 0x300000, Rgb(0, 0, 48)},      // a light clock keeps the panel colour
        {0x00FFFF, 0x00E0E0, Rgb(0, 0, 0)},       // yellow on yellow
    };
    for (const auto& c : aCases) {
        CAppearanceSettings ap;
        ap.m_nColourClock = c.nClock;
        ap.m_nColourBack = c.nBack;
        const gfx::ColorF outline = ClockCaptionOutline(ap);
        EXPECT_NEAR(outline.r, c.outline.r, 1e-3f) << std::hex << c.nClock;
        EXPECT_NEAR(outline.g, c.outline.g, 1e-3f) << std::hex << c.nClock;
        EXPECT_NEAR(outline.b, c.outline.b, 1e-3f) << std::hex << c.nClock;
        const CColourF clock = CAppearanceSettings::ToColourF(c.nClock);
        EXPECT_GE(ContrastRatio({clock.r, clock.g, clock.b, 1.f}, outline), kMinTextContrast) << std::hex << c.nClock;
    }
}

} // namespace
