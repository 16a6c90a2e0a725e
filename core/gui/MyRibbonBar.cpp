#include "core/gui/MyRibbonBar.h"

#include <wx/dc.h>
#include <wx/settings.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

void ForEachDescendant(wxWindow* pRoot, const std::function<void(wxWindow*)>& fn)
{
    for (wxWindow* pChild : pRoot->GetChildren()) {
        fn(pChild);
        ForEachDescendant(pChild, fn);
    }
}

wxRibbonArtProvider* CMyRibbonArtProvider::Clone() const
{
    auto* pCopy = new CMyRibbonArtProvider;
    CloneTo(pCopy);
    return pCopy;
}

long CMyRibbonArtProvider::ShownState(wxRibbonButtonKind eKind, long nState)
{
    // The ribbon draws the ticked state only for its own toggle buttons:
    // other kinds show it as their command part held down.
    if ((nState & wxRIBBON_BUTTONBAR_BUTTON_TOGGLED) && eKind != wxRIBBON_BUTTON_TOGGLE &&
        !(nState & wxRIBBON_BUTTONBAR_BUTTON_DISABLED))
        nState |= eKind == wxRIBBON_BUTTON_DROPDOWN ? wxRIBBON_BUTTONBAR_BUTTON_DROPDOWN_ACTIVE
                                                    : wxRIBBON_BUTTONBAR_BUTTON_NORMAL_ACTIVE;
    return nState;
}

wxSize CMyRibbonArtProvider::GetPanelSize(wxDC& dc, const wxRibbonPanel* pWnd, wxSize sizeClient,
                                          wxPoint* pClientOffset)
{
    wxSize size = wxRibbonAUIArtProvider::GetPanelSize(dc, pWnd, sizeClient, pClientOffset);
    if (pWnd && !(GetFlags() & wxRIBBON_BAR_FLOW_VERTICAL)) {
        dc.SetFont(GetFont(wxRIBBON_ART_PANEL_LABEL_FONT));
        // The label is drawn inset from the panel's border on both sides.
        const int nLabel = dc.GetTextExtent(pWnd->GetLabel()).x + 12;
        size.x = std::max(size.x, nLabel);
    }
    return size;
}

long CMyRibbonArtProvider::GetDrawnState(const wxString& strLabel) const
{
    auto it = m_mapDrawn.find(strLabel);
    return it == m_mapDrawn.end() ? -1 : it->second;
}

void CMyRibbonArtProvider::DrawButtonBarButton(wxDC& dc, wxWindow* pWnd, const wxRect& rect, wxRibbonButtonKind eKind,
                                               long nState, const wxString& strLabel, const wxBitmap& bmpLarge,
                                               const wxBitmap& bmpSmall)
{
    nState = ShownState(eKind, nState);
    m_mapDrawn[strLabel] = nState;
    if (!(nState & wxRIBBON_BUTTONBAR_BUTTON_DISABLED)) {
        wxRibbonAUIArtProvider::DrawButtonBarButton(dc, pWnd, rect, eKind, nState, strLabel, bmpLarge, bmpSmall);
        return;
    }
    // Disabled: the label (and a drop-down's arrow) in the greyed colour for
    // the time of this button. The look draws them in its disabled-label
    // colour, which it sets to the label colour itself on this platform.
    const wxColour colDisabled = GetColour(wxRIBBON_ART_BUTTON_BAR_LABEL_DISABLED_COLOUR);
    SetColour(wxRIBBON_ART_BUTTON_BAR_LABEL_DISABLED_COLOUR, GreyedLabelColour());
    wxRibbonAUIArtProvider::DrawButtonBarButton(dc, pWnd, rect, eKind, nState, strLabel, bmpLarge, bmpSmall);
    SetColour(wxRIBBON_ART_BUTTON_BAR_LABEL_DISABLED_COLOUR, colDisabled);
}

wxColour CMyRibbonArtProvider::GreyedLabelColour() const
{
    // The desktop's greyed text, as on the greyed check boxes beside the
    // buttons; a fixed grey where the desktop's is no lighter than a label.
    const wxColour colLabel = GetColour(wxRIBBON_ART_BUTTON_BAR_LABEL_COLOUR);
    const wxColour colGrey = wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT);
    auto luminance = [](const wxColour& c) { return (299 * c.Red() + 587 * c.Green() + 114 * c.Blue()) / 1000; };
    if (colGrey.IsOk() && colLabel.IsOk() && std::abs(luminance(colGrey) - luminance(colLabel)) >= 64) return colGrey;
    return wxColour(160, 160, 160);
}

namespace {

// Moves a tooltip window that has come to lie partly off its monitor back
// onto it, after each change of its size.
void OnToolTipAllocated(GtkWidget* pWindow, GdkRectangle*, gpointer)
{
    GdkWindow* pGdk = gtk_widget_get_window(pWindow);
    if (!pGdk || !gtk_widget_get_mapped(pWindow)) return;
    GdkMonitor* pMonitor = gdk_display_get_monitor_at_window(gdk_window_get_display(pGdk), pGdk);
    if (!pMonitor) return;
    GdkRectangle rcMonitor;
    gdk_monitor_get_geometry(pMonitor, &rcMonitor);
    int x = 0, y = 0;
    gdk_window_get_root_origin(pGdk, &x, &y);
    const int nWidth = gdk_window_get_width(pGdk), nHeight = gdk_window_get_height(pGdk);
    const int xFit = std::max(rcMonitor.x, std::min(x, rcMonitor.x + rcMonitor.width - nWidth));
    const int yFit = std::max(rcMonitor.y, std::min(y, rcMonitor.y + rcMonitor.height - nHeight));
    if (xFit != x || yFit != y) gdk_window_move(pGdk, xFit, yFit);
}

} // namespace

void KeepToolTipsOnScreen()
{
    // The toolkit shows every tooltip of a display in one window of its own,
    // made when the first is shown. Given a new text while it is up, it keeps
    // the window where it placed it for the old text (also when it shows it
    // again, placed for the size it had): a longer text ran off the screen.
    static const char* const kWatched = "terravane-tooltip-kept-on-screen";
    GList* pList = gtk_window_list_toplevels();
    for (GList* p = pList; p; p = p->next) {
        GtkWindow* pWindow = GTK_WINDOW(p->data);
        if (gtk_window_get_type_hint(pWindow) != GDK_WINDOW_TYPE_HINT_TOOLTIP ||
            g_object_get_data(G_OBJECT(pWindow), kWatched))
            continue;
        g_object_set_data(G_OBJECT(pWindow), kWatched, pWindow);
        g_signal_connect_after(pWindow, "size-allocate", G_CALLBACK(OnToolTipAllocated), nullptr);
        g_signal_connect_after(
            pWindow, "map", G_CALLBACK(+[](GtkWidget* pWnd, gpointer) { OnToolTipAllocated(pWnd, nullptr, nullptr); }),
            nullptr);
    }
    g_list_free(pList);
}

CMyRibbonButtonBar::CMyRibbonButtonBar(wxWindow* pParent) : CSharedAttributes(pParent)
{
    // Bound handlers run before the bar's own: the pointer is known when the
    // bar sets the tooltip of the button under it.
    Bind(wxEVT_MOTION, [this](wxMouseEvent& event) {
        m_ptPointer = event.GetPosition();
        event.Skip();
    });
    // A click runs its command inside the bar's own handler: a dialog or a
    // menu it opens has its own loop, during which the frame takes no
    // pointer events, so the bar never hears that the pointer left. Once
    // the command is done, the button under the pointer (if any) is the
    // highlighted one.
    // The button's tooltip goes before the command runs, and none is set
    // while it runs (RunClickCommand).
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
        RunClickCommand(
            m_bCommandRunning, [this] { UnsetToolTip(); }, [&] { OnMouseUp(event); }, [this] { FollowPointer(); });
    });
}

void RunClickCommand(bool& bHeld, const std::function<void()>& fnDrop, const std::function<void()>& fnCommand,
                     const std::function<void()>& fnRestore)
{
    if (bHeld) {
        fnCommand();
        return;
    }
    struct SHold {
        bool& bHeld;
        const std::function<void()>& fnRestore;
        ~SHold()
        {
            bHeld = false;
            fnRestore();
        }
    };
    bHeld = true;
    fnDrop();
    const SHold hold{bHeld, fnRestore};
    fnCommand();
}

CMyQuickAccessBar::CMyQuickAccessBar(wxWindow* pParent, wxWindowID nId, long nStyle, const wxString& strName)
    : wxToolBar(pParent, nId, wxDefaultPosition, wxDefaultSize, nStyle, strName)
{
}

bool CMyQuickAccessBar::OnLeftClick(int nId, bool bToggleDown)
{
    // Each tool has a tooltip of its own: all are taken away (an empty one
    // is none for the toolkit) and given back as they were.
    std::vector<std::pair<int, wxString>> aTips;
    bool bResult = false;
    RunClickCommand(
        m_bCommandRunning,
        [&] {
            for (size_t n = 0; n < GetToolsCount(); ++n)
                if (const wxToolBarToolBase* pTool = GetToolByPos(static_cast<int>(n));
                    pTool && !pTool->IsSeparator() && !pTool->GetShortHelp().empty()) {
                    aTips.emplace_back(pTool->GetId(), pTool->GetShortHelp());
                    SetToolShortHelp(pTool->GetId(), wxEmptyString);
                }
        },
        [&] { bResult = wxToolBar::OnLeftClick(nId, bToggleDown); },
        [&] {
            for (const auto& [nTool, strTip] : aTips)
                SetToolShortHelp(nTool, strTip);
        });
    return bResult;
}

void CMyRibbonButtonBar::FollowPointer()
{
    // Sent as the toolkit would: the panel around the bar follows the bar's
    // pointer events for its own highlight.
    const wxPoint pt = ScreenToClient(wxGetMousePosition());
    wxMouseEvent event(GetClientRect().Contains(pt) ? wxEVT_MOTION : wxEVT_LEAVE_WINDOW);
    event.SetEventObject(this);
    event.SetPosition(pt);
    GetEventHandler()->ProcessEvent(event);
}

int CMyRibbonButtonBar::GetButtonAt(const wxPoint& pt) const
{
    for (size_t n = 0; n < GetButtonCount(); ++n) {
        const int nId = GetItemId(GetItem(n));
        if (GetItemRect(nId).Contains(pt)) return nId;
    }
    return wxID_NONE;
}

void CMyRibbonButtonBar::DoSetToolTipText(const wxString& strHelp)
{
    // The bar sets the help text of the button under the pointer: the window
    // that holds the ribbon may say more for the button's present state.
    if (m_bCommandRunning) return;
    wxString strTip = strHelp;
    const int nId = GetButtonAt(m_ptPointer);
    if (nId != wxID_NONE)
        if (auto* pSource = dynamic_cast<const IRibbonToolTips*>(wxGetTopLevelParent(this)))
            strTip = pSource->GetButtonToolTip(nId, strHelp);
    if (GetToolTip() && GetToolTipText() == strTip) return; // as it is: not set again on every move
    // One tooltip serves every button of the bar: a new text while it is up.
    KeepToolTipsOnScreen();
    CSharedAttributes::DoSetToolTipText(strTip);
}

CMyMFCRibbonBar::CMyMFCRibbonBar(wxWindow* pParent, wxWindowID nId, long nStyle)
    : CSharedAttributes(pParent, nId, wxDefaultPosition, wxDefaultSize, nStyle)
{
    Bind(wxEVT_SYS_COLOUR_CHANGED, [](wxSysColourChangedEvent& event) {
        ForgetRibbonAttributes();
        event.Skip();
    });
    SetArtProvider(new CMyRibbonArtProvider);
    // Bound handlers run before the bar's own double-click handling.
    Bind(wxEVT_LEFT_DCLICK, &CMyMFCRibbonBar::OnDoubleClick, this);
}

bool CMyMFCRibbonBar::Show(bool bShow)
{
    const bool bChanged = CSharedAttributes::Show(bShow);
    if (!bChanged || !bShow) return bChanged;
    // The pointer left as the toolkit tells it: the bar, then every ribbon
    // window in it, the panels last (a panel also follows its children's
    // leaves, at the place where the child was left).
    auto leave = [](wxWindow* pWnd) {
        wxMouseEvent event(wxEVT_LEAVE_WINDOW);
        event.SetEventObject(pWnd);
        event.SetPosition(wxPoint(-1, -1));
        pWnd->GetEventHandler()->ProcessEvent(event);
    };
    leave(this);
    std::vector<wxWindow*> apPanels;
    ForEachDescendant(this, [&](wxWindow* pWnd) {
        if (dynamic_cast<wxRibbonPanel*>(pWnd))
            apPanels.push_back(pWnd);
        else if (dynamic_cast<wxRibbonControl*>(pWnd))
            leave(pWnd);
    });
    for (wxWindow* pPanel : apPanels)
        leave(pPanel);
    return bChanged;
}

wxSize CMyMFCRibbonBar::DoGetBestSize() const
{
    wxSize size = wxRibbonBar::DoGetBestSize();
    size.y += 10;
    return size;
}

void CMyMFCRibbonBar::OnDoubleClick(wxMouseEvent& event)
{
    if (m_fnIsFullScreen && m_fnIsFullScreen()) return; // swallowed
    event.Skip();
}

wxRibbonPanel* CMyMFCRibbonBar::FindPanel(const wxString& strCategory, const wxString& strPanel) const
{
    auto* pThis = const_cast<CMyMFCRibbonBar*>(this);
    for (size_t nPage = 0; nPage < pThis->GetPageCount(); ++nPage) {
        wxRibbonPage* pPage = pThis->GetPage(static_cast<int>(nPage));
        if (!pPage || pPage->GetLabel().CmpNoCase(strCategory) != 0) continue;
        if (auto* pMine = dynamic_cast<CMyRibbonPage*>(pPage)) pMine->Build();
        for (wxWindow* pChild : pPage->GetChildren()) {
            auto* pPanel = dynamic_cast<wxRibbonPanel*>(pChild);
            if (pPanel && pPanel->GetLabel().CmpNoCase(strPanel) == 0) return pPanel;
        }
    }
    return nullptr;
}

wxString CMyMFCRibbonBar::LayoutButtonText(const std::string& strTitle, int n)
{
    if (strTitle.find_first_not_of(' ') == std::string::npos) return wxString::Format("%d", n);
    return wxString::FromUTF8(strTitle);
}

void CMyMFCRibbonBar::SetLayoutButtonTexts(const std::array<std::string, 5>& astrTitles, bool bRealize)
{
    wxRibbonPanel* pPanel = FindPanel("View", "Layout");
    if (!pPanel) return;
    ForEachDescendant(pPanel, [&](wxWindow* pWnd) {
        auto* pBar = dynamic_cast<wxRibbonButtonBar*>(pWnd);
        if (!pBar) return;
        for (int n = 1; n <= 5; ++n) {
            const int nId = 347 + n; // 348..352
            if (pBar->GetItemById(nId))
                pBar->SetButtonText(nId, LayoutButtonText(astrTitles[static_cast<size_t>(n - 1)], n));
        }
        if (bRealize) pBar->Realize();
    });
    if (!bRealize) return;
    Realize();
    if (GetParent()) GetParent()->Layout();
}

bool CMyRibbonPage::IsSeen()
{
    if (IsShown()) return true;
    auto* pBar = dynamic_cast<wxRibbonBar*>(GetParent());
    return !pBar || pBar->GetActivePage() == pBar->GetPageNumber(this);
}

void CMyRibbonPage::SetBuilder(std::function<void()> fnBuild)
{
    m_fnBuild = std::move(fnBuild);
    if (m_fnBuild) m_bLayoutPending = true;
}

void CMyRibbonPage::MakePanels()
{
    if (!m_fnBuild) return;
    const std::function<void()> fnBuild = std::move(m_fnBuild);
    m_fnBuild = nullptr;
    fnBuild();
    m_bLayoutPending = true;
}

void CMyRibbonPage::Build()
{
    if (IsBuilt()) return;
    MakePanels();
    if (IsSeen())
        Realize();
    else
        RealizeHidden();
}

bool CMyRibbonPage::RealizeHidden()
{
    bool bOk = true;
    for (wxWindow* pChild : GetChildren())
        if (auto* pControl = dynamic_cast<wxRibbonControl*>(pChild)) bOk = pControl->Realize() && bOk;
    m_bLayoutPending = true;
    return bOk;
}

bool CMyRibbonPage::Realize()
{
    if (IsSeen()) {
        MakePanels();
        m_bLayoutPending = false;
        return wxRibbonPage::Realize();
    }
    return RealizeHidden();
}

bool CMyRibbonPage::Layout()
{
    if (!IsSeen()) {
        m_bLayoutPending = true;
        return true;
    }
    MakePanels();
    if (!m_bLayoutPending) return wxRibbonPage::Layout();
    m_bLayoutPending = false;
    return wxRibbonPage::Realize();
}

bool CMyRibbonPage::Show(bool bShow)
{
    if (bShow) MakePanels();
    if (bShow && m_bLayoutPending) {
        m_bLayoutPending = false;
        wxRibbonPage::Realize();
    }
    return wxRibbonPage::Show(bShow);
}

CMyMFCRibbonSlider::CMyMFCRibbonSlider(wxWindow* pParent, int nCommandId, int nMin, int nMax, int nWidth)
    : wxSlider(pParent, wxID_ANY, nMin, nMin, nMax, wxDefaultPosition, wxSize(nWidth, -1), wxSL_HORIZONTAL),
      m_nCommandId(nCommandId)
{
    SetPageSize(1);
    Bind(wxEVT_SLIDER, &CMyMFCRibbonSlider::OnUserChange, this);
}

void CMyMFCRibbonSlider::SetPosAll(int nPos)
{
    SetValue(nPos);
    const int nPosNow = GetValue(); // clamped to the range
    wxWindow* pTop = this;
    for (wxWindow* p = GetParent(); p; p = p->GetParent())
        if (dynamic_cast<wxRibbonBar*>(p)) pTop = p;
    ForEachDescendant(pTop, [&](wxWindow* pWnd) {
        auto* pOther = dynamic_cast<CMyMFCRibbonSlider*>(pWnd);
        if (pOther && pOther != this && pOther->GetCommandId() == m_nCommandId && pOther->GetValue() != nPosNow)
            pOther->SetValue(nPosNow);
    });
}

void CMyMFCRibbonSlider::OnUserChange(wxCommandEvent&)
{
    // Not skipped: the slider event stops here and the command goes once.
    SetPosAll(GetValue());
    wxCommandEvent command(wxEVT_MENU, m_nCommandId);
    command.SetEventObject(this);
    command.SetInt(GetValue());
    wxWindow* pTarget = wxGetTopLevelParent(this);
    if (pTarget) pTarget->GetEventHandler()->ProcessEvent(command);
}

wxRibbonPage* CMyMFCRibbonBar::FindPage(const wxString& strLabel)
{
    for (size_t n = 0; n < GetPageCount(); ++n)
        if (wxRibbonPage* pPage = GetPage(static_cast<int>(n)); pPage && pPage->GetLabel() == strLabel) {
            if (auto* pMine = dynamic_cast<CMyRibbonPage*>(pPage)) pMine->Build();
            return pPage;
        }
    return nullptr;
}

std::vector<wxRibbonPanel*> CMyMFCRibbonBar::GetPanels(wxRibbonPage* pPage)
{
    std::vector<wxRibbonPanel*> apPanels;
    if (auto* pMine = dynamic_cast<CMyRibbonPage*>(pPage)) pMine->Build();
    if (pPage)
        for (wxWindow* pChild : pPage->GetChildren())
            if (auto* pPanel = dynamic_cast<wxRibbonPanel*>(pChild)) apPanels.push_back(pPanel);
    return apPanels;
}
