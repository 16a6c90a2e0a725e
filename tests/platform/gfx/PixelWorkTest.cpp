// The pixel work of a paint on two threads: every pixel is what drawing its
// ops one after another gives (lines, fills, clears, a picture, what is drawn
// through the target between them), the picture laid over a frame as it is
// finished, and a second paint that clears only what the first drew.
#include "platform/gfx/PixelWork.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "platform/gfx/LineRaster.h"
#include "platform/gfx/PixelOver.h"
#include "support/PixelPaths.h"

namespace {

using namespace gfx;

constexpr int W = 700, H = 300;

uint32_t Colour(std::mt19937& rng)
{
    const uint32_t v = rng(), a = 64 + rng() % 192;
    return a << 24 | (((v >> 16) & 0xFFu) * a / 255u) << 16 | (((v >> 8) & 0xFFu) * a / 255u) << 8 |
           (v & 0xFFu) * a / 255u;
}

// One paint's ops: drawn by a CPixelWork, or one after another.
struct COp {
    enum EKind { Line, Fill, Clear, Picture, Target } eKind;
    std::vector<PointF> pts;
    float fWidth = 1.f;
    uint32_t nColour = 0;
    int nTimes = 1;
    PixelRect rc{};
};

// A clear, then nOps lines and fills within fRight x fBottom (and a little
// beyond), with two ops through the target among them on the whole.
std::vector<COp> Paint(std::mt19937& rng, int nOps, float fRight, float fBottom)
{
    std::vector<COp> aOps{{COp::Clear, {}, 0.f, 0, 1, {0, 0, W, H}}};
    std::uniform_real_distribution<float> x(-20.f, fRight + 20.f), y(-20.f, fBottom + 20.f);
    const bool bWhole = fRight >= W;
    for (int i = 0; i < nOps; ++i) {
        COp op{i % 4 == 3 ? COp::Fill : COp::Line, {}, 0.5f + static_cast<float>(i % 5), Colour(rng), 1 + i % 3};
        // Tracks of many points (turned into runs in two halves), short
        // dashes and round outlines.
        const int n = i % 3 == 0 ? 200 : 3 + i % 9;
        const float cx = x(rng), cy = y(rng), r = bWhole ? 10.f + static_cast<float>(rng() % 120) : 8.f;
        for (int k = 0; k < n; ++k) {
            const float t = 6.2831853f * static_cast<float>(k) / static_cast<float>(n);
            op.pts.push_back(op.eKind == COp::Fill || n < 20 ? PointF{cx + r * std::cos(t), cy + r * std::sin(t)}
                                                             : PointF{cx + static_cast<float>(k) * fRight / 180.f,
                                                                      cy + 0.1f * fBottom * std::sin(t * 3.f)});
        }
        aOps.push_back(op);
        if (bWhole && i == 17) aOps.push_back({COp::Target, {}, 0.f, Colour(rng), 1, {250, 40, 330, 75}});
        if (bWhole && i == 29) aOps.push_back({COp::Target, {}, 0.f, Colour(rng), 1, {600, 250, 720, 320}});
    }
    return aOps;
}

// What goes through the target: here a box of its colour within its
// rectangle (the pixels of a text or an icon).
void DrawTarget(const PixelBuffer& px, const COp& op)
{
    for (int yy = std::max(op.rc.top, 0); yy < std::min(op.rc.bottom, px.nHeight); ++yy)
        OverFillRow(px.pPixels + static_cast<size_t>(yy) * static_cast<size_t>(px.nStride) + op.rc.left, op.nColour,
                    std::min(op.rc.right, px.nWidth) - op.rc.left);
}

void DrawOneAfterAnother(const PixelBuffer& px, const std::vector<COp>& aOps, const PixelBuffer& picture)
{
    CLineRaster raster;
    std::vector<PolygonEdge> aEdges;
    const PixelRect rcAll{0, 0, W, H};
    for (const COp& op : aOps) {
        switch (op.eKind) {
        case COp::Line:
            raster.DrawPolyline(px, op.pts.data(), op.pts.size(), op.fWidth, op.nColour, rcAll, 1.f, op.nTimes);
            break;
        case COp::Fill:
            FillPolygonAliased(px, op.pts.data(), op.pts.size(), op.nColour, rcAll, aEdges);
            break;
        case COp::Clear:
            ClearPixels(px, op.rc);
            break;
        case COp::Picture:
            BlendPixels(px, picture, rcAll);
            break;
        case COp::Target:
            DrawTarget(px, op);
            break;
        }
    }
}

void AddOps(CPixelWork& work, const PixelBuffer& px, const std::vector<COp>& aOps, const PixelBuffer& picture)
{
    work.SetPixels(px, {0, 0, W, H});
    for (const COp& op : aOps) {
        switch (op.eKind) {
        case COp::Line:
            work.AddLine(op.pts.data(), op.pts.size(), op.fWidth, op.nColour, op.nTimes);
            break;
        case COp::Fill:
            work.AddFill(op.pts.data(), op.pts.size(), op.nColour);
            break;
        case COp::Clear:
            work.AddClear(op.rc);
            break;
        case COp::Picture:
            work.AddPicture(picture);
            break;
        case COp::Target:
            work.AddTarget(RectF{static_cast<float>(op.rc.left), static_cast<float>(op.rc.top),
                                 static_cast<float>(op.rc.right), static_cast<float>(op.rc.bottom)},
                           [px, op] { DrawTarget(px, op); });
            break;
        }
    }
}

} // namespace

// Paints into the kept picture, each laid over a frame as its parts are
// finished: the picture, the frame and the part drawn are those of the ops
// drawn one after another. A paint into a corner after a paint of the whole
// (its clear bounded by the tiles the last drew) leaves nothing of the last;
// then a picture laid over and lines on the whole. On every pixel path.
TEST(PixelWork, DrawsWhatTheOpsDrawnOneAfterAnotherDraw)
{
    tvtest::ForEachPixelPath([](EPixelPath) {
        std::mt19937 rng(31);
        std::vector<uint32_t> frameBase(static_cast<size_t>(W) * H), pictureIn(frameBase.size());
        for (size_t i = 0; i < frameBase.size(); ++i) {
            frameBase[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
            pictureIn[i] = (i / 97) % 5 == 0 ? Colour(rng) : 0u;
        }
        const PixelBuffer pictureBuf{pictureIn.data(), W, H, W};
        std::vector<uint32_t> kept(frameBase.size()), expected(frameBase.size());
        const PixelBuffer px{kept.data(), W, H, W}, pxExpected{expected.data(), W, H, W};
        CPixelWork work;
        for (int nPaint = 0; nPaint < 3; ++nPaint) {
            SCOPED_TRACE(testing::Message() << "paint " << nPaint);
            std::vector<COp> aOps = nPaint == 1 ? Paint(rng, 6, 150.f, 60.f) : Paint(rng, 40, W, H);
            if (nPaint == 2) aOps.insert(aOps.begin() + 1, COp{COp::Picture, {}, 0.f, 0, 1, {}});
            std::vector<uint32_t> frame = frameBase, frameExpected = frameBase;
            const PixelBuffer pxFrame{frame.data(), W, H, W}, pxFrameExpected{frameExpected.data(), W, H, W};

            AddOps(work, px, aOps, pictureBuf);
            work.LayOnto(pxFrame);
            work.Run(px, {0, 0, W, H}, nullptr);
            PixelRect rcLaid;
            ASSERT_TRUE(work.Laid(rcLaid));

            DrawOneAfterAnother(pxExpected, aOps, pictureBuf);
            BlendPixels(pxFrameExpected, pxExpected, {0, 0, W, H});
            EXPECT_TRUE(kept == expected) << "the picture";
            EXPECT_TRUE(frame == frameExpected) << "the frame";
            const PixelRect rcDrawn = DrawnPixels(pxExpected, {0, 0, W, H});
            EXPECT_TRUE(rcLaid.left == rcDrawn.left && rcLaid.top == rcDrawn.top && rcLaid.right == rcDrawn.right &&
                        rcLaid.bottom == rcDrawn.bottom)
                << rcLaid.left << "," << rcLaid.top << "," << rcLaid.right << "," << rcLaid.bottom;
            EXPECT_TRUE(work.Empty());
        }
    });
}
