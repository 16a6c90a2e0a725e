#pragma once
// The map's live-weather drawing: the aurora layer (the OVATION forecast as a
// translucent green-to-red ramp over the flat map) with its legend, and the
// space-weather panel (solar flux, regions, sunspots, A and K, Dst) at the
// bottom left. Both read the main frame's values through GetFrameWeather()
// on the UI thread and draw onto any render target.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Brush.h"
#include "platform/gfx/RenderTarget.h"
#include "platform/gfx/Text.h"

class CTerravaneWnd;
struct CAuroraCopy;
class CSpaceWeather;

// The frame's values (null without a frame); set by the frame, read while
// drawing.
struct CFrameWeather {
    const CAuroraCopy* pAurora = nullptr;
    const CSpaceWeather* pSpaceWeather = nullptr;
};
CFrameWeather& GetFrameWeather();

class CAuroraLayer {
public:
    static constexpr int kRampSize = 1000;
    using Ramp = std::array<std::uint32_t, kRampSize>;

    // The colour ramp for an alpha level: entry i for i tenths of a percent,
    // straight ARGB (alpha in the high byte); entry 0 transparent.
    static Ramp BuildRamp(int nLevel);
    // The same premultiplied, as the drawing layer's pixels are.
    static std::uint32_t Premultiply(std::uint32_t nArgb);

    // The overlay's pixels for a world image of W x H (top row north, column
    // 0 at 180 degrees west), premultiplied; returns the largest probability
    // drawn. Latitudes within about 19 degrees of the equator stay clear.
    int ComputePixels(const CAuroraCopy& aurora, bool bNorth, bool bSouth, int nLevel, std::uint32_t nWidth,
                      std::uint32_t nHeight, std::vector<std::uint32_t>& aPixels);

    // The background layer and the legend panel.
    void Draw(CTerravaneWnd& wnd, gfx::CRenderTarget& rt);
    void DrawLegend(CTerravaneWnd& wnd, gfx::CRenderTarget& rt);
    int GetLargest() const { return m_nLargest; }
    int GetPixelBuilds() const { return m_nBuilds; }

    // "For 2024-05-01 12:30:00 (UTC)" of "2024-05-01T12:30:00Z".
    static std::string ForecastText(const std::string& strForecastTime);
    // Why the legend has no forecast, or no newer one than it shows: the
    // last aurora download failed (since when, the reason); empty when it
    // did not.
    static std::vector<std::string> StatusLines(const CAuroraCopy& aurora, std::int64_t tNow);

    static void Install(CTerravaneWnd& wnd);

private:
    Ramp m_ramp{};
    int m_nRampLevel = -1;
    std::vector<std::uint32_t> m_aPixels;
    std::uint32_t m_nWidth = 0, m_nHeight = 0;
    int m_nUpdates = -1;
    bool m_bNorth = false, m_bSouth = false;
    int m_nLargest = 0;
    int m_nBuilds = 0;
    gfx::CBitmap m_overlay;
    // Legend.
    float m_fFontSize = 0.f;
    std::unique_ptr<gfx::CTextFormat> m_pMain, m_pTitle;
};

class CSpaceWeatherPanel {
public:
    // The five lines of the panel ("-1" shown as "-").
    static std::vector<std::string> Lines(const CSpaceWeather* pValues);
    // The lines below them while values are missing because their last
    // download failed (no data, since when, the reason); none otherwise.
    static std::vector<std::string> StatusLines(const CSpaceWeather* pValues, std::int64_t tNow);
    void Draw(CTerravaneWnd& wnd, gfx::CRenderTarget& rt);
    static void Install(CTerravaneWnd& wnd);

private:
    float m_fFontSize = 0.f;
    std::unique_ptr<gfx::CTextFormat> m_pFormat;
    std::array<std::unique_ptr<gfx::CTextLayout>, 12> m_apLayouts;
};

void InstallWeatherLayers(CTerravaneWnd& wnd);
