// Mouse interaction of the map window: drag pan, wheel zoom, projection
// toggle, rotator turns towards the cursor, the full-screen icon and the
// timed stages of the cursor information.
#include <algorithm>
#include <cmath>

#include "core/GeoMath.h"
#include "core/Options.h"
#include "core/ZoomSteps.h"
#include "mapwnd/TerravaneWnd.h"

// Stores the cursor for the cursor information and for RotateToCursor; the pan is measured from
// the press point that OnLButtonDown keeps, not from the previous move.
void CTerravaneWnd::OnMouseMove(int x, int y, bool bLeftDown, bool bShift)
{
    m_nCursorX = x;
    m_nCursorY = y;
    // The first move after OnMouseLeave repaints, and a still-held left button sets the drag flag
    // again, still measured from the original press point.
    if (!m_bMouseInside) {
        m_pHost->Invalidate(false);
        m_bMouseInside = true;
        if (bLeftDown) m_bDragging = true; // the drag continues from the last press
    }
    // Repeated reports of one spot stop here, so they neither restart the timers nor pan.
    if (x == m_nLastMouseX && y == m_nLastMouseY) return;
    m_nLastMouseX = x;
    m_nLastMouseY = y;
    m_bCursorActive = true;
    if (m_options.m_mouse.bEnable) {
        // In 5 ms OnTimer clears the faded and hidden stages and arms the 4 s fade, so the
        // information stays bright while the mouse keeps moving.
        m_pHost->KillTimer(TIMER_CURSOR_ACTIVE);
        m_pHost->KillTimer(TIMER_CURSOR_FADE);
        m_pHost->SetTimer(TIMER_CURSOR_ACTIVE, 5);
        m_pHost->Invalidate(false);
    }
    const float px = static_cast<float>(x) * m_fDipsPerPixel, py = static_cast<float>(y) * m_fDipsPerPixel;
    // Only the flat map pans, Shift is kept for the rotator, and moves off the map leave the last
    // pan in place.
    if (m_bDragging && !IsAzimuthal() && !bShift && m_rcMap.Contains(px, py)) {
        // The pan in progress (not saved); the drag's end writes the result.
        const float dx = static_cast<float>(x - m_nDragStartX) * m_fDipsPerPixel;
        const float dy = static_cast<float>(y - m_nDragStartY) * m_fDipsPerPixel;
        // A press at x 100 and a move to 140 at 1.5 DIPs per pixel give dx 60 DIPs, which
        // CalcDragPan turns into m_drag at the current zoom.
        CalcDragPan(dx, dy, m_rcMap, m_options.m_standard.nZoom, m_options.m_drag.dLon, m_options.m_drag.dLat);
        m_bRecalc = true;
        m_pHost->UpdateNow();
    }
    m_bShowFullScreenIcon = m_options.m_bFullScreen;
    // Until m_bFullScreenIconShown is set, a move in full screen paints at once and arms the 5 s
    // timer that hides the icon.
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
        // Kept, with the latitude pan limited to -90..90.
        FoldDragPan(m_options.m_scroll.dLat, m_options.m_scroll.dLon, m_options.m_drag.dLat, m_options.m_drag.dLon,
                    m_options.m_centre.dLat, false);
        m_options.SetModified();
        m_bDragging = false;
        m_pHost->Invalidate(false);
    }
}

// The press point is always the drag origin; true means it fell on the map, where a Shift press
// starts no drag so its release can turn the rotator.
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
    // A Shift release turns the rotator by the short path and drops the drag without folding it
    // into the scroll.
    if (bShift) {
        if (m_pHost->IsRotatorConnected()) RotateToCursor(false);
        m_bDragging = false;
        return;
    }
    const float px = static_cast<float>(x) * m_fDipsPerPixel, py = static_cast<float>(y) * m_fDipsPerPixel;
    if (m_options.m_bFullScreen && m_bFullScreenIconShown && m_rcFullScreenIcon.Contains(px, py)) {
        m_bDragging = false;
        m_pHost->PostFrameCommand(ID_FULLSCREEN);
        return;
    }
    // Any other release folds the drag pan into the saved scroll and marks the options modified.
    FoldDragPan(m_options.m_scroll.dLat, m_options.m_scroll.dLon, m_options.m_drag.dLat, m_options.m_drag.dLon,
                m_options.m_centre.dLat, true);
    m_options.SetModified();
    m_bDragging = false;
}

void CTerravaneWnd::OnLButtonDblClk()
{
    // A double click switches the azimuthal view to the standard map and any other view to the
    // great-circle one.
    m_pHost->PostFrameCommand(IsAzimuthal() ? ID_STANDARD : ID_GREAT_CIRCLE);
}

void CTerravaneWnd::OnMouseWheel(int nDelta, bool bShift)
{
    // One step per notch (120 units). Wheels and touch pads that report
    // parts of a notch add up to whole steps; a turn back starts afresh.
    if ((nDelta > 0) != (m_nWheelRest > 0)) m_nWheelRest = 0;
    m_nWheelRest += nDelta;
    // Division truncates towards zero: a rest of 90 plus a delta of 60 gives one notch and a rest
    // of 30; -200 gives -1 notch and a rest of -80.
    const int nNotches = m_nWheelRest / 120;
    m_nWheelRest -= nNotches * 120;
    if (nNotches != 0) StepZoom(nNotches * (bShift ? 5 : 1));
}

void CTerravaneWnd::StepZoom(int nSteps)
{
    // At either end of the range table the value stays put, and the call returns without marking
    // the options modified or redrawing.
    if (IsAzimuthal()) {
        const int nRange = StepZoomPercent(GetRangePercentSteps(), m_options.m_gc.nZoom, nSteps);
        if (nRange == m_options.m_gc.nZoom) return;
        m_options.m_gc.nZoom = nRange;
    } else {
        if (m_options.m_mouse.bEnable) {
            m_pHost->KillTimer(TIMER_CURSOR_ACTIVE);
            m_pHost->KillTimer(TIMER_CURSOR_FADE);
            m_pHost->SetTimer(TIMER_CURSOR_ACTIVE, 5);
        }
        // Also at either end of the table: the map is drawn again.
        m_options.m_standard.nZoom = StepZoomPercent(GetZoomPercentSteps(), m_options.m_standard.nZoom, nSteps);
    }
    m_options.SetModified();
    m_bRecalc = true;
    m_pHost->Invalidate(false);
    m_pHost->OnZoomChanged();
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
    if (!IsAzimuthal()) {
        if (!m_rcMap.Contains(px, py)) return;
        double dLon, dLat;
        const double dCentre = m_viewport.IsZoomed() ? 0.0 : m_dCentreShift;
        WindowToMapPoint(m_viewport, m_rcMap, dCentre, px, py, dLon, dLat);
        // The antenna stands at home, so the bearing is taken from there.
        double dKm, dMiles;
        GetBearingAndDistance(dBearing, dKm, dMiles, {m_options.m_home.dLat, m_options.m_home.dLon}, {dLat, dLon});
    } else {
        // With y growing downward atan2 gives -90 straight up and 0 to the right; adding 90 makes
        // up 0 and right 90.
        const double dx = px - m_fAzimuthalX, dy = py - m_fAzimuthalY;
        if (std::sqrt(dx * dx + dy * dy) > m_fAzimuthalRadius) return;
        dBearing = std::atan2(dy, dx) * geo::kRadToDeg + 90.0;
    }
    // Long path: 260 becomes 440, then 80 below; in the azimuthal view the upper left gives
    // negatives, atan2 of -135 gives -45, corrected to 315.
    if (bLongPath) dBearing += 180.0;
    if (IsAzimuthal() && dBearing < 0.0) dBearing += 360.0;
    if (dBearing > 360.0) dBearing -= 360.0;
    if (!std::isfinite(dBearing)) return;
    m_pHost->RotateToBearing(dBearing);
}

void CTerravaneWnd::OnTimer(int nId)
{
    // Stages: bright for 4 s after the 5 ms active timer, faded for 4 s more, then hidden; each
    // timer kills itself so it fires once.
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
