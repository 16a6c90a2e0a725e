#pragma once
// CTextScrollerWnd: the one-line ticker under the map that scrolls a status
// text (a space-weather alert) from right to left while the option
// "m_scrollText.bEnable" is on. The text is drawn once into a bitmap
// (CTextScrollerStrip); a timer then draws the strip straight onto the window
// (no invalidation, no paint cycle) only when the offset the elapsed time
// gives has moved by a whole pixel. The view owns it, gives
// it its text, places it along the bottom of its client area and gives it the
// height it reports.
#include <wx/timer.h>

#include <chrono>
#include <functional>
#include <string>

#include "core/gui/ChildWindows.h"
#include "mapwnd/TextScroller.h"
#include "mapwnd/gui/Direct2DBaseWnd.h"

class COptions;

class CTextScrollerWnd : public CDirect2DBaseWnd, public ITextScroller {
public:
    static constexpr int kTimerId = 105;
    static constexpr int kIntervalMs = 20;

    // A hidden 1 x 1 child of the view. fnResized is called whenever the
    // strip starts or stops (the view lays its children out again).
    CTextScrollerWnd(wxWindow* pParent, const COptions& options, std::function<void()> fnResized);
    ~CTextScrollerWnd() override;

    wxWindow* GetWindow() override { return this; }
    int GetStripPixels() const override { return m_strip.GetStripPixels(); }
    void SetText(const std::string& strText) override;
    void Update(bool bRestart) override;
    void RecreateResources() override;

    const CTextScrollerStrip& GetStrip() const { return m_strip; }
    bool IsTimerRunning() const { return m_timer.IsRunning(); }
    int GetPaintCount() const { return m_nPaints; }

protected:
    bool OnDraw2D(gfx::CRenderTarget& target) override;
    void OnRecreated2DResources() override;

private:
    double Now() const;
    void StopStrip();
    void OnTimer(wxTimerEvent& event);
    // Draws the strip onto the window now (the timer's moves).
    void DrawNow();

    const COptions& m_options;
    std::function<void()> m_fnResized;
    CTextScrollerStrip m_strip;
    wxTimer m_timer;
    std::chrono::steady_clock::time_point m_tOrigin = std::chrono::steady_clock::now();
    double m_dLastOffset = -1.0;
    gfx::CBitmap m_frame; // the window's picture, composed before it is shown
    int m_nPaints = 0;
};
