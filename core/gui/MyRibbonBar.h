#pragma once
// Ribbon extensions of the main frame: the ribbon bar with panel lookup by
// name, the layout button texts, a taller bar and no minimising by
// double-click in full screen; and the slider whose copies with the same
// command id always move together.
#include <wx/ribbon/art.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/ribbon/page.h>
#include <wx/ribbon/panel.h>
#include <wx/slider.h>
#include <wx/toolbar.h>

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

// A ribbon window whose default colours and font are the first such
// window's. wx asks GTK for them (a style lookup of the widget, about half a
// millisecond) each time a drawing context is made on a window that has none
// of its own: three times per context, and the ribbon makes a context for
// every button it adds, every measurement and every paint. All ribbon windows
// of a kind share one widget type and place in the style tree, so the answer
// is the same for all; it is asked again after a change of the system's
// colours or theme.
namespace ribbon_detail {
// Moves on with each change of the system's colours or theme.
inline unsigned g_nThemeEpoch = 0;
} // namespace ribbon_detail

template <class TBase>
class CSharedAttributes : public TBase {
public:
    using TBase::TBase;
    wxVisualAttributes GetDefaultAttributes() const override
    {
        SCache& cache = Cache();
        if (cache.nEpoch != ribbon_detail::g_nThemeEpoch) {
            cache.attr = TBase::GetDefaultAttributes();
            cache.nEpoch = ribbon_detail::g_nThemeEpoch;
        }
        return cache.attr;
    }

private:
    struct SCache {
        wxVisualAttributes attr;
        unsigned nEpoch = ~0u;
    };
    static SCache& Cache()
    {
        static SCache cache;
        return cache;
    }
};

// Every ribbon window kind asks GTK again on its next use.
inline void ForgetRibbonAttributes()
{
    ++ribbon_detail::g_nThemeEpoch;
}

class CMyRibbonPanel : public CSharedAttributes<wxRibbonPanel> {
public:
    using CSharedAttributes::CSharedAttributes;
};

// What a ribbon button's tooltip says in the button's present state; the
// top-level window that holds the ribbon answers (a disabled command says
// why). strHelp is the text the button was made with.
class IRibbonToolTips {
public:
    virtual ~IRibbonToolTips() = default;
    virtual wxString GetButtonToolTip(int nId, const wxString& strHelp) const = 0;
};

// Runs the command of a click on a button of the ribbon or the quick-access
// bar with the tooltips of the clicked window held off: a dialog or a menu
// the command opens has its own loop, during which the frame takes no pointer
// events, and a tooltip up (or one set while the command runs) would stay
// drawn over the ribbon, above the dialog. fnDrop takes the window's
// tooltips away before the command and fnRestore gives them back after it;
// bHeld is true while it runs (the window sets no tooltip then). A click
// whose command runs inside another's only runs its command.
void RunClickCommand(bool& bHeld, const std::function<void()>& fnDrop, const std::function<void()>& fnCommand,
                     const std::function<void()>& fnRestore);

// A button bar whose tooltips come from the window that holds the ribbon
// (IRibbonToolTips) and lie whole on the screen.
class CMyRibbonButtonBar : public CSharedAttributes<wxRibbonButtonBar> {
public:
    explicit CMyRibbonButtonBar(wxWindow* pParent);
    // The button at a point of the bar, or wxID_NONE.
    int GetButtonAt(const wxPoint& pt) const;
    // Highlights the button under the pointer as it is now, and no other.
    void FollowPointer();

protected:
    void DoSetToolTipText(const wxString& strHelp) override;

private:
    wxPoint m_ptPointer{-1, -1};
    bool m_bCommandRunning = false; // a click's command (and its dialog) runs
};

// The quick-access bar: its tools' tooltips are held off while a click's
// command runs (RunClickCommand).
class CMyQuickAccessBar : public wxToolBar {
public:
    CMyQuickAccessBar(wxWindow* pParent, wxWindowID nId, long nStyle, const wxString& strName);
    bool OnLeftClick(int nId, bool bToggleDown) override;

private:
    bool m_bCommandRunning = false;
};

// Keeps the toolkit's tooltip windows made so far whole on their monitor,
// from now on (moved back onto it after a change of size). Cheap to call
// again.
void KeepToolTipsOnScreen();

// The ribbon's look with two additions: a button whose command is ticked
// shows pressed (whatever its kind: plain, drop-down or hybrid), and a
// disabled button greys its label as well as its icon.
class CMyRibbonArtProvider : public wxRibbonAUIArtProvider {
public:
    wxRibbonArtProvider* Clone() const override;
    void DrawButtonBarButton(wxDC& dc, wxWindow* pWnd, const wxRect& rect, wxRibbonButtonKind eKind, long nState,
                             const wxString& strLabel, const wxBitmap& bmpLarge, const wxBitmap& bmpSmall) override;
    // A panel is at least as wide as its label (a panel with one small
    // button would otherwise cut its name).
    wxSize GetPanelSize(wxDC& dc, const wxRibbonPanel* pWnd, wxSize sizeClient, wxPoint* pClientOffset) override;
    // The state a button was last drawn in (its label as shown), for
    // checking what the user sees; -1 when it has not been drawn.
    long GetDrawnState(const wxString& strLabel) const;
    // The state the look turns a button state into before drawing it.
    static long ShownState(wxRibbonButtonKind eKind, long nState);

private:
    // The colour of a disabled button's label.
    wxColour GreyedLabelColour() const;

    std::map<wxString, long> m_mapDrawn;
};

// A ribbon page that lays its panels out only while it can be seen: the bar
// lays every page out on each Realize and each change of its size, and only
// one page is shown. A hidden page measures its controls (the bar's height
// needs them) and is laid out, as a Realize does, when it is shown.
//
// A page may also make its panels only when they are first needed: given a
// builder, it runs it once, just before the page is first seen (laid out or
// shown as the bar's current page) or when Build is called (a lookup of its
// panels or elements).
class CMyRibbonPage : public CSharedAttributes<wxRibbonPage> {
public:
    using CSharedAttributes::CSharedAttributes;
    bool Realize() override;
    bool Layout() override;
    bool Show(bool bShow = true) override;
    // Whether the page waits to be laid out until it is shown.
    bool IsLayoutPending() const { return m_bLayoutPending; }

    // The panels are made by fnBuild when first needed (the page is then
    // laid out when shown).
    void SetBuilder(std::function<void()> fnBuild);
    bool IsBuilt() const { return !m_fnBuild; }
    // Makes the panels now if they wait; a hidden page then measures them.
    void Build();

private:
    // The bar's current page, or shown.
    bool IsSeen();
    // Runs the builder once.
    void MakePanels();
    bool RealizeHidden();
    bool m_bLayoutPending = false;
    std::function<void()> m_fnBuild;
};

class CMyMFCRibbonBar : public CSharedAttributes<wxRibbonBar> {
public:
    CMyMFCRibbonBar(wxWindow* pParent, wxWindowID nId, long nStyle);

    // The first panel named strPanel in a tab named strCategory (case
    // ignored); later tabs of the same name are searched too. Null if none.
    wxRibbonPanel* FindPanel(const wxString& strCategory, const wxString& strPanel) const;

    // Buttons 348..352 of View/"Layout" get the five layout titles; a title
    // that is empty after trimming blanks shows its number ("1".."5"), any
    // other title shows as stored. Then the ribbon is laid out again, unless
    // bRealize is false (the caller lays it out once, after more changes).
    void SetLayoutButtonTexts(const std::array<std::string, 5>& astrTitles, bool bRealize = true);

    // Hidden (full screen), the bar hears nothing of the pointer, also not
    // that it left a panel or a button: shown again, its tabs, panels and
    // buttons start at rest, as after the pointer left them.
    bool Show(bool bShow = true) override;

    // Asked on every double-click: while it returns true (full screen) the
    // double-click does not minimise or restore the ribbon.
    void SetFullScreenQuery(std::function<bool()> fnIsFullScreen) { m_fnIsFullScreen = std::move(fnIsFullScreen); }

    // The first tab labelled exactly strLabel, or null. The tabs looked up
    // here and in FindPanel and GetPanels have their panels made.
    wxRibbonPage* FindPage(const wxString& strLabel);
    // The panels of a tab, in order.
    static std::vector<wxRibbonPanel*> GetPanels(wxRibbonPage* pPage);

    // The text a layout button shows for a stored title (button n = 1..5).
    static wxString LayoutButtonText(const std::string& strTitle, int n);

protected:
    wxSize DoGetBestSize() const override;

private:
    void OnDoubleClick(wxMouseEvent& event);

    std::function<bool()> m_fnIsFullScreen;
};

// A ribbon slider. A change by the user moves every other CMyMFCRibbonSlider
// of the same ribbon bar that has the same command id to the same position,
// and then sends the slider's command (a menu event with its id) once.
class CMyMFCRibbonSlider : public wxSlider {
public:
    // nCommandId is the command the slider sends (window ids stay below
    // 32767, command ids need not).
    CMyMFCRibbonSlider(wxWindow* pParent, int nCommandId, int nMin, int nMax, int nWidth);
    int GetCommandId() const { return m_nCommandId; }

    // Sets the position here and on every copy (no command is sent).
    void SetPosAll(int nPos);

private:
    void OnUserChange(wxCommandEvent& event);

    int m_nCommandId;
};

// Calls fn for every window below pRoot (depth first).
void ForEachDescendant(wxWindow* pRoot, const std::function<void(wxWindow*)>& fn);
