// The "DX Spots" worker against a real mosquitto on loopback: connect and
// subscribe, a published mix of good and bad spots, the stored total, a
// broker restart with its one reconnect, and the status texts.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "core/MessageTarget.h"
#include "core/MyString.h"
#include "core/SettingsStore.h"
#include "feeds/DXSpotsWorker.h"
#include "support/LocalMosquitto.h"
#include "SpotMessages.h"

using spottest::Padded;
using spottest::SSpot;
using tvtest::CLocalMosquitto;

namespace {

constexpr const char* kFilter = "pskr/filter/v2/20m/+/+/+/+/+/+/+";
constexpr const char* kTopic = "pskr/filter/v2/20m/FT8/DL1ABC/K1XYZ/JO31/FN42/230/291";

bool WaitUntil(const std::function<bool()>& f, std::chrono::milliseconds timeout = std::chrono::seconds(60))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!f()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class DXSpotsMqtt : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!CLocalMosquitto::Available())
            GTEST_SKIP() << "mosquitto and mosquitto_pub are needed (tools/install-deps.sh installs them)";
        ASSERT_TRUE(m_broker.Start());
        CMySettingsStore::Get().Write("DXSpots::BrokerHost", std::string("127.0.0.1"));
        CMySettingsStore::Get().Write("DXSpots::BrokerPort", m_broker.GetPort());
        m_worker.SetLogTarget(&m_log, 1);
        m_worker.SetThreadName("DX Spots");
        ASSERT_TRUE(m_worker.Start());
        m_worker.RequestLimits(2000000000, 100); // the fixtures' times are fixed
    }

    void TearDown() override
    {
        m_worker.RequestClose();
        m_worker.WaitForQueue(60000);
        m_worker.Stop(std::chrono::seconds(60));
    }

    void ConnectAndWait()
    {
        m_worker.RequestConnect("Terravane test-install", CBackgroundThreadDXSpots::GetBrokerURL(), kFilter);
        ASSERT_TRUE(WaitUntil([] { return g_bDXSpotsSubscribed.load(); })) << Log();
    }

    // Every log line so far, one per line.
    std::string Log()
    {
        while (auto msg = m_log.Take())
            m_strLog += msg->strText + "\n";
        return m_strLog;
    }

    CLocalMosquitto m_broker;
    CQueuedMessageTarget m_log;
    std::string m_strLog;
    CBackgroundThreadDXSpots m_worker;
};

} // namespace

TEST_F(DXSpotsMqtt, PublishedSpotsArriveCheckedAndNewestFirst)
{
    ConnectAndWait();
    EXPECT_EQ(GetDXSpotsTopic(), kFilter);
    EXPECT_NE(Log().find("Connecting:\n  Client ID .: Terravane test-install\n  Host ......: tcp://127.0.0.1:"),
              std::string::npos);

    auto with = [](auto f) {
        SSpot s;
        f(s);
        return s.Json();
    };
    SSpot pa255;
    pa255.sc = "PA255";
    SSpot pa254;
    pa254.sc = "PA254";
    SSpot cw;
    cw.sc = "OH2CW";
    cw.md = "CW";
    const std::vector<std::string> astrMessages = {
        SSpot().Json(),                                  // 1 stored
        with([](SSpot& s) { s.strOmit = "sq"; }),        // 12 members
        with([](SSpot& s) { s.strExtra = ",\"x\":1"; }), // 14 members
        with([](SSpot& s) { s.sc = "123AB"; }),          // bad call
        with([](SSpot& s) { s.sc = "ABC1"; }),           // bad call
        with([](SSpot& s) {
            s.rc = s.sc;
            s.rl = s.sl;
        }),                 // self-spot
        Padded(pa255, 255), // too long
        Padded(pa254, 254), // 2 stored
        "not json at all",  // parse failure
        with([](SSpot& s) {
            s.sc = "dl1abc";
            s.sl = "jo31";
        }),                                        // 3 stored, hides 1
        cw.Json(),                                 // 4 stored
        with([](SSpot& s) { s.strSlJson = "0"; }), // empty square
        std::string(600, 'x'),                     // cut to 511, not JSON
    };
    const std::int64_t nSessionBefore = g_nDXSpotsSession;
    const std::int64_t nTotalBefore = g_nDXSpotsTotal;
    ASSERT_TRUE(m_broker.Publish(kTopic, astrMessages));
    ASSERT_TRUE(WaitUntil([&] {
        return g_nDXSpotsSession - nSessionBefore == static_cast<std::int64_t>(astrMessages.size());
    })) << Log();
    ASSERT_TRUE(m_worker.WaitForQueue(60000));
    EXPECT_EQ(m_worker.GetStore().GetStoredCount(), 4);

    std::vector<char> data(20 * 256);
    std::vector<char*> ap(20);
    for (int i = 0; i < 20; ++i)
        ap[i] = data.data() + i * 256;
    int nMax = 0;
    ASSERT_EQ(m_worker.GetSpots(ap.data(), 20, 256, false, &nMax), 3);
    EXPECT_EQ(nMax, 100);
    EXPECT_EQ(std::string(ap[0]), cw.Json());
    EXPECT_EQ(std::string(ap[1]), astrMessages[9]);
    EXPECT_EQ(std::string(ap[2]), astrMessages[7]);
    ASSERT_EQ(m_worker.GetSpots(ap.data(), 20, 256, true, &nMax), 1); // FT8 hidden
    EXPECT_EQ(std::string(ap[0]), cw.Json());

    const std::string strLog = Log();
    EXPECT_NE(strLog.find("Invalid sender callsign \"123AB\""), std::string::npos);
    EXPECT_NE(strLog.find("Invalid sender callsign \"ABC1\""), std::string::npos);
    EXPECT_NE(strLog.find("json parse Failed, 0 items"), std::string::npos);

    // Closing adds the handled messages to the stored total.
    m_worker.RequestClose();
    ASSERT_TRUE(m_worker.WaitForQueue(60000));
    EXPECT_FALSE(g_bDXSpotsConnected);
    EXPECT_EQ(g_nDXSpotsTotal - nTotalBefore, static_cast<std::int64_t>(astrMessages.size()));
    std::int64_t nStored = 0;
    ASSERT_TRUE(CMySettingsStore::Get().Read("DXSpotsTotal", nStored));
    EXPECT_EQ(nStored, g_nDXSpotsTotal);
}

// What a broker sends reaches the log escaped: no control character, no
// invalid UTF-8, a backslash doubled.
TEST_F(DXSpotsMqtt, RawMessageBytesAreEscapedInTheLog)
{
    ConnectAndWait();
    SSpot escaped;
    escaped.sc = "ABC\\u001b[31m"; // a JSON escape: the call holds ESC (and starts with three letters)
    const std::vector<std::string> astrMessages = {
        "\x1B]0;pwned\x07 \xFF\xFE \\ not json",
        escaped.Json(),
    };
    const std::int64_t nBefore = g_nDXSpotsSession;
    ASSERT_TRUE(m_broker.Publish(kTopic, astrMessages));
    ASSERT_TRUE(WaitUntil([&] { return g_nDXSpotsSession - nBefore == 2; })) << Log();
    ASSERT_TRUE(m_worker.WaitForQueue(60000));
    const std::string strLog = Log();
    EXPECT_NE(strLog.find("message \\x1B]0;pwned\\x07 \\xFF\\xFE \\\\ not json, json parse Failed"), std::string::npos)
        << strLog;
    EXPECT_NE(strLog.find("Invalid sender callsign \"ABC\\x1B[31m\""), std::string::npos) << strLog;
    for (const unsigned char c : strLog)
        EXPECT_TRUE(c >= 0x20 || c == '\n') << static_cast<int>(c);
    EXPECT_TRUE(IsValidUtf8(strLog));
}

TEST_F(DXSpotsMqtt, ABrokerRestartGivesOneReconnectWithTheSameClientId)
{
    // The one reconnect is made once the broker is back, however long its
    // restart takes.
    std::promise<void> brokerBack;
    std::shared_future<void> back = brokerBack.get_future().share();
    struct SRelease {
        std::promise<void>& promise;
        bool bDone = false;
        void operator()()
        {
            if (!bDone) promise.set_value();
            bDone = true;
        }
        ~SRelease() { (*this)(); } // never leaves the worker waiting
    } release{brokerBack};
    m_worker.m_fnBeforeReconnect = [back] { back.wait(); };
    ConnectAndWait();
    const std::string strClientId = m_worker.GetClientId();
    EXPECT_EQ(strClientId, "Terravane test-install-" + std::to_string(getpid()));
    Log();
    m_strLog.clear();

    m_broker.Stop();
    ASSERT_TRUE(WaitUntil([] { return !g_bDXSpotsConnected.load(); })) << Log();
    const bool bRestarted = m_broker.Start();
    release();
    ASSERT_TRUE(bRestarted);
    ASSERT_TRUE(WaitUntil([] { return g_bDXSpotsSubscribed.load(); })) << Log();
    ASSERT_TRUE(m_worker.WaitForQueue(60000));
    EXPECT_EQ(m_worker.GetClientId(), strClientId);
    const std::string strLog = Log();
    EXPECT_NE(strLog.find("Connection lost"), std::string::npos) << strLog;
    EXPECT_NE(strLog.find("  Client ID .: " + strClientId + "\n"), std::string::npos) << strLog;
    EXPECT_EQ(strLog.find("Connecting:"), strLog.rfind("Connecting:")) << "one reconnect\n" << strLog;

    // Spots flow again on the same topic.
    const std::int64_t nBefore = g_nDXSpotsSession;
    ASSERT_TRUE(m_broker.Publish(kTopic, {SSpot().Json()}));
    EXPECT_TRUE(WaitUntil([&] { return g_nDXSpotsSession > nBefore; }));
}

TEST_F(DXSpotsMqtt, ANewTopicEmptiesTheStoreAndAFailedConnectLeavesTheSessionClosed)
{
    ConnectAndWait();
    const std::int64_t nBefore = g_nDXSpotsSession;
    ASSERT_TRUE(m_broker.Publish(kTopic, {SSpot().Json()}));
    ASSERT_TRUE(WaitUntil([&] { return g_nDXSpotsSession > nBefore; }));
    ASSERT_TRUE(m_worker.WaitForQueue(60000));
    EXPECT_EQ(m_worker.GetStore().GetStoredCount(), 1);

    m_worker.RequestTopic("pskr/filter/v2/40m/+/+/+/+/+/+/+");
    ASSERT_TRUE(m_worker.WaitForQueue(60000));
    EXPECT_TRUE(g_bDXSpotsSubscribed);
    EXPECT_EQ(GetDXSpotsTopic(), "pskr/filter/v2/40m/+/+/+/+/+/+/+");
    EXPECT_EQ(m_worker.GetStore().GetHead(), -1);
    // A spot on the old topic no longer arrives; one on the new one does.
    const std::int64_t nAfter = g_nDXSpotsSession;
    ASSERT_TRUE(m_broker.Publish(kTopic, {SSpot().Json()}));
    ASSERT_TRUE(m_broker.Publish("pskr/filter/v2/40m/CW/G4A/K1B/IO91/FN42/223/291", {SSpot().Json()}));
    ASSERT_TRUE(WaitUntil([&] { return g_nDXSpotsSession > nAfter; }));
    ASSERT_TRUE(m_worker.WaitForQueue(60000));
    EXPECT_EQ(g_nDXSpotsSession, nAfter + 1);

    // Connecting while connected closes the old session first; a broker that
    // is not there leaves the session closed.
    m_broker.Stop();
    m_worker.RequestConnect("Terravane test-install", CBackgroundThreadDXSpots::GetBrokerURL(), kFilter);
    // Closing the old session unsubscribes first: when the client has not yet
    // seen the broker go, that waits out the client's own acknowledgement
    // time (10 s by default) on a busy machine, then the connect is refused.
    ASSERT_TRUE(m_worker.WaitForQueue(30000));
    EXPECT_FALSE(g_bDXSpotsConnected);
    EXPECT_FALSE(g_bDXSpotsSubscribed);
    const std::string strLog = Log();
    EXPECT_NE(strLog.find("Closing:"), std::string::npos);
    EXPECT_NE(strLog.find("Status = "), std::string::npos);
}

TEST(DXSpotsStatus, TextsOfTheLibraryCodes)
{
    EXPECT_STREQ(CBackgroundThreadDXSpots::GetStatusText(-1), "Failure of an MQTT client operation");
    EXPECT_STREQ(CBackgroundThreadDXSpots::GetStatusText(-17), "0 length will topic on connect");
    for (int n : {-12, -13, -18, 1, 5})
        EXPECT_STREQ(CBackgroundThreadDXSpots::GetStatusText(n), "Unknown error") << n;
}
