#include "core/ShellOpen.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "core/AppLog.h"
#include "core/MyString.h"

extern char** environ;

namespace {

bool StartsWithNoCase(const std::string& str, const char* pszPrefix)
{
    const std::size_t n = std::strlen(pszPrefix);
    return str.size() > n && strncasecmp(str.c_str(), pszPrefix, n) == 0;
}

std::function<bool(const std::string&, std::string*)>& Starter()
{
    static std::function<bool(const std::string&, std::string*)> s_fnStart;
    return s_fnStart;
}

// The failure sink. Never destroyed: a reaping thread may still report while
// the process ends.
struct SFailureSink {
    std::mutex mutex;
    std::function<void(const SShellOpenFailure&)> fn;
};

SFailureSink& FailureSink()
{
    static auto* s_pSink = new SFailureSink;
    return *s_pSink;
}

void ReportFailure(const SShellOpenFailure& failure)
{
    AppLog("%s", EscapeForLog(failure.strMessage, 2 * kMaxShellOpenReasonBytes).c_str());
    SFailureSink& sink = FailureSink();
    const std::lock_guard<std::mutex> lock(sink.mutex);
    if (sink.fn) sink.fn(failure);
}

// What xdg-open wrote, as a text to show: valid UTF-8, no control characters
// but line feeds and tabs, no white space at the ends. bCut: only the end was
// kept; it then starts at a line where one starts, after "...".
std::string ReasonText(std::string str, bool bCut)
{
    if (bCut) {
        std::size_t n = 0;
        while (n < str.size() && (static_cast<unsigned char>(str[n]) & 0xC0) == 0x80)
            ++n;
        const std::size_t nLine = str.find('\n', n);
        if (nLine != std::string::npos && str.find_first_not_of(" \t\r\n", nLine) != std::string::npos) n = nLine + 1;
        str.erase(0, n);
    }
    const std::string strUtf8 = RepairUtf8(str);
    std::string strOut;
    strOut.reserve(strUtf8.size());
    for (const char c : strUtf8) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\r') continue;
        strOut += (u < 0x20 && c != '\n' && c != '\t') || u == 0x7F ? '?' : c;
    }
    strOut = Trim(strOut);
    if (bCut && !strOut.empty()) strOut = "...\n" + strOut;
    return strOut;
}

// Writes to this process's standard error what a child wrote on its own.
void PassOn(const char* p, std::size_t n)
{
    while (n > 0) {
        const ssize_t nDone = ::write(STDERR_FILENO, p, n);
        if (nDone < 0 && errno == EINTR) continue;
        if (nDone <= 0) return;
        p += nDone;
        n -= static_cast<std::size_t>(nDone);
    }
}

// Waits for xdg-open (pid) to end, keeping the end of what it writes to
// fdErr (the read end of its standard error, non-blocking); reports a
// non-zero exit status; then passes on what the programs it started still
// write there until the last of them closes it.
void Reap(pid_t pid, int fdErr, const std::string& strTarget, const std::string& strCaption)
{
    int fdPid = -1;
#ifdef SYS_pidfd_open
    // Readable once the process has ended (Linux 5.3); without it, the exit
    // is looked for every 100 ms.
    fdPid = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#endif
    std::string strOut;
    bool bCut = false;
    bool bOpen = fdErr >= 0;
    // Reads what there is now, keeping it with bKeep; false once the pipe
    // has ended (or failed).
    auto readNow = [&](bool bKeep) {
        char buf[4096];
        for (int i = 0; i < 64; ++i) {
            const ssize_t n = ::read(fdErr, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
            if (n == 0) return false;
            PassOn(buf, static_cast<std::size_t>(n));
            if (bKeep) {
                strOut.append(buf, static_cast<std::size_t>(n));
                if (strOut.size() > kMaxShellOpenReasonBytes) {
                    strOut.erase(0, strOut.size() - kMaxShellOpenReasonBytes);
                    bCut = true;
                }
            }
        }
        return true;
    };
    auto closePipe = [&] {
        if (bOpen) ::close(fdErr);
        bOpen = false;
    };

    int nStatus = 0;
    bool bEnded = false;
    for (;;) {
        if (!bOpen && fdPid < 0) {
            const pid_t r = ::waitpid(pid, &nStatus, 0);
            if (r < 0 && errno == EINTR) continue;
            bEnded = r == pid;
            break;
        }
        pollfd afd[2] = {};
        nfds_t nFds = 0;
        if (bOpen) afd[nFds++] = {fdErr, POLLIN, 0};
        if (fdPid >= 0) afd[nFds++] = {fdPid, POLLIN, 0};
        if (::poll(afd, nFds, fdPid >= 0 ? -1 : 100) < 0 && errno != EINTR) {
            // Cannot watch: wait for the end alone.
            closePipe();
            if (fdPid >= 0) ::close(fdPid);
            fdPid = -1;
            continue;
        }
        if (bOpen && !readNow(true)) closePipe();
        const pid_t r = ::waitpid(pid, &nStatus, WNOHANG);
        if (r == pid) {
            bEnded = true;
            break;
        }
        if (r < 0 && errno != EINTR) break; // reaped elsewhere: its status is unknown
    }
    if (fdPid >= 0) ::close(fdPid);
    // What it wrote just before it ended.
    if (bOpen && !readNow(true)) closePipe();

    if (bEnded && !(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0)) {
        SShellOpenFailure failure;
        failure.strTarget = strTarget;
        failure.strCaption = strCaption;
        if (WIFEXITED(nStatus)) failure.nExitCode = WEXITSTATUS(nStatus);
        if (WIFSIGNALED(nStatus)) failure.nSignal = WTERMSIG(nStatus);
        failure.strReason = ReasonText(strOut, bCut);
        if (failure.strReason.empty())
            failure.strReason = failure.nSignal != 0 ? Format("xdg-open was ended by signal %d.", failure.nSignal)
                                                     : ShellOpenExitText(failure.nExitCode);
        failure.strMessage = "Could not open \"" + strTarget + "\": " + failure.strReason;
        ReportFailure(failure);
    }

    // The programs xdg-open started may still write to the pipe: what they
    // write is passed on until the last of them has closed it (closing it
    // earlier would end a program that writes with SIGPIPE).
    if (bOpen) {
        const int nFlags = ::fcntl(fdErr, F_GETFL);
        if (nFlags >= 0) ::fcntl(fdErr, F_SETFL, nFlags & ~O_NONBLOCK);
        while (readNow(false)) {}
        closePipe();
    }
}

// Moves a new descriptor above the standard ones (when this process has
// closed one of them, a pipe may get it); keeps it close-on-exec.
int AboveStandardFds(int fd)
{
    if (fd > STDERR_FILENO) return fd;
    const int fdNew = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    return fdNew;
}

// Starts xdg-open with the checked argument, its standard error a pipe read
// by the thread that reaps it.
bool StartXdgOpen(std::string strArg, const std::string& strTarget, const std::string& strCaption,
                  std::string* pstrError)
{
    int afd[2] = {-1, -1};
    // Close-on-exec: no other child started meanwhile holds the pipe open.
    if (::pipe2(afd, O_CLOEXEC) != 0) {
        if (pstrError) *pstrError = Format("Cannot start xdg-open: %s", std::strerror(errno));
        return false;
    }
    afd[0] = AboveStandardFds(afd[0]);
    afd[1] = AboveStandardFds(afd[1]);
    if (afd[0] < 0 || afd[1] < 0) {
        const int nErr = errno;
        if (afd[0] >= 0) ::close(afd[0]);
        if (afd[1] >= 0) ::close(afd[1]);
        if (pstrError) *pstrError = Format("Cannot start xdg-open: %s", std::strerror(nErr));
        return false;
    }
    // Only the reading end: the child's end stays blocking.
    ::fcntl(afd[0], F_SETFL, ::fcntl(afd[0], F_GETFL) | O_NONBLOCK);

    // posix_spawn runs no fork handlers and nothing of this program in the
    // child: dup2 the pipe to its standard error, the signals as a program
    // started from the desktop has them, exec.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, afd[1], STDERR_FILENO);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t sigs;
    sigemptyset(&sigs);
    posix_spawnattr_setsigmask(&attr, &sigs);
    sigaddset(&sigs, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &sigs);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char szProgram[] = "xdg-open";
    char* argv[] = {szProgram, strArg.data(), nullptr};
    pid_t pid = 0;
    const int nErr = posix_spawnp(&pid, szProgram, &actions, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    ::close(afd[1]);
    if (nErr != 0) {
        ::close(afd[0]);
        if (pstrError) *pstrError = Format("Cannot start xdg-open: %s", std::strerror(nErr));
        return false;
    }
    // Reaped when it ends, without blocking the caller.
    try {
        std::thread([pid, fdErr = afd[0], strTarget, strCaption] { Reap(pid, fdErr, strTarget, strCaption); }).detach();
    } catch (const std::exception& e) {
        // Started, but nobody watches it: it stays a zombie until this process ends.
        ::close(afd[0]);
        AppLog("xdg-open for %s is not watched: %s", EscapeForLog(strTarget).c_str(), e.what());
    }
    return true;
}

} // namespace

void SetShellOpenStarter(std::function<bool(const std::string& strArgument, std::string* pstrError)> fnStart)
{
    Starter() = std::move(fnStart);
}

bool CheckShellOpenTarget(const std::string& strTarget, std::string* pstrArgument, std::string* pstrError)
{
    for (unsigned char c : strTarget) {
        if (c < 0x20 || c == 0x7F) {
            if (pstrError) *pstrError = "The name holds control characters.";
            return false;
        }
    }
    if (StartsWithNoCase(strTarget, "http://") || StartsWithNoCase(strTarget, "https://")) {
        if (pstrArgument) *pstrArgument = strTarget;
        return true;
    }
    std::filesystem::path path = strTarget;
    if (StartsWithNoCase(strTarget, "file://"))
        path = strTarget.substr(7);
    else if (strTarget.find("://") != std::string::npos)
        path.clear();
    std::error_code ec;
    if (path.empty()) {
        if (pstrError) *pstrError = "Only web pages (http, https) and local files can be opened.";
        return false;
    }
    if (!std::filesystem::exists(path, ec)) {
        if (pstrError) *pstrError = "The file does not exist.";
        return false;
    }
    // An absolute path never starts with "-", so xdg-open cannot take it for an option.
    const std::filesystem::path abs = std::filesystem::absolute(path, ec);
    if (pstrArgument) *pstrArgument = (ec ? path : abs).lexically_normal().string();
    return true;
}

void SetShellOpenFailureSink(std::function<void(const SShellOpenFailure&)> fnSink)
{
    SFailureSink& sink = FailureSink();
    const std::lock_guard<std::mutex> lock(sink.mutex);
    sink.fn = std::move(fnSink);
}

std::string ShellOpenExitText(int nExitCode)
{
    // xdg-open(1), "EXIT CODES".
    switch (nExitCode) {
    case 1:
        return "xdg-open ended with exit code 1: error in command line syntax.";
    case 2:
        return "xdg-open ended with exit code 2: the file does not exist.";
    case 3:
        return "xdg-open ended with exit code 3: a required tool could not be found (no program is set up to "
               "open it).";
    case 4:
        return "xdg-open ended with exit code 4: the action failed.";
    default:
        return Format("xdg-open ended with exit code %d.", nExitCode);
    }
}

bool ShellOpen(const std::string& strTarget, std::string* pstrError, const std::string& strCaption)
{
    std::string strArg;
    if (!CheckShellOpenTarget(strTarget, &strArg, pstrError)) return false;
    if (Starter()) return Starter()(strArg, pstrError);
    return StartXdgOpen(std::move(strArg), strTarget, strCaption, pstrError);
}
