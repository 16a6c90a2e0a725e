// SGP4 (near-Earth, period under 225 minutes) and SDP4 (deep space: lunar and
// solar periodics, 12-hour and 24-hour resonances) after Spacetrack Report
// No. 3 in its 2006 revision. Variable names follow the report so the
// equations can be checked against it line by line.
#include "platform/orbit/Sgp4.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/orbit/Sgp4Kepler.h"

namespace orbit {

namespace {

// Derived WGS-72 constants.
const double kXke = 60.0 / std::sqrt(kEarthRadiusKm * kEarthRadiusKm * kEarthRadiusKm / kMuKm3PerS2);
// Used with the sine of inclination to build the long-period coefficients m_dAycof and m_dXlcof,
// both here and again in PropagateInternal from the perturbed deep-space inclination.
constexpr double kJ3oJ2 = kJ3 / kJ2;
constexpr double kX2o3 = 2.0 / 3.0;
// Divisor used in place of 1 + cos i in the xlcof formula when the inclination is within 1.5e-12
// of 180 degrees, where that sum nears zero.
constexpr double kTemp4 = 1.5e-12;
// Earth rotation, radians per minute.
constexpr double kRptim = 4.37526908801129966e-3;

} // namespace

double GreenwichSiderealRad(double dJd)
{
    const double tut1 = (dJd - 2451545.0) / 36525.0;
    double temp = -6.2e-6 * tut1 * tut1 * tut1 + 0.093104 * tut1 * tut1 + (876600.0 * 3600.0 + 8640184.812866) * tut1 +
                  67310.54841;
    temp = std::fmod(temp * kDegToRad / 240.0, kTwoPi);
    if (temp < 0.0) temp += kTwoPi;
    return temp;
}

namespace {

// Remainder of x / 2 pi with the sign of x, like fmod but without its exact
// (and slow) long division; the difference is a few units in the last place
// of x.
inline double Fmod2Pi(double x)
{
    // Example: x = -7 gives trunc(-1.114) = -1 and a result of about -0.717, where a floor-based
    // reduction would give 5.566.
    return x - kTwoPi * std::trunc(x / kTwoPi);
}

// Fixed phases of the resonance terms with their sine and cosine: fasx2,
// 2 fasx4, 3 fasx6 (synchronous), then g22, g32, g44, g52, g54 (12 hours).
struct CPhase {
    double s, c;
    explicit CPhase(double a) : s(std::sin(a)), c(std::cos(a)) {}
};
// ResonanceRates reads these by position, so the order must stay as the comment above lists it.
const CPhase kPhases[] = {CPhase(0.13130908), CPhase(2.0 * 2.8843198), CPhase(3.0 * 0.37448087), CPhase(5.7686396),
                          CPhase(0.95240898), CPhase(1.8014998),       CPhase(1.0508330),        CPhase(4.4108898)};

// Lunar-solar terms shared by the set-up of the deep-space coefficients.
// The Sun's or the Moon's geometry terms of the deep-space initialisation.
struct CThirdBodyTerms {
    double s1, s2, s3, s4, s5, s6, s7;
    double z1, z2, z3, z11, z12, z13, z21, z22, z23, z31, z32, z33;
};

struct CDsCommon {
    double snodm, cnodm, sinim, cosim, sinomm, cosomm, day, em, emsq, gam, rtemsq;
    CThirdBodyTerms sun, moon;
};

// Long-period coefficients of one body from its geometry terms; ze is the
// eccentricity of the body's apparent orbit.
CLunisolarPeriodics PeriodicCoefficients(const CThirdBodyTerms& b, double emsq, double ze)
{
    // zm0 is left at its default here; InitDeepSpace sets it right after each call.
    CLunisolarPeriodics p;
    p.e2 = 2.0 * b.s1 * b.s6;
    p.e3 = 2.0 * b.s1 * b.s7;
    p.i2 = 2.0 * b.s2 * b.z12;
    p.i3 = 2.0 * b.s2 * (b.z13 - b.z11);
    p.l2 = -2.0 * b.s3 * b.z2;
    p.l3 = -2.0 * b.s3 * (b.z3 - b.z1);
    p.l4 = -2.0 * b.s3 * (-21.0 - 9.0 * emsq) * ze;
    p.gh2 = 2.0 * b.s4 * b.z32;
    p.gh3 = 2.0 * b.s4 * (b.z33 - b.z31);
    p.gh4 = -18.0 * b.s4 * ze;
    p.h2 = -2.0 * b.s2 * b.z22;
    p.h3 = -2.0 * b.s2 * (b.z23 - b.z21);
    return p;
}

// One body's share of eccentricity, inclination, mean anomaly, argument of
// perigee and node: long-period values, or secular rates.
struct CLunisolarSums {
    double e, i, l, gh, h;
};

// Secular rates of one body; zn is its mean motion (radians per minute).
CLunisolarSums SecularRates(const CThirdBodyTerms& b, double zn, double emsq)
{
    // Returned in the order e, i, l, gh, h, matching CLunisolarSums. The caller still divides the
    // node rate by the sine of inclination.
    return {b.s1 * zn * b.s5, b.s2 * zn * (b.z11 + b.z13), -zn * b.s3 * (b.z1 + b.z3 - 14.0 - 6.0 * emsq),
            b.s4 * zn * (b.z31 + b.z33 - 6.0), -zn * b.s2 * (b.z21 + b.z23)};
}

// Long-period values of one body t minutes after epoch.
inline CLunisolarSums LongPeriodics(const CLunisolarPeriodics& p, double zn, double ze, double t)
{
    // The body's mean anomaly at t comes first. zf then adds 2 ze sin(zm), the first-order
    // equation of the centre, before the second-harmonic factors f2 and f3 are formed.
    const double zm = p.zm0 + zn * t;
    const double zf = zm + 2.0 * ze * std::sin(zm);
    double sinzf, coszf;
    ::sincos(zf, &sinzf, &coszf);
    const double f2 = 0.5 * sinzf * sinzf - 0.25;
    const double f3 = -0.5 * sinzf * coszf;
    return {p.e2 * f2 + p.e3 * f3, p.i2 * f2 + p.i3 * f3, p.l2 * f2 + p.l3 * f3 + p.l4 * sinzf,
            p.gh2 * f2 + p.gh3 * f3 + p.gh4 * sinzf, p.h2 * f2 + p.h3 * f3};
}

} // namespace

// Each enumerator has its own text; any other value falls through to the final one.
const char* Sgp4ErrorText(ESgp4Error eError)
{
    switch (eError) {
    case ESgp4Error::None:
        return "no error";
    case ESgp4Error::MeanEccentricity:
        return "mean eccentricity out of range";
    case ESgp4Error::MeanMotion:
        return "mean motion below zero";
    case ESgp4Error::PerturbedEccentricity:
        return "perturbed eccentricity out of range";
    case ESgp4Error::SemiLatusRectum:
        return "semi-latus rectum below zero";
    case ESgp4Error::Decayed:
        return "decayed";
    case ESgp4Error::BadElements:
        return "unusable element set";
    case ESgp4Error::NotInitialised:
        return "not initialised";
    }
    return "unknown error";
}

// Day 1.0 is 1 January 00:00, so one day is taken off. Day 32.25 thus lands 31.25 days after that
// midnight, on 1 February at 06:00.
double EpochJulianDate(int nYear, double dDayOfYear)
{
    // Julian date of 1 January 00:00 of the year, then the day of year.
    return geo::JulianDayFromCalendar(nYear, 1, 1) + dDayOfYear - 1.0;
}

// ---------------------------------------------------------------------------
// Two-line element sets.

namespace {

// A line shorter than the first column gives an empty field, and substr clips a field that runs
// past the end. Trailing CR and LF are trimmed as well, so lines read with their line ends still
// parse.
std::string_view Field(std::string_view line, size_t nFirst, size_t nLast)
{
    // Columns are 1-based and inclusive, as published.
    if (line.size() < nFirst) return {};
    std::string_view s = line.substr(nFirst - 1, nLast - nFirst + 1);
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// from_chars takes no leading '+', so it is stripped. The whole text must be consumed and the
// value must be finite, so "1.5x" or "inf" fail.
bool ToDouble(std::string_view s, double& d)
{
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), d);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(d);
}

// A whole number of decimal digits only (no sign, point or exponent), at
// most nMax.
bool ToWhole(std::string_view s, int nMax, int& n)
{
    // Returning as soon as the value passes nMax keeps the long long from growing with long digit
    // strings.
    if (s.empty()) return false;
    long long nValue = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') return false;
        nValue = nValue * 10 + (c - '0');
        if (nValue > nMax) return false;
    }
    n = static_cast<int>(nValue);
    return true;
}

// A number with an assumed leading decimal point and an exponent, as in
// " 12345-3" = 0.12345e-3.
bool ToExpDouble(std::string_view s, double& d)
{
    // Example: Field has already trimmed " 12345-3" to "12345-3". The last sign sits at index 5,
    // the mantissa becomes "0.12345" and the exponent "3" is negated, giving 0.12345e-3.
    // "-11606-4" keeps its leading minus in the mantissa and gives -0.11606e-4. Text with no later
    // sign, such as "00000", is read as 0.00000.
    if (s.empty()) return false;
    std::string strMant;
    size_t i = 0;
    if (s[0] == '-' || s[0] == '+') {
        if (s[0] == '-') strMant += '-';
        i = 1;
    }
    while (i < s.size() && s[i] == ' ')
        ++i;
    std::string_view rest = s.substr(i);
    // The exponent is the last sign and digit.
    size_t nSign = rest.find_last_of("+-");
    if (nSign == std::string_view::npos || nSign == 0) {
        strMant += "0.";
        strMant += rest;
        return ToDouble(strMant, d);
    }
    strMant += "0.";
    strMant += rest.substr(0, nSign);
    double dMant = 0.0;
    int nExp = 0;
    std::string_view e = rest.substr(nSign + 1);
    if (!ToDouble(strMant, dMant)) return false;
    auto r = std::from_chars(e.data(), e.data() + e.size(), nExp);
    if (r.ec != std::errc() || r.ptr != e.data() + e.size()) return false;
    if (rest[nSign] == '-') nExp = -nExp;
    d = dMant * std::pow(10.0, nExp);
    return std::isfinite(d);
}

} // namespace

bool ParseTwoLineElements(std::string_view l1, std::string_view l2, COrbitElements& el, std::string* pstrError)
{
    auto fail = [&](const char* psz) {
        if (pstrError) *pstrError = psz;
        return false;
    };
    if (l1.size() < 61 || l2.size() < 63 || l1[0] != '1' || l2[0] != '2')
        return fail("line too short or not numbered 1 and 2");
    // The catalogue number and the year are whole numbers of their columns'
    // digits; the day of the year runs from 1.0 to the end of day 366.
    int nYear = 0;
    if (!ToWhole(Field(l1, 3, 7), 99999, el.nCatalogNumber)) return fail("catalogue number");
    if (!ToWhole(Field(l1, 19, 20), 99, nYear) || !ToDouble(Field(l1, 21, 32), el.dEpochDay) ||
        !(el.dEpochDay >= 1.0 && el.dEpochDay < 367.0))
        return fail("epoch");
    // Two-digit years below 57 fall in this century: 56 gives 2056, 57 gives 1957.
    el.nEpochYear = nYear < 57 ? 2000 + nYear : 1900 + nYear;
    std::string_view ndot = Field(l1, 34, 43);
    std::string strNdot(ndot);
    // The first derivative may be written with a bare point, as ".00012345", "-.00012345" or
    // "+.00012345". A 0 is inserted before the point so from_chars accepts it.
    if (strNdot.rfind("-.", 0) == 0)
        strNdot.insert(1, "0");
    else if (strNdot.rfind(".", 0) == 0 || strNdot.rfind("+.", 0) == 0)
        strNdot.insert(strNdot[0] == '+' ? 1 : 0, "0");
    if (!ToDouble(strNdot, el.dMeanMotionDot)) return fail("first derivative of mean motion");
    if (!ToExpDouble(Field(l1, 45, 52), el.dMeanMotionDdot)) return fail("second derivative of mean motion");
    if (!ToExpDouble(Field(l1, 54, 61), el.dBstar)) return fail("BSTAR");
    // The eccentricity field has an assumed leading point: "0006703" becomes 0.0006703.
    std::string strEcc = "0." + std::string(Field(l2, 27, 33));
    if (!ToDouble(Field(l2, 9, 16), el.dInclinationDeg) || !ToDouble(Field(l2, 18, 25), el.dRaanDeg) ||
        !ToDouble(strEcc, el.dEccentricity) || !ToDouble(Field(l2, 35, 42), el.dArgPerigeeDeg) ||
        !ToDouble(Field(l2, 44, 51), el.dMeanAnomalyDeg) || !ToDouble(Field(l2, 53, 63), el.dMeanMotionRevPerDay))
        return fail("mean elements");
    return true;
}

// ---------------------------------------------------------------------------
// Set-up.

ESgp4Error CSgp4::Init(const COrbitElements& el)
{
    *this = CSgp4();
    // The object is reset above and marked BadElements before any check, so every early return
    // reports that, and m_bValid stays false until the end.
    m_eInitError = ESgp4Error::BadElements;
    // Minutes per day over 2 pi turns revolutions per day into radians per minute: 15.5 rev/day
    // gives about 0.0676.
    const double xpdotp = kMinutesPerDay / kTwoPi;
    // Tests are written as !(x > 0) and similar so that NaN fails them too. The epoch year must
    // lie in 1957..2200.
    if (!(el.dMeanMotionRevPerDay > 0.0) || !(el.dEccentricity >= 0.0) || !(el.dEccentricity < 1.0) ||
        !std::isfinite(el.dBstar) || !std::isfinite(el.dInclinationDeg) || !std::isfinite(el.dRaanDeg) ||
        !std::isfinite(el.dArgPerigeeDeg) || !std::isfinite(el.dMeanAnomalyDeg) || !std::isfinite(el.dEpochDay) ||
        el.nEpochYear < 1957 || el.nEpochYear > 2200)
        return m_eInitError;

    m_dEpochJd = EpochJulianDate(el.nEpochYear, el.dEpochDay);
    const double epoch = m_dEpochJd - 2433281.5; // days since 1950 Jan 0.0
    m_dBstar = el.dBstar;
    m_dEcco = el.dEccentricity;
    m_dArgpo = el.dArgPerigeeDeg * kDegToRad;
    m_dInclo = el.dInclinationDeg * kDegToRad;
    m_dMo = el.dMeanAnomalyDeg * kDegToRad;
    m_dNodeo = el.dRaanDeg * kDegToRad;
    const double noKozai = el.dMeanMotionRevPerDay / xpdotp;

    // Both values are in Earth radii because the kilometre heights are divided by kEarthRadiusKm.
    // Low perigees replace them below.
    const double ss = 78.0 / kEarthRadiusKm + 1.0;
    const double qzms2t = std::pow((120.0 - 78.0) / kEarthRadiusKm, 4);

    // Recover the original mean motion and semi-major axis from the
    // Kozai mean motion of the element set.
    const double eccsq = m_dEcco * m_dEcco;
    const double omeosq = 1.0 - eccsq;
    const double rteosq = std::sqrt(omeosq);
    const double cosio = std::cos(m_dInclo);
    const double cosio2 = cosio * cosio;
    // The element set's mean motion is the Kozai value. Its semi-major axis ak, in Earth radii
    // with kXke per minute, gives a first J2 correction del. The axis is corrected with del, del
    // is formed again from that axis, and dividing by 1 + del gives m_dNo, from which the
    // semi-major axis is recomputed.
    const double ak = std::pow(kXke / noKozai, kX2o3);
    const double d1 = 0.75 * kJ2 * (3.0 * cosio2 - 1.0) / (rteosq * omeosq);
    double del = d1 / (ak * ak);
    const double adel = ak * (1.0 - del * del - del * (1.0 / 3.0 + 134.0 * del * del / 81.0));
    del = d1 / (adel * adel);
    m_dNo = noKozai / (1.0 + del);
    m_dAoPow = std::pow(kXke / m_dNo, kX2o3);
    m_dAo = m_dAoPow;
    const double sinio = std::sin(m_dInclo);
    m_dSinio = sinio;
    m_dCosio = cosio;
    const double po = m_dAo * omeosq;
    const double con42 = 1.0 - 5.0 * cosio2;
    // Equals 3 cos² i - 1.
    m_dCon41 = -con42 - cosio2 - cosio2;
    const double posq = po * po;
    const double rp = m_dAo * (1.0 - m_dEcco);
    // The Greenwich angle at epoch anchors the deep-space resonance angles and theta in
    // DeepSecular.
    m_dGsto = GreenwichSiderealRad(m_dEpochJd);
    // A non-finite or non-positive recovered mean motion ends set-up with BadElements before the
    // period test divides by it.
    if (!std::isfinite(m_dNo) || !(m_dNo > 0.0)) return m_eInitError;

    // rp is in Earth radii, so a perigee below 220 km height selects the simple drag form, without
    // the d2..d4 and t3..t5 terms.
    m_bSimple = rp < 220.0 / kEarthRadiusKm + 1.0;
    double sfour = ss;
    double qzms24 = qzms2t;
    const double perige = (rp - 1.0) * kEarthRadiusKm;
    // Atmosphere parameters for perigees below 156 km.
    if (perige < 156.0) {
        sfour = perige - 78.0;
        if (perige < 98.0) sfour = 20.0;
        qzms24 = std::pow((120.0 - sfour) / kEarthRadiusKm, 4);
        sfour = sfour / kEarthRadiusKm + 1.0;
    }
    const double pinvsq = 1.0 / posq;
    // tsi is 1 / (a - s) in Earth radii, and eta is a e tsi. fabs keeps psisq positive so
    // pow(psisq, 3.5) stays real.
    const double tsi = 1.0 / (m_dAo - sfour);
    m_dEta = m_dAo * m_dEcco * tsi;
    const double etasq = m_dEta * m_dEta;
    const double eeta = m_dEcco * m_dEta;
    const double psisq = std::fabs(1.0 - etasq);
    const double coef = qzms24 * std::pow(tsi, 4);
    const double coef1 = coef / std::pow(psisq, 3.5);
    const double cc2 = coef1 * m_dNo *
                       (m_dAo * (1.0 + 1.5 * etasq + eeta * (4.0 + etasq)) +
                        0.375 * kJ2 * tsi / psisq * m_dCon41 * (8.0 + 3.0 * etasq * (8.0 + etasq)));
    m_dCc1 = m_dBstar * cc2;
    double cc3 = 0.0;
    // cc3 divides by the eccentricity and m_dXmcof by eeta. Both therefore stay 0 for
    // eccentricities up to 1e-4, and the related drag terms drop out.
    if (m_dEcco > 1.0e-4) cc3 = -2.0 * coef * tsi * kJ3oJ2 * m_dNo * sinio / m_dEcco;
    m_dX1mth2 = 1.0 - cosio2;
    m_dCc4 = 2.0 * m_dNo * coef1 * m_dAo * omeosq *
             (m_dEta * (2.0 + 0.5 * etasq) + m_dEcco * (0.5 + 2.0 * etasq) -
              kJ2 * tsi / (m_dAo * psisq) *
                  (-3.0 * m_dCon41 * (1.0 - 2.0 * eeta + etasq * (1.5 - 0.5 * eeta)) +
                   0.75 * m_dX1mth2 * (2.0 * etasq - eeta * (1.0 + etasq)) * std::cos(2.0 * m_dArgpo)));
    m_dCc5 = 2.0 * coef1 * m_dAo * omeosq * (1.0 + 2.75 * (etasq + eeta) + eeta * etasq);
    const double cosio4 = cosio2 * cosio2;
    const double temp1 = 1.5 * kJ2 * pinvsq * m_dNo;
    const double temp2 = 0.5 * temp1 * kJ2 * pinvsq;
    const double temp3 = -0.46875 * kJ4 * pinvsq * pinvsq * m_dNo;
    // Secular rates of mean anomaly, argument of perigee and node, from J2 (temp1, temp2) and J4
    // (temp3), in radians per minute.
    m_dMdot =
        m_dNo + 0.5 * temp1 * rteosq * m_dCon41 + 0.0625 * temp2 * rteosq * (13.0 - 78.0 * cosio2 + 137.0 * cosio4);
    m_dArgpdot = -0.5 * temp1 * con42 + 0.0625 * temp2 * (7.0 - 114.0 * cosio2 + 395.0 * cosio4) +
                 temp3 * (3.0 - 36.0 * cosio2 + 49.0 * cosio4);
    const double xhdot1 = -temp1 * cosio;
    m_dNodedot = xhdot1 + (0.5 * temp2 * (4.0 - 19.0 * cosio2) + 2.0 * temp3 * (3.0 - 7.0 * cosio2)) * cosio;
    const double xpidot = m_dArgpdot + m_dNodedot;
    m_dOmgcof = m_dBstar * cc3 * std::cos(m_dArgpo);
    m_dXmcof = 0.0;
    if (m_dEcco > 1.0e-4) m_dXmcof = -kX2o3 * coef * m_dBstar / eeta;
    m_dNodecf = 3.5 * omeosq * xhdot1 * m_dCc1;
    m_dT2cof = 1.5 * m_dCc1;
    // PropagateInternal repeats this formula for deep-space orbits with the perturbed inclination.
    if (std::fabs(cosio + 1.0) > 1.5e-12)
        m_dXlcof = -0.25 * kJ3oJ2 * sinio * (3.0 + 5.0 * cosio) / (1.0 + cosio);
    else
        m_dXlcof = -0.25 * kJ3oJ2 * sinio * (3.0 + 5.0 * cosio) / kTemp4;
    m_dAycof = -0.5 * kJ3oJ2 * sinio;
    // The cube of 1 + eta cos M at epoch. PropagateInternal subtracts it, so delm is 0 at t = 0.
    const double delmotemp = 1.0 + m_dEta * std::cos(m_dMo);
    m_dDelmo = delmotemp * delmotemp * delmotemp;
    m_dSinmao = std::sin(m_dMo);
    m_dX7thm1 = 7.0 * cosio2 - 1.0;

    // Deep space from a period of 225 minutes.
    if (kTwoPi / m_dNo >= 225.0) {
        // The period 2 pi / no is in minutes. Deep space also forces the simple drag form.
        // InitDeepSpace reads m_dMdot, m_dArgpdot, m_dNodedot and m_dGsto, so it must run after
        // they are set.
        m_bDeepSpace = true;
        m_bSimple = true;
        InitDeepSpace(epoch, xpidot, eccsq);
    }

    // The higher-order drag coefficients are set only for near-Earth orbits with perigee at or
    // above 220 km. Otherwise they stay 0 and are never read.
    if (!m_bSimple) {
        const double cc1sq = m_dCc1 * m_dCc1;
        m_dD2 = 4.0 * m_dAo * tsi * cc1sq;
        const double temp = m_dD2 * tsi * m_dCc1 / 3.0;
        m_dD3 = (17.0 * m_dAo + sfour) * temp;
        m_dD4 = 0.5 * temp * m_dAo * tsi * (221.0 * m_dAo + 31.0 * sfour) * m_dCc1;
        m_dT3cof = m_dD2 + 2.0 * cc1sq;
        m_dT4cof = 0.25 * (3.0 * m_dD3 + m_dCc1 * (12.0 * m_dD2 + 10.0 * cc1sq));
        m_dT5cof =
            0.2 * (3.0 * m_dD4 + 12.0 * m_dCc1 * m_dD3 + 6.0 * m_dD2 * m_dD2 + 15.0 * cc1sq * (2.0 * m_dD2 + cc1sq));
    }

    // A first propagation at epoch must succeed.
    CEciState state;
    // PropagateInternal is called directly because Propagate refuses while m_bValid is false. Its
    // error, such as Decayed for a radius below the surface, becomes the set-up error.
    const ESgp4Error e = PropagateInternal(0.0, state);
    if (e != ESgp4Error::None) {
        m_eInitError = e;
        return e;
    }
    m_bValid = true;
    m_eInitError = ESgp4Error::None;
    return ESgp4Error::None;
}

void CSgp4::InitDeepSpace(double dEpoch1950, double xpidot, double eccsq)
{
    // c holds working values used only during set-up; everything propagation needs goes into m_ds.
    CDsCommon c{};
    CDeepSpace& d = m_ds;
    // --- Lunar and solar terms (at epoch).
    {
        const double zes = 0.01675, zel = 0.05490;
        const double c1ss = 2.9864797e-6, c1l = 4.7968065e-7;
        const double zsinis = 0.39785416, zcosis = 0.91744867;
        const double zcosgs = 0.1945905, zsings = -0.98088458;
        // tc 0 evaluates every lunar and solar angle at epoch.
        const double tc = 0.0;

        const double nm = m_dNo;
        c.em = m_dEcco;
        c.snodm = std::sin(m_dNodeo);
        c.cnodm = std::cos(m_dNodeo);
        c.sinomm = std::sin(m_dArgpo);
        c.cosomm = std::cos(m_dArgpo);
        c.sinim = std::sin(m_dInclo);
        c.cosim = std::cos(m_dInclo);
        c.emsq = c.em * c.em;
        const double betasq = 1.0 - c.emsq;
        c.rtemsq = std::sqrt(betasq);

        // day counts days from the fixed origin of the lunar and solar angle formulas that follow.
        c.day = dEpoch1950 + 18261.5 + tc / 1440.0;
        // These produce the inclination, node and argument terms (zcosil, zsinil, zsinhl, zcoshl,
        // zx) that the second pass of the loop below uses in place of the solar constants.
        const double xnodce = std::fmod(4.5236020 - 9.2422029e-4 * c.day, kTwoPi);
        const double stem = std::sin(xnodce);
        const double ctem = std::cos(xnodce);
        const double zcosil = 0.91375164 - 0.03568096 * ctem;
        const double zsinil = std::sqrt(1.0 - zcosil * zcosil);
        const double zsinhl = 0.089683511 * stem / zsinil;
        const double zcoshl = std::sqrt(1.0 - zsinhl * zsinhl);
        c.gam = 5.8351514 + 0.0019443680 * c.day;
        double zx = 0.39785416 * stem / zsinil;
        const double zy = zcoshl * ctem + 0.91744867 * zsinhl * stem;
        zx = std::atan2(zx, zy);
        zx = c.gam + zx - xnodce;
        const double zcosgl = std::cos(zx);
        const double zsingl = std::sin(zx);

        // The Sun first, then the Moon.
        double zcosg = zcosgs, zsing = zsings, zcosi = zcosis, zsini = zsinis;
        double zcosh = c.cnodm, zsinh = c.snodm, cc = c1ss;
        const double xnoi = 1.0 / nm;
        // The first pass fills c.sun from the fixed solar angles. Its end swaps in the lunar
        // angles and constant, so the second pass fills c.moon. Moving the swap would mix the two
        // bodies.
        for (int lsflg = 1; lsflg <= 2; ++lsflg) {
            CThirdBodyTerms& bt = lsflg == 1 ? c.sun : c.moon;
            // a1..a10 combine the body's angles with the satellite's node. a2, a4, a5 and a6 add
            // the satellite's inclination, and x1..x8 add its argument of perigee.
            const double a1 = zcosg * zcosh + zsing * zcosi * zsinh;
            const double a3 = -zsing * zcosh + zcosg * zcosi * zsinh;
            const double a7 = -zcosg * zsinh + zsing * zcosi * zcosh;
            const double a8 = zsing * zsini;
            const double a9 = zsing * zsinh + zcosg * zcosi * zcosh;
            const double a10 = zcosg * zsini;
            const double a2 = c.cosim * a7 + c.sinim * a8;
            const double a4 = c.cosim * a9 + c.sinim * a10;
            const double a5 = -c.sinim * a7 + c.cosim * a8;
            const double a6 = -c.sinim * a9 + c.cosim * a10;

            const double x1 = a1 * c.cosomm + a2 * c.sinomm;
            const double x2 = a3 * c.cosomm + a4 * c.sinomm;
            const double x3 = -a1 * c.sinomm + a2 * c.cosomm;
            const double x4 = -a3 * c.sinomm + a4 * c.cosomm;
            const double x5 = a5 * c.sinomm;
            const double x6 = a6 * c.sinomm;
            const double x7 = a5 * c.cosomm;
            const double x8 = a6 * c.cosomm;

            bt.z31 = 12.0 * x1 * x1 - 3.0 * x3 * x3;
            bt.z32 = 24.0 * x1 * x2 - 6.0 * x3 * x4;
            bt.z33 = 12.0 * x2 * x2 - 3.0 * x4 * x4;
            bt.z1 = 3.0 * (a1 * a1 + a2 * a2) + bt.z31 * c.emsq;
            bt.z2 = 6.0 * (a1 * a3 + a2 * a4) + bt.z32 * c.emsq;
            bt.z3 = 3.0 * (a3 * a3 + a4 * a4) + bt.z33 * c.emsq;
            bt.z11 = -6.0 * a1 * a5 + c.emsq * (-24.0 * x1 * x7 - 6.0 * x3 * x5);
            bt.z12 = -6.0 * (a1 * a6 + a3 * a5) + c.emsq * (-24.0 * (x2 * x7 + x1 * x8) - 6.0 * (x3 * x6 + x4 * x5));
            bt.z13 = -6.0 * a3 * a6 + c.emsq * (-24.0 * x2 * x8 - 6.0 * x4 * x6);
            bt.z21 = 6.0 * a2 * a5 + c.emsq * (24.0 * x1 * x5 - 6.0 * x3 * x7);
            bt.z22 = 6.0 * (a4 * a5 + a2 * a6) + c.emsq * (24.0 * (x2 * x5 + x1 * x6) - 6.0 * (x4 * x7 + x3 * x8));
            bt.z23 = 6.0 * a4 * a6 + c.emsq * (24.0 * x2 * x6 - 6.0 * x4 * x8);
            // The final z1..z3 are twice the first values plus (1 - e²) times z31..z33.
            bt.z1 = bt.z1 + bt.z1 + betasq * bt.z31;
            bt.z2 = bt.z2 + bt.z2 + betasq * bt.z32;
            bt.z3 = bt.z3 + bt.z3 + betasq * bt.z33;
            // s3 scales the body's constant by 1 / n, and s1, s2 and s4 follow from it with the
            // eccentricity.
            bt.s3 = cc * xnoi;
            bt.s2 = -0.5 * bt.s3 / c.rtemsq;
            bt.s4 = bt.s3 * c.rtemsq;
            bt.s1 = -15.0 * c.em * bt.s4;
            bt.s5 = x1 * x3 + x2 * x4;
            bt.s6 = x2 * x3 + x1 * x4;
            bt.s7 = x2 * x4 - x1 * x3;

            if (lsflg == 1) {
                zcosg = zcosgl;
                zsing = zsingl;
                zcosi = zcosil;
                zsini = zsinil;
                zcosh = zcoshl * c.cnodm + zsinhl * c.snodm;
                zsinh = c.snodm * zcoshl - c.cnodm * zsinhl;
                cc = c1l;
            }
        }
        // Solar and lunar long-period coefficients.
        d.sun = PeriodicCoefficients(c.sun, c.emsq, zes);
        d.sun.zm0 = std::fmod(6.2565837 + 0.017201977 * c.day, kTwoPi);
        d.moon = PeriodicCoefficients(c.moon, c.emsq, zel);
        d.moon.zm0 = std::fmod(4.7199672 + 0.22997150 * c.day - c.gam, kTwoPi);
    }

    // --- Secular rates and resonance coefficients.
    const double q22 = 1.7891679e-6, q31 = 2.1460748e-6, q33 = 2.2123015e-7;
    const double root22 = 1.7891679e-6, root44 = 7.3636953e-9, root54 = 2.1765803e-9;
    const double root32 = 3.7393792e-7, root52 = 1.1428639e-7;
    const double znl = 1.5835218e-4, zns = 1.19459e-5;
    const double nm = m_dNo;
    double em = c.em;
    double emsq = c.emsq;
    const double inclm = m_dInclo;

    // nIrez 0 means no resonance, 1 the synchronous case and 2 the 12-hour case. They are chosen
    // from disjoint mean-motion bands in radians per minute, and the 12-hour case also needs e of
    // at least 0.5.
    d.nIrez = 0;
    if (nm < 0.0052359877 && nm > 0.0034906585) d.nIrez = 1;
    if (nm >= 8.26e-3 && nm <= 9.24e-3 && em >= 0.5) d.nIrez = 2;

    // Solar terms.
    const CLunisolarSums sun = SecularRates(c.sun, zns, emsq);
    double shs = sun.h;
    // For inclinations within 5.2359877e-2 rad of 0 or pi the solar node term is zeroed. It is
    // divided by sin i only when sin i is non-zero.
    if (inclm < 5.2359877e-2 || inclm > kPi - 5.2359877e-2) shs = 0.0;
    if (c.sinim != 0.0) shs = shs / c.sinim;
    const double sgs = sun.gh - c.cosim * shs;
    // Lunar terms.
    const CLunisolarSums moon = SecularRates(c.moon, znl, emsq);
    d.dedt = sun.e + moon.e;
    d.didt = sun.i + moon.i;
    d.dmdt = sun.l + moon.l;
    double shll = moon.h;
    if (inclm < 5.2359877e-2 || inclm > kPi - 5.2359877e-2) shll = 0.0;
    d.domdt = sgs + moon.gh;
    d.dnodt = shs;
    // The lunar node and perigee terms are added only when sin i is non-zero, so an exactly
    // equatorial orbit keeps the solar node rate, already zeroed above.
    if (c.sinim != 0.0) {
        d.domdt = d.domdt - c.cosim / c.sinim * shll;
        d.dnodt = d.dnodt + shll / c.sinim;
    }

    // Non-resonant orbits stop here. No step tables are built, and DeepSecular returns after the
    // linear drifts.
    if (d.nIrez == 0) return;
    const double theta = std::fmod(m_dGsto, kTwoPi);
    // aonv is (n / kXke)^(2/3), the reciprocal of the semi-major axis in Earth radii.
    const double aonv = std::pow(nm / kXke, kX2o3);
    const double cosim = c.cosim, sinim = c.sinim;

    if (d.nIrez == 2) {
        // Geopotential resonance of 12-hour orbits.
        const double cosisq = cosim * cosim;
        em = m_dEcco;
        emsq = eccsq;
        const double eoc = em * emsq;
        const double g201 = -0.306 - (em - 0.64) * 0.440;
        double g211, g310, g322, g410, g422, g520, g521, g532, g533;
        // The fitted g coefficients switch polynomial at eccentricities 0.65, 0.715 and 0.7.
        if (em <= 0.65) {
            g211 = 3.616 - 13.2470 * em + 16.2900 * emsq;
            g310 = -19.302 + 117.3900 * em - 228.4190 * emsq + 156.5910 * eoc;
            g322 = -18.9068 + 109.7927 * em - 214.6334 * emsq + 146.5816 * eoc;
            g410 = -41.122 + 242.6940 * em - 471.0940 * emsq + 313.9530 * eoc;
            g422 = -146.407 + 841.8800 * em - 1629.014 * emsq + 1083.4350 * eoc;
            g520 = -532.114 + 3017.977 * em - 5740.032 * emsq + 3708.2760 * eoc;
        } else {
            g211 = -72.099 + 331.819 * em - 508.738 * emsq + 266.724 * eoc;
            g310 = -346.844 + 1582.851 * em - 2415.925 * emsq + 1246.113 * eoc;
            g322 = -342.585 + 1554.908 * em - 2366.899 * emsq + 1215.972 * eoc;
            g410 = -1052.797 + 4758.686 * em - 7193.992 * emsq + 3651.957 * eoc;
            g422 = -3581.690 + 16178.110 * em - 24462.770 * emsq + 12422.520 * eoc;
            if (em > 0.715)
                g520 = -5149.66 + 29936.92 * em - 54087.36 * emsq + 31324.56 * eoc;
            else
                g520 = 1464.74 - 4664.75 * em + 3763.64 * emsq;
        }
        if (em < 0.7) {
            g533 = -919.22770 + 4988.6100 * em - 9064.7700 * emsq + 5542.21 * eoc;
            g521 = -822.71072 + 4568.6173 * em - 8491.4146 * emsq + 5337.524 * eoc;
            g532 = -853.66600 + 4690.2500 * em - 8624.7700 * emsq + 5341.4 * eoc;
        } else {
            g533 = -37995.780 + 161616.52 * em - 229838.20 * emsq + 109377.94 * eoc;
            g521 = -51752.104 + 218913.95 * em - 309468.16 * emsq + 146349.42 * eoc;
            g532 = -40023.880 + 170470.89 * em - 242699.48 * emsq + 115605.82 * eoc;
        }
        const double sini2 = sinim * sinim;
        const double f220 = 0.75 * (1.0 + 2.0 * cosim + cosisq);
        const double f221 = 1.5 * sini2;
        const double f321 = 1.875 * sinim * (1.0 - 2.0 * cosim - 3.0 * cosisq);
        const double f322 = -1.875 * sinim * (1.0 + 2.0 * cosim - 3.0 * cosisq);
        const double f441 = 35.0 * sini2 * f220;
        const double f442 = 39.3750 * sini2 * sini2;
        const double f522 =
            9.84375 * sinim *
            (sini2 * (1.0 - 2.0 * cosim - 5.0 * cosisq) + 0.33333333 * (-2.0 + 4.0 * cosim + 6.0 * cosisq));
        const double f523 = sinim * (4.92187512 * sini2 * (-2.0 - 4.0 * cosim + 10.0 * cosisq) +
                                     6.56250012 * (1.0 + 2.0 * cosim - 3.0 * cosisq));
        const double f542 = 29.53125 * sinim * (2.0 - 8.0 * cosim + cosisq * (-12.0 + 8.0 * cosim + 10.0 * cosisq));
        const double f543 = 29.53125 * sinim * (-2.0 - 8.0 * cosim + cosisq * (12.0 + 8.0 * cosim - 10.0 * cosisq));
        const double xno2 = nm * nm;
        const double ainv2 = aonv * aonv;
        // temp1 gains one factor of aonv per degree: 3 n² a^-2, then a^-3, a^-4 and a^-5 for the
        // degree 2, 3, 4 and 5 terms.
        double temp1 = 3.0 * xno2 * ainv2;
        double temp = temp1 * root22;
        d.d2201 = temp * f220 * g201;
        d.d2211 = temp * f221 * g211;
        temp1 = temp1 * aonv;
        temp = temp1 * root32;
        d.d3210 = temp * f321 * g310;
        d.d3222 = temp * f322 * g322;
        temp1 = temp1 * aonv;
        temp = 2.0 * temp1 * root44;
        d.d4410 = temp * f441 * g410;
        d.d4422 = temp * f442 * g422;
        temp1 = temp1 * aonv;
        temp = temp1 * root52;
        d.d5220 = temp * f522 * g520;
        d.d5232 = temp * f523 * g532;
        temp = 2.0 * temp1 * root54;
        d.d5421 = temp * f542 * g521;
        d.d5433 = temp * f543 * g533;
        // The resonance angle at epoch is M + 2 node - 2 theta. xfact is its rate minus the mean
        // motion, so the rate of xli is xni + xfact. DeepSecular undoes the same combination.
        d.xlamo = std::fmod(m_dMo + m_dNodeo + m_dNodeo - theta - theta, kTwoPi);
        d.xfact = m_dMdot + d.dmdt + 2.0 * (m_dNodedot + d.dnodt - kRptim) - m_dNo;
    } else {
        // Synchronous resonance.
        const double g200 = 1.0 + emsq * (-2.5 + 0.8125 * emsq);
        const double g310 = 1.0 + 2.0 * emsq;
        const double g300 = 1.0 + emsq * (-6.0 + 6.60937 * emsq);
        const double f220 = 0.75 * (1.0 + cosim) * (1.0 + cosim);
        const double f311 = 0.9375 * sinim * sinim * (1.0 + 3.0 * cosim) - 0.75 * (1.0 + cosim);
        double f330 = 1.0 + cosim;
        f330 = 1.875 * f330 * f330 * f330;
        d.del1 = 3.0 * nm * nm * aonv * aonv;
        d.del2 = 2.0 * d.del1 * f220 * g200 * q22;
        d.del3 = 3.0 * d.del1 * f330 * g300 * q33 * aonv;
        // del1 is overwritten last because del2 and del3 are built from its common factor 3 n²
        // a^-2.
        d.del1 = d.del1 * f311 * g310 * q31 * aonv;
        // The synchronous angle is M + node + perigee - theta, with the matching rate offset.
        d.xlamo = std::fmod(m_dMo + m_dNodeo + m_dArgpo - theta, kTwoPi);
        d.xfact = m_dMdot + xpidot - kRptim + d.dmdt + d.domdt + d.dnodt - m_dNo;
    }

    // The integrator's states, with their rates, at every step of 720
    // minutes up to 60 days either side of epoch: a propagation there reads
    // them instead of integrating from epoch.
    for (const double delt : {720.0, -720.0}) {
        // Each table has kResonanceSteps + 1 entries, and entry k is the state after k steps with
        // its rates evaluated there. The update uses the same formulas as DeepSecular's loop,
        // 259200 being 720²/2, so reading an entry matches integrating up to it.
        std::vector<CResonanceStep>& aSteps = delt > 0.0 ? d.aStepsFwd : d.aStepsBwd;
        aSteps.resize(kResonanceSteps + 1);
        CResonanceStep r{d.xlamo, m_dNo, 0.0, 0.0, 0.0};
        for (int k = 0; k <= kResonanceSteps; ++k) {
            // Rates are evaluated before storing, so each entry carries the rates for its own
            // state and time.
            ResonanceRates(r.xli, r.xni, delt * k, r.xndt, r.xldot, r.xnddt);
            aSteps[static_cast<size_t>(k)] = r;
            r.xli = r.xli + r.xldot * delt + r.xndt * 259200.0;
            r.xni = r.xni + r.xndt * delt + r.xnddt * 259200.0;
        }
    }
}

// ---------------------------------------------------------------------------
// Propagation.

void CSgp4::ResonanceRates(double xli, double xni, double atime, double& xndt, double& xldot,
                           double& xnddt) const noexcept
{
    // Gives the rate of mean motion xndt, the rate of the resonance angle xldot = xni + xfact, and
    // xnddt, the derivative of xndt with respect to xli times xldot.
    const CDeepSpace& d = m_ds;
    // The resonance terms are sines and cosines of sums of multiples of
    // xli and xomi and fixed phases: built from one sine and cosine of
    // each with the angle-sum formulas.
    double sl, cl;
    ::sincos(xli, &sl, &cl);
    // Synchronous case: sines of l - phase, 2l - phase and 3l - phase, from sin(a - p) = sin a cos
    // p - cos a sin p.
    if (d.nIrez != 2) {
        const double s2l = 2.0 * sl * cl, c2l = cl * cl - sl * sl;
        const double s3l = s2l * cl + c2l * sl, c3l = c2l * cl - s2l * sl;
        const CPhase& p2 = kPhases[0];
        const CPhase& p4 = kPhases[1];
        const CPhase& p6 = kPhases[2];
        xndt =
            d.del1 * (sl * p2.c - cl * p2.s) + d.del2 * (s2l * p4.c - c2l * p4.s) + d.del3 * (s3l * p6.c - c3l * p6.s);
        xldot = xni + d.xfact;
        xnddt = d.del1 * (cl * p2.c + sl * p2.s) + 2.0 * d.del2 * (c2l * p4.c + s2l * p4.s) +
                3.0 * d.del3 * (c3l * p6.c + s3l * p6.s);
        // The chain rule: the derivative with respect to xli times the angle's rate.
        xnddt = xnddt * xldot;
    } else {
        // The argument of perigee is advanced secularly to atime, so the 12-hour terms depend on
        // step time as well as on xli.
        const double xomi = m_dArgpo + m_dArgpdot * atime;
        double so, co;
        ::sincos(xomi, &so, &co);
        const double s2o = 2.0 * so * co, c2o = co * co - so * so;
        const double s2l = 2.0 * sl * cl, c2l = cl * cl - sl * sl;
        // sin and cos of (a + b - phase) from those of a and b.
        auto term = [](double sa, double ca, double sb, double cb, const CPhase& p, double& sn, double& cs) {
            const double s = sa * cb + ca * sb, c = ca * cb - sa * sb;
            sn = s * p.c - c * p.s;
            cs = c * p.c + s * p.s;
        };
        double s1, c1, s2, c2, s3, c3, s4, c4, s5, c5, s6, c6, s7, c7, s8, c8, s9, c9, s10, c10;
        const CPhase& g22 = kPhases[3];
        const CPhase& g32 = kPhases[4];
        const CPhase& g44 = kPhases[5];
        const CPhase& g52 = kPhases[6];
        const CPhase& g54 = kPhases[7];
        term(s2o, c2o, sl, cl, g22, s1, c1);    // 2 omi + li - g22
        term(0.0, 1.0, sl, cl, g22, s2, c2);    // li - g22
        term(so, co, sl, cl, g32, s3, c3);      // omi + li - g32
        term(-so, co, sl, cl, g32, s4, c4);     // -omi + li - g32
        term(s2o, c2o, s2l, c2l, g44, s5, c5);  // 2 omi + 2 li - g44
        term(0.0, 1.0, s2l, c2l, g44, s6, c6);  // 2 li - g44
        term(so, co, sl, cl, g52, s7, c7);      // omi + li - g52
        term(-so, co, sl, cl, g52, s8, c8);     // -omi + li - g52
        term(so, co, s2l, c2l, g54, s9, c9);    // omi + 2 li - g54
        term(-so, co, s2l, c2l, g54, s10, c10); // -omi + 2 li - g54
        xndt = d.d2201 * s1 + d.d2211 * s2 + d.d3210 * s3 + d.d3222 * s4 + d.d4410 * s5 + d.d4422 * s6 + d.d5220 * s7 +
               d.d5232 * s8 + d.d5421 * s9 + d.d5433 * s10;
        xldot = xni + d.xfact;
        // Terms whose angle holds 2 li are doubled when differentiated with respect to li; those
        // with a single li are not.
        xnddt = d.d2201 * c1 + d.d2211 * c2 + d.d3210 * c3 + d.d3222 * c4 + d.d5220 * c7 + d.d5232 * c8 +
                2.0 * (d.d4410 * c5 + d.d4422 * c6 + d.d5421 * c9 + d.d5433 * c10);
        xnddt = xnddt * xldot;
    }
}

void CSgp4::DeepSecular(double t, double& em, double& argpm, double& inclm, double& mm, double& nodem,
                        double& nm) const noexcept
{
    const CDeepSpace& d = m_ds;
    // These linear drifts apply to every deep-space orbit. Without resonance, nm keeps the value
    // the caller passed in.
    em += d.dedt * t;
    inclm += d.didt * t;
    argpm += d.domdt * t;
    nodem += d.dnodt * t;
    mm += d.dmdt * t;
    if (d.nIrez == 0) return;

    const double stepp = 720.0, stepn = -720.0, step2 = 259200.0;
    // The Greenwich angle at t: the epoch angle plus Earth's rotation in radians per minute.
    const double theta = Fmod2Pi(m_dGsto + t * kRptim);

    // Euler-Maclaurin integration of the resonance terms in steps of 720
    // minutes from epoch. The stored steps stand for the first ones, so the
    // result depends on t alone and is the same as integrating from epoch.
    const double delt = t > 0.0 ? stepp : stepn;
    const std::vector<CResonanceStep>& aSteps = t > 0.0 ? d.aStepsFwd : d.aStepsBwd;
    const size_t nSteps = static_cast<size_t>(std::fabs(t) / stepp); // the loop's count, or one more
    // Example: t = 2000 takes the forward table with nSteps 2, starts k at 1 and raises it to 2
    // because 2000 - 720 is still 720 or more. atime is then 1440, the loop below does not run,
    // and ft is 560. t = 720 ends at k 1 with ft 0. Beyond the table, k stops at its last entry
    // and the loop integrates the rest.
    size_t k = std::min(nSteps > 0 ? nSteps - 1 : 0, aSteps.size() - 1);
    while (k + 1 < aSteps.size() && std::fabs(t - delt * static_cast<double>(k)) >= stepp)
        ++k;
    double atime = delt * static_cast<double>(k);
    double xli = aSteps[k].xli, xni = aSteps[k].xni;
    double xndt = aSteps[k].xndt, xldot = aSteps[k].xldot, xnddt = aSteps[k].xnddt;
    while (std::fabs(t - atime) >= stepp) {
        xli = xli + xldot * delt + xndt * step2;
        xni = xni + xndt * delt + xnddt * step2;
        atime = atime + delt;
        ResonanceRates(xli, xni, atime, xndt, xldot, xnddt);
    }
    const double ft = t - atime;
    // A second-order Taylor step over the remaining ft minutes.
    nm = xni + xndt * ft + xnddt * ft * ft * 0.5;
    const double xl = xli + xldot * ft + xndt * ft * ft * 0.5;
    // The mean anomaly is recovered by undoing the resonance angle set in InitDeepSpace: M + 2
    // node - 2 theta for the 12-hour case, M + node + perigee - theta for the synchronous one.
    if (d.nIrez != 1)
        mm = xl - 2.0 * nodem + 2.0 * theta;
    else
        mm = xl - nodem - argpm + theta;
}

void CSgp4::DeepPeriodic(double t, double& ep, double& inclp, double& nodep, double& argpp, double& mp, double& sinip,
                         double& cosip) const noexcept
{
    const CDeepSpace& d = m_ds;
    const double zns = 1.19459e-5, zes = 0.01675, znl = 1.5835218e-4, zel = 0.05490;

    // The Sun's and the Moon's long-period terms at t are summed.
    const CLunisolarSums sun = LongPeriodics(d.sun, zns, zes, t);
    const CLunisolarSums moon = LongPeriodics(d.moon, znl, zel, t);
    const double pe = sun.e + moon.e;
    const double pinc = sun.i + moon.i;
    const double pl = sun.l + moon.l;
    double pgh = sun.gh + moon.gh;
    double ph = sun.h + moon.h;

    inclp = inclp + pinc;
    ep = ep + pe;
    ::sincos(inclp, &sinip, &cosip);

    // At 0.2 rad or more, the node and perigee corrections divide by sin i directly. Below that,
    // the node is carried through sin i sin node and sin i cos node, which need no division.
    if (inclp >= 0.2) {
        // Periodics applied directly.
        ph = ph / sinip;
        pgh = pgh - cosip * ph;
        argpp = argpp + pgh;
        nodep = nodep + ph;
        mp = mp + pl;
    } else {
        // Lyddane's modification for low inclinations.
        double sinop, cosop;
        ::sincos(nodep, &sinop, &cosop);
        double alfdp = sinip * sinop;
        double betdp = sinip * cosop;
        const double dalf = ph * cosop + pinc * cosip * sinop;
        const double dbet = -ph * sinop + pinc * cosip * cosop;
        alfdp = alfdp + dalf;
        betdp = betdp + dbet;
        // nodep is reduced so it lies within one turn of atan2's result before the comparison.
        nodep = Fmod2Pi(nodep);
        double xls = mp + argpp + cosip * nodep;
        const double dls = pl + pgh - pinc * nodep * sinip;
        xls = xls + dls;
        const double xnoh = nodep;
        nodep = std::atan2(alfdp, betdp);
        // atan2 returns (-pi, pi], and a jump of more than pi from the old node is undone by 2 pi.
        // Example: old 6.2 and new -0.05 give 6.233.
        if (std::fabs(xnoh - nodep) > kPi) {
            if (nodep < xnoh)
                nodep += kTwoPi;
            else
                nodep -= kTwoPi;
        }
        mp = mp + pl;
        // The argument of perigee is recovered from the corrected total longitude xls.
        argpp = xls - mp - cosip * nodep;
    }
}

ESgp4Error CSgp4::Propagate(double dMinutes, CEciState& state) const noexcept
{
    // Non-finite times are refused as BadElements before any arithmetic.
    if (!m_bValid) return ESgp4Error::NotInitialised;
    if (!std::isfinite(dMinutes)) return ESgp4Error::BadElements;
    return PropagateInternal(dMinutes, state);
}

ESgp4Error CSgp4::PropagateInternal(double t, CEciState& state) const noexcept
{
    const double vkmpersec = kEarthRadiusKm * kXke / 60.0;

    // Secular gravity and atmospheric drag.
    const double xmdf = m_dMo + m_dMdot * t;
    const double argpdf = m_dArgpo + m_dArgpdot * t;
    const double nodedf = m_dNodeo + m_dNodedot * t;
    double argpm = argpdf;
    double mm = xmdf;
    const double t2 = t * t;
    double nodem = nodedf + m_dNodecf * t2;
    // The semi-major axis below is the epoch value times tempa squared. tempe is subtracted from
    // the eccentricity, and templ, times m_dNo, is added to the mean anomaly.
    double tempa = 1.0 - m_dCc1 * t;
    double tempe = m_dBstar * m_dCc4 * t;
    double templ = m_dT2cof * t2;

    // In the full near-Earth form, drag also shifts mean anomaly against the argument of perigee
    // and adds the t3..t5 terms.
    if (!m_bSimple) {
        const double delomg = m_dOmgcof * t;
        const double delmtemp = 1.0 + m_dEta * std::cos(xmdf);
        const double delm = m_dXmcof * (delmtemp * delmtemp * delmtemp - m_dDelmo);
        const double temp = delomg + delm;
        mm = xmdf + temp;
        argpm = argpdf - temp;
        const double t3 = t2 * t;
        const double t4 = t3 * t;
        tempa = tempa - m_dD2 * t2 - m_dD3 * t3 - m_dD4 * t4;
        tempe = tempe + m_dBstar * m_dCc5 * (std::sin(mm) - m_dSinmao);
        templ = templ + m_dT3cof * t3 + t4 * (m_dT4cof + t * m_dT5cof);
    }

    double nm = m_dNo;
    double em = m_dEcco;
    double inclm = m_dInclo;
    double am;
    if (m_bDeepSpace) {
        DeepSecular(t, em, argpm, inclm, mm, nodem, nm);
        if (nm <= 0.0) return ESgp4Error::MeanMotion;
        // Resonant orbits take the semi-major axis from the integrated mean motion, a = (kXke /
        // n)^(2/3); the others use the epoch value.
        am = (m_ds.nIrez == 0 ? m_dAoPow : std::cbrt((kXke / nm) * (kXke / nm))) * tempa * tempa;
    } else {
        am = m_dAoPow * tempa * tempa;
    }
    // Mean motion follows from the semi-major axis: n = kXke / a^(3/2).
    nm = kXke / (am * std::sqrt(am));
    em = em - tempe;

    // An eccentricity of 1 or more, one below -0.001, or a non-positive axis is an error. Values
    // between -0.001 and 1e-6 are raised to 1e-6 after this test.
    if (em >= 1.0 || em < -0.001 || !(am > 0.0)) return ESgp4Error::MeanEccentricity;
    if (em < 1.0e-6) em = 1.0e-6;
    mm = mm + m_dNo * templ;
    // The angles are reduced and the mean anomaly is recovered from the reduced total longitude,
    // so the three stay consistent.
    double xlm = mm + argpm + nodem;
    nodem = Fmod2Pi(nodem);
    argpm = Fmod2Pi(argpm);
    xlm = Fmod2Pi(xlm);
    mm = Fmod2Pi(xlm - argpm - nodem);

    // Lunar-solar periodics.
    double ep = em;
    double xincp = inclm;
    double argpp = argpm;
    double nodep = nodem;
    double mp = mm;
    double sinip, cosip;
    double aycof = m_dAycof, xlcof = m_dXlcof;
    double con41 = m_dCon41, x1mth2 = m_dX1mth2, x7thm1 = m_dX7thm1;
    if (m_bDeepSpace) {
        DeepPeriodic(t, ep, xincp, nodep, argpp, mp, sinip, cosip);
        // A negative inclination after the periodics is flipped, with the node turned by pi and
        // the perigee by -pi.
        if (xincp < 0.0) {
            xincp = -xincp;
            sinip = -sinip;
            nodep = nodep + kPi;
            argpp = argpp - kPi;
        }
        if (ep < 0.0 || ep > 1.0) return ESgp4Error::PerturbedEccentricity;
        // These inclination factors are recomputed from the perturbed inclination; near-Earth
        // orbits keep the epoch ones.
        aycof = -0.5 * kJ3oJ2 * sinip;
        if (std::fabs(cosip + 1.0) > 1.5e-12)
            xlcof = -0.25 * kJ3oJ2 * sinip * (3.0 + 5.0 * cosip) / (1.0 + cosip);
        else
            xlcof = -0.25 * kJ3oJ2 * sinip * (3.0 + 5.0 * cosip) / kTemp4;
        const double cosisq = cosip * cosip;
        con41 = 3.0 * cosisq - 1.0;
        x1mth2 = 1.0 - cosisq;
        x7thm1 = 7.0 * cosisq - 1.0;
    } else {
        sinip = m_dSinio;
        cosip = m_dCosio;
    }

    // Long-period periodics.
    double sinargpp, cosargpp;
    ::sincos(argpp, &sinargpp, &cosargpp);
    // axnl and aynl are the eccentricity vector's components along and across the line of nodes,
    // with aynl including the J3 term. xl is the mean longitude plus its J3 correction.
    const double axnl = ep * cosargpp;
    double temp = 1.0 / (am * (1.0 - ep * ep));
    const double aynl = ep * sinargpp + temp * aycof;
    const double xl = mp + argpp + nodep + temp * xlcof * axnl;

    // Kepler's equation.
    const double u = Fmod2Pi(xl - nodep);
    // Starts from the mean value u and stops when a correction falls below 1e-12 or after 10
    // corrections.
    double eo1 = u;
    // tem5 starts large so the loop runs at least once.
    double tem5 = 9999.9;
    double sineo1 = 0.0, coseo1 = 0.0;
    for (int ktr = 1; std::fabs(tem5) >= 1.0e-12 && ktr <= 10; ++ktr) {
        ::sincos(eo1, &sineo1, &coseo1);
        tem5 = KeplerStep(u, axnl, aynl, eo1, sineo1, coseo1);
        eo1 = eo1 + tem5;
    }

    // Short-period preliminaries.
    const double ecose = axnl * coseo1 + aynl * sineo1;
    const double esine = axnl * sineo1 - aynl * coseo1;
    const double el2 = axnl * axnl + aynl * aynl;
    const double pl = am * (1.0 - el2);
    // A negative semi-latus rectum is reported before its square root is taken.
    if (pl < 0.0) return ESgp4Error::SemiLatusRectum;
    const double rl = am * (1.0 - ecose);
    const double rdotl = std::sqrt(am) * esine / rl;
    const double rvdotl = std::sqrt(pl) / rl;
    const double betal = std::sqrt(1.0 - el2);
    temp = esine / (1.0 + betal);
    const double sinu = am / rl * (sineo1 - aynl - axnl * temp);
    const double cosu = am / rl * (coseo1 - axnl + aynl * temp);
    double su = std::atan2(sinu, cosu);
    // sin 2u and cos 2u come from the uncorrected argument of latitude, and every short-period
    // term uses them.
    const double sin2u = (cosu + cosu) * sinu;
    const double cos2u = 1.0 - 2.0 * sinu * sinu;
    temp = 1.0 / pl;
    const double temp1 = 0.5 * kJ2 * temp;
    const double temp2 = temp1 * temp;

    // Short-period periodics.
    const double mrt = rl * (1.0 - 1.5 * temp2 * betal * con41) + 0.5 * temp1 * x1mth2 * cos2u;
    su = su - 0.25 * temp2 * x7thm1 * sin2u;
    const double xnode = nodep + 1.5 * temp2 * cosip * sin2u;
    const double xinc = xincp + 1.5 * temp2 * cosip * sinip * cos2u;
    // The velocity terms are divided by kXke here and multiplied by vkmpersec (R kXke / 60) below,
    // which gives km/s.
    const double mvt = rdotl - nm * temp1 * x1mth2 * sin2u / kXke;
    const double rvdot = rvdotl + nm * temp1 * (x1mth2 * cos2u + 1.5 * con41) / kXke;

    // Orientation vectors.
    double sinsu, cossu, snod, cnod, sini, cosi;
    ::sincos(su, &sinsu, &cossu);
    ::sincos(xnode, &snod, &cnod);
    ::sincos(xinc, &sini, &cosi);
    // u is the unit vector toward the satellite, and v the unit vector perpendicular to it in the
    // orbital plane, built from node, inclination and argument of latitude.
    const double xmx = -snod * cosi;
    const double xmy = cnod * cosi;
    const double ux = xmx * sinsu + cnod * cossu;
    const double uy = xmy * sinsu + snod * cossu;
    const double uz = sini * sinsu;
    const double vx = xmx * cossu - cnod * sinsu;
    const double vy = xmy * cossu - snod * sinsu;
    const double vz = sini * cossu;

    const double mr = mrt * kEarthRadiusKm;
    state.dPosKm[0] = mr * ux;
    state.dPosKm[1] = mr * uy;
    state.dPosKm[2] = mr * uz;
    state.dVelKmPerS[0] = (mvt * ux + rvdot * vx) * vkmpersec;
    state.dVelKmPerS[1] = (mvt * uy + rvdot * vy) * vkmpersec;
    state.dVelKmPerS[2] = (mvt * uz + rvdot * vz) * vkmpersec;

    // Summing the six values catches a NaN or infinity in any one of them.
    if (!std::isfinite(state.dPosKm[0] + state.dPosKm[1] + state.dPosKm[2] + state.dVelKmPerS[0] + state.dVelKmPerS[1] +
                       state.dVelKmPerS[2]))
        return ESgp4Error::BadElements;
    // The state is already written when Decayed is returned for a radius below one Earth radius.
    if (mrt < 1.0) return ESgp4Error::Decayed;
    return ESgp4Error::None;
}

} // namespace orbit
