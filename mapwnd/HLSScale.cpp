/*
 * Scales one colour's lightness through CHLSColour and fills CLightnessTable's factor, channel and
 * grey tables, the grey ones by calling ScaleLightness itself so the table matches it.
 */
#include "mapwnd/HLSScale.h"

#include "mapwnd/HLSColour.h"

uint32_t ScaleLightness(uint32_t nRGB, float f)
{
    // 0x00RRGGBB here; a colour value keeps red in the low byte.
    const uint32_t nColorRef = ((nRGB >> 16) & 0xFF) | (nRGB & 0xFF00) | ((nRGB & 0xFF) << 16);
    CHLSColour colour(nColorRef);
    colour.FromRGB();
    const float s = colour.m_fSaturation;
    // A grey (saturation 0) keeps its lightness whatever f is.
    colour.SetHLS(colour.m_fHue, s == 0.f ? colour.m_fLightness : colour.m_fLightness * f, s);
    colour.ToRGB();
    return (uint32_t(colour.m_nRed) << 16) | (uint32_t(colour.m_nGreen) << 8) | colour.m_nBlue;
}

void CLightnessTable::Build(int nBand)
{
    // A repeat call with the same band, or a band of zero or less, leaves the tables as they are.
    if (nBand == m_nBand || nBand <= 0) return;
    m_nBand = nBand;
    m_afFactor.resize(static_cast<std::size_t>(nBand) + 1);
    m_anScaled.resize((static_cast<std::size_t>(nBand) + 1) * 256);
    for (int k = 0; k <= nBand; ++k) {
        const float f = static_cast<float>(k) / static_cast<float>(nBand);
        m_afFactor[static_cast<std::size_t>(k)] = f;
        uint8_t* pRow = &m_anScaled[static_cast<std::size_t>(k) * 256];
        for (int c = 0; c < 256; ++c)
            pRow[c] = static_cast<uint8_t>(f * static_cast<float>(c));
    }
    for (uint32_t c = 0; c < 256; ++c)
        m_anGrey[c] = static_cast<uint8_t>(ScaleLightness(c * 0x010101u, 1.0f) & 0xFF);
}
