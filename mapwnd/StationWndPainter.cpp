#include "mapwnd/StationWndPainter.h"

#include <algorithm>
#include <cmath>

#include "core/Options.h"
#include "mapwnd/TextFormat.h"

CStationWndPainter::CStationWndPainter(const COptions& options) : m_options(options)
{
}

std::unique_ptr<gfx::CTextLayout> CStationWndPainter::MakeLayout(const std::string& strText,
                                                                 const gfx::CTextFormat& format,
                                                                 gfx::TextMetrics* pMetrics,
                                                                 gfx::OverhangMetrics* pOverhang) const
{
    auto pLayout = std::make_unique<gfx::CTextLayout>(strText, format, 1000.f, 5000.f);
    *pMetrics = pLayout->GetMetrics();
    *pOverhang = pLayout->GetOverhangMetrics();
    return pLayout;
}

float CStationWndPainter::FitFontSize(gfx::SizeF sizeTarget, const std::string& strText, float f, float a, float b)
{
    if (f == 0.f) return 0.f;
    const float fBand = f * sizeTarget.height * b;
    const float fWidth = a * sizeTarget.width;
    if (!m_pMeasureFormat) m_pMeasureFormat = CreateTextFormat(kFontFamilies, 20.f, 400, gfx::FontStyle::Normal, 5);
    const gfx::CTextLayout layout(strText, *m_pMeasureFormat, 5000.f, 1000.f);
    const gfx::TextMetrics metrics = layout.GetMetrics();
    const float w20 = metrics.width > 0.f ? metrics.width : 1.f;
    const float h20 = metrics.height > 0.f ? metrics.height : 1.f;
    return std::min(std::max(1.f, 20.f * fBand / h20), std::max(1.f, 20.f * fWidth / w20));
}

void CStationWndPainter::CreateBrushes()
{
    const gfx::ColorF colText = gfx::ColorFromColorRef(m_options.m_stations.side.colText);
    m_pBackBrush = std::make_unique<gfx::CSolidColorBrush>(gfx::ColorFromColorRef(m_options.m_stations.side.colBack));
    m_pBorderBrush = std::make_unique<gfx::CSolidColorBrush>(gfx::ColorFromRGB(128, 128, 128));
    m_pTitleBrush = std::make_unique<gfx::CSolidColorBrush>(colText);
    m_pTimeBrush = std::make_unique<gfx::CSolidColorBrush>(colText);
    m_pFooterBrush = std::make_unique<gfx::CSolidColorBrush>(colText);
}

void CStationWndPainter::LayoutPass(gfx::SizeF size)
{
    m_fTitle = 0.25f;
    m_fFooter = m_options.m_stations.side.nFooter != 0 ? 0.2f : 0.f;
    m_fTime = 1.f - m_fTitle - m_fFooter;
    m_fTitleSize = FitFontSize(size, m_strTitle, m_fTitle, 0.9f, 0.9f);
    m_fTimeSize = FitFontSize(size, m_strTime, m_fTime, 0.75f, 0.8f);
    // The footer is sized on the time text, so every tile's footer is alike.
    m_fFooterSize = FitFontSize(size, m_strTime, m_fFooter, 0.9f, 0.9f);
    m_pTitleFormat = CreateTextFormat(kFontFamilies, m_fTitleSize, 400, gfx::FontStyle::Normal, 5);
    m_pTimeFormat = CreateTextFormat(kFontFamilies, m_fTimeSize, 400, gfx::FontStyle::Normal, 5);
    m_pTitleLayout = MakeLayout(m_strTitle, *m_pTitleFormat, &m_titleMetrics, &m_titleOverhang);
    m_pTimeLayout = MakeLayout(m_strTime, *m_pTimeFormat, &m_timeMetrics, &m_timeOverhang);
}

bool CStationWndPainter::Draw(gfx::CRenderTarget& target, bool bShown)
{
    if (!bShown) return true;
    const gfx::SizeF size = target.GetSize();
    const float W = size.width, H = size.height;
    if (!m_pBackBrush) CreateBrushes();
    if (!m_pTitleFormat) LayoutPass(size);
    if (m_fFooterSize > 0.f && (!m_pFooterFormat || !m_pFooterLayout)) {
        m_pFooterFormat = CreateTextFormat(kFontFamilies, m_fFooterSize, 400, gfx::FontStyle::Normal, 5);
        // The countdown texts begin with a line break (they are also shown
        // below other text); in the band only the visible line is laid out,
        // which centres it in the band.
        const std::size_t nStart = std::min(m_strFooter.find_first_not_of("\r\n"), m_strFooter.size());
        m_pFooterLayout = MakeLayout(m_strFooter.substr(nStart), *m_pFooterFormat, &m_footerMetrics, &m_footerOverhang);
    }

    target.FillRectangle({0.f, 0.f, W, H}, *m_pBackBrush);
    target.DrawRectangle({0.f, 0.f, W, H}, *m_pBorderBrush, 1.f);

    // Title band: 1 .. m_fTitle x H.
    target.DrawTextLayout({(W - m_titleMetrics.width) / 2.f,
                           (m_fTitle * H - m_titleMetrics.height) / 2.f + 1.f - std::fabs(m_titleOverhang.top) / 2.f},
                          *m_pTitleLayout, *m_pTitleBrush);

    // Time band below it.
    if (!m_pTimeLayout) m_pTimeLayout = MakeLayout(m_strTime, *m_pTimeFormat, &m_timeMetrics, &m_timeOverhang);
    const float fTimeTop = m_fTitle * H + 1.f;
    target.DrawTextLayout({(W - m_timeMetrics.width) / 2.f,
                           (m_fTime * H - m_timeMetrics.height) / 2.f + fTimeTop - std::fabs(m_timeOverhang.top) / 2.f},
                          *m_pTimeLayout, *m_pTimeBrush);

    // Footer band at the bottom.
    if (m_fFooterSize > 0.f && m_pFooterLayout) {
        const float fFooterTop = fTimeTop + m_fTime * H;
        target.DrawTextLayout(
            {(W - m_footerMetrics.width) / 2.f,
             (m_fFooter * H - m_footerMetrics.height) / 2.f + fFooterTop - std::fabs(m_footerOverhang.top) / 2.f},
            *m_pFooterLayout, *m_pFooterBrush);
    }
    return true;
}

void CStationWndPainter::ReleaseBrushes()
{
    m_pBackBrush.reset();
    m_pBorderBrush.reset();
    m_pTitleBrush.reset();
    m_pTimeBrush.reset();
    m_pFooterBrush.reset();
}

void CStationWndPainter::ReleaseTextResources()
{
    m_pTitleFormat.reset();
    m_pTimeFormat.reset();
    m_pFooterFormat.reset();
    m_pTitleLayout.reset();
    m_pTimeLayout.reset();
    m_pFooterLayout.reset();
}

void CStationWndPainter::ReleaseFooter()
{
    m_pFooterFormat.reset();
    m_pFooterLayout.reset();
}

void CStationWndPainter::ReleaseAll()
{
    m_pMeasureFormat.reset();
    ReleaseBrushes();
    ReleaseTextResources();
}
