#pragma once
// PackedBitmap: a bitmap kept deflated, for pictures that are kept long and
// drawn seldom (a clock's sixty lit seconds: a third of their pixels are
// transparent and their colours few, so they pack to a fraction of their
// size). Unpack gives the same pixels back.
#include "platform/gfx/Bitmap.h"

#include <cstdint>
#include <vector>

namespace gfx {

struct PackedBitmap {
    std::vector<uint8_t> bytes; // zlib stream of the rows
    uint32_t nWidth = 0;
    uint32_t nHeight = 0;
    float fPixelsPerDip = 1.f;

    bool IsEmpty() const { return bytes.empty(); }
};

// Empty for an invalid bitmap or when zlib fails.
PackedBitmap Pack(const CBitmap& bitmap);
// An invalid bitmap for an empty or damaged packing.
CBitmap Unpack(const PackedBitmap& packed);

} // namespace gfx
