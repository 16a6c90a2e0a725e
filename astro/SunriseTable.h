#pragma once
// The sunrise and sunset table: fifteen months from a chosen one, at the home
// point, in the local time of the system's time zone. Five blocks of three
// months side by side; each block as many rows as its longest month has days
// plus a blank row; twelve columns, per month "Date", "Sunrise", "Sunset" and
// an empty separating column. The event times come from GetSunriseTime and
// GetSunsetTime (astro/Sun.h). Pure apart from the time zone (localtime_r);
// any thread.
#include <array>
#include <string>
#include <vector>

// The texts of a time cell without an event.
inline constexpr const char* kSunAlwaysUpText = "  :  :  ";
inline constexpr const char* kSunAlwaysDownText = "##:##:##";

struct SSunEventCell {
    std::string strText;   // "%02d:%02d:%02d", or one of the two texts above
    int nLocalSeconds = 0; // local time of day; 0 without an event
    int nStatus = 0;       // SUN_ALWAYS_UP, SUN_ALWAYS_DOWN or SUN_EVENT
};

// The sunrise (rounded to the nearest second) and the sunset (truncated) of
// a calendar date at a place (degrees, east positive), as local time of day.
SSunEventCell FormatSunrise(int nYear, int nMonth, int nDay, double dLatDeg, double dLonDeg);
SSunEventCell FormatSunset(int nYear, int nMonth, int nDay, double dLatDeg, double dLonDeg);

// Days of a month of the Gregorian calendar.
int DaysInMonth(int nYear, int nMonth);
// "%d %b, %Y" with English month names: "01 Nov, 2025".
std::string FormatTableDate(int nYear, int nMonth, int nDay);

struct SSunriseTable {
    static constexpr int kColumns = 12;
    static constexpr int kMonths = 15;
    std::vector<std::array<std::string, kColumns>> aRows;
    int nTodayRow = -1;   // the row holding today, or -1
    int nTodayBlock = -1; // its column block 0..2 (columns 4k .. 4k + 2)
};

// The column headings, left to right.
const std::array<const char*, SSunriseTable::kColumns>& SunriseTableHeadings();

// The table from month nMonth (1..12) of nYear on; today's date marks its row.
SSunriseTable BuildSunriseTable(int nYear, int nMonth, double dLatDeg, double dLonDeg, int nTodayYear, int nTodayMonth,
                                int nTodayDay);
