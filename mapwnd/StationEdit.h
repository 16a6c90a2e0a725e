#pragma once
// The rules of the station dialog that need no window: how a coordinate is
// shown in and read from its masked field, which message the dialog shows
// for its fields, and the list row texts of a station.
#include <string>

// Latitude and longitude fields: mask and template (a blank, two digits,
// the point, eight decimals; three digits, the point, eight decimals).
inline constexpr const char* kLatitudeMask = " dd dddddddd";
inline constexpr const char* kLatitudeTemplate = " __.________";
inline constexpr const char* kLongitudeMask = "ddd dddddddd";
inline constexpr const char* kLongitudeTemplate = "___.________";

// |dValue| with as many decimals as the template has places after its point,
// preceded by as many leading template characters as it is shorter than the
// template, each '_' of them as a blank: 5.5 in " __.________" is
// "  5.50000000".
std::string MaskedValueText(double dValue, const std::string& strTemplate);
// The value of a masked field's text: leading '_' dropped, every other '_'
// taken as 0 (" _5.5_______" is 5.5); 0 for text that is no number.
double MaskedTextValue(const std::string& strText);

// The first message that applies, or "" when OK may be pressed:
// "Invalid latitude" (|value| >= 90), "Invalid longitude" (|value| >= 180),
// "Title is required" (empty after trailing blanks are removed),
// "Invalid locator".
std::string StationValidationMessage(double dLatField, double dLonField, const std::string& strTitle,
                                     const std::string& strSquare);

// "N 51.48" / "W 0.00": hemisphere and magnitude with two decimals.
std::string LatitudeColumnText(double dLat);
std::string LongitudeColumnText(double dLon);
