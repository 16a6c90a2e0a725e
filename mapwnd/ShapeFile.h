#pragma once
// Polygon shapefile readers (ESRI Shapefile: a ".shp" main file and its
// ".shx" index). Only the polygon geometry is read. The files store each
// point as two doubles; only the points are kept, packed: coordinates (x =
// longitude, y = latitude, after TransformPart) on a grid of 1/65536 degree
// (finer than a ten-thousandth of a pixel of any map), each part's first
// point whole and every further one as its step from the one before in two
// 16-bit numbers (a longer step is kept whole), all parts in one array:
// about a quarter of the files' bytes. Every offset, count and index is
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
    ShapePoint GetPoint(size_t nPart, size_t nPoint) const;
    // All points of one part into a (reused) buffer.
    void CopyPart(size_t nPart, std::vector<ShapePoint>& aPoints) const;
    // fn(x, y) for each point of one part, in order.
    template <class Fn>
    void ForEachPoint(size_t nPart, Fn&& fn) const
    {
        const int16_t* p = m_anCoded.data() + m_aPartStarts[nPart];
        int32_t x = 0, y = 0;
        for (uint32_t i = 0, n = m_aPartSizes[nPart]; i < n; ++i) {
            if (i > 0 && *p != kWhole) {
                x += p[0], y += p[1];
                p += 2;
                fn(x * kDegreesPerUnit, y * kDegreesPerUnit);
                continue;
            }
            p += i > 0; // the mark of a whole point
            x = Whole(p), y = Whole(p + 2);
            p += 4;
            if (x == kNotFinite || y == kNotFinite)
                fn(Decoded(x), Decoded(y));
            else
                fn(x * kDegreesPerUnit, y * kDegreesPerUnit);
        }
    }

    // The packed points of all parts, part after part.
    std::vector<int16_t> m_anCoded;
    // Largest point count of any part, to size a point buffer once.
    uint32_t m_nMaxPart = 0;
    // Point count of each part and the index of its first number in
    // m_anCoded, record after record in index order, part after part.
    std::vector<uint32_t> m_aPartSizes;
    std::vector<uint32_t> m_aPartStarts;

    static constexpr double kUnitsPerDegree = 65536.0;
    static constexpr double kDegreesPerUnit = 1.0 / kUnitsPerDegree;

protected:
    // Called on each part's points as read, before they are kept.
    virtual void TransformPart(ShapePoint* pFirst, uint32_t nPoints);

private:
    // Marks a whole point where a step would be; a coordinate that is not a
    // finite number is kept as kNotFinite.
    static constexpr int16_t kWhole = INT16_MIN;
    static constexpr int32_t kNotFinite = INT32_MIN;
    static int32_t Whole(const int16_t* p)
    {
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(p[0])) |
                                    static_cast<uint32_t>(static_cast<uint16_t>(p[1])) << 16);
    }
    static double Decoded(int32_t n);
    void AppendPart(const ShapePoint* pPoints, uint32_t nCount);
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
