/*
 * Keeps a satellite ground track as a deque of grid-time points plus two separately computed ends.
 * Update compares a key of element-set fields, observer and span settings with the kept one. If
 * the key matches and the new grid range still overlaps the kept points, it trims both ends and
 * computes only the missing grid times; otherwise it clears the grid and computes it all again.
 * Assemble then flattens the first end, the grid and the last end into the parallel arrays the
 * getters expose, skipping points without a position. Compute walks the same times through
 * ForEachTime for comparison.
 */
#include "astro/GroundTrack.h"

#include "astro/SatelliteDefn.h"
#include "platform/orbit/Coordinates.h"

namespace {

// The first whole multiple of nStep at or after t, and the last at or before.
int64_t GridAtOrAfter(int64_t t, int nStep)
{
    // Division truncates toward zero, so the quotient is moved up when it lands below t. Example
    // with step 60: t = -5 gives q 0 and result 0; t = 61 gives q 1, and 60 < 61, so the result is
    // 120.
    int64_t q = t / nStep;
    if (q * nStep < t) ++q;
    return q * nStep;
}

int64_t GridAtOrBefore(int64_t t, int nStep)
{
    // The mirror case: t = -5 gives q 0, and 0 > -5, so the result is -60.
    int64_t q = t / nStep;
    if (q * nStep > t) --q;
    return q * nStep;
}

CGroundTrack::CPoint PointAt(const CSatelliteDefn& defn, const orbit::CObserverSite& site, int64_t t)
{
    CGroundTrack::CPoint pt;
    pt.t = t;
    pt.bValid = defn.GetTrackPoint(t, site, pt.dLatDeg, pt.dLonDeg, pt.bVisible);
    return pt;
}

// Calls f for every time of the track of t, in order: the start, the grid
// times strictly inside, the end (each once, even when an end is a grid time).
template <typename F>
void ForEachTime(int64_t t, int nBefore, int nAfter, int nStep, F f)
{
    const int64_t tStart = t - nBefore, tEnd = t + nAfter;
    f(tStart);
    // Starting at tStart + 1 and stopping before tEnd keeps grid times strictly inside. An end
    // that is itself a multiple of the step is therefore visited once, as an end.
    for (int64_t g = GridAtOrAfter(tStart + 1, nStep); g < tEnd; g += nStep)
        f(g);
    // A zero-length span has a single point, visited once.
    if (tEnd != tStart) f(tEnd);
}

} // namespace

void CGroundTrack::Clear()
{
    m_bKept = false;
    m_grid.clear();
    m_adLat.clear();
    m_adLon.clear();
    m_anVisible.clear();
}

std::vector<CGroundTrack::CPoint> CGroundTrack::Compute(const CSatelliteDefn& defn, int64_t t, int nBefore,
                                                        int nAfter, int nStep, double dObsLatDeg, double dObsLonDeg,
                                                        double dObsAltM)
{
    std::vector<CPoint> points;
    if (nStep < 1 || nBefore < 0 || nAfter < 0 || !defn.HasOrbit()) return points;
    const orbit::CObserverSite site(dObsLatDeg, dObsLonDeg, dObsAltM / 1000.0);
    ForEachTime(t, nBefore, nAfter, nStep, [&](int64_t tPoint) {
        CPoint pt = PointAt(defn, site, tPoint);
        if (pt.bValid) points.push_back(pt);
    });
    return points;
}

bool CGroundTrack::Update(const CSatelliteDefn& defn, int64_t t, int nBefore, int nAfter, int nStep,
                          double dObsLatDeg, double dObsLonDeg, double dObsAltM)
{
    if (nStep < 1 || nBefore < 0 || nAfter < 0 || !defn.HasOrbit()) {
        Clear();
        return false;
    }
    // The key holds the orbit pointer and the element-set strings. Any change to them, to the
    // observer or to the span settings makes the kept points unusable.
    const CKey key{&defn,           defn.GetOrbit(),      defn.m_strObjectName, defn.m_strEpoch,
                   defn.m_strMeanMotion, defn.m_strMeanAnomaly, defn.m_strRaOfAscNode, defn.m_nNoradCatId,
                   nBefore,         nAfter,               nStep,                dObsLatDeg,
                   dObsLonDeg,      dObsAltM};
    // Same key and same second: the arrays from the last Update are still right.
    if (m_bKept && key == m_key && t == m_t) return true;
    const orbit::CObserverSite site(dObsLatDeg, dObsLonDeg, dObsAltM / 1000.0);

    // The grid times strictly inside the new span.
    const int64_t tStart = t - nBefore, tEnd = t + nAfter;
    // Example: t 1000, 90 s before and after, step 60 gives ends 910 and 1090 and grid 960, 1020,
    // 1080. At t 1001 the grid is unchanged and only the ends are recomputed. A span shorter than
    // the step can make gFirst exceed gLast, leaving the grid empty.
    const int64_t gFirst = GridAtOrAfter(tStart + 1, nStep), gLast = GridAtOrBefore(tEnd - 1, nStep);
    // Overlap needs the same key and a new grid range that intersects the kept one. Otherwise the
    // kept points are dropped and the run counts as a full computation.
    const bool bOverlap = m_bKept && key == m_key && !m_grid.empty() && gFirst <= gLast &&
                          gFirst <= m_grid.back().t && gLast >= m_grid.front().t;
    if (!bOverlap) {
        m_grid.clear();
        ++m_nFull;
    }
    // Trim what left the span, then extend both ends.
    while (!m_grid.empty() && m_grid.front().t < gFirst)
        m_grid.pop_front();
    while (!m_grid.empty() && m_grid.back().t > gLast)
        m_grid.pop_back();
    if (m_grid.empty()) {
        for (int64_t g = gFirst; g <= gLast; g += nStep) {
            m_grid.push_back(PointAt(defn, site, g));
            ++m_nPoints;
        }
    } else {
        // Kept points are consecutive grid times, so stepping back from the front and forward from
        // the back fills exactly the missing times, in order.
        for (int64_t g = m_grid.front().t - nStep; g >= gFirst; g -= nStep) {
            m_grid.push_front(PointAt(defn, site, g));
            ++m_nPoints;
        }
        for (int64_t g = m_grid.back().t + nStep; g <= gLast; g += nStep) {
            m_grid.push_back(PointAt(defn, site, g));
            ++m_nPoints;
        }
    }
    m_first = PointAt(defn, site, tStart);
    // For a zero-length span only m_first exists. A default CPoint has bValid false, so Assemble
    // skips it.
    m_last = tEnd != tStart ? PointAt(defn, site, tEnd) : CPoint{};
    m_nPoints += tEnd != tStart ? 2 : 1;
    m_key = key;
    m_t = t;
    m_bKept = true;
    Assemble();
    return true;
}

void CGroundTrack::Assemble()
{
    m_adLat.clear();
    m_adLon.clear();
    m_anVisible.clear();
    auto add = [&](const CPoint& pt) {
        if (!pt.bValid) return;
        m_adLat.push_back(pt.dLatDeg);
        m_adLon.push_back(pt.dLonDeg);
        m_anVisible.push_back(pt.bVisible ? 1 : 0);
    };
    add(m_first);
    for (const CPoint& pt : m_grid)
        add(pt);
    add(m_last);
}
