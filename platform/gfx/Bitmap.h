#pragma once
// CBitmap: a 32-bit premultiplied BGRA pixel buffer (one uint32_t per pixel,
// 0xAARRGGBB in native order, rows without padding) on a Cairo image surface.
// Copies share the pixels (like a reference-counted Direct2D bitmap); Clone()
// makes an independent copy. A bitmap knows how many pixels make one DIP, so
// that it draws at its natural size on a render target of any resolution.
#include "platform/gfx/GfxTypes.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

typedef struct _cairo_surface cairo_surface_t;

namespace gfx {

class CBitmap {
public:
    CBitmap() = default;
    // Takes over one reference of an image surface (format ARGB32).
    explicit CBitmap(cairo_surface_t* pAdoptedSurface, float fPixelsPerDip = 1.f);
    CBitmap(const CBitmap& other);
    CBitmap(CBitmap&& other) noexcept;
    CBitmap& operator=(const CBitmap& other);
    CBitmap& operator=(CBitmap&& other) noexcept;
    ~CBitmap();

    // A transparent bitmap; an empty bitmap when the size is 0 or too large.
    static CBitmap Create(uint32_t nWidth, uint32_t nHeight, float fPixelsPerDip = 1.f);
    // A copy of premultiplied BGRA pixels; nStrideBytes 0 means nWidth * 4.
    static CBitmap FromPixels(const uint32_t* pPixels, uint32_t nWidth, uint32_t nHeight, uint32_t nStrideBytes = 0,
                              float fPixelsPerDip = 1.f);

    bool IsValid() const { return m_pSurface != nullptr; }
    explicit operator bool() const { return IsValid(); }
    SizeU GetPixelSize() const;
    SizeF GetSize() const; // in DIPs
    float GetPixelsPerDip() const { return m_fPixelsPerDip; }
    void SetPixelsPerDip(float f) { m_fPixelsPerDip = f > 0.f ? f : 1.f; }

    // Direct pixel access, row after row, GetPixelSize().width words per row.
    // Call MarkDirty() after writing (before drawing the bitmap again).
    uint32_t* Pixels();
    const uint32_t* Pixels() const;
    void MarkDirty();

    // Copies premultiplied pixels into the bitmap at (nX, nY); the part that
    // falls outside is cut off. nPitchBytes 0 means nWidth * 4.
    void CopyFromMemory(const uint32_t* pSource, uint32_t nWidth, uint32_t nHeight, uint32_t nPitchBytes = 0,
                        uint32_t nX = 0, uint32_t nY = 0);
    void Fill(uint32_t nPremultipliedPixel);
    CBitmap Clone() const;

    cairo_surface_t* GetSurface() const { return m_pSurface; }

private:
    cairo_surface_t* m_pSurface = nullptr;
    float m_fPixelsPerDip = 1.f;
};

// A view of pixels for drawing into them directly: nStride words from one
// row to the next.
struct PixelBuffer {
    uint32_t* pPixels = nullptr;
    int nWidth = 0;
    int nHeight = 0;
    int nStride = 0;
};
// Pixel rectangle, right and bottom exclusive.
struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};
// All of a bitmap's pixels (empty for an invalid bitmap). Call the bitmap's
// MarkDirty() after writing, before Cairo draws it again.
PixelBuffer PixelsOf(CBitmap& bitmap);

// Premultiplies a straight colour into one pixel value.
uint32_t PremultipliedPixel(ColorF colour);

// PNG bytes of the bitmap (for screenshots of tests and for files that the
// caller writes with its own atomic file helper). Empty on failure.
std::string EncodePng(const CBitmap& bitmap);
// PNG bytes of an opaque picture (a whole frame): RGB without alpha, written
// with the given zlib level (0..9; 3 is quick and small enough). Alpha is
// dropped as it stands, so only for pictures that cover every pixel.
std::string EncodeOpaquePng(const CBitmap& bitmap, int nZlibLevel = 3);
// The same bytes handed to fnWrite piece by piece, so that a large picture's
// file is never held whole; false when the picture is empty, compressing
// failed or fnWrite returned false.
bool EncodeOpaquePng(const CBitmap& bitmap, int nZlibLevel, const std::function<bool(std::string_view)>& fnWrite);
// Reads a PNG file through Cairo (reference images of tests); empty bitmap on
// failure. The image loader of the program is LoadImageFile (ImageDecode.h).
CBitmap LoadPngFile(const std::filesystem::path& path);

// Per-pixel comparison of two bitmaps of the same size: the largest channel
// difference and the number of pixels whose difference exceeds nTolerance.
struct BitmapDifference {
    bool bSameSize = false;
    int nMaxChannelDiff = 0;
    uint64_t nPixelsOverTolerance = 0;
};
BitmapDifference CompareBitmaps(const CBitmap& a, const CBitmap& b, int nTolerance);

} // namespace gfx
