#pragma once
// The DX-spot layer of the flat map: the live spots as great-circle paths
// from the receiving to the transmitting station with a marker at each end,
// the status box "DX Spots: ..." in the top-left corner, and the details of
// the spot nearest the cursor with both call signs labelled.
//
// UI thread only. Each paint copies the current spots from the spot source
// (the "DX Spots" worker), parses them in parallel (DXSpotRecords.h) and
// draws them. The drawn paths are kept as one overlay bitmap and drawn again
// as they are while the spots, the map geometry and the look stay the same.
// Each spot shares its path from the path cache, its points two to four
// overlay pixels apart (spaced from the map's scale, but never closer than
// 10 km: further apart where the map is zoomed far in), and a count of paths
// per overlay pixel is kept up to date as spots come and go: a path is
// walked into the pixels it covers (a one-pixel line, broken where it
// crosses the map's edge) to add it and walked again to take it out, so
// nothing per pixel is kept with a spot. A new spot set costs its new and
// gone paths, one pass over the overlay and the markers; a new geometry
// walks every path, in one band of overlay rows per thread.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mapwnd/DXSpotRecords.h"
#include "platform/gfx/Gfx.h"

class CTerravaneWnd;

// Where the spots come from: the worker in the program, a stand-in in tests.
class IDXSpotSource {
public:
    virtual ~IDXSpotSource() = default;
    virtual bool IsConnected() const = 0;
    // See CBackgroundThreadDXSpots::GetSpots.
    virtual int GetSpots(char* const* apBuffers, int nCount, int nCopyLength, bool bHideFT, int* pnMaxSpots) = 0;
    // The subscribed topic filter.
    virtual std::string GetTopic() const = 0;
};

// The program's "DX Spots" worker as a spot source.
IDXSpotSource& GetWorkerSpotSource();

class CDXSpotLayer {
public:
    static constexpr int kSlots = 20000;
    static constexpr int kSlotLength = 256;
    static constexpr int kCacheSeconds = 60; // a path unused for longer leaves the cache

    explicit CDXSpotLayer(IDXSpotSource& source);
    CDXSpotLayer(const CDXSpotLayer&) = delete;
    CDXSpotLayer& operator=(const CDXSpotLayer&) = delete;

    // The paths and markers (frame layer "DXSpots").
    void DrawSpots(CTerravaneWnd& wnd, gfx::CRenderTarget& rt);
    // The status box and the nearest spot (frame layer "DXStatus").
    void DrawStatus(CTerravaneWnd& wnd, gfx::CRenderTarget& rt);

    // Points of the paths fStepKm apart whatever the map's scale (0: from
    // the scale, SpotPathStepKm); for comparing drawings.
    void SetPathStepKm(float fStepKm) { m_fFixedPathStep = fStepKm; }

    // Installs both frame layers into a map window, with the worker as source.
    static void Install(CTerravaneWnd& wnd);

    // State of the last paint.
    int GetSpotCount() const { return m_nSpots; }
    int GetParsedCount() const { return m_nParsed; }
    const CDXSpotRecord& GetRecord(int i) const { return m_aRecords[i]; }
    const CSpotPathBuffer& GetPath(int i) const { return m_aPaths[i]; }
    const CDXSpotPathCache& GetPathCache() const { return m_cache; }
    const std::string& GetStatusText() const { return m_strStatus; }
    // The status text of the last status box any layer drew (any thread).
    static std::string GetLastStatusText();
    const gfx::RectF& GetStatusRect() const { return m_rcStatus; }
    // The nearest spot's slot (-1: none), its end ("RX"/"TX") and tooltip.
    int GetNearestSlot() const { return m_nNearest; }
    const std::string& GetNearestEnd() const { return m_strNearestEnd; }
    const std::string& GetTooltipText() const { return m_strTooltip; }
    // The call-sign labels at the nearest spot's ends (window DIPs).
    const std::vector<gfx::RectF>& GetLabelRects() const { return m_arcLabels; }
    int GetOverlayBuilds() const { return m_nOverlayBuilds; }

    // The end points of the drawn spots (window DIPs; 0 where an end does
    // not project, and then it has no marker).
    struct CEndPoint {
        float fStartX, fStartY, fEndX, fEndY;
        int nSlot;
        bool bStartShown = false, bEndShown = false;
    };
    const std::vector<CEndPoint>& GetEndPoints() const { return m_aEndPoints; }

    // The tooltip lines of a record (metric: km, else miles).
    static std::string MakeTooltipText(const CDXSpotRecord& r, bool bMetric);

private:
    // The end points of a spot's path while the map geometry stays
    // m_nRasterGeometry; its path's pixels are in m_anCoverage when
    // bCounted (and the end points hold then).
    struct CSpotRaster {
        CEndPoint ends{0, 0, 0, 0, 0};
        bool bCounted = false;
    };
    // A path to walk into the count (nSlot >= 0) or out of it (nSlot -1),
    // and the rows it reaches.
    struct STrace {
        const CSpotPath* pPath;
        int nSlot;
        int nTop, nBottom;
    };
    // A marker picture (square, premultiplied) with, per row, the columns
    // that are not transparent.
    struct CSprite {
        int nSide = 0;
        std::vector<std::uint32_t> anPixels;
        std::vector<std::pair<int, int>> aSpans; // [first, last + 1) per row
    };

    // The paths and markers into m_overlay (nW x nH pixels).
    void DrawPaths(CTerravaneWnd& wnd, float fPpd, int nW, int nH);
    // Brings m_anCoverage and the end points to the paths of the current
    // spots.
    void UpdateCoverage(CTerravaneWnd& wnd, float fPpd, int nW, int nH, std::uint64_t nGeometry);
    // The map's kilometres per overlay pixel along the equator.
    static double KmPerPixel(const CTerravaneWnd& wnd, float fPpd);
    static CSprite MakeMarker(float fRadiusPx, float fOutlinePx, const gfx::ColorF& fill, const gfx::ColorF& outline);
    static void BlendSprite(std::uint32_t* pPixels, int nW, int yBegin, int yEnd, const CSprite& sprite, float cx,
                            float cy);
    void DrawNearestSpot(CTerravaneWnd& wnd, gfx::CRenderTarget& rt);
    void DrawLabel(gfx::CRenderTarget& rt, const std::string& strCall, float x, float y, bool bAbove);
    // What the overlay's pixels depend on besides the spots and the look.
    static std::uint64_t GeometrySignature(CTerravaneWnd& wnd, const gfx::CRenderTarget& rt);

    IDXSpotSource& m_source;
    std::vector<char> m_textData;
    std::vector<char*> m_apTexts;
    std::vector<CDXSpotRecord> m_aRecords;
    std::vector<CSpotPathBuffer> m_aPaths;
    CDXSpotPathCache m_cache;
    std::vector<CEndPoint> m_aEndPoints;
    int m_nSpots = 0;
    int m_nParsed = 0;
    // The texts the records and paths were parsed from.
    std::uint64_t m_nTextsHash = 0;
    int m_nTextsSpots = -1;
    int m_nLastParsed = 0;
    std::int64_t m_tLastExpire = INT64_MIN;
    // The last parse: records, paths and path pixels of the texts before (by
    // text hash, the slot each had), so a text that stays keeps them.
    std::vector<std::uint64_t> m_anTextHashes;
    std::unordered_map<std::uint64_t, int> m_mapPrevSlots;
    std::vector<CDXSpotRecord> m_aRecordsPrev;
    std::vector<CSpotPathBuffer> m_aPathsPrev;
    std::vector<CSpotRaster> m_aRasters, m_aRastersPrev;
    // The spacing of the paths' points, from the map's scale.
    float m_fPathStep = 0;
    float m_fFixedPathStep = 0;
    // Paths of texts gone whose pixels are still counted (held by
    // m_aPathsPrev until the count is brought up to date).
    std::vector<const CSpotPath*> m_apGone;

    // The overlay of drawn paths and markers, and what it shows.
    gfx::CBitmap m_overlay;
    std::uint64_t m_nOverlaySignature = 0;
    int m_nOverlayBuilds = 0;
    // Per overlay pixel, the counted paths on it (16 bits: at most kSlots
    // paths, none of them over half the globe, so on one pixel at most
    // twice, short of 65,536), and the geometry they were counted in; the
    // paths still to be walked into or out of the count.
    std::vector<std::uint16_t> m_anCoverage;
    std::uint64_t m_nRasterGeometry = 0;
    std::vector<STrace> m_aTrace;
    std::vector<std::uint32_t> m_anRowWork; // per overlay row, the pixels' worth of line to walk
    std::vector<int> m_anBandTops;          // per thread, the first row of its band; then nH
    CSprite m_markerStart, m_markerEnd;
    struct SMarker {
        const CSprite* pSprite;
        float x, y; // overlay pixels
    };
    static constexpr int kBlockRows = 32;
    std::vector<SMarker> m_aMarkers;                           // in drawing order
    std::vector<std::vector<std::uint32_t>> m_aanBlockMarkers; // per block of rows: the markers in it
    float m_fMarkerRadius = 0, m_fMarkerPpd = 0;
    bool m_bMarkerLight = false;

    // Status box and tooltip.
    std::unique_ptr<gfx::CTextFormat> m_pFormat;
    float m_fFormatSize = 0;
    std::unique_ptr<gfx::CTextLayout> m_pStatusLayout;
    std::string m_strStatus;
    gfx::RectF m_rcStatus{};
    float m_fStatusTextHeight = 0;
    float m_fCornerRadius = 0;
    std::unique_ptr<gfx::CTextLayout> m_pTooltipLayout;
    std::string m_strTooltip;
    std::vector<gfx::RectF> m_arcLabels;
    int m_nNearest = -1;
    std::string m_strNearestEnd;
    int m_nLoggedNearest = -1;
    std::string m_strLoggedEnd;

    gfx::CSolidColorBrush m_brPanel{gfx::ColorF{0.1f, 0.1f, 0.15f, 0.75f}};
    gfx::CSolidColorBrush m_brPanelText{gfx::ColorF{1, 1, 1, 1}};
    gfx::CSolidColorBrush m_brBox{gfx::ColorF{1, 1, 225 / 255.f, 0.92f}};
    gfx::CSolidColorBrush m_brBoxText{gfx::ColorF{0, 0, 0, 1}};
};
