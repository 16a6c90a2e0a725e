/*
 * Reads polygon outlines from a shapefile pair (the .shp main file and its .shx index) into a
 * compact in-memory coding. Read maps both files and hands their bytes to ReadFromMemory, which
 * walks the index's record offsets, validates each polygon record and passes each part through the
 * virtual TransformPart before AppendPart codes it. Each part's points are stored as int16 deltas
 * from the previous point, falling back to a marked whole 32-bit value when a delta does not fit,
 * so reading a point back means decoding its part from the start. CNaturalEarthShapes picks the
 * file pair by type and moves coordinates into non-negative ranges.
 */
#include "mapwnd/ShapeFile.h"

#include "core/AppFolders.h"
#include "core/AtomicFile.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

uint32_t ReadBE32(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

uint32_t ReadLE32(const unsigned char* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Far more than any outline file the map uses (the largest ships at 9 MB).
constexpr std::size_t kMaxShapeFileBytes = std::size_t(256) << 20;

constexpr uint32_t kPolygon = 5;

} // namespace

bool CShapeFile::Read(const std::filesystem::path& mainPath, const std::filesystem::path& indexPath,
                      std::string* pstrError)
{
    // The files are mapped, not copied: they are read once, front to back.
    CMappedFile main, index;
    const bool bOk =
        main.Open(mainPath, pstrError, kMaxShapeFileBytes) && index.Open(indexPath, pstrError, kMaxShapeFileBytes);
    // On failure both mappings are closed and ReadFromMemory still runs, so the shapes left are
    // the ones those views give and nothing of an earlier read survives.
    if (!bOk) main.Close(), index.Close();
    ReadFromMemory(main.View(), index.View());
    return bOk;
}

void CShapeFile::ReadFromMemory(std::string_view svMain, std::string_view svIndex)
{
    // Every read starts from empty; an empty main file or index leaves no parts and releases the
    // memory.
    m_nMaxPart = 0;
    m_anCoded.clear();
    m_aPartSizes.clear();
    m_aPartStarts.clear();
    if (svMain.empty() || svIndex.empty()) {
        m_anCoded.shrink_to_fit();
        m_aPartSizes.shrink_to_fit();
        m_aPartStarts.shrink_to_fit();
        return;
    }
    const uint64_t nMain = svMain.size();
    const auto* base = reinterpret_cast<const unsigned char*>(svMain.data());
    const auto* idx = reinterpret_cast<const unsigned char*>(svIndex.data());

    // Record offsets from the index: entries from byte 100, 8 bytes each,
    // while below the length the header gives (and inside the index file).
    std::vector<uint64_t> aOffsets;
    if (svIndex.size() >= 28) {
        // The header stores the file length in 16-bit words at byte 24, hence the doubling;
        // capping it at the real size keeps a damaged header from reading past the index.
        const uint64_t nTotal = std::min<uint64_t>(uint64_t(ReadBE32(idx + 24)) * 2, svIndex.size());
        for (uint64_t pos = 100; pos + 8 <= nTotal; pos += 8)
            aOffsets.push_back(uint64_t(ReadBE32(idx + pos)) * 2);
    }
    // A sound file holds each point once: more points than the main file
    // has room for come from a damaged index (records listed again).
    const uint64_t nMaxPoints = nMain / 16;
    uint64_t nKept = 0;
    // A point takes at least two int16 entries (one delta pair), so this is the least a full file
    // needs.
    m_anCoded.reserve(nMaxPoints * 2);
    m_aPartSizes.reserve(10000);
    m_aPartStarts.reserve(10000);

    std::vector<ShapePoint> aPart;
    for (uint64_t R : aOffsets) {
        const uint64_t C = R + 8;
        // Records are skipped, not fatal: one whose fixed part would pass the end of the file or
        // whose type is not a polygon is ignored.
        if (C + 44 > nMain || ReadLE32(base + C) != kPolygon) continue;
        const uint64_t P = ReadLE32(base + C + 36), N = ReadLE32(base + C + 40);
        // nParts and nPoints are byte offsets of the part index array and of the points; with P =
        // 2 the points begin at C + 52.
        const uint64_t nParts = C + 44, nPoints = nParts + 4 * P;
        // Parts and points must lie inside the main file.
        if (nPoints > nMain || N > (nMain - nPoints) / 16) continue;
        // Part indexes must rise and stay within the points.
        bool bSound = true;
        for (uint64_t i = 0; i < P && bSound; ++i) {
            const uint64_t a = ReadLE32(base + nParts + 4 * i);
            const uint64_t b = i + 1 < P ? ReadLE32(base + nParts + 4 * (i + 1)) : N;
            bSound = a <= b && b <= N;
        }
        if (!bSound) continue;
        for (uint64_t i = 0; i < P; ++i) {
            const uint32_t nStartIndex = ReadLE32(base + nParts + 4 * i);
            const uint32_t nEnd = i + 1 < P ? ReadLE32(base + nParts + 4 * (i + 1)) : uint32_t(N);
            // The first part always starts at point 0; its size still comes
            // from its stored index.
            const uint64_t nFirst = i == 0 ? 0 : nStartIndex;
            const uint32_t nCount = nEnd - nStartIndex;
            // Once the point cap is reached the record's remaining parts are dropped.
            if (nKept + nCount > nMaxPoints) break;
            nKept += nCount;
            aPart.resize(nCount);
            static_assert(sizeof(ShapePoint) == 16);
            if (nCount) std::memcpy(aPart.data(), base + nPoints + 16 * nFirst, size_t(nCount) * 16);
            TransformPart(aPart.data(), nCount);
            AppendPart(aPart.data(), nCount);
            m_nMaxPart = std::max(m_nMaxPart, nCount);
        }
    }
    m_anCoded.shrink_to_fit();
    m_aPartSizes.shrink_to_fit();
    m_aPartStarts.shrink_to_fit();
}

void CShapeFile::AppendPart(const ShapePoint* pPoints, uint32_t nCount)
{
    auto unit = [](double v) {
        if (!std::isfinite(v)) return kNotFinite;
        constexpr double kMax = double(INT32_MAX);
        // Out-of-range values are clamped to ±INT32_MAX rather than wrapping.
        return static_cast<int32_t>(std::clamp(std::nearbyint(v * kUnitsPerDegree), -kMax, kMax));
    };
    auto whole = [this](int32_t n) {
        // A whole value takes two entries, low half first: 0x12345 is stored as 0x2345 then
        // 0x0001.
        m_anCoded.push_back(static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(n) & 0xFFFF)));
        m_anCoded.push_back(static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(n) >> 16)));
    };
    m_aPartSizes.push_back(nCount);
    m_aPartStarts.push_back(static_cast<uint32_t>(m_anCoded.size()));
    int32_t lx = 0, ly = 0;
    for (uint32_t i = 0; i < nCount; ++i) {
        const int32_t x = unit(pPoints[i].x), y = unit(pPoints[i].y);
        const int64_t dx = int64_t(x) - lx, dy = int64_t(y) - ly;
        // A point is coded as a delta only after the first point, when it and the previous point
        // are both finite and each delta fits in int16 above INT16_MIN; from x 1000 to 1200 units
        // the entry is 200.
        const bool bStep = i > 0 && x != kNotFinite && y != kNotFinite && lx != kNotFinite && ly != kNotFinite &&
                           dx > INT16_MIN && dx <= INT16_MAX && dy > INT16_MIN && dy <= INT16_MAX;
        if (bStep) {
            m_anCoded.push_back(static_cast<int16_t>(dx));
            m_anCoded.push_back(static_cast<int16_t>(dy));
        } else {
            // The marker tells the decoder that a whole pair follows; the first point of a part
            // needs none because it is always whole.
            if (i > 0) m_anCoded.push_back(kWhole);
            whole(x);
            whole(y);
        }
        lx = x, ly = y;
    }
}

double CShapeFile::Decoded(int32_t n)
{
    // kNotFinite marks a coordinate that was not finite in the file and decodes to NaN.
    return n == kNotFinite ? std::numeric_limits<double>::quiet_NaN() : n * kDegreesPerUnit;
}

ShapePoint CShapeFile::GetPoint(size_t nPart, size_t nPoint) const
{
    ShapePoint pt;
    size_t i = 0;
    // Deltas depend on every earlier point, so the part is decoded from its start up to nPoint.
    ForEachPoint(nPart, [&](double x, double y) {
        if (i++ == nPoint) pt = {x, y};
    });
    return pt;
}

void CShapeFile::CopyPart(size_t nPart, std::vector<ShapePoint>& aPoints) const
{
    aPoints.clear();
    aPoints.reserve(m_aPartSizes[nPart]);
    ForEachPoint(nPart, [&aPoints](double x, double y) { aPoints.push_back({x, y}); });
}

// The base class keeps coordinates as read.
void CShapeFile::TransformPart(ShapePoint*, uint32_t)
{
}

void CNaturalEarthShapes::TransformPart(ShapePoint* pFirst, uint32_t nPoints)
{
    for (uint32_t i = 0; i < nPoints; ++i) {
        ShapePoint& p = pFirst[i];
        // Longitude moves from -180..180 to 0..360 and latitude, clamped first, from -90..90 to
        // 0..180.
        p.x += 180.0;
        p.y = std::min(std::max(p.y, -90.0), 90.0) + 90.0;
    }
}

bool CNaturalEarthShapes::Load(std::string* pstrError)
{
    return Load(CAppFolders::GetProgramFolder(), pstrError);
}

bool CNaturalEarthShapes::Load(const std::filesystem::path& programFolder, std::string* pstrError)
{
    // Only types 0 and 1 have a file pair; any other type clears the shapes and reports an error.
    const char* pszBase = m_nType == 0   ? "ne_50m_admin_0_countries"
                          : m_nType == 1 ? "ne_50m_admin_1_states_provinces"
                                         : nullptr;
    if (!pszBase) {
        ReadFromMemory({}, {});
        if (pstrError) *pstrError = "no shape files for type " + std::to_string(m_nType);
        return false;
    }
    const std::filesystem::path base = programFolder / "NE" / pszBase;
    return Read(std::filesystem::path(base).concat(".shp"), std::filesystem::path(base).concat(".shx"), pstrError);
}

std::filesystem::path TimeZoneShapePath(const std::filesystem::path& programFolder, const char* pszExtension)
{
    // pszExtension includes its dot, as ".shp" or ".shx", since it is appended to the file name.
    return (programFolder / "TZ" / "ne_10m_time_zones").concat(pszExtension);
}
