/*
 * Draws the rotator beam on both map kinds and the heading read-out box, all through one
 * CHeadingOverlay shared by the three layer callbacks that InstallHeadingOverlay registers. On the
 * flat map each bearing becomes a great circle sampled in steps, projected through the window and
 * split into runs wherever it leaves the map or jumps across its edge; each run is drawn as a
 * black line under a thinner yellow one with arrowheads along it. On the azimuthal map the
 * bearings are straight rays from the disc's centre. Brushes and stroke styles are created on
 * first draw and kept.
 */
#include "mapwnd/HeadingOverlay.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/Appearance.h"
#include "core/GeoMath.h"
#include "core/Options.h"
#include "mapwnd/TerravaneWnd.h"
#include "mapwnd/TextFormat.h"
#include "platform/gfx/Geometry.h"

namespace {

using geo::kEarthRadiusKm;
using geo::kPi;
// Half the circumference of the sphere of radius 6378.135 km, so a line runs from home to the
// antipode.
constexpr double kHalfCircumferenceKm = 20037.502059603936;
// Minimum distance in pixels between arrowheads, both along polylines and along azimuthal rays.
constexpr float kArrowSpacing = 60.f;

// Wraps only once, which is enough for a heading in 0..360 plus or minus half a beam width up to
// 360; exactly 360 stays 360.
double WrapBearing(double d)
{
    if (d < 0.0)
        d += 360.0;
    else if (d > 360.0)
        d -= 360.0;
    return d;
}

// Brings a longitude into -180..180 with a single shift.
double Wrap180(double d)
{
    if (d < -180.0)
        d += 360.0;
    else if (d > 180.0)
        d -= 360.0;
    return d;
}

} // namespace

CBeamBearings BeamBearings(int nHeadingDeg, int nBeamWidthDeg)
{
    CBeamBearings b;
    b.dCentre = nHeadingDeg;
    // Example: heading 10 and width 40 give a first edge of 30 and a second edge of -10, wrapped
    // to 350.
    b.dFirstEdge = WrapBearing(nHeadingDeg + nBeamWidthDeg / 2.0);
    b.dSecondEdge = WrapBearing(nHeadingDeg - nBeamWidthDeg / 2.0);
    return b;
}

std::vector<std::vector<gfx::PointF>> HeadingGreatCircleRuns(CTerravaneWnd& wnd, double dLatDeg, double dLonDeg,
                                                             double dBearingDeg, double dLengthKm, float fTargetWidth)
{
    std::vector<std::vector<gfx::PointF>> runs;
    const int nLength = static_cast<int>(dLengthKm);
    // One sample every tenth of the length, but between 1 and 25 km: the full half circumference
    // of 20037 km gives 25 km steps.
    const int nStep = std::clamp(nLength / 10, 1, 25);
    const geo::TGreatCirclePath<double> path(dLatDeg, Wrap180(dLonDeg), dBearingDeg);
    const float fHalf = fTargetWidth / 2.f;
    std::vector<gfx::PointF> list;
    auto flush = [&]() {
        if (list.size() >= 2) runs.push_back(list);
        list.clear();
    };
    for (int d = 0;; d += nStep) {
        double dLat2 = 0.0, dLon2 = 0.0;
        // PointAt takes an angular distance, hence the division by the radius; the last sample is
        // clamped to the exact length.
        path.PointAt(std::min<double>(d, dLengthKm) / kEarthRadiusKm, dLat2, dLon2);
        float x = 0.f, y = 0.f;
        // Zoomed, a point maps through whichever viewport segment holds it;
        // one outside the visible map ends the line there.
        if (!wnd.MapPoint(Wrap180(dLon2), dLat2, false, x, y)) {
            flush();
        } else if (list.size() == 1) {
            // A second point far from the first across the map means the first lay on the other
            // side of the edge, so it is dropped.
            if (std::fabs(x - list[0].x) > fHalf) list.clear();
            list.push_back({x, y});
        } else if (list.size() >= 2) {
            const gfx::PointF& a = list[list.size() - 2];
            const gfx::PointF& b = list.back();
            const bool bRising = b.x > a.x, bStepRising = x > b.x;
            const float dx = std::fabs(x - b.x);
            // The line continues only while it keeps moving in the same x direction and by no more
            // than half the target width.
            if (bRising == bStepRising && dx <= fHalf) {
                list.push_back({x, y});
            } else {
                // A turn keeps the line joined; a jump across the edge does not.
                const gfx::PointF last = b;
                flush();
                // On a turn the run's last point starts the next run, so the two join; after a
                // jump the new run starts fresh.
                if (dx <= fHalf) list.push_back(last);
                list.push_back({x, y});
            }
        } else {
            list.push_back({x, y});
        }
        // The break follows the sample, so the point at exactly dLengthKm is always included.
        if (d >= dLengthKm) break;
    }
    flush();
    return runs;
}

std::vector<size_t> PathArrowIndexes(const std::vector<gfx::PointF>& pts)
{
    std::vector<size_t> at;
    // Two points leave no room for an arrow, because each arrow needs a neighbour on both sides.
    if (pts.size() < 3) return at;
    gfx::PointF last = pts[0];
    // i + 3 <= size stops at the third point from the end, so pts[i + 1] used by DrawLine always
    // exists.
    for (size_t i = 1; i + 3 <= pts.size(); ++i) {
        // Spacing is measured from the last arrow placed, starting from the first point, not along
        // the path length.
        if (std::hypot(pts[i].x - last.x, pts[i].y - last.y) >= kArrowSpacing) {
            last = pts[i];
            at.push_back(i);
        }
    }
    return at;
}

void CHeadingOverlay::CreateResources()
{
    // Resources are made once and kept for the overlay's lifetime.
    if (m_bResources) return;
    m_pYellow = std::make_unique<gfx::CSolidColorBrush>(gfx::ColorFromColorRef(0x00FFFF));
    m_pBlack = std::make_unique<gfx::CSolidColorBrush>(gfx::ColorFromRGB(0, 0, 0));
    gfx::StrokeStyleProperties props;
    props.miterLimit = 0.f;
    m_pSolid = std::make_unique<gfx::CStrokeStyle>(props);
    props.dashStyle = gfx::DashStyle::Custom;
    // Dashes of 6 and gaps of 4, used for the two beam edges; the centre line stays solid.
    m_pDashed = std::make_unique<gfx::CStrokeStyle>(props, std::vector<float>{6.f, 4.f});
    m_bResources = true;
}

void CHeadingOverlay::DrawArrow(gfx::CRenderTarget& rt, gfx::PointF p, float fAngleDeg, float s)
{
    // Brings the -90..270 range from DrawLine into 0..360.
    if (fAngleDeg < 0.f) fAngleDeg += 360.f;
    gfx::CPathGeometry tri;
    // The unrotated triangle has its tip at p and its base s below it, 0.8 s wide, so it points
    // toward negative y.
    tri.BeginFigure(p);
    tri.AddLine({p.x - 0.4f * s, p.y + s});
    tri.AddLine({p.x + 0.4f * s, p.y + s});
    tri.EndFigure(gfx::FigureEnd::Closed);
    const gfx::Matrix3x2F saved = rt.GetTransform();
    // The rotation about p is applied before the saved transform, and the saved transform is
    // restored afterwards so later drawing is not rotated.
    rt.SetTransform(gfx::Matrix3x2F::Rotation(fAngleDeg, p) * saved);
    rt.FillGeometry(tri, *m_pYellow);
    rt.DrawGeometry(tri, *m_pBlack, 1.f);
    rt.SetTransform(saved);
}

void CHeadingOverlay::DrawLine(gfx::CRenderTarget& rt, const std::vector<gfx::PointF>& pts, bool bCentre)
{
    // The wider black stroke under the yellow one forms an outline; the centre line is drawn
    // thicker than the edges.
    rt.DrawPolyline(pts.data(), pts.size(), *m_pBlack, bCentre ? 2.0f : 1.5f);
    rt.DrawPolyline(pts.data(), pts.size(), *m_pYellow, 1.0f, bCentre ? m_pSolid.get() : m_pDashed.get());
    const float s = bCentre ? 16.f : 12.f;
    // Each arrow points along the line at its place.
    for (const size_t i : PathArrowIndexes(pts)) {
        // The direction comes from the neighbours on both sides; +90 turns the upward-pointing
        // triangle to it, so a line moving right gives 90.
        const float fAngle =
            std::atan2(pts[i + 1].y - pts[i - 1].y, pts[i + 1].x - pts[i - 1].x) * static_cast<float>(180.0 / kPi) +
            90.f;
        DrawArrow(rt, pts[i], fAngle, s);
    }
}

void CHeadingOverlay::DrawBeam(CTerravaneWnd& wnd, gfx::CRenderTarget& rt)
{
    IMapWndHost& host = wnd.GetHost();
    const int nHeading = host.GetRotatorHeading();
    // Nothing is drawn without a main frame or a connected rotator, or while the heading is
    // negative.
    if (!host.HasMainFrame() || !host.IsRotatorConnected() || nHeading < 0) return;
    CreateResources();
    const COptions& o = wnd.GetOptions();
    const CBeamBearings b = BeamBearings(nHeading, host.GetBeamWidth());
    // The target width serves as the jump threshold: a step of more than half of it counts as
    // crossing the map's edge.
    const float fWidth = rt.GetSize().width;
    // Clips every run to the map rectangle; the clip is popped once all three bearings are drawn.
    rt.PushAxisAlignedClip(gfx::RectF{wnd.m_rcMap.left, wnd.m_rcMap.top, wnd.m_rcMap.right, wnd.m_rcMap.bottom});
    const double adBearing[3] = {b.dCentre, b.dFirstEdge, b.dSecondEdge};
    for (int i = 0; i < 3; ++i)
        for (const auto& run :
             HeadingGreatCircleRuns(wnd, o.m_home.dLat, o.m_home.dLon, adBearing[i], kHalfCircumferenceKm, fWidth))
            DrawLine(rt, run, i == 0);
    rt.PopAxisAlignedClip();
}

void CHeadingOverlay::DrawAzimuthalBeam(CTerravaneWnd& wnd, gfx::CRenderTarget& rt)
{
    IMapWndHost& host = wnd.GetHost();
    const int nHeading = host.GetRotatorHeading();
    // Unlike the flat map, only the heading and a positive disc radius are checked here, not the
    // connection; a NaN radius also fails the test.
    if (nHeading < 0 || !(wnd.m_fAzimuthalRadius > 0.f)) return;
    CreateResources();
    const CBeamBearings b = BeamBearings(nHeading, host.GetBeamWidth());
    const float cx = wnd.m_fAzimuthalX, cy = wnd.m_fAzimuthalY, R = wnd.m_fAzimuthalRadius;
    const double adBearing[3] = {b.dCentre, b.dFirstEdge, b.dSecondEdge};
    for (int i = 0; i < 3; ++i) {
        // Bearing 0 maps to -90 degrees, the unit vector (0, -1), which is up on a y-down screen;
        // bearing 90 points right.
        const double a = (adBearing[i] - 90.0) * kPi / 180.0;
        const float ux = static_cast<float>(std::cos(a)), uy = static_cast<float>(std::sin(a));
        const gfx::PointF c{cx, cy}, end{cx + R * ux, cy + R * uy};
        const bool bCentre = i == 0;
        rt.DrawLine(c, end, *m_pBlack, bCentre ? 2.0f : 1.5f);
        rt.DrawLine(c, end, *m_pYellow, 1.0f, bCentre ? m_pSolid.get() : m_pDashed.get());
        gfx::PointF last = c;
        // Walks the ray one pixel at a time, placing an arrow each time it is 60 pixels past the
        // last one.
        for (int k = 1; k < R; ++k) {
            const gfx::PointF p{cx + k * ux, cy + k * uy};
            if (std::hypot(p.x - last.x, p.y - last.y) >= kArrowSpacing) {
                last = p;
                // The ray already points along the bearing, and the triangle points up at angle 0,
                // so the bearing itself is the rotation.
                DrawArrow(rt, p, static_cast<float>(adBearing[i]), bCentre ? 16.f : 12.f);
            }
        }
    }
}

void CHeadingOverlay::DrawHeadingBox(CTerravaneWnd& wnd, gfx::CRenderTarget& rt, int nHeading)
{
    const float H = wnd.m_rcMap.Height();
    // The font size is 3.9% of the map height, floored and at least 1: a 500-pixel map gives 19.
    const float fSize = std::max(1.f, std::floor(H * 0.03f * 1.3f));
    // The text format and its metrics are rebuilt only when the size changes.
    if (fSize != m_fBoxFontSize || !m_pBoxFormat) {
        m_fBoxFontSize = fSize;
        m_pBoxFormat = CreateTextFormat("Consolas,Lucida console,Courier New", fSize, 400);
        // Measured on the widest heading, 359, so the box keeps its width whatever heading is
        // shown.
        m_boxMetrics = gfx::CTextLayout("\xE2\x8C\x96"
                                        "359\xC2\xB0",
                                        *m_pBoxFormat, 1000.f, 5000.f)
                           .GetMetrics();
    }
    char szHeading[8];
    // "%3d" pads to three characters, so 5 prints as "  5" and the text width stays fixed.
    std::snprintf(szHeading, sizeof szHeading, "%3d", nHeading);
    const std::string strText = std::string("\xE2\x8C\x96") + szHeading + "\xC2\xB0";
    const float M = 0.005f * wnd.m_rcMap.Width();
    // From the top-left of the map, right past every panel drawn before it
    // there (the DX-spot status line, the aurora legend, the locator tool
    // and the Moon panel on that side).
    const float fTop0 = wnd.m_rcMap.top + std::max(H / 100.f, 1.5f * wnd.m_fTimeZoneStripHeight);
    // Guards against a zero line count.
    const float fLineHeight = m_boxMetrics.height / std::max(1u, m_boxMetrics.lineCount);
    const float fBoxW = 2 * M + m_boxMetrics.widthIncludingTrailingWhitespace, fBoxH = M + fLineHeight;
    // Starts inside both the map and the view rectangle, whichever left edge is further right, by
    // margin M.
    const float fLeft0 = std::max(wnd.m_rcMap.left, wnd.m_rcView.left) + M;
    // Moves the box right and then down until it clears the panels already placed.
    const CMapRect rcBox =
        wnd.PlaceClearOfPanels({fLeft0, fTop0, fLeft0 + fBoxW, fTop0 + fBoxH}, {EPanelMove::Right, EPanelMove::Down}, M);
    const float fLeft = rcBox.left, fTop = rcBox.top;
    m_rcBox = gfx::RectF{fLeft, fTop, fLeft + fBoxW, fTop + fBoxH};
    // Registers the box and its text area so panels placed later keep clear of it.
    wnd.AddPanelPlace(EFrameLayer::HeadingBox, rcBox,
                      {fLeft + M, fTop + M / 2, fLeft + M + m_boxMetrics.widthIncludingTrailingWhitespace,
                       fTop + M / 2 + fLineHeight});
    static const CAppearanceSettings s_default;
    // Falls back to a default appearance while the window has none.
    const CAppearanceSettings& ap = wnd.m_pAppearance ? *wnd.m_pAppearance : s_default;
    const CColourF back = ap.GetD2DColour(ap.m_sunrise);
    const CColourF text = CAppearanceSettings::ToColourF(ap.GetTextColour());
    const gfx::CSolidColorBrush brBack(gfx::ColorF{back.r, back.g, back.b, back.a});
    const gfx::CSolidColorBrush brText(gfx::ColorF{text.r, text.g, text.b, text.a});
    const float fRadius = (M + fLineHeight) / 10.f;
    rt.FillRoundedRectangle(gfx::RoundedRect{m_rcBox, fRadius, fRadius}, brBack);
    // The rectangle's right edge reaches far past the box, so the text is not wrapped within the
    // box.
    rt.DrawText(strText, *m_pBoxFormat, gfx::RectF{fLeft + M, fTop + M / 2, m_rcBox.right + 1000.f, m_rcBox.bottom},
                brText);
}

void InstallHeadingOverlay(CTerravaneWnd& wnd)
{
    // One overlay shared by the three callbacks, so they share brushes, the font cache and
    // m_rcBox.
    auto pOverlay = std::make_shared<CHeadingOverlay>();
    // The beam goes into the background layer and the azimuthal beam and heading box into frame
    // layers.
    wnd.SetBackgroundLayer(
        EBackgroundLayer::RotatorBeam,
        [pOverlay](CTerravaneWnd& w, gfx::CRenderTarget&, gfx::CRenderTarget& rt) { pOverlay->DrawBeam(w, rt); });
    wnd.SetFrameLayer(EFrameLayer::AzimuthalBeam,
                      [pOverlay](CTerravaneWnd& w, gfx::CRenderTarget&, gfx::CRenderTarget& rt) {
                          pOverlay->DrawAzimuthalBeam(w, rt);
                      });
    wnd.SetFrameLayer(EFrameLayer::HeadingBox,
                      [pOverlay](CTerravaneWnd& w, gfx::CRenderTarget&, gfx::CRenderTarget& rt) {
                          pOverlay->DrawHeadingBox(w, rt, w.GetHost().GetRotatorHeading());
                      });
}
