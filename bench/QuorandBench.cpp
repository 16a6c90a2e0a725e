// Quorand: loading the shipped record file, and one Moon-place request.
#include <benchmark/benchmark.h>

#include "ephemeris/QuorandApp.h"

namespace {

const char* RecordFile()
{
    return TV_PROGRAM_DIR "/JPLEPH_Records.xml";
}

void BM_LoadRecordFile(benchmark::State& state)
{
    for (auto _ : state) {
        CQuorandApp app;
        app.LoadEphemerisRecords(RecordFile());
        if (!app.m_bLoaded) state.SkipWithError("no record file in the program folder");
        benchmark::DoNotOptimize(app.m_mapRecords.size());
    }
}
BENCHMARK(BM_LoadRecordFile)->Unit(benchmark::kMillisecond);

// Requests a second apart, as the Moon panel makes them; a new record is
// decoded every 32 days of simulated time.
void BM_MoonNovasInfo(benchmark::State& state)
{
    CQuorandApp app;
    app.LoadEphemerisRecords(RecordFile());
    std::int64_t t = 1893499200; // 2030-01-01 12:00 UTC
    double dDec = 0, dDist = 0, dRa = 0;
    for (auto _ : state) {
        if (!app.ComputeMoonPlace(t++, 51.5, -0.1, 50.0, &dDec, &dDist, &dRa)) state.SkipWithError("no answer");
        benchmark::DoNotOptimize(dRa);
    }
}
BENCHMARK(BM_MoonNovasInfo)->Unit(benchmark::kMicrosecond);

} // namespace
