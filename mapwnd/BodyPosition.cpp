#include "mapwnd/BodyPosition.h"

#include <cmath>

#include "astro/MoonRiseSet.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

double Wrap2Pi(double a)
{
    a = std::fmod(a, kTwoPi);
    return a < 0.0 ? a + kTwoPi : a;
}

}  // namespace

CSubPoint EquatorialToSubPoint(double dJulianDay, double X, double Y, double Z)
{
    CSubPoint p;
    double dRa;
    if (X == 0.0)
        dRa = Y >= 0.0 ? kPi / 2 : 3 * kPi / 2;
    else
        dRa = Wrap2Pi(std::atan2(Y, X));
    // Greenwich mean sidereal time.
    const double J0 = std::floor(dJulianDay + 0.5) - 0.5;
    const double f = dJulianDay - J0;
    const double T = (J0 - 2451545.0) / 36525.0;
    double theta = 24110.54841 + T * (8640184.812866 + T * (0.093104 - 6.2e-6 * T)) + f * 86636.555366976;
    theta = std::fmod(theta, 86400.0);
    if (theta < 0.0)
        theta += 86400.0;
    theta = theta * kTwoPi / 86400.0;
    p.dLonRad = Wrap2Pi(dRa - theta);

    // Geodetic latitude on WGS-72, iterated; a bounded number of rounds.
    constexpr double a = 6378.135, e2 = 0.006694379990141316;
    const double r = std::sqrt(X * X + Y * Y);
    double phi = std::atan2(Z, r);
    double C = 1.0;
    for (int i = 0; i < 50; ++i) {
        const double s = std::sin(phi);
        C = 1.0 / std::sqrt(1.0 - e2 * s * s);
        const double phiNew = std::atan2(Z + a * C * e2 * s, r);
        const bool bDone = std::fabs(phiNew - phi) < 1e-10;
        phi = phiNew;
        if (bDone)
            break;
    }
    if (phi > kPi / 2)
        phi -= kTwoPi;
    p.dLatRad = phi;
    const double c = std::cos(phi);
    p.dHeightKm = c != 0.0 ? r / c - a * C : std::fabs(Z) - a;
    return p;
}

CSubPoint GetBodySubPoint(int nBody, int64_t tUtc)
{
    const double dDays = static_cast<double>(tUtc) / 86400.0;
    const double dJulianDay = dDays + 2440587.5;
    const double d = GetDayNumber2000(dDays + 25569.0);
    double M = 0, L = 0, x = 0, y = 0, z = 0, dPhase = 0;
    CalcBodyPosition(nBody == 2 ? BODY_MOON : BODY_SUN, &M, &L, &x, &y, &z, &dPhase, d);
    const double eps = (23.4393 - 3.563e-7 * d) * kPi / 180.0;
    const double X = x, Y = y * std::cos(eps) - z * std::sin(eps), Z = y * std::sin(eps) + z * std::cos(eps);
    return EquatorialToSubPoint(dJulianDay, X, Y, Z);
}
