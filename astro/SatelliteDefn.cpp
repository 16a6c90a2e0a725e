/*
 * Turns the text fields of one orbital element set into numbers, checks the EPOCH text, and builds
 * an SGP4 propagator from them. Every later query (position, sub-point, next acquisition of
 * signal, footprint ring, ground track) propagates in minutes from the propagator's epoch Julian
 * date. Initialise must succeed before these queries return anything. Each query keeps its own
 * cache inside the object, keyed on its inputs. Copy takes the texts and numbers but drops the
 * propagator, so Initialise has to run again after it.
 */
#include "astro/SatelliteDefn.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <mutex>

#include "astro/SatelliteDefnList.h"
#include "core/CivilDate.h"
#include "core/GeoMath.h"
#include "platform/orbit/Coordinates.h"

namespace {

using geo::kDegToRad;
using geo::kRadToDeg;
// Earth radius in metres, used only by the footprint radius geometry.
constexpr double kEarthRadiusM = 6378135.0;

// Where the leading number of a text starts, as the C library's
// text-to-number functions read it: after blanks and a plus sign.
const char* NumberStart(std::string_view s)
{
    // std::from_chars accepts neither leading blanks nor a plus sign, so both are skipped here
    // before the number is parsed.
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r'))
        ++i;
    if (i < s.size() && s[i] == '+') ++i;
    return s.data() + i;
}

// The leading number of a text, read without the locale; 0 when there is none.
double LeadingDouble(std::string_view s)
{
    double d = 0.0;
    auto r = std::from_chars(NumberStart(s), s.data() + s.size(), d);
    // No digits, an out-of-range value, or a parsed "inf" or "nan" all give 0, the same as an
    // absent field.
    if (r.ec != std::errc() || !std::isfinite(d)) return 0.0;
    return d;
}

int LeadingInt(std::string_view s)
{
    long n = 0;
    auto r = std::from_chars(NumberStart(s), s.data() + s.size(), n);
    if (r.ec != std::errc()) return 0;
    // An overflowing text fails in from_chars and gives 0; the clamp matters only where long is
    // wider than 32 bits, for example "99999999999" becomes INT32_MAX.
    return static_cast<int>(std::clamp<long>(n, INT32_MIN, INT32_MAX));
}

// A fixed-width field of decimal digits; false when any character is not one.
bool Digits(std::string_view s, size_t nFirst, size_t nCount, int& n)
{
    // Only the size is checked up front; on a false return, n may already hold some of the digits.
    if (s.size() < nFirst + nCount) return false;
    n = 0;
    for (size_t i = nFirst; i < nFirst + nCount; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        n = n * 10 + (s[i] - '0');
    }
    return true;
}

// Truncates a double to a whole number of seconds, as the searches step.
int64_t WholeSeconds(double d)
{
    // Truncates toward zero: 5.9 gives 5 and -5.9 gives -5.
    return static_cast<int64_t>(d);
}

// Distance of the AOS search's next step from the elevation (radians).
int64_t AosStep(double dElevationRad)
{
    // The step is 900 times the squared elevation in radians: -0.5 rad gives 225 s, and -0.05 rad
    // gives 2 s, which the callers raise to 6 s.
    return WholeSeconds(std::fabs(dElevationRad * dElevationRad) * 900.0000000000001);
}

} // namespace

CSatelliteDefn::CSatelliteDefn() = default;
CSatelliteDefn::~CSatelliteDefn() = default;

bool CSatelliteDefn::Initialise()
{
    // Validity and the orbit are cleared first, so any failed return below leaves the object
    // invalid and without a propagator.
    m_bValid = false;
    m_pOrbit.reset();
    m_dEpochJd = 0.0;
    if (m_strNoradCatId.empty()) return false;

    // A field that does not start with a number becomes 0; a zero mean motion is then rejected
    // below.
    m_dMeanMotion = LeadingDouble(m_strMeanMotion);
    m_dEccentricity = LeadingDouble(m_strEccentricity);
    m_dInclination = LeadingDouble(m_strInclination);
    m_dRaOfAscNode = LeadingDouble(m_strRaOfAscNode);
    m_dArgOfPericenter = LeadingDouble(m_strArgOfPericenter);
    m_dMeanAnomaly = LeadingDouble(m_strMeanAnomaly);
    m_dBstar = LeadingDouble(m_strBstar);
    m_dMeanMotionDot = LeadingDouble(m_strMeanMotionDot);
    m_dMeanMotionDdot = LeadingDouble(m_strMeanMotionDdot);
    m_nEphemerisType = LeadingInt(m_strEphemerisType);
    m_nNoradCatId = LeadingInt(m_strNoradCatId);
    m_nElementSetNo = LeadingInt(m_strElementSetNo);
    m_nRevAtEpoch = LeadingInt(m_strRevAtEpoch);

    // EPOCH: yyyy-mm-ddThh:mm:ss.fraction
    const std::string& e = m_strEpoch;
    // Twenty characters reach the '.', so 25 means at least five characters of fraction; only the
    // digit positions are checked, not the separators between them.
    if (e.size() < 25) return false;
    int nYear, nMonth, nDay, nHour, nMinute, nSecond;
    if (!Digits(e, 0, 4, nYear) || !Digits(e, 5, 2, nMonth) || !Digits(e, 8, 2, nDay) || !Digits(e, 11, 2, nHour) ||
        !Digits(e, 14, 2, nMinute) || !Digits(e, 17, 2, nSecond))
        return false;
    // A seconds value of 60 is allowed for a leap second; the digit fields are never negative, so
    // only the upper limits are tested.
    if (nMonth < 1 || nMonth > 12 || nDay < 1 || nDay > civil::DaysInMonth(nYear, nMonth) || nHour > 23 ||
        nMinute > 59 || nSecond > 60)
        return false;
    // The fraction of a second is a decimal fraction, whatever its number of
    // digits: ".12345" is 0.12345 s.
    double dFraction = 0.0;
    {
        // "…:05.123456" yields "0.123456" and so 0.123456 s; collection stops at the first
        // non-digit, and with no digits the fraction stays 0.
        std::string strFraction = "0.";
        for (size_t i = 20; i < e.size() && e[i] >= '0' && e[i] <= '9'; ++i)
            strFraction += e[i];
        if (strFraction.size() > 2)
            std::from_chars(strFraction.data(), strFraction.data() + strFraction.size(), dFraction);
    }
    const int k = civil::IsLeapYear(nYear) ? 1 : 2;
    // Day of year without a month table: for 1 March, 275*3/9 is 91 and (3+9)/12 is 1, giving
    // 91-1+1-30 = 61 in a leap year (k = 1) and 60 otherwise (k = 2); for January the second term
    // is 0, so the result is the day itself.
    const int nDayOfYear = 275 * nMonth / 9 - k * ((nMonth + 9) / 12) + nDay - 30;
    m_nEpochYear = nYear;
    // The day of year carries the time as a fraction, with 1.0 at 1 January 00:00; noon on 1 March
    // of a leap year is 61.5.
    m_dEpochDay = nDayOfYear + (nHour + (nMinute + (nSecond + dFraction) / 60.0) / 60.0) / 24.0;

    // Elements the propagator cannot use.
    if (m_nNoradCatId < 1 || !(m_dMeanMotion > 0.0) || !(m_dEccentricity >= 0.0) || !(m_dEccentricity < 1.0))
        return false;

    // m_bValid becomes true only after the propagator was built.
    if (!BuildOrbit()) return false;
    m_bValid = true;
    return true;
}

bool CSatelliteDefn::BuildOrbit()
{
    // The element-set record keeps the two-digit year and the day of year to
    // six decimals; the propagator takes the four-digit year of the EPOCH
    // text, so an element set of 1980 or 1994 stays in its own century.
    m_nRecordEpochYear = (m_strEpoch[2] - '0') * 10 + (m_strEpoch[3] - '0');
    // Indexes 2 and 3 of the epoch text rely on the length check that Initialise makes before
    // calling here; the day is rounded through six-decimal fixed text, so 123.4567891 becomes
    // 123.456789.
    char szDay[64];
    auto r = std::to_chars(szDay, szDay + sizeof(szDay), m_dEpochDay, std::chars_format::fixed, 6);
    m_dRecordEpochDay = 0.0;
    std::from_chars(szDay, r.ptr, m_dRecordEpochDay);

    orbit::COrbitElements el;
    el.nCatalogNumber = m_nNoradCatId;
    el.nEpochYear = m_nEpochYear;
    el.dEpochDay = m_dRecordEpochDay;
    el.dMeanMotionDot = m_dMeanMotionDot;
    el.dMeanMotionDdot = m_dMeanMotionDdot;
    el.dBstar = m_dBstar;
    el.dInclinationDeg = m_dInclination;
    el.dRaanDeg = m_dRaOfAscNode;
    el.dEccentricity = m_dEccentricity;
    el.dArgPerigeeDeg = m_dArgOfPericenter;
    el.dMeanAnomalyDeg = m_dMeanAnomaly;
    el.dMeanMotionRevPerDay = m_dMeanMotion;

    // The new propagator is kept only when Init succeeds; on failure m_pOrbit and m_dEpochJd keep
    // what they held, which is empty and 0 after Initialise's reset.
    auto pOrbit = std::make_unique<orbit::CSgp4>();
    if (pOrbit->Init(el) != orbit::ESgp4Error::None) return false;
    // This epoch is the zero point of the minutes that every Propagate call below passes.
    m_dEpochJd = pOrbit->GetEpochJulianDate();
    m_pOrbit = std::move(pOrbit);
    return true;
}

orbit::ESgp4Error CSatelliteDefn::GetPosition(double dJd, double dObsLatDeg, double dObsLonDeg, double dObsAltM,
                                              CSatellitePosition& pos) const
{
    // The observer fields and m_bVisible are written before any failure, so the caller sees them
    // even when an error is returned.
    pos.m_dObserverLat = dObsLatDeg;
    pos.m_dObserverLon = dObsLonDeg;
    pos.m_dObserverAlt = dObsAltM;
    pos.m_bVisible = false;
    if (!HasOrbit()) return orbit::ESgp4Error::NotInitialised;
    // Minutes since the epoch: a date 1.5 days after it gives 2160 minutes.
    const double dMinutes = (dJd - m_dEpochJd) * 1440.0;
    orbit::CEciState st;
    const orbit::ESgp4Error e = m_pOrbit->Propagate(dMinutes, st);
    if (e != orbit::ESgp4Error::None) return e;
    // The site takes its height in km, while this method's inputs and outputs use metres; the
    // range rate stays in km/s.
    const orbit::CObserverSite site(dObsLatDeg, dObsLonDeg, dObsAltM / 1000.0);
    const orbit::CLookAngle la = site.GetLookAngle(st, dJd);
    const orbit::CGeodetic geo = orbit::EciToGeodetic(st, dJd);
    pos.m_dLatitude = geo.dLatRad * kRadToDeg;
    pos.m_dLongitude = geo.dLonRad * kRadToDeg;
    // A longitude above 180 moves down by 360: 270 becomes -90.
    if (pos.m_dLongitude > 180.0) pos.m_dLongitude -= 360.0;
    pos.m_dAltitude = geo.dAltKm * 1000.0;
    pos.m_dAzimuth = la.dAzimuthRad * kRadToDeg;
    pos.m_dElevation = la.dElevationRad * kRadToDeg;
    pos.m_dRange = la.dRangeKm * 1000.0;
    pos.m_dRangeRate = la.dRangeRateKmPerS;
    pos.m_bVisible = pos.m_dElevation > 0.0;
    // Descending means the ECI z velocity is negative, that is, the satellite is heading south.
    pos.m_bDescending = st.dVelKmPerS[2] < 0.0;
    return orbit::ESgp4Error::None;
}

bool CSatelliteDefn::GetSubPoint(int64_t tTime, double& dLatDeg, double& dLonDeg)
{
    // The result is cached by time alone; the cache is cleared before computing, so a failure
    // leaves no old answer, and only a success stores the time.
    if (tTime != m_subPoint.m_tTime) {
        // The sub-point needs no look angles: the propagation and the
        // geodetic conversion only.
        m_subPoint = CSatellitePosition();
        if (!HasOrbit()) return false;
        const double dJd = orbit::JulianDateFromUnix(tTime);
        orbit::CEciState st;
        if (m_pOrbit->Propagate((dJd - m_dEpochJd) * 1440.0, st) != orbit::ESgp4Error::None)
            return false; // asked again next time
        double dSinG, dCosG;
        ::sincos(orbit::GreenwichSiderealRad(dJd), &dSinG, &dCosG);
        double dLat, dLon;
        if (!orbit::GeodeticSubPoint(st.dPosKm, dSinG, dCosG, dLat, dLon)) return false;
        m_subPoint.m_tTime = tTime;
        m_subPoint.m_dLatitude = dLat;
        m_subPoint.m_dLongitude = dLon;
    }
    dLatDeg = m_subPoint.m_dLatitude;
    dLonDeg = m_subPoint.m_dLongitude;
    return true;
}

// Assumes a propagator exists; GetNextAOS checks HasOrbit before it calls this.
bool CSatelliteDefn::ElevationAt(const orbit::CObserverSite& site, int64_t tTime, double& dElevationRad) const
{
    const double dJd = orbit::JulianDateFromUnix(tTime);
    orbit::CEciState st;
    if (m_pOrbit->Propagate((dJd - m_dEpochJd) * 1440.0, st) != orbit::ESgp4Error::None) return false;
    dElevationRad = site.GetLookAngle(st, dJd).dElevationRad;
    return true;
}

int64_t CSatelliteDefn::GetNextAOS(int64_t t, double dObsAltKm, double dElevationDeg, double dObsLatDeg,
                                   double dObsLonDeg)
{
    // 0 means no search is made: the satellite is not below the horizon at t, or it has no usable
    // orbit; -1 means no acquisition was found.
    if (dElevationDeg >= 0.0 || !m_bValid || !HasOrbit()) return 0;
    if (!std::isfinite(dElevationDeg)) return -1;
    CAosCache& c = m_aos;
    // The cache answers only for the same object, epoch text and observer, with t inside the
    // window of the last search and a cached time not already passed; a cached -1 holds for the
    // whole window.
    if (c.bValid && c.strObjectName == m_strObjectName && c.strEpoch == m_strEpoch && c.dLat == dObsLatDeg &&
        c.dLon == dObsLonDeg && c.dAltKm == dObsAltKm && c.tFirst <= t && t <= c.tLast && (c.tAos == -1 || c.tAos >= t))
        return c.tAos;

    ++m_nAosSearches;
    // finish marks the entry valid with whatever result it is given, -1 included, so a failed
    // search is not repeated while t stays inside its window.
    c.bValid = false;
    c.strObjectName = m_strObjectName;
    c.strEpoch = m_strEpoch;
    c.dLat = dObsLatDeg;
    c.dLon = dObsLonDeg;
    c.dAltKm = dObsAltKm;
    c.tFirst = t;
    c.tLast = t + kAosCacheSeconds;
    c.tAos = 0;
    auto finish = [&c](int64_t tAos) {
        c.bValid = true;
        c.tAos = tAos;
        return tAos;
    };

    const orbit::CObserverSite site(dObsLatDeg, dObsLonDeg, dObsAltKm);
    double e = dElevationDeg * kDegToRad;

    // Coarse march: steps shrink with the square of the elevation.
    int64_t nStep = AosStep(e);
    int64_t tCur = t, tPrev = t, nElapsed = 0;
    do {
        tPrev = tCur;
        tCur += nStep;
        nElapsed += nStep;
        // nElapsed bounds only this coarse march; the marches and refinement below stop when the
        // elevation turns positive or, in the refinement, when an hour of steps runs out.
        if (nElapsed > kAosSearchSeconds) return finish(-1);
        if (!ElevationAt(site, tCur, e)) return finish(-1);
        nStep = std::max<int64_t>(AosStep(e), 6);
    } while (e < 0.0);

    // Fine march from the last time below the horizon.
    tCur = tPrev;
    nStep /= 10;
    do {
        tPrev = tCur;
        tCur += nStep;
        if (!ElevationAt(site, tCur, e)) return finish(-1);
        nStep = std::max<int64_t>(AosStep(e), 6);
    } while (e < 0.0);

    // Refinement to the first whole second above the horizon (4, 2, 1 s).
    int64_t tBase = tPrev;
    int64_t nRefine = 4;
    int64_t tResult = tPrev;
    for (;;) {
        int64_t n = 0;
        int64_t tTry = tBase + nRefine;
        bool bUp = false;
        for (;;) {
            if (!ElevationAt(site, tTry, e)) return finish(-1);
            if (e > 0.0) {
                bUp = true;
                break;
            }
            if (n * nRefine >= 3600) break;
            ++n;
            tBase = tTry;
            tTry += nRefine;
        }
        if (!bUp) {
            // When a run finds no positive elevation within an hour of steps, the result falls
            // back to the last below-horizon time of the fine march.
            tResult = tPrev;
            break;
        }
        nRefine /= 2;
        if (nRefine == 0) {
            tResult = tTry;
            break;
        }
    }
    return finish(tResult);
}

// nPoints is ignored: both arrays always receive kFootprintPoints + 1 values, the last repeating
// the first to close the ring, so the caller's buffers must hold that many.
bool CSatelliteDefn::GetFootprint(int64_t t, double* pdLat, double* pdLon, int /*nPoints*/, CSatellitePosition& pos,
                                  double dObsLatDeg, double dObsLonDeg, double dObsAltM, double dLonOffsetDeg,
                                  double dMinElevationDeg)
{
    CFootprintCache& c = m_footprint;
    if (c.nPoints == kFootprintPoints && c.tTime == t && c.dLat == dObsLatDeg && c.dLon == dObsLonDeg &&
        c.dAltM == dObsAltM && c.dLonOffset == dLonOffsetDeg && c.dMinElevation == dMinElevationDeg) {
        std::copy(c.aLat.begin(), c.aLat.end(), pdLat);
        std::copy(c.aLon.begin(), c.aLon.end(), pdLon);
        pos = c.pos;
        return true;
    }

    CSatellitePosition& p = m_footprintPos;
    // The position is cached apart from the ring and keyed only on time and observer, so a change
    // of longitude offset or minimum elevation reuses it; an m_tTime of 0 always forces a new
    // computation.
    if (p.m_tTime != t || p.m_dObserverLat != dObsLatDeg || p.m_dObserverLon != dObsLonDeg ||
        p.m_dObserverAlt != dObsAltM || p.m_tTime == 0) {
        p = CSatellitePosition();
        if (GetPosition(orbit::JulianDateFromUnix(t), dObsLatDeg, dObsLonDeg, dObsAltM, p) != orbit::ESgp4Error::None) {
            // The time is set to 0 so the next call retries; pos still receives the observer
            // fields written by GetPosition.
            p.m_tTime = 0;
            pos = p;
            return false;
        }
        p.m_tTime = t;
        p.m_dTilt = PolarisationTiltDeg(dObsLatDeg, dObsLonDeg, p.m_dLongitude);
    }
    pos = p;

    const double phi = p.m_dLatitude * kDegToRad;
    const double lambda = p.m_dLongitude * kDegToRad;
    // beta is the ring's central angle around the sub-point (phi, lambda).
    const double beta = FootprintRadiusDeg(p.m_dAltitude, dMinElevationDeg) * kDegToRad;

    double sinBeta, cosBeta, sinPhi, cosPhi, sinLambda, cosLambda;
    ::sincos(beta, &sinBeta, &cosBeta);
    ::sincos(phi, &sinPhi, &cosPhi);
    ::sincos(lambda, &sinLambda, &cosLambda);
    if (c.nPoints != kFootprintPoints) {
        c.aLat.assign(kFootprintPoints + 1, 0.0);
        c.aLon.assign(kFootprintPoints + 1, 0.0);
        c.nPoints = kFootprintPoints;
    }
    // The sines and cosines of the bearings round the circle, the same for
    // every footprint: worked out once.
    static const std::array<std::array<double, 2>, kFootprintPoints> kBearings = [] {
        std::array<std::array<double, 2>, kFootprintPoints> a{};
        for (int i = 0; i < kFootprintPoints; ++i)
            ::sincos(i * 0.004363323129985824, &a[static_cast<size_t>(i)][0], &a[static_cast<size_t>(i)][1]);
        return a;
    }();
    for (int i = 0; i < kFootprintPoints; ++i) {
        const double sinTheta = kBearings[static_cast<size_t>(i)][0], cosTheta = kBearings[static_cast<size_t>(i)][1];
        const double a = cosBeta * cosPhi - cosTheta * sinBeta * sinPhi;
        const double x = cosLambda * a - sinLambda * sinTheta * sinBeta;
        const double y = sinLambda * a + cosLambda * sinTheta * sinBeta;
        // The spherical destination formula: z is the sine of the latitude of the point at angular
        // distance beta on bearing theta from the sub-point, and x and y give its longitude
        // through atan2.
        const double z = cosBeta * sinPhi + cosTheta * sinBeta * cosPhi;
        double dLon = std::atan2(y, x);
        if (dLon < 0.0) dLon += 2.0 * geo::kPi;
        dLon = dLon * kRadToDeg - dLonOffsetDeg;
        // The longitude is taken into 0 to 360, the offset subtracted, then values above 180
        // folded: 350 with offset 0 gives -10.
        if (dLon > 180.0) dLon -= 360.0;
        c.aLon[i] = dLon;
        // The clamp keeps asin inside its domain when rounding pushes z just past 1.
        c.aLat[i] = std::asin(std::clamp(z, -1.0, 1.0)) * kRadToDeg;
    }
    c.aLat[kFootprintPoints] = c.aLat[0];
    c.aLon[kFootprintPoints] = c.aLon[0];
    c.tTime = t;
    c.dLat = dObsLatDeg;
    c.dLon = dObsLonDeg;
    c.dAltM = dObsAltM;
    c.dLonOffset = dLonOffsetDeg;
    c.dMinElevation = dMinElevationDeg;
    c.pos = p;
    std::copy(c.aLat.begin(), c.aLat.end(), pdLat);
    std::copy(c.aLon.begin(), c.aLon.end(), pdLon);
    return true;
}

double CSatelliteDefn::FootprintRadiusDeg(double dAltM, double dMinElevationDeg)
{
    // In the triangle Earth centre, observer, satellite the satellite stands
    // e above the observer's horizon where the central angle is
    // acos(R cos(e) / (R + h)) - e.
    if (!std::isfinite(dAltM) || !std::isfinite(dMinElevationDeg)) return 0.0;
    const double dMinElevRad = std::clamp(dMinElevationDeg, 0.0, 90.0) * kDegToRad;
    const double dRatio = kEarthRadiusM / (std::max(dAltM, 0.0) + kEarthRadiusM);
    // Height equal to the radius gives a ratio of 0.5: at 0 degrees the radius is acos(0.5) = 60
    // degrees, at 10 degrees it is acos(0.4924) - 10, about 50.5 degrees; a non-finite input gives
    // 0, a negative height counts as 0, and the result is never below 0.
    return std::max(std::acos(std::clamp(dRatio * std::cos(dMinElevRad), -1.0, 1.0)) - dMinElevRad, 0.0) * kRadToDeg;
}

double CSatelliteDefn::PolarisationTiltDeg(double dObsLatDeg, double dObsLonDeg, double dSatLonDeg)
{
    // atan2 keeps the tilt finite on the equator; folded to (-90, 90] like the
    // plain arc tangent of the quotient.
    double dTilt =
        std::atan2(std::sin((dObsLonDeg - dSatLonDeg) / kRadToDeg), std::tan(dObsLatDeg / kRadToDeg)) * kRadToDeg;
    // On the equator tan is 0, so atan2 gives +90 or -90 and -90 folds to +90; with equal
    // longitudes at 45 degrees latitude the tilt is 0.
    if (dTilt > 90.0)
        dTilt -= 180.0;
    else if (dTilt <= -90.0)
        dTilt += 180.0;
    return dTilt;
}

bool CSatelliteDefn::GetTrackPoint(int64_t tTime, const orbit::CObserverSite& site, double& dLatDeg, double& dLonDeg,
                                   bool& bVisible) const
{
    if (!HasOrbit()) return false;
    const double dJd = orbit::JulianDateFromUnix(tTime);
    orbit::CEciState st;
    if (m_pOrbit->Propagate((dJd - m_dEpochJd) * 1440.0, st) != orbit::ESgp4Error::None) return false;
    // Visible means a positive geometric elevation; the longitude is folded the same way as in
    // GetPosition.
    bVisible = site.GetLookAngle(st, dJd).dElevationRad > 0.0;
    const orbit::CGeodetic geo = orbit::EciToGeodetic(st, dJd);
    dLatDeg = geo.dLatRad * kRadToDeg;
    dLonDeg = geo.dLonRad * kRadToDeg;
    if (dLonDeg > 180.0) dLonDeg -= 360.0;
    return true;
}

int CSatelliteDefn::GetGroundTrack(int64_t t, double* pdLat, double* pdLon, int* pnVisible, int nMaxPoints, int nBefore,
                                   int nAfter, int nStep, double dObsLatDeg, double dObsLonDeg, double dObsAltM)
{
    if (nStep < 1 || !HasOrbit()) return 0;
    const orbit::CObserverSite site(dObsLatDeg, dObsLonDeg, dObsAltM / 1000.0);
    const int64_t tStart = t - nBefore;
    CGroundTrackCache& c = m_track;
    // The track cache holds one slot per second starting at tFirst; the flag bits are 1 for
    // computed and 2 for visible.
    const bool bSameKey = c.nSlots == kGroundTrackSlots && c.nNoradCatId == m_nNoradCatId && c.dEpochJd == m_dEpochJd &&
                          c.dLat == dObsLatDeg && c.dLon == dObsLonDeg && c.dAltM == dObsAltM;
    // The window is rebuilt when the key changes or when tStart reaches three quarters of the way
    // through it; a tStart before tFirst keeps the window, and those points are computed each time
    // without being stored.
    if (!bSameKey || tStart >= c.tFirst + kGroundTrackSlots * 3 / 4) {
        if (c.nSlots != kGroundTrackSlots) {
            c.aLat.assign(kGroundTrackSlots, 0.0);
            c.aLon.assign(kGroundTrackSlots, 0.0);
            c.aFlags.assign(kGroundTrackSlots, 0);
            c.nSlots = kGroundTrackSlots;
        } else {
            // Clearing the flags is enough: old values in slots without flag 1 are never read.
            std::fill(c.aFlags.begin(), c.aFlags.end(), 0);
        }
        c.tFirst = tStart;
        c.tLast = tStart + kGroundTrackSlots - 1;
        c.nNoradCatId = m_nNoradCatId;
        c.dEpochJd = m_dEpochJd;
        c.dLat = dObsLatDeg;
        c.dLon = dObsLonDeg;
        c.dAltM = dObsAltM;
    }

    int nWritten = 0;
    // With nBefore 600, nAfter 600 and nStep 60 there are 21 points, from t-600 to t+600; a point
    // whose propagation fails is skipped and not counted.
    for (int64_t o = -static_cast<int64_t>(nBefore); o <= nAfter; o += nStep) {
        const int64_t tPoint = t + o;
        const bool bInWindow = c.tFirst <= tPoint && tPoint <= c.tLast;
        const size_t k = bInWindow ? static_cast<size_t>(tPoint - c.tFirst) : 0;
        double dLat, dLon;
        bool bVisible;
        if (bInWindow && (c.aFlags[k] & 1)) {
            dLat = c.aLat[k];
            dLon = c.aLon[k];
            bVisible = (c.aFlags[k] & 2) != 0;
        } else {
            if (!GetTrackPoint(tPoint, site, dLat, dLon, bVisible)) continue;
            if (bInWindow) {
                c.aLat[k] = dLat;
                c.aLon[k] = dLon;
                c.aFlags[k] = static_cast<uint8_t>(1 | (bVisible ? 2 : 0));
            }
        }
        // Writing stops at nMaxPoints, but the loop still computes and caches the later points.
        if (nWritten < nMaxPoints) {
            pdLat[nWritten] = dLat;
            pdLon[nWritten] = dLon;
            pnVisible[nWritten] = bVisible ? 1 : 0;
            ++nWritten;
        }
    }
    return nWritten;
}

void CSatelliteDefn::ClearNamedCaches()
{
    // Resets every cache except the ground track, which is keyed on the catalogue number and epoch
    // instead.
    m_footprint = CFootprintCache();
    m_footprintPos = CSatellitePosition();
    m_subPoint = CSatellitePosition();
    m_aos = CAosCache();
}

void CSatelliteDefn::Copy(const CSatelliteDefn& src, bool bLock)
{
    // The lock is recursive, so a caller that already holds g_csSatellites may still pass bLock
    // true.
    std::unique_lock<std::recursive_mutex> lock(g_csSatellites, std::defer_lock);
    if (bLock) lock.lock();
    // Taken before the name is overwritten, so it compares the old name with the new one.
    const bool bSameName = m_strObjectName == src.m_strObjectName;
    if (&src != this) {
        m_bValid = src.m_bValid;
        m_strId = src.m_strId;
        m_strVersion = src.m_strVersion;
        m_strCreationDate = src.m_strCreationDate;
        m_strOriginator = src.m_strOriginator;
        m_strGroup = src.m_strGroup;
        m_strObjectName = src.m_strObjectName;
        m_strObjectId = src.m_strObjectId;
        m_strCenterName = src.m_strCenterName;
        m_strRefFrame = src.m_strRefFrame;
        m_strTimeSystem = src.m_strTimeSystem;
        m_strMeanElementTheory = src.m_strMeanElementTheory;
        m_strEpoch = src.m_strEpoch;
        m_strMeanMotion = src.m_strMeanMotion;
        m_strEccentricity = src.m_strEccentricity;
        m_strInclination = src.m_strInclination;
        m_strRaOfAscNode = src.m_strRaOfAscNode;
        m_strArgOfPericenter = src.m_strArgOfPericenter;
        m_strMeanAnomaly = src.m_strMeanAnomaly;
        m_strEphemerisType = src.m_strEphemerisType;
        m_strClassificationType = src.m_strClassificationType;
        m_strNoradCatId = src.m_strNoradCatId;
        m_strElementSetNo = src.m_strElementSetNo;
        m_strRevAtEpoch = src.m_strRevAtEpoch;
        m_strBstar = src.m_strBstar;
        m_strMeanMotionDot = src.m_strMeanMotionDot;
        m_strMeanMotionDdot = src.m_strMeanMotionDdot;
        m_dMeanMotion = src.m_dMeanMotion;
        m_dEccentricity = src.m_dEccentricity;
        m_dInclination = src.m_dInclination;
        m_dRaOfAscNode = src.m_dRaOfAscNode;
        m_dArgOfPericenter = src.m_dArgOfPericenter;
        m_dMeanAnomaly = src.m_dMeanAnomaly;
        m_nEpochYear = src.m_nEpochYear;
        m_dEpochDay = src.m_dEpochDay;
        m_dBstar = src.m_dBstar;
        m_dMeanMotionDot = src.m_dMeanMotionDot;
        m_dMeanMotionDdot = src.m_dMeanMotionDdot;
        m_nEphemerisType = src.m_nEphemerisType;
        m_nNoradCatId = src.m_nNoradCatId;
        m_nElementSetNo = src.m_nElementSetNo;
        m_nRevAtEpoch = src.m_nRevAtEpoch;
    }
    // The propagator is never copied, even in a self-copy: HasOrbit-guarded queries fail until
    // Initialise runs again, though m_bValid keeps the source's value.
    m_pOrbit.reset();
    m_dEpochJd = 0.0;
    if (!bSameName) ClearNamedCaches();
}

bool CSatelliteDefn::HasSameElements(const CSatelliteDefn& o) const
{
    // Compares the texts, not the parsed numbers, so "0.10" and "0.1" count as different; the
    // header fields, ephemeris type, classification, element set number and revolution count are
    // not compared.
    return m_strNoradCatId == o.m_strNoradCatId && m_strObjectName == o.m_strObjectName && m_strEpoch == o.m_strEpoch &&
           m_strMeanMotion == o.m_strMeanMotion && m_strEccentricity == o.m_strEccentricity &&
           m_strInclination == o.m_strInclination && m_strRaOfAscNode == o.m_strRaOfAscNode &&
           m_strArgOfPericenter == o.m_strArgOfPericenter && m_strMeanAnomaly == o.m_strMeanAnomaly &&
           m_strBstar == o.m_strBstar && m_strMeanMotionDot == o.m_strMeanMotionDot &&
           m_strMeanMotionDdot == o.m_strMeanMotionDdot;
}
