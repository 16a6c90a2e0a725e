#pragma once
// The Sun's illumination of the Earth at one instant: sub-solar and
// anti-solar longitudes, the Sun's declination and right ascension, GMST and
// the geometric day/night terminator as a curve of latitude against
// longitude. Built on the stack for one drawing step and queried there; the
// object itself is not shared between threads, but any number of objects may
// be built and used on different threads at once.
#include <cstdint>
#include <ctime>

class CSunlight {
public:
    // tTime: UTC seconds since 1970, taken as given (a caller that wants the
    // present passes the present); nOffsetSec is added to the time for the
    // Earth's rotation only: the Sun's right ascension and declination are
    // those of tTime itself. The observer only feeds outputs of the solar
    // position that this object does not keep.
    CSunlight(int64_t tTime, int nOffsetSec, double dObsLatDeg = 0.0, double dObsLonDeg = 0.0);
    virtual ~CSunlight();

    CSunlight(const CSunlight&) = delete;
    CSunlight& operator=(const CSunlight&) = delete;
    CSunlight(CSunlight&& other) noexcept;
    CSunlight& operator=(CSunlight&& other) noexcept;

    // Turns the Earth to the given time + nOffsetSec, keeping the Sun of the
    // given time: the object then answers exactly as one built with this
    // offset, without computing the Sun and the terminator curve again (the
    // curve depends on the declination only). The greylines share one curve
    // this way.
    void SetRotationOffset(int nOffsetSec);

    // Terminator latitude (degrees) at a longitude (degrees east); 0 when the
    // longitude lies outside the curve's span.
    void GetTerminatorLatitude(float fLonDeg, float* pfLatDeg);

    // Writes the terminator latitude at the longitude and the mirrored flag
    // (set: points north of the terminator are lit). Returns 3 when the span
    // low..high lies wholly on the day side, 2 wholly on the night side, 0 when
    // the terminator crosses it (an edge on the terminator counts as crossing).
    int Classify(float fLonDeg, float fLowLatDeg, float fHighLatDeg, float* pfLatDeg, int* pnMirrored);

    // Geometric altitude of the Sun's centre (degrees, no refraction) seen
    // from a point, from the sub-solar point of this object: positive on the
    // day side of the terminator. Cheap enough for per-pixel shading.
    double GetSunAltitudeDeg(double dLatDeg, double dLonDeg) const;

    enum : int { CLASSIFY_CROSSES = 0, CLASSIFY_NIGHT = 2, CLASSIFY_DAY = 3 };
    static constexpr int kCapacity = 10002;

    // Read directly by the map window.
    int m_nMirrored = 0;            // 1 when the declination is zero or north (north pole lit)
    int64_t m_tTime = 0;            // given time + offset
    double m_dGMST = 0.0;           // hours, 0..24, at m_tTime
    double m_dJulianDay = 0.0;      // of m_tTime
    double m_dDeclination = 0.0;    // degrees, of the given time
    double m_dSubSolarLon = 0.0;    // degrees east, 0..360
    double m_dAntiSolarLon = 0.0;   // degrees east, 0..360
    double m_dRightAscension = 0.0; // degrees, of the given time
    std::tm m_tmUtc{};              // broken-down m_tTime
    int m_nCachedIndex = 0;         // last bracket found
    int m_nPoints = 0;              // 10000 (mirrored) or 10002
    int m_nCapacity = kCapacity;
    double* m_pdLatDeg = nullptr;    // kCapacity latitudes, degrees; point k is
    double* m_pdRelLonDeg = nullptr; // (m_pdLatDeg[k], m_pdRelLonDeg[k]); longitudes
                                     // east of the anti-solar longitude. Owned.

    // The sub-solar point's latitude is the declination.
    double GetSubSolarLat() const { return m_dDeclination; }
    // Sub-solar longitude in -180..180.
    double GetSubSolarLon180() const { return m_dSubSolarLon > 180.0 ? m_dSubSolarLon - 360.0 : m_dSubSolarLon; }

private:
    bool Lookup(double dLonDeg, double* pdLatDeg);
    void SetRotation(int64_t tTime, int nOffsetSec);

    int64_t m_tGiven = 0; // the time of the Sun
};
