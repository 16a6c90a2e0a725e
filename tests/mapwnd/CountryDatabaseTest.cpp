/*
 * Tests the country list reader. XML texts built by the small helpers below are parsed into
 * parallel arrays of labels, names, prefix lists and positions, which FindLabel searches by label.
 * The tests cover which countries are kept, the labels that replace their ArrlPrefix, the choice
 * of current prefix list, and the rejection of unusable positions and bad documents. They also
 * cover loading from a file once until Invalidate is called, the data folder's copy being read
 * first, and the counts in the shipped file.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <pugixml.hpp>

#include "core/AppFolders.h"
#include "core/AtomicFile.h"
#include "mapwnd/CountryDatabase.h"
#include "support/TestSupport.h"

namespace {

// Goes up two folders from the test data folder and into "data", where the shipped country file is
// read.
std::filesystem::path ShippedData()
{
    return tvtest::DataDir().parent_path().parent_path() / "data";
}

// Each value is inserted into the XML text exactly as given, so " true" keeps its leading space.
// An empty strPeriods gives a country with an empty CountryPrefixList.
std::string Country(const char* pszActive, const char* pszName, const char* pszPrefix, const char* pszLat,
                    const char* pszLon, const std::string& strPeriods)
{
    return std::string("<Country><Active>") + pszActive + "</Active><CountryName>" + pszName +
           "</CountryName><ArrlPrefix>" + pszPrefix + "</ArrlPrefix><Latitude>" + pszLat + "</Latitude><Longitude>" +
           pszLon + "</Longitude><CountryPrefixList>" + strPeriods + "</CountryPrefixList></Country>";
}

// Every period starts on the same date. An empty pszEnd leaves EndDate empty, which the tests
// treat as a period that is still current.
std::string Period(const char* pszList, const char* pszEnd)
{
    return std::string("<CountryPrefix><PrefixList>") + pszList + "</PrefixList><StartDate>1945-01-01</StartDate>" +
           "<EndDate>" + pszEnd + "</EndDate></CountryPrefix>";
}

std::string List(const std::string& strCountries)
{
    return "<?xml version=\"1.0\"?>\n<CountryList>" + strCountries + "</CountryList>";
}

} // namespace

TEST(CountryDatabase, ActiveCountriesOverridesAndCurrentPrefixes)
{
    CCountryDatabase db;
    // Of the nine countries, only those whose Active text is exactly "true" are kept, which leaves
    // six. The Malawi row with ArrlPrefix ZD6 is labelled 7Q and South Sudan's ST0 row is labelled
    // Z8, so 7Q appears twice in the labels.
    const std::string strXml = List(
        Country("true", "Japan", "JA", "36.40", "138.38", Period("JA,JE", "")) +
        Country("True", "Upper", "U1", "1", "1", Period("U1", "")) + // only "true" is active
        Country("1", "One", "O1", "1", "1", Period("O1", "")) +
        Country(" true", "Blank", "B1", "1", "1", Period("B1", "")) +
        Country("true", "Malawi", "ZD6", "-14.00", "34.00", Period("7Q", "")) +
        Country("true", "Republic of South Sudan", "ST0", "4.85", "31.60", Period("Z8", "")) +
        Country("true", "Malawi", "7Q", "-14.00", "34.00", Period("7Q", "")) + // no override row
        // The current list is the last period without an end date.
        Country("true", "Periods", "P1", "10", "-20",
                Period("OLD", "") + Period("MID", "1990-01-01") + Period("NEW", "") + Period("GONE", "2000-01-01")) +
        // No current period: traced, still labelled, with an empty list.
        Country("true", "Deleted", "D1", "-10.5", "170", Period("D1", "1990-01-01")));
    ASSERT_TRUE(db.ParseXml(strXml));

    // Index 4 is "Periods" and index 5 is "Deleted". For "Periods", OLD and NEW have no end date
    // and NEW comes last, so NEW becomes its list.
    const std::vector<std::string> aLabels{"JA", "7Q", "Z8", "7Q", "P1", "D1"};
    EXPECT_EQ(db.m_aLabels, aLabels);
    EXPECT_EQ(db.m_aNames[1], "Malawi");
    EXPECT_EQ(db.m_aPrefixLists[0], "JA,JE");
    EXPECT_EQ(db.m_aPrefixLists[4], "NEW");
    EXPECT_EQ(db.m_aPrefixLists[5], "");
    EXPECT_DOUBLE_EQ(db.m_aLatitudes[4], 10.0);
    EXPECT_DOUBLE_EQ(db.m_aLongitudes[4], -20.0);
    EXPECT_DOUBLE_EQ(db.m_aLatitudes[5], -10.5);
    EXPECT_EQ(db.m_aLatitudes.size(), aLabels.size());
    EXPECT_EQ(db.m_aLongitudes.size(), aLabels.size());
    EXPECT_EQ(db.m_aPrefixLists.size(), aLabels.size());
    // FindLabel returns the index of the label, or -1 if no country has it. ZD6 gives -1 because
    // it was replaced by 7Q.
    EXPECT_EQ(db.FindLabel("Z8"), 2);
    EXPECT_EQ(db.FindLabel("ZD6"), -1);
}

TEST(CountryDatabase, UnusablePositionsAreLeftOut)
{
    // A German locale writes decimals with a comma. The expected values show that "51.5" still
    // parses and "51,5" is still rejected.
    tvtest::ScopedLocale locale("de_DE.UTF-8"); // numbers never follow the locale
    CCountryDatabase db;
    ASSERT_TRUE(
        db.ParseXml(List(Country("true", "A", "A1", "51.5", "-0.25", "") + Country("true", "B", "B1", "51,5", "0", "") +
                         Country("true", "C", "C1", "", "0", "") + Country("true", "D", "D1", "nan", "0", "") +
                         Country("true", "E", "E1", "91", "0", "") + Country("true", "F", "F1", "0", "-180.5", "") +
                         Country("true", "G", "G1", " -45.25 ", " 180 ", ""))));
    // B has a comma, C is empty, D is "nan", E's latitude of 91 is above 90 and F's longitude of
    // -180.5 is below -180, so those five are skipped. G's surrounding spaces are ignored and its
    // longitude of 180 is accepted.
    EXPECT_EQ(db.m_aLabels, (std::vector<std::string>{"A1", "G1"}));
    EXPECT_EQ(db.m_nSkipped, 5u);
    EXPECT_DOUBLE_EQ(db.m_aLatitudes[0], 51.5);
    EXPECT_DOUBLE_EQ(db.m_aLongitudes[0], -0.25);
    EXPECT_DOUBLE_EQ(db.m_aLatitudes[1], -45.25);
    EXPECT_DOUBLE_EQ(db.m_aLongitudes[1], 180.0);
}

TEST(CountryDatabase, BadDocuments)
{
    CCountryDatabase db;
    ASSERT_TRUE(db.ParseXml(List(Country("true", "A", "A1", "1", "2", ""))));
    std::string strError;
    // A document that does not parse fills strError and also drops the one country parsed before
    // it.
    EXPECT_FALSE(db.ParseXml("<CountryList><Country>", &strError));
    EXPECT_FALSE(strError.empty());
    EXPECT_EQ(db.GetCount(), 0u);

    // Well-formed, but without a top-level CountryList: no countries.
    EXPECT_TRUE(
        db.ParseXml("<Other><CountryList>" + Country("true", "A", "A1", "1", "2", "") + "</CountryList></Other>"));
    EXPECT_EQ(db.GetCount(), 0u);
    // An empty text fails and leaves the count at zero.
    EXPECT_FALSE(db.ParseXml("")); // no document element
    EXPECT_EQ(db.GetCount(), 0u);
}

TEST(CountryDatabase, ReadsOnceUntilInvalidated)
{
    const auto dir = tvtest::MakeTempDir("country");
    const auto path = dir / CCountryDatabase::kFileName;
    ASSERT_TRUE(WriteFileAtomic(path, List(Country("true", "A", "A1", "1", "2", ""))));

    CCountryDatabase db;
    db.LoadCountryData(path);
    EXPECT_TRUE(db.IsLoaded());
    EXPECT_EQ(db.GetCount(), 1u);

    // Loaded: a changed file is not read again...
    ASSERT_TRUE(WriteFileAtomic(
        path, List(Country("true", "A", "A1", "1", "2", "") + Country("true", "B", "B1", "3", "4", ""))));
    // The flag set by the first load stops the changed two-country file from being read.
    db.LoadCountryData(path);
    EXPECT_EQ(db.GetCount(), 1u);
    // ...until the flag is cleared (a download wrote a new file).
    db.Invalidate();
    db.LoadCountryData(path);
    EXPECT_EQ(db.GetCount(), 2u);

    // A file that cannot be read keeps what was loaded; the flag stays set.
    db.Invalidate();
    // Reading a missing file keeps the loaded flag set and keeps the two countries already loaded.
    db.LoadCountryData(dir / "missing.xml");
    EXPECT_TRUE(db.IsLoaded());
    EXPECT_EQ(db.GetCount(), 2u);

    // A file that does not parse leaves no countries.
    ASSERT_TRUE(WriteFileAtomic(path, "<CountryList><Country>"));
    db.Invalidate();
    // Unlike a missing file, a file that fails to parse clears the countries.
    db.LoadCountryData(path);
    EXPECT_EQ(db.GetCount(), 0u);
}

TEST(CountryDatabase, DownloadedCopyInTheDataFolderComesFirst)
{
    // Loading without a path reads this copy from the data folder first. The file is removed
    // straight after loading, before any assertion can stop the test, so the copy is never left
    // behind.
    const auto path = CAppFolders::GetDataFolder() / CCountryDatabase::kFileName;
    ASSERT_TRUE(WriteFileAtomic(path, List(Country("true", "Downloaded", "DL", "1", "2", ""))));
    CCountryDatabase db;
    db.LoadCountryData();
    std::filesystem::remove(path);
    ASSERT_EQ(db.GetCount(), 1u);
    EXPECT_EQ(db.m_aLabels[0], "DL");
}

TEST(CountryDatabase, ShippedFile)
{
    const auto path = ShippedData() / CCountryDatabase::kFileName;
    CCountryDatabase db;
    db.LoadCountryData(path);

    // Every entity of the prefix file is listed; the WAE-only ones are not active.
    pugi::xml_document doc;
    // pugixml counts every Country element under CountryList, active or not. This gives the 346 in
    // the file, compared with the 340 the reader keeps.
    ASSERT_TRUE(doc.load_file(path.c_str()));
    std::size_t nAll = 0;
    for (auto c : doc.child("CountryList").children("Country")) {
        (void)c;
        ++nAll;
    }
    EXPECT_EQ(nAll, 346u);
    EXPECT_EQ(db.GetCount(), 340u); // the DXCC entities
    EXPECT_EQ(db.m_nSkipped, 0u);

    const int nJapan = db.FindLabel("JA");
    ASSERT_GE(nJapan, 0);
    EXPECT_EQ(db.m_aNames[nJapan], "Japan");
    EXPECT_NEAR(db.m_aLatitudes[nJapan], 36.4, 0.5);
    EXPECT_NEAR(db.m_aLongitudes[nJapan], 138.4, 0.5); // east positive
    EXPECT_NE(db.m_aPrefixLists[nJapan].find("JA"), std::string::npos);

    const int nUsa = db.FindLabel("K");
    ASSERT_GE(nUsa, 0);
    EXPECT_EQ(db.m_aNames[nUsa], "United States of America");
    EXPECT_LT(db.m_aLongitudes[nUsa], -60); // west negative

    EXPECT_GE(db.FindLabel("7Q"), 0);   // Malawi
    // IT9 is present in the file but is not active, so it has no label.
    EXPECT_EQ(db.FindLabel("IT9"), -1); // Sicily counts only for WAE
    for (const auto& strLabel : db.m_aLabels) {
        EXPECT_FALSE(strLabel.empty());
        EXPECT_LT(strLabel.size(), 40u);
    }
}
