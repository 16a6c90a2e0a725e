#include "mapwnd/HLSScale.h"

namespace {

// Hue (degrees), saturation and lightness (0..1) of three bytes, in single
// precision, with the hue of a red maximum in (0, 360].
void RgbToHls(int r, int g, int b, float& h, float& l, float& s)
{
    const int mx = r > g ? (r > b ? r : b) : (g > b ? g : b);
    const int mn = r < g ? (r < b ? r : b) : (g < b ? g : b);
    l = static_cast<float>(mx + mn) / 510.0f;
    if (mx == mn) {
        h = 0.0f;
        s = 0.0f;
        return;
    }
    const float d = static_cast<float>(mx - mn);
    s = l <= 0.5f ? d / static_cast<float>(mx + mn) : d / static_cast<float>(510 - (mx + mn));
    const float rc = static_cast<float>(mx - r) / d;
    const float gc = static_cast<float>(mx - g) / d;
    const float bc = static_cast<float>(mx - b) / d;
    h = 0.0f;
    if (r == mx)
        h = (bc + 6.0f - gc) * 60.0f;
    if (g == mx)
        h = (rc + 2.0f - bc) * 60.0f;
    if (b == mx)
        h = (gc + 4.0f - rc) * 60.0f;
    if (h > 360.0f)
        h -= 360.0f;
}

float Channel(float m1, float m2, float h)
{
    if (h > 360.0f)
        h -= 360.0f;
    else if (h < 0.0f)
        h += 360.0f;
    if (h < 60.0f)
        return m1 + (m2 - m1) * h / 60.0f;
    if (h < 180.0f)
        return m2;
    if (h < 240.0f)
        return m1 + (m2 - m1) * (240.0f - h) / 60.0f;
    return m1;
}

uint32_t Byte(float v)
{
    if (!(v > 0.0f))
        return 0;
    const float x = v * 255.0f;
    return x >= 255.0f ? 255u : static_cast<uint32_t>(x);
}

}  // namespace

uint32_t ScaleLightness(uint32_t nRGB, float f)
{
    const int r = static_cast<int>((nRGB >> 16) & 0xFF);
    const int g = static_cast<int>((nRGB >> 8) & 0xFF);
    const int b = static_cast<int>(nRGB & 0xFF);
    float h, l, s;
    RgbToHls(r, g, b, h, l, s);
    if (s == 0.0f) {
        const uint32_t v = Byte(l);
        return (v << 16) | (v << 8) | v;
    }
    l *= f;
    const float m2 = l <= 0.5f ? l + s * l : l + s - l * s;
    const float m1 = 2.0f * l - m2;
    return (Byte(Channel(m1, m2, h + 120.0f)) << 16) | (Byte(Channel(m1, m2, h)) << 8) |
           Byte(Channel(m1, m2, h - 120.0f));
}
