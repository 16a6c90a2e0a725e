/*
 * Paints a station tile in three horizontal bands: title, time and an optional footer. Font sizes
 * come from measuring text at size 20 in one shared measuring format and scaling linearly so the
 * text fills a share of its band's height and of the tile's width. Draw creates brushes, formats
 * and layouts lazily when they are missing; the Release methods drop groups of them so the next
 * Draw builds them again. The title, time and footer strings are read from members.
 */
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
    // The metrics and overhangs are copied out so Draw can centre the text without asking the
    // layout again.
    auto pLayout = std::make_unique<gfx::CTextLayout>(strText, format, 1000.f, 5000.f);
    *pMetrics = pLayout->GetMetrics();
    *pOverhang = pLayout->GetOverhangMetrics();
    return pLayout;
}

namespace {

// The fractions of the bands and the shares of them the text may fill.
constexpr float kTitleBand = 0.25f, kFooterBand = 0.2f;
constexpr float kTitleShare = 0.9f, kTimeWidthShare = 0.75f, kTimeHeightShare = 0.8f, kFooterShare = 0.9f;

std::unique_ptr<gfx::CTextFormat> MakeMeasureFormat()
{
    // Size 20 is the measuring size: every fit below divides a measured extent by 20 to scale it.
    return CreateTextFormat(CStationWndPainter::kFontFamilies, 20.f, 400, gfx::FontStyle::Normal, 5);
}

// Where a UTF-8 text may be cut before byte n.
std::size_t CharacterStart(const std::string& str, std::size_t n)
{
    // Steps back over UTF-8 continuation bytes (10xxxxxx) so a cut never splits a character: in
    // "aé", byte 2 is a continuation byte and moves back to 1.
    while (n > 0 && (static_cast<unsigned char>(str[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

} // namespace

int CStationWndPainter::MinimumTileHeight(bool bFooter)
{
    const auto pFormat = MakeMeasureFormat();
    const gfx::TextMetrics metrics = gfx::CTextLayout("00:00", *pFormat, 5000.f, 1000.f).GetMetrics();
    const float w20 = std::max(metrics.width, 1.f), h20 = std::max(metrics.height, 1.f);
    const float fFooter = bFooter ? kFooterBand : 0.f;
    const float fTime = 1.f - kTitleBand - fFooter;
    // Each band's height limit, then the width limits of a tile 2h wide (the
    // title's width depends on the title, which is shortened instead).
    float h = kMinFontSize * h20 / (20.f * kTitleBand * kTitleShare);
    h = std::max(h, kMinFontSize * h20 / (20.f * fTime * kTimeHeightShare));
    // The width limit takes a tile 2h wide, so the time's room is 0.75 * 2h.
    h = std::max(h, kMinFontSize * w20 / (20.f * 2.f * kTimeWidthShare));
    if (bFooter) {
        h = std::max(h, kMinFontSize * h20 / (20.f * fFooter * kFooterShare));
        h = std::max(h, kMinFontSize * w20 / (20.f * 2.f * kFooterShare));
    }
    // Rounded up so the integer height never falls just short of a limit.
    return static_cast<int>(std::ceil(h));
}

gfx::CTextFormat& CStationWndPainter::MeasureFormat()
{
    if (!m_pMeasureFormat) m_pMeasureFormat = MakeMeasureFormat();
    return *m_pMeasureFormat;
}

float CStationWndPainter::MeasuredWidth(const std::string& strText, float fSize)
{
    return gfx::CTextLayout(strText, MeasureFormat(), 5000.f, 1000.f).GetMetrics().width * fSize / 20.f;
}

float CStationWndPainter::FitFontSize(gfx::SizeF sizeTarget, const std::string& strText, float f, float a, float b)
{
    // A band of zero height takes no text, which a size of 0 signals.
    if (f == 0.f) return 0.f;
    const float fBand = f * sizeTarget.height * b;
    const float fWidth = a * sizeTarget.width;
    const gfx::CTextLayout layout(strText, MeasureFormat(), 5000.f, 1000.f);
    const gfx::TextMetrics metrics = layout.GetMetrics();
    const float w20 = metrics.width > 0.f ? metrics.width : 1.f;
    const float h20 = metrics.height > 0.f ? metrics.height : 1.f;
    // The smaller of the height fit and the width fit, each at least 1: a 200 x 100 tile, band
    // 0.25, shares 0.9, with text 120 wide and 24 high at size 20, gives min(18.75, 30) = 18.75.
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
    m_fTitle = kTitleBand;
    // The footer band exists only when the footer option is non-zero; otherwise the time band
    // takes its share.
    m_fFooter = m_options.m_stations.side.nFooter != 0 ? kFooterBand : 0.f;
    m_fTime = 1.f - m_fTitle - m_fFooter;
    // Fitted to the bands, but never below the legible size (the view's
    // layout makes tiles large enough for that in all but the title's width).
    m_fTitleSize = std::max(kMinFontSize, FitFontSize(size, m_strTitle, m_fTitle, kTitleShare, kTitleShare));
    m_fTimeSize = std::max(kMinFontSize, FitFontSize(size, m_strTime, m_fTime, kTimeWidthShare, kTimeHeightShare));
    // The footer is sized on the time text, so every tile's footer is alike.
    m_fFooterSize = m_fFooter > 0.f
                        ? std::max(kMinFontSize, FitFontSize(size, m_strTime, m_fFooter, kFooterShare, kFooterShare))
                        : 0.f;
    // A title too wide at the legible size keeps its beginning and an ellipsis.
    m_strShownTitle = m_strTitle;
    const float fRoom = kTitleShare * size.width;
    if (MeasuredWidth(m_strShownTitle, m_fTitleSize) > fRoom) {
        // Each pass cuts back one whole character, drops blanks before the cut, appends an
        // ellipsis and measures again; it stops once the text fits or nothing is left but the
        // ellipsis.
        std::size_t n = m_strTitle.size();
        do {
            n = CharacterStart(m_strTitle, n - 1);
            while (n > 0 && m_strTitle[n - 1] == ' ')
                --n;
            m_strShownTitle = m_strTitle.substr(0, n) + "\u2026";
        } while (n > 0 && MeasuredWidth(m_strShownTitle, m_fTitleSize) > fRoom);
    }
    // The formats are made at the final sizes, and the layouts with them, so the metrics Draw
    // centres with match what is drawn.
    m_pTitleFormat = CreateTextFormat(kFontFamilies, m_fTitleSize, 400, gfx::FontStyle::Normal, 5);
    m_pTimeFormat = CreateTextFormat(kFontFamilies, m_fTimeSize, 400, gfx::FontStyle::Normal, 5);
    m_pTitleLayout = MakeLayout(m_strShownTitle, *m_pTitleFormat, &m_titleMetrics, &m_titleOverhang);
    m_pTimeLayout = MakeLayout(m_strTime, *m_pTimeFormat, &m_timeMetrics, &m_timeOverhang);
}

bool CStationWndPainter::Draw(gfx::CRenderTarget& target, bool bShown)
{
    // A hidden tile builds and draws nothing and still reports success.
    if (!bShown) return true;
    const gfx::SizeF size = target.GetSize();
    const float W = size.width, H = size.height;
    if (!m_pBackBrush) CreateBrushes();
    // The layout keeps the size the target had when it ran; a later size takes effect only once
    // the text resources are released.
    if (!m_pTitleFormat) LayoutPass(size);
    // The footer is built apart from the other texts so ReleaseFooter can have only it rebuilt.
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
    // The time band starts below the title band and the one-pixel border offset; the footer band
    // starts where the time band ends.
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
    // Unlike the other releases, this also drops the measuring format, which MeasureFormat makes
    // again when next needed.
    m_pMeasureFormat.reset();
    ReleaseBrushes();
    ReleaseTextResources();
}
