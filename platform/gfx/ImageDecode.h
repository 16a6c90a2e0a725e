#pragma once
// Decoding of JPEG (libjpeg-turbo), PNG (libpng) and TIFF (libtiff) images
// into premultiplied BGRA bitmaps, and resampling of bitmaps.
//
// Decoding scales on the way: a JPEG is first reduced by libjpeg's DCT
// scaling to the smallest size not below the target, and the rows of every
// kind stream through the resampler (PNG row by row, TIFF in bands of its
// strips or tiles), so a 20000-pixel-wide map never exists at full size and
// memory stays near the target's size. PNG and TIFF images keep their alpha
// (premultiplied). Safe to call from several threads at once.
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/GfxTypes.h"

#include <string>
#include <string_view>

namespace gfx {

enum class ImageKind { Unknown, Jpeg, Png, Tiff };

struct ImageInfo {
    ImageKind kind = ImageKind::Unknown;
    uint32_t width = 0;
    uint32_t height = 0;
};

// Largest image accepted, in pixels of the stored image. An interlaced PNG
// is the one kind held whole while it decodes: no more than a map can use.
constexpr uint64_t kMaxJpegPixels = uint64_t(1) << 30;
constexpr uint64_t kMaxPngPixels = uint64_t(1) << 27;
constexpr uint64_t kMaxInterlacedPngPixels = uint64_t(1) << 25;
constexpr uint64_t kMaxTiffPixels = kMaxPngPixels;
// Memory of the TIFF decoder: its largest single buffer (a strip or tile as
// stored), and the band of decoded rows handed to the resampler.
constexpr uint64_t kMaxTiffDecoderAlloc = uint64_t(256) << 20;
constexpr uint64_t kMaxTiffBandBytes = uint64_t(16) << 20;
// Memory the JPEG decoder may take (a progressive image needs its whole
// coefficient buffer: about 3 bytes a pixel).
constexpr long kMaxJpegDecoderBytes = 512L << 20;

// The kind of image from the first bytes of a file (8 are enough).
ImageKind ImageKindOf(std::string_view svStart);

// Reads only the header. False with a message for anything that is not a
// readable JPEG, PNG or TIFF, or is larger than the limits above.
bool ReadImageInfo(std::string_view svBytes, ImageInfo& info, std::string* pstrError);

// Decodes and scales to nWidth x nHeight (0 x 0: the stored size). Shrinking
// averages the covered area, growing interpolates linearly; NearestNeighbor
// picks single pixels. Empty bitmap with a message on failure.
//
// A JPEG's DCT scaling stops at the smallest size not below sizeDctFloor
// (nothing: the target). Rows decoded at another size than the target stream
// through one resampling pass; no copy at the decoded size is made. A map
// shown smaller than its whole size passes that whole size here, so the
// picture is the one a whole decode scaled down gives (the scaled IDCT softens
// sharp edges visibly more than the averaging does).
CBitmap DecodeImage(std::string_view svBytes, uint32_t nWidth, uint32_t nHeight, std::string* pstrError,
                    Interpolation interpolation = Interpolation::HighQualityCubic, SizeU sizeDctFloor = {});

// How many whole decodes of a kind this process started (header reads do
// not count): tests see from it that an image is decoded once.
unsigned GetImageDecodeCount(ImageKind kind);

// Resamples a bitmap the same way (rows in parallel). Meant for making the
// cached copies of large images once, never per frame.
CBitmap ScaleBitmap(const CBitmap& source, uint32_t nWidth, uint32_t nHeight,
                    Interpolation interpolation = Interpolation::HighQualityCubic);

} // namespace gfx
