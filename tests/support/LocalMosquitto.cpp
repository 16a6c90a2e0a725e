/*
 * Starts a mosquitto broker as a child process on a loopback port, publishes through the
 * mosquitto_pub tool, and can open a bare MQTT connection by hand. Start writes a config file into
 * the object's own temp directory and spawns the broker with its output in a log there, then polls
 * until the port accepts or the child has exited. Stop and the destructor end the child with
 * SIGTERM and reap it. Publish and TakeOver use the port that Start picked, so they need a
 * successful Start first.
 */
#include "support/LocalMosquitto.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "support/TestSupport.h"
#include "support/Waits.h"

extern char** environ;

namespace tvtest {

namespace {

const char* kBroker = "/usr/sbin/mosquitto";
const char* kPublisher = "/usr/bin/mosquitto_pub";

// Binds to loopback with port zero, so the kernel picks a free port, reads that port back and
// closes the socket. Returns 0 when any step fails, and Start treats 0 as failure.
int FreeLoopbackPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof addr;
    int nPort = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &n) == 0)
        nPort = ntohs(addr.sin_port);
    close(fd);
    return nPort;
}

bool Accepts(int nPort)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(nPort));
    const bool bOk = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return bOk;
}

// The child's stdin comes from the given file, or from /dev/null when it is empty. Its stdout is
// appended to the log, and stderr is duplicated onto stdout, so both streams land in one file.
// Returns -1 when the spawn fails.
pid_t Spawn(const std::vector<std::string>& astrArgs, const std::string& strStdin, const std::string& strLog)
{
    std::vector<char*> argv;
    for (const std::string& s : astrArgs)
        argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, strStdin.empty() ? "/dev/null" : strStdin.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, strLog.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int nErr = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return nErr == 0 ? pid : -1;
}

} // namespace

CLocalMosquitto::CLocalMosquitto() : m_dir(MakeTempDir("mosquitto"))
{
}

CLocalMosquitto::~CLocalMosquitto()
{
    Stop();
}

bool CLocalMosquitto::Available()
{
    return access(kBroker, X_OK) == 0 && access(kPublisher, X_OK) == 0;
}

bool CLocalMosquitto::Start()
{
    // A running broker is kept as it is. The port chosen on the first call is reused, so clients
    // that know it can reconnect after a Stop and Start.
    if (m_pid > 0) return true;
    if (m_nPort == 0) m_nPort = FreeLoopbackPort();
    if (m_nPort == 0) return false;
    const std::filesystem::path conf = m_dir / "mosquitto.conf";
    {
        std::ofstream f(conf);
        f << "listener " << m_nPort << " 127.0.0.1\nallow_anonymous true\npersistence false\n";
    }
    m_pid = Spawn({kBroker, "-c", conf.string()}, "", (m_dir / "mosquitto.log").string());
    if (m_pid <= 0) return false;
    bool bEnded = false;
    // The broker is ready once a connect succeeds. If the child has exited first, waitpid reaps it
    // and the wait ends early. If WaitUntil gives up while the child still runs, m_pid stays set,
    // so a later Stop still ends it.
    const bool bAccepts = WaitUntil([&] {
        if (Accepts(m_nPort)) return true;
        int nStatus = 0;
        bEnded = waitpid(m_pid, &nStatus, WNOHANG) == m_pid;
        return bEnded;
    });
    if (bEnded) m_pid = -1;
    return bAccepts && !bEnded;
}

void CLocalMosquitto::Stop()
{
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    int nStatus = 0;
    waitpid(m_pid, &nStatus, 0);
    m_pid = -1;
}

int CLocalMosquitto::TakeOver(const std::string& strClientId, bool bWaitForAck)
{
    if (strClientId.size() > 200) return -1; // one byte of remaining length
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(m_nPort));
    // With SO_RCVTIMEO set, recv returns a non-positive value once the limit passes. The CONNACK
    // loop then breaks and the call returns -1.
    const timeval limit{static_cast<time_t>(kMustCome.count()), 0}; // a broker that never answers fails the call
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    // CONNECT: protocol "MQTT" level 4, clean session, keep-alive 60 s, the id.
    std::string strPacket = {
        '\x10', static_cast<char>(12 + strClientId.size()), '\0', '\4', 'M', 'Q', 'T', 'T', '\4', '\2', '\0', '\x3C',
        '\0',   static_cast<char>(strClientId.size())};
    strPacket += strClientId;
    bool bOk = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
               send(fd, strPacket.data(), strPacket.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(strPacket.size());
    if (bOk && bWaitForAck) {
        // CONNACK: 0x20 0x02, flags, return code 0.
        unsigned char ack[4] = {};
        std::size_t n = 0;
        while (n < sizeof ack) {
            const ssize_t r = recv(fd, ack + n, sizeof ack - n, 0);
            if (r <= 0) break;
            n += static_cast<std::size_t>(r);
        }
        // A short read, a wrong packet type or length, or a nonzero return code each fail the call
        // and close the socket.
        bOk = n == sizeof ack && ack[0] == 0x20 && ack[1] == 2 && ack[3] == 0;
    }
    if (!bOk) {
        close(fd);
        return -1;
    }
    return fd;
}

bool CLocalMosquitto::Publish(const std::string& strTopic, const std::vector<std::string>& astrMessages)
{
    const std::filesystem::path lines = m_dir / "messages.txt";
    {
        // mosquitto_pub with -l sends each stdin line as one message, so each text gets its own
        // line, and Spawn feeds this file in as stdin.
        std::ofstream f(lines, std::ios::binary | std::ios::trunc);
        for (const std::string& s : astrMessages)
            f << s << '\n';
    }
    const pid_t pid =
        Spawn({kPublisher, "-h", "127.0.0.1", "-p", std::to_string(m_nPort), "-q", "1", "-t", strTopic, "-l"},
              lines.string(), (m_dir / "mosquitto_pub.log").string());
    if (pid <= 0) return false;
    int nStatus = 0;
    if (waitpid(pid, &nStatus, 0) != pid) return false;
    return WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0;
}

} // namespace tvtest
