#pragma once
// One step of the solution of Kepler's equation in the propagator's form.
#include <cmath>

namespace orbit {

// The change of the eccentric longitude eo1 (with its sine and cosine) towards
// the root of u = eo1 - axnl sin(eo1) + aynl cos(eo1): Halley's step
// (Newton's with a second-order correction), or Newton's where Halley's is
// large, limited to 0.95 radians.
inline double KeplerStep(double u, double axnl, double aynl, double eo1, double sineo1, double coseo1)
{
    const double f = u - aynl * coseo1 + axnl * sineo1 - eo1;
    const double fp = 1.0 - coseo1 * axnl - sineo1 * aynl;
    const double fpp = axnl * sineo1 - aynl * coseo1;
    const double dNewton = f / fp;
    double tem5 = f / (fp + 0.5 * dNewton * fpp);
    tem5 = std::fabs(tem5) < 0.95 && std::fabs(dNewton) < 0.95 ? tem5 : dNewton;
    return tem5 >= 0.95 ? 0.95 : (tem5 <= -0.95 ? -0.95 : tem5);
}

} // namespace orbit
