#pragma once
// The JPL planetary ephemeris (DE series) as Chebyshev records: the header
// constants, a reader of JPL's binary file, and the record lookup with
// interpolation that gives a body's position and velocity for a TDB date.
//
// CEphemerisManager keeps the last record it decoded and is not thread-safe:
// one caller at a time. Nothing here throws; every failure is a status code.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace novas {

// Body indexes of the pointer table (IPT's second index).
enum EJplBody : int {
    kBodyMercury = 0,
    kBodyEarthMoonBarycentre = 2,
    kBodyMoonGeocentric = 9,
    kBodySun = 10,
    kBodyCount = 12,
};

// The header constants of an ephemeris, under JPL's names. PC, VC and TWOT
// are the interpolation work values that the record file carries along; they
// start as the first Chebyshev polynomials (PC = 1, 0, ..; VC = 0, 1, ..).
struct CEphemerisConstants {
    CEphemerisConstants();

    int IPT[3][kBodyCount] = {}; // row 0 first coefficient (1-based, in doubles), 1 per component, 2 sub-intervals
    int LPT[3] = {};             // the same for the librations
    int RECORD_LENGTH = 0;       // bytes
    double SS[3] = {};           // first JD, last JD, days per record
    double JPLAU = 0.0;          // km per astronomical unit
    double PC[18] = {};
    double VC[18] = {};
    double TWOT = 0.0;
    double EM_RATIO = 0.0; // Earth/Moon mass ratio

    // Empty when the constants can be used for the Moon's place, else what is
    // wrong (record length 0, not a multiple of 8 or over 65,536 bytes, a
    // span that is empty or not finite, a pointer outside a record, ...).
    std::string Problem() const;
    int RecordDoubles() const { return RECORD_LENGTH / 8; }
};

// JPL's binary ephemeris file in this machine's byte order: two header
// records (titles, names, SS, NCON, AU, EMRAT, IPT body by body, DENUM, LPT;
// constant values) and then the data records, numbered from 1 for the first
// header record.
class CJplBinaryFile {
public:
    CJplBinaryFile() = default;
    ~CJplBinaryFile();
    CJplBinaryFile(const CJplBinaryFile&) = delete;
    CJplBinaryFile& operator=(const CJplBinaryFile&) = delete;

    // Reads the header into the constants; false with a reason.
    bool Open(const std::string& strPath, CEphemerisConstants& constants, std::string& strError);
    // The bytes of record n (1-based); false when it cannot be read whole.
    bool ReadRecord(int nRecord, std::vector<std::uint8_t>& vBytes);
    void Close();

private:
    std::FILE* m_pFile = nullptr;
    int m_nRecordLength = 0;
};

// Position (AU) and velocity (AU per day) of one body.
struct CStateVector {
    double dPos[3] = {};
    double dVel[3] = {};
};

class CEphemerisManager {
public:
    // Fills the buffer (RecordDoubles() doubles) with record n; false when the
    // record is missing or unusable.
    using RecordSource = std::function<bool(int nRecord, double* pBuffer, int nDoubles)>;

    enum EStatus : int { kOk = 0, kNotReady = 1, kOutsideSpan = 2, kNoRecord = 3 };

    // False (and not ready) when the constants have a Problem().
    bool Init(const CEphemerisConstants& constants, RecordSource source);
    bool IsReady() const { return m_bReady; }
    const CEphemerisConstants& Constants() const { return m_constants; }

    // The body's state at the TDB Julian date dJd[0] + dJd[1] (barycentric,
    // except the Moon, which is geocentric), in AU and AU/day.
    int State(const double dJd[2], int nBody, CStateVector& state);

    // Records decoded so far (each change of record decodes one).
    int RecordsDecoded() const { return m_nDecoded; }

private:
    CEphemerisConstants m_constants;
    RecordSource m_source;
    std::vector<double> m_vBuffer;
    int m_nLastRecord = 0;
    int m_nDecoded = 0;
    bool m_bReady = false;
};

// Chebyshev interpolation of one body's coefficients: nCoeff per component,
// nSub sub-intervals, for the normalised time t (0..1 over the record) and
// the record length in days. Position in the coefficients' unit, velocity in
// that unit per day.
void Interpolate(const double* pCoeff, int nCoeff, int nSub, double dT, double dIntervalDays, double dPos[3],
                 double dVel[3]);

} // namespace novas
