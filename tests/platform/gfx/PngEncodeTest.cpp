// Opaque frames written as RGB PNG files read back pixel for pixel, at any
// zlib level; a higher level gives a file no larger.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/gfx/Bitmap.h"
#include "support/TestSupport.h"

namespace {

gfx::CBitmap OpaquePicture()
{
    gfx::CBitmap bmp = gfx::CBitmap::Create(301, 157);
    uint32_t* p = bmp.Pixels();
    for (uint32_t y = 0; y < 157; ++y)
        for (uint32_t x = 0; x < 301; ++x)
            p[y * 301 + x] = 0xFF000000u | ((x * 255 / 300) << 16) | ((y * 255 / 156) << 8) | ((x ^ y) & 0xFF);
    bmp.MarkDirty();
    return bmp;
}

TEST(OpaquePng, ReadsBackExactlyAtEveryLevel)
{
    const gfx::CBitmap picture = OpaquePicture();
    size_t nLast = 0;
    for (int nLevel : {0, 3, 9}) {
        const std::string strPng = gfx::EncodeOpaquePng(picture, nLevel);
        ASSERT_GT(strPng.size(), 8u);
        EXPECT_EQ(strPng.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
        const auto path = tvtest::MakeTempDir("png") / "frame.png";
        std::ofstream(path, std::ios::binary) << strPng;
        const gfx::CBitmap back = gfx::LoadPngFile(path);
        ASSERT_TRUE(back) << nLevel;
        const gfx::BitmapDifference d = gfx::CompareBitmaps(picture, back, 0);
        EXPECT_TRUE(d.bSameSize);
        EXPECT_EQ(d.nMaxChannelDiff, 0) << nLevel;
        if (nLast) {
            EXPECT_LE(strPng.size(), nLast) << nLevel;
        }
        nLast = strPng.size();
    }
    EXPECT_TRUE(gfx::EncodeOpaquePng(gfx::CBitmap(), 3).empty());
}

} // namespace
