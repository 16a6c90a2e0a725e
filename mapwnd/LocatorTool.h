#pragma once
// The locator tool: a Maidenhead locator typed over the map gives the bearing
// and distance from home, and the rotator can be turned to that bearing.
// This part is the text handling, without a window: what the edit accepts,
// how its text is normalised and what the tool shows for it.
#include <string>
#include <string_view>

struct CLocatorResult {
    std::string strText;                 // the edit's text, trimmed, "JJ00aa" case
    bool bValid = false;                 // the even-length prefix is a locator
    double dLatDeg = 0.0, dLonDeg = 0.0; // the square's centre
    double dBearingDeg = 0.0, dDistanceKm = 0.0, dDistanceMiles = 0.0;
    std::string strBearing = "...";  // "%d°", "⚠" or "..."
    std::string strDistance = "..."; // "1,234km", "767mi", "⚠" or "..."
    std::string strStore;            // the prefix to remember ("Locator_Value"); empty when none
};

// The first two characters upper case, the rest lower case.
std::string NormaliseLocatorCase(std::string_view svText);

// What the tool shows for the edit's text, from the home point.
CLocatorResult CalcLocator(std::string_view svText, double dHomeLatDeg, double dHomeLonDeg, bool bMetric);

// The edit's character rule, checked on the text after a key: positions 0
// and 1 'a' to 'r', 4, 5, 8 and 9 'a' to 'x', 2, 3, 6 and 7 '0' to '9'
// (any case); positions from 10 on are free.
bool IsAcceptableLocatorText(std::string_view svText);
