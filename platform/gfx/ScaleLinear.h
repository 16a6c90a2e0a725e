#pragma once
// A bitmap scaled with a linear sample into whole pixels of a picture, row
// by row: each pixel is worked out from its own position alone, so any split
// of the rows among threads gives the same picture. The arithmetic is
// pixman's bilinear sample (weights in 128ths of a pixel, the edge pixels
// repeated outside the bitmap) and its source-over: the pixels are those
// Cairo's linear filter gives, but for a weight a 128th apart where a sample
// falls within a few 65536ths of a pixel of a step (Cairo rounds the
// transform to 65536ths first).
#include <cstdint>

#include "platform/gfx/Bitmap.h"

namespace gfx {

struct LinearScale {
    // Source position of a target pixel's centre (x + 0.5, y + 0.5):
    // (x + 0.5) * xx + x0, (y + 0.5) * yy + y0, in source pixels.
    double xx = 1.0, x0 = 0.0, yy = 1.0, y0 = 0.0;
    // Where in the target the positions are exact (the middle of the whole
    // area painted): elsewhere they step by the scales in 65536ths of a
    // pixel, as Cairo's transform does.
    double xc = 0.0, yc = 0.0;
};

// Samples the source (premultiplied ARGB, nSourceStride words a row) for the
// target's pixels [left, right) x [top, bottom) (inside the target) and
// copies them in (bOver false) or lays them over what is there.
void ScaleLinearRows(const PixelBuffer& target, const uint32_t* pSource, int nSourceWidth, int nSourceHeight,
                     int nSourceStride, const LinearScale& scale, int left, int top, int right, int bottom,
                     bool bOver);

} // namespace gfx
