#include "platform/gfx/LineRaster.h"

#include "platform/gfx/PixelOver.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace gfx {

namespace {

// Cairo's default miter limit (RenderTarget's stroke): a join whose miter
// is longer than 5 half-widths is bevelled.
constexpr float kMiterLimit = 5.0f;

int ClampToInt(double d)
{
    if (!std::isfinite(d)) return d > 0 ? 1 << 30 : -(1 << 30);
    return static_cast<int>(std::clamp(d, -1.0e9, 1.0e9));
}

// floor for values well inside the int range (no library call).
inline int FloorToInt(float f)
{
    if (!(f > -1.0e9f)) return -(1 << 30);
    if (!(f < 1.0e9f)) return 1 << 30;
    const int i = static_cast<int>(f);
    return f < static_cast<float>(i) ? i - 1 : i;
}

// ceil as ClampToInt(std::ceil(f)) for the clip's use: values beyond the
// int range, and NaN, go far outside it.
inline int CeilToInt(float f)
{
    if (!(f > -1.0e9f)) return -(1 << 30);
    if (!(f < 1.0e9f)) return 1 << 30;
    const int i = static_cast<int>(f);
    return f > static_cast<float>(i) ? i + 1 : i;
}

// Four floats cleared with one store.
template <bool kVector>
inline void StoreZeros4(float* p)
{
#if defined(__SSE2__)
    if constexpr (kVector) {
        _mm_storeu_ps(p, _mm_setzero_ps());
    } else
#endif
    {
        p[0] = p[1] = p[2] = p[3] = 0.0f;
    }
}

// a * b / 255 for bytes, rounded as pixman does.
inline uint32_t Mul8(uint32_t a, uint32_t b)
{
    const uint32_t t = a * b + 0x80u;
    return (t + (t >> 8)) >> 8;
}

// The colour at coverage step m.
inline uint32_t SourceStep(uint32_t nColour, uint32_t m)
{
    return (Mul8(nColour >> 24, m) << 24) | (Mul8((nColour >> 16) & 0xFFu, m) << 16) |
           (Mul8((nColour >> 8) & 0xFFu, m) << 8) | Mul8(nColour & 0xFFu, m);
}

// The colour at each of the 256 coverage steps.
void SourceSteps(uint32_t nColour, uint32_t (&anSource)[256])
{
    for (uint32_t m = 0; m < 256; ++m)
        anSource[m] = SourceStep(nColour, m);
}

// The step of a pixel's covered area: 0 leaves it alone.
inline uint32_t CoverageStep(float c)
{
    if (!(c >= 0.5f / 255.0f)) return 0;
    return c >= 1.0f ? 255u : static_cast<uint32_t>(c * 255.0f + 0.5f);
}

// The pieces of a polygon's edges within one row of pixels, one a lane.
struct RowPieces {
    alignas(16) float afX0[4]; // x0 <= x1
    alignas(16) float afX1[4];
    alignas(16) float afArea[4]; // signed height within the row
    // The columns of the least x0 and of the greatest x1 (NaN left out;
    // the polygon's extent when there is none), floored; beyond 1e9 pixels
    // either way they lie beyond 1e9.
    int nLo, nHi;
};

// Up to four edges of a polygon, one a lane: from (xTop, yTop) down to
// yBottom (yTop < yBottom), fSign the side it leaves covered. A lane
// without an edge starts below its end.
struct RowEdges {
    alignas(16) float afXTop[4];
    alignas(16) float afYTop[4];
    alignas(16) float afYBottom[4];
    alignas(16) float afDxDy[4];
    alignas(16) float afSign[4];

    // The edges of the polygon v[0..nVertices) (3 or 4); false when all
    // are horizontal.
    template <bool kVector>
    bool Set(const PointF* v, int nVertices)
    {
#if defined(__SSE2__)
        if constexpr (kVector) {
            // As the scalar code below, lane by lane; a triangle's fourth lane
            // runs from its first vertex to itself.
            const PointF d = nVertices == 4 ? v[3] : v[0];
            const __m128 ax = _mm_setr_ps(v[0].x, v[1].x, v[2].x, d.x), ay = _mm_setr_ps(v[0].y, v[1].y, v[2].y, d.y);
            const __m128 bx = _mm_setr_ps(v[1].x, v[2].x, d.x, v[0].x), by = _mm_setr_ps(v[1].y, v[2].y, d.y, v[0].y);
            const __m128 flat = _mm_cmpeq_ps(ay, by), down = _mm_cmpgt_ps(by, ay);
            auto pick = [](__m128 m, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(m, a), _mm_andnot_ps(m, b)); };
            const __m128 ux = pick(down, ax, bx), uy = pick(down, ay, by), wx = pick(down, bx, ax),
                         wy = pick(down, by, ay);
            const __m128 k = _mm_div_ps(_mm_sub_ps(wx, ux), _mm_sub_ps(wy, uy));
            const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
            _mm_store_ps(afXTop, pick(flat, zero, ux));
            _mm_store_ps(afYTop, pick(flat, one, uy));
            _mm_store_ps(afYBottom, pick(flat, zero, wy));
            _mm_store_ps(afDxDy, pick(flat, zero, k));
            _mm_store_ps(afSign, pick(flat, zero, pick(down, one, _mm_set1_ps(-1.0f))));
            return _mm_movemask_ps(flat) != 15;
        } else
#endif
        {
            bool bAny = false;
            for (int i = 0; i < 4; ++i) {
                const PointF a = i < nVertices ? v[i] : v[0], b = i + 1 < nVertices ? v[i + 1] : v[0];
                if (a.y == b.y) { // a lane that starts below its end
                    afXTop[i] = afYBottom[i] = afDxDy[i] = afSign[i] = 0.0f;
                    afYTop[i] = 1.0f;
                    continue;
                }
                const bool bDown = b.y > a.y;
                const PointF u = bDown ? a : b, w = bDown ? b : a; // u above w
                afXTop[i] = u.x;
                afYTop[i] = u.y;
                afYBottom[i] = w.y;
                afDxDy[i] = (w.x - u.x) / (w.y - u.y);
                afSign[i] = bDown ? 1.0f : -1.0f;
                bAny = true;
            }
            return bAny;
        }
    }

    // Each edge's piece between fTop and fBottom: a bit for each edge that
    // has one (its lanes in out hold it). out's fLo starts at xMax, fHi at
    // xMin.
    template <bool kVector>
    unsigned Pieces(float fTop, float fBottom, float xMin, float xMax, RowPieces& out) const
    {
#if defined(__SSE2__)
        if constexpr (kVector) {
            // As the scalar code below, lane by lane (min and max taken in
            // the same operand order).
            const __m128 yTop = _mm_load_ps(afYTop), xTop = _mm_load_ps(afXTop), k = _mm_load_ps(afDxDy);
            const __m128 ya = _mm_max_ps(_mm_set1_ps(fTop), yTop);
            const __m128 yb = _mm_min_ps(_mm_set1_ps(fBottom), _mm_load_ps(afYBottom));
            const __m128 xa = _mm_add_ps(xTop, _mm_mul_ps(_mm_sub_ps(ya, yTop), k));
            const __m128 xb = _mm_add_ps(xTop, _mm_mul_ps(_mm_sub_ps(yb, yTop), k));
            const __m128 x0 = _mm_min_ps(xb, xa), x1 = _mm_max_ps(xb, xa);
            _mm_store_ps(out.afX0, x0);
            _mm_store_ps(out.afX1, x1);
            _mm_store_ps(out.afArea, _mm_mul_ps(_mm_load_ps(afSign), _mm_sub_ps(yb, ya)));
            const __m128 in = _mm_cmplt_ps(ya, yb);
            // The least and greatest of the pieces' ends; lanes without a piece,
            // and NaN, take the start value (as std::min and std::max pass NaN
            // by). Equal values differ only in the sign of zero, which no use
            // of them sees.
            const __m128 in0 = _mm_and_ps(in, _mm_cmpord_ps(x0, x0)), in1 = _mm_and_ps(in, _mm_cmpord_ps(x1, x1));
            __m128 lo = _mm_or_ps(_mm_and_ps(in0, x0), _mm_andnot_ps(in0, _mm_set1_ps(xMax)));
            __m128 hi = _mm_or_ps(_mm_and_ps(in1, x1), _mm_andnot_ps(in1, _mm_set1_ps(xMin)));
            lo = _mm_min_ps(lo, _mm_shuffle_ps(lo, lo, _MM_SHUFFLE(2, 3, 0, 1)));
            hi = _mm_max_ps(hi, _mm_shuffle_ps(hi, hi, _MM_SHUFFLE(2, 3, 0, 1)));
            lo = _mm_min_ps(lo, _mm_shuffle_ps(lo, lo, _MM_SHUFFLE(1, 0, 3, 2)));
            hi = _mm_max_ps(hi, _mm_shuffle_ps(hi, hi, _MM_SHUFFLE(1, 0, 3, 2)));
            // Both floored at once, as FloorToInt does within +-1e9.
            __m128 ends = _mm_unpacklo_ps(lo, hi);
            ends = _mm_max_ps(_mm_min_ps(ends, _mm_set1_ps(1.0e9f)), _mm_set1_ps(-1.0e9f));
            __m128i n = _mm_cvttps_epi32(ends);
            n = _mm_add_epi32(n, _mm_castps_si128(_mm_cmplt_ps(ends, _mm_cvtepi32_ps(n)))); // one less below zero
            out.nLo = _mm_cvtsi128_si32(n);
            out.nHi = _mm_cvtsi128_si32(_mm_srli_si128(n, 4));
            return static_cast<unsigned>(_mm_movemask_ps(in));
        } else
#endif
        {
            unsigned nMask = 0;
            for (int e = 0; e < 4; ++e) {
                const float ya = std::max(afYTop[e], fTop), yb = std::min(afYBottom[e], fBottom);
                const float xa = afXTop[e] + (ya - afYTop[e]) * afDxDy[e],
                            xb = afXTop[e] + (yb - afYTop[e]) * afDxDy[e];
                out.afX0[e] = std::min(xa, xb);
                out.afX1[e] = std::max(xa, xb);
                out.afArea[e] = afSign[e] * (yb - ya);
                if (ya < yb) nMask |= 1u << e;
            }
            float lo = xMax, hi = xMin;
            for (unsigned m = nMask; m != 0; m &= m - 1) {
                const int e = __builtin_ctz(m);
                lo = std::min(lo, out.afX0[e]);
                hi = std::max(hi, out.afX1[e]);
            }
            out.nLo = FloorToInt(lo);
            out.nHi = FloorToInt(hi);
            return nMask;
        }
    }
};

#if defined(__SSE2__)
// The shares of columns fc (one a lane) of the piece from a to b: each
// column's part, fl to fr, the part of it left in the column and the
// part carried to the next, both +0 outside the piece and where mask
// is clear. std::max(a, fc) and std::min(b, fc + 1) as maxps(fc, a)
// and minps(fc + 1, b): the same operand taken on a tie or a NaN.
inline void StepShares(__m128 fc, __m128 va, __m128 vb, __m128 vSlope, __m128 mask, __m128& here, __m128& next)
{
    const __m128 one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f);
    const __m128 fl = _mm_max_ps(fc, va), fr = _mm_min_ps(_mm_add_ps(fc, one), vb);
    const __m128 in = _mm_and_ps(mask, _mm_cmpgt_ps(fr, fl));
    const __m128 fPart = _mm_mul_ps(vSlope, _mm_sub_ps(fr, fl));
    const __m128 fMid = _mm_sub_ps(_mm_mul_ps(half, _mm_add_ps(fl, fr)), fc);
    here = _mm_and_ps(in, _mm_mul_ps(fPart, _mm_sub_ps(one, fMid)));
    next = _mm_and_ps(in, _mm_mul_ps(fPart, fMid));
}
#endif

// A row's sums of the pieces' areas, one for each column (and one past
// the last for its last step's share), cleared to +0.
template <bool kVector>
struct RowSums {
    float* acc; // room for nCols + 4 floats past the last column, cleared

    void Add(int c, float f) { acc[c] += f; }
    // A piece's area spread over columns c0..c1 (relative to the row's
    // first column, a < b within them): each column gets the part of the
    // piece within it, split between itself and the next by the part's
    // middle.
    void Steps(int c0, int c1, float a, float b, float fSlope)
    {
#if defined(__SSE2__)
        if constexpr (kVector) {
            // Four columns at a time, the same operations as the scalar loop
            // below in each lane. A column's share from the one before is added
            // before its own, as there; lanes outside the piece add +0, which
            // leaves a sum as it is (the sums never hold -0: they start at +0).
            const __m128 va = _mm_set1_ps(a), vb = _mm_set1_ps(b), vSlope = _mm_set1_ps(fSlope);
            const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3), end = _mm_set1_epi32(c1 + 1);
            __m128 carry = _mm_setzero_ps(); // the last lane's share for the next column, in lane 0
            for (int c = c0; c <= c1 + 1; c += 4) {
                const __m128i ci = _mm_add_epi32(_mm_set1_epi32(c), lanes);
                __m128 here, next;
                StepShares(_mm_cvtepi32_ps(ci), va, vb, vSlope, _mm_castsi128_ps(_mm_cmpgt_epi32(end, ci)), here, next);
                const __m128 fromLeft = _mm_or_ps(_mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(next), 4)), carry);
                carry = _mm_castsi128_ps(_mm_srli_si128(_mm_castps_si128(next), 12));
                _mm_storeu_ps(acc + c, _mm_add_ps(_mm_add_ps(_mm_loadu_ps(acc + c), fromLeft), here));
            }
        } else
#endif
        {
            for (int c = c0; c <= c1; ++c) {
                const float fc = static_cast<float>(c);
                const float fl = std::max(a, fc), fr = std::min(b, fc + 1.0f);
                if (!(fr > fl)) continue;
                const float fPart = fSlope * (fr - fl);
                const float fMid = 0.5f * (fl + fr) - fc;
                acc[c] += fPart * (1.0f - fMid);
                acc[c + 1] += fPart * fMid;
            }
        }
    }
};

#if defined(__SSE2__)
// The sums of a row of at most four columns, held in one register. A
// column c outside a piece's c0..c1 and before the fifth has no part of it
// (fr <= fl there), so every lane is worked out; the share carried past the
// fourth column falls beyond the row and is dropped.
struct RowSums4 {
    __m128 v = _mm_setzero_ps();

    void Add(int c, float f)
    {
        alignas(16) float af[8] = {};
        af[c] = f;
        v = _mm_add_ps(v, _mm_load_ps(af));
    }
    void Steps(int, int, float a, float b, float fSlope)
    {
        __m128 here, next;
        StepShares(_mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f), _mm_set1_ps(a), _mm_set1_ps(b), _mm_set1_ps(fSlope),
                   _mm_castsi128_ps(_mm_set1_epi32(-1)), here, next);
        v = _mm_add_ps(_mm_add_ps(v, _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(next), 4))), here);
    }
};
#endif

// One piece of an edge within a row (x0 <= x1 relative to the row's first
// column, nCols columns, fArea its signed height) added to the row's sums.
template <class Sums>
inline void AddPiece(Sums& sums, float x0, float x1, float fArea, int nCols, float fCols)
{
    if (x1 - x0 < 1.0e-6f) {
        const float x = 0.5f * (x0 + x1);
        if (x < 0.0f) {
            sums.Add(0, fArea);
        } else if (x < fCols) {
            const int c = std::min(static_cast<int>(x), nCols - 1);
            const float f = x - static_cast<float>(c);
            sums.Add(c, fArea * (1.0f - f));
            sums.Add(c + 1, fArea * f);
        }
        return;
    }
    const float fSlope = fArea / (x1 - x0); // height per unit of x
    if (x0 < 0.0f) sums.Add(0, fSlope * (std::min(x1, 0.0f) - x0));
    const float a = std::max(x0, 0.0f), b = std::min(x1, static_cast<float>(nCols));
    if (!(a < b)) return;
    const int c0 = static_cast<int>(a);
    const int c1 = std::min(static_cast<int>(b), nCols - 1); // an empty last step is skipped
    sums.Steps(c0, c1, a, b, fSlope);
}

// The pixels of n coverages in the colour: SourceSteps' colour at each
// one's CoverageStep. Works four at a time: reads and writes up to three
// floats and pixels past n.
template <bool kVector>
inline void CoveragePixels(const float* pCoverage, uint32_t* pOut, int n, uint32_t nColour)
{
#if defined(__SSE2__)
    if constexpr (kVector) {
        // CoverageStep and Mul8 lane by lane: the same float operations, and
        // each channel times the step rounded as Mul8 does.
        const __m128i zero = _mm_setzero_si128();
        const __m128i colour = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(nColour)), zero);
        const __m128 k255 = _mm_set1_ps(255.0f), kHalf = _mm_set1_ps(0.5f), kOne = _mm_set1_ps(1.0f);
        const __m128 kLeast = _mm_set1_ps(0.5f / 255.0f);
        const __m128i kFull = _mm_set1_epi32(255), k80 = _mm_set1_epi16(0x80);
        auto times = [&](__m128i m) {
            const __m128i t = _mm_add_epi16(_mm_mullo_epi16(colour, m), k80);
            return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
        };
        for (int x = 0; x < n; x += 4) {
            const __m128 c = _mm_loadu_ps(pCoverage + x);
            const __m128i t = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(c, k255), kHalf));
            const __m128i bFull = _mm_castps_si128(_mm_cmpge_ps(c, kOne));
            const __m128i bSome = _mm_castps_si128(_mm_cmpge_ps(c, kLeast));
            const __m128i step =
                _mm_or_si128(_mm_and_si128(bFull, kFull), _mm_andnot_si128(bFull, _mm_and_si128(bSome, t)));
            const __m128i s16 = _mm_packs_epi32(step, step);  // steps 0 1 2 3 in 16-bit lanes
            const __m128i s01 = _mm_unpacklo_epi16(s16, s16); // 0 0 1 1 2 2 3 3
            const __m128i p01 = times(_mm_unpacklo_epi32(s01, s01)), p23 = times(_mm_unpackhi_epi32(s01, s01));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(pOut + x), _mm_packus_epi16(p01, p23));
        }
    } else
#endif
    {
        for (int x = 0; x < n; ++x)
            pOut[x] = SourceStep(nColour, CoverageStep(pCoverage[x]));
    }
}

// pDst[x] += pSrc[x] for n floats, four at a time in the vector code.
template <bool kVector>
inline void AddCoverage(float* pDst, const float* pSrc, int n)
{
    int x = 0;
#if defined(__SSE2__)
    if constexpr (kVector)
        for (; x + 4 <= n; x += 4)
            _mm_storeu_ps(pDst + x, _mm_add_ps(_mm_loadu_ps(pDst + x), _mm_loadu_ps(pSrc + x)));
#endif
    for (; x < n; ++x)
        pDst[x] += pSrc[x];
}

PointF Add(PointF p, float k, PointF v)
{
    return {p.x + k * v.x, p.y + k * v.y};
}

// fn(vector) with vector() true for the vector code, false for the plain
// code: the choice made once for all the work of a call.
template <class Fn>
void OnPath(bool bVector, Fn&& fn)
{
    if (bVector)
        fn(std::true_type{});
    else
        fn(std::false_type{});
}

} // namespace

PixelRect PixelRectOf(const RectF& rc, float fPixelsPerDip)
{
    const double k = fPixelsPerDip;
    return {ClampToInt(std::floor(rc.left * k)), ClampToInt(std::floor(rc.top * k)),
            ClampToInt(std::ceil(rc.right * k)), ClampToInt(std::ceil(rc.bottom * k))};
}

#if defined(__x86_64__)
namespace {

// The simplifier's search for the point farthest from the chord from
// (ax, ay) along (dx, dy), eight points at a time over whole groups of
// points i0 .. i1 - 1: the same float operations as its scalar loop, each
// lane keeping its first largest, then the first of the lanes' largest.
// Returns the first point not searched.
__attribute__((target("avx2"))) size_t FarthestAvx2(const PointF* p, size_t i0, size_t i1, float ax, float ay,
                                                     float dx, float dy, float len2, float& fMax, size_t& iMax)
{
    const __m256 vax = _mm256_set1_ps(ax), vay = _mm256_set1_ps(ay), vdx = _mm256_set1_ps(dx),
                 vdy = _mm256_set1_ps(dy), vlen2 = _mm256_set1_ps(len2);
    const bool bChord = len2 > 0.0f;
    __m256 vMax = _mm256_set1_ps(fMax);
    __m256i vIdx = _mm256_set1_epi32(static_cast<int>(iMax));
    // The lanes of the points' x after the shuffle below: 0 1 4 5 2 3 6 7.
    __m256i vAt = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(i0)), _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7));
    const __m256i vEight = _mm256_set1_epi32(8);
    size_t i = i0;
    for (; i + 8 <= i1; i += 8) {
        const __m256 lo = _mm256_loadu_ps(&p[i].x), hi = _mm256_loadu_ps(&p[i + 4].x);
        const __m256 px = _mm256_sub_ps(_mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)), vax);
        const __m256 py = _mm256_sub_ps(_mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)), vay);
        __m256 d2;
        if (bChord) {
            const __m256 c = _mm256_sub_ps(_mm256_mul_ps(px, vdy), _mm256_mul_ps(py, vdx));
            d2 = _mm256_div_ps(_mm256_mul_ps(c, c), vlen2);
        } else {
            d2 = _mm256_add_ps(_mm256_mul_ps(px, px), _mm256_mul_ps(py, py));
        }
        const __m256 gt = _mm256_cmp_ps(d2, vMax, _CMP_GT_OQ);
        vMax = _mm256_blendv_ps(vMax, d2, gt);
        vIdx = _mm256_blendv_epi8(vIdx, vAt, _mm256_castps_si256(gt));
        vAt = _mm256_add_epi32(vAt, vEight);
    }
    alignas(32) float afMax[8];
    alignas(32) int anIdx[8];
    _mm256_store_ps(afMax, vMax);
    _mm256_store_si256(reinterpret_cast<__m256i*>(anIdx), vIdx);
    for (int k = 0; k < 8; ++k) {
        const size_t n = static_cast<size_t>(anIdx[k]);
        if (afMax[k] > fMax || (afMax[k] == fMax && n < iMax)) {
            fMax = afMax[k];
            iMax = n;
        }
    }
    return i;
}

} // namespace
#endif

void SimplifyPolyline(const std::vector<PointF>& aIn, float fTolerance, std::vector<PointF>& aOut)
{
    aOut.clear();
    const size_t n = aIn.size();
    if (n < 3) {
        aOut = aIn;
        return;
    }
    // Scratch kept by each thread from call to call.
    thread_local std::vector<unsigned char> abKeep;
    thread_local std::vector<std::pair<size_t, size_t>> stack;
    abKeep.assign(n, 0);
    abKeep[0] = abKeep[n - 1] = 1;
    stack.assign(1, {0, n - 1});
    const float fTol2 = fTolerance * fTolerance;
#if defined(__x86_64__)
    const bool bAvx2 = PixelPath() >= EPixelPath::Avx2;
#endif
    while (!stack.empty()) {
        const auto [a, b] = stack.back();
        stack.pop_back();
        if (b <= a + 1) continue;
        const float ax = aIn[a].x, ay = aIn[a].y;
        const float dx = aIn[b].x - ax, dy = aIn[b].y - ay;
        const float len2 = dx * dx + dy * dy;
        float fMax = -1.0f;
        size_t iMax = a;
        size_t i = a + 1;
#if defined(__x86_64__)
        if (b - i >= 16 && bAvx2) i = FarthestAvx2(aIn.data(), i, b, ax, ay, dx, dy, len2, fMax, iMax);
#endif
        for (; i < b; ++i) {
            const float px = aIn[i].x - ax, py = aIn[i].y - ay;
            float d2;
            if (len2 > 0.0f) {
                const float c = px * dy - py * dx;
                d2 = c * c / len2;
            } else {
                d2 = px * px + py * py;
            }
            if (d2 > fMax) {
                fMax = d2;
                iMax = i;
            }
        }
        if (fMax > fTol2) {
            abKeep[iMax] = 1;
            stack.push_back({a, iMax});
            stack.push_back({iMax, b});
        }
    }
    for (size_t i = 0; i < n; ++i)
        if (abKeep[i]) aOut.push_back(aIn[i]);
}

void CLineRaster::DrawPolyline(const PixelBuffer& target, const PointF* pts, size_t nCount, float fWidth,
                               uint32_t nColour, const PixelRect& rcClip, float fScale, int nTimes)
{
    if (!target.pPixels || target.nStride < target.nWidth ||
        !Rasterize(target.nWidth, target.nHeight, pts, nCount, fWidth, nColour, rcClip, fScale))
        return;
    uint32_t anSource[256];
    SourceSteps(nColour, anSource);
    OnPath(m_bVector, [&](auto vector) {
        ForEachRun<vector()>([&](int y, int x0, int x1, const float* pCoverage) {
            uint32_t* pRow = target.pPixels + static_cast<size_t>(y) * static_cast<size_t>(target.nStride);
            for (int x = x0; x < x1; ++x)
                if (const uint32_t s = anSource[CoverageStep(pCoverage[x - x0])]; s != 0)
                    for (int k = 0; k < nTimes; ++k)
                        pRow[x] = OverPixel(pRow[x], s);
        });
    });
}

void CLineRaster::DrawPolyline(SpanLayer& out, int nWidth, int nHeight, const PointF* pts, size_t nCount, float fWidth,
                               uint32_t nColour, const PixelRect& rcClip, float fScale)
{
    if (!Rasterize(nWidth, nHeight, pts, nCount, fWidth, nColour, rcClip, fScale)) return;
    // The merged runs hold no more pixels than the pieces' spans (and a
    // few floats of slack for the last run's last four).
    size_t nUsed = out.anPixels.size();
    out.anPixels.resize(nUsed + m_nCoverage + 3);
    OnPath(m_bVector, [&](auto vector) {
        ForEachRun<vector()>([&](int y, int x0, int x1, const float* pCoverage) {
            out.aRuns.push_back({y, x0, x1, static_cast<uint32_t>(nUsed)});
            CoveragePixels<vector()>(pCoverage, out.anPixels.data() + nUsed, x1 - x0, nColour);
            nUsed += static_cast<size_t>(x1 - x0);
        });
    });
    out.anPixels.resize(nUsed);
}

bool CLineRaster::Rasterize(int nWidth, int nHeight, const PointF* pts, size_t nCount, float fWidth, uint32_t nColour,
                            const PixelRect& rcClip, float fScale)
{
    fWidth *= fScale;
    if (nWidth <= 0 || nHeight <= 0 || !pts || nCount < 2 || !(fWidth > 0.0f) || !std::isfinite(fWidth) ||
        !std::isfinite(fScale) || nColour == 0)
        return false;
    m_rcClip = {std::max(rcClip.left, 0), std::max(rcClip.top, 0), std::min(rcClip.right, nWidth),
                std::min(rcClip.bottom, nHeight)};
    if (m_rcClip.left >= m_rcClip.right || m_rcClip.top >= m_rcClip.bottom) return false;
    m_aSpans.clear();
    m_nCoverage = 0;
    m_nRowMin = INT_MAX;
    m_nRowMax = INT_MIN;
    m_bSpansInOrder = true;
    m_bVector = PixelPath() >= EPixelPath::Sse2;
    // Pieces of finite points; a point on top of the one before has no
    // direction and is dropped.
    size_t i = 0;
    while (i < nCount) {
        m_aPoints.clear();
        for (; i < nCount && std::isfinite(pts[i].x * fScale) && std::isfinite(pts[i].y * fScale); ++i) {
            const PointF pt{pts[i].x * fScale, pts[i].y * fScale};
            if (!m_aPoints.empty() &&
                std::fabs(m_aPoints.back().x - pt.x) + std::fabs(m_aPoints.back().y - pt.y) < 1.0e-4f)
                continue;
            m_aPoints.push_back(pt);
        }
        if (m_aPoints.size() >= 2 && NearClipRows(m_aPoints.data(), m_aPoints.size(), fWidth * 0.5f))
            OnPath(m_bVector,
                   [&](auto vector) { DrawPiece<vector()>(m_aPoints.data(), m_aPoints.size(), fWidth * 0.5f); });
        ++i; // past the point that ended the piece
    }
    return true;
}

bool CLineRaster::NearClipRows(const PointF* p, size_t n, float h) const
{
    // A piece of one segment (a dash) is the quadrilateral of its ends
    // moved h along the normal: when both ends lie further above or below
    // the clip's rows than that (and a pixel, for rounding), it covers none
    // of them. A longer piece is drawn (its joins can reach further).
    if (n != 2) return true;
    const float fMargin = h + 1.0f;
    return std::max(p[0].y, p[1].y) + fMargin >= static_cast<float>(m_rcClip.top) &&
           std::min(p[0].y, p[1].y) - fMargin < static_cast<float>(m_rcClip.bottom);
}

template <bool kVector>
void CLineRaster::DrawPiece(const PointF* p, size_t n, float h)
{
    // Each segment is a quadrilateral between its two end cuts. Where two
    // segments meet they share the cut from the inner corner (where their
    // inner edges cross) to the miter point, or to the bevel triangle, so
    // the pieces tile the stroke exactly and their coverages add up. A join
    // whose inner corner lies beyond half a segment (a short piece that
    // turns, a fold) gets square cuts and a wedge on its outer side: there
    // the pieces overlap a little on the inner side, and count twice.
    auto direction = [&](size_t k, float& len) {
        const float dx = p[k + 1].x - p[k].x, dy = p[k + 1].y - p[k].y;
        len = std::hypot(dx, dy);
        return PointF{dx / len, dy / len};
    };
    float len = 0.0f;
    PointF d = direction(0, len);
    PointF nrm{-d.y, d.x};
    PointF startL = Add(p[0], h, nrm), startR = Add(p[0], -h, nrm);
    for (size_t k = 0; k + 1 < n; ++k) {
        const PointF q = p[k + 1];
        if (k + 2 == n) {
            const PointF quad[4] = {startL, Add(q, h, nrm), Add(q, -h, nrm), startR};
            FillPolygon<kVector>(quad, 4);
            break;
        }
        float lenNext = 0.0f;
        const PointF dNext = direction(k + 1, lenNext);
        const PointF nrmNext{-dNext.y, dNext.x};
        const float dot = d.x * dNext.x + d.y * dNext.y;
        const float cross = d.x * dNext.y - d.y * dNext.x;
        const bool bMiter = 2.0f <= kMiterLimit * kMiterLimit * (1.0f + dot);
        // The offset lines meet at q +- h m; the inner ones fCut before q.
        const float fDen = std::max(1.0f + dot, 1.0e-6f);
        const PointF m{(nrm.x + nrmNext.x) / fDen, (nrm.y + nrmNext.y) / fDen};
        const float fCut = h * std::fabs(cross) / fDen;
        // The outer side is away from the turn.
        const float s = cross > 0.0f ? -h : h;
        const PointF oa = Add(q, s, nrm), ob = Add(q, s, nrmNext);
        if (fCut <= 0.5f * len && fCut <= 0.5f * lenNext) {
            const PointF inner = Add(q, -s, m);
            if (bMiter) {
                const PointF outer = Add(q, s, m);
                const PointF quad[4] = {startL, s > 0.0f ? outer : inner, s > 0.0f ? inner : outer, startR};
                FillPolygon<kVector>(quad, 4);
                startL = quad[1];
                startR = quad[2];
            } else {
                const PointF quad[4] = {startL, s > 0.0f ? oa : inner, s > 0.0f ? inner : oa, startR};
                FillPolygon<kVector>(quad, 4);
                const PointF bevel[3] = {oa, ob, inner};
                FillPolygon<kVector>(bevel, 3);
                startL = s > 0.0f ? ob : inner;
                startR = s > 0.0f ? inner : ob;
            }
        } else {
            const PointF quad[4] = {startL, Add(q, h, nrm), Add(q, -h, nrm), startR};
            FillPolygon<kVector>(quad, 4);
            if (bMiter) {
                const PointF wedge[4] = {q, oa, Add(q, s, m), ob};
                FillPolygon<kVector>(wedge, 4);
            } else {
                const PointF wedge[3] = {q, oa, ob};
                FillPolygon<kVector>(wedge, 3);
            }
            startL = Add(q, h, nrmNext);
            startR = Add(q, -h, nrmNext);
        }
        d = dNext;
        nrm = nrmNext;
        len = lenNext;
    }
}

template <bool kVector>
void CLineRaster::FillPolygon(const PointF* v, int nVertices)
{
    // Exact area coverage, row by row: each edge adds, along the pixels it
    // crosses, the signed area it leaves to its right within the row; a
    // running sum over the row turns that into each pixel's covered area.
    if (nVertices < 3 || nVertices > 4) return; // the pieces are triangles and quadrilaterals
    float xMin = v[0].x, xMax = v[0].x, yMin = v[0].y, yMax = v[0].y;
    for (int i = 1; i < nVertices; ++i) {
        xMin = std::min(xMin, v[i].x);
        xMax = std::max(xMax, v[i].x);
        yMin = std::min(yMin, v[i].y);
        yMax = std::max(yMax, v[i].y);
    }
    if (!(xMax >= static_cast<float>(m_rcClip.left) && xMin < static_cast<float>(m_rcClip.right))) return;
    const int r0 = std::max(FloorToInt(yMin), m_rcClip.top);
    const int r1 = std::min(CeilToInt(yMax) - 1, m_rcClip.bottom - 1);
    if (r0 > r1) return; // none of the clip's rows (a piece of another band's)
    // The edges side by side, edge i (from vertex i to the next) in lane i;
    // a horizontal edge adds no area, and has no piece in any row.
    RowEdges edges;
    if (!edges.Set<kVector>(v, nVertices)) return;
    const size_t nSpans = m_aSpans.size();
    for (int r = r0; r <= r1; ++r) {
        const float fTop = static_cast<float>(r), fBottom = fTop + 1.0f;
        RowPieces pieces;
        // A bit for each edge with a piece in the row.
        const unsigned nPieces = edges.Pieces<kVector>(fTop, fBottom, xMin, xMax, pieces);
        if (nPieces == 0) continue;
        const int xl = std::max(pieces.nLo, m_rcClip.left);
        const int xr = std::min(pieces.nHi, m_rcClip.right - 1);
        if (xr < xl) continue;
        const int nCols = xr - xl + 1;
        // The row is summed in place at the end of the coverage, with slack
        // for its last step and for working on four columns at a time.
        const size_t nNeed = m_nCoverage + static_cast<size_t>(nCols) + 12;
        if (m_afCoverage.size() < nNeed) m_afCoverage.resize(std::max(2 * m_afCoverage.size(), nNeed));
        float* acc = m_afCoverage.data() + m_nCoverage;
        const float fLeft = static_cast<float>(xl), fCols = static_cast<float>(xr + 1) - fLeft;
#if defined(__SSE2__)
        if (kVector && nCols <= 4) {
            RowSums4 sums;
            for (unsigned m = nPieces; m != 0; m &= m - 1) {
                const int e = __builtin_ctz(m);
                AddPiece(sums, pieces.afX0[e] - fLeft, pieces.afX1[e] - fLeft, pieces.afArea[e], nCols, fCols);
            }
            _mm_storeu_ps(acc, sums.v);
        } else
#endif
        {
            StoreZeros4<kVector>(acc);
            StoreZeros4<kVector>(acc + 4);
            for (int c = 8; c <= nCols + 3; c += 4)
                StoreZeros4<kVector>(acc + c);
            RowSums<kVector> sums{acc};
            for (unsigned m = nPieces; m != 0; m &= m - 1) {
                const int e = __builtin_ctz(m);
                AddPiece(sums, pieces.afX0[e] - fLeft, pieces.afX1[e] - fLeft, pieces.afArea[e], nCols, fCols);
            }
        }
        // Four columns a step: the sums past the row's end are scratch.
        float fSum = 0.0f;
        for (int c = 0; c < nCols; c += 4) {
            fSum += acc[c];
            acc[c] = std::fabs(fSum);
            fSum += acc[c + 1];
            acc[c + 1] = std::fabs(fSum);
            fSum += acc[c + 2];
            acc[c + 2] = std::fabs(fSum);
            fSum += acc[c + 3];
            acc[c + 3] = std::fabs(fSum);
        }
        m_aSpans.push_back({r, xl, xr + 1, static_cast<uint32_t>(m_nCoverage)});
        m_nCoverage += static_cast<size_t>(nCols);
    }
    if (m_aSpans.size() > nSpans) {
        // Still in order when this polygon's first span follows the last
        // one before it.
        if (nSpans > 0) {
            const Span &last = m_aSpans[nSpans - 1], &next = m_aSpans[nSpans];
            m_bSpansInOrder = m_bSpansInOrder && (next.y > last.y || (next.y == last.y && next.x0 >= last.x0));
        }
        m_nRowMin = std::min(m_nRowMin, m_aSpans[nSpans].y);
        m_nRowMax = std::max(m_nRowMax, m_aSpans.back().y);
    }
}

template <bool kVector, class Put>
void CLineRaster::ForEachRun(Put&& put)
{
    if (m_aSpans.empty()) return;
    // Spans in row order, and within a row by their first pixel. Those of
    // one piece come in row order; when the pieces' spans follow on from
    // one another (a single segment, a line that only goes down) they are
    // taken as they are, else counted out by row over the rows they use and
    // sorted within each row (the pieces come along the line, so an
    // insertion sort has little to do).
    const Span* pSorted = m_aSpans.data();
    const size_t nSpans = m_aSpans.size();
    if (!m_bSpansInOrder) {
        const int nTop = m_nRowMin;
        const size_t nRows = static_cast<size_t>(m_nRowMax - m_nRowMin + 1);
        m_anRowStart.assign(nRows + 1, 0);
        for (const Span& s : m_aSpans)
            ++m_anRowStart[static_cast<size_t>(s.y - nTop) + 1];
        for (size_t r = 0; r < nRows; ++r)
            m_anRowStart[r + 1] += m_anRowStart[r];
        m_aSorted.resize(nSpans);
        for (const Span& s : m_aSpans)
            m_aSorted[m_anRowStart[static_cast<size_t>(s.y - nTop)]++] = s;
        // m_anRowStart[r] is now where row r + 1 begins.
        size_t nBegin = 0;
        for (size_t r = 0; r < nRows; ++r) {
            const size_t nEnd = m_anRowStart[r];
            for (size_t i = nBegin + 1; i < nEnd; ++i)
                for (size_t j = i; j > nBegin && m_aSorted[j - 1].x0 > m_aSorted[j].x0; --j)
                    std::swap(m_aSorted[j - 1], m_aSorted[j]);
            nBegin = nEnd;
        }
        pSorted = m_aSorted.data();
    }
    // Pieces that share pixels (at joins) add their coverages before the
    // pixel is blended, so no pixel is blended twice.
    size_t i = 0;
    while (i < nSpans) {
        const Span& first = pSorted[i];
        int x1 = first.x1;
        size_t j = i + 1;
        while (j < nSpans && pSorted[j].y == first.y && pSorted[j].x0 < x1) {
            x1 = std::max(x1, pSorted[j].x1);
            ++j;
        }
        if (j == i + 1) {
            put(first.y, first.x0, first.x1, m_afCoverage.data() + first.nFirst);
        } else {
            // The sum in a buffer on the stack when the run is short, with
            // room for four past its end (for the clearing and for put).
            const int nRun = x1 - first.x0;
            constexpr int kShort = 60;
            float afShort[kShort + 4];
            if (nRun > kShort && m_afRow.size() < static_cast<size_t>(nRun) + 4)
                m_afRow.resize(static_cast<size_t>(nRun) + 4);
            float* pRow = nRun > kShort ? m_afRow.data() : afShort;
            for (int x = 0; x <= nRun; x += 4)
                StoreZeros4<kVector>(pRow + x);
            for (size_t k = i; k < j; ++k) {
                const Span& s = pSorted[k];
                AddCoverage<kVector>(pRow + (s.x0 - first.x0), m_afCoverage.data() + s.nFirst, s.x1 - s.x0);
            }
            put(first.y, first.x0, x1, pRow);
        }
        i = j;
    }
}

void ComposeSpanLayer(const SpanLayer& lines, SpanLayer& layer)
{
    layer.Clear();
    if (lines.aRuns.empty()) return;
    // The runs laid out row by row through a count per row, keeping their
    // order within each row (the order the lines are laid in).
    const auto [itMin, itMax] = std::minmax_element(lines.aRuns.begin(), lines.aRuns.end(),
                                                    [](const PixelRun& a, const PixelRun& b) { return a.y < b.y; });
    const int yMin = itMin->y;
    const size_t nRows = static_cast<size_t>(int64_t(itMax->y) - int64_t(yMin) + 1);
    thread_local std::vector<uint32_t> anStart;
    thread_local std::vector<const PixelRun*> apSorted;
    thread_local std::vector<PixelRun> aRow;
    anStart.assign(nRows + 1, 0);
    for (const PixelRun& r : lines.aRuns)
        ++anStart[static_cast<size_t>(r.y - yMin) + 1];
    for (size_t r = 1; r <= nRows; ++r)
        anStart[r] += anStart[r - 1];
    apSorted.resize(lines.aRuns.size());
    for (const PixelRun& r : lines.aRuns)
        apSorted[anStart[static_cast<size_t>(r.y - yMin)]++] = &r;
    // anStart[r] is now where row r + 1 begins.
    size_t nBegin = 0;
    for (size_t r = 0; r < nRows; ++r) {
        const size_t nEnd = anStart[r];
        if (nBegin == nEnd) continue;
        // The row's runs joined where they overlap or touch.
        aRow.clear();
        for (size_t i = nBegin; i < nEnd; ++i)
            if (apSorted[i]->x1 > apSorted[i]->x0)
                aRow.push_back({apSorted[i]->y, apSorted[i]->x0, apSorted[i]->x1, 0});
        std::sort(aRow.begin(), aRow.end(), [](const PixelRun& a, const PixelRun& b) { return a.x0 < b.x0; });
        const size_t nRowFirst = layer.aRuns.size();
        for (const PixelRun& sp : aRow) {
            if (layer.aRuns.size() > nRowFirst && sp.x0 <= layer.aRuns.back().x1) {
                PixelRun& last = layer.aRuns.back();
                if (sp.x1 > last.x1) {
                    layer.anPixels.resize(layer.anPixels.size() + static_cast<size_t>(sp.x1 - last.x1), 0u);
                    last.x1 = sp.x1;
                }
            } else {
                layer.aRuns.push_back({sp.y, sp.x0, sp.x1, static_cast<uint32_t>(layer.anPixels.size())});
                layer.anPixels.resize(layer.anPixels.size() + static_cast<size_t>(sp.x1 - sp.x0), 0u);
            }
        }
        // Each line's pixels laid over the layer's in turn.
        for (size_t i = nBegin; i < nEnd; ++i) {
            const PixelRun& src = *apSorted[i];
            if (src.x1 <= src.x0) continue;
            size_t k = nRowFirst;
            while (k + 1 < layer.aRuns.size() && layer.aRuns[k].x1 <= src.x0)
                ++k;
            const PixelRun& dst = layer.aRuns[k];
            const uint32_t* pSrc = lines.anPixels.data() + src.nFirst;
            uint32_t* pDst = layer.anPixels.data() + dst.nFirst + (src.x0 - dst.x0);
            OverPixelRow(pDst, pSrc, src.x1 - src.x0);
        }
        nBegin = nEnd;
    }
}

namespace {

inline int64_t FloorDiv(int64_t a, int64_t b) // b > 0
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Cairo's rounding of a 24.8 value to whole pixels (half a step less rounds down).
inline int64_t RoundFixed(int64_t n)
{
    return (n + 127) >> 8; // floored: the shift of a negative value is arithmetic
}

// Cairo's grid: 24.8 fixed point, rounded to nearest (ties to even).
inline int64_t Fixed(float f)
{
    // Adding 1.5 * 2^52 leaves no fraction bits: the sum is rounded to a
    // whole number in the current (nearest, ties to even) mode, as
    // nearbyint does, without a library call. Exact for |f| < 2^43.
    constexpr double kMagic = 6755399441055744.0;
    const double d = static_cast<double>(f) * 256.0 + kMagic;
    return static_cast<int64_t>(d - kMagic);
}

constexpr double kFillLimit = 4.0e6; // pixels: far beyond any surface, well inside int64 arithmetic

} // namespace

bool FillsLikeCairo(const PointF* pts, size_t nCount)
{
    for (size_t i = 0; i < nCount; ++i) {
        const PointF a = pts[i], b = pts[i + 1 == nCount ? 0 : i + 1];
        if (!(std::fabs(a.x) < kFillLimit) || !(std::fabs(a.y) < kFillLimit) || !(std::fabs(b.x) < kFillLimit) ||
            !(std::fabs(b.y) < kFillLimit))
            return true; // nothing filled
        if (Fixed(a.x) != Fixed(b.x) && Fixed(a.y) != Fixed(b.y)) return true;
    }
    return false;
}

namespace {

// The pixels of FillPolygonAliased: span(row, x0, x1) for each run filled,
// rows in order, within the clip (already clamped to the buffer).
template <class Span>
void ScanPolygon(const PointF* pts, size_t nCount, const PixelRect& rc, std::vector<PolygonEdge>& aEdges, Span&& span)
{
    if (rc.left >= rc.right || rc.top >= rc.bottom || nCount < 3) return;
    for (size_t i = 0; i < nCount; ++i)
        if (!(std::fabs(pts[i].x) < kFillLimit) || !(std::fabs(pts[i].y) < kFillLimit)) return;
    // Each edge takes the rows from its rounded top to its rounded bottom;
    // in a row it crosses the line half a step above the row's middle
    // (floored to the grid), and its pixel is that x rounded.
    int64_t nRowMin = INT64_MAX, nRowMax = INT64_MIN;
    // The scratch only grows: edges are written in place and counted.
    if (aEdges.size() < nCount) aEdges.resize(nCount);
    size_t nEdges = 0;
    int64_t ax = Fixed(pts[0].x), ay = Fixed(pts[0].y), nRowA = RoundFixed(ay);
    for (size_t i = 0; i < nCount; ++i) {
        const PointF b = pts[i + 1 == nCount ? 0 : i + 1];
        const int64_t bx = Fixed(b.x), by = Fixed(b.y), nRowB = RoundFixed(by);
        if (ay != by) {
            const bool bDown = by > ay;
            const int64_t ux = bDown ? ax : bx, uy = bDown ? ay : by, wx = bDown ? bx : ax, wy = bDown ? by : ay;
            const int64_t nTop = bDown ? nRowA : nRowB, nBottom = bDown ? nRowB : nRowA;
            if (nTop < nBottom && nBottom > rc.top && nTop < rc.bottom) { // rows of the clip's
                aEdges[nEdges++] = {nTop, nBottom, ux, uy, wx - ux, wy - uy, bDown ? 1 : -1};
                nRowMin = std::min(nRowMin, nTop);
                nRowMax = std::max(nRowMax, nBottom);
            }
        }
        ax = bx;
        ay = by;
        nRowA = nRowB;
    }
    if (nEdges == 0) return;
    const int64_t r0 = std::max<int64_t>(rc.top, nRowMin), r1 = std::min<int64_t>(rc.bottom, nRowMax);
    if (r0 >= r1) return;
    // The edges in order of their first row: counted out by row (their
    // rows are few against their number), else sorted.
    thread_local std::vector<uint32_t> anOrder, anRowStart;
    anOrder.resize(nEdges);
    const int64_t nTopRows = nRowMax - nRowMin;
    if (nTopRows <= 4 * static_cast<int64_t>(nEdges) + 64) {
        anRowStart.assign(static_cast<size_t>(nTopRows) + 1, 0);
        for (size_t k = 0; k < nEdges; ++k)
            ++anRowStart[static_cast<size_t>(aEdges[k].nTop - nRowMin) + 1];
        for (size_t k = 1; k < anRowStart.size(); ++k)
            anRowStart[k] += anRowStart[k - 1];
        for (size_t k = 0; k < nEdges; ++k)
            anOrder[anRowStart[static_cast<size_t>(aEdges[k].nTop - nRowMin)]++] = static_cast<uint32_t>(k);
    } else {
        for (size_t k = 0; k < nEdges; ++k)
            anOrder[k] = static_cast<uint32_t>(k);
        std::stable_sort(anOrder.begin(), anOrder.end(),
                         [&](uint32_t a, uint32_t b) { return aEdges[a].nTop < aEdges[b].nTop; });
    }
    struct Crossing {
        int64_t x; // on the grid
        int nDir;
    };
    thread_local std::vector<const PolygonEdge*> apActive;
    thread_local std::vector<Crossing> aCross;
    apActive.clear();
    size_t nNext = 0;
    for (int64_t r = r0; r < r1; ++r) {
        while (nNext < nEdges && aEdges[anOrder[nNext]].nTop <= r)
            apActive.push_back(&aEdges[anOrder[nNext++]]);
        aCross.clear();
        size_t nKeep = 0;
        const int64_t yc = 256 * r + 127;
        for (const PolygonEdge* e : apActive) {
            if (e->nBottom <= r) continue;
            apActive[nKeep++] = e;
            // Cairo clips the polygon first: what lies beyond a side of the
            // clip runs along that side instead (a gap of one pixel up to a
            // side is filled then).
            const int64_t x = std::clamp(e->nDx == 0 ? e->nX : e->nX + FloorDiv((yc - e->nY) * e->nDx, e->nDy),
                                         int64_t{256} * rc.left, int64_t{256} * rc.right);
            aCross.push_back({x, e->nDir});
            for (size_t j = aCross.size() - 1; j > 0 && aCross[j - 1].x > aCross[j].x; --j)
                std::swap(aCross[j - 1], aCross[j]);
        }
        apActive.resize(nKeep);
        // Spans where the winding is not zero; a span closes only where the
        // next one starts more than a pixel later (a gap of one pixel is filled).
        int nWinding = 0;
        int64_t nStart = INT64_MIN;
        auto run = [&](int64_t x0, int64_t x1) {
            x0 = std::max<int64_t>(x0, rc.left);
            x1 = std::min<int64_t>(x1, rc.right);
            if (x0 < x1) span(static_cast<int>(r), static_cast<int>(x0), static_cast<int>(x1));
        };
        for (size_t j = 0; j < aCross.size(); ++j) {
            const int64_t xEnd = RoundFixed(aCross[j].x);
            nWinding += aCross[j].nDir;
            if (nWinding == 0) {
                if (j + 1 == aCross.size() || RoundFixed(aCross[j + 1].x) > xEnd + 1) {
                    run(nStart, xEnd);
                    nStart = INT64_MIN;
                }
            } else if (nStart == INT64_MIN) {
                nStart = xEnd;
            }
        }
    }
}

} // namespace

bool FillPolygonAliased(const PixelBuffer& target, const PointF* pts, size_t nCount, uint32_t nColour,
                        const PixelRect& rcClip, std::vector<PolygonEdge>& aEdges)
{
    if (!FillsLikeCairo(pts, nCount)) return false;
    if (!target.pPixels || nCount < 3 || nColour == 0) return true;
    const PixelRect rc{std::max(rcClip.left, 0), std::max(rcClip.top, 0), std::min(rcClip.right, target.nWidth),
                       std::min(rcClip.bottom, target.nHeight)};
    ScanPolygon(pts, nCount, rc, aEdges, [&](int y, int x0, int x1) {
        OverFillRow(target.pPixels + static_cast<size_t>(y) * static_cast<size_t>(target.nStride) + x0, nColour,
                    x1 - x0);
    });
    return true;
}

bool FillPolygonRuns(int nWidth, int nHeight, const PointF* pts, size_t nCount, const PixelRect& rcClip,
                     std::vector<PixelRun>& aRuns, std::vector<PolygonEdge>& aEdges)
{
    if (!FillsLikeCairo(pts, nCount)) return false;
    if (nCount < 3) return true;
    const PixelRect rc{std::max(rcClip.left, 0), std::max(rcClip.top, 0), std::min(rcClip.right, nWidth),
                       std::min(rcClip.bottom, nHeight)};
    ScanPolygon(pts, nCount, rc, aEdges, [&](int y, int x0, int x1) { aRuns.push_back({y, x0, x1, 0}); });
    return true;
}

void BlendSpanLayer(const PixelBuffer& target, const SpanLayer& layer)
{
    for (const PixelRun& r : layer.aRuns) {
        if (r.y < 0 || r.y >= target.nHeight) continue;
        const int x0 = std::max(r.x0, 0), x1 = std::min(r.x1, target.nWidth);
        uint32_t* pDst = target.pPixels + static_cast<size_t>(r.y) * static_cast<size_t>(target.nStride);
        const uint32_t* pSrc = layer.anPixels.data() + r.nFirst;
        if (x1 > x0) OverPixelRow(pDst + x0, pSrc + (x0 - r.x0), x1 - x0);
    }
}

} // namespace gfx
