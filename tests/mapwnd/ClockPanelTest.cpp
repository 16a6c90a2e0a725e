// The clock panel: the conversion through a stored time-zone record (both
// hemispheres, both edges of daylight saving), the row texts of the single,
// UTC and dual clocks with date, seconds, captions and the time offset, and
// the panel drawn in every style with the default font and a segment font.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Appearance.h"
#include "core/AtomicFile.h"
#include "core/Options.h"
#include "core/OptionsTimeZone.h"
#include "mapwnd/ClockPanel.h"
#include "mapwnd/PrivateFonts.h"
#include "mapwnd/TerravaneWnd.h"
#include "platform/gfx/Bitmap.h"
#include "support/TestSupport.h"
#include "tests/mapwnd/MapWndImages.h"

namespace {

void SetName(char16_t* p, const char* psz)
{
    for (int i = 0; *psz && i < 31; ++i)
        p[i] = static_cast<char16_t>(*psz++);
}

// Central Europe: UTC+1, summer time from the last Sunday of March 02:00 to
// the last Sunday of October 03:00.
TIME_ZONE_INFORMATION CentralEurope()
{
    TIME_ZONE_INFORMATION tzi;
    tzi.Bias = -60;
    tzi.DaylightBias = -60;
    SetName(tzi.StandardName, "W. Europe Standard Time");
    SetName(tzi.DaylightName, "W. Europe Daylight Time");
    tzi.DaylightDate = {0, 3, 0, 5, 2, 0, 0, 0};
    tzi.StandardDate = {0, 10, 0, 5, 3, 0, 0, 0};
    return tzi;
}

// Eastern Australia: UTC+10, summer time from the first Sunday of October
// 02:00 to the first Sunday of April 03:00.
TIME_ZONE_INFORMATION EasternAustralia()
{
    TIME_ZONE_INFORMATION tzi;
    tzi.Bias = -600;
    tzi.DaylightBias = -60;
    tzi.DaylightDate = {0, 10, 0, 1, 2, 0, 0, 0};
    tzi.StandardDate = {0, 4, 0, 1, 3, 0, 0, 0};
    return tzi;
}

struct SConvertCase {
    std::int64_t tUtc;
    int nBias;
};

TEST(ClockPanel, ConvertsThroughTheStoredZoneRecord)
{
    const TIME_ZONE_INFORMATION cet = CentralEurope();
    const SConvertCase aCet[] = {
        {1711846799, -60},  // 2024-03-31 00:59:59 UTC, 01:59:59 standard time
        {1711846800, -120}, // 01:00:00 UTC: 03:00 summer time
        {1729990799, -120}, // 2024-10-27 00:59:59 UTC, 02:59:59 summer time
        {1729990800, -60},  // 01:00:00 UTC: 02:00 standard time again
        {1704067200, -60},  // 2024-01-01
    };
    for (const SConvertCase& c : aCet) {
        std::int64_t tLocal = 0;
        int nBias = 0;
        ASSERT_TRUE(ConvertWithTimeZone(cet, c.tUtc, &tLocal, &nBias)) << c.tUtc;
        EXPECT_EQ(nBias, c.nBias) << c.tUtc;
        EXPECT_EQ(tLocal, c.tUtc - c.nBias * 60) << c.tUtc;
    }
    const TIME_ZONE_INFORMATION aus = EasternAustralia();
    int nBias = 0;
    ASSERT_TRUE(ConvertWithTimeZone(aus, 1704067200, nullptr, &nBias)); // January: summer
    EXPECT_EQ(nBias, -660);
    ASSERT_TRUE(ConvertWithTimeZone(aus, 1719792000, nullptr, &nBias)); // July: standard
    EXPECT_EQ(nBias, -600);
    // A record without rules is fixed; one with an impossible rule converts nothing.
    TIME_ZONE_INFORMATION fixed;
    fixed.Bias = 300;
    ASSERT_TRUE(ConvertWithTimeZone(fixed, 1719792000, nullptr, &nBias));
    EXPECT_EQ(nBias, 300);
    TIME_ZONE_INFORMATION broken = cet;
    broken.DaylightDate.wDay = 9;
    EXPECT_FALSE(ConvertWithTimeZone(broken, 1719792000, nullptr, &nBias));
}

COptions ClockOptions()
{
    COptions o;
    o.SetDefaults(true);
    o.m_standard.bClock = true;
    o.m_standard.nClockZoom = 100;
    o.m_clock.font.bDefault = true;
    o.m_timezone.bEnable = true;
    o.m_timezone.tzi = CentralEurope();
    return o;
}

constexpr std::int64_t kT = 1719837296; // 2024-07-01 12:34:56 UTC (Monday)

TEST(ClockPanel, RowTexts)
{
    COptions o = ClockOptions();
    // Dual clock with the date: the zone's name over the local time, "UTC"
    // over UTC, the dates below.
    o.m_time.bDual = true;
    o.m_time.bDate = true;
    auto rows = ComputeClockRows(kT, o, false, false);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].strCaption, "W. Europe Daylight Time");
    EXPECT_EQ(rows[0].strTime, "14:34");
    EXPECT_EQ(rows[0].strSeconds, ":56");
    EXPECT_EQ(rows[0].strDate, "01-Jul-2024  Monday");
    EXPECT_TRUE(rows[1].bUTC);
    EXPECT_EQ(rows[1].strCaption, "UTC");
    EXPECT_EQ(rows[1].strTime, "12:34");
    // UTC alone, no seconds: one row.
    o.m_time.bDual = false;
    o.m_time.bUTC = true;
    o.m_time.bNoSeconds = true;
    rows = ComputeClockRows(kT, o, false, false);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].bUTC);
    EXPECT_EQ(rows[0].strSeconds, "");
    // A chosen font shows the time as one text.
    o.m_time.bNoSeconds = false;
    rows = ComputeClockRows(kT, o, false, true);
    EXPECT_EQ(rows[0].strTime, "12:34:56");
    // With the time offset the local clock shows the computer's own local
    // time, without a zone name, even with a zone record set.
    o.m_time.bUTC = false;
    setenv("TZ", "America/New_York", 1);
    tzset();
    rows = ComputeClockRows(kT, o, true, false);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].strTime, "08:34");
    EXPECT_EQ(rows[0].strCaption, "");
    unsetenv("TZ");
    tzset();
}

class CFixedClock : public IMapWndHost {
public:
    std::int64_t m_tNow = kT;
    std::int64_t GetCurrentTime() const override { return m_tNow; }
};

TEST(ClockPanel, DrawsEveryStyleWithTheDefaultAndASegmentFont)
{
    const char* pszBin = std::getenv("TV_BIN_DIR");
    LoadPrivateFonts(pszBin ? std::filesystem::path(pszBin) / "Fonts" : std::filesystem::path());
    COptions o = ClockOptions();
    o.m_time.bDual = true;
    o.m_time.bDate = true;
    CAppearanceSettings ap;
    CFixedClock host;
    CTerravaneWnd wnd(o, &host);
    wnd.m_pAppearance = &ap;
    maptest::UseImages(wnd, pszBin ? pszBin : "");
    CClockPanel panel;
    wnd.SetFrameLayer(EFrameLayer::Clock,
                      [&panel](CTerravaneWnd& w, gfx::CRenderTarget&, gfx::CRenderTarget& rt) { panel.Draw(w, rt); });
    auto paint = [&](const std::string& strName) {
        gfx::CBitmap bmp = gfx::CBitmap::Create(1400, 740);
        gfx::CRenderTarget rt(bmp);
        rt.BeginDraw();
        wnd.OnDraw2D(rt);
        rt.EndDraw();
        if (!strName.empty()) WriteFileAtomic(tvtest::OutputDir() / (strName + ".png"), gfx::EncodePng(bmp));
    };
    for (int nStyle : {AppearanceStyle3D, AppearanceStyleOutline, AppearanceStyleSolid, AppearanceStyleShadow}) {
        for (bool bSegment : {false, true}) {
            ap.m_clock.eStyle = nStyle;
            o.m_clock.font.bDefault = !bSegment;
            o.m_clock.font.strName = bSegment ? "DSEG7 Classic" : "";
            o.m_clock.font.bMask = bSegment;
            paint("clock_" + std::to_string(nStyle) + (bSegment ? "_dseg7" : "_default"));
            const CMapRect rc = panel.GetBounds();
            ASSERT_GT(rc.Width(), 100.f) << nStyle;
            // Centred at the bottom of the visible map.
            EXPECT_NEAR((rc.left + rc.right) / 2.f, (wnd.m_rcView.left + wnd.m_rcView.right) / 2.f, 2.f);
            EXPECT_GT(rc.top, wnd.m_rcView.top + wnd.m_rcView.Height() / 2.f);
        }
    }
    // The segment font is sized 1.0, the others 1.4.
    o.m_clock.font.bDefault = false;
    paint("");
    const float fSegment = panel.GetTimeFontSize();
    o.m_clock.font.bDefault = true;
    paint("");
    EXPECT_NEAR(panel.GetTimeFontSize() / fSegment, 1.4f, 0.05f);

    // Without seconds the default panel is narrower; the same key rebuilds nothing.
    o.m_time.bDual = false;
    paint("");
    const float fWide = panel.GetBounds().Width();
    o.m_time.bNoSeconds = true;
    paint("");
    EXPECT_LT(panel.GetBounds().Width(), fWide);
    const int nRebuilds = panel.GetRebuilds();
    host.m_tNow += 1;
    paint("");
    EXPECT_EQ(panel.GetRebuilds(), nRebuilds);
}

} // namespace

namespace {

// A host that counts what the tick asks to repaint.
class CRecordingHost : public IMapWndHost {
public:
    std::int64_t m_tNow = kT;
    int m_nWhole = 0, m_nParts = 0;
    CMapRect m_rcLast;
    std::int64_t GetCurrentTime() const override { return m_tNow; }
    void Invalidate(bool) override { ++m_nWhole; }
    void InvalidateRect(float l, float t, float r, float b) override
    {
        ++m_nParts;
        m_rcLast = {l, t, r, b};
    }
};

// The display tick repaints the whole map only when a minute begins or a
// time-driven layer needs it, just the clock for a new second, and nothing
// when nothing on screen changes.
TEST(ClockPanel, TheTickRepaintsOnlyWhatChanged)
{
    COptions o = ClockOptions();
    o.m_standard.bGreyline = false;
    o.m_stations.bEnable = false;
    o.m_standard.bTimezones = false;
    o.m_standard.bSubLunar = false;
    o.m_standard.bSubSolar = false;
    o.m_moon.bFootprint = false;
    o.m_standard.centreLong = CMapCentre::Longitude(0);
    CRecordingHost host;
    host.m_tNow = kT - 56 + 10; // 12:34:10
    CTerravaneWnd wnd(o, &host);
    maptest::UseImages(wnd, std::getenv("TV_BIN_DIR") ? std::getenv("TV_BIN_DIR") : "");
    InstallClockPanel(wnd);
    gfx::CBitmap bmp = gfx::CBitmap::Create(1400, 740);
    {
        gfx::CRenderTarget rt(bmp);
        rt.BeginDraw();
        wnd.OnDraw2D(rt);
        rt.EndDraw();
    }
    ASSERT_GT(wnd.m_rcClock.Width(), 0.f);
    wnd.UpdateDisplayTime(); // the first tick
    host.m_nWhole = host.m_nParts = 0;

    // Ten ticks within one second: nothing.
    for (int i = 0; i < 10; ++i)
        wnd.UpdateDisplayTime();
    EXPECT_EQ(host.m_nWhole + host.m_nParts, 0);
    // A new second with seconds shown: the clock's seconds only (the 3D
    // panel draws them apart from the rest of their row).
    ++host.m_tNow;
    wnd.UpdateDisplayTime();
    EXPECT_EQ(host.m_nParts, 1);
    EXPECT_EQ(host.m_nWhole, 0);
    ASSERT_EQ(wnd.m_arcClockSeconds.size(), 1u);
    EXPECT_EQ(host.m_rcLast, wnd.m_arcClockSeconds[0]);
    EXPECT_LT(host.m_rcLast.Width(), wnd.m_rcClock.Width() / 2.f);
    EXPECT_GE(host.m_rcLast.left, wnd.m_rcClock.left);
    // Without seconds: nothing until the minute changes, then the whole map.
    o.m_time.bNoSeconds = true;
    host.m_nParts = 0;
    for (int s = 12; s < 60; ++s) {
        ++host.m_tNow;
        wnd.UpdateDisplayTime();
    }
    EXPECT_EQ(host.m_nParts + host.m_nWhole, 0);
    ++host.m_tNow; // 12:35:00
    wnd.UpdateDisplayTime();
    EXPECT_EQ(host.m_nWhole, 1);
    // A layer that moves every second repaints the whole map every second.
    o.m_standard.bMoon = true;
    ++host.m_tNow;
    wnd.UpdateDisplayTime();
    EXPECT_EQ(host.m_nWhole, 2);
    o.m_standard.bMoon = false;
    // A map centred on the Sun: the whole map only once the centre has
    // moved a quarter of a pixel (or the picture's whole-pixel shift
    // changed) since the picture last drew it; the clock in between.
    o.m_standard.centreLong = ECentreMode::SubSolar;
    const auto paint = [&] {
        gfx::CRenderTarget rt(bmp);
        rt.BeginDraw();
        wnd.OnDraw2D(rt);
        rt.EndDraw();
    };
    paint();
    host.m_nWhole = 0;
    int nSeconds = 0;
    while (host.m_nWhole == 0 && nSeconds < 120) {
        ++host.m_tNow;
        ++nSeconds;
        wnd.UpdateDisplayTime();
    }
    // 0.25 degrees a minute: 0.016 pixels a second at 1400 pixels.
    EXPECT_GE(nSeconds, 2);
    EXPECT_LE(nSeconds, 16);
    paint();
    ++host.m_tNow;
    wnd.UpdateDisplayTime();
    EXPECT_EQ(host.m_nWhole, 1) << "drawn again: the next second repaints the clock only";
    // Centred on the Moon: every second, as before.
    o.m_standard.centreLong = ECentreMode::Moon;
    ++host.m_tNow;
    wnd.UpdateDisplayTime();
    EXPECT_EQ(host.m_nWhole, 2);
    o.m_standard.centreLong = CMapCentre::Longitude(0);
    // The azimuthal map is never repainted by the tick.
    o.m_map.nProjection = 1;
    ++host.m_tNow;
    wnd.UpdateDisplayTime();
    EXPECT_EQ(host.m_nWhole, 2);
}

// A new second repaints only the seconds' area, drawn from lit pictures kept
// by text: the picture is the one a new map window paints whole, for the
// first visit of a second and for a later one, in both clocks of the dual
// panel.
TEST(ClockPanel, ASecondsRepaintFromKeptPicturesMatchesAWholePaint)
{
    const char* pszBin = std::getenv("TV_BIN_DIR");
    COptions o = ClockOptions();
    o.m_time.bDual = true;
    o.m_standard.bGreyline = false;
    o.m_stations.bEnable = false;
    o.m_standard.bTimezones = false;
    o.m_standard.centreLong = CMapCentre::Longitude(0);
    auto paint = [](CTerravaneWnd& wnd, gfx::CBitmap& bmp, const std::vector<CMapRect>& arcClip) {
        gfx::CRenderTarget rt(bmp);
        rt.BeginDraw();
        for (const CMapRect& rc : arcClip) {
            // Whole pixels, as a window's update region has them.
            rt.PushAxisAlignedClip(
                {std::floor(rc.left), std::floor(rc.top), std::ceil(rc.right), std::ceil(rc.bottom)});
            wnd.OnDraw2D(rt);
            rt.PopAxisAlignedClip();
        }
        if (arcClip.empty()) wnd.OnDraw2D(rt);
        rt.EndDraw();
    };
    CRecordingHost host;
    host.m_tNow = kT - 56 + 10; // 12:34:10
    CTerravaneWnd wnd(o, &host);
    maptest::UseImages(wnd, pszBin ? pszBin : "");
    InstallClockPanel(wnd);
    gfx::CBitmap bmp = gfx::CBitmap::Create(1400, 740);
    paint(wnd, bmp, {});
    wnd.UpdateDisplayTime();
    for (const int nSecond : {11, 12, 11}) {
        host.m_tNow = kT - 56 + nSecond;
        host.m_nWhole = host.m_nParts = 0;
        wnd.UpdateDisplayTime();
        ASSERT_EQ(host.m_nWhole, 0);
        ASSERT_EQ(host.m_nParts, 2) << "one area per clock";
        paint(wnd, bmp, wnd.m_arcClockSeconds);

        CTerravaneWnd fresh(o, &host);
        maptest::UseImages(fresh, pszBin ? pszBin : "");
        InstallClockPanel(fresh);
        gfx::CBitmap whole = gfx::CBitmap::Create(1400, 740);
        paint(fresh, whole, {});
        const gfx::BitmapDifference diff = gfx::CompareBitmaps(bmp, whole, 0);
        EXPECT_TRUE(diff.bSameSize);
        EXPECT_EQ(diff.nPixelsOverTolerance, 0u)
            << "second " << nSecond << ", largest difference " << diff.nMaxChannelDiff;
    }
}

} // namespace
