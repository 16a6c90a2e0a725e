#include "tests/gui/GuiTestSupport.h"

#include <gtk/gtk.h>

// Last: the X headers define names such as None and Status.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace guitest {

wxImage GrabScreen(const wxRect& rc)
{
    if (rc.width <= 0 || rc.height <= 0) return {};
    // What this process drew reaches the server before the screen is read.
    if (GdkDisplay* pGdk = gdk_display_get_default()) gdk_display_sync(pGdk);
    Display* pDisplay = XOpenDisplay(nullptr);
    if (!pDisplay) return {};
    // The part of the rectangle on the screen (XGetImage refuses any other).
    const int nScreen = DefaultScreen(pDisplay);
    const wxRect rcOn = rc.Intersect(wxRect(0, 0, DisplayWidth(pDisplay, nScreen), DisplayHeight(pDisplay, nScreen)));
    XImage* pImage = rcOn.IsEmpty() ? nullptr
                                    : XGetImage(pDisplay, DefaultRootWindow(pDisplay), rcOn.x, rcOn.y,
                                                static_cast<unsigned>(rcOn.width), static_cast<unsigned>(rcOn.height),
                                                AllPlanes, ZPixmap);
    wxImage image;
    if (pImage) {
        image.Create(rc.width, rc.height); // black where the rectangle leaves the screen
        // A true-colour screen: each component under its mask.
        auto component = [](unsigned long nPixel, unsigned long nMask) {
            if (nMask == 0) return static_cast<unsigned char>(0);
            while ((nMask & 1) == 0) {
                nMask >>= 1;
                nPixel >>= 1;
            }
            return static_cast<unsigned char>((nPixel & nMask) * 255 / nMask);
        };
        for (int y = 0; y < rcOn.height; ++y)
            for (int x = 0; x < rcOn.width; ++x) {
                const unsigned long n = XGetPixel(pImage, x, y);
                image.SetRGB(rcOn.x - rc.x + x, rcOn.y - rc.y + y, component(n, pImage->red_mask),
                             component(n, pImage->green_mask), component(n, pImage->blue_mask));
            }
        XDestroyImage(pImage);
    }
    XCloseDisplay(pDisplay);
    return image;
}

bool PaintedOnScreen(wxWindow* pWnd)
{
    if (!pWnd) return false;
    wxTheApp->ProcessIdle();
    // GTK paints a top-level window and all in it in one cycle of its frame
    // clock; the cycle's end comes after the paint of what was asked.
    GtkWidget* pTop = gtk_widget_get_toplevel(pWnd->GetHandle());
    GdkFrameClock* pClock = pTop ? gtk_widget_get_frame_clock(pTop) : nullptr;
    if (!pClock) return false;
    int nPaints = 0; // the handler goes before this does
    const gulong nHandler =
        g_signal_connect_swapped(pClock, "after-paint", G_CALLBACK(+[](int* pn) { ++*pn; }), &nPaints);
    pWnd->Refresh();
    const bool bPainted = RunUntil([&] { return nPaints > 0; });
    g_signal_handler_disconnect(pClock, nHandler);
    return bPainted;
}

} // namespace guitest
