// Encoding of bitmaps as JPEG images.
#include "platform/gfx/ImageDecode.h"
#include "platform/gfx/JpegEncode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

using namespace gfx;

// Left half red, right half blue, opaque.
CBitmap TwoColours(uint32_t nWidth, uint32_t nHeight)
{
    // Converting to size_t before multiplying keeps width × height from overflowing 32 bits.
    std::vector<uint32_t> px(std::size_t(nWidth) * nHeight);
    for (uint32_t y = 0; y < nHeight; ++y)
        for (uint32_t x = 0; x < nWidth; ++x)
            px[std::size_t(y) * nWidth + x] = x < nWidth / 2 ? 0xFFFF0000u : 0xFF0000FFu;
    return CBitmap::FromPixels(px.data(), nWidth, nHeight);
}

int Channel(uint32_t px, int nShift)
{
    return int((px >> nShift) & 0xFF);
}

TEST(JpegEncode, RoundTripKeepsSizeAndColours)
{
    std::string jpg, strError;
    ASSERT_TRUE(EncodeJpeg(TwoColours(97, 31), 100, jpg, &strError)) << strError;
    ImageInfo info;
    ASSERT_TRUE(ReadImageInfo(jpg, info, &strError)) << strError;
    EXPECT_EQ(info.kind, ImageKind::Jpeg);
    EXPECT_EQ(info.width, 97u);
    EXPECT_EQ(info.height, 31u);
    CBitmap back = DecodeImage(jpg, 0, 0, &strError);
    ASSERT_TRUE(back) << strError;
    // Columns 10 and 90 lie well away from the colour boundary at 48, where JPEG smears the edge,
    // so a tolerance of 3 is enough.
    const uint32_t left = back.Pixels()[15 * 97 + 10];
    const uint32_t right = back.Pixels()[15 * 97 + 90];
    EXPECT_NEAR(Channel(left, 16), 255, 3); // red
    EXPECT_NEAR(Channel(left, 0), 0, 3);
    EXPECT_NEAR(Channel(right, 0), 255, 3); // blue
    EXPECT_NEAR(Channel(right, 16), 0, 3);
}

// Quality 0 must produce exactly the bytes of quality 90. At 100 the output must be larger than at
// 90.
TEST(JpegEncode, QualityZeroMeansNinetyAndHigherQualityIsLarger)
{
    const CBitmap bmp = TwoColours(64, 64);
    std::string q0, q90, q100;
    ASSERT_TRUE(EncodeJpeg(bmp, 0, q0));
    ASSERT_TRUE(EncodeJpeg(bmp, 90, q90));
    ASSERT_TRUE(EncodeJpeg(bmp, 100, q100));
    EXPECT_EQ(q0, q90);
    EXPECT_GT(q100.size(), q90.size());
}

// A default CBitmap is empty. Encoding it must fail, leave the output string empty and set a
// message.
TEST(JpegEncode, EmptyBitmapIsRefused)
{
    std::string jpg, strError;
    EXPECT_FALSE(EncodeJpeg(CBitmap(), 100, jpg, &strError));
    EXPECT_TRUE(jpg.empty());
    EXPECT_FALSE(strError.empty());
}

} // namespace
