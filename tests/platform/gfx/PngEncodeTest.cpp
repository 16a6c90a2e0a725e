// Opaque frames written as RGB PNG files read back pixel for pixel, at any
// zlib level and on any number of threads; a higher level gives a file no
// larger.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Parallel.h"
#include "support/TestSupport.h"

namespace {

gfx::CBitmap OpaquePicture(uint32_t w, uint32_t h)
{
    gfx::CBitmap bmp = gfx::CBitmap::Create(w, h);
    uint32_t* p = bmp.Pixels();
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            p[y * w + x] = 0xFF000000u | ((x * 255 / (w - 1)) << 16) | ((y * 255 / (h - 1)) << 8) | ((x ^ y) & 0xFF);
    bmp.MarkDirty();
    return bmp;
}

// Small pictures are compressed whole; larger ones in bands of rows on
// several threads, which make one valid stream (the reader checks every
// chunk's CRC and the stream's Adler-32).
TEST(OpaquePng, ReadsBackExactlyAtEveryLevel)
{
    struct Case {
        uint32_t w, h;
        int nThreads;
    } cases[] = {{301, 157, 0}, {1000, 301, 2}, {1000, 301, 3}, {600, 500, 8}};
    for (const Case& c : cases) {
        gfx::SetParallelThreadCap(c.nThreads);
        const gfx::CBitmap picture = OpaquePicture(c.w, c.h);
        size_t nLast = 0;
        for (int nLevel : {0, 3, 9}) {
            const std::string strPng = gfx::EncodeOpaquePng(picture, nLevel);
            ASSERT_GT(strPng.size(), 8u);
            EXPECT_EQ(strPng.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
            const auto path = tvtest::MakeTempDir("png") / "frame.png";
            std::ofstream(path, std::ios::binary) << strPng;
            const gfx::CBitmap back = gfx::LoadPngFile(path);
            ASSERT_TRUE(back) << c.w << " x " << c.h << " on " << c.nThreads << ", level " << nLevel;
            const gfx::BitmapDifference d = gfx::CompareBitmaps(picture, back, 0);
            EXPECT_TRUE(d.bSameSize);
            EXPECT_EQ(d.nMaxChannelDiff, 0) << c.w << " x " << c.h << " on " << c.nThreads << ", level " << nLevel;
            if (nLast) {
                EXPECT_LE(strPng.size(), nLast) << nLevel;
            }
            nLast = strPng.size();
        }
    }
    gfx::SetParallelThreadCap(0);
    EXPECT_TRUE(gfx::EncodeOpaquePng(gfx::CBitmap(), 3).empty());
}

} // namespace
