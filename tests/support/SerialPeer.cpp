/*
 * Runs socat to make a linked pair of pseudo-terminals, and acts as a scripted device on the
 * controller end. CSocatPtyPair guards its child pid with a mutex, and Start replaces any earlier
 * socat before waiting for the two links to appear. CScriptedController opens a path in raw mode
 * and reads it on its own thread. It splits the bytes into commands, records each under the mutex,
 * wakes waiters, then writes back what the script returns. Commands, ClearCommands and
 * WaitForCommands read that record from other threads.
 */
#include "support/SerialPeer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "support/TestSupport.h"
#include "support/Waits.h"

extern char** environ;

namespace tvtest {

CSocatPtyPair::CSocatPtyPair() : m_dir(MakeTempDir("pty"))
{
}

CSocatPtyPair::~CSocatPtyPair()
{
    Stop();
}

bool CSocatPtyPair::Start()
{
    std::lock_guard lock(m_cs);
    StopLocked();
    std::error_code ec;
    // Removing old links first means the existence check below only passes once the new socat has
    // made them.
    std::filesystem::remove(DevicePath(), ec);
    std::filesystem::remove(ControllerPath(), ec);
    const std::string strA = "pty,raw,echo=0,link=" + DevicePath();
    const std::string strB = "pty,raw,echo=0,link=" + ControllerPath();
    char* argv[] = {const_cast<char*>("socat"), const_cast<char*>(strA.c_str()), const_cast<char*>(strB.c_str()),
                    nullptr};
    // posix_spawnp looks socat up on PATH.
    if (posix_spawnp(&m_pid, "socat", nullptr, nullptr, argv, environ) != 0) {
        m_pid = -1;
        return false;
    }
    bool bEnded = false;
    const bool bLinks = WaitUntil([&] {
        if (std::filesystem::exists(DevicePath(), ec) && std::filesystem::exists(ControllerPath(), ec)) return true;
        int nStatus = 0;
        bEnded = waitpid(m_pid, &nStatus, WNOHANG) == m_pid;
        return bEnded;
    });
    if (bEnded) {
        m_pid = -1;
        return false;
    }
    // Socat may still be running when the wait gives up, so it is stopped here and no half-made
    // pair is kept.
    if (!bLinks) StopLocked();
    return bLinks;
}

void CSocatPtyPair::Stop()
{
    std::lock_guard lock(m_cs);
    StopLocked();
}

// Holds the body shared by Start and Stop, which both run it with m_cs already held.
void CSocatPtyPair::StopLocked()
{
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    int nStatus = 0;
    waitpid(m_pid, &nStatus, 0);
    m_pid = -1;
}

CScriptedController::CScriptedController(const std::string& strPath, Script script, std::string strTerminators,
                                         std::string strSingles)
    : m_script(std::move(script)), m_strTerminators(std::move(strTerminators)), m_strSingles(std::move(strSingles))
{
    m_fd = ::open(strPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // When the open fails no thread starts, and the destructor skips the join and the close.
    if (m_fd < 0) return;
    termios tio{};
    if (tcgetattr(m_fd, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(m_fd, TCSANOW, &tio);
    }
    m_thread = std::thread([this] { Run(); });
}

CScriptedController::~CScriptedController()
{
    m_bStop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_fd >= 0) ::close(m_fd);
}

void CScriptedController::Run()
{
    std::string strPending;
    while (!m_bStop) {
        pollfd pfd{m_fd, POLLIN, 0};
        if (poll(&pfd, 1, 20) <= 0) continue;
        // Poll reported an event without readable data, such as a hangup, so the thread ends.
        if (!(pfd.revents & POLLIN)) break; // the line is gone
        char buf[256];
        const ssize_t n = ::read(m_fd, buf, sizeof buf);
        if (n <= 0) {
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            break;
        }
        for (ssize_t i = 0; i < n; ++i) {
            const char c = buf[i];
            strPending += c;
            // A command ends at any terminator character, which it keeps. It also ends when its
            // first character is one of m_strSingles. Example: with terminators "\r", the bytes
            // "AB\r" form the one command "AB\r".
            const bool bEnd = m_strTerminators.find(c) != std::string::npos ||
                              (strPending.size() == 1 && m_strSingles.find(c) != std::string::npos);
            if (!bEnd) continue;
            // A moved-from string has an unspecified value, so the clear on the next line makes
            // the next command start empty.
            const std::string strCommand = std::move(strPending);
            strPending.clear();
            {
                std::lock_guard lock(m_cs);
                m_astrCommands.push_back(strCommand);
            }
            // Waiters are woken before the reply is written, so a test sees the command even when
            // the script returns nothing.
            m_cv.notify_all();
            const std::string strReply = m_script ? m_script(strCommand) : std::string();
            std::size_t nDone = 0;
            while (nDone < strReply.size()) {
                const ssize_t w = ::write(m_fd, strReply.data() + nDone, strReply.size() - nDone);
                if (w > 0) {
                    nDone += static_cast<std::size_t>(w);
                } else if (w < 0 && errno == EAGAIN) {
                    pollfd out{m_fd, POLLOUT, 0};
                    poll(&out, 1, 100);
                } else {
                    break;
                }
            }
        }
    }
}

std::vector<std::string> CScriptedController::Commands() const
{
    std::lock_guard lock(m_cs);
    return m_astrCommands;
}

void CScriptedController::ClearCommands()
{
    std::lock_guard lock(m_cs);
    m_astrCommands.clear();
}

bool CScriptedController::WaitForCommands(std::size_t n, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_cs);
    // True once at least n commands have been recorded since the last ClearCommands. False when
    // the timeout passes first.
    return m_cv.wait_for(lock, timeout, [&] { return m_astrCommands.size() >= n; });
}

} // namespace tvtest
