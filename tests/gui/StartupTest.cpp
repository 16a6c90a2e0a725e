// The program as a person starts it: a child process on the test's X display
// with private folders, a screenshot of its window, and shut-down by SIGTERM.
#include <gtest/gtest.h>

#include <wx/image.h>
#include <wx/init.h>

#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/syscall.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/SettingsStore.h"
#include "platform/dde/DDEWire.h"
#include "platform/dde/gui/DDE.h"
#include "support/RawDDEClients.h"
#include "support/TestSupport.h"
#include "support/Waits.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/PrivateDesktop.h"

// Last: the X headers define short macros (None, Status).
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

extern char** environ;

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
    // nMaxFiles: a descriptor limit for the program (0: the test's own).
    CProgramRun(const fs::path& root, const fs::path& exe, std::vector<std::string> astrArgs, rlim_t nMaxFiles = 0)
        : m_root(root), m_exitLog(root / "exit.log"), m_ready(root / "ready")
    {
        for (const char* psz : {"data", "config", "tmp", "runtime"})
            fs::create_directories(root / psz);
        fs::remove(m_exitLog);
        fs::remove(m_ready);
        // The environment and the arguments are made here: a child forked
        // from this threaded process may call nothing that takes a lock
        // before exec. posix_spawn runs no fork handlers (the OpenMP
        // runtime's allocates), and prlimit sets the limits in the child.
        std::vector<std::string> astrEnv;
        const std::vector<std::pair<std::string, std::string>> aSet = {
            {"XDG_DATA_HOME", (root / "data").string()},
            {"XDG_CONFIG_HOME", (root / "config").string()},
            {"XDG_RUNTIME_DIR", (root / "runtime").string()},
            {"TMPDIR", (root / "tmp").string()},
            {"TERRAVANE_EXIT_LOG", m_exitLog.string()},
            {"TERRAVANE_READY_FILE", m_ready.string()},
            {"TERRAVANE_STARTUP_TIMING", "1"},
            // The close waits for each worker as long as the sanitizers on a
            // busy machine may need (a worker that does not stop then leaves
            // no "Exit" line).
            {"TERRAVANE_WORKER_STOP_MS", std::to_string(tvtest::kMustComeMs)}};
        for (char** pp = environ; *pp; ++pp) {
            const std::string str = *pp;
            const std::string strName = str.substr(0, str.find('='));
            if (std::none_of(aSet.begin(), aSet.end(), [&](const auto& p) { return p.first == strName; }))
                astrEnv.push_back(str);
        }
        for (const auto& [strName, strValue] : aSet)
            astrEnv.push_back(strName + "=" + strValue);
        // A crash test leaves no core file.
        std::vector<std::string> astrArgv = {"/usr/bin/prlimit", "--core=0"};
        if (nMaxFiles != 0)
            astrArgv.push_back("--nofile=" + std::to_string(nMaxFiles) + ":" + std::to_string(nMaxFiles));
        astrArgv.push_back("--");
        astrArgv.push_back(exe.string());
        astrArgv.insert(astrArgv.end(), astrArgs.begin(), astrArgs.end());
        std::vector<char*> argv, envp;
        for (auto& str : astrArgv)
            argv.push_back(str.data());
        argv.push_back(nullptr);
        for (auto& str : astrEnv)
            envp.push_back(str.data());
        envp.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) m_pid = -1;
    }
    ~CProgramRun()
    {
        if (m_pid > 0 && !m_bReaped) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    bool WaitReady(std::chrono::seconds timeout = tvtest::kMustCome)
    {
        // The ready file is renamed into place.
        const bool bReady = WaitFor([&] { return fs::exists(m_ready); }, m_root, IN_MOVED_TO | IN_CLOSE_WRITE, timeout);
        if (!bReady && m_bEnded) {
            waitpid(m_pid, nullptr, 0);
            m_bReaped = true;
        }
        return bReady;
    }
    // Sends a signal and waits for the end of the process; the exit status,
    // or -1 when it did not end within the limit of what must come.
    int Signal(int nSignal, std::chrono::milliseconds* pElapsed)
    {
        const auto tStart = std::chrono::steady_clock::now();
        const int fdProcess = static_cast<int>(syscall(SYS_pidfd_open, m_pid, 0));
        kill(m_pid, nSignal);
        pollfd pfd{fdProcess, POLLIN, 0};
        const int nReady = poll(&pfd, 1, tvtest::kMustComeMs);
        close(fdProcess);
        if (nReady != 1) return -1;
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_bReaped = true;
        *pElapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - tStart);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    pid_t GetPid() const { return m_pid; }
    // Sends SIGTERM and waits; the exit status, or -1 when the process did
    // not end within the limit of what must come.
    int Terminate(std::chrono::milliseconds* pElapsed) { return Signal(SIGTERM, pElapsed); }
    std::string ExitLog() const { return ReadFile(m_exitLog); }
    fs::path DataFolder() const { return m_root / "data" / "Terravane"; }
    // The log the program keeps on disk while it runs.
    fs::path LogFile() const { return m_root / "tmp" / ("terravane-" + std::to_string(getuid())) / "Terravane.log"; }
    // Waits until the running program has logged a line containing str (the
    // log is written as the program runs).
    bool WaitForLog(const std::string& str, std::chrono::seconds timeout = tvtest::kMustCome)
    {
        return WaitFor([&] { return ReadFile(LogFile()).find(str) != std::string::npos; }, LogFile().parent_path(),
                       IN_MODIFY | IN_CREATE | IN_MOVED_TO, timeout);
    }

private:
    // Waits until bDone holds, woken by the events of mask in folder or by
    // the end of the process (then m_bEnded, and bDone is asked once more).
    bool WaitFor(const std::function<bool()>& bDone, const fs::path& folder, uint32_t mask,
                 std::chrono::seconds timeout)
    {
        const int fdNotify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        inotify_add_watch(fdNotify, folder.c_str(), mask);
        const int fdProcess = static_cast<int>(syscall(SYS_pidfd_open, m_pid, 0));
        const auto tEnd = std::chrono::steady_clock::now() + timeout;
        bool bOk = false;
        while (!(bOk = bDone()) && !m_bEnded && std::chrono::steady_clock::now() < tEnd) {
            pollfd afd[2] = {{fdNotify, POLLIN, 0}, {fdProcess, POLLIN, 0}};
            const auto nLeft =
                std::chrono::duration_cast<std::chrono::milliseconds>(tEnd - std::chrono::steady_clock::now());
            poll(afd, 2, static_cast<int>(std::max<long long>(nLeft.count(), 0)));
            char buf[4096];
            while (read(fdNotify, buf, sizeof buf) > 0) {}
            m_bEnded = (afd[1].revents & POLLIN) != 0;
        }
        if (!bOk && m_bEnded) bOk = bDone();
        close(fdNotify);
        close(fdProcess);
        return bOk;
    }

    fs::path m_root;
    fs::path m_exitLog;
    fs::path m_ready;
    pid_t m_pid = -1;
    bool m_bReaped = false;
    bool m_bEnded = false; // the process ended (not yet reaped)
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
    const wxImage image = guitest::GrabScreen(wxRect(wxPoint(0, 0), wxGetDisplaySize()));
    ASSERT_TRUE(image.IsOk());
    ASSERT_TRUE(image.SaveFile(path.string(), wxBITMAP_TYPE_PNG));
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
    // The screen is read: on a desktop of the test's own, where no other
    // test's window fills the picture.
    if (!guitest::IsOnPrivateDesktop()) return guitest::RunOnPrivateDesktop();
    const fs::path root = tvtest::MakeTempDir("run");
    CProgramRun run(root, ProgramPath(), {});
    ASSERT_TRUE(run.WaitReady()) << ProgramPath() << "\n" << run.ExitLog();
    // The first paint reads the maps and projects the layers: on a loaded
    // machine it may take a while. Once the program says it painted, the
    // screen is taken (again, a few times a second, until the X server shows
    // more than an empty window, within the limit of what must come).
    EXPECT_TRUE(run.WaitForLog("First map painted ")) << ReadFile(run.LogFile());
    const fs::path shot = tvtest::OutputDir() / "terravane-startup.png";
    tvtest::WaitUntil(
        [&] {
            SaveScreenshot(shot);
            return fs::file_size(shot) > 10000u;
        },
        tvtest::kMustCome, 250ms);
    EXPECT_GT(fs::file_size(shot), 10000u);

    // The deadline finds a hang only; the log says whether every worker stopped.
    std::chrono::milliseconds elapsed{};
    EXPECT_EQ(run.Terminate(&elapsed), 0);
    const std::string strLog = run.ExitLog();
    EXPECT_EQ(strLog.find("A worker did not stop"), std::string::npos) << strLog;
    ExpectInOrder(strLog, {"Project start", "Shapes read: ", "Start-up complete, layout 0"});
    // The measuring aid: each start-up step's time, then the first painted map's.
    ExpectInOrder(strLog, {"Start-up step LoadShapes: ", "Start-up step WaitForShapes: ", "Start-up complete",
                           "First map painted "});
    // The fonts read on their own thread are there before the first window is made.
    ExpectInOrder(strLog, {"Start-up fonts: ", "Start-up step LoadFonts: ", "Start-up step CreateMainFrame: "});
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
        ASSERT_EQ(run.Terminate(&elapsed), 0);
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
        ASSERT_EQ(run.Terminate(&elapsed), 0);
        ExpectInOrder(run.ExitLog(), kCloseOrder);
    }
    EXPECT_NE(ReadFile(layout).find(strKey + "Alpha"), std::string::npos);

    // "/reset" as an argument, in any case, starts from the defaults.
    for (const char* pszSwitch : {"/RESET", "--reset"}) {
        std::ofstream(layout, std::ios::binary) << strXml;
        CProgramRun run(root, exe, {pszSwitch});
        ASSERT_TRUE(run.WaitReady()) << run.ExitLog();
        ASSERT_EQ(run.Terminate(&elapsed), 0);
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
    EXPECT_EQ(run.Signal(SIGSEGV, &elapsed), 128 + SIGSEGV);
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
        ASSERT_EQ(run.Terminate(&elapsed), 0);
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
    ASSERT_EQ(run.Terminate(&elapsed), 0);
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
// A folder name that is not this user's own: another user's folder (as
// root), else a link to a folder elsewhere.
void MakeTakenFolder(const fs::path& root, const fs::path& taken)
{
    fs::create_directories(taken.parent_path());
    if (::geteuid() == 0) {
        fs::create_directories(taken);
        ASSERT_EQ(::chown(taken.c_str(), 65534, 65534), 0);
    } else {
        fs::create_directories(root / "elsewhere");
        fs::create_directory_symlink(root / "elsewhere", taken);
    }
}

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
        ASSERT_EQ(run.Terminate(&elapsed), 0);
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
    ASSERT_NO_FATAL_FAILURE(MakeTakenFolder(root, taken));
    CProgramRun run(root, ProgramPath(), {});
    ASSERT_TRUE(run.WaitReady()) << run.ExitLog();
    const std::string strLog = ReadFile(run.LogFile());
    std::chrono::milliseconds elapsed{};
    ASSERT_EQ(run.Terminate(&elapsed), 0);
    const std::vector<std::string> astrNotices = NoticesIn(strLog);
    ASSERT_EQ(astrNotices.size(), 1u) << strLog;
    EXPECT_NE(astrNotices[0].find("The tracking server is off"), std::string::npos) << astrNotices[0];
    EXPECT_NE(astrNotices[0].find(taken.string() + " is not a folder of this user"), std::string::npos)
        << astrNotices[0];
}

// A settings file or layout that is not a regular file (a pipe, a link to a
// device, a folder, links round in a loop) neither holds the start nor is
// replaced: the window comes up, the notice at start names it, and SIGTERM
// ends the program although its save fails then (logged; no question is
// asked at log-out, which would hold the end for good). A settings file that is a link to no file
// yet is a missing one: nothing is told, and the program's saves make the
// file where the link leads, the link staying.
TEST(Startup, FilesThatAreNotRegularFilesHoldNeitherTheStartNorTheEnd)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    enum class ENode { Pipe, LinkToDevice, Folder, LinkLoop, LinkToNoFile };
    struct {
        const char* pszName;
        const char* pszFile; // below the root
        ENode eNode;
        const char* pszNotice;   // after the file's name in the notice (null: no notice names it)
        const char* pszNotSaved; // logged at the close (null: saved where the link leads)
    } const cases[] = {
        {"Options.conf a pipe", "config/Terravane/Options.conf", ENode::Pipe, " is not a file but a pipe",
         "Settings not saved: "},
        {"Options.conf a link to a device", "config/Terravane/Options.conf", ENode::LinkToDevice,
         " is not a file but a device", "Settings not saved: "},
        {"Layout_0.xml a folder", "data/Terravane/Layout_0.xml", ENode::Folder, " is not a file but a folder",
         "Layout 0 not saved: "},
        {"Options.conf links round in a loop", "config/Terravane/Options.conf", ENode::LinkLoop,
         " is a link that leads round in a loop", "Settings not saved: "},
        {"Layout_0.xml links round in a loop", "data/Terravane/Layout_0.xml", ENode::LinkLoop,
         " is a link that leads round in a loop", "Layout 0 not saved: "},
        {"Options.conf a link to no file yet", "config/Terravane/Options.conf", ENode::LinkToNoFile, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        const fs::path root = tvtest::MakeTempDir("nonfile");
        const fs::path path = root / c.pszFile;
        fs::create_directories(path.parent_path());
        fs::path node = path; // what must stay as it was
        fs::path linkTo;      // what the link at path holds
        switch (c.eNode) {
        case ENode::Pipe:
            ASSERT_EQ(::mkfifo(node.c_str(), 0600), 0);
            break;
        case ENode::LinkToDevice:
            node = linkTo = root / "device";
            if (!tvtest::MakeNullDevice(node)) continue;
            break;
        case ENode::Folder:
            fs::create_directory(node);
            break;
        case ENode::LinkLoop:
            linkTo = path.filename().string() + ".loop";
            fs::create_symlink(path.filename(), path.string() + ".loop");
            break;
        case ENode::LinkToNoFile:
            fs::create_directory(root / "elsewhere");
            linkTo = root / "elsewhere" / path.filename();
            break;
        }
        if (!linkTo.empty()) fs::create_symlink(linkTo, path);
        const auto nodeBefore = tvtest::NodeAt(node);
        CProgramRun run(root, ProgramPath(), {});
        if (!run.WaitReady()) {
            ADD_FAILURE() << "the start was held\n" << ReadFile(run.LogFile());
            continue;
        }
        EXPECT_TRUE(run.WaitForLog(c.pszNotice ? "Notice: " : "Start-up finished")) << ReadFile(run.LogFile());
        const std::string strRunLog = ReadFile(run.LogFile());
        std::chrono::milliseconds elapsed{};
        // A question, or a save that waits on the node, would hold the end
        // for good: the deadline finds that.
        EXPECT_EQ(run.Terminate(&elapsed), 0) << ReadFile(run.LogFile());
        const std::vector<std::string> astrNotices = NoticesIn(strRunLog);
        if (c.pszNotice) {
            EXPECT_FALSE(astrNotices.empty()) << strRunLog;
            if (!astrNotices.empty()) {
                EXPECT_NE(astrNotices[0].find(path.string() + c.pszNotice), std::string::npos) << astrNotices[0];
            }
        } else {
            for (const std::string& strNotice : astrNotices)
                EXPECT_EQ(strNotice.find(path.string()), std::string::npos) << strNotice;
        }
        const std::string strLog = run.ExitLog();
        ExpectInOrder(strLog, {"Closing", "Workers stopped, layout 0 ", "Exit"});
        EXPECT_EQ(strLog.find("A worker did not stop"), std::string::npos) << strLog;
        EXPECT_EQ(strLog.find("Ending the dialog"), std::string::npos) << "a question was asked\n" << strLog;
        if (c.pszNotSaved) {
            EXPECT_NE(strLog.find(c.pszNotSaved), std::string::npos) << strLog;
            EXPECT_EQ(tvtest::NodeAt(node), nodeBefore) << "replaced";
        } else {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(linkTo)));
            const std::string strSaved = ReadFile(linkTo);
            EXPECT_NE(strSaved.find("\tGUID\t"), std::string::npos) << strSaved;
        }
        if (!linkTo.empty()) {
            EXPECT_TRUE(fs::is_symlink(path));
            std::error_code ec;
            EXPECT_EQ(fs::read_symlink(path, ec), linkTo) << ec.message();
        }
        EXPECT_FALSE(fs::exists(fs::symlink_status(path.string() + ".bad")));
    }
}

// Options.conf as links round in a loop: the notice at start tells the
// cause, and nothing is told over it. The values the program writes for
// itself at start (the install identifier, the map's size) cannot be saved,
// but they are no change of the user's: their failed save is logged only.
TEST(Startup, ASettingsLinkLoopIsToldAloneWithNoFailedSaveBeforeAChange)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    const fs::path root = tvtest::MakeTempDir("settingsloop");
    const fs::path conf = root / "config" / "Terravane" / "Options.conf";
    fs::create_directories(conf.parent_path());
    fs::create_symlink("Options.conf.loop", conf);
    fs::create_symlink("Options.conf", conf.string() + ".loop");
    CProgramRun run(root, ProgramPath(), {});
    ASSERT_TRUE(run.WaitReady()) << run.ExitLog();
    // The install identifier and the map's size were written, and their save
    // failed and was judged.
    EXPECT_TRUE(run.WaitForLog("GUID ..: ")) << ReadFile(run.LogFile());
    EXPECT_TRUE(run.WaitForLog("Settings not saved yet: Cannot write \"" + conf.string() +
                               "\": Too many levels of symbolic links; only values the program keeps for itself wait"))
        << ReadFile(run.LogFile());
    EXPECT_TRUE(run.WaitForLog("Start-up finished")) << ReadFile(run.LogFile());
    const std::string strLog = ReadFile(run.LogFile());
    std::chrono::milliseconds elapsed{};
    EXPECT_EQ(run.Terminate(&elapsed), 0) << ReadFile(run.LogFile());
    const std::vector<std::string> astrNotices = NoticesIn(strLog);
    ASSERT_EQ(astrNotices.size(), 1u) << strLog;
    EXPECT_EQ(astrNotices[0].rfind("Notice: " + conf.string() +
                                       " is a link that leads round in a loop, so it was not read; it is left as it "
                                       "is, and the defaults are in use.",
                                   0),
              0u)
        << astrNotices[0];
    EXPECT_EQ(strLog.find("could not be saved"), std::string::npos) << strLog;
    EXPECT_NE(run.ExitLog().find("Settings not saved: "), std::string::npos) << run.ExitLog();
    EXPECT_TRUE(fs::is_symlink(conf));
}

// When the private temporary folder's name is taken by another user, the
// run uses a fresh folder of its own, and removes it at its end (each start
// would otherwise leave one behind).
TEST(Startup, ATemporaryFolderMadeForOneRunGoesAtItsEnd)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    const fs::path root = tvtest::MakeTempDir("tmptaken");
    const std::string strName = "terravane-" + std::to_string(getuid());
    const fs::path taken = root / "tmp" / strName;
    ASSERT_NO_FATAL_FAILURE(MakeTakenFolder(root, taken));
    auto ownFolders = [&] {
        std::vector<fs::path> aFolders;
        for (const auto& entry : fs::directory_iterator(root / "tmp"))
            if (entry.path().filename().string().rfind(strName + "-", 0) == 0) aFolders.push_back(entry.path());
        return aFolders;
    };
    CProgramRun run(root, ProgramPath(), {});
    ASSERT_TRUE(run.WaitReady()) << run.ExitLog();
    const std::vector<fs::path> aWhileRunning = ownFolders();
    ASSERT_EQ(aWhileRunning.size(), 1u);
    EXPECT_TRUE(fs::exists(aWhileRunning[0] / "Terravane.log")) << "the log is there while the program runs";
    std::chrono::milliseconds elapsed{};
    ASSERT_EQ(run.Terminate(&elapsed), 0);
    EXPECT_TRUE(ownFolders().empty()) << aWhileRunning[0];
    EXPECT_TRUE(fs::exists(taken)) << "another user's folder is left alone";
    ExpectInOrder(run.ExitLog(), kCloseOrder);
}

// Tracking clients beyond what the program takes, one after the other as a
// client's connect call makes them, and held: at a descriptor limit of 256
// the conversations reach their cap and the rest are refused; at 48 the
// descriptors run out first and the rest wait. Either way the program stays
// idle meanwhile. And SIGTERM ends it at once with its layout saved, also
// while every conversation sends requests without pause.
TEST(Startup, ManyTrackingClientsNeitherBusyTheProgramNorHoldUpSigterm)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    constexpr int kCap = static_cast<int>(CDDEInstance::kMaxConversations);
    constexpr int kConnect = static_cast<int>(EDDEMessage::Connect);
    constexpr int kFail = static_cast<int>(EDDEMessage::Fail);
    enum class EClients { BeyondTheCap, BeyondTheDescriptors, Talking };
    const struct {
        const char* pszName;
        rlim_t nLimit;
        int nClients;
        EClients eClients;
        const char* pszLogLine; // logged once
    } cases[] = {
        {"300 clients at a limit of 256", 256, 300, EClients::BeyondTheCap,
         "DDE Server, Refused a connection: 64 conversations are open"},
        {"100 clients at a limit of 48", 48, 100, EClients::BeyondTheDescriptors,
         "DDE Server, Cannot accept a connection (Too many open files)"},
        {"64 clients sending requests", 256, 64, EClients::Talking, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        if (c.eClients == EClients::BeyondTheDescriptors && tvtest::kSanitizersNeedDescriptors) continue;
        // The Orbitron interface on.
        const fs::path root = tvtest::MakeTempDir("tracking");
        fs::create_directories(root / "data" / "Terravane");
        std::string strLayout = ReadFile(tvtest::DataDir() / "Layout_0.xml");
        const std::string strOff = "m_nDDEFormat=\"0\"";
        ASSERT_NE(strLayout.find(strOff), std::string::npos);
        strLayout.replace(strLayout.find(strOff), strOff.size(), "m_nDDEFormat=\"2\"");
        std::ofstream(root / "data" / "Terravane" / "Layout_0.xml", std::ios::binary) << strLayout;

        CProgramRun run(root, ProgramPath(), {}, c.nLimit);
        ASSERT_TRUE(run.WaitReady()) << run.ExitLog();
        ASSERT_TRUE(run.WaitForLog("DDE Server, Registered, service=Orbitron")) << ReadFile(run.LogFile());
        ASSERT_TRUE(run.WaitForLog("Start-up finished")) << ReadFile(run.LogFile());
        tvtest::CRawDDEClients clients(root / "runtime" / "terravane" / "Orbitron");
        // Each client waits a while for its answer as a client's connect call
        // does, the rest none once one had none (the answers that must come
        // are waited for below); a full listening queue is tried again
        // within the limit of what must come.
        clients.Open(c.nClients, EncodeDDEMessage(EDDEMessage::Connect, "Tracking"), 2s, tvtest::kMustCome);
        EXPECT_EQ(clients.Connected(), c.nClients);

        if (c.eClients == EClients::Talking) {
            ASSERT_EQ(clients.Count(kConnect), c.nClients);
            clients.StartTalking(kConnect, EncodeDDEMessage(EDDEMessage::Request, "TrackingData", CF_TEXT));
            // Replies come back (polled: the program writes nothing else to
            // watch for).
            tvtest::WaitUntil([&] { return clients.BytesBack() >= 1024 * 1024; });
            ASSERT_GE(clients.BytesBack(), 1024 * 1024);
        } else {
            // The answers that must come: every client's beyond the cap (its
            // conversation or a refusal); beyond the descriptors, those of
            // the clients taken on (one at least), the rest wait in the queue.
            clients.WaitForAnswers(tvtest::kMustCome, c.eClients == EClients::BeyondTheCap ? -1 : 1);
            // The program's CPU time over three seconds in which the clients
            // wait for what they may still get (a measured window, not a
            // wait: a loaded machine gives the program less CPU, never more).
            const double dBefore = tvtest::ProcessCpuSeconds(run.GetPid());
            const auto tStart = std::chrono::steady_clock::now();
            clients.WaitForAnswers(3s, c.nClients + 1);
            // The whole window also when every client had its answer before
            // it began (a loaded machine is slow to open 300 clients): over
            // no time at all, one tick of CPU reads as many times the limit.
            std::this_thread::sleep_until(tStart + 3s);
            const double dUsed = tvtest::ProcessCpuSeconds(run.GetPid()) - dBefore;
            const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
            EXPECT_LT(dUsed / dSeconds, 0.25) << dUsed << " s of CPU in " << dSeconds << " s";
            EXPECT_EQ(clients.Count(tvtest::CRawDDEClients::kClosed), 0) << "dropped unanswered";
        }
        if (c.eClients == EClients::BeyondTheCap) {
            EXPECT_EQ(clients.Count(kConnect), kCap);
            EXPECT_EQ(clients.Count(kFail), c.nClients - kCap);
        } else if (c.eClients == EClients::BeyondTheDescriptors) {
            EXPECT_GT(clients.Count(kConnect), 0);
            EXPECT_LT(clients.Count(kConnect), kCap);
            EXPECT_EQ(clients.Count(kFail), 0);
        }

        // The clients can hold nothing up: the tracking server ends first.
        // The deadline finds a hang only.
        std::chrono::milliseconds elapsed{};
        EXPECT_EQ(run.Terminate(&elapsed), 0);
        clients.StopTalking();
        const std::string strLog = run.ExitLog();
        ExpectInOrder(strLog, {"Closing", "Workers stopped, layout 0 saved", "Exit"});
        EXPECT_EQ(strLog.find("A worker did not stop"), std::string::npos) << strLog;
        if (c.pszLogLine) {
            const size_t nLine = strLog.find(c.pszLogLine);
            EXPECT_NE(nLine, std::string::npos) << strLog;
            EXPECT_EQ(strLog.find(c.pszLogLine, nLine + 1), std::string::npos) << "logged once";
        }
    }
}

namespace {

// Windows as the X server shows them: a menu is told by its MapNotify on
// the root window, a dialog by the window manager's client list (which it
// changes when it takes the window on).
class CMapWatcher {
public:
    CMapWatcher() : m_pDisplay(XOpenDisplay(nullptr))
    {
        if (!m_pDisplay) return;
        m_atomClients = XInternAtom(m_pDisplay, "_NET_CLIENT_LIST", False);
        XSelectInput(m_pDisplay, DefaultRootWindow(m_pDisplay), SubstructureNotifyMask | PropertyChangeMask);
        for (Window w : Clients())
            m_clients.insert(w);
    }
    ~CMapWatcher()
    {
        if (m_pDisplay) XCloseDisplay(m_pDisplay);
    }
    CMapWatcher(const CMapWatcher&) = delete;
    CMapWatcher& operator=(const CMapWatcher&) = delete;
    bool IsOpen() const { return m_pDisplay != nullptr; }

    struct SWindow {
        std::string strName;
        bool bPopup = false; // override-redirect: a menu, not a dialog
        int nHeight = 0;
    };
    // Waits for a window shown from now on that fnMatch accepts.
    bool WaitFor(const std::function<bool(const SWindow&)>& fnMatch, std::chrono::seconds timeout = tvtest::kMustCome)
    {
        const auto tEnd = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            while (XPending(m_pDisplay) > 0) {
                XEvent event;
                XNextEvent(m_pDisplay, &event);
                // A window mapped, or one that the client list did not hold before.
                std::vector<Window> aWindows;
                if (event.type == MapNotify) {
                    aWindows.push_back(event.xmap.window);
                } else if (event.type == PropertyNotify && event.xproperty.atom == m_atomClients) {
                    std::set<Window> clients;
                    for (Window w : Clients())
                        if (clients.insert(w).second && !m_clients.count(w)) aWindows.push_back(w);
                    m_clients = std::move(clients);
                }
                for (Window w : aWindows) {
                    SWindow window;
                    XWindowAttributes attributes;
                    if (!XGetWindowAttributes(m_pDisplay, w, &attributes)) continue;
                    window.bPopup = attributes.override_redirect;
                    window.nHeight = attributes.height;
                    char* pszName = nullptr;
                    if (XFetchName(m_pDisplay, w, &pszName) && pszName) {
                        window.strName = pszName;
                        XFree(pszName);
                    }
                    if (fnMatch(window)) return true;
                }
            }
            const auto nLeft =
                std::chrono::duration_cast<std::chrono::milliseconds>(tEnd - std::chrono::steady_clock::now()).count();
            if (nLeft <= 0) return false;
            pollfd pfd{ConnectionNumber(m_pDisplay), POLLIN, 0};
            poll(&pfd, 1, static_cast<int>(nLeft));
        }
    }
    bool WaitForDialog(const std::string& strPrefix, std::chrono::seconds timeout = tvtest::kMustCome)
    {
        return WaitFor([&](const SWindow& w) { return !w.bPopup && w.strName.rfind(strPrefix, 0) == 0; }, timeout);
    }
    // A menu (or a sub-menu) on the screen.
    bool WaitForMenu()
    {
        return WaitFor([](const SWindow& w) { return w.bPopup && w.nHeight > 40; });
    }

private:
    std::vector<Window> Clients()
    {
        std::vector<Window> aWindows;
        Atom type = 0;
        int nFormat = 0;
        unsigned long nItems = 0, nAfter = 0;
        unsigned char* pData = nullptr;
        if (XGetWindowProperty(m_pDisplay, DefaultRootWindow(m_pDisplay), m_atomClients, 0, 4096, False, XA_WINDOW,
                               &type, &nFormat, &nItems, &nAfter, &pData) == Success &&
            pData) {
            const auto* pWindows = reinterpret_cast<const Window*>(pData);
            aWindows.assign(pWindows, pWindows + nItems);
            XFree(pData);
        }
        return aWindows;
    }

    Display* m_pDisplay;
    Atom m_atomClients = 0;
    std::set<Window> m_clients;
};

// Keys and clicks as a person gives them, through xdotool; false when it
// failed or did not end within the limit of what must come (a "search
// --sync" for a window that never shows waits for good: it is ended).
bool Xdotool(std::vector<std::string> astrArgs)
{
    astrArgs.insert(astrArgs.begin(), "/usr/bin/xdotool");
    std::vector<char*> argv;
    for (auto& str : astrArgs)
        argv.push_back(str.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    const int fdProcess = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    pollfd pfd{fdProcess, POLLIN, 0};
    const bool bEnded = fdProcess < 0 || poll(&pfd, 1, tvtest::kMustComeMs) == 1;
    if (fdProcess >= 0) close(fdProcess);
    if (!bEnded) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    return bEnded && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Gives keys or clicks (fnGive) until fnCame holds, again every few seconds
// should one have been lost (given while the desktop was not ready for it),
// within the limit of what must come. A repeat while the answer to an
// earlier one is still coming finds the program's modal window up and does
// nothing.
bool GiveUntil(const std::function<bool()>& fnGive, const std::function<bool(std::chrono::seconds)>& fnCame)
{
    const auto tEnd = std::chrono::steady_clock::now() + tvtest::kMustCome;
    while (std::chrono::steady_clock::now() < tEnd) {
        if (!fnGive()) return false;
        if (fnCame(5s)) return true; // the interval between repeats
    }
    return false;
}

// The map's own menu, opened by a right click in the middle of the screen.
bool OpenMapMenu(CMapWatcher& watcher)
{
    return Xdotool({"mousemove", "960", "640", "click", "3"}) && watcher.WaitForMenu();
}

} // namespace

// Logging out sends SIGTERM whatever is on the screen: with a modal dialog
// open (one or two deep, the program's own and the desktop's) the dialogs
// end, innermost first, and the program closes as usual; so with a pop-up
// menu open (which runs a loop of its own).
TEST(Startup, SigtermWithAModalDialogOpenEndsTheDialogsAndClosesAsUsual)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "xdotool is needed (tools/install-deps.sh)";
    // Keys and clicks go to the screen: on a desktop of the test's own.
    if (!guitest::IsOnPrivateDesktop()) return guitest::RunOnPrivateDesktop();
    const std::string kEnding = "Ending the dialog \"";
    struct {
        const char* pszName;
        std::function<void(CMapWatcher&)> fnOpen;
        std::vector<std::string> astrEnded; // the log lines, innermost first (prefixes)
    } const cases[] = {
        {"the screenshot's result",
         [](CMapWatcher& watcher) {
             // The keys go to the map once it was clicked; a key that came
             // while the desktop was still giving it the focus is pressed again.
             ASSERT_TRUE(GiveUntil(
                 [] {
                     return Xdotool({"mousemove", "960", "640", "click", "1", "key", "ctrl+t"});
                 },
                 [&](std::chrono::seconds wait) {
                     return watcher.WaitFor(
                         [](const CMapWatcher::SWindow& w) { return w.strName.rfind("Screenshot-", 0) == 0; }, wait);
                 }));
         },
         {kEnding + "Screenshot-"}},
        {"a settings dialog",
         [](CMapWatcher& watcher) {
             ASSERT_TRUE(OpenMapMenu(watcher)) << "the map's menu did not open";
             ASSERT_TRUE(Xdotool({"key", "Down", "Return"})); // "Appearance", the first item
             ASSERT_TRUE(watcher.WaitForDialog("Appearance"));
         },
         {kEnding + "Appearance"}},
        {"a message box",
         [](CMapWatcher& watcher) {
             ASSERT_TRUE(OpenMapMenu(watcher)) << "the map's menu did not open";
             ASSERT_TRUE(Xdotool({"key", "End", "Up", "Return"})); // "Reset"
             ASSERT_TRUE(watcher.WaitForDialog("Reset"));
         },
         {kEnding + "Reset"}},
        {"a file dialog over a settings dialog",
         [](CMapWatcher& watcher) {
             ASSERT_TRUE(OpenMapMenu(watcher)) << "the map's menu did not open";
             // "Stations", then "Definitions" in its sub-menu.
             ASSERT_TRUE(Xdotool({"key", "End", "Up", "Up", "Up", "Up", "Up", "Up", "Right"}));
             ASSERT_TRUE(watcher.WaitForMenu());
             ASSERT_TRUE(Xdotool({"key", "Down", "Return"}));
             ASSERT_TRUE(watcher.WaitForDialog("Station List"));
             // "Import", second from the right in the dialog's top row. The
             // dialog lays its controls out only once the desktop has shown
             // it: a click that came before found no button there and is
             // given again.
             ASSERT_TRUE(GiveUntil(
                 [] {
                     return Xdotool({"search", "--sync", "--onlyvisible", "--name", "^Station List$", "windowactivate",
                                     "--sync", "%1", "mousemove", "--window", "%1", "755", "22", "click", "1"});
                 },
                 [&](std::chrono::seconds wait) { return watcher.WaitForDialog("Load station definitions", wait); }));
         },
         {kEnding + "Load station definitions", kEnding + "Station List"}},
        {"the map's menu",
         [](CMapWatcher& watcher) { ASSERT_TRUE(OpenMapMenu(watcher)) << "the map's menu did not open"; },
         {"Closing an open menu"}},
    };
    // One connection throughout: the X server stays as it is between the runs.
    CMapWatcher watcher;
    ASSERT_TRUE(watcher.IsOpen());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        const fs::path root = tvtest::MakeTempDir("modal");
        CProgramRun run(root, ProgramPath(), {});
        ASSERT_TRUE(run.WaitReady()) << run.ExitLog();
        // The clicks and keys start once the desktop shows the window and has made it the active one.
        ASSERT_TRUE(
            Xdotool({"search", "--sync", "--onlyvisible", "--name", "^Terravane, ", "windowactivate", "--sync", "%1"}));
        c.fnOpen(watcher);
        std::chrono::milliseconds elapsed{};
        if (::testing::Test::HasFatalFailure()) {
            run.Terminate(&elapsed);
            FAIL() << "the program's log:\n" << run.ExitLog();
        }
        // The layout on disk is written again by the close.
        const fs::path layout = run.DataFolder() / "Layout_0.xml";
        ASSERT_TRUE(fs::remove(layout));
        EXPECT_EQ(run.Terminate(&elapsed), 0);
        const std::string strLog = run.ExitLog();
        std::vector<std::string> astrOrder = c.astrEnded;
        astrOrder.insert(astrOrder.end(), kCloseOrder.begin(), kCloseOrder.end());
        ExpectInOrder(strLog, astrOrder);
        EXPECT_TRUE(fs::exists(layout));
    }
}
