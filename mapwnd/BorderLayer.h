#pragma once
// Country borders and the borders of states and provinces as thin dark lines
// (black at alpha 128, width 0.5) over the flat map, from the two Natural
// Earth shape sets (points already in the composite frame, x = lon + 180,
// y = lat + 90). All rings of both sets go into one line set stroked as one,
// so a border that two countries share is not drawn darker than a coast.
// Runs of parts may be projected by an OpenMP loop inside Build. UI thread
// only, but for a Build on another thread before the layer is first drawn
// (the lines of a window's first view made ahead).
#include <vector>

#include "mapwnd/LayerView.h"
#include "mapwnd/ShapeFile.h"
#include "platform/gfx/RenderTarget.h"

class CBorderLayer {
public:
    // Either set may be null (not loaded): it is left out.
    void Draw(gfx::CRenderTarget& rt, const CLayerView& view, const CShapeFile* pCountries, const CShapeFile* pStates);
    // The lines of the last Draw (tests, benchmarks).
    const CPolylineSet& GetLines() const { return m_lines; }
    // Makes the lines' mask that Draw on rt would paint (rt may have no
    // pixels: a recording surface of the target's size), after Build.
    void PrepareDraw(gfx::CRenderTarget& rt, const CLayerView& view) const;
    // How many times the lines were built (tests).
    int GetBuilds() const { return m_nBuilds; }
    // Builds the lines without drawing them (Draw builds them only when the
    // view or the shapes changed); nThreads 0: as many as the work is worth.
    void Build(const CLayerView& view, const CShapeFile* pCountries, const CShapeFile* pStates, int nThreads = 0);

private:
    static constexpr float kLineWidth = 0.5f;
    CPolylineSet m_lines;
    // What the lines were built for: the borders do not move with time.
    bool m_bBuilt = false;
    int m_nBuilds = 0;
    CLayerView m_builtView;
    const CShapeFile* m_apBuilt[2] = {nullptr, nullptr};
    size_t m_anBuiltParts[2] = {0, 0};
};
