// The satellites on the map: one paint of the satellites layer at 1920 x 1080
// with the tracked satellite and ten others (TV_BENCH_OTHERS=0..10 sets the
// number of others, TV_MAP_SIZE=WxH the surface, e.g. 3840x2160), footprints, ground tracks,
// icons, names and status (the tracks cached: the same displayed second),
// a paint in a new second for comparison, and the sub-satellite points of a 10,000-set catalogue at one instant on
// one core (near-Earth sets only, the fixture's mix of near-Earth and
// deep-space sets, and one deep-space set in ten), one definition at a time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "astro/SatelliteDefnList.h"
#include "core/Options.h"
#include "mapwnd/SatelliteLayer.h"
#include "mapwnd/TerravaneWnd.h"
#include "platform/gfx/RenderTarget.h"

namespace {

constexpr int64_t kTime = 1151280000; // 2006-06-26 00:00 UTC, near the fixture's epochs

std::string ReadText(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The kinds of sets in a made catalogue: the fixture's two near-Earth sets
// only; its five sets in turn (three of them deep space); or one deep-space
// set in ten, like the published catalogues of active satellites.
enum class EMix { NearEarth, Fixture, OneInTenDeep };

const char* MixLabel(EMix eMix)
{
    switch (eMix) {
    case EMix::NearEarth:
        return "near Earth";
    case EMix::Fixture:
        return "fixture mix (3 of 5 deep space)";
    case EMix::OneInTenDeep:
        return "1 in 10 deep space";
    }
    return "";
}

// n definitions cloned from the fixture's sets, spread over node and anomaly,
// with their own numbers and names.
void MakeCatalogue(CSatelliteDefnList& list, int n, EMix eMix)
{
    CSatelliteDefnList fixture;
    fixture.ParseOmm(ReadText(std::string(TV_SOURCE_DIR) + "/tests/data/satellites/fixture_omm.xml"), "Fixture");
    std::vector<const CSatelliteDefn*> all, near, deep;
    for (int i = 0; i < fixture.GetCount(); ++i) {
        CSatelliteDefn* p = fixture.GetAt(i);
        p->Initialise();
        all.push_back(p);
        (p->GetOrbit()->IsDeepSpace() ? deep : near).push_back(p);
    }
    for (int i = 0; i < n; ++i) {
        const size_t k = static_cast<size_t>(i);
        const CSatelliteDefn* pSeed = eMix == EMix::Fixture     ? all[k % all.size()]
                                      : eMix == EMix::NearEarth ? near[k % near.size()]
                                      : i % 10 == 9             ? deep[(k / 10) % deep.size()]
                                                                : near[k % near.size()];
        auto p = std::make_unique<CSatelliteDefn>();
        p->Copy(*pSeed, false);
        p->m_strNoradCatId = std::to_string(50000 + i);
        p->m_strObjectName = "SAT " + std::to_string(i);
        p->m_strRaOfAscNode = std::to_string(std::fmod(p->m_dRaOfAscNode + i * 7.31, 360.0));
        p->m_strMeanAnomaly = std::to_string(std::fmod(p->m_dMeanAnomaly + i * 13.7, 360.0));
        list.Add(std::move(p));
    }
}

void BM_CatalogueSubPoints(benchmark::State& state)
{
    const EMix eMix = static_cast<EMix>(state.range(0));
    CSatelliteDefnList list;
    MakeCatalogue(list, 10000, eMix);
    for (int i = 0; i < list.GetCount(); ++i)
        list.GetAt(i)->Initialise();
    int64_t t = kTime, n = 0;
    for (auto _ : state) {
        ++t; // a new second: nothing comes from the per-second cache
        for (int i = 0; i < list.GetCount(); ++i) {
            double dLat = 0, dLon = 0;
            benchmark::DoNotOptimize(list.GetAt(i)->GetSubPoint(t, dLat, dLon));
            benchmark::DoNotOptimize(dLat);
        }
        n += list.GetCount();
    }
    state.SetItemsProcessed(n);
    state.SetLabel(MixLabel(eMix));
}
BENCHMARK(BM_CatalogueSubPoints)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The number of other satellites (TV_BENCH_OTHERS, 0 to 10; 10 unset).
int BenchOthers()
{
    const char* psz = std::getenv("TV_BENCH_OTHERS");
    if (!psz || !*psz) return 10;
    const int n = std::atoi(psz);
    if (n < 0 || n > CSatelliteLayer::kOtherMax)
        std::fprintf(stderr, "TV_BENCH_OTHERS=%s: taken as %d (0 to %d)\n", psz,
                     std::clamp(n, 0, CSatelliteLayer::kOtherMax), CSatelliteLayer::kOtherMax);
    return std::clamp(n, 0, CSatelliteLayer::kOtherMax);
}

// The surface size (TV_MAP_SIZE=WxH, each 64 to 16384; 1920x1080 unset).
void BenchMapSize(int& nWidth, int& nHeight)
{
    nWidth = 1920;
    nHeight = 1080;
    const char* psz = std::getenv("TV_MAP_SIZE");
    if (!psz || !*psz) return;
    int w = 0, h = 0;
    if (std::sscanf(psz, "%dx%d", &w, &h) == 2 && w >= 64 && h >= 64 && w <= 16384 && h <= 16384) {
        nWidth = w;
        nHeight = h;
    } else {
        std::fprintf(stderr, "TV_MAP_SIZE=%s: not WxH within 64..16384, 1920x1080 taken\n", psz);
    }
}

void BM_SatelliteLayerPaint(benchmark::State& state)
{
    const int nOthers = BenchOthers();
    int nWidth = 0, nHeight = 0;
    BenchMapSize(nWidth, nHeight);
    CSatelliteDefnList catalogue;
    MakeCatalogue(catalogue, 1 + nOthers, EMix::Fixture);
    CSatelliteDefn main;
    SetTrackedSatellite(catalogue, main, 50000);
    COptions options;
    options.SetDefaults(true);
    options.m_standard.bSatellites = true;
    options.m_satellite.main.nNoradID = 50000;
    options.m_satellite.main.nPasses = 3;
    options.m_satellite.show.bIcon = options.m_satellite.show.bTitle = true;
    options.m_satellite.show.bStatus = options.m_satellite.show.bTrack = true;

    std::vector<unsigned> anCheck;
    std::vector<std::string> astrName, astrNorad;
    for (int i = 1; i <= nOthers; ++i) {
        anCheck.push_back(1);
        astrName.push_back("SAT " + std::to_string(i));
        astrNorad.push_back(std::to_string(50000 + i));
    }
    options.OtherSatellitesToXML(anCheck, astrName, astrNorad);
    CTerravaneWnd wnd(options);
    // The map's margins as in the window at 1920 x 1080.
    wnd.m_rcMap = {2, 61, static_cast<float>(nWidth - 2), static_cast<float>(nHeight - 61)};
    wnd.m_rcView = wnd.m_rcMap;
    wnd.m_tOffsetTime = kTime;
    CSatelliteSource source{&catalogue, &main};
    CSatelliteLayer layer(source);
    gfx::CBitmap surface = gfx::CBitmap::Create(static_cast<uint32_t>(nWidth), static_cast<uint32_t>(nHeight));
    {
        gfx::CRenderTarget rt(surface);
        rt.BeginDraw();
        layer.Draw(wnd, rt); // the tracks are computed once
        rt.EndDraw();
    }
    // Arg 0: repaints within the same second (the kept picture); arg 1: a
    // new second each paint (tracks, footprints and texts made again).
    const bool bNewSecond = state.range(0) != 0;
    for (auto _ : state) {
        if (bNewSecond) ++wnd.m_tOffsetTime;
        gfx::CRenderTarget rt(surface);
        rt.BeginDraw();
        layer.Draw(wnd, rt);
        rt.EndDraw();
    }
    state.SetLabel(std::string(bNewSecond ? "a new second each paint" : "same second") + ", " +
                   std::to_string(nOthers) + " others, " + std::to_string(nWidth) + "x" + std::to_string(nHeight));
    state.counters["full_draws"] = static_cast<double>(layer.GetFullDraws());
    state.counters["drawn"] = static_cast<double>(layer.GetDrawn().size());
    state.counters["track_computations"] = static_cast<double>(layer.GetTrackComputations());
    state.counters["track_points"] = static_cast<double>(layer.GetTrackPointComputations());
}
BENCHMARK(BM_SatelliteLayerPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
