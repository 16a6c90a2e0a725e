#include "platform/tz/TimeZone.h"

#include <unicode/locid.h>
#include <unicode/strenum.h>
#include <unicode/timezone.h>
#include <unicode/tznames.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

namespace tz {

namespace {

std::string ToUtf8(const icu::UnicodeString& str)
{
    std::string strOut;
    if (!str.isBogus())
        str.toUTF8String(strOut);
    return strOut;
}

icu::UnicodeString FromUtf8(std::string_view sv)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(sv.data(), static_cast<int32_t>(sv.size())));
}

UDate ToUDate(std::int64_t tUtc)
{
    return static_cast<UDate>(tUtc) * 1000.0;
}

// English names, made once; ICU's name tables are shared, the lock keeps the
// calls from several threads simple.
struct Names {
    std::mutex mutex;
    std::unique_ptr<icu::TimeZoneNames> pNames;
};

Names& GetNames()
{
    static Names names;
    static std::once_flag once;
    std::call_once(once, [] {
        UErrorCode status = U_ZERO_ERROR;
        names.pNames.reset(icu::TimeZoneNames::createInstance(icu::Locale::getUS(), status));
        if (U_FAILURE(status))
            names.pNames.reset();
    });
    return names;
}

std::string ZoneName(const std::string& strIanaId, UTimeZoneNameType type, std::int64_t tUtc)
{
    Names& names = GetNames();
    std::lock_guard lock(names.mutex);
    if (!names.pNames)
        return {};
    icu::UnicodeString name;
    names.pNames->getDisplayName(FromUtf8(strIanaId), type, ToUDate(tUtc), name);
    return ToUtf8(name);
}

std::string ExemplarCity(const std::string& strIanaId)
{
    Names& names = GetNames();
    std::lock_guard lock(names.mutex);
    if (!names.pNames)
        return {};
    icu::UnicodeString name;
    names.pNames->getExemplarLocationName(FromUtf8(strIanaId), name);
    return ToUtf8(name);
}

}  // namespace

std::string IanaIdForWindowsKey(std::string_view svKey, std::string_view svRegion)
{
    if (svKey.empty())
        return {};
    const std::string strRegion(svRegion);
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString id;
    icu::TimeZone::getIDForWindowsID(FromUtf8(svKey), strRegion.empty() ? nullptr : strRegion.c_str(), id, status);
    if (U_FAILURE(status))
        return {};
    return ToUtf8(id);
}

std::string WindowsKeyForIanaId(std::string_view svIanaId)
{
    if (svIanaId.empty())
        return {};
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString key;
    icu::TimeZone::getWindowsID(FromUtf8(svIanaId), key, status);
    if (U_FAILURE(status))
        return {};
    return ToUtf8(key);
}

struct CZone::Impl {
    std::unique_ptr<icu::TimeZone> pZone;
    std::string strIanaId;
    std::string strKey;
};

CZone::CZone() = default;
CZone::~CZone() = default;
CZone::CZone(const CZone&) = default;
CZone& CZone::operator=(const CZone&) = default;
CZone::CZone(CZone&&) noexcept = default;
CZone& CZone::operator=(CZone&&) noexcept = default;

CZone CZone::FromIanaId(std::string_view svIanaId)
{
    CZone zone;
    if (svIanaId.empty())
        return zone;
    auto pImpl = std::make_shared<Impl>();
    pImpl->pZone.reset(icu::TimeZone::createTimeZone(FromUtf8(svIanaId)));
    // ICU answers an unknown id with a copy of "Etc/Unknown" (GMT).
    if (!pImpl->pZone)
        return zone;
    icu::UnicodeString id;
    pImpl->pZone->getID(id);
    if (id == icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID))
        return zone;
    pImpl->strIanaId = ToUtf8(id);
    pImpl->strKey = WindowsKeyForIanaId(pImpl->strIanaId);
    zone.m_pImpl = std::move(pImpl);
    return zone;
}

CZone CZone::FromWindowsKey(std::string_view svKey)
{
    CZone zone = FromIanaId(IanaIdForWindowsKey(svKey));
    if (zone.IsValid()) {
        auto pImpl = std::make_shared<Impl>();
        pImpl->pZone.reset(zone.m_pImpl->pZone->clone());
        pImpl->strIanaId = zone.m_pImpl->strIanaId;
        pImpl->strKey = std::string(svKey);
        zone.m_pImpl = std::move(pImpl);
    }
    return zone;
}

const std::string& CZone::GetIanaId() const
{
    static const std::string strEmpty;
    return m_pImpl ? m_pImpl->strIanaId : strEmpty;
}

const std::string& CZone::GetWindowsKey() const
{
    static const std::string strEmpty;
    return m_pImpl ? m_pImpl->strKey : strEmpty;
}

bool CZone::GetOffset(std::int64_t tUtc, ZoneOffset* pOffset) const
{
    if (!m_pImpl)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    int32_t nRawMs = 0, nDstMs = 0;
    m_pImpl->pZone->getOffset(ToUDate(tUtc), false, nRawMs, nDstMs, status);
    if (U_FAILURE(status))
        return false;
    if (pOffset) {
        pOffset->nRawSeconds = nRawMs / 1000;
        pOffset->nDstSeconds = nDstMs / 1000;
    }
    return true;
}

int CZone::GetOffsetSeconds(std::int64_t tUtc) const
{
    ZoneOffset offset;
    return GetOffset(tUtc, &offset) ? offset.Total() : 0;
}

std::string CZone::GetStandardName(std::int64_t tUtc) const
{
    if (!m_pImpl)
        return {};
    std::string str = ZoneName(m_pImpl->strIanaId, UTZNM_LONG_STANDARD, tUtc);
    if (str.empty()) {
        // Zones without a name of their own (Etc/GMT+12): ICU's "GMT-12:00".
        icu::UnicodeString name;
        m_pImpl->pZone->getDisplayName(false, icu::TimeZone::LONG, icu::Locale::getUS(), name);
        str = ToUtf8(name);
    }
    return str;
}

std::string CZone::GetDaylightName(std::int64_t tUtc) const
{
    if (!m_pImpl)
        return {};
    std::string str = ZoneName(m_pImpl->strIanaId, UTZNM_LONG_DAYLIGHT, tUtc);
    return str.empty() ? GetStandardName(tUtc) : str;
}

std::string CZone::GetDisplayName(std::int64_t tUtc) const
{
    if (!m_pImpl)
        return {};
    ZoneOffset offset;
    GetOffset(tUtc, &offset);
    std::string str = FormatUtcOffset(offset.nRawSeconds, m_pImpl->strIanaId == "Etc/UTC");
    std::string strName = ZoneName(m_pImpl->strIanaId, UTZNM_LONG_GENERIC, tUtc);
    if (strName.empty())
        strName = GetStandardName(tUtc);
    str += ' ';
    str += strName;
    const std::string strCity = ExemplarCity(m_pImpl->strIanaId);
    if (!strCity.empty() && strName.find(strCity) == std::string::npos)
        str += " (" + strCity + ")";
    return str;
}

std::vector<WindowsZone> GetWindowsZones(std::int64_t tUtc)
{
    // Every Windows key that some canonical zone maps to, with the key's own
    // main zone (region "001").
    std::map<std::string, std::string> keys;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::StringEnumeration> pIds(
        icu::TimeZone::createTimeZoneIDEnumeration(UCAL_ZONE_TYPE_CANONICAL, nullptr, nullptr, status));
    if (U_FAILURE(status) || !pIds)
        return {};
    while (const icu::UnicodeString* pId = pIds->snext(status)) {
        if (U_FAILURE(status))
            break;
        std::string strKey = WindowsKeyForIanaId(ToUtf8(*pId));
        if (!strKey.empty() && !keys.count(strKey))
            keys.emplace(strKey, IanaIdForWindowsKey(strKey));
    }
    std::vector<WindowsZone> aZones;
    aZones.reserve(keys.size());
    for (const auto& [strKey, strIanaId] : keys) {
        const CZone zone = CZone::FromIanaId(strIanaId);
        if (!zone.IsValid())
            continue;
        aZones.push_back({strKey, strIanaId, zone.GetDisplayName(tUtc)});
    }
    return aZones;
}

std::string FormatUtcOffset(int nSeconds, bool bBareUtc)
{
    if (nSeconds == 0 && bBareUtc)
        return "(UTC)";
    const int nMinutes = std::abs(nSeconds) / 60;
    char sz[32];
    std::snprintf(sz, sizeof(sz), "(UTC%c%02d:%02d)", nSeconds < 0 ? '-' : '+', nMinutes / 60, nMinutes % 60);
    return sz;
}

}  // namespace tz
