/*
 * Builds a polygon main file and its index in memory from a list of records. MakeShapefile writes
 * each record's fields little-endian behind a big-endian header, then patches both files' lengths.
 */
#pragma once
// Polygon shapefiles made in memory for the reader and layer tests.
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "mapwnd/ShapeFile.h"

namespace shapefixture {

// Only types 5 and 3 write box, parts and points; any other type is written as its type number
// alone.
struct Record {
    uint32_t nType = 5;
    std::vector<uint32_t> anParts;
    std::vector<ShapePoint> aPoints;
};

inline void PutBE(std::string& s, size_t pos, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[pos + size_t(i)] = char((v >> (24 - 8 * i)) & 0xFF);
}
inline void AppendLE(std::string& s, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s += char((v >> (8 * i)) & 0xFF);
}
inline void AppendDouble(std::string& s, double d)
{
    char b[8];
    std::memcpy(b, &d, 8);
    s.append(b, 8);
}

// A main file and its index (sizes in 16-bit words, big-endian headers).
inline std::pair<std::string, std::string> MakeShapefile(const std::vector<Record>& records)
{
    std::string shp(100, '\0'), shx(100, '\0');
    uint32_t nNumber = 1;
    for (const Record& r : records) {
        std::string content;
        AppendLE(content, r.nType);
        if (r.nType == 5 || r.nType == 3) {
            // The bounding box is written as zeros.
            for (int i = 0; i < 4; ++i)
                AppendDouble(content, 0.0);
            AppendLE(content, uint32_t(r.anParts.size()));
            AppendLE(content, uint32_t(r.aPoints.size()));
            for (uint32_t p : r.anParts)
                AppendLE(content, p);
            for (const ShapePoint& pt : r.aPoints)
                AppendDouble(content, pt.x), AppendDouble(content, pt.y);
        }
        // Taken before appending, so the index entry points at the record's header, not its
        // content.
        const size_t nOffset = shp.size();
        std::string header(8, '\0');
        PutBE(header, 0, nNumber++);
        // In 16-bit words: a null record's 4-byte content gives 2.
        PutBE(header, 4, uint32_t(content.size() / 2));
        shp += header + content;
        std::string entry(8, '\0');
        PutBE(entry, 0, uint32_t(nOffset / 2));
        PutBE(entry, 4, uint32_t(content.size() / 2));
        shx += entry;
    }
    // Patched last, after every record is in; with no records, the 100-byte header gives 50.
    PutBE(shp, 24, uint32_t(shp.size() / 2));
    PutBE(shx, 24, uint32_t(shx.size() / 2));
    return {shp, shx};
}

} // namespace shapefixture
