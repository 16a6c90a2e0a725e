// Full screen with the program running: Ctrl+L makes the view cover the
// whole screen without ribbon or quick-access bar, Escape brings the window
// back as it was; the map, the styles and the monitor buttons follow.
#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/display.h>
#include <wx/ribbon/page.h>
#include <wx/uiaction.h>

#include "core/Options.h"
#include "mapwnd/gui/TerravaneWndGui.h"
#include "shell/RibbonTable.h"
#include "shell/TerravaneView.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/PrivateDesktop.h"

namespace {

class FullScreenTest : public guitest::CProgramTest {
protected:
    void PressKey(int nKey, bool bControl)
    {
        wxKeyEvent key(wxEVT_CHAR_HOOK);
        key.m_keyCode = nKey;
        key.SetControlDown(bControl);
        m_pFrame->GetEventHandler()->ProcessEvent(key);
        wxTheApp->ProcessPendingEvents(); // the posted command
    }
};

TEST_F(FullScreenTest, CtrlLFillsTheScreenAndEscapeBringsTheWindowBack)
{
    m_pFrame->Raise();
    // A window that is not maximised and not at the screen's size.
    m_pFrame->Maximize(false);
    m_pFrame->SetSize(wxRect(40, 30, 900, 640));
    const wxRect rcNormal(40, 30, 900, 640);
    ASSERT_TRUE(guitest::RunUntil([&] { return m_pFrame->GetRect() == rcNormal; })) << m_pFrame->GetRect().x;
    const wxRect rcScreen = wxDisplay(0u).GetGeometry();
    CTerravaneView* pView = m_pFrame->GetView();

    PressKey('L', true);
    EXPECT_TRUE(m_pFrame->IsFullScreen());
    EXPECT_TRUE(wxGetApp().m_options.m_bFullScreen);
    EXPECT_FALSE(m_pFrame->GetRibbonBar()->IsShown());
    EXPECT_FALSE(m_pFrame->GetToolBar() && m_pFrame->GetToolBar()->IsShown());
    // The view's client area covers the screen (the desktop may let it reach
    // a pixel past the edge).
    EXPECT_TRUE(guitest::RunUntil([&] {
        const wxRect rcView(pView->ClientToScreen(wxPoint(0, 0)), pView->GetClientSize());
        return rcView.Contains(rcScreen) && rcView.width <= rcScreen.width + 2 && rcView.height <= rcScreen.height + 2;
    })) << pView->GetClientSize().x
        << "x" << pView->GetClientSize().y << " at " << pView->ClientToScreen(wxPoint(0, 0)).x << ","
        << pView->ClientToScreen(wxPoint(0, 0)).y << " frame " << m_pFrame->GetRect().x << "," << m_pFrame->GetRect().y
        << " " << m_pFrame->GetRect().width << "x" << m_pFrame->GetRect().height << " screen " << rcScreen.width << "x"
        << rcScreen.height;
    EXPECT_TRUE(m_pFrame->GetCommands().Find(ID_FULLSCREEN)->fnCheck());
    // No style while in full screen; Escape only leaves it.
    EXPECT_FALSE(m_pFrame->GetCommands().IsEnabled(32955));

    PressKey(WXK_ESCAPE, false);
    EXPECT_FALSE(m_pFrame->IsFullScreen());
    EXPECT_FALSE(wxGetApp().m_options.m_bFullScreen);
    EXPECT_TRUE(m_pFrame->GetRibbonBar()->IsShown());
    EXPECT_TRUE(m_pFrame->GetToolBar() && m_pFrame->GetToolBar()->IsShown());
    EXPECT_TRUE(guitest::RunUntil([&] { return m_pFrame->GetRect() == rcNormal; }))
        << m_pFrame->GetRect().x << "," << m_pFrame->GetRect().y << " " << m_pFrame->GetRect().width << "x"
        << m_pFrame->GetRect().height;
    EXPECT_TRUE(guitest::RunUntil([&] { return pView->GetClientSize().y < rcNormal.height; }))
        << "the ribbon is not back above the view: " << pView->GetClientSize().y;
    EXPECT_TRUE(m_pFrame->GetCommands().IsEnabled(32955));

    // Escape outside full screen does nothing.
    PressKey(WXK_ESCAPE, false);
    EXPECT_FALSE(m_pFrame->IsFullScreen());
}

TEST_F(FullScreenTest, TheCloseLeavesFullScreenFirst)
{
    ASSERT_TRUE(m_pFrame->ExecuteCommand(ID_FULLSCREEN));
    EXPECT_TRUE(m_pFrame->IsFullScreen());
    m_pFrame->Close(true);
    EXPECT_FALSE(m_pFrame->IsFullScreen());
    EXPECT_FALSE(wxGetApp().m_options.m_bFullScreen);
}

// Real keys on a desktop with a window manager reach the frame wherever the
// focus is: after real clicks on a check box of the ribbon, which full
// screen then hides with the focus on it.
class FullScreenKeysTest : public guitest::CDesktopProgramTest {
protected:
    // A key as the keyboard gives it, then the frame's answer.
    bool PressUntil(int nKey, int nModifiers, bool bFullScreen)
    {
        m_sim.Char(nKey, nModifiers);
        return guitest::RunUntil([&] { return m_pFrame->IsFullScreen() == bFullScreen; });
    }
    wxUIActionSimulator m_sim;
};

TEST_F(FullScreenKeysTest, CtrlLAndEscapeWorkAfterAClickOnARibbonCheckBox)
{
    if (!guitest::IsOnPrivateDesktop()) return guitest::RunOnPrivateDesktop();
    constexpr int kUtc = 32792; // the Clock tab's "UTC"
    wxCheckBox* pUtc = nullptr;
    for (const CMainFrame::SElement& e : m_pFrame->FindElements(kUtc))
        if (auto* p = dynamic_cast<wxCheckBox*>(e.pWnd)) pUtc = p;
    ASSERT_NE(pUtc, nullptr);
    for (wxWindow* p = pUtc; p; p = p->GetParent())
        if (auto* pPage = dynamic_cast<wxRibbonPage*>(p)) m_pFrame->GetRibbonBar()->SetActivePage(pPage);
    ASSERT_TRUE(guitest::RunUntil([&] { return pUtc->IsShownOnScreen(); }));
    ASSERT_TRUE(guitest::PaintedOnScreen(pUtc)); // after the layout that placed it

    // Two real clicks: the box is as it was and has the focus.
    const bool bUtc = pUtc->GetValue();
    m_sim.MouseMove(pUtc->ClientToScreen(wxPoint(8, pUtc->GetSize().y / 2)));
    for (int n = 0; n < 2; ++n) {
        m_sim.MouseClick();
        ASSERT_TRUE(guitest::RunUntil([&] { return pUtc->GetValue() == (n == 0 ? !bUtc : bUtc); })) << n;
    }
    ASSERT_TRUE(guitest::RunUntil([&] { return wxWindow::FindFocus() == pUtc; })) << "the box did not take the focus";
    // The pointer on the map, as a person moves it there.
    auto* pMap = dynamic_cast<CTerravaneWndGui*>(m_pFrame->GetView()->GetMap());
    ASSERT_NE(pMap, nullptr);
    ASSERT_TRUE(guitest::MovePointer(m_sim, pMap->ClientToScreen(wxPoint(400, 300))));

    ASSERT_TRUE(PressUntil('l', wxMOD_CONTROL, true)) << "Ctrl+L did not enter full screen";
    EXPECT_FALSE(m_pFrame->GetRibbonBar()->IsShown());
    EXPECT_TRUE(PressUntil(WXK_ESCAPE, wxMOD_NONE, false)) << "Escape did not leave full screen";
    EXPECT_TRUE(PressUntil('l', wxMOD_CONTROL, true)) << "Ctrl+L did not enter full screen again";
    EXPECT_TRUE(PressUntil('l', wxMOD_CONTROL, false)) << "Ctrl+L did not leave full screen";
    EXPECT_TRUE(m_pFrame->GetRibbonBar()->IsShown());
}

} // namespace
