#pragma once
// Source-over of one premultiplied ARGB32 pixel, inline, for callers that
// blend a few pixels at a time and cannot afford a call per pixel: the
// arithmetic of gfx::OverPixelRow and gfx::OverFillRow (pixman's rounding),
// so that pixels blended here equal pixels blended there.
#include <cstdint>

namespace gfx {

// Two bytes in the lanes 0x00FF00FF, each times a / 255 (pixman's rounding).
inline std::uint32_t MulPixelLanes(std::uint32_t x, std::uint32_t a)
{
    std::uint32_t t = x * a + 0x00800080u;
    t = (t + ((t >> 8) & 0x00FF00FFu)) >> 8;
    return t & 0x00FF00FFu;
}

// Two bytes in the lanes 0x00FF00FF added, each saturating at 255.
inline std::uint32_t AddPixelLanes(std::uint32_t x, std::uint32_t y)
{
    std::uint32_t t = x + y;
    t |= 0x10000100u - ((t >> 8) & 0x00FF00FFu);
    return t & 0x00FF00FFu;
}

// The premultiplied source s laid over the pixel nDst (over a transparent
// pixel: s itself). Sums that pass a byte saturate (a destination that is
// not a valid premultiplied colour).
inline std::uint32_t OverPixel(std::uint32_t nDst, std::uint32_t s)
{
    const std::uint32_t inv = 255u - (s >> 24);
    const std::uint32_t rb = AddPixelLanes(MulPixelLanes(nDst & 0x00FF00FFu, inv), s & 0x00FF00FFu);
    const std::uint32_t ag = AddPixelLanes(MulPixelLanes((nDst >> 8) & 0x00FF00FFu, inv), (s >> 8) & 0x00FF00FFu);
    return rb | (ag << 8);
}

} // namespace gfx
