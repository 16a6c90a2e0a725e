#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/gfx/ImageDecode.h"
#include "support/TestSupport.h"

namespace {

std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

// The Blue Marble mosaic lacks a strip of the Southern Ocean along the
// Antarctic coast (stored black); the shipped day maps have it filled, so the
// map shows no black band there. A few dark pixels of compression noise at the
// ice edge are allowed, not a band.
TEST(ShippedDayMap, NoBlackBandAlongTheAntarcticCoast)
{
    const std::filesystem::path root = tvtest::DataDir().parent_path().parent_path();
    for (const auto& path : {root / "res" / "BlueMarble.jpg", root / "data" / "NASA Blue Marble.jpg"}) {
        const std::string bytes = ReadAll(path);
        ASSERT_FALSE(bytes.empty()) << path;
        std::string strError;
        const gfx::CBitmap bmp = gfx::DecodeImage(bytes, 0, 0, &strError);
        ASSERT_TRUE(bmp.IsValid()) << path << ": " << strError;
        const auto size = bmp.GetPixelSize();
        const uint32_t* p = bmp.Pixels();
        int nDark = 0;
        for (uint32_t y = size.height * 140 / 180; y < size.height; ++y)
            for (uint32_t x = 0; x < size.width; ++x) {
                const uint32_t c = p[y * size.width + x];
                const uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
                nDark += r <= 8 && g <= 8 && b <= 34;
            }
        // The mosaic as published has about 139,000 such pixels there.
        EXPECT_LT(nDark, 1000) << path;
    }
}
