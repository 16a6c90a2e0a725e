// Decoding and resampling of JPEG, PNG and TIFF images.
#include "platform/gfx/Gfx.h"
#include "platform/gfx/ImageDecode.h"
#include "support/TestSupport.h"
#include "tests/platform/gfx/JpegTestImage.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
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
    EXPECT_EQ(strError, "The file is not a JPEG, PNG or TIFF image");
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

// The pattern's corners after a decode scaled to an eighth: left red, right
// blue, green only in the lower half.
void ExpectPatternCorners(const CBitmap& bmp, const std::string& strCase)
{
    ASSERT_TRUE(bmp) << strCase;
    const uint32_t w = bmp.GetPixelSize().width, h = bmp.GetPixelSize().height;
    const uint32_t* p = bmp.Pixels();
    const uint32_t topLeft = p[0], bottomLeft = p[size_t(h - 1) * w], topRight = p[w - 1];
    EXPECT_EQ((topLeft >> 16) & 0xFF, 255u) << strCase;
    EXPECT_EQ((topLeft >> 8) & 0xFF, 0u) << strCase;
    EXPECT_EQ((bottomLeft >> 8) & 0xFF, 128u) << strCase;
    EXPECT_EQ(topRight & 0xFF, (topRight >> 24) & 0xFF) << strCase; // blue, as opaque as the pixel
    EXPECT_EQ((topRight >> 16) & 0xFF, 0u) << strCase;
}

// PNG and TIFF pictures in the layouts their writers use decode to exactly
// their pixels at the stored size, and the right way up when scaled.
TEST(ImageDecode, PngAndTiffDecodeInEveryLayout)
{
    struct SCase {
        const char* pszName;
        bool bTiff;
        tvtest::STestImage image;
    };
    const SCase cases[] = {
        {"PNG", false, {64, 32}},
        {"PNG with alpha", false, {64, 32, true}},
        {"interlaced PNG", false, {64, 32, false, true}},
        {"TIFF, strips of one row", true, {64, 32, false, false, COMPRESSION_NONE, 1}},
        {"TIFF, LZW, default strips", true, {64, 32, false, false, COMPRESSION_LZW}},
        {"TIFF, deflate, one strip", true, {64, 32, false, false, COMPRESSION_ADOBE_DEFLATE, 32}},
        {"TIFF, alpha, strips of 7 rows", true, {64, 32, true, false, COMPRESSION_LZW, 7}},
        {"TIFF, tiles", true, {80, 48, false, false, COMPRESSION_ADOBE_DEFLATE, 0, 16}},
        {"TIFF, bottom row first, strips of 5 rows", true, {64, 32, false, false, COMPRESSION_LZW, 5, 0, true}},
    };
    for (const SCase& c : cases) {
        const tvtest::STestImage& im = c.image;
        const std::string bytes = c.bTiff ? tvtest::MakeTiff(im) : tvtest::MakePng(im);
        ImageInfo info;
        std::string strError;
        ASSERT_TRUE(ReadImageInfo(bytes, info, &strError)) << c.pszName << ": " << strError;
        EXPECT_EQ(info.kind, c.bTiff ? ImageKind::Tiff : ImageKind::Png) << c.pszName;
        EXPECT_EQ(info.width, im.nWidth) << c.pszName;
        EXPECT_EQ(info.height, im.nHeight) << c.pszName;
        const CBitmap whole = DecodeImage(bytes, 0, 0, &strError);
        ASSERT_TRUE(whole) << c.pszName << ": " << strError;
        int nWrong = 0;
        for (unsigned y = 0; y < im.nHeight; ++y)
            for (unsigned x = 0; x < im.nWidth; ++x)
                nWrong += whole.Pixels()[size_t(y) * im.nWidth + x] != tvtest::TestImagePixel(im, x, y);
        EXPECT_EQ(nWrong, 0) << c.pszName;
        ExpectPatternCorners(DecodeImage(bytes, im.nWidth / 8, im.nHeight / 8, &strError), c.pszName);
    }
}

// Patches the first IFD entry of a little-endian TIFF with the given tag.
void PatchTiffTag(std::string& tiff, uint16_t nTag, uint32_t nValue)
{
    uint32_t nIfd = 0;
    std::memcpy(&nIfd, tiff.data() + 4, 4);
    uint16_t nEntries = 0;
    std::memcpy(&nEntries, tiff.data() + nIfd, 2);
    for (uint16_t i = 0; i < nEntries; ++i) {
        char* pEntry = tiff.data() + nIfd + 2 + 12 * i;
        uint16_t nThis = 0, nType = 0;
        std::memcpy(&nThis, pEntry, 2);
        std::memcpy(&nType, pEntry + 2, 2);
        if (nThis != nTag) continue;
        if (nType == TIFF_SHORT) {
            const uint16_t n16 = uint16_t(nValue);
            std::memcpy(pEntry + 8, &n16, 2);
        } else {
            std::memcpy(pEntry + 8, &nValue, 4);
        }
    }
}

// A damaged TIFF gives an error, never a crash; one whose header claims more
// pixels than the limit is refused before anything is allocated for it.
TEST(ImageDecode, DamagedTiffGivesAMessage)
{
    const std::string tiff = tvtest::MakeTiff({64, 32, false, false, COMPRESSION_LZW, 4});
    ASSERT_EQ(tiff.compare(0, 2, "II"), 0);
    std::string strError;
    for (size_t n : {size_t(4), size_t(8), size_t(30), tiff.size() / 2, tiff.size() - 12}) {
        strError.clear();
        EXPECT_FALSE(DecodeImage(tiff.substr(0, n), 32, 16, &strError)) << n;
        EXPECT_EQ(strError.rfind("Corrupt TIFF image: ", 0), 0u) << n << ": " << strError;
    }
    // Strips of garbage: decoded or refused, within bounds either way.
    std::string garbled = tiff;
    for (size_t i = 16; i < garbled.size() / 2; i += 7)
        garbled[i] = char(garbled[i] ^ 0x5A);
    CBitmap bmp = DecodeImage(garbled, 32, 16, &strError);
    if (!bmp) {
        EXPECT_FALSE(strError.empty());
    }

    std::string huge = tiff;
    PatchTiffTag(huge, TIFFTAG_IMAGEWIDTH, 40000);
    PatchTiffTag(huge, TIFFTAG_IMAGELENGTH, 40000);
    ImageInfo info;
    EXPECT_FALSE(ReadImageInfo(huge, info, &strError));
    EXPECT_EQ(strError, "The image is too large (40000 x 40000)");
    EXPECT_FALSE(DecodeImage(huge, 64, 32, &strError));
}

// A PNG just under the pixel limit (11585 x 11585: 537 MB decoded, a few
// hundred KB stored) decodes to a map's size in memory near that size: its
// rows stream through the resampler. Measured in a child process, whose
// peak resident size getrusage reports on its own.
TEST(ImageDecode, ALargePngDecodesInBoundedMemory)
{
    if (tvtest::kUnderAddressSanitizer)
        GTEST_SKIP() << "resident sizes under the address sanitizer are not the program's";
    const tvtest::STestImage im{11585, 11585};
    const std::string png = tvtest::MakePng(im);
    ASSERT_LT(png.size(), 4u << 20);
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    const unsigned nBefore = GetImageDecodeCount(ImageKind::Png);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::string strError;
        const CBitmap bmp = DecodeImage(png, 2048, 1024, &strError);
        bool bOk = bmp && GetImageDecodeCount(ImageKind::Png) == nBefore + 1;
        if (bOk) {
            const uint32_t topLeft = bmp.Pixels()[0], bottomRight = bmp.Pixels()[size_t(2048) * 1024 - 1];
            bOk = topLeft == 0xFFFF0000u && bottomRight == 0xFF0080FFu;
        }
        _exit(bOk ? 0 : 1);
    }
    int nStatus = 0;
    rusage child{};
    ASSERT_EQ(wait4(pid, &nStatus, 0, &child), pid);
    ASSERT_TRUE(WIFEXITED(nStatus));
    EXPECT_EQ(WEXITSTATUS(nStatus), 0) << "the decode failed or gave the wrong picture";
    const long nPeakMb = child.ru_maxrss / 1024, nParentMb = self.ru_maxrss / 1024;
    std::cout << "11585 x 11585 PNG to 2048 x 1024: peak resident " << nPeakMb << " MB (the test process "
              << nParentMb << " MB before)\n";
    RecordProperty("peak_rss_mb", static_cast<int>(nPeakMb));
    // The target is 8 MB; the whole image would be 537 MB.
    EXPECT_LT(nPeakMb, nParentMb + 64);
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
