#pragma once
// Where the program keeps its files:
//  - program folder: the folder of the running executable (shipped data);
//  - data folder:    $XDG_DATA_HOME/Terravane (user files: layouts, stations...);
//  - config folder:  $XDG_CONFIG_HOME/Terravane (the settings store);
//  - temp folder:    a private $TMPDIR/terravane-<uid> (text exports, log file);
//  - pictures:       the XDG pictures folder, else ~/Pictures (screenshots).
// Each is found once, on first use, and cached. The data, config and temp
// folders are created (mode 0700) when missing. Paths carry no trailing
// separator: join names with operator/.
#include <filesystem>
#include <string>

class CAppFolders {
public:
    static const std::filesystem::path& GetProgramFolder();
    static const std::filesystem::path& GetExePath();
    static const std::filesystem::path& GetExeFolder() { return GetProgramFolder(); }
    static const std::filesystem::path& GetDataFolder();
    static const std::filesystem::path& GetConfigFolder();
    static const std::filesystem::path& GetTempFolder();
    static const std::filesystem::path& GetPicturesFolder();
    // The download caches and exports; the data folder.
    static const std::filesystem::path& GetWorkFolder() { return GetDataFolder(); }

    // Creates the data and config folders at start-up; true when both exist.
    static bool Init();
    // At exit: when the private temporary folder's name was taken (by another
    // user) and a fresh folder was made for this run instead, that folder
    // (ours alone, never found again by another run) goes, with the log in
    // it; the log goes on in memory. The usual folder is kept.
    static void RemoveTempFolderOfThisRun();

    // A shipped file that the program may also update: the copy in the data
    // folder when there is one, else the one in the program folder.
    static std::filesystem::path FindDataFile(const std::string& strName);

    // The rules above, for explicit environment values (null = unset); used
    // by the cached getters and by tests.
    static std::filesystem::path ResolveDataFolder(const char* pszXdgDataHome, const char* pszHome);
    static std::filesystem::path ResolveConfigFolder(const char* pszXdgConfigHome, const char* pszHome);
    static std::filesystem::path ResolvePicturesFolder(const char* pszXdgPicturesDir, const char* pszXdgConfigHome,
                                                       const char* pszHome);
    static std::filesystem::path ResolveTempFolder(const char* pszTmpDir, unsigned nUid);

    // Creates a private folder (with its parents) and checks that it is a real
    // folder owned by this user with no access for others (tightening the mode
    // when needed). Returns false, with a reason, when it cannot be used.
    static bool MakePrivateFolder(const std::filesystem::path& dir, std::string* pstrError = nullptr);
};

// The program's version information, taken from the build.
class CVersionInfo {
public:
    // An empty name reads the program's own version information; other files
    // carry none on this system and give empty values.
    explicit CVersionInfo(const std::string& strFile = {});

    // "ProductName", "ProductVersion", "FileVersion", "FileDescription",
    // "OriginalFilename"; empty for any other name.
    std::string GetValue(const std::string& strName) const;

    bool m_bOtherFile = false;
    unsigned m_nBuild = 0;
    std::string m_strFile;
    std::string m_strVersion; // "Version 1.6.0 build 6142"

    // Build number of a build date given as "May 22 2026": the days since
    // 1 August 2009 plus 4; 0 when the text is not a date.
    static unsigned BuildNumberFromDate(const std::string& strDate);
};

// The program's own version ("1.6.2"), its build date ("May 22 2026") and
// build number.
const char* GetProgramVersion();
const char* GetBuildDate();
unsigned GetBuildNumber();
