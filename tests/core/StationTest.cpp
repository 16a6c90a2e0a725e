/*
 * Checks CStationList, which loads and saves stations as XML Defn elements and repairs bad values
 * as it reads. The tests cover exact output under a locale with a decimal comma, lenient attribute
 * parsing, and coordinates brought into range. They also cover a stable sort that ignores case,
 * and falling back to the shipped default list when the user's file is missing or unusable. Import
 * must refuse anything but a readable list of stations, and SaveUserList must keep a backup when
 * an empty list replaces stations. WriteStations and ShippedDefaultList supply the input files.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/Station.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Writes an XML declaration and the given body to Stations.xml in a fresh temporary folder and
// returns its path.
fs::path WriteStations(const std::string& strBody)
{
    fs::path path = tvtest::MakeTempDir("stations") / "Stations.xml";
    std::ofstream(path) << "<?xml version=\"1.0\"?>\n" << strBody;
    return path;
}

fs::path ShippedDefaultList()
{
    // TV_SOURCE_DIR names the source tree when set; otherwise the data folder is taken two levels
    // above the test data folder.
    const char* pszSource = std::getenv("TV_SOURCE_DIR");
    return pszSource ? fs::path(pszSource) / "data" / "DefaultStationList.xml"
                     : tvtest::DataDir().parent_path().parent_path() / "data" / "DefaultStationList.xml";
}

} // namespace

TEST(Stations, RoundTrip)
{
    // Under this locale the C library's decimal separator is a comma, yet the expected text below
    // uses points, so number formatting must not follow the locale.
    tvtest::ScopedLocale locale("de_DE.UTF-8");
    CStationList list;
    CStation a;
    a.m_bEnable = true;
    a.m_dLat = -33.868800000000003;
    a.m_dLon = 151.2093;
    a.m_strSquare = "QF56od";
    // The ampersand and the quotes need XML escaping; the expected text shows the ampersand
    // written as &amp;.
    a.m_strTags = "DX & friends";
    a.m_strTitle = "Sydney \"Opera\"";
    a.m_strLocation = "Sydney, Australia";
    a.m_strRegistryKey = "AUS Eastern Standard Time";
    a.m_strTimezone = "(UTC+10:00) Canberra, Melbourne, Sydney";
    CStation b;
    b.m_strTitle = "Zürich";
    b.m_dLat = 47.3769;
    b.m_dLon = 8.5417;
    list.Add(a);
    list.Add(b);
    fs::path path = tvtest::MakeTempDir("rt") / "Stations.xml";
    ASSERT_TRUE(list.Save(path));

    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("<Root Description=\"Terravane Stations\" Created=\""), std::string::npos);
    // Pins the attribute order and the number text exactly: the latitude is written as -33.8688
    // and the longitude as 151.20930000000001.
    EXPECT_NE(text.find("<Defn Enable=\"true\" Latitude=\"-33.8688\" Location=\"Sydney, Australia\" "
                        "Longitude=\"151.20930000000001\" Square=\"QF56od\" RegistryKey=\"AUS Eastern Standard Time\" "
                        "Tags=\"DX &amp; friends\" Timezone="),
              std::string::npos)
        << text;

    CStationList r;
    ASSERT_TRUE(r.Load(path, false));
    ASSERT_EQ(r.GetSize(), 2U);
    // Equality after reading back means every field, escaped text and both coordinates included,
    // came through.
    EXPECT_EQ(r[0], a);
    EXPECT_EQ(r[1], b);
}

TEST(Stations, ReadingRules)
{
    CStationList list;
    // Defn elements count under any root, and other elements are skipped, so five stations remain.
    list.Load(WriteStations("<Anything>\n"
                            "  <Note/>\n"
                            "  <Defn Enable=\"yes\" Title=\"a\" Latitude=\" 1.5\" />\n"
                            "  <Other Enable=\"true\" Title=\"skipped\" />\n"
                            "  <Defn Enable=\"True\" Title=\"b\" />\n"
                            "  <Defn Enable=\"no\" Title=\"c\" />\n"
                            "  <Defn Enable=\"0\" Title=\"d\" />\n"
                            "  <Defn Title=\"e\" Longitude=\"-12,5\" />\n"
                            "</Anything>\n"),
              true);
    ASSERT_EQ(list.GetSize(), 5U);
    // Enable is true for yes and True, and false for no, 0 and when it is absent.
    const bool abEnable[] = {true, true, false, false, false};
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(list[i].m_bEnable, abEnable[i]) << list[i].m_strTitle;
    // A space before 1.5 is accepted, while -12,5 is read only up to the comma, giving -12.
    EXPECT_EQ(list[0].m_dLat, 1.5);
    EXPECT_EQ(list[4].m_dLon, -12.0);
    // A station without Square gets an empty string.
    EXPECT_EQ(list[4].m_strSquare, "");

    // A file that parses but holds no station gives an empty list, no fallback.
    list.Load(WriteStations("<Root Description=\"Terravane Stations\"/>"), true);
    EXPECT_TRUE(list.IsEmpty());
}

TEST(Stations, DamagedCoordinatesAreBroughtIntoRange)
{
    CStationList list;
    list.Load(WriteStations("<Root>"
                            "<Defn Title=\"nan\" Latitude=\"nan\" Longitude=\"inf\" Tags=\"kept\" />"
                            "<Defn Title=\"north\" Latitude=\"91.5\" Longitude=\"190\" />"
                            "<Defn Title=\"south\" Latitude=\"-1e999\" Longitude=\"-540.5\" />"
                            "<Defn Title=\"fine\" Latitude=\"-90\" Longitude=\"180\" />"
                            "</Root>"),
              false);
    // Each station is kept despite bad numbers, and its other fields, such as Tags, stay.
    ASSERT_EQ(list.GetSize(), 4U);
    // NaN and infinity become 0.
    EXPECT_EQ(list[0].m_dLat, 0.0);
    EXPECT_EQ(list[0].m_dLon, 0.0);
    EXPECT_EQ(list[0].m_strTags, "kept");
    // A latitude above 90 is clamped to 90; the longitude wraps by 360, so 190 becomes -170.
    EXPECT_EQ(list[1].m_dLat, 90.0);
    EXPECT_EQ(list[1].m_dLon, -170.0);
    // -1e999 overflows to negative infinity and so becomes 0; -540.5 plus 720 gives 179.5.
    EXPECT_EQ(list[2].m_dLat, 0.0);
    EXPECT_DOUBLE_EQ(list[2].m_dLon, 179.5);
    // The exact limits stay as they are: -90 and 180 are not moved, so 180 does not become -180.
    EXPECT_EQ(list[3].m_dLat, -90.0);
    EXPECT_EQ(list[3].m_dLon, 180.0);
}

TEST(Stations, SortByTitleIgnoresCaseAndKeepsOrderOfEquals)
{
    // Letters compare as lower case, so "_" sorts before them.
    CStationList list;
    for (const char* psz : {"beta", "Alpha", "alpha", "_under", "Zulu"}) {
        CStation s;
        s.m_strTitle = psz;
        list.Add(s);
    }
    // Alpha and alpha compare equal and keep the order they were added in, so the sort must be
    // stable.
    list.SortByTitle();
    std::vector<std::string> titles;
    for (const CStation& s : list.m_aStations)
        titles.push_back(s.m_strTitle);
    EXPECT_EQ(titles, (std::vector<std::string>{"_under", "Alpha", "alpha", "beta", "Zulu"}));
}

TEST(Stations, FallbackToTheShippedList)
{
    const fs::path shipped = ShippedDefaultList();
    ASSERT_TRUE(fs::exists(shipped)) << shipped;

    // The shipped list: real places, each with a zone key and a usable position.
    CStationList defaults;
    defaults.Load(shipped, false);
    // The shipped list must hold at least five stations, each enabled and titled, with a time zone
    // key, a six-character Square and coordinates in range.
    ASSERT_GE(defaults.GetSize(), 5U);
    for (const CStation& s : defaults.m_aStations) {
        EXPECT_TRUE(s.m_bEnable);
        EXPECT_FALSE(s.m_strTitle.empty());
        EXPECT_FALSE(s.m_strRegistryKey.empty()) << s.m_strTitle;
        EXPECT_EQ(s.m_strSquare.size(), 6U) << s.m_strTitle;
        EXPECT_LE(std::fabs(s.m_dLat), 90.0);
        EXPECT_LE(std::fabs(s.m_dLon), 180.0);
    }

    // A missing user file loads the default list; saving writes it as the user's.
    fs::path dir = tvtest::MakeTempDir("first");
    CStationList list;
    // No user file exists yet, so the shipped list is loaded.
    list.LoadWithFallback(dir / "Stations.xml", shipped);
    EXPECT_EQ(list.m_aStations, defaults.m_aStations);
    ASSERT_TRUE(list.Save(dir / "Stations.xml"));
    CStationList again;
    // This load finds the saved user file, so it must not need the fallback, whose path names no
    // file.
    again.LoadWithFallback(dir / "Stations.xml", dir / "none.xml");
    EXPECT_EQ(again.m_aStations, defaults.m_aStations);

    // An unparsable user file is kept as .bad, and the defaults stand in.
    std::ofstream(dir / "Stations.xml") << "<Root><Defn Title=\"mine\"";
    // The unfinished XML is moved aside as Stations.xml.bad, so no user file remains.
    list.LoadWithFallback(dir / "Stations.xml", shipped);
    EXPECT_EQ(list.GetSize(), defaults.GetSize());
    EXPECT_TRUE(fs::exists(dir / "Stations.xml.bad"));
    EXPECT_FALSE(fs::exists(dir / "Stations.xml"));

    // So is a file that parses but is some other XML file with no station in
    // it (not an empty list that the next save would write over it); the
    // earlier .bad stays.
    std::ofstream(dir / "Stations.xml") << "<?xml version=\"1.0\"?><Other><Item Title=\"x\"/></Other>";
    // The earlier .bad is not overwritten; the new copy is named Stations.xml.bad.1.
    list.LoadWithFallback(dir / "Stations.xml", shipped);
    EXPECT_EQ(list.GetSize(), defaults.GetSize());
    EXPECT_TRUE(fs::exists(dir / "Stations.xml.bad.1"));
    EXPECT_FALSE(fs::exists(dir / "Stations.xml"));
}

TEST(Stations, ImportReplacesTheListOnlyWithAReadableListOfStations)
{
    CStationList list;
    CStation mine;
    mine.m_strTitle = "Mine";
    mine.m_strTags = "kept";
    list.Add(mine);
    const CStationList before = list;

    struct Case {
        const char* pszName;
        const char* pszBody; // nullptr: no file at all
        const char* pszReason;
    };
    // Each case gives a file body, or none for a missing file, and a phrase the error must
    // contain.
    const Case aCases[] = {
        {"missing", nullptr, "does not exist"},
        {"truncated", "<?xml version=\"1.0\"?><Root><Defn Title=\"A\"", "not valid XML"},
        {"other", "<?xml version=\"1.0\"?><Presets><Item/></Presets>", "not a station list"},
        {"empty", "<?xml version=\"1.0\"?><Root Description=\"Terravane Stations\"/>", "no stations"},
    };
    const fs::path dir = tvtest::MakeTempDir("import");
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        const fs::path path = dir / (std::string(c.pszName) + ".xml");
        if (c.pszBody) std::ofstream(path) << c.pszBody;
        std::string strError;
        // Each refusal reports why and leaves the list as it was.
        EXPECT_FALSE(list.Import(path, &strError));
        EXPECT_NE(strError.find(c.pszReason), std::string::npos) << strError;
        EXPECT_EQ(list.m_aStations, before.m_aStations);
        // The chosen file is the user's own: never renamed or replaced.
        EXPECT_EQ(fs::exists(path), c.pszBody != nullptr);
        EXPECT_FALSE(fs::exists(fs::path(path) += ".bad"));
    }

    // Export, then import: the same stations, tags included.
    CStationList other;
    CStation a;
    a.m_bEnable = true;
    a.m_dLat = 48.8566;
    a.m_dLon = 2.3522;
    a.m_strTitle = "Paris";
    a.m_strTags = "F";
    a.m_strRegistryKey = "Romance Standard Time";
    a.m_strTimezone = "(UTC+01:00) Central European Time (Paris)";
    other.Add(a);
    const fs::path exported = dir / "export.xml";
    std::string strError;
    ASSERT_TRUE(other.Save(exported, &strError)) << strError;
    // A file written by Save imports back as the same station, tags and time zone included.
    ASSERT_TRUE(list.Import(exported, &strError)) << strError;
    ASSERT_EQ(list.GetSize(), 1u);
    EXPECT_EQ(list[0], a);
}

TEST(Stations, AFailedExportSaysWhy)
{
    CStationList list;
    CStation a;
    a.m_strTitle = "A";
    list.Add(a);
    std::string strError;
    // The folder does not exist, so Save fails and fills strError.
    EXPECT_FALSE(list.Save(tvtest::MakeTempDir("export") / "no such folder" / "Stations.xml", &strError));
    EXPECT_FALSE(strError.empty());
}

TEST(Stations, AnEmptyListNeverReplacesAListOfStationsInSilence)
{
    const fs::path dir = tvtest::MakeTempDir("empty");
    const fs::path path = dir / "Stations.xml";
    CStationList full;
    CStation a;
    a.m_strTitle = "A";
    full.Add(a);
    full.Add(a);
    // Saving stations where no file exists makes no backup.
    ASSERT_TRUE(full.SaveUserList(path));
    EXPECT_FALSE(fs::exists(dir / "Stations.xml.bak"));

    CStationList empty;
    // An empty list that replaces two stations is still saved, but the old file is first kept as
    // Stations.xml.bak, which imports back with both stations.
    ASSERT_TRUE(empty.SaveUserList(path));
    CStationList kept;
    ASSERT_TRUE(kept.Import(dir / "Stations.xml.bak"));
    EXPECT_EQ(kept.GetSize(), 2u);
    CStationList now;
    now.Load(path, false);
    EXPECT_TRUE(now.IsEmpty());

    // Saving the empty list again keeps the backup of the stations.
    ASSERT_TRUE(empty.SaveUserList(path));
    ASSERT_TRUE(kept.Import(dir / "Stations.xml.bak"));
    EXPECT_EQ(kept.GetSize(), 2u);
}
