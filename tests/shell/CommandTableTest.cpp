// The command table: ids attached on their own and by range.
#include <gtest/gtest.h>

#include "shell/CommandTable.h"

namespace {

TEST(CommandTable, RangesGiveEachIdItsOwnActionEnableAndTick)
{
    CCommandTable table;
    std::vector<int> aRun;
    table.AttachRange(
        100, 199, [&aRun](int nId) { aRun.push_back(nId); }, [](int nId) { return nId < 150; },
        [](int nId) { return nId == 120 ? 1 : 0; });
    table.Attach(120, [&aRun] { aRun.push_back(-120); }); // on its own: comes first
    table.AttachRange(300, 301, [](int) {});

    EXPECT_EQ(table.Find(99), nullptr);
    EXPECT_EQ(table.Find(200), nullptr);
    EXPECT_FALSE(table.Execute(200));
    EXPECT_TRUE(table.IsEnabled(100));
    EXPECT_TRUE(table.IsEnabled(149));
    EXPECT_FALSE(table.IsEnabled(150));
    EXPECT_TRUE(table.IsEnabled(300)); // no enable rule: always enabled
    EXPECT_TRUE(table.Execute(101));
    EXPECT_FALSE(table.Execute(199)); // disabled: not run
    EXPECT_TRUE(table.Execute(120));
    EXPECT_EQ(aRun, (std::vector<int>{101, -120}));

    const SCommand* p = table.Find(121);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->fnCheck && p->fnEnable && p->fnAction);
    EXPECT_EQ(p->fnCheck(), 0);
    EXPECT_TRUE(p->fnEnable());
    p->fnAction();
    EXPECT_EQ(aRun.back(), 121);
    EXPECT_FALSE(table.Find(120)->fnCheck); // the id's own command, without the range's tick
    EXPECT_FALSE(table.Find(301)->fnCheck);
}

} // namespace
