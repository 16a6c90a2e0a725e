#include <gtest/gtest.h>

#include <fstream>

#include "core/WorldCities.h"
#include "support/TestSupport.h"

namespace {

// The shipped data folder of the source tree (tests/data is beside it).
std::filesystem::path ShippedData()
{
    return tvtest::DataDir().parent_path().parent_path() / "data";
}

struct SSplitCase {
    const char* pszLine;
    std::vector<std::string> aFields;
};

} // namespace

TEST(SplitCSV, FieldGrammar)
{
    const SSplitCase cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a,b,c", {"a", "b", "c"}},
        {"a,,b", {"a", "", "b"}},
        {"a,b,", {"a", "b", ""}}, // a trailing comma gives a last, empty field
        {",", {"", ""}},
        {"  a, b\t,c", {"  a", " b\t", "c"}}, // leading blanks stay in the field
        {"\"Washington, D.C.\",x", {"Washington, D.C.", "x"}},
        {"  \"q,r\",s", {"  q,r", "s"}}, // blanks before the quote are kept too
        {"\"q\",", {"q", ""}},           // closing quote, comma, end: one more field
        {"\"q\"x,y", {"q", "x", "y"}},   // text after the closing quote starts a field
        {"\"open,end", {"open,end"}},    // an unclosed quote runs to the end
        {"a\\,b,c", {"a,b", "c"}},       // a backslash takes the next character
        {"\"a\\\"b\",c", {"a\"b", "c"}},
        {"a\\\\,b", {"a\\", "b"}},
        {"a,b\\", {"a", "b"}},   // a backslash at the very end ends the text
        {"a,b\\,", {"a", "b,"}}, // an escaped last comma is no separator
    };
    for (const SSplitCase& c : cases) {
        std::vector<std::string> aFields{"stale"};
        EXPECT_EQ(SplitCSV(c.pszLine, aFields), c.aFields.size()) << c.pszLine;
        EXPECT_EQ(aFields, c.aFields) << c.pszLine;
    }
}

TEST(WorldCitiesTable, ParsesRowsAndRefusesBadOnes)
{
    const std::string strText =
        "City,ASCII Name,Latitude,Longitude,Population,Country,Country Code,Time Zone,Region\r\n"
        "# a comment line\r\n"
        "Paris,Paris,48.85341,2.3488,2138551,France,FR,Europe/Paris,Île-de-France\r\n"
        "\"Washington, D.C.\",x,38.89511,-77.03637,1,United States,US,America/New_York,\"Washington, D.C.\"\r\n"
        "Short,x,1,2,3,Country,CC,Zone\r\n"              // 8 fields: refused
        "Nowhere,x,north,2,3,Country,CC,Zone,Region\r\n" // latitude no number: refused
        "Far,x,91,2,3,Country,CC,Zone,Region\r\n"        // outside -90..90: refused
        "Far,x,1,180.5,3,Country,CC,Zone,Region\r\n"     // outside -180..180: refused
        ",x,1,2,3,Country,CC,Zone,Region\r\n"            // no city: skipped
        "\r\n"
        "Z\xFCrich,Zurich,47.36667,8.55,1,Switzerland,CH,Europe/Zurich,Z\xFCrich\r\n" // Windows-1252
        "Last,x,-33.5,151.25,1,Australia,AU,Australia/Sydney,New South Wales,extra";

    CWorldCitiesTable table;
    table.Parse(strText);
    ASSERT_EQ(table.GetCount(), 4u);
    EXPECT_EQ(table.m_nRejected, 4u);
    EXPECT_EQ(table.m_aCities[0], "Paris");
    EXPECT_DOUBLE_EQ(table.m_aLatitudes[0], 48.85341);
    EXPECT_DOUBLE_EQ(table.m_aLongitudes[0], 2.3488);
    EXPECT_EQ(table.m_aCountries[0], "France");
    EXPECT_EQ(table.m_aRegions[0], "Île-de-France");
    EXPECT_EQ(table.m_aCities[1], "Washington, D.C.");
    EXPECT_EQ(table.m_aRegions[1], "Washington, D.C.");
    EXPECT_EQ(table.m_aCities[2], "Z\xC3\xBCrich");
    EXPECT_EQ(table.m_aRegions[2], "Z\xC3\xBCrich");
    EXPECT_EQ(table.m_aCities[3], "Last");
    EXPECT_DOUBLE_EQ(table.m_aLongitudes[3], 151.25);

    // The arrays stay in step.
    EXPECT_EQ(table.m_aLatitudes.size(), 4u);
    EXPECT_EQ(table.m_aLongitudes.size(), 4u);
    EXPECT_EQ(table.m_aCountries.size(), 4u);
    EXPECT_EQ(table.m_aRegions.size(), 4u);

    // A new parse replaces the table.
    table.Parse("header\nOnly,x,0,0,0,C,CC,Z,R\n");
    EXPECT_EQ(table.GetCount(), 1u);
    EXPECT_EQ(table.m_nRejected, 0u);
}

TEST(WorldCitiesTable, NumbersIgnoreTheLocale)
{
    tvtest::ScopedLocale locale("de_DE.UTF-8");
    CWorldCitiesTable table;
    table.Parse("h\nBerlin,Berlin,52.52437,13.41053,1,Germany,DE,Europe/Berlin,Land Berlin\n");
    ASSERT_EQ(table.GetCount(), 1u);
    EXPECT_DOUBLE_EQ(table.m_aLatitudes[0], 52.52437);
    EXPECT_DOUBLE_EQ(table.m_aLongitudes[0], 13.41053);
}

TEST(WorldCitiesTable, FilterMatchesCityCountryOrRegionInAnyCase)
{
    CWorldCitiesTable table;
    table.Parse("h\n"
                "Paris,x,48.85,2.35,1,France,FR,Z,Île-de-France\n"
                "Lyon,x,45.75,4.85,1,France,FR,Z,Auvergne-Rhône-Alpes\n"
                "Paris,x,33.66,-95.56,1,United States,US,Z,Texas\n"
                "Ürümqi,x,43.8,87.6,1,China,CN,Z,Xinjiang\n");
    using V = std::vector<std::size_t>;
    EXPECT_EQ(table.Filter(""), (V{0, 1, 2, 3}));
    EXPECT_EQ(table.Filter("pArIs"), (V{0, 2}));
    EXPECT_EQ(table.Filter("france"), (V{0, 1}));
    EXPECT_EQ(table.Filter("TEX"), (V{2}));
    EXPECT_EQ(table.Filter("île"), (V{0})); // case ignored beyond ASCII
    EXPECT_EQ(table.Filter("ürüm"), (V{3}));
    EXPECT_EQ(table.Filter("rhône-alpes"), (V{1}));
    EXPECT_EQ(table.Filter("ParisFrance"), V{}); // no match across two fields
    EXPECT_EQ(table.Filter("Berlin"), V{});
}

TEST(WorldCitiesTable, UnreadableFileKeepsTheTable)
{
    CWorldCitiesTable table;
    table.Parse("h\nParis,x,48.85,2.35,1,France,FR,Z,R\n");
    const auto missing = tvtest::MakeTempDir("cities") / "World_Cities.csv";
    std::string strError;
    EXPECT_FALSE(table.Load(missing, &strError));
    EXPECT_EQ(strError, "Failed to read file: " + missing.string());
    EXPECT_EQ(table.GetCount(), 1u);

    EXPECT_FALSE(table.Load(missing.parent_path(), &strError)); // a folder is no file
    EXPECT_EQ(table.GetCount(), 1u);
}

TEST(WorldCitiesTable, ShippedFile)
{
    CWorldCitiesTable table;
    std::string strError;
    ASSERT_TRUE(table.Load(ShippedData() / CWorldCitiesTable::kFileName, &strError)) << strError;
    EXPECT_GT(table.GetCount(), 20000u);
    EXPECT_EQ(table.m_nRejected, 0u);

    // Paris, France, in the Île-de-France region.
    bool bParis = false;
    for (std::size_t i : table.Filter("Paris")) {
        if (table.m_aCities[i] == "Paris" && table.m_aCountries[i] == "France") {
            bParis = true;
            EXPECT_EQ(table.m_aRegions[i], "Île-de-France");
            EXPECT_NEAR(table.m_aLatitudes[i], 48.857, 0.01);
            EXPECT_NEAR(table.m_aLongitudes[i], 2.352, 0.01);
        }
    }
    EXPECT_TRUE(bParis);

    // A city whose name holds a comma stays one field.
    const auto aDC = table.Filter("Washington, D.C.");
    ASSERT_FALSE(aDC.empty());
    EXPECT_EQ(table.m_aCountries[aDC.front()], "United States");
    EXPECT_NEAR(table.m_aLongitudes[aDC.front()], -77.04, 0.01);
}
