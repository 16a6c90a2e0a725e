/*
 * Draws the Maidenhead grid in three levels. UpdateGridCache rebuilds the colours, label sizes,
 * brushes and text formats whenever its keys change. Draw then gathers each level's lines into one
 * path geometry and draws the labels of the cells beside visible lines. Last, it strokes the lines
 * clipped to the map rectangle, over the labels. Text layouts are kept per label string across
 * frames and rebuilt only when the level's label size changes.
 */
#include "mapwnd/MaidenheadLayer.h"

#include <algorithm>
#include <cmath>

#include "mapwnd/TextFormat.h"

namespace {
// The font family list given to CreateTextFormat for all three levels.
constexpr const char* kFamilies = "Consolas,Lucida console,Courier New";

gfx::ColorF Colour(uint32_t clr, int nAlpha)
{
    // Maps an alpha of 0..255 to the 0..1 opacity the colour takes.
    return gfx::ColorFromColorRef(clr, static_cast<float>(nAlpha) / 255.0f);
}
} // namespace

uint32_t BlendColour(int nPercent, int r1, int g1, int b1, int r2, int g2, int b2)
{
    // Example at 50 percent: 32 to 224 gives 32 + 192 * 0.5 = 128, and 110 to 180 gives 145. Red
    // goes in the low byte.
    const int p = std::clamp(nPercent, 0, 100);
    auto ch = [p](int c1, int c2) {
        const long v = std::lround(c1 + (c2 - c1) * p / 100.0);
        return static_cast<uint32_t>(std::clamp(v, 0L, 255L));
    };
    return ch(r1, r2) | (ch(g1, g2) << 8) | (ch(b1, b2) << 16);
}

CMaidenheadLayer::CMaidenheadLayer()
{
    // Counts per full turn set the steps: fields 18 give 10 degrees of latitude by 20 of
    // longitude, squares 180 give 1 by 2, and subsquares 4320 give 1/24 degree (2.5') by 5'.
    // Labels wrap modulo 18, 10 and 24.
    CLevel& f = m_aLevels[FIELD];
    f.nRowsPerTurn = 18;
    f.nColsPerTurn = 18;
    f.nLabelMod = 18;
    f.cLabelBase = 'A';
    f.fSizeFactor = 0.35f;
    f.nStretch = 7;
    f.fLineWidth = 1.5f;
    CLevel& s = m_aLevels[SQUARE];
    s.nRowsPerTurn = 180;
    s.nColsPerTurn = 180;
    s.nLabelMod = 10;
    s.cLabelBase = '0';
    s.fSizeFactor = 0.4f;
    s.nStretch = 5;
    s.fLineWidth = 1.0f;
    CLevel& u = m_aLevels[SUBSQUARE];
    u.nRowsPerTurn = 180 * 24;
    u.nColsPerTurn = 180 * 24;
    u.nLabelMod = 24;
    u.cLabelBase = 'A';
    u.fSizeFactor = 0.6f;
    u.nStretch = 9;
    u.fLineWidth = 0.5f;
}

std::string CMaidenheadLayer::CellLabel(const CLevel& level, int nColumn, int nRow)
{
    const int m = level.nLabelMod;
    std::string s(2, ' ');
    // The double modulo keeps a negative index in range: column -1 with modulus 18 gives 17, which
    // is 'R'.
    s[0] = static_cast<char>(level.cLabelBase + ((nColumn % m) + m) % m);
    s[1] = static_cast<char>(level.cLabelBase + ((nRow % m) + m) % m);
    return s;
}

void CMaidenheadLayer::UpdateGridCache(const CLayerView& view, int nShade)
{
    const CKeys keys{nShade, view.vp.m_nZoom, view.rcMap, view.vp.dCentreLat, view.vp.dCentreLon};
    // Any key change invalidates all three levels together; with unchanged keys nothing is
    // rebuilt. The layout maps are not cleared here.
    if (!m_bKeys || !(keys == m_keys)) {
        for (CLevel& l : m_aLevels)
            l.bValid = false;
        m_keys = keys;
        m_bKeys = true;
    }
    // A zoom below 100 gives the same label sizes as 100.
    const double dZoom = std::max(view.vp.m_nZoom, 100);
    for (int i = 0; i < LEVELS; ++i) {
        CLevel& l = m_aLevels[static_cast<size_t>(i)];
        if (l.bValid) continue;
        l.pFormat.reset();
        l.bShown = false;
        l.clrLabel = BlendColour(nShade, 32, 32, 32, 224, 224, 224);
        l.clrLine = BlendColour(nShade, 110, 110, 110, 180, 180, 180);
        l.nLabelAlpha = i == FIELD ? 160 : 255;
        // Size is LatStep * zoom * height / 18000 * factor. At zoom 100 and a height of 900 the
        // scale is 5: fields get 10 * 5 * 0.35 = 17.5 and are shown, while squares get 1 * 5 * 0.4
        // = 2 and stay hidden.
        l.fLabelSize = static_cast<float>(l.LatStep() * (dZoom * view.Height() / 18000.0) * l.fSizeFactor);
        if (l.fLabelSize >= 6.0f) {
            l.bShown = true;
            // A finer level on show dims every coarser level's labels to alpha 160.
            for (int j = 0; j < i; ++j)
                m_aLevels[static_cast<size_t>(j)].nLabelAlpha = 160;
        }
    }
    // A second pass, so that the brushes are built only after the loop above has settled every
    // level's alpha. A hidden level still gets a format of at least size 1.
    for (CLevel& l : m_aLevels) {
        if (l.bValid) continue;
        l.brLabel.SetColor(Colour(l.clrLabel, l.nLabelAlpha));
        l.brLine.SetColor(Colour(l.clrLine, 200));
        l.pFormat = CreateTextFormat(kFamilies, std::max(l.fLabelSize, 1.0f), 700, gfx::FontStyle::Normal, l.nStretch);
        l.pFormat->SetTextAlignment(gfx::TextAlignment::Leading);
        l.pFormat->SetParagraphAlignment(gfx::ParagraphAlignment::Near);
        l.bValid = true;
    }
}

void CMaidenheadLayer::Draw(gfx::CRenderTarget& rt, const CLayerView& view, int nShade, float fStripBottom)
{
    UpdateGridCache(view, nShade);
    const float L = view.Left(), T = view.Top(), W = view.Width(), H = view.Height();
    // Returns before any clip is pushed; the negated test also catches NaN sizes.
    if (!(W > 0.0f && H > 0.0f)) return;
    const float R = L + W, B = T + H;
    const CViewport& vp = view.vp;
    const bool bZoomed = view.IsZoomed();
    for (auto& g : m_aGeometry)
        g.Clear();
    // A zoomed view draws at most two viewport segments; an unzoomed one draws one.
    const int nSegments = bZoomed ? std::clamp(vp.nSegments, 1, 2) : 1;
    const gfx::RectF rcDraw{view.rcDraw.left, view.rcDraw.top, view.rcDraw.right, view.rcDraw.bottom};
    rt.PushAxisAlignedClip(rcDraw, gfx::AntialiasMode::PerPrimitive);
    for (int s = 0; s < nSegments; ++s) {
        const CViewportSegment& seg = vp.seg[s];
        auto screenX = [&](double b) { return bZoomed ? view.SegmentX(seg, b) : L + b * W / 360.0; };
        for (int i = 0; i < LEVELS; ++i) {
            CLevel& l = m_aLevels[static_cast<size_t>(i)];
            if (!l.bShown) continue;
            const double dLat = l.LatStep(), dLon = l.LonStep();
            // Integer counters: 1/24 degree steps would drift as sums.
            m_abRow.assign(static_cast<size_t>(l.nRowsPerTurn) + 1, 0);
            m_abCol.assign(static_cast<size_t>(l.nColsPerTurn) + 1, 0);
            gfx::CPathGeometry& g = m_aGeometry[static_cast<size_t>(i)];
            for (int k = 0; k <= l.nRowsPerTurn; ++k) {
                const float y = static_cast<float>(view.ScreenY(k * dLat));
                if (y < T || y > B) continue;
                g.BeginFigure({L, y}, gfx::FigureBegin::Hollow);
                g.AddLine({R, y});
                g.EndFigure(gfx::FigureEnd::Open);
                m_abRow[static_cast<size_t>(k)] = 1;
            }
            for (int k = 0; k <= l.nColsPerTurn; ++k) {
                const float x = static_cast<float>(screenX(k * dLon));
                if (x < L || x > R) continue;
                g.BeginFigure({x, T}, gfx::FigureBegin::Hollow);
                g.AddLine({x, B});
                g.EndFigure(gfx::FigureEnd::Open);
                m_abCol[static_cast<size_t>(k)] = 1;
            }
            // Labels of the cells next to a drawn line, only those.
            std::vector<int> anRows, anCols;
            // Cell r is labelled when its lower or upper boundary was drawn, so a view inside one
            // cell with no lines in sight labels nothing.
            for (int r = 0; r < l.nRowsPerTurn; ++r)
                if (m_abRow[static_cast<size_t>(r)] || m_abRow[static_cast<size_t>(r) + 1]) anRows.push_back(r);
            for (int c = 0; c < l.nColsPerTurn; ++c)
                if (m_abCol[static_cast<size_t>(c)] || m_abCol[static_cast<size_t>(c) + 1]) anCols.push_back(c);
            // The cell's width on screen, used as the layout width, at least 1.
            const float fCellW = static_cast<float>(dLon * W / (bZoomed ? vp.dLonSpan : 360.0));
            for (int r : anRows) {
                const float cy = static_cast<float>(view.ScreenY(r * dLat + dLat / 2.0));
                for (int c : anCols) {
                    double b = c * dLon + dLon / 2.0;
                    if (b >= 360.0) b -= 360.0;
                    const float cx = static_cast<float>(screenX(b));
                    const std::string strLabel = CellLabel(l, c, r);
                    // Layouts are keyed by label text, so equal labels in other rows or segments
                    // share one. A layout is rebuilt when it is new or the level's label size has
                    // changed.
                    auto& cached = l.layouts[strLabel];
                    if (!cached.pLayout || cached.fSize != l.fLabelSize) {
                        cached.pLayout =
                            std::make_unique<gfx::CTextLayout>(strLabel, *l.pFormat, std::max(fCellW, 1.0f), 1000.0f);
                        const gfx::TextMetrics m = cached.pLayout->GetMetrics();
                        cached.fSize = l.fLabelSize;
                        cached.fWidth = m.width;
                        cached.fHeight = m.height;
                        cached.fLeft = m.left;
                        cached.fTop = m.top;
                    }
                    // The label is centred on the cell centre, with its top pushed down to
                    // fStripBottom at most. Subtracting the metrics' left and top offsets
                    // positions the text itself rather than its layout box.
                    const float fTop = std::max(cy - cached.fHeight / 2, fStripBottom);
                    rt.DrawTextLayout({cx - cached.fLeft - cached.fWidth / 2, fTop - cached.fTop}, *cached.pLayout,
                                      l.brLabel);
                }
            }
        }
    }
    rt.PopAxisAlignedClip();
    // The lines are stroked after the labels and clipped to the map rectangle rather than rcDraw.
    rt.PushAxisAlignedClip(view.MapRect(), gfx::AntialiasMode::PerPrimitive);
    for (int i = 0; i < LEVELS; ++i) {
        const CLevel& l = m_aLevels[static_cast<size_t>(i)];
        if (!m_aGeometry[static_cast<size_t>(i)].IsEmpty())
            rt.DrawGeometry(m_aGeometry[static_cast<size_t>(i)], l.brLine, l.fLineWidth);
    }
    rt.PopAxisAlignedClip();
}
