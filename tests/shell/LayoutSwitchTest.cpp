// Switching and resetting layouts on their files: a round trip keeps every
// option, a change made just before a switch is saved first, the full-screen
// mirror survives, a reset keeps the home point.
#include <gtest/gtest.h>

#include <deque>
#include <regex>

#include "core/Appearance.h"
#include "core/MessageTarget.h"
#include "core/Options.h"
#include "core/SettingsStore.h"
#include "shell/LayoutSwitch.h"
#include "support/TestSupport.h"

namespace {

// Stands in for the frame: collects the option-change posts; the deferred
// save is Flush(), as the frame's timer would do it one second later.
class CFakeFrame : public IMessageTarget {
public:
    bool PostMessage(CPostedMessage msg) override
    {
        m_aPosted.push_back(std::move(msg));
        return true;
    }
    bool SendMessage(CPostedMessage msg, const std::atomic<bool>* = nullptr) override
    {
        return PostMessage(std::move(msg));
    }
    void Flush(COptions& options)
    {
        if (!m_aPosted.empty()) options.SaveDeferred();
        m_aPosted.clear();
    }
    std::deque<CPostedMessage> m_aPosted;
};

class LayoutSwitchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        COptions::SetFrameTarget(&m_frame);
        for (int n : {1, 2, 3}) {
            std::filesystem::remove(COptions::GetLayoutPath(n));
            std::filesystem::remove(CAppearanceSettings::GetAppearancePath(n));
        }
    }
    void TearDown() override { COptions::SetFrameTarget(nullptr); }

    void Switch(int n)
    {
        SwitchLayoutData(n, m_options, m_appearance, m_store, [this] { m_frame.Flush(m_options); });
    }

    // Layout 1 with a value off its default in many members.
    void MakeLayoutOne()
    {
        m_options.SetDefaults(true);
        m_options.m_nLayout = 1;
        m_options.m_layout.strTitle1 = "Contest";
        m_options.m_layout.strTitle3 = "DX & more";
        m_options.m_home = {-33.87, 151.21, 58.0, 2, "QF56od", "Sydney", "AUS Eastern Standard Time", ""};
        m_options.m_map.nProjection = 1;
        m_options.m_standard.nZoom = 150;
        m_options.m_standard.nClockZoom = 220;
        m_options.m_standard.bMaidenhead = true;
        m_options.m_standard.centreLong = CMapCentre::Longitude(45);
        m_options.m_clock.font.strName = "DSEG7 Classic";
        m_options.m_clock.font.bBold = true;
        m_options.m_logo.strFilename = "/tmp/logo.png";
        m_options.m_logo.nOpacity = 42;
        m_options.m_noaa.astrWWV = {"line one", "line two"};
        m_options.m_dxSpots.nMaxSpots = 777;
        ASSERT_TRUE(m_options.Save(1));
        m_appearance.SetDefaults();
        m_appearance.m_nColourBack = 0x123456;
        m_appearance.m_moon = {AppearanceStyleShadow, false, 77};
        ASSERT_TRUE(m_appearance.Save(1));
    }

    // The layout as its file holds it, without the times it was written
    // (in its header and on its root: two writes can fall in different
    // seconds or minutes).
    std::string Xml(const COptions& options) const
    {
        return std::regex_replace(options.ToXml("Layout_1.xml"),
                                  std::regex("<!-- Created [^\\n]*\\n| Created=\"[^\"]*\""), "");
    }

    CFakeFrame m_frame;
    CMySettingsStore m_store{tvtest::MakeTempDir("store") / "Options.conf", std::chrono::milliseconds(0)};
    COptions m_options;
    CAppearanceSettings m_appearance;
};

} // namespace

TEST_F(LayoutSwitchTest, ARoundTripKeepsEveryOption)
{
    MakeLayoutOne();
    Switch(1);
    const std::string strBefore = Xml(m_options);
    ASSERT_EQ(strBefore.find("Created"), std::string::npos);
    const CAppearanceSettings appearanceBefore = m_appearance;

    Switch(2);
    EXPECT_EQ(m_options.m_nLayout, 2);
    // An unused layout shows the defaults.
    EXPECT_EQ(m_options.m_standard.nZoom, COptions().m_standard.nZoom);
    EXPECT_EQ(m_options.m_dxSpots.nMaxSpots, COptions().m_dxSpots.nMaxSpots);
    EXPECT_NE(m_appearance.m_nColourBack, 0x123456U);
    EXPECT_EQ(m_appearance.m_moon, CAppearanceSettings().m_moon);
    int nStored = -1;
    EXPECT_TRUE(m_store.Read("m_nLayout", nStored));
    EXPECT_EQ(nStored, 2);

    Switch(1);
    EXPECT_EQ(m_options.m_nLayout, 1);
    EXPECT_EQ(Xml(m_options), strBefore);
    EXPECT_EQ(m_appearance, appearanceBefore);
    EXPECT_EQ(m_options.m_noaa.astrWWV, (std::vector<std::string>{"line one", "line two"}));
}

TEST_F(LayoutSwitchTest, AChangeMadeJustBeforeASwitchIsSavedFirst)
{
    MakeLayoutOne();
    Switch(1);
    // A change less than a second old: posted, not yet saved.
    m_options.m_standard.nZoom = 300;
    m_options.m_layout.strTitle2 = "Night";
    m_options.SetModified();
    ASSERT_EQ(m_frame.m_aPosted.size(), 1u);

    Switch(3);
    EXPECT_TRUE(m_frame.m_aPosted.empty());
    Switch(1);
    EXPECT_EQ(m_options.m_standard.nZoom, 300);
    EXPECT_EQ(m_options.m_layout.strTitle2, "Night");
}

TEST_F(LayoutSwitchTest, FullScreenSurvivesAndTheCentreFollowsHome)
{
    MakeLayoutOne();
    m_options.m_standard.centreLong = ECentreMode::Point;
    m_options.m_centre = {};
    ASSERT_TRUE(m_options.Save(1));
    m_options.m_bFullScreen = true;
    Switch(1);
    EXPECT_TRUE(m_options.m_bFullScreen);
    EXPECT_DOUBLE_EQ(m_options.m_centre.dLat, -33.87);
    EXPECT_DOUBLE_EQ(m_options.m_centre.dLon, 151.21);
    m_options.m_bFullScreen = false;
    Switch(2);
    EXPECT_FALSE(m_options.m_bFullScreen);
}

TEST_F(LayoutSwitchTest, ResetKeepsTheHomePointAndRewritesBothFiles)
{
    MakeLayoutOne();
    Switch(1);
    EXPECT_TRUE(ResetLayoutData(m_options, m_appearance));
    Switch(1);
    EXPECT_EQ(m_options.m_home.strLocation, "Sydney");
    EXPECT_EQ(m_options.m_home.strLocator, "QF56od");
    EXPECT_DOUBLE_EQ(m_options.m_home.dLat, -33.87);
    EXPECT_EQ(m_options.m_standard.nZoom, COptions().m_standard.nZoom);
    EXPECT_EQ(m_options.m_map.nProjection, 0);
    EXPECT_EQ(m_appearance, [] {
        CAppearanceSettings a;
        a.SetDefaults();
        return a;
    }());
}
