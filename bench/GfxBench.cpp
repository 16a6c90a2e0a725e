// The drawing layer's hot spots: a drop-shadowed panel, text layouts rebuilt
// versus reused, and the one-time scaling of a large map into its cached copy.
#include "platform/gfx/Gfx.h"
#include "platform/gfx/ImageDecode.h"

#include <benchmark/benchmark.h>

namespace {

using namespace gfx;

CBitmap MakePanel()
{
    CBitmap panel = CBitmap::Create(600, 200);
    CRenderTarget rt(panel);
    rt.FillRoundedRectangle({{0, 0, 600, 200}, 8, 8}, CSolidColorBrush(ColorFromRGB(20, 40, 80, 220)));
    rt.EndDraw();
    return panel;
}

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
    CBitmap map = CBitmap::Create(16384, 8192);
    uint32_t* p = map.Pixels();
    for (size_t i = 0; i < size_t(16384) * 8192; ++i)
        p[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    map.MarkDirty();
    for (auto _ : state) {
        CBitmap small = ScaleBitmap(map, 1920, 960);
        benchmark::DoNotOptimize(small.GetSurface());
    }
}
BENCHMARK(BM_ScaleMap16384To1920)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
