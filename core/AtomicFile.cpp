#include "core/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "core/AppLog.h"

namespace {

std::string ErrnoText(int nErr)
{
    char buf[256];
    // GNU strerror_r returns the text (which may or may not be in buf).
    const char* psz = strerror_r(nErr, buf, sizeof buf);
    return psz ? psz : "unknown error";
}

void SetError(std::string* pstrError, const std::filesystem::path& path, const char* pszWhat, int nErr)
{
    if (pstrError)
        *pstrError = Format("Cannot %s \"%s\": %s", pszWhat, path.c_str(), ErrnoText(nErr).c_str());
}

// The process's umask, read without changing it (umask() itself is not
// thread-safe to query).
mode_t CurrentUmask()
{
    std::ifstream in("/proc/self/status");
    std::string strLine;
    while (std::getline(in, strLine)) {
        if (strLine.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::strtoul(strLine.c_str() + 6, nullptr, 8));
    }
    return 022;
}

}  // namespace

bool WriteFileAtomic(const std::filesystem::path& path, std::string_view data, std::string* pstrError)
{
    const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::string strTemp = (dir / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
    const int fd = mkostemp(strTemp.data(), O_CLOEXEC);
    if (fd < 0) {
        SetError(pstrError, path, "create a temporary file for", errno);
        return false;
    }
    struct stat st{};
    const mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : (0666 & ~CurrentUmask());
    int nErr = 0;
    const char* pszWhat = "write";
    if (fchmod(fd, mode) != 0) {
        nErr = errno;
        pszWhat = "set the permissions of";
    }
    std::size_t nDone = 0;
    while (nErr == 0 && nDone < data.size()) {
        const ssize_t n = ::write(fd, data.data() + nDone, data.size() - nDone);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            nErr = errno;
        } else {
            nDone += static_cast<std::size_t>(n);
        }
    }
    if (nErr == 0 && ::fsync(fd) != 0) {
        nErr = errno;
        pszWhat = "flush";
    }
    if (::close(fd) != 0 && nErr == 0) {
        nErr = errno;
        pszWhat = "close";
    }
    if (nErr == 0 && std::rename(strTemp.c_str(), path.c_str()) != 0) {
        nErr = errno;
        pszWhat = "replace";
    }
    if (nErr != 0) {
        ::unlink(strTemp.c_str());
        SetError(pstrError, path, pszWhat, nErr);
        return false;
    }
    // Make the rename itself durable.
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

bool KeepBadFile(const std::filesystem::path& path)
{
    std::filesystem::path bad = path;
    bad += ".bad";
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        // Only a file is moved aside, never a folder or a device.
        AppLog("The unreadable %s is not a file; it is left where it is", path.c_str());
        return false;
    }
    if (std::rename(path.c_str(), bad.c_str()) != 0) {
        const int nErr = errno;
        AppLog("Cannot keep the unreadable file %s as %s: %s", path.c_str(), bad.c_str(), ErrnoText(nErr).c_str());
        return false;
    }
    AppLog("The file %s could not be read; it is kept as %s", path.c_str(), bad.c_str());
    return true;
}

bool ReadFileBytes(const std::filesystem::path& path, std::string& data, std::string* pstrError, std::size_t nMaxBytes)
{
    data.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetError(pstrError, path, "open", errno);
        return false;
    }
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int nErr = errno;
            ::close(fd);
            SetError(pstrError, path, "read", nErr);
            return false;
        }
        if (n == 0)
            break;
        if (data.size() + static_cast<std::size_t>(n) > nMaxBytes) {
            ::close(fd);
            if (pstrError)
                *pstrError = Format("The file \"%s\" is larger than %zu bytes", path.c_str(), nMaxBytes);
            data.clear();
            return false;
        }
        data.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}
