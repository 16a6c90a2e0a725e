#include "tests/platform/gfx/JpegTestImage.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace tvtest {

std::string MakeJpeg(unsigned nWidth, unsigned nHeight, bool bProgressive)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* pOut = nullptr;
    unsigned long nOut = 0;
    jpeg_mem_dest(&cinfo, &pOut, &nOut);
    cinfo.image_width = nWidth;
    cinfo.image_height = nHeight;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    if (bProgressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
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

std::string MakeJpegBomb(unsigned nWidth, unsigned nHeight, bool bProgressive)
{
    std::string s = MakeJpeg(16, 16, bProgressive);
    // The start-of-frame segment: FF C0 (baseline) or FF C2 (progressive),
    // length, precision, then height and width, big-endian.
    for (std::size_t i = 0; i + 9 < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i + 1]);
        if (static_cast<unsigned char>(s[i]) == 0xFF && (c == 0xC0 || c == 0xC2)) {
            s[i + 5] = static_cast<char>(nHeight >> 8), s[i + 6] = static_cast<char>(nHeight & 0xFF);
            s[i + 7] = static_cast<char>(nWidth >> 8), s[i + 8] = static_cast<char>(nWidth & 0xFF);
            break;
        }
    }
    return s;
}

} // namespace tvtest
