#pragma once
// Constants and angle helpers shared by the astronomy routines.
#include <cmath>

namespace astro_detail {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
constexpr double kRadToDeg = 57.29577951308232;
constexpr double kDegToRad = kPi / 180.0;

// Degrees reduced into 0..360 with fmod (never loops, NaN stays NaN).
inline double Reduce360(double dDeg) {
    double d = std::fmod(dDeg, 360.0);
    if (d < 0.0) d += 360.0;
    return d;
}

// Radians reduced into 0..2 pi with fmod.
inline double Reduce2Pi(double dRad) {
    double d = std::fmod(dRad, kTwoPi);
    if (d < 0.0) d += kTwoPi;
    return d;
}

// The fractional part x - floor(x).
inline double Frac(double x) { return x - std::floor(x); }

}  // namespace astro_detail
