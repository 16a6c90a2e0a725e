// The sunrise and sunset panel: its texts for the day's events (countdowns,
// the switch to the next day's sunrise, polar day and night, a time that
// cannot be formed), the shared sunrise and sunset strings, the font sizes,
// and the panel drawn on the map in each style.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "astro/Sun.h"
#include "core/Appearance.h"
#include "core/AtomicFile.h"
#include "core/Options.h"
#include "mapwnd/StationTime.h"
#include "mapwnd/SunrisePanel.h"
#include "mapwnd/TerravaneWnd.h"
#include "platform/gfx/Bitmap.h"
#include "support/TestSupport.h"
#include "tests/mapwnd/MapWndImages.h"

namespace {

// Builds a sun event with the text the panel shows: HH:MM:SS from the seconds for an event, blanks
// for polar day and hashes otherwise; for example 22480 seconds gives "06:14:40".
CSunEvent Event(int nSeconds, int nStatus = SUN_EVENT)
{
    CSunEvent e;
    e.nSeconds = nSeconds;
    e.nStatus = nStatus;
    char sz[16];
    std::snprintf(sz, sizeof sz, "%02d:%02d:%02d", nSeconds / 3600, nSeconds / 60 % 60, nSeconds % 60);
    // The formatted time is used only for SUN_EVENT; the other two statuses get fixed texts that
    // the polar test expects back unchanged.
    e.strText = nStatus == SUN_EVENT ? sz : nStatus == SUN_ALWAYS_UP ? "  :  :  " : "##:##:##";
    return e;
}

// For example, Hms(6, 14, 40) is 21600 + 840 + 40 = 22480.
constexpr int Hms(int h, int m, int s)
{
    return h * 3600 + m * 60 + s;
}

// Sunrise 06:14:40, sunset 18:30:10, the next sunrise 06:13:50 (local).
const CSunEvent kRise = Event(Hms(6, 14, 40));
const CSunEvent kSet = Event(Hms(18, 30, 10));
// The next sunrise lies a day on, so its seconds pass 86400 (108830 here). The cases still expect
// its time as "06:14", with no day in it.
const CSunEvent kNextRise = Event(Hms(6, 13, 50) + 86400);

// nNow is the local time of day in seconds; bNext says whether the panel has moved on to the next
// day's sunrise.
struct SPanelCase {
    int nNow;
    const char* pszRiseLabel;
    const char* pszSetLabel;
    bool bNext;
};

TEST(SunrisePanel, CountdownsAndTheSwitchToTheNextSunrise)
{
    // A countdown is shown only within ten hours: "-" before the event, "+" after, rounded to the
    // minute. At 20:30:00 the next sunrise is 9h43m50s away, shown as -9h44m, and sunset was
    // 1h59m50s ago, shown as +2h00m. At 12:14:41, one second past six hours after sunrise, the
    // switch happens, but the next sunrise is then about 18 hours away, so it has no countdown.
    const SPanelCase aCases[] = {
        {Hms(5, 0, 0), "Sunrise -1h15m", "Sunset", false}, // sunset 13 h 30 min away
        {Hms(6, 10, 0), "Sunrise -5m", "Sunset", false},
        {Hms(6, 20, 0), "Sunrise +5m", "Sunset", false},
        {Hms(6, 14, 40) + 21600, "Sunrise +5h59m", "Sunset -6h15m", false}, // exactly six hours: the same day
        {Hms(12, 14, 41), "Sunrise", "Sunset -6h15m", true}, // the next sunrise is more than ten hours away
        {Hms(20, 30, 0), "Sunrise -9h44m", "Sunset +2h00m", true},
    };
    for (const SPanelCase& c : aCases) {
        const CSunrisePanelTexts t = ComposeSunrisePanelTexts(c.nNow, kRise, kSet, kNextRise, false);
        EXPECT_EQ(t.strRiseLabel, c.pszRiseLabel) << c.nNow;
        EXPECT_EQ(t.strSetLabel, c.pszSetLabel) << c.nNow;
        EXPECT_EQ(t.bNextSunrise, c.bNext) << c.nNow;
        EXPECT_EQ(t.strSetTime, "18:30") << c.nNow;
        // Times are rounded to the nearest minute: 06:14:40 shows as 06:15 and the next day's
        // 06:13:50 as 06:14, while 18:30:10 stays 18:30.
        EXPECT_EQ(t.strRiseTime, c.bNext ? "06:14" : "06:15") << c.nNow;
    }
}

TEST(SunrisePanel, UtcTimesEndInZ)
{
    // With the last argument true, the times get a trailing 'z' for UTC.
    const CSunrisePanelTexts t = ComposeSunrisePanelTexts(Hms(5, 0, 0), kRise, kSet, kNextRise, true);
    EXPECT_EQ(t.strRiseTime, "06:15z");
    EXPECT_EQ(t.strSetTime, "18:30z");
}

TEST(SunrisePanel, PolarDayAndNightAndNoTime)
{
    // In polar night the times are the events' own texts, and the labels carry no countdown.
    CSunrisePanelTexts t = ComposeSunrisePanelTexts(Hms(12, 0, 0), Event(0, SUN_ALWAYS_DOWN), Event(0, SUN_ALWAYS_DOWN),
                                                    Event(86400, SUN_ALWAYS_DOWN), false);
    EXPECT_EQ(t.strRiseTime, "##:##:##");
    EXPECT_EQ(t.strSetTime, "##:##:##");
    EXPECT_EQ(t.strRiseLabel, "Sunrise");
    EXPECT_EQ(t.strSetLabel, "Sunset");
    t = ComposeSunrisePanelTexts(Hms(12, 0, 0), Event(0, SUN_ALWAYS_UP), Event(0, SUN_ALWAYS_UP),
                                 Event(86400, SUN_ALWAYS_UP), false);
    EXPECT_EQ(t.strRiseTime, "  :  :  ");
    EXPECT_EQ(t.strSetTime, "  :  :  ");
    // A time of day that cannot be formed shows no time at all (never 00:00).
    t = ComposeSunrisePanelTexts(-1, kRise, kSet, kNextRise, false);
    // A time of day of -1 cannot be formed, so both time texts are empty.
    EXPECT_EQ(t.strRiseTime, "");
    EXPECT_EQ(t.strSetTime, "");
    EXPECT_EQ(t.strRiseLabel, "Sunrise");
}

TEST(SunrisePanel, SharedStringsFollowTheTilesTimes)
{
    // London, 2024-03-20 (UTC): the same seconds as the tiles' routine, as text.
    const std::int64_t t = 1710936000; // 12:00 UTC
    // The -5 starting values show that both calls really write a status.
    int nStatus = -5, nTileStatus = -5;
    std::string str;
    // Returns the event's seconds of day and writes its text and status. It must agree with the
    // seconds that GetSunEventSeconds gives the tiles for the same place and instant.
    const int s = CTerravaneWnd::GetSunriseString(&t, true, &str, &nStatus, 51.5, -0.12);
    EXPECT_EQ(s, GetSunEventSeconds(true, t, true, 51.5, -0.12, &nTileStatus));
    EXPECT_EQ(nStatus, SUN_EVENT);
    EXPECT_EQ(nTileStatus, SUN_EVENT);
    char sz[16];
    std::snprintf(sz, sizeof sz, "%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
    EXPECT_EQ(str, sz);
    // At London near the March equinox, sunrise falls close to 06:00 UTC.
    EXPECT_GT(s, Hms(5, 50, 0));
    EXPECT_LT(s, Hms(6, 10, 0));
    // Polar night at Longyearbyen in December, polar day in June.
    const std::int64_t tDec = 1702987200, tJun = 1718884800;
    // Longyearbyen in December has no sunset, so the status is SUN_ALWAYS_DOWN and the text is the
    // hash form.
    CTerravaneWnd::GetSunsetString(&tDec, true, &str, &nStatus, 78.2, 15.6);
    EXPECT_EQ(nStatus, SUN_ALWAYS_DOWN);
    EXPECT_EQ(str, "##:##:##");
    CTerravaneWnd::GetSunriseString(&tJun, true, &str, &nStatus, 78.2, 15.6);
    EXPECT_EQ(nStatus, SUN_ALWAYS_UP);
    EXPECT_EQ(str, "  :  :  ");
}

TEST(SunrisePanel, FontSizesFollowTheZoom)
{
    float fTime = 0.f, fLabel = 0.f;
    // The time size is 39 and the label size 15, both times a factor that grows with the zoom. The
    // bounds show in the cases: 33 gives 1.58, 250 gives 2.25 and -3 gives 1.25.
    CSunrisePanel::CalcSizes(1000.f, 33, fTime, fLabel);
    EXPECT_NEAR(fTime, 39.f * 1.58f, 1e-3);
    EXPECT_NEAR(fLabel, 15.f * 1.58f, 1e-3);
    CSunrisePanel::CalcSizes(1000.f, 250, fTime, fLabel);
    EXPECT_NEAR(fTime, 39.f * 2.25f, 1e-3);
    CSunrisePanel::CalcSizes(1000.f, -3, fTime, fLabel);
    EXPECT_NEAR(fTime, 39.f * 1.25f, 1e-3);
}

// Pins the host's clock to 12:00 UTC on 2024-03-20, so each render draws the same instant.
class CFixedClock : public IMapWndHost {
public:
    std::int64_t m_tNow = 1710936000;
    std::int64_t GetCurrentTime() const override { return m_tNow; }
};

TEST(SunrisePanel, DrawsInEachStyleAndPlace)
{
    COptions o;
    o.SetDefaults(true);
    o.m_home.dLat = 51.5;
    o.m_home.dLon = -0.12;
    o.m_standard.bSunrise = true;
    o.m_time.bUTC = true;
    o.m_sunrise.nZoom = 30;
    CAppearanceSettings ap;
    CFixedClock host;
    CTerravaneWnd wnd(o, &host);
    wnd.m_pAppearance = &ap;
    maptest::UseImages(wnd, std::getenv("TV_BIN_DIR"));
    CSunrisePanel panel;
    wnd.SetFrameLayer(EFrameLayer::SunrisePanel,
                      [&panel](CTerravaneWnd& w, gfx::CRenderTarget&, gfx::CRenderTarget& rt) { panel.Draw(w, rt); });
    // Each of the three styles is drawn at both positions, six paints in all, with the same
    // options object the window reads.
    for (int nStyle : {AppearanceStyleSolid, AppearanceStyleOutline, AppearanceStyleShadow}) {
        for (int nPosition : {1, 5}) {
            ap.m_sunrise.eStyle = nStyle;
            o.m_sunrise.nPosition = nPosition;
            gfx::CBitmap bmp = gfx::CBitmap::Create(1200, 620);
            gfx::CRenderTarget rt(bmp);
            rt.BeginDraw();
            wnd.OnDraw2D(rt);
            rt.EndDraw();
            const CSunrisePanelBox& box = panel.GetBox();
            ASSERT_GT(box.fWidth, 50.f);
            EXPECT_GE(box.fLeft, wnd.m_rcView.left);
            EXPECT_LE(box.fLeft + box.fWidth, wnd.m_rcView.right);
            // Position 5 puts the panel's top in the lower half of the view, and position 1 within
            // its top quarter.
            if (nPosition == 5)
                EXPECT_GT(box.fTop, wnd.m_rcView.top + wnd.m_rcView.Height() / 2);
            else
                EXPECT_LT(box.fTop, wnd.m_rcView.top + wnd.m_rcView.Height() / 4);
            // m_time.bUTC is on, so the drawn rise time ends in 'z'.
            EXPECT_EQ(panel.GetTexts().strRiseTime.back(), 'z');
            // The PNGs are kept for a person to look at; nothing reads them back.
            WriteFileAtomic(tvtest::OutputDir() /
                                ("sunrise_panel_" + std::to_string(nStyle) + "_" + std::to_string(nPosition) + ".png"),
                            gfx::EncodePng(bmp));
        }
    }
    // The texts are worked out once per drawing time.
    EXPECT_EQ(panel.GetTextBuilds(), 1);
}

} // namespace
