/*
 * Samples a terminator function once per pixel column of the viewport and turns each latitude into
 * a window point. The columns cover either the whole world around a centre longitude or just the
 * zoomed span.
 */
#include "mapwnd/Greylines.h"

#include <algorithm>
#include <cmath>

bool CalcGreylinePoints(const CViewport& vp, const CMapRect& rcViewport, double dCentreLon,
                        const std::function<float(float)>& fnTerminator, std::vector<float>& afLat,
                        std::vector<CGreylinePoint>& aPoints)
{
    const float fWidth = rcViewport.Width();
    // A non-finite width counts as zero columns and so falls under the 100-column minimum.
    const int n = std::isfinite(fWidth) ? static_cast<int>(fWidth) : 0;
    if (n < 100) {
        aPoints.clear();
        return false;
    }
    afLat.resize(n);
    aPoints.resize(n);
    const bool bZoomed = vp.IsZoomed();
    const double L = rcViewport.left, T = rcViewport.top, H = rcViewport.Height();
    int nAbove = 0, nBelow = 0;
    for (int i = 0; i < n; ++i) {
        // Unzoomed, column i sits at i/n of 360 degrees, starting 180 west of dCentreLon. One wrap
        // brings it back to -180..180, and the clamp keeps it off ±180 exactly.
        double lon = bZoomed ? i * vp.dLonSpan / n + vp.dWest : i * 360.0 / n - 180.0 + dCentreLon;
        if (lon > 180.0) lon -= 360.0;
        if (lon < -180.0) lon += 360.0;
        lon = std::clamp(lon, -179.999, 179.999);
        float phi = fnTerminator(static_cast<float>(lon));
        // A non-finite latitude is drawn on the equator.
        if (!std::isfinite(phi)) phi = 0.0f;
        afLat[i] = phi;
        float y;
        if (!bZoomed) {
            // Unzoomed rows span 90 north to 90 south: with H at 180, latitude 45 lands 45 pixels
            // below T.
            y = static_cast<float>(T + (90.0 - phi) * H / 180.0);
        } else if (phi >= vp.dNorth) {
            // Off-view points sit one pixel outside the top or bottom, and their counts decide
            // whether any line shows.
            y = -1.0f;
            ++nAbove;
        } else if (phi <= vp.dNorth - vp.dLatSpan) {
            y = static_cast<float>(T + H + 1.0);
            ++nBelow;
        } else {
            y = static_cast<float>(T + (vp.dNorth - phi) * H / vp.dLatSpan);
        }
        aPoints[i] = {static_cast<float>(L + i), y};
    }
    if (bZoomed && (nAbove == n || nBelow == n)) {
        aPoints.clear();
        return false;
    }
    return true;
}

