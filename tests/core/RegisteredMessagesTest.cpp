// Registered messages: one stable identifier per name, registered in the
// table's order before anything else runs.
#include <gtest/gtest.h>

#include "core/MessageTarget.h"
#include "core/RegisteredMessages.h"

TEST(RegisteredMessages, EveryMessageIsRegisteredOnceInTableOrder)
{
    const std::vector<std::string> astrExpected = {
        "CMainFrame::nMsgHLS",          "CSunriseSunsetDlg::nMsgRefresh",
        "CMainFrame::nMsgAurora",       "CMainFrame::nMsgDGD",
        "CMainFrame::nMsgDSD",          "CMainFrame::nMsgDST",
        "CMainFrame::nMsgWWV",          "CMainFrame::nMsgOptions",
        "CMainFrame::nMsgStations",     "Terravane::nMsgCenter",
        "Terravane::nMsgHeading10",     "Terravane::nMsgPortStatus",
        "Terravane::nMsgRedraw",        "Terravane::nMsgLogfile",
        "Terravane::nMsgUpdate",        "Terravane::nMsgMessageBox",
        "TerravaneApp::nMsgRefresh",    "TerravaneApp::nMsgResize",
        "TerravaneApp::nMsgTimeOffset", "Terravane::nMsgNoradID",
    };
    const auto astrNames = GetRegisteredMessageNames();
    ASSERT_GE(astrNames.size(), astrExpected.size());
    for (size_t i = 0; i < astrExpected.size(); ++i) {
        EXPECT_EQ(astrNames[i], astrExpected[i]);
        const unsigned nId = RegisterWindowMessage(astrExpected[i]);
        EXPECT_GE(nId, 0xC000u);
        EXPECT_EQ(GetRegisteredMessageName(nId), astrExpected[i]);
    }
    EXPECT_EQ(RegisterWindowMessage("CMainFrame::nMsgOptions"), tvmsg::CMainFrame::nMsgOptions);
    EXPECT_EQ(RegisterWindowMessage("Terravane::nMsgCenter"), tvmsg::Terravane::nMsgCenter);
    EXPECT_NE(tvmsg::TerravaneApp::nMsgRefresh, tvmsg::CSunriseSunsetDlg::nMsgRefresh);
    EXPECT_TRUE(GetRegisteredMessageName(12).empty());
}

TEST(RegisteredMessages, QueuedTargetKeepsOrderAndRefusesAfterClose)
{
    CQueuedMessageTarget target;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(target.PostMessage({tvmsg::Terravane::nMsgHeading10, 0, i * 10, {}, {}, {}}));
    for (int i = 0; i < 3; ++i) {
        auto msg = target.Take();
        ASSERT_TRUE(msg);
        EXPECT_EQ(msg->lParam, i * 10);
    }
    EXPECT_FALSE(target.Take());
    target.Close();
    EXPECT_FALSE(target.PostMessage({tvmsg::Terravane::nMsgRedraw, 0, 1, {}, {}, {}}));
}

#include "core/ZoomSteps.h"

TEST(ZoomSteps, TablesOfTheZoomAndRangeSliders)
{
    const auto an = GetZoomPercentSteps();
    ASSERT_EQ(an.size(), 104u);
    const int anFirst[] = {100, 101, 102, 103, 104, 105, 106, 107, 109, 110};
    const int anLast[] = {1187, 1328, 1504, 1731, 2030, 2442, 3039, 3962, 5533, 8000};
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(an[i], anFirst[i]) << i;
        EXPECT_EQ(an[an.size() - 10 + i], anLast[i]) << i;
    }
    for (size_t i = 1; i < an.size(); ++i)
        EXPECT_GT(an[i], an[i - 1]);
    const auto anRange = GetRangePercentSteps();
    ASSERT_EQ(anRange.size(), 22u);
    EXPECT_EQ(anRange[6], 250);
    EXPECT_EQ(FindZoomStep(an, 8000), 103);
    EXPECT_EQ(FindZoomStep(an, 108), 0); // not a step: position 0
    EXPECT_EQ(FindZoomStep(anRange, 1000), 21);
}
