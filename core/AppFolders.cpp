/*
 * Finds and caches the program's folders from the environment, following the XDG rules with
 * home-folder fallbacks, and supplies the version strings and build number. The Resolve functions
 * are pure path rules over explicit values. Each Get function feeds them environment values once,
 * through a function-local static. The data, config and temp getters also pass the result through
 * MakePrivateFolder. GetTempFolder falls back to a mkdtemp folder when its usual name cannot be
 * used, and records that in a flag that RemoveTempFolderOfThisRun consumes at exit.
 */
#include "core/AppFolders.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TerravaneVersion.h"
#include "core/AppLog.h"
#include "core/CivilDate.h"

extern const char* const g_pszTvBuildDate;

namespace fs = std::filesystem;

namespace {

// Treats an empty variable like an unset one, so callers only need to test for null.
const char* Env(const char* pszName)
{
    const char* psz = std::getenv(pszName);
    return psz && *psz ? psz : nullptr;
}

// A null or empty home value falls back to the password-database entry of the real user ID, and to
// the root folder when that lookup fails or finds no entry.
std::string HomeFolder(const char* pszHome)
{
    if (pszHome && *pszHome) return pszHome;
    struct passwd pw {};
    struct passwd* pResult = nullptr;
    char buf[4096];
    // The reentrant lookup writes the entry's strings into buf; pResult stays null when no entry
    // exists for the user.
    if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &pResult) == 0 && pResult && pw.pw_dir) return pw.pw_dir;
    return "/";
}

// An XDG base folder: the variable when it holds an absolute path, else the
// default below the home folder.
fs::path XdgBase(const char* pszValue, const char* pszHome, const char* pszDefault)
{
    if (pszValue && pszValue[0] == '/') return pszValue;
    return fs::path(HomeFolder(pszHome)) / pszDefault;
}

} // namespace

fs::path CAppFolders::ResolveDataFolder(const char* pszXdgDataHome, const char* pszHome)
{
    return XdgBase(pszXdgDataHome, pszHome, ".local/share") / "Terravane";
}

fs::path CAppFolders::ResolveConfigFolder(const char* pszXdgConfigHome, const char* pszHome)
{
    return XdgBase(pszXdgConfigHome, pszHome, ".config") / "Terravane";
}

// The order is an absolute XDG_PICTURES_DIR, then the first XDG_PICTURES_DIR line of
// user-dirs.dirs that yields an absolute path, then the Pictures folder in home.
fs::path CAppFolders::ResolvePicturesFolder(const char* pszXdgPicturesDir, const char* pszXdgConfigHome,
                                            const char* pszHome)
{
    const std::string strHome = HomeFolder(pszHome);
    if (pszXdgPicturesDir && pszXdgPicturesDir[0] == '/') return pszXdgPicturesDir;
    // The user-dirs file that xdg-user-dir reads: XDG_PICTURES_DIR="$HOME/Pictures".
    std::ifstream in(XdgBase(pszXdgConfigHome, pszHome, ".config") / "user-dirs.dirs");
    std::string strLine;
    while (std::getline(in, strLine)) {
        const std::string strKey = "XDG_PICTURES_DIR=";
        // rfind at position 0 tests only for a prefix, so lines that merely contain the key
        // elsewhere are skipped.
        if (strLine.rfind(strKey, 0) != 0) continue;
        std::string strValue = strLine.substr(strKey.size());
        if (strValue.size() >= 2 && strValue.front() == '"' && strValue.back() == '"')
            strValue = strValue.substr(1, strValue.size() - 2);
        // For example, "$HOME/Shots" with home /home/u becomes /home/u/Shots. A value that is
        // still relative after this is ignored, and the next matching line is tried.
        if (strValue.rfind("$HOME", 0) == 0) strValue = strHome + strValue.substr(5);
        if (!strValue.empty() && strValue[0] == '/') return strValue;
    }
    return fs::path(strHome) / "Pictures";
}

fs::path CAppFolders::ResolveTempFolder(const char* pszTmpDir, unsigned nUid)
{
    // A relative or unset TMPDIR falls back to /tmp. For uid 1000 the result is
    // /tmp/terravane-1000, so each user gets a distinct name.
    const fs::path base = pszTmpDir && pszTmpDir[0] == '/' ? fs::path(pszTmpDir) : fs::path("/tmp");
    return base / ("terravane-" + std::to_string(nUid));
}

bool CAppFolders::MakePrivateFolder(const fs::path& dir, std::string* pstrError)
{
    std::error_code ec;
    // Errors from creating the parents are ignored here; mkdir below then fails and reports the
    // reason.
    if (dir.has_parent_path()) fs::create_directories(dir.parent_path(), ec);
    // An existing entry passes this step; the lstat and owner checks below decide whether it can
    // be used.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        if (pstrError) *pstrError = Format("cannot create %s: %s", dir.c_str(), std::strerror(errno));
        return false;
    }
    struct stat st {};
    // lstat is used instead of stat, so a symbolic link placed at the path is rejected rather than
    // followed.
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        if (pstrError) *pstrError = Format("%s is not a folder", dir.c_str());
        return false;
    }
    if (st.st_uid != getuid()) {
        if (pstrError) *pstrError = Format("%s belongs to another user", dir.c_str());
        return false;
    }
    // Only the group's and the others' bits go: a folder its owner made
    // read-only stays so.
    if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), st.st_mode & 07700) != 0) {
        if (pstrError) *pstrError = Format("cannot make %s private: %s", dir.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

const fs::path& CAppFolders::GetExePath()
{
    // Read once; the path stays empty when /proc/self/exe cannot be read.
    static const fs::path path = [] {
        std::error_code ec;
        fs::path exe = fs::read_symlink("/proc/self/exe", ec);
        return ec ? fs::path() : exe;
    }();
    return path;
}

const fs::path& CAppFolders::GetProgramFolder()
{
    static const fs::path dir = [] {
        const fs::path& exe = GetExePath();
        // Without an executable path, the working directory at the first call stands in. It is an
        // empty path if that lookup fails as well.
        if (exe.empty()) {
            std::error_code ec;
            return fs::current_path(ec);
        }
        return exe.parent_path();
    }();
    return dir;
}

namespace {
// A failure is only logged and the path is returned anyway, so callers still get a location, and
// later file operations report their own errors.
fs::path MadePrivate(fs::path dir, const char* pszWhat)
{
    std::string strError;
    if (!CAppFolders::MakePrivateFolder(dir, &strError)) AppLog("%s: %s", pszWhat, strError.c_str());
    return dir;
}
} // namespace

const fs::path& CAppFolders::GetDataFolder()
{
    static const fs::path dir = MadePrivate(ResolveDataFolder(Env("XDG_DATA_HOME"), Env("HOME")), "Data folder");
    return dir;
}

const fs::path& CAppFolders::GetConfigFolder()
{
    static const fs::path dir =
        MadePrivate(ResolveConfigFolder(Env("XDG_CONFIG_HOME"), Env("HOME")), "Settings folder");
    return dir;
}

namespace {
// Set once GetTempFolder made a folder of its own for this run.
std::atomic<bool> g_bTempFolderOfThisRun{false};
} // namespace

const fs::path& CAppFolders::GetTempFolder()
{
    static const fs::path dir = [] {
        const char* pszTmp = Env("TMPDIR");
        fs::path d = ResolveTempFolder(pszTmp, getuid());
        std::string strError;
        if (MakePrivateFolder(d, &strError)) return d;
        // Someone else holds the name: use a fresh private folder instead.
        AppLog("Temporary folder: %s", strError.c_str());
        // mkdtemp replaces the six X's in place; /tmp/terravane-1000-XXXXXX becomes a new folder
        // with mode 0700 and a unique suffix.
        std::string strTemplate = d.string() + "-XXXXXX";
        if (mkdtemp(strTemplate.data())) {
            g_bTempFolderOfThisRun = true;
            return fs::path(strTemplate);
        }
        // When mkdtemp also fails, the shared base (TMPDIR or /tmp) is used without the private
        // checks.
        return d.parent_path();
    }();
    return dir;
}

void CAppFolders::RemoveTempFolderOfThisRun()
{
    // exchange clears the flag first, so a second call, or a call when no run folder was made,
    // does nothing.
    if (!g_bTempFolderOfThisRun.exchange(false)) return;
    const fs::path& dir = GetTempFolder();
    // The log file may be in this folder, so the disk file is closed before the removal; the error
    // line below then goes to memory only.
    CAppLog::Get().StopDiskFile();
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (ec) AppLog("Cannot remove the temporary folder %s: %s", dir.c_str(), ec.message().c_str());
}

const fs::path& CAppFolders::GetPicturesFolder()
{
    static const fs::path dir = ResolvePicturesFolder(Env("XDG_PICTURES_DIR"), Env("XDG_CONFIG_HOME"), Env("HOME"));
    return dir;
}

bool CAppFolders::Init()
{
    std::error_code ec;
    // Calling the getters creates the folders as a side effect; the error_code only keeps
    // is_directory from throwing.
    return fs::is_directory(GetDataFolder(), ec) && fs::is_directory(GetConfigFolder(), ec);
}

fs::path CAppFolders::FindDataFile(const std::string& strName)
{
    std::error_code ec;
    fs::path path = GetDataFolder() / strName;
    // The data-folder copy must be a regular file. Otherwise the program-folder path is returned,
    // even when no such file exists there.
    if (fs::is_regular_file(path, ec)) return path;
    return GetProgramFolder() / strName;
}

// --- version information ---

unsigned CVersionInfo::BuildNumberFromDate(const std::string& strDate)
{
    static const char* const apszMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char szMonth[16] = {};
    int nDay = 0;
    int nYear = 0;
    // %15s fits szMonth with room for the terminator; fewer than three fields gives 0.
    if (std::sscanf(strDate.c_str(), "%15s %d %d", szMonth, &nDay, &nYear) != 3) return 0;
    for (unsigned m = 0; m < 12; ++m) {
        // Only exact three-letter English month names match, so "January" or "jan" gives 0.
        if (std::strcmp(szMonth, apszMonths[m]) == 0) {
            const std::int64_t nDays =
                civil::DaysFromCivil(nYear, static_cast<int>(m + 1), nDay) - civil::DaysFromCivil(2009, 8, 1);
            // The base day gives 4, and each later day adds one. A day four or more days before
            // the base gives 0 rather than wrapping around.
            return nDays + 4 > 0 ? static_cast<unsigned>(nDays + 4) : 0;
        }
    }
    return 0;
}

CVersionInfo::CVersionInfo(const std::string& strFile)
    : m_bOtherFile(!strFile.empty()), m_nBuild(GetBuildNumber()),
      m_strFile(strFile.empty() ? CAppFolders::GetExePath().string() : strFile)
{
    // Only the program's own information gets a version string; for another file it stays empty.
    if (!m_bOtherFile) m_strVersion = Format("Version %s build %u", TV_PRODUCT_VERSION, m_nBuild);
}

std::string CVersionInfo::GetValue(const std::string& strName) const
{
    // The values come from build-time macros rather than from the file, so another file yields
    // only empty strings.
    if (m_bOtherFile) return {};
    if (strName == "ProductName" || strName == "FileDescription") return TV_PROGRAM_NAME;
    if (strName == "ProductVersion" || strName == "FileVersion") return TV_PRODUCT_VERSION;
    if (strName == "OriginalFilename") return "terravane";
    return {};
}

const char* GetProgramVersion()
{
    return TV_VERSION;
}

const char* GetBuildDate()
{
    return g_pszTvBuildDate;
}

unsigned GetBuildNumber()
{
    return CVersionInfo::BuildNumberFromDate(g_pszTvBuildDate);
}
