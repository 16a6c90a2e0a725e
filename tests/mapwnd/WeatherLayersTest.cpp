// The aurora layer, its legend and the space-weather panel drawn headless:
// the ramp, the pixels of the oval, the panel's lines, and the whole map with
// both onto an image (kept in the test output folder).
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/AtomicFile.h"
#include "core/DownloadFailures.h"
#include "core/Options.h"
#include "feeds/AuroraData.h"
#include "feeds/SpaceWeather.h"
#include "mapwnd/TerravaneWnd.h"
#include "mapwnd/WeatherLayers.h"
#include "platform/gfx/Bitmap.h"
#include "support/TestSupport.h"
#include "tests/feeds/AuroraFixture.h"
#include "tests/mapwnd/MapWndImages.h"

namespace {

CAuroraCopy FixtureAurora()
{
    CAuroraData data;
    EXPECT_TRUE(data.Parse(tvtest::AuroraForecastLines(181, false), nullptr));
    data.m_grid[CAuroraData::Index(100, 5)] = 90; // near the equator: never drawn
    CAuroraCopy copy;
    copy.Take(data);
    return copy;
}

std::uint32_t Alpha(std::uint32_t n)
{
    return n >> 24;
}

TEST(WeatherLayers, RampStops)
{
    const CAuroraLayer::Ramp ramp = CAuroraLayer::BuildRamp(120);
    EXPECT_EQ(ramp[0], 0u);
    EXPECT_EQ(ramp[20], 0u);                                            // 2 %: transparent
    EXPECT_EQ(ramp[999], (120u << 24) | (201u << 16) | (7u << 8) | 0u); // 100 %
    EXPECT_EQ(ramp[70], (120u << 24) | (39u << 16) | (182u << 8) | 38u);
    // 5 %: half way from transparent black to the 7 % stop.
    EXPECT_EQ(Alpha(ramp[50]), 60u);
    EXPECT_EQ(ramp[50] & 0xFFFFFF, (20u << 16) | (91u << 8) | 19u);
    // Another level rebuilds it.
    EXPECT_EQ(Alpha(CAuroraLayer::BuildRamp(200)[999]), 200u);
    // Premultiplied for drawing.
    EXPECT_EQ(CAuroraLayer::Premultiply(0x80FF0000u), 0x80800000u);
}

TEST(WeatherLayers, OvalPixelsByHemisphere)
{
    const CAuroraCopy aurora = FixtureAurora();
    CAuroraLayer layer;
    std::vector<std::uint32_t> aPixels;
    const std::uint32_t W = 720, H = 360;
    auto At = [&](double dLat, double dLon) {
        const auto x = static_cast<std::uint32_t>((dLon + 180.0) / 360.0 * W);
        const auto y = static_cast<std::uint32_t>((90.0 - dLat) / 180.0 * H);
        return aPixels[static_cast<std::size_t>(y) * W + x];
    };
    const int nLargest = layer.ComputePixels(aurora, true, false, 120, W, H, aPixels);
    EXPECT_EQ(nLargest, tvtest::AuroraFixtureValue(6, 67)); // the oval's highest value
    EXPECT_GT(Alpha(At(67.2, 10.2)), 0u);
    EXPECT_EQ(At(-67.2, 10.2), 0u); // south off
    EXPECT_EQ(At(5.5, 100.5), 0u);  // near the equator
    layer.ComputePixels(aurora, false, true, 120, W, H, aPixels);
    EXPECT_EQ(At(67.2, 10.2), 0u);
    EXPECT_GT(Alpha(At(-67.2, 10.2)), 0u);
}

TEST(WeatherLayers, SpaceWeatherLines)
{
    auto a = CSpaceWeatherPanel::Lines(nullptr);
    EXPECT_EQ(a[0], "Solar flux .: 0");
    CSpaceWeather sw;
    a = CSpaceWeatherPanel::Lines(&sw);
    EXPECT_EQ(a[0], "Solar flux .: -");
    EXPECT_EQ(a[3], "A,K ........: -,-");
    EXPECT_EQ(a[4], "Dst ........: -");
    sw.m_dsd.current = {2026, 12, 12, 185, 152, 1160, 2};
    sw.m_dgd.nA = 7;
    sw.m_dgd.nK = 2;
    sw.m_dst = {true, -112, 6, 9};
    a = CSpaceWeatherPanel::Lines(&sw);
    EXPECT_EQ(a[0], "Solar flux .: 185");
    EXPECT_EQ(a[1], "Regions ....: 1160");
    EXPECT_EQ(a[2], "Sunspots ...: 152");
    EXPECT_EQ(a[3], "A,K ........: 7,2");
    EXPECT_EQ(a[4], "Dst ........: -112");
    sw.m_dst.nValue = 9999;
    EXPECT_EQ(CSpaceWeatherPanel::Lines(&sw)[4], "Dst ........: -");
    EXPECT_EQ(CAuroraLayer::ForecastText("2024-05-01T12:30:00Z"), "For 2024-05-01 12:30:00 (UTC)");
}

class CFixedClock : public IMapWndHost {
public:
    std::int64_t GetCurrentTime() const override { return 1797163200; } // 2026-12-13 12:00 UTC
};

// The map with the weather layers over the program folder's images, drawn
// onto a 1444 x 724 image.
struct CWeatherMap {
    explicit CWeatherMap(COptions& o) : m_wnd(o, &m_host)
    {
        maptest::UseImages(m_wnd, std::getenv("TV_BIN_DIR"));
        InstallWeatherLayers(m_wnd);
    }
    void Draw()
    {
        gfx::CRenderTarget rt(m_bmp);
        rt.BeginDraw();
        m_wnd.OnDraw2D(rt);
        rt.EndDraw();
    }
    CFixedClock m_host;
    CTerravaneWnd m_wnd;
    gfx::CBitmap m_bmp = gfx::CBitmap::Create(1444, 724);
};

TEST(WeatherLayers, MapWithOvalLegendAndPanel)
{
    COptions o;
    o.SetDefaults(true);
    o.m_standard.bAurora = true;
    o.m_aurora.bNorth = true;
    o.m_aurora.bSouth = true;
    o.m_aurora.bLegend = true;
    o.m_aurora.nLevel = 160;
    o.m_space.bEnable = true;
    o.m_space.nZoom = 100;
    const CAuroraCopy aurora = FixtureAurora();
    CSpaceWeather sw;
    sw.m_dsd.current = {2026, 12, 12, 185, 152, 1160, 2};
    sw.m_dgd.nA = 7;
    sw.m_dgd.nK = 2;
    sw.m_dst = {true, -27, 6, 9};
    GetFrameWeather() = {&aurora, &sw};
    CWeatherMap map(o);
    CTerravaneWnd& wnd = map.m_wnd;
    map.Draw();
    GetFrameWeather() = {};
    EXPECT_TRUE(wnd.m_bLegendDrawn);
    EXPECT_GT(wnd.m_rcLegend.Width(), 50.f);
    EXPECT_LT(wnd.m_rcLegend.top, 724 / 4);
    WriteFileAtomic(tvtest::OutputDir() / "aurora_and_space_weather.png", gfx::EncodePng(map.m_bmp));
}

// Offline: the panel says under its dashes why they are dashes, the aurora
// legend says why there is no forecast; values from before the failure, or
// no failure, say nothing.
TEST(WeatherLayers, MissingDataSaysWhy)
{
    GetDownloadFailures().Clear();
    const std::int64_t tNow = 1797163200; // 2026-12-13 12:00 UTC
    CSpaceWeather sw;
    EXPECT_TRUE(CSpaceWeatherPanel::StatusLines(&sw, tNow).empty()) << "nothing failed yet";
    GetDownloadFailures().Failed(EDownload::DSD, "Could not resolve host: services.example", tNow - 600);
    const auto a = CSpaceWeatherPanel::StatusLines(&sw, tNow);
    ASSERT_GE(a.size(), 3u);
    EXPECT_EQ(a[0], "No data: download failed");
    EXPECT_EQ(a[1], "since 11:50 UTC");
    EXPECT_EQ(a[2], "Could not resolve host:");
    sw.m_dsd.current = {2026, 12, 12, 185, 152, 1160, 2};
    EXPECT_TRUE(CSpaceWeatherPanel::StatusLines(&sw, tNow).empty()) << "the values of the last good download";
    EXPECT_TRUE(CSpaceWeatherPanel::StatusLines(nullptr, tNow).empty());

    COptions o;
    o.SetDefaults(true);
    o.m_standard.bAurora = true;
    o.m_aurora.bLegend = true;
    o.m_space.bEnable = true;
    const CAuroraCopy none;
    CSpaceWeather empty;
    GetFrameWeather() = {&none, &empty};
    CWeatherMap map(o);
    CTerravaneWnd& wnd = map.m_wnd;
    auto draw = [&] {
        wnd.m_bLegendDrawn = false;
        map.Draw();
    };
    draw();
    EXPECT_FALSE(wnd.m_bLegendDrawn) << "no forecast and no failure: no legend";
    GetDownloadFailures().Failed(EDownload::Aurora, "Could not resolve host: services.example", tNow - 600);
    draw();
    EXPECT_TRUE(wnd.m_bLegendDrawn) << "the legend does not say why it has no forecast";
    EXPECT_GT(wnd.m_rcLegend.Width(), 50.f);
    GetFrameWeather() = {};
    GetDownloadFailures().Clear();
    WriteFileAtomic(tvtest::OutputDir() / "aurora_and_space_weather_offline.png", gfx::EncodePng(map.m_bmp));
}

// A forecast shown while the last download failed (a reply without a
// usable point, a dead host): the oval stays and the legend says, under the
// forecast time, that it is not updated, since when and why.
TEST(WeatherLayers, AKeptForecastSaysWhyItIsNotUpdated)
{
    GetDownloadFailures().Clear();
    const std::int64_t tNow = 1797163200; // 2026-12-13 12:00 UTC
    const CAuroraCopy aurora = FixtureAurora();
    EXPECT_TRUE(CAuroraLayer::StatusLines(aurora, tNow).empty()) << "nothing failed";
    GetDownloadFailures().Failed(EDownload::Aurora, "The forecast has no usable coordinates", tNow - 900);
    const std::vector<std::string> a = CAuroraLayer::StatusLines(aurora, tNow);
    const std::vector<std::string> aExpected = {"Not updated: download failed", "since 11:45 UTC",
                                                "The forecast has no usable", "coordinates"};
    EXPECT_EQ(a, aExpected);
    EXPECT_EQ(CAuroraLayer::StatusLines(CAuroraCopy{}, tNow).front(), "No data: download failed");

    COptions o;
    o.SetDefaults(true);
    o.m_standard.bAurora = true;
    o.m_aurora.bLegend = true;
    CSpaceWeather sw;
    GetFrameWeather() = {&aurora, &sw};
    CWeatherMap map(o);
    CTerravaneWnd& wnd = map.m_wnd;
    wnd.m_bLegendDrawn = false;
    map.Draw();
    ASSERT_TRUE(wnd.m_bLegendDrawn);
    const CMapRect rcWithWhy = wnd.m_rcLegend;
    const gfx::CBitmap withWhy = map.m_bmp.Clone();
    GetDownloadFailures().Clear();
    wnd.m_bLegendDrawn = false;
    map.Draw();
    GetFrameWeather() = {};
    ASSERT_TRUE(wnd.m_bLegendDrawn);
    // Four lines more, the box as wide or wider.
    EXPECT_GT(rcWithWhy.Height(), wnd.m_rcLegend.Height() * 1.8f);
    EXPECT_GE(rcWithWhy.Width(), wnd.m_rcLegend.Width());
    WriteFileAtomic(tvtest::OutputDir() / "aurora_legend_not_updated.png", gfx::EncodePng(withWhy));
}

} // namespace
