// What the user sees after real pointer events (the X server's test
// extension, on a private desktop with a window manager): a quick-access
// button clicked to open a dialog leaves no tooltip over the tab row while
// the dialog is open, and a ribbon panel that had the pointer when full
// screen began is drawn at rest once full screen has ended and the pointer
// is elsewhere. Runs on a private desktop (PrivateDesktop.h) of 1920 x 1080
// pixels.
#include <gtest/gtest.h>

#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/timer.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "core/gui/MyRibbonBar.h"
#include "shell/MainFrame.h"
#include "shell/ModalDialogs.h"
#include "shell/RibbonTable.h"
#include "shell/TerravaneView.h"
#include "support/Waits.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
constexpr int kAppearance = 334;

// Whether a tooltip window of this process is mapped.
bool IsAToolTipUp()
{
    bool bUp = false;
    GList* pList = gtk_window_list_toplevels();
    for (GList* p = pList; p && !bUp; p = p->next)
        bUp = gtk_window_get_type_hint(GTK_WINDOW(p->data)) == GDK_WINDOW_TYPE_HINT_TOOLTIP &&
              gtk_widget_get_mapped(GTK_WIDGET(p->data));
    g_list_free(pList);
    return bUp;
}

// The toolkit's button of a quick-access tool.
GtkWidget* ToolButton(wxToolBar* pBar, int nId)
{
    const int nPos = pBar->GetToolPos(nId);
    if (nPos < 0) return nullptr;
    GtkToolItem* pItem = gtk_toolbar_get_nth_item(pBar->GTKGetToolbar(), nPos);
    return pItem ? gtk_bin_get_child(GTK_BIN(pItem)) : nullptr;
}

// The tooltip text a toolkit button would show ("" for none).
std::string ToolTipOf(GtkWidget* pButton)
{
    if (!pButton || !gtk_widget_get_has_tooltip(pButton)) return {};
    gchar* psz = gtk_widget_get_tooltip_text(pButton);
    std::string str = psz ? psz : "";
    g_free(psz);
    return str;
}

// A widget's place on the screen.
wxRect ScreenRect(GtkWidget* pWidget)
{
    GtkAllocation a;
    gtk_widget_get_allocation(pWidget, &a);
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(pWidget), &x, &y);
    return wxRect(x + a.x, y + a.y, a.width, a.height);
}

// Clicks where the pointer is; the modal dialog the click opens runs its own
// loop inside this one. fnTick is called every 50 ms while the dialog has the
// keyboard, until it returns false; the dialog is then closed as a person
// does, by a real click on its Cancel (Escape where it has none). A dialog
// still open after the shared limit is ended from here. True when a dialog
// opened and has closed again.
bool ClickIntoDialog(wxUIActionSimulator& sim, const std::function<bool()>& fnTick)
{
    enum class EStage { Waiting, Open, Closing } eStage = EStage::Waiting;
    const auto tClick = std::chrono::steady_clock::now();
    wxGUIEventLoop loop;
    wxTimer poll;
    poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        wxDialog* pDialog = CModalDialogs::Get().Innermost();
        const bool bOver = guitest::MsSince(tClick) > tvtest::kMustComeMs;
        if (!pDialog) {
            if ((eStage != EStage::Waiting || bOver) && loop.IsRunning()) loop.Exit();
        } else if (bOver) {
            pDialog->EndModal(wxID_CANCEL);
        } else if (eStage != EStage::Closing && pDialog->IsActive()) {
            eStage = EStage::Open;
            if (fnTick()) return;
            eStage = EStage::Closing;
            wxWindow* pCancel = pDialog->FindWindow(wxID_CANCEL);
            const wxRect rcTo = (pCancel ? pCancel : static_cast<wxWindow*>(pDialog))->GetScreenRect();
            sim.MouseMove(rcTo.GetPosition() + rcTo.GetSize() / 2);
            if (pCancel)
                sim.MouseClick();
            else
                sim.Char(WXK_ESCAPE);
        }
    });
    sim.MouseClick();
    poll.Start(50);
    loop.Run();
    poll.Stop();
    return eStage != EStage::Waiting && !CModalDialogs::Get().Innermost();
}

class PointerLookTest : public guitest::CDesktopProgramTest {
protected:
    void SetUp() override
    {
        CDesktopProgramTest::SetUp();
        if (!m_pFrame) return;
        m_pMap = m_pFrame->GetView()->GetMap()->GetWindow();
        // Bound last, heard first: the pointer moves the map heard.
        m_pMap->Bind(wxEVT_MOTION, [this](wxMouseEvent& event) {
            ++m_nMapMotions;
            event.Skip();
        });
        ASSERT_TRUE(PointerToMap());
    }

    // The pointer moves onto the map (never to where it already is), and the
    // map hears it there: the crossing events of the way (the ribbon's
    // leave), which come before, have been handled.
    bool PointerToMap()
    {
        const int nHeard = m_nMapMotions;
        m_sim.MouseMove(m_pMap->ClientToScreen(wxPoint(600 + (++m_nMoves % 2) * 8, 400)));
        return guitest::RunUntil([&] { return m_nMapMotions > nHeard; });
    }

    // The pointer moves onto a point of the screen as a hand does: first
    // beside it, then onto it.
    void PointerOnto(const wxPoint& pt)
    {
        m_sim.MouseMove(pt - wxPoint(4, 0));
        guitest::RunFor(50);
        m_sim.MouseMove(pt);
    }

    wxWindow* m_pMap = nullptr;
    int m_nMapMotions = 0;
    int m_nMoves = 0;
    wxUIActionSimulator m_sim;
};

} // namespace

// The quick-access "Appearance" clicked (after the pointer rested on it until
// its tooltip came, and straight away): while the dialog it opened is up,
// no tooltip is shown and no tool has one to show (the frame hears nothing
// of the pointer then, so one shown would stay over the tab row); once the
// dialog is closed the tools have their tooltips again.
TEST_F(PointerLookTest, AQuickAccessButtonShowsNoTooltipWhileItsDialogIsOpen)
{
    if (!guitest::IsOnPrivateDesktop()) return guitest::RunOnPrivateDesktop(kScreenWidth, kScreenHeight);
    wxToolBar* pBar = m_pFrame->GetToolBar();
    ASSERT_NE(pBar, nullptr);
    GtkWidget* pButton = ToolButton(pBar, kAppearance);
    ASSERT_NE(pButton, nullptr);
    const std::string strTip = ToolTipOf(pButton);
    ASSERT_EQ(strTip, "Colours and styles of the map panels");
    std::vector<std::pair<int, std::string>> aTips; // every tool's, before
    for (size_t n = 0; n < pBar->GetToolsCount(); ++n)
        if (const int nId = pBar->GetToolByPos(static_cast<int>(n))->GetId(); nId != wxID_SEPARATOR && nId != -1)
            aTips.emplace_back(nId, ToolTipOf(ToolButton(pBar, nId)));

    for (const bool bHoverFirst : {true, false}) {
        SCOPED_TRACE(bHoverFirst ? "the tooltip up before the click" : "clicked at once");
        ASSERT_TRUE(PointerToMap());
        ASSERT_TRUE(guitest::RunUntil([] { return !IsAToolTipUp(); })) << "a tooltip stayed up on the map";
        const wxRect rc = ScreenRect(pButton);
        const wxPoint pt(rc.x + rc.width / 2, rc.y + rc.height / 2);
        if (bHoverFirst) {
            PointerOnto(pt);
            m_sim.MouseMove(pt + wxPoint(1, 0));
            ASSERT_TRUE(guitest::RestUntilToolTip(pt, IsAToolTipUp, IsAToolTipUp, [&](const wxPoint& ptTo) {
                guitest::MovePointer(m_sim, ptTo);
            })) << "no tooltip under the pointer";
        } else {
            m_sim.MouseMove(pt);
        }

        // Clicked, the dialog comes; while it has the keyboard and the
        // pointer rests on the button, no tooltip is up and no tool has one
        // to show (a few ticks); then the dialog is closed.
        bool bTipShown = false;
        std::string strToolWithTip;
        int nTicks = 0;
        const bool bOpened = ClickIntoDialog(m_sim, [&] {
            bTipShown |= IsAToolTipUp();
            for (const auto& [nId, str] : aTips)
                if (!ToolTipOf(ToolButton(pBar, nId)).empty()) strToolWithTip = std::to_string(nId);
            return ++nTicks < 12;
        });
        ASSERT_TRUE(bOpened) << "no dialog opened, or it did not close";
        EXPECT_FALSE(bTipShown) << "a tooltip was up over the tab row while the dialog was open";
        EXPECT_EQ(strToolWithTip, "") << "a quick-access tool had a tooltip to show while the dialog was open";
        // Every tool has its own tooltip again.
        for (const auto& [nId, str] : aTips)
            EXPECT_EQ(ToolTipOf(ToolButton(pBar, nId)), str) << nId;
    }
    ASSERT_TRUE(PointerToMap());
}

// View > Fullscreen: the panel has the pointer when full screen begins (by a
// click on its "Enable" or by Ctrl+L with the pointer resting on it); full
// screen ends by Escape and the pointer goes to the map, before or after the
// Escape. The panel is then at rest, and its title is drawn as before, when
// the pointer had not been on it.
TEST_F(PointerLookTest, APanelIsDrawnAtRestAfterFullScreenEnds)
{
    if (!guitest::IsOnPrivateDesktop()) return guitest::RunOnPrivateDesktop(kScreenWidth, kScreenHeight);
    CMyMFCRibbonBar* pRibbon = m_pFrame->GetRibbonBar();
    wxRibbonPanel* pPanel = pRibbon->FindPanel("View", "Fullscreen");
    ASSERT_NE(pPanel, nullptr);
    wxRibbonButtonBar* pBar = nullptr;
    ForEachDescendant(pPanel, [&](wxWindow* pWnd) {
        if (auto* p = dynamic_cast<wxRibbonButtonBar*>(pWnd); p && p->GetItemById(ID_FULLSCREEN)) pBar = p;
    });
    ASSERT_NE(pBar, nullptr);
    pRibbon->SetActivePage(dynamic_cast<wxRibbonPage*>(pPanel->GetParent()));
    ASSERT_TRUE(guitest::RunUntil([&] { return pBar->IsShownOnScreen(); }));

    // The panel's title strip: a column at its left end, clear of the label
    // (the look fills the title's background from top to bottom).
    auto title = [&] {
        EXPECT_TRUE(tvtest::PaintNow(pPanel));
        const wxImage image = guitest::GrabScreen(wxRect(pPanel->ClientToScreen(wxPoint(3, 2)), wxSize(1, 8)));
        std::vector<unsigned long> an;
        for (int y = 0; y < image.GetHeight(); ++y)
            an.push_back((static_cast<unsigned long>(image.GetRed(0, y)) << 16) |
                         (static_cast<unsigned long>(image.GetGreen(0, y)) << 8) | image.GetBlue(0, y));
        return an;
    };
    ASSERT_FALSE(pPanel->IsHovered());
    const std::vector<unsigned long> anAtRest = title();
    // On "Enable", where the window shows it now.
    auto onEnable = [&] {
        const wxRect rc = pBar->GetItemRect(ID_FULLSCREEN);
        PointerOnto(pBar->ClientToScreen(wxPoint(rc.x + rc.width / 2, rc.y + 8)));
    };
    // The pointer on the panel changes its title: the strip tells the looks
    // apart.
    onEnable();
    ASSERT_TRUE(guitest::RunUntil([&] { return pPanel->IsHovered(); })) << "the panel did not hear the pointer";
    ASSERT_NE(title(), anAtRest) << "the title strip looks the same with the pointer on the panel";
    ASSERT_TRUE(PointerToMap());
    ASSERT_TRUE(guitest::RunUntil([&] { return !pPanel->IsHovered(); }));

    struct {
        const char* pszName;
        bool bClick;     // "Enable" clicked, else Ctrl+L with the pointer on it
        bool bMapInFull; // the pointer goes to the map while in full screen
    } const cases[] = {{"Enable clicked, Escape, the pointer to the map", true, false},
                       {"Enable clicked, the pointer to the map, Escape", true, true},
                       {"Ctrl+L on the panel, Escape, the pointer to the map", false, false},
                       {"Ctrl+L on the panel, the pointer to the map, Escape", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        onEnable();
        ASSERT_TRUE(guitest::RunUntil([&] { return pPanel->IsHovered(); })) << "the panel did not hear the pointer";
        if (c.bClick)
            m_sim.MouseClick();
        else
            m_sim.Char('l', wxMOD_CONTROL);
        ASSERT_TRUE(guitest::RunUntil([&] { return m_pFrame->IsFullScreen() && !pRibbon->IsShown(); }))
            << "full screen did not begin";
        if (c.bMapInFull) {
            ASSERT_TRUE(PointerToMap());
        }
        m_sim.Char(WXK_ESCAPE);
        ASSERT_TRUE(guitest::RunUntil([&] { return !m_pFrame->IsFullScreen() && pPanel->IsShownOnScreen(); }))
            << "full screen did not end";
        // Back as a maximised window, laid out by the window manager.
        ASSERT_TRUE(guitest::RunUntil([&] { return m_pFrame->IsMaximized(); }));
        ASSERT_TRUE(PointerToMap());
        EXPECT_FALSE(pPanel->IsHovered()) << "the panel is still drawn as if the pointer were on it";
        EXPECT_EQ(title(), anAtRest) << "the panel's title is not drawn at rest";
    }
}
