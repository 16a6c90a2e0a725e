#include "mapwnd/DXSpotLayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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
    // The same texts as last time: records and paths stand as they are.
    // Otherwise a text seen last time takes its record, path and path pixels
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
        // gone: their pixels leave the count now. (A counted raster is always
        // in a current place; the old places hold none after this.)
        for (CSpotRaster& gone : m_aRastersPrev) {
            if (!gone.bCounted) continue;
            for (const std::uint32_t n : gone.anPixels)
                --m_anCoverage[n];
            gone.bCounted = false;
        }
        m_nLastParsed = nKept + ParseSpotsParallel(m_apTexts.data(), static_cast<int>(anNew.size()), m_aRecords.data(),
                                                   m_aPaths.data(), m_cache, tNow, anNew.data());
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

    const gfx::SizeF size = rt.GetSize();
    const float fPpd = std::max(rt.GetPixelsPerDip(), 0.01f);
    const auto nW = static_cast<std::uint32_t>(std::max(1.0f, std::ceil(size.width * fPpd)));
    const auto nH = static_cast<std::uint32_t>(std::max(1.0f, std::ceil(size.height * fPpd)));
    const std::uint64_t nGeometry = GeometrySignature(wnd, rt);
    UpdateCoverage(wnd, fPpd, static_cast<int>(nW), static_cast<int>(nH), nGeometry);
    // End points of every drawn spot, for the nearest-spot search and the
    // markers.
    for (int i = 0; i < m_nSpots; ++i) {
        const CSpotPathBuffer& path = m_aPaths[static_cast<std::size_t>(i)];
        if (!path.bReady || path.nPoints < 1) continue;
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
// yBegin .. yEnd-1 change.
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
        const std::size_t nRow = static_cast<std::size_t>(y0 + sy) * static_cast<std::size_t>(nW);
        const int sxEnd = std::min(nEnd, nW - x0);
        for (int sx = std::max(nFirst, -x0); sx < sxEnd; ++sx) {
            const std::uint32_t s = pS[sx];
            if (s == 0) continue;
            std::uint32_t& d = pPixels[nRow + static_cast<std::size_t>(x0 + sx)];
            const std::uint32_t nInv = 255 - (s >> 24);
            if (nInv == 0) {
                d = s; // opaque
                continue;
            }
            std::uint32_t out = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                const std::uint32_t p = ((d >> shift) & 0xFF) * nInv + 128;
                const std::uint32_t v = ((s >> shift) & 0xFF) + ((p + (p >> 8)) >> 8); // p / 255
                out |= std::min<std::uint32_t>(v, 255) << shift;
            }
            d = out;
        }
    }
}

void CDXSpotLayer::UpdateCoverage(CTerravaneWnd& wnd, float fPpd, int nW, int nH, std::uint64_t nGeometry)
{
    const std::size_t nPixels = static_cast<std::size_t>(nW) * static_cast<std::size_t>(nH);
    if (nGeometry != m_nRasterGeometry || m_anCoverage.size() != nPixels) {
        // Another geometry: every path is walked again.
        m_anCoverage.assign(nPixels, 0);
        for (CSpotRaster& r : m_aRasters)
            r.bCounted = false;
        m_nRasterGeometry = nGeometry;
    }
    m_anToTrace.clear();
    for (int i = 0; i < m_nSpots; ++i) {
        const CSpotPathBuffer& path = m_aPaths[static_cast<std::size_t>(i)];
        if (!m_aRasters[static_cast<std::size_t>(i)].bCounted && path.bReady && path.nPoints >= 1)
            m_anToTrace.push_back(i);
    }
    if (m_anToTrace.empty()) return;

    const CMapRect& rc = wnd.m_rcMap;
    const double W = rc.Width(), H = rc.Height();
    const CViewport& vp = wnd.m_viewport;
    const double dCentre = wnd.m_dCentreShift;
    // The path points lie 10 km apart; over two pixels a great circle bends
    // by far less than a pixel, so only every nStride-th point is projected
    // and the line between two kept points fills the pixels.
    const double dKmPerPixel = 40030.0 * (vp.IsZoomed() ? vp.dLonSpan / 360.0 : 1.0) / (W * fPpd);
    const int nStride = std::max(1, static_cast<int>(2.0 * dKmPerPixel / 10.0));
    const double dJumpX = 0.25 * W * fPpd, dJumpY = 0.25 * H * fPpd;
    auto project = [&](const CSpotPathBuffer& path, int k, double& x, double& y) {
        const double lon = path.afLon[k], lat = path.afLat[k];
        if (!vp.IsZoomed()) {
            double v = lon + 180.0 - dCentre;
            if (v < 0 || v >= 360.0) v = v - 360.0 * std::floor(v / 360.0);
            x = rc.left + v * W / 360.0;
            y = rc.top + (90.0 - lat) * H / 180.0;
        } else {
            const double u = lon + 180.0 - (vp.dWest + 180.0);
            x = rc.left + u * W / vp.dLonSpan;
            if (x > rc.right)
                x = rc.left + (u - 360.0) * W / vp.dLonSpan;
            else if (x < rc.left)
                x = rc.left + (u + 360.0) * W / vp.dLonSpan;
            y = rc.top + ((90.0 - lat) - (90.0 - vp.dNorth)) * H / vp.dLatSpan;
        }
        x *= fPpd;
        y *= fPpd;
    };
    const int nTrace = static_cast<int>(m_anToTrace.size());
    std::size_t nTraced = 0;
    const int nThreads = gfx::ParallelThreads(static_cast<std::size_t>(nTrace), 32);
#pragma omp parallel for num_threads(nThreads) schedule(dynamic, 16) reduction(+ : nTraced) if (nThreads > 1)
    for (int n = 0; n < nTrace; ++n) {
        const auto i = static_cast<std::size_t>(m_anToTrace[static_cast<std::size_t>(n)]);
        const CSpotPathBuffer& path = m_aPaths[i];
        std::vector<std::uint32_t>& anPixels = m_aRasters[i].anPixels;
        anPixels.clear();
        gfx::CThinLineRaster raster(static_cast<std::uint32_t>(nW), 0, 0, nW, nH);
        double xPrev = 0, yPrev = 0;
        const int nLast = path.nPoints - 1;
        for (int k = 0;; k = std::min(k + nStride, nLast)) {
            double x, y;
            project(path, k, x, y);
            // A jump of a quarter of the map is the path crossing its edge:
            // no line across.
            if (k > 0 && std::fabs(x - xPrev) <= dJumpX && std::fabs(y - yPrev) <= dJumpY)
                raster.LineTo(x, y, anPixels);
            else
                raster.MoveTo(x, y, anPixels);
            xPrev = x;
            yPrev = y;
            if (k == nLast) break;
        }
        nTraced += anPixels.size();
        // The end points (window DIPs) with the pixels: they also hold while
        // the geometry does.
        CEndPoint& e = m_aRasters[i].ends;
        e.bStartShown = wnd.MapPoint(path.afLon[0], path.afLat[0], true, e.fStartX, e.fStartY);
        if (!e.bStartShown) e.fStartX = e.fStartY = 0;
        e.bEndShown = wnd.MapPoint(path.afLon[nLast], path.afLat[nLast], true, e.fEndX, e.fEndY);
        if (!e.bEndShown) e.fEndX = e.fEndY = 0;
    }

    // Into the count: a few paths on this thread; many (a new geometry) on
    // the team, each thread counting the pixels of its own share of the
    // overlay, so no two threads touch one count.
    std::uint32_t* pCount = m_anCoverage.data();
    const int nCountThreads = gfx::ParallelThreads(nTraced, 500'000);
#pragma omp parallel num_threads(nCountThreads) if (nCountThreads > 1)
    {
        const auto t = static_cast<std::size_t>(omp_get_thread_num());
        const auto T = static_cast<std::size_t>(omp_get_num_threads());
        const std::size_t nBegin = nPixels * t / T, nSize = nPixels * (t + 1) / T - nBegin;
        for (const int i : m_anToTrace)
            for (const std::uint32_t n : m_aRasters[static_cast<std::size_t>(i)].anPixels)
                if (n - nBegin < nSize) ++pCount[n];
    }
    for (const int i : m_anToTrace)
        m_aRasters[static_cast<std::size_t>(i)].bCounted = true;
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
        if (m_aPaths[static_cast<std::size_t>(e.nSlot)].nPoints < 2) continue;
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
    const std::uint32_t* pCount = m_anCoverage.data();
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
