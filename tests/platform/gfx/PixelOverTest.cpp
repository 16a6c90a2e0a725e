// The rows laid over (several pixels at a time on each path the processor
// has, the last few masked or one by one) against the inline pixel: the same
// pixels for every length, over clear, valid and invalid premultiplied
// pixels, and nothing written past a row. The path the kernels take and
// TERRAVANE_PIXEL_PATH.
#include "platform/gfx/PixelOver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "support/PixelPaths.h"

namespace {

using namespace gfx;

constexpr uint32_t kGuard = 0xA5A5A5A5u;

// A row of n pixels with a guard pixel each side: clear stretches, valid
// premultiplied colours and arbitrary values (which saturate).
std::vector<uint32_t> Row(std::mt19937& rng, int n)
{
    std::vector<uint32_t> row(static_cast<size_t>(n) + 2, kGuard);
    for (int x = 1; x <= n; ++x) {
        const uint32_t v = rng();
        switch (rng() % 4) {
        case 0:
            row[static_cast<size_t>(x)] = 0;
            break;
        case 1: {
            const uint32_t a = v >> 24;
            row[static_cast<size_t>(x)] = a << 24 | (((v >> 16) & 0xFFu) * a / 255u) << 16 |
                                          (((v >> 8) & 0xFFu) * a / 255u) << 8 | (v & 0xFFu) * a / 255u;
            break;
        }
        default:
            row[static_cast<size_t>(x)] = v;
        }
    }
    // Some rows clear for sixteen pixels and more, where the wide rows pass
    // over or store at once.
    if (n >= 20 && rng() % 2 == 0) std::fill(row.begin() + 2, row.begin() + 19, 0u);
    return row;
}

TEST(PixelOver, RowsEqualThePixelByPixelArithmetic)
{
    tvtest::ForEachPixelPath([](gfx::EPixelPath) {
        std::mt19937 rng(7);
        for (int n = 0; n <= 70; ++n) {
            for (int nTry = 0; nTry < 40; ++nTry) {
                SCOPED_TRACE(testing::Message() << "n " << n << " try " << nTry);
                const std::vector<uint32_t> dst = Row(rng, n), src = Row(rng, n);
                const uint32_t nColour = nTry % 5 == 0 ? 0u : src[static_cast<size_t>(n / 2) + 1] | 0x01000000u;

                std::vector<uint32_t> want = dst, got = dst;
                for (int x = 1; x <= n; ++x)
                    want[static_cast<size_t>(x)] = OverPixel(dst[static_cast<size_t>(x)], nColour);
                OverFillRow(got.data() + 1, nColour, n);
                ASSERT_EQ(want, got) << "fill";

                got = dst;
                for (int x = 1; x <= n; ++x)
                    want[static_cast<size_t>(x)] = OverPixel(dst[static_cast<size_t>(x)], src[static_cast<size_t>(x)]);
                OverPixelRow(got.data() + 1, src.data() + 1, n);
                ASSERT_EQ(want, got) << "row";

                // Laid nTimes; and so with room past the run (none to four more
                // pixels, which hold pixels that must stay as they are).
                const int nTimes = 1 + nTry % 3;
                std::vector<uint32_t> wantTimes = dst;
                for (int x = 1; x <= n; ++x)
                    for (int k = 0; k < nTimes; ++k)
                        wantTimes[static_cast<size_t>(x)] =
                            OverPixel(wantTimes[static_cast<size_t>(x)], src[static_cast<size_t>(x)]);
                got = dst;
                OverPixelRow(got.data() + 1, src.data() + 1, n, nTimes);
                ASSERT_EQ(wantTimes, got) << nTimes << " times";
                const int nRoom = n + nTry % 5; // from the run's first pixel on
                std::vector<uint32_t> dstRoom = dst, srcRoom = src;
                for (int k = 0; k < 4; ++k) {
                    dstRoom.push_back(rng());
                    srcRoom.push_back(rng() | 0xFF000000u);
                }
                std::vector<uint32_t> wantRoom = dstRoom;
                std::copy(wantTimes.begin(), wantTimes.end(), wantRoom.begin());
                got = dstRoom;
                OverPixelRowInRoom(got.data() + 1, srcRoom.data() + 1, n, nTimes, nRoom, static_cast<size_t>(nRoom));
                ASSERT_EQ(wantRoom, got) << nTimes << " times, room for " << nRoom;
            }
        }
    });
}

TEST(PixelOver, BlendPixelsLaysTheRectangleOnly)
{
    tvtest::ForEachPixelPath([](gfx::EPixelPath) {
        std::mt19937 rng(11);
        constexpr int W = 53, H = 9;
        std::vector<uint32_t> a, b;
        for (int y = 0; y < H; ++y) {
            const std::vector<uint32_t> ra = Row(rng, W), rb = Row(rng, W);
            a.insert(a.end(), ra.begin() + 1, ra.end() - 1);
            b.insert(b.end(), rb.begin() + 1, rb.end() - 1);
        }
        for (const PixelRect& rc :
             {PixelRect{0, 0, W, H}, PixelRect{3, 2, 40, 7}, PixelRect{-5, -1, 70, 20}, PixelRect{10, 3, 10, 8}}) {
            std::vector<uint32_t> want = a, got = a;
            for (int y = std::max(rc.top, 0); y < std::min(rc.bottom, H); ++y)
                for (int x = std::max(rc.left, 0); x < std::min(rc.right, W); ++x)
                    want[static_cast<size_t>(y * W + x)] =
                        OverPixel(a[static_cast<size_t>(y * W + x)], b[static_cast<size_t>(y * W + x)]);
            BlendPixels({got.data(), W, H, W}, {b.data(), W, H, W}, rc);
            EXPECT_EQ(want, got) << rc.left << "," << rc.top << "," << rc.right << "," << rc.bottom;
        }
    });
}

} // namespace
