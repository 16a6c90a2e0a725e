/*
 * Builds and wires the Stations ribbon tab. BuildStationsRibbonPanels keeps the first two panels
 * of the page and rebuilds the rest from the plan that PlanStationsRibbon makes of the sorted
 * list. Station items become plain buttons, and other items become dropdown buttons whose menus
 * list check items. AttachStationsRibbonCommands gives each station id an action that recentres
 * the map on that station, plus an enable test and a tick test; all three use nId minus
 * kStationCommandFirst as an index into the view's m_stations. Letter ids get a command that does
 * nothing.
 */
#include "shell/StationsRibbon.h"

#include <wx/artprov.h>
#include <wx/menu.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/ribbon/page.h>
#include <wx/ribbon/panel.h>

#include <cmath>

#include "core/StationsRibbonPlan.h"
#include "core/gui/MyRibbonBar.h"
#include "shell/MainFrame.h"
#include "shell/RibbonTable.h"
#include "shell/TerravaneApp.h"
#include "shell/TerravaneView.h"

namespace {

// A station button: the station becomes the centre of the view.
void OnCentreStation(CMainFrame& frame, int nId)
{
    CTerravaneView* pView = frame.GetView();
    if (!pView) return;
    // The id range maps straight onto positions in the view's list; for example,
    // kStationCommandFirst + 3 is the fourth station, and an id past the end of the list does
    // nothing.
    const size_t i = static_cast<size_t>(nId - kStationCommandFirst);
    if (i >= pView->m_stations.GetSize()) return;
    const CStation& s = pView->m_stations[i];
    COptions& options = wxGetApp().m_options;
    // Centring switches to a point, and the station's position is stored below as the great-circle
    // centre, which is what IsCentreStation checks.
    options.m_standard.centreLong = ECentreMode::Point;

    // On the widest zoom the flat map first zooms in one step.
    CMyMFCRibbonSlider* pZoom = nullptr;
    if (frame.GetRibbonBar())
        ForEachDescendant(frame.GetRibbonBar(), [&](wxWindow* p) {
            if (auto* pSlider = dynamic_cast<CMyMFCRibbonSlider*>(p);
                pSlider && !pZoom && pSlider->GetCommandId() == ID_SLIDER_ZOOM)
                pZoom = pSlider;
        });
    if (pZoom && pZoom->GetValue() == 0) {
        // The slider moves at once, and the zoom command is deferred with CallAfter until the
        // current event has finished.
        pZoom->SetPosAll(1);
        frame.CallAfter([&frame] { frame.SendCommand(ID_SLIDER_ZOOM); });
    }

    const double dLat = s.m_dLat - options.m_home.dLat;
    double dLon = s.m_dLon - options.m_home.dLon;
    // The longitude offset from home is wrapped into -180..180; for example, a station at 170 with
    // home at -170 gives 340, which becomes -20.
    if (dLon > 180.0)
        dLon -= 360.0;
    else if (dLon < -180.0)
        dLon += 360.0;
    options.m_greatCircle.dLat = s.m_dLat;
    options.m_greatCircle.dLon = s.m_dLon;
    options.m_greatCircle.strLocator = s.m_strSquare;
    options.m_greatCircle.strLocation = s.m_strLocation;
    options.m_greatCircle.strTitle = s.m_strTitle;
    options.SetModified();
    // The drag offset is cleared and the scroll is set to the station's offset from home, so only
    // that offset moves the map.
    options.m_drag.dLat = 0.0;
    options.m_drag.dLon = 0.0;
    options.m_scroll.dLat = dLat;
    options.m_scroll.dLon = dLon;
    pView->GetMap()->RequestRecalc();
}

// Ticked while the station is the great-circle centre the command set.
int IsCentreStation(CMainFrame& frame, int nId)
{
    CTerravaneView* pView = frame.GetView();
    const size_t i = static_cast<size_t>(nId - kStationCommandFirst);
    if (!pView || i >= pView->m_stations.GetSize()) return 0;
    const CStation& s = pView->m_stations[i];
    const COptions& options = wxGetApp().m_options;
    // Exact double comparison, so the tick holds only while the great-circle centre still holds
    // the values copied from this station.
    return options.m_standard.centreLong == ECentreMode::Point && s.m_dLat == options.m_greatCircle.dLat &&
                   s.m_dLon == options.m_greatCircle.dLon
               ? 1
               : 0;
}

} // namespace

void BuildStationsRibbonPanels(CMainFrame& frame, const CStationList& sorted)
{
    // With no ribbon bar or no Stations page, nothing is rebuilt.
    wxRibbonPage* pPage = frame.GetRibbonBar() ? frame.GetRibbonBar()->FindPage("Stations") : nullptr;
    if (!pPage) return;
    const std::vector<wxRibbonPanel*> apPanels = CMyMFCRibbonBar::GetPanels(pPage);
    // Panels from the third onward are destroyed, so repeated calls do not pile up old station
    // panels.
    for (size_t i = 2; i < apPanels.size(); ++i)
        apPanels[i]->Destroy();

    const SStationsRibbonPlan plan = PlanStationsRibbon(sorted);
    const wxBitmap bmpStation = wxArtProvider::GetBitmap(wxART_GO_HOME, wxART_TOOLBAR, wxSize(32, 32));
    const wxBitmap bmpLetter = wxArtProvider::GetBitmap(wxART_GO_DOWN, wxART_TOOLBAR, wxSize(32, 32));
    for (const SStationsRibbonPanel& panel : plan.aPanels) {
        auto* pPanel = new CMyRibbonPanel(pPage, wxID_ANY, wxString::FromUTF8(panel.strLabel));
        auto* pBar = new CMyRibbonButtonBar(pPanel);
        for (const SStationsRibbonItem& item : panel.aItems) {
            // An item with no menu and an id below the letter range is a station button. Every
            // other item becomes a dropdown whose menu extras callback keeps its own copy of the
            // items.
            if (item.aMenu.empty() && item.nId < kStationLetterFirst) {
                pBar->AddButton(item.nId, wxString::FromUTF8(item.strText), bmpStation,
                                wxString::FromUTF8(item.strTooltip));
                continue;
            }
            pBar->AddDropdownButton(item.nId, wxString::FromUTF8(item.strText), bmpLetter);
            frame.SetMenuExtras(item.nId, [aMenu = item.aMenu](wxMenu& menu) {
                for (const SStationsRibbonItem& station : aMenu)
                    menu.AppendCheckItem(station.nId, wxString::FromUTF8(station.strText),
                                         wxString::FromUTF8(station.strTooltip));
            });
        }
    }
    // The page, the ribbon and the frame are laid out again so that the new panels take their
    // size.
    pPage->Realize();
    frame.RealizeRibbon();
    frame.Layout();
}

void AttachStationsRibbonCommands(CMainFrame& frame)
{
    CCommandTable& commands = frame.GetCommands();
    commands.AttachEach(kStationCommandFirst, kStationCommandLast, [&frame](int nId) {
        return SCommand{[&frame, nId] { OnCentreStation(frame, nId); },
                        [&frame, nId] {
                            CTerravaneView* pView = frame.GetView();
                            return pView &&
                                   static_cast<size_t>(nId - kStationCommandFirst) < pView->m_stations.GetSize();
                        },
                        [&frame, nId] { return IsCentreStation(frame, nId); },
                        {}};
    });
    // Letter buttons only open their menus, so their command does nothing and has no enable or
    // tick test.
    commands.AttachEach(kStationLetterFirst, kStationLetterLast, [](int) { return SCommand{[] {}, {}, {}, {}}; });
}
