// Runs one test process and ends whatever it leaves running.
//
//   tv_test_reaper <test executable> [arguments...]
//
// CTest starts every test through this program. It becomes the reaper of
// the test's descendants (PR_SET_CHILD_SUBREAPER): a peer, a program or a
// child of either that loses its parent (the test ended, crashed or was
// killed) is handed to this process instead of to init. Once the test
// process has ended, every process still below this one gets SIGTERM, then
// SIGKILL when it has not gone 5 s later, so nothing the test started keeps
// holding CTest's output and keeps the run waiting. The result is the test
// process's own: its exit status, or the signal that ended it. A process
// that cannot be ended even by SIGKILL fails the test: one that is still
// there the tests' shared limit (tvtest::kMustCome) after its SIGKILL, so
// that a loaded machine, slow to end and reap it, is never taken for that.
//
// When CTest ends the test at its time limit it kills this process with all
// its descendants, the handed-over ones included, since they are children of
// this process now.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../Waits.h" // the tests' shared limit

namespace {

struct SProcess {
    pid_t pid;
    std::string strCommand;
};

// What a file of /proc holds; empty when the process has gone meanwhile
// (reading then fails with ESRCH).
std::string ReadText(const std::string& strPath)
{
    std::string str;
    const int fd = ::open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return str;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR);)
        if (n > 0) str.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return str;
}

// The processes whose parent is this one.
std::vector<SProcess> Children()
{
    std::vector<SProcess> aChildren;
    const pid_t self = ::getpid();
    DIR* pDir = ::opendir("/proc");
    if (!pDir) return aChildren;
    while (const dirent* pEntry = ::readdir(pDir)) {
        char* pEnd = nullptr;
        const long nPid = std::strtol(pEntry->d_name, &pEnd, 10);
        if (nPid <= 0 || *pEnd != '\0') continue;
        const std::string strDir = std::string("/proc/") + pEntry->d_name;
        // "pid (name) state ppid ...": the name may hold spaces and ')'.
        const std::string strStat = ReadText(strDir + "/stat");
        const std::size_t nClose = strStat.rfind(')');
        if (nClose == std::string::npos) continue;
        char cState = 0;
        int nParent = 0;
        if (std::sscanf(strStat.c_str() + nClose + 1, " %c %d", &cState, &nParent) != 2 || nParent != self) continue;
        std::string strCommand = ReadText(strDir + "/cmdline");
        for (char& c : strCommand)
            if (c == '\0') c = ' ';
        while (!strCommand.empty() && strCommand.back() == ' ')
            strCommand.pop_back();
        if (strCommand.empty()) strCommand = strStat.substr(0, nClose + 1);
        aChildren.push_back({static_cast<pid_t>(nPid), strCommand});
    }
    ::closedir(pDir);
    return aChildren;
}

// Reaps every child that has ended; true when none is left at all.
bool ReapEnded(pid_t test, int* pnTestStatus, bool* pbTestEnded)
{
    for (;;) {
        int nStatus = 0;
        const pid_t pid = ::waitpid(-1, &nStatus, WNOHANG);
        if (pid > 0) {
            if (pid == test) {
                *pnTestStatus = nStatus;
                *pbTestEnded = true;
            }
            continue;
        }
        return pid < 0 && errno == ECHILD;
    }
}

// Waits for a signal of the set, at most until tEnd; the signal, or 0.
int WaitSignal(const sigset_t& set, std::chrono::steady_clock::time_point tEnd)
{
    const auto left = tEnd - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return 0;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    const timespec timeout{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    const int nSignal = ::sigtimedwait(&set, nullptr, &timeout);
    return nSignal > 0 ? nSignal : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <test executable> [arguments...]\n", argv[0]);
        return 2;
    }
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) std::perror("tv_test_reaper: PR_SET_CHILD_SUBREAPER");

    // The signals are taken by sigtimedwait only; the test gets them unblocked.
    sigset_t set, old;
    sigemptyset(&set);
    for (int n : {SIGCHLD, SIGTERM, SIGINT, SIGHUP, SIGQUIT})
        sigaddset(&set, n);
    ::sigprocmask(SIG_BLOCK, &set, &old);

    const pid_t test = ::fork();
    if (test < 0) {
        std::perror("tv_test_reaper: fork");
        return 2;
    }
    if (test == 0) {
        ::sigprocmask(SIG_SETMASK, &old, nullptr);
        ::execvp(argv[1], argv + 1);
        std::fprintf(stderr, "tv_test_reaper: cannot start %s: %s\n", argv[1], std::strerror(errno));
        _exit(127);
    }

    // The test's run: signals from CTest or a person are passed on.
    int nTestStatus = 0;
    bool bTestEnded = false;
    while (!bTestEnded) {
        siginfo_t info{};
        const int nSignal = ::sigwaitinfo(&set, &info);
        if (nSignal == SIGCHLD)
            ReapEnded(test, &nTestStatus, &bTestEnded);
        else if (nSignal > 0)
            ::kill(test, nSignal);
    }

    // What the test left: SIGTERM first, so a server can put its files away
    // (an X server its lock), then SIGKILL after a grace of 5 s (this
    // program's own choice: no wait for what must come). A process that ends
    // may hand its own children over to this one, so the list is read again
    // each round. Once SIGKILL has gone out, the end is what must come: the
    // reaper gives up only when the shared limit has passed since the last
    // process got its first SIGKILL.
    const auto tStart = std::chrono::steady_clock::now();
    const auto tKill = tStart + std::chrono::seconds(5);
    std::vector<pid_t> aTermed, aKilled;
    std::chrono::steady_clock::time_point tGiveUp = std::chrono::steady_clock::time_point::max();
    while (!ReapEnded(test, &nTestStatus, &bTestEnded)) {
        const auto now = std::chrono::steady_clock::now();
        const std::vector<SProcess> aLeft = Children();
        if (now >= tGiveUp) {
            for (const SProcess& p : aLeft)
                std::fprintf(stderr, "tv_test_reaper: process %d (%s) did not end even when killed\n", p.pid,
                             p.strCommand.c_str());
            return 1;
        }
        for (const SProcess& p : aLeft) {
            if (std::find(aTermed.begin(), aTermed.end(), p.pid) == aTermed.end()) {
                if (aTermed.empty()) std::fprintf(stderr, "tv_test_reaper: the test left processes running:\n");
                std::fprintf(stderr, "tv_test_reaper:   %d %s\n", p.pid, p.strCommand.c_str());
                ::kill(p.pid, SIGTERM);
                aTermed.push_back(p.pid);
            } else if (now >= tKill) {
                ::kill(p.pid, SIGKILL);
                if (std::find(aKilled.begin(), aKilled.end(), p.pid) == aKilled.end()) {
                    aKilled.push_back(p.pid);
                    tGiveUp = now + tvtest::kMustCome;
                }
            }
        }
        // A child that ends raises SIGCHLD; the list is also read again
        // every 100 ms, since a process handed over raises none.
        WaitSignal(set, now + std::chrono::milliseconds(100));
    }
    if (!aTermed.empty()) std::fprintf(stderr, "tv_test_reaper: %zu left behind, all ended\n", aTermed.size());
    std::fflush(stderr);

    if (WIFSIGNALED(nTestStatus)) {
        const int nSignal = WTERMSIG(nTestStatus);
        ::signal(nSignal, SIG_DFL);
        ::sigprocmask(SIG_SETMASK, &old, nullptr);
        ::raise(nSignal);
        return 128 + nSignal;
    }
    return WIFEXITED(nTestStatus) ? WEXITSTATUS(nTestStatus) : 1;
}
