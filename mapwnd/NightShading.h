#pragma once
// The night overlay of the flat map: darkens the night side of the day map,
// with the city lights of the night map or a plain shadow, and fades it in
// across the twilight band between the terminators 1200 s before and after
// the displayed time. Works on plain 32-bit pixel buffers (alpha in the top
// byte, premultiplied like Cairo's ARGB32) so it runs and is tested without
// any drawing surface.
#include <cstdint>
#include <functional>
#include <vector>

#include "mapwnd/HLSScale.h"

class CNightShading {
public:
    // Twilight half-width in seconds: the band is 2400 s of the Earth's turn.
    static constexpr int TWILIGHT_SECONDS = 1200;

    // Band width in columns for an overlay W pixels wide (W / 36 rounded down).
    static unsigned BandColumns(unsigned nWidth) { return nWidth * 2400u / 86400u; }

    // Strength of the overlay for m_nShadowAlpha (clamped to the slider's 0..25).
    static float MaxAlpha(bool bNightMap, int nShadowAlpha);
    static uint32_t ShadowWord(int nShadowAlpha);

    // True when the overlay must be rebuilt for this time, look and strength:
    // the time moved by 6 s or more, or the look or the strength changed.
    bool NeedsRecompute(int64_t tDisplay, bool bNightMap, int nShadowAlpha) const;
    // Records the keys of a recompute.
    void RecordKeys(int64_t tDisplay, bool bNightMap, int nShadowAlpha);

    // The terminator of the earlier instant (displayed time - 1200 s), as
    // CSunlight::Classify gives it: the latitude it writes for a longitude x
    // in -180..180.
    using TerminatorFn = std::function<float(float fLonDeg)>;

    // Builds the overlay into pOut (W x H pixels, row pitch W). pNight holds
    // the night map's pixels at the same size (only read in the night-map
    // look; may be null); pOut may be pNight itself, which the overlay then
    // replaces row by row. bNorthLit: the north pole is in daylight at the
    // displayed time.
    void Recompute(const TerminatorFn& fnTerminator, bool bNorthLit, bool bNightMap, int nShadowAlpha,
                   const uint32_t* pNight, int nWidth, int nHeight, uint32_t* pOut);

    // Per-column results of the last recompute (rows of the northern and
    // southern terminator, rising flags), for tests.
    const std::vector<int>& NorthRows() const { return m_anNorth; }
    const std::vector<int>& SouthRows() const { return m_anSouth; }
    const std::vector<uint8_t>& RisingFlags() const { return m_abRising; }

    void Reset();

private:
    void BuildColumns(const TerminatorFn& fnTerminator, int W, int H);
    // Lists the twilight ramps that reach each row and makes their tables
    // (the lightness only with the lights); returns the band width B (0: too
    // narrow for a band).
    int ListRamps(bool bNightMap, bool bLights, int W, int H);
    // Writes row r's ramps into pRow (pSrcRow: the night map's row, or null
    // for the shadow); pWritten is scratch of (W + 63) / 64 words.
    void DrawRowRamps(int r, int B, bool bNorthLit, const uint32_t* pSrcRow, int W, uint64_t* pWritten,
                      uint32_t* pRow) const;

    // Recompute keys.
    bool m_bKeys = false;
    int64_t m_tLast = 0;
    bool m_bLastNightMap = false;
    int m_nLastAlpha = 0;

    // Per-column terminator state.
    int m_nColsW = 0;
    int m_nColsH = 0;
    std::vector<float> m_afMinus;
    std::vector<float> m_afPlus;
    std::vector<int> m_anNorth;
    std::vector<int> m_anSouth;
    std::vector<uint8_t> m_abRising;

    // Ramp state: the pixels of a row written so far (one bit each, a row's
    // worth per thread), the alpha of each ramp step and the lightness tables.
    std::vector<uint64_t> m_anWritten;
    // The ramps that reach each row, by column, latest first: row r's are
    // m_anRowRamps[m_anRowStart[r] .. m_anRowStart[r + 1]).
    std::vector<int> m_anRowStart;
    std::vector<int> m_anRowRamps;
    std::vector<uint32_t> m_anRampAlpha;
    CLightnessTable m_lightness;
};
