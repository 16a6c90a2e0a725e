/*
 * Wraps ICU and the date/tz library behind CZone, whose shared Impl holds a pointer to the
 * system's tz database zone and an ICU zone. At least one of them is always present. Offsets are
 * taken from the system zone when there is one and from ICU otherwise. Names come from one shared
 * ICU TimeZoneNames object made on first use, and fall back to GMT offsets or the city part of the
 * id when ICU has none. Windows key names reach IANA ids only through ICU's mapping, both ways.
 * GetWindowsZones combines both to list every key with its display name.
 */
#include "platform/tz/TimeZone.h"

#include <unicode/locid.h>
#include <unicode/strenum.h>
#include <unicode/timezone.h>
#include <unicode/tznames.h>
#include <unicode/unistr.h>

#include <date/tz.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

namespace tz {

namespace {

// A bogus string, which ICU uses for a missing name, comes back empty; callers treat empty as "no
// name".
std::string ToUtf8(const icu::UnicodeString& str)
{
    std::string strOut;
    if (!str.isBogus()) str.toUTF8String(strOut);
    return strOut;
}

icu::UnicodeString FromUtf8(std::string_view sv)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(sv.data(), static_cast<int32_t>(sv.size())));
}

// UDate counts milliseconds since 1970 as a double.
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

// The ICU object is made once, on first call; if that fails pNames stays null and every name
// lookup returns an empty string.
Names& GetNames()
{
    static Names names;
    static std::once_flag once;
    std::call_once(once, [] {
        UErrorCode status = U_ZERO_ERROR;
        names.pNames.reset(icu::TimeZoneNames::createInstance(icu::Locale::getUS(), status));
        if (U_FAILURE(status)) names.pNames.reset();
    });
    return names;
}

// Both name lookups hold the mutex for the whole ICU call, so only one thread uses the shared
// object at a time.
std::string ZoneName(const std::string& strIanaId, UTimeZoneNameType type, std::int64_t tUtc)
{
    Names& names = GetNames();
    std::lock_guard lock(names.mutex);
    if (!names.pNames) return {};
    icu::UnicodeString name;
    names.pNames->getDisplayName(FromUtf8(strIanaId), type, ToUDate(tUtc), name);
    return ToUtf8(name);
}

std::string ExemplarCity(const std::string& strIanaId)
{
    Names& names = GetNames();
    std::lock_guard lock(names.mutex);
    if (!names.pNames) return {};
    icu::UnicodeString name;
    names.pNames->getExemplarLocationName(FromUtf8(strIanaId), name);
    return ToUtf8(name);
}

// The zone of the system's tz database (/usr/share/zoneinfo, kept current by
// the tzdata package), or null when the system does not know the id.
const date::time_zone* SystemZone(const std::string& strIanaId)
{
    if (strIanaId.empty()) return nullptr;
    try {
        return date::locate_zone(strIanaId);
    } catch (const std::exception&) {
        return nullptr; // unknown id, or no readable database
    }
}

// The offsets of a system zone at an instant. The total comes from the
// database; daylight saving is what the database flags as such, measured
// from the standard time of the neighbouring period without the flag.
ZoneOffset SystemOffset(const date::time_zone& zone, std::int64_t tUtc)
{
    using std::chrono::seconds;
    // The total comes straight from the period that contains tUtc. Example for New York in summer:
    // offset -14400 with a save of 60 minutes; the preceding period without a save has offset
    // -18000, so raw is -18000 and daylight is 3600.
    const date::sys_info info = zone.get_info(date::sys_seconds{seconds{tUtc}});
    const int nTotal = static_cast<int>(info.offset.count());
    int nRaw = nTotal;
    if (info.save != std::chrono::minutes{0}) {
        // One second before the period's begin lies in the period just before it.
        const date::sys_info prev = zone.get_info(info.begin - seconds{1});
        // The preceding period is used only if it has no save and ends exactly where this one
        // begins. Otherwise the following one is tried. If neither qualifies, raw stays equal to
        // the total and daylight is 0.
        if (prev.save == std::chrono::minutes{0} && prev.end == info.begin) {
            nRaw = static_cast<int>(prev.offset.count());
        } else {
            const date::sys_info next = zone.get_info(info.end);
            if (next.save == std::chrono::minutes{0} && next.begin == info.end)
                nRaw = static_cast<int>(next.offset.count());
        }
    }
    return ZoneOffset{nRaw, nTotal - nRaw};
}

// "GMT-06:00": the name of a zone that has no English name of its own.
std::string GmtOffsetName(int nSeconds)
{
    // Example: -21600 gives 360 minutes and "GMT-06:00"; 19800 gives "GMT+05:30". Seconds below a
    // whole minute are dropped.
    if (nSeconds == 0) return "GMT";
    const int nMinutes = std::abs(nSeconds) / 60;
    char sz[32];
    std::snprintf(sz, sizeof(sz), "GMT%c%02d:%02d", nSeconds < 0 ? '-' : '+', nMinutes / 60, nMinutes % 60);
    return sz;
}

// "Ciudad Juarez" of "America/Ciudad_Juarez".
std::string CityOfId(const std::string& strIanaId)
{
    // With no '/', rfind gives npos and npos + 1 wraps to 0, so the whole id is kept.
    std::string str = strIanaId.substr(strIanaId.rfind('/') + 1);
    std::replace(str.begin(), str.end(), '_', ' ');
    return str;
}

} // namespace

std::string IanaIdForWindowsKey(std::string_view svKey, std::string_view svRegion)
{
    if (svKey.empty()) return {};
    const std::string strRegion(svRegion);
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString id;
    // A null region asks ICU for the key's main zone.
    icu::TimeZone::getIDForWindowsID(FromUtf8(svKey), strRegion.empty() ? nullptr : strRegion.c_str(), id, status);
    if (U_FAILURE(status)) return {};
    return ToUtf8(id);
}

std::string WindowsKeyForIanaId(std::string_view svIanaId)
{
    if (svIanaId.empty()) return {};
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString key;
    icu::TimeZone::getWindowsID(FromUtf8(svIanaId), key, status);
    if (U_FAILURE(status)) return {};
    return ToUtf8(key);
}

// Offsets come from the system's zone; ICU gives the names (and the offsets
// of a zone the system does not have). Either may be missing, not both.
struct CZone::Impl {
    const date::time_zone* pSystemZone = nullptr;
    std::shared_ptr<const icu::TimeZone> pZone;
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
    if (svIanaId.empty()) return zone;
    auto pImpl = std::make_shared<Impl>();
    pImpl->strIanaId = std::string(svIanaId);
    // ICU answers an unknown id with a copy of "Etc/Unknown" (GMT).
    std::unique_ptr<icu::TimeZone> pIcu(icu::TimeZone::createTimeZone(FromUtf8(svIanaId)));
    if (pIcu) {
        icu::UnicodeString id;
        pIcu->getID(id);
        // Rejects ICU's unknown-zone placeholder, so that an unknown id is not silently taken as
        // GMT.
        if (id != icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID)) {
            pImpl->strIanaId = ToUtf8(id);
            pImpl->pZone = std::move(pIcu);
        }
    }
    pImpl->pSystemZone = SystemZone(pImpl->strIanaId);
    if (!pImpl->pSystemZone && !pImpl->pZone) return zone;
    // May be empty when no Windows key maps to the id.
    pImpl->strKey = WindowsKeyForIanaId(pImpl->strIanaId);
    zone.m_pImpl = std::move(pImpl);
    return zone;
}

CZone CZone::FromWindowsKey(std::string_view svKey)
{
    CZone zone = FromIanaId(IanaIdForWindowsKey(svKey));
    if (zone.IsValid()) {
        // m_pImpl points to const, so the asked-for key goes into a copy instead of the one
        // WindowsKeyForIanaId gave for the id.
        auto pImpl = std::make_shared<Impl>(*zone.m_pImpl);
        pImpl->strKey = std::string(svKey);
        zone.m_pImpl = std::move(pImpl);
    }
    return zone;
}

const std::string& CZone::GetIanaId() const
{
    // A static empty string lets an invalid zone still return a reference.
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
    if (!m_pImpl) return false;
    ZoneOffset offset;
    if (m_pImpl->pSystemZone) {
        offset = SystemOffset(*m_pImpl->pSystemZone, tUtc);
    } else {
        UErrorCode status = U_ZERO_ERROR;
        int32_t nRawMs = 0, nDstMs = 0;
        // false means tUtc is UTC, not local time. ICU gives milliseconds, e.g. -18000000 becomes
        // -18000 seconds.
        m_pImpl->pZone->getOffset(ToUDate(tUtc), false, nRawMs, nDstMs, status);
        if (U_FAILURE(status)) return false;
        offset = ZoneOffset{nRawMs / 1000, nDstMs / 1000};
    }
    if (pOffset) *pOffset = offset;
    return true;
}

int CZone::GetOffsetSeconds(std::int64_t tUtc) const
{
    ZoneOffset offset;
    return GetOffset(tUtc, &offset) ? offset.Total() : 0;
}

// The system path steps from one period's end to the next, starting with the period that contains
// tFrom. With tFrom at or after tTo it returns no period, while the ICU-only path still returns
// one.
std::vector<CZone::Period> CZone::GetPeriods(std::int64_t tFrom, std::int64_t tTo) const
{
    std::vector<Period> aPeriods;
    if (!m_pImpl) return aPeriods;
    if (!m_pImpl->pSystemZone) {
        ZoneOffset offset;
        if (GetOffset(tFrom, &offset)) aPeriods.push_back({tFrom, tTo, offset});
        return aPeriods;
    }
    using std::chrono::seconds;
    std::int64_t t = tFrom;
    // The cap of 1000 periods and the tEnd <= t break both guarantee that the loop ends.
    while (t < tTo && aPeriods.size() < 1000) {
        const date::sys_info info = m_pImpl->pSystemZone->get_info(date::sys_seconds{seconds{t}});
        const std::int64_t tBegin = info.begin.time_since_epoch().count();
        const std::int64_t tEnd = info.end.time_since_epoch().count();
        // The offsets are taken at t, which lies inside this period, so they hold for the whole of
        // it.
        aPeriods.push_back({tBegin, tEnd, SystemOffset(*m_pImpl->pSystemZone, t)});
        if (tEnd <= t) break;
        t = tEnd;
    }
    return aPeriods;
}

std::string CZone::GetStandardName(std::int64_t tUtc) const
{
    if (!m_pImpl) return {};
    std::string str = ZoneName(m_pImpl->strIanaId, UTZNM_LONG_STANDARD, tUtc);
    if (str.empty()) {
        // Zones without a name of their own (Etc/GMT+12, or a zone newer
        // than ICU's tables): "GMT-12:00" of the standard offset.
        ZoneOffset offset;
        // The result is not checked; if the lookup fails, offset stays 0 and the name is "GMT".
        GetOffset(tUtc, &offset);
        str = GmtOffsetName(offset.nRawSeconds);
    }
    return str;
}

std::string CZone::GetDaylightName(std::int64_t tUtc) const
{
    if (!m_pImpl) return {};
    std::string str = ZoneName(m_pImpl->strIanaId, UTZNM_LONG_DAYLIGHT, tUtc);
    return str.empty() ? GetStandardName(tUtc) : str;
}

std::string CZone::GetDisplayName(std::int64_t tUtc) const
{
    if (!m_pImpl) return {};
    ZoneOffset offset;
    GetOffset(tUtc, &offset);
    // Only Etc/UTC gets the bare "(UTC)"; other zones at offset 0 get "(UTC+00:00)".
    std::string str = FormatUtcOffset(offset.nRawSeconds, m_pImpl->strIanaId == "Etc/UTC");
    std::string strName = ZoneName(m_pImpl->strIanaId, UTZNM_LONG_GENERIC, tUtc);
    if (strName.empty()) strName = GetStandardName(tUtc);
    str += ' ';
    str += strName;
    std::string strCity = ExemplarCity(m_pImpl->strIanaId);
    // The city taken from the id is used only for zones that ICU does not know at all.
    if (strCity.empty() && !m_pImpl->pZone) strCity = CityOfId(m_pImpl->strIanaId);
    // The city is left out when the name already contains it, so it is not repeated.
    if (!strCity.empty() && strName.find(strCity) == std::string::npos) str += " (" + strCity + ")";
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
    if (U_FAILURE(status) || !pIds) return {};
    // Enumeration stops at the end or at the first ICU error; the keys found so far are still
    // listed.
    while (const icu::UnicodeString* pId = pIds->snext(status)) {
        if (U_FAILURE(status)) break;
        std::string strKey = WindowsKeyForIanaId(ToUtf8(*pId));
        // The map keeps one entry per key, in key order. The main zone is looked up only the first
        // time a key is seen.
        if (!strKey.empty() && !keys.count(strKey)) keys.emplace(strKey, IanaIdForWindowsKey(strKey));
    }
    std::vector<WindowsZone> aZones;
    aZones.reserve(keys.size());
    for (const auto& [strKey, strIanaId] : keys) {
        const CZone zone = CZone::FromIanaId(strIanaId);
        // Keys whose main zone neither source knows are left out.
        if (!zone.IsValid()) continue;
        aZones.push_back({strKey, strIanaId, zone.GetDisplayName(tUtc)});
    }
    return aZones;
}

std::string ComputerZoneId()
{
    // Handles TZ values such as ":Europe/Berlin" and "/usr/share/zoneinfo/Europe/Berlin". 20 is
    // the length of that folder prefix. A value that does not then name a known zone is ignored.
    if (const char* pszTz = std::getenv("TZ"); pszTz && *pszTz) {
        std::string strTz(pszTz[0] == ':' ? pszTz + 1 : pszTz);
        if (strTz.rfind("/usr/share/zoneinfo/", 0) == 0) strTz.erase(0, 20);
        if (SystemZone(strTz)) return strTz;
    }
    try {
        if (const date::time_zone* pZone = date::current_zone()) return std::string(pZone->name());
    } catch (const std::exception&) {
        // no readable /etc/localtime
    }
    return "Etc/UTC";
}

std::string FormatUtcOffset(int nSeconds, bool bBareUtc)
{
    // Example: 19800 gives "(UTC+05:30)" and -12600 gives "(UTC-03:30)". Zero without bBareUtc
    // gives "(UTC+00:00)".
    if (nSeconds == 0 && bBareUtc) return "(UTC)";
    const int nMinutes = std::abs(nSeconds) / 60;
    char sz[32];
    std::snprintf(sz, sizeof(sz), "(UTC%c%02d:%02d)", nSeconds < 0 ? '-' : '+', nMinutes / 60, nMinutes % 60);
    return sz;
}

} // namespace tz
