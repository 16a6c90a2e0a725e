// The cursor information: the path lines, the sunrise and sunset lines with
// their countdowns, the locator at the map's edges and poles, the path
// points (none for a path of no length), and the box and paths drawn for a
// cursor on the map (beside the cursor, kept inside the map, hidden while
// dragging).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "astro/Sun.h"
#include "core/AtomicFile.h"
#include "core/Options.h"
#include "mapwnd/MouseInfo.h"
#include "mapwnd/SunrisePanel.h"
#include "mapwnd/TerravaneWnd.h"
#include "platform/gfx/Bitmap.h"
#include "support/TestSupport.h"
#include "tests/mapwnd/MapWndImages.h"

namespace {

constexpr int Hms(int h, int m, int s)
{
    return h * 3600 + m * 60 + s;
}

CSunEvent Event(int nSeconds, int nStatus = SUN_EVENT, const char* pszText = "")
{
    CSunEvent e;
    e.nSeconds = nSeconds;
    e.nStatus = nStatus;
    e.strText = pszText;
    return e;
}

TEST(MouseInfo, PathLines)
{
    EXPECT_EQ(MouseInfoPathLine(false, 5.4, 12345.0, true), "SP 005\xC2\xB0 12,345km");
    EXPECT_EQ(MouseInfoPathLine(false, 5.4, 123.0, true), "SP 005\xC2\xB0    123km");
    EXPECT_EQ(MouseInfoPathLine(true, 185.4, 27729.0, true), "LP 185\xC2\xB0 27,729km");
    EXPECT_EQ(MouseInfoPathLine(false, 90.0, 1609.0, false), "SP 090\xC2\xB0  1,000mi");
}

struct SSunCase {
    int nNow;
    const char* pszRise;
    const char* pszRiseCount;
    const char* pszSetCount;
    bool bNext;
};

TEST(MouseInfo, SunLinesAndCountdowns)
{
    // Sunrise 06:00:20, sunset 18:00:00, the next sunrise 05:59:00.
    const CSunEvent rise = Event(Hms(6, 0, 20)), set = Event(Hms(18, 0, 0)), next = Event(Hms(5, 59, 0) + 86400);
    const SSunCase aCases[] = {
        {Hms(5, 15, 0), "\xE2\x86\x91 06:00", "(-45m)", "", false},
        {Hms(20, 5, 0), "\xE2\x86\x91 05:59", "(-9h54m)", "(+2h05m)", true},
        {Hms(13, 0, 0), "\xE2\x86\x91 05:59", "", "(-5h00m)", true}, // seven hours after sunrise
        {Hms(19, 0, 0), "\xE2\x86\x91 05:59", "", "(+1h00m)", true}, // the next sunrise 10 h 59 min away
        {Hms(6, 0, 0), "\xE2\x86\x91 06:00", "(+0m)", "", false},
    };
    for (const SSunCase& c : aCases) {
        CMouseInfoTexts t;
        ComposeMouseInfoSunTexts(c.nNow, rise, set, next, t);
        EXPECT_EQ(t.strRise, c.pszRise) << c.nNow;
        EXPECT_EQ(t.strRiseCount, c.pszRiseCount) << c.nNow;
        EXPECT_EQ(t.strSetCount, c.pszSetCount) << c.nNow;
        EXPECT_EQ(t.strSet, "\xE2\x86\x93 18:00") << c.nNow;
        EXPECT_EQ(t.bNextSunrise, c.bNext) << c.nNow;
    }
    // Polar night: the placeholder, no countdown.
    CMouseInfoTexts t;
    ComposeMouseInfoSunTexts(Hms(12, 0, 0), Event(0, SUN_ALWAYS_DOWN, "##:##:##"),
                             Event(0, SUN_ALWAYS_DOWN, "##:##:##"), Event(86400, SUN_ALWAYS_DOWN, "##:##:##"), t);
    EXPECT_EQ(t.strRise, "##:##:##");
    EXPECT_EQ(t.strRiseCount, "");
}

TEST(MouseInfo, LocatorAtTheEdgesAndPoles)
{
    const std::int64_t t = 1710936000;
    EXPECT_EQ(ComputeMouseInfoTexts(t, true, 51.5, -0.12).strLocator, "\xE2\x96\xA1 IO91wm");
    // The top and right edges of the map stay in the last field.
    EXPECT_EQ(ComputeMouseInfoTexts(t, true, 90.0, 180.0).strLocator, "\xE2\x96\xA1 RR99xx");
    EXPECT_EQ(ComputeMouseInfoTexts(t, true, -90.0, -180.0).strLocator, "\xE2\x96\xA1 AA00aa");
}

TEST(MouseInfo, PathDistances)
{
    std::vector<float> a;
    MousePathDistances(0.0, a);
    EXPECT_EQ(a.size(), 1u) << "a path of no length is one point: nothing is drawn";
    MousePathDistances(25.0, a);
    ASSERT_EQ(a.size(), 3u);
    EXPECT_FLOAT_EQ(a[2], 20.f);
    MousePathDistances(kMouseCircumferenceKm, a);
    EXPECT_EQ(a.size(), 4008u);
    EXPECT_LE(a.back(), static_cast<float>(kMouseCircumferenceKm));
    MousePathDistances(std::nan(""), a);
    EXPECT_TRUE(a.empty());
}

class CFixedClock : public IMapWndHost {
public:
    std::int64_t m_tNow = 1710936000;
    std::int64_t GetCurrentTime() const override { return m_tNow; }
};

struct SMouseFixture {
    COptions o;
    CFixedClock host;
    CTerravaneWnd wnd{o, &host};
    CMouseInfo info;
    gfx::CBitmap bmp = gfx::CBitmap::Create(1400, 740);

    SMouseFixture()
    {
        o.SetDefaults(true);
        o.m_centre.dLat = 51.5;
        o.m_centre.dLon = -0.12;
        o.m_home = o.m_centre;
        o.m_mouse.bEnable = true;
        o.m_mouse.show.bTextBox = true;
        o.m_mouse.show.bShortPath = true;
        o.m_mouse.show.bLongPath = true;
        o.m_bMetric = true;
        o.m_standard.centreLong = CMapCentre::Longitude(0);
        maptest::UseImages(wnd, std::getenv("TV_BIN_DIR"));
        wnd.SetFrameLayer(EFrameLayer::MouseInfo,
                          [this](CTerravaneWnd& w, gfx::CRenderTarget&, gfx::CRenderTarget& rt) { info.Draw(w, rt); });
        Paint(); // lays the map out
    }
    void Paint()
    {
        gfx::CRenderTarget rt(bmp);
        rt.BeginDraw();
        wnd.OnDraw2D(rt);
        rt.EndDraw();
    }
    // The window point of a place on the unzoomed map.
    void MoveTo(double dLat, double dLon)
    {
        float x = 0.f, y = 0.f;
        ASSERT_TRUE(wnd.MapPoint(dLon, dLat, true, x, y));
        wnd.m_nCursorX = static_cast<int>(std::lround(x));
        wnd.m_nCursorY = static_cast<int>(std::lround(y));
        wnd.m_bCursorActive = true;
    }
};

TEST(MouseInfo, BoxAndPathsFollowTheCursor)
{
    SMouseFixture f;
    f.MoveTo(40.7, -74.0); // New York
    f.Paint();
    WriteFileAtomic(tvtest::OutputDir() / "mouse_info.png", gfx::EncodePng(f.bmp));
    const gfx::RectF box = f.info.GetBox();
    ASSERT_FALSE(box.IsEmpty());
    EXPECT_FLOAT_EQ(box.left, static_cast<float>(f.wnd.m_nCursorX) + 25.f);
    EXPECT_NEAR(f.info.GetLastDistanceKm(), 5570.0, 30.0);
    EXPECT_NEAR(f.info.GetLastBearing(), 288.0, 1.0);
    ASSERT_EQ(f.info.GetPathLines().size(), 2u);
    EXPECT_EQ(f.info.GetPathLines()[0].substr(0, 3), "SP ");
    EXPECT_EQ(f.info.GetPathLines()[1].substr(0, 3), "LP ");
    EXPECT_GE(f.info.GetStrokedRuns(), 2u);

    // Near the right edge the box goes to the left of the cursor; near the
    // bottom it rises to stay inside the map.
    f.MoveTo(-85.0, 175.0);
    f.Paint();
    const gfx::RectF edge = f.info.GetBox();
    EXPECT_LT(edge.right, static_cast<float>(f.wnd.m_nCursorX));
    EXPECT_LE(edge.bottom, f.wnd.m_rcMap.bottom + 0.01f);

    // Only the long path: one path line, the long one.
    f.o.m_mouse.show.bShortPath = false;
    f.Paint();
    ASSERT_EQ(f.info.GetPathLines().size(), 1u);
    EXPECT_EQ(f.info.GetPathLines()[0].substr(0, 3), "LP ");
    // Neither: the short-path line, no path drawn.
    f.o.m_mouse.show.bLongPath = false;
    f.Paint();
    ASSERT_EQ(f.info.GetPathLines().size(), 1u);
    EXPECT_EQ(f.info.GetPathLines()[0].substr(0, 3), "SP ");
    EXPECT_EQ(f.info.GetStrokedRuns(), 0u);
}

TEST(MouseInfo, CursorOnTheCentreStationAndWhileDragging)
{
    SMouseFixture f;
    f.MoveTo(f.o.m_centre.dLat, f.o.m_centre.dLon);
    f.Paint();
    // The cursor's pixel lies a little off the station: a short path of a few
    // km at most; the long path goes round.
    EXPECT_LT(f.info.GetLastDistanceKm(), 20.0);
    EXPECT_TRUE(std::isfinite(f.info.GetLastBearing()));
    EXPECT_GE(f.info.GetStrokedRuns(), 1u);
    f.wnd.m_bDragging = true;
    f.Paint();
    EXPECT_TRUE(f.info.GetBox().IsEmpty());
    EXPECT_EQ(f.info.GetStrokedRuns(), 0u);
    f.wnd.m_bDragging = false;
    f.wnd.m_bCursorHidden = true;
    f.Paint();
    EXPECT_TRUE(f.info.GetBox().IsEmpty());
}

} // namespace
