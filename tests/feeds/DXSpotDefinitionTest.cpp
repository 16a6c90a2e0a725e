// The topic grammar both ways, descriptions, list order and validation of
// DX-spot filter definitions.
#include <gtest/gtest.h>

#include <algorithm>

#include "feeds/DXCCEntities.h"
#include "feeds/DXSpotDefinition.h"

namespace {

// Builds a definition that filters on one band and leaves every other field as
// default-constructed.
CDXSpotDefinition Band(const char* psz)
{
    CDXSpotDefinition d;
    d.m_bBand = true;
    d.m_strBand = psz;
    return d;
}

} // namespace

// After the three leading levels the topic holds eight fields in the order band, mode, sender
// call, receiver call, sender square, receiver square, sender country, receiver country; a field
// whose flag is off is written as "+" whatever its text, and each topic must come back unchanged
// after SetTopic.
TEST(DXSpotDefinition, TopicRoundTrips)
{
    struct Case {
        const char* pszName;
        CDXSpotDefinition def;
        const char* pszTopic;
    };
    // A "/" inside a call would add a topic level, so GetTopic writes it as "."; SetTopic leaves
    // the "." in place, as the checks below show.
    CDXSpotDefinition calls;
    calls.m_bTxCall = true;
    calls.m_strTxCall = "EA8/DL1ABC";
    calls.m_bRxCall = true;
    calls.m_strRxCall = "W1AW/P";
    // The sender country flag is on but its code is still 0, which is written as "+", so reading
    // the topic back clears that flag.
    CDXSpotDefinition dxcc0;
    dxcc0.m_bTxCountry = true;
    dxcc0.m_bRxCountry = true;
    dxcc0.m_nRxCountry = 291;
    // A band of nothing but spaces trims to empty and is written as "+", and " FT8 " is written as
    // "FT8".
    CDXSpotDefinition blanks = Band("   ");
    blanks.m_bMode = true;
    blanks.m_strMode = " FT8 ";
    CDXSpotDefinition all;
    all.m_bBand = all.m_bMode = all.m_bTxSquare = all.m_bRxSquare = true;
    all.m_strBand = "40m";
    all.m_strMode = "CW";
    all.m_strTxSquare = "JO31";
    all.m_strRxSquare = "FN42";
    CDXSpotDefinition off = Band("20m");
    off.m_bBand = false;
    const Case aCases[] = {
        {"band only", Band("20m"), "pskr/filter/v2/20m/+/+/+/+/+/+/+"},
        {"slash in calls", calls, "pskr/filter/v2/+/+/EA8.DL1ABC/W1AW.P/+/+/+/+"},
        {"dxcc 0 as +", dxcc0, "pskr/filter/v2/+/+/+/+/+/+/+/291"},
        {"blanks trimmed", blanks, "pskr/filter/v2/+/FT8/+/+/+/+/+/+"},
        {"squares", all, "pskr/filter/v2/40m/CW/+/+/JO31/FN42/+/+"},
        {"flag off", off, "pskr/filter/v2/+/+/+/+/+/+/+/+"},
    };
    for (const Case& c : aCases) {
        EXPECT_EQ(c.def.GetTopic(), c.pszTopic) << c.pszName;
        CDXSpotDefinition back;
        ASSERT_TRUE(back.SetTopic(c.pszTopic)) << c.pszName;
        EXPECT_EQ(back.GetTopic(), c.pszTopic) << c.pszName;
    }
    CDXSpotDefinition back;
    ASSERT_TRUE(back.SetTopic("pskr/filter/v2/+/+/EA8.DL1ABC/W1AW.P/+/+/+/+"));
    EXPECT_EQ(back.m_strTxCall, "EA8.DL1ABC"); // "." stays
    EXPECT_EQ(back.m_strRxCall, "W1AW.P");
    ASSERT_TRUE(back.SetTopic("pskr/filter/v2/+/+/+/+/+/+/+/291"));
    EXPECT_FALSE(back.m_bTxCountry);
    EXPECT_TRUE(back.m_bRxCountry);
    EXPECT_EQ(back.m_nRxCountry, 291);
    EXPECT_EQ(back.m_strRxCountry, "United States Of America");
    // The receiver country set by the previous topic is gone afterwards, so SetTopic clears every
    // field before reading, and only the band level, the one that is not "+", leaves a flag on.
    ASSERT_TRUE(back.SetTopic("pskr/filter/v2/20m/+/+/+/+/+/+/+"));
    EXPECT_TRUE(back.m_bBand);
    EXPECT_EQ(back.m_strBand, "20m");
    EXPECT_FALSE(back.m_bMode || back.m_bTxCall || back.m_bRxCall || back.m_bTxSquare || back.m_bRxSquare ||
                 back.m_bTxCountry || back.m_bRxCountry);
}

TEST(DXSpotDefinition, SetTopicLevelCounts)
{
    // A topic must have exactly eleven levels: ten or twelve fail, the first three are never
    // checked, and an empty level is accepted.
    const std::pair<const char*, bool> aCases[] = {
        {"pskr/filter/v2/20m/+/+/+/+/+/+", false},     // ten levels
        {"pskr/filter/v2/20m/+/+/+/+/+/+/+/+", false}, // twelve
        {"a/b/c/20m/+/+/+/+/+/+/+", true},             // first three not examined
        {"", false},
        {"pskr/filter/v2/20m//+/+/+/+/+/+", true}, // empty mode level
    };
    for (const auto& [psz, bOk] : aCases) {
        CDXSpotDefinition d = Band("80m");
        EXPECT_EQ(d.SetTopic(psz), bOk) << psz;
        // A failed SetTopic still leaves the definition cleared, so the band set by Band("80m") is
        // gone.
        if (!bOk) {
            EXPECT_FALSE(d.m_bBand) << psz; // cleared
        }
    }
    CDXSpotDefinition d;
    // An empty level turns its flag on with empty text, unlike "+", which turns it off.
    ASSERT_TRUE(d.SetTopic("pskr/filter/v2/20m//+/+/+/+/+/+"));
    EXPECT_TRUE(d.m_bMode);
    EXPECT_EQ(d.m_strMode, "");
}

// The two arguments choose the parts shown: with nothing set they give "All spots", "All Bands" or
// "*"; with a band and other fields, (true, false) puts the band first and (false, true) leaves it
// out, yet a band alone with (false, true) gives "All 20m spots".
TEST(DXSpotDefinition, Descriptions)
{
    LoadDXCCEntities();
    CDXSpotDefinition empty;
    EXPECT_EQ(empty.GetDescription(false, true), "All spots");
    EXPECT_EQ(empty.GetDescription(true, false), "All Bands");
    EXPECT_EQ(empty.GetDescription(false, false), "*");
    EXPECT_EQ(Band("20m").GetDescription(false, true), "All 20m spots");

    CDXSpotDefinition d = Band("20m");
    d.m_bMode = true;
    d.m_strMode = "FT8";
    d.m_bRxCall = d.m_bRxSquare = true;
    d.m_strRxCall = "K1ABC";
    d.m_strRxSquare = "FN42";
    d.m_bTxCountry = true;
    d.m_nTxCountry = 230;
    d.m_strTxCountry = GetDXCCEntityName(230);
    EXPECT_EQ(d.GetDescription(true, false), "20m FT8 Rx=K1ABC, FN42 Tx=Federal Republic Of Germany");
    EXPECT_EQ(d.GetDescription(false, true), "FT8 Rx=K1ABC, FN42 Tx=Federal Republic Of Germany");
}

TEST(DXSpotDefinition, CompareSortsByWavelengthThenFields)
{
    // Sorting with Compare puts the longest wavelength first: 160m, then 80m, then 2m.
    std::vector<CDXSpotDefinition> a = {Band("2m"), Band("80m"), Band("160m")};
    std::sort(a.begin(), a.end(), [](const auto& x, const auto& y) { return x.Compare(y) < 0; });
    EXPECT_EQ(a[0].m_strBand, "160m");
    EXPECT_EQ(a[1].m_strBand, "80m");
    EXPECT_EQ(a[2].m_strBand, "2m");

    // On the same band, a definition that filters on mode sorts after one that does not (1 and
    // -1), and two mode filters are ordered by their text, so "CW" comes before "FT8".
    CDXSpotDefinition withMode = Band("20m");
    withMode.m_bMode = true;
    withMode.m_strMode = "CW";
    EXPECT_EQ(withMode.Compare(Band("20m")), 1);
    EXPECT_EQ(Band("20m").Compare(withMode), -1);
    CDXSpotDefinition other = withMode;
    other.m_strMode = "FT8";
    EXPECT_LT(withMode.Compare(other), 0);
    EXPECT_EQ(withMode.Compare(withMode), 0);
    // Band texts of the same length are not compared.
    EXPECT_EQ(Band("20m").Compare(Band("20.5m")), 0);
}

TEST(DXSpotDefinition, Validation)
{
    struct Case {
        const char* pszName;
        CDXSpotDefinition def;
        const char* pszError; // empty: accepted
    };
    // Makes a mode filter that covers all bands when pszBand is null.
    auto mode = [](const char* pszBand, const char* pszMode) {
        CDXSpotDefinition d;
        d.m_bBand = pszBand != nullptr;
        d.m_strBand = pszBand ? pszBand : "";
        d.m_bMode = true;
        d.m_strMode = pszMode;
        return d;
    };
    CDXSpotDefinition rxSquare;
    rxSquare.m_bRxSquare = true;
    rxSquare.m_strRxSquare = "FN4";
    CDXSpotDefinition txSquare;
    txSquare.m_bTxSquare = true;
    txSquare.m_strTxSquare = "ZZ99";
    CDXSpotDefinition okSquare;
    okSquare.m_bRxSquare = true;
    okSquare.m_strRxSquare = "FN31";
    CDXSpotDefinition hashCall;
    hashCall.m_bTxCall = true;
    hashCall.m_strTxCall = "DL#";
    CDXSpotDefinition slashCall;
    slashCall.m_bTxCall = true;
    slashCall.m_strTxCall = "EA8/DL1ABC";
    CDXSpotDefinition country;
    country.m_bRxCountry = true;
    country.m_nRxCountry = 1;
    country.m_strRxCountry = "Canada";
    const char* kBandwidth = "Select at least one Receiver or Sender field to reduce the bandwidth";
    // FT8 on all bands is refused for bandwidth while JT65 passes, "+" is not a mode, "#" or "/"
    // make a band invalid, and band "All" counts as no band; "FN4" is too short and "ZZ99" is
    // refused as well, and a call may hold "/" but not "#".
    const Case aCases[] = {
        {"all bands FT8", mode(nullptr, "FT8"), kBandwidth},
        {"all bands JT65", mode(nullptr, "JT65"), ""},
        {"mode +", mode(nullptr, "+"), "Invalid mode"},
        {"band #", Band("#"), "Invalid band"},
        {"band 20m/x", Band("20m/x"), "Invalid band"},
        {"band All", Band("All"), kBandwidth},
        {"band 20m", Band("20m"), ""},
        {"empty", CDXSpotDefinition(), kBandwidth},
        {"bad rx square", rxSquare, "Invalid receiver locator, enter a 4 character value, e.g. FN31, PM95, ..."},
        {"bad tx square", txSquare, "Invalid sender locator, enter a 4 character value, e.g. FN31, PM95, ..."},
        {"good square", okSquare, ""},
        {"# in call", hashCall, "Invalid sender call"},
        {"/ in call", slashCall, ""},
        {"country", country, ""},
    };
    // Each case is copied because Validate changes the definition it runs on.
    for (Case c : aCases) {
        c.def.Validate();
        EXPECT_EQ(c.def.m_bInvalid, *c.pszError != 0) << c.pszName;
        // rfind at position 0 checks only that the message starts with the expected text; an empty
        // expectation always matches, so accepted cases rest on m_bInvalid alone.
        EXPECT_EQ(c.def.m_strError.rfind(c.pszError, 0), 0u) << c.pszName << ": " << c.def.m_strError;
    }
}

TEST(DXSpotDefinition, AssignmentKeepsTheValidationResult)
{
    // a is never validated, yet after b = a the flag that b got from its own Validate stays set,
    // so assignment copies the filter fields but not m_bInvalid.
    CDXSpotDefinition a = Band("20m");
    CDXSpotDefinition b;
    b.Validate();
    ASSERT_TRUE(b.m_bInvalid);
    b = a;
    EXPECT_TRUE(b.m_bInvalid);
    EXPECT_EQ(b.m_strBand, "20m");
}
