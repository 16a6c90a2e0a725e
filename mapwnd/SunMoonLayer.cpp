/*
 * Draws the Sun and Moon icons at their sub-points on the flat map, clipped to the map rectangle.
 * MarkerCentre turns a body's sub-point into a floored view position, and Draw adds copies one map
 * width over when an icon crosses an edge.
 */
#include "mapwnd/SunMoonLayer.h"

#include <algorithm>
#include <cmath>

#include "core/GeoMath.h"
#include "mapwnd/BodyPosition.h"
#include "mapwnd/MapImages.h"
#include "mapwnd/MapViewport.h"

float CSunMoonLayer::MarkerSize(float fMapWidth)
{
    // For example, a width of 1200 gives 20, and widths below 300 give 5.
    return std::max(5.0f, fMapWidth / 60.0f);
}

bool CSunMoonLayer::MarkerCentre(const CLayerView& view, int nBody, float& x, float& y)
{
    const CSubPoint p = GetBodySubPoint(nBody, view.tUtc);
    constexpr double kDeg = 180.0 / geo::kPi;
    // Degrees are shifted so that longitude -180 is 0 and latitude -90 is 0, matching Project's
    // frame.
    const double X = Wrap360(p.dLonRad * kDeg + 180.0);
    const double Y = std::clamp(p.dLatRad * kDeg + 90.0, 0.0, 180.0);
    if (!view.Project(X, Y, true, x, y)) return false;
    x = std::floor(x);
    y = std::floor(y);
    return true;
}

void CSunMoonLayer::Draw(gfx::CRenderTarget& rt, const CLayerView& view, bool bMoon, bool bSun)
{
    // Icons are rendered once at 64 x 64. An empty result is tried again on the next draw, and its
    // marker is skipped meanwhile.
    if (!m_iconMoon) m_iconMoon = DrawIconBitmap(IDI_MOON, 64, 64);
    if (!m_iconSun) m_iconSun = DrawIconBitmap(IDI_SUN, 64, 64);
    const float W = view.Width();
    const float s = MarkerSize(W);
    rt.PushAxisAlignedClip(view.MapRect(), gfx::AntialiasMode::PerPrimitive);
    auto marker = [&](int nBody, const gfx::CBitmap& icon) {
        float x, y;
        if (!icon || !MarkerCentre(view, nBody, x, y)) return;
        auto draw = [&](float cx) {
            const gfx::RectF rc{cx - s / 2, y - s / 2, cx + s / 2, y + s / 2};
            rt.DrawBitmap(icon, &rc, 1.0f, gfx::Interpolation::Linear);
        };
        draw(x);
        if (x - s / 2 < view.rcMap.left) draw(x + W);
        if (x + s / 2 > view.rcMap.right) draw(x - W);
    };
    // The Moon is drawn first, so the Sun lies on top where they overlap.
    if (bMoon) marker(2, m_iconMoon);
    if (bSun) marker(1, m_iconSun);
    rt.PopAxisAlignedClip();
}
