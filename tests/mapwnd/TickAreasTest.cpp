// The display tick with the Moon panel, a tracked satellite and the DX-spot
// layer on: the areas it names for a new second, repainted over the last
// picture, give the picture a new map window paints whole for that second.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "astro/SatelliteDefnList.h"
#include "core/AtomicFile.h"
#include "core/Options.h"
#include "mapwnd/ClockPanel.h"
#include "mapwnd/DXSpotLayer.h"
#include "mapwnd/MoonPanel.h"
#include "mapwnd/SatelliteLayer.h"
#include "mapwnd/TerravaneWnd.h"
#include "platform/gfx/Bitmap.h"
#include "support/TestSupport.h"

namespace {

constexpr std::int64_t kT = 1151281500; // 2006-06-26 00:25 UTC, within the fixture's element sets
constexpr int W = 1400, H = 740;

// A host that keeps what the tick asks to repaint.
class CRecordingHost : public IMapWndHost {
public:
    std::int64_t m_tNow = kT;
    int m_nWhole = 0;
    std::vector<CMapRect> m_arc;
    std::int64_t GetCurrentTime() const override { return m_tNow; }
    void Invalidate(bool) override { ++m_nWhole; }
    void InvalidateRect(float l, float t, float r, float b) override { m_arc.push_back({l, t, r, b}); }
};

class TickAreasTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string data;
        ASSERT_TRUE(ReadFileBytes(tvtest::DataDir() / "satellites" / "fixture_omm.xml", data));
        ASSERT_TRUE(m_catalogue.ParseOmm(data, "Fixture"));
        SetTrackedSatellite(m_catalogue, m_main, 28057);
        m_saved = TheMapSatelliteSource();
        TheMapSatelliteSource() = {&m_catalogue, &m_main};

        m_options.SetDefaults(true);
        m_options.m_standard.bClock = true;
        m_options.m_standard.bGreyline = false;
        m_options.m_stations.bEnable = false;
        m_options.m_standard.bTimezones = false;
        m_options.m_standard.bSubLunar = false;
        m_options.m_standard.bSubSolar = false;
        m_options.m_moon.bFootprint = false;
        m_options.m_standard.centreLong = CMapCentre::Longitude(0);
        m_options.m_home.dLat = 51.5;
        m_options.m_home.dLon = -0.1;
        m_options.m_home.dAlt = 20.0;
        m_options.m_nDDEFormat = 0;
        m_options.m_standard.bMoon = true;
        m_options.m_standard.bSatellites = true;
        m_options.m_satellite.main.nNoradID = 28057;
        m_options.m_satellite.show.bIcon = true;
        m_options.m_satellite.show.bTitle = true;
        m_options.m_satellite.show.bStatus = true;
        m_options.m_satellite.show.bTrack = false;
        m_options.m_satellite.main.nPasses = 1;
        m_options.m_dxSpots.bEnable = true; // no feed: its status line
    }
    void TearDown() override { TheMapSatelliteSource() = m_saved; }

    std::unique_ptr<CTerravaneWnd> MakeWindow()
    {
        auto pWnd = std::make_unique<CTerravaneWnd>(m_options, &m_host);
        const char* pszBin = std::getenv("TV_BIN_DIR");
        pWnd->SetImageFolder(pszBin ? pszBin : "");
        InstallClockPanel(*pWnd);
        InstallMoonPanel(*pWnd);
        CSatelliteLayer::Install(*pWnd);
        CDXSpotLayer::Install(*pWnd);
        return pWnd;
    }

    // A paint within each area (whole pixels, as a window's update region
    // has them), or a whole one.
    static void Paint(CTerravaneWnd& wnd, gfx::CBitmap& bmp, const std::vector<CMapRect>& arcClip)
    {
        gfx::CRenderTarget rt(bmp);
        rt.BeginDraw();
        for (const CMapRect& rc : arcClip) {
            rt.PushAxisAlignedClip({std::floor(rc.left), std::floor(rc.top), std::ceil(rc.right), std::ceil(rc.bottom)});
            wnd.OnDraw2D(rt);
            rt.PopAxisAlignedClip();
        }
        if (arcClip.empty()) wnd.OnDraw2D(rt);
        rt.EndDraw();
    }

    CSatelliteDefnList m_catalogue;
    CSatelliteDefn m_main;
    CSatelliteSource m_saved;
    COptions m_options;
    CRecordingHost m_host;
};

} // namespace

// Seconds within one minute and between two recalculations, one of them
// after a jump (not with the track: the track of eleven seconds takes most of
// the map, so the whole is repainted): the areas only (what the satellite's picture changes, the
// Moon panel, the clock's seconds), and the picture equals a whole paint of a
// new window; with the satellite's track too, whose ends move.
TEST_F(TickAreasTest, AreasRepaintedOverTheLastPictureEqualAWholePaint)
{
    for (const bool bTrack : {false, true}) {
        m_options.m_satellite.show.bTrack = bTrack;
        m_host.m_tNow = kT + 5;
        auto pWnd = MakeWindow();
        gfx::CBitmap bmp = gfx::CBitmap::Create(W, H);
        Paint(*pWnd, bmp, {});
        ASSERT_GT(pWnd->m_rcMoonPanel.Width(), 0.f);
        pWnd->UpdateDisplayTime();
        for (const int nSecond : bTrack ? std::vector<int>{6, 7, 8} : std::vector<int>{6, 7, 8, 19}) {
            m_host.m_tNow = kT + nSecond;
            m_host.m_nWhole = 0;
            m_host.m_arc.clear();
            pWnd->UpdateDisplayTime();
            ASSERT_EQ(m_host.m_nWhole, 0) << "second " << nSecond << ", track " << bTrack;
            ASSERT_FALSE(m_host.m_arc.empty());
            float fArea = 0.f;
            for (const CMapRect& rc : m_host.m_arc)
                fArea += rc.Width() * rc.Height();
            if (!bTrack) EXPECT_LT(fArea, 0.25f * W * H) << "second " << nSecond;
            Paint(*pWnd, bmp, m_host.m_arc);

            auto pFresh = MakeWindow();
            gfx::CBitmap whole = gfx::CBitmap::Create(W, H);
            Paint(*pFresh, whole, {});
            const gfx::BitmapDifference diff = gfx::CompareBitmaps(bmp, whole, 0);
            EXPECT_TRUE(diff.bSameSize);
            EXPECT_EQ(diff.nPixelsOverTolerance, 0u)
                << "second " << nSecond << ", track " << bTrack << ", largest difference " << diff.nMaxChannelDiff;
        }
    }
}

// What the tick cannot bound repaints the whole map: the Moon's footprint,
// a recalculation that is due, a new minute.
TEST_F(TickAreasTest, WhatTheAreasCannotBoundRepaintsTheWholeMap)
{
    m_host.m_tNow = kT + 5;
    auto pWnd = MakeWindow();
    gfx::CBitmap bmp = gfx::CBitmap::Create(W, H);
    Paint(*pWnd, bmp, {});
    pWnd->UpdateDisplayTime();
    const auto tick = [&](int nSeconds) {
        m_host.m_tNow += nSeconds;
        m_host.m_nWhole = 0;
        m_host.m_arc.clear();
        pWnd->UpdateDisplayTime();
        return m_host.m_nWhole;
    };
    ASSERT_EQ(tick(1), 0);
    m_options.m_moon.bFootprint = true;
    EXPECT_EQ(tick(1), 1) << "the Moon's footprint";
    m_options.m_moon.bFootprint = false;
    EXPECT_EQ(tick(1), 0);
    EXPECT_EQ(tick(20), 1) << "a recalculation due";
    Paint(*pWnd, bmp, {});
    EXPECT_EQ(tick(1), 0);
    EXPECT_EQ(tick(60), 1) << "a new minute";
}
