// The station tile window: the local time it shows, its update period, the
// map's offset time, the double-click, the recreation hook and its picture.
#include "core/AppLog.h"
#include "core/AtomicFile.h"
#include "core/Options.h"
#include "mapwnd/gui/StationWnd.h"
#include "support/TestSupport.h"
#include "tests/gui/WxTestApp.h"

#include <gtest/gtest.h>

#include <wx/frame.h>

namespace {

// At this moment the tiles in ShowsEachStationsOwnLocalTime read London 13:00, New York 08:00 and
// Lord Howe 22:30, so each zone's summer offset from UTC is checked.
constexpr std::int64_t kJul15_2024 = 1721044800; // 2024-07-15 12:00:00 UTC

// A map window that only keeps its offset time.
class CFakeMap : public IMapWindow {
public:
    wxWindow* GetWindow() override { return nullptr; }
    void RequestRecalc() override {}
    void RequestRedraw() override {}
    void RequestResetBrushes() override {}
    void RequestReloadMap() override {}
    int GetProjection() const override { return 0; }
    void UpdateDisplayTime() override {}
    void SetUseOffsetTime(bool bUse) override { m_bUse = bUse; }
    bool IsUsingOffsetTime() const override { return m_bUse; }
    void SetOffsetTime(std::int64_t t) override { m_t = t; }
    std::int64_t GetOffsetTime() const override { return m_t; }
    void StepZoom(int) override {}
    void SetTextScroller(wxWindow*) override {}
    void OnRedrawMessage(std::int64_t) override {}
    void RecreateResources() override {}

private:
    // Starts false, so a map that is never switched to the offset time gives the tile the clock.
    bool m_bUse = false;
    std::int64_t m_t = 0;
};

class StationWndTest : public ::testing::Test {
protected:
    // One wx application serves the whole suite; s_bOk records whether it started, so
    // TearDownTestSuite only stops an application that exists.
    static void SetUpTestSuite()
    {
        s_bOk = tvtest::StartWxTestApp();
        ASSERT_TRUE(s_bOk) << "no display (run under xvfb-run)";
    }
    static void TearDownTestSuite()
    {
        if (s_bOk) tvtest::StopWxTestApp();
    }

    void SetUp() override
    {
        // These colours are the ones PictureAndRecreation looks for in the drawn pixels, there
        // with the byte order reversed and a full top byte.
        m_options.m_stations.side.colBack = 0x402000;
        m_options.m_stations.side.colText = 0xF0FBFF;
        m_options.m_stations.side.nFooter = 1;
        m_options.m_time.bUTC = true;
        // The frame parents every tile a test makes, so destroying it in TearDown also removes the
        // tiles.
        m_pFrame = new wxFrame(nullptr, wxID_ANY, "tiles", wxDefaultPosition, wxSize(400, 300));
        // Records each menu command id the frame receives; DoubleClickAsksForTheStationList reads
        // this list.
        m_pFrame->Bind(wxEVT_MENU, [this](wxCommandEvent& e) { m_anCommands.push_back(e.GetId()); });
        // The map is on its offset time at a fixed moment, so the expected texts do not depend on
        // the clock.
        m_map.SetUseOffsetTime(true);
        m_map.SetOffsetTime(kJul15_2024);
    }
    void TearDown() override
    {
        m_pFrame->Destroy();
        // Destroy of a top-level window is deferred, and the yield lets it run before the next
        // test.
        wxYield();
    }

    CStationWnd* MakeTile(const char* pszTitle, const char* pszKey)
    {
        auto* pTile = new CStationWnd(m_pFrame, m_options);
        pTile->SetMap(&m_map);
        CStation station;
        station.m_strTitle = pszTitle;
        station.m_strRegistryKey = pszKey;
        station.m_dLat = 40.7128;
        station.m_dLon = -74.006;
        pTile->SetStation(station);
        // Each tile leaves here with its time text already built, so a test can read GetTimeText
        // at once.
        pTile->SetTime(-1);
        return pTile;
    }

    static bool s_bOk;
    COptions m_options;
    CFakeMap m_map;
    wxFrame* m_pFrame = nullptr;
    std::vector<int> m_anCommands;
};
bool StationWndTest::s_bOk = false;

TEST_F(StationWndTest, ShowsEachStationsOwnLocalTime)
{
    EXPECT_EQ(MakeTile("London", "GMT Standard Time")->GetTimeText(), "13:00");
    EXPECT_EQ(MakeTile("New York", "Eastern Standard Time")->GetTimeText(), "08:00");
    EXPECT_EQ(MakeTile("Lord Howe", "Lord Howe Standard Time")->GetTimeText(), "22:30");
    EXPECT_EQ(MakeTile("Atlantis", "Atlantis Standard Time")->GetTimeText(), "??:??");
}

TEST_F(StationWndTest, TimeIsRebuiltOncePerPeriod)
{
    CStationWnd* pTile = MakeTile("New York", "Eastern Standard Time");
    const std::int64_t t = 1700000001; // 12:00:01 of some day, a period starts at ...00
    EXPECT_TRUE(pTile->SetTime(t));
    m_map.SetOffsetTime(kJul15_2024 + 3600);
    // Still inside the same period as t, so nothing is rebuilt and the text keeps the old offset
    // time.
    EXPECT_FALSE(pTile->SetTime(t + 8));
    EXPECT_EQ(pTile->GetTimeText(), "08:00");
    // t + 9 is 1700000010, the first value after t that rebuilds, and it picks up the offset time
    // moved on by an hour.
    EXPECT_TRUE(pTile->SetTime(t + 9));
    EXPECT_EQ(pTile->GetTimeText(), "09:00");
    // Both calls return true, so -1 rebuilds every time.
    EXPECT_TRUE(pTile->SetTime(-1));
    EXPECT_TRUE(pTile->SetTime(-1));
    // Without the offset time the tile shows the clock.
    m_map.SetUseOffsetTime(false);
    EXPECT_TRUE(pTile->SetTime(t + 100));
    EXPECT_NE(pTile->GetTimeText(), "09:00");
    EXPECT_EQ(pTile->GetTimeText().size(), 5u);
}

TEST_F(StationWndTest, FooterAndFractions)
{
    CStationWnd* pTile = MakeTile("New York", "Eastern Standard Time");
    // The text the tile holds before any footer is set.
    EXPECT_EQ(pTile->GetFooter(), "Footer");
    const std::string str = pTile->GetSunriseSunsetText();
    // New York always has a sunrise and a sunset: a countdown or nothing.
    EXPECT_TRUE(str.empty() || str.rfind("\nSun", 0) == 0) << str;
    pTile->SetFooter("\nSunset in 1:00:00");
    EXPECT_EQ(pTile->GetFooter(), "\nSunset in 1:00:00");
    // The title fraction's default, unchanged by SetFooter.
    EXPECT_FLOAT_EQ(pTile->GetTitleFraction(), 0.25f);
    pTile->SetFractions(0.75f, 0.f);
    EXPECT_FLOAT_EQ(pTile->GetFooterFraction(), 0.f);
}

TEST_F(StationWndTest, DoubleClickAsksForTheStationList)
{
    CStationWnd* pTile = MakeTile("London", "GMT Standard Time");
    wxMouseEvent click(wxEVT_LEFT_DCLICK);
    click.SetEventObject(pTile);
    pTile->GetEventHandler()->ProcessEvent(click);
    // The command is posted to the frame.
    EXPECT_TRUE(tvtest::RunUntil([&] { return !m_anCommands.empty(); }));
    ASSERT_EQ(m_anCommands.size(), 1u);
    EXPECT_EQ(m_anCommands[0], 32793);
}

TEST_F(StationWndTest, PictureAndRecreation)
{
    CStationWnd* pTile = MakeTile("New York", "Eastern Standard Time");
    // Tiles start hidden.
    EXPECT_FALSE(pTile->IsShown()); // the view shows the tiles it places
    pTile->SetFooter("\nSunrise in 1:00:30");
    // Sized and shown so the bitmap is drawn at 200 x 100 with the frame on screen.
    pTile->SetSize(0, 0, 200, 100);
    pTile->Show();
    m_pFrame->Show();
    wxYield();
    gfx::CBitmap bmp = pTile->RenderToBitmap();
    ASSERT_TRUE(bmp);
    WriteFileAtomic(tvtest::OutputDir() / "station_wnd.png", gfx::EncodePng(bmp));
    const auto size = bmp.GetPixelSize();
    const std::uint32_t* p = bmp.Pixels();
    int nText = 0;
    for (std::uint32_t i = 0; i < size.width * size.height; ++i)
        nText += p[i] == 0xFFFFFBF0u ? 1 : 0; // the text colour
    EXPECT_GT(nText, 100);
    // Row 50 of 100, three pixels in from the left edge, must be pure background.
    EXPECT_EQ(p[50 * size.width + 3], 0xFF002040u); // the background

    // RecreateResources should add exactly one log line, naming the tile class.
    const size_t nBefore = CAppLog::Get().GetCount();
    pTile->RecreateResources();
    const auto lines = CAppLog::Get().GetLines();
    ASSERT_EQ(lines.size(), nBefore + 1);
    EXPECT_NE(lines.back().find(": CStationWnd: Recreated 2D resources"), std::string::npos) << lines.back();
    EXPECT_TRUE(pTile->RenderToBitmap());
}

} // namespace
