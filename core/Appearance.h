#pragma once
// The colours and background styles of the map's information panels for the
// current layout, kept in "Appearance_%d.xml" in the data folder.
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/Options.h"

// Background style of a panel, under the labels the appearance dialog uses.
enum EAppearanceStyle : int {
    AppearanceStyle3D = 0,      // "3D"
    AppearanceStyleOutline = 1, // "Outline"
    AppearanceStyleSolid = 2,   // "Solid"
    AppearanceStyleShadow = 3,  // "Shadow"
};

struct CAppearanceLayer {
    int eStyle = AppearanceStyleSolid;
    bool bDefaultAlpha = true; // use the shared opacity m_nAlpha
    int nAlpha = 180;          // own opacity, 0..255

    bool operator==(const CAppearanceLayer&) const = default;
};

// A colour as four floats 0..1 (red, green, blue, alpha), ready for drawing.
struct CColourF {
    float r = 0.0F;
    float g = 0.0F;
    float b = 0.0F;
    float a = 0.0F;

    bool operator==(const CColourF&) const = default;
};

class CAppearanceSettings {
public:
    void SetDefaults();
    // Loads layout n's file. Without a file (or with one that cannot be
    // parsed, which is kept as "<name>.bad") the shared colours come from the
    // options of the same layout, which the caller has loaded just before.
    // Returns true when a file was read.
    bool Load(int nLayout, const COptions& options);
    bool Save(int nLayout) const;
    bool LoadFile(const std::filesystem::path& path, const COptions& options);
    bool SaveFile(const std::filesystem::path& path) const;
    static std::filesystem::path GetAppearancePath(int nLayout);

    // The background colour of a panel with the given style and opacities.
    CColourF GetD2DColour(int eStyle, bool bDefaultAlpha, int nAlpha) const;
    CColourF GetD2DColour(const CAppearanceLayer& layer) const
    {
        return GetD2DColour(layer.eStyle, layer.bDefaultAlpha, layer.nAlpha);
    }

    COLORREF GetBackColour() const { return m_nColourBack; }
    COLORREF GetTextColour() const { return m_nColourText; }
    COLORREF GetClockColour() const { return m_nColourClock; }

    // A COLORREF (0x00BBGGRR) and an opacity 0..255 as floats 0..1.
    static CColourF ToColourF(COLORREF colour, int nAlpha = 255);

    bool operator==(const CAppearanceSettings&) const = default;

    int m_nAlpha = 180;
    COLORREF m_nColourBack = 0x300000;
    COLORREF m_nColourClock = 0x800000;
    COLORREF m_nColourText = 0xF0FBFF;
    CAppearanceLayer m_aurora;
    CAppearanceLayer m_clock{AppearanceStyle3D, true, 180};
    CAppearanceLayer m_moon;
    CAppearanceLayer m_spaceWx;
    CAppearanceLayer m_sunrise;
};
