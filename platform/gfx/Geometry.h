#pragma once
// CPathGeometry: figures of lines, cubic Béziers and elliptical arcs, with a
// fill rule. Build it once (BeginFigure / Add... / EndFigure), keep it, and
// draw or fill it on any render target. Arcs are turned into Béziers when they
// are added, so a geometry holds only moves, lines, curves and closes.
#include "platform/gfx/GfxTypes.h"

#include <cstddef>
#include <vector>

typedef struct _cairo cairo_t;

namespace gfx {

struct ArcSegment {
    PointF point;              // end point
    SizeF size;                // radii x, y
    float rotationAngle = 0.f; // degrees, of the ellipse's x axis
    SweepDirection sweepDirection = SweepDirection::Clockwise;
    ArcSize arcSize = ArcSize::Small;
};

struct BezierSegment {
    PointF point1, point2, point3;
};

class CPathGeometry {
public:
    void SetFillMode(FillMode mode) { m_fillMode = mode; }
    FillMode GetFillMode() const { return m_fillMode; }

    void BeginFigure(PointF start, FigureBegin begin = FigureBegin::Filled);
    void AddLine(PointF pt);
    void AddLines(const PointF* pts, size_t nCount);
    void AddBezier(const BezierSegment& seg);
    void AddQuadraticBezier(PointF control, PointF end);
    // The elliptical arc from the current point to seg.point (the SVG rule:
    // radii too small for the chord are scaled up; zero radii give a line).
    void AddArc(const ArcSegment& seg);
    void EndFigure(FigureEnd end = FigureEnd::Open);
    void Clear();

    size_t GetFigureCount() const { return m_figures.size(); }
    bool IsEmpty() const { return m_figures.empty(); }
    // Bounds of the points and control points (not widened by any stroke).
    RectF GetBounds() const;

    // Adds the figures to the context's current path; bFilledOnly skips
    // figures begun hollow (they are stroked, never filled).
    void AppendTo(cairo_t* cr, bool bFilledOnly) const;

    // Convenience shapes as single closed figures.
    static CPathGeometry Rectangle(const RectF& rc);
    static CPathGeometry RoundedRectangle(const RoundedRect& rr);
    static CPathGeometry Ellipse(const EllipseF& el);

private:
    enum Op : unsigned char { Move, Line, Curve, Close };
    struct Figure {
        size_t nFirstOp = 0;
        size_t nFirstCoord = 0;
        bool bFilled = true;
    };
    std::vector<unsigned char> m_ops;
    std::vector<float> m_coords; // 2 per Move/Line, 6 per Curve
    std::vector<Figure> m_figures;
    FillMode m_fillMode = FillMode::Alternate;
    PointF m_current;
    bool m_bInFigure = false;
};

} // namespace gfx
