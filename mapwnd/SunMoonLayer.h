#pragma once
// The Sun and Moon markers of the flat map: an icon at the sub-solar and at
// the sub-lunar point, drawn into the unshifted composite. A marker that
// sticks out of one edge of the map is drawn again at the other edge.
// UI thread only.
#include "mapwnd/LayerView.h"
#include "platform/gfx/RenderTarget.h"

class CSunMoonLayer {
public:
    static constexpr unsigned IDI_MOON = 347;
    static constexpr unsigned IDI_SUN = 348;

    // bMoon: the Moon's marker (sub-lunar, moon status or footprint on);
    // bSun: the Sun's marker (sub-solar on).
    void Draw(gfx::CRenderTarget& rt, const CLayerView& view, bool bMoon, bool bSun);

    // Marker side in DIPs for a map width.
    static float MarkerSize(float fMapWidth);
    // Where the body's marker centre lies (floored), false when the point
    // lies in no segment of the zoomed viewport. nBody: 1 the Sun, 2 the Moon.
    static bool MarkerCentre(const CLayerView& view, int nBody, float& x, float& y);

private:
    gfx::CBitmap m_iconMoon, m_iconSun;
};
