// The layers of the flat map drawn headless onto image surfaces: zones (the
// KML reader on hostile text, the shipped files, lines across the 180th
// meridian), the Maidenhead grid, the Sun and Moon markers, borders and time
// zones. Renders are kept as PNGs in the test output folder.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "astro/FixtureTable.h"
#include "core/AtomicFile.h"
#include "mapwnd/BodyPosition.h"
#include "mapwnd/BorderLayer.h"
#include "mapwnd/MaidenheadLayer.h"
#include "mapwnd/SunMoonLayer.h"
#include "mapwnd/TimeZoneLayer.h"
#include "mapwnd/ZoneLayer.h"
#include "platform/gfx/RenderTarget.h"
#include "ShapeFixture.h"
#include "support/TestSupport.h"

namespace {

using namespace shapefixture;

using astrotest::TimeOf;

std::filesystem::path ShippedData()
{
    return tvtest::DataDir().parent_path().parent_path() / "data";
}

// The shipped country and state borders.
bool LoadShippedBorders(CNaturalEarthShapes& countries, CNaturalEarthShapes& states)
{
    countries.m_nType = 0;
    states.m_nType = 1;
    return countries.Load(ShippedData()) && states.Load(ShippedData());
}

std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// An opaque grey canvas.
gfx::CBitmap Canvas(int w, int h)
{
    gfx::CBitmap bmp = gfx::CBitmap::Create(static_cast<uint32_t>(w), static_cast<uint32_t>(h));
    bmp.Fill(0xFF808080u);
    return bmp;
}

uint32_t At(const gfx::CBitmap& bmp, int x, int y)
{
    const gfx::SizeU sz = bmp.GetPixelSize();
    x = std::clamp(x, 0, static_cast<int>(sz.width) - 1);
    y = std::clamp(y, 0, static_cast<int>(sz.height) - 1);
    return bmp.Pixels()[static_cast<size_t>(y) * sz.width + static_cast<size_t>(x)] & 0xFFFFFFu;
}
int Red(uint32_t c)
{
    return static_cast<int>((c >> 16) & 0xFF);
}

void Save(const gfx::CBitmap& bmp, const std::string& strName)
{
    WriteFileAtomic(tvtest::OutputDir() / strName, gfx::EncodePng(bmp));
}

// A zoomed view across the 180th meridian: 200 % centred on 170 E, so the
// left segment shows 80 E .. 180 and the right one -180 .. -100.
CLayerView DatelineView(float w, float h)
{
    CMapArea area = CalcMapArea(w, h, false, 200);
    CLayerView v;
    v.rcMap = area.rcMap;
    v.rcDraw = area.rcView;
    CMapRect rcSource{0, 0, 3600, 1800};
    CViewportInputs in;
    in.nZoomOption = 200;
    in.dCentreLon = 170.0;
    in.rcView = area.rcView;
    CalcViewport(v.vp, rcSource, in);
    return v;
}

// Point-in-polygon on a ring in the composite frame.
bool InRing(const CZoneLine& line, float x, float y)
{
    bool bIn = false;
    const size_t n = line.afX.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const float xi = line.afX[i], yi = line.afY[i], xj = line.afX[j], yj = line.afY[j];
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) bIn = !bIn;
    }
    return bIn;
}

// The zone of a place from the named boundary rings (rings that reach past
// -180 are tried once more one turn east).
std::string ZoneOf(const CZoneData& data, double dLat, double dLon)
{
    for (const CZoneLine& line : data.aLines) {
        const float y = static_cast<float>(dLat + 90.0);
        for (double dx : {0.0, 360.0, -360.0})
            if (InRing(line, static_cast<float>(dLon + 180.0 + dx), y)) return line.strName;
    }
    return {};
}

} // namespace

// ---------------------------------------------------------------------------
// CQ and ITU zones

TEST(ZoneKml, ReadsLinesAndLabelsAndRefusesWhatIsNotAPoint)
{
    const std::string strKml = R"(<kml><Document><Folder><Folder>
      <Placemark><LineString><coordinates>  -10,50,0 0,51,0   10,52,0 </coordinates></LineString></Placemark>
      <Placemark><name>only a name</name></Placemark>
      <Placemark><LineString><coordinates>1,2 3,4,5,6 nan,1,0 inf,2,0 5,nan,0 1e400,3,0 7,8,0 x,y,z</coordinates></LineString></Placemark>
      <Placemark><LineString><coordinates>170,89,0 -170,100,0</coordinates></LineString></Placemark>
    </Folder><Folder>
      <Placemark><name>WAZ 14</name><Point><coordinates>,10,,50,0</coordinates></Point></Placemark>
      <Placemark><name>75</name><Point><coordinates>1,2</coordinates></Point></Placemark>
      <Placemark><name>ITU75</name><Point><coordinates>1,2</coordinates></Point></Placemark>
      <Placemark><name>WAZ 3</name><Point><coordinates>7</coordinates></Point></Placemark>
      <Placemark><name>WAZ 4</name><Point><coordinates>nan,3</coordinates></Point></Placemark>
      <Placemark><name>WAZ 5</name></Placemark>
    </Folder><Folder><Placemark><name>ignored</name><Point><coordinates>1,1</coordinates></Point></Placemark></Folder>
    </Folder></Document></kml>)";
    CZoneData data;
    ASSERT_TRUE(ParseZoneKml(strKml, 3, data));
    ASSERT_EQ(data.aLines.size(), 3u);
    EXPECT_EQ(data.aLines[0].afX, (std::vector<float>{170.0f, 180.0f, 190.0f}));
    EXPECT_EQ(data.aLines[0].afY, (std::vector<float>{140.0f, 141.0f, 142.0f}));
    // Only "7,8,0" and "x,y,z" are three finite numbers (text without a
    // number reads as 0).
    EXPECT_EQ(data.aLines[1].afX, (std::vector<float>{187.0f, 180.0f}));
    // Latitudes clamp to the frame.
    EXPECT_EQ(data.aLines[2].afY, (std::vector<float>{179.0f, 180.0f}));
    // Labels: empty fields skipped, the prefix cut (whatever it is), names
    // too short give no text, positions without two numbers are left out.
    ASSERT_EQ(data.aLabels.size(), 3u);
    EXPECT_EQ(data.aLabels[0].strText, "14");
    EXPECT_FLOAT_EQ(data.aLabels[0].fLon, 10.0f);
    EXPECT_FLOAT_EQ(data.aLabels[0].fLat, 50.0f);
    EXPECT_EQ(data.aLabels[1].strText, "");
    EXPECT_EQ(data.aLabels[2].strText, "75");

    std::string strError;
    EXPECT_FALSE(ParseZoneKml("<kml><Document>", 3, data, &strError));
    EXPECT_FALSE(strError.empty());
    EXPECT_TRUE(data.aLines.empty() && data.aLabels.empty());
    EXPECT_TRUE(ParseZoneKml("<kml><Folder/></kml>", 3, data));
    EXPECT_TRUE(data.aLines.empty() && data.aLabels.empty());
}

TEST(ZoneKml, ShippedFilesGiveTheZonesOfKnownCities)
{
    CZoneData cq, itu;
    ASSERT_TRUE(ParseZoneKml(ReadText(ShippedData() / "cq.xml"), 3, cq));
    ASSERT_TRUE(ParseZoneKml(ReadText(ShippedData() / "itu.xml"), 3, itu));
    EXPECT_EQ(cq.aLabels.size(), 40u);
    EXPECT_EQ(itu.aLabels.size(), 90u);
    EXPECT_EQ(cq.aLabels[13].strText, "14");
    struct Case {
        const char* pszCity;
        double dLat, dLon;
        const char* pszCQ;
        const char* pszITU;
    } cases[] = {
        {"London", 51.5, -0.13, "WAZ 14", "ITU 27"},        {"New York", 40.7, -74.0, "WAZ 5", "ITU 8"},
        {"Tokyo", 35.7, 139.7, "WAZ 25", "ITU 45"},         {"Sydney", -33.9, 151.2, "WAZ 30", "ITU 59"},
        {"Buenos Aires", -34.6, -58.4, "WAZ 13", "ITU 14"}, {"Honolulu", 21.3, -157.9, "WAZ 31", "ITU 61"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZoneOf(cq, c.dLat, c.dLon), c.pszCQ) << c.pszCity;
        EXPECT_EQ(ZoneOf(itu, c.dLat, c.dLon), c.pszITU) << c.pszCity;
    }
}

TEST(ZoneLayer, LinesAcrossTheDateLineRunOffBothEdges)
{
    CZoneData data;
    // A horizontal line at the equator from 170 E to 170 W.
    CZoneLine line;
    line.afX = {350.0f, 10.0f};
    line.afY = {90.0f, 90.0f};
    data.aLines.push_back(line);
    data.aLabels.push_back({45.0f, 0.0f, "14"});
    CZoneLayer layer(kCQZoneStyle);
    layer.SetData(data);
    gfx::CBitmap bmp = Canvas(720, 360);
    {
        gfx::CRenderTarget rt(bmp);
        rt.BeginDraw();
        layer.Draw(rt, MakeWorldView(0, 0, 720, 360, 0));
        rt.EndDraw();
    }
    Save(bmp, "zones_dateline.png");
    // White at both edges on the equator (the line lies on a pixel edge:
    // half on each row), nothing in the middle.
    EXPECT_GT(Red(At(bmp, 715, 180)), 0xB0);
    EXPECT_GT(Red(At(bmp, 4, 180)), 0xB0);
    EXPECT_EQ(At(bmp, 360, 180), 0x808080u);
    EXPECT_EQ(At(bmp, 200, 180), 0x808080u);

    // Zoomed across the 180th meridian, the line is one stretch in the middle
    // of the two segments.
    const CLayerView zoomed = DatelineView(1444, 724);
    ASSERT_EQ(zoomed.vp.nSegments, 2);
    gfx::CBitmap bmpZ = Canvas(1444, 724);
    {
        gfx::CRenderTarget rt(bmpZ);
        rt.BeginDraw();
        layer.Draw(rt, zoomed);
        rt.EndDraw();
    }
    Save(bmpZ, "zones_dateline_zoom200.png");
    float x0, x1, y;
    ASSERT_TRUE(zoomed.Project(355.0, 90.0, true, x0, y));
    ASSERT_TRUE(zoomed.Project(5.0, 90.0, true, x1, y));
    EXPECT_GT(Red(At(bmpZ, static_cast<int>(x0), static_cast<int>(y))), 0xB0);
    EXPECT_GT(Red(At(bmpZ, static_cast<int>(x1), static_cast<int>(y))), 0xB0);
    EXPECT_EQ(At(bmpZ, 20, static_cast<int>(y)), 0x808080u);
}

TEST(ZoneLayer, LabelSizesMissingFilesAndCaptions)
{
    CZoneLayer cq(kCQZoneStyle), itu(kITUZoneStyle);
    EXPECT_FLOAT_EQ(cq.LabelSize(600), 10.0f);
    EXPECT_FLOAT_EQ(cq.LabelSize(180), 4.0f);
    EXPECT_FLOAT_EQ(itu.LabelSize(60), 1.0f);

    // A missing file draws nothing and is not read again on every pass.
    cq.SetFolder(tvtest::MakeTempDir("nozones"));
    gfx::CBitmap bmp = Canvas(720, 360);
    gfx::CRenderTarget rt(bmp);
    rt.BeginDraw();
    cq.Draw(rt, MakeWorldView(0, 0, 720, 360, 0));
    cq.Draw(rt, MakeWorldView(0, 0, 720, 360, 0));
    EXPECT_EQ(cq.GetReads(), 1);
    EXPECT_EQ(At(bmp, 360, 180), 0x808080u);
    // Both captions in the bottom-right corner.
    cq.DrawCaption(rt, MakeWorldView(0, 0, 720, 360, 0));
    itu.DrawCaption(rt, MakeWorldView(0, 0, 720, 360, 0));
    rt.EndDraw();
    Save(bmp, "zones_captions.png");
    int nWhite = 0;
    for (int y = 330; y < 360; ++y)
        for (int x = 500; x < 720; ++x)
            nWhite += Red(At(bmp, x, y)) > 200;
    EXPECT_GT(nWhite, 50);
    EXPECT_EQ(At(bmp, 100, 350), 0x808080u);
}

// ---------------------------------------------------------------------------
// Maidenhead grid

TEST(MaidenheadGrid, BlendColourTable)
{
    EXPECT_EQ(BlendColour(0, 32, 32, 32, 224, 224, 224), 0x202020u);
    EXPECT_EQ(BlendColour(100, 32, 32, 32, 224, 224, 224), 0xE0E0E0u);
    EXPECT_EQ(BlendColour(20, 110, 110, 110, 180, 180, 180), 0x7C7C7Cu); // 124
    EXPECT_EQ(BlendColour(150, 0, 0, 0, 255, 255, 255), 0xFFFFFFu);
    EXPECT_EQ(BlendColour(-5, 1, 2, 3, 255, 255, 255), 0x030201u);
    EXPECT_EQ(BlendColour(50, 0, 0, 0, 1, 1, 1), 0x010101u); // 0.5 rounds away from zero
}

TEST(MaidenheadGrid, LevelsShownByTheirLabelSize)
{
    CMaidenheadLayer grid;
    // 100 % on a map 900 DIPs high: field labels 17.5, squares 2 (hidden).
    grid.UpdateGridCache(MakeWorldView(0, 0, 1800, 900, 0), 20);
    EXPECT_FLOAT_EQ(grid.GetLevel(CMaidenheadLayer::FIELD).fLabelSize, 17.5f);
    EXPECT_TRUE(grid.GetLevel(CMaidenheadLayer::FIELD).bShown);
    EXPECT_EQ(grid.GetLevel(CMaidenheadLayer::FIELD).nLabelAlpha, 160);
    EXPECT_FLOAT_EQ(grid.GetLevel(CMaidenheadLayer::SQUARE).fLabelSize, 2.0f);
    EXPECT_FALSE(grid.GetLevel(CMaidenheadLayer::SQUARE).bShown);
    EXPECT_FALSE(grid.GetLevel(CMaidenheadLayer::SUBSQUARE).bShown);
    EXPECT_EQ(grid.GetLevel(CMaidenheadLayer::FIELD).clrLabel, BlendColour(20, 32, 32, 32, 224, 224, 224));

    // Zoomed until a square is 15 DIPs high: square labels 6, shown.
    CLayerView v = MakeWorldView(0, 0, 1800, 900, 0);
    v.vp.m_nZoom = 300;
    grid.UpdateGridCache(v, 0);
    EXPECT_FLOAT_EQ(grid.GetLevel(CMaidenheadLayer::SQUARE).fLabelSize, 6.0f);
    EXPECT_TRUE(grid.GetLevel(CMaidenheadLayer::SQUARE).bShown);
    EXPECT_EQ(grid.GetLevel(CMaidenheadLayer::FIELD).nLabelAlpha, 160);
    EXPECT_EQ(grid.GetLevel(CMaidenheadLayer::SQUARE).clrLine, 0x6E6E6Eu);

    // Too small for field labels of size 6: no grid at all.
    grid.UpdateGridCache(MakeWorldView(0, 0, 300, 150, 0), 0);
    for (int i = 0; i < CMaidenheadLayer::LEVELS; ++i)
        EXPECT_FALSE(grid.GetLevel(i).bShown) << i;

    // Corner labels.
    EXPECT_EQ(CMaidenheadLayer::CellLabel(grid.GetLevel(CMaidenheadLayer::FIELD), 17, 17), "RR");
    EXPECT_EQ(CMaidenheadLayer::CellLabel(grid.GetLevel(CMaidenheadLayer::SQUARE), 0, 0), "00");
    EXPECT_EQ(CMaidenheadLayer::CellLabel(grid.GetLevel(CMaidenheadLayer::SQUARE), 179, 179), "99");
    EXPECT_EQ(CMaidenheadLayer::CellLabel(grid.GetLevel(CMaidenheadLayer::SUBSQUARE), 23, 4319), "XX");
}

// With the row of time-zone clocks along the top of the map, the field
// labels of the top row stand below it instead of running through it.
TEST(MaidenheadGrid, TopRowLabelsStandBelowTheTimeZoneClocks)
{
    // Pixels of labels in the band y 2..37 inside the top row's cells (off
    // the grid lines).
    auto labelPixelsInBand = [](const gfx::CBitmap& bmp) {
        int n = 0;
        for (int y = 2; y < 38; ++y)
            for (int x = 0; x < 1800; ++x)
                n += x % 100 > 4 && x % 100 < 96 && At(bmp, x, y) != 0x808080u;
        return n;
    };
    for (const float fStrip : {0.f, 40.f}) {
        CMaidenheadLayer grid;
        gfx::CBitmap bmp = Canvas(1800, 900);
        gfx::CRenderTarget rt(bmp);
        rt.BeginDraw();
        grid.Draw(rt, MakeWorldView(0, 0, 1800, 900, 0), 100, fStrip);
        rt.EndDraw();
        if (fStrip > 0.f)
            EXPECT_EQ(labelPixelsInBand(bmp), 0);
        else
            EXPECT_GT(labelPixelsInBand(bmp), 100); // centred in their cells
        // The labels themselves are all there: below the band.
        int nBelow = 0;
        for (int y = 38; y < 70; ++y)
            for (int x = 5; x < 96; ++x)
                nBelow += At(bmp, x, y) != 0x808080u && y != 50;
        EXPECT_GT(nBelow, fStrip > 0.f ? 20 : 0) << fStrip;
    }
}

TEST(MaidenheadGrid, RendersLinesUnshiftedAndAcrossTheDateLine)
{
    CMaidenheadLayer grid;
    gfx::CBitmap bmp = Canvas(1800, 900);
    {
        gfx::CRenderTarget rt(bmp);
        rt.BeginDraw();
        grid.Draw(rt, MakeWorldView(0, 0, 1800, 900, 0), 100);
        rt.EndDraw();
    }
    Save(bmp, "grid_world.png");
    // Field lines every 100 DIPs across (20 degrees) and 50 DIPs down.
    EXPECT_NE(At(bmp, 100, 75), 0x808080u);  // 160 W meridian
    EXPECT_NE(At(bmp, 150, 100), 0x808080u); // 70 N parallel
    EXPECT_EQ(At(bmp, 110, 55), 0x808080u);

    const CLayerView zoomed = DatelineView(1444, 724);
    gfx::CBitmap bmpZ = Canvas(1444, 724);
    {
        gfx::CRenderTarget rt(bmpZ);
        rt.BeginDraw();
        grid.Draw(rt, zoomed, 100);
        rt.EndDraw();
    }
    Save(bmpZ, "grid_zoom200_dateline.png");
    // The 180th meridian (a field and square line) where the two segments
    // meet, 10 degrees east of the centre.
    float x, y;
    ASSERT_TRUE(zoomed.Project(360.0, 100.0, true, x, y));
    EXPECT_NEAR(x, zoomed.rcMap.left + zoomed.Width() / 2 + 10.0 * zoomed.Width() / zoomed.vp.dLonSpan, 2.0f);
    EXPECT_NE(At(bmpZ, static_cast<int>(std::lround(x)), 300), 0x808080u);
}

// ---------------------------------------------------------------------------
// Sun and Moon markers

TEST(SunMoonMarkers, SizeAndPlace)
{
    EXPECT_FLOAT_EQ(CSunMoonLayer::MarkerSize(1200), 20.0f);
    EXPECT_FLOAT_EQ(CSunMoonLayer::MarkerSize(200), 5.0f);
    // 12:00 UTC at the March equinox: near latitude 0, longitude 0 (within
    // the equation of time).
    float x, y;
    ASSERT_TRUE(CSunMoonLayer::MarkerCentre(MakeWorldView(0, 0, 720, 360, TimeOf(2026, 3, 20, 12, 0)), 1, x, y));
    EXPECT_NEAR(x, 360.0f, 4.0f);
    EXPECT_NEAR(y, 180.0f, 2.0f);
}

TEST(SunMoonMarkers, OnlyTheWantedIconsAndBothEdgesAtTheDateLine)
{
    // 00:00 UTC at the equinox the Sun stands near 180 degrees.
    const int64_t t = TimeOf(2026, 3, 20, 0, 0);
    const CLayerView v = MakeWorldView(0, 0, 1200, 600, t);
    CSunMoonLayer layer;
    gfx::CBitmap bmp = Canvas(1200, 600);
    {
        gfx::CRenderTarget rt(bmp);
        rt.BeginDraw();
        layer.Draw(rt, v, false, true);
        rt.EndDraw();
    }
    Save(bmp, "sun_dateline.png");
    float x, y;
    ASSERT_TRUE(CSunMoonLayer::MarkerCentre(v, 1, x, y));
    // Half of the marker at each edge.
    EXPECT_NE(At(bmp, 2, static_cast<int>(y)), 0x808080u);
    EXPECT_NE(At(bmp, 1197, static_cast<int>(y)), 0x808080u);
    // The Moon's marker is not drawn when only the Sun's is wanted.
    float mx, my;
    ASSERT_TRUE(CSunMoonLayer::MarkerCentre(v, 2, mx, my));
    EXPECT_EQ(At(bmp, static_cast<int>(mx), static_cast<int>(my)), 0x808080u);
}

// ---------------------------------------------------------------------------
// Borders

TEST(Borders, SharedBordersAreNotDarkerAndRingsSplitAtTheDateLine)
{
    // Two squares sharing the edge at 10 E, and a ring across 180 degrees.
    Record a, b, c;
    a.anParts = {0};
    a.aPoints = {{0, 0}, {0, 20}, {10, 20}, {10, 0}, {0, 0}};
    b.anParts = {0};
    b.aPoints = {{10, 0}, {10, 20}, {20, 20}, {20, 0}, {10, 0}};
    c.anParts = {0};
    c.aPoints = {{170, -40}, {-170, -40}, {-170, -30}, {170, -30}, {170, -40}};
    const auto files = MakeShapefile({a, b, c});
    CNaturalEarthShapes shapes;
    shapes.ReadFromMemory(files.first, files.second);
    ASSERT_EQ(shapes.GetPartCount(), 3u);
    CBorderLayer layer;
    gfx::CBitmap bmp = Canvas(3600, 1800);
    {
        gfx::CRenderTarget rt(bmp);
        rt.BeginDraw();
        layer.Draw(rt, MakeWorldView(0, 0, 3600, 1800, 0), &shapes, nullptr);
        rt.EndDraw();
    }
    Save(bmp, "borders_shared.png");
    // Column of 10 E (x = 1900) and of 0 (x = 1800) at 10 N (y = 800).
    const int nShared = Red(At(bmp, 1900, 800)), nSingle = Red(At(bmp, 1800, 800));
    EXPECT_LT(nSingle, 0x80);
    EXPECT_GE(nShared, nSingle);
    // The ring across the date line: no line across the map at 40 S.
    EXPECT_EQ(At(bmp, 1800, 1300), 0x808080u);
    EXPECT_NE(At(bmp, 3500, 1250), 0x808080u);
    EXPECT_EQ(layer.GetLines().GetCount(), 4u);

    // Zoomed across the date line the split ring is joined again in the
    // middle of the view.
    const CLayerView zoomed = DatelineView(1444, 724);
    layer.Build(zoomed, &shapes, nullptr);
    EXPECT_GE(layer.GetLines().GetCount(), 1u);
    const gfx::RectF rcB = layer.GetLines().GetBounds();
    float x0, x1, y;
    ASSERT_TRUE(zoomed.Project(350.0, 50.0, true, x0, y));
    ASSERT_TRUE(zoomed.Project(10.0, 50.0, true, x1, y));
    EXPECT_NEAR(rcB.left, x0, 1.0f);
    EXPECT_NEAR(rcB.right, x1, 1.0f);
}

// The shipped borders give the same lines on one thread as on several.
TEST(Borders, ParallelLinesEqualOneThreads)
{
    CNaturalEarthShapes countries, states;
    ASSERT_TRUE(LoadShippedBorders(countries, states));
    CBorderLayer one, many;
    for (const CLayerView& v : {MakeWorldView(2, 61, 1916, 958, 0), DatelineView(1444, 724)}) {
        one.Build(v, &countries, &states, 1);
        many.Build(v, &countries, &states, 4);
        ASSERT_GT(one.GetLines().GetCount(), 1000u);
        EXPECT_TRUE(one.GetLines().SameLines(many.GetLines()));
    }
}

// ---------------------------------------------------------------------------
// Time zones

TEST(TimeZones, MarkerSizesAndClockHands)
{
    EXPECT_FLOAT_EQ(CTimeZoneLayer::MarkerSize(1280, 0, false, 100), 20.0f);
    EXPECT_FLOAT_EQ(CTimeZoneLayer::MarkerSize(1280, 1, false, 100), 24.0f);
    EXPECT_FLOAT_EQ(CTimeZoneLayer::MarkerSize(1280, 2, false, 100), 28.0f);
    EXPECT_FLOAT_EQ(CTimeZoneLayer::MarkerSize(1280, 0, true, 400), 40.0f);
    EXPECT_FLOAT_EQ(CTimeZoneLayer::MarkerSize(1280, 0, true, 900), 40.0f);
    EXPECT_FLOAT_EQ(CTimeZoneLayer::MarkerSize(1280, 0, false, 400), 20.0f);

    const int64_t t = TimeOf(2026, 5, 1, 13, 30);
    const CTimeZoneLayer::CHands h0 = CTimeZoneLayer::ClockHands(t, 0);
    EXPECT_TRUE(h0.bPM);
    EXPECT_DOUBLE_EQ(h0.dHourDeg, 45.0);
    EXPECT_DOUBLE_EQ(h0.dMinuteDeg, 180.0);
    const CTimeZoneLayer::CHands hm12 = CTimeZoneLayer::ClockHands(t, -12);
    EXPECT_FALSE(hm12.bPM);
    EXPECT_EQ(hm12.nLocalHour, 1);
    EXPECT_DOUBLE_EQ(hm12.dHourDeg, 45.0);
    const CTimeZoneLayer::CHands hp11 = CTimeZoneLayer::ClockHands(t, 11);
    EXPECT_EQ(hp11.nLocalHour, 0);
    EXPECT_FALSE(hp11.bPM);
}

TEST(TimeZones, MarkersOnlyInTheViewportAndTheStripHeight)
{
    float x;
    const CLayerView world = MakeWorldView(0, 0, 1280, 640, 0);
    ASSERT_TRUE(CTimeZoneLayer::MarkerX(world, -12, x));
    EXPECT_FLOAT_EQ(x, 0.0f);
    ASSERT_TRUE(CTimeZoneLayer::MarkerX(world, 1, x));
    EXPECT_FLOAT_EQ(x, 1280.0f * 13 / 24);
    // Zoomed across the date line (80 E .. 100 W): +6 .. +12 and -12 .. -7.
    const CLayerView zoomed = DatelineView(1444, 724);
    std::vector<int> anShown;
    for (int L = -12; L <= 12; ++L)
        if (CTimeZoneLayer::MarkerX(zoomed, L, x)) anShown.push_back(L);
    EXPECT_EQ(anShown, (std::vector<int>{-12, -11, -10, -9, -8, -7, 6, 7, 8, 9, 10, 11, 12}));

    CTimeZoneLayer layer;
    gfx::CBitmap bmp = Canvas(1280, 640);
    float fStrip = 0.0f;
    {
        gfx::CRenderTarget rt(bmp);
        rt.BeginDraw();
        fStrip = layer.Draw(rt, MakeWorldView(0, 0, 1280, 640, TimeOf(2026, 5, 1, 13, 30)), nullptr, 0, false);
        rt.EndDraw();
    }
    Save(bmp, "timezones_strip.png");
    EXPECT_FLOAT_EQ(fStrip, 25.0f);
    // The UTC+0 clock at x = 640: its face is white-ish near the edge of its dial.
    const uint32_t c = At(bmp, 640 - 7, 5 + 10 + 3);
    EXPECT_GT(Red(c), 200);
}

TEST(TimeZones, ParallelBoundariesEqualOneThreadsAndSplitAtTheDateLine)
{
    CShapeFile zones;
    std::string strError;
    const std::filesystem::path folder = ShippedData();
    ASSERT_TRUE(zones.Read(TimeZoneShapePath(folder, ".shp"), TimeZoneShapePath(folder, ".shx"), &strError))
        << strError;
    CTimeZoneLayer one, many;
    for (const CLayerView& v : {MakeWorldView(0, 0, 1920, 960, 0), DatelineView(1444, 724)}) {
        one.BuildBoundaries(v, &zones, 1);
        many.BuildBoundaries(v, &zones, 4);
        ASSERT_GT(one.GetLines().GetCount(), 100u);
        EXPECT_EQ(one.GetLines().GetCount(), many.GetLines().GetCount());
        const gfx::RectF a = one.GetLines().GetBounds(), b = many.GetLines().GetBounds();
        EXPECT_EQ(a.left, b.left);
        EXPECT_EQ(a.right, b.right);
        EXPECT_EQ(a.top, b.top);
        EXPECT_EQ(a.bottom, b.bottom);
        // Clamped inside the map, never a line across it.
        EXPECT_GE(a.left, v.rcMap.left + 0.5f);
        EXPECT_LE(a.right, v.rcMap.right - 0.5f);
    }
    // The images match too.
    auto render = [&](int nThreads) {
        gfx::CBitmap bmp = Canvas(1920, 960);
        gfx::CRenderTarget rt(bmp);
        rt.BeginDraw();
        CTimeZoneLayer layer;
        layer.BuildBoundaries(MakeWorldView(0, 0, 1920, 960, 0), &zones, nThreads);
        layer.GetLines().Stroke(rt, gfx::ColorFromRGB(0, 0, 0, 128), 0.5f);
        rt.EndDraw();
        return bmp;
    };
    const gfx::CBitmap b1 = render(1), b4 = render(4);
    Save(b4, "timezones_boundaries.png");
    EXPECT_EQ(gfx::CompareBitmaps(b1, b4, 0).nPixelsOverTolerance, 0u);
    // The thinned outlines are made again only when the scale changes.
    const int n = one.GetReductions();
    one.BuildBoundaries(MakeWorldView(0, 0, 1920, 960, 0), &zones, 1);
    one.BuildBoundaries(MakeWorldView(0, 0, 1920, 960, 0), &zones, 1);
    EXPECT_EQ(one.GetReductions(), n + 1);
}

// ---------------------------------------------------------------------------
// Line sets and their kept masks

namespace {

// An opaque canvas whose every pixel differs from its neighbours, so a
// colour painted over it shows any pixel painted twice, missed or clipped
// differently.
gfx::CBitmap PatternCanvas(int w, int h)
{
    gfx::CBitmap bmp = Canvas(w, h);
    uint32_t* p = bmp.Pixels();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[static_cast<size_t>(y) * w + x] = 0xFF000000u | static_cast<uint32_t>((x * 7) & 0xFF) << 16 |
                                                static_cast<uint32_t>((y * 5) & 0xFF) << 8 |
                                                static_cast<uint32_t>((x + y) * 3 & 0xFF);
    return bmp;
}

bool SamePixels(const gfx::CBitmap& a, const gfx::CBitmap& b)
{
    const gfx::SizeU sz = a.GetPixelSize();
    return sz.width == b.GetPixelSize().width && sz.height == b.GetPixelSize().height &&
           std::equal(a.Pixels(), a.Pixels() + size_t(sz.width) * sz.height, b.Pixels());
}

// The whole mask painted in one go: how the line sets painted before they
// kept their masks as runs.
void PaintWholeMask(gfx::CRenderTarget& rt, const CPolylineSet& lines, gfx::ColorF colour, float fWidth)
{
    int X0 = 0, Y0 = 0;
    cairo_surface_t* pMask = lines.RasteriseMask(rt, fWidth, X0, Y0);
    if (!pMask) return;
    cairo_t* cr = rt.GetCairo();
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, colour.a);
    cairo_mask_surface(cr, pMask, X0, Y0);
    cairo_restore(cr);
    cairo_surface_destroy(pMask);
}

} // namespace

// Every byte comes back, in whole rows and in windows of columns: sparse
// and dense rows, runs longer than 255 bytes, gaps of one to three zeros
// and of more than 255, coverage in the first and last columns.
TEST(RunMask, KeepsEveryByte)
{
    std::mt19937 rng(7);
    struct Case {
        const char* pszName;
        int W, H;
        std::function<uint8_t(int x, int y)> fnByte;
    } cases[] = {
        {"empty", 300, 40, [](int, int) { return uint8_t(0); }},
        {"full", 300, 40, [](int x, int y) { return uint8_t(1 + (x + y) % 255); }},
        {"sparse", 1100, 90, [&rng](int, int) { return rng() % 40 == 0 ? uint8_t(1 + rng() % 255) : uint8_t(0); }},
        {"dense", 700, 50, [&rng](int, int) { return rng() % 3 ? uint8_t(1 + rng() % 255) : uint8_t(0); }},
        {"gaps of 1 to 4", 600, 8, [](int x, int y) { return x % (y % 4 + 2) == 0 ? uint8_t(200) : uint8_t(0); }},
        {"long runs and gaps", 1500, 6,
         [](int x, int y) { return (x / (100 * (y + 1))) % 2 ? uint8_t(x % 251 + 1) : uint8_t(0); }},
        {"edge columns", 517, 12, [](int x, int) { return x == 0 || x == 516 ? uint8_t(255) : uint8_t(0); }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> abWhole(static_cast<size_t>(c.W) * c.H);
        for (int y = 0; y < c.H; ++y)
            for (int x = 0; x < c.W; ++x)
                abWhole[static_cast<size_t>(y) * c.W + x] = c.fnByte(x, y);
        CRunMask mask;
        mask.Assign(abWhole.data(), c.W, c.W, c.H);
        ASSERT_EQ(mask.GetWidth(), c.W) << c.pszName;
        ASSERT_EQ(mask.GetHeight(), c.H) << c.pszName;
        for (const auto& [x0, x1] :
             {std::pair{0, c.W}, std::pair{1, c.W - 1}, std::pair{c.W / 3, std::min(c.W, c.W / 3 + 257)}}) {
            const int y0 = c.H / 4, y1 = c.H - 1;
            std::vector<uint8_t> abOut(static_cast<size_t>(x1 - x0) * (y1 - y0), 0x5A);
            const auto [xFirst, xEnd] = mask.Expand(abOut.data(), x1 - x0, x0, x1, y0, y1);
            for (int y = y0; y < y1; ++y) {
                ASSERT_TRUE(std::equal(abOut.begin() + static_cast<ptrdiff_t>(y - y0) * (x1 - x0),
                                       abOut.begin() + static_cast<ptrdiff_t>(y - y0 + 1) * (x1 - x0),
                                       abWhole.begin() + static_cast<ptrdiff_t>(y) * c.W + x0))
                    << c.pszName << " row " << y << " columns " << x0 << ".." << x1;
                // The columns said to hold the coverage do.
                for (int x = x0; x < x1; ++x)
                    ASSERT_TRUE(!abWhole[static_cast<size_t>(y) * c.W + x] || (x >= xFirst && x < xEnd))
                        << c.pszName << " row " << y << " column " << x;
            }
            EXPECT_GE(xFirst, x0) << c.pszName;
            EXPECT_LE(xEnd, x1) << c.pszName;
        }
    }
}

// Stroked through its kept runs, a line set paints exactly the pixels its
// whole mask painted in one go did: random polylines crossing each other,
// along and past the edges, under a transform, inside clips (on pixel
// edges and between them), with other operators and onto a recording.
TEST(PolylineSet, KeptRunsPaintTheWholeMasksPixels)
{
    constexpr int W = 900, H = 520;
    std::mt19937 rng(26);
    auto uniform = [&rng](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    CPolylineSet lines;
    for (int i = 0; i < 400; ++i) {
        std::vector<gfx::PointF> aRun;
        gfx::PointF p{uniform(-60.f, W + 60.f), uniform(-60.f, H + 60.f)};
        const int n = 2 + static_cast<int>(rng() % 40);
        for (int k = 0; k < n; ++k) {
            aRun.push_back(p);
            // Short steps like a border's, now and then a long one across the map.
            const float s = rng() % 10 ? 6.f : 400.f;
            p = {p.x + uniform(-s, s), p.y + uniform(-s, s)};
        }
        lines.Add(aRun.data(), aRun.size());
    }
    // Lines along the edges and a long horizontal and vertical one.
    const gfx::PointF aEdges[] = {{0.2f, 0.3f}, {W - 0.3f, 0.6f}, {W - 0.4f, H - 0.2f}, {0.1f, H - 0.5f}, {0.2f, 0.3f}};
    lines.Add(aEdges, std::size(aEdges));
    const gfx::PointF aCross[] = {{-100.f, H / 2.f + 0.25f}, {W + 100.f, H / 2.f + 0.25f}};
    const gfx::PointF aDown[] = {{W / 2.f + 0.7f, -100.f}, {W / 2.f + 0.7f, H + 100.f}};
    lines.Add(aCross, 2);
    lines.Add(aDown, 2);

    const gfx::ColorF grey = gfx::ColorFromRGB(0, 0, 0, 128), red{0.9f, 0.2f, 0.1f, 0.7f}, white{1.f, 1.f, 1.f, 1.f};
    using M = gfx::Matrix3x2F;
    struct Case {
        const char* pszName;
        M transform;
        gfx::RectF rcClip; // empty: no clip
        float fWidth;
        gfx::ColorF colour;
        int nOperator = CAIRO_OPERATOR_OVER;
        bool bRecording = false;
    } cases[] = {
        {"plain", {}, {}, 0.5f, grey},
        {"scaled, moved, clipped on pixels", M{1.37f, 0, 0, 1.21f, -23.5f, 11.25f}, {40, 30, 811, 470}, 0.5f, grey},
        {"clipped between pixels", M{0.83f, 0, 0, 0.91f, 37.3f, 5.7f}, {12.3f, 40.6f, 700.45f, 431.2f}, 1.5f, red},
        {"rotated", M::Rotation(17.f, {450.f, 260.f}), {100, 50, 800, 480}, 1.0f, white},
        {"source operator", {}, {30, 20, 850, 500}, 0.5f, grey, CAIRO_OPERATOR_SOURCE},
        {"onto a recording", M{1.1f, 0, 0, 1.1f, -20, -10}, {0, 0, 870, 501.5f}, 0.5f, grey, CAIRO_OPERATOR_OVER, true},
    };
    for (const Case& c : cases) {
        auto render = [&](bool bRuns) {
            gfx::CBitmap bmp = PatternCanvas(W, H);
            auto draw = [&](gfx::CRenderTarget& rt) {
                rt.BeginDraw();
                rt.SetTransform(c.transform);
                if (c.rcClip.right > c.rcClip.left) rt.PushAxisAlignedClip(c.rcClip);
                cairo_set_operator(rt.GetCairo(), static_cast<cairo_operator_t>(c.nOperator));
                if (bRuns)
                    lines.Stroke(rt, c.colour, c.fWidth);
                else
                    PaintWholeMask(rt, lines, c.colour, c.fWidth);
                if (c.rcClip.right > c.rcClip.left) rt.PopAxisAlignedClip();
                rt.EndDraw();
            };
            if (!c.bRecording) {
                gfx::CRenderTarget rt(bmp);
                draw(rt);
                return bmp;
            }
            const cairo_rectangle_t extents{0.0, 0.0, W, H};
            cairo_surface_t* pRecording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
            {
                gfx::CRenderTarget rt(pRecording, {float(W), float(H)});
                draw(rt);
            }
            gfx::CRenderTarget rt(bmp);
            rt.BeginDraw();
            cairo_set_source_surface(rt.GetCairo(), pRecording, 0, 0);
            cairo_paint(rt.GetCairo());
            rt.EndDraw();
            cairo_surface_destroy(pRecording);
            return bmp;
        };
        const gfx::CBitmap whole = render(false), runs = render(true);
        EXPECT_TRUE(SamePixels(whole, runs)) << c.pszName;
        EXPECT_GT(gfx::CompareBitmaps(whole, PatternCanvas(W, H), 0).nPixelsOverTolerance, 20000u) << c.pszName;
    }
    // The last mask is painted again without rasterising it again.
    const int n = lines.GetRasterisations();
    const gfx::CBitmap first = Canvas(W, H), again = Canvas(W, H);
    for (const gfx::CBitmap* p : {&first, &again}) {
        gfx::CRenderTarget rt(*p);
        rt.BeginDraw();
        lines.Stroke(rt, gfx::ColorFromRGB(0, 0, 0, 128), 0.5f);
        rt.EndDraw();
    }
    EXPECT_EQ(lines.GetRasterisations(), n + 1);
    EXPECT_TRUE(SamePixels(first, again));
    EXPECT_LT(lines.GetMaskBytes(), size_t(W) * H);
}

// The shipped borders and time-zone boundaries of a 1920 x 1080 window keep
// a small part of a whole mask's bytes, and paint its pixels.
TEST(PolylineSet, ShippedLinesKeepSmallMasks)
{
    CNaturalEarthShapes countries, states;
    ASSERT_TRUE(LoadShippedBorders(countries, states));
    CShapeFile zones;
    std::string strError;
    ASSERT_TRUE(
        zones.Read(TimeZoneShapePath(ShippedData(), ".shp"), TimeZoneShapePath(ShippedData(), ".shx"), &strError))
        << strError;
    const CLayerView view = MakeWorldView(2, 61, 1916, 958, 0);
    CBorderLayer borders;
    CTimeZoneLayer timeZones;
    borders.Build(view, &countries, &states);
    timeZones.BuildBoundaries(view, &zones);
    for (const CPolylineSet* pLines : {&borders.GetLines(), &timeZones.GetLines()}) {
        const char* pszName = pLines == &borders.GetLines() ? "borders" : "time zones";
        gfx::CBitmap whole = PatternCanvas(1920, 1080), runs = PatternCanvas(1920, 1080);
        for (gfx::CBitmap* p : {&whole, &runs}) {
            gfx::CRenderTarget rt(*p);
            rt.BeginDraw();
            if (p == &runs)
                pLines->Stroke(rt, gfx::ColorFromRGB(0, 0, 0, 128), 0.5f);
            else
                PaintWholeMask(rt, *pLines, gfx::ColorFromRGB(0, 0, 0, 128), 0.5f);
            rt.EndDraw();
        }
        EXPECT_TRUE(SamePixels(whole, runs)) << pszName;
        const size_t nWhole = size_t(1916 + 4) * (958 + 4), nKept = pLines->GetMaskBytes();
        std::printf("%s: kept mask %zu bytes, whole mask about %zu\n", pszName, nKept, nWhole);
        EXPECT_LT(nKept, nWhole / 6) << pszName;
    }
}
