#include "mapwnd/gui/TextScrollerWnd.h"

#include "core/Options.h"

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
    // A repaint only when the text has moved by a whole pixel.
    const double dOffset = m_strip.PixelOffset(Now(), GetPixelsPerDip());
    if (dOffset != m_dLastOffset) {
        m_dLastOffset = dOffset;
        Refresh(false);
    }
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
    LogRecreated("CTextScrollerWnd");
}
