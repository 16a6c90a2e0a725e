// The program as a person starts it: a child process on the test's X display
// with private folders, a screenshot of its window, and shut-down by SIGTERM.
#include <gtest/gtest.h>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/init.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/SettingsStore.h"
#include "support/TestSupport.h"
#include "tests/gui/GuiTestSupport.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using guitest::ReadFile;

fs::path ProgramPath()
{
    // The program folder, next to the test folder of the build.
    if (const char* psz = std::getenv("TV_BIN_DIR"); psz && *psz && fs::exists(fs::path(psz) / "terravane"))
        return fs::path(psz) / "terravane";
    return fs::canonical("/proc/self/exe").parent_path().parent_path() / "bin" / "terravane";
}

// One run of the program with its own data, config and temporary folders.
class CProgramRun {
public:
    CProgramRun(const fs::path& root, const fs::path& exe, std::vector<std::string> astrArgs)
        : m_root(root), m_exitLog(root / "exit.log"), m_ready(root / "ready")
    {
        for (const char* psz : {"data", "config", "tmp", "runtime"})
            fs::create_directories(root / psz);
        fs::remove(m_exitLog);
        fs::remove(m_ready);
        m_pid = fork();
        if (m_pid == 0) {
            const rlimit noCore{0, 0}; // a crash test leaves no core file
            setrlimit(RLIMIT_CORE, &noCore);
            setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
            setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
            setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
            setenv("TMPDIR", (root / "tmp").c_str(), 1);
            setenv("TERRAVANE_EXIT_LOG", m_exitLog.c_str(), 1);
            setenv("TERRAVANE_READY_FILE", m_ready.c_str(), 1);
            setenv("TERRAVANE_STARTUP_TIMING", "1", 1);
            std::vector<char*> argv;
            std::string strExe = exe.string();
            argv.push_back(strExe.data());
            for (auto& str : astrArgs)
                argv.push_back(str.data());
            argv.push_back(nullptr);
            execv(strExe.c_str(), argv.data());
            _exit(127);
        }
    }
    ~CProgramRun()
    {
        if (m_pid > 0 && !m_bReaped) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    bool WaitReady(std::chrono::seconds timeout = 60s)
    {
        const auto tEnd = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < tEnd) {
            if (fs::exists(m_ready)) return true;
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_bReaped = true;
                return false;
            }
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    // Sends a signal and waits; the exit status, or -1 when it took too long.
    int Signal(int nSignal, std::chrono::seconds timeout, std::chrono::milliseconds* pElapsed)
    {
        const auto tStart = std::chrono::steady_clock::now();
        kill(m_pid, nSignal);
        while (std::chrono::steady_clock::now() - tStart < timeout) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_bReaped = true;
                *pElapsed =
                    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - tStart);
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }
    pid_t GetPid() const { return m_pid; }
    // Sends SIGTERM and waits; the exit status, or -1 when it took too long.
    int Terminate(std::chrono::seconds timeout, std::chrono::milliseconds* pElapsed)
    {
        return Signal(SIGTERM, timeout, pElapsed);
    }
    std::string ExitLog() const { return ReadFile(m_exitLog); }
    fs::path DataFolder() const { return m_root / "data" / "Terravane"; }
    // The log the program keeps on disk while it runs.
    fs::path LogFile() const { return m_root / "tmp" / ("terravane-" + std::to_string(getuid())) / "Terravane.log"; }
    // Waits until the running program has logged a line containing str.
    bool WaitForLog(const std::string& str, std::chrono::seconds timeout = 30s)
    {
        const auto tEnd = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < tEnd) {
            if (ReadFile(LogFile()).find(str) != std::string::npos) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

private:
    fs::path m_root;
    fs::path m_exitLog;
    fs::path m_ready;
    pid_t m_pid = -1;
    bool m_bReaped = false;
};

// Lines that must appear in this order.
void ExpectInOrder(const std::string& strLog, const std::vector<std::string>& astrLines)
{
    size_t nPos = 0;
    for (const std::string& str : astrLines) {
        const size_t n = strLog.find(str, nPos);
        ASSERT_NE(n, std::string::npos) << "missing or out of order: " << str << "\n" << strLog;
        nPos = n + str.size();
    }
}

void SaveScreenshot(const fs::path& path)
{
    int argc = 1;
    char szName[] = "test_gui";
    char* argv[] = {szName, nullptr};
    wxInitializer init(argc, argv);
    ASSERT_TRUE(init.IsOk());
    wxInitAllImageHandlers();
    wxScreenDC screen;
    const wxSize size = screen.GetSize();
    wxBitmap bitmap(size.x, size.y, 24);
    {
        wxMemoryDC memory(bitmap);
        memory.Blit(0, 0, size.x, size.y, &screen, 0, 0);
    }
    ASSERT_TRUE(bitmap.SaveFile(path.string(), wxBITMAP_TYPE_PNG));
}

const std::vector<std::string> kCloseOrder = {
    "Closing",
    "Rotator> Stopping thread Rotator",
    "DX Spots> Stopping thread DX Spots",
    "Background> Stopping thread Background",
    "Workers stopped, layout 0 saved",
    "Exit",
};

} // namespace

TEST(Startup, StartsWithAFreshDataFolderShowsItsWindowAndStopsInOrderOnSigterm)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    const fs::path root = tvtest::MakeTempDir("run");
    CProgramRun run(root, ProgramPath(), {});
    ASSERT_TRUE(run.WaitReady()) << ProgramPath() << "\n" << run.ExitLog();
    // The first paint reads the maps and projects the layers: on a loaded
    // machine it may take a while, so the screen is taken again until it
    // shows more than an empty window (or the deadline passes).
    const fs::path shot = tvtest::OutputDir() / "terravane-startup.png";
    const auto tDeadline = std::chrono::steady_clock::now() + 15s;
    do {
        std::this_thread::sleep_for(250ms);
        SaveScreenshot(shot);
    } while (fs::file_size(shot) <= 10000u && std::chrono::steady_clock::now() < tDeadline);
    EXPECT_GT(fs::file_size(shot), 10000u);

    std::chrono::milliseconds elapsed{};
    EXPECT_EQ(run.Terminate(10s, &elapsed), 0);
    EXPECT_LT(elapsed, 10s);
    const std::string strLog = run.ExitLog();
    ExpectInOrder(strLog, {"Project start", "Shapes read: ", "Start-up complete, layout 0"});
    // The measuring aid: each start-up step's time, then the first painted map's.
    ExpectInOrder(strLog, {"Start-up step LoadShapes: ", "Start-up step WaitForShapes: ", "Start-up complete",
                           "First map painted "});
    // The shipped borders, states and time zones, read once at start-up.
    EXPECT_EQ(strLog.find("Country borders:"), std::string::npos) << strLog;
    EXPECT_EQ(strLog.find("State borders:"), std::string::npos) << strLog;
    EXPECT_EQ(strLog.find("Time-zone shapes:"), std::string::npos) << strLog;
    EXPECT_EQ(strLog.find(" 0 country"), std::string::npos) << strLog;
    ExpectInOrder(strLog, {"Rotator> Starting thread", "Rotator> Setting priority to 'Below normal' (-1)"});
    ExpectInOrder(strLog, kCloseOrder);
    EXPECT_TRUE(fs::exists(run.DataFolder() / "Layout_0.xml"));
}

TEST(Startup, ASecondStartReadsTheLayoutBackAndResetIsAWholeArgument)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    // The data folder and the program's own path both contain "/reset".
    const fs::path root = tvtest::MakeTempDir("t") / "reset";
    fs::create_directories(root);
    const fs::path link = root / "reset";
    fs::create_directory_symlink(ProgramPath().parent_path(), link);
    const fs::path exe = link / "terravane";
    std::chrono::milliseconds elapsed{};

    {
        CProgramRun run(root, exe, {});
        ASSERT_TRUE(run.WaitReady()) << run.ExitLog();
        ASSERT_EQ(run.Terminate(10s, &elapsed), 0);
    }
    // A title put into the saved layout survives the next start and close.
    const fs::path layout = root / "data" / "Terravane" / "Layout_0.xml";
    std::string strXml = ReadFile(layout);
    const std::string strKey = "m_layout.strTitle1=\"";
    const size_t nKey = strXml.find(strKey);
    ASSERT_NE(nKey, std::string::npos) << strXml;
    strXml.insert(nKey + strKey.size(), "Alpha");
    std::ofstream(layout, std::ios::binary) << strXml;
    {
        CProgramRun run(root, exe, {"--data=/x/reset/y"});
        ASSERT_TRUE(run.WaitReady()) << run.ExitLog();
        ASSERT_EQ(run.Terminate(10s, &elapsed), 0);
        ExpectInOrder(run.ExitLog(), kCloseOrder);
    }
    EXPECT_NE(ReadFile(layout).find(strKey + "Alpha"), std::string::npos);

    // "/reset" as an argument, in any case, starts from the defaults.
    for (const char* pszSwitch : {"/RESET", "--reset"}) {
        std::ofstream(layout, std::ios::binary) << strXml;
        CProgramRun run(root, exe, {pszSwitch});
        ASSERT_TRUE(run.WaitReady()) << run.ExitLog();
        ASSERT_EQ(run.Terminate(10s, &elapsed), 0);
        EXPECT_EQ(ReadFile(layout).find(strKey + "Alpha"), std::string::npos) << pszSwitch;
    }
}

TEST(Startup, AFatalSignalLeavesABacktraceInTheDataFolder)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    const fs::path root = tvtest::MakeTempDir("crash");
    CProgramRun run(root, ProgramPath(), {});
    ASSERT_TRUE(run.WaitReady()) << run.ExitLog();
    const pid_t pid = run.GetPid();
    std::chrono::milliseconds elapsed{};
    EXPECT_EQ(run.Signal(SIGSEGV, 10s, &elapsed), 128 + SIGSEGV);
    const std::string strCrash = ReadFile(run.DataFolder() / ("Crash-" + std::to_string(pid) + ".txt"));
    EXPECT_NE(strCrash.find("Terravane 1.6.2 crashed"), std::string::npos) << strCrash;
    EXPECT_NE(strCrash.find("Signal: 11"), std::string::npos) << strCrash;
}

TEST(Startup, TheStoredLayoutNumberIsClampedToTheTenLayouts)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    for (const auto& [nStored, nUsed] : {std::pair{25, 10}, std::pair{-3, 0}}) {
        const fs::path root = tvtest::MakeTempDir("layout");
        {
            fs::create_directories(root / "config" / "Terravane");
            CMySettingsStore store(root / "config" / "Terravane" / "Options.conf", std::chrono::milliseconds(0));
            ASSERT_TRUE(store.Write("m_nLayout", nStored));
        }
        CProgramRun run(root, ProgramPath(), {});
        ASSERT_TRUE(run.WaitReady()) << run.ExitLog();
        std::chrono::milliseconds elapsed{};
        ASSERT_EQ(run.Terminate(10s, &elapsed), 0);
        EXPECT_NE(run.ExitLog().find("Start-up complete, layout " + std::to_string(nUsed)), std::string::npos)
            << nStored;
        EXPECT_TRUE(fs::exists(run.DataFolder() / ("Layout_" + std::to_string(nUsed) + ".xml")));
    }
}

// Files set aside at start are told in one notice, and the log is on disk
// while the program runs (so it can be read after a crash or a reset).
TEST(Startup, FilesSetAsideAreToldAndTheLogIsOnDisk)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    const fs::path root = tvtest::MakeTempDir("notice");
    const fs::path data = root / "data" / "Terravane";
    fs::create_directories(data);
    std::ofstream(data / "Layout_0.xml") << "<Root><Values m_bMetric=";
    std::ofstream(data / "Stations.xml") << "<?xml version=\"1.0\"?><Other/>";
    CProgramRun run(root, ProgramPath(), {});
    ASSERT_TRUE(run.WaitReady()) << run.ExitLog();
    const std::string strLog = ReadFile(run.LogFile()); // read while the program runs
    std::chrono::milliseconds elapsed{};
    ASSERT_EQ(run.Terminate(10s, &elapsed), 0);
    const size_t nNotice = strLog.find("Notice: ");
    ASSERT_NE(nNotice, std::string::npos) << strLog;
    const std::string strNotice = strLog.substr(nNotice, strLog.find("Terravane, ", nNotice) - nNotice);
    EXPECT_NE(strNotice.find("Layout_0.xml could not be read; it was kept as " + (data / "Layout_0.xml.bad").string()),
              std::string::npos)
        << strNotice;
    EXPECT_NE(strNotice.find("Stations.xml.bad; the defaults are in use"), std::string::npos) << strNotice;
    EXPECT_EQ(strLog.find("Notice: ", nNotice + 1), std::string::npos) << "one notice";
    EXPECT_TRUE(fs::exists(data / "Layout_0.xml.bad"));
}

namespace {
// The text of every notice the program logged ("Notice: ..." up to the next
// line of the log).
std::vector<std::string> NoticesIn(const std::string& strLog)
{
    std::vector<std::string> astr;
    for (size_t n = strLog.find("Notice: "); n != std::string::npos; n = strLog.find("Notice: ", n + 1))
        astr.push_back(strLog.substr(n, strLog.find("Terravane, ", n) - n));
    return astr;
}
} // namespace

// The application and its workers share one settings store: the values each
// writes (the map area at the first paint, the install identifier from the
// download worker) and those already in the file all reach the file, and a
// damaged file is copied aside once, with one notice.
TEST(Startup, OneSettingsStoreKeepsEveryValueAndSetsADamagedFileAsideOnce)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    const fs::path root = tvtest::MakeTempDir("settings");
    const fs::path conf = root / "config" / "Terravane" / "Options.conf";
    fs::create_directories(conf.parent_path());
    // A kept value, a damaged line, and no closing line.
    std::ofstream(conf) << "sz\tLocator_Value\tIO91\nnot a settings line\n";
    {
        CProgramRun run(root, ProgramPath(), {});
        ASSERT_TRUE(run.WaitReady()) << run.ExitLog();
        ASSERT_TRUE(run.WaitForLog("Start-up finished")) << ReadFile(run.LogFile());
        ASSERT_TRUE(run.WaitForLog("GUID ..: ")) << ReadFile(run.LogFile());
        std::chrono::milliseconds elapsed{};
        ASSERT_EQ(run.Terminate(10s, &elapsed), 0);
        const std::string strLog = run.ExitLog();
        const std::vector<std::string> astrNotices = NoticesIn(strLog);
        ASSERT_EQ(astrNotices.size(), 1u) << strLog;
        const std::string strDamaged = conf.string() + " was damaged in part";
        const size_t nFirst = astrNotices[0].find(strDamaged);
        EXPECT_NE(nFirst, std::string::npos) << astrNotices[0];
        EXPECT_EQ(astrNotices[0].find(strDamaged, nFirst + 1), std::string::npos) << astrNotices[0];
    }
    EXPECT_TRUE(fs::exists(conf.string() + ".bad"));
    EXPECT_FALSE(fs::exists(conf.string() + ".bad.1")) << "one copy";

    CMySettingsStore reread(conf, std::chrono::milliseconds(0));
    std::vector<std::uint8_t> guid;
    EXPECT_TRUE(reread.Read("GUID", guid));
    EXPECT_EQ(guid.size(), 16u);
    CSettingsRect rcMap;
    EXPECT_TRUE(reread.Read("MapAreaSize", rcMap));
    EXPECT_FALSE(rcMap.IsRectEmpty());
    std::string strLocator;
    EXPECT_TRUE(reread.Read("Locator_Value", strLocator));
    EXPECT_EQ(strLocator, "IO91");
}

// A socket folder taken by another user (or anything but this user's own
// folder) keeps the tracking server off, and the notice at start says so.
TEST(Startup, ATakenSocketFolderIsToldInTheNoticeAtStart)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    const fs::path root = tvtest::MakeTempDir("taken");
    const fs::path taken = root / "runtime" / "terravane";
    fs::create_directories(root / "runtime");
    if (::geteuid() == 0) {
        fs::create_directories(taken);
        ASSERT_EQ(::chown(taken.c_str(), 65534, 65534), 0);
    } else {
        fs::create_directories(root / "elsewhere");
        fs::create_directory_symlink(root / "elsewhere", taken);
    }
    CProgramRun run(root, ProgramPath(), {});
    ASSERT_TRUE(run.WaitReady()) << run.ExitLog();
    const std::string strLog = ReadFile(run.LogFile());
    std::chrono::milliseconds elapsed{};
    ASSERT_EQ(run.Terminate(10s, &elapsed), 0);
    const std::vector<std::string> astrNotices = NoticesIn(strLog);
    ASSERT_EQ(astrNotices.size(), 1u) << strLog;
    EXPECT_NE(astrNotices[0].find("The tracking server is off"), std::string::npos) << astrNotices[0];
    EXPECT_NE(astrNotices[0].find(taken.string() + " is not a folder of this user"), std::string::npos)
        << astrNotices[0];
}
