/*
 * Builds and strokes the border lines of the two shape sets. Build projects each part's points
 * through the view into runs of screen points: the countries first, then the states appended after
 * them. Draw rebuilds only when something differs from what the last Build recorded: the view
 * geometry, either set's pointer, or either set's part count. It then strokes the one line set
 * inside a clip to the map rectangle.
 */
#include "mapwnd/BorderLayer.h"

#include "platform/gfx/Parallel.h"

void CBorderLayer::Build(const CLayerView& view, const CShapeFile* pCountries, const CShapeFile* pStates,
                         int nThreadsWanted)
{
    m_bBuilt = true;
    ++m_nBuilds;
    m_builtView = view;
    m_apBuilt[0] = pCountries;
    m_apBuilt[1] = pStates;
    // The part counts are kept beside the pointers, so a set at the same address whose part count
    // changed still forces a rebuild in Draw.
    m_anBuiltParts[0] = pCountries ? pCountries->GetPartCount() : 0;
    m_anBuiltParts[1] = pStates ? pStates->GetPartCount() : 0;
    m_lines.Clear();
    for (const CShapeFile* pShapes : {pCountries, pStates}) {
        if (!pShapes) continue;
        const int nParts = static_cast<int>(pShapes->GetPartCount());
        size_t nPoints = 0;
        for (int part = 0; part < nParts; ++part)
            nPoints += pShapes->GetPartSize(static_cast<size_t>(part));
        // The second set's lines follow the first's.
        CPolylineSet second;
        // While m_lines is still empty, which is always so for the first non-null set because it
        // was cleared above, the set builds straight into it. Otherwise it builds into the local
        // set, which is appended afterwards.
        CPolylineSet& lines = m_lines.IsEmpty() ? m_lines : second;
        // An explicit thread count wins; otherwise the total point count of the set's parts
        // decides how many threads the work is worth.
        BuildPartLines(lines, nParts, nThreadsWanted > 0 ? nThreadsWanted : gfx::ParallelThreads(nPoints),
                       [&](int part, CRunCollector& runs) {
                           pShapes->ForEachPoint(static_cast<size_t>(part), [&](double x, double y) {
                               gfx::PointF s;
                               // Only points for which the view's Project returns true reach the
                               // run collector.
                               if (view.Project(x, y, true, s.x, s.y)) runs.Add(s);
                           });
                       });
        if (&lines != &m_lines) m_lines.Append(lines);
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
    m_lines.Stroke(rt, gfx::ColorFromRGB(0, 0, 0, 128), kLineWidth);
    rt.PopAxisAlignedClip();
}

void CBorderLayer::PrepareDraw(gfx::CRenderTarget& rt, const CLayerView& view) const
{
    rt.PushAxisAlignedClip(view.MapRect(), gfx::AntialiasMode::PerPrimitive);
    m_lines.PrepareStroke(rt, kLineWidth);
    rt.PopAxisAlignedClip();
}
