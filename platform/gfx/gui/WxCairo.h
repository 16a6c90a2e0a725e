#pragma once
// The glue between wxWidgets (GTK 3) and the drawing layer: the Cairo context
// behind a wxDC, and conversions between bitmaps and wxImage.
#include "platform/gfx/Bitmap.h"

#include <wx/dc.h>
#include <wx/image.h>

typedef struct _cairo cairo_t;

namespace gfx {

// The Cairo context a wxDC draws with (a paint DC of a window on GTK 3);
// null when the DC has none.
cairo_t* GetCairoContext(wxDC& dc);

// Straight RGB plus alpha for wxWidgets (icons, clipboard, screenshots).
wxImage ToWxImage(const CBitmap& bitmap);
CBitmap FromWxImage(const wxImage& image);

} // namespace gfx
