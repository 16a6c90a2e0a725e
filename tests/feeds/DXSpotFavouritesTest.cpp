// Favourites and defaults files, list order, the generated default lists,
// the mode list and the call-sign filter.
#include <gtest/gtest.h>

#include <fstream>

#include "feeds/DXCCEntities.h"
#include "feeds/DXSpotDefinition.h"
#include "feeds/DXSpotFavourites.h"
#include "support/TestSupport.h"

namespace {

// Matches whole elements only and case-sensitively, so a topic that differs only in letter case
// counts as absent.
bool Contains(const CStringArray& a, const std::string& s)
{
    return std::find(a.begin(), a.end(), s) != a.end();
}

} // namespace

TEST(DXSpotFavourites, FileRoundTripAndCounts)
{
    const auto dir = tvtest::MakeTempDir("fav");
    const auto path = dir / "DXSpot Definitions.xml";
    // The round trip must give back both topics unchanged and in the same order.
    const CStringArray aTopics = {"pskr/filter/v2/20m/+/+/+/+/+/+/+", "pskr/filter/v2/+/+/EA8.DL1ABC/+/+/+/+/+"};
    ASSERT_TRUE(SaveDXSpotDefinitions(aTopics, path));
    CStringArray aBack;
    ASSERT_TRUE(LoadDXSpotDefinitions(aBack, path));
    EXPECT_EQ(aBack, aTopics);

    // Saving an empty list still writes the count attribute as 0, no value attribute, and the
    // description; the three searches below pin that layout.
    ASSERT_TRUE(SaveDXSpotDefinitions({}, path));
    std::ifstream f(path);
    const std::string strText((std::istreambuf_iterator<char>(f)), {});
    EXPECT_NE(strText.find("Topics_count=\"0\""), std::string::npos);
    EXPECT_EQ(strText.find("Topics_value_"), std::string::npos);
    EXPECT_NE(strText.find("Description=\"Terravane DX Spot Definitions\""), std::string::npos);

    struct Case {
        const char* pszName;
        const char* pszXml;
        CStringArray aExpected;
        bool bRead;
    };
    // The expected lists pin the loader's tolerance. A count above the values present does not pad
    // the list. A huge count still gives only the one value. A negative or absent count reads
    // nothing but still succeeds. No Definitions element, or text that is not XML, fails and
    // leaves the caller's list as it was.
    const Case aCases[] = {
        {"count 3, one value", "<Root><Definitions Topics_count=\"3\" Topics_value_0=\"a\"/></Root>", {"a"}, true},
        {"count 3, values 0 and 2",
         "<Root><Definitions Topics_count=\"3\" Topics_value_0=\"a\" Topics_value_2=\"c\"/></Root>",
         {"a", ""},
         true},
        {"huge count", "<Root><Definitions Topics_count=\"2000000000\" Topics_value_0=\"a\"/></Root>", {"a"}, true},
        {"negative count", "<Root><Definitions Topics_count=\"-4\" Topics_value_0=\"a\"/></Root>", {}, true},
        {"no count", "<Root><Definitions Topics_value_0=\"a\"/></Root>", {}, true},
        {"no Definitions", "<Root/>", {"kept"}, false},
        {"not XML", "<Root", {"kept"}, false},
    };
    for (const Case& c : aCases) {
        const auto p = dir / (std::string(c.pszName) + ".xml");
        std::ofstream(p) << c.pszXml;
        // Starting from "kept" shows whether a case replaced the list or left it alone.
        CStringArray a = {"kept"};
        EXPECT_EQ(LoadDXSpotDefinitions(a, p), c.bRead) << c.pszName;
        EXPECT_EQ(a, c.aExpected) << c.pszName;
    }
    CStringArray a = {"kept"};
    // A missing file fails in the same way as unreadable XML: false, with the list untouched.
    EXPECT_FALSE(LoadDXSpotDefinitions(a, dir / "missing.xml"));
    EXPECT_EQ(a, CStringArray{"kept"});
}

TEST(DXSpotFavourites, SortOrdersByWavelengthAndDropsDuplicates)
{
    const CStringArray a = {"pskr/filter/v2/2m/+/+/+/+/+/+/+", "pskr/filter/v2/80m/+/+/+/+/+/+/+",
                            "pskr/filter/v2/160m/+/+/+/+/+/+/+", "pskr/filter/v2/80m/+/+/+/+/+/+/+"};
    // The result runs longest wavelength first (160m, 80m, 2m), and the second 80m topic is
    // dropped.
    const CStringArray aSorted = SortDXSpotDefinitions(a);
    EXPECT_EQ(aSorted, (CStringArray{"pskr/filter/v2/160m/+/+/+/+/+/+/+", "pskr/filter/v2/80m/+/+/+/+/+/+/+",
                                     "pskr/filter/v2/2m/+/+/+/+/+/+/+"}));
    CStringArray aInPlace = a;
    // The in-place sort only reorders, so all four entries remain, including the duplicate 80m.
    SortDXSpotDefinitionsInPlace(aInPlace);
    EXPECT_EQ(aInPlace.size(), 4u); // duplicates kept
}

TEST(DXSpotFavourites, BuiltInDefaults)
{
    // A lower-case six-character locator yields its first four characters in upper case, JO31, in
    // the square topics below.
    const CStringArray a = GenerateDefaultDefinitions("jo31ab");
    EXPECT_TRUE(Contains(a, "pskr/filter/v2/20m/+/+/+/+/JO31/+/+"));
    EXPECT_TRUE(Contains(a, "pskr/filter/v2/+/+/+/+/+/JO31/+/+"));
    EXPECT_TRUE(Contains(a, "pskr/filter/v2/160m/+/+/+/+/+/+/+"));
    // Country topics come both per band and for all bands, with the code in the last field.
    EXPECT_TRUE(Contains(a, "pskr/filter/v2/20m/+/+/+/+/+/+/291"));
    EXPECT_TRUE(Contains(a, "pskr/filter/v2/+/+/+/+/+/+/+/230"));
    EXPECT_TRUE(Contains(a, "pskr/filter/v2/+/+/W1AW/+/+/+/+/+"));
    EXPECT_FALSE(Contains(a, "pskr/filter/v2/20m/+/+/+/+/+/+/+")); // inside the window: with the square
    // Sorted by wavelength, longest first: 2200m leads.
    EXPECT_EQ(a.front().rfind("pskr/filter/v2/2200m/", 0), 0u) << a.front();
    // An empty home locator never asks for the whole feed.
    const CStringArray aEmpty = GenerateDefaultDefinitions("");
    // Every topic generated for an empty locator must still parse with SetTopic and pass Validate.
    EXPECT_FALSE(Contains(aEmpty, "pskr/filter/v2/+/+/+/+/+/+/+/+"));
    for (const std::string& s : aEmpty) {
        CDXSpotDefinition d;
        ASSERT_TRUE(d.SetTopic(s));
        d.Validate();
        EXPECT_FALSE(d.m_bInvalid) << s;
    }
}

TEST(DXSpotFavourites, DefaultsDialogValuesFileAndGeneration)
{
    CDXSpotDefaults d;
    // Init takes the square from the first four characters of "FN31pr" and presets the country
    // slots; Check returns an empty string when nothing is wrong.
    d.Init("FN31pr");
    EXPECT_EQ(d.astrSquare[0], "FN31");
    EXPECT_EQ(d.astrCountry[1], "England");
    EXPECT_EQ(d.Check(), "");
    // Check numbers entries from 1, so index 1 is reported as "Locator 2". A two-character square
    // is invalid, and a valid six-character one is refused because exactly 4 are required.
    d.abSquare[1] = true;
    d.astrSquare[1] = "FN";
    EXPECT_EQ(d.Check(), "Locator 2 [FN] is not valid");
    d.astrSquare[1] = "FN31pr";
    EXPECT_EQ(d.Check(), "Locator 2 [FN31pr] must contain 4 characters, e.g. FN31");
    d.astrSquare[1] = "JO31";
    // A checked country with an empty name is an error; it is then set to France but left
    // unchecked, so it must not reach generation.
    d.abCountry[2] = true;
    d.astrCountry[2] = "";
    EXPECT_EQ(d.Check(), "Country 3 is not defined");
    d.astrCountry[2] = "France";
    d.abCountry[2] = false;

    const auto path = tvtest::MakeTempDir("def") / "Default_DXSpots.xml";
    ASSERT_TRUE(SaveDXSpotDefaults(d, path));
    CDXSpotDefaults back;
    ASSERT_TRUE(LoadDXSpotDefaults(back, path));
    // The round trip covers five entries; the check flags are compared only from entry 1 on.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(back.astrSquare[i], d.astrSquare[i]) << i;
        EXPECT_EQ(back.anCountry[i], d.anCountry[i]) << i;
        EXPECT_EQ(back.astrCountry[i], d.astrCountry[i]) << i;
        if (i > 0) {
            EXPECT_EQ(back.abSquare[i], d.abSquare[i]) << i;
            EXPECT_EQ(back.abCountry[i], d.abCountry[i]) << i;
        }
    }
    CDXSpotDefaults untouched;
    // A failed load leaves the constructor's values, e.g. 291 in the fifth country slot.
    EXPECT_FALSE(LoadDXSpotDefaults(untouched, path.parent_path() / "missing.xml"));
    EXPECT_EQ(untouched.anCountry[4], 291);

    // Unchecked country 3 (France, 227) gives no definitions.
    const CStringArray a = GenerateDefinitions(back.GetSquares(), back.GetCodes());
    EXPECT_TRUE(Contains(a, "pskr/filter/v2/40m/+/+/+/+/JO31/+/+"));
    EXPECT_TRUE(Contains(a, "pskr/filter/v2/40m/+/+/+/+/+/+/1"));
    for (const std::string& s : a)
        EXPECT_EQ(s.find("/227"), std::string::npos) << s;
    // The unfiltered 2m topic still appears alongside the square and country topics.
    EXPECT_TRUE(Contains(a, "pskr/filter/v2/2m/+/+/+/+/+/+/+"));
}

TEST(DXSpotFavourites, ModeListAndCallFilter)
{
    // OLIVIA variants collapse to a single "OLIVIA", FT8 appears once, and the list is sorted
    // without regard to case.
    const CStringArray aModes = BuildModeList();
    EXPECT_TRUE(Contains(aModes, "OLIVIA"));
    EXPECT_FALSE(Contains(aModes, "OLIVIA 8"));
    EXPECT_TRUE(Contains(aModes, "CW"));
    EXPECT_EQ(std::count(aModes.begin(), aModes.end(), "FT8"), 1);
    EXPECT_TRUE(std::is_sorted(aModes.begin(), aModes.end(), CMyStringArray::LessNoCase));

    // FilterCallsign upper-cases, drops the space, keeps '/', and returns true only when it
    // changed the string.
    std::string str = "ea8/dl1 abc";
    EXPECT_TRUE(FilterCallsign(str));
    EXPECT_EQ(str, "EA8/DL1ABC");
    str = "K1ABC";
    EXPECT_FALSE(FilterCallsign(str));
    // The MQTT wildcard characters '+' and '#' are stripped, so a call can never widen a topic
    // filter.
    str = "K1+#";
    EXPECT_TRUE(FilterCallsign(str));
    EXPECT_EQ(str, "K1");
}
