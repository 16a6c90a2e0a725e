// The ribbon as drawn on a real screen: every element of a command with an
// enabling rule is drawn in the state the update pass gives it (greyed while
// disabled, as it looks when enabled only while a click acts), a disabled
// command's tooltip says why where the program has a reason, and a tooltip
// lies whole on the screen. Runs on a private desktop (PrivateDesktop.h) of
// 1920 x 1080 pixels and reads the pixels the X server shows.
//
// Nothing here depends on the fonts: a label's look is measured as its
// contrast (how much darker than its own background its darkest pixel is),
// and a disabled label is told from an enabled one by comparing that with
// the contrast of labels that are always enabled, measured on the same
// screen.
#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/eventfilter.h>
#include <wx/evtloop.h>
#include <wx/timer.h>
#include <wx/dcclient.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/Options.h"
#include "core/gui/MyRibbonBar.h"
#include "mapwnd/gui/TerravaneWndGui.h"
#include "shell/MainFrame.h"
#include "shell/ModalDialogs.h"
#include "shell/RibbonTable.h"
#include "shell/TerravaneApp.h"
#include "shell/TerravaneView.h"
#include "support/TestSupport.h"
#include "support/Waits.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;

// A pixel's luminance, 0..255.
int Luminance(const wxImage& image, int x, int y)
{
    return (299 * image.GetRed(x, y) + 587 * image.GetGreen(x, y) + 114 * image.GetBlue(x, y)) / 1000;
}

// The most frequent colour of a region: a button's face.
unsigned long Face(const wxImage& image)
{
    std::map<unsigned long, int> mapCount;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            ++mapCount[(static_cast<unsigned long>(image.GetRed(x, y)) << 16) |
                       (static_cast<unsigned long>(image.GetGreen(x, y)) << 8) | image.GetBlue(x, y)];
    if (mapCount.empty()) return 0;
    return std::max_element(mapCount.begin(), mapCount.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; })
        ->first;
}

// How much darker than the region's background (its most frequent colour)
// its darkest pixel is: a label's ink against its face. 0 for no picture.
int Contrast(const wxImage& image)
{
    if (!image.IsOk() || image.GetWidth() <= 0 || image.GetHeight() <= 0) return 0;
    const unsigned long nBack = Face(image);
    const int nBackLum = (299 * static_cast<int>(nBack >> 16) + 587 * static_cast<int>((nBack >> 8) & 0xFF) +
                          114 * static_cast<int>(nBack & 0xFF)) /
                         1000;
    int nDarkest = 255;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            nDarkest = std::min(nDarkest, Luminance(image, x, y));
    return std::max(0, nBackLum - nDarkest);
}

// The part of a window on the screen, as the X server shows it.
wxImage Grab(wxWindow* pWnd, const wxRect& rcClient)
{
    return guitest::GrabScreen(wxRect(pWnd->ClientToScreen(rcClient.GetPosition()), rcClient.GetSize()));
}

// Where a ribbon button draws its label (and drop-down arrow): below the
// icon of a large button, right of the icon of a small one; inset from the
// border that a pressed button has.
wxRect ButtonLabelRect(const wxRect& rc)
{
    constexpr int kLargeIcon = 32, kSmallIcon = 16, kPadding = 2;
    wxRect rcLabel = rc;
    if (rc.height > kLargeIcon + 2 * kPadding + 4) {
        rcLabel.y += kPadding + kLargeIcon + kPadding;
        rcLabel.height = rc.GetBottom() - rcLabel.y;
    } else {
        rcLabel.x += kPadding + kSmallIcon + kPadding;
        rcLabel.width = rc.GetRight() - rcLabel.x;
    }
    rcLabel.Deflate(2);
    return rcLabel;
}

// The label part of a check box: its right end, as wide as its text.
wxRect CheckLabelRect(wxCheckBox* pCheck)
{
    wxClientDC dc(pCheck);
    dc.SetFont(pCheck->GetFont());
    const wxSize sizeText = dc.GetTextExtent(pCheck->GetLabelText());
    const wxSize size = pCheck->GetClientSize();
    const int nWidth = std::min(size.x, sizeText.x + 2);
    return wxRect(size.x - nWidth, 0, nWidth, size.y);
}

// The tooltip windows mapped now.
std::vector<GtkWindow*> ShownToolTipWindows()
{
    std::vector<GtkWindow*> apWindows;
    GList* pList = gtk_window_list_toplevels();
    for (GList* p = pList; p; p = p->next) {
        GtkWindow* pWindow = GTK_WINDOW(p->data);
        if (gtk_widget_get_mapped(GTK_WIDGET(pWindow)) &&
            gtk_window_get_type_hint(pWindow) == GDK_WINDOW_TYPE_HINT_TOOLTIP)
            apWindows.push_back(pWindow);
    }
    g_list_free(pList);
    return apWindows;
}

// The tooltip windows on the screen, as screen rectangles.
std::vector<wxRect> ShownToolTips()
{
    std::vector<wxRect> arc;
    for (GtkWindow* pWindow : ShownToolTipWindows()) {
        GdkWindow* pGdk = gtk_widget_get_window(GTK_WIDGET(pWindow));
        if (!pGdk) continue;
        int x = 0, y = 0;
        gdk_window_get_origin(pGdk, &x, &y);
        arc.emplace_back(x, y, gdk_window_get_width(pGdk), gdk_window_get_height(pGdk));
    }
    return arc;
}

// Waits until every tooltip window shown has gone through a whole frame of
// its own (or is gone): its size and place are then those laid out for the
// text it shows.
bool ToolTipsLaidOut()
{
    struct SWatch {
        GtkWindow* pWindow;
        GdkFrameClock* pClock;
        gulong nHandler;
        bool bDone;
    };
    std::vector<SWatch> aWatches;
    for (GtkWindow* pWindow : ShownToolTipWindows())
        if (GdkFrameClock* pClock = gtk_widget_get_frame_clock(GTK_WIDGET(pWindow)))
            aWatches.push_back({pWindow, pClock, 0, false});
    for (SWatch& w : aWatches) {
        w.nHandler = g_signal_connect(
            w.pClock, "after-paint",
            G_CALLBACK(+[](GdkFrameClock*, gpointer pDone) { *static_cast<bool*>(pDone) = true; }), &w.bDone);
        gdk_frame_clock_request_phase(w.pClock, GDK_FRAME_CLOCK_PHASE_AFTER_PAINT);
    }
    const bool bDone = guitest::RunUntil([&] {
        return std::all_of(aWatches.begin(), aWatches.end(),
                           [](const SWatch& w) { return w.bDone || !gtk_widget_get_mapped(GTK_WIDGET(w.pWindow)); });
    });
    for (const SWatch& w : aWatches)
        g_signal_handler_disconnect(w.pClock, w.nHandler);
    return bDone;
}

// The part of a window that its parents leave visible, in screen
// coordinates: empty for one scrolled out of its parent or of no size (which
// is never painted).
wxRect VisiblePart(wxWindow* pWnd)
{
    wxRect rc = pWnd->GetScreenRect();
    for (wxWindow* p = pWnd->GetParent(); p && !rc.IsEmpty(); p = p->IsTopLevel() ? nullptr : p->GetParent())
        rc.Intersect(wxRect(p->ClientToScreen(wxPoint(0, 0)), p->GetClientSize()));
    return rc;
}

// Notes whether a motion event at a screen point reached a window of the
// program while it lives.
class CMotionSeen : public wxEventFilter {
public:
    explicit CMotionSeen(const wxPoint& pt) : m_pt(pt) { wxEvtHandler::AddFilter(this); }
    ~CMotionSeen() override { wxEvtHandler::RemoveFilter(this); }
    CMotionSeen(const CMotionSeen&) = delete;
    CMotionSeen& operator=(const CMotionSeen&) = delete;
    int FilterEvent(wxEvent& event) override
    {
        if (event.GetEventType() == wxEVT_MOTION)
            if (auto* pWnd = dynamic_cast<wxWindow*>(event.GetEventObject()))
                m_bSeen |= pWnd->ClientToScreen(static_cast<wxMouseEvent&>(event).GetPosition()) == m_pt;
        return Event_Skip;
    }
    bool m_bSeen = false;

private:
    wxPoint m_pt;
};

bool IsElementRow(const SRibbonRow& row)
{
    if (row.nDepth != 2 || row.nId == 0) return false;
    switch (row.eKind) {
    case ERibbonKind::Button:
    case ERibbonKind::SmallButton:
    case ERibbonKind::Hybrid:
    case ERibbonKind::DropDown:
    case ERibbonKind::SmallDropDown:
    case ERibbonKind::Link:
    case ERibbonKind::CheckBox:
    case ERibbonKind::Slider:
    case ERibbonKind::Combo:
        return true;
    default:
        return false;
    }
}

class RibbonStateTest : public guitest::CDesktopProgramTest {
protected:
    void SetUp() override
    {
        CDesktopProgramTest::SetUp();
        if (!m_pFrame) return;
        // The pointer rests on the map, away from the ribbon.
        auto* pMap = dynamic_cast<CTerravaneWndGui*>(m_pFrame->GetView()->GetMap());
        ASSERT_NE(pMap, nullptr);
        MovePointer(pMap->ClientToScreen(wxPoint(600, 400)));
    }

    // Moves the pointer to a screen point and waits until the program has had
    // the move (a move of its own, not merged with the next one).
    void MovePointer(const wxPoint& pt)
    {
        if (wxGetMousePosition() == pt) return; // had already
        const CMotionSeen seen(pt);
        m_sim.MouseMove(pt);
        EXPECT_TRUE(guitest::RunUntil([&] { return seen.m_bSeen; }))
            << "the pointer's move to " << pt.x << "," << pt.y << " did not reach the program";
    }

    // The tab that holds pWnd shown, its states taken from the commands and
    // painted (a tab already shown is as Settle left it).
    void ShowPageOf(wxWindow* pWnd)
    {
        for (wxWindow* p = pWnd; p; p = p->GetParent())
            if (auto* pPage = dynamic_cast<wxRibbonPage*>(p)) {
                if (m_pFrame->GetRibbonBar()->GetActivePage() != m_pFrame->GetRibbonBar()->GetPageNumber(pPage)) {
                    m_pFrame->GetRibbonBar()->SetActivePage(pPage);
                    Settle();
                }
                break;
            }
    }

    // Runs the update pass (the program runs it from idle time, at most every
    // 200 ms) and waits until the ribbon has painted after it: every ribbon
    // window of the tab shown (a control of the toolkit's in one is drawn in
    // the same pass as the window it stands in).
    void Settle()
    {
        wxTheApp->ProcessPendingEvents();
        m_pFrame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        wxRibbonBar* pRibbon = m_pFrame->GetRibbonBar();
        std::vector<std::unique_ptr<tvtest::CPaintCounter>> apPaints;
        const auto count = [&](wxWindow* pWnd) {
            if (dynamic_cast<wxRibbonControl*>(pWnd) && pWnd->IsShownOnScreen() && !VisiblePart(pWnd).IsEmpty())
                apPaints.push_back(std::make_unique<tvtest::CPaintCounter>(pWnd));
        };
        count(pRibbon);
        ForEachDescendant(pRibbon, count);
        pRibbon->Refresh();
        pRibbon->Update();
        EXPECT_TRUE(guitest::RunUntil([&] {
            return std::all_of(apPaints.begin(), apPaints.end(), [](const auto& p) { return p->GetCount() > 0; });
        })) << "the ribbon did not paint";
    }

    // Every element of a command that has an enabling rule (or that cannot
    // be used in this installation), with its row.
    std::vector<std::pair<const SRibbonRow*, CMainFrame::SElement>> RuledElements()
    {
        std::vector<std::pair<const SRibbonRow*, CMainFrame::SElement>> a;
        std::set<int> setSeen;
        for (const SRibbonRow& row : GetRibbonTable()) {
            if (!IsElementRow(row) || !setSeen.insert(row.nId).second) continue;
            const SCommand* pCommand = m_pFrame->GetCommands().Find(row.nId);
            const bool bRule = pCommand && pCommand->fnEnable;
            if (!bRule && m_pFrame->GetUnavailableText(row.nId).empty()) continue;
            for (const CMainFrame::SElement& e : m_pFrame->FindElements(row.nId)) {
                if (e.pToolBar || e.bBuiltIn) continue; // quick-access buttons: the toolkit's own tools
                if (e.pButtonBar && !e.pButtonBar->GetItemById(row.nId)) continue; // hidden (update button)
                a.emplace_back(e.pRow ? e.pRow : &row, e);
            }
        }
        return a;
    }

    // The contrasts of labels that are always enabled: a ribbon button's
    // ("Appearance" on the Home tab) and a text of the toolkit's (the
    // "Zoom:" label beside it).
    void MeasureReferences()
    {
        Settle();
        for (const CMainFrame::SElement& e : m_pFrame->FindElements(334))
            if (e.pButtonBar && e.pButtonBar->GetItemById(334)) {
                ShowPageOf(e.pButtonBar);
                m_nButtonRef = Contrast(Grab(e.pButtonBar, ButtonLabelRect(e.pButtonBar->GetItemRect(334))));
                break;
            }
        wxRibbonPanel* pPanel = m_pFrame->GetRibbonBar()->FindPanel("Home", "Projection");
        ASSERT_NE(pPanel, nullptr);
        ForEachDescendant(pPanel, [&](wxWindow* pWnd) {
            if (auto* pText = dynamic_cast<wxStaticText*>(pWnd); pText && pText->GetLabel() == "Zoom:")
                m_nTextRef = Contrast(Grab(pText, wxRect(pText->GetClientSize())));
        });
        std::cout << "Label contrast of enabled references: button " << m_nButtonRef << ", text " << m_nTextRef
                  << std::endl;
        ASSERT_GT(m_nButtonRef, 60) << "the reference button's label was not found on the screen";
        ASSERT_GT(m_nTextRef, 60) << "the reference text was not found on the screen";
    }

    struct SDrawn {
        std::string strWhat; // element and part
        int nContrast = -1;  // -1: not measured by pixels (the toolkit's sensitivity)
        bool bLooksEnabled = false;
    };

    // How each part of an element looks on the screen.
    std::vector<SDrawn> Measure(const SRibbonRow& row, const CMainFrame::SElement& e)
    {
        std::vector<SDrawn> a;
        const std::string strName = std::to_string(row.nId) + " \"" + row.pszLabel + "\"";
        auto judge = [](int nContrast, int nRef) { return 2 * nContrast >= nRef; };
        if (e.pButtonBar) {
            ShowPageOf(e.pButtonBar);
            const int n = Contrast(Grab(e.pButtonBar, ButtonLabelRect(e.pButtonBar->GetItemRect(row.nId))));
            a.push_back({strName, n, judge(n, m_nButtonRef)});
            return a;
        }
        if (!e.pWnd) return a;
        ShowPageOf(e.pWnd);
        if (auto* pCheck = dynamic_cast<wxCheckBox*>(e.pWnd)) {
            const int n = Contrast(Grab(pCheck, CheckLabelRect(pCheck)));
            a.push_back({strName, n, judge(n, m_nTextRef)});
            return a;
        }
        // A slider or a combo box: the toolkit draws its own state; its label
        // in front is a text of its own.
        a.push_back({strName + " control", -1, gtk_widget_is_sensitive(e.pWnd->GetHandle()) != FALSE});
        if (wxSizer* pLine = e.pWnd->GetContainingSizer())
            for (wxSizerItem* pItem : pLine->GetChildren())
                if (auto* pText = dynamic_cast<wxStaticText*>(pItem->GetWindow())) {
                    const int n = Contrast(Grab(pText, wxRect(pText->GetClientSize())));
                    a.push_back({strName + " label", n, judge(n, m_nTextRef)});
                }
        return a;
    }

    // Sets the options to a state of the layers and lets the ribbon follow.
    void SetLayers(bool bOn)
    {
        COptions& o = wxGetApp().m_options;
        o.m_map.nProjection = bOn ? 0 : 1;
        o.m_standard.bClock = o.m_standard.bGreyline = o.m_standard.bLocator = o.m_standard.bMoon = bOn;
        o.m_standard.bPrefixes = o.m_standard.bAurora = o.m_standard.bSatellites = bOn;
        o.m_stations.bEnable = o.m_mouse.bEnable = o.m_space.bEnable = o.m_locator.bShowTrack = bOn;
        m_pFrame->RebuildProjectionPanel();
        Settle();
    }

    // The elements whose look differs from their command's state; prints
    // each element's figures.
    int CountMismatches(const char* pszState, std::ostringstream& report)
    {
        int nMismatches = 0, nParts = 0;
        for (const auto& [pRow, e] : RuledElements()) {
            const bool bEnabled = m_pFrame->GetCommands().IsEnabled(pRow->nId);
            for (const SDrawn& d : Measure(*pRow, e)) {
                ++nParts;
                const bool bMatch = d.bLooksEnabled == bEnabled;
                if (!bMatch) {
                    ++nMismatches;
                    report << "  " << pszState << ": " << d.strWhat << " is " << (bEnabled ? "enabled" : "disabled")
                           << " but drawn " << (d.bLooksEnabled ? "enabled" : "disabled") << " (contrast "
                           << d.nContrast << ")\n";
                }
            }
        }
        std::cout << pszState << ": " << nParts << " element parts of ruled commands, " << nMismatches
                  << " drawn in another state than the update pass gives" << std::endl;
        return nMismatches;
    }

    int m_nButtonRef = 0;
    int m_nTextRef = 0;
    wxUIActionSimulator m_sim;
};

} // namespace

// Every element of a command with an enabling rule, with the layers on and
// with them off, is drawn in its command's state: its label greyed while the
// command is disabled and drawn as an enabled label's while it is enabled.
TEST_F(RibbonStateTest, EveryRuledElementIsDrawnInTheStateTheUpdatePassGives)
{
    if (!guitest::IsOnPrivateDesktop()) return guitest::RunOnPrivateDesktop(kScreenWidth, kScreenHeight);
    MeasureReferences();
    std::ostringstream report;
    SetLayers(true);
    int nMismatches = CountMismatches("layers on, flat map", report);
    SetLayers(false);
    nMismatches += CountMismatches("layers off, great-circle map", report);
    std::cout << report.str();
    EXPECT_EQ(nMismatches, 0) << report.str();
}

// With the satellites off, the Satellite tab's "Main...", "Other..." and
// "Select Data Set" (and the rest of the tab's satellite commands) are drawn
// greyed, as light as a greyed check box beside them, and much lighter than
// when the satellites are on; their tooltip says why.
TEST_F(RibbonStateTest, SatelliteCommandsAreGreyedAndSayWhyWhileSatellitesAreOff)
{
    if (!guitest::IsOnPrivateDesktop()) return guitest::RunOnPrivateDesktop(kScreenWidth, kScreenHeight);
    COptions& o = wxGetApp().m_options;
    auto buttonOf = [&](int nId) {
        for (const CMainFrame::SElement& e : m_pFrame->FindElements(nId))
            if (e.pButtonBar && e.pButtonBar->GetItemById(nId)) return e.pButtonBar;
        return static_cast<wxRibbonButtonBar*>(nullptr);
    };
    auto contrastOf = [&](int nId) {
        wxRibbonButtonBar* pBar = buttonOf(nId);
        ShowPageOf(pBar);
        return Contrast(Grab(pBar, ButtonLabelRect(pBar->GetItemRect(nId))));
    };
    wxCheckBox* pIcon = nullptr;
    for (const CMainFrame::SElement& e : m_pFrame->FindElements(32941))
        if (auto* p = dynamic_cast<wxCheckBox*>(e.pWnd)) pIcon = p;
    ASSERT_NE(pIcon, nullptr);

    std::map<int, int> mapOn, mapOff;
    o.m_standard.bSatellites = true;
    Settle();
    for (int nId : {32934, 388, 389, 32940}) {
        ASSERT_NE(buttonOf(nId), nullptr) << nId;
        ASSERT_TRUE(m_pFrame->GetCommands().IsEnabled(nId)) << nId;
        mapOn[nId] = contrastOf(nId);
    }
    o.m_standard.bSatellites = false;
    Settle();
    // The tab as the user sees it, for a look.
    wxRibbonBar* pRibbon = m_pFrame->GetRibbonBar();
    guitest::GrabScreen(wxRect(pRibbon->GetScreenPosition(), pRibbon->GetSize()))
        .SaveFile(wxString((tvtest::OutputDir() / "ribbon-satellites-off.png").string()), wxBITMAP_TYPE_PNG);
    const int nCheckOff = Contrast(Grab(pIcon, CheckLabelRect(pIcon)));
    for (int nId : {32934, 388, 389, 32940}) {
        EXPECT_FALSE(m_pFrame->GetCommands().IsEnabled(nId)) << nId;
        mapOff[nId] = contrastOf(nId);
        std::cout << nId << ": label contrast " << mapOn[nId] << " with the satellites on, " << mapOff[nId]
                  << " off (the greyed check box \"Icon\": " << nCheckOff << ")" << std::endl;
        EXPECT_LT(2 * mapOff[nId], mapOn[nId]) << nId << " is not greyed while disabled";
        EXPECT_LT(mapOff[nId], nCheckOff + 40) << nId << " is darker than the greyed check box beside it";
    }

    // The tooltip of a greyed button says why, when the pointer is on it.
    for (int nId : {32934, 389}) {
        wxRibbonButtonBar* pBar = buttonOf(nId);
        const wxRect rc = pBar->GetItemRect(nId);
        const wxPoint pt = pBar->ClientToScreen(wxPoint(rc.x + rc.width / 2, rc.y + rc.height / 3));
        MovePointer(pt - wxPoint(4, 0));
        MovePointer(pt);
        EXPECT_TRUE(guitest::RunUntil([&] { return !ShownToolTips().empty(); })) << nId << ": no tooltip";
        const std::string strTip = pBar->GetToolTipText().utf8_string();
        std::cout << nId << " tooltip: " << strTip << std::endl;
        EXPECT_NE(strTip.find("atellite"), std::string::npos) << nId << ": " << strTip;
        EXPECT_EQ(strTip, m_pFrame->GetToolTipNow(nId, "")) << nId;
    }
    // The check boxes beside them too.
    EXPECT_EQ(pIcon->GetToolTipText().utf8_string(), m_pFrame->GetToolTipNow(32941, ""));
    EXPECT_NE(pIcon->GetToolTipText().Find("atellite"), wxNOT_FOUND) << pIcon->GetToolTipText();

    // Shown again, they act and their tooltips are their own.
    o.m_standard.bSatellites = true;
    Settle();
    EXPECT_EQ(pIcon->GetToolTipText(), "Show the satellite icon");
}

// The tooltip of Home > Online > "Help" (no web address in this program
// folder: a long text) lies whole on the 1920-pixel screen, also when the
// pointer comes to it from "Donate" beside it while that one's tooltip is
// up; so does every tooltip met on the way across the Home tab.
TEST_F(RibbonStateTest, ATooltipLiesWholeOnTheScreen)
{
    if (!guitest::IsOnPrivateDesktop()) return guitest::RunOnPrivateDesktop(kScreenWidth, kScreenHeight);
    wxRibbonButtonBar* pBar = nullptr;
    for (const CMainFrame::SElement& e : m_pFrame->FindElements(360))
        if (e.pButtonBar && e.pButtonBar->GetItemById(360) && e.pButtonBar->GetItemById(32922)) pBar = e.pButtonBar;
    ASSERT_NE(pBar, nullptr);
    ShowPageOf(pBar);
    const wxRect rcScreen(0, 0, kScreenWidth, kScreenHeight);
    auto centre = [&](int nId) {
        const wxRect rc = pBar->GetItemRect(nId);
        return pBar->ClientToScreen(wxPoint(rc.x + rc.width / 2, rc.y + rc.height / 3));
    };
    int nChecked = 0;
    std::ostringstream report;
    auto checkTips = [&](const char* pszWhere) {
        for (const wxRect& rc : ShownToolTips()) {
            ++nChecked;
            if (!rcScreen.Contains(rc))
                report << pszWhere << ": tooltip at " << rc.x << "," << rc.y << " " << rc.width << "x" << rc.height
                       << " (\"" << pBar->GetToolTipText() << "\")\n";
        }
    };

    // The pointer rests on the map until no tooltip is up.
    auto away = [&] {
        MovePointer(wxPoint(kScreenWidth / 2, kScreenHeight - 200));
        EXPECT_TRUE(guitest::RunUntil([&] { return ShownToolTips().empty(); }));
    };
    // The pointer on a button until its own tooltip is up (the bar's text is
    // the button's and a tooltip window is mapped), then until the tooltip
    // is laid out for that text. A hand at rest moves a little while none
    // comes (guitest::RestUntilToolTip).
    auto hoverOn = [&](wxRibbonButtonBar* pOn, int nId, wxPoint pt) {
        MovePointer(pt);
        MovePointer(pt + wxPoint(1, 0));
        int nMoves = 0;
        const bool bUp = guitest::RestUntilToolTip(
            pt,
            [&] {
                return !ShownToolTips().empty() &&
                       pOn->GetToolTipText().utf8_string() ==
                           m_pFrame->GetToolTipNow(nId, pOn->GetToolTipText().utf8_string());
            },
            [] { return !ShownToolTips().empty(); }, [&](const wxPoint& ptTo) { MovePointer(ptTo); }, &nMoves);
        if (nMoves > 0) std::cout << nId << ": its tooltip came after " << nMoves << " small moves" << std::endl;
        EXPECT_TRUE(ToolTipsLaidOut()) << "a tooltip was not laid out";
        return bUp;
    };
    auto hover = [&](int nId, wxPoint pt) { return hoverOn(pBar, nId, pt); };

    // From "Donate" (its tooltip up, placed for its own text) to "Help"
    // beside it, as a hand moves.
    away();
    ASSERT_TRUE(hover(32922, centre(32922))) << "no tooltip on Donate";
    checkTips("on Donate");
    const wxPoint ptFrom = centre(32922), ptTo = centre(360);
    for (int x = ptFrom.x; x <= ptTo.x; x += 4)
        MovePointer(wxPoint(x, ptFrom.y));
    EXPECT_TRUE(hover(360, ptTo)) << "the tooltip of Help did not come up: " << pBar->GetToolTipText();
    checkTips("from Donate to Help");

    // Straight onto "Help".
    away();
    EXPECT_TRUE(hover(360, ptTo)) << "no tooltip on Help";
    checkTips("onto Help");

    // Every button of the Home tab, left to right.
    away();
    // Each is checked once its own tooltip is up (a loaded machine may be
    // slow to show it).
    struct SButton {
        wxRibbonButtonBar* pOn;
        int nId;
        wxPoint pt;
    };
    std::vector<SButton> aButtons;
    ForEachDescendant(pBar->GetParent()->GetParent(), [&](wxWindow* pWnd) {
        auto* pOther = dynamic_cast<wxRibbonButtonBar*>(pWnd);
        if (!pOther) return;
        for (size_t n = 0; n < pOther->GetButtonCount(); ++n) {
            const int nId = pOther->GetItemId(pOther->GetItem(n));
            const wxRect rc = pOther->GetItemRect(nId);
            aButtons.push_back(
                {pOther, nId, pOther->ClientToScreen(wxPoint(rc.x + rc.width / 2, rc.y + rc.height / 3))});
        }
    });
    std::sort(aButtons.begin(), aButtons.end(), [](const auto& a, const auto& b) { return a.pt.x < b.pt.x; });
    for (const SButton& b : aButtons) {
        // From the map each time: a tooltip shown in passing from one bar to
        // the next may be skipped by the toolkit on a loaded machine.
        away();
        // What is checked is where a tooltip lies, not that each comes: one
        // that did not come in time is said and the count below decides.
        if (!hoverOn(b.pOn, b.nId, b.pt)) std::cout << "no tooltip on " << b.nId << " within the wait" << std::endl;
        checkTips(("on " + std::to_string(b.nId)).c_str());
    }
    std::cout << nChecked << " tooltip sightings checked" << std::endl;
    EXPECT_GT(nChecked, 10);
    EXPECT_TRUE(report.str().empty()) << report.str();
}

// A button that opens a dialog (Home > Appearance, Clock > Timezone) is not
// left highlighted once the dialog is closed with the pointer away from it,
// by a real click on the dialog's Cancel button or by a real Escape: read
// from the screen, its face is that of the buttons beside it again. (The
// frame takes no pointer events while the dialog is up, so it never hears
// that the pointer left the button.)
TEST_F(RibbonStateTest, AButtonIsDrawnInItsOwnStateAfterTheDialogItOpenedCloses)
{
    if (!guitest::IsOnPrivateDesktop()) return guitest::RunOnPrivateDesktop(kScreenWidth, kScreenHeight);
    struct {
        int nId;
        const char* pszName;
        bool bEscape; // closed by Escape (else by a click on Cancel)
    } const cases[] = {{334, "Appearance", false}, {327, "Timezone", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        wxRibbonButtonBar* pBar = nullptr;
        for (const CMainFrame::SElement& e : m_pFrame->FindElements(c.nId))
            if (!pBar && e.pButtonBar && e.pButtonBar->GetItemById(c.nId)) pBar = e.pButtonBar;
        ASSERT_NE(pBar, nullptr);
        ShowPageOf(pBar);
        auto face = [&](int nId) { return Face(Grab(pBar, pBar->GetItemRect(nId))); };
        std::map<int, unsigned long> mapBefore; // every button of the bar, the pointer away
        for (size_t n = 0; n < pBar->GetButtonCount(); ++n)
            if (const int nId = pBar->GetItemId(pBar->GetItem(n)); nId != c.nId) mapBefore[nId] = face(nId);
        ASSERT_FALSE(mapBefore.empty());
        const unsigned long nPlain = face(c.nId);
        bool bAsANeighbour = false;
        for (const auto& [nId, nFace] : mapBefore)
            bAsANeighbour |= nFace == nPlain;
        ASSERT_TRUE(bAsANeighbour) << "drawn apart from every neighbour before the click";

        // The pointer on the button highlights it.
        const wxRect rc = pBar->GetItemRect(c.nId);
        const wxPoint ptButton = pBar->ClientToScreen(wxPoint(rc.x + rc.width / 2, rc.y + rc.height / 3));
        MovePointer(ptButton - wxPoint(4, 0));
        MovePointer(ptButton);
        ASSERT_TRUE(guitest::RunUntil([&] { return face(c.nId) != nPlain; })) << "no highlight under the pointer";
        // Its tooltip comes up, as for a person who waits before the click.
        MovePointer(ptButton + wxPoint(1, 0));
        ASSERT_TRUE(guitest::RunUntil([&] { return !ShownToolTips().empty(); })) << "no tooltip under the pointer";

        // Clicked, the dialog comes (its own loop runs inside this test's
        // loop, which ends once the dialog closed); once it has the keyboard,
        // the pointer goes to it, and it is closed. Ended from here should it
        // not have come and gone within the limit of what must come.
        std::string strTitle;
        bool bActed = false, bOpened = false, bTipWithDialog = false;
        int nActiveTicks = 0;
        wxGUIEventLoop loop;
        wxTimer poll;
        const auto tClick = std::chrono::steady_clock::now();
        poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            wxDialog* pDialog = CModalDialogs::Get().Innermost();
            const bool bLate = guitest::MsSince(tClick) > tvtest::kMustComeMs;
            if (pDialog && bLate) {
                pDialog->EndModal(wxID_CANCEL);
                return;
            }
            if (!pDialog && (bOpened || bLate)) {
                if (loop.IsRunning()) loop.Exit();
                return;
            }
            if (!pDialog || bActed || !pDialog->IsActive()) return;
            // No tooltip over the ribbon while the dialog has the keyboard
            // and the pointer still rests on the button (a few ticks).
            bTipWithDialog |= !ShownToolTips().empty();
            if (++nActiveTicks < 6) return;
            bOpened = bActed = true;
            strTitle = pDialog->GetTitle().utf8_string();
            wxWindow* pCancel = pDialog->FindWindow(wxID_CANCEL);
            const wxRect rcTo = pCancel ? pCancel->GetScreenRect() : pDialog->GetScreenRect();
            m_sim.MouseMove(rcTo.GetPosition() + rcTo.GetSize() / 2);
            if (c.bEscape || !pCancel)
                m_sim.Char(WXK_ESCAPE);
            else
                m_sim.MouseClick();
        });
        m_sim.MouseClick();
        poll.Start(50);
        loop.Run();
        poll.Stop();
        ASSERT_TRUE(bActed) << "no dialog opened";
        EXPECT_FALSE(bTipWithDialog) << "the button's tooltip stayed up over the ribbon while its dialog was open";
        ASSERT_EQ(CModalDialogs::Get().Innermost(), nullptr) << "the dialog did not close";
        std::cout << c.pszName << ": the dialog \"" << strTitle << "\" was closed by "
                  << (c.bEscape ? "Escape" : "a click on Cancel") << std::endl;
        EXPECT_FALSE(pBar->GetScreenRect().Contains(wxGetMousePosition())) << "the pointer stayed on the ribbon";
        pBar->Update();
        EXPECT_TRUE(guitest::RunUntil([&] { return face(c.nId) == nPlain; }))
            << "still highlighted: face " << std::hex << face(c.nId) << ", its neighbours' " << nPlain;
        for (const auto& [nId, nFace] : mapBefore)
            EXPECT_EQ(face(nId), nFace) << nId;
        MovePointer(pBar->ClientToScreen(wxPoint(0, 0)) + wxPoint(0, pBar->GetSize().y + 200));
    }
}
