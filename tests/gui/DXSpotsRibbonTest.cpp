// The DX Spots ribbon in the running program: the favourites from the file
// under their band menus, choosing one connects the feed to a mosquitto on
// loopback with its topic, the map's status line counts the spots, and the
// limit menus. A screenshot shows spots on the map.
#include <gtest/gtest.h>

#include <wx/menu.h>

#include "core/AppFolders.h"
#include "core/AtomicFile.h"
#include "core/SettingsStore.h"
#include "feeds/DXSpotFavourites.h"
#include "feeds/DXSpotsWorker.h"
#include "mapwnd/DXSpotLayer.h"
#include "mapwnd/gui/TerravaneWndGui.h"
#include "platform/gfx/Gfx.h"
#include "shell/DXSpotsRibbon.h"
#include "support/LocalMosquitto.h"
#include "support/TestSupport.h"
#include "support/Waits.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

constexpr const char* kTopic20 = "pskr/filter/v2/20m/+/+/+/+/+/+/+";
constexpr const char* kTopic40 = "pskr/filter/v2/40m/+/+/+/+/+/+/+";

std::string Spot(const std::string& sc, const std::string& sl, const std::string& rc, const std::string& rl)
{
    return "{\"sq\":1,\"f\":14074000,\"md\":\"CW\",\"rp\":-5,\"t\":" + std::to_string(std::time(nullptr)) +
           ",\"t_tx\":1,\"sc\":\"" + sc + "\",\"sl\":\"" + sl + "\",\"rc\":\"" + rc + "\",\"rl\":\"" + rl +
           "\",\"sa\":230,\"ra\":291,\"b\":\"20m\"}";
}

class DXSpotsRibbonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
        if (!tvtest::CLocalMosquitto::Available()) GTEST_SKIP() << "mosquitto and mosquitto_pub are needed";
        ASSERT_TRUE(m_broker.Start());
        // The broker answers a connect as soon as the machine lets it: the
        // feed waits for that as long as for anything that must come.
        CBackgroundThreadDXSpots::SetConnectTimeoutForTests(static_cast<int>(tvtest::kMustCome.count()));
        CMySettingsStore::Get().Write("DXSpots::BrokerHost", std::string("127.0.0.1"));
        CMySettingsStore::Get().Write("DXSpots::BrokerPort", m_broker.GetPort());
        std::filesystem::create_directories(CAppFolders::GetDataFolder());
        ASSERT_TRUE(SaveDXSpotDefinitions({kTopic40, kTopic20}));
        m_outDir = tvtest::OutputDir(); // before the program changes the current folder
        m_pFrame = guitest::StartProgram();
        ASSERT_NE(m_pFrame, nullptr);
        // The maps of the build's program folder (this test runs from another).
        auto* pGui = dynamic_cast<CTerravaneWndGui*>(m_pFrame->GetView()->GetMap()->GetWindow());
        ASSERT_NE(pGui, nullptr);
        if (const char* pszBin = std::getenv("TV_BIN_DIR")) {
            pGui->GetCore().SetImageFolder(pszBin);
            pGui->GetCore().OnRecreated2DResources();
        }
        ASSERT_TRUE(tvtest::PaintNow(pGui));
    }
    void TearDown() override
    {
        if (m_pFrame) guitest::StopProgram();
        CBackgroundThreadDXSpots::SetConnectTimeoutForTests(0);
    }

    // The command id of a favourite in the view's sorted list.
    int FavouriteId(const std::string& strTopic) const
    {
        const auto& a = m_pFrame->GetView()->m_aDXSpotTopics;
        const auto it = std::find(a.begin(), a.end(), strTopic);
        return it == a.end() ? -1 : 22132 + static_cast<int>(it - a.begin());
    }

    tvtest::CLocalMosquitto m_broker;
    std::filesystem::path m_outDir;
    CMainFrame* m_pFrame = nullptr;
};

} // namespace

TEST_F(DXSpotsRibbonTest, AFavouriteConnectsAndTheStatusLineCountsTheSpots)
{
    // Sorted: 40m before 20m; each sits in its band's menu with "Add...".
    ASSERT_EQ(m_pFrame->GetView()->m_aDXSpotTopics, (std::vector<std::string>{kTopic40, kTopic20}));
    std::unique_ptr<wxMenu> pMenu = m_pFrame->BuildDropDownMenu(22591 + 7); // 20m
    ASSERT_NE(pMenu, nullptr);
    EXPECT_NE(pMenu->FindItem(FavouriteId(kTopic20)), nullptr);
    EXPECT_EQ(pMenu->FindItem(FavouriteId(kTopic40)), nullptr);
    EXPECT_EQ(pMenu->GetLabel(FavouriteId(kTopic20)), "All 20m spots");
    EXPECT_NE(pMenu->FindItem(22641 + 7), nullptr);

    EXPECT_FALSE(wxGetApp().m_options.m_dxSpots.bEnable);
    m_pFrame->SendCommand(FavouriteId(kTopic20));
    ASSERT_TRUE(guitest::RunUntil([] { return g_bDXSpotsSubscribed.load(); }));
    EXPECT_EQ(GetDXSpotsTopic(), kTopic20);
    ASSERT_TRUE(guitest::RunUntil([] { return wxGetApp().m_options.m_dxSpots.bEnable; })); // the layer is on
    EXPECT_TRUE(m_pFrame->GetCommands().IsEnabled(438));

    ASSERT_TRUE(m_broker.Publish("pskr/filter/v2/20m/CW/DL1ABC/K1XYZ/JO31/FN42/230/291",
                                 {Spot("DL1ABC", "JO31", "K1XYZ", "FN42"), Spot("VK2ABC", "QF56", "K1XYZ", "FN42"),
                                  Spot("JA1ABC", "PM95", "G4XYZ", "IO91")}));
    wxWindow* pMap = m_pFrame->GetView()->GetMap()->GetWindow();
    EXPECT_TRUE(guitest::RunUntil([&] {
        tvtest::PaintNow(pMap);
        return CDXSpotLayer::GetLastStatusText() == "DX Spots: 20m, 3 spots";
    })) << CDXSpotLayer::GetLastStatusText();

    // A picture of the map window with the spots.
    auto* pGui = dynamic_cast<CTerravaneWndGui*>(pMap);
    const gfx::CBitmap picture = pGui->RenderToBitmap();
    ASSERT_TRUE(picture);
    WriteFileAtomic(m_outDir / "dxspots_window.png", gfx::EncodePng(picture));

    // While connected another favourite only changes the subscription.
    m_pFrame->SendCommand(FavouriteId(kTopic40));
    ASSERT_TRUE(guitest::RunUntil([] { return GetDXSpotsTopic() == kTopic40 && g_bDXSpotsSubscribed.load(); }));
    m_pFrame->SendCommand(438); // Stop
    EXPECT_TRUE(guitest::RunUntil([] { return !g_bDXSpotsConnected.load(); }));
}

TEST_F(DXSpotsRibbonTest, LimitMenusSetTheWorkersLimits)
{
    std::unique_ptr<wxMenu> pMenu = m_pFrame->BuildDropDownMenu(439);
    ASSERT_NE(pMenu, nullptr);
    EXPECT_NE(pMenu->FindItem(22551), nullptr);
    m_pFrame->SendCommand(22551 + 4); // 250
    EXPECT_EQ(wxGetApp().m_options.m_dxSpots.nMaxSpots, 250);
    EXPECT_TRUE(guitest::RunUntil([&] { return m_pFrame->m_threadDXSpots.m_nMaxSpots == 250; }));
    m_pFrame->SendCommand(22571 + 3); // 1800 s
    EXPECT_TRUE(guitest::RunUntil([&] { return m_pFrame->m_threadDXSpots.m_nMaxAge == 1800; }));
    std::unique_ptr<wxMenu> pAge = m_pFrame->BuildDropDownMenu(440);
    EXPECT_EQ(pAge->GetLabel(22571 + 9), "24 hours");
}

TEST(DXSpotsRibbonTexts, LimitButtonLabels)
{
    EXPECT_EQ(DXSpotMaxAgeText(3600, true), "1\xC2\xA0hour");
    EXPECT_EQ(DXSpotMaxAgeText(86400, true), "24\xC2\xA0hours");
    EXPECT_EQ(DXSpotMaxAgeText(1800, true), "30\xC2\xA0minutes");
    EXPECT_EQ(DXSpotMaxSpotsText(100), "Max.\xC2\xA0"
                                       "100");
}
