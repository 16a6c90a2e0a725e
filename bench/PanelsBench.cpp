// The map's per-second work at 1920 x 1080: the 100 ms display tick with 40
// station tiles and the clock, the repaint of the clock's area when its
// seconds change, and one cursor move with the information box and both
// great-circle paths.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Appearance.h"
#include "core/Options.h"
#include "core/Station.h"
#include "mapwnd/ClockPanel.h"
#include "mapwnd/MouseInfo.h"
#include "mapwnd/PrivateFonts.h"
#include "mapwnd/StationTime.h"
#include "mapwnd/TerravaneWnd.h"
#include "platform/gfx/RenderTarget.h"

namespace {

const std::filesystem::path kData = TV_PROGRAM_DIR;
constexpr std::int64_t kMinute = 1781872440; // 2026-06-19 12:34:00 UTC

class CBenchHost : public IMapWndHost {
public:
    std::int64_t m_tNow = kMinute;
    bool m_bWhole = false, m_bPart = false;
    CMapRect m_rcPart;
    std::int64_t GetCurrentTime() const override { return m_tNow; }
    void Invalidate(bool) override { m_bWhole = true; }
    void InvalidateRect(float l, float t, float r, float b) override
    {
        m_bPart = true;
        m_rcPart = {l, t, r, b};
    }
};

COptions BenchOptions()
{
    COptions o;
    o.SetDefaults(true);
    o.m_standard.bClock = true;
    o.m_standard.nClockZoom = 200;
    o.m_clock.font.bDefault = true;
    // Only the clock changes within a minute here.
    o.m_standard.bGreyline = false;
    o.m_standard.bSubSolar = o.m_standard.bSubLunar = false;
    o.m_standard.bTimezones = false;
    o.m_stations.bEnable = false;
    o.m_standard.centreLong = CMapCentre::Longitude(0);
    return o;
}

void Paint(CTerravaneWnd& wnd, gfx::CBitmap& surface, const CMapRect* pClip)
{
    gfx::CRenderTarget rt(surface);
    rt.BeginDraw();
    if (pClip) rt.PushAxisAlignedClip({pClip->left, pClip->top, pClip->right, pClip->bottom});
    wnd.OnDraw2D(rt);
    rt.EndDraw();
}

// One 100 ms tick per iteration: the display time and the 40 tiles' checks
// (their texts made again when their ten-second period comes round, every
// hundredth tick); the time runs through one minute again and again, so no
// minute begins. Painting follows later, in the windows' paint handlers.
void BM_DisplayTickWith40Tiles(benchmark::State& state)
{
    COptions o = BenchOptions();
    CBenchHost host;
    CTerravaneWnd wnd(o, &host);
    wnd.SetImageFolder(kData);
    InstallClockPanel(wnd);
    gfx::CBitmap surface = gfx::CBitmap::Create(1920, 1080);
    Paint(wnd, surface, nullptr);

    struct STile {
        CStation station;
        tz::CZone zone;
        std::string strTime, strFooter;
        std::int64_t tLast = 0;
    };
    const char* const apszKeys[] = {"GMT Standard Time", "Eastern Standard Time", "Tokyo Standard Time",
                                    "AUS Eastern Standard Time", "W. Europe Standard Time"};
    std::vector<STile> aTiles(40);
    for (size_t i = 0; i < aTiles.size(); ++i) {
        STile& t = aTiles[i];
        t.station.m_bEnable = true;
        t.station.m_dLat = -60.0 + 3.0 * static_cast<double>(i);
        t.station.m_dLon = -170.0 + 8.5 * static_cast<double>(i);
        t.station.m_strRegistryKey = apszKeys[i % 5];
        t.zone = FindStationZone(t.station);
    }
    wnd.UpdateDisplayTime(); // the first tick takes the time
    std::int64_t nTick = 0, nClockRepaints = 0, nTileTexts = 0;
    for (auto _ : state) {
        const std::int64_t nTenths = nTick++ % 600; // 12:34:00.0 .. 12:34:59.9
        host.m_tNow = kMinute + nTenths / 10;
        host.m_bWhole = host.m_bPart = false;
        wnd.UpdateDisplayTime();
        for (STile& t : aTiles) {
            if (host.m_tNow / 10 == t.tLast / 10) continue;
            t.tLast = host.m_tNow;
            t.strTime = FormatStationTime(t.zone, host.m_tNow);
            t.strFooter = GetSunriseSunsetText(t.station, host.m_tNow, false, 10);
            ++nTileTexts;
        }
        nClockRepaints += host.m_bPart ? 1 : 0;
        if (host.m_bWhole) state.SkipWithError("a whole repaint within the minute");
    }
    state.counters["clock_repaints"] = static_cast<double>(nClockRepaints);
    state.counters["tile_texts"] = static_cast<double>(nTileTexts);
}
BENCHMARK(BM_DisplayTickWith40Tiles)->Unit(benchmark::kMicrosecond)->Iterations(6000);

// The repaint a new second asks for: the map window painted within the
// clock's seconds or its whole area, in each of the clock's styles (0 "3D", 1 "Outline",
// 2 "Solid", 3 "Shadow").
void BM_ClockSecondRepaint(benchmark::State& state)
{
    COptions o = BenchOptions();
    CAppearanceSettings ap;
    ap.m_clock.eStyle = static_cast<int>(state.range(0));
    CBenchHost host;
    CTerravaneWnd wnd(o, &host);
    wnd.m_pAppearance = &ap;
    wnd.SetImageFolder(kData);
    InstallClockPanel(wnd);
    gfx::CBitmap surface = gfx::CBitmap::Create(1920, 1080);
    Paint(wnd, surface, nullptr);
    std::int64_t nSecond = 0;
    for (auto _ : state) {
        host.m_tNow = kMinute + nSecond++ % 60;
        // What the tick asks for: the seconds alone where they are drawn
        // apart from their row, else the clock's area.
        const std::vector<CMapRect> arc =
            wnd.m_arcClockSeconds.empty() ? std::vector<CMapRect>{wnd.m_rcClock} : wnd.m_arcClockSeconds;
        for (const CMapRect& rc : arc)
            Paint(wnd, surface, &rc);
    }
}
BENCHMARK(BM_ClockSecondRepaint)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// One cursor move: the box and both paths from London to a point that moves
// across the map.
void BM_CursorMoveBoxAndPaths(benchmark::State& state)
{
    COptions o = BenchOptions();
    o.m_standard.bClock = false;
    o.m_mouse.bEnable = true;
    o.m_mouse.show.bTextBox = o.m_mouse.show.bShortPath = o.m_mouse.show.bLongPath = true;
    o.m_centre.dLat = 51.5;
    o.m_centre.dLon = -0.12;
    CBenchHost host;
    CTerravaneWnd wnd(o, &host);
    wnd.SetImageFolder(kData);
    gfx::CBitmap surface = gfx::CBitmap::Create(1920, 1080);
    Paint(wnd, surface, nullptr); // lays the map out
    CMouseInfo info;
    wnd.m_bCursorActive = true;
    int i = 0;
    for (auto _ : state) {
        wnd.m_nCursorX = 200 + (i * 37) % 1500;
        wnd.m_nCursorY = 150 + (i * 23) % 800;
        ++i;
        gfx::CRenderTarget rt(surface);
        rt.BeginDraw();
        info.Draw(wnd, rt);
        rt.EndDraw();
    }
    state.counters["runs"] = static_cast<double>(info.GetStrokedRuns());
}
BENCHMARK(BM_CursorMoveBoxAndPaths)->Unit(benchmark::kMicrosecond);

} // namespace
