#pragma once
// Three per-paint items of the flat map: the Moon's visibility footprint with
// its elevation contours, the user's logo, and (mapwnd/LocatorLayer.h) the
// locator tool's place and track.
//
// The footprint is a pure function of the Moon's sub-point and distance
// (CalcMoonFootprint); the layer computes it once per displayed second and
// draws it through the window's point mapping. UI thread only.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "mapwnd/MapViewport.h"
#include "platform/gfx/RenderTarget.h"
#include "platform/gfx/Text.h"

class CMoonDataLibrary;
class COptions;
class CTerravaneWnd;

constexpr int kFootprintPoints = 1441; // 1440 at 0.25-degree steps and the closing point
constexpr std::array<double, 5> kFootprintElevations = {0.0, 5.0, 10.0, 15.0, 20.0};

// The contour labels: (64, 64, 64) on an opaque ground of (192, 192, 192),
// the layer's two line colours (contrast 5.7:1 whatever lies beneath).
inline constexpr gfx::ColorF kFootprintLabelText{64 / 255.f, 64 / 255.f, 64 / 255.f, 1.f};
inline constexpr gfx::ColorF kFootprintLabelGround{192 / 255.f, 192 / 255.f, 192 / 255.f, 1.f};

struct CFootprintCurve {
    double dElevationDeg = 0.0;
    std::vector<float> afLatDeg, afLonDeg; // kFootprintPoints each; longitude -180..180
};

// The curves from which the Moon stands at each elevation, for its sub-point
// (degrees) and its distance from the Earth's centre (km), on a sphere of
// 6378.135 km. A curve the Moon cannot reach (too close) is left empty.
std::vector<CFootprintCurve> CalcMoonFootprint(double dSubLatDeg, double dSubLonDeg, double dDistanceKm);

// The Moon's sub-point (degrees) and distance (km) for the footprint: the
// Moon library's distance when it answers for the home point, else the
// program's own.
void MoonFootprintInputs(std::int64_t tUtc, const COptions& options, const CMoonDataLibrary& library,
                         double& dSubLatDeg, double& dSubLonDeg, double& dDistanceKm);

class CMoonFootprintLayer {
public:
    void Draw(CTerravaneWnd& wnd, gfx::CRenderTarget& rt);
    const std::vector<CFootprintCurve>& GetCurves() const { return m_curves; }

private:
    std::int64_t m_tComputed = -1;
    std::vector<CFootprintCurve> m_curves;
    float m_fLabelSize = 0.f;
    std::unique_ptr<gfx::CTextFormat> m_pLabelFormat;
};

// Where the logo goes in a window of the given size (DIPs) for the options;
// empty without a bitmap size.
gfx::RectF LogoRect(const COptions& options, float fClientW, float fClientH, float fMapWidth, float fStripHeight,
                    float fBitmapW, float fBitmapH);
// The logo's opacity for the option (percent), 0.1..1.
float LogoOpacity(int nOpacityPercent);

// Installs the footprint and the logo into the window's frame layers.
void InstallMoonFootprintAndLogo(CTerravaneWnd& wnd);
