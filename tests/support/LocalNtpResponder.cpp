/*
 * Answers SNTP requests on a loopback UDP port from a background thread, with replies scripted per
 * responder. The constructor binds a listening socket and a second socket used only as a different
 * source port, then starts Run. Run builds each reply from the request's transmit time and this
 * machine's clock shifted by nAheadMs, lets each script entry edit it, and sends it. The
 * destructor stops the thread before closing both sockets.
 */
#include "support/LocalNtpResponder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace tvtest {

namespace {

void WriteBE32(unsigned char* p, std::uint32_t n)
{
    p[0] = static_cast<unsigned char>(n >> 24);
    p[1] = static_cast<unsigned char>(n >> 16);
    p[2] = static_cast<unsigned char>(n >> 8);
    p[3] = static_cast<unsigned char>(n);
}

} // namespace

std::int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Example: nMs 1500 gives seconds 1 plus the 1900-to-1970 shift, and fraction 500 * 2^32 / 1000 =
// 2147483648.
void WriteNtpTimestamp(unsigned char* p, std::int64_t nMs)
{
    const std::int64_t nSec = nMs / 1000;
    WriteBE32(p, static_cast<std::uint32_t>(nSec + 2208988800LL));
    WriteBE32(p + 4, static_cast<std::uint32_t>((nMs % 1000) * 4294967296.0 / 1000.0));
}

int BindLoopbackUdp(std::uint16_t* pnPort)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    *pnPort = ntohs(a.sin_port);
    return fd;
}

CLocalNtpResponder::CLocalNtpResponder(std::int64_t nAheadMs, std::vector<SNtpReply> aReplies)
    : m_nAheadMs(nAheadMs), m_aReplies(std::move(aReplies))
{
    m_fd = BindLoopbackUdp(&m_nPort);
    std::uint16_t nOther = 0;
    m_fdSpoof = BindLoopbackUdp(&nOther);
    m_thread = std::thread([this] { Run(); });
}

CLocalNtpResponder::~CLocalNtpResponder()
{
    m_bStop = true;
    // Joining before closing keeps Run from polling a closed descriptor. The 50 ms poll timeout
    // bounds how long the join takes.
    m_thread.join();
    ::close(m_fd);
    ::close(m_fdSpoof);
}

NtpPacket CLocalNtpResponder::GetFirstRequest() const
{
    return m_nRequests > 0 ? m_firstRequest : NtpPacket{};
}

void CLocalNtpResponder::Run()
{
    while (!m_bStop) {
        pollfd pfd{m_fd, POLLIN, 0};
        if (::poll(&pfd, 1, 50) != 1) continue;
        sockaddr_in from{};
        socklen_t nFrom = sizeof from;
        unsigned char buf[128];
        const ssize_t n = ::recvfrom(m_fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &nFrom);
        if (n <= 0) continue;
        // The copy is made before the count is raised, so once GetFirstRequest sees a nonzero
        // count the packet is already there.
        if (m_nRequests == 0) m_firstRequest.assign(buf, buf + n);
        ++m_nRequests; // before the replies: the client returns once it has one
        const std::int64_t nServerMs = NowMs() + m_nAheadMs;
        for (const SNtpReply& r : m_aReplies) {
            NtpPacket p(48, 0);
            p[0] = 0x24; // leap 0, version 4, mode 4
            p[1] = 2;
            // A request shorter than 48 bytes leaves the origin field zero.
            if (n >= 48) std::memcpy(p.data() + 24, buf + 40, 8); // origin = the request's transmit time
            WriteNtpTimestamp(p.data() + 32, nServerMs);
            WriteNtpTimestamp(p.data() + 40, nServerMs);
            // The edit runs after every default field is set, so it can overwrite any of them.
            if (r.fnEdit) r.fnEdit(p);
            ::sendto(r.bSpoofed ? m_fdSpoof : m_fd, p.data(), p.size(), 0, reinterpret_cast<sockaddr*>(&from), nFrom);
        }
    }
}

} // namespace tvtest
