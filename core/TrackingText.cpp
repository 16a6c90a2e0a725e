/*
 * Formats a satellite's azimuth, elevation and range rate as tracking text in one of two formats
 * and passes it to a single, process-wide sink. PostTrackingPosition formats the text, lets a
 * CTrackingTextMemory suppress repeats of the same text within one second, and then posts it.
 * Until SetTrackingDataSink installs a function, posted text is dropped.
 */
#include "core/TrackingText.h"

#include "core/Numbers.h"

namespace {

std::function<void(const char*)>& Sink()
{
    // One sink is shared by every caller; replacing it affects all later posts.
    static std::function<void(const char*)> s_fnSink;
    return s_fnSink;
}

constexpr unsigned kTrackingFrequency = 100000000;

// Below 0 is sent as 0; -0.0 reads as 0 too.
double ClampElevation(double dElevationDeg)
{
    // Returning a literal 0.0 also turns -0.0 into +0.0, so the text never shows "-0.0".
    return dElevationDeg < 0 || dElevationDeg == 0 ? 0.0 : dElevationDeg;
}

std::string Cut(std::string str)
{
    if (str.size() > kMaxTrackingText) {
        std::size_t n = kMaxTrackingText;
        // If the cut would land on a UTF-8 continuation byte, it steps back to that character's
        // lead byte, so the text keeps only whole characters.
        while (n > 0 && (static_cast<unsigned char>(str[n]) & 0xC0) == 0x80)
            --n; // keep whole UTF-8 characters
        str.resize(n);
    }
    return str;
}

} // namespace

std::string TrackingName(const std::string& strName)
{
    std::string str = strName;
    for (char& c : str)
        if (c == ' ') c = '-';
    return str;
}

std::string FormatNovaText(const std::string& strName, double dAzimuthDeg, double dElevationDeg, double dRangeRateKmS)
{
    const double dEl = ClampElevation(dElevationDeg);
    std::string str = TrackingName(strName);
    str += " AZ:" + FormatFixed(dAzimuthDeg, 1);
    str += " EL:+" + FormatFixed(dEl, 1);
    str += " RR:" + FormatFixed(dRangeRateKmS, 10);
    // The above-horizon flag uses the unclamped elevation, so -0.0 counts as Y.
    str += dElevationDeg >= 0 ? " AH:Y" : " AH:N";
    return Cut(std::move(str));
}

std::string FormatOrbitronText(const std::string& strName, double dAzimuthDeg, double dElevationDeg)
{
    std::string str = "SN" + TrackingName(strName);
    str += " AZ" + FormatFixed(dAzimuthDeg, 1);
    str += " EL" + FormatFixed(ClampElevation(dElevationDeg), 1);
    str += " DN" + std::to_string(kTrackingFrequency);
    str += " UP" + std::to_string(kTrackingFrequency);
    return Cut(std::move(str));
}

std::string FormatTrackingText(int nFormat, const std::string& strName, double dAzimuthDeg, double dElevationDeg,
                               double dRangeRateKmS)
{
    switch (nFormat) {
    case DDE_FORMAT_NOVA:
        return FormatNovaText(strName, dAzimuthDeg, dElevationDeg, dRangeRateKmS);
    case DDE_FORMAT_ORBITRON:
        return FormatOrbitronText(strName, dAzimuthDeg, dElevationDeg);
    default:
        return {};
    }
}

bool CTrackingTextMemory::ShouldPush(std::int64_t nSecond, int nFormat, const std::string& strText)
{
    // Suppresses only an exact repeat: the same second, format and text. Any change in these, or
    // the first call, updates the memory and allows a post.
    if (m_bAny && nSecond == m_nSecond && nFormat == m_nFormat && strText == m_strText) return false;
    m_bAny = true;
    m_nSecond = nSecond;
    m_nFormat = nFormat;
    m_strText = strText;
    return true;
}

void PostTrackingData(const char* pszText)
{
    // With no sink set nothing happens; a null text is posted as "".
    if (Sink()) Sink()(pszText ? pszText : "");
}

void SetTrackingDataSink(std::function<void(const char*)> fnSink)
{
    Sink() = std::move(fnSink);
}

bool PostTrackingPosition(CTrackingTextMemory& memory, std::int64_t nSecond, int nFormat, const std::string& strName,
                          double dAzimuthDeg, double dElevationDeg, double dRangeRateKmS)
{
    // An unknown format returns before the memory is touched, so it cannot hide a later identical
    // post.
    if (nFormat != DDE_FORMAT_NOVA && nFormat != DDE_FORMAT_ORBITRON) return false;
    const std::string strText = FormatTrackingText(nFormat, strName, dAzimuthDeg, dElevationDeg, dRangeRateKmS);
    if (!memory.ShouldPush(nSecond, nFormat, strText)) return false;
    PostTrackingData(strText.c_str());
    return true;
}
