/*
 * Draws the main satellite and up to kOtherMax others over the map: footprints, markers, icons,
 * names, the main status lines, ground tracks with the part visible from home, and direction
 * arrows. BuildFootprintShape turns a footprint into window polylines by a polar method when it
 * circles a pole, else a general one. Draw keeps the picture in an off-screen target keyed by a
 * signature of time, geometry, options and element sets, and redraws only when that changes.
 * Lines, fills and deferred target draws queue in a pixel worker, and FlushPixels keeps them in
 * order with direct drawing.
 */
#include "mapwnd/SatelliteLayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <functional>
#include <mutex>

#include "astro/SatelliteDefnList.h"
#include "core/AppLog.h"
#include "core/GeoMath.h"
#include "core/MyString.h"
#include "core/Numbers.h"
#include "core/Options.h"
#include "mapwnd/LayerSignature.h"
#include "mapwnd/TerravaneWnd.h"
#include "mapwnd/TextFormat.h"
#include "platform/gfx/PixelWork.h"

namespace {

using geo::kPi;
constexpr int kSamples = CSatelliteDefn::kFootprintPoints; // 1440, plus the closing point
const char* const kDegree = "\xC2\xB0";
constexpr float kLineTolerance = 0.1f; // pixels off the exact line, for lines drawn into pixels

gfx::ColorF Grey(unsigned nRgb, int nAlpha)
{
    // The colour is 0xRRGGBB with red in the high byte: 0xC0C0C0 gives 192, 192, 192.
    return gfx::ColorFromRGB((nRgb >> 16) & 0xFF, (nRgb >> 8) & 0xFF, nRgb & 0xFF, nAlpha);
}

// Characters of a UTF-8 text (the degree sign is one).
size_t CharCount(const std::string& s)
{
    // Counts bytes that are not UTF-8 continuation bytes (10xxxxxx), so the two-byte degree sign
    // counts once: "El  45" with the sign is 7.
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// The closed figure through the points, winding fill.
void FillOutline(gfx::CRenderTarget& rt, const gfx::CBrush& brush, const std::vector<gfx::PointF>& pts)
{
    // Fewer than two points make no figure.
    if (pts.size() < 2) return;
    gfx::CPathGeometry g;
    g.SetFillMode(gfx::FillMode::Winding);
    g.BeginFigure(pts[0], gfx::FigureBegin::Filled);
    // The figure is closed back to pts[0], so the caller need not repeat the first point.
    g.AddLines(pts.data() + 1, pts.size() - 1);
    g.EndFigure(gfx::FigureEnd::Closed);
    // The outline covers the edge: the fill needs no antialiasing (several
    // times faster for large footprints).
    const gfx::AntialiasMode eMode = rt.GetAntialiasMode();
    rt.SetAntialiasMode(gfx::AntialiasMode::Aliased);
    rt.FillGeometry(g, brush);
    // The caller's antialias mode is restored, so later strokes keep their own mode.
    rt.SetAntialiasMode(eMode);
}

} // namespace

// Splits the polyline into dashes of length fOn and gaps of fOff. Each dash is appended as its own
// run, runs are separated by a NaN point, and a separator also comes first when out already holds
// earlier runs. The pattern continues across vertices, so a dash may bend round a corner.
void AppendDashes(const gfx::PointF* pts, size_t nCount, float fOn, float fOff, std::vector<gfx::PointF>& out)
{
    // A dash length of zero or less, a negative gap, or NaN adds nothing; the negated comparisons
    // reject NaN as well.
    if (nCount < 2 || !(fOn > 0.f) || !(fOff >= 0.f)) return;
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    bool bOn = true;
    float fLeft = fOn; // of the current dash or gap
    if (!out.empty()) out.push_back({kNaN, kNaN});
    out.push_back(pts[0]);
    for (size_t i = 1; i < nCount; ++i) {
        const gfx::PointF a = pts[i - 1], b = pts[i];
        const float dx = b.x - a.x, dy = b.y - a.y;
        const float fLen = std::sqrt(dx * dx + dy * dy);
        float fAt = 0.f; // along this segment
        // Each pattern boundary inside this segment ends a dash (point, then separator) or ends a
        // gap (the point starts the next dash). Example: fOn 6 and fOff 3 on a straight segment 20
        // long give boundaries at 6, 9, 15 and 18, so dashes 0–6, 9–15 and 18–20, the last
        // continuing into the next segment with 4 left.
        while (fLen - fAt > fLeft) {
            fAt += fLeft;
            const gfx::PointF pt{a.x + dx * (fAt / fLen), a.y + dy * (fAt / fLen)};
            if (bOn) {
                out.push_back(pt);
                out.push_back({kNaN, kNaN});
            } else {
                out.push_back(pt);
            }
            bOn = !bOn;
            fLeft = bOn ? fOn : fOff;
        }
        // What is left of the current dash or gap carries into the next segment; a segment ending
        // inside a dash adds its end point.
        fLeft -= fLen - fAt;
        if (bOn) out.push_back(b);
    }
}

namespace {

struct CLatLon {
    double dLat, dLon;
};

// One part of a footprint that straddles the 180th meridian when zoomed:
// samples on the boundary are thinned to the ends of each run with a few
// points between them.
std::vector<CLatLon> RebuildPart(const std::vector<CLatLon>& pts, double dBoundary)
{
    auto on = [&](int i) { return pts[static_cast<size_t>(i)].dLon == dBoundary; };
    std::vector<CLatLon> out;
    // When every sample lies on the boundary, the part becomes its closing point alone.
    bool bAllOn = true;
    for (int i = 0; i < kSamples && bAllOn; ++i)
        bAllOn = on(i);
    if (bAllOn) {
        out.push_back(pts[kSamples]);
        return out;
    }
    // A boundary run at the start is skipped up to its last sample, so the samples before that one
    // are not emitted.
    int nStart = 0;
    if (on(0))
        while (nStart + 1 < kSamples && on(nStart + 1))
            ++nStart;
    int i = nStart;
    while (i < kSamples) {
        if (!on(i)) {
            out.push_back(pts[static_cast<size_t>(i)]);
            ++i;
            continue;
        }
        // A boundary run keeps its two ends plus, for n samples strictly between them, n / 5
        // evenly spaced latitudes on the boundary: indices 10 to 31 have 20 between, giving 4
        // points at fifths of the latitude span.
        int j = i;
        while (j < kSamples && on(j))
            ++j;
        const int nLast = j - 1;
        out.push_back(pts[static_cast<size_t>(i)]);
        if (nLast > i) {
            const int nLeft = nLast - i - 1;
            const int k = nLeft / 5;
            const double dLatA = pts[static_cast<size_t>(i)].dLat, dLatB = pts[static_cast<size_t>(nLast)].dLat;
            for (int m = 1; m <= k; ++m)
                out.push_back({dLatA + (dLatB - dLatA) * m / (k + 1), dBoundary});
            out.push_back(pts[static_cast<size_t>(nLast)]);
        }
        i = j;
    }
    // The closing sample is appended unless it lies on the boundary and the output already ends
    // there.
    if (!(on(kSamples) && out.back().dLon == dBoundary)) out.push_back(pts[kSamples]);
    return out;
}

} // namespace

CSatelliteSource& TheMapSatelliteSource()
{
    // One function-local source, built on first use, read by every layer that Install makes.
    static CSatelliteSource source;
    return source;
}

// ---------------------------------------------------------------------------
// Projection

bool CSatelliteProjection::ToPoint(double dLat, double dLon, double& y, double& x) const
{
    // Non-finite input is rejected before any arithmetic.
    if (!std::isfinite(dLat) || !std::isfinite(dLon)) return false;
    const double L = rc.left, T = rc.top, W = rc.Width(), H = rc.Height();
    if (!vp.IsZoomed()) {
        // Unzoomed, latitude is clamped to the map so the poles fall on its top and bottom edges;
        // longitude is not wrapped, so values outside -180..180 land beyond the side edges.
        y = T + H - std::clamp(dLat + 90.0, 0.0, 180.0) * H / 180.0;
        x = L + (dLon + 180.0) * W / 360.0;
        return true;
    }
    // Zoomed, a point outside the latitude band, or outside every valid segment's longitudes,
    // fails, and x and y are left untouched.
    if (dLat < vp.dSouth || dLat > vp.dNorth) return false;
    for (const CViewportSegment& s : vp.seg) {
        if (!s.bValid || dLon < s.dWest || dLon > s.dEast) continue;
        y = T + H - (dLat - vp.dSouth) * H / vp.dLatSpan;
        // Each segment maps longitudes from its own west edge plus its offset, over the viewport's
        // total longitude span.
        x = L + W * ((dLon - s.dWest) + s.dOffset) / vp.dLonSpan;
        return true;
    }
    return false;
}

bool CSatelliteProjection::ToPointWrap(double dLat, double dLon, double& y, double& x) const
{
    if (!std::isfinite(dLat) || !std::isfinite(dLon)) return false;
    // Unlike ToPoint, a zoomed point outside the viewport is still projected, off screen: latitude
    // is clamped, and a longitude outside the first segment uses the second segment when there is
    // one, so footprint outlines keep their points beyond the view.
    if (!vp.IsZoomed()) return ToPoint(dLat, dLon, y, x);
    const double L = rc.left, T = rc.top, W = rc.Width(), H = rc.Height();
    dLat = std::clamp(dLat, -90.0, 90.0);
    const CViewportSegment* pSeg = &vp.seg[0];
    if (vp.seg[1].bValid && (dLon > vp.seg[0].dEast || dLon < vp.seg[0].dWest)) pSeg = &vp.seg[1];
    y = T + H - (dLat - vp.dSouth) * H / vp.dLatSpan;
    x = L + W * ((dLon - pSeg->dWest) + pSeg->dOffset) / vp.dLonSpan;
    // Fails only when the result is not finite, as with a zero span.
    return std::isfinite(x) && std::isfinite(y);
}

bool CSatelliteProjection::IsVisible(double dLat, double dLon) const
{
    double x, y;
    // Visible means ToPoint succeeds; the coordinates are thrown away.
    return ToPoint(dLat, dLon, y, x);
}

// ---------------------------------------------------------------------------
// Footprint geometry

namespace {

// The polar method: the outline runs round the map once; where it leaves
// one side edge and comes in at the other, the fill goes along the pole's
// edge row.
void PolarShape(const CSatelliteProjection& p, const double* pdLat, const double* pdLon, bool bTop,
                CFootprintShape& shape)
{
    const float L = p.rc.left, T = p.rc.top;
    const double W = p.rc.Width(), H = p.rc.Height();
    // Wp is the last pixel column, and fEdge is the pole's pixel row: the first row for the top
    // pole, the last for the bottom.
    const float Wp = static_cast<float>(W - 1.0);
    const float fEdge = bTop ? 0.f : static_cast<float>(H - 1.0);
    // A horizontal step of a tenth of the map width or more between samples is taken as a wrap
    // across the side edges; an 800-wide map gives 80 pixels.
    const double dJump = std::trunc(W / 10.0);
    std::vector<gfx::PointF> A, B;
    A.reserve(kSamples + 2);
    B.reserve(kSamples + 8);
    // emit keeps only runs of two points or more.
    auto emit = [&] {
        if (A.size() >= 2) shape.aOutlines.push_back(std::move(A));
        A.clear();
    };
    for (int i = 0; i <= kSamples; ++i) {
        double x, y;
        if (!p.ToPointWrap(pdLat[i], pdLon[i], y, x)) continue;
        const float rx = static_cast<float>(x - L), ry = static_cast<float>(y - T);
        if (!A.empty() && std::fabs(rx - A.back().x) >= dJump) {
            // The new point's side decides the closing. Near the left edge, the outline ends at
            // the right edge and restarts at the left, while the fill detours along the pole row
            // round the map's corners. That way the region between the outline and the pole is
            // covered.
            if (std::fabs(rx) <= std::fabs(Wp - rx)) {
                A.push_back({Wp, ry});
                emit();
                A.assign(1, gfx::PointF{0.f, ry});
                B.insert(B.end(), {{Wp, ry}, {Wp, fEdge}, {0.f, fEdge}, {0.f, ry}});
            } else {
                A.push_back({0.f, ry});
                emit();
                A.assign(1, gfx::PointF{Wp, ry});
                B.insert(B.end(), {{0.f, ry}, {0.f, fEdge}, {Wp, fEdge}, {Wp, ry}});
            }
        }
        A.push_back({rx, ry});
        B.push_back({rx, ry});
    }
    emit();
    // The fill is one polygon with all detours, in map-relative coordinates like the outlines.
    shape.aFills.push_back(std::move(B));
}

// The fill of the general method for the number of breaks.
void GeneralFill(std::vector<gfx::PointF>& B, int nBreaks, float W, CFootprintShape& shape)
{
    const float fHalf = W / 2.f;
    // With one break, points strictly inside the left half together with points elsewhere make the
    // fill split as if there were two breaks.
    if (nBreaks == 1) {
        bool bIn = false, bOut = false;
        for (const gfx::PointF& pt : B)
            (pt.x > 0.f && pt.x < fHalf ? bIn : bOut) = true;
        if (bIn && bOut) nBreaks = 2;
    }
    // With no break, or one break that needs no split, B is filled as it is.
    if (nBreaks <= 1) {
        shape.aFills.push_back(B);
        return;
    }
    // More than two breaks give no fill polygon.
    if (nBreaks > 2) return;
    // Each half keeps only its points strictly inside it. Where the kept points first leave the
    // half (nGap), the points on either side of that gap move onto the outer edge; otherwise the
    // first and last kept points do. Each piece then closes against its side of the map.
    for (int nSide = 0; nSide < 2; ++nSide) {
        const bool bLeft = nSide == 0;
        std::vector<gfx::PointF> poly;
        int nGap = -1;
        for (const gfx::PointF& pt : B) {
            const bool bIn = bLeft ? (pt.x > 0.f && pt.x < fHalf) : (pt.x > fHalf && pt.x < W);
            if (bIn)
                poly.push_back(pt);
            else if (!poly.empty() && nGap < 0)
                nGap = static_cast<int>(poly.size());
        }
        if (poly.empty()) continue;
        const float fEdge = bLeft ? 0.f : W;
        if (nGap > 0 && nGap < static_cast<int>(poly.size())) {
            poly[static_cast<size_t>(nGap - 1)].x = fEdge;
            poly[static_cast<size_t>(nGap)].x = fEdge;
        } else {
            poly.front().x = fEdge;
            poly.back().x = fEdge;
        }
        shape.aFills.push_back(std::move(poly));
    }
}

void GeneralShape(const CSatelliteProjection& p, const double* pdLat, const double* pdLon, bool bFill,
                  CFootprintShape& shape)
{
    const float L = p.rc.left, T = p.rc.top;
    const float W = p.rc.Width(), H = p.rc.Height();
    std::vector<std::vector<CLatLon>> aParts;
    // The samples are copied, so split parts can be rewritten without touching the caller's
    // arrays.
    std::vector<CLatLon> all(kSamples + 1);
    for (int i = 0; i <= kSamples; ++i)
        all[static_cast<size_t>(i)] = {pdLat[i], pdLon[i]};
    bool bSplit = false;
    // Only zoomed views split a footprint, and only when samples lie within 10 degrees on both
    // sides of the 180th meridian; it is then drawn as a west part and an east part.
    if (p.vp.IsZoomed()) {
        int nWest = 0, nEast = 0;
        for (const CLatLon& ll : all) {
            nWest += ll.dLon > -180.0 && ll.dLon < -170.0;
            nEast += ll.dLon > 170.0 && ll.dLon < 180.0;
        }
        bSplit = nWest > 0 && nEast > 0;
    }
    if (!bSplit) {
        aParts.push_back(std::move(all));
    } else {
        std::vector<CLatLon> west = all, east = all;
        // In the west part, longitudes above 90 shift down by 360 and are then clamped at -180, so
        // the far half piles onto the boundary for RebuildPart to thin; the east part is the
        // mirror image.
        for (CLatLon& ll : west) {
            if (ll.dLon > 90.0) ll.dLon -= 360.0;
            ll.dLon = std::max(ll.dLon, -180.0);
        }
        for (CLatLon& ll : east) {
            if (ll.dLon < 0.0) ll.dLon += 360.0;
            ll.dLon = std::min(ll.dLon, 180.0);
        }
        aParts.push_back(RebuildPart(west, -180.0));
        aParts.push_back(RebuildPart(east, 180.0));
    }

    // Nothing near the map: nothing drawn.
    bool bNear = false;
    // A footprint with no projected point within a pixel of the map rectangle returns with the
    // shape unchanged.
    for (const auto& part : aParts) {
        for (const CLatLon& ll : part) {
            double x, y;
            if (p.ToPointWrap(ll.dLat, ll.dLon, y, x) && x > p.rc.left - 1 && x < p.rc.right + 1 && y > p.rc.top - 1 &&
                y < p.rc.bottom + 1) {
                bNear = true;
                break;
            }
        }
        if (bNear) break;
    }
    if (!bNear) return;

    shape.eMethod = CFootprintShape::General;
    // Breaks are horizontal jumps of half the width or vertical jumps of a tenth of the height; a
    // 1000 x 500 map gives 500 and 50 pixels.
    const double dJumpX = std::trunc(0.5 * W), dJumpY = std::trunc(H / 10.0);
    for (const auto& part : aParts) {
        std::vector<gfx::PointF> A, B;
        A.reserve(part.size());
        B.reserve(part.size() + 8);
        int nBreaks = 0;
        for (const CLatLon& ll : part) {
            double x, y;
            if (!p.ToPointWrap(ll.dLat, ll.dLon, y, x)) continue;
            // Points are clamped to one pixel beyond the map, so far-off projected points do not
            // give huge coordinates.
            const float rx = std::clamp(static_cast<float>(x - L), -1.f, W + 1.f);
            const float ry = std::clamp(static_cast<float>(y - T), -1.f, H + 1.f);
            if (!A.empty() && (std::fabs(rx - A.back().x) >= dJumpX || std::fabs(ry - A.back().y) >= dJumpY)) {
                ++nBreaks;
                const gfx::PointF last = A.back();
                if (A.size() >= 2) shape.aOutlines.push_back(std::move(A));
                A.clear();
                // At a break, the fill detours up the left edge to the top row (outline jumping
                // rightward) or down to the bottom row (leftward), across, then along the right
                // edge to the new point's height.
                if (rx > last.x)
                    B.insert(B.end(), {{0.f, last.y}, {0.f, 0.f}, {W, 0.f}, {W, ry}});
                else
                    B.insert(B.end(), {{0.f, last.y}, {0.f, H}, {W, H}, {W, ry}});
            }
            A.push_back({rx, ry});
            B.push_back({rx, ry});
        }
        if (A.size() >= 2) shape.aOutlines.push_back(std::move(A));
        // nBreaks sums over all parts for the caller, while each part's fill uses its own count.
        shape.nBreaks += nBreaks;
        if (bFill && B.size() >= 2) {
            // The fill polygon is closed by repeating its first point before GeneralFill splits
            // it.
            B.push_back(B.front());
            GeneralFill(B, nBreaks, W, shape);
        }
    }
}

} // namespace

CFootprintShape BuildFootprintShape(const CSatelliteProjection& p, const double* pdLat, const double* pdLon, bool bFill)
{
    CFootprintShape shape;
    // A map of 2 pixels or less on either side, or a NaN size, gives an empty shape.
    if (!(p.rc.Width() > 2.f) || !(p.rc.Height() > 2.f)) return shape;
    // Any non-finite value among the kSamples + 1 samples gives an empty shape.
    for (int i = 0; i <= kSamples; ++i)
        if (!std::isfinite(pdLat[i]) || !std::isfinite(pdLon[i])) return shape;

    int nPolar = 0;
    // A footprint circling a pole has its first and middle samples about 180 degrees apart (within
    // 10). The wrap then picks the pole: the smallest wrapped longitude directly followed by the
    // largest, also across the end of the samples, means the top; the reverse means the bottom.
    // Anything else uses the general method.
    if (std::fabs(std::fabs(Wrap360(pdLon[0]) - Wrap360(pdLon[kSamples / 2])) - 180.0) <= 10.0) {
        int iMin = 0, iMax = 0;
        double dMin = Wrap360(pdLon[0]), dMax = dMin;
        for (int i = 1; i < kSamples; ++i) {
            const double d = Wrap360(pdLon[i]);
            if (d < dMin) {
                iMin = i;
                dMin = d;
            }
            if (d > dMax) {
                iMax = i;
                dMax = d;
            }
        }
        if (iMax == iMin + 1 || (iMin == kSamples - 1 && iMax == 0))
            nPolar = 1;
        else if (iMin == iMax + 1 || (iMax == kSamples - 1 && iMin == 0))
            nPolar = 2;
    }
    if (nPolar) {
        shape.eMethod = nPolar == 1 ? CFootprintShape::PolarTop : CFootprintShape::PolarBottom;
        PolarShape(p, pdLat, pdLon, nPolar == 1, shape);
        // The polar method always builds a fill, so the fill is discarded when none was asked for.
        if (!bFill) shape.aFills.clear();
    } else {
        GeneralShape(p, pdLat, pdLon, bFill, shape);
    }
    // Back to window coordinates.
    for (auto* pList : {&shape.aOutlines, &shape.aFills})
        for (auto& pts : *pList)
            for (gfx::PointF& pt : pts) {
                pt.x += p.rc.left;
                pt.y += p.rc.top;
            }
    return shape;
}

int ChooseTrackStep(int64_t nRange, int64_t nBudget)
{
    // Steps grow through 10, 20, 50, 100, 200, 500 and so on until the number of steps in nRange
    // fits the budget. Range 60000 with budget 800: 6000, 3000 and 1200 are too many, 600 fits, so
    // the step is 100.
    if (nRange / 10 <= nBudget) return 10;
    static const int anFactor[] = {2, 5, 10};
    for (int64_t nBase = 10; nBase < 1000000000; nBase *= 10)
        for (int f : anFactor)
            if (nRange / (nBase * f) <= nBudget) return static_cast<int>(nBase * f);
    return 1000000000;
}

// ---------------------------------------------------------------------------
// Status texts

std::string FormatSatelliteRange(double dRangeM, bool bMetric)
{
    // Metres become kilometres, or miles at 1609 metres each, rounded; negative, NaN or huge
    // values are pinned into 0..4e9, so the unsigned conversion is defined.
    const double d = std::round(dRangeM / (bMetric ? 1000.0 : 1609.0));
    const auto n = static_cast<std::uint32_t>(std::isfinite(d) ? std::clamp(d, 0.0, 4.0e9) : 0.0);
    CMyString s;
    s.FormatThousands(n);
    return s + (bMetric ? "km" : "mi");
}

std::string FormatAosText(int64_t tAos, int64_t t)
{
    // A negative AOS gives no text, and zero or a time already past reads "Visible".
    if (tAos < 0) return {};
    if (tAos == 0 || tAos < t) return "Visible";
    const int64_t D = tAos - t;
    // The countdown splits into days, hours, minutes and seconds: 90061 s gives "+1 01:01:01", and
    // 3725 s gives "01:02:05".
    const int64_t nDays = D / 86400, nHours = (D / 3600) % 24, nMinutes = (D / 60) % 60, nSeconds = D - 60 * (D / 60);
    char sz[64];
    if (nDays > 0)
        std::snprintf(sz, sizeof sz, "+%d %02d:%02d:%02d", static_cast<int>(nDays), static_cast<int>(nHours),
                      static_cast<int>(nMinutes), static_cast<int>(nSeconds));
    else
        std::snprintf(sz, sizeof sz, "%02d:%02d:%02d", static_cast<int>(nHours), static_cast<int>(nMinutes),
                      static_cast<int>(nSeconds));
    return sz;
}

std::vector<std::string> SatelliteStatusLines(const CSatelliteState& s, bool bMetric, bool bSkew,
                                              const std::string& strAos)
{
    // The lines are range, azimuth and elevation in whole degrees, then tilt with one decimal only
    // with bSkew, then AOS only when its text is non-empty.
    std::vector<std::string> lines;
    lines.push_back(FormatSatelliteRange(s.m_dRange, bMetric));
    lines.push_back("Az  " + FormatFixed(s.m_dAzimuth, 0) + kDegree);
    lines.push_back("El  " + FormatFixed(s.m_dElevation, 0) + kDegree);
    if (bSkew) lines.push_back("Tlt " + FormatFixed(s.m_dTilt, 1) + kDegree);
    if (!strAos.empty()) lines.push_back("AOS " + strAos);
    return lines;
}

// ---------------------------------------------------------------------------
// The layer

struct CSatelliteLayer::CPaint {
    // Per-paint values computed once in Draw and passed down; o refers to the window's options, so
    // a CPaint must not outlive the paint.
    const COptions& o;
    CSatelliteProjection proj;
    double dCentre = 0.0; // the map's centre longitude (0 zoomed)
    int64_t t = 0;
    float W = 0, H = 0;
    // The whole target's height, which sizes the track arrows, unlike H, the map height.
    float fTargetHeight = 0;
};

CSatelliteLayer::~CSatelliteLayer() = default;

CSatelliteLayer::CSatelliteLayer(const CSatelliteSource& source)
    : m_source(source), m_pWork(std::make_unique<gfx::CPixelWork>())
{
    // The footprint buffers hold kSamples + 1 points, the last closing the outline.
    m_adLat.resize(kSamples + 1);
    m_adLon.resize(kSamples + 1);
}

void CSatelliteLayer::Install(CTerravaneWnd& wnd)
{
    // The frame-layer callback holds the shared pointer, so the layer lives as long as the window
    // keeps the callback.
    auto pLayer = std::make_shared<CSatelliteLayer>(TheMapSatelliteSource());
    wnd.SetFrameLayer(EFrameLayer::Satellites,
                      [pLayer](CTerravaneWnd& w, gfx::CRenderTarget&, gfx::CRenderTarget& rt) { pLayer->Draw(w, rt); });
}

const CSatelliteLayer::CDrawn* CSatelliteLayer::GetMainDrawn() const
{
    // The entry marked bMain from the last full draw, or null when the main satellite was not
    // drawn.
    for (const CDrawn& d : m_aDrawn)
        if (d.bMain) return &d;
    return nullptr;
}

void CSatelliteLayer::LogSkipped(const CSatelliteDefn& defn, const char* pszWhy)
{
    // Each satellite, epoch and reason is logged once per layer: the key joins the three, and a
    // repeat insert returns early, so a new epoch is logged again.
    const std::string strKey = defn.m_strNoradCatId + "|" + defn.m_strEpoch + "|" + pszWhy;
    if (!m_setLogged.insert(strKey).second) return;
    AppLog("Satellite %s (%s, epoch %s) not drawn: %s", defn.m_strObjectName.c_str(), defn.m_strNoradCatId.c_str(),
           defn.m_strEpoch.c_str(), pszWhy);
}

void CSatelliteLayer::MakeResources(CTerravaneWnd& wnd, bool bLight, float fTextSize, gfx::CRenderTarget&)
{
    // Switching between the light and dark look drops the brush flag, the cached layouts and the
    // format, so all are rebuilt below.
    if (m_bHaveBrushes && bLight != m_bLight) {
        m_bHaveBrushes = false;
        m_mapLayouts.clear();
        m_pFormat.reset();
    }
    if (!m_bHaveBrushes) {
        m_bLight = bLight;
        m_bHaveBrushes = true;
        // The nine brushes by role: light look, dark look.
        static const struct {
            unsigned nLight;
            int nLightAlpha;
            unsigned nDark;
            int nDarkAlpha;
        } kColours[] = {
            {0x808080, 64, 0xFFFFFF, 64},   // footprint fill, main
            {0xC0C0C0, 192, 0x404040, 192}, // footprint outline, main
            {0x808080, 64, 0xFFFFFF, 24},   // footprint fill, others
            {0xC0C0C0, 192, 0x404040, 192}, // footprint outline, others
            {0xFFFFFF, 255, 0x000000, 255}, // names and status lines
            {0xDEDEDE, 222, 0x202020, 164}, // start and end arrows
            {0xDEDEDE, 222, 0x202020, 128}, // middle arrows
            {0xDEDEDE, 222, 0x202020, 192}, // ground track
            {0xDEDEDE, 192, 0x202020, 64},  // visible part of the track
        };
        gfx::CSolidColorBrush* apBrushes[] = {&m_brMainFill,     &m_brMainOutline, &m_brOtherFill,
                                              &m_brOtherOutline, &m_brText,        &m_brArrowEnds,
                                              &m_brArrowMiddle,  &m_brTrack,       &m_brTrackVisible};
        // kColours rows match apBrushes by position, so the two lists must keep the same order.
        for (size_t i = 0; i < std::size(apBrushes); ++i)
            apBrushes[i]->SetColor(bLight ? Grey(kColours[i].nLight, kColours[i].nLightAlpha)
                                          : Grey(kColours[i].nDark, kColours[i].nDarkAlpha));
        // The dash style (6 on, 3 off, scaled by the stroke width) is made once and kept across
        // look changes.
        if (m_trackStyle.GetDashes().empty()) {
            gfx::StrokeStyleProperties props;
            props.startCap = props.endCap = props.dashCap = gfx::CapStyle::Flat;
            props.lineJoin = gfx::LineJoin::Miter;
            props.miterLimit = 0.f;
            props.dashStyle = gfx::DashStyle::Custom;
            props.dashOffset = 0.f;
            m_trackStyle = gfx::CStrokeStyle(props, {6.f, 3.f});
        }
        // The icon is loaded once at 64 x 64 and scaled when drawn.
        if (!m_icon) m_icon = wnd.LoadIconBitmap(IDI_SATELLITE, 64, 64);
    }
    // A new text size rebuilds the format and empties the layout cache, whose layouts depend on
    // it.
    if (!m_pFormat || fTextSize != m_fTextSize) {
        m_fTextSize = fTextSize;
        m_mapLayouts.clear();
        m_pFormat = CreateTextFormat("Consolas,Lucida console,Courier New", fTextSize, 400);
        m_pFormat->SetTextAlignment(gfx::TextAlignment::Center);
        m_pFormat->SetParagraphAlignment(gfx::ParagraphAlignment::Center);
        // Five digits are measured to give a character width and line height, which place the
        // status lines.
        gfx::CTextLayout layout("01234", *m_pFormat, 1000.f, 5000.f);
        const gfx::TextMetrics tm = layout.GetMetrics();
        m_fCharWidth = tm.width / 5.f;
        m_fLineHeight = tm.height;
    }
}

void CSatelliteLayer::RefreshMain()
{
    // With no main source the copy is marked invalid, so DrawAll skips it.
    if (!m_source.pMain) {
        m_main.m_bValid = false;
        return;
    }
    bool bInitialise = false;
    {
        std::lock_guard lock(g_csSatellites);
        // Elements are copied under the shared satellite lock only when they changed or no orbit
        // exists yet; Initialise runs after the lock is released, on the layer's own copy.
        if (!(m_main.m_bValid && m_main.HasOrbit() && m_main.HasSameElements(*m_source.pMain))) {
            m_main.Copy(*m_source.pMain, false);
            bInitialise = true;
        }
    }
    if (bInitialise) m_main.Initialise();
}

bool CSatelliteLayer::RefreshOther(size_t i, int nNorad)
{
    // With no catalogue, no other satellite can be found.
    if (!m_source.pCatalogue) return false;
    const CSatelliteDefnList& catalogue = *m_source.pCatalogue;
    CSatelliteDefn& defn = m_aOther[i];
    COtherRef& ref = m_aOtherRef[i];
    const std::string strNorad = std::to_string(nNorad);
    bool bInitialise = false;
    {
        std::lock_guard lock(g_csSatellites);
        int nPosition = -1;
        // A remembered position is reused only while the number, the catalogue generation and the
        // entry at that position all still match; otherwise the catalogue is searched from the
        // start.
        if (ref.nNorad == nNorad && ref.nGeneration == catalogue.GetGeneration() && ref.nPosition >= 0 &&
            ref.nPosition < catalogue.GetCount() && catalogue.GetAt(ref.nPosition)->m_strNoradCatId == strNorad) {
            nPosition = ref.nPosition;
        } else {
            for (int k = 0; k < catalogue.GetCount(); ++k)
                if (catalogue.GetAt(k)->m_strNoradCatId == strNorad) {
                    nPosition = k;
                    break;
                }
        }
        // The reference is stored even when the number is not found, and a position of -1 makes
        // the next paint search again.
        ref = {nNorad, catalogue.GetGeneration(), nPosition};
        if (nPosition < 0) return false;
        const CSatelliteDefn& src = *catalogue.GetAt(nPosition);
        if (!(defn.m_bValid && defn.HasOrbit() && defn.HasSameElements(src))) {
            defn.Copy(src, false);
            bInitialise = true;
        }
    }
    if (bInitialise) defn.Initialise();
    return true;
}

std::uint64_t CSatelliteLayer::Signature(CTerravaneWnd& wnd, const gfx::CRenderTarget& rt) const
{
    const COptions& o = wnd.GetOptions();
    // Mixes the inputs the picture depends on: offset time, map geometry, display switches, units,
    // passes, the main number, home, the first kOtherMax selections with their checks, the main
    // element set, and the catalogue's generation and address. Equal signatures let Draw reuse the
    // last picture.
    std::uint64_t h = kSignatureSeed;
    MixValue(h, wnd.m_tOffsetTime);
    MixMapGeometry(h, wnd, rt);
    const auto& sat = o.m_satellite;
    for (bool b : {sat.show.bIcon, sat.show.bStatus, sat.show.bTitle, sat.show.bTrack, sat.show.bSkew, sat.vis.bLight,
                   o.m_bMetric})
        MixValue(h, b);
    MixValue(h, sat.main.nPasses);
    MixValue(h, sat.main.nNoradID);
    MixValue(h, o.m_home.dLat);
    MixValue(h, o.m_home.dLon);
    MixValue(h, o.m_home.dAlt);
    for (size_t i = 0; i < std::min<size_t>(kOtherMax, sat.other.astrNorad.size()); ++i) {
        // A selection without a check entry mixes as unchecked, as DrawAll skips it.
        MixValue(h, i < sat.other.anCheck.size() ? sat.other.anCheck[i] : 0u);
        MixText(h, sat.other.astrNorad[i]);
    }
    // The element sets: the tracked one, and the catalogue's contents.
    MixValue(h, m_main.m_bValid);
    MixText(h, m_main.m_strNoradCatId);
    MixText(h, m_main.m_strEpoch);
    MixText(h, m_main.m_strObjectName);
    if (m_source.pCatalogue) {
        // The generation is read under the lock that guards the catalogue.
        std::lock_guard lock(g_csSatellites);
        MixValue(h, m_source.pCatalogue->GetGeneration());
        MixValue(h, m_source.pCatalogue);
    }
    return h;
}

void CSatelliteLayer::Draw(CTerravaneWnd& wnd, gfx::CRenderTarget& rt)
{
    const COptions& o = wnd.GetOptions();
    CPaint p{o,
             {wnd.m_viewport, wnd.m_rcMap},
             0.0,
             wnd.m_tOffsetTime,
             wnd.m_rcMap.Width(),
             wnd.m_rcMap.Height(),
             rt.GetSize().height};
    // An unzoomed map may be centred on another longitude; zoomed maps, or a non-finite shift, use
    // 0.
    p.dCentre = wnd.m_viewport.IsZoomed() || !std::isfinite(wnd.m_dCentreShift) ? 0.0 : wnd.m_dCentreShift;
    // A map of 2 pixels or less clears the drawn list and status and draws nothing.
    if (!(p.W > 2.f) || !(p.H > 2.f)) {
        m_aDrawn.clear();
        m_astrStatus.clear();
        return;
    }
    // Text is 1.75% of the map height, in whole units and at least 1: a 600-high map gives 10.
    const float fTextSize = std::max(1.f, std::floor(0.0175f * p.H));
    RefreshMain();
    MakeResources(wnd, o.m_satellite.vis.bLight, fTextSize, rt);

    // Within the same second and with nothing else changed, the picture of
    // the last paint serves.
    const std::uint64_t nSignature = Signature(wnd, rt);
    const gfx::SizeF size = rt.GetSize();
    const float fPpd = rt.GetPixelsPerDip();
    // The cached picture is redrawn when the signature, target size or scale changes; otherwise
    // only the lay-over below runs.
    if (!m_overlay || nSignature != m_nOverlaySignature || m_overlay.GetSize().width != size.width ||
        m_overlay.GetSize().height != size.height || m_overlay.GetPixelsPerDip() != fPpd) {
        // One picture kept from paint to paint: only the pixels the last
        // paint drew are cleared, and only the part drawn is laid over the
        // frame.
        if (!m_pOverlayTarget || !m_overlay || m_overlay.GetSize().width != size.width ||
            m_overlay.GetSize().height != size.height || m_overlay.GetPixelsPerDip() != fPpd) {
            // A new off-screen target is made only when none exists or the size or scale changed;
            // a mere signature change reuses the old one and clears what it drew last.
            m_overlay = {};
            m_pOverlayTarget = rt.CreateCompatibleRenderTarget(size);
            m_rcOverlayDrawn = {};
            m_pWork->ForgetDrawn();
        }
        // Without an off-screen target everything is drawn onto the frame and no picture is kept,
        // so every paint redraws.
        if (!m_pOverlayTarget || !m_pOverlayTarget->IsValid()) {
            m_pOverlayTarget.reset();
            m_overlay = {};
            DrawAll(p, rt); // no bitmap to spare: straight onto the frame
            PostTracking(o, p.t);
            return;
        }
        m_pOverlayTarget->BeginDraw();
        gfx::PixelBuffer px = m_pOverlayTarget->GetPixels();
        if (px.pPixels) {
            // Cleared with the first lines when they go into the pixels and
            // the drawn part lies within the map (all it draws).
            const gfx::PixelRect rcMap =
                gfx::PixelRectOf(gfx::RectF{p.proj.rc.left, p.proj.rc.top, p.proj.rc.right, p.proj.rc.bottom});
            const gfx::PixelRect& rc = m_rcOverlayDrawn;
            // The clear waits for the pixel worker only with line rasterising on and the old drawn
            // area within the map rectangle; any other case clears at once.
            if (m_bLineRaster && rc.left >= rcMap.left && rc.right <= rcMap.right && rc.top >= rcMap.top &&
                rc.bottom <= rcMap.bottom)
                m_pWork->AddClear(rc);
            else
                gfx::ClearPixels(px, m_rcOverlayDrawn);
            m_pOverlayTarget->MarkPixelsDirty();
        } else {
            // Without pixel access the whole target is cleared.
            m_pOverlayTarget->Clear({0, 0, 0, 0});
        }
        // Only a paint whose pixel work clears the picture knows what it drew.
        if (m_pWork->Empty()) m_pWork->ForgetDrawn();
        // Each part of the picture laid over the frame as soon as it is
        // finished, while it is in cache, where both give their pixels.
        m_layOnto = m_bLineRaster && fPpd == 1.f && px.pPixels ? rt.GetPixels() : gfx::PixelBuffer{};
        DrawAll(p, *m_pOverlayTarget);
        // m_layOnto is set only for this DrawAll call, so drawing outside it sees it empty.
        m_layOnto = {};
        m_pOverlayTarget->EndDraw();
        m_overlay = m_pOverlayTarget->GetBitmap();
        px = m_pOverlayTarget->GetPixels();
        // When the worker already laid the picture over the frame, its laid rectangle becomes the
        // drawn area and the lay-over below is skipped.
        if (m_bLaid) {
            m_bLaid = false;
            m_rcOverlayDrawn = m_rcLaid;
            m_nOverlaySignature = nSignature;
            rt.MarkPixelsDirty();
            PostTracking(o, p.t);
            return;
        }
        if (px.pPixels) {
            // The drawn area is measured from the pixels, so later clears and lay-overs touch only
            // that box; without pixels the whole bitmap counts.
            m_rcOverlayDrawn = gfx::DrawnPixels(px, {0, 0, px.nWidth, px.nHeight});
        } else {
            const gfx::SizeU pxSize = m_overlay.GetPixelSize();
            m_rcOverlayDrawn = {0, 0, static_cast<int>(pxSize.width), static_cast<int>(pxSize.height)};
        }
        m_nOverlaySignature = nSignature;
    }
    // An empty drawn area has nothing to lay over.
    if (m_rcOverlayDrawn.left < m_rcOverlayDrawn.right && m_rcOverlayDrawn.top < m_rcOverlayDrawn.bottom) {
        // Pixel by pixel in blocks of rows shared with the worker where both
        // give their pixels, else through the target (the same pixels).
        const gfx::PixelBuffer dst = m_bLineRaster && fPpd == 1.f ? rt.GetPixels() : gfx::PixelBuffer{};
        const gfx::PixelBuffer src = dst.pPixels ? gfx::PixelsOf(m_overlay) : gfx::PixelBuffer{};
        // The worker composites only when both buffers have the same size; otherwise the bitmap is
        // drawn through the target over the same rectangle in DIPs.
        if (src.pPixels && src.nWidth == dst.nWidth && src.nHeight == dst.nHeight) {
            m_pWork->AddPicture(src);
            m_pWork->Run(dst, m_rcOverlayDrawn, &rt);
            rt.MarkPixelsDirty();
            PostTracking(o, p.t);
            return;
        }
        // Pixel coordinates divide by pixels per DIP: at 2, pixel 200 becomes 100.
        const gfx::RectF rc{m_rcOverlayDrawn.left / fPpd, m_rcOverlayDrawn.top / fPpd, m_rcOverlayDrawn.right / fPpd,
                            m_rcOverlayDrawn.bottom / fPpd};
        rt.DrawBitmap(m_overlay, &rc, 1.f, gfx::Interpolation::Linear, &rc);
    }
    // Every path past the size check ends by posting the tracking text, drawn or cached.
    PostTracking(o, p.t);
}

void CSatelliteLayer::DrawAll(const CPaint& p, gfx::CRenderTarget& rt)
{
    // Counts real draws; paints served from the picture do not reach here.
    ++m_nFullDraws;
    m_aDrawn.clear();
    m_astrStatus.clear();
    m_bMainDrawn = false;
    const COptions& o = p.o;
    const bool bTrack = o.m_satellite.show.bTrack;
    // Lines go straight into the target's pixels where it gives them.
    m_pixels = m_bLineRaster ? rt.GetPixels() : gfx::PixelBuffer{};
    m_rcPixels = gfx::PixelRectOf(gfx::RectF{p.proj.rc.left, p.proj.rc.top, p.proj.rc.right, p.proj.rc.bottom});
    m_pWork->SetPixels(m_pixels, m_rcPixels);
    // Fills go into the pixels when the clip is whole pixels at one pixel
    // per DIP (Cairo's clip is then the same pixels).
    m_bPixelFill = rt.GetPixelsPerDip() == 1.f && m_rcPixels.left == p.proj.rc.left &&
                   m_rcPixels.top == p.proj.rc.top && m_rcPixels.right == p.proj.rc.right &&
                   m_rcPixels.bottom == p.proj.rc.bottom;
    // All the layer's drawing is clipped to the map rectangle.
    rt.PushAxisAlignedClip(gfx::RectF{p.proj.rc.left, p.proj.rc.top, p.proj.rc.right, p.proj.rc.bottom});

    // The other satellites: the first ten entries of the selection.
    const auto& other = o.m_satellite.other;
    const size_t nOther = std::min<size_t>(kOtherMax, other.astrNorad.size());
    for (size_t i = 0; i < nOther; ++i) {
        // Unchecked selections, and those without a check entry, are skipped; one equal to the
        // main number is drawn once, below, as the main satellite.
        if (i >= other.anCheck.size() || !other.anCheck[i]) continue;
        // atoi yields 0 for text that is not a number.
        const int nNorad = std::atoi(other.astrNorad[i].c_str());
        if (nNorad == o.m_satellite.main.nNoradID || !RefreshOther(i, nNorad)) continue;
        CSatelliteDefn& defn = m_aOther[i];
        if (!defn.m_bValid) {
            LogSkipped(defn, "invalid elements");
            continue;
        }
        CDrawn drawn;
        drawn.nNoradId = nNorad;
        if (bTrack) DrawSatellitePasses(p, rt, defn, false, static_cast<int>(i), drawn);
        // The track is drawn before the footprint and markers, which lie above it; a satellite
        // without a position adds no entry, though its track may already be drawn.
        if (DrawSatellite(p, rt, defn, false, drawn)) m_aDrawn.push_back(std::move(drawn));
    }

    // The main satellite on top.
    RefreshMain();
    // The main satellite is drawn after the others so it lies on top, and its state is kept for
    // the tracking text.
    if (m_main.m_bValid) {
        CDrawn drawn;
        drawn.nNoradId = m_main.m_nNoradCatId;
        drawn.bMain = true;
        if (bTrack) DrawSatellitePasses(p, rt, m_main, true, 0, drawn);
        if (DrawSatellite(p, rt, m_main, true, drawn)) {
            m_bMainDrawn = true;
            m_mainState = drawn.state;
            m_aDrawn.push_back(std::move(drawn));
        }
    } else if (m_source.pMain && !m_main.m_strNoradCatId.empty()) {
        LogSkipped(m_main, "invalid elements");
    }
    // The last of the pixel work: where everything drawn lies within the map
    // (its pixels when they are whole), each part of the picture is laid
    // over the frame as soon as it is finished.
    m_bLaid = false;
    // Laying onto the frame is allowed only when both lines and fills go into pixels; FlushPixels
    // then runs the remaining work, and Laid reports whether, and where, the picture reached the
    // frame.
    if (m_layOnto.pPixels && m_pixels.pPixels && m_bPixelFill) m_pWork->LayOnto(m_layOnto);
    FlushPixels(rt);
    m_bLaid = m_pWork->Laid(m_rcLaid);
    rt.PopAxisAlignedClip();
    // The pixel buffer is dropped, so drawing outside DrawAll goes through the target.
    m_pixels = {};
}

int CSatelliteLayer::GetTrackComputations() const
{
    // Totals over every track slot, main and others.
    int n = 0;
    for (const CTrackSlot& slot : m_aSlots)
        n += slot.GetFullComputations();
    return n;
}

int64_t CSatelliteLayer::GetTrackPointComputations() const
{
    int64_t n = 0;
    for (const CTrackSlot& slot : m_aSlots)
        n += slot.GetPointComputations();
    return n;
}

void CSatelliteLayer::PostTracking(const COptions& o, int64_t t)
{
    // The tracking text, when the tracking server follows the satellite.
    const int nFormat = static_cast<int>(o.m_nDDEFormat);
    // Posts only when the main satellite was drawn, m_nDDETrack is 0 and the format is one of the
    // two handled; ShouldPush decides whether this text goes out at time t.
    if (!m_bMainDrawn || o.m_nDDETrack != 0 || (nFormat != DDE_FORMAT_NOVA && nFormat != DDE_FORMAT_ORBITRON)) return;
    const std::string strText =
        FormatTrackingText(nFormat, TrackingName(m_main.m_strObjectName), m_mainState.m_dAzimuth,
                           m_mainState.m_dElevation, m_mainState.m_dRangeRate);
    if (m_tracking.ShouldPush(t, nFormat, strText)) {
        PostTrackingData(strText.c_str());
        m_strLastText = strText;
        ++m_nTextsPosted;
    }
}

bool CSatelliteLayer::DrawSatellite(const CPaint& p, gfx::CRenderTarget& rt, CSatelliteDefn& defn, bool bMain,
                                    CDrawn& drawn)
{
    const COptions& o = p.o;
    CSatelliteState state;
    // GetFootprint fills the kSamples + 1 boundary points and the state for the paint time and
    // home, with p.dCentre passed along; a failure or a non-finite sub-point is logged once and
    // draws nothing.
    if (!defn.GetFootprint(p.t, m_adLat.data(), m_adLon.data(), kSamples, state, o.m_home.dLat, o.m_home.dLon,
                           o.m_home.dAlt, p.dCentre, 0.0) ||
        !std::isfinite(state.m_dLatitude) || !std::isfinite(state.m_dLongitude)) {
        LogSkipped(defn, "no position (decayed or damaged elements)");
        return false;
    }
    drawn.state = state;

    // Footprint: outline twice at 0.75, then the fill.
    drawn.footprint = BuildFootprintShape(p.proj, m_adLat.data(), m_adLon.data(), true);
    // The shape stays in drawn with the state and markers.
    const gfx::CSolidColorBrush& brFill = bMain ? m_brMainFill : m_brOtherFill;
    const gfx::CSolidColorBrush& brOutline = bMain ? m_brMainOutline : m_brOtherOutline;
    // Outline twice at 0.75, with the same brush.
    for (const auto& run : drawn.footprint.aOutlines)
        StrokeLine(rt, brOutline, nullptr, run, 0.75f, 2);
    for (const auto& poly : drawn.footprint.aFills)
        FillFootprint(rt, brFill, poly);

    // Marker positions: the sub-point, and near a side edge unzoomed also
    // its copy at the other edge.
    double d = state.m_dLongitude - p.dCentre;
    if (d > 180.0)
        d -= 360.0;
    else if (d < -180.0)
        d += 360.0;
    std::vector<double> adLon{d};
    // Within 30 degrees of a side edge on an unzoomed map, a second marker goes one world-width
    // away (d - 360 or d + 360), so an icon cut at one edge shows its other part at the opposite
    // edge.
    if (!p.proj.vp.IsZoomed() && (d < -150.0 || d > 150.0)) adLon.push_back(d >= 0.0 ? d - 360.0 : d + 360.0);
    // The icon size and name offset are 2.5% of the map height: 600 gives 15.
    const float s = 0.025f * p.H;
    const bool bIcon = o.m_satellite.show.bIcon, bTitle = o.m_satellite.show.bTitle;
    for (double dLon : adLon) {
        double x, y;
        if (!p.proj.ToPoint(state.m_dLatitude, dLon, y, x)) continue;
        const float fx = static_cast<float>(x), fy = static_cast<float>(y);
        drawn.aMarkers.push_back({fx, fy});
        if (bIcon && m_icon) {
            const gfx::RectF rc{fx - s / 2, fy - s / 2, fx + s / 2, fy + s / 2};
            ThroughTarget(rt, {rc.left - 1.f, rc.top - 1.f, rc.right + 1.f, rc.bottom + 1.f},
                          [this, &rt, rc] { rt.DrawBitmap(m_icon, &rc, 1.f, gfx::Interpolation::Linear); });
        }
        if (bTitle && m_pFormat) DrawLine(rt, defn.m_strObjectName, fx, fy - s);
        // Status lines follow each marker copy, so near an edge they are drawn for both.
        if (bMain && o.m_satellite.show.bStatus) DrawSatelliteStatus(p, rt, defn, state, state.m_dLatitude, dLon);
    }
    return true;
}

void CSatelliteLayer::DrawSatelliteStatus(const CPaint& p, gfx::CRenderTarget& rt, CSatelliteDefn& defn,
                                          const CSatelliteState& state, double dLat, double dLon)
{
    double x, y;
    if (!p.proj.ToPoint(dLat, dLon, y, x) || !m_pFormat) return;
    const COptions& o = p.o;
    // The next acquisition time is computed at every draw, with the home altitude divided by 1000.
    const int64_t tAos = defn.GetNextAOS(p.t, o.m_home.dAlt / 1000.0, state.m_dElevation, o.m_home.dLat, o.m_home.dLon);
    m_astrStatus = SatelliteStatusLines(state, o.m_bMetric, o.m_satellite.show.bSkew, FormatAosText(tAos, p.t));
    size_t nLongest = 0;
    for (const std::string& s : m_astrStatus)
        nLongest = std::max(nLongest, CharCount(s));
    for (size_t i = 0; i < m_astrStatus.size(); ++i) {
        // Line i sits 2.5% of the map height below the marker plus i line heights.
        const float cy = static_cast<float>(y) + 0.025f * p.H + static_cast<float>(i) * m_fLineHeight;
        // Lines are centred by the format, so each one shifts left by half its shortfall in
        // characters to line up on the left with a fixed-width font: with a longest line of 9
        // characters and a line of 5, the shift is 2 character widths.
        const float cx =
            static_cast<float>(x) - static_cast<float>(nLongest - CharCount(m_astrStatus[i])) * m_fCharWidth / 2.f;
        DrawLine(rt, m_astrStatus[i], cx, cy);
    }
}

void CSatelliteLayer::DrawSatellitePasses(const CPaint& p, gfx::CRenderTarget& rt, CSatelliteDefn& defn, bool bMain,
                                          int nIndex, CDrawn& drawn)
{
    // Slot 0 is the main satellite's, and slots 1..kOtherMax belong to the others by selection
    // index.
    const int nSlot = bMain ? 0 : nIndex + 1;
    // No track is drawn on a map under 80 x 40, or for a satellite without an orbit or a positive
    // mean motion.
    if (nSlot > kOtherMax || p.H < 40.f || p.W < 80.f || !defn.GetOrbit()) return;
    const double dNo = defn.GetOrbit()->GetMeanMotionRadPerMin();
    if (!(dNo > 0.0)) return;
    // P is the orbital period in seconds, capped at 1e8: a mean motion of 0.0628 rad/min gives
    // about 100 minutes, P about 6000.
    const int64_t P = std::llround(std::min(2.0 * kPi / dNo * 60.0, 1.0e8));
    // The track reaches a tenth of a period back; the main satellite goes nPasses - 1 periods plus
    // 1.2 forward, the others a quarter period.
    const int64_t nBefore = P / 10;
    int64_t nAfter = 0, nBudget = 0;
    if (bMain) {
        const int64_t n = std::max(0, p.o.m_satellite.main.nPasses - 1);
        nAfter = n * P + (P * 120) / 100;
        // The budget is about one point per map pixel per pass shown.
        nBudget = static_cast<int64_t>((n + 1) * static_cast<double>(p.W));
    } else {
        nAfter = P / 4;
        nBudget = static_cast<int64_t>(p.W);
    }
    // Example: P = 6000 and one pass give a range of 600 + 7200 = 7800; with a budget of 800, 780
    // steps of 10 fit, so 781 points.
    const int nStep = ChooseTrackStep(nBefore + nAfter, nBudget);
    const int nPoints = static_cast<int>((nBefore + nAfter) / nStep + 1);
    // Point counts over a million are refused.
    if (nPoints < 1 || nPoints > 1000000) return;

    const COptions& o = p.o;
    CTrackSlot& slot = m_aSlots[static_cast<size_t>(nSlot)];
    slot.Update(defn, p.t, static_cast<int>(nBefore), static_cast<int>(nAfter), nStep, o.m_home.dLat, o.m_home.dLon,
                o.m_home.dAlt);
    const int n = slot.GetCount();
    const double* pdLat = slot.GetLat();
    const double* pdLon = slot.GetLon();
    const int* pnVisible = slot.GetVisible();
    drawn.nTrackBefore = static_cast<int>(nBefore);
    drawn.nTrackAfter = static_cast<int>(nAfter);
    drawn.nTrackStep = nStep;
    drawn.nTrackPoints = n;
    // The projection buffers only grow and are shared by all tracks of a paint.
    if (m_adX.size() < static_cast<size_t>(n)) {
        m_adX.resize(static_cast<size_t>(n));
        m_adY.resize(static_cast<size_t>(n));
    }
    std::vector<char> abProjected(static_cast<size_t>(n), 1);
    const bool bZoomed = p.proj.vp.IsZoomed();
    const double L = p.proj.rc.left, R = p.proj.rc.right, W = p.W, H = p.H;
    for (int k = 0; k < n; ++k) {
        double x = 0, y = 0;
        if (bZoomed) {
            abProjected[static_cast<size_t>(k)] =
                p.proj.ToPoint(pdLat[static_cast<size_t>(k)], pdLon[static_cast<size_t>(k)], y, x);
        } else {
            // Unzoomed, the centre shift is applied and points up to one map width off either side
            // move back by a width; points further off stay where they are.
            abProjected[static_cast<size_t>(k)] = p.proj.ToPoint(pdLat[static_cast<size_t>(k)],
                                                                 pdLon[static_cast<size_t>(k)] - p.dCentre, y, x);
            if (x < L)
                x += W;
            else if (x > R)
                x -= W;
        }
        m_adX[static_cast<size_t>(k)] = x;
        m_adY[static_cast<size_t>(k)] = y;
    }

    // The whole track dashed, the part visible from home wide.
    const double dJumpX = std::trunc(W / 10.0), dJumpY = std::trunc(H / 10.0);
    std::vector<gfx::PointF>& T = m_aTrackRun;
    std::vector<gfx::PointF>& V = m_aVisibleRun;
    T.clear();
    V.clear();
    // flush strokes a run and empties it; StrokeLine ignores runs under two points.
    auto flush = [&](std::vector<gfx::PointF>& run, bool bVisible) {
        if (bVisible)
            StrokeLine(rt, m_brTrackVisible, nullptr, run, 3.0f);
        else
            StrokeLine(rt, m_brTrack, &m_trackStyle, run, 0.75f);
        run.clear();
    };
    for (int k = 0; k < n; ++k) {
        if (!abProjected[static_cast<size_t>(k)]) {
            // Outside the zoomed viewport: the runs end here.
            flush(T, false);
            flush(V, true);
            continue;
        }
        const gfx::PointF pt{static_cast<float>(m_adX[static_cast<size_t>(k)]),
                             static_cast<float>(m_adY[static_cast<size_t>(k)])};
        if (!T.empty() && (std::fabs(pt.x - T.back().x) >= dJumpX || std::fabs(pt.y - T.back().y) >= dJumpY))
            flush(T, false);
        T.push_back(pt);
        // A visible point also extends the wide run; a hidden point ends the wide run while the
        // dashed run goes on.
        if (pnVisible[static_cast<size_t>(k)]) {
            if (!V.empty() && (std::fabs(pt.x - V.back().x) >= dJumpX || std::fabs(pt.y - V.back().y) >= dJumpX))
                flush(V, true);
            V.push_back(pt);
        } else {
            flush(V, true);
        }
    }
    flush(T, false);
    flush(V, true);

    // Direction arrows.
    if (P >= 72000) return;
    // arrow draws at sample kTip, pointing from sample kFrom to kTo, and only when the tip was
    // projected.
    auto arrow = [&](int kTip, int kTo, int kFrom, bool bMiddle) {
        if (!abProjected[static_cast<size_t>(kTip)]) return;
        DrawTrackArrow(p, rt, m_adY[static_cast<size_t>(kTip)], m_adX[static_cast<size_t>(kTip)],
                       pdLat[static_cast<size_t>(kTo)], pdLat[static_cast<size_t>(kFrom)],
                       pdLon[static_cast<size_t>(kTo)], pdLon[static_cast<size_t>(kFrom)], bMiddle);
    };
    // The start arrow needs at least 100 points.
    if (n >= 100) arrow(0, 1, 0, false);
    if (bMain && n >= 100) {
        // Middle arrows on the main track go where a sample's neighbours straddle the equator or
        // latitude 60 north or south, and only on hidden samples; after each crossing the next 10
        // samples are skipped, so each crossing gives one arrow.
        for (int i = 2; i < n - 2;) {
            const double a = pdLat[static_cast<size_t>(i - 1)], b = pdLat[static_cast<size_t>(i + 1)];
            bool bCross = false;
            for (double dLine : {0.0, 60.0, -60.0})
                bCross |= (a < dLine && b > dLine) || (a > dLine && b < dLine);
            if (bCross) {
                if (!pnVisible[static_cast<size_t>(i)]) arrow(i, i, i - 1, true);
                i += 11;
            } else {
                ++i;
            }
        }
    }
    // The end arrow needs only two points.
    if (n >= 2) arrow(n - 1, n - 1, n - 2, false);
}

void CSatelliteLayer::StrokeLine(gfx::CRenderTarget& rt, const gfx::CSolidColorBrush& brush,
                                 const gfx::CStrokeStyle* pStyle, const std::vector<gfx::PointF>& pts, float fWidth,
                                 int nTimes)
{
    if (pts.size() < 2) return;
    const bool bDashed = pStyle && !pStyle->GetDashes().empty();
    // Without pixel access, or with a pattern the worker cannot dash (anything but one dash and
    // one gap), queued pixel work is flushed first so this stroke lands above it; the line is then
    // stroked nTimes.
    if (!m_pixels.pPixels || (bDashed && pStyle->GetDashes().size() != 2)) {
        FlushPixels(rt);
        for (int k = 0; k < nTimes; ++k)
            rt.DrawPolyline(pts.data(), pts.size(), brush, fWidth, pStyle);
        return;
    }
    // A tenth of a pixel off the exact line is invisible and leaves far
    // fewer segments to draw.
    SimplifyPolyline(pts, kLineTolerance, m_aSimple);
    const gfx::PointF* pDraw = m_aSimple.data();
    size_t nDraw = m_aSimple.size();
    if (bDashed) {
        // Dashes in stroke widths, starting with a dash at the first point,
        // each a piece of its own in one stroke.
        const std::vector<float>& afDash = pStyle->GetDashes();
        m_aDashed.clear();
        // The dash pattern scales by the width: 6 and 3 at width 0.75 give dashes of 4.5 and gaps
        // of 2.25.
        AppendDashes(pDraw, nDraw, afDash[0] * fWidth, afDash[1] * fWidth, m_aDashed);
        pDraw = m_aDashed.data();
        nDraw = m_aDashed.size();
    }
    // A full worker is run before anything is added, so queued work keeps its order.
    if (m_pWork->Full()) FlushPixels(rt);
    // The colour goes in premultiplied, and the worker strokes the same line nTimes.
    m_pWork->AddLine(pDraw, nDraw, fWidth, gfx::PremultipliedPixel(brush.GetColor()), nTimes);
}

void CSatelliteLayer::FlushPixels(gfx::CRenderTarget& rt)
{
    // Runs the queued lines, fills and deferred draws in order into m_pixels and marks the
    // target's pixels changed; with nothing queued it does nothing.
    if (m_pWork->Empty()) return;
    m_pWork->Run(m_pixels, m_rcPixels, &rt);
    rt.MarkPixelsDirty();
}

void CSatelliteLayer::FillFootprint(gfx::CRenderTarget& rt, const gfx::CSolidColorBrush& brush,
                                    const std::vector<gfx::PointF>& pts)
{
    // Straight into the pixels where the target gives them: the pixels
    // Cairo's aliased fill picks, blended the same way.
    if (m_pixels.pPixels && m_bPixelFill && pts.size() >= 3 && gfx::FillsLikeCairo(pts.data(), pts.size())) {
        if (m_pWork->Full()) FlushPixels(rt);
        m_pWork->AddFill(pts.data(), pts.size(), gfx::PremultipliedPixel(brush.GetColor()));
        return;
    }
    // Polygons that FillsLikeCairo rejects, and fills without whole-pixel clipping, go through the
    // target after queued work is flushed.
    FlushPixels(rt);
    FillOutline(rt, brush, pts);
}

void CSatelliteLayer::DrawTrackArrow(const CPaint& p, gfx::CRenderTarget& rt, double dTipY, double dTipX, double dLat1,
                                     double dLat2, double dLon1, double dLon2, bool bMiddle)
{
    // The arrow is drawn only when the sample it points from is visible in the view.
    if (!p.proj.IsVisible(dLat2, dLon2)) return;
    // The direction comes from the two samples in map pixels: dy from the latitudes (positive
    // downward), and dx from the longitude difference wrapped into -180..180, so a track crossing
    // the 180th meridian still points the right way.
    const double dy = std::fabs(dLat1 - 90.0) * p.H / 180.0 - std::fabs(dLat2 - 90.0) * p.H / 180.0;
    const double dx = std::remainder(dLon1 - dLon2, 360.0) * p.W / 360.0;
    if (!std::isfinite(dx) || !std::isfinite(dy) || (dx == 0.0 && dy == 0.0)) return;
    const double th = std::atan2(dy, dx);
    // The arrow length f is a sixtieth of the target height, at least 2, and 0.8 of that for
    // middle arrows: a 900-high target gives 15, or 12.
    const double f = std::max(2.0, static_cast<double>(p.fTargetHeight) / 60.0) * (bMiddle ? 0.8 : 1.0);
    const double ux = std::cos(th), uy = std::sin(th);
    const double bx = dTipX - f * ux, by = dTipY - f * uy;
    // The base points lie 0.4 f to each side of the direction, so the triangle is 0.8 f wide at
    // its base.
    const double nx = -uy * 0.4 * f, ny = ux * 0.4 * f;
    gfx::CPathGeometry g;
    g.BeginFigure({static_cast<float>(dTipX), static_cast<float>(dTipY)});
    g.AddLine({static_cast<float>(bx + nx), static_cast<float>(by + ny)});
    g.AddLine({static_cast<float>(bx - nx), static_cast<float>(by - ny)});
    g.EndFigure(gfx::FigureEnd::Closed);
    const gfx::RectF rc = g.GetBounds();
    const gfx::CSolidColorBrush& brush = bMiddle ? m_brArrowMiddle : m_brArrowEnds;
    // The bounds, grown by 2 pixels, tell the worker which pixels the deferred fill may touch.
    ThroughTarget(rt, {rc.left - 2.f, rc.top - 2.f, rc.right + 2.f, rc.bottom + 2.f},
                  [&rt, g, &brush] { rt.FillGeometry(g, brush); });
}

void CSatelliteLayer::DrawLine(gfx::CRenderTarget& rt, const std::string& strText, float cx, float cy)
{
    // One line centred on (cx, cy), laid out as DrawText lays it out, the
    // layout kept from paint to paint; it waits with the pixel work for the
    // box its glyphs' ink fills (a pixel more each side for their edges).
    const gfx::RectF rcLayout{cx - 1000.f, cy - 500.f, cx + 1000.f, cy + 500.f};
    // The layout box is 2000 x 1000 centred on the point, so centre alignment puts the text's
    // middle at (cx, cy).
    const gfx::CTextLayout& layout = TextLayout(strText, rcLayout.Width(), rcLayout.Height());
    const gfx::OverhangMetrics o = layout.GetOverhangMetrics();
    const gfx::RectF rcInk{rcLayout.left - o.left - 1.f, rcLayout.top - o.top - 1.f, rcLayout.right + o.right + 1.f,
                           rcLayout.bottom + o.bottom + 1.f};
    // The deferred draw captures the text by value and looks the layout up again when it runs, as
    // later TextLayout calls may empty the cache before then.
    ThroughTarget(rt, rcInk, [this, &rt, strText, rcLayout] {
        rt.DrawTextLayout({rcLayout.left, rcLayout.top}, TextLayout(strText, rcLayout.Width(), rcLayout.Height()),
                          m_brText);
    });
}

const gfx::CTextLayout& CSatelliteLayer::TextLayout(const std::string& strText, float fWidth, float fHeight)
{
    constexpr size_t kKeep = 256; // the names and a few minutes of status lines
    // At 256 entries a new text empties the whole cache rather than evicting one entry; texts
    // already cached are reused without growth.
    if (m_mapLayouts.size() >= kKeep && !m_mapLayouts.count(strText)) m_mapLayouts.clear();
    std::unique_ptr<gfx::CTextLayout>& pLayout = m_mapLayouts[strText];
    if (!pLayout) {
        pLayout = std::make_unique<gfx::CTextLayout>(strText, *m_pFormat, fWidth, fHeight);
    } else {
        // A cached layout is resized only when the box changed.
        if (pLayout->GetMaxWidth() != fWidth) pLayout->SetMaxWidth(fWidth);
        if (pLayout->GetMaxHeight() != fHeight) pLayout->SetMaxHeight(fHeight);
    }
    return *pLayout;
}

void CSatelliteLayer::ThroughTarget(gfx::CRenderTarget& rt, const gfx::RectF& rc, std::function<void()> fnDraw)
{
    // While lines and fills go into the pixels at one pixel per DIP, it
    // waits with them and is drawn in its place among them.
    if (m_pixels.pPixels && m_bPixelFill && m_bDeferTarget) {
        if (m_pWork->Full()) FlushPixels(rt);
        m_pWork->AddTarget(rc, std::move(fnDraw));
        return;
    }
    // Otherwise queued pixel work is flushed first, so this draw lands above everything queued
    // before it.
    FlushPixels(rt);
    fnDraw();
}
