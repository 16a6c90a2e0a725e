// The map's panels in a real window under X: the clock, the sunrise and
// sunset panel, the station labels and the cursor's box and paths drawn by
// the live map window after a mouse move (the picture is kept for a person
// to see); and the scrolling-text strip, which starts with its text, repaints
// only as the text moves, and stops when its option is turned off.
#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/utils.h>

#include <cstdlib>

#include "core/AtomicFile.h"
#include "core/Options.h"
#include "core/Station.h"
#include "mapwnd/LiveMapOptions.h"
#include "mapwnd/PrivateFonts.h"
#include "mapwnd/gui/TerravaneWndGui.h"
#include "mapwnd/gui/TextScrollerWnd.h"
#include "platform/gfx/Gfx.h"
#include "support/TestSupport.h"
#include "tests/gui/WxTestApp.h"

namespace {

class CFixedFrame : public IMapWndHost {
public:
    int64_t m_tNow = 1781870400; // 2026-06-19 12:00 UTC
    int64_t GetCurrentTime() const override { return m_tNow; }
    bool HasMainFrame() const override { return true; }
};

class PanelsOnScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_bOk = tvtest::StartWxTestApp();
        ASSERT_TRUE(s_bOk) << "no display (run under xvfb-run)";
        const char* pszBin = std::getenv("TV_BIN_DIR");
        LoadPrivateFonts(pszBin ? std::filesystem::path(pszBin) / "Fonts" : std::filesystem::path());
    }
    static void TearDownTestSuite()
    {
        if (s_bOk) tvtest::StopWxTestApp();
    }
    static inline bool s_bOk = false;
};

// Pixels of two pictures that differ inside a rectangle.
int Differences(const gfx::CBitmap& a, const gfx::CBitmap& b, const CMapRect& rc)
{
    const gfx::SizeU size = a.GetPixelSize();
    int n = 0;
    for (int y = std::max(0, static_cast<int>(rc.top)); y < std::min<int>(size.height, static_cast<int>(rc.bottom));
         ++y)
        for (int x = std::max(0, static_cast<int>(rc.left)); x < std::min<int>(size.width, static_cast<int>(rc.right));
             ++x)
            n += a.Pixels()[static_cast<size_t>(y) * size.width + x] !=
                 b.Pixels()[static_cast<size_t>(y) * size.width + x];
    return n;
}

TEST_F(PanelsOnScreenTest, ClockSunrisePanelStationLabelsAndCursorPath)
{
    COptions o;
    SetLiveMapOptions(o, false);
    o.m_standard.bClock = true;
    o.m_standard.nClockZoom = 150;
    o.m_clock.font.bDefault = true;
    o.m_time.bDual = true;
    o.m_time.bDate = true;
    o.m_standard.bSunrise = true;
    o.m_sunrise.nPosition = 5;
    o.m_sunrise.nZoom = 30;
    o.m_stations.bEnable = true;
    o.m_stations.overlay.bEnable = true;
    o.m_stations.overlay.bBearing = o.m_stations.overlay.bDistance = o.m_stations.overlay.bSunrise = true;
    o.m_stations.overlay.nFontSize = 3;
    o.m_mouse.bEnable = true;
    o.m_mouse.show.bTextBox = o.m_mouse.show.bShortPath = o.m_mouse.show.bLongPath = true;
    o.m_centre.dLat = o.m_home.dLat = 51.5;
    o.m_centre.dLon = o.m_home.dLon = -0.12;
    o.m_standard.centreLong = CMapCentre::Longitude(0);
    CStationList list;
    const struct {
        const char* psz;
        double dLat, dLon;
    } aStations[] = {{"New York", 40.7, -74.0},  {"Tokyo", 35.7, 139.7}, {"Sydney", -33.9, 151.2},
                     {"Cape Town", -33.9, 18.4}, {"Moscow", 55.8, 37.6}, {"Honolulu", 21.3, -157.8}};
    for (const auto& s : aStations) {
        CStation st;
        st.m_bEnable = true;
        st.m_strTitle = s.psz;
        st.m_dLat = s.dLat;
        st.m_dLon = s.dLon;
        list.Add(st);
    }

    CFixedFrame host;
    wxFrame* pFrame = new wxFrame(nullptr, wxID_ANY, "Terravane panels", wxPoint(0, 0), wxSize(1280, 720));
    auto* pWnd = new CTerravaneWndGui(pFrame, o, &host);
    CTerravaneWnd& core = pWnd->GetCore();
    if (const char* pszBin = std::getenv("TV_BIN_DIR")) core.SetImageFolder(pszBin);
    core.m_pStations = &list;
    pFrame->Show();
    ASSERT_TRUE(tvtest::PaintNow(pWnd));

    // The cursor over the Atlantic, then the window's picture.
    const wxSize size = pWnd->GetClientSize();
    wxMouseEvent move(wxEVT_MOTION);
    move.SetEventObject(pWnd);
    move.SetPosition(wxPoint(size.x * 2 / 5, size.y / 3));
    pWnd->GetEventHandler()->ProcessEvent(move);
    core.m_bRecalc = true;
    ASSERT_TRUE(tvtest::PaintNow(pWnd)); // the panels placed in a painted frame
    const gfx::CBitmap shot = pWnd->RenderToBitmap();
    ASSERT_TRUE(shot);
    WriteFileAtomic(tvtest::OutputDir() / "panels_on_screen.png", gfx::EncodePng(shot));

    // The same map with every panel off: the panels' places differ.
    const CMapRect rcClock = core.m_rcClock;
    ASSERT_GT(rcClock.Width(), 100.f);
    o.m_standard.bClock = o.m_standard.bSunrise = o.m_stations.overlay.bEnable = o.m_mouse.bEnable = false;
    core.m_bRecalc = true;
    const gfx::CBitmap bare = pWnd->RenderToBitmap();
    const float W = static_cast<float>(size.x), H = static_cast<float>(size.y);
    EXPECT_GT(Differences(shot, bare, rcClock), 2000) << "the clock";
    EXPECT_GT(Differences(shot, bare, {W * 0.75f, H * 0.8f, W, H}), 2000) << "the sunrise panel";
    float x = 0.f, y = 0.f;
    ASSERT_TRUE(core.MapPoint(139.7, 35.7, true, x, y));
    EXPECT_GT(Differences(shot, bare, {x - 120.f, y - 80.f, x + 120.f, y + 80.f}), 500) << "Tokyo's label";
    EXPECT_GT(Differences(shot, bare, {W * 0.4f + 20.f, H / 3.f, W * 0.4f + 200.f, H / 3.f + 100.f}), 1000)
        << "the cursor's box";
    pFrame->Destroy();
    wxYield();
}

TEST_F(PanelsOnScreenTest, ScrollerStartsMovesAndStops)
{
    COptions o;
    o.SetDefaults(true);
    o.m_scrollText.bEnable = true;
    o.m_scrollText.nSpeed = 10;
    int nResized = 0;
    wxFrame* pFrame = new wxFrame(nullptr, wxID_ANY, "Terravane ticker", wxPoint(0, 0), wxSize(800, 200));
    auto* pStrip = new CTextScrollerWnd(pFrame, o, [&nResized] { ++nResized; });
    pFrame->Show();

    // No text: nothing starts.
    pStrip->Update(false);
    EXPECT_FALSE(pStrip->GetStrip().IsRunning());
    EXPECT_EQ(nResized, 0);
    pStrip->SetText("Geomagnetic storm watch in effect");
    pStrip->Update(false);
    ASSERT_TRUE(pStrip->GetStrip().IsRunning());
    EXPECT_TRUE(pStrip->IsTimerRunning());
    EXPECT_TRUE(pStrip->IsShown());
    EXPECT_GT(pStrip->GetStripPixels(), 20);
    EXPECT_EQ(nResized, 1);
    EXPECT_EQ(pStrip->GetStrip().GetText(), "Geomagnetic storm watch in effect ");
    // Running: a second update changes nothing.
    pStrip->Update(false);
    EXPECT_EQ(nResized, 1);

    // Placed along the bottom, it repaints as the text moves.
    pStrip->SetSize(0, 0, 800, pStrip->GetStripPixels());
    const int nPaints = pStrip->GetPaintCount();
    tvtest::RunUntil([&] { return pStrip->GetPaintCount() >= nPaints + 5; });
    EXPECT_GE(pStrip->GetPaintCount(), nPaints + 5);
    const gfx::CBitmap shot = pStrip->RenderToBitmap();
    WriteFileAtomic(tvtest::OutputDir() / "text_scroller.png", gfx::EncodePng(shot));

    // The option off: the command's update stops it at once and says so once.
    o.m_scrollText.bEnable = false;
    pStrip->Update(false);
    EXPECT_FALSE(pStrip->GetStrip().IsRunning());
    EXPECT_FALSE(pStrip->IsTimerRunning());
    EXPECT_EQ(nResized, 2);
    pFrame->Destroy();
    wxYield();
}

} // namespace
