#pragma once
// Time zones by their Windows key names ("Eastern Standard Time").
//
// Stations and options store Windows key names; ICU maps each to an IANA zone
// ("America/New_York") and gives its English names (the program's own
// language, whatever the user's locale). The offsets at any instant, daylight
// saving included, come from the system's tz database (/usr/share/zoneinfo,
// kept current by the tzdata package) through the date/tz library: ICU's
// built-in rules are as old as the ICU release. A zone the system does not
// have falls back to ICU's rules; one ICU does not know (newer than its
// tables) still has the system's offsets, with names made from its offset
// and id.
//
//   tz::CZone zone = tz::CZone::FromWindowsKey("Eastern Standard Time");
//   if (zone.IsValid()) {
//       int nOffset = zone.GetOffsetSeconds(tUtc);   // local = UTC + offset
//   }
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tz {

// The IANA zone of a Windows key name for a region ("001", the key's main
// zone, when empty); empty when ICU does not know the key.
std::string IanaIdForWindowsKey(std::string_view svKey, std::string_view svRegion = {});
// The Windows key name of an IANA zone (any alias); empty when there is none.
std::string WindowsKeyForIanaId(std::string_view svIanaId);

// The offsets of a zone at one instant, in seconds east of UTC. Daylight
// saving is what the tz database flags as such, measured from the standard
// time of the neighbouring period (negative in Ireland's winter).
struct ZoneOffset {
    int nRawSeconds = 0; // standard time
    int nDstSeconds = 0; // daylight saving on top of it (0 in standard time)
    int Total() const { return nRawSeconds + nDstSeconds; }
};

// One zone. Cheap to move; copying shares the ICU zone (read-only use only).
class CZone {
public:
    CZone();
    ~CZone();
    CZone(const CZone&);
    CZone& operator=(const CZone&);
    CZone(CZone&&) noexcept;
    CZone& operator=(CZone&&) noexcept;

    // Invalid when neither the system nor ICU knows the zone (a Windows key
    // needs ICU's mapping).
    static CZone FromWindowsKey(std::string_view svKey);
    static CZone FromIanaId(std::string_view svIanaId);

    bool IsValid() const { return m_pImpl != nullptr; }
    const std::string& GetIanaId() const;
    // The Windows key name (the one asked for, or the id's key); may be empty.
    const std::string& GetWindowsKey() const;

    // The offsets at tUtc (seconds since 1970, UTC); false for an invalid zone.
    bool GetOffset(std::int64_t tUtc, ZoneOffset* pOffset) const;
    // The whole offset at tUtc in seconds (0 for an invalid zone).
    int GetOffsetSeconds(std::int64_t tUtc) const;

    // The periods of constant offset that overlap [tFrom, tTo), in time
    // order (the first may begin before tFrom, the last end after tTo). A
    // zone the system does not have gives one period with ICU's offsets at
    // tFrom. Empty for an invalid zone.
    struct Period {
        std::int64_t tBegin = 0; // seconds since 1970, UTC
        std::int64_t tEnd = 0;
        ZoneOffset offset;
    };
    std::vector<Period> GetPeriods(std::int64_t tFrom, std::int64_t tTo) const;

    // "(UTC-05:00) Eastern Time (New York)": the standard offset at tUtc, the
    // zone's generic name and its main city.
    std::string GetDisplayName(std::int64_t tUtc) const;
    // "Eastern Standard Time" and "Eastern Daylight Time" (the standard name
    // again for a zone without daylight saving).
    std::string GetStandardName(std::int64_t tUtc) const;
    std::string GetDaylightName(std::int64_t tUtc) const;

private:
    struct Impl;
    std::shared_ptr<const Impl> m_pImpl;
};

// The Windows zones ICU knows, one per key name, in key-name order.
struct WindowsZone {
    std::string strKey;     // "Eastern Standard Time"
    std::string strIanaId;  // "America/New_York"
    std::string strDisplay; // CZone::GetDisplayName at the given instant
};
std::vector<WindowsZone> GetWindowsZones(std::int64_t tUtc);

// The IANA id of the computer's zone: TZ when it names a zone the system
// knows, else the system's zone (/etc/localtime), else "Etc/UTC".
std::string ComputerZoneId();

// "(UTC+05:30)"-style offset text of a whole number of seconds ("(UTC)" for 0
// when bBareUtc is set).
std::string FormatUtcOffset(int nSeconds, bool bBareUtc = false);

} // namespace tz
