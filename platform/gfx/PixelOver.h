#pragma once
// Rows of premultiplied ARGB32 pixels laid source-over (pixman's arithmetic
// and rounding, the pixels Cairo gives), and the one choice of how every
// pixel kernel of this layer works them.
//
// The paths: the plain code, written for any processor, and vector code for
// SSE2, AVX2 and AVX-512 written against it, lane by lane the same
// operations, so that every path gives the same pixels byte for byte. The
// widest path the processor runs is taken, at most the one that
// TERRAVANE_PIXEL_PATH names ("avx512", "avx2", "sse2" or "plain"; read once
// when the program loads; any other value is reported on standard error and
// left out). It holds for the rows here, the line raster and polygon fills,
// the polyline simplifier, linear scaling and image resampling alike.
//
// The rows may be called from any thread; nothing here keeps state between
// calls.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/gfx/Bitmap.h"

namespace gfx {

// From the plain code up; each path may use those below it for a row's last
// few pixels.
enum class EPixelPath : unsigned char { Plain, Sse2, Avx2, Avx512 };

// The widest path this processor runs (Plain where the build has no code for
// its vector registers).
EPixelPath ProcessorPixelPath();
// The name TERRAVANE_PIXEL_PATH gives a path, and the path of a name (false
// for none).
const char* PixelPathName(EPixelPath ePath);
bool PixelPathFromName(std::string_view strName, EPixelPath& ePath);

namespace detail {
extern std::atomic<EPixelPath> g_ePixelPath;
}
// The path the kernels take.
inline EPixelPath PixelPath()
{
    return detail::g_ePixelPath.load(std::memory_order_relaxed);
}

// While it lives the kernels take at most ePath (never a wider path than
// before): for tests and benchmarks that hold the paths against one another
// in one process. Made and ended while no other thread draws.
class CPixelPathCap {
public:
    explicit CPixelPathCap(EPixelPath ePath);
    ~CPixelPathCap();
    CPixelPathCap(const CPixelPathCap&) = delete;
    CPixelPathCap& operator=(const CPixelPathCap&) = delete;

private:
    EPixelPath m_ePrevious;
};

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
// not a valid premultiplied colour). Inline, for callers that blend a few
// pixels at a time and cannot afford a call per pixel: every row below gives
// each pixel this.
inline std::uint32_t OverPixel(std::uint32_t nDst, std::uint32_t s)
{
    const std::uint32_t inv = 255u - (s >> 24);
    const std::uint32_t rb = AddPixelLanes(MulPixelLanes(nDst & 0x00FF00FFu, inv), s & 0x00FF00FFu);
    const std::uint32_t ag = AddPixelLanes(MulPixelLanes((nDst >> 8) & 0x00FF00FFu, inv), (s >> 8) & 0x00FF00FFu);
    return rb | (ag << 8);
}

// Source-over of one premultiplied colour onto n pixels.
void OverFillRow(std::uint32_t* pDst, std::uint32_t nColour, int n);
// Source-over of n premultiplied pixels onto n pixels (the rows do not
// overlap).
void OverPixelRow(std::uint32_t* pDst, const std::uint32_t* pSrc, int n);
// The same nTimes over (the pixels of as many calls).
void OverPixelRow(std::uint32_t* pDst, const std::uint32_t* pSrc, int n, int nTimes);
// The same, where nDstRoom pixels from pDst on and nSrcRoom from pSrc on may
// be read (and the destination's past n written back as they are): a short
// run, as most of a thin line's are, is laid four pixels at a time where four
// fit in that room, the pixels past it laid as transparent ones.
void OverPixelRowInRoom(std::uint32_t* pDst, const std::uint32_t* pSrc, int n, int nTimes, int nDstRoom,
                        std::size_t nSrcRoom);

// Source-over of the source's pixels in rc onto the target's same pixels
// (within both): the pixels Cairo gives drawing the one picture onto the
// other unscaled.
void BlendPixels(const PixelBuffer& target, const PixelBuffer& source, const PixelRect& rc);

} // namespace gfx
