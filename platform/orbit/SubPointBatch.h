#pragma once
// Sub-satellite points of a whole catalogue at one instant.
//
// CSubPointBatch takes copies of propagators once (when a catalogue is loaded)
// and then gives every set's geodetic sub-point at a UTC Julian date in one
// call. The near-Earth sets are kept as arrays of their per-set constants and
// run through a position-only SGP4 (no velocity, a fixed number of Kepler
// steps, no arctangent for the argument of latitude) in loops the compiler
// vectorises, with one sidereal time for all; deep-space sets take
// CSgp4::Propagate. Points agree with CSgp4::Propagate followed by
// EciToGeodetic to well below 1e-6 degrees, and each slot's status is the one
// Propagate gives at that time.
//
// Add and Clear change the batch; GetSubPoints is const, keeps no state
// between calls and may run on any number of threads at once. No call throws
// (but for memory in Add), and a slot with an error holds 0, never NaN.
#include <cstddef>
#include <vector>

#include "platform/orbit/Sgp4.h"

namespace orbit {

struct CSubPoint {
    double dLatDeg = 0.0; // geodetic (WGS-72)
    double dLonDeg = 0.0; // east positive, (-180, 180]
    ESgp4Error eError = ESgp4Error::NotInitialised;
};

class CSubPointBatch {
public:
    // Adds a slot for a propagator (copied; nullptr or an invalid one gives a
    // slot that always reports NotInitialised) and returns its index.
    int Add(const CSgp4* pSgp4);
    void Clear();
    int GetCount() const { return static_cast<int>(m_aSlots.size()); }
    int GetNearEarthCount() const { return static_cast<int>(m_aNearSlot.size()); }

    // Every slot's sub-point at a UTC Julian date; aPoints gets GetCount()
    // entries, in slot order.
    void GetSubPoints(double dJd, std::vector<CSubPoint>& aPoints) const;

private:
    enum class EKind : unsigned char { Invalid, NearEarth, General };
    struct CSlot {
        EKind eKind;
        int nIndex; // into the near-Earth arrays or m_aGeneral
    };
    // Per-set constants of the near-Earth sets, one array per constant (see
    // ENear in the source; sets with a low perigee have the extra drag terms
    // set to 0, which leaves their path unchanged).
    static constexpr int kNearConstants = 34;
    std::vector<double> m_aNear[kNearConstants];
    std::vector<int> m_aNearSlot;
    std::vector<CSlot> m_aSlots;
    std::vector<CSgp4> m_aGeneral;
};

// The geodetic sub-point (WGS-72, degrees, longitude in (-180, 180]) of a
// TEME position, given the sine and cosine of the Greenwich sidereal angle:
// Bowring's latitude with one fixed-point step more (within 1e-9 degrees of
// the fully iterated latitude for every orbit of the verification set, from
// low Earth orbit to beyond geostationary height). False, with 0 for both, for
// the Earth's centre or a position that is not finite.
bool GeodeticSubPoint(const double dPosKm[3], double dSinGmst, double dCosGmst, double& dLatDeg, double& dLonDeg);

} // namespace orbit
