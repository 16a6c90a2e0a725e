// The ribbon table itself: a well-formed tree, and every icon it names is in
// the installed icon set.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "core/Options.h"
#include "shell/RibbonTable.h"
#include "shell/ViewCommands.h"

namespace fs = std::filesystem;

TEST(RibbonTable, RowsFormATreeAndNameExistingIcons)
{
    const auto rows = GetRibbonTable();
    ASSERT_FALSE(rows.empty());
    std::set<std::string> astrTabs;
    int nPrevDepth = 0;
    for (const SRibbonRow& row : rows) {
        // A row is at most one level deeper than the one before it.
        EXPECT_LE(row.nDepth, nPrevDepth + 1) << row.pszLabel;
        nPrevDepth = row.nDepth;
        if (row.eKind == ERibbonKind::Category) {
            EXPECT_TRUE(astrTabs.insert(row.pszLabel).second) << "tab twice: " << row.pszLabel;
        }
        if (row.eKind == ERibbonKind::Slider) {
            // Its range is its option's.
            const SOptionRange* pRange = GetSliderRange(row.nId);
            ASSERT_NE(pRange, nullptr) << row.nId;
            EXPECT_LT(pRange->SliderMin(), pRange->SliderMax()) << row.nId;
        }
        const bool bCommand = row.eKind != ERibbonKind::Category && row.eKind != ERibbonKind::Panel &&
                              row.eKind != ERibbonKind::Label && row.eKind != ERibbonKind::MenuHeading;
        EXPECT_EQ(bCommand, row.nId != 0) << row.pszLabel;
        const fs::path icons = "/usr/share/icons/Tango/32x32";
        if (*row.pszIcon && fs::exists(icons)) {
            EXPECT_TRUE(fs::exists(icons / (std::string(row.pszIcon) + ".png"))) << row.pszIcon;
            EXPECT_TRUE(fs::exists(fs::path("/usr/share/icons/Tango/16x16") / (std::string(row.pszIcon) + ".png")))
                << row.pszIcon;
        }
    }
    EXPECT_EQ(astrTabs.size(), 16u);
}

// A command whose only use is its menu is a menu button wherever the ribbon
// has it (a click anywhere on it opens the menu; a split button's face would
// do nothing), or a sub-menu inside a menu.
TEST(RibbonTable, ACommandThatOnlyOpensAMenuIsAMenuButton)
{
    int nMenuCommands = 0;
    for (const SViewCommand& command : GetViewCommandTable()) {
        if (command.eAction != EViewAction::Menu) continue;
        ++nMenuCommands;
        int nRows = 0;
        for (const SRibbonRow& row : GetRibbonTable()) {
            if (row.nId != command.nId) continue;
            ++nRows;
            if (row.nDepth == 2)
                EXPECT_TRUE(row.eKind == ERibbonKind::DropDown || row.eKind == ERibbonKind::SmallDropDown)
                    << command.pszName << " (" << row.pszLabel << ") is not a menu button";
            else
                EXPECT_EQ(row.eKind, ERibbonKind::SubMenu) << command.pszName << " (" << row.pszLabel << ")";
        }
        EXPECT_GT(nRows, 0) << command.pszName << " is not on the ribbon";
    }
    EXPECT_GT(nMenuCommands, 0);
}
