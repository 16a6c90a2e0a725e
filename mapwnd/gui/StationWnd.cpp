/*
 * Implements one station tile beside the map. SetStation stores the station, looks up its time
 * zone and hands the title to the painter. SetTime, driven by the view's timer, rebuilds the clock
 * text at most once per period and repaints only when that text changed. The painter holds all
 * drawn state; a resize or recreated resources release its cached brushes and text layouts, so the
 * next draw rebuilds them. A double-click asks the top-level window for the station list.
 */
#include "mapwnd/gui/StationWnd.h"

#include <ctime>
#include <string>
#include <utility>

#include "core/Options.h"
#include "mapwnd/StationTime.h"

CStationWnd::CStationWnd(wxWindow* pParent, const COptions& options) : m_options(options), m_painter(options)
{
    Hide(); // before Create: the window is created hidden
    Create(pParent, wxID_ANY, wxPoint(0, 0), wxSize(1, 1), 0, "CStationWnd");
    Bind(wxEVT_SIZE, &CStationWnd::OnSize, this);
    Bind(wxEVT_LEFT_DCLICK, &CStationWnd::OnLeftDoubleClick, this);
}

void CStationWnd::SetStation(const CStation& station)
{
    m_station = station;
    m_zone = FindStationZone(m_station);
    m_painter.m_strTitle = m_station.m_strTitle;
    m_bAssigned = true;
}

bool CStationWnd::SetTime(std::int64_t tTime)
{
    // A period of zero or below is treated as 1 s, so the divisions never divide by zero. With the
    // default 10 s period, calls at 100 and 109 fall in the same bucket 10, so the second call
    // returns false.
    const std::int64_t nPeriod = m_nPeriod > 0 ? m_nPeriod : 1;
    if (tTime > 0 && tTime / nPeriod == m_tLast / nPeriod) return false;
    m_tLast = tTime;
    const std::int64_t tShown =
        m_pMap && m_pMap->IsUsingOffsetTime() ? m_pMap->GetOffsetTime() : static_cast<std::int64_t>(std::time(nullptr));
    // Repainted only when the shown time changed (a minute, not a period).
    std::string strTime = FormatStationTime(m_zone, tShown);
    if (strTime != m_painter.m_strTime) {
        m_painter.m_strTime = std::move(strTime);
        m_painter.ReleaseTimeLayout();
        Refresh(false);
    }
    return true;
}

std::string CStationWnd::GetSunriseSunsetText()
{
    // The real time, also while the map shows an offset time.
    return ::GetSunriseSunsetText(m_station, static_cast<std::int64_t>(std::time(nullptr)), m_options.m_time.bUTC,
                                  m_nPeriod);
}

void CStationWnd::SetFooter(const std::string& strFooter)
{
    m_painter.m_strFooter = strFooter;
    m_painter.ReleaseFooter();
    Refresh(false);
}

void CStationWnd::SetFractions(float fTime, float fFooter)
{
    m_painter.m_fTime = fTime;
    m_painter.m_fFooter = fFooter;
}

void CStationWnd::ReleaseBrushes()
{
    m_painter.ReleaseBrushes();
}

void CStationWnd::ReleaseTextResources()
{
    m_painter.ReleaseTextResources();
}

void CStationWnd::RecreateResources()
{
    OnRecreated2DResources();
    Refresh(false);
}

bool CStationWnd::OnDraw2D(gfx::CRenderTarget& target)
{
    // The painter is told to draw content only while the tile holds a station and has a place in
    // the layout.
    return m_painter.Draw(target, m_bAssigned && m_bShown);
}

void CStationWnd::OnRecreated2DResources()
{
    m_painter.ReleaseAll();
    LogRecreated("CStationWnd");
}

void CStationWnd::OnSize(wxSizeEvent& event)
{
    event.Skip();
    // The next draw fits the fonts to the new size.
    m_painter.ReleaseBrushes();
    m_painter.ReleaseTextResources();
}

void CStationWnd::OnLeftDoubleClick(wxMouseEvent& event)
{
    // The station list dialog, through the frame's command routing.
    if (wxWindow* pTop = wxGetTopLevelParent(this)) {
        wxCommandEvent command(wxEVT_MENU, ID_STATION_LIST);
        // Posted rather than processed, so the command is handled after this click handler
        // returns.
        wxPostEvent(pTop, command);
    }
    event.Skip();
}
