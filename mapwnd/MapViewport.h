#pragma once
// Geometry of the rectangular (equirectangular) map: where the map lies in
// the window, which part of it a zoom shows, the centre modes, the mapping of
// points to the window and back, the drag pan and the two great-circle
// helpers. Everything here is pure arithmetic on values handed in, so every
// rule can be checked without a window.
#include <cstdint>

#include "core/GeoMath.h"
#include "core/Options.h"

// A rectangle in device-independent pixels (or image units): left, top,
// right, bottom.
struct CMapRect {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;

    float Width() const { return right - left; }
    float Height() const { return bottom - top; }
    bool Contains(float x, float y) const { return x >= left && x <= right && y >= top && y <= bottom; }
    bool operator==(const CMapRect&) const = default;
};

constexpr int MAP_ZOOM_MIN = 100; // percent: the whole map

// A zoom option brought into its range (the one on the option's key row).
inline int ClampMapZoom(int nZoomOption)
{
    static const SOptionRange& range = COptions::Range("m_standard.nZoom");
    return range.Clamp(nZoomOption);
}

// One of the (at most two) longitude segments of a zoomed viewport. A
// viewport that crosses the 180th meridian shows the eastern end of the map
// on its left (segment 0) and the western start on its right (segment 1).
struct CViewportSegment {
    bool bValid = false;
    CMapRect rcSource;      // part of the day image, image units
    double dFraction = 0.0; // share of the viewport's width
    double dEast = 0.0;     // degrees
    double dWest = 0.0;     // degrees
    double dOffset = 0.0;   // degrees from the viewport's west edge to the segment
};

// The viewport record, rewritten by every recalculation of the flat map.
struct CViewport {
    int m_nZoom = MAP_ZOOM_MIN; // percent, 100 = the whole map
    double dZoom = 100.0;
    double dLatSpan = 180.0; // 18000 / zoom
    double dLonSpan = 360.0; // 36000 / zoom
    double dNorth = 90.0;
    double dSouth = -90.0;
    double dWest = -180.0; // final west bound (may lie below -180 with two segments)
    double dEast = 180.0;
    double dCentreLat = 0.0;
    double dCentreLon = 0.0;
    CViewportSegment seg[2];
    int nSegments = 1;

    bool IsZoomed() const { return m_nZoom > MAP_ZOOM_MIN; }
};

// What the centre modes need to know, gathered by the map window for one
// pass. Body positions are degrees; a body that is not needed by the mode may
// be left at 0.
struct CCentreInputs {
    CMapCentre centre;         // m_standard.centreLong
    int nZoom = MAP_ZOOM_MIN;  // the viewport's zoom (clamped)
    double dCentreLat = 0.0;   // m_centre.dLat
    double dCentreLon = 0.0;   // m_centre.dLon
    double dScrollLat = 0.0;   // m_scroll.dLat
    double dScrollLon = 0.0;   // m_scroll.dLon
    double dDragLat = 0.0;     // m_drag.dLat
    double dDragLon = 0.0;     // m_drag.dLon
    double dSubSolarLon = 0.0; // from the terminator object at the displayed time
    double dSunLat = 0.0;      // the Sun's sub-point latitude
    double dMoonLat = 0.0;     // the Moon's sub-point
    double dMoonLon = 0.0;
    bool bSatellite = false; // a tracked satellite's sub-point is known
    double dSatLat = 0.0;
    double dSatLon = 0.0;
};

// Longitude into (-180, 180] by whole turns.
double WrapLongitude180(double dLonDeg);
// Value into [0, 360) by whole turns.
double Wrap360(double dDeg);

double CalcCentreLongitude(const CCentreInputs& in);
double CalcCentreLatitude(const CCentreInputs& in);

// The map area of a recalculation: margin, zoom, map and visible rectangles.
struct CMapArea {
    float fMargin = 0.0f;
    int nZoom = MAP_ZOOM_MIN;
    CMapRect rcMap;  // the whole flat map (may reach past the window when zoomed)
    CMapRect rcView; // the visible map area
};

// fWidth, fHeight: the render target in device-independent pixels.
CMapArea CalcMapArea(float fWidth, float fHeight, bool bFullScreen, int nZoomOption);

// Inputs of CalcViewport besides the source rectangle.
struct CViewportInputs {
    int nZoomOption = MAP_ZOOM_MIN; // m_standard.nZoom
    double dScrollLat = 0.0;        // m_scroll.dLat (limited to -90..90 here, not written back)
    double dDragLat = 0.0;          // m_drag.dLat
    bool bSatelliteMode = false;    // centre mode 9994: no latitude pan
    double dCentreLat = 0.0;        // CalcCentreLatitude
    double dCentreLon = 0.0;        // CalcCentreLongitude
    CMapRect rcView;
};

// Cuts rcSource (on entry the whole day image, image units) down to the
// viewport and fills the viewport record. Zoom 100 or less leaves the source
// whole and the record showing the whole world.
void CalcViewport(CViewport& vp, CMapRect& rcSource, const CViewportInputs& in);

// Point mapping of the flat map: longitude and latitude (degrees) to a window
// point inside rcMap. dCentreLon is the longitude by which the unzoomed
// picture is shifted (0 for layers drawn into the unshifted composite);
// zoomed, the viewport's segments decide. Returns false when the point lies
// in no segment.
bool MapPointToWindow(const CViewport& vp, const CMapRect& rcMap, double dCentreLon, double dLonDeg, double dLatDeg,
                      float& x, float& y);

// Inverse mapping: a window point inside rcMap to longitude and latitude.
void WindowToMapPoint(const CViewport& vp, const CMapRect& rcMap, double dCentreLon, float px, float py,
                      double& dLonDeg, double& dLatDeg);

// The pan of a drag in progress, from the cursor's displacement (DIPs).
void CalcDragPan(float dx, float dy, const CMapRect& rcMap, int nZoomOption, double& dDragLon, double& dDragLat);

// Folds a finished drag into the saved pan. bClampLat: on button release the
// latitude pan is limited by the centre latitude; on leaving the window only
// to -90..90.
void FoldDragPan(double& dScrollLat, double& dScrollLon, double& dDragLat, double& dDragLon, double dCentreLat,
                 bool bClampLat);

// Initial great-circle bearing (0..360) and distance on a sphere of
// geo::kMapEarthRadiusKm, from one place to another.
void GetBearingAndDistance(double& dBearingDeg, double& dKm, double& dMiles, geo::CGeoPoint from, geo::CGeoPoint to);

// Destination points on a sphere of 6378 km: for each of the n distances the
// point reached from the start along the initial bearing. Longitudes are the
// start longitude plus the computed difference (not wrapped).
void CalcPathPoints(const float* pDistKm, int n, float* pLatDeg, float* pLonDeg, double dLat1Deg, double dLon1Deg,
                    double dBearingDeg);
