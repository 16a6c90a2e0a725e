#pragma once
// Polygon shapefile readers (ESRI Shapefile: a ".shp" main file and its
// ".shx" index). Only the polygon geometry is read. The main file stays in
// memory in one piece and every part points into it, so drawing reads the
// points in place. Every offset, count and index is checked against the
// sizes of the files: a damaged record is skipped, nothing reads outside.
//
// Points are two little-endian doubles (x = longitude, y = latitude) that may
// lie at any even address: read them with GetPoint / CopyPart (memcpy).
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

struct ShapePoint {
    double x = 0.0;
    double y = 0.0;
};

class CShapeFile {
public:
    CShapeFile() = default;
    virtual ~CShapeFile() = default;
    CShapeFile(const CShapeFile&) = delete;
    CShapeFile& operator=(const CShapeFile&) = delete;

    // Replaces everything held with the polygons of the two files. A file
    // that cannot be read leaves no parts; the answer says whether both files
    // were read (pstrError: why not, for the log).
    bool Read(const std::filesystem::path& mainPath, const std::filesystem::path& indexPath,
              std::string* pstrError = nullptr);
    // The same from the files' bytes.
    void ReadFromMemory(std::string_view svMain, std::string_view svIndex);
    // The same, keeping the main file's bytes (no copy of them).
    void ReadFromMemory(std::string&& strMain, std::string_view svIndex);

    size_t GetPartCount() const { return m_aParts.size(); }
    uint32_t GetPartSize(size_t nPart) const { return m_aPartSizes[nPart]; }
    ShapePoint GetPoint(size_t nPart, size_t nPoint) const
    {
        ShapePoint pt;
        std::memcpy(&pt.x, m_aParts[nPart] + 16 * nPoint, 8);
        std::memcpy(&pt.y, m_aParts[nPart] + 16 * nPoint + 8, 8);
        return pt;
    }
    // All points of one part into a (reused) buffer.
    void CopyPart(size_t nPart, std::vector<ShapePoint>& aPoints) const;

    // The main file's bytes followed by one zero byte.
    std::string m_data;
    // Largest point count of any part, to size a point buffer once.
    uint32_t m_nMaxPart = 0;
    // Point count of each part and the address of its first point in m_data,
    // record after record in index order, part after part.
    std::vector<uint32_t> m_aPartSizes;
    std::vector<const unsigned char*> m_aParts;

protected:
    // Called on each part's points after it is listed (in-place rewrite).
    virtual void TransformPart(unsigned char* pFirst, uint32_t nPoints);
};

// The Natural Earth border files with coordinates moved into the map frame:
// x = longitude + 180 (0..360), y = latitude clamped to -90..90, + 90 (0..180).
class CNaturalEarthShapes : public CShapeFile {
public:
    // 0: countries ("NE/ne_50m_admin_0_countries"), 1: states and provinces
    // ("NE/ne_50m_admin_1_states_provinces").
    int m_nType = 0;
    // Reads the files of m_nType from the program folder (or from the
    // folder given); any other type reads nothing.
    bool Load(std::string* pstrError = nullptr);
    bool Load(const std::filesystem::path& programFolder, std::string* pstrError = nullptr);

protected:
    void TransformPart(unsigned char* pFirst, uint32_t nPoints) override;
};

// The time-zone shapes of the program folder ("TZ/ne_10m_time_zones").
std::filesystem::path TimeZoneShapePath(const std::filesystem::path& programFolder, const char* pszExtension);
