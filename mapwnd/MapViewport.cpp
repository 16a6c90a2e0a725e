/*
 * Turns the flat map's options into geometry: CalcMapArea places the 2:1 map in the window,
 * CalcCentreLongitude and CalcCentreLatitude pick the centre for the centre mode, and CalcViewport
 * turns that centre and the zoom into a source rectangle and one or two longitude segments.
 * MapPointToWindow and WindowToMapPoint read that viewport record to map points both ways, so they
 * must see the record of the same pass. A drag is kept apart by CalcDragPan and added to the saved
 * pan by FoldDragPan, which then zeroes it.
 */
#include "mapwnd/MapViewport.h"

#include <algorithm>
#include <cmath>

#include "core/GeoMath.h"

namespace {

using geo::kDegToRad;
using geo::kPi;
using geo::kRadToDeg;

} // namespace

// fmod keeps the sign of its input, so one turn is enough to fix the remainder: -190 gives 170,
// 540 gives 180, and -180 itself becomes 180. NaN and infinities give 0.
double WrapLongitude180(double dLonDeg)
{
    if (!std::isfinite(dLonDeg)) return 0.0;
    double d = std::fmod(dLonDeg, 360.0);
    if (d <= -180.0)
        d += 360.0;
    else if (d > 180.0)
        d -= 360.0;
    return d;
}

double Wrap360(double dDeg)
{
    if (!std::isfinite(dDeg)) return 0.0;
    double d = std::fmod(dDeg, 360.0);
    if (d < 0.0) d += 360.0;
    // Catches a tiny negative remainder such as -1e-17, whose sum with 360 rounds to 360.0 itself.
    if (d >= 360.0) d -= 360.0;
    return d;
}

double CalcCentreLongitude(const CCentreInputs& in)
{
    // The pan counts only when zoomed; at the whole map it is ignored, not cleared. A sub-solar
    // longitude of -100, for example, puts the anti-solar centre at 80.
    const double dPan = in.nZoom > MAP_ZOOM_MIN ? in.dScrollLon + in.dDragLon : 0.0;
    switch (in.centre.eMode) {
    case ECentreMode::Satellite:
        // A satellite centre ignores the pan, and it falls back to 0 while no sub-point is known.
        return WrapLongitude180(in.bSatellite ? in.dSatLon : 0.0);
    case ECentreMode::Moon:
        return WrapLongitude180(in.dMoonLon + dPan);
    case ECentreMode::Zero:
        return 0.0;
    case ECentreMode::Point:
        // The user's own centre is taken as it is.
        return in.dCentreLon + dPan;
    case ECentreMode::AntiSolar:
        return WrapLongitude180(in.dSubSolarLon + 180.0 + dPan);
    case ECentreMode::SubSolar:
        return WrapLongitude180(in.dSubSolarLon + dPan);
    case ECentreMode::Longitude:
        break;
    }
    // The Longitude mode and any value outside the switch use the option's whole-degree longitude
    // plus the pan.
    return WrapLongitude180(static_cast<double>(in.centre.nLonDeg) + dPan);
}

// Gives only the base latitude; CalcViewport adds the latitude pan.
double CalcCentreLatitude(const CCentreInputs& in)
{
    // A pan moves the view from where it is: a centre on a body keeps the
    // body's latitude as its base when the map is panned (taking the centre
    // point's latitude instead would jump the view north or south by the
    // distance between the two at the first pan).
    switch (in.centre.eMode) {
    case ECentreMode::Satellite:
        return in.bSatellite ? in.dSatLat : 0.0;
    case ECentreMode::Moon:
        return in.dMoonLat;
    case ECentreMode::Zero:
        return 0.0;
    case ECentreMode::AntiSolar:
    case ECentreMode::SubSolar:
        return in.dSunLat;
    case ECentreMode::Longitude:
    case ECentreMode::Point:
        break;
    }
    return in.dCentreLat;
}

CMapArea CalcMapArea(float fWidth, float fHeight, bool bFullScreen, int nZoomOption)
{
    CMapArea a;
    const float W = std::isfinite(fWidth) ? std::max(fWidth, 0.0f) : 0.0f;
    const float H = std::isfinite(fHeight) ? std::max(fHeight, 0.0f) : 0.0f;
    // No margin in full screen; otherwise one pixel per 200 of height, at most 2 (a height of 300
    // gives 1, and 600 gives 2).
    a.fMargin = bFullScreen ? 0.0f : std::min(std::floor(H / 200.0f), 2.0f);
    const float m = a.fMargin;
    const float aw = std::max(W - 2 * m, 0.0f);
    const float ah = std::max(H - 2 * m, 0.0f);
    a.nZoom = ClampMapZoom(nZoomOption);

    float mw, mh;
    // The map keeps 2:1. An area 1000 by 400 gives a map 800 by 400, and an area 600 by 400 gives
    // one 600 by 300.
    if (aw >= 2 * ah) {
        mw = 2 * ah;
        mh = ah;
    } else {
        mw = std::floor(aw);
        mh = std::floor(aw) / 2;
    }
    // At the whole map, the map is centred in the area and is its own visible part.
    if (a.nZoom == MAP_ZOOM_MIN) {
        const float l = m + std::max(0.0f, (aw - mw) / 2);
        const float t = m + std::max(0.0f, (ah - mh) / 2);
        a.rcMap = {l, t, l + mw, t + mh};
        a.rcView = a.rcMap;
    } else {
        // When zoomed, the map is made large enough at 2:1 to cover the area in both directions
        // and runs past it on one side. An area 1000 by 400 gives a map 1000 by 500 and a view
        // 1000 by 400.
        a.rcMap = {m, m, m + std::max(aw, 2 * ah), m + std::max(ah, aw / 2)};
        a.rcView = {m, m, m + aw, m + ah};
    }
    return a;
}

void CalcViewport(CViewport& vp, CMapRect& rc, const CViewportInputs& in)
{
    vp.nSegments = 1;
    const int nZoom = ClampMapZoom(in.nZoomOption);
    if (nZoom <= MAP_ZOOM_MIN) {
        // The whole map: no viewport; keep the record showing the whole world
        // so that readers never see the bounds of an earlier zoom.
        vp.m_nZoom = MAP_ZOOM_MIN;
        vp.dZoom = 100.0;
        vp.dLatSpan = 180.0;
        vp.dLonSpan = 360.0;
        vp.dNorth = 90.0;
        vp.dSouth = -90.0;
        vp.dWest = -180.0;
        vp.dEast = 180.0;
        vp.dCentreLat = 0.0;
        vp.dCentreLon = 0.0;
        vp.seg[0] = {true, rc, 1.0, 180.0, -180.0, 0.0};
        vp.seg[1] = {};
        return;
    }
    vp.m_nZoom = nZoom;
    vp.dZoom = nZoom;
    // Spans in degrees: zoom 200 shows 90 of latitude and 180 of longitude.
    const double sLat = 18000.0 / vp.dZoom;
    const double sLon = 36000.0 / vp.dZoom;
    vp.dLatSpan = sLat;
    vp.dLonSpan = sLon;

    // The stored pan is limited where it is set; a stray value is only
    // limited here, never written back (drawing reads the options).
    double dScrollLat = std::isfinite(in.dScrollLat) ? std::clamp(in.dScrollLat, -90.0, 90.0) : 0.0;

    // Satellite mode takes no latitude pan, so the satellite stays at the view's centre latitude.
    double cLat = in.bSatelliteMode ? in.dCentreLat : in.dCentreLat + dScrollLat + in.dDragLat;
    if (!std::isfinite(cLat)) cLat = 0.0;
    cLat = std::clamp(cLat, -90.0, 90.0);

    double cLon = std::isfinite(in.dCentreLon) ? in.dCentreLon : 0.0;
    const double w = in.rcView.Width();
    const double h = in.rcView.Height();
    // A view narrower than 2:1 shows only the western part of the span, so the centre moves east
    // by half the hidden share. With w 800 and h 500 at zoom 200, 0.2 of 180 is hidden, giving a
    // shift of 18, and the 144 shown degrees are centred on the requested longitude.
    if (h > 0 && 2 * h > w) cLon += sLon * (1.0 - w / (2 * h)) / 2;
    cLon = WrapLongitude180(cLon);
    vp.dCentreLon = cLon;

    // These bounds are pushed back inside the map: a box past the south pole moves north, and one
    // past 180 moves west. They give the source rectangle and the final latitude, while the
    // longitude bounds are computed again below without clamping.
    double west = std::max(-180.0, cLon - sLon / 2);
    double east = west + sLon;
    double north = std::min(90.0, cLat + sLat / 2);
    double south = north - sLat;
    if (south < -90.0) {
        north += -90.0 - south;
        south = -90.0;
    }
    if (east > 180.0) {
        west -= east - 180.0;
        east = 180.0;
    }
    vp.dNorth = north;
    vp.dSouth = south;
    vp.dCentreLat = (north + south) / 2;

    const double W = rc.Width();
    const double H = rc.Height();
    const double iw = W;
    const float top = static_cast<float>((90.0 - north) * H / 180.0);
    const float bottom = static_cast<float>((90.0 - south) * H / 180.0);
    rc = {static_cast<float>((west + 180.0) * W / 360.0), top, static_cast<float>((east + 180.0) * W / 360.0), bottom};

    // Computed again without clamping, because a view across the 180th meridian needs two
    // segments.
    west = cLon - sLon / 2;
    east = west + sLon;
    if (west >= -180.0 && east <= 180.0) {
        vp.dWest = west;
        vp.dEast = east;
        vp.seg[0] = {true, rc, 1.0, east, west, 0.0};
        vp.seg[1] = {};
        return;
    }
    // Both bounds move a turn west, so that west lies below -180 and the crossing falls at -180.
    if (east > 180.0) {
        west -= 360.0;
        east -= 360.0;
    }
    vp.dWest = west;
    vp.dEast = east;
    vp.nSegments = 2;
    // f0 is the share of the view from its west edge to the meridian, drawn from the image's east
    // end. A centre of 150 at zoom 200 gives west -300 and east -120, so f0 is 2/3. Segment 0 then
    // covers 60..180, and segment 1 covers -180..-120 at an offset of 120 degrees.
    const double f0 = std::fabs(west + 180.0) / sLon;
    const double f1 = 1.0 - f0;
    const double vw = iw * 100.0 / vp.dZoom;
    CViewportSegment& s0 = vp.seg[0];
    s0.bValid = true;
    s0.rcSource = {static_cast<float>(iw - vw * f0), top, static_cast<float>(iw), bottom};
    s0.dFraction = f0;
    s0.dEast = 180.0;
    s0.dWest = 180.0 - sLon * f0;
    s0.dOffset = 0.0;
    CViewportSegment& s1 = vp.seg[1];
    s1.bValid = true;
    s1.rcSource = {0.0f, top, static_cast<float>(vw * f1), bottom};
    s1.dFraction = f1;
    s1.dWest = -180.0;
    s1.dEast = sLon * f1 - 180.0;
    s1.dOffset = 180.0 - s0.dWest;
}

bool MapPointToWindow(const CViewport& vp, const CMapRect& rcMap, double dCentreLon, double dLonDeg, double dLatDeg,
                      float& x, float& y)
{
    if (!std::isfinite(dLonDeg) || !std::isfinite(dLatDeg)) return false;
    const double L = rcMap.left, T = rcMap.top, W = rcMap.Width(), H = rcMap.Height();
    // Latitude is clamped to the map. Longitude is measured from the west edge and brought into
    // 0..360 by one turn only.
    const double a = std::clamp(dLatDeg + 90.0, 0.0, 180.0);
    double f = dLonDeg + 180.0;
    if (f < 0.0)
        f += 360.0;
    else if (f > 360.0)
        f -= 360.0;
    // Unzoomed, the picture is shifted by dCentreLon and wraps, so every finite point maps.
    if (!vp.IsZoomed()) {
        double d = f - dCentreLon;
        if (d < 0.0)
            d += 360.0;
        else if (d > 360.0)
            d -= 360.0;
        x = static_cast<float>(L + W * d / 360.0);
        y = static_cast<float>(T + H - H * a / 180.0);
        return true;
    }
    // Zoomed, a point outside the latitude band or outside both segments is off the view. With the
    // segments above, longitude 170 lands 110 of 180 degrees across, and -150 lands at 30 plus the
    // offset of 120, that is 150 of 180.
    if (a < vp.dSouth + 90.0 || a > vp.dNorth + 90.0) return false;
    for (int i = 0; i < 2; ++i) {
        const CViewportSegment& s = vp.seg[i];
        if (!s.bValid) continue;
        if (f >= s.dWest + 180.0 && f <= s.dEast + 180.0) {
            x = static_cast<float>(L + W * ((f - (s.dWest + 180.0)) + s.dOffset) / vp.dLonSpan);
            y = static_cast<float>(T + H - H * (a - (vp.dSouth + 90.0)) / vp.dLatSpan);
            return true;
        }
    }
    return false;
}

void WindowToMapPoint(const CViewport& vp, const CMapRect& rcMap, double dCentreLon, float px, float py,
                      double& dLonDeg, double& dLatDeg)
{
    const double L = rcMap.left, T = rcMap.top, W = rcMap.Width(), H = rcMap.Height();
    // A degenerate rectangle gives 0,0 instead of dividing by zero.
    if (W <= 0.0 || H <= 0.0) {
        dLonDeg = dLatDeg = 0.0;
        return;
    }
    double lon, lat;
    if (!vp.IsZoomed()) {
        lon = (px - L) * 360.0 / W - 180.0 + dCentreLon;
        lat = 90.0 - (py - T) * 180.0 / H;
    } else {
        // With two segments the west bound lies below -180, and the single turn below brings the
        // result back. Latitude is not clamped, so points above or below the map give values past
        // ±90.
        lon = (px - L) * vp.dLonSpan / W + vp.dWest;
        lat = 90.0 - ((py - T) * vp.dLatSpan / H + (90.0 - vp.dNorth));
    }
    if (lon < -180.0)
        lon += 360.0;
    else if (lon > 180.0)
        lon -= 360.0;
    dLonDeg = lon;
    dLatDeg = lat;
}

void CalcDragPan(float dx, float dy, const CMapRect& rcMap, int nZoomOption, double& dDragLon, double& dDragLat)
{
    const double W = rcMap.Width(), H = rcMap.Height();
    if (W <= 0.0 || H <= 0.0) {
        dDragLon = dDragLat = 0.0;
        return;
    }
    const double zoom = ClampMapZoom(nZoomOption);
    // Longitude pans against the cursor and latitude pans with it, both scaled by the zoom. In a
    // map 1000 wide at zoom 200, dragging 100 to the right gives -18 degrees.
    dDragLon = -dx / W * 360.0 * (100.0 / zoom);
    dDragLat = dy / H * 180.0 * (100.0 / zoom);
}

void FoldDragPan(double& dScrollLat, double& dScrollLon, double& dDragLat, double& dDragLon, double dCentreLat,
                 bool bClampLat)
{
    double lat = dScrollLat + dDragLat;
    if (bClampLat) {
        // The pan is kept so that the centre latitude plus the pan stays within -90..90; a centre
        // at 30 allows -120 to 60. A NaN passes both tests and is zeroed below.
        const double upper = std::max(-90.0, 90.0 - dCentreLat);
        const double lower = std::min(90.0, -90.0 - dCentreLat);
        if (lat > upper)
            lat = upper;
        else if (lat < lower)
            lat = lower;
    } else {
        lat = std::clamp(lat, -90.0, 90.0);
    }
    dScrollLat = std::isfinite(lat) ? lat : 0.0;
    dScrollLon = WrapLongitude180(dScrollLon + dDragLon);
    // Cleared because the centre adds scroll plus drag, so a drag left in place would be counted
    // twice.
    dDragLat = 0.0;
    dDragLon = 0.0;
}

void GetBearingAndDistance(double& dBearingDeg, double& dKm, double& dMiles, geo::CGeoPoint from, geo::CGeoPoint to)
{
    const geo::CBearingDistance bd = geo::BearingAndDistance(from, to, geo::kMapEarthRadiusKm);
    dBearingDeg = bd.dBearingDeg;
    dKm = bd.dDistanceKm;
    dMiles = dKm / geo::kKmPerMile;
}

void CalcPathPoints(const float* pDistKm, int n, float* pLatDeg, float* pLonDeg, double dLat1Deg, double dLon1Deg,
                    double dBearingDeg)
{
    // Dividing each distance by the radius gives the central angle in radians, and the path is
    // computed in float. An n of zero or less writes nothing.
    const geo::TGreatCirclePath<float> path(dLat1Deg, dLon1Deg, dBearingDeg);
    for (int i = 0; i < n; ++i)
        path.PointAt(pDistKm[i] / static_cast<float>(geo::kMapEarthRadiusKm), pLatDeg[i], pLonDeg[i]);
}
