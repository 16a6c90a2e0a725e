// The frame's appearance and layout commands: the five layouts and the
// default one, their reset and titles, the logo, the appearance dialog and
// the sunrise and sunset table.
#include "shell/AppearanceCommands.h"

#include <wx/msgdlg.h>

#include "core/FontFamilies.h"
#include "core/RegisteredMessages.h"
#include "platform/gfx/Text.h"
#include "shell/AppearanceDlg.h"
#include "shell/AreaCommands.h"
#include "shell/LayoutDialogs.h"
#include "shell/LayoutSwitch.h"
#include "shell/MainFrame.h"
#include "shell/SunriseSunsetDlg.h"
#include "shell/TerravaneApp.h"
#include "shell/TerravaneView.h"

namespace {

// The ids of the commands attached below besides the six layout selections, which are numbered
// from ID_LAYOUT_DEFAULT.
enum : int {
    ID_TEXT_COLOUR = 334,
    ID_LAYOUT_RESET = 427,
    ID_LOGO_CONFIGURATION = 433,
    ID_LAYOUT_CONFIGURATION = 434,
    ID_SUNRISE_CALENDAR = 33046,
};

// This is a function-local static, so it exists on first use whatever the order of static
// initialisation. While it is empty, AskReset shows the real question dialog.
std::function<bool()>& ResetQuestion()
{
    static std::function<bool()> s_fn;
    return s_fn;
}

// This is a function-local static like ResetQuestion. While it is empty, RunDialog falls back to
// ShowModal.
std::function<int(wxDialog&)>& DialogRunner()
{
    static std::function<int(wxDialog&)> s_fn;
    return s_fn;
}

int RunDialog(wxDialog& dlg)
{
    // The result is the dialog's return code (wxID_OK, wxID_CANCEL and so on), whether a test
    // runner or ShowModal produced it.
    return DialogRunner() ? DialogRunner()(dlg) : dlg.ShowModal();
}

bool AskReset(wxWindow* pParent)
{
    if (ResetQuestion()) return ResetQuestion()();
    // Cancel is the default button, so pressing Enter closes the question without resetting. Only
    // OK returns true.
    wxMessageDialog dlg(pParent, "Really reset this layout?", "Reset", wxOK | wxCANCEL | wxCANCEL_DEFAULT);
    dlg.SetExtendedMessage("The home location, satellite and station definitions are not changed.");
    dlg.SetOKCancelLabels("Reset", "Close");
    return dlg.ShowModal() == wxID_OK;
}

void SetLayoutButtonTexts(CMainFrame& frame)
{
    const COptions& options = wxGetApp().m_options;
    // The five titles go to the ribbon in layout order 1..5. The default layout has no title here.
    frame.GetRibbonBar()->SetLayoutButtonTexts({options.m_layout.strTitle1, options.m_layout.strTitle2,
                                                options.m_layout.strTitle3, options.m_layout.strTitle4,
                                                options.m_layout.strTitle5});
}

void ResetLayout(CMainFrame& frame)
{
    if (!AskReset(&frame)) return;
    CTerravaneApp& app = wxGetApp();
    // A change still waiting would otherwise be saved over the reset.
    if (frame.IsTimerRunning(CMainFrame::TIMER_SAVE_OPTIONS)) frame.FireTimer(CMainFrame::TIMER_SAVE_OPTIONS);
    // The current layout's data is reset first. SelectLayout on the same number then reloads it
    // and refreshes the map, sliders and view.
    ResetLayoutData(app.m_options, app.m_appearance);
    SelectLayout(frame, app.m_options.m_nLayout);
}

} // namespace

void SetLayoutResetQuestion(std::function<bool()> fnAsk)
{
    ResetQuestion() = std::move(fnAsk);
}

void SetCommandDialogRunner(std::function<int(wxDialog&)> fnRun)
{
    DialogRunner() = std::move(fnRun);
}

void SelectLayout(CMainFrame& frame, int nLayout)
{
    CTerravaneApp& app = wxGetApp();
    COptions& options = app.m_options;
    // The callback flushes a pending deferred save of the options, so changes still waiting belong
    // to the layout being left.
    SwitchLayoutData(nLayout, options, app.m_appearance, app.m_settings, [&frame] {
        if (frame.IsTimerRunning(CMainFrame::TIMER_SAVE_OPTIONS)) frame.FireTimer(CMainFrame::TIMER_SAVE_OPTIONS);
    });
    CTerravaneView* pView = frame.GetView();
    // Without a view only the data switches. Nothing below has a map to refresh.
    if (!pView) return;
    IMapWindow* pMap = pView->GetMap();
    pMap->RequestResetBrushes();
    pMap->RequestRedraw();
    pMap->RequestReloadMap();
    frame.RefreshRibbonSliders();
    // The map takes the new layout's projection from the options.
    pMap->RequestRecalc();
    frame.RebuildProjectionPanel();
    pView->LayoutChildren();
    pView->GetScroller()->Update(true);
    // The posted message asks the frame to refresh the stations under the new layout.
    frame.PostMessage(CPostedMessage{tvmsg::CMainFrame::nMsgStations, 0, 1, {}, {}, {}});
}

void AttachAppearanceCommands(CMainFrame& frame)
{
    CCommandTable& commands = frame.GetCommands();
    // Six commands, n = 0..5, where 0 is the default layout. The check function returns 1 only for
    // the current layout, so exactly one layout button shows as checked.
    for (int n = 0; n <= 5; ++n)
        commands.Attach(
            ID_LAYOUT_DEFAULT + n, [&frame, n] { SelectLayout(frame, n); }, {},
            [n] { return wxGetApp().m_options.m_nLayout == n ? 1 : 0; });
    commands.Attach(ID_LAYOUT_RESET, [&frame] { ResetLayout(frame); });
    commands.Attach(ID_LAYOUT_CONFIGURATION, [&frame] {
        CLayoutConfigurationDlg dlg(&frame, wxGetApp().m_options);
        // The ribbon titles are rewritten only when the dialog ends with OK.
        if (RunDialog(dlg) == wxID_OK) SetLayoutButtonTexts(frame);
    });
    commands.Attach(ID_LOGO_CONFIGURATION, [&frame] {
        // The dialog gets a null map when the frame has no view yet.
        CLogoConfigurationDlg dlg(&frame, wxGetApp().m_options, frame.GetView() ? frame.GetView()->GetMap() : nullptr);
        RunDialog(dlg);
    });
    commands.Attach(ID_TEXT_COLOUR, [&frame] {
        CTerravaneApp& app = wxGetApp();
        CAppearanceDlg::SLinks links;
        links.pMap = frame.GetView() ? frame.GetView()->GetMap() : nullptr;
        links.fnRefreshSliders = [&frame] { frame.RefreshRibbonSliders(); };
        // The appearance dialog receives the same runner, so a test driving this command also
        // drives the HLS and clock font dialogs opened from it.
        links.fnRunDialog = DialogRunner();
        links.astrFontFamilies = MakeFontFamilyList(gfx::GetFontFamilies(), app.m_aPrivateFontFamilies);
        CAppearanceDlg dlg(&frame, app.m_options, app.m_appearance, std::move(links));
        RunDialog(dlg);
    });
    commands.Attach(ID_SUNRISE_CALENDAR, [&frame] {
        const COptions& options = wxGetApp().m_options;
        // The table is computed for the home location stored in the options.
        CSunriseSunsetDlg dlg(&frame, options.m_home.dLat, options.m_home.dLon);
        RunDialog(dlg);
    });
}
