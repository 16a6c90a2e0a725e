#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "mapwnd/MapViewport.h"

void PrintTo(const CMapRect& r, std::ostream* os)
{
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

// A zoomed viewport for a window area and a centre, as a recalculation makes it.
struct CZoomed {
    CMapArea area;
    CViewport vp;
    CMapRect rcSource;
};

CZoomed MakeViewport(float w, float h, int nZoom, double dCentreLon, double dCentreLat = 0.0, double dScrollLat = 0.0,
                     float fImageW = 3600.0f, float fImageH = 1800.0f)
{
    CZoomed z;
    z.area = CalcMapArea(w, h, true, nZoom);
    z.rcSource = {0, 0, fImageW, fImageH};
    CViewportInputs in;
    in.nZoomOption = nZoom;
    in.dScrollLat = dScrollLat;
    in.dCentreLat = dCentreLat;
    in.dCentreLon = dCentreLon;
    in.rcView = z.area.rcView;
    CalcViewport(z.vp, z.rcSource, in);
    return z;
}

} // namespace

TEST(MapArea, LetterboxesTheWholeMapAtTwoToOne)
{
    struct Case {
        float w, h;
        bool bFull;
        CMapRect rcMap;
        float fMargin;
    } cases[] = {
        // Wide window: the map is 2 x available height, centred.
        {1000, 400, false, {104, 2, 896, 398}, 2},
        // Tall window: floor(available width) wide, half as high, centred vertically.
        {601, 800, false, {2, 250.75f, 599, 549.25f}, 2},
        // Full screen: no margin; a small window gets a margin of floor(h / 200).
        {400, 200, true, {0, 0, 400, 200}, 0},
        {400, 199, false, {1, 0, 399, 199}, 0},
    };
    for (const auto& c : cases) {
        const CMapArea a = CalcMapArea(c.w, c.h, c.bFull, 100);
        EXPECT_EQ(a.fMargin, c.fMargin) << c.w << "x" << c.h;
        EXPECT_EQ(a.rcMap, c.rcMap) << c.w << "x" << c.h;
        EXPECT_EQ(a.rcView, a.rcMap);
        EXPECT_FLOAT_EQ(a.rcMap.Width(), 2 * a.rcMap.Height());
    }
}

TEST(MapArea, ZoomedMapCoversTheWindowFromItsTopLeft)
{
    const CMapArea a = CalcMapArea(1000, 800, false, 200);
    EXPECT_EQ(a.nZoom, 200);
    EXPECT_EQ(a.rcView, (CMapRect{2, 2, 998, 798}));
    EXPECT_EQ(a.rcMap, (CMapRect{2, 2, 2 + 1592, 2 + 796}));
    // Zoom is clamped to 100..8000.
    EXPECT_EQ(CalcMapArea(1000, 800, false, 50).nZoom, 100);
    EXPECT_EQ(CalcMapArea(1000, 800, false, 9000).nZoom, 8000);
    // Degenerate sizes never give negative or NaN rectangles.
    const CMapArea z = CalcMapArea(0, 0, false, 100);
    EXPECT_GE(z.rcMap.Width(), 0);
    EXPECT_FALSE(std::isnan(z.rcMap.left));
}

TEST(CentreModes, LongitudeAndLatitudeTable)
{
    CCentreInputs in;
    in.nZoom = 200;
    in.dCentreLat = 51.5;
    in.dCentreLon = -0.1;
    in.dSubSolarLon = 100.0;
    in.dSunLat = 23.4;
    in.dMoonLat = -10.0;
    in.dMoonLon = -170.0;
    // A pan keeps each mode's own latitude as its base: a body's stays the
    // body's, so the first pan does not jump to the centre point's latitude.
    in.dScrollLon = 20.0;
    using E = ECentreMode;
    const auto Lon = CMapCentre::Longitude;
    struct Case {
        CMapCentre centre;
        double dLon;
        double dLatPanned;
    } cases[] = {
        {E::Satellite, 0.0, 0.0},    // no satellite: 0; pan never added
        {E::Moon, -150.0, -10.0},    // Moon + pan
        {E::Zero, 0.0, 0.0},         // 0, no pan
        {E::Point, 19.9, 51.5},      // home centre + pan, not wrapped
        {E::AntiSolar, -60.0, 23.4}, // 100 + 180 + 20 = 300 -> -60
        {E::SubSolar, 120.0, 23.4},  // sub-solar + pan
        {Lon(170), -170.0, 51.5},    // a longitude + pan, wrapped
        {Lon(-175), -155.0, 51.5},
    };
    for (const auto& c : cases) {
        in.centre = c.centre;
        const int nCase = static_cast<int>(&c - cases);
        EXPECT_NEAR(CalcCentreLongitude(in), c.dLon, 1e-9) << nCase;
        EXPECT_NEAR(CalcCentreLatitude(in), c.dLatPanned, 1e-9) << nCase;
    }
    // Without a pan each mode has its own latitude.
    in.dScrollLon = 0.0;
    struct Lat {
        CMapCentre centre;
        double dLat;
    } lats[] = {{E::Satellite, 0.0},  {E::Moon, -10.0},    {E::Zero, 0.0}, {E::Point, 51.5},
                {E::AntiSolar, 23.4}, {E::SubSolar, 23.4}, {Lon(30), 51.5}};
    for (const auto& c : lats) {
        in.centre = c.centre;
        EXPECT_NEAR(CalcCentreLatitude(in), c.dLat, 1e-9) << static_cast<int>(&c - lats);
    }
    // A tracked satellite centres on its sub-point.
    in.centre = E::Satellite;
    in.bSatellite = true;
    in.dSatLat = 12.0;
    in.dSatLon = 200.0;
    EXPECT_NEAR(CalcCentreLongitude(in), -160.0, 1e-9);
    EXPECT_NEAR(CalcCentreLatitude(in), 12.0, 1e-9);
    // Unzoomed, pan offsets are ignored in the longitude.
    in.nZoom = 100;
    in.centre = Lon(60);
    in.dScrollLon = 45.0;
    EXPECT_NEAR(CalcCentreLongitude(in), 60.0, 1e-9);
}

TEST(Viewport, UnzoomedLeavesTheWholeImage)
{
    const CZoomed z = MakeViewport(2000, 1000, 100, 50.0);
    EXPECT_FALSE(z.vp.IsZoomed());
    EXPECT_EQ(z.rcSource, (CMapRect{0, 0, 3600, 1800}));
    EXPECT_EQ(z.vp.nSegments, 1);
    EXPECT_EQ(z.vp.dWest, -180.0);
    EXPECT_EQ(z.vp.dEast, 180.0);
}

TEST(Viewport, OneSegmentSourceRectangle)
{
    // 2:1 window, zoom 400: 90 x 45 degrees around (10, 20).
    const CZoomed z = MakeViewport(2000, 1000, 400, 10.0, 20.0);
    EXPECT_EQ(z.vp.nSegments, 1);
    EXPECT_DOUBLE_EQ(z.vp.dLonSpan, 90.0);
    EXPECT_DOUBLE_EQ(z.vp.dLatSpan, 45.0);
    EXPECT_DOUBLE_EQ(z.vp.dWest, -35.0);
    EXPECT_DOUBLE_EQ(z.vp.dEast, 55.0);
    EXPECT_DOUBLE_EQ(z.vp.dNorth, 42.5);
    EXPECT_DOUBLE_EQ(z.vp.dSouth, -2.5);
    // 10 image units a degree.
    EXPECT_EQ(z.rcSource, (CMapRect{1450, 475, 2350, 925}));
    EXPECT_EQ(z.vp.seg[0].rcSource, z.rcSource);
    EXPECT_FALSE(z.vp.seg[1].bValid);
}

TEST(Viewport, CrossingTheDateLineGivesTwoSegments)
{
    // Zoom 200 (longitude span 180) centred on 170: west 80, east 260,
    // lowered to -280 and -100; the left 100/180 shows 80..180, the rest
    // -180..-100.
    const CZoomed z = MakeViewport(2000, 1000, 200, 170.0);
    ASSERT_EQ(z.vp.nSegments, 2);
    EXPECT_DOUBLE_EQ(z.vp.dWest, -280.0);
    EXPECT_DOUBLE_EQ(z.vp.dEast, -100.0);
    const CViewportSegment& s0 = z.vp.seg[0];
    const CViewportSegment& s1 = z.vp.seg[1];
    EXPECT_NEAR(s0.dFraction, 100.0 / 180.0, 1e-12);
    EXPECT_NEAR(s1.dFraction, 80.0 / 180.0, 1e-12);
    EXPECT_NEAR(s0.dWest, 80.0, 1e-9);
    EXPECT_EQ(s0.dEast, 180.0);
    EXPECT_EQ(s1.dWest, -180.0);
    EXPECT_NEAR(s1.dEast, -100.0, 1e-9);
    EXPECT_NEAR(s1.dOffset, 100.0, 1e-9);
    // Sources: image 3600 wide, viewport 1800 image units wide.
    EXPECT_NEAR(s0.rcSource.left, 2600.0f, 1e-3);
    EXPECT_EQ(s0.rcSource.right, 3600.0f);
    EXPECT_EQ(s1.rcSource.left, 0.0f);
    EXPECT_NEAR(s1.rcSource.right, 800.0f, 1e-3);

    // Points on both sides of the date line map next to each other.
    const CMapRect& rc = z.area.rcMap;
    float x1, y1, x2, y2;
    ASSERT_TRUE(MapPointToWindow(z.vp, rc, 0.0, 179.9, 0.0, x1, y1));
    ASSERT_TRUE(MapPointToWindow(z.vp, rc, 0.0, -179.9, 0.0, x2, y2));
    EXPECT_NEAR(x1, rc.left + rc.Width() * 100.0 / 180.0, 2.0);
    EXPECT_NEAR(x2 - x1, rc.Width() * 0.2 / 180.0, 1e-2);
    EXPECT_FLOAT_EQ(y1, y2);
    // A point outside both segments is not inside.
    EXPECT_FALSE(MapPointToWindow(z.vp, rc, 0.0, 0.0, 0.0, x1, y1));
    // The inverse mapping brings the window point back across the date line.
    double lon, lat;
    WindowToMapPoint(z.vp, rc, 0.0, x2, y2, lon, lat);
    EXPECT_NEAR(lon, -179.9, 1e-2);
    EXPECT_NEAR(lat, 0.0, 1e-3);
    WindowToMapPoint(z.vp, rc, 0.0, x1, y1, lon, lat);
    EXPECT_NEAR(lon, 179.9, 1e-2);
}

TEST(Viewport, CentreAndLatitudeClamps)
{
    // A centre latitude of 80 with a span of 90 gives north 90 and south 0.
    CZoomed z = MakeViewport(2000, 1000, 200, 0.0, 80.0);
    EXPECT_DOUBLE_EQ(z.vp.dNorth, 90.0);
    EXPECT_DOUBLE_EQ(z.vp.dSouth, 0.0);
    EXPECT_DOUBLE_EQ(z.vp.dCentreLat, 45.0);
    // Near the south pole the box is raised.
    z = MakeViewport(2000, 1000, 200, 0.0, -80.0);
    EXPECT_DOUBLE_EQ(z.vp.dSouth, -90.0);
    EXPECT_DOUBLE_EQ(z.vp.dNorth, 0.0);
    // A latitude pan outside -90..90 is taken as 90 (and not written back:
    // the viewport only reads the options).
    CViewport vp;
    CMapRect rc{0, 0, 3600, 1800};
    CViewportInputs in;
    in.nZoomOption = 300;
    in.dScrollLat = 120.0;
    in.rcView = {0, 0, 2000, 1000};
    CalcViewport(vp, rc, in);
    EXPECT_DOUBLE_EQ(vp.dNorth, 90.0);
    // A window narrower than 2:1 moves the centre east by s_lon (1 - w/2h) / 2.
    z = MakeViewport(1000, 1000, 200, 0.0);
    EXPECT_NEAR(z.vp.dCentreLon, 180.0 * (1.0 - 0.5) / 2.0, 1e-9);
    // Exactly 2:1: no correction.
    z = MakeViewport(2000, 1000, 200, 0.0);
    EXPECT_NEAR(z.vp.dCentreLon, 0.0, 1e-12);
}

TEST(PointMapping, UnzoomedFollowsTheCentreLongitude)
{
    CViewport vp; // unzoomed
    const CMapRect rc{0, 0, 360, 180};
    float x, y;
    // Centre 0: column 0 is -180.
    ASSERT_TRUE(MapPointToWindow(vp, rc, 0.0, -180.0, 90.0, x, y));
    EXPECT_FLOAT_EQ(x, 0.0f);
    EXPECT_FLOAT_EQ(y, 0.0f);
    ASSERT_TRUE(MapPointToWindow(vp, rc, 0.0, 0.0, -90.0, x, y));
    EXPECT_FLOAT_EQ(x, 180.0f);
    EXPECT_FLOAT_EQ(y, 180.0f);
    // Centre -120: longitude 170 lies 110 degrees from the left edge, -120 in
    // the middle.
    ASSERT_TRUE(MapPointToWindow(vp, rc, -120.0, 170.0, 0.0, x, y));
    EXPECT_FLOAT_EQ(x, 110.0f);
    ASSERT_TRUE(MapPointToWindow(vp, rc, -120.0, -120.0, 0.0, x, y));
    EXPECT_FLOAT_EQ(x, 180.0f);
    // Latitudes beyond the poles are clamped.
    ASSERT_TRUE(MapPointToWindow(vp, rc, 0.0, 0.0, 95.0, x, y));
    EXPECT_FLOAT_EQ(y, 0.0f);
    // The inverse mapping undoes it.
    double lon, lat;
    WindowToMapPoint(vp, rc, -120.0, 110.0f, 45.0f, lon, lat);
    EXPECT_NEAR(lon, 170.0, 1e-9);
    EXPECT_NEAR(lat, 45.0, 1e-9);
    // Non-finite input never reaches a drawing.
    EXPECT_FALSE(MapPointToWindow(vp, rc, 0.0, NAN, 0.0, x, y));
}

TEST(DragPan, OffsetsAndFolding)
{
    const CMapRect rc{0, 0, 1000, 500};
    double dLon, dLat;
    // Dragging right by a tenth of the map at zoom 200 moves the centre 18 degrees west.
    CalcDragPan(100.0f, 50.0f, rc, 200, dLon, dLat);
    EXPECT_DOUBLE_EQ(dLon, -18.0);
    EXPECT_DOUBLE_EQ(dLat, 9.0);
    // Zoom outside 100..8000 is clamped.
    CalcDragPan(100.0f, 0.0f, rc, 50, dLon, dLat);
    EXPECT_DOUBLE_EQ(dLon, -36.0);

    struct Case {
        double dScrollLon, dDragLon, dExpected;
    } wraps[] = {{170.0, 20.0, -170.0}, {-170.0, -20.0, 170.0}, {10.0, 5.0, 15.0}, {0.0, 720.5, 0.5}};
    for (const auto& c : wraps) {
        double sLat = 0, sLon = c.dScrollLon, dgLat = 0, dgLon = c.dDragLon;
        FoldDragPan(sLat, sLon, dgLat, dgLon, 0.0, true);
        EXPECT_NEAR(sLon, c.dExpected, 1e-9);
        EXPECT_EQ(dgLon, 0.0);
    }
    // On release the latitude pan is limited by the centre latitude; on
    // leaving the window only to -90..90, where it is set.
    double sLat = 30.0, sLon = 0, dgLat = 50.0, dgLon = 0;
    FoldDragPan(sLat, sLon, dgLat, dgLon, 20.0, true);
    EXPECT_DOUBLE_EQ(sLat, 70.0);
    EXPECT_EQ(dgLat, 0.0);
    sLat = -60.0;
    dgLat = -50.0;
    FoldDragPan(sLat, sLon, dgLat, dgLon, 20.0, true);
    EXPECT_DOUBLE_EQ(sLat, -110.0); // lower bound min(90, -90 - 20) = -110 does not bite
    sLat = 80.0;
    dgLat = 50.0;
    FoldDragPan(sLat, sLon, dgLat, dgLon, 20.0, false);
    EXPECT_DOUBLE_EQ(sLat, 90.0);
}

TEST(GreatCircle, BearingDistanceAndPathPoints)
{
    double b, km, mi;
    // London to New York: about 5570 km on a 6378 km sphere, bearing about 288.
    GetBearingAndDistance(b, km, mi, {51.5074, -0.1278}, {40.7128, -74.006});
    EXPECT_NEAR(km, 5576.0, 15.0);
    EXPECT_NEAR(b, 288.3, 0.5);
    EXPECT_NEAR(mi, km / 1.609, 1e-9);
    // Coincident points: distance 0, never NaN.
    for (double lat : {0.0, 33.3333333333, 89.9999, -45.123456789}) {
        GetBearingAndDistance(b, km, mi, {lat, 12.345678901}, {lat, 12.345678901});
        EXPECT_EQ(km, 0.0) << lat;
        EXPECT_FALSE(std::isnan(b));
    }
    // Due east along the equator.
    GetBearingAndDistance(b, km, mi, {0.0, 0.0}, {0.0, 90.0});
    EXPECT_NEAR(b, 90.0, 1e-9);
    EXPECT_NEAR(km, 6378.0 * M_PI / 2, 1e-6);

    // Path points: along the bearing, the distances come back.
    const float dist[] = {0.0f, 1000.0f, 5000.0f, 10018.0f, 20036.0f};
    float lat[5], lon[5];
    CalcPathPoints(dist, 5, lat, lon, 51.5, -0.1, 288.0);
    EXPECT_NEAR(lat[0], 51.5, 1e-4);
    EXPECT_NEAR(lon[0], -0.1, 1e-4);
    for (int i = 1; i < 4; ++i) {
        GetBearingAndDistance(b, km, mi, {51.5, -0.1}, {lat[i], lon[i]});
        EXPECT_NEAR(km, dist[i], 2.0) << i;
    }
    // Half way round the globe: the antipode.
    EXPECT_NEAR(lat[4], -51.5, 0.05);
    EXPECT_FALSE(std::isnan(lon[4]));
}

#include "astro/Locator.h"
#include "feeds/RotatorPresets.h"
#include "mapwnd/LocatorTool.h"

// Every place that reports a bearing and a distance gives the same answer for
// the same two places, whatever its own argument order: the locator tool, the
// rotator presets and the DX spots on the locator sphere, the cursor box on the
// map's round 6378 km.
TEST(GreatCircle, EveryCallerAgrees)
{
    const struct {
        const char* pszTo; // locator of the far place
        double homeLat, homeLon;
    } cases[] = {
        {"JO01aa", 51.5, -0.1},    // north-east, short
        {"FN20xr", 51.5, -0.1},    // across the Atlantic
        {"JJ00aa", 51.5, -0.1},    // towards the equator
        {"IO91wm", 51.479, -0.5},  // on home's parallel, almost
        {"QF56od", 51.5, -0.1},    // the far side of the world
        {"AA00aa", 45.0, 179.5},   // across the date line
        {"RR99xx", -60.0, -179.0}, // corner squares
    };
    for (const auto& c : cases) {
        double lat = 0, lon = 0;
        LocatorToLatLon(std::string_view(c.pszTo), &lat, &lon);
        const geo::CGeoPoint home{c.homeLat, c.homeLon}, to{lat, lon};
        const geo::CBearingDistance ref = GreatCircle(home, to);
        ASSERT_TRUE(std::isfinite(ref.dBearingDeg) && std::isfinite(ref.dDistanceKm)) << c.pszTo;

        double b, km, mi;
        GetBearingAndDistance(b, km, mi, home, to);
        EXPECT_DOUBLE_EQ(b, ref.dBearingDeg) << c.pszTo;
        EXPECT_NEAR(km, ref.dDistanceKm * geo::kMapEarthRadiusKm / geo::kEarthRadiusKm, 1e-6) << c.pszTo;
        EXPECT_NEAR(mi, km / geo::kKmPerMile, 1e-9) << c.pszTo;

        const CLocatorResult r = CalcLocator(c.pszTo, c.homeLat, c.homeLon, true);
        ASSERT_TRUE(r.bValid) << c.pszTo;
        EXPECT_DOUBLE_EQ(r.dBearingDeg, ref.dBearingDeg) << c.pszTo;
        EXPECT_DOUBLE_EQ(r.dDistanceKm, ref.dDistanceKm) << c.pszTo;

        EXPECT_EQ(PresetBearingFromLocator(c.homeLat, c.homeLon, c.pszTo),
                  static_cast<int>(std::round(ref.dBearingDeg)))
            << c.pszTo;
    }
}

#include "astro/Sunlight.h"
#include "mapwnd/BodyPosition.h"

// The Sun's sub-point from the mean elements agrees with the terminator
// object's sub-solar point; the Moon's stays within its declination range.
TEST(BodyPosition, SunAndMoonSubPoints)
{
    for (int64_t t : {int64_t(1774008000), int64_t(1782043200), int64_t(1797854400), int64_t(1900000000)}) {
        const CSubPoint sun = GetBodySubPoint(1, t);
        CSunlight sl(t, 0);
        EXPECT_NEAR(sun.dLatRad * 180.0 / M_PI, sl.GetSubSolarLat(), 0.1) << t;
        EXPECT_NEAR(WrapLongitude180(sun.dLonRad * 180.0 / M_PI - sl.GetSubSolarLon180()), 0.0, 0.3) << t;
        EXPECT_GE(sun.dLonRad, 0.0);
        EXPECT_LT(sun.dLonRad, 2 * M_PI);
        const CSubPoint moon = GetBodySubPoint(2, t);
        EXPECT_LT(std::fabs(moon.dLatRad * 180.0 / M_PI), 29.0) << t;
        EXPECT_GT(moon.dHeightKm, 350000.0);
        EXPECT_LT(moon.dHeightKm, 410000.0);
    }
    // 2026-03-20 12:00 UTC, near the equinox: the Sun near (0, 0) within the
    // equation of time.
    const CSubPoint eq = GetBodySubPoint(1, 1774008000);
    EXPECT_NEAR(eq.dLatRad * 180.0 / M_PI, 0.0, 0.5);
    EXPECT_NEAR(WrapLongitude180(eq.dLonRad * 180.0 / M_PI), 0.0, 3.0);
}
