#pragma once
// A program the test starts as a separate process, whose standard output it
// reads line by line without blocking (so the caller can run its own event
// loop in between). Stopped with SIGTERM (SIGKILL when it has not gone 5 s
// later: a grace for a program to put its files away, no wait that fails a
// test) and reaped.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/Waits.h"

namespace tvtest {

class CChildProcess {
public:
    CChildProcess() = default;
    ~CChildProcess() { Stop(); }
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    // Starts astrArgs[0] (a path) with the arguments; false when it could
    // not be started.
    bool Start(std::vector<std::string> astrArgs);
    // Takes what the process has written so far; complete lines are added
    // to Lines(). AtEnd() turns true once the process closed its output.
    void ReadAvailable();
    const std::vector<std::string>& Lines() const { return m_astrLines; }
    bool AtEnd() const { return m_bEof; }
    void Stop();
    // Waits for the process to end (up to nTimeoutMs) and reaps it; its wait
    // status (see waitpid), or -1 when it has not ended by then.
    int WaitEnd(int nTimeoutMs = kMustComeMs);
    // The process id, or -1 when none runs.
    pid_t GetPid() const { return m_pid; }

    // The folder of the running test executable (helper programs lie beside it).
    static std::filesystem::path TestExeFolder();

private:
    pid_t m_pid = -1;
    int m_fd = -1;
    bool m_bEof = false;
    std::string m_strPartial;
    std::vector<std::string> m_astrLines;
};

} // namespace tvtest
