#include "platform/gfx/LineRaster.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace gfx {

namespace {

// Cairo's default miter limit (RenderTarget's stroke): a join whose miter
// is longer than 5 half-widths is bevelled.
constexpr float kMiterLimit = 5.0f;

int ClampToInt(double d)
{
    if (!std::isfinite(d)) return d > 0 ? 1 << 30 : -(1 << 30);
    return static_cast<int>(std::clamp(d, -1.0e9, 1.0e9));
}

// floor for values well inside the int range (no library call).
inline int FloorToInt(float f)
{
    if (!(f > -1.0e9f)) return -(1 << 30);
    if (!(f < 1.0e9f)) return 1 << 30;
    const int i = static_cast<int>(f);
    return f < static_cast<float>(i) ? i - 1 : i;
}

// a * b / 255 for bytes, rounded as pixman does.
inline uint32_t Mul8(uint32_t a, uint32_t b)
{
    const uint32_t t = a * b + 0x80u;
    return (t + (t >> 8)) >> 8;
}

// Two bytes in the lanes 0x00FF00FF, each times a / 255 (pixman's rounding).
inline uint32_t MulLanes(uint32_t x, uint32_t a)
{
    uint32_t t = x * a + 0x00800080u;
    t = (t + ((t >> 8) & 0x00FF00FFu)) >> 8;
    return t & 0x00FF00FFu;
}

// Two bytes in the lanes 0x00FF00FF added, each saturating at 255.
inline uint32_t AddLanes(uint32_t x, uint32_t y)
{
    uint32_t t = x + y;
    t |= 0x10000100u - ((t >> 8) & 0x00FF00FFu);
    return t & 0x00FF00FFu;
}

// Source-over of the (already coverage-scaled) source s onto the pixel.
// Premultiplied sums stay within a byte unless the destination was not a
// valid premultiplied colour (added lights): they saturate then.
inline uint32_t Over(uint32_t nDst, uint32_t s)
{
    const uint32_t inv = 255u - (s >> 24);
    const uint32_t rb = AddLanes(MulLanes(nDst & 0x00FF00FFu, inv), s & 0x00FF00FFu);
    const uint32_t ag = AddLanes(MulLanes((nDst >> 8) & 0x00FF00FFu, inv), (s >> 8) & 0x00FF00FFu);
    return rb | (ag << 8);
}

// The colour at each of the 256 coverage steps.
void SourceSteps(uint32_t nColour, uint32_t (&anSource)[256])
{
    for (uint32_t m = 0; m < 256; ++m)
        anSource[m] = (Mul8(nColour >> 24, m) << 24) | (Mul8((nColour >> 16) & 0xFFu, m) << 16) |
                      (Mul8((nColour >> 8) & 0xFFu, m) << 8) | Mul8(nColour & 0xFFu, m);
}

// The step of a pixel's covered area: 0 leaves it alone.
inline uint32_t CoverageStep(float c)
{
    if (!(c >= 0.5f / 255.0f)) return 0;
    return c >= 1.0f ? 255u : static_cast<uint32_t>(c * 255.0f + 0.5f);
}

// Source-over of n source pixels onto n destination pixels. Laying a
// transparent pixel over another leaves it as it is, so no pixel is tested,
// and the loop vectorises.
__attribute__((optimize("tree-vectorize"))) void OverRow(uint32_t* __restrict pDst, const uint32_t* __restrict pSrc,
                                                         int n)
{
    for (int x = 0; x < n; ++x)
        pDst[x] = Over(pDst[x], pSrc[x]);
}

PointF Add(PointF p, float k, PointF v)
{
    return {p.x + k * v.x, p.y + k * v.y};
}

} // namespace

PixelRect PixelRectOf(const RectF& rc, float fPixelsPerDip)
{
    const double k = fPixelsPerDip;
    return {ClampToInt(std::floor(rc.left * k)), ClampToInt(std::floor(rc.top * k)),
            ClampToInt(std::ceil(rc.right * k)), ClampToInt(std::ceil(rc.bottom * k))};
}

#if defined(__x86_64__)
namespace {

const bool g_bAvx2Simplify = __builtin_cpu_supports("avx2");

// The simplifier's search for the point farthest from the chord from
// (ax, ay) along (dx, dy), eight points at a time over whole groups of
// points i0 .. i1 - 1: the same float operations as its scalar loop, each
// lane keeping its first largest, then the first of the lanes' largest.
// Returns the first point not searched.
__attribute__((target("avx2"))) size_t FarthestAvx2(const PointF* p, size_t i0, size_t i1, float ax, float ay,
                                                     float dx, float dy, float len2, float& fMax, size_t& iMax)
{
    const __m256 vax = _mm256_set1_ps(ax), vay = _mm256_set1_ps(ay), vdx = _mm256_set1_ps(dx),
                 vdy = _mm256_set1_ps(dy), vlen2 = _mm256_set1_ps(len2);
    const bool bChord = len2 > 0.0f;
    __m256 vMax = _mm256_set1_ps(fMax);
    __m256i vIdx = _mm256_set1_epi32(static_cast<int>(iMax));
    // The lanes of the points' x after the shuffle below: 0 1 4 5 2 3 6 7.
    __m256i vAt = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(i0)), _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7));
    const __m256i vEight = _mm256_set1_epi32(8);
    size_t i = i0;
    for (; i + 8 <= i1; i += 8) {
        const __m256 lo = _mm256_loadu_ps(&p[i].x), hi = _mm256_loadu_ps(&p[i + 4].x);
        const __m256 px = _mm256_sub_ps(_mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)), vax);
        const __m256 py = _mm256_sub_ps(_mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)), vay);
        __m256 d2;
        if (bChord) {
            const __m256 c = _mm256_sub_ps(_mm256_mul_ps(px, vdy), _mm256_mul_ps(py, vdx));
            d2 = _mm256_div_ps(_mm256_mul_ps(c, c), vlen2);
        } else {
            d2 = _mm256_add_ps(_mm256_mul_ps(px, px), _mm256_mul_ps(py, py));
        }
        const __m256 gt = _mm256_cmp_ps(d2, vMax, _CMP_GT_OQ);
        vMax = _mm256_blendv_ps(vMax, d2, gt);
        vIdx = _mm256_blendv_epi8(vIdx, vAt, _mm256_castps_si256(gt));
        vAt = _mm256_add_epi32(vAt, vEight);
    }
    alignas(32) float afMax[8];
    alignas(32) int anIdx[8];
    _mm256_store_ps(afMax, vMax);
    _mm256_store_si256(reinterpret_cast<__m256i*>(anIdx), vIdx);
    for (int k = 0; k < 8; ++k) {
        const size_t n = static_cast<size_t>(anIdx[k]);
        if (afMax[k] > fMax || (afMax[k] == fMax && n < iMax)) {
            fMax = afMax[k];
            iMax = n;
        }
    }
    return i;
}

} // namespace
#endif

void SimplifyPolyline(const std::vector<PointF>& aIn, float fTolerance, std::vector<PointF>& aOut)
{
    aOut.clear();
    const size_t n = aIn.size();
    if (n < 3) {
        aOut = aIn;
        return;
    }
    // Scratch kept by each thread from call to call.
    thread_local std::vector<unsigned char> abKeep;
    thread_local std::vector<std::pair<size_t, size_t>> stack;
    abKeep.assign(n, 0);
    abKeep[0] = abKeep[n - 1] = 1;
    stack.assign(1, {0, n - 1});
    const float fTol2 = fTolerance * fTolerance;
    while (!stack.empty()) {
        const auto [a, b] = stack.back();
        stack.pop_back();
        if (b <= a + 1) continue;
        const float ax = aIn[a].x, ay = aIn[a].y;
        const float dx = aIn[b].x - ax, dy = aIn[b].y - ay;
        const float len2 = dx * dx + dy * dy;
        float fMax = -1.0f;
        size_t iMax = a;
        size_t i = a + 1;
#if defined(__x86_64__)
        if (b - i >= 16 && g_bAvx2Simplify) i = FarthestAvx2(aIn.data(), i, b, ax, ay, dx, dy, len2, fMax, iMax);
#endif
        for (; i < b; ++i) {
            const float px = aIn[i].x - ax, py = aIn[i].y - ay;
            float d2;
            if (len2 > 0.0f) {
                const float c = px * dy - py * dx;
                d2 = c * c / len2;
            } else {
                d2 = px * px + py * py;
            }
            if (d2 > fMax) {
                fMax = d2;
                iMax = i;
            }
        }
        if (fMax > fTol2) {
            abKeep[iMax] = 1;
            stack.push_back({a, iMax});
            stack.push_back({iMax, b});
        }
    }
    for (size_t i = 0; i < n; ++i)
        if (abKeep[i]) aOut.push_back(aIn[i]);
}

void CLineRaster::DrawPolyline(const PixelBuffer& target, const PointF* pts, size_t nCount, float fWidth,
                               uint32_t nColour, const PixelRect& rcClip, float fScale, int nTimes)
{
    if (!target.pPixels || target.nStride < target.nWidth ||
        !Rasterize(target.nWidth, target.nHeight, pts, nCount, fWidth, nColour, rcClip, fScale))
        return;
    uint32_t anSource[256];
    SourceSteps(nColour, anSource);
    ForEachRun([&](int y, int x0, int x1, const float* pCoverage) {
        uint32_t* pRow = target.pPixels + static_cast<size_t>(y) * static_cast<size_t>(target.nStride);
        for (int x = x0; x < x1; ++x)
            if (const uint32_t s = anSource[CoverageStep(pCoverage[x - x0])]; s != 0)
                for (int k = 0; k < nTimes; ++k)
                    pRow[x] = Over(pRow[x], s);
    });
}

void CLineRaster::DrawPolyline(SpanLayer& out, int nWidth, int nHeight, const PointF* pts, size_t nCount, float fWidth,
                               uint32_t nColour, const PixelRect& rcClip, float fScale)
{
    if (!Rasterize(nWidth, nHeight, pts, nCount, fWidth, nColour, rcClip, fScale)) return;
    uint32_t anSource[256];
    SourceSteps(nColour, anSource);
    // The merged runs hold no more pixels than the pieces' spans.
    size_t nUsed = out.anPixels.size();
    out.anPixels.resize(nUsed + m_nCoverage);
    ForEachRun([&](int y, int x0, int x1, const float* pCoverage) {
        out.aRuns.push_back({y, x0, x1, static_cast<uint32_t>(nUsed)});
        uint32_t* pOut = out.anPixels.data() + nUsed;
        nUsed += static_cast<size_t>(x1 - x0);
        for (int x = x0; x < x1; ++x)
            pOut[x - x0] = anSource[CoverageStep(pCoverage[x - x0])];
    });
    out.anPixels.resize(nUsed);
}

bool CLineRaster::Rasterize(int nWidth, int nHeight, const PointF* pts, size_t nCount, float fWidth, uint32_t nColour,
                            const PixelRect& rcClip, float fScale)
{
    fWidth *= fScale;
    if (nWidth <= 0 || nHeight <= 0 || !pts || nCount < 2 || !(fWidth > 0.0f) || !std::isfinite(fWidth) ||
        !std::isfinite(fScale) || nColour == 0)
        return false;
    m_rcClip = {std::max(rcClip.left, 0), std::max(rcClip.top, 0), std::min(rcClip.right, nWidth),
                std::min(rcClip.bottom, nHeight)};
    if (m_rcClip.left >= m_rcClip.right || m_rcClip.top >= m_rcClip.bottom) return false;
    m_aSpans.clear();
    m_nCoverage = 0;
    // Pieces of finite points; a point on top of the one before has no
    // direction and is dropped.
    size_t i = 0;
    while (i < nCount) {
        m_aPoints.clear();
        for (; i < nCount && std::isfinite(pts[i].x * fScale) && std::isfinite(pts[i].y * fScale); ++i) {
            const PointF pt{pts[i].x * fScale, pts[i].y * fScale};
            if (!m_aPoints.empty() &&
                std::fabs(m_aPoints.back().x - pt.x) + std::fabs(m_aPoints.back().y - pt.y) < 1.0e-4f)
                continue;
            m_aPoints.push_back(pt);
        }
        if (m_aPoints.size() >= 2 && NearClipRows(m_aPoints.data(), m_aPoints.size(), fWidth * 0.5f))
            DrawPiece(m_aPoints.data(), m_aPoints.size(), fWidth * 0.5f);
        ++i; // past the point that ended the piece
    }
    return true;
}

bool CLineRaster::NearClipRows(const PointF* p, size_t n, float h) const
{
    // A piece of one segment (a dash) is the quadrilateral of its ends
    // moved h along the normal: when both ends lie further above or below
    // the clip's rows than that (and a pixel, for rounding), it covers none
    // of them. A longer piece is drawn (its joins can reach further).
    if (n != 2) return true;
    const float fMargin = h + 1.0f;
    return std::max(p[0].y, p[1].y) + fMargin >= static_cast<float>(m_rcClip.top) &&
           std::min(p[0].y, p[1].y) - fMargin < static_cast<float>(m_rcClip.bottom);
}

void CLineRaster::DrawPiece(const PointF* p, size_t n, float h)
{
    // Each segment is a quadrilateral between its two end cuts. Where two
    // segments meet they share the cut from the inner corner (where their
    // inner edges cross) to the miter point, or to the bevel triangle, so
    // the pieces tile the stroke exactly and their coverages add up. A join
    // whose inner corner lies beyond half a segment (a short piece that
    // turns, a fold) gets square cuts and a wedge on its outer side: there
    // the pieces overlap a little on the inner side, and count twice.
    auto direction = [&](size_t k, float& len) {
        const float dx = p[k + 1].x - p[k].x, dy = p[k + 1].y - p[k].y;
        len = std::hypot(dx, dy);
        return PointF{dx / len, dy / len};
    };
    float len = 0.0f;
    PointF d = direction(0, len);
    PointF nrm{-d.y, d.x};
    PointF startL = Add(p[0], h, nrm), startR = Add(p[0], -h, nrm);
    for (size_t k = 0; k + 1 < n; ++k) {
        const PointF q = p[k + 1];
        if (k + 2 == n) {
            const PointF quad[4] = {startL, Add(q, h, nrm), Add(q, -h, nrm), startR};
            FillPolygon(quad, 4);
            break;
        }
        float lenNext = 0.0f;
        const PointF dNext = direction(k + 1, lenNext);
        const PointF nrmNext{-dNext.y, dNext.x};
        const float dot = d.x * dNext.x + d.y * dNext.y;
        const float cross = d.x * dNext.y - d.y * dNext.x;
        const bool bMiter = 2.0f <= kMiterLimit * kMiterLimit * (1.0f + dot);
        // The offset lines meet at q +- h m; the inner ones fCut before q.
        const float fDen = std::max(1.0f + dot, 1.0e-6f);
        const PointF m{(nrm.x + nrmNext.x) / fDen, (nrm.y + nrmNext.y) / fDen};
        const float fCut = h * std::fabs(cross) / fDen;
        // The outer side is away from the turn.
        const float s = cross > 0.0f ? -h : h;
        const PointF oa = Add(q, s, nrm), ob = Add(q, s, nrmNext);
        if (fCut <= 0.5f * len && fCut <= 0.5f * lenNext) {
            const PointF inner = Add(q, -s, m);
            if (bMiter) {
                const PointF outer = Add(q, s, m);
                const PointF quad[4] = {startL, s > 0.0f ? outer : inner, s > 0.0f ? inner : outer, startR};
                FillPolygon(quad, 4);
                startL = quad[1];
                startR = quad[2];
            } else {
                const PointF quad[4] = {startL, s > 0.0f ? oa : inner, s > 0.0f ? inner : oa, startR};
                FillPolygon(quad, 4);
                const PointF bevel[3] = {oa, ob, inner};
                FillPolygon(bevel, 3);
                startL = s > 0.0f ? ob : inner;
                startR = s > 0.0f ? inner : ob;
            }
        } else {
            const PointF quad[4] = {startL, Add(q, h, nrm), Add(q, -h, nrm), startR};
            FillPolygon(quad, 4);
            if (bMiter) {
                const PointF wedge[4] = {q, oa, Add(q, s, m), ob};
                FillPolygon(wedge, 4);
            } else {
                const PointF wedge[3] = {q, oa, ob};
                FillPolygon(wedge, 3);
            }
            startL = Add(q, h, nrmNext);
            startR = Add(q, -h, nrmNext);
        }
        d = dNext;
        nrm = nrmNext;
        len = lenNext;
    }
}

void CLineRaster::FillPolygon(const PointF* v, int nVertices)
{
    // Exact area coverage, row by row: each edge adds, along the pixels it
    // crosses, the signed area it leaves to its right within the row; a
    // running sum over the row turns that into each pixel's covered area.
    struct Edge {
        float xTop, yTop, yBottom; // yTop < yBottom
        float fDxDy;
        float fSign;
    };
    Edge aEdges[4];
    if (nVertices < 3 || nVertices > 4) return; // the pieces are triangles and quadrilaterals
    float xMin = v[0].x, xMax = v[0].x, yMin = v[0].y, yMax = v[0].y;
    for (int i = 1; i < nVertices; ++i) {
        xMin = std::min(xMin, v[i].x);
        xMax = std::max(xMax, v[i].x);
        yMin = std::min(yMin, v[i].y);
        yMax = std::max(yMax, v[i].y);
    }
    if (!(xMax >= static_cast<float>(m_rcClip.left) && xMin < static_cast<float>(m_rcClip.right))) return;
    const int r0 = std::max(ClampToInt(std::floor(yMin)), m_rcClip.top);
    const int r1 = std::min(ClampToInt(std::ceil(yMax)) - 1, m_rcClip.bottom - 1);
    if (r0 > r1) return; // none of the clip's rows (a piece of another band's)
    int nEdges = 0;
    for (int i = 0; i < nVertices; ++i) {
        const PointF a = v[i], b = v[i + 1 == nVertices ? 0 : i + 1];
        if (a.y == b.y) continue; // a horizontal edge adds no area
        const bool bDown = b.y > a.y;
        const PointF u = bDown ? a : b, w = bDown ? b : a; // u above w
        aEdges[nEdges++] = {u.x, u.y, w.y, (w.x - u.x) / (w.y - u.y), bDown ? 1.0f : -1.0f};
    }
    if (nEdges == 0) return;
    struct Piece {
        float x0, x1; // x0 <= x1
        float fArea;  // signed height within the row
    };
    Piece aPieces[4];
    for (int r = r0; r <= r1; ++r) {
        const float fTop = static_cast<float>(r), fBottom = fTop + 1.0f;
        float lo = xMax, hi = xMin;
        int nPieces = 0;
        for (int e = 0; e < nEdges; ++e) {
            const Edge& ed = aEdges[e];
            const float ya = std::max(ed.yTop, fTop), yb = std::min(ed.yBottom, fBottom);
            if (!(ya < yb)) continue;
            const float xa = ed.xTop + (ya - ed.yTop) * ed.fDxDy, xb = ed.xTop + (yb - ed.yTop) * ed.fDxDy;
            Piece& pc = aPieces[nPieces++];
            pc.x0 = std::min(xa, xb);
            pc.x1 = std::max(xa, xb);
            pc.fArea = ed.fSign * (yb - ya);
            lo = std::min(lo, pc.x0);
            hi = std::max(hi, pc.x1);
        }
        if (nPieces == 0) continue;
        const int xl = std::max(FloorToInt(lo), m_rcClip.left);
        const int xr = std::min(FloorToInt(hi), m_rcClip.right - 1);
        if (xr < xl) continue;
        const int nCols = xr - xl + 1;
        if (m_afRow.size() < static_cast<size_t>(nCols) + 1) m_afRow.resize(static_cast<size_t>(nCols) + 1);
        float* acc = m_afRow.data();
        std::fill(acc, acc + nCols + 1, 0.0f);
        const float fLeft = static_cast<float>(xl), fRight = static_cast<float>(xr + 1);
        for (int e = 0; e < nPieces; ++e) {
            const Piece& pc = aPieces[e];
            const float x0 = pc.x0 - fLeft, x1 = pc.x1 - fLeft; // relative to the first column
            if (x1 - x0 < 1.0e-6f) {
                const float x = 0.5f * (x0 + x1);
                if (x < 0.0f) {
                    acc[0] += pc.fArea;
                } else if (x < fRight - fLeft) {
                    const int c = std::min(static_cast<int>(x), nCols - 1);
                    const float f = x - static_cast<float>(c);
                    acc[c] += pc.fArea * (1.0f - f);
                    acc[c + 1] += pc.fArea * f;
                }
                continue;
            }
            const float fSlope = pc.fArea / (x1 - x0); // height per unit of x
            if (x0 < 0.0f) acc[0] += fSlope * (std::min(x1, 0.0f) - x0);
            const float a = std::max(x0, 0.0f), b = std::min(x1, static_cast<float>(nCols));
            if (!(a < b)) continue;
            const int c0 = static_cast<int>(a);
            const int c1 = std::min(static_cast<int>(b), nCols - 1); // an empty last step is skipped
            for (int c = c0; c <= c1; ++c) {
                const float fc = static_cast<float>(c);
                const float fl = std::max(a, fc), fr = std::min(b, fc + 1.0f);
                if (!(fr > fl)) continue;
                const float fPart = fSlope * (fr - fl);
                const float fMid = 0.5f * (fl + fr) - fc;
                acc[c] += fPart * (1.0f - fMid);
                acc[c + 1] += fPart * fMid;
            }
        }
        const size_t nFirst = m_nCoverage;
        m_aSpans.push_back({r, xl, xr + 1, static_cast<uint32_t>(nFirst)});
        m_nCoverage += static_cast<size_t>(nCols);
        if (m_afCoverage.size() < m_nCoverage) m_afCoverage.resize(std::max(2 * m_afCoverage.size(), m_nCoverage));
        float* pOut = m_afCoverage.data() + nFirst;
        float fSum = 0.0f;
        for (int c = 0; c < nCols; ++c) {
            fSum += acc[c];
            pOut[c] = std::fabs(fSum);
        }
    }
}

template <class Put>
void CLineRaster::ForEachRun(Put&& put)
{
    // Spans in row order (counted out by row), and within a row by their
    // first pixel: the pieces come along the line, so an insertion sort has
    // little to do.
    const int nRows = m_rcClip.bottom - m_rcClip.top;
    m_anRowStart.assign(static_cast<size_t>(nRows) + 1, 0);
    for (const Span& s : m_aSpans)
        ++m_anRowStart[static_cast<size_t>(s.y - m_rcClip.top) + 1];
    for (int r = 0; r < nRows; ++r)
        m_anRowStart[static_cast<size_t>(r) + 1] += m_anRowStart[static_cast<size_t>(r)];
    m_aSorted.resize(m_aSpans.size());
    m_anRowFill.assign(m_anRowStart.begin(), m_anRowStart.end() - 1);
    for (const Span& s : m_aSpans)
        m_aSorted[m_anRowFill[static_cast<size_t>(s.y - m_rcClip.top)]++] = s;
    for (int r = 0; r < nRows; ++r) {
        const size_t nBegin = m_anRowStart[static_cast<size_t>(r)], nEnd = m_anRowStart[static_cast<size_t>(r) + 1];
        for (size_t i = nBegin + 1; i < nEnd; ++i)
            for (size_t j = i; j > nBegin && m_aSorted[j - 1].x0 > m_aSorted[j].x0; --j)
                std::swap(m_aSorted[j - 1], m_aSorted[j]);
        // Pieces that share pixels (at joins) add their coverages before the
        // pixel is blended, so no pixel is blended twice.
        size_t i = nBegin;
        while (i < nEnd) {
            const Span& first = m_aSorted[i];
            int x1 = first.x1;
            size_t j = i + 1;
            while (j < nEnd && m_aSorted[j].x0 < x1) {
                x1 = std::max(x1, m_aSorted[j].x1);
                ++j;
            }
            if (j == i + 1) {
                put(first.y, first.x0, first.x1, m_afCoverage.data() + first.nFirst);
            } else {
                m_afRow.assign(static_cast<size_t>(x1 - first.x0), 0.0f);
                for (size_t k = i; k < j; ++k) {
                    const Span& s = m_aSorted[k];
                    const float* pSrc = m_afCoverage.data() + s.nFirst;
                    for (int x = s.x0; x < s.x1; ++x)
                        m_afRow[static_cast<size_t>(x - first.x0)] += pSrc[x - s.x0];
                }
                put(first.y, first.x0, x1, m_afRow.data());
            }
            i = j;
        }
    }
}

void ComposeSpanLayer(const SpanLayer& lines, SpanLayer& layer)
{
    layer.Clear();
    if (lines.aRuns.empty()) return;
    // The runs laid out row by row through a count per row, keeping their
    // order within each row (the order the lines are laid in).
    const auto [itMin, itMax] = std::minmax_element(lines.aRuns.begin(), lines.aRuns.end(),
                                                    [](const PixelRun& a, const PixelRun& b) { return a.y < b.y; });
    const int yMin = itMin->y;
    const size_t nRows = static_cast<size_t>(int64_t(itMax->y) - int64_t(yMin) + 1);
    thread_local std::vector<uint32_t> anStart;
    thread_local std::vector<const PixelRun*> apSorted;
    thread_local std::vector<PixelRun> aRow;
    anStart.assign(nRows + 1, 0);
    for (const PixelRun& r : lines.aRuns)
        ++anStart[static_cast<size_t>(r.y - yMin) + 1];
    for (size_t r = 1; r <= nRows; ++r)
        anStart[r] += anStart[r - 1];
    apSorted.resize(lines.aRuns.size());
    for (const PixelRun& r : lines.aRuns)
        apSorted[anStart[static_cast<size_t>(r.y - yMin)]++] = &r;
    // anStart[r] is now where row r + 1 begins.
    size_t nBegin = 0;
    for (size_t r = 0; r < nRows; ++r) {
        const size_t nEnd = anStart[r];
        if (nBegin == nEnd) continue;
        // The row's runs joined where they overlap or touch.
        aRow.clear();
        for (size_t i = nBegin; i < nEnd; ++i)
            if (apSorted[i]->x1 > apSorted[i]->x0)
                aRow.push_back({apSorted[i]->y, apSorted[i]->x0, apSorted[i]->x1, 0});
        std::sort(aRow.begin(), aRow.end(), [](const PixelRun& a, const PixelRun& b) { return a.x0 < b.x0; });
        const size_t nRowFirst = layer.aRuns.size();
        for (const PixelRun& sp : aRow) {
            if (layer.aRuns.size() > nRowFirst && sp.x0 <= layer.aRuns.back().x1) {
                PixelRun& last = layer.aRuns.back();
                if (sp.x1 > last.x1) {
                    layer.anPixels.resize(layer.anPixels.size() + static_cast<size_t>(sp.x1 - last.x1), 0u);
                    last.x1 = sp.x1;
                }
            } else {
                layer.aRuns.push_back({sp.y, sp.x0, sp.x1, static_cast<uint32_t>(layer.anPixels.size())});
                layer.anPixels.resize(layer.anPixels.size() + static_cast<size_t>(sp.x1 - sp.x0), 0u);
            }
        }
        // Each line's pixels laid over the layer's in turn.
        for (size_t i = nBegin; i < nEnd; ++i) {
            const PixelRun& src = *apSorted[i];
            if (src.x1 <= src.x0) continue;
            size_t k = nRowFirst;
            while (k + 1 < layer.aRuns.size() && layer.aRuns[k].x1 <= src.x0)
                ++k;
            const PixelRun& dst = layer.aRuns[k];
            const uint32_t* pSrc = lines.anPixels.data() + src.nFirst;
            uint32_t* pDst = layer.anPixels.data() + dst.nFirst + (src.x0 - dst.x0);
            OverRow(pDst, pSrc, src.x1 - src.x0);
        }
        nBegin = nEnd;
    }
}

namespace {

inline int64_t FloorDiv(int64_t a, int64_t b) // b > 0
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Cairo's rounding of a 24.8 value to whole pixels (half a step less rounds down).
inline int64_t RoundFixed(int64_t n)
{
    return FloorDiv(n + 127, 256);
}

#if defined(__x86_64__)
// Eight pixels at a time with AVX2 (the same arithmetic as Over); returns
// the pixels done.
// Eight destination pixels times 255 - alpha (invLo and invHi: each pixel's
// in the 16-bit lanes of its channels, for the low and high four), divided by
// 255 as Over rounds it, plus the source.
__attribute__((target("avx2"))) inline __m256i OverEight(__m256i d, __m256i src, __m256i invLo, __m256i invHi)
{
    // (t + (t >> 8)) >> 8 equals t * 257 >> 16 for every 16-bit t: the high
    // half of one multiplication.
    const __m256i k80 = _mm256_set1_epi16(0x80), k257 = _mm256_set1_epi16(257), zero = _mm256_setzero_si256();
    const __m256i lo = _mm256_mulhi_epu16(
        _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), invLo), k80), k257);
    const __m256i hi = _mm256_mulhi_epu16(
        _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), invHi), k80), k257);
    return _mm256_adds_epu8(_mm256_packus_epi16(lo, hi), src);
}

__attribute__((target("avx2"))) int OverFillAvx2(uint32_t* pDst, uint32_t s, int n)
{
    const __m256i inv = _mm256_set1_epi16(static_cast<short>(255u - (s >> 24)));
    const __m256i src = _mm256_set1_epi32(static_cast<int>(s));
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pDst + x));
        // Over clear pixels the colour is laid as it is.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pDst + x),
                            _mm256_testz_si256(d, d) ? src : OverEight(d, src, inv, inv));
    }
    return x;
}

// Source-over of n source pixels, eight at a time with AVX2, skipping
// eight clear ones at once; returns the pixels done.
__attribute__((target("avx2"))) int OverRowAvx2(uint32_t* pDst, const uint32_t* pSrc, int n)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i k255 = _mm256_set1_epi16(255);
    // The alpha of each pixel into all four bytes' 16-bit lanes.
    const __m256i alphas = _mm256_setr_epi8(6, -1, 6, -1, 6, -1, 6, -1, 14, -1, 14, -1, 14, -1, 14, -1, 6, -1, 6, -1, 6,
                                            -1, 6, -1, 14, -1, 14, -1, 14, -1, 14, -1);
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m256i sp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pSrc + x));
        if (_mm256_testz_si256(sp, sp)) continue;
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pDst + x));
        if (_mm256_testz_si256(d, d)) { // over clear pixels the source is laid as it is
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(pDst + x), sp);
            continue;
        }
        const __m256i slo = _mm256_unpacklo_epi8(sp, zero), shi = _mm256_unpackhi_epi8(sp, zero);
        const __m256i invLo = _mm256_sub_epi16(k255, _mm256_shuffle_epi8(slo, alphas));
        const __m256i invHi = _mm256_sub_epi16(k255, _mm256_shuffle_epi8(shi, alphas));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pDst + x), OverEight(d, sp, invLo, invHi));
    }
    return x;
}

const bool g_bAvx2 = __builtin_cpu_supports("avx2");
#endif

// Source-over of one colour onto n pixels, several at a time where the
// processor allows (the same arithmetic as Over).
void OverFill(uint32_t* pDst, uint32_t s, int n)
{
    int x = 0;
#if defined(__x86_64__)
    if (g_bAvx2) x = OverFillAvx2(pDst, s, n);
#endif
#if defined(__SSE2__)
    const __m128i inv = _mm_set1_epi16(static_cast<short>(255u - (s >> 24)));
    const __m128i src = _mm_set1_epi32(static_cast<int>(s));
    const __m128i k80 = _mm_set1_epi16(0x80), k257 = _mm_set1_epi16(257), zero = _mm_setzero_si128();
    auto times = [&](__m128i v) { return _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(v, inv), k80), k257); };
    for (; x + 4 <= n; x += 4) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pDst + x));
        const __m128i lo = times(_mm_unpacklo_epi8(d, zero)), hi = times(_mm_unpackhi_epi8(d, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pDst + x), _mm_adds_epu8(_mm_packus_epi16(lo, hi), src));
    }
#endif
    for (; x < n; ++x)
        pDst[x] = Over(pDst[x], s);
}

// Cairo's grid: 24.8 fixed point, rounded to nearest (ties to even).
inline int64_t Fixed(float f)
{
    // Adding 1.5 * 2^52 leaves no fraction bits: the sum is rounded to a
    // whole number in the current (nearest, ties to even) mode, as
    // nearbyint does, without a library call. Exact for |f| < 2^43.
    constexpr double kMagic = 6755399441055744.0;
    const double d = static_cast<double>(f) * 256.0 + kMagic;
    return static_cast<int64_t>(d - kMagic);
}

constexpr double kFillLimit = 4.0e6; // pixels: far beyond any surface, well inside int64 arithmetic

} // namespace

bool FillsLikeCairo(const PointF* pts, size_t nCount)
{
    for (size_t i = 0; i < nCount; ++i) {
        const PointF a = pts[i], b = pts[i + 1 == nCount ? 0 : i + 1];
        if (!(std::fabs(a.x) < kFillLimit) || !(std::fabs(a.y) < kFillLimit) || !(std::fabs(b.x) < kFillLimit) ||
            !(std::fabs(b.y) < kFillLimit))
            return true; // nothing filled
        if (Fixed(a.x) != Fixed(b.x) && Fixed(a.y) != Fixed(b.y)) return true;
    }
    return false;
}

namespace {

// The pixels of FillPolygonAliased: span(row, x0, x1) for each run filled,
// rows in order, within the clip (already clamped to the buffer).
template <class Span>
void ScanPolygon(const PointF* pts, size_t nCount, const PixelRect& rc, std::vector<PolygonEdge>& aEdges, Span&& span)
{
    if (rc.left >= rc.right || rc.top >= rc.bottom || nCount < 3) return;
    for (size_t i = 0; i < nCount; ++i)
        if (!(std::fabs(pts[i].x) < kFillLimit) || !(std::fabs(pts[i].y) < kFillLimit)) return;
    // Each edge takes the rows from its rounded top to its rounded bottom;
    // in a row it crosses the line half a step above the row's middle
    // (floored to the grid), and its pixel is that x rounded.
    int64_t nRowMin = INT64_MAX, nRowMax = INT64_MIN;
    // The scratch only grows: edges are written in place and counted.
    if (aEdges.size() < nCount) aEdges.resize(nCount);
    size_t nEdges = 0;
    int64_t ax = Fixed(pts[0].x), ay = Fixed(pts[0].y), nRowA = RoundFixed(ay);
    for (size_t i = 0; i < nCount; ++i) {
        const PointF b = pts[i + 1 == nCount ? 0 : i + 1];
        const int64_t bx = Fixed(b.x), by = Fixed(b.y), nRowB = RoundFixed(by);
        if (ay != by) {
            const bool bDown = by > ay;
            const int64_t ux = bDown ? ax : bx, uy = bDown ? ay : by, wx = bDown ? bx : ax, wy = bDown ? by : ay;
            const int64_t nTop = bDown ? nRowA : nRowB, nBottom = bDown ? nRowB : nRowA;
            if (nTop < nBottom && nBottom > rc.top && nTop < rc.bottom) { // rows of the clip's
                aEdges[nEdges++] = {nTop, nBottom, ux, uy, wx - ux, wy - uy, bDown ? 1 : -1};
                nRowMin = std::min(nRowMin, nTop);
                nRowMax = std::max(nRowMax, nBottom);
            }
        }
        ax = bx;
        ay = by;
        nRowA = nRowB;
    }
    if (nEdges == 0) return;
    const int64_t r0 = std::max<int64_t>(rc.top, nRowMin), r1 = std::min<int64_t>(rc.bottom, nRowMax);
    if (r0 >= r1) return;
    // The edges in order of their first row: counted out by row (their
    // rows are few against their number), else sorted.
    thread_local std::vector<PolygonEdge> aByRow;
    thread_local std::vector<uint32_t> anRowStart;
    const int64_t nTopRows = nRowMax - nRowMin;
    if (nTopRows <= 4 * static_cast<int64_t>(nEdges) + 64) {
        anRowStart.assign(static_cast<size_t>(nTopRows) + 1, 0);
        for (size_t k = 0; k < nEdges; ++k)
            ++anRowStart[static_cast<size_t>(aEdges[k].nTop - nRowMin) + 1];
        for (size_t k = 1; k < anRowStart.size(); ++k)
            anRowStart[k] += anRowStart[k - 1];
        if (aByRow.size() < nEdges) aByRow.resize(nEdges);
        for (size_t k = 0; k < nEdges; ++k)
            aByRow[anRowStart[static_cast<size_t>(aEdges[k].nTop - nRowMin)]++] = aEdges[k];
        aEdges.swap(aByRow);
    } else {
        std::stable_sort(aEdges.begin(), aEdges.begin() + static_cast<std::ptrdiff_t>(nEdges),
                         [](const PolygonEdge& a, const PolygonEdge& b) { return a.nTop < b.nTop; });
    }
    struct Crossing {
        int64_t x; // on the grid
        int nDir;
    };
    thread_local std::vector<const PolygonEdge*> apActive;
    thread_local std::vector<Crossing> aCross;
    apActive.clear();
    size_t nNext = 0;
    for (int64_t r = r0; r < r1; ++r) {
        while (nNext < nEdges && aEdges[nNext].nTop <= r)
            apActive.push_back(&aEdges[nNext++]);
        aCross.clear();
        size_t nKeep = 0;
        const int64_t yc = 256 * r + 127;
        for (const PolygonEdge* e : apActive) {
            if (e->nBottom <= r) continue;
            apActive[nKeep++] = e;
            // Cairo clips the polygon first: what lies beyond a side of the
            // clip runs along that side instead (a gap of one pixel up to a
            // side is filled then).
            const int64_t x = std::clamp(e->nDx == 0 ? e->nX : e->nX + FloorDiv((yc - e->nY) * e->nDx, e->nDy),
                                         int64_t{256} * rc.left, int64_t{256} * rc.right);
            aCross.push_back({x, e->nDir});
            for (size_t j = aCross.size() - 1; j > 0 && aCross[j - 1].x > aCross[j].x; --j)
                std::swap(aCross[j - 1], aCross[j]);
        }
        apActive.resize(nKeep);
        // Spans where the winding is not zero; a span closes only where the
        // next one starts more than a pixel later (a gap of one pixel is filled).
        int nWinding = 0;
        int64_t nStart = INT64_MIN;
        auto run = [&](int64_t x0, int64_t x1) {
            x0 = std::max<int64_t>(x0, rc.left);
            x1 = std::min<int64_t>(x1, rc.right);
            if (x0 < x1) span(static_cast<int>(r), static_cast<int>(x0), static_cast<int>(x1));
        };
        for (size_t j = 0; j < aCross.size(); ++j) {
            const int64_t xEnd = RoundFixed(aCross[j].x);
            nWinding += aCross[j].nDir;
            if (nWinding == 0) {
                if (j + 1 == aCross.size() || RoundFixed(aCross[j + 1].x) > xEnd + 1) {
                    run(nStart, xEnd);
                    nStart = INT64_MIN;
                }
            } else if (nStart == INT64_MIN) {
                nStart = xEnd;
            }
        }
    }
}

} // namespace

bool FillPolygonAliased(const PixelBuffer& target, const PointF* pts, size_t nCount, uint32_t nColour,
                        const PixelRect& rcClip, std::vector<PolygonEdge>& aEdges)
{
    if (!FillsLikeCairo(pts, nCount)) return false;
    if (!target.pPixels || nCount < 3 || nColour == 0) return true;
    const PixelRect rc{std::max(rcClip.left, 0), std::max(rcClip.top, 0), std::min(rcClip.right, target.nWidth),
                       std::min(rcClip.bottom, target.nHeight)};
    ScanPolygon(pts, nCount, rc, aEdges, [&](int y, int x0, int x1) {
        OverFill(target.pPixels + static_cast<size_t>(y) * static_cast<size_t>(target.nStride) + x0, nColour,
                 x1 - x0);
    });
    return true;
}

bool FillPolygonRuns(int nWidth, int nHeight, const PointF* pts, size_t nCount, const PixelRect& rcClip,
                     std::vector<PixelRun>& aRuns, std::vector<PolygonEdge>& aEdges)
{
    if (!FillsLikeCairo(pts, nCount)) return false;
    if (nCount < 3) return true;
    const PixelRect rc{std::max(rcClip.left, 0), std::max(rcClip.top, 0), std::min(rcClip.right, nWidth),
                       std::min(rcClip.bottom, nHeight)};
    ScanPolygon(pts, nCount, rc, aEdges, [&](int y, int x0, int x1) { aRuns.push_back({y, x0, x1, 0}); });
    return true;
}

void OverFillRow(uint32_t* pDst, uint32_t nColour, int n)
{
    OverFill(pDst, nColour, n);
}

void OverPixelRow(uint32_t* pDst, const uint32_t* pSrc, int n)
{
    int x = 0;
#if defined(__x86_64__)
    if (g_bAvx2) x = OverRowAvx2(pDst, pSrc, n);
#endif
    OverRow(pDst + x, pSrc + x, n - x);
}

void OverPixelRow(uint32_t* pDst, const uint32_t* pSrc, int n, int nTimes)
{
    if (n >= 8) {
        for (int k = 0; k < nTimes; ++k)
            OverPixelRow(pDst, pSrc, n);
        return;
    }
    // A short run (a line's pixels in a row): pixel by pixel, each laid
    // nTimes before the next (the pixels do not depend on one another).
    for (int x = 0; x < n; ++x)
        if (const uint32_t s = pSrc[x]; s != 0) {
            uint32_t d = pDst[x];
            for (int k = 0; k < nTimes; ++k)
                d = Over(d, s);
            pDst[x] = d;
        }
}

void BlendPixels(const PixelBuffer& target, const PixelBuffer& source, const PixelRect& rc)
{
    if (!target.pPixels || !source.pPixels) return;
    const int x0 = std::max(rc.left, 0), x1 = std::min({rc.right, target.nWidth, source.nWidth});
    const int y0 = std::max(rc.top, 0), y1 = std::min({rc.bottom, target.nHeight, source.nHeight});
    if (x0 >= x1) return;
    for (int y = y0; y < y1; ++y) {
        uint32_t* pDst = target.pPixels + static_cast<size_t>(y) * static_cast<size_t>(target.nStride) + x0;
        const uint32_t* pSrc = source.pPixels + static_cast<size_t>(y) * static_cast<size_t>(source.nStride) + x0;
        OverPixelRow(pDst, pSrc, x1 - x0);
    }
}

void BlendSpanLayer(const PixelBuffer& target, const SpanLayer& layer)
{
    for (const PixelRun& r : layer.aRuns) {
        if (r.y < 0 || r.y >= target.nHeight) continue;
        const int x0 = std::max(r.x0, 0), x1 = std::min(r.x1, target.nWidth);
        uint32_t* pDst = target.pPixels + static_cast<size_t>(r.y) * static_cast<size_t>(target.nStride);
        const uint32_t* pSrc = layer.anPixels.data() + r.nFirst;
        if (x1 > x0) OverRow(pDst + x0, pSrc + (x0 - r.x0), x1 - x0);
    }
}

} // namespace gfx
