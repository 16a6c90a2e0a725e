// A station tile drawn into an image through the drawing layer: the bands,
// their fitted fonts, the footer switch and the resources a draw rebuilds.
#include "mapwnd/StationWndPainter.h"

#include <gtest/gtest.h>

#include "core/AtomicFile.h"
#include "core/Options.h"
#include "mapwnd/StationTime.h"
#include "support/TestSupport.h"

namespace {

constexpr std::uint32_t kBack = 0xFF402010; // BGRA words of the colours below
constexpr std::uint32_t kText = 0xFFFFFFFF;

struct Ink {
    int nLeft = 1 << 30, nTop = 1 << 30, nRight = -1, nBottom = -1, nCount = 0;
};

// The text-coloured pixels (anything brighter than the background) in rows
// nTop..nBottom - 1, leaving out the one-pixel border.
Ink FindInk(const gfx::CBitmap& bmp, int nTop, int nBottom)
{
    Ink ink;
    const auto size = bmp.GetPixelSize();
    const std::uint32_t* p = bmp.Pixels();
    for (int y = std::max(1, nTop); y < std::min<int>(size.height - 1, nBottom); ++y) {
        for (int x = 1; x < int(size.width) - 1; ++x) {
            const std::uint32_t px = p[y * size.width + x];
            if (((px >> 8) & 0xFF) > 0x80) { // green: 0x20 in the background, 0xFF in the text
                ink.nLeft = std::min(ink.nLeft, x);
                ink.nRight = std::max(ink.nRight, x);
                ink.nTop = std::min(ink.nTop, y);
                ink.nBottom = std::max(ink.nBottom, y);
                ++ink.nCount;
            }
        }
    }
    return ink;
}

class StationWndPainterTest : public ::testing::Test {
protected:
    StationWndPainterTest()
    {
        m_options.m_stations.side.colBack = 0x102040; // COLORREF: red 0x40, green 0x20, blue 0x10
        m_options.m_stations.side.colText = 0xFFFFFF;
        m_options.m_stations.side.nFooter = 1;
    }

    gfx::CBitmap Render(CStationWndPainter& painter, int nWidth, int nHeight, bool bShown = true)
    {
        gfx::CBitmap bmp = gfx::CBitmap::Create(nWidth, nHeight);
        gfx::CRenderTarget target(bmp);
        target.BeginDraw();
        target.Clear(gfx::ColorFromRGB(0, 0, 0, 0));
        EXPECT_TRUE(painter.Draw(target, bShown));
        target.EndDraw();
        return bmp;
    }

    COptions m_options;
};

TEST_F(StationWndPainterTest, BandsHoldCentredTextThatFits)
{
    CStationWndPainter painter(m_options);
    CStation station;
    station.m_strTitle = "New York";
    station.m_strRegistryKey = "Eastern Standard Time";
    painter.m_strTitle = station.m_strTitle;
    painter.m_strTime = FormatStationTime(FindStationZone(station), 1721044800); // 08:00 EDT
    painter.m_strFooter = "\nSunrise in 1:00:30";
    const int W = 240, H = 120;
    gfx::CBitmap bmp = Render(painter, W, H);
    WriteFileAtomic(tvtest::OutputDir() / "station_tile.png", gfx::EncodePng(bmp));
    EXPECT_EQ(painter.m_strTime, "08:00");

    const std::uint32_t* p = bmp.Pixels();
    // The grey border, its inner half over the background.
    EXPECT_NE(p[0 * W + W / 2], kBack);
    EXPECT_NE(p[0 * W + W / 2], 0u);
    EXPECT_EQ(p[H / 2 * W + 3], kBack);
    EXPECT_FLOAT_EQ(painter.m_fTime, 0.55f);

    // Each band's ink stays inside its band and is centred across the tile.
    const int anBand[4] = {0, int(0.25f * H), int(0.8f * H), H};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Ink ink = FindInk(bmp, anBand[i], anBand[i + 1]);
        ASSERT_GT(ink.nCount, 20);
        EXPECT_NEAR(ink.nLeft, W - 1 - ink.nRight, 3);
        // Vertically centred within a few pixels (the glyphs' own shapes aside).
        EXPECT_NEAR(ink.nTop - anBand[i], anBand[i + 1] - 1 - ink.nBottom, 0.2 * (anBand[i + 1] - anBand[i]));
    }
    EXPECT_GT(painter.m_fTimeSize, painter.m_fTitleSize);
    EXPECT_GT(painter.m_fTitleSize, painter.m_fFooterSize);
    EXPECT_LE(painter.m_timeMetrics.width, 0.75f * W + 1.f);
}

TEST_F(StationWndPainterTest, WithoutFooterTheTimeTakesThreeQuarters)
{
    m_options.m_stations.side.nFooter = 0;
    CStationWndPainter painter(m_options);
    painter.m_strTitle = "Tokyo";
    painter.m_strFooter = "\nSunset in 2:00:00";
    gfx::CBitmap bmp = Render(painter, 200, 100);
    EXPECT_FLOAT_EQ(painter.m_fFooter, 0.f);
    EXPECT_FLOAT_EQ(painter.m_fTime, 0.75f);
    EXPECT_EQ(painter.m_fFooterSize, 0.f);
    EXPECT_FALSE(painter.HasFooterLayout());
    // The time is centred in rows 25..100: nothing of a footer lies below it.
    const Ink ink = FindInk(bmp, 25, 100);
    EXPECT_NEAR(ink.nTop - 25, 99 - ink.nBottom, 0.2 * 75);
}

TEST_F(StationWndPainterTest, HiddenTileDrawsNothingAndReleasedResourcesComeBack)
{
    CStationWndPainter painter(m_options);
    painter.m_strTitle = "Sydney";
    gfx::CBitmap empty = Render(painter, 100, 50, false);
    EXPECT_EQ(empty.Pixels()[25 * 100 + 50], 0u);
    EXPECT_FALSE(painter.HasBrushes());

    Render(painter, 100, 50);
    EXPECT_TRUE(painter.HasBrushes());
    EXPECT_TRUE(painter.HasTextFormats());
    const float fTimeSize = painter.m_fTimeSize;
    painter.ReleaseTextResources();
    painter.ReleaseBrushes();
    EXPECT_FALSE(painter.HasTextFormats());
    // A larger tile gets larger fonts at the next draw.
    Render(painter, 200, 100);
    EXPECT_TRUE(painter.HasTextFormats());
    EXPECT_NEAR(painter.m_fTimeSize, 2.f * fTimeSize, 0.1f * fTimeSize);
    // A new footer text is laid out again.
    painter.m_strFooter = "\nSunset 0:00:10 ago";
    painter.ReleaseFooter();
    EXPECT_FALSE(painter.HasFooterLayout());
    Render(painter, 200, 100);
    EXPECT_TRUE(painter.HasFooterLayout());
    EXPECT_GT(painter.m_footerMetrics.width, 0.f);
}

TEST_F(StationWndPainterTest, FitFontSizeTakesTheTighterShare)
{
    CStationWndPainter painter(m_options);
    EXPECT_EQ(painter.FitFontSize({200, 100}, "00:00", 0.f, 0.9f, 0.9f), 0.f);
    // A wide, low tile: the height limits; a narrow, tall one: the width.
    const float fWide = painter.FitFontSize({1000, 100}, "00:00", 0.5f, 0.75f, 0.8f);
    const float fNarrow = painter.FitFontSize({50, 1000}, "00:00", 0.5f, 0.75f, 0.8f);
    EXPECT_NEAR(fWide, painter.FitFontSize({2000, 100}, "00:00", 0.5f, 0.75f, 0.8f), 0.01f);
    EXPECT_NEAR(fNarrow, painter.FitFontSize({50, 2000}, "00:00", 0.5f, 0.75f, 0.8f), 0.01f);
    EXPECT_GT(fWide, 20.f);
    EXPECT_LT(fNarrow, 20.f);
    EXPECT_GE(painter.FitFontSize({1, 1}, "00:00", 0.25f, 0.9f, 0.9f), 1.f);
}

} // namespace
