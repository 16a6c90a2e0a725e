/*
 * Holds the appearance dialog's fixed tables (presets and segment fonts) and the functions that
 * edit the appearance record with them. AppearancePanelLayer maps a panel index to that panel's
 * layer. ApplyAppearancePreset walks every panel through AppearancePanelLayer and checks each new
 * style with AppearancePanelOffersStyle, which scans the list from AppearancePanelStyles. The
 * web-safe palette is built by MakeWebSafeColours on the first request and then shared by
 * reference.
 */
#include "core/AppearancePresets.h"

#include "core/ControlRules.h"

namespace {

constexpr int kStylesClock[] = {AppearanceStyle3D, AppearanceStyleOutline, AppearanceStyleSolid, AppearanceStyleShadow};
constexpr int kStylesAurora[] = {AppearanceStyleSolid, AppearanceStyleShadow};
constexpr int kStylesOther[] = {AppearanceStyleOutline, AppearanceStyleSolid, AppearanceStyleShadow};

constexpr SAppearancePreset kPresets[kAppearancePresets] = {
    {0x800000, 0x300000, 0xF0FBFF, 180, true, AppearanceStyle3D, AppearanceStyleSolid},
    {0x003800, 0x002400, 0xF0FBFF, 180, true, AppearanceStyle3D, AppearanceStyleSolid},
    {0x4B4B4B, 0x242424, 0xF0FBFF, 180, true, AppearanceStyle3D, AppearanceStyleSolid},
    {0x800000, 0x300000, 0xF0FBFF, 180, false, AppearanceStyle3D, AppearanceStyleOutline},
    {0x4B4B4B, 0x242424, 0xF0FBFF, 180, false, AppearanceStyle3D, AppearanceStyleOutline},
    {0x000080, 0x000030, 0xF0FBFF, 180, true, AppearanceStyle3D, AppearanceStyleShadow},
    {0x006060, 0x003030, 0xF0FBFF, 180, true, AppearanceStyle3D, AppearanceStyleShadow},
    {0x800000, 0x300000, 0xF0FBFF, 180, true, AppearanceStyle3D, AppearanceStyleShadow},
};

constexpr SSegmentFont kSegmentFonts[] = {
    {"14 Segment Classic", "DSEG14 Classic"}, {"14 Segment Classic Mini", "DSEG14 Classic Mini"},
    {"14 Segment Modern", "DSEG14 Modern"},   {"14 Segment Modern Mini", "DSEG14 Modern Mini"},
    {"7 Segment Classic", "DSEG7 Classic"},   {"7 Segment Classic Mini", "DSEG7 Classic Mini"},
    {"7 Segment Modern", "DSEG7 Modern"},     {"7 Segment Modern Mini", "DSEG7 Modern Mini"},
};

std::array<COLORREF, kWebSafeColours> MakeWebSafeColours()
{
    std::array<COLORREF, kWebSafeColours> ar{};
    size_t n = 0;
    // Each call adds 72 entries, or one fewer when black falls in the band. At each of six green
    // levels it adds six blues rising on the lower red, then six blues falling on that red plus
    // 51. The very first entry is made from 204, 255, 0.
    auto band = [&](int nRedLow, bool bGreenFalling) {
        for (int i = 0; i < 6; ++i) {
            const int nGreen = bGreenFalling ? 255 - 51 * i : 51 * i;
            for (int nBlue = 0; nBlue <= 255; nBlue += 51)
                if (nRedLow || nGreen || nBlue) // no black
                    ar[n++] = MakeColorRef(nRedLow, nGreen, nBlue);
            for (int nBlue = 255; nBlue >= 0; nBlue -= 51)
                ar[n++] = MakeColorRef(nRedLow + 51, nGreen, nBlue);
        }
    };
    band(204, true);
    band(102, false);
    // Only this last band reaches black (0, 0, 0) and skips it. That gives 72 + 72 + 71 = 215
    // entries, which fills the array exactly.
    band(0, true);
    return ar;
}

} // namespace

CAppearanceLayer& AppearancePanelLayer(CAppearanceSettings& a, int nPanel)
{
    // Any index other than the first four lands on the sunrise layer, including an out-of-range
    // one.
    switch (nPanel) {
    case AppearancePanelAurora:
        return a.m_aurora;
    case AppearancePanelClock:
        return a.m_clock;
    case AppearancePanelMoon:
        return a.m_moon;
    case AppearancePanelSpaceWx:
        return a.m_spaceWx;
    default:
        return a.m_sunrise;
    }
}

const CAppearanceLayer& AppearancePanelLayer(const CAppearanceSettings& a, int nPanel)
{
    // Reuses the switch above, and the layer is handed back only as a const reference.
    return AppearancePanelLayer(const_cast<CAppearanceSettings&>(a), nPanel);
}

std::span<const int> AppearancePanelStyles(int nPanel)
{
    if (nPanel == AppearancePanelClock) return kStylesClock;
    if (nPanel == AppearancePanelAurora) return kStylesAurora;
    return kStylesOther;
}

bool AppearancePanelOffersStyle(int nPanel, int eStyle)
{
    for (int e : AppearancePanelStyles(nPanel))
        if (e == eStyle) return true;
    return false;
}

const char* AppearanceStyleName(int eStyle)
{
    switch (eStyle) {
    case AppearanceStyle3D:
        return "3D";
    case AppearanceStyleOutline:
        return "Outline";
    case AppearanceStyleSolid:
        return "Solid";
    case AppearanceStyleShadow:
        return "Shadow";
    default:
        return "";
    }
}

std::span<const SAppearancePreset> GetAppearancePresets()
{
    return kPresets;
}

bool ApplyAppearancePreset(CAppearanceSettings& a, int nPreset)
{
    if (nPreset < 0 || nPreset >= kAppearancePresets) return false;
    const SAppearancePreset& p = kPresets[nPreset];
    a.m_nColourClock = p.crClock;
    a.m_nColourBack = p.crBack;
    a.m_nColourText = p.crText;
    a.m_nAlpha = p.nAlpha;
    for (int nPanel = 0; nPanel < kAppearancePanels; ++nPanel) {
        CAppearanceLayer& layer = AppearancePanelLayer(a, nPanel);
        layer.bDefaultAlpha = p.bDefaultAlpha;
        const int eStyle = nPanel == AppearancePanelClock ? p.eClockStyle : p.eOtherStyle;
        // A style the panel does not list is skipped, and the layer keeps its own. For example,
        // preset 3 gives the clock 3D and offers Outline to the rest. The aurora's list lacks
        // Outline, so the aurora keeps its current style.
        if (AppearancePanelOffersStyle(nPanel, eStyle)) layer.eStyle = eStyle;
    }
    return true;
}

const std::array<COLORREF, kWebSafeColours>& GetWebSafeColours()
{
    // Built on the first call only; later calls return the same array.
    static const std::array<COLORREF, kWebSafeColours> ar = MakeWebSafeColours();
    return ar;
}

std::span<const SSegmentFont> GetSegmentFonts()
{
    return kSegmentFonts;
}
