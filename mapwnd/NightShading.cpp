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
    std::vector<float> afHi(W);
    for (int c = 0; c < W; ++c) {
        const float lo = std::min(m_afMinus[c], m_afPlus[c]);
        const float hi = std::max(m_afMinus[c], m_afPlus[c]);
        afHi[c] = hi;
        m_anNorth[c] = std::clamp(RoundHalfAway((lo + 90.0f) / 180.0f * static_cast<float>(H)), 0, H - 1);
        m_anSouth[c] = std::clamp(RoundHalfAway((hi + 90.0f) / 180.0f * static_cast<float>(H)), 0, H - 1);
    }
    for (int c = 0; c < W; ++c) {
        const int prev = c == 0 ? W - 1 : c - 1;
        m_abRising[c] = afHi[c] <= afHi[prev] ? 1 : 0;
    }
}

void CNightShading::BuildBase(bool bNightMap, int nShadowAlpha, const uint32_t* pNight, int W, int H)
{
    const uint32_t nWord = ShadowWord(nShadowAlpha);
    const float M = MaxAlpha(bNightMap, nShadowAlpha);
    const size_t n = static_cast<size_t>(W) * static_cast<size_t>(H);
    if (m_base.size() == n && m_bBaseNightMap == bNightMap && m_nBaseWord == nWord && m_fBaseMax == M) return;
    m_base.resize(n);
    m_bBaseNightMap = bNightMap;
    m_nBaseWord = nWord;
    m_fBaseMax = M;
    ++m_nBaseBuilds;
    if (bNightMap && pNight) {
        // The night map's colour bytes with the overlay's alpha. Lights may
        // be brighter than the alpha allows for a premultiplied colour: they
        // are kept, so they add light on the dark side.
        const uint32_t nAlpha = static_cast<uint32_t>(M) << 24;
        uint32_t* pBase = m_base.data();
        const int nThreads = gfx::ParallelThreads(n);
#pragma omp parallel for schedule(static) num_threads(nThreads) if (nThreads > 1)
        for (long i = 0; i < static_cast<long>(n); ++i)
            pBase[i] = (pNight[i] & 0x00FFFFFFu) | nAlpha;
    } else {
        std::fill(m_base.begin(), m_base.end(), bNightMap ? static_cast<uint32_t>(M) << 24 : nWord);
    }
}

void CNightShading::DrawRamps(bool bNorthLit, bool bNightMap, const uint32_t* pNight, int W, int H, uint32_t* pOut)
{
    const int B = static_cast<int>(BandColumns(static_cast<unsigned>(W)));
    if (B <= 0) return; // too narrow for a band
    const float M = MaxAlpha(bNightMap, m_nLastAlpha);
    const bool bLights = bNightMap && pNight;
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
    // so each pixel is written (and its colour scaled) once.
    const size_t nWords = (static_cast<size_t>(W) + 63) / 64;
    m_anWritten.assign(nWords * static_cast<size_t>(H), 0);
    for (int c = W - 1; c >= 0; --c) {
        const int a = std::clamp(m_anSouth[c], 0, H - 1);
        const int b = std::clamp(m_anSouth[c == 0 ? W - 1 : c - 1], 0, H - 1);
        const bool bRising = m_abRising[c] != 0;
        // First column of the ramp; the ramp factor grows away from the day
        // side, which is its first or its last column.
        const int c0 = bRising ? c - B : c;
        const int nZeroCol = bNorthLit ? (bRising ? c - B : c + B) : c;
        const bool bFromStart = nZeroCol == c0;
        const int x0 = ((c0 % W) + W) % W; // B < W: the ramp wraps at most once
        const int r0 = std::min(a, b), r1 = std::max(a, b);
        for (int r = r0; r <= r1; ++r) {
            uint32_t* pRow = pOut + static_cast<size_t>(r) * W;
            const uint32_t* pSrcRow = bLights ? pNight + static_cast<size_t>(r) * W : nullptr;
            uint64_t* pWritten = m_anWritten.data() + static_cast<size_t>(r) * nWords;
            for (int k = 0; k <= B; ++k) {
                int x = x0 + k;
                if (x >= W) x -= W;
                const uint64_t nBit = uint64_t(1) << (x & 63);
                if (pWritten[x >> 6] & nBit) continue;
                pWritten[x >> 6] |= nBit;
                // Distance (in columns) from the day-side end.
                const int nFromDay = bFromStart ? k : B - k;
                uint32_t v = m_anRampAlpha[static_cast<size_t>(nFromDay)];
                if (bLights) v |= m_lightness.Scale(pSrcRow[x] & 0x00FFFFFFu, nFromDay);
                pRow[x] = v;
            }
        }
    }
}

void CNightShading::Recompute(const TerminatorFn& fnTerminator, bool bNorthLit, bool bNightMap, int nShadowAlpha,
                              const uint32_t* pNight, int nWidth, int nHeight, uint32_t* pOut)
{
    const int W = nWidth, H = nHeight;
    if (W <= 0 || H <= 0 || !pOut) return;
    m_nLastAlpha = nShadowAlpha;
    BuildColumns(fnTerminator, W, H);
    BuildBase(bNightMap, nShadowAlpha, pNight, W, H);

    // Copy the base and clear the day side in one pass, row by row.
    const uint32_t* pBase = m_base.data();
    const int* pN = m_anNorth.data();
    const int* pS = m_anSouth.data();
    const int nThreads = gfx::ParallelThreads(static_cast<size_t>(W) * static_cast<size_t>(H));
#pragma omp parallel for schedule(static) num_threads(nThreads) if (nThreads > 1)
    for (int r = 0; r < H; ++r) {
        const uint32_t* pSrc = pBase + static_cast<size_t>(r) * W;
        uint32_t* pDst = pOut + static_cast<size_t>(r) * W;
        // A select per pixel, without branches, so that the loop runs in
        // vector registers.
        if (bNorthLit) {
#pragma omp simd
            for (int c = 0; c < W; ++c)
                pDst[c] = pSrc[c] & (r <= pN[c] ? 0u : ~0u);
        } else {
#pragma omp simd
            for (int c = 0; c < W; ++c)
                pDst[c] = pSrc[c] & (r > pS[c] ? 0u : ~0u);
        }
    }
    DrawRamps(bNorthLit, bNightMap, pNight, W, H, pOut);
}
