#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <csignal>
#include <filesystem>
#include <netinet/in.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/net/HttpClient.h"
#include "support/TestSupport.h"
#include "support/Waits.h"

// Passed to posix_spawnp so the child gets this process's environment.
extern char** environ;

namespace {

// Starts a program with its output silenced.
pid_t Spawn(std::vector<std::string> args)
{
    // argv points into the strings held by args, which live until the function returns; the
    // trailing nullptr ends the list as exec requires.
    std::vector<char*> argv;
    for (auto& s : args)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors 1 and 2 are reopened on /dev/null in the child only; stdin is still inherited.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int nErr = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // A spawn failure, such as openssl missing from PATH, gives -1; nothing here waits for the
    // child.
    return nErr == 0 ? pid : -1;
}

int RunAndWait(std::vector<std::string> args)
{
    const pid_t pid = Spawn(std::move(args));
    if (pid < 0) return -1;
    int nStatus = 0;
    waitpid(pid, &nStatus, 0);
    // Gives the exit code for a normal exit, and -1 when the spawn failed or a signal ended the
    // child, so the caller treats any nonzero result as openssl being unusable.
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
}

int FreeLoopbackPort()
{
    // sin_port stays 0 from the value-initialised addr, so bind lets the kernel pick a free port
    // and getsockname reads it back.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t nLen = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &nLen);
    ::close(fd);
    return ntohs(addr.sin_port);
}

bool CanConnect(int nPort)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(nPort));
    // A single blocking attempt, true only once a listener accepts on the port.
    const bool bOk = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return bOk;
}

} // namespace

// A TLS server with a self-signed certificate, started on loopback by the test:
// the download must refuse it.
TEST(HttpsVerify, SelfSignedCertificateIsRefused)
{
    const std::filesystem::path dir = tvtest::MakeTempDir("tls");
    const std::string strKey = (dir / "key.pem").string();
    const std::string strCert = (dir / "cert.pem").string();
    if (RunAndWait({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", strKey, "-out", strCert,
                    "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"}) != 0)
        GTEST_SKIP() << "openssl is not available";
    const int nPort = FreeLoopbackPort();
    const pid_t pid = Spawn({"openssl", "s_server", "-quiet", "-www", "-accept", "127.0.0.1:" + std::to_string(nPort),
                             "-cert", strCert, "-key", strKey});
    ASSERT_GT(pid, 0);
    // bUp stays false if the server never starts listening within WaitUntil's limit.
    const bool bUp = tvtest::WaitUntil([&] { return CanConnect(nPort); });
    SHttpResponse resp;
    if (bUp) {
        // The refusal must come: the handshake has the shared limit.
        SHttpRequest req;
        req.strUrl = "https://127.0.0.1:" + std::to_string(nPort) + "/";
        req.nConnectTimeoutMs = tvtest::kMustComeMs;
        req.nStallTimeoutMs = tvtest::kMustComeMs;
        req.nLowSpeedTimeS = static_cast<long>(tvtest::kMustCome.count());
        resp = HttpGet(req);
    }
    ::kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    ASSERT_TRUE(bUp) << "the TLS server did not start";
    EXPECT_FALSE(resp.bOk);
    EXPECT_TRUE(resp.strBody.empty());
    // The error must name the certificate, so a timeout or a refused connection does not count as
    // a pass.
    EXPECT_NE(resp.strError.find("certificate"), std::string::npos) << resp.strError;
}
