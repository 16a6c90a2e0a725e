#pragma once
// The list of time zones the station dialog, the time-zone dialog and the map
// choose from, in the form the program has always kept them: per zone its
// Windows key name ("GMT Standard Time"), a display text that begins with the
// offset from UTC in parentheses ("(UTC+00:00) United Kingdom Time (London)"),
// the standard and daylight names, and the 172-byte TIME_ZONE_INFORMATION
// record with the bias and the yearly rule of the daylight-saving changes.
// Stations and layouts store the key names and records, so files written by
// any version of the program keep working.
//
// The zones are the Windows zones that ICU maps to IANA zones (platform/tz);
// names come from ICU, offsets and rules from the system's tz database. The
// yearly rule is the one in force in the calendar year of the instant asked
// for: the month, the weekday, its occurrence in the month (5 = the last)
// and the local time of each change.
//
// Pure functions of their arguments apart from ReadRegistryZones and
// GetComputerTimeZone, which read ICU and the tz database; any thread.
#include <cstdint>
#include <string>
#include <vector>

#include "core/MyString.h"
#include "core/OptionsTimeZone.h"

// One zone as the registry kept it: the sub-key and its values.
struct SRegistryZone {
    std::string strKey;     // sub-key name, at most 31 characters
    std::string strDisplay; // "Display"
    std::string strStd;     // "Std"
    std::string strDlt;     // "Dlt"
    std::int32_t nBias = 0; // "TZI": minutes, UTC = local time + bias
    std::int32_t nStandardBias = 0;
    std::int32_t nDaylightBias = 0;
    SYSTEMTIME standardDate; // the change to standard time (local daylight time); month 0: none
    SYSTEMTIME daylightDate; // the change to daylight time (local standard time)
};

// At most this many zones are read.
inline constexpr std::size_t kMaxTimeZones = 500;

// The zones in key-name order, their rules those of the year of tUtc
// (seconds since 1970).
std::vector<SRegistryZone> ReadRegistryZones(std::int64_t tUtc);
// The same for the present moment, made once per program run.
const std::vector<SRegistryZone>& GetRegistryZones();

// The table of the station dialog: records (StandardName the "Std" text,
// DaylightName empty), key names, labels (TimeZoneLabel of the display text
// and the "Std" text) and display texts. Returns the number of zones.
//
// The labels are all distinct, each naming its own zone: ICU gives one
// standard name to several zones that keep different rules ("Eastern
// Standard Time" for New York, Indianapolis, Haiti, Grand Turk and Cancun),
// where the registry's "Std" texts differ. A label that more than one zone
// would have gets the place its display text ends with ("(UTC-05:00)
// Eastern Standard Time (Indianapolis)"), so it still begins as the plain
// label does, which the station dialog's search for the computer's zone by its
// standard name relies on; one that is still shared then (no place, or the
// same one) is TimeZoneLabel of the display text and the key name. Labels
// are shown, never stored. The records (whose StandardName stays the "Std"
// text, at most 31 UTF-16 units), key names and display texts are as read.
int GetTimeZones(const std::vector<SRegistryZone>& aZones, std::vector<TIME_ZONE_INFORMATION>& atzi,
                 CStringArray& astrKeys, CStringArray& astrLabels, CStringArray& astrDisplay);
// "(UTC+01:00) " and the name: the display text up to and including its
// first ')' after its first character, a space and the name; the name alone
// when there is no such ')'.
std::string TimeZoneLabel(const std::string& strDisplay, const std::string& strName);
// The place a display text ends with in parentheses: "New York" of
// "(UTC-05:00) Eastern Time (New York)"; empty when it ends with none after
// the offset ("(UTC+03:00) Moscow Time").
std::string TimeZoneDisplayPlace(const std::string& strDisplay);
// The table of the time-zone dialog: records (StandardName the key name,
// DaylightName the "Dlt" text) and display texts.
int GetTimeZoneList(const std::vector<SRegistryZone>& aZones, std::vector<TIME_ZONE_INFORMATION>& atzi,
                    CStringArray& astrDisplay);

// The sort key of a zone: "%05d %s" of 10000 - b and the display text after
// its first ')', where b is the bias, or bias + 1 for a zone whose three
// biases are all 0 (so UTC itself comes first among the UTC+00:00 zones).
std::string TimeZoneSortKey(const TIME_ZONE_INFORMATION& tzi, const std::string& strDisplay);
// Sorts the table west to east by that key (case ignored; stable), moving
// the entries of every list in apLists along with the records. The display
// texts are apLists[nDisplayList].
void SortTimeZones(std::vector<TIME_ZONE_INFORMATION>& atzi, const std::vector<CStringArray*>& apLists,
                   std::size_t nDisplayList);

// "Last Sunday of March at 01:00", or "None" for month 0.
std::string TransitionRuleText(const SYSTEMTIME& st);
// "+00:00", "-01:00": sign, then hours and minutes of the magnitude.
std::string BiasText(std::int32_t nBias);

// The bias (minutes, UTC = local + bias) that the record's rules give at
// tUtc (seconds since 1970), as Windows converts with such a record; false
// for a rule that names no valid day.
bool TimeZoneBiasAt(const TIME_ZONE_INFORMATION& tzi, std::int64_t tUtc, std::int32_t* pnBias);
// "13:05:09.250 GMT Daylight Time": the zone's local time at tUtcMs
// (milliseconds since 1970) and the name that applies (the standard or
// daylight name, "Unknown" when the bias matches neither); "Error" when
// the record cannot convert.
std::string LocalTimeNowText(const TIME_ZONE_INFORMATION& tzi, std::int64_t tUtcMs);

// A record's name field as UTF-8, and a UTF-8 text into one (cut to 31
// UTF-16 units).
std::string TimeZoneNameText(const char16_t (&asz)[32]);
void SetTimeZoneName(char16_t (&asz)[32], const std::string& str);

// The computer's zone: TZ when it names a zone, else the system's
// (/etc/localtime), else UTC. The record is filled as GetTimeZoneList fills
// it (StandardName the key name); pZone receives the registry form.
bool GetComputerTimeZone(TIME_ZONE_INFORMATION* ptzi, SRegistryZone* pZone = nullptr);
