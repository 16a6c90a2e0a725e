// Drawing primitives of the layer, checked pixel by pixel.
#include "platform/gfx/Gfx.h"
#include "platform/gfx/Parallel.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <fstream>

namespace {

using namespace gfx;

uint32_t At(const CBitmap& bmp, int x, int y)
{
    return bmp.Pixels()[size_t(y) * bmp.GetPixelSize().width + size_t(x)];
}
int Alpha(uint32_t p)
{
    return int(p >> 24);
}

TEST(RenderTarget, SolidFillsArePremultipliedAndHonourOpacity)
{
    CBitmap bmp = CBitmap::Create(20, 10);
    CRenderTarget rt(bmp);
    rt.BeginDraw();
    rt.FillRectangle({0, 0, 10, 10}, CSolidColorBrush(ColorFromColorRef(0x0000FF))); // red as a COLORREF
    CSolidColorBrush half(ColorFromRGB(0, 0, 255));
    half.SetOpacity(0.5f);
    rt.FillRectangle({10, 0, 20, 10}, half);
    EXPECT_TRUE(rt.EndDraw());
    EXPECT_EQ(At(bmp, 5, 5), 0xFFFF0000u);
    const uint32_t p = At(bmp, 15, 5);
    EXPECT_NEAR(Alpha(p), 128, 1);
    EXPECT_NEAR(int(p & 0xFF), 128, 1); // blue, premultiplied
    EXPECT_EQ((p >> 8) & 0xFFFF, 0u);
}

TEST(RenderTarget, DashesAreMeasuredInStrokeWidths)
{
    CBitmap bmp = CBitmap::Create(60, 10);
    CRenderTarget rt(bmp);
    rt.SetAntialiasMode(AntialiasMode::Aliased);
    StrokeStyleProperties props;
    props.dashStyle = DashStyle::Custom;
    props.miterLimit = 0.f;
    CStrokeStyle dashed(props, {6.f, 4.f});
    rt.DrawLine({0, 5}, {60, 5}, CSolidColorBrush(ColorFromRGB(255, 255, 255)), 2.f, &dashed);
    rt.EndDraw();
    // width 2: 12 on, 8 off, 12 on, ...
    for (int x : {1, 6, 11, 21, 30, 41})
        EXPECT_EQ(Alpha(At(bmp, x, 5)), 255) << x;
    for (int x : {13, 18, 33, 38})
        EXPECT_EQ(Alpha(At(bmp, x, 5)), 0) << x;
}

TEST(RenderTarget, ArcsAndFillRules)
{
    auto fillTwoCircles = [](FillMode mode) {
        CBitmap bmp = CBitmap::Create(100, 60);
        CRenderTarget rt(bmp);
        CPathGeometry g;
        g.SetFillMode(mode);
        for (float cx : {35.f, 65.f}) { // two discs drawn in the same direction, overlapping in the middle
            g.BeginFigure({cx + 25.f, 30.f});
            g.AddArc({{cx - 25.f, 30.f}, {25.f, 25.f}, 0.f, SweepDirection::Clockwise, ArcSize::Small});
            g.AddArc({{cx + 25.f, 30.f}, {25.f, 25.f}, 0.f, SweepDirection::Clockwise, ArcSize::Small});
            g.EndFigure(FigureEnd::Closed);
        }
        rt.FillGeometry(g, CSolidColorBrush(ColorFromRGB(0, 255, 0)));
        rt.EndDraw();
        return bmp;
    };
    CBitmap alt = fillTwoCircles(FillMode::Alternate);
    CBitmap wind = fillTwoCircles(FillMode::Winding);
    EXPECT_EQ(Alpha(At(alt, 20, 30)), 255);
    EXPECT_EQ(Alpha(At(alt, 50, 30)), 0); // the overlap is a hole
    EXPECT_EQ(Alpha(At(wind, 50, 30)), 255);
    EXPECT_EQ(Alpha(At(wind, 2, 2)), 0);

    // A clockwise half turn from left to right on screen passes over the top;
    // counter-clockwise passes below.
    for (SweepDirection dir : {SweepDirection::Clockwise, SweepDirection::CounterClockwise}) {
        CBitmap bmp = CBitmap::Create(100, 100);
        CRenderTarget rt(bmp);
        CPathGeometry g;
        g.BeginFigure({10, 50});
        g.AddArc({{90, 50}, {40, 40}, 0.f, dir, ArcSize::Small});
        g.EndFigure(FigureEnd::Closed);
        rt.FillGeometry(g, CSolidColorBrush(ColorFromRGB(255, 0, 0)));
        rt.EndDraw();
        const bool bTop = dir == SweepDirection::Clockwise;
        EXPECT_EQ(Alpha(At(bmp, 50, 20)), bTop ? 255 : 0);
        EXPECT_EQ(Alpha(At(bmp, 50, 80)), bTop ? 0 : 255);
        const RectF b = g.GetBounds();
        EXPECT_NEAR(bTop ? b.top : b.bottom, bTop ? 10.f : 90.f, 0.01f);
    }
}

TEST(RenderTarget, HollowFiguresAreStrokedButNotFilled)
{
    CBitmap bmp = CBitmap::Create(40, 40);
    CRenderTarget rt(bmp);
    CPathGeometry g;
    g.BeginFigure({5, 5}, FigureBegin::Hollow);
    g.AddLines(std::vector<PointF>{{35, 5}, {35, 35}, {5, 35}}.data(), 3);
    g.EndFigure(FigureEnd::Closed);
    CSolidColorBrush white(ColorFromRGB(255, 255, 255));
    rt.FillGeometry(g, white);
    EXPECT_EQ(Alpha(At(bmp, 20, 20)), 0);
    rt.DrawGeometry(g, white, 2.f);
    rt.EndDraw();
    EXPECT_EQ(Alpha(At(bmp, 5, 20)), 255); // closing edge is stroked
    EXPECT_EQ(Alpha(At(bmp, 20, 20)), 0);
}

TEST(RenderTarget, ClipsAndTransformsNest)
{
    CBitmap bmp = CBitmap::Create(100, 100);
    CRenderTarget rt(bmp);
    rt.BeginDraw();
    rt.SetTransform(Matrix3x2F::Translation(50, 0));
    rt.PushAxisAlignedClip({0, 0, 20, 20});
    rt.SetTransform(Matrix3x2F::Identity()); // a change inside the clip does not move the clip
    rt.FillRectangle({0, 0, 100, 100}, CSolidColorBrush(ColorFromRGB(255, 255, 255)));
    rt.PopAxisAlignedClip();
    // A rotation by 90 degrees about (50, 50) sends (80, 50) to (50, 80).
    rt.SetTransform(Matrix3x2F::Rotation(90.f, {50, 50}));
    rt.FillRectangle({78, 48, 82, 52}, CSolidColorBrush(ColorFromRGB(255, 0, 0)));
    EXPECT_TRUE(rt.EndDraw());
    EXPECT_EQ(Alpha(At(bmp, 60, 10)), 255);
    EXPECT_EQ(Alpha(At(bmp, 40, 10)), 0);
    EXPECT_EQ(Alpha(At(bmp, 60, 30)), 0);
    EXPECT_EQ(At(bmp, 50, 80), 0xFFFF0000u);
    EXPECT_EQ(Alpha(At(bmp, 80, 50)), 0);
}

TEST(RenderTarget, BitmapsOffScreenTargetsAndResolution)
{
    const uint32_t px[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0x80000000u};
    CBitmap src = CBitmap::FromPixels(px, 2, 2);
    ASSERT_TRUE(src);
    CBitmap bmp = CBitmap::Create(40, 40, 2.f); // 20 x 20 DIPs
    CRenderTarget rt(bmp);
    EXPECT_FLOAT_EQ(rt.GetSize().width, 20.f);
    RectF dst{0, 0, 10, 10};
    rt.DrawBitmap(src, &dst, 1.f, Interpolation::NearestNeighbor);
    auto off = rt.CreateCompatibleRenderTarget({5, 5});
    ASSERT_TRUE(off);
    EXPECT_EQ(off->GetPixelSize().width, 10u);
    off->Clear(ColorFromRGB(255, 255, 255));
    off->EndDraw();
    rt.DrawImage(off->GetBitmap(), {15, 15});
    rt.EndDraw();
    EXPECT_EQ(At(bmp, 2, 2), 0xFFFF0000u); // DIP (1,1): top-left source pixel
    EXPECT_EQ(At(bmp, 12, 2), 0xFF00FF00u);
    EXPECT_EQ(At(bmp, 2, 12), 0xFF0000FFu);
    EXPECT_EQ(At(bmp, 12, 12), 0x80000000u); // premultiplied transparent black stays as it is
    EXPECT_EQ(At(bmp, 35, 35), 0xFFFFFFFFu);
    EXPECT_EQ(Alpha(At(bmp, 25, 25)), 0);
    EXPECT_FALSE(rt.CreateCompatibleRenderTarget({20000, 10}));
}

// An opaque source with a different value in every pixel, so that a band
// drawn twice, missed or shifted shows.
CBitmap EveryPixelDiffers(uint32_t nWidth, uint32_t nHeight)
{
    CBitmap src = CBitmap::Create(nWidth, nHeight);
    if (!src) return src;
    uint32_t* p = src.Pixels();
    for (uint32_t i = 0; i < nWidth * nHeight; ++i)
        p[i] = 0xFF000000u | (i * 2654435761u >> 8);
    src.MarkDirty();
    return src;
}

// The same with every alpha from 0 to 255 (premultiplied).
CBitmap EveryPixelDiffersTranslucent(uint32_t nWidth, uint32_t nHeight)
{
    CBitmap src = EveryPixelDiffers(nWidth, nHeight);
    if (!src) return src;
    for (uint32_t i = 0; i < nWidth * nHeight; ++i) {
        uint32_t& p = src.Pixels()[i];
        const uint32_t a = (i * 40503u >> 4) & 0xFF;
        auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
        p = a << 24 | mul(p >> 16 & 0xFF) << 16 | mul(p >> 8 & 0xFF) << 8 | mul(p & 0xFF);
    }
    src.MarkDirty();
    return src;
}

TEST(RenderTarget, BitmapsDrawnInBandsForAnUploadWaitAreTheSamePixels)
{
    const CBitmap src = EveryPixelDiffers(700, 500);
    ASSERT_TRUE(src);
    struct Case {
        const char* pszName;
        float fPixelsPerDip;
        RectF dst;
        float fOpacity;
        Matrix3x2F transform;
        bool bClip;
        bool bBands; // drawn pixel for pixel: in bands
    };
    const RectF rcWhole{0, 0, 700, 500};
    const Case aCases[] = {
        {"whole, in place", 1.f, rcWhole, 1.f, Matrix3x2F::Identity(), false, true},
        {"moved by whole pixels, half opaque, clipped", 1.f, rcWhole, 0.5f, Matrix3x2F::Translation(13, 61), true,
         true},
        {"scaled, fractional edges", 1.f, {10.3f, 7.6f, 650.2f, 590.9f}, 1.f, Matrix3x2F::Identity(), false, false},
        {"moved by part of a pixel", 1.f, rcWhole, 1.f, Matrix3x2F::Translation(0.5f, 3), false, false},
        {"rotated", 1.f, {50, 50, 600, 500}, 1.f, Matrix3x2F::Rotation(7.f, {360, 300}), false, false},
        {"two pixels per DIP", 2.f, {3.5f, 0, 353.5f, 250}, 1.f, Matrix3x2F::Identity(), true, true},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        CBitmap plain = CBitmap::Create(720, 600, c.fPixelsPerDip);
        CBitmap banded = CBitmap::Create(720, 600, c.fPixelsPerDip);
        int nWaits = 0;
        for (CBitmap* pOut : {&plain, &banded}) {
            CRenderTarget rt(*pOut);
            if (pOut == &banded) rt.SetUploadWait([&nWaits] { ++nWaits; });
            rt.BeginDraw();
            rt.Clear(ColorFromRGB(20, 40, 60));
            rt.SetTransform(c.transform);
            if (c.bClip) rt.PushAxisAlignedClip({33.5f, 21.25f, 700.75f, 577.5f});
            rt.DrawBitmap(src, &c.dst, c.fOpacity, Interpolation::Linear);
            if (c.bClip) rt.PopAxisAlignedClip();
            rt.EndDraw();
        }
        EXPECT_EQ(nWaits > 0, c.bBands);
        EXPECT_EQ(std::memcmp(plain.Pixels(), banded.Pixels(), 720u * 600u * 4u), 0);
    }
}

// A bitmap scaled with a linear sample over a million whole pixels or more
// (at full opacity, copied in or laid over), or copied pixel for pixel over five
// million or more, is painted in bands of rows on the parallel team: the
// pixels are those one thread gives, for any place, scale and clip of
// rectangles.
TEST(RenderTarget, BitmapsPaintedInBandsOnTheTeamAreTheSamePixels)
{
    constexpr uint32_t W = 2600, H = 2000; // 5.2 million pixels
    const CBitmap translucent = EveryPixelDiffersTranslucent(650, 325);
    ASSERT_TRUE(translucent);
    const CBitmap opaque = EveryPixelDiffers(650, 325);
    const CBitmap odd = EveryPixelDiffers(700, 350);
    const CBitmap large = EveryPixelDiffers(2600, 2000);
    ASSERT_TRUE(opaque && odd && large);
    struct Case {
        const char* pszName;
        const CBitmap* pSource;
        RectF dst;
        float fOpacity;
        Interpolation interpolation;
        CompositeMode mode;
        int nClip; // 0 none, 1 two rectangles, 2 a circle
        bool bBands;
    };
    const Case aCases[] = {
        {"scaled up, over", &translucent, {0, 120, 2600, 1420}, 1.f, Interpolation::Linear, CompositeMode::SourceOver, 0,
         true},
        {"fractional edges: one paint", &translucent, {13.5f, 7.25f, 2613.5f, 1307.25f}, 1.f,
         Interpolation::Linear, CompositeMode::SourceOver, 0, false},
        {"half opaque: one paint", &translucent, {0, 120, 2600, 1420}, 0.5f, Interpolation::Linear,
         CompositeMode::SourceOver, 0, false},
        {"copied in", &opaque, {0, 120, 2600, 1420}, 1.f, Interpolation::Linear, CompositeMode::SourceCopy, 0, true},
        {"two clip rectangles", &translucent, {0, 0, 2600, 1300}, 1.f, Interpolation::Linear,
         CompositeMode::SourceOver, 1, true},
        {"a round clip: one paint", &translucent, {0, 0, 2600, 1300}, 1.f, Interpolation::Linear,
         CompositeMode::SourceOver, 2, false},
        {"a scale not exact in 65536ths", &odd, {2, 121, 2598, 1419}, 1.f, Interpolation::Linear,
         CompositeMode::SourceOver, 0, true},
        {"pixel for pixel", &large, {0, 0, 2600, 2000}, 1.f, Interpolation::NearestNeighbor,
         CompositeMode::SourceOver, 0, true},
        {"pixel for pixel, under five million", &large, {0, 0, 2600, 1900}, 1.f, Interpolation::NearestNeighbor,
         CompositeMode::SourceOver, 0, false},
        {"scaled nearest: one paint", &translucent, {0, 120, 2600, 1420}, 1.f, Interpolation::NearestNeighbor,
         CompositeMode::SourceOver, 0, false},
        {"scaled, under a million pixels", &translucent, {0, 0, 1300, 650}, 1.f, Interpolation::Linear,
         CompositeMode::SourceOver, 0, false},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        CBitmap one = CBitmap::Create(W, H), team = CBitmap::Create(W, H);
        ASSERT_TRUE(one && team);
        for (CBitmap* pOut : {&one, &team}) {
            SetParallelThreadCap(pOut == &one ? 1 : 2);
            cairo_t* cr = cairo_create(pOut->GetSurface());
            cairo_set_source_rgb(cr, 0.1, 0.3, 0.5);
            cairo_paint(cr);
            if (c.nClip == 1) {
                cairo_rectangle(cr, 100, 50, 1200, 700);
                cairo_rectangle(cr, 900, 1300, 1500, 600);
                cairo_clip(cr);
            } else if (c.nClip == 2) {
                cairo_arc(cr, 1300, 1000, 900, 0, 2 * M_PI);
                cairo_clip(cr);
            }
            const long nBefore = BandedBitmapPaints();
            {
                CRenderTarget rt(cr, {static_cast<float>(W), static_cast<float>(H)});
                rt.BeginDraw();
                rt.DrawBitmap(*c.pSource, &c.dst, c.fOpacity, c.interpolation, nullptr, c.mode);
                rt.EndDraw();
            }
            const long nBanded = BandedBitmapPaints() - nBefore;
            cairo_destroy(cr);
            pOut->MarkDirty();
            EXPECT_EQ(nBanded, pOut == &team && c.bBands ? 1L : 0L);
        }
        SetParallelThreadCap(0);
        EXPECT_EQ(std::memcmp(one.Pixels(), team.Pixels(), size_t(W) * H * 4u), 0);
    }
}

// Our own linear sample gives Cairo's pixels but where Cairo's transform,
// rounded to 65536ths of a pixel, puts a sample on the other side of a
// 128th: a few levels at most (on a picture of noise, where a neighbour
// differs by up to 255), none for the whole map scaled to a 4K window.
TEST(RenderTarget, OurLinearSampleIsCairosButForTheTransformsRounding)
{
    const CBitmap translucent = EveryPixelDiffersTranslucent(2700, 1350);
    ASSERT_TRUE(translucent);
    const CBitmap opaque = EveryPixelDiffers(2700, 1350);
    const CBitmap small = EveryPixelDiffers(400, 200);
    ASSERT_TRUE(opaque && small);
    struct Case {
        const char* pszName;
        const CBitmap* pSource;
        RectF src, dst;
        CompositeMode mode;
        int nTolerance;
    } aCases[] = {
        {"the 4K map over", &translucent, {0, 0, 2700, 1350}, {2, 121, 3838, 2039}, CompositeMode::SourceOver, 0},
        {"the 4K map copied in", &opaque, {0, 0, 2700, 1350}, {2, 121, 3838, 2039}, CompositeMode::SourceCopy, 0},
        {"scaled down", &translucent, {0, 0, 2700, 1350}, {5, 3, 1905, 953}, CompositeMode::SourceOver, 4},
        {"a part, zoomed", &opaque, {1000.25f, 300.5f, 1700.75f, 650.125f}, {0, 40, 3000, 1540},
         CompositeMode::SourceCopy, 4},
        {"small, scaled up four times, beyond its edges", &small, {0, 0, 400, 200}, {-30, -20, 1630, 830},
         CompositeMode::SourceCopy, 4},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        constexpr uint32_t W = 3840, H = 2160;
        CBitmap ours = CBitmap::Create(W, H), cairos = CBitmap::Create(W, H);
        ASSERT_TRUE(ours && cairos);
        const long nBefore = BandedBitmapPaints();
        SetParallelThreadCap(2);
        for (CBitmap* pOut : {&ours, &cairos}) {
            CRenderTarget rt(*pOut);
            rt.BeginDraw();
            rt.Clear(ColorFromRGB(20, 90, 160));
            if (pOut == &ours) {
                rt.DrawBitmap(*c.pSource, &c.dst, 1.f, Interpolation::Linear, &c.src, c.mode);
            } else {
                // The same paint through Cairo alone: at half opacity less
                // than one level from opaque it is not ours to sample.
                rt.DrawBitmap(*c.pSource, &c.dst, 1.f - 1e-7f, Interpolation::Linear, &c.src, c.mode);
            }
            rt.EndDraw();
        }
        SetParallelThreadCap(0);
        EXPECT_EQ(BandedBitmapPaints() - nBefore, 1L);
        const BitmapDifference d = CompareBitmaps(ours, cairos, c.nTolerance);
        EXPECT_EQ(d.nPixelsOverTolerance, 0u) << "max channel difference " << d.nMaxChannelDiff;
    }
}

TEST(RenderTarget, BandsCoverOnlyTheRectanglesOfTheClip)
{
    // A paint of two small parts far apart (a window's damaged region)
    // sends those parts: no wait between bands, where the box round them
    // would take several; the pixels are those of one plain paint.
    const CBitmap src = EveryPixelDiffers(1600, 900);
    ASSERT_TRUE(src);
    struct Case {
        const char* pszName;
        std::vector<cairo_rectangle_t> aClip;
        int nWaits;
    } aCases[] = {
        {"two corners", {{10, 10, 200, 60}, {1300, 800, 250, 80}}, 0},
        {"a large part and a small one", {{0, 0, 1600, 300}, {1300, 800, 250, 80}}, 3},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        CBitmap plain = CBitmap::Create(1600, 900), banded = CBitmap::Create(1600, 900);
        int nWaits = 0;
        for (CBitmap* pOut : {&plain, &banded}) {
            cairo_t* cr = cairo_create(pOut->GetSurface());
            for (const cairo_rectangle_t& rc : c.aClip)
                cairo_rectangle(cr, rc.x, rc.y, rc.width, rc.height);
            cairo_clip(cr);
            {
                CRenderTarget rt(cr, {1600, 900});
                if (pOut == &banded) rt.SetUploadWait([&nWaits] { ++nWaits; });
                rt.BeginDraw();
                rt.DrawBitmap(src);
                rt.EndDraw();
            }
            cairo_destroy(cr);
            pOut->MarkDirty();
        }
        EXPECT_EQ(nWaits, c.nWaits);
        EXPECT_EQ(std::memcmp(plain.Pixels(), banded.Pixels(), 1600u * 900u * 4u), 0);
    }
}

TEST(Text, FamilyCheckSeesOnlyRealFamilies)
{
    EXPECT_TRUE(FontFamilyExists("DejaVu Sans"));
    EXPECT_TRUE(FontFamilyExists("dejavu sans"));
    EXPECT_FALSE(FontFamilyExists("Consolas Missing Family"));
    EXPECT_FALSE(FontFamilyExists(""));
    // The heading box's position indicator needs a font that has it (FreeSerif).
    CTextFormat fmt("DejaVu Sans Mono", 20.f, 400, FontStyle::Normal, 5, "monospace");
    EXPECT_EQ(CTextLayout("\u2316359\u00b0", fmt, 1000.f, 5000.f).GetUnknownGlyphCount(), 0);
    EXPECT_EQ(CTextLayout("\U000F0001", fmt, 1000.f, 5000.f).GetUnknownGlyphCount(), 1);
}

// A family list with no installed family resolves to the family its text is
// drawn with: for the clock's list, a monospace one.
TEST(Text, FamilyListResolvesToTheInstalledFamily)
{
    EXPECT_EQ(MatchFontFamily("Missing Family, DejaVu Sans"), "DejaVu Sans");
    const std::string strClock = MatchFontFamily("Consolas,Lucida console,Courier New");
    ASSERT_FALSE(strClock.empty());
    EXPECT_TRUE(FontFamilyExists(strClock)) << strClock;
    if (!FontFamilyExists("Consolas")) {
        EXPECT_NE(strClock, "Consolas");
    }
    // Both the family found and the list as text is drawn with it are monospace.
    for (const std::string& strFamilies : {strClock, std::string("Consolas,Lucida console,Courier New")}) {
        CTextFormat fmt(strFamilies, 20.f);
        EXPECT_FLOAT_EQ(CTextLayout("iiii", fmt, 1000.f, 5000.f).GetMetrics().width,
                        CTextLayout("MMMM", fmt, 1000.f, 5000.f).GetMetrics().width)
            << strFamilies << " is not drawn monospace";
    }
}

// Bounding box of the drawn pixels, for comparing with the overhangs.
RectF InkBox(const CBitmap& bmp)
{
    const SizeU s = bmp.GetPixelSize();
    int l = int(s.width), t = int(s.height), r = -1, b = -1;
    for (int y = 0; y < int(s.height); ++y)
        for (int x = 0; x < int(s.width); ++x)
            if (Alpha(At(bmp, x, y)) > 0) {
                l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
            }
    return {float(l), float(t), float(r + 1), float(b + 1)};
}

TEST(Text, MetricsAndOverhangsFollowDirectWrite)
{
    CTextFormat fmt("DejaVu Sans Mono", 40.f, 400, FontStyle::Normal, 5, "monospace");
    CTextLayout plain("88", fmt, 1000.f, 5000.f);
    CTextLayout trailing("88  ", fmt, 1000.f, 5000.f);
    const TextMetrics m = plain.GetMetrics(), mt = trailing.GetMetrics();
    EXPECT_EQ(m.lineCount, 1u);
    EXPECT_FLOAT_EQ(m.layoutWidth, 1000.f);
    EXPECT_FLOAT_EQ(m.top, 0.f);
    // DejaVu Sans Mono advances 1233/2048 em per character.
    EXPECT_NEAR(m.width, 2 * 40.f * 1233.f / 2048.f, 0.05f);
    EXPECT_NEAR(mt.width, m.width, 0.01f);
    EXPECT_NEAR(mt.widthIncludingTrailingWhitespace, 2 * m.width, 0.05f);
    // Line height from the font's ascent and descent: (1901 + 483) / 2048 em.
    EXPECT_NEAR(m.height, 40.f * 2384.f / 2048.f, 0.01f);

    // The overhangs describe the ink: compare with the pixels drawn.
    const OverhangMetrics o = plain.GetOverhangMetrics();
    EXPECT_LT(o.bottom, -4900.f);
    EXPECT_LT(o.right, -900.f);
    CBitmap bmp = CBitmap::Create(200, 100);
    CRenderTarget rt(bmp);
    rt.DrawTextLayout({10, 10}, plain, CSolidColorBrush(ColorFromRGB(255, 255, 255)));
    rt.EndDraw();
    const RectF ink = InkBox(bmp);
    EXPECT_NEAR(ink.left, 10.f - o.left, 1.f);
    EXPECT_NEAR(ink.top, 10.f - o.top, 1.f);
    EXPECT_NEAR(ink.right, 10.f + 1000.f + o.right, 1.f);
    EXPECT_NEAR(ink.bottom, 10.f + 5000.f + o.bottom, 1.f);

    // Paragraph alignment Center centres the lines vertically in the box,
    // text alignment Center horizontally.
    CTextFormat centred = fmt;
    centred.SetParagraphAlignment(ParagraphAlignment::Center);
    centred.SetTextAlignment(TextAlignment::Center);
    centred.SetWordWrapping(WordWrapping::NoWrap);
    CTextLayout box("88", centred, 300.f, 200.f);
    const TextMetrics mc = box.GetMetrics();
    EXPECT_NEAR(mc.top, (200.f - mc.height) / 2.f, 0.01f);
    EXPECT_NEAR(mc.left, (300.f - mc.width) / 2.f, 0.05f);
    EXPECT_NEAR(box.GetOverhangMetrics().top, o.top - mc.top, 0.01f);

    // Wrapping breaks at the box width; without it the text stays on one line.
    CTextLayout wrapped("88 88 88", fmt, 80.f, 5000.f);
    EXPECT_EQ(wrapped.GetMetrics().lineCount, 3u);
    CTextFormat noWrap = fmt;
    noWrap.SetWordWrapping(WordWrapping::NoWrap);
    CTextLayout single("88 88 88", noWrap, 80.f, 5000.f);
    EXPECT_EQ(single.GetMetrics().lineCount, 1u);
}

} // namespace
