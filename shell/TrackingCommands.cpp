/*
 * Wires two modal dialogs to command ids. Both handlers capture the frame by reference, so the
 * frame must outlive the command tables that hold them.
 */
#include "shell/AreaCommands.h"

#include "shell/DDEServerDlg.h"
#include "shell/MainFrame.h"
#include "shell/NTPClientExDlg.h"
#include "shell/TerravaneApp.h"
#include "shell/TerravaneView.h"
#include "shell/ViewCommandsGui.h"

namespace {

// The same id as the Handler entry "ID_DDE_SELECT" in the view command table.
constexpr int ID_DDE_SERVER = 32954;
constexpr int ID_NTP = 379;

} // namespace

// The tracking-server dialog (a view command) and the SNTP dialog (a frame
// command).
void AttachTrackingCommands(CMainFrame& frame)
{
    RegisterViewCommandHandler(ID_DDE_SERVER, [&frame] {
        CTerravaneApp& app = wxGetApp();
        CDDEServerDlg::SActions actions;
        actions.fnPostCommand = [&frame](int nCommand) {
            // CallAfter queues the command for a later pass of the event loop instead of running
            // it inside the dialog's callback.
            frame.CallAfter([&frame, nCommand] { frame.SendCommand(nCommand); });
        };
        actions.fnSetTrackerMode = [&app](int nMode) { app.SetTrackerMode(nMode); };
        CDDEServerDlg dlg(&frame, app.m_options, std::move(actions));
        dlg.ShowModal();
    });
    frame.GetCommands().Attach(ID_NTP, [&frame] {
        CNTPClientExDlg dlg(&frame, wxGetApp().m_settings);
        // Queued so the query starts only once ShowModal is running the dialog's loop.
        dlg.CallAfter([&dlg] { dlg.QueryOnOpen(); });
        dlg.ShowModal();
    });
}
