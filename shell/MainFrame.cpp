/*
 * Builds and runs the program's main window: a ribbon made tab by tab from a table of rows, the
 * view below it, three background workers and a set of timers. Commands are attached to ids before
 * the ribbon is built, so each control's enabled state and tooltip come from the command table,
 * and menu, ribbon, key and update-UI events are mapped back to those ids. Worker threads reach
 * the UI thread through PostMessage and SendMessage, which queue thread events that Dispatch hands
 * to registered handlers or built-in cases. An option change arms a one-second deferred save
 * through the layout save guard. The close stops the workers, saves the layout and the settings,
 * and then destroys the frame, or ends the process when a worker did not stop.
 */
#include "shell/MainFrame.h"

#include <wx/busyinfo.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <future>
#include <initializer_list>
#include <optional>
#include <set>

#include "core/AppFolders.h"
#include "core/AppLog.h"
#include "core/Closing.h"
#include "core/SettingsStore.h"
#include "core/RegisteredMessages.h"
#include "core/Options.h"
#include "shell/AreaCommands.h"
#include "shell/ProgramIcon.h"
#include "shell/SpaceWeatherFrame.h"
#include "shell/TerravaneApp.h"
#include "shell/TerravaneView.h"
#include "shell/ViewCommandsGui.h"

namespace {

// The id of every wxEVT_THREAD event this frame queues for a message; OnPosted is bound to this id
// alone.
constexpr int kPostedEventId = 1;

// Payload of a queued message. pDone is null for a posted message. For a sent one it is shared
// with the sending thread, which waits on its future until OnPosted sets it.
struct SPosted {
    CPostedMessage msg;
    std::shared_ptr<std::promise<void>> pDone; // set for sent messages
};

// Kinds that become buttons on a ribbon button bar. BuildPanel, TallestColumn and
// ReadFirstIconsAhead use the same split: depth-2 rows of these kinds go on bars, and other kinds
// are stacked as controls or skipped.
bool IsButtonKind(ERibbonKind e)
{
    switch (e) {
    case ERibbonKind::Button:
    case ERibbonKind::SmallButton:
    case ERibbonKind::Hybrid:
    case ERibbonKind::DropDown:
    case ERibbonKind::SmallDropDown:
    case ERibbonKind::Link:
        return true;
    default:
        return false;
    }
}

// Small kinds get only a 16-pixel icon. The other button kinds also get a 32-pixel one, used as
// the large image.
bool IsSmallKind(ERibbonKind e)
{
    return e == ERibbonKind::SmallButton || e == ERibbonKind::SmallDropDown || e == ERibbonKind::Link;
}

// The item holding nData, then the first item reading one of the texts (in
// their order), is selected, when there is one.
void SelectItem(SComboFill& fill, std::optional<int> nData, std::initializer_list<std::string> astrTexts)
{
    // Each text that matches overwrites nSelection, so a match for a later text replaces an
    // earlier one and any nData match. With no match at all, nSelection keeps its previous value.
    // Example: for the beam box the texts are "30" and the stored width; a stored 45 selects index
    // 41 (items start at 4), and otherwise "30" stays selected.
    for (size_t i = 0; nData && i < fill.aItems.size(); ++i)
        if (fill.aItems[i].second == *nData) {
            fill.nSelection = static_cast<int>(i);
            break;
        }
    for (const std::string& str : astrTexts)
        for (size_t i = 0; i < fill.aItems.size(); ++i)
            if (fill.aItems[i].first == wxString::FromUTF8(str)) {
                fill.nSelection = static_cast<int>(i);
                break;
            }
}

// The heights of the controls a ribbon panel stacks in columns.
struct SControlHeights {
    int nText = 0;
    int nCheck = 0;
    int nSlider = 0;
    int nCombo = 0;
};

// Makes one control of each kind under pParent, reads its best height and destroys it at once. The
// combo gets the 140-pixel width that BuildPanel gives the real ones, so the measured heights
// match the built controls.
SControlHeights MeasureControls(wxWindow* pParent)
{
    // One control of each kind, never shown.
    auto height = [](wxWindow* pWnd) {
        const int n = pWnd->GetBestSize().y;
        pWnd->Destroy();
        return n;
    };
    SControlHeights h;
    h.nText = height(new wxStaticText(pParent, wxID_ANY, "Ag"));
    h.nCheck = height(new wxCheckBox(pParent, wxID_ANY, "Ag"));
    h.nSlider = height(new wxSlider(pParent, wxID_ANY, 0, 0, 1, wxDefaultPosition, wxSize(120, -1), wxSL_HORIZONTAL));
    h.nCombo = height(new wxComboBox(pParent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(140, -1), 0, nullptr,
                                     wxCB_READONLY));
    return h;
}

// The height of the tallest column of controls in the rows [nFirst, nEnd) of
// a tab, stacked as CMainFrame::BuildPanel stacks them.
int TallestColumn(std::span<const SRibbonRow> rows, size_t nFirst, size_t nEnd, const SControlHeights& h)
{
    // Repeats BuildPanel's stacking without making windows. A panel row (depth 1) or a button ends
    // the current column, a column holds at most three controls, and each control adds its height
    // plus 4 for the 2-pixel border BuildPanel puts above and below it. Example: a label and two
    // labelled sliders give (text+4) + 2*(max(text,slider)+4), and a fourth control starts a new
    // column from 0.
    int nTallest = 0;
    int nColumn = 0;
    int nInColumn = 0;
    bool bColumn = false;
    for (size_t i = nFirst; i < nEnd; ++i) {
        const SRibbonRow& row = rows[i];
        if (row.nDepth == 1 || (row.nDepth == 2 && IsButtonKind(row.eKind))) bColumn = false;
        if (row.nDepth != 2 || IsButtonKind(row.eKind)) continue;
        if (!bColumn || nInColumn == 3) {
            bColumn = true;
            nColumn = 0;
            nInColumn = 0;
        }
        ++nInColumn;
        // A labelled slider or combo sits beside its label on one line, so that line is as tall as
        // the taller of the two.
        const int nLabel = *row.pszLabel ? h.nText : 0;
        switch (row.eKind) {
        case ERibbonKind::Label:
            nColumn += h.nText + 4;
            break;
        case ERibbonKind::CheckBox:
            nColumn += h.nCheck + 4;
            break;
        case ERibbonKind::Slider:
            nColumn += std::max(nLabel, h.nSlider) + 4;
            break;
        case ERibbonKind::Combo:
            nColumn += std::max(nLabel, h.nCombo) + 4;
            break;
        default:
            break;
        }
        nTallest = std::max(nTallest, nColumn);
    }
    return nTallest;
}

// The five layout titles, indexed from 0. BuildPanel reads the entry at row.nId - ID_LAYOUT_1.
std::array<std::string, 5> LayoutTitles()
{
    const COptions& options = wxGetApp().m_options;
    return {options.m_layout.strTitle1, options.m_layout.strTitle2, options.m_layout.strTitle3,
            options.m_layout.strTitle4, options.m_layout.strTitle5};
}

} // namespace

// The caption without the "*" that OnMsgOptions appends while a change waits for its save.
wxString CMainFrame::GetBaseTitle()
{
    return wxString::Format("%s, v%s", "Terravane", GetProgramVersion());
}

namespace {

// The toolkit gives a key to the focused control; with none, or with one
// hidden (the ribbon's, in full screen), the frame's own keys would be lost.
// Runs for each event of the frame's window before the toolkit hands it on;
// takes only the frame's keys, and only when no shown control has the focus.
gboolean OnWindowEvent(GtkWidget* pWindow, GdkEvent* pEvent, gpointer pFrame)
{
    // Returning FALSE lets GTK deliver the event as usual. TRUE stops it, and that happens only
    // when OnFrameKey took the key.
    if (pEvent->type != GDK_KEY_PRESS) return FALSE;
    GtkWidget* pFocus = gtk_window_get_focus(GTK_WINDOW(pWindow));
    // A visible focused control gets the key through the normal path.
    if (pFocus && gtk_widget_is_visible(pFocus)) return FALSE;
    int nKey = 0;
    switch (pEvent->key.keyval) {
    case GDK_KEY_Escape:
        nKey = WXK_ESCAPE;
        break;
    case GDK_KEY_l:
    case GDK_KEY_L:
        nKey = 'L';
        break;
    case GDK_KEY_t:
    case GDK_KEY_T:
        nKey = 'T';
        break;
    default:
        return FALSE;
    }
    // Only Control is tested, so Shift or other modifiers held with Ctrl+L still count.
    const bool bControl = (pEvent->key.state & GDK_CONTROL_MASK) != 0;
    return static_cast<CMainFrame*>(pFrame)->OnFrameKey(nKey, bControl) ? TRUE : FALSE;
}

} // namespace

CMainFrame::CMainFrame(std::future<CIconImages> iconsAhead)
    : wxFrame(nullptr, wxID_ANY, GetBaseTitle(), wxDefaultPosition, wxSize(1280, 800)),
      m_iconsAhead(std::move(iconsAhead))
{
    // The beam width comes from the rotator's options, which SetUpCombos saves as layout 99, and
    // not from the current layout's options.
    const COptions& rotator = wxGetApp().m_rotatorOptions;
    m_n3dB = rotator.m_rotator.n3dB;

    SetIcons(GetProgramIcons());
    Bind(wxEVT_THREAD, &CMainFrame::OnPosted, this, kPostedEventId);
    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
    // Ending the session closes the program the same way.
    Bind(wxEVT_QUERY_END_SESSION, [this](wxCloseEvent&) { CallAfter([this] { Close(); }); });
    Bind(wxEVT_TIMER, &CMainFrame::OnTimer, this);
    Bind(wxEVT_CHAR_HOOK, &CMainFrame::OnCharHook, this);
    // GTK's raw "event" signal on the frame's window sees the keys that no visible control
    // receives; see OnWindowEvent.
    g_signal_connect(GetHandle(), "event", G_CALLBACK(OnWindowEvent), this);
    Bind(wxEVT_MENU, &CMainFrame::OnMenuCommand, this);
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateUI, this);
    Bind(wxEVT_RIBBONBUTTONBAR_CLICKED, &CMainFrame::OnRibbonButton, this);
    Bind(wxEVT_RIBBONBUTTONBAR_DROPDOWN_CLICKED, &CMainFrame::OnRibbonDropDown, this);
    Bind(wxEVT_RIBBONBAR_HELP_CLICK, [this](wxRibbonBarEvent&) { ExecuteCommand(ID_APP_ABOUT); });
    // Skip lets the ribbon's own toggle handling run.
    Bind(wxEVT_RIBBONBAR_TOGGLED, [](wxRibbonBarEvent& e) { e.Skip(); });
    // A page chosen right after the start shows its built parts.
    Bind(wxEVT_RIBBONBAR_PAGE_CHANGING, [](wxRibbonBarEvent& e) {
        wxGetApp().FinishStart("a ribbon page");
        e.Skip();
    });

    // Every command (each area's, the frame's own and the view's table)
    // before the ribbon is built, so the ribbon's tooltips know what is
    // served: a command with nothing behind it is disabled and says why.
    AttachAreaCommands(*this);
    AttachOwnCommands();
    m_pViewCommands = AttachViewCommands(*this);

    // Maximised; without a window manager to do it, at the size of the
    // screen (set first: the frame is laid out once, at that size).
    SetSize(wxGetClientDisplayRect());

    // Ribbon, then the view below it.
    BeginRibbonBatch();
    m_pQuickAccess =
        new CMyQuickAccessBar(this, wxID_ANY, wxTB_HORIZONTAL | wxTB_FLAT | wxTB_NODIVIDER, wxToolBarNameStr);
    SetToolBar(m_pQuickAccess);
    BuildRibbon();
    m_pView = new CTerravaneView(this);
    // The view calls back when the projection changes, so the ribbon shows the zoom or the range
    // slider to match.
    m_pView->SetFrameLink({[this] { RebuildProjectionPanel(); }});
    auto* pSizer = new wxBoxSizer(wxVERTICAL);
    pSizer->Add(m_pRibbon, 0, wxEXPAND);
    pSizer->Add(m_pView, 1, wxEXPAND);
    SetSizer(pSizer);

    // OnCreateSteps uses the view (its scroller, the focus) and the first tab's controls, so it
    // must run after both exist and before the batch ends.
    OnCreateSteps();
    EndRibbonBatch();
    Maximize();

    // The settings store writes on its own thread: its results come here. A
    // failure is told only when a change of the user's is not saved.
    m_settingsSave.SetUserChangesWait([] { return CMySettingsStore::Get().HasUnsavedUserChanges(); });
    // The observer runs on the store's writer thread. CallAfter moves the report to the UI thread,
    // and bOk and strError are captured by value for that later call.
    CMySettingsStore::Get().SetSaveObserver([this](bool bOk, const std::string& strError) {
        CallAfter([this, bOk, strError] { m_settingsSave.Report(bOk, strError, "Settings"); });
    });
}

// The observer is removed first so that no later store save schedules a call on this frame.
// Message intake is then shut, and the timers are stopped while the map that owns them still
// exists.
CMainFrame::~CMainFrame()
{
    CMySettingsStore::Get().SetSaveObserver(nullptr);
    StopTakingMessages();
    if (COptions::GetFrameTarget() == this) COptions::SetFrameTarget(nullptr);
    for (auto& [nId, pTimer] : m_mapTimers)
        pTimer->Stop();
    wxGetApp().OnMainFrameGone();
}

// ---------------------------------------------------------------------------
// Messages

bool CMainFrame::PostMessage(CPostedMessage msg)
{
    // The lock makes the check and the queueing a single step against StopTakingMessages, so
    // nothing is queued once that has returned. Returns false after that point. wxQueueEvent takes
    // ownership of pEvent.
    std::lock_guard lock(m_csPost);
    if (!m_bTakingMessages) return false;
    auto* pEvent = new wxThreadEvent(wxEVT_THREAD, kPostedEventId);
    pEvent->SetPayload(std::make_shared<SPosted>(SPosted{std::move(msg), nullptr}));
    wxQueueEvent(this, pEvent);
    return true;
}

bool CMainFrame::SendMessage(CPostedMessage msg, const std::atomic<bool>* pbAbort)
{
    // On the UI thread the message is handled at once, because waiting there for the event queue
    // would never end.
    if (wxIsMainThread()) {
        Dispatch(msg);
        return true;
    }
    auto pDone = std::make_shared<std::promise<void>>();
    std::future<void> done = pDone->get_future();
    {
        std::lock_guard lock(m_csPost);
        // A sent message is refused once the close has begun; a posted one is checked only against
        // m_bTakingMessages.
        if (!m_bTakingMessages || m_bShuttingDown) return false;
        auto* pEvent = new wxThreadEvent(wxEVT_THREAD, kPostedEventId);
        pEvent->SetPayload(std::make_shared<SPosted>(SPosted{std::move(msg), pDone}));
        wxQueueEvent(this, pEvent);
    }
    // Waits in 100 ms steps so that a close or the caller's abort flag ends the wait with false.
    // The queued message may still be handled later, or skipped by OnPosted during the close. The
    // promise is shared, so OnPosted can still set it after this returns.
    while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        if (m_bShuttingDown || (pbAbort && pbAbort->load())) return false;
    }
    return true;
}

void CMainFrame::StopTakingMessages()
{
    std::lock_guard lock(m_csPost);
    m_bTakingMessages = false;
}

void CMainFrame::SetMessageHandler(unsigned nMsg, std::function<void(CPostedMessage&)> fnHandler)
{
    m_mapHandlers[nMsg] = std::move(fnHandler);
}

void CMainFrame::OnPosted(wxThreadEvent& event)
{
    // An event carrying no payload is ignored.
    auto pPosted = event.GetPayload<std::shared_ptr<SPosted>>();
    if (!pPosted) return;
    if (pPosted->pDone && m_bShuttingDown) {
        // A sent message that arrives during the close is skipped.
        pPosted->pDone->set_value();
        return;
    }
    Dispatch(pPosted->msg);
    if (pPosted->pDone) pPosted->pDone->set_value();
}

void CMainFrame::Dispatch(CPostedMessage& msg)
{
    // A handler registered with SetMessageHandler comes before the built-in cases, even for the
    // same message number. Messages that match no case go to the view last.
    if (auto it = m_mapHandlers.find(msg.nMsg); it != m_mapHandlers.end()) {
        it->second(msg);
        return;
    }
    if (msg.nMsg == tvmsg::CMainFrame::nMsgOptions)
        OnMsgOptions();
    else if (msg.nMsg == tvmsg::Terravane::nMsgLogfile)
        OnMsgLogfile(msg);
    else if (msg.nMsg == tvmsg::Terravane::nMsgMessageBox)
        OnMsgMessageBox(msg);
    else if (msg.nMsg == tvmsg::Terravane::nMsgRedraw) {
        if (m_pView) m_pView->GetMap()->OnRedrawMessage(msg.lParam);
    } else if (m_pView && m_pView->HandleMessage(msg)) {
        // handled by the view
    }
    // Other messages have no handler yet and are dropped.
}

void CMainFrame::OnMsgOptions()
{
    // Each change restarts the one-shot timer, so a burst of changes is saved once, one second
    // after the last one. The "*" marks the caption until a save succeeds.
    StartTimer(TIMER_SAVE_OPTIONS, 1000, true);
    const wxString strTitle = GetTitle();
    if (!strTitle.EndsWith("*")) SetTitle(strTitle + "*");
}

void CMainFrame::OnMsgLogfile(const CPostedMessage& msg)
{
    AppLog("%s> %s", msg.strName.c_str(), msg.strText.c_str());
}

void CMainFrame::OnMsgMessageBox(const CPostedMessage& msg)
{
    // A message whose payload is not a CMessageBoxRequest shows nothing.
    const auto* pRequest = std::any_cast<CMessageBoxRequest>(&msg.payload);
    if (!pRequest) return;
    wxMessageBox(wxString::FromUTF8(pRequest->strText), wxString::FromUTF8(pRequest->strCaption),
                 wxOK | (pRequest->nStyle == kMessageBoxIconWarning ? wxICON_WARNING : wxICON_ERROR), this);
}

// ---------------------------------------------------------------------------
// Timers

void CMainFrame::StartTimer(int nId, int nPeriodMs, bool bOneShot)
{
    // The timer for nId is created on first use and owned by m_mapTimers. Restarting an existing
    // timer resets both its period and its countdown.
    auto& pTimer = m_mapTimers[nId];
    if (!pTimer) pTimer = std::make_unique<wxTimer>(this, nId);
    pTimer->Stop();
    pTimer->Start(nPeriodMs, bOneShot ? wxTIMER_ONE_SHOT : wxTIMER_CONTINUOUS);
}

void CMainFrame::KillTimer(int nId)
{
    // Stops the timer but keeps its object for a later StartTimer; an id never started is ignored.
    if (auto it = m_mapTimers.find(nId); it != m_mapTimers.end()) it->second->Stop();
}

bool CMainFrame::IsTimerRunning(int nId) const
{
    auto it = m_mapTimers.find(nId);
    return it != m_mapTimers.end() && it->second->IsRunning();
}

int CMainFrame::GetTimerPeriod(int nId) const
{
    auto it = m_mapTimers.find(nId);
    // Returns 0 for an id that was never started.
    return it == m_mapTimers.end() ? 0 : it->second->GetInterval();
}

void CMainFrame::FireTimer(int nId)
{
    // Runs OnTimer for nId at once, as if the timer had fired, without starting it. The wxTimer is
    // made only so the event carries the id.
    auto& pTimer = m_mapTimers[nId];
    if (!pTimer) pTimer = std::make_unique<wxTimer>(this, nId);
    wxTimerEvent event(*pTimer);
    OnTimer(event);
}

void CMainFrame::OnTimer(wxTimerEvent& event)
{
    COptions& options = wxGetApp().m_options;
    // The space-weather cycle runs while the panel or the scrolling text
    // (which shows the WWV alerts) is on.
    const bool bSpaceWeather = options.m_space.bEnable || options.m_scrollText.bEnable;
    switch (event.GetId()) {
    case TIMER_SPACE_WEATHER:
    case TIMER_DST: {
        // With both features off, the cycle stops and m_bSpaceWeatherStarted is cleared, so
        // StartSpaceWeather can begin it again later.
        if (!bSpaceWeather) {
            KillTimer(TIMER_SPACE_WEATHER);
            KillTimer(TIMER_DST);
            m_bSpaceWeatherStarted = false;
            break;
        }
        // While m_bOnline is false (before StartBackground, or once the close has begun) a tick
        // requests nothing, but the timers keep running.
        if (!m_bOnline) break;
        // When both timers fire together, WWV is asked for once.
        static auto tLastWWV = std::chrono::steady_clock::time_point{};
        const auto tNow = std::chrono::steady_clock::now();
        const bool bWWV = tNow - tLastWWV > std::chrono::seconds(5);
        if (event.GetId() == TIMER_SPACE_WEATHER) {
            m_threadMain.PostRequest(CBackgroundThreadMain::BACKGROUND_DGD);
            m_threadMain.PostRequest(CBackgroundThreadMain::BACKGROUND_DSD);
        } else {
            m_threadMain.PostRequest(CBackgroundThreadMain::BACKGROUND_DST);
        }
        if (bWWV) {
            m_threadMain.PostRequest(CBackgroundThreadMain::BACKGROUND_WWV);
            tLastWWV = tNow;
        }
        break;
    }
    case TIMER_AURORA:
        // Aurora turned off: the timer stops and the flag is cleared, so RequestAurora can start
        // it again.
        if (!options.m_standard.bAurora) {
            KillTimer(TIMER_AURORA);
            m_bAuroraRequested = false;
        } else if (m_bOnline) {
            m_threadMain.PostRequest(CBackgroundThreadMain::BACKGROUND_AURORA);
        }
        break;
    case TIMER_UPDATE_CHECK:
        CheckForUpdate();
        break;
    case TIMER_ROTATOR_POLL: {
        // The heading reply is sent back to this frame through m_pReplyWnd.
        CBackgroundRequest* pRequest = m_threadComms.AllocRequest(CBackgroundThreadComms::ROTATOR_GET_HEADING);
        pRequest->m_pReplyWnd = this;
        m_threadComms.QueueRequest(pRequest);
        break;
    }
    case TIMER_RESTART_GRAPHICS:
        // A one-shot restart. It is killed before the work so that it cannot fire again.
        KillTimer(TIMER_RESTART_GRAPHICS);
        OnRestartGraphics();
        break;
    case TIMER_SAVE_OPTIONS: {
        KillTimer(TIMER_SAVE_OPTIONS);
        // Saves the options to the current layout through the guard. On failure the guard has
        // already told the user or logged it, and the retry timer is armed.
        if (!m_layoutSave.Save(options)) {
            // The change stays waiting, with its "*", and is tried again.
            StartTimer(TIMER_SAVE_OPTIONS, kSaveRetryMs, true);
            break;
        }
        wxString strTitle = GetTitle();
        // Every trailing "*" is removed, so the caption returns to its base.
        while (strTitle.EndsWith("*"))
            strTitle.RemoveLast();
        SetTitle(strTitle);
        break;
    }
    default:
        // Timer ids not handled here are left to other handlers.
        event.Skip();
        break;
    }
}

// ---------------------------------------------------------------------------
// Start and stop

void CMainFrame::StartBackground()
{
    COptions& options = wxGetApp().m_options;
    m_bOnline = true;

    // Each worker's log lines come back to this frame as nMsgLogfile messages, which OnMsgLogfile
    // writes to the program log.
    m_threadComms.SetLogTarget(this, tvmsg::Terravane::nMsgLogfile);
    m_threadComms.SetThreadName("Rotator");
    m_threadComms.SetPriority(-1);
    if (!m_threadComms.Start()) AppLog("The Rotator worker could not be started");
    CBackgroundRequest* pTrace = m_threadComms.AllocRequest(CBackgroundThreadComms::ROTATOR_SET_TRACE);
    pTrace->m_nParam1 = m_bRotatorTrace ? 1 : 0;
    m_threadComms.QueueRequest(pTrace);

    m_threadDXSpots.SetLogTarget(this, tvmsg::Terravane::nMsgLogfile);
    m_threadDXSpots.SetThreadName("DX Spots");
    m_threadDXSpots.SetPriority(0);
    // The limits are queued before this worker starts, so they are its first request.
    CBackgroundRequest* pLimits = m_threadDXSpots.AllocRequest(CBackgroundThreadDXSpots::DXSPOTS_LIMITS);
    pLimits->m_nParam1 = options.m_dxSpots.nMaxAge;
    pLimits->m_nParam2 = options.m_dxSpots.nMaxSpots;
    m_threadDXSpots.QueueRequest(pLimits);
    if (!m_threadDXSpots.Start()) AppLog("The DX Spots worker could not be started");

    m_threadMain.SetLogTarget(this, tvmsg::Terravane::nMsgLogfile);
    m_threadMain.SetMainWindow(this);
    m_threadMain.SetSatellites(&wxGetApp().m_satellites, &wxGetApp().m_mainSatellite);
    m_threadMain.SetThreadName("Background");
    m_threadMain.SetPriority(-1);
    if (!m_threadMain.Start()) AppLog("The Background worker could not be started");
    m_threadMain.PostRequest(CBackgroundThreadMain::BACKGROUND_GUID);

    // Every first request served before anything else happens (a worker that
    // died does not hang the start).
    m_threadComms.WaitForQueue(0);
    m_threadDXSpots.WaitForQueue(0);
    m_threadMain.WaitForQueue(0);

    wxGetApp().m_strInstallId = m_threadMain.GetInstallId();

    // Mode 1 is "Cache only" in LoadSatelliteData's name table. The chosen data set is then loaded
    // in mode 0, "Default", but only when satellites are shown.
    LoadSatelliteData(1);
    if (options.m_standard.bSatellites) LoadSatelliteData(0);

    if (options.m_standard.bAurora && !m_bAuroraRequested) RequestAurora();
    if (options.m_space.bEnable || options.m_scrollText.bEnable) StartSpaceWeather();
    CheckForUpdate();
    // 43200000 ms is 12 hours between update checks.
    StartTimer(TIMER_UPDATE_CHECK, 43200000);
}

void CMainFrame::RequestAurora()
{
    // The flag keeps StartBackground from asking again. Requests then repeat every 900000 ms (15
    // minutes).
    m_bAuroraRequested = true;
    m_threadMain.PostRequest(CBackgroundThreadMain::BACKGROUND_AURORA);
    StartTimer(TIMER_AURORA, 900000);
}

void CMainFrame::StartSpaceWeather()
{
    // Runs once until OnTimer clears the flag. All four requests go out now; after that DGD and
    // DSD repeat every 5 minutes and DST every 10, and WWV joins whichever timer fires.
    if (m_bSpaceWeatherStarted) return;
    m_bSpaceWeatherStarted = true;
    m_threadMain.PostRequest(CBackgroundThreadMain::BACKGROUND_DGD);
    m_threadMain.PostRequest(CBackgroundThreadMain::BACKGROUND_DST);
    m_threadMain.PostRequest(CBackgroundThreadMain::BACKGROUND_DSD);
    m_threadMain.PostRequest(CBackgroundThreadMain::BACKGROUND_WWV);
    StartTimer(TIMER_SPACE_WEATHER, 300000);
    StartTimer(TIMER_DST, 600000);
}

void CMainFrame::CheckForUpdate()
{
    CBackgroundRequest* pRequest = m_threadMain.AllocRequest(CBackgroundThreadMain::BACKGROUND_CHECK_UPDATES);
    pRequest->m_strParam1 = MakeUpdateCheckUrl();
    pRequest->m_pReplyWnd = this;
    // The reply comes back to this frame as message nMsgUpdate, passed in m_nParam1.
    pRequest->m_nParam1 = static_cast<int>(tvmsg::Terravane::nMsgUpdate);
    m_threadMain.QueueRequest(pRequest);
}

void CMainFrame::LoadSatelliteData(int nMode)
{
    const COptions& options = wxGetApp().m_options;
    const std::string strDataSet = ChooseSatelliteDataSet(options);
    static const char* const apszMode[] = {"Default", "Cache only", "Reload"};
    AppLog("SatDataLoad");
    AppLog("  File ..: %s", strDataSet.c_str());
    // The text is nMode's entry in the table above. A mode outside 0..2 logs "Unknown" but is
    // still passed to the worker.
    AppLog("  Flag ..: %s", nMode >= 0 && nMode <= 2 ? apszMode[nMode] : "Unknown");
    AppLog("-");
    CDownloadSources sources;
    // The download sources are read from the settings store on each load, so an edited source is
    // used next time.
    sources.Read(CMySettingsStore::Get());
    std::string strUrl, strFallback;
    sources.SatelliteUrls(strDataSet, strUrl, strFallback);
    m_threadMain.RequestSatelliteData(strUrl, strFallback, strDataSet, nMode, options.m_satellite.main.nNoradID);
}

void CMainFrame::OnRestartGraphics()
{
    AppLog("Restarting graphics...");
    if (!m_pView) return;
    // Recreates the drawing resources of the map, each tile and the scroller. Only the map is
    // asked to redraw here.
    m_pView->GetMap()->RecreateResources();
    m_pView->GetMap()->RequestRedraw();
    for (int i = 0; i < CTerravaneView::kTiles; ++i)
        m_pView->GetTile(i)->RecreateResources();
    m_pView->GetScroller()->RecreateResources();
}

namespace {
// Read by OnClose and set by SetWorkerStopLimits. The exit status is used only when a worker did
// not stop within the wait.
std::atomic<int> g_nWorkerStopMs{CMainFrame::kWorkerStopMs};
std::atomic<int> g_nHungWorkerExitStatus{0};
} // namespace

void CMainFrame::SetWorkerStopLimits(int nWaitMs, int nExitStatus)
{
    g_nWorkerStopMs = nWaitMs;
    g_nHungWorkerExitStatus = nExitStatus;
}

void CMainFrame::OnClose(wxCloseEvent&)
{
    wxBusyCursor wait;
    CTerravaneApp& app = wxGetApp();
    app.m_bClosing = true;
    GetClosingFlag() = true; // web reads in progress stop
    m_bShuttingDown = true;  // a sent message no longer waits for us
    AppLog("Closing");
    app.StopTrackingServer();

    bool bAllStopped = true;
    // The rotator and DX spots workers get a closing request first. Each worker then has up to
    // nWaitMs to drain its queue and as long again to stop. bAllStopped turns false if any Stop
    // times out.
    if (m_bOnline) {
        m_bOnline = false;
        KillTimer(TIMER_AURORA);
        KillTimer(TIMER_SPACE_WEATHER);
        KillTimer(TIMER_DST);

        const int nWaitMs = g_nWorkerStopMs;
        const std::chrono::milliseconds stopWait(nWaitMs);
        m_threadComms.PostRequest(CBackgroundThreadComms::ROTATOR_CLOSE);
        m_threadComms.WaitForQueue(nWaitMs);
        bAllStopped &= m_threadComms.Stop(stopWait);

        m_threadDXSpots.PostRequest(CBackgroundThreadDXSpots::DXSPOTS_DISCONNECT);
        m_threadDXSpots.WaitForQueue(nWaitMs);
        bAllStopped &= m_threadDXSpots.Stop(stopWait);

        m_threadMain.WaitForQueue(nWaitMs);
        bAllStopped &= m_threadMain.Stop(stopWait);
    }

    // Full screen is left through its own command before the layout is saved.
    if (m_fullscreen.bEnabled) ExecuteCommand(ID_FULLSCREEN);

    // Saved at once: a change still waiting for the deferred save is in it.
    KillTimer(TIMER_SAVE_OPTIONS);
    const bool bSaved = m_layoutSave.SaveAtClose(app.m_options);
    // The observer is removed before the flush, so the flush's result reaches the guard only
    // through SaveAtClose and not a second time through CallAfter.
    CMySettingsStore::Get().SetSaveObserver(nullptr);
    m_settingsSave.SaveAtClose([](std::string* pstrError) { return CMySettingsStore::Get().Flush(pstrError); },
                               "Settings");

    // The workers' last lines.
    for (int i = 0; i < 1000 && wxTheApp->HasPendingEvents(); ++i)
        wxTheApp->ProcessPendingEvents();
    AppLog("Workers stopped, layout %d %s", app.m_options.m_nLayout, bSaved ? "saved" : "not saved");
    COptions::SetFrameTarget(nullptr);
    StopTakingMessages();

    if (!bAllStopped) {
        // A worker is still running inside this frame: end the process now,
        // with everything saved, rather than destroy the worker under it.
        AppLog("A worker did not stop; ending the program");
        app.WriteExitLog();
        CAppFolders::RemoveTempFolderOfThisRun();
        // std::_Exit runs no destructors or atexit handlers, which is why the exit log and the
        // temporary folder are handled just above.
        std::_Exit(g_nHungWorkerExitStatus);
    }
    Destroy();
}

// ---------------------------------------------------------------------------
// Commands and keys

void CMainFrame::AttachOwnCommands()
{
    // Both projection buttons run the same toggle. Each check callback marks the button that
    // matches the current projection, and both are disabled in full screen with the reason set
    // below.
    m_commands.Attach(
        ID_STANDARD, [this] { m_pView->OnProjectionToggle(); }, [this] { return !m_fullscreen.bEnabled; },
        [] { return wxGetApp().m_options.GetProjection() == EProjection::Rectangular ? 1 : 0; });
    m_commands.Attach(
        ID_GREAT_CIRCLE, [this] { m_pView->OnProjectionToggle(); }, [this] { return !m_fullscreen.bEnabled; },
        [] { return wxGetApp().m_options.GetProjection() == EProjection::Azimuthal ? 1 : 0; });
    for (int nId : {ID_STANDARD, ID_GREAT_CIRCLE})
        m_commands.SetWhyDisabled(nId, [] { return std::string(g_pszNotInFullScreen); });
    m_commands.Attach(ID_RESTART_GRAPHICS, [this] { OnRestartGraphics(); });
    m_commands.Attach(ID_APP_ABOUT, [] { wxGetApp().OnAppAbout(); });
    m_commands.Attach(ID_RIBBON_MINIMIZE, [this] { m_pRibbon->ShowPanels(!m_pRibbon->ArePanelsShown()); });
    // "Close" (Tools, and the map's menu): the frame's own close, with its save.
    m_commands.Attach(ID_PROGRAM_CLOSE, [this] { CallAfter([this] { Close(); }); });
}

std::string CMainFrame::GetUnavailableText(int nId) const
{
    // Checked in this order: an explicit text in m_mapUnavailable, then the view command table's
    // reason, then g_pszNotAvailable for an id with no action. An empty result means the command
    // is served.
    if (auto it = m_mapUnavailable.find(nId); it != m_mapUnavailable.end()) return it->second;
    if (FindViewCommand(nId)) return GetViewCommandUnavailableText(nId);
    const SCommand* pCommand = m_commands.Find(nId);
    return pCommand && pCommand->fnAction ? std::string() : std::string(g_pszNotAvailable);
}

const char* const g_pszNotInFullScreen = "Not in full screen: leave it with Ctrl+L or Escape";

std::string CMainFrame::GetToolTipNow(int nId, const std::string& strTip) const
{
    // An unavailable text comes before the disabled reason, and either one replaces the ordinary
    // tip.
    std::string strWhy = GetUnavailableText(nId);
    if (strWhy.empty()) strWhy = m_commands.GetWhyDisabled(nId);
    return strWhy.empty() ? strTip : strWhy;
}

wxString CMainFrame::GetButtonToolTip(int nId, const wxString& strHelp) const
{
    return wxString::FromUTF8(GetToolTipNow(nId, strHelp.utf8_string()));
}

wxString CMainFrame::GetElementTooltip(const SRibbonRow& row) const
{
    const std::string strUnavailable = GetUnavailableText(row.nId);
    return wxString::FromUTF8(strUnavailable.empty() ? row.pszTooltip : strUnavailable.c_str());
}

int CMainFrame::MenuIdFor(int nCommandId)
{
    // Ids below 0x7FFF are used as menu ids unchanged. A larger id gets a fresh control id on
    // first use, stored both ways so that CommandIdFor can map it back.
    if (nCommandId < 0x7FFF) return nCommandId;
    auto [it, bNew] = m_mapMenuIds.try_emplace(nCommandId, 0);
    if (bNew) {
        it->second = wxWindow::NewControlId();
        m_mapMenuToCommand[it->second] = nCommandId;
    }
    return it->second;
}

int CMainFrame::CommandIdFor(int nMenuId) const
{
    auto it = m_mapMenuToCommand.find(nMenuId);
    // An id that was never mapped is returned unchanged.
    return it == m_mapMenuToCommand.end() ? nMenuId : it->second;
}

void CMainFrame::OnMenuCommand(wxCommandEvent& event)
{
    // A command that arrives once the close has begun (a key pressed just
    // before, a posted command) is dropped: it would act on a frame that is
    // going, and a dialog it showed would be destroyed with the frame.
    if (wxGetApp().m_bClosing) return;
    // A command right after the start finds the ribbon parts it may need.
    wxGetApp().FinishStart("a command");
    const int nId = CommandIdFor(event.GetId());
    // Ids with no attached command are left for other handlers.
    if (!m_commands.Find(nId)) {
        event.Skip();
        return;
    }
    m_commands.Execute(nId);
}

bool CMainFrame::IsOwnCommand(int nId) const
{
    // Every id the ribbon table names, also the menu items not built yet.
    static const std::set<int> s_setRibbonIds = [] {
        std::set<int> set;
        for (const SRibbonRow& row : GetRibbonTable())
            if (row.nId != 0) set.insert(row.nId);
        return set;
    }();
    return m_commands.Find(nId) || m_mapElements.count(nId) || s_setRibbonIds.count(nId);
}

void CMainFrame::OnUpdateUI(wxUpdateUIEvent& event)
{
    // Controls of the windows inside the frame (a tool window over the map)
    // send their own ids up here too: those are theirs to update.
    const int nId = CommandIdFor(event.GetId());
    if (!IsOwnCommand(nId)) {
        event.Skip();
        return;
    }
    ApplyCommandState(nId, event);
}

void CMainFrame::ApplyCommandState(int nId, wxUpdateUIEvent& event) const
{
    // Commands with nothing behind them yet are disabled.
    const SCommand* pCommand = m_commands.Find(nId);
    // The enabled state comes from the command table. A check callback, when there is one, sets
    // the check mark (any non-zero value checks).
    event.Enable(m_commands.IsEnabled(nId));
    if (pCommand && pCommand->fnCheck) event.Check(pCommand->fnCheck() != 0);
}

void CMainFrame::OnRibbonButton(wxRibbonButtonBarEvent& event)
{
    SendCommand(event.GetId());
}

void CMainFrame::SendCommand(int nId)
{
    // Ribbon buttons, check boxes and combos all go through the wxEVT_MENU path, so OnMenuCommand
    // handles them the same way as menu items.
    wxCommandEvent command(wxEVT_MENU, nId);
    command.SetEventObject(this);
    ProcessWindowEvent(command);
}

void CMainFrame::OnRibbonDropDown(wxRibbonButtonBarEvent& event)
{
    wxGetApp().FinishStart("a menu"); // the built menus
    std::unique_ptr<wxMenu> pMenu = BuildDropDownMenu(event.GetId());
    if (pMenu) event.PopupMenu(pMenu.get());
}

bool CMainFrame::OnFrameKey(int nKey, bool bControl)
{
    // Ctrl+L toggles full screen and Ctrl+T takes a screenshot. Escape only leaves full screen and
    // is not taken otherwise.
    int nId = 0;
    if (bControl && (nKey == 'L' || nKey == 'l'))
        nId = ID_FULLSCREEN;
    else if (bControl && (nKey == 'T' || nKey == 't'))
        nId = ID_SCREENSHOT;
    else if (nKey == WXK_ESCAPE && m_fullscreen.bEnabled)
        nId = ID_FULLSCREEN;
    // Posted rather than run, so the command executes after the key event is finished. The return
    // value tells OnWindowEvent whether the key was taken.
    if (nId != 0) wxPostEvent(this, wxCommandEvent(wxEVT_MENU, nId));
    return nId != 0;
}

void CMainFrame::OnCharHook(wxKeyEvent& event)
{
    // The event is skipped even when the key was taken, so it still goes on to other handlers.
    OnFrameKey(event.GetKeyCode(), event.ControlDown());
    event.Skip();
}

// ---------------------------------------------------------------------------
// The ribbon

wxBitmap CMainFrame::LoadIcon(const char* pszIcon, int nSize) const
{
    // Each icon is read once a size; the buttons that show it share it.
    auto [it, bNew] = m_mapIcons.try_emplace({pszIcon ? pszIcon : "", nSize});
    if (bNew) it->second = ReadIcon(it->first.first, nSize);
    return it->second;
}

std::future<CIconImages> CMainFrame::ReadFirstIconsAhead()
{
    std::vector<std::pair<std::string, int>> aIcons;
    int nTabs = 0;
    for (const SRibbonRow& row : GetRibbonTable()) {
        // Collection stops at the second Category row. The depth-0 rows before it and the first
        // tab's buttons are read ahead, small buttons at 16 pixels and other buttons at 16 and 32.
        if (row.eKind == ERibbonKind::Category && ++nTabs > 1) break;
        if (!*row.pszIcon) continue;
        if (row.nDepth == 0 && row.eKind != ERibbonKind::Category) aIcons.emplace_back(row.pszIcon, 16);
        if (row.nDepth == 2 && IsButtonKind(row.eKind)) {
            aIcons.emplace_back(row.pszIcon, 16);
            if (!IsSmallKind(row.eKind)) aIcons.emplace_back(row.pszIcon, 32);
        }
    }
    // If the thread cannot be started, the returned future is invalid and ReadIcon reads each icon
    // when it is needed.
    try {
        return std::async(std::launch::async, [aIcons] {
            CIconImages mapImages;
            for (const auto& key : aIcons)
                if (!mapImages.count(key)) mapImages[key] = ReadIconImage(key.first, key.second);
            return mapImages;
        });
    } catch (const std::system_error&) {
        return {}; // read as they are needed
    }
}

wxImage CMainFrame::ReadIconImage(const std::string& strIcon, int nSize)
{
    wxImage image;
    if (strIcon.empty()) return image;
    const std::filesystem::path path = CAppFolders::GetProgramFolder() / "Icons" /
                                       (std::to_string(nSize) + "x" + std::to_string(nSize)) / (strIcon + ".png");
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec) && image.LoadFile(path.string(), wxBITMAP_TYPE_PNG)) return image;
    return wxImage();
}

wxBitmap CMainFrame::ReadIcon(const std::string& strIcon, int nSize) const
{
    // The first ReadIcon waits for the reading thread and takes its whole map. After get() the
    // future is no longer valid, so later calls do not wait.
    if (m_iconsAhead.valid()) m_mapIconsAhead = m_iconsAhead.get();
    if (auto it = m_mapIconsAhead.find({strIcon, nSize}); it != m_mapIconsAhead.end()) {
        // Each read-ahead image is moved out and erased once used. LoadIcon caches the bitmap, so
        // the same key is not asked for again.
        wxImage image = std::move(it->second);
        m_mapIconsAhead.erase(it);
        if (image.IsOk()) return wxBitmap(image);
    } else if (wxImage image = ReadIconImage(strIcon, nSize); image.IsOk()) {
        return wxBitmap(image);
    }
    // No icon: a transparent square of the size.
    wxImage blank(nSize, nSize);
    blank.InitAlpha();
    std::fill_n(blank.GetAlpha(), nSize * nSize, 0);
    return wxBitmap(blank);
}

void CMainFrame::AddElement(int nId, SElement element)
{
    // Several elements may share an id, such as a quick-access tool and a button; FindElements
    // returns them all.
    m_mapElements.emplace(nId, element);
}

std::vector<CMainFrame::SElement> CMainFrame::FindElements(int nId)
{
    // The tabs that hold nId are built first, so a control on a tab not yet shown is still found.
    BuildPagesOf(nId);
    std::vector<SElement> a;
    auto [it, end] = m_mapElements.equal_range(nId);
    for (; it != end; ++it)
        a.push_back(it->second);
    return a;
}

std::vector<int> CMainFrame::GetBuiltIds()
{
    // Every page is built first, so the list covers the elements of every tab.
    for (size_t n = 0; n < m_pRibbon->GetPageCount(); ++n)
        if (auto* pPage = dynamic_cast<CMyRibbonPage*>(m_pRibbon->GetPage(n))) pPage->Build();
    std::vector<int> an;
    for (const auto& [nId, element] : m_mapElements)
        an.push_back(nId);
    return an;
}

void CMainFrame::BuildRibbon()
{
    const auto rows = GetRibbonTable();
    m_pRibbon = new CMyMFCRibbonBar(this, wxID_ANY,
                                    wxRIBBON_BAR_FLOW_HORIZONTAL | wxRIBBON_BAR_SHOW_PAGE_LABELS |
                                        wxRIBBON_BAR_SHOW_TOGGLE_BUTTON | wxRIBBON_BAR_SHOW_HELP_BUTTON);
    m_pRibbon->SetFullScreenQuery([this] { return m_fullscreen.bEnabled; });

    struct SPage {
        CMyRibbonPage* pPage;
        size_t nFirst, nEnd;
    };
    std::vector<SPage> aPages;
    bool bRightPart = false;
    for (size_t i = 0; i < rows.size();) {
        const SRibbonRow& row = rows[i];
        switch (row.eKind) {
        case ERibbonKind::QuickAccess:
        case ERibbonKind::TabRow:
            if (row.nId == ID_RIBBON_MINIMIZE || row.nId == ID_APP_ABOUT) {
                // The ribbon bar's own toggle and help buttons.
                AddElement(row.nId, SElement{&row, m_pRibbon, nullptr, nullptr, true});
            } else {
                // Everything added after the first TabRow sits on the right of a stretchable
                // space; earlier quick-access tools stay on the left.
                if (row.eKind == ERibbonKind::TabRow && !bRightPart) {
                    m_pQuickAccess->AddStretchableSpace();
                    bRightPart = true;
                }
                m_pQuickAccess->AddTool(row.nId, wxString::FromUTF8(row.pszLabel), LoadIcon(row.pszIcon, 16),
                                        GetElementTooltip(row));
                AddElement(row.nId, SElement{&row, m_pQuickAccess, nullptr, m_pQuickAccess, false});
            }
            ++i;
            break;
        case ERibbonKind::Category: {
            // The tab now; its panels now for the first tab (the one shown),
            // for the others when first shown or looked up.
            auto* pPage = new CMyRibbonPage(m_pRibbon, wxID_ANY, wxString::FromUTF8(row.pszLabel));
            // A tab covers the rows after its Category up to the next depth-0 row.
            const size_t nFirst = ++i;
            while (i < rows.size() && rows[i].nDepth > 0)
                ++i;
            const size_t nEnd = i;
            for (size_t j = nFirst; j < nEnd; ++j)
                if (rows[j].nDepth == 2 && rows[j].nId != 0) m_mapIdPages.emplace(rows[j].nId, pPage);
            if (aPages.empty())
                BuildPage(pPage, nFirst, nEnd);
            else
                pPage->SetBuilder([this, pPage, nFirst, nEnd] { BuildPage(pPage, nFirst, nEnd); });
            aPages.push_back({pPage, nFirst, nEnd});
            break;
        }
        default:
            ++i; // stray row
            break;
        }
    }
    // The ribbon is as tall as its tallest tab, also before the others are
    // made: that tab is made now too. Tabs differ in height only by their
    // columns of controls (every tab with large buttons is as tall as the
    // first).
    if (aPages.size() > 1) {
        const SControlHeights heights = MeasureControls(this);
        size_t nTallest = 0;
        int nTallestColumn = 0;
        for (size_t n = 0; n < aPages.size(); ++n)
            if (const int nColumn = TallestColumn(rows, aPages[n].nFirst, aPages[n].nEnd, heights);
                nColumn > nTallestColumn) {
                nTallest = n;
                nTallestColumn = nColumn;
            }
        aPages[nTallest].pPage->Build();
    }
    m_pQuickAccess->Realize();
    RealizeRibbon();
}

void CMainFrame::BuildPage(wxRibbonPage* pPage, size_t nFirst, size_t nEnd)
{
    // first(nEnd) ends the span at this tab, so BuildPanel's loop stops there.
    const auto rows = GetRibbonTable().first(nEnd);
    for (size_t i = nFirst; i < nEnd;) {
        if (rows[i].eKind != ERibbonKind::Panel) {
            ++i; // stray row
            continue;
        }
        auto* pPanel = new CMyRibbonPanel(pPage, wxID_ANY, wxString::FromUTF8(rows[i].pszLabel), wxNullBitmap,
                                         wxDefaultPosition, wxDefaultSize, wxRIBBON_PANEL_NO_AUTO_MINIMISE);
        ++i;
        BuildPanel(pPanel, i, rows);
    }
    // The update button stays hidden until an update is announced.
    if (!m_bUpdateButtonShown)
        for (auto [it, end] = m_mapElements.equal_range(ID_UPDATE_NOW); it != end; ++it)
            if (it->second.pButtonBar && it->second.pWnd->GetParent() &&
                it->second.pWnd->GetParent()->GetParent() == pPage) {
                it->second.pButtonBar->DeleteButton(ID_UPDATE_NOW);
                it->second.pButtonBar->Realize();
            }
    // A tab made after the start shows its commands' states from the first.
    if (m_pView) pPage->UpdateWindowUI(wxUPDATE_UI_RECURSE);
}

void CMainFrame::BuildPagesOf(int nId)
{
    for (auto [it, end] = m_mapIdPages.equal_range(nId); it != end; ++it)
        it->second->Build();
}

void CMainFrame::BuildPanel(wxRibbonPanel* pPanel, size_t& i, std::span<const SRibbonRow> rows)
{
    auto* pSizer = new wxBoxSizer(wxHORIZONTAL);
    wxRibbonButtonBar* pBar = nullptr;
    wxBoxSizer* pColumn = nullptr;
    int nInColumn = 0;
    // Reads rows from i while their depth is 2 or more, leaving i on the next panel or tab row for
    // BuildPage. Consecutive buttons share one button bar, a control after a button starts a new
    // column, and a button after a control starts a new bar.
    for (; i < rows.size() && rows[i].nDepth >= 2; ++i) {
        const SRibbonRow& row = rows[i];
        // Rows deeper than 2 are menu rows, read by AddMenuRows when the menu opens.
        if (row.nDepth > 2) continue; // menu rows: read when the menu opens
        wxString strLabel = wxString::FromUTF8(row.pszLabel);
        // A command that is not available says so instead.
        const wxString strTip = GetElementTooltip(row);
        if (IsButtonKind(row.eKind)) {
            pColumn = nullptr;
            // The layout buttons show the layouts' titles.
            if (row.nId >= ID_LAYOUT_1 && row.nId <= ID_LAYOUT_5)
                strLabel = CMyMFCRibbonBar::LayoutButtonText(LayoutTitles()[row.nId - ID_LAYOUT_1], row.nId - 347);
            if (!pBar) {
                pBar = new CMyRibbonButtonBar(pPanel);
                pBar->SetShowToolTipsForDisabled(true);
                pSizer->Add(pBar, 0, wxEXPAND);
            }
            const bool bSmall = IsSmallKind(row.eKind);
            const wxBitmap bmp = LoadIcon(row.pszIcon, bSmall ? 16 : 32);
            const wxBitmap bmpSmall = bSmall ? bmp : LoadIcon(row.pszIcon, 16);
            wxRibbonButtonKind eKind = wxRIBBON_BUTTON_NORMAL;
            if (row.eKind == ERibbonKind::Hybrid)
                eKind = wxRIBBON_BUTTON_HYBRID;
            else if (row.eKind == ERibbonKind::DropDown || row.eKind == ERibbonKind::SmallDropDown)
                eKind = wxRIBBON_BUTTON_DROPDOWN;
            pBar->AddButton(row.nId, strLabel, bmp, bmpSmall, wxNullBitmap, wxNullBitmap, eKind, strTip);
            // A small button shows its label beside its small icon (the
            // ribbon's smallest class is the icon alone, which a button
            // without an icon would leave empty).
            if (bSmall) {
                pBar->SetButtonMinSizeClass(row.nId, wxRIBBON_BUTTONBAR_BUTTON_MEDIUM);
                pBar->SetButtonMaxSizeClass(row.nId, wxRIBBON_BUTTONBAR_BUTTON_MEDIUM);
            } else
                pBar->SetButtonMinSizeClass(row.nId, wxRIBBON_BUTTONBAR_BUTTON_LARGE);
            AddElement(row.nId, SElement{&row, pBar, pBar, nullptr, false});
            continue;
        }
        // Controls stack in columns of three.
        pBar = nullptr;
        // Three controls per column, the same count TallestColumn uses, so both must change
        // together.
        if (!pColumn || nInColumn == 3) {
            pColumn = new wxBoxSizer(wxVERTICAL);
            pSizer->Add(pColumn, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 4);
            nInColumn = 0;
        }
        ++nInColumn;
        wxWindow* pWnd = nullptr;
        switch (row.eKind) {
        case ERibbonKind::Label:
            pWnd = new wxStaticText(pPanel, wxID_ANY, strLabel);
            pColumn->Add(pWnd, 0, wxALL, 2);
            // continue skips the tooltip and AddElement, so a label is never registered under the
            // row's id.
            continue; // labels carry no command
        case ERibbonKind::CheckBox: {
            auto* pCheck = new wxCheckBox(pPanel, wxID_ANY, strLabel);
            pCheck->Bind(wxEVT_CHECKBOX, [this, nId = row.nId](wxCommandEvent&) { SendCommand(nId); });
            pWnd = pCheck;
            pColumn->Add(pWnd, 0, wxALL, 2);
            break;
        }
        case ERibbonKind::Slider:
        case ERibbonKind::Combo: {
            auto* pLine = new wxBoxSizer(wxHORIZONTAL);
            if (*row.pszLabel) {
                // The label in front is greyed with its control.
                auto* pText = new wxStaticText(pPanel, wxID_ANY, strLabel);
                pText->Bind(wxEVT_UPDATE_UI, [this, nId = row.nId](wxUpdateUIEvent& e) { ApplyCommandState(nId, e); });
                pLine->Add(pText, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
            }
            if (row.eKind == ERibbonKind::Slider) {
                // The range is the one on the option's key row.
                const SOptionRange* pRange = GetSliderRange(row.nId);
                // With no range on record, the slider runs from 0 to 0.
                auto* pSlider = new CMyMFCRibbonSlider(pPanel, row.nId, pRange ? pRange->SliderMin() : 0,
                                                       pRange ? pRange->SliderMax() : 0, 120);
                // At the option's position.
                if (const auto nPos = GetSliderPosFromOptions(row.nId, wxGetApp().m_options)) pSlider->SetValue(*nPos);
                pWnd = pSlider;
            } else {
                auto* pCombo = new wxComboBox(pPanel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(140, -1), 0,
                                              nullptr, wxCB_READONLY);
                pCombo->Bind(wxEVT_COMBOBOX, [this, nId = row.nId](wxCommandEvent&) { SendCommand(nId); });
                // Fills the box now if SetUpCombos has already stored its items; otherwise
                // SetUpCombos fills it when it runs.
                FillCombo(pCombo, row.nId);
                pWnd = pCombo;
            }
            pLine->Add(pWnd, 1, wxALIGN_CENTER_VERTICAL);
            pColumn->Add(pLine, 0, wxALL | wxEXPAND, 2);
            break;
        }
        default:
            continue;
        }
        pWnd->SetToolTip(strTip);
        // The tooltip follows the command's state (a disabled control says
        // why), made again when the state or the options have changed.
        struct STipState {
            // nEnabled starts at -1, so the first update always rebuilds the tip.
            int nEnabled = -1, nChanges = 0, nLayout = 0;
        };
        pWnd->Bind(wxEVT_UPDATE_UI, [this, pWnd, pRow = &row, tip = STipState()](wxUpdateUIEvent& e) mutable {
            ApplyCommandState(pRow->nId, e);
            const COptions& o = wxGetApp().m_options;
            const STipState now{e.GetEnabled() ? 1 : 0, o.m_nChanges, o.m_nLayout};
            // The tip is rebuilt only when the enabled state, the change counter or the layout has
            // changed, which keeps the frequent update-UI events cheap.
            if (now.nEnabled == tip.nEnabled && now.nChanges == tip.nChanges && now.nLayout == tip.nLayout) return;
            tip = now;
            const wxString strNow = wxString::FromUTF8(GetToolTipNow(pRow->nId, pRow->pszTooltip));
            if (pWnd->GetToolTipText() != strNow) pWnd->SetToolTip(strNow);
        });
        AddElement(row.nId, SElement{&row, pWnd, nullptr, nullptr, false});
    }
    pPanel->SetSizer(pSizer);
}

void CMainFrame::AddMenuRows(wxMenu& menu, size_t nRow, std::span<const SRibbonRow> rows)
{
    // Adds only the direct children of row nRow, that is the rows one level deeper until the depth
    // falls back, and recurses into submenus. Items are checkable and take their ids from
    // MenuIdFor.
    const int nDepth = rows[nRow].nDepth + 1;
    for (size_t i = nRow + 1; i < rows.size() && rows[i].nDepth >= nDepth; ++i) {
        const SRibbonRow& row = rows[i];
        if (row.nDepth != nDepth) continue;
        // An "&" in a label is text ("UTC & Local"), not a mnemonic mark.
        wxString strLabel = wxString::FromUTF8(row.pszLabel);
        strLabel.Replace("&", "&&");
        switch (row.eKind) {
        case ERibbonKind::MenuHeading:
            menu.Append(wxID_ANY, strLabel)->Enable(false);
            break;
        case ERibbonKind::MenuItem:
            menu.AppendCheckItem(MenuIdFor(row.nId), strLabel, GetElementTooltip(row));
            break;
        case ERibbonKind::SubMenu: {
            auto* pSub = new wxMenu;
            AddMenuRows(*pSub, i, rows);
            menu.Append(MenuIdFor(row.nId), strLabel, pSub, wxString::FromUTF8(row.pszTooltip));
            break;
        }
        case ERibbonKind::MenuCopy:
            // Copies the children of the row one level up that has the same id, found anywhere in
            // the table. The first enabled, checkable, non-submenu item of the copy then takes
            // this row's label when the row has one.
            for (size_t j = 0; j < rows.size(); ++j) {
                if (rows[j].nDepth != nDepth - 1 || rows[j].nId != row.nId) continue;
                const size_t nFirst = menu.GetMenuItemCount();
                AddMenuRows(menu, j, rows);
                // The first item of the copy takes this row's label.
                for (size_t k = nFirst; k < menu.GetMenuItemCount() && *row.pszLabel; ++k) {
                    wxMenuItem* pItem = menu.FindItemByPosition(k);
                    if (pItem->IsEnabled() && !pItem->IsSubMenu() && pItem->IsCheckable()) {
                        pItem->SetItemLabel(strLabel);
                        break;
                    }
                }
                break;
            }
            break;
        default:
            break;
        }
    }
    // Extra items (such as the centre longitudes) are appended only when the menu's own row is at
    // depth 2.
    if (auto it = m_mapMenuExtras.find(rows[nRow].nId); it != m_mapMenuExtras.end() && rows[nRow].nDepth == 2)
        it->second(menu);
}

std::unique_ptr<wxMenu> CMainFrame::BuildDropDownMenu(int nId)
{
    const auto rows = GetRibbonTable();
    for (size_t i = 0; i < rows.size(); ++i) {
        // A drop-down from the table comes first. An id without one but with extras gets a menu of
        // only the extras, and otherwise nothing is shown.
        if (rows[i].nDepth == 2 && rows[i].nId == nId &&
            (rows[i].eKind == ERibbonKind::Hybrid || rows[i].eKind == ERibbonKind::DropDown ||
             rows[i].eKind == ERibbonKind::SmallDropDown)) {
            auto pMenu = std::make_unique<wxMenu>();
            AddMenuRows(*pMenu, i, rows);
            return pMenu;
        }
    }
    if (auto it = m_mapMenuExtras.find(nId); it != m_mapMenuExtras.end()) {
        auto pMenu = std::make_unique<wxMenu>();
        it->second(*pMenu);
        return pMenu;
    }
    return nullptr;
}

int CMainFrame::GetSliderPos(int nId)
{
    // Returns 0 when there is still no slider for nId after its tab is built.
    for (const SElement& e : FindElements(nId))
        if (auto* pSlider = dynamic_cast<wxSlider*>(e.pWnd)) return pSlider->GetValue();
    return 0;
}

void CMainFrame::SetSliderPos(int nId, int nPos)
{
    // Only the first CMyMFCRibbonSlider found for the id is moved, through SetPosAll.
    for (const SElement& e : FindElements(nId))
        if (auto* pSlider = dynamic_cast<CMyMFCRibbonSlider*>(e.pWnd)) {
            pSlider->SetPosAll(nPos);
            return;
        }
}

wxComboBox* CMainFrame::GetCombo(int nId)
{
    for (const SElement& e : FindElements(nId))
        if (auto* pCombo = dynamic_cast<wxComboBox*>(e.pWnd)) return pCombo;
    return nullptr;
}

void CMainFrame::AddMonitorButtons()
{
    const CTerravaneApp& app = wxGetApp();
    // Buttons are made for at most 32 monitors, and none with fewer than two since there is
    // nowhere to move.
    const size_t nMonitors = std::min<size_t>(app.m_arMonitors.size(), 32);
    if (nMonitors < 2) return;
    m_pQuickAccess->AddSeparator();
    const wxBitmap bmp = LoadIcon("devices/video-display", 16);
    for (size_t i = 0; i < nMonitors; ++i) {
        const int nId = ID_MONITOR_FIRST + static_cast<int>(i);
        const wxString strTip = wxString::Format("Monitor %d", static_cast<int>(i + 1));
        const wxString strHelp =
            wxString::Format("Move this program to monitor %d (%s) and display it as a maximised window",
                             static_cast<int>(i + 1), wxString::FromUTF8(app.m_astrMonitorNames[i]));
        m_pQuickAccess->AddTool(nId, wxEmptyString, bmp, strTip, wxITEM_NORMAL)->SetLongHelp(strHelp);
        m_commands.Attach(nId, [this, i] {
            // Full screen is left first and taken up again on the new monitor.
            const bool bWasFullScreen = m_fullscreen.bEnabled;
            if (bWasFullScreen) ExecuteCommand(ID_FULLSCREEN);
            const auto& ar = wxGetApp().m_arMonitors;
            // The monitor list is read again on each click, so an index beyond the current list
            // moves nothing.
            if (i < ar.size()) {
                if (IsMaximized()) Maximize(false);
                SetSize(ar[i]);
                Maximize();
            }
            // Posted, so full screen is taken up again after the move and the maximise have been
            // handled.
            if (bWasFullScreen) wxPostEvent(this, wxCommandEvent(wxEVT_MENU, ID_FULLSCREEN));
        });
    }
    m_pQuickAccess->Realize();
}

void CMainFrame::ShowUpdateButton(const std::string& strText, const std::string& strTooltip)
{
    // Looking the id up builds its tab, whose BuildPage removes the button while it is hidden. The
    // first call then adds the button to each bar, and later calls only change its text.
    for (const SElement& e : FindElements(ID_UPDATE_NOW)) {
        if (!e.pButtonBar) continue;
        if (m_bUpdateButtonShown) {
            e.pButtonBar->SetButtonText(ID_UPDATE_NOW, wxString::FromUTF8(strText));
        } else {
            e.pButtonBar->AddButton(ID_UPDATE_NOW, wxString::FromUTF8(strText), LoadIcon(e.pRow->pszIcon, 32),
                                    LoadIcon(e.pRow->pszIcon, 16), wxNullBitmap, wxNullBitmap, wxRIBBON_BUTTON_NORMAL,
                                    wxString::FromUTF8(strTooltip.empty() ? e.pRow->pszTooltip : strTooltip.c_str()));
            m_bUpdateButtonShown = true;
        }
        e.pButtonBar->Realize();
    }
    RealizeRibbon();
    Layout();
}

wxString CMainFrame::GetButtonLabel(int nId) const
{
    auto it = m_mapButtonLabels.find(nId);
    return it == m_mapButtonLabels.end() ? wxString() : it->second;
}

void CMainFrame::SetButtonLabel(int nId, const wxString& strLabel, const char* pszIcon)
{
    // The label is stored even when no bar shows the button, so GetButtonLabel returns it.
    m_mapButtonLabels[nId] = strLabel;
    for (const SElement& e : FindElements(nId)) {
        if (!e.pButtonBar) continue;
        e.pButtonBar->SetButtonText(nId, strLabel);
        if (pszIcon) e.pButtonBar->SetButtonIcon(nId, LoadIcon(pszIcon, 32), LoadIcon(pszIcon, 16));
        e.pButtonBar->Realize();
        if (wxWindow* pPanel = e.pButtonBar->GetParent()) pPanel->Layout();
    }
    RealizeRibbon();
}

void CMainFrame::RealizeRibbon()
{
    // Inside a batch the realise is only noted; EndRibbonBatch carries it out.
    if (m_nRibbonBatch > 0) {
        m_bRibbonRealizePending = true;
        return;
    }
    m_pRibbon->Realize();
}

void CMainFrame::EndRibbonBatch()
{
    // With nested batches, only the outermost end realises, and only if something asked for it in
    // between.
    if (m_nRibbonBatch > 0 && --m_nRibbonBatch == 0 && m_bRibbonRealizePending) {
        m_bRibbonRealizePending = false;
        m_pRibbon->Realize();
        Layout();
    }
}

void CMainFrame::RebuildProjectionPanel()
{
    // Projection 0 shows the zoom slider; any other value shows the range slider.
    const bool bFlat = wxGetApp().m_options.m_map.nProjection == 0;
    if (m_pZoomSlider) m_pZoomSlider->Show(bFlat);
    if (m_pRangeSlider) m_pRangeSlider->Show(!bFlat);
    if (wxRibbonPanel* pPanel = m_pRibbon->FindPanel("Home", "Projection")) pPanel->Layout();
    RealizeRibbon();
}

void CMainFrame::RefreshRibbonSliders()
{
    COptions& options = wxGetApp().m_options;
    for (int nId :
         {ID_SLIDER_ZOOM, ID_SLIDER_GC, ID_SLIDER_AURORA, ID_SLIDER_CLOCK, ID_SLIDER_GRID_SHADE, ID_SLIDER_GREYLINE}) {
        const SViewCommand* pCmd = FindViewCommand(nId);
        const SOptionRange* pRange = GetSliderRange(nId);
        if (!pCmd || !pRange) continue;
        const int nValue = pCmd->option.pfnInt(options);
        // Example: for a slider with a step table, a value lying between two steps maps to a
        // position whose step differs from the value, and that slider is skipped.
        const int nPos = pRange->ToSlider(nValue);
        // A zoom that is no step of its table leaves the slider where it is.
        if (pRange->pfnSteps && pRange->FromSlider(nPos) != nValue) continue;
        SetSliderPos(nId, nPos);
    }
}

void CMainFrame::FillCombo(wxComboBox* pCombo, int nId) const
{
    auto it = m_mapComboFills.find(nId);
    // Items keep their int data as a pointer-sized client value. A box that already has items, or
    // an id with no stored fill, is left as it is, so a second fill does nothing.
    if (it == m_mapComboFills.end() || pCombo->GetCount() > 0) return;
    // In one insertion.
    wxArrayString astr;
    std::vector<void*> apData;
    for (const auto& [str, nData] : it->second.aItems) {
        astr.Add(str);
        apData.push_back(reinterpret_cast<void*>(static_cast<intptr_t>(nData)));
    }
    if (!astr.empty()) pCombo->Append(astr, apData.data());
    if (it->second.nSelection >= 0) pCombo->SetSelection(it->second.nSelection);
}

void CMainFrame::SetUpCombos()
{
    COptions& rotator = wxGetApp().m_rotatorOptions;

    // The rotator's boxes, selected from layout 99; a box is filled when it
    // is made (its tab may be made later).
    std::vector<std::string> astrPorts;
    EnumerateSerialPorts(astrPorts);
    // A stored port that the scan does not find but that is still a terminal
    // (a network-to-serial bridge's pseudo-terminal) stays on offer.
    const std::string& strStoredPort = rotator.m_rotator.strPort;
    if (!strStoredPort.empty() && std::find(astrPorts.begin(), astrPorts.end(), strStoredPort) == astrPorts.end() &&
        IsCharacterDevice(strStoredPort))
        astrPorts.push_back(strStoredPort);
    m_nSerialPorts = static_cast<int>(astrPorts.size());
    SComboFill& port = m_mapComboFills[ID_COMBO_PORT];
    for (size_t i = 0; i < astrPorts.size(); ++i)
        port.aItems.emplace_back(wxString::FromUTF8(astrPorts[i]), static_cast<int>(i));
    // A port's data is its list index, so nData 0 only preselects the first port until the stored
    // port's name matches.
    SelectItem(port, 0, {rotator.m_rotator.strPort});
    SComboFill& speed = m_mapComboFills[ID_COMBO_SPEED];
    for (int n : {4800, 9600})
        speed.aItems.emplace_back(wxString::Format("%d", n), n);
    // Speed defaults to 9600 unless the stored speed text matches an item.
    SelectItem(speed, 9600, {rotator.m_rotator.strSpeed});
    SComboFill& protocol = m_mapComboFills[ID_COMBO_PROTOCOL];
    for (const auto& [psz, n] :
         {std::pair<const char*, int>{"ERC Mini", 3}, {"ERC V4", 4}, {"GS-232A", 0}, {"GS-232B", 1}, {"DCU-1", 2}})
        protocol.aItems.emplace_back(psz, n);
    // Protocol data 3 preselects "ERC Mini" unless the stored protocol's name matches.
    SelectItem(protocol, 3, {rotator.m_rotator.strProtocol});
    SComboFill& beam = m_mapComboFills[ID_COMBO_BEAMWIDTH];
    for (int n = 4; n <= 90; ++n)
        beam.aItems.emplace_back(wxString::Format("%d", n), n);
    SelectItem(beam, std::nullopt, {"30", std::to_string(rotator.m_rotator.n3dB)});
    for (const auto& [nId, fill] : m_mapComboFills)
        for (auto [it, end] = m_mapElements.equal_range(nId); it != end; ++it)
            if (auto* pCombo = dynamic_cast<wxComboBox*>(it->second.pWnd)) FillCombo(pCombo, nId);

    // A stored connection is taken up again only while its port, speed and
    // protocol are all still offered.
    if (rotator.m_rotator.bConnect) {
        // The text of the stored selection, or an empty string when nothing is selected.
        auto selected = [this](int nId) {
            const SComboFill& fill = m_mapComboFills[nId];
            return fill.nSelection >= 0 ? fill.aItems[static_cast<size_t>(fill.nSelection)].first.utf8_string()
                                        : std::string();
        };
        if (selected(ID_COMBO_PORT) == rotator.m_rotator.strPort &&
            selected(ID_COMBO_SPEED) == rotator.m_rotator.strSpeed &&
            selected(ID_COMBO_PROTOCOL) == rotator.m_rotator.strProtocol) {
            // Posted, so the connection starts once the frame's start-up has run.
            wxPostEvent(this, wxCommandEvent(wxEVT_MENU, ID_CONNECT));
        } else {
            rotator.m_rotator.bConnect = false;
            // The cleared flag is written to layout 99 at once, so the next start does not try
            // again.
            rotator.Save(99);
        }
    }
}

void CMainFrame::OnCreateSteps()
{
    COptions& options = wxGetApp().m_options;

    // These lookups build the tabs that hold the sliders when needed; the last element found for
    // each id sets the pointer.
    for (const SElement& e : FindElements(ID_SLIDER_ZOOM))
        m_pZoomSlider = dynamic_cast<CMyMFCRibbonSlider*>(e.pWnd);
    for (const SElement& e : FindElements(ID_SLIDER_GC))
        m_pRangeSlider = dynamic_cast<CMyMFCRibbonSlider*>(e.pWnd);

    // The centre longitudes, 180 down to -180 degrees.
    m_mapMenuExtras[ID_CENTRE_SELECT] = [](wxMenu& menu) {
        // Every 15 degrees from 180 down to -180, which gives 25 entries.
        for (int n = 180; n >= -180; n -= 15)
            menu.AppendCheckItem(CentreLongitudeId(n), wxString::FromUTF8(std::to_string(n) + "\xC2\xB0"));
    };

    // (The sliders, the layout buttons' titles and the update button are
    // set up as their tab is made.)
    SetUpCombos();
    // Posted, so full screen is entered after the constructor has maximised the frame.
    if (options.m_startup.bFullscreen) wxPostEvent(this, wxCommandEvent(wxEVT_MENU, ID_FULLSCREEN));
    SetTitle(GetBaseTitle());

    if (!options.m_scrollText.strStatus.empty()) m_pView->GetScroller()->SetText(options.m_scrollText.strStatus);

    RebuildProjectionPanel();
    RealizeRibbon(); // and the frame laid out, as the batch ends
    if (options.m_bAlwaysOnTop) SetWindowStyleFlag(GetWindowStyleFlag() | wxSTAY_ON_TOP);
    // The view gets the focus, so keys go to the map and not to a ribbon control.
    m_pView->SetFocus();
}
