/*
 * Lets the user pick the clock font and writes each choice straight into the clock options, so the
 * map redraws with it. The constructor hands the three font values to the base dialog through
 * KeepOnCancel, builds the list, the bold box, the default link and the preview, then selects the
 * stored family. Choosing a family or ticking bold runs OnSelect, which updates the preview font
 * and then the options; the default link selects an entry and runs OnSelect as well. A 100 ms
 * timer keeps the preview showing the local time until OK or PreviewRestored stops it.
 */
#include "shell/ClockFontDlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/hyperlink.h>
#include <wx/listbox.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <ctime>

#include "core/FontFamilies.h"
#include "core/Options.h"
#include "core/gui/ChildWindows.h"
#include "core/gui/MyControls.h"
#include "core/gui/MyListCtrl.h"
#include "mapwnd/ClockPanel.h"

CClockFontDlg::CClockFontDlg(wxWindow* pParent, COptions& options, IMapWindow* pMap,
                             std::vector<std::string> astrFamilies)
    : CLivePreviewDlg(pParent, wxID_ANY, "Clock Font"), m_options(options), m_pMap(pMap),
      m_astrFamilies(std::move(astrFamilies)), m_strDefaultFamily(GetInstalledClockFamily()),
      m_timer(this, TIMER_PREVIEW)
{
    // The three values are registered before any handler can change them, so a restore brings back
    // what the options held when the dialog opened.
    KeepOnCancel(options.m_clock.font.bBold);
    KeepOnCancel(options.m_clock.font.bDefault);
    KeepOnCancel(options.m_clock.font.strName);
    // Cancel always puts the three values back, and asks nothing: the
    // appearance dialog that opened this one asks when it is cancelled.
    SetRestoreWhenUnchanged(true);

    // Filling the list with every family can take a while; the busy cursor lasts until the
    // constructor returns.
    wxBusyCursor wait;
    auto* pTop = new wxBoxSizer(wxHORIZONTAL);
    m_pFamilies = new wxListBox(this, IDC_FAMILIES, wxDefaultPosition, wxSize(FromDIP(220), FromDIP(300)));
    for (const std::string& str : m_astrFamilies)
        m_pFamilies->Append(wxString::FromUTF8(str));
    pTop->Add(m_pFamilies, 0, wxEXPAND | wxALL, 10);

    auto* pRight = new wxBoxSizer(wxVERTICAL);
    m_pBold = new wxCheckBox(this, IDC_BOLD, "Bold");
    m_pBold->SetValue(options.m_clock.font.bBold);
    pRight->Add(m_pBold, 0, wxBOTTOM, 6);
    m_pDefault = new wxHyperlinkCtrl(this, IDC_DEFAULT, wxString::FromUTF8("Default (" + m_strDefaultFamily + ")"),
                                     wxEmptyString, wxDefaultPosition,
                                     wxDefaultSize, wxHL_ALIGN_LEFT | wxNO_BORDER);
    pRight->Add(m_pDefault, 0, wxBOTTOM, 6);
    m_pPreview = new CMyStatic(this, IDC_PREVIEW, "00:00:00", wxDefaultPosition, wxSize(FromDIP(420), FromDIP(120)),
                               wxALIGN_CENTRE_HORIZONTAL);
    m_pPreview->SetColours(RefFromColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)),
                           RefFromColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT)));
    pRight->Add(m_pPreview, 1, wxEXPAND | wxBOTTOM, 6);
    auto* pNote = new wxStaticText(this, IDC_NOTE,
                                   "The map draws its text through Pango and Cairo, with high-quality rendering of "
                                   "resolution-independent outline fonts and full Unicode text and layout "
                                   "support.\n\nThe map's rendering may differ slightly from the preview above, "
                                   "which is shown for reference only.");
    pNote->Wrap(FromDIP(420));
    pRight->Add(pNote, 0, wxBOTTOM, 6);
    auto* pButtons = new wxStdDialogButtonSizer;
    auto* pOK = new wxButton(this, wxID_OK, "OK");
    pOK->SetDefault();
    pButtons->AddButton(pOK);
    pButtons->AddButton(new wxButton(this, wxID_CANCEL, "Cancel"));
    pButtons->Realize();
    pRight->Add(pButtons, 0, wxEXPAND);
    pTop->Add(pRight, 1, wxEXPAND | wxTOP | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(pTop);

    // The stored name is looked up together with the default family; a negative result selects no
    // row, and the preview keeps the dialog's own font.
    const int nEntry = FindFontFamilyEntry(m_astrFamilies, options.m_clock.font.strName, m_strDefaultFamily);
    if (nEntry >= 0) {
        m_pFamilies->SetSelection(nEntry);
        m_pFamilies->EnsureVisible(nEntry);
        SetPreviewFont();
    }
    // The time is drawn once now, so the preview does not show "00:00:00" until the first tick.
    UpdatePreviewText();
    m_timer.Start(100);

    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { UpdatePreviewText(); }, TIMER_PREVIEW);
    Bind(
        wxEVT_LISTBOX, [this](wxCommandEvent&) { OnSelect(); }, IDC_FAMILIES);
    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnSelect(); }, IDC_BOLD);
    Bind(
        wxEVT_HYPERLINK, [this](wxHyperlinkEvent&) { OnDefaultLink(); }, IDC_DEFAULT);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
}

bool IsDefaultClockFamily(const std::string& strFamily)
{
    // Both the stored default name and the family it falls back to count as default, so picking
    // the fallback family in the list still sets the default flag.
    return strFamily == kDefaultClockFamily || strFamily == GetInstalledClockFamily();
}

std::string CClockFontDlg::GetSelectedFamily() const
{
    // A negative selection (no row chosen), or any index past the family list, gives an empty
    // string, which callers treat as nothing chosen.
    const int n = m_pFamilies->GetSelection();
    return n >= 0 && n < static_cast<int>(m_astrFamilies.size()) ? m_astrFamilies[static_cast<size_t>(n)]
                                                                 : std::string();
}

void CClockFontDlg::UpdatePreviewText()
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char sz[16];
    std::strftime(sz, sizeof sz, "%H:%M:%S", &tm);
    // The label changes only once a second, so most of the 100 ms ticks change nothing and cause
    // no repaint.
    if (m_pPreview->GetLabel() != sz) m_pPreview->SetLabel(sz);
}

void CClockFontDlg::SetPreviewFont()
{
    const std::string strFamily = GetSelectedFamily();
    if (strFamily.empty()) return;
    wxFont font = GetFont();
    // The preview is six times the dialog font's size; for example, 9 points become 54.
    font.SetPointSize(font.GetPointSize() * 6);
    // An unticked box leaves the dialog font's own weight in place rather than forcing normal.
    if (m_pBold->GetValue()) font.SetWeight(wxFONTWEIGHT_BOLD);
    font.SetFaceName(wxString::FromUTF8(strFamily));
    m_pPreview->SetFont(font);
    m_pPreview->Refresh();
}

void CClockFontDlg::ApplyToOptions()
{
    const std::string strFamily = GetSelectedFamily();
    m_options.m_clock.font.bDefault = IsDefaultClockFamily(strFamily);
    m_options.m_clock.font.bBold = m_pBold->GetValue();
    m_options.m_clock.font.strName = strFamily;
    // The redraw is the live preview: the map shows the new font at once. Without a map, only the
    // options change.
    if (m_pMap) m_pMap->RequestRecalc();
}

void CClockFontDlg::OnSelect()
{
    SetPreviewFont();
    ApplyToOptions();
}

void CClockFontDlg::OnDefaultLink()
{
    // The lookup uses an empty name and the default family; if the result is negative, the
    // selection and the options stay as they are.
    const int nEntry = FindFontFamilyEntry(m_astrFamilies, "", m_strDefaultFamily);
    if (nEntry < 0) return;
    // SetSelection raises no list event, so OnSelect is called here to update the preview and the
    // options.
    m_pFamilies->SetSelection(nEntry);
    OnSelect();
}

bool CClockFontDlg::OnOK()
{
    const std::string strFamily = GetSelectedFamily();
    // With no family chosen, the dialog stays open and false is returned.
    if (strFamily.empty()) return false;
    // Only the name and bold are written here; the default flag keeps whatever the last OnSelect
    // wrote.
    m_options.m_clock.font.bBold = m_pBold->GetValue();
    m_options.m_clock.font.strName = strFamily;
    // The timer is stopped before the dialog ends, so UpdatePreviewText no longer runs.
    m_timer.Stop();
    // When modal, ShowModal returns wxID_OK; when shown modeless, only the return code is set.
    if (IsModal())
        EndModal(wxID_OK);
    else
        SetReturnCode(wxID_OK);
    return true;
}

void CClockFontDlg::PreviewRestored()
{
    // The map is redrawn so it shows the restored font values rather than the last previewed ones.
    m_timer.Stop();
    if (m_pMap) m_pMap->RequestRecalc();
}
