/*
 * Two dialogs edit the rotator presets. The single-preset editor works on its own copy of a
 * preset. Each idle pass normalises the typed locator, works out its bearing from home, keeps the
 * degree list and the automatic title in step, and enables OK only for a usable preset. The list
 * manager holds its own copy of the list and a check-box list control whose row i is preset i.
 * Before each add, edit, delete, move or sort it takes the row checks back into the list as Show
 * flags, then refills the control from the list. Edits go through m_fnEditPreset, and Add
 * remembers the last Auto and type choices in the settings store.
 */
#include "shell/RotatorPresetsDlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "astro/Locator.h"
#include "core/AppLog.h"
#include "core/MyString.h"
#include "core/SettingsStore.h"
#include "core/gui/MyControls.h"
#include "core/gui/MyListCtrl.h"
#include "shell/TerravaneApp.h"

namespace {

constexpr const char* kDegree = "\xC2\xB0";
// Settings keys under which Add keeps the last Auto and degrees-or-locator choices for the next
// new preset.
constexpr const char* kAddDefault = "CRotatorBearingsDlg::Add::Default";
constexpr const char* kAddTypeBearing = "CRotatorBearingsDlg::Add::TypeBearing";

// OK: ends the modal loop, or hides a dialog shown without one.
void CloseWithOK(wxDialog* pDlg)
{
    if (pDlg->IsModal()) {
        pDlg->EndModal(wxID_OK);
    } else {
        // The return code is set in both cases, so a caller that reads it sees wxID_OK either way.
        pDlg->SetReturnCode(wxID_OK);
        pDlg->Hide();
    }
}

std::string Trimmed(const wxString& str)
{
    return Trim(str.utf8_string());
}

} // namespace

// ---------------------------------------------------------------------------
// "Bearing"

CRotatorBearingDlg::CRotatorBearingDlg(wxWindow* pParent, const CRotatorPreset& preset, double dHomeLatDeg,
                                       double dHomeLonDeg)
    : CMyDialog(pParent, 332, "Bearing"), m_preset(preset), m_dHomeLat(dHomeLatDeg), m_dHomeLon(dHomeLonDeg)
{
    // Two columns of label and control, with gaps of 6 vertically and 8 horizontally.
    auto* pGrid = new wxFlexGridSizer(2, 6, 8);
    pGrid->Add(new wxStaticText(this, wxID_ANY, "Title:"), 0, wxALIGN_CENTER_VERTICAL);
    auto* pTitleLine = new wxBoxSizer(wxHORIZONTAL);
    m_pTitle =
        new wxTextCtrl(this, IDC_TITLE, wxString::FromUTF8(preset.m_strTitle), wxDefaultPosition, wxSize(200, -1));
    m_pAuto = new wxCheckBox(this, IDC_AUTO, "Auto");
    pTitleLine->Add(m_pTitle, 1, wxALIGN_CENTER_VERTICAL);
    pTitleLine->Add(m_pAuto, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
    pGrid->Add(pTitleLine, 1, wxEXPAND);
    // wxRB_GROUP starts a group that the locator button joins, so exactly one of the two input
    // types is chosen.
    m_pDegrees = new wxRadioButton(this, IDC_DEGREES, "Degrees:", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    m_pBearings = new CMyComboBox(this, IDC_BEARINGS);
    // The entries are 0 to 359, each with its number as item data, so a bearing of 360 has no
    // entry to select.
    for (unsigned n = 0; n < 360; ++n)
        m_pBearings->AddString(std::to_string(n) + kDegree, static_cast<int>(n));
    pGrid->Add(m_pDegrees, 0, wxALIGN_CENTER_VERTICAL);
    pGrid->Add(m_pBearings, 0);
    m_pLocator = new wxRadioButton(this, IDC_LOCATOR, "Locator:");
    auto* pLocatorLine = new wxBoxSizer(wxHORIZONTAL);
    m_pLocatorEdit = new wxTextCtrl(this, IDC_LOCATOR_EDIT, wxString::FromUTF8(preset.m_strLocator));
    m_pStatus = new wxStaticText(this, IDC_STATUS, "", wxDefaultPosition, wxSize(90, -1));
    pLocatorLine->Add(m_pLocatorEdit, 0, wxALIGN_CENTER_VERTICAL);
    pLocatorLine->Add(m_pStatus, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
    pGrid->Add(m_pLocator, 0, wxALIGN_CENTER_VERTICAL);
    pGrid->Add(pLocatorLine, 0);

    auto* pButtons = new wxStdDialogButtonSizer;
    m_pOK = new wxButton(this, wxID_OK, "OK");
    m_pOK->SetDefault();
    pButtons->AddButton(m_pOK);
    pButtons->AddButton(new wxButton(this, wxID_CANCEL, "Cancel"));
    pButtons->Realize();
    auto* pMain = new wxBoxSizer(wxVERTICAL);
    pMain->Add(pGrid, 0, wxALL | wxEXPAND, 10);
    pMain->Add(pButtons, 0, wxALL | wxALIGN_RIGHT, 10);
    SetSizerAndFit(pMain);

    m_pAuto->SetValue(preset.m_bTitleDefault);
    (preset.m_bTypeBearing ? m_pDegrees : m_pLocator)->SetValue(true);
    m_pBearings->SelectByItemData(preset.m_nBearing);
    // UpdateState runs on every idle pass. Skip lets other idle handlers still run.
    Bind(wxEVT_IDLE, [this](wxIdleEvent& e) {
        UpdateState();
        e.Skip();
    });
    // OnOK does not skip the event, so the dialog closes only through CloseWithOK, after its
    // checks have passed.
    Bind(wxEVT_BUTTON, &CRotatorBearingDlg::OnOK, this, wxID_OK);
    UpdateState();
}

void CRotatorBearingDlg::UpdateState()
{
    const bool bDegrees = m_pDegrees->GetValue();
    m_pBearings->Enable(bDegrees);
    m_pLocatorEdit->Enable(!bDegrees);
    m_pStatus->Enable(!bDegrees);
    // The trimmed title becomes the one OK tests, unless Auto replaces it below.
    std::string strTitle = Trimmed(m_pTitle->GetValue());

    const std::string strTyped = m_pLocatorEdit->GetValue().utf8_string();
    const std::string strLocator = NormalisePresetLocator(strTyped);
    const bool bValid = IsValidLocator(strLocator);
    // An empty locator shows no warning. Only text that normalises to something invalid does.
    const std::string strStatus = !strLocator.empty() && !bValid ? "\xE2\x9A\xA0 Invalid" : "";

    // The edit is rewritten only when normalisation changed the text. ChangeValue sends no text
    // event. The old selection is clamped to the new length, so a caret at 6 in text that shrinks
    // to 4 ends at 4.
    if (strLocator != strTyped) {
        long nFrom = 0, nTo = 0;
        m_pLocatorEdit->GetSelection(&nFrom, &nTo);
        m_pLocatorEdit->ChangeValue(wxString::FromUTF8(strLocator));
        const long nLast = m_pLocatorEdit->GetLastPosition();
        m_pLocatorEdit->SetSelection(std::min(nFrom, nLast), std::min(nTo, nLast));
        m_pLocatorEdit->ShowPosition(std::min(nTo, nLast));
    }
    int nBearing = -1;
    // The bearing is worked out whenever the locator is valid. In locator mode the degree list
    // follows it, and is cleared when nothing matches.
    if (bValid) {
        nBearing = PresetBearingFromLocator(m_dHomeLat, m_dHomeLon, strLocator);
        if (!bDegrees) {
            if (!m_pBearings->SelectByItemData(nBearing)) m_pBearings->SetSelection(wxNOT_FOUND); // 360: no entry
        }
    }
    // With Auto on, degrees mode uses the selected list text. Locator mode uses the locator, a
    // space and the bearing with kDegree. An invalid locator gives an empty title, which keeps OK
    // disabled.
    if (m_pAuto->GetValue()) {
        std::string strAuto;
        if (bDegrees)
            strAuto = m_pBearings->GetStringSelection().utf8_string();
        else if (bValid)
            strAuto = strLocator + " " + std::to_string(nBearing) + kDegree;
        strTitle = strAuto;
        // The title is rewritten only when its text differs, so the idle pass does not reset the
        // control each time.
        if (Trimmed(m_pTitle->GetValue()) != strAuto || m_pTitle->GetValue().utf8_string() != strAuto)
            m_pTitle->ChangeValue(wxString::FromUTF8(strAuto));
    }
    m_pTitle->Enable(!m_pAuto->GetValue());
    if (m_pStatus->GetLabel().utf8_string() != strStatus) m_pStatus->SetLabel(wxString::FromUTF8(strStatus));
    // OK needs a non-empty title and, in locator mode, a valid locator.
    m_pOK->Enable(!strTitle.empty() && !(!bDegrees && !bValid));
}

void CRotatorBearingDlg::OnOK(wxCommandEvent&)
{
    // State is brought up to date first, so text typed since the last idle pass is judged before
    // anything is stored.
    UpdateState();
    if (!m_pOK->IsEnabled()) return;
    // Saving a preset always makes it shown again, even if it was hidden before editing.
    m_preset.m_bShow = true;
    m_preset.m_bTypeBearing = m_pDegrees->GetValue();
    m_preset.m_bTitleDefault = m_pAuto->GetValue();
    // The stored bearing comes from the degree list in both modes. In locator mode that is the
    // list's copy of the computed bearing. The max keeps it from going below 0.
    m_preset.m_nBearing = std::max(0, m_pBearings->GetSelectedItemData(0));
    // The locator is stored normalised, even when the preset uses degrees.
    m_preset.m_strLocator = NormalisePresetLocator(m_pLocatorEdit->GetValue().utf8_string());
    m_preset.m_strTitle = Trimmed(m_pTitle->GetValue());
    CloseWithOK(this);
}

// ---------------------------------------------------------------------------
// "Presets"

CRotatorBearingsDlg::CRotatorBearingsDlg(wxWindow* pParent, const CRotatorPresetList& list, CMySettingsStore& settings,
                                         double dHomeLatDeg, double dHomeLonDeg)
    : CMyDialog(pParent, 334, "Presets", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_settings(settings), m_dHomeLat(dHomeLatDeg), m_dHomeLon(dHomeLonDeg)
{
    // The manager edits its own copy, so Cancel leaves the caller's list untouched.
    m_list.Copy(list);
    // The default editor opens the single-preset dialog on the given preset and copies the result
    // back only on OK.
    m_fnEditPreset = [this](CRotatorPreset& preset) {
        CRotatorBearingDlg dlg(this, preset, m_dHomeLat, m_dHomeLon);
        if (dlg.ShowModal() != wxID_OK) return false;
        preset = dlg.GetPreset();
        return true;
    };

    auto* pButtons = new wxBoxSizer(wxVERTICAL);
    auto addButton = [&](int nId, const char* pszText, const char* pszIcon) {
        auto* pButton = new CMyMFCButton(this, nId, pszText);
        if (pszIcon) pButton->SetIconImage(pszIcon, 16, 16);
        pButtons->Add(pButton, 0, wxEXPAND | wxBOTTOM, 4);
    };
    addButton(IDC_ADD, "Add", nullptr);
    addButton(IDC_EDIT, "Edit", nullptr);
    addButton(IDC_DELETE, "Delete", nullptr);
    addButton(IDC_UP, "\xE2\x96\xB2", nullptr);
    addButton(IDC_DOWN, "\xE2\x96\xBC", nullptr);
    addButton(IDC_SORT_TITLE, "Title", "actions/view-sort-ascending");
    addButton(IDC_SORT_DEGREE, "Degree", "actions/view-sort-ascending");

    m_pList = new CFlickerFreeListCtrl(this, IDC_LIST, wxDefaultPosition, wxSize(420, 260));
    m_pList->EnableCheckBoxes(true);
    m_pList->m_nBandRows = 2;
    m_pList->SetFont(CTerravaneApp::CreateMonospaceFont(8));
    m_pList->InsertColumn(0, "Show");
    m_pList->InsertColumn(1, "Title");
    m_pList->InsertColumn(2, "Degrees", EListAlign::Right);
    m_pList->InsertColumn(3, "Locator");
    m_pList->InsertColumn(4, "");

    auto* pTop = new wxBoxSizer(wxHORIZONTAL);
    pTop->Add(m_pList, 1, wxEXPAND | wxRIGHT, 8);
    pTop->Add(pButtons, 0);
    auto* pOkLine = new wxStdDialogButtonSizer;
    auto* pOK = new wxButton(this, wxID_OK, "OK");
    pOK->SetDefault();
    pOkLine->AddButton(pOK);
    pOkLine->AddButton(new wxButton(this, wxID_CANCEL, "Cancel"));
    pOkLine->Realize();
    auto* pMain = new wxBoxSizer(wxVERTICAL);
    pMain->Add(pTop, 1, wxALL | wxEXPAND, 10);
    pMain->Add(pOkLine, 0, wxALL | wxALIGN_RIGHT, 10);
    SetSizerAndFit(pMain);

    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(); }, IDC_ADD);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnEdit(); }, IDC_EDIT);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); }, IDC_DELETE);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnUp(); }, IDC_UP);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnDown(); }, IDC_DOWN);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnSortTitle(); }, IDC_SORT_TITLE);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnSortDegree(); }, IDC_SORT_DEGREE);
    Bind(wxEVT_BUTTON, &CRotatorBearingsDlg::OnOK, this, wxID_OK);
    // A double click edits, after the click has been handled.
    Bind(
        wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { CallAfter([this] { OnEdit(); }); }, IDC_LIST);
    Bind(wxEVT_IDLE, [this](wxIdleEvent& e) {
        UpdateState();
        e.Skip();
    });
    // The rows are filled before the first state update, so the buttons start with the right
    // enabled state.
    Fill();
    UpdateState();
}

void CRotatorBearingsDlg::Fill()
{
    // Redraw is suspended while every row is rebuilt. Row i carries index i as data and its check
    // from m_bShow, so rows match the list in order.
    m_pList->SetRedraw(false);
    m_pList->DeleteAllItems();
    for (std::size_t i = 0; i < m_list.GetCount(); ++i) {
        const CRotatorPreset& preset = m_list[i];
        m_pList->AddRow({"", preset.m_strTitle, std::to_string(preset.m_nBearing), preset.m_strLocator, ""},
                        static_cast<std::intptr_t>(i), preset.m_bShow);
    }
    m_pList->AutoSizeColumns();
    m_pList->SetRedraw(true);
}

void CRotatorBearingsDlg::UpdateState()
{
    // Edit needs exactly one selected row, Delete needs at least one, and Sort needs any rows. Up
    // and Down look only at the first selected row: with three rows and row 2 first, Down is off.
    const std::vector<int> anSelected = m_pList->GetSelectedItems();
    const int nCount = m_pList->GetItemCount();
    const int nFirst = anSelected.empty() ? -1 : anSelected.front();
    FindWindow(IDC_EDIT)->Enable(anSelected.size() == 1);
    FindWindow(IDC_DELETE)->Enable(!anSelected.empty());
    FindWindow(IDC_SORT_TITLE)->Enable(nCount > 0);
    FindWindow(IDC_SORT_DEGREE)->Enable(nCount > 0);
    FindWindow(IDC_UP)->Enable(nFirst > 0);
    FindWindow(IDC_DOWN)->Enable(nFirst >= 0 && nFirst < nCount - 1);
}

// The checks of the rows are the presets' "Show" flags.
namespace {
// Refilling the control from the list would lose check changes made since the last Fill, so
// callers take the checks first. The loop stops at whichever count is shorter.
void TakeChecks(CFlickerFreeListCtrl* pList, CRotatorPresetList& list)
{
    for (int i = 0; i < pList->GetItemCount() && i < static_cast<int>(list.GetCount()); ++i)
        list[static_cast<std::size_t>(i)].m_bShow = pList->GetCheck(i);
}
} // namespace

void CRotatorBearingsDlg::OnAdd()
{
    CRotatorPreset preset;
    int nValue = 0;
    // The remembered choices apply only when they were stored before. Otherwise the preset's own
    // defaults stay.
    if (m_settings.Read(kAddDefault, nValue)) preset.m_bTitleDefault = nValue != 0;
    if (m_settings.Read(kAddTypeBearing, nValue)) preset.m_bTypeBearing = nValue != 0;
    // On Cancel neither the list nor the remembered choices change.
    if (!m_fnEditPreset(preset)) return;
    m_settings.Write(kAddDefault, preset.m_bTitleDefault ? 1 : 0);
    m_settings.Write(kAddTypeBearing, preset.m_bTypeBearing ? 1 : 0);
    TakeChecks(m_pList, m_list);
    m_list.Add(preset);
    Fill();
}

void CRotatorBearingsDlg::OnEdit()
{
    // The first selected row is the list index, because rows follow the list order.
    const int nItem = m_pList->GetFirstSelected();
    if (nItem < 0 || nItem >= static_cast<int>(m_list.GetCount())) return;
    TakeChecks(m_pList, m_list);
    // A copy is edited, so Cancel leaves the stored preset as it was. After the refill, the same
    // row is selected again.
    CRotatorPreset preset = m_list[static_cast<std::size_t>(nItem)];
    if (!m_fnEditPreset(preset)) return;
    m_list[static_cast<std::size_t>(nItem)] = preset;
    Fill();
    m_pList->SelectItem(nItem, true, true);
}

void CRotatorBearingsDlg::OnDelete()
{
    TakeChecks(m_pList, m_list);
    std::vector<int> anSelected = m_pList->GetSelectedItems();
    // Erasing from the highest index down keeps lower indices valid. Selected rows 1 and 3 erase 3
    // first, then 1.
    std::sort(anSelected.rbegin(), anSelected.rend());
    auto& a = m_list.GetPresets();
    for (int n : anSelected)
        if (n >= 0 && n < static_cast<int>(a.size())) a.erase(a.begin() + n);
    Fill();
}

void CRotatorBearingsDlg::Move(int nDelta)
{
    TakeChecks(m_pList, m_list);
    const std::vector<int> anSelected = m_pList->GetSelectedItems();
    if (anSelected.empty()) return;
    // Only the first selected row moves, by swapping with its neighbour. The other selected rows
    // keep their positions.
    const int nFrom = anSelected.front();
    const int nTo = nFrom + nDelta;
    auto& a = m_list.GetPresets();
    if (nTo < 0 || nTo >= static_cast<int>(a.size())) return;
    // Each row keeps its selected state with its preset.
    std::vector<char> abSelected(a.size(), 0);
    for (int n : anSelected)
        abSelected[static_cast<std::size_t>(n)] = 1;
    std::swap(a[static_cast<std::size_t>(nFrom)], a[static_cast<std::size_t>(nTo)]);
    std::swap(abSelected[static_cast<std::size_t>(nFrom)], abSelected[static_cast<std::size_t>(nTo)]);
    Fill();
    for (std::size_t i = 0; i < abSelected.size(); ++i)
        m_pList->SelectItem(static_cast<int>(i), abSelected[i] != 0);
    m_pList->SetFocus();
}

void CRotatorBearingsDlg::OnUp()
{
    Move(-1);
}

void CRotatorBearingsDlg::OnDown()
{
    Move(1);
}

void CRotatorBearingsDlg::OnSortTitle()
{
    TakeChecks(m_pList, m_list);
    // Checks are taken first, so each Show flag moves with its preset when sorted.
    SortPresetsByTitle(m_list.GetPresets());
    Fill();
}

void CRotatorBearingsDlg::OnSortDegree()
{
    TakeChecks(m_pList, m_list);
    SortPresetsByBearing(m_list.GetPresets());
    Fill();
}

void CRotatorBearingsDlg::OnOK(wxCommandEvent&)
{
    // The final row checks are written into the list before it is handed back to the caller.
    TakeChecks(m_pList, m_list);
    CloseWithOK(this);
}
