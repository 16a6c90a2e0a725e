// The Moon's footprint (every point sees the Moon at its contour's
// elevation, across the date line and over a pole), its inputs without the
// Moon library, and the logo's place and opacity.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "astro/MoonDataLibrary.h"
#include "core/AtomicFile.h"
#include "core/Options.h"
#include "mapwnd/MoonFootprint.h"
#include "mapwnd/TerravaneWnd.h"
#include "platform/gfx/Bitmap.h"
#include "support/TestSupport.h"
#include "tests/mapwnd/MapWndImages.h"

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;

// The Moon's elevation (degrees) seen from a point, for its sub-point and
// distance, on the 6378.135 km sphere.
double ElevationFrom(double dLat, double dLon, double dSubLat, double dSubLon, double dDistKm)
{
    const double c = std::sin(dLat * kDeg) * std::sin(dSubLat * kDeg) +
                     std::cos(dLat * kDeg) * std::cos(dSubLat * kDeg) * std::cos((dLon - dSubLon) * kDeg);
    const double psi = std::acos(std::clamp(c, -1.0, 1.0));
    return std::atan2(std::cos(psi) - 6378.135 / dDistKm, std::sin(psi)) / kDeg;
}

TEST(MoonFootprint, EveryPointSeesTheMoonAtItsContoursElevation)
{
    struct Case {
        double dSubLat, dSubLon, dDistKm;
    } cases[] = {{0.0, 0.0, 384400.0}, {28.5, 179.5, 356500.0}, {-28.5, -179.9, 406700.0}, {5.0, 90.0, 370000.0}};
    for (const Case& c : cases) {
        const auto curves = CalcMoonFootprint(c.dSubLat, c.dSubLon, c.dDistKm);
        ASSERT_EQ(curves.size(), kFootprintElevations.size());
        for (const CFootprintCurve& curve : curves) {
            ASSERT_EQ(curve.afLatDeg.size(), static_cast<size_t>(kFootprintPoints));
            EXPECT_EQ(curve.afLatDeg.front(), curve.afLatDeg.back()) << "closed";
            EXPECT_EQ(curve.afLonDeg.front(), curve.afLonDeg.back()) << "closed";
            for (int i = 0; i < kFootprintPoints; ++i) {
                ASSERT_LE(std::fabs(curve.afLonDeg[i]), 180.f);
                const double e = ElevationFrom(curve.afLatDeg[i], curve.afLonDeg[i], c.dSubLat, c.dSubLon, c.dDistKm);
                ASSERT_NEAR(e, curve.dElevationDeg, 0.05) << "sub " << c.dSubLat << "," << c.dSubLon << " point " << i;
            }
        }
    }
    // The horizon of a Moon at 28.5 degrees north goes round the north pole:
    // its longitudes reach both sides of the date line.
    const auto curves = CalcMoonFootprint(28.5, 0.0, 384400.0);
    EXPECT_GT(*std::max_element(curves[0].afLonDeg.begin(), curves[0].afLonDeg.end()), 170.0f);
    EXPECT_LT(*std::min_element(curves[0].afLonDeg.begin(), curves[0].afLonDeg.end()), -170.0f);
    EXPECT_GT(ElevationFrom(90.0, 0.0, 28.5, 0.0, 384400.0), 0.0);
}

TEST(MoonFootprint, RefusesAnImpossibleMoon)
{
    EXPECT_TRUE(CalcMoonFootprint(0.0, 0.0, 1000.0).empty());
    EXPECT_TRUE(CalcMoonFootprint(std::nan(""), 0.0, 384400.0).empty());
}

TEST(MoonFootprint, WithoutTheLibraryTheProgramsOwnDistanceServes)
{
    COptions o;
    o.SetDefaults(true);
    CMoonDataLibrary none;
    double dLat = 0, dLon = 0, dDist = 0;
    MoonFootprintInputs(1893499200, o, none, dLat, dLon, dDist);
    EXPECT_GT(dDist, 356000.0);
    EXPECT_LT(dDist, 407000.0);
    EXPECT_LE(std::fabs(dLat), 29.0);
    EXPECT_LE(std::fabs(dLon), 180.0);
}

TEST(Logo, OpacityAndPlace)
{
    EXPECT_FLOAT_EQ(LogoOpacity(0), 0.1f);
    EXPECT_FLOAT_EQ(LogoOpacity(75), 0.75f);
    EXPECT_FLOAT_EQ(LogoOpacity(150), 1.0f);
    COptions o;
    o.SetDefaults(true);
    o.m_logo.nScaling = 50;
    // A 200 x 100 logo at half size in a 1000 x 500 window, map 1000 wide
    // (margin 5), time-zone strip 20 high (top 30).
    struct Case {
        int nPosition;
        gfx::RectF rc;
    } cases[] = {
        {0, {5, 30, 105, 80}},     {1, {895, 30, 995, 80}},   {2, {5, 445, 105, 495}},
        {3, {895, 445, 995, 495}}, {4, {450, 225, 550, 275}}, {5, {450, 350, 550, 400}},
    };
    for (const Case& c : cases) {
        o.m_logo.nPosition = c.nPosition;
        const gfx::RectF rc = LogoRect(o, 1000.f, 500.f, 1000.f, 20.f, 200.f, 100.f);
        EXPECT_FLOAT_EQ(rc.left, c.rc.left) << c.nPosition;
        EXPECT_FLOAT_EQ(rc.top, c.rc.top) << c.nPosition;
        EXPECT_FLOAT_EQ(rc.right, c.rc.right) << c.nPosition;
        EXPECT_FLOAT_EQ(rc.bottom, c.rc.bottom) << c.nPosition;
    }
}

class CFixedClock : public IMapWndHost {
public:
    std::int64_t GetCurrentTime() const override { return 1893499200; }
};

TEST(MoonFootprint, DrawnOnTheMap)
{
    COptions o;
    o.SetDefaults(true);
    o.m_moon.bFootprint = true;
    o.m_standard.centreLong = CMapCentre::Longitude(0);
    CFixedClock host;
    CTerravaneWnd wnd(o, &host);
    maptest::UseImages(wnd, std::getenv("TV_BIN_DIR"));
    InstallMoonFootprintAndLogo(wnd);
    gfx::CBitmap bmp = gfx::CBitmap::Create(1444, 724);
    gfx::CRenderTarget rt(bmp);
    rt.BeginDraw();
    wnd.OnDraw2D(rt);
    rt.EndDraw();
    WriteFileAtomic(tvtest::OutputDir() / "moon_footprint.png", gfx::EncodePng(bmp));
}

} // namespace
