/*
 * Bridges wxWidgets and the bitmap layer: GetCairoContext finds the Cairo context behind a DC, and
 * the two converters move pixels between a bitmap's premultiplied 0xAARRGGBB words and wxImage's
 * separate RGB and alpha planes.
 */
#include "platform/gfx/gui/WxCairo.h"

#include <wx/dc.h>
#include <wx/graphics.h>

namespace gfx {

cairo_t* GetCairoContext(wxDC& dc)
{
    // The DC's own implementation is asked first; only if it has no Cairo context is a
    // wxGraphicsContext tried, and its native context is taken as Cairo's.
    if (wxDCImpl* pImpl = dc.GetImpl())
        if (void* p = pImpl->GetCairoContext()) return static_cast<cairo_t*>(p);
    if (wxGraphicsContext* gc = dc.GetGraphicsContext()) return static_cast<cairo_t*>(gc->GetNativeContext());
    return nullptr;
}

wxImage ToWxImage(const CBitmap& bitmap)
{
    const SizeU s = bitmap.GetPixelSize();
    if (!bitmap) return {};
    wxImage img(int(s.width), int(s.height), false);
    img.InitAlpha();
    unsigned char* rgb = img.GetData();
    unsigned char* alpha = img.GetAlpha();
    const uint32_t* p = bitmap.Pixels();
    for (size_t i = 0; i < size_t(s.width) * s.height; ++i) {
        const uint32_t v = p[i], a = v >> 24;
        // Undoes premultiplication with rounding: a = 128, c = 64 gives (16320 + 64) / 128 = 128;
        // a fully transparent pixel becomes black.
        auto un = [a](uint32_t c) { return a ? static_cast<unsigned char>((c * 255 + a / 2) / a) : 0; };
        rgb[3 * i] = un((v >> 16) & 0xFF);
        rgb[3 * i + 1] = un((v >> 8) & 0xFF);
        rgb[3 * i + 2] = un(v & 0xFF);
        alpha[i] = static_cast<unsigned char>(a);
    }
    return img;
}

CBitmap FromWxImage(const wxImage& image)
{
    if (!image.IsOk()) return {};
    CBitmap bmp = CBitmap::Create(uint32_t(image.GetWidth()), uint32_t(image.GetHeight()));
    if (!bmp) return {};
    const unsigned char* rgb = image.GetData();
    const unsigned char* alpha = image.HasAlpha() ? image.GetAlpha() : nullptr;
    uint32_t* p = bmp.Pixels();
    for (size_t i = 0; i < size_t(image.GetWidth()) * image.GetHeight(); ++i) {
        const uint32_t a = alpha ? alpha[i] : 255;
        // Premultiplies with rounding: c = 200, a = 128 gives (25600 + 127) / 255 = 100; an image
        // without alpha counts as opaque.
        auto pm = [a](uint32_t c) { return (c * a + 127) / 255; };
        p[i] = (a << 24) | (pm(rgb[3 * i]) << 16) | (pm(rgb[3 * i + 1]) << 8) | pm(rgb[3 * i + 2]);
    }
    bmp.MarkDirty();
    return bmp;
}

} // namespace gfx
