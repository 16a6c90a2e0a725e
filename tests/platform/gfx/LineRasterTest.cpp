// The thin-line rasteriser against Cairo's stroke of the same polylines, and
// its clipping and bad input.
#include "platform/gfx/LineRaster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "platform/gfx/Gfx.h"
#include "platform/gfx/PixelOver.h"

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

// Short dashes at every angle (a dashed ground track's pieces, one stroke
// with points that are not finite between them), some upright, some level,
// some running up and some down, cut by a clip on all four sides: within the
// clip every pixel within 16 of Cairo's strokes of the same dashes, outside
// it nothing; drawn as runs of a span layer, the same pixels as drawn
// straight into the buffer.
TEST(LineRaster, DashesMatchCairoWithinTheClip)
{
    const int W = 100, H = 60;
    const PixelRect rcClip{6, 5, 91, 53}; // cutting dashes on all four sides
    const float fNaN = std::numeric_limits<float>::quiet_NaN();
    std::vector<std::vector<PointF>> aDashes;
    std::vector<PointF> stroke;
    int k = 0;
    // Far enough apart not to overlap (where they would, the raster adds
    // them up as for any one stroke, Cairo takes their union).
    for (float y = 2.3f; y < 60.0f; y += 8.3f)
        for (float x = 4.1f; x < 100.0f; x += 9.7f, ++k) {
            // Every 15 degrees with an odd one between, both ways round.
            const float fAngle = (k % 2 == 0 ? 15.0f * static_cast<float>(k % 24) : 7.0f + 11.0f * static_cast<float>(k))
                                 * 3.14159265f / 180.0f;
            const float fLength = k % 3 == 0 ? 3.5f : 2.25f;
            const PointF a{x, y};
            const PointF b = k % 12 == 0 ? PointF{x, y + fLength}
                             : k % 12 == 6 ? PointF{x + fLength, y}
                                           : PointF{x + fLength * std::cos(fAngle), y + fLength * std::sin(fAngle)};
            aDashes.push_back({a, b});
            if (!stroke.empty()) stroke.push_back({fNaN, fNaN});
            stroke.push_back(a);
            stroke.push_back(b);
        }
    CLineRaster raster;
    for (float fWidth : {0.75f, 1.5f, 3.0f})
        for (bool bOpaque : {false, true}) {
            const CBitmap background = Background(W, H, bOpaque);
            CBitmap expected = Background(W, H, bOpaque);
            for (const std::vector<PointF>& dash : aDashes)
                CairoStroke(expected, dash, fWidth, kYellowHalf);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    if (x < rcClip.left || x >= rcClip.right || y < rcClip.top || y >= rcClip.bottom)
                        expected.Pixels()[y * W + x] = background.Pixels()[y * W + x];
            expected.MarkDirty();
            CBitmap direct = Background(W, H, bOpaque);
            raster.DrawPolyline(PixelsOf(direct), stroke.data(), stroke.size(), fWidth, kYellowHalf, rcClip);
            direct.MarkDirty();
            SpanLayer layer;
            raster.DrawPolyline(layer, W, H, stroke.data(), stroke.size(), fWidth, kYellowHalf, rcClip);
            for (size_t i = 1; i < layer.aRuns.size(); ++i)
                ASSERT_LE(layer.aRuns[i - 1].y, layer.aRuns[i].y) << i;
            CBitmap runs = Background(W, H, bOpaque);
            BlendSpanLayer(PixelsOf(runs), layer);
            runs.MarkDirty();
            const BitmapDifference d = CompareBitmaps(direct, expected, 16);
            EXPECT_EQ(d.nPixelsOverTolerance, 0u) << "width " << fWidth << (bOpaque ? " on colour" : " on transparent")
                                                  << ": max channel difference " << d.nMaxChannelDiff;
            EXPECT_EQ(CompareBitmaps(runs, direct, 0).nPixelsOverTolerance, 0u) << fWidth << " " << bOpaque;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    if (x < rcClip.left || x >= rcClip.right || y < rcClip.top || y >= rcClip.bottom) {
                        ASSERT_EQ(direct.Pixels()[y * W + x], background.Pixels()[y * W + x]) << x << "," << y;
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

} // namespace

// Random closed polygons like footprint fills (round outlines of many points,
// some reaching past the clip, some crossing themselves, some with points on
// the pixel grid and on pixel centres, some with sides along the axes only) filled by Cairo's aliased winding fill
// and by FillPolygonAliased over a coloured background: the same pixels.
TEST(PolygonFill, MatchesCairosAliasedWindingFill)
{
    constexpr int w = 160, h = 120;
    const PixelRect rcClip{7, 5, 150, 111};
    std::vector<PolygonEdge> aScratch;
    uint32_t nSeed = 12345u;
    auto next = [&] { return (nSeed = nSeed * 1664525u + 1013904223u) >> 8; };
    auto uniform = [&](float a, float b) { return a + (b - a) * static_cast<float>(next() % 100000u) / 100000.f; };
    int nDiffering = 0, nFilled = 0;
    for (int nCase = 0; nCase < 300; ++nCase) {
        std::vector<PointF> pts;
        const int nKind = nCase % 6;
        const float cx = uniform(-20.f, 180.f), cy = uniform(-20.f, 140.f);
        const float rx = uniform(2.f, 120.f), ry = uniform(2.f, 90.f);
        const int n = nKind == 3 ? 5 + static_cast<int>(next() % 7u) : 40 + static_cast<int>(next() % 1400u);
        for (int i = 0; i < n; ++i) {
            const float a = 2.f * 3.14159265f * static_cast<float>(i) / static_cast<float>(n);
            PointF pt{cx + rx * std::cos(a), cy + ry * std::sin(a)};
            if (nKind == 1) pt = {std::round(pt.x), std::round(pt.y)};               // on the pixel grid
            if (nKind == 2) pt = {std::round(pt.x) + 0.5f, std::round(pt.y) + 0.5f}; // on pixel centres
            if (nKind == 3) pt = {uniform(-30.f, 190.f), uniform(-30.f, 150.f)};     // a star crossing itself
            if (nKind == 4) pt.y = std::clamp(pt.y, 0.f, 119.f);                     // runs along the edge rows
            if (nKind == 5)
                pt = {i % 2 ? pts.back().x : uniform(-10.f, 170.f),
                      i % 2 ? uniform(-10.f, 130.f) : (i ? pts.back().y : cy)}; // sides along the axes
            pts.push_back(pt);
        }
        if (nKind == 5) pts.push_back({pts[0].x, pts.back().y});
        const int nGrey = nCase % 2 ? 255 : 128, nAlpha = 24 + 40 * (nCase % 6);
        const uint32_t nColour = PremultipliedPixel(ColorFromRGB(nGrey, nGrey, nGrey, nAlpha));
        CBitmap viaCairo = Background(w, h, true), viaFill = Background(w, h, true);
        {
            CRenderTarget rt(viaCairo);
            rt.BeginDraw();
            rt.PushAxisAlignedClip({7, 5, 150, 111});
            CPathGeometry g;
            g.SetFillMode(FillMode::Winding);
            g.BeginFigure(pts[0], FigureBegin::Filled);
            g.AddLines(pts.data() + 1, pts.size() - 1);
            g.EndFigure(FigureEnd::Closed);
            rt.SetAntialiasMode(AntialiasMode::Aliased);
            CSolidColorBrush brush(ColorFromRGB(nGrey, nGrey, nGrey, nAlpha));
            rt.FillGeometry(g, brush);
            rt.PopAxisAlignedClip();
            rt.EndDraw();
        }
        {
            CRenderTarget rt(viaFill);
            rt.BeginDraw();
            const PixelBuffer px = rt.GetPixels();
            ASSERT_NE(px.pPixels, nullptr);
            // Cairo fills a polygon with sides along the axes only in another
            // way: the caller is told to hand such a polygon to Cairo.
            const bool bFilled = FillPolygonAliased(px, pts.data(), pts.size(), nColour, rcClip, aScratch);
            if (nKind == 5) {
                EXPECT_FALSE(bFilled) << nCase;
            }
            if (!bFilled) {
                rt.EndDraw();
                continue;
            }
            rt.MarkPixelsDirty();
            rt.EndDraw();
        }
        ++nFilled;
        int nCaseDiff = 0;
        for (int i = 0; i < w * h; ++i)
            nCaseDiff += viaCairo.Pixels()[i] != viaFill.Pixels()[i];
        EXPECT_EQ(nCaseDiff, 0) << "case " << nCase << " kind " << nKind << " points " << pts.size();
        nDiffering += nCaseDiff != 0;
    }
    EXPECT_EQ(nDiffering, 0);
    EXPECT_GE(nFilled, 240); // all but the polygons along the axes (and the odd one squeezed flat)
}

TEST(PolygonFill, NothingForBadPointsOrOutsideTheClip)
{
    CBitmap bmp = Background(40, 30, true), before = Background(40, 30, true);
    std::vector<PolygonEdge> aScratch;
    CRenderTarget rt(bmp);
    rt.BeginDraw();
    const PixelBuffer px = rt.GetPixels();
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    const std::vector<PointF> bad{{1.f, 1.f}, {30.f, 2.f}, {kNaN, 20.f}, {2.f, 25.f}};
    const std::vector<PointF> huge{{1.f, 1.f}, {3.0e38f, 2.f}, {2.f, 25.f}};
    const std::vector<PointF> good{{1.f, 1.f}, {30.f, 2.f}, {2.f, 25.f}};
    EXPECT_TRUE(FillPolygonAliased(px, bad.data(), bad.size(), 0xFFFFFFFFu, {0, 0, 40, 30}, aScratch));
    EXPECT_TRUE(FillPolygonAliased(px, huge.data(), huge.size(), 0xFFFFFFFFu, {0, 0, 40, 30}, aScratch));
    FillPolygonAliased(px, good.data(), good.size(), 0xFFFFFFFFu, {35, 0, 40, 30}, aScratch); // clip misses it
    FillPolygonAliased(px, good.data(), good.size(), 0xFFFFFFFFu, {-100, -100, -50, -50}, aScratch);
    rt.EndDraw();
    EXPECT_TRUE(std::equal(bmp.Pixels(), bmp.Pixels() + 40 * 30, before.Pixels()));
}

// Lines and fills drawn band by band (the rows split anywhere, the columns
// clipped alike) give the pixels they give drawn whole: the bands can be
// drawn on threads of their own.
TEST(PolygonFill, BandsOfRowsDrawWhatTheWholeDraws)
{
    constexpr int w = 120, h = 90;
    const PixelRect rcClip{3, 2, 115, 88};
    std::vector<PointF> star, wave;
    for (int i = 0; i < 9; ++i) {
        const float a = 2.f * 3.14159265f * static_cast<float>(i) * 4.f / 9.f;
        star.push_back({60.f + 70.f * std::cos(a), 45.f + 50.f * std::sin(a)});
    }
    for (int x = -5; x <= 125; ++x)
        wave.push_back({static_cast<float>(x), 45.f + 40.f * std::sin(static_cast<float>(x) * 0.11f)});
    // Dashes (pieces of one segment between NaN points, as a dashed track
    // gives them) in every direction and length, some across the splits and
    // the clip's edges, and some of three points.
    std::vector<PointF> dashes;
    std::mt19937 rng(39);
    std::uniform_real_distribution<float> x(-4.f, 124.f), y(-4.f, 94.f), len(0.05f, 9.f), turn(0.f, 6.2831853f);
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    for (int i = 0; i < 400; ++i) {
        const PointF a{x(rng), y(rng)};
        const float l = len(rng), t = turn(rng);
        dashes.push_back(a);
        dashes.push_back({a.x + l * std::cos(t), a.y + l * std::sin(t)});
        if (i % 7 == 0) dashes.push_back({a.x + l * std::cos(t) + 2.f, a.y + l * std::sin(t) - 1.5f});
        dashes.push_back({kNaN, kNaN});
    }
    auto draw = [&](const PixelRect& rc, const CBitmap& bmp, CLineRaster& raster, std::vector<PolygonEdge>& aEdges) {
        CRenderTarget rt(bmp);
        rt.BeginDraw();
        const PixelBuffer px = rt.GetPixels();
        FillPolygonAliased(px, star.data(), star.size(), PremultipliedPixel(ColorFromRGB(255, 255, 255, 64)), rc,
                           aEdges);
        raster.DrawPolyline(px, wave.data(), wave.size(), 3.f, PremultipliedPixel(ColorFromRGB(30, 200, 90, 192)), rc,
                            1.f, 2);
        raster.DrawPolyline(px, star.data(), star.size(), 0.75f, PremultipliedPixel(ColorFromRGB(200, 20, 20, 128)),
                            rc);
        for (const float fWidth : {0.75f, 3.f})
            raster.DrawPolyline(px, dashes.data(), dashes.size(), fWidth,
                                PremultipliedPixel(ColorFromRGB(20, 60, 220, 160)), rc);
        rt.MarkPixelsDirty();
        rt.EndDraw();
    };
    CLineRaster raster;
    std::vector<PolygonEdge> aEdges;
    CBitmap whole = Background(w, h, true);
    draw(rcClip, whole, raster, aEdges);
    for (int nSplit : {2, 3, 17, 32, 45, 60, 64, 87}) {
        CBitmap banded = Background(w, h, true);
        draw({rcClip.left, rcClip.top, rcClip.right, nSplit}, banded, raster, aEdges);
        draw({rcClip.left, nSplit, rcClip.right, rcClip.bottom}, banded, raster, aEdges);
        EXPECT_TRUE(std::equal(whole.Pixels(), whole.Pixels() + w * h, banded.Pixels())) << "split at row " << nSplit;
    }
}

// One picture laid over another pixel by pixel gives what Cairo's drawing of
// the one onto the other gives (translucent, opaque and clear pixels over a
// coloured background), within the rectangle asked for only.
TEST(BlendPixels, MatchesCairosDrawingOfThePicture)
{
    constexpr int w = 70, h = 50;
    CBitmap over = CBitmap::Create(w, h);
    uint32_t nSeed = 99u;
    for (int i = 0; i < w * h; ++i) {
        nSeed = nSeed * 1664525u + 1013904223u;
        const bool bClearRows = i / w >= 10 && i / w < 20; // long runs of clear pixels
        const uint32_t a = bClearRows || i % 7 == 0 ? 0u : i % 7 == 1 ? 255u : (nSeed >> 24);
        const auto part = [&](int nShift) { return ((nSeed >> nShift) & 0xFFu) * a / 255u; };
        over.Pixels()[i] = a << 24 | part(16) << 16 | part(8) << 8 | part(0);
    }
    over.MarkDirty();
    const PixelRect rc{5, 3, 61, 44};
    CBitmap viaCairo = Background(w, h, true), viaBlend = Background(w, h, true);
    {
        CRenderTarget rt(viaCairo);
        rt.BeginDraw();
        const RectF rcF{5, 3, 61, 44};
        rt.DrawBitmap(over, &rcF, 1.f, Interpolation::Linear, &rcF);
        rt.EndDraw();
    }
    {
        CRenderTarget rt(viaBlend);
        rt.BeginDraw();
        BlendPixels(rt.GetPixels(), PixelsOf(over), rc);
        rt.MarkPixelsDirty();
        rt.EndDraw();
    }
    EXPECT_TRUE(std::equal(viaCairo.Pixels(), viaCairo.Pixels() + w * h, viaBlend.Pixels()));
}
