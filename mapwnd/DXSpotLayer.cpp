#include "mapwnd/DXSpotLayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <mutex>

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
    const std::int64_t tNow = wnd.GetHost().GetCurrentTime();
    // The same texts as last time: records and paths stand as they are.
    // Otherwise a text seen last time takes its record and path along to its
    // new place, and only the new texts are parsed.
    std::uint64_t nTexts = kSignatureSeed;
    m_anTextHashes.resize(static_cast<std::size_t>(m_nSpots));
    for (int i = 0; i < m_nSpots; ++i) {
        std::uint64_t h = kSignatureSeed;
        Mix(h, m_apTexts[i], std::strlen(m_apTexts[i]));
        m_anTextHashes[static_cast<std::size_t>(i)] = h;
        MixValue(nTexts, h);
    }
    if (nTexts != m_nTextsHash || m_nSpots != m_nTextsSpots) {
        std::swap(m_aRecords, m_aRecordsPrev);
        std::swap(m_aPaths, m_aPathsPrev);
        m_aRecords.resize(m_aRecordsPrev.size());
        if (m_aPaths.size() < m_aPathsPrev.size()) m_aPaths.resize(m_aPathsPrev.size());
        std::vector<int> anNew;
        int nKept = 0;
        for (int i = 0; i < m_nSpots; ++i) {
            const auto it = m_mapPrevSlots.find(m_anTextHashes[static_cast<std::size_t>(i)]);
            if (it != m_mapPrevSlots.end() && it->second >= 0) {
                const auto j = static_cast<std::size_t>(it->second);
                it->second = -1; // taken
                m_aRecords[static_cast<std::size_t>(i)] = m_aRecordsPrev[j];
                std::swap(m_aPaths[static_cast<std::size_t>(i)], m_aPathsPrev[j]);
                nKept += m_aPaths[static_cast<std::size_t>(i)].bReady ? 1 : 0;
            } else
                anNew.push_back(i);
        }
        m_nLastParsed = nKept + ParseSpotsParallel(m_apTexts.data(), static_cast<int>(anNew.size()), m_aRecords.data(),
                                                   m_aPaths.data(), m_cache, tNow, anNew.data());
        m_cache.Expire(tNow, kCacheSeconds);
        m_mapPrevSlots.clear();
        for (int i = 0; i < m_nSpots; ++i)
            m_mapPrevSlots.emplace(m_anTextHashes[static_cast<std::size_t>(i)], i);
        m_nTextsHash = nTexts;
        m_nTextsSpots = m_nSpots;
    }
    m_nParsed = m_nLastParsed;

    // End points of every drawn spot, for the nearest-spot search.
    for (int i = 0; i < m_nSpots; ++i) {
        const CSpotPathBuffer& path = m_aPaths[i];
        if (!path.bReady || path.nPoints < 1) continue;
        CEndPoint e{0, 0, 0, 0, i};
        if (!wnd.MapPoint(path.afLon[0], path.afLat[0], true, e.fStartX, e.fStartY)) e.fStartX = e.fStartY = 0;
        const int nLast = path.nPoints - 1;
        if (!wnd.MapPoint(path.afLon[nLast], path.afLat[nLast], true, e.fEndX, e.fEndY)) e.fEndX = e.fEndY = 0;
        m_aEndPoints.push_back(e);
    }

    const std::uint64_t nSignature = Signature(wnd, rt);
    const gfx::SizeF size = rt.GetSize();
    const float fPpd = std::max(rt.GetPixelsPerDip(), 0.01f);
    const auto nW = static_cast<std::uint32_t>(std::max(1.0f, std::ceil(size.width * fPpd)));
    const auto nH = static_cast<std::uint32_t>(std::max(1.0f, std::ceil(size.height * fPpd)));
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

std::uint64_t CDXSpotLayer::Signature(CTerravaneWnd& wnd, const gfx::CRenderTarget& rt) const
{
    std::uint64_t h = kSignatureSeed;
    MixValue(h, m_nSpots);
    MixValue(h, m_nTextsHash);
    MixValue(h, wnd.m_rcMap);
    MixValue(h, wnd.m_viewport.m_nZoom);
    MixValue(h, wnd.m_viewport.dWest);
    MixValue(h, wnd.m_viewport.dNorth);
    MixValue(h, wnd.m_viewport.dLonSpan);
    MixValue(h, wnd.m_viewport.dLatSpan);
    MixValue(h, wnd.m_dCentreShift);
    MixValue(h, rt.GetSize());
    MixValue(h, rt.GetPixelsPerDip());
    MixValue(h, wnd.GetOptions().m_dxSpots.bLight);
    return h;
}

namespace {

// One marker: a filled circle with a 1-pixel outline, centred in a square
// bitmap of even side (the centre on a pixel corner).
gfx::CBitmap MakeMarker(float fRadiusPx, float fOutlinePx, const gfx::ColorF& fill, const gfx::ColorF& outline)
{
    const int nSide = 2 * static_cast<int>(std::ceil(fRadiusPx + fOutlinePx + 1.0f));
    gfx::CBitmap bmp = gfx::CBitmap::Create(static_cast<std::uint32_t>(nSide), static_cast<std::uint32_t>(nSide));
    if (!bmp) return bmp;
    bmp.Fill(0);
    gfx::CRenderTarget rt(bmp);
    rt.BeginDraw();
    const float c = static_cast<float>(nSide) / 2.0f;
    const gfx::EllipseF el{{c, c}, fRadiusPx, fRadiusPx};
    rt.FillEllipse(el, gfx::CSolidColorBrush(fill));
    rt.DrawEllipse(el, gfx::CSolidColorBrush(outline), fOutlinePx);
    rt.EndDraw();
    return bmp;
}

// Draws a premultiplied sprite over the pixels, its centre at (cx, cy);
// only rows yBegin .. yEnd-1 change.
void BlendSprite(std::uint32_t* pPixels, int nW, int yBegin, int yEnd, const gfx::CBitmap& sprite, float cx, float cy)
{
    if (!sprite) return;
    const int nSide = static_cast<int>(sprite.GetPixelSize().width);
    const int x0 = static_cast<int>(std::lround(cx)) - nSide / 2;
    const int y0 = static_cast<int>(std::lround(cy)) - nSide / 2;
    const std::uint32_t* pSrc = sprite.Pixels();
    for (int sy = 0; sy < nSide; ++sy) {
        const int y = y0 + sy;
        if (y < yBegin || y >= yEnd) continue;
        for (int sx = 0; sx < nSide; ++sx) {
            const int x = x0 + sx;
            const std::uint32_t s = pSrc[sy * nSide + sx];
            if (x < 0 || x >= nW || s == 0) continue;
            std::uint32_t& d = pPixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(nW) + x];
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

} // namespace

void CDXSpotLayer::DrawPaths(CTerravaneWnd& wnd, float fPpd, int nW, int nH)
{
    const bool bLight = wnd.GetOptions().m_dxSpots.bLight;
    const gfx::ColorF crLine = bLight ? gfx::ColorF{225 / 255.f, 225 / 255.f, 225 / 255.f, 1}
                                      : gfx::ColorF{96 / 255.f, 96 / 255.f, 96 / 255.f, 1};
    const gfx::ColorF crOutline = bLight ? crLine : gfx::ColorF{0, 0, 0, 1};
    const std::uint32_t nLine = gfx::PremultipliedPixel(crLine);
    const CMapRect& rc = wnd.m_rcMap;
    const double W = rc.Width(), H = rc.Height();
    const CViewport& vp = wnd.m_viewport;
    const double dCentre = wnd.m_dCentreShift;
    const std::size_t nPixels = static_cast<std::size_t>(nW) * static_cast<std::size_t>(nH);

    // Each thread marks the pixels its paths cover in its own mask (a path
    // is at most one pixel wide, so a pixel is either on a path or not);
    // the masks are then merged row by row into the overlay.
    const int nThreads = gfx::ParallelThreads(static_cast<std::size_t>(std::max(m_nSpots, 0)), 32);
    m_aaMasks.resize(static_cast<std::size_t>(nThreads));
    int nTeam = 1; // the runtime may give fewer threads than asked for
#pragma omp parallel num_threads(nThreads) if (nThreads > 1)
    {
        const int t = omp_get_thread_num();
        const int T = omp_get_num_threads();
        if (t == 0) nTeam = T;
        std::vector<std::uint8_t>& mask = m_aaMasks[static_cast<std::size_t>(t)];
        mask.assign(nPixels, 0);
        std::uint8_t* pMask = mask.data();
        auto plot = [&](double px, double py) {
            if (px < 0 || py < 0) return;
            const int ix = static_cast<int>(px), iy = static_cast<int>(py);
            if (ix < nW && iy < nH) pMask[static_cast<std::size_t>(iy) * static_cast<std::size_t>(nW) + ix] = 1;
        };
        // The path points lie 10 km apart; over two pixels a great circle
        // bends by far less than a pixel, so only every nStride-th point is
        // projected and the line between two kept points fills the pixels.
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
        for (int i = t; i < m_nSpots; i += T) {
            const CSpotPathBuffer& path = m_aPaths[i];
            if (!path.bReady || path.nPoints < 1) continue;
            double xPrev = 0, yPrev = 0;
            const int nLast = path.nPoints - 1;
            for (int k = 0;; k = std::min(k + nStride, nLast)) {
                double x, y;
                project(path, k, x, y);
                // A jump of a quarter of the map is the path crossing its
                // edge: no line across.
                if (k > 0 && std::fabs(x - xPrev) <= dJumpX && std::fabs(y - yPrev) <= dJumpY) {
                    const double dx = x - xPrev, dy = y - yPrev;
                    const int nSteps = static_cast<int>(std::max(std::fabs(dx), std::fabs(dy))) + 1;
                    const double sx = dx / nSteps, sy = dy / nSteps;
                    for (int s = 1; s < nSteps; ++s)
                        plot(xPrev + sx * s, yPrev + sy * s);
                }
                plot(x, y);
                xPrev = x;
                yPrev = y;
                if (k == nLast) break;
            }
        }
    }
    std::uint32_t* pOut = m_overlay.Pixels();
    std::vector<const std::uint8_t*> apMasks;
    for (int m = 0; m < nTeam && m < static_cast<int>(m_aaMasks.size()); ++m)
        apMasks.push_back(m_aaMasks[static_cast<std::size_t>(m)].data());
    const std::size_t nMasks = apMasks.size();
    const int nMergeThreads = gfx::ParallelThreads(nPixels * nMasks);
#pragma omp parallel for num_threads(nMergeThreads) schedule(static) if (nMergeThreads > 1)
    for (int y = 0; y < nH; ++y) {
        const std::size_t nRow = static_cast<std::size_t>(y) * static_cast<std::size_t>(nW);
        std::uint32_t* pRow = pOut + nRow;
        std::fill(pRow, pRow + nW, 0u);
        for (std::size_t m = 0; m < nMasks; ++m) {
            const std::uint8_t* pMaskRow = apMasks[m] + nRow;
            int x = 0;
            // Most of the map is off every path: eight mask bytes at a time.
            for (; x + 8 <= nW; x += 8) {
                std::uint64_t n8;
                std::memcpy(&n8, pMaskRow + x, sizeof n8);
                if (n8 == 0) continue;
                for (int k = 0; k < 8; ++k)
                    if (pMaskRow[x + k]) pRow[x + k] = nLine;
            }
            for (; x < nW; ++x)
                if (pMaskRow[x]) pRow[x] = nLine;
        }
    }

    // Markers after every path: white at the receiver, yellow at the sender.
    const float r = static_cast<float>(nH) / fPpd / 200.0f;
    if (!m_markerStart || r != m_fMarkerRadius || fPpd != m_fMarkerPpd || bLight != m_bMarkerLight) {
        m_markerStart = MakeMarker(r * fPpd, fPpd, gfx::ColorF{1, 1, 1, 1}, crOutline);
        m_markerEnd = MakeMarker(0.9f * r * fPpd, fPpd, gfx::ColorF{1, 1, 64 / 255.f, 1}, crOutline);
        m_fMarkerRadius = r;
        m_fMarkerPpd = fPpd;
        m_bMarkerLight = bLight;
    }
    // Where they go, in drawing order; then each thread blends every marker
    // into its own band of rows, so the order holds where markers overlap.
    struct SMarker {
        const gfx::CBitmap* pSprite;
        float x, y;
    };
    std::vector<SMarker> aMarkers;
    aMarkers.reserve(m_aEndPoints.size() * 2);
    for (const CEndPoint& e : m_aEndPoints) {
        const CSpotPathBuffer& path = m_aPaths[e.nSlot];
        if (path.nPoints < 2) continue;
        float x, y;
        if (wnd.MapPoint(path.afLon[0], path.afLat[0], true, x, y))
            aMarkers.push_back({&m_markerStart, x * fPpd, y * fPpd});
        const int nLast = path.nPoints - 1;
        if (wnd.MapPoint(path.afLon[nLast], path.afLat[nLast], true, x, y))
            aMarkers.push_back({&m_markerEnd, x * fPpd, y * fPpd});
    }
    const int nBands = gfx::ParallelThreads(aMarkers.size(), 500);
#pragma omp parallel for num_threads(nBands) schedule(static) if (nBands > 1)
    for (int b = 0; b < nBands; ++b) {
        const int yBegin = static_cast<int>(static_cast<long long>(nH) * b / nBands);
        const int yEnd = static_cast<int>(static_cast<long long>(nH) * (b + 1) / nBands);
        for (const SMarker& m : aMarkers)
            BlendSprite(pOut, nW, yBegin, yEnd, *m.pSprite, m.x, m.y);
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
    m_rcStatus.left = wnd.m_rcMap.Width() / 200.0f;
    m_rcStatus.top = std::max(size.height / 100.0f, 1.5f * wnd.m_fTimeZoneStripHeight);
    m_rcStatus.bottom = m_rcStatus.top + 2 * pad + h;
    m_rcStatus.right = m_rcStatus.left + 2 * hpad + tm.width;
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
    rt.FillRoundedRectangle({rc, bh / 10, bh / 10}, m_brPanel);
    rt.DrawTextLayout({rc.left + lh / 3, rc.top + lh / 6}, layout, m_brBoxText);
}
