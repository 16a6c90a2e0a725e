// The station tiles as the program shows them: the application in this
// process with a layout that shows the tiles and a small station list; each
// tile shows its own station's local time. A screenshot is kept for a person.
#include <gtest/gtest.h>

#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/timer.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <vector>

#include "core/AppFolders.h"
#include "core/AtomicFile.h"
#include "core/Station.h"
#include "mapwnd/gui/StationWnd.h"
#include "shell/MainFrame.h"
#include "shell/TerravaneApp.h"
#include "shell/TerravaneView.h"
#include "support/TestSupport.h"
#include "tests/gui/GuiTestSupport.h"

namespace fs = std::filesystem;

namespace {

// Minutes of an "HH:MM" text.
int Minutes(const std::string& str)
{
    return std::atoi(str.substr(0, 2).c_str()) * 60 + std::atoi(str.substr(3, 2).c_str());
}

const char kStations[] = R"(<?xml version="1.0"?>
<Root Description="Terravane Stations">
	<Defn Enable="true" Latitude="51.5074" Longitude="-0.1278" RegistryKey="GMT Standard Time" Title="London" />
	<Defn Enable="true" Latitude="40.7128" Longitude="-74.006" RegistryKey="Eastern Standard Time" Title="New York" />
	<Defn Enable="true" Latitude="-31.55" Longitude="159.08" RegistryKey="Lord Howe Standard Time" Title="Lord Howe" />
	<Defn Enable="true" Latitude="0" Longitude="0" RegistryKey="Atlantis Standard Time" Title="Atlantis" />
</Root>
)";

// The program with a layout that shows the tiles with their footer, and the
// station list above; null when it did not start.
CMainFrame* StartWithTiles()
{
    const fs::path data = CAppFolders::GetDataFolder();
    fs::copy_file(tvtest::DataDir() / "Layout_0.xml", data / "Layout_0.xml", fs::copy_options::overwrite_existing);
    if (!WriteFileAtomic(CStationList::GetUserListPath(), kStations)) return nullptr;
    return guitest::StartProgram();
}

TEST(StationTilesInView, EachTileShowsItsStationsLocalTime)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    const fs::path shotPath = tvtest::OutputDir() / "station_tiles_screen.png"; // before the program moves the cwd
    CMainFrame* pFrame = StartWithTiles();
    ASSERT_NE(pFrame, nullptr);
    CTerravaneView* pView = pFrame->GetView();
    ASSERT_NE(pView, nullptr);
    // Laid out (the tiles placed beside the map) and painted.
    ASSERT_TRUE(tvtest::PaintNow(pView->GetMap()->GetWindow()));

    std::map<std::string, std::string> times;
    for (int i = 0; i < CTerravaneView::kTiles; ++i) {
        if (!pView->IsTileAssigned(i)) continue;
        auto* pTile = dynamic_cast<CStationWnd*>(pView->GetTile(i));
        ASSERT_NE(pTile, nullptr);
        EXPECT_TRUE(pTile->IsShown());
        times[pTile->GetStation().m_strTitle] = pTile->GetTimeText();
    }
    ASSERT_EQ(times.size(), 4u);
    EXPECT_EQ(times["Atlantis"], "??:??");
    // New York is four or five hours behind London, Lord Howe 10:30 to 12
    // hours ahead (within a minute, as the clock may have moved on).
    const int nBehind = ((Minutes(times["London"]) - Minutes(times["New York"])) % 1440 + 1440) % 1440;
    EXPECT_TRUE(std::abs(nBehind - 300) <= 1 || std::abs(nBehind - 240) <= 1)
        << times["London"] << " " << times["New York"];
    const int nAhead = ((Minutes(times["Lord Howe"]) - Minutes(times["London"])) % 1440 + 1440) % 1440;
    EXPECT_TRUE(nAhead >= 629 && nAhead <= 721) << times["London"] << " " << times["Lord Howe"];

    // The frame as a person sees it.
    pFrame->Raise();
    EXPECT_TRUE(tvtest::PaintNow(pView->GetMap()->GetWindow())); // a paint after the raise
    const wxRect rc = pFrame->GetScreenRect();
    const wxImage shot = guitest::GrabScreen(rc);
    EXPECT_TRUE(shot.SaveFile(wxString(shotPath.string()), wxBITMAP_TYPE_PNG));

    guitest::StopProgram();
}

// In small windows the tiles keep legible text (fewer rows rather than
// smaller fonts) and stay clear of each other and of the map. A picture of
// the 800 x 600 window is kept for a person.
TEST(StationTilesInView, SmallWindowsKeepLegibleTiles)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    const fs::path shotPath = tvtest::OutputDir() / "station_tiles_800x600.png";
    CMainFrame* pFrame = StartWithTiles();
    ASSERT_NE(pFrame, nullptr);
    CTerravaneView* pView = pFrame->GetView();
    ASSERT_NE(pView, nullptr);
    ASSERT_TRUE(tvtest::PaintNow(pView->GetMap()->GetWindow()));

    for (const wxSize size : {wxSize(1000, 700), wxSize(800, 600)}) {
        SCOPED_TRACE(testing::Message() << size.x << "x" << size.y);
        if (pFrame->IsMaximized()) pFrame->Maximize(false);
        pFrame->SetSize(size);
        ASSERT_TRUE(guitest::RunUntil([&] { return pFrame->GetSize() == size; }));
        // The view as wide as the frame's new client area, and the map painted
        // at the size the view's layout gave it.
        ASSERT_TRUE(guitest::RunUntil([&] { return pView->GetSize().x == pFrame->GetClientSize().x; }))
            << pView->GetSize().x << " " << pFrame->GetClientSize().x;
        ASSERT_TRUE(tvtest::PaintNow(pView->GetMap()->GetWindow()));
        const wxRect rcMap = pView->GetMap()->GetWindow()->GetRect();
        std::vector<wxRect> arcTiles;
        for (int i = 0; i < CTerravaneView::kTiles; ++i) {
            auto* pTile = dynamic_cast<CStationWnd*>(pView->GetTile(i));
            ASSERT_NE(pTile, nullptr);
            if (!pTile->IsShown()) continue;
            const wxRect rc = pTile->GetRect();
            EXPECT_FALSE(rc.Intersects(rcMap)) << "tile " << i << " covers the map";
            for (const wxRect& rcOther : arcTiles)
                EXPECT_FALSE(rc.Intersects(rcOther)) << "tile " << i << " covers another";
            arcTiles.push_back(rc);
            ASSERT_TRUE(pTile->RenderToBitmap()); // draws as a paint would, at the tile's size
            const CStationWndPainter& painter = pTile->GetPainter();
            EXPECT_GE(painter.m_fTitleSize, CStationWndPainter::kMinFontSize) << pTile->GetStation().m_strTitle;
            EXPECT_GE(painter.m_fTimeSize, CStationWndPainter::kMinFontSize) << pTile->GetStation().m_strTitle;
            EXPECT_GE(painter.m_fFooterSize, CStationWndPainter::kMinFontSize) << pTile->GetStation().m_strTitle;
        }
        EXPECT_FALSE(arcTiles.empty()) << "no tile is shown";
    }
    pFrame->Refresh();
    pFrame->Update();
    EXPECT_TRUE(guitest::SaveWindowPicture(pFrame, shotPath));
    guitest::StopProgram();
}

} // namespace
