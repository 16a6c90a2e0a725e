#pragma once
// One satellite's general-perturbations mean element set as it arrives in
// CCSDS OMM XML: every element kept as text, turned into numbers and an
// SGP4/SDP4 orbit by Initialise, and asked for positions, look angles,
// sub-satellite points, the next rise (AOS), footprints and ground tracks.
//
// Positions for a decayed or damaged element set come back as a status
// (orbit::ESgp4Error) and never as NaN; callers skip such a satellite.
//
// A definition is used by one thread at a time (the caches change). The
// catalogue's definitions are reached only under g_csSatellites (see
// SatelliteDefnList.h); the map works on private copies made with Copy.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/orbit/Coordinates.h"
#include "platform/orbit/Sgp4.h"

// One computed state of a satellite.
struct CSatellitePosition {
    int64_t m_tTime = 0;         // UTC seconds since 1970
    double m_dObserverLat = 0.0; // degrees
    double m_dObserverLon = 0.0; // degrees
    double m_dObserverAlt = 0.0; // metres
    bool m_bDescending = false;  // the inertial velocity points south
    bool m_bVisible = false;     // elevation above 0
    double m_dAzimuth = 0.0;     // degrees
    double m_dElevation = 0.0;   // degrees
    double m_dLongitude = 0.0;   // sub-satellite point, degrees, (-180, 180]
    double m_dLatitude = 0.0;    // degrees
    double m_dRange = 0.0;       // slant range, metres
    double m_dRangeRate = 0.0;   // km/s, positive when receding
    double m_dAltitude = 0.0;    // above the ellipsoid, metres
    double m_dTilt = 0.0;        // polarisation tilt, degrees (GetFootprint only)
};
// The name the map's satellite layer knows this record by.
using CSatelliteState = CSatellitePosition;

class CSatelliteDefn {
public:
    static constexpr int kFootprintPoints = 1440;        // plus one closing point
    static constexpr int kGroundTrackSlots = 172800;     // one per second, 48 hours
    static constexpr int64_t kAosSearchSeconds = 432000; // 5 days
    static constexpr int64_t kAosCacheSeconds = 3600;

    CSatelliteDefn();
    ~CSatelliteDefn();
    CSatelliteDefn(const CSatelliteDefn&) = delete;            // use Copy
    CSatelliteDefn& operator=(const CSatelliteDefn&) = delete; // use Copy

    // Rebuilds the numbers and the orbit from the texts. False (and m_bValid
    // false) for an empty or non-positive NORAD_CAT_ID, an EPOCH shorter than 25 characters
    // or not a date and time, a mean motion not above 0, an eccentricity
    // outside [0, 1), or elements the propagator refuses.
    bool Initialise();

    // State at a UTC Julian date seen from an observer (degrees, metres).
    // Fills every field but m_tTime and m_dTilt. An error leaves pos with
    // m_bVisible false and is returned; a definition without an orbit gives
    // NotInitialised.
    orbit::ESgp4Error GetPosition(double dJd, double dObsLatDeg, double dObsLonDeg, double dObsAltM,
                                  CSatellitePosition& pos) const;

    // The sub-satellite point at a time; computed at most once per second.
    // False when the satellite has no position then.
    bool GetSubPoint(int64_t tTime, double& dLatDeg, double& dLonDeg);

    // The first whole second after tTime with the satellite above the
    // observer's horizon: 0 when dElevationDeg (the current elevation) is 0
    // or more or the definition is not valid; -1 when it does not rise within
    // five days (or its orbit fails on the way). Cached for an hour per
    // element set and observer, "never rises" included.
    int64_t GetNextAOS(int64_t tTime, double dObsAltKm, double dElevationDeg, double dObsLatDeg, double dObsLonDeg);

    // The footprint circle (the area that sees the satellite at or above
    // dMinElevationDeg) as 1440 points 0.25 degrees of azimuth apart, starting
    // due north of the sub-satellite point, plus a closing copy of point 0;
    // pdLat and pdLon hold 1441 values. Longitudes have dLonOffsetDeg taken off
    // and lie in (-180, 180]. Fills pos, including m_dTilt. False, with the
    // arrays untouched, when the satellite has no position.
    bool GetFootprint(int64_t tTime, double* pdLat, double* pdLon, int nPoints, CSatellitePosition& pos,
                      double dObsLatDeg, double dObsLonDeg, double dObsAltM, double dLonOffsetDeg,
                      double dMinElevationDeg);

    // Ground-track points from tTime - nBefore to tTime + nAfter seconds every
    // nStep seconds (nStep must be 1 or more, else nothing is written):
    // latitude, longitude (degrees) and visible (elevation above 0 for the
    // observer). Writes at most nMaxPoints and returns the number written;
    // seconds without a position are left out.
    int GetGroundTrack(int64_t tTime, double* pdLat, double* pdLon, int* pnVisible, int nMaxPoints, int nBefore,
                       int nAfter, int nStep, double dObsLatDeg, double dObsLonDeg, double dObsAltM);

    // Deep copy of the texts and numbers (under g_csSatellites when bLock).
    // The orbit is dropped: Initialise must follow. The caches survive only
    // while OBJECT_NAME stays the same (the ground track is keyed on its own).
    void Copy(const CSatelliteDefn& src, bool bLock);

    // True when other carries the same element set (number, name, epoch and
    // every element text): a copy of it needs no new orbit.
    bool HasSameElements(const CSatelliteDefn& other) const;

    // Angular radius (degrees of arc) of the circle on the ground from which a
    // satellite at dAltM stands at least dMinElevationDeg above the horizon.
    static double FootprintRadiusDeg(double dAltM, double dMinElevationDeg);
    // Polarisation tilt (degrees, (-90, 90]) of a satellite over dSatLonDeg
    // seen from an observer; finite on the equator.
    static double PolarisationTiltDeg(double dObsLatDeg, double dObsLonDeg, double dSatLonDeg);

    // One ground-track point at a whole second for an observer: latitude and
    // longitude (degrees, longitude in (-180, 180]) and visible (elevation
    // above 0). False, outputs untouched, when there is no position then.
    bool GetTrackPoint(int64_t tTime, const orbit::CObserverSite& site, double& dLatDeg, double& dLonDeg,
                       bool& bVisible) const;

    // Number of AOS searches run so far (a cached answer runs none).
    int GetAosSearchCount() const { return m_nAosSearches; }

    bool HasOrbit() const { return m_pOrbit && m_pOrbit->IsValid(); }
    const orbit::CSgp4* GetOrbit() const { return m_pOrbit.get(); }
    double GetEpochJulianDate() const { return m_dEpochJd; }

    // Set by Initialise when the orbit was built.
    bool m_bValid = false;

    // Texts (UTF-8), named after their OMM elements.
    std::string m_strId, m_strVersion;
    std::string m_strCreationDate, m_strOriginator;
    std::string m_strGroup; // the data set the definition came from
    std::string m_strObjectName, m_strObjectId, m_strCenterName, m_strRefFrame, m_strTimeSystem, m_strMeanElementTheory;
    std::string m_strEpoch, m_strMeanMotion, m_strEccentricity, m_strInclination, m_strRaOfAscNode,
        m_strArgOfPericenter, m_strMeanAnomaly;
    std::string m_strEphemerisType, m_strClassificationType, m_strNoradCatId, m_strElementSetNo, m_strRevAtEpoch,
        m_strBstar, m_strMeanMotionDot, m_strMeanMotionDdot;

    // Numbers parsed from the texts (revolutions per day, degrees).
    double m_dMeanMotion = 0.0, m_dEccentricity = 0.0, m_dInclination = 0.0, m_dRaOfAscNode = 0.0,
           m_dArgOfPericenter = 0.0, m_dMeanAnomaly = 0.0;
    int m_nEpochYear = 0;     // four digits
    double m_dEpochDay = 0.0; // day of year, 1.0 = 1 January 00:00
    double m_dBstar = 0.0, m_dMeanMotionDot = 0.0, m_dMeanMotionDdot = 0.0;
    int m_nEphemerisType = 0, m_nNoradCatId = 0, m_nElementSetNo = 0, m_nRevAtEpoch = 0;

private:
    bool BuildOrbit();
    // Elevation (radians) at a whole second; false when there is no position.
    bool ElevationAt(const orbit::CObserverSite& site, int64_t tTime, double& dElevationRad) const;
    void ClearNamedCaches();

    std::unique_ptr<orbit::CSgp4> m_pOrbit;
    int m_nRecordEpochYear = 0;     // two digits, as the element set gives it
    double m_dRecordEpochDay = 0.0; // to six decimals, as the element set gives it
    double m_dEpochJd = 0.0;

    struct CAosCache {
        bool bValid = false;
        std::string strObjectName, strEpoch;
        double dLat = 0, dLon = 0, dAltKm = 0;
        int64_t tFirst = 0, tLast = 0, tAos = 0;
    } m_aos;

    struct CFootprintCache {
        int64_t tTime = 0;
        double dLat = 0, dLon = 0, dAltM = 0, dLonOffset = 0, dMinElevation = 0;
        int nPoints = 0; // kFootprintPoints once filled
        std::vector<double> aLat, aLon;
        CSatellitePosition pos;
    } m_footprint;
    CSatellitePosition m_footprintPos; // keyed by its own time and observer fields

    struct CGroundTrackCache {
        int64_t tFirst = 0, tLast = 0;
        int nSlots = 0;
        double dEpochJd = 0;
        int nNoradCatId = 0;
        double dLat = 0, dLon = 0, dAltM = 0;
        std::vector<double> aLat, aLon;
        std::vector<uint8_t> aFlags; // bit 0 filled, bit 1 visible
    } m_track;

    CSatellitePosition m_subPoint;
    int m_nAosSearches = 0;
};
