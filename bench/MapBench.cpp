// The map window rendered headless at 1920 x 1080 with the shipped maps: the
// recalculation pass (day map, night shading, composite, then the redraw
// pass with the greylines), the redraw pass alone, and a clock tick (one
// paint that only copies the finished background).
#include <benchmark/benchmark.h>

#include <ctime>

#include "mapwnd/LiveMapOptions.h"
#include "core/Options.h"
#include "mapwnd/TerravaneWnd.h"
#include "platform/gfx/RenderTarget.h"

namespace {

class CBenchHost : public IMapWndHost {
public:
    int64_t m_tNow = 1781870400;  // 2026-06-19 12:00 UTC
    int64_t GetCurrentTime() const override { return m_tNow; }
};

struct CMapFixture {
    COptions options;
    CBenchHost host;
    gfx::CBitmap surface = gfx::CBitmap::Create(1920, 1080);
    std::unique_ptr<CTerravaneWnd> pWnd;

    explicit CMapFixture(bool bNightLights)
    {
        SetLiveMapOptions(options, bNightLights);
        pWnd = std::make_unique<CTerravaneWnd>(options, &host);
        pWnd->SetImageFolder(TV_PROGRAM_DIR);
        Paint();  // first-time preparation, scaled copies
    }
    void Paint()
    {
        gfx::CRenderTarget rt(surface);
        rt.BeginDraw();
        pWnd->OnDraw2D(rt);
        rt.EndDraw();
    }
};

void BM_Recalculation(benchmark::State& state)
{
    CMapFixture f(state.range(0) != 0);
    for (auto _ : state) {
        f.host.m_tNow += 10;  // far enough for the night overlay to be rebuilt
        f.pWnd->m_bRecalc = true;
        f.Paint();
    }
}
BENCHMARK(BM_Recalculation)->Arg(0)->Arg(1)->ArgName("lights")->Unit(benchmark::kMillisecond);

// A drag pans the zoomed map: every mouse move recalculates at the same
// displayed time (the night overlay is reused, the day map comes from its
// cached copy).
void BM_DragRecalculation(benchmark::State& state)
{
    CMapFixture f(true);
    f.options.m_standard.nZoom = 300;
    f.pWnd->m_bRecalc = true;
    f.Paint();
    double dPan = 0.0;
    for (auto _ : state) {
        dPan += 0.5;
        f.options.m_drag.dLon = dPan;
        f.pWnd->m_bRecalc = true;
        f.Paint();
    }
}
BENCHMARK(BM_DragRecalculation)->Unit(benchmark::kMillisecond);

void BM_RedrawPass(benchmark::State& state)
{
    CMapFixture f(true);
    for (auto _ : state) {
        f.pWnd->m_bRedraw = true;
        f.Paint();
    }
}
BENCHMARK(BM_RedrawPass)->Unit(benchmark::kMillisecond);

void BM_ClockTick(benchmark::State& state)
{
    CMapFixture f(true);
    for (auto _ : state)
        f.Paint();
}
BENCHMARK(BM_ClockTick)->Unit(benchmark::kMillisecond);

}  // namespace
