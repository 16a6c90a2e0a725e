/*
 * Runs one SNTP exchange and, when asked, moves the clock by the measured offset. GetTime resolves
 * the host, sends a 48-byte client request carrying a random nonce, and polls against one deadline
 * until a matching reply arrives. ReadReply then checks the header and converts the server's
 * receive and transmit stamps with NtpToMs. Offset and Delay turn the four stamps T1..T4 into the
 * results, and the clock changes only through m_fnSetClock after IsOffsetAllowed. Every failure
 * sets m_strStatus, traces it and returns false, and CSocketHolder closes the socket on each
 * return.
 */
#include "feeds/NTPClient.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <limits>
#include <random>

#include "core/AppLog.h"
#include "core/ErrorText.h"

namespace {

// Seconds from 1900, the NTP epoch, to 1970: 70 years of 365 days plus 17 leap days.
constexpr std::int64_t kNtpToUnixSeconds = 2208988800LL;
constexpr std::size_t kPacketBytes = 48;
// One era of NTP timestamps, 2^32 seconds, in milliseconds.
constexpr std::int64_t kEraMs = (std::int64_t(1) << 32) * 1000;

// Wall-clock time, so it jumps when the clock is set; it stamps traces and is the default local
// clock.
std::int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Assembles the bytes in network order whatever the host's byte order.
std::uint32_t ReadBE32(const unsigned char* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// "%d-%m-%Y %H:%M:%S.mmm" (UTC) of milliseconds since 1970, "-" for none.
std::string FormatMs(std::int64_t nMs)
{
    // Floor division, so times before 1970 still get a millisecond part of 0..999: -1 ms gives
    // nSec -1 and .999.
    const std::int64_t nSec = nMs >= 0 ? nMs / 1000 : (nMs - 999) / 1000;
    const std::time_t t = static_cast<std::time_t>(nSec);
    std::tm tmUtc{};
    // A time outside what gmtime_r can represent prints as "-".
    if (!gmtime_r(&t, &tmUtc)) return "-";
    char buf[64];
    std::strftime(buf, sizeof buf, "%d-%m-%Y %H:%M:%S", &tmUtc);
    return Format("%s.%03d", buf, static_cast<int>(nMs - nSec * 1000));
}

// Closes the socket on every path.
class CSocketHolder {
public:
    // Owns the descriptor; a negative one, from a failed socket call, is never closed.
    explicit CSocketHolder(int fd) : m_fd(fd) {}
    ~CSocketHolder()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    int Get() const { return m_fd; }
    CSocketHolder(const CSocketHolder&) = delete;
    CSocketHolder& operator=(const CSocketHolder&) = delete;

private:
    int m_fd;
};

std::string SocketErrorText(int nErrno)
{
    return CSocketError(nErrno).m_strText;
}

} // namespace

// The real clock setter and the system clock are the defaults; tests swap in their own through
// SetClockSetter and SetLocalClock.
CNTPClient::CNTPClient() : m_fnSetClock(&CNTPClient::SetSystemClock), m_fnLocalClock(&NowMs)
{
}

std::int64_t CNTPClient::NtpToMs(std::uint32_t nSeconds, std::uint32_t nFraction, std::int64_t nNearMs)
{
    // Floored, so 0x80000000 gives 500.0000001 and then 500 ms.
    const std::int64_t nMs = static_cast<std::int64_t>(std::floor(nFraction / 4294967295.0 * 1000.0));
    // Reads the stamp in era 0, where seconds below kNtpToUnixSeconds give negative times before
    // 1970.
    const std::int64_t nEra0 = (static_cast<std::int64_t>(nSeconds) - kNtpToUnixSeconds) * 1000 + nMs;
    // The whole number of eras nearest to the distance from era 0 (floor
    // division, so that halves round the same way on both sides of 1900).
    const std::int64_t nDistance = nNearMs - nEra0 + kEraMs / 2;
    // Floor of distance / era, with half an era added first, rounds to the nearest era. Seconds 0
    // near 2036-02-07 06:28:16 (2085978496000 ms) gives distance 1.5 eras, so nEras is 1 and the
    // result is 2085978496000.
    const std::int64_t nEras = nDistance / kEraMs - (nDistance % kEraMs < 0 ? 1 : 0);
    return nEra0 + nEras * kEraMs;
}

std::int64_t CNTPClient::Offset(std::int64_t t1, std::int64_t t2, std::int64_t t3, std::int64_t t4)
{
    // Positive when the server is ahead. A sum of -3 gives -1, not -2.
    return ((t2 - t1) + (t3 - t4)) / 2; // C++ division truncates toward zero
}

std::int64_t CNTPClient::Delay(std::int64_t t1, std::int64_t t2, std::int64_t t3, std::int64_t t4)
{
    // The round trip minus the time the server held the request.
    return (t4 - t1) - (t3 - t2);
}

std::int32_t CNTPClient::Clamp32(std::int64_t n)
{
    if (n > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (n < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(n);
}

int CNTPClient::SetSystemClock(std::int64_t nOffsetMs)
{
    timespec ts{};
    if (clock_gettime(CLOCK_REALTIME, &ts) != 0) return errno;
    // / and % both truncate toward zero, so both parts carry the offset's sign. With tv_nsec 0.2 s
    // and -1500 ms, nNs is -0.3 s and nSec drops 1; the correction below makes it 0.7 s with nSec
    // 2 lower.
    std::int64_t nNs = static_cast<std::int64_t>(ts.tv_nsec) + (nOffsetMs % 1000) * 1000000;
    std::int64_t nSec = static_cast<std::int64_t>(ts.tv_sec) + nOffsetMs / 1000;
    if (nNs < 0) {
        nNs += 1000000000;
        --nSec;
    } else if (nNs >= 1000000000) {
        nNs -= 1000000000;
        ++nSec;
    }
    ts.tv_sec = static_cast<time_t>(nSec);
    ts.tv_nsec = static_cast<long>(nNs);
    if (clock_settime(CLOCK_REALTIME, &ts) != 0) return errno;
    return 0;
}

CNTPClient::SReply CNTPClient::ReadReply(const unsigned char* pReply, std::int64_t nLocalMs)
{
    SReply answer;
    // Byte 0 packs the leap indicator (2 bits), version (3 bits) and mode (3 bits).
    answer.nLeap = pReply[0] >> 6;
    answer.nVersion = (pReply[0] >> 3) & 7;
    answer.nMode = pReply[0] & 7;
    answer.nStratum = pReply[1];
    answer.nPoll = pReply[2];
    answer.nPrecision = pReply[3];
    // Bytes 32, 40 and 24 hold the receive, transmit and origin stamps, each 8 bytes. The transmit
    // seconds are read first because the checks below need them.
    const std::uint32_t nTxSeconds = ReadBE32(pReply + 40);
    // The first failing check names the refusal, so a mode-4 reply with stratum 0 reports stratum
    // 0.
    if (answer.nMode != 4)
        answer.pszRefused = "not a server reply";
    else if (answer.nStratum == 0)
        answer.pszRefused = "the server refused the request (stratum 0)";
    else if (answer.nStratum > 15)
        answer.pszRefused = "the server is not synchronised (stratum above 15)";
    else if (answer.nLeap == 3)
        answer.pszRefused = "the server is not synchronised";
    else if (nTxSeconds == 0)
        answer.pszRefused = "the reply carries no transmit time";
    if (answer.pszRefused) return answer;
    // Both stamps are placed in the era nearest the reply's arrival time, which GetTime passes as
    // T4.
    answer.t2 = NtpToMs(ReadBE32(pReply + 32), ReadBE32(pReply + 36), nLocalMs);
    answer.t3 = NtpToMs(nTxSeconds, ReadBE32(pReply + 44), nLocalMs);
    return answer;
}

void CNTPClient::Trace(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    const std::string strText = FormatV(pszFormat, args);
    va_end(args);
    const std::int64_t nNow = NowMs();
    const std::time_t t = static_cast<std::time_t>(nNow / 1000);
    std::tm tmLocal{};
    localtime_r(&t, &tmLocal);
    char buf[32];
    std::strftime(buf, sizeof buf, "%H:%M:%S", &tmLocal);
    CAppLog::Get().Trace(Format("NTP Client @ %s.%03d: %s", buf, static_cast<int>(nNow % 1000), strText.c_str()));
}

bool CNTPClient::GetTime(const std::string& strHost, bool bSetClock)
{
    m_bOK = false;
    m_nDelay = 0;
    m_nOffset = 0;
    m_nOffset64 = 0;
    m_strStatus.clear();
    m_strServer = strHost;
    m_strIP = "0.0.0.0";

    // The request: client mode, version 3, and a transmit timestamp that is
    // a random nonce the server must echo as the origin of its reply.
    unsigned char request[kPacketBytes] = {};
    // 0x1B is leap 0, version 3, mode 3 (client).
    request[0] = 0x1B;
    std::random_device rd;
    // Bytes 40..47 get two random words; the server must copy them into its origin stamp, which
    // the loop compares byte for byte, so their byte order does not matter.
    for (int i = 40; i < 48; i += 4) {
        const std::uint32_t n = rd();
        std::memcpy(request + i, &n, 4);
    }

    // The server's IPv4 address: the first IPv4 result of the lookup.
    Trace("DNS Lookup '%s'", strHost.c_str());
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* pResult = nullptr;
    const std::string strPort = std::to_string(m_nPort);
    // An empty host fails as EAI_NONAME without a lookup. AI_NUMERICSERV applies because the port
    // is a decimal string.
    const int nEai = strHost.empty() ? EAI_NONAME : getaddrinfo(strHost.c_str(), strPort.c_str(), &hints, &pResult);
    sockaddr_in server{};
    bool bFound = false;
    if (nEai == 0) {
        for (const addrinfo* p = pResult; p; p = p->ai_next) {
            // The length check keeps the memcpy within the returned address.
            if (p->ai_family == AF_INET && p->ai_addrlen >= sizeof server) {
                std::memcpy(&server, p->ai_addr, sizeof server);
                bFound = true;
                break;
            }
        }
        // Freed only after a successful lookup; pResult is left untouched otherwise.
        freeaddrinfo(pResult);
    }
    if (!bFound) {
        const std::string strWhy =
            nEai != 0 ? CSocketError::FromAddrInfo(nEai).m_strText : std::string("The name has no IPv4 address.");
        m_strStatus = Format("Looking up NTP server: %s", strWhy.c_str());
        Trace("%s", m_strStatus.c_str());
        return false;
    }
    // s_addr is in network order, so its bytes in memory order give the dotted form.
    const unsigned char* pAddr = reinterpret_cast<const unsigned char*>(&server.sin_addr.s_addr);
    m_strIP = Format("%d.%d.%d.%d", pAddr[0], pAddr[1], pAddr[2], pAddr[3]);
    Trace("    Return %s", m_strIP.c_str());

    // SOCK_CLOEXEC keeps the descriptor out of programs this process executes.
    CSocketHolder sock(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
    if (sock.Get() < 0) {
        m_strStatus = Format("Sending to NTP server: %s", SocketErrorText(errno).c_str());
        Trace("%s", m_strStatus.c_str());
        return false;
    }
    timeval tv{};
    tv.tv_sec = m_nTimeoutMs / 1000;
    tv.tv_usec = (m_nTimeoutMs % 1000) * 1000;
    setsockopt(sock.Get(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    setsockopt(sock.Get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);

    // T1 is taken after the lookup, so name resolution time stays out of the delay.
    const std::int64_t t1 = m_fnLocalClock();
    const ssize_t nSent =
        ::sendto(sock.Get(), request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&server), sizeof server);
    // A short send counts as a failure and is reported with the EMSGSIZE text.
    if (nSent != static_cast<ssize_t>(kPacketBytes)) {
        m_strStatus = Format("Sending to NTP server: %s", SocketErrorText(nSent < 0 ? errno : EMSGSIZE).c_str());
        Trace("%s", m_strStatus.c_str());
        return false;
    }
    Trace("NTP sent %d bytes", static_cast<int>(nSent));

    // Wait for the server's answer to this request until the time-out;
    // anything else that arrives meanwhile is ignored.
    unsigned char reply[kPacketBytes + 1];
    // One deadline on the steady clock, so ignored datagrams never lengthen the wait and clock
    // jumps do not move it.
    const auto tDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_nTimeoutMs);
    std::string strIgnored;
    bool bAnswered = false;
    while (!bAnswered) {
        const auto nLeft =
            std::chrono::duration_cast<std::chrono::milliseconds>(tDeadline - std::chrono::steady_clock::now()).count();
        pollfd pfd{sock.Get(), POLLIN, 0};
        // With no time left, poll is skipped and the time-out path runs.
        const int nPoll = nLeft > 0 ? ::poll(&pfd, 1, static_cast<int>(nLeft)) : 0;
        // After an interrupt the remaining time is recomputed from the deadline.
        if (nPoll < 0 && errno == EINTR) continue;
        if (nPoll <= 0) {
            const std::string strWhy = nPoll == 0 ? SocketErrorText(ETIMEDOUT) : SocketErrorText(errno);
            // The last reason a datagram was ignored is added to the time-out text.
            m_strStatus = strIgnored.empty()
                              ? Format("Reading NTP time: %s", strWhy.c_str())
                              : Format("Reading NTP time: %s (ignored: %s)", strWhy.c_str(), strIgnored.c_str());
            Trace("%s", m_strStatus.c_str());
            return false;
        }
        sockaddr_in from{};
        socklen_t nFromLen = sizeof from;
        std::memset(reply, 0, sizeof reply);
        const ssize_t nRead =
            ::recvfrom(sock.Get(), reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&from), &nFromLen);
        Trace("NTP received %d bytes", static_cast<int>(nRead));
        if (nRead < 0) {
            // After a wakeup with nothing to read, the loop goes back to the deadline check.
            if (errno == EINTR || errno == EAGAIN) continue;
            m_strStatus = Format("Reading NTP time: %s", SocketErrorText(errno).c_str());
            Trace("%s", m_strStatus.c_str());
            return false;
        }
        // Address and port are both compared in network order against the server that was asked.
        if (nFromLen < sizeof from || from.sin_family != AF_INET || from.sin_addr.s_addr != server.sin_addr.s_addr ||
            from.sin_port != server.sin_port) {
            strIgnored = "a datagram from another sender";
            continue;
        }
        if (nRead != static_cast<ssize_t>(kPacketBytes)) {
            strIgnored = Format("a reply of %d bytes", static_cast<int>(nRead));
            continue;
        }
        if (std::memcmp(reply + 24, request + 40, 8) != 0) {
            strIgnored = "a reply to another request";
            continue;
        }
        bAnswered = true;
    }
    // T4 is taken as soon as the matching reply is in, before any parsing or tracing.
    const std::int64_t t4 = m_fnLocalClock();

    const SReply answer = ReadReply(reply, t4);
    Trace("NTP recv %d bytes", static_cast<int>(kPacketBytes));
    Trace("    Leap .........: %d", answer.nLeap);
    Trace("    Version ......: %d", answer.nVersion);
    Trace("    Mode .........: %d", answer.nMode);
    Trace("    Stratum ......: %d", answer.nStratum);
    Trace("    Poll .........: %d", answer.nPoll);
    Trace("    Precision ....: %d", answer.nPrecision);
    Trace("-");
    if (answer.pszRefused) {
        m_strStatus = Format("Reading NTP time: %s", answer.pszRefused);
        Trace("%s", m_strStatus.c_str());
        return false;
    }

    const std::int64_t t2 = answer.t2;
    const std::int64_t t3 = answer.t3;
    // With T1 1000, T2 1600, T3 1610 and T4 1030, the offset is (600 + 580) / 2 = 590 ms and the
    // delay is 30 - 10 = 20 ms.
    m_nOffset64 = Offset(t1, t2, t3, t4);
    // The 32-bit copies are for display; the limit check and the setter use the full value.
    m_nOffset = Clamp32(m_nOffset64);
    m_nDelay = Clamp32(Delay(t1, t2, t3, t4));
    Trace("NTP time .........: %s", FormatMs(t3).c_str());
    Trace("Current time .....: %s", FormatMs(t4).c_str());
    Trace("Server RX time ...: %s", FormatMs(t2).c_str());
    Trace("Server TX time ...: %s", FormatMs(t3).c_str());
    Trace("Offset ...........: %lld ms", static_cast<long long>(m_nOffset64));
    Trace("Delay ............: %d ms", m_nDelay);
    Trace("-");

    if (!bSetClock) {
        m_bOK = true;
        m_strStatus = "Reading NTP time: OK";
        return true;
    }
    // The limit is tested on the 64-bit offset, not the clamped one.
    if (!IsOffsetAllowed(m_nOffset64)) {
        m_strStatus =
            Format("Setting system time: the offset of %lld ms is two hours or more; the clock is not changed",
                   static_cast<long long>(m_nOffset64));
        Trace("%s", m_strStatus.c_str());
        return false;
    }

    Trace("SetSystemTime");
    // An empty setter makes the call fail with the ENOSYS text instead of calling nothing.
    const int nError = m_fnSetClock ? m_fnSetClock(m_nOffset64) : ENOSYS;
    if (nError == 0) {
        m_bOK = true;
        m_strStatus = "Setting system time: OK";
    } else {
        m_strStatus = Format("Setting system time: %s", CWin32Error(nError).m_strText.c_str());
        if (nError == EPERM) m_strStatus += " (the program needs the CAP_SYS_TIME capability to set the clock)";
    }
    Trace("SetSystemTime ....: %s", m_strStatus.c_str());
    // True only when the setter returned 0.
    return m_bOK;
}
