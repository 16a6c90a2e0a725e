// Speed of the terminator and of the solar position.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "astro/Sun.h"
#include "astro/Sunlight.h"

namespace {

constexpr int64_t kTime = 1718972400; // 2024-06-21 12:20 UTC

// One terminator object, as the map builds for every drawing step.
void BM_SunlightBuild(benchmark::State& state)
{
    int64_t t = kTime;
    for (auto _ : state) {
        CSunlight s(t, -1200);
        benchmark::DoNotOptimize(s.m_pdLatDeg);
        t += 61;
    }
}
BENCHMARK(BM_SunlightBuild)->Unit(benchmark::kMicrosecond);

// The map's tabulation: 36000 longitudes 0.01 degree apart.
void BM_SunlightTabulate(benchmark::State& state)
{
    CSunlight s(kTime, 0);
    for (auto _ : state) {
        float q = 0.0f;
        int nMirrored = 0;
        for (int i = 0; i < 36000; ++i)
            s.Classify(-180.0f + i * 0.01f, -90.0f, 90.0f, &q, &nMirrored);
        benchmark::DoNotOptimize(q);
    }
}
BENCHMARK(BM_SunlightTabulate)->Unit(benchmark::kMicrosecond);

// The solar position for a million observer points (1000 x 1000 grid).
void BM_SolarPositionMillion(benchmark::State& state)
{
    for (auto _ : state) {
        double dSum = 0.0;
        CSolarPositionData sp;
        for (int i = 0; i < 1000; ++i) {
            const double lat = -89.9 + i * 0.1798;
            for (int j = 0; j < 1000; ++j) {
                SolarPosition(2024, 6, 21, 12, 20, 0.0, {lat, -180.0 + j * 0.36}, 101.0, 283.0, sp);
                dSum += sp.dAltitudeRefractedDeg;
            }
        }
        benchmark::DoNotOptimize(dSum);
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_SolarPositionMillion)->Unit(benchmark::kMillisecond);

// The Sun's altitude from one terminator object over a million points.
void BM_SunAltitudeMillion(benchmark::State& state)
{
    CSunlight s(kTime, 0);
    for (auto _ : state) {
        double dSum = 0.0;
        for (int i = 0; i < 1000; ++i)
            for (int j = 0; j < 1000; ++j)
                dSum += s.GetSunAltitudeDeg(-89.9 + i * 0.1798, -180.0 + j * 0.36);
        benchmark::DoNotOptimize(dSum);
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_SunAltitudeMillion)->Unit(benchmark::kMillisecond);

} // namespace
