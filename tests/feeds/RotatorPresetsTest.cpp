// The rotator presets file, the locator form and bearing of a preset, and the
// orders of the presets dialog.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "feeds/RotatorPresets.h"
#include "support/TestSupport.h"

namespace {

// Reads the whole file into one string, so the tests can search the saved text for exact runs of
// attributes.
std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Replaces the file's contents with the given text; the tests use it to plant hand-written, broken
// or foreign files for Load.
void WriteAll(const std::filesystem::path& path, const std::string& str)
{
    std::ofstream(path) << str;
}

} // namespace

// Two presets are saved, and the file text is checked. The file is then loaded into a list that
// already holds one preset. Load appends, so the saved presets land at indices 1 and 2 after
// "kept" and must compare equal to the originals.
TEST(RotatorPresets, SavedListReadsBackAndTheFileHasTheKnownForm)
{
    const std::filesystem::path path = tvtest::MakeTempDir("presets") / "RotatorPresets.xml";
    CRotatorPresetList list;
    list.Add({true, false, true, "", "North-east", 45});
    list.Add({false, true, false, "FN31pr", "FN31pr 292\xC2\xB0", 292});
    ASSERT_TRUE(list.Save(path));

    const std::string strFile = ReadAll(path);
    EXPECT_NE(strFile.find("<RotatorPresets Description=\"Rotator presets\" Created=\""), std::string::npos);
    // The attributes must appear in this exact order, after a tab, with the flags written as 1 or
    // 0. Any change to the order or indentation the writer uses breaks this match.
    EXPECT_NE(strFile.find("\t<Defn TypeBearing=\"1\" TitleDefault=\"0\" Show=\"1\" Locator=\"\" Title=\"North-east\" "
                           "Bearing=\"45\" />"),
              std::string::npos)
        << strFile;
    EXPECT_NE(strFile.find("RotatorPresets.xml"), std::string::npos); // the comment header names the file

    CRotatorPresetList back;
    back.Add({true, true, true, "", "kept", 1});
    ASSERT_TRUE(back.Load(path)); // appends
    ASSERT_EQ(back.GetCount(), 3u);
    EXPECT_EQ(back[0].m_strTitle, "kept");
    EXPECT_EQ(back[1], list[0]);
    EXPECT_EQ(back[2], list[1]);
}

// Flags go by their first character: "yes" and "True" read as set, while "no" and "0" read as
// clear. Bearings are reduced into 0..359: 1000 gives 280 and -90 gives 270. The huge value is
// expected to read as 2147483647 % 360, which is 127. A missing Bearing gives 0.
TEST(RotatorPresets, LoadingTakesFlagsByTheirFirstCharacterAndBringsBearingsIntoRange)
{
    const std::filesystem::path path = tvtest::MakeTempDir("presets") / "RotatorPresets.xml";
    WriteAll(path, R"(<?xml version="1.0"?>
<RotatorPresets>
  <Defn TypeBearing="yes" TitleDefault="True" Show="0" Title="a" Bearing="90"/>
  <Defn TypeBearing="no" Title="b" Bearing="1000"/>
  <Defn Title="c" Bearing="-90"/>
  <Defn Title="d" Bearing="99999999999"/>
  <Defn Title="e"/>
  <Other Title="ignored"/>
</RotatorPresets>)");
    CRotatorPresetList list;
    ASSERT_TRUE(list.Load(path));
    // Five entries, because only Defn elements become presets and the Other element is skipped.
    ASSERT_EQ(list.GetCount(), 5u);
    EXPECT_TRUE(list[0].m_bTypeBearing);
    EXPECT_TRUE(list[0].m_bTitleDefault);
    EXPECT_FALSE(list[0].m_bShow);
    EXPECT_EQ(list[0].m_nBearing, 90);
    EXPECT_FALSE(list[1].m_bTypeBearing);
    EXPECT_FALSE(list[1].m_bShow); // a preset without "Show" is not shown
    EXPECT_EQ(list[1].m_nBearing, 280);
    EXPECT_EQ(list[2].m_nBearing, 270);
    EXPECT_EQ(list[3].m_nBearing, (2147483647 % 360));
    EXPECT_EQ(list[4].m_nBearing, 0);
    EXPECT_EQ(list[4].m_strLocator, "");
}

// The three cases are: no file at all, a file cut off in the middle of an element, and a file with
// a different root element. Each one returns false and leaves the list empty. The cut-off file is
// also kept beside the original with ".bad" appended.
TEST(RotatorPresets, MissingAndBrokenFilesAddNothingAndABrokenFileIsKept)
{
    const std::filesystem::path dir = tvtest::MakeTempDir("presets");
    CRotatorPresetList list;
    EXPECT_FALSE(list.Load(dir / "RotatorPresets.xml"));
    EXPECT_EQ(list.GetCount(), 0u);

    WriteAll(dir / "RotatorPresets.xml", "<RotatorPresets><Defn Title=\"x\"");
    EXPECT_FALSE(list.Load(dir / "RotatorPresets.xml"));
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_TRUE(std::filesystem::exists(dir / "RotatorPresets.xml.bad"));

    WriteAll(dir / "RotatorPresets.xml", "<Stations><Defn Title=\"x\"/></Stations>");
    EXPECT_FALSE(list.Load(dir / "RotatorPresets.xml"));
    EXPECT_EQ(list.GetCount(), 0u);
}

// The first two characters are upper-cased, and characters five and six are lower-cased. Anything
// past six is dropped, while shorter input keeps its length.
TEST(RotatorPresets, LocatorForm)
{
    EXPECT_EQ(NormalisePresetLocator("fn31pr5"), "FN31pr");
    EXPECT_EQ(NormalisePresetLocator("Fn31PR"), "FN31pr");
    EXPECT_EQ(NormalisePresetLocator("io9"), "IO9");
    EXPECT_EQ(NormalisePresetLocator(""), "");
}

// Results are whole degrees, and -1 means no bearing can be made. "FN3" has an odd length, and
// "ZZ" is outside the letter range.
TEST(RotatorPresets, BearingFromHomeToTheSquareCentre)
{
    // From London to New York's square, a little north of west.
    EXPECT_EQ(PresetBearingFromLocator(51.5, -0.12, "FN30as"), 288);
    // The square centre lies 2.5' east and 1.25' north of 0,0. The arctangent of 2.5 / 1.25 is
    // about 63.4 degrees, which rounds to 63.
    EXPECT_EQ(PresetBearingFromLocator(0.0, 0.0, "JJ00aa"), 63); // 2.5' east, 1.25' north
    EXPECT_EQ(PresetBearingFromLocator(0.0, 0.0, "FN3"), -1);
    EXPECT_EQ(PresetBearingFromLocator(0.0, 0.0, "ZZ00aa"), -1);
    // Just west of north: rounds up to 360, which the dialog stores as 0.
    EXPECT_EQ(PresetBearingFromLocator(0.0, 0.0, "IK90xa"), 360);
}

// The title sort ignores case and keeps the input order on ties: "A" was listed before "a", so it
// stays first. The bearing sort then keeps "b" ahead of "c" at 10, because that was their order
// after the title sort.
TEST(RotatorPresets, SortsKeepTheOrderOfEqualKeys)
{
    std::vector<CRotatorPreset> a = {{true, false, true, "", "b", 10},
                                     {true, false, true, "", "A", 20},
                                     {true, false, true, "", "c", 10},
                                     {true, false, true, "", "a", 5}};
    SortPresetsByTitle(a);
    EXPECT_EQ(a[0].m_strTitle, "A");
    EXPECT_EQ(a[1].m_strTitle, "a");
    EXPECT_EQ(a[2].m_strTitle, "b");
    EXPECT_EQ(a[3].m_strTitle, "c");
    SortPresetsByBearing(a);
    EXPECT_EQ(a[0].m_strTitle, "a");
    EXPECT_EQ(a[1].m_strTitle, "b");
    EXPECT_EQ(a[2].m_strTitle, "c");
    EXPECT_EQ(a[3].m_strTitle, "A");
}
