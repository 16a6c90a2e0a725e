#pragma once
// Opens a web page or a local file or folder with the desktop's default
// application: "xdg-open" started with an argument vector (no shell). Only
// http and https addresses and existing local paths are accepted.
//
// xdg-open is not waited for (it may keep running while the program it
// started runs): a thread of its own reaps it and reads what it writes on
// standard error (the last kMaxShellOpenReasonBytes are kept; all of it is
// passed on to this process's standard error, as when it wrote there
// itself). When it ends with a non-zero exit status (no program for the
// file, the program failed) the failure is logged and handed to the sink.
#include <cstddef>
#include <functional>
#include <string>

// A target that xdg-open did not open.
struct SShellOpenFailure {
    std::string strTarget;  // what the caller asked to open
    std::string strCaption; // the caption of the command that opened it ("Open File", "Browse Folder")
    // Why: xdg-open's own words (what it wrote on standard error), or a text
    // for its exit status when it wrote nothing.
    std::string strReason;
    int nExitCode = -1; // its exit code; -1 when a signal ended it
    int nSignal = 0;    // the signal that ended it, or 0
    // "Could not open "<target>": <reason>"
    std::string strMessage;
};

constexpr std::size_t kMaxShellOpenReasonBytes = 2048;

// Returns false, with a reason in pstrError, when the target is refused or
// xdg-open cannot be started. The program started is not waited for: a later
// failure goes to the failure sink (see SetShellOpenFailureSink) with
// strCaption as the caption of the command.
bool ShellOpen(const std::string& strTarget, std::string* pstrError = nullptr,
               const std::string& strCaption = "Open File");

// True when ShellOpen would pass the target on; pstrArgument receives what
// xdg-open is given (the address, or the absolute path of the file).
bool CheckShellOpenTarget(const std::string& strTarget, std::string* pstrArgument, std::string* pstrError);

// Replaces what starts xdg-open with the checked argument, so a test can see
// what would be opened while nothing real starts; an empty function puts
// xdg-open back. Not for use while another thread opens something.
void SetShellOpenStarter(std::function<bool(const std::string& strArgument, std::string* pstrError)> fnStart);

// Receives each failure that shows only once xdg-open has ended, on the
// thread that reaped it (not the caller's): the GUI shows it in a box on its
// own thread (core/gui/ShellExecute.h). Every such failure is logged
// (AppLog) whether or not a sink is set. The sink is called under a lock: it
// must not block nor set the sink; once a call that sets another sink (or
// none) has returned, the old one is not called any more. An empty function
// removes the sink.
void SetShellOpenFailureSink(std::function<void(const SShellOpenFailure&)> fnSink);

// The text for an exit code of xdg-open (its manual's list), used as the
// reason when it wrote none.
std::string ShellOpenExitText(int nExitCode);
