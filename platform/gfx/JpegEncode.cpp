/*
 * Encodes a bitmap to JPEG in memory through libjpeg-turbo. EncodeJpeg rejects empty bitmaps and
 * settles the quality, then installs an error manager whose exit jumps back into Run, which drives
 * the whole compression into a buffer that jpeg_mem_dest allocates. The result is copied out only
 * on success, and the compressor is destroyed and its buffer freed on both outcomes.
 */
#include "platform/gfx/JpegEncode.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace gfx {

namespace {

// mgr must stay the first member: EncodeErrorExit casts cinfo->err back to EncodeError.
struct EncodeError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
    char szMessage[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default exit: keeps the message, then returns control to Run's setjmp instead
// of ending the process.
void EncodeErrorExit(j_common_ptr cinfo)
{
    EncodeError* err = reinterpret_cast<EncodeError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->szMessage);
    longjmp(err->jump, 1);
}

// Everything that must survive an error jump lives in the caller.
struct EncodeState {
    jpeg_compress_struct cinfo;
    EncodeError err;
    unsigned char* pBuffer = nullptr;
    unsigned long nSize = 0;
};

bool Run(EncodeState& s, const CBitmap& bitmap, int nQuality)
{
    // Nonzero only after EncodeErrorExit jumps here.
    if (setjmp(s.err.jump)) return false;
    jpeg_create_compress(&s.cinfo);
    jpeg_mem_dest(&s.cinfo, &s.pBuffer, &s.nSize);
    const SizeU size = bitmap.GetPixelSize();
    s.cinfo.image_width = size.width;
    s.cinfo.image_height = size.height;
    // The pixels are 0xAARRGGBB words: bytes B, G, R, A in memory.
    s.cinfo.input_components = 4;
    // The fourth byte of each pixel is skipped, so alpha never reaches the file.
    s.cinfo.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&s.cinfo);
    jpeg_set_quality(&s.cinfo, nQuality, TRUE);
    jpeg_start_compress(&s.cinfo, TRUE);
    const uint32_t* pPixels = bitmap.Pixels();
    while (s.cinfo.next_scanline < s.cinfo.image_height) {
        // Rows are taken as contiguous runs of width pixels.
        JSAMPROW row = const_cast<JSAMPROW>(
            reinterpret_cast<const unsigned char*>(pPixels + std::size_t(s.cinfo.next_scanline) * size.width));
        jpeg_write_scanlines(&s.cinfo, &row, 1);
    }
    jpeg_finish_compress(&s.cinfo);
    return true;
}

} // namespace

bool EncodeJpeg(const CBitmap& bitmap, int nQuality, std::string& strOut, std::string* pstrError)
{
    strOut.clear();
    if (!bitmap.IsValid() || bitmap.GetPixelSize().width == 0 || bitmap.GetPixelSize().height == 0) {
        if (pstrError) *pstrError = "There is no image to save.";
        return false;
    }
    // For example, 0 becomes 90, 150 becomes 100, and -5 becomes 1.
    if (nQuality == 0) nQuality = 90;
    nQuality = std::clamp(nQuality, 1, 100);
    EncodeState s;
    s.cinfo.err = jpeg_std_error(&s.err.mgr);
    s.err.mgr.error_exit = EncodeErrorExit;
    s.err.szMessage[0] = 0;
    const bool bOk = Run(s, bitmap, nQuality);
    if (bOk) strOut.assign(reinterpret_cast<const char*>(s.pBuffer), s.nSize);
    jpeg_destroy_compress(&s.cinfo);
    std::free(s.pBuffer);
    if (!bOk && pstrError) *pstrError = std::string("The JPEG image could not be encoded: ") + s.err.szMessage;
    return bOk;
}

} // namespace gfx
