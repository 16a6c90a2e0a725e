// The polyline simplifier keeps exactly the points a plain Douglas-Peucker
// search keeps (the first of equally far points), whichever way it searches.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "platform/gfx/LineRaster.h"
#include "support/PixelPaths.h"

namespace {

using gfx::PointF;

// The search one point at a time, as written in the textbook.
std::vector<PointF> PlainSimplify(const std::vector<PointF>& in, float fTolerance)
{
    const size_t n = in.size();
    if (n < 3) return in;
    std::vector<bool> keep(n, false);
    keep[0] = keep[n - 1] = true;
    std::vector<std::pair<size_t, size_t>> stack{{0, n - 1}};
    while (!stack.empty()) {
        const auto [a, b] = stack.back();
        stack.pop_back();
        if (b <= a + 1) continue;
        const float dx = in[b].x - in[a].x, dy = in[b].y - in[a].y;
        const float len2 = dx * dx + dy * dy;
        float fMax = -1.0f;
        size_t iMax = a;
        for (size_t i = a + 1; i < b; ++i) {
            const float px = in[i].x - in[a].x, py = in[i].y - in[a].y;
            volatile float c = px * dy - py * dx; // no fused multiply-add
            const float d2 = len2 > 0.0f ? c * c / len2 : px * px + py * py;
            if (d2 > fMax) {
                fMax = d2;
                iMax = i;
            }
        }
        if (fMax > fTolerance * fTolerance) {
            keep[iMax] = true;
            stack.push_back({a, iMax});
            stack.push_back({iMax, b});
        }
    }
    std::vector<PointF> out;
    for (size_t i = 0; i < n; ++i)
        if (keep[i]) out.push_back(in[i]);
    return out;
}

// On every pixel path (the vector search and the plain loop).
void ExpectSame(const std::vector<PointF>& in, float fTolerance, const char* pszWhat)
{
    const std::vector<PointF> expected = PlainSimplify(in, fTolerance);
    tvtest::ForEachPixelPath([&](gfx::EPixelPath) {
        std::vector<PointF> out;
        gfx::SimplifyPolyline(in, fTolerance, out);
        ASSERT_EQ(out.size(), expected.size()) << pszWhat;
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i].x, expected[i].x) << pszWhat << " point " << i;
            EXPECT_EQ(out[i].y, expected[i].y) << pszWhat << " point " << i;
        }
    });
}

} // namespace

TEST(SimplifyPolyline, KeepsThePointsAPlainSearchKeeps)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> step(-3.f, 3.f), where(0.f, 1000.f);
    for (int nCase = 0; nCase < 300; ++nCase) {
        const size_t n = 2 + static_cast<size_t>(rng() % 700);
        std::vector<PointF> pts;
        if (nCase % 3 == 0) {
            // A circle sampled finely, as a footprint's outline.
            const float r = 5.f + where(rng) * 0.3f, cx = where(rng), cy = where(rng);
            for (size_t i = 0; i < n; ++i) {
                const float t = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
                pts.push_back({cx + r * std::cos(t), cy + r * std::sin(t)});
            }
        } else {
            // A random walk, as a track with noise.
            PointF pt{where(rng), where(rng)};
            for (size_t i = 0; i < n; ++i) {
                pts.push_back(pt);
                pt = {pt.x + step(rng), pt.y + step(rng) * 0.2f};
            }
        }
        ExpectSame(pts, nCase % 2 ? 0.1f : 0.5f, "random");
    }
}

TEST(SimplifyPolyline, EquallyFarPointsAndAClosedRingKeepTheFirst)
{
    // Points on both sides of the chord at the same distance, many in a row
    // (every lane of a wide search holds one), on a ring whose ends meet
    // (a chord of no length), and all on the chord.
    std::vector<PointF> zigzag, ring, straight;
    for (int i = 0; i < 67; ++i) {
        zigzag.push_back({static_cast<float>(i), i == 0 || i == 66 ? 0.f : (i % 2 ? 2.f : -2.f)});
        straight.push_back({static_cast<float>(i) * 0.5f, 3.f});
    }
    for (int i = 0; i <= 40; ++i) {
        const float t = 6.2831853f * static_cast<float>(i % 40) / 40.f;
        ring.push_back({std::round(10.f * std::cos(t)), std::round(10.f * std::sin(t))});
    }
    for (const auto& [pts, psz] : {std::pair{zigzag, "zigzag"}, std::pair{ring, "ring"}, std::pair{straight, "straight"}})
        for (float fTolerance : {0.1f, 1.f, 2.5f})
            ExpectSame(pts, fTolerance, psz);
}
