#pragma once
// CNTPClient: one SNTP exchange over UDP (IPv4) with a time server, and on
// request the correction of the system clock by the measured offset.
//
// Contract:
// - GetTime blocks the calling thread for the name lookup plus at most the
//   send and receive time-outs (2500 ms each by default). It never throws.
//   Each call resets every result member first; the object is not shared
//   between threads while a call runs.
// - A reply counts only when it comes from the address and port asked, is 48
//   bytes long, echoes our request's transmit timestamp as its origin
//   timestamp, and is a valid server reply (mode 4, stratum 1..15, leap
//   indicator not 3 "unsynchronised", transmit time set). Datagrams from other
//   senders and replies to other requests are ignored while the wait goes on;
//   an invalid answer from the server is refused with a status that says why.
// - A host name that does not resolve to an IPv4 address is an error; no
//   datagram is sent then.
// - The clock is changed only through the clock setter (SetClockSetter), only
//   for a good reply and only when the full 64-bit offset is under two hours.
//   The default setter calls clock_settime; tests replace it.
// - A 32-bit NTP timestamp names a moment in one of several 136-year eras
//   (era 1 starts on 7 February 2036, 06:28:16 UTC). Each one is read in the
//   era that puts it closest to the local clock, so a reply stays right
//   across the roll-over as long as the local clock is within 68 years.
#include <cstdint>
#include <functional>
#include <string>

class CNTPClient {
public:
    // Changes the system clock by nOffsetMs milliseconds; returns 0 or an
    // errno value.
    using ClockSetter = std::function<int(std::int64_t nOffsetMs)>;
    // The local clock, milliseconds since 1970 (UTC).
    using LocalClock = std::function<std::int64_t()>;

    // An offset of this size or more is never applied (two hours).
    static constexpr std::int64_t kMaxOffsetMs = 7200000;
    static constexpr int kDefaultTimeoutMs = 2500;
    static constexpr std::uint16_t kDefaultPort = 123;

    CNTPClient();

    // One exchange with strHost (a name or dotted IPv4 address) on m_nPort.
    // With bSetClock false it only measures; with true it also corrects the
    // clock when the offset is under two hours. Returns m_bOK.
    bool GetTime(const std::string& strHost, bool bSetClock);

    void SetClockSetter(ClockSetter fn) { m_fnSetClock = std::move(fn); }
    // The clock that stamps the request and the reply and picks the era of
    // the server's timestamps; the system clock by default.
    void SetLocalClock(LocalClock fn) { m_fnLocalClock = std::move(fn); }
    // The setter that moves the real system clock (clock_settime).
    static int SetSystemClock(std::int64_t nOffsetMs);

    // The server's answer read from a 48-byte reply that has passed the
    // sender, length and origin checks: its header fields, the receive (T2)
    // and transmit (T3) times in the era nearest nLocalMs, and the reason it
    // is refused (null for a good reply).
    struct SReply {
        int nLeap = 0, nVersion = 0, nMode = 0, nStratum = 0, nPoll = 0, nPrecision = 0;
        std::int64_t t2 = 0, t3 = 0;
        const char* pszRefused = nullptr;
    };
    static SReply ReadReply(const unsigned char* pReply, std::int64_t nLocalMs);

    // Conversions, public for tests. An NTP timestamp (seconds of its era
    // and a 32-bit fraction) as milliseconds since 1970, in the era that puts
    // it closest to nNearMs (the local time); the fraction divides by
    // 0xFFFFFFFF, so 0xFFFFFFFF gives 1000 ms.
    static std::int64_t NtpToMs(std::uint32_t nSeconds, std::uint32_t nFraction, std::int64_t nNearMs);
    // ((T2 - T1) + (T3 - T4)) / 2, truncated toward zero.
    static std::int64_t Offset(std::int64_t t1, std::int64_t t2, std::int64_t t3, std::int64_t t4);
    // (T4 - T1) - (T3 - T2).
    static std::int64_t Delay(std::int64_t t1, std::int64_t t2, std::int64_t t3, std::int64_t t4);
    // True when an offset may be applied: under two hours either way.
    static bool IsOffsetAllowed(std::int64_t nOffsetMs)
    {
        return nOffsetMs < kMaxOffsetMs && nOffsetMs > -kMaxOffsetMs;
    }
    // A 64-bit value shown as a 32-bit one (clamped, never wrapped).
    static std::int32_t Clamp32(std::int64_t n);

    // Results of the last exchange.
    bool m_bOK = false;
    std::int32_t m_nDelay = 0;    // round trip, ms (clamped to 32 bits)
    std::int32_t m_nOffset = 0;   // server minus local time, ms (clamped)
    std::int64_t m_nOffset64 = 0; // the same in full
    std::string m_strServer;      // host name asked
    std::string m_strIP;          // IPv4 address used, "%d.%d.%d.%d"
    std::string m_strStatus;      // status text

    // Settings: the server's UDP port and the send and receive time-outs.
    std::uint16_t m_nPort = kDefaultPort;
    int m_nTimeoutMs = kDefaultTimeoutMs;

private:
    void Trace(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));

    ClockSetter m_fnSetClock;
    LocalClock m_fnLocalClock;
};
