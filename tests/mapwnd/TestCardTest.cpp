// The drawing test card: shapes, dashes, arcs with both fill rules, rounded
// boxes, clipped and transformed drawing, outlined, lit and shadowed text in
// a segment font, all drawn into an image and compared with the committed
// reference within a small per-pixel tolerance. On a difference the picture
// is written to the test output folder for a person to look at; with
// TV_UPDATE_REFERENCE=1 in the environment it replaces the reference.
#include "mapwnd/LightingEffect.h"
#include "mapwnd/OutlinedText.h"
#include "mapwnd/PanelShadow.h"
#include "mapwnd/PrivateFonts.h"
#include "mapwnd/TextFormat.h"
#include "platform/gfx/Gfx.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace {

using namespace gfx;

void LoadProgramFonts()
{
    static bool s_bDone = false;
    if (s_bDone) return;
    s_bDone = true;
    const char* psz = std::getenv("TV_BIN_DIR");
    LoadPrivateFonts(psz ? std::filesystem::path(psz) / "Fonts" : std::filesystem::path());
}

bool HaveSegmentFont()
{
    LoadProgramFonts();
    auto p = GetPrivateFontCollection();
    return p && p->HasFamily("DSEG7 Classic");
}

CBitmap DrawTestCard()
{
    CBitmap card = CBitmap::Create(480, 320);
    CRenderTarget rt(card);
    rt.BeginDraw();
    rt.Clear(ColorFromRGB(24, 32, 48));
    CSolidColorBrush white(ColorFromRGB(255, 255, 255)), red(ColorFromRGB(220, 40, 40)),
        green(ColorFromRGB(40, 200, 80)), yellow(ColorFromRGB(240, 220, 40));
    CSolidColorBrush halfBlue(ColorFromRGB(60, 120, 255));
    halfBlue.SetOpacity(0.5f);

    // Lines: solid, dashes {6, 4} and {8, 4} in stroke widths, round caps.
    StrokeStyleProperties dashProps;
    dashProps.dashStyle = DashStyle::Custom;
    dashProps.miterLimit = 0.f;
    CStrokeStyle dash64(dashProps, {6.f, 4.f}), dash84(dashProps, {8.f, 4.f});
    StrokeStyleProperties roundProps;
    roundProps.startCap = roundProps.endCap = CapStyle::Round;
    CStrokeStyle round(roundProps);
    rt.DrawLine({10, 10}, {150, 10}, white, 1.f);
    rt.DrawLine({10, 22}, {150, 22}, white, 1.5f, &dash64);
    rt.DrawLine({10, 34}, {150, 34}, yellow, 2.f, &dash84);
    rt.DrawLine({20, 48}, {140, 48}, red, 6.f, &round);

    // Arcs with both fill rules: two overlapping discs in one geometry.
    for (int k = 0; k < 2; ++k) {
        CPathGeometry g;
        g.SetFillMode(k == 0 ? FillMode::Alternate : FillMode::Winding);
        for (float cx : {30.f, 55.f}) {
            const float x0 = cx + 80.f * k, y0 = 95.f;
            g.BeginFigure({x0 + 22.f, y0});
            g.AddArc({{x0 - 22.f, y0}, {22.f, 22.f}, 0.f, SweepDirection::Clockwise, ArcSize::Small});
            g.AddArc({{x0 + 22.f, y0}, {22.f, 22.f}, 0.f, SweepDirection::Clockwise, ArcSize::Small});
            g.EndFigure(FigureEnd::Closed);
        }
        rt.FillGeometry(g, green);
        rt.DrawGeometry(g, white, 1.f);
    }
    // A moon-like figure: two arcs with different radii, one large arc.
    CPathGeometry moon;
    moon.BeginFigure({200, 70});
    moon.AddArc({{200, 120}, {25, 25}, 0.f, SweepDirection::Clockwise, ArcSize::Small});
    moon.AddArc({{200, 70}, {12, 25}, 0.f, SweepDirection::CounterClockwise, ArcSize::Small});
    moon.EndFigure(FigureEnd::Closed);
    rt.FillGeometry(moon, yellow);
    CPathGeometry large;
    large.BeginFigure({250, 95}, FigureBegin::Hollow);
    large.AddArc({{280, 95}, {20, 12}, 30.f, SweepDirection::Clockwise, ArcSize::Large});
    large.EndFigure(FigureEnd::Open);
    rt.DrawGeometry(large, red, 2.f);

    // Rounded boxes, filled with a translucent brush and outlined.
    rt.FillRoundedRectangle({{310, 60, 460, 130}, 10, 10}, halfBlue);
    rt.DrawRoundedRectangle({{310, 60, 460, 130}, 10, 10}, white, 1.f);
    rt.FillEllipse({{385, 95}, 30, 15}, red);

    // Clipped and transformed drawing.
    rt.PushAxisAlignedClip({10, 140, 110, 190});
    rt.SetTransform(Matrix3x2F::Rotation(20.f, {60, 165}));
    rt.FillRectangle({20, 150, 100, 180}, green);
    rt.DrawRectangle({20, 150, 100, 180}, white, 2.f);
    rt.SetTransform(Matrix3x2F::Identity());
    rt.PopAxisAlignedClip();
    CLinearGradientBrush ramp({{0.f, ColorFromRGB(0, 0, 0)}, {1.f, ColorFromRGB(255, 128, 0)}}, {130, 0}, {300, 0});
    rt.FillRectangle({130, 145, 300, 185}, ramp);

    // Outlined text in the segment font, and a shadowed panel with lit digits.
    auto pSegment = CreateTextFormat("DSEG7 Classic", 40.f);
    CSolidColorBrush fill(ColorFromRGB(255, 230, 120));
    COutlinedTextEffect effect(0x2020E0, 255, 0x40E0FF, 255, 2.f);
    effect.Create();
    CCustomTextRenderer renderer;
    renderer.SetRenderTarget(&rt);
    renderer.SetDefaultBrush(&fill);
    CTextLayout digits("12:34", *pSegment, 1000.f, 5000.f);
    renderer.Draw(digits, {10, 200}, &effect);

    auto off = rt.CreateCompatibleRenderTarget({220, 80});
    off->Clear({0, 0, 0, 0});
    off->FillRoundedRectangle({{0, 0, 220, 80}, 8, 8}, CSolidColorBrush(ColorFromRGB(30, 60, 90)));
    CTextLayout time("88:88", *pSegment, 220.f, 80.f);
    off->DrawTextLayout({12, 12}, time, CSolidColorBrush(ColorFromRGB(120, 255, 160)));
    off->EndDraw();
    CPanelShadow shadow;
    shadow.DrawPanelShadow(rt, *off, shadow.m_fShadowOffset, shadow.m_fShadowOffset, 240, 200);

    auto lit = rt.CreateCompatibleRenderTarget({200, 60});
    lit->Clear({0, 0, 0, 0});
    CTextLayout raised("56", *pSegment, 200.f, 60.f);
    lit->DrawTextLayout({0, 0}, raised, CSolidColorBrush(ColorFromRGB(200, 200, 255)));
    lit->EndDraw();
    CLightingEffect lighting;
    lighting.Draw(rt, *lit, 40.f, 3.f, 3.f, 20.f, 255.f);
    EXPECT_TRUE(rt.EndDraw());
    return card;
}

TEST(TestCard, MatchesTheReferencePicture)
{
    if (!HaveSegmentFont()) GTEST_SKIP() << "the program folder has no DSEG fonts";
    const CBitmap card = DrawTestCard();
    const auto reference = tvtest::DataDir() / "gfx" / "testcard.png";
    if (const char* p = std::getenv("TV_UPDATE_REFERENCE"); p && *p == '1') {
        std::ofstream(reference, std::ios::binary) << EncodePng(card);
        GTEST_SKIP() << "reference written";
    }
    const CBitmap expected = LoadPngFile(reference);
    ASSERT_TRUE(expected) << "missing reference " << reference;
    const BitmapDifference d = CompareBitmaps(card, expected, 24);
    const bool bOk = d.bSameSize && d.nPixelsOverTolerance <= 200; // 0.13 % of the card
    if (!bOk) std::ofstream(tvtest::OutputDir() / "testcard.png", std::ios::binary) << EncodePng(card);
    EXPECT_TRUE(bOk) << "max channel difference " << d.nMaxChannelDiff << ", " << d.nPixelsOverTolerance
                     << " pixels over tolerance; picture written to " << (tvtest::OutputDir() / "testcard.png");
}

TEST(OutlinedText, RendererDrawsPlainOutlinedOrNothing)
{
    auto pFormat = CreateTextFormat("DejaVu Sans", 30.f, 700);
    CTextLayout layout("Ag", *pFormat, 200.f, 60.f);
    CSolidColorBrush brush(ColorFromRGB(255, 255, 255));
    auto draw = [&](const CCustomEffect* pContext, bool* pbResult) {
        CBitmap bmp = CBitmap::Create(100, 50);
        CRenderTarget rt(bmp);
        CCustomTextRenderer r;
        r.SetRenderTarget(&rt);
        r.SetDefaultBrush(&brush);
        *pbResult = r.Draw(layout, {5, 5}, pContext);
        rt.EndDraw();
        return bmp;
    };
    bool bResult = false;
    // Without a context it looks exactly like a plain layout in the default brush.
    CBitmap plain = draw(nullptr, &bResult);
    EXPECT_TRUE(bResult);
    CBitmap direct = CBitmap::Create(100, 50);
    {
        CRenderTarget rt(direct);
        rt.DrawTextLayout({5, 5}, layout, brush);
    }
    EXPECT_EQ(CompareBitmaps(plain, direct, 0).nPixelsOverTolerance, 0u);
    // An effect of another type is declined and draws nothing.
    CCustomEffect other;
    other.m_nEffectType = 2;
    CBitmap none = draw(&other, &bResult);
    EXPECT_FALSE(bResult);
    EXPECT_EQ(CompareBitmaps(none, CBitmap::Create(100, 50), 0).nPixelsOverTolerance, 0u);
    // Outlined: the outline widens the ink.
    COutlinedTextEffect effect(0x0000FF, 255, 0xFFFFFF, 255, 4.f);
    effect.Create();
    CBitmap outlined = draw(&effect, &bResult);
    EXPECT_TRUE(bResult);
    auto inkCount = [](const CBitmap& b) {
        int n = 0;
        for (size_t i = 0; i < 100 * 50; ++i)
            n += (b.Pixels()[i] >> 24) > 128;
        return n;
    };
    EXPECT_GT(inkCount(outlined), inkCount(plain) * 5 / 4);
}

TEST(OutlinedText, LabelAndStylesDrawCentred)
{
    CBitmap bmp = CBitmap::Create(200, 100);
    CRenderTarget rt(bmp);
    COutlinedTextLabel label;
    label.m_pTarget = &rt;
    label.m_fSize = 20.f;
    label.Draw(100.0, 50.0, "CQ 14");
    COutlinedTextStyles styles;
    styles.SetColours(0x000000, 0xFFFFFF);
    styles.DrawOutlinedText(rt, 10, "A", 0.f, 20.f, 20.f); // never given a size: nothing
    rt.EndDraw();
    // The caption's ink is centred on (100, 50).
    int l = 200, r = -1, t = 100, b = -1;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            if (bmp.Pixels()[y * 200 + x] >> 24)
                l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
    EXPECT_NEAR((l + r + 1) / 2.0, 100.0, 3.0);
    EXPECT_NEAR((t + b + 1) / 2.0, 50.0, 4.0);
    EXPECT_LT(r - l, 90);
}

// The picture the lighting tests light: a filled square in a 50 x 30 target.
std::unique_ptr<CBitmapRenderTarget> LitSquarePicture(const CRenderTarget& like, ColorF colour)
{
    auto off = like.CreateCompatibleRenderTarget({50, 30});
    off->FillRectangle({5, 5, 45, 25}, CSolidColorBrush(colour));
    off->EndDraw();
    return off;
}

TEST(LightingEffect, BlurFollowsTheFontSizeAndTheTargetSwitchRebuilds)
{
    EXPECT_NEAR(CLightingEffect::BlurForSize(23.f), 0.8f, 1e-6f);
    EXPECT_NEAR(CLightingEffect::BlurForSize(46.f), 1.6f, 1e-6f);
    CBitmap a = CBitmap::Create(100, 60), b = CBitmap::Create(100, 60);
    CRenderTarget ra(a), rb(b);
    auto off = LitSquarePicture(ra, ColorFromRGB(255, 255, 255));
    CLightingEffect effect;
    effect.Draw(ra, *off, 23.f, 2.f, 2.f, 10.f, 10.f);
    effect.Draw(ra, *off, 23.f, 2.f, 2.f, 10.f, 10.f);
    EXPECT_EQ(effect.GetBuildCount(), 1u); // nothing changed: drawn from the kept result
    effect.Draw(rb, *off, 23.f, 2.f, 2.f, 10.f, 10.f);
    effect.Draw(ra, *off, 23.f, 2.f, 2.f, 10.f, 10.f);
    EXPECT_EQ(effect.GetBuildCount(), 3u);
    ra.EndDraw();
    // The text is there with its shadow below and to the right.
    EXPECT_EQ(a.Pixels()[20 * 100 + 30] >> 24, 255u);
    EXPECT_GT(a.Pixels()[(10 + 26) * 100 + 10 + 46] >> 24, 60u);
    EXPECT_EQ(a.Pixels()[(10 - 4) * 100 + 10] >> 24, 0u);
}

TEST(TestCard, PackedLitPictureDrawsTheSamePixels)
{
    CBitmap a = CBitmap::Create(100, 60), b = CBitmap::Create(100, 60);
    CRenderTarget ra(a), rb(b);
    CLightingEffect effect;
    effect.Draw(ra, *LitSquarePicture(ra, ColorFromRGB(200, 120, 255)), 23.f, 2.f, 2.f, 10.f, 10.f);
    ra.EndDraw();
    effect.Pack();
    EXPECT_TRUE(effect.IsPacked());
    EXPECT_TRUE(effect.DrawKept(rb, 10.f, 10.f));
    rb.EndDraw();
    EXPECT_FALSE(effect.IsPacked());
    EXPECT_EQ(effect.GetBuildCount(), 1u);
    EXPECT_TRUE(std::equal(a.Pixels(), a.Pixels() + 100 * 60, b.Pixels()));

    // A damaged packing unpacks to nothing rather than to wrong pixels.
    gfx::PackedBitmap packed = gfx::Pack(a);
    ASSERT_FALSE(packed.IsEmpty());
    EXPECT_TRUE(std::equal(a.Pixels(), a.Pixels() + 100 * 60, gfx::Unpack(packed).Pixels()));
    packed.bytes.resize(packed.bytes.size() / 2);
    EXPECT_FALSE(gfx::Unpack(packed));
}

} // namespace
