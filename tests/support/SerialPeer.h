#pragma once
// A serial line for tests: socat makes two linked pseudo-terminals; the code
// under test opens one end as its serial port, and a scripted controller
// (a rotator controller stand-in) answers on the other. Nothing leaves the
// machine.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

#include "support/Waits.h"

namespace tvtest {

// The wait for each reply byte that a test gives the port under test (the
// program waits 100 ms). A loaded machine, a sanitizer build above all, can
// keep socat's relay and the scripted controller from running for far longer
// than that; a reply that comes after the wait reads as none, and is then
// taken as the reply to the next command.
// An exchange that ends on a terminator, on the maximum length or on a
// hung-up line ends as soon as that comes: its reply is what must come, and
// it has the shared limit, at no cost when the reply comes.
constexpr int kTerminatedReplyByteWaitMs = kMustComeMs;
// An exchange that ends on silence, as every move and stop does, lasts this
// long after its last byte: the end on silence is the program's own logic,
// and this is the silence a test gives it. It cannot be the shared limit
// (every move would last two minutes), so it stays short: long beside the
// delays of a loaded machine, short enough to keep a test quick and a
// frame's close (which waits 5 s for the rotator worker) within its time.
// A test that sets it passes the shared limit (kMustComeMs) as the wait for
// the first byte of an awaited reply (a heading, an ERC Mini parameter;
// DCU-1 headings too, which end on silence), so that such a reply may come
// as late as the machine makes it. Its later bytes come in the scripted
// controller's one write, together with the first, so only the end of the
// exchange rests on this silence. A move's reply is optional: a silent
// controller ends it after this wait.
constexpr int kSilenceReplyByteWaitMs = 2000;

// socat with two linked pseudo-terminals, links "dev" and "ctl" in a fresh
// folder. Stop() ends socat: both terminals vanish, as an unplugged USB
// adapter does. Start() again makes a new pair under the same links.
class CSocatPtyPair {
public:
    CSocatPtyPair();
    ~CSocatPtyPair();
    CSocatPtyPair(const CSocatPtyPair&) = delete;
    CSocatPtyPair& operator=(const CSocatPtyPair&) = delete;

    // Starts socat and waits for both links; false when socat is missing or
    // the links did not appear (within the shared limit). Start and Stop may be called
    // from different threads (a controller script that unplugs the device):
    // one waits for the other, so a Stop never reaps or leaks the socat of a
    // Start that overtook it.
    bool Start();
    void Stop();
    bool IsRunning() const
    {
        std::lock_guard lock(m_cs);
        return m_pid > 0;
    }

    // The end the program opens, and the controller's end.
    std::string DevicePath() const { return (m_dir / "dev").string(); }
    std::string ControllerPath() const { return (m_dir / "ctl").string(); }

private:
    void StopLocked();

    std::filesystem::path m_dir;
    mutable std::mutex m_cs;
    pid_t m_pid = -1;
};

// A controller on a terminal: splits what it receives into commands (a
// command ends with one of the terminator bytes, or is one of the single
// bytes given), records each and writes the script's reply (nothing for an
// empty reply).
class CScriptedController {
public:
    using Script = std::function<std::string(const std::string& strCommand)>;

    CScriptedController(const std::string& strPath, Script script, std::string strTerminators = "\r;",
                        std::string strSingles = "");
    ~CScriptedController();
    CScriptedController(const CScriptedController&) = delete;
    CScriptedController& operator=(const CScriptedController&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    // The commands received so far, in order.
    std::vector<std::string> Commands() const;
    // Forgets the commands received so far.
    void ClearCommands();
    // Waits until at least n commands have arrived (returns as soon as they
    // have).
    bool WaitForCommands(std::size_t n, std::chrono::milliseconds timeout = kMustCome) const;

private:
    void Run();

    int m_fd = -1;
    Script m_script;
    std::string m_strTerminators;
    std::string m_strSingles;
    std::atomic<bool> m_bStop{false};
    mutable std::mutex m_cs;
    mutable std::condition_variable m_cv;
    std::vector<std::string> m_astrCommands;
    std::thread m_thread;
};

} // namespace tvtest
