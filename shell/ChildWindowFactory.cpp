// The view's child windows: the map window, and stand-ins for the station
// tiles (the title and the time) and the strip (its text) until the real
// ones are wired in below.
#include "shell/ChildWindowFactory.h"

#include <wx/dcbuffer.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/window.h>

#include <ctime>

#include "astro/SatelliteDefnList.h"
#include "core/RegisteredMessages.h"
#include "core/Station.h"
#include "core/ZoomSteps.h"
#include "mapwnd/gui/StationWnd.h"
#include "mapwnd/gui/TerravaneWndGui.h"
#include "shell/MainFrame.h"
#include "shell/TerravaneApp.h"

namespace {

wxColour FromColorRef(std::uint32_t col)
{
    return wxColour(col & 0xFF, (col >> 8) & 0xFF, (col >> 16) & 0xFF);
}

// The frame's part of the map window: the rotator, the ribbon sliders and
// the commands the window posts.
class CMapFrameHost : public IMapWndHost {
public:
    bool HasMainFrame() const override { return Frame() != nullptr; }
    bool IsRotatorConnected() const override { return Frame() && Frame()->IsRotatorConnected(); }
    int GetRotatorHeading() const override { return Frame() ? Frame()->GetRotatorHeading() : -1; }
    int GetBeamWidth() const override { return Frame() ? Frame()->GetBeamWidth() : 0; }
    void SetRibbonButtonText(int nId, const std::string& strText) override
    {
        if (CMainFrame* pFrame = Frame()) {
            for (const CMainFrame::SElement& e : pFrame->FindElements(nId))
                if (e.pButtonBar)
                    e.pButtonBar->SetButtonText(nId, wxString::FromUTF8(strText));
        }
    }
    // Posted: the command runs after the mouse handler has returned.
    void PostFrameCommand(int nId) override
    {
        if (CMainFrame* pFrame = Frame())
            pFrame->CallAfter([pFrame, nId] { pFrame->SendCommand(nId); });
    }
    void PostViewCommand(int nId) override { PostFrameCommand(nId); }
    int GetSliderPosition(int nId) const override { return Frame() ? Frame()->GetSliderPos(nId) : 0; }
    int GetSliderCount(int nId) const override
    {
        return static_cast<int>(nId == ID_SLIDER_GC ? GetRangePercentSteps().size() : GetZoomPercentSteps().size());
    }
    void SetSliderPosition(int nId, int nPos) override
    {
        if (CMainFrame* pFrame = Frame())
            pFrame->SetSliderPos(nId, nPos);
    }
    // The tracked satellite's sub-point for the satellite centre mode.
    bool GetTrackedSatellitePoint(int64_t tUtc, double& dLat, double& dLon) override
    {
        if (!wxTheApp)
            return false;
        std::lock_guard lock(g_csSatellites);
        CSatelliteDefn& sat = wxGetApp().m_mainSatellite;
        return sat.HasOrbit() && sat.GetSubPoint(tUtc, dLat, dLon);
    }

private:
    static constexpr int ID_SLIDER_GC = CTerravaneWnd::ID_SLIDER_GC;
    static CMainFrame* Frame() { return wxTheApp ? wxGetApp().GetMainFrame() : nullptr; }
};

CMapFrameHost g_mapFrameHost;

class CPlaceholderStationWnd : public wxWindow, public IStationTile {
public:
    explicit CPlaceholderStationWnd(wxWindow* pParent) : wxWindow(pParent, wxID_ANY, wxPoint(0, 0), wxSize(1, 1))
    {
        Hide();
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &CPlaceholderStationWnd::OnPaint, this);
        Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent&) {
            // A double-click opens the station list.
            wxCommandEvent command(wxEVT_MENU, 32793);
            if (wxWindow* pTop = wxGetTopLevelParent(this))
                wxPostEvent(pTop, command);
        });
    }

    wxWindow* GetWindow() override { return this; }
    void SetMap(IMapWindow* pMap) override { m_pMap = pMap; }
    void SetStation(const CStation& station) override { m_station = station; }
    bool SetTime(std::int64_t t) override
    {
        if (t < 0) {
            m_strTime = "00:00";
            m_nMinute = -1;
            Refresh(false);
            return true;
        }
        if (t / 60 == m_nMinute)
            return false;
        m_nMinute = t / 60;
        const std::time_t tt = static_cast<std::time_t>(t);
        std::tm tmUtc{};
        gmtime_r(&tt, &tmUtc);
        char sz[16];
        std::snprintf(sz, sizeof(sz), "%02d:%02d", tmUtc.tm_hour, tmUtc.tm_min);
        m_strTime = sz;
        Refresh(false);
        return true;
    }
    std::string GetSunriseSunsetText() override { return {}; }
    const std::string& GetFooter() const override { return m_strFooter; }
    void SetFooter(const std::string& str) override { m_strFooter = str; }
    float GetTitleFraction() const override { return m_fTitle; }
    float GetFooterFraction() const override { return m_fFooter; }
    void SetFractions(float fTime, float fFooter) override
    {
        m_fTime = fTime;
        m_fFooter = fFooter;
    }
    void ReleaseBrushes() override {}
    void ReleaseTextResources() override {}
    void RecreateResources() override { Refresh(false); }

private:
    void OnPaint(wxPaintEvent&)
    {
        wxAutoBufferedPaintDC dc(this);
        const COptions& options = wxGetApp().m_options;
        dc.SetBackground(wxBrush(FromColorRef(options.m_stations.side.colBack)));
        dc.Clear();
        dc.SetTextForeground(FromColorRef(options.m_stations.side.colText));
        const wxSize size = GetClientSize();
        const int nTitle = static_cast<int>(size.y * m_fTitle);
        dc.SetFont(wxFontInfo(std::max(6, nTitle * 2 / 3)));
        dc.DrawLabel(wxString::FromUTF8(m_station.m_strTitle), wxRect(0, 0, size.x, nTitle), wxALIGN_CENTRE);
        const int nTime = static_cast<int>(size.y * m_fTime);
        dc.SetFont(wxFontInfo(std::max(6, nTime * 2 / 3)).Family(wxFONTFAMILY_TELETYPE));
        dc.DrawLabel(m_strTime, wxRect(0, nTitle, size.x, nTime), wxALIGN_CENTRE);
    }

    IMapWindow* m_pMap = nullptr;
    CStation m_station;
    std::string m_strTime = "00:00";
    std::string m_strFooter;
    std::int64_t m_nMinute = -1;
    float m_fTitle = 0.25f, m_fTime = 0.55f, m_fFooter = 0.2f;
};

class CPlaceholderScrollerWnd : public wxWindow, public ITextScroller {
public:
    explicit CPlaceholderScrollerWnd(wxWindow* pParent) : wxWindow(pParent, wxID_ANY, wxPoint(0, 0), wxSize(1, 1))
    {
        Hide();
        Bind(wxEVT_PAINT, &CPlaceholderScrollerWnd::OnPaint, this);
    }

    wxWindow* GetWindow() override { return this; }
    int GetStripPixels() const override { return m_strText.empty() ? 0 : 24; }
    void SetText(const std::string& str) override
    {
        m_strText = str;
        Refresh();
    }
    void Update(bool) override
    {
        const bool bShow = wxGetApp().m_options.m_scrollText.bEnable;
        if (bShow != IsShown()) {
            Show(bShow);
            if (CMainFrame* pFrame = wxGetApp().GetMainFrame())
                pFrame->PostMessage({tvmsg::TerravaneApp::nMsgResize, 0, 0, {}, {}, {}});
        }
    }
    void RecreateResources() override { Refresh(); }

private:
    void OnPaint(wxPaintEvent&)
    {
        wxPaintDC dc(this);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        dc.SetTextForeground(*wxWHITE);
        dc.DrawText(wxString::FromUTF8(m_strText), 4, 2);
    }

    std::string m_strText;
};

}  // namespace

IMapWindow* CreateMapWindow(wxWindow* pParent)
{
    return new CTerravaneWndGui(pParent, wxGetApp().m_options, &g_mapFrameHost);
}

IStationTile* CreateStationTile(wxWindow* pParent)
{
    return new CStationWnd(pParent, wxGetApp().m_options);
}

ITextScroller* CreateTextScroller(wxWindow* pParent)
{
    return new CPlaceholderScrollerWnd(pParent);
}
