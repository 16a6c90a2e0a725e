// The view's layout arithmetic, the "/reset" switch and the idle throttle.
#include <gtest/gtest.h>

#include "shell/TerravaneApp.h"
#include "shell/ViewLayout.h"

TEST(ViewLayout, TilesColumnsAndMapForAFullHdView)
{
    SViewLayoutInput in;
    in.nClientWidth = 1920;
    in.nClientHeight = 1000;
    in.bTiles = true;
    in.nWidthPercent = 8;
    // Tiles placed in the left and right columns, the first tile's top, and the map's left edge
    // and width; 30 stations show only 12 a side, the row count.
    struct {
        int nStations, nLeft, nRight, nTop, nMapX, nMapWidth;
    } const table[] = {
        {5, 5, 0, 312, 154, 1766},
        {20, 10, 10, 120, 154, 1612},
        {30, 12, 12, 43, 154, 1612},
        {0, 0, 0, 0, 0, 1920},
    };
    for (const auto& row : table) {
        in.nStations = row.nStations;
        const SViewLayout out = ComputeViewLayout(in);
        // 8% of 1920 is 153.6, giving 154; a tile is 134 wide, 10 in from each side of its column,
        // 67 high on a 77-pixel pitch, and 12 rows of that pitch (924) fit in 1000 while 13 (1001)
        // would not.
        EXPECT_EQ(out.nColumn, 154);
        EXPECT_EQ(out.nRows, 12);
        EXPECT_EQ(out.nLeft, row.nLeft) << row.nStations;
        EXPECT_EQ(out.nRight, row.nRight) << row.nStations;
        // The map starts after a left column and loses 154 per column present: 1920-154=1766,
        // 1920-308=1612.
        EXPECT_EQ(out.rcMap, (SRect{row.nMapX, 0, row.nMapWidth, 1000})) << row.nStations;
        if (row.nLeft > 0) {
            // Tiles are centred vertically: five take 5*77-10=375 pixels, so the first starts at
            // (1000-375)/2=312.
            EXPECT_EQ(out.arcTiles[0], (SRect{10, row.nTop, 134, 67}));
            EXPECT_EQ(out.arcTiles[1].y, row.nTop + 77);
        }
        if (row.nRight > 0) {
            // The right column's first tile follows the left ones in arcTiles, at x 1920-134-10.
            EXPECT_EQ(out.arcTiles[static_cast<size_t>(row.nLeft)], (SRect{1920 - 134 - 10, row.nTop, 134, 67}));
        }
    }
}

TEST(ViewLayout, WidthIsClampedStripSitsUnderTheMapOnly)
{
    SViewLayoutInput in;
    in.nClientWidth = 1000;
    in.nClientHeight = 600;
    in.bTiles = true;
    in.nStations = 3;
    in.nWidthPercent = 3;
    // 3% of 1000 is 30, raised to 50; 20% would be 200, held at 120.
    EXPECT_EQ(ComputeViewLayout(in).nColumn, 50);
    in.nWidthPercent = 20;
    EXPECT_EQ(ComputeViewLayout(in).nColumn, 120);

    in.bStrip = true;
    in.nStripPixels = 30;
    const SViewLayout out = ComputeViewLayout(in);
    // A 30-pixel strip takes its height from the map, 600-30=570, and spans only the map's width,
    // starting at x 120.
    EXPECT_EQ(out.nHeight, 570);
    EXPECT_EQ(out.rcMap, (SRect{120, 0, 880, 570}));
    EXPECT_EQ(out.rcStrip, (SRect{120, 570, 880, 30}));
    in.nStripPixels = 0; // nothing rendered yet: no strip
    EXPECT_EQ(ComputeViewLayout(in).nStrip, 0);
    in.bTiles = false;
    EXPECT_EQ(ComputeViewLayout(in).rcMap, (SRect{0, 0, 1000, 600}));
}

TEST(ViewLayout, BackgroundPeriod)
{
    EXPECT_EQ(MapBackgroundPeriodMs(1920), 22500);
    EXPECT_EQ(MapBackgroundPeriodMs(50), 432000);
}

// The delay is the time to the next whole second plus 2 ms: at 500 ms past, 1000-500+2=502; on a
// boundary a full second is waited.
TEST(ViewLayout, DisplayTickFiresJustAfterTheNextWholeSecond)
{
    const struct {
        long long nNowMs;
        int nDelayMs;
    } aCases[] = {
        {1'800'000'000'000, 1002}, // on a boundary: the next one
        {1'800'000'000'001, 1001}, {1'800'000'000'500, 502},
        {1'800'000'000'999, 3},    {-1, 3}, // before 1970 the seconds still end at multiples of 1000
    };
    for (const auto& c : aCases)
        EXPECT_EQ(DisplayTickDelayMs(c.nNowMs), c.nDelayMs) << c.nNowMs;
}

// Matching ignores case, accepts a / or -- prefix, skips argv[0] and needs the whole argument, so
// /resets and paths merely containing reset do not count.
TEST(ResetSwitch, OnlyAWholeArgumentAfterTheProgramName)
{
    EXPECT_TRUE(HasResetSwitch({"terravane", "/reset"}));
    EXPECT_TRUE(HasResetSwitch({"terravane", "x", "/ReSeT"}));
    EXPECT_TRUE(HasResetSwitch({"terravane", "--RESET"}));
    EXPECT_FALSE(HasResetSwitch({"/opt/reset/terravane"}));
    EXPECT_FALSE(HasResetSwitch({"terravane", "/home/u/reset/data"}));
    EXPECT_FALSE(HasResetSwitch({"terravane", "/resets"}));
    EXPECT_FALSE(HasResetSwitch({"terravane"}));
}

TEST(IdleThrottle, TwentyMillisecondsAfterInputElseTwoHundred)
{
    using namespace std::chrono;
    CIdleThrottle throttle(20);
    const auto t0 = steady_clock::now();
    // Quiet: not before 200 ms.
    EXPECT_FALSE(throttle.ShouldRun(0, t0 + milliseconds(150)));
    EXPECT_TRUE(throttle.ShouldRun(0, t0 + milliseconds(201)));
    // New input since the last call: 20 ms is enough.
    EXPECT_TRUE(throttle.ShouldRun(1, t0 + milliseconds(222)));
    EXPECT_FALSE(throttle.ShouldRun(1, t0 + milliseconds(250))); // no new input
    EXPECT_TRUE(throttle.ShouldRun(2, t0 + milliseconds(260)));
    // Three calls returned true, at 201, 222 and 260.
    EXPECT_EQ(throttle.GetIdleCount(), 3u);
}

TEST(InputCounter, KeysClicksAndWheelCountMovesOnlyWhenThePositionChanges)
{
    CInputCounter counter;
    auto mouse = [&counter](wxEventType type, int x, int y) {
        wxMouseEvent event(type);
        event.SetPosition(wxPoint(x, y));
        counter.FilterEvent(event);
    };
    // The first motion counts because no earlier position is known.
    mouse(wxEVT_MOTION, 5, 5);
    EXPECT_EQ(counter.GetCount(), 1u);
    mouse(wxEVT_MOTION, 5, 5); // no movement
    EXPECT_EQ(counter.GetCount(), 1u);
    mouse(wxEVT_LEFT_DOWN, 5, 5); // a click where it is counts
    mouse(wxEVT_MOUSEWHEEL, 5, 5);
    EXPECT_EQ(counter.GetCount(), 3u);
    mouse(wxEVT_MOTION, 6, 5);
    EXPECT_EQ(counter.GetCount(), 4u);
    wxKeyEvent key(wxEVT_KEY_DOWN);
    // The key is counted and passed on with Event_Skip, so handlers still receive it.
    EXPECT_EQ(counter.FilterEvent(key), wxEventFilter::Event_Skip);
    EXPECT_EQ(counter.GetCount(), 5u);
    mouse(wxEVT_ENTER_WINDOW, 9, 9); // not input
    EXPECT_EQ(counter.GetCount(), 5u);
}

// main and below share left edge 0 and keep their input order, so the sort is stable.
TEST(Monitors, SortedByLeftEdgeEqualEdgesKeepTheirOrder)
{
    std::vector<wxRect> ar = {{1920, 0, 1280, 1024}, {0, 0, 1920, 1080}, {-1280, 0, 1280, 1024}, {0, 1080, 800, 600}};
    std::vector<std::string> astr = {"right", "main", "left", "below"};
    SortMonitors(ar, astr);
    EXPECT_EQ(astr, (std::vector<std::string>{"left", "main", "below", "right"}));
    EXPECT_EQ(ar[0].x, -1280);
    EXPECT_EQ(ar[3].x, 1920);
}
