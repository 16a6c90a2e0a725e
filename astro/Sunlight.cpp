#include "astro/Sunlight.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

#include "astro/AstroMath.h"
#include "astro/AstroTime.h"
#include "astro/Sun.h"
#include "platform/orbit/Sgp4.h"

namespace {

using astro_detail::kDegToRad;
using astro_detail::kPi;
using astro_detail::kRadToDeg;
constexpr int kHalf = 5000;

// The parameter angles of half the terminator with their sines and cosines,
// shared by every object and filled once per process (a function-local
// static: its initialisation is guarded and runs exactly once).
struct CLatitudeTable {
    double adTheta[kHalf];
    double adSin[kHalf];
    double adCos[kHalf];
    CLatitudeTable()
    {
        for (int i = 0; i < kHalf; ++i) {
            adTheta[i] = i * kPi / kHalf - kPi / 2.0;
            adSin[i] = std::sin(adTheta[i]);
            adCos[i] = std::cos(adTheta[i]);
        }
    }
};

const CLatitudeTable& LatitudeTable()
{
    static const CLatitudeTable s_table;
    return s_table;
}

// Curve buffers are recycled: a fresh 160 KB block per object would be
// returned to the system on every free and fault its pages in again on
// every construction, which costs more than computing the curve.
class CBufferPool {
public:
    double* Acquire()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_vpFree.empty()) {
                double* p = m_vpFree.back();
                m_vpFree.pop_back();
                return p;
            }
        }
        return new double[2 * CSunlight::kCapacity];
    }
    void Release(double* p)
    {
        if (!p) return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_vpFree.size() < kMaxFree) {
                m_vpFree.push_back(p);
                return;
            }
        }
        delete[] p;
    }

private:
    static constexpr size_t kMaxFree = 32;
    std::mutex m_mutex;
    std::vector<double*> m_vpFree;
};

CBufferPool& BufferPool()
{
    static CBufferPool* s_pPool = new CBufferPool; // never destroyed: objects may outlive static destruction
    return *s_pPool;
}

double Reduce360Floor(double d)
{
    return d - 360.0 * std::floor(d / 360.0);
}

} // namespace

CSunlight::CSunlight(int64_t tTime, int nOffsetSec, double dObsLatDeg, double dObsLonDeg)
    : m_pdLatDeg(BufferPool().Acquire()), m_pdRelLonDeg(m_pdLatDeg + kCapacity)
{
    // The Sun at the given time.
    const std::tm tmGiven = UtcTmFromTime(tTime);
    CSolarPositionData sp;
    SolarPosition(tmGiven.tm_year + 1900, tmGiven.tm_mon + 1, tmGiven.tm_mday, tmGiven.tm_hour, tmGiven.tm_min,
                  tmGiven.tm_sec, {dObsLatDeg, dObsLonDeg}, 101.0, 283.0, sp);
    m_dRightAscension = sp.dRightAscensionDeg;
    m_dDeclination = sp.dDeclinationDeg;
    SetRotation(tTime, nOffsetSec);

    // Half the terminator: the great circle 90 degrees from the sub-solar
    // point, parameterised by theta from its southern to its northern extreme.
    const CLatitudeTable& tab = LatitudeTable();
    const double delta = m_dDeclination * kDegToRad;
    const double sinDelta = std::sin(delta), cosDelta = std::cos(delta);
    double* pLat = m_pdLatDeg;
    double* pLon = m_pdRelLonDeg;
    for (int i = 0; i < kHalf; ++i) {
        const double x = tab.adSin[i] * sinDelta;
        const double y = tab.adCos[i];
        const double z = tab.adSin[i] * cosDelta;
        pLon[i] = std::atan2(y, x) * kRadToDeg;
        pLat[i] = std::asin(z) * kRadToDeg;
    }
    m_nPoints = kHalf;
    m_nMirrored = pLon[0] > 10.0 ? 1 : 0;
    if (m_nMirrored) {
        // Relative longitudes from about +180 down through 0 to about -180.
        for (int j = 0; j < kHalf; ++j) {
            pLat[kHalf + j] = pLat[kHalf - 1 - j];
            pLon[kHalf + j] = -pLon[kHalf - 1 - j];
        }
        m_nPoints = 2 * kHalf;
    } else {
        // Relative longitudes from about 0 up to about 360.
        pLat[kHalf] = std::asin(cosDelta) * kRadToDeg;
        pLon[kHalf] = 180.0;
        for (int j = 0; j <= kHalf; ++j) {
            pLat[kHalf + 1 + j] = pLat[kHalf - j];
            pLon[kHalf + 1 + j] = 360.0 - pLon[kHalf - j];
        }
        m_nPoints = 2 * kHalf + 2;
    }
    // The rest of both arrays stays zero.
    std::fill(pLat + m_nPoints, pLat + kCapacity, 0.0);
    std::fill(pLon + m_nPoints, pLon + kCapacity, 0.0);
}

void CSunlight::SetRotation(int64_t tTime, int nOffsetSec)
{
    // The Earth's rotation at the given time plus the offset.
    m_tGiven = tTime;
    m_tTime = tTime + static_cast<int64_t>(nOffsetSec);
    m_tmUtc = UtcTmFromTime(m_tTime);
    m_dJulianDay = JulianDayFromTm(m_tmUtc);

    m_dGMST = orbit::GreenwichSiderealRad(m_dJulianDay) * 12.0 / geo::kPi;

    m_dSubSolarLon = Reduce360Floor(m_dRightAscension - 15.0 * m_dGMST);
    m_dAntiSolarLon = Reduce360Floor(m_dRightAscension - 15.0 * m_dGMST + 180.0);
}

void CSunlight::SetRotationOffset(int nOffsetSec)
{
    SetRotation(m_tGiven, nOffsetSec);
}

CSunlight::~CSunlight()
{
    BufferPool().Release(m_pdLatDeg);
}

CSunlight::CSunlight(CSunlight&& other) noexcept
{
    *this = std::move(other);
}

CSunlight& CSunlight::operator=(CSunlight&& other) noexcept
{
    if (this != &other) {
        BufferPool().Release(m_pdLatDeg);
        m_nMirrored = other.m_nMirrored;
        m_tGiven = other.m_tGiven;
        m_tTime = other.m_tTime;
        m_dGMST = other.m_dGMST;
        m_dJulianDay = other.m_dJulianDay;
        m_dDeclination = other.m_dDeclination;
        m_dSubSolarLon = other.m_dSubSolarLon;
        m_dAntiSolarLon = other.m_dAntiSolarLon;
        m_dRightAscension = other.m_dRightAscension;
        m_tmUtc = other.m_tmUtc;
        m_nCachedIndex = other.m_nCachedIndex;
        m_nPoints = other.m_nPoints;
        m_nCapacity = other.m_nCapacity;
        m_pdLatDeg = std::exchange(other.m_pdLatDeg, nullptr);
        m_pdRelLonDeg = std::exchange(other.m_pdRelLonDeg, nullptr);
        other.m_nPoints = 0;
    }
    return *this;
}

bool CSunlight::Lookup(double dLonDeg, double* pdLatDeg)
{
    const int n = m_nPoints;
    const double* pLat = m_pdLatDeg;
    const double* pLon = m_pdRelLonDeg;
    if (n < 2 || !pLat || !std::isfinite(dLonDeg)) return false;

    double d = std::fmod(dLonDeg - m_dAntiSolarLon, 360.0);
    if (m_nMirrored) {
        if (d > 180.0) d -= 360.0;
        if (d < -180.0) d += 360.0;
    } else if (d < 0.0) {
        d += 360.0;
    }
    // Work on an increasing key: the mirrored curve decreases along the array.
    const double s = m_nMirrored ? -1.0 : 1.0;
    const double key = s * d;
    auto at = [&](int k) { return s * pLon[k]; };
    auto encloses = [&](int k) { return at(k) <= key && key <= at(k + 1); };

    int k = -1;
    const int c = m_nCachedIndex;
    if (c >= 0 && c < n - 1 && encloses(c)) {
        k = c;
    } else if (c + 1 < n - 1 && c + 1 >= 0 && encloses(c + 1)) {
        k = c + 1;
    } else if (c - 1 >= 0 && c - 1 < n - 1 && encloses(c - 1)) {
        k = c - 1;
    } else {
        if (key < at(0) || key > at(n - 1)) return false;
        // Callers walk along the curve a few points at a time (one map
        // column is about five points): look a short way on either side
        // before searching the whole curve.
        for (int j = 2; j <= 16 && k < 0; ++j) {
            if (c + j < n - 1 && c + j >= 0 && encloses(c + j))
                k = c + j;
            else if (c - j >= 0 && c - j < n - 1 && encloses(c - j))
                k = c - j;
        }
    }
    if (k < 0) {
        int lo = 0, hi = n - 1; // at(lo) <= key <= at(hi)
        while (hi - lo > 1) {
            const int mid = lo + (hi - lo) / 2;
            if (at(mid) <= key)
                lo = mid;
            else
                hi = mid;
        }
        k = lo;
    }
    m_nCachedIndex = k;
    const double la = pLon[k], lb = pLon[k + 1];
    if (d == la)
        *pdLatDeg = pLat[k];
    else if (d == lb)
        *pdLatDeg = pLat[k + 1];
    else
        *pdLatDeg = pLat[k] + (d - la) * (pLat[k + 1] - pLat[k]) / (lb - la);
    return true;
}

void CSunlight::GetTerminatorLatitude(float fLonDeg, float* pfLatDeg)
{
    double dLat = 0.0;
    if (!Lookup(fLonDeg, &dLat)) dLat = 0.0;
    if (pfLatDeg) *pfLatDeg = static_cast<float>(dLat);
}

int CSunlight::Classify(float fLonDeg, float fLowLatDeg, float fHighLatDeg, float* pfLatDeg, int* pnMirrored)
{
    float q = 0.0f;
    GetTerminatorLatitude(fLonDeg, &q);
    if (pfLatDeg) *pfLatDeg = q;
    if (pnMirrored) *pnMirrored = m_nMirrored;
    if (m_nMirrored) {
        if (fHighLatDeg < q) return CLASSIFY_NIGHT;
        if (fLowLatDeg > q) return CLASSIFY_DAY;
    } else {
        if (fHighLatDeg < q) return CLASSIFY_DAY;
        if (fLowLatDeg > q) return CLASSIFY_NIGHT;
    }
    return CLASSIFY_CROSSES;
}

double CSunlight::GetSunAltitudeDeg(double dLatDeg, double dLonDeg) const
{
    const double phi = dLatDeg * kDegToRad;
    const double delta = m_dDeclination * kDegToRad;
    const double H = (dLonDeg - m_dSubSolarLon) * kDegToRad;
    double c = std::sin(phi) * std::sin(delta) + std::cos(phi) * std::cos(delta) * std::cos(H);
    if (c > 1.0) c = 1.0;
    if (c < -1.0) c = -1.0;
    return std::asin(c) * kRadToDeg;
}
