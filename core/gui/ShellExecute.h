#pragma once
// Opens a file, folder or web page with the desktop (see core/ShellOpen.h)
// under a busy cursor; a failure is shown in an error box.
#include <string>

class wxWindow;

// verb "open" (and "openas", which opens with the default application too:
// the screenshot's "Open with..." shows the desktop's chooser itself).
// Returns true when the target was handed on.
bool ShellExecuteWithErrorBox(wxWindow* pWnd, const std::string& strFile, const std::string& strCaption = "Open File",
                              const std::string& strVerb = "open");

// The error box of a target that could not be opened.
void ShowShellOpenError(wxWindow* pWnd, const std::string& strFile, const std::string& strCaption,
                        const std::string& strError);

// A web page for a link command: with bErrorBox a failure is shown as above,
// otherwise it is only logged.
void OpenWebPage(wxWindow* pWnd, const std::string& strUrl, bool bErrorBox);
