/*
 * Hosts the locator tool: an edit field that shows distance and bearing from home to a typed
 * locator, a rotator button, and a dashed great-circle track on the map. CLocatorEdit filters keys
 * before they reach the text; each text change runs UpdateValues, which computes the result,
 * normalises the text, stores it and asks the map to repaint. InstallLocatorTool registers a frame
 * layer that creates the panel lazily, places it clear of other panels each frame, and draws the
 * track from the panel's current result.
 */
#include "mapwnd/gui/LocatorDlg.h"

#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include <cmath>
#include <memory>

#include "core/GeoMath.h"
#include "core/Options.h"
#include "core/SettingsStore.h"
#include "core/gui/MyControls.h"
#include "mapwnd/TerravaneWnd.h"
#include "platform/gfx/Brush.h"

namespace {

// The short great-circle path from home along the bearing to the distance,
// as runs of window points broken where the track jumps across the map's
// edge: a point every 10 km and the last at the exact distance.
std::vector<std::vector<gfx::PointF>> TrackRuns(CTerravaneWnd& wnd, double dLat, double dLon, double dBearingDeg,
                                                double dDistanceKm)
{
    std::vector<std::vector<gfx::PointF>> runs(1);
    // A negative or non-finite distance gives no runs at all.
    if (!std::isfinite(dDistanceKm) || dDistanceKm < 0.0) return {};
    const geo::TGreatCirclePath<double> path(dLat, dLon, dBearingDeg);
    // Points fall every 10 km and the last lies at the full distance: for 25 km n is 3, giving 0,
    // 10 and 25 km. A distance of 0 gives one point, which the size filter then removes.
    const int n = static_cast<int>(dDistanceKm / 10.0 + 1.0);
    const float fMaxDx = wnd.m_rcMap.Width() / 4, fMaxDy = wnd.m_rcMap.Height() / 4;
    for (int i = 0; i < n; ++i) {
        const double dKm = i + 1 == n ? dDistanceKm : 10.0 * i;
        double lat = 0.0, lon = 0.0;
        // The distance along the path is passed as an angle in radians, km divided by the earth
        // radius.
        path.PointAt(dKm / geo::kMapEarthRadiusKm, lat, lon);
        float x = 0, y = 0;
        // A point that cannot be mapped ends the current run, so the track breaks where it leaves
        // the shown map.
        if (!wnd.MapPoint(WrapLongitude180(lon), lat, true, x, y)) {
            runs.emplace_back();
            continue;
        }
        // A step of more than a quarter of the map's width or height is treated as a jump across
        // the map's edge and starts a new run.
        if (!runs.back().empty() &&
            (std::fabs(x - runs.back().back().x) > fMaxDx || std::fabs(y - runs.back().back().y) > fMaxDy))
            runs.emplace_back();
        runs.back().push_back({x, y});
    }
    // Runs of one point, and the empty runs left by breaks, cannot be drawn as lines.
    std::erase_if(runs, [](const auto& r) { return r.size() < 2; });
    return runs;
}

} // namespace

CLocatorEdit::CLocatorEdit(wxWindow* pParent, CTerravaneWnd& wnd)
    : wxTextCtrl(pParent, CLocatorDlg::IDC_LOCATOR, wxEmptyString, wxDefaultPosition, wxSize(110, -1)), m_wnd(wnd)
{
    Bind(wxEVT_CHAR, &CLocatorEdit::OnChar, this);
}

void CLocatorEdit::OnChar(wxKeyEvent& event)
{
    const int nKey = event.GetKeyCode();
    // Plus and minus zoom the map and are consumed: they never enter the text.
    if (nKey == '+' || nKey == '-') {
        m_wnd.StepZoom(nKey == '+' ? 1 : -1);
        m_wnd.GetHost().Invalidate(false);
        return;
    }
    // Control keys, Delete and special keys go through unchecked so editing and navigation still
    // work.
    if (nKey < WXK_SPACE || nKey == WXK_DELETE || nKey >= WXK_START) {
        event.Skip();
        return;
    }
    // The text as it would be after the key.
    long nFrom = 0, nTo = 0;
    GetSelection(&nFrom, &nTo);
    wxString strNew = GetValue();
    // For text "FN3" with the caret at the end, nFrom and nTo are both 3 and the key '1' gives
    // "FN31".
    strNew.replace(static_cast<size_t>(nFrom), static_cast<size_t>(nTo - nFrom), wxString(wxUniChar(nKey)));
    // Without Skip the character is not inserted, so the text stays as it was.
    if (!IsAcceptableLocatorText(strNew.utf8_string())) {
        wxBell();
        return;
    }
    event.Skip();
}

CLocatorDlg::CLocatorDlg(wxWindow* pParent, CTerravaneWnd& wnd)
    : wxPanel(pParent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_RAISED | wxTAB_TRAVERSAL,
              "Locator => Bearing"),
      m_wnd(wnd)
{
    // Its own colours: the map window's dark background must not show
    // through behind the texts.
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT));
    auto* pSizer = new wxBoxSizer(wxHORIZONTAL);
    pSizer->Add(new wxStaticText(this, wxID_ANY, "Locator:"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    m_pEdit = new CLocatorEdit(this, wnd);
    m_pEdit->SetFont(wxFont(wxFontInfo(12).Family(wxFONTFAMILY_TELETYPE)));
    pSizer->Add(m_pEdit, 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    // With no automatic resizing, these labels keep the width SetSizerAndFit gives them for these
    // sample texts when UpdateValues changes them.
    m_pDistance = new wxStaticText(this, IDC_DISTANCE, "99,999km", wxDefaultPosition, wxDefaultSize,
                                   wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
    m_pBearing = new wxStaticText(this, IDC_BEARING, wxString::FromUTF8("359\xC2\xB0"), wxDefaultPosition,
                                  wxDefaultSize, wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
    pSizer->Add(m_pDistance, 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    pSizer->Add(m_pBearing, 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    m_pRotate = new CMyMFCButton(this, IDC_ROTATE, "");
    m_pRotate->SetIconImage("actions/go-jump", 16, 16);
    m_pRotate->SetToolTip("Turn the rotator to this bearing");
    pSizer->Add(m_pRotate, 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    SetSizerAndFit(pSizer);

    std::string strStored;
    CMySettingsStore::Get().Read("Locator_Value", strStored);
    // ChangeValue sends no text event, and the handler is bound after it; the explicit
    // UpdateValues at the end computes the first result.
    m_pEdit->ChangeValue(wxString::FromUTF8(strStored));
    m_pRotate->Disable();
    m_pEdit->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { UpdateValues(); });
    m_pRotate->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (m_result.bValid) m_wnd.GetHost().RotateToBearing(m_result.dBearingDeg);
    });
    // The rotator connects and disconnects while the text stays: the button
    // follows it between edits too.
    m_pRotate->Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) {
        m_bRotatorConnected = IsFrameRotatorConnected();
        event.Enable(m_result.bValid && m_bRotatorConnected);
    });
    // Sets the labels, the button state and the stored text for the restored value.
    UpdateValues();
}

void CLocatorDlg::UpdateValues()
{
    // Guards against running again while the text is being replaced below.
    if (m_bUpdating) return;
    m_bUpdating = true;
    const COptions& o = m_wnd.GetOptions();
    const std::string strEdit = m_pEdit->GetValue().utf8_string();
    m_result = CalcLocator(strEdit, o.m_home.dLat, o.m_home.dLon, o.m_bMetric);
    // When the computed text differs from what was typed, it replaces the field while keeping the
    // selection and scrolling the caret into view.
    if (m_result.strText != strEdit) {
        long nFrom = 0, nTo = 0;
        m_pEdit->GetSelection(&nFrom, &nTo);
        m_pEdit->ChangeValue(wxString::FromUTF8(m_result.strText));
        m_pEdit->SetSelection(nFrom, nTo);
        m_pEdit->ShowPosition(m_pEdit->GetInsertionPoint());
    }
    // An empty store string leaves the saved value untouched.
    if (!m_result.strStore.empty()) CMySettingsStore::Get().Write("Locator_Value", m_result.strStore);
    m_pBearing->SetLabel(wxString::FromUTF8(m_result.strBearing));
    m_pDistance->SetLabel(wxString::FromUTF8(m_result.strDistance));
    m_bRotatorConnected = IsFrameRotatorConnected();
    m_pRotate->Enable(m_result.bValid && m_bRotatorConnected);
    // The map repaints so the track follows the new result.
    m_wnd.GetHost().Invalidate(false);
    m_bUpdating = false;
}

bool CLocatorDlg::IsFrameRotatorConnected() const
{
    const IMapWndHost& host = m_wnd.GetHost();
    return host.HasMainFrame() && host.IsRotatorConnected();
}

void InstallLocatorTool(CTerravaneWnd& wnd, wxWindow* pMapWindow)
{
    // The tool window belongs to the map window (a child), so it goes with it.
    auto ppDlg = std::make_shared<CLocatorDlg*>(nullptr);
    // Shared so every copy of the layer callback sees the same panel pointer and last position;
    // (-1, -1) forces the first Move.
    auto pLastPos = std::make_shared<wxPoint>(-1, -1);
    wnd.SetFrameLayer(EFrameLayer::Locator, [ppDlg, pLastPos, pMapWindow](CTerravaneWnd& w, gfx::CRenderTarget&,
                                                                          gfx::CRenderTarget& rt) {
        const COptions& o = w.GetOptions();
        CLocatorDlg*& pDlg = *ppDlg;
        // Turned off: the tool's rectangle is cleared so other panels no longer avoid it, and the
        // panel is hidden.
        if (!o.m_standard.bLocator) {
            w.m_rcLocatorTool = {};
            if (pDlg && pDlg->IsShown()) pDlg->Hide();
            return;
        }
        // Created on the first frame that needs it, as a child of the map window, which then owns
        // it.
        if (!pDlg) pDlg = new CLocatorDlg(pMapWindow, w);
        const float k = 1.f; // window positions are in DIPs here, as the map
        const wxSize size = pDlg->GetSize();
        // A margin of one two-hundredth of the map width: 5 for a 1000-wide map.
        const float M = w.m_rcMap.Width() / 200.f;
        const float x0 = o.m_locator.nPosition == 0 ? w.m_rcView.left + M : w.m_rcView.right - (size.x / k + M);
        // Below the time-zone strip: at least one and a half strip heights, or one percent of the
        // view height when that is larger.
        float y = w.m_rcView.top + std::max(w.m_rcView.Height() / 100.f, 1.5f * w.m_fTimeZoneStripHeight);
        if (w.m_bLegendDrawn && o.m_locator.nPosition == 0) y = w.m_rcLegend.bottom + M;
        // Down, clear of the panels drawn before it (the DX-spot status line).
        const CMapRect rcTool = w.PlaceClearOfPanels(
            {x0, y, x0 + size.x / k, y + size.y / k},
            {EPanelMove::Down, o.m_locator.nPosition == 0 ? EPanelMove::Right : EPanelMove::Left}, M);
        // The panel is placed at the rectangle PlaceClearOfPanels returned, moved down and then
        // sideways away from earlier panels.
        const float x = rcTool.left;
        y = rcTool.top;
        const wxPoint pos(static_cast<int>(k * x), static_cast<int>(k * y));
        // Moved only when its place changes.
        if (pos != *pLastPos) {
            pDlg->Move(pos);
            *pLastPos = pos;
        }
        if (!pDlg->IsShown()) pDlg->Show();
        pDlg->Raise();
        w.m_rcLocatorTool = CMapRect{x, y, x + size.x / k, y + size.y / k};
        // Registered so panels placed later keep clear of the tool.
        w.AddPanelPlace(EFrameLayer::Locator, w.m_rcLocatorTool, w.m_rcLocatorTool);

        const CLocatorResult& r = pDlg->GetResult();
        if (!r.bValid || !o.m_locator.bShowTrack) return;
        // Width settings 1, 2 and 3 give strokes of 1, 1.5 and 2; other values are clamped into
        // that range.
        const float fWidth = 0.5f * std::clamp(o.m_locator.nWidth, 1, 3) + 0.5f;
        static const gfx::CSolidColorBrush brWhite(gfx::ColorFromRGB(255, 255, 255));
        static const gfx::CSolidColorBrush brBlack(gfx::ColorFromRGB(0, 0, 0));
        static const gfx::CStrokeStyle dashed(
            [] {
                gfx::StrokeStyleProperties p;
                p.dashStyle = gfx::DashStyle::Custom;
                return p;
            }(),
            {8.f, 4.f});
        // Each run is drawn solid white and then dashed black over it, 8 on and 4 off, so the
        // track shows as alternating black and white.
        for (const auto& run : TrackRuns(w, o.m_home.dLat, o.m_home.dLon, r.dBearingDeg, r.dDistanceKm)) {
            rt.DrawPolyline(run.data(), run.size(), brWhite, fWidth);
            rt.DrawPolyline(run.data(), run.size(), brBlack, fWidth, &dashed);
        }
    });
}
