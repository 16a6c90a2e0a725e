#pragma once
// Opens a web page or a local file or folder with the desktop's default
// application: "xdg-open" started with an argument vector (no shell). Only
// http and https addresses and existing local paths are accepted.
#include <functional>
#include <string>

// Returns false, with a reason in pstrError, when the target is refused or
// xdg-open cannot be started. The program started is not waited for.
bool ShellOpen(const std::string& strTarget, std::string* pstrError = nullptr);

// True when ShellOpen would pass the target on; pstrArgument receives what
// xdg-open is given (the address, or the absolute path of the file).
bool CheckShellOpenTarget(const std::string& strTarget, std::string* pstrArgument, std::string* pstrError);

// Replaces what starts xdg-open with the checked argument, so a test can see
// what would be opened while nothing real starts; an empty function puts
// xdg-open back. Not for use while another thread opens something.
void SetShellOpenStarter(std::function<bool(const std::string& strArgument, std::string* pstrError)> fnStart);
