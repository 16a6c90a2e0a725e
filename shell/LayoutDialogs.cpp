/*
 * Builds two dialogs over a COptions. The layout dialog fills five text boxes from the five title
 * strings and copies them back only in OnSave, its OK handler. The logo dialog writes each control
 * into the options as soon as it changes and asks the map to recalc. The file name waits on a
 * one-shot timer, and every way out (Browse, close, Cancel) takes up a waiting name first. Changes
 * go through SetModified, then RequestRecalc when a map was given.
 */
#include "shell/LayoutDialogs.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include <algorithm>

#include "core/Options.h"
#include "core/gui/ChildWindows.h"
#include "core/gui/MyControls.h"
#include "core/gui/OptionSlider.h"
#include "mapwnd/gui/TerravaneWndGui.h"

namespace {

// Pointers into the options, in title order 1..5, so one index reaches both the box and its string
// when loading and when saving.
std::array<std::string*, 5> Titles(COptions& options)
{
    return {&options.m_layout.strTitle1, &options.m_layout.strTitle2, &options.m_layout.strTitle3,
            &options.m_layout.strTitle4, &options.m_layout.strTitle5};
}

} // namespace

// ---------------------------------------------------------------------------
// Layout titles

CLayoutConfigurationDlg::CLayoutConfigurationDlg(wxWindow* pParent, COptions& options)
    : CMyDialog(pParent, wxID_ANY, "Layout Configuration"), m_options(options)
{
    // Row order of the boxes; the ids do not ascend, so each row takes its id from this array
    // rather than from the id values.
    static constexpr int anIds[5] = {IDC_TITLE_1, IDC_TITLE_2, IDC_TITLE_3, IDC_TITLE_4, IDC_TITLE_5};
    auto* pTop = new wxBoxSizer(wxVERTICAL);
    pTop->Add(new wxStaticText(this, wxID_ANY,
                               "Layouts are fully independent of each other except for satellite "
                               "definitions."),
              0, wxALL, 10);
    auto* pBox = new wxStaticBoxSizer(wxVERTICAL, this, "Layout titles");
    auto* pGrid = new wxFlexGridSizer(2, 6, 8);
    pGrid->AddGrowableCol(1);
    const auto apTitles = Titles(options);
    for (size_t i = 0; i < 5; ++i) {
        // The label shows 1..5 while the index runs 0..4.
        pGrid->Add(new wxStaticText(pBox->GetStaticBox(), wxID_ANY, wxString::Format("%d", static_cast<int>(i + 1))), 0,
                   wxALIGN_CENTER_VERTICAL);
        m_apTitles[i] = new wxTextCtrl(pBox->GetStaticBox(), anIds[i], wxString::FromUTF8(*apTitles[i]),
                                       wxDefaultPosition, wxSize(FromDIP(260), -1));
        m_apTitles[i]->SetHint("<Enter Title>");
        pGrid->Add(m_apTitles[i], 1, wxEXPAND);
    }
    pBox->Add(pGrid, 1, wxEXPAND | wxALL, 6);
    pTop->Add(pBox, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);
    auto* pButtons = new wxStdDialogButtonSizer;
    auto* pSave = new wxButton(this, wxID_OK, wxString::FromUTF8("\xF0\x9F\x92\xBE  Save"));
    pSave->SetDefault();
    pButtons->AddButton(pSave);
    pButtons->AddButton(new wxButton(this, wxID_CANCEL, "Cancel"));
    pButtons->Realize();
    pTop->Add(pButtons, 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(pTop);
    // Handles the OK button's event without Skip, so OnSave alone decides how the dialog ends.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnSave(); }, wxID_OK);
}

void CLayoutConfigurationDlg::OnSave()
{
    const auto apTitles = Titles(m_options);
    for (size_t i = 0; i < 5; ++i)
        *apTitles[i] = m_apTitles[i]->GetValue().utf8_string();
    m_options.SetModified();
    // When modal, the dialog ends here; shown modeless, only the return code is set and the dialog
    // stays open.
    if (IsModal())
        EndModal(wxID_OK);
    else
        SetReturnCode(wxID_OK);
}

// ---------------------------------------------------------------------------
// Logo

CLogoConfigurationDlg::CLogoConfigurationDlg(wxWindow* pParent, COptions& options, IMapWindow* pMap)
    : CMyDialog(pParent, wxID_ANY, "Logo Configuration"), m_timerFile(this), m_options(options), m_pMap(pMap)
{
    static const char* const apszPositions[6] = {"Top left",     "Top right", "Bottom left",
                                                 "Bottom right", "Centre",    "Centre (lower)"};
    auto* pTop = new wxBoxSizer(wxVERTICAL);
    auto* pGrid = new wxFlexGridSizer(2, 8, 8);
    pGrid->AddGrowableCol(1);

    pGrid->AddSpacer(0);
    m_pEnable = new wxCheckBox(this, IDC_ENABLE, "Enable");
    m_pEnable->SetValue(options.m_logo.bEnable);
    pGrid->Add(m_pEnable);

    pGrid->Add(new wxStaticText(this, wxID_ANY, "Filename:"), 0, wxALIGN_CENTER_VERTICAL);
    auto* pFileRow = new wxBoxSizer(wxHORIZONTAL);
    m_pFilename = new wxTextCtrl(this, IDC_FILENAME, wxString::FromUTF8(options.m_logo.strFilename), wxDefaultPosition,
                                 wxSize(FromDIP(320), -1));
    pFileRow->Add(m_pFilename, 1, wxRIGHT, 4);
    pFileRow->Add(new wxButton(this, IDC_BROWSE, "...", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT));
    pGrid->Add(pFileRow, 1, wxEXPAND);

    pGrid->Add(new wxStaticText(this, wxID_ANY, "Position:"), 0, wxALIGN_CENTER_VERTICAL);
    auto* pPositions = new wxGridSizer(2, 3, 4, 4);
    for (size_t i = 0; i < 6; ++i) {
        m_apPositions[i] = new wxToggleButton(this, kPositionIds[i], apszPositions[i]);
        // Only the button for the stored position starts pressed; an nPosition outside 0..5 leaves
        // all six released.
        m_apPositions[i]->SetValue(static_cast<int>(i) == options.m_logo.nPosition);
        pPositions->Add(m_apPositions[i], 0, wxEXPAND);
        Bind(
            wxEVT_TOGGLEBUTTON, [this, i](wxCommandEvent&) { OnPosition(static_cast<int>(i)); }, kPositionIds[i]);
    }
    pGrid->Add(pPositions, 1, wxEXPAND);

    pGrid->Add(new wxStaticText(this, wxID_ANY, "Scaling:"), 0, wxALIGN_CENTER_VERTICAL);
    m_pScaling = NewOptionSlider(this, IDC_SCALING, "m_logo.nScaling", options.m_logo.nScaling);
    pGrid->Add(m_pScaling, 1, wxEXPAND);
    pGrid->Add(new wxStaticText(this, wxID_ANY, "Opacity:"), 0, wxALIGN_CENTER_VERTICAL);
    m_pOpacity = NewOptionSlider(this, IDC_OPACITY, "m_logo.nOpacity", options.m_logo.nOpacity);
    pGrid->Add(m_pOpacity, 1, wxEXPAND);

    pTop->Add(pGrid, 1, wxEXPAND | wxALL, 12);
    SetSizerAndFit(pTop);

    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnEnable(); }, IDC_ENABLE);
    // Bound to every slider; OnSlider tells them apart by id.
    Bind(wxEVT_SLIDER, [this](wxCommandEvent& e) { OnSlider(e.GetId()); });
    // Typing restarts the delay; the name is taken up when typing pauses.
    Bind(
        wxEVT_TEXT, [this](wxCommandEvent&) { m_timerFile.StartOnce(kFileDelayMs); }, IDC_FILENAME);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnFileNameChanged(); });
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            CMyFileDialogOpen dlg(this, "Logo", m_pFilename->GetValue().utf8_string(), "All files (*)|*");
            if (dlg.ShowModal() == wxID_OK) {
                // ChangeValue sends no text event, so the waiting timer is stopped and the name is
                // taken up at once.
                m_pFilename->ChangeValue(wxString::FromUTF8(dlg.m_strPath));
                m_timerFile.Stop();
                OnFileNameChanged();
            }
        },
        IDC_BROWSE);
    // Closing with a name still waiting takes it up first.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
        if (m_timerFile.IsRunning()) {
            m_timerFile.Stop();
            OnFileNameChanged();
        }
        // Skip lets the default close handling run after the flush.
        e.Skip();
    });
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent& e) {
            if (m_timerFile.IsRunning()) {
                m_timerFile.Stop();
                OnFileNameChanged();
            }
            // The same flush, then Skip lets the default Cancel handling run.
            e.Skip();
        },
        wxID_CANCEL);
}

void CLogoConfigurationDlg::Changed()
{
    m_options.SetModified();
    if (m_pMap) m_pMap->RequestRecalc();
}

void CLogoConfigurationDlg::OnEnable()
{
    m_options.m_logo.bEnable = m_pEnable->GetValue();
    Changed();
}

void CLogoConfigurationDlg::OnPosition(int nIndex)
{
    // Makes the six buttons act as a radio group: clicking a pressed toggle button releases it,
    // and this loop presses it again.
    for (size_t i = 0; i < m_apPositions.size(); ++i)
        m_apPositions[i]->SetValue(static_cast<int>(i) == nIndex);
    m_options.m_logo.nPosition = nIndex;
    Changed();
}

void CLogoConfigurationDlg::OnSlider(int nId)
{
    if (nId == IDC_OPACITY)
        m_options.m_logo.nOpacity = OptionSliderValue(*m_pOpacity, "m_logo.nOpacity");
    else if (nId == IDC_SCALING)
        m_options.m_logo.nScaling = OptionSliderValue(*m_pScaling, "m_logo.nScaling");
    else
        return;
    Changed();
}

void CLogoConfigurationDlg::OnFileNameChanged()
{
    const std::string strName = m_pFilename->GetValue().utf8_string();
    // An unchanged name stores nothing, reloads nothing and recalcs nothing, so a flush after
    // Browse has already applied the same name does nothing.
    if (strName == m_options.m_logo.strFilename) return;
    m_options.m_logo.strFilename = strName;
    m_options.SetModified();
    // Only a CTerravaneWndGui map reloads the logo; other map windows just recalc, and
    // m_nLogoLoads counts only real reloads.
    if (auto* pWnd = dynamic_cast<CTerravaneWndGui*>(m_pMap)) {
        pWnd->GetCore().LoadLogo();
        ++m_nLogoLoads;
    }
    if (m_pMap) m_pMap->RequestRecalc();
}
