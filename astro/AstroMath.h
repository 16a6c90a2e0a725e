#pragma once
// Constants and angle helpers shared by the astronomy routines.
#include <cmath>

#include "core/GeoMath.h"

namespace astro_detail {

using geo::kDegToRad;
using geo::kPi;
using geo::kRadToDeg;
using geo::kTwoPi;

// Degrees reduced into 0..360 with fmod (never loops, NaN stays NaN).
inline double Reduce360(double dDeg)
{
    double d = std::fmod(dDeg, 360.0);
    if (d < 0.0) d += 360.0;
    return d;
}

// Radians reduced into 0..2 pi with fmod.
inline double Reduce2Pi(double dRad)
{
    double d = std::fmod(dRad, kTwoPi);
    if (d < 0.0) d += kTwoPi;
    return d;
}

// The fractional part x - floor(x).
inline double Frac(double x)
{
    return x - std::floor(x);
}

} // namespace astro_detail
