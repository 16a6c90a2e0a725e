#include "mapwnd/gui/Direct2DBaseWnd.h"

#include "core/AppLog.h"
#include "platform/gfx/gui/WxCairo.h"

#include <wx/dcclient.h>

#ifdef __WXGTK3__
#include <gtk/gtk.h>
#endif

CDirect2DBaseWnd::CDirect2DBaseWnd()
{
    Init();
}

CDirect2DBaseWnd::CDirect2DBaseWnd(wxWindow* pParent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                   long nStyle, const wxString& strName)
{
    Init();
    Create(pParent, id, pos, size, nStyle, strName);
}

void CDirect2DBaseWnd::Init()
{
    // The window paints every pixel itself: no background erase (no flicker).
    SetBackgroundStyle(wxBG_STYLE_PAINT);
}

bool CDirect2DBaseWnd::Create(wxWindow* pParent, wxWindowID id, const wxPoint& pos, const wxSize& size, long nStyle,
                              const wxString& strName)
{
    if (!wxWindow::Create(pParent, id, pos, size, nStyle | wxFULL_REPAINT_ON_RESIZE, strName)) return false;
    Bind(wxEVT_PAINT, &CDirect2DBaseWnd::OnPaint, this);
    Bind(wxEVT_DPI_CHANGED, &CDirect2DBaseWnd::OnDpiChanged, this);
    return true;
}

float CDirect2DBaseWnd::GetPixelsPerDip() const
{
    return float(GetContentScaleFactor());
}

bool CDirect2DBaseWnd::OnDraw2D(gfx::CRenderTarget&)
{
    return false;
}

void CDirect2DBaseWnd::OnRecreated2DResources()
{
}

void CDirect2DBaseWnd::LogRecreated(const char* pszClassName)
{
    AppLog("%s: Recreated 2D resources", pszClassName);
}

void CDirect2DBaseWnd::OnPaint(wxPaintEvent&)
{
#ifdef __WXGTK3__
    // The toolkit's own context of this paint, as a paint DC would hand it
    // over: the DC would first look up fonts and colours this window never
    // uses (style lookups and a round trip to the X server on every paint).
    if (cairo_t* cr = GTKPaintContext()) {
        Paint(cr);
        return;
    }
#endif
    wxPaintDC dc(this);
    if (cairo_t* cr = gfx::GetCairoContext(dc)) Paint(cr);
}

void CDirect2DBaseWnd::Paint(cairo_t* cr)
{
    const wxSize size = GetClientSize();
    if (size.x <= 0 || size.y <= 0) return;
    // GTK has already scaled the context to logical pixels, which are DIPs.
    gfx::CRenderTarget target(cr, {float(size.x), float(size.y)}, 1.f);
#ifdef __WXGTK3__
    // An X server takes the bitmaps through shared memory: a round trip
    // between bands keeps that memory at one band instead of a whole map.
    const cairo_surface_type_t type = cairo_surface_get_type(cairo_get_target(cr));
    if (type == CAIRO_SURFACE_TYPE_XLIB || type == CAIRO_SURFACE_TYPE_XCB)
        target.SetUploadWait([pDisplay = gtk_widget_get_display(GetHandle())] { gdk_display_sync(pDisplay); });
#endif
    target.BeginDraw();
    OnDraw2D(target);
    target.EndDraw();
}

void CDirect2DBaseWnd::OnDpiChanged(wxDPIChangedEvent& event)
{
    OnRecreated2DResources();
    Refresh(false);
    event.Skip();
}

gfx::CBitmap CDirect2DBaseWnd::RenderToBitmap()
{
    const wxSize size = GetClientSize();
    const float k = GetPixelsPerDip();
    gfx::CBitmap bmp = gfx::CBitmap::Create(uint32_t(size.x * k + 0.5f), uint32_t(size.y * k + 0.5f), k);
    if (!bmp) return {};
    gfx::CRenderTarget target(bmp);
    target.BeginDraw();
    OnDraw2D(target);
    target.EndDraw();
    return bmp;
}
