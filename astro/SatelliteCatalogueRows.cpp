/*
 * Builds the satellite dialogs' row index from the catalogue, sorts and filters it, and reads the
 * catalogue under g_csSatellites for the caption and for number lookups. Refresh copies each
 * entry's name and NORAD text into a row and adds the upper-cased name and the parsed number that
 * the filter and the sort need. Sort reorders those rows in place, and Filter returns indices into
 * that sorted order, so Filter called after Sort gives display order. Sort and Filter take no lock
 * and touch only the rows.
 */
#include "astro/SatelliteCatalogueRows.h"

#include <algorithm>
#include <mutex>

#include "astro/SatelliteDefnList.h"

namespace {

// Only ASCII a to z change; every other byte, including UTF-8 sequences, passes through as it is,
// so the filter matches non-ASCII letters case-sensitively.
std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string Trim(const std::string& s)
{
    const size_t b = s.find_first_not_of(" \t\r\n");
    // An empty or all-blank text gives an empty string, which Filter treats as matching every row.
    if (b == std::string::npos) return {};
    const size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

} // namespace

std::uint32_t ParseNoradNumber(const std::string& strText)
{
    size_t i = 0;
    while (i < strText.size() && (strText[i] == ' ' || strText[i] == '\t'))
        ++i;
    if (i < strText.size() && strText[i] == '+') ++i;
    std::uint64_t n = 0;
    // Each step saturates at 0xFFFFFFFF, so n stays below 2^32 and n * 10 cannot overflow 64 bits:
    // "  +25544 A" gives 25544, twelve nines give 4294967295, and "A25" gives 0.
    for (; i < strText.size() && strText[i] >= '0' && strText[i] <= '9'; ++i)
        n = std::min<std::uint64_t>(n * 10 + static_cast<std::uint64_t>(strText[i] - '0'), 0xFFFFFFFFu);
    return static_cast<std::uint32_t>(n);
}

bool CSatelliteCatalogueRows::Refresh(const CSatelliteDefnList& catalogue)
{
    std::lock_guard lock(g_csSatellites);
    const int nCount = catalogue.GetCount();
    // Only the count is compared: a catalogue of the same size keeps the rows, and their order,
    // from the last rebuild.
    if (nCount == GetCount()) return false;
    m_aRows.clear();
    m_aRows.reserve(static_cast<size_t>(nCount));
    for (int i = 0; i < nCount; ++i) {
        const CSatelliteDefn& d = *catalogue.GetAt(i);
        CSatelliteRow r;
        r.strName = d.m_strObjectName;
        r.strNameUpper = Upper(d.m_strObjectName);
        r.strNorad = d.m_strNoradCatId;
        r.nNorad = ParseNoradNumber(d.m_strNoradCatId);
        r.nPosition = i;
        m_aRows.push_back(std::move(r));
    }
    return true;
}

void CSatelliteCatalogueRows::Sort(int nColumn, bool bAscending)
{
    if (nColumn != 0 && nColumn != 1) return;
    std::stable_sort(m_aRows.begin(), m_aRows.end(), [&](const CSatelliteRow& a, const CSatelliteRow& b) {
        int c = 0;
        if (nColumn == 0) c = a.strName.compare(b.strName);
        // For column 1, c stays 0 here, so the number alone decides; rows equal in both keep their
        // previous order through stable_sort, and the descending test c > 0 is false for ties as
        // well.
        if (c == 0) c = a.nNorad < b.nNorad ? -1 : (a.nNorad > b.nNorad ? 1 : 0);
        return bAscending ? c < 0 : c > 0;
    });
}

std::vector<int> CSatelliteCatalogueRows::Filter(const std::string& strFilter) const
{
    const std::string f = Upper(Trim(strFilter));
    std::vector<int> an;
    an.reserve(m_aRows.size());
    for (size_t i = 0; i < m_aRows.size(); ++i) {
        const CSatelliteRow& r = m_aRows[i];
        if (f.empty() || r.strNameUpper.find(f) != std::string::npos || r.strNorad.find(f) != std::string::npos)
            an.push_back(static_cast<int>(i));
    }
    return an;
}

std::string SatelliteDialogCaption(const std::string& strCaption, const CSatelliteDefnList& catalogue)
{
    std::lock_guard lock(g_csSatellites);
    // Before any data set was loaded there is no group to name.
    const std::string& strGroup = catalogue.GetGroup();
    return strCaption + " (" + (strGroup.empty() ? std::string() : strGroup + ", ") +
           std::to_string(catalogue.GetCount()) + " available)";
}

std::uint32_t SatelliteNumberAt(const CSatelliteDefnList& catalogue, int nPosition, const std::string& strNorad)
{
    std::lock_guard lock(g_csSatellites);
    // The bounds check runs before GetAt, and the stored text must still match, so a position from
    // before a catalogue swap falls back to parsing strNorad.
    if (nPosition >= 0 && nPosition < catalogue.GetCount() && catalogue.GetAt(nPosition)->m_strNoradCatId == strNorad)
        return ParseNoradNumber(catalogue.GetAt(nPosition)->m_strNoradCatId);
    return ParseNoradNumber(strNorad);
}
