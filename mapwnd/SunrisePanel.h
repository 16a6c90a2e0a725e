#pragma once
// The sunrise and sunset panel of the flat map: the times of sunrise and
// sunset at home and, within ten hours of either, how long ago it was or how
// long there is still to go. Before six hours past sunrise it reads sunrise,
// sunset; later sunset, then the next day's sunrise.
//
// The texts are a pure function of the drawing time, the time base and the
// place (ComputeSunrisePanelTexts), built on the same sunrise and sunset
// times as the station tiles (CTerravaneWnd::GetSunriseString and
// GetSunsetString over GetSunEventSeconds). The panel keeps its texts for a
// drawing time, its formats for a size, and each item's layout for a text,
// and draws onto any render target. UI thread only.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "mapwnd/PanelShadow.h"
#include "platform/gfx/RenderTarget.h"
#include "platform/gfx/Text.h"

class CTerravaneWnd;

struct CSunrisePanelTexts {
    std::string strRiseTime, strSetTime;   // "06:15", "06:15z", or the 8-character placeholder
    std::string strRiseLabel, strSetLabel; // "Sunrise -1h15m", "Sunset", ...
    bool bNextSunrise = false;             // the next day's sunrise is shown (sunset first)
};

// One sun event as GetSunriseString or GetSunsetString gives it.
struct CSunEvent {
    int nSeconds = 0;    // of the day; 86400 more for the next day's
    int nStatus = -1;    // 2: the event happens (SUN_EVENT), ...
    std::string strText; // "HH:MM:SS" or the placeholder
};

// The sunrise and sunset of the day of t at a place, and the next day's
// sunrise (its seconds counted from this day's midnight).
void GetSunEvents(std::int64_t t, bool bUTC, double dLatDeg, double dLonDeg, CSunEvent& rise, CSunEvent& set,
                  CSunEvent& nextRise);

// The panel's four texts for the second of the day nNow (-1: none can be
// formed, which gives empty times and the plain labels).
CSunrisePanelTexts ComposeSunrisePanelTexts(int nNow, const CSunEvent& rise, const CSunEvent& set,
                                            const CSunEvent& nextRise, bool bUTC);

// Both steps for the drawing time t at a place.
CSunrisePanelTexts ComputeSunrisePanelTexts(std::int64_t t, bool bUTC, double dLatDeg, double dLonDeg);

// Box geometry of the panel for the measured texts (all in DIPs).
struct CSunrisePanelBox {
    float fLeft = 0.f, fTop = 0.f, fWidth = 0.f, fHeight = 0.f, fRadius = 0.f;
    float fPad = 0.f, fColumn = 0.f, fLabelHeight = 0.f;
};

class CSunrisePanel {
public:
    void Draw(CTerravaneWnd& wnd, gfx::CRenderTarget& rt);

    const CSunrisePanelTexts& GetTexts() const { return m_texts; }
    const CSunrisePanelBox& GetBox() const { return m_box; }
    float GetTimeSize() const { return m_fTimeSize; }
    float GetLabelSize() const { return m_fLabelSize; }
    int GetTextBuilds() const { return m_nTextBuilds; }

    // Font sizes for a visible height and the panel's zoom (m_sunrise.nZoom).
    static void CalcSizes(float fVisibleHeight, int nZoom, float& fTimeSize, float& fLabelSize);

private:
    void Rebuild(bool bUTC);

    // Formats and measurements.
    float m_fTimeSize = 0.f, m_fLabelSize = 0.f;
    bool m_bFormatUTC = false;
    std::unique_ptr<gfx::CTextFormat> m_pTimeFormat, m_pLabelFormat;
    float m_fTimeW = 0.f, m_fTimeH = 0.f, m_fLabelW = 0.f, m_fLabelH = 0.f;
    std::array<std::unique_ptr<gfx::CTextLayout>, 4> m_apLayouts;

    // Text cache.
    std::int64_t m_tTexts = 0;
    bool m_bTextsUTC = false;
    bool m_bTextsValid = false;
    CSunrisePanelTexts m_texts;
    int m_nTextBuilds = 0;

    CSunrisePanelBox m_box;
    CPanelShadow m_shadow;
    COutlinedTextStyles m_outlined;
};

// Installs the panel into the window's frame layers.
void InstallSunrisePanel(CTerravaneWnd& wnd);
