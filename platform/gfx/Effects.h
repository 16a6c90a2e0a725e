#pragma once
// Image effects on bitmaps (premultiplied BGRA), the counterparts of the
// Direct2D effects the map uses: Gaussian blur, shadow, point-specular light,
// composite, arithmetic composite, 2D affine transform and tile.
//
// An effect's output can be larger than its input (a blur spreads beyond the
// edges), so it is an EffectImage: a bitmap plus the position of its top-left
// corner relative to the input's top-left, in DIPs. Draw one with
//     rt.DrawImage(img.bitmap, {x + img.offset.x, y + img.offset.y});
// Blur sizes are standard deviations in DIPs, as in Direct2D.
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/GfxTypes.h"

namespace gfx {

struct EffectImage {
    CBitmap bitmap;
    PointF offset; // DIPs, relative to the input's origin
};

inline EffectImage AsEffectImage(const CBitmap& bmp)
{
    return {bmp, {0.f, 0.f}};
}

// All four channels blurred; soft edges (outside counts as transparent), the
// output grows by 3 standard deviations on each side. Three box passes per
// direction approximate the Gaussian closely.
EffectImage GaussianBlur(const EffectImage& input, float fStdDevDips);
// The same blur of the alpha channel alone (the colours are left 0): for a
// height map, where only the alpha is read.
EffectImage GaussianBlurAlpha(const EffectImage& input, float fStdDevDips);
// The input's alpha, blurred, in the shadow colour (its alpha scales the shadow).
EffectImage Shadow(const EffectImage& input, float fStdDevDips, ColorF colour);
// The blurs keep their float planes per thread from call to call (no page
// faults for each picture); this frees the calling thread's, for a caller
// that blurs rarely (a picture it keeps).
void ReleaseBlurScratch();

struct PointSpecularParams {
    float lightX = 0.f, lightY = 0.f, lightZ = 0.f; // DIPs, relative to the input's origin
    float specularExponent = 1.f;
    float specularConstant = 1.f;
    float surfaceScale = 1.f;
    ColorF colour{1.f, 1.f, 1.f, 1.f};
};
// Lights the input's alpha as a height map with a point light (the SVG
// feSpecularLighting model); same size and position as the input. Given
// pWhere, only the pixels where that image is not transparent are lit (the
// rest are left transparent): for a caller that keeps the light only there.
EffectImage PointSpecular(const EffectImage& input, const PointSpecularParams& params,
                          const EffectImage* pWhere = nullptr);

// Porter-Duff composition of source onto destination over the union of their
// extents.
EffectImage Composite(const EffectImage& destination, const EffectImage& source,
                      CompositeMode mode = CompositeMode::SourceOver);
// c1 * dst * src + c2 * dst + c3 * src + c4 per premultiplied channel,
// clamped to 0..1 (dst is the first input, src the second).
EffectImage ArithmeticComposite(const EffectImage& destination, const EffectImage& source, float c1, float c2, float c3,
                                float c4);
// A pure translation only moves the offset; anything else resamples.
EffectImage AffineTransform(const EffectImage& input, const Matrix3x2F& m,
                            Interpolation interpolation = Interpolation::Linear);
// Repeats the part rcSourceDips of the input over an output of sizeDips.
EffectImage Tile(const EffectImage& input, const RectF& rcSourceDips, SizeF sizeDips);

// A panel lying on its own soft shadow: shadow of the panel, moved by
// (dx, dy), with the panel composed over it.
EffectImage DropShadow(const CBitmap& panel, float fStdDevDips, ColorF colour, float fDxDips, float fDyDips);

// An effect's output with its fully transparent border cut away, for
// keeping: bitmap holds the pixels that show (none: empty), starting nLeft,
// nTop pixels into the whole image of size (DIPs) at offset. Drawn with
//     rt.DrawImagePart(t.bitmap, {x + t.offset.x, y + t.offset.y}, t.size, t.nLeft, t.nTop);
// it paints the same pixels as the whole image drawn over the target.
struct TrimmedImage {
    CBitmap bitmap;
    PointF offset;
    SizeF size;
    int nLeft = 0;
    int nTop = 0;
};
TrimmedImage Trim(const EffectImage& image);

} // namespace gfx
