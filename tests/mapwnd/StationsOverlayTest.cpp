// The stations overlay: the countdown texts, the bearing and distance line
// (shown for a station on home's parallel or meridian, hidden only at home),
// the text sizes, the label placement on a crowded map (no label covers
// another or any marker), and the overlay drawn into the map.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "astro/Sun.h"
#include "core/AtomicFile.h"
#include "core/Options.h"
#include "core/Station.h"
#include "mapwnd/StationsOverlay.h"
#include "mapwnd/TerravaneWnd.h"
#include "platform/gfx/Bitmap.h"
#include "support/TestSupport.h"
#include "tests/mapwnd/MapWndImages.h"

namespace {

constexpr int Hms(int h, int m, int s)
{
    return h * 3600 + m * 60 + s;
}

CStationSunCache Cache(int nToday, int nYesterday, int nStatus = SUN_EVENT)
{
    CStationSunCache c;
    c.adSeconds[0] = nToday;
    c.adSeconds[1] = nYesterday;
    c.anStatus[0] = c.anStatus[1] = nStatus;
    return c;
}

struct SCountdownCase {
    int nNow;
    int nRise, nSet;
    const char* pszText;
};

TEST(StationsOverlay, CountdownTexts)
{
    const SCountdownCase aCases[] = {
        {Hms(0, 0, 0) + 60, Hms(9, 59, 0) + 60, Hms(18, 0, 0), "\nSunrise in 9h59m"},
        {Hms(0, 0, 0) + 60, Hms(10, 0, 0) + 60, Hms(18, 0, 0), ""},                  // ten hours: no text
        {Hms(6, 0, 0) - 45, Hms(6, 0, 0) - 10, Hms(18, 0, 0), "\nSunrise in 0m50s"}, // 45 s, rounded to 10 s
        {Hms(6, 10, 0), Hms(6, 0, 0), Hms(18, 0, 0), "\nSunrise 10m00s ago"},
        {Hms(17, 0, 0), Hms(6, 0, 0), Hms(18, 0, 0), "\nSunset in 1h00m"},
        {Hms(12, 0, 0), Hms(6, 0, 0), Hms(18, 0, 0), "\nSunset in 6h00m"}, // a tie goes to sunset
        {Hms(20, 0, 0), Hms(6, 0, 0), Hms(18, 0, 0), "\nSunset 2h00m ago"},
    };
    for (const SCountdownCase& c : aCases)
        EXPECT_EQ(StationCountdownText(c.nNow, Cache(c.nRise, c.nRise), Cache(c.nSet, c.nSet)), c.pszText) << c.nNow;
    // Just before midnight the next morning's sunrise (yesterday's a day on)
    // is nearer than this morning's.
    EXPECT_EQ(
        StationCountdownText(Hms(23, 50, 0), Cache(Hms(6, 0, 0), Hms(5, 58, 0)), Cache(Hms(16, 0, 0), Hms(16, 0, 0))),
        "\nSunrise in 6h08m");
    // Polar day or night, or no time of day: no countdown.
    EXPECT_EQ(StationCountdownText(Hms(12, 0, 0), Cache(0, 0, SUN_ALWAYS_UP), Cache(0, 0, SUN_ALWAYS_UP)), "");
    EXPECT_EQ(StationCountdownText(-1, Cache(Hms(6, 0, 0), Hms(6, 0, 0)), Cache(Hms(18, 0, 0), Hms(18, 0, 0))), "");
}

COptions HomeAtZero()
{
    COptions o;
    o.SetDefaults(true);
    o.m_home.dLat = 0.0;
    o.m_home.dLon = 0.0;
    o.m_bMetric = true;
    o.m_stations.overlay.bBearing = true;
    o.m_stations.overlay.bDistance = true;
    return o;
}

CStation At(const char* pszTitle, double dLat, double dLon)
{
    CStation s;
    s.m_bEnable = true;
    s.m_strTitle = pszTitle;
    s.m_dLat = dLat;
    s.m_dLon = dLon;
    return s;
}

TEST(StationsOverlay, BearingAndDistanceLine)
{
    COptions o = HomeAtZero();
    // On home's parallel and on its meridian the line is shown.
    EXPECT_EQ(StationBearingLine(At("E", 0.0, 10.0), o), "90\xC2\xB0 1,113km");
    EXPECT_EQ(StationBearingLine(At("N", 10.0, 0.0), o), "0\xC2\xB0 1,113km");
    // Only at home itself is there none.
    EXPECT_EQ(StationBearingLine(At("H", 0.0, 0.0), o), "");
    // Miles: 1609 km is 1,000 mi; without the bearing the line starts with the digits.
    o.m_bMetric = false;
    o.m_stations.overlay.bBearing = false;
    EXPECT_EQ(StationBearingLine(At("M", 1609.0 / 6378.135 * 180.0 / 3.14159265358979, 0.0), o), "1,000mi");
    o.m_stations.overlay.bDistance = false;
    EXPECT_EQ(StationBearingLine(At("E", 0.0, 10.0), o), "");
}

TEST(StationsOverlay, LabelTextJoinsTheLines)
{
    COptions o = HomeAtZero();
    o.m_stations.overlay.bTime = true;
    CStation s = At("Tokyo", 35.7, 139.7);
    s.m_strRegistryKey = "Tokyo Standard Time";
    s.m_strTimezone = "(UTC+09:00) Osaka, Sapporo, Tokyo";
    const tz::CZone zone = tz::CZone::FromWindowsKey(s.m_strRegistryKey);
    const std::int64_t t = 1710936000; // 2024-03-20 12:00 UTC: 21:00 in Tokyo
    const std::string str = StationLabelText(s, o, t, t, &zone);
    EXPECT_EQ(str.rfind("Tokyo 21:00\n", 0), 0u) << str;
    EXPECT_NE(str.find("km"), std::string::npos);
    // An unknown zone gives no time text.
    const tz::CZone none;
    EXPECT_EQ(StationLabelText(s, o, t, t, &none).rfind("Tokyo\n", 0), 0u);
}

TEST(StationsOverlay, TextSizes)
{
    EXPECT_FLOAT_EQ(CStationsOverlay::TextSize(700.f, 1), 7.f);
    EXPECT_FLOAT_EQ(CStationsOverlay::TextSize(700.f, 5), 14.f);
    EXPECT_FLOAT_EQ(CStationsOverlay::TextSize(700.f, 9), 14.f);
    EXPECT_FLOAT_EQ(CStationsOverlay::TextSize(700.f, 0), 7.f);
}

TEST(StationsOverlay, SecondLabelAtTheSamePlaceMovesAway)
{
    const std::vector<CLabelRect> aMarkers = {{495, 295, 505, 305}, {495, 295, 505, 305}};
    std::vector<CLabelRect> aPlaced;
    const CLabelRect a = PlaceStationLabel(500.f, 300.f, 60.f, 12.f, aPlaced, aMarkers, 1000.f, 600.f);
    aPlaced.push_back(a);
    const CLabelRect b = PlaceStationLabel(500.f, 300.f, 60.f, 12.f, aPlaced, aMarkers, 1000.f, 600.f);
    const int nPad = static_cast<int>(0.125 * 12);
    EXPECT_FALSE(a.Inflated(nPad).Intersects(aMarkers[0]));
    EXPECT_FALSE(b.Inflated(nPad).Intersects(a));
    EXPECT_FALSE(b.Inflated(nPad).Intersects(aMarkers[0]));
}

class CFixedClock : public IMapWndHost {
public:
    std::int64_t m_tNow = 1710936000;
    std::int64_t GetCurrentTime() const override { return m_tNow; }
};

// A crowded Europe and Africa: 20 stations a few degrees apart, two of them
// at one place; every label finds a place that touches no other label and no
// marker.
TEST(StationsOverlay, CrowdedLabelsDoNotOverlap)
{
    COptions o = HomeAtZero();
    o.m_home.dLat = 51.5;
    o.m_home.dLon = -0.12;
    o.m_stations.bEnable = true;
    o.m_stations.overlay.bEnable = true;
    o.m_stations.overlay.bSunrise = true;
    o.m_stations.overlay.nFontSize = 2;
    o.m_standard.centreLong = CMapCentre::Longitude(0);
    CStationList list;
    for (int i = 0; i < 18; ++i)
        list.Add(At(("ST" + std::to_string(i)).c_str(), 60.0 - (i / 6) * 14.0, -10.0 + (i % 6) * 9.0));
    list.Add(At("Twin A", 20.0, 10.0));
    list.Add(At("Twin B", 20.0, 10.0));
    CStation off = At("Disabled", 45.0, 4.0);
    off.m_bEnable = false;
    list.Add(off);
    CFixedClock host;
    CTerravaneWnd wnd(o, &host);
    wnd.m_pStations = &list;
    maptest::UseImages(wnd, std::getenv("TV_BIN_DIR"));
    CStationsOverlay overlay;
    wnd.SetBackgroundLayer(
        EBackgroundLayer::StationsOverlay,
        [&overlay](CTerravaneWnd& w, gfx::CRenderTarget&, gfx::CRenderTarget& rt) { overlay.Draw(w, rt); });
    gfx::CBitmap bmp = gfx::CBitmap::Create(1800, 950);
    gfx::CRenderTarget rt(bmp);
    rt.BeginDraw();
    wnd.OnDraw2D(rt);
    rt.EndDraw();
    WriteFileAtomic(tvtest::OutputDir() / "stations_overlay_crowded.png", gfx::EncodePng(bmp));

    const std::vector<CLabelRect>& aLabels = overlay.GetLabelRects();
    const std::vector<CLabelRect>& aMarkers = overlay.GetMarkerRects();
    ASSERT_EQ(aLabels.size(), 20u) << "the disabled station gets no label";
    ASSERT_EQ(aMarkers.size(), 20u) << "nor a marker";
    for (size_t i = 0; i < aLabels.size(); ++i) {
        for (size_t j = 0; j < i; ++j)
            EXPECT_FALSE(aLabels[i].Intersects(aLabels[j])) << i << " meets " << j;
        for (size_t k = 0; k < aMarkers.size(); ++k)
            EXPECT_FALSE(aLabels[i].Intersects(aMarkers[k])) << "label " << i << " covers marker " << k;
    }
    EXPECT_NE(overlay.GetLabelTexts()[0].find("\nSun"), std::string::npos) << overlay.GetLabelTexts()[0];

    // The same texts again: no layout is made anew.
    const int nBuilds = overlay.GetLayoutBuilds();
    wnd.m_bRecalc = true;
    rt.BeginDraw();
    wnd.OnDraw2D(rt);
    rt.EndDraw();
    EXPECT_EQ(overlay.GetLayoutBuilds(), nBuilds);
}

} // namespace
