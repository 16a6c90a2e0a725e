/*
 * Loads the country XML into parallel arrays, one entry per active country that has a usable
 * position. A process-wide generation counter, bumped by NotifyFileReplaced, is compared with the
 * value each database recorded at its last load, so a replaced file makes IsLoaded false
 * everywhere. LoadCountryData marks itself loaded before reading, so a file that fails is not read
 * again on every call.
 */
#include "mapwnd/CountryDatabase.h"

#include <atomic>
#include <cmath>
#include <fstream>
#include <iterator>

#include <pugixml.hpp>

#include "core/AppFolders.h"
#include "core/AppLog.h"
#include "core/AtomicFile.h"
#include "core/Numbers.h"

namespace {

// The database ships at 200 KB; a file far beyond that is not one.
constexpr std::size_t kMaxFileBytes = std::size_t(16) << 20;

// Labels that the database spells differently from what the map shows.
struct SPrefixOverride {
    const char* pszName;
    const char* pszPrefix;
    const char* pszLabel;
};
constexpr SPrefixOverride kOverrides[] = {
    {"Malawi", "ZD6", "7Q"},
    {"Republic of South Sudan", "ST0", "Z8"},
};

// Each database stores this value when it loads; any increment makes IsLoaded false in every
// instance.
std::atomic<unsigned> g_nFileGeneration{0};

} // namespace

void CCountryDatabase::NotifyFileReplaced()
{
    ++g_nFileGeneration;
}

bool CCountryDatabase::IsLoaded() const
{
    return m_bLoaded && m_nGeneration == g_nFileGeneration.load();
}

void CCountryDatabase::Clear()
{
    m_aLatitudes.clear();
    m_aLongitudes.clear();
    m_aLabels.clear();
    m_aPrefixLists.clear();
    m_aNames.clear();
    // The skip count is reset too, so it always describes the latest parse only.
    m_nSkipped = 0;
}

int CCountryDatabase::FindLabel(std::string_view strLabel) const
{
    for (std::size_t i = 0; i < m_aLabels.size(); ++i) {
        if (m_aLabels[i] == strLabel) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void CCountryDatabase::LoadCountryData()
{
    if (IsLoaded()) {
        return;
    }
    LoadCountryData(CAppFolders::FindDataFile(kFileName));
}

void CCountryDatabase::LoadCountryData(const std::filesystem::path& path)
{
    if (IsLoaded()) {
        return;
    }
    // The flag and generation are set before reading, so a failed read or parse still counts as
    // loaded until Invalidate or a new NotifyFileReplaced.
    m_bLoaded = true;
    m_nGeneration = g_nFileGeneration.load();

    std::string strXml;
    std::string strError;
    // Arrays are cleared only in ParseXml, so a read failure leaves the previous contents in
    // place.
    if (!ReadFileBytes(path, strXml, &strError, kMaxFileBytes)) {
        AppLog("Country data, %s", strError.c_str());
        return;
    }
    if (!ParseXml(strXml, &strError)) {
        AppLog("Country data, %s: %s", path.string().c_str(), strError.c_str());
    }
}

bool CCountryDatabase::ParseXml(std::string_view strXml, std::string* pstrError)
{
    Clear();

    pugi::xml_document doc;
    const pugi::xml_parse_result result = doc.load_buffer(strXml.data(), strXml.size());
    if (!result) {
        if (pstrError) {
            *pstrError = std::string(result.description()) + " at offset " + std::to_string(result.offset);
        }
        return false;
    }

    const pugi::xml_node list = doc.child("CountryList");
    for (pugi::xml_node country = list.child("Country"); country; country = country.next_sibling("Country")) {
        // Any value other than exactly "true" leaves the country out.
        if (std::string_view(country.child_value("Active")) != "true") {
            continue;
        }
        std::string strLabel = country.child_value("ArrlPrefix");
        const std::string strName = country.child_value("CountryName");
        for (const SPrefixOverride& o : kOverrides) {
            // Both the name and the prefix must match: Malawi listed as "ZD6" becomes "7Q".
            if (strName == o.pszName && strLabel == o.pszPrefix) {
                strLabel = o.pszLabel;
                break;
            }
        }

        // The current period is the last one without an end date.
        const char* pszPrefixes = nullptr;
        for (pugi::xml_node period : country.child("CountryPrefixList").children("CountryPrefix")) {
            // A later period with no end date replaces an earlier one, so the last such period
            // wins.
            if (*period.child_value("EndDate") == '\0') {
                pszPrefixes = period.child_value("PrefixList");
            }
        }
        // The country is still kept, with an empty prefix list (see the emplace below).
        if (!pszPrefixes) {
            ReportError("Country data, Call %s has no prefix list", strLabel.c_str());
        }

        double dLatDeg = 0, dLonDeg = 0;
        // A latitude of 91 or a longitude of -180.5 is skipped and counted in m_nSkipped.
        if (!ParseDouble(country.child_value("Latitude"), dLatDeg) ||
            !ParseDouble(country.child_value("Longitude"), dLonDeg) || std::fabs(dLatDeg) > 90 ||
            std::fabs(dLonDeg) > 180) {
            ++m_nSkipped;
            AppLog("Country data, %s has no usable position", strLabel.c_str());
            continue;
        }

        // All five arrays are pushed together, so the same index refers to the same country in
        // each.
        m_aLatitudes.push_back(dLatDeg);
        m_aLongitudes.push_back(dLonDeg);
        m_aLabels.push_back(std::move(strLabel));
        m_aPrefixLists.emplace_back(pszPrefixes ? pszPrefixes : "");
        m_aNames.push_back(strName);
    }
    return true;
}
