#pragma once
// A satellite's ground track kept from one displayed second to the next.
//
// The track of time t runs from t - before to t + after. Its points lie on a
// fixed grid of times, the whole multiples of the step, plus the two ends
// themselves when they fall between grid times. As t moves on, the grid
// points that left the span are dropped and the new ones at the far end are
// computed; only the two ends are computed anew each second. A new element
// set, observer, step or span, or a jump of the time outside the kept points,
// computes the whole track again. The points equal those of a track computed
// afresh for the same time (Compute), whatever way the time got there.
//
// One thread at a time, like the definition it reads; no throw. Seconds
// without a position (a decayed or damaged element set) are left out.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class CSatelliteDefn;

class CGroundTrack {
public:
    struct CPoint {
        int64_t t = 0;
        double dLatDeg = 0, dLonDeg = 0;
        bool bVisible = false;
        bool bValid = false; // a position existed at t
    };

    // Brings the track to time t. False (and an empty track) for a step
    // below 1, a negative span or a definition without an orbit.
    bool Update(const CSatelliteDefn& defn, int64_t t, int nBefore, int nAfter, int nStep, double dObsLatDeg,
                double dObsLonDeg, double dObsAltM);
    // Forgets the kept points: the next Update computes the whole track.
    void Clear();

    // The points of the last Update, oldest first, without the seconds that
    // had no position. Valid until the next Update.
    int GetCount() const { return static_cast<int>(m_adLat.size()); }
    const double* GetLat() const { return m_adLat.data(); }
    const double* GetLon() const { return m_adLon.data(); }
    const int* GetVisible() const { return m_anVisible.data(); }
    int64_t GetTime() const { return m_t; }

    // Whole tracks computed so far, and single points computed so far.
    int GetFullComputations() const { return m_nFull; }
    int64_t GetPointComputations() const { return m_nPoints; }

    // The same track computed afresh, for comparison: the points with a
    // position, oldest first.
    static std::vector<CPoint> Compute(const CSatelliteDefn& defn, int64_t t, int nBefore, int nAfter, int nStep,
                                       double dObsLatDeg, double dObsLonDeg, double dObsAltM);

private:
    struct CKey {
        const CSatelliteDefn* pDefn = nullptr;
        const void* pOrbit = nullptr;
        std::string strName, strEpoch, strMeanMotion, strMeanAnomaly, strNode;
        int nNorad = 0;
        int nBefore = 0, nAfter = 0, nStep = 0;
        double dLat = 0, dLon = 0, dAlt = 0;
        bool operator==(const CKey&) const = default;
    };
    void Assemble();

    CKey m_key;
    bool m_bKept = false;
    int64_t m_t = 0;
    std::deque<CPoint> m_grid; // the grid points inside the span, in time order
    CPoint m_first, m_last;    // the ends, when they are not grid times
    std::vector<double> m_adLat, m_adLon;
    std::vector<int> m_anVisible;
    int m_nFull = 0;
    int64_t m_nPoints = 0;
};
