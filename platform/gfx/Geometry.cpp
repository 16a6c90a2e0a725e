/*
 * Records path figures as three flat arrays: one op byte per move, line, curve or close; their
 * coordinates (2 floats per move or line, 6 per curve); and one record per figure saying where its
 * ops and coordinates start and whether it is filled. The Add methods append to these arrays and
 * advance m_current, the pen position that the next segment starts from. Quadratic Béziers and
 * elliptical arcs are turned into cubic Béziers as they are added. AppendTo later replays the
 * arrays into a Cairo path, using the figure records to skip hollow figures when filling.
 */
#include "platform/gfx/Geometry.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/GeoMath.h"

namespace gfx {

void CPathGeometry::BeginFigure(PointF start, FigureBegin begin)
{
    // Starting a figure while one is open ends the old one open, so each figure's ops run from its
    // Move up to the next figure's Move.
    if (m_bInFigure) EndFigure(FigureEnd::Open);
    // The record keeps the index of the figure's Move in m_ops and of its start point in m_coords.
    // EndFigure reads the start point from there on a close, and AppendTo matches Moves to figures
    // by it.
    m_figures.push_back({m_ops.size(), m_coords.size(), begin == FigureBegin::Filled});
    m_ops.push_back(Move);
    m_coords.insert(m_coords.end(), {start.x, start.y});
    m_current = start;
    m_bInFigure = true;
}

void CPathGeometry::AddLine(PointF pt)
{
    // A line with no open figure starts one at the same point, giving a Move followed by a
    // zero-length Line to pt.
    if (!m_bInFigure) BeginFigure(pt);
    m_ops.push_back(Line);
    m_coords.insert(m_coords.end(), {pt.x, pt.y});
    m_current = pt;
}

void CPathGeometry::AddLines(const PointF* pts, size_t nCount)
{
    m_ops.reserve(m_ops.size() + nCount);
    m_coords.reserve(m_coords.size() + 2 * nCount);
    for (size_t i = 0; i < nCount; ++i)
        AddLine(pts[i]);
}

void CPathGeometry::AddBezier(const BezierSegment& s)
{
    if (!m_bInFigure) BeginFigure(m_current);
    m_ops.push_back(Curve);
    m_coords.insert(m_coords.end(), {s.point1.x, s.point1.y, s.point2.x, s.point2.y, s.point3.x, s.point3.y});
    m_current = s.point3;
}

void CPathGeometry::AddQuadraticBezier(PointF c, PointF e)
{
    // The quadratic becomes the equal cubic whose control points lie two thirds of the way from
    // each end toward the single control point: from (0,0) with control (3,3) to (6,0), the
    // cubic's controls are (2,2) and (4,2).
    const PointF p0 = m_current;
    AddBezier({{p0.x + 2.f / 3.f * (c.x - p0.x), p0.y + 2.f / 3.f * (c.y - p0.y)},
               {e.x + 2.f / 3.f * (c.x - e.x), e.y + 2.f / 3.f * (c.y - e.y)},
               e});
}

void CPathGeometry::AddArc(const ArcSegment& seg)
{
    // Endpoint to centre parameterisation (SVG implementation notes, F.6.5).
    const double x1 = m_current.x, y1 = m_current.y, x2 = seg.point.x, y2 = seg.point.y;
    double rx = std::fabs(seg.size.width), ry = std::fabs(seg.size.height);
    // Equal end points give no arc at all, not even a line.
    if ((x1 == x2 && y1 == y2)) return;
    // A zero radius flattens the ellipse, so the arc is drawn as its straight chord.
    if (rx == 0.0 || ry == 0.0) {
        AddLine(seg.point);
        return;
    }
    const double phi = double(seg.rotationAngle) * geo::kPi / 180.0;
    const double cphi = std::cos(phi), sphi = std::sin(phi);
    const double dx2 = (x1 - x2) / 2.0, dy2 = (y1 - y2) / 2.0;
    const double x1p = cphi * dx2 + sphi * dy2, y1p = -sphi * dx2 + cphi * dy2;
    // A lambda above 1 means no ellipse of these radii passes through both points, so both radii
    // grow by sqrt(lambda) until one just does: a circle of radius 1 from (0,0) to (4,0) gives x1p
    // = -2, lambda = 4, radius 2, a half circle about (2,0).
    const double lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
    if (lambda > 1.0) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double num = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p;
    const double den = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
    double coef = den > 0.0 ? std::sqrt(std::max(0.0, num / den)) : 0.0;
    // Clockwise on screen is the positive angle direction (y down).
    const bool bLarge = seg.arcSize == ArcSize::Large, bSweep = seg.sweepDirection == SweepDirection::Clockwise;
    // Of the two possible centres, the sign picks the one that makes the requested sweep the large
    // or the small arc.
    if (bLarge == bSweep) coef = -coef;
    const double cxp = coef * rx * y1p / ry, cyp = -coef * ry * x1p / rx;
    const double cx = cphi * cxp - sphi * cyp + (x1 + x2) / 2.0;
    const double cy = sphi * cxp + cphi * cyp + (y1 + y2) / 2.0;
    auto angle = [](double ux, double uy, double vx, double vy) {
        return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    const double theta1 = angle(1.0, 0.0, (x1p - cxp) / rx, (y1p - cyp) / ry);
    double dtheta = angle((x1p - cxp) / rx, (y1p - cyp) / ry, (-x1p - cxp) / rx, (-y1p - cyp) / ry);
    // atan2 gives the shorter signed turn; a full turn is added or removed so that its sign
    // matches the sweep direction, which also gives the long way round for a large arc.
    if (!bSweep && dtheta > 0)
        dtheta -= 2 * geo::kPi;
    else if (bSweep && dtheta < 0)
        dtheta += 2 * geo::kPi;

    // Cubic Béziers of at most a quarter turn each.
    const int nSegs = std::max(1, int(std::ceil(std::fabs(dtheta) / (geo::kPi / 2) - 1e-9)));
    // nSegs splits the sweep into pieces of at most a quarter turn, and its epsilon keeps an exact
    // quarter from rounding up to two; a half circle gives 2 segments with d = pi/2.
    const double d = dtheta / nSegs;
    // k is the length of each control arm, as a fraction of the radius, that makes a cubic follow
    // a circular arc of angle d (about 0.5523 for a quarter turn); scaling by rx and ry carries it
    // onto the ellipse.
    const double k = 4.0 / 3.0 * std::tan(d / 4.0);
    auto pointAt = [&](double t, double ex, double ey) {
        // ellipse point (ex, ey) in its own frame -> user space
        (void)t;
        return PointF{float(cx + cphi * ex - sphi * ey), float(cy + sphi * ex + cphi * ey)};
    };
    double t = theta1;
    for (int i = 0; i < nSegs; ++i) {
        const double t2 = t + d;
        const double c1 = std::cos(t), s1 = std::sin(t), c2 = std::cos(t2), s2 = std::sin(t2);
        PointF p1 = pointAt(t, rx * (c1 - k * s1), ry * (s1 + k * c1));
        PointF p2 = pointAt(t2, rx * (c2 + k * s2), ry * (s2 - k * c2));
        // The last segment ends exactly on seg.point rather than on a recomputed point, so
        // rounding leaves no gap before the next segment.
        PointF p3 = (i == nSegs - 1) ? seg.point : pointAt(t2, rx * c2, ry * s2);
        AddBezier({p1, p2, p3});
        t = t2;
    }
}

void CPathGeometry::EndFigure(FigureEnd end)
{
    if (!m_bInFigure) return;
    if (end == FigureEnd::Closed) {
        m_ops.push_back(Close);
        // After a close the current point returns to the figure's start.
        const size_t nCoord = m_figures.back().nFirstCoord;
        m_current = {m_coords[nCoord], m_coords[nCoord + 1]};
    }
    m_bInFigure = false;
}

void CPathGeometry::Clear()
{
    m_ops.clear();
    m_coords.clear();
    m_figures.clear();
    m_bInFigure = false;
    m_current = {};
}

RectF CPathGeometry::GetBounds() const
{
    if (m_coords.empty()) return {};
    float l = std::numeric_limits<float>::max(), t = l, r = -l, b = -l;
    for (size_t i = 0; i + 1 < m_coords.size(); i += 2) {
        l = std::min(l, m_coords[i]);
        r = std::max(r, m_coords[i]);
        t = std::min(t, m_coords[i + 1]);
        b = std::max(b, m_coords[i + 1]);
    }
    return {l, t, r, b};
}

void CPathGeometry::AppendTo(cairo_t* cr, bool bFilledOnly) const
{
    const float* c = m_coords.data();
    size_t iFigure = 0;
    bool bSkip = false;
    // c walks m_coords in step with the ops: it moves 2 floats past each Move or Line and 6 past
    // each Curve, and not at all for a Close. A skipped figure still advances it.
    for (size_t i = 0; i < m_ops.size(); ++i) {
        switch (m_ops[i]) {
        case Move:
            // Figures are met in order, so at each Move the index only moves forward, to the
            // latest figure whose first op is not past i.
            while (iFigure + 1 < m_figures.size() && m_figures[iFigure + 1].nFirstOp <= i)
                ++iFigure;
            bSkip = bFilledOnly && !m_figures[iFigure].bFilled;
            if (!bSkip) cairo_move_to(cr, c[0], c[1]);
            c += 2;
            break;
        case Line:
            if (!bSkip) cairo_line_to(cr, c[0], c[1]);
            c += 2;
            break;
        case Curve:
            if (!bSkip) cairo_curve_to(cr, c[0], c[1], c[2], c[3], c[4], c[5]);
            c += 6;
            break;
        case Close:
            if (!bSkip) cairo_close_path(cr);
            break;
        }
    }
}

CPathGeometry CPathGeometry::Rectangle(const RectF& rc)
{
    CPathGeometry g;
    g.BeginFigure({rc.left, rc.top});
    g.AddLine({rc.right, rc.top});
    g.AddLine({rc.right, rc.bottom});
    g.AddLine({rc.left, rc.bottom});
    g.EndFigure(FigureEnd::Closed);
    return g;
}

CPathGeometry CPathGeometry::RoundedRectangle(const RoundedRect& rr)
{
    const RectF& r = rr.rect;
    const float rx = std::min(std::fabs(rr.radiusX), std::fabs(r.Width()) / 2.f);
    const float ry = std::min(std::fabs(rr.radiusY), std::fabs(r.Height()) / 2.f);
    // The radii are clamped to half the width and height so that opposite corners never overlap: a
    // 100 by 40 rectangle with radius 30 gets rx = 30 and ry = 20. A zero radius gives the plain
    // rectangle.
    if (rx <= 0.f || ry <= 0.f) return Rectangle(r);
    CPathGeometry g;
    const SizeF rad{rx, ry};
    g.BeginFigure({r.left + rx, r.top});
    g.AddLine({r.right - rx, r.top});
    g.AddArc({{r.right, r.top + ry}, rad, 0.f, SweepDirection::Clockwise, ArcSize::Small});
    g.AddLine({r.right, r.bottom - ry});
    g.AddArc({{r.right - rx, r.bottom}, rad, 0.f, SweepDirection::Clockwise, ArcSize::Small});
    g.AddLine({r.left + rx, r.bottom});
    g.AddArc({{r.left, r.bottom - ry}, rad, 0.f, SweepDirection::Clockwise, ArcSize::Small});
    g.AddLine({r.left, r.top + ry});
    g.AddArc({{r.left + rx, r.top}, rad, 0.f, SweepDirection::Clockwise, ArcSize::Small});
    g.EndFigure(FigureEnd::Closed);
    return g;
}

CPathGeometry CPathGeometry::Ellipse(const EllipseF& e)
{
    CPathGeometry g;
    const SizeF rad{e.radiusX, e.radiusY};
    g.BeginFigure({e.point.x + e.radiusX, e.point.y});
    g.AddArc({{e.point.x - e.radiusX, e.point.y}, rad, 0.f, SweepDirection::Clockwise, ArcSize::Small});
    g.AddArc({{e.point.x + e.radiusX, e.point.y}, rad, 0.f, SweepDirection::Clockwise, ArcSize::Small});
    g.EndFigure(FigureEnd::Closed);
    return g;
}

} // namespace gfx
