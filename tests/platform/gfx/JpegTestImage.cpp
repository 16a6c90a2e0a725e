/*
 * Builds test images in memory with libjpeg, libpng and libtiff. MakeJpeg writes a left-red,
 * right-blue JPEG, and MakeJpegBomb patches the dimensions in a small JPEG's frame header so they
 * claim far more pixels than its data holds. MakePng and MakeTiff write rows from the shared
 * PatternRow in the layout an STestImage asks for. TestImagePixel premultiplies that same row, so
 * decoded pixels can be compared against it exactly. The TIFF goes through a temporary file and is
 * read back into a string.
 */
#include "tests/platform/gfx/JpegTestImage.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstdint>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>

namespace tvtest {

std::string MakeJpeg(unsigned nWidth, unsigned nHeight, bool bProgressive)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    // This is libjpeg's standard error manager, whose default error handler ends the process
    // rather than returning.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* pOut = nullptr;
    unsigned long nOut = 0;
    // libjpeg allocates and grows pOut with malloc, which is why it is released with std::free
    // once copied.
    jpeg_mem_dest(&cinfo, &pOut, &nOut);
    cinfo.image_width = nWidth;
    cinfo.image_height = nHeight;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so the colour space has to be set before it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    if (bProgressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    // Every row of this pattern is the same, so one row buffer is written for each scanline.
    std::vector<unsigned char> row(nWidth * 3);
    for (unsigned x = 0; x < nWidth; ++x) {
        const bool bLeft = x < nWidth / 2;
        row[3 * x] = bLeft ? 255 : 0;
        row[3 * x + 1] = 0;
        row[3 * x + 2] = bLeft ? 0 : 255;
    }
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&cinfo, &p, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string s(reinterpret_cast<char*>(pOut), nOut);
    std::free(pOut);
    return s;
}

// A real 16 × 16 JPEG keeps the file small and valid up to its frame header. Only the claimed size
// is changed.
std::string MakeJpegBomb(unsigned nWidth, unsigned nHeight, bool bProgressive)
{
    std::string s = MakeJpeg(16, 16, bProgressive);
    // The start-of-frame segment: FF C0 (baseline) or FF C2 (progressive),
    // length, precision, then height and width, big-endian.
    for (std::size_t i = 0; i + 9 < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i + 1]);
        if (static_cast<unsigned char>(s[i]) == 0xFF && (c == 0xC0 || c == 0xC2)) {
            // Each dimension is written high byte first. Example: 32768 becomes 0x80, 0x00.
            s[i + 5] = static_cast<char>(nHeight >> 8), s[i + 6] = static_cast<char>(nHeight & 0xFF);
            s[i + 7] = static_cast<char>(nWidth >> 8), s[i + 8] = static_cast<char>(nWidth & 0xFF);
            break;
        }
    }
    return s;
}


namespace {

// One row of the pattern as RGB or RGBA bytes (straight alpha).
std::vector<unsigned char> PatternRow(const STestImage& image, unsigned y)
{
    const unsigned n = image.bAlpha ? 4 : 3;
    std::vector<unsigned char> row(size_t(image.nWidth) * n);
    for (unsigned x = 0; x < image.nWidth; ++x) {
        const bool bLeft = x < image.nWidth / 2;
        unsigned char* p = row.data() + size_t(x) * n;
        // Left half red, right half blue; green is 128 in the lower half. With alpha, the right
        // half is 128 and straight, not premultiplied.
        p[0] = bLeft ? 255 : 0;
        p[1] = y < image.nHeight / 2 ? 0 : 128;
        p[2] = bLeft ? 0 : 255;
        if (image.bAlpha) p[3] = bLeft ? 255 : 128;
    }
    return row;
}

} // namespace

unsigned TestImagePixel(const STestImage& image, unsigned x, unsigned y)
{
    const std::vector<unsigned char> row = PatternRow(image, y);
    const unsigned n = image.bAlpha ? 4 : 3;
    const unsigned char* p = row.data() + size_t(x) * n;
    const unsigned a = image.bAlpha ? p[3] : 255;
    // Premultiplying rounds to nearest. Example: blue 255 at alpha 128 gives (32640 + 127) / 255 =
    // 128, and green 128 gives 64.
    auto pm = [a](unsigned c) { return (c * a + 127) / 255; };
    return (a << 24) | (pm(p[0]) << 16) | (pm(p[1]) << 8) | pm(p[2]);
}

std::string MakePng(const STestImage& image)
{
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep pData, png_size_t n) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(pData), n);
        },
        nullptr);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, image.nWidth, image.nHeight, 8, image.bAlpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 image.bInterlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // For Adam7, png_set_interlace_handling returns the number of passes. Each pass is given every
    // full row, and libpng picks out that pass's pixels.
    const int nPasses = image.bInterlaced ? png_set_interlace_handling(png) : 1;
    for (int nPass = 0; nPass < nPasses; ++nPass)
        for (unsigned y = 0; y < image.nHeight; ++y)
            png_write_row(png, PatternRow(image, y).data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::string MakeTiff(const STestImage& image)
{
    std::FILE* pFile = std::tmpfile();
    if (!pFile) return {};
    // The descriptor is duplicated so that TIFFClose closes only its copy, leaving pFile open for
    // reading the result back.
    TIFF* pTiff = TIFFFdOpen(dup(fileno(pFile)), "test.tif", "w");
    const unsigned n = image.bAlpha ? 4 : 3;
    TIFFSetField(pTiff, TIFFTAG_IMAGEWIDTH, image.nWidth);
    TIFFSetField(pTiff, TIFFTAG_IMAGELENGTH, image.nHeight);
    TIFFSetField(pTiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(pTiff, TIFFTAG_SAMPLESPERPIXEL, n);
    TIFFSetField(pTiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(pTiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(pTiff, TIFFTAG_COMPRESSION, image.nCompression);
    if (image.bBottomUp) TIFFSetField(pTiff, TIFFTAG_ORIENTATION, ORIENTATION_BOTLEFT);
    if (image.bAlpha) {
        // Unassociated alpha marks the samples as straight, matching PatternRow.
        const uint16_t nExtra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(pTiff, TIFFTAG_EXTRASAMPLES, 1, &nExtra);
    }
    if (image.nTile) {
        TIFFSetField(pTiff, TIFFTAG_TILEWIDTH, image.nTile);
        TIFFSetField(pTiff, TIFFTAG_TILELENGTH, image.nTile);
        std::vector<unsigned char> tile(size_t(image.nTile) * image.nTile * n);
        for (unsigned ty = 0; ty < image.nHeight; ty += image.nTile) {
            for (unsigned tx = 0; tx < image.nWidth; tx += image.nTile) {
                // Each tile is cleared first, so any part lying past the image's right or bottom
                // edge is written as zeros.
                std::fill(tile.begin(), tile.end(), 0);
                for (unsigned y = ty; y < std::min(image.nHeight, ty + image.nTile); ++y) {
                    const std::vector<unsigned char> row = PatternRow(image, y);
                    for (unsigned x = tx; x < std::min(image.nWidth, tx + image.nTile); ++x)
                        std::copy_n(row.data() + size_t(x) * n, n,
                                    tile.data() + (size_t(y - ty) * image.nTile + (x - tx)) * n);
                }
                TIFFWriteTile(pTiff, tile.data(), tx, ty, 0, 0);
            }
        }
    } else {
        TIFFSetField(pTiff, TIFFTAG_ROWSPERSTRIP,
                     image.nRowsPerStrip ? image.nRowsPerStrip : TIFFDefaultStripSize(pTiff, 0));
        for (unsigned y = 0; y < image.nHeight; ++y) {
            // For bottom-up files, file row y holds pattern row nHeight - 1 - y. The orientation
            // tag tells the reader to flip it back.
            std::vector<unsigned char> row = PatternRow(image, image.bBottomUp ? image.nHeight - 1 - y : y);
            TIFFWriteScanline(pTiff, row.data(), y, 0);
        }
    }
    TIFFClose(pTiff);
    std::string out;
    // The duplicated descriptor shares the file offset, which TIFF writing left at the end, so
    // reading starts with a seek to 0.
    std::fseek(pFile, 0, SEEK_SET);
    char buf[65536];
    for (size_t k; (k = std::fread(buf, 1, sizeof buf, pFile)) > 0;)
        out.append(buf, k);
    std::fclose(pFile);
    return out;
}

} // namespace tvtest
