#pragma once
// Polygon shapefile readers (ESRI Shapefile: a ".shp" main file and its
// ".shx" index). Only the polygon geometry is read. The files store each
// point as two doubles; only the points are kept, as two floats (x =
// longitude, y = latitude, after TransformPart), all parts in one array:
// half the memory, and a float is finer than a hundred-thousandth of a
// degree, far below a pixel of any map. Every offset, count and index is
// checked against the sizes of the files: a damaged record is skipped,
// nothing reads outside.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

struct ShapePoint {
    double x = 0.0;
    double y = 0.0;
};

// A point as kept.
struct ShapePointF {
    float x = 0.0f;
    float y = 0.0f;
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

    size_t GetPartCount() const { return m_aPartStarts.size(); }
    uint32_t GetPartSize(size_t nPart) const { return m_aPartSizes[nPart]; }
    ShapePoint GetPoint(size_t nPart, size_t nPoint) const
    {
        const ShapePointF& p = m_aPoints[m_aPartStarts[nPart] + nPoint];
        return {p.x, p.y};
    }
    // All points of one part into a (reused) buffer.
    void CopyPart(size_t nPart, std::vector<ShapePoint>& aPoints) const;

    // The points of all parts, part after part.
    std::vector<ShapePointF> m_aPoints;
    // Largest point count of any part, to size a point buffer once.
    uint32_t m_nMaxPart = 0;
    // Point count of each part and the index of its first point in m_aPoints,
    // record after record in index order, part after part.
    std::vector<uint32_t> m_aPartSizes;
    std::vector<uint32_t> m_aPartStarts;

protected:
    // Called on each part's points as read, before they are kept.
    virtual void TransformPart(ShapePoint* pFirst, uint32_t nPoints);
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
    void TransformPart(ShapePoint* pFirst, uint32_t nPoints) override;
};

// The time-zone shapes of the program folder ("TZ/ne_10m_time_zones").
std::filesystem::path TimeZoneShapePath(const std::filesystem::path& programFolder, const char* pszExtension);
