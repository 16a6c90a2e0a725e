/*
 * Draws text with an outline and a fill onto a render target. COutlinedTextEffect holds the two
 * brushes, and CCustomTextRenderer draws a layout either with its default brush or with an
 * effect's outline and fill. COutlinedTextLabel ties them together: its first Draw makes the
 * format, the effect and the default brush. It then either draws straight to the target, or, when
 * the target's Cairo matrix is a plain uniform scale and offset, paints a cached image of the text
 * at a whole device pixel.
 */
#include "mapwnd/OutlinedText.h"

#include "mapwnd/TextFormat.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

COutlinedTextEffect::COutlinedTextEffect(uint32_t clrOutline, int nOutlineAlpha, uint32_t clrFill, int nFillAlpha,
                                         float fOutlineWidth)
    : m_clrOutline(clrOutline), m_nOutlineAlpha(nOutlineAlpha), m_clrFill(clrFill), m_nFillAlpha(nFillAlpha),
      m_fOutlineWidth(fOutlineWidth)
{
    // Type 1 marks the outlined effect; CCustomTextRenderer::Draw only casts contexts that carry
    // it.
    m_nEffectType = 1;
}

bool COutlinedTextEffect::Create()
{
    // Each alpha is clamped to 0..255 and scaled to 0..1, so 300 gives full strength and -5 gives
    // none.
    m_pOutlineBrush = std::make_unique<gfx::CSolidColorBrush>(
        gfx::ColorFromColorRef(m_clrOutline, float(std::clamp(m_nOutlineAlpha, 0, 255)) / 255.f));
    m_pFillBrush = std::make_unique<gfx::CSolidColorBrush>(
        gfx::ColorFromColorRef(m_clrFill, float(std::clamp(m_nFillAlpha, 0, 255)) / 255.f));
    return true;
}

void COutlinedTextEffect::Destroy()
{
    m_pOutlineBrush.reset();
    m_pFillBrush.reset();
}

bool CCustomTextRenderer::Draw(const gfx::CTextLayout& layout, gfx::PointF origin, const CCustomEffect* pContext) const
{
    if (!m_pTarget) return false;
    if (!pContext) {
        if (!m_pDefaultBrush) return false;
        m_pTarget->DrawTextLayout(origin, layout, *m_pDefaultBrush);
        return true;
    }
    // Any other effect type, a failed cast or an invalid effect returns false with nothing drawn.
    const auto* pEffect = pContext->m_nEffectType == 1 ? dynamic_cast<const COutlinedTextEffect*>(pContext) : nullptr;
    if (!pEffect || !pEffect->IsValid()) return false;
    m_pTarget->DrawOutlinedTextLayout(origin, layout, *pEffect->m_pOutlineBrush, pEffect->m_fOutlineWidth,
                                      *pEffect->m_pFillBrush);
    return true;
}

void COutlinedTextLabel::CreateTextFormat()
{
    m_pFormat = ::CreateTextFormat(m_strFamilies, m_fSize, m_nWeight);
}

void COutlinedTextLabel::CSpriteDeleter::operator()(cairo_surface_t* p) const
{
    cairo_surface_destroy(p);
}

void COutlinedTextLabel::DrawDirect(double x, double y, std::string_view svText)
{
    m_renderer.SetRenderTarget(m_pTarget);
    const gfx::SizeF size = m_pTarget->GetSize();
    gfx::CTextLayout layout(svText, *m_pFormat, size.width, size.height);
    const gfx::TextMetrics m = layout.GetMetrics();
    // Centres the layout's box on (x, y), in target units.
    m_renderer.Draw(layout, {float(x - m.width / 2.0), float(y - m.height / 2.0)}, m_pEffect.get());
}

void COutlinedTextLabel::Draw(double x, double y, std::string_view svText)
{
    if (!m_pTarget) return;
    if (!m_pFormat) CreateTextFormat();
    if (!m_pEffect) {
        m_pEffect = std::make_unique<COutlinedTextEffect>(m_clrOutline, m_nOutlineAlpha, m_clrFill, m_nFillAlpha,
                                                          m_fOutlineWidth);
        m_pEffect->Create();
    }
    if (!m_bCreated) {
        m_pDefaultBrush = std::make_unique<gfx::CSolidColorBrush>(gfx::ColorFromColorRef(m_clrFill));
        m_renderer.SetDefaultBrush(m_pDefaultBrush.get());
        m_bCreated = true;
    }
    cairo_t* cr = m_pTarget->GetCairo();
    cairo_matrix_t mx;
    // The matrix is read only when there is a Cairo context; the test below checks !cr first, so
    // mx is never read unset.
    if (cr) cairo_get_matrix(cr, &mx);
    // Only a plain scale and offset keep a painted image pixel for pixel.
    if (!cr || mx.xy != 0.0 || mx.yx != 0.0 || mx.xx != mx.yy || !(mx.xx > 0.0) || !std::isfinite(x) ||
        !std::isfinite(y)) {
        DrawDirect(x, y, svText);
        return;
    }
    const double s = mx.xx;
    const Style style{
        m_fSize,   m_clrFill, m_clrOutline,   m_nFillAlpha, m_nOutlineAlpha, m_strFamilies, m_fOutlineWidth,
        m_nWeight, s,         m_pFormat.get()};
    // Cached images depend on every style field and on the scale, so any change drops them all; a
    // full cache is dropped whole as well.
    if (style != m_spriteStyle || m_sprites.size() >= kMaxSprites) {
        m_sprites.clear();
        m_spriteStyle = style;
    }
    // The centre in device pixels: a whole pixel and a quarter-pixel step.
    const double dx = mx.x0 + s * x, dy = mx.y0 + s * y;
    // Centres farther than a million device pixels are not drawn.
    if (std::fabs(dx) > 1.0e6 || std::fabs(dy) > 1.0e6) return;
    double ox = std::floor(dx), oy = std::floor(dy);
    // Rounds the fraction to quarter steps. For example, dx = 10.9 gives ox = 10 and qx =
    // lround(3.6) = 4, which moves on to ox = 11, qx = 0.
    int qx = static_cast<int>(std::lround((dx - ox) * 4.0)), qy = static_cast<int>(std::lround((dy - oy) * 4.0));
    if (qx == 4) ox += 1.0, qx = 0;
    if (qy == 4) oy += 1.0, qy = 0;
    // The key is the text, then a NUL so the text cannot run into the steps, then the two steps as
    // the digits 0..3.
    std::string key(svText);
    key.push_back('\0');
    key.push_back(static_cast<char>('0' + qx));
    key.push_back(static_cast<char>('0' + qy));
    auto it = m_sprites.find(key);
    if (it == m_sprites.end()) {
        const gfx::SizeF size = m_pTarget->GetSize();
        gfx::CTextLayout layout(svText, *m_pFormat, size.width, size.height);
        const gfx::TextMetrics m = layout.GetMetrics();
        // The pad covers the outline in device pixels plus 2. For example, with s = 1, a width of
        // 40 and an outline of 2: pad = 4, cx = 24 and w = 50.
        const int pad = static_cast<int>(std::ceil(m_fOutlineWidth * s)) + 2;
        const int cx = static_cast<int>(std::ceil(s * m.width / 2.0)) + pad;
        const int cy = static_cast<int>(std::ceil(s * m.height / 2.0)) + pad;
        const int w = 2 * cx + 2, h = 2 * cy + 2;
        // Images over 4096 pixels on either side, and surfaces that fail to be made, fall back to
        // drawing directly.
        if (w > 4096 || h > 4096) {
            DrawDirect(x, y, svText);
            return;
        }
        std::unique_ptr<cairo_surface_t, CSpriteDeleter> pSurface(
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
        if (cairo_surface_status(pSurface.get()) != CAIRO_STATUS_SUCCESS) {
            DrawDirect(x, y, svText);
            return;
        }
        {
            // Sized in target units (pixels / s) at scale s, so the text is laid out as it would
            // be on the target.
            gfx::CRenderTarget sprite(pSurface.get(), {float(w / s), float(h / s)}, float(s));
            m_renderer.SetRenderTarget(&sprite);
            // The text's top left where the target would have it, relative
            // to the image's whole-pixel origin.
            const double tx = (cx + qx / 4.0) / s - m.width / 2.0, ty = (cy + qy / 4.0) / s - m.height / 2.0;
            m_renderer.Draw(layout, {float(tx), float(ty)}, m_pEffect.get());
            // Puts the renderer back on the window's target for later draws.
            m_renderer.SetRenderTarget(m_pTarget);
        }
        // Flushes so that Cairo sees the finished pixels when the image is used as a source.
        cairo_surface_flush(pSurface.get());
        it = m_sprites.emplace(std::move(key), CSprite{std::move(pSurface), cx, cy}).first;
    }
    cairo_save(cr);
    // With the identity matrix the offset is in device pixels: the image's point (cx, cy) lands on
    // (ox, oy), and the quarter step drawn into the image restores the fraction.
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, it->second.pSurface.get(), ox - it->second.cx, oy - it->second.cy);
    cairo_paint(cr);
    cairo_restore(cr);
}
