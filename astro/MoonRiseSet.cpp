/*
 * Finds the Moon's rise and set times and azimuths for an observer, and its topocentric direction.
 * CalcMoonRiseSet samples LowPrecisionMoon one day either side of the time, interpolates 48 hourly
 * positions and hands each hour to TestMoonRiseSet, which gathers the earliest events at or after
 * the reference time in a shared CMoonRiseSetState. CalcMoonTopocentric instead takes the Moon
 * from CalcBodyPosition's orbital elements through MoonEquatorial, differences it for a velocity
 * and passes both to CalcLookAngles. CalcLookAngles and CalcObserverEci measure against an
 * observer standing on kKelsoFigure. GetDayNumber2000 supplies the day number that the element
 * formulas take.
 */
#include "astro/MoonRiseSet.h"

#include <cmath>

#include "astro/AstroMath.h"
#include "astro/AstroTime.h"
#include "platform/orbit/Coordinates.h"

using namespace astro_detail;

namespace {

using geo::kEarthRadiusKm;
constexpr double kAuKm = 149597870.0;

// The Earth the Moon's observer stands on, with the numbers of Kelso's
// observer formulas as this program has always used them: the WGS-72 radius,
// e^2 = 0.006694379990141316 and (1 - f)^2 = 0.9933056200098587 (WGS-84's
// values; WGS-72's f = 1/298.26 would move the observer by under half a
// metre) and a rotation of 7.292115e-5 rad/s.
constexpr orbit::CEarthFigure kKelsoFigure{kEarthRadiusKm, geo::kBodyEllipsoidEccentricitySq, 0.9933056200098587,
                                           7.292115e-5};

// Local mean sidereal angle: Greenwich mean sidereal time plus the east
// longitude, in [0, 2 pi).
double KelsoLocalSiderealRad(double dLonRad, double dJulianDay)
{
    return Reduce2Pi(orbit::GreenwichSiderealRad(dJulianDay) + dLonRad);
}

orbit::CObserverSite KelsoSite(const CEciObserver& observer)
{
    return orbit::CObserverSite::FromRadians(observer.dLatRad, observer.dLonRad, observer.dAltKm, kKelsoFigure);
}

// frac(x) x 2 pi: an argument given in revolutions, in radians.
inline double Rev(double x)
{
    return kTwoPi * Frac(x);
}

// The Moon's geocentric ecliptic position for a day number, rotated to the
// equator with Schlyter's obliquity (km).
CEciVector MoonEquatorial(double d)
{
    double M, L, x, y, z, phase;
    CalcBodyPosition(BODY_MOON, &M, &L, &x, &y, &z, &phase, d);
    const double ecl = (23.4393 - 3.563e-7 * d) * kDegToRad;
    CEciVector v;
    v.x = x;
    v.y = y * std::cos(ecl) - z * std::sin(ecl);
    v.z = y * std::sin(ecl) + z * std::cos(ecl);
    v.w = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return v;
}

} // namespace

// t counts days from the J2000 Julian day. Each argument is a start plus a daily rate in
// revolutions, which Rev turns into radians.
CLowPrecisionMoon LowPrecisionMoon(double t)
{
    const double L = Rev(0.606434 + 0.03660110129 * t);
    const double M = Rev(0.374897 + 0.03629164709 * t);
    const double F = Rev(0.259091 + 0.0367481952 * t);
    const double D = Rev(0.827362 + 0.03386319198 * t);
    const double N = Rev(0.347343 - 0.00014709391 * t);
    const double G = Rev(0.993126 + 0.0027377785 * t);
    const double D2 = 2.0 * D;

    const double V = 0.39558 * std::sin(F + N) + 0.082 * std::sin(F) + 0.03257 * std::sin(M - F - N) +
                     0.01092 * std::sin(M + F + N) + 0.00666 * std::sin(M - F) - 0.00644 * std::sin(M + F - D2 + N) -
                     0.00331 * std::sin(F - D2 + N) - 0.00304 * std::sin(F - D2) - 0.0024 * std::sin(M - F - D2 - N) +
                     0.00226 * std::sin(M + F) - 0.00108 * std::sin(M + F - D2) - 0.00079 * std::sin(F - N) +
                     0.00078 * std::sin(F + D2 + N);
    const double U = 1.0 - 0.10828 * std::cos(M) - 0.0188 * std::cos(M - D2) - 0.01479 * std::cos(D2) +
                     0.00181 * std::cos(2.0 * M - D2) - 0.00147 * std::cos(2.0 * M) - 0.00105 * std::cos(D2 - G) -
                     0.00075 * std::cos(M - D2 + G);
    const double W = 0.10478 * std::sin(M) - 0.04105 * std::sin(2.0 * F + 2.0 * N) - 0.0213 * std::sin(M - D2) -
                     0.01779 * std::sin(2.0 * F + N) + 0.01774 * std::sin(N) + 0.00987 * std::sin(D2) -
                     0.00338 * std::sin(M - 2.0 * F - 2.0 * N) - 0.00309 * std::sin(G) - 0.0019 * std::sin(2.0 * F) -
                     0.00144 * std::sin(M + N) - 0.00144 * std::sin(M - 2.0 * F - N) -
                     0.00113 * std::sin(M + 2.0 * F + 2.0 * N) - 0.00094 * std::sin(M - D2 + G) -
                     0.00092 * std::sin(2.0 * M - D2);

    CLowPrecisionMoon pos;
    // W/sqrt(U - V^2) is the sine of the right ascension's offset from L. atan(S/sqrt(1 - S^2))
    // equals asin(S) for |S| < 1, so both angles stay within plus or minus 90 degrees.
    double S = W / std::sqrt(U - V * V);
    pos.dRaRad = L + std::atan(S / std::sqrt(1.0 - S * S));
    S = V / std::sqrt(U);
    pos.dDecRad = std::atan(S / std::sqrt(1.0 - S * S));
    // U scales the distance: U = 1 gives 60.40974 Earth radii.
    pos.dDistEarthRadii = 60.40974 * std::sqrt(U);
    return pos;
}

// The call is for hour k of a 48-hour window that starts at dWindowStart, one day before the
// reference. Every call rewrites bAboveHorizon, so the last hour's call decides it.
void TestMoonRiseSet(int k, const CMoonHourSample& sample, double dLatDeg, double dLonDeg, CMoonRiseSetState& state,
                     double dWindowStart)
{
    const double x = dWindowStart;
    // Greenwich sidereal time in hours at the window start. The first term scales x's offset from
    // the nearest whole number to hours, and a polynomial in x is added to it.
    const double dGmstHours = (x - std::round(x)) * 24.0 + 6.697374558 + 0.06570982441908 * x + 12.0 +
                              0.000026 * (x / 36525.0) * (x / 36525.0);
    // Adds the east longitude, keeps one turn's fraction and converts it to radians.
    const double t0 = kTwoPi * Frac((15.0 * dGmstHours + dLonDeg) / 360.0);
    const double K1 = 0.26251616834300473;
    const double lat = dLatDeg * kDegToRad;
    const double sinLat = std::sin(lat), cosLat = std::cos(lat);

    // The sidereal angle grows by K1 for each hour step, so h0 and h2 are the hour angles at the
    // start and end of hour k.
    const double h0 = t0 - sample.dRaStart + k * K1;
    const double h2 = t0 - sample.dRaEnd + k * K1 + K1;
    const double dec1 = sample.dDecMid;
    // q0 and q2 are the sine of the altitude minus z, the cosine of a zenith distance that depends
    // on the Moon's distance. A sign change between them means the Moon crossed that altitude
    // during the hour.
    const double z = std::cos((90.567 - 41.685 / sample.dDistEarthRadii) * kDegToRad);
    const double q0 = sinLat * std::sin(sample.dDecStart) + cosLat * std::cos(sample.dDecStart) * std::cos(h0) - z;
    const double q2 = sinLat * std::sin(sample.dDecEnd) + cosLat * std::cos(sample.dDecEnd) * std::cos(h2) - z;

    if (std::signbit(q0) != std::signbit(q2)) {
        const double q1 = sinLat * std::sin(dec1) + cosLat * std::cos(dec1) * std::cos((h0 + h2) / 2.0) - z;
        // The parabola a*e^2 + b*e + q0 passes through q0 at e = 0, q1 at 0.5 and q2 at 1.
        // Substituting e = 1 gives a + b + q0 = q2.
        const double a = 2.0 * q2 - 4.0 * q1 + 2.0 * q0;
        const double b = 4.0 * q1 - 3.0 * q0 - q2;
        const double disc = b * b - 4.0 * a * q0;
        if (disc >= 0.0) {
            const double r = std::sqrt(disc);
            double e = (-b + r) / (2.0 * a);
            // Takes the root inside the hour, and falls back to the other root when the first one
            // lies outside [0, 1].
            if (e < 0.0 || e > 1.0) e = (-b - r) / (2.0 * a);
            // The window starts 24 hours before the reference, so hour k plus a fraction e sits (k
            // + e - 24) hours from it. For example, k = 30 and e = 0.5 gives the reference plus
            // 6.5 hours.
            const auto tEvent =
                static_cast<int64_t>(std::trunc(static_cast<double>(state.tReference) + (k + e - 24.0) * 3600.0));
            const double hz = h0 + e * (h2 - h0);
            // The azimuth at the interpolated hour angle hz, measured from north through east. A
            // positive (western) hour angle gives a negative sine term and therefore 180 to 360
            // degrees.
            double az = std::atan2(-std::cos(dec1) * std::sin(hz),
                                   cosLat * std::sin(dec1) - sinLat * std::cos(dec1) * std::cos(hz)) *
                        kRadToDeg;
            if (az < 0.0) az += 360.0;
            const int64_t T = state.tReference;
            // Accepts only events at or after the reference, and keeps the earliest of them across
            // all the hours.
            auto better = [&](bool bFound, int64_t tOld) { return tEvent >= T && (!bFound || tEvent - T < tOld - T); };
            // A rise is a crossing from below to above, and a set is the reverse.
            if (q0 < 0.0 && q2 > 0.0 && better(state.bRiseFound, state.tRise)) {
                state.tRise = tEvent;
                state.fRiseAzimuthDeg = static_cast<float>(az);
                state.bRiseFound = true;
            }
            if (q0 > 0.0 && q2 < 0.0 && better(state.bSetFound, state.tSet)) {
                state.tSet = tEvent;
                state.fSetAzimuthDeg = static_cast<float>(az);
                state.bSetFound = true;
            }
        }
    }

    // Above the horizon at T?
    const int64_t T = state.tReference;
    // With no event found, the Moon's side at the end of this hour decides.
    if (!state.bRiseFound && !state.bSetFound)
        state.bAboveHorizon = !(q2 < 0.0);
    else if (state.bRiseFound && !state.bSetFound)
        state.bAboveHorizon = T > state.tRise;
    else if (!state.bRiseFound)
        state.bAboveHorizon = T < state.tSet;
    else if (state.tRise < state.tSet)
        state.bAboveHorizon = false;
    else if (state.tSet < state.tRise)
        state.bAboveHorizon = T < state.tSet;
    else
        state.bAboveHorizon = false;
}

void CAstroObserver::CalcMoonRiseSet(int64_t tUtc, int64_t* ptRise, int64_t* ptSet, float* pfRiseAzDeg,
                                     float* pfSetAzDeg, bool* pbRiseFound, bool* pbSetFound, bool* pbAboveHorizon,
                                     double* pdDecRad, double* pdDistEarthRadii, double* pdRaRad) const
{
    CMoonRiseSetState state;
    state.tReference = tUtc;
    const double t = geo::JulianDayFromUnix(tUtc) - geo::kJ2000JulianDay;
    const CLowPrecisionMoon now = LowPrecisionMoon(t);
    state.dDecRad = now.dDecRad;
    state.dDistEarthRadii = now.dDistEarthRadii;
    state.dRaRad = now.dRaRad;

    // Three positions one day apart, centred on tUtc. Adding a turn to a right ascension that does
    // not grow keeps the three values increasing across the 0 and 2 pi wrap.
    CLowPrecisionMoon p[3] = {LowPrecisionMoon(t - 1.0), now, LowPrecisionMoon(t + 1.0)};
    if (p[0].dRaRad >= p[1].dRaRad) p[1].dRaRad += kTwoPi;
    if (p[1].dRaRad >= p[2].dRaRad) p[2].dRaRad += kTwoPi;

    const double aRa = p[1].dRaRad - p[0].dRaRad, bRa = p[2].dRaRad - p[1].dRaRad - aRa;
    const double aDec = p[1].dDecRad - p[0].dDecRad, bDec = p[2].dDecRad - p[1].dDecRad - aDec;
    CMoonHourSample sample;
    sample.dRaStart = p[0].dRaRad;
    sample.dDecStart = p[0].dDecRad;
    for (int k = 0; k < 48; ++k) {
        // pk is the fraction of the two-day span reached at the end of hour k.
        const double pk = static_cast<float>(k + 1) / 48.0f;
        // A quadratic through the three samples. pk = 0.5 gives p0 + aRa = p1, and pk = 1 gives p0
        // + 2*aRa + bRa = p2.
        sample.dRaEnd = p[0].dRaRad + pk * (2.0 * aRa + bRa * (2.0 * pk - 1.0));
        sample.dDecEnd = p[0].dDecRad + pk * (2.0 * aDec + bDec * (2.0 * pk - 1.0));
        sample.dDecMid = (sample.dDecStart + sample.dDecEnd) / 2.0;
        // The parallax uses the first position's distance for the first hour
        // and the third position's for all later hours.
        sample.dDistEarthRadii = k == 0 ? p[0].dDistEarthRadii : p[2].dDistEarthRadii;
        // Each hour starts where the last one ended, so the hours join without gaps.
        TestMoonRiseSet(k, sample, m_dLatDeg, m_dLonDeg, state, t - 1.0);
        sample.dRaStart = sample.dRaEnd;
        sample.dDecStart = sample.dDecEnd;
    }

    // Each output is written only when its pointer is non-null. The position outputs come from the
    // sample at tUtc itself.
    if (ptRise) *ptRise = state.tRise;
    if (ptSet) *ptSet = state.tSet;
    if (pfRiseAzDeg) *pfRiseAzDeg = state.fRiseAzimuthDeg;
    if (pfSetAzDeg) *pfSetAzDeg = state.fSetAzimuthDeg;
    if (pbRiseFound) *pbRiseFound = state.bRiseFound;
    if (pbSetFound) *pbSetFound = state.bSetFound;
    if (pbAboveHorizon) *pbAboveHorizon = state.bAboveHorizon;
    if (pdDecRad) *pdDecRad = state.dDecRad;
    if (pdDistEarthRadii) *pdDistEarthRadii = state.dDistEarthRadii;
    if (pdRaRad) *pdRaRad = state.dRaRad;
}

// The whole days of the date become a calendar date, which gives an integer day count. Integer
// division truncates each term. For example, 2000-01-01 gives 734000 - 3500 + 30 + 1 - 730530 = 1,
// and the date's fraction of a day is added back afterwards.
double GetDayNumber2000(double dOleDate)
{
    const double dDays = std::floor(dOleDate);
    const double dFraction = dOleDate - dDays;
    // 1899-12-30 is 25569 days before 1970-01-01.
    const std::tm tm = UtcTmFromTime(static_cast<int64_t>(dDays - 25569.0) * 86400);
    const int64_t y = tm.tm_year + 1900, m = tm.tm_mon + 1, D = tm.tm_mday;
    const int64_t n = 367 * y - 7 * (y + (m + 9) / 12) / 4 + 275 * m / 9 + D - 730530;
    return static_cast<double>(n) + dFraction;
}

// The orbital elements are in degrees and their rates are per day number d. The semi-major axis a
// is in km: the Moon's is in Earth radii times kEarthRadiusKm, and the planets' are in AU times
// kAuKm. Any unknown body is computed as the Sun.
void CalcBodyPosition(int nBody, double* pdMeanAnomalyRad, double* pdMeanLongitudeRad, double* px, double* py,
                      double* pz, double* pdPhaseAngleRad, double d)
{
    double N, i, w, a, e, M;
    switch (nBody) {
    case BODY_MOON:
        N = 125.1228 - 0.0529538083 * d;
        i = 5.1454;
        w = 318.0634 + 0.1643573223 * d;
        a = 60.2666 * kEarthRadiusKm;
        e = 0.0549;
        M = 115.3654 + 13.0649929509 * d;
        break;
    case BODY_JUPITER:
        N = 100.4542 + 2.76854e-5 * d;
        i = 1.303 - 1.557e-7 * d;
        w = 273.8777 + 1.64505e-5 * d;
        a = 5.20256 * kAuKm;
        e = 0.048498 + 4.469e-9 * d;
        M = 19.895 + 0.0830853001 * d;
        break;
    case BODY_SATURN:
        N = 113.6634 + 2.3898e-5 * d;
        i = 2.4886 - 1.081e-7 * d;
        w = 339.3939 + 2.97661e-5 * d;
        a = 9.55475 * kAuKm;
        e = 0.055546 - 9.499e-9 * d;
        M = 316.967 + 0.0334442282 * d;
        break;
    default: // the Sun
        nBody = BODY_SUN;
        N = 0.0;
        i = 0.0;
        w = 282.9404 + 4.70935e-5 * d;
        a = kAuKm;
        e = 0.016709 - 1.151e-9 * d;
        M = 356.047 + 0.9856002585 * d;
        break;
    }
    double dMeanLon = std::fmod(M + w, 360.0) * kDegToRad;
    const double Mr = std::fmod(M, 360.0) * kDegToRad;
    const double Nr = std::fmod(N, 360.0) * kDegToRad;
    const double wr = std::fmod(w, 360.0) * kDegToRad;
    const double ir = i * kDegToRad;

    // A first estimate of the eccentric anomaly. Newton steps refine it only when e > 0.05, which
    // near d = 0 holds for the Moon and Saturn but not for Jupiter or the Sun.
    double E = Mr + e * std::sin(Mr) * (1.0 + e * std::cos(Mr));
    if (e > 0.05) {
        for (int n = 0; n < 50; ++n) { // a handful of rounds; the cap only guards a NaN
            const double E1 = E - (E - e * std::sin(E) - Mr) / (1.0 - e * std::cos(E));
            const bool bDone = std::fabs(E1 - E) <= 1.7453292519943296e-5;
            E = E1;
            if (bDone) break;
        }
    }
    // Position within the orbit plane. The node and inclination then rotate it into ecliptic x, y
    // and z.
    const double xv = a * (std::cos(E) - e);
    const double yv = a * std::sqrt(1.0 - e * e) * std::sin(E);
    const double v = std::atan2(yv, xv);
    double r = std::sqrt(xv * xv + yv * yv);
    double x = r * (std::cos(Nr) * std::cos(v + wr) - std::sin(Nr) * std::sin(v + wr) * std::cos(ir));
    double y = r * (std::sin(Nr) * std::cos(v + wr) + std::cos(Nr) * std::sin(v + wr) * std::cos(ir));
    double z = r * std::sin(v + wr) * std::sin(ir);
    double dPhase = 0.0;

    if (nBody == BODY_MOON) {
        double Ms, Ls, xs, ys, zs, dummy;
        // The Moon's perturbations need the Sun's mean anomaly Ms and mean longitude Ls, so the
        // function recurses once for the Sun.
        CalcBodyPosition(BODY_SUN, &Ms, &Ls, &xs, &ys, &zs, &dummy, d);
        const double lonS = std::atan2(ys, xs);
        double lon = std::atan2(y, x);
        double lat = std::atan2(z, std::sqrt(x * x + y * y));
        const double Lm = std::fmod(Nr + wr + Mr, kTwoPi);
        dMeanLon = Lm;
        // Dm is the Moon's mean longitude minus the Sun's, and F is its mean longitude minus the
        // node. The perturbation series are in degrees and scaled by Earth radii for the distance.
        const double Dm = Lm - Ls;
        const double F = Lm - Nr;
        const double Mm = Mr;
        const double dLonPert = -1.274 * std::sin(Mm - 2 * Dm) + 0.658 * std::sin(2 * Dm) - 0.186 * std::sin(Ms) -
                                0.059 * std::sin(2 * Mm - 2 * Dm) - 0.057 * std::sin(Mm - 2 * Dm + Ms) +
                                0.053 * std::sin(Mm + 2 * Dm) + 0.046 * std::sin(2 * Dm - Ms) +
                                0.041 * std::sin(Mm - Ms) - 0.035 * std::sin(Dm) - 0.031 * std::sin(Mm + Ms) -
                                0.015 * std::sin(2 * F - 2 * Dm) + 0.011 * std::sin(Mm - 4 * Dm);
        const double dLatPert = -0.173 * std::sin(F - 2 * Dm) - 0.055 * std::sin(Mm - F - 2 * Dm) -
                                0.046 * std::sin(Mm + F - 2 * Dm) + 0.033 * std::sin(F + 2 * Dm) +
                                0.017 * std::sin(2 * Mm + F);
        const double dDistPert = (-0.58 * std::cos(Mm - 2 * Dm) - 0.46 * std::cos(2 * Dm)) * kEarthRadiusKm;
        lon += dLonPert * kDegToRad;
        lat = std::fmod(lat + dLatPert * kDegToRad, kTwoPi);
        r += dDistPert;
        x = r * std::cos(lat) * std::cos(lon);
        y = r * std::cos(lat) * std::sin(lon);
        z = r * std::sin(lat);
        // The clamp keeps rounding from pushing acos outside its domain.
        double c = std::cos(lonS - lon) * std::cos(lat);
        if (c > 1.0) c = 1.0;
        if (c < -1.0) c = -1.0;
        const double elong = std::acos(c);
        // Gives 0 when Sun and Moon are 180 degrees apart and plus or minus pi when they coincide.
        // The sign is positive when the Sun's longitude leads the Moon's by 0 to 180 degrees.
        dPhase = std::sin(lonS - lon) >= 0.0 ? kPi - elong : elong - kPi;
    }

    if (pdMeanAnomalyRad) *pdMeanAnomalyRad = Mr;
    if (pdMeanLongitudeRad) *pdMeanLongitudeRad = dMeanLon;
    if (px) *px = x;
    if (py) *py = y;
    if (pz) *pz = z;
    if (pdPhaseAngleRad) *pdPhaseAngleRad = dPhase;
}

void CalcObserverEci(CEciObserver& observer, CEciVector& position, CEciVector& velocity, double dJulianDay)
{
    // Also stores the local sidereal angle in observer.dThetaRad, which callers can read
    // afterwards.
    observer.dThetaRad = KelsoLocalSiderealRad(observer.dLonRad, dJulianDay);
    const orbit::CEciState st = KelsoSite(observer).GetEciAt(observer.dThetaRad);
    position.x = st.dPosKm[0];
    position.y = st.dPosKm[1];
    position.z = st.dPosKm[2];
    position.w = std::sqrt(position.x * position.x + position.y * position.y + position.z * position.z);
    velocity.x = st.dVelKmPerS[0];
    velocity.y = st.dVelKmPerS[1];
    velocity.z = st.dVelKmPerS[2];
    velocity.w = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y);
}

void CalcLookAngles(const CEciVector& bodyPosition, const CEciVector& bodyVelocity, CEciObserver& observer,
                    CLookAngles& result, double dJulianDay)
{
    observer.dThetaRad = KelsoLocalSiderealRad(observer.dLonRad, dJulianDay);
    orbit::CEciState body;
    body.dPosKm[0] = bodyPosition.x;
    body.dPosKm[1] = bodyPosition.y;
    body.dPosKm[2] = bodyPosition.z;
    body.dVelKmPerS[0] = bodyVelocity.x;
    body.dVelKmPerS[1] = bodyVelocity.y;
    body.dVelKmPerS[2] = bodyVelocity.z;
    const orbit::CLookAngle look = KelsoSite(observer).GetLookAngleAt(body, observer.dThetaRad);
    result.dAzimuthRad = look.dAzimuthRad;
    result.dElevationRad = look.dElevationRad;
    result.dRangeKm = look.dRangeKm;
    result.dRangeRateKmS = look.dRangeRateKmPerS;
}

void CAstroObserver::CalcMoonTopocentric(int64_t tUtc, double* pdAzimuthRad, double* pdElevationRad,
                                         double* pdRangeRateKmS) const
{
    const double JD = JulianDayFromTm(UtcTmFromTime(tUtc));
    // Subtracting 2415018.5 counts days from 1899-12-30, since that is 25569 days before
    // 1970-01-01 (JD 2440587.5). This is the day count that GetDayNumber2000 takes.
    const double d = GetDayNumber2000(JD - 2415018.5);
    const CEciVector pos = MoonEquatorial(d);
    // The Moon's own motion, from its positions a minute either side: its
    // radial part belongs in the published range rate.
    const double dStepDays = 60.0 / 86400.0;
    const CEciVector before = MoonEquatorial(d - dStepDays), after = MoonEquatorial(d + dStepDays);
    CEciVector vel;
    // The two positions are 120 seconds apart and in km, so their difference divided by 120 is in
    // km/s.
    vel.x = (after.x - before.x) / 120.0;
    vel.y = (after.y - before.y) / 120.0;
    vel.z = (after.z - before.z) / 120.0;
    vel.w = std::sqrt(vel.x * vel.x + vel.y * vel.y + vel.z * vel.z);

    CEciObserver observer;
    observer.dLatRad = m_dLatDeg * kDegToRad;
    observer.dLonRad = m_dLonDeg * kDegToRad;
    observer.dAltKm = m_dAltKm;
    CLookAngles look;
    CalcLookAngles(pos, vel, observer, look, JD);
    if (pdAzimuthRad) *pdAzimuthRad = look.dAzimuthRad;
    if (pdElevationRad) *pdElevationRad = look.dElevationRad;
    if (pdRangeRateKmS) *pdRangeRateKmS = look.dRangeRateKmS;
}
