/*
 * Serves HTTP/1.1 on a loopback port the kernel picks. An accept thread starts one thread per
 * connection, which reads the request head, records it, takes a reply from the handler or the
 * route table, and writes it with Connection: close. A reply can claim a Content-Length that
 * differs from its body, drip its body a byte at a time, or stall after some bytes while holding
 * the connection open. m_mutex guards the routes, the handler, the recorded requests and the
 * thread list, which the test thread and the serving threads share. One byte written to the wake
 * pipe on Stop ends every poll.
 */
#include "support/LocalHttpServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

namespace tvtest {

SHttpReply SHttpReply::Text(std::string strBody, int nStatus, std::string strReason)
{
    SHttpReply r;
    r.nStatus = nStatus;
    r.strReason = std::move(strReason);
    r.strBody = std::move(strBody);
    r.aHeaders.emplace_back("Content-Type", "text/plain; charset=utf-8");
    return r;
}

SHttpReply SHttpReply::Gzipped(std::string_view strText, std::size_t nRepeat)
{
    z_stream z{};
    // Window bits 15 + 16 make zlib write a gzip wrapper rather than a zlib one.
    if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("SHttpReply::Gzipped: deflateInit2");
    std::string strOut;
    char buf[65536];
    // Runs nRepeat + 1 passes: nRepeat passes feed strText, and the last feeds nothing with
    // Z_FINISH to flush the trailer. A 1 KiB text with nRepeat 1,000,000 gives a small body that
    // inflates to about 1 GiB.
    for (std::size_t i = 0; i <= nRepeat; ++i) {
        const bool bLast = i == nRepeat;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(strText.data()));
        z.avail_in = bLast ? 0 : static_cast<uInt>(strText.size());
        // A completely filled buffer means deflate may still hold output, so it is called again.
        do {
            z.next_out = reinterpret_cast<Bytef*>(buf);
            z.avail_out = sizeof buf;
            deflate(&z, bLast ? Z_FINISH : Z_NO_FLUSH);
            strOut.append(buf, sizeof buf - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    SHttpReply r = Text(std::move(strOut));
    r.aHeaders.emplace_back("Content-Encoding", "gzip");
    return r;
}

// The reason stays "Found" whatever nStatus is given, and the reply has no body.
SHttpReply SHttpReply::Redirect(const std::string& strLocation, int nStatus)
{
    SHttpReply r;
    r.nStatus = nStatus;
    r.strReason = "Found";
    r.aHeaders.emplace_back("Location", strLocation);
    return r;
}

std::string SHttpRequestSeen::Header(const std::string& strName) const
{
    // Scans the CRLF-separated lines and matches the name case-insensitively. The colon must
    // follow the name directly, so "Host" does not match "Hostname:". Returns the first match, or
    // an empty string when there is none.
    std::size_t nPos = 0;
    while (nPos < strHeaders.size()) {
        std::size_t nEnd = strHeaders.find("\r\n", nPos);
        if (nEnd == std::string::npos) nEnd = strHeaders.size();
        const std::string strLine = strHeaders.substr(nPos, nEnd - nPos);
        // On a last line without CRLF, nEnd is the size, so nPos passes the end and the loop
        // stops.
        nPos = nEnd + 2;
        const std::size_t nColon = strLine.find(':');
        if (nColon != std::string::npos && nColon == strName.size() &&
            strncasecmp(strLine.c_str(), strName.c_str(), nColon) == 0) {
            std::size_t nStart = nColon + 1;
            while (nStart < strLine.size() && strLine[nStart] == ' ')
                ++nStart;
            return strLine.substr(nStart);
        }
    }
    return {};
}

CLocalHttpServer::CLocalHttpServer()
{
    m_fdListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fdListen < 0 || ::pipe2(m_aWake, O_CLOEXEC) != 0) throw std::runtime_error("CLocalHttpServer: socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, which getsockname then reads back.
    addr.sin_port = 0;
    socklen_t nLen = sizeof addr;
    if (::bind(m_fdListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_fdListen, 16) != 0 ||
        ::getsockname(m_fdListen, reinterpret_cast<sockaddr*>(&addr), &nLen) != 0)
        throw std::runtime_error("CLocalHttpServer: bind");
    m_nPort = ntohs(addr.sin_port);
    m_acceptor = std::thread(&CLocalHttpServer::AcceptLoop, this);
}

CLocalHttpServer::~CLocalHttpServer()
{
    Stop();
}

void CLocalHttpServer::Stop()
{
    // exchange makes a second Stop, such as the one from the destructor, return at once.
    if (m_bStop.exchange(true)) return;
    const char c = 'x';
    // The byte is never read, so the pipe stays readable and wakes the accept loop and every Serve
    // thread.
    [[maybe_unused]] const ssize_t n = ::write(m_aWake[1], &c, 1);
    if (m_acceptor.joinable()) m_acceptor.join();
    // The list is swapped out under the lock and joined outside it, because Serve threads take
    // m_mutex in ReplyFor. The acceptor has already been joined, so no thread is added after the
    // swap.
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_mutex);
        threads.swap(m_threads);
    }
    for (auto& t : threads)
        t.join();
    ::close(m_fdListen);
    ::close(m_aWake[0]);
    ::close(m_aWake[1]);
}

std::string CLocalHttpServer::Url(const std::string& strPath) const
{
    return "http://127.0.0.1:" + std::to_string(m_nPort) + strPath;
}

void CLocalHttpServer::AddRoute(const std::string& strPath, SHttpReply reply)
{
    std::lock_guard lock(m_mutex);
    m_routes[strPath] = std::move(reply);
}

void CLocalHttpServer::SetHandler(std::function<SHttpReply(const SHttpRequestSeen&)> fnHandler)
{
    std::lock_guard lock(m_mutex);
    m_fnHandler = std::move(fnHandler);
}

std::vector<SHttpRequestSeen> CLocalHttpServer::GetRequests() const
{
    std::lock_guard lock(m_mutex);
    return m_aRequests;
}

void CLocalHttpServer::AcceptLoop()
{
    while (!m_bStop) {
        pollfd fds[2] = {{m_fdListen, POLLIN, 0}, {m_aWake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
        if (m_bStop || (fds[1].revents & POLLIN)) return;
        if (fds[0].revents & POLLIN) {
            const int fd = ::accept4(m_fdListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            // Counted up here and down at the end of Serve, so the count is the number of live
            // connections.
            ++m_nOpen;
            std::lock_guard lock(m_mutex);
            m_threads.emplace_back(&CLocalHttpServer::Serve, this, fd);
        }
    }
}

SHttpReply CLocalHttpServer::ReplyFor(const SHttpRequestSeen& req)
{
    // The handler runs with m_mutex held, so requests from different connections reach it one at a
    // time.
    std::lock_guard lock(m_mutex);
    m_aRequests.push_back(req);
    if (m_fnHandler) return m_fnHandler(req);
    // An exact target wins, then the path without its query: "/a?x=1" falls back to the route
    // "/a".
    auto it = m_routes.find(req.strTarget);
    if (it == m_routes.end()) {
        const std::size_t nQuery = req.strTarget.find('?');
        if (nQuery != std::string::npos) it = m_routes.find(req.strTarget.substr(0, nQuery));
    }
    if (it != m_routes.end()) return it->second;
    return SHttpReply::Text("Not Found", 404, "Not Found");
}

bool CLocalHttpServer::SendAll(int fd, const char* p, std::size_t n)
{
    while (n > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE.
        const ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
        if (k < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

void CLocalHttpServer::Serve(int fd)
{
    // Waits up to nMs for input on the connection or for Stop(); false on stop.
    auto wait = [&](int nMs) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_aWake[0], POLLIN, 0}};
        ::poll(fds, 2, nMs);
        return !m_bStop && !(fds[1].revents & POLLIN);
    };
    std::string strIn;
    char buf[4096];
    // Polls in 100 ms slices until the head's blank line arrives, 64 KiB are read, the peer closes
    // or errors, or Stop is called. Any body bytes after the head are ignored.
    while (strIn.find("\r\n\r\n") == std::string::npos && strIn.size() < 65536) {
        if (!wait(100)) break;
        const ssize_t k = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (k == 0 || (k < 0 && errno != EAGAIN && errno != EINTR)) break;
        if (k > 0) strIn.append(buf, static_cast<std::size_t>(k));
    }
    const std::size_t nHeadEnd = strIn.find("\r\n\r\n");
    // A head that never completed, or a stop, skips the reply, and the connection is just closed.
    if (nHeadEnd != std::string::npos && !m_bStop) {
        SHttpRequestSeen req;
        const std::size_t nLineEnd = strIn.find("\r\n");
        const std::string strFirst = strIn.substr(0, nLineEnd);
        const std::size_t nSp1 = strFirst.find(' ');
        const std::size_t nSp2 = strFirst.find(' ', nSp1 + 1);
        req.strMethod = strFirst.substr(0, nSp1);
        // "GET /x?y HTTP/1.1" gives the method "GET" and the target "/x?y".
        req.strTarget = strFirst.substr(nSp1 + 1, nSp2 - nSp1 - 1);
        req.strHeaders = strIn.substr(nLineEnd + 2, nHeadEnd - nLineEnd - 2);
        const SHttpReply reply = ReplyFor(req);

        std::string strHead = "HTTP/1.1 " + std::to_string(reply.nStatus) + " " + reply.strReason + "\r\n";
        for (const auto& [strName, strValue] : reply.aHeaders)
            strHead += strName + ": " + strValue + "\r\n";
        // A nClaimedLength of 0 or more replaces the real size, for example claiming 100 for a
        // 10-byte body.
        if (reply.bContentLength)
            strHead += "Content-Length: " +
                       std::to_string(reply.nClaimedLength >= 0 ? reply.nClaimedLength
                                                                : static_cast<long long>(reply.strBody.size())) +
                       "\r\n";
        strHead += "Connection: close\r\n\r\n";
        bool bOk = SendAll(fd, strHead.data(), strHead.size());
        // nStallAfterBytes caps the bytes sent: with 5 and a 10-byte body, only 5 bytes go out.
        const std::size_t nSend = std::min(reply.nStallAfterBytes, reply.strBody.size());
        // Each byte is followed by up to nDripDelayMs of waiting. Input from the client cuts that
        // wait short.
        if (bOk && reply.nDripDelayMs > 0) {
            for (std::size_t i = 0; bOk && i < nSend; ++i) {
                bOk = SendAll(fd, reply.strBody.data() + i, 1);
                if (bOk && !wait(reply.nDripDelayMs)) bOk = false;
                // Input or hang-up from the client while dripping: see whether it left.
                if (bOk && ::recv(fd, buf, sizeof buf, MSG_DONTWAIT | MSG_PEEK) == 0) bOk = false;
            }
        } else if (bOk) {
            bOk = SendAll(fd, reply.strBody.data(), nSend);
        }
        // A stall keeps the connection open, reading and dropping input, until the client closes,
        // an error occurs, or Stop is called.
        if (bOk && reply.nStallAfterBytes != std::string::npos) {
            // Hold the line until the client gives up or the server stops.
            while (wait(50)) {
                const ssize_t k = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
                if (k == 0 || (k < 0 && errno != EAGAIN && errno != EINTR)) break;
            }
        }
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    --m_nOpen;
}

} // namespace tvtest
