#pragma once
// Small helpers shared by the test executables.
#include <filesystem>
#include <string>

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

} // namespace tvtest
