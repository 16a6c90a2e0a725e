#include "core/AtomicFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <utility>
#include <sys/mman.h>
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
    if (pstrError) *pstrError = Format("Cannot %s \"%s\": %s", pszWhat, path.c_str(), ErrnoText(nErr).c_str());
}

// The same for the file a link leads to, naming the link too.
void SetError(std::string* pstrError, const std::filesystem::path& path, const std::filesystem::path& link,
              const char* pszWhat, int nErr)
{
    if (path == link)
        SetError(pstrError, path, pszWhat, nErr);
    else if (pstrError)
        *pstrError = Format("Cannot %s \"%s\" (where the link \"%s\" leads): %s", pszWhat, path.c_str(), link.c_str(),
                            ErrnoText(nErr).c_str());
}

// What a path that is not a regular file is, for the texts that refuse it.
const char* KindOfNonFile(mode_t mode)
{
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISFIFO(mode)) return "a pipe";
    if (S_ISSOCK(mode)) return "a socket";
    return "something else";
}

std::string NotAFileText(const std::filesystem::path& path, mode_t mode)
{
    return Format("\"%s\" is not a file but %s", path.c_str(), KindOfNonFile(mode));
}

// The most links followed one after another (Linux's own limit): a longer
// chain is taken for a loop, as the system takes it.
constexpr int kMaxLinks = 40;

// The name that a save of path replaces: path itself, or where its symbolic
// link leads, followed through a chain of links to the first name that is
// not a link (whether a file is there or not yet). A relative link is read
// from the link's own folder. False (ELOOP in nErr) for a loop; false with
// the error of a link that cannot be read.
bool FollowLinks(const std::filesystem::path& path, std::filesystem::path& final, int& nErr)
{
    final = path;
    for (int nLinks = 0;; ++nLinks) {
        struct stat st {};
        if (::lstat(final.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        if (nLinks == kMaxLinks) {
            nErr = ELOOP;
            return false;
        }
        std::error_code ec;
        const std::filesystem::path target = std::filesystem::read_symlink(final, ec);
        if (ec) {
            nErr = ec.value();
            return false;
        }
        final = target.is_absolute() ? target : final.parent_path() / target;
    }
}

// Opens a regular file for reading; -1 (and an error text) for anything
// else. A device, pipe, socket or folder is refused before it is opened
// (opening a serial port alone changes its control lines), and the open
// itself never waits: a pipe with no writer would hold it for good. The
// type is checked again on what was opened, with its status in st.
int OpenRegularFile(const std::filesystem::path& path, struct stat& st, std::string* pstrError)
{
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (pstrError) *pstrError = NotAFileText(path, st.st_mode);
        return -1;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        SetError(pstrError, path, "open", errno);
        return -1;
    }
    if (::fstat(fd, &st) != 0) {
        const int nErr = errno;
        ::close(fd);
        SetError(pstrError, path, "read", nErr);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        if (pstrError) *pstrError = NotAFileText(path, st.st_mode);
        return -1;
    }
    return fd;
}

// The process's umask, read without changing it (umask() itself is not
// thread-safe to query).
mode_t CurrentUmask()
{
    std::ifstream in("/proc/self/status");
    std::string strLine;
    while (std::getline(in, strLine)) {
        if (strLine.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(strLine.c_str() + 6, nullptr, 8));
    }
    return 022;
}

} // namespace

namespace {
std::atomic<int> g_nWriteFailure{0};
}

void SetWriteFailureForTests(int nErrno)
{
    g_nWriteFailure = nErrno;
}

bool WriteFileAtomic(const std::filesystem::path& pathGiven, std::string_view data, std::string* pstrError)
{
    return WriteFileAtomic(pathGiven, [data](const FileWriteFn& fnWrite) { return fnWrite(data); }, pstrError);
}

bool WriteFileAtomic(const std::filesystem::path& pathGiven, const std::function<bool(const FileWriteFn&)>& fnProduce,
                     std::string* pstrError)
{
    if (const int nFail = g_nWriteFailure.load()) {
        SetError(pstrError, pathGiven, "write", nFail);
        return false;
    }
    // Only a regular file is replaced: a device, pipe, socket or folder in
    // its place (or at the end of its link) stays as it is, and so do links
    // that lead round in a loop.
    struct stat st {};
    const bool bExists = ::stat(pathGiven.c_str(), &st) == 0;
    if (!bExists && errno == ELOOP) {
        SetError(pstrError, pathGiven, "write", ELOOP);
        return false;
    }
    if (bExists && !S_ISREG(st.st_mode)) {
        if (pstrError)
            *pstrError = Format("Cannot write \"%s\": it is not a file but %s", pathGiven.c_str(),
                                KindOfNonFile(st.st_mode));
        return false;
    }
    // A symbolic link is written through to where it leads: the rename would
    // otherwise put a plain file in the link's place. A link that leads to no
    // file yet has its target made there, as a link to a file has it
    // replaced (when that folder is missing, the save fails).
    std::filesystem::path path;
    if (int nErr = 0; !FollowLinks(pathGiven, path, nErr)) {
        SetError(pstrError, pathGiven, "write", nErr);
        return false;
    }
    const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::string strTemp = (dir / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
    const int fd = mkostemp(strTemp.data(), O_CLOEXEC);
    if (fd < 0) {
        SetError(pstrError, path, pathGiven, "create a temporary file for", errno);
        return false;
    }
    const mode_t mode = bExists ? (st.st_mode & 07777) : (0666 & ~CurrentUmask());
    int nErr = 0;
    const char* pszWhat = "write";
    if (fchmod(fd, mode) != 0) {
        nErr = errno;
        pszWhat = "set the permissions of";
    }
    auto write = [&](std::string_view data) {
        std::size_t nDone = 0;
        while (nErr == 0 && nDone < data.size()) {
            const ssize_t n = ::write(fd, data.data() + nDone, data.size() - nDone);
            if (n < 0) {
                if (errno == EINTR) continue;
                nErr = errno;
            } else {
                nDone += static_cast<std::size_t>(n);
            }
        }
        return nErr == 0;
    };
    if (nErr == 0 && !fnProduce(write) && nErr == 0) {
        nErr = EINVAL;
        pszWhat = "make the data of";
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
        SetError(pstrError, path, pathGiven, pszWhat, nErr);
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

namespace {

std::mutex g_mxNotices;
std::vector<std::string> g_astrNotices;

// "<name>.bad" for the first copy, then "<name>.bad.1", "<name>.bad.2", ...
std::filesystem::path BadName(const std::filesystem::path& path, int nCopy)
{
    std::filesystem::path bad = path;
    bad += nCopy == 0 ? std::string(".bad") : ".bad." + std::to_string(nCopy);
    return bad;
}

// Calls tryName with each candidate name until one is taken (true), a name
// is refused for another reason than being in use, or the names run out.
template <class F>
bool PlaceUnderFreeName(const std::filesystem::path& path, std::filesystem::path& chosen, int& nErr, F tryName)
{
    constexpr int kMaxCopies = 1000;
    for (int nCopy = 0; nCopy < kMaxCopies; ++nCopy) {
        chosen = BadName(path, nCopy);
        if (tryName(chosen)) return true;
        nErr = errno;
        if (nErr != EEXIST) return false;
    }
    return false;
}

// Renames without ever replacing an existing file; where the file system has
// no such rename, a hard link and an unlink do the same.
bool RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

// Only a file is moved aside, never a folder, a device or a pipe: those are
// logged (and, with bTell, told to the user) and left where they are.
bool IsPlainFile(const std::filesystem::path& path, bool bTell)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // A link that cannot be followed (round in a loop, or to nothing)
        // is somebody's link: it stays, and is not renamed to ".bad".
        const int nErr = errno;
        struct stat stLink {};
        if (::lstat(path.c_str(), &stLink) != 0 || !S_ISLNK(stLink.st_mode)) return true;
        const char* pszWhere = nErr == ELOOP ? "round in a loop" : "to no file";
        AppLog("The unreadable %s is a link that leads %s (%s); it is left where it is", path.c_str(), pszWhere,
               ErrnoText(nErr).c_str());
        if (bTell)
            AddFileNotice(Format("%s is a link that leads %s, so it was not read; it is left as it is, and the "
                                 "defaults are in use.",
                                 path.c_str(), pszWhere));
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        AppLog("The unreadable %s is not a file; it is left where it is", path.c_str());
        if (bTell)
            AddFileNotice(Format("%s is not a file but %s, so it was not read; it is left as it is, and the "
                                 "defaults are in use.",
                                 path.c_str(), KindOfNonFile(st.st_mode)));
        return false;
    }
    return true;
}

} // namespace

void AddFileNotice(std::string strText)
{
    std::lock_guard lock(g_mxNotices);
    if (g_astrNotices.size() < 100) g_astrNotices.push_back(std::move(strText));
}

std::vector<std::string> TakeFileNotices()
{
    std::lock_guard lock(g_mxNotices);
    return std::exchange(g_astrNotices, {});
}

bool KeepBadFile(const std::filesystem::path& path, std::filesystem::path* pKept)
{
    if (!IsPlainFile(path, true)) return false;
    std::filesystem::path bad;
    int nErr = 0;
    if (!PlaceUnderFreeName(path, bad, nErr,
                            [&](const std::filesystem::path& to) { return RenameNoReplace(path, to); })) {
        AppLog("Cannot keep the unreadable file %s as %s: %s", path.c_str(), bad.c_str(), ErrnoText(nErr).c_str());
        return false;
    }
    AppLog("The file %s could not be read; it is kept as %s", path.c_str(), bad.c_str());
    AddFileNotice(
        Format("%s could not be read; it was kept as %s; the defaults are in use.", path.c_str(), bad.c_str()));
    if (pKept) *pKept = bad;
    return true;
}

bool KeepBadCopy(const std::filesystem::path& path, std::filesystem::path* pKept)
{
    if (!IsPlainFile(path, false)) return false;
    std::string data;
    std::string strError;
    if (!ReadFileBytes(path, data, &strError)) {
        AppLog("Cannot keep a copy of %s: %s", path.c_str(), strError.c_str());
        return false;
    }
    std::filesystem::path bad;
    int nErr = 0;
    auto create = [&](const std::filesystem::path& to) {
        const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        ::close(fd);
        return true;
    };
    if (!PlaceUnderFreeName(path, bad, nErr, create)) {
        AppLog("Cannot keep a copy of %s as %s: %s", path.c_str(), bad.c_str(), ErrnoText(nErr).c_str());
        return false;
    }
    // The name is ours now (created empty); the copy replaces it atomically.
    if (!WriteFileAtomic(bad, data, &strError)) {
        ::unlink(bad.c_str());
        AppLog("Cannot keep a copy of %s: %s", path.c_str(), strError.c_str());
        return false;
    }
    AppLog("The file %s was damaged in part; a copy is kept as %s", path.c_str(), bad.c_str());
    AddFileNotice(Format("%s was damaged in part; what could be read is in use, and a copy was kept as %s.",
                         path.c_str(), bad.c_str()));
    if (pKept) *pKept = bad;
    return true;
}

int RemoveStaleTemporaryFiles(const std::filesystem::path& folder, std::chrono::seconds minAge)
{
    int nRemoved = 0;
    std::error_code ec;
    const auto now = std::filesystem::file_time_type::clock::now();
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string strName = it->path().filename().string();
        // ".<name>.tmp-XXXXXX", as WriteFileAtomic names them.
        const std::size_t nTmp = strName.rfind(".tmp-");
        if (strName.size() < 2 || strName[0] != '.' || nTmp == std::string::npos || nTmp < 2 ||
            strName.size() - nTmp != 11)
            continue;
        std::error_code ecFile;
        if (!it->is_regular_file(ecFile) || it->is_symlink(ecFile)) continue;
        const auto written = it->last_write_time(ecFile);
        if (ecFile || now - written < minAge) continue; // possibly being written right now
        if (std::filesystem::remove(it->path(), ecFile)) {
            AppLog("Removed %s, left by an interrupted save", it->path().c_str());
            ++nRemoved;
        }
    }
    return nRemoved;
}

bool ReadFileBytes(const std::filesystem::path& path, std::string& data, std::string* pstrError, std::size_t nMaxBytes)
{
    data.clear();
    struct stat st {};
    const int fd = OpenRegularFile(path, st, pstrError);
    if (fd < 0) return false;
    // Read straight into the string, sized from the file's length (one byte
    // more, so the end is seen without growing): no copy through a buffer and
    // no regrowth of a large file. A file that grows while it is read (or
    // whose length is not told, as in /proc) doubles the room as it goes.
    const std::size_t nRoom = std::min(static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)), nMaxBytes - 1) + 1;
    std::size_t nUsed = 0;
    data.resize(nRoom);
    for (;;) {
        if (nUsed == data.size()) {
            if (nUsed > nMaxBytes) break;
            data.resize(nUsed > nMaxBytes / 2 ? nMaxBytes + 1 : nUsed * 2);
        }
        const ssize_t n = ::read(fd, data.data() + nUsed, data.size() - nUsed);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int nErr = errno;
            ::close(fd);
            data.clear();
            SetError(pstrError, path, "read", nErr);
            return false;
        }
        if (n == 0) break;
        nUsed += static_cast<std::size_t>(n);
    }
    if (nUsed > nMaxBytes) {
        ::close(fd);
        if (pstrError) *pstrError = Format("The file \"%s\" is larger than %zu bytes", path.c_str(), nMaxBytes);
        data.clear();
        return false;
    }
    data.resize(nUsed);
    ::close(fd);
    return true;
}

CMappedFile& CMappedFile::operator=(CMappedFile&& other) noexcept
{
    if (this != &other) {
        Close();
        m_pData = std::exchange(other.m_pData, nullptr);
        m_nSize = std::exchange(other.m_nSize, 0);
    }
    return *this;
}

void CMappedFile::Close()
{
    if (m_pData) ::munmap(m_pData, m_nSize);
    m_pData = nullptr;
    m_nSize = 0;
}

bool CMappedFile::Open(const std::filesystem::path& path, std::string* pstrError, std::size_t nMaxBytes)
{
    Close();
    struct stat st {};
    const int fd = OpenRegularFile(path, st, pstrError);
    if (fd < 0) return false;
    if (st.st_size < 0 || static_cast<std::size_t>(st.st_size) > nMaxBytes) {
        ::close(fd);
        if (pstrError) *pstrError = Format("The file \"%s\" is larger than %zu bytes", path.c_str(), nMaxBytes);
        return false;
    }
    const auto nSize = static_cast<std::size_t>(st.st_size);
    if (nSize > 0) {
        // Mapped at once (the pages are in the file cache after the first
        // start): no fault for each page as the reader walks through.
        void* p = ::mmap(nullptr, nSize, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (p == MAP_FAILED) {
            const int nErr = errno;
            ::close(fd);
            SetError(pstrError, path, "read", nErr);
            return false;
        }
        m_pData = p;
        m_nSize = nSize;
    }
    ::close(fd);
    return true;
}
