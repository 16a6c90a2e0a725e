// The "DX Spots" worker against a real mosquitto on loopback: connect and
// subscribe, a published mix of good and bad spots, the stored total, a
// broker restart with its one reconnect, the worker's end while the library
// calls back, and the status texts.
#include <gtest/gtest.h>

#include <MQTTClient.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include <unistd.h>

#include "core/MessageTarget.h"
#include "core/MyString.h"
#include "core/SettingsStore.h"
#include "feeds/DXSpotsWorker.h"
#include "support/LocalMosquitto.h"
#include "support/Waits.h"
#include "SpotMessages.h"

using spottest::Padded;
using spottest::SSpot;
using tvtest::CLocalMosquitto;
using tvtest::WaitUntil;

namespace {

constexpr const char* kFilter = "pskr/filter/v2/20m/+/+/+/+/+/+/+";
constexpr const char* kTopic = "pskr/filter/v2/20m/FT8/DL1ABC/K1XYZ/JO31/FN42/230/291";

// The workers started from now on connect to this broker.
void PointWorkersAt(const CLocalMosquitto& broker)
{
    CMySettingsStore::Get().Write("DXSpots::BrokerHost", std::string("127.0.0.1"));
    CMySettingsStore::Get().Write("DXSpots::BrokerPort", broker.GetPort());
}

// A broker of the test's own, which the workers started from now on use.
// It answers a connect as soon as the machine lets it: the workers wait for
// that as long as for anything that must come, not the program's 4 s.
class CWithBroker : public ::testing::Test {
protected:
    CWithBroker() { CBackgroundThreadDXSpots::SetConnectTimeoutForTests(static_cast<int>(tvtest::kMustCome.count())); }
    ~CWithBroker() override { CBackgroundThreadDXSpots::SetConnectTimeoutForTests(0); }

    void SetUp() override
    {
        if (!CLocalMosquitto::Available())
            GTEST_SKIP() << "mosquitto and mosquitto_pub are needed (tools/install-deps.sh installs them)";
        ASSERT_TRUE(m_broker.Start());
        PointWorkersAt(m_broker);
    }

    CLocalMosquitto m_broker;
};

class DXSpotsMqtt : public CWithBroker {
protected:
    void SetUp() override
    {
        CWithBroker::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        m_worker.SetLogTarget(&m_log, 1);
        m_worker.SetThreadName("DX Spots");
        ASSERT_TRUE(m_worker.Start());
        m_worker.RequestLimits(2000000000, 100); // the fixtures' times are fixed
    }

    void TearDown() override
    {
        m_worker.RequestClose();
        m_worker.WaitForQueue(tvtest::kMustComeMs);
        m_worker.Stop(tvtest::kMustCome);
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
    ASSERT_TRUE(m_worker.WaitForQueue(tvtest::kMustComeMs));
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
    ASSERT_TRUE(m_worker.WaitForQueue(tvtest::kMustComeMs));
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
    ASSERT_TRUE(m_worker.WaitForQueue(tvtest::kMustComeMs));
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
    ASSERT_TRUE(m_worker.WaitForQueue(tvtest::kMustComeMs));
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
    ASSERT_TRUE(m_worker.WaitForQueue(tvtest::kMustComeMs));
    EXPECT_EQ(m_worker.GetStore().GetStoredCount(), 1);

    m_worker.RequestTopic("pskr/filter/v2/40m/+/+/+/+/+/+/+");
    ASSERT_TRUE(m_worker.WaitForQueue(tvtest::kMustComeMs));
    EXPECT_TRUE(g_bDXSpotsSubscribed);
    EXPECT_EQ(GetDXSpotsTopic(), "pskr/filter/v2/40m/+/+/+/+/+/+/+");
    EXPECT_EQ(m_worker.GetStore().GetHead(), -1);
    // A spot on the old topic no longer arrives; one on the new one does.
    const std::int64_t nAfter = g_nDXSpotsSession;
    ASSERT_TRUE(m_broker.Publish(kTopic, {SSpot().Json()}));
    ASSERT_TRUE(m_broker.Publish("pskr/filter/v2/40m/CW/G4A/K1B/IO91/FN42/223/291", {SSpot().Json()}));
    ASSERT_TRUE(WaitUntil([&] { return g_nDXSpotsSession > nAfter; }));
    ASSERT_TRUE(m_worker.WaitForQueue(tvtest::kMustComeMs));
    EXPECT_EQ(g_nDXSpotsSession, nAfter + 1);

    // Connecting while connected closes the old session first; a broker that
    // is not there leaves the session closed.
    m_broker.Stop();
    m_worker.RequestConnect("Terravane test-install", CBackgroundThreadDXSpots::GetBrokerURL(), kFilter);
    // Closing the old session unsubscribes first: when the client has not yet
    // seen the broker go, that waits out the client's own acknowledgement
    // time (10 s by default) on a busy machine, then the connect is refused.
    ASSERT_TRUE(m_worker.WaitForQueue(tvtest::kMustComeMs));
    EXPECT_FALSE(g_bDXSpotsConnected);
    EXPECT_FALSE(g_bDXSpotsSubscribed);
    const std::string strLog = Log();
    EXPECT_NE(strLog.find("Closing:"), std::string::npos);
    EXPECT_NE(strLog.find("Status = "), std::string::npos);
}

namespace {

// Ends the process with a line on stderr when the test takes no step for
// twice the shared limit: a deadlock fails the run instead of hanging it.
// Each step holds at most one wait, which has the shared limit, so a wait
// that runs out reports itself first; only a step that never returns (a
// hang) is ended here.
class CWatchdog {
public:
    explicit CWatchdog(const char* pszWhat)
        : m_thread([this, pszWhat] {
              std::unique_lock lock(m_cs);
              while (!m_bDone) {
                  const auto tEnd = m_tEnd;
                  if (m_cv.wait_until(lock, tEnd, [this, tEnd] { return m_bDone || m_tEnd != tEnd; })) continue;
                  std::fprintf(stderr, "%s took no step within %lld s: ending the process\n", pszWhat,
                               static_cast<long long>(kLimit.count()));
                  std::fflush(stderr);
                  std::_Exit(3);
              }
          })
    {
    }
    ~CWatchdog()
    {
        {
            std::lock_guard lock(m_cs);
            m_bDone = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }

    // A step starts: the time left is the whole limit again.
    void Step()
    {
        std::lock_guard lock(m_cs);
        m_tEnd = std::chrono::steady_clock::now() + kLimit;
    }

private:
    static constexpr std::chrono::seconds kLimit = 2 * tvtest::kMustCome;

    std::mutex m_cs;
    std::condition_variable m_cv;
    bool m_bDone = false;
    std::chrono::steady_clock::time_point m_tEnd = std::chrono::steady_clock::now() + kLimit;
    std::thread m_thread; // last: started once the rest is there
};

class DXSpotsWorkerEnd : public CWithBroker {
protected:
    void TearDown() override
    {
        // The trace level is the library's, for the whole process.
        MQTTClient_setTraceLevel(MQTTCLIENT_TRACE_ERROR);
    }

    // True once a log line holds the text (the lines are taken as they come).
    bool LogHas(const std::string& strText)
    {
        bool bFound = false;
        while (auto msg = m_log.Take())
            bFound = bFound || msg->strText.find(strText) != std::string::npos;
        return bFound;
    }

    CQueuedMessageTarget m_log;
};

} // namespace

// Workers end while the library calls back: spots stream in (the
// message-arrived callback, on the library's receive thread), the session is
// taken over by another client of the same id (the connection-lost callback,
// on a thread of its own) and library traces reach the process-wide trace
// callback (under the library's own log lock, on every thread that calls the
// library, the worker's end included). Some workers end with the session
// open, some as it is taken over, some while they reconnect after it. A
// callback that reaches a worker being destroyed, or a message that the
// library frees with its session while a callback still has it (or after the
// callback freed it), shows as a use of freed memory or a crash in the
// library (most often in the plain build: the library's own heap bookkeeping
// hides the second free from the address sanitizer); a lock taken in the
// wrong order shows as a hang, which the watchdog ends.
TEST_F(DXSpotsWorkerEnd, CallbacksNeverReachAWorkerThatIsEnding)
{
    // Two rounds of each of the four ends always run, more (up to kRounds)
    // while the time below lasts. That time only keeps the test short on a
    // slow machine: no check depends on it.
    constexpr int kRounds = 32;
    constexpr int kSureRounds = 8;
    const auto tMoreRounds = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    CWatchdog watchdog("DXSpotsWorkerEnd");

    // The stream: batches of spots until the rounds are over.
    std::atomic<bool> bStream{true};
    std::atomic<int> nBatches{0};
    std::thread stream([&] {
        const std::vector<std::string> astrBatch(50, SSpot().Json());
        while (bStream) {
            if (m_broker.Publish(kTopic, astrBatch)) ++nBatches;
        }
    });
    struct SEndStream {
        std::atomic<bool>& bStream;
        std::thread& stream;
        ~SEndStream()
        {
            bStream = false;
            stream.join();
        }
    } endStream{bStream, stream};

    int nRounds = 0;
    int nTakenOver = 0;
    for (int nRound = 0; nRound < kRounds && (nRound < kSureRounds || std::chrono::steady_clock::now() < tMoreRounds);
         ++nRound) {
        watchdog.Step();
        auto pWorker = std::make_unique<CBackgroundThreadDXSpots>();
        pWorker->SetLogTarget(&m_log, 1);
        pWorker->SetThreadName("DX Spots");
        pWorker->m_nReconnectDelayMs = 0;
        ASSERT_TRUE(pWorker->Start());
        const std::int64_t nBefore = g_nDXSpotsSession;
        pWorker->RequestConnect("Terravane end-test", CBackgroundThreadDXSpots::GetBrokerURL(), kFilter);
        ASSERT_TRUE(WaitUntil([] { return g_bDXSpotsSubscribed.load(); })) << "round " << nRound;
        // From here on, the library's traces reach the callback too.
        MQTTClient_setTraceLevel(MQTTCLIENT_TRACE_MINIMUM);
        watchdog.Step();
        ASSERT_TRUE(WaitUntil([&] { return g_nDXSpotsSession > nBefore; })) << "round " << nRound;

        // 0: ends with the session open; 1: ends as another client of its id
        // asks the broker for the session; 2: ends as soon as the broker has
        // given it to that client, having dropped the worker's connection
        // (the library's connection-lost thread starts about then); 3: ends
        // once the loss has reached the worker (it reconnects).
        const int nMode = nRound % 4;
        int fdTakeOver = -1;
        if (nMode != 0) {
            watchdog.Step();
            fdTakeOver = m_broker.TakeOver(pWorker->GetClientId(), nMode != 1);
            EXPECT_GE(fdTakeOver, 0) << "round " << nRound;
            if (fdTakeOver >= 0) ++nTakenOver;
        }
        if (nMode == 3) {
            watchdog.Step();
            EXPECT_TRUE(WaitUntil([&] { return LogHas("Connection lost"); })) << "round " << nRound;
        }
        watchdog.Step();
        pWorker.reset(); // the end, while the library calls back
        EXPECT_TRUE(g_pDXSpotsThread == nullptr);
        if (fdTakeOver >= 0) close(fdTakeOver);
        LogHas("");
        ++nRounds;
    }
    EXPECT_GE(nRounds, 6) << "too few rounds";
    EXPECT_GT(nTakenOver, 0);
    std::printf("%d rounds, %d taken over, %d batches of spots published\n", nRounds, nTakenOver, nBatches.load());
}

TEST(DXSpotsStatus, TextsOfTheLibraryCodes)
{
    EXPECT_STREQ(CBackgroundThreadDXSpots::GetStatusText(-1), "Failure of an MQTT client operation");
    EXPECT_STREQ(CBackgroundThreadDXSpots::GetStatusText(-17), "0 length will topic on connect");
    for (int n : {-12, -13, -18, 1, 5})
        EXPECT_STREQ(CBackgroundThreadDXSpots::GetStatusText(n), "Unknown error") << n;
}
