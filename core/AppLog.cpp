/*
 * Keeps the application log as a ring of strings bounded by both a line count and a total byte
 * count. One recursive mutex guards it, so locked methods can call each other. Add stamps and
 * trims each line; AppendLocked then evicts the oldest lines and stores the new one. When a disk
 * file is open, AppendLocked also passes the line to WriteToDiskLocked, which rotates the file to
 * "<name>.1" at the byte limit. StartDiskFile replays the kept lines into a fresh file, SetLimits
 * rebuilds the ring without touching the disk, and Trace bypasses the ring entirely.
 */
#include "core/AppLog.h"

#include "core/MyString.h"
#include "core/TextFile.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <utility>
#include <unistd.h>

CAppLog& CAppLog::Get()
{
    // As a function-local static, the log is created on first use and destroyed at exit, and its
    // destructor closes the disk file.
    static CAppLog log;
    return log;
}

std::string CAppLog::FormatLine(const std::tm& tmLocal, int nMilliseconds, std::string_view strText)
{
    char szTime[128];
    // strftime returns 0 when the output does not fit; the time part is then left empty instead of
    // undefined.
    if (std::strftime(szTime, sizeof szTime, "%H:%M:%S", &tmLocal) == 0) szTime[0] = '\0';
    std::string strLine = Format("Terravane, %s.%03d: ", szTime, nMilliseconds);
    strLine.append(strText);
    return strLine;
}

void CAppLog::Add(std::string_view strText)
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    // The milliseconds come from the same instant as the seconds; 12345 ms since the epoch gives
    // 345.
    const int nMs = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tmLocal{};
    localtime_r(&t, &tmLocal);
    std::string strLine = FormatLine(tmLocal, nMs, strText);
    // Trimming happens before the lock. A 9000-byte line is cut to at most 8189 bytes at a
    // character boundary and then gets "...", staying within 8192.
    if (strLine.size() > kMaxLineBytes) {
        TruncateUtf8(strLine, kMaxLineBytes - 3);
        strLine += "...";
    }
    std::lock_guard lock(m_csLog);
    AppendLocked(std::move(strLine));
}

void CAppLog::AddV(const char* pszFormat, va_list args)
{
    Add(FormatV(pszFormat, args));
}

void CAppLog::AppendLocked(std::string strLine)
{
    const std::size_t nLen = strLine.size();
    // Make room: drop the oldest lines until the new one fits both limits.
    while (m_nCount > 0 && (m_nCount + 1 > m_nMaxLines || m_nBytes + nLen > m_nMaxBytes)) {
        std::string& oldest = m_aLog[m_nFirst];
        m_nBytes -= oldest.size();
        // Swapping with an empty string frees the slot's memory instead of keeping its capacity.
        std::string().swap(oldest);
        m_nFirst = (m_nFirst + 1) % m_aLog.size();
        --m_nCount;
        ++m_nDropped;
    }
    // Restarting at 0 when the ring is empty keeps the lines contiguous, so a later push_back
    // appends in order.
    if (m_nCount == 0) m_nFirst = 0;
    // A free slot is reused at the position just after the newest line.
    if (m_nCount < m_aLog.size()) {
        m_aLog[(m_nFirst + m_nCount) % m_aLog.size()] = std::move(strLine);
    } else {
        // Grow; the ring is contiguous from m_nFirst here only when m_nFirst is 0.
        if (m_nFirst != 0) {
            std::vector<std::string> aOrdered;
            aOrdered.reserve(m_nCount + 1);
            for (std::size_t i = 0; i < m_nCount; ++i)
                aOrdered.push_back(std::move(m_aLog[(m_nFirst + i) % m_aLog.size()]));
            m_aLog = std::move(aOrdered);
            m_nFirst = 0;
        }
        m_aLog.push_back(std::move(strLine));
    }
    ++m_nCount;
    m_nBytes += nLen;
    // The line just stored is the newest one, at index first plus count minus one.
    if (m_fdDisk >= 0) WriteToDiskLocked(m_aLog[(m_nFirst + m_nCount - 1) % m_aLog.size()]);
}

CAppLog::~CAppLog()
{
    StopDiskFile();
}

bool CAppLog::OpenDiskFileLocked(std::string* pstrError)
{
    // O_NOFOLLOW refuses a symbolic link at the path, O_TRUNC starts the file empty, and mode 0600
    // keeps it private. m_nDiskBytes restarts with each open.
    m_fdDisk = ::open(m_diskPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    m_nDiskBytes = 0;
    if (m_fdDisk < 0 && pstrError)
        *pstrError = Format("Cannot open \"%s\": %s", m_diskPath.c_str(), std::strerror(errno));
    return m_fdDisk >= 0;
}

bool CAppLog::StartDiskFile(const std::filesystem::path& path, std::string* pstrError)
{
    std::lock_guard lock(m_csLog);
    // The recursive mutex lets StopDiskFile lock a second time here.
    StopDiskFile();
    m_diskPath = path;
    std::filesystem::path previous = path;
    previous += ".1";
    std::error_code ec;
    // Only a regular file is moved aside; the rename replaces any earlier "<name>.1".
    if (std::filesystem::is_regular_file(path, ec)) std::filesystem::rename(path, previous, ec);
    if (!OpenDiskFileLocked(pstrError)) return false;
    for (std::size_t i = 0; i < m_nCount && m_fdDisk >= 0; ++i)
        WriteToDiskLocked(m_aLog[(m_nFirst + i) % m_aLog.size()]);
    return m_fdDisk >= 0;
}

void CAppLog::StopDiskFile()
{
    std::lock_guard lock(m_csLog);
    if (m_fdDisk >= 0) ::close(m_fdDisk);
    m_fdDisk = -1;
}

void CAppLog::WriteToDiskLocked(const std::string& strLine)
{
    // The m_nDiskBytes > 0 test lets a line longer than the limit go into an empty file, instead
    // of rotating again for every such line.
    if (m_nDiskBytes + strLine.size() + 1 > m_nMaxBytes && m_nDiskBytes > 0) {
        // Full: this file becomes the older one and a new one starts.
        ::close(m_fdDisk);
        std::filesystem::path older = m_diskPath;
        older += ".1";
        std::error_code ec;
        std::filesystem::rename(m_diskPath, older, ec);
        // When the reopen fails, m_fdDisk stays -1, and later lines stay in memory only.
        if (!OpenDiskFileLocked(nullptr)) return;
    }
    std::string strOut = strLine;
    strOut += '\n';
    std::size_t nDone = 0;
    while (nDone < strOut.size()) {
        const ssize_t n = ::write(m_fdDisk, strOut.data() + nDone, strOut.size() - nDone);
        // A write interrupted by a signal is retried, and partial writes continue from nDone.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A full disk costs the file, never the program or the lines
            // kept in memory.
            ::close(m_fdDisk);
            m_fdDisk = -1;
            return;
        }
        nDone += static_cast<std::size_t>(n);
    }
    m_nDiskBytes += strOut.size();
}

std::vector<std::string> CAppLog::GetLines() const
{
    std::lock_guard lock(m_csLog);
    std::vector<std::string> aLines;
    aLines.reserve(m_nCount);
    for (std::size_t i = 0; i < m_nCount; ++i)
        aLines.push_back(m_aLog[(m_nFirst + i) % m_aLog.size()]);
    return aLines;
}

bool CAppLog::WriteToFile(const std::filesystem::path& path, std::string* pstrError) const
{
    CTextFile file(path, false);
    const bool bOk = file.WriteLines(GetLines());
    if (!bOk && pstrError) *pstrError = file.m_strError;
    return bOk;
}

std::size_t CAppLog::GetCount() const
{
    std::lock_guard lock(m_csLog);
    return m_nCount;
}

std::size_t CAppLog::GetDropped() const
{
    std::lock_guard lock(m_csLog);
    return m_nDropped;
}

void CAppLog::Clear()
{
    std::lock_guard lock(m_csLog);
    m_aLog.clear();
    // m_nDropped is left as it is, so it counts drops over the whole run.
    m_nFirst = m_nCount = m_nBytes = 0;
}

void CAppLog::SetLimits(std::size_t nMaxLines, std::size_t nMaxBytes)
{
    std::lock_guard lock(m_csLog);
    // Zero limits become 1, so the eviction loop always leaves room for at least one line.
    m_nMaxLines = nMaxLines > 0 ? nMaxLines : 1;
    m_nMaxBytes = nMaxBytes > 0 ? nMaxBytes : 1;
    std::vector<std::string> aLines;
    for (std::size_t i = 0; i < m_nCount; ++i)
        aLines.push_back(std::move(m_aLog[(m_nFirst + i) % m_aLog.size()]));
    m_aLog.clear();
    m_nFirst = m_nCount = m_nBytes = 0;
    // The kept lines are on disk already.
    const int fdDisk = std::exchange(m_fdDisk, -1);
    for (auto& strLine : aLines)
        AppendLocked(std::move(strLine));
    m_fdDisk = fdDisk;
}

void CAppLog::Trace(std::string_view strText)
{
    std::string strLine = "Terravane: ";
    strLine.append(strText);
    // The lock serialises trace output with replacement of the sink by another thread.
    std::lock_guard lock(m_csLog);
    if (m_fnTrace) {
        m_fnTrace(strLine);
    } else {
        strLine += '\n';
        std::fwrite(strLine.data(), 1, strLine.size(), stderr);
    }
}

void CAppLog::SetTraceSink(std::function<void(const std::string&)> fnSink)
{
    std::lock_guard lock(m_csLog);
    m_fnTrace = std::move(fnSink);
}

void AppLog(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    CAppLog::Get().AddV(pszFormat, args);
    va_end(args);
}

void ReportError(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    const std::string strText = FormatV(pszFormat, args);
    va_end(args);
    CAppLog::Get().Trace(strText);
}
