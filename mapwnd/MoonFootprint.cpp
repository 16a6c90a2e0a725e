/*
 * Computes and draws the Moon footprint: for each elevation in kFootprintElevations, the ring of
 * places on Earth where the Moon stands at that elevation. MoonFootprintInputs gathers the
 * sub-point and distance, and CalcMoonFootprint turns them into rings of latitude and longitude.
 * CMoonFootprintLayer::Draw caches the rings for each displayed time, cuts them into drawable runs
 * with CurveRuns and labels each ring above the horizon. InstallMoonFootprintAndLogo registers
 * that layer, plus a logo layer placed by LogoRect and LogoOpacity, with the window.
 */
#include "mapwnd/MoonFootprint.h"

#include <algorithm>
#include <cmath>

#include "astro/MoonDataLibrary.h"
#include "astro/MoonRiseSet.h"
#include "core/GeoMath.h"
#include "core/Numbers.h"
#include "core/Options.h"
#include "mapwnd/BodyPosition.h"
#include "mapwnd/MoonPanel.h"
#include "mapwnd/TerravaneWnd.h"
#include "mapwnd/TextFormat.h"

namespace {

using geo::kPi;
constexpr double kDeg = kPi / 180.0;
using geo::kEarthRadiusKm;

// Converts 0..255 channels to the 0..1 floats of the colour; alpha defaults to opaque.
gfx::ColorF Rgb(int r, int g, int b, int a = 255)
{
    return gfx::ColorF{r / 255.f, g / 255.f, b / 255.f, a / 255.f};
}

// Runs of window points of one curve, broken where the curve leaves the
// visible map or jumps across an edge (more than a quarter of the map).
std::vector<std::vector<gfx::PointF>> CurveRuns(CTerravaneWnd& wnd, const CFootprintCurve& curve)
{
    // Starts with one empty run. A point that does not map closes the current run, and a jump of
    // more than a quarter of the map (a wrap across its edge) starts a new one, so no line is
    // drawn across the map.
    std::vector<std::vector<gfx::PointF>> runs(1);
    const float fMaxDx = wnd.m_rcMap.Width() / 4.f, fMaxDy = wnd.m_rcMap.Height() / 4.f;
    for (size_t i = 0; i < curve.afLatDeg.size(); ++i) {
        float x = 0.f, y = 0.f;
        if (!wnd.MapPoint(curve.afLonDeg[i], curve.afLatDeg[i], true, x, y)) {
            if (!runs.back().empty()) runs.emplace_back();
            continue;
        }
        if (!runs.back().empty()) {
            const gfx::PointF& last = runs.back().back();
            if (std::fabs(x - last.x) > fMaxDx || std::fabs(y - last.y) > fMaxDy) runs.emplace_back();
        }
        runs.back().push_back(gfx::PointF{x, y});
    }
    // A run of fewer than two points cannot make a line.
    std::erase_if(runs, [](const std::vector<gfx::PointF>& r) { return r.size() < 2; });
    return runs;
}

} // namespace

std::vector<CFootprintCurve> CalcMoonFootprint(double dSubLatDeg, double dSubLonDeg, double dDistanceKm)
{
    std::vector<CFootprintCurve> curves;
    // The distance test also rejects NaN, and a Moon at or inside the Earth's radius has no
    // footprint.
    if (!std::isfinite(dSubLatDeg) || !std::isfinite(dSubLonDeg) || !(dDistanceKm > kEarthRadiusKm)) return curves;
    const double phi = dSubLatDeg * kDeg, lambda = dSubLonDeg * kDeg;
    const double sphi = std::sin(phi), cphi = std::cos(phi);
    for (double dElev : kFootprintElevations) {
        CFootprintCurve c;
        c.dElevationDeg = dElev;
        // The central angle from the sub-point at which the Moon stands at
        // this elevation.
        const double e = dElev * kDeg;
        // psi = acos(R/d·cos e) - e is the central angle from the sub-point. At elevation 0 and a
        // distance of 60 Earth radii it is acos(1/60), close to 89 degrees.
        const double psi = std::acos(std::clamp(kEarthRadiusKm / dDistanceKm * std::cos(e), -1.0, 1.0)) - e;
        // At high elevation psi falls to 0 (at 90 degrees it is exactly 0). The curve is kept but
        // left empty, so each elevation still has one curve.
        if (!(psi > 0.0)) {
            curves.push_back(std::move(c));
            continue;
        }
        const double spsi = std::sin(psi), cpsi = std::cos(psi);
        c.afLatDeg.resize(kFootprintPoints);
        c.afLonDeg.resize(kFootprintPoints);
        for (int i = 0; i < kFootprintPoints; ++i) {
            // The azimuth steps by a quarter degree, and the last point wraps to azimuth 0,
            // repeating the first so that the ring closes.
            const double az = (i % (kFootprintPoints - 1)) * 0.25 * kDeg;
            const double slat = std::clamp(sphi * cpsi + cphi * spsi * std::cos(az), -1.0, 1.0);
            const double lat = std::asin(slat);
            // The point at angle psi along azimuth az on the sphere; remainder brings its
            // longitude into -π..π.
            double lon = lambda + std::atan2(std::sin(az) * spsi * cphi, cpsi - sphi * slat);
            lon = std::remainder(lon, 2.0 * kPi);
            c.afLatDeg[i] = static_cast<float>(lat / kDeg);
            c.afLonDeg[i] = static_cast<float>(lon / kDeg);
        }
        curves.push_back(std::move(c));
    }
    return curves;
}

void MoonFootprintInputs(std::int64_t tUtc, const COptions& o, const CMoonDataLibrary& library, double& dSubLatDeg,
                         double& dSubLonDeg, double& dDistanceKm)
{
    const CSubPoint sub = GetBodySubPoint(2, tUtc);
    dSubLatDeg = sub.dLatRad / kDeg;
    dSubLonDeg = std::remainder(sub.dLonRad, 2.0 * kPi) / kDeg;
    double dDec = 0.0, dDistAu = 0.0, dRa = 0.0;
    // Uses the library's distance, in astronomical units, when MoonInfo returns 1. Otherwise a
    // low-precision series, fed with days since J2000, gives the distance in Earth radii.
    if (library.MoonInfo(tUtc, o.m_home.dLat, o.m_home.dLon, o.m_home.dAlt, &dDec, &dDistAu, &dRa) == 1) {
        dDistanceKm = dDistAu * kKmPerAu;
    } else {
        const double t = geo::JulianDayFromUnix(tUtc) - geo::kJ2000JulianDay;
        dDistanceKm = LowPrecisionMoon(t).dDistEarthRadii * kEarthRadiusKm;
    }
}

void CMoonFootprintLayer::Draw(CTerravaneWnd& wnd, gfx::CRenderTarget& rt)
{
    const std::int64_t t = wnd.m_bUseOffsetTime ? wnd.m_tOffsetTime : wnd.GetHost().GetCurrentTime();
    // The rings are recomputed only when the displayed time (offset or current) changes; redraws
    // at the same time reuse them.
    if (t != m_tComputed) {
        double dLat = 0, dLon = 0, dDist = 0;
        MoonFootprintInputs(t, wnd.GetOptions(), TheMoonDataLibrary(), dLat, dLon, dDist);
        m_curves = CalcMoonFootprint(dLat, dLon, dDist);
        m_tComputed = t;
    }
    // Labels are 1.5% of the map height, floored, and at least 1: a map 500 high gives 7. The text
    // format is recreated only when that size changes.
    const float fLabelSize = std::max(1.f, std::floor(0.015f * wnd.m_rcMap.Height()));
    if (fLabelSize != m_fLabelSize || !m_pLabelFormat) {
        m_fLabelSize = fLabelSize;
        m_pLabelFormat = CreateTextFormat("Consolas,Lucida console,Courier New", fLabelSize, 500);
    }
    static const gfx::CSolidColorBrush brLight(Rgb(192, 192, 192));
    static const gfx::CSolidColorBrush brDark(Rgb(64, 64, 64));
    // The labels: the dark colour on an opaque ground of the light one (a
    // translucent halo let the dark sea through, and the text sank into it).
    static const gfx::CSolidColorBrush brLabelGround(kFootprintLabelGround);
    static const gfx::CSolidColorBrush brLabelText(kFootprintLabelText);
    // Drawing is clipped to the map, and the clip is popped after every curve is drawn.
    rt.PushAxisAlignedClip(gfx::RectF{wnd.m_rcMap.left, wnd.m_rcMap.top, wnd.m_rcMap.right, wnd.m_rcMap.bottom});
    for (const CFootprintCurve& curve : m_curves) {
        const auto runs = CurveRuns(wnd, curve);
        for (const auto& run : runs) {
            rt.DrawPolyline(run.data(), run.size(), brLight, 0.75f);
            rt.DrawPolyline(run.data(), run.size(), brDark, 0.75f);
        }
        // Only rings at a positive elevation get a label.
        if (curve.dElevationDeg <= 0.0 || runs.empty()) continue;
        // The label stands on the contour where it lies furthest north,
        // turned along the curve there.
        const auto& run = *std::max_element(runs.begin(), runs.end(),
                                            [](const auto& a, const auto& b) { return a.size() < b.size(); });
        // k searches the longest run's interior points for the smallest y, so both of its
        // neighbours exist. A two-point run keeps k at 1 and is skipped.
        size_t k = 1;
        for (size_t i = 1; i + 1 < run.size(); ++i)
            if (run[i].y < run[k].y) k = i;
        if (k + 1 >= run.size()) continue;
        const float fAngle =
            std::atan2(run[k + 1].y - run[k - 1].y, run[k + 1].x - run[k - 1].x) * static_cast<float>(180.0 / kPi);
        // Angles beyond ±90 are turned by 180 so the text never reads upside down: 150 becomes
        // 330, the same as -30.
        const float fUpright = (fAngle > 90.f || fAngle < -90.f) ? fAngle + 180.f : fAngle;
        const std::string strLabel = FormatFixed(curve.dElevationDeg, 0) + "\xC2\xB0";
        // The 1000 by 1000 box only bounds the layout; the measured size places the label.
        gfx::CTextLayout layout(strLabel, *m_pLabelFormat, 1000.f, 1000.f);
        const gfx::TextMetrics tm = layout.GetMetrics();
        // Draws the label rotated about its anchor, with its bottom centre on the ring and the
        // ground widened by 15% of the text height on each side. The saved transform is then
        // restored.
        auto drawAt = [&](float x) {
            const gfx::Matrix3x2F saved = rt.GetTransform();
            const gfx::PointF at{x, run[k].y};
            rt.SetTransform(gfx::Matrix3x2F::Rotation(fUpright, at) * saved);
            const gfx::RectF rcBox{at.x - tm.width / 2, at.y - tm.height, at.x + tm.width / 2, at.y};
            const float fPad = 0.15f * tm.height;
            rt.FillRectangle({rcBox.left - fPad, rcBox.top, rcBox.right + fPad, rcBox.bottom}, brLabelGround);
            rt.DrawTextLayout(gfx::PointF{rcBox.left, rcBox.top}, layout, brLabelText);
            rt.SetTransform(saved);
        };
        drawAt(run[k].x);
        // A label running past the map's right edge is drawn again one map width to the left, so
        // the part cut off by the clip shows at the other edge.
        if (run[k].x + tm.width / 2 > wnd.m_rcMap.right) drawAt(run[k].x - wnd.m_rcMap.Width());
    }
    rt.PopAxisAlignedClip();
}

float LogoOpacity(int nOpacityPercent)
{
    // Turns a percentage into an opacity that never falls below 0.1: 0 gives 0.1, and 150 gives 1.
    return std::clamp(nOpacityPercent / 100.f, 0.1f, 1.0f);
}

gfx::RectF LogoRect(const COptions& o, float fClientW, float fClientH, float fMapWidth, float fStripHeight,
                    float fBitmapW, float fBitmapH)
{
    // A zero, negative or NaN bitmap size gives an empty rectangle.
    if (!(fBitmapW > 0.f) || !(fBitmapH > 0.f)) return {};
    const float w = fBitmapW * o.m_logo.nScaling / 100.f, h = fBitmapH * o.m_logo.nScaling / 100.f;
    // The margin is 0.5% of the map width. The top corners sit below the larger of 1% of the
    // client height and 1.5 strip heights.
    const float m = fMapWidth / 200.f;
    const float fTop = std::max(fClientH / 100.f, 1.5f * fStripHeight);
    float x = (fClientW - w) / 2.f, y = (fClientH - h) / 2.f;
    // Positions 0 to 3 are the corners, 5 centres the logo horizontally at three quarters of the
    // height, and any other value centres it. A 200 by 100 bitmap at 50% scaling in position 3,
    // with a client 1000 by 600 and a map 1000 wide, gives 100 by 50 at x 895, y 545.
    switch (o.m_logo.nPosition) {
    case 0:
        x = m, y = fTop;
        break;
    case 1:
        x = fClientW - m - w, y = fTop;
        break;
    case 2:
        x = m, y = fClientH - m - h;
        break;
    case 3:
        x = fClientW - m - w, y = fClientH - m - h;
        break;
    case 5:
        y = 0.75f * fClientH - h / 2.f;
        break;
    default:
        break;
    }
    return gfx::RectF{x, y, x + w, y + h};
}

void InstallMoonFootprintAndLogo(CTerravaneWnd& wnd)
{
    // The shared pointer captured by the layer's lambda keeps the cached rings and text format
    // from one frame to the next.
    auto pFootprint = std::make_shared<CMoonFootprintLayer>();
    wnd.SetFrameLayer(EFrameLayer::MoonFootprint, [pFootprint](CTerravaneWnd& w, gfx::CRenderTarget&,
                                                               gfx::CRenderTarget& rt) { pFootprint->Draw(w, rt); });
    wnd.SetFrameLayer(EFrameLayer::Logo, [](CTerravaneWnd& w, gfx::CRenderTarget&, gfx::CRenderTarget& rt) {
        const COptions& o = w.GetOptions();
        // Drawn only when the logo is enabled and loaded and a bitmap is present. It is placed by
        // the render target's own size, and by the map only for its margin.
        if (!o.m_logo.bEnable || !w.m_bLogoLoaded || !w.m_logoBitmap) return;
        const gfx::SizeF size = w.m_logoBitmap.GetSize();
        const gfx::SizeF client = rt.GetSize();
        const gfx::RectF rc = LogoRect(o, client.width, client.height, w.m_rcMap.Width(), w.m_fTimeZoneStripHeight,
                                       size.width, size.height);
        rt.DrawBitmap(w.m_logoBitmap, &rc, LogoOpacity(o.m_logo.nOpacity), gfx::Interpolation::Linear);
    });
}
