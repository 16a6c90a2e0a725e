#pragma once
// The azimuthal equidistant view: the day map reprojected pixel by pixel
// into a disc centred on the great-circle centre (distance from the centre
// is the great-circle distance, the angle round it the bearing), the night
// side from a darkened copy of the day map, a bearing scale round the disc,
// and range rings and bearing spokes over it.
//
// Caching: the source image (the day map itself, or for a map more than
// twice the disc's 4r x 2r pixels an averaged copy; the night side is the day
// pixel darkened as it is gathered) is kept until the disc's pixel radius or
// the day map changes; the projection table (one slot per disc pixel: destination and
// source index, latitude, longitude, night flag) until the target's size,
// the centre, the range or the day map changes. Any other rebuild only
// recomputes the night flags from a 36000-entry terminator table. The
// per-frame gather into the window bitmap runs only when something it reads
// changed. Every index into the tables and images is bounded.
//
// The projection loop runs with OpenMP inside DrawMap; each thread writes its
// own columns' slots, so the result does not depend on the number of
// threads. Everything else is UI thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/RenderTarget.h"

class CAzimuthalMap {
public:
    struct CInputs {
        const gfx::CBitmap* pDayMap = nullptr; // the decoded day map (any size)
        int nDayMapGeneration = 0;             // changes with every new day map
        double dCentreLatDeg = 0.0;            // m_greatCircle.dLat
        double dCentreLonDeg = 0.0;            // m_greatCircle.dLon
        int nZoom = 100;                       // m_gc.nZoom, percent
        bool bNight = true;                    // m_standard.bGreyline
        int64_t tUtc = 0;                      // the displayed time
        bool bForce = false;                   // a recalculation request: reproject fully
        int nThreads = 0;                      // 0: OpenMP's default
    };

    // Geometry of the disc for a target of w x h DIPs and Hp pixel rows.
    struct CGeometry {
        float R = 0, fs = 0, cx = 0, cy = 0, Ri = 0;
        int rP = 0, cxP = 0, cyP = 0;
    };
    static CGeometry CalcGeometry(float w, float h, uint32_t nPixelHeight);
    // Latitude and longitude (degrees) of a disc point given as offsets from
    // the centre in units of the disc radius; false outside the disc.
    static bool DiscToPlace(double dx, double dy, double dSinLat0, double dCosLat0, double dLon0Rad, double Z,
                            double& dLatDeg, double& dLonDeg);

    // The background of the view (fill, bearing scale) into the target, and
    // the projection tables for the per-frame drawing.
    void DrawMap(gfx::CRenderTarget& rt, const CInputs& in);
    // Each frame: the reprojected disc, then the rings and spokes.
    void DrawBitmap(gfx::CRenderTarget& rt);
    void DrawGrid(gfx::CRenderTarget& rt);

    // Read by the mouse handling: the centre and the disc radius (DIPs).
    const CGeometry& GetGeometry() const { return m_geo; }
    float RingRadius(int k) const { return m_afRing[static_cast<size_t>(k)]; }

    // Counters for tests and benchmarks.
    int GetFullProjections() const { return m_nProjections; }
    int GetSourceBuilds() const { return m_nSourceBuilds; }
    int GetGathers() const { return m_nGathers; }
    size_t GetSlotCount() const { return m_aDest.size(); }
    // The window pixel buffer of the last gather (premultiplied ARGB).
    const gfx::CBitmap& GetFrameBitmap() const { return m_frame; }
    // The next DrawBitmap gathers again (benchmarks).
    void InvalidateFrame() { m_bFrameStale = true; }
    // Forgets every table (the next DrawMap rebuilds all of it).
    void Reset();

private:
    void BuildSources(const gfx::CBitmap& day);
    void Project(const CInputs& in, int nThreads);
    void FillTerminator(int64_t tUtc);
    void UpdateNight(bool bNight);

    CGeometry m_geo;
    float m_w = 0, m_h = 0;
    uint32_t m_nWp = 0, m_nHp = 0;
    float m_afRing[6] = {};

    // Sources.
    int m_nSourceHeight = -1;
    int m_nSourceGeneration = -1;
    int m_nWs = 0, m_nHs = 0;
    gfx::CBitmap m_source; // the day map (shared) or its averaged copy; the night side is darkened when gathered

    // Projection table (structure of arrays, one slot per disc pixel).
    struct CKeys {
        float w = -1, h = -1;
        uint32_t nWp = 0, nHp = 0;
        double dLat = 1e9, dLon = 1e9;
        int nZoom = -1;
        int nGeneration = -1;
        int nSourceHeight = -1;
        bool operator==(const CKeys&) const = default;
    } m_keys;
    std::vector<int32_t> m_aDest, m_aSrc;
    std::vector<float> m_afLat, m_afLon;
    std::vector<uint8_t> m_abNight;
    std::vector<float> m_afTerminator; // 36000 latitudes, longitude -180 + i / 100
    bool m_bNorthLit = true;
    bool m_bNightShown = false;

    // Frame.
    gfx::CBitmap m_frame;
    bool m_bFrameStale = true;
    int m_nProjections = 0, m_nSourceBuilds = 0, m_nGathers = 0;
    gfx::CSolidColorBrush m_brLabel{gfx::ColorFromRGB(255, 250, 250)};
    gfx::CSolidColorBrush m_brBackground{gfx::ColorFromRGB(32, 32, 80)};
};
