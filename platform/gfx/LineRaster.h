#pragma once
// Antialiased thin polylines drawn straight into a premultiplied ARGB32 pixel
// buffer, without Cairo: for layers that stroke many plain lines (greylines,
// paths) and want them several times cheaper than a path stroke.
//
// The picture is the one a Cairo stroke of the same polyline gives with the
// default stroke (butt caps, miter joins with a limit of 5 half-widths, bevel
// beyond): every pixel gets the exact area of the stroke outline that covers
// it (up to float rounding), and is blended once, source-over, even where the
// pieces of one polyline meet or overlap. Widths of about 0.25 to 4 pixels
// are the intended use; wider lines are drawn correctly but a path stroke is
// as quick.
//
// Coordinates are in pixels of the buffer (a bitmap's DIPs times its pixels
// per DIP). Points that are not finite end the polyline piece before them;
// the next finite points start a new piece. Nothing outside the clip
// rectangle (pixel bounds, clamped to the buffer) is written.
//
// A CLineRaster keeps scratch memory between calls: one per thread. Its
// SSE2 code and the plain code it is written against give the same pixels;
// the pixel path (PixelOver.h) chooses, as it does for the fills' rows and
// the simplifier's search.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/GfxTypes.h"

namespace gfx {

// The pixels a rectangle touches (DIPs times fPixelsPerDip, rounded outwards).
PixelRect PixelRectOf(const RectF& rc, float fPixelsPerDip = 1.f);

// A layer that is transparent outside its runs, kept without a buffer of
// its own: the runs (right end exclusive) and, from each run's nFirst on,
// one premultiplied pixel for each of its columns. Runs of one line come in
// row order; a composed layer's runs are merged and in row order.
struct PixelRun {
    int y = 0;
    int x0 = 0;
    int x1 = 0;
    uint32_t nFirst = 0;
};
struct SpanLayer {
    std::vector<PixelRun> aRuns;
    std::vector<uint32_t> anPixels;
    void Clear()
    {
        aRuns.clear();
        anPixels.clear();
    }
};
// The layer that the lines' pixels give when laid source-over one after
// another (in the order of their runs within each row) onto transparent
// pixels: the same pixels as drawing the lines into a cleared buffer.
void ComposeSpanLayer(const SpanLayer& lines, SpanLayer& layer);
// Source-over of the layer's pixels onto the target, within the target.
void BlendSpanLayer(const PixelBuffer& target, const SpanLayer& layer);

// Drops points that lie within fTolerance pixels of the straight line
// between their kept neighbours (Douglas-Peucker), so that a smooth line is
// stroked with a few dozen segments instead of one per column.
void SimplifyPolyline(const std::vector<PointF>& aIn, float fTolerance, std::vector<PointF>& aOut);

// Fills the closed polygon pts[0..nCount) (non-zero winding) in the
// premultiplied colour nColour, source-over, without antialiasing, inside
// rcClip: the pixels whose centres lie inside, as Cairo's aliased fill picks
// them (points rounded to its 1/256 pixel grid, a centre on a left or top
// edge inside, on a right or bottom edge outside). Points and pixels as for
// CLineRaster; points that are not finite fill nothing. False, with nothing
// drawn, for a polygon whose sides all run along the axes (Cairo fills
// those another way: hand them to Cairo). aScratch keeps memory between calls.
struct PolygonEdge {
    int64_t nTop, nBottom; // 1/256 pixels, nTop < nBottom
    int64_t nX, nY;        // the upper end
    int64_t nDx, nDy;      // nDy > 0
    int nDir;
};
// False for a polygon that FillPolygonAliased leaves to Cairo (its sides
// all run along the axes).
bool FillsLikeCairo(const PointF* pts, size_t nCount);
bool FillPolygonAliased(const PixelBuffer& target, const PointF* pts, size_t nCount, uint32_t nColour,
                        const PixelRect& rcClip, std::vector<PolygonEdge>& aScratch);

// The runs of pixels FillPolygonAliased would fill in a buffer of nWidth x
// nHeight pixels, appended to aRuns in row order (nFirst unused); false as
// FillPolygonAliased, with nothing appended.
bool FillPolygonRuns(int nWidth, int nHeight, const PointF* pts, size_t nCount, const PixelRect& rcClip,
                     std::vector<PixelRun>& aRuns, std::vector<PolygonEdge>& aScratch);

class CLineRaster {
public:
    // Strokes the polyline pts[0..nCount) of width fWidth in the
    // premultiplied colour nColour (0xAARRGGBB, as PremultipliedPixel gives
    // it), source-over, inside rcClip. Points and width are multiplied by
    // fScale (pixels per unit) first.
    // nTimes > 1 blends the line that many times (the same pixels as that
    // many calls, rasterised once).
    void DrawPolyline(const PixelBuffer& target, const PointF* pts, size_t nCount, float fWidth, uint32_t nColour,
                      const PixelRect& rcClip, float fScale = 1.0f, int nTimes = 1);
    // The same line not drawn but appended to a span layer: its runs (the
    // pixels DrawPolyline would write into a buffer of nWidth x nHeight
    // pixels, in row order) with the colour each pixel gets laid over it.
    void DrawPolyline(SpanLayer& out, int nWidth, int nHeight, const PointF* pts, size_t nCount, float fWidth,
                      uint32_t nColour, const PixelRect& rcClip, float fScale = 1.0f);

private:
    struct Span {
        int y;
        int x0;
        int x1;          // exclusive
        uint32_t nFirst; // index of x0's coverage in m_afCoverage
    };
    // The work below is done by the vector code (kVector) or by the plain
    // code, as the pixel path is when Rasterize starts (m_bVector): the same
    // coverage.
    bool Rasterize(int nWidth, int nHeight, const PointF* pts, size_t nCount, float fWidth, uint32_t nColour,
                   const PixelRect& rcClip, float fScale);
    // Calls put(y, x0, x1, coverage) for each merged run in row order.
    template <bool kVector, class Put>
    void ForEachRun(Put&& put);
    // False for a piece that covers none of the clip's rows.
    bool NearClipRows(const PointF* pts, size_t nCount, float fHalf) const;
    template <bool kVector>
    void DrawPiece(const PointF* pts, size_t nCount, float fHalf);
    template <bool kVector>
    void FillPolygon(const PointF* v, int nVertices); // 3 or 4 vertices

    PixelRect m_rcClip;
    bool m_bVector = false;
    std::vector<PointF> m_aPoints;
    std::vector<Span> m_aSpans, m_aSorted;
    int m_nRowMin = 0, m_nRowMax = 0; // the rows of m_aSpans
    bool m_bSpansInOrder = true;      // m_aSpans already in row order, and by first pixel within a row
    std::vector<size_t> m_anRowStart;
    std::vector<float> m_afCoverage; // the first m_nCoverage in use
    size_t m_nCoverage = 0;
    std::vector<float> m_afRow;
};

} // namespace gfx
