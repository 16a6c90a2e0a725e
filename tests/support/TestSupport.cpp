/*
 * Helpers for test processes: one temporary root per process, made lazily with mkdtemp and cached
 * in g_root, with numbered per-test folders below it. Scoped guards change the locale, TZ or PATH
 * and put the earlier value back in their destructors. Probes read /proc/self and the node at a
 * path. MakeTempDir goes through MakeProcessTempRoot, so the first call of either creates the
 * root.
 */
#include "support/TestSupport.h"

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <stdexcept>
#include <cstdio>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "support/Waits.h"

namespace tvtest {

namespace {
// Empty until the first MakeProcessTempRoot, after which every call returns this same folder.
std::filesystem::path g_root;
// Numbers per-test folders so that equal stems never clash: "t" gives t-1, then t-2.
std::atomic<int> g_nDirs{0};
} // namespace

std::filesystem::path MakeProcessTempRoot()
{
    if (g_root.empty()) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tvtest-XXXXXX").string();
        // mkdtemp rewrites the XXXXXX in place, which is why the buffer of a writable string is
        // passed.
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        g_root = tmpl;
    }
    return g_root;
}

std::filesystem::path MakeTempDir(const std::string& stem)
{
    // For example, a first MakeTempDir("bin") gives <root>/cases/bin-1; create_directories without
    // an error code throws on failure.
    std::filesystem::path dir = MakeProcessTempRoot() / "cases" / (stem + "-" + std::to_string(++g_nDirs));
    std::filesystem::create_directories(dir);
    return dir;
}

std::filesystem::path DataDir()
{
    return TV_TEST_DATA_DIR;
}

std::filesystem::path OutputDir()
{
    // Under the build tree, wherever the test was started from.
    std::filesystem::path dir = TV_TEST_OUTPUT_DIR;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir;
}

ScopedLocale::ScopedLocale(const char* name)
{
    // The returned name is copied at once, since the next setlocale may overwrite it.
    const char* old = std::setlocale(LC_ALL, nullptr);
    m_strOld = old ? old : "C";
    m_bOk = std::setlocale(LC_ALL, name) != nullptr;
}

ScopedLocale::~ScopedLocale()
{
    std::setlocale(LC_ALL, m_strOld.c_str());
}

ScopedTz::ScopedTz(const char* pszZone)
{
    if (const char* pszOld = std::getenv("TZ")) {
        m_strOld = pszOld;
        m_bHad = true;
    }
    setenv("TZ", pszZone, 1);
    // tzset makes the time conversions read the new TZ now rather than a cached zone.
    tzset();
}

ScopedTz::~ScopedTz()
{
    // m_bHad separates an unset TZ from one that was set, so an unset one is unset again, not left
    // empty.
    if (m_bHad)
        setenv("TZ", m_strOld.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

ScopedFakeProgram::ScopedFakeProgram(const std::string& strName, const std::string& strScript)
{
    m_dir = MakeTempDir("bin");
    const std::filesystem::path script = m_dir / strName;
    std::ofstream(script) << "#!/bin/sh\n" << strScript;
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    if (const char* pszOld = std::getenv("PATH")) {
        m_strOldPath = pszOld;
        m_bHadPath = true;
    }
    // With PATH "/usr/bin" this becomes "<dir>:/usr/bin", so the script is found first; with no
    // PATH, just the folder.
    setenv("PATH", (m_dir.string() + (m_bHadPath ? ":" + m_strOldPath : std::string())).c_str(), 1);
}

ScopedFakeProgram::~ScopedFakeProgram()
{
    if (m_bHadPath)
        setenv("PATH", m_strOldPath.c_str(), 1);
    else
        unsetenv("PATH");
}

std::pair<mode_t, dev_t> NodeAt(const std::filesystem::path& path)
{
    struct stat st {};
    // lstat does not follow a link; S_IFMT keeps only the type bits.
    if (::lstat(path.c_str(), &st) != 0) return {0, 0};
    return {st.st_mode & S_IFMT, st.st_rdev};
}

bool MakeNullDevice(const std::filesystem::path& node)
{
    if (::mknod(node.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) return true;
    std::printf("(no device node made at %s: mknod needs root)\n", node.c_str());
    return false;
}

bool EndsWithoutWaitingOn(const std::filesystem::path& pipe, const std::function<void()>& fn)
{
    // fn's end is what must come: one that opens the pipe to read never
    // ends without a writer, whatever the load; one that does not ends.
    auto run = std::async(std::launch::async, fn);
    if (run.wait_for(kMustCome) == std::future_status::ready) return true;
    // A nonblocking write open of the pipe lets a reader blocked in its open go on; run.wait then
    // waits for fn to return.
    const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
    run.wait();
    return false;
}

long StatusKiB(const char* pszField)
{
    std::ifstream in("/proc/self/status");
    std::string strLine;
    while (std::getline(in, strLine))
        if (strLine.starts_with(pszField)) return std::stol(strLine.substr(std::strlen(pszField)));
    return -1;
}

bool ResetPeak()
{
    std::ofstream out("/proc/self/clear_refs");
    // Writing 5 to clear_refs resets the peak resident size (VmHWM) to the current one.
    out << "5";
    out.flush();
    return out.good();
}

} // namespace tvtest
