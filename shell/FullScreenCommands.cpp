#include "shell/AreaCommands.h"

#include <wx/display.h>

#include "core/Options.h"
#include "shell/MainFrame.h"
#include "shell/RibbonTable.h"
#include "shell/TerravaneApp.h"
#include "shell/TerravaneView.h"

namespace {

// Enters or leaves full screen: the ribbon, the quick-access bar, the caption
// and the borders go, and the view covers the whole screen; leaving brings
// back the window as it was (maximised or at its rectangle).
void OnFullScreen(CMainFrame& frame)
{
    auto& fs = frame.m_fullscreen;
    if (!fs.bEnabled) {
        fs.bWasMaximised = frame.IsMaximized();
        fs.rcNormal = frame.GetRect();
    }
    fs.bEnabled = !fs.bEnabled;
    wxGetApp().m_options.m_bFullScreen = fs.bEnabled;

    if (fs.bEnabled) {
        frame.GetRibbonBar()->Hide();
        frame.ShowFullScreen(true, wxFULLSCREEN_ALL);
        // The monitor the frame is on, whole (the view has no border, so its
        // client area then covers the monitor).
        const int nDisplay = wxDisplay::GetFromWindow(&frame);
        frame.SetSize(wxDisplay(nDisplay == wxNOT_FOUND ? 0u : static_cast<unsigned>(nDisplay)).GetGeometry());
        frame.Layout();
        // The keyboard goes to the map when the control that had it went
        // with the ribbon or the quick-access bar.
        const wxWindow* pFocus = wxWindow::FindFocus();
        CTerravaneView* pView = frame.GetView();
        if ((!pFocus || !pFocus->IsShownOnScreen()) && pView && pView->GetMap())
            pView->GetMap()->GetWindow()->SetFocus();
    } else {
        frame.ShowFullScreen(false, wxFULLSCREEN_ALL);
        frame.GetRibbonBar()->Show();
        frame.SetSize(fs.rcNormal);
        if (fs.bWasMaximised) frame.Maximize();
        frame.Layout();
        frame.Refresh();
        frame.Update();
    }
    // The map's margin and its full-screen icon follow the mirror.
    if (CTerravaneView* pView = frame.GetView()) {
        pView->LayoutChildren();
        if (IMapWindow* pMap = pView->GetMap()) pMap->RequestRecalc();
    }
}

} // namespace

// Full screen (32786): the quick-access button, the View tab's "Enable", the
// map's full-screen icon, Ctrl+L, and Escape to leave (the frame's key hook
// posts the command).
void AttachFullScreenCommands(CMainFrame& frame)
{
    frame.GetCommands().Attach(
        ID_FULLSCREEN, [&frame] { OnFullScreen(frame); }, {}, [&frame] { return frame.IsFullScreen() ? 1 : 0; });
}
