// The clock font dialog's family list and the entry a stored name selects.
#include <gtest/gtest.h>

#include "core/FontFamilies.h"

TEST(FontFamilies, OneSortedListWithoutRepeats)
{
    const auto a =
        MakeFontFamilyList({"Noto Sans", "consolas", "DejaVu Sans", "Noto Sans"}, {"DSEG7 Classic", "DSEG14 Modern"});
    EXPECT_EQ(a, (std::vector<std::string>{"consolas", "DejaVu Sans", "DSEG14 Modern", "DSEG7 Classic", "Noto Sans"}));
    EXPECT_TRUE(MakeFontFamilyList({}, {}).empty());
}

TEST(FontFamilies, StoredNameFindsItsEntry)
{
    const std::vector<std::string> a = {"Consolas Nerd", "DejaVu Sans", "Segoe Print", "Segoe UI", "segoe ui"};
    struct Case {
        const char* pszName;
        int nEntry;
    };
    const Case cases[] = {
        {"", 0},         // empty: Consolas, here by its prefix
        {"SEGOE UI", 3}, // equal without regard to case: the first such
        {"Segoe", 2},    // a prefix: the first family beginning with it
        {"Unknown", 0},  // neither: the first beginning with Consolas
        {"dejavu sans", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindFontFamilyEntry(a, c.pszName), c.nEntry) << c.pszName;
    // Without Consolas: the family it falls back to stands for it.
    const std::vector<std::string> b = {"DejaVu Sans", "DejaVu Sans Mono", "FreeMono"};
    EXPECT_EQ(FindFontFamilyEntry(b, "", "DejaVu Sans Mono"), 1);
    EXPECT_EQ(FindFontFamilyEntry(b, "Consolas", "DejaVu Sans Mono"), 1);
    EXPECT_EQ(FindFontFamilyEntry(b, "Free", "DejaVu Sans Mono"), 2);
    EXPECT_EQ(FindFontFamilyEntry({"Arial"}, "Unknown"), -1);
    EXPECT_EQ(FindFontFamilyEntry({}, ""), -1);
}
