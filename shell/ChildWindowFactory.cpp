// The view's child windows: the map window, the station tiles, and a
// stand-in for the scrolling strip (it shows its text) until the real one
// is wired in below.
#include "shell/ChildWindowFactory.h"

#include <wx/dcclient.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/window.h>

#include "astro/SatelliteDefnList.h"
#include "core/RegisteredMessages.h"
#include "core/ZoomSteps.h"
#include "mapwnd/gui/StationWnd.h"
#include "mapwnd/gui/TerravaneWndGui.h"
#include "shell/MainFrame.h"
#include "shell/TerravaneApp.h"

namespace {

// The frame's part of the map window: the rotator, the ribbon sliders and
// the commands the window posts.
class CMapFrameHost : public IMapWndHost {
public:
    bool HasMainFrame() const override { return Frame() != nullptr; }
    bool IsRotatorConnected() const override { return Frame() && Frame()->IsRotatorConnected(); }
    int GetRotatorHeading() const override { return Frame() ? Frame()->GetRotatorHeading() : -1; }
    int GetBeamWidth() const override { return Frame() ? Frame()->GetBeamWidth() : 0; }
    void RotateToBearing(double dBearingDeg) override
    {
        if (CMainFrame* pFrame = Frame())
            pFrame->RotateToBearing(dBearingDeg);
    }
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
    bool GetCommandState(int nId, bool& bEnabled, int& nCheck) const override
    {
        CMainFrame* pFrame = Frame();
        if (!pFrame)
            return false;
        bEnabled = pFrame->GetCommands().IsEnabled(nId);
        const SCommand* pCommand = pFrame->GetCommands().Find(nId);
        nCheck = pCommand && pCommand->fnCheck ? pCommand->fnCheck() : -1;
        return true;
    }
    // The sliders show the zoom and the range the options now hold.
    void OnZoomChanged() override
    {
        if (CMainFrame* pFrame = Frame())
            pFrame->RefreshRibbonSliders();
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
    static CMainFrame* Frame() { return wxTheApp ? wxGetApp().GetMainFrame() : nullptr; }
};

CMapFrameHost g_mapFrameHost;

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
    CTerravaneApp& app = wxGetApp();
    auto* pWnd = new CTerravaneWndGui(pParent, app.m_options, &g_mapFrameHost);
    // The shapes the application loaded at start-up.
    pWnd->GetCore().SetShapes(&app.m_countryShapes, &app.m_stateShapes, &app.m_timeZoneShapes);
    pWnd->GetCore().m_pAppearance = &app.m_appearance;
    return pWnd;
}

IStationTile* CreateStationTile(wxWindow* pParent)
{
    return new CStationWnd(pParent, wxGetApp().m_options);
}

ITextScroller* CreateTextScroller(wxWindow* pParent)
{
    return new CPlaceholderScrollerWnd(pParent);
}
