// The thin-line raster: the pixels of one-pixel aliased lines, the clip, and
// that a line far beyond the clip costs nothing and marks nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <vector>

#include "platform/gfx/ThinLineRaster.h"

namespace {

using Pixels = std::vector<std::uint32_t>;
constexpr std::uint32_t kW = 20;

std::uint32_t At(int x, int y)
{
    return static_cast<std::uint32_t>(y) * kW + static_cast<std::uint32_t>(x);
}

Pixels Line(double x0, double y0, double x1, double y1, int nLeft = 0, int nTop = 0, int nRight = 20, int nBottom = 10)
{
    gfx::CThinLineRaster raster(kW, nLeft, nTop, nRight, nBottom);
    Pixels a;
    raster.MoveTo(x0, y0, a);
    raster.LineTo(x1, y1, a);
    return a;
}

// The same walk without any clipping shortcut: every step tested.
Pixels Reference(double x0, double y0, double x1, double y1, int nLeft, int nTop, int nRight, int nBottom)
{
    Pixels a;
    auto mark = [&](double x, double y) {
        if (!(x >= nLeft && x < nRight && y >= nTop && y < nBottom)) return;
        const std::uint32_t n = At(static_cast<int>(x), static_cast<int>(y));
        if (a.empty() || a.back() != n) a.push_back(n);
    };
    mark(x0, y0);
    const double dx = x1 - x0, dy = y1 - y0;
    const int nSteps = static_cast<int>(std::max(std::fabs(dx), std::fabs(dy))) + 1;
    for (int s = 1; s < nSteps; ++s)
        mark(x0 + dx / nSteps * s, y0 + dy / nSteps * s);
    mark(x1, y1);
    return a;
}

TEST(ThinLineRaster, LinesInEachDirectionCoverTouchingPixels)
{
    struct Case {
        double x0, y0, x1, y1;
        Pixels expected;
    };
    const Case aCases[] = {
        {1.5, 2.5, 5.5, 2.5, {At(1, 2), At(2, 2), At(3, 2), At(4, 2), At(5, 2)}}, // east
        {5.5, 2.5, 1.5, 2.5, {At(5, 2), At(4, 2), At(3, 2), At(2, 2), At(1, 2)}}, // west
        {3.5, 1.5, 3.5, 4.5, {At(3, 1), At(3, 2), At(3, 3), At(3, 4)}},           // south
        {0.5, 0.5, 3.5, 3.5, {At(0, 0), At(1, 1), At(2, 2), At(3, 3)}},           // diagonal
        {0.5, 0.5, 4.5, 2.5, {At(0, 0), At(1, 0), At(2, 1), At(3, 2), At(4, 2)}}, // shallow
        {2.2, 3.7, 2.4, 3.9, {At(2, 3)}},                                         // within one pixel
    };
    for (const Case& c : aCases)
        EXPECT_EQ(Line(c.x0, c.y0, c.x1, c.y1), c.expected) << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
}

TEST(ThinLineRaster, APolylineContinuesFromItsLastPointAndMoveToBreaksIt)
{
    gfx::CThinLineRaster raster(kW, 0, 0, 20, 10);
    Pixels a;
    raster.MoveTo(0.5, 0.5, a);
    raster.LineTo(2.5, 0.5, a);
    raster.LineTo(2.5, 2.5, a);
    raster.MoveTo(10.5, 5.5, a);
    raster.LineTo(11.5, 5.5, a);
    EXPECT_EQ(a, (Pixels{At(0, 0), At(1, 0), At(2, 0), At(2, 1), At(2, 2), At(10, 5), At(11, 5)}));
}

TEST(ThinLineRaster, TheClipMatchesTestingEveryStep)
{
    // Lines from far outside across the clip, along it, and wholly beyond
    // it, against a clip away from the buffer's corner.
    const double aEnds[][4] = {{-1e6, 3.3, 1e6, 6.6},    {2.5, -5e5, 7.5, 5e5},  {-30, -30, 50, 50},
                               {-10, 3.0, 30, 3.0},      {1e7, 1e7, -1e7, -1e7}, {-50, 0.5, -10, 9.5},
                               {3.999, 2.0, 3.999, 8.0}, {16.0, 1.0, 16.0, 8.0}, {0, 0, 19.99, 9.99}};
    for (const auto& e : aEnds) {
        const Pixels a = Line(e[0], e[1], e[2], e[3], 4, 2, 16, 8);
        EXPECT_EQ(a, Reference(e[0], e[1], e[2], e[3], 4, 2, 16, 8))
            << e[0] << "," << e[1] << " -> " << e[2] << "," << e[3];
        for (const std::uint32_t n : a) {
            EXPECT_GE(n % kW, 4u);
            EXPECT_LT(n % kW, 16u);
            EXPECT_GE(n / kW, 2u);
            EXPECT_LT(n / kW, 8u);
        }
    }
    // A line of a billion pixels beyond the clip marks nothing (and returns
    // at once: it is not walked).
    EXPECT_TRUE(Line(-1e9, 50, 1e9, 60).empty());
}

// A walk split into bands of rows, one raster per band, appends each pixel
// as often as one walk over all rows does, even where a polyline leaves a
// band and comes back to the same pixel.
TEST(ThinLineRaster, BandsOfRowsCountEachPixelAsTheWholeWalk)
{
    const double aPoints[][2] = {{2.5, 4.5}, {2.5, 5.5},  {2.5, 4.5}, {9.7, 4.2},  {9.7, 5.1},
                                 {9.2, 4.9}, {18.5, 9.5}, {1.5, 0.5}, {-30, 4.99}, {40, 5.01}};
    auto walk = [&](int nTop, int nBottom) {
        gfx::CThinLineRaster raster(kW, 0, nTop, 20, nBottom);
        Pixels a;
        raster.MoveTo(aPoints[0][0], aPoints[0][1], a);
        for (const auto& p : aPoints)
            raster.LineTo(p[0], p[1], a);
        return std::multiset<std::uint32_t>(a.begin(), a.end());
    };
    const std::multiset<std::uint32_t> whole = walk(0, 10);
    for (const int nSplit : {1, 4, 5, 6, 9}) {
        std::multiset<std::uint32_t> bands = walk(0, nSplit);
        bands.merge(walk(nSplit, 10));
        EXPECT_EQ(bands, whole) << nSplit;
    }
    EXPECT_GE(whole.count(At(2, 4)), 2u); // left and come back to
}

TEST(ThinLineRaster, NonFinitePointsMarkNothingAndBreakTheLine)
{
    const double dNaN = std::numeric_limits<double>::quiet_NaN();
    gfx::CThinLineRaster raster(kW, 0, 0, 20, 10);
    Pixels a;
    raster.MoveTo(1.5, 1.5, a);
    raster.LineTo(dNaN, 1.5, a);
    raster.LineTo(3.5, 1.5, a); // starts afresh: nothing between 1 and 3
    raster.LineTo(std::numeric_limits<double>::infinity(), 1.5, a);
    EXPECT_EQ(a, (Pixels{At(1, 1), At(3, 1)}));
}

} // namespace
