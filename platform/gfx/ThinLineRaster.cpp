#include "platform/gfx/ThinLineRaster.h"

#include <algorithm>
#include <cmath>

namespace gfx {

CThinLineRaster::CThinLineRaster(std::uint32_t nBufferWidth, int nLeft, int nTop, int nRight, int nBottom)
    : m_nBufferWidth(nBufferWidth), m_dLeft(nLeft), m_dTop(nTop), m_dRight(nRight), m_dBottom(nBottom)
{
}

void CThinLineRaster::MoveTo(double x, double y, std::vector<std::uint32_t>& anPixels)
{
    m_bHasPoint = std::isfinite(x) && std::isfinite(y);
    if (!m_bHasPoint) return;
    m_x = x;
    m_y = y;
    Mark(x, y, anPixels);
}

void CThinLineRaster::LineTo(double x, double y, std::vector<std::uint32_t>& anPixels)
{
    if (!m_bHasPoint || !std::isfinite(x) || !std::isfinite(y)) {
        MoveTo(x, y, anPixels);
        return;
    }
    const double x0 = m_x, y0 = m_y;
    const double dx = x - x0, dy = y - y0;
    const double dSteps = std::floor(std::max(std::fabs(dx), std::fabs(dy))) + 1.0;
    const double sx = dx / dSteps, sy = dy / dSteps;
    // Steps 1 .. dSteps-1 lie between the ends. With both ends inside the
    // clip every step is walked (and tested: rounding may put one a hair
    // beyond an end). Otherwise, along the major axis a step moves between
    // half a pixel and one pixel, so the steps that can reach the clip follow
    // from it (one step of margin for rounding); along the minor axis a line
    // wholly beyond one side (by a pixel) marks nothing.
    const bool bMajorX = std::fabs(dx) >= std::fabs(dy);
    const double p0 = bMajorX ? x0 : y0, step = bMajorX ? sx : sy;
    const double lo = bMajorX ? m_dLeft : m_dTop, hi = bMajorX ? m_dRight : m_dBottom;
    const double q0 = bMajorX ? y0 : x0, q1 = bMajorX ? y : x;
    const double qlo = bMajorX ? m_dTop : m_dLeft, qhi = bMajorX ? m_dBottom : m_dRight;
    const bool bBeyond = (q0 < qlo - 1 && q1 < qlo - 1) || (q0 >= qhi + 1 && q1 >= qhi + 1);
    if (dSteps > 1 && !bBeyond) {
        double sLo = 1, sHi = dSteps - 1;
        const bool bEndsInside = Inside(x0, y0) && Inside(x, y);
        if (!bEndsInside && step > 0) {
            sLo = std::max(sLo, std::floor((lo - p0) / step) - 1);
            sHi = std::min(sHi, std::ceil((hi - p0) / step) + 1);
        } else if (!bEndsInside && step < 0) {
            sLo = std::max(sLo, std::floor((hi - p0) / step) - 1);
            sHi = std::min(sHi, std::ceil((lo - p0) / step) + 1);
        }
        for (double s = sLo; s <= sHi; s += 1)
            Mark(x0 + sx * s, y0 + sy * s, anPixels);
    }
    Mark(x, y, anPixels);
    m_x = x;
    m_y = y;
}

} // namespace gfx
