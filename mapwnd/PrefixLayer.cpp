/*
 * Places and draws country prefix labels on the map. Each run projects every country's position
 * and measures a label box, cached by label length. It then tries candidate boxes until one does
 * not overlap an already placed box enlarged by a margin. The first pass tries only each label's
 * own place, so labels that fit where they belong claim space before any label is moved; the
 * second pass tries up to 100 offsets around the rest. Labels are drawn either as cached plain
 * layouts in a white halo or, with bOutline, through an outlined-text effect made for that call
 * and freed at its end.
 */
#include "mapwnd/PrefixLayer.h"

#include <algorithm>
#include <cmath>

#include "mapwnd/TextFormat.h"

namespace {
constexpr const char* kFamilies = "Consolas,Lucida console,Courier New";
}

void CPrefixLayer::Invalidate()
{
    // Clearing m_bInitialised and the layouts makes the next Draw rebuild the format and remeasure
    // the sizes; the next Draw also reloads the database when it reports itself not loaded.
    Db().Invalidate();
    m_bInitialised = false;
    m_aLayouts.clear();
}

CPrefixBox CPrefixLayer::Candidate(const CPrefixBox& box, int j, float h, const CMapRect& rcMap)
{
    // Candidates 0..7 are ring 0, the box itself. From j = 8 on, ring r moves the box by r fifths
    // of a label height plus a base (A across, B up or down) in direction d: 0 right, 1 left, 2
    // up, 3 down, 4 up-right, 5 down-right, 6 down-left, 7 up-left, with diagonals scaled by 0.71.
    const int r = j / 8, d = j % 8;
    if (r == 0) return box;
    const float V = static_cast<float>(r) * h / 5.0f, A = 0.6875f * h, B = 0.55f * h;
    // E, F and G cap the ring distance by the room to rcMap's right and bottom edges and to y = 0
    // above; leftward moves have no cap. Example: h = 20, j = 24 (ring 3, right), E = 5 gives dx =
    // min(12, 5) + 13.75 = 18.75, truncated to 18.
    const float E = rcMap.right - static_cast<float>(box.right);
    const float F = rcMap.bottom - static_cast<float>(box.bottom);
    const float G = static_cast<float>(box.top);
    float dx = 0.0f, dy = 0.0f; // right and down positive
    switch (d) {
    case 0:
        dx = std::min(V, E) + A;
        break;
    case 1:
        dx = -(V + A);
        break;
    case 2:
        dy = -(std::min(V, G) + B);
        break;
    case 3:
        dy = std::min(V, F) + B;
        break;
    case 4:
        dx = 0.71f * std::min(V, E) + A;
        dy = -(0.71f * std::min(V, G) + B);
        break;
    case 5:
        dx = 0.71f * (std::min(V, E) + A);
        dy = 0.71f * (std::min(V, F) + B);
        break;
    case 6:
        dx = -0.71f * (V + A);
        dy = 0.71f * (std::min(V, F) + B);
        break;
    default:
        dx = -0.71f * (V + A);
        dy = -0.71f * (std::min(V, G) + B);
        break;
    }
    // Offsets truncate toward zero, so a move of -18.75 becomes -18.
    const int ix = static_cast<int>(dx), iy = static_cast<int>(dy);
    return {box.left + ix, box.top + iy, box.right + ix, box.bottom + iy};
}

bool CPrefixLayer::Position(const CLayerView& view, double dLat, double dLon, float& x, float& y) const
{
    const double L = view.Left(), T = view.Top(), W = view.Width(), H = view.Height();
    // Unzoomed, the world spans the view linearly and this branch always succeeds.
    if (!view.IsZoomed()) {
        x = static_cast<float>(L + (dLon + 180.0) * W / 360.0);
        y = static_cast<float>(T + (90.0 - dLat) * H / 180.0);
        return true;
    }
    // Zoomed, latitude is shifted to 0..180 and longitude wrapped into 0..360 (dLon -190 gives X
    // 350). The label goes to the first of at most two segments where it lands inside the view,
    // and is skipped when it lands in neither.
    const double Y = std::clamp(dLat, -90.0, 90.0) + 90.0;
    double X = std::fmod(dLon + 180.0, 360.0);
    if (X < 0.0) X += 360.0;
    const double sy = view.ScreenY(Y);
    for (int i = 0; i < view.vp.nSegments && i < 2; ++i) {
        const double sx = view.SegmentX(view.vp.seg[i], X);
        if (sx - L >= 0.0 && sx - L <= W && sy - T >= 0.0 && sy - T <= H) {
            x = static_cast<float>(sx);
            y = static_cast<float>(sy);
            return true;
        }
    }
    return false;
}

void CPrefixLayer::Draw(gfx::CRenderTarget& rt, const CLayerView& view, int nPrefixZoom, bool bOutline)
{
    CCountryDatabase& db = Db();
    // Layouts belong to countries by index, so a freshly loaded database drops them all.
    if (!db.IsLoaded()) {
        db.LoadCountryData();
        m_aLayouts.clear();
    }
    // The three columns may differ in length; only indices present in all three are used.
    const size_t nCountries = std::min({db.m_aLabels.size(), db.m_aLatitudes.size(), db.m_aLongitudes.size()});
    if (m_aLayouts.size() != nCountries) {
        m_aLayouts.clear();
        m_aLayouts.resize(nCountries);
    }
    const float S = FontSize(nPrefixZoom);
    // A new size, or the first run after Invalidate, rebuilds the format and clears every cached
    // layout and measurement, since all depend on it; a size below 1 still gets a 1-point format.
    if (!m_bInitialised || S != m_fSize || !m_pFormat) {
        m_fSize = S;
        m_pFormat = CreateTextFormat(kFamilies, std::max(S, 1.0f), 500);
        m_pFormat->SetTextAlignment(gfx::TextAlignment::Leading);
        m_pFormat->SetParagraphAlignment(gfx::ParagraphAlignment::Near);
        for (auto& p : m_aLayouts)
            p.reset();
        m_afHeight.fill(0.0f);
        m_afWidth.fill(0.0f);
        m_bInitialised = true;
    }
    // The outline resources are rebuilt on every call with bOutline and released at the end of
    // that call.
    if (bOutline) {
        m_pOutlineFormat = CreateTextFormat(kFamilies, std::max(S, 1.0f), 700);
        m_pEffect = std::make_unique<COutlinedTextEffect>(0x000000, 255, 0xFFFFFF, 255, 2.0f);
        m_pEffect->Create();
        m_renderer.SetRenderTarget(&rt);
        m_renderer.SetDefaultBrush(&m_brBlack);
    }
    // Labels pushed beyond the map by Candidate are clipped to the map rectangle.
    rt.PushAxisAlignedClip(view.MapRect(), gfx::AntialiasMode::PerPrimitive);
    m_aPlaced.clear();
    m_anPlacedCountry.clear();
    // m_abDone records which countries the first pass placed, so the second pass tries only the
    // rest.
    m_abDone.assign(nCountries, 0);
    const gfx::SizeF sizeTarget = rt.GetSize();
    for (int nPass = 0; nPass < 2; ++nPass) {
        const int nCandidates = nPass == 0 ? 1 : 100;
        // The kMaxPlaced limit counts boxes across both passes together.
        for (size_t i = 0; i < nCountries && m_aPlaced.size() < kMaxPlaced; ++i) {
            if (m_abDone[i]) continue;
            const std::string& strLabel = db.m_aLabels[i];
            const size_t n = strLabel.size();
            // Empty labels and those of kMaxLabelLength characters or more are skipped, which also
            // keeps n a valid index into the size arrays.
            if (n == 0 || n >= kMaxLabelLength) continue;
            float x, y;
            if (!Position(view, db.m_aLatitudes[i], db.m_aLongitudes[i], x, y)) continue;
            // Sizes are cached by character count, not by text, so all labels of one length share
            // a measured box; m_nMeasurements counts the real measurements.
            if (m_afHeight[n] == 0.0f) {
                ++m_nMeasurements;
                gfx::CTextLayout layout(strLabel, *m_pFormat, 1000.0f, 5000.0f);
                const gfx::OverhangMetrics o = layout.GetOverhangMetrics();
                // The height is the two vertical overhangs plus the 5000-unit box height, enlarged
                // by a quarter.
                m_afHeight[n] = 1.25f * (o.bottom + o.top + 5000.0f);
                m_afWidth[n] = layout.GetMetrics().width;
            }
            const float h = m_afHeight[n], w = m_afWidth[n];
            // The box adds a quarter of the height to the width and a tenth to the height; nGrow
            // widens it only for the overlap test, so placed labels keep a gap of about h/12 per
            // side while the stored box stays unpadded.
            const float bw = w + 0.25f * h, bh = 1.1f * h;
            const CPrefixBox box{static_cast<int>(x - bw / 2), static_cast<int>(y - bh / 2),
                                 static_cast<int>(x + bw / 2), static_cast<int>(y + bh / 2)};
            const int nGrow = static_cast<int>(h / 12.0f);
            for (int j = 0; j < nCandidates; ++j) {
                const CPrefixBox c = Candidate(box, j, h, view.rcMap);
                const CPrefixBox grown{c.left - nGrow, c.top - nGrow, c.right + nGrow, c.bottom + nGrow};
                const bool bFree = std::none_of(m_aPlaced.begin(), m_aPlaced.end(),
                                                [&](const CPrefixBox& p) { return grown.Intersects(p); });
                // The first free candidate wins and is drawn at once; later labels are tested
                // against it.
                if (!bFree) continue;
                m_aPlaced.push_back(c);
                m_anPlacedCountry.push_back(static_cast<int>(i));
                m_abDone[i] = 1;
                const float cx = (static_cast<float>(c.left) + static_cast<float>(c.right)) / 2.0f;
                const float cy = (static_cast<float>(c.top) + static_cast<float>(c.bottom)) / 2.0f;
                if (bOutline) {
                    // The outlined form lays the text out anew in the 700-weight format each time
                    // and centres the measured layout, including its left and top offsets, on the
                    // box centre.
                    gfx::CTextLayout layout(strLabel, *m_pOutlineFormat, sizeTarget.width, sizeTarget.height);
                    const gfx::TextMetrics m = layout.GetMetrics();
                    m_renderer.Draw(layout, {cx - m.width / 2 - m.left, cy - m.height / 2 - m.top}, m_pEffect.get());
                } else {
                    // Plain layouts are built once per country in the 500-weight format and kept
                    // until the size changes or the database reloads; they are placed with the
                    // cached width and height, not their own metrics.
                    if (!m_aLayouts[i])
                        m_aLayouts[i] = std::make_unique<gfx::CTextLayout>(strLabel, *m_pFormat, 1000.0f, 5000.0f);
                    // Black on a white halo: plain black sank into the dark
                    // oceans and night side.
                    rt.DrawOutlinedTextLayout({cx - w / 2, cy - h / 2}, *m_aLayouts[i], m_brHalo,
                                              PrefixHaloWidth(S), m_brBlack);
                }
                break;
            }
        }
    }
    rt.PopAxisAlignedClip();
    // The effect and the renderer's target pointer are released here, so the renderer keeps no
    // pointer to this call's target.
    if (bOutline) {
        m_pOutlineFormat.reset();
        m_pEffect.reset();
        m_renderer.SetRenderTarget(nullptr);
    }
}
