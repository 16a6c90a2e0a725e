// The satellites layer: its status texts, the track step, footprints over a
// pole and across the 180th meridian drawn headless, and whole paints of the
// fixture catalogue (selection rules, markers, tracks and their cache, the
// tracking text, a decayed satellite, the same frames on every pixel path).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>

#include "astro/SatelliteDefnList.h"
#include "core/AppLog.h"
#include "core/AtomicFile.h"
#include "core/Options.h"
#include "core/TrackingText.h"
#include "mapwnd/SatelliteLayer.h"
#include "mapwnd/TerravaneWnd.h"
#include "platform/gfx/Bitmap.h"
#include "platform/orbit/Coordinates.h"
#include "support/PixelPaths.h"
#include "support/TestSupport.h"

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;
constexpr int W = 1440, H = 720;
constexpr int kN = CSatelliteDefn::kFootprintPoints;

// A footprint circle of angular radius dRadius round a sub-point, sampled as
// the satellite definitions sample it (sample 0 due north).
void Circle(double dLat0, double dLon0, double dRadius, std::vector<double>& lat, std::vector<double>& lon)
{
    lat.resize(kN + 1);
    lon.resize(kN + 1);
    const double phi = dLat0 * kDeg, lam = dLon0 * kDeg, b = dRadius * kDeg;
    for (int i = 0; i < kN; ++i) {
        const double th = i * 0.25 * kDeg;
        const double a = std::cos(b) * std::cos(phi) - std::cos(th) * std::sin(b) * std::sin(phi);
        const double x = std::cos(lam) * a - std::sin(lam) * std::sin(th) * std::sin(b);
        const double y = std::sin(lam) * a + std::cos(lam) * std::sin(th) * std::sin(b);
        const double z = std::cos(b) * std::sin(phi) + std::cos(th) * std::sin(b) * std::cos(phi);
        lon[i] = std::atan2(y, x) / kDeg;
        lat[i] = std::asin(std::clamp(z, -1.0, 1.0)) / kDeg;
    }
    lat[kN] = lat[0];
    lon[kN] = lon[0];
}

CSatelliteProjection World()
{
    CSatelliteProjection p;
    p.rc = {0, 0, W, H};
    return p;
}

// A zoomed viewport as a recalculation makes it.
CSatelliteProjection Zoomed(int nZoom, double dCentreLon, double dCentreLat = 0.0)
{
    const CMapArea area = CalcMapArea(W, H, true, nZoom);
    CSatelliteProjection p;
    CMapRect rcSource{0, 0, 3600, 1800};
    CViewportInputs in;
    in.nZoomOption = nZoom;
    in.dCentreLon = dCentreLon;
    in.dCentreLat = dCentreLat;
    in.rcView = area.rcView;
    CalcViewport(p.vp, rcSource, in);
    p.rc = area.rcMap;
    return p;
}

gfx::CBitmap Render(const CFootprintShape& shape)
{
    gfx::CBitmap bmp = gfx::CBitmap::Create(W, H);
    gfx::CRenderTarget rt(bmp);
    rt.BeginDraw();
    rt.Clear(gfx::ColorFromRGB(0, 0, 0));
    gfx::CSolidColorBrush fill(gfx::ColorFromRGB(255, 255, 255));
    for (const auto& poly : shape.aFills) {
        gfx::CPathGeometry g;
        g.SetFillMode(gfx::FillMode::Winding);
        g.BeginFigure(poly[0]);
        g.AddLines(poly.data() + 1, poly.size() - 1);
        g.EndFigure(gfx::FigureEnd::Closed);
        rt.FillGeometry(g, fill);
    }
    rt.EndDraw();
    return bmp;
}

bool Lit(const gfx::CBitmap& bmp, int x, int y)
{
    return (bmp.Pixels()[static_cast<size_t>(y) * W + x] & 0xFF) > 0x80;
}

} // namespace

TEST(SatelliteStatus, RangeAndAosTexts)
{
    EXPECT_EQ(FormatSatelliteRange(1234567.0, true), "1,235km");
    EXPECT_EQ(FormatSatelliteRange(1234567.0, false), "767mi");
    EXPECT_EQ(FormatSatelliteRange(499.0, true), "0km");
    const int64_t t = 1765000000;
    struct Case {
        int64_t tAos;
        const char* pszText;
    } cases[] = {
        {0, "Visible"},                                     // in view now
        {t - 5, "Visible"},                                 // a rise already past
        {-1, ""},                                           // no rise within 5 days
        {t + 86400 + 2 * 3600 + 3 * 60 + 4, "+1 02:03:04"}, // a day ahead
        {t + 59, "00:00:59"},
        {t + 3600, "01:00:00"},
        {t + 86399, "23:59:59"},
        {t + 4 * 86400, "+4 00:00:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatAosText(c.tAos, t), c.pszText) << c.tAos - t;
}

TEST(SatelliteStatus, LinesInOrderWithTiltAndAosOnlyWhenAsked)
{
    CSatelliteState s;
    s.m_dRange = 1234567.0;
    s.m_dAzimuth = 123.4;
    s.m_dElevation = -5.6;
    s.m_dTilt = 12.34;
    EXPECT_EQ(SatelliteStatusLines(s, true, false, ""),
              (std::vector<std::string>{"1,235km", "Az  123\xC2\xB0", "El  -6\xC2\xB0"}));
    EXPECT_EQ(
        SatelliteStatusLines(s, false, true, "00:00:59"),
        (std::vector<std::string>{"767mi", "Az  123\xC2\xB0", "El  -6\xC2\xB0", "Tlt 12.3\xC2\xB0", "AOS 00:00:59"}));
}

TEST(SatelliteTrack, StepKeepsAboutOnePointPerPixel)
{
    struct Case {
        int64_t nRange, nBudget;
        int nStep;
    } cases[] = {
        {6000, 1440, 10},                                              // 600 points
        {14400, 1440, 10},                                             // exactly 1440
        {14410, 1440, 20},     {40000, 1440, 50}, {300000, 1440, 500}, // 600 points
        {3000000, 1440, 5000}, {100, 0, 200},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseTrackStep(c.nRange, c.nBudget), c.nStep) << c.nRange << " " << c.nBudget;
        EXPECT_LE(c.nRange / ChooseTrackStep(c.nRange, c.nBudget), std::max<int64_t>(c.nBudget, 0));
    }
}

TEST(SatelliteFootprint, AroundTheNorthPoleFilledToTheTopEdge)
{
    std::vector<double> lat, lon;
    Circle(75.0, 30.0, 25.0, lat, lon);
    const CFootprintShape shape = BuildFootprintShape(World(), lat.data(), lon.data(), true);
    EXPECT_EQ(shape.eMethod, CFootprintShape::PolarTop);
    const gfx::CBitmap bmp = Render(shape);
    WriteFileAtomic(tvtest::OutputDir() / "satellite_footprint_north.png", gfx::EncodePng(bmp));
    // The whole top row (beyond the pole from the sub-point too) is inside;
    // the equator and the south are not.
    for (int x = 2; x < W - 2; x += 37)
        EXPECT_TRUE(Lit(bmp, x, 2)) << x;
    EXPECT_TRUE(Lit(bmp, W / 2 + 30 * 4, H / 2 - 70 * 4)); // 70 N 30 E
    EXPECT_FALSE(Lit(bmp, W / 2, H / 2));
    EXPECT_FALSE(Lit(bmp, W / 4, H - 5));
}

TEST(SatelliteFootprint, AroundTheSouthPoleFilledToTheBottomEdge)
{
    std::vector<double> lat, lon;
    Circle(-80.0, -100.0, 20.0, lat, lon);
    const CFootprintShape shape = BuildFootprintShape(World(), lat.data(), lon.data(), true);
    EXPECT_EQ(shape.eMethod, CFootprintShape::PolarBottom);
    const gfx::CBitmap bmp = Render(shape);
    WriteFileAtomic(tvtest::OutputDir() / "satellite_footprint_south.png", gfx::EncodePng(bmp));
    for (int x = 2; x < W - 2; x += 37)
        EXPECT_TRUE(Lit(bmp, x, H - 3)) << x;
    EXPECT_FALSE(Lit(bmp, W / 2, H / 2));
    EXPECT_FALSE(Lit(bmp, W / 2, 5));
}

TEST(SatelliteFootprint, AcrossTheDateLineUnzoomedSplitsAtTheSideEdges)
{
    std::vector<double> lat, lon;
    Circle(0.0, 175.0, 20.0, lat, lon);
    const CFootprintShape shape = BuildFootprintShape(World(), lat.data(), lon.data(), true);
    EXPECT_EQ(shape.eMethod, CFootprintShape::General);
    EXPECT_EQ(shape.nBreaks, 2);
    EXPECT_EQ(shape.aFills.size(), 2u);
    for (const auto& run : shape.aOutlines)
        for (size_t i = 1; i < run.size(); ++i)
            ASSERT_LT(std::fabs(run[i].x - run[i - 1].x), W / 2.f);
    const gfx::CBitmap bmp = Render(shape);
    WriteFileAtomic(tvtest::OutputDir() / "satellite_footprint_dateline.png", gfx::EncodePng(bmp));
    EXPECT_TRUE(Lit(bmp, W - 3, H / 2));  // 179 E
    EXPECT_TRUE(Lit(bmp, 2, H / 2));      // 179 W
    EXPECT_TRUE(Lit(bmp, W - 40, H / 2)); // 170 E
    EXPECT_TRUE(Lit(bmp, 20, H / 2));     // 175 W
    EXPECT_FALSE(Lit(bmp, W / 2, H / 2)); // the middle of the map
    EXPECT_FALSE(Lit(bmp, 2, 10));        // nothing reaches the poles
    EXPECT_FALSE(Lit(bmp, W - 3, H - 10));
}

TEST(SatelliteFootprint, AcrossTheDateLineZoomedDrawsTwoParts)
{
    const CSatelliteProjection p = Zoomed(200, 180.0);
    ASSERT_EQ(p.vp.nSegments, 2);
    std::vector<double> lat, lon;
    Circle(0.0, 178.0, 15.0, lat, lon);
    const CFootprintShape shape = BuildFootprintShape(p, lat.data(), lon.data(), true);
    EXPECT_EQ(shape.eMethod, CFootprintShape::General);
    EXPECT_EQ(shape.aFills.size(), 2u);
    const gfx::CBitmap bmp = Render(shape);
    WriteFileAtomic(tvtest::OutputDir() / "satellite_footprint_zoomed.png", gfx::EncodePng(bmp));
    // Both sides of the 180th meridian (the middle of the window) are inside.
    double x, y;
    ASSERT_TRUE(p.ToPoint(0.0, 175.0, y, x));
    EXPECT_TRUE(Lit(bmp, static_cast<int>(x), static_cast<int>(y)));
    ASSERT_TRUE(p.ToPoint(0.0, -175.0, y, x));
    EXPECT_TRUE(Lit(bmp, static_cast<int>(x), static_cast<int>(y)));
    ASSERT_TRUE(p.ToPoint(0.0, -168.0, y, x));
    EXPECT_TRUE(Lit(bmp, static_cast<int>(x), static_cast<int>(y)));
    ASSERT_TRUE(p.ToPoint(0.0, 150.0, y, x));
    EXPECT_FALSE(Lit(bmp, static_cast<int>(x), static_cast<int>(y)));
    ASSERT_TRUE(p.ToPoint(0.0, -150.0, y, x));
    EXPECT_FALSE(Lit(bmp, static_cast<int>(x), static_cast<int>(y)));
}

TEST(SatelliteFootprint, NothingForAFootprintOffTheViewOrWithNaN)
{
    std::vector<double> lat, lon;
    Circle(0.0, 0.0, 10.0, lat, lon);
    const CSatelliteProjection p = Zoomed(800, 150.0);
    EXPECT_EQ(BuildFootprintShape(p, lat.data(), lon.data(), true).eMethod, CFootprintShape::None);
    lat[100] = std::nan("");
    const CFootprintShape shape = BuildFootprintShape(World(), lat.data(), lon.data(), true);
    EXPECT_TRUE(shape.aOutlines.empty());
    EXPECT_TRUE(shape.aFills.empty());
}

namespace {

class CHost : public IMapWndHost {
public:
    int64_t m_tNow = 0;
    int64_t GetCurrentTime() const override { return m_tNow; }
};

// The fixture catalogue (five verification sets of 2006) on a map window
// that is never painted: the layer reads its geometry only.
class SatelliteLayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string data;
        ASSERT_TRUE(ReadFileBytes(tvtest::DataDir() / "satellites" / "fixture_omm.xml", data));
        ASSERT_TRUE(m_catalogue.ParseOmm(data, "Fixture"));
        m_options.SetDefaults(true);
        m_options.m_standard.bSatellites = true;
        m_options.m_satellite.show.bIcon = true;
        m_options.m_satellite.show.bTitle = true;
        m_options.m_satellite.show.bStatus = true;
        m_options.m_satellite.show.bTrack = true;
        m_options.m_satellite.main.nPasses = 1;
        m_options.m_home.dLat = 51.5;
        m_options.m_home.dLon = -0.1;
        m_options.m_home.dAlt = 20.0;
        m_options.m_nDDEFormat = 0;
        m_pWnd = std::make_unique<CTerravaneWnd>(m_options, &m_host);
        m_pWnd->m_rcMap = {0, 0, W, H};
        m_pWnd->m_rcView = m_pWnd->m_rcMap;
        m_pWnd->m_dCentreShift = 0;
        SetTime(1151280000); // 2006-06-26 00:00 UTC
        Track(28057);        // CBERS 2
    }

    void SetTime(int64_t t)
    {
        m_host.m_tNow = t;
        m_pWnd->m_tOffsetTime = t;
    }
    // Six others (two of them twice) with three passes and the skew shown:
    // many lines, fills and texts, some near one another.
    void ShowSixOthers()
    {
        std::vector<unsigned> anCheck(6, 1);
        std::vector<std::string> astrName{"DELTA 1 DEB", "MOLNIYA 2-14", "NAVSTAR 53", "XM-3", "DELTA 1 DEB", "XM-3"};
        std::vector<std::string> astrNorad{"6251", "8195", "28129", "28626", "6251", "28626"};
        m_options.OtherSatellitesToXML(anCheck, astrName, astrNorad);
        m_options.m_satellite.main.nPasses = 3;
        m_options.m_satellite.show.bSkew = true;
    }
    void Track(int nNorad)
    {
        m_options.m_satellite.main.nNoradID = nNorad;
        SetTrackedSatellite(m_catalogue, m_main, nNorad);
    }

    // A paint of this test's layer, or of another one.
    gfx::CBitmap Paint(CSatelliteLayer* pLayer = nullptr)
    {
        gfx::CBitmap bmp = gfx::CBitmap::Create(W, H);
        gfx::CRenderTarget rt(bmp);
        rt.BeginDraw();
        rt.Clear(gfx::ColorFromRGB(0, 0, 128));
        (pLayer ? *pLayer : m_layer).Draw(*m_pWnd, rt);
        rt.EndDraw();
        return bmp;
    }

    std::vector<int> DrawnNumbers() const
    {
        std::vector<int> an;
        for (const auto& d : m_layer.GetDrawn())
            an.push_back(d.nNoradId);
        return an;
    }

    CSatelliteDefnList m_catalogue;
    CSatelliteDefn m_main;
    COptions m_options;
    CHost m_host;
    std::unique_ptr<CTerravaneWnd> m_pWnd;
    CSatelliteSource m_source{&m_catalogue, &m_main};
    CSatelliteLayer m_layer{m_source};
};

} // namespace

TEST_F(SatelliteLayerTest, DrawsTheCheckedOthersOfTheFirstTenAndTheMainOnceOnTop)
{
    // Twelve entries: the main satellite among them, an unchecked one, one
    // not in the catalogue and two beyond the tenth.
    std::vector<unsigned> anCheck{1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    std::vector<std::string> astrNorad{"6251", "28057", "8195", "99999", "28626", "6251",
                                       "6251", "6251",  "6251", "6251",  "28129", "28129"};
    std::vector<std::string> astrName(astrNorad.size(), "x");
    m_options.OtherSatellitesToXML(anCheck, astrName, astrNorad);
    const gfx::CBitmap bmp = Paint();
    WriteFileAtomic(tvtest::OutputDir() / "satellite_layer.png", gfx::EncodePng(bmp));
    // 6251 at positions 0, 5..9; 28626 at 4; the main last. 28129 (positions
    // 10, 11) and the unchecked 8195 never.
    EXPECT_EQ(DrawnNumbers(), (std::vector<int>{6251, 28626, 6251, 6251, 6251, 6251, 6251, 28057}));
    ASSERT_NE(m_layer.GetMainDrawn(), nullptr);
    EXPECT_EQ(m_layer.GetDrawn().back().nNoradId, 28057);
    // The status lines of the main satellite.
    const auto& lines = m_layer.GetStatusLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_TRUE(lines[0].ends_with(m_options.m_bMetric ? "km" : "mi")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("Az  "));
    EXPECT_TRUE(lines[2].starts_with("El  "));
    EXPECT_TRUE(lines.back().starts_with("AOS ")) << lines.back();
    // The icon is drawn at the main satellite's sub-point.
    const auto& marker = m_layer.GetMainDrawn()->aMarkers.at(0);
    const uint32_t c = bmp.Pixels()[static_cast<size_t>(marker.y) * W + static_cast<size_t>(marker.x)] & 0xFFFFFF;
    EXPECT_NE(c, 0x000080u);
}

TEST_F(SatelliteLayerTest, NearASideEdgeTheIconShowsTwiceUnzoomedAndOnceZoomed)
{
    Paint();
    const double dSubLon = m_layer.GetMainDrawn()->state.m_dLongitude;
    // Centre the map so that the sub-point lies 170 degrees east of it.
    m_pWnd->m_dCentreShift = std::remainder(dSubLon - 170.0, 360.0);
    Paint();
    ASSERT_NE(m_layer.GetMainDrawn(), nullptr);
    const auto& markers = m_layer.GetMainDrawn()->aMarkers;
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_NEAR(markers[0].x, W * 350.0 / 360.0, 0.5);
    EXPECT_NEAR(markers[1].x, W * -10.0 / 360.0, 0.5);

    const CSatelliteProjection p =
        Zoomed(200, std::remainder(dSubLon - 20.0, 360.0), m_layer.GetMainDrawn()->state.m_dLatitude);
    m_pWnd->m_viewport = p.vp;
    m_pWnd->m_rcMap = p.rc;
    Paint();
    ASSERT_NE(m_layer.GetMainDrawn(), nullptr);
    EXPECT_EQ(m_layer.GetMainDrawn()->aMarkers.size(), 1u);
}

TEST_F(SatelliteLayerTest, TrackSpansThePassesAndIsComputedOncePerSecond)
{
    const double dPeriod = 2.0 * 3.14159265358979323846 / m_main.GetOrbit()->GetMeanMotionRadPerMin() * 60.0;
    const int P = static_cast<int>(std::llround(dPeriod));
    struct Case {
        int nPasses, nAfter;
    } cases[] = {{1, P * 120 / 100}, {3, 2 * P + P * 120 / 100}};
    for (const Case& c : cases) {
        m_options.m_satellite.main.nPasses = c.nPasses;
        Paint();
        const auto* pMain = m_layer.GetMainDrawn();
        ASSERT_NE(pMain, nullptr);
        EXPECT_EQ(pMain->nTrackBefore, P / 10);
        EXPECT_EQ(pMain->nTrackAfter, c.nAfter) << c.nPasses;
        EXPECT_NEAR(static_cast<double>(pMain->nTrackAfter) / P, c.nPasses + 0.2, 0.01);
        // About one point per pixel of the map per pass.
        EXPECT_LE(pMain->nTrackPoints, c.nPasses * W + 1);
        EXPECT_GT(pMain->nTrackPoints, c.nPasses * W / 5);
    }
    const int n = m_layer.GetTrackComputations();
    const int64_t nPoints = m_layer.GetTrackPointComputations();
    Paint();
    EXPECT_EQ(m_layer.GetTrackComputations(), n) << "same second: the slot serves";
    EXPECT_EQ(m_layer.GetTrackPointComputations(), nPoints);
    SetTime(1151280001);
    Paint();
    EXPECT_EQ(m_layer.GetTrackComputations(), n) << "a new second extends the kept track";
    EXPECT_LE(m_layer.GetTrackPointComputations(), nPoints + 3) << "the two ends and at most one grid point";
}

TEST_F(SatelliteLayerTest, EachSecondDrawsWhatAFreshLayerDraws)
{
    // The tracked satellite and four others with tracks, second after
    // second and after a jump: the kept tracks and the kept picture (cleared
    // where the last paint drew) give the pixels of a layer that paints that
    // second first.
    std::vector<unsigned> anCheck(4, 1);
    std::vector<std::string> astrName{"DELTA 1 DEB", "MOLNIYA 2-14", "NAVSTAR 53", "XM-3"};
    std::vector<std::string> astrNorad{"6251", "8195", "28129", "28626"};
    m_options.OtherSatellitesToXML(anCheck, astrName, astrNorad);
    m_options.m_satellite.main.nPasses = 2;
    for (int64_t t : {1151280000LL, 1151280001LL, 1151280002LL, 1151280037LL, 1151283600LL, 1151283599LL}) {
        SetTime(t);
        const gfx::CBitmap kept = Paint();
        CSatelliteLayer fresh(m_source);
        const gfx::CBitmap bmp = Paint(&fresh);
        ASSERT_EQ(fresh.GetDrawn().size(), 5u);
        EXPECT_EQ(std::memcmp(kept.Pixels(), bmp.Pixels(), sizeof(uint32_t) * W * H), 0) << t;
    }
}

TEST_F(SatelliteLayerTest, WhatTheLastPaintDrewAndThisOneDoesNotLeavesNoTrace)
{
    // The kept picture is cleared only where the last paint drew (found
    // while its parts were laid over the frame): after satellites leave,
    // tracks are turned off or the map moves, the frame equals a fresh
    // layer's.
    std::vector<unsigned> anCheck(4, 1);
    std::vector<std::string> astrName{"DELTA 1 DEB", "MOLNIYA 2-14", "NAVSTAR 53", "XM-3"};
    std::vector<std::string> astrNorad{"6251", "8195", "28129", "28626"};
    m_options.OtherSatellitesToXML(anCheck, astrName, astrNorad);
    Paint();
    struct Case {
        const char* pszName;
        std::function<void()> fnChange;
    } cases[] = {
        {"three others leave",
         [&] {
             m_options.OtherSatellitesToXML({1}, {astrName[0]}, {astrNorad[0]});
         }},
        {"the map's centre moves", [&] { m_pWnd->m_dCentreShift = 120.0; }},
        {"tracks off", [&] { m_options.m_satellite.show.bTrack = false; }},
        {"the others come back, a new second",
         [&] {
             m_options.OtherSatellitesToXML(anCheck, astrName, astrNorad);
             SetTime(1151280600);
         }},
        {"no others", [&] { m_options.OtherSatellitesToXML({}, {}, {}); }},
    };
    for (const Case& c : cases) {
        c.fnChange();
        const gfx::CBitmap kept = Paint();
        CSatelliteLayer fresh(m_source);
        const gfx::CBitmap bmp = Paint(&fresh);
        EXPECT_EQ(std::memcmp(kept.Pixels(), bmp.Pixels(), sizeof(uint32_t) * W * H), 0) << c.pszName;
    }
}

TEST_F(SatelliteLayerTest, IconsNamesAndArrowsInTheirPlacesAmongTheLinesDrawWhatDrawingThemAtOnceDraws)
{
    // Icons, names, status lines and arrows wait with the lines and fills and
    // are drawn through the target in their places among them, on their own
    // parts of the picture while the rest is drawn in blocks: the same pixels
    // as drawing each at once after the pixel work before it. Satellites near
    // each other and near the side edges (icons twice), zoomed too.
    ShowSixOthers();
    CSatelliteLayer atOnce(m_source);
    atOnce.SetDeferTarget(false);
    auto expectSame = [&](const char* pszCase) {
        const gfx::CBitmap inPlace = Paint();
        const gfx::CBitmap bmp = Paint(&atOnce);
        ASSERT_FALSE(m_layer.GetDrawn().empty()) << pszCase;
        EXPECT_EQ(std::memcmp(inPlace.Pixels(), bmp.Pixels(), sizeof(uint32_t) * W * H), 0) << pszCase;
    };
    for (int64_t t : {1151280000LL, 1151280001LL, 1151283600LL, 1151290000LL}) {
        SetTime(t);
        m_pWnd->m_dCentreShift = 0;
        expectSame("centred");
        Paint();
        m_pWnd->m_dCentreShift = std::remainder(m_layer.GetMainDrawn()->state.m_dLongitude - 175.0, 360.0);
        expectSame("main near the side edge");
    }
    m_options.m_satellite.vis.bLight = true;
    expectSame("light look");
    const CSatelliteProjection p = Zoomed(150, std::remainder(m_layer.GetMainDrawn()->state.m_dLongitude, 360.0),
                                          m_layer.GetMainDrawn()->state.m_dLatitude);
    m_pWnd->m_viewport = p.vp;
    m_pWnd->m_rcMap = p.rc;
    m_pWnd->m_dCentreShift = 0;
    expectSame("zoomed");
}

TEST_F(SatelliteLayerTest, EveryPixelPathPaintsTheSameFrames)
{
    // Tracks, dashes, footprint outlines and fills, icons and texts, the
    // kept picture laid over the frame: each path the processor has (the
    // vector rows of each width, the line raster's SSE2 code, the plain
    // code) paints the plain path's frame byte for byte, centred, near the
    // side edge, in the light look and zoomed.
    ShowSixOthers();
    const double dSubLon = [&] {
        Paint();
        return m_layer.GetMainDrawn()->state.m_dLongitude;
    }();
    struct Case {
        const char* pszName;
        std::function<void()> fnSet;
    } cases[] = {
        {"centred", [] {}},
        {"main near the side edge, a second later",
         [&] {
             SetTime(1151280001);
             m_pWnd->m_dCentreShift = std::remainder(dSubLon - 175.0, 360.0);
         }},
        {"light look", [&] { m_options.m_satellite.vis.bLight = true; }},
        {"zoomed",
         [&] {
             const CSatelliteProjection p = Zoomed(150, std::remainder(dSubLon, 360.0), 20.0);
             m_pWnd->m_viewport = p.vp;
             m_pWnd->m_rcMap = p.rc;
             m_pWnd->m_dCentreShift = 0;
         }},
    };
    for (const Case& c : cases) {
        c.fnSet();
        gfx::CBitmap plain;
        {
            const gfx::CPixelPathCap cap(gfx::EPixelPath::Plain);
            CSatelliteLayer layer(m_source);
            plain = Paint(&layer);
            ASSERT_FALSE(layer.GetDrawn().empty()) << c.pszName;
        }
        tvtest::ForEachPixelPath([&](gfx::EPixelPath) {
            CSatelliteLayer layer(m_source);
            const gfx::CBitmap first = Paint(&layer);
            const gfx::CBitmap again = Paint(&layer);
            EXPECT_EQ(std::memcmp(first.Pixels(), plain.Pixels(), sizeof(uint32_t) * W * H), 0) << c.pszName;
            EXPECT_EQ(std::memcmp(again.Pixels(), plain.Pixels(), sizeof(uint32_t) * W * H), 0)
                << c.pszName << ", painted again";
        });
    }
}

TEST_F(SatelliteLayerTest, LinesDrawnIntoPixelsLookLikePathStrokes)
{
    // Footprint outlines and tracks go straight into the picture's pixels:
    // the same picture as path strokes but for the antialiasing of their
    // edges (lines a tenth of a pixel off the exact path at most, and the
    // dashes' joins). The footprint fills and the laying of the kept picture
    // over the frame go into the pixels too, pixel for pixel what Cairo
    // gives (PolygonFill and BlendPixels tests): they add no difference here.
    std::vector<unsigned> anCheck(2, 1);
    std::vector<std::string> astrName{"MOLNIYA 2-14", "XM-3"};
    std::vector<std::string> astrNorad{"8195", "28626"};
    m_options.OtherSatellitesToXML(anCheck, astrName, astrNorad);
    m_options.m_satellite.show.bTitle = m_options.m_satellite.show.bStatus = false;
    const gfx::CBitmap raster = Paint();
    CSatelliteLayer strokes(m_source);
    strokes.SetLineRaster(false);
    const gfx::CBitmap bmp = Paint(&strokes);
    int nDiffer = 0, nLit = 0, nMax = 0;
    for (size_t i = 0; i < static_cast<size_t>(W) * H; ++i) {
        const uint32_t a = raster.Pixels()[i], b = bmp.Pixels()[i];
        if (b != 0xFF000080u) ++nLit;
        int d = 0;
        for (int nShift = 0; nShift < 32; nShift += 8)
            d = std::max(d, std::abs(static_cast<int>((a >> nShift) & 0xFF) - static_cast<int>((b >> nShift) & 0xFF)));
        nMax = std::max(nMax, d);
        nDiffer += d > 2 ? 1 : 0;
    }
    ASSERT_GT(nLit, 10000);
    EXPECT_LE(nMax, 24);
    EXPECT_LT(nDiffer, nLit / 100) << nDiffer << " of " << nLit;
}

TEST(SatelliteTrackDashes, DashesRunAlongThePolyline)
{
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* pszWhat;
        std::vector<gfx::PointF> pts;
        float fOn, fOff;
        std::vector<gfx::PointF> expected; // NaN points separate dashes
    } cases[] = {
        {"straight", {{0, 0}, {10, 0}}, 3, 1, {{0, 0}, {3, 0}, {kNaN, kNaN}, {4, 0}, {7, 0}, {kNaN, kNaN}, {8, 0}, {10, 0}}},
        {"round a corner", {{0, 0}, {2, 0}, {2, 4}}, 3, 2, {{0, 0}, {2, 0}, {2, 1}, {kNaN, kNaN}, {2, 3}, {2, 4}}},
        {"ends in a gap", {{0, 0}, {4, 0}}, 3, 2, {{0, 0}, {3, 0}, {kNaN, kNaN}}},
        {"one point", {{1, 1}}, 3, 2, {}},
    };
    for (const Case& c : cases) {
        std::vector<gfx::PointF> out;
        AppendDashes(c.pts.data(), c.pts.size(), c.fOn, c.fOff, out);
        // A gap at the end leaves a separator with nothing after it.
        ASSERT_EQ(out.size(), c.expected.size()) << c.pszWhat;
        for (size_t i = 0; i < out.size(); ++i) {
            if (std::isnan(c.expected[i].x)) {
                EXPECT_TRUE(std::isnan(out[i].x)) << c.pszWhat << " " << i;
                continue;
            }
            EXPECT_NEAR(out[i].x, c.expected[i].x, 1e-5) << c.pszWhat << " " << i;
            EXPECT_NEAR(out[i].y, c.expected[i].y, 1e-5) << c.pszWhat << " " << i;
        }
    }
}

TEST_F(SatelliteLayerTest, TrackingTextOnlyWhenItChanges)
{
    std::vector<std::string> astrPosted;
    SetTrackingDataSink([&](const char* psz) { astrPosted.push_back(psz); });
    m_options.m_nDDETrack = 0;
    m_options.m_nDDEFormat = DDE_FORMAT_ORBITRON;
    Paint();
    ASSERT_EQ(astrPosted.size(), 1u);
    EXPECT_TRUE(astrPosted[0].starts_with("SNCBERS-2 AZ")) << astrPosted[0];
    Paint();
    EXPECT_EQ(astrPosted.size(), 1u) << "same second, format and text";
    m_options.m_nDDEFormat = DDE_FORMAT_NOVA;
    Paint();
    ASSERT_EQ(astrPosted.size(), 2u);
    EXPECT_TRUE(astrPosted[1].starts_with("CBERS-2 AZ:")) << astrPosted[1];
    m_options.m_nDDETrack = 1; // the Moon is tracked: the layer says nothing
    SetTime(1151280005);
    Paint();
    EXPECT_EQ(astrPosted.size(), 2u);
    SetTrackingDataSink({});
}

TEST_F(SatelliteLayerTest, ADecayedOrUnknownSatelliteIsSkippedWithALogLine)
{
    // DELTA 1 DEB (2006 elements with a strong drag) has come down long before 2030.
    Track(6251);
    SetTime(1893456000); // 2030-01-01
    CAppLog::Get().Clear();
    Paint();
    EXPECT_EQ(m_layer.GetMainDrawn(), nullptr);
    Paint();
    int nLines = 0;
    for (const std::string& line : CAppLog::Get().GetLines())
        nLines += line.find("DELTA 1 DEB") != std::string::npos && line.find("not drawn") != std::string::npos;
    EXPECT_EQ(nLines, 1) << "logged once";
    // A number not in the catalogue: nothing drawn, nothing published.
    Track(99999);
    Paint();
    EXPECT_TRUE(m_layer.GetDrawn().empty());
}

TEST_F(SatelliteLayerTest, ARepaintWithinTheSameSecondDrawsTheKeptPicture)
{
    m_options.OtherSatellitesToXML({1}, {"a"}, {"28626"});
    const gfx::CBitmap first = Paint();
    const int n = m_layer.GetFullDraws();
    const gfx::CBitmap again = Paint();
    EXPECT_EQ(m_layer.GetFullDraws(), n);
    EXPECT_EQ(std::memcmp(first.Pixels(), again.Pixels(), sizeof(uint32_t) * W * H), 0);
    // Anything the picture shows drawn again: an option, the time, the
    // catalogue's contents, the tracked satellite.
    m_options.m_satellite.vis.bLight = true;
    Paint();
    EXPECT_EQ(m_layer.GetFullDraws(), n + 1);
    SetTime(1151280001);
    Paint();
    EXPECT_EQ(m_layer.GetFullDraws(), n + 2);
    CSatelliteDefnList fresh;
    std::string data;
    ASSERT_TRUE(ReadFileBytes(tvtest::DataDir() / "satellites" / "fixture_omm.xml", data));
    fresh.ParseOmm(data, "Fixture");
    m_catalogue.Update(fresh, "Fixture");
    Paint();
    EXPECT_EQ(m_layer.GetFullDraws(), n + 3);
    Track(6251);
    Paint();
    EXPECT_EQ(m_layer.GetFullDraws(), n + 4);
    EXPECT_EQ(m_layer.GetMainDrawn()->nNoradId, 6251);
}

TEST_F(SatelliteLayerTest, TheCatalogueMayBeReplacedWhileTheLayerDraws)
{
    std::atomic<bool> bStop{false};
    std::string data;
    ASSERT_TRUE(ReadFileBytes(tvtest::DataDir() / "satellites" / "fixture_omm.xml", data));
    std::thread worker([&] {
        while (!bStop) {
            CSatelliteDefnList fresh;
            fresh.ParseOmm(data, "Fixture");
            m_catalogue.Update(fresh, "Fixture");
            SetTrackedSatellite(m_catalogue, m_main, 28057);
        }
    });
    m_options.OtherSatellitesToXML({1, 1}, {"a", "b"}, {"6251", "28626"});
    for (int i = 0; i < 30; ++i) {
        SetTime(1151280000 + i);
        Paint();
    }
    bStop = true;
    worker.join();
    EXPECT_EQ(m_layer.GetDrawn().size(), 3u);
}
