#include "shell/AreaCommands.h"

#include <wx/msgdlg.h>

#include "core/AppLog.h"
#include "core/RegisteredMessages.h"
#include "core/gui/ShellExecute.h"
#include "shell/MainFrame.h"
#include "shell/StationDialogs.h"
#include "shell/StationsLayoutDlg.h"
#include "shell/StationsRibbon.h"
#include "shell/TerravaneApp.h"
#include "shell/TerravaneView.h"
#include "shell/TimeDialogs.h"
#include "shell/ViewCommandsGui.h"

namespace {

constexpr int kIdHomeLatLon = 32787;
constexpr int kIdStationList = 32793;
constexpr int kIdTimezone = 327;
constexpr int kIdTimeOffset = 32795;
constexpr int kIdStationsLayout = 422;
constexpr int kIdStationsHelp = 33045;
constexpr const char* kTimeOffsetName = "CTimeOffset";

void Recalc(CMainFrame& frame)
{
    if (CTerravaneView* pView = frame.GetView()) pView->GetMap()->RequestRecalc();
}

// "Set Lat/Lon": the home position in the station dialog.
void OnHomeLatLon(CMainFrame& frame)
{
    COptions& options = wxGetApp().m_options;
    CMapPoint& home = options.m_home;
    CStationDlg dlg(&frame, true, home.dLat, home.dLon, home.strLocator, "Home", home.strLocation, home.strTimezone);
    if (dlg.ShowModal() != wxID_OK) return;
    home.dLat = dlg.m_dLat;
    home.dLon = dlg.m_dLon;
    home.strLocator = dlg.m_strSquare;
    home.strLocation = dlg.m_strLocation;
    home.strTimezone = dlg.m_strTimezone;
    options.SetModified();
    if (options.m_standard.centreLong == ECentreMode::Point) options.SetCentreToHome(false);
    Recalc(frame);
}

// "Definitions": the station list; the list is saved after either button.
void OnStationList(CMainFrame& frame)
{
    CTerravaneApp& app = wxGetApp();
    {
        CStationListDlg dlg(&frame, app.m_stations, &frame);
        dlg.ShowModal();
    }
    std::string strError;
    if (!app.m_stations.SaveUserList(CStationList::GetUserListPath(), &strError)) {
        AppLog("Stations: %s", strError.c_str());
        wxMessageBox(wxString::FromUTF8("The station list was not saved.\n\n" + strError), "Station List",
                     wxOK | wxICON_ERROR, &frame);
    }
    frame.PostMessage(CPostedMessage{tvmsg::CMainFrame::nMsgStations, 0, 1, {}, {}, {}});
    Recalc(frame);
}

// "Timezone": the zone of the program's local times.
void OnTimezone(CMainFrame& frame)
{
    COptions& options = wxGetApp().m_options;
    CTimezoneDlg dlg(&frame, options.m_timezone.bEnable, options.m_timezone.strName);
    if (dlg.ShowModal() != wxID_OK) return;
    options.m_timezone.bEnable = dlg.m_bOther;
    options.m_timezone.strName = dlg.m_strName;
    if (dlg.m_bOther) options.m_timezone.tzi = dlg.m_tziChosen;
    options.SetModified();
    Recalc(frame);
}

// "Offset": the time-offset dialog, built once and shown again later.
void OnTimeOffset(CMainFrame& frame)
{
    auto* pDlg = dynamic_cast<CTimeOffset*>(frame.FindWindow(kTimeOffsetName));
    if (!pDlg) {
        pDlg = new CTimeOffset(&frame, &frame);
        pDlg->SetName(kTimeOffsetName);
    } else {
        pDlg->Update();
    }
    pDlg->Show();
    pDlg->Raise();
}

// "Layout...": how the stations are shown; the tiles follow after Save.
void OnStationsLayout(CMainFrame& frame)
{
    CStationsConfigurationDlg dlg(&frame, wxGetApp().m_options, &frame);
    if (dlg.ShowModal() == wxID_OK)
        if (CTerravaneView* pView = frame.GetView()) {
            pView->LayoutChildren();
            pView->RefreshTiles();
        }
}

} // namespace

// The station, time-zone and time-offset commands of the view.
void AttachStationCommands(CMainFrame& frame)
{
    RegisterViewCommandHandler(kIdHomeLatLon, [&frame] { OnHomeLatLon(frame); });
    RegisterViewCommandHandler(kIdStationList, [&frame] { OnStationList(frame); });
    RegisterViewCommandHandler(kIdTimezone, [&frame] { OnTimezone(frame); });
    RegisterViewCommandHandler(kIdTimeOffset, [&frame] { OnTimeOffset(frame); });
    RegisterViewCommandHandler(kIdStationsLayout, [&frame] { OnStationsLayout(frame); });
    // "Help" of the Stations ribbon: the shipped help on stations, which the
    // station list's own "Help" opens too.
    frame.GetCommands().Attach(kIdStationsHelp, [&frame] {
        ShellExecuteWithErrorBox(&frame, CStationListDlg::HelpPath(), "Open File", "open");
    });
    AttachStationsRibbonCommands(frame);
}
