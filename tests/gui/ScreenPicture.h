#pragma once
// A picture of a window as the X server shows it, kept in the test output
// folder for a person to look at.
#include <wx/image.h>
#include <wx/window.h>

#include "tests/gui/GuiTestSupport.h"
#include "tests/support/TestSupport.h"

namespace guitest {

// Saves what the X server shows where the window stands.
inline bool SaveScreenPicture(wxWindow* pWnd, const char* pszName)
{
    pWnd->Show();
    pWnd->Raise();
    if (!guitest::RunUntil([&] { return pWnd->IsShownOnScreen(); }) || !guitest::PaintedOnScreen(pWnd)) return false;
    const wxImage image = GrabScreen(wxRect(pWnd->ClientToScreen(wxPoint(0, 0)), pWnd->GetClientSize()));
    return image.IsOk() && image.SaveFile(wxString((tvtest::OutputDir() / pszName).string()), wxBITMAP_TYPE_PNG);
}

} // namespace guitest
