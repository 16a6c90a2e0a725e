#pragma once
// CDirect2DBaseWnd: the base of every child window of the map area that draws
// through the drawing layer (the map window, the station tiles, the scrolling
// text strip). It paints by handing a render target on the window's Cairo
// context to OnDraw2D; a subclass creates its brushes, formats and layouts
// lazily, keeps them as members, and drops them all in
// OnRecreated2DResources (called when the window's resolution changes),
// logging "<class name>: Recreated 2D resources" through LogRecreated.
#include "platform/gfx/RenderTarget.h"

#include <wx/window.h>

class CDirect2DBaseWnd : public wxWindow {
public:
    CDirect2DBaseWnd();
    CDirect2DBaseWnd(wxWindow* pParent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                     const wxSize& size = wxDefaultSize, long nStyle = 0, const wxString& strName = "CDirect2DBaseWnd");
    // Creation fails (false) when the window cannot be made.
    bool Create(wxWindow* pParent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long nStyle = 0, const wxString& strName = "CDirect2DBaseWnd");

    // The picture of the window drawn into a bitmap of its client size (for
    // screenshots and tests); empty when the window has no size.
    gfx::CBitmap RenderToBitmap();
    // Pixels per DIP of the screen the window is on.
    float GetPixelsPerDip() const;

protected:
    // Draws the window; answers true when it drew.
    virtual bool OnDraw2D(gfx::CRenderTarget& target);
    // Every cached brush, format, layout and bitmap must be dropped.
    virtual void OnRecreated2DResources();
    // The log line of a recreation: "<pszClassName>: Recreated 2D resources".
    static void LogRecreated(const char* pszClassName);

private:
    void Init();
    void OnPaint(wxPaintEvent& event);
    void Paint(cairo_t* cr);
    void OnDpiChanged(wxDPIChangedEvent& event);
};
