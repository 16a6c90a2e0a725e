#pragma once
// A synthetic OVATION forecast in today's JSON layout, built in code (a whole
// forecast is 65,160 triples): an oval around 67 degrees north and south.
#include <cstdlib>
#include <string>

#include "core/MyString.h"

namespace tvtest {

inline int AuroraFixtureValue(int nLon, int nLat)
{
    const int nBand = std::abs(std::abs(nLat) - 67);
    if (nBand > 8) return 0;
    return (8 - nBand) * 10 + (nLon % 7);
}

// nRows 181 gives latitudes -90..90, 180 gives -90..89. With bRow89, one value
// of the -89 row is not zero. The document is split over several lines.
inline CStringArray AuroraForecastLines(int nRows, bool bRow89)
{
    CStringArray aLines;
    aLines.push_back("{\"Observation Time\": \"2026-12-13T11:55:00Z\", \"Forecast Time\": \"2026-12-13T12:40:00Z\",");
    aLines.push_back("\"Data Format\": \"[Longitude, Latitude, Aurora]\", \"coordinates\": [");
    std::string str;
    for (int nLon = 0; nLon < 360; ++nLon) {
        for (int nLat = -90; nLat < -90 + nRows; ++nLat) {
            int nValue = AuroraFixtureValue(nLon, nLat);
            if (nLat == -90) nValue = 3;
            if (nLat == -89) nValue = bRow89 && nLon == 5 ? 1 : 0;
            str += "[" + std::to_string(nLon) + ", " + std::to_string(nLat) + ", " + std::to_string(nValue) + "]";
            if (!(nLon == 359 && nLat == -90 + nRows - 1)) str += ", ";
        }
        if (nLon % 60 == 59) {
            aLines.push_back(str);
            str.clear();
        }
    }
    aLines.push_back("], \"type\": \"MultiPoint\"}");
    return aLines;
}

} // namespace tvtest
