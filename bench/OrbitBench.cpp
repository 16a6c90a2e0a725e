// Propagation speed on one core: the verification set over its own runs, and
// a 10,000-satellite catalogue (built from the verification set's element
// sets, with spread-out angles and one common recent epoch) to one instant and
// over one day at one-minute steps. Near-Earth and deep-space sets are timed
// apart; items_per_second is propagations per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/orbit/Sgp4.h"

using namespace orbit;

namespace {

// One verification run: an element set and the start, stop and step of the times the file lists
// for it, in minutes.
struct CRun {
    COrbitElements el;
    double dStart, dStop, dStep;
};

std::vector<CRun> ReadVerificationSet()
{
    std::ifstream in(std::string(TV_SOURCE_DIR) + "/tests/data/sgp4/SGP4-VER.TLE");
    std::vector<CRun> runs;
    std::string line, line1;
    while (std::getline(in, line)) {
        if (line.rfind("1 ", 0) == 0)
            line1 = line;
        else if (line.rfind("2 ", 0) == 0) {
            CRun r{};
            std::istringstream rest(line.substr(69));
            rest >> r.dStart >> r.dStop >> r.dStep;
            if (ParseTwoLineElements(line1, line.substr(0, 69), r.el)) runs.push_back(r);
        }
    }
    return runs;
}

// 10,000 propagators of one class, spread over node and anomaly.
std::vector<CSgp4> MakeCatalogue(bool bDeepSpace)
{
    // Seeds are the verification sets moved to one common epoch. A set is kept only if it
    // initialises, is in the wanted class, and propagates a day (1440 minutes) ahead without
    // error.
    std::vector<COrbitElements> seeds;
    for (const CRun& r : ReadVerificationSet()) {
        COrbitElements el = r.el;
        el.nEpochYear = 2024;
        el.dEpochDay = 100.25;
        CSgp4 probe;
        if (probe.Init(el) == ESgp4Error::None && probe.IsDeepSpace() == bDeepSpace) {
            CEciState st;
            if (probe.Propagate(1440.0, st) == ESgp4Error::None) seeds.push_back(el);
        }
    }
    std::vector<CSgp4> cat;
    cat.reserve(10000);
    // Cycles through the seeds, turning copy i by 7.31·i degrees in node and 13.7·i in anomaly,
    // modulo 360. For example, a node of 10° at i = 50 gives 375.5, which becomes 15.5. Copies
    // that fail to initialise are skipped, so i can pass 10,000.
    for (int i = 0; cat.size() < 10000; ++i) {
        COrbitElements el = seeds[i % seeds.size()];
        el.dRaanDeg = std::fmod(el.dRaanDeg + i * 7.31, 360.0);
        el.dMeanAnomalyDeg = std::fmod(el.dMeanAnomalyDeg + i * 13.7, 360.0);
        CSgp4 s;
        if (s.Init(el) == ESgp4Error::None) cat.push_back(s);
    }
    return cat;
}

// Preparation runs outside the timed loop. n counts every propagation over all iterations, so
// items_per_second is propagations per second.
void BM_VerificationSet(benchmark::State& state)
{
    struct CPrepared {
        CSgp4 sgp4;
        std::vector<double> times;
    };
    std::vector<CPrepared> prepared;
    for (const CRun& r : ReadVerificationSet()) {
        CPrepared p;
        if (p.sgp4.Init(r.el) != ESgp4Error::None) continue;
        for (double t = r.dStart; t < r.dStop; t += r.dStep)
            p.times.push_back(t);
        // Appending dStop always includes the run's end. Start 0, stop 100 and step 30 give 0, 30,
        // 60, 90 and 100.
        p.times.push_back(r.dStop);
        prepared.push_back(p);
    }
    int64_t n = 0;
    for (auto _ : state) {
        for (const CPrepared& p : prepared)
            for (double t : p.times) {
                CEciState st;
                // Passing both the result and the state to DoNotOptimize keeps the compiler from
                // dropping the propagation.
                benchmark::DoNotOptimize(p.sgp4.Propagate(t, st));
                benchmark::DoNotOptimize(st);
                ++n;
            }
    }
    state.SetItemsProcessed(n);
}
BENCHMARK(BM_VerificationSet);

void BM_CatalogueOneInstant(benchmark::State& state)
{
    // The argument picks the class: 0 near Earth, 1 deep space.
    const std::vector<CSgp4> cat = MakeCatalogue(state.range(0) != 0);
    int64_t n = 0;
    for (auto _ : state) {
        for (const CSgp4& s : cat) {
            CEciState st;
            benchmark::DoNotOptimize(s.Propagate(720.0, st));
            benchmark::DoNotOptimize(st);
        }
        n += static_cast<int64_t>(cat.size());
    }
    state.SetItemsProcessed(n);
    state.SetLabel(state.range(0) ? "deep space" : "near Earth");
}
BENCHMARK(BM_CatalogueOneInstant)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CatalogueOneDay(benchmark::State& state)
{
    const std::vector<CSgp4> cat = MakeCatalogue(state.range(0) != 0);
    int64_t n = 0;
    for (auto _ : state) {
        for (const CSgp4& s : cat)
            for (int m = 0; m < 1440; ++m) {
                CEciState st;
                benchmark::DoNotOptimize(s.Propagate(m, st));
                benchmark::DoNotOptimize(st);
            }
        n += static_cast<int64_t>(cat.size()) * 1440;
    }
    state.SetItemsProcessed(n);
    state.SetLabel(state.range(0) ? "deep space" : "near Earth");
}
// One iteration is 10,000 × 1440 = 14.4 million propagations.
BENCHMARK(BM_CatalogueOneDay)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
