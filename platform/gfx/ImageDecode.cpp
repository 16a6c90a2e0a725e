/*
 * Decodes JPEG, PNG and TIFF bytes held in memory into premultiplied BGRA bitmaps of a requested
 * size, or reads only their header. Decode picks the decoder from the leading bytes. Each decoder
 * refuses images beyond its pixel limits before taking any pixel memory. It then writes rows
 * straight into the bitmap when the stored size matches, or feeds them in order to CRowScaler,
 * which resamples separably and keeps only the source rows still needed. libjpeg and libpng report
 * errors by longjmp, so whatever must be freed afterwards is held where the jump cannot skip it.
 * ScaleBitmap uses the same kernels on a bitmap already in memory, in parallel over target rows.
 */
#include "platform/gfx/ImageDecode.h"

#include "platform/gfx/Parallel.h"
#include "platform/gfx/PixelOver.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <memory>
#include <cmath>
#include <deque>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gfx {

namespace {

// ---------------------------------------------------------------- resampling

// The source pixels (and weights) that make one destination pixel.
struct Contrib {
    // Source nFirst + k carries weight afWeight[k]; the weights of one destination pixel sum to 1,
    // up to rounding.
    int nFirst = 0;
    std::vector<float> afWeight;
};

// Builds, for each destination index along one axis, its source span. Shrinking averages the
// source cells each destination cell covers: 5 to 2 gives 0.4, 0.4, 0.2 from source 0, and 0.2,
// 0.4, 0.4 from source 2. Growing interpolates around the mapped centre: 2 to 4 gives {1} from
// source 0, then {0.75, 0.25} from source 0.
std::vector<Contrib> MakeContribs(int nSrc, int nDst, Interpolation interpolation)
{
    std::vector<Contrib> out(static_cast<size_t>(nDst));
    const double scale = double(nSrc) / nDst;
    for (int i = 0; i < nDst; ++i) {
        Contrib& c = out[size_t(i)];
        // Nearest takes the source under the destination pixel's centre, clamped to the last
        // source.
        if (interpolation == Interpolation::NearestNeighbor) {
            c.nFirst = std::min(nSrc - 1, int((i + 0.5) * scale));
            c.afWeight = {1.f};
        } else if (nDst < nSrc) { // area average
            const double a = i * scale, b = (i + 1) * scale;
            c.nFirst = int(std::floor(a));
            // ceil(b) - 1 is the last source cell the span enters; the min keeps rounding at the
            // far edge inside the row.
            const int nLast = std::min(nSrc - 1, int(std::ceil(b)) - 1);
            for (int s = c.nFirst; s <= nLast; ++s) {
                const double w = std::min(b, double(s + 1)) - std::max(a, double(s));
                c.afWeight.push_back(float(w / scale));
            }
        } else { // linear
            // Centres are matched: destination centre i + 0.5 maps to source coordinate (i + 0.5)
            // * scale, less 0.5 for the source pixel's own centre.
            const double centre = (i + 0.5) * scale - 0.5;
            const int i0 = int(std::floor(centre));
            const float t = float(centre - i0);
            // Both neighbours are clamped to the row, so near an edge they can coincide, and the
            // pixel then copies the edge source.
            const int a = std::clamp(i0, 0, nSrc - 1), b = std::clamp(i0 + 1, 0, nSrc - 1);
            c.nFirst = a;
            if (a == b)
                c.afWeight = {1.f};
            else
                c.afWeight = {1.f - t, t};
        }
    }
    return out;
}

// The horizontal contributions laid out flat: every destination pixel takes
// the same number of source pixels (nTaps, from anFirst[x]), the missing
// ones with weight 0 placed where they add nothing to the sums (0 x a pixel
// is exactly 0), so the sums are those of the contributions themselves.
struct Taps {
    int nTaps = 0;
    std::vector<int> anFirst;
    std::vector<float> afWeight; // nTaps a destination pixel
};

// Pads every span to the longest so that the inner loop has a fixed length, capped at nSrc so a
// padded span fits in the row. Growing 4 pixels to 8 gives nTaps 2; the last pixel, weight {1} at
// source 3, becomes weights {0, 1} from source 2.
Taps MakeTaps(const std::vector<Contrib>& contribs, int nSrc)
{
    Taps t;
    for (const Contrib& c : contribs)
        t.nTaps = std::max(t.nTaps, int(c.afWeight.size()));
    t.nTaps = std::min(t.nTaps, nSrc);
    t.anFirst.resize(contribs.size());
    t.afWeight.assign(contribs.size() * size_t(t.nTaps), 0.f);
    for (size_t x = 0; x < contribs.size(); ++x) {
        const Contrib& c = contribs[x];
        // Zeros after the weights, or before them where the row ends.
        const int nBefore = std::max(0, c.nFirst + t.nTaps - nSrc);
        // nBefore is how far a span starting at nFirst would run past the row; the start moves
        // back by that much, and the weights shift right to match.
        t.anFirst[x] = c.nFirst - nBefore;
        std::copy(c.afWeight.begin(), c.afWeight.end(),
                  t.afWeight.begin() + std::ptrdiff_t(x * size_t(t.nTaps)) + nBefore);
    }
    return t;
}

// One source row (premultiplied BGRA words) to a float row of nDst pixels (4
// floats each: blue, green, red, alpha), the four channels of a pixel summed
// side by side.
void ResampleRow(const uint32_t* src, const Taps& t, float* dst)
{
    const int n = t.nTaps;
    const size_t nDst = t.anFirst.size();
    const float* pWeight = t.afWeight.data();
#if defined(__SSE2__)
    // Taken when PixelPath reports SSE2 or better. It widens a pixel's four bytes to four floats
    // in one register, so the stored order is blue, green, red, alpha, as in the scalar path.
    if (PixelPath() >= EPixelPath::Sse2) {
        const __m128i zero = _mm_setzero_si128();
        for (size_t x = 0; x < nDst; ++x, pWeight += n) {
            const uint32_t* p = src + t.anFirst[x];
            __m128 acc = _mm_setzero_ps();
            for (int k = 0; k < n; ++k) {
                const __m128i v = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(p[k])), zero), zero);
                acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(pWeight[k]), _mm_cvtepi32_ps(v)));
            }
            _mm_storeu_ps(dst + 4 * x, acc);
        }
        return;
    }
#endif
    for (size_t x = 0; x < nDst; ++x, pWeight += n) {
        const uint32_t* p = src + t.anFirst[x];
        float b = 0.f, g = 0.f, r = 0.f, a = 0.f;
        for (int k = 0; k < n; ++k) {
            const float w = pWeight[k];
            const uint32_t v = p[k];
            b += w * float(v & 0xFF);
            g += w * float((v >> 8) & 0xFF);
            r += w * float((v >> 16) & 0xFF);
            a += w * float(v >> 24);
        }
        dst[4 * x] = b, dst[4 * x + 1] = g, dst[4 * x + 2] = r, dst[4 * x + 3] = a;
    }
}

// acc += w x row, element by element.
void AddWeighted(float* acc, const float* row, float w, size_t n)
{
#pragma omp simd
    for (size_t x = 0; x < n; ++x)
        acc[x] += w * row[x];
}

inline uint32_t Byte(float v)
{
    // Rounds to nearest and clamps to 0..255: 254.6 gives 255, -0.3 gives 0.
    return v <= 0.f ? 0u : (v >= 255.f ? 255u : uint32_t(v + 0.5f));
}

void StoreRow(const float* acc, uint32_t* dst, size_t n)
{
    for (size_t x = 0; x < n; ++x) {
        const uint32_t a = Byte(acc[4 * x + 3]);
        // Each colour is capped at the alpha so the stored pixel stays a valid premultiplied one
        // where rounding of the weighted sums pushes a colour above its alpha.
        dst[x] = (a << 24) | (std::min(Byte(acc[4 * x + 2]), a) << 16) | (std::min(Byte(acc[4 * x + 1]), a) << 8) |
                 std::min(Byte(acc[4 * x]), a);
    }
}

// Takes source rows in order and writes destination rows as soon as all their
// source rows have arrived; keeps only the rows still needed.
class CRowScaler {
public:
    // m_cx is built from m_nDstW, which is ready first only because it is declared before m_cx.
    // Horizontal spans are flattened into taps for the inner loop; vertical spans stay as lists,
    // since each destination row is handled once.
    CRowScaler(int nSrcW, int nSrcH, CBitmap& dst, Interpolation interpolation)
        : m_dst(dst), m_nDstW(int(dst.GetPixelSize().width)),
          m_cx(MakeTaps(MakeContribs(nSrcW, m_nDstW, interpolation), nSrcW)),
          m_cy(MakeContribs(nSrcH, int(dst.GetPixelSize().height), interpolation)), m_acc(size_t(m_nDstW) * 4)
    {
        m_pOut = m_dst.Pixels();
    }

    // Rows must arrive top first, each once; m_nNextSrc numbers them. The row is resampled
    // horizontally into a float row kept in m_rows, and then every destination row whose last
    // source is this row is summed and written.
    void AddRow(const uint32_t* pRow)
    {
        const int i = m_nNextSrc++;
        // Rows no destination row needs any more are skipped without work.
        if (m_nNextDst < int(m_cy.size()) && i < m_cy[size_t(m_nNextDst)].nFirst) return;
        // Rows that were dropped are used again: no allocation per row.
        if (m_free.empty()) {
            m_rows.emplace_back(size_t(m_nDstW) * 4);
        } else {
            m_rows.push_back(std::move(m_free.back()));
            m_free.pop_back();
        }
        ResampleRow(pRow, m_cx, m_rows.back().data());
        // m_rows[k] holds source row m_nRowsFirst + k; when the deque was empty, the new row
        // starts it.
        m_nRowsFirst = m_rows.size() == 1 ? i : m_nRowsFirst;
        while (m_nNextDst < int(m_cy.size())) {
            const Contrib& c = m_cy[size_t(m_nNextDst)];
            // A destination row is ready only once its last source, nFirst + count - 1, has
            // arrived. Later destination rows need later sources, so the loop stops at the first
            // one not ready.
            if (c.nFirst + int(c.afWeight.size()) - 1 > i) break;
            std::fill(m_acc.begin(), m_acc.end(), 0.f);
            for (size_t k = 0; k < c.afWeight.size(); ++k) {
                const std::vector<float>& row = m_rows[size_t(c.nFirst + int(k) - m_nRowsFirst)];
                AddWeighted(m_acc.data(), row.data(), c.afWeight[k], m_acc.size());
            }
            StoreRow(m_acc.data(), m_pOut + size_t(m_nNextDst) * m_nDstW, size_t(m_nDstW));
            ++m_nNextDst;
            // Drop rows below the next destination row's first source row.
            const int nKeepFrom = m_nNextDst < int(m_cy.size()) ? m_cy[size_t(m_nNextDst)].nFirst : i + 1;
            while (!m_rows.empty() && m_nRowsFirst < nKeepFrom) {
                m_free.push_back(std::move(m_rows.front()));
                m_rows.pop_front();
                ++m_nRowsFirst;
            }
        }
    }

    // Lets a caller stop reading source rows once every destination row is written.
    bool Done() const { return m_nNextDst == int(m_cy.size()); }
    // The rows were written through a raw pointer, so the bitmap is told its pixels changed.
    void Finish() { m_dst.MarkDirty(); }

private:
    CBitmap& m_dst;
    int m_nDstW;
    Taps m_cx;
    std::vector<Contrib> m_cy;
    std::vector<float> m_acc;
    std::deque<std::vector<float>> m_rows;
    std::vector<std::vector<float>> m_free;
    int m_nRowsFirst = 0;
    int m_nNextSrc = 0;
    int m_nNextDst = 0;
    uint32_t* m_pOut = nullptr;
};

// -------------------------------------------------------------------- JPEG

struct JpegError {
    // The libjpeg error manager must be the first member: JpegErrorExit casts the error pointer
    // that libjpeg hands back to this struct.
    jpeg_error_mgr mgr;
    jmp_buf jump;
    char szMessage[JMSG_LENGTH_MAX];
};

// libjpeg requires error_exit not to return, so this keeps the formatted message and jumps back to
// the setjmp in DecodeJpeg.
void JpegErrorExit(j_common_ptr cinfo)
{
    JpegError* err = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->szMessage);
    longjmp(err->jump, 1);
}

// Warnings are quiet, except running out of data (the file or the image data
// ends before the image does): a file that ends early is
// refused rather than decoded into rows of nothing (a small file whose header
// claims a huge image would otherwise keep the decoder busy for a long time).
void JpegWarning(j_common_ptr cinfo, int nLevel)
{
    // A negative level marks a warning in libjpeg; these two codes mean the data ended early, and
    // sending them to error_exit makes the decode fail.
    if (nLevel < 0 && (cinfo->err->msg_code == JWRN_JPEG_EOF || cinfo->err->msg_code == JWRN_HIT_MARKER))
        (*cinfo->err->error_exit)(cinfo);
}

bool IsJpeg(std::string_view sv)
{
    // A JPEG starts with the start-of-image marker FF D8.
    return sv.size() >= 3 && (unsigned char)sv[0] == 0xFF && (unsigned char)sv[1] == 0xD8;
}
bool IsPng(std::string_view sv)
{
    // The eight-byte PNG file signature.
    return sv.size() >= 8 && std::memcmp(sv.data(), "\x89PNG\r\n\x1a\n", 8) == 0;
}

// Runs the decoder; pDst empty means header only. Everything that must
// survive an error jump lives outside this frame.
bool DecodeJpeg(std::string_view sv, ImageInfo& info, CBitmap* pDst, Interpolation interpolation, SizeU sizeDctFloor,
                std::string& strError)
{
    jpeg_decompress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegErrorExit;
    err.mgr.emit_message = JpegWarning;
    err.szMessage[0] = 0;
    // volatile because it changes after setjmp: a non-volatile local changed there has an
    // indeterminate value after longjmp, and the error branch must delete what it points to.
    CRowScaler* volatile pScaler = nullptr;
    // Every libjpeg error from here on comes back here; the scaler and decompressor are freed and
    // the message kept.
    if (setjmp(err.jump)) {
        delete pScaler;
        jpeg_destroy_decompress(&cinfo);
        strError = std::string("Corrupt JPEG image: ") + err.szMessage;
        return false;
    }
    jpeg_create_decompress(&cinfo);
    // A progressive image keeps all its coefficients while it decodes; the
    // limit refuses one whose header claims more than a map can use.
    cinfo.mem->max_memory_to_use = kMaxJpegDecoderBytes;
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(sv.data()), static_cast<unsigned long>(sv.size()));
    jpeg_read_header(&cinfo, TRUE);
    info = {ImageKind::Jpeg, cinfo.image_width, cinfo.image_height};
    // The size is checked before any scanline is decoded, so an oversized or empty image costs
    // only its header.
    if (uint64_t(info.width) * info.height > kMaxJpegPixels || info.width == 0 || info.height == 0) {
        jpeg_destroy_decompress(&cinfo);
        strError = "The image is too large (" + std::to_string(info.width) + " x " + std::to_string(info.height) + ")";
        return false;
    }
    if (!pDst) {
        jpeg_destroy_decompress(&cinfo);
        return true;
    }
    const uint32_t nDstW = pDst->GetPixelSize().width, nDstH = pDst->GetPixelSize().height;
    const bool bCmyk = cinfo.num_components == 4;
    cinfo.out_color_space = bCmyk ? JCS_CMYK : JCS_EXT_BGRA;
    // DCT scaling to the smallest size that still covers the target and the floor.
    const uint32_t nMinW = std::max(nDstW, sizeDctFloor.width), nMinH = std::max(nDstH, sizeDctFloor.height);
    // libjpeg can decode at n/8 of the stored size for n = 1..8, rounding each side up. The
    // smallest n whose output still covers both the target and the floor is chosen, and CRowScaler
    // does the rest: 4000 x 3000 to 600 x 450 gives n = 2, a 1000 x 750 decode. Nearest neighbour
    // keeps the full size, as does a target no n covers.
    if (interpolation != Interpolation::NearestNeighbor) {
        for (unsigned n = 1; n <= 8; ++n) {
            if ((uint64_t(info.width) * n + 7) / 8 >= nMinW && (uint64_t(info.height) * n + 7) / 8 >= nMinH) {
                cinfo.scale_num = n;
                cinfo.scale_denom = 8;
                break;
            }
        }
    }
    jpeg_start_decompress(&cinfo);
    // When the DCT scaling already gives the target size the rows go
    // straight into the bitmap (opaque BGRA is already premultiplied).
    const bool bDirect = cinfo.output_width == nDstW && cinfo.output_height == nDstH;
    // The scanlines land nDstW words apart in the bitmap, one per call.
    if (bDirect && !bCmyk) {
        uint32_t* pOut = pDst->Pixels();
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW pRow = reinterpret_cast<JSAMPROW>(pOut + size_t(cinfo.output_scanline) * nDstW);
            jpeg_read_scanlines(&cinfo, &pRow, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        pDst->MarkDirty();
        return true;
    }
    // Kept in pScaler so that the error branch can delete it after a jump.
    pScaler = new CRowScaler(int(cinfo.output_width), int(cinfo.output_height), *pDst, interpolation);
    // Both row buffers come from the decompressor's image pool, so jpeg_destroy_decompress frees
    // them on success and on failure alike.
    JSAMPARRAY row =
        (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, cinfo.output_width * 4, 1);
    JSAMPARRAY conv =
        (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, cinfo.output_width * 4, 1);
    while (cinfo.output_scanline < cinfo.output_height) {
        jpeg_read_scanlines(&cinfo, row, 1);
        const unsigned char* p = row[0];
        if (bCmyk) { // Adobe's inverted CMYK, as JPEG files store it
            unsigned char* q = conv[0];
            for (JDIMENSION x = 0; x < cinfo.output_width; ++x, p += 4, q += 4) {
                const unsigned k = p[3];
                // Inverted CMYK stores each ink as 255 minus its amount, so each colour is the
                // component times K over 255: C gives red, M green, Y blue, written in BGRA order
                // with full alpha.
                q[0] = static_cast<unsigned char>(p[2] * k / 255), q[1] = static_cast<unsigned char>(p[1] * k / 255);
                q[2] = static_cast<unsigned char>(p[0] * k / 255), q[3] = 255;
            }
            p = conv[0];
        }
        pScaler->AddRow(reinterpret_cast<const uint32_t*>(p));
    }
    jpeg_finish_decompress(&cinfo);
    pScaler->Finish();
    delete pScaler;
    pScaler = nullptr;
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// --------------------------------------------------------------------- PNG

// The bytes libpng reads, and the first error it gave.
struct PngSource {
    // nPos is how far libpng has read; strError keeps only the first error message.
    std::string_view sv;
    size_t nPos = 0;
    std::string strError;
};

void PngRead(png_structp png, png_bytep pOut, png_size_t n)
{
    auto* pSource = static_cast<PngSource*>(png_get_io_ptr(png));
    // nPos never exceeds the size, so the subtraction cannot wrap; a short file raises a libpng
    // error, which leaves through PngError.
    if (n > pSource->sv.size() - pSource->nPos) png_error(png, "the file ends before the image does");
    std::memcpy(pOut, pSource->sv.data() + pSource->nPos, n);
    pSource->nPos += n;
}

void PngError(png_structp png, png_const_charp pszMessage)
{
    auto* pSource = static_cast<PngSource*>(png_get_error_ptr(png));
    // png_longjmp returns to the setjmp in DecodePng; control never comes back here.
    if (pSource->strError.empty()) pSource->strError = pszMessage ? pszMessage : "unknown error";
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// Straight alpha to premultiplied (little-endian BGRA bytes = 0xAARRGGBB words).
void Premultiply(uint32_t* p, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        uint32_t& v = p[i];
        // Opaque pixels are already premultiplied. Otherwise each colour becomes c * a / 255
        // rounded: a = 128, c = 255 gives (32640 + 127) / 255 = 128.
        const uint32_t a = v >> 24;
        if (a == 255) continue;
        auto pm = [a](uint32_t c) { return (c * a + 127) / 255; };
        v = (a << 24) | (pm((v >> 16) & 0xFF) << 16) | (pm((v >> 8) & 0xFF) << 8) | pm(v & 0xFF);
    }
}

// What a PNG decode holds while libpng may jump out of it.
struct PngDecodeState {
    // Lives on the heap, owned by pState, which is set before setjmp and never changed after it;
    // after a jump its destructor still frees the scaler and buffers when DecodePng returns.
    std::unique_ptr<CRowScaler> pScaler;
    std::vector<uint32_t> row;
    std::vector<uint32_t> whole;
    std::vector<png_bytep> apRows;
};

// Rows are read one at a time and stream through the resampler, so memory
// stays near the target's size whatever the stored size. Only an interlaced
// image needs all its rows at once; it is limited to what a map can use.
bool DecodePng(std::string_view sv, ImageInfo& info, CBitmap* pDst, Interpolation interpolation, std::string& strError)
{
    PngSource source{sv, 0, {}};
    // source serves as the error pointer for PngError and, through png_set_read_fn below, as the
    // I/O pointer for PngRead.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, PngError, PngWarning);
    png_infop pInfo = png ? png_create_info_struct(png) : nullptr;
    if (!pInfo) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        strError = "Out of memory for the PNG decoder";
        return false;
    }
    auto pState = std::make_unique<PngDecodeState>();
    // Any libpng error from here on comes back here; destroying the read structs frees libpng's
    // memory, and pState frees the rest on return.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &pInfo, nullptr);
        strError = "Corrupt PNG image: " + source.strError;
        return false;
    }
    // Text and profile chunks are held whole: bound them.
    png_set_chunk_malloc_max(png, 8u << 20);
    png_set_read_fn(png, &source, PngRead);
    png_read_info(png, pInfo);
    info = {ImageKind::Png, png_get_image_width(png, pInfo), png_get_image_height(png, pInfo)};
    const bool bInterlaced = png_get_interlace_type(png, pInfo) != PNG_INTERLACE_NONE;
    const uint64_t nPixels = uint64_t(info.width) * info.height;
    // Interlaced images have their own limit because they are held whole before scaling.
    if (nPixels > (bInterlaced ? kMaxInterlacedPngPixels : kMaxPngPixels) || info.width == 0 || info.height == 0) {
        png_destroy_read_struct(&png, &pInfo, nullptr);
        strError = "The image is too large (" + std::to_string(info.width) + " x " + std::to_string(info.height) +
                   (bInterlaced ? ", interlaced)" : ")");
        return false;
    }
    if (!pDst) {
        png_destroy_read_struct(&png, &pInfo, nullptr);
        return true;
    }
    // Every kind of pixel to 8-bit BGRA.
    const int nColor = png_get_color_type(png, pInfo);
    const bool bTrns = png_get_valid(png, pInfo, PNG_INFO_tRNS) != 0;
    if (nColor == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (nColor == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, pInfo) < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (bTrns) png_set_tRNS_to_alpha(png);
    png_set_strip_16(png);
    if (nColor == PNG_COLOR_TYPE_GRAY || nColor == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_bgr(png);
    if (!(nColor & PNG_COLOR_MASK_ALPHA) && !bTrns) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    if (bInterlaced) png_set_interlace_handling(png);
    png_read_update_info(png, pInfo);
    // A format these settings leave at other than 4 bytes per pixel is refused before any row is
    // read into the 4-byte buffers.
    if (png_get_rowbytes(png, pInfo) != size_t(info.width) * 4) png_error(png, "unsupported pixel format");

    const bool bDirect = pDst->GetPixelSize().width == info.width && pDst->GetPixelSize().height == info.height;
    PngDecodeState& st = *pState;
    // With interlace handling, png_read_image runs every pass over the full image, so all rows are
    // needed at once: in the bitmap when the sizes match, otherwise in a whole-image buffer that
    // is then scaled row by row.
    if (bInterlaced) {
        uint32_t* pPixels = pDst->Pixels();
        if (!bDirect) {
            st.whole.resize(size_t(nPixels));
            pPixels = st.whole.data();
        }
        st.apRows.resize(info.height);
        for (uint32_t y = 0; y < info.height; ++y)
            st.apRows[y] = reinterpret_cast<png_bytep>(pPixels + size_t(y) * info.width);
        png_read_image(png, st.apRows.data());
        Premultiply(pPixels, size_t(nPixels));
        if (!bDirect) {
            st.pScaler = std::make_unique<CRowScaler>(int(info.width), int(info.height), *pDst, interpolation);
            for (uint32_t y = 0; y < info.height; ++y)
                st.pScaler->AddRow(pPixels + size_t(y) * info.width);
        }
    } else if (bDirect) {
        for (uint32_t y = 0; y < info.height; ++y) {
            uint32_t* pRow = pDst->Pixels() + size_t(y) * info.width;
            png_read_row(png, reinterpret_cast<png_bytep>(pRow), nullptr);
            Premultiply(pRow, info.width);
        }
    } else {
        st.row.resize(info.width);
        st.pScaler = std::make_unique<CRowScaler>(int(info.width), int(info.height), *pDst, interpolation);
        // Reading stops once the scaler has every destination row; later rows are never decoded.
        for (uint32_t y = 0; y < info.height && !st.pScaler->Done(); ++y) {
            png_read_row(png, reinterpret_cast<png_bytep>(st.row.data()), nullptr);
            Premultiply(st.row.data(), info.width);
            st.pScaler->AddRow(st.row.data());
        }
    }
    png_destroy_read_struct(&png, &pInfo, nullptr);
    pDst->MarkDirty();
    return true;
}

// -------------------------------------------------------------------- TIFF

// The bytes libtiff reads (mapped: strips are read in place), and the first
// error it reported.
struct TiffSource {
    std::string_view sv;
    uint64_t nPos = 0;
    std::string strError;
};

tmsize_t TiffRead(thandle_t h, void* pOut, tmsize_t n)
{
    auto* p = static_cast<TiffSource*>(h);
    // Reads stop at the end of the bytes, returning fewer than asked, or 0.
    if (n <= 0 || p->nPos >= p->sv.size()) return 0;
    const size_t k = std::min<uint64_t>(uint64_t(n), p->sv.size() - p->nPos);
    std::memcpy(pOut, p->sv.data() + p->nPos, k);
    p->nPos += k;
    return tmsize_t(k);
}

tmsize_t TiffWrite(thandle_t, void*, tmsize_t)
{
    // The source is read-only; every write fails.
    return -1;
}

toff_t TiffSeek(thandle_t h, toff_t nOffset, int nWhence)
{
    auto* p = static_cast<TiffSource*>(h);
    const uint64_t nBase = nWhence == SEEK_CUR ? p->nPos : nWhence == SEEK_END ? p->sv.size() : 0;
    // A seek that would wrap past 2^64 fails instead of moving.
    if (nOffset > UINT64_MAX - nBase) return toff_t(-1);
    p->nPos = nBase + nOffset;
    return p->nPos;
}

int TiffClose(thandle_t)
{
    return 0;
}

toff_t TiffSize(thandle_t h)
{
    return static_cast<TiffSource*>(h)->sv.size();
}

int TiffMap(thandle_t h, void** ppBase, toff_t* pnSize)
{
    auto* p = static_cast<TiffSource*>(h);
    *ppBase = const_cast<char*>(p->sv.data());
    *pnSize = p->sv.size();
    return 1;
}

void TiffUnmap(thandle_t, void*, toff_t) {}

// Only the first error is formatted into the source, cut to the buffer's 512 bytes and prefixed by
// the module name when there is one.
int TiffError(TIFF*, void* pUser, const char* pszModule, const char* pszFormat, va_list args)
{
    auto* p = static_cast<TiffSource*>(pUser);
    if (p->strError.empty()) {
        char sz[512];
        std::vsnprintf(sz, sizeof sz, pszFormat, args);
        p->strError = (pszModule && *pszModule ? std::string(pszModule) + ": " : std::string()) + sz;
    }
    return 1;
}

int TiffWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

bool DecodeTiff(std::string_view sv, ImageInfo& info, CBitmap* pDst, Interpolation interpolation,
                std::string& strError)
{
    TiffSource source{sv, 0, {}};
    // The options apply only to this open and are freed right after it.
    TIFFOpenOptions* pOptions = TIFFOpenOptionsAlloc();
    if (!pOptions) {
        strError = "Out of memory for the TIFF decoder";
        return false;
    }
    // No single buffer of the decoder (a strip, a tile, a table) beyond this.
    TIFFOpenOptionsSetMaxSingleMemAlloc(pOptions, kMaxTiffDecoderAlloc);
    TIFFOpenOptionsSetErrorHandlerExtR(pOptions, TiffError, &source);
    TIFFOpenOptionsSetWarningHandlerExtR(pOptions, TiffWarning, &source);
    TIFF* pTiff = TIFFClientOpenExt("image", "r", &source, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize, TiffMap,
                                    TiffUnmap, pOptions);
    TIFFOpenOptionsFree(pOptions);
    // fail prefers libtiff's own first message to the text given, and closes the file if it was
    // opened.
    auto fail = [&](const std::string& strWhat) {
        strError = "Corrupt TIFF image: " + (source.strError.empty() ? strWhat : source.strError);
        if (pTiff) TIFFClose(pTiff);
        return false;
    };
    if (!pTiff) return fail("the header cannot be read");
    uint32_t nWidth = 0, nHeight = 0;
    TIFFGetField(pTiff, TIFFTAG_IMAGEWIDTH, &nWidth);
    TIFFGetField(pTiff, TIFFTAG_IMAGELENGTH, &nHeight);
    info = {ImageKind::Tiff, nWidth, nHeight};
    // A missing width or height tag leaves 0, which is refused here.
    if (nWidth == 0 || nHeight == 0) return fail("the image has no size");
    if (uint64_t(nWidth) * nHeight > kMaxTiffPixels) {
        TIFFClose(pTiff);
        strError = "The image is too large (" + std::to_string(nWidth) + " x " + std::to_string(nHeight) + ")";
        return false;
    }
    char szWhy[1024] = {};
    // libtiff's RGBA reader fills szWhy when it cannot handle the image's sample layout.
    if (!TIFFRGBAImageOK(pTiff, szWhy)) return fail(szWhy);
    if (!pDst) {
        TIFFClose(pTiff);
        return true;
    }
    TIFFRGBAImage image;
    if (!TIFFRGBAImageBegin(&image, pTiff, 0, szWhy)) return fail(szWhy);
    image.req_orientation = ORIENTATION_TOPLEFT;
    // Bands of whole strips or tile rows where they are small enough, so
    // each is decoded once; else bands of a bounded size.
    uint32_t nBand = 0;
    if (TIFFIsTiled(pTiff))
        TIFFGetField(pTiff, TIFFTAG_TILELENGTH, &nBand);
    else
        TIFFGetFieldDefaulted(pTiff, TIFFTAG_ROWSPERSTRIP, &nBand);
    // nBandMax is how many rows of 4-byte pixels fit in kMaxTiffBandBytes, at least 1. nBand is
    // clamped to 1..min(nBandMax, height), so a tile length or strip height left at 0 gives 1.
    const uint32_t nBandMax = std::max<uint32_t>(1, uint32_t(kMaxTiffBandBytes / (uint64_t(nWidth) * 4)));
    nBand = std::clamp<uint32_t>(nBand, 1, std::min(nBandMax, nHeight));
    std::vector<uint32_t> band;
    std::vector<uint32_t> row(nWidth);
    std::unique_ptr<CRowScaler> pScaler;
    const bool bDirect = pDst->GetPixelSize().width == nWidth && pDst->GetPixelSize().height == nHeight;
    if (!bDirect) pScaler = std::make_unique<CRowScaler>(int(nWidth), int(nHeight), *pDst, interpolation);
    bool bOk = true;
    try {
        // A band that cannot be allocated fails the decode with a message instead of letting
        // bad_alloc escape.
        band.resize(size_t(nWidth) * nBand);
    } catch (const std::bad_alloc&) {
        bOk = false;
        source.strError = "out of memory for a band of " + std::to_string(nBand) + " rows";
    }
    // A picture stored bottom row first comes out of each band turned the
    // right way up; the bands are then read last first.
    uint16_t nOrientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(pTiff, TIFFTAG_ORIENTATION, &nOrientation);
    const bool bBottomUp = nOrientation == ORIENTATION_BOTLEFT || nOrientation == ORIENTATION_BOTRIGHT;
    // Bands are counted rounding up: 1000 rows in bands of 64 make 16, the last of 40 rows.
    const uint32_t nBands = (nHeight + nBand - 1) / nBand;
    uint32_t nOutRow = 0;
    for (uint32_t i = 0; bOk && i < nBands && !(pScaler && pScaler->Done()); ++i) {
        // Bottom-up files take the last band first (in that example, i = 0 gives y = 960 with 40
        // rows), while nOutRow keeps counting output rows from the top.
        const uint32_t y = (bBottomUp ? nBands - 1 - i : i) * nBand;
        const uint32_t n = std::min(nBand, nHeight - y);
        image.row_offset = int(y);
        image.col_offset = 0;
        if (!TIFFRGBAImageGet(&image, band.data(), nWidth, n)) {
            bOk = false;
            break;
        }
        // ABGR words (red in the low byte, premultiplied) to ARGB words.
        for (uint32_t k = 0; k < n; ++k, ++nOutRow) {
            const uint32_t* pIn = band.data() + size_t(k) * nWidth;
            uint32_t* pOut = bDirect ? pDst->Pixels() + size_t(nOutRow) * nWidth : row.data();
            for (uint32_t x = 0; x < nWidth; ++x) {
                const uint32_t v = pIn[x];
                // Swaps the low and third bytes: 0xFF0000FF, opaque red with red low, becomes
                // 0xFFFF0000.
                pOut[x] = (v & 0xFF00FF00u) | ((v & 0xFFu) << 16) | ((v >> 16) & 0xFFu);
            }
            if (!bDirect) pScaler->AddRow(row.data());
        }
    }
    TIFFRGBAImageEnd(&image);
    if (!bOk) return fail("the image data cannot be read");
    TIFFClose(pTiff);
    pDst->MarkDirty();
    return true;
}

// Counts decodes that are given a bitmap, one counter per ImageKind value; atomic so that
// concurrent decodes all count.
std::atomic<unsigned> g_anDecodes[4];

bool IsTiff(std::string_view sv)
{
    // The byte-order marks II and MM followed by 42 (classic TIFF) or 43 (BigTIFF) in that byte
    // order.
    return sv.size() >= 4 && (std::memcmp(sv.data(), "II*\0", 4) == 0 || std::memcmp(sv.data(), "MM\0*", 4) == 0 ||
                              std::memcmp(sv.data(), "II+\0", 4) == 0 || std::memcmp(sv.data(), "MM\0+", 4) == 0);
}

bool Decode(std::string_view sv, ImageInfo& info, CBitmap* pDst, Interpolation interpolation, SizeU sizeDctFloor,
            std::string& strError)
{
    const ImageKind kind = ImageKindOf(sv);
    // Counted before the kind is checked, so a decode of unrecognised bytes given a bitmap counts
    // too.
    if (pDst) ++g_anDecodes[size_t(kind)];
    switch (kind) {
    case ImageKind::Jpeg:
        return DecodeJpeg(sv, info, pDst, interpolation, sizeDctFloor, strError);
    case ImageKind::Png:
        return DecodePng(sv, info, pDst, interpolation, strError);
    case ImageKind::Tiff:
        return DecodeTiff(sv, info, pDst, interpolation, strError);
    case ImageKind::Unknown:
        break;
    }
    strError = sv.empty() ? "The file is empty" : "The file is not a JPEG, PNG or TIFF image";
    return false;
}

} // namespace

ImageKind ImageKindOf(std::string_view svStart)
{
    return IsJpeg(svStart)  ? ImageKind::Jpeg
           : IsPng(svStart) ? ImageKind::Png
           : IsTiff(svStart) ? ImageKind::Tiff
                             : ImageKind::Unknown;
}

unsigned GetImageDecodeCount(ImageKind kind)
{
    return g_anDecodes[size_t(kind)].load();
}

bool ReadImageInfo(std::string_view svBytes, ImageInfo& info, std::string* pstrError)
{
    std::string strError;
    // info is reset first, so a failure before the header is read leaves it empty.
    info = {};
    const bool bOk = Decode(svBytes, info, nullptr, Interpolation::Linear, {}, strError);
    if (!bOk && pstrError) *pstrError = strError;
    return bOk;
}

CBitmap DecodeImage(std::string_view svBytes, uint32_t nWidth, uint32_t nHeight, std::string* pstrError,
                    Interpolation interpolation, SizeU sizeDctFloor)
{
    std::string strError;
    ImageInfo info;
    // A header-only pass checks the format and the size limits before any bitmap is made.
    if (!Decode(svBytes, info, nullptr, interpolation, {}, strError)) {
        if (pstrError) *pstrError = strError;
        return {};
    }
    // A zero width or height asks for the stored size.
    if (nWidth == 0 || nHeight == 0) nWidth = info.width, nHeight = info.height;
    CBitmap dst = CBitmap::Create(nWidth, nHeight);
    if (!dst) {
        if (pstrError)
            *pstrError = "Cannot make a bitmap of " + std::to_string(nWidth) + " x " + std::to_string(nHeight);
        return {};
    }
    if (!Decode(svBytes, info, &dst, interpolation, sizeDctFloor, strError)) {
        if (pstrError) *pstrError = strError;
        return {};
    }
    return dst;
}

CBitmap ScaleBitmap(const CBitmap& src, uint32_t nWidth, uint32_t nHeight, Interpolation interpolation)
{
    if (!src || nWidth == 0 || nHeight == 0) return {};
    const SizeU s = src.GetPixelSize();
    CBitmap dst = CBitmap::Create(nWidth, nHeight);
    if (!dst) return {};
    // Uses the same separable kernels as CRowScaler, but the source is whole, so each target row
    // is built on its own: its source rows are resampled horizontally and summed with the vertical
    // weights. A source row shared by neighbouring target rows is resampled again for each.
    const Taps cx = MakeTaps(MakeContribs(int(s.width), int(nWidth), interpolation), int(s.width));
    const std::vector<Contrib> cy = MakeContribs(int(s.height), int(nHeight), interpolation);
    const uint32_t* pSrc = src.Pixels();
    uint32_t* pDst = dst.Pixels();
    // Every source pixel is read once when shrinking, every target pixel
    // made from a few when growing.
    const int nThreads = ParallelThreads(std::max(size_t(s.width) * s.height, size_t(nWidth) * nHeight));
#pragma omp parallel num_threads(nThreads) if (nThreads > 1)
    {
        // Each thread has its own float row and accumulator; target rows are split between
        // threads, and no two threads write the same row.
        std::vector<float> row(size_t(nWidth) * 4), acc(size_t(nWidth) * 4);
#pragma omp for schedule(static)
        for (int y = 0; y < int(nHeight); ++y) {
            const Contrib& c = cy[size_t(y)];
            std::fill(acc.begin(), acc.end(), 0.f);
            for (size_t k = 0; k < c.afWeight.size(); ++k) {
                ResampleRow(pSrc + size_t(c.nFirst + int(k)) * s.width, cx, row.data());
                AddWeighted(acc.data(), row.data(), c.afWeight[k], acc.size());
            }
            StoreRow(acc.data(), pDst + size_t(y) * nWidth, nWidth);
        }
    }
    dst.MarkDirty();
    dst.SetPixelsPerDip(src.GetPixelsPerDip());
    return dst;
}

} // namespace gfx
