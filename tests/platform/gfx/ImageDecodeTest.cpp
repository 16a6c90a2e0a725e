// Decoding and resampling of JPEG and PNG images.
#include "platform/gfx/Gfx.h"
#include "platform/gfx/ImageDecode.h"
#include "tests/platform/gfx/JpegTestImage.h"

#include <gtest/gtest.h>

namespace {

using namespace gfx;

TEST(ImageDecode, PngKeepsItsAlphaPremultiplied)
{
    const uint32_t px[4] = {0xFFFF0000u, 0x80400000u, 0x00000000u, 0xFF00FF00u};
    const std::string png = EncodePng(CBitmap::FromPixels(px, 2, 2));
    ImageInfo info;
    ASSERT_TRUE(ReadImageInfo(png, info, nullptr));
    EXPECT_EQ(info.kind, ImageKind::Png);
    EXPECT_EQ(info.width, 2u);
    std::string strError;
    CBitmap back = DecodeImage(png, 0, 0, &strError);
    ASSERT_TRUE(back) << strError;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(back.Pixels()[i], px[i]) << i;
}

TEST(ImageDecode, JpegDecodesAndScalesOnTheWay)
{
    const std::string jpg = tvtest::MakeJpeg(256, 128); // left half red, right half blue
    ImageInfo info;
    ASSERT_TRUE(ReadImageInfo(jpg, info, nullptr));
    EXPECT_EQ(info.kind, ImageKind::Jpeg);
    EXPECT_EQ(info.width, 256u);
    EXPECT_EQ(info.height, 128u);
    std::string strError;
    CBitmap full = DecodeImage(jpg, 0, 0, &strError);
    ASSERT_TRUE(full) << strError;
    CBitmap small = DecodeImage(jpg, 16, 8, &strError);
    ASSERT_TRUE(small) << strError;
    EXPECT_EQ(small.GetPixelSize().width, 16u);
    const uint32_t left = small.Pixels()[4 * 16 + 3], right = small.Pixels()[4 * 16 + 12];
    EXPECT_GT(int((left >> 16) & 0xFF), 240);
    EXPECT_LT(int(left & 0xFF), 20);
    EXPECT_GT(int(right & 0xFF), 240);
    EXPECT_EQ(left >> 24, 255u);
}

TEST(ImageDecode, BadInputGivesAMessage)
{
    ImageInfo info;
    std::string strError;
    EXPECT_FALSE(ReadImageInfo("hello, world", info, &strError));
    EXPECT_EQ(strError, "The file is not a JPEG or PNG image");
    EXPECT_FALSE(ReadImageInfo("", info, &strError));
    EXPECT_EQ(strError, "The file is empty");

    const std::string jpg = tvtest::MakeJpeg(64, 32);
    for (size_t n : {size_t(3), size_t(40), jpg.size() / 3}) {
        strError.clear();
        EXPECT_FALSE(DecodeImage(jpg.substr(0, n), 0, 0, &strError)) << n;
        EXPECT_EQ(strError.rfind("Corrupt JPEG image: ", 0), 0u) << strError;
    }
    const std::string png = EncodePng(CBitmap::Create(8, 8));
    EXPECT_FALSE(DecodeImage(png.substr(0, png.size() - 20), 0, 0, &strError));
    EXPECT_EQ(strError.rfind("Corrupt PNG image: ", 0), 0u) << strError;

    // A header that claims 65000 x 65000 pixels is refused before decoding.
    std::string huge = jpg;
    const size_t sof = huge.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    huge[sof + 5] = char(0xFD), huge[sof + 6] = char(0xE8), huge[sof + 7] = char(0xFD), huge[sof + 8] = char(0xE8);
    EXPECT_FALSE(ReadImageInfo(huge, info, &strError));
    EXPECT_EQ(strError, "The image is too large (65000 x 65000)");
}

// Small files whose headers claim 32768 x 32768 pixels: refused with a
// message, without taking gigabytes or decoding rows of nothing.
TEST(ImageDecode, ImageBombsAreRefused)
{
    for (bool bProgressive : {true, false}) {
        const std::string bomb = tvtest::MakeJpegBomb(32768, 32768, bProgressive);
        ASSERT_LT(bomb.size(), 2000u);
        ImageInfo info;
        std::string strError;
        ASSERT_TRUE(ReadImageInfo(bomb, info, &strError)) << strError;
        EXPECT_EQ(info.width, 32768u);
        strError.clear();
        EXPECT_FALSE(DecodeImage(bomb, 2048, 1024, &strError)) << bProgressive;
        EXPECT_EQ(strError.rfind("Corrupt JPEG image: ", 0), 0u) << strError;
    }
    // A real progressive image of a usual size still decodes.
    std::string strError;
    EXPECT_TRUE(DecodeImage(tvtest::MakeJpeg(256, 128, true), 128, 64, &strError)) << strError;
}

TEST(ImageDecode, ScalingAveragesAreasAndInterpolatesLinearly)
{
    // 4 x 1 grey ramp 0, 100, 200, 252 (opaque).
    uint32_t px[4];
    const int v[4] = {0, 100, 200, 252};
    for (int i = 0; i < 4; ++i)
        px[i] = 0xFF000000u | uint32_t(v[i]) * 0x010101u;
    CBitmap src = CBitmap::FromPixels(px, 4, 1);
    CBitmap half = ScaleBitmap(src, 2, 1);
    EXPECT_EQ(half.Pixels()[0] & 0xFF, 50u);
    EXPECT_EQ(half.Pixels()[1] & 0xFF, 226u);
    CBitmap three = ScaleBitmap(src, 3, 1); // each covers 4/3 source pixels
    EXPECT_EQ(three.Pixels()[1] & 0xFF, uint32_t((100 * 2 / 3.0 + 200 * 2 / 3.0) * 3 / 4 + 0.5));
    CBitmap twice = ScaleBitmap(CBitmap::FromPixels(px, 2, 1), 4, 1);
    EXPECT_EQ(twice.Pixels()[0] & 0xFF, 0u);
    EXPECT_EQ(twice.Pixels()[1] & 0xFF, 25u); // a quarter of the way
    EXPECT_EQ(twice.Pixels()[2] & 0xFF, 75u);
    CBitmap nearest = ScaleBitmap(src, 2, 1, Interpolation::NearestNeighbor);
    EXPECT_EQ(nearest.Pixels()[0] & 0xFF, 100u);
    EXPECT_EQ(nearest.Pixels()[1] & 0xFF, 252u);
}

} // namespace
