#pragma once
// The clock panel of the flat map: a rounded panel centred at the bottom of
// the visible map showing the local time, UTC, or both side by side, with
// optional seconds, date and captions, in the default monospaced font or a
// font the user chose (system fonts, or the private segment fonts whose
// family names begin with "DSEG"), in the styles "3D", "Outline", "Solid"
// and "Shadow".
//
// The row texts are a pure function of the display time and the options
// (ComputeClockRows); formats and measurements are made once per font, size
// and option set; the bitmap styles reuse their time layout until its text
// changes. Draws onto any render target. UI thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mapwnd/LightingEffect.h"
#include "mapwnd/MapViewport.h"
#include "mapwnd/PanelShadow.h"
#include "platform/gfx/RenderTarget.h"
#include "platform/gfx/Text.h"

class CAppearanceSettings;
class COptions;
class CTerravaneWnd;
struct TIME_ZONE_INFORMATION;

// The default panel's families (also used for an empty chosen name).
inline constexpr const char* kClockDefaultFamilies = "Consolas,Lucida console,Courier New";
// The installed family the default panel is drawn with: "Consolas" where it
// exists, else the family fontconfig gives for the list (the name the
// dialogs show for the default).
std::string GetInstalledClockFamily();

// One row of the panel.
struct CClockRow {
    bool bUTC = false;
    std::string strCaption; // zone name or "UTC" (may be empty)
    std::string strDate;    // "05-Mar-2024  Tuesday"
    std::string strTime;    // "HH:MM", or "HH:MM:SS" as one text for a chosen font
    std::string strSeconds; // ":SS" on the default panel with seconds, else empty
};

// The local time of a UTC instant under a Windows time-zone record (its
// yearly daylight rule included): false when the record cannot convert it.
// pnBiasMinutes receives UTC - local in minutes.
bool ConvertWithTimeZone(const TIME_ZONE_INFORMATION& tzi, std::int64_t tUtc, std::int64_t* ptLocal,
                         int* pnBiasMinutes);

// The rows (one, or local and UTC for the dual clock) for display time t.
// bOffset: the time-offset is in use (the local row then shows the
// computer's own local time). bOneText: the time and seconds as one text
// (the chosen-font panel). An instant the calendar cannot form gives no rows.
std::vector<CClockRow> ComputeClockRows(std::int64_t t, const COptions& o, bool bOffset, bool bOneText);

// The outline of the lit clock's captions, which stand on the map: the
// panel background colour when the clock colour stands out from it by the
// least contrast of text, else black or white, whichever stands out more.
gfx::ColorF ClockCaptionOutline(const CAppearanceSettings& ap);

class CClockPanel {
public:
    void Draw(CTerravaneWnd& wnd, gfx::CRenderTarget& rt);

    // The area the panel covered at its last draw, shadows included (empty
    // when it was not drawn): the tick repaints just this when only the
    // seconds change.
    const CMapRect& GetBounds() const { return m_rcBounds; }
    const std::vector<CClockRow>& GetRows() const { return m_aRows; }
    int GetRebuilds() const { return m_nRebuilds; }
    float GetTimeFontSize() const { return m_fTimeSize; }
    // Drops formats, measurements and bitmaps (device loss).
    void Reset();

private:
    struct Record {
        gfx::TextMetrics metrics;
        gfx::OverhangMetrics overhang;
        float fInkTop = 0.f, fInkBottom = 0.f, fInkHeight = 0.f;
        void Measure(const gfx::CTextLayout& layout);
        float InkRight() const { return metrics.layoutWidth + overhang.right; }
    };
    void Rebuild(const std::string& strFamilies, bool bSegment, bool bSeconds, int nWeight, std::int64_t t,
                 const COptions& o, bool bChosen);
    char WidestDigit(const std::string& strFamilies);
    void DrawRow(CTerravaneWnd& wnd, gfx::CRenderTarget& rt, const CClockRow& row, float fLeft, float fTop,
                 size_t nRow);

    // The layout key.
    float m_fTimeSize = 0.f;
    int m_nWeight = 0;
    bool m_bSegment = false, m_bSeconds = false, m_bChosen = false;
    std::string m_strFamilies;
    int m_nLastHourMinute = -1; // chosen system fonts measure the current time
    bool m_bDseg7 = false, m_bDseg14 = false;

    std::unique_ptr<gfx::CTextFormat> m_pTime, m_pSeconds, m_pCaption;
    Record m_time, m_seconds, m_caption, m_digits;
    std::map<std::string, char> m_mapWidestDigit;
    int m_nRebuilds = 0;

    // Per draw.
    float m_fM = 0.f, m_fG = 0.f, m_fP = 0.f, m_fQ = 0.f;
    bool m_bTopLine = false, m_bBottomLine = false;
    std::vector<CClockRow> m_aRows;
    CMapRect m_rcBounds;

    // The bitmap styles: their time layouts, one effect per row.
    std::vector<std::unique_ptr<gfx::CTextLayout>> m_apTimeLayouts;
    CLightingEffect m_lighting[2];
    // The 3D style keeps its lit pictures by what they show (the text and
    // all that shapes its pixels): a row whose key is unchanged, and any of
    // the sixty seconds seen before, are drawn again without being drawn off
    // screen and lit anew.
    std::string m_astrLitKey[2];
    // The default panel's seconds: all but the one drawn last are kept
    // packed (60 x ~70 KB whole at 1920x1080).
    std::map<std::string, CLightingEffect> m_mapLitSeconds;
    std::string m_strLastSecondsKey;
    CPanelShadow m_shadow[2];
};

void InstallClockPanel(CTerravaneWnd& wnd);
