/*
 * Converts colours between RGB bytes, red in the low byte, and hue, lightness and saturation
 * floats, keeping both forms with validity flags. Each setter marks the other form stale. ToRGB
 * and FromRGB convert only when their target form is stale, so GetColorRef pays for one conversion
 * per change.
 */
#include "mapwnd/HLSColour.h"

namespace {

float Channel(float m1, float m2, float h)
{
    // One wrap of 360 is enough for the hues ToRGB passes, which lie within 120 of the stored hue.
    if (h > 360.f)
        h -= 360.f;
    else if (h < 0.f)
        h += 360.f;
    // Hue ramps from m1 to m2 over 0..60, holds m2 to 180, ramps back down to 240 and stays at m1
    // beyond that; 360 and 0 both give m1.
    if (h < 60.f) return m1 + (m2 - m1) * h / 60.f;
    if (h < 180.f) return m2;
    if (h < 240.f) return m1 + (m2 - m1) * (240.f - h) / 60.f;
    return m1;
}

// The integer part of v x 255, kept inside 0..255 (a lightness or saturation
// outside 0..1 must not wrap around).
uint8_t Byte(float v)
{
    // This test also sends NaN to 0, since NaN fails v > 0.
    if (!(v > 0.f)) return 0;
    const float x = v * 255.f;
    return x >= 255.f ? uint8_t(255) : static_cast<uint8_t>(x);
}

} // namespace

CHLSColour::CHLSColour(uint32_t nColorRef)
{
    SetColorRef(nColorRef);
}

CHLSColour::CHLSColour(float fHue, float fLightness, float fSaturation)
{
    SetHLS(fHue, fLightness, fSaturation);
}

void CHLSColour::SetColorRef(uint32_t nColorRef)
{
    // Red is read from the low byte and blue from bits 16..23; the top byte is dropped.
    m_nRed = uint8_t(nColorRef & 0xFF);
    m_nGreen = uint8_t((nColorRef >> 8) & 0xFF);
    m_nBlue = uint8_t((nColorRef >> 16) & 0xFF);
    m_bRGBValid = 1;
    m_bHLSValid = 0;
}

void CHLSColour::SetHLS(float fHue, float fLightness, float fSaturation)
{
    m_fHue = fHue;
    m_fLightness = fLightness;
    m_fSaturation = fSaturation;
    m_bHLSValid = 1;
    m_bRGBValid = 0;
}

uint32_t CHLSColour::GetColorRef()
{
    ToRGB();
    return uint32_t(m_nRed) | (uint32_t(m_nGreen) << 8) | (uint32_t(m_nBlue) << 16);
}

void CHLSColour::FromRGB()
{
    if (m_bHLSValid) return;
    const int r = m_nRed, g = m_nGreen, b = m_nBlue;
    const int mx = r > g ? (r > b ? r : b) : (g > b ? g : b);
    const int mn = r < g ? (r < b ? r : b) : (g < b ? g : b);
    // Lightness is the mean of the largest and smallest channel on a 0..1 scale: 255 and 0 give
    // 0.5.
    m_fLightness = float(mx + mn) / 510.f;
    if (mx == mn) {
        m_fSaturation = 0.f;
        m_fHue = 0.f;
    } else {
        const float d = float(mx - mn);
        m_fSaturation = m_fLightness <= 0.5f ? d / float(mx + mn) : d / float(510 - (mx + mn));
        const float rc = float(mx - r) / d, gc = float(mx - g) / d, bc = float(mx - b) / d;
        float h = 0.f;
        // Pure red traces to s 1, rc 0, gc = bc = 1 and hue (1 + 6 - 1) x 60 = 360, which the
        // check below leaves as is.
        if (r == mx) h = (bc + 6.f - gc) * 60.f;
        if (g == mx) h = (rc + 2.f - bc) * 60.f;
        if (b == mx) h = (gc + 4.f - rc) * 60.f;
        if (h > 360.f) h -= 360.f;
        m_fHue = h;
    }
    m_bHLSValid = 1;
}

void CHLSColour::ToRGB()
{
    if (m_bRGBValid) return;
    const float l = m_fLightness, s = m_fSaturation;
    if (s == 0.f) {
        // Grey sets all channels to Byte(l), so l 0.5 gives 127.
        m_nRed = m_nGreen = m_nBlue = Byte(l);
    } else {
        // With l 0.5 and s 1, m2 is 1 and m1 is 0, so hue 0 gives red Byte(1) = 255 and green and
        // blue 0.
        const float m2 = l <= 0.5f ? l + s * l : l + s - l * s;
        const float m1 = 2.f * l - m2;
        m_nRed = Byte(Channel(m1, m2, m_fHue + 120.f));
        m_nGreen = Byte(Channel(m1, m2, m_fHue));
        m_nBlue = Byte(Channel(m1, m2, m_fHue - 120.f));
    }
    m_bRGBValid = 1;
}
