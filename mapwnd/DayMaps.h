#pragma once
// The built-in day maps: two embedded in the program, the others files of
// the program folder. One table serves the map window (which image a stored
// m_map.nDefault value means) and the Maps ribbon (which button picks it).
#include <span>

// One built-in map: the ribbon button that picks it (0: none, the value comes
// only from the defaults or a stored layout; the ribbon table holds its panel
// and label), the value of m_map.nDefault, and either an embedded JPEG
// resource or a file name in the program folder.
struct SDayMap {
    int nId;
    const char* pszName;
    int nValue;
    unsigned nResource;  // 0: a file
    const char* pszFile; // nullptr: a resource
};

// Every built-in map, in the order of the Maps ribbon tab (buttons first,
// then the three low-resolution defaults without a button).
std::span<const SDayMap> GetDayMaps();
const SDayMap* FindDayMapById(int nId);
const SDayMap* FindDayMapByValue(int nValue);
