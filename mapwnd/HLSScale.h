#pragma once
// Scales the lightness of one colour word (0x00RRGGBB) by f through the
// hue-lightness-saturation form, as the twilight ramps of the night overlay
// need: a grey colour keeps its level, any other colour is converted back
// with its lightness times f.
#include <cstdint>

uint32_t ScaleLightness(uint32_t nRGB, float f);
