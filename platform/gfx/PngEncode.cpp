// PNG files of opaque pictures: three bytes a pixel and a zlib level chosen
// by the caller, instead of Cairo's writer (four bytes a pixel, default
// level), for frames that are written often or timed.
#include "platform/gfx/Bitmap.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <vector>

namespace gfx {

namespace {

void AppendBytes(png_structp png, png_bytep pData, png_size_t nLength)
{
    auto* pOut = static_cast<std::string*>(png_get_io_ptr(png));
    pOut->append(reinterpret_cast<const char*>(pData), nLength);
}

void NoFlush(png_structp)
{
}

} // namespace

std::string EncodeOpaquePng(const CBitmap& bitmap, int nZlibLevel)
{
    if (!bitmap) return {};
    const SizeU size = bitmap.GetPixelSize();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return {};
    png_infop info = png_create_info_struct(png);
    std::string strOut;
    // Room for the rows even uncompressed: the string never moves while it
    // grows, and pages that are not written take no memory.
    const size_t nRaw = (size_t(size.width) * 3 + 1) * size.height;
    strOut.reserve(nRaw + nRaw / 100 + 4096);
    std::vector<png_byte> row(size_t(size.width) * 3);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return {};
    }
    png_set_write_fn(png, &strOut, AppendBytes, NoFlush);
    png_set_compression_level(png, nZlibLevel < 0 ? 0 : nZlibLevel > 9 ? 9 : nZlibLevel);
    // One filter (the left neighbour) and run-length matches: for a map frame
    // three times quicker than trying every filter with full matching, and
    // smaller too.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_strategy(png, Z_RLE);
    png_set_IHDR(png, info, size.width, size.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const uint32_t* pPixels = bitmap.Pixels();
    for (uint32_t y = 0; y < size.height; ++y) {
        const uint32_t* p = pPixels + size_t(y) * size.width;
        for (uint32_t x = 0; x < size.width; ++x) {
            // Premultiplied words of an opaque picture: the colour bytes as they are.
            row[3 * x] = png_byte(p[x] >> 16);
            row[3 * x + 1] = png_byte(p[x] >> 8);
            row[3 * x + 2] = png_byte(p[x]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return strOut;
}

} // namespace gfx
