// Effects on pixel buffers: blur against the Gaussian, shadow, lighting,
// compositions.
#include "platform/gfx/Gfx.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using namespace gfx;

// Converts a point in DIPs, relative to the input's origin, into a pixel of the effect output by
// subtracting the output's offset. It assumes one pixel per DIP; points outside the bitmap count
// as transparent. Example: with offset.x = -9, xDip = -6 gives column 3.
int AlphaAt(const EffectImage& img, float xDip, float yDip)
{
    const SizeU s = img.bitmap.GetPixelSize();
    const int x = int(std::floor(xDip - img.offset.x)), y = int(std::floor(yDip - img.offset.y));
    if (x < 0 || y < 0 || x >= int(s.width) || y >= int(s.height)) return 0;
    // Alpha is the top byte of the 32-bit ARGB pixel.
    return int(img.bitmap.Pixels()[size_t(y) * s.width + size_t(x)] >> 24);
}

CBitmap OpaqueSquare(uint32_t n, uint32_t nPixel = 0xFFFFFFFFu)
{
    CBitmap b = CBitmap::Create(n, n);
    b.Fill(nPixel);
    return b;
}

// The standard normal distribution function written with erfc, so Phi(0) = 0.5 and Phi(-x) = 1 -
// Phi(x).
double Phi(double x)
{
    return 0.5 * std::erfc(-x / std::sqrt(2.0));
}

TEST(Effects, GaussianBlurOfAnEdgeFollowsTheNormalDistribution)
{
    const float fSigma = 3.f;
    EffectImage out = GaussianBlur(AsEffectImage(OpaqueSquare(60)), fSigma);
    ASSERT_TRUE(out.bitmap);
    // The output grows by 3 sigma = 9 pixels on each side: the offset is -9 and the width is 60 +
    // 2 × 9 = 78.
    EXPECT_FLOAT_EQ(out.offset.x, -9.f); // grows by 3 sigma
    EXPECT_EQ(out.bitmap.GetPixelSize().width, 78u);
    // Along the middle row the left edge at x = 0 is blurred into Phi(x / sigma).
    for (float d : {-6.f, -3.f, 0.f, 3.f, 6.f}) {
        // Adding 0.5 samples the centre of the pixel at d. Example: d = 0 expects 255 × Phi(0.5 /
        // 3) ≈ 144, with a tolerance of 6 for the discrete kernel.
        const double expected = 255.0 * Phi((d + 0.5) / fSigma);
        EXPECT_NEAR(AlphaAt(out, d, 30.f), expected, 6.0) << d;
    }
    // Column 30 lies 30 pixels inside the edge, far beyond 3 sigma, so the blur leaves it fully
    // opaque.
    EXPECT_EQ(AlphaAt(out, 30.f, 30.f), 255);
}

TEST(Effects, ShadowTakesTheInputsAlphaInTheShadowColour)
{
    CBitmap panel = OpaqueSquare(40, 0xFF00FF00u);
    EffectImage s = Shadow(AsEffectImage(panel), 3.f, {0.f, 0.f, 0.f, 0.75f});
    // Pixel (29, 29) of the shadow is input pixel (20, 20), since the blur grew the image by 9.
    // That is the middle of the panel, where alpha is 255 × 0.75 ≈ 191 and the black colour leaves
    // the low 24 bits zero.
    const uint32_t centre = s.bitmap.Pixels()[size_t(29) * s.bitmap.GetPixelSize().width + 29];
    EXPECT_NEAR(int(centre >> 24), 191, 1);
    EXPECT_EQ(centre & 0xFFFFFFu, 0u);

    // The drop shadow: moved by (5, 5) under the panel; the panel covers it.
    EffectImage d = DropShadow(panel, 3.f, {0.f, 0.f, 0.f, 0.75f}, 5.f, 5.f);
    // The blurred shadow reaches from 5 - 9 = -4 and the panel starts at 0, so the combined image
    // starts at -4.
    EXPECT_FLOAT_EQ(d.offset.x, -4.f);
    // Panel pixel (20, 20) sits at (24, 24) in an image starting at -4, and comes through
    // unchanged as opaque green over the shadow.
    EXPECT_EQ(d.bitmap.Pixels()[size_t(20 + 4) * d.bitmap.GetPixelSize().width + 24], 0xFF00FF00u);
    // The panel ends at 40, but the moved shadow covers 5 to 45 before blurring, so (42, 42) is in
    // shadow only.
    EXPECT_GT(AlphaAt(d, 42.f, 42.f), 100);                    // shadow beyond the panel's bottom-right corner
    // At x = -2 the point lies 7 pixels left of the moved shadow's edge at 5, while x = 42 lies
    // inside its edge at 45.
    EXPECT_LT(AlphaAt(d, -2.f, 20.f), AlphaAt(d, 42.f, 20.f)); // the shadow lies to the lower right
}

// A uniformly opaque input gives a flat height map, so its surface normal points straight up
// everywhere.
TEST(Effects, PointSpecularOnAFlatSurfaceUnderTheLight)
{
    EffectImage flat = AsEffectImage(OpaqueSquare(20));
    PointSpecularParams p;
    // With the light almost straight above pixel (10, 10), the halfway vector is the normal, so
    // intensity = specularConstant × 1^20 = 0.75, about 191 in alpha. The blue channel is checked
    // at 143, about 191 × 0.75.
    p.lightX = 10.f, p.lightY = 10.f, p.lightZ = 3000.f;
    p.specularExponent = 20.f, p.specularConstant = 0.75f, p.surfaceScale = 5.f;
    EffectImage lit = PointSpecular(flat, p);
    const uint32_t v = lit.bitmap.Pixels()[10 * 20 + 10];
    EXPECT_NEAR(int(v >> 24), 191, 1);  // N.H = 1: intensity 0.75
    EXPECT_NEAR(int(v & 0xFF), 143, 1); // premultiplied white
    // Moving the light far to the left tilts the halfway vector, and raising N·H below 1 to the
    // power 20 drops the highlight below 100.
    p.lightX = -3000.f;                 // light far to the left: weaker highlight
    EXPECT_LT(int(PointSpecular(flat, p).bitmap.Pixels()[10 * 20 + 10] >> 24), 100);
}

TEST(Effects, CompositionsAndTransforms)
{
    EffectImage red = AsEffectImage(OpaqueSquare(10, 0xFFFF0000u));
    EffectImage half = AsEffectImage(OpaqueSquare(10, 0x80008000u));
    // Shifting the half-green square by 5 makes the union span 0 to 15, so the result is 15 pixels
    // wide.
    half.offset = {5.f, 0.f};
    EffectImage over = Composite(red, half);
    EXPECT_EQ(over.bitmap.GetPixelSize().width, 15u);
    const uint32_t* p = over.bitmap.Pixels();
    EXPECT_EQ(p[2], 0xFFFF0000u);
    // At column 7 both squares overlap; source-over keeps red × (1 - 0.5) ≈ 127 under the green.
    EXPECT_NEAR(int((p[7] >> 16) & 0xFF), 127, 1); // red under half green
    EXPECT_EQ(p[12], 0x80008000u);

    // Here red is the destination and half the source. SourceIn keeps the source only where the
    // destination has coverage, so column 7 keeps the green and column 12, outside the red,
    // becomes 0.
    EffectImage in = Composite(red, half, CompositeMode::SourceIn);
    EXPECT_EQ(in.bitmap.Pixels()[7], 0x80008000u);
    EXPECT_EQ(in.bitmap.Pixels()[12], 0u); // no destination there

    EffectImage sum = ArithmeticComposite(red, half, 0.f, 1.f, 1.f, 0.f);
    // With these coefficients each channel is the clamped sum of both inputs: alpha 0xFF + 0x80
    // clamps to 0xFF, red stays 0xFF and green is 0x80.
    EXPECT_EQ(sum.bitmap.Pixels()[7], 0xFFFF8000u); // clamped alpha, added channels

    EffectImage moved = AffineTransform(red, Matrix3x2F::Translation(3.f, 4.f));
    // A pure translation shares the input's surface and only moves the offset.
    EXPECT_EQ(moved.bitmap.GetSurface(), red.bitmap.GetSurface()); // no resampling
    EXPECT_FLOAT_EQ(moved.offset.y, 4.f);
    // A scale has to resample, giving a new 20-pixel-wide bitmap.
    EffectImage scaled = AffineTransform(red, Matrix3x2F::Scale(2.f, 2.f));
    EXPECT_EQ(scaled.bitmap.GetPixelSize().width, 20u);

    CBitmap two = CBitmap::Create(2, 1);
    const uint32_t px[2] = {0xFF0000FFu, 0xFFFFFFFFu};
    two.CopyFromMemory(px, 2, 1);
    // The 2 × 1 tile of blue then white fills a 5 × 2 area. Pixel 3 is column 3, which is odd and
    // so white; pixel 5 + 4 is row 1, column 4, which is even and so blue.
    EffectImage tiled = Tile(AsEffectImage(two), {0, 0, 2, 1}, {5, 2});
    const uint32_t* t = tiled.bitmap.Pixels();
    EXPECT_EQ(t[0], px[0]);
    EXPECT_EQ(t[3], px[1]);
    EXPECT_EQ(t[5 + 4], px[0]);
}

// Trim cuts away transparent margins and records where its bitmap lies in the whole. Drawing that
// part must give the same bytes as drawing the untrimmed image, at whole and fractional origins
// and at one or two pixels per DIP.
TEST(Effects, TrimmedImagesDrawTheSamePixelsAsTheWhole)
{
    // A soft, uneven picture inside transparent margins (a blurred shape, as
    // the clock keeps), one that shows everywhere, one that shows nowhere.
    struct Case {
        const char* pszName;
        float fPixelsPerDip;
        int nMargin; // -1: nothing shows
        bool bSmaller;
    };
    const Case aCases[] = {
        {"blurred, margins", 1.f, 9, true},
        {"blurred, margins, two pixels per DIP", 2.f, 9, true},
        {"no margin", 1.f, 0, false},
        {"nothing shows", 1.f, -1, true},
    };
    // The origins include a fractional one and one with a negative x; the third y works out to
    // 13.71.
    const PointF aOrigins[] = {{20.f, 10.f}, {20.37f, 10.81f}, {-3.5f, 1003.71f - 990.f}};
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        CBitmap shape = CBitmap::Create(60, 40, c.fPixelsPerDip);
        if (c.nMargin >= 0) {
            uint32_t* p = shape.Pixels();
            const SizeU s = shape.GetPixelSize();
            for (uint32_t y = 0; y < s.height; ++y)
                for (uint32_t x = 0; x < s.width; ++x) {
                    // Alpha runs from 40 to 239, and every colour channel (v, a / 2, a - v) stays
                    // at most a, so the pixels are valid premultiplied values.
                    const uint32_t a = 40u + (x * 7u + y * 13u) % 200u, v = a * ((x ^ y) & 0xFFu) / 255u;
                    p[y * s.width + x] = a << 24 | v << 16 | (a / 2u) << 8 | (a - v);
                }
            // Pixels written directly through Pixels() are followed by MarkDirty before the bitmap
            // is used for drawing, here and at the background fill below.
            shape.MarkDirty();
        }
        EffectImage whole = AsEffectImage(shape);
        // A blur with sigma = margin / 3 spreads the shape by 3 sigma, leaving fading margins
        // about nMargin pixels wide around it.
        if (c.nMargin > 0) whole = GaussianBlur(whole, float(c.nMargin) / 3.f);
        const TrimmedImage trimmed = Trim(whole);
        const SizeU sw = whole.bitmap.GetPixelSize();
        // A bitmap that is fully transparent trims to an empty bitmap, and drawing it must still
        // leave the background untouched.
        if (c.nMargin < 0)
            EXPECT_FALSE(trimmed.bitmap);
        else
            EXPECT_EQ(trimmed.bitmap.GetPixelSize().width < sw.width, c.bSmaller);
        for (PointF o : aOrigins) {
            CBitmap a = CBitmap::Create(200, 120, c.fPixelsPerDip), b = CBitmap::Create(200, 120, c.fPixelsPerDip);
            for (CBitmap* pOut : {&a, &b}) {
                uint32_t* p = pOut->Pixels();
                for (uint32_t i = 0; i < 200u * 120u; ++i)
                    p[i] = 0xFF000000u | (i * 2654435761u >> 8);
                pOut->MarkDirty();
                CRenderTarget rt(*pOut);
                rt.BeginDraw();
                const PointF at{o.x + whole.offset.x, o.y + whole.offset.y};
                if (pOut == &a)
                    rt.DrawImage(whole.bitmap, at);
                else
                    rt.DrawImagePart(trimmed.bitmap, {o.x + trimmed.offset.x, o.y + trimmed.offset.y}, trimmed.size,
                                     trimmed.nLeft, trimmed.nTop);
                rt.EndDraw();
            }
            EXPECT_EQ(std::memcmp(a.Pixels(), b.Pixels(), 200u * 120u * 4u), 0) << o.x << "," << o.y;
        }
    }
}

// The lit text's path: the light worked out only where the text is, from the
// blurred alpha alone, gives the same text as the light everywhere from the
// four-channel blur, on whole and fractional pixel grids.
TEST(Effects, LightOnlyWhereTheTextIsGivesTheSameLitText)
{
    // k = 1.5 puts the blur and lighting on a fractional pixel grid.
    for (float k : {1.f, 1.5f}) {
        CBitmap text = CBitmap::Create(53, 31, k);
        cairo_t* cr = cairo_create(text.GetSurface());
        cairo_set_source_rgba(cr, 0.9, 0.6, 0.2, 0.8);
        // An arc of 6.3 radians exceeds 2π, so it draws a full disc.
        cairo_arc(cr, 20.3, 15.7, 11.2, 0, 6.3);
        cairo_fill(cr);
        cairo_rectangle(cr, 36.5, 4.25, 9, 22);
        cairo_fill(cr);
        cairo_destroy(cr);
        text.MarkDirty();
        const EffectImage input = AsEffectImage(text);

        // The alpha-only blur must match the full blur's alpha in every pixel and have the same
        // offset, since the lighting depends only on alpha.
        const EffectImage all = GaussianBlur(input, 1.7f), alpha = GaussianBlurAlpha(input, 1.7f);
        ASSERT_TRUE(all.bitmap && alpha.bitmap) << k;
        EXPECT_EQ(all.offset.x, alpha.offset.x);
        EXPECT_EQ(all.offset.y, alpha.offset.y);
        const SizeU s = all.bitmap.GetPixelSize();
        ASSERT_EQ(s.width, alpha.bitmap.GetPixelSize().width);
        ASSERT_EQ(s.height, alpha.bitmap.GetPixelSize().height);
        size_t nDiffer = 0;
        for (size_t i = 0; i < size_t(s.width) * s.height; ++i)
            nDiffer += (all.bitmap.Pixels()[i] >> 24) != (alpha.bitmap.Pixels()[i] >> 24);
        EXPECT_EQ(nDiffer, 0u) << k;

        PointSpecularParams p;
        p.lightX = 300.f, p.lightY = -1000.f, p.lightZ = 3000.f;
        p.specularExponent = 20.f, p.surfaceScale = 5.f, p.specularConstant = 0.75f;
        // Both results are clipped to the text with SourceIn, so the light may be computed only
        // where the input covers (the third argument). The clipped images must then match byte for
        // byte.
        const EffectImage everywhere = Composite(input, PointSpecular(all, p), CompositeMode::SourceIn);
        const EffectImage onText = Composite(input, PointSpecular(alpha, p, &input), CompositeMode::SourceIn);
        const SizeU so = everywhere.bitmap.GetPixelSize();
        ASSERT_EQ(so.width, onText.bitmap.GetPixelSize().width);
        ASSERT_EQ(so.height, onText.bitmap.GetPixelSize().height);
        EXPECT_EQ(std::memcmp(everywhere.bitmap.Pixels(), onText.bitmap.Pixels(), size_t(so.width) * so.height * 4), 0)
            << k;
        // Some light falls on the text at all.
        bool bLit = false;
        for (size_t i = 0; i < size_t(so.width) * so.height; ++i)
            bLit = bLit || (onText.bitmap.Pixels()[i] >> 24) != 0;
        EXPECT_TRUE(bLit) << k;
    }
}

} // namespace
