// The SNTP client against time servers on loopback: chronyd (serving its own
// clock, never controlling this machine's) and a scripted responder that
// sends bad replies. The clock setter is always replaced: no test sets the
// machine's clock.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "feeds/NTPClient.h"
#include "support/LocalNtpResponder.h"
#include "support/TestSupport.h"
#include "support/Waits.h"

extern char** environ;

namespace {

using tvtest::BindLoopbackUdp;
using tvtest::NowMs;
using Packet = tvtest::NtpPacket;
using SReply = tvtest::SNtpReply;
using CScriptedResponder = tvtest::CLocalNtpResponder;

void WriteTimestamp(unsigned char* p, std::int64_t nMs)
{
    tvtest::WriteNtpTimestamp(p, nMs);
}

// A client that asks loopback and records every call of its clock setter.
struct SClient {
    CNTPClient client;
    std::vector<std::int64_t> anSetCalls;
    int nSetterResult = 0;
    explicit SClient(std::uint16_t nPort)
    {
        client.m_nPort = nPort;
        // The answer must come: the shared limit. A test of the time-out
        // itself sets its own.
        client.m_nTimeoutMs = tvtest::kMustComeMs;
        client.SetClockSetter([this](std::int64_t n) {
            anSetCalls.push_back(n);
            return nSetterResult;
        });
    }
};

} // namespace

TEST(NTPClient, TimestampConversion)
{
    // Era 1 begins 2^32 s after 1900: 7 February 2036, 06:28:16 UTC.
    const std::int64_t kRollOverMs = 2085978496000LL;
    const std::int64_t kEraMs = 4294967296000LL;
    const std::int64_t k2026 = 1796083200000LL; // 1 December 2026
    struct {
        std::uint32_t nSec, nFrac;
        std::int64_t nNearMs, nMs;
    } const cases[] = {
        {2208988800u, 0, 0, 0},
        {2208988800u, 0xFFFFFFFFu, 0, 1000}, // the divisor is 0xFFFFFFFF
        {2208988800u, 0x80000000u, 0, 500},
        {2208988801u, 0x00418937u, 0, 1000}, // just under 1 ms
        {2208988801u, 0x00418938u, 0, 1001},
        {2208988800u, 0, k2026, 0},
        {0xFFFFFFFFu, 0, k2026, kRollOverMs - 1000},
        // Past the roll-over the count starts again; the local clock says which era.
        {0, 0, k2026, kRollOverMs},
        {0, 0, kRollOverMs - 5000, kRollOverMs},
        {10, 0, kRollOverMs - 5000, kRollOverMs + 10000},
        {0xFFFFFFF6u, 0, kRollOverMs + 5000, kRollOverMs - 10000},
        {0x12345678u, 0x80000000u, kRollOverMs + 86400000LL * 365, kRollOverMs + 0x12345678LL * 1000 + 500},
        // Before 1970 and in era -1: negative, no crash.
        {0, 0, -2208988800000LL, -2208988800000LL},
        {0xFFFFFFFFu, 0, -2208988800000LL - 5000, -2208988801000LL},
        // Far from the local clock: the nearest era, never more than half an era away.
        {0, 0, kRollOverMs + kEraMs * 3 + 1, kRollOverMs + kEraMs * 3},
    };
    for (const auto& c : cases) {
        const std::int64_t nMs = CNTPClient::NtpToMs(c.nSec, c.nFrac, c.nNearMs);
        EXPECT_EQ(nMs, c.nMs) << c.nSec << " " << c.nFrac << " near " << c.nNearMs;
        EXPECT_LE(std::abs(nMs - c.nNearMs), kEraMs / 2) << c.nSec << " near " << c.nNearMs;
    }
}

TEST(NTPClient, OffsetTruncatesTowardZeroAndDelay)
{
    EXPECT_EQ(CNTPClient::Offset(0, -3, 0, 0), -1);
    EXPECT_EQ(CNTPClient::Offset(0, 3, 0, 0), 1);
    EXPECT_EQ(CNTPClient::Offset(1000, 1510, 1520, 1040), 495);
    EXPECT_EQ(CNTPClient::Delay(1000, 1510, 1520, 1040), 30);
    // Kept in 64 bits: ten days do not wrap, and the display value is clamped.
    const std::int64_t nTenDays = 864000000LL * 10;
    EXPECT_EQ(CNTPClient::Offset(0, nTenDays, nTenDays, 0), nTenDays);
    EXPECT_EQ(CNTPClient::Clamp32(nTenDays), INT32_MAX);
    EXPECT_EQ(CNTPClient::Clamp32(-nTenDays), INT32_MIN);
}

TEST(NTPClient, TwoHourGuard)
{
    EXPECT_TRUE(CNTPClient::IsOffsetAllowed(7199999));
    EXPECT_TRUE(CNTPClient::IsOffsetAllowed(-7199999));
    EXPECT_FALSE(CNTPClient::IsOffsetAllowed(7200000));
    EXPECT_FALSE(CNTPClient::IsOffsetAllowed(-7200000));
    // A 32-bit cut of 2^32 + 5 ms would read 5 ms: the full value is refused.
    EXPECT_FALSE(CNTPClient::IsOffsetAllowed((std::int64_t(1) << 32) + 5));
}

TEST(NTPClient, GoodReplyMeasuresAndSetsThroughTheSetter)
{
    for (std::int64_t nAhead : {3000LL, -3000LL, 7199000LL, -7199000LL}) {
        {
            CScriptedResponder server(nAhead, {SReply{}});
            SClient c(server.GetPort());
            ASSERT_TRUE(c.client.GetTime("127.0.0.1", false)) << c.client.m_strStatus;
            EXPECT_EQ(c.client.m_strStatus, "Reading NTP time: OK");
            EXPECT_TRUE(tvtest::NtpOffsetMatches(c.client.m_nOffset, nAhead, c.client.m_nDelay));
            EXPECT_GE(c.client.m_nDelay, -50);
            EXPECT_EQ(c.client.m_strIP, "127.0.0.1");
            EXPECT_TRUE(c.anSetCalls.empty());
            // The request: 48 bytes, client mode version 3, a nonce as transmit time.
            const Packet request = server.GetFirstRequest();
            ASSERT_EQ(request.size(), 48u);
            EXPECT_EQ(request[0], 0x1B);
        }
        CScriptedResponder server(nAhead, {SReply{}});
        SClient c(server.GetPort());
        ASSERT_TRUE(c.client.GetTime("localhost", true)) << c.client.m_strStatus;
        EXPECT_EQ(c.client.m_strStatus, "Setting system time: OK");
        ASSERT_EQ(c.anSetCalls.size(), 1u);
        EXPECT_EQ(c.anSetCalls[0], c.client.m_nOffset64);
    }
}

TEST(NTPClient, RepliesAfterTheEraRollOverAreReadInTheLocalClocksEra)
{
    // The local clock is handed in as a shift of this machine's; the
    // responder runs nAheadMs ahead of this machine's and writes era-1
    // timestamps whose seconds have started again from 0.
    const std::int64_t kRollOverMs = 2085978496000LL; // 7 February 2036, 06:28:16 UTC
    const std::int64_t nNow = NowMs();
    struct {
        const char* pszName;
        std::int64_t nLocalMs; // where the local clock stands
        std::int64_t nServerAheadMs;
    } const cases[] = {
        {"both in era 1", kRollOverMs + 86400000LL * 330, 3000},
        {"the server just past the roll-over", kRollOverMs - 6000, 10000},
        {"the local clock just past the roll-over", kRollOverMs + 4000, -10000},
        {"both far into era 1", kRollOverMs + 86400000LL * 365 * 60, -2500},
    };
    for (const auto& c : cases) {
        const std::int64_t nShift = c.nLocalMs - nNow;
        CScriptedResponder server(nShift + c.nServerAheadMs, {SReply{}});
        SClient client(server.GetPort());
        client.client.SetLocalClock([nShift] { return NowMs() + nShift; });
        const auto tAsked = std::chrono::steady_clock::now();
        ASSERT_TRUE(client.client.GetTime("127.0.0.1", true)) << c.pszName << ": " << client.client.m_strStatus;
        const auto nCallMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - tAsked).count();
        EXPECT_EQ(client.client.m_strStatus, "Setting system time: OK") << c.pszName;
        EXPECT_TRUE(tvtest::NtpOffsetMatches(client.client.m_nOffset64, c.nServerAheadMs, client.client.m_nDelay))
            << c.pszName;
        ASSERT_EQ(client.anSetCalls.size(), 1u) << c.pszName;
        EXPECT_EQ(client.anSetCalls[0], client.client.m_nOffset64) << c.pszName;
        // A round trip, not a difference of two eras: within the call.
        EXPECT_GE(client.client.m_nDelay, -50) << c.pszName;
        EXPECT_LE(client.client.m_nDelay, nCallMs + 2) << c.pszName;
    }
}

TEST(NTPClient, OffsetOfTwoHoursOrMoreIsNotApplied)
{
    for (std::int64_t nAhead : {7201000LL, -7201000LL, 86400000LL * 60}) {
        CScriptedResponder server(nAhead, {SReply{}});
        SClient c(server.GetPort());
        EXPECT_FALSE(c.client.GetTime("127.0.0.1", true));
        EXPECT_TRUE(c.anSetCalls.empty());
        EXPECT_TRUE(tvtest::NtpOffsetMatches(c.client.m_nOffset64, nAhead, c.client.m_nDelay));
        EXPECT_NE(c.client.m_strStatus.find("two hours or more"), std::string::npos) << c.client.m_strStatus;
    }
}

TEST(NTPClient, RefusedClockChangeSaysWhichCapabilityIsNeeded)
{
    CScriptedResponder server(1000, {SReply{}});
    SClient c(server.GetPort());
    c.nSetterResult = EPERM;
    EXPECT_FALSE(c.client.GetTime("127.0.0.1", true));
    EXPECT_EQ(c.anSetCalls.size(), 1u);
    EXPECT_EQ(c.client.m_strStatus.rfind("Setting system time: ", 0), 0u) << c.client.m_strStatus;
    EXPECT_NE(c.client.m_strStatus.find("CAP_SYS_TIME"), std::string::npos) << c.client.m_strStatus;
}

TEST(NTPClient, BadRepliesAreRefusedAndNeverSetTheClock)
{
    struct {
        const char* pszName;
        std::function<void(Packet&)> fnEdit;
        const char* pszStatus;
    } const cases[] = {
        {"client mode", [](Packet& p) { p[0] = 0x23; }, "Reading NTP time: not a server reply"},
        {"broadcast mode", [](Packet& p) { p[0] = 0x25; }, "Reading NTP time: not a server reply"},
        {"kiss of death", [](Packet& p) { p[1] = 0; }, "Reading NTP time: the server refused the request (stratum 0)"},
        {"stratum 16", [](Packet& p) { p[1] = 16; },
         "Reading NTP time: the server is not synchronised (stratum above 15)"},
        {"leap 3", [](Packet& p) { p[0] = 0xE4; }, "Reading NTP time: the server is not synchronised"},
        {"no transmit time", [](Packet& p) { std::memset(p.data() + 40, 0, 8); },
         "Reading NTP time: the reply carries no transmit time"},
    };
    for (const auto& c : cases) {
        CScriptedResponder server(60000, {SReply{false, c.fnEdit}});
        SClient client(server.GetPort());
        EXPECT_FALSE(client.client.GetTime("127.0.0.1", true)) << c.pszName;
        EXPECT_EQ(client.client.m_strStatus, c.pszStatus) << c.pszName;
        EXPECT_TRUE(client.anSetCalls.empty()) << c.pszName;
    }
}

TEST(NTPClient, ForeignDatagramsAreIgnoredWhileTheRealReplyIsAwaited)
{
    // Each forged reply says the clock is a day off; the real one says 2 s.
    const auto forged = [](Packet& p) {
        WriteTimestamp(p.data() + 32, NowMs() + 86400000);
        WriteTimestamp(p.data() + 40, NowMs() + 86400000);
    };
    struct {
        const char* pszName;
        SReply bad;
    } const cases[] = {
        {"spoofed source port", SReply{true, forged}},
        {"wrong origin", SReply{false,
                                [&](Packet& p) {
                                    forged(p);
                                    p[31] ^= 0x5A;
                                }}},
        {"short reply", SReply{false, [](Packet& p) { p.resize(40); }}},
    };
    for (const auto& c : cases) {
        CScriptedResponder server(2000, {c.bad, SReply{}});
        SClient client(server.GetPort());
        ASSERT_TRUE(client.client.GetTime("127.0.0.1", true)) << c.pszName << ": " << client.client.m_strStatus;
        EXPECT_TRUE(tvtest::NtpOffsetMatches(client.client.m_nOffset, 2000, client.client.m_nDelay)) << c.pszName;
        ASSERT_EQ(client.anSetCalls.size(), 1u);
        EXPECT_EQ(client.anSetCalls[0], client.client.m_nOffset64);
    }
    // Only a forged reply: the exchange times out and says what it ignored.
    // The forged reply must come before the time-out for that: on a busy
    // machine it may not, and the exchange is made again with a longer
    // time-out until it does, the last time with the shared limit.
    CScriptedResponder server(2000, {SReply{true, forged}});
    SClient client(server.GetPort());
    bool bToldIgnored = false;
    for (int nTimeoutMs = 300;; nTimeoutMs = std::min(8 * nTimeoutMs, tvtest::kMustComeMs)) {
        client.client.m_nTimeoutMs = nTimeoutMs;
        EXPECT_FALSE(client.client.GetTime("127.0.0.1", true));
        EXPECT_EQ(client.client.m_strStatus.rfind("Reading NTP time: ", 0), 0u) << client.client.m_strStatus;
        bToldIgnored = client.client.m_strStatus.find("another sender") != std::string::npos;
        if (bToldIgnored || nTimeoutMs == tvtest::kMustComeMs) break;
    }
    EXPECT_TRUE(bToldIgnored) << client.client.m_strStatus;
    EXPECT_TRUE(client.anSetCalls.empty());
}

TEST(NTPClient, NoReplyTimesOut)
{
    std::uint16_t nPort = 0;
    const int fd = BindLoopbackUdp(&nPort); // bound, never answers
    ASSERT_GE(fd, 0);
    SClient c(nPort);
    // Nothing ever answers: the time-out (the one this test is about) runs
    // out however busy the machine is.
    c.client.m_nTimeoutMs = 200;
    EXPECT_FALSE(c.client.GetTime("127.0.0.1", false));
    EXPECT_EQ(c.client.m_strStatus, "Reading NTP time: Connection timed out.");
    EXPECT_EQ(c.client.m_nOffset, 0);
    EXPECT_EQ(c.client.m_nDelay, 0);
    ::close(fd);
}

TEST(NTPClient, NameWithoutIPv4AddressIsAnErrorNotARequestToAnyAddress)
{
    for (const char* pszHost : {"::1", ""}) {
        SClient c(9);
        EXPECT_FALSE(c.client.GetTime(pszHost, true)) << pszHost;
        EXPECT_EQ(c.client.m_strIP, "0.0.0.0");
        EXPECT_EQ(c.client.m_strStatus.rfind("Looking up NTP server: ", 0), 0u) << c.client.m_strStatus;
        EXPECT_EQ(c.client.m_strServer, pszHost);
        EXPECT_TRUE(c.anSetCalls.empty());
    }
}

namespace {

std::optional<std::filesystem::path> FindChronyd()
{
    for (const char* psz : {"/usr/sbin/chronyd", "/sbin/chronyd", "/usr/bin/chronyd"})
        if (::access(psz, X_OK) == 0) return std::filesystem::path(psz);
    return std::nullopt;
}

// chronyd on a loopback port, serving its own clock at stratum 10, with no
// control of the machine's clock (-x) and no command port.
class CChronyd {
public:
    bool Start()
    {
        const auto exe = FindChronyd();
        if (!exe) return false;
        m_dir = tvtest::MakeTempDir("chrony");
        const int fd = BindLoopbackUdp(&m_nPort); // a free port for chronyd
        ::close(fd);
        const auto conf = m_dir / "chrony.conf";
        std::ofstream(conf) << "port " << m_nPort << "\nbindaddress 127.0.0.1\ncmdport 0\nlocal stratum 10\n"
                            << "allow 127.0.0.1\npidfile " << (m_dir / "chronyd.pid").string() << "\ndriftfile "
                            << (m_dir / "drift").string() << "\n";
        std::vector<std::string> args = {exe->string(), "-x", "-d", "-f", conf.string()};
        if (::geteuid() == 0) {
            args.insert(args.end(), {"-u", "root"});
        } else {
            args.push_back("-U");
        }
        std::vector<char*> argv;
        for (auto& s : args)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string strLog = (m_dir / "chronyd.log").string();
        posix_spawn_file_actions_addopen(&actions, 1, strLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const int nErr = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        return nErr == 0;
    }
    ~CChronyd()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int nStatus = 0;
            ::waitpid(m_pid, &nStatus, 0);
        }
    }
    std::uint16_t m_nPort = 0;
    pid_t m_pid = -1;
    std::filesystem::path m_dir;
};

} // namespace

TEST(NTPClient, RealServerOnLoopback)
{
    CChronyd chronyd;
    ASSERT_TRUE(chronyd.Start()) << "chronyd is needed (tools/install-deps.sh installs chrony)";
    SClient c(chronyd.m_nPort);
    // chronyd answers once it has read its configuration: ask until it does
    // (a question it missed is asked again after a second).
    c.client.m_nTimeoutMs = 1000;
    long long nCallMs = 0;
    const bool bOK = tvtest::WaitUntil([&c, &nCallMs] {
        const auto tAsked = std::chrono::steady_clock::now();
        const bool bAnswered = c.client.GetTime("127.0.0.1", false);
        nCallMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - tAsked).count();
        return bAnswered;
    });
    ASSERT_TRUE(bOK) << c.client.m_strStatus;
    EXPECT_EQ(c.client.m_strStatus, "Reading NTP time: OK");
    // Both clocks are this machine's; the round trip lies within the call.
    EXPECT_TRUE(tvtest::NtpOffsetMatches(c.client.m_nOffset, 0, c.client.m_nDelay));
    EXPECT_GE(c.client.m_nDelay, -5);
    EXPECT_LE(c.client.m_nDelay, nCallMs + 2);

    c.client.m_nTimeoutMs = tvtest::kMustComeMs;
    ASSERT_TRUE(c.client.GetTime("127.0.0.1", true)) << c.client.m_strStatus;
    EXPECT_EQ(c.client.m_strStatus, "Setting system time: OK");
    ASSERT_EQ(c.anSetCalls.size(), 1u);
    EXPECT_EQ(c.anSetCalls[0], c.client.m_nOffset64);
}
