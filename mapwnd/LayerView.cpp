#include "mapwnd/LayerView.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "mapwnd/TerravaneWnd.h"

CLayerView MakeLayerView(const CTerravaneWnd& wnd)
{
    CLayerView v;
    v.vp = wnd.m_viewport;
    v.rcMap = wnd.m_rcMap;
    v.rcDraw = wnd.m_rcView;
    v.tUtc = wnd.m_tOffsetTime;
    return v;
}

CLayerView MakeWorldView(float fLeft, float fTop, float fWidth, float fHeight, int64_t tUtc)
{
    CLayerView v;
    v.rcMap = {fLeft, fTop, fLeft + fWidth, fTop + fHeight};
    v.rcDraw = v.rcMap;
    v.tUtc = tUtc;
    return v;
}

double CLayerView::SegmentX(const CViewportSegment& s, double x) const
{
    return rcMap.left + (x - (s.dWest + 180.0)) * Width() / vp.dLonSpan + Width() * s.dOffset / vp.dLonSpan;
}

bool CLayerView::ProjectZoomed(double x, double y, bool bCheckLat, float& sx, float& sy) const
{
    if (bCheckLat && (y < vp.dSouth + 90.0 || y > vp.dNorth + 90.0)) return false;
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
    if (m_run.size() >= 2) m_sink(m_run.data(), m_run.size());
    m_run.clear();
}

void BuildPartLines(CPolylineSet& lines, int nParts, int nThreads,
                    const std::function<void(int nPart, CRunCollector& collector)>& fnPart)
{
    lines.Clear();
    const int nChunks = nThreads > 1 ? std::min(nParts, 8 * nThreads) : 1;
    std::vector<CPolylineSet> aChunkLines(nChunks > 1 ? static_cast<size_t>(nChunks) : 0);
#pragma omp parallel for schedule(dynamic, 1) num_threads(nThreads) if (nThreads > 1)
    for (int chunk = 0; chunk < nChunks; ++chunk) {
        CPolylineSet& out = nChunks > 1 ? aChunkLines[static_cast<size_t>(chunk)] : lines;
        CRunCollector collector([&out](const gfx::PointF* p, size_t n) { out.Add(p, n); });
        const int nEnd = static_cast<int>(int64_t(nParts) * (chunk + 1) / nChunks);
        for (int part = static_cast<int>(int64_t(nParts) * chunk / nChunks); part < nEnd; ++part) {
            fnPart(part, collector);
            collector.Flush();
        }
    }
    for (const CPolylineSet& chunk : aChunkLines)
        lines.Append(chunk);
}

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

CPolylineSet& CPolylineSet::operator=(const CPolylineSet& other)
{
    if (this != &other) {
        m_aPoints = other.m_aPoints;
        m_anSizes = other.m_anSizes;
        DropMask();
    }
    return *this;
}

CPolylineSet::~CPolylineSet()
{
    DropMask();
}

void CPolylineSet::DropMask() const
{
    if (m_pMask) cairo_surface_destroy(m_pMask);
    m_pMask = nullptr;
}

void CPolylineSet::Clear()
{
    m_aPoints.clear();
    m_anSizes.clear();
    DropMask();
}

void CPolylineSet::Add(const gfx::PointF* pPoints, size_t nCount)
{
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
    if (!(dx > 0.0)) return;
    const double grad = dy / dx;
    const double h = w * std::sqrt(dx * dx + dy * dy) / dx; // the band's extent across the major axis
    const int nMajor = bSteep ? H : W, nMinor = bSteep ? W : H;
    const int kFirst = std::max(0, static_cast<int>(std::ceil(x0 - 0.5)));
    const int kLast = std::min(nMajor - 1, static_cast<int>(std::floor(x1 - 0.5)));
    for (int k = kFirst; k <= kLast; ++k) {
        const double c = y0 + (k + 0.5 - x0) * grad;
        const double lo = c - h / 2.0, hi = c + h / 2.0;
        const int j0 = std::max(0, static_cast<int>(std::floor(lo)));
        const int j1 = std::min(nMinor - 1, static_cast<int>(std::floor(hi)));
        for (int j = j0; j <= j1; ++j) {
            const double cov = std::min(hi, j + 1.0) - std::max(lo, static_cast<double>(j));
            if (!(cov > 0.0)) continue;
            const auto v = static_cast<uint8_t>(std::min(cov, 1.0) * 255.0 + 0.5);
            uint8_t& d =
                bSteep ? pMask[static_cast<size_t>(k) * nStride + j] : pMask[static_cast<size_t>(j) * nStride + k];
            d = std::max(d, v);
        }
    }
}

void Paint(cairo_t* cr, cairo_surface_t* pMask, gfx::ColorF colour, int X0, int Y0)
{
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, colour.a);
    cairo_mask_surface(cr, pMask, X0, Y0);
    cairo_restore(cr);
}

} // namespace

void CPolylineSet::Stroke(gfx::CRenderTarget& rt, gfx::ColorF colour, float fWidth) const
{
    int X0 = 0, Y0 = 0;
    if (MakeMask(rt, fWidth, X0, Y0)) Paint(rt.GetCairo(), m_pMask, colour, X0, Y0);
}

void CPolylineSet::PrepareStroke(gfx::CRenderTarget& rt, float fWidth) const
{
    int X0 = 0, Y0 = 0;
    MakeMask(rt, fWidth, X0, Y0);
}

bool CPolylineSet::MakeMask(gfx::CRenderTarget& rt, float fWidth, int& X0, int& Y0) const
{
    cairo_t* cr = rt.GetCairo();
    if (!cr || m_anSizes.empty()) return false;
    // Everything in device pixels: the lines' bounds within the clip.
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    const double dScale = std::sqrt(std::fabs(m.xx * m.yy - m.xy * m.yx));
    const double w = fWidth * dScale;
    double cx0, cy0, cx1, cy1;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
    cairo_restore(cr);
    double bx0 = 1e30, by0 = 1e30, bx1 = -1e30, by1 = -1e30;
    for (const gfx::PointF& p : m_aPoints) {
        const double x = m.xx * p.x + m.xy * p.y + m.x0, y = m.yx * p.x + m.yy * p.y + m.y0;
        bx0 = std::min(bx0, x), bx1 = std::max(bx1, x), by0 = std::min(by0, y), by1 = std::max(by1, y);
    }
    const double dMargin = w + 2.0;
    const double fx0 = std::max({cx0, bx0 - dMargin, -1.0e6}), fy0 = std::max({cy0, by0 - dMargin, -1.0e6});
    const double fx1 = std::min({cx1, bx1 + dMargin, 1.0e6}), fy1 = std::min({cy1, by1 + dMargin, 1.0e6});
    if (!(fx1 > fx0 && fy1 > fy0)) return false;
    X0 = static_cast<int>(std::floor(fx0)), Y0 = static_cast<int>(std::floor(fy0));
    const int W = static_cast<int>(std::ceil(fx1)) - X0, H = static_cast<int>(std::ceil(fy1)) - Y0;
    if (W <= 0 || H <= 0 || static_cast<int64_t>(W) * H > (int64_t(1) << 27)) return false;
    const double adKey[10] = {m.xx,
                              m.yx,
                              m.xy,
                              m.yy,
                              m.x0,
                              m.y0,
                              static_cast<double>(X0),
                              static_cast<double>(Y0),
                              static_cast<double>(W) * 65536.0 + H,
                              w};
    if (m_pMask && std::equal(adKey, adKey + 10, m_adMaskKey)) return true;
    DropMask();
    cairo_surface_t* pMask = cairo_image_surface_create(CAIRO_FORMAT_A8, W, H);
    if (cairo_surface_status(pMask) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(pMask);
        return false;
    }
    cairo_surface_flush(pMask);
    uint8_t* pData = cairo_image_surface_get_data(pMask);
    const int nStride = cairo_image_surface_get_stride(pMask);
    size_t nAt = 0;
    for (uint32_t n : m_anSizes) {
        for (size_t i = nAt + 1; i < nAt + n; ++i) {
            const gfx::PointF a = m_aPoints[i - 1], b = m_aPoints[i];
            RasterSegment(pData, nStride, W, H, m.xx * a.x + m.xy * a.y + m.x0 - X0,
                          m.yx * a.x + m.yy * a.y + m.y0 - Y0, m.xx * b.x + m.xy * b.y + m.x0 - X0,
                          m.yx * b.x + m.yy * b.y + m.y0 - Y0, w);
        }
        nAt += n;
    }
    cairo_surface_mark_dirty(pMask);
    ++m_nRasterisations;
    m_pMask = pMask;
    std::copy(adKey, adKey + 10, m_adMaskKey);
    return true;
}
