/*
 * Pack deflates a bitmap's pixel rows, four bytes per pixel, with zlib and records the width,
 * height and pixels per DIP; Unpack creates a bitmap of that size and inflates straight into its
 * pixels. Either returns an empty result if it cannot finish.
 */
#include "platform/gfx/PackedBitmap.h"

#include <zlib.h>

namespace gfx {

PackedBitmap Pack(const CBitmap& bitmap)
{
    PackedBitmap packed;
    const uint32_t* pPixels = bitmap.Pixels();
    if (!pPixels) return packed;
    const SizeU s = bitmap.GetPixelSize();
    // Widened to uLong before multiplying: for example, 1000 x 500 pixels gives 2,000,000 bytes.
    const uLong nSize = uLong(s.width) * s.height * 4u;
    std::vector<uint8_t> bytes(compressBound(nSize));
    uLongf nPacked = bytes.size();
    // The fastest level: packing happens once per picture made, and the
    // higher levels win little on these pictures.
    if (compress2(bytes.data(), &nPacked, reinterpret_cast<const Bytef*>(pPixels), nSize, Z_BEST_SPEED) != Z_OK)
        return packed;
    bytes.resize(nPacked);
    // Asks to release the room that compressBound reserved beyond the packed length.
    bytes.shrink_to_fit();
    packed.bytes = std::move(bytes);
    packed.nWidth = s.width, packed.nHeight = s.height;
    packed.fPixelsPerDip = bitmap.GetPixelsPerDip();
    return packed;
}

CBitmap Unpack(const PackedBitmap& packed)
{
    if (packed.IsEmpty()) return {};
    CBitmap bitmap = CBitmap::Create(packed.nWidth, packed.nHeight, packed.fPixelsPerDip);
    if (!bitmap) return {};
    const uLong nSize = uLong(packed.nWidth) * packed.nHeight * 4u;
    uLongf nOut = nSize;
    // A stream that inflates to fewer bytes than the bitmap holds is rejected like a zlib error.
    if (uncompress(reinterpret_cast<Bytef*>(bitmap.Pixels()), &nOut, packed.bytes.data(), packed.bytes.size()) !=
            Z_OK ||
        nOut != nSize)
        return {};
    bitmap.MarkDirty();
    return bitmap;
}

} // namespace gfx
