#include "core/OptionsXml.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <sstream>
#include <system_error>

#include "core/AppLog.h"
#include "core/AtomicFile.h"

namespace OptionsXml {

namespace {
// Far more than any layout, appearance or station file holds.
constexpr std::size_t kMaxFileBytes = std::size_t(64) << 20;
} // namespace

bool ReadBool(const char* psz)
{
    if (!psz) return false;
    switch (psz[0]) {
    case '1':
    case 't':
    case 'T':
    case 'y':
    case 'Y':
        return true;
    default:
        return false;
    }
}

double ParseDoublePrefix(const char* psz)
{
    if (!psz) return 0.0;
    const char* p = psz;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\v' || *p == '\f')
        ++p;
    bool bNegative = false;
    if (*p == '+' || *p == '-') {
        bNegative = *p == '-';
        ++p;
    }
    if (*p == '+' || *p == '-') // a second sign is not a number
        return 0.0;
    double d = 0.0;
    const char* pEnd = p + std::strlen(p);
    auto res = std::from_chars(p, pEnd, d, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // Overflow reads as infinity (as strtod gives HUGE_VAL), underflow as 0.
        std::string_view svNumber(p, static_cast<std::size_t>(res.ptr - p));
        std::size_t nExp = svNumber.find_first_of("eE");
        bool bUnderflow = nExp != std::string_view::npos && svNumber.find('-', nExp) != std::string_view::npos;
        d = bUnderflow ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (res.ec != std::errc()) {
        return 0.0;
    }
    return bNegative ? -d : d;
}

std::string FormatCreated(std::time_t t)
{
    static const char* const s_aszMonth[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm tmLocal{};
    if (!localtime_r(&t, &tmLocal) || tmLocal.tm_mon < 0 || tmLocal.tm_mon > 11) return {};
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%02d-%s-%04d %02d:%02d", tmLocal.tm_mday, s_aszMonth[tmLocal.tm_mon],
                  tmLocal.tm_year + 1900, tmLocal.tm_hour, tmLocal.tm_min);
    return buf;
}

CAttributeCursor::CAttributeCursor(pugi::xml_node node)
{
    auto index = std::make_shared<SIndex>();
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        index->positions[a.name()].push_back(index->attributes.size());
        index->attributes.push_back(a);
    }
    m_index = std::move(index);
}

pugi::xml_attribute CAttributeCursor::Find(const char* pszName)
{
    const auto it = m_index->positions.find(pszName);
    if (it == m_index->positions.end()) return {};
    // The first match at or after the position, else the first from the start.
    const std::vector<std::size_t>& an = it->second;
    auto itPos = std::lower_bound(an.begin(), an.end(), m_nPos);
    const std::size_t n = itPos != an.end() ? *itPos : an.front();
    m_nPos = n + 1;
    return m_index->attributes[n];
}

void RejectDocument(const std::filesystem::path& path, const char* pszWhat, const char* pszWhy)
{
    AppLog("%s: %s is not usable (%s); defaults used", pszWhat, path.string().c_str(), pszWhy);
    KeepBadFile(path);
}

ELoad LoadDocument(const std::filesystem::path& path, pugi::xml_document& doc, const char* pszWhat, bool bKeepBad)
{
    // Missing also where a link leads to no file yet; a link round in a
    // loop (an error other than "not found") is there but cannot be read.
    std::error_code ec;
    if (!std::filesystem::exists(path, ec) && !ec) return ELoad::Missing;
    std::string strData;
    std::string strWhy;
    // A folder, device or pipe is refused by the read (and never moved aside
    // by KeepBadFile).
    if (!ReadFileBytes(path, strData, &strWhy, kMaxFileBytes)) {
        // strWhy says why
    } else {
        pugi::xml_parse_result result =
            doc.load_buffer(strData.data(), strData.size(), pugi::parse_default, pugi::encoding_auto);
        if (result) return ELoad::Loaded;
        strWhy = std::string(result.description()) + " at offset " + std::to_string(result.offset);
    }
    if (bKeepBad)
        RejectDocument(path, pszWhat, strWhy.c_str());
    else
        AppLog("%s: %s is not usable (%s)", pszWhat, path.string().c_str(), strWhy.c_str());
    doc.reset();
    return ELoad::Bad;
}

std::string ToText(const pugi::xml_document& doc)
{
    std::ostringstream os;
    doc.save(os, "\t", pugi::format_default, pugi::encoding_utf8);
    return os.str();
}

bool WriteText(const std::filesystem::path& path, std::string_view text, const char* pszWhat, std::string* pstrError)
{
    std::string strError;
    if (WriteFileAtomic(path, text, &strError)) return true;
    AppLog("%s: cannot write %s: %s", pszWhat, path.string().c_str(), strError.c_str());
    if (pstrError) *pstrError = strError;
    return false;
}

} // namespace OptionsXml
