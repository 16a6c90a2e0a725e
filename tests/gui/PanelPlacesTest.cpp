// The map's panels in the real frame on a 1920 x 1080 desktop with a window
// manager (a private X server with openbox, see PrivateDesktop.h): the dual
// clock with the sunrise and space-weather panels, the rotator's heading box
// with the DX-spot status line, the cursor box near the bottom edge. Every
// panel stays inside the map, and none covers the words of another: checked
// from the places the panel layers laid themselves out at. The pictures are
// kept in the test output folder for a person to see.
#include <gtest/gtest.h>

#include <wx/uiaction.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>

#include "core/AppFolders.h"
#include "core/Appearance.h"
#include "core/Options.h"
#include "core/RegisteredMessages.h"
#include "mapwnd/ClockPanel.h"
#include "mapwnd/Contrast.h"
#include "mapwnd/PrivateFonts.h"
#include "mapwnd/gui/TerravaneWndGui.h"
#include "shell/MainFrame.h"
#include "shell/RibbonTable.h"
#include "shell/TerravaneApp.h"
#include "shell/TerravaneView.h"
#include "support/SerialPeer.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/PrivateDesktop.h"
#include "tests/gui/RotatorPeer.h"
#include "tests/gui/ScreenPicture.h"

namespace {

using guitest::RunFor;
using guitest::RunUntil;

std::string Describe(const CMapRect& rc)
{
    std::ostringstream os;
    os << "(" << rc.left << ", " << rc.top << ", " << rc.right << ", " << rc.bottom << ")";
    return os.str();
}

bool Inside(const CMapRect& inner, const CMapRect& outer)
{
    constexpr float e = 0.5f;
    return inner.left >= outer.left - e && inner.top >= outer.top - e && inner.right <= outer.right + e &&
           inner.bottom <= outer.bottom + e;
}

class PanelPlacesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!guitest::IsOnPrivateDesktop()) return;
        // The shipped data of the build's program folder (this test runs
        // from another): prefixes, fonts and maps.
        const char* pszBin = std::getenv("TV_BIN_DIR");
        ASSERT_NE(pszBin, nullptr);
        m_bin = pszBin;
        std::filesystem::create_directories(CAppFolders::GetDataFolder());
        std::filesystem::copy_file(m_bin / "country.xml", CAppFolders::GetDataFolder() / "country.xml",
                                   std::filesystem::copy_options::overwrite_existing);
        m_pFrame = guitest::StartProgram();
        ASSERT_NE(m_pFrame, nullptr);
        LoadPrivateFonts(m_bin / "Fonts");
        // Maximised by the window manager on the 1920 x 1080 screen.
        ASSERT_TRUE(RunUntil([&] { return m_pFrame->IsShown() && m_pFrame->GetSize().x > 1800; }))
            << "the window manager did not maximise the frame";
        m_pMap = dynamic_cast<CTerravaneWndGui*>(m_pFrame->GetView()->GetMap());
        ASSERT_NE(m_pMap, nullptr);
        m_pMap->GetCore().SetImageFolder(m_bin);
        m_pMap->GetCore().OnRecreated2DResources();
        COptions& o = wxGetApp().m_options;
        o.m_standard.bTimezones = true;
        o.m_standard.bPrefixes = true;
    }
    void TearDown() override
    {
        if (m_pFrame) guitest::StopProgram();
    }

    // Paints the map, waits for the paint, and returns the panels it placed.
    const std::vector<CPanelPlace>& Paint()
    {
        m_pMap->GetCore().m_bRecalc = true;
        tvtest::PaintNow(m_pMap);
        return m_pMap->GetCore().m_aPanelPlaces;
    }

    int Count(EFrameLayer e) const
    {
        int n = 0;
        for (const CPanelPlace& p : m_pMap->GetCore().m_aPanelPlaces)
            n += p.eLayer == e;
        return n;
    }

    // Every panel inside the visible map with its words inside its box; no
    // two panels' words meet, and no panel covers the words of one drawn
    // before it.
    void ExpectPanelsApart()
    {
        const CTerravaneWnd& core = m_pMap->GetCore();
        const std::vector<CPanelPlace>& a = core.m_aPanelPlaces;
        for (size_t i = 0; i < a.size(); ++i) {
            const std::string strI = "panel " + std::to_string(static_cast<int>(a[i].eLayer));
            EXPECT_TRUE(Inside(a[i].rcFrame, core.m_rcView))
                << strI << " " << Describe(a[i].rcFrame) << " leaves the map " << Describe(core.m_rcView);
            EXPECT_TRUE(Inside(a[i].rcText, a[i].rcFrame)) << strI;
            for (size_t j = i + 1; j < a.size(); ++j) {
                const std::string strJ = "panel " + std::to_string(static_cast<int>(a[j].eLayer));
                EXPECT_FALSE(PanelRectsMeet(a[i].rcText, a[j].rcText))
                    << strI << " " << Describe(a[i].rcText) << " and " << strJ << " " << Describe(a[j].rcText);
                EXPECT_FALSE(PanelRectsMeet(a[i].rcText, a[j].rcFrame))
                    << strJ << " " << Describe(a[j].rcFrame) << " covers the words of " << strI << " "
                    << Describe(a[i].rcText);
            }
        }
    }

    std::filesystem::path m_bin;
    CMainFrame* m_pFrame = nullptr;
    CTerravaneWndGui* m_pMap = nullptr;
};

TEST_F(PanelPlacesTest, TheDualClockAndBothBottomPanelsLeaveEachOthersWordsFree)
{
    if (!guitest::IsOnPrivateDesktop()) return guitest::RunOnPrivateDesktop(1920, 1080);
    COptions& o = wxGetApp().m_options;
    o.m_standard.bClock = true;
    o.m_time.bDual = true;
    o.m_time.bDate = true;
    o.m_standard.bSunrise = true;
    o.m_sunrise.nPosition = 5;
    o.m_space.bEnable = true;
    Paint();
    EXPECT_EQ(Count(EFrameLayer::Clock), 2);
    EXPECT_EQ(Count(EFrameLayer::SunrisePanel), 1);
    EXPECT_EQ(Count(EFrameLayer::SpaceWeather), 1);
    ExpectPanelsApart();
    // The clock's captions stand on the map in the clock colour: their
    // outline stands out from it.
    const CAppearanceSettings& ap = wxGetApp().m_appearance;
    const CColourF clock = CAppearanceSettings::ToColourF(ap.GetClockColour());
    EXPECT_GE(ContrastRatio({clock.r, clock.g, clock.b, 1.f}, ClockCaptionOutline(ap)), kMinTextContrast);
    EXPECT_TRUE(guitest::SaveScreenPicture(m_pMap, "panels_dual_clock.png"));
}

// A GS-232B controller on a pseudo-terminal that always reads 123 degrees.
struct SFixedController {
    std::string Answer(const std::string& strCommand) const { return strCommand == "C\r" ? "AZ=123\r\n" : ""; }
};

TEST_F(PanelPlacesTest, TheHeadingBoxStandsBesideTheDXSpotStatusLine)
{
    if (!guitest::IsOnPrivateDesktop()) return guitest::RunOnPrivateDesktop(1920, 1080);
    // A message box of the rotator's (the port going with the test's end)
    // is left unshown.
    m_pFrame->SetMessageHandler(tvmsg::Terravane::nMsgMessageBox, [](CPostedMessage&) {});
    tvtest::CSocatPtyPair pair;
    ASSERT_TRUE(pair.Start()) << "socat did not start";
    const SFixedController controller;
    tvtest::CScriptedController peer(pair.ControllerPath(),
                                     [&controller](const std::string& str) { return controller.Answer(str); });
    // The map's first paint, with all it prepares, comes before the
    // connection, whose wait is then a wait for the controller alone.
    Paint();
    ASSERT_TRUE(guitest::ConnectRotator(*m_pFrame, pair.DevicePath()));
    ASSERT_EQ(m_pFrame->GetRotatorHeading(), 123);

    wxGetApp().m_options.m_dxSpots.bEnable = true;
    Paint();
    ASSERT_EQ(Count(EFrameLayer::HeadingBox), 1);
    ASSERT_GE(Count(EFrameLayer::DXStatus), 1);
    ExpectPanelsApart();
    EXPECT_TRUE(guitest::SaveScreenPicture(m_pMap, "panels_heading_box.png"));
    ASSERT_TRUE(m_pFrame->ExecuteCommand(ID_CONNECT)); // disconnect before the controller goes
}

TEST_F(PanelPlacesTest, TheCursorBoxNearTheBottomRisesAboveTheClock)
{
    if (!guitest::IsOnPrivateDesktop()) return guitest::RunOnPrivateDesktop(1920, 1080);
    COptions& o = wxGetApp().m_options;
    o.m_standard.bClock = true;
    o.m_time.bDual = true;
    o.m_time.bDate = true;
    o.m_mouse.bEnable = true;
    o.m_mouse.show.bTextBox = o.m_mouse.show.bShortPath = o.m_mouse.show.bLongPath = true;
    Paint();
    // A real mouse move to just above the map's bottom edge, between the rows.
    const CMapRect rcView = m_pMap->GetCore().m_rcView;
    const float fDips = m_pMap->GetCore().m_fDipsPerPixel;
    const wxPoint pt(static_cast<int>((rcView.left + rcView.right) / 2.f / fDips),
                     static_cast<int>((rcView.bottom - 15.f) / fDips));
    wxUIActionSimulator sim;
    sim.MouseMove(m_pMap->ClientToScreen(pt));
    ASSERT_TRUE(RunUntil([&] {
        Paint();
        return Count(EFrameLayer::MouseInfo) == 1;
    })) << "no cursor box";
    ASSERT_EQ(Count(EFrameLayer::Clock), 2);
    ExpectPanelsApart();
    EXPECT_TRUE(guitest::SaveScreenPicture(m_pMap, "panels_cursor_box.png"));
}

} // namespace
