/*
 * Implements the rotator command sets on the serial port. The base class holds the shared
 * exchanges and the pure GS-232 and DCU-1 reply parsers; each controller class picks DCU-1 or
 * GS-232 strings by the current protocol number, so a SetProtocol call changes every later
 * command. The ERC Mini's Initialise reads its parameter block, traces it and switches to the
 * command set the controller reports. A failed exchange or a reply without a usable number gives
 * kHeadingUnknown.
 */
#include "feeds/RotatorProtocols.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "core/AppLog.h"

namespace {

// The leading decimal number of the text, after blanks and an optional
// sign; kHeadingUnknown when there is none or it is negative.
int LeadingNumber(std::string_view str)
{
    // Leading spaces, tabs, CRs and LFs are skipped.
    std::size_t i = 0;
    while (i < str.size() && (str[i] == ' ' || str[i] == '\t' || str[i] == '\r' || str[i] == '\n'))
        ++i;
    bool bNegative = false;
    // The sign is taken here because std::from_chars does not accept a leading '+'; "-0" still
    // gives 0.
    if (i < str.size() && (str[i] == '+' || str[i] == '-')) bNegative = str[i++] == '-';
    int nValue = 0;
    const auto result = std::from_chars(str.data() + i, str.data() + str.size(), nValue);
    // No digits, or a value beyond int, gives unknown; text after the digits is ignored, so "045;"
    // gives 45.
    if (result.ec != std::errc() || result.ptr == str.data() + i) return kHeadingUnknown;
    if (bNegative && nValue != 0) return kHeadingUnknown;
    return nValue;
}

int WrapDegrees(int nDegrees)
{
    // Works for negatives too: -90 gives 270, 720 gives 0.
    return ((nDegrees % 360) + 360) % 360;
}

} // namespace

const char* CProtocolBase::GetProtocolName(int nProtocol)
{
    switch (nProtocol) {
    case GS232A:
        return "GS232A";
    case GS232B:
        return "GS232B";
    case DCU1:
        return "DCU-1";
    case ERC_MINI:
        return "ERC Mini";
    case ERC_V4:
        return "ERC V4";
    default:
        return "Unknown";
    }
}

int CProtocolBase::ParseGS232Azimuth(int nProtocol, std::string_view strReply)
{
    std::string_view strText = strReply;
    const std::size_t nPlus = strReply.find('+');
    const std::size_t nEquals = strReply.find('=');
    // GS-232A "+0123" gives 123 and GS-232B "AZ=180" gives 180; for other protocol numbers a '+'
    // wins over an '='.
    if (nProtocol == GS232A) {
        if (nPlus != std::string_view::npos) strText = strReply.substr(nPlus + 1, 4);
    } else if (nProtocol == GS232B) {
        if (nEquals != std::string_view::npos) strText = strReply.substr(nEquals + 1, 3);
    } else if (nPlus != std::string_view::npos) {
        strText = strReply.substr(nPlus + 1, 4);
    } else if (nEquals != std::string_view::npos) {
        strText = strReply.substr(nEquals + 1, 3);
    }
    return LeadingNumber(strText);
}

int CProtocolBase::ParseDCU1Azimuth(std::string_view strReply, std::string* pstrPiece)
{
    std::size_t nStart = 0;
    // The <= lets the piece after the last ';' (or a reply with no ';') be checked; nStart passes
    // the size only after that piece. ";045" gives 45 from the second piece.
    while (nStart <= strReply.size()) {
        std::size_t nEnd = strReply.find(';', nStart);
        if (nEnd == std::string_view::npos) nEnd = strReply.size();
        const std::string_view strPiece = strReply.substr(nStart, nEnd - nStart);
        if (strPiece.size() == 3 &&
            std::all_of(strPiece.begin(), strPiece.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            if (pstrPiece) *pstrPiece = std::string(strPiece);
            return (strPiece[0] - '0') * 100 + (strPiece[1] - '0') * 10 + (strPiece[2] - '0');
        }
        nStart = nEnd + 1;
    }
    return kHeadingUnknown;
}

bool CProtocolBase::Command(const char* pszLabel, const std::string& strCommand)
{
    std::string strReply;
    // The reply is discarded; the result is only whether the exchange succeeded.
    return WriteRead(pszLabel, strCommand, 0, strReply, kMaxReply, EReply::Optional);
}

int CProtocolBase::GetAzimuthGS232()
{
    std::string strReply;
    if (!WriteRead("Get Azimuth", "C\r", '\n', strReply, kMaxReply)) return kHeadingUnknown;
    return ParseGS232Azimuth(m_nProtocol, strReply);
}

int CProtocolBase::GetAzimuthDCU1()
{
    std::string strReply;
    if (!WriteRead("Get Azimuth", "AI1;", 0, strReply, kMaxReply)) return kHeadingUnknown;
    std::string strPiece;
    const int nHeading = ParseDCU1Azimuth(strReply, &strPiece);
    // Traced only when a piece was found and either trace flag is set.
    if (nHeading != kHeadingUnknown && (m_bTrace || m_bTraceOnce))
        Trace("Azimuth = %d\xC2\xB0 (%s)", nHeading, strPiece.c_str());
    return nHeading;
}

// ---------------------------------------------------------------------------
// ERC V4 class

void CProtocolERCV4::Initialise()
{
    Trace("Protocol = %d, %s", GetProtocol(), GetProtocolName(GetProtocol()));
    Trace("%s", "");
}

bool CProtocolERCV4::RotateCW()
{
    // DCU-1 has no free rotation here: clockwise targets 359 and anticlockwise 000, in the same
    // AP1 form SetAzimuth uses.
    return Command("Rotate CW", UsesDCU1() ? "AP1359;AM1;" : "R\r");
}

bool CProtocolERCV4::RotateCCW()
{
    return Command("Rotate CCW", UsesDCU1() ? "AP1000;AM1;" : "L\r");
}

bool CProtocolERCV4::Stop()
{
    return Command("Stop", UsesDCU1() ? "ST1;" : "A\r");
}

int CProtocolERCV4::GetAzimuth()
{
    return UsesDCU1() ? GetAzimuthDCU1() : GetAzimuthGS232();
}

bool CProtocolERCV4::SetAzimuth(int nDegrees)
{
    // Wrapped first so %03d always writes three digits: 365 sends "M005" or "AP1005;AM1;".
    nDegrees = WrapDegrees(nDegrees);
    const std::string strLabel = Format("Set Azimuth = %d\xC2\xB0", nDegrees);
    return Command(strLabel.c_str(), UsesDCU1() ? Format("AP1%03d;AM1;", nDegrees) : Format("M%03d\r", nDegrees));
}

// ---------------------------------------------------------------------------
// ERC Mini

namespace {

struct SMiniQuery {
    const char* pszCode;
    const char* pszName;
};

// Order matters: Initialise reads the controller's protocol from entry 2, "rPRO".
constexpr SMiniQuery kMiniQueries[] = {
    {"rFMW", "Firmware version"},
    {"rBAU", "Baudrate"},
    {"rPRO", "Protocol"},
    {"rANR", "Angle right"},
    {"rANL", "Angle left"},
    {"rCAR", "Calibration right"},
    {"rCAL", "Calibration left"},
    {"rDBM", "Delay before move"},
    {"rPSR", "Programmable stop right"},
    {"rPSL", "Programmable stop left"},
    {"rTOL", "Tolerance"},
    {"rAOF", "Antenna offset"},
    {"rSPF", "Speed function"},
    {"rSPL", "Speed at low speed"},
    {"rSPH", "Speed at high speed"},
};

} // namespace

void CProtocolERCMini::Initialise()
{
    constexpr std::size_t kCount = std::size(kMiniQueries);
    // All exchanges run first; the table is traced afterwards in one block.
    std::string astrReply[kCount];
    for (std::size_t i = 0; i < kCount; ++i) {
        const std::string strLabel = Format("ERC-Mini %s", kMiniQueries[i].pszName);
        WriteRead(strLabel.c_str(), Format("%s\r", kMiniQueries[i].pszCode), '\r', astrReply[i], kMaxReply - 1);
    }
    int nWidth = 0;
    for (const SMiniQuery& q : kMiniQueries)
        nWidth = std::max(nWidth, static_cast<int>(std::strlen(q.pszName)));
    for (std::size_t i = 0; i < kCount; ++i) {
        std::string strReply = astrReply[i];
        while (!strReply.empty() && (strReply.back() == '\r' || strReply.back() == '\n'))
            strReply.pop_back();
        // The first four characters are the echoed query code, the rest its value: "rBAU9600"
        // splits into "rBAU" and "9600".
        const std::string strCode = strReply.substr(0, 4);
        const std::string strRest = strReply.size() > 4 ? strReply.substr(4) : std::string();
        Trace("ERC-Mini %-*.*s %s %s", nWidth, nWidth, kMiniQueries[i].pszName, strCode.c_str(), strRest.c_str());
    }
    Trace("%s", "");
    // The command set the controller uses: the number after "rPRO".
    const std::string& strProtocol = astrReply[2];
    // A reply of four characters or fewer, or with no number, falls back to 0 (GS-232A); "rPRO2"
    // selects DCU-1. Any other number is stored as it is, and only 2 switches the commands to
    // DCU-1.
    int nProtocol = strProtocol.size() > 4 ? LeadingNumber(std::string_view(strProtocol).substr(4)) : 0;
    if (nProtocol == kHeadingUnknown) nProtocol = 0;
    SetProtocol(nProtocol);
    Trace("Protocol = %d, %s", GetProtocol(), GetProtocolName(GetProtocol()));
    Trace("%s", "");
}

bool CProtocolERCMini::RotateCW()
{
    // The Mini's DCU-1 rotate commands are single letters with no terminator.
    return Command("Rotate CW", UsesDCU1() ? "U" : "R\r");
}

bool CProtocolERCMini::RotateCCW()
{
    return Command("Rotate CCW", UsesDCU1() ? "D" : "L\r");
}

bool CProtocolERCMini::Stop()
{
    return Command("Stop", UsesDCU1() ? "AS1;" : "A\r");
}

int CProtocolERCMini::GetAzimuth()
{
    return UsesDCU1() ? GetAzimuthDCU1() : GetAzimuthGS232();
}

bool CProtocolERCMini::SetAzimuth(int nDegrees)
{
    nDegrees = WrapDegrees(nDegrees);
    const std::string strLabel = Format("Set Azimuth = %d\xC2\xB0", nDegrees);
    return Command(strLabel.c_str(), UsesDCU1() ? Format("AP1%03d;", nDegrees) : Format("M%03d\r", nDegrees));
}
