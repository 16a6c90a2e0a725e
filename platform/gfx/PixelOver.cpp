#include "platform/gfx/PixelOver.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gfx {

// ------------------------------------------------------------------- paths

namespace {

constexpr struct {
    EPixelPath ePath;
    const char* pszName;
} kPathNames[] = {
    {EPixelPath::Plain, "plain"},
    {EPixelPath::Sse2, "sse2"},
    {EPixelPath::Avx2, "avx2"},
    {EPixelPath::Avx512, "avx512"},
};

EPixelPath DetectPath()
{
#if defined(__x86_64__)
    __builtin_cpu_init(); // this may run before the library's own initialisers
    if (__builtin_cpu_supports("avx512bw")) return EPixelPath::Avx512;
    if (__builtin_cpu_supports("avx2")) return EPixelPath::Avx2;
    return EPixelPath::Sse2;
#elif defined(__SSE2__)
    return EPixelPath::Sse2;
#else
    return EPixelPath::Plain;
#endif
}

// The processor's path, capped by TERRAVANE_PIXEL_PATH.
EPixelPath PathAtLoad()
{
    EPixelPath ePath = ProcessorPixelPath();
    const char* psz = std::getenv("TERRAVANE_PIXEL_PATH");
    if (!psz || !*psz) return ePath;
    EPixelPath eCap = ePath;
    if (PixelPathFromName(psz, eCap))
        ePath = std::min(ePath, eCap);
    else
        std::fprintf(stderr, "TERRAVANE_PIXEL_PATH=%s: not avx512, avx2, sse2 or plain; left out\n", psz);
    return ePath;
}

} // namespace

// Dynamic initialisation: anything drawn before it (nothing is) would take
// the plain path, which gives the same pixels.
std::atomic<EPixelPath> detail::g_ePixelPath{PathAtLoad()};

EPixelPath ProcessorPixelPath()
{
    static const EPixelPath ePath = DetectPath();
    return ePath;
}

const char* PixelPathName(EPixelPath ePath)
{
    for (const auto& p : kPathNames)
        if (p.ePath == ePath) return p.pszName;
    return "";
}

bool PixelPathFromName(std::string_view strName, EPixelPath& ePath)
{
    for (const auto& p : kPathNames)
        if (strName == p.pszName) {
            ePath = p.ePath;
            return true;
        }
    return false;
}

CPixelPathCap::CPixelPathCap(EPixelPath ePath) : m_ePrevious(PixelPath())
{
    detail::g_ePixelPath.store(std::min(ePath, m_ePrevious), std::memory_order_relaxed);
}

CPixelPathCap::~CPixelPathCap()
{
    detail::g_ePixelPath.store(m_ePrevious, std::memory_order_relaxed);
}

// ----------------------------------------------------------------- kernels
//
// Each vector kernel does OverPixel's arithmetic lane by lane: a channel
// times 255 - alpha plus 0x80 in a 16-bit lane, divided by 255 as
// (t + (t >> 8)) >> 8, which is the high half of t * 257 for every 16-bit t,
// then the source added saturating. Each returns the pixels it did; the
// callers finish the row with a narrower path.

namespace {

// Source-over of n source pixels onto n destination pixels, the plain code.
// Laying a transparent pixel over another leaves it as it is, so no pixel is
// tested, and the compiler vectorises the loop.
__attribute__((optimize("tree-vectorize"))) void OverRowPlain(uint32_t* __restrict pDst,
                                                              const uint32_t* __restrict pSrc, int n)
{
    for (int x = 0; x < n; ++x)
        pDst[x] = OverPixel(pDst[x], pSrc[x]);
}

#if defined(__SSE2__)
// Four destination pixels times 255 - alpha (invLo, invHi: each pixel's in
// the 16-bit lanes of its channels, for the low and the high two), divided,
// plus the source.
inline __m128i OverFourBy(__m128i d, __m128i s, __m128i invLo, __m128i invHi)
{
    const __m128i zero = _mm_setzero_si128(), k80 = _mm_set1_epi16(0x80), k257 = _mm_set1_epi16(257);
    const __m128i lo = _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), invLo), k80), k257);
    const __m128i hi = _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), invHi), k80), k257);
    return _mm_adds_epu8(_mm_packus_epi16(lo, hi), s);
}

// Four source pixels laid over four.
inline __m128i OverFour(__m128i d, __m128i s)
{
    const __m128i zero = _mm_setzero_si128(), k255 = _mm_set1_epi16(255);
    const __m128i sLo = _mm_unpacklo_epi8(s, zero), sHi = _mm_unpackhi_epi8(s, zero);
    const __m128i invLo = _mm_sub_epi16(k255, _mm_shufflehi_epi16(_mm_shufflelo_epi16(sLo, 0xFF), 0xFF));
    const __m128i invHi = _mm_sub_epi16(k255, _mm_shufflehi_epi16(_mm_shufflelo_epi16(sHi, 0xFF), 0xFF));
    return OverFourBy(d, s, invLo, invHi);
}

int OverFillSse2(uint32_t* pDst, uint32_t s, int n)
{
    const __m128i inv = _mm_set1_epi16(static_cast<short>(255u - (s >> 24)));
    const __m128i src = _mm_set1_epi32(static_cast<int>(s));
    int x = 0;
    for (; x + 4 <= n; x += 4) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pDst + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pDst + x), OverFourBy(d, src, inv, inv));
    }
    return x;
}

// A short run laid nTimes four at a time while four fit in the room, the
// lanes past the run masked to transparent pixels.
int OverShortRunSse2(uint32_t* pDst, const uint32_t* pSrc, int n, int nTimes, int nDstRoom, size_t nSrcRoom)
{
    int x = 0;
    for (; x < n && x + 4 <= nDstRoom && static_cast<size_t>(x) + 4 <= nSrcRoom; x += 4) {
        const __m128i nMask = _mm_cmpgt_epi32(_mm_set1_epi32(n - x), _mm_setr_epi32(0, 1, 2, 3));
        const __m128i s = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pSrc + x)), nMask);
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pDst + x));
        for (int k = 0; k < nTimes; ++k)
            d = OverFour(d, s);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pDst + x), d);
    }
    return x;
}
#endif

#if defined(__x86_64__)
// Eight pixels as OverFourBy does four.
__attribute__((target("avx2"))) inline __m256i OverEight(__m256i d, __m256i src, __m256i invLo, __m256i invHi)
{
    const __m256i k80 = _mm256_set1_epi16(0x80), k257 = _mm256_set1_epi16(257), zero = _mm256_setzero_si256();
    const __m256i lo =
        _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), invLo), k80), k257);
    const __m256i hi =
        _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), invHi), k80), k257);
    return _mm256_adds_epu8(_mm256_packus_epi16(lo, hi), src);
}

__attribute__((target("avx2"))) int OverFillAvx2(uint32_t* pDst, uint32_t s, int n)
{
    const __m256i inv = _mm256_set1_epi16(static_cast<short>(255u - (s >> 24)));
    const __m256i src = _mm256_set1_epi32(static_cast<int>(s));
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pDst + x));
        // Over clear pixels the colour is laid as it is.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pDst + x),
                            _mm256_testz_si256(d, d) ? src : OverEight(d, src, inv, inv));
    }
    return x;
}

// Eight source pixels at a time, eight clear ones passed over at once.
__attribute__((target("avx2"))) int OverRowAvx2(uint32_t* pDst, const uint32_t* pSrc, int n)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i k255 = _mm256_set1_epi16(255);
    // The alpha of each pixel into all four bytes' 16-bit lanes.
    const __m256i alphas = _mm256_setr_epi8(6, -1, 6, -1, 6, -1, 6, -1, 14, -1, 14, -1, 14, -1, 14, -1, 6, -1, 6, -1, 6,
                                            -1, 6, -1, 14, -1, 14, -1, 14, -1, 14, -1);
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m256i sp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pSrc + x));
        if (_mm256_testz_si256(sp, sp)) continue;
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pDst + x));
        if (_mm256_testz_si256(d, d)) { // over clear pixels the source is laid as it is
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(pDst + x), sp);
            continue;
        }
        const __m256i slo = _mm256_unpacklo_epi8(sp, zero), shi = _mm256_unpackhi_epi8(sp, zero);
        const __m256i invLo = _mm256_sub_epi16(k255, _mm256_shuffle_epi8(slo, alphas));
        const __m256i invHi = _mm256_sub_epi16(k255, _mm256_shuffle_epi8(shi, alphas));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pDst + x), OverEight(d, sp, invLo, invHi));
    }
    return x;
}

// Sixteen pixels as OverFourBy does four (invLo and invHi for the low and
// high four of each 128-bit lane).
__attribute__((target("avx512bw"))) inline __m512i OverSixteen(__m512i d, __m512i src, __m512i invLo, __m512i invHi)
{
    const __m512i k80 = _mm512_set1_epi16(0x80), k257 = _mm512_set1_epi16(257), zero = _mm512_setzero_si512();
    const __m512i lo =
        _mm512_mulhi_epu16(_mm512_add_epi16(_mm512_mullo_epi16(_mm512_unpacklo_epi8(d, zero), invLo), k80), k257);
    const __m512i hi =
        _mm512_mulhi_epu16(_mm512_add_epi16(_mm512_mullo_epi16(_mm512_unpackhi_epi8(d, zero), invHi), k80), k257);
    return _mm512_adds_epu8(_mm512_packus_epi16(lo, hi), src);
}

// The pixels of the last x .. n - 1 (fewer than sixteen): the lanes in use.
inline __mmask16 TailMask(int nLeft)
{
    return static_cast<__mmask16>((1u << nLeft) - 1u);
}

// The whole row, the last few pixels masked.
__attribute__((target("avx512bw"))) void OverFill512(uint32_t* pDst, uint32_t s, int n)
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
    // The alpha of each pixel into all four bytes' 16-bit lanes
    // (bytes 6, -1, 6, -1, 6, -1, 6, -1, 14, -1, ... of each 128-bit lane).
    const int nLow = static_cast<int>(0xFF06FF06u), nHigh = static_cast<int>(0xFF0EFF0Eu);
    const __m512i alphas = _mm512_set4_epi32(nHigh, nHigh, nLow, nLow);
    const __m512i invLo = _mm512_sub_epi16(k255, _mm512_shuffle_epi8(_mm512_unpacklo_epi8(sp, zero), alphas));
    const __m512i invHi = _mm512_sub_epi16(k255, _mm512_shuffle_epi8(_mm512_unpackhi_epi8(sp, zero), alphas));
    return OverSixteen(d, sp, invLo, invHi);
}

// The whole row, the last few pixels masked.
__attribute__((target("avx512bw"))) void OverRow512(uint32_t* pDst, const uint32_t* pSrc, int n)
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

// ------------------------------------------------------------------- rows

void OverFillRow(uint32_t* pDst, uint32_t nColour, int n)
{
    [[maybe_unused]] const EPixelPath ePath = PixelPath();
    int x = 0;
#if defined(__x86_64__)
    if (n >= 8) {
        if (ePath == EPixelPath::Avx512) {
            OverFill512(pDst, nColour, n);
            return;
        }
        if (ePath == EPixelPath::Avx2) x = OverFillAvx2(pDst, nColour, n);
    }
#endif
#if defined(__SSE2__)
    if (ePath >= EPixelPath::Sse2) x += OverFillSse2(pDst + x, nColour, n - x);
#endif
    for (; x < n; ++x)
        pDst[x] = OverPixel(pDst[x], nColour);
}

void OverPixelRow(uint32_t* pDst, const uint32_t* pSrc, int n)
{
    int x = 0;
#if defined(__x86_64__)
    // Fewer than eight (most runs of a thin line's pixels): no vector row.
    if (n >= 8) {
        const EPixelPath ePath = PixelPath();
        if (ePath == EPixelPath::Avx512) {
            OverRow512(pDst, pSrc, n);
            return;
        }
        if (ePath == EPixelPath::Avx2) x = OverRowAvx2(pDst, pSrc, n);
    }
#endif
    OverRowPlain(pDst + x, pSrc + x, n - x);
}

void OverPixelRow(uint32_t* pDst, const uint32_t* pSrc, int n, int nTimes)
{
    if (n >= 8) {
        for (int k = 0; k < nTimes; ++k)
            OverPixelRow(pDst, pSrc, n);
        return;
    }
    // A short run (a line's pixels in a row): pixel by pixel, each laid
    // nTimes before the next (the pixels do not depend on one another).
    for (int x = 0; x < n; ++x)
        if (const uint32_t s = pSrc[x]; s != 0) {
            uint32_t d = pDst[x];
            for (int k = 0; k < nTimes; ++k)
                d = OverPixel(d, s);
            pDst[x] = d;
        }
}

void OverPixelRowInRoom(uint32_t* pDst, const uint32_t* pSrc, int n, int nTimes, int nDstRoom, size_t nSrcRoom)
{
    int x = 0;
#if defined(__SSE2__)
    if (n < 8 && PixelPath() >= EPixelPath::Sse2) x = OverShortRunSse2(pDst, pSrc, n, nTimes, nDstRoom, nSrcRoom);
#endif
    if (x < n) OverPixelRow(pDst + x, pSrc + x, n - x, nTimes);
}

void BlendPixels(const PixelBuffer& target, const PixelBuffer& source, const PixelRect& rc)
{
    if (!target.pPixels || !source.pPixels) return;
    const int x0 = std::max(rc.left, 0), x1 = std::min({rc.right, target.nWidth, source.nWidth});
    const int y0 = std::max(rc.top, 0), y1 = std::min({rc.bottom, target.nHeight, source.nHeight});
    if (x0 >= x1) return;
    for (int y = y0; y < y1; ++y) {
        uint32_t* pDst = target.pPixels + static_cast<size_t>(y) * static_cast<size_t>(target.nStride) + x0;
        const uint32_t* pSrc = source.pPixels + static_cast<size_t>(y) * static_cast<size_t>(source.nStride) + x0;
        OverPixelRow(pDst, pSrc, x1 - x0);
    }
}

} // namespace gfx
