/*
 * Implements cairo-backed bitmaps and their helpers: colour conversion, 2D affine matrices and
 * premultiplied pixel packing. CBitmap holds a reference-counted ARGB32 image surface and a
 * pixels-per-DIP scale. Creation, copy-in, fill, clone, PNG encoding and loading, and comparison
 * all work on that surface. Raw pixel access flushes it first, and writes mark it dirty
 * afterwards, so cairo's drawing and direct memory access see the same pixels.
 */
#include "platform/gfx/Bitmap.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <cstdlib>

#include <sys/mman.h>

#include "core/GeoMath.h"

namespace gfx {

// Red is the low byte, then green, then blue; e.g. 0x00FF8000 gives r 0, g 128/255 and b 1.
ColorF ColorFromColorRef(uint32_t nColorRef, float fAlpha)
{
    return {float(nColorRef & 0xFF) / 255.f, float((nColorRef >> 8) & 0xFF) / 255.f,
            float((nColorRef >> 16) & 0xFF) / 255.f, fAlpha};
}

ColorF ColorFromRGB(int nRed, int nGreen, int nBlue, int nAlpha)
{
    return {float(nRed) / 255.f, float(nGreen) / 255.f, float(nBlue) / 255.f, float(nAlpha) / 255.f};
}

// Scales about c, which maps to itself. E.g. a scale of 2 about (10, 0) gives dx -10, so x 10
// stays 10 and x 20 goes to 30.
Matrix3x2F Matrix3x2F::Scale(float fSx, float fSy, PointF c)
{
    return {fSx, 0.f, 0.f, fSy, c.x - fSx * c.x, c.y - fSy * c.y};
}

// Points are row vectors: x' = x*m11 + y*m21 + dx and y' = x*m12 + y*m22 + dy. The offsets keep c
// fixed; e.g. 90 degrees about the origin maps (1, 0) to (0, 1).
Matrix3x2F Matrix3x2F::Rotation(float fAngleDeg, PointF c)
{
    const double a = double(fAngleDeg) * geo::kPi / 180.0;
    const float cs = float(std::cos(a)), sn = float(std::sin(a));
    Matrix3x2F m{cs, sn, -sn, cs, 0.f, 0.f};
    m.dx = c.x - (c.x * cs - c.y * sn);
    m.dy = c.y - (c.x * sn + c.y * cs);
    return m;
}

// The product applies this matrix first and o second; this matrix's offset row is carried through
// o's linear part, then o's offset is added.
Matrix3x2F Matrix3x2F::operator*(const Matrix3x2F& o) const
{
    return {m11 * o.m11 + m12 * o.m21, m11 * o.m12 + m12 * o.m22,      m21 * o.m11 + m22 * o.m21,
            m21 * o.m12 + m22 * o.m22, dx * o.m11 + dy * o.m21 + o.dx, dx * o.m12 + dy * o.m22 + o.dy};
}

// Works in double. A zero or non-finite determinant leaves the matrix unchanged and returns false.
// Otherwise the 2x2 part is inverted and the new offset is minus the old one passed through that
// inverse, so a point mapped and then mapped back returns to itself.
bool Matrix3x2F::Invert()
{
    const double det = double(m11) * m22 - double(m12) * m21;
    if (det == 0.0 || !std::isfinite(det)) return false;
    const double i11 = m22 / det, i12 = -m12 / det, i21 = -m21 / det, i22 = m11 / det;
    const double idx = -(dx * i11 + dy * i21), idy = -(dx * i12 + dy * i22);
    *this = {float(i11), float(i12), float(i21), float(i22), float(idx), float(idy)};
    return true;
}

// Each channel is clamped to 0..1 and the colour channels are multiplied by alpha; e.g. r 1, g 0,
// b 0, a 0.5 gives A 128 and R 128, so 0x80800000.
uint32_t PremultipliedPixel(ColorF c)
{
    auto clamp01 = [](float f) { return f < 0.f ? 0.f : (f > 1.f ? 1.f : f); };
    const float a = clamp01(c.a);
    const uint32_t A = uint32_t(std::lround(a * 255.f));
    const uint32_t R = uint32_t(std::lround(clamp01(c.r) * a * 255.f));
    const uint32_t G = uint32_t(std::lround(clamp01(c.g) * a * 255.f));
    const uint32_t B = uint32_t(std::lround(clamp01(c.b) * a * 255.f));
    return (A << 24) | (R << 16) | (G << 8) | B;
}

// Takes over the caller's reference. A surface in error, one that is not an image, or one not in
// ARGB32 is destroyed and leaves the bitmap empty, so every surface held is an ARGB32 image.
CBitmap::CBitmap(cairo_surface_t* pAdoptedSurface, float fPixelsPerDip) : m_pSurface(pAdoptedSurface)
{
    SetPixelsPerDip(fPixelsPerDip);
    if (m_pSurface && (cairo_surface_status(m_pSurface) != CAIRO_STATUS_SUCCESS ||
                       cairo_surface_get_type(m_pSurface) != CAIRO_SURFACE_TYPE_IMAGE ||
                       cairo_image_surface_get_format(m_pSurface) != CAIRO_FORMAT_ARGB32)) {
        cairo_surface_destroy(m_pSurface);
        m_pSurface = nullptr;
    }
}

// Copies share one surface through an extra cairo reference, so pixels written through one are
// seen through the other.
CBitmap::CBitmap(const CBitmap& other) : m_pSurface(other.m_pSurface), m_fPixelsPerDip(other.m_fPixelsPerDip)
{
    if (m_pSurface) cairo_surface_reference(m_pSurface);
}

CBitmap::CBitmap(CBitmap&& other) noexcept : m_pSurface(other.m_pSurface), m_fPixelsPerDip(other.m_fPixelsPerDip)
{
    other.m_pSurface = nullptr;
}

// The new reference is taken before the old one is dropped, so two bitmaps already sharing a
// surface never free it in between.
CBitmap& CBitmap::operator=(const CBitmap& other)
{
    if (this != &other) {
        if (other.m_pSurface) cairo_surface_reference(other.m_pSurface);
        if (m_pSurface) cairo_surface_destroy(m_pSurface);
        m_pSurface = other.m_pSurface;
        m_fPixelsPerDip = other.m_fPixelsPerDip;
    }
    return *this;
}

// The moved-from bitmap is left empty, so its destructor releases nothing.
CBitmap& CBitmap::operator=(CBitmap&& other) noexcept
{
    if (this != &other) {
        if (m_pSurface) cairo_surface_destroy(m_pSurface);
        m_pSurface = other.m_pSurface;
        m_fPixelsPerDip = other.m_fPixelsPerDip;
        other.m_pSurface = nullptr;
    }
    return *this;
}

CBitmap::~CBitmap()
{
    if (m_pSurface) cairo_surface_destroy(m_pSurface);
}

namespace {

// A picture of several megabytes (a map, a frame, a layer) asks the system
// for huge pages where it offers them on request: a few page faults instead
// of thousands when it is first written, and far fewer address-translation
// misses for work that steps from row to row (lines, runs, ramps). Only
// the whole huge pages inside the picture's memory are asked for.
void AskForHugePages(cairo_surface_t* s)
{
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    if (!s || cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) return;
    const auto p = reinterpret_cast<uintptr_t>(cairo_image_surface_get_data(s));
    const uintptr_t nBytes =
        uintptr_t(cairo_image_surface_get_stride(s)) * uintptr_t(cairo_image_surface_get_height(s));
    if (!p || nBytes < 2 * kHuge) return;
    // a rounds the start up and e rounds the end down to 2 MiB. E.g. data at 1 MiB with 6 MiB of
    // pixels gives a = 2 MiB and e = 6 MiB, so 4 MiB is advised.
    const uintptr_t a = (p + kHuge - 1) & ~(kHuge - 1), e = (p + nBytes) & ~(kHuge - 1);
    if (e > a) madvise(reinterpret_cast<void*>(a), e - a, MADV_HUGEPAGE); // a refusal changes nothing
}

} // namespace

CBitmap CBitmap::Create(uint32_t nWidth, uint32_t nHeight, float fPixelsPerDip)
{
    // Cairo's image surfaces are limited to 32767 pixels per side.
    if (nWidth == 0 || nHeight == 0 || nWidth > 32767 || nHeight > 32767) return {};
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(nWidth), int(nHeight));
    AskForHugePages(s);
    return CBitmap(s, fPixelsPerDip); // new surfaces are cleared to transparent
}

// With a null pPixels the bitmap is returned as Create left it; a failed Create gives an empty
// bitmap.
CBitmap CBitmap::FromPixels(const uint32_t* pPixels, uint32_t nWidth, uint32_t nHeight, uint32_t nStrideBytes,
                            float fPixelsPerDip)
{
    CBitmap bmp = Create(nWidth, nHeight, fPixelsPerDip);
    if (bmp && pPixels) bmp.CopyFromMemory(pPixels, nWidth, nHeight, nStrideBytes);
    return bmp;
}

SizeU CBitmap::GetPixelSize() const
{
    if (!m_pSurface) return {};
    return {uint32_t(cairo_image_surface_get_width(m_pSurface)), uint32_t(cairo_image_surface_get_height(m_pSurface))};
}

// The size in DIPs: e.g. 200 pixels at 2 pixels per DIP is 100.
SizeF CBitmap::GetSize() const
{
    SizeU s = GetPixelSize();
    return {float(s.width) / m_fPixelsPerDip, float(s.height) / m_fPixelsPerDip};
}

// The flush puts pending cairo drawing into memory before the caller reads or writes; after
// writing, MarkDirty tells cairo the pixels changed.
uint32_t* CBitmap::Pixels()
{
    if (!m_pSurface) return nullptr;
    cairo_surface_flush(m_pSurface);
    return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(m_pSurface));
}

const uint32_t* CBitmap::Pixels() const
{
    if (!m_pSurface) return nullptr;
    cairo_surface_flush(m_pSurface);
    return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(m_pSurface));
}

PixelBuffer PixelsOf(CBitmap& bitmap)
{
    PixelBuffer buf;
    if (!bitmap) return buf;
    const SizeU size = bitmap.GetPixelSize();
    buf.pPixels = bitmap.Pixels();
    buf.nWidth = static_cast<int>(size.width);
    buf.nHeight = static_cast<int>(size.height);
    // Cairo's stride is in bytes; the buffer's stride is in pixels.
    buf.nStride = cairo_image_surface_get_stride(bitmap.GetSurface()) / 4;
    return buf;
}

void CBitmap::MarkDirty()
{
    if (m_pSurface) cairo_surface_mark_dirty(m_pSurface);
}

// A start outside the bitmap does nothing. A zero pitch means tightly packed rows of nWidth
// pixels.
void CBitmap::CopyFromMemory(const uint32_t* pSource, uint32_t nWidth, uint32_t nHeight, uint32_t nPitchBytes,
                             uint32_t nX, uint32_t nY)
{
    SizeU s = GetPixelSize();
    if (!pSource || nX >= s.width || nY >= s.height) return;
    if (nPitchBytes == 0) nPitchBytes = nWidth * 4;
    // The copy is clipped at the right and bottom edges; e.g. a 100-wide source at nX 250 in a
    // 300-wide bitmap copies 50 pixels per row.
    const uint32_t w = std::min(nWidth, s.width - nX), h = std::min(nHeight, s.height - nY);
    uint32_t* pDst = Pixels();
    const auto* pSrcBytes = reinterpret_cast<const unsigned char*>(pSource);
    for (uint32_t y = 0; y < h; ++y)
        std::memcpy(pDst + size_t(nY + y) * s.width + nX, pSrcBytes + size_t(y) * nPitchBytes, size_t(w) * 4);
    MarkDirty();
}

// The same word goes to every pixel, so it must already be premultiplied ARGB32, e.g. from
// PremultipliedPixel. An empty bitmap is left alone.
void CBitmap::Fill(uint32_t nPixel)
{
    SizeU s = GetPixelSize();
    uint32_t* p = Pixels();
    if (!p) return;
    std::fill(p, p + size_t(s.width) * s.height, nPixel);
    MarkDirty();
}

// Makes a new surface with the same pixels and scale, not a shared reference as the copy
// constructor does. An empty bitmap clones to an empty one.
CBitmap CBitmap::Clone() const
{
    SizeU s = GetPixelSize();
    return FromPixels(Pixels(), s.width, s.height, 0, m_fPixelsPerDip);
}

namespace {
// Cairo's write callback: appends each chunk to the std::string passed as closure and never
// reports an error.
cairo_status_t AppendToString(void* pClosure, const unsigned char* pData, unsigned int nLength)
{
    static_cast<std::string*>(pClosure)->append(reinterpret_cast<const char*>(pData), nLength);
    return CAIRO_STATUS_SUCCESS;
}
} // namespace

// Gives an empty string when the bitmap is empty or encoding fails, so a partial PNG is never
// returned.
std::string EncodePng(const CBitmap& bitmap)
{
    std::string out;
    if (!bitmap.IsValid()) return out;
    cairo_surface_flush(bitmap.GetSurface());
    if (cairo_surface_write_to_png_stream(bitmap.GetSurface(), AppendToString, &out) != CAIRO_STATUS_SUCCESS)
        out.clear();
    return out;
}

CBitmap LoadPngFile(const std::filesystem::path& path)
{
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    // Cairo gives a surface in error rather than null on failure, so the status is checked and
    // that surface released.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return {};
    }
    // Already ARGB32: the surface is adopted as it is, and its reference passes to the bitmap.
    if (cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32) return CBitmap(s);
    // An opaque PNG arrives as RGB24: repaint it into ARGB32.
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    CBitmap bmp = CBitmap::Create(uint32_t(w), uint32_t(h));
    if (bmp) {
        cairo_t* cr = cairo_create(bmp.GetSurface());
        cairo_set_source_surface(cr, s, 0, 0);
        // SOURCE copies the pixels without blending; an RGB24 source reads as fully opaque.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    cairo_surface_destroy(s);
    return bmp;
}

BitmapDifference CompareBitmaps(const CBitmap& a, const CBitmap& b, int nTolerance)
{
    BitmapDifference d;
    const SizeU sa = a.GetPixelSize(), sb = b.GetPixelSize();
    // When either bitmap is empty or the sizes differ, d is returned with bSameSize left false.
    if (!a || !b || sa.width != sb.width || sa.height != sb.height) return d;
    d.bSameSize = true;
    const uint32_t* pa = a.Pixels();
    const uint32_t* pb = b.Pixels();
    const size_t n = size_t(sa.width) * sa.height;
    for (size_t i = 0; i < n; ++i) {
        // Per pixel, the largest difference over all four bytes, alpha included, is taken. E.g.
        // 0xFF102030 against 0xFF10283A differs by 8 and 10, so 10, which counts only when above
        // nTolerance.
        int nPixelMax = 0;
        for (int sh = 0; sh < 32; sh += 8)
            nPixelMax = std::max(nPixelMax, std::abs(int((pa[i] >> sh) & 0xFF) - int((pb[i] >> sh) & 0xFF)));
        d.nMaxChannelDiff = std::max(d.nMaxChannelDiff, nPixelMax);
        if (nPixelMax > nTolerance) ++d.nPixelsOverTolerance;
    }
    return d;
}

} // namespace gfx
