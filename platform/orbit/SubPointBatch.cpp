// The near-Earth sets run in blocks through one loop whose body is straight
// arithmetic (branches written as selections, sine, cosine and arctangent as
// polynomials below), so the compiler turns it into vector code; the kernel is
// built for AVX-512, AVX2 and the baseline, and the loader picks one. The file
// is compiled without contraction into fused multiply-adds, so the angle
// reductions lose the same digits as CSgp4's on every machine.
#include "platform/orbit/SubPointBatch.h"

#include <cfloat>
#include <cmath>

#include "platform/orbit/Coordinates.h"
#include "platform/orbit/Sgp4Kepler.h"

namespace orbit {

namespace {

// The per-set constants, in the order of CSubPointBatch::m_aNear.
enum ENear {
    kEpoch,
    kMo,
    kMdot,
    kArgpo,
    kArgpdot,
    kNodeo,
    kNodedot,
    kNodecf,
    kCc1,
    kBcc4,
    kT2cof,
    kOmgcof,
    kEta,
    kXmcof,
    kDelmo,
    kD2,
    kD3,
    kD4,
    kBcc5,
    kSinmao,
    kT3cof,
    kT4cof,
    kT5cof,
    kAopow,
    kNo,
    kEcco,
    kInclo,
    kSinio,
    kCosio,
    kAycof,
    kXlcof,
    kCon41,
    kX1mth2,
    kX7thm1,
    kNearCount
};

// Halley's steps for Kepler's equation, from the mean longitude: enough for
// every eccentricity a near-Earth orbit can have (the tests hold the result to
// CSgp4's, which steps until the change is below 1e-12 radians). The sine and
// cosine used are of the last estimate, as in CSgp4.
constexpr int kKeplerSteps = 4;
// Sets per call of the kernel (its results stay in the first-level cache).
constexpr int kBlock = 256;

#define TV_LANE inline __attribute__((always_inline))

// x rounded to the nearest whole number (|x| below 2^51) by adding and taking
// away 1.5 * 2^52, which needs no rounding instruction.
TV_LANE double RoundNearest(double x)
{
    constexpr double kShift = 6755399441055744.0;
    return (x + kShift) - kShift;
}

// x with its fraction dropped: rounded by adding and taking away 2^52 (with
// x's sign), then stepped back towards 0; from 2^52 up every double is whole.
TV_LANE double Trunc(double x)
{
    constexpr double kTwo52 = 4503599627370496.0;
    const double c = std::copysign(kTwo52, x);
    const double r = (x + c) - c;
    const double t = x >= 0.0 ? (r > x ? r - 1.0 : r) : (r < x ? r + 1.0 : r);
    return std::fabs(x) < kTwo52 ? t : x;
}

// Remainder of x / 2 pi with the sign of x, the very expression CSgp4 uses,
// so that both lose the same digits when a time far from epoch makes the
// angles large.
TV_LANE double Mod2Pi(double x)
{
    return x - kTwoPi * Trunc(x / kTwoPi);
}

// Sine and cosine, within about 2e-16 |x| + 1e-15: x less the nearest
// multiple of pi / 2 (taken off in two parts), the Taylor series to the 15th
// and 16th power on [-pi / 4, pi / 4], then the quadrant.
TV_LANE void SinCos(double x, double& dSin, double& dCos)
{
    constexpr double kHalfPiHi = 1.5707963267948966, kHalfPiLo = 6.123233995736766e-17;
    const double k = RoundNearest(x * (2.0 / kPi));
    const double r = (x - k * kHalfPiHi) - k * kHalfPiLo;
    const double r2 = r * r;
    const double s =
        r + r * r2 *
                (-1.0 / 6.0 +
                 r2 * (1.0 / 120.0 +
                       r2 * (-1.0 / 5040.0 +
                             r2 * (1.0 / 362880.0 + r2 * (-1.0 / 39916800.0 + r2 * (1.0 / 6227020800.0 +
                                                                                    r2 * (-1.0 / 1307674368000.0)))))));
    const double c =
        1.0 + r2 * (-0.5 + r2 * (1.0 / 24.0 +
                                 r2 * (-1.0 / 720.0 +
                                       r2 * (1.0 / 40320.0 +
                                             r2 * (-1.0 / 3628800.0 +
                                                   r2 * (1.0 / 479001600.0 + r2 * (-1.0 / 87178291200.0 +
                                                                                   r2 * (1.0 / 20922789888000.0))))))));
    const double q = k - 4.0 * RoundNearest(k * 0.25 - 0.375); // quadrant 0 .. 3
    const bool bOdd = q == 1.0 || q == 3.0;
    const double s0 = bOdd ? c : s;
    const double c0 = bOdd ? s : c;
    dSin = q >= 2.0 ? -s0 : s0;
    dCos = q == 1.0 || q == 2.0 ? -c0 : c0;
}

// atan2(y, x) in (-pi, pi] (0 for 0, 0): the smaller of |x|, |y| over the
// larger, halved twice in angle (atan a = 2 atan(a / (1 + sqrt(1 + a^2)))) to
// at most tan(pi / 16), then the series to the 25th power.
TV_LANE double Atan2(double y, double x)
{
    const double ax = std::fabs(x), ay = std::fabs(y);
    const double dMax = ax > ay ? ax : ay, dMin = ax > ay ? ay : ax;
    double a = dMin / (dMax > 0.0 ? dMax : 1.0);
    a = a / (1.0 + std::sqrt(1.0 + a * a));
    a = a / (1.0 + std::sqrt(1.0 + a * a));
    const double z = a * a;
    const double p =
        1.0 - z * (1.0 / 3.0 -
                   z * (1.0 / 5.0 -
                        z * (1.0 / 7.0 -
                             z * (1.0 / 9.0 -
                                  z * (1.0 / 11.0 -
                                       z * (1.0 / 13.0 -
                                            z * (1.0 / 15.0 -
                                                 z * (1.0 / 17.0 -
                                                      z * (1.0 / 19.0 -
                                                           z * (1.0 / 21.0 - z * (1.0 / 23.0 - z / 25.0)))))))))));
    double r = 4.0 * a * p;
    r = ay > ax ? 0.5 * kPi - r : r;
    r = x < 0.0 ? kPi - r : r;
    return y < 0.0 ? -r : r;
}

// Geodetic latitude and longitude (radians) of a TEME position: Bowring's
// latitude, one fixed-point step of the exact relation, the longitude from the
// position turned back by the sidereal angle.
TV_LANE void Geodetic(double x, double y, double z, double dSinG, double dCosG, double& dLatRad, double& dLonRad)
{
    constexpr double a = kEarthRadiusKm, f = kFlattening;
    constexpr double b = a * (1.0 - f), e2 = f * (2.0 - f), ep2 = e2 / (1.0 - e2);
    const double p = std::sqrt(x * x + y * y);
    // The parametric latitude's sine and cosine.
    const double za = z * a, pb = p * b;
    const double h = std::sqrt(za * za + pb * pb);
    const double hinv = 1.0 / (h > 0.0 ? h : 1.0);
    const double st = za * hinv, ct = pb * hinv;
    const double n = z + ep2 * b * st * st * st, d = p - e2 * a * ct * ct * ct;
    const double g = std::sqrt(n * n + d * d);
    const double s0 = n / (g > 0.0 ? g : 1.0); // sine of Bowring's latitude
    dLatRad = Atan2(z + a * e2 * s0 / std::sqrt(1.0 - e2 * s0 * s0), p);
    dLonRad = Atan2(y * dCosG - x * dSinG, x * dCosG + y * dSinG);
}

// Status codes of a lane, as doubles so the loop keeps one element width.
constexpr double kOk = 0.0;

// Sub-points of near-Earth sets [nFirst, nFirst + nCount) into pdLat, pdLon
// (radians, 0 with an error) and pdStatus (an ESgp4Error value).
__attribute__((target_clones("avx512f", "avx2", "default"))) void
NearEarthBlock(const double* const* ppConst, int nFirst, int nCount, double dJd, double dSinG, double dCosG,
               double* __restrict pdLat, double* __restrict pdLon, double* __restrict pdStatus)
{
    const double* __restrict epoch = ppConst[kEpoch] + nFirst;
    const double* __restrict mo = ppConst[kMo] + nFirst;
    const double* __restrict mdot = ppConst[kMdot] + nFirst;
    const double* __restrict argpo = ppConst[kArgpo] + nFirst;
    const double* __restrict argpdot = ppConst[kArgpdot] + nFirst;
    const double* __restrict nodeo = ppConst[kNodeo] + nFirst;
    const double* __restrict nodedot = ppConst[kNodedot] + nFirst;
    const double* __restrict nodecf = ppConst[kNodecf] + nFirst;
    const double* __restrict cc1 = ppConst[kCc1] + nFirst;
    const double* __restrict bcc4 = ppConst[kBcc4] + nFirst;
    const double* __restrict t2cof = ppConst[kT2cof] + nFirst;
    const double* __restrict omgcof = ppConst[kOmgcof] + nFirst;
    const double* __restrict eta = ppConst[kEta] + nFirst;
    const double* __restrict xmcof = ppConst[kXmcof] + nFirst;
    const double* __restrict delmo = ppConst[kDelmo] + nFirst;
    const double* __restrict d2 = ppConst[kD2] + nFirst;
    const double* __restrict d3 = ppConst[kD3] + nFirst;
    const double* __restrict d4 = ppConst[kD4] + nFirst;
    const double* __restrict bcc5 = ppConst[kBcc5] + nFirst;
    const double* __restrict sinmao = ppConst[kSinmao] + nFirst;
    const double* __restrict t3cof = ppConst[kT3cof] + nFirst;
    const double* __restrict t4cof = ppConst[kT4cof] + nFirst;
    const double* __restrict t5cof = ppConst[kT5cof] + nFirst;
    const double* __restrict aopow = ppConst[kAopow] + nFirst;
    const double* __restrict no = ppConst[kNo] + nFirst;
    const double* __restrict ecco = ppConst[kEcco] + nFirst;
    const double* __restrict inclo = ppConst[kInclo] + nFirst;
    const double* __restrict sinio = ppConst[kSinio] + nFirst;
    const double* __restrict cosio = ppConst[kCosio] + nFirst;
    const double* __restrict aycof = ppConst[kAycof] + nFirst;
    const double* __restrict xlcof = ppConst[kXlcof] + nFirst;
    const double* __restrict con41 = ppConst[kCon41] + nFirst;
    const double* __restrict x1mth2 = ppConst[kX1mth2] + nFirst;
    const double* __restrict x7thm1 = ppConst[kX7thm1] + nFirst;

    for (int i = 0; i < nCount; ++i) {
        // Secular gravity and drag (the terms of a low perigee are 0).
        const double t = (dJd - epoch[i]) * kMinutesPerDay;
        const double xmdf = mo[i] + mdot[i] * t;
        const double argpdf = argpo[i] + argpdot[i] * t;
        const double nodedf = nodeo[i] + nodedot[i] * t;
        const double t2 = t * t, t3 = t2 * t, t4 = t3 * t;
        double nodem = nodedf + nodecf[i] * t2;
        double dSin, dCos;
        SinCos(xmdf, dSin, dCos);
        const double delmtemp = 1.0 + eta[i] * dCos;
        const double delm = xmcof[i] * (delmtemp * delmtemp * delmtemp - delmo[i]);
        const double dDrag = omgcof[i] * t + delm;
        double mm = xmdf + dDrag;
        double argpm = argpdf - dDrag;
        const double tempa = 1.0 - cc1[i] * t - d2[i] * t2 - d3[i] * t3 - d4[i] * t4;
        SinCos(mm, dSin, dCos);
        const double tempe = bcc4[i] * t + bcc5[i] * (dSin - sinmao[i]);
        const double templ = t2cof[i] * t2 + t3cof[i] * t3 + t4 * (t4cof[i] + t * t5cof[i]);
        const double am = aopow[i] * tempa * tempa;
        double em = ecco[i] - tempe;
        const bool bMeanEccentricity = em >= 1.0 || em < -0.001 || !(am > 0.0);
        em = em < 1.0e-6 ? 1.0e-6 : em;
        mm = mm + no[i] * templ;
        double xlm = mm + argpm + nodem;
        nodem = Mod2Pi(nodem);
        argpm = Mod2Pi(argpm);
        xlm = Mod2Pi(xlm);
        mm = Mod2Pi(xlm - argpm - nodem);

        // Long-period periodics.
        double sinargp, cosargp;
        SinCos(argpm, sinargp, cosargp);
        const double axnl = em * cosargp;
        double temp = 1.0 / (am * (1.0 - em * em));
        const double aynl = em * sinargp + temp * aycof[i];
        const double xl = mm + argpm + nodem + temp * xlcof[i] * axnl;

        // Kepler's equation, a fixed number of steps.
        const double u = Mod2Pi(xl - nodem);
        double eo1 = u, sineo1, coseo1;
#pragma GCC unroll 8
        for (int k = 0; k < kKeplerSteps; ++k) {
            SinCos(eo1, sineo1, coseo1);
            eo1 = eo1 + KeplerStep(u, axnl, aynl, eo1, sineo1, coseo1);
        }
        SinCos(eo1, sineo1, coseo1);

        // Short-period periodics, positions only.
        const double ecose = axnl * coseo1 + aynl * sineo1;
        const double esine = axnl * sineo1 - aynl * coseo1;
        const double el2 = axnl * axnl + aynl * aynl;
        const double pl = am * (1.0 - el2);
        const bool bSemiLatusRectum = pl < 0.0;
        const double rl = am * (1.0 - ecose);
        const double betal = std::sqrt(1.0 - el2);
        temp = esine / (1.0 + betal);
        const double sinu = am / rl * (sineo1 - aynl - axnl * temp);
        const double cosu = am / rl * (coseo1 - axnl + aynl * temp);
        const double sin2u = (cosu + cosu) * sinu;
        const double cos2u = 1.0 - 2.0 * sinu * sinu;
        temp = 1.0 / pl;
        const double temp1 = 0.5 * kJ2 * temp;
        const double temp2 = temp1 * temp;
        const double mrt = rl * (1.0 - 1.5 * temp2 * betal * con41[i]) + 0.5 * temp1 * x1mth2[i] * cos2u;
        const double dsu = -0.25 * temp2 * x7thm1[i] * sin2u;
        const double xnode = nodem + 1.5 * temp2 * cosio[i] * sin2u;
        const double xinc = inclo[i] + 1.5 * temp2 * cosio[i] * sinio[i] * cos2u;

        // The argument of latitude as the direction (cosu, sinu) turned by
        // dsu, with no arctangent.
        const double dNorm = 1.0 / std::sqrt(sinu * sinu + cosu * cosu);
        SinCos(dsu, dSin, dCos);
        const double sinsu = (sinu * dCos + cosu * dSin) * dNorm;
        const double cossu = (cosu * dCos - sinu * dSin) * dNorm;
        double snod, cnod, sini, cosi;
        SinCos(xnode, snod, cnod);
        SinCos(xinc, sini, cosi);
        const double xmx = -snod * cosi;
        const double xmy = cnod * cosi;
        const double mr = mrt * kEarthRadiusKm;
        const double x = mr * (xmx * sinsu + cnod * cossu);
        const double y = mr * (xmy * sinsu + snod * cossu);
        const double z = mr * (sini * sinsu);
        const bool bFinite = std::fabs(x + y + z) <= DBL_MAX;

        // The first failure in the order CSgp4 checks (one selection at a
        // time, which the vectoriser takes).
        double dStatus = mrt < 1.0 ? static_cast<double>(ESgp4Error::Decayed) : kOk;
        dStatus = bFinite ? dStatus : static_cast<double>(ESgp4Error::BadElements);
        dStatus = bSemiLatusRectum ? static_cast<double>(ESgp4Error::SemiLatusRectum) : dStatus;
        dStatus = bMeanEccentricity ? static_cast<double>(ESgp4Error::MeanEccentricity) : dStatus;
        double dLat, dLon;
        Geodetic(x, y, z, dSinG, dCosG, dLat, dLon);
        pdLat[i] = dStatus == kOk ? dLat : 0.0;
        pdLon[i] = dStatus == kOk ? dLon : 0.0;
        pdStatus[i] = dStatus;
    }
}

// Degrees with the longitude in (-180, 180] (the arctangent may give -pi).
void ToDegrees(double dLatRad, double dLonRad, double& dLatDeg, double& dLonDeg)
{
    dLatDeg = dLatRad * geo::kRadToDeg;
    dLonDeg = dLonRad * geo::kRadToDeg;
    if (dLonDeg <= -180.0) dLonDeg += 360.0;
}

} // namespace

bool GeodeticSubPoint(const double dPosKm[3], double dSinGmst, double dCosGmst, double& dLatDeg, double& dLonDeg)
{
    double dLat, dLon;
    Geodetic(dPosKm[0], dPosKm[1], dPosKm[2], dSinGmst, dCosGmst, dLat, dLon);
    if (!std::isfinite(dLat) || !std::isfinite(dLon) || (dPosKm[0] == 0.0 && dPosKm[1] == 0.0 && dPosKm[2] == 0.0)) {
        dLatDeg = dLonDeg = 0.0;
        return false;
    }
    ToDegrees(dLat, dLon, dLatDeg, dLonDeg);
    return true;
}

int CSubPointBatch::Add(const CSgp4* pSgp4)
{
    static_assert(kNearCount == kNearConstants);
    const int nSlot = GetCount();
    if (!pSgp4 || !pSgp4->IsValid()) {
        m_aSlots.push_back({EKind::Invalid, -1});
        return nSlot;
    }
    const CSgp4& s = *pSgp4;
    if (s.m_bDeepSpace) {
        m_aSlots.push_back({EKind::General, static_cast<int>(m_aGeneral.size())});
        m_aGeneral.push_back(s);
        return nSlot;
    }
    // A low perigee drops the extra drag terms.
    const double dFull = s.m_bSimple ? 0.0 : 1.0;
    double aValue[kNearCount];
    aValue[kEpoch] = s.m_dEpochJd;
    aValue[kMo] = s.m_dMo;
    aValue[kMdot] = s.m_dMdot;
    aValue[kArgpo] = s.m_dArgpo;
    aValue[kArgpdot] = s.m_dArgpdot;
    aValue[kNodeo] = s.m_dNodeo;
    aValue[kNodedot] = s.m_dNodedot;
    aValue[kNodecf] = s.m_dNodecf;
    aValue[kCc1] = s.m_dCc1;
    aValue[kBcc4] = s.m_dBstar * s.m_dCc4;
    aValue[kT2cof] = s.m_dT2cof;
    aValue[kOmgcof] = dFull * s.m_dOmgcof;
    aValue[kEta] = s.m_dEta;
    aValue[kXmcof] = dFull * s.m_dXmcof;
    aValue[kDelmo] = s.m_dDelmo;
    aValue[kD2] = dFull * s.m_dD2;
    aValue[kD3] = dFull * s.m_dD3;
    aValue[kD4] = dFull * s.m_dD4;
    aValue[kBcc5] = dFull * s.m_dBstar * s.m_dCc5;
    aValue[kSinmao] = s.m_dSinmao;
    aValue[kT3cof] = dFull * s.m_dT3cof;
    aValue[kT4cof] = dFull * s.m_dT4cof;
    aValue[kT5cof] = dFull * s.m_dT5cof;
    aValue[kAopow] = s.m_dAoPow;
    aValue[kNo] = s.m_dNo;
    aValue[kEcco] = s.m_dEcco;
    aValue[kInclo] = s.m_dInclo;
    aValue[kSinio] = s.m_dSinio;
    aValue[kCosio] = s.m_dCosio;
    aValue[kAycof] = s.m_dAycof;
    aValue[kXlcof] = s.m_dXlcof;
    aValue[kCon41] = s.m_dCon41;
    aValue[kX1mth2] = s.m_dX1mth2;
    aValue[kX7thm1] = s.m_dX7thm1;
    for (int k = 0; k < kNearCount; ++k)
        m_aNear[k].push_back(aValue[k]);
    m_aSlots.push_back({EKind::NearEarth, static_cast<int>(m_aNearSlot.size())});
    m_aNearSlot.push_back(nSlot);
    return nSlot;
}

void CSubPointBatch::Clear()
{
    for (std::vector<double>& a : m_aNear)
        a.clear();
    m_aNearSlot.clear();
    m_aSlots.clear();
    m_aGeneral.clear();
}

void CSubPointBatch::GetSubPoints(double dJd, std::vector<CSubPoint>& aPoints) const
{
    aPoints.assign(m_aSlots.size(), CSubPoint());
    if (!std::isfinite(dJd)) {
        for (size_t i = 0; i < m_aSlots.size(); ++i)
            if (m_aSlots[i].eKind != EKind::Invalid) aPoints[i].eError = ESgp4Error::BadElements;
        return;
    }
    double dSinG, dCosG;
    ::sincos(GreenwichSiderealRad(dJd), &dSinG, &dCosG);

    const double* apConst[kNearCount];
    for (int k = 0; k < kNearCount; ++k)
        apConst[k] = m_aNear[k].data();
    double aLat[kBlock], aLon[kBlock], aStatus[kBlock];
    const int nNear = GetNearEarthCount();
    for (int nFirst = 0; nFirst < nNear; nFirst += kBlock) {
        const int nCount = nNear - nFirst < kBlock ? nNear - nFirst : kBlock;
        NearEarthBlock(apConst, nFirst, nCount, dJd, dSinG, dCosG, aLat, aLon, aStatus);
        for (int i = 0; i < nCount; ++i) {
            CSubPoint& pt = aPoints[static_cast<size_t>(m_aNearSlot[static_cast<size_t>(nFirst + i)])];
            pt.eError = static_cast<ESgp4Error>(static_cast<int>(aStatus[i]));
            if (pt.eError == ESgp4Error::None) ToDegrees(aLat[i], aLon[i], pt.dLatDeg, pt.dLonDeg);
        }
    }

    for (size_t i = 0; i < m_aSlots.size(); ++i) {
        if (m_aSlots[i].eKind != EKind::General) continue;
        const CSgp4& s = m_aGeneral[static_cast<size_t>(m_aSlots[i].nIndex)];
        CEciState st;
        CSubPoint& pt = aPoints[i];
        pt.eError = s.Propagate((dJd - s.GetEpochJulianDate()) * kMinutesPerDay, st);
        if (pt.eError == ESgp4Error::None && !GeodeticSubPoint(st.dPosKm, dSinG, dCosG, pt.dLatDeg, pt.dLonDeg))
            pt.eError = ESgp4Error::BadElements;
    }
}

} // namespace orbit
