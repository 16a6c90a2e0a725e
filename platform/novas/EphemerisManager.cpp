/*
 * Reads a DE-series binary header into CEphemerisConstants, validates them, and answers state
 * queries by finding the Chebyshev record that covers a date and interpolating it.
 * CJplBinaryFile::Open decodes fixed offsets of the first header record in this machine's byte
 * order, derives the record length from the furthest coefficient pointer and refuses constants
 * that have a Problem(). ReadRecord then returns raw records by number. CEphemerisManager::Init
 * copies validated constants and a record-source callback, and State must come after it. State
 * reloads its buffer only when the record number changes, checks that record's own dates, then
 * interpolates and divides by JPLAU.
 */
#include "platform/novas/EphemerisManager.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

namespace novas {

namespace {

// Offsets in JPL's first header record.
constexpr long kOffsetSS = 2652;
constexpr long kOffsetNCON = 2676;
constexpr long kOffsetAU = 2680;
constexpr long kOffsetEMRAT = 2688;
constexpr long kOffsetIPT = 2696;
constexpr long kOffsetLPT = 2844;
// Open reads exactly this many bytes. The three LPT words at 2844 end at 2856, and the twelve
// bodies' IPT triples (144 bytes from 2696) end at 2840.
constexpr long kHeaderBytes = 2856;
constexpr int kMaxRecordLength = 65536;
// Sizes the work arrays in Interpolate. Problem() rejects any body with more coefficients, so
// those arrays are never indexed past 17.
constexpr int kMaxCoefficients = 18;

bool Finite(double d)
{
    return std::isfinite(d);
}

} // namespace

CEphemerisConstants::CEphemerisConstants()
{
    PC[0] = 1.0;
    VC[1] = 1.0;
}

// The first failing test wins. Bodies whose three pointers are all zero are skipped as absent,
// except the Earth-Moon barycentre and the Moon, which are always tested. A body's series must end
// inside the record: with nFirst 3, 13 coefficients, 2 sub-intervals and 3 components it ends at
// double 2 + 78 = 80, so the record needs at least 640 bytes. The sum is formed in long long so
// large header values cannot wrap.
std::string CEphemerisConstants::Problem() const
{
    if (RECORD_LENGTH <= 0 || RECORD_LENGTH % 8 != 0 || RECORD_LENGTH > kMaxRecordLength)
        return "record length " + std::to_string(RECORD_LENGTH) + " is not a multiple of 8 in 8..65536";
    if (!Finite(SS[0]) || !Finite(SS[1]) || !Finite(SS[2]) || !(SS[2] > 0.0) || !(SS[1] > SS[0]))
        return "the span of the ephemeris is empty or not finite";
    if (!Finite(JPLAU) || !(JPLAU > 0.0)) return "the astronomical unit is missing";
    if (!Finite(EM_RATIO) || !(EM_RATIO > 0.0)) return "the Earth/Moon mass ratio is missing";
    const int nDoubles = RecordDoubles();
    for (int nBody = 0; nBody < kBodyCount; ++nBody) {
        const int nFirst = IPT[0][nBody], nCoeff = IPT[1][nBody], nSub = IPT[2][nBody];
        const bool bNeeded = nBody == kBodyEarthMoonBarycentre || nBody == kBodyMoonGeocentric;
        if (!bNeeded && nFirst == 0 && nCoeff == 0 && nSub == 0) continue;
        // Body 11 is counted with two components here and in Open, so this check and the record
        // length Open derives agree.
        const int nComponents = nBody == 11 ? 2 : 3; // the nutations have two
        // nFirst below 3 is refused because the first two doubles of each record are its start and
        // end dates, which State compares.
        if (nFirst < 3 || nCoeff < 1 || nCoeff > kMaxCoefficients || nSub < 1 || nSub > 64 ||
            static_cast<long long>(nFirst - 1) + static_cast<long long>(nComponents) * nCoeff * nSub > nDoubles)
            return "pointer of body " + std::to_string(nBody) + " lies outside a record";
    }
    return {};
}

CJplBinaryFile::~CJplBinaryFile()
{
    Close();
}

void CJplBinaryFile::Close()
{
    if (m_pFile) std::fclose(m_pFile);
    m_pFile = nullptr;
}

// Any earlier file is closed first. Every failure path closes the new one and sets strError, so a
// false return never leaves a handle open.
bool CJplBinaryFile::Open(const std::string& strPath, CEphemerisConstants& c, std::string& strError)
{
    Close();
    m_pFile = std::fopen(strPath.c_str(), "rb");
    if (!m_pFile) {
        strError = "cannot open " + strPath;
        return false;
    }
    unsigned char head[kHeaderBytes];
    if (std::fread(head, 1, sizeof head, m_pFile) != sizeof head) {
        strError = strPath + " is too short for a JPL header";
        Close();
        return false;
    }
    // Values are copied bytewise in this machine's order with no swapping. A file written in the
    // other order is caught only by the NCON test below.
    auto dbl = [&](long off) {
        double d;
        std::memcpy(&d, head + off, sizeof d);
        return d;
    };
    auto i32 = [&](long off) {
        std::int32_t n;
        std::memcpy(&n, head + off, sizeof n);
        return static_cast<int>(n);
    };
    // Resetting the constants keeps values from an earlier Open out of this one.
    c = CEphemerisConstants();
    for (int i = 0; i < 3; ++i)
        c.SS[i] = dbl(kOffsetSS + 8 * i);
    const int nCon = i32(kOffsetNCON);
    c.JPLAU = dbl(kOffsetAU);
    c.EM_RATIO = dbl(kOffsetEMRAT);
    for (int nBody = 0; nBody < kBodyCount; ++nBody)
        for (int nRow = 0; nRow < 3; ++nRow)
            c.IPT[nRow][nBody] = i32(kOffsetIPT + 4 * (3 * nBody + nRow));
    for (int nRow = 0; nRow < 3; ++nRow)
        c.LPT[nRow] = i32(kOffsetLPT + 4 * nRow);
    if (nCon < 0 || nCon > 400) {
        strError = strPath + " is not a JPL ephemeris in this machine's byte order";
        Close();
        return false;
    }
    // The record holds the two date words and every body's coefficients; the
    // last series in the record sets its length.
    int nLast = 2;
    // Example: if the furthest series starts at double 753 with 3 components, 12 coefficients and
    // 8 sub-intervals, it ends at 752 + 288 = 1040 doubles, so RECORD_LENGTH is 8320 bytes. Bodies
    // with pointer 0 add nothing.
    for (int nBody = 0; nBody < kBodyCount; ++nBody) {
        const int nComponents = nBody == 11 ? 2 : 3;
        if (c.IPT[0][nBody] > 0)
            nLast = std::max(nLast, c.IPT[0][nBody] - 1 + nComponents * c.IPT[1][nBody] * c.IPT[2][nBody]);
    }
    // The librations are always counted with three components.
    if (c.LPT[0] > 0) nLast = std::max(nLast, c.LPT[0] - 1 + 3 * c.LPT[1] * c.LPT[2]);
    c.RECORD_LENGTH = nLast * 8;
    const std::string strProblem = c.Problem();
    if (!strProblem.empty()) {
        strError = strPath + ": " + strProblem;
        Close();
        return false;
    }
    m_nRecordLength = c.RECORD_LENGTH;
    return true;
}

// Record n starts at byte (n - 1) times the record length, so record 1 is the first header record.
// The offset is cast to long before multiplying. The buffer is resized and zeroed even when the
// read then fails.
bool CJplBinaryFile::ReadRecord(int nRecord, std::vector<std::uint8_t>& vBytes)
{
    if (!m_pFile || nRecord < 1) return false;
    vBytes.assign(static_cast<size_t>(m_nRecordLength), 0);
    if (std::fseek(m_pFile, static_cast<long>(nRecord - 1) * m_nRecordLength, SEEK_SET) != 0) return false;
    return std::fread(vBytes.data(), 1, vBytes.size(), m_pFile) == vBytes.size();
}

// Readiness is cleared first, so a refused call leaves State returning kNotReady until a later
// Init succeeds. Setting m_nLastRecord to 0 matches no real record, since State's record numbers
// start at 3, so the first query always loads.
bool CEphemerisManager::Init(const CEphemerisConstants& constants, RecordSource source)
{
    m_bReady = false;
    if (!constants.Problem().empty() || !source) return false;
    m_constants = constants;
    m_source = std::move(source);
    m_vBuffer.assign(static_cast<size_t>(constants.RecordDoubles()), 0.0);
    m_nLastRecord = 0;
    m_bReady = true;
    return true;
}

int CEphemerisManager::State(const double dJd[2], int nBody, CStateVector& state)
{
    if (!m_bReady) return kNotReady;
    // A body index outside the table, or a body without a pointer in this ephemeris, gives
    // kNoRecord.
    if (nBody < 0 || nBody >= kBodyCount || m_constants.IPT[0][nBody] <= 0) return kNoRecord;
    const double* SS = m_constants.SS;
    // Days since the start of the ephemeris, the whole days first.
    const double dDays = (dJd[0] - SS[0]) + dJd[1];
    // A NaN, a date before the start or a date after the end gives kOutsideSpan. The end date
    // itself is inside.
    if (!std::isfinite(dDays) || dDays < 0.0 || dDays > SS[1] - SS[0]) return kOutsideSpan;
    // Example with SS = {1000.5, 1128.5, 32}, which gives 4 records. Date 1050.5 gives 50 days,
    // index 1, record 4, dT = (50 - 32) / 32 = 0.5625. The end date 1128.5 gives index 4, clamped
    // to 3 (record 6), with dT = 1.
    const double dRecords = std::floor(dDays / SS[2]);
    int nIndex = static_cast<int>(dRecords);
    const int nCount = static_cast<int>(std::llround((SS[1] - SS[0]) / SS[2]));
    if (nIndex >= nCount) nIndex = nCount - 1; // the last instant belongs to the last record
    const int nRecord = nIndex + 3;
    const double dT = (dDays - nIndex * SS[2]) / SS[2];
    if (nRecord != m_nLastRecord) {
        // The cache mark is cleared before loading, so a failed or mismatched load is retried on
        // the next call instead of trusting a partly filled buffer.
        m_nLastRecord = 0;
        if (!m_source(nRecord, m_vBuffer.data(), static_cast<int>(m_vBuffer.size()))) return kNoRecord;
        // A record carries its own span: refuse one that is not the record asked for.
        const double dStart = SS[0] + nIndex * SS[2];
        // The record's start and end must both match within 1e-6 day.
        if (!(std::fabs(m_vBuffer[0] - dStart) < 1e-6 && std::fabs(m_vBuffer[1] - (dStart + SS[2])) < 1e-6))
            return kNoRecord;
        m_nLastRecord = nRecord;
        // m_nDecoded counts only loads that passed the date check.
        ++m_nDecoded;
    }
    const int nFirst = m_constants.IPT[0][nBody];
    Interpolate(m_vBuffer.data() + (nFirst - 1), m_constants.IPT[1][nBody], m_constants.IPT[2][nBody], dT, SS[2],
                state.dPos, state.dVel);
    // JPLAU is km per AU, so both position and velocity are divided by it.
    const double dScale = 1.0 / m_constants.JPLAU;
    for (int i = 0; i < 3; ++i) {
        state.dPos[i] *= dScale;
        state.dVel[i] *= dScale;
    }
    return kOk;
}

// The normalised time picks the sub-interval and is mapped to -1..1 within it; dT = 1 falls into
// the last sub-interval with tc = 1. Example: nSub 4 and dT 0.5625 give 2.25, sub-interval 2, tc =
// -0.5. pc holds the Chebyshev polynomials, from T(i) = 2 tc T(i-1) - T(i-2). vc holds their
// derivatives, from T'(i) = 2 T(i-1) + 2 tc T'(i-1) - T'(i-2).
void Interpolate(const double* pCoeff, int nCoeff, int nSub, double dT, double dIntervalDays, double dPos[3],
                 double dVel[3])
{
    // The sub-interval and the time within it, scaled to -1..1.
    const double dScaled = dT * nSub;
    int nSubIndex = static_cast<int>(std::floor(dScaled));
    if (nSubIndex >= nSub) nSubIndex = nSub - 1;
    if (nSubIndex < 0) nSubIndex = 0;
    const double tc = 2.0 * (dScaled - nSubIndex) - 1.0;
    double pc[kMaxCoefficients], vc[kMaxCoefficients];
    pc[0] = 1.0;
    pc[1] = tc;
    vc[0] = 0.0;
    vc[1] = 1.0;
    for (int i = 2; i < nCoeff; ++i) {
        pc[i] = 2.0 * tc * pc[i - 1] - pc[i - 2];
        vc[i] = 2.0 * tc * vc[i - 1] + 2.0 * pc[i - 1] - vc[i - 2];
    }
    // Each sub-interval spans dIntervalDays / nSub days mapped onto a width of 2, so d(tc)/d(day)
    // is 2 nSub / dIntervalDays. That is 0.25 per day for 32 days and 4 sub-intervals.
    const double dVelFactor = 2.0 * nSub / dIntervalDays;
    // Coefficients are stored by sub-interval, then by component, nCoeff per component.
    const double* pSub = pCoeff + static_cast<ptrdiff_t>(nSubIndex) * 3 * nCoeff;
    for (int k = 0; k < 3; ++k) {
        const double* c = pSub + k * nCoeff;
        double p = 0.0, v = 0.0;
        for (int i = nCoeff - 1; i >= 0; --i)
            p += c[i] * pc[i];
        for (int i = nCoeff - 1; i >= 1; --i)
            v += c[i] * vc[i];
        dPos[k] = p;
        dVel[k] = v * dVelFactor;
    }
}

} // namespace novas
