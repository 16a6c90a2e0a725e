#include "shell/CrashHandler.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Prepared at install time: a signal handler may not allocate.
char g_szPath[4096];
char g_szTempPath[4096];
char g_szHeader[512];

void WriteAll(int fd, const char* psz)
{
    size_t n = std::strlen(psz);
    while (n > 0) {
        const ssize_t nWritten = write(fd, psz, n);
        if (nWritten <= 0) return;
        psz += nWritten;
        n -= static_cast<size_t>(nWritten);
    }
}

void OnFatalSignal(int nSignal)
{
    const int fd = open(g_szTempPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        WriteAll(fd, g_szHeader);
        WriteAll(fd, "Signal: ");
        char szNum[16];
        int n = nSignal, k = 0;
        char szRev[16];
        do {
            szRev[k++] = static_cast<char>('0' + n % 10);
            n /= 10;
        } while (n > 0 && k < 15);
        for (int i = 0; i < k; ++i)
            szNum[i] = szRev[k - 1 - i];
        szNum[k] = '\n';
        szNum[k + 1] = '\0';
        WriteAll(fd, szNum);
        void* apFrames[64];
        const int nFrames = backtrace(apFrames, 64);
        // The program exports no symbols: its own frames read
        // "terravane(+0x1234)", which "addr2line -f -C -e terravane 0x1234"
        // turns into the function and line.
        backtrace_symbols_fd(apFrames, nFrames, fd);
        fsync(fd);
        close(fd);
        rename(g_szTempPath, g_szPath);
    }
    // SA_RESETHAND restored the default action: raise it again.
    raise(nSignal);
}

} // namespace

void InstallCrashHandler(const std::filesystem::path& folder, const char* pszVersion)
{
    const std::string strPid = std::to_string(getpid());
    std::snprintf(g_szPath, sizeof(g_szPath), "%s/Crash-%s.txt", folder.c_str(), strPid.c_str());
    std::snprintf(g_szTempPath, sizeof(g_szTempPath), "%s/.Crash-%s.tmp", folder.c_str(), strPid.c_str());
    std::snprintf(g_szHeader, sizeof(g_szHeader), "Terravane %s crashed\n", pszVersion);
    // Load the unwinder now, not inside the handler.
    void* apFrames[2];
    backtrace(apFrames, 2);

    struct sigaction action {};
    action.sa_handler = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (int nSignal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        sigaction(nSignal, &action, nullptr);
}
