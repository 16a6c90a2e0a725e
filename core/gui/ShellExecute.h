#pragma once
// Opens a file, folder or web page with the desktop (see core/ShellOpen.h)
// under a busy cursor; a failure is shown in an error box: one found at the
// start at once, one that shows only once xdg-open has ended (no program for
// the file) when it comes, through the box installed below.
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

// A web page for a link command: with bErrorBox a failure to start is shown
// as above, otherwise it is only logged (a later failure is shown by the
// installed box either way).
void OpenWebPage(wxWindow* pWnd, const std::string& strUrl, bool bErrorBox);

// Makes each failure that ShellOpen reports once xdg-open has ended (see
// SetShellOpenFailureSink) an error box like ShowShellOpenError's, with the
// caption of the command, shown on the GUI thread (the log has it already).
// The application installs it at its start and removes it at its end; the
// removal returns once no report is being handed over any more.
void InstallShellOpenFailureBox();
void RemoveShellOpenFailureBox();
