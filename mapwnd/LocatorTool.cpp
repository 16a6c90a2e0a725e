/*
 * Handles the locator edit's text: normalises its case, filters typed characters, and turns the
 * even-length prefix into a square centre. That centre gives the great-circle bearing and distance
 * from home, formatted for display.
 */
#include "mapwnd/LocatorTool.h"

#include <cctype>
#include <cmath>

#include "astro/Locator.h"
#include "core/MyString.h"

std::string NormaliseLocatorCase(std::string_view svText)
{
    std::string s(svText);
    // The characters go through unsigned char before toupper/tolower, as those functions require;
    // "jj00AA" becomes "JJ00aa".
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        s[i] = static_cast<char>(i < 2 ? std::toupper(c) : std::tolower(c));
    }
    return s;
}

CLocatorResult CalcLocator(std::string_view svText, double dHomeLatDeg, double dHomeLonDeg, bool bMetric)
{
    CLocatorResult r;
    r.strText = NormaliseLocatorCase(Trim(svText));
    // An odd last character is dropped, so "JO01a" still shows the square "JO01"; a single
    // character leaves an empty prefix and the default "..." result.
    const std::string strPrefix = r.strText.substr(0, r.strText.size() & ~static_cast<size_t>(1));
    if (strPrefix.empty()) return r;
    if (!IsValidLocator(strPrefix)) {
        // An invalid prefix shows the warning sign in both fields, with bValid false and strStore
        // empty.
        r.strBearing = r.strDistance = "\xE2\x9A\xA0";
        return r;
    }
    r.bValid = true;
    LocatorToLatLon(strPrefix, &r.dLatDeg, &r.dLonDeg);
    const geo::CBearingDistance bd = GreatCircle({dHomeLatDeg, dHomeLonDeg}, {r.dLatDeg, r.dLonDeg});
    r.dBearingDeg = bd.dBearingDeg;
    r.dDistanceKm = bd.dDistanceKm;
    r.dDistanceMiles = r.dDistanceKm / geo::kKmPerMile;
    r.strBearing = std::to_string(std::lround(r.dBearingDeg)) + "\xC2\xB0";
    CMyString strDistance;
    // The distance is rounded to whole units before thousands grouping, so 1234.4 km becomes
    // "1,234km".
    strDistance.FormatThousands(static_cast<std::uint32_t>(std::lround(bMetric ? r.dDistanceKm : r.dDistanceMiles)));
    r.strDistance = strDistance + (bMetric ? "km" : "mi");
    r.strStore = strPrefix;
    return r;
}

bool IsAcceptableLocatorText(std::string_view svText)
{
    // Only the first 10 characters are checked, and empty text passes. "JO01" passes: j and o are
    // in a..r, and 0 and 1 are digits.
    for (size_t i = 0; i < svText.size() && i < 10; ++i) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(svText[i])));
        bool bOk = false;
        switch (i) {
        case 0:
        case 1:
            bOk = c >= 'a' && c <= 'r';
            break;
        case 4:
        case 5:
        case 8:
        case 9:
            bOk = c >= 'a' && c <= 'x';
            break;
        default:
            bOk = c >= '0' && c <= '9';
            break;
        }
        if (!bOk) return false;
    }
    return true;
}
