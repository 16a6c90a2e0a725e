// DXCC entity names from the built-in table, the band list and the field
// splitter shared by the topic grammar and the CSV readers.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "feeds/DXCCEntities.h"

// The raw table has 402 lines but LoadDXCCEntities keeps 340 codes, so an entry the loader leaves
// out, such as code 2, reads back as an empty name, the same as codes 0 and 9999, which have no
// entry at all.
TEST(DXCCEntities, TableHoldsEveryEntityAndTheLoadedListOnlyThoseInForce)
{
    EXPECT_EQ(g_nDXCCEntityTableLines, 402);
    LoadDXCCEntities();
    EXPECT_EQ(GetDXCCEntityCodes().size(), 340u);
    EXPECT_EQ(GetDXCCEntityNames().size(), 340u);
    EXPECT_EQ(GetDXCCEntityName(1), "Canada");
    EXPECT_EQ(GetDXCCEntityName(2), ""); // deleted
    EXPECT_EQ(GetDXCCEntityName(0), "");
    EXPECT_EQ(GetDXCCEntityName(9999), "");
    EXPECT_EQ(GetDXCCEntityName(223), "England");
    EXPECT_EQ(GetDXCCEntityName(227), "France");
    EXPECT_EQ(GetDXCCEntityName(230), "Federal Republic Of Germany");
    EXPECT_EQ(GetDXCCEntityName(291), "United States Of America");
    // A quoted name keeps its comma.
    EXPECT_EQ(GetDXCCEntityName(124), "Juan De Nova, Europa");
}

// Eight threads call LoadDXCCEntities at once; afterwards the list must still hold 340 codes, so
// loads that overlap may not add duplicates, and each thread must find a finished list when it
// looks up code 1.
TEST(DXCCEntities, LoadingFromManyThreadsAtOnceGivesOneList)
{
    std::vector<std::thread> aThreads;
    for (int i = 0; i < 8; ++i)
        aThreads.emplace_back([] {
            LoadDXCCEntities();
            EXPECT_EQ(GetDXCCEntityName(1), "Canada");
        });
    for (auto& t : aThreads)
        t.join();
    EXPECT_EQ(GetDXCCEntityCodes().size(), 340u);
}

// The cases show the rules by example: each word is capitalised, a space goes before "(" and after
// "." or "&", so "ST.BRANDON IS." becomes "St. Brandon Is. " with a trailing space, while "UK"
// stays in capitals.
TEST(DXCCEntities, DisplayNames)
{
    const std::pair<const char*, const char*> aCases[] = {
        {"CANADA", "Canada"},
        {"SOUTH SUDAN(REPUBLIC OF)", "South Sudan (Republic Of)"},
        {"AGALEGA& ST.BRANDON IS.", "Agalega & St. Brandon Is. "},
        {"C.KIRIBATI(BRITISH PHOENIX IS.)", "C. Kiribati (British Phoenix Is. )"},
        {"UK SOVEREIGN BASE AREAS ON CYPRUS", "UK Sovereign Base Areas On Cyprus"},
        {"", ""},
    };
    for (const auto& [pszIn, pszOut] : aCases)
        EXPECT_EQ(MakeDXCCDisplayName(pszIn), pszOut) << pszIn;
}

TEST(DXCCEntities, BandListInWavelengthOrder)
{
    const CStringArray aExpected = {"2200m", "630m", "160m", "80m",  "60m", "40m", "30m",   "20m", "17m",
                                    "15m",   "12m",  "11m",  "10m",  "8m",  "6m",  "4m",    "2m",  "1.25m",
                                    "70cm",  "33cm", "23cm", "13cm", "5cm", "3cm", "1.2cm", "6mm"};
    EXPECT_EQ(BuildBandList(), aExpected);
}

// Lengths are in millimetres: "+", "All", empty text and text without a number or unit give 0, and
// only the digits before a decimal point count, so "1.25m" gives 1 × 1000 and "1.2cm" gives 1 ×
// 10.
TEST(DXCCEntities, BandLengths)
{
    const std::pair<const char*, int> aCases[] = {
        {"+", 0},        {"All", 0},    {"", 0},        {"6mm", 6}, {"70cm", 700}, {"2200m", 2200000},
        {"1.25m", 1000}, {"1.2cm", 10}, {"20m", 20000}, {"xm", 0},  {"20", 0},
    };
    for (const auto& [psz, n] : aCases)
        EXPECT_EQ(GetBandLengthMM(psz), n) << psz;
}

TEST(DXCCEntities, FieldSplitter)
{
    struct Case {
        const char* pszText;
        char cSep;
        CStringArray aFields;
    };
    // Quotes are dropped but protect the separators inside them, a backslash takes the next
    // character as it is and a lone backslash at the end is dropped, leading spaces stay, and a
    // trailing separator adds an empty last field; empty text gives no fields.
    const Case aCases[] = {
        {"", ',', {}},
        {"a", ',', {"a"}},
        {"a,b", ',', {"a", "b"}},
        {"a,,b,", ',', {"a", "", "b", ""}},
        {" a, b", ',', {" a", " b"}},
        {"\"x,y\",z", ',', {"x,y", "z"}},
        {"  \"q\"", ',', {"  q"}},
        {"\"q\",", ',', {"q", ""}},
        {"a\\,b,c", ',', {"a,b", "c"}},
        {"a\\", ',', {"a"}},
        {"\"a\\\"b\"", ',', {"a\"b"}},
        {"pskr/filter/v2/20m/+", '/', {"pskr", "filter", "v2", "20m", "+"}},
        {"a//b", '/', {"a", "", "b"}},
    };
    for (const Case& c : aCases) {
        CStringArray aFields;
        EXPECT_EQ(SplitFields(c.pszText, c.cSep, aFields), static_cast<int>(c.aFields.size())) << c.pszText;
        EXPECT_EQ(aFields, c.aFields) << c.pszText;
    }
}

TEST(DXCCEntities, OverlongFieldIsCutNotOverrun)
{
    // 70000 characters are more than one field may hold, so the first field is cut to 65535 and
    // the splitter must still skip the rest to find "y" after the comma.
    const std::string strText = std::string(70000, 'x') + ",y";
    CStringArray aFields;
    ASSERT_EQ(SplitCSV(strText, aFields), 2);
    EXPECT_EQ(aFields[0].size(), 65535u);
    EXPECT_EQ(aFields[1], "y");
}
