#include "mapwnd/TerravaneWnd.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <system_error>

#include "astro/Sunlight.h"
#include "core/AppFolders.h"
#include "core/AppLog.h"
#include "core/GeoMath.h"
#include "core/Options.h"
#include "mapwnd/BodyPosition.h"
#include "mapwnd/LayerTrace.h"
#include "mapwnd/MapImages.h"
#include "platform/gfx/ImageDecode.h"

namespace {

using geo::kPi;

gfx::RectF ToRect(const CMapRect& r)
{
    return {r.left, r.top, r.right, r.bottom};
}

// Layer names for the timing trace, in the order of the slot enums.
constexpr const char* kBackgroundNames[] = {"Aurora",   "Borders",    "TimeZones",       "Prefixes", "CQZones",
                                            "ITUZones", "Maidenhead", "StationsOverlay", "SunMoon",  "RotatorBeam"};
static_assert(std::size(kBackgroundNames) == static_cast<size_t>(EBackgroundLayer::Count));
constexpr const char* kRedrawNames[] = {"CQCaption", "ITUCaption"};
static_assert(std::size(kRedrawNames) == static_cast<size_t>(ERedrawLayer::Count));
constexpr const char* kFrameNames[] = {"Logo",         "MoonFootprint",   "DXSpots",       "Satellites",
                                       "Clock",        "SunrisePanel",    "SpaceWeather",  "DXStatus",
                                       "AuroraLegend", "Locator",         "MoonPanel",     "MouseInfo",
                                       "HeadingBox",   "AzimuthalBitmap", "AzimuthalGrid", "AzimuthalBeam"};
static_assert(std::size(kFrameNames) == static_cast<size_t>(EFrameLayer::Count));

// One slot of a pass: called when its options are on and a layer fills it.
template <typename E, size_t N>
void CallLayer(CTerravaneWnd& wnd, const std::array<MapLayerFn, N>& afn, const char* const (&apszNames)[N], E e,
               bool bOn, gfx::CRenderTarget& rtWindow, gfx::CRenderTarget& rtTarget)
{
    const MapLayerFn& fn = afn[static_cast<size_t>(e)];
    if (!bOn || !fn) return;
    CLayerTrace trace(apszNames[static_cast<size_t>(e)]);
    fn(wnd, rtWindow, rtTarget);
}

} // namespace

int64_t IMapWndHost::GetCurrentTime() const
{
    return static_cast<int64_t>(std::time(nullptr));
}

CTerravaneWnd::CTerravaneWnd(COptions& options, IMapWndHost* pHost)
    : m_options(options), m_pHost(pHost ? pHost : &m_defaultHost)
{
    m_tLastRecalc = 0;
    m_tOffsetTime = Now();
    m_bLogoWanted = true;
    m_pathImages = CAppFolders::GetProgramFolder();
    m_brBackground.SetColor(gfx::ColorFromRGB(32, 32, 80));
    m_brBlack.SetColor(gfx::ColorFromRGB(0, 0, 0));
    m_brWhite.SetColor(gfx::ColorFromRGB(255, 250, 250));
    m_brGreyline.SetColor(gfx::ColorFromRGB(255, 255, 0, 128));
    m_brBorder.SetColor(gfx::ColorFromRGB(0, 0, 0, 128));
    gfx::StrokeStyleProperties props;
    props.startCap = props.endCap = props.dashCap = gfx::CapStyle::Flat;
    props.lineJoin = gfx::LineJoin::Miter;
    props.miterLimit = 0.0f;
    props.dashStyle = gfx::DashStyle::Custom;
    m_dashStyle = gfx::CStrokeStyle(props, {8.0f, 4.0f});
}

CTerravaneWnd::~CTerravaneWnd() = default;

// ---------------------------------------------------------------------------
// Frame drawing

bool CTerravaneWnd::HasTimeDependentLayer() const
{
    const COptions& o = m_options;
    return o.m_standard.bMoon || o.m_moon.bFootprint || o.m_stations.bEnable || o.m_standard.bGreyline ||
           o.m_standard.bSubLunar || o.m_standard.bTimezones || o.m_standard.bSubSolar;
}

void CTerravaneWnd::OnDraw2D(gfx::CRenderTarget& rt)
{
    m_pWindowTarget = &rt;
    const gfx::SizeF size = rt.GetSize();
    const float w = size.width, h = size.height;
    if (!(h >= 150.0f && w >= 300.0f)) {
        rt.FillRectangle({0, 0, w, h}, m_brBackground);
        m_pWindowTarget = nullptr;
        return;
    }
    if (w != m_sizeLastRecalc.width || h != m_sizeLastRecalc.height) m_bRecalc = true;
    if (HasTimeDependentLayer()) {
        const int64_t nPeriod = IsAzimuthal() ? 40 : 20;
        if (Now() >= m_tLastRecalc + nPeriod) m_bRecalc = true;
    }
    PrepareBackground(rt);
    if (!m_daySource) {
        m_pWindowTarget = nullptr;
        return;
    }
    const COptions& o = m_options;
    const gfx::RectF rcAll{0, 0, w, h};
    auto call = [&](EFrameLayer e, bool bOn) { CallLayer(*this, m_afnFrame, kFrameNames, e, bOn, rt, rt); };
    const bool bRotator = m_pHost->HasMainFrame() && m_pHost->IsRotatorConnected();
    m_aPanelPlaces.clear();
    if (!IsAzimuthal()) {
        m_bLegendDrawn = false;
        if (m_frame) {
            CLayerTrace trace("Frame");
            rt.DrawBitmap(m_frame, &rcAll, 1.0f, gfx::Interpolation::Linear);
        }
        call(EFrameLayer::Logo, true);
        call(EFrameLayer::MoonFootprint, o.m_moon.bFootprint);
        call(EFrameLayer::DXSpots, o.m_dxSpots.bEnable);
        call(EFrameLayer::Satellites, o.m_standard.bSatellites);
        call(EFrameLayer::Clock, o.m_standard.bClock);
        call(EFrameLayer::SunrisePanel, o.m_standard.bSunrise);
        call(EFrameLayer::SpaceWeather, o.m_space.bEnable);
        call(EFrameLayer::DXStatus, o.m_dxSpots.bEnable);
        call(EFrameLayer::AuroraLegend, o.m_standard.bAurora && o.m_aurora.bLegend);
        call(EFrameLayer::Locator, true);
        call(EFrameLayer::MoonPanel, o.m_standard.bMoon);
        call(EFrameLayer::MouseInfo, o.m_mouse.bEnable);
        call(EFrameLayer::HeadingBox, bRotator);
    } else {
        if (m_frame) rt.DrawBitmap(m_frame, &rcAll, 1.0f, gfx::Interpolation::Linear);
        call(EFrameLayer::AzimuthalBitmap, true);
        call(EFrameLayer::AzimuthalGrid, true);
        call(EFrameLayer::AzimuthalBeam, bRotator && m_pHost->GetRotatorHeading() >= 0);
    }
    {
        CLayerTrace trace("FullScreenIcon");
        DrawFullScreenIcon(rt, w, h);
    }
    if (m_bSingleFrame) m_frame = {};
    m_pWindowTarget = nullptr;
}

bool PanelRectsMeet(const CMapRect& a, const CMapRect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

CMapRect CTerravaneWnd::ClearOfPanels(CMapRect rc, EPanelMove eMove, float fGap) const
{
    // Each step moves past one box in the one direction, so the walk ends.
    for (size_t nSteps = 0; nSteps <= m_aPanelPlaces.size(); ++nSteps) {
        const CMapRect grown{rc.left - fGap, rc.top - fGap, rc.right + fGap, rc.bottom + fGap};
        const auto it = std::find_if(m_aPanelPlaces.begin(), m_aPanelPlaces.end(),
                                     [&](const CPanelPlace& p) { return PanelRectsMeet(grown, p.rcFrame); });
        if (it == m_aPanelPlaces.end()) break;
        float dx = 0.f, dy = 0.f;
        switch (eMove) {
        case EPanelMove::Up:
            dy = it->rcFrame.top - fGap - rc.bottom;
            break;
        case EPanelMove::Down:
            dy = it->rcFrame.bottom + fGap - rc.top;
            break;
        case EPanelMove::Left:
            dx = it->rcFrame.left - fGap - rc.right;
            break;
        case EPanelMove::Right:
            dx = it->rcFrame.right + fGap - rc.left;
            break;
        }
        rc = {rc.left + dx, rc.top + dy, rc.right + dx, rc.bottom + dy};
    }
    return rc;
}

CMapRect CTerravaneWnd::PlaceClearOfPanels(const CMapRect& rc, std::initializer_list<EPanelMove> aMoves,
                                           float fGap) const
{
    for (const EPanelMove eMove : aMoves) {
        const CMapRect rcMoved = ClearOfPanels(rc, eMove, fGap);
        if (rcMoved.left >= m_rcView.left && rcMoved.top >= m_rcView.top && rcMoved.right <= m_rcView.right &&
            rcMoved.bottom <= m_rcView.bottom)
            return rcMoved;
    }
    return rc;
}

void CTerravaneWnd::DrawFullScreenIcon(gfx::CRenderTarget& rt, float w, float h)
{
    if (!(m_options.m_bFullScreen && m_bShowFullScreenIcon && m_bMouseInside)) {
        m_bFullScreenIconShown = false;
        return;
    }
    int s = static_cast<int>(std::lround(w / 50.0f));
    s = s / 8 * 8;
    s = std::clamp(s, 16, 48);
    const float fs = static_cast<float>(s);
    m_rcFullScreenIcon = {w / 2 - fs / 2, h / 8 - fs / 2, w / 2 + fs / 2, h / 8 + fs / 2};
    if (!m_iconFullScreen) m_iconFullScreen = LoadIconBitmap(IDI_FULLSCREEN, 48, 48);
    const gfx::RectF rc = ToRect(m_rcFullScreenIcon);
    if (m_iconFullScreen) rt.DrawBitmap(m_iconFullScreen, &rc, 1.0f, gfx::Interpolation::Linear);
    m_bFullScreenIconShown = true;
}

void CTerravaneWnd::PrepareBackground(gfx::CRenderTarget& rt)
{
    if (!m_bPrepared) FirstTimePreparation(rt);
    if (m_bResetBrushes) ResetBrushes();
    if (m_bReloadMap) ReloadMap();
    PrepareAuroraCanvas();
    if (!m_daySource) {
        // Said once until a map is loaded again, not on every paint.
        if (!m_bNoMapLogged) AppLog("CTerravaneWnd: No background bitmap");
        m_bNoMapLogged = true;
        return;
    }
    m_bNoMapLogged = false;
    if (!m_bUseOffsetTime) m_tOffsetTime = Now();

    // Moving centres: the Moon on every paint, the satellite and the Sun
    // every 10 s of displayed time.
    if (!m_bRecalc && !IsAzimuthal()) {
        const CMapCentre centre = m_options.m_standard.centreLong;
        if (centre.Is(ECentreMode::Moon))
            m_bRecalc = true;
        else if (centre.IsMoving() && m_tOffsetTime >= m_tLastCentreRecalc + 10)
            m_bRecalc = true;
    }
    if (m_options.m_scrollText.bEnable) m_pHost->StartTextScrollerIfIdle();

    // While a pop-up is open, the passes (the longest work of a paint) wait
    // when the last pictures still fit the window: the pop-up is painted in
    // the same main loop, and the map shows seconds-old pictures meanwhile.
    const gfx::SizeF size = rt.GetSize();
    const bool bPicturesFit =
        m_frame && m_frame.GetSize().width == size.width && m_frame.GetSize().height == size.height &&
        (IsAzimuthal() || ((m_composite || m_bCompositeReleased) && size.width == m_sizeLastRecalc.width &&
                           size.height == m_sizeLastRecalc.height));
    if ((m_bRecalc || m_bRedraw) && bPicturesFit && m_pHost->IsPopupOpen()) {
        if (!m_bPassesHeld) m_tHeldSince = Now();
        if (Now() < m_tHeldSince + m_nMaxHeldSeconds) {
            m_bPassesHeld = true;
            return;
        }
    }
    m_bPassesHeld = false;
    if (m_bRecalc || m_bRedraw) ++m_nPassPaints;
    if (m_bRedraw && !m_composite && m_bCompositeReleased) m_bRecalc = true;
    if (m_bRecalc && !IsAzimuthal()) RecalculationPass(rt);
    if (m_bRedraw && !IsAzimuthal()) RedrawPass(rt);
    if ((m_bRecalc || m_bRedraw) && IsAzimuthal()) AzimuthalPass(rt);
    m_bRecalc = false;
    // The night overlay (the size of the night map) serves further
    // recalculations only while the shading's keys hold (a drag, a resize,
    // a centre that moves with every paint); once the displayed time has
    // moved on, the next recalculation makes it anew, so it is not kept
    // meanwhile (most of the 20 s between periodic recalculations).
    if (m_nightOverlay &&
        m_nightShading.NeedsRecompute(m_tOffsetTime, ShowsNightLights(), m_options.m_nShadowAlpha))
        m_nightOverlay = {};
    if (m_composite && !m_bSingleFrame && !IsAzimuthal() && Now() >= m_tCompositeUsed + kCompositeHeldSeconds) {
        m_composite = {};
        m_bCompositeReleased = true;
    }
}

std::unique_ptr<gfx::CRenderTarget> CTerravaneWnd::PassTarget(gfx::CRenderTarget& rt, gfx::CBitmap& bitmap)
{
    // The bitmap of the last pass is drawn over again when it still fits the
    // window: no new surface to allocate and clear on every pass.
    const gfx::SizeF size = rt.GetSize();
    if (bitmap && bitmap.GetSize().width == size.width && bitmap.GetSize().height == size.height &&
        bitmap.GetPixelsPerDip() == rt.GetPixelsPerDip())
        return std::make_unique<gfx::CRenderTarget>(bitmap);
    std::unique_ptr<gfx::CBitmapRenderTarget> pTarget = rt.CreateCompatibleRenderTarget(size);
    if (!pTarget || !pTarget->IsValid()) return nullptr;
    bitmap = pTarget->GetBitmap();
    return pTarget;
}

void CTerravaneWnd::RecalculationPass(gfx::CRenderTarget& rt)
{
    m_tLastRecalc = Now();
    m_bRedraw = true;
    const gfx::SizeF size = rt.GetSize();
    // A single frame draws its composite straight into the window's target
    // where it can: one frame-sized picture less.
    std::unique_ptr<gfx::CRenderTarget> pTarget;
    m_bCompositeInTarget = m_bSingleFrame && CanRecalculateInTarget(rt);
    if (m_bCompositeInTarget) {
        ++m_nRecalculationsInTarget;
    } else {
        pTarget = PassTarget(rt, m_composite);
        if (!pTarget || !pTarget->IsValid()) return; // keep the old composite
        pTarget->BeginDraw();
    }
    m_bCompositeReleased = false;
    m_tCompositeUsed = Now();
    gfx::CRenderTarget& bt = pTarget ? *pTarget : rt;
    m_fTimeZoneStripHeight = 0.0f;

    // Map area, viewport and day map.
    // The map's whole size, whatever width its copy is decoded at.
    m_sizeDayImage = {static_cast<float>(m_daySource.GetSize().width),
                      static_cast<float>(m_daySource.GetSize().height)};
    m_sizeLastRecalc = size;
    const CMapArea area = CalcMapArea(size.width, size.height, m_options.m_bFullScreen, m_options.m_standard.nZoom);
    m_fMargin = area.fMargin;
    m_rcMap = area.rcMap;
    m_rcView = area.rcView;
    m_viewport.m_nZoom = area.nZoom;
    m_rcSource = {0, 0, m_sizeDayImage.width, m_sizeDayImage.height};
    CViewportInputs in;
    in.nZoomOption = m_options.m_standard.nZoom;
    in.dScrollLat = m_options.m_scroll.dLat;
    in.dDragLat = m_options.m_drag.dLat;
    in.bSatelliteMode = m_options.m_standard.centreLong.Is(ECentreMode::Satellite);
    const CCentreInputs ci = GatherCentreInputs(true);
    in.dCentreLat = CalcCentreLatitude(ci);
    in.dCentreLon = CalcCentreLongitude(ci);
    in.rcView = m_rcView;
    CalcViewport(m_viewport, m_rcSource, in);
    {
        CLayerTrace trace("DayMap");
        // An opaque map drawn over whole pixels hides what is under it: the
        // background shows only in the margins, and the map's pixels are
        // copied in, not laid over it.
        const bool bCovers = DayMapCoversMap(bt);
        if (bCovers)
            FillMargins(bt);
        else
            bt.FillRectangle({0, 0, size.width, size.height}, m_brBackground);
        if (!bCovers || !CopyDayMap(bt))
            DrawWorldBitmap(bt, GetScaledDayMap(WorldWidthPixels()), true,
                            bCovers ? gfx::CompositeMode::SourceCopy : gfx::CompositeMode::SourceOver);
    }

    // Background layers, all into the unshifted composite.
    const COptions& o = m_options;
    if (m_bSingleFrame) m_daySource.ReleaseScaled();
    if (o.m_standard.bGreyline) {
        CLayerTrace trace("NightShading");
        DrawNightShading(bt);
    }
    if (!o.m_standard.bGreyline || m_bSingleFrame) ReleaseNightShading();
    auto call = [&](EBackgroundLayer e, bool bOn) {
        CallLayer(*this, m_afnBackground, kBackgroundNames, e, bOn, rt, bt);
    };
    call(EBackgroundLayer::Aurora, o.m_standard.bAurora);
    call(EBackgroundLayer::Borders, o.m_standard.bBorders);
    call(EBackgroundLayer::TimeZones, o.m_standard.bTimezones);
    call(EBackgroundLayer::Prefixes, o.m_standard.bPrefixes);
    call(EBackgroundLayer::CQZones, o.m_standard.bCQZones);
    call(EBackgroundLayer::ITUZones, o.m_standard.bITUZones);
    call(EBackgroundLayer::Maidenhead, o.m_standard.bMaidenhead);
    call(EBackgroundLayer::StationsOverlay, o.m_stations.bEnable && o.m_stations.overlay.bEnable);
    call(EBackgroundLayer::SunMoon,
         o.m_standard.bMoon || o.m_moon.bFootprint || o.m_standard.bSubLunar || o.m_standard.bSubSolar);
    call(EBackgroundLayer::RotatorBeam,
         m_pHost->HasMainFrame() && m_pHost->IsRotatorConnected() && m_pHost->GetRotatorHeading() >= 0);

    if (pTarget) {
        bt.EndDraw();
        m_composite.MarkDirty();
    }
    m_tLastCentreRecalc = m_tOffsetTime;
    m_tGreylineTime = m_tOffsetTime;
}

void CTerravaneWnd::RedrawPass(gfx::CRenderTarget& rt)
{
    const gfx::SizeF size = rt.GetSize();
    // A single frame is drawn straight onto the window's target, in the
    // draw already begun there: a frame bitmap would only be copied to it.
    std::unique_ptr<gfx::CRenderTarget> pTarget;
    if (!m_bSingleFrame) {
        pTarget = PassTarget(rt, m_frame);
        if (!pTarget || !pTarget->IsValid()) return;
        pTarget->BeginDraw();
    }
    gfx::CRenderTarget& bt = pTarget ? *pTarget : rt;
    {
        CLayerTrace trace("ShiftComposite");
        if (m_bCompositeInTarget)
            ShiftInTarget(bt);
        else
            ShiftComposite(bt);
        m_bCompositeInTarget = false;
        m_tCompositeUsed = Now();
    }
    if (m_bSingleFrame) {
        // The next paint recalculates: it has no composite to shift.
        m_composite = {};
        m_sizeLastRecalc = {};
    }
    const COptions& o = m_options;
    auto call = [&](ERedrawLayer e, bool bOn) { CallLayer(*this, m_afnRedraw, kRedrawNames, e, bOn, rt, bt); };
    call(ERedrawLayer::CQCaption, o.m_standard.bCQZones);
    call(ERedrawLayer::ITUCaption, o.m_standard.bITUZones);
    const bool bGreylines = o.m_standard.bGreyline && o.m_standard.bGreylines;
    if (bGreylines) {
        CLayerTrace trace("Greylines");
        DrawGreylines(bt);
    }
    // The layer is the frame's size: not kept while the lines are off.
    if (!bGreylines || m_bSingleFrame) ReleaseGreylineLayer();
    {
        CLayerTrace trace("HomeMarker");
        DrawHomeMarker(bt, static_cast<int>(std::min(size.width / 30.0f, 20.0f)));
    }
    if (pTarget) {
        bt.EndDraw();
        m_frame.MarkDirty();
    }
    m_bRedraw = false;
}

void CTerravaneWnd::AzimuthalPass(gfx::CRenderTarget& rt)
{
    const gfx::SizeF size = rt.GetSize();
    std::unique_ptr<gfx::CRenderTarget> pTarget = PassTarget(rt, m_frame);
    if (pTarget && pTarget->IsValid()) {
        gfx::CRenderTarget& bt = *pTarget;
        bt.BeginDraw();
        bt.FillRectangle({0, 0, size.width, size.height}, m_brBackground);
        if (m_fnAzimuthalMap) {
            CLayerTrace trace("AzimuthalMap");
            m_fnAzimuthalMap(*this, rt, bt);
        }
        bt.EndDraw();
        m_frame.MarkDirty();
    }
    m_bRedraw = false;
    m_bRecalc = false;
    m_tLastRecalc = Now();
    // Otherwise every paint would find a new size and rebuild the view.
    m_sizeLastRecalc = size;
}

void CTerravaneWnd::FillMargins(gfx::CRenderTarget& bt)
{
    const gfx::SizeF size = bt.GetSize();
    const float L = m_rcMap.left, T = m_rcMap.top, R = m_rcMap.right, B = m_rcMap.bottom;
    bt.FillRectangle({0, 0, size.width, T}, m_brBackground);
    bt.FillRectangle({0, B, size.width, size.height}, m_brBackground);
    bt.FillRectangle({0, T, L, B}, m_brBackground);
    bt.FillRectangle({R, T, size.width, B}, m_brBackground);
}

namespace {

// The whole pixels a map W wide is turned by to bring longitude c to its
// middle (before they are taken modulo W).
float WholeShiftPixels(double c, float W)
{
    const double dShift = c > 0.0 ? c : c + 360.0;
    return std::floor(static_cast<float>(dShift * W / 360.0));
}

} // namespace

bool CTerravaneWnd::CentreShiftPixels(float& p)
{
    // The composite repeats endlessly in x; the longitude c comes to the
    // middle of the map.
    const double c = GetCentreLongitude();
    m_dCentreShift = c;
    const float W = m_rcMap.right - m_rcMap.left;
    p = WholeShiftPixels(c, W);
    if (!(W > 0.0f && std::isfinite(p))) return false;
    p = std::fmod(p, W);
    if (p < 0.0f) p += W;
    return true;
}

void CTerravaneWnd::ShiftComposite(gfx::CRenderTarget& bt)
{
    // The composite is opaque (the recalculation fills it first): where it
    // is drawn, the background under it is never seen.
    const gfx::SizeF size = bt.GetSize();
    const gfx::SizeF sizeComp = m_composite ? m_composite.GetSize() : gfx::SizeF{};
    const gfx::RectF rcAll{0, 0, std::min(size.width, sizeComp.width), std::min(size.height, sizeComp.height)};
    const bool bCovered = rcAll.right >= size.width && rcAll.bottom >= size.height;
    if (!m_composite) {
        bt.FillRectangle({0, 0, size.width, size.height}, m_brBackground);
        return;
    }
    if (m_viewport.IsZoomed() || m_options.m_standard.centreLong.IsLongitude0()) {
        m_dCentreShift = 0.0;
        if (!bCovered) bt.FillRectangle({0, 0, size.width, size.height}, m_brBackground);
        bt.DrawBitmap(m_composite, &rcAll, 1.0f, gfx::Interpolation::NearestNeighbor, &rcAll);
        return;
    }
    // Output column x shows composite column L + ((x - L + p) mod W), p
    // being the shift in whole pixels.
    const float L = m_rcMap.left, T = m_rcMap.top, R = m_rcMap.right, B = m_rcMap.bottom;
    float p = 0.0f;
    const bool bDraw = CentreShiftPixels(p);
    // Shifted, the composite covers the map: only the margins around it are
    // filled, when the map's edges and the seam fall on whole pixels.
    const bool bWhole = bt.GetPixelsPerDip() == 1.0f && L == std::floor(L) && T == std::floor(T) &&
                        R == std::floor(R) && B == std::floor(B);
    if (!bDraw || !bWhole || !bCovered)
        bt.FillRectangle({0, 0, size.width, size.height}, m_brBackground);
    else
        FillMargins(bt);
    if (!bDraw) return;
    const gfx::RectF srcA{L + p, T, R, B};
    const gfx::RectF dstA{L, T, R - p, B};
    const gfx::RectF srcB{L, T, L + p, B};
    const gfx::RectF dstB{R - p, T, R, B};
    if (dstA.Width() > 0.0f) bt.DrawBitmap(m_composite, &dstA, 1.0f, gfx::Interpolation::NearestNeighbor, &srcA);
    if (dstB.Width() > 0.0f) bt.DrawBitmap(m_composite, &dstB, 1.0f, gfx::Interpolation::NearestNeighbor, &srcB);
}

bool CTerravaneWnd::CanRecalculateInTarget(gfx::CRenderTarget& rt) const
{
    // The in-place shift gives what ShiftComposite's copies of whole pixels
    // give: one pixel per DIP, the map's edges on whole pixels.
    const gfx::SizeF size = rt.GetSize();
    if (rt.GetPixelsPerDip() != 1.0f) return false;
    const gfx::PixelBuffer px = rt.GetPixels();
    if (!px.pPixels || static_cast<float>(px.nWidth) != size.width || static_cast<float>(px.nHeight) != size.height)
        return false;
    // Unshifted (zoomed, or longitude 0 in the middle) the composite is the
    // frame as it stands.
    const CMapArea area = CalcMapArea(size.width, size.height, m_options.m_bFullScreen, m_options.m_standard.nZoom);
    if (area.nZoom > MAP_ZOOM_MIN || m_options.m_standard.centreLong.IsLongitude0()) return true;
    const CMapRect& r = area.rcMap;
    return r.left == std::floor(r.left) && r.top == std::floor(r.top) && r.right == std::floor(r.right) &&
           r.bottom == std::floor(r.bottom) && r.left >= 0.0f && r.top >= 0.0f && r.right <= size.width &&
           r.bottom <= size.height;
}

void CTerravaneWnd::ShiftInTarget(gfx::CRenderTarget& rt)
{
    // The recalculation filled the whole target, opaque: unshifted it is
    // the frame's background already.
    if (m_viewport.IsZoomed() || m_options.m_standard.centreLong.IsLongitude0()) {
        m_dCentreShift = 0.0;
        return;
    }
    float p = 0.0f;
    if (!CentreShiftPixels(p)) {
        const gfx::SizeF size = rt.GetSize();
        rt.FillRectangle({0, 0, size.width, size.height}, m_brBackground);
        return;
    }
    FillMargins(rt);
    const gfx::PixelBuffer px = rt.GetPixels();
    const int L = static_cast<int>(m_rcMap.left), T = static_cast<int>(m_rcMap.top);
    const int W = static_cast<int>(m_rcMap.right) - L, B = static_cast<int>(m_rcMap.bottom);
    const int nShift = static_cast<int>(p);
    if (!px.pPixels || nShift <= 0 || nShift >= W) return;
    // Each row of the map turns left by nShift columns: its first nShift
    // pixels go to its end.
    std::vector<uint32_t> anHead(static_cast<size_t>(nShift));
    for (int y = T; y < B; ++y) {
        uint32_t* pRow = px.pPixels + static_cast<size_t>(y) * static_cast<size_t>(px.nStride) + L;
        std::memcpy(anHead.data(), pRow, anHead.size() * sizeof(uint32_t));
        std::memmove(pRow, pRow + nShift, static_cast<size_t>(W - nShift) * sizeof(uint32_t));
        std::memcpy(pRow + (W - nShift), anHead.data(), anHead.size() * sizeof(uint32_t));
    }
    rt.MarkPixelsDirty();
}

// ---------------------------------------------------------------------------
// Day map, scaled copies and the viewport's segments

namespace {

uint32_t WorldWidth(float fMapWidth, int nZoom, float fDpiScale)
{
    const double dWorld = static_cast<double>(fMapWidth) * nZoom / 100.0 * fDpiScale;
    if (!std::isfinite(dWorld) || dWorld < 1.0) return 1;
    return static_cast<uint32_t>(std::min(std::ceil(dWorld), 1.0e6));
}

} // namespace

uint32_t CTerravaneWnd::WorldWidthPixels() const
{
    return WorldWidth(m_rcMap.Width(), m_viewport.m_nZoom, m_fDpiScale);
}

uint32_t CTerravaneWnd::FirstWorldWidthPixels(const gfx::SizeF& size, float fDpiScale) const
{
    const CMapArea area = CalcMapArea(size.width, size.height, m_options.m_bFullScreen, m_options.m_standard.nZoom);
    return WorldWidth(area.rcMap.Width(), area.nZoom, fDpiScale);
}

const gfx::CBitmap& CTerravaneWnd::GetScaledDayMap(uint32_t nWorldWidth)
{
    return m_daySource.GetScaled(nWorldWidth);
}

const gfx::CBitmap& CTerravaneWnd::GetScaledNightMap(uint32_t nWorldWidth)
{
    return m_nightSource.GetScaled(nWorldWidth);
}

const gfx::CBitmap& CTerravaneWnd::GetWholeDayMap()
{
    return m_daySource.GetScaled(m_daySource.GetSize().width);
}

void CTerravaneWnd::DrawWorldBitmap(gfx::CRenderTarget& bt, const gfx::CBitmap& bitmap, bool bMoveSeam,
                                    gfx::CompositeMode mode)
{
    if (!bitmap) return;
    const gfx::SizeU szPx = bitmap.GetPixelSize();
    const float fW = static_cast<float>(szPx.width), fH = static_cast<float>(szPx.height);
    // The bitmaps hold the world at about one pixel per pixel: linear
    // interpolation is enough (the high-quality downscale happened once, when
    // the cached copy was made).
    const auto interp = gfx::Interpolation::Linear;
    const gfx::RectF rcMap = ToRect(m_rcMap);
    if (!m_viewport.IsZoomed()) {
        bt.DrawBitmap(bitmap, &rcMap, 1.0f, interp, nullptr, mode);
        return;
    }
    const CViewport& vp = m_viewport;
    const double sx = fW / 360.0, sy = fH / 180.0;
    const float top = static_cast<float>((90.0 - vp.dNorth) * sy);
    const float bottom = static_cast<float>((90.0 - vp.dSouth) * sy);
    if (vp.nSegments == 1) {
        const gfx::RectF src{static_cast<float>((std::max(-180.0, vp.seg[0].dWest) + 180.0) * sx), top,
                             static_cast<float>((std::min(180.0, vp.seg[0].dEast) + 180.0) * sx), bottom};
        bt.DrawBitmap(bitmap, &rcMap, 1.0f, interp, &src, mode);
        return;
    }
    // Two segments: the destination narrowed by one pixel at each side and
    // split at the first segment's share; the seam sits on a whole pixel.
    const float L = rcMap.left + 1.0f, R = rcMap.right - 1.0f;
    const float fDest = R - L;
    if (!(fDest > 0.0f)) return;
    float xSeam = L + static_cast<float>(vp.seg[0].dFraction) * fDest;
    if (bMoveSeam && xSeam - L > 2.0f && R - xSeam > 2.0f && m_fDpiScale > 0.0f)
        xSeam = std::round(xSeam * m_fDpiScale) / m_fDpiScale;
    // Each part spans its share of the viewport's longitude span.
    const double dLonPerDip = vp.dLonSpan / fDest;
    const double dLon0 = (xSeam - L) * dLonPerDip;
    const double dLon1 = (R - xSeam) * dLonPerDip;
    const gfx::RectF src0{static_cast<float>((360.0 - dLon0) * sx), top, fW, bottom};
    const gfx::RectF src1{0.0f, top, static_cast<float>(dLon1 * sx), bottom};
    const gfx::RectF dst0{L, rcMap.top, xSeam, rcMap.bottom};
    const gfx::RectF dst1{xSeam, rcMap.top, R, rcMap.bottom};
    if (dst0.Width() > 0.0f && src0.Width() > 0.0f) bt.DrawBitmap(bitmap, &dst0, 1.0f, interp, &src0, mode);
    if (dst1.Width() > 0.0f && src1.Width() > 0.0f) bt.DrawBitmap(bitmap, &dst1, 1.0f, interp, &src1, mode);
}

bool CTerravaneWnd::DayMapCoversMap(gfx::CRenderTarget& bt)
{
    // The whole world shown, one pixel per DIP, the map's edges on whole
    // pixels inside the target, and a map without transparency: every pixel
    // of the map's rectangle is the map's own, whatever was under it.
    if (m_viewport.IsZoomed() || bt.GetPixelsPerDip() != 1.0f) return false;
    const float L = m_rcMap.left, T = m_rcMap.top, R = m_rcMap.right, B = m_rcMap.bottom;
    const gfx::SizeF size = bt.GetSize();
    if (L != std::floor(L) || T != std::floor(T) || R != std::floor(R) || B != std::floor(B) || L < 0.0f || T < 0.0f ||
        R > size.width || B > size.height)
        return false;
    const gfx::CBitmap& day = GetScaledDayMap(WorldWidthPixels());
    return day && m_daySource.IsOpaque() && day.GetPixelsPerDip() == 1.0f;
}

bool CTerravaneWnd::CopyDayMap(gfx::CRenderTarget& bt)
{
    // Only where its copy is exactly as large as the rectangle.
    const float L = m_rcMap.left, T = m_rcMap.top, R = m_rcMap.right, B = m_rcMap.bottom;
    const gfx::CBitmap& day = GetScaledDayMap(WorldWidthPixels());
    const gfx::SizeU px = day.GetPixelSize();
    const int x0 = static_cast<int>(L), y0 = static_cast<int>(T);
    const int w = static_cast<int>(R) - x0, h = static_cast<int>(B) - y0;
    if (static_cast<int>(px.width) != w || static_cast<int>(px.height) != h) return false;
    const gfx::PixelBuffer target = bt.GetPixels();
    if (!target.pPixels || x0 + w > target.nWidth || y0 + h > target.nHeight) return false;
    // A copy of an opaque map is what drawing it over the background gives.
    const uint32_t* pSrc = day.Pixels(); // ARGB32 rows: the width is the stride
    for (int y = 0; y < h; ++y)
        std::memcpy(target.pPixels + static_cast<size_t>(y0 + y) * target.nStride + x0,
                    pSrc + static_cast<size_t>(y) * w, static_cast<size_t>(w) * sizeof(uint32_t));
    bt.MarkPixelsDirty();
    return true;
}

// ---------------------------------------------------------------------------
// Night shading and greylines

CSunlight& CTerravaneWnd::SunAt(int64_t tTime)
{
    const double dLat = m_options.m_centre.dLat, dLon = m_options.m_centre.dLon;
    if (!m_pSun || m_tSun != tTime || m_dSunObsLat != dLat || m_dSunObsLon != dLon) {
        m_pSun = std::make_unique<CSunlight>(tTime, 0, dLat, dLon);
        m_tSun = tTime;
        m_dSunObsLat = dLat;
        m_dSunObsLon = dLon;
    }
    return *m_pSun;
}

void CTerravaneWnd::DrawNightShading(gfx::CRenderTarget& bt)
{
    const COptions& o = m_options;
    const bool bNightMap = ShowsNightLights();
    const int nAlpha = o.m_nShadowAlpha;
    // The shadow look takes only the night map's size: a decoded copy is
    // not kept for it.
    gfx::SizeU sz;
    if (bNightMap) {
        const gfx::CBitmap& night = GetScaledNightMap(WorldWidthPixels());
        if (!night) return;
        sz = night.GetPixelSize();
    } else {
        m_nightSource.ReleaseScaled();
        // The shadow reads no map pixels, only the map's shape: the whole
        // world shown, it is made at the map's own width and laid on one to
        // one (never a picture wider than the map's, nor scaled up).
        const CMapSource& shape = m_nightSource ? m_nightSource : m_daySource;
        sz = m_viewport.IsZoomed() ? shape.GetScaledSize(WorldWidthPixels())
                                   : SizeAtWidth(shape.GetSize(), WorldWidthPixels());
        if (sz.width == 0 || sz.height == 0) return;
    }
    const int W = static_cast<int>(sz.width), H = static_cast<int>(sz.height);
    const bool bResized = !m_nightOverlay || m_nightOverlay.GetPixelSize().width != sz.width ||
                          m_nightOverlay.GetPixelSize().height != sz.height;
    if (bResized || m_nightShading.NeedsRecompute(m_tOffsetTime, bNightMap, nAlpha)) {
        // A viewport too narrow to draw records nothing, so the next wide
        // enough pass builds the overlay at once.
        if (static_cast<int>(m_rcMap.Width()) < 100) return;
        m_nightShading.RecordKeys(m_tOffsetTime, bNightMap, nAlpha);
        const uint32_t* pNight = nullptr;
        if (bNightMap && m_bSingleFrame) {
            // A single frame draws the overlay once and lets the night map
            // go afterwards: the overlay is made over the map's own pixels.
            m_nightOverlay = m_nightSource.TakeScaled();
            pNight = m_nightOverlay.Pixels();
        } else {
            if (bNightMap) pNight = GetScaledNightMap(WorldWidthPixels()).Pixels();
            if (bResized) m_nightOverlay = gfx::CBitmap::Create(sz.width, sz.height, 1.0f);
        }
        if (!m_nightOverlay) return;
        CSunlight& sun = SunAt(m_tOffsetTime);
        sun.SetRotationOffset(0);
        const bool bNorthLit = sun.m_nMirrored != 0;
        sun.SetRotationOffset(-CNightShading::TWILIGHT_SECONDS);
        auto fn = [&sun](float x) {
            float v = 0.0f;
            int nFlag = 0;
            sun.Classify(x, -90.0f, 90.0f, &v, &nFlag);
            return v;
        };
        m_nightShading.Recompute(fn, bNorthLit, bNightMap, nAlpha, pNight, W, H, m_nightOverlay.Pixels());
        m_nightOverlay.MarkDirty();
    }
    if (!m_nightOverlay || static_cast<int>(m_rcMap.Width()) < 100) return;
    DrawWorldBitmap(bt, m_nightOverlay, true);
}

void CTerravaneWnd::ReleaseNightShading()
{
    m_nightOverlay = {};
    m_nightShading.Reset();
    m_nightSource.ReleaseScaled();
}

void CTerravaneWnd::ReleaseGreylineLayer()
{
    m_greylineKey = {};
    m_bGreylineLayer = false;
    m_greylineLines = {};
    m_greylineLayer = {};
}

void CTerravaneWnd::DrawGreylines(gfx::CRenderTarget& bt)
{
    const double dCentre = m_viewport.IsZoomed() ? 0.0 : m_dCentreShift;
    const gfx::SizeF size = bt.GetSize();
    const CViewport& vp = m_viewport;
    const CGreylineKey key{m_tGreylineTime, vp.IsZoomed(), vp.dLonSpan, vp.dWest,    vp.dNorth,           vp.dLatSpan,
                           m_rcMap,         dCentre,       size.width,  size.height, bt.GetPixelsPerDip()};
    // The lines are laid straight onto the frame's pixels; a target that
    // does not offer them gets a transparent layer of its size, drawn over it.
    gfx::PixelBuffer pixels = bt.GetPixels();
    std::unique_ptr<gfx::CBitmapRenderTarget> pLayer;
    if (!pixels.pPixels) {
        pLayer = bt.CreateCompatibleRenderTarget(size);
        if (!pLayer || !pLayer->IsValid()) return;
        pLayer->BeginDraw();
        pixels = pLayer->GetPixels();
        if (!pixels.pPixels) {
            pLayer->EndDraw();
            return;
        }
    }
    if (!m_bGreylineLayer || !(key == m_greylineKey)) {
        m_greylineKey = {};
        ++m_nGreylineBuilds;
        // One terminator curve serves the seven lines: they differ only in
        // the Earth's rotation.
        CSunlight& sun = SunAt(m_tGreylineTime);
        for (int i = 0; i < 7; ++i) {
            std::vector<CGreylinePoint>& draw = m_aaGreylineDraw[i];
            draw.clear();
            sun.SetRotationOffset(kGreylineTable[i].nOffsetSeconds);
            auto fn = [&sun](float x) {
                float v = 0.0f;
                sun.GetTerminatorLatitude(x, &v);
                return v;
            };
            std::vector<CGreylinePoint>& pts = m_aaGreylinePoints[i];
            if (!CalcGreylinePoints(m_viewport, m_rcMap, dCentre, fn, m_aafGreylineLat[i], pts)) continue;
            // One point per column; a tenth of a pixel off the exact line is
            // invisible and makes the stroke many times cheaper.
            SimplifyPolyline(pts, 0.1f, draw);
        }
        // The lines' pixels are kept as runs, not as a frame-sized layer:
        // made, laid over one another and blended without touching any
        // pixel they leave alone.
        m_greylineLines.Clear();
        for (int i = 0; i < 7; ++i)
            DrawGreyline(pixels.nWidth, pixels.nHeight, bt.GetPixelsPerDip(), i, kGreylineTable[i].bDraw,
                         kGreylineTable[i].bBold);
        gfx::ComposeSpanLayer(m_greylineLines, m_greylineLayer);
        m_bGreylineLayer = true;
        m_greylineKey = key;
    }
    gfx::BlendSpanLayer(pixels, m_greylineLayer);
    if (!pLayer) {
        bt.MarkPixelsDirty();
        return;
    }
    pLayer->MarkPixelsDirty();
    pLayer->EndDraw();
    const gfx::RectF rcMap = ToRect(m_rcMap);
    bt.DrawBitmap(pLayer->GetBitmap(), &rcMap, 1.0f, gfx::Interpolation::NearestNeighbor, &rcMap);
}

void CTerravaneWnd::DrawGreyline(int nWidth, int nHeight, float fPixelsPerDip, int nIndex, bool bDraw, bool bBold)
{
    if (nIndex < 0 || nIndex >= 7) return;
    const std::vector<CGreylinePoint>& line = m_aaGreylineDraw[nIndex];
    if (line.empty()) return;
    static_assert(sizeof(CGreylinePoint) == sizeof(gfx::PointF));
    const auto* p = reinterpret_cast<const gfx::PointF*>(line.data());
    // Our own thin-line raster: several times quicker than a path stroke,
    // the same picture.
    const gfx::PixelRect rcClip = gfx::PixelRectOf(ToRect(m_rcMap), fPixelsPerDip);
    gfx::ColorF colour = m_brGreyline.GetColor();
    colour.a *= m_brGreyline.GetOpacity();
    const uint32_t nColour = gfx::PremultipliedPixel(colour);
    auto draw = [&](float fWidth) {
        m_greylineRaster.DrawPolyline(m_greylineLines, nWidth, nHeight, p, line.size(), fWidth, nColour, rcClip,
                                      fPixelsPerDip);
    };
    if (bDraw) draw(0.5f);
    if (bBold) draw(1.5f);
}

void CTerravaneWnd::DrawHomeMarker(gfx::CRenderTarget& bt, int nSize)
{
    const float L = m_rcMap.left, R = m_rcMap.right, H = m_rcMap.Height(), W = m_rcMap.Width();
    if (!(W > 0.0f && H > 0.0f)) return;
    float x, y;
    if (!MapPoint(m_options.m_home.dLon, m_options.m_home.dLat, true, x, y)) return;
    const float t = static_cast<float>(nSize);
    const int nStyle = m_options.m_home.nHomeMarker;
    if (nStyle == 0 || nStyle == 1) {
        const gfx::CBrush& br = nStyle == 0 ? static_cast<const gfx::CBrush&>(m_brBlack) : m_brWhite;
        auto cross = [&](float cx) {
            bt.DrawEllipse({{cx, y}, t / 2, t / 2}, br, 0.5f);
            bt.DrawEllipse({{cx, y}, t / 4, t / 4}, br, 0.5f);
            bt.DrawLine({cx, y - 0.2f * t}, {cx, y - 0.65f * t}, br, 0.5f);
            bt.DrawLine({cx, y + 0.2f * t}, {cx, y + 0.65f * t}, br, 0.5f);
            bt.DrawLine({cx - 0.2f * t, y}, {cx - 0.65f * t, y}, br, 0.5f);
            bt.DrawLine({cx + 0.2f * t, y}, {cx + 0.65f * t, y}, br, 0.5f);
        };
        cross(x);
        if (x + 0.2f * t > R) cross(x - W);
        if (x - 0.2f * t < L) cross(x + W);
        return;
    }
    int k = 20;
    switch (nStyle) {
    case 2:
        k = 14;
        break;
    case 4:
        k = 26;
        break;
    case 5:
        k = 32;
        break;
    default:
        break;
    }
    if (!m_iconHome) m_iconHome = LoadIconBitmap(IDI_HOME, 64, 64);
    if (!m_iconHome) return;
    const float s = H * 0.025f / 26.0f * static_cast<float>(k);
    const gfx::RectF rc{x - s / 2, y - s / 2, x + s / 2, y + s / 2};
    bt.DrawBitmap(m_iconHome, &rc, 1.0f, gfx::Interpolation::Linear);
}

// ---------------------------------------------------------------------------
// Projection helpers

void CTerravaneWnd::GetBodyPosition(int nBody, double& dLatRad, double& dLonRad)
{
    const CSubPoint p = GetBodySubPoint(nBody, m_tOffsetTime);
    dLatRad = p.dLatRad;
    dLonRad = p.dLonRad;
}

void CTerravaneWnd::CalcPathPoints(const float* pDistKm, int n, double dLat1Deg, double dLon1Deg, double dBearingDeg,
                                   const float** ppLatDeg, const float** ppLonDeg)
{
    n = std::max(n, 0);
    if (m_afPathLat.size() < static_cast<size_t>(n)) {
        m_afPathLat.resize(n);
        m_afPathLon.resize(n);
    }
    ::CalcPathPoints(pDistKm, n, m_afPathLat.data(), m_afPathLon.data(), dLat1Deg, dLon1Deg, dBearingDeg);
    *ppLatDeg = m_afPathLat.data();
    *ppLonDeg = m_afPathLon.data();
}

CCentreInputs CTerravaneWnd::GatherCentreInputs(bool bNeedLatitude)
{
    const COptions& o = m_options;
    CCentreInputs in;
    in.centre = o.m_standard.centreLong;
    in.nZoom = ClampMapZoom(o.m_standard.nZoom);
    in.dCentreLat = o.m_centre.dLat;
    in.dCentreLon = o.m_centre.dLon;
    in.dScrollLat = o.m_scroll.dLat;
    in.dScrollLon = o.m_scroll.dLon;
    in.dDragLat = o.m_drag.dLat;
    in.dDragLon = o.m_drag.dLon;
    switch (in.centre.eMode) {
    case ECentreMode::SubSolar:
    case ECentreMode::AntiSolar: {
        // The Sun of the night shading and the greylines, at no rotation.
        CSunlight& sun = SunAt(m_tOffsetTime);
        sun.SetRotationOffset(0);
        in.dSubSolarLon = sun.m_dSubSolarLon;
        if (bNeedLatitude) {
            double dLat, dLon;
            GetBodyPosition(1, dLat, dLon);
            in.dSunLat = dLat * 180.0 / kPi;
        }
        break;
    }
    case ECentreMode::Moon: {
        double dLat, dLon;
        GetBodyPosition(2, dLat, dLon);
        in.dMoonLat = dLat * 180.0 / kPi;
        in.dMoonLon = dLon * 180.0 / kPi;
        break;
    }
    case ECentreMode::Satellite:
        in.bSatellite = m_pHost->GetTrackedSatellitePoint(m_tOffsetTime, in.dSatLat, in.dSatLon);
        break;
    default:
        break;
    }
    return in;
}

float CTerravaneWnd::GetCentreLongitude()
{
    return static_cast<float>(CalcCentreLongitude(GatherCentreInputs(false)));
}

float CTerravaneWnd::GetCentreLatitude()
{
    return static_cast<float>(CalcCentreLatitude(GatherCentreInputs(true)));
}

bool CTerravaneWnd::MapPoint(double dLonDeg, double dLatDeg, bool bShifted, float& x, float& y)
{
    const double dCentre = (bShifted && !m_viewport.IsZoomed()) ? m_dCentreShift : 0.0;
    return MapPointToWindow(m_viewport, m_rcMap, dCentre, dLonDeg, dLatDeg, x, y);
}

// ---------------------------------------------------------------------------
// Messages

void CTerravaneWnd::BuildTimeZoneIndex()
{
    m_aTimeZones = tz::GetWindowsZones(Now());
    m_mapTimeZoneKeys.clear();
    m_mapTimeZoneDisplays.clear();
    m_mapTimeZoneKeys.reserve(m_aTimeZones.size());
    m_mapTimeZoneDisplays.reserve(m_aTimeZones.size());
    for (size_t i = 0; i < m_aTimeZones.size(); ++i) {
        m_mapTimeZoneKeys.emplace(m_aTimeZones[i].strKey, static_cast<int>(i));
        m_mapTimeZoneDisplays.emplace(m_aTimeZones[i].strDisplay, static_cast<int>(i));
    }
}

const tz::WindowsZone* CTerravaneWnd::FindTimeZone(const std::string& strKey)
{
    if (m_aTimeZones.empty()) BuildTimeZoneIndex();
    const auto it = m_mapTimeZoneKeys.find(strKey);
    return it == m_mapTimeZoneKeys.end() ? nullptr : &m_aTimeZones[static_cast<size_t>(it->second)];
}

void CTerravaneWnd::OnRedraw(int64_t lParam)
{
    if (lParam == 0) return;
    m_bRecalc = true;
    m_pHost->Invalidate(false);
}

bool CTerravaneWnd::CentreMovedSinceDrawn(int64_t t)
{
    const CMapCentre centre = m_options.m_standard.centreLong;
    if (!centre.IsMoving()) return false;
    const float W = m_rcMap.Width();
    if (centre.Is(ECentreMode::Moon) || m_viewport.IsZoomed() || !(W > 0.0f) || !std::isfinite(m_dCentreShift))
        return true;
    // The centre the next picture would draw at t.
    const int64_t tSaved = m_tOffsetTime;
    if (!m_bUseOffsetTime) m_tOffsetTime = t;
    const double c = GetCentreLongitude();
    m_tOffsetTime = tSaved;
    if (!std::isfinite(c)) return true;
    const double dPixels = std::fabs(std::remainder(c - m_dCentreShift, 360.0)) * W / 360.0;
    return dPixels >= kCentreRepaintPixels || WholeShiftPixels(c, W) != WholeShiftPixels(m_dCentreShift, W);
}

CTerravaneWnd::ETickRepaint CTerravaneWnd::TickRepaint(int64_t tPrevious, int64_t tNow, bool bCentreMoved) const
{
    const COptions& o = m_options;
    const auto minute = [](int64_t t) { return t / 60 - ((t % 60 != 0 && t < 0) ? 1 : 0); };
    // Layers that change with every second or move with the time.
    const bool bMovingCentre = o.m_standard.centreLong.IsMoving() && bCentreMoved;
    const bool bSecondLayers = o.m_standard.bSatellites || o.m_standard.bMoon || o.m_moon.bFootprint ||
                               o.m_dxSpots.bEnable || bMovingCentre ||
                               (o.m_mouse.bEnable && m_bCursorActive && !m_bCursorHidden);
    const bool bRecalcDue = HasTimeDependentLayer() && Now() >= m_tLastRecalc + 20;
    if (m_bUseOffsetTime || bSecondLayers || bRecalcDue || minute(tPrevious) != minute(tNow))
        return ETickRepaint::Whole;
    if (o.m_standard.bClock && !o.m_time.bNoSeconds && m_rcClock.Width() > 0.0f) return ETickRepaint::Clock;
    return ETickRepaint::Nothing;
}

void CTerravaneWnd::UpdateDisplayTime()
{
    const int64_t t = m_bUseOffsetTime ? m_tOffsetTime : Now();
    if (t == m_tDisplay) return;
    const int64_t tPrevious = m_tDisplay;
    m_tDisplay = t;
    if (IsAzimuthal()) return;
    switch (TickRepaint(tPrevious, t, CentreMovedSinceDrawn(t))) {
    case ETickRepaint::Whole:
        m_pHost->Invalidate(false);
        break;
    case ETickRepaint::Clock:
        if (m_arcClockSeconds.empty())
            m_pHost->InvalidateRect(m_rcClock.left, m_rcClock.top, m_rcClock.right, m_rcClock.bottom);
        for (const CMapRect& rc : m_arcClockSeconds)
            m_pHost->InvalidateRect(rc.left, rc.top, rc.right, rc.bottom);
        break;
    case ETickRepaint::Nothing:
        break;
    }
}

bool CTerravaneWnd::IsAzimuthal() const
{
    return m_options.GetProjection() == EProjection::Azimuthal;
}

void CTerravaneWnd::OnRecreated2DResources()
{
    m_daySource.Reset();
    m_nightSource.Reset();
    m_auroraCanvas = {};
    m_composite = {};
    m_bCompositeReleased = false;
    ReleaseGreylineLayer();
    m_frame = {};
    m_nightOverlay = {};
    m_logoBitmap = {};
    m_moonFace = {};
    m_bMoonFaceTried = false;
    m_iconHome = {};
    m_iconLocator = {};
    m_iconFullScreen = {};
    m_nightShading.Reset();
    m_bRedraw = m_bRecalc = m_bResetBrushes = m_bReloadMap = m_bPrepared = false;
    m_sizeLastRecalc = {};
    m_rcClock = {};
    m_arcClockSeconds.clear();
    m_tLastRecalc = 0;
    m_tLastCentreRecalc = 0;
    m_bLogoLoaded = false;
    m_bLogoWanted = true;
    ++m_nResourceGeneration;
    m_pHost->Invalidate(false);
    AppLog("CTerravaneWnd: Recreated 2D resources");
}
