#include "support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

extern char** environ;

namespace tvtest {

bool CChildProcess::Start(std::vector<std::string> astrArgs)
{
    Stop();
    m_bEof = false;
    m_strPartial.clear();
    m_astrLines.clear();
    std::vector<char*> argv;
    for (auto& s : astrArgs)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    int fds[2];
    if (argv.size() < 2 || ::pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    const int nErr = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    m_fd = fds[0];
    if (nErr != 0) {
        m_pid = -1;
        return false;
    }
    return true;
}

void CChildProcess::ReadAvailable()
{
    pollfd pfd{m_fd, POLLIN, 0};
    while (m_fd >= 0 && !m_bEof && ::poll(&pfd, 1, 0) == 1) {
        char buf[4096];
        const ssize_t n = ::read(m_fd, buf, sizeof buf);
        if (n <= 0) {
            m_bEof = true;
            break;
        }
        m_strPartial.append(buf, static_cast<std::size_t>(n));
        for (std::size_t nPos; (nPos = m_strPartial.find('\n')) != std::string::npos;) {
            m_astrLines.push_back(m_strPartial.substr(0, nPos));
            m_strPartial.erase(0, nPos + 1);
        }
    }
}

void CChildProcess::Stop()
{
    if (m_pid > 0) {
        // A program may lose a SIGTERM that comes while it starts (openbox
        // before its main loop runs): after 5 s it is killed. The grace is
        // the stop's own design, not a wait for what must come: a program
        // that takes longer ends by SIGKILL, and the test's result is the
        // same either way.
        ::kill(m_pid, SIGTERM);
        int nStatus = 0;
        if (!WaitUntil([&] { return ::waitpid(m_pid, &nStatus, WNOHANG) != 0; }, std::chrono::seconds(5))) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &nStatus, 0);
        }
        m_pid = -1;
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

int CChildProcess::WaitEnd(int nTimeoutMs)
{
    if (m_pid <= 0) return -1;
    int nStatus = 0;
    const bool bEnded = WaitUntil(
        [&] {
            ReadAvailable();
            return ::waitpid(m_pid, &nStatus, WNOHANG) != 0;
        },
        std::chrono::milliseconds(nTimeoutMs));
    if (!bEnded) return -1;
    m_pid = -1;
    ReadAvailable();
    return nStatus;
}

std::filesystem::path CChildProcess::TestExeFolder()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

} // namespace tvtest
