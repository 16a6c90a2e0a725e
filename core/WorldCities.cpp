/*
 * Parses the cities CSV into parallel per-row arrays and filters them by text. Load and Parse both
 * turn their input into lines and hand them to ParseLines. ParseLines clears every array, splits
 * each data line with SplitCSV and keeps only rows with a city and an in-range position. Filter
 * builds its upper-cased search texts lazily on the first non-empty filter after a parse, because
 * ParseLines clears them.
 */
#include "core/WorldCities.h"

#include <cmath>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "core/MyString.h"
#include "core/Numbers.h"
#include "core/TextFile.h"

namespace {

// Field 8 (region) is the last one read, so a row needs at least nine fields.
constexpr std::size_t kMinFields = 9;
// Characters past this length are dropped from a field, but the scan still runs on to the field's
// end.
constexpr std::size_t kMaxField = 65535;
constexpr std::size_t kCity = 0, kLatitude = 2, kLongitude = 3, kCountry = 5, kRegion = 8;

// Upper-cases with ICU's root locale, so the result does not depend on the user's locale; the
// search texts and the needle both go through here, so they compare alike.
std::string ToUpper(std::string_view s)
{
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())))
        .toUpper(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

} // namespace

std::size_t SplitCSV(std::string_view strLine, std::vector<std::string>& aFields)
{
    aFields.clear();
    std::size_t i = 0;
    const std::size_t n = strLine.size();
    while (i < n) {
        std::string strField;
        // Leading blanks and tabs belong to the field.
        while (i < n && (strLine[i] == ' ' || strLine[i] == '\t')) {
            strField += strLine[i++];
        }
        const bool bQuoted = i < n && strLine[i] == '"';
        if (bQuoted) {
            ++i;
        }
        const char cEnd = bQuoted ? '"' : ',';
        while (i < n && strLine[i] != cEnd) {
            // A backslash at the very end of the line ends the field without adding anything.
            if (strLine[i] == '\\') {
                if (++i >= n) {
                    break;
                }
            }
            if (strField.size() < kMaxField) {
                strField += strLine[i];
            }
            ++i;
        }
        bool bSeparator = false;
        // When i == n here the line ended inside the field or inside an unclosed quote, and no
        // separator is counted.
        if (i < n) {
            ++i; // the closing quote or the comma
            bSeparator = !bQuoted;
            // Example: a,"b,c", gives "a", then "b,c" with the comma after its quote skipped here,
            // then, since the line ends, a last empty field: three fields in all.
            if (bQuoted && i < n && strLine[i] == ',') {
                ++i;
                bSeparator = true;
            }
        }
        aFields.push_back(std::move(strField));
        if (bSeparator && i == n) {
            aFields.emplace_back(); // the line ends in a comma: one more, empty field
        }
    }
    return aFields.size();
}

bool CWorldCitiesTable::Load(const std::filesystem::path& path, std::string* pstrError)
{
    CTextFile file(path);
    CMyStringArray aLines;
    // A failed read that leaves no error text is not treated as a failure: the lines read, if any,
    // still replace the table.
    if (!file.ReadLines(aLines) && !file.m_strError.empty()) {
        if (pstrError) {
            *pstrError = "Failed to read file: " + path.string();
        }
        return false;
    }
    ParseLines(std::move(aLines));
    return true;
}

void CWorldCitiesTable::Parse(std::string_view strText)
{
    CMyStringArray aLines;
    CTextFile::SplitLines(CTextFile::DecodeText(strText), aLines);
    ParseLines(std::move(aLines));
}

void CWorldCitiesTable::ParseLines(CMyStringArray aLines)
{
    m_aCities.clear();
    m_aLatitudes.clear();
    m_aLongitudes.clear();
    m_aCountries.clear();
    m_aRegions.clear();
    m_aSearchText.clear();
    m_nRejected = 0;

    aLines.RepairUtf8();
    std::vector<std::string> aFields;
    for (std::size_t nLine = 1; nLine < aLines.size(); ++nLine) { // line 0 is the header
        const std::string& strLine = aLines[nLine];
        if (strLine.empty() || strLine.front() == '#') {
            continue;
        }
        // Lines with a single field or an empty first field are skipped without being counted;
        // m_nRejected counts only short lines and bad positions. A leading blank makes the city
        // non-empty.
        if (SplitCSV(strLine, aFields) < 2 || aFields[kCity].empty()) {
            continue;
        }
        if (aFields.size() < kMinFields) {
            ++m_nRejected;
            continue;
        }
        double dLatDeg = 0, dLonDeg = 0;
        if (!ParseDouble(aFields[kLatitude], dLatDeg) || !ParseDouble(aFields[kLongitude], dLonDeg) ||
            std::fabs(dLatDeg) > 90 || std::fabs(dLonDeg) > 180) {
            ++m_nRejected;
            continue;
        }
        // Moving out of aFields is fine because SplitCSV clears it for the next line.
        m_aCities.push_back(std::move(aFields[kCity]));
        m_aLatitudes.push_back(dLatDeg);
        m_aLongitudes.push_back(dLonDeg);
        m_aCountries.push_back(std::move(aFields[kCountry]));
        m_aRegions.push_back(std::move(aFields[kRegion]));
    }
}

std::vector<std::size_t> CWorldCitiesTable::Filter(std::string_view strFilter) const
{
    std::vector<std::size_t> aRows;
    if (strFilter.empty()) {
        aRows.resize(m_aCities.size());
        for (std::size_t i = 0; i < aRows.size(); ++i) {
            aRows[i] = i;
        }
        return aRows;
    }
    // A size mismatch marks the cache stale: ParseLines empties it, so the first filter after a
    // parse rebuilds it.
    if (m_aSearchText.size() != m_aCities.size()) {
        m_aSearchText.clear();
        m_aSearchText.reserve(m_aCities.size());
        for (std::size_t i = 0; i < m_aCities.size(); ++i) {
            // The separator keeps a match from running across two fields.
            m_aSearchText.push_back(ToUpper(m_aCities[i] + '\n' + m_aCountries[i] + '\n' + m_aRegions[i]));
        }
    }
    const std::string strNeedle = ToUpper(strFilter);
    for (std::size_t i = 0; i < m_aSearchText.size(); ++i) {
        if (m_aSearchText[i].find(strNeedle) != std::string::npos) {
            aRows.push_back(i);
        }
    }
    return aRows;
}
