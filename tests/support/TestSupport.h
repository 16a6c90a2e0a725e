#pragma once
// Small helpers shared by the test executables.
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include <sys/types.h>

namespace tvtest {

// Built with the address sanitizer: resident sizes are then the sanitizer's
// (redzones, freed memory held in quarantine), not the program's.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kUnderAddressSanitizer = true;
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif

// A field of /proc/self/status in KiB ("VmRSS:" resident now, "VmHWM:" its
// peak since ResetPeak); -1 when it is missing.
long StatusKiB(const char* pszField);
// Starts the peak resident size afresh from the size now.
bool ResetPeak();

// A fresh folder for this test process, below the system temporary folder.
std::filesystem::path MakeProcessTempRoot();

// A fresh, empty folder for one test, below the process folder.
std::filesystem::path MakeTempDir(const std::string& stem = "t");

// The folder of checked-in test data (tests/data).
std::filesystem::path DataDir();

// Where a test writes images and other output for a person to look at
// (build/tests/output); created on demand.
std::filesystem::path OutputDir();

// The type of what lies at path (a link itself, not followed) and its
// device numbers: what a save must leave as it was. {0, 0} when nothing is.
std::pair<mode_t, dev_t> NodeAt(const std::filesystem::path& path);

// Makes a character device with the null device's numbers at node, which
// must lie in the test's own folder (a real /dev node is never touched).
// False, with a line saying why, where this user may not (it needs root).
bool MakeNullDevice(const std::filesystem::path& node);

// Runs fn on a thread of its own and waits for its end (the shared limit,
// kMustCome). One that still waits then (in an open of the pipe with no
// writer, where it would wait for ever) is let go by a writer's open of the
// pipe, and false is returned once it has ended.
bool EndsWithoutWaitingOn(const std::filesystem::path& pipe, const std::function<void()>& fn);

// Runs the calling scope under another LC_ALL locale (for example a
// comma-decimal one); restores the previous locale on exit. Available()
// is false when the locale is not installed.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* name);
    ~ScopedLocale();
    bool Available() const { return m_bOk; }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

private:
    std::string m_strOld;
    bool m_bOk = false;
};

// Runs the calling scope under another TZ (a zone name such as
// "Asia/Kolkata"); puts the previous one back on exit.
class ScopedTz {
public:
    explicit ScopedTz(const char* pszZone);
    ~ScopedTz();
    ScopedTz(const ScopedTz&) = delete;
    ScopedTz& operator=(const ScopedTz&) = delete;

private:
    std::string m_strOld;
    bool m_bHad = false;
};

// A program of the test's own, first on PATH while this lives: a shell
// script (strScript, after "#!/bin/sh") named strName in a fresh private
// folder. The PATH of before is put back at the end.
class ScopedFakeProgram {
public:
    ScopedFakeProgram(const std::string& strName, const std::string& strScript);
    ~ScopedFakeProgram();
    ScopedFakeProgram(const ScopedFakeProgram&) = delete;
    ScopedFakeProgram& operator=(const ScopedFakeProgram&) = delete;
    // The folder that holds it (a place for the files it writes).
    const std::filesystem::path& Dir() const { return m_dir; }

private:
    std::filesystem::path m_dir;
    std::string m_strOldPath;
    bool m_bHadPath = false;
};

} // namespace tvtest
