#pragma once
// The twilight lines of the flat map: the terminator now and 10, 20 and 30
// minutes before and after it, as polylines across the viewport.
#include <cstdint>
#include <functional>
#include <vector>

#include "mapwnd/MapViewport.h"
#include "platform/gfx/GfxTypes.h"
#include "platform/gfx/LineRaster.h"

struct CGreylineRow {
    int nOffsetSeconds;
    bool bBold;
    bool bDraw;
};

// The seven lines, in drawing order.
inline constexpr CGreylineRow kGreylineTable[7] = {
    {0, true, true},    {-1800, false, true}, {-1200, false, true}, {-600, false, true},
    {600, false, true}, {1200, false, true},  {1800, false, true},
};

// A point of a line in the map window, in its pixels.
using CGreylinePoint = gfx::PointF;

// One line: for each of the n columns of the viewport rectangle (rcViewport
// is the rectangle the viewport's spans cover) the terminator latitude given
// by fnTerminator (degrees, for a longitude in -180..180) becomes a point.
// dCentreLon is the longitude at the middle of the unzoomed map. Returns
// false (and leaves no points) when nothing is to be drawn: a viewport under
// 100 pixels wide, or, zoomed, a terminator wholly above or below the view.
bool CalcGreylinePoints(const CViewport& vp, const CMapRect& rcViewport, double dCentreLon,
                        const std::function<float(float)>& fnTerminator, std::vector<float>& afLat,
                        std::vector<CGreylinePoint>& aPoints);

// What the lines of a redraw pass depend on. While it stays the same (the
// time of the last recalculation, the viewport, the centre shift and the
// target), the lines of the last pass are drawn again from their layer.
struct CGreylineKey {
    int64_t tTime = 0;
    bool bZoomed = false;
    double dLonSpan = 0.0, dWest = 0.0, dNorth = 0.0, dLatSpan = 0.0;
    CMapRect rcMap;
    double dCentreLon = 0.0;
    float fTargetWidth = 0.0f, fTargetHeight = 0.0f, fPixelsPerDip = 0.0f;
    bool operator==(const CGreylineKey&) const = default;
};
