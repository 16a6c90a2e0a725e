#pragma once
// The satellites layer of the flat map: up to ten "other" satellites of the
// layout's other-satellite selection and, on top of them, the tracked (main)
// satellite. Each gets its footprint (the area that sees it above the
// horizon), optionally its ground track with the part visible from home
// emphasised and direction arrows, an icon and its name; the main satellite
// can add the status lines (range, azimuth, elevation, tilt, time to the
// next rise) and publishes its tracking text when that text changes.
//
// UI thread only. The layer never propagates the shared catalogue: each
// paint brings the private definitions it draws up to date, taking
// g_csSatellites only while it looks a satellite up and copies it (a copy
// that already holds the same element set keeps its orbit and caches), so
// the Background worker may replace the catalogue while the layer draws.
// A repaint within the same second with nothing else changed draws the kept
// picture of the last paint. Lines, footprint fills and the laying of the
// kept picture over the frame go straight into pixels where the targets give
// them, shared with a worker thread of the layer's own (asleep between
// paints, ended with the layer): lines and fills are turned into runs of
// pixels as they come, then the picture is drawn and laid over the frame
// block by block, icons and texts in their places among them. A satellite
// whose elements are invalid or have decayed is skipped (logged once per
// element set); nothing it does ends the program and no NaN reaches the
// drawing.
//
// The geometry (projection, footprint outlines and fills, track step) is
// pure arithmetic on values handed in, so it is tested without a window.
#include <array>
#include <memory>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "astro/GroundTrack.h"
#include "astro/SatelliteDefn.h"
#include "core/TrackingText.h"
#include "mapwnd/MapViewport.h"
#include "platform/gfx/Gfx.h"
#include "platform/gfx/LineRaster.h"

class CSatelliteDefnList;
class CTerravaneWnd;
namespace gfx {
class CPixelWork;
}

// Where the layer takes its satellites from: the catalogue and the tracked
// satellite, both guarded by g_csSatellites. Null pointers draw nothing.
struct CSatelliteSource {
    const CSatelliteDefnList* pCatalogue = nullptr;
    const CSatelliteDefn* pMain = nullptr;
};
// The application's catalogue and tracked satellite, filled at start-up;
// the layer installed into every map window reads it at each paint.
CSatelliteSource& TheMapSatelliteSource();

// The flat map's point mapping of this layer: map rectangle and viewport.
// Unzoomed, no centre longitude is applied (callers take it off first).
struct CSatelliteProjection {
    CViewport vp;
    CMapRect rc;

    // y and x of a point; zoomed, false (outputs untouched) when the point
    // lies outside the viewport's latitudes or in none of its segments.
    bool ToPoint(double dLatDeg, double dLonDeg, double& y, double& x) const;
    // The same with the latitude clamped and the nearer segment taken, no
    // inside test: true for every finite point.
    bool ToPointWrap(double dLatDeg, double dLonDeg, double& y, double& x) const;
    bool IsVisible(double dLatDeg, double dLonDeg) const;
};

// A footprint ready to draw: open outline runs and closed fill polygons in
// window coordinates.
struct CFootprintShape {
    enum EMethod { None, General, PolarTop, PolarBottom };
    EMethod eMethod = None;
    std::vector<std::vector<gfx::PointF>> aOutlines;
    std::vector<std::vector<gfx::PointF>> aFills;
    int nBreaks = 0; // general method: jumps of the outline across the map
};

// The outline and fill of a footprint of 1441 points (1440 samples round the
// circle and a closing copy of sample 0). A footprint around a pole is
// filled up to the map's edge on that side; zoomed, one that straddles the
// 180th meridian is drawn in two parts. bFill false gives outlines only.
CFootprintShape BuildFootprintShape(const CSatelliteProjection& proj, const double* pdLat, const double* pdLon,
                                    bool bFill);

// The ground-track step (seconds) that keeps about one point per pixel of
// the budget over nRangeSeconds: 10, 20, 50, 100, 200, 500, 1000, ...
int ChooseTrackStep(int64_t nRangeSeconds, int64_t nBudget);

// The status texts of the main satellite.
// The range: "1,235km" (metric) or "767mi", no blank before the unit.
std::string FormatSatelliteRange(double dRangeM, bool bMetric);
// The AOS text of a GetNextAOS result at time t: "Visible" for 0 or a time
// already past, "" for no rise (negative), else "%02d:%02d:%02d" or, a day
// or more ahead, "+%d %02d:%02d:%02d".
std::string FormatAosText(int64_t tAos, int64_t t);
// The lines under the icon: range, "Az  %.0f°", "El  %.0f°", with bSkew
// "Tlt %.1f°", and "AOS %s" when the AOS text is not empty.
std::vector<std::string> SatelliteStatusLines(const CSatelliteState& state, bool bMetric, bool bSkew,
                                              const std::string& strAos);

// The dashes of a polyline as pieces of one polyline separated by NaN
// points, appended to out: on for fOn, off for fOff, along the line from
// its first point, which starts a dash (a path stroke's dashes).
void AppendDashes(const gfx::PointF* pts, size_t nCount, float fOn, float fOff, std::vector<gfx::PointF>& out);

class CSatelliteLayer {
public:
    static constexpr int kOtherMax = 10; // other satellites drawn at most
    static constexpr int kFootprintSamples = CSatelliteDefn::kFootprintPoints;
    static constexpr unsigned IDI_SATELLITE = 341;

    explicit CSatelliteLayer(const CSatelliteSource& source);
    ~CSatelliteLayer();
    CSatelliteLayer(const CSatelliteLayer&) = delete;
    CSatelliteLayer& operator=(const CSatelliteLayer&) = delete;

    // The whole layer (frame layer "Satellites").
    void Draw(CTerravaneWnd& wnd, gfx::CRenderTarget& rt);
    // Installs the layer into a map window, reading TheMapSatelliteSource.
    static void Install(CTerravaneWnd& wnd);

    // ---- State of the last paint (tests, benchmarks) ----
    struct CDrawn {
        int nNoradId = 0;
        bool bMain = false;
        CSatelliteState state;
        CFootprintShape footprint;
        std::vector<gfx::PointF> aMarkers; // icon positions
        // The ground track: seconds before and after the drawing time, the
        // step and the points drawn (0 without a track).
        int nTrackBefore = 0, nTrackAfter = 0, nTrackStep = 0, nTrackPoints = 0;
    };
    const std::vector<CDrawn>& GetDrawn() const { return m_aDrawn; }
    // The main satellite as drawn, or null when it was not.
    const CDrawn* GetMainDrawn() const;
    const std::vector<std::string>& GetStatusLines() const { return m_astrStatus; }
    // Whole ground tracks computed so far (a new second only extends the
    // kept ones), and single track points computed so far.
    int GetTrackComputations() const;
    int64_t GetTrackPointComputations() const;
    // Paints drawn in full (a paint within the same second with nothing else
    // changed draws the kept picture of the last one).
    int GetFullDraws() const { return m_nFullDraws; }
    // Tracking texts handed to the tracking server so far, and the last.
    int GetTrackingTextsPosted() const { return m_nTextsPosted; }
    const std::string& GetLastTrackingText() const { return m_strLastText; }
    // Lines through the target's path strokes instead of into its pixels
    // (comparisons).
    void SetLineRaster(bool bOn) { m_bLineRaster = bOn; }
    // Icons, names and arrows drawn through the target at once, the pixel
    // work before them done first, instead of in their places among the
    // lines and fills (comparisons).
    void SetDeferTarget(bool bOn) { m_bDeferTarget = bOn; }

private:
    // A kept ground track: its points move on with the displayed second.
    using CTrackSlot = CGroundTrack;
    struct CPaint; // what one paint reads of the window
    // Where an other satellite was found in the catalogue.
    struct COtherRef {
        int nNorad = 0;
        unsigned nGeneration = 0;
        int nPosition = -1;
    };

    // Brings the private copies up to date; a copy that holds the same
    // element set keeps its orbit and caches.
    void RefreshMain();
    bool RefreshOther(size_t i, int nNorad);
    std::uint64_t Signature(CTerravaneWnd& wnd, const gfx::CRenderTarget& rt) const;
    void DrawAll(const CPaint& p, gfx::CRenderTarget& rt);
    void PostTracking(const COptions& o, int64_t t);

    void MakeResources(CTerravaneWnd& wnd, bool bLight, float fTextSize, gfx::CRenderTarget& rt);
    bool DrawSatellite(const CPaint& p, gfx::CRenderTarget& rt, CSatelliteDefn& defn, bool bMain, CDrawn& drawn);
    void DrawSatellitePasses(const CPaint& p, gfx::CRenderTarget& rt, CSatelliteDefn& defn, bool bMain, int nIndex,
                             CDrawn& drawn);
    void DrawSatelliteStatus(const CPaint& p, gfx::CRenderTarget& rt, CSatelliteDefn& defn,
                             const CSatelliteState& state, double dLat, double dLon);
    // A polyline at fWidth: into the target's pixels during a full paint
    // when it gives them (dashes made here), else through the target.
    void StrokeLine(gfx::CRenderTarget& rt, const gfx::CSolidColorBrush& brush, const gfx::CStrokeStyle* pStyle,
                    const std::vector<gfx::PointF>& pts, float fWidth, int nTimes = 1);
    // The lines and fills waiting for the pixels, drawn before anything
    // else is drawn through the target.
    void FlushPixels(gfx::CRenderTarget& rt);
    // A footprint's fill (winding, aliased): into the target's pixels
    // during a full paint when it gives them, else through the target.
    void FillFootprint(gfx::CRenderTarget& rt, const gfx::CSolidColorBrush& brush, const std::vector<gfx::PointF>& pts);
    // A line of text centred on (cx, cy).
    void DrawLine(gfx::CRenderTarget& rt, const std::string& strText, float cx, float cy);
    // The layout of a text in m_pFormat within fWidth x fHeight, kept.
    const gfx::CTextLayout& TextLayout(const std::string& strText, float fWidth, float fHeight);
    // Draws through the target, touching no pixel outside rc: in its place
    // among the lines and fills for the pixels, else at once.
    void ThroughTarget(gfx::CRenderTarget& rt, const gfx::RectF& rc, std::function<void()> fnDraw);
    void DrawTrackArrow(const CPaint& p, gfx::CRenderTarget& rt, double dTipY, double dTipX, double dLat1, double dLat2,
                        double dLon1, double dLon2, bool bMiddle);
    // Logs a satellite that cannot be drawn, once per element set.
    void LogSkipped(const CSatelliteDefn& defn, const char* pszWhy);

    const CSatelliteSource& m_source;
    CSatelliteDefn m_main;
    std::array<CSatelliteDefn, kOtherMax> m_aOther;
    std::array<COtherRef, kOtherMax> m_aOtherRef;
    std::array<CTrackSlot, kOtherMax + 1> m_aSlots;
    std::vector<double> m_adLat, m_adLon; // footprint samples (1441)
    std::vector<double> m_adX, m_adY;     // track screen positions
    std::set<std::string> m_setLogged;

    // Resources.
    bool m_bHaveBrushes = false;
    bool m_bLight = false;
    gfx::CSolidColorBrush m_brMainFill, m_brMainOutline, m_brOtherFill, m_brOtherOutline, m_brText, m_brArrowEnds,
        m_brArrowMiddle, m_brTrack, m_brTrackVisible;
    gfx::CStrokeStyle m_trackStyle;
    gfx::CBitmap m_icon;
    std::unique_ptr<gfx::CTextFormat> m_pFormat;
    std::unordered_map<std::string, std::unique_ptr<gfx::CTextLayout>> m_mapLayouts;
    float m_fTextSize = 0.f;
    float m_fCharWidth = 0.f, m_fLineHeight = 0.f;

    // The last paint.
    std::vector<CDrawn> m_aDrawn;
    std::vector<std::string> m_astrStatus;

    // The picture of the last full paint and what it shows.
    std::unique_ptr<gfx::CBitmapRenderTarget> m_pOverlayTarget;
    gfx::CBitmap m_overlay;
    gfx::PixelRect m_rcOverlayDrawn; // its pixels that are not transparent lie here
    // Lines drawn straight into pixels (off: every line through the target).
    bool m_bLineRaster = true;
    gfx::PixelBuffer m_pixels;
    gfx::PixelRect m_rcPixels;
    std::vector<gfx::PointF> m_aSimple, m_aDashed;
    // A track's runs of points while they are drawn (kept for their memory).
    std::vector<gfx::PointF> m_aTrackRun, m_aVisibleRun;
    bool m_bPixelFill = false; // fills into m_pixels too
    bool m_bDeferTarget = true;
    // The frame's pixels the last of a paint's pixel work lays the picture
    // over as it finishes each part, and whether it did and what it drew.
    gfx::PixelBuffer m_layOnto;
    bool m_bLaid = false;
    gfx::PixelRect m_rcLaid;
    // Lines and fills for the pixels, with what goes through the target
    // between them, drawn by this thread and a worker thread of the layer's
    // when the paint ends (or draws through the target at once).
    std::unique_ptr<gfx::CPixelWork> m_pWork;
    std::uint64_t m_nOverlaySignature = 0;
    int m_nFullDraws = 0;
    bool m_bMainDrawn = false;
    CSatelliteState m_mainState;

    // The tracking text memory.
    CTrackingTextMemory m_tracking;
    int m_nTextsPosted = 0;
    std::string m_strLastText;
};
