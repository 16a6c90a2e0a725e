#pragma once
// The OVATION aurora forecast as the map draws it: one value per whole degree
// of longitude (0..359, outer) and latitude (-90..90, inner, stored at
// latitude + 90), with the forecast's time texts. The Background worker parses
// the forecast into its own block; the frame keeps a copy (CAuroraCopy) that
// the aurora layer and the workbook export read on the UI thread.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/MyString.h"

class CAuroraData {
public:
    static constexpr int kLongitudes = 360;
    static constexpr int kLatitudes = 181;
    using Grid = std::array<std::int32_t, kLongitudes * kLatitudes>;

    // The cell of a whole-degree point; longitude 0..359, latitude -90..90.
    static constexpr std::size_t Index(int nLongitude, int nLatitude)
    {
        return static_cast<std::size_t>(nLongitude) * kLatitudes + static_cast<std::size_t>(nLatitude + 90);
    }

    bool m_bRowCopied = false; // more than 180 rows and the -89 row was filled from -90
    std::string m_strForecastTime;
    std::string m_strObservationTime;
    std::string m_strDataFormat;
    std::string m_strType;
    int m_nRows = 0; // coordinate entries / 360
    Grid m_grid{};

    // Parses the forecast's lines (the JSON document) into this block; false
    // when the text is not a forecast, not JSON, nested deeper than a
    // forecast is, or gives no point of the grid (coordinates missing, empty
    // or all outside it), with the reasons as log lines through fnLog. The
    // block is overwritten also when it fails. The parse builds no tree of
    // the document: its memory does not grow with the text's shape.
    bool Parse(const CStringArray& aLines, const std::function<void(const std::string&)>& fnLog);
    // The same over the whole text (a download or the cache as it came);
    // on failure *pstrReason says why in a few words, for the user.
    bool ParseText(std::string_view strText, const std::function<void(const std::string&)>& fnLog,
                   std::string* pstrReason = nullptr);
};

// The frame's copy of the last good forecast.
struct CAuroraCopy {
    bool bValid = false; // a forecast has been received in this run
    bool bRowCopied = false;
    int nUpdates = 0; // forecasts received so far
    std::string strForecastTime;
    std::string strObservationTime;
    CAuroraData::Grid grid{};

    // Takes a forecast: grid, flag and times; valid; one more update.
    void Take(const CAuroraData& data);
};
