/*
 * Draws the map's mouse-information overlay: the short and long great-circle paths from the
 * options' centre toward the cursor, and a box beside the cursor with sunrise and sunset times and
 * countdowns, the locator and bearing/distance lines for the point beneath it. Draw turns the
 * cursor into latitude and longitude, gets the bearing and distance from the centre, strokes the
 * chosen paths through DrawPath, then builds the texts with ComputeMouseInfoTexts and
 * MouseInfoPathLine and paints the box clear of earlier panels. UpdateFormats fits the fonts to
 * the map's height; layouts are cached in fixed slots (0-1 events, 2 locator, 3-4 countdowns, 5-6
 * path lines) and rebuilt only when their text changes.
 */
#include "mapwnd/MouseInfo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "astro/Locator.h"
#include "astro/Sun.h"
#include "core/Appearance.h"
#include "core/MyString.h"
#include "core/Options.h"
#include "mapwnd/Greylines.h"
#include "mapwnd/StationTime.h"
#include "mapwnd/SunrisePanel.h"
#include "mapwnd/TerravaneWnd.h"
#include "mapwnd/TextFormat.h"

namespace {

// Monospaced families, so the fixed column widths measured in UpdateFormats hold.
constexpr const char* kFamilies = "Consolas,Lucida console,Courier New";

// "↑ 06:15" and "(-45m)" for an event with status 2; the placeholder of the
// day and no countdown otherwise.
void EventLine(const char* pszArrow, int nNow, int nEvent, int nStatus, std::string& strLine, std::string& strCount)
{
    // The countdown is always cleared; the line keeps the text it came in with unless the status
    // is SUN_EVENT.
    strCount.clear();
    if (nStatus != SUN_EVENT) return;
    // Rounds to the nearest minute, e.g. 22529 s (06:15:29) gives 06:15 and 22530 s gives 06:16.
    nEvent = (nEvent + 30) / 60 * 60;
    char sz[64];
    // The hour wraps, so an event rounding up to 86400 s shows as 00:00.
    std::snprintf(sz, sizeof sz, "%s %02d:%02d", pszArrow, nEvent / 3600 % 24, nEvent / 60 % 60);
    strLine = sz;
    // A negative current second means no countdown.
    if (nNow < 0) return;
    // Measured from the rounded event: e.g. now 20000 s and event 22560 s give 2560 s, shown as
    // "(-42m)"; ten hours or more shows none, and "+" means the event has passed.
    const int d = std::abs(nNow - nEvent);
    const int nHours = d / 3600, nMinutes = d / 60 % 60;
    if (nHours >= 10) return;
    const char* pszSign = nNow < nEvent ? "-" : "+";
    if (nHours == 0)
        std::snprintf(sz, sizeof sz, "(%s%dm)", pszSign, nMinutes);
    else
        std::snprintf(sz, sizeof sz, "(%s%dh%02dm)", pszSign, nHours, nMinutes);
    strCount = sz;
}

} // namespace

void ComposeMouseInfoSunTexts(int u, const CSunEvent& rise, const CSunEvent& set, const CSunEvent& nextRise,
                              CMouseInfoTexts& texts)
{
    // A sunrise more than 6 hours (21600 s) past is replaced by the next one and bNextSunrise is
    // set, e.g. u = 50000 and a rise at 22000 differ by 28000; Draw then lists the set first.
    const CSunEvent* pRise = &rise;
    texts.bNextSunrise = u >= 0 && rise.nStatus == SUN_EVENT && u - rise.nSeconds > 21600;
    if (texts.bNextSunrise) pRise = &nextRise;
    texts.strRise = pRise->strText;
    texts.strSet = set.strText;
    EventLine("\xE2\x86\x91", u, pRise->nSeconds, pRise->nStatus, texts.strRise, texts.strRiseCount);
    EventLine("\xE2\x86\x93", u, set.nSeconds, set.nStatus, texts.strSet, texts.strSetCount);
}

CMouseInfoTexts ComputeMouseInfoTexts(std::int64_t t, bool bUTC, double dLat, double dLon)
{
    CMouseInfoTexts texts;
    CSunEvent rise, set, nextRise;
    // The events and the second of day use the same UTC or local choice.
    GetSunEvents(t, bUTC, dLat, dLon, rise, set, nextRise);
    ComposeMouseInfoSunTexts(GetSecondOfDay(t, bUTC), rise, set, nextRise, texts);
    // The locator keeps to the grid at the map's edges and poles.
    texts.strLocator = "\xE2\x96\xA1 " + LatLonToLocator(dLat, dLon);
    return texts;
}

std::string MouseInfoPathLine(bool bLongPath, double dBearingDeg, double dKm, bool bMetric)
{
    // Miles by dividing by 1.609; the rounded figure is clamped to 0..4e9 to fit the unsigned
    // 32-bit formatter.
    const double dShown = bMetric ? dKm : dKm / 1.609;
    CMyString strDistance;
    strDistance.FormatThousands(static_cast<std::uint32_t>(std::clamp(std::round(dShown), 0.0, 4.0e9)));
    // A non-finite bearing prints as 0.
    const int nBearing = std::isfinite(dBearingDeg) ? static_cast<int>(std::lround(dBearingDeg)) : 0;
    char sz[64];
    // The bearing is zero-padded to three digits (45 gives "045") and the distance text padded and
    // cut to six characters.
    std::snprintf(sz, sizeof sz, "%s %-3.3d\xC2\xB0 %6.6s%s", bLongPath ? "LP" : "SP", nBearing, strDistance.c_str(),
                  bMetric ? "km" : "mi");
    return sz;
}

// Samples every 10 km from 0, with floor(dKm / 10) + 1 points, e.g. 25 km gives 0, 10 and 20; a
// negative or non-finite length gives none, and anything under 10 km gives one point, which
// DrawPath does not draw.
void MousePathDistances(double dKm, std::vector<float>& afDistKm)
{
    afDistKm.clear();
    if (!std::isfinite(dKm) || dKm < 0.0) return;
    const int n = static_cast<int>(dKm / 10.0 + 1.0);
    afDistKm.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        afDistKm[static_cast<size_t>(i)] = static_cast<float>(std::min(10.0 * i, dKm));
}

void CMouseInfo::UpdateFormats(float fMapHeight)
{
    // Large size is 1.95% of the map's height, floored, e.g. 800 gives 15 and the small size
    // floor(12.75) = 12; nothing is rebuilt while it is unchanged.
    const float f = std::floor(fMapHeight * 0.03f * 1.3f * 0.5f);
    if (f == m_fLargeSize && m_pLarge) return;
    m_fLargeSize = f;
    m_pLarge = CreateTextFormat(kFamilies, std::max(1.f, f), 400);
    m_pSmall = CreateTextFormat(kFamilies, std::max(1.f, std::floor(0.85f * f)), 400);
    // The cached layouts were built with the old formats, so all are dropped.
    for (auto& p : m_apLayouts)
        p.reset();
    // The widest contents each column can hold are measured once, so the box keeps one size while
    // the times and countdowns change.
    const gfx::CTextLayout l1("\xE2\x86\x91 23:59_", *m_pLarge, 1000.f, 5000.f);
    const gfx::CTextLayout l2("(+9h59m)", *m_pSmall, 1000.f, 5000.f);
    const gfx::TextMetrics m1 = l1.GetMetrics(), m2 = l2.GetMetrics();
    m_fW1 = m1.width, m_fH1 = m1.height, m_fO1 = l1.GetOverhangMetrics().top;
    m_fW2 = m2.width, m_fH2 = m2.height, m_fO2 = l2.GetOverhangMetrics().top;
}

const gfx::CTextLayout& CMouseInfo::Layout(size_t nSlot, const std::string& strText, const gfx::CTextFormat& format)
{
    // One layout per slot, rebuilt only when the slot's text differs.
    auto& p = m_apLayouts[nSlot];
    if (!p || p->GetText() != strText) p = std::make_unique<gfx::CTextLayout>(strText, format, 1000.f, 5000.f);
    return *p;
}

void CMouseInfo::DrawPath(CTerravaneWnd& wnd, gfx::CRenderTarget& rt, double dBearing, double dKm,
                          const gfx::CBrush& brLight, const gfx::CBrush& brDark)
{
    // Points come from CalcPathPoints along the bearing from the options' centre, one for each
    // sampled distance.
    MousePathDistances(dKm, m_afDist);
    const int n = static_cast<int>(m_afDist.size());
    if (n < 2) return; // a path of no length draws nothing
    const COptions& o = wnd.GetOptions();
    const float* pLat = nullptr;
    const float* pLon = nullptr;
    wnd.CalcPathPoints(m_afDist.data(), n, o.m_centre.dLat, o.m_centre.dLon, dBearing, &pLat, &pLon);
    const CMapRect& rc = wnd.m_rcMap;
    const float W = rc.Width(), H = rc.Height();
    const CViewport& vp = wnd.m_viewport;
    const bool bZoomed = vp.IsZoomed();
    const double dCentre = wnd.m_dCentreShift;
    // The dash style (8 on, 4 off) is built once and reused.
    if (!m_pDash) {
        gfx::StrokeStyleProperties props;
        props.startCap = props.endCap = props.dashCap = gfx::CapStyle::Flat;
        props.lineJoin = gfx::LineJoin::Miter;
        props.miterLimit = 0.0f;
        props.dashStyle = gfx::DashStyle::Custom;
        m_pDash = std::make_unique<gfx::CStrokeStyle>(props, std::vector<float>{8.0f, 4.0f});
    }
    auto stroke = [&] {
        if (m_aRun.size() >= 2) {
            // A great circle is smooth: a quarter pixel off the exact line is
            // invisible and leaves a few dozen segments to stroke.
            SimplifyPolyline(m_aRun, 0.25f, m_aSimpleOut);
            const gfx::PointF* p = m_aSimpleOut.data();
            // A solid light line with the dashed dark one over it keeps the path visible on both
            // light and dark ground.
            rt.DrawPolyline(p, m_aSimpleOut.size(), brLight, 1.f);
            rt.DrawPolyline(p, m_aSimpleOut.size(), brDark, 1.f, m_pDash.get());
            // Counts the runs stroked in this frame; Draw resets it.
            ++m_nRuns;
        }
        m_aRun.clear();
    };
    m_aRun.clear();
    for (int i = 0; i < n; ++i) {
        const double lat = pLat[i], lon = pLon[i];
        float x, y;
        if (!bZoomed) {
            // Unzoomed: longitude is shifted by the centre and wrapped into 0..360 across the
            // width, e.g. with no shift, -180 lands at the left edge and 0 in the middle.
            double a = std::fmod(lon + 180.0 - dCentre, 360.0);
            if (a < 0.0) a += 360.0;
            x = static_cast<float>(rc.left + a * W / 360.0);
            y = static_cast<float>(rc.top + (90.0 - lat) * H / 180.0);
        } else {
            y = static_cast<float>(rc.top + (vp.dNorth - lat) * H / vp.dLatSpan);
            x = static_cast<float>(rc.left + (lon - vp.dWest) * W / vp.dLonSpan);
            // Zoomed: a point beyond one edge is retried one full turn of longitude over, so a
            // viewport across the antimeridian still places it.
            if (x > rc.right)
                x = static_cast<float>(rc.left + (lon - 360.0 - vp.dWest) * W / vp.dLonSpan);
            else if (x < rc.left)
                x = static_cast<float>(rc.left + (lon + 360.0 - vp.dWest) * W / vp.dLonSpan);
        }
        // Non-finite points are skipped without breaking the run.
        if (!std::isfinite(x) || !std::isfinite(y)) continue;
        if (!m_aRun.empty()) {
            const gfx::PointF& last = m_aRun.back();
            // A jump of more than a quarter of the map's width or height, as where the path wraps
            // across an edge, ends the current run so no line crosses the map.
            if (std::fabs(x - last.x) > 0.25f * W || std::fabs(y - last.y) > 0.25f * H) {
                stroke();
            } else if (i + 1 < n && std::fabs(x - last.x) < 0.75f && std::fabs(y - last.y) < 0.75f) {
                continue; // under a pixel from the last point kept
            }
        }
        m_aRun.push_back({x, y});
    }
    // Strokes the last run.
    stroke();
}

void CMouseInfo::Draw(CTerravaneWnd& wnd, gfx::CRenderTarget& rt)
{
    // Cleared first, so a frame that returns early reports no box and no runs.
    m_rcBox = {};
    m_nRuns = 0;
    if (wnd.m_bDragging) return;
    const COptions& o = wnd.GetOptions();
    const CMapRect& rcMap = wnd.m_rcMap;
    // Fonts are fitted before the cursor checks, so their sizes follow the map even while nothing
    // is shown.
    UpdateFormats(rcMap.Height());
    if (!wnd.m_bCursorActive || wnd.m_bCursorHidden) return;
    // Cursor pixels to DIPs.
    const float cx = static_cast<float>(wnd.m_nCursorX) * wnd.m_fDipsPerPixel;
    const float cy = static_cast<float>(wnd.m_nCursorY) * wnd.m_fDipsPerPixel;
    if (!rcMap.Contains(cx, cy) || !(rcMap.Width() > 0.f && rcMap.Height() > 0.f)) return;

    // The point under the cursor, the bearing and the distances.
    double dLon = 0.0, dLat = 0.0;
    // The centre shift applies only unzoomed, matching DrawPath's projection.
    WindowToMapPoint(wnd.m_viewport, rcMap, wnd.m_viewport.IsZoomed() ? 0.0 : wnd.m_dCentreShift, cx, cy, dLon, dLat);
    // Longitude folded into -180..180 and latitude clamped before the bearing and distance are
    // taken.
    if (dLon > 180.0)
        dLon -= 360.0;
    else if (dLon < -180.0)
        dLon += 360.0;
    dLat = std::clamp(dLat, -90.0, 90.0);
    double dBearing = 0.0, dKm = 0.0, dMiles = 0.0;
    GetBearingAndDistance(dBearing, dKm, dMiles, {o.m_centre.dLat, o.m_centre.dLon}, {dLat, dLon});
    if (!std::isfinite(dBearing) || !std::isfinite(dKm)) return;
    m_dBearing = dBearing;
    m_dKm = dKm;
    // The long path leaves in the opposite direction, e.g. 270 becomes 90, and covers the rest of
    // the circumference.
    double dLongBearing = dBearing + 180.0;
    if (dLongBearing > 360.0) dLongBearing -= 360.0;
    const double dLongKm = kMouseCircumferenceKm - dKm;

    const bool bFaded = wnd.m_bCursorFaded;
    // A faded cursor draws the paths at half alpha.
    const float fPathAlpha = bFaded ? 128.f / 255.f : 1.f;
    const gfx::CSolidColorBrush brLight(gfx::ColorF{1.f, 1.f, 1.f, fPathAlpha});
    const gfx::CSolidColorBrush brDark(gfx::ColorF{0.f, 0.f, 0.f, fPathAlpha});
    const gfx::RectF rcClip{rcMap.left, rcMap.top, rcMap.right, rcMap.bottom};
    // The clip keeps paths and box inside the map and is popped on both exits below.
    rt.PushAxisAlignedClip(rcClip);
    if (o.m_mouse.show.bShortPath) DrawPath(wnd, rt, dBearing, dKm, brLight, brDark);
    if (o.m_mouse.show.bLongPath) DrawPath(wnd, rt, dLongBearing, dLongKm, brLight, brDark);

    if (!o.m_mouse.show.bTextBox) {
        rt.PopAxisAlignedClip();
        return;
    }
    m_texts = ComputeMouseInfoTexts(wnd.m_tOffsetTime, o.m_time.bUTC, dLat, dLon);
    m_astrPathLines.clear();
    // Both path lines when both paths show, otherwise the long one alone or the short one; with
    // neither path shown the short line is still listed.
    if (o.m_mouse.show.bShortPath && o.m_mouse.show.bLongPath) {
        m_astrPathLines.push_back(MouseInfoPathLine(false, dBearing, dKm, o.m_bMetric));
        m_astrPathLines.push_back(MouseInfoPathLine(true, dLongBearing, dLongKm, o.m_bMetric));
    } else if (o.m_mouse.show.bLongPath) {
        m_astrPathLines.push_back(MouseInfoPathLine(true, dLongBearing, dLongKm, o.m_bMetric));
    } else {
        m_astrPathLines.push_back(MouseInfoPathLine(false, dBearing, dKm, o.m_bMetric));
    }

    // Box size and place.
    const float p = 0.25f * m_fH1;
    // The two measured columns, event time and countdown, plus padding on both sides.
    const float fWidth = 2.f * p + m_fW1 + m_fW2;
    const float fLarge = std::ceil(m_fH1 + m_fO1), fSmall = std::ceil(m_fH2 + m_fO2);
    // Tall enough for its last path line, which stands a large line below
    // the first: the box would cut it off at the map's bottom otherwise.
    const float fPathLines = static_cast<float>(m_astrPathLines.size());
    const float fHeight = std::max(3.f * m_fH1 + p + 7.f + fPathLines * m_fH2,
                                   p + 3.f * m_fH1 + 5.f + (fPathLines - 1.f) * fLarge + m_fH2);
    // 25 DIPs right of the cursor; when that overflows the map's right edge and there is room on
    // the left, it moves to 25 DIPs left of the cursor; at the bottom it is pushed up.
    float fLeft = cx + 25.f, fTop = cy;
    if (fLeft + fWidth > rcMap.right && fLeft - (fWidth + 50.f) >= rcMap.left) fLeft -= fWidth + 50.f;
    if (fTop + fHeight > rcMap.bottom) fTop = rcMap.bottom - fHeight;
    // Clear of the panels drawn before it (the clock at the bottom): up, or
    // down when there is no room above.
    const float fGap = 0.005f * rcMap.Width();
    const CMapRect rcWanted{fLeft, fTop, fLeft + fWidth, fTop + fHeight};
    // Only the vertical position is taken from the placement; the left edge stays.
    fTop = wnd.PlaceClearOfPanels(rcWanted, {EPanelMove::Up, EPanelMove::Down}, fGap).top;
    m_rcBox = {fLeft, fTop, fLeft + fWidth, fTop + fHeight};
    wnd.AddPanelPlace(EFrameLayer::MouseInfo, {fLeft, fTop, fLeft + fWidth, fTop + fHeight}, {fLeft + p, fTop + 0.5f * p, fLeft + fWidth, fTop + fHeight});

    const CAppearanceSettings& ap = PanelAppearance(wnd);
    const gfx::CSolidColorBrush brText(PanelColour(CAppearanceSettings::ToColourF(ap.GetTextColour())));
    // Faded, the box takes a fixed colour at half alpha; otherwise the back colour at the
    // appearance's alpha.
    const gfx::CSolidColorBrush brBox(
        bFaded ? gfx::ColorF{0x09 / 255.f, 0x31 / 255.f, 0x45 / 255.f, 128.f / 255.f}
               : PanelColour(CAppearanceSettings::ToColourF(ap.GetBackColour(), ap.m_nAlpha)));
    // In the offscreen shadow image the back colour is fully opaque.
    const gfx::CSolidColorBrush brShadowPanel(PanelColour(CAppearanceSettings::ToColourF(ap.GetBackColour(), 255)));

    // The lines in their order: the nearer-first pair, then the locator.
    const std::string* apFirst[2] = {m_texts.bNextSunrise ? &m_texts.strSet : &m_texts.strRise,
                                     m_texts.bNextSunrise ? &m_texts.strRise : &m_texts.strSet};
    const std::string* apCount[2] = {m_texts.bNextSunrise ? &m_texts.strSetCount : &m_texts.strRiseCount,
                                     m_texts.bNextSunrise ? &m_texts.strRiseCount : &m_texts.strSetCount};
    // Rows 0 and 1 hold the events, each countdown right of the event column and aligned to the
    // large line's bottom by fLarge - fSmall; row 2 holds the locator, then a separator 2 DIPs
    // below and the path lines.
    auto drawBox = [&](gfx::CRenderTarget& target, float bx, float by, const gfx::CBrush& brBack) {
        target.FillRoundedRectangle({{bx, by, bx + fWidth, by + fHeight}, fHeight / 20.f, fHeight / 20.f}, brBack);
        const float x0 = bx + p, y0 = by + 0.5f * p;
        for (int i = 0; i < 2; ++i) {
            const float y = y0 + static_cast<float>(i) * m_fH1;
            target.DrawTextLayout({x0, y}, Layout(static_cast<size_t>(i), *apFirst[i], *m_pLarge), brText);
            if (!apCount[i]->empty())
                target.DrawTextLayout({x0 + std::ceil(m_fW1), y + fLarge - fSmall},
                                      Layout(static_cast<size_t>(3 + i), *apCount[i], *m_pSmall), brText);
        }
        target.DrawTextLayout({x0, y0 + 2.f * m_fH1}, Layout(2, m_texts.strLocator, *m_pLarge), brText);
        const float ySep = y0 + 3.f * m_fH1 + 2.f;
        target.DrawLine({bx + fWidth - p, ySep}, {bx + p, ySep}, brText, 1.f);
        // At most two path lines are drawn, in slots 5 and 6.
        for (size_t i = 0; i < m_astrPathLines.size() && i < 2; ++i)
            target.DrawTextLayout({x0, y0 + 3.f * m_fH1 + 5.f + static_cast<float>(i) * fLarge},
                                  Layout(5 + i, m_astrPathLines[i], *m_pSmall), brText);
    };
    // With shadows enabled the box is drawn into a transparent offscreen target of its size and
    // composited at its place by the panel shadow.
    if (o.m_shadow.bEnable) {
        auto pOff = rt.CreateCompatibleRenderTarget(gfx::SizeF{fWidth, fHeight});
        if (pOff && pOff->IsValid()) {
            pOff->BeginDraw();
            pOff->Clear(gfx::ColorF{0, 0, 0, 0});
            drawBox(*pOff, 0.f, 0.f, brShadowPanel);
            pOff->EndDraw();
            m_shadow.DrawPanelShadow(rt, *pOff, m_shadow.m_fShadowOffset, m_shadow.m_fShadowOffset, fLeft, fTop);
        }
    } else {
        drawBox(rt, fLeft, fTop, brBox);
    }
    rt.PopAxisAlignedClip();
}

void InstallMouseInfo(CTerravaneWnd& wnd)
{
    // The lambda's shared pointer keeps the object alive as long as the layer's callback; it
    // ignores the first render target and draws onto the second.
    auto pInfo = std::make_shared<CMouseInfo>();
    wnd.SetFrameLayer(EFrameLayer::MouseInfo,
                      [pInfo](CTerravaneWnd& w, gfx::CRenderTarget&, gfx::CRenderTarget& rt) { pInfo->Draw(w, rt); });
}
