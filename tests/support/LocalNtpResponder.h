#pragma once
// A scripted SNTP server on a loopback UDP port, for the SNTP client tests:
// it answers every request with the scripted replies, in order, whose clock
// runs nAheadMs ahead of this machine's. A reply starts as a good server
// reply (mode 4, stratum 2, our transmit time echoed as origin) and each
// SReply may change it or send it from another port (a spoofed source).
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace tvtest {

using NtpPacket = std::vector<unsigned char>;

struct SNtpReply {
    bool bSpoofed = false;
    std::function<void(NtpPacket&)> fnEdit;
};

// An NTP timestamp (seconds since 1900 and fraction) of milliseconds since 1970.
void WriteNtpTimestamp(unsigned char* p, std::int64_t nMs);
std::int64_t NowMs();
// A UDP socket bound to 127.0.0.1 on a free port; -1 on failure.
int BindLoopbackUdp(std::uint16_t* pnPort);

// Whether an offset measured against a server whose clock runs nAheadMs
// ahead of this machine's is right: the server read its clock somewhere
// within the round trip, so the offset is off by at most half the measured
// round-trip delay (and the rounding of millisecond timestamps), however
// long a busy machine made that trip.
inline ::testing::AssertionResult NtpOffsetMatches(std::int64_t nOffsetMs, std::int64_t nAheadMs,
                                                   std::int64_t nDelayMs)
{
    constexpr std::int64_t kRoundingMs = 5;
    const std::int64_t nError = nOffsetMs > nAheadMs ? nOffsetMs - nAheadMs : nAheadMs - nOffsetMs;
    const std::int64_t nBound = (nDelayMs > 0 ? nDelayMs / 2 : 0) + kRoundingMs;
    if (nError <= nBound) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "offset " << nOffsetMs << " ms, expected " << nAheadMs << " ms within "
                                         << nBound << " ms (round trip " << nDelayMs << " ms)";
}

class CLocalNtpResponder {
public:
    CLocalNtpResponder(std::int64_t nAheadMs, std::vector<SNtpReply> aReplies);
    ~CLocalNtpResponder();
    CLocalNtpResponder(const CLocalNtpResponder&) = delete;
    CLocalNtpResponder& operator=(const CLocalNtpResponder&) = delete;

    std::uint16_t GetPort() const { return m_nPort; }
    int GetRequestCount() const { return m_nRequests; }
    // The first request received (empty before one came).
    NtpPacket GetFirstRequest() const;

private:
    void Run();

    std::int64_t m_nAheadMs;
    std::vector<SNtpReply> m_aReplies;
    int m_fd = -1;
    int m_fdSpoof = -1;
    std::uint16_t m_nPort = 0;
    std::atomic<int> m_nRequests{0};
    std::atomic<bool> m_bStop{false};
    NtpPacket m_firstRequest;
    std::thread m_thread;
};

} // namespace tvtest
