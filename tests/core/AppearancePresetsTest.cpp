// The appearance dialog's rules without a window: presets, the styles each
// panel offers, enable rules, size sliders and the web-safe palette.
#include <gtest/gtest.h>

#include <set>

#include "core/AppearancePresets.h"
#include "core/ControlRules.h"
#include "core/Options.h"

// Each preset must overwrite the clock, back and text colours, the overall alpha and every panel's
// Default box and style, while leaving each panel's own opacity alone.
TEST(AppearancePresets, EveryRowSetsColoursTransparencyBoxesAndStyles)
{
    // Expected result of one preset: clock and back colours, the Default box every panel must end
    // with, and the style wanted on the panels other than the clock.
    struct Row {
        COLORREF crClock, crBack;
        bool bDefault;
        int eOther;
    };
    const Row rows[] = {
        {0x800000, 0x300000, true, AppearanceStyleSolid},    {0x003800, 0x002400, true, AppearanceStyleSolid},
        {0x4B4B4B, 0x242424, true, AppearanceStyleSolid},    {0x800000, 0x300000, false, AppearanceStyleOutline},
        {0x4B4B4B, 0x242424, false, AppearanceStyleOutline}, {0x000080, 0x000030, true, AppearanceStyleShadow},
        {0x006060, 0x003030, true, AppearanceStyleShadow},   {0x800000, 0x300000, true, AppearanceStyleShadow},
    };
    ASSERT_EQ(GetAppearancePresets().size(), 8u);
    for (int n = 0; n < 8; ++n) {
        CAppearanceSettings a;
        // These values are ones no preset produces, so the checks below can only pass if the
        // preset overwrites them.
        a.m_nAlpha = 7;
        a.m_nColourText = 1;
        for (int nPanel = 0; nPanel < kAppearancePanels; ++nPanel) {
            // Each panel starts with the Default box opposite to the expected one, so the check on
            // bDefaultAlpha fails unless the preset sets it; 33 is a marker for the untouched own
            // alpha.
            AppearancePanelLayer(a, nPanel) = {AppearanceStyleSolid, !rows[n].bDefault, 33};
        }
        ASSERT_TRUE(ApplyAppearancePreset(a, n));
        EXPECT_EQ(a.m_nColourClock, rows[n].crClock) << "preset " << n + 1;
        EXPECT_EQ(a.m_nColourBack, rows[n].crBack) << "preset " << n + 1;
        // These three results are the same for every preset, so they are checked against constants
        // rather than the row.
        EXPECT_EQ(a.m_nColourText, 0xF0FBFFU);
        EXPECT_EQ(a.m_nAlpha, 180);
        EXPECT_EQ(a.m_clock.eStyle, AppearanceStyle3D);
        for (int nPanel = 0; nPanel < kAppearancePanels; ++nPanel) {
            const CAppearanceLayer& layer = AppearancePanelLayer(a, nPanel);
            EXPECT_EQ(layer.bDefaultAlpha, rows[n].bDefault);
            EXPECT_EQ(layer.nAlpha, 33); // own opacities stay
            // The clock's style was already checked as 3D above, so the row's style does not apply
            // to it.
            if (nPanel == AppearancePanelClock) continue;
            // The aurora box has no "Outline": it keeps its style.
            const int eWant = nPanel == AppearancePanelAurora && rows[n].eOther == AppearanceStyleOutline
                                  ? AppearanceStyleSolid
                                  : rows[n].eOther;
            // Example: index 3 asks for Outline, so the aurora panel is expected to keep the Solid
            // it was given before the preset.
            EXPECT_EQ(layer.eStyle, eWant) << "preset " << n + 1 << " panel " << nPanel;
        }
    }
    CAppearanceSettings a;
    const CAppearanceSettings before = a;
    // Indexes outside 0..7 return false and change nothing, as the comparison with the untouched
    // copy shows.
    EXPECT_FALSE(ApplyAppearancePreset(a, 8));
    EXPECT_FALSE(ApplyAppearancePreset(a, -1));
    EXPECT_EQ(a, before);
}

TEST(AppearancePresets, StyleBoxesAndWhatAStyleLeavesEnabled)
{
    // Copies the range into a vector so gtest can compare and print it.
    auto styles = [](int nPanel) {
        std::vector<int> an;
        for (int e : AppearancePanelStyles(nPanel))
            an.push_back(e);
        return an;
    };
    // The values are style enum values: 0 is "3D" and 3 is "Shadow". The clock offers all four,
    // the aurora only 2 and 3, and the three other panels 1 to 3.
    EXPECT_EQ(styles(AppearancePanelClock), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(styles(AppearancePanelAurora), (std::vector<int>{2, 3}));
    for (int nPanel : {AppearancePanelMoon, AppearancePanelSpaceWx, AppearancePanelSunrise})
        EXPECT_EQ(styles(nPanel), (std::vector<int>{1, 2, 3}));
    EXPECT_STREQ(AppearanceStyleName(0), "3D");
    EXPECT_STREQ(AppearanceStyleName(3), "Shadow");

    // Only "Solid" lets the "Default" box and, with it clear, the own slider work.
    for (int e = 0; e < 4; ++e) {
        EXPECT_EQ(IsDefaultAlphaEditable(e), e == AppearanceStyleSolid);
        // With the Default box set, the own slider is never editable, whatever the style.
        EXPECT_FALSE(IsOwnAlphaEditable(e, true));
        EXPECT_EQ(IsOwnAlphaEditable(e, false), e == AppearanceStyleSolid);
    }
}

// The size sliders move through their options' ranges.
TEST(AppearancePresets, SizeSlidersFollowTheirFormulas)
{
    // Ranges are looked up by option name; FromSlider maps a slider position to the stored value
    // and ToSlider maps it back.
    const SOptionRange& clock = COptions::Range("m_standard.nClockZoom");
    const SOptionRange& space = COptions::Range("m_space.nZoom");
    EXPECT_EQ(clock.FromSlider(5), 100);
    // The clock pairs fit value = 50 + 10 × position, so 159 maps to (159 − 50) / 10 = 10.9,
    // truncated to 10.
    EXPECT_EQ(clock.FromSlider(25), 300);
    EXPECT_EQ(clock.ToSlider(100), 5);
    EXPECT_EQ(clock.ToSlider(159), 10); // integer division
    EXPECT_EQ(space.FromSlider(3), 60);
    EXPECT_EQ(space.ToSlider(250), 22);
}

// Every channel is a multiple of 51, which gives six levels per channel and 6³ = 216 colours;
// leaving out black gives 215.
TEST(AppearancePresets, WebSafePaletteHas215ColoursInBandsWithoutBlack)
{
    const auto& ar = GetWebSafeColours();
    // A set makes duplicates collapse, so the size check also shows that no colour repeats.
    const std::set<COLORREF> distinct(ar.begin(), ar.end());
    EXPECT_EQ(distinct.size(), 215u);
    EXPECT_EQ(distinct.count(0), 0u);
    for (COLORREF c : ar)
        for (int v : {GetRValue(c), GetGValue(c), GetBValue(c)})
            EXPECT_EQ(v % 51, 0);
    // First band: red 204 then 255 at green 255, blue rising then falling.
    EXPECT_EQ(ar[0], MakeColorRef(204, 255, 0));
    EXPECT_EQ(ar[5], MakeColorRef(204, 255, 255));
    EXPECT_EQ(ar[6], MakeColorRef(255, 255, 255));
    EXPECT_EQ(ar[11], MakeColorRef(255, 255, 0));
    EXPECT_EQ(ar[12], MakeColorRef(204, 204, 0));
    // Second band starts at green 0 with red 102.
    EXPECT_EQ(ar[72], MakeColorRef(102, 0, 0));
    // Each green level takes 12 entries (two red values × six blue values), so a band of six green
    // levels spans 72 and bands start at 0, 72 and 144; ar[78] is six past the band start, where
    // the second red value begins with blue 255, as at ar[6].
    EXPECT_EQ(ar[78], MakeColorRef(153, 0, 255));
    // Third band: red 0 and 51 from green 255 down; black is left out at the end.
    EXPECT_EQ(ar[144], MakeColorRef(0, 255, 0));
    // Index 204 = 144 + 5 × 12 is the last green level, whose first entry would be black; with
    // black omitted, blue starts at 51 and the band ends at 214, one entry short.
    EXPECT_EQ(ar[204], MakeColorRef(0, 0, 51));
    EXPECT_EQ(ar[209], MakeColorRef(51, 0, 255));
    EXPECT_EQ(ar[214], MakeColorRef(51, 0, 0));
}

TEST(AppearancePresets, SegmentFontsOfTheClockMenu)
{
    const auto fonts = GetSegmentFonts();
    // pszShown is the menu text and pszFamily the font family name.
    ASSERT_EQ(fonts.size(), 8u);
    EXPECT_STREQ(fonts[0].pszShown, "14 Segment Classic");
    EXPECT_STREQ(fonts[0].pszFamily, "DSEG14 Classic");
    EXPECT_STREQ(fonts[7].pszFamily, "DSEG7 Modern Mini");
}
