#pragma once
// The cursor information of the flat map: for the point under the cursor a
// small box (sunrise and sunset there with their countdowns, the point's
// Maidenhead locator, the short- and long-path bearing and distance from the
// centre station) and the short and long great-circle paths from the centre
// station through the point. Full strength while the cursor moves, faded from
// 4 s after it stops, gone 4 s later (the window's mouse timers); nothing
// while the map is dragged.
//
// The texts and the path points are pure functions below; the layer draws
// onto any render target from the window's state. UI thread only.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mapwnd/Greylines.h"
#include "mapwnd/PanelShadow.h"
#include "platform/gfx/Brush.h"
#include "platform/gfx/RenderTarget.h"
#include "platform/gfx/Text.h"

class CTerravaneWnd;

struct CMouseInfoTexts {
    std::string strRise, strSet;           // "↑ 06:15", "↓ 18:30", or the placeholder of the day
    std::string strRiseCount, strSetCount; // "(-45m)", "(+2h05m)", or empty
    bool bNextSunrise = false;             // the next day's sunrise: sunset is listed first
    std::string strLocator;                // "□ IO91wm"
};

struct CSunEvent;

// Sunrise and sunset lines for the second of the day nNow (-1: no countdowns)
// from the day's events and the next day's sunrise (GetSunEvents).
void ComposeMouseInfoSunTexts(int nNow, const CSunEvent& rise, const CSunEvent& set, const CSunEvent& nextRise,
                              CMouseInfoTexts& texts);

// Sunrise, sunset and locator texts of a point at drawing time t.
CMouseInfoTexts ComputeMouseInfoTexts(std::int64_t t, bool bUTC, double dLatDeg, double dLonDeg);

// "SP 045°  1,234km" (short path) or "LP ..." (long path).
std::string MouseInfoPathLine(bool bLongPath, double dBearingDeg, double dKm, bool bMetric);

// The distances along a path of dKm: 0, 10, 20 ... km, the last held to at
// most dKm; n = trunc(dKm / 10 + 1) of them (none for a distance that is not
// a finite number of 0 or more).
void MousePathDistances(double dKm, std::vector<float>& afDistKm);

// The long path's length for a short path of dKm (a sphere of 6378 km).
constexpr double kMouseCircumferenceKm = 40074.1558891914;

class CMouseInfo {
public:
    void Draw(CTerravaneWnd& wnd, gfx::CRenderTarget& rt);

    const CMouseInfoTexts& GetTexts() const { return m_texts; }
    const std::vector<std::string>& GetPathLines() const { return m_astrPathLines; }
    // The box of the last paint (empty when none was drawn) and the points of
    // the runs stroked (tests).
    gfx::RectF GetBox() const { return m_rcBox; }
    size_t GetStrokedRuns() const { return m_nRuns; }
    double GetLastBearing() const { return m_dBearing; }
    double GetLastDistanceKm() const { return m_dKm; }

private:
    void UpdateFormats(float fMapHeight);
    void DrawPath(CTerravaneWnd& wnd, gfx::CRenderTarget& rt, double dBearing, double dKm, const gfx::CBrush& brLight,
                  const gfx::CBrush& brDark);
    const gfx::CTextLayout& Layout(size_t nSlot, const std::string& strText, const gfx::CTextFormat& format);

    float m_fLargeSize = 0.f;
    std::unique_ptr<gfx::CTextFormat> m_pLarge, m_pSmall;
    float m_fW1 = 0.f, m_fH1 = 0.f, m_fO1 = 0.f, m_fW2 = 0.f, m_fH2 = 0.f, m_fO2 = 0.f;
    std::array<std::unique_ptr<gfx::CTextLayout>, 8> m_apLayouts;
    std::unique_ptr<gfx::CStrokeStyle> m_pDash;
    std::vector<float> m_afDist;
    std::vector<gfx::PointF> m_aRun;
    std::vector<gfx::PointF> m_aSimpleOut;
    CMouseInfoTexts m_texts;
    std::vector<std::string> m_astrPathLines;
    gfx::RectF m_rcBox;
    size_t m_nRuns = 0;
    double m_dBearing = 0.0, m_dKm = 0.0;
    CPanelShadow m_shadow;
};

void InstallMouseInfo(CTerravaneWnd& wnd);
