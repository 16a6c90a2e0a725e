#pragma once
// CQ and ITU zones: the boundary lines (white) and the zone numbers
// (outlined labels) over the flat map, from the KML files "cq.xml" and
// "itu.xml" of the program folder, and the credit caption in the map's
// bottom-right corner.
//
// The KML form read: the first <Document>, in it the first <Folder> (the zone
// set), in that the first <Folder> holding the lines (each <Placemark> with a
// <LineString>/<coordinates> of "lon,lat,alt" tuples separated by blanks) and
// the next <Folder> holding the labels (each <Placemark> with a <name> and a
// <Point>/<coordinates> "lon,lat[,...]"). Everything else is ignored.
//
// Hostile files are safe: lines grow as needed (no fixed figure size), a
// tuple that is not three finite numbers defines no point, a label without
// two finite numbers is skipped, and a file that does not parse leaves the
// set empty (logged once; it is not read again until Reset()).
//
// UI thread only.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mapwnd/LayerView.h"
#include "mapwnd/OutlinedText.h"
#include "platform/gfx/RenderTarget.h"

struct CZoneLine {
    std::vector<float> afX; // longitude + 180
    std::vector<float> afY; // latitude + 90, clamped to 0..180
    std::string strName;    // the Placemark's name (not drawn; tests look zones up by it)
};

struct CZoneLabel {
    float fLat = 0.0f; // degrees
    float fLon = 0.0f;
    std::string strText;
};

struct CZoneData {
    std::vector<CZoneLine> aLines;
    std::vector<CZoneLabel> aLabels;
};

// Reads the KML text. nPrefix characters are cut from each label's name
// (names shorter than that give an empty text) before it is trimmed.
// False, with the data empty and the reason in *pstrError, when the text is
// not well-formed XML.
bool ParseZoneKml(std::string_view svText, size_t nPrefix, CZoneData& data, std::string* pstrError = nullptr);

// Adds one open figure through the points, each coordinate rounded down to a
// whole number; fewer than two points add nothing.
void AddZoneLines(CPolylineSet& lines, std::vector<gfx::PointF>& aPoints);

// The fixed look of one zone set.
struct CZoneStyle {
    const char* pszFile;    // "cq.xml" or "itu.xml"
    const char* pszPrefix;  // "WAZ" or "ITU"
    float fMinLabelSize;    // 4 (CQ) or 1 (ITU)
    const char* pszCaption; // the credit caption
};
extern const CZoneStyle kCQZoneStyle;
extern const CZoneStyle kITUZoneStyle;

class CZoneLayer {
public:
    explicit CZoneLayer(const CZoneStyle& style) : m_style(style) {}

    // The folder the file is read from (default: the program folder).
    void SetFolder(const std::filesystem::path& folder) { m_folder = folder; }
    // Replaces the zone data (tests); the file is then not read.
    void SetData(CZoneData data);
    const CZoneData& GetData() const { return m_data; }
    // Forgets the data and a failed read: the next Draw reads the file again.
    void Reset();

    // The lines and labels into the unshifted composite.
    void Draw(gfx::CRenderTarget& rt, const CLayerView& view);
    // The credit caption in the bottom-right corner of the map rectangle.
    void DrawCaption(gfx::CRenderTarget& rt, const CLayerView& view);

    // Label size for a viewport height.
    float LabelSize(float fViewportHeight) const;
    // The number of times the file was read (tests).
    int GetReads() const { return m_nReads; }

private:
    void ReadFile();
    void MakeStyles(float fViewportHeight);

    const CZoneStyle& m_style;
    std::filesystem::path m_folder;
    CZoneData m_data;
    bool m_bTried = false; // the file was read (with or without lines)
    int m_nReads = 0;

    float m_fStyleHeight = -1.0f;
    gfx::CSolidColorBrush m_brCaption{gfx::ColorFromRGB(255, 255, 255)};
    std::unique_ptr<gfx::CTextFormat> m_pCaptionFormat;
    COutlinedTextLabel m_label;
    CPolylineSet m_lines;
    // What the lines were projected for (the lines do not move with time).
    bool m_bProjected = false;
    CLayerView m_projectedView;
    std::vector<gfx::PointF> m_figure;
};
