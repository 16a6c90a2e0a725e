#include <gtest/gtest.h>

#include <cmath>

#include "mapwnd/Greylines.h"

namespace {

// A terminator that is a plain sine wave: easy to check.
float Wave(float fLon)
{
    return 40.0f * std::sin(fLon * static_cast<float>(M_PI) / 180.0f);
}

} // namespace

TEST(Greylines, TableOrderAndBoldRow)
{
    const int offsets[] = {0, -1800, -1200, -600, 600, 1200, 1800};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(kGreylineTable[i].nOffsetSeconds, offsets[i]);
        EXPECT_EQ(kGreylineTable[i].bBold, i == 0);
        EXPECT_TRUE(kGreylineTable[i].bDraw);
    }
}

TEST(Greylines, UnzoomedPointsFollowTheCentreLongitude)
{
    CViewport vp;
    const CMapRect rc{10, 20, 370, 200}; // 360 x 180: one column a degree
    std::vector<float> lat;
    std::vector<CGreylinePoint> pts;
    ASSERT_TRUE(CalcGreylinePoints(vp, rc, 0.0, Wave, lat, pts));
    ASSERT_EQ(pts.size(), 360u);
    // Column i is longitude i - 180; y = top + (90 - lat) * H / 180.
    EXPECT_FLOAT_EQ(pts[270].x, 280.0f);
    EXPECT_NEAR(pts[270].y, 20.0f + (90.0f - 40.0f), 1e-3);
    // Centred on 90 the middle column is longitude 90.
    ASSERT_TRUE(CalcGreylinePoints(vp, rc, 90.0, Wave, lat, pts));
    EXPECT_NEAR(lat[180], 40.0f, 1e-4);
    EXPECT_NEAR(pts[180].y, 70.0f, 1e-3);
    // Column 0 of a map centred on 90 is -90 (wrapped from -90 + 0).
    EXPECT_NEAR(lat[0], -40.0f, 1e-4);
}

TEST(Greylines, NothingForNarrowOrUncrossedViewports)
{
    CViewport vp;
    std::vector<float> lat;
    std::vector<CGreylinePoint> pts;
    EXPECT_FALSE(CalcGreylinePoints(vp, {0, 0, 99.9f, 50}, 0.0, Wave, lat, pts));
    EXPECT_FALSE(CalcGreylinePoints(vp, {0, 0, NAN, 50}, 0.0, Wave, lat, pts));
    // Zoomed on the Arctic: the wave never reaches 60 N.
    vp.m_nZoom = 400;
    vp.dZoom = 400;
    vp.dLatSpan = 45;
    vp.dLonSpan = 90;
    vp.dNorth = 90;
    vp.dSouth = 45;
    vp.dWest = -45;
    vp.dEast = 45;
    EXPECT_FALSE(CalcGreylinePoints(vp, {0, 0, 400, 200}, 0.0, Wave, lat, pts));
    EXPECT_TRUE(pts.empty());
    // Zoomed where it crosses: points above and below sit just off the view.
    vp.dNorth = 22.5;
    vp.dSouth = -22.5;
    ASSERT_TRUE(CalcGreylinePoints(vp, {0, 0, 400, 200}, 0.0, Wave, lat, pts));
    EXPECT_FLOAT_EQ(pts[0].y, 201.0f);     // -45: -28 deg, below
    EXPECT_FLOAT_EQ(pts[399].y, -1.0f);    // +45: +28 deg, above
    EXPECT_NEAR(pts[200].y, 100.0f, 1e-3); // 0: on the equator, mid-height
}

TEST(Greylines, SimplifiedLineStaysWithinTolerance)
{
    CViewport vp;
    std::vector<float> lat;
    std::vector<CGreylinePoint> pts, out;
    ASSERT_TRUE(CalcGreylinePoints(vp, {0, 0, 1000, 500}, 0.0, Wave, lat, pts));
    SimplifyPolyline(pts, 0.1f, out);
    ASSERT_GE(out.size(), 2u);
    EXPECT_LT(out.size(), pts.size() / 4);
    EXPECT_FLOAT_EQ(out.front().x, pts.front().x);
    EXPECT_FLOAT_EQ(out.back().x, pts.back().x);
    // Every dropped point lies within the tolerance of the kept segment over it.
    size_t k = 0;
    for (const CGreylinePoint& p : pts) {
        while (k + 1 < out.size() && out[k + 1].x < p.x)
            ++k;
        const CGreylinePoint& a = out[k];
        const CGreylinePoint& b = out[std::min(k + 1, out.size() - 1)];
        const float t = b.x > a.x ? (p.x - a.x) / (b.x - a.x) : 0.0f;
        EXPECT_NEAR(p.y, a.y + t * (b.y - a.y), 0.11f) << p.x;
    }
}
