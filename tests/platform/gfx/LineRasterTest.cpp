// The thin-line rasteriser against Cairo's stroke of the same polylines, and
// its clipping and bad input.
#include "platform/gfx/LineRaster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/gfx/Gfx.h"

namespace {

using namespace gfx;

// A background with colour in every channel, so that blending shows.
CBitmap Background(int w, int h, bool bOpaque)
{
    CBitmap bmp = CBitmap::Create(static_cast<uint32_t>(w), static_cast<uint32_t>(h));
    if (!bOpaque) return bmp;
    uint32_t* p = bmp.Pixels();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[y * w + x] = 0xFF000000u | static_cast<uint32_t>((x * 5) % 256) << 16 |
                           static_cast<uint32_t>((y * 7) % 256) << 8 | 0x40u;
    bmp.MarkDirty();
    return bmp;
}

struct PolylineCase {
    const char* pszName;
    std::vector<PointF> pts;
};

std::vector<PolylineCase> Cases()
{
    std::vector<PolylineCase> cases = {
        {"horizontal", {{3.0f, 10.0f}, {90.0f, 10.0f}}},
        {"horizontal off the grid", {{3.3f, 10.37f}, {90.6f, 10.37f}}},
        {"vertical", {{20.25f, 2.0f}, {20.25f, 58.0f}}},
        {"shallow", {{2.0f, 5.5f}, {97.0f, 21.2f}}},
        {"diagonal", {{5.0f, 3.0f}, {60.0f, 58.0f}}},
        {"steep upwards", {{70.0f, 58.0f}, {80.3f, 1.7f}}},
        {"right angle", {{10.0f, 10.0f}, {70.0f, 10.0f}, {70.0f, 50.0f}}},
        {"zig-zag", {{5.0f, 40.0f}, {25.0f, 15.0f}, {45.0f, 40.0f}, {65.0f, 15.0f}, {85.0f, 40.0f}}},
        {"sharp turn (bevel)", {{10.0f, 30.0f}, {80.0f, 30.0f}, {12.0f, 56.0f}}},
        {"short pieces", {{10.0f, 30.0f}, {10.8f, 30.2f}, {11.5f, 30.5f}, {40.0f, 31.0f}}},
    };
    // A terminator-like curve, one point per column, then simplified as the
    // greylines are.
    PolylineCase curve{"curve", {}};
    for (int x = 0; x <= 100; ++x)
        curve.pts.push_back({static_cast<float>(x), 30.0f + 22.0f * std::sin(static_cast<float>(x) * 0.07f)});
    cases.push_back(curve);
    PolylineCase steep{"steep curve", {}};
    for (int x = 0; x <= 100; ++x)
        steep.pts.push_back({static_cast<float>(x), 30.0f + 28.0f * std::tanh((static_cast<float>(x) - 50.0f) * 0.4f)});
    cases.push_back(steep);
    return cases;
}

// Cairo's stroke of a polyline with a solid brush, straight colour from the
// premultiplied one.
void CairoStroke(CBitmap& bmp, const std::vector<PointF>& pts, float fWidth, uint32_t nColour)
{
    CRenderTarget rt(bmp);
    rt.BeginDraw();
    const float a = static_cast<float>(nColour >> 24);
    CSolidColorBrush brush(ColorF{static_cast<float>((nColour >> 16) & 0xFF) / a,
                                  static_cast<float>((nColour >> 8) & 0xFF) / a, static_cast<float>(nColour & 0xFF) / a,
                                  a / 255.0f});
    rt.DrawPolyline(pts.data(), pts.size(), brush, fWidth);
    rt.EndDraw();
}

const uint32_t kYellowHalf = PremultipliedPixel(ColorFromRGB(255, 255, 0, 128));
const uint32_t kWhite = PremultipliedPixel(ColorFromRGB(255, 255, 255));

// Every pixel within 16 of Cairo's (whose scan converter samples 15 rows a
// pixel, so shallow edges differ from the exact area by up to 1/30), on a
// transparent and on a coloured background, for the widths of map lines.
TEST(LineRaster, MatchesCairoStrokes)
{
    const int W = 100, H = 60;
    CLineRaster raster;
    for (const PolylineCase& c : Cases()) {
        for (float fWidth : {0.5f, 1.0f, 1.5f, 3.0f}) {
            for (uint32_t nColour : {kYellowHalf, kWhite}) {
                for (bool bOpaque : {false, true}) {
                    CBitmap expected = Background(W, H, bOpaque);
                    CairoStroke(expected, c.pts, fWidth, nColour);
                    CBitmap actual = Background(W, H, bOpaque);
                    raster.DrawPolyline(PixelsOf(actual), c.pts.data(), c.pts.size(), fWidth, nColour, {0, 0, W, H});
                    actual.MarkDirty();
                    const BitmapDifference d = CompareBitmaps(actual, expected, 16);
                    EXPECT_EQ(d.nPixelsOverTolerance, 0u)
                        << c.pszName << ", width " << fWidth << ", colour " << std::hex << nColour << std::dec
                        << (bOpaque ? " on colour" : " on transparent") << ": max channel difference "
                        << d.nMaxChannelDiff;
                }
            }
        }
    }
}

// Where a polyline folds back within its own width the overlapping part is
// counted twice (Cairo takes the union): stronger, but still drawn only
// inside the clip and never beyond the colour.
TEST(LineRaster, FoldsBackOnItselfWithinTheColour)
{
    const int W = 100, H = 60;
    const std::vector<PointF> pts = {{10.0f, 30.0f}, {80.0f, 30.0f}, {12.0f, 31.0f}};
    CBitmap actual = Background(W, H, false);
    CLineRaster raster;
    raster.DrawPolyline(PixelsOf(actual), pts.data(), pts.size(), 1.5f, kYellowHalf, {0, 0, W, H});
    CBitmap expected = Background(W, H, false);
    CairoStroke(expected, pts, 1.5f, kYellowHalf);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const uint32_t a = actual.Pixels()[y * W + x] >> 24, e = expected.Pixels()[y * W + x] >> 24;
            ASSERT_LE(a, kYellowHalf >> 24) << x << "," << y;
            ASSERT_GE(a + 16, e) << x << "," << y;
            if (x < 9 || x > 82 || y < 28 || y > 32) {
                ASSERT_EQ(a, 0u) << x << "," << y;
            }
        }
}

// Nothing is written outside the clip rectangle or the buffer, whatever the
// coordinates; points that are not finite split the line.
TEST(LineRaster, ClipsAndSkipsBadPoints)
{
    const int W = 40, H = 30;
    CLineRaster raster;
    CBitmap bmp = Background(W, H, false);
    const float fNaN = std::numeric_limits<float>::quiet_NaN();
    const float fInf = std::numeric_limits<float>::infinity();
    const std::vector<PointF> pts = {{-1.0e6f, 15.0f},   {1.0e6f, 15.5f}, {fNaN, 3.0f},  {5.0f, -100.0f},
                                     {5.0f, 100.0f},     {fInf, 0.0f},    {30.0f, 2.0f}, {35.0f, 28.0f},
                                     {1.0e30f, 1.0e30f}, {-1.0e30f, 5.0f}};
    const PixelRect rcClip{3, 4, 33, 25};
    raster.DrawPolyline(PixelsOf(bmp), pts.data(), pts.size(), 2.0f, kWhite, rcClip);
    int nInside = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const uint32_t p = bmp.Pixels()[y * W + x];
            const bool bIn = x >= rcClip.left && x < rcClip.right && y >= rcClip.top && y < rcClip.bottom;
            if (!bIn) {
                EXPECT_EQ(p, 0u) << x << "," << y;
            }
            if (bIn && p != 0) ++nInside;
        }
    // The long horizontal line across the clip, the vertical one at x = 5 and
    // the diagonal piece between two bad points are all there.
    EXPECT_EQ(bmp.Pixels()[15 * W + 20] >> 24, 255u);
    EXPECT_GT(bmp.Pixels()[10 * W + 5] >> 24, 100u);
    EXPECT_GT(bmp.Pixels()[15 * W + 32] >> 24, 0u);
    EXPECT_GT(nInside, 30 + 20);
    // A buffer or a width that cannot be drawn is left alone.
    raster.DrawPolyline({}, pts.data(), pts.size(), 2.0f, kWhite, rcClip);
    raster.DrawPolyline(PixelsOf(bmp), pts.data(), pts.size(), fNaN, kWhite, rcClip);
}

// On a render target the same call draws through the raster when the pixels
// are at hand and through Cairo when a clip or a transform is in force: the
// two pictures agree, at any pixels per DIP.
TEST(LineRaster, RenderTargetPathsAgree)
{
    const std::vector<PointF> pts = {{2.0f, 20.0f}, {30.0f, 8.0f}, {55.0f, 25.0f}, {79.0f, 3.0f}};
    CSolidColorBrush brush(ColorFromRGB(255, 255, 0, 128));
    for (float fPixelsPerDip : {1.0f, 2.0f}) {
        CBitmap direct = CBitmap::Create(160, 60, fPixelsPerDip);
        CBitmap stroked = CBitmap::Create(160, 60, fPixelsPerDip);
        CLineRaster raster;
        const RectF rcClip{5.0f, 4.0f, 70.0f, 28.0f};
        {
            CRenderTarget rt(direct);
            rt.BeginDraw();
            EXPECT_TRUE(rt.GetPixels().pPixels);
            DrawThinPolyline(rt, raster, pts.data(), pts.size(), brush, 1.5f, rcClip);
            rt.EndDraw();
        }
        {
            CRenderTarget rt(stroked);
            rt.BeginDraw();
            rt.PushAxisAlignedClip({0.0f, 0.0f, 80.0f, 30.0f});
            EXPECT_FALSE(rt.GetPixels().pPixels);
            DrawThinPolyline(rt, raster, pts.data(), pts.size(), brush, 1.5f, rcClip);
            rt.PopAxisAlignedClip();
            rt.EndDraw();
        }
        const BitmapDifference d = CompareBitmaps(direct, stroked, 16);
        EXPECT_EQ(d.nPixelsOverTolerance, 0u) << fPixelsPerDip << ": max channel difference " << d.nMaxChannelDiff;
        // (10, 16.57) lies on the first segment, inside the clip.
        EXPECT_NE(direct.Pixels()[static_cast<int>(16.57f * fPixelsPerDip) * direct.GetPixelSize().width +
                                  static_cast<int>(10 * fPixelsPerDip)] >>
                      24,
                  0u);
    }
}

// Lines drawn on a transparent layer: blending only the runs the raster
// reports gives the frame that drawing the whole layer gives, and clearing
// them leaves the layer empty.
TEST(LineRaster, DrawnSpansCarryTheWholeLayer)
{
    const int W = 100, H = 60;
    CLineRaster raster;
    CBitmap layer = CBitmap::Create(W, H);
    std::vector<PixelSpan> aSpans;
    for (const PolylineCase& c : Cases()) {
        raster.DrawPolyline(PixelsOf(layer), c.pts.data(), c.pts.size(), 1.5f, kYellowHalf, {0, 0, W, H});
        aSpans.insert(aSpans.end(), raster.GetDrawnSpans().begin(), raster.GetDrawnSpans().end());
    }
    layer.MarkDirty();
    MergeSpans(aSpans);
    for (size_t i = 1; i < aSpans.size(); ++i)
        ASSERT_TRUE(aSpans[i - 1].y < aSpans[i].y || aSpans[i - 1].x1 < aSpans[i].x0) << i;
    CBitmap whole = Background(W, H, true);
    {
        CRenderTarget rt(whole);
        rt.BeginDraw();
        rt.DrawBitmap(layer, nullptr, 1.0f, Interpolation::NearestNeighbor);
        rt.EndDraw();
    }
    CBitmap sparse = Background(W, H, true);
    BlendSpans(PixelsOf(sparse), PixelsOf(layer), aSpans);
    sparse.MarkDirty();
    EXPECT_EQ(CompareBitmaps(whole, sparse, 0).nPixelsOverTolerance, 0u);
    ClearSpans(PixelsOf(layer), aSpans);
    layer.MarkDirty();
    EXPECT_EQ(CompareBitmaps(layer, CBitmap::Create(W, H), 0).nPixelsOverTolerance, 0u);
}

// Lines kept as runs instead of drawn into a layer: composed one after
// another (thin and bold, two colours, overlapping, clipped) and blended onto
// a background, the very pixels that drawing them into a cleared layer and
// drawing the layer over the background give; on a transparent background
// the composed layer is that layer. The composed runs are merged, in row
// order, and blending them twice over the same frame is the same as
// blending the layer twice.
TEST(LineRaster, SpanLayerIsTheLayerOfItsLines)
{
    const int W = 100, H = 60;
    const PixelRect rcClip{4, 2, 93, 57};
    const uint32_t kRedQuarter = PremultipliedPixel(ColorFromRGB(255, 0, 0, 64));
    CLineRaster raster;
    CBitmap layer = CBitmap::Create(W, H);
    SpanLayer lines, composed;
    for (const PolylineCase& c : Cases())
        for (const auto& [fWidth, nColour] : {std::pair{0.5f, kYellowHalf}, std::pair{1.5f, kRedQuarter}}) {
            raster.DrawPolyline(PixelsOf(layer), c.pts.data(), c.pts.size(), fWidth, nColour, rcClip);
            raster.DrawPolyline(lines, W, H, c.pts.data(), c.pts.size(), fWidth, nColour, rcClip);
        }
    layer.MarkDirty();
    ComposeSpanLayer(lines, composed);
    ASSERT_FALSE(composed.aRuns.empty());
    for (size_t i = 1; i < composed.aRuns.size(); ++i) {
        const PixelRun& a = composed.aRuns[i - 1];
        const PixelRun& b = composed.aRuns[i];
        ASSERT_TRUE(a.y < b.y || (a.y == b.y && a.x1 < b.x0)) << i;
    }
    for (const bool bOpaque : {true, false}) {
        CBitmap whole = Background(W, H, bOpaque);
        CBitmap sparse = Background(W, H, bOpaque);
        for (int nTimes = 0; nTimes < 2; ++nTimes) {
            {
                CRenderTarget rt(whole);
                rt.BeginDraw();
                rt.DrawBitmap(layer, nullptr, 1.0f, Interpolation::NearestNeighbor);
                rt.EndDraw();
            }
            BlendSpanLayer(PixelsOf(sparse), composed);
            sparse.MarkDirty();
            EXPECT_EQ(CompareBitmaps(whole, sparse, 0).nPixelsOverTolerance, 0u) << bOpaque << " " << nTimes;
        }
    }
    CBitmap alone = CBitmap::Create(W, H);
    BlendSpanLayer(PixelsOf(alone), composed);
    alone.MarkDirty();
    EXPECT_EQ(CompareBitmaps(alone, layer, 0).nPixelsOverTolerance, 0u);
    // Nothing in: nothing out; a layer larger than the target is cut to it.
    ComposeSpanLayer(SpanLayer{}, composed);
    EXPECT_TRUE(composed.aRuns.empty() && composed.anPixels.empty());
    CBitmap small = CBitmap::Create(W / 2, H / 2);
    ComposeSpanLayer(lines, composed);
    BlendSpanLayer(PixelsOf(small), composed);
    for (int y = 0; y < H / 2; ++y)
        for (int x = 0; x < W / 2; ++x)
            ASSERT_EQ(small.Pixels()[y * (W / 2) + x], layer.Pixels()[y * W + x]) << x << "," << y;
}

// Merging gives the runs that sorting by row and start and joining what
// overlaps or touches gives: lines in row order one after another, rows with
// many runs, empty runs, rows far apart and negative rows.
TEST(LineRaster, MergedRunsMatchSortAndJoin)
{
    auto plain = [](std::vector<PixelSpan> a) {
        std::sort(a.begin(), a.end(),
                  [](const PixelSpan& p, const PixelSpan& q) { return p.y != q.y ? p.y < q.y : p.x0 < q.x0; });
        std::vector<PixelSpan> out;
        for (const PixelSpan& s : a) {
            if (s.x1 <= s.x0) continue;
            if (!out.empty() && out.back().y == s.y && s.x0 <= out.back().x1)
                out.back().x1 = std::max(out.back().x1, s.x1);
            else
                out.push_back(s);
        }
        return out;
    };
    uint32_t nSeed = 12345;
    auto next = [&](int n) {
        nSeed = nSeed * 1664525u + 1013904223u;
        return static_cast<int>((nSeed >> 8) % static_cast<uint32_t>(n));
    };
    struct Case {
        const char* pszName;
        int nLines, nRows, nPerRow, yFirst, nRowStep;
    } cases[] = {
        {"lines in row order", 10, 500, 2, 0, 1},
        {"crowded rows", 3, 20, 60, -5, 1},
        {"rows far apart", 4, 50, 1, -1000000, 40000},
        {"one run", 1, 1, 1, 7, 1},
    };
    for (const Case& c : cases) {
        std::vector<PixelSpan> a;
        for (int l = 0; l < c.nLines; ++l)
            for (int r = 0; r < c.nRows; ++r)
                for (int k = 0; k < c.nPerRow; ++k) {
                    const int x0 = next(300) - 20;
                    a.push_back({c.yFirst + r * c.nRowStep, x0, x0 + next(12) - 1}); // some empty
                }
        const std::vector<PixelSpan> expected = plain(a);
        MergeSpans(a);
        ASSERT_EQ(a.size(), expected.size()) << c.pszName;
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].y, expected[i].y) << c.pszName << " " << i;
            EXPECT_EQ(a[i].x0, expected[i].x0) << c.pszName << " " << i;
            EXPECT_EQ(a[i].x1, expected[i].x1) << c.pszName << " " << i;
        }
    }
    std::vector<PixelSpan> none;
    MergeSpans(none);
    EXPECT_TRUE(none.empty());
}

} // namespace
