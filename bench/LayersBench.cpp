// The map layers at 1920 x 1080 with the shipped data: borders, time zones
// and the two zone sets projected and drawn for a recalculation; the
// azimuthal view's full reprojection, its refresh (night flags only) and its
// per-paint gather.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "mapwnd/AzimuthalMap.h"
#include "mapwnd/BorderLayer.h"
#include "mapwnd/TimeZoneLayer.h"
#include "mapwnd/ZoneLayer.h"
#include "platform/gfx/ImageDecode.h"
#include "platform/gfx/RenderTarget.h"

namespace {

const std::filesystem::path kData = TV_PROGRAM_DIR;
constexpr int64_t kTime = 1781870400; // 2026-06-19 12:00 UTC

// The world view of a 1920 x 1080 window (the map 1916 x 958).
CLayerView WorldView()
{
    return MakeWorldView(2, 61, 1916, 958, kTime);
}

// The shipped country and state borders.
struct CBorderShapes {
    CNaturalEarthShapes countries, states;
    CBorderShapes()
    {
        countries.m_nType = 0;
        states.m_nType = 1;
        countries.Load(kData);
        states.Load(kData);
    }
};

void BM_BordersRecalculation(benchmark::State& state)
{
    CBorderShapes shapes;
    CNaturalEarthShapes &countries = shapes.countries, &states = shapes.states;
    gfx::CBitmap surface = gfx::CBitmap::Create(1920, 1080);
    CBorderLayer layer;
    for (auto _ : state) {
        gfx::CRenderTarget rt(surface);
        rt.BeginDraw();
        layer.Draw(rt, WorldView(), &countries, &states);
        rt.EndDraw();
    }
    state.counters["runs"] = static_cast<double>(layer.GetLines().GetCount());
    state.counters["points"] = static_cast<double>(layer.GetLines().GetPointCount());
    state.counters["mask_bytes"] = static_cast<double>(layer.GetLines().GetMaskBytes());
}
BENCHMARK(BM_BordersRecalculation)->Unit(benchmark::kMillisecond);

// The lines for a new view (the first paint, a resize, a move of the centre).
void BM_BordersBuild(benchmark::State& state)
{
    const CBorderShapes shapes;
    CBorderLayer layer;
    for (auto _ : state) {
        layer.Build(WorldView(), &shapes.countries, &shapes.states);
        benchmark::DoNotOptimize(layer.GetLines().GetPointCount());
    }
    state.counters["points"] = static_cast<double>(layer.GetLines().GetPointCount());
}
BENCHMARK(BM_BordersBuild)->Unit(benchmark::kMillisecond);

void BM_TimeZonesRecalculation(benchmark::State& state)
{
    CShapeFile zones;
    zones.Read(TimeZoneShapePath(kData, ".shp"), TimeZoneShapePath(kData, ".shx"));
    gfx::CBitmap surface = gfx::CBitmap::Create(1920, 1080);
    CTimeZoneLayer layer;
    for (auto _ : state) {
        gfx::CRenderTarget rt(surface);
        rt.BeginDraw();
        layer.Draw(rt, WorldView(), &zones, 1, false);
        rt.EndDraw();
    }
    state.counters["mask_bytes"] = static_cast<double>(layer.GetLines().GetMaskBytes());
}
BENCHMARK(BM_TimeZonesRecalculation)->Unit(benchmark::kMillisecond);

// The time-zone boundaries for a new view, from outlines already converted.
void BM_TimeZonesBuild(benchmark::State& state)
{
    CShapeFile zones;
    zones.Read(TimeZoneShapePath(kData, ".shp"), TimeZoneShapePath(kData, ".shx"));
    CTimeZoneLayer layer;
    layer.BuildBoundaries(WorldView(), &zones);
    for (auto _ : state) {
        layer.BuildBoundaries(WorldView(), &zones);
        benchmark::DoNotOptimize(layer.GetLines().GetPointCount());
    }
    state.counters["points"] = static_cast<double>(layer.GetLines().GetPointCount());
}
BENCHMARK(BM_TimeZonesBuild)->Unit(benchmark::kMillisecond);

void BM_ZonesRecalculation(benchmark::State& state)
{
    gfx::CBitmap surface = gfx::CBitmap::Create(1920, 1080);
    CZoneLayer cq(kCQZoneStyle), itu(kITUZoneStyle);
    cq.SetFolder(kData);
    itu.SetFolder(kData);
    for (auto _ : state) {
        gfx::CRenderTarget rt(surface);
        rt.BeginDraw();
        cq.Draw(rt, WorldView());
        itu.Draw(rt, WorldView());
        rt.EndDraw();
    }
}
BENCHMARK(BM_ZonesRecalculation)->Unit(benchmark::kMillisecond);

struct CAzimuthalFixture {
    gfx::CBitmap day;
    gfx::CBitmap surface = gfx::CBitmap::Create(1920, 1080);
    CAzimuthalMap az;
    CAzimuthalMap::CInputs in;
    CAzimuthalFixture()
    {
        std::ifstream file(kData / "NASA Blue Marble.jpg", std::ios::binary);
        std::ostringstream ss;
        ss << file.rdbuf();
        day = gfx::DecodeImage(ss.str(), 0, 0, nullptr);
        in.pDayMap = &day;
        in.dCentreLatDeg = 51.5;
        in.dCentreLonDeg = -0.1;
        in.tUtc = kTime;
        Map();
    }
    void Map()
    {
        gfx::CRenderTarget rt(surface);
        rt.BeginDraw();
        az.DrawMap(rt, in);
        rt.EndDraw();
    }
};

void BM_AzimuthalFullReprojection(benchmark::State& state)
{
    CAzimuthalFixture f;
    for (auto _ : state) {
        f.in.dCentreLonDeg += 0.5; // a new centre: the whole table again
        f.Map();
    }
}
BENCHMARK(BM_AzimuthalFullReprojection)->Unit(benchmark::kMillisecond);

void BM_AzimuthalFirstBuild(benchmark::State& state)
{
    CAzimuthalFixture f;
    for (auto _ : state) {
        f.az.Reset(); // the first paint: sources and table from nothing
        f.Map();
    }
}
BENCHMARK(BM_AzimuthalFirstBuild)->Unit(benchmark::kMillisecond);

void BM_AzimuthalRefresh(benchmark::State& state)
{
    CAzimuthalFixture f;
    for (auto _ : state) {
        f.in.tUtc += 40; // the periodic refresh: night flags only
        f.Map();
    }
}
BENCHMARK(BM_AzimuthalRefresh)->Unit(benchmark::kMillisecond);

void BM_AzimuthalGather(benchmark::State& state)
{
    CAzimuthalFixture f;
    for (auto _ : state) {
        f.az.InvalidateFrame();
        gfx::CRenderTarget rt(f.surface);
        rt.BeginDraw();
        f.az.DrawBitmap(rt);
        rt.EndDraw();
    }
}
BENCHMARK(BM_AzimuthalGather)->Unit(benchmark::kMillisecond);

} // namespace
