#pragma once
// The time-zone overlay of the flat map: the zone boundaries as thin dark
// lines and, along the top of the map, 25 small clocks, one above each
// whole-hour meridian from -180 to +180 degrees, showing UTC-12 .. UTC+12
// with an AM or PM mark.
//
// The layer converts the zone outlines into the composite frame (x = lon +
// 180 in 0..360, y = lat + 90 in 0..180, single precision) with each part's
// bounding box, from the shapes (which stay as read), and keeps only the
// boxes and the outlines thinned for the current horizontal scale: a new
// scale converts them again. The boundary
// points are projected by an OpenMP loop over the parts; the runs are then
// added to one path in part order, so the picture does not depend on the
// number of threads. The boundaries are stroked as one line set. UI thread
// only (the loop ends before Draw returns), but for a BuildBoundaries on
// another thread before the layer is first drawn.
#include <cstdint>
#include <memory>
#include <vector>

#include "mapwnd/LayerView.h"
#include "mapwnd/ShapeFile.h"
#include "platform/gfx/RenderTarget.h"

class CTimeZoneLayer {
public:
    // nSize: m_timezones.nSize (0 small, 1 medium, 2 large); bZoom:
    // m_timezones.bZoom. Returns the height of the hour strip below the top
    // of the viewport (for the panels at the top of the map).
    float Draw(gfx::CRenderTarget& rt, const CLayerView& view, const CShapeFile* pZones, int nSize, bool bZoom);

    // Builds the boundary lines without drawing them; nThreads 0: OpenMP's default.
    void BuildBoundaries(const CLayerView& view, const CShapeFile* pZones, int nThreads = 0);
    const CPolylineSet& GetLines() const { return m_lines; }
    // Makes the boundaries' mask that Draw on rt would paint (rt may have no
    // pixels), after BuildBoundaries.
    void PrepareDraw(gfx::CRenderTarget& rt, const CLayerView& view) const;

    // Marker size K of the hour strip.
    static float MarkerSize(float fMapWidth, int nSize, bool bZoom, int nZoom);
    // The hands of the clock of offset nOffset hours at a UTC time: local
    // hour (0..23) and the hour and minute hand angles, degrees clockwise from up.
    struct CHands {
        int nLocalHour = 0;
        bool bPM = false;
        double dHourDeg = 0.0;
        double dMinuteDeg = 0.0;
    };
    static CHands ClockHands(int64_t tUtc, int nOffset);
    // Centre x of the marker of nOffset, false when no viewport segment holds it.
    static bool MarkerX(const CLayerView& view, int nOffset, float& x);

    // Reduced outlines are rebuilt when the scale changes (tests).
    int GetReductions() const { return m_nReductions; }

private:
    static constexpr float kLineWidth = 0.5f;
    struct CPart {
        float fMinX = 0, fMaxX = 0, fMinY = 0, fMaxY = 0;
        std::vector<gfx::PointF> aPoints;  // composite frame
        std::vector<gfx::PointF> aReduced; // at m_fScale
    };
    void Convert(const CShapeFile& zones);
    void Reduce(float fScale);
    void MakeFaces(gfx::CRenderTarget& rt, float G);
    void DrawStrip(gfx::CRenderTarget& rt, const CLayerView& view, float K);

    const CShapeFile* m_pConverted = nullptr;
    size_t m_nConvertedParts = 0;
    std::vector<CPart> m_aParts;
    float m_fScale = -1.0f;
    int m_nReductions = 0;
    bool m_bThinnedOnly = false; // the parts' aPoints are dropped
    CPolylineSet m_lines;
    // What the lines were built for: the boundaries do not move with time.
    bool m_bBuilt = false;
    CLayerView m_builtView;
    const CShapeFile* m_pBuilt = nullptr;

    float m_fFaceRadius = -1.0f;
    gfx::CBitmap m_faceAM, m_facePM;
    gfx::CSolidColorBrush m_brBlack{gfx::ColorFromRGB(0, 0, 0)};
};
