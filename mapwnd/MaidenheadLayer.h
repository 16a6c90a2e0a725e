#pragma once
// The Maidenhead grid over the flat map: fields (20 x 10 degrees, "AA".."RR"),
// squares (2 x 1 degrees, "00".."99") and subsquares (5' x 2.5', "AA".."XX"),
// each level with its own line width and labels, a finer level shown only
// when its labels would be at least 6 DIPs high. The grey levels follow the
// shade option (0..100).
//
// Style objects and text layouts are cached per level and rebuilt when the
// shade, the zoom, the viewport or the centre changes. UI thread only.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mapwnd/LayerView.h"
#include "platform/gfx/RenderTarget.h"

// An RGB colour value 0x00BBGGRR blended from (r1, g1, b1) towards
// (r2, g2, b2) by nPercent (clamped to 0..100), channels rounded half away
// from zero.
uint32_t BlendColour(int nPercent, int r1, int g1, int b1, int r2, int g2, int b2);

class CMaidenheadLayer {
public:
    enum { FIELD, SQUARE, SUBSQUARE, LEVELS };

    struct CLevel {
        // Fixed.
        int nRowsPerTurn = 18; // rows from the south pole to the north pole
        int nColsPerTurn = 18; // columns once round
        int nLabelMod = 18;
        char cLabelBase = 'A';
        float fSizeFactor = 0.35f;
        int nStretch = 7;
        float fLineWidth = 1.5f;
        // Made by the cache.
        bool bValid = false;
        bool bShown = false;
        float fLabelSize = 0.0f;
        int nLabelAlpha = 255;
        uint32_t clrLabel = 0;
        uint32_t clrLine = 0;
        std::unique_ptr<gfx::CTextFormat> pFormat;
        gfx::CSolidColorBrush brLabel;
        gfx::CSolidColorBrush brLine;
        struct CCachedLayout {
            std::unique_ptr<gfx::CTextLayout> pLayout;
            float fSize = 0.0f;
            float fWidth = 0.0f, fHeight = 0.0f, fLeft = 0.0f, fTop = 0.0f;
        };
        std::map<std::string, CCachedLayout> layouts;

        double LatStep() const { return 180.0 / nRowsPerTurn; }
        double LonStep() const { return 360.0 / nColsPerTurn; }
    };

    CMaidenheadLayer();

    // fStripBottom: the bottom of the time-zone clocks along the top of the
    // map (0: none); a label that would stand among them is moved down below
    // them, so that the two do not run through each other.
    void Draw(gfx::CRenderTarget& rt, const CLayerView& view, int nShade, float fStripBottom = 0.0f);
    // Checks the cache keys and rebuilds the style objects of invalid levels.
    void UpdateGridCache(const CLayerView& view, int nShade);

    const CLevel& GetLevel(int n) const { return m_aLevels[static_cast<size_t>(n)]; }
    // The label of a cell (columns from -180 eastward, rows from -90 northward).
    static std::string CellLabel(const CLevel& level, int nColumn, int nRow);

private:
    struct CKeys {
        int nShade = -1;
        int nZoom = 0;
        CMapRect rc;
        double dCentreLat = 0.0, dCentreLon = 0.0;
        bool operator==(const CKeys&) const = default;
    };
    CKeys m_keys;
    bool m_bKeys = false;
    std::array<CLevel, LEVELS> m_aLevels;
    std::array<gfx::CPathGeometry, LEVELS> m_aGeometry;
    std::vector<uint8_t> m_abRow, m_abCol;
};
