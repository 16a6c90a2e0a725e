/*
 * Drives many raw clients of a Unix socket server and records the first answer byte of each. Open
 * connects the clients one after another and optionally waits for each answer. ReadAnswer stores a
 * byte, kClosed or nothing in the client's entry. The later calls filter m_aClients by that stored
 * answer, so Count, CountClosedAfter, CloseOne and StartTalking all act on the groups that earlier
 * reads formed. The talker thread gets its own copy of the descriptors, and BytesBack is read
 * through an atomic. ProcessCpuSeconds parses /proc/<pid>/stat.
 */
#include "support/RawDDEClients.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace tvtest {

namespace {
using Clock = std::chrono::steady_clock;
}

CRawDDEClients::~CRawDDEClients()
{
    StopTalking();
    for (const SClient& c : m_aClients)
        if (c.fd >= 0) ::close(c.fd);
}

int CRawDDEClients::Open(int nCount, const std::string& strConnect, std::chrono::milliseconds waitEach,
                         std::chrono::milliseconds tConnect, const std::function<bool()>& fnStopWaiting)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The zeroed address keeps the last byte of sun_path as a terminator. A longer path is cut
    // short.
    std::strncpy(addr.sun_path, m_socket.c_str(), sizeof addr.sun_path - 1);
    // One deadline covers every client in this call, and it is not reset per client.
    const auto tGiveUp = Clock::now() + tConnect;
    bool bWait = waitEach.count() > 0;
    for (int i = 0; i < nCount; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) break;
        int rc;
        while ((rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr)) != 0 && errno == EAGAIN &&
               Clock::now() < tGiveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1)); // the listening queue is full: try again
        if (rc != 0) {
            ::close(fd);
            break;
        }
        // The send result is ignored, so a failed send still leaves the client counted as
        // connected.
        if (!strConnect.empty()) (void)::send(fd, strConnect.data(), strConnect.size(), MSG_NOSIGNAL);
        m_aClients.push_back({fd, kNothing});
        if (!bWait) continue;
        // Its answer; fnStopWaiting is asked every 10 ms meanwhile.
        const auto tAnswer = Clock::now() + waitEach;
        bool bAnswered = false;
        for (;;) {
            const long long msLeft = std::max<long long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(tAnswer - Clock::now()).count(), 0);
            pollfd pfd{fd, POLLIN, 0};
            // When fnStopWaiting is given, poll waits at most 10 ms so the callback is asked
            // between slices. When msLeft reaches 0, poll still checks the socket once more before
            // the loop ends.
            if (::poll(&pfd, 1, static_cast<int>(fnStopWaiting ? std::min<long long>(msLeft, 10) : msLeft)) == 1) {
                bAnswered = true;
                break;
            }
            if (msLeft == 0 || (fnStopWaiting && fnStopWaiting())) break;
        }
        if (bAnswered)
            ReadAnswer(m_aClients.back());
        else
            bWait = false;
    }
    // Counts every client held, including clients opened by earlier calls.
    return Connected();
}

// Reads without blocking. If no byte is there yet (EAGAIN), the answer stays kNothing. End of
// stream or any other error marks the client kClosed.
void CRawDDEClients::ReadAnswer(SClient& client)
{
    unsigned char c = 0;
    const ssize_t n = ::recv(client.fd, &c, 1, MSG_DONTWAIT);
    if (n == 1)
        client.nAnswer = c;
    else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
        client.nAnswer = kClosed;
}

void CRawDDEClients::SendUnanswered(const std::string& strBytes)
{
    for (const SClient& c : m_aClients)
        if (c.nAnswer == kNothing) (void)::send(c.fd, strBytes.data(), strBytes.size(), MSG_NOSIGNAL);
}

void CRawDDEClients::WaitForAnswers(std::chrono::milliseconds timeout, int nEnough)
{
    const auto tEnd = Clock::now() + timeout;
    // A client counts as answered once its answer is anything other than kNothing. Example: 10
    // connected with 3 still kNothing and nEnough 7 gives 7 >= 7, so the wait ends.
    while (nEnough < 0 || Connected() - Count(kNothing) < nEnough) {
        std::vector<pollfd> apfd;
        std::vector<SClient*> apClient;
        for (SClient& c : m_aClients) {
            if (c.nAnswer != kNothing) continue;
            apfd.push_back({c.fd, POLLIN, 0});
            apClient.push_back(&c);
        }
        const auto tNow = Clock::now();
        if (apfd.empty() || tNow >= tEnd) return;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(tEnd - tNow).count();
        // A timeout of at least 1 ms keeps the loop from spinning on a zero-timeout poll just
        // before the deadline.
        if (::poll(apfd.data(), apfd.size(), static_cast<int>(std::max<long long>(ms, 1))) <= 0) continue;
        for (std::size_t i = 0; i < apfd.size(); ++i)
            if (apfd[i].revents != 0) ReadAnswer(*apClient[i]);
    }
}

int CRawDDEClients::Count(int nAnswer) const
{
    return static_cast<int>(std::count_if(m_aClients.begin(), m_aClients.end(),
                                          [nAnswer](const SClient& c) { return c.nAnswer == nAnswer; }));
}

int CRawDDEClients::CountClosedAfter(int nAnswer, std::chrono::milliseconds timeout)
{
    // The deadline is shared, so later clients get only the time earlier ones left. Data that
    // arrives is read and discarded until end of stream, a hard error, or the deadline.
    const auto tEnd = Clock::now() + timeout;
    int nClosed = 0;
    for (const SClient& c : m_aClients) {
        if (c.nAnswer != nAnswer) continue;
        for (;;) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(tEnd - Clock::now()).count();
            pollfd pfd{c.fd, POLLIN, 0};
            if (::poll(&pfd, 1, static_cast<int>(std::max<long long>(ms, 0))) != 1) break;
            char buf[256];
            const ssize_t n = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                ++nClosed;
                break;
            }
        }
    }
    return nClosed;
}

bool CRawDDEClients::CloseOne(int nAnswer)
{
    auto it = std::find_if(m_aClients.begin(), m_aClients.end(),
                           [nAnswer](const SClient& c) { return c.nAnswer == nAnswer; });
    if (it == m_aClients.end()) return false;
    ::close(it->fd);
    // Erasing the entry lowers Connected, and the closed client no longer counts in any group.
    m_aClients.erase(it);
    return true;
}

void CRawDDEClients::StartTalking(int nAnswer, const std::string& strMessage)
{
    // Ends any earlier talker first, so at most one thread writes to the sockets.
    StopTalking();
    std::vector<int> afd;
    for (const SClient& c : m_aClients)
        if (c.nAnswer == nAnswer) afd.push_back(c.fd);
    m_bTalk = true;
    m_talker = std::thread([this, afd, strBytes = strMessage] {
        // Many messages at once, so that each socket always has some waiting.
        std::string strMany;
        while (strMany.size() < 4096)
            strMany += strBytes;
        char buf[65536];
        while (m_bTalk) {
            for (int fd : afd) {
                (void)::send(fd, strMany.data(), strMany.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
                // Draining what comes back keeps the server's writes to this client from filling
                // the socket buffer.
                for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT)) > 0;)
                    m_nBytesBack += n;
            }
        }
    });
}

void CRawDDEClients::StopTalking()
{
    m_bTalk = false;
    if (m_talker.joinable()) m_talker.join();
}

// A missing process leaves the string empty. It then has no ')' and the result is -1.
double ProcessCpuSeconds(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string strStat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The fields after the command name (which may hold blanks and ')'):
    // state is the 3rd field, utime the 14th and stime the 15th.
    const std::size_t nEnd = strStat.rfind(')');
    if (nEnd == std::string::npos) return -1;
    // Skipping ") " makes the first word read the state, which is field 3.
    std::istringstream fields(strStat.substr(nEnd + 2));
    std::string strField;
    unsigned long long nUser = 0, nSystem = 0;
    for (int i = 3; i <= 15 && fields >> strField; ++i) {
        if (i == 14) nUser = std::stoull(strField);
        if (i == 15) nSystem = std::stoull(strField);
    }
    const long nTicks = ::sysconf(_SC_CLK_TCK);
    // utime and stime are in clock ticks. Example: 250 plus 50 ticks at 100 ticks per second gives
    // 3.0 s.
    return nTicks > 0 ? static_cast<double>(nUser + nSystem) / static_cast<double>(nTicks) : -1;
}

} // namespace tvtest
