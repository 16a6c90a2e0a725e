// The map window rendered headless with the shipped maps, at 1920 x 1080 or
// at the size in the environment (TV_MAP_SIZE=3840x2160): the
// first paint of a new window (maps read, decoded and scaled, then both
// passes), the recalculation pass (day map, night shading, composite, then
// the redraw pass with the greylines; its composite made anew, as the
// program's periodic one does), the redraw pass alone, and a clock
// tick (one paint that only copies the finished background). "lights" is
// the look: 0 the day map darkened by a shadow, 1 the night-lights map on
// the night side. Each runs on 1, 2 and all threads (threads:0; the counter
// "threads" gives the team's cap).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "core/AppLog.h"
#include "mapwnd/LiveMapOptions.h"
#include "core/Options.h"
#include "mapwnd/TerravaneWnd.h"
#include "platform/gfx/Parallel.h"
#include "platform/gfx/PassiveWait.h"
#include "platform/gfx/RenderTarget.h"

namespace {

class CBenchHost : public IMapWndHost {
public:
    int64_t m_tNow = 1781870400; // 2026-06-19 12:00 UTC
    int64_t GetCurrentTime() const override { return m_tNow; }
};

// Caps the OpenMP teams for one benchmark (0: the default cap, all cores).
class CThreadCap {
public:
    CThreadCap(benchmark::State& state, int nThreads)
    {
        gfx::SetParallelThreadCap(nThreads);
        state.counters["threads"] = gfx::GetParallelThreadCap();
    }
    ~CThreadCap() { gfx::SetParallelThreadCap(0); }
};

// The window's size: TV_MAP_SIZE=WIDTHxHEIGHT, or 1920 x 1080.
gfx::SizeU MapSize()
{
    unsigned w = 0, h = 0;
    const char* psz = std::getenv("TV_MAP_SIZE");
    if (psz && std::sscanf(psz, "%ux%u", &w, &h) == 2 && w >= 300 && h >= 150 && w <= 16384 && h <= 16384)
        return {w, h};
    if (psz) std::fprintf(stderr, "TV_MAP_SIZE=%s is not WIDTHxHEIGHT (300x150 to 16384x16384): 1920x1080\n", psz);
    return {1920, 1080};
}

struct CMapFixture {
    COptions options;
    CBenchHost host;
    gfx::CBitmap surface = gfx::CBitmap::Create(MapSize().width, MapSize().height);
    std::unique_ptr<CTerravaneWnd> pWnd;

    explicit CMapFixture(bool bNightLights)
    {
        SetLiveMapOptions(options, bNightLights);
        pWnd = std::make_unique<CTerravaneWnd>(options, &host);
        pWnd->SetImageFolder(TV_PROGRAM_DIR);
        Paint(); // first-time preparation, scaled copies
    }
    // Without the shipped maps the window paints next to nothing, and its
    // times would mean nothing: say so instead.
    bool Ready(benchmark::State& state) const
    {
        state.counters["width"] = surface.GetPixelSize().width;
        if (pWnd->HasDayMap() && pWnd->HasNightMap()) return true;
        state.SkipWithError("no shipped maps in the program folder (build the whole project first)");
        return false;
    }
    void Paint()
    {
        gfx::CRenderTarget rt(surface);
        rt.BeginDraw();
        pWnd->OnDraw2D(rt);
        rt.EndDraw();
    }
};

// Everything a new window does before its map is seen, through the window's
// own first paint.
void BM_FirstPaint(benchmark::State& state)
{
    CThreadCap cap(state, static_cast<int>(state.range(1)));
    for (auto _ : state) {
        auto pFixture = std::make_unique<CMapFixture>(state.range(0) != 0);
        if (!pFixture->Ready(state)) break;
        benchmark::DoNotOptimize(pFixture->surface.Pixels());
        state.PauseTiming(); // closing the window is not part of it
        pFixture.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstPaint)
    ->ArgsProduct({{0, 1}, {1, 2, 0}})
    ->ArgNames({"lights", "threads"})
    ->Unit(benchmark::kMillisecond);

void BM_Recalculation(benchmark::State& state)
{
    CThreadCap cap(state, static_cast<int>(state.range(1)));
    CMapFixture f(state.range(0) != 0);
    if (!f.Ready(state)) return;
    for (auto _ : state) {
        // As in the program between periodic recalculations: a paint that
        // only shows the frame lets the composite and night overlay go.
        state.PauseTiming();
        f.host.m_tNow += 2;
        f.Paint();
        state.ResumeTiming();
        f.host.m_tNow += 8; // far enough for the night overlay to be rebuilt
        f.pWnd->m_bRecalc = true;
        f.Paint();
    }
}
BENCHMARK(BM_Recalculation)
    ->ArgsProduct({{0, 1}, {1, 2, 0}})
    ->ArgNames({"lights", "threads"})
    ->Unit(benchmark::kMillisecond);

// A drag pans the zoomed map: every mouse move recalculates at the same
// displayed time (the night overlay is reused, the day map comes from its
// cached copy).
void BM_DragRecalculation(benchmark::State& state)
{
    CThreadCap cap(state, static_cast<int>(state.range(0)));
    CMapFixture f(true);
    if (!f.Ready(state)) return;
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
BENCHMARK(BM_DragRecalculation)->Arg(1)->Arg(2)->Arg(0)->ArgName("threads")->Unit(benchmark::kMillisecond);

void BM_RedrawPass(benchmark::State& state)
{
    CThreadCap cap(state, static_cast<int>(state.range(0)));
    CMapFixture f(true);
    if (!f.Ready(state)) return;
    for (auto _ : state) {
        f.pWnd->m_bRedraw = true;
        f.Paint();
    }
}
BENCHMARK(BM_RedrawPass)->Arg(1)->Arg(2)->Arg(0)->ArgName("threads")->Unit(benchmark::kMillisecond);

void BM_ClockTick(benchmark::State& state)
{
    CMapFixture f(true);
    if (!f.Ready(state)) return;
    for (auto _ : state)
        f.Paint();
}
BENCHMARK(BM_ClockTick)->Unit(benchmark::kMillisecond);

} // namespace

// With TERRAVANE_TRACE=1 the passes log each layer's milliseconds; with
// TV_BENCH_LOG=FILE the log is written there when the benches end.
namespace {
struct CLogAtExit {
    CLogAtExit() { CAppLog::Get(); } // made first, so it outlives this
    ~CLogAtExit()
    {
        std::string strError;
        if (const char* psz = std::getenv("TV_BENCH_LOG"); psz && !CAppLog::Get().WriteToFile(psz, &strError))
            std::fprintf(stderr, "TV_BENCH_LOG: %s\n", strError.c_str());
    }
} g_logAtExit;
} // namespace
