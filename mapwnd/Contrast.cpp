/*
 * Computes the accessibility contrast measures of sRGB colours, blends a translucent colour over
 * an opaque ground, and picks black or white as an outline by whichever gives the larger contrast
 * ratio.
 */
#include "mapwnd/Contrast.h"

#include <algorithm>
#include <cmath>

namespace {

float Linear(float c)
{
    c = std::clamp(c, 0.f, 1.f);
    // Out-of-range components are clamped first; 0.5 linearises to about 0.214.
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

} // namespace

float RelativeLuminance(const gfx::ColorF& c)
{
    return 0.2126f * Linear(c.r) + 0.7152f * Linear(c.g) + 0.0722f * Linear(c.b);
}

float ContrastRatio(const gfx::ColorF& a, const gfx::ColorF& b)
{
    const float la = RelativeLuminance(a), lb = RelativeLuminance(b);
    // The brighter luminance is always the numerator, so the order of a and b does not matter:
    // white against black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

gfx::ColorF Over(const gfx::ColorF& top, const gfx::ColorF& ground)
{
    const float a = std::clamp(top.a, 0.f, 1.f);
    return gfx::ColorF{top.r * a + ground.r * (1.f - a), top.g * a + ground.g * (1.f - a),
                       top.b * a + ground.b * (1.f - a), 1.f};
}

gfx::ColorF ContrastingOutline(const gfx::ColorF& c)
{
    const gfx::ColorF black{0.f, 0.f, 0.f, 1.f}, white{1.f, 1.f, 1.f, 1.f};
    // On a tie, black is chosen.
    return ContrastRatio(c, black) >= ContrastRatio(c, white) ? black : white;
}
