// Image loading: the sizing rules, the messages, and loading only once.
#include "mapwnd/LoadImageFile.h"
#include "platform/gfx/Gfx.h"
#include "res/Resources.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Two-to-one images are capped to the limit and then take half their width as height, so 20477 x
// 11525 at 16384 gives 16384 x 8192. Other images shrink by one factor, so 20000 x 5000 gives
// 16384 x 4096.
TEST(LoadImageFile, SizingRules)
{
    struct Case {
        uint32_t w, h, nMax;
        bool bTwoToOne;
        uint32_t w2, h2;
        bool bScaled;
    };
    // The 4000 x 1800 case counts as scaled although it grows, so bScaled marks any change of
    // size.
    const Case cases[] = {
        {20477, 11525, 16384, true, 16384, 8192, true},
        {4000, 2500, 16384, true, 4000, 2000, true},
        {4001, 2500, 16384, true, 4000, 2000, true}, // width rounded down to even, height half the width
        {4000, 2500, 16384, false, 4000, 2500, false},
        {16384, 8192, 16384, true, 16384, 8192, false}, // exactly the limit: not scaled
        {4000, 1800, 16384, true, 4000, 2000, true},
        {20000, 5000, 16384, false, 16384, 4096, true}, // other images keep their aspect
        {3000, 9000, 16384, false, 3000, 9000, false},  // and are not held to half the limit
    };
    for (const Case& c : cases) {
        const ImageBitmapSize s = CalcImageBitmapSize(c.w, c.h, c.nMax, c.bTwoToOne);
        EXPECT_EQ(s.nWidth, c.w2) << c.w << "x" << c.h;
        EXPECT_EQ(s.nHeight, c.h2) << c.w << "x" << c.h;
        EXPECT_EQ(s.bScaled, c.bScaled) << c.w << "x" << c.h;
    }
}

// Each test gets a fresh temporary folder, with its three files written by SetUp.
class LoadImageFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = tvtest::MakeTempDir("images");
        // A 300 x 200 map and a 4 x 2 logo with a transparent half.
        gfx::CBitmap map = gfx::CBitmap::Create(300, 200);
        // The fill is opaque, so premultiplying leaves it unchanged and later pixel checks can
        // compare with it directly.
        map.Fill(0xFF204080u);
        Write("map.png", gfx::EncodePng(map));
        // The second row starts at index 4, so a later check at Pixels()[4] reads the first
        // half-transparent pixel.
        const uint32_t logo[8] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0, 0x80800000u, 0x80800000u, 0, 0};
        Write("logo.png", gfx::EncodePng(gfx::CBitmap::FromPixels(logo, 4, 2)));
        // The file exists but holds text, so the load fails on the content and not on a missing
        // path.
        Write("bad.jpg", "this is no image");
    }
    // Binary mode passes the PNG bytes unchanged, and the temporary stream closes at the end of
    // the statement.
    void Write(const char* pszName, const std::string& s) { std::ofstream(m_dir / pszName, std::ios::binary) << s; }
    std::filesystem::path m_dir;
};

TEST_F(LoadImageFileTest, MessagesForMissingAndCorruptImages)
{
    CLoadImageFile loader;
    EXPECT_FALSE(loader.LoadFromFile(m_dir / "none.jpg"));
    EXPECT_EQ(loader.GetLastError(),
              "Failed to load file '" + (m_dir / "none.jpg").string() + "' - No such file or directory");
    EXPECT_STREQ(CLoadImageFile::GetErrorCaption(), "Load Image File");
    EXPECT_FALSE(loader.LoadFromFile(m_dir / "bad.jpg"));
    EXPECT_EQ(loader.GetLastError(),
              "Failed to load file '" + (m_dir / "bad.jpg").string() + "' - The file is not a JPEG, PNG or TIFF image.");
    // The message gives resource 200 in hex, as x000000C8.
    EXPECT_FALSE(loader.LoadFromResource(200));
    EXPECT_EQ(loader.GetLastError(),
              "Failed to load resource x000000C8 - The specified resource name cannot be found in the image file.");
    EXPECT_TRUE(loader.m_strFileName.empty());
    EXPECT_TRUE(loader.CopyPixels(4, 4).empty()); // nothing loaded: no buffer of zeros
}

TEST_F(LoadImageFileTest, LoadsOnceAndSizesTheBitmap)
{
    CLoadImageFile loader;
    ASSERT_TRUE(loader.LoadFromFile(m_dir / "map.png")) << loader.GetLastError();
    // Loading the same path again succeeds without decoding, so the load count stays 1.
    EXPECT_TRUE(loader.LoadFromFile(m_dir / "map.png"));
    EXPECT_EQ(loader.GetLoadCount(), 1u);
    EXPECT_EQ(loader.m_nWidth, 300u);

    gfx::CBitmap target = gfx::CBitmap::Create(10, 10);
    gfx::CRenderTarget rt(target);
    // With the limit at 256, the 300 x 200 map becomes 256 x 128 as two-to-one.
    rt.SetMaximumBitmapSize(256);
    gfx::CBitmap map;
    ASSERT_TRUE(loader.CreateBitmap(rt, map, true));
    EXPECT_EQ(map.GetPixelSize().width, 256u);
    EXPECT_EQ(map.GetPixelSize().height, 128u);
    EXPECT_EQ(map.Pixels()[1000], 0xFF204080u);
    ASSERT_TRUE(loader.CreateBitmap(rt, map, false)); // the loaded image stays available
    // Keeping the aspect gives 256 * 200 / 300 = 170.67, and the test expects 170.
    EXPECT_EQ(map.GetPixelSize().height, 170u);
    // A 30 x 20 copy is 600 pixels, and the last one still holds the fill colour.
    const std::vector<uint32_t> px = loader.CopyPixels(30, 20);
    ASSERT_EQ(px.size(), 600u);
    EXPECT_EQ(px[599], 0xFF204080u);

    // After the decoder is released, the same path is decoded again, so the count reaches 2.
    loader.ReleaseDecoder();
    ASSERT_TRUE(loader.LoadFromFile(m_dir / "map.png"));
    EXPECT_EQ(loader.GetLoadCount(), 2u);

    // A logo keeps its transparency (premultiplied).
    ASSERT_TRUE(loader.LoadFromFile(m_dir / "logo.png"));
    gfx::CBitmap logo;
    ASSERT_TRUE(loader.CreateBitmap(rt, logo, false));
    // Index 2 is one of the zero pixels in the logo's first row.
    EXPECT_EQ(logo.Pixels()[2], 0u);
    EXPECT_EQ(logo.Pixels()[4], 0x80800000u);

    const unsigned char* pData = nullptr;
    size_t nSize = 0;
    // Resource 363 is only tested when it is present, and a resource load leaves the file name
    // empty.
    if (FindJpgResource(363, &pData, &nSize)) { // the built-in day map
        ASSERT_TRUE(loader.LoadFromResource(363)) << loader.GetLastError();
        EXPECT_TRUE(loader.m_strFileName.empty());
        EXPECT_GT(loader.m_nWidth, 0u);
    }
}

} // namespace
