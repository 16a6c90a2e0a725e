/*
 * Turns ICU zones into registry-style records holding a bias and yearly daylight rules, and
 * evaluates such records. MakeRegistryZone picks the daylight period that begins in the year,
 * turns its start and end into weekday-of-month rules with RuleOf, and stores biases in minutes.
 * RuleInstant and TimeZoneBiasAt invert those rules to decide which bias applies at a given
 * instant. The table builders copy records and names into parallel arrays, which SortTimeZones
 * then reorders together. GetRegistryZones caches a single list for the whole run.
 */
#include "core/TimeZoneList.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <utility>

#include "core/CivilDate.h"
#include "platform/tz/TimeZone.h"

namespace {

constexpr std::int64_t kDay = 86400;

using civil::DaysFromCivil;
using civil::DaysInMonth;
using civil::FloorDiv;

// A local wall time as a yearly rule: month, weekday, its occurrence in the
// month (5 = the last), hour and minute.
SYSTEMTIME RuleOf(std::int64_t tLocal)
{
    // FloorDiv keeps instants before 1970 on the previous day: -1 gives day -1 and 86399 seconds.
    const std::int64_t nDays = FloorDiv(tLocal, kDay);
    const std::int64_t nSeconds = tLocal - nDays * kDay;
    const civil::SDate c = civil::CivilFromDays(nDays);
    SYSTEMTIME st;
    st.wMonth = static_cast<std::uint16_t>(c.m);
    st.wDayOfWeek = static_cast<std::uint16_t>(civil::WeekdayFromDays(nDays));
    // A day within the month's last seven days is the "last" occurrence: in a 31-day month day 25
    // gives 5 (32 > 31), while day 10 gives (9 / 7) + 1 = 2.
    st.wDay = static_cast<std::uint16_t>(c.d + 7 > DaysInMonth(c.y, c.m) ? 5 : (c.d - 1) / 7 + 1);
    st.wHour = static_cast<std::uint16_t>(nSeconds / 3600);
    st.wMinute = static_cast<std::uint16_t>(nSeconds / 60 % 60);
    st.wSecond = static_cast<std::uint16_t>(nSeconds % 60);
    return st;
}

// The local instant (seconds since 1970 as if local were UTC) at which a
// rule falls in year y; false for a rule that names no day.
bool RuleInstant(const SYSTEMTIME& st, std::int64_t y, std::int64_t* ptLocal)
{
    // Rejects fields a real rule cannot hold, so later date arithmetic never sees an out-of-range
    // month or time.
    if (st.wMonth < 1 || st.wMonth > 12 || st.wDayOfWeek > 6 || st.wDay < 1 || st.wHour > 23 || st.wMinute > 59 ||
        st.wSecond > 59)
        return false;
    std::int64_t nDays = 0;
    if (st.wYear != 0) {
        // An absolute date: the day of the month.
        if (st.wDay > DaysInMonth(y, st.wMonth)) return false;
        nDays = DaysFromCivil(y, st.wMonth, st.wDay);
    } else {
        if (st.wDay > 5) return false;
        const std::int64_t nFirst = DaysFromCivil(y, st.wMonth, 1);
        // If the 1st is weekday 5 and the rule wants weekday 0, the first match is 1 + (0 + 7 - 5)
        // % 7 = 3; occurrence 5 gives 3 + 28 = 31, which is kept in a 31-day month and stepped
        // back to 24 in a 30-day one.
        const int nFirstMatch = 1 + (st.wDayOfWeek + 7 - civil::WeekdayFromDays(nFirst)) % 7;
        int d = nFirstMatch + 7 * (st.wDay - 1);
        while (d > DaysInMonth(y, st.wMonth))
            d -= 7;
        nDays = nFirst + d - 1;
    }
    *ptLocal = nDays * kDay + st.wHour * 3600 + st.wMinute * 60 + st.wSecond;
    return true;
}

std::int64_t YearOf(std::int64_t t)
{
    return civil::CivilFromDays(FloorDiv(t, kDay)).y;
}

SRegistryZone MakeRegistryZone(const std::string& strKey, const tz::CZone& zone, std::int64_t tUtc)
{
    SRegistryZone z;
    // The key is cut to 31 bytes, matching the field's limit.
    z.strKey = strKey.substr(0, 31);
    z.strDisplay = zone.GetDisplayName(tUtc);
    z.strStd = zone.GetStandardName(tUtc);
    z.strDlt = zone.GetDaylightName(tUtc);

    // The daylight period that begins in this year gives the yearly rule.
    const std::int64_t y = YearOf(tUtc);
    const std::int64_t tFrom = DaysFromCivil(y, 1, 1) * kDay;
    const std::int64_t tTo = DaysFromCivil(y + 1, 1, 1) * kDay;
    const tz::CZone::Period* pDaylight = nullptr;
    const auto aPeriods = zone.GetPeriods(tFrom, tTo);
    for (const auto& p : aPeriods)
        if (p.offset.nDstSeconds != 0 && p.tBegin >= tFrom && p.tBegin < tTo && p.tEnd - p.tBegin < 366 * kDay) {
            pDaylight = &p;
            break;
        }
    if (pDaylight) {
        const int nRaw = pDaylight->offset.nRawSeconds;
        const int nDst = pDaylight->offset.nDstSeconds;
        // Biases count minutes west: a raw offset of +3600 s gives -60.
        z.nBias = -nRaw / 60;
        z.nDaylightBias = -nDst / 60;
        // The start is stated in local standard time and the end in local daylight time, which
        // TimeZoneBiasAt expects when it undoes them.
        z.daylightDate = RuleOf(pDaylight->tBegin + nRaw);
        z.standardDate = RuleOf(pDaylight->tEnd + nRaw + nDst);
    } else {
        // With no suitable daylight period, the bias is the zone's whole offset at tUtc and no
        // daylight rule is filled in.
        z.nBias = -zone.GetOffsetSeconds(tUtc) / 60;
    }
    return z;
}

TIME_ZONE_INFORMATION RecordOf(const SRegistryZone& z)
{
    TIME_ZONE_INFORMATION tzi;
    tzi.Bias = z.nBias;
    tzi.StandardBias = z.nStandardBias;
    tzi.DaylightBias = z.nDaylightBias;
    tzi.StandardDate = z.standardDate;
    tzi.DaylightDate = z.daylightDate;
    return tzi;
}

} // namespace

std::vector<SRegistryZone> ReadRegistryZones(std::int64_t tUtc)
{
    std::vector<SRegistryZone> aZones;
    for (const tz::WindowsZone& w : tz::GetWindowsZones(tUtc)) {
        // Stops at kMaxTimeZones; zones whose IANA id gives no valid zone are skipped.
        if (aZones.size() >= kMaxTimeZones) break;
        const tz::CZone zone = tz::CZone::FromIanaId(w.strIanaId);
        if (zone.IsValid()) aZones.push_back(MakeRegistryZone(w.strKey, zone, tUtc));
    }
    return aZones;
}

const std::vector<SRegistryZone>& GetRegistryZones()
{
    // Built on the first call, using the time of that call; every later call returns the same
    // list.
    static const std::vector<SRegistryZone> s_aZones = ReadRegistryZones(std::time(nullptr));
    return s_aZones;
}

std::string TimeZoneLabel(const std::string& strDisplay, const std::string& strName)
{
    // The search starts at index 1, e.g. "(UTC+01:00) Paris" with "Romance Standard Time" gives
    // "(UTC+01:00) Romance Standard Time".
    const size_t nClose = strDisplay.find(')', 1);
    return nClose == std::string::npos ? strName : strDisplay.substr(0, nClose + 1) + " " + strName;
}

std::string TimeZoneDisplayPlace(const std::string& strDisplay)
{
    const size_t nOffsetEnd = strDisplay.find(')', 1);
    // Needs a closing ')' at the end and an '(' after the offset's ')'; "(UTC-05:00) Eastern Time
    // (New York)" gives "New York".
    if (nOffsetEnd == std::string::npos || strDisplay.size() < 2 || strDisplay.back() != ')') return {};
    const size_t nOpen = strDisplay.rfind('(');
    if (nOpen == std::string::npos || nOpen <= nOffsetEnd) return {};
    return strDisplay.substr(nOpen + 1, strDisplay.size() - nOpen - 2);
}

int GetTimeZones(const std::vector<SRegistryZone>& aZones, std::vector<TIME_ZONE_INFORMATION>& atzi,
                 CStringArray& astrKeys, CStringArray& astrLabels, CStringArray& astrDisplay)
{
    atzi.clear();
    astrKeys.clear();
    astrLabels.clear();
    astrDisplay.clear();
    for (const SRegistryZone& z : aZones) {
        if (atzi.size() >= kMaxTimeZones) break;
        TIME_ZONE_INFORMATION tzi = RecordOf(z);
        SetTimeZoneName(tzi.StandardName, z.strStd);
        atzi.push_back(tzi);
        astrKeys.push_back(z.strKey);
        astrDisplay.push_back(z.strDisplay);
        astrLabels.push_back(TimeZoneLabel(z.strDisplay, z.strStd));
    }

    // ICU gives several zones one standard name ("Eastern Standard Time" for
    // New York, Indianapolis, Cancun, ...), where the registry's "Std" texts
    // differ from zone to zone. A label that more than one zone has gets the
    // place of the zone's display text; one still shared, the key name.
    const auto fnShared = [&astrLabels]() {
        std::map<std::string, int> counts;
        for (const std::string& str : astrLabels)
            ++counts[str];
        std::vector<bool> abShared(astrLabels.size());
        for (size_t i = 0; i < astrLabels.size(); ++i)
            abShared[i] = counts[astrLabels[i]] > 1;
        return abShared;
    };
    // Counts are taken again after the places are appended, so only labels that still clash fall
    // back to the key name.
    std::vector<bool> abShared = fnShared();
    for (size_t i = 0; i < astrLabels.size(); ++i) {
        const std::string strPlace = TimeZoneDisplayPlace(astrDisplay[i]);
        if (abShared[i] && !strPlace.empty()) astrLabels[i] += " (" + strPlace + ")";
    }
    abShared = fnShared();
    for (size_t i = 0; i < astrLabels.size(); ++i)
        if (abShared[i] && !astrKeys[i].empty()) astrLabels[i] = TimeZoneLabel(astrDisplay[i], astrKeys[i]);
    return static_cast<int>(atzi.size());
}

int GetTimeZoneList(const std::vector<SRegistryZone>& aZones, std::vector<TIME_ZONE_INFORMATION>& atzi,
                    CStringArray& astrDisplay)
{
    atzi.clear();
    astrDisplay.clear();
    for (const SRegistryZone& z : aZones) {
        if (atzi.size() >= kMaxTimeZones) break;
        TIME_ZONE_INFORMATION tzi = RecordOf(z);
        SetTimeZoneName(tzi.StandardName, z.strKey);
        SetTimeZoneName(tzi.DaylightName, z.strDlt);
        atzi.push_back(tzi);
        astrDisplay.push_back(z.strDisplay);
    }
    return static_cast<int>(atzi.size());
}

std::string TimeZoneSortKey(const TIME_ZONE_INFORMATION& tzi, const std::string& strDisplay)
{
    std::int32_t b = tzi.Bias;
    // A bias of 60 (UTC-01:00) gives 9940 → "09940", and -60 gives "10060"; five digits keep the
    // text order the same as the numeric order, west first.
    if (tzi.Bias == 0 && tzi.StandardBias == 0 && tzi.DaylightBias == 0) b = tzi.Bias + 1;
    const size_t nClose = strDisplay.find(')');
    const std::string strPlace = nClose == std::string::npos ? std::string() : strDisplay.substr(nClose + 1);
    char sz[16];
    std::snprintf(sz, sizeof sz, "%05d", static_cast<int>(10000 - b));
    return std::string(sz) + " " + strPlace;
}

void SortTimeZones(std::vector<TIME_ZONE_INFORMATION>& atzi, const std::vector<CStringArray*>& apLists,
                   std::size_t nDisplayList)
{
    const CStringArray& astrDisplay = *apLists.at(nDisplayList);
    // Extra entries beyond the shorter of the records and display texts are left unsorted.
    const size_t n = std::min(atzi.size(), astrDisplay.size());
    std::vector<std::string> astrKeys(n);
    for (size_t i = 0; i < n; ++i)
        astrKeys[i] = TimeZoneSortKey(atzi[i], astrDisplay[i]);
    // A bubble sort: stable, and the list is short.
    for (size_t i = n; i-- > 1;)
        for (size_t u = 0; u < i; ++u)
            if (CMyStringArray::CompareNoCase(astrKeys[u + 1], astrKeys[u]) < 0) {
                // Neighbours are swapped only when the later key is strictly smaller, which keeps
                // equal keys in their order; lists shorter than u + 2 are left untouched.
                std::swap(astrKeys[u], astrKeys[u + 1]);
                std::swap(atzi[u], atzi[u + 1]);
                for (CStringArray* pList : apLists)
                    if (u + 1 < pList->size()) std::swap((*pList)[u], (*pList)[u + 1]);
            }
}

std::string TransitionRuleText(const SYSTEMTIME& st)
{
    // A month of 0 means the record has no rule.
    if (st.wMonth == 0) return "None";
    static constexpr const char* apszOccurrence[] = {"1st", "2nd", "3rd", "4th", "Last"};
    static constexpr const char* apszDay[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                              "Thursday", "Friday", "Saturday"};
    static constexpr const char* apszMonth[] = {"January", "February", "March",     "April",   "May",      "June",
                                                "July",    "August",   "September", "October", "November", "December"};
    // Fields outside the name tables print as "?" instead of indexing past the arrays.
    const char* pszOccurrence = st.wDay >= 1 && st.wDay <= 5 ? apszOccurrence[st.wDay - 1] : "?";
    const char* pszDay = st.wDayOfWeek <= 6 ? apszDay[st.wDayOfWeek] : "?";
    const char* pszMonth = st.wMonth <= 12 ? apszMonth[st.wMonth - 1] : "?";
    char sz[96];
    std::snprintf(sz, sizeof sz, "%s %s of %s at %02d:%02d", pszOccurrence, pszDay, pszMonth, st.wHour, st.wMinute);
    return sz;
}

std::string BiasText(std::int32_t nBias)
{
    // The magnitude is taken in 64 bits, so the most negative 32-bit bias does not overflow when
    // negated.
    const std::int64_t nMagnitude = nBias < 0 ? -static_cast<std::int64_t>(nBias) : nBias;
    char sz[32];
    std::snprintf(sz, sizeof sz, "%s%02lld:%02lld", nBias < 0 ? "-" : "+", static_cast<long long>(nMagnitude / 60),
                  static_cast<long long>(nMagnitude % 60));
    return sz;
}

bool TimeZoneBiasAt(const TIME_ZONE_INFORMATION& tzi, std::int64_t tUtc, std::int32_t* pnBias)
{
    const std::int64_t nStandard = static_cast<std::int64_t>(tzi.Bias) + tzi.StandardBias;
    const std::int64_t nDaylight = static_cast<std::int64_t>(tzi.Bias) + tzi.DaylightBias;
    // Without both rules, the standard bias applies all year.
    if (tzi.DaylightDate.wMonth == 0 || tzi.StandardDate.wMonth == 0) {
        *pnBias = static_cast<std::int32_t>(nStandard);
        return true;
    }
    // The year is that of local standard time, the frame the rules are stated in.
    const std::int64_t y = YearOf(tUtc - nStandard * 60);
    std::int64_t tDaylightLocal = 0;
    std::int64_t tStandardLocal = 0;
    if (!RuleInstant(tzi.DaylightDate, y, &tDaylightLocal) || !RuleInstant(tzi.StandardDate, y, &tStandardLocal))
        return false;
    // The change to daylight time is given in standard time, the change back
    // in daylight time.
    const std::int64_t tDaylightUtc = tDaylightLocal + nStandard * 60;
    const std::int64_t tStandardUtc = tStandardLocal + nDaylight * 60;
    bool bDaylight;
    // If daylight time begins before it ends in that year, the daylight span lies inside it;
    // otherwise daylight time runs from its start through the new year until the change back.
    if (tDaylightUtc < tStandardUtc)
        bDaylight = tUtc >= tDaylightUtc && tUtc < tStandardUtc; // northern hemisphere
    else
        bDaylight = !(tUtc >= tStandardUtc && tUtc < tDaylightUtc); // southern: daylight across the new year
    *pnBias = static_cast<std::int32_t>(bDaylight ? nDaylight : nStandard);
    return true;
}

std::string LocalTimeNowText(const TIME_ZONE_INFORMATION& tzi, std::int64_t tUtcMs)
{
    const std::int64_t tUtc = FloorDiv(tUtcMs, 1000);
    std::int32_t nBias = 0;
    if (!TimeZoneBiasAt(tzi, tUtc, &nBias)) return "Error";
    const std::int64_t tLocalMs = tUtcMs - static_cast<std::int64_t>(nBias) * 60000;
    // Floor arithmetic keeps the time of day in 0..86399999 ms for instants before 1970; e.g. bias
    // -60 at 0 ms gives "01:00:00.000".
    const std::int64_t nDayMs = tLocalMs - FloorDiv(tLocalMs, kDay * 1000) * kDay * 1000;
    std::string strName = "Unknown";
    // The name is chosen by comparing the bias found with the two candidate biases.
    if (nBias == tzi.Bias + tzi.StandardBias)
        strName = TimeZoneNameText(tzi.StandardName);
    else if (nBias == tzi.Bias + tzi.DaylightBias)
        strName = TimeZoneNameText(tzi.DaylightName);
    char sz[32];
    std::snprintf(sz, sizeof sz, "%02d:%02d:%02d.%03d ", static_cast<int>(nDayMs / 3600000),
                  static_cast<int>(nDayMs / 60000 % 60), static_cast<int>(nDayMs / 1000 % 60),
                  static_cast<int>(nDayMs % 1000));
    return sz + strName;
}

std::string TimeZoneNameText(const char16_t (&asz)[32])
{
    size_t n = 0;
    // Stops at the first 0 or at 32 units, so a full field with no terminator is still read
    // safely.
    while (n < 32 && asz[n] != 0)
        ++n;
    return Utf16ToUtf8(std::u16string(asz, n));
}

void SetTimeZoneName(char16_t (&asz)[32], const std::string& str)
{
    std::u16string s16 = Utf8ToUtf16(str);
    // Cut to 31 units so the last element stays 0; a high surrogate left at the end is dropped.
    if (s16.size() > 31) {
        s16.resize(31);
        if (s16.back() >= 0xD800 && s16.back() < 0xDC00) // never half a surrogate pair
            s16.pop_back();
    }
    std::fill(std::begin(asz), std::end(asz), u'\0');
    std::copy(s16.begin(), s16.end(), asz);
}

bool GetComputerTimeZone(TIME_ZONE_INFORMATION* ptzi, SRegistryZone* pZone)
{
    const std::string strId = tz::ComputerZoneId();
    std::string strKey = tz::WindowsKeyForIanaId(strId);
    SRegistryZone z;
    const auto& aZones = GetRegistryZones();
    // An empty key matches nothing, so an id with no Windows key goes straight to the fallback.
    const auto it = std::find_if(aZones.begin(), aZones.end(),
                                 [&](const SRegistryZone& r) { return !strKey.empty() && r.strKey == strKey; });
    if (it != aZones.end()) {
        z = *it;
    } else {
        const tz::CZone zone = tz::CZone::FromIanaId(strId);
        if (!zone.IsValid()) return false;
        // The fallback zone is keyed by the Windows key, or by the IANA id when there is none.
        z = MakeRegistryZone(strKey.empty() ? strId : strKey, zone, std::time(nullptr));
    }
    if (ptzi) {
        *ptzi = RecordOf(z);
        SetTimeZoneName(ptzi->StandardName, z.strKey);
        SetTimeZoneName(ptzi->DaylightName, z.strDlt);
    }
    if (pZone) *pZone = std::move(z);
    return true;
}
