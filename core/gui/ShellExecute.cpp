/*
 * Opens targets through ShellOpen and turns failures into error boxes. A failure found at once is
 * shown straight away. One reported later, from the thread that reaped xdg-open, reaches the GUI
 * thread through CallAfter, but only while the installed sink is in place.
 */
#include "core/gui/ShellExecute.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>
#include <wx/window.h>

#include "core/AppLog.h"
#include "core/ShellOpen.h"

bool ShellExecuteWithErrorBox(wxWindow* pWnd, const std::string& strFile, const std::string& strCaption,
                              const std::string& /*strVerb*/)
{
    std::string strError;
    {
        // The busy cursor ends with this block, so it is gone before any error box appears.
        wxBusyCursor wait;
        if (ShellOpen(strFile, &strError, strCaption)) return true;
    }
    ShowShellOpenError(pWnd, strFile, strCaption, strError);
    return false;
}

void ShowShellOpenError(wxWindow* pWnd, const std::string& strFile, const std::string& strCaption,
                        const std::string& strError)
{
    const std::string strText = "Error processing \"" + strFile + "\" -\n \n" + strError;
    wxMessageBox(wxString::FromUTF8(strText), wxString::FromUTF8(strCaption), wxOK | wxICON_ERROR, pWnd);
}

void OpenWebPage(wxWindow* pWnd, const std::string& strUrl, bool bErrorBox)
{
    // With bErrorBox a failure goes to a box captioned Open File; otherwise it only reaches the
    // log.
    if (bErrorBox) {
        ShellExecuteWithErrorBox(pWnd, strUrl, "Open File", "open");
        return;
    }
    std::string strError;
    if (!ShellOpen(strUrl, &strError)) AppLog("Cannot open %s: %s", strUrl.c_str(), strError.c_str());
}

void InstallShellOpenFailureBox()
{
    SetShellOpenFailureSink([](const SShellOpenFailure& failure) {
        // On the thread that reaped xdg-open: the box is shown on the GUI
        // thread once it runs its events.
        if (!wxTheApp) return;
        // The failure is captured by copy, so the queued call keeps its own texts after the sink
        // returns.
        wxTheApp->CallAfter([failure] {
            ShowShellOpenError(nullptr, failure.strTarget, failure.strCaption,
                               "The desktop could not open it:\n" + failure.strReason);
        });
    });
}

void RemoveShellOpenFailureBox()
{
    // An empty function takes the box's place as the sink.
    SetShellOpenFailureSink({});
}
