/*
 * Builds the per-pass view snapshot that turns composite-frame points into screen points, collects
 * each part's thinned screen runs into polyline sets (optionally spread over OpenMP threads), and
 * strokes those sets through a byte coverage mask. The mask is built in order: GetMaskArea finds
 * the device area and key, Rasterise writes every segment's coverage into a zeroed buffer, and
 * CRunMask::Assign compresses the rows into runs. CRunMask::Paint then expands those runs band by
 * band into a scratch image for cairo. The kept mask is reused while its key matches, and any
 * change to the points drops it.
 */
#include "mapwnd/LayerView.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "mapwnd/TerravaneWnd.h"

// The fields are copied when the call is made, so later changes to the window do not reach this
// view.
CLayerView MakeLayerView(const CTerravaneWnd& wnd)
{
    CLayerView v;
    v.vp = wnd.m_viewport;
    v.rcMap = wnd.m_rcMap;
    v.rcDraw = wnd.m_rcView;
    v.tUtc = wnd.m_tOffsetTime;
    return v;
}

// The viewport keeps its default state, and the drawing rectangle is the map rectangle itself.
CLayerView MakeWorldView(float fLeft, float fTop, float fWidth, float fHeight, int64_t tUtc)
{
    CLayerView v;
    v.rcMap = {fLeft, fTop, fLeft + fWidth, fTop + fHeight};
    v.rcDraw = v.rcMap;
    v.tUtc = tUtc;
    return v;
}

// Measures x from the segment's west edge in composite units (dWest + 180), scales it by pixels
// per degree Width() / dLonSpan, then adds the segment's offset at the same scale. Example: Width
// 1000, dLonSpan 100, dWest -10, offset 0, x 180 (longitude 0) gives left + 10 * 10 = left + 100.
double CLayerView::SegmentX(const CViewportSegment& s, double x) const
{
    return rcMap.left + (x - (s.dWest + 180.0)) * Width() / vp.dLonSpan + Width() * s.dOffset / vp.dLonSpan;
}

bool CLayerView::ProjectZoomed(double x, double y, bool bCheckLat, float& sx, float& sy) const
{
    // The latitude band is compared in composite y, so dSouth and dNorth are shifted by 90.
    if (bCheckLat && (y < vp.dSouth + 90.0 || y > vp.dNorth + 90.0)) return false;
    // Only the first two segments are looked at; bounds are inclusive, so a point on a shared edge
    // goes to segment 0.
    for (int i = 0; i < vp.nSegments && i < 2; ++i) {
        const CViewportSegment& s = vp.seg[i];
        if (x >= s.dWest + 180.0 && x <= s.dEast + 180.0) {
            sx = static_cast<float>(SegmentX(s, x));
            sy = static_cast<float>(ScreenY(y));
            return true;
        }
    }
    return false;
}

void CRunCollector::Flush()
{
    // A one-point run is dropped, and the run is cleared either way so the next part starts empty.
    if (m_run.size() >= 2) m_sink(m_run.data(), m_run.size());
    m_run.clear();
}

void BuildPartLines(CPolylineSet& lines, int nParts, int nThreads,
                    const std::function<void(int nPart, CRunCollector& collector)>& fnPart)
{
    lines.Clear();
    // With threads there are up to eight chunks per thread, but never more than parts, so dynamic
    // scheduling can balance them. Example: 1000 parts and 4 threads give 32 chunks. A single
    // chunk writes straight into lines; zero parts with threads give zero chunks and an empty set.
    const int nChunks = nThreads > 1 ? std::min(nParts, 8 * nThreads) : 1;
    std::vector<CPolylineSet> aChunkLines(nChunks > 1 ? static_cast<size_t>(nChunks) : 0);
#pragma omp parallel for schedule(dynamic, 1) num_threads(nThreads) if (nThreads > 1)
    for (int chunk = 0; chunk < nChunks; ++chunk) {
        // Each chunk owns its output set and its collector, so threads share nothing while they
        // work.
        CPolylineSet& out = nChunks > 1 ? aChunkLines[static_cast<size_t>(chunk)] : lines;
        CRunCollector collector([&out](const gfx::PointF* p, size_t n) { out.Add(p, n); });
        // The 64-bit products keep nParts * chunk from overflowing; chunk c takes parts
        // nParts*c/nChunks up to nParts*(c+1)/nChunks. Example: 10 parts in 4 chunks gives 0-2,
        // 2-5, 5-7 and 7-10.
        const int nEnd = static_cast<int>(int64_t(nParts) * (chunk + 1) / nChunks);
        for (int part = static_cast<int>(int64_t(nParts) * chunk / nChunks); part < nEnd; ++part) {
            fnPart(part, collector);
            // Flushing after each part keeps a run from joining points of two parts.
            collector.Flush();
        }
    }
    // Chunks are appended in index order, not finishing order, so the result is in part order.
    for (const CPolylineSet& chunk : aChunkLines)
        lines.Append(chunk);
}

// The time is not compared. Unzoomed, the rectangles and zoom decide; zoomed, the spans, band and
// both segment slots must match too, even a slot beyond nSegments.
bool CLayerView::SameGeometry(const CLayerView& o) const
{
    if (!(rcMap == o.rcMap && rcDraw == o.rcDraw && vp.m_nZoom == o.vp.m_nZoom)) return false;
    if (!vp.IsZoomed()) return true;
    if (vp.dLatSpan != o.vp.dLatSpan || vp.dLonSpan != o.vp.dLonSpan || vp.dNorth != o.vp.dNorth ||
        vp.dSouth != o.vp.dSouth || vp.nSegments != o.vp.nSegments)
        return false;
    for (int i = 0; i < 2; ++i) {
        const CViewportSegment &a = vp.seg[i], &b = o.vp.seg[i];
        if (a.bValid != b.bValid || a.dWest != b.dWest || a.dEast != b.dEast || a.dOffset != b.dOffset) return false;
    }
    return true;
}

// Only points and sizes are copied; this set's kept mask is dropped, so its next stroke rasterises
// again.
CPolylineSet& CPolylineSet::operator=(const CPolylineSet& other)
{
    if (this != &other) {
        m_aPoints = other.m_aPoints;
        m_anSizes = other.m_anSizes;
        DropMask();
    }
    return *this;
}

// Callable from const methods because the mask is mutable; a cleared mask has height 0, which the
// mask code reads as nothing kept.
void CPolylineSet::DropMask() const
{
    m_mask.Clear();
}

void CPolylineSet::Clear()
{
    m_aPoints.clear();
    m_anSizes.clear();
    DropMask();
}

void CPolylineSet::Add(const gfx::PointF* pPoints, size_t nCount)
{
    // Single points and empty runs are ignored, so each run added here holds at least one segment.
    if (nCount < 2) return;
    m_aPoints.insert(m_aPoints.end(), pPoints, pPoints + nCount);
    m_anSizes.push_back(static_cast<uint32_t>(nCount));
    DropMask();
}

void CPolylineSet::Append(const CPolylineSet& other)
{
    m_aPoints.insert(m_aPoints.end(), other.m_aPoints.begin(), other.m_aPoints.end());
    m_anSizes.insert(m_anSizes.end(), other.m_anSizes.begin(), other.m_anSizes.end());
    DropMask();
}

bool CPolylineSet::SameLines(const CPolylineSet& other) const
{
    // Coordinates are compared exactly, with no tolerance.
    return m_anSizes == other.m_anSizes &&
           std::equal(m_aPoints.begin(), m_aPoints.end(), other.m_aPoints.begin(), other.m_aPoints.end(),
                      [](const gfx::PointF& a, const gfx::PointF& b) { return a.x == b.x && a.y == b.y; });
}

gfx::RectF CPolylineSet::GetBounds() const
{
    if (m_aPoints.empty()) return {};
    gfx::RectF rc{m_aPoints[0].x, m_aPoints[0].y, m_aPoints[0].x, m_aPoints[0].y};
    for (const gfx::PointF& p : m_aPoints) {
        rc.left = std::min(rc.left, p.x);
        rc.right = std::max(rc.right, p.x);
        rc.top = std::min(rc.top, p.y);
        rc.bottom = std::max(rc.bottom, p.y);
    }
    return rc;
}

namespace {

// One segment into an 8-bit coverage mask (device pixels): a box-filtered
// line of width w, sampled at the pixel centres along its major axis; every
// pixel keeps the largest coverage it gets, so overlapping lines never add up.
void RasterSegment(uint8_t* pMask, int nStride, int W, int H, double x0, double y0, double x1, double y1, double w)
{
    // Swapping makes x the major axis and then orders the ends left to right, so one loop serves
    // every direction.
    const bool bSteep = std::fabs(y1 - y0) > std::fabs(x1 - x0);
    if (bSteep) {
        std::swap(x0, y0);
        std::swap(x1, y1);
    }
    if (x0 > x1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    const double dx = x1 - x0, dy = y1 - y0;
    // A zero-length segment, or one with NaN ends, draws nothing.
    if (!(dx > 0.0)) return;
    const double grad = dy / dx;
    // Example: w 2, dx 3, dy 4 give length 5 and h = 2 * 5 / 3, about 3.33.
    const double h = w * std::sqrt(dx * dx + dy * dy) / dx; // the band's extent across the major axis
    const int nMajor = bSteep ? H : W, nMinor = bSteep ? W : H;
    // Major pixel k is sampled at its centre k + 0.5 only when that lies between the ends.
    // Example: x0 1.2 and x1 4.6 give k from ceil(0.7) = 1 to floor(4.1) = 4.
    const int kFirst = std::max(0, static_cast<int>(std::ceil(x0 - 0.5)));
    const int kLast = std::min(nMajor - 1, static_cast<int>(std::floor(x1 - 0.5)));
    for (int k = kFirst; k <= kLast; ++k) {
        const double c = y0 + (k + 0.5 - x0) * grad;
        const double lo = c - h / 2.0, hi = c + h / 2.0;
        const int j0 = std::max(0, static_cast<int>(std::floor(lo)));
        const int j1 = std::min(nMinor - 1, static_cast<int>(std::floor(hi)));
        for (int j = j0; j <= j1; ++j) {
            // Coverage is the overlap of [lo, hi] with pixel [j, j+1]. Example: lo 2.3 and hi 4.1
            // give 0.7 to j 2, 1 to j 3, 0.1 to j 4.
            const double cov = std::min(hi, j + 1.0) - std::max(lo, static_cast<double>(j));
            if (!(cov > 0.0)) continue;
            const auto v = static_cast<uint8_t>(std::min(cov, 1.0) * 255.0 + 0.5);
            // When steep, the swapped axes are swapped back: k is the row and j the column.
            uint8_t& d =
                bSteep ? pMask[static_cast<size_t>(k) * nStride + j] : pMask[static_cast<size_t>(j) * nStride + k];
            d = std::max(d, v);
        }
    }
}

// Where a run of non-zero bytes begins at or after x (W: none); words of
// zeros are skipped eight bytes at a time.
int NextNonZero(const uint8_t* pRow, int x, int W)
{
    // The memcpy reads eight bytes without any alignment need; the byte loop below then finds the
    // exact column.
    for (; x + 8 <= W; x += 8) {
        uint64_t q;
        std::memcpy(&q, pRow + x, 8);
        if (q) break;
    }
    while (x < W && !pRow[x])
        ++x;
    return x;
}

} // namespace

void CRunMask::Clear()
{
    m_nWidth = m_nHeight = 0;
    m_abHeads = {};
    m_abBytes = {};
    m_anRowStart = {};
}

void CRunMask::Assign(const uint8_t* pData, int nStride, int W, int H)
{
    Clear();
    // A size of zero or less leaves the mask cleared, with height 0.
    if (W <= 0 || H <= 0) return;
    // A head costs two bytes: a gap of up to two zeros stays in the run.
    constexpr int kMaxGap = 2;
    std::vector<uint8_t> abHeads, abBytes;
    std::vector<std::pair<uint32_t, uint32_t>> anRowStart(static_cast<size_t>(H) + 1);
    for (int y = 0; y < H; ++y) {
        // Records the head index (counted in pairs) and byte offset where this row's runs begin.
        anRowStart[static_cast<size_t>(y)] = {static_cast<uint32_t>(abHeads.size() / 2),
                                              static_cast<uint32_t>(abBytes.size())};
        const uint8_t* pRow = pData + static_cast<size_t>(y) * nStride;
        // The skip is counted from the previous run's end in this row, or from column 0.
        int xEnd = 0; // past the last run
        for (int x = NextNonZero(pRow, 0, W); x < W; x = NextNonZero(pRow, xEnd, W)) {
            int e = x + 1;
            // Extends the run over gaps of up to kMaxGap zeros that are followed by a non-zero
            // byte. Example: row 5 0 0 7 0 0 0 9 gives run 5 0 0 7, then a skip of 3 and run 9.
            for (;;) {
                while (e < W && pRow[e])
                    ++e;
                int g = e;
                while (g < W && g - e <= kMaxGap && !pRow[g])
                    ++g;
                if (g < W && g - e <= kMaxGap && pRow[g])
                    e = g;
                else
                    break;
            }
            int nSkip = x - xEnd;
            // Skips over 255 emit heads of 255 zeros and length 0. Example: a skip of 600 gives
            // two (255, 0) heads, then 90 in the run's head.
            for (; nSkip > 255; nSkip -= 255)
                abHeads.insert(abHeads.end(), {255, 0});
            // Runs longer than 255 are split, and only the first piece carries the skip. Example:
            // 300 bytes give (skip, 255) and (0, 45).
            for (int at = x; at < e;) {
                const int n = std::min(e - at, 255);
                abHeads.insert(abHeads.end(), {static_cast<uint8_t>(at == x ? nSkip : 0), static_cast<uint8_t>(n)});
                at += n;
            }
            abBytes.insert(abBytes.end(), pRow + x, pRow + e);
            xEnd = e;
        }
    }
    // The extra entry lets the last row's heads end where every other row's end: at the next row's
    // start.
    anRowStart[static_cast<size_t>(H)] = {static_cast<uint32_t>(abHeads.size() / 2),
                                          static_cast<uint32_t>(abBytes.size())};
    // The 16 padding bytes let Expand read 16 bytes from any run without passing the buffer's end.
    abBytes.resize(abBytes.size() + 16);
    abHeads.shrink_to_fit();
    abBytes.shrink_to_fit();
    m_abHeads = std::move(abHeads);
    m_abBytes = std::move(abBytes);
    m_anRowStart = std::move(anRowStart);
    m_nWidth = W;
    m_nHeight = H;
}

std::pair<int, int> CRunMask::Expand(uint8_t* pOut, int nStride, int x0, int x1, int y0, int y1) const
{
    // The first n bytes of 16 at kKeep + 16 - n are kept.
    static constexpr uint8_t kKeep[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // Starting with first at x1 and past at x0 means a band with no run returns first >= past.
    int xFirst = x1, xEnd = x0;
    for (int y = y0; y < y1; ++y) {
        uint8_t* pRow = pOut + static_cast<size_t>(y - y0) * nStride;
        // The row is zeroed first; runs are then written over the zeros.
        std::memset(pRow, 0, static_cast<size_t>(x1 - x0));
        const auto [nHead, nByte] = m_anRowStart[static_cast<size_t>(y)];
        const uint8_t* pHead = m_abHeads.data() + 2 * size_t(nHead);
        const uint8_t* pHeadEnd = m_abHeads.data() + 2 * size_t(m_anRowStart[static_cast<size_t>(y) + 1].first);
        const uint8_t* pBytes = m_abBytes.data() + nByte;
        // x is the run's absolute column built from skips and lengths; runs left of x0 still
        // advance pBytes.
        for (int x = 0; pHead < pHeadEnd && x < x1; pHead += 2) {
            x += pHead[0];
            const int n = pHead[1];
            const int a = std::max(x, x0), b = std::min(x + n, x1);
            if (a < b) {
                xFirst = std::min(xFirst, a), xEnd = std::max(xEnd, b);
                // a - x skips the start of a run that begins before x0.
                const uint8_t* pFrom = pBytes + (a - x);
                uint8_t* pTo = pRow + (a - x0);
                if (b - a <= 16 && x1 - a >= 16) {
                    // Most runs are a few bytes: 16 are written, those past
                    // the run zero (a gap, or a later run's place).
                    uint64_t q[2], k[2];
                    std::memcpy(q, pFrom, 16);
                    std::memcpy(k, kKeep + 16 - (b - a), 16);
                    q[0] &= k[0], q[1] &= k[1];
                    std::memcpy(pTo, q, 16);
                } else {
                    std::memcpy(pTo, pFrom, static_cast<size_t>(b - a));
                }
            }
            x += n;
            pBytes += n;
        }
    }
    return {xFirst, xEnd};
}

void CRunMask::Paint(cairo_t* cr, gfx::ColorF colour, int X0, int Y0) const
{
    // An empty mask paints nothing.
    if (m_nHeight <= 0) return;
    // Painting a solid colour OVER through a mask leaves the pixels where
    // it is zero as they are, so bands of rows are painted one after the
    // other, each over its columns with coverage; any other operator gets
    // the whole mask at once.
    constexpr int kBandRows = 32;
    const bool bBands = cairo_get_operator(cr) == CAIRO_OPERATOR_OVER;
    const int nBandRows = bBands ? kBandRows : m_nHeight;
    const int nStride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, m_nWidth);
    // The band scratch is reused by every call on the same thread; the whole-mask buffer is local
    // and freed on return.
    thread_local std::vector<uint8_t> s_abBand;
    std::vector<uint8_t> abWhole;
    std::vector<uint8_t>& abScratch = bBands ? s_abBand : abWhole;
    abScratch.resize(static_cast<size_t>(nStride) * std::min(nBandRows, m_nHeight));
    cairo_save(cr);
    // The identity matrix makes X0, Y0 and the band offsets device pixels.
    cairo_identity_matrix(cr);
    cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, colour.a);
    for (int y0 = 0; y0 < m_nHeight; y0 += nBandRows) {
        const int y1 = std::min(m_nHeight, y0 + nBandRows);
        auto [x0, x1] = Expand(abScratch.data(), nStride, 0, m_nWidth, y0, y1);
        if (!bBands) x0 = 0, x1 = m_nWidth;
        // Only bands can be skipped here, when no run reaches them.
        if (x0 >= x1) continue;
        // The A8 stride is a multiple of four, so rounding x0 down keeps the data pointer aligned.
        // The added columns lie left of the first run and hold Expand's zeros. Example: x0 13
        // becomes 12.
        x0 &= ~3; // rows of the image stay four-byte aligned
        cairo_surface_t* pBand =
            cairo_image_surface_create_for_data(abScratch.data() + x0, CAIRO_FORMAT_A8, x1 - x0, y1 - y0, nStride);
        cairo_mask_surface(cr, pBand, X0 + x0, Y0 + y0);
        // Whatever the target kept of the band is copied now, before the
        // scratch is written again.
        cairo_surface_finish(pBand);
        cairo_surface_destroy(pBand);
    }
    cairo_restore(cr);
    // A thread keeps a scratch band of a map's width, not of anything larger.
    if (s_abBand.capacity() > (size_t(1) << 18)) s_abBand = {};
}

void CPolylineSet::Stroke(gfx::CRenderTarget& rt, gfx::ColorF colour, float fWidth) const
{
    int X0 = 0, Y0 = 0;
    // Nothing is painted when no mask area exists.
    if (MakeMask(rt, fWidth, X0, Y0)) m_mask.Paint(rt.GetCairo(), colour, X0, Y0);
}

void CPolylineSet::PrepareStroke(gfx::CRenderTarget& rt, float fWidth) const
{
    int X0 = 0, Y0 = 0;
    MakeMask(rt, fWidth, X0, Y0);
}

bool CPolylineSet::GetMaskArea(gfx::CRenderTarget& rt, float fWidth, int anArea[4], double adKey[10],
                               double adBounds[4]) const
{
    cairo_t* cr = rt.GetCairo();
    // With no cairo context or no lines there is no area.
    if (!cr || m_anSizes.empty()) return false;
    // Everything in device pixels: the lines' bounds within the clip.
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // The square root of the determinant is the transform's linear scale. Example: scale 2 and
    // fWidth 1.5 give w = 3 device pixels.
    const double dScale = std::sqrt(std::fabs(m.xx * m.yy - m.xy * m.yx));
    const double w = fWidth * dScale;
    double cx0, cy0, cx1, cy1;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    // Under the identity matrix the clip extents come out in device pixels.
    cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
    cairo_restore(cr);
    const double adMatrix[6] = {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
    // The kept bounds are reused when the kept mask was made under the same matrix (the key's
    // first six entries), which saves a pass over all points.
    if (m_mask.GetHeight() > 0 && std::equal(adMatrix, adMatrix + 6, m_adMaskKey)) {
        std::copy(m_adMaskBounds, m_adMaskBounds + 4, adBounds);
    } else {
        adBounds[0] = adBounds[1] = 1e30, adBounds[2] = adBounds[3] = -1e30;
        for (const gfx::PointF& p : m_aPoints) {
            const double x = m.xx * p.x + m.xy * p.y + m.x0, y = m.yx * p.x + m.yy * p.y + m.y0;
            adBounds[0] = std::min(adBounds[0], x), adBounds[2] = std::max(adBounds[2], x);
            adBounds[1] = std::min(adBounds[1], y), adBounds[3] = std::max(adBounds[3], y);
        }
    }
    const double bx0 = adBounds[0], by0 = adBounds[1], bx1 = adBounds[2], by1 = adBounds[3];
    // The margin covers the band's width plus the rounding of its pixels.
    const double dMargin = w + 2.0;
    // The ±1e6 limits keep the int conversions below in range.
    const double fx0 = std::max({cx0, bx0 - dMargin, -1.0e6}), fy0 = std::max({cy0, by0 - dMargin, -1.0e6});
    const double fx1 = std::min({cx1, bx1 + dMargin, 1.0e6}), fy1 = std::min({cy1, by1 + dMargin, 1.0e6});
    if (!(fx1 > fx0 && fy1 > fy0)) return false;
    const int X0 = static_cast<int>(std::floor(fx0)), Y0 = static_cast<int>(std::floor(fy0));
    // Example: fx0 10.4 and fx1 20.2 give X0 10 and W 21 - 10 = 11.
    const int W = static_cast<int>(std::ceil(fx1)) - X0, H = static_cast<int>(std::ceil(fy1)) - Y0;
    // An area over 1 << 27 pixels is refused.
    if (W <= 0 || H <= 0 || static_cast<int64_t>(W) * H > (int64_t(1) << 27)) return false;
    anArea[0] = X0, anArea[1] = Y0, anArea[2] = W, anArea[3] = H;
    // The key holds the matrix, the device origin, W and H packed into one number, and the device
    // line width.
    const double adNew[10] = {adMatrix[0],
                              adMatrix[1],
                              adMatrix[2],
                              adMatrix[3],
                              adMatrix[4],
                              adMatrix[5],
                              static_cast<double>(X0),
                              static_cast<double>(Y0),
                              static_cast<double>(W) * 65536.0 + H,
                              w};
    std::copy(adNew, adNew + 10, adKey);
    return true;
}

void CPolylineSet::Rasterise(gfx::CRenderTarget& rt, const int anArea[4], double w, uint8_t* pData, int nStride) const
{
    cairo_matrix_t m;
    cairo_get_matrix(rt.GetCairo(), &m);
    const int X0 = anArea[0], Y0 = anArea[1], W = anArea[2], H = anArea[3];
    size_t nAt = 0;
    for (uint32_t n : m_anSizes) {
        // Segments join consecutive points within one run only, never across runs.
        for (size_t i = nAt + 1; i < nAt + n; ++i) {
            const gfx::PointF a = m_aPoints[i - 1], b = m_aPoints[i];
            RasterSegment(pData, nStride, W, H, m.xx * a.x + m.xy * a.y + m.x0 - X0,
                          m.yx * a.x + m.yy * a.y + m.y0 - Y0, m.xx * b.x + m.xy * b.y + m.x0 - X0,
                          m.yx * b.x + m.yy * b.y + m.y0 - Y0, w);
        }
        nAt += n;
    }
}

cairo_surface_t* CPolylineSet::RasteriseMask(gfx::CRenderTarget& rt, float fWidth, int& X0, int& Y0) const
{
    int anArea[4];
    double adKey[10], adBounds[4];
    if (!GetMaskArea(rt, fWidth, anArea, adKey, adBounds)) return nullptr;
    cairo_surface_t* pMask = cairo_image_surface_create(CAIRO_FORMAT_A8, anArea[2], anArea[3]);
    if (cairo_surface_status(pMask) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(pMask);
        return nullptr;
    }
    // The flush before writing the pixels and mark_dirty after them are how cairo learns the data
    // changed; the kept mask is not touched.
    cairo_surface_flush(pMask);
    Rasterise(rt, anArea, adKey[9], cairo_image_surface_get_data(pMask), cairo_image_surface_get_stride(pMask));
    cairo_surface_mark_dirty(pMask);
    X0 = anArea[0], Y0 = anArea[1];
    return pMask;
}

bool CPolylineSet::MakeMask(gfx::CRenderTarget& rt, float fWidth, int& X0, int& Y0) const
{
    int anArea[4];
    double adKey[10], adBounds[4];
    if (!GetMaskArea(rt, fWidth, anArea, adKey, adBounds)) return false;
    X0 = anArea[0], Y0 = anArea[1];
    // A matching key means the kept runs are painted as they are, with no rasterising.
    if (m_mask.GetHeight() > 0 && std::equal(adKey, adKey + 10, m_adMaskKey)) return true;
    DropMask();
    // The whole mask exists only while its runs are taken.
    const int W = anArea[2], H = anArea[3];
    // calloc gives the zeroed buffer Rasterise needs, and unique_ptr frees it on every return.
    std::unique_ptr<uint8_t, decltype(&std::free)> pWhole(
        static_cast<uint8_t*>(std::calloc(static_cast<size_t>(W) * H, 1)), &std::free);
    if (!pWhole) return false;
    Rasterise(rt, anArea, adKey[9], pWhole.get(), W);
    // The stride is W because the buffer is packed with no row padding.
    m_mask.Assign(pWhole.get(), W, W, H);
    ++m_nRasterisations;
    // The key and bounds are stored only once the runs exist, so a failure leaves no key that
    // matches.
    std::copy(adKey, adKey + 10, m_adMaskKey);
    std::copy(adBounds, adBounds + 4, m_adMaskBounds);
    return true;
}
