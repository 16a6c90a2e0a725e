// The view's command table, row by row, against expectations written from the
// command list (not from the code's table): each command changes exactly its
// option, runs the change protocol and raises its map flag; a disabled
// command changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <sstream>

#include "core/MessageTarget.h"
#include "core/Options.h"
#include "core/RegisteredMessages.h"
#include "shell/RibbonTable.h"
#include "shell/ViewCommands.h"
#include "tests/shell/ViewCommandsTestHost.h"

namespace {

// These short names keep the expectation table at one row per command; None means the command must
// raise no flag.
constexpr EMapFlag R = EMapFlag::Recalc;
constexpr EMapFlag D = EMapFlag::Redraw;
constexpr EMapFlag L = EMapFlag::Reload;
constexpr EMapFlag None = EMapFlag::None;

// Every slider reads this position in the row test.
constexpr int kPos = 7;

// One row of expectations holds four things. These are the command id, the change it must make to
// a copy of the starting options, the single flag it must raise, and an optional setup applied
// before the command runs.
struct SExpect {
    int nId;
    std::function<void(COptions&)> fnChange; // the change the command must make
    // This is the one flag that must appear in the host's flag list, or None when no flag may
    // appear.
    EMapFlag eFlag;
    // The setup is empty by default. Rows such as 369 need it: night lights start on, so that
    // clearing them shows a difference. Row 32871 uses it to switch to the azimuthal map.
    std::function<void(COptions&)> fnSetUp = {}; // state in which the command is enabled
};

using O = COptions&;

// Options in which every layer control is enabled: the flat map with every
// panel that others depend on switched on, and the exclusive partners set so
// that the clearing is seen.
COptions EnablingOptions()
{
    COptions o;
    o.m_map.nProjection = 0;
    // Each switch turned on here is one that some enable rule depends on, so every command in the
    // table starts enabled.
    o.m_standard.bClock = true;
    o.m_standard.bGreyline = true;
    o.m_standard.bLocator = true;
    o.m_locator.bShowTrack = true;
    o.m_standard.bMoon = true;
    o.m_standard.bPrefixes = true;
    o.m_stations.bEnable = true;
    o.m_mouse.bEnable = true;
    o.m_standard.bAurora = true;
    o.m_space.bEnable = true;
    o.m_standard.bSatellites = true;
    // UTC and dual both start on, so the commands that clear one while toggling the other show the
    // clearing.
    o.m_time.bUTC = true;
    o.m_time.bDual = true;
    o.m_standard.bCQZones = true;
    o.m_standard.bITUZones = true;
    // The scroll and drag offsets start non-zero, so the centre commands can show that they reset
    // the longitude offsets to 0 and leave latitude alone.
    o.m_scroll.dLat = 3.0;
    o.m_scroll.dLon = 4.0;
    o.m_drag.dLat = 5.0;
    o.m_drag.dLon = 6.0;
    // Marker 3 equals what command 321 sets. That row therefore expects the options text to stay
    // the same while the counter, message and flag are still checked.
    o.m_home.nHomeMarker = 3;
    // The custom map starts on so each built-in map command shows it turns the custom file off.
    // Default 1 differs from every map number the table selects.
    o.m_map.bCustom = true;
    o.m_map.nDefault = 1;
    o.m_nLayout = 0;
    return o;
}

// Written from the command list: id, the option change, the flag.
const std::vector<SExpect>& OptionCommands()
{
    // The table is static so it is built once. Slider rows derive their value from kPos: the clock
    // zoom gives 10 * 7 + 50 = 120, the aurora level 5 * 7 + 20 = 55 and the space zoom 10 * 7 +
    // 30 = 100. The other sliders store the position itself.
    static const std::vector<SExpect> a = {
        {319, [](O o) { o.m_home.nHomeMarker = 0; }, L},
        {320, [](O o) { o.m_home.nHomeMarker = 1; }, L},
        {326, [](O o) { o.m_home.nHomeMarker = 2; }, L},
        {321, [](O o) { o.m_home.nHomeMarker = 3; }, L},
        {324, [](O o) { o.m_home.nHomeMarker = 4; }, L},
        {325, [](O o) { o.m_home.nHomeMarker = 5; }, L},
        {32908,
         [](O o) {
             // Each centre command sets its mode and zeroes only the longitude parts of the pan
             // and drag offsets.
             o.m_standard.centreLong = ECentreMode::Point;
             o.m_scroll.dLon = 0;
             o.m_drag.dLon = 0;
         },
         R},
        {32909,
         [](O o) {
             o.m_standard.centreLong = ECentreMode::SubSolar;
             o.m_scroll.dLon = 0;
             o.m_drag.dLon = 0;
         },
         R},
        {32910,
         [](O o) {
             o.m_standard.centreLong = ECentreMode::AntiSolar;
             o.m_scroll.dLon = 0;
             o.m_drag.dLon = 0;
         },
         R},
        {32967,
         [](O o) {
             o.m_standard.centreLong = ECentreMode::Moon;
             o.m_scroll.dLon = 0;
             o.m_drag.dLon = 0;
         },
         R},
        {32974,
         [](O o) {
             o.m_standard.centreLong = ECentreMode::Satellite;
             o.m_scroll.dLon = 0;
             o.m_drag.dLon = 0;
         },
         R},
        {32872, [](O o) { o.m_standard.nZoom = 107; }, R},
        {32871, [](O o) { o.m_gc.nZoom = 300; }, R, [](O o) { o.m_map.nProjection = 1; }},
        {32780, [](O o) { o.m_standard.bBorders = !o.m_standard.bBorders; }, R},
        {32777, [](O o) { o.m_standard.bClock = !o.m_standard.bClock; }, R},
        {32863, [](O o) { o.m_time.bDate = !o.m_time.bDate; }, D},
        {32792,
         [](O o) {
             // Choosing UTC clears dual before toggling UTC. Row 32807 is the mirror image.
             o.m_time.bDual = false;
             o.m_time.bUTC = !o.m_time.bUTC;
         },
         D},
        {32807,
         [](O o) {
             o.m_time.bUTC = false;
             o.m_time.bDual = !o.m_time.bDual;
         },
         D},
        {411, [](O o) { o.m_time.bNoSeconds = !o.m_time.bNoSeconds; }, R},
        {32870, [](O o) { o.m_standard.nClockZoom = 10 * kPos + 50; }, R},
        {370, [](O o) { o.m_standard.bGreyline = !o.m_standard.bGreyline; }, R},
        {368, [](O o) { o.m_standard.bNightLights = true; }, R},
        {369, [](O o) { o.m_standard.bNightLights = false; }, R, [](O o) { o.m_standard.bNightLights = true; }},
        {371, [](O o) { o.m_standard.bGreylines = !o.m_standard.bGreylines; }, R},
        {32818, [](O o) { o.m_nShadowAlpha = kPos; }, R},
        {364, [](O o) { o.m_standard.bMaidenhead = !o.m_standard.bMaidenhead; }, R},
        {365, [](O o) { o.m_maidenhead.nShade = kPos; }, R},
        {32868, [](O o) { o.m_standard.bSubSolar = !o.m_standard.bSubSolar; }, R},
        {32869, [](O o) { o.m_standard.bSubLunar = !o.m_standard.bSubLunar; }, R},
        {32808, [](O o) { o.m_startup.bFullscreen = !o.m_startup.bFullscreen; }, None},
        {32970, [](O o) { o.m_standard.bLocator = !o.m_standard.bLocator; }, R},
        {32971, [](O o) { o.m_locator.nPosition = 0; }, R},
        {32972, [](O o) { o.m_locator.nPosition = 2; }, R},
        {32975, [](O o) { o.m_locator.bShowTrack = !o.m_locator.bShowTrack; }, R},
        {32976, [](O o) { o.m_locator.nWidth = 1; }, R},
        {32977, [](O o) { o.m_locator.nWidth = 2; }, R},
        {32978, [](O o) { o.m_locator.nWidth = 3; }, R},
        {32960, [](O o) { o.m_standard.bMoon = !o.m_standard.bMoon; }, R},
        {32963, [](O o) { o.m_moon.bFootprint = !o.m_moon.bFootprint; }, R},
        {32961, [](O o) { o.m_moon.nPosition = 0; }, R},
        {32962, [](O o) { o.m_moon.nPosition = 2; }, R},
        {392, [](O o) { o.m_moon.bNorthern = true; }, R},
        {393, [](O o) { o.m_moon.bNorthern = false; }, R, [](O o) { o.m_moon.bNorthern = true; }},
        {390, [](O o) { o.m_moon.nZoom = kPos; }, R},
        {32916, [](O o) { o.m_standard.bPrefixes = !o.m_standard.bPrefixes; }, R},
        {395, [](O o) { o.m_standard.bPrefixOutline = !o.m_standard.bPrefixOutline; }, R},
        {32820, [](O o) { o.m_standard.nPrefixZoom = kPos; }, R},
        {32778, [](O o) { o.m_standard.bSunrise = !o.m_standard.bSunrise; }, R},
        {377, [](O o) { o.m_sunrise.nPosition = 1; }, R},
        {378, [](O o) { o.m_sunrise.nPosition = 5; }, R},
        {376, [](O o) { o.m_sunrise.nZoom = kPos; }, R},
        {32794, [](O o) { o.m_stations.bEnable = !o.m_stations.bEnable; }, R},
        {362, [](O o) { o.m_stations.overlay.bBearing = !o.m_stations.overlay.bBearing; }, R},
        {363, [](O o) { o.m_stations.overlay.bDistance = !o.m_stations.overlay.bDistance; }, R},
        {361, [](O o) { o.m_stations.overlay.bSunrise = !o.m_stations.overlay.bSunrise; }, R},
        {32902, [](O o) { o.m_stations.overlay.bTime = !o.m_stations.overlay.bTime; }, R},
        {310, [](O o) { o.m_stations.overlay.nFontSize = 1; }, R},
        {311, [](O o) { o.m_stations.overlay.nFontSize = 2; }, R},
        {312, [](O o) { o.m_stations.overlay.nFontSize = 3; }, R},
        {313, [](O o) { o.m_stations.overlay.nFontSize = 4; }, R},
        {314, [](O o) { o.m_stations.overlay.nFontSize = 5; }, R},
        {32779, [](O o) { o.m_standard.bTimezones = !o.m_standard.bTimezones; }, R},
        {397, [](O o) { o.m_timezones.nSize = 0; }, R},
        {398, [](O o) { o.m_timezones.nSize = 1; }, R},
        {399, [](O o) { o.m_timezones.nSize = 2; }, R},
        {33028, [](O o) { o.m_timezones.bZoom = !o.m_timezones.bZoom; }, R},
        {32914,
         [](O o) {
             // CQ and ITU zones exclude each other: each command clears the other layer before
             // toggling its own.
             o.m_standard.bITUZones = false;
             o.m_standard.bCQZones = !o.m_standard.bCQZones;
         },
         R},
        {32915,
         [](O o) {
             o.m_standard.bCQZones = false;
             o.m_standard.bITUZones = !o.m_standard.bITUZones;
         },
         R},
        {32817, [](O o) { o.m_mouse.bEnable = !o.m_mouse.bEnable; }, None},
        {32836, [](O o) { o.m_mouse.show.bTextBox = !o.m_mouse.show.bTextBox; }, None},
        {32837, [](O o) { o.m_mouse.show.bShortPath = !o.m_mouse.show.bShortPath; }, None},
        {32845, [](O o) { o.m_mouse.show.bLongPath = !o.m_mouse.show.bLongPath; }, None},
        {381, [](O o) { o.m_standard.bAurora = !o.m_standard.bAurora; }, R},
        {382, [](O o) { o.m_aurora.bNorth = !o.m_aurora.bNorth; }, R},
        {383, [](O o) { o.m_aurora.bSouth = !o.m_aurora.bSouth; }, R},
        {386, [](O o) { o.m_aurora.bLegend = !o.m_aurora.bLegend; }, R},
        {429, [](O o) { o.m_aurora.nLevel = 5 * kPos + 20; }, R},
        {354, [](O o) { o.m_space.nZoom = 10 * kPos + 30; }, R},
        {416, [](O o) { o.m_scrollText.bEnable = !o.m_scrollText.bEnable; }, R},
        {417, [](O o) { o.m_scrollText.nSpeed = kPos; }, None},
        // Satellites: the layer's display switches and the passes.
        {32941, [](O o) { o.m_satellite.show.bIcon = !o.m_satellite.show.bIcon; }, R},
        {32947, [](O o) { o.m_satellite.show.bTitle = !o.m_satellite.show.bTitle; }, R},
        {32946, [](O o) { o.m_satellite.show.bTrack = !o.m_satellite.show.bTrack; }, R},
        {32949, [](O o) { o.m_satellite.show.bStatus = !o.m_satellite.show.bStatus; }, R},
        {421, [](O o) { o.m_satellite.show.bSkew = !o.m_satellite.show.bSkew; }, R},
        {394, [](O o) { o.m_satellite.vis.bLight = !o.m_satellite.vis.bLight; }, R},
        {32942, [](O o) { o.m_satellite.main.nPasses = 1; }, R},
        {32943, [](O o) { o.m_satellite.main.nPasses = 2; }, R},
        {32944, [](O o) { o.m_satellite.main.nPasses = 3; }, R},
        {32945, [](O o) { o.m_satellite.main.nPasses = 4; }, R},
        // Maps: a built-in map turns the custom file off.
        {32810, [](O o) { o.m_map.bCustom = !o.m_map.bCustom; }, L},
        {413,
         [](O o) {
             // A built-in map command turns the custom file off, selects its map number and raises
             // Reload.
             o.m_map.bCustom = false;
             o.m_map.nDefault = 18;
         },
         L},
        {412,
         [](O o) {
             o.m_map.bCustom = false;
             o.m_map.nDefault = 17;
         },
         L},
        {337,
         [](O o) {
             o.m_map.bCustom = false;
             o.m_map.nDefault = 5;
         },
         L},
        {338,
         [](O o) {
             o.m_map.bCustom = false;
             o.m_map.nDefault = 6;
         },
         L},
        {339,
         [](O o) {
             o.m_map.bCustom = false;
             o.m_map.nDefault = 7;
         },
         L},
        {340,
         [](O o) {
             o.m_map.bCustom = false;
             o.m_map.nDefault = 8;
         },
         L},
        {341,
         [](O o) {
             o.m_map.bCustom = false;
             o.m_map.nDefault = 9;
         },
         L},
        {342,
         [](O o) {
             o.m_map.bCustom = false;
             o.m_map.nDefault = 10;
         },
         L},
        {343,
         [](O o) {
             o.m_map.bCustom = false;
             o.m_map.nDefault = 11;
         },
         L},
        {344,
         [](O o) {
             o.m_map.bCustom = false;
             o.m_map.nDefault = 12;
         },
         L},
        {355,
         [](O o) {
             o.m_map.bCustom = false;
             o.m_map.nDefault = 13;
         },
         L},
        {372,
         [](O o) {
             o.m_map.bCustom = false;
             o.m_map.nDefault = 14;
         },
         L},
        {373,
         [](O o) {
             o.m_map.bCustom = false;
             o.m_map.nDefault = 15;
         },
         L},
        {374,
         [](O o) {
             o.m_map.bCustom = false;
             o.m_map.nDefault = 16;
         },
         L},
        {328,
         [](O o) {
             o.m_map.bCustom = false;
             o.m_map.nDefault = 4;
         },
         L},
        {32826,
         [](O o) {
             o.m_map.bCustom = false;
             o.m_map.nDefault = 3;
         },
         L},
        {428,
         [](O o) {
             o.m_map.bCustom = false;
             o.m_map.nDefault = 21;
         },
         L},
    };
    return a;
}

// The rest of the view's ids: menu buttons, links, special handlers and the
// commands served by dialogs and tools.
const std::set<int> kMenuIds = {323, 32799, 391};
// Each link id is mapped to the path its address must end with; the host sees only the assembled
// address.
const std::map<int, std::string> kLinkPaths = {
    {329, "/text/daily-geomagnetic-indices.txt"},
    {330, "/text/daily-solar-indices.txt"},
    {331, "/text/wwv.txt"},
    {32928, "/dst_realtime/presentmonth/index.html"},
    {375, "/wiki/Category:Maps_of_the_world_with_equirectangular_projection"},
    {415, "/"},
};
// As the tests below show, 32874 centres on home and 385 asks for aurora data again.
const std::set<int> kSpecialIds = {32874, 385, 32811};
// These commands run a handler supplied by the host, and they are disabled while the host has none
// registered for them.
const std::set<int> kHandlerIds = {32787, 32795, 327, 32918, 32793, 422, 431, 387, 32934, 388, 389, 32954};

// The saved options as text, without the time it was made, plus what is not
// saved but may be changed by a command.
std::string Snapshot(const COptions& o)
{
    // The options are turned into their saved text and read back line by line.
    std::istringstream in(o.ToXml("Layout_0.xml"));
    std::string strLine;
    std::string str;
    while (std::getline(in, strLine))
        if (strLine.find("Created") == std::string::npos) str += strLine + "\n";
    // The drag offsets are not part of the saved text, but the centre commands change them, so
    // they are appended.
    str += "drag " + std::to_string(o.m_drag.dLat) + " " + std::to_string(o.m_drag.dLon) + "\n";
    return str;
}

class ViewCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Option changes post their message through this static target. TearDown resets it to
        // null, so no later test posts into this fixture's queue.
        COptions::SetFrameTarget(&m_frame);
        m_host.m_options = EnablingOptions();
        m_host.m_nSliderPos = kPos;
        // With all maps installed and the aurora data valid, neither blocks a command in the
        // fixture's default state.
        m_host.m_bAllMapsInstalled = true;
        m_host.m_bAuroraValid = true;
    }
    void TearDown() override { COptions::SetFrameTarget(nullptr); }

    // Drains the frame's whole queue and counts only option-change messages, leaving the queue
    // empty for the next count.
    int OptionMessages()
    {
        int n = 0;
        while (auto msg = m_frame.Take())
            n += msg->nMsg == tvmsg::CMainFrame::nMsgOptions ? 1 : 0;
        return n;
    }

    CQueuedMessageTarget m_frame;
    CRecordingHost m_host;
    // This is constructed from m_host, which is declared before it. Later assignments into m_host
    // are expected to be seen by the commands.
    CViewCommands m_commands{m_host};
};

TEST_F(ViewCommandsTest, EveryIdIsInTheTableOnce)
{
    std::set<int> setExpected(kMenuIds.begin(), kMenuIds.end());
    for (const SExpect& e : OptionCommands())
        setExpected.insert(e.nId);
    for (const auto& [nId, str] : kLinkPaths)
        setExpected.insert(nId);
    setExpected.insert(kSpecialIds.begin(), kSpecialIds.end());
    setExpected.insert(kHandlerIds.begin(), kHandlerIds.end());

    const std::vector<int> anIds = CViewCommands::GetIds();
    const std::set<int> setTable(anIds.begin(), anIds.end());
    // Duplicates collapse in the set, so a size mismatch means some id appears more than once in
    // the table.
    EXPECT_EQ(setTable.size(), anIds.size()) << "an id appears twice";
    EXPECT_EQ(setTable, setExpected);
}

TEST_F(ViewCommandsTest, EachOptionCommandChangesExactlyItsOptionAndRaisesItsFlag)
{
    // Each row starts from fresh options and a fresh host, so one row cannot affect the next.
    for (const SExpect& e : OptionCommands()) {
        SCOPED_TRACE("id " + std::to_string(e.nId));
        COptions start = EnablingOptions();
        if (e.fnSetUp) e.fnSetUp(start);
        // Replacing the host resets the recorded flags and counters. The slider position and the
        // maps flag must then be set again on the new host.
        m_host = CRecordingHost();
        m_host.m_options = start;
        m_host.m_nSliderPos = kPos;
        m_host.m_bAllMapsInstalled = true;
        // Messages left from earlier rows are discarded before this row's are counted.
        OptionMessages();

        // ASSERT ends the test at the first row that is disabled or fails, since its later checks
        // would mean nothing.
        ASSERT_TRUE(m_commands.IsEnabled(e.nId));
        ASSERT_TRUE(m_commands.Execute(e.nId));

        // The expected state is the start with the row's change applied. Comparing whole snapshots
        // catches any other option being touched.
        COptions expected = start;
        e.fnChange(expected);
        EXPECT_EQ(Snapshot(m_host.m_options), Snapshot(expected));
        // The change counter must rise even when the options text ends up as it began, as for row
        // 321.
        EXPECT_GT(m_host.m_options.m_nChanges, start.m_nChanges);
        EXPECT_EQ(OptionMessages(), 1) << "the option-change protocol runs once";
        // With None, the host must record no flag at all; otherwise it must record exactly the
        // listed one.
        if (e.eFlag == None)
            EXPECT_TRUE(m_host.m_aFlags.empty());
        else
            EXPECT_EQ(m_host.m_aFlags, std::vector<EMapFlag>{e.eFlag});
    }
}

TEST_F(ViewCommandsTest, CommandsWithFollowUpSteps)
{
    // Stations re-lay the view.
    ASSERT_TRUE(m_commands.Execute(32794));
    // The stations layer starts on in the fixture, so this toggles it off and lays out the view
    // once.
    EXPECT_EQ(m_host.m_nLayouts, 1);
    // Scrolling text: the space-weather start and the strip, then a re-layout.
    ASSERT_TRUE(m_commands.Execute(416));
    EXPECT_EQ(m_host.m_nScrollUpdates, 1);
    // The layout count is cumulative, so 2 means the scrolling-text command added one more.
    EXPECT_EQ(m_host.m_nLayouts, 2);
    // The scroller's speed follows its slider.
    m_host.m_mapSliderPos[417] = 33;
    ASSERT_TRUE(m_commands.Execute(417));
    EXPECT_EQ(m_host.m_anScrollSpeed, std::vector<int>{33});
}

TEST_F(ViewCommandsTest, TheFirstAuroraToggleStartsTheCycleLaterOnesDoNot)
{
    m_host.m_options.m_standard.bAurora = true;
    ASSERT_TRUE(m_commands.Execute(381)); // hides the aurora, still starts the cycle
    EXPECT_FALSE(m_host.m_options.m_standard.bAurora);
    EXPECT_EQ(m_host.m_nAuroraRequests, 1);
    ASSERT_TRUE(m_commands.Execute(381));
    // The second toggle turns the aurora back on without a new request.
    EXPECT_EQ(m_host.m_nAuroraRequests, 1);
    // "Refresh" always asks again.
    ASSERT_TRUE(m_commands.Execute(385));
    // Refreshing asks again even though a request was already made.
    EXPECT_EQ(m_host.m_nAuroraRequests, 2);
}

TEST_F(ViewCommandsTest, CentreOnHome)
{
    COptions& o = m_host.m_options;
    o.m_home.dLat = 48.5;
    o.m_home.dLon = 9.25;
    o.m_standard.centreLong = ECentreMode::SubSolar;
    // GetCheck returns an optional tick. Here it is false because the centre mode is SubSolar.
    EXPECT_EQ(m_commands.GetCheck(32874), false);
    // Centring on home sets Point mode, zeroes both offsets in latitude and longitude, and copies
    // the home position into the centre.
    ASSERT_TRUE(m_commands.Execute(32874));
    EXPECT_EQ(o.m_standard.centreLong, CMapCentre(ECentreMode::Point));
    EXPECT_EQ(o.m_scroll.dLat, 0.0);
    EXPECT_EQ(o.m_scroll.dLon, 0.0);
    EXPECT_EQ(o.m_drag.dLat, 0.0);
    EXPECT_EQ(o.m_drag.dLon, 0.0);
    EXPECT_EQ(o.m_centre.dLat, 48.5);
    EXPECT_EQ(o.m_centre.dLon, 9.25);
    EXPECT_EQ(m_host.m_aFlags, std::vector<EMapFlag>{R});
    EXPECT_EQ(OptionMessages(), 1);
    // The command is now ticked: the mode is Point and the offsets are zero.
    EXPECT_EQ(m_commands.GetCheck(32874), true);
}

TEST_F(ViewCommandsTest, MenuButtonsAndLinks)
{
    for (int nId : kMenuIds) {
        // A menu button only opens its menu, so the options text must not change.
        const std::string strBefore = Snapshot(m_host.m_options);
        EXPECT_TRUE(m_commands.Execute(nId)) << nId;
        EXPECT_EQ(Snapshot(m_host.m_options), strBefore);
    }
    for (const auto& [nId, strPath] : kLinkPaths) {
        m_host.m_aLinks.clear();
        ASSERT_TRUE(m_commands.Execute(nId)) << nId;
        ASSERT_EQ(m_host.m_aLinks.size(), 1u);
        const std::string& strUrl = m_host.m_aLinks[0].first;
        EXPECT_EQ(strUrl.rfind("https://", 0), 0u) << strUrl;
        // The substring taken from size minus path length is exactly the tail, which must equal
        // the row's path.
        EXPECT_EQ(strUrl.substr(strUrl.size() - strPath.size()), strPath) << strUrl;
        // Only the Dst page shows an error box when it cannot be opened.
        EXPECT_EQ(m_host.m_aLinks[0].second, nId == 32928) << nId;
    }
    // Neither menus nor links raise map flags or post option messages.
    EXPECT_TRUE(m_host.m_aFlags.empty());
    EXPECT_EQ(OptionMessages(), 0);
}

TEST_F(ViewCommandsTest, CommandsOfMissingDialogsAreDisabledWithAReason)
{
    // The fixture registers no handlers. Each handler command is therefore disabled, fails to
    // execute and reports the shared not-available text.
    for (int nId : kHandlerIds) {
        EXPECT_FALSE(m_commands.IsEnabled(nId)) << nId;
        EXPECT_FALSE(m_commands.Execute(nId)) << nId;
        EXPECT_EQ(m_commands.GetUnavailableText(nId), g_pszNotAvailable) << nId;
    }
    EXPECT_TRUE(m_host.NothingElseHappened());

    // Once the host has a handler for every id, each command runs it and reports no unavailable
    // text.
    m_host.m_setHandlers = kHandlerIds;
    for (int nId : kHandlerIds) {
        EXPECT_TRUE(m_commands.Execute(nId)) << nId;
        EXPECT_EQ(m_commands.GetUnavailableText(nId), "") << nId;
    }
    // One handler run is recorded per command executed.
    EXPECT_EQ(m_host.m_anHandlersRun.size(), kHandlerIds.size());
    // Their own rules still hold: no database without prefixes, no export
    // without aurora data.
    m_host.m_options.m_standard.bPrefixes = false;
    m_host.m_bAuroraValid = false;
    // Registered handlers do not override a command's own rule: 32918 still needs prefixes, and
    // 431 still needs valid aurora data.
    EXPECT_FALSE(m_commands.IsEnabled(32918));
    EXPECT_FALSE(m_commands.IsEnabled(431));
}

// Every control whose rule needs the flat map, by the command list.
const std::set<int> kFlatOnly = {32908, 32909, 32910, 32967, 32872, 32780, 32777, 32863, 32792, 32807, 32870, 364,
                                 365,   32868, 32869, 32970, 32971, 32972, 32975, 32976, 32977, 32978, 391,   32960,
                                 32963, 32961, 32962, 392,   393,   390,   32916, 395,   32820, 32778, 377,   378,
                                 32794, 362,   363,   361,   32902, 32779, 32914, 32915, 381,   429,   354};

TEST_F(ViewCommandsTest, OnTheAzimuthalMapFlatLayersAreDisabledAndChangeNothing)
{
    // Projection 1 is the azimuthal map, where every flat-only control must be disabled.
    m_host.m_options.m_map.nProjection = 1;
    const std::string strBefore = Snapshot(m_host.m_options);
    for (int nId : CViewCommands::GetIds()) {
        const bool bFlatOnly = kFlatOnly.count(nId) != 0;
        // A command stays enabled here only if it is neither flat-only nor a handler command,
        // because no handlers are registered.
        EXPECT_EQ(m_commands.IsEnabled(nId), !bFlatOnly && !kHandlerIds.count(nId)) << nId;
        if (bFlatOnly) {
            // Only flat-only commands are executed, so the others cannot change the snapshot or
            // the host.
            EXPECT_FALSE(m_commands.Execute(nId)) << nId;
        }
    }
    EXPECT_EQ(Snapshot(m_host.m_options), strBefore);
    EXPECT_TRUE(m_host.NothingElseHappened());
    EXPECT_EQ(OptionMessages(), 0);
    // The range slider exists only here.
    EXPECT_TRUE(m_commands.IsEnabled(32871));
    m_host.m_options.m_map.nProjection = 0;
    EXPECT_FALSE(m_commands.IsEnabled(32871));
    EXPECT_FALSE(m_commands.Execute(32871));
}

// A slider command sets its option within the range on the option's key row,
// wherever the slider stands.
TEST_F(ViewCommandsTest, SlidersSetTheirOptionWithinItsRowsRange)
{
    int nSliders = 0;
    for (const SViewCommand& cmd : GetViewCommandTable()) {
        if (cmd.eAction != EViewAction::Slider) continue;
        ++nSliders;
        // The slider's range must be the very object COptions finds for the command's key, so the
        // slider and the option share one row.
        const SOptionRange* pRange = GetSliderRange(cmd.nId);
        ASSERT_NE(pRange, nullptr) << cmd.nId;
        EXPECT_EQ(pRange, COptions::FindRange(cmd.pszKey)) << cmd.nId;
        COptions& o = m_host.m_options;
        o.m_map.nProjection = cmd.nId == 32871 ? 1 : 0; // the range slider serves the azimuthal map
        // The positions tried are 50 past each end and the top end itself. The stored value must
        // be nMin below the range and nMax otherwise.
        for (int nPos : {pRange->SliderMax() + 50, pRange->SliderMin() - 50, pRange->SliderMax()}) {
            m_host.m_nSliderPos = nPos;
            ASSERT_TRUE(m_commands.Execute(cmd.nId)) << cmd.nId;
            const int nValue = cmd.option.pfnInt(o);
            // For the clock zoom, with positions 5 to 25: position 75 stores nMax, -45 stores nMin
            // and 25 stores nMax.
            EXPECT_EQ(nValue, nPos < pRange->SliderMin() ? pRange->nMin : pRange->nMax) << cmd.nId << " " << nPos;
            // Reading the position back from the options gives the clamped position; for the
            // clock, 75 reads back as 25.
            EXPECT_EQ(GetSliderPosFromOptions(cmd.nId, o), std::clamp(nPos, pRange->SliderMin(), pRange->SliderMax()))
                << cmd.nId;
        }
    }
    EXPECT_EQ(nSliders, 11);
    EXPECT_EQ(GetSliderRange(32870)->SliderMin(), 5); // the clock: 100 .. 300 in tens from 50
    EXPECT_EQ(GetSliderRange(32870)->SliderMax(), 25);
    EXPECT_EQ(GetSliderRange(32818)->SliderMax(), 25); // the shadow's strength
    // Command 370 is a toggle, not a slider, so it has no range.
    EXPECT_EQ(GetSliderRange(370), nullptr);
}

// The centre commands and the centre-longitude items name their centre
// through one mapping.
TEST(ViewCommandCentres, EachCentreCommandHasItsCentre)
{
    EXPECT_EQ(CentreForCommand(32908), CMapCentre(ECentreMode::Point));
    EXPECT_EQ(CentreForCommand(32909), CMapCentre(ECentreMode::SubSolar));
    EXPECT_EQ(CentreForCommand(32910), CMapCentre(ECentreMode::AntiSolar));
    EXPECT_EQ(CentreForCommand(32967), CMapCentre(ECentreMode::Moon));
    EXPECT_EQ(CentreForCommand(32974), CMapCentre(ECentreMode::Satellite));
    // Longitude items convert through CentreLongitudeId, and both ends, -180 and 180, are
    // accepted.
    for (int nLon : {-180, -15, 0, 15, 180})
        EXPECT_EQ(CentreForCommand(CentreLongitudeId(nLon)), CMapCentre::Longitude(nLon)) << nLon;
    // Longitudes beyond ±180 map to no centre.
    EXPECT_EQ(CentreForCommand(CentreLongitudeId(-181)), std::nullopt);
    EXPECT_EQ(CentreForCommand(CentreLongitudeId(181)), std::nullopt);
    // A command that is not a centre, here the zoom slider, gives no centre.
    EXPECT_EQ(CentreForCommand(32872), std::nullopt);
}

TEST_F(ViewCommandsTest, EnableRulesThatFollowOtherOptions)
{
    struct SCase {
        int nId;
        std::function<void(O)> fnOff; // switches off what the element depends on
    };
    const SCase aCases[] = {
        {32863, [](O o) { o.m_standard.bClock = false; }},
        {32870, [](O o) { o.m_standard.bClock = false; }},
        {368, [](O o) { o.m_standard.bGreyline = false; }},
        {369, [](O o) { o.m_standard.bGreyline = false; }},
        {32818, [](O o) { o.m_standard.bGreyline = false; }},
        {32976, [](O o) { o.m_locator.bShowTrack = false; }},
        {32961, [](O o) { o.m_standard.bMoon = false; }},
        {32820, [](O o) { o.m_standard.bPrefixes = false; }},
        {362, [](O o) { o.m_stations.bEnable = false; }},
        {32836, [](O o) { o.m_mouse.bEnable = false; }},
        {382, [](O o) { o.m_standard.bAurora = false; }},
        {385, [](O o) { o.m_standard.bAurora = false; }},
        {354, [](O o) { o.m_space.bEnable = false; }},
        {32974, [](O o) { o.m_standard.bSatellites = false; }},
        // Every satellite command but the layer's switch and the tracking
        // server waits for the layer.
        {32934, [](O o) { o.m_standard.bSatellites = false; }},
        {388, [](O o) { o.m_standard.bSatellites = false; }},
        {389, [](O o) { o.m_standard.bSatellites = false; }},
        {32941, [](O o) { o.m_standard.bSatellites = false; }},
        {32947, [](O o) { o.m_standard.bSatellites = false; }},
        {32946, [](O o) { o.m_standard.bSatellites = false; }},
        {32949, [](O o) { o.m_standard.bSatellites = false; }},
        {421, [](O o) { o.m_standard.bSatellites = false; }},
        {394, [](O o) { o.m_standard.bSatellites = false; }},
        {32942, [](O o) { o.m_standard.bSatellites = false; }},
        {32945, [](O o) { o.m_standard.bSatellites = false; }},
    };
    // With every handler registered, a handler command's only remaining obstacle is its
    // dependency.
    m_host.m_setHandlers = kHandlerIds;
    for (const SCase& c : aCases) {
        // Each case starts from the enabling options, so only the one switched-off dependency
        // differs.
        m_host.m_options = EnablingOptions();
        EXPECT_TRUE(m_commands.IsEnabled(c.nId)) << c.nId;
        c.fnOff(m_host.m_options);
        EXPECT_FALSE(m_commands.IsEnabled(c.nId)) << c.nId;
        const std::string strBefore = Snapshot(m_host.m_options);
        // A command disabled by its rule returns false and leaves the options untouched.
        EXPECT_FALSE(m_commands.Execute(c.nId)) << c.nId;
        EXPECT_EQ(Snapshot(m_host.m_options), strBefore) << c.nId;
    }
    EXPECT_TRUE(m_host.NothingElseHappened());
}

TEST_F(ViewCommandsTest, TickRules)
{
    COptions& o = m_host.m_options;
    // "Seconds" is ticked while the seconds are shown.
    o.m_time.bNoSeconds = false;
    EXPECT_EQ(m_commands.GetCheck(411), true);
    o.m_time.bNoSeconds = true;
    EXPECT_EQ(m_commands.GetCheck(411), false);

    // "Home" needs only the pan offset at 0; "Sun", "Shadow" and "Moon" need
    // the drag offset at 0 too.
    o.m_scroll.dLon = 0.0;
    // The pan offset is 0 but the drag offset is 2. Home is still ticked, while Sun, Shadow and
    // Moon are ticked only once the drag offset is 0.
    o.m_drag.dLon = 2.0;
    o.m_standard.centreLong = ECentreMode::Point;
    EXPECT_EQ(m_commands.GetCheck(32908), true);
    for (auto [nId, eMode] :
         {std::pair{32909, ECentreMode::SubSolar}, {32910, ECentreMode::AntiSolar}, {32967, ECentreMode::Moon}}) {
        o.m_standard.centreLong = eMode;
        EXPECT_EQ(m_commands.GetCheck(nId), false) << nId;
        o.m_drag.dLon = 0.0;
        EXPECT_EQ(m_commands.GetCheck(nId), true) << nId;
        o.m_drag.dLon = 2.0;
    }
    o.m_standard.centreLong = ECentreMode::Satellite;
    // The satellite centre is ticked although the drag offset is still 2.
    EXPECT_EQ(m_commands.GetCheck(32974), true);

    // Satellites: the switch, the passes and the tracking server's button.
    o.m_standard.bSatellites = false;
    EXPECT_EQ(m_commands.GetCheck(387), false);
    o.m_standard.bSatellites = true;
    EXPECT_EQ(m_commands.GetCheck(387), true);
    o.m_satellite.main.nPasses = 3;
    EXPECT_EQ(m_commands.GetCheck(32944), true);
    EXPECT_EQ(m_commands.GetCheck(32943), false);
    // Command 32954 is unticked at format 0 and ticked at format 2.
    o.m_nDDEFormat = 0;
    EXPECT_EQ(m_commands.GetCheck(32954), false);
    o.m_nDDEFormat = 2;
    EXPECT_EQ(m_commands.GetCheck(32954), true);

    // Layers ticked only on the flat map.
    o.m_standard.bMaidenhead = true;
    EXPECT_EQ(m_commands.GetCheck(364), true);
    // The same layer setting on the azimuthal map gives no tick.
    o.m_map.nProjection = 1;
    EXPECT_EQ(m_commands.GetCheck(364), false);
    o.m_map.nProjection = 0;

    // The moon's menu button is ticked for either moon layer.
    o.m_standard.bMoon = false;
    o.m_moon.bFootprint = false;
    EXPECT_EQ(m_commands.GetCheck(391), false);
    o.m_moon.bFootprint = true;
    // The footprint alone is enough to tick the moon's menu button.
    EXPECT_EQ(m_commands.GetCheck(391), true);

    // Built-in maps are ticked only while the custom file is off.
    o.m_map.nDefault = 18;
    o.m_map.bCustom = true;
    // With the custom file on, 413 is unticked even though its map number is selected, while the
    // custom toggle is ticked.
    EXPECT_EQ(m_commands.GetCheck(413), false);
    EXPECT_EQ(m_commands.GetCheck(32810), true);
    o.m_map.bCustom = false;
    EXPECT_EQ(m_commands.GetCheck(413), true);
    EXPECT_EQ(m_commands.GetCheck(412), false);

    // Elements without a tick.
    EXPECT_EQ(m_commands.GetCheck(32872), std::nullopt);
    EXPECT_EQ(m_commands.GetCheck(329), std::nullopt);
    EXPECT_EQ(m_commands.GetCheck(12345), std::nullopt);
}

TEST_F(ViewCommandsTest, UnknownIdsAreNotTheViews)
{
    // Handles reports whether an id belongs to the view's table, and 32771 does not.
    EXPECT_FALSE(m_commands.Handles(32771)); // the projection toggle is elsewhere
    EXPECT_FALSE(m_commands.IsEnabled(12345));
    EXPECT_FALSE(m_commands.Execute(12345));
    EXPECT_TRUE(m_host.NothingElseHappened());
}

} // namespace

// A command that its rule disables says why: the settings that, changed,
// would enable it (the fewest of them, one line each); the reason always
// agrees with the rule, and an enabled command says nothing.
TEST_F(ViewCommandsTest, ADisabledCommandSaysWhichSettingsWouldEnableIt)
{
    COptions& o = m_host.m_options;
    // These ids get handlers, so only their enable rules can disable them.
    m_host.m_setHandlers = {32934, 388, 389, 431};
    const std::string strSatellites = "Satellites are not shown: turn them on with Satellite > Show";
    const std::string strFlat = "Only on the rectangular map: choose Home > Rectangular";
    const std::string strClock = "The clock is not shown: turn it on with Clock > Show";
    for (int nId : {32934, 388, 389, 32941, 32942})
        EXPECT_EQ(m_commands.GetWhyDisabled(nId), "") << nId;
    // With satellites off, each dependent command, including the satellite centre 32974, gives the
    // same single reason.
    o.m_standard.bSatellites = false;
    for (int nId : {32934, 388, 389, 32941, 32942, 32974})
        EXPECT_EQ(m_commands.GetWhyDisabled(nId), strSatellites) << nId;
    // The layer's own switch has no rule.
    EXPECT_EQ(m_commands.GetWhyDisabled(387), "");

    // Two settings wanted: both, and no other that is off too.
    o.m_map.nProjection = 1;
    o.m_standard.bClock = false;
    // On the azimuthal map with the clock off, 32863 lists both missing settings, the map line
    // first, joined by a newline.
    EXPECT_EQ(m_commands.GetWhyDisabled(32863), strFlat + "\n" + strClock);
    // Borders depends only on the flat map, so the clock line is absent.
    EXPECT_EQ(m_commands.GetWhyDisabled(32780), strFlat); // "Borders"
    EXPECT_EQ(m_commands.GetWhyDisabled(32871), "");      // the range slider: enabled here
    o.m_map.nProjection = 0;
    // Back on the flat map, only the clock reason remains, and the range slider now gives the
    // great-circle reason.
    EXPECT_EQ(m_commands.GetWhyDisabled(32863), strClock);
    EXPECT_EQ(m_commands.GetWhyDisabled(32871), "Only on the great-circle map: choose Home > Great Circle");

    // A rule over what no setting changes gives no reason.
    m_host.m_bAuroraValid = false;
    EXPECT_FALSE(m_commands.IsEnabled(431));
    EXPECT_EQ(m_commands.GetWhyDisabled(431), "");

    // A command with a reason is disabled.
    for (const SViewCommand& cmd : GetViewCommandTable()) {
        if (!cmd.pfnEnable) continue;
        if (!m_commands.GetWhyDisabled(cmd.nId).empty()) {
            EXPECT_FALSE(m_commands.IsEnabled(cmd.nId)) << cmd.nId;
        }
    }
}
