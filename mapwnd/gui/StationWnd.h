#pragma once
// CStationWnd: one station tile beside the map. It shows the station's title,
// its local time (hours and minutes, from the station's Windows time-zone key
// name) and a footer counting down to the nearer of sunrise and sunset. The
// view owns the tiles, gives them their stations and drives them from its
// 100 ms timer; a double-click asks for the station list.
#include <cstdint>
#include <string>

#include "core/Station.h"
#include "core/gui/ChildWindows.h"
#include "mapwnd/StationWndPainter.h"
#include "mapwnd/gui/Direct2DBaseWnd.h"
#include "platform/tz/TimeZone.h"

class COptions;

class CStationWnd : public CDirect2DBaseWnd, public IStationTile {
public:
    static constexpr int ID_STATION_LIST = 32793;

    // A hidden 1 x 1 child of the view; the options give the colours, the
    // footer switch and the clock's time base.
    CStationWnd(wxWindow* pParent, const COptions& options);

    wxWindow* GetWindow() override { return this; }
    void SetMap(IMapWindow* pMap) override { m_pMap = pMap; }
    void SetStation(const CStation& station) override;
    // tTime is the clock (UTC seconds): within one update period nothing
    // changes (false); 0 or below always rebuilds. The time shown is the map's
    // offset time while it uses one, else the clock's; "??:??" when the
    // station's zone is unknown.
    bool SetTime(std::int64_t tTime) override;
    std::string GetSunriseSunsetText() override;
    const std::string& GetFooter() const override { return m_painter.m_strFooter; }
    void SetFooter(const std::string& strFooter) override;
    float GetTitleFraction() const override { return m_painter.m_fTitle; }
    float GetFooterFraction() const override { return m_painter.m_fFooter; }
    void SetFractions(float fTime, float fFooter) override;
    void ReleaseBrushes() override;
    void ReleaseTextResources() override;
    void RecreateResources() override;

    const std::string& GetTimeText() const { return m_painter.m_strTime; }
    // The picture's state after the last draw (font sizes, metrics).
    const CStationWndPainter& GetPainter() const { return m_painter; }
    const CStation& GetStation() const { return m_station; }
    const tz::CZone& GetZone() const { return m_zone; }

    bool m_bAssigned = false; // the tile holds a station
    bool m_bShown = true;     // the tile has a place in the layout
    int m_nPeriod = 10;       // update period and rounding step, seconds

protected:
    bool OnDraw2D(gfx::CRenderTarget& target) override;
    void OnRecreated2DResources() override;

private:
    void OnSize(wxSizeEvent& event);
    void OnLeftDoubleClick(wxMouseEvent& event);

    const COptions& m_options;
    CStationWndPainter m_painter;
    CStation m_station;
    tz::CZone m_zone;
    IMapWindow* m_pMap = nullptr;
    std::int64_t m_tLast = 0;
};
