// The locator tool in the program as it runs: its controls are its own (the
// frame's update pass leaves them alone), keys typed into it give the bearing
// and distance from home, its rotate button follows the rotator's connection
// and turns a GS-232B controller on a socat pseudo-terminal; and with the
// default places the Moon panel stands clear of it.
#include <gtest/gtest.h>

#include <wx/uiaction.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/Options.h"
#include "core/gui/MyControls.h"
#include "mapwnd/gui/LocatorDlg.h"
#include "mapwnd/gui/TerravaneWndGui.h"
#include "shell/MainFrame.h"
#include "shell/RibbonTable.h"
#include "shell/TerravaneApp.h"
#include "shell/TerravaneView.h"
#include "support/SerialPeer.h"
#include "support/TestSupport.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/PrivateDesktop.h"
#include "tests/gui/RotatorPeer.h"

namespace {

using guitest::RunUntil;

// The locator tool the map window made, or nullptr.
CLocatorDlg* FindLocatorTool(wxWindow* pMap)
{
    for (wxWindow* pChild : pMap->GetChildren())
        if (auto* pDlg = dynamic_cast<CLocatorDlg*>(pChild)) return pDlg;
    return nullptr;
}

// Shows the locator tool (and the Moon panel) over the map of the running
// program, home at 0 N 0 E, distances in km.
CLocatorDlg* ShowLocatorTool(CMainFrame& frame)
{
    COptions& o = wxGetApp().m_options;
    o.m_standard.bLocator = true;
    o.m_home.dLat = 0.0;
    o.m_home.dLon = 0.0;
    o.m_bMetric = true;
    auto* pMap = dynamic_cast<CTerravaneWndGui*>(frame.GetView()->GetMap());
    if (!pMap) return nullptr;
    // The map with the shipped images, so that its layers draw.
    if (const char* pszBin = std::getenv("TV_BIN_DIR")) pMap->GetCore().SetImageFolder(pszBin);
    pMap->RecreateResources();
    // The tool is made and placed by the map's paint.
    if (!tvtest::PaintNow(pMap)) return nullptr;
    RunUntil([&] { return FindLocatorTool(pMap) && FindLocatorTool(pMap)->IsShown(); });
    return FindLocatorTool(pMap);
}

double Luminance(const wxImage& image, int x, int y)
{
    return 0.299 * image.GetRed(x, y) + 0.587 * image.GetGreen(x, y) + 0.114 * image.GetBlue(x, y);
}

class LocatorToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!guitest::IsOnPrivateDesktop()) return;
        ASSERT_TRUE(m_pair.Start()) << "socat did not start";
        m_pController = std::make_unique<tvtest::CScriptedController>(
            m_pair.ControllerPath(), [this](const std::string& str) { return m_controller.Answer(str); });
        m_pFrame = guitest::StartProgram();
        ASSERT_NE(m_pFrame, nullptr);
        ASSERT_TRUE(RunUntil([&] { return m_pFrame->IsShown() && m_pFrame->GetSize().x > 1000; }))
            << "the window manager did not maximise the frame";
        m_pDlg = ShowLocatorTool(*m_pFrame);
        ASSERT_NE(m_pDlg, nullptr);
        // Shown by the window manager and painted where it stands.
        ASSERT_TRUE(RunUntil([&] { return m_pDlg->IsShownOnScreen(); }));
        tvtest::PaintNow(m_pDlg);
    }
    void TearDown() override
    {
        if (m_pFrame) guitest::StopProgram();
    }

    void Connect() { ASSERT_TRUE(guitest::ConnectRotator(*m_pFrame, m_pair.DevicePath())); }

    bool ControllerGot(const std::string& str) const
    {
        const auto astr = m_pController->Commands();
        return std::find(astr.begin(), astr.end(), str) != astr.end();
    }

    // A real click in the middle of a window, once the X server has the
    // pointer there (the window sees the pointer come in before the click:
    // the server sends both in that order). The caller waits for what the
    // click does.
    void ClickOn(wxWindow* pWnd)
    {
        const wxSize size = pWnd->GetSize();
        const wxPoint pt = pWnd->ClientToScreen(wxPoint(size.x / 2, size.y / 2));
        m_sim.MouseMove(pt);
        ASSERT_TRUE(RunUntil([&] { return wxGetMousePosition() == pt; })) << "the pointer did not move";
        m_sim.MouseClick();
    }

    // The frame's update pass over every window: what it would change has
    // changed once it returns.
    void RunUpdatePass()
    {
        m_pFrame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle(); // each window's update from idle
    }

    tvtest::CSocatPtyPair m_pair;
    guitest::SGS232B m_controller;
    std::unique_ptr<tvtest::CScriptedController> m_pController;
    CMainFrame* m_pFrame = nullptr;
    CLocatorDlg* m_pDlg = nullptr;
    wxUIActionSimulator m_sim;
};

} // namespace

// Typed with real keys, a square gives its bearing and distance from home;
// the rotate button waits for a connected rotator, then turns it there, and
// goes grey again when the rotator is disconnected.
TEST_F(LocatorToolTest, TypedSquareGivesBearingAndDistanceAndRotateTurnsTheConnectedRotator)
{
    if (!guitest::IsOnPrivateDesktop()) return guitest::RunOnPrivateDesktop();
    // After the frame's update pass the edit and the texts are usable.
    RunUpdatePass();
    EXPECT_TRUE(m_pDlg->m_pEdit->IsEnabled());
    EXPECT_TRUE(m_pDlg->m_pDistance->IsEnabled());
    EXPECT_TRUE(m_pDlg->m_pBearing->IsEnabled());

    ASSERT_NO_FATAL_FAILURE(ClickOn(m_pDlg->m_pEdit));
    ASSERT_TRUE(RunUntil([&] { return wxWindow::FindFocus() == m_pDlg->m_pEdit; })) << "the edit has no focus";
    m_pDlg->m_pEdit->SelectAll();
    m_sim.Text("fn30");
    ASSERT_TRUE(RunUntil([&] { return m_pDlg->m_pEdit->GetValue() == "FN30"; }))
        << "the edit holds \"" << m_pDlg->m_pEdit->GetValue().utf8_string() << "\"";
    // From 0 N 0 E to the square's centre, 40.5 N 73 W: 311.8 degrees and
    // 8,588.8 km on the 6378.135 km sphere.
    EXPECT_EQ(m_pDlg->m_pBearing->GetLabel().utf8_string(), "312\xC2\xB0");
    EXPECT_EQ(m_pDlg->m_pDistance->GetLabel().utf8_string(), "8,589km");
    // Both texts have room for what they show.
    for (wxStaticText* pText : {m_pDlg->m_pBearing, m_pDlg->m_pDistance})
        EXPECT_GE(pText->GetSize().x, pText->GetTextExtent(pText->GetLabel()).x) << pText->GetLabel().utf8_string();
    // The map with the tool and the track to the square, for a look.
    wxWindow* pMap = m_pFrame->GetView()->GetMap()->GetWindow();
    EXPECT_TRUE(tvtest::PaintNow(pMap));
    EXPECT_TRUE(guitest::SaveWindowPicture(pMap, tvtest::OutputDir() / "locator_tool.png"));
    // A key that cannot continue a locator is refused (looked at once the
    // key has come and gone).
    bool bKeyUp = false;
    const auto onKeyUp = [&bKeyUp](wxKeyEvent& event) {
        bKeyUp |= event.GetKeyCode() == 'Z';
        event.Skip();
    };
    m_pDlg->m_pEdit->Bind(wxEVT_KEY_UP, onKeyUp);
    m_sim.Char('z');
    EXPECT_TRUE(RunUntil([&] { return bKeyUp; })) << "the key did not reach the edit";
    m_pDlg->m_pEdit->Unbind(wxEVT_KEY_UP, onKeyUp);
    EXPECT_EQ(m_pDlg->m_pEdit->GetValue(), "FN30");

    // No rotator: the button stays grey through the update passes.
    RunUpdatePass();
    EXPECT_FALSE(m_pDlg->m_pRotate->IsEnabled());

    Connect();
    ASSERT_TRUE(RunUntil([&] { return m_pDlg->m_pRotate->IsEnabled(); })) << "rotate not enabled when connected";
    m_pController->ClearCommands();
    ASSERT_NO_FATAL_FAILURE(ClickOn(m_pDlg->m_pRotate));
    EXPECT_TRUE(RunUntil([&] { return ControllerGot("M312\r"); })) << "the controller was not turned";
    EXPECT_TRUE(RunUntil([&] { return m_pFrame->GetRotatorHeading() == 312; }));

    // Disconnected: grey again.
    ASSERT_TRUE(m_pFrame->ExecuteCommand(ID_CONNECT));
    EXPECT_FALSE(m_pFrame->IsRotatorConnected());
    EXPECT_TRUE(RunUntil([&] { return !m_pDlg->m_pRotate->IsEnabled(); }));
}

// The tool has its own background: "Locator:" reads as dark text on a light
// face (or the other way round), not on the map window's navy.
TEST_F(LocatorToolTest, TheToolsTextsStandOnItsOwnBackground)
{
    if (!guitest::IsOnPrivateDesktop()) return guitest::RunOnPrivateDesktop();
    m_pDlg->Raise();
    m_pDlg->Refresh();
    wxStaticText* pLabel = nullptr;
    for (wxWindow* pChild : m_pDlg->GetChildren())
        if (auto* p = dynamic_cast<wxStaticText*>(pChild); p && p->GetLabel() == "Locator:") pLabel = p;
    ASSERT_NE(pLabel, nullptr);
    EXPECT_TRUE(pLabel->IsEnabled());
    // The screen is read until it shows the label's text (drawn once the
    // window manager has shown the tool).
    double dMin = 255, dMax = 0;
    int nNavy = 0;
    guitest::RunUntil([&] {
        const wxImage image = guitest::GrabScreen(wxRect(pLabel->ClientToScreen(wxPoint(0, 0)), pLabel->GetSize()));
        dMin = 255, dMax = 0, nNavy = 0;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x) {
                dMin = std::min(dMin, Luminance(image, x, y));
                dMax = std::max(dMax, Luminance(image, x, y));
                if (image.GetRed(x, y) == 32 && image.GetGreen(x, y) == 32 && image.GetBlue(x, y) == 80) ++nNavy;
            }
        return dMax - dMin > 120.0;
    });
    EXPECT_GT(dMax - dMin, 120.0) << "text and background too alike";
    EXPECT_EQ(nNavy, 0) << "the view's navy shows behind the label";
}

namespace {

class LocatorToolPlaceTest : public guitest::CProgramTest {};

} // namespace

// With the default places (the tool's 5 and the panel's 2, both at the
// right) the Moon panel stands below the tool, not under it.
TEST_F(LocatorToolPlaceTest, TheMoonPanelAndTheToolDoNotOverlapWithTheDefaultPlaces)
{
    COptions defaults;
    defaults.SetDefaults(true);
    COptions& o = wxGetApp().m_options;
    o.m_moon.nPosition = defaults.m_moon.nPosition;
    o.m_locator.nPosition = defaults.m_locator.nPosition;
    o.m_standard.bMoon = true;
    CLocatorDlg* pDlg = ShowLocatorTool(*m_pFrame);
    ASSERT_NE(pDlg, nullptr);
    auto* pMap = dynamic_cast<CTerravaneWndGui*>(m_pFrame->GetView()->GetMap());
    ASSERT_NE(pMap, nullptr);
    ASSERT_TRUE(tvtest::PaintNow(pMap)); // the panels placed in a painted frame
    const CTerravaneWnd& core = pMap->GetCore();
    const CMapRect rcMoon = core.m_rcMoonPanel, rcTool = core.m_rcLocatorTool;
    ASSERT_GT(rcMoon.Width(), 0.f);
    ASSERT_GT(rcTool.Width(), 0.f);
    EXPECT_GT(rcTool.left, core.m_rcView.left + core.m_rcView.Width() / 2) << "the tool stands at the right";
    EXPECT_GT(rcMoon.left, core.m_rcView.left + core.m_rcView.Width() / 2) << "the panel stands at the right";
    const bool bOverlap = rcMoon.left < rcTool.right && rcTool.left < rcMoon.right && rcMoon.top < rcTool.bottom &&
                          rcTool.top < rcMoon.bottom;
    EXPECT_FALSE(bOverlap) << "panel " << rcMoon.left << "," << rcMoon.top << " - " << rcMoon.right << ","
                           << rcMoon.bottom << "; tool " << rcTool.left << "," << rcTool.top << " - " << rcTool.right
                           << "," << rcTool.bottom;
}
