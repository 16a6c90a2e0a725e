/*
 * Builds the Stations Layout dialog and pushes every control change straight into the
 * application's options. Each handler ends in OnChange, which marks the dialog changed and runs
 * Apply. Apply runs Commit, which copies the controls into m_stations, counts the change and saves
 * the layout, and then posts nMsgStations to the view. m_bRefill records that a check box changed
 * since the last Apply; Apply sends it as the lParam and then clears it. The constructor takes a
 * snapshot of the layout file into m_saved before any control exists, and the Cancel restore
 * writes that snapshot back and reloads the options from it.
 */
#include "shell/StationsLayoutDlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/hyperlink.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include "core/AppearancePresets.h"
#include "core/MessageTarget.h"
#include "core/RegisteredMessages.h"
#include "core/gui/ColourButton.h"
#include "core/gui/MyControls.h"
#include "core/gui/OptionSlider.h"
#include "shell/HLSEditorDlg.h"

namespace {

// The colours that both Default links put back, and that each colour button offers as its default.
constexpr COLORREF kDefaultText = 0xFFFFFF;
constexpr COLORREF kDefaultBack = 0x3F0F29;

} // namespace

CStationsConfigurationDlg::CStationsConfigurationDlg(wxWindow* pParent, COptions& options, IMessageTarget* pView)
    : CLivePreviewDlg(pParent, wxID_ANY, "Stations Layout"), m_options(options), m_pView(pView)
{
    // A change still waiting for the deferred save is written first, so the
    // state Cancel restores is the one the user sees now.
    m_options.Save(m_options.m_nLayout);
    // The snapshot is read back from the file rather than copied from m_options, so it holds only
    // what the layout file stores.
    m_saved.Load(m_options.m_nLayout);
    SetRestoreWhenUnchanged(true);

    auto* pTop = new wxBoxSizer(wxVERTICAL);
    // Each check box sits at a left margin of 6 plus nIndent, so the overlay's sub-options (indent
    // 24) land 30 pixels in, level with the font-size row added below with a margin of 30.
    auto check = [&](int nId, const char* psz, bool bValue, int nIndent) {
        auto* p = new wxCheckBox(this, nId, psz);
        p->SetValue(bValue);
        pTop->Add(p, 0, wxLEFT | wxTOP, 6 + nIndent);
        return p;
    };
    const auto& st = m_options.m_stations;
    m_pShow = check(IDC_SHOW, "Show stations", st.bEnable, 4);
    m_pOverlay = check(IDC_OVERLAY, "Overlay on map", st.overlay.bEnable, 4);
    m_pBearing = check(IDC_BEARING, "Bearing from home", st.overlay.bBearing, 24);
    m_pDistance = check(IDC_DISTANCE, "Distance from home", st.overlay.bDistance, 24);
    m_pSunrise = check(IDC_SUNRISE, "Sunrise, sunset", st.overlay.bSunrise, 24);
    m_pTime = check(IDC_TIME, "Time", st.overlay.bTime, 24);
    auto* pFontRow = new wxBoxSizer(wxHORIZONTAL);
    pFontRow->Add(new wxStaticText(this, wxID_ANY, "Font size:"), 0, wxALIGN_CENTRE_VERTICAL | wxRIGHT, 6);
    // The option name given here is the same one Commit passes to OptionSliderValue when it reads
    // the slider back, so the two strings must stay equal.
    m_pFontSize =
        NewOptionSlider(this, IDC_FONT_SIZE, "m_stations.overlay.nFontSize", st.overlay.nFontSize, wxSize(160, -1));
    pFontRow->Add(m_pFontSize, 0);
    m_pFontSizeText = new wxStaticText(this, IDC_FONT_SIZE_TEXT, "");
    pFontRow->Add(m_pFontSizeText, 0, wxALIGN_CENTRE_VERTICAL | wxLEFT, 6);
    pTop->Add(pFontRow, 0, wxLEFT | wxTOP, 30);
    pTop->Add(new wxStaticLine(this), 0, wxEXPAND | wxALL, 8);
    m_pTiles = check(IDC_TILES, "Show on LHS, RHS", st.side.bEnable, 4);

    // Four cells per row: a label, a colour button, slider or combo box, then an HLS button or
    // value text, then a spacer or a Default link; each of the four rows below adds exactly four.
    auto* pGrid = new wxFlexGridSizer(4, 6, 6);
    m_pTextColour = new CMyColourButton(this, IDC_TEXT_COLOUR, st.side.colText, wxSize(60, -1));
    m_pBackColour = new CMyColourButton(this, IDC_BACK_COLOUR, st.side.colBack, wxSize(60, -1));
    // Both buttons get the same web-safe palette, and a colour picked on either goes through
    // OnChange like any other control.
    for (auto [p, crDefault] : {std::pair{m_pTextColour, kDefaultText}, std::pair{m_pBackColour, kDefaultBack}}) {
        const auto& palette = GetWebSafeColours();
        p->SetPalette(std::vector<COLORREF>(palette.begin(), palette.end()), "Web safe colours", kWebSafeColumns);
        p->SetDefaultColour(crDefault);
        p->SetChangeHandler([this](COLORREF) { OnChange(); });
    }
    auto* pEditText = new wxButton(this, IDC_EDIT_TEXT, "HLS", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    auto* pEditBack = new wxButton(this, IDC_EDIT_BACK, "HLS", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    pGrid->Add(new wxStaticText(this, wxID_ANY, "Text:"), 0, wxALIGN_CENTRE_VERTICAL);
    pGrid->Add(m_pTextColour);
    pGrid->Add(pEditText);
    pGrid->AddSpacer(1);
    pGrid->Add(new wxStaticText(this, wxID_ANY, "Background:"), 0, wxALIGN_CENTRE_VERTICAL);
    pGrid->Add(m_pBackColour);
    pGrid->Add(pEditBack);
    auto* pColoursDefault = new wxHyperlinkCtrl(this, IDC_COLOURS_DEFAULT, "Default", "");
    pGrid->Add(pColoursDefault, 0, wxALIGN_CENTRE_VERTICAL);
    pGrid->Add(new wxStaticText(this, wxID_ANY, "Width:"), 0, wxALIGN_CENTRE_VERTICAL);
    m_pWidth = NewOptionSlider(this, IDC_WIDTH, "m_stations.side.nWidth", st.side.nWidth, wxSize(160, -1));
    pGrid->Add(m_pWidth);
    m_pWidthText = new wxStaticText(this, IDC_WIDTH_TEXT, "");
    pGrid->Add(m_pWidthText, 0, wxALIGN_CENTRE_VERTICAL);
    pGrid->AddSpacer(1);
    pGrid->Add(new wxStaticText(this, wxID_ANY, "Footer:"), 0, wxALIGN_CENTRE_VERTICAL);
    m_pFooter = new CMyComboBox(this, IDC_FOOTER);
    // The item data is the stored footer value, and Commit reads it back with 0 as the fallback.
    m_pFooter->AddString("- None -", 0);
    m_pFooter->AddString("Sunrise, Sunset", 1);
    m_pFooter->SelectByItemData(st.side.nFooter);
    pGrid->Add(m_pFooter);
    pGrid->AddSpacer(1);
    auto* pAllDefault = new wxHyperlinkCtrl(this, IDC_ALL_DEFAULT, "Default", "");
    pGrid->Add(pAllDefault, 0, wxALIGN_CENTRE_VERTICAL);
    pTop->Add(pGrid, 0, wxALL, 10);
    pTop->Add(new wxStaticText(
                  this, wxID_ANY,
                  wxString::FromUTF8("\xE2\x9A\xA0\xEF\xB8\x8F A station is only shown if a timezone is defined")),
              0, wxLEFT | wxRIGHT, 10);
    auto* pButtons = new wxBoxSizer(wxHORIZONTAL);
    pButtons->AddStretchSpacer();
    auto* pSave = new wxButton(this, wxID_OK, wxString::FromUTF8("\xF0\x9F\x92\xBE  Save"));
    pSave->SetDefault();
    pSave->Disable();
    pButtons->Add(pSave);
    auto* pCancel = new wxButton(this, wxID_CANCEL, "Cancel");
    pCancel->Hide(); // Cancel is the Escape key or the close box
    pButtons->Add(pCancel);
    pTop->Add(pButtons, 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(pTop);
    // The two value labels are created empty, and this fills them from the sliders' starting
    // values.
    ShowValues();

    // Only the check boxes go through OnCheck, because only they set m_bRefill, which tells the
    // view that the set of shown stations may differ.
    for (wxCheckBox* p : {m_pShow, m_pOverlay, m_pBearing, m_pDistance, m_pSunrise, m_pTime, m_pTiles})
        p->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnCheck(); });
    for (wxSlider* p : {m_pFontSize, m_pWidth})
        p->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) {
            ShowValues();
            OnChange();
        });
    m_pFooter->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { OnChange(); });
    pColoursDefault->Bind(wxEVT_HYPERLINK, [this](wxHyperlinkEvent&) { OnColoursDefault(); });
    pAllDefault->Bind(wxEVT_HYPERLINK, [this](wxHyperlinkEvent&) { OnAllDefault(); });
    pEditText->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EditColour(m_pTextColour, "Text"); });
    pEditBack->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EditColour(m_pBackColour, "Background"); });
    // Save calls Commit directly instead of OnChange, so it saves once more but posts nothing to
    // the view.
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            Commit();
            EndDialog(wxID_OK);
        },
        wxID_OK);
    OnCancelRestore([this] {
        // The layout file as the dialog found it, and every saved option from
        // it; what is not saved (layout number, full-screen mirror) stays.
        m_saved.Save(m_options.m_nLayout);
        // A fresh COptions read from the restored file replaces m_options as a whole; the change
        // counter is set one past the current one so that it still moves forward.
        COptions loaded;
        loaded.Load(m_options.m_nLayout);
        loaded.m_nLayout = m_options.m_nLayout;
        loaded.m_bFullScreen = m_options.m_bFullScreen;
        loaded.m_nChanges = m_options.m_nChanges + 1;
        m_options = loaded;
    });
}

void CStationsConfigurationDlg::ShowValues()
{
    // Font size is shown as a bare number and width as a percentage; for example, a width of 8
    // shows as "8%".
    m_pFontSizeText->SetLabel(wxString::Format("%d", m_pFontSize->GetValue()));
    m_pWidthText->SetLabel(wxString::Format("%d%%", m_pWidth->GetValue()));
}

// Every control is read each time, so a change to any one of them rewrites all the stations
// options and saves the whole layout.
void CStationsConfigurationDlg::Commit()
{
    auto& st = m_options.m_stations;
    st.bEnable = m_pShow->GetValue();
    st.overlay.bEnable = m_pOverlay->GetValue();
    st.overlay.bBearing = m_pBearing->GetValue();
    st.overlay.bDistance = m_pDistance->GetValue();
    st.overlay.bSunrise = m_pSunrise->GetValue();
    st.overlay.bTime = m_pTime->GetValue();
    st.overlay.nFontSize = OptionSliderValue(*m_pFontSize, "m_stations.overlay.nFontSize");
    st.side.bEnable = m_pTiles->GetValue();
    st.side.colText = m_pTextColour->GetColour();
    st.side.colBack = m_pBackColour->GetColour();
    st.side.nWidth = OptionSliderValue(*m_pWidth, "m_stations.side.nWidth");
    st.side.nFooter = m_pFooter->GetSelectedItemData(0);
    ++m_options.m_nChanges;
    m_options.Save(m_options.m_nLayout);
}

void CStationsConfigurationDlg::Apply()
{
    Commit();
    // lParam is 1 only when a check box changed since the last Apply; for example, ticking Time
    // and then moving the width slider posts 1 and then 0.
    if (m_pView)
        m_pView->PostMessage(CPostedMessage{tvmsg::CMainFrame::nMsgStations, 0, m_bRefill ? 1 : 0, {}, {}, {}});
    // The flag is cleared after every Apply, even when there is no view to tell.
    m_bRefill = false;
}

void CStationsConfigurationDlg::OnCheck()
{
    m_bRefill = true;
    OnChange();
}

void CStationsConfigurationDlg::OnChange()
{
    SetChanged();
    Apply();
}

void CStationsConfigurationDlg::OnColoursDefault()
{
    m_pTextColour->SetColour(kDefaultText);
    m_pBackColour->SetColour(kDefaultBack);
    OnChange();
}

void CStationsConfigurationDlg::OnAllDefault()
{
    m_pTextColour->SetColour(kDefaultText);
    m_pBackColour->SetColour(kDefaultBack);
    // Besides the colours, All Default sets the footer to sunrise and sunset and the width to 8;
    // the check boxes and the font size keep their values.
    m_pFooter->SelectByItemData(1);
    m_pWidth->SetValue(8);
    // ShowValues is called directly so that the width label follows the value just set in code.
    ShowValues();
    OnChange();
}

// Called live by the HLS editor. It applies and saves only when the colour differs from the
// button's, but it marks the dialog changed either way.
void CStationsConfigurationDlg::OnEditorColour(CMyColourButton* pButton, COLORREF crColour)
{
    if (crColour != pButton->GetColour()) {
        pButton->SetColour(crColour);
        Apply();
    }
    SetChanged();
}

void CStationsConfigurationDlg::EditColour(CMyColourButton* pButton, const char* pszTitle)
{
    // Kept so that a cancelled editor can undo the live updates OnEditorColour has already
    // applied.
    const COLORREF crBefore = pButton->GetColour();
    CHLSEditorDlg editor(this, crBefore, pszTitle,
                         [this, pButton](COLORREF crColour) { OnEditorColour(pButton, crColour); });
    if (editor.ShowModal() != wxID_OK) {
        // Applied again because the editor's intermediate colours may already have been saved and
        // shown.
        pButton->SetColour(crBefore);
        Apply();
    }
}

void CStationsConfigurationDlg::PreviewRestored()
{
    // After the restore, the view gets a full refresh rather than nMsgStations, because m_options
    // has been replaced as a whole.
    if (m_pView) m_pView->PostMessage(CPostedMessage{tvmsg::TerravaneApp::nMsgRefresh, 0, 0, {}, {}, {}});
}
