#include "mapwnd/gui/TextScrollerWnd.h"

#include <wx/dcclient.h>

#include "core/Options.h"
#include "platform/gfx/gui/WxCairo.h"

CTextScrollerWnd::CTextScrollerWnd(wxWindow* pParent, const COptions& options, std::function<void()> fnResized)
    : m_options(options), m_fnResized(std::move(fnResized)), m_timer(this, kTimerId)
{
    Hide(); // before Create: the window is created hidden
    Create(pParent, wxID_ANY, wxPoint(0, 0), wxSize(1, 1), 0, "CTextScrollerWnd");
    Bind(wxEVT_TIMER, &CTextScrollerWnd::OnTimer, this, kTimerId);
}

CTextScrollerWnd::~CTextScrollerWnd()
{
    m_timer.Stop();
}

double CTextScrollerWnd::Now() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_tOrigin).count();
}

void CTextScrollerWnd::SetText(const std::string& strText)
{
    // The timer stays armed; its ticks paint nothing until a start.
    m_strip.SetText(strText);
}

void CTextScrollerWnd::StopStrip()
{
    m_strip.Stop();
    m_timer.Stop();
}

void CTextScrollerWnd::Update(bool bRestart)
{
    const bool bEnable = m_options.m_scrollText.bEnable;
    if (bRestart && m_strip.IsRunning()) {
        StopStrip();
        if (!bEnable && m_fnResized) m_fnResized();
    }
    if (bEnable) {
        if (m_strip.IsRunning() || !m_strip.HasLines()) return;
        Show();
        if (!m_strip.Start(Now(), m_options.m_scrollText.nSpeed, GetPixelsPerDip())) return;
        m_dLastOffset = -1.0;
        m_timer.Start(kIntervalMs);
        Refresh(false);
        if (m_fnResized) m_fnResized();
        return;
    }
    if (IsShown()) Hide();
    if (m_strip.IsRunning()) {
        StopStrip();
        if (m_fnResized) m_fnResized();
    }
}

void CTextScrollerWnd::OnTimer(wxTimerEvent&)
{
    if (!m_options.m_scrollText.bEnable) {
        StopStrip();
        return;
    }
    // A new picture only when the text has moved by a whole pixel.
    const double dOffset = m_strip.PixelOffset(Now(), GetPixelsPerDip());
    if (dOffset != m_dLastOffset) {
        m_dLastOffset = dOffset;
        DrawNow();
    }
}

void CTextScrollerWnd::DrawNow()
{
    const wxSize size = GetClientSize();
    if (!IsShownOnScreen() || size.x <= 0 || size.y <= 0) return;
    // Drawn at once onto the window, without invalidating it: a paint
    // through the toolkit would cost many times the drawing. The strip is
    // composed off screen first and copied in one piece, so the window never
    // shows it half drawn.
    wxClientDC dc(this);
    cairo_t* cr = gfx::GetCairoContext(dc);
    if (!cr) {
        Refresh(false); // no drawing outside a paint here: the paint handler draws it
        return;
    }
    const float k = GetPixelsPerDip();
    const gfx::SizeU pixels{static_cast<uint32_t>(size.x * k + 0.5f), static_cast<uint32_t>(size.y * k + 0.5f)};
    if (!m_frame || m_frame.GetPixelSize().width != pixels.width || m_frame.GetPixelSize().height != pixels.height ||
        m_frame.GetPixelsPerDip() != k)
        m_frame = gfx::CBitmap::Create(pixels.width, pixels.height, k);
    if (!m_frame) return;
    {
        gfx::CRenderTarget offscreen(m_frame);
        offscreen.BeginDraw();
        OnDraw2D(offscreen);
        offscreen.EndDraw();
    }
    m_frame.MarkDirty();
    gfx::CRenderTarget target(cr, {float(size.x), float(size.y)}, 1.f);
    target.BeginDraw();
    const gfx::RectF rcAll{0.f, 0.f, float(size.x), float(size.y)};
    target.DrawBitmap(m_frame, &rcAll, 1.f, gfx::Interpolation::NearestNeighbor);
    target.EndDraw();
}

bool CTextScrollerWnd::OnDraw2D(gfx::CRenderTarget& target)
{
    ++m_nPaints;
    m_strip.Paint(target, Now());
    return true;
}

void CTextScrollerWnd::RecreateResources()
{
    OnRecreated2DResources();
    Refresh(false);
}

void CTextScrollerWnd::OnRecreated2DResources()
{
    // Blank until the next start renders the text again.
    m_timer.Stop();
    m_strip.Reset();
    m_frame = {};
    LogRecreated("CTextScrollerWnd");
}
