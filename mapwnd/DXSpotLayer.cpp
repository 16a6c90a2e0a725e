#include "mapwnd/DXSpotLayer.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <functional>
#include <mutex>
#include <string_view>

#include <omp.h>

#include "core/AppLog.h"
#include "core/GeoMath.h"
#include "core/MyString.h"
#include "core/Options.h"
#include "feeds/DXCCEntities.h"
#include "feeds/DXSpotDefinition.h"
#include "feeds/DXSpotsWorker.h"
#include "mapwnd/LayerSignature.h"
#include "mapwnd/TerravaneWnd.h"
#include "mapwnd/TextFormat.h"
#include "platform/gfx/Parallel.h"
#include "platform/gfx/PixelOver.h"
#include "platform/gfx/ThinLineRaster.h"

namespace {

class CWorkerSpotSource : public IDXSpotSource {
public:
    bool IsConnected() const override { return g_bDXSpotsConnected && g_pDXSpotsThread; }
    int GetSpots(char* const* apBuffers, int nCount, int nCopyLength, bool bHideFT, int* pnMaxSpots) override
    {
        CBackgroundThreadDXSpots* pThread = g_pDXSpotsThread;
        return pThread ? pThread->GetSpots(apBuffers, nCount, nCopyLength, bHideFT, pnMaxSpots) : 0;
    }
    std::string GetTopic() const override { return GetDXSpotsTopic(); }
};

constexpr const char* kPanelFamilies = "Consolas,Lucida console,Courier New";

std::mutex g_csLastStatus;
std::string g_strLastStatus;

} // namespace

std::string CDXSpotLayer::GetLastStatusText()
{
    std::lock_guard lock(g_csLastStatus);
    return g_strLastStatus;
}

IDXSpotSource& GetWorkerSpotSource()
{
    static CWorkerSpotSource source;
    return source;
}

CDXSpotLayer::CDXSpotLayer(IDXSpotSource& source) : m_source(source)
{
}

void CDXSpotLayer::Install(CTerravaneWnd& wnd)
{
    auto pLayer = std::make_shared<CDXSpotLayer>(GetWorkerSpotSource());
    wnd.SetFrameLayer(EFrameLayer::DXSpots, [pLayer](CTerravaneWnd& w, gfx::CRenderTarget&, gfx::CRenderTarget& rt) {
        pLayer->DrawSpots(w, rt);
    });
    wnd.SetFrameLayer(EFrameLayer::DXStatus, [pLayer](CTerravaneWnd& w, gfx::CRenderTarget&, gfx::CRenderTarget& rt) {
        pLayer->DrawStatus(w, rt);
    });
}

void CDXSpotLayer::DrawSpots(CTerravaneWnd& wnd, gfx::CRenderTarget& rt)
{
    m_aEndPoints.clear();
    m_nParsed = 0;
    if (!m_source.IsConnected()) {
        m_nSpots = 0;
        return;
    }
    // The spot texts and records (some 15 MB) are made at the first paint
    // with a feed, not while the layer is off.
    if (m_apTexts.empty()) {
        m_textData.assign(static_cast<std::size_t>(kSlots) * kSlotLength, 0);
        m_apTexts.resize(kSlots);
        for (int i = 0; i < kSlots; ++i)
            m_apTexts[i] = m_textData.data() + static_cast<std::size_t>(i) * kSlotLength;
        m_aRecords.resize(kSlots);
    }
    int nMaxSpots = 0;
    m_nSpots = std::clamp(
        m_source.GetSpots(m_apTexts.data(), kSlots, kSlotLength, wnd.GetOptions().m_dxSpots.bHideFT8, &nMaxSpots), 0,
        kSlots);
    if (m_nSpots == 0) return;
    const std::size_t nWanted = static_cast<std::size_t>(std::clamp(std::max(nMaxSpots, m_nSpots), 1, kSlots));
    if (m_aPaths.size() < nWanted) m_aPaths.resize(nWanted);
    if (m_aRasters.size() < nWanted) m_aRasters.resize(nWanted);
    const std::int64_t tNow = wnd.GetHost().GetCurrentTime();
    const gfx::SizeF size = rt.GetSize();
    const float fPpd = std::max(rt.GetPixelsPerDip(), 0.01f);
    const auto nW = static_cast<std::uint32_t>(std::max(1.0f, std::ceil(size.width * fPpd)));
    const auto nH = static_cast<std::uint32_t>(std::max(1.0f, std::ceil(size.height * fPpd)));
    const std::uint64_t nGeometry = GeometrySignature(wnd, rt);
    // Paths of another scale are of no use: every spot is parsed again.
    const float fStep = m_fFixedPathStep > 0 ? m_fFixedPathStep : SpotPathStepKm(KmPerPixel(wnd, fPpd));
    if (fStep != m_fPathStep) {
        m_cache.Clear();
        m_mapPrevSlots.clear();
        m_nTextsSpots = -1;
        m_fPathStep = fStep;
    }
    // The same texts as last time: records and paths stand as they are.
    // Otherwise a text seen last time takes its record, path and end points
    // along to its new place, and only the new texts are parsed.
    std::uint64_t nTexts = kSignatureSeed;
    m_anTextHashes.resize(static_cast<std::size_t>(m_nSpots));
    for (int i = 0; i < m_nSpots; ++i) {
        const std::uint64_t h = std::hash<std::string_view>{}(std::string_view(m_apTexts[i]));
        m_anTextHashes[static_cast<std::size_t>(i)] = h;
        MixValue(nTexts, h);
    }
    if (nTexts != m_nTextsHash || m_nSpots != m_nTextsSpots) {
        std::swap(m_aRecords, m_aRecordsPrev);
        std::swap(m_aPaths, m_aPathsPrev);
        std::swap(m_aRasters, m_aRastersPrev);
        m_aRecords.resize(m_aRecordsPrev.size());
        if (m_aPaths.size() < m_aPathsPrev.size()) m_aPaths.resize(m_aPathsPrev.size());
        if (m_aRasters.size() < m_aRastersPrev.size()) m_aRasters.resize(m_aRastersPrev.size());
        std::vector<int> anNew;
        int nKept = 0;
        for (int i = 0; i < m_nSpots; ++i) {
            const auto it = m_mapPrevSlots.find(m_anTextHashes[static_cast<std::size_t>(i)]);
            if (it != m_mapPrevSlots.end() && it->second >= 0) {
                const auto j = static_cast<std::size_t>(it->second);
                it->second = -1; // taken
                m_aRecords[static_cast<std::size_t>(i)] = m_aRecordsPrev[j];
                std::swap(m_aPaths[static_cast<std::size_t>(i)], m_aPathsPrev[j]);
                std::swap(m_aRasters[static_cast<std::size_t>(i)], m_aRastersPrev[j]);
                nKept += m_aPaths[static_cast<std::size_t>(i)].bReady ? 1 : 0;
            } else
                anNew.push_back(i);
        }
        // What is still counted among the old places are the paths of texts
        // gone: their pixels leave the count (walked again in the geometry
        // they were counted in; in another, the count starts afresh anyway).
        // A counted raster is always in a current place after this.
        const bool bSameGeometry = nGeometry == m_nRasterGeometry &&
                                   m_anCoverage.size() == static_cast<std::size_t>(nW) * static_cast<std::size_t>(nH);
        m_apGone.clear();
        for (std::size_t j = 0; j < m_aRastersPrev.size(); ++j) {
            CSpotRaster& gone = m_aRastersPrev[j];
            if (!gone.bCounted) continue;
            if (bSameGeometry && m_aPathsPrev[j].pPath) m_apGone.push_back(m_aPathsPrev[j].pPath.get());
            gone.bCounted = false;
        }
        m_nLastParsed = nKept + ParseSpotsParallel(m_apTexts.data(), static_cast<int>(anNew.size()), m_aRecords.data(),
                                                   m_aPaths.data(), m_cache, tNow, fStep, anNew.data());
        for (const int i : anNew)
            m_aRasters[static_cast<std::size_t>(i)].bCounted = false;
        // Expiry goes by whole seconds: once per second is as good as at
        // every parse.
        if (tNow != m_tLastExpire) {
            m_cache.Expire(tNow, kCacheSeconds);
            m_tLastExpire = tNow;
        }
        m_mapPrevSlots.clear();
        for (int i = 0; i < m_nSpots; ++i)
            m_mapPrevSlots.emplace(m_anTextHashes[static_cast<std::size_t>(i)], i);
        m_nTextsHash = nTexts;
        m_nTextsSpots = m_nSpots;
    }
    m_nParsed = m_nLastParsed;

    UpdateCoverage(wnd, fPpd, static_cast<int>(nW), static_cast<int>(nH), nGeometry);
    // The paths of texts gone are out of the count: only spots shown hold
    // paths now.
    for (CSpotPathBuffer& gone : m_aPathsPrev)
        gone = CSpotPathBuffer();
    for (std::size_t i = static_cast<std::size_t>(m_nSpots); i < m_aPaths.size(); ++i)
        m_aPaths[i] = CSpotPathBuffer();
    // End points of every drawn spot, for the nearest-spot search and the
    // markers.
    for (int i = 0; i < m_nSpots; ++i) {
        const CSpotPathBuffer& path = m_aPaths[static_cast<std::size_t>(i)];
        if (!path.bReady || path.GetCount() < 1) continue;
        m_aEndPoints.push_back(m_aRasters[static_cast<std::size_t>(i)].ends);
        m_aEndPoints.back().nSlot = i;
    }

    std::uint64_t nSignature = nGeometry;
    MixValue(nSignature, m_nSpots);
    MixValue(nSignature, m_nTextsHash);
    MixValue(nSignature, wnd.GetOptions().m_dxSpots.bLight);
    if (!m_overlay || nSignature != m_nOverlaySignature || m_overlay.GetPixelSize().width != nW ||
        m_overlay.GetPixelSize().height != nH) {
        if (!m_overlay || m_overlay.GetPixelSize().width != nW || m_overlay.GetPixelSize().height != nH)
            m_overlay = gfx::CBitmap::Create(nW, nH, fPpd);
        if (!m_overlay) return; // no bitmap to spare
        DrawPaths(wnd, fPpd, static_cast<int>(nW), static_cast<int>(nH));
        m_overlay.MarkDirty();
        m_nOverlaySignature = nSignature;
        ++m_nOverlayBuilds;
    }
    const gfx::RectF rcDest{0, 0, size.width, size.height};
    rt.DrawBitmap(m_overlay, &rcDest);
}

std::uint64_t CDXSpotLayer::GeometrySignature(CTerravaneWnd& wnd, const gfx::CRenderTarget& rt)
{
    std::uint64_t h = kSignatureSeed;
    MixMapGeometry(h, wnd, rt);
    return h;
}

// One marker: a filled circle with a 1-pixel outline, centred in a square
// bitmap of even side (the centre on a pixel corner).
CDXSpotLayer::CSprite CDXSpotLayer::MakeMarker(float fRadiusPx, float fOutlinePx, const gfx::ColorF& fill,
                                               const gfx::ColorF& outline)
{
    CSprite sprite;
    const int nSide = 2 * static_cast<int>(std::ceil(fRadiusPx + fOutlinePx + 1.0f));
    gfx::CBitmap bmp = gfx::CBitmap::Create(static_cast<std::uint32_t>(nSide), static_cast<std::uint32_t>(nSide));
    if (!bmp) return sprite;
    bmp.Fill(0);
    {
        gfx::CRenderTarget rt(bmp);
        rt.BeginDraw();
        const float c = static_cast<float>(nSide) / 2.0f;
        const gfx::EllipseF el{{c, c}, fRadiusPx, fRadiusPx};
        rt.FillEllipse(el, gfx::CSolidColorBrush(fill));
        rt.DrawEllipse(el, gfx::CSolidColorBrush(outline), fOutlinePx);
        rt.EndDraw();
    }
    const std::uint32_t* pPixels = bmp.Pixels();
    sprite.nSide = nSide;
    sprite.anPixels.assign(pPixels, pPixels + static_cast<std::size_t>(nSide) * static_cast<std::size_t>(nSide));
    for (int y = 0; y < nSide; ++y) {
        const std::uint32_t* pRow = pPixels + static_cast<std::ptrdiff_t>(y) * nSide;
        int a = 0, b = nSide;
        while (a < b && pRow[a] == 0)
            ++a;
        while (b > a && pRow[b - 1] == 0)
            --b;
        sprite.aSpans.emplace_back(a, b);
    }
    return sprite;
}

// Draws a sprite over the pixels, its centre at (cx, cy); only rows
// yBegin .. yEnd-1 change. Each row's span is laid source-over by the pixel
// rows of platform/gfx (gfx::OverPixelRow, on the path TERRAVANE_PIXEL_PATH
// allows): its opaque pixels come out as they are, its clear ones leave the
// pixels below as they were.
void CDXSpotLayer::BlendSprite(std::uint32_t* pPixels, int nW, int yBegin, int yEnd, const CSprite& sprite, float cx,
                               float cy)
{
    const int nSide = sprite.nSide;
    const int y0 = static_cast<int>(std::lround(cy)) - nSide / 2;
    const int syBegin = std::max(0, yBegin - y0), syEnd = std::min(nSide, yEnd - y0);
    if (syBegin >= syEnd) return;
    const int x0 = static_cast<int>(std::lround(cx)) - nSide / 2;
    for (int sy = syBegin; sy < syEnd; ++sy) {
        const auto [nFirst, nEnd] = sprite.aSpans[static_cast<std::size_t>(sy)];
        const std::uint32_t* pS = sprite.anPixels.data() + static_cast<std::ptrdiff_t>(sy) * nSide;
        // Row start plus x0 (which may be negative): only columns from -x0
        // on are reached.
        const std::ptrdiff_t nRow = static_cast<std::ptrdiff_t>(y0 + sy) * nW + x0;
        const int sxBegin = std::max(nFirst, -x0), sxEnd = std::min(nEnd, nW - x0);
        if (sxEnd > sxBegin) gfx::OverPixelRow(pPixels + (nRow + sxBegin), pS + sxBegin, sxEnd - sxBegin);
    }
}

double CDXSpotLayer::KmPerPixel(const CTerravaneWnd& wnd, float fPpd)
{
    const CViewport& vp = wnd.m_viewport;
    const double dWidth = std::max(1.0, static_cast<double>(wnd.m_rcMap.Width()) * fPpd);
    return 40030.0 * (vp.IsZoomed() ? vp.dLonSpan / 360.0 : 1.0) / dWidth;
}

void CDXSpotLayer::UpdateCoverage(CTerravaneWnd& wnd, float fPpd, int nW, int nH, std::uint64_t nGeometry)
{
    const std::size_t nPixels = static_cast<std::size_t>(nW) * static_cast<std::size_t>(nH);
    if (nGeometry != m_nRasterGeometry || m_anCoverage.size() != nPixels) {
        // Another geometry: every path is walked again.
        m_anCoverage.assign(nPixels, 0);
        for (CSpotRaster& r : m_aRasters)
            r.bCounted = false;
        m_apGone.clear();
        m_nRasterGeometry = nGeometry;
    }
    // The paths to walk: those gone out of the count, the new ones into it.
    m_aTrace.clear();
    for (const CSpotPath* p : m_apGone)
        m_aTrace.push_back({p, -1, 0, nH - 1});
    m_apGone.clear();
    for (int i = 0; i < m_nSpots; ++i) {
        const CSpotPathBuffer& path = m_aPaths[static_cast<std::size_t>(i)];
        if (!m_aRasters[static_cast<std::size_t>(i)].bCounted && path.bReady && path.GetCount() >= 1)
            m_aTrace.push_back({path.pPath.get(), i, 0, nH - 1});
    }
    if (m_aTrace.empty()) return;

    // Overlay pixels of a point: y from the latitude alone, x from the
    // longitude alone.
    const CMapRect& rc = wnd.m_rcMap;
    const double W = rc.Width(), H = rc.Height();
    const CViewport& vp = wnd.m_viewport;
    const bool bZoomed = vp.IsZoomed();
    const double dCentre = wnd.m_dCentreShift;
    const double dLonSpan = bZoomed ? vp.dLonSpan : 360.0, dLatSpan = bZoomed ? vp.dLatSpan : 180.0;
    const double dNorth = bZoomed ? vp.dNorth : 90.0;
    const double dPxPerLon = W / dLonSpan * fPpd, dPxPerLat = H / dLatSpan * fPpd;
    const double dLeft = rc.left * fPpd, dRight = rc.right * fPpd, dTop = rc.top * fPpd;
    const double dFull = 360.0 * dPxPerLon; // the whole circle, in pixels
    auto rowOf = [&](float fLat) { return dTop + (dNorth - fLat) * dPxPerLat; };
    auto columnOf = [&](float fLon) {
        if (!bZoomed) {
            double v = fLon + 180.0 - dCentre;
            if (v < 0 || v >= 360.0) v = v - 360.0 * std::floor(v / 360.0);
            return dLeft + v * dPxPerLon;
        }
        const double x = dLeft + (fLon - vp.dWest) * dPxPerLon;
        return x > dRight ? x - dFull : x < dLeft ? x + dFull : x;
    };
    const double dJumpX = 0.25 * W * fPpd, dJumpY = 0.25 * H * fPpd;
    // The pixels of one path between rows nTop and nBottom (a band, or the
    // whole overlay) into the count, or out of it. A jump of a quarter of the map is the path crossing
    // its edge: no line across. Lines between the points (a few pixels
    // apart) fill the pixels. A line wholly above or below the band (by a
    // pixel) is not walked, and its ends' columns are not worked out: it
    // would mark nothing, and the line after it starts afresh from its end,
    // as the raster would.
    auto walk = [&](const CSpotPath& path, int nTop, int nBottom, std::uint16_t* pCount, int nSign) {
        const auto nAdd = static_cast<std::uint16_t>(nSign); // -1 wraps: a decrement
        auto mark = [pCount, nAdd](std::uint32_t n) { pCount[n] = static_cast<std::uint16_t>(pCount[n] + nAdd); };
        gfx::CThinLineRaster raster(static_cast<std::uint32_t>(nW), 0, nTop, nW, nBottom);
        const double yLo = nTop - 1.0, yHi = nBottom + 1.0;
        const float* pLon = path.Lon();
        const float* pLat = path.Lat();
        double xPrev = 0, yPrev = 0;
        bool bSkipped = false;
        for (int k = 0; k < path.GetCount(); ++k) {
            const double y = rowOf(pLat[k]);
            if (k > 0 && ((yPrev < yLo && y < yLo) || (yPrev >= yHi && y >= yHi))) {
                bSkipped = true;
                yPrev = y;
                continue;
            }
            const double x = columnOf(pLon[k]);
            if (bSkipped) {
                xPrev = columnOf(pLon[k - 1]);
                raster.MoveTo(xPrev, yPrev, mark); // outside the band: marks nothing
                bSkipped = false;
            }
            if (k > 0 && std::fabs(x - xPrev) <= dJumpX && std::fabs(y - yPrev) <= dJumpY)
                raster.LineTo(x, y, mark);
            else
                raster.MoveTo(x, y, mark);
            xPrev = x;
            yPrev = y;
        }
    };
    std::uint16_t* pCount = m_anCoverage.data();
    const int nTrace = static_cast<int>(m_aTrace.size());
    const int nThreads = gfx::ParallelThreads(static_cast<std::size_t>(nTrace), 32);

    // First, per path: the end points of a new one (window DIPs; they hold
    // while the geometry does), the rows it reaches and, for the split into
    // bands, its points on each row (they lie about as far apart as each
    // other).
    m_anRowWork.assign(static_cast<std::size_t>(nH), 0);
#pragma omp parallel num_threads(nThreads) if (nThreads > 1)
    {
        std::vector<std::uint32_t> anRowWork(nThreads > 1 ? static_cast<std::size_t>(nH) : 0);
        std::uint32_t* pRowWork = nThreads > 1 ? anRowWork.data() : m_anRowWork.data();
#pragma omp for schedule(dynamic, 16)
        for (int n = 0; n < nTrace; ++n) {
            STrace& t = m_aTrace[static_cast<std::size_t>(n)];
            const CSpotPath& path = *t.pPath;
            double dMin = INFINITY, dMax = -INFINITY;
            for (int k = 0; k < path.GetCount(); ++k) {
                const double y = rowOf(path.Lat()[k]);
                dMin = std::min(dMin, y);
                dMax = std::max(dMax, y);
                if (y >= 0 && y < nH) ++pRowWork[static_cast<std::size_t>(y)];
            }
            if (std::isfinite(dMin) && std::isfinite(dMax)) {
                t.nTop = static_cast<int>(std::clamp(std::floor(dMin) - 1.0, -1.0, static_cast<double>(nH)));
                t.nBottom = static_cast<int>(std::clamp(std::floor(dMax) + 1.0, -1.0, static_cast<double>(nH)));
            }
            if (t.nSlot < 0) continue;
            const int nLast = path.GetCount() - 1;
            CEndPoint& e = m_aRasters[static_cast<std::size_t>(t.nSlot)].ends;
            e.bStartShown = wnd.MapPoint(path.Lon()[0], path.Lat()[0], true, e.fStartX, e.fStartY);
            if (!e.bStartShown) e.fStartX = e.fStartY = 0;
            e.bEndShown = wnd.MapPoint(path.Lon()[nLast], path.Lat()[nLast], true, e.fEndX, e.fEndY);
            if (!e.bEndShown) e.fEndX = e.fEndY = 0;
        }
        if (nThreads > 1) {
#pragma omp critical(DXSpotRowWork)
            for (std::size_t y = 0; y < anRowWork.size(); ++y)
                m_anRowWork[y] += anRowWork[y];
        }
    }

    // Then into the count: the overlay in one band of rows per thread, cut
    // where each holds about the same share of the points; every thread
    // walks the paths that reach its band, clipped to it, so no two threads
    // touch one count and each pixel counts as one whole walk counts it.
    std::uint64_t nTotal = 0;
    for (const std::uint32_t n : m_anRowWork)
        nTotal += n;
    m_anBandTops.assign(static_cast<std::size_t>(nThreads) + 1, nH);
    m_anBandTops[0] = 0;
    std::uint64_t nSum = 0;
    int nBand = 1;
    for (int y = 0; y < nH && nBand < nThreads; ++y) {
        nSum += m_anRowWork[static_cast<std::size_t>(y)];
        while (nBand < nThreads &&
               nSum * static_cast<std::uint64_t>(nThreads) >= nTotal * static_cast<std::uint64_t>(nBand))
            m_anBandTops[static_cast<std::size_t>(nBand++)] = y + 1;
    }
#pragma omp parallel for num_threads(nThreads) schedule(static, 1) if (nThreads > 1)
    for (int b = 0; b < nThreads; ++b) {
        const int nTop = m_anBandTops[static_cast<std::size_t>(b)];
        const int nBottom = m_anBandTops[static_cast<std::size_t>(b) + 1];
        for (const STrace& t : m_aTrace)
            if (nTop < nBottom && t.nBottom >= nTop && t.nTop < nBottom)
                walk(*t.pPath, nTop, nBottom, pCount, t.nSlot < 0 ? -1 : 1);
    }
    for (const STrace& t : m_aTrace)
        if (t.nSlot >= 0) m_aRasters[static_cast<std::size_t>(t.nSlot)].bCounted = true;
}

void CDXSpotLayer::DrawPaths(CTerravaneWnd& wnd, float fPpd, int nW, int nH)
{
    const bool bLight = wnd.GetOptions().m_dxSpots.bLight;
    const gfx::ColorF crLine = bLight ? gfx::ColorF{225 / 255.f, 225 / 255.f, 225 / 255.f, 1}
                                      : gfx::ColorF{96 / 255.f, 96 / 255.f, 96 / 255.f, 1};
    const gfx::ColorF crOutline = bLight ? crLine : gfx::ColorF{0, 0, 0, 1};
    const std::uint32_t nLine = gfx::PremultipliedPixel(crLine);

    // Markers after every path: white at the receiver, yellow at the sender.
    const float r = static_cast<float>(nH) / fPpd / 200.0f;
    if (m_markerStart.nSide == 0 || r != m_fMarkerRadius || fPpd != m_fMarkerPpd || bLight != m_bMarkerLight) {
        m_markerStart = MakeMarker(r * fPpd, fPpd, gfx::ColorF{1, 1, 1, 1}, crOutline);
        m_markerEnd = MakeMarker(0.9f * r * fPpd, fPpd, gfx::ColorF{1, 1, 64 / 255.f, 1}, crOutline);
        m_fMarkerRadius = r;
        m_fMarkerPpd = fPpd;
        m_bMarkerLight = bLight;
    }
    m_aMarkers.clear();
    for (const CEndPoint& e : m_aEndPoints) {
        if (m_aPaths[static_cast<std::size_t>(e.nSlot)].GetCount() < 2) continue;
        if (e.bStartShown) m_aMarkers.push_back({&m_markerStart, e.fStartX * fPpd, e.fStartY * fPpd});
        if (e.bEndShown) m_aMarkers.push_back({&m_markerEnd, e.fEndX * fPpd, e.fEndY * fPpd});
    }
    // The overlay is painted in blocks of rows small enough to stay in the
    // cache: the path colour where any path runs, then the markers that
    // reach into the block, in drawing order, so the order holds where
    // markers overlap. Blocks are independent: any thread takes any block.
    const int nBlocks = (nH + kBlockRows - 1) / kBlockRows;
    m_aanBlockMarkers.resize(static_cast<std::size_t>(nBlocks));
    for (std::vector<std::uint32_t>& an : m_aanBlockMarkers)
        an.clear();
    for (std::size_t m = 0; m < m_aMarkers.size(); ++m) {
        const SMarker& marker = m_aMarkers[m];
        const int nSide = marker.pSprite->nSide;
        const int yTop = static_cast<int>(std::lround(marker.y)) - nSide / 2;
        const int yFirst = std::max(yTop, 0), yLast = std::min(yTop + nSide, nH) - 1;
        for (int b = yFirst / kBlockRows; yFirst <= yLast && b <= yLast / kBlockRows; ++b)
            m_aanBlockMarkers[static_cast<std::size_t>(b)].push_back(static_cast<std::uint32_t>(m));
    }
    std::uint32_t* pOut = m_overlay.Pixels();
    const std::uint16_t* pCount = m_anCoverage.data();
    const std::size_t nPixels = static_cast<std::size_t>(nW) * static_cast<std::size_t>(nH);
    const int nThreads = std::max(gfx::ParallelThreads(nPixels), gfx::ParallelThreads(m_aMarkers.size(), 500));
#pragma omp parallel for num_threads(nThreads) schedule(dynamic, 2) if (nThreads > 1)
    for (int b = 0; b < nBlocks; ++b) {
        const int yBegin = b * kBlockRows, yEnd = std::min(yBegin + kBlockRows, nH);
        const std::size_t nEnd = static_cast<std::size_t>(yEnd) * static_cast<std::size_t>(nW);
        for (std::size_t n = static_cast<std::size_t>(yBegin) * static_cast<std::size_t>(nW); n < nEnd; ++n)
            pOut[n] = pCount[n] != 0 ? nLine : 0u;
        for (const std::uint32_t m : m_aanBlockMarkers[static_cast<std::size_t>(b)]) {
            const SMarker& marker = m_aMarkers[m];
            BlendSprite(pOut, nW, yBegin, yEnd, *marker.pSprite, marker.x, marker.y);
        }
    }
}

void CDXSpotLayer::DrawStatus(CTerravaneWnd& wnd, gfx::CRenderTarget& rt)
{
    const gfx::SizeF size = rt.GetSize();
    const float fSize = std::max(1.0f, std::floor(size.height * 0.015f));
    if (!m_pFormat || fSize != m_fFormatSize) {
        m_pFormat = CreateTextFormat(kPanelFamilies, fSize, 500);
        m_fFormatSize = fSize;
        m_pStatusLayout.reset();
        m_pTooltipLayout.reset();
    }
    std::string strText = "DX Spots: ";
    if (!m_source.IsConnected())
        strText += "* Not connected *";
    else {
        CDXSpotDefinition defn;
        defn.SetTopic(m_source.GetTopic());
        const std::string strDesc = defn.GetDescription(true, false);
        strText += m_nSpots == 0 ? strDesc + ", Loading..." : strDesc + ", " + std::to_string(m_nSpots) + " spots";
    }
    if (!m_pStatusLayout || strText != m_strStatus) {
        m_pStatusLayout = std::make_unique<gfx::CTextLayout>(strText, *m_pFormat, 1000.f, 5000.f);
        m_strStatus = strText;
        std::lock_guard lock(g_csLastStatus);
        g_strLastStatus = strText;
    }
    const gfx::TextMetrics tm = m_pStatusLayout->GetMetrics();
    const float h = tm.height, pad = h / 3, hpad = h / 1.5f;
    // At the top-left of the visible map (not of the window, whose edges
    // may lie beside the map), clear of the panels drawn before it.
    const float M = wnd.m_rcMap.Width() / 200.0f;
    m_rcStatus.left = wnd.m_rcView.left + M;
    m_rcStatus.top = wnd.m_rcView.top + std::max(size.height / 100.0f, 1.5f * wnd.m_fTimeZoneStripHeight);
    m_rcStatus.bottom = m_rcStatus.top + 2 * pad + h;
    m_rcStatus.right = m_rcStatus.left + 2 * hpad + tm.width;
    const CMapRect rcStatus = wnd.PlaceClearOfPanels(
        {m_rcStatus.left, m_rcStatus.top, m_rcStatus.right, m_rcStatus.bottom}, {EPanelMove::Down, EPanelMove::Right}, M);
    m_rcStatus = {rcStatus.left, rcStatus.top, rcStatus.right, rcStatus.bottom};
    wnd.AddPanelPlace(EFrameLayer::DXStatus, rcStatus,
                      {rcStatus.left + hpad, rcStatus.top + pad, rcStatus.left + hpad + tm.width, rcStatus.top + pad + h});
    m_fStatusTextHeight = h;
    m_fCornerRadius = (m_rcStatus.bottom - m_rcStatus.top) / 10;
    rt.FillRoundedRectangle({m_rcStatus, m_fCornerRadius, m_fCornerRadius}, m_brPanel);
    rt.DrawTextLayout({m_rcStatus.left + hpad, m_rcStatus.top + pad}, *m_pStatusLayout, m_brPanelText);
    DrawNearestSpot(wnd, rt);
}

std::string CDXSpotLayer::MakeTooltipText(const CDXSpotRecord& r, bool bMetric)
{
    LoadDXCCEntities();
    CMyStringArray aLines;
    CMyString strFrequency;
    strFrequency.FormatThousands64(static_cast<std::int64_t>(std::min<std::uint64_t>(r.nFrequency, INT64_MAX)));
    aLines.AddFormat("    %s", strFrequency.c_str());
    aLines.AddFormat("    %s, %s", r.szBand, r.szMode);
    char szTime[32] = {};
    const std::time_t t = static_cast<std::time_t>(r.tSpot);
    std::tm tmUtc{};
    if (gmtime_r(&t, &tmUtc) == nullptr || std::strftime(szTime, sizeof szTime, "%H:%M:%Sz", &tmUtc) == 0)
        szTime[0] = 0;
    aLines.AddFormat("    %s", szTime);
    const double dDistance = bMetric ? r.dDistance : r.dDistance / geo::kKmPerMile;
    CMyString strDistance;
    strDistance.FormatThousands(static_cast<std::uint32_t>(std::lround(std::clamp(dDistance, 0.0, 4.0e9))));
    strDistance += bMetric ? "km" : "mi";
    if (r.nReport < 999)
        aLines.AddFormat("    %s, %ddB", strDistance.c_str(), r.nReport);
    else
        aLines.AddFormat("    %s", strDistance.c_str());
    aLines.AddFormat("RX: %s", r.szRxCall);
    aLines.AddFormat("    %s", r.szRxLocator);
    aLines.AddFormat("    %s", GetDXCCEntityName(r.nRxDXCC).c_str());
    aLines.AddFormat("TX: %s", r.szTxCall);
    aLines.AddFormat("    %s", r.szTxLocator);
    aLines.AddFormat("    %s", GetDXCCEntityName(r.nTxDXCC).c_str());
    return aLines.Join("\n");
}

void CDXSpotLayer::DrawNearestSpot(CTerravaneWnd& wnd, gfx::CRenderTarget& rt)
{
    m_nNearest = -1;
    m_strNearestEnd.clear();
    m_arcLabels.clear();
    if (m_aEndPoints.empty()) return;
    const float fScale = wnd.m_fDpiScale > 0 ? wnd.m_fDpiScale : 1.0f;
    const float cx = wnd.m_nCursorX / fScale, cy = wnd.m_nCursorY / fScale;
    const float fThreshold = rt.GetSize().height / 20.0f;
    float fStart = INFINITY, fEnd = INFINITY;
    std::size_t iStart = 0, iEnd = 0;
    for (std::size_t i = 0; i < m_aEndPoints.size(); ++i) {
        const CEndPoint& e = m_aEndPoints[i];
        const float ds = std::hypot(e.fStartX - cx, e.fStartY - cy);
        const float de = std::hypot(e.fEndX - cx, e.fEndY - cy);
        if (ds < fStart) {
            fStart = ds;
            iStart = i;
        }
        if (de < fEnd) {
            fEnd = de;
            iEnd = i;
        }
    }
    const bool bRx = fEnd > fStart;
    const float fBest = bRx ? fStart : fEnd;
    if (fBest > fThreshold) return;
    const CEndPoint& e = m_aEndPoints[bRx ? iStart : iEnd];
    m_nNearest = e.nSlot;
    m_strNearestEnd = bRx ? "RX" : "TX";
    const CDXSpotRecord& r = m_aRecords[e.nSlot];
    // Logged when the nearest spot changes, not at every paint.
    if (m_nNearest != m_nLoggedNearest || m_strNearestEnd != m_strLoggedEnd) {
        AppLog("Nearest is %s spot %d distance %f, %s", m_strNearestEnd.c_str(), e.nSlot, fBest, m_apTexts[e.nSlot]);
        m_nLoggedNearest = m_nNearest;
        m_strLoggedEnd = m_strNearestEnd;
    }
    const std::string strText = MakeTooltipText(r, wnd.GetOptions().m_bMetric);
    if (!m_pTooltipLayout || strText != m_strTooltip) {
        m_pTooltipLayout = std::make_unique<gfx::CTextLayout>(strText, *m_pFormat, 2000.f, 5000.f);
        m_strTooltip = strText;
    }
    const gfx::TextMetrics tm = m_pTooltipLayout->GetMetrics();
    const float h = m_fStatusTextHeight, pad = h / 3, hpad = h / 1.5f;
    gfx::RectF rc;
    rc.left = m_rcStatus.left;
    rc.top = m_rcStatus.bottom + wnd.m_rcMap.Width() / 200.0f;
    rc.right = rc.left + 2 * hpad + tm.width;
    rc.bottom = rc.top + 2 * pad + tm.height;
    wnd.AddPanelPlace(EFrameLayer::DXStatus, {rc.left, rc.top, rc.right, rc.bottom},
                      {rc.left + hpad, rc.top + pad, rc.left + hpad + tm.width, rc.top + pad + tm.height});
    rt.FillRoundedRectangle({rc, m_fCornerRadius, m_fCornerRadius}, m_brBox);
    rt.DrawTextLayout({rc.left + hpad, rc.top + pad}, *m_pTooltipLayout, m_brBoxText);
    const bool bEastward = r.dBearing >= 90 && r.dBearing <= 270;
    DrawLabel(rt, r.szRxCall, e.fStartX, e.fStartY, bEastward);
    DrawLabel(rt, r.szTxCall, e.fEndX, e.fEndY, !bEastward);
}

void CDXSpotLayer::DrawLabel(gfx::CRenderTarget& rt, const std::string& strCall, float x, float y, bool bAbove)
{
    gfx::CTextLayout layout(strCall, *m_pFormat, 2000.f, 5000.f);
    const gfx::TextMetrics tm = layout.GetMetrics();
    const float lh = tm.height, lw = tm.width;
    const float bw = 2 * lh / 3 + lw, bh = 2 * lh / 6 + lh;
    gfx::RectF rc;
    rc.left = x - bw / 2;
    rc.right = x + bw / 2;
    rc.top = bAbove ? y - 1.5f * bh : y + 0.5f * bh;
    rc.bottom = rc.top + bh;
    m_arcLabels.push_back(rc);
    // The panel's own text colour on its dark ground: the box's dark text
    // would not stand out from it.
    rt.FillRoundedRectangle({rc, bh / 10, bh / 10}, m_brPanel);
    rt.DrawTextLayout({rc.left + lh / 3, rc.top + lh / 6}, layout, m_brPanelText);
}
