#include "platform/gfx/PixelOver.h"

#include <algorithm>
#include <cstddef>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace gfx {

namespace {

#if defined(__x86_64__)
const bool g_bAvx512 = __builtin_cpu_supports("avx512bw");

// Sixteen destination pixels times 255 - alpha (invLo and invHi: each
// pixel's in the 16-bit lanes of its channels, for the low and high four of
// each 128-bit lane), divided by 255 as OverPixel rounds it ((t + (t >> 8))
// >> 8 is t * 257 >> 16 for 16-bit t), plus the source (saturating).
__attribute__((target("avx512bw"))) inline __m512i OverSixteen(__m512i d, __m512i src, __m512i invLo, __m512i invHi)
{
    const __m512i k80 = _mm512_set1_epi16(0x80), k257 = _mm512_set1_epi16(257), zero = _mm512_setzero_si512();
    const __m512i lo = _mm512_mulhi_epu16(
        _mm512_add_epi16(_mm512_mullo_epi16(_mm512_unpacklo_epi8(d, zero), invLo), k80), k257);
    const __m512i hi = _mm512_mulhi_epu16(
        _mm512_add_epi16(_mm512_mullo_epi16(_mm512_unpackhi_epi8(d, zero), invHi), k80), k257);
    return _mm512_adds_epu8(_mm512_packus_epi16(lo, hi), src);
}

// The pixels of the last x .. n - 1 (fewer than sixteen): the lanes in use.
inline __mmask16 TailMask(int nLeft)
{
    return static_cast<__mmask16>((1u << nLeft) - 1u);
}

__attribute__((target("avx512bw"))) void OverFill512(std::uint32_t* pDst, std::uint32_t s, int n)
{
    const __m512i inv = _mm512_set1_epi16(static_cast<short>(255u - (s >> 24)));
    const __m512i src = _mm512_set1_epi32(static_cast<int>(s));
    int x = 0;
    for (; x + 16 <= n; x += 16) {
        const __m512i d = _mm512_loadu_si512(pDst + x);
        // Over clear pixels the colour is laid as it is.
        _mm512_storeu_si512(pDst + x, _mm512_test_epi32_mask(d, d) == 0 ? src : OverSixteen(d, src, inv, inv));
    }
    if (x < n) {
        const __mmask16 k = TailMask(n - x);
        const __m512i d = _mm512_maskz_loadu_epi32(k, pDst + x);
        _mm512_mask_storeu_epi32(pDst + x, k, OverSixteen(d, src, inv, inv));
    }
}

// Sixteen source pixels laid over sixteen.
__attribute__((target("avx512bw"))) inline __m512i OverSource(__m512i d, __m512i sp)
{
    const __m512i zero = _mm512_setzero_si512(), k255 = _mm512_set1_epi16(255);
    // The alpha of each pixel into all four bytes' 16-bit lanes.
    // (bytes 6, -1, 6, -1, 6, -1, 6, -1, 14, -1, ... of each 128-bit lane).
    const int nLow = static_cast<int>(0xFF06FF06u), nHigh = static_cast<int>(0xFF0EFF0Eu);
    const __m512i alphas = _mm512_set4_epi32(nHigh, nHigh, nLow, nLow);
    const __m512i invLo = _mm512_sub_epi16(k255, _mm512_shuffle_epi8(_mm512_unpacklo_epi8(sp, zero), alphas));
    const __m512i invHi = _mm512_sub_epi16(k255, _mm512_shuffle_epi8(_mm512_unpackhi_epi8(sp, zero), alphas));
    return OverSixteen(d, sp, invLo, invHi);
}

__attribute__((target("avx512bw"))) void OverRow512(std::uint32_t* pDst, const std::uint32_t* pSrc, int n)
{
    int x = 0;
    for (; x + 16 <= n; x += 16) {
        const __m512i sp = _mm512_loadu_si512(pSrc + x);
        if (_mm512_test_epi32_mask(sp, sp) == 0) continue; // clear pixels leave the row as it is
        const __m512i d = _mm512_loadu_si512(pDst + x);
        // Over clear pixels the source is laid as it is.
        _mm512_storeu_si512(pDst + x, _mm512_test_epi32_mask(d, d) == 0 ? sp : OverSource(d, sp));
    }
    if (x < n) {
        const __mmask16 k = TailMask(n - x);
        const __m512i sp = _mm512_maskz_loadu_epi32(k, pSrc + x);
        if (_mm512_test_epi32_mask(sp, sp) == 0) return;
        _mm512_mask_storeu_epi32(pDst + x, k, OverSource(_mm512_maskz_loadu_epi32(k, pDst + x), sp));
    }
}
#endif

} // namespace

void OverFillPixels(std::uint32_t* pDst, std::uint32_t nColour, int n)
{
#if defined(__x86_64__)
    if (g_bAvx512 && n >= 8) {
        OverFill512(pDst, nColour, n);
        return;
    }
#endif
    OverFillRow(pDst, nColour, n);
}

void OverPixels(std::uint32_t* pDst, const std::uint32_t* pSrc, int n)
{
#if defined(__x86_64__)
    if (g_bAvx512 && n >= 8) {
        OverRow512(pDst, pSrc, n);
        return;
    }
#endif
    OverPixelRow(pDst, pSrc, n);
}

void OverPixelRect(const PixelBuffer& target, const PixelBuffer& source, const PixelRect& rc)
{
    if (!target.pPixels || !source.pPixels) return;
    const int x0 = std::max(rc.left, 0), x1 = std::min({rc.right, target.nWidth, source.nWidth});
    const int y0 = std::max(rc.top, 0), y1 = std::min({rc.bottom, target.nHeight, source.nHeight});
    if (x0 >= x1) return;
    for (int y = y0; y < y1; ++y)
        OverPixels(target.pPixels + static_cast<size_t>(y) * static_cast<size_t>(target.nStride) + x0,
                   source.pPixels + static_cast<size_t>(y) * static_cast<size_t>(source.nStride) + x0, x1 - x0);
}

} // namespace gfx
