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
// appended again only when it is not the last one appended: a pixel that a
// polyline crosses twice can appear twice. Non-finite points mark nothing
// and break the line.
//
// Not antialiased and exactly one pixel wide. A value type without locks:
// one raster per thread.
#include <cstdint>
#include <vector>

namespace gfx {

class CThinLineRaster {
public:
    // A buffer nBufferWidth pixels wide; only pixels with nLeft <= x < nRight
    // and nTop <= y < nBottom are marked (the rectangle should lie inside
    // the buffer).
    CThinLineRaster(std::uint32_t nBufferWidth, int nLeft, int nTop, int nRight, int nBottom);

    // Starts a line at (x, y), pixel coordinates, and marks its pixel.
    void MoveTo(double x, double y, std::vector<std::uint32_t>& anPixels);
    // The line from the current point to (x, y), both ends marked; without a
    // current point, a MoveTo.
    void LineTo(double x, double y, std::vector<std::uint32_t>& anPixels);

private:
    bool Inside(double x, double y) const
    {
        return x >= m_dLeft && x < m_dRight && y >= m_dTop && y < m_dBottom; // false for NaN
    }
    void Mark(double x, double y, std::vector<std::uint32_t>& anPixels) const
    {
        if (!Inside(x, y)) return;
        // Truncation is the floor here: the clip's left and top are at least 0.
        const std::uint32_t n = static_cast<std::uint32_t>(y) * m_nBufferWidth + static_cast<std::uint32_t>(x);
        if (anPixels.empty() || anPixels.back() != n) anPixels.push_back(n);
    }

    std::uint32_t m_nBufferWidth;
    double m_dLeft, m_dTop, m_dRight, m_dBottom;
    double m_x = 0, m_y = 0;
    bool m_bHasPoint = false;
};

} // namespace gfx
