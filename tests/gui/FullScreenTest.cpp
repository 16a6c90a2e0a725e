// Full screen with the program running: Ctrl+L makes the view cover the
// whole screen without ribbon or quick-access bar, Escape brings the window
// back as it was; the map, the styles and the monitor buttons follow.
#include <gtest/gtest.h>

#include <wx/display.h>

#include "core/Options.h"
#include "shell/RibbonTable.h"
#include "tests/gui/GuiTestSupport.h"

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

} // namespace
