#include "feeds/AuroraData.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <nlohmann/json.hpp>

namespace {

bool ContainsNoCase(std::string_view strText, std::string_view strWhat)
{
    auto it = std::search(strText.begin(), strText.end(), strWhat.begin(), strWhat.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
    return it != strText.end();
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A JSON number or boolean as an integer (fractions cut toward zero).
bool ToInt(const nlohmann::json& value, long long& n)
{
    if (value.is_boolean()) {
        n = value.get<bool>() ? 1 : 0;
        return true;
    }
    if (value.is_number_integer()) {
        n = value.get<long long>();
        return true;
    }
    if (value.is_number_unsigned()) {
        const unsigned long long u = value.get<unsigned long long>();
        n = u > 0x7fffffffULL ? 0x7fffffffLL : static_cast<long long>(u);
        return true;
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (!std::isfinite(d)) return false;
        n = static_cast<long long>(std::clamp(std::trunc(d), -2147483648.0, 2147483647.0));
        return true;
    }
    return false;
}

} // namespace

bool CAuroraData::Parse(const CStringArray& aLines, const std::function<void(const std::string&)>& fnLog)
{
    return ParseText(CMyStringArray(aLines).Join("\n"), fnLog);
}

bool CAuroraData::ParseText(std::string_view strText, const std::function<void(const std::string&)>& fnLog)
{
    auto Log = [&fnLog](const std::string& str) {
        if (fnLog) fnLog(str);
    };
    m_strForecastTime.clear();
    m_strObservationTime.clear();
    m_strDataFormat.clear();
    m_grid.fill(0);

    const bool bStart = ContainsNoCase(strText, "Observation Time");
    const bool bEnd = ContainsNoCase(strText, "MultiPoint");
    if (!bStart || !bEnd) {
        Log("Aurora Data, Parsing " + std::to_string(strText.size()) + " chars");
        Log(std::string(13, ' ') + "Found start text \"Observation Time\", " + (bStart ? "Yes" : "No"));
        Log(std::string(13, ' ') + "Found end text   \"MultiPoint\", " + (bEnd ? "Yes" : "No"));
        Log(std::string(13, ' ') + "Invalid data");
        Log("-");
        return false;
    }
    const nlohmann::json doc = nlohmann::json::parse(strText, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        Log("Aurora Data, Parsing " + std::to_string(strText.size()) + " chars, failed");
        return false;
    }
    for (const auto& [strKey, value] : doc.items()) {
        if (value.is_string()) {
            const std::string& str = value.get_ref<const std::string&>();
            if (EqualsNoCase(strKey, "Observation Time"))
                m_strObservationTime = str;
            else if (EqualsNoCase(strKey, "Forecast Time"))
                m_strForecastTime = str;
            else if (EqualsNoCase(strKey, "Data Format"))
                m_strDataFormat = str;
            else if (EqualsNoCase(strKey, "type"))
                m_strType = str;
        } else if (value.is_array() && strKey == "coordinates") {
            m_nRows = static_cast<int>(std::min<std::size_t>(value.size() / kLongitudes, 1u << 30));
            m_bRowCopied = m_nRows > 180;
            for (const nlohmann::json& entry : value) {
                if (!entry.is_array() || entry.size() != 3) continue;
                long long nLon = 0, nLat = 0, nValue = 0;
                if (!ToInt(entry[0], nLon) || !ToInt(entry[1], nLat) || !ToInt(entry[2], nValue)) continue;
                if (nLon < 0 || nLon > 359 || nLat < -90 || nLat > 90) continue;
                m_grid[Index(static_cast<int>(nLon), static_cast<int>(nLat))] = static_cast<std::int32_t>(nValue);
            }
            if (m_bRowCopied) {
                bool bAnySet = false;
                for (int nLon = 0; nLon < kLongitudes && !bAnySet; ++nLon)
                    bAnySet = m_grid[Index(nLon, -89)] != 0;
                if (bAnySet) {
                    m_bRowCopied = false;
                } else {
                    for (int nLon = 0; nLon < kLongitudes; ++nLon)
                        m_grid[Index(nLon, -89)] = m_grid[Index(nLon, -90)];
                }
            }
        }
    }
    return true;
}

void CAuroraCopy::Take(const CAuroraData& data)
{
    grid = data.m_grid;
    bValid = true;
    bRowCopied = data.m_bRowCopied;
    ++nUpdates;
    strForecastTime = data.m_strForecastTime;
    strObservationTime = data.m_strObservationTime;
}
