// Mouse interaction of the map window: drag pan, wheel zoom, projection
// toggle, rotator turns towards the cursor, the full-screen icon and the
// timed stages of the cursor information.
#include <algorithm>
#include <cmath>

#include "core/GeoMath.h"
#include "core/Options.h"
#include "mapwnd/TerravaneWnd.h"

void CTerravaneWnd::OnMouseMove(int x, int y, bool bLeftDown, bool bShift)
{
    m_nCursorX = x;
    m_nCursorY = y;
    if (!m_bMouseInside) {
        m_pHost->Invalidate(false);
        m_bMouseInside = true;
        if (bLeftDown)
            m_bDragging = true;  // the drag continues from the last press
    }
    if (x == m_nLastMouseX && y == m_nLastMouseY)
        return;
    m_nLastMouseX = x;
    m_nLastMouseY = y;
    m_bCursorActive = true;
    if (m_options.m_mouse.bEnable) {
        m_pHost->KillTimer(TIMER_CURSOR_ACTIVE);
        m_pHost->KillTimer(TIMER_CURSOR_FADE);
        m_pHost->SetTimer(TIMER_CURSOR_ACTIVE, 5);
        m_pHost->Invalidate(false);
    }
    const float px = static_cast<float>(x) * m_fDipsPerPixel, py = static_cast<float>(y) * m_fDipsPerPixel;
    if (m_bDragging && m_nProjection == 0 && !bShift && m_rcMap.Contains(px, py)) {
        const float dx = static_cast<float>(x - m_nDragStartX) * m_fDipsPerPixel;
        const float dy = static_cast<float>(y - m_nDragStartY) * m_fDipsPerPixel;
        CalcDragPan(dx, dy, m_rcMap, m_options.m_standard.nZoom, m_options.m_drag.dLon, m_options.m_drag.dLat);
        m_options.SetModified();
        m_bRecalc = true;
        m_pHost->UpdateNow();
    }
    m_bShowFullScreenIcon = m_options.m_bFullScreen;
    if (m_bShowFullScreenIcon && !m_bFullScreenIconShown) {
        m_pHost->UpdateNow();
        m_pHost->SetTimer(TIMER_FULLSCREEN_ICON, 5000);
    }
}

void CTerravaneWnd::OnMouseLeave()
{
    m_bMouseInside = false;
    m_bCursorActive = false;
    if (m_bDragging) {
        // Kept as it is; the next recalculation clamps the latitude pan.
        FoldDragPan(m_options.m_scroll.dLat, m_options.m_scroll.dLon, m_options.m_drag.dLat, m_options.m_drag.dLon,
                    m_options.m_centre.dLat, false);
        m_options.SetModified();
        m_bDragging = false;
        m_pHost->Invalidate(false);
    }
}

bool CTerravaneWnd::OnLButtonDown(int x, int y, bool bShift)
{
    m_nCursorX = x;
    m_nCursorY = y;
    m_nDragStartX = x;
    m_nDragStartY = y;
    if (m_rcMap.Contains(static_cast<float>(x) * m_fDipsPerPixel, static_cast<float>(y) * m_fDipsPerPixel)) {
        m_bDragging = !bShift;
        return true;
    }
    m_bDragging = false;
    return false;
}

void CTerravaneWnd::OnLButtonUp(int x, int y, bool bShift)
{
    m_nCursorX = x;
    m_nCursorY = y;
    if (bShift) {
        if (m_pHost->IsRotatorConnected())
            RotateToCursor(false);
        m_bDragging = false;
        return;
    }
    const float px = static_cast<float>(x) * m_fDipsPerPixel, py = static_cast<float>(y) * m_fDipsPerPixel;
    if (m_options.m_bFullScreen && m_bFullScreenIconShown && m_rcFullScreenIcon.Contains(px, py)) {
        m_bDragging = false;
        m_pHost->PostFrameCommand(ID_FULLSCREEN);
        return;
    }
    FoldDragPan(m_options.m_scroll.dLat, m_options.m_scroll.dLon, m_options.m_drag.dLat, m_options.m_drag.dLon,
                m_options.m_centre.dLat, true);
    m_options.SetModified();
    m_bDragging = false;
}

void CTerravaneWnd::OnLButtonDblClk()
{
    m_pHost->PostFrameCommand(m_nProjection == 0 ? ID_GREAT_CIRCLE : ID_STANDARD);
}

void CTerravaneWnd::OnMouseWheel(int nDelta, bool bShift)
{
    StepZoom(nDelta / 120 * (bShift ? 5 : 1));
}

void CTerravaneWnd::StepZoom(int nSteps)
{
    if (m_nProjection == 1) {
        const int nPos = m_pHost->GetSliderPosition(ID_SLIDER_GC);
        const int nNew = std::clamp(nPos + nSteps, 0, 21);
        if (nNew == nPos)
            return;
        m_pHost->SetSliderPosition(ID_SLIDER_GC, nNew);
        m_pHost->PostViewCommand(ID_SLIDER_GC);
        return;
    }
    if (m_options.m_mouse.bEnable) {
        m_pHost->KillTimer(TIMER_CURSOR_ACTIVE);
        m_pHost->KillTimer(TIMER_CURSOR_FADE);
        m_pHost->SetTimer(TIMER_CURSOR_ACTIVE, 5);
        m_pHost->Invalidate(false);
    }
    const int nPos = m_pHost->GetSliderPosition(ID_SLIDER_ZOOM);
    const int nCount = std::max(1, m_pHost->GetSliderCount(ID_SLIDER_ZOOM));
    m_pHost->SetSliderPosition(ID_SLIDER_ZOOM, std::min(std::max(nPos + nSteps, 0), nCount - 1));
    m_pHost->PostViewCommand(ID_SLIDER_ZOOM);
}

bool CTerravaneWnd::OnRButtonUp(int x, int y, bool bShift)
{
    m_nCursorX = x;
    m_nCursorY = y;
    if (bShift && m_pHost->IsRotatorConnected()) {
        RotateToCursor(true);
        m_pHost->SetRibbonButtonText(ID_ROTATOR_FLIP_PATH, "Short path");
        return false;
    }
    return true;
}

void CTerravaneWnd::RotateToCursor(bool bLongPath)
{
    const float px = static_cast<float>(m_nCursorX) * m_fDipsPerPixel;
    const float py = static_cast<float>(m_nCursorY) * m_fDipsPerPixel;
    double dBearing;
    if (m_nProjection == 0) {
        if (!m_rcMap.Contains(px, py))
            return;
        double dLon, dLat;
        const double dCentre = m_viewport.IsZoomed() ? 0.0 : m_dCentreShift;
        WindowToMapPoint(m_viewport, m_rcMap, dCentre, px, py, dLon, dLat);
        // The antenna stands at home, so the bearing is taken from there.
        double dKm, dMiles;
        GetBearingAndDistance(dBearing, dKm, dMiles, {m_options.m_home.dLat, m_options.m_home.dLon}, {dLat, dLon});
    } else {
        const double dx = px - m_fAzimuthalX, dy = py - m_fAzimuthalY;
        if (std::sqrt(dx * dx + dy * dy) > m_fAzimuthalRadius)
            return;
        dBearing = std::atan2(dy, dx) * geo::kRadToDeg + 90.0;
    }
    if (bLongPath)
        dBearing += 180.0;
    if (m_nProjection != 0 && dBearing < 0.0)
        dBearing += 360.0;
    if (dBearing > 360.0)
        dBearing -= 360.0;
    if (!std::isfinite(dBearing))
        return;
    m_pHost->RotateToBearing(dBearing);
}

void CTerravaneWnd::OnTimer(int nId)
{
    switch (nId) {
    case TIMER_CURSOR_ACTIVE:
        m_pHost->KillTimer(TIMER_CURSOR_ACTIVE);
        m_pHost->KillTimer(TIMER_CURSOR_FADE);
        m_pHost->KillTimer(TIMER_CURSOR_HIDE);
        m_pHost->SetTimer(TIMER_CURSOR_FADE, 4000);
        m_bCursorActive = true;
        m_bCursorFaded = false;
        m_bCursorHidden = false;
        m_pHost->Invalidate(true);
        break;
    case TIMER_CURSOR_FADE:
        m_pHost->KillTimer(TIMER_CURSOR_FADE);
        m_pHost->SetTimer(TIMER_CURSOR_HIDE, 4000);
        m_bCursorFaded = true;
        m_pHost->Invalidate(true);
        break;
    case TIMER_CURSOR_HIDE:
        m_pHost->KillTimer(TIMER_CURSOR_HIDE);
        m_bCursorFaded = true;
        m_bCursorHidden = true;
        m_pHost->Invalidate(true);
        break;
    case TIMER_FULLSCREEN_ICON:
        m_bShowFullScreenIcon = false;
        m_pHost->KillTimer(TIMER_FULLSCREEN_ICON);
        m_pHost->Invalidate(false);
        break;
    default:
        break;
    }
}
