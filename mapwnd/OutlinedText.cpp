#include "mapwnd/OutlinedText.h"

#include "mapwnd/TextFormat.h"

#include <algorithm>

COutlinedTextEffect::COutlinedTextEffect(uint32_t clrOutline, int nOutlineAlpha, uint32_t clrFill, int nFillAlpha,
                                         float fOutlineWidth)
    : m_clrOutline(clrOutline), m_nOutlineAlpha(nOutlineAlpha), m_clrFill(clrFill), m_nFillAlpha(nFillAlpha),
      m_fOutlineWidth(fOutlineWidth)
{
    m_nEffectType = 1;
}

bool COutlinedTextEffect::Create()
{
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
    if (!m_pTarget)
        return false;
    if (!pContext) {
        if (!m_pDefaultBrush)
            return false;
        m_pTarget->DrawTextLayout(origin, layout, *m_pDefaultBrush);
        return true;
    }
    const auto* pEffect = pContext->m_nEffectType == 1 ? dynamic_cast<const COutlinedTextEffect*>(pContext) : nullptr;
    if (!pEffect || !pEffect->IsValid())
        return false;
    m_pTarget->DrawOutlinedTextLayout(origin, layout, *pEffect->m_pOutlineBrush, pEffect->m_fOutlineWidth,
                                      *pEffect->m_pFillBrush);
    return true;
}

void COutlinedTextLabel::CreateTextFormat()
{
    m_pFormat = ::CreateTextFormat(m_strFamilies, m_fSize, m_nWeight);
}

void COutlinedTextLabel::Draw(double x, double y, std::string_view svText)
{
    if (!m_pTarget)
        return;
    if (!m_pFormat)
        CreateTextFormat();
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
    m_renderer.SetRenderTarget(m_pTarget);
    const gfx::SizeF size = m_pTarget->GetSize();
    gfx::CTextLayout layout(svText, *m_pFormat, size.width, size.height);
    const gfx::TextMetrics m = layout.GetMetrics();
    m_renderer.Draw(layout, {float(x - m.width / 2.0), float(y - m.height / 2.0)}, m_pEffect.get());
}
