/*
 * Builds and runs the Appearance dialog: preset buttons, three colour buttons with HLS editors, a
 * style box, a "Default" box and a transparency slider per panel, three size sliders, a default
 * transparency slider and the clock font menu. Style, Default, colour, preset, swap, slider and
 * HLS editor events all end in ApplyAppearance(true), which copies every control into the live
 * appearance record and calls Changed from the live-preview base. ApplyPreview is the override
 * that makes the map rebuild its brushes. Size sliders and the font menu write straight into the
 * options; Cancel undoes both through what the constructor registers with KeepOnCancel and
 * OnCancelRestore. Save writes the record for the current layout and ends the dialog.
 */
#include "shell/AppearanceDlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/app.h>
#include <wx/utils.h>

#include "core/AppFolders.h"
#include "core/FontFamilies.h"
#include "core/Options.h"
#include "core/gui/ChildWindows.h"
#include "core/gui/ColourButton.h"
#include "core/gui/MyControls.h"
#include "core/gui/OptionSlider.h"
#include "core/gui/ShellExecute.h"
#include "mapwnd/ClockPanel.h"
#include "platform/gfx/Text.h"
#include "shell/ClockFontDlg.h"
#include "shell/HLSEditorDlg.h"

namespace {

// The labels are indexed by panel number, in the same order as kStyleIds, kDefaultIds and
// kAlphaIds.
constexpr const char* kPanelLabels[kAppearancePanels] = {"Aurora:", "Clock:", "Moon status:", "Space WX:", "Sunrise:"};
// The options the size sliders set.
constexpr const char* kClockZoomKey = "m_standard.nClockZoom";
constexpr const char* kSpaceZoomKey = "m_space.nZoom";
constexpr const char* kSunriseZoomKey = "m_sunrise.nZoom";

// The button gets the web-safe palette and a default colour. As a wx child window it is owned by
// pParent, so the raw pointer is never deleted here.
CMyColourButton* MakeColourButton(wxWindow* pParent, int nId, COLORREF crColour, COLORREF crDefault)
{
    auto* p = new CMyColourButton(pParent, nId, crColour);
    const auto& ar = GetWebSafeColours();
    p->SetPalette({ar.begin(), ar.end()}, "Web safe colours", kWebSafeColumns);
    p->SetDefaultColour(crDefault);
    return p;
}

} // namespace

// Order matters. The cancel snapshot is taken before any control exists, the controls are built
// from the record and options, and the events are bound. ApplyAppearance(false) then sets the
// enable states, and Save is disabled.
CAppearanceDlg::CAppearanceDlg(wxWindow* pParent, COptions& options, CAppearanceSettings& appearance, SLinks links)
    : CLivePreviewDlg(pParent, wxID_ANY, "Appearance"), m_options(options), m_appearance(appearance),
      m_links(std::move(links))
{
    // Cancel: the record as last saved, and the seven options as they were.
    KeepOnCancel(options.m_standard.nClockZoom);
    KeepOnCancel(options.m_space.nZoom);
    KeepOnCancel(options.m_sunrise.nZoom);
    KeepOnCancel(options.m_clock.font.bBold);
    KeepOnCancel(options.m_clock.font.bMask);
    KeepOnCancel(options.m_clock.font.bDefault);
    KeepOnCancel(options.m_clock.font.strName);
    // On Cancel the appearance record is reloaded from the current layout's saved file, dropping
    // every colour, style and transparency change.
    OnCancelRestore([this] { m_appearance.Load(m_options.m_nLayout, m_options); });

    auto* pTop = new wxBoxSizer(wxVERTICAL);

    // Presets.
    auto* pPresets = new wxBoxSizer(wxHORIZONTAL);
    pPresets->Add(new wxStaticText(this, wxID_ANY, "Defaults:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    // One button per preset, labelled 1..8. The loop index is captured by value, so the third
    // button (id kPresetIds[2]) calls SelectPreset(2).
    for (size_t i = 0; i < kPresetIds.size(); ++i) {
        auto* pButton = new wxButton(this, kPresetIds[i], wxString::Format("%d", static_cast<int>(i + 1)),
                                     wxDefaultPosition, wxSize(FromDIP(32), -1), wxBU_EXACTFIT);
        pPresets->Add(pButton, 0, wxRIGHT, 2);
        Bind(
            wxEVT_BUTTON, [this, i](wxCommandEvent&) { SelectPreset(static_cast<int>(i)); }, kPresetIds[i]);
    }
    pTop->Add(pPresets, 0, wxALL, 8);

    auto* pColumns = new wxBoxSizer(wxHORIZONTAL);
    auto* pLeft = new wxBoxSizer(wxVERTICAL);

    // Clock.
    auto* pClockBox = new wxStaticBoxSizer(wxVERTICAL, this, "Clock");
    // Three columns (label, colour button, HLS button) with 4 pixels between rows and 6 between
    // columns.
    auto* pClockGrid = new wxFlexGridSizer(3, 4, 6);
    // The lambda stores the new colour button into the member through the pointer reference. Every
    // colour pick stores the record at once, and the HLS button opens the editor for that colour
    // by its edit id.
    auto addColour = [&](wxWindow* pBox, wxFlexGridSizer* pGrid, const char* pszLabel, CMyColourButton*& pButton,
                         int nId, COLORREF cr, COLORREF crDefault, int nEditId) {
        pGrid->Add(new wxStaticText(pBox, wxID_ANY, pszLabel), 0, wxALIGN_CENTER_VERTICAL);
        pButton = MakeColourButton(pBox, nId, cr, crDefault);
        pButton->SetChangeHandler([this](COLORREF) { ApplyAppearance(true); });
        pGrid->Add(pButton, 0, wxEXPAND);
        auto* pEdit = new CMyMFCButton(pBox, nEditId, "HLS", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
        pEdit->SetToolTip("Hue, lightness and saturation");
        pEdit->SetIconImage("apps/preferences-color", 16, 16);
        pGrid->Add(pEdit, 0);
        Bind(
            wxEVT_BUTTON, [this, nEditId](wxCommandEvent&) { OnEditColour(nEditId); }, nEditId);
    };
    addColour(pClockBox->GetStaticBox(), pClockGrid, "Face:", m_pClock, IDC_COLOUR_CLOCK, appearance.m_nColourClock,
              kDefaultClockColour, IDC_EDIT_CLOCK);
    pClockGrid->Add(new wxStaticText(pClockBox->GetStaticBox(), wxID_ANY, "Font:"), 0, wxALIGN_CENTER_VERTICAL);
    // "Consolas" is only a placeholder. ShowFontName replaces it at the end of the constructor.
    m_pFont =
        new wxButton(pClockBox->GetStaticBox(), IDC_FONT, "Consolas", wxDefaultPosition, wxSize(FromDIP(180), -1));
    pClockGrid->Add(m_pFont, 0, wxEXPAND);
    // The spacer fills the third column, so the font row lines up with the colour row above it.
    pClockGrid->AddSpacer(0);
    pClockBox->Add(pClockGrid, 0, wxALL, 4);
    pLeft->Add(pClockBox, 0, wxEXPAND | wxBOTTOM, 8);

    // Other windows.
    auto* pOtherBox = new wxStaticBoxSizer(wxVERTICAL, this, "Other Windows");
    auto* pOtherGrid = new wxFlexGridSizer(3, 4, 6);
    addColour(pOtherBox->GetStaticBox(), pOtherGrid, "Text:", m_pText, IDC_COLOUR_TEXT, appearance.m_nColourText,
              kDefaultTextColour, IDC_EDIT_TEXT);
    addColour(pOtherBox->GetStaticBox(), pOtherGrid, "Background:", m_pBack, IDC_COLOUR_BACK, appearance.m_nColourBack,
              kDefaultBackColour, IDC_EDIT_BACK);
    pOtherBox->Add(pOtherGrid, 0, wxALL, 4);
    pOtherBox->Add(new wxButton(pOtherBox->GetStaticBox(), IDC_SWAP, wxString::FromUTF8("\xE2\x86\x95 Swap")), 0, wxALL,
                   4);
    pLeft->Add(pOtherBox, 0, wxEXPAND);
    pColumns->Add(pLeft, 0, wxRIGHT, 8);

    // Styles and transparency, and the sizes.
    auto* pStyleBox = new wxStaticBoxSizer(wxVERTICAL, this, "Styles && Transparency");
    wxWindow* pStyleParent = pStyleBox->GetStaticBox();
    // Five columns: label, style box, Default box, transparency slider (the growable column 3) and
    // size slider. The first row is four spacers and a "Size" heading over the fifth column.
    auto* pStyleGrid = new wxFlexGridSizer(5, 4, 8);
    pStyleGrid->AddGrowableCol(3);
    pStyleGrid->AddSpacer(0);
    pStyleGrid->AddSpacer(0);
    pStyleGrid->AddSpacer(0);
    pStyleGrid->AddSpacer(0);
    pStyleGrid->Add(new wxStaticText(pStyleParent, wxID_ANY, "Size"), 0, wxALIGN_CENTER_HORIZONTAL);
    for (int nPanel = 0; nPanel < kAppearancePanels; ++nPanel) {
        const size_t i = static_cast<size_t>(nPanel);
        const CAppearanceLayer& layer = AppearancePanelLayer(appearance, nPanel);
        pStyleGrid->Add(new wxStaticText(pStyleParent, wxID_ANY, kPanelLabels[i]), 0, wxALIGN_CENTER_VERTICAL);
        m_apStyles[i] = new CMyComboBox(pStyleParent, kStyleIds[i], wxDefaultPosition, wxSize(FromDIP(120), -1));
        // A box lists only the styles its panel offers, each with the style value as item data.
        // SelectByItemData then shows the record's current style.
        for (int eStyle : AppearancePanelStyles(nPanel))
            m_apStyles[i]->AddString(AppearanceStyleName(eStyle), eStyle);
        m_apStyles[i]->SelectByItemData(layer.eStyle);
        pStyleGrid->Add(m_apStyles[i], 0, wxALIGN_CENTER_VERTICAL);
        m_apDefaults[i] = new wxCheckBox(pStyleParent, kDefaultIds[i], "Default");
        m_apDefaults[i]->SetValue(layer.bDefaultAlpha);
        // This copy of the box is what ApplyAppearance stores and what decides whether the slider
        // is enabled.
        m_abDefaultAlpha[i] = layer.bDefaultAlpha;
        pStyleGrid->Add(m_apDefaults[i], 0, wxALIGN_CENTER_VERTICAL);
        // A stored transparency outside 0..255 is clamped before the slider sees it. For example,
        // 300 shows as 255.
        m_apAlphas[i] = new wxSlider(pStyleParent, kAlphaIds[i], std::clamp(layer.nAlpha, 0, 255), 0, 255,
                                     wxDefaultPosition, wxSize(FromDIP(140), -1));
        pStyleGrid->Add(m_apAlphas[i], 1, wxEXPAND);
        auto sizeSlider = [&](int nId, const char* pszKey, int nValue) {
            return NewOptionSlider(pStyleParent, nId, pszKey, nValue, wxSize(FromDIP(100), -1));
        };
        wxSlider* pSize = nullptr;
        // Only the clock, space weather and sunrise panels have a size slider. Aurora and Moon
        // status get a spacer, so each row still fills five cells.
        if (nPanel == AppearancePanelClock)
            pSize = m_pSizeClock = sizeSlider(IDC_SIZE_CLOCK, kClockZoomKey, options.m_standard.nClockZoom);
        else if (nPanel == AppearancePanelSpaceWx)
            pSize = m_pSizeSpace = sizeSlider(IDC_SIZE_SPACE, kSpaceZoomKey, options.m_space.nZoom);
        else if (nPanel == AppearancePanelSunrise)
            pSize = m_pSizeSunrise = sizeSlider(IDC_SIZE_SUNRISE, kSunriseZoomKey, options.m_sunrise.nZoom);
        if (pSize)
            pStyleGrid->Add(pSize, 0, wxEXPAND);
        else
            pStyleGrid->AddSpacer(0);
        // Style and Default changes are bound per id. The transparency sliders need no binding
        // here because the catch-all slider binding below receives them.
        Bind(
            wxEVT_COMBOBOX, [this](wxCommandEvent&) { ApplyAppearance(true); }, kStyleIds[i]);
        Bind(
            wxEVT_CHECKBOX, [this](wxCommandEvent&) { ApplyAppearance(true); }, kDefaultIds[i]);
    }
    pStyleBox->Add(pStyleGrid, 0, wxEXPAND | wxALL, 4);
    auto* pAlphaRow = new wxBoxSizer(wxHORIZONTAL);
    pAlphaRow->Add(new wxStaticText(pStyleParent, wxID_ANY, "Default transparency:"), 0,
                   wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_pAlpha = new wxSlider(pStyleParent, IDC_ALPHA, std::clamp(appearance.m_nAlpha, 0, 255), 0, 255);
    pAlphaRow->Add(m_pAlpha, 1, wxEXPAND);
    pStyleBox->Add(pAlphaRow, 0, wxEXPAND | wxALL, 4);
    pColumns->Add(pStyleBox, 1, wxEXPAND);
    pTop->Add(pColumns, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);

    auto* pButtons = new wxBoxSizer(wxHORIZONTAL);
    pButtons->Add(new wxButton(this, IDC_HELP, "Help"), 0);
    pButtons->AddStretchSpacer();
    m_pSave = new wxButton(this, wxID_OK, wxString::FromUTF8("\xF0\x9F\x92\xBE  Save"));
    m_pSave->SetDefault();
    pButtons->Add(m_pSave, 0, wxRIGHT, 4);
    pButtons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0);
    pTop->Add(pButtons, 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(pTop);

    // This binding has no id, so every slider goes to OnSlider: the three size sliders, the five
    // transparency sliders and the default transparency slider.
    Bind(wxEVT_SLIDER, [this](wxCommandEvent& e) { OnSlider(e.GetId()); });
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnSwapColours(); }, IDC_SWAP);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnSave(); }, wxID_OK);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnHelp(); }, IDC_HELP);
    // The menu opens just below the button, at the button's height.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { m_pFont->PopupMenu(BuildFontMenu(), 0, m_pFont->GetSize().y); },
        IDC_FONT);
    // The id range 1000..1010 covers the segment fonts, Bold, Digital Mask and Select.
    Bind(
        wxEVT_MENU, [this](wxCommandEvent& e) { OnClockFontMenu(e.GetId()); }, ID_FONT_SEGMENT_FIRST, ID_FONT_SELECT);

    // Nothing is stored here, so opening the dialog does not count as a change. Save stays
    // disabled until the first real edit.
    ApplyAppearance(false);
    m_pSave->Disable();
    ShowFontName();
}

CAppearanceDlg::~CAppearanceDlg() = default;

// The first loop always runs: it re-reads each Default box and sets the enable states from the
// chosen style. The transparency slider is enabled only when IsOwnAlphaEditable allows it for that
// style and that box state. With bStore, every control is copied into the record.
void CAppearanceDlg::ApplyAppearance(bool bStore)
{
    for (size_t i = 0; i < m_apStyles.size(); ++i) {
        m_abDefaultAlpha[i] = m_apDefaults[i]->GetValue();
        const int eStyle = m_apStyles[i]->GetSelectedItemData(0);
        m_apDefaults[i]->Enable(IsDefaultAlphaEditable(eStyle));
        m_apAlphas[i]->Enable(IsOwnAlphaEditable(eStyle, m_abDefaultAlpha[i]));
    }
    if (!bStore) return;
    m_appearance.m_nAlpha = m_pAlpha->GetValue();
    m_appearance.m_nColourBack = m_pBack->GetColour();
    m_appearance.m_nColourClock = m_pClock->GetColour();
    m_appearance.m_nColourText = m_pText->GetColour();
    for (int nPanel = 0; nPanel < kAppearancePanels; ++nPanel) {
        const size_t i = static_cast<size_t>(nPanel);
        CAppearanceLayer& layer = AppearancePanelLayer(m_appearance, nPanel);
        layer.nAlpha = m_apAlphas[i]->GetValue();
        layer.bDefaultAlpha = m_abDefaultAlpha[i];
        layer.eStyle = m_apStyles[i]->GetSelectedItemData(0);
    }
    // Every control is read each time, not only the one that changed, so the record always matches
    // the whole dialog.
    Changed();
}

void CAppearanceDlg::ApplyPreview()
{
    // Without a map there is nothing to preview. The record still changes.
    if (m_links.pMap) {
        m_links.pMap->RequestResetBrushes();
        m_links.pMap->RequestRecalc();
    }
}

void CAppearanceDlg::PreviewRestored()
{
    // After Cancel has reloaded the record, the map is refreshed the same way so it shows the
    // saved look again.
    ApplyPreview();
}

void CAppearanceDlg::SelectPreset(int nPreset)
{
    const auto presets = GetAppearancePresets();
    // An index outside the preset list is ignored and leaves the dialog as it was.
    if (nPreset < 0 || nPreset >= static_cast<int>(presets.size())) return;
    const SAppearancePreset& p = presets[static_cast<size_t>(nPreset)];
    m_pText->SetColour(p.crText);
    m_pBack->SetColour(p.crBack);
    m_pClock->SetColour(p.crClock);
    for (int nPanel = 0; nPanel < kAppearancePanels; ++nPanel) {
        const size_t i = static_cast<size_t>(nPanel);
        // A box that does not offer the style keeps its selection.
        m_apStyles[i]->SelectByItemData(nPanel == AppearancePanelClock ? p.eClockStyle : p.eOtherStyle);
        m_apDefaults[i]->SetValue(p.bDefaultAlpha);
    }
    m_pAlpha->SetValue(p.nAlpha);
    // All of the preset's values reach the record in a single store.
    ApplyAppearance(true);
}

// The text and background colours trade places, and the record is stored once.
void CAppearanceDlg::OnSwapColours()
{
    const COLORREF crText = m_pText->GetColour();
    m_pText->SetColour(m_pBack->GetColour());
    m_pBack->SetColour(crText);
    ApplyAppearance(true);
}

void CAppearanceDlg::OnSlider(int nId)
{
    // A size slider's position is converted to the option value through its key. A transparency
    // slider's id matches none of these and is read in ApplyAppearance.
    if (nId == IDC_SIZE_CLOCK)
        m_options.m_standard.nClockZoom = OptionSliderValue(*m_pSizeClock, kClockZoomKey);
    else if (nId == IDC_SIZE_SPACE)
        m_options.m_space.nZoom = OptionSliderValue(*m_pSizeSpace, kSpaceZoomKey);
    else if (nId == IDC_SIZE_SUNRISE)
        m_options.m_sunrise.nZoom = OptionSliderValue(*m_pSizeSunrise, kSunriseZoomKey);
    ApplyAppearance(true);
}

void CAppearanceDlg::OnEditColour(int nEditId)
{
    // Background is the fallback, so IDC_EDIT_BACK and any other id edit the background button.
    const char* pszName = "Background";
    m_pEditing = m_pBack;
    if (nEditId == IDC_EDIT_CLOCK) {
        m_pEditing = m_pClock;
        pszName = "Clock Face";
    } else if (nEditId == IDC_EDIT_TEXT) {
        m_pEditing = m_pText;
        pszName = "Text";
    }
    // The colour is remembered so that any result other than OK can put it back.
    m_crBeforeEdit = m_pEditing->GetColour();
    // While the editor runs, each colour it sends arrives through OnMsgHLS and is applied live.
    CHLSEditorDlg editor(this, m_crBeforeEdit, pszName, [this](COLORREF cr) { OnMsgHLS(cr); });
    const int nResult = m_links.fnRunDialog ? m_links.fnRunDialog(editor) : editor.ShowModal();
    // Colours the editor posted arrive before the result is looked at.
    if (wxTheApp) wxTheApp->ProcessPendingEvents();
    // On any result but OK, the button gets its old colour back and the record is stored again,
    // which undoes the live changes.
    if (nResult != wxID_OK && m_pEditing) {
        m_pEditing->SetColour(m_crBeforeEdit);
        ApplyAppearance(true);
    }
    // Clearing the pointer makes any colour that arrives after the editor has closed do nothing.
    m_pEditing = nullptr;
}

void CAppearanceDlg::OnMsgHLS(COLORREF crColour)
{
    // A colour equal to the button's current one is dropped, so the record is not stored and
    // changed for nothing.
    if (!m_pEditing || crColour == m_pEditing->GetColour()) return;
    m_pEditing->SetColour(crColour);
    ApplyAppearance(true);
}

wxMenu* CAppearanceDlg::BuildFontMenu()
{
    // The menu is built only once and reused; the unique_ptr keeps it alive for the dialog's
    // lifetime. Segment font n gets the id ID_FONT_SEGMENT_FIRST + n, for example 1000, 1001 and
    // 1002 for three fonts. These ids stay apart from Bold (1008) only while there are at most
    // eight segment fonts.
    if (!m_pFontMenu) {
        m_pFontMenu = std::make_unique<wxMenu>();
        m_pFontMenu->Append(ID_FONT_SELECT, wxString::FromUTF8("\xF0\x9F\x97\x81 Select..."));
        m_pFontMenu->AppendSeparator();
        int nId = ID_FONT_SEGMENT_FIRST;
        for (const SSegmentFont& font : GetSegmentFonts())
            m_pFontMenu->Append(nId++, font.pszShown);
        m_pFontMenu->AppendSeparator();
        m_pFontMenu->AppendCheckItem(ID_FONT_BOLD, "Bold");
        m_pFontMenu->AppendCheckItem(ID_FONT_MASK, "Digital Mask");
    }
    // The Bold and Digital Mask checks are refreshed on every popup, so they follow the options
    // even after changes made elsewhere.
    UpdateFontMenuChecks();
    return m_pFontMenu.get();
}

void CAppearanceDlg::UpdateFontMenuChecks()
{
    // Before the first popup there is no menu to update.
    if (!m_pFontMenu) return;
    m_pFontMenu->Check(ID_FONT_BOLD, m_options.m_clock.font.bBold);
    m_pFontMenu->Check(ID_FONT_MASK, m_options.m_clock.font.bMask);
}

void CAppearanceDlg::ShowFontName()
{
    const std::string& strName = m_options.m_clock.font.strName;
    // The default ("Consolas") by the installed family it is drawn with.
    const bool bDefault = strName.empty() || (strName == kDefaultClockFamily && !gfx::FontFamilyExists(strName));
    m_pFont->SetLabel(wxString::FromUTF8(bDefault ? GetInstalledClockFamily() : strName));
}

// Bold and Digital Mask toggle their flags. A segment font id picks that font, so 1002 picks
// fonts[2]. Select opens the clock font dialog. Any other id returns without marking a change.
void CAppearanceDlg::OnClockFontMenu(int nCommand)
{
    const auto fonts = GetSegmentFonts();
    if (nCommand == ID_FONT_BOLD) {
        m_options.m_clock.font.bBold = !m_options.m_clock.font.bBold;
    } else if (nCommand == ID_FONT_MASK) {
        m_options.m_clock.font.bMask = !m_options.m_clock.font.bMask;
    } else if (nCommand >= ID_FONT_SEGMENT_FIRST && nCommand < ID_FONT_SEGMENT_FIRST + static_cast<int>(fonts.size())) {
        m_options.m_clock.font.bDefault = false;
        m_options.m_clock.font.strName = fonts[static_cast<size_t>(nCommand - ID_FONT_SEGMENT_FIRST)].pszFamily;
        ShowFontName();
        if (m_links.pMap) {
            m_links.pMap->RequestResetBrushes();
            m_links.pMap->RequestRecalc();
            // The display time is updated as well, so the clock is redrawn in the new font at
            // once.
            m_links.pMap->UpdateDisplayTime();
        }
    } else if (nCommand == ID_FONT_SELECT) {
        // The busy cursor stays up while the font dialog is being built and shown.
        wxBusyCursor wait;
        CClockFontDlg dlg(this, m_options, m_links.pMap, m_links.astrFontFamilies);
        const int nResult = m_links.fnRunDialog ? m_links.fnRunDialog(dlg) : dlg.ShowModal();
        // Only on OK is the default flag recomputed from the chosen name. The label is refreshed
        // in either case.
        if (nResult == wxID_OK) m_options.m_clock.font.bDefault = IsDefaultClockFamily(m_options.m_clock.font.strName);
        ShowFontName();
    } else {
        return;
    }
    UpdateFontMenuChecks();
    SetChanged();
}

void CAppearanceDlg::OnSave()
{
    // The record is written for the layout that is current, then the options are marked modified.
    m_appearance.Save(m_options.m_nLayout);
    m_options.SetModified();
    if (m_links.fnRefreshSliders) m_links.fnRefreshSliders();
    // A dialog shown modally is ended here. Otherwise only the return code is set and the dialog
    // stays open.
    if (IsModal())
        EndModal(wxID_OK);
    else
        SetReturnCode(wxID_OK);
}

void CAppearanceDlg::OnHelp()
{
    // The help PDF is opened from the executable's folder. Failures are reported in an error box
    // titled "Open File".
    ShellExecuteWithErrorBox(this, (CAppFolders::GetExeFolder() / kHelpFile).string(), "Open File");
}
