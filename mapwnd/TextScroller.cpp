/*
 * Renders the joined lines once into a bitmap and scrolls the strip by copying slices of it. Start
 * joins the lines, notes the start time and calls RenderText, whose sizes PixelOffset and Paint
 * then use. Stop only clears the running flag; Reset also drops the bitmap and the format, so the
 * next Start builds both again.
 */
#include "mapwnd/TextScroller.h"

#include <algorithm>
#include <cmath>

#include "mapwnd/TextFormat.h"

namespace {

constexpr const char* kFamilies = "Consolas,Lucida console,Courier New";

gfx::ColorF StripColour()
{
    return gfx::ColorFromColorRef(CTextScrollerStrip::kStripColour);
}

} // namespace

// Negative speeds count as 0; speed 10 gives 110 DIPs per second.
double CTextScrollerStrip::PixelsPerSecond(int nSpeed)
{
    return (std::max(nSpeed, 0) + 1) * 10.0;
}

double CTextScrollerStrip::ScrollOffset(double dElapsedSeconds, int nSpeed, double dWidth)
{
    // Three seconds at speed 10 over a width of 200 give 330 mod 200, an offset of 130; no width,
    // or a negative or non-finite time, gives 0.
    if (!(dWidth > 0.0) || !std::isfinite(dElapsedSeconds) || dElapsedSeconds < 0.0) return 0.0;
    return std::fmod(dElapsedSeconds * PixelsPerSecond(nSpeed), dWidth);
}

std::string CTextScrollerStrip::JoinLines(const std::vector<std::string>& aLines)
{
    std::string s;
    for (const std::string& str : aLines)
        s += str + " ";
    return s;
}

void CTextScrollerStrip::SetText(const std::string& strText)
{
    // An empty text leaves no lines, so HasLines turns false.
    m_aLines.assign(1, strText);
    if (strText.empty()) m_aLines.clear();
    Stop();
}

bool CTextScrollerStrip::Start(double dNowSeconds, int nSpeed, float fPixelsPerDip)
{
    m_strText = JoinLines(m_aLines);
    m_nSpeed = nSpeed;
    m_dStart = dNowSeconds;
    m_bRunning = RenderText(fPixelsPerDip);
    return m_bRunning;
}

void CTextScrollerStrip::Stop()
{
    m_bRunning = false;
}

void CTextScrollerStrip::Reset()
{
    Stop();
    m_pFormat.reset();
    m_bitmap = {};
    m_fLoopWidth = 0.f;
}

bool CTextScrollerStrip::RenderText(float fPixelsPerDip)
{
    if (!m_pFormat) {
        m_pFormat = CreateTextFormat(kFamilies, kFontSize, 500);
        m_pFormat->SetTextAlignment(gfx::TextAlignment::Leading);
        m_pFormat->SetParagraphAlignment(gfx::ParagraphAlignment::Near);
        m_pFormat->SetWordWrapping(gfx::WordWrapping::NoWrap); // one line, however long
    }
    const gfx::CTextLayout layout(m_strText, *m_pFormat, 10000.f, 1000.f);
    const gfx::TextMetrics tm = layout.GetMetrics();
    const float h = tm.height;
    // The loop is the text with its trailing blank plus one text height of gap, capped at 16000
    // DIPs; the strip is 1.75 heights tall and the text sits 0.375 heights from its top, so the
    // spare space is split evenly above and below.
    const float w = std::min(tm.widthIncludingTrailingWhitespace + h, 16000.f);
    const float S = 1.75f * h;
    if (!(w >= 1.f && S >= 1.f)) return false; // keeps the previous bitmap
    // A non-positive scale falls back to 1; at 1.25 a width of 500.3 DIPs needs ceil(625.375) =
    // 626 pixels.
    const float k = fPixelsPerDip > 0.f ? fPixelsPerDip : 1.f;
    gfx::CBitmap bitmap =
        gfx::CBitmap::Create(static_cast<uint32_t>(std::ceil(w * k)), static_cast<uint32_t>(std::ceil(S * k)), k);
    if (!bitmap) return false;
    {
        gfx::CRenderTarget rt(bitmap);
        rt.BeginDraw();
        const gfx::CSolidColorBrush brBack(StripColour());
        const gfx::CSolidColorBrush brText(gfx::ColorF{1.f, 1.f, 1.f, 1.f});
        rt.FillRectangle({0.f, 0.f, w, S}, brBack);
        rt.DrawTextLayout({0.f, 0.375f * h}, layout, brText);
        rt.EndDraw();
    }
    bitmap.MarkDirty();
    m_bitmap = bitmap;
    m_fLoopWidth = w;
    m_fStripHeight = S;
    m_fSideMargin = 0.35f * S;
    m_nStripPixels = static_cast<int>(std::ceil(S * k));
    return true;
}

double CTextScrollerStrip::PixelOffset(double dNowSeconds, float fPixelsPerDip) const
{
    if (!m_bRunning || !m_bitmap) return -1.0;
    const double k = fPixelsPerDip > 0.f ? fPixelsPerDip : 1.0;
    const double dOffset = ScrollOffset(dNowSeconds - m_dStart, m_nSpeed, m_fLoopWidth);
    // Snapping: 130.7 DIPs at 1.5 is 196.05 pixels, floored to 196, which is 130.667 DIPs.
    return std::floor(dOffset * k) / k;
}

void CTextScrollerStrip::Paint(gfx::CRenderTarget& rt, double dNowSeconds)
{
    const gfx::SizeF size = rt.GetSize();
    const float W = size.width, H = size.height;
    const gfx::CSolidColorBrush brBack(StripColour());
    if (!m_bRunning || !m_bitmap) {
        rt.FillRectangle({0.f, 0.f, W, H}, brBack);
        return;
    }
    const float S = m_fStripHeight, m = m_fSideMargin, B = m_fLoopWidth;
    rt.FillRectangle({-m, H - S, W + m, H}, brBack);
    if (H > S) rt.FillRectangle({0.f, 0.f, W, H - S}, brBack);
    float fOffset = static_cast<float>(PixelOffset(dNowSeconds, rt.GetPixelsPerDip()));
    float x = m;
    // The first slice runs from the offset to the bitmap's end, later ones from its start: with W
    // 800, m 14.7, B 500 and offset 130, slices of 370 and 400.6 fill 14.7 to 785.3.
    while (x < W - m) {
        const float fSlice = std::min((W - m) - x, B - fOffset);
        if (!(fSlice > 0.f)) break;
        const gfx::RectF src{fOffset, 0.f, fOffset + fSlice, S};
        const gfx::RectF dst{x, H - S, x + fSlice, H};
        rt.DrawBitmap(m_bitmap, &dst, 1.f, gfx::Interpolation::NearestNeighbor, &src);
        x += fSlice;
        fOffset = 0.f;
    }
}
