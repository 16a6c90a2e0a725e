// The parent of every test process: what a test leaves running is ended, so
// nothing holds the test's output once the test has ended, and the result is
// the test's own.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>

#include "support/ChildProcess.h"

namespace {

bool ProcessGone(pid_t pid)
{
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Runs a shell script below the reaper; the test's wait status, -1 when it
// did not end. The script's first line of output is a process id it left.
int RunBelowReaper(const std::string& strScript, tvtest::CChildProcess& reaper)
{
    const std::string strReaper = (tvtest::CChildProcess::TestExeFolder() / "tv_test_reaper").string();
    if (!reaper.Start({strReaper, "/bin/sh", "-c", strScript})) return -1;
    return reaper.WaitEnd(); // the shared limit: catches a reaper that never ends
}

TEST(TestReaper, WhatATestLeftIsEndedAndTheResultIsTheTests)
{
    const struct {
        const char* pszName;
        const char* pszScript;
        bool bSignal;
        int nResult; // exit code, or the signal
    } cases[] = {
        // A peer left holding the output: the run does not wait for it.
        {"left running", "sleep 600 & echo $!; exit 3", false, 3},
        // One that ignores SIGTERM is killed.
        {"deaf to SIGTERM", "(trap '' TERM; sleep 600) & echo $!; exit 0", false, 0},
        // The test crashed or was killed: its peer goes too.
        {"test killed", "sleep 600 & echo $!; kill -KILL $$", true, SIGKILL},
        // A grandchild whose parent went first is handed to the reaper.
        {"handed over", "sh -c 'sleep 600 & echo $!; exit 0'; exit 0", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        tvtest::CChildProcess reaper;
        const int nStatus = RunBelowReaper(c.pszScript, reaper);
        ASSERT_NE(nStatus, -1) << "the reaper did not end";
        EXPECT_TRUE(reaper.AtEnd()) << "the output is still held";
        if (c.bSignal) {
            ASSERT_TRUE(WIFSIGNALED(nStatus)) << nStatus;
            EXPECT_EQ(WTERMSIG(nStatus), c.nResult);
        } else {
            ASSERT_TRUE(WIFEXITED(nStatus)) << nStatus;
            EXPECT_EQ(WEXITSTATUS(nStatus), c.nResult);
        }
        ASSERT_FALSE(reaper.Lines().empty());
        const pid_t left = static_cast<pid_t>(std::stol(reaper.Lines().front()));
        EXPECT_TRUE(ProcessGone(left)) << "process " << left << " still runs";
        if (!ProcessGone(left)) ::kill(left, SIGKILL);
    }
}

} // namespace
