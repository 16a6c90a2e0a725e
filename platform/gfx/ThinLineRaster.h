#pragma once
// CThinLineRaster: the pixels an aliased polyline one pixel wide covers, as
// indexes into a row-major pixel buffer (y * width + x), for layers that draw
// many thin lines of one colour into their own pixels and keep, per line,
// which pixels it covers (to take it out again, to count the lines on a
// pixel, or to write any colour or alpha into them afterwards).
//
// A line from the current point to the next is walked in n equal steps,
// n = floor(max(|dx|, |dy|)) + 1 (a plain DDA); each step's point and the end
// point mark the pixel they fall in (the coordinates truncated), so the
// pixels of a line touch by an edge or a corner and no pixel is skipped.
// Points outside the clip rectangle mark nothing; the walk covers only the
// steps that can fall inside it, so a line far out costs nothing. A pixel is
// appended again only when the step before it (walked or not) fell in
// another pixel or outside the clip: a pixel that a polyline crosses twice
// can appear twice. So the pixels a polyline appends inside a rectangle are
// the same for every clip that holds the rectangle: a walk may be split
// into bands of rows, one raster per band, and count each pixel as a whole
// walk would. Non-finite points mark nothing and break the line.
//
// Not antialiased and exactly one pixel wide. A value type without locks:
// one raster per thread.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace gfx {

class CThinLineRaster {
public:
    // A buffer nBufferWidth pixels wide; only pixels with nLeft <= x < nRight
    // and nTop <= y < nBottom are marked (the rectangle should lie inside
    // the buffer).
    CThinLineRaster(std::uint32_t nBufferWidth, int nLeft, int nTop, int nRight, int nBottom)
        : m_nBufferWidth(nBufferWidth), m_dLeft(nLeft), m_dTop(nTop), m_dRight(nRight), m_dBottom(nBottom)
    {
    }

    // Starts a line at (x, y), pixel coordinates, and marks its pixel.
    void MoveTo(double x, double y, std::vector<std::uint32_t>& anPixels)
    {
        MoveTo(x, y, [&anPixels](std::uint32_t n) { anPixels.push_back(n); });
    }
    // The line from the current point to (x, y), both ends marked; without a
    // current point, a MoveTo.
    void LineTo(double x, double y, std::vector<std::uint32_t>& anPixels)
    {
        LineTo(x, y, [&anPixels](std::uint32_t n) { anPixels.push_back(n); });
    }
    // The same, each pixel marked handed to fnPixel(index) instead.
    template <class TPixel>
    void MoveTo(double x, double y, TPixel&& fnPixel);
    template <class TPixel>
    void LineTo(double x, double y, TPixel&& fnPixel);

private:
    bool Inside(double x, double y) const
    {
        return x >= m_dLeft && x < m_dRight && y >= m_dTop && y < m_dBottom; // false for NaN
    }
    // Inside by more than rounding can move a step between two such ends.
    bool Within(double x, double y) const
    {
        constexpr double e = 1e-6;
        return x >= m_dLeft + e && x < m_dRight - e && y >= m_dTop + e && y < m_dBottom - e;
    }
    template <class TPixel>
    void Mark(double x, double y, TPixel& fnPixel)
    {
        if (!Inside(x, y)) {
            m_nLast = kNone;
            return;
        }
        // Truncation is the floor here: the clip's left and top are at least 0.
        const std::uint64_t n =
            std::uint64_t{static_cast<std::uint32_t>(y)} * m_nBufferWidth + static_cast<std::uint32_t>(x);
        if (n != m_nLast) fnPixel(static_cast<std::uint32_t>(n));
        m_nLast = n;
    }
    static constexpr std::uint64_t kNone = ~std::uint64_t{0};

    std::uint32_t m_nBufferWidth;
    double m_dLeft, m_dTop, m_dRight, m_dBottom;
    double m_x = 0, m_y = 0;
    bool m_bHasPoint = false;
    std::uint64_t m_nLast = kNone; // the pixel of the last step, kNone outside the clip
};

template <class TPixel>
void CThinLineRaster::MoveTo(double x, double y, TPixel&& fnPixel)
{
    m_bHasPoint = std::isfinite(x) && std::isfinite(y);
    if (!m_bHasPoint) return;
    m_x = x;
    m_y = y;
    Mark(x, y, fnPixel);
}

template <class TPixel>
void CThinLineRaster::LineTo(double x, double y, TPixel&& fnPixel)
{
    if (!m_bHasPoint || !std::isfinite(x) || !std::isfinite(y)) {
        MoveTo(x, y, fnPixel);
        return;
    }
    const double x0 = m_x, y0 = m_y;
    m_x = x;
    m_y = y;
    // A line wholly beyond one side of the clip (by a pixel) marks nothing
    // and costs nothing.
    if ((x0 < m_dLeft - 1 && x < m_dLeft - 1) || (x0 >= m_dRight + 1 && x >= m_dRight + 1) ||
        (y0 < m_dTop - 1 && y < m_dTop - 1) || (y0 >= m_dBottom + 1 && y >= m_dBottom + 1)) {
        m_nLast = kNone;
        return;
    }
    const double dx = x - x0, dy = y - y0;
    const double dSteps = std::floor(std::max(std::fabs(dx), std::fabs(dy))) + 1.0;
    if (dSteps > 1) {
        const double sx = dx / dSteps, sy = dy / dSteps;
        // Steps 1 .. dSteps-1 lie between the ends. With both ends inside
        // the clip every step is walked (and tested: rounding may put one a
        // hair beyond an end). Otherwise, along the major axis a step moves
        // between half a pixel and one pixel, so the steps that can reach
        // the clip follow from it (one step of margin for rounding).
        if (Within(x0, y0) && Within(x, y)) {
            // Every step inside: no test, the last pixel kept at hand.
            std::uint64_t nLast = m_nLast;
            for (double s = 1; s < dSteps; s += 1) {
                const double px = x0 + sx * s, py = y0 + sy * s;
                const std::uint64_t n =
                    std::uint64_t{static_cast<std::uint32_t>(py)} * m_nBufferWidth + static_cast<std::uint32_t>(px);
                if (n != nLast) fnPixel(static_cast<std::uint32_t>(n));
                nLast = n;
            }
            m_nLast = nLast;
            Mark(x, y, fnPixel);
            return;
        }
        double sLo = 1, sHi = dSteps - 1;
        if (!Inside(x0, y0) || !Inside(x, y)) {
            const bool bMajorX = std::fabs(dx) >= std::fabs(dy);
            const double p0 = bMajorX ? x0 : y0, step = bMajorX ? sx : sy;
            const double lo = bMajorX ? m_dLeft : m_dTop, hi = bMajorX ? m_dRight : m_dBottom;
            if (step > 0) {
                sLo = std::max(sLo, std::floor((lo - p0) / step) - 1);
                sHi = std::min(sHi, std::ceil((hi - p0) / step) + 1);
            } else if (step < 0) {
                sLo = std::max(sLo, std::floor((hi - p0) / step) - 1);
                sHi = std::min(sHi, std::ceil((lo - p0) / step) + 1);
            }
        }
        // Steps left out lie outside the clip: as if walked.
        if (sLo > 1) m_nLast = kNone;
        for (double s = sLo; s <= sHi; s += 1)
            Mark(x0 + sx * s, y0 + sy * s, fnPixel);
        if (sHi < dSteps - 1) m_nLast = kNone;
    }
    Mark(x, y, fnPixel);
}

} // namespace gfx
