// The program with its downloads pointed at a local HTTP server: after
// start-up the frame holds the fixtures' space weather, the aurora grid and
// the satellite catalogue; broken answers leave the previous state and a log
// line; a stalled server does not hold up the close.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <vector>

#include <wx/richmsgdlg.h>

#include "astro/SatelliteDefnList.h"
#include "core/AppFolders.h"
#include "core/AppLog.h"
#include "core/AtomicFile.h"
#include "core/DownloadFailures.h"
#include "core/SettingsStore.h"
#include "feeds/BackgroundDownloads.h"
#include "mapwnd/WeatherLayers.h"
#include "mapwnd/gui/TerravaneWndGui.h"
#include "mapwnd/gui/TextScrollerWnd.h"
#include "platform/gfx/Gfx.h"
#include "shell/SpaceWeatherFrame.h"
#include "shell/MainFrame.h"
#include "shell/TerravaneApp.h"
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"
#include "support/Waits.h"
#include "tests/feeds/AuroraFixture.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

using guitest::RunUntil;
using tvtest::SHttpReply;

std::string Fixture(const std::filesystem::path& rel)
{
    std::string str;
    EXPECT_TRUE(ReadFileBytes(tvtest::DataDir() / rel, str)) << rel;
    return str;
}

bool LogHas(const std::string& strPart)
{
    for (const std::string& str : CAppLog::Get().GetLines())
        if (str.find(strPart) != std::string::npos) return true;
    return false;
}

class SpaceWeatherFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
        Serve();
        CMySettingsStore& store = CMySettingsStore::Get();
        store.Write("Host.SpaceWeather", m_server.Url("/noaa"));
        store.Write("Host.Dst", m_server.Url("/kyoto"));
        store.Write("Host.Celestrak", m_server.Url("/celestrak"));
        store.Write("Host.AMSAT", m_server.Url("/amsat"));
        store.Write("Host.AMSATMirror", m_server.Url("/mirror"));
        store.Write("Host.CountryDatabase", m_server.Url("/log4om"));
        m_outDir = tvtest::OutputDir(); // before the program changes the current folder
        // The local server answers as soon as the machine lets it: the
        // program's downloads wait for it as long as for anything that must
        // come, not their own time limits (a stall of 10 s would otherwise
        // end a stalled download before the close does).
        CBackgroundDownloads::SetTimeLimitsForTests(tvtest::kMustComeMs);
        m_pFrame = guitest::StartProgram();
        ASSERT_NE(m_pFrame, nullptr);
    }
    void TearDown() override
    {
        guitest::StopProgram();
        CBackgroundDownloads::SetTimeLimitsForTests(0);
    }

    void Serve()
    {
        m_server.AddRoute("/noaa/text/daily-geomagnetic-indices.txt",
                          SHttpReply::Text(Fixture("spaceweather/daily-geomagnetic-indices.txt")));
        m_server.AddRoute("/noaa/text/daily-solar-indices.txt",
                          SHttpReply::Text(Fixture("spaceweather/daily-solar-indices.txt")));
        m_server.AddRoute("/noaa/text/wwv.txt", SHttpReply::Text(Fixture("spaceweather/wwv.txt")));
        m_server.AddRoute("/kyoto/dst_realtime/presentmonth/index.html",
                          SHttpReply::Text(Fixture("spaceweather/dst-presentmonth.html")));
        m_server.AddRoute("/noaa/json/ovation_aurora_latest.json",
                          SHttpReply::Text(CMyStringArray(tvtest::AuroraForecastLines(181, false)).Join("\n")));
        for (const char* pszGroup : {"amateur", "active", "weather"})
            m_server.AddRoute(std::string("/celestrak/NORAD/elements/gp.php?GROUP=") + pszGroup + "&FORMAT=xml",
                              SHttpReply::Text(Fixture("satellites/fixture_omm.xml")));
    }

    // Space weather, aurora and satellites asked for as the ribbon does.
    void RequestEverything()
    {
        COptions& o = wxGetApp().m_options;
        o.m_space.bEnable = false;
        ASSERT_TRUE(m_pFrame->ExecuteCommand(32849)); // "Space WX" on: the first round of requests
        EXPECT_TRUE(o.m_space.bEnable);
        o.m_standard.bAurora = true;
        m_pFrame->RequestAurora();
        o.m_standard.bSatellites = true;
        ASSERT_TRUE(m_pFrame->ExecuteCommand(32940)); // satellite "Refresh"
    }

    bool EverythingArrived() const
    {
        const CSpaceWeather& sw = m_pFrame->m_spaceWeather;
        std::lock_guard lock(g_csSatellites);
        return sw.m_dsd.current.nFlux == 185 && sw.m_dst.bValid && sw.m_dgd.nK >= 0 && m_pFrame->m_aurora.bValid &&
               wxGetApp().m_satellites.GetCount() == 5;
    }

    // The map window as a picture, drawn from the program folder's maps.
    gfx::CBitmap RenderMap()
    {
        auto* pGui = dynamic_cast<CTerravaneWndGui*>(m_pFrame->GetView()->GetMap()->GetWindow());
        if (!pGui) return {};
        if (const char* pszBin = std::getenv("TV_BIN_DIR"); pszBin && !m_bImages) {
            pGui->GetCore().SetImageFolder(pszBin);
            pGui->GetCore().OnRecreated2DResources();
            m_bImages = true;
        }
        m_pFrame->GetView()->GetMap()->RequestRecalc();
        tvtest::PaintNow(pGui);
        return pGui->RenderToBitmap();
    }

    tvtest::CLocalHttpServer m_server;
    CMainFrame* m_pFrame = nullptr;
    std::filesystem::path m_outDir;
    bool m_bImages = false;
};

TEST_F(SpaceWeatherFrameTest, TheFrameHoldsTheDownloadedValues)
{
    RequestEverything();
    ASSERT_TRUE(RunUntil([this] { return EverythingArrived(); }));
    const CSpaceWeather& sw = m_pFrame->m_spaceWeather;
    COptions& o = wxGetApp().m_options;
    EXPECT_EQ(sw.m_dsd.current.nSunspots, 152);
    EXPECT_EQ(sw.m_dsd.current.nAreas, 1160);
    EXPECT_EQ(sw.m_dst.nValue, -27);
    // The default A/K source is WWV: the bulletin's A and K, and its alert.
    EXPECT_EQ(o.m_space.nGeomag0, GEOMAG_WWV);
    EXPECT_EQ(sw.m_dgd.nA, 7);
    EXPECT_EQ(sw.m_dgd.nK, 2);
    EXPECT_TRUE(o.m_scrollText.strStatus.starts_with("WWV Alert @ 2026 Dec 13 1205 UTC: Space weather"));
    EXPECT_FALSE(o.m_noaa.astrDGD.empty());
    // The aurora grid with the row copy.
    EXPECT_TRUE(m_pFrame->m_aurora.bRowCopied);
    EXPECT_EQ(m_pFrame->m_aurora.grid[CAuroraData::Index(10, 67)], tvtest::AuroraFixtureValue(10, 67));
    EXPECT_EQ(m_pFrame->m_aurora.grid[CAuroraData::Index(10, -89)], 3);
    EXPECT_TRUE(m_pFrame->GetCommands().IsEnabled(431)); // the workbook export has data now
    // The catalogue per data set and day.
    std::string strDate;
    EXPECT_TRUE(CMySettingsStore::Get().Read("SatelliteData_Amateur", strDate) ||
                CMySettingsStore::Get().Read("SatelliteData_Active", strDate));

    // Another A/K source re-parses the lines already downloaded.
    ASSERT_TRUE(m_pFrame->ExecuteCommand(32850)); // College
    ASSERT_TRUE(RunUntil([&] { return sw.m_dgd.nA == 12; }));
    EXPECT_EQ(sw.m_dgd.nK, 1);
    EXPECT_TRUE(m_pFrame->ExecuteCommand(32852)); // Planetary
    ASSERT_TRUE(RunUntil([&] { return sw.m_dgd.nA == 7; }));
    EXPECT_EQ(sw.m_dgd.nK, 2);

    // The running program draws the panel and the oval: a picture with them,
    // which differs from one without them.
    o.m_standard.bAurora = false;
    o.m_space.bEnable = false;
    const gfx::CBitmap without = RenderMap();
    o.m_standard.bAurora = true;
    o.m_space.bEnable = true;
    const gfx::CBitmap with = RenderMap();
    ASSERT_TRUE(without && with);
    const gfx::SizeU size = with.GetPixelSize();
    ASSERT_EQ(without.GetPixelSize().width, size.width);
    ASSERT_EQ(without.GetPixelSize().height, size.height);
    const std::size_t nPixels = std::size_t(size.width) * size.height;
    int nChanged = 0;
    for (std::size_t i = 0; i < nPixels; ++i)
        nChanged += with.Pixels()[i] != without.Pixels()[i] ? 1 : 0;
    EXPECT_GT(nChanged, 2000);
    WriteFileAtomic(m_outDir / "space_weather_and_aurora_window.png", gfx::EncodePng(with));
}

TEST_F(SpaceWeatherFrameTest, TheDownloadedPrefixDatabaseReplacesTheCopyAndIsShown)
{
    const std::string strXml = "<?xml version=\"1.0\"?>\n<CountryList><Country><Active>true</Active>"
                               "<CountryName>Testland</CountryName><ArrlPrefix>TL</ArrlPrefix><Latitude>10</Latitude>"
                               "<Longitude>20</Longitude></Country></CountryList>\n";
    m_server.AddRoute("/log4om/l4ong/resources/country.xml", SHttpReply::Text(strXml));
    std::string strBox;
    g_fnPrefixDatabaseChoice = [&](wxRichMessageDialog& dlg) {
        strBox = dlg.GetCheckBoxText().utf8_string();
        return static_cast<int>(wxID_NO); // "Save as default"
    };
    std::string strMessage;
    long nStyle = 0;
    g_fnPrefixDatabaseMessage = [&](const std::string& strText, long n) {
        strMessage = strText;
        nStyle = n;
    };
    COptions& o = wxGetApp().m_options;
    o.m_standard.bPrefixes = true;
    EXPECT_TRUE(m_pFrame->ExecuteCommand(32918));
    EXPECT_EQ(strBox, "Open: " + CAppFolders::GetDataFolder().string());
    EXPECT_TRUE(RunUntil([&] { return !strMessage.empty(); }));
    g_fnPrefixDatabaseChoice = nullptr;
    g_fnPrefixDatabaseMessage = nullptr;
    EXPECT_EQ(nStyle, static_cast<long>(wxICON_WARNING)) << strMessage;
    std::string strFile;
    ASSERT_TRUE(ReadFileBytes(CAppFolders::GetDataFolder() / "country.xml", strFile));
    EXPECT_NE(strFile.find("Testland"), std::string::npos);
    EXPECT_TRUE(o.m_standard.bPrefixes);
    std::filesystem::remove(CAppFolders::GetDataFolder() / "country.xml");
}

TEST_F(SpaceWeatherFrameTest, BrokenAnswersLeaveThePreviousState)
{
    RequestEverything();
    ASSERT_TRUE(RunUntil([this] { return EverythingArrived(); }));
    const int nUpdates = m_pFrame->m_aurora.nUpdates;
    const CSpaceWeather before = m_pFrame->m_spaceWeather;

    const SHttpReply errorPage = SHttpReply::Text("<html><body>502 Bad Gateway</body></html>", 502, "Bad Gateway");
    m_server.AddRoute("/noaa/text/daily-geomagnetic-indices.txt", errorPage);
    m_server.AddRoute("/noaa/text/daily-solar-indices.txt", SHttpReply::Text("<html>maintenance</html>"));
    SHttpReply truncated = SHttpReply::Text(Fixture("spaceweather/wwv.txt"));
    truncated.nClaimedLength = 5000;
    m_server.AddRoute("/noaa/text/wwv.txt", truncated);
    m_server.AddRoute("/kyoto/dst_realtime/presentmonth/index.html", SHttpReply::Text(""));
    m_server.AddRoute("/noaa/json/ovation_aurora_latest.json", errorPage);
    const std::size_t nRequests = m_server.GetRequests().size();
    ASSERT_TRUE(m_pFrame->ExecuteCommand(318)); // space-weather "Refresh"
    m_pFrame->RequestAurora();
    ASSERT_TRUE(RunUntil([&] { return m_server.GetRequests().size() >= nRequests + 5; }));
    ASSERT_TRUE(m_pFrame->m_threadMain.WaitForQueue(tvtest::kMustComeMs));
    wxTheApp->ProcessPendingEvents(); // what the worker posted before it served the marker

    const CSpaceWeather& sw = m_pFrame->m_spaceWeather;
    EXPECT_EQ(sw.m_dsd.current.nFlux, before.m_dsd.current.nFlux);
    EXPECT_EQ(sw.m_dsd.nDays, before.m_dsd.nDays);
    EXPECT_EQ(sw.m_dst.nValue, before.m_dst.nValue);
    EXPECT_TRUE(sw.m_dst.bValid);
    EXPECT_EQ(sw.m_dgd.nA, before.m_dgd.nA);
    EXPECT_EQ(sw.m_dgd.nK, before.m_dgd.nK);
    EXPECT_EQ(sw.m_dgd.szAlert, before.m_dgd.szAlert);
    EXPECT_EQ(m_pFrame->m_aurora.nUpdates, nUpdates);
    EXPECT_TRUE(LogHas("Background> Load URL: " + m_server.Url("/noaa/text/wwv.txt") + ", error = "));
    EXPECT_TRUE(LogHas("Found end text   \"MultiPoint\", No") ||
                LogHas("Background> Load URL: " + m_server.Url("/noaa/json/ovation_aurora_latest.json")));
}

// A forecast with its markers but not one usable point, in the running
// program: the oval shown and the cache stay as they were, and the legend
// on the map says why the forecast is not updated.
TEST_F(SpaceWeatherFrameTest, AForecastWithoutPointsKeepsTheOvalAndSaysWhy)
{
    GetDownloadFailures().Clear();
    RequestEverything();
    ASSERT_TRUE(RunUntil([this] { return EverythingArrived(); }));
    const CAuroraCopy before = m_pFrame->m_aurora;
    const auto cache = CAppFolders::GetWorkFolder() / "Aurora_Latest.txt";
    std::string strCache;
    ASSERT_TRUE(ReadFileBytes(cache, strCache));
    const gfx::CBitmap good = RenderMap();
    auto* pGui = dynamic_cast<CTerravaneWndGui*>(m_pFrame->GetView()->GetMap()->GetWindow());
    ASSERT_NE(pGui, nullptr);
    const CMapRect rcGood = pGui->GetCore().m_rcLegend;

    m_server.AddRoute("/noaa/json/ovation_aurora_latest.json",
                      SHttpReply::Text("{\"Observation Time\": \"2026-12-13T12:10:00Z\", \"Forecast Time\": "
                                       "\"2026-12-13T12:55:00Z\", \"type\": \"MultiPoint\", \"coordinates\": []}"));
    const std::size_t nRequests = m_server.GetRequests().size();
    m_pFrame->RequestAurora();
    ASSERT_TRUE(RunUntil([&] { return m_server.GetRequests().size() > nRequests; }));
    ASSERT_TRUE(m_pFrame->m_threadMain.WaitForQueue(tvtest::kMustComeMs));
    wxTheApp->ProcessPendingEvents();

    EXPECT_EQ(m_pFrame->m_aurora.nUpdates, before.nUpdates);
    EXPECT_EQ(m_pFrame->m_aurora.strForecastTime, before.strForecastTime);
    EXPECT_TRUE(m_pFrame->m_aurora.grid == before.grid);
    std::string strAfter;
    ASSERT_TRUE(ReadFileBytes(cache, strAfter));
    EXPECT_EQ(strAfter, strCache);
    const std::vector<std::string> aWhy = CAuroraLayer::StatusLines(m_pFrame->m_aurora, std::time(nullptr));
    ASSERT_GE(aWhy.size(), 3u);
    EXPECT_EQ(aWhy[0], "Not updated: download failed");
    EXPECT_EQ(aWhy[2], "The forecast has no usable");
    const gfx::CBitmap kept = RenderMap();
    EXPECT_GT(pGui->GetCore().m_rcLegend.Height(), rcGood.Height() * 1.5f) << "the legend does not say why";
    WriteFileAtomic(m_outDir / "aurora_not_updated_window.png", gfx::EncodePng(kept));
    GetDownloadFailures().Clear();
}

// Hostile replies through the running program: the texts kept in the layout
// stay the good ones, and the layout the program saves loads back whole
// (no ".bad", the same texts) and stays small.
TEST_F(SpaceWeatherFrameTest, HostileRepliesKeepTheStoredTextsAndTheLayoutLoadsBack)
{
    RequestEverything();
    ASSERT_TRUE(RunUntil([this] { return EverythingArrived(); }));
    COptions& o = wxGetApp().m_options;
    ASSERT_TRUE(RunUntil([&] { return !o.m_noaa.astrWWV.empty() && !o.m_noaa.astrDSD.empty(); }));
    const auto good = o.m_noaa;
    ASSERT_FALSE(good.astrDGD.empty());

    std::string strBinary(150000, '\0');
    for (std::size_t i = 0; i < strBinary.size(); ++i)
        strBinary[i] = static_cast<char>((i * 2654435761u) >> 13);
    const std::string strDGD = Fixture("spaceweather/daily-geomagnetic-indices.txt");
    const std::string strDSD = Fixture("spaceweather/daily-solar-indices.txt");
    const std::string strWWV = Fixture("spaceweather/wwv.txt");
    SHttpReply truncated = SHttpReply::Text(strWWV.substr(0, strWWV.size() / 2));
    truncated.nClaimedLength = static_cast<long long>(strWWV.size());
    // One round per row: the geomagnetic, solar and WWV replies. The good
    // texts with rubbish around them keep only their good lines.
    const std::vector<std::array<SHttpReply, 3>> aRounds = {
        {SHttpReply::Text(strDGD + std::string(3 << 20, '\n')), SHttpReply::Gzipped("\n", 8 << 20),
         SHttpReply::Text(std::string(3999, '\n'))},
        {SHttpReply::Text(strBinary + "\n" + strDGD), SHttpReply::Gzipped(strDSD + strBinary),
         SHttpReply::Text(strBinary + "\n" + strWWV)},
        {SHttpReply::Gzipped(std::string(65536, '\0'), 4096), SHttpReply::Text("<html>maintenance</html>"), truncated},
        {SHttpReply::Text(strBinary), SHttpReply::Text(strDSD + std::string(100000, 'x') + "\n"),
         SHttpReply::Text(strWWV + std::string(1 << 20, 'x') + "\n")},
    };
    for (const auto& round : aRounds) {
        m_server.AddRoute("/noaa/text/daily-geomagnetic-indices.txt", round[0]);
        m_server.AddRoute("/noaa/text/daily-solar-indices.txt", round[1]);
        m_server.AddRoute("/noaa/text/wwv.txt", round[2]);
        const std::size_t nRequests = m_server.GetRequests().size();
        ASSERT_TRUE(m_pFrame->ExecuteCommand(318)); // space-weather "Refresh"
        ASSERT_TRUE(RunUntil([&] { return m_server.GetRequests().size() >= nRequests + 4; }));
        ASSERT_TRUE(m_pFrame->m_threadMain.WaitForQueue(tvtest::kMustComeMs));
        wxTheApp->ProcessPendingEvents(); // what the worker posted before it served the marker
        EXPECT_EQ(o.m_noaa.astrDGD, good.astrDGD);
        EXPECT_EQ(o.m_noaa.astrDSD, good.astrDSD);
        EXPECT_EQ(o.m_noaa.astrWWV, good.astrWWV);
    }

    ASSERT_GE(o.m_nLayout, 0);
    std::string strError;
    ASSERT_TRUE(o.SaveDeferred(&strError)) << strError;
    const std::filesystem::path path = COptions::GetLayoutPath(o.m_nLayout);
    EXPECT_LT(std::filesystem::file_size(path), std::uintmax_t(64) << 10);
    COptions loaded;
    ASSERT_TRUE(loaded.Load(o.m_nLayout));
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".bad"));
    EXPECT_EQ(loaded.m_noaa.astrDGD, good.astrDGD);
    EXPECT_EQ(loaded.m_noaa.astrDSD, good.astrDSD);
    EXPECT_EQ(loaded.m_noaa.astrWWV, good.astrWWV);
}

// A server that holds its line does not hold the close: the close stops the
// download itself (the server's stall would otherwise last until the
// download's own stall time-out), and every worker stops.
TEST_F(SpaceWeatherFrameTest, ClosingWithAStalledServerStopsTheDownload)
{
    SHttpReply stall = SHttpReply::Text(CMyStringArray(tvtest::AuroraForecastLines(181, false)).Join("\n"));
    stall.nStallAfterBytes = 1000;
    const std::string strPath = "/noaa/json/ovation_aurora_latest.json";
    m_server.AddRoute(strPath, stall);
    auto auroraRequests = [&] {
        const auto aRequests = m_server.GetRequests();
        return std::count_if(aRequests.begin(), aRequests.end(),
                             [&](const tvtest::SHttpRequestSeen& r) { return r.strTarget == strPath; });
    };
    const auto nBefore = auroraRequests();
    GetDownloadFailures().Clear();
    m_pFrame->RequestAurora();
    // Every aurora request from now on is answered by the stalled line.
    ASSERT_TRUE(RunUntil([&] { return auroraRequests() > nBefore && m_server.GetOpenConnections() > 0; }));
    guitest::StopProgram(); // a worker that did not stop ends this process with a failure
    m_pFrame = nullptr;
    const std::optional<SDownloadFailure> failure = GetDownloadFailures().Get(EDownload::Aurora);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->strReason, "The download was stopped because the program is closing.");
}

} // namespace

// Offline (every host a closed loopback port) the ticker, which has no
// alert to scroll, says why: no data, since when, the reason.
TEST(SpaceWeatherOfflineTest, TheTickerSaysWhyItHasNoText)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    GetDownloadFailures().Clear();
    CMySettingsStore& store = CMySettingsStore::Get();
    for (const char* pszHost : {"Host.SpaceWeather", "Host.Dst", "Host.Celestrak", "Host.AMSAT", "Host.AMSATMirror",
                                "Host.CountryDatabase"})
        store.Write(pszHost, "http://127.0.0.1:9");
    CMainFrame* pFrame = guitest::StartProgram();
    ASSERT_NE(pFrame, nullptr);
    COptions& o = wxGetApp().m_options;
    o.m_scrollText.strStatus.clear(); // no alert of an earlier run
    o.m_space.bEnable = false;
    ASSERT_TRUE(pFrame->ExecuteCommand(32849)); // "Space WX" on: the first round of requests
    auto* pScroller = dynamic_cast<CTextScrollerWnd*>(pFrame->GetView()->GetScroller());
    ASSERT_NE(pScroller, nullptr);
    auto text = [&] {
        const auto& aLines = pScroller->GetStrip().GetLines();
        return aLines.empty() ? std::string() : aLines.front();
    };
    EXPECT_TRUE(RunUntil([&] { return text().starts_with("No data: download failed since "); }))
        << "the ticker shows \"" << text() << "\"";
    EXPECT_NE(text().find(" UTC ("), std::string::npos) << text();
    EXPECT_TRUE(o.m_scrollText.strStatus.empty()) << "the reason is not kept as an alert";
    guitest::StopProgram();
    GetDownloadFailures().Clear();
}
