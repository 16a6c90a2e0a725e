#include "mapwnd/BorderLayer.h"

#include <omp.h>

#include "platform/gfx/Parallel.h"

void CBorderLayer::Build(const CLayerView& view, const CShapeFile* pCountries, const CShapeFile* pStates)
{
    m_bBuilt = true;
    m_builtView = view;
    m_apBuilt[0] = pCountries;
    m_apBuilt[1] = pStates;
    m_anBuiltParts[0] = pCountries ? pCountries->GetPartCount() : 0;
    m_anBuiltParts[1] = pStates ? pStates->GetPartCount() : 0;
    m_lines.Clear();
    // Per part while they are made; dropped once merged (a second copy of
    // every line would stay otherwise).
    std::vector<CPolylineSet> aPartLines;
    for (const CShapeFile* pShapes : {pCountries, pStates}) {
        if (!pShapes) continue;
        // Parts in parallel, each into its own set; merged in part order, so
        // the lines do not depend on the number of threads.
        const int nParts = static_cast<int>(pShapes->GetPartCount());
        aPartLines.resize(static_cast<size_t>(nParts));
        size_t nPoints = 0;
        for (int part = 0; part < nParts; ++part)
            nPoints += pShapes->GetPartSize(static_cast<size_t>(part));
        const int nThreads = gfx::ParallelThreads(nPoints);
#pragma omp parallel for schedule(dynamic, 64) num_threads(nThreads) if (nThreads > 1)
        for (int part = 0; part < nParts; ++part) {
            CPolylineSet& lines = aPartLines[static_cast<size_t>(part)];
            lines.Clear();
            CRunCollector runs([&lines](const gfx::PointF* p, size_t n) { lines.Add(p, n); });
            pShapes->ForEachPoint(static_cast<size_t>(part), [&](double x, double y) {
                gfx::PointF s;
                if (view.Project(x, y, true, s.x, s.y)) runs.Add(s);
            });
            runs.Flush();
        }
        for (int part = 0; part < nParts; ++part)
            m_lines.Append(aPartLines[static_cast<size_t>(part)]);
    }
}

void CBorderLayer::Draw(gfx::CRenderTarget& rt, const CLayerView& view, const CShapeFile* pCountries,
                        const CShapeFile* pStates)
{
    const bool bSame = m_bBuilt && view.SameGeometry(m_builtView) && m_apBuilt[0] == pCountries &&
                       m_apBuilt[1] == pStates && m_anBuiltParts[0] == (pCountries ? pCountries->GetPartCount() : 0) &&
                       m_anBuiltParts[1] == (pStates ? pStates->GetPartCount() : 0);
    if (!bSame) Build(view, pCountries, pStates);
    rt.PushAxisAlignedClip(view.MapRect(), gfx::AntialiasMode::PerPrimitive);
    m_lines.Stroke(rt, gfx::ColorFromRGB(0, 0, 0, 128), 0.5f);
    rt.PopAxisAlignedClip();
}
