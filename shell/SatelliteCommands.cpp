#include "shell/AreaCommands.h"

#include "astro/SatelliteDefnList.h"
#include "astro/gui/SatelliteDefnsDlg.h"
#include "core/MessageTarget.h"
#include "core/Options.h"
#include "core/RegisteredMessages.h"
#include "shell/MainFrame.h"
#include "shell/SatelliteDataSetDlg.h"
#include "shell/TerravaneApp.h"
#include "shell/TerravaneView.h"
#include "shell/ViewCommandsGui.h"

namespace {

constexpr int ID_SATELLITES_SHOW = 387;
constexpr int ID_SATELLITE_LIST = 32934;
constexpr int ID_SATELLITE_OTHER_LIST = 388;
constexpr int ID_SAT_DATA_SELECT = 389;

// The dialogs' shared 10-point monospace font, made on first use.
const wxFont& CourierFont10()
{
    static const wxFont font = CTerravaneApp::CreateMonospaceFont(10);
    return font;
}

// A full recalculation of the map.
void Recalc(CMainFrame& frame)
{
    if (CTerravaneView* pView = frame.GetView())
        if (IMapWindow* pMap = pView->GetMap()) pMap->RequestRecalc();
}

// "Satellites": shown or hidden; switched on, the data set is requested and
// the tracking server is made ready for the layout's interface.
void OnSatellitesShow(CMainFrame& frame)
{
    CTerravaneApp& app = wxGetApp();
    COptions& o = app.m_options;
    o.m_standard.bSatellites = !o.m_standard.bSatellites;
    o.SetModified();
    if (o.m_standard.bSatellites) {
        frame.LoadSatelliteData(0);
        if (app.m_ddeInstance.Initialize())
            app.m_ddeInstance.Log("DDE Initialised, ID = %08X", app.m_ddeInstance.m_idInst);
        else
            app.m_ddeInstance.GetLastErrorText();
        app.SetTrackerMode(static_cast<int>(o.m_nDDEFormat));
    }
    Recalc(frame);
}

// "Main": the chooser previews each row on the map; Cancel puts back the
// satellite and the layer's switch as they were.
void OnSatelliteList(CMainFrame& frame)
{
    CTerravaneApp& app = wxGetApp();
    COptions& o = app.m_options;
    const int nOldNorad = o.m_satellite.main.nNoradID;
    const bool bOldShown = o.m_standard.bSatellites;
    // The preview goes through the view's handler of "Terravane::nMsgNoradID"
    // at once, so no preview can arrive after the dialog has closed.
    auto fnPreview = [&frame](int nNorad) {
        CPostedMessage msg;
        msg.nMsg = tvmsg::Terravane::nMsgNoradID;
        msg.lParam = nNorad;
        if (CTerravaneView* pView = frame.GetView()) pView->HandleMessage(msg);
    };
    CSatelliteDefnsDlg dlg(&frame, app.m_satellites, nOldNorad, fnPreview, CourierFont10());
    if (dlg.ShowModal() == wxID_OK) {
        o.m_satellite.main.nNoradID = dlg.GetNoradID();
        o.m_standard.bSatellites = true;
    } else {
        o.m_satellite.main.nNoradID = nOldNorad;
        o.m_standard.bSatellites = bOldShown;
    }
    o.SetModified();
    app.SetTrackedSatellite(o.m_satellite.main.nNoradID);
    Recalc(frame);
}

// "Other": up to ten more satellites; the dialog stores them itself on OK.
void OnSatelliteOtherList(CMainFrame& frame)
{
    CTerravaneApp& app = wxGetApp();
    CSatelliteOtherDefnsDlg dlg(&frame, app.m_satellites, app.m_options, CourierFont10());
    if (dlg.ShowModal() != 0) Recalc(frame);
}

// "Select Data Set": another data set is stored and requested.
void OnSatelliteDataSelect(CMainFrame& frame)
{
    COptions& o = wxGetApp().m_options;
    CSatelliteDataSetDlg dlg(wxGetActiveWindow() ? wxGetActiveWindow() : &frame, o);
    if (!ApplySatelliteDataSetChoice(o, dlg.ShowModal())) return;
    o.SetModified();
    frame.LoadSatelliteData(0);
}

} // namespace

// The satellite commands of the view: the layer's switch, the chooser, the
// other satellites and the data set (the display switches are rows of the
// view's table).
void AttachSatelliteCommands(CMainFrame& frame)
{
    RegisterViewCommandHandler(ID_SATELLITES_SHOW, [&frame] { OnSatellitesShow(frame); });
    RegisterViewCommandHandler(ID_SATELLITE_LIST, [&frame] { OnSatelliteList(frame); });
    RegisterViewCommandHandler(ID_SATELLITE_OTHER_LIST, [&frame] { OnSatelliteOtherList(frame); });
    RegisterViewCommandHandler(ID_SAT_DATA_SELECT, [&frame] { OnSatelliteDataSelect(frame); });
}
