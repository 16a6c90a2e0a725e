// The program as a user meets it on a desktop with a window manager: real
// clicks, wheel turns and keys through the X server's test extension, on a
// private X server with openbox (each test runs again there in a child
// process, see PrivateDesktop.h).
#include <gtest/gtest.h>

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/menu.h>
#include <wx/uiaction.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/Options.h"
#include "core/ZoomSteps.h"
#include "core/gui/MyRibbonBar.h"
#include "mapwnd/MapViewport.h"
#include "mapwnd/gui/TerravaneWndGui.h"
#include "shell/MainFrame.h"
#include "shell/ModalDialogs.h"
#include "shell/RibbonTable.h"
#include "shell/TerravaneApp.h"
#include "shell/TerravaneView.h"
#include "support/ChildProcess.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/PrivateDesktop.h"

namespace {

class DesktopTest : public guitest::CDesktopProgramTest {
protected:
    void SetUp() override
    {
        // Maximised by the window manager, laid out and painted once.
        CDesktopProgramTest::SetUp();
        if (!m_pFrame) return;
        m_pMap = dynamic_cast<CTerravaneWndGui*>(m_pFrame->GetView()->GetMap());
        ASSERT_NE(m_pMap, nullptr);
    }

    // A point of the map window on the screen.
    wxPoint OnMap(int x, int y) const { return m_pMap->ClientToScreen(wxPoint(x, y)); }

    // Moves the pointer to (x, y) of the map and runs the event loop until
    // the map has had the motion there: what the X server sent it before
    // has been handled then.
    bool MoveOnMap(int x, int y)
    {
        // (A move to where the pointer is sends nothing.)
        if (wxGetMousePosition() == OnMap(x, y) && !MoveOnMap(x + 1, y)) return false;
        bool bThere = false;
        auto onMotion = [&](wxMouseEvent& e) {
            bThere |= e.GetPosition() == wxPoint(x, y);
            e.Skip();
        };
        m_pMap->Bind(wxEVT_MOTION, onMotion);
        const bool bOk = m_sim.MouseMove(OnMap(x, y)) && guitest::RunUntil([&] { return bThere; });
        m_pMap->Unbind(wxEVT_MOTION, onMotion);
        return bOk;
    }

    // Shows the ribbon tab that holds pWnd and waits until pWnd has been
    // painted there (after the layout that placed it, so a real click finds
    // it where it stands).
    void ShowPageOf(wxWindow* pWnd)
    {
        for (wxWindow* p = pWnd; p; p = p->GetParent())
            if (auto* pPage = dynamic_cast<wxRibbonPage*>(p)) {
                m_pFrame->GetRibbonBar()->SetActivePage(pPage);
                break;
            }
        tvtest::PaintNow(pWnd);
    }

    CTerravaneWndGui* m_pMap = nullptr;
    wxUIActionSimulator m_sim;
};

// A loaded machine: one busy process per core, each ending by itself after
// two minutes should the test not stop it first.
class CBusyMachine {
public:
    CBusyMachine()
    {
        for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i) {
            auto pLoop = std::make_unique<tvtest::CChildProcess>();
            if (pLoop->Start({"/usr/bin/timeout", "120", "/bin/sh", "-c", "while :; do :; done"}))
                m_apLoops.push_back(std::move(pLoop));
        }
    }
    size_t GetCount() const { return m_apLoops.size(); }

private:
    std::vector<std::unique_ptr<tvtest::CChildProcess>> m_apLoops;
};

// The pop-up menus on the screen: each one's item texts, and where each item
// is on the screen (its middle).
struct SOpenMenu {
    std::vector<std::string> astrItems;
    std::vector<wxPoint> aptItems;
    bool Has(const std::string& str) const
    {
        return std::find(astrItems.begin(), astrItems.end(), str) != astrItems.end();
    }
};

std::vector<SOpenMenu> OpenMenus()
{
    std::vector<SOpenMenu> aMenus;
    GList* pList = gtk_window_list_toplevels();
    for (GList* p = pList; p; p = p->next) {
        GtkWindow* pWindow = GTK_WINDOW(p->data);
        if (gtk_window_get_window_type(pWindow) != GTK_WINDOW_POPUP || !gtk_widget_get_mapped(GTK_WIDGET(pWindow)))
            continue;
        GtkWidget* pChild = gtk_bin_get_child(GTK_BIN(pWindow));
        if (!pChild || !GTK_IS_MENU(pChild)) continue;
        SOpenMenu menu;
        GList* pItems = gtk_container_get_children(GTK_CONTAINER(pChild));
        for (GList* q = pItems; q; q = q->next) {
            if (!GTK_IS_MENU_ITEM(q->data) || GTK_IS_SEPARATOR_MENU_ITEM(q->data)) continue;
            GtkWidget* pItem = GTK_WIDGET(q->data);
            const char* pszLabel = gtk_menu_item_get_label(GTK_MENU_ITEM(pItem));
            GtkAllocation alloc;
            gtk_widget_get_allocation(pItem, &alloc);
            int x = 0, y = 0;
            if (GdkWindow* pGdk = gtk_widget_get_window(pItem)) gdk_window_get_origin(pGdk, &x, &y);
            menu.astrItems.push_back(pszLabel ? pszLabel : "");
            menu.aptItems.emplace_back(x + alloc.x + alloc.width / 2, y + alloc.y + alloc.height / 2);
        }
        g_list_free(pItems);
        aMenus.push_back(std::move(menu));
    }
    g_list_free(pList);
    return aMenus;
}

std::set<wxString> TopLevelLabels(wxMenu& menu)
{
    std::set<wxString> set;
    for (wxMenuItem* pItem : menu.GetMenuItems())
        if (!pItem->IsSeparator()) set.insert(pItem->GetItemLabelText());
    return set;
}

} // namespace

// A real right-click on the map opens the map's own menu (centre, layouts,
// layers, close), with its commands' ticks and enabled states.
TEST_F(DesktopTest, ARealRightClickOpensTheMapMenu)
{
    if (!guitest::IsOnPrivateDesktop()) return guitest::RunOnPrivateDesktop();
    wxMenu* pOpened = nullptr;
    std::set<wxString> setLabels;
    bool bBordersChecked = false, bBordersCheckable = false;
    // Once the menu is on the screen (it holds the pointer and the keys
    // then): its items as the user sees them, then Escape.
    wxTimer closer;
    closer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (OpenMenus().empty()) return;
        closer.Stop();
        setLabels = TopLevelLabels(*pOpened);
        for (wxMenuItem* pItem : pOpened->GetMenuItems())
            if (pItem->GetItemLabelText() == "Borders") {
                bBordersCheckable = pItem->IsCheckable();
                bBordersChecked = pItem->IsChecked();
            }
        m_sim.Char(WXK_ESCAPE);
    });
    auto onOpen = [&](wxMenuEvent& e) {
        if (!pOpened && e.GetMenu()) {
            pOpened = e.GetMenu();
            closer.Start(20);
        }
        e.Skip();
    };
    m_pMap->Bind(wxEVT_MENU_OPEN, onOpen);
    m_pFrame->GetView()->Bind(wxEVT_MENU_OPEN, onOpen);
    const bool bBorders = wxGetApp().m_options.m_standard.bBorders;

    ASSERT_TRUE(MoveOnMap(400, 300));
    m_sim.MouseClick(wxMOUSE_BTN_RIGHT);
    ASSERT_TRUE(guitest::RunUntil([&] { return !setLabels.empty(); })) << "no menu opened";
    EXPECT_EQ(pOpened, m_pMap->GetContextMenu());
    for (const char* psz : {"Appearance", "Show Cursor", "Centre", "Full screen", "Layout", "Borders", "Clock", "Zones",
                            "Reset", "Close program"})
        EXPECT_TRUE(setLabels.count(psz)) << psz;
    EXPECT_FALSE(setLabels.count("Cut"));
    EXPECT_TRUE(bBordersCheckable);
    EXPECT_EQ(bBordersChecked, bBorders);
    EXPECT_TRUE(guitest::RunUntil([] { return OpenMenus().empty(); })) << "the menu did not close";
}

// One notch of a real wheel zooms one step of the zoom table; after a click
// on the map "+" and "-" zoom a step each; the ribbon's slider follows.
TEST_F(DesktopTest, TheWheelAndTheKeysZoomInTheTableSteps)
{
    if (!guitest::IsOnPrivateDesktop()) return guitest::RunOnPrivateDesktop();
    const std::string strXdotool = "/usr/bin/xdotool";
    if (access(strXdotool.c_str(), X_OK) != 0) GTEST_SKIP() << "xdotool is needed for a wheel turn";
    COptions& options = wxGetApp().m_options;
    const auto steps = GetZoomPercentSteps();
    auto step = [&] { return NearestZoomStep(steps, options.m_standard.nZoom); };
    const int nStart = step();
    ASSERT_TRUE(MoveOnMap(500, 300));
    tvtest::CChildProcess wheel;
    ASSERT_TRUE(wheel.Start({strXdotool, "click", "4"}));
    ASSERT_TRUE(guitest::RunUntil([&] { return step() != nStart; })) << "the wheel did not zoom";
    // The notch's events came from the X server before a motion sent now:
    // once the map has had that, all of them have been handled.
    ASSERT_TRUE(MoveOnMap(501, 300));
    EXPECT_EQ(step(), nStart + 1) << "one notch, one step";
    EXPECT_EQ(m_pFrame->GetSliderPos(ID_SLIDER_ZOOM), nStart + 1);

    m_sim.MouseClick();
    ASSERT_TRUE(guitest::RunUntil([&] { return wxWindow::FindFocus() == m_pMap; })) << "the click left no focus";
    m_sim.Char('+', wxMOD_SHIFT);
    EXPECT_TRUE(guitest::RunUntil([&] { return step() == nStart + 2; })) << "'+' did not zoom in";
    m_sim.Char('-');
    EXPECT_TRUE(guitest::RunUntil([&] { return step() == nStart + 1; })) << "'-' did not zoom out";
    EXPECT_EQ(m_pFrame->GetSliderPos(ID_SLIDER_ZOOM), nStart + 1);
}

// Zoomed to the middle of the table on a fresh profile, a real drag of 200
// pixels pans the map by 200 pixels' worth and does not jump north.
TEST_F(DesktopTest, ADragAfterTheFirstZoomPansByTheDraggedPixels)
{
    if (!guitest::IsOnPrivateDesktop()) return guitest::RunOnPrivateDesktop();
    COptions& options = wxGetApp().m_options;
    const auto steps = GetZoomPercentSteps();
    m_pFrame->SetSliderPos(ID_SLIDER_ZOOM, static_cast<int>(steps.size() / 2));
    m_pFrame->SendCommand(ID_SLIDER_ZOOM);
    ASSERT_EQ(options.m_standard.nZoom, steps[steps.size() / 2]);
    ASSERT_TRUE(tvtest::PaintNow(m_pMap)); // the viewport of the new zoom
    const CTerravaneWnd& core = m_pMap->GetCore();
    const double dLat0 = core.m_viewport.dCentreLat, dLon0 = core.m_viewport.dCentreLon;
    // The zoomed map is as wide as its 2:1 rectangle (wider than the view
    // when the view is taller than 2:1, as beside the station tiles).
    const double dDegPerPixel = core.m_viewport.dLonSpan / core.m_rcMap.Width();

    ASSERT_TRUE(MoveOnMap(500, 300));
    m_sim.MouseDown();
    for (int dx = 20; dx <= 200; dx += 20)
        ASSERT_TRUE(MoveOnMap(500 + dx, 300)) << dx;
    m_sim.MouseUp();
    ASSERT_TRUE(guitest::RunUntil([&] { return !core.m_bDragging && options.m_scroll.dLon != 0.0; }));
    ASSERT_TRUE(tvtest::PaintNow(m_pMap)); // the viewport after the drag
    EXPECT_NEAR(core.m_viewport.dCentreLat, dLat0, 0.5) << "the view jumped north or south";
    EXPECT_NEAR(WrapLongitude180(dLon0 - core.m_viewport.dCentreLon), 200 * dDegPerPixel, 3 * dDegPerPixel);
}

// Every small button and link of the ribbon is painted with its label, a ticked
// layer shows pressed, and a disabled button is drawn disabled.
TEST_F(DesktopTest, SmallButtonsArePaintedAndTogglesShowTheirState)
{
    if (!guitest::IsOnPrivateDesktop()) return guitest::RunOnPrivateDesktop();
    CMyMFCRibbonBar* pBar = m_pFrame->GetRibbonBar();
    auto* pArt = dynamic_cast<CMyRibbonArtProvider*>(pBar->GetArtProvider());
    ASSERT_NE(pArt, nullptr);
    wxClientDC dcMeasure(m_pFrame);
    for (const SRibbonRow& row : GetRibbonTable()) {
        if (row.eKind != ERibbonKind::SmallButton && row.eKind != ERibbonKind::Link) continue;
        for (const CMainFrame::SElement& e : m_pFrame->FindElements(row.nId)) {
            if (!e.pButtonBar || e.pButtonBar->GetItemById(row.nId) == nullptr) continue;
            ShowPageOf(e.pButtonBar);
            const wxRect rc = e.pButtonBar->GetItemRect(row.nId);
            const wxString strLabel = wxString::FromUTF8(row.pszLabel);
            EXPECT_GE(rc.width, dcMeasure.GetTextExtent(strLabel).x) << row.pszLabel << " is cut";
            EXPECT_TRUE(guitest::RunUntil([&] { return pArt->GetDrawnState(strLabel) >= 0; }))
                << row.pszLabel << " was not painted";
            // Not cut by its panel: the whole button lies in its bar.
            const wxSize sizeBar = e.pButtonBar->GetClientSize();
            EXPECT_TRUE(rc.x >= 0 && rc.y >= 0 && rc.GetRight() < sizeBar.x && rc.GetBottom() < sizeBar.y)
                << row.pszLabel << " lies outside its panel";
        }
    }

    // "Borders" on the Home tab: ticked while the borders are shown.
    COptions& options = wxGetApp().m_options;
    const auto borders = m_pFrame->FindElements(32780);
    ASSERT_FALSE(borders.empty());
    wxRibbonButtonBar* pBorders = borders.front().pButtonBar;
    ASSERT_NE(pBorders, nullptr);
    auto drawn = [&] {
        wxTheApp->ProcessIdle(); // the ribbon takes its states from the commands
        ShowPageOf(pBorders);    // and is painted with them
        return pArt->GetDrawnState("Borders");
    };
    for (int i = 0; i < 2; ++i) {
        m_pFrame->SendCommand(32780);
        const bool bOn = options.m_standard.bBorders;
        EXPECT_TRUE(guitest::RunUntil([&] {
            const long n = drawn();
            return n >= 0 && ((n & wxRIBBON_BUTTONBAR_BUTTON_TOGGLED) != 0) == bOn;
        })) << "Borders "
            << (bOn ? "on" : "off");
        EXPECT_EQ((drawn() & wxRIBBON_BUTTONBAR_BUTTON_NORMAL_ACTIVE) != 0, bOn) << "pressed while on";
    }
    // On the azimuthal map the flat-map layers are disabled.
    m_pFrame->SendCommand(ID_GREAT_CIRCLE);
    EXPECT_TRUE(guitest::RunUntil([&] { return (drawn() & wxRIBBON_BUTTONBAR_BUTTON_DISABLED) != 0; }));
}

// On a busy machine a real right-click's menu is painted at once: its popup
// window gets its first draw before the map's recalculation (the heaviest
// paint, due every 20 s) runs, also when that falls due just as the menu
// opens: the map holds its passes while a pop-up is open. The times and the
// longest stall of the main loop are printed.
TEST_F(DesktopTest, APopupMenuIsPaintedAtOnceOnABusyMachine)
{
    if (!guitest::IsOnPrivateDesktop()) return guitest::RunOnPrivateDesktop();
    // The map with its images, so that its recalculation does its real work.
    if (const char* pszBin = std::getenv("TV_BIN_DIR")) m_pMap->GetCore().SetImageFolder(pszBin);
    m_pMap->RequestReloadMap();
    m_pMap->RequestRecalc();
    ASSERT_TRUE(guitest::RunUntil([&] {
        tvtest::PaintNow(m_pMap);
        return static_cast<bool>(m_pMap->GetCore().GetFrameBitmap());
    }));
    // However long the menu takes to be drawn here, the map holds its passes
    // until then (a person's machine lets them go after 10 s).
    m_pMap->GetCore().m_nMaxHeldSeconds = 3600;
    const CBusyMachine busy;
    ASSERT_GT(busy.GetCount(), 0u);
    guitest::CMainLoopProbe probe;
    guitest::RunFor(500);

    // The menu is closed (Escape) soon after its first draw, or when it was
    // not drawn within the limit of what must come (support/Waits.h).
    struct SDrawn {
        std::chrono::steady_clock::time_point tOpened, tDrawn;
        bool bOpened = false, bDrawn = false, bClosedUndrawn = false;
        int nPassesAtOpen = 0, nPassesAtDraw = 0; // the map's paints that ran a pass
        bool bRecalcDueAtDraw = false;
        CTerravaneWnd* pCore = nullptr;
        wxTimer closer;
    } drawn;
    drawn.pCore = &m_pMap->GetCore();
    wxMenu* pMenu = m_pMap->GetContextMenu();
    GtkWidget* pPopup = gtk_widget_get_toplevel(pMenu->m_menu);
    ASSERT_NE(pPopup, nullptr);
    const gulong nHandler =
        g_signal_connect_after(pPopup, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer p) -> gboolean {
                                   auto* pDrawn = static_cast<SDrawn*>(p);
                                   if (pDrawn->bOpened && !pDrawn->bDrawn) {
                                       pDrawn->tDrawn = std::chrono::steady_clock::now();
                                       pDrawn->bDrawn = true;
                                       pDrawn->nPassesAtDraw = pDrawn->pCore->GetPassPaints();
                                       pDrawn->bRecalcDueAtDraw = pDrawn->pCore->m_bRecalc;
                                       // Not a wait: how long the drawn menu stays up.
                                       pDrawn->closer.StartOnce(200);
                                   }
                                   return FALSE;
                               }),
                               &drawn);
    drawn.closer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        drawn.bClosedUndrawn = !drawn.bDrawn;
        m_sim.Char(WXK_ESCAPE);
    });
    m_pMap->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& e) {
        if (e.GetMenu() == pMenu && !drawn.bOpened) {
            drawn.tOpened = std::chrono::steady_clock::now();
            drawn.bOpened = true;
            drawn.nPassesAtOpen = m_pMap->GetCore().GetPassPaints();
            m_pMap->RequestRecalc(); // the map's periodic work falls due now
            drawn.closer.StartOnce(tvtest::kMustComeMs);
        }
        e.Skip();
    });

    ASSERT_TRUE(MoveOnMap(400, 300));
    const auto tClick = std::chrono::steady_clock::now();
    m_sim.MouseClick(wxMOUSE_BTN_RIGHT);
    // The menu runs its own loop while it is open: this returns once it
    // closed (the condition is asked before the limit, which only counts
    // when no menu opened).
    const bool bClosed =
        guitest::RunUntil([&] { return drawn.bOpened && (!pMenu->m_menu || !gtk_widget_get_visible(pMenu->m_menu)); });
    g_signal_handler_disconnect(pPopup, nHandler);
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    std::cout << busy.GetCount() << " busy processes; menu opened "
              << duration_cast<milliseconds>(drawn.tOpened - tClick).count() << " ms after the click, first drawn "
              << (drawn.bDrawn ? duration_cast<milliseconds>(drawn.tDrawn - drawn.tOpened).count() : -1)
              << " ms after opening; longest main-loop stall " << probe.GetLongestMs() << " ms" << std::endl;
    ASSERT_TRUE(drawn.bOpened) << "no menu opened";
    EXPECT_TRUE(bClosed);
    ASSERT_TRUE(drawn.bDrawn && !drawn.bClosedUndrawn) << "the menu was never painted";
    // Nothing of the map's work came before the menu's first draw.
    EXPECT_EQ(drawn.nPassesAtDraw, drawn.nPassesAtOpen) << "the map ran a pass before the menu was drawn";
    EXPECT_TRUE(drawn.bRecalcDueAtDraw) << "the recalculation ran before the menu was drawn";
    // Once the menu has closed, the held recalculation runs.
    EXPECT_TRUE(guitest::RunUntil([&] { return m_pMap->GetCore().GetPassPaints() > drawn.nPassesAtOpen; }));
    guitest::RunFor(300);
}

// A button that only opens a menu ("Moon", "Configure"/"Home", "Max. Age",
// "Max. Spots") opens it wherever it is clicked: a real click on its face
// as on its arrow. "Font Size" in the menu of "Stations" opens its own when
// pointed at.
TEST_F(DesktopTest, MenuButtonsOpenTheirMenuWhereverClicked)
{
    if (!guitest::IsOnPrivateDesktop()) return guitest::RunOnPrivateDesktop();
    // Clicks at ptClick; while menus are open, fnOpen(menus) may act (point
    // at an item) and returns true once they are as expected: they are then
    // closed with Escape, one per menu (or from here when they were not so
    // within the limit of what must come).
    // The menus last seen open.
    auto clickForMenus = [&](wxPoint ptClick, const std::function<bool(const std::vector<SOpenMenu>&)>& fnOpen) {
        std::vector<SOpenMenu> aSeen;
        bool bClosing = false;
        std::chrono::steady_clock::time_point tClick;
        wxTimer poll;
        poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            const std::vector<SOpenMenu> aMenus = OpenMenus();
            if (aMenus.empty() || bClosing) return;
            aSeen = aMenus;
            if (guitest::MsSince(tClick) > tvtest::kMustComeMs) {
                bClosing = true;
                CModalDialogs::CloseMenus();
                return;
            }
            if (!fnOpen(aMenus)) return;
            bClosing = true;
            for (size_t i = 0; i < aMenus.size(); ++i)
                m_sim.Char(WXK_ESCAPE);
        });
        poll.Start(50);
        EXPECT_TRUE(guitest::MovePointer(m_sim, ptClick));
        tClick = std::chrono::steady_clock::now();
        m_sim.MouseClick();
        // A menu runs a loop of its own: this returns once it closed.
        guitest::RunUntil([&] { return bClosing && OpenMenus().empty(); });
        poll.Stop();
        if (!OpenMenus().empty()) CModalDialogs::CloseMenus();
        EXPECT_TRUE(guitest::RunUntil([] { return OpenMenus().empty(); })) << "a menu did not close";
        return aSeen;
    };

    const struct {
        int nId;
        const char* pszItem; // an item of its menu
    } aCases[] = {{391, "Footprint"}, {323, "White"}, {440, "Max. Age"}, {439, "Max. Spots"}};
    for (const auto& c : aCases) {
        const auto elements = m_pFrame->FindElements(c.nId);
        int nButtons = 0;
        for (const CMainFrame::SElement& e : elements) {
            if (!e.pButtonBar || !e.pButtonBar->GetItemById(c.nId)) continue;
            ++nButtons;
            ShowPageOf(e.pButtonBar);
            const wxRect rc(e.pButtonBar->ClientToScreen(e.pButtonBar->GetItemRect(c.nId).GetPosition()),
                            e.pButtonBar->GetItemRect(c.nId).GetSize());
            // A large button has its arrow at the bottom, a small one at its right.
            const bool bLarge = rc.height > 2 * rc.width / 3;
            const wxPoint ptFace = bLarge ? wxPoint(rc.x + rc.width / 2, rc.y + rc.height / 4)
                                          : wxPoint(rc.x + rc.width / 4, rc.y + rc.height / 2);
            const wxPoint ptArrow = bLarge ? wxPoint(rc.x + rc.width / 2, rc.y + rc.height - 5)
                                           : wxPoint(rc.x + rc.width - 5, rc.y + rc.height / 2);
            for (const auto& [pszWhere, pt] : {std::pair{"face", ptFace}, std::pair{"arrow", ptArrow}}) {
                const auto aSeen = clickForMenus(pt, [](const std::vector<SOpenMenu>&) { return true; });
                ASSERT_EQ(aSeen.size(), 1u) << "no menu opened by a click on the " << pszWhere << " of " << c.nId;
                EXPECT_TRUE(aSeen.front().Has(c.pszItem)) << c.nId << " opened another menu";
            }
        }
        EXPECT_GT(nButtons, 0) << c.nId << " is not on the ribbon";
    }

    // "Font Size" (a sub-menu of the "Stations" menu on the Home tab).
    const auto stations = m_pFrame->FindElements(32794);
    const auto it = std::find_if(stations.begin(), stations.end(), [](const CMainFrame::SElement& e) {
        return e.pButtonBar && e.pButtonBar->GetItemById(32794);
    });
    ASSERT_NE(it, stations.end());
    ShowPageOf(it->pButtonBar);
    const wxRect rc = it->pButtonBar->GetItemRect(32794);
    const wxPoint ptArrow = it->pButtonBar->ClientToScreen(wxPoint(rc.x + rc.width / 2, rc.GetBottom() - 4));
    bool bPointed = false;
    const auto aSeen = clickForMenus(ptArrow, [&](const std::vector<SOpenMenu>& aMenus) {
        if (aMenus.size() >= 2) return true;
        const SOpenMenu& menu = aMenus.front();
        const auto itItem = std::find(menu.astrItems.begin(), menu.astrItems.end(), "Font Size");
        if (!bPointed && itItem != menu.astrItems.end()) {
            bPointed = true;
            m_sim.MouseMove(menu.aptItems[itItem - menu.astrItems.begin()]);
        }
        return false;
    });
    ASSERT_TRUE(bPointed) << "the Stations menu did not open or has no Font Size";
    ASSERT_EQ(aSeen.size(), 2u) << "Font Size opened no menu";
    EXPECT_TRUE(aSeen[0].Has("1 (Small)") || aSeen[1].Has("1 (Small)"));
}
