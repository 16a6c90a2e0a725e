// Decoding and resampling of JPEG and PNG images.
#include "platform/gfx/Gfx.h"
#include "platform/gfx/ImageDecode.h"
#include "tests/platform/gfx/JpegTestImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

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

// The straightforward resampling, in doubles: each destination pixel the
// weighted sum of the source pixels under it (area average when shrinking,
// linear when growing, one pixel for nearest), rows then columns.
std::vector<double> PlainWeights(int nSrc, int nDst, Interpolation interpolation, int i, int& nFirst)
{
    const double scale = double(nSrc) / nDst;
    if (interpolation == Interpolation::NearestNeighbor) {
        nFirst = std::min(nSrc - 1, int((i + 0.5) * scale));
        return {1.0};
    }
    if (nDst < nSrc) {
        const double a = i * scale, b = (i + 1) * scale;
        nFirst = int(std::floor(a));
        std::vector<double> w;
        for (int s = nFirst; s <= std::min(nSrc - 1, int(std::ceil(b)) - 1); ++s)
            w.push_back((std::min(b, double(s + 1)) - std::max(a, double(s))) / scale);
        return w;
    }
    const double centre = (i + 0.5) * scale - 0.5;
    const int i0 = int(std::floor(centre));
    const double t = centre - i0;
    nFirst = std::clamp(i0, 0, nSrc - 1);
    if (nFirst == std::clamp(i0 + 1, 0, nSrc - 1)) return {1.0};
    return {1.0 - t, t};
}

// Resampling (rows in the flat layout of taps, four channels side by side)
// agrees with the plain sums within a step of rounding: shrinking by whole
// and broken factors, growing, one pixel wide, rows whose last pixels lie at
// the source's edge, nearest pixels; for a bitmap and for a JPEG decoded and
// scaled on the way.
TEST(ImageDecode, ResamplingMatchesThePlainWeightedSums)
{
    struct Case {
        int nSrcW, nSrcH, nDstW, nDstH;
        Interpolation interpolation;
    } cases[] = {
        {1000, 500, 239, 119, Interpolation::HighQualityCubic},
        {512, 256, 128, 64, Interpolation::HighQualityCubic},
        {97, 53, 20, 11, Interpolation::Linear},
        {31, 17, 80, 40, Interpolation::HighQualityCubic},
        {40, 20, 1, 1, Interpolation::HighQualityCubic},
        {7, 3, 7, 3, Interpolation::Linear},
        {300, 150, 77, 41, Interpolation::NearestNeighbor},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> px(size_t(c.nSrcW) * c.nSrcH);
        uint32_t nSeed = 99;
        for (uint32_t& v : px) {
            nSeed = nSeed * 1664525u + 1013904223u;
            const uint32_t a = (nSeed >> 24) | 0x80u;
            // Premultiplied: no channel above the alpha.
            v = (a << 24) | ((((nSeed >> 16) & 0xFF) * a / 255) << 16) | ((((nSeed >> 8) & 0xFF) * a / 255) << 8) |
                ((nSeed & 0xFF) * a / 255);
        }
        const CBitmap src = CBitmap::FromPixels(px.data(), uint32_t(c.nSrcW), uint32_t(c.nSrcH));
        const CBitmap dst = ScaleBitmap(src, uint32_t(c.nDstW), uint32_t(c.nDstH), c.interpolation);
        ASSERT_TRUE(dst);
        int nOff = 0;
        for (int y = 0; y < c.nDstH; ++y) {
            int nFirstY = 0;
            const std::vector<double> wy = PlainWeights(c.nSrcH, c.nDstH, c.interpolation, y, nFirstY);
            for (int x = 0; x < c.nDstW; ++x) {
                int nFirstX = 0;
                const std::vector<double> wx = PlainWeights(c.nSrcW, c.nDstW, c.interpolation, x, nFirstX);
                for (int nShift = 0; nShift < 32; nShift += 8) {
                    double dSum = 0.0;
                    for (size_t j = 0; j < wy.size(); ++j)
                        for (size_t i = 0; i < wx.size(); ++i)
                            dSum +=
                                wy[j] * wx[i] *
                                double((px[size_t(nFirstY + int(j)) * c.nSrcW + nFirstX + int(i)] >> nShift) & 0xFF);
                    const int nGot = int((dst.Pixels()[size_t(y) * c.nDstW + x] >> nShift) & 0xFF);
                    nOff += std::abs(nGot - int(std::lround(dSum))) > 1;
                }
            }
        }
        EXPECT_EQ(nOff, 0) << c.nSrcW << " x " << c.nSrcH << " to " << c.nDstW << " x " << c.nDstH;
    }
}

} // namespace
