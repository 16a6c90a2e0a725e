#pragma once
// Where the antenna points while a rotator is connected: the beam centre and
// its two 3 dB edges as great circles from home to the antipode on the flat
// map (drawn into the recalculated background), as straight lines from the
// disc's centre on the azimuthal map, and a small read-out box with the
// heading on the flat map. The heading, the beam width and the connected
// flag are the main frame's, asked through the window's host. UI thread only.
#include <cstddef>
#include <memory>
#include <vector>

#include "platform/gfx/Brush.h"
#include "platform/gfx/RenderTarget.h"
#include "platform/gfx/Text.h"

class CTerravaneWnd;

// The bearings of the three lines: the heading and heading +/- half the beam
// width, each brought once into 0..360.
struct CBeamBearings {
    double dCentre = 0.0, dFirstEdge = 0.0, dSecondEdge = 0.0;
};
CBeamBearings BeamBearings(int nHeadingDeg, int nBeamWidthDeg);

// The great circle from (dLatDeg, dLonDeg) along the bearing for dLengthKm
// (on the 6378.135 km sphere), as runs of window points of the unshifted
// map: a run ends where the line leaves the visible map or jumps across its
// edge (more than half the target's width).
std::vector<std::vector<gfx::PointF>> HeadingGreatCircleRuns(CTerravaneWnd& wnd, double dLatDeg, double dLonDeg,
                                                             double dBearingDeg, double dLengthKm, float fTargetWidth);

// Arrowheads along a polyline (three points or more): one at least every 60
// pixels, from the second point to the fourth from the end; the indexes of
// the points where they stand.
std::vector<size_t> PathArrowIndexes(const std::vector<gfx::PointF>& pts);

class CHeadingOverlay {
public:
    void DrawBeam(CTerravaneWnd& wnd, gfx::CRenderTarget& rt);
    void DrawAzimuthalBeam(CTerravaneWnd& wnd, gfx::CRenderTarget& rt);
    void DrawHeadingBox(CTerravaneWnd& wnd, gfx::CRenderTarget& rt, int nHeading);
    // The box drawn last (empty when none).
    gfx::RectF m_rcBox;

private:
    void CreateResources();
    void DrawLine(gfx::CRenderTarget& rt, const std::vector<gfx::PointF>& pts, bool bCentre);
    void DrawArrow(gfx::CRenderTarget& rt, gfx::PointF at, float fAngleDeg, float fSize);

    bool m_bResources = false;
    std::unique_ptr<gfx::CSolidColorBrush> m_pYellow, m_pBlack;
    std::unique_ptr<gfx::CStrokeStyle> m_pSolid, m_pDashed;
    float m_fBoxFontSize = 0.f;
    std::unique_ptr<gfx::CTextFormat> m_pBoxFormat;
    gfx::TextMetrics m_boxMetrics;
};

// Installs the beam, the azimuthal beam and the heading box into the window.
void InstallHeadingOverlay(CTerravaneWnd& wnd);
