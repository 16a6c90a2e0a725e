// The Stations ribbon's panels: groups by first character, the button form
// and the letter-menu form, and the command ids.
#include <gtest/gtest.h>

#include "core/StationsRibbonPlan.h"

namespace {

// Builds the list and sorts it by title, so a station's index in the returned list is its place in
// title order. The tests turn each item's command id back into that index (id minus
// kStationCommandFirst), so without the sort the ids would point at the wrong titles.
CStationList ListOf(const std::vector<std::string>& astrTitles)
{
    CStationList list;
    for (const std::string& str : astrTitles) {
        CStation s;
        s.m_strTitle = str;
        list.Add(s);
    }
    list.SortByTitle();
    return list;
}

} // namespace

TEST(StationsRibbonPlan, GroupsByTheUpperCasedFirstCharacter)
{
    // The first character is upper-cased before grouping, so "alpha" lands with "Berlin" in "A -
    // F".
    EXPECT_STREQ(StationGroupLabel(StationGroupOf("alpha")), "A - F");
    EXPECT_STREQ(StationGroupLabel(StationGroupOf("Berlin")), "A - F");
    EXPECT_STREQ(StationGroupLabel(StationGroupOf("9H1")), "0 - 9");
    // A title whose first byte is not an ASCII letter or digit, such as this multi-byte character,
    // goes to "Other".
    EXPECT_STREQ(StationGroupLabel(StationGroupOf("\xC3\x96sterreich")), "Other"); // Ö
    EXPECT_STREQ(StationGroupLabel(StationGroupOf("_club")), "Other");
    // An empty title has no first character and also falls into "Other".
    EXPECT_STREQ(StationGroupLabel(StationGroupOf("")), "Other");
    EXPECT_STREQ(StationGroupLabel(StationGroupOf("zulu")), "V - Z");
    EXPECT_EQ(StationTitleInitial("berlin"), "B");
}

TEST(StationsRibbonPlan, ButtonFormUpTo99StationsAndAtMost24PerGroup)
{
    // 4 groups of 24 make 96 titles; adding R1, R2 and one empty title gives 99. Each of those
    // four groups then sits exactly at the 24-per-group limit, while the plan still stays in
    // button form.
    std::vector<std::string> astr;
    const char* apszStart[] = {"1", "B", "H", "M", "R"};
    for (int g = 0; g < 4; ++g)
        for (int i = 0; i < 24; ++i)
            astr.push_back(std::string(apszStart[g]) + std::to_string(100 + i));
    astr.push_back("R1");
    astr.push_back("R2");
    astr.push_back(""); // no title: a button all the same
    ASSERT_EQ(astr.size(), 99u);
    const CStationList list = ListOf(astr);
    SStationsRibbonPlan plan = PlanStationsRibbon(list);
    EXPECT_FALSE(plan.bMenuForm);
    // The six panels are 0 - 9, the groups of B, H, M and R, and Other, which holds the titleless
    // station.
    ASSERT_EQ(plan.aPanels.size(), 6u);
    EXPECT_EQ(plan.aPanels[0].strLabel, "0 - 9");
    EXPECT_EQ(plan.aPanels[5].strLabel, "Other");
    size_t nButtons = 0;
    for (const auto& panel : plan.aPanels)
        for (const auto& item : panel.aItems) {
            ++nButtons;
            // The id minus kStationCommandFirst is the station's index in the sorted list. This
            // ties each button's text and tooltip to the right station.
            const int i = item.nId - kStationCommandFirst;
            EXPECT_EQ(item.strText, list[static_cast<size_t>(i)].m_strTitle);
            EXPECT_EQ(item.strTooltip, "Select " + item.strText + " as the centre of the map");
        }
    EXPECT_EQ(nButtons, 99u);

    // A 100th station switches everything to letter menus.
    astr.push_back("S1");
    plan = PlanStationsRibbon(ListOf(astr));
    EXPECT_TRUE(plan.bMenuForm);
}

TEST(StationsRibbonPlan, TwentyFiveTitlesOnOneLetterGiveLetterMenus)
{
    std::vector<std::string> astr;
    for (int i = 0; i < 25; ++i)
        astr.push_back("B" + std::to_string(10 + i));
    astr.push_back("alpha");
    astr.push_back("Golf");
    astr.push_back("");
    const CStationList list = ListOf(astr);
    const SStationsRibbonPlan plan = PlanStationsRibbon(list);
    ASSERT_TRUE(plan.bMenuForm);
    // 25 titles on "B" exceed 24, forcing menus. The titleless station gets no letter, so no
    // "Other" panel appears.
    ASSERT_EQ(plan.aPanels.size(), 2u); // the titleless station gets no button
    EXPECT_EQ(plan.aPanels[0].strLabel, "A - F");
    ASSERT_EQ(plan.aPanels[0].aItems.size(), 2u);
    EXPECT_EQ(plan.aPanels[0].aItems[0].strText, "A");
    // Letter ids run on from kStationLetterFirst across panels: A is +0, B is +1, and G in the
    // next panel is +2.
    EXPECT_EQ(plan.aPanels[0].aItems[0].nId, kStationLetterFirst);
    EXPECT_EQ(plan.aPanels[0].aItems[1].strText, "B");
    EXPECT_EQ(plan.aPanels[0].aItems[1].nId, kStationLetterFirst + 1);
    EXPECT_EQ(plan.aPanels[0].aItems[1].aMenu.size(), 25u);
    EXPECT_EQ(plan.aPanels[1].strLabel, "G - K");
    EXPECT_EQ(plan.aPanels[1].aItems[0].nId, kStationLetterFirst + 2);
    const auto& golf = plan.aPanels[1].aItems[0].aMenu.at(0);
    // Menu entries carry station command ids, which map back to the list index like the button ids
    // do.
    EXPECT_EQ(list[static_cast<size_t>(golf.nId - kStationCommandFirst)].m_strTitle, "Golf");
}
