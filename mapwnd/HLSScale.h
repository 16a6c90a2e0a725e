#pragma once
// Scales the lightness of one colour word (0x00RRGGBB) by f through the
// hue-lightness-saturation form, as the twilight ramps of the night overlay
// need: a grey colour keeps its level, any other colour is converted back
// with its lightness times f.
#include <cstddef>
#include <cstdint>
#include <vector>

uint32_t ScaleLightness(uint32_t nRGB, float f);

// The same scaling for the B + 1 factors f = k / B of a twilight ramp,
// without the round trip through hue, lightness and saturation for most
// colours. For a colour of lightness 0.5 or less the form is linear in the
// lightness, so each channel becomes trunc(f x channel): one table look-up
// per channel. Greys keep their level (a table of 256); the few brighter
// colours take the full round trip. Agrees with ScaleLightness within one
// step of a channel (float rounding of the round trip).
class CLightnessTable {
public:
    // Makes the tables for a band of nBand columns (nothing when unchanged).
    void Build(int nBand);
    int GetBand() const { return m_nBand; }
    // nRGB's lightness scaled by k / band, k in 0..band.
    uint32_t Scale(uint32_t nRGB, int k) const
    {
        const uint32_t r = (nRGB >> 16) & 0xFF, g = (nRGB >> 8) & 0xFF, b = nRGB & 0xFF;
        const uint32_t mx = r > g ? (r > b ? r : b) : (g > b ? g : b);
        const uint32_t mn = r < g ? (r < b ? r : b) : (g < b ? g : b);
        if (mx == mn) return m_anGrey[mx] * 0x010101u;
        if (mx + mn > 255) return ScaleLightness(nRGB, m_afFactor[static_cast<std::size_t>(k)]);
        const uint8_t* pRow = &m_anScaled[static_cast<std::size_t>(k) * 256];
        return (uint32_t(pRow[r]) << 16) | (uint32_t(pRow[g]) << 8) | pRow[b];
    }

private:
    int m_nBand = -1;
    std::vector<float> m_afFactor;   // k / band, as the ramp computes it
    std::vector<uint8_t> m_anScaled; // [k][channel]: trunc(f x channel)
    uint8_t m_anGrey[256] = {};      // a grey's level after the round trip
};
