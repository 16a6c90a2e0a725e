// The pixel paths: TERRAVANE_PIXEL_PATH caps the processor's, and every path
// this processor has (AVX-512, AVX2, SSE2 and the plain code the vector code
// is written against) gives the same pixels byte for byte: lines drawn into
// a buffer and into span layers, the layers composed and blended, polygon
// fills and their runs, linear scaling and image resampling, against the
// plain path's.
#include "platform/gfx/PixelOver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageDecode.h"
#include "platform/gfx/LineRaster.h"
#include "platform/gfx/ScaleLinear.h"
#include "support/PixelPaths.h"

namespace {

using namespace gfx;

constexpr int W = 181, H = 97;

// A premultiplied colour: opaque, translucent or faint.
uint32_t Colour(std::mt19937& rng)
{
    const uint32_t v = rng();
    static constexpr uint32_t kAlphas[] = {255, 255, 200, 128, 37, 3};
    const uint32_t a = kAlphas[rng() % std::size(kAlphas)];
    return a << 24 | (((v >> 16) & 0xFFu) * a / 255u) << 16 | (((v >> 8) & 0xFFu) * a / 255u) << 8 |
           (v & 0xFFu) * a / 255u;
}

// Pixels of a background: clear stretches, colours and translucent ones.
std::vector<uint32_t> Background(std::mt19937& rng)
{
    std::vector<uint32_t> px(static_cast<size_t>(W) * H);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = (i / 23) % 3 == 0 ? 0u : Colour(rng);
    return px;
}

// A polyline as the map's layers draw them: a smooth curve, a random walk
// with short steps, dashes (points that are not finite between the pieces),
// a sharp fold, reaching past the buffer's sides.
std::vector<PointF> Polyline(std::mt19937& rng, int nKind)
{
    std::uniform_real_distribution<float> where(-20.f, W + 20.f), step(-6.f, 6.f), small(-0.7f, 0.7f);
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    std::vector<PointF> pts;
    const int n = 2 + static_cast<int>(rng() % 90);
    PointF pt{where(rng), where(rng) * H / W};
    for (int i = 0; i < n; ++i) {
        switch (nKind % 4) {
        case 0: // a curve, a point a column
            pts.push_back({static_cast<float>(i) * 2.1f - 10.f, H * 0.5f + 40.f * std::sin(i * 0.09f + pt.x)});
            break;
        case 1: // a walk
            pts.push_back(pt);
            pt = {pt.x + step(rng), pt.y + step(rng)};
            break;
        case 2: // dashes
            pts.push_back(pt);
            pt = {pt.x + step(rng), pt.y + step(rng)};
            if (i % 3 == 2) pts.push_back({kNaN, kNaN});
            break;
        default: // short pieces that turn back
            pts.push_back(pt);
            pt = {pt.x + small(rng), pt.y + small(rng)};
        }
    }
    return pts;
}

// Everything the paths draw, for one path.
struct CDrawn {
    std::vector<uint32_t> anLines, anLayer, anComposed, anFills;
    std::vector<PixelRun> aRuns;
    std::vector<uint32_t> anRunPixels;
};

CDrawn DrawScenes()
{
    CDrawn d;
    std::mt19937 rng(2024);
    d.anLines = Background(rng);
    d.anComposed = Background(rng);
    d.anFills = Background(rng);
    const PixelBuffer lines{d.anLines.data(), W, H, W}, composed{d.anComposed.data(), W, H, W},
        fills{d.anFills.data(), W, H, W};
    CLineRaster raster;
    SpanLayer spans;
    std::uniform_real_distribution<float> width(0.2f, 5.f);
    for (int nLine = 0; nLine < 160; ++nLine) {
        const std::vector<PointF> pts = Polyline(rng, nLine);
        const float fWidth = nLine % 5 == 0 ? 1.f : width(rng);
        const uint32_t nColour = Colour(rng);
        const PixelRect rc = nLine % 4 == 0
                                 ? PixelRect{0, 0, W, H}
                                 : PixelRect{static_cast<int>(rng() % W) - 10, static_cast<int>(rng() % H) - 10,
                                             static_cast<int>(rng() % W) + 30, static_cast<int>(rng() % H) + 30};
        const float fScale = nLine % 7 == 0 ? 1.5f : 1.f;
        raster.DrawPolyline(lines, pts.data(), pts.size(), fWidth, nColour, rc, fScale, 1 + nLine % 3);
        raster.DrawPolyline(spans, W, H, pts.data(), pts.size(), fWidth, nColour, rc, fScale);
    }
    SpanLayer layer;
    ComposeSpanLayer(spans, layer);
    BlendSpanLayer(composed, layer);
    d.anLayer = layer.anPixels;
    std::vector<PolygonEdge> aEdges;
    std::uniform_real_distribution<float> where(-30.f, W + 30.f);
    for (int nFill = 0; nFill < 60; ++nFill) {
        // Round outlines of many points (footprints) and random polygons.
        std::vector<PointF> pts;
        const int n = 3 + static_cast<int>(rng() % 60);
        const float cx = where(rng), cy = where(rng) * H / W, r = 3.f + static_cast<float>(rng() % 80);
        for (int i = 0; i < n; ++i) {
            if (nFill % 2 == 0) {
                const float t = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
                pts.push_back({cx + r * std::cos(t), cy + r * 0.6f * std::sin(t)});
            } else {
                pts.push_back({where(rng), where(rng) * H / W});
            }
        }
        const PixelRect rc{static_cast<int>(rng() % 40) - 5, static_cast<int>(rng() % 30) - 5, W - 3, H + 4};
        FillPolygonAliased(fills, pts.data(), pts.size(), Colour(rng), rc, aEdges);
        FillPolygonRuns(W, H, pts.data(), pts.size(), rc, d.aRuns, aEdges);
    }
    d.anRunPixels = spans.anPixels;
    for (const PixelRun& r : spans.aRuns)
        d.aRuns.push_back(r);
    return d;
}

} // namespace

// TERRAVANE_PIXEL_PATH caps the path the kernels take at load: the
// processor's, at most the one named (CTest runs the pixel tests once more
// with it set to each narrower path). A cap in a test narrows the path for
// its life only, and never widens it.
TEST(PixelPath, TheVariableCapsTheProcessorsPath)
{
    const EPixelPath eProcessor = ProcessorPixelPath();
#if defined(__x86_64__)
    EXPECT_GE(eProcessor, EPixelPath::Sse2);
#endif
    EPixelPath eWant = eProcessor;
    if (const char* psz = std::getenv("TERRAVANE_PIXEL_PATH"); psz && *psz) {
        EPixelPath eCap = EPixelPath::Plain;
        ASSERT_TRUE(PixelPathFromName(psz, eCap)) << psz;
        if (eCap > eProcessor)
            GTEST_SKIP() << "this processor has no " << psz << " path: the tests ran on its "
                         << PixelPathName(eProcessor) << " path";
        eWant = eCap;
    }
    EXPECT_EQ(PixelPath(), eWant);
    for (EPixelPath e : {EPixelPath::Plain, EPixelPath::Sse2, EPixelPath::Avx2, EPixelPath::Avx512}) {
        EPixelPath eBack = EPixelPath::Avx512;
        EXPECT_TRUE(PixelPathFromName(PixelPathName(e), eBack));
        EXPECT_EQ(eBack, e);
    }
    EPixelPath eNone = EPixelPath::Avx2;
    EXPECT_FALSE(PixelPathFromName("AVX2", eNone));
    EXPECT_FALSE(PixelPathFromName("", eNone));
    EXPECT_EQ(eNone, EPixelPath::Avx2);
    {
        const CPixelPathCap plain(EPixelPath::Plain);
        EXPECT_EQ(PixelPath(), EPixelPath::Plain);
        const CPixelPathCap wider(EPixelPath::Avx512);
        EXPECT_EQ(PixelPath(), EPixelPath::Plain);
    }
    EXPECT_EQ(PixelPath(), eWant);
}

// Lines into pixels (nTimes over, clipped, scaled), the same lines as runs of
// a span layer composed and blended, fills and their runs: on every path the
// plain path's pixels and runs.
TEST(PixelPath, LinesAndFillsAreTheSameOnEveryPath)
{
    CDrawn plain;
    {
        const CPixelPathCap cap(EPixelPath::Plain);
        plain = DrawScenes();
    }
    ASSERT_GT(plain.aRuns.size(), 1000u);
    tvtest::ForEachPixelPath([&](EPixelPath) {
        const CDrawn d = DrawScenes();
        EXPECT_TRUE(d.anLines == plain.anLines) << "lines into pixels";
        EXPECT_TRUE(d.anLayer == plain.anLayer) << "the composed span layer";
        EXPECT_TRUE(d.anComposed == plain.anComposed) << "the span layer blended";
        EXPECT_TRUE(d.anFills == plain.anFills) << "fills";
        EXPECT_TRUE(d.anRunPixels == plain.anRunPixels) << "the lines' run pixels";
        ASSERT_EQ(d.aRuns.size(), plain.aRuns.size());
        for (size_t i = 0; i < d.aRuns.size(); ++i) {
            const PixelRun &a = d.aRuns[i], &b = plain.aRuns[i];
            ASSERT_TRUE(a.y == b.y && a.x0 == b.x0 && a.x1 == b.x1 && a.nFirst == b.nFirst) << "run " << i;
        }
    });
}

// Linear scaling, copied in and laid over, up and down, and image resampling:
// on every path the plain path's pixels.
TEST(PixelPath, ScalingAndResamplingAreTheSameOnEveryPath)
{
    std::mt19937 rng(5);
    constexpr int SW = 123, SH = 67;
    std::vector<uint32_t> source(static_cast<size_t>(SW) * SH);
    for (uint32_t& v : source)
        v = Colour(rng);
    const std::vector<uint32_t> background = Background(rng);
    const LinearScale scales[] = {
        {SW / double(W), 0.0, SH / double(H), 0.0, W / 2.0, H / 2.0},
        {0.37, 3.25, 0.41, -2.5, 17.0, 40.0},
        {2.6, -11.0, 1.9, 4.75, 90.0, 10.0},
    };
    const CBitmap bmp = CBitmap::FromPixels(source.data(), SW, SH);
    ASSERT_TRUE(bmp);
    auto draw = [&] {
        std::vector<uint32_t> out;
        for (const LinearScale& s : scales)
            for (bool bOver : {false, true}) {
                std::vector<uint32_t> px = background;
                ScaleLinearRows({px.data(), W, H, W}, source.data(), SW, SH, SW, s, 3, 2, W - 1, H, bOver);
                out.insert(out.end(), px.begin(), px.end());
            }
        for (Interpolation e : {Interpolation::HighQualityCubic, Interpolation::Linear})
            for (const auto& [w, h] : {std::pair{50u, 31u}, std::pair{301u, 150u}}) {
                const CBitmap scaled = ScaleBitmap(bmp, w, h, e);
                out.insert(out.end(), scaled.Pixels(), scaled.Pixels() + size_t{w} * h);
            }
        return out;
    };
    std::vector<uint32_t> plain;
    {
        const CPixelPathCap cap(EPixelPath::Plain);
        plain = draw();
    }
    tvtest::ForEachPixelPath([&](EPixelPath) { EXPECT_TRUE(draw() == plain); });
}
