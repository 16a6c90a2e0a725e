// The layers installed into a map window and drawn through its passes
// (unshifted composite, shifted frame, zoomed across the 180th meridian),
// the azimuthal equidistant view and the prefix layer. Renders are kept as
// PNGs in the test output folder.
#include <gtest/gtest.h>

#include <cmath>

#include "astro/FixtureTable.h"
#include "core/AppFolders.h"
#include "core/AtomicFile.h"
#include "core/Options.h"
#include "mapwnd/BodyPosition.h"
#include "mapwnd/StandardLayers.h"
#include "mapwnd/TerravaneWnd.h"
#include "support/TestSupport.h"
#include "tests/mapwnd/MapWndImages.h"

namespace {

using astrotest::TimeOf;
constexpr double kDeg = 180.0 / 3.14159265358979323846;

std::filesystem::path ShippedData()
{
    return tvtest::DataDir().parent_path().parent_path() / "data";
}

void WritePng(const std::filesystem::path& path, int w, int h, const std::function<uint32_t(int, int)>& fn)
{
    gfx::CBitmap bmp = gfx::CBitmap::Create(static_cast<uint32_t>(w), static_cast<uint32_t>(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bmp.Pixels()[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
                0xFF000000u | fn(x, y);
    bmp.MarkDirty();
    WriteFileAtomic(path, gfx::EncodePng(bmp));
}

uint32_t At(const gfx::CBitmap& bmp, float fx, float fy)
{
    const gfx::SizeU sz = bmp.GetPixelSize();
    const int x = std::clamp(static_cast<int>(fx), 0, static_cast<int>(sz.width) - 1);
    const int y = std::clamp(static_cast<int>(fy), 0, static_cast<int>(sz.height) - 1);
    return bmp.Pixels()[static_cast<size_t>(y) * sz.width + static_cast<size_t>(x)] & 0xFFFFFFu;
}
int Red(uint32_t c)
{
    return static_cast<int>((c >> 16) & 0xFF);
}
int Green(uint32_t c)
{
    return static_cast<int>((c >> 8) & 0xFF);
}
int Blue(uint32_t c)
{
    return static_cast<int>(c & 0xFF);
}

void Save(const gfx::CBitmap& bmp, const std::string& strName)
{
    WriteFileAtomic(tvtest::OutputDir() / strName, gfx::EncodePng(bmp));
}

class CFixedHost : public IMapWndHost {
public:
    int64_t m_tNow = 0;
    int64_t GetCurrentTime() const override { return m_tNow; }
};

// A map window over a plain blue day map with the layers installed.
class Layers : public ::testing::Test {
protected:
    static constexpr uint32_t kDay = 0x2040A0;
    std::filesystem::path m_dir;
    COptions m_options;
    CFixedHost m_host;
    CNaturalEarthShapes m_countries, m_states;
    CShapeFile m_timeZones;
    std::shared_ptr<CStandardLayers> m_pLayers = std::make_shared<CStandardLayers>();
    CStandardLayers& m_layers = *m_pLayers;
    std::unique_ptr<CTerravaneWnd> m_pWnd;

    void SetUp() override
    {
        m_dir = tvtest::MakeTempDir("layers");
        WritePng(m_dir / "day.png", 720, 360, [](int, int) { return kDay; });
        WritePng(m_dir / "BlackMarble.jpg", 720, 360, [](int, int) { return 0x101010u; });
        m_options.SetDefaults(true);
        m_options.m_nLayout = 1;
        m_options.m_map.bCustom = true;
        m_options.m_map.strFilename = (m_dir / "day.png").string();
        m_options.m_standard.bGreyline = false;
        m_options.m_standard.bGreylines = false;
        m_options.m_standard.centreLong = CMapCentre::Longitude(0);
        m_options.m_standard.nZoom = 100;
        for (bool* p :
             {&m_options.m_standard.bMoon, &m_options.m_moon.bFootprint, &m_options.m_standard.bSubLunar,
              &m_options.m_standard.bSubSolar, &m_options.m_standard.bBorders, &m_options.m_standard.bTimezones,
              &m_options.m_standard.bPrefixes, &m_options.m_standard.bCQZones, &m_options.m_standard.bITUZones,
              &m_options.m_standard.bMaidenhead, &m_options.m_stations.bEnable})
            *p = false;
        m_host.m_tNow = TimeOf(2026, 3, 20, 0, 0);
        m_pWnd = std::make_unique<CTerravaneWnd>(m_options, &m_host);
        maptest::UseImages(*m_pWnd, m_dir);
        m_layers.SetDataFolder(ShippedData());
        m_layers.m_prefixes.GetDatabase().LoadCountryData(ShippedData() / "country.xml");
        CStandardLayers::Install(*m_pWnd, m_pLayers);
    }

    void LoadShapes()
    {
        m_countries.m_nType = 0;
        m_states.m_nType = 1;
        ASSERT_TRUE(m_countries.Load(ShippedData()));
        ASSERT_TRUE(m_states.Load(ShippedData()));
        ASSERT_TRUE(
            m_timeZones.Read(TimeZoneShapePath(ShippedData(), ".shp"), TimeZoneShapePath(ShippedData(), ".shx")));
        m_pWnd->SetShapes(&m_countries, &m_states, &m_timeZones);
    }

    gfx::CBitmap Render(int w, int h)
    {
        gfx::CBitmap bmp = gfx::CBitmap::Create(static_cast<uint32_t>(w), static_cast<uint32_t>(h));
        gfx::CRenderTarget rt(bmp);
        rt.BeginDraw();
        m_pWnd->m_bRecalc = true;
        m_pWnd->OnDraw2D(rt);
        rt.EndDraw();
        return bmp;
    }

    static bool IsSunColoured(uint32_t c) { return Red(c) > 180 && Green(c) > 120 && Blue(c) < 120; }
};

} // namespace

// The Sun's marker is drawn into the unshifted composite: in the frame it
// stands where the shifted mapping puts the sub-solar point, with a centre
// longitude of 100 degrees and zoomed across the 180th meridian alike.
TEST_F(Layers, MarkersFollowTheCentreShiftOnceAndTheZoomedSegments)
{
    m_options.m_standard.bSubSolar = true;
    const CSubPoint sun = GetBodySubPoint(1, m_host.m_tNow);
    const double dLat = sun.dLatRad * kDeg;
    double dLon = sun.dLonRad * kDeg;
    if (dLon > 180.0) dLon -= 360.0;
    struct Case {
        int nCentreLonDeg, nZoom;
        const char* pszName;
    } cases[] = {{0, 100, "layers_sun_centre0.png"},
                 {100, 100, "layers_sun_centre100.png"},
                 {170, 200, "layers_sun_zoom200_centre170.png"}};
    for (const Case& c : cases) {
        m_options.m_standard.centreLong = CMapCentre::Longitude(c.nCentreLonDeg);
        m_options.m_standard.nZoom = c.nZoom;
        const gfx::CBitmap bmp = Render(1444, 724);
        Save(bmp, c.pszName);
        float x, y;
        ASSERT_TRUE(m_pWnd->MapPoint(dLon, dLat, true, x, y)) << c.pszName;
        EXPECT_TRUE(IsSunColoured(At(bmp, x, y))) << c.pszName << " " << std::hex << At(bmp, x, y);
        if (c.nCentreLonDeg != 0 && c.nZoom == 100) {
            // Not where the unshifted (or a twice-shifted) mapping would put it.
            ASSERT_TRUE(m_pWnd->MapPoint(dLon, dLat, false, x, y));
            EXPECT_FALSE(IsSunColoured(At(bmp, x, y))) << c.pszName;
        }
    }
}

// Every layer on, with the shipped shapes, zones and country database: a
// world view centred on 100 E and a zoomed view across the 180th meridian,
// kept for a person to look at.
TEST_F(Layers, AllLayersWithTheShippedData)
{
    LoadShapes();
    for (bool* p :
         {&m_options.m_standard.bSubLunar, &m_options.m_standard.bSubSolar, &m_options.m_standard.bBorders,
          &m_options.m_standard.bTimezones, &m_options.m_standard.bPrefixes, &m_options.m_standard.bCQZones,
          &m_options.m_standard.bITUZones, &m_options.m_standard.bMaidenhead, &m_options.m_standard.bGreyline})
        *p = true;
    m_options.m_standard.centreLong = CMapCentre::Longitude(100);
    const gfx::CBitmap world = Render(1280, 720);
    Save(world, "layers_all_centre100.png");
    EXPECT_FLOAT_EQ(m_pWnd->m_fTimeZoneStripHeight,
                    1.25f *
                        CTimeZoneLayer::MarkerSize(m_pWnd->m_rcMap.Width(), m_options.m_timezones.nSize, false, 100));
    EXPECT_GT(m_layers.m_prefixes.GetPlaced().size(), 100u);
    EXPECT_GT(m_layers.m_cqZones.GetData().aLines.size(), 10u);
    // Both captions in the bottom-right corner of the frame.
    int nWhite = 0;
    for (float y = m_pWnd->m_rcMap.bottom - 30; y < m_pWnd->m_rcMap.bottom; ++y)
        for (float x = m_pWnd->m_rcMap.right - 200; x < m_pWnd->m_rcMap.right; ++x)
            nWhite += At(world, x, y) == 0xFFFFFFu;
    EXPECT_GT(nWhite, 20);

    m_options.m_standard.nZoom = 300;
    m_options.m_standard.centreLong = CMapCentre::Longitude(175);
    const gfx::CBitmap zoomed = Render(1280, 720);
    Save(zoomed, "layers_all_zoom300_dateline.png");
    EXPECT_EQ(m_pWnd->m_viewport.nSegments, 2);
    EXPECT_GT(m_pWnd->m_fTimeZoneStripHeight, 0.0f);
}

// ---------------------------------------------------------------------------
// Azimuthal equidistant view

// The lines built ahead for the window's size, and their masks, are the
// ones its first paint draws, without making them again; built for another
// size (a remembered size that no longer fits) or for a zoomed view, the
// first paint makes its own, as it would have without them. The picture is
// the same either way.
TEST_F(Layers, LinesBuiltAheadServeTheFirstPaintOnlyWhenTheyFit)
{
    LoadShapes();
    m_options.m_standard.bBorders = m_options.m_standard.bTimezones = true;
    auto render = [this](std::shared_ptr<CStandardLayers> pLayers) {
        CTerravaneWnd wnd(m_options, &m_host);
        maptest::UseImages(wnd, m_dir);
        wnd.SetShapes(&m_countries, &m_states, &m_timeZones);
        CStandardLayers::Install(wnd, std::move(pLayers));
        gfx::CBitmap bmp = gfx::CBitmap::Create(1000, 560);
        gfx::CRenderTarget rt(bmp);
        rt.BeginDraw();
        wnd.OnDraw2D(rt);
        rt.EndDraw();
        return std::make_pair(bmp, MakeLayerView(wnd));
    };
    struct Case {
        const char* pszName;
        float fWidth, fHeight; // the size the lines are built ahead for
        int nZoom;
        bool bBuilt, bUsed;
    } cases[] = {
        {"the window's size", 1000.f, 560.f, 100, true, true},
        {"another size", 1200.f, 700.f, 100, true, false},
        {"zoomed", 1000.f, 560.f, 200, false, false},
    };
    for (const Case& c : cases) {
        m_options.m_standard.nZoom = c.nZoom;
        auto pAhead = std::make_shared<CStandardLayers>();
        EXPECT_EQ(
            pAhead->BuildLinesAhead({c.fWidth, c.fHeight}, 1.0f, m_options, &m_countries, &m_states, &m_timeZones),
            c.bBuilt)
            << c.pszName;
        const CPolylineSet &borders = pAhead->m_borders.GetLines(), &zones = pAhead->m_timeZoneLayer.GetLines();
        const int nMasks = borders.GetRasterisations() + zones.GetRasterisations();
        const int nReductions = pAhead->m_timeZoneLayer.GetReductions();
        const auto [bmp, view] = render(pAhead);
        const auto [expected, viewPlain] = render(nullptr);
        EXPECT_EQ(gfx::CompareBitmaps(bmp, expected, 0).nPixelsOverTolerance, 0u) << c.pszName;
        EXPECT_EQ(pAhead->m_borders.GetBuilds(), c.bBuilt ? (c.bUsed ? 1 : 2) : 1) << c.pszName;
        if (c.bUsed) {
            EXPECT_EQ(nMasks, 2) << c.pszName;
            EXPECT_EQ(borders.GetRasterisations() + zones.GetRasterisations(), nMasks) << c.pszName;
            EXPECT_EQ(pAhead->m_timeZoneLayer.GetReductions(), nReductions) << c.pszName;
        }
        // The lines drawn are those of the window's own view.
        CBorderLayer inPlace;
        CTimeZoneLayer zonesInPlace;
        inPlace.Build(view, &m_countries, &m_states);
        zonesInPlace.BuildBoundaries(view, &m_timeZones);
        EXPECT_TRUE(borders.SameLines(inPlace.GetLines())) << c.pszName;
        EXPECT_TRUE(zones.SameLines(zonesInPlace.GetLines())) << c.pszName;
    }
}

// ---------------------------------------------------------------------------
// Azimuthal equidistant view

TEST(Azimuthal, GeometryOfTheDisc)
{
    const CAzimuthalMap::CGeometry g = CAzimuthalMap::CalcGeometry(1000, 600, 600);
    EXPECT_FLOAT_EQ(g.R, 290.0f);
    EXPECT_FLOAT_EQ(g.fs, 7.25f);
    EXPECT_FLOAT_EQ(g.cx, 500.0f);
    EXPECT_FLOAT_EQ(g.cy, 300.0f);
    EXPECT_FLOAT_EQ(g.Ri, 278.4f);
    EXPECT_EQ(g.rP, 278);
    EXPECT_EQ(g.cxP, 500);
    // High resolution: pixels scale with the height ratio.
    EXPECT_EQ(CAzimuthalMap::CalcGeometry(1000, 600, 1200).rP, 556);
    // A tall window: the disc sits at the top, 10 DIPs down.
    const CAzimuthalMap::CGeometry t = CAzimuthalMap::CalcGeometry(400, 900, 900);
    EXPECT_FLOAT_EQ(t.R, 190.0f);
    EXPECT_FLOAT_EQ(t.cy - t.R, 10.0f);
    EXPECT_FLOAT_EQ(t.cx, 200.0f);
}

TEST(Azimuthal, PixelToPlace)
{
    auto place = [](double dx, double dy, double lat0, double lon0, double Z, double& lat, double& lon) {
        return CAzimuthalMap::DiscToPlace(dx, dy, std::sin(lat0 / kDeg), std::cos(lat0 / kDeg), lon0 / kDeg, Z, lat,
                                          lon);
    };
    double lat, lon;
    struct Row {
        double dx, dy, lat0, lon0, Z, lat, lon;
    } rows[] = {
        {0, 0, 51.5, -0.1, 1, 51.5, -0.1}, // the centre
        {0, -0.5, 0, 0, 1, 90, 0},         // straight up 90 degrees: the North Pole
        {0.5, 0, 0, 0, 1, 0, 90},          // right: east
        {-0.5, 0, 0, 0, 2, 0, -45},        // range 200 %: half the radius is 45 degrees
        {0, 0.5, 90, 20, 1, 0, 20},        // from the pole, down is the centre's meridian
        {0.999999, 0, 0, 10, 1, 0, -170},  // the rim at 100 % is the antipode
        {0, -0.999999, 0, 0, 2, 90, 0},    // the rim at 200 % is 90 degrees away
        {0, 0.5, 10, 175, 1, -80, 175},    // longitudes stay in -180..180
    };
    for (const Row& r : rows) {
        ASSERT_TRUE(place(r.dx, r.dy, r.lat0, r.lon0, r.Z, lat, lon));
        EXPECT_NEAR(lat, r.lat, 1e-3) << r.dx << "," << r.dy;
        if (std::fabs(r.lat) < 89.9) {
            EXPECT_NEAR(std::remainder(lon - r.lon, 360.0), 0.0, 1e-3) << r.dx << "," << r.dy;
        }
        EXPECT_GE(lon, -180.0);
        EXPECT_LE(lon, 180.0);
    }
    EXPECT_FALSE(place(1.0, 0.0, 0, 0, 1, lat, lon));
    EXPECT_FALSE(place(0.8, 0.8, 0, 0, 1, lat, lon));
}

// The view through the map window: "Great Circle" shows the disc centred on
// the sub-solar point (day there, night at the antipode on the rim), the
// table is kept across the periodic refresh, and a new centre, range or day
// map rebuilds what depends on it.
TEST_F(Layers, GreatCircleViewAndItsCaches)
{
    const CSubPoint sun = GetBodySubPoint(1, m_host.m_tNow);
    m_options.m_greatCircle.dLat = sun.dLatRad * kDeg;
    m_options.m_greatCircle.dLon = sun.dLonRad * kDeg > 180.0 ? sun.dLonRad * kDeg - 360.0 : sun.dLonRad * kDeg;
    m_options.m_gc.nZoom = 100;
    m_options.m_standard.bGreyline = true;
    m_options.m_map.nProjection = 1;
    const gfx::CBitmap bmp = Render(1000, 600);
    Save(bmp, "azimuthal_subsolar.png");
    const CAzimuthalMap& az = m_layers.m_azimuthal;
    EXPECT_FLOAT_EQ(m_pWnd->m_fAzimuthalX, 500.0f);
    EXPECT_FLOAT_EQ(m_pWnd->m_fAzimuthalRadius, 278.4f);
    // Day at the centre, night (the day map times 0.65) near the rim.
    const uint32_t cCentre = At(bmp, 500, 300);
    EXPECT_NEAR(Blue(cCentre), 0xA0, 3);
    // Between two spokes, outside the last ring: 174 degrees from the centre.
    const float fRimX = 500.0f + 265.0f * std::sin(7.5f / static_cast<float>(kDeg));
    const float fRimY = 300.0f - 265.0f * std::cos(7.5f / static_cast<float>(kDeg));
    const uint32_t cRim = At(bmp, fRimX, fRimY);
    EXPECT_NEAR(Blue(cRim), static_cast<int>(0xA0 * 0.65f), 3);
    // Outside the disc: the background and the scale only.
    EXPECT_EQ(At(bmp, 100, 300), 0x202050u);
    EXPECT_EQ(az.GetFullProjections(), 1);
    EXPECT_EQ(az.GetSourceBuilds(), 1);
    EXPECT_NEAR(static_cast<double>(az.GetSlotCount()), 3.14159 * 278 * 278, 3000.0);

    // The periodic refresh: the night flags only.
    m_host.m_tNow += 3600;
    Render(1000, 600);
    EXPECT_EQ(az.GetFullProjections(), 1);
    const int nGathers = az.GetGathers();
    // A plain frame (no rebuild) does not gather again.
    {
        gfx::CBitmap frame = gfx::CBitmap::Create(1000, 600);
        gfx::CRenderTarget rt(frame);
        rt.BeginDraw();
        m_pWnd->OnDraw2D(rt);
        rt.EndDraw();
    }
    EXPECT_EQ(az.GetGathers(), nGathers);
    // Range, centre: a full reprojection each.
    m_options.m_gc.nZoom = 200;
    Render(1000, 600);
    EXPECT_EQ(az.GetFullProjections(), 2);
    m_options.m_greatCircle.dLat = 90.0;
    const gfx::CBitmap pole = Render(1000, 600);
    Save(pole, "azimuthal_northpole_200.png");
    EXPECT_EQ(az.GetFullProjections(), 3);
    EXPECT_EQ(az.GetSourceBuilds(), 1);
    // A new day map: new sources and a new table.
    m_pWnd->m_bReloadMap = true;
    Render(1000, 600);
    EXPECT_EQ(az.GetSourceBuilds(), 2);
    EXPECT_EQ(az.GetFullProjections(), 4);
    // Night shading off: day everywhere.
    m_options.m_standard.bGreyline = false;
    m_options.m_gc.nZoom = 100;
    m_options.m_greatCircle.dLat = m_options.m_greatCircle.dLon = 0.0;
    const gfx::CBitmap day = Render(1000, 600);
    EXPECT_NEAR(Blue(At(day, fRimX, fRimY)), 0xA0, 3);
}

TEST(Azimuthal, ParallelResultEqualsOneThreads)
{
    gfx::CBitmap day = gfx::CBitmap::Create(720, 360);
    for (uint32_t y = 0; y < 360; ++y)
        for (uint32_t x = 0; x < 720; ++x)
            day.Pixels()[y * 720 + x] = 0xFF000000u | (x * 255 / 719) << 16 | (y * 255 / 359) << 8 | 0x40;
    day.MarkDirty();
    auto render = [&](int nThreads) {
        CAzimuthalMap az;
        CAzimuthalMap::CInputs in;
        in.pDayMap = &day;
        in.dCentreLatDeg = 48.0;
        in.dCentreLonDeg = 11.0;
        in.nZoom = 150;
        in.tUtc = TimeOf(2026, 6, 21, 6, 0);
        in.nThreads = nThreads;
        gfx::CBitmap bmp = gfx::CBitmap::Create(900, 700);
        gfx::CRenderTarget rt(bmp);
        rt.BeginDraw();
        az.DrawMap(rt, in);
        az.DrawBitmap(rt);
        az.DrawGrid(rt);
        rt.EndDraw();
        return bmp;
    };
    const gfx::CBitmap a = render(1), b = render(4);
    Save(b, "azimuthal_munich_150.png");
    EXPECT_EQ(gfx::CompareBitmaps(a, b, 0).nPixelsOverTolerance, 0u);
}

TEST(Azimuthal, SmallTargetShowsTheBackgroundOnly)
{
    gfx::CBitmap day = gfx::CBitmap::Create(64, 32);
    day.Fill(0xFFFFFFFFu);
    CAzimuthalMap az;
    CAzimuthalMap::CInputs in;
    in.pDayMap = &day;
    gfx::CBitmap bmp = gfx::CBitmap::Create(120, 120);
    gfx::CRenderTarget rt(bmp);
    rt.BeginDraw();
    az.DrawMap(rt, in); // R = 50
    az.DrawBitmap(rt);
    az.DrawGrid(rt);
    rt.EndDraw();
    EXPECT_EQ(az.GetSlotCount(), 0u);
    EXPECT_EQ(gfx::CompareBitmaps(
                  bmp,
                  [] {
                      gfx::CBitmap b = gfx::CBitmap::Create(120, 120);
                      b.Fill(0xFF202050u);
                      return b;
                  }(),
                  0)
                  .nPixelsOverTolerance,
              0u);
    // A centre that is not a number: no disc either.
    in.dCentreLatDeg = std::nan("");
    gfx::CBitmap big = gfx::CBitmap::Create(400, 400);
    gfx::CRenderTarget rt2(big);
    rt2.BeginDraw();
    az.DrawMap(rt2, in);
    az.DrawBitmap(rt2);
    rt2.EndDraw();
    EXPECT_EQ(az.GetSlotCount(), 0u);
    EXPECT_EQ(At(big, 200, 200), 0x202050u);
}

// ---------------------------------------------------------------------------
// Prefixes

namespace {

std::string Country(const std::string& strPrefix, double dLat, double dLon, const char* pszActive = "true")
{
    return "<Country><Active>" + std::string(pszActive) + "</Active><Latitude>" + std::to_string(dLat) +
           "</Latitude><Longitude>" + std::to_string(dLon) + "</Longitude><ArrlPrefix>" + strPrefix +
           "</ArrlPrefix><CountryName>x</CountryName><CountryPrefixList><CountryPrefix><PrefixList>" + strPrefix +
           "</PrefixList><StartDate/><EndDate/></CountryPrefix></CountryPrefixList></Country>";
}

gfx::CBitmap DrawPrefixes(CPrefixLayer& layer, const CLayerView& view, bool bOutline)
{
    gfx::CBitmap bmp =
        gfx::CBitmap::Create(static_cast<uint32_t>(view.rcMap.right), static_cast<uint32_t>(view.rcMap.bottom));
    bmp.Fill(0xFF60A060u);
    gfx::CRenderTarget rt(bmp);
    rt.BeginDraw();
    layer.Draw(rt, view, 100, bOutline);
    rt.EndDraw();
    return bmp;
}

} // namespace

TEST(Prefixes, CandidateRingsAsTabled)
{
    const CMapRect rcMap{0, 0, 1000, 500};
    const CPrefixBox box{100, 100, 140, 120};
    const float h = 20.0f; // V = 4 on ring 1, A = 13.75, B = 11
    struct Row {
        int j, dx, dy;
    } rows[] = {
        {0, 0, 0},     {8, 17, 0},     {9, -17, 0},
        {10, 0, -15},  {11, 0, 15},    {12, 16, -13}, // right 0.71 x 4 + 13.75 (only V scaled), up 0.71 x 4 + 11
        {13, 12, 10},                                 // right 0.71 x (4 + 13.75), down 0.71 x (4 + 11)
        {14, -12, 10}, {15, -12, -10}, {16, 21, 0},   // ring 2: V = 8
    };
    for (const Row& r : rows) {
        const CPrefixBox c = CPrefixLayer::Candidate(box, r.j, h, rcMap);
        EXPECT_EQ(c.left - box.left, r.dx) << r.j;
        EXPECT_EQ(c.top - box.top, r.dy) << r.j;
        EXPECT_EQ(c.right - c.left, 40) << r.j;
    }
    // At the right edge only the fixed part of the shift is left.
    const CPrefixBox edge{960, 100, 1000, 120};
    EXPECT_EQ(CPrefixLayer::Candidate(edge, 8, h, rcMap).left - edge.left, 13);
    EXPECT_FLOAT_EQ(CPrefixLayer::FontSize(100), 24.0f);
    EXPECT_FLOAT_EQ(CPrefixLayer::FontSize(0), 8.0f);
}

TEST(Prefixes, OverlappingLabelsMoveAndInactiveOnesStayOut)
{
    CCountryDatabase db;
    ASSERT_TRUE(db.ParseXml("<CountryList>" + Country("AA", 10, 10) + Country("BB", 10, 10) +
                            Country("CC", -40, -100, "True") + Country("DD", -40, 100) + "</CountryList>"));
    ASSERT_EQ(db.GetCount(), 3u);
    CPrefixLayer layer;
    layer.SetDatabase(&db);
    const CLayerView view = MakeWorldView(0, 0, 1440, 720, 0);
    const gfx::CBitmap bmp = DrawPrefixes(layer, view, false);
    Save(bmp, "prefixes_overlap.png");
    ASSERT_EQ(layer.GetPlaced().size(), 3u);
    // File order first; the second label moved in pass 2 to the first
    // candidate (right, left, up, down, diagonals, ring by ring) that keeps
    // clear of the first by a twelfth of the label height.
    EXPECT_EQ(layer.GetPlacedCountries(), (std::vector<int>{0, 2, 1}));
    const CPrefixBox& a = layer.GetPlaced()[0];
    const CPrefixBox& b = layer.GetPlaced()[2];
    const float h = static_cast<float>(a.bottom - a.top) / 1.1f;
    const int g = static_cast<int>(h / 12.0f);
    int nTaken = -1;
    for (int j = 1; j < 100 && nTaken < 0; ++j) {
        const CPrefixBox c = CPrefixLayer::Candidate(a, j, h, view.rcMap);
        const CPrefixBox grown{c.left - g, c.top - g, c.right + g, c.bottom + g};
        if (!grown.Intersects(a)) nTaken = j;
    }
    ASSERT_GT(nTaken, 8);
    const CPrefixBox expected = CPrefixLayer::Candidate(a, nTaken, h, view.rcMap);
    // (The label height is known here only to within a pixel or so.)
    EXPECT_NEAR(b.left, expected.left, 4);
    EXPECT_NEAR(b.top, expected.top, 4);
    for (size_t i = 0; i < layer.GetPlaced().size(); ++i)
        for (size_t j = i + 1; j < layer.GetPlaced().size(); ++j)
            EXPECT_FALSE(layer.GetPlaced()[i].Intersects(layer.GetPlaced()[j]));
    // One measurement per label length.
    EXPECT_EQ(layer.GetSizeMeasurements(), 1);
    // Black text where the first label sits.
    int nDark = 0;
    for (int y = a.top; y < a.bottom; ++y)
        for (int x = a.left; x < a.right; ++x)
            nDark += At(bmp, static_cast<float>(x), static_cast<float>(y)) < 0x303030u;
    EXPECT_GT(nDark, 10);
    // Outlined labels draw too (white fill).
    const gfx::CBitmap outlined = DrawPrefixes(layer, view, true);
    Save(outlined, "prefixes_outline.png");
    EXPECT_EQ(layer.GetPlaced().size(), 3u);
}

// A database far larger than any real one, with over-long labels: the layer
// stays within its tables (run under AddressSanitizer in the sanitizer build).
TEST(Prefixes, HostileDatabaseStaysBounded)
{
    std::string strXml = "<CountryList>";
    for (int i = 0; i < 3000; ++i) {
        std::string strLabel =
            i % 3 == 0 ? std::string(static_cast<size_t>(40 + i % 200), 'W') : "P" + std::to_string(i);
        strXml += Country(strLabel, (i % 170) - 85.0, (i * 7 % 360) - 180.0);
    }
    strXml += Country(std::string(39, 'Q'), 0, 0) + "</CountryList>";
    CCountryDatabase db;
    ASSERT_TRUE(db.ParseXml(strXml));
    CPrefixLayer layer;
    layer.SetDatabase(&db);
    const gfx::CBitmap bmp = DrawPrefixes(layer, MakeWorldView(0, 0, 4000, 2000, 0), false);
    EXPECT_LE(layer.GetPlaced().size(), CPrefixLayer::kMaxPlaced);
    EXPECT_GT(layer.GetPlaced().size(), 500u);
    for (int i : layer.GetPlacedCountries())
        EXPECT_LT(db.m_aLabels[static_cast<size_t>(i)].size(), CPrefixLayer::kMaxLabelLength);
}

TEST(Prefixes, ADownloadedDatabaseIsReadAgainAtTheNextDraw)
{
    // The layer's own database reads the data folder's copy first.
    const auto path = CAppFolders::GetDataFolder() / CCountryDatabase::kFileName;
    ASSERT_TRUE(WriteFileAtomic(path, "<CountryList>" + Country("AA", 10, 10) + "</CountryList>"));
    CPrefixLayer layer;
    const CLayerView view = MakeWorldView(0, 0, 1440, 720, 0);
    DrawPrefixes(layer, view, false);
    ASSERT_EQ(layer.GetDatabase().m_aLabels, (std::vector<std::string>{"AA"}));

    // A new file alone is not read; after the download says so, it is.
    ASSERT_TRUE(
        WriteFileAtomic(path, "<CountryList>" + Country("BB", 10, 10) + Country("CC", -40, -100) + "</CountryList>"));
    DrawPrefixes(layer, view, false);
    EXPECT_EQ(layer.GetDatabase().m_aLabels, (std::vector<std::string>{"AA"}));
    CCountryDatabase::NotifyFileReplaced();
    DrawPrefixes(layer, view, false);
    std::filesystem::remove(path);
    EXPECT_EQ(layer.GetDatabase().m_aLabels, (std::vector<std::string>{"BB", "CC"}));
    EXPECT_EQ(layer.GetPlaced().size(), 2u);
}

// When the map window's drawing resources are re-created, the prefix layer
// drops its label resources and reads the country file again at its next run.
TEST_F(Layers, PrefixesReadTheCountryFileAgainAfterTheResourcesAreRecreated)
{
    m_options.m_standard.bPrefixes = true;
    Render(1440, 720);
    const size_t nShipped = m_layers.m_prefixes.GetDatabase().GetCount();
    ASSERT_GT(nShipped, 100u);

    const auto path = CAppFolders::GetDataFolder() / CCountryDatabase::kFileName;
    ASSERT_TRUE(WriteFileAtomic(path, "<CountryList>" + Country("ZZ", 10, 10) + "</CountryList>"));
    Render(1440, 720);
    EXPECT_EQ(m_layers.m_prefixes.GetDatabase().GetCount(), nShipped); // kept while nothing asks

    m_pWnd->OnRecreated2DResources();
    Render(1440, 720);
    std::filesystem::remove(path);
    EXPECT_EQ(m_layers.m_prefixes.GetDatabase().m_aLabels, (std::vector<std::string>{"ZZ"}));
    EXPECT_EQ(m_layers.m_prefixes.GetPlaced().size(), 1u);
}
