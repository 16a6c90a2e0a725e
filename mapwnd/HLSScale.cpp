#include "mapwnd/HLSScale.h"

#include "mapwnd/HLSColour.h"

uint32_t ScaleLightness(uint32_t nRGB, float f)
{
    // 0x00RRGGBB here; a colour value keeps red in the low byte.
    const uint32_t nColorRef = ((nRGB >> 16) & 0xFF) | (nRGB & 0xFF00) | ((nRGB & 0xFF) << 16);
    CHLSColour colour(nColorRef);
    colour.FromRGB();
    const float s = colour.m_fSaturation;
    colour.SetHLS(colour.m_fHue, s == 0.f ? colour.m_fLightness : colour.m_fLightness * f, s);
    colour.ToRGB();
    return (uint32_t(colour.m_nRed) << 16) | (uint32_t(colour.m_nGreen) << 8) | colour.m_nBlue;
}
