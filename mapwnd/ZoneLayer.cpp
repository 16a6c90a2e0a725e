/*
 * Loads the CQ or ITU zone KML, parses its boundary lines and number labels into map-degree
 * coordinates, and draws them over the map with a credit caption. ParseZoneKml turns text into
 * CZoneData, which CZoneLayer gets through ReadFile on the first Draw or through SetData. Draw
 * projects the lines into screen points only when the view geometry changes, caches them in
 * m_lines and strokes them on every call; labels are placed fresh each time. MakeStyles rebuilds
 * the caption format and label look only when the viewport height changes, and both Draw and
 * DrawCaption call it first.
 */
#include "mapwnd/ZoneLayer.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "core/AppFolders.h"
#include "core/AppLog.h"
#include "core/OptionsXml.h"
#include "mapwnd/TextFormat.h"

const CZoneStyle kCQZoneStyle{"cq.xml", "WAZ", 4.0f, "CQ Data from HB9HIL"};
const CZoneStyle kITUZoneStyle{"itu.xml", "ITU", 1.0f, "ITU Data from HB9HIL"};

namespace {

constexpr const char* kFamilies = "Consolas,Lucida console,Courier New";

// Leading and trailing blanks, tabs and line ends are dropped; a field of only whitespace gives an
// empty view.
std::string_view Trim(std::string_view sv)
{
    const char* ws = " \t\r\n\v\f";
    const size_t b = sv.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    const size_t e = sv.find_last_not_of(ws);
    return sv.substr(b, e - b + 1);
}

// A decimal number at the start of the field (leading blanks skipped, text
// without a number reads 0); false when it is not finite.
bool ReadNumber(std::string_view sv, float& f)
{
    const std::string s(sv);
    const double d = OptionsXml::ParseDoublePrefix(s.c_str());
    // Values beyond a million in magnitude are refused along with infinities and NaN, so no absurd
    // coordinate reaches the projection.
    if (!std::isfinite(d) || std::fabs(d) > 1.0e6) return false;
    f = static_cast<float>(d);
    return true;
}

// Splits at a separator; bSkipEmpty drops empty fields.
std::vector<std::string_view> Split(std::string_view sv, char c, bool bSkipEmpty)
{
    std::vector<std::string_view> a;
    size_t p = 0;
    // The loop runs while p equals the size too, so a trailing separator yields a final empty
    // field: "1,2," splits into "1", "2" and "" when empty fields are kept.
    while (p <= sv.size()) {
        size_t q = sv.find(c, p);
        if (q == std::string_view::npos) q = sv.size();
        const std::string_view f = sv.substr(p, q - p);
        if (!(bSkipEmpty && f.empty())) a.push_back(f);
        p = q + 1;
    }
    return a;
}

// Each blank-separated token must be exactly three comma fields whose first two are numbers; the
// third is not checked. For example "-75.5,40,0" gives x 104.5 and y 130, while "-75.5,40" (two
// fields) is skipped.
void ParseLine(std::string_view svCoords, CZoneLine& line)
{
    svCoords = Trim(svCoords);
    size_t p = 0;
    const char* ws = " \t\r\n";
    while (p < svCoords.size()) {
        size_t q = svCoords.find_first_of(ws, p);
        if (q == std::string_view::npos) q = svCoords.size();
        const std::string_view tuple = svCoords.substr(p, q - p);
        p = q + 1;
        if (tuple.empty()) continue; // repeated blanks: no point
        const std::vector<std::string_view> v = Split(tuple, ',', false);
        float fLon, fLat;
        if (v.size() != 3 || !ReadNumber(v[0], fLon) || !ReadNumber(v[1], fLat)) continue;
        line.afX.push_back(fLon + 180.0f);
        // Only latitude is clamped; longitude may fall outside 0..360 and is wrapped by one turn
        // when projected.
        line.afY.push_back(std::clamp(fLat + 90.0f, 0.0f, 180.0f));
    }
}

} // namespace

bool ParseZoneKml(std::string_view svText, size_t nPrefix, CZoneData& data, std::string* pstrError)
{
    // Cleared first, so a parse failure leaves empty data rather than a partly filled set.
    data = {};
    pugi::xml_document doc;
    const pugi::xml_parse_result res = doc.load_buffer(svText.data(), svText.size());
    if (!res) {
        if (pstrError) *pstrError = std::string(res.description()) + " at offset " + std::to_string(res.offset);
        return false;
    }
    const pugi::xml_node root = doc.document_element();
    const pugi::xml_node set = root.child("Document").child("Folder");
    const pugi::xml_node lines = set.child("Folder");
    // A Placemark with a LineString adds a line even when none of its tuples parse, so a line can
    // have no points.
    for (pugi::xml_node pm = lines.child("Placemark"); pm; pm = pm.next_sibling("Placemark")) {
        const pugi::xml_node ls = pm.child("LineString");
        if (!ls) continue;
        CZoneLine line;
        line.strName = std::string(Trim(pm.child_value("name")));
        ParseLine(ls.child_value("coordinates"), line);
        data.aLines.push_back(std::move(line));
    }
    // The label folder is looked up only as a sibling of the line folder; without a line folder no
    // labels are read.
    const pugi::xml_node labels = lines ? lines.next_sibling("Folder") : pugi::xml_node();
    for (pugi::xml_node pm = labels.child("Placemark"); pm; pm = pm.next_sibling("Placemark")) {
        const pugi::xml_node pt = pm.child("Point");
        if (!pt) continue;
        const std::vector<std::string_view> v = Split(pt.child_value("coordinates"), ',', true);
        CZoneLabel label;
        if (v.size() < 2 || !ReadNumber(v[0], label.fLon) || !ReadNumber(v[1], label.fLat)) continue;
        const std::string_view name = pm.child_value("name");
        // With a prefix of 3, the name "WAZ 14" becomes " 14" and then "14"; a name of exactly
        // "WAZ" gives an empty text, which Draw skips.
        label.strText = std::string(Trim(name.size() > nPrefix ? name.substr(nPrefix) : std::string_view()));
        data.aLabels.push_back(std::move(label));
    }
    return true;
}

void CZoneLayer::SetData(CZoneData data)
{
    m_data = std::move(data);
    // Marked as tried so Draw does not read the file over these data; the projection is dropped so
    // the next Draw rebuilds the lines.
    m_bTried = true;
    m_bProjected = false;
}

void CZoneLayer::Reset()
{
    m_data = {};
    m_bTried = false;
    m_bProjected = false;
}

void CZoneLayer::ReadFile()
{
    // Set before anything can fail, so a missing or bad file is not read again on each paint; only
    // Reset clears it.
    m_bTried = true;
    ++m_nReads;
    const std::filesystem::path folder = m_folder.empty() ? CAppFolders::GetProgramFolder() : m_folder;
    const std::filesystem::path path = folder / m_style.pszFile;
    std::ifstream in(path, std::ios::binary);
    if (!in) return; // a missing file: the set draws nothing
    std::ostringstream ss;
    ss << in.rdbuf();
    std::string strError;
    // A failed parse has already emptied m_data, so the set draws nothing after the log line.
    if (!ParseZoneKml(ss.str(), std::char_traits<char>::length(m_style.pszPrefix), m_data, &strError))
        AppLog("Zone file %s: %s", path.string().c_str(), strError.c_str());
}

float CZoneLayer::LabelSize(float fViewportHeight) const
{
    // With a 600-pixel viewport the label is 10; at 180 pixels the quotient is 3, so a CQ label
    // stays at its minimum of 4.
    return std::max(m_style.fMinLabelSize, fViewportHeight / 60.0f);
}

void CZoneLayer::MakeStyles(float fViewportHeight)
{
    // The exact comparison means any change of height rebuilds the caption format and the label
    // with its new size.
    if (m_fStyleHeight == fViewportHeight && m_pCaptionFormat) return;
    m_fStyleHeight = fViewportHeight;
    m_pCaptionFormat = CreateTextFormat(kFamilies, 12.0f, 500);
    m_pCaptionFormat->SetTextAlignment(gfx::TextAlignment::Trailing);
    m_pCaptionFormat->SetParagraphAlignment(gfx::ParagraphAlignment::Far);
    m_label = COutlinedTextLabel();
    m_label.m_fSize = LabelSize(fViewportHeight);
    m_label.m_nWeight = 700;
    m_label.m_clrFill = 0xFFFFFF;
    m_label.m_clrOutline = 0;
    m_label.m_fOutlineWidth = 2.0f;
}

void CZoneLayer::Draw(gfx::CRenderTarget& rt, const CLayerView& view)
{
    MakeStyles(view.Height());
    if (!m_bTried) {
        ReadFile();
        m_bProjected = false;
    }
    // Nothing to draw: the clip is not pushed, so there is nothing to pop.
    if (m_data.aLines.empty() && m_data.aLabels.empty()) return;
    const float L = view.Left(), T = view.Top(), W = view.Width(), H = view.Height();
    if (!(W > 0.0f && H > 0.0f)) return;
    const CViewport& vp = view.vp;
    const bool bZoomed = view.IsZoomed();
    const float R = L + W;
    // One turn of longitude on the screen.
    const float U = bZoomed ? static_cast<float>(W * 360.0 / vp.dLonSpan) : W;

    // Zoomed, the first of up to two viewport segments whose x falls inside the view is kept; when
    // none does, sx holds the last segment tried.
    auto project = [&](float x, float y, float& sx, float& sy) {
        float X = x;
        if (X < 0.0f)
            X += 360.0f;
        else if (X > 360.0f)
            X -= 360.0f;
        if (!bZoomed) {
            sx = L + std::clamp(X * W / 360.0f, 0.0f, W - 1.0f);
            sy = T + std::clamp((180.0f - y) * H / 180.0f, 0.0f, H - 1.0f);
            return;
        }
        sy = static_cast<float>(view.ScreenY(y));
        for (int i = 0; i < vp.nSegments && i < 2; ++i) {
            sx = static_cast<float>(view.SegmentX(vp.seg[i], X));
            if (sx >= L && sx <= R) return;
        }
    };
    auto inside = [&](float sx) { return sx >= L && sx <= R; };

    // The lines depend only on view geometry, so they are reprojected just when SameGeometry
    // reports a change; the stored view is refreshed every call.
    const bool bProject = !m_bProjected || !view.SameGeometry(m_projectedView);
    m_bProjected = true;
    m_projectedView = view;
    if (bProject) m_lines.Clear();
    rt.PushAxisAlignedClip(view.MapRect(), gfx::AntialiasMode::PerPrimitive);
    for (size_t nLine = 0; bProject && nLine < m_data.aLines.size(); ++nLine) {
        const CZoneLine& line = m_data.aLines[nLine];
        m_figure.clear();
        float oldX = 0.0f, oldY = 0.0f;
        const size_t n = std::min(line.afX.size(), line.afY.size());
        for (size_t i = 0; i < n; ++i) {
            float sx = 0.0f, sy = 0.0f;
            project(line.afX[i], line.afY[i], sx, sy);
            // A jump of more than half the view width between neighbours is taken as the wrap. For
            // W 1000 with L 0, old x 5 and new x 990: the old point lies left, so the first piece
            // ends at -10 and the next starts at 1005, both off the map.
            if (i > 0 && std::fabs(sx - oldX) > W / 2.0f) {
                // The line crosses the 180th meridian: run both pieces off
                // their map edges instead of across the map.
                if (inside(sx) || inside(oldX)) {
                    const bool bOldLeft = oldX - L < W / 2.0f;
                    m_figure.push_back({bOldLeft ? sx - U : sx + U, sy});
                    AddZoneLines(m_lines, m_figure);
                    m_figure.clear();
                    m_figure.push_back({bOldLeft ? oldX + U : oldX - U, oldY});
                } else {
                    AddZoneLines(m_lines, m_figure);
                    m_figure.clear();
                }
            }
            m_figure.push_back({sx, sy});
            oldX = sx;
            oldY = sy;
        }
        AddZoneLines(m_lines, m_figure);
    }
    // The cached lines are stroked on every call, projected or not.
    m_lines.Stroke(rt, gfx::ColorFromRGB(255, 255, 255), 1.0f);
    rt.PopAxisAlignedClip();

    // Labels: outlined numbers centred on their positions.
    m_label.m_pTarget = &rt;
    const float fSize = m_label.m_fSize;
    // Labels are drawn after the clip is popped, so a label near the map's edge may reach past it.
    for (const CZoneLabel& label : m_data.aLabels) {
        if (label.strText.empty()) continue;
        const float x = label.fLon + 180.0f;
        float y = label.fLat + 90.0f;
        float sx = 0.0f, sy = 0.0f;
        if (bZoomed) y = std::clamp(y, 0.0f, 180.0f);
        project(x, y, sx, sy);
        // Unzoomed, the position is recomputed without the clamps of project, so a label is not
        // pushed inward at the map's edges.
        if (!bZoomed) {
            float X = x < 0.0f ? x + 360.0f : (x > 360.0f ? x - 360.0f : x);
            sx = L + X * W / 360.0f;
            sy = T + (180.0f - y) * H / 180.0f;
        }
        // The box of a fixed-pitch label of this size.
        const float hw = 0.3f * fSize * static_cast<float>(label.strText.size()), hh = 0.6f * fSize;
        // The label is skipped only when its whole box is outside the view: at size 10, "14" has
        // half-width 6 and half-height 6.
        if (sx + hw < L || sx - hw > R || sy + hh < T || sy - hh > T + H) continue;
        m_label.Draw(sx, sy, label.strText);
    }
    // The label keeps no pointer to a render target between draws.
    m_label.m_pTarget = nullptr;
}

void CZoneLayer::DrawCaption(gfx::CRenderTarget& rt, const CLayerView& view)
{
    MakeStyles(view.Height());
    // The visible part of the map: zoomed, the map rectangle reaches past the window.
    const CMapRect& r = view.rcDraw;
    // Inset three pixels from the right and bottom; with trailing and far alignment the caption
    // sits in the bottom-right corner.
    const gfx::RectF rc{r.left, r.top, r.right - 3.0f, r.bottom - 3.0f};
    if (rc.IsEmpty()) return;
    rt.DrawText(m_style.pszCaption, *m_pCaptionFormat, rc, m_brCaption);
}

void AddZoneLines(CPolylineSet& lines, std::vector<gfx::PointF>& aPoints)
{
    // The caller's points are rounded down in place, so the vector passed in is changed.
    for (gfx::PointF& p : aPoints)
        p = {std::floor(p.x), std::floor(p.y)};
    lines.Add(aPoints.data(), aPoints.size());
}
