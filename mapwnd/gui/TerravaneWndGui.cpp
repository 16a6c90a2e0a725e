#include "mapwnd/gui/TerravaneWndGui.h"

#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <gtk/gtk.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>

#include "core/AppLog.h"
#include "core/ProcessClock.h"

#include "mapwnd/LoadImageFile.h"
#include "mapwnd/gui/LocatorDlg.h"
#include "mapwnd/gui/MapLayers.h"

namespace {

// The context menu: label and command, 0 for a separator, a sub-menu by its
// items up to the next entry with a null label.
struct CMenuItem {
    const char* pszLabel;
    int nId;
};
struct CMenuGroup {
    const char* pszLabel; // null: the items are top-level items
    std::vector<CMenuItem> items;
};

const std::vector<CMenuGroup>& ContextMenu()
{
    static const std::vector<CMenuGroup> menu = {
        {nullptr, {{"Appearance", 334}, {"Show Cursor", 32817}, {"Rotator connect", 32887}, {nullptr, 0}}},
        {"Centre",
         {{"Home", 32908}, {nullptr, 0}, {"Sun", 32909}, {"Moon", 32967}, {"Satellite", 32974}, {"Shadow", 32910}}},
        {"Full screen", {{"Enable", 32786}, {"Start in full screen", 32808}}},
        {"Layout", {{"Default", 347}, {"1", 348}, {"2", 349}, {"3", 350}, {"4", 351}, {"5", 352}}},
        {nullptr,
         {{nullptr, 0},
          {"Aurora", 381},
          {"Borders", 32780},
          {"Clock", 32777},
          {"DX Spots", 437},
          {"Greyline", 370},
          {"Grid squares", 364},
          {"Locator", 32970}}},
        {"Moon", {{"Status", 32960}, {"Footprint", 32963}}},
        {nullptr, {{"Prefixes", 32916}}},
        {"Satellites", {{"Show", 387}, {nullptr, 0}, {"Select Main", 32934}, {"Select Other", 388}}},
        {"Space weather", {{"Show", 32849}, {"Geophysical Alert Message", 416}}},
        {"Stations", {{"Show", 32794}, {nullptr, 0}, {"Definitions", 32793}, {"Layout", 422}}},
        {nullptr, {{"Sunrise/set", 32778}, {"Sub-lunar", 32869}, {"Sub-solar", 32868}}},
        {"Zones", {{"Time", 32779}, {"CQ", 32914}, {"ITU", 32915}}},
        {nullptr, {{nullptr, 0}, {"Reset", 427}, {nullptr, 0}, {"Close program", 420}}},
    };
    return menu;
}

// Menu items carry small local ids (wxWidgets takes ids below 32767; many
// command ids are larger); the item's command is found again by its id.
constexpr int kMenuIdBase = 20000;

// Items whose command is ticked in some state can show the tick.
void AddItems(wxMenu* pMenu, const std::vector<CMenuItem>& items, std::vector<int>& anCommands, const IMapWndHost& host)
{
    for (const CMenuItem& item : items) {
        if (!item.pszLabel) {
            pMenu->AppendSeparator();
            continue;
        }
        const int nMenuId = kMenuIdBase + static_cast<int>(anCommands.size());
        bool bEnabled = true;
        int nCheck = -1;
        host.GetCommandState(item.nId, bEnabled, nCheck);
        if (nCheck >= 0)
            pMenu->AppendCheckItem(nMenuId, wxString::FromUTF8(item.pszLabel));
        else
            pMenu->Append(nMenuId, wxString::FromUTF8(item.pszLabel));
        anCommands.push_back(item.nId);
    }
}

// Whether a pop-up window (a menu, a drop-down, a tooltip) is on the screen.
bool IsPopupOnScreen()
{
    GList* pList = gtk_window_list_toplevels();
    bool bOpen = false;
    for (GList* p = pList; p && !bOpen; p = p->next) {
        GtkWindow* pWindow = GTK_WINDOW(p->data);
        bOpen = gtk_window_get_window_type(pWindow) == GTK_WINDOW_POPUP && gtk_widget_get_mapped(GTK_WIDGET(pWindow));
    }
    g_list_free(pList);
    return bOpen;
}

} // namespace

CTerravaneWndGui::CTerravaneWndGui(wxWindow* pParent, COptions& options, IMapWndHost* pFrameHost)
    : CDirect2DBaseWnd(pParent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS, "CTerravaneWnd"),
      m_pFrameHost(pFrameHost), m_core(options, this)
{
    Bind(wxEVT_MOTION, &CTerravaneWndGui::OnMouse, this);
    Bind(wxEVT_LEAVE_WINDOW, &CTerravaneWndGui::OnMouse, this);
    Bind(wxEVT_LEFT_DOWN, &CTerravaneWndGui::OnMouse, this);
    Bind(wxEVT_LEFT_UP, &CTerravaneWndGui::OnMouse, this);
    Bind(wxEVT_LEFT_DCLICK, &CTerravaneWndGui::OnMouse, this);
    Bind(wxEVT_RIGHT_UP, &CTerravaneWndGui::OnMouse, this);
    Bind(wxEVT_MOUSEWHEEL, &CTerravaneWndGui::OnMouse, this);
    Bind(wxEVT_TIMER, &CTerravaneWndGui::OnTimerEvent, this);
    Bind(wxEVT_MENU, &CTerravaneWndGui::OnMenu, this);
    Bind(wxEVT_UPDATE_UI, &CTerravaneWndGui::OnMenuUpdate, this);
    // The desktop asks for a context menu on the right button's press: the
    // map shows its own menu on the release, and the request goes no
    // further (the view's edit menu is not the map's).
    Bind(wxEVT_CONTEXT_MENU, &CTerravaneWndGui::OnContextMenu, this);
    // "+" and "-" zoom also while the map has the keyboard.
    Bind(wxEVT_CHAR, &CTerravaneWndGui::OnChar, this);
    // The creation handler's work: the layers of the other parts of the
    // program (the time-zone index of the stations waits for its first
    // lookup).
    InstallMapLayers(m_core);
    InstallLocatorTool(m_core, this);
    m_popupWatch.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        if (IsPopupOpen()) return;
        m_popupWatch.Stop();
        Refresh(false);
    });
}

CTerravaneWndGui::~CTerravaneWndGui()
{
    for (auto& [nId, pTimer] : m_timers)
        pTimer->Stop();
    m_popupWatch.Stop();
    if (m_bBusy) wxEndBusyCursor();
}

void CTerravaneWndGui::RequestRecalc()
{
    m_core.m_bRecalc = true;
    Refresh(false);
}

void CTerravaneWndGui::RequestRedraw()
{
    m_core.m_bRedraw = true;
    Refresh(false);
}

void CTerravaneWndGui::RequestResetBrushes()
{
    m_core.m_bResetBrushes = true;
    Refresh(false);
}

void CTerravaneWndGui::RequestReloadMap()
{
    m_core.m_bReloadMap = true;
    Refresh(false);
}

bool CTerravaneWndGui::OnDraw2D(gfx::CRenderTarget& target)
{
    m_core.OnDraw2D(target);
    if (m_core.m_bPassesHeld && !m_popupWatch.IsRunning()) m_popupWatch.Start(100);
    // Messages of images that could not be loaded come after this paint.
    if (m_core.HasImageMessages()) {
        CallAfter([this, astrMessages = m_core.TakeImageMessages()] {
            for (const std::string& strText : astrMessages)
                wxMessageBox(wxString::FromUTF8(strText), CLoadImageFile::GetErrorCaption(), wxOK | wxICON_ERROR,
                             wxGetTopLevelParent(this));
        });
    }
    if (!m_bFirstMapPainted && m_core.HasDayMap() && m_core.GetFrameBitmap()) {
        m_bFirstMapPainted = true;
        // A measuring aid: with TERRAVANE_STARTUP_TIMING set, the age of the
        // process at its first painted map is logged and printed.
        if (const char* psz = std::getenv("TERRAVANE_STARTUP_TIMING"); psz && *psz) {
            const double dMs = MillisecondsSinceProgramStart();
            AppLog("First map painted %.0f ms after start", dMs);
            std::printf("Terravane: first map painted %.0f ms after start\n", dMs);
            std::fflush(stdout);
        }
        // The start-up's temporaries (file bytes, decode rows, the shapes'
        // reading on its own thread) are freed by now; their pages go back
        // to the system instead of staying resident in malloc's arenas.
        malloc_trim(0);
    }
    if (!m_bFirstPaintTold && m_pFrameHost) {
        m_bFirstPaintTold = true;
        m_pFrameHost->OnFirstPaint();
    }
    return true;
}

void CTerravaneWndGui::OnMouse(wxMouseEvent& event)
{
    // Client pixels, the units the map is drawn in (GTK's logical pixels).
    const wxPoint pt = event.GetPosition();
    const int x = pt.x, y = pt.y;
    const bool bShift = event.ShiftDown();
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_MOTION) {
        m_core.OnMouseMove(x, y, event.LeftIsDown(), bShift);
    } else if (type == wxEVT_LEAVE_WINDOW) {
        m_core.OnMouseLeave();
    } else if (type == wxEVT_LEFT_DOWN) {
        if (m_core.OnLButtonDown(x, y, bShift)) event.Skip();
        SetFocus();
    } else if (type == wxEVT_LEFT_UP) {
        m_core.OnLButtonUp(x, y, bShift);
        event.Skip();
    } else if (type == wxEVT_LEFT_DCLICK) {
        m_core.OnLButtonDblClk();
        event.Skip();
    } else if (type == wxEVT_MOUSEWHEEL) {
        m_core.OnMouseWheel(event.GetWheelRotation(), bShift);
    } else if (type == wxEVT_RIGHT_UP) {
        if (m_core.OnRButtonUp(x, y, bShift)) PopupMenu(GetContextMenu(), pt.x + 5, pt.y);
    } else {
        event.Skip();
    }
}

wxMenu* CTerravaneWndGui::GetContextMenu()
{
    if (!m_pMenu) {
        m_pMenu = std::make_unique<wxMenu>();
        for (const CMenuGroup& group : ContextMenu()) {
            if (!group.pszLabel) {
                AddItems(m_pMenu.get(), group.items, m_anMenuCommands, *this);
                continue;
            }
            wxMenu* pSub = new wxMenu;
            AddItems(pSub, group.items, m_anMenuCommands, *this);
            m_pMenu->AppendSubMenu(pSub, wxString::FromUTF8(group.pszLabel));
        }
    }
    return m_pMenu.get();
}

void CTerravaneWndGui::OnMenu(wxCommandEvent& event)
{
    // The menu's commands belong to the frame and the view.
    const int nCommand = MenuCommand(event.GetId());
    if (nCommand) PostFrameCommand(nCommand);
}

void CTerravaneWndGui::OnMenuUpdate(wxUpdateUIEvent& event)
{
    const int nCommand = MenuCommand(event.GetId());
    bool bEnabled = true;
    int nCheck = -1;
    if (!nCommand || !GetCommandState(nCommand, bEnabled, nCheck)) {
        event.Skip();
        return;
    }
    event.Enable(bEnabled);
    if (nCheck >= 0) event.Check(nCheck != 0);
}

void CTerravaneWndGui::OnContextMenu(wxContextMenuEvent& event)
{
    // From the keyboard (no position): the menu at the mouse, as a release
    // there would show it.
    if (event.GetPosition() == wxDefaultPosition) {
        const wxPoint pt = ScreenToClient(wxGetMousePosition());
        PopupMenu(GetContextMenu(), pt.x + 5, pt.y);
    }
}

void CTerravaneWndGui::OnChar(wxKeyEvent& event)
{
    const int nKey = event.GetKeyCode();
    if (nKey == '+' || nKey == WXK_NUMPAD_ADD)
        m_core.StepZoom(+1);
    else if (nKey == '-' || nKey == WXK_NUMPAD_SUBTRACT)
        m_core.StepZoom(-1);
    else
        event.Skip();
}

int CTerravaneWndGui::MenuCommand(int nMenuId) const
{
    const int i = nMenuId - kMenuIdBase;
    return i >= 0 && i < static_cast<int>(m_anMenuCommands.size()) ? m_anMenuCommands[i] : 0;
}

void CTerravaneWndGui::OnTimerEvent(wxTimerEvent& event)
{
    m_core.OnTimer(event.GetId());
}

// ---- IMapWndHost ----

int64_t CTerravaneWndGui::GetCurrentTime() const
{
    return m_pFrameHost ? m_pFrameHost->GetCurrentTime() : IMapWndHost::GetCurrentTime();
}

void CTerravaneWndGui::Invalidate(bool bErase)
{
    Refresh(bErase);
}

void CTerravaneWndGui::InvalidateRect(float fLeft, float fTop, float fRight, float fBottom)
{
    const int x = static_cast<int>(std::floor(fLeft)), y = static_cast<int>(std::floor(fTop));
    RefreshRect(wxRect(x, y, static_cast<int>(std::ceil(fRight)) - x + 1, static_cast<int>(std::ceil(fBottom)) - y + 1),
                false);
}

void CTerravaneWndGui::UpdateNow()
{
    Refresh(false);
    Update();
}

void CTerravaneWndGui::ShowWaitCursor(bool bShow)
{
    if (bShow && !m_bBusy)
        wxBeginBusyCursor();
    else if (!bShow && m_bBusy)
        wxEndBusyCursor();
    m_bBusy = bShow;
}

void CTerravaneWndGui::SetTimer(int nId, int nMilliseconds)
{
    std::unique_ptr<wxTimer>& p = m_timers[nId];
    if (!p) p = std::make_unique<wxTimer>(this, nId);
    p->Start(nMilliseconds);
}

void CTerravaneWndGui::KillTimer(int nId)
{
    auto it = m_timers.find(nId);
    if (it != m_timers.end()) it->second->Stop();
}

bool CTerravaneWndGui::HasMainFrame() const
{
    return m_pFrameHost && m_pFrameHost->HasMainFrame();
}

bool CTerravaneWndGui::IsRotatorConnected() const
{
    return m_pFrameHost && m_pFrameHost->IsRotatorConnected();
}

int CTerravaneWndGui::GetRotatorHeading() const
{
    return m_pFrameHost ? m_pFrameHost->GetRotatorHeading() : -1;
}

int CTerravaneWndGui::GetBeamWidth() const
{
    return m_pFrameHost ? m_pFrameHost->GetBeamWidth() : 0;
}

void CTerravaneWndGui::RotateToBearing(double dBearingDeg)
{
    if (m_pFrameHost) m_pFrameHost->RotateToBearing(dBearingDeg);
}

void CTerravaneWndGui::SetRibbonButtonText(int nId, const std::string& strText)
{
    if (m_pFrameHost) m_pFrameHost->SetRibbonButtonText(nId, strText);
}

void CTerravaneWndGui::PostFrameCommand(int nId)
{
    if (m_pFrameHost) m_pFrameHost->PostFrameCommand(nId);
}

bool CTerravaneWndGui::GetCommandState(int nId, bool& bEnabled, int& nCheck) const
{
    return m_pFrameHost && m_pFrameHost->GetCommandState(nId, bEnabled, nCheck);
}

void CTerravaneWndGui::OnZoomChanged()
{
    if (m_pFrameHost) m_pFrameHost->OnZoomChanged();
}

bool CTerravaneWndGui::GetTrackedSatellitePoint(int64_t tUtc, double& dLat, double& dLon)
{
    return m_pFrameHost && m_pFrameHost->GetTrackedSatellitePoint(tUtc, dLat, dLon);
}

void CTerravaneWndGui::StartTextScrollerIfIdle()
{
    if (m_pFrameHost) m_pFrameHost->StartTextScrollerIfIdle();
}

bool CTerravaneWndGui::IsPopupOpen() const
{
    return IsPopupOnScreen();
}
