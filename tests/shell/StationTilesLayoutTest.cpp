// The station tiles of small and large windows, laid out by the view's
// arithmetic and drawn at their sizes without a window: every visible tile's
// text is legible, and the tiles overlap neither each other nor the map.
#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "core/Options.h"
#include "mapwnd/StationWndPainter.h"
#include "shell/ViewLayout.h"

namespace {

bool Overlap(const SRect& a, const SRect& b)
{
    return a.x < b.x + b.cx && b.x < a.x + a.cx && a.y < b.y + b.cy && b.y < a.y + a.cy;
}

// What one tile of a size shows: its three font sizes, and whether each text
// fits its band across and down.
struct STileText {
    float fTitle = 0.f, fTime = 0.f, fFooter = 0.f;
    bool bFits = false;
    std::string strShownTitle;
};

STileText DrawTile(const COptions& options, const std::string& strTitle, int cx, int cy)
{
    CStationWndPainter painter(options);
    painter.m_strTitle = strTitle;
    painter.m_strTime = "23:59";
    painter.m_strFooter = "\nSunset 9:59:50 ago"; // the longest countdown
    gfx::CBitmap bmp = gfx::CBitmap::Create(static_cast<uint32_t>(cx), static_cast<uint32_t>(cy));
    gfx::CRenderTarget target(bmp);
    target.BeginDraw();
    painter.Draw(target, true);
    target.EndDraw();
    const float W = static_cast<float>(cx), H = static_cast<float>(cy);
    auto fits = [&](const gfx::TextMetrics& m, float fBand) {
        return m.width <= W - 2.f && m.height <= fBand * H + 1.f;
    };
    STileText text{painter.m_fTitleSize, painter.m_fTimeSize, painter.m_fFooterSize, false, painter.m_strShownTitle};
    text.bFits = fits(painter.m_titleMetrics, painter.m_fTitle) && fits(painter.m_timeMetrics, painter.m_fTime) &&
                 (painter.m_fFooter == 0.f || fits(painter.m_footerMetrics, painter.m_fFooter));
    return text;
}

// Windows of 800 x 600, 1000 x 700 and 1920 x 1080: the view's client is the
// window less its frame, ribbon and status bar, 40 to 280 pixels of height
// depending on the desktop's theme, and a few pixels of width.
TEST(StationTilesLayout, EveryVisibleTileIsLegibleAndNoneOverlaps)
{
    COptions options;
    for (const int nFooter : {1, 0}) {
        SCOPED_TRACE(nFooter ? "with footer" : "without footer");
        options.m_stations.side.nFooter = nFooter;
        const int nMinHeight = CStationWndPainter::MinimumTileHeight(nFooter != 0);
        ASSERT_GT(nMinHeight, 0);
        std::map<std::pair<int, int>, std::pair<STileText, STileText>> drawn; // by tile size
        for (const auto& [nWindowX, nWindowY] : {std::pair{800, 600}, {1000, 700}, {1920, 1080}}) {
            for (int nChrome = 40; nChrome <= 280; nChrome += 40) {
                for (const int nPercent : {5, 8, 12}) {
                    for (const int nStations : {1, 3, 8, 15, 40}) {
                        SViewLayoutInput in;
                        in.nClientWidth = nWindowX - 8;
                        in.nClientHeight = nWindowY - nChrome;
                        in.bTiles = true;
                        in.nWidthPercent = nPercent;
                        in.nStations = nStations;
                        in.nMinTileHeight = nMinHeight;
                        const SViewLayout out = ComputeViewLayout(in);
                        SCOPED_TRACE(testing::Message()
                                     << nWindowX << "x" << nWindowY << " client height " << in.nClientHeight << ", "
                                     << nPercent << "%, " << nStations << " stations");
                        const int nTiles = out.nLeft + out.nRight;
                        EXPECT_GT(nTiles, 0) << "a window of this size has room for a column";
                        EXPECT_GE(out.rcMap.cx, in.nClientWidth / 2);
                        for (int i = 0; i < nTiles; ++i) {
                            const SRect& rc = out.arcTiles[static_cast<size_t>(i)];
                            EXPECT_TRUE(rc.x >= 0 && rc.y >= 0 && rc.x + rc.cx <= in.nClientWidth &&
                                        rc.y + rc.cy <= out.nHeight)
                                << "tile " << i << " leaves the view";
                            EXPECT_FALSE(Overlap(rc, out.rcMap)) << "tile " << i << " covers the map";
                            for (int j = 0; j < i; ++j)
                                EXPECT_FALSE(Overlap(rc, out.arcTiles[static_cast<size_t>(j)]))
                                    << "tiles " << j << " and " << i;
                            auto [it, bNew] = drawn.try_emplace({rc.cx, rc.cy});
                            if (bNew)
                                it->second = {DrawTile(options, "Rome", rc.cx, rc.cy),
                                              DrawTile(options, "Ushuaia, Tierra del Fuego", rc.cx, rc.cy)};
                        }
                    }
                }
            }
        }
        for (const auto& [size, texts] : drawn) {
            for (const STileText& text : {texts.first, texts.second}) {
                SCOPED_TRACE(testing::Message()
                             << "tile " << size.first << "x" << size.second << " \"" << text.strShownTitle << "\"");
                EXPECT_GE(text.fTitle, CStationWndPainter::kMinFontSize);
                EXPECT_GE(text.fTime, CStationWndPainter::kMinFontSize);
                if (nFooter)
                    EXPECT_GE(text.fFooter, CStationWndPainter::kMinFontSize);
                else
                    EXPECT_EQ(text.fFooter, 0.f);
                EXPECT_TRUE(text.bFits) << "a text is larger than its band";
            }
        }
    }
}

// Where the fitted fonts are legible anyway the layout is the one of the
// tiles' own rule; in small windows the tiles keep their legible height and
// fewer rows are shown, the rest of the stations hidden. The legible height
// comes from the fonts' measured metrics, so which windows are large enough
// is found from it, not assumed.
TEST(StationTilesLayout, SmallWindowsShowFewerRowsOfLegibleTiles)
{
    const int nMinHeight = CStationWndPainter::MinimumTileHeight(true);
    SViewLayoutInput in;
    in.bTiles = true;
    in.nWidthPercent = 8;
    in.nStations = 40;
    SViewLayout ruled, floored;
    int nLegibleAsRuled = 0;
    for (const auto& [cx, cy] : {std::pair{1920, 960}, {2560, 1340}, {3840, 2040}}) {
        SCOPED_TRACE(testing::Message() << "client " << cx << "x" << cy << ", legible height " << nMinHeight);
        in.nClientWidth = cx;
        in.nClientHeight = cy;
        in.nMinTileHeight = 0;
        ruled = ComputeViewLayout(in);
        in.nMinTileHeight = nMinHeight;
        floored = ComputeViewLayout(in);
        if (ruled.arcTiles[0].cy < nMinHeight) {
            EXPECT_EQ(floored.arcTiles[0].cy, nMinHeight);
            EXPECT_LT(floored.nRows, ruled.nRows);
            continue;
        }
        ++nLegibleAsRuled;
        EXPECT_EQ(floored.nColumn, ruled.nColumn);
        EXPECT_EQ(floored.nRows, ruled.nRows);
        EXPECT_EQ(floored.arcTiles, ruled.arcTiles);
    }
    EXPECT_GT(nLegibleAsRuled, 0) << "the tiles of a 4K window are legible as they are; legible height " << nMinHeight;

    in.nClientWidth = 792;
    in.nClientHeight = 440;
    in.nMinTileHeight = 0;
    ruled = ComputeViewLayout(in);
    in.nMinTileHeight = nMinHeight;
    floored = ComputeViewLayout(in);
    EXPECT_LT(ruled.arcTiles[0].cy, nMinHeight) << "the rule alone gives tiles too small to read";
    EXPECT_EQ(floored.arcTiles[0].cy, nMinHeight);
    EXPECT_EQ(floored.arcTiles[0].cx, 2 * nMinHeight);
    EXPECT_EQ(floored.nColumn, 2 * nMinHeight + 20);
    EXPECT_LT(floored.nRows, ruled.nRows);
    EXPECT_EQ(floored.nLeft, floored.nRows);
    EXPECT_EQ(floored.nRight, floored.nRows);
    EXPECT_EQ(floored.rcMap, (SRect{floored.nColumn, 0, 792 - 2 * floored.nColumn, 440}));

    // Too narrow for two widened columns and keep half the width for the
    // map: one column; too narrow for one: none, the map takes the view.
    in.nClientWidth = 4 * floored.nColumn - 2;
    const SViewLayout one = ComputeViewLayout(in);
    EXPECT_EQ(one.nRight, 0);
    EXPECT_EQ(one.nLeft, one.nRows);
    EXPECT_EQ(one.rcMap.x, floored.nColumn);
    in.nClientWidth = 2 * floored.nColumn - 2;
    const SViewLayout none = ComputeViewLayout(in);
    EXPECT_EQ(none.nLeft + none.nRight, 0);
    EXPECT_EQ(none.rcMap, (SRect{0, 0, in.nClientWidth, 440}));
}

} // namespace
