#include "mapwnd/BorderLayer.h"

void CBorderLayer::Build(const CLayerView& view, const CShapeFile* pCountries, const CShapeFile* pStates)
{
    m_geometry.Clear();
    CRunCollector runs([this](const gfx::PointF* p, size_t n) { AddOpenFigure(m_geometry, p, n); });
    for (const CShapeFile* pShapes : {pCountries, pStates}) {
        if (!pShapes)
            continue;
        for (size_t part = 0; part < pShapes->GetPartCount(); ++part) {
            const uint32_t n = pShapes->GetPartSize(part);
            for (uint32_t i = 0; i < n; ++i) {
                const ShapePoint pt = pShapes->GetPoint(part, i);
                gfx::PointF s;
                if (view.Project(pt.x, pt.y, true, s.x, s.y))
                    runs.Add(s);
            }
            runs.Flush();
        }
    }
}

void CBorderLayer::Draw(gfx::CRenderTarget& rt, const CLayerView& view, const CShapeFile* pCountries,
                        const CShapeFile* pStates)
{
    Build(view, pCountries, pStates);
    rt.PushAxisAlignedClip(view.MapRect(), gfx::AntialiasMode::PerPrimitive);
    if (!m_geometry.IsEmpty())
        rt.DrawGeometry(m_geometry, m_brBorder, 0.5f);
    rt.PopAxisAlignedClip();
}
