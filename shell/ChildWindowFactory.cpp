// The view's child windows: the map window, the station tiles and the
// scrolling-text strip.
#include "shell/ChildWindowFactory.h"

#include <wx/ribbon/buttonbar.h>
#include <wx/window.h>

#include "astro/SatelliteDefnList.h"
#include "core/RegisteredMessages.h"
#include "core/ZoomSteps.h"
#include "mapwnd/gui/StationWnd.h"
#include "mapwnd/gui/TerravaneWndGui.h"
#include "mapwnd/gui/TextScrollerWnd.h"
#include "shell/MainFrame.h"
#include "shell/TerravaneApp.h"
#include "shell/TerravaneView.h"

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
        if (CMainFrame* pFrame = Frame()) pFrame->RotateToBearing(dBearingDeg);
    }
    void SetRibbonButtonText(int nId, const std::string& strText) override
    {
        if (CMainFrame* pFrame = Frame()) {
            for (const CMainFrame::SElement& e : pFrame->FindElements(nId))
                if (e.pButtonBar) e.pButtonBar->SetButtonText(nId, wxString::FromUTF8(strText));
        }
    }
    // Posted: the command runs after the mouse handler has returned.
    void PostFrameCommand(int nId) override
    {
        if (CMainFrame* pFrame = Frame()) pFrame->CallAfter([pFrame, nId] { pFrame->SendCommand(nId); });
    }
    bool GetCommandState(int nId, bool& bEnabled, int& nCheck) const override
    {
        CMainFrame* pFrame = Frame();
        if (!pFrame) return false;
        bEnabled = pFrame->GetCommands().IsEnabled(nId);
        const SCommand* pCommand = pFrame->GetCommands().Find(nId);
        nCheck = pCommand && pCommand->fnCheck ? pCommand->fnCheck() : -1;
        return true;
    }
    // The sliders show the zoom and the range the options now hold.
    void OnZoomChanged() override
    {
        if (CMainFrame* pFrame = Frame()) pFrame->RefreshRibbonSliders();
    }
    // The tracked satellite's sub-point for the satellite centre mode.
    bool GetTrackedSatellitePoint(int64_t tUtc, double& dLat, double& dLon) override
    {
        if (!wxTheApp) return false;
        std::lock_guard lock(g_csSatellites);
        CSatelliteDefn& sat = wxGetApp().m_mainSatellite;
        return sat.HasOrbit() && sat.GetSubPoint(tUtc, dLat, dLon);
    }
    // The map's background preparation starts a strip that holds text.
    void StartTextScrollerIfIdle() override
    {
        if (CMainFrame* pFrame = Frame())
            if (CTerravaneView* pView = pFrame->GetView())
                if (ITextScroller* pScroller = pView->GetScroller()) pScroller->Update(false);
    }

    // The start's remaining work follows the first picture.
    void OnFirstPaint() override
    {
        if (wxTheApp) wxGetApp().OnFirstMapPaint();
    }

private:
    static CMainFrame* Frame() { return wxTheApp ? wxGetApp().GetMainFrame() : nullptr; }
};

CMapFrameHost g_mapFrameHost;

} // namespace

IMapWindow* CreateMapWindow(wxWindow* pParent)
{
    CTerravaneApp& app = wxGetApp();
    auto* pWnd = new CTerravaneWndGui(pParent, app.m_options, &g_mapFrameHost);
    // The shapes the application loaded at start-up.
    pWnd->GetCore().SetShapes(&app.m_countryShapes, &app.m_stateShapes, &app.m_timeZoneShapes);
    app.HandMapAhead(pWnd->GetCore());
    pWnd->GetCore().m_pAppearance = &app.m_appearance;
    pWnd->GetCore().m_pStations = &app.m_stations;
    return pWnd;
}

IStationTile* CreateStationTile(wxWindow* pParent)
{
    return new CStationWnd(pParent, wxGetApp().m_options);
}

ITextScroller* CreateTextScroller(wxWindow* pParent)
{
    return new CTextScrollerWnd(pParent, wxGetApp().m_options, [] {
        if (CMainFrame* pFrame = wxGetApp().GetMainFrame())
            pFrame->PostMessage({tvmsg::TerravaneApp::nMsgResize, 0, 0, {}, {}, {}});
    });
}
