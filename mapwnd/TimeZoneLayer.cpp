/*
 * Draws time-zone boundaries and a row of clock faces along the top of the map. Convert reads the
 * shapefile parts into float outlines shifted by 180 and 90 degrees, Reduce thins them for the
 * current pixels per degree, and BuildBoundaries projects the thinned points into polylines that
 * Draw strokes inside the map clip. Draw rebuilds only when the view geometry, the shapefile or
 * its part count changed. DrawStrip redraws the two cached dial bitmaps only when the dial radius
 * changes, and draws the hands for all 25 offsets on every call.
 */
#include "mapwnd/TimeZoneLayer.h"

#include "platform/gfx/Parallel.h"

#include <algorithm>
#include <cmath>

#include "core/GeoMath.h"
#include "mapwnd/TextFormat.h"

namespace {
using geo::kPi;
}

void CTimeZoneLayer::Convert(const CShapeFile& zones)
{
    // The source pointer and part count are what the rebuild checks compare; a scale of -1 makes
    // the next build thin again.
    m_pConverted = &zones;
    m_nConvertedParts = zones.GetPartCount();
    m_bThinnedOnly = false;
    m_aParts.assign(zones.GetPartCount(), {});
    m_fScale = -1.0f;
    std::vector<ShapePoint> pts;
    for (size_t i = 0; i < zones.GetPartCount(); ++i) {
        zones.CopyPart(i, pts);
        CPart& part = m_aParts[i];
        part.aPoints.reserve(pts.size());
        bool bFirst = true;
        for (const ShapePoint& p : pts) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
            if (bFirst) {
                part.fMinX = part.fMaxX = static_cast<float>(p.x + 180.0);
                part.fMinY = part.fMaxY = static_cast<float>(p.y + 90.0);
                bFirst = false;
            }
            // The box in degrees as read (shifted into the frame), the point
            // brought into 0..360 (360 excluded).
            part.fMinX = std::min(part.fMinX, static_cast<float>(p.x + 180.0));
            part.fMaxX = std::max(part.fMaxX, static_cast<float>(p.x + 180.0));
            part.fMinY = std::min(part.fMinY, static_cast<float>(p.y + 90.0));
            part.fMaxY = std::max(part.fMaxY, static_cast<float>(p.y + 90.0));
            // Longitude 185 gives 365 and then 5, -190 gives -10 and then 350; latitude is clamped
            // into 0..180.
            double x = p.x + 180.0;
            if (!(x >= 0.0 && x < 360.0)) {
                x = std::fmod(x, 360.0);
                if (x < 0.0) x += 360.0;
            }
            part.aPoints.push_back({static_cast<float>(x), static_cast<float>(std::clamp(p.y + 90.0, 0.0, 180.0))});
        }
    }
}

// A point is kept when its rounded cell at scale s differs from the last kept one, the first
// always: at s 1, x 10.1 and 10.3 with equal y both round to 10, so the second is dropped.
void CTimeZoneLayer::Reduce(float s)
{
    m_fScale = s;
    ++m_nReductions;
    for (CPart& part : m_aParts) {
        part.aReduced.clear();
        long lx = 0, ly = 0;
        for (size_t i = 0; i < part.aPoints.size(); ++i) {
            const gfx::PointF p = part.aPoints[i];
            const long rx = std::lround(p.x * s), ry = std::lround(p.y * s);
            if (i > 0 && rx == lx && ry == ly) continue;
            part.aReduced.push_back(p);
            lx = rx;
            ly = ry;
        }
    }
}

void CTimeZoneLayer::BuildBoundaries(const CLayerView& view, const CShapeFile* pZones, int nThreads)
{
    m_bBuilt = true;
    m_builtView = view;
    m_pBuilt = pZones;
    m_lines.Clear();
    if (!pZones) return;
    if (m_pConverted != pZones || m_nConvertedParts != pZones->GetPartCount()) Convert(*pZones);
    const CViewport& vp = view.vp;
    const bool bZoomed = view.IsZoomed();
    // Pixels per degree: an unzoomed map 1440 wide gives 4; zoomed, the width spreads over the
    // visible longitude span.
    const float s = static_cast<float>(bZoomed ? view.Width() / vp.dLonSpan : view.Width() / 360.0);
    if (s != m_fScale) {
        // The converted outlines serve only to thin: made again from the
        // shapes for another scale, dropped once thinned.
        if (m_bThinnedOnly) Convert(*pZones);
        Reduce(s);
        for (CPart& part : m_aParts)
            std::vector<gfx::PointF>().swap(part.aPoints);
        m_bThinnedOnly = true;
    }
    const int nParts = static_cast<int>(m_aParts.size());
    // Projected x is clamped half a unit inside the map's sides; std::max keeps the range valid on
    // a map narrower than one unit.
    const float fMinX = view.rcMap.left + 0.5f, fMaxX = view.rcMap.right - 0.5f;
    size_t nPoints = 0;
    for (const CPart& part : m_aParts)
        nPoints += part.aReduced.size();
    BuildPartLines(
        m_lines, nParts, nThreads > 0 ? nThreads : gfx::ParallelThreads(nPoints), [&](int i, CRunCollector& collector) {
            const CPart& part = m_aParts[static_cast<size_t>(i)];
            if (bZoomed) {
                // Zoomed, a part is skipped when its box misses the visible latitudes or each
                // longitude segment checked (at most two), all compared in the shifted frame.
                if (part.fMinY > vp.dNorth + 90.0 || part.fMaxY < vp.dSouth + 90.0) return;
                bool bOverlap = false;
                for (int k = 0; k < vp.nSegments && k < 2; ++k)
                    bOverlap |= part.fMaxX >= vp.seg[k].dWest + 180.0 && part.fMinX <= vp.seg[k].dEast + 180.0;
                if (!bOverlap) return;
            }
            for (const gfx::PointF& p : part.aReduced) {
                gfx::PointF q;
                if (!view.Project(p.x, p.y, false, q.x, q.y)) continue;
                q.x = std::clamp(q.x, fMinX, std::max(fMinX, fMaxX));
                collector.Add(q);
            }
        });
}

void CTimeZoneLayer::PrepareDraw(gfx::CRenderTarget& rt, const CLayerView& view) const
{
    rt.PushAxisAlignedClip(view.MapRect(), gfx::AntialiasMode::PerPrimitive);
    m_lines.PrepareStroke(rt, kLineWidth);
    rt.PopAxisAlignedClip();
}

float CTimeZoneLayer::MarkerSize(float fMapWidth, int nSize, bool bZoom, int nZoom)
{
    // A map 1280 wide gives 20, size 2 raises it to 28, and zoom 225 multiplies by 1.5 to 42;
    // zooms of 400 and above at most double the size.
    float K = fMapWidth / 64.0f;
    if (nSize == 1)
        K *= 1.2f;
    else if (nSize == 2)
        K *= 1.4f;
    if (bZoom && nZoom > 100) K *= std::min(2.0f, std::sqrt(static_cast<float>(nZoom) / 100.0f));
    return K;
}

CTimeZoneLayer::CHands CTimeZoneLayer::ClockHands(int64_t tUtc, int nOffset)
{
    // Seconds of the UTC day, wrapped so that negative times count back from midnight.
    int64_t nDay = tUtc % 86400;
    if (nDay < 0) nDay += 86400;
    const int nHour = static_cast<int>(nDay / 3600), nMin = static_cast<int>(nDay / 60 % 60),
              nSec = static_cast<int>(nDay % 60);
    CHands h;
    h.nLocalHour = (nHour + nOffset + 24) % 24;
    h.bPM = h.nLocalHour > 11;
    // M is local time in seconds plus one day, which keeps it positive for offsets down to -24:
    // UTC 13:30 at offset -5 gives 117000, 30600 on the 12-hour dial or 255 degrees for 8:30, and
    // 1800 s into the hour, 180 degrees.
    const int64_t M = ((static_cast<int64_t>(nHour + nOffset + 24) * 60) + nMin) * 60 + nSec;
    h.dHourDeg = static_cast<double>(M % 43200) / 43200.0 * 360.0;
    h.dMinuteDeg = static_cast<double>(M % 3600) / 3600.0 * 360.0;
    return h;
}

bool CTimeZoneLayer::MarkerX(const CLayerView& view, int nOffset, float& x)
{
    if (!view.IsZoomed()) {
        // Unzoomed, offsets are evenly spaced: -12 at the left edge, 0 in the middle, +12 at the
        // right.
        x = view.Left() + static_cast<float>(nOffset + 12) * view.Width() / 24.0f;
        return true;
    }
    float y;
    // Zoomed, the dial sits at 15 degrees per hour on the equator (90 in the shifted frame); false
    // when that point cannot be projected, and the dial is skipped.
    return view.Project(15.0 * nOffset + 180.0, 90.0, false, x, y);
}

void CTimeZoneLayer::MakeFaces(gfx::CRenderTarget& rt, float G)
{
    m_fFaceRadius = G;
    // The bitmap leaves 5 DIPs around the dial; angles run clockwise from twelve, hence sin for x
    // and -cos for y.
    const float S = 2.0f * (G + 5.0f);
    const float c = S / 2.0f;
    gfx::CSolidColorBrush brFace(gfx::ColorFromRGB(250, 250, 250));
    gfx::CSolidColorBrush brOutline(gfx::ColorFromRGB(8, 8, 8));
    gfx::CSolidColorBrush brRed(gfx::ColorFromRGB(254, 2, 2));
    gfx::CSolidColorBrush brGrey(gfx::ColorFromRGB(216, 216, 216));
    gfx::CSolidColorBrush brText(gfx::ColorFromRGB(250, 250, 250));
    const float fTextSize = std::max(1.0f, 0.24f * G);
    std::unique_ptr<gfx::CTextFormat> pFormat =
        CreateTextFormat("Segoe UI,Verdana,Microsoft Sans Serif", fTextSize, 500);
    pFormat->SetTextAlignment(gfx::TextAlignment::Leading);
    pFormat->SetParagraphAlignment(gfx::ParagraphAlignment::Near);
    pFormat->SetWordWrapping(gfx::WordWrapping::NoWrap);
    gfx::CTextLayout am("AM", *pFormat, 1000.0f, 1000.0f), pm("PM", *pFormat, 1000.0f, 1000.0f);
    const float fWidthAM = am.GetMetrics().width, fWidthPM = pm.GetMetrics().width;
    for (int nFace = 0; nFace < 2; ++nFace) {
        std::unique_ptr<gfx::CBitmapRenderTarget> pRt = rt.CreateCompatibleRenderTarget({S, S});
        if (!pRt || !pRt->IsValid()) return;
        gfx::CRenderTarget& f = *pRt;
        f.BeginDraw();
        f.Clear(gfx::ColorF{0, 0, 0, 0});
        f.FillEllipse({{c, c}, G, G}, brFace);
        f.DrawEllipse({{c, c}, G, G}, brOutline, 0.5f);
        for (int k = 0; k < 12; ++k) {
            const double a = k * 30.0 * kPi / 180.0;
            const float r0 = 0.99f * G, r1 = (k % 3 == 0 ? 0.8f : 0.9f) * G;
            const float sx = static_cast<float>(std::sin(a)), sy = static_cast<float>(-std::cos(a));
            f.DrawLine({c + r0 * sx, c + r0 * sy}, {c + r1 * sx, c + r1 * sy}, m_brBlack, 1.0f);
        }
        const float fTop = c + 0.3f * G, fBottom = c + 0.6f * G;
        const bool bPM = nFace == 1;
        // The band below the centre is red under AM on the AM face and under PM on the PM face;
        // fTextTop centres the text size within the band's height of 0.3 radius.
        f.FillRectangle({c - G / 2, fTop, c, fBottom}, bPM ? brGrey : brRed);
        f.FillRectangle({c, fTop, c + G / 2, fBottom}, bPM ? brRed : brGrey);
        const float fTextTop = fTop + (0.3f * G - fTextSize) / 2.0f;
        f.DrawTextLayout({c - G / 4 - fWidthAM / 2, fTextTop}, am, brText);
        f.DrawTextLayout({c + G / 4 - fWidthPM / 2, fTextTop}, pm, brText);
        f.EndDraw();
        (bPM ? m_facePM : m_faceAM) = pRt->GetBitmap();
    }
}

void CTimeZoneLayer::DrawStrip(gfx::CRenderTarget& rt, const CLayerView& view, float K)
{
    const float G = K / 2.0f;
    if (G != m_fFaceRadius) MakeFaces(rt, G);
    if (!m_faceAM || !m_facePM) return;
    const float S = 2.0f * (G + 5.0f);
    const float y = view.Top() + K / 4.0f + G;
    for (int L = -12; L <= 12; ++L) {
        float x;
        if (!MarkerX(view, L, x)) continue;
        const CHands h = ClockHands(view.tUtc, L);
        const gfx::RectF rc{x - S / 2, y - S / 2, x + S / 2, y + S / 2};
        rt.DrawBitmap(h.bPM ? m_facePM : m_faceAM, &rc, 1.0f, gfx::Interpolation::Linear);
        auto hand = [&](double dDeg, float fBehind, float fAhead, float fWidth) {
            const double a = dDeg * kPi / 180.0;
            const float sx = static_cast<float>(std::sin(a)), sy = static_cast<float>(-std::cos(a));
            rt.DrawLine({x - fBehind * sx, y - fBehind * sy}, {x + fAhead * sx, y + fAhead * sy}, m_brBlack, fWidth);
        };
        // The hands are drawn on the target at each call, so the cached faces never depend on the
        // time: the hour hand 2 DIPs wide to half the radius, the minute hand 1 DIP to 0.8.
        hand(h.dHourDeg, 0.15f * G, 0.5f * G, 2.0f);
        hand(h.dMinuteDeg, 0.15f * G, 0.8f * G, 1.0f);
    }
}

float CTimeZoneLayer::Draw(gfx::CRenderTarget& rt, const CLayerView& view, const CShapeFile* pZones, int nSize,
                           bool bZoom)
{
    if (!m_bBuilt || !view.SameGeometry(m_builtView) || pZones != m_pBuilt ||
        (pZones && pZones->GetPartCount() != m_nConvertedParts))
        BuildBoundaries(view, pZones);
    rt.PushAxisAlignedClip(view.MapRect(), gfx::AntialiasMode::PerPrimitive);
    m_lines.Stroke(rt, gfx::ColorFromRGB(0, 0, 0, 128), kLineWidth);
    const float K = MarkerSize(view.Width(), nSize, bZoom, view.vp.m_nZoom);
    if (K > 0.0f) DrawStrip(rt, view, K);
    rt.PopAxisAlignedClip();
    // The return is where the dials end below the map top, K/4 plus a diameter of K: 25 for K 20.
    return K * 1.25f;
}
