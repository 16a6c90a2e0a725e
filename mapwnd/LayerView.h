#pragma once
// What a map layer reads of the map window for one pass: the viewport, the
// map rectangle, the visible area and the displayed time, copied when the
// layer's call begins. Layers draw from this snapshot only, so each one can
// be drawn onto an image surface in a test with a viewport made by hand.
//
// Layers of the recalculation pass draw into the unshifted composite (its
// left edge is longitude -180 at 100 % zoom; the centre shift is applied
// when the composite is copied into the frame). Zoomed, every layer maps
// through the viewport's one or two segments.
//
// Points of the composite frame are x = longitude + 180 (0..360) and
// y = latitude + 90 (0..180).
#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo cairo_t;

#include "mapwnd/MapViewport.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/GfxTypes.h"
#include "platform/gfx/RenderTarget.h"

class CTerravaneWnd;

struct CLayerView {
    CViewport vp;
    CMapRect rcMap;   // the viewport rectangle (may reach past the window when zoomed)
    CMapRect rcDraw;  // the part of the window the user sees
    int64_t tUtc = 0; // the displayed time

    bool IsZoomed() const { return vp.IsZoomed(); }
    float Left() const { return rcMap.left; }
    float Top() const { return rcMap.top; }
    float Width() const { return rcMap.Width(); }
    float Height() const { return rcMap.Height(); }
    gfx::RectF MapRect() const { return {rcMap.left, rcMap.top, rcMap.right, rcMap.bottom}; }

    // A composite-frame point (x = lon + 180, y = lat + 90) on the screen of
    // the unshifted composite. Unzoomed every point maps; zoomed, the first
    // segment whose range holds x decides (a point in none: false), and with
    // bCheckLat a point outside the viewport's latitude band is refused too.
    bool Project(double x, double y, bool bCheckLat, float& sx, float& sy) const
    {
        if (!std::isfinite(x) || !std::isfinite(y)) return false;
        if (IsZoomed()) return ProjectZoomed(x, y, bCheckLat, sx, sy);
        sx = static_cast<float>(rcMap.left + x * Width() / 360.0);
        sy = static_cast<float>(ScreenY(y));
        return true;
    }
    // Screen x of a composite x in one segment (zoomed).
    double SegmentX(const CViewportSegment& s, double x) const;
    // Screen y of a composite y (zoomed or not).
    double ScreenY(double y) const
    {
        if (!IsZoomed()) return rcMap.top + Height() - y * Height() / 180.0;
        return rcMap.top + Height() - (y - (vp.dSouth + 90.0)) * Height() / vp.dLatSpan;
    }
    // Same map rectangle, drawing area and viewport (the time aside): what a
    // layer projected for one view holds for the other.
    bool SameGeometry(const CLayerView& other) const;

private:
    bool ProjectZoomed(double x, double y, bool bCheckLat, float& sx, float& sy) const;
};

// The snapshot of the window's current pass.
CLayerView MakeLayerView(const CTerravaneWnd& wnd);
// A view of the whole world in rcMap, unzoomed (tests and benchmarks).
CLayerView MakeWorldView(float fLeft, float fTop, float fWidth, float fHeight, int64_t tUtc);

// Collects the screen points of polygon rings into runs, the way the border
// and time-zone layers thin them: a point less than 0.75 pixels from the last
// kept point in both x and y is dropped, and a jump of more than 100 pixels
// in x (a ring crossing the 180th meridian) ends the run and starts a new
// one. Runs of two points or more are handed to the sink.
class CRunCollector {
public:
    using Sink = std::function<void(const gfx::PointF* pPoints, size_t nCount)>;
    explicit CRunCollector(Sink sink) : m_sink(std::move(sink)) {}
    void Add(gfx::PointF pt)
    {
        if (!m_run.empty()) {
            const gfx::PointF& last = m_run.back();
            if (std::fabs(pt.x - last.x) < 0.75f && std::fabs(pt.y - last.y) < 0.75f) return;
            if (std::fabs(pt.x - last.x) > 100.0f) Flush();
        }
        m_run.push_back(pt);
    }
    // Ends the part: hands on the run when it holds two points or more.
    void Flush();

private:
    Sink m_sink;
    std::vector<gfx::PointF> m_run;
};

class CPolylineSet;

// The lines of parts 0 .. nParts - 1 into lines (emptied first): fnPart adds
// one part's screen points to the collector, which is flushed after every
// part. Runs of parts go to threads (nThreads > 1), each into its own set,
// merged in part order: the lines do not depend on the number of threads.
void BuildPartLines(CPolylineSet& lines, int nParts, int nThreads,
                    const std::function<void(int nPart, CRunCollector& collector)>& fnPart);

// A coverage mask (one byte a pixel) kept as the runs of its rows' non-zero
// bytes: lines cover a few percent of their area, so it holds a small part
// of the whole image's bytes. Painted band by band through a small scratch
// image, it gives the pixels the whole image would.
class CRunMask {
public:
    // Takes the rows of a W x H mask, nStride bytes apart.
    void Assign(const uint8_t* pData, int nStride, int W, int H);
    void Clear();
    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    // Bytes held.
    size_t GetBytes() const
    {
        return m_abHeads.capacity() + m_abBytes.capacity() + m_anRowStart.capacity() * sizeof(m_anRowStart[0]);
    }
    // Columns x0 .. x1 - 1 of rows y0 .. y1 - 1, zeros included, into pOut
    // (nStride bytes a row); returns the columns the runs written there
    // reach, first and one past the last (first >= past: none).
    std::pair<int, int> Expand(uint8_t* pOut, int nStride, int x0, int x1, int y0, int y1) const;
    // Paints the colour through the mask, its top left at device pixel
    // (X0, Y0), under the clip and operator of cr: the pixels of
    // cairo_mask_surface with the whole mask.
    void Paint(cairo_t* cr, gfx::ColorF colour, int X0, int Y0) const;

private:
    int m_nWidth = 0, m_nHeight = 0;
    // Per run: the zero bytes before it (0 .. 255) and its length (0 .. 255);
    // gaps of up to two zero bytes stay inside a run.
    std::vector<uint8_t> m_abHeads;
    // The runs' bytes, one after the other (and 16 more, so that a run's
    // bytes can be read 16 at a time).
    std::vector<uint8_t> m_abBytes;
    // Per row, where its runs begin: the first head and the first byte (one
    // more row: where the last row's end).
    std::vector<std::pair<uint32_t, uint32_t>> m_anRowStart;
};

// Open polylines drawn as one line set: every segment goes into one coverage
// mask (box-filtered lines, each pixel keeping its largest coverage), which
// is painted once in the colour. Where runs overlap (a border that two
// countries share, a line given twice) the line is no darker than elsewhere,
// and a few hundred thousand segments cost milliseconds where Cairo's
// stroker takes a hundred or more.
class CPolylineSet {
public:
    CPolylineSet() = default;
    CPolylineSet(const CPolylineSet& other) : m_aPoints(other.m_aPoints), m_anSizes(other.m_anSizes) {}
    CPolylineSet& operator=(const CPolylineSet& other);
    void Clear();
    // Runs of fewer than two points add nothing.
    void Add(const gfx::PointF* pPoints, size_t nCount);
    // Appends another set's runs after this set's.
    void Append(const CPolylineSet& other);
    size_t GetCount() const { return m_anSizes.size(); }
    size_t GetPointCount() const { return m_aPoints.size(); }
    bool IsEmpty() const { return m_anSizes.empty(); }
    // The same runs of the same points.
    bool SameLines(const CPolylineSet& other) const;
    // Bounds of all points (empty rectangle when there are none).
    gfx::RectF GetBounds() const;
    // The mask of the last stroke is kept (as runs): stroking the same lines
    // again on the same device area and width only paints it.
    void Stroke(gfx::CRenderTarget& rt, gfx::ColorF colour, float fWidth) const;
    // Makes the mask a Stroke of fWidth on rt (its transform and clip) would
    // paint, without painting it: rt may be a target without pixels (a
    // recording surface of the size), on any thread while nothing else uses
    // the set.
    void PrepareStroke(gfx::CRenderTarget& rt, float fWidth) const;
    // The whole mask a Stroke of fWidth on rt paints, as an A8 image (the
    // caller destroys it), its device origin in X0, Y0; null when there is
    // nothing to paint. Not kept.
    cairo_surface_t* RasteriseMask(gfx::CRenderTarget& rt, float fWidth, int& X0, int& Y0) const;
    // Masks rasterised so far, and the bytes the kept one holds.
    int GetRasterisations() const { return m_nRasterisations; }
    size_t GetMaskBytes() const { return m_mask.GetBytes(); }

private:
    // The device area (X0, Y0, W, H) and the key of a stroke of fWidth on
    // rt, and the lines' device bounds (x0, y0, x1, y1); false when there
    // is nothing to paint.
    bool GetMaskArea(gfx::CRenderTarget& rt, float fWidth, int anArea[4], double adKey[10], double adBounds[4]) const;
    // The lines' coverage over the area, into pData (nStride bytes a row, zeros).
    void Rasterise(gfx::CRenderTarget& rt, const int anArea[4], double w, uint8_t* pData, int nStride) const;
    void DropMask() const;
    // The kept mask made for rt and fWidth; its device origin in X0, Y0.
    // False: nothing to paint.
    bool MakeMask(gfx::CRenderTarget& rt, float fWidth, int& X0, int& Y0) const;
    std::vector<gfx::PointF> m_aPoints;
    std::vector<uint32_t> m_anSizes;
    // The kept mask, what it was made for and the lines' device bounds then
    // (the same again while the transform is).
    mutable CRunMask m_mask;
    mutable double m_adMaskKey[10] = {};
    mutable double m_adMaskBounds[4] = {};
    mutable int m_nRasterisations = 0;
};
