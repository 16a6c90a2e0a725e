#pragma once
// The application log: time-stamped lines kept in memory, written by any
// thread, and (once StartDiskFile was called) appended to a file on disk as
// they arrive, so what happened before a crash can be read afterwards. The storage is a
// headless class so that the GUI application object can forward to it.
//
// Outside text (MQTT payloads, server replies, file contents) must only ever
// reach the log as a "%s" argument, never as the format.
#include <cstdarg>
#include <cstddef>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/Format.h"

class CAppLog {
public:
    // The newest lines are kept: at most this many lines, and at most this
    // many bytes of text in all. A single line longer than kMaxLineBytes is
    // cut (at a UTF-8 character boundary) and ends in "...".
    static constexpr std::size_t kDefaultMaxLines = 20000;
    static constexpr std::size_t kDefaultMaxBytes = 8u << 20;
    static constexpr std::size_t kMaxLineBytes = 8192;

    CAppLog() = default;
    CAppLog(const CAppLog&) = delete;
    CAppLog& operator=(const CAppLog&) = delete;

    // The process-wide log that AppLog() appends to.
    static CAppLog& Get();

    // Appends one line "Terravane, HH:MM:SS.mmm: text" with the local time.
    void Add(std::string_view strText);
    void AddV(const char* pszFormat, va_list args) __attribute__((format(printf, 2, 0)));

    // A copy of the lines, oldest first, taken under the lock (write it to a
    // file outside the lock).
    std::vector<std::string> GetLines() const;
    std::size_t GetCount() const;
    // Writes a copy of the lines (taken under the lock, written outside it)
    // to a text file, UTF-8 without a byte-order mark, one line each.
    bool WriteToFile(const std::filesystem::path& path, std::string* pstrError = nullptr) const;
    // Lines dropped so far because the log was full.
    std::size_t GetDropped() const;
    void Clear();
    void SetLimits(std::size_t nMaxLines, std::size_t nMaxBytes);

    // Appends every line, from now on and those already kept, to the file as
    // it arrives. The file of the previous run is kept as "<name>.1"; when
    // the file grows past the log's byte limit it becomes "<name>.1" and a
    // new one starts, so the disk holds at most twice the limit. The file is
    // private to the user (0600). False, with a reason, when it cannot be
    // opened; the log then stays in memory only.
    bool StartDiskFile(const std::filesystem::path& path, std::string* pstrError = nullptr);
    void StopDiskFile();

    // The debugger trace: "Terravane: text" goes to the trace sink (standard
    // error unless replaced), never into the log lines.
    void Trace(std::string_view strText);
    void SetTraceSink(std::function<void(const std::string&)> fnSink);

    // "Terravane, HH:MM:SS.mmm: text" for a given local time and milliseconds.
    static std::string FormatLine(const std::tm& tmLocal, int nMilliseconds, std::string_view strText);

    ~CAppLog();

private:
    void AppendLocked(std::string strLine);
    void WriteToDiskLocked(const std::string& strLine);
    bool OpenDiskFileLocked(std::string* pstrError);

    mutable std::recursive_mutex m_csLog;
    std::vector<std::string> m_aLog; // ring buffer storage
    std::size_t m_nFirst = 0;        // index of the oldest line in m_aLog
    std::size_t m_nCount = 0;
    std::size_t m_nBytes = 0;
    std::size_t m_nDropped = 0;
    std::size_t m_nMaxLines = kDefaultMaxLines;
    std::size_t m_nMaxBytes = kDefaultMaxBytes;
    std::function<void(const std::string&)> m_fnTrace;
    std::filesystem::path m_diskPath;
    int m_fdDisk = -1;
    std::size_t m_nDiskBytes = 0;
};

// printf-style: formats the text and appends one line to the application log.
void AppLog(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));

// printf-style: writes "Terravane: text" to the debug trace; nothing goes into
// the application log.
void ReportError(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));
