// The frame's reading of heading messages and the headings its commands ask for.
#include <gtest/gtest.h>

#include <vector>

#include "feeds/RotatorControl.h"

namespace {

// Feeds the messages; returns the heading after each.
std::vector<int> Feed(SRotatorHeading& state, const std::vector<std::int64_t>& anValues)
{
    std::vector<int> an;
    for (std::int64_t n : anValues) {
        OnHeading10(state, n);
        an.push_back(state.nHeading);
    }
    return an;
}

} // namespace

TEST(RotatorControl, HeadingMessages)
{
    struct SCase {
        std::vector<std::int64_t> anValues;
        std::vector<int> anHeadings;
    } aCases[] = {
        {{1230, -1, 1235}, {123, 123, 123}}, // one unreadable reading is a glitch
        {{1230, -1, -1}, {123, 123, -1}},    // two make the heading unknown
        {{1230, 0, 1235}, {123, 0, 123}},    // 0 is north, a heading like any other
        {{0}, {0}},                          // a rotator parked at north shows 0
        {{1230, 1249}, {123, 123}},          // less than 2 degrees: no change
        {{1230, 1250}, {123, 125}},
        {{-1, -1, 50}, {-1, -1, 5}},
    };
    for (const SCase& c : aCases) {
        SRotatorHeading state;
        EXPECT_EQ(Feed(state, c.anValues), c.anHeadings) << ::testing::PrintToString(c.anValues);
    }
}

TEST(RotatorControl, PollsFastAfterAMoveUntilTenQuietReadings)
{
    SRotatorHeading state;
    SHeadingAction a = OnHeading10(state, 1230);
    EXPECT_TRUE(a.bRedraw);
    EXPECT_EQ(a.nPollMs, 250);
    a = OnHeading10(state, 1249); // d = 1: nothing redrawn
    EXPECT_FALSE(a.bRedraw);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(OnHeading10(state, 1230).nPollMs, 0);
    a = OnHeading10(state, 1230); // the tenth quiet reading
    EXPECT_EQ(a.nPollMs, 1000);
    EXPECT_EQ(OnHeading10(state, 1230).nPollMs, 0);
    EXPECT_EQ(OnHeading10(state, 1400).nPollMs, 250);
}

TEST(RotatorControl, CommandHeadings)
{
    EXPECT_EQ(StepHeadingTenths(358, 5), 3600); // the worker wraps it to 0
    EXPECT_EQ(StepHeadingTenths(3, -5), 0);
    EXPECT_EQ(StepHeadingTenths(100, 5), 1050);
    EXPECT_EQ(OppositeHeadingTenths(270), 900);
    EXPECT_EQ(OppositeHeadingTenths(90), 2700);
    EXPECT_EQ(OppositeHeadingTenths(180), 0);
    EXPECT_EQ(BearingToTenths(123.44), 1234);
    EXPECT_EQ(BearingToTenths(359.97), 3599);
    EXPECT_EQ(BearingToTenths(-3.0), 0);
    EXPECT_EQ(BearingToTenths(1e300), 3599);
}
