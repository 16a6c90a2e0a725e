#include "mapwnd/DXSpotLayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <mutex>

#include "core/AppLog.h"
#include "core/GeoMath.h"
#include "core/MyString.h"
#include "core/Options.h"
#include "feeds/DXCCEntities.h"
#include "feeds/DXSpotDefinition.h"
#include "feeds/DXSpotsWorker.h"
#include "mapwnd/TerravaneWnd.h"
#include "mapwnd/TextFormat.h"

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

// FNV-1a over bytes.
void Mix(std::uint64_t& h, const void* p, std::size_t n)
{
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) {
        h ^= b[i];
        h *= 1099511628211ull;
    }
}

template <typename T>
void MixValue(std::uint64_t& h, const T& v)
{
    Mix(h, &v, sizeof v);
}

}  // namespace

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

CDXSpotLayer::CDXSpotLayer(IDXSpotSource& source)
    : m_source(source),
      m_textData(static_cast<std::size_t>(kSlots) * kSlotLength, 0),
      m_apTexts(kSlots),
      m_aRecords(kSlots)
{
    for (int i = 0; i < kSlots; ++i)
        m_apTexts[i] = m_textData.data() + static_cast<std::size_t>(i) * kSlotLength;
}

void CDXSpotLayer::Install(CTerravaneWnd& wnd)
{
    auto pLayer = std::make_shared<CDXSpotLayer>(GetWorkerSpotSource());
    wnd.SetFrameLayer(EFrameLayer::DXSpots,
                      [pLayer](CTerravaneWnd& w, gfx::CRenderTarget&, gfx::CRenderTarget& rt) { pLayer->DrawSpots(w, rt); });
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
    int nMaxSpots = 0;
    m_nSpots = std::clamp(
        m_source.GetSpots(m_apTexts.data(), kSlots, kSlotLength, wnd.GetOptions().m_dxSpots.bHideFT8, &nMaxSpots), 0,
        kSlots);
    if (m_nSpots == 0)
        return;
    const std::size_t nWanted = static_cast<std::size_t>(std::clamp(std::max(nMaxSpots, m_nSpots), 1, kSlots));
    if (m_aPaths.size() < nWanted)
        m_aPaths.resize(nWanted);
    const std::int64_t tNow = wnd.GetHost().GetCurrentTime();
    m_nParsed = ParseSpotsParallel(m_apTexts.data(), m_nSpots, m_aRecords.data(), m_aPaths.data(), m_cache, tNow);
    m_cache.Expire(tNow, kCacheSeconds);

    // End points of every drawn spot, for the nearest-spot search.
    for (int i = 0; i < m_nSpots; ++i) {
        const CSpotPathBuffer& path = m_aPaths[i];
        if (!path.bReady || path.nPoints < 1)
            continue;
        CEndPoint e{0, 0, 0, 0, i};
        if (!wnd.MapPoint(path.afLon[0], path.afLat[0], true, e.fStartX, e.fStartY))
            e.fStartX = e.fStartY = 0;
        const int nLast = path.nPoints - 1;
        if (!wnd.MapPoint(path.afLon[nLast], path.afLat[nLast], true, e.fEndX, e.fEndY))
            e.fEndX = e.fEndY = 0;
        m_aEndPoints.push_back(e);
    }

    const std::uint64_t nSignature = Signature(wnd, rt);
    const gfx::SizeF size = rt.GetSize();
    if (!m_overlay || nSignature != m_nOverlaySignature || m_overlay.GetSize().width != size.width ||
        m_overlay.GetSize().height != size.height) {
        std::unique_ptr<gfx::CBitmapRenderTarget> pTarget = rt.CreateCompatibleRenderTarget(size);
        if (!pTarget || !pTarget->IsValid()) {
            DrawPaths(wnd, rt);  // no bitmap to spare: draw straight onto the frame
            return;
        }
        pTarget->BeginDraw();
        pTarget->Clear({0, 0, 0, 0});
        DrawPaths(wnd, *pTarget);
        pTarget->EndDraw();
        m_overlay = pTarget->GetBitmap();
        m_nOverlaySignature = nSignature;
        ++m_nOverlayBuilds;
    }
    const gfx::RectF rcDest{0, 0, size.width, size.height};
    rt.DrawBitmap(m_overlay, &rcDest);
}

std::uint64_t CDXSpotLayer::Signature(CTerravaneWnd& wnd, const gfx::CRenderTarget& rt) const
{
    std::uint64_t h = 1469598103934665603ull;
    MixValue(h, m_nSpots);
    for (int i = 0; i < m_nSpots; ++i)
        Mix(h, m_apTexts[i], std::strlen(m_apTexts[i]));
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

void CDXSpotLayer::DrawPaths(CTerravaneWnd& wnd, gfx::CRenderTarget& rt)
{
    const bool bLight = wnd.GetOptions().m_dxSpots.bLight;
    const gfx::CSolidColorBrush& brLine = bLight ? m_brLight : m_brPath;
    const gfx::CSolidColorBrush& brOutline = bLight ? m_brLight : m_brOutline;
    const CMapRect& rc = wnd.m_rcMap;
    const double W = rc.Width(), H = rc.Height();
    const CViewport& vp = wnd.m_viewport;
    const double dCentre = wnd.m_dCentreShift;
    // Points closer than this (DIPs) to the last kept point are dropped.
    const float fStep = 0.75f / std::max(rt.GetPixelsPerDip(), 0.01f);
    std::vector<gfx::PointF> aRun;
    aRun.reserve(4096);
    auto flush = [&](gfx::PointF ptLast, bool bHaveLast) {
        if (bHaveLast && !aRun.empty() && (aRun.back().x != ptLast.x || aRun.back().y != ptLast.y))
            aRun.push_back(ptLast);
        if (aRun.size() > 1)
            rt.DrawPolyline(aRun.data(), aRun.size(), brLine, 1.0f);
        aRun.clear();
    };
    for (int i = 0; i < m_nSpots; ++i) {
        const CSpotPathBuffer& path = m_aPaths[i];
        if (!path.bReady)
            continue;
        gfx::PointF ptPrev{}, ptLastSeen{};
        for (int k = 0; k < path.nPoints; ++k) {
            double x, y;
            const double lon = path.afLon[k], lat = path.afLat[k];
            if (!vp.IsZoomed()) {
                double v = lon + 180.0 - dCentre;
                v = v - 360.0 * std::floor(v / 360.0);
                x = rc.left + v * W / 360.0;
                y = rc.top + (90.0 - lat) * H / 180.0;
            }
            else {
                const double u = lon + 180.0 - (vp.dWest + 180.0);
                x = rc.left + u * W / vp.dLonSpan;
                if (x > rc.right)
                    x = rc.left + (u - 360.0) * W / vp.dLonSpan;
                else if (x < rc.left)
                    x = rc.left + (u + 360.0) * W / vp.dLonSpan;
                y = rc.top + ((90.0 - lat) - (90.0 - vp.dNorth)) * H / vp.dLatSpan;
            }
            const gfx::PointF pt{static_cast<float>(x), static_cast<float>(y)};
            if (k > 0 && (std::fabs(pt.x - ptPrev.x) > 0.25 * W || std::fabs(pt.y - ptPrev.y) > 0.25 * H))
                flush(ptLastSeen, true);  // the path crossed the map's edge
            if (aRun.empty() || std::fabs(pt.x - aRun.back().x) >= fStep || std::fabs(pt.y - aRun.back().y) >= fStep)
                aRun.push_back(pt);
            ptPrev = pt;
            ptLastSeen = pt;
        }
        flush(ptLastSeen, true);
    }
    // Markers after every path: white at the receiver, yellow at the sender.
    const float r = rt.GetSize().height / 200.0f;
    const float rEnd = 0.9f * r;
    for (const CEndPoint& e : m_aEndPoints) {
        const CSpotPathBuffer& path = m_aPaths[e.nSlot];
        if (path.nPoints < 2)
            continue;
        float x, y;
        if (wnd.MapPoint(path.afLon[0], path.afLat[0], true, x, y)) {
            const gfx::EllipseF el{{x, y}, r, r};
            rt.FillEllipse(el, m_brStart);
            rt.DrawEllipse(el, brOutline, 1.0f);
        }
        const int nLast = path.nPoints - 1;
        if (wnd.MapPoint(path.afLon[nLast], path.afLat[nLast], true, x, y)) {
            const gfx::EllipseF el{{x, y}, rEnd, rEnd};
            rt.FillEllipse(el, m_brEnd);
            rt.DrawEllipse(el, brOutline, 1.0f);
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
    if (m_aEndPoints.empty())
        return;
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
    if (fBest > fThreshold)
        return;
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
