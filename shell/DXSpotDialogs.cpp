/*
 * Builds the wx dialogs for DX spot filters: a country picker over the DXCC entity list, an editor
 * for one spot definition, an editor for default locators and countries, and a manager that lists
 * definition topics. The manager keeps the topics as strings in m_aTopics, and each list row
 * carries the index of its topic. Add, Copy and Edit go through the m_fnEditDefinition hook and
 * Defaults through m_fnDefaults; Save writes the array to the favourites path. The definition and
 * defaults dialogs keep a model (m_defn, m_defaults) updated from control events and re-check it
 * on every change, enabling OK only while it is valid. A 250 ms timer refreshes the manager's
 * status and counts from the spot worker's globals.
 */
#include "shell/DXSpotDialogs.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/hyperlink.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>

#include "astro/Locator.h"
#include "core/AppFolders.h"
#include "core/gui/MyControls.h"
#include "core/gui/MyListCtrl.h"
#include "core/gui/ShellExecute.h"
#include "feeds/DXCCEntities.h"
#include "feeds/DXSpotStore.h"
#include "feeds/DXSpotsWorker.h"
#include "shell/TerravaneApp.h"

namespace {

constexpr const char* kSave = "\xF0\x9F\x92\xBE  Save"; // floppy disk
constexpr const char* kValid = "\xE2\x9C\x93 Valid";    // check mark
constexpr const char* kWarning = "\xE2\x9A\xA0 ";       // warning sign
constexpr const char* kServiceHost = "mqtt.pskreporter.info";
constexpr const char* kServicePage = "https://mqtt.pskreporter.info/";

// OK: ends the modal loop, or hides a dialog shown without one.
void CloseWith(wxDialog* pDlg, int nCode)
{
    // A dialog opened with Show() has no modal loop to end, so the code is stored for
    // GetReturnCode and the window is only hidden, not destroyed.
    if (pDlg->IsModal()) {
        pDlg->EndModal(nCode);
    } else {
        pDlg->SetReturnCode(nCode);
        pDlg->Hide();
    }
}

std::string Text(const wxTextCtrl* p)
{
    return p->GetValue().utf8_string();
}

// Puts a text back into an edit without a change event, the caret where it was.
void ReplaceText(wxTextCtrl* pEdit, const std::string& str)
{
    // ChangeValue raises no wxEVT_TEXT, so a text handler can call this on its own edit without
    // re-entering itself.
    const long nCaret = pEdit->GetInsertionPoint();
    pEdit->ChangeValue(wxString::FromUTF8(str));
    const long nLast = pEdit->GetLastPosition();
    // The caret is clamped because the new text may be shorter; a caret at 7 in text that is now 5
    // characters long goes to 5.
    pEdit->SetInsertionPoint(std::min(nCaret, nLast));
    pEdit->ShowPosition(std::min(nCaret, nLast));
}

// Upper-cases an edit's text in place; returns the text.
std::string UpperCaseEdit(wxTextCtrl* pEdit)
{
    const wxString str = pEdit->GetValue();
    const wxString strUpper = str.Upper();
    // The edit is rewritten only when upper-casing changed something, so an edit already in upper
    // case is left alone.
    if (strUpper != str) ReplaceText(pEdit, strUpper.utf8_string());
    return strUpper.utf8_string();
}

bool StartsWithNoCase(const std::string& str, const std::string& strPrefix)
{
    // The size test comes first so substr never asks for more than the string holds; an empty
    // prefix matches every string.
    return str.size() >= strPrefix.size() &&
           CMyStringArray::CompareNoCase(str.substr(0, strPrefix.size()), strPrefix) == 0;
}

// Selects the entry equal to strText (any case), else the first that begins
// with it, else the first entry.
void SelectEntry(CMyComboBox* pBox, const std::string& strText)
{
    // An empty box keeps whatever selection it had.
    if (pBox->GetCount() == 0) return;
    // The first entry is the fallback, so a non-empty box always ends with a selection.
    pBox->SetSelection(0);
    int nPrefix = -1;
    for (unsigned i = 0; i < pBox->GetCount(); ++i) {
        const std::string strEntry = pBox->GetString(i).utf8_string();
        // An exact match wins even when it comes after a prefix match: with entries "FT4", "FT8",
        // "FT" and text "ft", "FT4" is noted at 0 but "FT" at 2 is selected. Empty text matches
        // every entry as a prefix, so entry 0 is selected.
        if (CMyStringArray::CompareNoCase(strEntry, strText) == 0) {
            pBox->SetSelection(static_cast<int>(i));
            return;
        }
        if (nPrefix < 0 && StartsWithNoCase(strEntry, strText)) nPrefix = static_cast<int>(i);
    }
    if (nPrefix >= 0) pBox->SetSelection(nPrefix);
}

void SetLabelIfChanged(wxStaticText* p, const std::string& str)
{
    // The label is set only when it differs, so calls from idle and change handlers do not keep
    // resetting an unchanged label.
    if (p->GetLabel().utf8_string() != str) p->SetLabel(wxString::FromUTF8(str));
}

wxButton* MakeButton(wxWindow* pParent, int nId, const char* pszLabel)
{
    // wxBU_EXACTFIT keeps a "..." button only as wide as its label.
    return new wxButton(pParent, nId, wxString::FromUTF8(pszLabel), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
}

// The row of the default button and "Cancel", right-aligned.
wxStdDialogButtonSizer* MakeOkCancel(wxDialog* pDlg, const char* pszOK, wxButton** ppOK)
{
    // Realize places OK and Cancel in the platform's order. ppOK may be null when the caller needs
    // no pointer to OK.
    auto* pLine = new wxStdDialogButtonSizer;
    auto* pOK = new wxButton(pDlg, wxID_OK, wxString::FromUTF8(pszOK));
    pOK->SetDefault();
    pLine->AddButton(pOK);
    pLine->AddButton(new wxButton(pDlg, wxID_CANCEL, "Cancel"));
    pLine->Realize();
    if (ppOK) *ppOK = pOK;
    return pLine;
}

} // namespace

// Shows the picker modally with nCode preselected. On cancel it returns false and leaves nCode and
// strName untouched.
bool ChooseDXSpotCountry(wxWindow* pParent, int& nCode, std::string& strName)
{
    CDXSpotCountryDlg dlg(pParent, nCode);
    if (dlg.ShowModal() != wxID_OK) return false;
    nCode = dlg.m_nCode;
    strName = dlg.m_strName;
    return true;
}

// ---------------------------------------------------------------------------
// "DX Spot Country"

CDXSpotCountryDlg::CDXSpotCountryDlg(wxWindow* pParent, int nCode)
    : CMyDialog(pParent, 421, "DX Spot Country", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_nCode(nCode)
{
    // The busy cursor stays up while the entity table loads and the list is built.
    wxBusyCursor wait;
    LoadDXCCEntities();
    const std::vector<unsigned>& anCodes = GetDXCCEntityCodes();
    const std::vector<std::string>& astrNames = GetDXCCEntityNames();
    // Sorted by name; an entity without a name shows its code.
    std::vector<std::pair<std::string, int>> aEntries;
    // The loop stops at the shorter of the two vectors, so lists of unequal length are never read
    // past their end.
    for (std::size_t i = 0; i < anCodes.size() && i < astrNames.size(); ++i)
        aEntries.emplace_back(astrNames[i].empty() ? std::to_string(anCodes[i]) : astrNames[i],
                              static_cast<int>(anCodes[i]));
    // The stable sort keeps load order among names that are equal ignoring case.
    std::stable_sort(aEntries.begin(), aEntries.end(),
                     [](const auto& a, const auto& b) { return CMyStringArray::LessNoCase(a.first, b.first); });
    wxArrayString astrShown;
    for (const auto& [strName, nEntry] : aEntries) {
        astrShown.Add(wxString::FromUTF8(strName));
        // m_anCodes runs parallel to the list box: row i shows the entity whose code is
        // m_anCodes[i]. OnOK depends on this.
        m_anCodes.push_back(nEntry);
    }
    m_pList = new wxListBox(this, IDC_LIST, wxDefaultPosition, wxSize(320, 360), astrShown, wxLB_SINGLE);
    m_pOK = new wxButton(this, wxID_OK, "OK");
    m_pOK->SetDefault();
    auto* pMain = new wxBoxSizer(wxVERTICAL);
    pMain->Add(m_pList, 1, wxALL | wxEXPAND, 10);
    auto* pFoot = new wxBoxSizer(wxHORIZONTAL);
    pFoot->Add(new wxStaticText(this, IDC_TEXT, "This is the ADIF & DXCC country list."), 1, wxALIGN_CENTER_VERTICAL);
    pFoot->Add(m_pOK, 0, wxLEFT, 10);
    pMain->Add(pFoot, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);
    SetSizerAndFit(pMain);

    // Code 0 means no preselection, even if some entity has code 0.
    const auto it = std::find(m_anCodes.begin(), m_anCodes.end(), nCode);
    if (nCode != 0 && it != m_anCodes.end()) {
        m_pList->SetSelection(static_cast<int>(it - m_anCodes.begin()));
        m_pList->EnsureVisible(static_cast<int>(it - m_anCodes.begin()));
    }
    Bind(wxEVT_BUTTON, &CDXSpotCountryDlg::OnOK, this, wxID_OK);
    Bind(
        wxEVT_LISTBOX_DCLICK,
        [this](wxCommandEvent&) {
            // The double click posts an OK button event rather than calling OnOK, so the click
            // finishes first and then runs the same handler as the button.
            wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
            wxPostEvent(this, ok);
        },
        IDC_LIST);
    // List selection changes are not bound, so idle time keeps OK's enabled state in step with the
    // selection.
    Bind(wxEVT_IDLE, [this](wxIdleEvent& e) {
        UpdateState();
        e.Skip();
    });
    UpdateState();
}

void CDXSpotCountryDlg::UpdateState()
{
    m_pOK->Enable(m_pList->GetSelection() != wxNOT_FOUND);
}

void CDXSpotCountryDlg::OnOK(wxCommandEvent&)
{
    const int nSel = m_pList->GetSelection();
    // Returns when nothing is selected, for example Enter on the default button while OK is shown
    // but disabled, or when the row has no code.
    if (nSel == wxNOT_FOUND || nSel >= static_cast<int>(m_anCodes.size())) return;
    m_nCode = m_anCodes[static_cast<std::size_t>(nSel)];
    // The name is looked up again by code rather than taken from the list text.
    m_strName = GetDXCCEntityName(m_nCode);
    CloseWith(this, wxID_OK);
}

// ---------------------------------------------------------------------------
// "DX Spot Definition"

CDXSpotDefnDlg::CDXSpotDefnDlg(wxWindow* pParent, const CDXSpotDefinition& defn, bool bBandFixed)
    : CMyDialog(pParent, 420, "DX Spot Definition"), m_defn(defn)
{
    // A definition that opens with an empty band is band-locked: only "All" is offered, the band
    // check is forced off and OnBand ignores events.
    m_bBandLocked = defn.m_strBand.empty();
    LoadDXCCEntities();

    // Three columns: check box, control, and the extra "..." button or a spacer, so every row
    // fills all three cells.
    auto* pGrid = new wxFlexGridSizer(3, 6, 8);
    pGrid->AddGrowableCol(1);
    auto addRow = [&](wxCheckBox* pCheck, wxWindow* pControl, wxWindow* pExtra) {
        pGrid->Add(pCheck, 0, wxALIGN_CENTER_VERTICAL);
        pGrid->Add(pControl, 1, wxEXPAND);
        if (pExtra)
            pGrid->Add(pExtra, 0, wxALIGN_CENTER_VERTICAL);
        else
            pGrid->AddSpacer(0);
    };
    // A heading also fills three cells so the rows after it stay aligned.
    auto heading = [&](const char* pszText) {
        auto* p = new wxStaticText(this, wxID_ANY, pszText);
        p->SetFont(p->GetFont().Bold());
        pGrid->Add(p, 0, wxTOP, 6);
        pGrid->AddSpacer(0);
        pGrid->AddSpacer(0);
    };
    // These edits are plain text controls; upper-casing is done in the text handlers, not by a
    // control style.
    auto upperEdit = [&](int nId, long nStyle = 0) {
        return new wxTextCtrl(this, nId, "", wxDefaultPosition, wxSize(220, -1), nStyle);
    };

    m_pBandCheck = new wxCheckBox(this, IDC_BAND_CHECK, "Band");
    m_pBand = new CMyComboBox(this, IDC_BAND, wxDefaultPosition, wxSize(220, -1), wxCB_READONLY);
    addRow(m_pBandCheck, m_pBand, nullptr);
    m_pModeCheck = new wxCheckBox(this, IDC_MODE_CHECK, "Mode");
    m_pMode = new CMyComboBox(this, IDC_MODE, wxDefaultPosition, wxSize(220, -1), wxCB_DROPDOWN);
    addRow(m_pModeCheck, m_pMode, nullptr);

    heading("Receiver:");
    m_pRxCallCheck = new wxCheckBox(this, IDC_RX_CALL_CHECK, "Call:");
    m_pRxCall = upperEdit(IDC_RX_CALL);
    addRow(m_pRxCallCheck, m_pRxCall, nullptr);
    m_pRxSquareCheck = new wxCheckBox(this, IDC_RX_SQUARE_CHECK, "Square:");
    m_pRxSquare = upperEdit(IDC_RX_SQUARE);
    addRow(m_pRxSquareCheck, m_pRxSquare, nullptr);
    m_pRxCountryCheck = new wxCheckBox(this, IDC_RX_COUNTRY_CHECK, "Country:");
    // Country edits are read-only; their text comes only from the picker through OnCountry.
    m_pRxCountry = upperEdit(IDC_RX_COUNTRY, wxTE_READONLY);
    addRow(m_pRxCountryCheck, m_pRxCountry, MakeButton(this, IDC_RX_COUNTRY_BUTTON, "..."));

    heading("Sender:");
    m_pTxCallCheck = new wxCheckBox(this, IDC_TX_CALL_CHECK, "Call:");
    m_pTxCall = upperEdit(IDC_TX_CALL);
    addRow(m_pTxCallCheck, m_pTxCall, nullptr);
    m_pTxSquareCheck = new wxCheckBox(this, IDC_TX_SQUARE_CHECK, "Square:");
    m_pTxSquare = upperEdit(IDC_TX_SQUARE);
    addRow(m_pTxSquareCheck, m_pTxSquare, nullptr);
    m_pTxCountryCheck = new wxCheckBox(this, IDC_TX_COUNTRY_CHECK, "Country:");
    m_pTxCountry = upperEdit(IDC_TX_COUNTRY, wxTE_READONLY);
    addRow(m_pTxCountryCheck, m_pTxCountry, MakeButton(this, IDC_TX_COUNTRY_BUTTON, "..."));

    m_pVerdict = new wxStaticText(this, IDC_VERDICT, "", wxDefaultPosition, wxSize(440, -1), wxST_NO_AUTORESIZE);
    auto* pButtons = MakeOkCancel(this, kSave, &m_pOK);
    auto* pMain = new wxBoxSizer(wxVERTICAL);
    pMain->Add(pGrid, 0, wxALL | wxEXPAND, 10);
    pMain->Add(m_pVerdict, 0, wxLEFT | wxRIGHT | wxEXPAND, 10);
    pMain->Add(pButtons, 0, wxALL | wxALIGN_RIGHT, 10);
    SetSizerAndFit(pMain);

    // Opening: the lists, the selected band and mode taken back.
    m_bUpdating = true;
    if (m_bBandLocked) {
        // Band-locked: "All" is the only band entry.
        m_pBand->AddString("All", 0);
        m_defn.m_bBand = false;
    } else {
        m_pBand->AddStrings(BuildBandList());
    }
    m_pMode->AddStrings(BuildModeList());
    SelectEntry(m_pBand, m_defn.m_strBand);
    SelectEntry(m_pMode, m_defn.m_strMode);
    if (!m_bBandLocked) m_defn.m_strBand = m_pBand->GetStringSelection().utf8_string();
    m_defn.m_strMode = m_pMode->GetStringSelection().utf8_string();

    m_pBandCheck->SetValue(m_defn.m_bBand);
    m_pModeCheck->SetValue(m_defn.m_bMode);
    m_pRxCallCheck->SetValue(m_defn.m_bRxCall);
    m_pRxSquareCheck->SetValue(m_defn.m_bRxSquare);
    m_pRxCountryCheck->SetValue(m_defn.m_bRxCountry);
    m_pTxCallCheck->SetValue(m_defn.m_bTxCall);
    m_pTxSquareCheck->SetValue(m_defn.m_bTxSquare);
    m_pTxCountryCheck->SetValue(m_defn.m_bTxCountry);
    m_pRxCall->ChangeValue(wxString::FromUTF8(m_defn.m_strRxCall));
    m_pRxSquare->ChangeValue(wxString::FromUTF8(m_defn.m_strRxSquare));
    m_pTxCall->ChangeValue(wxString::FromUTF8(m_defn.m_strTxCall));
    m_pTxSquare->ChangeValue(wxString::FromUTF8(m_defn.m_strTxSquare));
    // A country stored by code gets its name refreshed from the entity table; code 0 keeps the
    // stored text.
    if (m_defn.m_nRxCountry != 0) m_defn.m_strRxCountry = GetDXCCEntityName(m_defn.m_nRxCountry);
    if (m_defn.m_nTxCountry != 0) m_defn.m_strTxCountry = GetDXCCEntityName(m_defn.m_nTxCountry);
    m_pRxCountry->ChangeValue(wxString::FromUTF8(m_defn.m_strRxCountry));
    m_pTxCountry->ChangeValue(wxString::FromUTF8(m_defn.m_strTxCountry));
    // With bBandFixed the full band list is shown but cannot be changed, while a locked band also
    // shows only "All".
    if (m_bBandLocked || bBandFixed) {
        m_pBandCheck->Disable();
        m_pBand->Disable();
    }
    // Every handler returns at once while m_bUpdating is set. The handlers are bound only after
    // this point anyway.
    m_bUpdating = false;

    // All eight check boxes go to OnCheck, which reads them all back.
    for (int nId : {IDC_BAND_CHECK, IDC_MODE_CHECK, IDC_RX_CALL_CHECK, IDC_RX_SQUARE_CHECK, IDC_RX_COUNTRY_CHECK,
                    IDC_TX_CALL_CHECK, IDC_TX_SQUARE_CHECK, IDC_TX_COUNTRY_CHECK})
        Bind(
            wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnCheck(); }, nId);
    Bind(
        wxEVT_COMBOBOX, [this](wxCommandEvent&) { OnBand(); }, IDC_BAND);
    Bind(
        wxEVT_COMBOBOX, [this](wxCommandEvent&) { OnMode(); }, IDC_MODE);
    // Mode is bound to both a list pick (COMBOBOX) and typing (TEXT), because the drop-down also
    // accepts free text.
    Bind(
        wxEVT_TEXT, [this](wxCommandEvent&) { OnMode(); }, IDC_MODE);
    Bind(
        wxEVT_TEXT,
        [this](wxCommandEvent&) { OnCall(m_pRxCall, m_pRxCallCheck, m_defn.m_strRxCall, m_defn.m_bRxCall); },
        IDC_RX_CALL);
    Bind(
        wxEVT_TEXT,
        [this](wxCommandEvent&) { OnCall(m_pTxCall, m_pTxCallCheck, m_defn.m_strTxCall, m_defn.m_bTxCall); },
        IDC_TX_CALL);
    Bind(
        wxEVT_TEXT,
        [this](wxCommandEvent&) { OnSquare(m_pRxSquare, m_pRxSquareCheck, m_defn.m_strRxSquare, m_defn.m_bRxSquare); },
        IDC_RX_SQUARE);
    Bind(
        wxEVT_TEXT,
        [this](wxCommandEvent&) { OnSquare(m_pTxSquare, m_pTxSquareCheck, m_defn.m_strTxSquare, m_defn.m_bTxSquare); },
        IDC_TX_SQUARE);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnCountry(true); }, IDC_RX_COUNTRY_BUTTON);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnCountry(false); }, IDC_TX_COUNTRY_BUTTON);
    Bind(wxEVT_BUTTON, &CDXSpotDefnDlg::OnOK, this, wxID_OK);
    // Sets the first verdict and OK state from the loaded definition.
    UpdateState();
}

void CDXSpotDefnDlg::UpdateState()
{
    // Validate fills m_bInvalid and m_strError. The verdict names the band, shown as "All bands"
    // when the band is empty or "All".
    m_defn.Validate();
    std::string strVerdict = kValid;
    if (m_defn.m_bInvalid) {
        const std::string strBand =
            (m_defn.m_strBand.empty() || m_defn.m_strBand == "All") ? std::string("All bands") : m_defn.m_strBand;
        strVerdict = kWarning + strBand + ": " + m_defn.m_strError;
    }
    SetLabelIfChanged(m_pVerdict, strVerdict);
    // OK stays disabled while the definition is invalid. OnOK checks the state again itself.
    m_pOK->Enable(!m_defn.m_bInvalid);
}

void CDXSpotDefnDlg::OnCheck()
{
    // All eight flags are read rather than only the one that changed, so the model always matches
    // the boxes.
    m_defn.m_bBand = m_pBandCheck->GetValue();
    m_defn.m_bMode = m_pModeCheck->GetValue();
    m_defn.m_bRxCall = m_pRxCallCheck->GetValue();
    m_defn.m_bRxSquare = m_pRxSquareCheck->GetValue();
    m_defn.m_bRxCountry = m_pRxCountryCheck->GetValue();
    m_defn.m_bTxCall = m_pTxCallCheck->GetValue();
    m_defn.m_bTxSquare = m_pTxSquareCheck->GetValue();
    m_defn.m_bTxCountry = m_pTxCountryCheck->GetValue();
    UpdateState();
}

void CDXSpotDefnDlg::OnBand()
{
    // When a band is picked from the list, its check box is turned on.
    if (m_bUpdating || m_bBandLocked) return;
    m_defn.m_strBand = m_pBand->GetStringSelection().utf8_string();
    m_defn.m_bBand = true;
    m_pBandCheck->SetValue(true);
    UpdateState();
}

void CDXSpotDefnDlg::OnMode()
{
    if (m_bUpdating) return;
    // The entry is upper case as it is typed.
    const wxString strValue = m_pMode->GetValue();
    // The caret is saved and restored around the rewrite, and m_bUpdating stops the rewrite from
    // re-entering this handler.
    if (strValue != strValue.Upper()) {
        const long nCaret = m_pMode->GetInsertionPoint();
        m_bUpdating = true;
        m_pMode->ChangeValue(strValue.Upper());
        m_pMode->SetInsertionPoint(nCaret);
        m_bUpdating = false;
    }
    const std::string strMode = Trim(strValue.Upper().utf8_string());
    // Text that is blank after trimming leaves the previous mode and its check unchanged: clearing
    // the field keeps "FT8" in the model.
    if (strMode.empty()) return;
    m_defn.m_strMode = strMode;
    m_defn.m_bMode = true;
    m_pModeCheck->SetValue(true);
    UpdateState();
}

void CDXSpotDefnDlg::OnCall(wxTextCtrl* pEdit, wxCheckBox* pCheck, std::string& strCall, bool& bFlag)
{
    if (m_bUpdating) return;
    std::string str = Text(pEdit);
    // When FilterCallsign returns true, the filtered text replaces the edit, a bell sounds and
    // m_nBeeps counts it. Otherwise the edit is rewritten only if the text differs.
    if (FilterCallsign(str)) {
        ReplaceText(pEdit, str);
        ++m_nBeeps;
        wxBell();
    } else if (str != Text(pEdit)) {
        ReplaceText(pEdit, str); // only the case changed
    }
    // Any edit turns the check on, even one that leaves the call empty; Validate then decides.
    strCall = str;
    bFlag = true;
    pCheck->SetValue(true);
    UpdateState();
}

void CDXSpotDefnDlg::OnSquare(wxTextCtrl* pEdit, wxCheckBox* pCheck, std::string& strSquare, bool& bFlag)
{
    if (m_bUpdating) return;
    // The square is only upper-cased here. Its locator syntax is checked in OnOK with
    // IsValidLocator.
    strSquare = UpperCaseEdit(pEdit);
    bFlag = true;
    pCheck->SetValue(true);
    UpdateState();
}

void CDXSpotDefnDlg::OnCountry(bool bReceiver)
{
    // The current code preselects the picker. Cancelling leaves the model and the controls
    // unchanged.
    int nCode = bReceiver ? m_defn.m_nRxCountry : m_defn.m_nTxCountry;
    std::string strName;
    if (!m_fnChooseCountry(this, nCode, strName)) return;
    if (bReceiver) {
        m_defn.m_nRxCountry = nCode;
        m_defn.m_strRxCountry = strName;
        m_defn.m_bRxCountry = true;
        m_pRxCountry->ChangeValue(wxString::FromUTF8(strName));
        m_pRxCountryCheck->SetValue(true);
    } else {
        m_defn.m_nTxCountry = nCode;
        m_defn.m_strTxCountry = strName;
        m_defn.m_bTxCountry = true;
        m_pTxCountry->ChangeValue(wxString::FromUTF8(strName));
        m_pTxCountryCheck->SetValue(true);
    }
    UpdateState();
}

void CDXSpotDefnDlg::OnOK(wxCommandEvent&)
{
    // State is refreshed first so OK's enabled flag reflects the latest controls, for example when
    // Enter triggers the default button.
    UpdateState();
    if (!m_pOK->IsEnabled()) return;
    // A locator is checked only while its box is ticked, so a bad square that is not ticked does
    // not block saving.
    if (m_pRxSquareCheck->GetValue() && !IsValidLocator(Text(m_pRxSquare))) {
        wxMessageBox("The receiver locator is invalid.", "Locator", wxOK | wxICON_ERROR, this);
        return;
    }
    if (m_pTxSquareCheck->GetValue() && !IsValidLocator(Text(m_pTxSquare))) {
        wxMessageBox("The sender locator is invalid.", "Locator", wxOK | wxICON_ERROR, this);
        return;
    }
    CloseWith(this, wxID_OK);
}

// ---------------------------------------------------------------------------
// "DX Spots, Default Settings"

CDXSpotDefaultsDlg::CDXSpotDefaultsDlg(wxWindow* pParent, const std::string& strHomeLocator,
                                       const std::filesystem::path& pathDefaults)
    : CMyDialog(pParent, 398, "DX Spots, Default Settings"), m_path(pathDefaults)
{
    wxBusyCursor wait;
    // Init seeds the defaults from the home locator, and then LoadDXSpotDefaults reads the saved
    // file into the same object.
    m_defaults.Init(strHomeLocator);
    LoadDXSpotDefaults(m_defaults, m_path);
    LoadDXCCEntities();
    // All five country names are refreshed from their codes.
    for (int i = 0; i < 5; ++i)
        m_defaults.astrCountry[i] = GetDXCCEntityName(m_defaults.anCountry[i]);

    auto* pIntro = new wxStaticText(this, 1007,
                                    "Enter values for the (\xE2\x98\x85) locator and (\xE2\x98\x85) country; other "
                                    "entries are optional. Locator and country values are used when creating the "
                                    "default definitions. ");
    pIntro->Wrap(460);
    // Five columns: a check box or star marker, the locator edit, a check box or marker, the
    // country edit, and a "..." button. Row 0 is required and has no check boxes, so
    // m_apSquareCheck[0] and m_apCountryCheck[0] stay null and handlers test them before use.
    auto* pGrid = new wxFlexGridSizer(5, 6, 8);
    pGrid->AddGrowableCol(3);
    // The header row leaves the check and button columns empty.
    pGrid->AddSpacer(0);
    pGrid->Add(new wxStaticText(this, wxID_ANY, "Locator"));
    pGrid->AddSpacer(0);
    pGrid->Add(new wxStaticText(this, wxID_ANY, "Country"));
    pGrid->AddSpacer(0);
    for (int i = 0; i < 5; ++i) {
        if (i == 0) {
            pGrid->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8("(\xE2\x98\x85)")), 0,
                       wxALIGN_CENTER_VERTICAL);
        } else {
            m_apSquareCheck[i] = new wxCheckBox(this, kSquareChecks[i], "");
            pGrid->Add(m_apSquareCheck[i], 0, wxALIGN_CENTER_VERTICAL);
        }
        m_apSquare[i] = new wxTextCtrl(this, kSquareEdits[i], wxString::FromUTF8(m_defaults.astrSquare[i]),
                                       wxDefaultPosition, wxSize(90, -1));
        pGrid->Add(m_apSquare[i], 0, wxALIGN_CENTER_VERTICAL);
        if (i == 0) {
            pGrid->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8("(\xE2\x98\x85)")), 0,
                       wxALIGN_CENTER_VERTICAL);
        } else {
            m_apCountryCheck[i] = new wxCheckBox(this, kCountryChecks[i], "");
            pGrid->Add(m_apCountryCheck[i], 0, wxALIGN_CENTER_VERTICAL);
        }
        m_apCountry[i] = new wxTextCtrl(this, kCountryEdits[i], wxString::FromUTF8(m_defaults.astrCountry[i]),
                                        wxDefaultPosition, wxSize(260, -1), wxTE_READONLY);
        pGrid->Add(m_apCountry[i], 1, wxEXPAND);
        pGrid->Add(MakeButton(this, kCountryButtons[i], "..."), 0);
        // Only rows 1–4 have check boxes to restore.
        if (i > 0) {
            m_apSquareCheck[i]->SetValue(m_defaults.abSquare[i]);
            m_apCountryCheck[i]->SetValue(m_defaults.abCountry[i]);
        }
    }
    m_pVerdict = new wxStaticText(this, IDC_VERDICT, "", wxDefaultPosition, wxSize(460, -1), wxST_NO_AUTORESIZE);
    auto* pButtons = MakeOkCancel(this, "OK", &m_pOK);
    auto* pMain = new wxBoxSizer(wxVERTICAL);
    pMain->Add(pIntro, 0, wxALL, 10);
    pMain->Add(pGrid, 0, wxLEFT | wxRIGHT | wxEXPAND, 10);
    pMain->Add(m_pVerdict, 0, wxALL | wxEXPAND, 10);
    pMain->Add(pButtons, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxALIGN_RIGHT, 10);
    SetSizerAndFit(pMain);

    for (int i = 0; i < 5; ++i) {
        Bind(
            wxEVT_TEXT,
            [this, i](wxCommandEvent&) {
                // Text events before the end of construction are ignored.
                if (!m_bInitialised) return;
                // UpperCaseEdit rewrites with ChangeValue, which raises no further text event.
                UpperCaseEdit(m_apSquare[i]);
                // Typing in an optional row ticks its locator box.
                if (m_apSquareCheck[i]) m_apSquareCheck[i]->SetValue(true);
                UpdateState();
            },
            kSquareEdits[i]);
        Bind(
            wxEVT_BUTTON, [this, i](wxCommandEvent&) { OnCountry(i); }, kCountryButtons[i]);
        if (i > 0) {
            Bind(
                wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateState(); }, kSquareChecks[i]);
            Bind(
                wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateState(); }, kCountryChecks[i]);
        }
    }
    Bind(wxEVT_BUTTON, &CDXSpotDefaultsDlg::OnOK, this, wxID_OK);
    // Idle time re-runs the check so the verdict and OK follow every control.
    Bind(wxEVT_IDLE, [this](wxIdleEvent& e) {
        UpdateState();
        e.Skip();
    });
    m_bInitialised = true;
    UpdateState();
}

// Copies the trimmed locators and the check states into m_defaults. Countries are not read here,
// since they change only through OnCountry.
void CDXSpotDefaultsDlg::TakeControls()
{
    for (int i = 0; i < 5; ++i) {
        m_defaults.astrSquare[i] = Trim(Text(m_apSquare[i]));
        if (i > 0) {
            m_defaults.abSquare[i] = m_apSquareCheck[i]->GetValue();
            m_defaults.abCountry[i] = m_apCountryCheck[i]->GetValue();
        }
    }
}

// Check returns an empty string when the defaults are valid, otherwise the message shown after the
// warning sign.
void CDXSpotDefaultsDlg::UpdateState()
{
    if (!m_bInitialised) return;
    TakeControls();
    const std::string strError = m_defaults.Check();
    SetLabelIfChanged(m_pVerdict, strError.empty() ? std::string(kValid) : kWarning + strError);
    m_pOK->Enable(strError.empty());
}

void CDXSpotDefaultsDlg::OnCountry(int i)
{
    int nCode = m_defaults.anCountry[i];
    std::string strName;
    if (!m_fnChooseCountry(this, nCode, strName)) return;
    m_defaults.anCountry[i] = nCode;
    m_defaults.astrCountry[i] = strName;
    m_apCountry[i]->ChangeValue(wxString::FromUTF8(strName));
    if (m_apCountryCheck[i]) m_apCountryCheck[i]->SetValue(true);
    UpdateState();
}

void CDXSpotDefaultsDlg::OnOK(wxCommandEvent&)
{
    UpdateState();
    if (!m_pOK->IsEnabled()) return;
    // The caller reads m_aSquares and m_anCodes after ShowModal returns; the manager passes them
    // to GenerateDefinitions. The file is saved before the dialog closes.
    m_aSquares = m_defaults.GetSquares();
    m_anCodes = m_defaults.GetCodes();
    SaveDXSpotDefaults(m_defaults, m_path);
    CloseWith(this, wxID_OK);
}

// ---------------------------------------------------------------------------
// "DX Spot Manager"

std::string DXSpotManagerStatusText(bool bConnected, std::int64_t nMs)
{
    // Negative ages are clamped to 0. 12345 ms is shown as "12.345s".
    nMs = std::max<std::int64_t>(nMs, 0);
    return Format("Status:    %s\nLast spot: %d.%03ds", bConnected ? "Connected" : "Not connected",
                  static_cast<int>(nMs / 1000), static_cast<int>(nMs % 1000));
}

std::string DXSpotManagerCountsText(std::int64_t nAllTime, std::int64_t nSession)
{
    CMyString strAll, strSession;
    strAll.FormatThousands(static_cast<std::uint32_t>(nAllTime));
    strSession.FormatThousands(static_cast<std::uint32_t>(nSession));
    return "Spots received on this computer: all time " + strAll + ", current session " + strSession;
}

CDXSpotManager::CDXSpotManager(wxWindow* pParent, const std::string& strClient,
                               const std::filesystem::path& pathFavourites)
    : CMyDialog(pParent, 422, "DX Spot Manager", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_path(pathFavourites), m_timer(this, TIMER_STATUS)
{
    // Default hooks open the real dialogs. They are members so other code can replace them.
    m_fnEditDefinition = [this](CDXSpotDefinition& defn) {
        CDXSpotDefnDlg dlg(this, defn, false);
        if (dlg.ShowModal() != wxID_OK) return false;
        defn = dlg.GetDefinition();
        return true;
    };
    m_fnDefaults = [this](CStringArray& aTopics) {
        // The topics generated from the chosen defaults replace the whole list in OnDefaults.
        CDXSpotDefaultsDlg dlg(this, wxGetApp().m_options.m_home.strLocator);
        if (dlg.ShowModal() != wxID_OK) return false;
        aTopics = GenerateDefinitions(dlg.m_aSquares, dlg.m_anCodes);
        return true;
    };
    m_fnAsk = [this](const std::string& strText, const std::string& strCaption) {
        // wxNO_DEFAULT makes No the default answer, so pressing Enter declines.
        return wxMessageBox(wxString::FromUTF8(strText), wxString::FromUTF8(strCaption),
                            wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, this) == wxYES;
    };

    // Top: client and counts on the left, the status on the right.
    auto* pTop = new wxBoxSizer(wxHORIZONTAL);
    auto* pLeft = new wxFlexGridSizer(2, 4, 8);
    pLeft->AddGrowableCol(1);
    pLeft->Add(new wxStaticText(this, wxID_ANY, "Client:"), 0, wxALIGN_CENTER_VERTICAL);
    m_pClient = new wxTextCtrl(this, IDC_CLIENT, wxString::FromUTF8(strClient), wxDefaultPosition, wxSize(380, -1),
                               wxTE_READONLY);
    pLeft->Add(m_pClient, 1, wxEXPAND);
    pLeft->Add(new wxStaticText(this, wxID_ANY, "Status:"), 0, wxALIGN_CENTER_VERTICAL);
    m_pCounts = new wxStaticText(this, IDC_COUNTS, "");
    pLeft->Add(m_pCounts, 1, wxALIGN_CENTER_VERTICAL);
    auto* pLinks = new wxBoxSizer(wxHORIZONTAL);
    pLinks->Add(new wxHyperlinkCtrl(this, IDC_VIEW_TEXT, "View as text", ""), 0, wxRIGHT, 16);
    pLinks->Add(new wxHyperlinkCtrl(this, IDC_SERVICE, kServiceHost, ""), 0);
    pLeft->AddSpacer(0);
    pLeft->Add(pLinks, 0);
    pTop->Add(pLeft, 1, wxEXPAND);
    m_pStatus = new wxStaticText(this, IDC_STATUS, "", wxDefaultPosition, wxSize(260, -1), wxST_NO_AUTORESIZE);
    m_pStatus->SetFont(CTerravaneApp::CreateMonospaceFont(10));
    pTop->Add(m_pStatus, 0, wxLEFT | wxEXPAND, 16);

    auto* pButtons = new wxBoxSizer(wxHORIZONTAL);
    pButtons->Add(new wxButton(this, IDC_DEFAULTS, wxString::FromUTF8("\xE2\x98\x85 Defaults \xE2\x98\x85")), 0,
                  wxRIGHT, 12);
    for (auto [nId, pszLabel] : {std::pair{IDC_ADD, "Add"},
                                 {IDC_COPY, "Copy"},
                                 {IDC_EDIT, "Edit"},
                                 {IDC_DELETE, "Delete"},
                                 {IDC_SORT, "Sort"}})
        pButtons->Add(new wxButton(this, nId, pszLabel), 0, wxRIGHT, 4);

    m_pList = new CFlickerFreeListCtrl(this, IDC_LIST, wxDefaultPosition, wxSize(900, 360));
    m_pList->m_nBandRows = 2;
    m_pList->SetFont(CTerravaneApp::CreateMonospaceFont(10));
    const char* const apszColumns[] = {"Band",     "Mode",   "TX: Call", "Square", "Country",
                                       "RX: Call", "Square", "Country",  "Topic",  ""};
    // Ten columns; the last is blank and takes the remaining width through SizeLastColumn.
    for (int i = 0; i < 10; ++i)
        m_pList->InsertColumn(i, apszColumns[i]);

    auto* pOkLine = MakeOkCancel(this, kSave, nullptr);

    auto* pMain = new wxBoxSizer(wxVERTICAL);
    pMain->Add(pTop, 0, wxALL | wxEXPAND, 10);
    pMain->Add(pButtons, 0, wxLEFT | wxRIGHT, 10);
    pMain->Add(m_pList, 1, wxALL | wxEXPAND, 10);
    pMain->Add(pOkLine, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxALIGN_RIGHT, 10);
    SetSizerAndFit(pMain);
    // The fitted size becomes the minimum, unless Fit produced 100 pixels or less in either
    // direction.
    if (GetSize().x > 100 && GetSize().y > 100) SetMinSize(GetSize());

    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnDefaults(); }, IDC_DEFAULTS);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(); }, IDC_ADD);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnCopy(); }, IDC_COPY);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnEdit(); }, IDC_EDIT);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); }, IDC_DELETE);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnSort(); }, IDC_SORT);
    Bind(wxEVT_BUTTON, &CDXSpotManager::OnSave, this, wxID_OK);
    Bind(wxEVT_BUTTON, &CDXSpotManager::OnCancel, this, wxID_CANCEL);
    // The close box goes through OnCancel so that unsaved changes prompt. The handler neither
    // skips the event nor destroys the window, so declining keeps the dialog open.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) {
        wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
        OnCancel(cancel);
    });
    // A double click edits, after the click has been handled.
    Bind(
        wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { CallAfter([this] { OnEdit(); }); }, IDC_LIST);
    Bind(
        wxEVT_HYPERLINK, [this](wxHyperlinkEvent&) { OnViewText(); }, IDC_VIEW_TEXT);
    Bind(
        wxEVT_HYPERLINK,
        [this](wxHyperlinkEvent&) {
            if (m_fnAsk("DX spots are received through a relay of the PSK Reporter MQTT service.\n\n"
                        "Open the web page of the service?",
                        kServiceHost))
                ShellExecuteWithErrorBox(this, kServicePage, "Open File", "open");
        },
        IDC_SERVICE);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        // SizeLastColumn is deferred so it sees the list's client size after the sizer has laid it
        // out.
        CallAfter([this] { SizeLastColumn(); });
    });
    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { UpdateStatus(); }, TIMER_STATUS);
    Bind(wxEVT_IDLE, [this](wxIdleEvent& e) {
        UpdateState();
        e.Skip();
    });

    LoadDXSpotDefinitions(m_aTopics, m_path);
    // m_aLoaded keeps the topics as loaded, so OnCancel can tell whether anything changed.
    m_aLoaded = m_aTopics;
    Fill();
    UpdateStatus();
    UpdateState();
    // The status is refreshed every 250 ms.
    m_timer.Start(250);
}

CDXSpotManager::~CDXSpotManager()
{
    // The timer is stopped so no tick reaches a window being destroyed.
    m_timer.Stop();
}

int CDXSpotManager::TopicOfRow(int nRow) const
{
    // Gives -1 for any row out of range, including the -1 GetFirstSelected returns when nothing is
    // selected.
    if (nRow < 0 || nRow >= m_pList->GetItemCount()) return -1;
    return static_cast<int>(m_pList->GetItemData(nRow));
}

// nShow is a topic index to scroll into view; a negative value scrolls nowhere.
void CDXSpotManager::Fill(int nShow)
{
    m_pList->SetRedraw(false);
    m_pList->DeleteAllItems();
    LoadDXCCEntities();
    // Empty fields and unknown or zero country codes are shown as "+".
    auto orPlus = [](const std::string& str) { return str.empty() ? std::string("+") : str; };
    auto country = [](int nCode) {
        const std::string str = nCode != 0 ? GetDXCCEntityName(nCode) : std::string();
        return str.empty() ? std::string("+") : str;
    };
    int nShowRow = -1;
    for (std::size_t i = 0; i < m_aTopics.size(); ++i) {
        CDXSpotDefinition d;
        if (!d.SetTopic(m_aTopics[i])) continue; // no row; the rows carry their topic's index
        // Rows and topics can differ: if topic 0 fails to parse, topic 3 appears at row 2, so the
        // row to show is taken from the row count at that moment.
        if (static_cast<int>(i) == nShow) nShowRow = m_pList->GetItemCount();
        m_pList->AddRow({orPlus(d.m_strBand), orPlus(d.m_strMode), orPlus(d.m_strTxCall), orPlus(d.m_strTxSquare),
                         country(d.m_nTxCountry), orPlus(d.m_strRxCall), orPlus(d.m_strRxSquare),
                         country(d.m_nRxCountry), m_aTopics[i], ""},
                        static_cast<std::intptr_t>(i));
    }
    m_pList->AutoSizeColumns();
    SizeLastColumn();
    if (nShowRow >= 0) m_pList->EnsureItemVisible(nShowRow);
    m_pList->SetRedraw(true);
}

void CDXSpotManager::SizeLastColumn()
{
    if (!m_pList || m_pList->GetColumnCount() < 1) return;
    const int nLast = m_pList->GetColumnCount() - 1;
    int nOthers = 0;
    for (int i = 0; i < nLast; ++i)
        nOthers += m_pList->GetColumnWidth(i);
    // With a client width of 900 and the other columns summing to 820, the last column gets 80; it
    // never goes below 10.
    const int nWidth = m_pList->GetClientSize().x - nOthers;
    m_pList->SetColumnWidth(nLast, std::max(nWidth, 10));
}

void CDXSpotManager::UpdateState()
{
    // Runs at idle time. Copy and Edit need exactly one row selected, Delete needs at least one,
    // and Sort needs two or more rows.
    const int nSelected = m_pList->GetSelectedItemCount();
    FindWindow(IDC_COPY)->Enable(nSelected == 1);
    FindWindow(IDC_EDIT)->Enable(nSelected == 1);
    FindWindow(IDC_DELETE)->Enable(nSelected > 0);
    FindWindow(IDC_SORT)->Enable(m_pList->GetItemCount() > 1);
}

void CDXSpotManager::UpdateStatus()
{
    std::int64_t nMs = 0;
    if (g_bDXSpotsConnected) {
        // g_timeLastSpot is read under g_csLastSpot because the spot worker writes it. It holds
        // seconds since the epoch as a double, and 0 means no spot yet.
        std::lock_guard lock(g_csLastSpot);
        if (g_timeLastSpot > 0) {
            const double dNow = static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                        std::chrono::system_clock::now().time_since_epoch())
                                                        .count()) /
                                1000.0;
            // Now 1000.5 s and last spot 998.25 s give 2250 ms, shown as "2.250s". When
            // disconnected the age stays 0.
            nMs = static_cast<std::int64_t>((dNow - g_timeLastSpot) * 1000.0);
        }
    }
    const std::string strStatus = DXSpotManagerStatusText(g_bDXSpotsConnected, nMs);
    // Labels are set only when their text changes, so ticks with no news do not touch the
    // controls.
    if (strStatus != m_strStatus) {
        m_strStatus = strStatus;
        m_pStatus->SetLabel(wxString::FromUTF8(strStatus));
    }
    // The all-time count adds g_nDXSpotsPending to g_nDXSpotsTotal.
    const std::string strCounts = DXSpotManagerCountsText(g_nDXSpotsTotal + g_nDXSpotsPending, g_nDXSpotsSession);
    if (strCounts != m_strCounts) {
        m_strCounts = strCounts;
        m_pCounts->SetLabel(wxString::FromUTF8(strCounts));
    }
}

void CDXSpotManager::OnDefaults()
{
    CStringArray aTopics;
    // The generated topics replace the whole list. m_aLoaded is untouched, so Cancel can still
    // drop them.
    if (!m_fnDefaults(aTopics)) return;
    m_aTopics = std::move(aTopics);
    Fill();
}

void CDXSpotManager::OnAdd()
{
    // m_defnWork holds the last definition accepted by Add or Copy, so the next Add starts from
    // it.
    CDXSpotDefinition defn = m_defnWork;
    if (!m_fnEditDefinition(defn)) return;
    m_defnWork = defn;
    m_aTopics.push_back(defn.GetTopic());
    // The new topic is last, and Fill scrolls to it.
    Fill(static_cast<int>(m_aTopics.size()) - 1);
}

void CDXSpotManager::OnCopy()
{
    if (m_pList->GetSelectedItemCount() != 1) return;
    const int nTopic = TopicOfRow(m_pList->GetFirstSelected());
    if (nTopic < 0 || nTopic >= static_cast<int>(m_aTopics.size())) return;
    // The selected topic becomes the working definition, and the accepted copy is inserted just
    // after its source.
    m_defnWork.SetTopic(m_aTopics[static_cast<std::size_t>(nTopic)]);
    CDXSpotDefinition defn = m_defnWork;
    if (!m_fnEditDefinition(defn)) return;
    m_defnWork = defn;
    m_aTopics.insert(m_aTopics.begin() + nTopic + 1, defn.GetTopic());
    Fill(nTopic + 1);
}

void CDXSpotManager::OnEdit()
{
    if (m_pList->GetSelectedItemCount() != 1) return;
    const int nTopic = TopicOfRow(m_pList->GetFirstSelected());
    if (nTopic < 0 || nTopic >= static_cast<int>(m_aTopics.size())) return;
    // Edit starts from the selected topic alone, not from m_defnWork, which it leaves unchanged.
    CDXSpotDefinition defn;
    defn.SetTopic(m_aTopics[static_cast<std::size_t>(nTopic)]);
    if (!m_fnEditDefinition(defn)) return;
    m_aTopics[static_cast<std::size_t>(nTopic)] = defn.GetTopic();
    Fill(nTopic);
}

void CDXSpotManager::OnDelete()
{
    const std::vector<int> anRows = m_pList->GetSelectedItems();
    if (anRows.empty() || !m_fnAsk("Really delete the selected definitions?", "Delete")) return;
    // Exactly the chosen topics go, by the index each row carries.
    std::vector<int> anTopics;
    for (int nRow : anRows)
        if (const int n = TopicOfRow(nRow); n >= 0 && n < static_cast<int>(m_aTopics.size())) anTopics.push_back(n);
    // Indices are erased from highest to lowest so each erase leaves the ones still to go in
    // place: for topics 2 and 5, 5 goes first. unique drops repeats.
    std::sort(anTopics.rbegin(), anTopics.rend());
    anTopics.erase(std::unique(anTopics.begin(), anTopics.end()), anTopics.end());
    for (int n : anTopics)
        m_aTopics.erase(m_aTopics.begin() + n);
    Fill();
}

void CDXSpotManager::OnSort()
{
    wxBusyCursor wait;
    // The topic at the top visible row is remembered by its text. After sorting, the first equal
    // string is scrolled into view.
    const int nTop = TopicOfRow(static_cast<int>(m_pList->GetTopItem()));
    const std::string strTop = nTop >= 0 ? m_aTopics[static_cast<std::size_t>(nTop)] : std::string();
    m_aTopics = SortDXSpotDefinitions(m_aTopics);
    const auto it = std::find(m_aTopics.begin(), m_aTopics.end(), strTop);
    Fill(it == m_aTopics.end() ? -1 : static_cast<int>(it - m_aTopics.begin()));
}

void CDXSpotManager::OnViewText()
{
    // The list is written to a fixed file name in the temp folder.
    m_pList->ExportToFile((CAppFolders::GetTempFolder() / "DX Spot Definitions.txt").string());
}

void CDXSpotManager::OnSave(wxCommandEvent&)
{
    // Saves the topics as they stand, without comparing them to m_aLoaded.
    SaveDXSpotDefinitions(m_aTopics, m_path);
    m_timer.Stop();
    CloseWith(this, wxID_OK);
}

void CDXSpotManager::OnCancel(wxCommandEvent&)
{
    // Asks only when the topics differ from those loaded. The comparison is element by element in
    // order, so a Sort alone counts as a change.
    if (m_aTopics != m_aLoaded && !m_fnAsk("If you quit, all changes will be lost.\n\nReally quit?", "Quit")) return;
    m_timer.Stop();
    CloseWith(this, wxID_CANCEL);
}
