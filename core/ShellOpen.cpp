#include "core/ShellOpen.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include "core/AppLog.h"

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

bool ShellOpen(const std::string& strTarget, std::string* pstrError)
{
    std::string strArg;
    if (!CheckShellOpenTarget(strTarget, &strArg, pstrError)) return false;
    if (Starter()) return Starter()(strArg, pstrError);
    char szProgram[] = "xdg-open";
    char* argv[] = {szProgram, strArg.data(), nullptr};
    pid_t pid = 0;
    const int nErr = posix_spawnp(&pid, szProgram, nullptr, nullptr, argv, environ);
    if (nErr != 0) {
        if (pstrError) *pstrError = Format("Cannot start xdg-open: %s", std::strerror(nErr));
        return false;
    }
    // Reap it when it ends, without blocking the caller.
    std::thread([pid] {
        int nStatus = 0;
        while (waitpid(pid, &nStatus, 0) < 0 && errno == EINTR) {}
    }).detach();
    return true;
}
