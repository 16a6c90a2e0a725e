// The drawing layer's hot spots: a drop-shadowed panel, text layouts rebuilt
// versus reused, the one-time scaling of a large map into its cached copy,
// and a thin terminator-like line across a 1920-pixel map stroked by Cairo
// and by the thin-line raster.
#include "platform/gfx/Gfx.h"
#include "platform/gfx/ImageDecode.h"
#include "platform/gfx/LineRaster.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

using namespace gfx;

// Builds the source of the shadow bench once: a 600 x 200 rounded rectangle with corner radius 8,
// filled with a colour of alpha 220, so the shadow has a rounded, partly transparent outline.
CBitmap MakePanel()
{
    CBitmap panel = CBitmap::Create(600, 200);
    CRenderTarget rt(panel);
    rt.FillRoundedRectangle({{0, 0, 600, 200}, 8, 8}, CSolidColorBrush(ColorFromRGB(20, 40, 80, 220)));
    rt.EndDraw();
    return panel;
}

// The panel and the 800 x 400 target are made before the loop, so each iteration times only the
// shadow effect and its drawing. The effect's offset is added to the point (50, 50), which places
// the shadowed image where the panel itself would be drawn.
void BM_DropShadowPanel600x200(benchmark::State& state)
{
    CBitmap panel = MakePanel();
    CBitmap target = CBitmap::Create(800, 400);
    CRenderTarget rt(target);
    for (auto _ : state) {
        EffectImage img = DropShadow(panel, 3.f, {0.f, 0.f, 0.f, 0.75f}, 5.f, 5.f);
        rt.DrawImage(img.bitmap, {50.f + img.offset.x, 50.f + img.offset.y});
        benchmark::DoNotOptimize(img.bitmap.GetSurface());
    }
}
BENCHMARK(BM_DropShadowPanel600x200)->Unit(benchmark::kMillisecond);

// A new layout is built in every iteration. Its metrics are kept from being optimised away, so
// their cost stays in the time; the reused bench below differs only in this.
void BM_TextLayoutRebuilt(benchmark::State& state)
{
    CTextFormat fmt("DejaVu Sans Mono", 24.f, 500, FontStyle::Normal, 5, "monospace");
    CBitmap target = CBitmap::Create(400, 100);
    CRenderTarget rt(target);
    CSolidColorBrush white(ColorFromRGB(255, 255, 255));
    for (auto _ : state) {
        CTextLayout layout("SFI: 150  SN: 123  A: 5  K: 2", fmt, 1000.f, 5000.f);
        benchmark::DoNotOptimize(layout.GetMetrics());
        rt.DrawTextLayout({0, 0}, layout, white);
    }
}
BENCHMARK(BM_TextLayoutRebuilt)->Unit(benchmark::kMicrosecond);

// Built once before the loop, so the time per iteration is drawing alone.
void BM_TextLayoutReused(benchmark::State& state)
{
    CTextFormat fmt("DejaVu Sans Mono", 24.f, 500, FontStyle::Normal, 5, "monospace");
    CBitmap target = CBitmap::Create(400, 100);
    CRenderTarget rt(target);
    CSolidColorBrush white(ColorFromRGB(255, 255, 255));
    CTextLayout layout("SFI: 150  SN: 123  A: 5  K: 2", fmt, 1000.f, 5000.f);
    for (auto _ : state)
        rt.DrawTextLayout({0, 0}, layout, white);
}
BENCHMARK(BM_TextLayoutReused)->Unit(benchmark::kMicrosecond);

void BM_ScaleMap16384To1920(benchmark::State& state)
{
    // 16384 x 8192 is 134,217,728 pixels, so this one bitmap takes 512 MiB at 4 bytes each;
    // filling it happens once, outside the timed loop.
    CBitmap map = CBitmap::Create(16384, 8192);
    uint32_t* p = map.Pixels();
    // The top byte is set to 0xFF so every pixel is opaque, while the lower bits vary from pixel
    // to pixel.
    for (size_t i = 0; i < size_t(16384) * 8192; ++i)
        p[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    // The pixels were written directly, so the bitmap is marked dirty before it is scaled.
    map.MarkDirty();
    for (auto _ : state) {
        CBitmap small = ScaleBitmap(map, 1920, 960);
        benchmark::DoNotOptimize(small.GetSurface());
    }
}
BENCHMARK(BM_ScaleMap16384To1920)->Unit(benchmark::kMillisecond)->Iterations(3);

// One point per column of a curve like the terminator at a solstice, as the
// greylines hand it over (simplified to a tenth of a pixel, about 200 points).
std::vector<PointF> TerminatorLikeCurve()
{
    std::vector<PointF> pts;
    // x runs 2, 10, ... 1914, giving 240 points; at x = 1914 the sine's argument is about 6.28, so
    // the curve swings 300 pixels either side of y = 540 over about one period.
    for (int x = 2; x < 1918; x += 8)
        pts.push_back({static_cast<float>(x), 540.0f + 300.0f * std::sin(static_cast<float>(x) * 0.00328f)});
    return pts;
}

void BM_CurveStrokedByCairo(benchmark::State& state)
{
    const std::vector<PointF> pts = TerminatorLikeCurve();
    CBitmap target = CBitmap::Create(1920, 1080);
    CRenderTarget rt(target);
    CSolidColorBrush brush(ColorFromRGB(255, 255, 0, 128));
    // The argument is in half-pixels, so 1 and 3 give stroke widths of 0.5 and 1.5 pixels.
    const float fWidth = static_cast<float>(state.range(0)) / 2.0f;
    for (auto _ : state)
        rt.DrawPolyline(pts.data(), pts.size(), brush, fWidth);
}
BENCHMARK(BM_CurveStrokedByCairo)->Arg(1)->Arg(3)->ArgName("halfpixels")->Unit(benchmark::kMicrosecond);

void BM_CurveByLineRaster(benchmark::State& state)
{
    const std::vector<PointF> pts = TerminatorLikeCurve();
    CBitmap target = CBitmap::Create(1920, 1080);
    const PixelBuffer buf = PixelsOf(target);
    CLineRaster raster;
    // Same points, colour and widths as the Cairo bench, so the two compare. The raster writes
    // premultiplied pixels straight into the buffer, clipped to the whole 1920 x 1080 target.
    const uint32_t nColour = PremultipliedPixel(ColorFromRGB(255, 255, 0, 128));
    const float fWidth = static_cast<float>(state.range(0)) / 2.0f;
    for (auto _ : state)
        raster.DrawPolyline(buf, pts.data(), pts.size(), fWidth, nColour, {0, 0, 1920, 1080});
}
BENCHMARK(BM_CurveByLineRaster)->Arg(1)->Arg(3)->ArgName("halfpixels")->Unit(benchmark::kMicrosecond);

} // namespace
