#pragma once
// The application log's lines as a test reads them.
#include <string>
#include <vector>

#include "core/AppLog.h"

namespace tvtest {

// The lines without their "Terravane, HH:MM:SS.mmm: " stamps, oldest first.
inline std::vector<std::string> LogTexts()
{
    std::vector<std::string> astr;
    for (const std::string& strLine : CAppLog::Get().GetLines()) {
        const std::size_t n = strLine.find(": ");
        astr.push_back(n == std::string::npos ? strLine : strLine.substr(n + 2));
    }
    return astr;
}

// True when one line reads exactly so.
inline bool LogHas(const std::string& strText)
{
    for (const std::string& str : LogTexts())
        if (str == strText) return true;
    return false;
}

} // namespace tvtest
