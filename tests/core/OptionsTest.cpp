/*
 * Tests COptions, the settings of one layout. The tests cover its defaults, saving to and loading
 * from a layout XML file, the conversion and clamping of each attribute read, string arrays stored
 * as a count plus indexed values, what happens to damaged files, the change and save protocol with
 * a frame message target, and the table of ranges the sliders use. Most tests write a file whose
 * "Values" element carries chosen attributes, load it, and read the fields back. Saved files are
 * compared through Normalise, which strips the header lines that change from run to run. Several
 * tests switch to a comma-decimal locale to show that the numbers written and read do not depend
 * on it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <regex>
#include <sstream>
#include <string>

#include "core/AppFolders.h"
#include "core/MessageTarget.h"
#include "core/MyString.h"
#include "core/Numbers.h"
#include "core/Options.h"
#include "core/OptionsXml.h"
#include "core/RegisteredMessages.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path)
{
    // Binary mode keeps CR LF line ends and UTF-16 bytes exactly as they are on disk.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

void WriteAll(const fs::path& path, const std::string& text)
{
    // Binary mode writes the text byte for byte, with no translation of line ends.
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A layout file whose "Values" element carries the given attribute text.
fs::path WriteValues(const std::string& strAttributes)
{
    fs::path path = tvtest::MakeTempDir("layout") / "Layout_0.xml";
    // The attribute text goes in unescaped, so each caller must pass well-formed attribute syntax.
    WriteAll(path, "<?xml version=\"1.0\"?>\n<Root Description=\"Terravane Options\" Created=\"\">\n\t<Values " +
                       strAttributes + " />\n</Root>\n");
    return path;
}

// The saved text without what differs between runs and machines: the time of
// writing, the computer and user names, and the padding of the comment block
// (its width follows the longest of those lines).
std::string Normalise(const std::string& text)
{
    std::istringstream in(text);
    std::ostringstream out;
    std::string line;
    const std::regex created(R"(Created="[^"]*")");
    const std::regex padding(R"( +-->)");
    // Comment lines carrying the creation time, the computer name or the user name are dropped
    // entirely. On every other line the Created value is emptied and a run of spaces before "-->"
    // becomes one space.
    while (std::getline(in, line)) {
        if (line.find("<!--") != std::string::npos &&
            (line.find("Created ....") != std::string::npos || line.find("Computer ...") != std::string::npos ||
             line.find("Username ...") != std::string::npos))
            continue;
        line = std::regex_replace(line, created, "Created=\"\"");
        line = std::regex_replace(line, padding, " -->");
        out << line << '\n';
    }
    return out.str();
}

TIME_ZONE_INFORMATION SampleTimeZone()
{
    // Every field set here can be found again at a known offset by the byte-record test. Year 0 in
    // the two dates follows the Windows form of a yearly rule.
    TIME_ZONE_INFORMATION tzi;
    tzi.Bias = -60;
    const std::u16string strStd = u"W. Europe Standard Time";
    const std::u16string strDlt = u"W. Europe Daylight Time";
    std::copy(strStd.begin(), strStd.end(), tzi.StandardName);
    std::copy(strDlt.begin(), strDlt.end(), tzi.DaylightName);
    tzi.StandardDate = {0, 10, 0, 5, 3, 0, 0, 0};
    tzi.StandardBias = 0;
    tzi.DaylightDate = {0, 3, 0, 5, 2, 0, 0, 0};
    tzi.DaylightBias = -60;
    return tzi;
}

} // namespace

TEST(Options, DefaultsAndWhatSetDefaultsLeavesAlone)
{
    COptions o;
    // A layout number of -1 marks an object that belongs to no layout; the change-protocol test
    // shows such an object is never written to a file.
    EXPECT_EQ(o.m_nLayout, -1);
    EXPECT_EQ(o.m_nChanges, 0);
    EXPECT_TRUE(o.m_bDisableScreensaver);
    EXPECT_EQ(o.m_nShadowAlpha, 20);
    EXPECT_EQ(o.m_standard.centreLong, CMapCentre(ECentreMode::SubSolar));
    EXPECT_EQ(o.m_stations.side.colBack, 0x3F0F29U);
    EXPECT_EQ(o.m_rotator.strProtocol, "ERC Mini");
    EXPECT_EQ(o.m_satellite.main.nNoradID, 25544);
    EXPECT_EQ(o.m_home.nHomeMarker, 3);
    EXPECT_EQ(o.m_home.strLocator, "IO91xl");
    EXPECT_EQ(o.m_greatCircle, o.m_home);

    // SetDefaults(false) keeps the home point, copies it to the azimuthal
    // centre and clears the centre point's position and texts.
    o.m_home.dLat = 10.0;
    o.m_home.strTitle = "Home";
    // The brace order fills latitude, longitude, altitude, home marker, locator, location, zone
    // and title, which the expectations below rely on.
    o.m_centre = {1.0, 2.0, 3.0, 4, "AA00aa", "Somewhere", "Zone", "Title"};
    o.m_layout.strTitle1 = "Contest";
    o.m_clock.font.strName = "DSEG7 Classic";
    o.m_timezone.strName = "GMT Standard Time";
    o.m_noaa.astrWWV = {"line"};
    o.m_satellite.other.strXML = "<Other/>";
    o.m_scrollText.strStatus = "status";
    o.m_stations.overlay.bBearing = true;
    o.m_nLayout = 4;
    o.m_standard.bClock = false;
    // Beyond the centre, SetDefaults(false) resets view flags such as the clock. It leaves alone
    // the layout number, the titles, the clock font, the time zone, the NOAA texts, the
    // other-satellite XML, the status text and the overlay flags.
    o.SetDefaults(false);
    EXPECT_EQ(o.m_home.dLat, 10.0);
    EXPECT_EQ(o.m_greatCircle, o.m_home);
    // Only the centre's position, locator and location are cleared; its altitude and title stay.
    EXPECT_EQ(o.m_centre.dLat, 0.0);
    EXPECT_EQ(o.m_centre.dLon, 0.0);
    EXPECT_EQ(o.m_centre.strLocator, "");
    EXPECT_EQ(o.m_centre.strLocation, "");
    EXPECT_EQ(o.m_centre.dAlt, 3.0);
    EXPECT_EQ(o.m_centre.strTitle, "Title");
    EXPECT_EQ(o.m_layout.strTitle1, "Contest");
    EXPECT_EQ(o.m_clock.font.strName, "DSEG7 Classic");
    EXPECT_EQ(o.m_timezone.strName, "GMT Standard Time");
    EXPECT_EQ(o.m_noaa.astrWWV.size(), 1U);
    EXPECT_EQ(o.m_satellite.other.strXML, "<Other/>");
    EXPECT_EQ(o.m_scrollText.strStatus, "status");
    EXPECT_TRUE(o.m_stations.overlay.bBearing);
    EXPECT_EQ(o.m_nLayout, 4);
    EXPECT_TRUE(o.m_standard.bClock);

    // SetDefaults(true) also puts the home point back to its default.
    o.SetDefaults(true);
    EXPECT_EQ(o.m_home.dLat, COptions::kDefaultHomeLatDeg);
}

// The defaults saved as "Layout_0.xml" match the checked-in file, whatever
// the locale's decimal point.
TEST(Options, DefaultsMatchGoldenFile)
{
    const fs::path golden = tvtest::DataDir() / "Layout_0.xml";
    // A missing locale counts as a failure here, not a skip, because the golden file must match
    // under both decimal points.
    for (const char* pszLocale : {"C", "de_DE.UTF-8"}) {
        tvtest::ScopedLocale locale(pszLocale);
        if (!locale.Available()) {
            ADD_FAILURE() << pszLocale << " is not installed";
            continue;
        }
        COptions o;
        fs::path path = tvtest::MakeTempDir("golden") / "Layout_0.xml";
        ASSERT_TRUE(o.SaveFile(path));
        std::string text = ReadAll(path);
        // When TV_UPDATE_GOLDEN is set, the checked-in file is overwritten with this run's output
        // before the comparison, so the check then passes by construction.
        if (std::getenv("TV_UPDATE_GOLDEN")) WriteAll(golden, text);
        EXPECT_EQ(Normalise(text), Normalise(ReadAll(golden))) << "locale " << pszLocale;
    }
}

TEST(Options, RoundTripOfAChangedLayout)
{
    tvtest::ScopedLocale locale("de_DE.UTF-8");
    COptions o;
    o.m_bAlwaysOnTop = true;
    o.m_bDisableScreensaver = false;
    // The chosen values test the edges of the writer. 4000000000 is above the int range, the file
    // name needs XML escaping, the 17-digit doubles and 1e-300 must come back bit for bit, and the
    // location is non-ASCII UTF-8.
    o.m_nDDEFormat = 4000000000U;
    o.m_map.colBack = 0xFFFFFF;
    o.m_map.strFilename = "/home/me/maps/blue & \"marble\" <1>.jpg";
    o.m_home = {-33.868800000000003, 151.20930000000001, 58.5, 5, "QF56od", "Sydney", "AUS Eastern", ""};
    o.m_centre.dLat = 0.1;
    o.m_centre.dLon = -179.99999999999997;
    o.m_scroll.dLon = 1e-300;
    o.m_greatCircle.strLocation = "Città – 東京";
    o.m_stations.bEnable = false;
    o.m_stations.overlay.nFontSize = 2;
    o.m_standard.centreLong = CMapCentre::Longitude(-75);
    o.m_standard.nZoom = 5533;
    o.m_timezone.tzi = SampleTimeZone();
    o.m_noaa.astrDGD = {":Product: Daily Geomagnetic Data", "", "2026 12 12  10  2"};
    o.m_noaa.astrWWV = {"line\twith tab"};
    o.m_dxSpots.nMaxSpots = 2500;
    o.m_layout.strTitle5 = "Five";
    o.OtherSatellitesToXML({1, 0}, {"ISS (ZARYA)", "AO-91"}, {"25544", "43017"});

    fs::path path = tvtest::MakeTempDir("rt") / "Layout_3.xml";
    ASSERT_TRUE(o.SaveFile(path));
    std::string text = ReadAll(path);
    // Booleans are written as 0 or 1, colours in decimal, and doubles with 17 significant digits.
    // An array is written as its count followed by values numbered from 0.
    EXPECT_NE(text.find("m_stations.bEnable=\"0\""), std::string::npos);
    EXPECT_NE(text.find("m_map.colBack=\"16777215\""), std::string::npos);
    EXPECT_NE(text.find("m_centre.dLat=\"0.10000000000000001\""), std::string::npos);
    EXPECT_NE(text.find("m_noaa.astrDGD_count=\"3\" m_noaa.astrDGD_value_0="), std::string::npos);
    EXPECT_EQ(text.find(".5,"), std::string::npos);

    COptions r;
    // The layout number is not stored in the file, so LoadFile leaves the 7 that was set before
    // the load.
    r.m_nLayout = 7;
    ASSERT_TRUE(r.LoadFile(path));
    EXPECT_EQ(r.m_nLayout, 7);
    EXPECT_EQ(r.m_home, o.m_home);
    EXPECT_EQ(r.m_centre.dLat, 0.1);
    EXPECT_EQ(r.m_centre.dLon, o.m_centre.dLon);
    EXPECT_EQ(r.m_scroll.dLon, 1e-300);
    EXPECT_EQ(r.m_greatCircle.strLocation, "Città – 東京");
    EXPECT_EQ(r.m_map.strFilename, o.m_map.strFilename);
    EXPECT_EQ(r.m_nDDEFormat, 4000000000U);
    EXPECT_FALSE(r.m_stations.bEnable);
    EXPECT_EQ(r.m_timezone.tzi, SampleTimeZone());
    EXPECT_EQ(r.m_noaa.astrDGD, o.m_noaa.astrDGD);
    EXPECT_EQ(r.m_noaa.astrWWV, o.m_noaa.astrWWV);
    // An array that was never filled is written and read back as empty.
    EXPECT_TRUE(r.m_noaa.astrDSD.empty());
    EXPECT_EQ(r.m_satellite.other.astrName, o.m_satellite.other.astrName);
    EXPECT_EQ(r.m_satellite.other.anCheck, (std::vector<unsigned>{1, 0}));
    // Every key: what the reloaded object writes equals what was read.
    EXPECT_EQ(Normalise(r.ToXml(path)), Normalise(text));
}

// A "Values" element without attributes: every key outside the fifteen kept
// ones reads as FALSE, 0 or empty, then the clamps apply.
TEST(Options, MissingKeys)
{
    COptions o;
    o.m_stations.overlay.bBearing = true; // not touched by the defaults: survives the load
    o.m_stations.overlay.bTime = false;
    o.m_layout.strTitle2 = "gone";
    // A missing attribute does not keep the value from before the load: the title set just above
    // comes back empty.
    ASSERT_TRUE(o.LoadFile(WriteValues("")));
    EXPECT_FALSE(o.m_bDisableScreensaver);
    EXPECT_FALSE(o.m_bMetric);
    EXPECT_FALSE(o.m_standard.bClock);
    EXPECT_EQ(o.m_aurora.nLevel, 40); // 0, brought into the slider's range
    EXPECT_EQ(o.m_map.colBack, 0U);
    EXPECT_EQ(o.m_rotator.strSpeed, "");
    EXPECT_EQ(o.m_home.dLat, 0.0);
    EXPECT_EQ(o.m_home.strLocator, "");
    EXPECT_EQ(o.m_satellite.main.nNoradID, 0);
    EXPECT_EQ(o.m_layout.strTitle2, "");
    // The time zone record reads back all zero.
    EXPECT_EQ(o.m_timezone.tzi, TIME_ZONE_INFORMATION{});
    // The Part's clamp, and the ranges the map needs.
    EXPECT_EQ(o.m_space.nZoom, 30);
    EXPECT_EQ(o.m_standard.nZoom, 100);
    EXPECT_EQ(o.m_gc.nZoom, 100);
    EXPECT_EQ(o.m_satellite.main.nPasses, 1);
    // A missing centre reads as 0, which is the longitude 0 and not one of the special modes.
    EXPECT_EQ(o.m_standard.centreLong, CMapCentre::Longitude(0));
    // The fifteen kept keys.
    EXPECT_TRUE(o.m_stations.bEnable);
    EXPECT_FALSE(o.m_stations.overlay.bEnable);
    EXPECT_TRUE(o.m_stations.overlay.bBearing);
    EXPECT_FALSE(o.m_stations.overlay.bTime);
    EXPECT_EQ(o.m_stations.overlay.nFontSize, 4);
    EXPECT_TRUE(o.m_stations.side.bEnable);
    EXPECT_EQ(o.m_stations.side.colText, 0xFFFFFFU);
    EXPECT_EQ(o.m_stations.side.colBack, 0x3F0F29U);
    EXPECT_EQ(o.m_stations.side.nFooter, 1);
    EXPECT_EQ(o.m_stations.side.nWidth, 8);
    EXPECT_TRUE(o.m_dxSpots.bStatus);
    EXPECT_EQ(o.m_dxSpots.nMaxAge, 3600);
    EXPECT_EQ(o.m_dxSpots.nMaxSpots, 100);
}

TEST(Options, ValueConversionsAndClamps)
{
    struct Case {
        const char* pszAttributes;
        // Each getter returns a double, so integer, boolean and floating fields can share one
        // table.
        std::function<double(const COptions&)> fnGet;
        double dExpected;
    };
    // Each case loads a file that holds one attribute; the getter then reads back the field that
    // this attribute sets.
    auto zoom = [](const COptions& o) { return o.m_space.nZoom; };
    auto font = [](const COptions& o) { return o.m_stations.overlay.nFontSize; };
    auto clock = [](const COptions& o) { return o.m_standard.bClock ? 1.0 : 0.0; };
    auto stations = [](const COptions& o) { return o.m_stations.bEnable ? 1.0 : 0.0; };
    // A zoom outside its range is clamped to 30..250. A "0x" prefix is read as hex, so "0x64"
    // gives 100. "Yes", "yes", "1" and "true" count as true, while " true" with a leading blank
    // counts as false, so the text is not trimmed.
    const Case cases[] = {
        {"m_space.nZoom=\"500\"", zoom, 250},
        {"m_space.nZoom=\"10\"", zoom, 30},
        {"m_space.nZoom=\"0x64\"", zoom, 100},
        {"m_stations.overlay.nFontSize=\"9\"", font, 5},
        {"m_stations.overlay.nFontSize=\"0\"", font, 1},
        {"m_standard.bClock=\"Yes\"", clock, 1},
        {"m_standard.bClock=\"1\"", clock, 1},
        {"m_standard.bClock=\"true\"", clock, 1},
        {"m_standard.bClock=\"no\"", clock, 0},
        {"m_standard.bClock=\"false\"", clock, 0},
        {"m_standard.bClock=\"0\"", clock, 0},
        {"m_standard.bClock=\"\"", clock, 0},
        {"m_standard.bClock=\" true\"", clock, 0},
        {"m_stations.bEnable=\"0\"", stations, 0},
        {"m_stations.bEnable=\"yes\"", stations, 1},
        {"m_satellite.main.nNoradID=\"99999999999\"", [](const COptions& o) { return o.m_satellite.main.nNoradID; },
         2147483647},
        {"m_satellite.main.nNoradID=\"abc\"", [](const COptions& o) { return o.m_satellite.main.nNoradID; }, 0},
        {"m_aurora.nLevel=\"99999999999\"", [](const COptions& o) { return o.m_aurora.nLevel; }, 240},
        {"m_aurora.nLevel=\"abc\"", [](const COptions& o) { return o.m_aurora.nLevel; }, 40},
        {"m_map.colText=\"-5\"", [](const COptions& o) { return o.m_map.colText; }, 0},
        {"m_home.dLat=\" 51.5xyz\"", [](const COptions& o) { return o.m_home.dLat; }, 51.5},
        {"m_home.dLat=\"+1e1\"", [](const COptions& o) { return o.m_home.dLat; }, 10},
        {"m_home.dLat=\"nan\"", [](const COptions& o) { return o.m_home.dLat; }, 0},
        {"m_home.dLat=\"95\"", [](const COptions& o) { return o.m_home.dLat; }, 90},
        {"m_home.dLon=\"-inf\"", [](const COptions& o) { return o.m_home.dLon; }, 0},
        {"m_home.dLon=\"1e999\"", [](const COptions& o) { return o.m_home.dLon; }, 0},
        {"m_home.dLon=\"190\"", [](const COptions& o) { return o.m_home.dLon; }, -170},
        {"m_greatCircle.dLat=\"-91\"", [](const COptions& o) { return o.m_greatCircle.dLat; }, -90},
        {"m_scroll.dLon=\"530\"", [](const COptions& o) { return o.m_scroll.dLon; }, 170},
        {"m_standard.nZoom=\"0\"", [](const COptions& o) { return o.m_standard.nZoom; }, 100},
        {"m_gc.nZoom=\"5000\"", [](const COptions& o) { return o.m_gc.nZoom; }, 1000},
        {"m_standard.nClockZoom=\"0\"", [](const COptions& o) { return o.m_standard.nClockZoom; }, 100},
        {"m_logo.nScaling=\"0\"", [](const COptions& o) { return o.m_logo.nScaling; }, 10},
        {"m_moon.nPosition=\"-1\"", [](const COptions& o) { return o.m_moon.nPosition; }, 0},
        {"m_satellite.main.nPasses=\"9\"", [](const COptions& o) { return o.m_satellite.main.nPasses; }, 4},
        {"m_dxSpots.nMaxSpots=\"1000000\"", [](const COptions& o) { return o.m_dxSpots.nMaxSpots; }, 5000},
        {"m_nShadowAlpha=\"200\"", [](const COptions& o) { return o.m_nShadowAlpha; }, 25},
        {"m_map.nProjection=\"77\"", [](const COptions& o) { return o.m_map.nProjection; }, 1},
        {"m_map.nProjection=\"-1\"", [](const COptions& o) { return o.m_map.nProjection; }, 0},
    };
    // Some rows show the overflow rules. An overflowing integer clamps to the int maximum (or to
    // the key's range, 240 for the aurora level), text that isn't a number reads as 0, and a
    // negative colour becomes 0.
    for (const Case& c : cases) {
        COptions o;
        // Latitude is clamped to ±90, while longitude wraps: 190 becomes -170 and 530 becomes 170.
        // A NaN or infinite value, including the overflow of 1e999, reads as 0. A latitude with
        // trailing junk keeps its leading number.
        ASSERT_TRUE(o.LoadFile(WriteValues(c.pszAttributes)));
        EXPECT_EQ(c.fnGet(o), c.dExpected) << c.pszAttributes;
    }
}

TEST(Options, StringArrays)
{
    COptions o;
    // The count decides the length. Count 2 with only value 0 gives a second, empty entry, and a
    // negative count gives an empty array whose values are ignored. The order of count and values
    // within the element doesn't matter.
    ASSERT_TRUE(o.LoadFile(WriteValues("m_noaa.astrDGD_count=\"2\" m_noaa.astrDGD_value_0=\"first\" "
                                       "m_noaa.astrDSD_count=\"-3\" m_noaa.astrDSD_value_0=\"x\" "
                                       "m_noaa.astrWWV_value_1=\"b\" m_noaa.astrWWV_count=\"2\" "
                                       "m_noaa.astrWWV_value_0=\"a\"")));
    EXPECT_EQ(o.m_noaa.astrDGD, (std::vector<std::string>{"first", ""}));
    EXPECT_TRUE(o.m_noaa.astrDSD.empty());
    EXPECT_EQ(o.m_noaa.astrWWV, (std::vector<std::string>{"a", "b"}));

    // A damaged count does not make the program allocate beyond the file.
    ASSERT_TRUE(o.LoadFile(WriteValues("m_noaa.astrDGD_count=\"2000000000\" m_noaa.astrDGD_value_0=\"a\"")));
    // A count of two thousand million with one value yields at most two entries, so the size
    // follows what the file holds, not the count.
    EXPECT_LE(o.m_noaa.astrDGD.size(), 2U);
    EXPECT_EQ(o.m_noaa.astrDGD.at(0), "a");
}

// A large hand-made layout (tens of thousands of attributes, as a damaged or
// hostile file can hold) reads in linear time, and the arrays stay within
// what they are for, with a log line.
TEST(Options, LargeLayoutReadsInOnePassAndArraysAreBounded)
{
    // A count of 60000 sits ahead of 60000 values written from the highest index down.
    std::string strAttributes = "m_noaa.astrWWV_count=\"60000\" ";
    for (int i = 59999; i >= 0; --i) // the worst order for a moving search position
        strAttributes += "m_noaa.astrWWV_value_" + std::to_string(i) + "=\"line " + std::to_string(i) + "\" ";
    // A plain key after all the values shows that reading goes on to the end of the element.
    strAttributes += "m_bMetric=\"false\"";
    COptions o;
    ASSERT_TRUE(o.LoadFile(WriteValues(strAttributes)));
    EXPECT_FALSE(o.m_bMetric);
    // The array is cut at 1000 entries, and these are taken by index, not by their order in the
    // file.
    ASSERT_EQ(o.m_noaa.astrWWV.size(), 1000U);
    EXPECT_EQ(o.m_noaa.astrWWV.front(), "line 0");
    EXPECT_EQ(o.m_noaa.astrWWV.back(), "line 999");
}

// Whatever the texts hold, the layout is well-formed XML that reads back as
// written: bytes XML does not allow are written as '?', the arrays no longer
// than the reader takes.
TEST(Options, HostileTextsWriteWhatReadsBack)
{
    COptions o;
    // There are 5000 entries; the reload below finds 1000, so the writer keeps no more than the
    // reader takes.
    o.m_noaa.astrDGD.assign(5000, "2026 12 12  10  2");
    o.m_noaa.astrWWV = {std::string("nul\0in the middle", 17), "\x01\x02\x1B[2J", "\xFF\xFE binary", "K\xC3\xB6ln"};
    o.m_layout.strTitle1 = "title \x07 bell";
    const fs::path path = tvtest::MakeTempDir("hostile") / "Layout_2.xml";
    ASSERT_TRUE(o.SaveFile(path));
    const std::string text = ReadAll(path);
    EXPECT_TRUE(IsValidUtf8(text));
    // Control bytes do not come out as character references, because they were turned into '?'
    // before writing.
    EXPECT_EQ(text.find("&#1;"), std::string::npos);
    EXPECT_EQ(text.find("&#27;"), std::string::npos);

    COptions r;
    ASSERT_TRUE(r.LoadFile(path));
    // No ".bad" file means the load treated the file as good.
    EXPECT_FALSE(fs::exists(path.string() + ".bad"));
    EXPECT_EQ(r.m_noaa.astrDGD.size(), 1000U);
    // Each byte that XML does not allow becomes one '?', so "\xFF\xFE" gives two, while valid
    // UTF-8 stays as it is.
    EXPECT_EQ(r.m_noaa.astrWWV, (std::vector<std::string>{"nul?in the middle", "???[2J", "?? binary", "K\xC3\xB6ln"}));
    EXPECT_EQ(r.m_layout.strTitle1, "title ? bell");
    // Written again, the file is the same.
    EXPECT_EQ(Normalise(r.ToXml(path)), Normalise(text));
}

TEST(Options, ShuffledAttributesLoadTheSame)
{
    COptions o;
    o.m_standard.bMoon = true;
    o.m_home.dLat = 12.5;
    o.m_logo.strFilename = "logo.png";
    o.m_noaa.astrWWV = {"x", "y"};
    fs::path path = tvtest::MakeTempDir("shuffle") / "Layout_1.xml";
    ASSERT_TRUE(o.SaveFile(path));

    // Reverse the attributes of "Values".
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(path.c_str()));
    pugi::xml_node values = doc.child("Root").child("Values");
    std::vector<std::pair<std::string, std::string>> attributes;
    for (auto a : values.attributes())
        attributes.emplace_back(a.name(), a.value());
    values.remove_attributes();
    for (auto it = attributes.rbegin(); it != attributes.rend(); ++it)
        values.append_attribute(it->first.c_str()).set_value(it->second.c_str());
    ASSERT_TRUE(doc.save_file(path.c_str()));

    COptions r;
    ASSERT_TRUE(r.LoadFile(path));
    EXPECT_EQ(Normalise(r.ToXml(path)), Normalise(o.ToXml(path)));
}

TEST(Options, UnusableFilesAreKeptAsBad)
{
    // The three inputs are an unterminated element, binary bytes, and a document whose root is not
    // "Root".
    for (const std::string& text : {std::string("<Root><Values m_bMetric=\"false\""), std::string("\x01\x02 binary"),
                                    std::string("<?xml version=\"1.0\"?><Other><Values/></Other>")}) {
        fs::path dir = tvtest::MakeTempDir("bad");
        fs::path path = dir / "Layout_2.xml";
        WriteAll(path, text);
        COptions o;
        o.m_bMetric = false;
        // LoadFile fails and the object holds its defaults: m_bMetric, set to false above, is true
        // again. The file is moved aside to a ".bad" name with its content intact.
        EXPECT_FALSE(o.LoadFile(path));
        EXPECT_TRUE(o.m_bMetric) << "defaults used";
        EXPECT_FALSE(fs::exists(path));
        EXPECT_EQ(ReadAll(dir / "Layout_2.xml.bad"), text);
    }
    // A missing file is no fault: defaults, nothing renamed.
    COptions o;
    // A missing file also makes LoadFile return false, but the defaults, such as the zoom of 100,
    // still apply.
    EXPECT_FALSE(o.LoadFile(tvtest::MakeTempDir("none") / "Layout_7.xml"));
    EXPECT_EQ(o.m_standard.nZoom, 100);
}

// Files written by the Windows form of the program are UTF-16 with a
// byte-order mark and CR LF line ends.
TEST(Options, LoadsUtf16FileWithByteOrderMark)
{
    const std::string utf8 =
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<!-- header -->\r\n"
        "<Root Description=\"Terravane Options\" Created=\"22-May-2026 17:16\">\r\n"
        "\t<Values m_bMetric=\"false\" m_home.dLat=\"-33.8688\" m_home.strLocation=\"Zürich\" "
        "m_standard.nZoom=\"1504\" m_noaa.astrWWV_count=\"1\" m_noaa.astrWWV_value_0=\"WWV\" />\r\n</Root>\r\n";
    // The byte-order mark FF FE marks little-endian UTF-16.
    std::string utf16 = "\xFF\xFE";
    std::u16string u16;
    // The conversion handles only single bytes and the one lead byte 0xC3, which is joined with
    // its continuation byte as 5 + 6 bits. A sample with any other non-ASCII text would need more
    // code here.
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c == 0xC3) { // the one two-byte character of the sample: "ü"
            u16 += static_cast<char16_t>(((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
        } else {
            u16 += static_cast<char16_t>(c);
        }
    }
    // Each code unit is written low byte first, to match the byte-order mark.
    for (char16_t c : u16) {
        utf16 += static_cast<char>(c & 0xFF);
        utf16 += static_cast<char>(c >> 8);
    }
    fs::path path = tvtest::MakeTempDir("utf16") / "Layout_0.xml";
    WriteAll(path, utf16);
    COptions o;
    ASSERT_TRUE(o.LoadFile(path));
    EXPECT_FALSE(o.m_bMetric);
    EXPECT_EQ(o.m_home.dLat, -33.8688);
    EXPECT_EQ(o.m_home.strLocation, "Zürich");
    EXPECT_EQ(o.m_standard.nZoom, 1504);
    EXPECT_EQ(o.m_noaa.astrWWV, std::vector<std::string>{"WWV"});
}

TEST(Options, TimeZoneRecordKeepsTheWindowsLayout)
{
    TIME_ZONE_INFORMATION tzi = SampleTimeZone();
    // The record keeps the Windows layout. Bias takes 4 bytes at 0, StandardName 32 UTF-16 units
    // at 4, and StandardDate 16 bytes at 68, with the month at +2. DaylightName starts at 88,
    // DaylightDate at 152 and DaylightBias at 168.
    auto bytes = TimeZoneToBytes(tzi);
    // -60 in 32-bit two's complement is 0xFFFFFFC4, written low byte first: C4 FF FF FF.
    EXPECT_EQ(bytes[0], 0xC4); // Bias -60, little-endian
    EXPECT_EQ(bytes[3], 0xFF);
    EXPECT_EQ(bytes[4], 'W'); // StandardName at 4, UTF-16
    EXPECT_EQ(bytes[5], 0);
    EXPECT_EQ(bytes[68 + 2], 10); // StandardDate.wMonth
    EXPECT_EQ(bytes[88], 'W');    // DaylightName
    EXPECT_EQ(bytes[152 + 2], 3); // DaylightDate.wMonth
    EXPECT_EQ(bytes[168], 0xC4);  // DaylightBias
    EXPECT_EQ(TimeZoneFromBytes(bytes), tzi);

    // Bytes beyond a short Base64 text keep the zero of the defaults; a blank
    // ends the decoding.
    COptions o;
    // The asserts show that only the bytes before the blank were decoded: they fill the Bias and
    // the first name unit, and the rest of the record stays zero.
    ASSERT_TRUE(o.LoadFile(WriteValues("m_timezone.tzi=\"xP///1cA LgA=\"")));
    EXPECT_EQ(o.m_timezone.tzi.Bias, -60);
    EXPECT_EQ(o.m_timezone.tzi.StandardName[0], u'W');
    EXPECT_EQ(o.m_timezone.tzi.StandardName[1], 0);
}

TEST(Options, ChangeProtocol)
{
    // Before the frame exists a change is saved at once and counts twice.
    COptions o;
    o.m_nLayout = 6;
    o.m_standard.bMoon = true;
    // With no frame target set, SetModified saves at once and the change count goes up by 2.
    o.SetModified();
    EXPECT_EQ(o.m_nChanges, 2);
    COptions r;
    // Load(6) reads the layout file of number 6 from the data folder, the one the save above
    // wrote.
    ASSERT_TRUE(r.Load(6));
    EXPECT_TRUE(r.m_standard.bMoon);
    EXPECT_TRUE(fs::exists(CAppFolders::GetDataFolder() / "Layout_6.xml"));

    // With the frame registered, each change posts "CMainFrame::nMsgOptions"
    // and nothing is written until the frame's deferred save.
    CQueuedMessageTarget frame;
    // The frame target is static and shared by every COptions, so the test clears it again before
    // it ends.
    COptions::SetFrameTarget(&frame);
    o.m_standard.bMoon = false;
    for (int i = 0; i < 10; ++i)
        o.SetModified();
    // Ten changes add ten to the count and post ten messages; none are merged.
    EXPECT_EQ(o.m_nChanges, 12);
    EXPECT_EQ(frame.Count(), 10U);
    auto msg = frame.Take();
    ASSERT_TRUE(msg);
    EXPECT_EQ(msg->nMsg, tvmsg::CMainFrame::nMsgOptions);
    EXPECT_EQ(GetRegisteredMessageName(msg->nMsg), "CMainFrame::nMsgOptions");
    // The file still holds the old value until the deferred save runs.
    ASSERT_TRUE(r.Load(6));
    EXPECT_TRUE(r.m_standard.bMoon);
    // SaveDeferred writes the file and adds 1 to the count, from 12 to 13.
    EXPECT_TRUE(o.SaveDeferred());
    EXPECT_EQ(o.m_nChanges, 13);
    ASSERT_TRUE(r.Load(6));
    EXPECT_FALSE(r.m_standard.bMoon);

    // A frame that is closing takes no more messages: the change is saved.
    frame.Close();
    o.m_standard.bMoon = true;
    o.SetModified();
    // After Close the change is saved at once again, adding 2 as in the case with no frame, from
    // 13 to 15.
    EXPECT_EQ(o.m_nChanges, 15);
    COptions::SetFrameTarget(nullptr);
    ASSERT_TRUE(r.Load(6));
    EXPECT_TRUE(r.m_standard.bMoon);

    // An object of no layout is never written as "Layout_-1.xml".
    COptions none;
    none.SetModified();
    EXPECT_FALSE(fs::exists(CAppFolders::GetDataFolder() / "Layout_-1.xml"));
}

TEST(Options, SetCentreToHome)
{
    COptions o;
    o.m_home = {45.5, -73.5, 30.0, 2, "FN35fm", "Montreal", "Eastern", "ignored"};
    o.m_centre.dAlt = 7.0;
    o.m_centre.nHomeMarker = 1;
    o.m_scroll.dLat = 5.0;
    o.m_scroll.dLon = 6.0;
    // The centre takes the home position, locator and location, but its title becomes "Home"
    // rather than the home title; its altitude and marker stay. The great circle point then
    // becomes a copy of the centre.
    o.SetCentreToHome(false);
    EXPECT_EQ(o.m_centre.dLat, 45.5);
    EXPECT_EQ(o.m_centre.dLon, -73.5);
    EXPECT_EQ(o.m_centre.strLocator, "FN35fm");
    EXPECT_EQ(o.m_centre.strLocation, "Montreal");
    EXPECT_EQ(o.m_centre.strTitle, "Home");
    EXPECT_EQ(o.m_centre.dAlt, 7.0);
    EXPECT_EQ(o.m_centre.nHomeMarker, 1);
    EXPECT_EQ(o.m_greatCircle, o.m_centre);
    EXPECT_EQ(o.m_scroll.dLat, 5.0);
    // Only with true is the scroll position reset to 0, 0.
    o.SetCentreToHome(true);
    EXPECT_EQ(o.m_scroll.dLat, 0.0);
    EXPECT_EQ(o.m_scroll.dLon, 0.0);
}

TEST(Options, OtherSatellitesList)
{
    COptions o;
    // The three vectors run in parallel: entry i has check i, name i and NORAD number i.
    o.OtherSatellitesToXML({1, 0, 1}, {"ISS", "A&B <\"C\">", "'quoted'"}, {"25544", "1", "2"});
    const std::string& xml = o.m_satellite.other.strXML;
    // The text is one line with an "Other" root carrying Description and Created, and has no XML
    // declaration.
    EXPECT_EQ(xml.rfind("<Other Description=\"Other satellite definitions\" Created=\"", 0), 0U);
    EXPECT_EQ(xml.find('\n'), std::string::npos);
    EXPECT_EQ(xml.find("<?xml"), std::string::npos);
    // Checks are written as true or false, with the attributes in the order Check, Name, Norad.
    std::regex checks(R"(<Defn Check="true" Name="ISS" Norad="25544" ?/><Defn Check="false" .*<Defn Check="true")");
    EXPECT_TRUE(std::regex_search(xml, checks)) << xml;

    // Reading back restores the names, so the escaping of &, <, quotes and apostrophes holds both
    // ways.
    o.OtherSatellitesFromXML();
    EXPECT_EQ(o.m_satellite.other.anCheck, (std::vector<unsigned>{1, 0, 1}));
    EXPECT_EQ(o.m_satellite.other.astrName, (std::vector<std::string>{"ISS", "A&B <\"C\">", "'quoted'"}));
    EXPECT_EQ(o.m_satellite.other.astrNorad, (std::vector<std::string>{"25544", "1", "2"}));

    struct Case {
        const char* pszXml;
        std::size_t nCount;
    };
    // An empty text, an unterminated element or a different root gives an empty list. Elements
    // other than Defn are skipped.
    const Case cases[] = {
        {"", 0},
        {"<Other><Defn Check=\"1\" Name=\"x\"", 0},
        {"<Root><Defn Check=\"1\"/></Root>", 0},
        {"<Other><Defn Check=\"Y\" Name=\"a\"/><Note/><Defn Name=\"b\"/></Other>", 2},
    };
    for (const Case& c : cases) {
        o.m_satellite.other.strXML = c.pszXml;
        o.OtherSatellitesFromXML();
        EXPECT_EQ(o.m_satellite.other.anCheck.size(), c.nCount) << c.pszXml;
        EXPECT_EQ(o.m_satellite.other.astrNorad.size(), c.nCount) << c.pszXml;
    }
    // "Y" counts as checked and a missing Check as unchecked; a missing Norad reads as an empty
    // string.
    EXPECT_EQ(o.m_satellite.other.anCheck, (std::vector<unsigned>{1, 0}));
    EXPECT_EQ(o.m_satellite.other.astrNorad[1], "");

    // The list is rebuilt from the text at the end of every load.
    COptions s;
    s.OtherSatellitesToXML({1}, {"NOAA 19"}, {"33591"});
    fs::path path = tvtest::MakeTempDir("other") / "Layout_0.xml";
    // LoadFile rebuilds the name list from the saved XML text, so the names come back without a
    // separate call.
    ASSERT_TRUE(s.SaveFile(path));
    COptions r;
    ASSERT_TRUE(r.LoadFile(path));
    EXPECT_EQ(r.m_satellite.other.astrName, std::vector<std::string>{"NOAA 19"});
}

TEST(OptionsXml, NumberForms)
{
    using namespace OptionsXml;
    tvtest::ScopedLocale locale("de_DE.UTF-8");
    // ParseDoublePrefix reads the longest leading number with '.' as the decimal point, whatever
    // the locale. "51,5" stops at the comma and gives 51. Leading blanks are skipped, text that
    // isn't a number gives 0, and underflow gives 0, while overflow keeps its sign as infinity.
    EXPECT_EQ(ParseDoublePrefix("51.5"), 51.5);
    EXPECT_EQ(ParseDoublePrefix("51,5"), 51.0);
    EXPECT_EQ(ParseDoublePrefix("\t-2.5e2"), -250.0);
    EXPECT_EQ(ParseDoublePrefix("--1"), 0.0);
    EXPECT_EQ(ParseDoublePrefix(""), 0.0);
    EXPECT_EQ(ParseDoublePrefix("1e-999"), 0.0);
    EXPECT_TRUE(std::isinf(ParseDoublePrefix("-1e999")));
}

TEST(OptionsXml, CreatedTimeIsEnglishLocalTime)
{
    using OptionsXml::FormatCreated;
    // The old TZ value is kept so it can be put back at the end, because the environment is shared
    // by every test in the process.
    const char* pszOld = std::getenv("TZ");
    const std::string strOld = pszOld ? pszOld : "";
    setenv("TZ", "UTC0", 1);
    tzset();
    // Under a German locale the month name must still be English.
    tvtest::ScopedLocale locale("de_DE.UTF-8");
    EXPECT_EQ(FormatCreated(1779470160), "22-May-2026 17:16");
    EXPECT_EQ(FormatCreated(1767582240), "05-Jan-2026 03:04");
    setenv("TZ", "CET-1", 1);
    tzset();
    // The same instant in a zone one hour east prints one hour later, so the time is local time.
    EXPECT_EQ(FormatCreated(1779470160), "22-May-2026 18:16");
    if (pszOld)
        setenv("TZ", strOld.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

namespace {

// The text of one attribute of "Values" in what the options write.
std::string WrittenValue(const COptions& o, const std::string& strKey)
{
    pugi::xml_document doc;
    const std::string text = o.ToXml("Layout_0.xml");
    EXPECT_TRUE(doc.load_string(text.c_str()));
    // A missing attribute reads as an empty string.
    return doc.child("Root").child("Values").attribute(strKey.c_str()).value();
}

} // namespace

// The centre is a mode plus a longitude in memory; the layout file keeps its
// one number, 9994..9999 for the modes, and writes back what it read.
TEST(Options, CentreModesKeepTheirStoredNumbers)
{
    using E = ECentreMode;
    const auto Lon = CMapCentre::Longitude;
    struct Case {
        const char* pszStored;
        CMapCentre centre;
        const char* pszWritten;
    } cases[] = {
        {"9994", E::Satellite, "9994"},
        {"9995", E::Moon, "9995"},
        {"9996", E::Zero, "9996"},
        {"9997", E::Point, "9997"},
        {"9998", E::AntiSolar, "9998"},
        {"9999", E::SubSolar, "9999"},
        {"0", Lon(0), "0"},
        {"-180", Lon(-180), "-180"},
        {"180", Lon(180), "180"},
        {"-75", Lon(-75), "-75"},
        {"181", E::SubSolar, "9999"},
        {"9993", E::SubSolar, "9999"},
        {"10000", E::SubSolar, "9999"},
        {"5000", E::SubSolar, "9999"},
        {"abc", Lon(0), "0"},
    };
    for (const Case& c : cases) {
        const std::string strAttribute = std::string("m_standard.nCentreLong=\"") + c.pszStored + "\"";
        COptions o;
        ASSERT_TRUE(o.LoadFile(WriteValues(strAttribute))) << c.pszStored;
        EXPECT_EQ(o.m_standard.centreLong, c.centre) << c.pszStored;
        EXPECT_EQ(o.GetCentreLong(), c.centre) << c.pszStored;
        EXPECT_EQ(WrittenValue(o, "m_standard.nCentreLong"), c.pszWritten) << c.pszStored;

        // A saved file, loaded and saved again, is the same file.
        const fs::path first = tvtest::MakeTempDir("centre") / "Layout_1.xml";
        const fs::path second = tvtest::MakeTempDir("centre_again") / "Layout_1.xml";
        ASSERT_TRUE(o.SaveFile(first));
        COptions r;
        ASSERT_TRUE(r.LoadFile(first));
        EXPECT_EQ(r.m_standard.centreLong, c.centre) << c.pszStored;
        ASSERT_TRUE(r.SaveFile(second));
        EXPECT_EQ(Normalise(ReadAll(first)), Normalise(ReadAll(second))) << c.pszStored;
    }
}

// Every key with a range on its row loads into that range, and the sliders
// that set it map their whole travel onto it and back.
TEST(Options, EveryRangedKeyLoadsIntoItsRowsRange)
{
    // Maps each key that has a row to its SOptionRange; the loop below goes through every row.
    const auto ranges = COptions::GetRanges();
    // The ranges the ribbon, the dialogs and the map's clamps rely on.
    for (const char* pszKey : {"m_nShadowAlpha",
                               "m_aurora.nLevel",
                               "m_maidenhead.nShade",
                               "m_space.nZoom",
                               "m_standard.nClockZoom",
                               "m_standard.nPrefixZoom",
                               "m_standard.nZoom",
                               "m_gc.nZoom",
                               "m_stations.overlay.nFontSize",
                               "m_stations.side.nWidth",
                               "m_moon.nZoom",
                               "m_sunrise.nZoom",
                               "m_logo.nScaling",
                               "m_logo.nOpacity",
                               "m_scrollText.nSpeed",
                               "m_satellite.main.nPasses",
                               "m_dxSpots.nMaxAge",
                               "m_dxSpots.nMaxSpots",
                               "m_moon.nPosition",
                               "m_locator.nPosition",
                               "m_sunrise.nPosition",
                               "m_logo.nPosition",
                               "m_scrollText.nPosition",
                               "m_map.nProjection"})
        EXPECT_NE(COptions::FindRange(pszKey), nullptr) << pszKey;
    // The NORAD number and the centre have no row: one takes any number, and the other is decoded
    // into modes instead.
    EXPECT_EQ(COptions::FindRange("m_satellite.main.nNoradID"), nullptr);
    EXPECT_EQ(COptions::FindRange("m_standard.nCentreLong"), nullptr);

    for (const auto& [strKey, range] : ranges) {
        const std::string strName(strKey);
        // Every row must have min < max and a positive step, or the clamp and the slider mapping
        // make no sense.
        ASSERT_LT(range.nMin, range.nMax) << strName;
        ASSERT_GT(range.nStep, 0) << strName;
        // Below, above and inside the range.
        const struct {
            int nStored, nLoaded;
        } values[] = {{range.nMin - 1, range.nMin}, {range.nMax + 1, range.nMax}, {range.nMax, range.nMax}};
        for (const auto& v : values) {
            COptions o;
            ASSERT_TRUE(o.LoadFile(WriteValues(strName + "=\"" + std::to_string(v.nStored) + "\"")));
            EXPECT_EQ(WrittenValue(o, strName), std::to_string(v.nLoaded)) << strName << " " << v.nStored;
        }
        // The defaults lie in the range.
        const std::string strDefault = WrittenValue(COptions(), strName);
        EXPECT_EQ(range.Clamp(std::stoi(strDefault)), std::stoi(strDefault)) << strName;
        // A slider's ends are the range's ends; every position gives a value
        // in the range that leads back to the same position.
        EXPECT_EQ(range.FromSlider(range.SliderMin()), range.nMin) << strName;
        EXPECT_EQ(range.FromSlider(range.SliderMax()), range.nMax) << strName;
        // Each slider position gives a value in the range that maps back to the same position, so
        // the mapping is one to one. Positions beyond either end clamp to the range's ends.
        for (int nPos = range.SliderMin(); nPos <= range.SliderMax(); ++nPos) {
            const int nValue = range.FromSlider(nPos);
            EXPECT_EQ(range.Clamp(nValue), nValue) << strName << " " << nPos;
            EXPECT_EQ(range.ToSlider(nValue), nPos) << strName << " " << nPos;
        }
        EXPECT_EQ(range.FromSlider(range.SliderMax() + 1000), range.nMax) << strName;
        EXPECT_EQ(range.FromSlider(range.SliderMin() - 1000), range.nMin) << strName;
    }
    // The zoom sliders step through their tables.
    const SOptionRange& zoom = COptions::Range("m_standard.nZoom");
    EXPECT_EQ(zoom.nMin, 100);
    EXPECT_EQ(zoom.nMax, 8000);
    EXPECT_EQ(zoom.SliderMax(), 103);
    EXPECT_EQ(COptions::Range("m_gc.nZoom").SliderMax(), 21);
    EXPECT_EQ(COptions::Range("m_gc.nZoom").FromSlider(7), 300);
    // The strength of the shadow.
    EXPECT_EQ(COptions::Range("m_nShadowAlpha").nMax, 25);
}
