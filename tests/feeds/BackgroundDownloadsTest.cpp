// The Background worker's downloads against a local HTTP server: fixtures in
// today's formats and broken answers (error pages, truncated and empty bodies,
// a stall). A broken answer never reaches the frame as data, never replaces a
// good cache and leaves a log line.
#include <gtest/gtest.h>

#include <any>
#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <iostream>
#include <random>
#include <thread>

#include "astro/SatelliteDefnList.h"
#include "core/AtomicFile.h"
#include "core/Closing.h"
#include "core/DownloadFailures.h"
#include "core/GetWebPage.h"
#include "core/MessageTarget.h"
#include "core/Options.h"
#include "core/RegisteredMessages.h"
#include "core/SettingsStore.h"
#include "feeds/BackgroundDownloads.h"
#include "feeds/SpaceWeather.h"
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"
#include "support/Waits.h"
#include "tests/feeds/AuroraFixture.h"

namespace {

using tvtest::CLocalHttpServer;
using tvtest::SHttpReply;

std::string FixtureText(const std::filesystem::path& rel)
{
    std::string str;
    EXPECT_TRUE(ReadFileBytes(tvtest::DataDir() / rel, str)) << rel;
    return str;
}

// A frame that, like the real one, copies the aurora block while the worker
// waits in its send (into the message's text: the observation time).
class CTestFrame : public CQueuedMessageTarget {
public:
    bool SendMessage(CPostedMessage msg, const std::atomic<bool>* pbAbort = nullptr) override
    {
        if (const CAuroraData* const* pp = std::any_cast<const CAuroraData*>(&msg.payload)) {
            msg.strText = (*pp)->m_strObservationTime;
            msg.payload.reset();
        }
        return CQueuedMessageTarget::SendMessage(std::move(msg), pbAbort);
    }
};

class CTestHost : public IBackgroundHost {
public:
    void Log(const std::string& strText) override
    {
        std::lock_guard lock(m_cs);
        m_aLog.push_back(strText);
    }
    void Trace(const std::string& strText) override { Log("trace: " + strText); }
    IMessageTarget* GetMainWindow() override { return &m_frame; }
    const std::atomic<bool>* GetStopFlag() override { return &m_bStop; }

    bool Logged(const std::string& strPart) const
    {
        std::lock_guard lock(m_cs);
        for (const std::string& str : m_aLog)
            if (str.find(strPart) != std::string::npos) return true;
        return false;
    }

    CTestFrame m_frame;
    std::atomic<bool> m_bStop{false};
    mutable std::mutex m_cs;
    CStringArray m_aLog;
};

class BackgroundDownloadsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = tvtest::MakeTempDir("downloads");
        m_pStore = std::make_unique<CMySettingsStore>(m_dir / "Options.conf", std::chrono::milliseconds(0));
        // The local server answers as soon as the machine lets it: the
        // downloads wait for it as long as for anything that must come, not
        // the kinds' own time limits (a test of one of those sets it back).
        CBackgroundDownloads::SetTimeLimitsForTests(tvtest::kMustComeMs);
        m_pDownloads = std::make_unique<CBackgroundDownloads>(m_host, *m_pStore, m_dir);
        CBackgroundDownloads::SetTimeLimitsForTests(0);
        CDownloadSources sources = m_pDownloads->GetSources();
        const std::string strBase = m_server.Url("");
        sources.strSpaceWeather = strBase + "/noaa";
        sources.strDst = strBase + "/kyoto";
        sources.strCelestrak = strBase + "/celestrak";
        sources.strAmsat = strBase + "/amsat";
        sources.strAmsatMirror = strBase + "/mirror";
        sources.strCountryDatabase = strBase + "/log4om";
        m_pDownloads->SetSources(sources);
    }

    CStringArray PostedLines(unsigned nMsg)
    {
        auto msg = m_host.m_frame.WaitFor(tvtest::kMustCome);
        EXPECT_TRUE(msg.has_value());
        if (!msg) return {};
        EXPECT_EQ(msg->nMsg, nMsg);
        const CStringArray* p = std::any_cast<CStringArray>(&msg->payload);
        EXPECT_NE(p, nullptr);
        return p ? *p : CStringArray{};
    }

    CLocalHttpServer m_server;
    CTestHost m_host;
    std::filesystem::path m_dir;
    std::unique_ptr<CMySettingsStore> m_pStore;
    std::unique_ptr<CBackgroundDownloads> m_pDownloads;
};

TEST_F(BackgroundDownloadsTest, SourcesAreSettingsWithDefaults)
{
    const auto dir = tvtest::MakeTempDir("sources");
    CMySettingsStore store(dir / "Options.conf", std::chrono::milliseconds(0));
    store.Write("Host.Celestrak", "http://127.0.0.1:9");
    CDownloadSources sources;
    const std::string strOverride = std::getenv("TERRAVANE_DOWNLOAD_HOST");
    unsetenv("TERRAVANE_DOWNLOAD_HOST");
    sources.Read(store);
    setenv("TERRAVANE_DOWNLOAD_HOST", strOverride.c_str(), 1);
    EXPECT_EQ(sources.strCelestrak, "http://127.0.0.1:9");
    std::string str;
    EXPECT_TRUE(store.Read("Host.SpaceWeather", str));
    EXPECT_EQ(str, "https://services.swpc.noaa.gov");
    EXPECT_TRUE(store.Read("UpdateStatusURL", str));
    EXPECT_EQ(str, "");
    std::string strUrl, strFallback;
    sources.SatelliteUrls("Amateur", strUrl, strFallback);
    EXPECT_EQ(strUrl, "http://127.0.0.1:9/NORAD/elements/gp.php?GROUP=amateur&FORMAT=xml");
    EXPECT_EQ(strFallback, "");
    sources.SatelliteUrls("AMSAT", strUrl, strFallback);
    EXPECT_EQ(strUrl, "https://www.amsat.org/gpdata/current/daily-bulletin.xml");
    EXPECT_EQ(strFallback, "https://amsat.org/gpdata/current/daily-bulletin.xml");
    // With the override, hosts not in the store go to it and nothing is written.
    const auto dir2 = tvtest::MakeTempDir("sources2");
    CMySettingsStore store2(dir2 / "Options.conf", std::chrono::milliseconds(0));
    CDownloadSources overridden;
    overridden.Read(store2);
    EXPECT_EQ(overridden.strSpaceWeather, strOverride);
    EXPECT_FALSE(store2.HasValue("Host.SpaceWeather"));
    sources.SatelliteUrls("Nonsense", strUrl, strFallback);
    EXPECT_EQ(strUrl, "http://127.0.0.1:9/NORAD/elements/gp.php?GROUP=active&FORMAT=xml");
    EXPECT_EQ(sources.AuroraUrl(), "https://services.swpc.noaa.gov/json/ovation_aurora_latest.json");
}

TEST_F(BackgroundDownloadsTest, SpaceWeatherPostsTheLines)
{
    m_server.AddRoute("/noaa/text/daily-geomagnetic-indices.txt",
                      SHttpReply::Text(FixtureText("spaceweather/daily-geomagnetic-indices.txt")));
    m_server.AddRoute("/kyoto/dst_realtime/presentmonth/index.html",
                      SHttpReply::Text(FixtureText("spaceweather/dst-presentmonth.html")));
    m_pDownloads->LoadSpaceWeather(CBackgroundDownloads::ESpaceWeather::DGD);
    const CStringArray aDGD = PostedLines(tvmsg::CMainFrame::nMsgDGD);
    ASSERT_GT(aDGD.size(), 10u);
    EXPECT_TRUE(aDGD[0].starts_with(":Product: Daily Geomagnetic Data"));
    m_pDownloads->LoadSpaceWeather(CBackgroundDownloads::ESpaceWeather::DST);
    EXPECT_GT(PostedLines(tvmsg::CMainFrame::nMsgDST).size(), 10u);

    // A failed download posts no lines.
    m_pDownloads->LoadSpaceWeather(CBackgroundDownloads::ESpaceWeather::WWV); // 404
    EXPECT_TRUE(PostedLines(tvmsg::CMainFrame::nMsgWWV).empty());
}

TEST_F(BackgroundDownloadsTest, BrokenSpaceWeatherAnswersPostNoLines)
{
    SHttpReply truncated = SHttpReply::Text(FixtureText("spaceweather/daily-solar-indices.txt"));
    truncated.nClaimedLength = static_cast<long long>(truncated.strBody.size() + 500);
    const SHttpReply aBroken[] = {
        SHttpReply::Text("<html><body><h1>500 Internal Server Error</h1></body></html>", 500, "Internal Server Error"),
        SHttpReply::Text(""),
        truncated,
    };
    for (const SHttpReply& reply : aBroken) {
        m_server.AddRoute("/noaa/text/daily-solar-indices.txt", reply);
        m_pDownloads->LoadSpaceWeather(CBackgroundDownloads::ESpaceWeather::DSD);
        EXPECT_TRUE(PostedLines(tvmsg::CMainFrame::nMsgDSD).empty()) << reply.nStatus;
    }
    EXPECT_TRUE(m_host.Logged("Load URL: " + m_server.Url("/noaa/text/daily-solar-indices.txt") + ", error = "));
}

TEST_F(BackgroundDownloadsTest, AuroraCacheThenDownloadThenDownloadOnly)
{
    const std::string strForecast = CMyStringArray(tvtest::AuroraForecastLines(181, false)).Join("\n");
    // A cache from an earlier run, with another observation time.
    std::string strCached = strForecast;
    strCached.replace(strCached.find("11:55"), 5, "10:15");
    ASSERT_TRUE(WriteFileAtomic(m_dir / "Aurora_Latest.txt", strCached));
    m_server.AddRoute("/noaa/json/ovation_aurora_latest.json", SHttpReply::Text(strForecast));

    auto SentTime = [this] {
        auto msg = m_host.m_frame.Take();
        EXPECT_TRUE(msg.has_value());
        if (!msg) return std::string();
        EXPECT_EQ(msg->nMsg, tvmsg::CMainFrame::nMsgAurora);
        return msg->strText;
    };
    m_pDownloads->LoadAurora();
    EXPECT_EQ(m_host.m_frame.Count(), 2u);
    EXPECT_EQ(SentTime(), "2026-12-13T10:15:00Z");
    EXPECT_EQ(SentTime(), "2026-12-13T11:55:00Z");
    std::string strNewCache;
    ASSERT_TRUE(ReadFileBytes(m_dir / "Aurora_Latest.txt", strNewCache));
    EXPECT_NE(strNewCache.find("11:55"), std::string::npos);

    m_pDownloads->LoadAurora();
    EXPECT_EQ(m_host.m_frame.Count(), 1u);
    EXPECT_EQ(SentTime(), "2026-12-13T11:55:00Z");

    // A broken forecast sends nothing and keeps the good cache.
    m_server.AddRoute("/noaa/json/ovation_aurora_latest.json",
                      SHttpReply::Text("<html>Service Unavailable</html>", 200));
    m_pDownloads->LoadAurora();
    EXPECT_EQ(m_host.m_frame.Count(), 0u);
    EXPECT_TRUE(m_host.Logged("Found end text   \"MultiPoint\", No"));
    std::string strAfter;
    ASSERT_TRUE(ReadFileBytes(m_dir / "Aurora_Latest.txt", strAfter));
    EXPECT_EQ(strAfter, strNewCache);
}

TEST_F(BackgroundDownloadsTest, AStalledAuroraDownloadEndsWhenTheProgramCloses)
{
    SHttpReply stall = SHttpReply::Text(CMyStringArray(tvtest::AuroraForecastLines(181, false)).Join("\n"));
    stall.nStallAfterBytes = 100;
    m_server.AddRoute("/noaa/json/ovation_aurora_latest.json", stall);
    // The kind's own time-outs (no byte for 10 s, too slow for 15 s) are the
    // shared limit here (the fixture's): however long the test takes to set
    // the flag, only the flag ends the download within the wait below.
    GetDownloadFailures().Clear();
    auto done = std::async(std::launch::async, [this] { m_pDownloads->LoadAurora(); });
    // Closing once the server holds the connection.
    tvtest::WaitUntil([this] { return m_server.GetOpenConnections() > 0; });
    ASSERT_GT(m_server.GetOpenConnections(), 0);
    GetClosingFlag() = true;
    // Only the closing flag or the kind's time-outs can end it now: the
    // reason tells which did. (The wait finds a hang only.)
    const bool bEnded = done.wait_for(tvtest::kMustCome) == std::future_status::ready;
    GetClosingFlag() = false;
    ASSERT_TRUE(bEnded);
    const auto failure = GetDownloadFailures().Get(EDownload::Aurora);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->strReason, "The download was stopped because the program is closing.");
    EXPECT_EQ(m_host.m_frame.Count(), 0u);
    GetDownloadFailures().Clear();
}

class CSatelliteDownloadTest : public BackgroundDownloadsTest {
protected:
    void SetUp() override
    {
        BackgroundDownloadsTest::SetUp();
        m_pDownloads->SetSatellites(&m_catalogue, &m_main);
        m_pDownloads->GetSources().SatelliteUrls("Amateur", m_strUrl, m_strFallback);
    }
    int Count() const
    {
        std::lock_guard lock(g_csSatellites);
        return m_catalogue.GetCount();
    }
    std::size_t Requests() const { return m_server.GetRequests().size(); }

    CSatelliteDefnList m_catalogue;
    CSatelliteDefn m_main;
    std::string m_strUrl, m_strFallback;
    const std::string m_strPath = "/celestrak/NORAD/elements/gp.php?GROUP=amateur&FORMAT=xml";
};

TEST_F(CSatelliteDownloadTest, DownloadOncePerDayThenTheCache)
{
    m_server.AddRoute(m_strPath, SHttpReply::Text(FixtureText("satellites/fixture_omm.xml")));
    m_pDownloads->LoadSatelliteData(m_strUrl, "", "Amateur", CBackgroundDownloads::MODE_DEFAULT, 0);
    EXPECT_EQ(Requests(), 1u);
    ASSERT_EQ(Count(), 5);
    EXPECT_EQ(m_catalogue.GetGroup(), "Amateur");
    std::string strDate;
    EXPECT_TRUE(m_pStore->Read("SatelliteData_Amateur", strDate));
    EXPECT_EQ(strDate, CBackgroundDownloads::TodayDMY());
    EXPECT_TRUE(std::filesystem::exists(m_dir / "SatelliteDefns_Amateur_cache.xml"));

    // The same day: no network; the catalogue is rebuilt from the cache.
    {
        std::lock_guard lock(g_csSatellites);
        m_catalogue.RemoveAll();
    }
    m_pDownloads->LoadSatelliteData(m_strUrl, "", "Amateur", CBackgroundDownloads::MODE_DEFAULT, 0);
    EXPECT_EQ(Requests(), 1u);
    EXPECT_EQ(Count(), 5);
    // Reload always downloads.
    m_pDownloads->LoadSatelliteData(m_strUrl, "", "Amateur", CBackgroundDownloads::MODE_RELOAD, 0);
    EXPECT_EQ(Requests(), 2u);
    // Another day stored: downloaded again.
    m_pStore->Write("SatelliteData_Amateur", "01-01-2000");
    m_pDownloads->LoadSatelliteData(m_strUrl, "", "Amateur", CBackgroundDownloads::MODE_DEFAULT, 0);
    EXPECT_EQ(Requests(), 3u);
}

TEST_F(CSatelliteDownloadTest, TrackedSatelliteIsSelectedFromTheNewCatalogue)
{
    m_server.AddRoute(m_strPath, SHttpReply::Text(FixtureText("satellites/fixture_omm.xml")));
    int nNorad = 0;
    {
        CSatelliteDefnList list;
        ASSERT_TRUE(list.ParseOmm(FixtureText("satellites/fixture_omm.xml"), "x"));
        nNorad = std::stoi(list.GetAt(2)->m_strNoradCatId);
    }
    m_pDownloads->LoadSatelliteData(m_strUrl, "", "Amateur", CBackgroundDownloads::MODE_RELOAD, nNorad);
    std::lock_guard lock(g_csSatellites);
    EXPECT_EQ(m_main.m_strNoradCatId, std::to_string(nNorad));
}

TEST_F(CSatelliteDownloadTest, BrokenAnswersKeepTheCatalogueAndTheCache)
{
    m_server.AddRoute(m_strPath, SHttpReply::Text(FixtureText("satellites/fixture_omm.xml")));
    m_pDownloads->LoadSatelliteData(m_strUrl, "", "Amateur", CBackgroundDownloads::MODE_RELOAD, 0);
    ASSERT_EQ(Count(), 5);
    std::string strGoodCache;
    ASSERT_TRUE(ReadFileBytes(m_dir / "SatelliteDefns_Amateur_cache.xml", strGoodCache));

    const SHttpReply aBroken[] = {
        SHttpReply::Text("GP data has not updated since your last successful download of GROUP=amateur"),
        SHttpReply::Text("<html><body>Not Found</body></html>", 404, "Not Found"),
        SHttpReply::Text("<?xml version=\"1.0\"?><ndm><omm><body>"),
        SHttpReply::Text("<?xml version=\"1.0\"?><ndm></ndm>"),
        SHttpReply::Text(""),
    };
    for (const SHttpReply& reply : aBroken) {
        GetDownloadFailures().Clear();
        m_server.AddRoute(m_strPath, reply);
        m_pDownloads->LoadSatelliteData(m_strUrl, "", "Amateur", CBackgroundDownloads::MODE_RELOAD, 0);
        EXPECT_EQ(Count(), 5) << reply.strBody;
        std::string strCache;
        ASSERT_TRUE(ReadFileBytes(m_dir / "SatelliteDefns_Amateur_cache.xml", strCache));
        EXPECT_EQ(strCache, strGoodCache) << reply.strBody;
        // A reply the parser finds nothing in is a failed download; only the
        // server's "not updated" answer is not.
        const auto failure = GetDownloadFailures().Get(EDownload::Satellites);
        if (&reply == &aBroken[0]) {
            EXPECT_FALSE(failure) << reply.strBody;
        } else {
            EXPECT_TRUE(failure && !failure->strReason.empty()) << reply.strBody;
        }
    }
    GetDownloadFailures().Clear();
    EXPECT_TRUE(m_host.Logged("Not updated by the server"));
    EXPECT_TRUE(m_host.Logged("Not valid XML"));
}

TEST_F(CSatelliteDownloadTest, BrokenCacheIsRemovedAndFallbackIsTried)
{
    ASSERT_TRUE(WriteFileAtomic(m_dir / "SatelliteDefns_AMSAT_cache.xml", "<ndm><omm"));
    m_pDownloads->LoadSatelliteData("unused", "", "AMSAT", CBackgroundDownloads::MODE_CACHE_ONLY, 0);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "SatelliteDefns_AMSAT_cache.xml"));
    EXPECT_EQ(Count(), 0);
    // Cache only without a file: nothing is fetched.
    m_pDownloads->LoadSatelliteData("unused", "", "AMSAT", CBackgroundDownloads::MODE_CACHE_ONLY, 0);
    EXPECT_EQ(Requests(), 0u);

    // The first server fails, the second answers in the bulletin form.
    std::string strUrl, strFallback;
    m_pDownloads->GetSources().SatelliteUrls("AMSAT", strUrl, strFallback);
    m_server.AddRoute("/mirror/gpdata/current/daily-bulletin.xml",
                      SHttpReply::Text("<?xml version=\"1.0\"?><omm id=\"CCSDS_OMM_VERS\" version=\"2.0\"><body>"
                                       "<segment><metadata><OBJECT_NAME>AO-7</OBJECT_NAME></metadata><data>"
                                       "<meanElements><EPOCH>2024-01-01T00:00:00</EPOCH></meanElements>"
                                       "<tleParameters><NORAD_CAT_ID>7530</NORAD_CAT_ID></tleParameters></data>"
                                       "</segment></body></omm>"));
    m_pDownloads->LoadSatelliteData(strUrl, strFallback, "AMSAT", CBackgroundDownloads::MODE_DEFAULT, 0);
    EXPECT_EQ(Requests(), 2u);
    EXPECT_EQ(Count(), 1);
    EXPECT_TRUE(std::filesystem::exists(m_dir / "SatelliteDefns_AMSAT_cache.xml"));
}

TEST_F(BackgroundDownloadsTest, InstallIdentifierIsCreatedOnceThenRestored)
{
    std::array<std::uint8_t, 16> g{};
    for (int i = 0; i < 16; ++i)
        g[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 0x11);
    EXPECT_EQ(CBackgroundDownloads::FormatGuid(g), "33221100-5544-7766-8899AABBCCDDEEFF");

    m_pDownloads->LoadGuid();
    EXPECT_TRUE(m_host.Logged("  Created"));
    const std::string strFirst = m_pDownloads->GetGuidText();
    EXPECT_EQ(strFirst.size(), 35u);
    std::vector<std::uint8_t> data;
    ASSERT_TRUE(m_pStore->Read("GUID", data));
    EXPECT_EQ(data.size(), 16u);

    CBackgroundDownloads again(m_host, *m_pStore, m_dir);
    again.LoadGuid();
    EXPECT_TRUE(m_host.Logged("  Restored"));
    EXPECT_EQ(again.GetGuidText(), strFirst);

    // A stored value of the wrong length is replaced.
    m_pStore->Write("GUID", data.data(), 8);
    CBackgroundDownloads replaced(m_host, *m_pStore, m_dir);
    replaced.LoadGuid();
    EXPECT_NE(replaced.GetGuidText(), strFirst);
}

TEST_F(BackgroundDownloadsTest, UpdateCheckOncePerDayAndUrl)
{
    m_server.AddRoute("/status/TerravaneStatus.txt", SHttpReply::Text("@version=1.6.3\n@link=https://example.org/\n"));
    m_pDownloads->LoadGuid();
    const unsigned nMsg = tvmsg::Terravane::nMsgUpdate;
    const std::string strUrl = m_server.Url("/status/TerravaneStatus.txt") + "?dXNlcg==";
    m_pDownloads->CheckUpdates(strUrl, &m_host.m_frame, nMsg);
    auto msg = m_host.m_frame.Take();
    ASSERT_TRUE(msg.has_value());
    EXPECT_EQ(msg->nMsg, nMsg);
    EXPECT_EQ(msg->strText, "@version=1.6.3\n@link=https://example.org/\n");
    const auto aRequests = m_server.GetRequests();
    ASSERT_EQ(aRequests.size(), 1u);
    EXPECT_EQ(aRequests[0].strTarget, "/status/TerravaneStatus.txt"); // the query is not sent
    EXPECT_NE(aRequests[0].Header("User-Agent").find(m_pDownloads->GetGuidText()), std::string::npos);

    m_pDownloads->CheckUpdates(strUrl, &m_host.m_frame, nMsg);
    EXPECT_EQ(m_server.GetRequests().size(), 1u);
    EXPECT_TRUE(m_host.Logged("Using cached update text"));
    ASSERT_TRUE(m_host.m_frame.Take().has_value());
    // Another query: downloaded again.
    m_pDownloads->CheckUpdates(strUrl + "x", &m_host.m_frame, nMsg);
    EXPECT_EQ(m_server.GetRequests().size(), 2u);

    // No status address set: skipped with one log line, nothing fetched.
    m_pDownloads->CheckUpdates("", &m_host.m_frame, nMsg);
    EXPECT_TRUE(m_host.Logged("Update check skipped"));
    EXPECT_EQ(m_server.GetRequests().size(), 2u);
}

TEST_F(BackgroundDownloadsTest, CountryDatabaseReplacesOnlyWithAValidDownload)
{
    const auto target = m_dir / "country.xml";
    const std::string strOld = "<?xml version=\"1.0\"?><CountryList><Country/></CountryList>";
    ASSERT_TRUE(WriteFileAtomic(target, strOld));
    const unsigned nMsg = RegisterWindowMessage("CTerravaneView::nMsgCountryDatabase");
    const std::string strPath = "/log4om/l4ong/resources/country.xml";

    struct SCase {
        SHttpReply reply;
        const char* pszText;
    };
    const SCase aBroken[] = {
        {SHttpReply::Text("<html>Not Found</html>", 404, "Not Found"),
         "Prefix database cannot be downloaded, try again later"},
        {SHttpReply::Text("<?xml version=\"1.0\"?><Other/>"), "Downloaded file is not valid, try again later"},
        {SHttpReply::Text("<?xml version=\"1.0\"?><CountryList><Country>"),
         "Downloaded file is not valid, try again later"},
    };
    for (const SCase& c : aBroken) {
        m_server.AddRoute(strPath, c.reply);
        EXPECT_FALSE(m_pDownloads->LoadCountryDatabase(target, &m_host.m_frame, nMsg));
        auto msg = m_host.m_frame.Take();
        ASSERT_TRUE(msg.has_value());
        EXPECT_EQ(msg->wParam, 0);
        EXPECT_EQ(msg->strText, c.pszText);
        std::string str;
        ASSERT_TRUE(ReadFileBytes(target, str));
        EXPECT_EQ(str, strOld);
    }
    const std::string strNew = "<?xml version=\"1.0\"?>\n<CountryList><Country Name=\"New\"/></CountryList>\n";
    m_server.AddRoute(strPath, SHttpReply::Text(strNew));
    EXPECT_TRUE(m_pDownloads->LoadCountryDatabase(target, &m_host.m_frame, nMsg));
    auto msg = m_host.m_frame.Take();
    ASSERT_TRUE(msg.has_value());
    EXPECT_EQ(msg->wParam, 1);
    std::string str;
    ASSERT_TRUE(ReadFileBytes(target, str));
    EXPECT_EQ(str, strNew);
}

} // namespace

// ---------------------------------------------------------------------------
// Hostile replies: what reaches the layout, and what they cost.

namespace {

using tvtest::ResetPeak;
using tvtest::StatusKiB;

using ESpaceWeather = CBackgroundDownloads::ESpaceWeather;

struct SHostileCase {
    const char* pszName;
    ESpaceWeather eWhich;
    std::function<SHttpReply()> fnReply;
    bool bRefused; // the download fails (no lines reach the frame)
};

const char* PathOf(ESpaceWeather e)
{
    switch (e) {
    case ESpaceWeather::DGD:
        return "/noaa/text/daily-geomagnetic-indices.txt";
    case ESpaceWeather::DSD:
        return "/noaa/text/daily-solar-indices.txt";
    case ESpaceWeather::WWV:
        return "/noaa/text/wwv.txt";
    case ESpaceWeather::DST:
        break;
    }
    return "/kyoto/dst_realtime/presentmonth/index.html";
}

unsigned MessageOf(ESpaceWeather e)
{
    switch (e) {
    case ESpaceWeather::DGD:
        return tvmsg::CMainFrame::nMsgDGD;
    case ESpaceWeather::DSD:
        return tvmsg::CMainFrame::nMsgDSD;
    case ESpaceWeather::WWV:
        return tvmsg::CMainFrame::nMsgWWV;
    case ESpaceWeather::DST:
        break;
    }
    return tvmsg::CMainFrame::nMsgDST;
}

std::string RandomBytes(std::size_t n)
{
    std::mt19937 rng(37);
    std::string str(n, '\0');
    for (char& c : str)
        c = static_cast<char>(rng());
    return str;
}

} // namespace

// Each hostile reply goes through the worker to the lines the frame keeps
// (CSpaceWeather::Kept...): a refused download posts nothing, a reply the
// parser finds nothing in keeps the good text, a good text among rubbish
// keeps only its good lines, and the layout written after all of them is
// small, well-formed and reads back as written, without a ".bad" copy. The
// process's peak memory over the whole table stays small.
TEST_F(BackgroundDownloadsTest, HostileSpaceWeatherRepliesLeaveALayoutThatLoadsBack)
{
    const std::string strDGD = FixtureText("spaceweather/daily-geomagnetic-indices.txt");
    const std::string strDSD = FixtureText("spaceweather/daily-solar-indices.txt");
    const std::string strWWV = FixtureText("spaceweather/wwv.txt");
    auto Lines = [](const std::string& str) {
        CStringArray a;
        CGetWebPage::SplitLines(str, a);
        return a;
    };
    COptions options;
    options.m_noaa.astrDGD = CSpaceWeather::KeptDGD(Lines(strDGD));
    options.m_noaa.astrDSD = CSpaceWeather::KeptDSD(Lines(strDSD));
    options.m_noaa.astrWWV = CSpaceWeather::KeptWWV(Lines(strWWV));
    ASSERT_FALSE(options.m_noaa.astrDGD.empty());
    const COptions good = options;

    const std::size_t nMiB = std::size_t(1) << 20;
    const SHostileCase aCases[] = {
        {"3 MB of blank lines", ESpaceWeather::DGD, [] { return SHttpReply::Text(std::string(3 * nMiB, '\n')); }, true},
        {"8 MB of line feeds, gzip (8 KB on the wire)", ESpaceWeather::DGD,
         [] { return SHttpReply::Gzipped("\n", 8 * nMiB); }, true},
        {"1 GB of zeros, gzip (1 MB on the wire)", ESpaceWeather::DSD,
         [] { return SHttpReply::Gzipped(std::string(65536, '\0'), 16384); }, true},
        {"200 KB of blank lines", ESpaceWeather::WWV, [] { return SHttpReply::Text(std::string(200000, '\n')); }, true},
        {"4000 blank lines", ESpaceWeather::DGD, [] { return SHttpReply::Text(std::string(3999, '\n')); }, false},
        {"200 KB of binary", ESpaceWeather::DGD, [] { return SHttpReply::Text(RandomBytes(200000)); }, false},
        {"the text with 3 MB of blank lines", ESpaceWeather::DGD,
         [&] { return SHttpReply::Text(strDGD + std::string(3 * nMiB, '\n')); }, true},
        {"binary, then the text", ESpaceWeather::DGD,
         [&] { return SHttpReply::Text(RandomBytes(100000) + "\n" + strDGD); }, false},
        {"the text, then binary, gzip", ESpaceWeather::DSD,
         [&] { return SHttpReply::Gzipped(strDSD + RandomBytes(100000)); }, false},
        {"binary, then the bulletin", ESpaceWeather::WWV,
         [&] { return SHttpReply::Text(RandomBytes(100000) + "\n" + strWWV); }, false},
        {"binary, gzip", ESpaceWeather::WWV, [] { return SHttpReply::Gzipped(RandomBytes(100000)); }, false},
        {"a line of 1 MB", ESpaceWeather::WWV, [&] { return SHttpReply::Text(strWWV + std::string(nMiB, 'x') + "\n"); },
         true},
        {"truncated, length claims more", ESpaceWeather::DSD,
         [&] {
             SHttpReply r = SHttpReply::Text(strDSD.substr(0, strDSD.size() / 2));
             r.nClaimedLength = static_cast<long long>(strDSD.size());
             return r;
         },
         true},
        // libcurl passes on what a stream cut short held (here the header
        // lines): the parser's rules take nothing of it.
        {"truncated gzip stream", ESpaceWeather::DGD,
         [&] {
             SHttpReply r = SHttpReply::Gzipped(strDGD);
             r.strBody.resize(r.strBody.size() / 2);
             return r;
         },
         false},
        {"an HTML error page with status 200", ESpaceWeather::WWV,
         [] { return SHttpReply::Text("<html><body><h1>Service Unavailable</h1></body></html>"); }, false},
    };

    const long nBeforeKiB = StatusKiB("VmRSS:");
    ASSERT_TRUE(ResetPeak());
    for (const SHostileCase& c : aCases) {
        m_server.AddRoute(PathOf(c.eWhich), c.fnReply());
        m_pDownloads->LoadSpaceWeather(c.eWhich);
        const CStringArray aLines = PostedLines(MessageOf(c.eWhich));
        EXPECT_EQ(aLines.empty(), c.bRefused) << c.pszName;
        EXPECT_LE(aLines.size(),
                  CBackgroundDownloads::DefaultLimits(CBackgroundDownloads::EKind::SpaceWeather).nMaxLines);
        // What the frame's handlers keep.
        CStringArray* paStored = c.eWhich == ESpaceWeather::DGD   ? &options.m_noaa.astrDGD
                                 : c.eWhich == ESpaceWeather::DSD ? &options.m_noaa.astrDSD
                                                                  : &options.m_noaa.astrWWV;
        const CStringArray aKept = c.eWhich == ESpaceWeather::DGD   ? CSpaceWeather::KeptDGD(aLines)
                                   : c.eWhich == ESpaceWeather::DSD ? CSpaceWeather::KeptDSD(aLines)
                                                                    : CSpaceWeather::KeptWWV(aLines);
        if (!aKept.empty()) *paStored = aKept;
        const CStringArray& aGood = c.eWhich == ESpaceWeather::DGD   ? good.m_noaa.astrDGD
                                    : c.eWhich == ESpaceWeather::DSD ? good.m_noaa.astrDSD
                                                                     : good.m_noaa.astrWWV;
        EXPECT_EQ(*paStored, aGood) << c.pszName;
    }
    const long nPeakKiB = StatusKiB("VmHWM:");
    std::cout << "[ memory   ] resident before " << nBeforeKiB << " KiB, peak over the table " << nPeakKiB << " KiB (+"
              << (nPeakKiB - nBeforeKiB) << " KiB)\n";
    if (!tvtest::kUnderAddressSanitizer) {
        EXPECT_LT(nPeakKiB - nBeforeKiB, 48 * 1024);
    }
    EXPECT_TRUE(m_host.Logged("error = The download is larger than"));
    EXPECT_TRUE(m_host.Logged("error = The page has "));

    const auto path = m_dir / "Layout_0.xml";
    ASSERT_TRUE(options.SaveFile(path));
    EXPECT_LT(std::filesystem::file_size(path), std::uintmax_t(64) << 10);
    COptions loaded;
    ASSERT_TRUE(loaded.LoadFile(path));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "Layout_0.xml.bad"));
    EXPECT_EQ(loaded.m_noaa.astrDGD, good.m_noaa.astrDGD);
    EXPECT_EQ(loaded.m_noaa.astrDSD, good.m_noaa.astrDSD);
    EXPECT_EQ(loaded.m_noaa.astrWWV, good.m_noaa.astrWWV);
}

// The large kinds are bounded after decompression too: a bomb for the
// satellite elements stops at their cap, and the catalogue and cache stay.
TEST_F(CSatelliteDownloadTest, AGzipBombStopsAtTheCap)
{
    m_server.AddRoute(m_strPath, SHttpReply::Text(FixtureText("satellites/fixture_omm.xml")));
    m_pDownloads->LoadSatelliteData(m_strUrl, "", "Amateur", CBackgroundDownloads::MODE_RELOAD, 0);
    ASSERT_EQ(Count(), 5);
    // 256 MB of XML-looking text in 256 KB.
    m_server.AddRoute(m_strPath, SHttpReply::Gzipped(std::string(65536, ' '), 4096));
    const long nBeforeKiB = StatusKiB("VmRSS:");
    ASSERT_TRUE(ResetPeak());
    m_pDownloads->LoadSatelliteData(m_strUrl, "", "Amateur", CBackgroundDownloads::MODE_RELOAD, 0);
    const long nPeakKiB = StatusKiB("VmHWM:");
    std::cout << "[ memory   ] satellite bomb: resident before " << nBeforeKiB << " KiB, peak " << nPeakKiB << " KiB (+"
              << (nPeakKiB - nBeforeKiB) << " KiB)\n";
    const std::size_t nCapKiB =
        CBackgroundDownloads::DefaultLimits(CBackgroundDownloads::EKind::Satellites).nMaxBytes >> 10;
    if (!tvtest::kUnderAddressSanitizer) {
        EXPECT_LT(static_cast<std::size_t>(nPeakKiB - nBeforeKiB), nCapKiB + 16 * 1024);
    }
    EXPECT_TRUE(m_host.Logged("The download is larger than"));
    EXPECT_EQ(Count(), 5);
}

// A server that drips its text a byte at a time is cut once the transfer has
// been too slow for the kind's low-speed time, not after the total time-out.
TEST_F(BackgroundDownloadsTest, ADrippingServerIsCutAfterTheLowSpeedTime)
{
    SHttpReply drip = SHttpReply::Text(FixtureText("spaceweather/wwv.txt"));
    drip.nDripDelayMs = 100;
    m_server.AddRoute(PathOf(ESpaceWeather::WWV), drip);
    // The kind's own slow-transfer and total time-outs are what is tested;
    // the connect and the stall keep the fixture's shared limit, so that a
    // server starved by a busy machine cannot end the download first.
    SDownloadLimits limits = m_pDownloads->GetLimits(CBackgroundDownloads::EKind::SpaceWeather);
    const SDownloadLimits own = CBackgroundDownloads::DefaultLimits(CBackgroundDownloads::EKind::SpaceWeather);
    limits.nLowSpeedTimeS = own.nLowSpeedTimeS;
    limits.nTotalTimeoutMs = own.nTotalTimeoutMs;
    m_pDownloads->SetLimits(CBackgroundDownloads::EKind::SpaceWeather, limits);
    const auto tStart = std::chrono::steady_clock::now();
    m_pDownloads->LoadSpaceWeather(ESpaceWeather::WWV);
    const auto tTaken = std::chrono::steady_clock::now() - tStart;
    EXPECT_TRUE(PostedLines(tvmsg::CMainFrame::nMsgWWV).empty());
    EXPECT_GE(tTaken, std::chrono::seconds(limits.nLowSpeedTimeS - 1));
    EXPECT_LT(limits.nLowSpeedTimeS * 1000, limits.nTotalTimeoutMs);
    // Cut by the low-speed limit ("Operation too slow. Less than ... bytes/sec
    // transferred the last ... seconds"), not by the total time-out
    // ("Operation timed out after ...").
    EXPECT_TRUE(m_host.Logged("Operation too slow")) << CMyStringArray(m_host.m_aLog).Join("\n");
    EXPECT_FALSE(m_host.Logged("Operation timed out")) << CMyStringArray(m_host.m_aLog).Join("\n");
}

// Offline (every host a closed loopback port) each kind of data records why
// it has none, and since when; the next good download of a kind clears it.
TEST_F(CSatelliteDownloadTest, FailedDownloadsAreRecordedUntilTheNextSuccess)
{
    GetDownloadFailures().Clear();
    CDownloadSources closed = m_pDownloads->GetSources();
    const CDownloadSources open = closed;
    closed.strSpaceWeather = closed.strCelestrak = "http://127.0.0.1:9";
    m_pDownloads->SetSources(closed);
    const std::int64_t tBefore = std::time(nullptr);
    m_pDownloads->LoadSpaceWeather(CBackgroundDownloads::ESpaceWeather::DSD);
    EXPECT_TRUE(PostedLines(tvmsg::CMainFrame::nMsgDSD).empty());
    std::string strUrl, strFallback;
    closed.SatelliteUrls("Amateur", strUrl, strFallback);
    m_pDownloads->LoadSatelliteData(strUrl, strFallback, "Amateur", CBackgroundDownloads::MODE_DEFAULT, 0);
    m_pDownloads->LoadAurora();
    for (EDownload e : {EDownload::DSD, EDownload::Satellites, EDownload::Aurora}) {
        const auto failure = GetDownloadFailures().Get(e);
        ASSERT_TRUE(failure) << static_cast<int>(e);
        EXPECT_FALSE(failure->strReason.empty());
        EXPECT_GE(failure->tSince, tBefore);
    }
    EXPECT_FALSE(GetDownloadFailures().Get(EDownload::WWV)) << "nothing was tried";

    m_pDownloads->SetSources(open);
    m_server.AddRoute("/noaa/text/daily-solar-indices.txt",
                      SHttpReply::Text(FixtureText("spaceweather/daily-solar-indices.txt")));
    m_pDownloads->LoadSpaceWeather(CBackgroundDownloads::ESpaceWeather::DSD);
    EXPECT_FALSE(PostedLines(tvmsg::CMainFrame::nMsgDSD).empty());
    EXPECT_FALSE(GetDownloadFailures().Get(EDownload::DSD));
    EXPECT_TRUE(GetDownloadFailures().Get(EDownload::Satellites)) << "kinds are kept apart";
    GetDownloadFailures().Clear();
}

namespace {

const char* const kAuroraPath = "/noaa/json/ovation_aurora_latest.json";

std::string ForecastText(const char* pszObserved = "11:55")
{
    std::string str = CMyStringArray(tvtest::AuroraForecastLines(181, false)).Join("\n");
    str.replace(str.find("11:55"), 5, pszObserved);
    return str;
}

// A forecast's head (both markers) before its coordinates.
const std::string kForecastHead = "{\"Observation Time\": \"2026-12-13T12:10:00Z\", \"Forecast Time\": "
                                  "\"2026-12-13T12:55:00Z\", \"type\": \"MultiPoint\", \"coordinates\": ";

} // namespace

// A forecast without a single point on the grid (coordinates empty, all
// outside it, or missing) is a failed download: nothing reaches the frame, the
// good cache stays and is what the next start shows, and the failure says
// why until a good forecast comes.
TEST_F(BackgroundDownloadsTest, AForecastWithoutPointsIsAFailedDownload)
{
    GetDownloadFailures().Clear();
    m_server.AddRoute(kAuroraPath, SHttpReply::Text(ForecastText()));
    m_pDownloads->LoadAurora();
    ASSERT_EQ(m_host.m_frame.Count(), 1u);
    m_host.m_frame.Take();
    std::string strGoodCache;
    ASSERT_TRUE(ReadFileBytes(m_dir / "Aurora_Latest.txt", strGoodCache));
    EXPECT_FALSE(GetDownloadFailures().Get(EDownload::Aurora));

    for (const std::string& strBody :
         {kForecastHead + "[]}", kForecastHead + "[[360, 10, 5], [10, 91, 5], [-1, 0, 7]]}",
          std::string("{\"Observation Time\": \"x\", \"type\": \"MultiPoint\"}")}) {
        m_server.AddRoute(kAuroraPath, SHttpReply::Text(strBody));
        m_pDownloads->LoadAurora();
        EXPECT_EQ(m_host.m_frame.Count(), 0u) << strBody;
        std::string strCache;
        ASSERT_TRUE(ReadFileBytes(m_dir / "Aurora_Latest.txt", strCache));
        EXPECT_EQ(strCache, strGoodCache) << strBody;
        const auto failure = GetDownloadFailures().Get(EDownload::Aurora);
        ASSERT_TRUE(failure) << strBody;
        EXPECT_EQ(failure->strReason, "The forecast has no usable coordinates");
    }
    EXPECT_TRUE(m_host.Logged("chars, no usable coordinates"));

    // The next start shows the cache, the last good forecast.
    CBackgroundDownloads next(m_host, *m_pStore, m_dir);
    next.SetSources(m_pDownloads->GetSources());
    next.LoadAurora();
    auto msg = m_host.m_frame.Take();
    ASSERT_TRUE(msg.has_value());
    EXPECT_EQ(msg->strText, "2026-12-13T11:55:00Z");
    EXPECT_EQ(m_host.m_frame.Count(), 0u);

    // A good forecast again: shown, cached, and the failure is gone.
    m_server.AddRoute(kAuroraPath, SHttpReply::Text(ForecastText("12:25")));
    m_pDownloads->LoadAurora();
    msg = m_host.m_frame.Take();
    ASSERT_TRUE(msg.has_value());
    EXPECT_EQ(msg->strText, "2026-12-13T12:25:00Z");
    EXPECT_FALSE(GetDownloadFailures().Get(EDownload::Aurora));
    GetDownloadFailures().Clear();
}

// Forecasts of 15.7 MB (under the 16 MiB cap) shaped to blow up a parsed
// tree (nested brackets, empty objects) through the worker: refused as
// failed downloads, the worker's peak memory stays near what the text itself
// takes (the tree took over 500 MB), and the worker serves the next request.
TEST_F(BackgroundDownloadsTest, HostileForecastsAreRefusedAtLittleCost)
{
    GetDownloadFailures().Clear();
    const std::size_t nBig = 15700000;
    const std::size_t nLevels = (nBig - kForecastHead.size()) / 2;
    std::string strObjects = kForecastHead + "[";
    while (strObjects.size() < nBig)
        strObjects += "{},";
    strObjects += "{}]}";
    struct SCase {
        const char* pszName;
        std::string strBody;
        const char* pszReason;
    };
    const SCase aCases[] = {
        {"15.7 MB of nested brackets", kForecastHead + std::string(nLevels, '[') + std::string(nLevels, ']') + "}",
         "The forecast is nested too deeply"},
        {"15.7 MB of empty objects", std::move(strObjects), "The forecast has no usable coordinates"},
    };
    for (const SCase& c : aCases) {
        ASSERT_LT(c.strBody.size(), m_pDownloads->GetLimits(CBackgroundDownloads::EKind::Aurora).nMaxBytes);
        m_server.AddRoute(kAuroraPath, SHttpReply::Text(c.strBody));
        const long nBeforeKiB = StatusKiB("VmRSS:");
        ASSERT_TRUE(ResetPeak());
        m_pDownloads->LoadAurora();
        const long nPeakKiB = StatusKiB("VmHWM:");
        std::cout << "[ memory   ] " << c.pszName << ": resident before " << nBeforeKiB << " KiB, peak " << nPeakKiB
                  << " KiB (+" << (nPeakKiB - nBeforeKiB) << " KiB)\n";
        EXPECT_EQ(m_host.m_frame.Count(), 0u) << c.pszName;
        const auto failure = GetDownloadFailures().Get(EDownload::Aurora);
        ASSERT_TRUE(failure) << c.pszName;
        EXPECT_EQ(failure->strReason, c.pszReason);
        // The server's copy of the reply and the downloaded body, and what
        // the parse keeps of the text, no more.
        if (!tvtest::kUnderAddressSanitizer) {
            EXPECT_LT(static_cast<std::size_t>(nPeakKiB - nBeforeKiB), 2 * (c.strBody.size() >> 10) + 48 * 1024)
                << c.pszName;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(m_dir / "Aurora_Latest.txt"));
    m_server.AddRoute(kAuroraPath, SHttpReply::Text(ForecastText()));
    m_pDownloads->LoadAurora();
    EXPECT_EQ(m_host.m_frame.Count(), 1u);
    EXPECT_FALSE(GetDownloadFailures().Get(EDownload::Aurora));
    GetDownloadFailures().Clear();
}

// 60 MB of "<a/>" as element sets, downloaded and as today's cache at the
// start: refused by their count before any tree is built (it took 1.1 GB),
// the catalogue and the good cache stay (the broken cache is removed).
// A cache larger than a download may be is not read, and removed.
TEST_F(CSatelliteDownloadTest, ElementSetsOfMillionsOfElementsAreRefusedBeforeParsing)
{
    m_server.AddRoute(m_strPath, SHttpReply::Text(FixtureText("satellites/fixture_omm.xml")));
    m_pDownloads->LoadSatelliteData(m_strUrl, "", "Amateur", CBackgroundDownloads::MODE_RELOAD, 0);
    ASSERT_EQ(Count(), 5);
    const auto cache = m_dir / "SatelliteDefns_Amateur_cache.xml";
    std::string strGoodCache;
    ASSERT_TRUE(ReadFileBytes(cache, strGoodCache));

    std::string strHostile = "<ndm>";
    const std::size_t nElements = 15000000;
    strHostile.reserve(nElements * 4 + 16);
    for (std::size_t i = 0; i < nElements; ++i)
        strHostile += "<a/>";
    strHostile += "</ndm>";
    auto Measure = [this](const char* pszName, const std::function<void()>& fn) {
        const long nBeforeKiB = StatusKiB("VmRSS:");
        EXPECT_TRUE(ResetPeak());
        fn();
        const long nPeakKiB = StatusKiB("VmHWM:");
        std::cout << "[ memory   ] " << pszName << ": resident before " << nBeforeKiB << " KiB, peak " << nPeakKiB
                  << " KiB (+" << (nPeakKiB - nBeforeKiB) << " KiB)\n";
        EXPECT_EQ(Count(), 5) << pszName;
        return static_cast<std::size_t>(nPeakKiB - nBeforeKiB);
    };
    m_server.AddRoute(m_strPath, SHttpReply::Text(strHostile));
    const std::size_t nDownloadKiB = Measure("60 MB of <a/> downloaded", [this] {
        m_pDownloads->LoadSatelliteData(m_strUrl, "", "Amateur", CBackgroundDownloads::MODE_RELOAD, 0);
    });
    std::string strCache;
    ASSERT_TRUE(ReadFileBytes(cache, strCache));
    EXPECT_EQ(strCache, strGoodCache);
    EXPECT_TRUE(m_host.Logged("  Not valid XML: more than 2000000 elements, texts and attributes"));

    ASSERT_TRUE(WriteFileAtomic(cache, strHostile));
    m_pStore->Write("SatelliteData_Amateur", CBackgroundDownloads::TodayDMY());
    const std::size_t nRequests = Requests();
    const std::size_t nCacheKiB = Measure("60 MB of <a/> as today's cache", [this] {
        m_pDownloads->LoadSatelliteData(m_strUrl, "", "Amateur", CBackgroundDownloads::MODE_CACHE_ONLY, 0);
    });
    EXPECT_EQ(Requests(), nRequests);
    EXPECT_FALSE(std::filesystem::exists(cache));
    if (!tvtest::kUnderAddressSanitizer) {
        // The server's copy of the reply and the downloaded body; the file.
        EXPECT_LT(nDownloadKiB, 2 * (strHostile.size() >> 10) + 96 * 1024);
        EXPECT_LT(nCacheKiB, (strHostile.size() >> 10) + 48 * 1024);
    }

    SDownloadLimits limits = m_pDownloads->GetLimits(CBackgroundDownloads::EKind::Satellites);
    limits.nMaxBytes = strGoodCache.size() - 1;
    m_pDownloads->SetLimits(CBackgroundDownloads::EKind::Satellites, limits);
    ASSERT_TRUE(WriteFileAtomic(cache, strGoodCache));
    {
        std::lock_guard lock(g_csSatellites);
        m_catalogue.RemoveAll();
    }
    m_pDownloads->LoadSatelliteData(m_strUrl, "", "Amateur", CBackgroundDownloads::MODE_CACHE_ONLY, 0);
    EXPECT_EQ(Count(), 0);
    EXPECT_FALSE(std::filesystem::exists(cache));
    EXPECT_TRUE(m_host.Logged("  Cache ...: "));
}
