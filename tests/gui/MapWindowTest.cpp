// The map window as a real window under X: it paints the live map, answers
// mouse events (synthetic ones and real pointer moves through XTest) and
// builds its context menu; a screenshot of it is kept for a person to see.
// The tests that read the screen back or move the real pointer run on a
// private desktop each (PrivateDesktop.h): on the shared screen another
// test's window may stand over the map.
#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <cstdlib>

#include "astro/Sunlight.h"
#include "core/AtomicFile.h"
#include "core/Options.h"
#include "mapwnd/LiveMapOptions.h"
#include "mapwnd/gui/TerravaneWndGui.h"
#include "platform/gfx/Gfx.h"
#include "platform/gfx/gui/WxCairo.h"
#include "core/ZoomSteps.h"
#include "support/TestSupport.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/PrivateDesktop.h"
#include "tests/gui/WxTestApp.h"

// Last: the X headers define names such as None and Status.
#include <gdk/gdkx.h>

#include <X11/Xlib.h>

namespace {

// The frame's part of the map window: a fixed clock, the zoom slider and the
// commands the window posts.
class CFakeFrame : public IMapWndHost {
public:
    int64_t m_tNow = 1781870400; // 2026-06-19 12:00 UTC
    int m_nZoomChanges = 0;
    std::vector<int> m_anFrameCommands;
    int64_t GetCurrentTime() const override { return m_tNow; }
    bool HasMainFrame() const override { return true; }
    void PostFrameCommand(int nId) override { m_anFrameCommands.push_back(nId); }
    void OnZoomChanged() override { ++m_nZoomChanges; }
};

class MapWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_bOk = tvtest::StartWxTestApp();
        ASSERT_TRUE(s_bOk) << "no display (run under xvfb-run)";
    }
    static void TearDownTestSuite()
    {
        if (s_bOk) tvtest::StopWxTestApp();
        s_bOk = false;
    }

    void SetUp() override
    {
        SetLiveMapOptions(m_options, true);
        m_pFrame = new wxFrame(nullptr, wxID_ANY, "Terravane map", wxPoint(0, 0), wxSize(960, 560));
        m_pWnd = new CTerravaneWndGui(m_pFrame, m_options, &m_frame);
        const char* pszBin = std::getenv("TV_BIN_DIR");
        if (pszBin) m_pWnd->GetCore().SetImageFolder(pszBin);
        m_pFrame->Show();
        ASSERT_TRUE(PaintNow());
    }
    void TearDown() override
    {
        m_pFrame->Destroy();
        wxYield();
    }
    // Paints the window and waits for a paint that did every pass asked of it.
    bool PaintNow() { return tvtest::PaintNow(m_pWnd); }
    // Paints the window again and again until bDone() holds (or the limit
    // of what must come has passed); returns whether bDone() held.
    template <class Fn>
    bool PaintUntil(Fn bDone)
    {
        return tvtest::RunUntil([&] {
            m_pWnd->Refresh(false);
            m_pWnd->Update();
            return bDone();
        });
    }
    // Waits for a paint that did every pass asked of the window (the screen
    // read after it shows that frame: GrabScreen waits until the X server
    // has drawn what this process sent); false when none came in time.
    bool ShowFrame() { return tvtest::PaintNow(m_pWnd); }
    static void Send(wxWindow* p, wxEventType type, int x, int y, bool bLeft = false, bool bShift = false)
    {
        wxMouseEvent ev(type);
        ev.SetEventObject(p);
        ev.SetPosition(wxPoint(x, y));
        ev.m_leftDown = bLeft;
        ev.m_shiftDown = bShift;
        if (type == wxEVT_MOUSEWHEEL) {
            ev.m_wheelRotation = x;
            ev.m_wheelDelta = 120;
            ev.SetPosition(wxPoint(100, 100));
        }
        p->GetEventHandler()->ProcessEvent(ev);
    }

    // Mean brightness (0..255) of 9 x 9 patches around map points as the X
    // server shows them (read from the screen with XGetImage, not the
    // window's own render). False when a point cannot be read.
    bool ScreenBrightness(const std::vector<std::pair<double, double>>& aLonLat, std::vector<double>& adOut) const
    {
        adOut.clear();
        std::vector<wxPoint> aClient;
        for (const auto& [dLon, dLat] : aLonLat) {
            float fx, fy;
            if (!m_pWnd->GetCore().MapPoint(dLon, dLat, true, fx, fy)) return false;
            aClient.push_back(wxPoint(static_cast<int>(fx), static_cast<int>(fy)));
        }
        return ScreenBrightnessAt(aClient, adOut);
    }
    // The same at points of the window's client area.
    bool ScreenBrightnessAt(const std::vector<wxPoint>& aClient, std::vector<double>& adOut) const
    {
        adOut.clear();
        for (const wxPoint& p : aClient) {
            const wxImage image = guitest::GrabScreen(wxRect(m_pWnd->ClientToScreen(p) - wxPoint(4, 4), wxSize(9, 9)));
            if (!image.IsOk()) return false;
            double dSum = 0.0;
            for (int y = 0; y < 9; ++y)
                for (int x = 0; x < 9; ++x)
                    dSum += (image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y)) / 3.0;
            adOut.push_back(dSum / 81.0);
        }
        return true;
    }

    static bool s_bOk;
    COptions m_options;
    CFakeFrame m_frame;
    wxFrame* m_pFrame = nullptr;
    CTerravaneWndGui* m_pWnd = nullptr;
    // Saves the screen where the window stands (as the X server shows it).
    static bool SaveScreenOf(wxWindow* pWnd, const char* pszName)
    {
        const wxImage shot = guitest::GrabScreen(pWnd->GetScreenRect());
        return shot.IsOk() && shot.SaveFile(wxString((tvtest::OutputDir() / pszName).string()), wxBITMAP_TYPE_PNG);
    }
};
bool MapWindowTest::s_bOk = false;

// The map window on a private desktop.
class MapWindowScreenTest : public guitest::COnPrivateDesktop<MapWindowTest> {};

TEST_F(MapWindowTest, PaintsTheLiveMapAndKeepsAScreenshot)
{
    CTerravaneWnd& core = m_pWnd->GetCore();
    ASSERT_TRUE(core.m_bPrepared);
    ASSERT_TRUE(core.HasDayMap()) << "no day map";
    ASSERT_TRUE(core.GetFrameBitmap());
    // The picture of the window: the map is drawn (not the background colour).
    const gfx::CBitmap picture = m_pWnd->RenderToBitmap();
    ASSERT_TRUE(picture);
    const gfx::SizeU sz = picture.GetPixelSize();
    const uint32_t c = picture.Pixels()[(sz.height / 2) * sz.width + sz.width / 2] & 0xFFFFFF;
    EXPECT_NE(c, CTerravaneWnd::BACKGROUND_RGB);
    WriteFileAtomic(tvtest::OutputDir() / "map_window.png", gfx::EncodePng(picture));
    EXPECT_TRUE(SaveScreenOf(m_pWnd, "map_window_screen.png"));
}

// The Moon panel in the running window: the shipped near-side picture is
// loaded and drawn, lit and grey inside the panel's disc.
TEST_F(MapWindowTest, MoonPanelShowsTheNearSide)
{
    m_options.m_standard.bMoon = true;
    CTerravaneWnd& core = m_pWnd->GetCore();
    core.m_bRecalc = true;
    m_pWnd->Refresh(false);
    PaintUntil([&] { return core.GetMoonFace() && core.m_rcMoonPanel.right > core.m_rcMoonPanel.left; });
    ASSERT_TRUE(core.GetMoonFace()) << "no Moon picture (is MoonFace.jpg in the program folder?)";
    ASSERT_GT(core.m_rcMoonPanel.right, core.m_rcMoonPanel.left) << "no Moon panel";
    const gfx::CBitmap picture = m_pWnd->RenderToBitmap();
    ASSERT_TRUE(picture);
    WriteFileAtomic(tvtest::OutputDir() / "moon_panel.png", gfx::EncodePng(picture));
    EXPECT_TRUE(SaveScreenOf(m_pWnd, "moon_panel_screen.png"));
    // Somewhere in the panel the Moon's surface shows: grey, neither black
    // nor coloured.
    const CMapRect& rc = core.m_rcMoonPanel;
    const gfx::SizeU sz = picture.GetPixelSize();
    int nGrey = 0;
    for (int y = static_cast<int>(rc.top); y < static_cast<int>(rc.bottom) && y < static_cast<int>(sz.height); ++y)
        for (int x = static_cast<int>(rc.left); x < static_cast<int>(rc.right) && x < static_cast<int>(sz.width); ++x) {
            const uint32_t c = picture.Pixels()[static_cast<size_t>(y) * sz.width + static_cast<size_t>(x)];
            const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
            nGrey += r > 90 && std::abs(r - g) < 12 && std::abs(g - b) < 12;
        }
    EXPECT_GT(nGrey, 200);
}

// "Great Circle": the azimuthal equidistant map centred on home, with the
// night side, drawn by the installed layers; kept as the X server shows it.
TEST_F(MapWindowScreenTest, GreatCircleViewOnTheScreen)
{
    if (!guitest::IsOnPrivateDesktop()) return guitest::RunOnPrivateDesktop();
    m_options.m_greatCircle = m_options.m_home;
    m_options.m_gc.nZoom = 100;
    m_options.m_standard.bGreyline = true;
    m_options.m_map.nProjection = 1;
    m_pWnd->RequestRecalc();
    ASSERT_TRUE(ShowFrame()) << "the azimuthal view was not painted";
    const gfx::CBitmap picture = m_pWnd->RenderToBitmap();
    ASSERT_TRUE(picture);
    const gfx::SizeU sz = picture.GetPixelSize();
    auto at = [&](uint32_t x, uint32_t y) { return picture.Pixels()[y * sz.width + x] & 0xFFFFFFu; };
    // The disc in the middle of the window is the map; the window's corner
    // is the background.
    const float fHeight = static_cast<float>(sz.height);
    const uint32_t xCentre = sz.width / 2, yCentre = static_cast<uint32_t>((fHeight - 20.0f) / 2.0f + 10.0f);
    EXPECT_NE(at(xCentre, yCentre), CTerravaneWnd::BACKGROUND_RGB);
    EXPECT_EQ(at(2, sz.height - 3), CTerravaneWnd::BACKGROUND_RGB);
    WriteFileAtomic(tvtest::OutputDir() / "great_circle.png", gfx::EncodePng(picture));
    // The screen as the X server holds it.
    const wxRect rc = m_pWnd->GetScreenRect();
    const wxImage screen = guitest::GrabScreen(rc);
    ASSERT_TRUE(screen.IsOk());
    screen.SaveFile(wxString((tvtest::OutputDir() / "great_circle_screen.png").string()), wxBITMAP_TYPE_PNG);
    // The screen shows the disc where the window's own picture has it, and
    // the background beside it near the bottom-left corner, where the flat
    // map has the (shaded) Antarctic.
    auto onScreen = [&](int x, int y) {
        return static_cast<uint32_t>(screen.GetRed(x, y)) << 16 | static_cast<uint32_t>(screen.GetGreen(x, y)) << 8 |
               screen.GetBlue(x, y);
    };
    EXPECT_NE(onScreen(static_cast<int>(xCentre), static_cast<int>(yCentre)), CTerravaneWnd::BACKGROUND_RGB);
    EXPECT_EQ(at(100, sz.height - 50), CTerravaneWnd::BACKGROUND_RGB);
    EXPECT_EQ(onScreen(100, rc.height - 50), CTerravaneWnd::BACKGROUND_RGB) << "the screen still shows the flat map";
}

// The night shading reaches the screen in both of its looks, also when it
// comes back after being switched off: the ice of the southern polar night
// (white by day) is dark as the X server shows the window, the sub-solar
// point keeps its light.
TEST_F(MapWindowScreenTest, NightSideIsDarkOnTheScreen)
{
    if (!guitest::IsOnPrivateDesktop()) return guitest::RunOnPrivateDesktop();
    const CSunlight sun(m_frame.m_tNow, 0);
    const double dNightLon = sun.GetSubSolarLon180() + 150.0, dNightLat = -82.0;
    const double dDayLon = sun.GetSubSolarLon180(), dDayLat = sun.GetSubSolarLat();
    const std::vector<std::pair<double, double>> aPoints{{dNightLon, dNightLat}, {dDayLon, dDayLat}};
    // No panel may cover the two points.
    m_options.m_standard.bClock = false;
    m_options.m_standard.bSunrise = false;
    m_options.m_space.bEnable = false;
    // Shows the map with the options and reads the two points from the
    // screen once the X server holds the frame painted with them.
    auto show = [&](bool bGreyline, bool bNightLights, std::vector<double>& ad) {
        m_options.m_standard.bGreyline = bGreyline;
        m_options.m_standard.bNightLights = bNightLights;
        m_pWnd->RequestRecalc();
        return ShowFrame() && ScreenBrightness(aPoints, ad);
    };
    std::vector<double> adLit, adShaded;
    ASSERT_TRUE(show(false, false, adLit)) << "the map was not painted, or the screen not read";
    ASSERT_GT(adLit[0], 150.0) << "no ice where the night side should be";
    for (const bool bNightLights : {false, true}) {
        SCOPED_TRACE(bNightLights ? "night map" : "shadow");
        ASSERT_TRUE(show(true, bNightLights, adShaded)) << "the map was not painted, or the screen not read";
        // The shadow is black at 104/255 by default: at most 60 % stays.
        EXPECT_LT(adShaded[0], 0.65 * adLit[0]);
        EXPECT_NEAR(adShaded[1], adLit[1], 0.1 * adLit[1] + 2.0);
    }
}

TEST_F(MapWindowTest, MouseEventsPanZoomAndToggle)
{
    CTerravaneWnd& core = m_pWnd->GetCore();
    // Zoomed in, a drag pans the map.
    m_options.m_standard.nZoom = 400;
    m_pWnd->RequestRecalc();
    ASSERT_TRUE(PaintNow()); // the map area of the new zoom
    const CMapRect rc = core.m_rcMap;
    const int x0 = static_cast<int>(rc.left + 300), y0 = static_cast<int>(rc.top + 200);
    Send(m_pWnd, wxEVT_LEFT_DOWN, x0, y0, true);
    Send(m_pWnd, wxEVT_MOTION, x0 + 60, y0, true);
    EXPECT_TRUE(core.m_bDragging);
    EXPECT_LT(m_options.m_drag.dLon, 0.0);
    Send(m_pWnd, wxEVT_LEFT_UP, x0 + 60, y0);
    EXPECT_FALSE(core.m_bDragging);
    EXPECT_EQ(m_options.m_drag.dLon, 0.0);
    EXPECT_LT(m_options.m_scroll.dLon, 0.0);
    // The wheel zooms one step of the zoom table and tells the frame.
    Send(m_pWnd, wxEVT_MOUSEWHEEL, 120, 0);
    EXPECT_EQ(m_options.m_standard.nZoom, GetZoomPercentSteps()[NearestZoomStep(GetZoomPercentSteps(), 400) + 1]);
    EXPECT_EQ(m_frame.m_nZoomChanges, 1);
    // A double click asks the frame for the other projection.
    Send(m_pWnd, wxEVT_LEFT_DCLICK, x0, y0);
    EXPECT_EQ(m_frame.m_anFrameCommands, std::vector<int>{CTerravaneWnd::ID_GREAT_CIRCLE});
    // The context menu carries the program's commands; choosing an item
    // posts its command to the frame.
    wxMenu* pMenu = m_pWnd->GetContextMenu();
    ASSERT_NE(pMenu, nullptr);
    struct Item {
        const char* pszPath;
        int nCommand;
    } items[] = {{"Appearance", 334}, {"Sun", 32909}, {"Close program", 420}, {"ITU", 32915}};
    for (const Item& item : items) {
        int nFound = 0;
        for (int id = 20000; id < 20100; ++id) {
            wxMenuItem* p = pMenu->FindItem(id);
            if (p && p->GetItemLabelText() == item.pszPath) nFound = id;
        }
        ASSERT_NE(nFound, 0) << item.pszPath;
        EXPECT_EQ(m_pWnd->MenuCommand(nFound), item.nCommand) << item.pszPath;
        wxCommandEvent ev(wxEVT_MENU, nFound);
        m_pWnd->GetEventHandler()->ProcessEvent(ev);
        EXPECT_EQ(m_frame.m_anFrameCommands.back(), item.nCommand);
    }
}

// Real pointer events through the X server's test extension: moving over
// the map restarts the cursor-information stages.
TEST_F(MapWindowScreenTest, RealPointerMovesReachTheMap)
{
    if (!guitest::IsOnPrivateDesktop()) return guitest::RunOnPrivateDesktop();
    int nOpcode = 0, nEvent = 0, nError = 0;
    if (!XQueryExtension(GDK_DISPLAY_XDISPLAY(gdk_display_get_default()), "XTEST", &nOpcode, &nEvent, &nError))
        GTEST_SKIP() << "the X server has no test extension (XTEST)";
    m_options.m_mouse.bEnable = true;
    CTerravaneWnd& core = m_pWnd->GetCore();
    ASSERT_TRUE(ShowFrame()) << "the map was not painted";
    wxUIActionSimulator sim;
    ASSERT_TRUE(sim.MouseMove(m_pWnd->ClientToScreen(wxPoint(200, 200))));
    EXPECT_TRUE(guitest::RunUntil([&] { return core.m_bCursorActive && core.m_bMouseInside; }))
        << "the pointer's move did not reach the map";
}

} // namespace
