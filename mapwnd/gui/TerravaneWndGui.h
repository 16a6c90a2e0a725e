#pragma once
// The map window as a wxWidgets child window: paints the map core
// (CTerravaneWnd) through the drawing layer onto the window's Cairo context,
// feeds it the mouse and its timers, and shows the context menu. The frame's
// part (rotator, ribbon sliders, commands) comes through a host that the
// program hands in.
#include <wx/timer.h>

#include <map>
#include <vector>
#include <memory>

#include "core/gui/ChildWindows.h"
#include "mapwnd/TerravaneWnd.h"
#include "mapwnd/gui/Direct2DBaseWnd.h"

class wxMenu;

class CTerravaneWndGui : public CDirect2DBaseWnd, public IMapWindow, private IMapWndHost {
public:
    // pFrameHost answers the frame's part (may be null: no frame).
    CTerravaneWndGui(wxWindow* pParent, COptions& options, IMapWndHost* pFrameHost);
    ~CTerravaneWndGui() override;

    CTerravaneWnd& GetCore() { return m_core; }

    // IMapWindow: what the view and the frame ask of the map window.
    wxWindow* GetWindow() override { return this; }
    void RequestRecalc() override;
    void RequestRedraw() override;
    void RequestResetBrushes() override;
    void RequestReloadMap() override;
    int GetProjection() const override { return m_core.IsAzimuthal() ? 1 : 0; }
    void UpdateDisplayTime() override { m_core.UpdateDisplayTime(); }
    void SetUseOffsetTime(bool bUse) override { m_core.m_bUseOffsetTime = bUse; }
    bool IsUsingOffsetTime() const override { return m_core.m_bUseOffsetTime; }
    void SetOffsetTime(std::int64_t tTime) override { m_core.m_tOffsetTime = tTime; }
    std::int64_t GetOffsetTime() const override { return m_core.m_tOffsetTime; }
    void StepZoom(int nSteps) override { m_core.StepZoom(nSteps); }
    void SetTextScroller(wxWindow* pScroller) override { m_pScroller = pScroller; }
    void OnRedrawMessage(std::int64_t lParam) override { m_core.OnRedraw(lParam); }
    void RecreateResources() override { OnRecreated2DResources(); }

    // The context menu of the right button (built on first use), for tests.
    wxMenu* GetContextMenu();
    // The command of a context-menu item (0: none).
    int MenuCommand(int nMenuId) const;

private:
    // IMapWndHost: the window's part here, the frame's part forwarded.
    int64_t GetCurrentTime() const override;
    void Invalidate(bool bErase) override;
    void InvalidateRect(float fLeft, float fTop, float fRight, float fBottom) override;
    void UpdateNow() override;
    void ShowWaitCursor(bool bShow) override;
    void SetTimer(int nId, int nMilliseconds) override;
    void KillTimer(int nId) override;
    bool HasMainFrame() const override;
    bool IsRotatorConnected() const override;
    int GetRotatorHeading() const override;
    int GetBeamWidth() const override;
    void RotateToBearing(double dBearingDeg) override;
    void SetRibbonButtonText(int nId, const std::string& strText) override;
    void PostFrameCommand(int nId) override;
    bool GetCommandState(int nId, bool& bEnabled, int& nCheck) const override;
    void OnZoomChanged() override;
    bool GetTrackedSatellitePoint(int64_t tUtc, double& dLat, double& dLon) override;
    void StartTextScrollerIfIdle() override;
    bool IsPopupOpen() const override;

    bool OnDraw2D(gfx::CRenderTarget& target) override;
    void OnRecreated2DResources() override { m_core.OnRecreated2DResources(); }
    void OnMouse(wxMouseEvent& event);
    void OnTimerEvent(wxTimerEvent& event);
    void OnMenu(wxCommandEvent& event);
    void OnMenuUpdate(wxUpdateUIEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnChar(wxKeyEvent& event);

    IMapWndHost* m_pFrameHost; // before m_core, which asks for the time at once
    CTerravaneWnd m_core;
    wxWindow* m_pScroller = nullptr;
    std::map<int, std::unique_ptr<wxTimer>> m_timers;
    // Runs while the core holds its passes for an open pop-up; repaints
    // once the pop-up has closed.
    wxTimer m_popupWatch;
    std::unique_ptr<wxMenu> m_pMenu;
    std::vector<int> m_anMenuCommands;
    bool m_bBusy = false;
    bool m_bFirstMapPainted = false;
    bool m_bFirstPaintTold = false; // the frame host heard of the first paint
};
