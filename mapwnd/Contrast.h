#pragma once
// How well a colour stands out from another: the relative luminance and the
// contrast ratio of the Web Content Accessibility Guidelines (1:1 for equal
// colours up to 21:1 for black on white; 4.5:1 is the least for text).
// Colours are sRGB with components 0..1; a translucent colour is laid over
// its ground first (Over).
#include "platform/gfx/GfxTypes.h"

// The least contrast of text with its ground.
inline constexpr float kMinTextContrast = 4.5f;

float RelativeLuminance(const gfx::ColorF& c);
// Of two opaque colours (alpha is not looked at), 1..21.
float ContrastRatio(const gfx::ColorF& a, const gfx::ColorF& b);
// A colour laid over an opaque ground with its alpha; the result is opaque.
gfx::ColorF Over(const gfx::ColorF& top, const gfx::ColorF& ground);
// Black or white, whichever stands out more from c: the outline that keeps
// text of colour c legible on any ground.
gfx::ColorF ContrastingOutline(const gfx::ColorF& c);
