// DX spots: the layer painting 5,000 spots on a 1920 x 1080 window with two
// threads (the same spots again: the kept overlay; one new spot per paint:
// the overlay rebuilt with the path cache warm; the map moved: every path
// walked again; a new layer: everything cold), and the "DX Spots" worker
// taking in messages (a burst of 10,000, and 10,000 spread over one second
// with the deepest queue seen).
//
// Run it on two cores: taskset -c 0,1 build/bench/bench_dxspots
//
// The spot counts come from the environment (lists are comma-separated):
//   DXSPOTS_SPOTS        spots of the paint benches (default 5000)
//   DXSPOTS_PARSE_SPOTS  spots of the warm parse (default 500,5000,50000)
//   DXSPOTS_MEMORY_SPOTS spots of the paint that reports its memory (20000)
//   DXSPOTS_THREADS      threads of the parallel work (default 2)
// Memory counters: heap bytes held per spot (malloc's count of bytes in use,
// after the work less before it) and the process's peak resident set
// (getrusage); run a memory bench alone (--benchmark_filter) for a peak of
// its own.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <omp.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/Options.h"
#include "feeds/DXSpotsWorker.h"
#include "mapwnd/DXSpotLayer.h"
#include "mapwnd/TerravaneWnd.h"
#include "platform/gfx/Gfx.h"
#include "platform/gfx/Parallel.h"
#include "platform/gfx/PassiveWait.h"

namespace {

// The settings and data folders of this run are its own (the worker writes
// the spot total into the settings file).
const bool g_bPrivateFolders = [] {
    char szTemplate[] = "/tmp/bench_dxspots_XXXXXX";
    const char* pszDir = mkdtemp(szTemplate);
    if (pszDir) {
        setenv("XDG_CONFIG_HOME", (std::string(pszDir) + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (std::string(pszDir) + "/data").c_str(), 1);
    }
    return pszDir != nullptr;
}();

constexpr std::int64_t kSpotTime = 1765000000;
// The team of the parallel work: DXSPOTS_THREADS, else two.
const int kThreads = [] {
    const char* psz = std::getenv("DXSPOTS_THREADS");
    const int n = psz ? std::atoi(psz) : 0;
    return n > 0 ? std::min(n, 64) : 2;
}();

// The counts of an environment variable (each at most nMax), or the defaults.
std::vector<int> Counts(const char* pszName, std::vector<int> anDefault, long nMax = CDXSpotLayer::kSlots)
{
    const char* psz = std::getenv(pszName);
    if (!psz || !*psz) return anDefault;
    std::vector<int> an;
    for (const char* p = psz; *p;) {
        char* pEnd = nullptr;
        const long n = std::strtol(p, &pEnd, 10);
        if (pEnd == p) break;
        if (n > 0) an.push_back(static_cast<int>(std::min<long>(n, nMax)));
        p = *pEnd == ',' ? pEnd + 1 : pEnd;
    }
    return an.empty() ? anDefault : an;
}

void PaintCounts(benchmark::internal::Benchmark* b)
{
    for (const int n : Counts("DXSPOTS_SPOTS", {5000}))
        b->Arg(n);
}

// Bytes malloc has handed out: its arenas' and its own mappings' (large
// blocks).
std::size_t HeapInUse()
{
    const struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

double PeakRssMiB()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_maxrss) / 1024.0; // KiB on Linux
}

std::string Locator(std::mt19937& rng)
{
    std::uniform_int_distribution<int> field(0, 17), square(0, 9);
    std::string str;
    str += static_cast<char>('A' + field(rng));
    str += static_cast<char>('A' + field(rng));
    str += static_cast<char>('0' + square(rng));
    str += static_cast<char>('0' + square(rng));
    return str;
}

std::string Spot(int n, const std::string& rl, const std::string& sl)
{
    return "{\"sq\":" + std::to_string(n) +
           ",\"f\":14074000,\"md\":\"FT8\",\"rp\":-7,\"t\":" + std::to_string(kSpotTime) +
           ",\"t_tx\":" + std::to_string(kSpotTime - 1) + ",\"sc\":\"TX" + std::to_string(n) + "\",\"sl\":\"" + sl +
           "\",\"rc\":\"RX" + std::to_string(n) + "\",\"rl\":\"" + rl + "\",\"sa\":230,\"ra\":291,\"b\":\"20m\"}";
}

std::vector<std::string> MakeSpots(int nCount, unsigned nSeed)
{
    std::mt19937 rng(nSeed);
    std::vector<std::string> a;
    for (int i = 0; i < nCount; ++i)
        a.push_back(Spot(i, Locator(rng), Locator(rng)));
    return a;
}

class CBenchSource : public IDXSpotSource {
public:
    std::vector<std::string> m_astrSpots;
    bool IsConnected() const override { return true; }
    int GetSpots(char* const* ap, int nCount, int nCopy, bool, int* pnMax) override
    {
        *pnMax = static_cast<int>(m_astrSpots.size());
        const int n = std::min(nCount, static_cast<int>(m_astrSpots.size()));
        for (int i = 0; i < n; ++i) {
            const std::string& s = m_astrSpots[static_cast<std::size_t>(i)];
            std::memset(ap[i], 0, static_cast<std::size_t>(nCopy));
            std::memcpy(ap[i], s.data(), std::min<std::size_t>(s.size(), static_cast<std::size_t>(nCopy) - 1));
        }
        return n;
    }
    std::string GetTopic() const override { return "pskr/filter/v2/20m/+/+/+/+/+/+/+"; }
};

class CBenchHost : public IMapWndHost {
public:
    std::int64_t GetCurrentTime() const override { return kSpotTime + 100; }
};

// A 1920 x 1080 window's map (1916 x 958) drawn onto an image surface.
struct CPaintFixture {
    static constexpr int W = 1916, H = 958;
    COptions options;
    CBenchHost host;
    std::unique_ptr<CTerravaneWnd> pWnd;
    CBenchSource source;
    gfx::CBitmap surface = gfx::CBitmap::Create(W, H);

    explicit CPaintFixture(int nSpots)
    {
        omp_set_num_threads(kThreads);
        gfx::SetParallelThreadCap(kThreads);
        options.SetDefaults(true);
        options.m_dxSpots.bEnable = true;
        pWnd = std::make_unique<CTerravaneWnd>(options, &host);
        pWnd->m_rcMap = {0, 0, W, H};
        pWnd->m_rcView = pWnd->m_rcMap;
        pWnd->m_dCentreShift = 0;
        pWnd->m_fDpiScale = 1;
        source.m_astrSpots = MakeSpots(nSpots, 7);
    }
    void Paint(CDXSpotLayer& layer)
    {
        gfx::CRenderTarget rt(surface);
        rt.BeginDraw();
        layer.DrawSpots(*pWnd, rt);
        layer.DrawStatus(*pWnd, rt);
        rt.EndDraw();
    }
};

void BM_DXSpotsPaintSameSpots(benchmark::State& state)
{
    CPaintFixture f(static_cast<int>(state.range(0)));
    CDXSpotLayer layer(f.source);
    f.Paint(layer);
    for (auto _ : state)
        f.Paint(layer);
    state.counters["spots"] = layer.GetSpotCount();
    state.counters["overlay_builds"] = layer.GetOverlayBuilds();
}
BENCHMARK(BM_DXSpotsPaintSameSpots)->Apply(PaintCounts)->Unit(benchmark::kMillisecond);

void BM_DXSpotsPaintOneNewSpot(benchmark::State& state)
{
    CPaintFixture f(static_cast<int>(state.range(0)));
    CDXSpotLayer layer(f.source);
    f.Paint(layer);
    std::mt19937 rng(11);
    int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // The newest spot comes first; the oldest goes.
        f.source.m_astrSpots.pop_back();
        f.source.m_astrSpots.insert(f.source.m_astrSpots.begin(), Spot(n++, Locator(rng), Locator(rng)));
        f.Paint(layer);
    }
    state.counters["spots"] = layer.GetSpotCount();
    state.counters["overlay_builds"] = layer.GetOverlayBuilds();
}
BENCHMARK(BM_DXSpotsPaintOneNewSpot)->Apply(PaintCounts)->Unit(benchmark::kMillisecond);

// The same spots in the other look: only the overlay is drawn again.
void BM_DXSpotsPaintOverlayOnly(benchmark::State& state)
{
    CPaintFixture f(static_cast<int>(state.range(0)));
    CDXSpotLayer layer(f.source);
    f.Paint(layer);
    for (auto _ : state) {
        f.options.m_dxSpots.bLight = !f.options.m_dxSpots.bLight;
        f.Paint(layer);
    }
    state.counters["overlay_builds"] = layer.GetOverlayBuilds();
}
BENCHMARK(BM_DXSpotsPaintOverlayOnly)->Apply(PaintCounts)->Unit(benchmark::kMillisecond);

// The same spots on a map moved by a degree: every path is walked again.
void BM_DXSpotsPaintMapMoved(benchmark::State& state)
{
    CPaintFixture f(static_cast<int>(state.range(0)));
    CDXSpotLayer layer(f.source);
    f.Paint(layer);
    for (auto _ : state) {
        f.pWnd->m_dCentreShift = f.pWnd->m_dCentreShift == 0 ? 1 : 0;
        f.Paint(layer);
    }
    state.counters["overlay_builds"] = layer.GetOverlayBuilds();
}
BENCHMARK(BM_DXSpotsPaintMapMoved)->Apply(PaintCounts)->Unit(benchmark::kMillisecond);

void BM_DXSpotsPaintCold(benchmark::State& state)
{
    CPaintFixture f(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        CDXSpotLayer layer(f.source);
        f.Paint(layer);
        benchmark::DoNotOptimize(layer.GetParsedCount());
    }
}
BENCHMARK(BM_DXSpotsPaintCold)->Apply(PaintCounts)->Unit(benchmark::kMillisecond);

// The parallel parse alone: records and paths, the path cache warm. The
// heap held per spot counts the records, the path buffers and the cache.
void BM_DXSpotsParseWarm(benchmark::State& state)
{
    omp_set_num_threads(kThreads);
    gfx::SetParallelThreadCap(kThreads);
    const int nSpots = static_cast<int>(state.range(0));
    const std::vector<std::string> astr = MakeSpots(nSpots, 7);
    std::vector<const char*> ap;
    for (const std::string& s : astr)
        ap.push_back(s.c_str());
    const std::size_t nHeapBefore = HeapInUse();
    std::vector<CDXSpotRecord> aRecords(static_cast<std::size_t>(nSpots));
    std::vector<CSpotPathBuffer> aPaths(static_cast<std::size_t>(nSpots));
    CDXSpotPathCache cache;
    // Points spaced for the paint benches' map, 1,916 pixels wide.
    const float fStep = SpotPathStepKm(40030.0 / CPaintFixture::W);
    const int nParsed = ParseSpotsParallel(ap.data(), nSpots, aRecords.data(), aPaths.data(), cache, kSpotTime, fStep);
    const std::size_t nHeapAfter = HeapInUse();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            ParseSpotsParallel(ap.data(), nSpots, aRecords.data(), aPaths.data(), cache, kSpotTime, fStep));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * nSpots);
    state.counters["parsed"] = nParsed;
    state.counters["bytes_per_spot"] =
        static_cast<double>(nHeapAfter - std::min(nHeapBefore, nHeapAfter)) / static_cast<double>(nSpots);
    state.counters["peak_rss_MiB"] = PeakRssMiB();
}
BENCHMARK(BM_DXSpotsParseWarm)
    ->Apply([](benchmark::internal::Benchmark* b) {
        for (const int n : Counts("DXSPOTS_PARSE_SPOTS", {500, 5000, 50000}, 1000000))
            b->Arg(n);
    })
    ->Unit(benchmark::kMillisecond);

// A new layer painting many spots once: the heap it holds afterwards (texts,
// records, paths, cache, overlay) and the process's peak resident set.
void BM_DXSpotsPaintMemory(benchmark::State& state)
{
    CPaintFixture f(static_cast<int>(state.range(0)));
    double dHeld = 0;
    for (auto _ : state) {
        const std::size_t nHeapBefore = HeapInUse();
        auto pLayer = std::make_unique<CDXSpotLayer>(f.source);
        f.Paint(*pLayer);
        dHeld = static_cast<double>(HeapInUse() - std::min(nHeapBefore, HeapInUse()));
        benchmark::DoNotOptimize(pLayer->GetParsedCount());
    }
    state.counters["spots"] = static_cast<double>(f.source.m_astrSpots.size());
    state.counters["held_MiB"] = dHeld / (1024.0 * 1024.0);
    state.counters["bytes_per_spot"] = dHeld / static_cast<double>(f.source.m_astrSpots.size());
    state.counters["peak_rss_MiB"] = PeakRssMiB();
}
BENCHMARK(BM_DXSpotsPaintMemory)
    ->Apply([](benchmark::internal::Benchmark* b) {
        for (const int n : Counts("DXSPOTS_MEMORY_SPOTS", {20000}))
            b->Arg(n);
    })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The worker with messages queued as the library's receive thread queues them.
struct CIngestFixture {
    CBackgroundThreadDXSpots worker;
    std::vector<std::string> astrMessages = MakeSpots(10000, 3);
    std::string strTopic = "pskr/filter/v2/20m/FT8/TX1/RX1/AA00/BB11/230/291";

    CIngestFixture() { worker.Start(); }
    ~CIngestFixture() { worker.Stop(); }
    void Queue(const std::string& strText)
    {
        CBackgroundRequest* p = worker.AllocRequest(CBackgroundThreadDXSpots::DXSPOTS_MESSAGE);
        p->m_strParam1 = strTopic;
        p->m_strParam2 = strText;
        p->m_nParam1 = static_cast<int>(strTopic.size());
        worker.QueueRequest(p);
    }
};

void BM_DXSpotsIngestBurst(benchmark::State& state)
{
    CIngestFixture f;
    for (auto _ : state) {
        for (const std::string& str : f.astrMessages)
            f.Queue(str);
        f.worker.WaitForQueue(60000);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(f.astrMessages.size()));
    state.counters["stored"] = static_cast<double>(f.worker.GetStore().GetStoredCount());
}
BENCHMARK(BM_DXSpotsIngestBurst)->Unit(benchmark::kMillisecond)->UseRealTime();

// 10,000 messages at 10,000 per second: the queue stays short.
void BM_DXSpotsIngestPaced(benchmark::State& state)
{
    CIngestFixture f;
    std::size_t nDeepest = 0;
    for (auto _ : state) {
        const auto tStart = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < f.astrMessages.size(); ++i) {
            const auto tDue = tStart + std::chrono::microseconds(100 * i);
            while (std::chrono::steady_clock::now() < tDue)
                std::this_thread::yield();
            f.Queue(f.astrMessages[i]);
            nDeepest = std::max(nDeepest, f.worker.GetQueueLength());
        }
        f.worker.WaitForQueue(60000);
    }
    state.counters["deepest_queue"] = static_cast<double>(nDeepest);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(f.astrMessages.size()));
}
BENCHMARK(BM_DXSpotsIngestPaced)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
