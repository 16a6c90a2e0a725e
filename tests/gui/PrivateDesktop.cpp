#include "tests/gui/PrivateDesktop.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>

#include "support/ChildProcess.h"
#include "support/Waits.h"

namespace guitest {

namespace {

constexpr const char* kMarker = "TV_PRIVATE_DESKTOP";

std::string FindProgram(const char* pszName)
{
    const char* pszPath = std::getenv("PATH");
    std::string strPath = pszPath ? pszPath : "/usr/bin:/bin";
    size_t nStart = 0;
    while (nStart <= strPath.size()) {
        const size_t nEnd = std::min(strPath.find(':', nStart), strPath.size());
        const std::filesystem::path candidate = std::filesystem::path(strPath.substr(nStart, nEnd - nStart)) / pszName;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
        nStart = nEnd + 1;
    }
    return {};
}

// The window manager announces itself on the root window.
bool WindowManagerRunning(const std::string& strDisplay)
{
    Display* pDisplay = XOpenDisplay(strDisplay.c_str());
    if (!pDisplay) return false;
    const Atom atom = XInternAtom(pDisplay, "_NET_SUPPORTING_WM_CHECK", True);
    bool bRunning = false;
    if (atom != None) {
        Atom type = None;
        int nFormat = 0;
        unsigned long nItems = 0, nAfter = 0;
        unsigned char* pData = nullptr;
        if (XGetWindowProperty(pDisplay, DefaultRootWindow(pDisplay), atom, 0, 1, False, XA_WINDOW, &type, &nFormat,
                               &nItems, &nAfter, &pData) == Success) {
            bRunning = type == XA_WINDOW && nItems == 1;
            if (pData) XFree(pData);
        }
    }
    XCloseDisplay(pDisplay);
    return bRunning;
}

// Where the threads of a process stand, from gdb when it is installed; an
// empty text without it. Asked once the test's time has run out, so gdb has
// what is left of CTest's limit (20 of its 40 s beyond the run's): a gdb
// slower than that only leaves the report without the stacks.
std::string ThreadStacks(pid_t pid)
{
    const std::string strGdb = FindProgram("gdb");
    if (strGdb.empty() || pid <= 0) return {};
    tvtest::CChildProcess gdb;
    if (!gdb.Start({strGdb, "-batch", "-nx", "-p", std::to_string(pid), "-ex", "thread apply all bt 30"})) return {};
    tvtest::WaitUntil(
        [&] {
            gdb.ReadAvailable();
            return gdb.AtEnd();
        },
        std::chrono::seconds(20));
    std::string str;
    for (const std::string& strLine : gdb.Lines())
        if (strLine.rfind("#", 0) == 0 || strLine.rfind("Thread ", 0) == 0) str += strLine + "\n";
    return str;
}

} // namespace

bool IsOnPrivateDesktop()
{
    return std::getenv(kMarker) != nullptr;
}

void RunOnPrivateDesktop(int nWidth, int nHeight)
{
    // The whole run, desktop included, ends within CTest's limit for a
    // test (300 s): a test that hangs on the desktop is reported here, with
    // what it wrote and where its threads stood, before CTest kills it.
    const auto tDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(260);
    // A part of the desktop's start waits as long as anything that must
    // come, but never past the run's end.
    auto startLimit = [&] {
        return std::min<std::chrono::milliseconds>(
            tvtest::kMustCome,
            std::chrono::duration_cast<std::chrono::milliseconds>(tDeadline - std::chrono::steady_clock::now()));
    };
    const std::string strXvfb = FindProgram("Xvfb");
    const std::string strOpenbox = FindProgram("openbox");
    if (strXvfb.empty() || strOpenbox.empty()) GTEST_SKIP() << "Xvfb and openbox are needed for a private desktop";

    // The server picks a free display and tells its number on its output.
    // It keeps running as it is when its last client leaves (the look for
    // the window manager below is one): a server that resets then refuses
    // the connections that come meanwhile, and openbox starting on a busy
    // machine was refused so ("Failed to open the display").
    tvtest::CChildProcess xvfb;
    const std::string strScreen = std::to_string(nWidth) + "x" + std::to_string(nHeight) + "x24";
    ASSERT_TRUE(xvfb.Start({strXvfb, "-displayfd", "1", "-screen", "0", strScreen, "-nolisten", "tcp", "-noreset"}));
    ASSERT_TRUE(tvtest::WaitUntil(
        [&] {
            xvfb.ReadAvailable();
            return !xvfb.Lines().empty() || xvfb.AtEnd();
        },
        startLimit()))
        << "the private X server did not start";
    ASSERT_FALSE(xvfb.Lines().empty()) << "the private X server did not start";
    const std::string strDisplay = ":" + xvfb.Lines().front();

    const char* pszOldDisplay = std::getenv("DISPLAY");
    const std::optional<std::string> oldDisplay =
        pszOldDisplay ? std::optional<std::string>(pszOldDisplay) : std::nullopt;
    setenv("DISPLAY", strDisplay.c_str(), 1);
    // The window manager; started again should it end before it is up.
    tvtest::CChildProcess openbox;
    ASSERT_TRUE(openbox.Start({strOpenbox, "--sm-disable"}));
    int nStarts = 1;
    const auto tOpenbox = std::chrono::steady_clock::now();
    const bool bWindowManager = tvtest::WaitUntil(
        [&] {
            openbox.ReadAvailable();
            if (openbox.AtEnd() && nStarts < 3) {
                ++nStarts;
                openbox.Start({strOpenbox, "--sm-disable"});
            }
            return WindowManagerRunning(strDisplay);
        },
        startLimit());
    if (!bWindowManager) {
        // Both programs are there, so the test could have run: a skip here
        // would pass in silence what the test never checked.
        if (oldDisplay)
            setenv("DISPLAY", oldDisplay->c_str(), 1);
        else
            unsetenv("DISPLAY");
        FAIL() << "openbox did not start on the private display within "
               << std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - tOpenbox).count()
               << " s (started " << nStarts << " times)";
    }

    // The same test again, in a child process on that desktop.
    const ::testing::TestInfo* pInfo = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string strFilter = std::string(pInfo->test_suite_name()) + "." + pInfo->name();
    setenv(kMarker, "1", 1);
    tvtest::CChildProcess test;
    const bool bStarted =
        test.Start({std::filesystem::read_symlink("/proc/self/exe").string(), "--gtest_filter=" + strFilter});
    unsetenv(kMarker);
    if (oldDisplay)
        setenv("DISPLAY", oldDisplay->c_str(), 1);
    else
        unsetenv("DISPLAY");
    ASSERT_TRUE(bStarted);
    const auto msLeft =
        std::chrono::duration_cast<std::chrono::milliseconds>(tDeadline - std::chrono::steady_clock::now());
    const bool bEnded = tvtest::WaitUntil(
        [&] {
            test.ReadAvailable();
            return test.AtEnd();
        },
        std::max(msLeft, std::chrono::milliseconds(1000)));
    std::string strStacks;
    if (!bEnded) strStacks = ThreadStacks(test.GetPid());
    std::string strOutput;
    bool bPassed = false, bSkipped = false;
    for (const std::string& str : test.Lines()) {
        strOutput += str + "\n";
        bPassed |= str.rfind("[  PASSED  ] 1 test", 0) == 0;
        bSkipped |= str.rfind("[  SKIPPED ]", 0) == 0;
    }
    std::cout << "---- on the private desktop " << strDisplay << " ----\n" << strOutput << "----\n";
    ASSERT_TRUE(bEnded) << "the test on the private desktop did not end; its threads stood at:\n" << strStacks;
    if (bSkipped && !bPassed) GTEST_SKIP() << "skipped on the private desktop";
    EXPECT_TRUE(bPassed) << "the test failed on the private desktop:\n" << strOutput;
}

} // namespace guitest
