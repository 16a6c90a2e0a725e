/*
 * Converts coordinates between numbers and the masked-field text of the station dialog, checks the
 * dialog's fields in a fixed order, and formats the list columns. MaskedTextValue skips the
 * leading blanks that MaskedValueText writes, so it reads that text back.
 */
#include "mapwnd/StationEdit.h"

#include <cmath>
#include <cstdio>

#include "astro/Locator.h"
#include "core/Numbers.h"

std::string MaskedValueText(double dValue, const std::string& strTemplate)
{
    const size_t nPoint = strTemplate.find('.');
    // Decimals are the characters after the template's point: " __.________" gives 8.
    const int nDecimals = nPoint == std::string::npos ? 0 : static_cast<int>(strTemplate.size() - nPoint - 1);
    const std::string strValue = FormatFixed(std::fabs(dValue), nDecimals);
    // A value as long as the template or longer comes back unpadded: 123.5 in " __.________" gives
    // "123.50000000", twelve characters like the template.
    if (strValue.size() >= strTemplate.size()) return strValue;
    // Unused integer places are blank (the mask takes a space there), not
    // the template's '_' that marks an empty place.
    std::string strLead = strTemplate.substr(0, strTemplate.size() - strValue.size());
    for (char& ch : strLead)
        if (ch == '_') ch = ' ';
    return strLead + strValue;
}

double MaskedTextValue(const std::string& strText)
{
    std::string str;
    bool bLeading = true;
    for (char ch : strText) {
        // Only blanks before the first other character are skipped; a '_' after it becomes 0, so
        // "1_.5" reads as 10.5.
        if (ch == ' ' && bLeading) continue;
        if (ch == '_') {
            if (!bLeading) str += '0';
            continue;
        }
        bLeading = false;
        str += ch;
    }
    double dValue = 0.0;
    return ParseDouble(str, dValue) ? dValue : 0.0;
}

std::string StationValidationMessage(double dLatField, double dLonField, const std::string& strTitle,
                                     const std::string& strSquare)
{
    // Both limits are excluded: exactly 90 or -180 is refused.
    if (dLatField <= -90.0 || dLatField >= 90.0) return "Invalid latitude";
    if (dLonField <= -180.0 || dLonField >= 180.0) return "Invalid longitude";
    if (strTitle.find_last_not_of(' ') == std::string::npos) return "Title is required";
    if (!IsValidLocator(strSquare)) return "Invalid locator";
    return "";
}

std::string LatitudeColumnText(double dLat)
{
    return std::string(dLat >= 0 ? "N " : "S ") + FormatFixed(std::fabs(dLat), 2);
}

std::string LongitudeColumnText(double dLon)
{
    return std::string(dLon >= 0 ? "E " : "W ") + FormatFixed(std::fabs(dLon), 2);
}
