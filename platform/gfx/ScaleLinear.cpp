#include "platform/gfx/ScaleLinear.h"

#include "platform/gfx/PixelOver.h"

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gfx {

namespace {

// Sample positions along one axis in 65536ths of a pixel: exact at the
// middle of the area painted, stepping by the scale in 65536ths from there.
class CFixedAxis {
public:
    CFixedAxis(double dScale, double dOffset, double dCentre)
        : m_dCentre(dCentre), m_nStep(RoundHalfUp(dScale * 65536.0)),
          m_nAtCentre(RoundHalfUp((dCentre * dScale + dOffset) * 65536.0))
    {
    }
    // The position of pixel n's sample, half a pixel back (its two source
    // pixels are the one it falls in and the next).
    int64_t operator()(int n) const
    {
        return m_nAtCentre + RoundHalfUp((n + 0.5 - m_dCentre) * static_cast<double>(m_nStep)) - 32768;
    }

private:
    static int64_t RoundHalfUp(double d) { return static_cast<int64_t>(std::floor(std::clamp(d, -4.0e15, 4.0e15) + 0.5)); }
    double m_dCentre;
    int64_t m_nStep, m_nAtCentre;
};

// The four channels of a pixel in 16-bit lanes (blue, green, red, alpha).
inline uint64_t Lanes(uint32_t p)
{
    const uint64_t q = p;
    return (q & 0xFFu) | ((q & 0xFF00u) << 8) | ((q & 0xFF0000u) << 16) | ((q & 0xFF000000u) << 24);
}

} // namespace

void ScaleLinearRows(const PixelBuffer& target, const uint32_t* pSource, int nSourceWidth, int nSourceHeight,
                     int nSourceStride, const LinearScale& scale, int left, int top, int right, int bottom,
                     bool bOver)
{
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, target.nWidth);
    bottom = std::min(bottom, target.nHeight);
    if (!target.pPixels || !pSource || nSourceWidth <= 0 || nSourceHeight <= 0 || left >= right || top >= bottom)
        return;
    const int nWidth = right - left;
    // Each column's two source columns (the edge ones outside the bitmap)
    // and its weight in 128ths.
    struct Column {
        int32_t n0, n1;
        uint32_t w;
    };
    std::vector<Column> aColumns(static_cast<size_t>(nWidth));
    int nFirst = nSourceWidth, nLast = 0;
    const CFixedAxis columns(scale.xx, scale.x0, scale.xc), rows(scale.yy, scale.y0, scale.yc);
    for (int i = 0; i < nWidth; ++i) {
        const int64_t f = columns(left + i);
        const int64_t n = f >> 16;
        Column& c = aColumns[static_cast<size_t>(i)];
        c.n0 = static_cast<int32_t>(std::clamp<int64_t>(n, 0, nSourceWidth - 1));
        c.n1 = static_cast<int32_t>(std::clamp<int64_t>(n + 1, 0, nSourceWidth - 1));
        c.w = static_cast<uint32_t>((f >> 9) & 0x7F);
        nFirst = std::min({nFirst, c.n0, c.n1});
        nLast = std::max({nLast, c.n0, c.n1});
    }
    // One row blended between its two source rows, for the columns sampled:
    // four 16-bit channels a pixel, each at most 255 * 128.
    std::vector<uint64_t> aRow(static_cast<size_t>(nLast - nFirst + 1));
    uint64_t* pRow = aRow.data() - nFirst;
    std::vector<uint32_t> anSamples(bOver ? static_cast<size_t>(nWidth) : 0);
#if defined(__SSE2__)
    // Two pixels at a time with SSE2, the rest as the plain code below.
    const bool bSse2 = PixelPath() >= EPixelPath::Sse2;
    const __m128i zero = _mm_setzero_si128();
#endif
    for (int y = top; y < bottom; ++y) {
        const int64_t f = rows(y);
        const int64_t n = f >> 16;
        const uint32_t* pTop = pSource + std::clamp<int64_t>(n, 0, nSourceHeight - 1) * nSourceStride;
        const uint32_t* pBottom = pSource + std::clamp<int64_t>(n + 1, 0, nSourceHeight - 1) * nSourceStride;
        const int wb = static_cast<int>((f >> 9) & 0x7F), wt = 128 - wb;
        int x = nFirst;
#if defined(__SSE2__)
        if (bSse2) {
            const __m128i vt = _mm_set1_epi16(static_cast<short>(wt)), vb = _mm_set1_epi16(static_cast<short>(wb));
            for (; x + 2 <= nLast + 1; x += 2) {
                const __m128i t = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pTop + x)), zero);
                const __m128i b =
                    _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pBottom + x)), zero);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(pRow + x),
                                 _mm_add_epi16(_mm_mullo_epi16(t, vt), _mm_mullo_epi16(b, vb)));
            }
        }
#endif
        for (; x <= nLast; ++x)
            pRow[x] = Lanes(pTop[x]) * static_cast<uint64_t>(wt) + Lanes(pBottom[x]) * static_cast<uint64_t>(wb);
        uint32_t* pOut = target.pPixels + static_cast<size_t>(y) * static_cast<size_t>(target.nStride) + left;
        // Copied straight in, or sampled into a row laid over the target's.
        uint32_t* pSample = bOver ? anSamples.data() : pOut;
        // Two pixels at a time: each channel's two neighbours side by side,
        // times their weights and summed, in 128ths squared.
        int i = 0;
#if defined(__SSE2__)
        if (bSse2)
            for (; i + 2 <= nWidth; i += 2) {
                const Column& c0 = aColumns[static_cast<size_t>(i)];
                const Column& c1 = aColumns[static_cast<size_t>(i) + 1];
                const __m128i a0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pRow + c0.n0));
                const __m128i b0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pRow + c0.n1));
                const __m128i a1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pRow + c1.n0));
                const __m128i b1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pRow + c1.n1));
                const int w0 = static_cast<int>(c0.w), w1 = static_cast<int>(c1.w);
                const __m128i s0 = _mm_srli_epi32(
                    _mm_madd_epi16(_mm_unpacklo_epi16(a0, b0), _mm_set1_epi32((w0 << 16) | (128 - w0))), 14);
                const __m128i s1 = _mm_srli_epi32(
                    _mm_madd_epi16(_mm_unpacklo_epi16(a1, b1), _mm_set1_epi32((w1 << 16) | (128 - w1))), 14);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(pSample + i),
                                 _mm_packus_epi16(_mm_packs_epi32(s0, s1), zero));
            }
#endif
        for (; i < nWidth; ++i) {
            const Column& c = aColumns[static_cast<size_t>(i)];
            const uint64_t a = pRow[c.n0], b = pRow[c.n1];
            const uint64_t wr = c.w, wl = 128u - wr;
            // Blue and red, then green and alpha, in 32-bit lanes: at most
            // 255 * 128 * 128 each, so no lane reaches the next.
            constexpr uint64_t kMask = 0x0000FFFF0000FFFFull;
            const uint64_t even = (((a & kMask) * wl + (b & kMask) * wr) >> 14) & 0x000000FF000000FFull;
            const uint64_t odd = ((((a >> 16) & kMask) * wl + ((b >> 16) & kMask) * wr) >> 14) & 0x000000FF000000FFull;
            pSample[i] = static_cast<uint32_t>(even | (even >> 16) | (odd << 8) | (odd >> 8));
        }
        if (bOver) OverPixelRow(pOut, pSample, nWidth);
    }
}

} // namespace gfx
