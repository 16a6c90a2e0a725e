#pragma once
// What the appearance dialog does to the appearance record without a window:
// the eight presets, the styles each panel's style box offers, which controls
// a style leaves enabled, the size sliders' formulas and the 215 web-safe
// colours of the colour buttons' palette. Pure functions of values handed in.
#include <array>
#include <span>
#include <string>

#include "core/Appearance.h"

// The five panels whose style the dialog edits, in the dialog's order.
enum EAppearancePanel : int {
    AppearancePanelAurora = 0,
    AppearancePanelClock = 1,
    AppearancePanelMoon = 2,
    AppearancePanelSpaceWx = 3,
    AppearancePanelSunrise = 4,
};
constexpr int kAppearancePanels = 5;

// The panel's record in the appearance.
CAppearanceLayer& AppearancePanelLayer(CAppearanceSettings& appearance, int nPanel);
const CAppearanceLayer& AppearancePanelLayer(const CAppearanceSettings& appearance, int nPanel);

// The styles the panel's box offers, in the order they are listed: the
// clock all four, the aurora "Solid" and "Shadow", the others "Outline",
// "Solid" and "Shadow".
std::span<const int> AppearancePanelStyles(int nPanel);
bool AppearancePanelOffersStyle(int nPanel, int eStyle);
// The label of a style ("3D", "Outline", "Solid", "Shadow").
const char* AppearanceStyleName(int eStyle);

// A panel's "Default" box is enabled only with the "Solid" style, and its own
// transparency slider only with "Solid" while the box is clear.
constexpr bool IsDefaultAlphaEditable(int eStyle)
{
    return eStyle == AppearanceStyleSolid;
}
constexpr bool IsOwnAlphaEditable(int eStyle, bool bDefaultAlpha)
{
    return eStyle == AppearanceStyleSolid && !bDefaultAlpha;
}

struct SAppearancePreset {
    COLORREF crClock;
    COLORREF crBack;
    COLORREF crText;
    int nAlpha;         // the shared transparency
    bool bDefaultAlpha; // the five "Default" boxes
    int eClockStyle;
    int eOtherStyle; // the other four panels, where their box offers it
};
constexpr int kAppearancePresets = 8;
std::span<const SAppearancePreset> GetAppearancePresets();

// Preset n (0..7): the three colours, the shared transparency, the five
// "Default" flags, the clock's style and the other panels' style (a panel
// whose box does not offer it keeps its own). Own opacities stay. Returns
// false for an index out of range (nothing changes).
bool ApplyAppearancePreset(CAppearanceSettings& appearance, int nPreset);

// The colours the colour buttons offer as "Default".
constexpr COLORREF kDefaultClockColour = 0x800000;
constexpr COLORREF kDefaultTextColour = 0x800000;
constexpr COLORREF kDefaultBackColour = 0xF0FBFF;

// The 215 web-safe colours (every red, green and blue of 0, 51 ... 255 but
// black) in the palette's order: three bands by pairs of red levels (204
// and 255 with green falling, 102 and 153 with green rising, 0 and 51 with
// green falling); at each green the lower red with blue rising, then the
// higher red with blue falling.
constexpr int kWebSafeColours = 215;
constexpr int kWebSafeColumns = 16;
const std::array<COLORREF, kWebSafeColours>& GetWebSafeColours();

// The segment fonts of the clock font menu: shown name and family name.
struct SSegmentFont {
    const char* pszShown;
    const char* pszFamily;
};
std::span<const SSegmentFont> GetSegmentFonts();
