#include "mapwnd/LayerView.h"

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

double CLayerView::ScreenY(double y) const
{
    if (!IsZoomed())
        return rcMap.top + Height() - y * Height() / 180.0;
    return rcMap.top + Height() - (y - (vp.dSouth + 90.0)) * Height() / vp.dLatSpan;
}

bool CLayerView::Project(double x, double y, bool bCheckLat, float& sx, float& sy) const
{
    if (!std::isfinite(x) || !std::isfinite(y))
        return false;
    if (!IsZoomed()) {
        sx = static_cast<float>(rcMap.left + x * Width() / 360.0);
        sy = static_cast<float>(ScreenY(y));
        return true;
    }
    if (bCheckLat && (y < vp.dSouth + 90.0 || y > vp.dNorth + 90.0))
        return false;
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

void CRunCollector::Add(gfx::PointF pt)
{
    if (!m_run.empty()) {
        const gfx::PointF& last = m_run.back();
        if (std::fabs(pt.x - last.x) < 0.75f && std::fabs(pt.y - last.y) < 0.75f)
            return;
        if (std::fabs(pt.x - last.x) > 100.0f)
            Flush();
    }
    m_run.push_back(pt);
}

void CRunCollector::Flush()
{
    if (m_run.size() >= 2)
        m_sink(m_run.data(), m_run.size());
    m_run.clear();
}

void AddOpenFigure(gfx::CPathGeometry& geometry, const gfx::PointF* pPoints, size_t nCount)
{
    if (nCount < 2)
        return;
    geometry.BeginFigure(pPoints[0], gfx::FigureBegin::Hollow);
    geometry.AddLines(pPoints + 1, nCount - 1);
    geometry.EndFigure(gfx::FigureEnd::Open);
}
