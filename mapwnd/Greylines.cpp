#include "mapwnd/Greylines.h"

#include <algorithm>
#include <cmath>

bool CalcGreylinePoints(const CViewport& vp, const CMapRect& rcViewport, double dCentreLon,
                        const std::function<float(float)>& fnTerminator, std::vector<float>& afLat,
                        std::vector<CGreylinePoint>& aPoints)
{
    const float fWidth = rcViewport.Width();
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
        double lon = bZoomed ? i * vp.dLonSpan / n + vp.dWest : i * 360.0 / n - 180.0 + dCentreLon;
        if (lon > 180.0) lon -= 360.0;
        if (lon < -180.0) lon += 360.0;
        lon = std::clamp(lon, -179.999, 179.999);
        float phi = fnTerminator(static_cast<float>(lon));
        if (!std::isfinite(phi)) phi = 0.0f;
        afLat[i] = phi;
        float y;
        if (!bZoomed) {
            y = static_cast<float>(T + (90.0 - phi) * H / 180.0);
        } else if (phi >= vp.dNorth) {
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

void SimplifyPolyline(const std::vector<CGreylinePoint>& aIn, float fTolerance, std::vector<CGreylinePoint>& aOut)
{
    aOut.clear();
    const size_t n = aIn.size();
    if (n < 3) {
        aOut = aIn;
        return;
    }
    std::vector<unsigned char> abKeep(n, 0);
    abKeep[0] = abKeep[n - 1] = 1;
    std::vector<std::pair<size_t, size_t>> stack{{0, n - 1}};
    const float fTol2 = fTolerance * fTolerance;
    while (!stack.empty()) {
        const auto [a, b] = stack.back();
        stack.pop_back();
        if (b <= a + 1) continue;
        const float ax = aIn[a].x, ay = aIn[a].y;
        const float dx = aIn[b].x - ax, dy = aIn[b].y - ay;
        const float len2 = dx * dx + dy * dy;
        float fMax = -1.0f;
        size_t iMax = a;
        for (size_t i = a + 1; i < b; ++i) {
            const float px = aIn[i].x - ax, py = aIn[i].y - ay;
            float d2;
            if (len2 > 0.0f) {
                const float c = px * dy - py * dx;
                d2 = c * c / len2;
            } else {
                d2 = px * px + py * py;
            }
            if (d2 > fMax) {
                fMax = d2;
                iMax = i;
            }
        }
        if (fMax > fTol2) {
            abKeep[iMax] = 1;
            stack.push_back({a, iMax});
            stack.push_back({iMax, b});
        }
    }
    for (size_t i = 0; i < n; ++i)
        if (abKeep[i]) aOut.push_back(aIn[i]);
}
