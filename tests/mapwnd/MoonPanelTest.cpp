// The Moon panel: its lines at fixed instants, the phase names, the signs and
// roundings of its numbers, the Moon library's answer taking the place of the
// program's own values, the tracking text, and the panel drawn on the map.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "astro/MoonDataLibrary.h"
#include "core/AtomicFile.h"
#include "core/Options.h"
#include "mapwnd/MoonPanel.h"
#include "mapwnd/TerravaneWnd.h"
#include "platform/gfx/Bitmap.h"
#include "support/TestSupport.h"
#include "tests/mapwnd/MapWndImages.h"

namespace {

COptions HomeOptions()
{
    COptions o;
    o.SetDefaults(true);
    o.m_home.dLat = 51.5;
    o.m_home.dLon = -0.12;
    o.m_home.dAlt = 30.0;
    o.m_bMetric = true;
    o.m_time.bUTC = true;
    return o;
}

// 2030-01-01 12:00:00 UTC.
constexpr std::int64_t kT = 1893499200;

// A stand-in for the library's export with fixed answers.
int FixedAnswer(std::int64_t, double, double, double, double* pDec, double* pDist, double* pRa)
{
    *pDec = -0.5;
    *pDist = 400000.0 / kKmPerAu;
    *pRa = 13.5 + 1.0 / 3600.0 * 0.4; // 13:30:00.4
    return 1;
}

TEST(MoonPanel, LinesAtAFixedInstantWithTheProgramsOwnValues)
{
    const COptions o = HomeOptions();
    CMoonDataLibrary none;
    const CMoonPanelValues v = ComputeMoonPanelValues(kT, o, none);
    EXPECT_FALSE(v.bQuorand);
    const std::vector<std::string> lines = MoonPanelLines(v, o);
    ASSERT_EQ(lines.size(), 14u);
    // Checked against python3-ephem for this instant and place: azimuth
    // 214.6, elevation 7.5, illumination 9.3 %, diameter 0.549; set 13:17:10,
    // rise 06:35:22 (the hourly search is good to a few minutes); its RA and
    // declination are topocentric, these geocentric.
    const std::vector<std::string> golden = {
        "Set time ..: Tue 13:22:40z",  "Rise time .: Wed 06:30:06z", "Lat .......: -23.0\xC2\xB0",
        "Lon .......: -37.7\xC2\xB0",  "Azimuth ...: 214.6\xC2\xB0", "Elevation .: 7.5\xC2\xB0 (Vis)",
        "Age .......: 26.62 days",     "Distance ..: 364,147.0 km",  "Diameter ..: 0.546\xC2\xB0",
        "Position ..: 11.671\xC2\xB0", "RA ........: 16:14:14",      "Decl ......: -22\xC2\xB0 58' 22\"",
        "Illum .....: 9.3%",           "Phase .....: Wan. Cresent ",
    };
    for (size_t i = 0; i < golden.size(); ++i)
        EXPECT_EQ(lines[i], golden[i]) << "line " << i;
}

TEST(MoonPanel, TheLibrarysAnswerTakesThePlaceOfTheOwnValues)
{
    COptions o = HomeOptions();
    CMoonDataLibrary lib;
    lib.Bind(FixedAnswer);
    const CMoonPanelValues v = ComputeMoonPanelValues(kT, o, lib);
    EXPECT_TRUE(v.bQuorand);
    const std::vector<std::string> lines = MoonPanelLines(v, o);
    EXPECT_EQ(lines[7], "Distance ..: 400,000.0 km");
    EXPECT_EQ(lines[10], "RA ........: 13:30:00");
    EXPECT_EQ(lines[11], "Decl ......: -0\xC2\xB0 30' 00\"");
    o.m_bMetric = false;
    EXPECT_EQ(MoonPanelLines(v, o)[7], "Distance ..: 248,601.6 mi");
}

TEST(MoonPanel, PhaseNamesByFraction)
{
    const double h = 0.5 / kSynodicMonthDays;
    struct Case {
        double p;
        const char* name;
    } cases[] = {
        {0.0, "New Moon     "},      {h, "New Moon     "},
        {h + 1e-9, "Wax. Cresent "}, {0.25, "First Quarter"},
        {0.4, "Wax. Gibbous "},      {14.5 / kSynodicMonthDays, "Full Moon    "},
        {0.6, "Wan. Gibbous "},      {0.75, "Last Quarter "},
        {0.9, "Wan. Cresent "},      {1.0 - h + 1e-9, "New Moon     "},
        {1.0, "New Moon     "},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(MoonPanelPhaseName(c.p), c.name) << c.p;
}

TEST(MoonPanel, RiseBeforeSetUnlessTheSetComesFirstAndLocalTimeHasNoZ)
{
    COptions o = HomeOptions();
    CMoonPanelValues v;
    v.bRise = v.bSet = true;
    v.tRise = kT + 3600;
    v.tSet = kT + 600;
    std::vector<std::string> lines = MoonPanelLines(v, o);
    EXPECT_EQ(lines[0].rfind("Set time ..: ", 0), 0u);
    EXPECT_EQ(lines[1], "Rise time .: Tue 13:00:00z");
    v.bSet = false;
    lines = MoonPanelLines(v, o);
    EXPECT_EQ(lines[1], "Set time ..: -");
    o.m_time.bUTC = false;
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    EXPECT_EQ(MoonPanelLines(v, o)[0], "Rise time .: Tue 14:00:00");
    unsetenv("TZ");
    tzset();
}

TEST(MoonPanel, NumbersIgnoreTheLocale)
{
    tvtest::ScopedLocale de("de_DE.UTF-8");
    if (!de.Available()) GTEST_SKIP() << "de_DE.UTF-8 not installed";
    const COptions o = HomeOptions();
    CMoonDataLibrary none;
    EXPECT_EQ(MoonPanelLines(ComputeMoonPanelValues(kT, o, none), o)[6], "Age .......: 26.62 days");
}

TEST(MoonPanel, TrackingTextOncePerSecondAndOnlyForTheMoon)
{
    COptions o = HomeOptions();
    CMoonDataLibrary none;
    CMoonPanel panel;
    panel.Update(kT, o, none);
    EXPECT_EQ(panel.GetTrackingText(), "");
    o.m_nDDETrack = 1;
    o.m_nDDEFormat = DDE_FORMAT_ORBITRON;
    // Eight hours on the Moon is below the horizon in London.
    panel.Update(kT + 8 * 3600, o, none);
    EXPECT_LT(panel.GetValues().dElevationDeg, 0.0);
    EXPECT_NE(panel.GetTrackingText().find(" EL0.0 "), std::string::npos) << panel.GetTrackingText();
    EXPECT_EQ(panel.GetTrackingText().rfind("SNMOON AZ", 0), 0u);
    EXPECT_TRUE(panel.IsTrackingTextNew());
    const int nComputes = panel.GetComputeCount();
    panel.Update(kT + 8 * 3600, o, none);
    EXPECT_FALSE(panel.IsTrackingTextNew()) << "the same second publishes nothing new";
    EXPECT_EQ(panel.GetComputeCount(), nComputes) << "the same second is not computed again";
    o.m_nDDEFormat = DDE_FORMAT_NOVA;
    panel.Update(kT + 8 * 3600, o, none);
    EXPECT_TRUE(panel.IsTrackingTextNew());
    EXPECT_NE(panel.GetTrackingText().find(" AH:N"), std::string::npos) << panel.GetTrackingText();
}

// A host with a fixed clock.
class CFixedClock : public IMapWndHost {
public:
    std::int64_t m_tNow = kT;
    std::int64_t GetCurrentTime() const override { return m_tNow; }
};

// The panel drawn on the map, left and right, with and without the library;
// the picture goes to the test output folder.
TEST(MoonPanel, DrawsItsBoxOnTheMap)
{
    COptions o = HomeOptions();
    o.m_standard.bMoon = true;
    o.m_moon.nZoom = 50;
    o.m_moon.bNorthern = true;
    CFixedClock host;
    CTerravaneWnd wnd(o, &host);
    maptest::UseImages(wnd, std::getenv("TV_BIN_DIR"));
    InstallMoonPanel(wnd);
    for (int nPosition : {0, 2}) {
        o.m_moon.nPosition = nPosition;
        gfx::CBitmap bmp = gfx::CBitmap::Create(1444, 724);
        gfx::CRenderTarget rt(bmp);
        rt.BeginDraw();
        wnd.OnDraw2D(rt);
        rt.EndDraw();
        const CMapRect rc = wnd.m_rcMoonPanel;
        ASSERT_GT(rc.Width(), 50.f);
        ASSERT_GT(rc.Height(), rc.Width());
        if (nPosition == 2)
            EXPECT_GT(rc.left, 1444 / 2);
        else
            EXPECT_LT(rc.right, 1444 / 2);
        WriteFileAtomic(tvtest::OutputDir() / ("moon_panel_" + std::to_string(nPosition) + ".png"),
                        gfx::EncodePng(bmp));
    }
}

// The panel goes below the locator tool exactly when both stand on the same
// side: the tool is at the left for position 0 and at the right for any other
// (its default is 5), the panel at the right for 2 and at the left otherwise.
TEST(MoonPanel, StandsBelowTheLocatorToolOnTheSameSide)
{
    COptions o = HomeOptions();
    o.m_standard.bMoon = true;
    o.m_standard.bLocator = true;
    CFixedClock host;
    CTerravaneWnd wnd(o, &host);
    maptest::UseImages(wnd, std::getenv("TV_BIN_DIR"));
    InstallMoonPanel(wnd);
    const struct {
        int nMoon, nLocator;
        bool bBelow;
    } aCases[] = {{2, 5, true}, {2, 2, true}, {0, 0, true}, {0, 5, false}, {2, 0, false}, {5, 0, true}};
    for (const auto& c : aCases) {
        o.m_moon.nPosition = c.nMoon;
        o.m_locator.nPosition = c.nLocator;
        gfx::CBitmap bmp = gfx::CBitmap::Create(1444, 724);
        gfx::CRenderTarget rt(bmp);
        rt.BeginDraw();
        // The tool as the map window places it: a box at the top of its side.
        const float fLeft = c.nLocator == 0 ? 10.f : 1444.f - 260.f;
        wnd.m_rcLocatorTool = CMapRect{fLeft, 20.f, fLeft + 250.f, 60.f};
        wnd.OnDraw2D(rt);
        rt.EndDraw();
        const CMapRect& rcMoon = wnd.m_rcMoonPanel;
        const CMapRect& rcTool = wnd.m_rcLocatorTool;
        ASSERT_GT(rcMoon.Width(), 0.f);
        const bool bOverlap = rcMoon.left < rcTool.right && rcTool.left < rcMoon.right && rcMoon.top < rcTool.bottom &&
                              rcTool.top < rcMoon.bottom;
        EXPECT_FALSE(bOverlap) << "moon " << c.nMoon << ", locator " << c.nLocator;
        EXPECT_EQ(rcMoon.top > rcTool.bottom, c.bBelow) << "moon " << c.nMoon << ", locator " << c.nLocator;
    }
}

} // namespace
