/*
 * Attaches the frame's own commands: the screenshot, the window and unit switches, the visual
 * style and map-centre choices, the log file, the folder and web links, the update notice and the
 * keep-awake switches. One SFrameCommandState is created in AttachFrameCommands and shared by
 * pointer with every handler that needs state, so it lives as long as any of them. Handlers edit
 * the options and mark them modified, and those that change the map ask it to recalculate.
 * AttachPower creates the power bus before its keep-awake switches, which dereference it.
 */
#include "shell/AreaCommands.h"

#include <wx/msgdlg.h>

#include <filesystem>
#include <memory>

#include "core/AppFolders.h"
#include "core/AppLog.h"
#include "core/Options.h"
#include "core/RegisteredMessages.h"
#include "core/SettingsStore.h"
#include "core/gui/ShellExecute.h"
#include "platform/power/PowerBus.h"
#include "shell/FrameLinks.h"
#include "shell/MainFrame.h"
#include "shell/RibbonTable.h"
#include "shell/Screenshot.h"
#include "shell/TerravaneApp.h"
#include "shell/TerravaneView.h"
#include "shell/UpdateNotice.h"
#include "shell/ViewCommands.h"

namespace {

enum : int {
    ID_ALWAYS_ON_TOP = 33029,
    ID_METRIC = 32834,
    ID_IMPERIAL = 32835,
    ID_USER_FILES = 423,
    ID_HOME_CONFIGURE = 425,
    ID_DISABLE_SCREENSAVER = 32773,
    ID_DISABLE_SLEEP = 32782,
};

// The visual styles by command id (m_nVisualStyle values).
constexpr std::pair<int, int> kVisualStyles[] = {{32955, 0}, {32956, 1}, {32957, 2}, {32959, 3}, {32958, 4}};

COptions& Options()
{
    return wxGetApp().m_options;
}

// Does nothing without a view or a map.
void RecalcMap(CMainFrame& frame)
{
    if (CTerravaneView* pView = frame.GetView())
        if (IMapWindow* pMap = pView->GetMap()) pMap->RequestRecalc();
}

// What the frame's commands keep between uses.
struct SFrameCommandState {
    // The last parsed update notice, whose link the Update Now command opens.
    SUpdateNotice update;
    // Set from the notice alone, whether or not its version is newer.
    bool bUpdateAvailable = false;
    CFrameLinkAddresses links;
    // The label last shown on the Select button; a first label equal to this start value is not
    // applied again.
    std::string strCentreLabel = "Select";
    // Null until AttachPower creates it.
    std::unique_ptr<CPowerBus> pPower;
};

void AttachSwitches(CMainFrame& frame)
{
    CCommandTable& commands = frame.GetCommands();
    commands.Attach(
        ID_ALWAYS_ON_TOP,
        [&frame] {
            COptions& o = Options();
            o.m_bAlwaysOnTop = !o.m_bAlwaysOnTop;
            o.SetModified();
            // Only the stay-on-top bit of the style changes.
            const long nStyle = frame.GetWindowStyleFlag();
            frame.SetWindowStyleFlag(o.m_bAlwaysOnTop ? (nStyle | wxSTAY_ON_TOP) : (nStyle & ~wxSTAY_ON_TOP));
        },
        {}, [] { return Options().m_bAlwaysOnTop ? 1 : 0; });
    // Metric and Imperial share one option, so exactly one of them is ticked.
    commands.Attach(
        ID_METRIC,
        [] {
            Options().m_bMetric = true;
            Options().SetModified();
        },
        {}, [] { return Options().m_bMetric ? 1 : 0; });
    commands.Attach(
        ID_IMPERIAL,
        [] {
            Options().m_bMetric = false;
            Options().SetModified();
        },
        {}, [] { return Options().m_bMetric ? 0 : 1; });
    // The desktop draws the frame and the ribbon: a style is kept in the
    // options and ticked, and changes nothing else.
    for (const auto& [nId, nStyle] : kVisualStyles) {
        // Copied so that each lambda captures its own value; the choices are disabled in full
        // screen, with g_pszNotInFullScreen as the reason.
        const int nValue = nStyle;
        commands.Attach(
            nId,
            [nValue] {
                Options().m_nVisualStyle = nValue;
                Options().SetModified();
            },
            [&frame] { return !frame.IsFullScreen(); },
            [nValue] { return Options().m_nVisualStyle == nValue ? 1 : 0; });
        commands.SetWhyDisabled(nId, [] { return std::string(g_pszNotInFullScreen); });
    }
}

void AttachCentre(CMainFrame& frame, const std::shared_ptr<SFrameCommandState>& pState)
{
    CCommandTable& commands = frame.GetCommands();
    for (int nId = ID_CENTRE_LONGITUDE_FIRST; nId <= ID_CENTRE_LONGITUDE_LAST; ++nId) {
        // Every id in the range is looked up, but only centres at multiples of 15 degrees get a
        // handler.
        const CMapCentre centre = *CentreForCommand(nId);
        if (centre.nLonDeg % 15 != 0) continue; // the menu offers every 15 degrees
        commands.Attach(
            nId,
            [&frame, centre] {
                Options().m_standard.centreLong = centre;
                Options().SetModified();
                RecalcMap(frame);
            },
            {}, [centre] { return Options().m_standard.centreLong == centre ? 1 : 0; });
    }
    // The two drop-downs only open their menus.
    commands.Attach(ID_CENTRE_SELECT, [] {});
    commands.Attach(ID_HOME_CONFIGURE, [] {});
    // The "Select" button names the centre mode; changed only when the text
    // changes, outside the ribbon's own update pass.
    frame.Bind(
        wxEVT_UPDATE_UI,
        [&frame, pState](wxUpdateUIEvent& event) {
            // Skip lets the rest of the update pass handle the event as well.
            event.Skip();
            const CMapCentre centre = Options().m_standard.centreLong;
            const std::string strLabel = CentreSelectLabel(centre);
            // An unchanged label returns here, so the button is set only when the text changes.
            if (strLabel == pState->strCentreLabel) return;
            pState->strCentreLabel = strLabel;
            // The label is set through CallAfter, after the update pass returns, with the label
            // and centre captured by value.
            frame.CallAfter([&frame, strLabel, centre] {
                frame.SetButtonLabel(ID_CENTRE_SELECT, wxString::FromUTF8(strLabel), CentreSelectIcon(centre));
            });
        },
        ID_CENTRE_SELECT);
}

void AttachFilesAndLinks(CMainFrame& frame, const std::shared_ptr<SFrameCommandState>& pState)
{
    CCommandTable& commands = frame.GetCommands();
    commands.Attach(ID_LOGFILE, [&frame] {
        // The log is written to the temp folder first; on failure the box names the path and
        // nothing is opened.
        const std::filesystem::path path = CAppFolders::GetTempFolder() / "Terravane Logfile.txt";
        std::string strError;
        if (!CAppLog::Get().WriteToFile(path, &strError)) {
            wxMessageBox(wxString::FromUTF8("The log could not be written to \"" + path.string() + "\":\n" + strError),
                         "Logfile", wxOK | wxICON_ERROR, &frame);
            return;
        }
        ShellExecuteWithErrorBox(&frame, path.string(), "Open File", "open");
    });
    commands.Attach(ID_USER_FILES, [&frame] {
        ShellExecuteWithErrorBox(&frame, CAppFolders::GetDataFolder().string(), "Browse Folder", "explore");
    });

    // The addresses are read from the settings store once, at attach time; a link with an empty
    // address is disabled and shows its unavailable text, if it has one.
    pState->links.Read(CMySettingsStore::Get());
    for (const SFrameLink& link : GetFrameLinks()) {
        const int nId = link.nId;
        const bool bErrorBox = link.bErrorBox;
        const std::string strUnavailable = pState->links.GetUnavailableText(nId);
        if (!strUnavailable.empty()) frame.SetUnavailableText(nId, strUnavailable);
        commands.Attach(
            nId, [&frame, pState, nId, bErrorBox] { OpenWebPage(&frame, pState->links.Get(nId), bErrorBox); },
            [pState, nId] { return !pState->links.Get(nId).empty(); });
    }
}

// The power events that the sleep signal stands for, written to the log as
// the power broadcast lines; a resume rebuilds the graphics 5 s later.
void OnSleepSignal(CMainFrame& frame, bool bSuspending)
{
    // A suspend logs event 4 and a resume event 7, both with event data 0; only a resume restarts
    // the graphics timer.
    const int nEvent = bSuspending ? 4 : 7;
    AppLog("Power Broadcast");
    AppLog("    Power event ..: (%d) %s", nEvent,
           bSuspending ? "System is suspending operation." : "Operation resuming after suspension.");
    AppLog("    Event data ...: %d", 0);
    AppLog("    Restart ......: %s", bSuspending ? "No" : "Yes");
    AppLog("-");
    if (!bSuspending) frame.RestartTimer(CMainFrame::TIMER_RESTART_GRAPHICS, 5000);
}

// One keep-awake switch: the option is set only when the desktop granted
// (or released) what it asks for, and the tick shows what is held.
void AttachKeepAwakeSwitch(CMainFrame& frame, const std::shared_ptr<SFrameCommandState>& pState, int nId,
                           bool COptions::*pbOption, bool bDisplay)
{
    // pPower must already exist, and AttachPower creates it before calling here.
    CPowerBus& power = *pState->pPower;
    // The screen saver switch needs the session bus and the sleep switch the system bus; without
    // the bus the command stays disabled, with a reason that names the error.
    const bool bBus = bDisplay ? power.HasSessionBus() : power.HasSystemBus();
    if (!bBus)
        frame.SetUnavailableText(
            nId, (bDisplay ? "Not available: " + power.GetSessionError() +
                                 " (the display is kept on through the desktop's screen saver on the session bus)"
                           : "Not available: " + power.GetSystemError() +
                                 " (sleep is held off through logind on the system bus)"));
    auto held = [pState, bDisplay] {
        return bDisplay ? pState->pPower->IsDisplayKeptOn() : pState->pPower->IsSystemKeptAwake();
    };
    frame.GetCommands().Attach(
        nId,
        [&frame, pState, pbOption, bDisplay, held] {
            COptions& o = Options();
            // Option on and held gives false, a release; option on but not held, or option off,
            // gives true, a new request. So a lost hold is asked for again rather than dropped.
            const bool bWant = !(o.*pbOption && held());
            std::string strError;
            const bool bDone = bDisplay ? pState->pPower->KeepDisplayOn(bWant, &strError)
                                        : pState->pPower->KeepSystemAwake(bWant, &strError);
            // On failure the error is logged and shown, and the option keeps its value.
            if (!bDone) {
                AppLog("%s", strError.c_str());
                wxMessageBox(wxString::FromUTF8(strError), bDisplay ? "Disable Screensaver" : "Disable Sleep",
                             wxOK | wxICON_ERROR, &frame);
                return;
            }
            o.*pbOption = bWant;
            o.SetModified();
        },
        [bBus] { return bBus; }, [pbOption, held] { return Options().*pbOption && held() ? 1 : 0; });
}

void AttachPower(CMainFrame& frame, const std::shared_ptr<SFrameCommandState>& pState)
{
    pState->pPower = std::make_unique<CPowerBus>();
    CPowerBus& power = *pState->pPower;
    // As the layout asks at start.
    const COptions& o = Options();
    std::string strError;
    // Failures at start are only logged: the options stay as saved, and the ticks stay off until a
    // hold exists.
    if (o.m_bDisableScreensaver && !power.KeepDisplayOn(true, &strError))
        AppLog("The display is not kept on: %s", strError.c_str());
    if (o.m_bDisableSleep && !power.KeepSystemAwake(true, &strError))
        AppLog("The computer is not kept awake: %s", strError.c_str());
    AttachKeepAwakeSwitch(frame, pState, ID_DISABLE_SCREENSAVER, &COptions::m_bDisableScreensaver, true);
    AttachKeepAwakeSwitch(frame, pState, ID_DISABLE_SLEEP, &COptions::m_bDisableSleep, false);
    // Each suspend or resume runs OnSleepSignal with the frame captured by reference; if the watch
    // cannot start, that is only logged.
    if (!power.WatchSleep([&frame](bool bSuspending) { OnSleepSignal(frame, bSuspending); }, &strError))
        AppLog("Sleep and resume are not watched: %s", strError.c_str());
}

void OnMsgUpdate(CMainFrame& frame, SFrameCommandState& state, const std::string& strText)
{
    // The notice is parsed and stored even when no button follows.
    state.update = ParseUpdateNotice(strText);
    state.bUpdateAvailable = state.update.IsAvailable();
    // No button unless an update is available and newer than this program.
    if (!state.bUpdateAvailable || !IsNewerVersion(state.update, GetProgramVersion())) return;
    // A link that is not a web address is logged and never offered.
    if (!IsWebLink(state.update.strLink)) {
        AppLog("Update: the link is not a web address and is not offered");
        return;
    }
    frame.ShowUpdateButton("Update Available", "A newer version of this program (" + state.update.strVersion +
                                                   ") is now available; click here to visit the Download page.");
    // Once the button shows, the periodic update check stops.
    frame.StopTimer(CMainFrame::TIMER_UPDATE_CHECK);
}

void AttachUpdateNotice(CMainFrame& frame, const std::shared_ptr<SFrameCommandState>& pState)
{
    // Posted update messages reach OnMsgUpdate with their text.
    frame.SetMessageHandler(tvmsg::Terravane::nMsgUpdate,
                            [&frame, pState](CPostedMessage& msg) { OnMsgUpdate(frame, *pState, msg.strText); });
    // Only a web address from the notice reaches the desktop.
    frame.GetCommands().Attach(
        ID_UPDATE_NOW,
        [&frame, pState] { ShellExecuteWithErrorBox(&frame, pState->update.strLink, "Open File", "open"); },
        [pState] { return pState->bUpdateAvailable && IsWebLink(pState->update.strLink); });
}

} // namespace

// The frame commands of the frame.
void AttachFrameCommands(CMainFrame& frame)
{
    CCommandTable& commands = frame.GetCommands();
    // Screenshot (Ctrl+T): the view's client area.
    commands.Attach(
        ID_SCREENSHOT,
        [&frame] {
            // Captures the view's whole client area; the command is disabled while there is no
            // view.
            CTerravaneView* pView = frame.GetView();
            if (!pView) return;
            CScreenshot screenshot;
            screenshot.Take(pView, "Terravane", wxRect(pView->GetClientSize()));
        },
        [&frame] { return frame.GetView() != nullptr; });

    // One state for all the handlers below; each lambda that needs it holds a shared_ptr to it.
    auto pState = std::make_shared<SFrameCommandState>();
    AttachSwitches(frame);
    AttachCentre(frame, pState);
    AttachFilesAndLinks(frame, pState);
    AttachUpdateNotice(frame, pState);
    // Last, because it creates pState->pPower, which its keep-awake switches use.
    AttachPower(frame, pState);
}
