#include "mapwnd/MapImages.h"

#include <cairo.h>

#include <algorithm>

#include "platform/gfx/RenderTarget.h"

bool IsBuiltinDefault(const std::string& strFile)
{
    return strFile == "DefaultTerravaneNE1.jpg" || strFile == "DefaultTerravaneNE2.jpg" ||
           strFile == "DefaultTerravaneNE3.jpg";
}

gfx::CBitmap ScaleMapBitmap(const gfx::CBitmap& source, uint32_t nWidth, uint32_t nHeight)
{
    if (!source || nWidth == 0 || nHeight == 0)
        return {};
    const gfx::SizeU sz = source.GetPixelSize();
    if (sz.width == 0 || sz.height == 0)
        return {};
    gfx::CBitmap out = gfx::CBitmap::Create(nWidth, nHeight, 1.0f);
    if (!out)
        return {};
    cairo_t* cr = cairo_create(out.GetSurface());
    cairo_scale(cr, static_cast<double>(nWidth) / sz.width, static_cast<double>(nHeight) / sz.height);
    cairo_set_source_surface(cr, source.GetSurface(), 0, 0);
    // Pad at the edges so the border pixels do not fade into transparency.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    out.MarkDirty();
    return out;
}

gfx::CBitmap DrawIconBitmap(unsigned nId, int nWidth, int nHeight)
{
    if (nWidth <= 0 || nHeight <= 0 || nWidth > 1024 || nHeight > 1024)
        return {};
    gfx::CBitmap bmp = gfx::CBitmap::Create(static_cast<uint32_t>(nWidth), static_cast<uint32_t>(nHeight), 1.0f);
    if (!bmp)
        return {};
    gfx::CRenderTarget rt(bmp);
    rt.BeginDraw();
    const float w = static_cast<float>(nWidth), h = static_cast<float>(nHeight);
    const float u = std::min(w, h) / 64.0f;  // icons are designed on 64 x 64
    gfx::CSolidColorBrush dark(gfx::ColorFromRGB(40, 40, 48));
    gfx::CSolidColorBrush light(gfx::ColorFromRGB(255, 250, 250));
    switch (nId) {
    case 331: {  // home: a house with a red roof
        gfx::CSolidColorBrush roof(gfx::ColorFromRGB(200, 40, 30));
        gfx::CSolidColorBrush wall(gfx::ColorFromRGB(250, 240, 215));
        gfx::CPathGeometry house;
        house.BeginFigure({12 * u, 30 * u});
        house.AddLine({12 * u, 58 * u});
        house.AddLine({52 * u, 58 * u});
        house.AddLine({52 * u, 30 * u});
        house.EndFigure(gfx::FigureEnd::Closed);
        rt.FillGeometry(house, wall);
        rt.DrawGeometry(house, dark, 2.5f * u);
        gfx::CPathGeometry top;
        top.BeginFigure({4 * u, 34 * u});
        top.AddLine({32 * u, 6 * u});
        top.AddLine({60 * u, 34 * u});
        top.EndFigure(gfx::FigureEnd::Closed);
        rt.FillGeometry(top, roof);
        rt.DrawGeometry(top, dark, 2.5f * u);
        rt.FillRectangle({27 * u, 40 * u, 37 * u, 58 * u}, dark);
        break;
    }
    case 351: {  // locator: a target
        gfx::CSolidColorBrush red(gfx::ColorFromRGB(220, 30, 30));
        const gfx::PointF c{w / 2, h / 2};
        rt.DrawEllipse({c, 22 * u, 22 * u}, red, 4 * u);
        rt.DrawEllipse({c, 10 * u, 10 * u}, red, 4 * u);
        rt.DrawLine({c.x, 2 * u}, {c.x, 62 * u}, red, 3 * u);
        rt.DrawLine({2 * u, c.y}, {62 * u, c.y}, red, 3 * u);
        break;
    }
    case 367: {  // leave full screen: four corners pointing inwards on a dark tile
        gfx::CSolidColorBrush tile(gfx::ColorFromRGB(32, 32, 80, 200));
        rt.FillRoundedRectangle({{1 * u, 1 * u, 63 * u, 63 * u}, 8 * u, 8 * u}, tile);
        const float a = 14 * u, b = 26 * u, s = 4 * u;
        const float xs[2] = {a, 64 * u - a}, ys[2] = {a, 64 * u - a};
        for (int i = 0; i < 2; ++i) {
            for (int j = 0; j < 2; ++j) {
                const float x = xs[i], y = ys[j];
                const float dx = i == 0 ? 1.0f : -1.0f, dy = j == 0 ? 1.0f : -1.0f;
                // An L whose corner points at the middle of the tile.
                rt.DrawLine({x + dx * (b - a), y + dy * (b - a)}, {x + dx * (b - a), y - dy * (b - a) * 0.0f}, light, s);
                rt.DrawLine({x + dx * (b - a), y + dy * (b - a)}, {x, y + dy * (b - a)}, light, s);
            }
        }
        break;
    }
    default:
        rt.EndDraw();
        return {};
    }
    rt.EndDraw();
    bmp.MarkDirty();
    return bmp;
}

// ---------------------------------------------------------------------------
// Decoding. A small JPEG and PNG reader until the drawing layer's image
// loader serves the map window.

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <vector>

#include "res/Resources.h"

namespace {

// Maps larger than this are decoded at a reduced scale (the JPEG decoder's
// own 1/2, 1/4, 1/8 scaling), so that a huge custom map never needs more
// than a few hundred megabytes.
constexpr uint32_t kMaxMapWidth = 8192;
constexpr uint64_t kMaxPixels = 16384ull * 8192ull;

struct CJpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char szMessage[JMSG_LENGTH_MAX];
};

void OnJpegError(j_common_ptr cinfo)
{
    CJpegError* p = reinterpret_cast<CJpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, p->szMessage);
    std::longjmp(p->jump, 1);
}

void OnJpegMessage(j_common_ptr, int) {}

gfx::CBitmap DecodeJpeg(const unsigned char* pData, size_t nSize, std::string* pstrError)
{
    jpeg_decompress_struct cinfo{};
    CJpegError err{};
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = OnJpegError;
    err.mgr.emit_message = OnJpegMessage;
    gfx::CBitmap bmp;
    std::vector<unsigned char> row;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        if (pstrError)
            *pstrError = std::string("the image cannot be decoded: ") + err.szMessage;
        return {};
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, pData, static_cast<unsigned long>(nSize));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGRX;
    unsigned nDenom = 1;
    while (nDenom < 8 && (cinfo.image_width / nDenom > kMaxMapWidth ||
                          static_cast<uint64_t>(cinfo.image_width / nDenom) * (cinfo.image_height / nDenom) > kMaxPixels))
        nDenom *= 2;
    cinfo.scale_num = 1;
    cinfo.scale_denom = nDenom;
    jpeg_start_decompress(&cinfo);
    const uint32_t w = cinfo.output_width, h = cinfo.output_height;
    if (w == 0 || h == 0 || static_cast<uint64_t>(w) * h > kMaxPixels) {
        jpeg_destroy_decompress(&cinfo);
        if (pstrError)
            *pstrError = "the image is too large";
        return {};
    }
    bmp = gfx::CBitmap::Create(w, h, 1.0f);
    if (!bmp) {
        jpeg_destroy_decompress(&cinfo);
        if (pstrError)
            *pstrError = "no memory for the image";
        return {};
    }
    uint32_t* pPixels = bmp.Pixels();
    while (cinfo.output_scanline < h) {
        JSAMPROW pRow = reinterpret_cast<JSAMPROW>(pPixels + static_cast<size_t>(cinfo.output_scanline) * w);
        jpeg_read_scanlines(&cinfo, &pRow, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    // BGRX with an undefined X byte: make every pixel opaque.
    const size_t n = static_cast<size_t>(w) * h;
    for (size_t i = 0; i < n; ++i)
        pPixels[i] |= 0xFF000000u;
    bmp.MarkDirty();
    return bmp;
}

gfx::CBitmap DecodeImage(const unsigned char* pData, size_t nSize, bool bTwoToOne, std::string* pstrError)
{
    gfx::CBitmap bmp;
    static const unsigned char kPng[] = {0x89, 'P', 'N', 'G'};
    if (nSize >= 4 && std::equal(kPng, kPng + 4, pData)) {
        struct CReader {
            const unsigned char* p;
            size_t n;
        } reader{pData, nSize};
        cairo_surface_t* s = cairo_image_surface_create_from_png_stream(
            [](void* closure, unsigned char* data, unsigned int length) {
                CReader* r = static_cast<CReader*>(closure);
                if (length > r->n)
                    return CAIRO_STATUS_READ_ERROR;
                std::copy(r->p, r->p + length, data);
                r->p += length;
                r->n -= length;
                return CAIRO_STATUS_SUCCESS;
            },
            &reader);
        if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(s);
            if (pstrError)
                *pstrError = "the image cannot be decoded";
            return {};
        }
        if (cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32) {
            const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
            gfx::CBitmap conv = gfx::CBitmap::Create(static_cast<uint32_t>(w), static_cast<uint32_t>(h), 1.0f);
            if (conv) {
                cairo_t* cr = cairo_create(conv.GetSurface());
                cairo_set_source_surface(cr, s, 0, 0);
                cairo_paint(cr);
                cairo_destroy(cr);
                conv.MarkDirty();
            }
            cairo_surface_destroy(s);
            bmp = conv;
        } else {
            bmp = gfx::CBitmap(s, 1.0f);
        }
    } else {
        bmp = DecodeJpeg(pData, nSize, pstrError);
    }
    if (!bmp)
        return bmp;
    const gfx::SizeU sz = bmp.GetPixelSize();
    if (bTwoToOne && sz.width != 2 * sz.height) {
        // Maps are twice as wide as high: scale the height to match.
        const uint32_t h = std::max<uint32_t>(1, sz.width / 2);
        bmp = ScaleMapBitmap(bmp, sz.width, h);
    }
    return bmp;
}

}  // namespace

gfx::CBitmap LoadMapFile(const std::filesystem::path& path, bool bTwoToOne, std::string* pstrError)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        if (pstrError)
            *pstrError = "cannot open " + path.string();
        return {};
    }
    const auto nSize = std::filesystem::file_size(path, ec);
    if (ec || nSize == 0 || nSize > (1ull << 30)) {
        if (pstrError)
            *pstrError = "unusable image file " + path.string();
        return {};
    }
    std::vector<unsigned char> data(static_cast<size_t>(nSize));
    std::ifstream in(path, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()))) {
        if (pstrError)
            *pstrError = "cannot read " + path.string();
        return {};
    }
    gfx::CBitmap bmp = DecodeImage(data.data(), data.size(), bTwoToOne, pstrError);
    if (!bmp && pstrError)
        *pstrError = path.string() + ": " + *pstrError;
    return bmp;
}

gfx::CBitmap LoadMapResource(unsigned nId, bool bTwoToOne, std::string* pstrError)
{
    const unsigned char* pData = nullptr;
    size_t nSize = 0;
    if (!FindJpgResource(nId, &pData, &nSize)) {
        if (pstrError)
            *pstrError = "the program holds no map resource " + std::to_string(nId);
        return {};
    }
    return DecodeImage(pData, nSize, bTwoToOne, pstrError);
}
