#include "mapwnd/NightShading.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/Options.h"
#include "mapwnd/HLSScale.h"
#include "platform/gfx/Parallel.h"

namespace {

int ClampAlphaOption(int n)
{
    static const SOptionRange& range = COptions::Range("m_nShadowAlpha");
    return range.Clamp(n);
}

// Nearest integer, halves away from zero.
int RoundHalfAway(float v)
{
    return static_cast<int>(std::lround(v));
}

} // namespace

float CNightShading::MaxAlpha(bool bNightMap, int nShadowAlpha)
{
    const int a = ClampAlphaOption(nShadowAlpha);
    if (bNightMap) return 120.0f + static_cast<float>(a) * 88.0f / 50.0f;
    return static_cast<float>((ShadowWord(a) >> 24) & 0xFF);
}

uint32_t CNightShading::ShadowWord(int nShadowAlpha)
{
    const uint32_t A = static_cast<uint32_t>(2 * ClampAlphaOption(nShadowAlpha)) + 64u;
    return A << 24;
}

bool CNightShading::NeedsRecompute(int64_t tDisplay, bool bNightMap, int nShadowAlpha) const
{
    if (!m_bKeys) return true;
    const int64_t d = tDisplay - m_tLast;
    return d >= 6 || d <= -6 || bNightMap != m_bLastNightMap || nShadowAlpha != m_nLastAlpha;
}

void CNightShading::RecordKeys(int64_t tDisplay, bool bNightMap, int nShadowAlpha)
{
    m_bKeys = true;
    m_tLast = tDisplay;
    m_bLastNightMap = bNightMap;
    m_nLastAlpha = nShadowAlpha;
}

void CNightShading::Reset()
{
    *this = CNightShading();
}

void CNightShading::BuildColumns(const TerminatorFn& fnTerminator, int W, int H)
{
    if (W != m_nColsW || H != m_nColsH) {
        m_afMinus.assign(W, 0.0f);
        m_afPlus.assign(W, 0.0f);
        m_anNorth.assign(W, 0);
        m_anSouth.assign(W, 0);
        m_abRising.assign(W, 0);
        m_nColsW = W;
        m_nColsH = H;
    }
    const unsigned B = BandColumns(static_cast<unsigned>(W));
    // The terminator is a great circle, so its latitude at x equals minus its
    // latitude at x - 180: asking at x = 360 c / W gives the negated
    // terminator latitude of column c's own longitude, which is already a
    // row position counted from the north. The later terminator (+1200 s) is
    // the same curve moved B columns west.
    for (int c = 0; c < W; ++c) {
        float x = 360.0f * static_cast<float>(c) / static_cast<float>(W);
        if (x > 180.0f) x -= 360.0f;
        x = std::clamp(x, -179.999f, 179.999f);
        float v = fnTerminator(x);
        if (!std::isfinite(v)) v = 0.0f;
        m_afMinus[c] = v;
        m_afPlus[(c + W - static_cast<int>(B % static_cast<unsigned>(W))) % W] = v;
    }
    // Rising where the southern row does not fall from the column before.
    float fHiPrev = std::max(m_afMinus[W - 1], m_afPlus[W - 1]);
    for (int c = 0; c < W; ++c) {
        const float lo = std::min(m_afMinus[c], m_afPlus[c]);
        const float hi = std::max(m_afMinus[c], m_afPlus[c]);
        m_anNorth[c] = std::clamp(RoundHalfAway((lo + 90.0f) / 180.0f * static_cast<float>(H)), 0, H - 1);
        m_anSouth[c] = std::clamp(RoundHalfAway((hi + 90.0f) / 180.0f * static_cast<float>(H)), 0, H - 1);
        m_abRising[c] = hi <= fHiPrev ? 1 : 0;
        fHiPrev = hi;
    }
}

namespace {

// Writes the ramp pixels of x in [xa, xb) that no later ramp wrote yet (the
// bits of pWritten), marking them written: whole 64-column words at a time,
// so that the many ramps that overlap on one row cost a few word operations
// each instead of a test per pixel. fnWrite(x) writes one pixel.
template <typename F>
void WriteUnwritten(uint64_t* pWritten, int xa, int xb, F&& fnWrite)
{
    for (int x = xa; x < xb;) {
        const int nBit = x & 63;
        const int nBits = std::min(64 - nBit, xb - x);
        const uint64_t nRange = (nBits == 64 ? ~uint64_t(0) : (uint64_t(1) << nBits) - 1) << nBit;
        uint64_t& nWord = pWritten[x >> 6];
        uint64_t nFree = nRange & ~nWord;
        nWord |= nRange;
        const int xWord = x & ~63;
        while (nFree) {
            fnWrite(xWord + __builtin_ctzll(nFree));
            nFree &= nFree - 1;
        }
        x += nBits;
    }
}

} // namespace

int CNightShading::ListRamps(bool bNightMap, bool bLights, int W, int H)
{
    const int B = static_cast<int>(BandColumns(static_cast<unsigned>(W)));
    if (B <= 0) return 0; // too narrow for a band
    const float M = MaxAlpha(bNightMap, m_nLastAlpha);
    // The ramp factor of step n (columns from the day-side end) is n / B:
    // its alpha and its lightness come from tables.
    m_anRampAlpha.resize(static_cast<size_t>(B) + 1);
    for (int n = 0; n <= B; ++n) {
        const int nLeft = B - n; // counts down from B to 0
        const float f = static_cast<float>(B - nLeft) / static_cast<float>(B);
        m_anRampAlpha[static_cast<size_t>(n)] = (static_cast<uint32_t>(f * M) & 0xFFu) << 24;
    }
    if (bLights) m_lightness.Build(B);
    // Later ramps overwrite earlier ones: taken in reverse column order, the
    // first ramp to reach a pixel is the one that would have been drawn last,
    // so each pixel is written (and its colour scaled) once. The ramps are
    // listed per row (in that order), and each row is then written on its
    // own: its pixels and its bits stay close together in the caches.
    m_anRowStart.assign(static_cast<size_t>(H) + 2, 0);
    auto rows = [&](int c, int& r0, int& r1) {
        const int a = std::clamp(m_anSouth[c], 0, H - 1);
        const int b = std::clamp(m_anSouth[c == 0 ? W - 1 : c - 1], 0, H - 1);
        r0 = std::min(a, b);
        r1 = std::max(a, b);
    };
    int* pStart = m_anRowStart.data();
    // Ramps per row, as differences: pStart[r + 1] becomes row r's count.
    for (int c = 0; c < W; ++c) {
        int r0, r1;
        rows(c, r0, r1);
        ++pStart[r0 + 1];
        --pStart[r1 + 2];
    }
    for (int r = 1; r <= H; ++r)
        pStart[r] += pStart[r - 1];
    // pStart[r + 1] becomes the index of row r's first entry; the listing
    // moves it on to the next row's first.
    int nRamps = 0;
    for (int r = 0; r < H; ++r) {
        const int n = pStart[r + 1];
        pStart[r + 1] = nRamps;
        nRamps += n;
    }
    m_anRowRamps.resize(static_cast<size_t>(nRamps));
    int* pRamps = m_anRowRamps.data();
    for (int c = W - 1; c >= 0; --c) {
        int r0, r1;
        rows(c, r0, r1);
        for (int r = r0; r <= r1; ++r)
            pRamps[pStart[r + 1]++] = c;
    }
    // Row r's ramps are now pRamps[pStart[r] .. pStart[r + 1]).
    return B;
}

void CNightShading::DrawRowRamps(int r, int B, bool bNorthLit, const uint32_t* pSrcRow, int W, uint64_t* pWritten,
                                 uint32_t* pRow) const
{
    const int* pStart = m_anRowStart.data();
    if (B <= 0 || pStart[r] == pStart[r + 1]) return;
    const int* pRamps = m_anRowRamps.data();
    const uint32_t* pAlpha = m_anRampAlpha.data();
    const uint8_t* pRising = m_abRising.data();
    std::fill(pWritten, pWritten + (static_cast<size_t>(W) + 63) / 64, 0);
    for (int i = pStart[r]; i < pStart[r + 1]; ++i) {
        const int c = pRamps[i];
        const bool bRising = pRising[c] != 0;
        // First column of the ramp; the ramp factor grows away from the
        // day side, which is its first or its last column.
        const int c0 = bRising ? c - B : c;
        const int nZeroCol = bNorthLit ? (bRising ? c - B : c + B) : c;
        const bool bFromStart = nZeroCol == c0;
        const int x0 = ((c0 % W) + W) % W; // B < W: the ramp wraps at most once
        // Step k of the ramp lies at column x0 + k, less W past the edge.
        auto write = [&](int nShift) {
            return [&, nShift](int x) {
                const int k = x + nShift;
                // Distance (in columns) from the day-side end.
                const int nFromDay = bFromStart ? k : B - k;
                uint32_t v = pAlpha[nFromDay];
                if (pSrcRow) v |= m_lightness.Scale(pSrcRow[x] & 0x00FFFFFFu, nFromDay);
                pRow[x] = v;
            };
        };
        const int xEnd = x0 + B + 1;
        WriteUnwritten(pWritten, x0, std::min(xEnd, W), write(-x0));
        if (xEnd > W) WriteUnwritten(pWritten, 0, xEnd - W, write(W - x0));
    }
}

void CNightShading::Recompute(const TerminatorFn& fnTerminator, bool bNorthLit, bool bNightMap, int nShadowAlpha,
                              const uint32_t* pNight, int nWidth, int nHeight, uint32_t* pOut)
{
    const int W = nWidth, H = nHeight;
    if (W <= 0 || H <= 0 || !pOut) return;
    m_nLastAlpha = nShadowAlpha;
    BuildColumns(fnTerminator, W, H);
    const bool bLights = bNightMap && pNight;
    const int B = ListRamps(bNightMap, bLights, W, H);

    // The night side is the night map's colour bytes with the overlay's
    // alpha (lights may be brighter than the alpha allows for a
    // premultiplied colour: they are kept, so they add light on the dark
    // side), or one word: black with the shadow's alpha, or the night-map
    // look's alpha without a map. The day side is clear. Then the twilight
    // ramps of the row. Each row is made whole before the next, while its
    // pixels are in the cache: a select per pixel without branches (the
    // loops run in vector registers; the shadow reads no pixels at all),
    // then the ramps over it. Written over the night map itself, a row is
    // made in a scratch row first: its ramps read the night pixels.
    const uint32_t nAlpha = static_cast<uint32_t>(MaxAlpha(bNightMap, nShadowAlpha)) << 24;
    const uint32_t nWord = bNightMap ? nAlpha : ShadowWord(nShadowAlpha);
    const bool bInPlace = bLights && pNight == pOut;
    const int* pEdge = bNorthLit ? m_anNorth.data() : m_anSouth.data();
    // bNorthLit: day down to the northern terminator's row; otherwise day
    // below the southern one.
    const int nFlip = bNorthLit ? 0 : -1;
    const size_t nWords = (static_cast<size_t>(W) + 63) / 64;
    // A row made with its ramps costs about two pixel copies a pixel: the
    // team shares the rows out from half the copy threshold on.
    const int nThreads =
        gfx::ParallelThreads(static_cast<size_t>(W) * static_cast<size_t>(H), gfx::kParallelMinPixels / 2);
    m_anWritten.resize(nWords * static_cast<size_t>(nThreads));
    uint64_t* pAllWritten = m_anWritten.data();
#pragma omp parallel num_threads(nThreads) if (nThreads > 1)
    {
        std::vector<uint32_t> anScratch(bInPlace ? static_cast<size_t>(W) : 0);
        uint64_t* pWritten = pAllWritten + static_cast<size_t>(gfx::ParallelThreadIndex()) * nWords;
#pragma omp for schedule(dynamic, 16)
        for (int r = 0; r < H; ++r) {
            uint32_t* pRow = pOut + static_cast<size_t>(r) * W;
            uint32_t* pDst = bInPlace ? anScratch.data() : pRow;
            const uint32_t* pSrc = bLights ? pNight + static_cast<size_t>(r) * W : nullptr;
            if (bLights) {
#pragma omp simd
                for (int c = 0; c < W; ++c)
                    pDst[c] = ((pSrc[c] & 0x00FFFFFFu) | nAlpha) & (-static_cast<int>(r > pEdge[c]) ^ nFlip);
            } else {
#pragma omp simd
                for (int c = 0; c < W; ++c)
                    pDst[c] = nWord & (-static_cast<int>(r > pEdge[c]) ^ nFlip);
            }
            DrawRowRamps(r, B, bNorthLit, pSrc, W, pWritten, pDst);
            if (bInPlace) std::memcpy(pRow, pDst, static_cast<size_t>(W) * sizeof(uint32_t));
        }
    }
}
