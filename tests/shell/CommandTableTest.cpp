// A range of commands is made id by id when first looked up, and later
// attachments win over earlier ones whichever kind they are.
#include <gtest/gtest.h>

#include "shell/CommandTable.h"

TEST(CommandTable, ARangeIsMadeWhenLookedUpAndTheLaterAttachmentWins)
{
    CCommandTable commands;
    int nMade = 0;
    int nRun = 0;
    commands.AttachEach(100, 199, [&](int nId) {
        ++nMade;
        return SCommand{[&nRun, nId] { nRun = nId; }, {}, [nId] { return nId % 2; }, {}};
    });
    EXPECT_EQ(nMade, 0);
    EXPECT_EQ(commands.Find(99), nullptr);
    EXPECT_EQ(commands.Find(200), nullptr);
    ASSERT_TRUE(commands.Execute(150));
    EXPECT_EQ(nRun, 150);
    EXPECT_EQ(commands.Find(151)->fnCheck(), 1);
    EXPECT_EQ(commands.Find(151), commands.Find(151)); // made once
    EXPECT_EQ(nMade, 2);

    // An id attached on its own after the range, then a range over it.
    commands.Attach(120, {});
    EXPECT_FALSE(commands.IsEnabled(120));
    commands.AttachRange(110, 130, [&](int nId) { nRun = -nId; });
    ASSERT_TRUE(commands.Execute(120));
    EXPECT_EQ(nRun, -120);
    ASSERT_TRUE(commands.Execute(150)); // outside the later range
    EXPECT_EQ(nRun, 150);
}

TEST(CommandTable, ACommandHeldBackByItsRuleSaysWhyWhileItIs)
{
    CCommandTable commands;
    bool bOn = false;
    commands.Attach(
        7, [] {}, [&bOn] { return bOn; });
    EXPECT_EQ(commands.GetWhyDisabled(7), ""); // no reason given
    commands.SetWhyDisabled(7, [] { return std::string("Switched off"); });
    EXPECT_EQ(commands.GetWhyDisabled(7), "Switched off");
    bOn = true;
    EXPECT_EQ(commands.GetWhyDisabled(7), "");
    // Nothing attached, or no rule: nothing to say.
    commands.SetWhyDisabled(8, [] { return std::string("x"); });
    EXPECT_EQ(commands.GetWhyDisabled(8), "");
    commands.Attach(9, [] {});
    commands.SetWhyDisabled(9, [] { return std::string("x"); });
    EXPECT_EQ(commands.GetWhyDisabled(9), "");
    // Attached again, the command starts without one.
    bOn = false;
    commands.Attach(
        7, [] {}, [&bOn] { return bOn; });
    EXPECT_EQ(commands.GetWhyDisabled(7), "");
}
