// The satellite dialogs' row index: filter, sorts, a rebuild when the
// catalogue's count changes, the caption, and numbers read only inside the
// catalogue.
#include <gtest/gtest.h>

#include <memory>

#include "astro/SatelliteCatalogueRows.h"
#include "astro/SatelliteDefnList.h"

namespace {

// Builds a definition with only a name and a catalogue number, then hands ownership to the list.
void Add(CSatelliteDefnList& list, const std::string& strName, const std::string& strNorad)
{
    auto p = std::make_unique<CSatelliteDefn>();
    p->m_strObjectName = strName;
    p->m_strNoradCatId = strNorad;
    list.Add(std::move(p));
}

// Formats each indexed row as name/number so the order and content can be compared in one step.
std::vector<std::string> Names(const CSatelliteCatalogueRows& rows, const std::vector<int>& an)
{
    std::vector<std::string> astr;
    for (int i : an)
        astr.push_back(rows.Get(i).strName + "/" + rows.Get(i).strNorad);
    return astr;
}

} // namespace

TEST(SatelliteCatalogueRows, FilterIgnoresCaseOfNamesAndFindsNumbers)
{
    CSatelliteDefnList list;
    Add(list, "ISS (ZARYA)", "25544");
    Add(list, "AO-7", "7530");
    Add(list, "Iss-Copy", "12555");
    Add(list, "NOAA 19", "33591");
    CSatelliteCatalogueRows rows;
    // The first Refresh builds the rows. A second one with an unchanged count keeps them and
    // returns false.
    EXPECT_TRUE(rows.Refresh(list));
    EXPECT_FALSE(rows.Refresh(list)) << "same count: kept";
    // The filter ignores surrounding spaces and letter case in names. Number text matches as a
    // substring: "255" finds both 25544 and 12555.
    EXPECT_EQ(Names(rows, rows.Filter(" iss ")), (std::vector<std::string>{"ISS (ZARYA)/25544", "Iss-Copy/12555"}));
    EXPECT_EQ(Names(rows, rows.Filter("255")), (std::vector<std::string>{"ISS (ZARYA)/25544", "Iss-Copy/12555"}));
    EXPECT_EQ(rows.Filter("").size(), 4u);
    EXPECT_TRUE(rows.Filter("xyz").empty());
}

TEST(SatelliteCatalogueRows, SortsByNameWithTheNumberBetweenEqualNamesAndByNumber)
{
    CSatelliteDefnList list;
    Add(list, "b", "20");
    Add(list, "B", "5");
    Add(list, "a", "300");
    Add(list, "b", "3");
    CSatelliteCatalogueRows rows;
    rows.Refresh(list);
    rows.Sort(0, true); // code units: "B" before "a" before "b"
    EXPECT_EQ(Names(rows, rows.Filter("")), (std::vector<std::string>{"B/5", "a/300", "b/3", "b/20"}));
    rows.Sort(0, false);
    // Descending reverses the whole order, including the tie-break by number between the two "b"
    // rows.
    EXPECT_EQ(Names(rows, rows.Filter("")), (std::vector<std::string>{"b/20", "b/3", "a/300", "B/5"}));
    rows.Sort(1, true);
    // The number column sorts by value: 3, 5, 20, 300, where text order would put "20" before "3".
    EXPECT_EQ(Names(rows, rows.Filter("")), (std::vector<std::string>{"b/3", "B/5", "b/20", "a/300"}));
    rows.Sort(2, true); // the empty column keeps the order
    EXPECT_EQ(Names(rows, rows.Filter("")), (std::vector<std::string>{"b/3", "B/5", "b/20", "a/300"}));
}

TEST(SatelliteCatalogueRows, ASmallerCatalogueIsNeverReadPastItsEnd)
{
    CSatelliteDefnList list;
    for (int i = 0; i < 5; ++i)
        Add(list, "SAT " + std::to_string(i), std::to_string(1000 + i));
    CSatelliteCatalogueRows rows;
    rows.Refresh(list);
    // The row is copied before the catalogue shrinks, as a dialog holding old rows would be.
    const CSatelliteRow last = rows.Get(4);
    // The worker replaces the catalogue by a smaller one.
    CSatelliteDefnList smaller;
    Add(smaller, "OTHER", "77");
    list.Update(smaller, "Other");
    // Position 4 is past the one-entry list, so the number comes from the row's own text. With -1
    // the leading digits of "12abc" give 12.
    EXPECT_EQ(SatelliteNumberAt(list, last.nPosition, last.strNorad), 1004u) << "the row's own number";
    EXPECT_EQ(SatelliteNumberAt(list, 0, "77"), 77u);
    EXPECT_EQ(SatelliteNumberAt(list, -1, "12abc"), 12u);
    // The count changed from 5 to 1, so Refresh rebuilds.
    EXPECT_TRUE(rows.Refresh(list));
    ASSERT_EQ(rows.GetCount(), 1);
    EXPECT_EQ(rows.Get(0).nNorad, 77u);
}

TEST(SatelliteCatalogueRows, CaptionCarriesTheGroupAndTheCount)
{
    CSatelliteDefnList list;
    // With no group yet, only the count appears in the brackets.
    EXPECT_EQ(SatelliteDialogCaption("Select Satellite", list), "Select Satellite (0 available)");
    CSatelliteDefnList amateur;
    Add(amateur, "AO-7", "7530");
    list.Update(amateur, "Amateur");
    EXPECT_EQ(SatelliteDialogCaption("Select Satellite", list), "Select Satellite (Amateur, 1 available)");
    CSatelliteCatalogueRows rows;
    CSatelliteDefnList empty;
    // An empty list has the same count, 0, as fresh rows, so Refresh reports no change.
    EXPECT_FALSE(rows.Refresh(empty));
    EXPECT_EQ(rows.GetCount(), 0);
}
