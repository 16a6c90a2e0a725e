#pragma once
// A picture of a window as the X server shows it, kept in the test output
// folder for a person to look at. Include it after every other header: the X
// headers define names such as None and Status.
#include <wx/image.h>
#include <wx/window.h>

#include "tests/gui/GuiTestSupport.h"
#include "tests/support/TestSupport.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace guitest {

// Saves what the X server shows where the window stands (read with XGetImage:
// a second wxScreenDC copy in one process gives the first one's pixels).
inline bool SaveScreenPicture(wxWindow* pWnd, const char* pszName)
{
    pWnd->Show();
    pWnd->Raise();
    guitest::RunUntil([&] { return pWnd->IsShownOnScreen(); });
    pWnd->Refresh();
    pWnd->Update();
    guitest::RunFor(500);
    const wxRect rc(pWnd->ClientToScreen(wxPoint(0, 0)), pWnd->GetClientSize());
    Display* pDisplay = XOpenDisplay(nullptr);
    if (!pDisplay) return false;
    wxImage image(rc.width, rc.height);
    if (XImage* pImage = XGetImage(pDisplay, DefaultRootWindow(pDisplay), rc.x, rc.y, static_cast<unsigned>(rc.width),
                                   static_cast<unsigned>(rc.height), AllPlanes, ZPixmap)) {
        // A true-colour screen: each component under its mask.
        auto component = [](unsigned long nPixel, unsigned long nMask) {
            if (nMask == 0) return static_cast<unsigned char>(0);
            while ((nMask & 1) == 0) {
                nMask >>= 1;
                nPixel >>= 1;
            }
            return static_cast<unsigned char>((nPixel & nMask) * 255 / nMask);
        };
        for (int y = 0; y < rc.height; ++y)
            for (int x = 0; x < rc.width; ++x) {
                const unsigned long n = XGetPixel(pImage, x, y);
                image.SetRGB(x, y, component(n, pImage->red_mask), component(n, pImage->green_mask),
                             component(n, pImage->blue_mask));
            }
        XDestroyImage(pImage);
    }
    XCloseDisplay(pDisplay);
    return image.SaveFile(wxString((tvtest::OutputDir() / pszName).string()), wxBITMAP_TYPE_PNG);
}

} // namespace guitest
