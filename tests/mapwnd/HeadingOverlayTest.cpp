// The rotator's heading on the map: the beam's bearings, its great circles
// across the date line (unzoomed and zoomed over the 180th meridian, where
// the viewport has two segments), the arrowheads' spacing, the heading box
// beside the Moon panel, and the azimuthal beam, drawn for a person to see.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "core/AtomicFile.h"
#include "core/Options.h"
#include "mapwnd/HeadingOverlay.h"
#include "mapwnd/MoonPanel.h"
#include "mapwnd/TerravaneWnd.h"
#include "platform/gfx/Bitmap.h"
#include "support/TestSupport.h"
#include "tests/mapwnd/MapWndImages.h"

namespace {

TEST(HeadingOverlay, BeamEdgesWrapOnce)
{
    struct Case {
        int nHeading, nWidth;
        double dCentre, dFirst, dSecond;
    } cases[] = {{90, 30, 90, 105, 75}, {350, 30, 350, 5, 335}, {5, 30, 5, 20, 350}, {0, 0, 0, 0, 0}};
    for (const Case& c : cases) {
        const CBeamBearings b = BeamBearings(c.nHeading, c.nWidth);
        EXPECT_EQ(b.dCentre, c.dCentre);
        EXPECT_EQ(b.dFirstEdge, c.dFirst) << c.nHeading;
        EXPECT_EQ(b.dSecondEdge, c.dSecond) << c.nHeading;
    }
}

TEST(HeadingOverlay, ArrowsStandAtLeastSixtyPixelsApart)
{
    std::vector<gfx::PointF> pts;
    for (int i = 0; i <= 100; ++i)
        pts.push_back({i * 7.f, 100.f});
    const auto at = PathArrowIndexes(pts);
    ASSERT_FALSE(at.empty());
    float fLast = 0.f;
    for (size_t i : at) {
        EXPECT_GE(pts[i].x - fLast, 60.f);
        EXPECT_LE(i + 3, pts.size());
        fLast = pts[i].x;
    }
    EXPECT_TRUE(PathArrowIndexes({{0, 0}, {100, 0}}).empty());
}

class CRotatorHost : public IMapWndHost {
public:
    std::int64_t GetCurrentTime() const override { return 1893499200; }
    bool HasMainFrame() const override { return true; }
    bool IsRotatorConnected() const override { return true; }
    int GetRotatorHeading() const override { return m_nHeading; }
    int GetBeamWidth() const override { return 40; }
    int m_nHeading = 80;
};

class HeadingMap : public ::testing::Test {
protected:
    COptions m_options;
    CRotatorHost m_host;
    std::unique_ptr<CTerravaneWnd> m_pWnd;

    void SetUp() override
    {
        m_options.SetDefaults(true);
        m_options.m_home.dLat = 40.0;
        m_options.m_home.dLon = 170.0;
        m_options.m_standard.centreLong = CMapCentre::Longitude(0);
        m_pWnd = std::make_unique<CTerravaneWnd>(m_options, &m_host);
        maptest::UseImages(*m_pWnd, std::getenv("TV_BIN_DIR"));
        InstallHeadingOverlay(*m_pWnd);
        InstallMoonPanel(*m_pWnd);
    }

    gfx::CBitmap Render(const std::string& strName)
    {
        gfx::CBitmap bmp = gfx::CBitmap::Create(1444, 724);
        gfx::CRenderTarget rt(bmp);
        rt.BeginDraw();
        m_pWnd->OnDraw2D(rt);
        rt.EndDraw();
        WriteFileAtomic(tvtest::OutputDir() / strName, gfx::EncodePng(bmp));
        return bmp;
    }

    // Every run is continuous (no step of half the width or more) and the
    // runs together hold points on both sides of the map.
    void ExpectRunsAcrossTheMap(const std::vector<std::vector<gfx::PointF>>& runs, const std::string& strCase)
    {
        ASSERT_GE(runs.size(), 2u) << strCase;
        float fMin = 1e9f, fMax = -1e9f;
        for (const auto& run : runs) {
            ASSERT_GE(run.size(), 2u) << strCase;
            for (size_t i = 1; i < run.size(); ++i)
                EXPECT_LT(std::fabs(run[i].x - run[i - 1].x), 1444.f / 2) << strCase;
            for (const auto& p : run) {
                fMin = std::min(fMin, p.x);
                fMax = std::max(fMax, p.x);
                EXPECT_GE(p.x, m_pWnd->m_rcMap.left - 0.5f) << strCase;
                EXPECT_LE(p.x, m_pWnd->m_rcMap.right + 0.5f) << strCase;
            }
        }
        EXPECT_LT(fMin, 1444.f / 4) << strCase;
        EXPECT_GT(fMax, 1444.f * 3 / 4) << strCase;
    }
};

TEST_F(HeadingMap, BeamCrossesTheDateLineUnzoomed)
{
    Render("heading_beam.png");
    for (double dBearing : {60.0, 80.0, 100.0}) {
        const auto runs = HeadingGreatCircleRuns(*m_pWnd, 40.0, 170.0, dBearing, 20037.502059603936, 1444.f);
        ExpectRunsAcrossTheMap(runs, "bearing " + std::to_string(dBearing));
    }
}

TEST_F(HeadingMap, ZoomedAcrossTheDateLineTheBeamUsesBothSegments)
{
    m_options.m_standard.nZoom = 200;
    m_options.m_standard.centreLong = CMapCentre::Longitude(170);
    Render("heading_beam_zoomed.png");
    ASSERT_EQ(m_pWnd->m_viewport.nSegments, 2);
    const auto runs = HeadingGreatCircleRuns(*m_pWnd, 40.0, 170.0, 80.0, 20037.502059603936, 1444.f);
    ASSERT_FALSE(runs.empty());
    // The line leaves home (170 E) eastwards into the segment west of the
    // date line's other side: points right of the middle exist and map back
    // to longitudes east of 180.
    float fMax = 0.f;
    for (const auto& run : runs)
        for (const auto& p : run)
            fMax = std::max(fMax, p.x);
    float xHome = 0.f, yHome = 0.f;
    ASSERT_TRUE(m_pWnd->MapPoint(170.0, 40.0, false, xHome, yHome));
    float xEast = 0.f, yEast = 0.f;
    ASSERT_TRUE(m_pWnd->MapPoint(-170.0, 38.0, false, xEast, yEast));
    EXPECT_GT(xEast, xHome);
    EXPECT_GT(fMax, xEast) << "the beam reaches the second segment";
}

TEST_F(HeadingMap, HeadingBoxStandsRightOfTheMoonPanel)
{
    m_options.m_standard.bMoon = true;
    m_options.m_moon.nPosition = 0;
    Render("heading_box.png");
    ASSERT_GT(m_pWnd->m_rcMoonPanel.right, 0.f);
    // The box follows the panel: drawn after it in the same frame.
    CHeadingOverlay overlay;
    gfx::CBitmap bmp = gfx::CBitmap::Create(1444, 724);
    gfx::CRenderTarget rt(bmp);
    rt.BeginDraw();
    overlay.DrawHeadingBox(*m_pWnd, rt, 80);
    rt.EndDraw();
    EXPECT_GE(overlay.m_rcBox.left, m_pWnd->m_rcMoonPanel.right);
    EXPECT_GT(overlay.m_rcBox.right - overlay.m_rcBox.left, 20.f);
    // A frame without the Moon panel: no panel was placed before the box.
    m_options.m_standard.bMoon = false;
    m_pWnd->m_aPanelPlaces.clear();
    rt.BeginDraw();
    overlay.DrawHeadingBox(*m_pWnd, rt, 80);
    rt.EndDraw();
    EXPECT_LT(overlay.m_rcBox.left, m_pWnd->m_rcMoonPanel.right);
}

TEST_F(HeadingMap, AzimuthalBeamIsDrawn)
{
    m_options.m_map.nProjection = 1;
    Render("heading_azimuthal.png");
}

} // namespace
