/*
 * Draws two kinds of panel decoration. The drop shadow is composed once from an off-screen panel
 * bitmap and reused while the bitmap's hash and the offsets stay the same. The outlined text comes
 * from a set of cached text styles that share one colour pair, one default brush and one renderer.
 * Each style keeps its own text format, rebuilt when the size changes, and its own effect, rebuilt
 * when the shared colours change. A SetColours call therefore takes effect at each style's next
 * draw.
 */
#include "mapwnd/PanelShadow.h"

#include "core/Appearance.h"
#include "mapwnd/LightingEffect.h"
#include "mapwnd/TerravaneWnd.h"
#include "mapwnd/TextFormat.h"

const CAppearanceSettings& PanelAppearance(const CTerravaneWnd& wnd)
{
    // A function-local static, built once on first use, so the reference returned stays valid for
    // callers that keep it.
    static const CAppearanceSettings s_default;
    return wnd.m_pAppearance ? *wnd.m_pAppearance : s_default;
}

gfx::ColorF PanelColour(const CColourF& c)
{
    return gfx::ColorF{c.r, c.g, c.b, c.a};
}

void CPanelShadow::DrawPanelShadow(gfx::CRenderTarget& target, gfx::CBitmapRenderTarget& offscreen, float fOffsetY,
                                   float fOffsetX, float fLeft, float fTop)
{
    const gfx::CBitmap panel = offscreen.GetBitmap();
    if (!panel) return;
    // The hash stands for the panel's picture, so a panel redrawn to the same pixels at the same
    // offsets skips the blur and only the final image draw runs.
    const uint64_t nHash = HashBitmap(panel);
    // A rebuild happens on the first call (no composed bitmap yet), when the picture's hash
    // changes, or when either offset changes; m_nBuilds counts them for GetBuildCount.
    if (!m_composed.bitmap || nHash != m_nHash || fOffsetX != m_fDx || fOffsetY != m_fDy) {
        m_composed = gfx::DropShadow(panel, m_fBlurStdDev, m_shadowColour, fOffsetX, fOffsetY);
        m_nHash = nHash, m_fDx = fOffsetX, m_fDy = fOffsetY;
        ++m_nBuilds;
    }
    // The composed image carries its own offset from the panel's origin, so that offset is added
    // to the given top-left.
    target.DrawImage(m_composed.bitmap, {fLeft + m_composed.offset.x, fTop + m_composed.offset.y},
                     gfx::Interpolation::Linear, gfx::CompositeMode::SourceOver);
}

void COutlinedTextStyles::SetColours(uint32_t clrBack, uint32_t clrText)
{
    m_clrBack = clrBack;
    m_clrText = clrText;
}

void COutlinedTextStyles::ResetStyle(int nStyle)
{
    // The bound includes kCount because m_styles has kCount + 1 entries, the last being the
    // DrawOutlinedTextAt style; any other value is ignored.
    if (nStyle >= 0 && nStyle <= kCount) m_styles[size_t(nStyle)] = Style{};
}

void COutlinedTextStyles::DrawOutlinedText(gfx::CRenderTarget& target, int nStyle, std::string_view svText,
                                           float fFontSize, float fX, float fY)
{
    // Only 0..kCount-1 pass here, so the DrawOutlinedTextAt style cannot be reached by index;
    // style 0 is drawn at alpha 25 for outline and fill, every other style at 255.
    if (nStyle < 0 || nStyle >= kCount) return;
    Draw(target, m_styles[size_t(nStyle)], nStyle == 0 ? 25 : 255, svText, fFontSize, {fX, fY}, true);
}

void COutlinedTextStyles::DrawOutlinedTextAt(gfx::CRenderTarget& target, std::string_view svText, gfx::PointF pt,
                                             float fFontSize)
{
    Draw(target, m_styles[kCount], 255, svText, fFontSize, pt, false);
}

void COutlinedTextStyles::Draw(gfx::CRenderTarget& target, Style& style, int nAlpha, std::string_view svText,
                               float fFontSize, gfx::PointF pt, bool bCentred)
{
    // A size of 0 or less keeps the cached format, and a new size builds a fresh one at weight
    // 400: calls with 24, then 0, then 24 build the format once.
    if (fFontSize > 0.f && (fFontSize != style.fSize || !style.pFormat)) {
        style.pFormat = CreateTextFormat(kFamilies, fFontSize, 400);
        style.fSize = fFontSize;
    }
    if (!style.pFormat) return; // no size was ever given
    // The style records the colours its effect was made with, so a SetColours call rebuilds the
    // effect here on this style's next draw.
    if (!style.pEffect || style.clrBack != m_clrBack || style.clrText != m_clrText) {
        style.pEffect = std::make_unique<COutlinedTextEffect>(m_clrBack, nAlpha, m_clrText, nAlpha, 2.f);
        style.pEffect->Create();
        style.clrBack = m_clrBack, style.clrText = m_clrText;
    }
    // The default brush is made once with the text colour of its first draw and is not rebuilt by
    // later SetColours calls.
    if (!m_pDefaultBrush) m_pDefaultBrush = std::make_unique<gfx::CSolidColorBrush>(gfx::ColorFromColorRef(m_clrText));
    m_renderer.SetRenderTarget(&target);
    m_renderer.SetDefaultBrush(m_pDefaultBrush.get());
    const gfx::SizeF size = target.GetSize();
    // The layout box is the whole target, so a caption that fits the target is not wrapped.
    gfx::CTextLayout layout(svText, *style.pFormat, size.width, size.height);
    // Centring subtracts half the measured extent: text 60 wide and 20 high at (100, 50) starts at
    // (70, 40).
    if (bCentred) {
        const gfx::TextMetrics m = layout.GetMetrics();
        pt = {pt.x - m.width / 2.f, pt.y - m.height / 2.f};
    }
    m_renderer.Draw(layout, pt, style.pEffect.get());
}
