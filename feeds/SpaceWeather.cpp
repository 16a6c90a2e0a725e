#include "feeds/SpaceWeather.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/CivilDate.h"
#include "core/Numbers.h"
#include "core/SettingsStore.h"

namespace {

// A line without the CR that a CR LF text leaves at its end.
std::string_view Line(const std::string& str)
{
    std::string_view s(str);
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

std::string WithoutBlanks(std::string_view str)
{
    std::string strOut;
    for (char c : str)
        if (c != ' ' && c != '\t') strOut += c;
    return strOut;
}

// A calendar date that exists (the day can be turned into a time).
bool IsValidDate(int nYear, int nMonth, int nDay)
{
    return nMonth >= 1 && nMonth <= 12 && nDay >= 1 && nDay <= civil::DaysInMonth(nYear, nMonth);
}

// A number written as a decimal fraction ("1.67", " -1.00"), rounded half away
// from zero; text that is not a number reads 0.
int ReadRoundedDecimal(std::string_view str)
{
    const std::string strTrim = Trim(str);
    double d = 0.0;
    const char* pBegin = strTrim.data();
    const char* pEnd = pBegin + strTrim.size();
    if (pBegin != pEnd && *pBegin == '+') ++pBegin;
    auto [p, ec] = std::from_chars(pBegin, pEnd, d);
    if (ec != std::errc() || !std::isfinite(d)) return 0;
    d = std::round(d);
    if (d > 1e9 || d < -1e9) return 0;
    return static_cast<int>(d);
}

// The number after the last blank of a line, once trailing blanks and full
// stops are gone; false when no blank remains.
bool NumberAfterLastBlank(std::string_view strLine, int& nValue)
{
    std::string str(strLine);
    while (!str.empty() && (str.back() == ' ' || str.back() == '\t' || str.back() == '.'))
        str.pop_back();
    const std::size_t nBlank = str.find_last_of(" \t");
    if (nBlank == std::string::npos) return false;
    nValue = CSpaceWeather::ReadInt(std::string_view(str).substr(nBlank + 1));
    return true;
}

// A geomagnetic day line: long enough for the columns, a date in range.
bool IsDgdDay(std::string_view s)
{
    if (CSpaceWeather::IsSkipped(s) || s.size() < 60) return false;
    const int nYear = CSpaceWeather::ReadInt(CSpaceWeather::Column(s, 0, 4));
    const int nMonth = CSpaceWeather::ReadInt(CSpaceWeather::Column(s, 5, 3));
    const int nDay = CSpaceWeather::ReadInt(CSpaceWeather::Column(s, 8, 2));
    return nYear >= 2022 && nYear <= 2099 && nMonth >= 1 && nMonth <= 12 && nDay >= 1 && nDay <= 31;
}

// A solar day line: its day, false when the line is not one. A line cut
// short (a truncated download) does not reach the last column and is not a
// day rather than one read as zeros.
bool ReadDsdDay(std::string_view s, CSolarDay& day)
{
    if (CSpaceWeather::IsSkipped(s) || s.size() < 38) return false;
    day.nYear = CSpaceWeather::ReadInt(WithoutBlanks(CSpaceWeather::Column(s, 0, 4)));
    day.nMonth = CSpaceWeather::ReadInt(WithoutBlanks(CSpaceWeather::Column(s, 5, 2)));
    day.nDay = CSpaceWeather::ReadInt(WithoutBlanks(CSpaceWeather::Column(s, 8, 2)));
    if (day.nYear < 2000 || day.nYear > 3000 || !IsValidDate(day.nYear, day.nMonth, day.nDay)) return false;
    day.nFlux = CSpaceWeather::ReadInt(WithoutBlanks(CSpaceWeather::Column(s, 11, 4)));
    day.nSunspots = CSpaceWeather::ReadInt(WithoutBlanks(CSpaceWeather::Column(s, 18, 4)));
    day.nAreas = CSpaceWeather::ReadInt(WithoutBlanks(CSpaceWeather::Column(s, 27, 4)));
    day.nNew = CSpaceWeather::ReadInt(WithoutBlanks(CSpaceWeather::Column(s, 34, 4)));
    return true;
}

// A line as it is kept: without its CR, at most nMaxBytes, XML characters.
std::string KeptLine(std::string_view s, std::size_t nMaxBytes)
{
    std::string str(s.substr(0, nMaxBytes + 3)); // whole UTF-8 characters up to the cut
    TruncateUtf8(str, nMaxBytes);
    return XmlSafeText(str);
}

// The last nMax lines that pass the test, as kept lines.
template <class F>
CStringArray KeptDays(const CStringArray& aLines, F&& fnIsDay)
{
    std::vector<std::string_view> aDays;
    for (const std::string& strRaw : aLines)
        if (const std::string_view s = Line(strRaw); fnIsDay(s)) aDays.push_back(s);
    const std::size_t nFirst =
        aDays.size() > std::size_t(CSpaceWeather::kMaxSolarDays) ? aDays.size() - CSpaceWeather::kMaxSolarDays : 0;
    CStringArray aKept;
    aKept.reserve(aDays.size() - nFirst);
    for (std::size_t i = nFirst; i < aDays.size(); ++i)
        aKept.push_back(KeptLine(aDays[i], CSpaceWeather::kMaxKeptLine));
    return aKept;
}

// The line holds the name of an index after its first character.
bool HasIndex(std::string_view s, std::string_view strIndex)
{
    const std::size_t n = s.find(strIndex);
    return n != std::string_view::npos && n > 0;
}

} // namespace

CStringArray CSpaceWeather::KeptDGD(const CStringArray& aLines)
{
    return KeptDays(aLines, IsDgdDay);
}

CStringArray CSpaceWeather::KeptDSD(const CStringArray& aLines)
{
    return KeptDays(aLines, [](std::string_view s) {
        CSolarDay day;
        return ReadDsdDay(s, day);
    });
}

CStringArray CSpaceWeather::KeptWWV(const CStringArray& aLines)
{
    const std::size_t nNone = aLines.size();
    std::string_view strIssued;
    bool bIssued = false;
    std::size_t nA = nNone, nK = nNone;
    for (std::size_t i = 0; i < aLines.size() && nK == nNone; ++i) {
        const std::string_view s = Line(aLines[i]);
        if (s.starts_with(":Issued:") && !bIssued) {
            strIssued = s;
            bIssued = true;
        }
        if (IsSkipped(s)) continue;
        if (HasIndex(s, "K-index"))
            nK = i;
        else if (HasIndex(s, "A-index"))
            nA = i;
    }
    CStringArray aKept;
    if (bIssued) aKept.push_back(KeptLine(strIssued, kMaxAlert));
    if (nA != nNone) aKept.push_back(KeptLine(Line(aLines[nA]), kMaxAlert));
    if (nK == nNone) return aKept;
    aKept.push_back(KeptLine(Line(aLines[nK]), kMaxAlert));
    // The alert: the joined lines after the K-index line, as ParseWWV joins them.
    std::size_t nAlert = 0;
    for (std::size_t i = nK + 1; i < aLines.size() && nAlert < kMaxAlert && aKept.size() < kMaxKeptWWV; ++i) {
        const std::string_view s = Line(aLines[i]);
        const std::size_t nText = Trim(s).size();
        if (nText == 0) continue;
        aKept.push_back(KeptLine(s, kMaxAlert));
        nAlert += nText + 1;
    }
    return aKept;
}

bool CSpaceWeather::IsSkipped(std::string_view strLine)
{
    return strLine.empty() || strLine.front() == ':' || strLine.front() == '#';
}

std::string_view CSpaceWeather::Column(std::string_view strLine, std::size_t nPos, std::size_t nCount)
{
    if (nPos >= strLine.size()) return {};
    return strLine.substr(nPos, nCount);
}

int CSpaceWeather::ReadInt(std::string_view str)
{
    std::size_t i = 0;
    while (i < str.size() && (str[i] == ' ' || str[i] == '\t'))
        ++i;
    bool bNegative = false;
    if (i < str.size() && (str[i] == '-' || str[i] == '+')) {
        bNegative = str[i] == '-';
        ++i;
    }
    long long n = 0;
    for (; i < str.size() && str[i] >= '0' && str[i] <= '9'; ++i) {
        n = n * 10 + (str[i] - '0');
        if (n > 1000000000) break;
    }
    return static_cast<int>(bNegative ? -n : n);
}

void CSpaceWeather::Restore(const CMySettingsStore& store, const std::string& strStoredAlert)
{
    store.Read("m_dgd.nA", m_dgd.nA);
    store.Read("m_dgd.nK", m_dgd.nK);
    store.Read("m_dst.bValid", m_dst.bValid);
    store.Read("m_dst.nValue", m_dst.nValue);
    store.Read("m_dsd.current.nAreas", m_dsd.current.nAreas);
    store.Read("m_dsd.current.nFlux", m_dsd.current.nFlux);
    store.Read("m_dsd.current.nNew", m_dsd.current.nNew);
    store.Read("m_dsd.current.nSunspots", m_dsd.current.nSunspots);
    if (!strStoredAlert.empty()) {
        m_dgd.szAlert = strStoredAlert;
        TruncateUtf8(m_dgd.szAlert, kMaxAlert);
        m_dgdLastSeen = m_dgd;
    }
}

bool CSpaceWeather::ParseDGD(const CStringArray& aLines, int nSource)
{
    if (aLines.empty()) return false;
    m_dgd.nSource = nSource;
    if (nSource >= GEOMAG_WWV || nSource < 0) return false;
    static const std::size_t anColumn[] = {13, 36, 59};
    const std::size_t c = anColumn[nSource];
    int nNewA = -1;
    int nNewK = -1;
    bool bAnyDay = false;
    for (const std::string& strRaw : aLines) {
        const std::string_view s = Line(strRaw);
        if (!IsDgdDay(s)) continue;
        bAnyDay = true;
        const std::string_view strA = Column(s, c, 3);
        if (!Trim(strA).empty()) {
            const int nA = ReadInt(strA);
            if (nA >= 0) nNewA = nA;
        }
        for (std::size_t i = 0; i < 8; ++i) {
            std::string_view strK;
            int nK = -1;
            if (nSource == GEOMAG_PLANETARY) {
                strK = Column(s, c + 5 + 6 * i, 5);
                if (!Trim(strK).empty()) nK = ReadRoundedDecimal(strK);
            } else {
                strK = Column(s, c + 4 + 2 * i, 2);
                if (!Trim(strK).empty()) nK = ReadInt(strK);
            }
            if (nK >= 0) nNewK = nK;
        }
    }
    // A text without a single day (an error page) leaves the values alone.
    if (!bAnyDay) return false;
    m_dgd.nA = nNewA;
    m_dgd.nK = nNewK;
    return true;
}

bool CSpaceWeather::ParseDSD(const CStringArray& aLines, CMySettingsStore* pStore)
{
    if (aLines.empty()) return false;
    SDsd dsd = m_dsd;
    dsd.nDays = 0;
    for (const std::string& strRaw : aLines) {
        CSolarDay day;
        if (!ReadDsdDay(Line(strRaw), day)) continue;
        if (dsd.nDays < kMaxSolarDays) dsd.days[static_cast<std::size_t>(dsd.nDays++)] = day;
        dsd.current = day;
    }
    // A text without a single valid day (an error page) leaves the values
    // alone.
    if (dsd.nDays == 0) return false;
    m_dsd = dsd;
    if (pStore) {
        pStore->WriteRecord("m_dsd.current.nAreas", m_dsd.current.nAreas);
        pStore->WriteRecord("m_dsd.current.nFlux", m_dsd.current.nFlux);
        pStore->WriteRecord("m_dsd.current.nNew", m_dsd.current.nNew);
        pStore->WriteRecord("m_dsd.current.nSunspots", m_dsd.current.nSunspots);
    }
    return true;
}

bool CSpaceWeather::ParseDST(const CStringArray& aLines, CMySettingsStore* pStore)
{
    if (aLines.empty()) return false;
    std::size_t d = 0;
    bool bFound = false;
    for (std::size_t i = 0; i < aLines.size(); ++i) {
        if (Line(aLines[i]).starts_with("DAY")) {
            d = i;
            bFound = true;
            break;
        }
    }
    // A page without the table (an error page) leaves the value alone.
    if (!bFound) return false;
    m_dst.bValid = false;
    m_dst.nValue = 0;
    m_dst.nDay = 0;
    m_dst.nHour = 0;
    for (int b = 1; b <= 31; ++b) {
        const std::size_t nIndex = d + static_cast<std::size_t>(b + (b - 1) / 5);
        if (nIndex >= aLines.size()) break;
        const std::string_view s = Line(aLines[nIndex]);
        if (Trim(Column(s, 0, 3)).empty() || ReadInt(Column(s, 0, 3)) != b) break;
        for (int j = 0; j < 24; ++j) {
            const std::size_t nPos = static_cast<std::size_t>(j < 8 ? 3 + 4 * j : j < 16 ? 4 + 4 * j : 5 + 4 * j);
            const std::string_view strValue = Column(s, nPos, 4);
            // "9999" marks an hour not measured yet; a line that ends early
            // (a short or blank column) has no value either.
            if (strValue.size() < 4 || strValue == "9999" || Trim(strValue).empty()) return true;
            m_dst.nValue = ReadInt(strValue);
            m_dst.bValid = true;
            m_dst.nDay = b;
            m_dst.nHour = j;
            if (pStore) {
                pStore->WriteRecord("m_dst.bValid", m_dst.bValid);
                pStore->WriteRecord("m_dst.nValue", m_dst.nValue);
                pStore->WriteRecord("m_dst.nDay", m_dst.nDay);
                pStore->WriteRecord("m_dst.nHour", m_dst.nHour);
            }
        }
    }
    return true;
}

CSpaceWeather::EWWV CSpaceWeather::ParseWWV(const CStringArray& aLines, int nSource, const CStringArray& aPrevious,
                                            CMySettingsStore* pStore)
{
    m_dgd.nSource = nSource;
    if (nSource != GEOMAG_WWV) return EWWV::Ignored;
    if (m_bWWVParsed && aLines == aPrevious) return EWWV::Unchanged;
    // A text that is not the bulletin (an error page) leaves the values alone.
    const bool bBulletin = std::any_of(aLines.begin(), aLines.end(), [](const std::string& str) {
        return str.starts_with(":Issued:") || str.find("A-index") != std::string::npos ||
               str.find("K-index") != std::string::npos;
    });
    if (!bBulletin) return EWWV::Ignored;
    m_dgd.nA = -1;
    m_dgd.nK = -1;
    m_dgd.szIssued.clear();
    m_dgd.szAlert.clear();
    EWWV eResult = EWWV::Parsed;
    for (std::size_t i = 0; i < aLines.size(); ++i) {
        const std::string_view s = Line(aLines[i]);
        if (s.starts_with(":Issued:") && m_dgd.szIssued.empty()) {
            m_dgd.szIssued = Trim(s.substr(8));
            TruncateUtf8(m_dgd.szIssued, kMaxIssued);
        }
        if (IsSkipped(s)) continue;
        const std::size_t nA = s.find("A-index");
        if (nA != std::string_view::npos && nA > 0) {
            int nValue = 0;
            if (NumberAfterLastBlank(s, nValue)) {
                m_dgd.nA = nValue;
                if (pStore) pStore->WriteRecord("m_dgd.nA", nValue);
            }
        }
        const std::size_t nK = s.find("K-index");
        if (nK != std::string_view::npos && nK > 0) {
            int nValue = 0;
            if (NumberAfterLastBlank(s, nValue)) {
                m_dgd.nK = nValue;
                if (pStore) pStore->WriteRecord("m_dgd.nK", nValue);
            }
            std::string strJoined;
            // Past the alert's length more lines change nothing.
            for (std::size_t j = i + 1; j < aLines.size() && strJoined.size() <= kMaxAlert; ++j) {
                const std::string strPart = Trim(Line(aLines[j]));
                if (strPart.empty()) continue;
                if (!strJoined.empty()) strJoined += ' ';
                strJoined += strPart;
            }
            m_dgd.szAlert = "WWV Alert @ " + m_dgd.szIssued + ": " + strJoined;
            TruncateUtf8(m_dgd.szAlert, kMaxAlert);
            m_bWWVParsed = true;
            if (m_dgd.szAlert != m_dgdLastSeen.szAlert) {
                m_dgdLastSeen = m_dgd;
                eResult = EWWV::NewAlert;
            }
        }
    }
    return eResult;
}
