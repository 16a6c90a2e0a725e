/*
 * Builds a colour editor from three slider rows, a colour button offering the web-safe palette,
 * and an RGB readout. Moving a slider and choosing a colour in the button both end in
 * UpdateColour, which rebuilds the colour from the three positions, refreshes the texts and the
 * button, and posts the colour to the owner's callback. The constructor only sets the sliders from
 * the initial colour, so m_crColour keeps crInitial until the user changes something.
 */
#include "shell/HLSEditorDlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include "core/AppearancePresets.h"
#include "core/gui/ColourButton.h"

CHLSEditorDlg::CHLSEditorDlg(wxWindow* pOwner, COLORREF crInitial, const std::string& strName,
                             std::function<void(COLORREF)> fnNotify)
    : CMyDialog(pOwner, wxID_ANY, wxString::FromUTF8("Colour Editor :: " + strName)), m_crColour(crInitial),
      m_fnNotify(std::move(fnNotify))
{
    auto* pTop = new wxBoxSizer(wxVERTICAL);
    auto* pGrid = new wxFlexGridSizer(3, 6, 8);
    pGrid->AddGrowableCol(1);
    // Adds one label, slider and readout row to the three-column grid, and hands the new slider
    // and text back through the reference parameters.
    auto addRow = [&](const char* pszLabel, int nId, int nMax, int nTextId, wxSlider*& pSlider, wxStaticText*& pText) {
        pGrid->Add(new wxStaticText(this, wxID_ANY, pszLabel), 0, wxALIGN_CENTER_VERTICAL);
        pSlider = new wxSlider(this, nId, 0, 0, nMax, wxDefaultPosition, wxSize(FromDIP(260), -1));
        pGrid->Add(pSlider, 1, wxEXPAND);
        // The placeholder sets the readout's width when the dialog is fitted; with
        // wxST_NO_AUTORESIZE, later labels keep that width instead of shifting the layout.
        pText = new wxStaticText(this, nTextId, "100.0%", wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE);
        pGrid->Add(pText, 0, wxALIGN_CENTER_VERTICAL);
    };
    // Hue runs over 0..360 slider steps and the other two over 0..1000; the HLSEditorValues
    // helpers convert between these positions, the texts and colours.
    addRow("&Hue (Colour)", IDC_HUE, 360, IDC_HUE_TEXT, m_pHue, m_pHueText);
    addRow("&Lightness", IDC_LIGHTNESS, 1000, IDC_LIGHTNESS_TEXT, m_pLightness, m_pLightnessText);
    addRow("&Saturation", IDC_SATURATION, 1000, IDC_SATURATION_TEXT, m_pSaturation, m_pSaturationText);
    pTop->Add(pGrid, 0, wxEXPAND | wxALL, 10);

    auto* pBottom = new wxBoxSizer(wxHORIZONTAL);
    m_pColour = new CMyColourButton(this, IDC_COLOUR, crInitial);
    const auto& arWebSafe = GetWebSafeColours();
    m_pColour->SetPalette({arWebSafe.begin(), arWebSafe.end()}, "Web safe colours", kWebSafeColumns);
    m_pColour->SetDefaultColour(kDefaultColour);
    m_pColour->SetChangeHandler([this](COLORREF cr) { OnColourChosen(cr); });
    pBottom->Add(m_pColour, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    m_pRGBText = new wxStaticText(this, IDC_RGB_TEXT, "255, 255, 255");
    pBottom->Add(m_pRGBText, 1, wxALIGN_CENTER_VERTICAL);
    auto* pOK = new wxButton(this, wxID_OK, "OK");
    pOK->SetDefault();
    pBottom->Add(pOK, 0, wxLEFT, 8);
    pBottom->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxLEFT, 4);
    pTop->Add(pBottom, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(pTop);

    // The sliders show the colour; the colour itself stays as it came until
    // the user moves something.
    const SHLSPositions pos = HLSPositionsFromColour(crInitial);
    SetPositions(pos);
    ShowTexts(pos, crInitial);

    // Bound with no id, so a move of any of the three sliders lands here.
    Bind(wxEVT_SLIDER, [this](wxCommandEvent&) { UpdateColour(); });
}

SHLSPositions CHLSEditorDlg::GetPositions() const
{
    return {m_pHue->GetValue(), m_pLightness->GetValue(), m_pSaturation->GetValue()};
}

void CHLSEditorDlg::SetPositions(const SHLSPositions& pos)
{
    m_pHue->SetValue(pos.nHue);
    m_pLightness->SetValue(pos.nLightness);
    m_pSaturation->SetValue(pos.nSaturation);
}

void CHLSEditorDlg::ShowTexts(const SHLSPositions& pos, COLORREF crColour)
{
    m_pHueText->SetLabel(wxString::FromUTF8(HLSHueText(pos.nHue)));
    m_pLightnessText->SetLabel(wxString::FromUTF8(HLSPercentText(pos.nLightness)));
    m_pSaturationText->SetLabel(wxString::FromUTF8(HLSPercentText(pos.nSaturation)));
    m_pRGBText->SetLabel(wxString::FromUTF8(HLSRGBText(crColour)));
}

void CHLSEditorDlg::UpdateColour()
{
    const SHLSPositions pos = GetPositions();
    m_crColour = ColourFromHLSPositions(pos);
    ShowTexts(pos, m_crColour);
    // The callback and the colour are copied into the posted call, so the owner gets this moment's
    // colour after the handler has returned.
    if (m_fnNotify) CallAfter([fn = m_fnNotify, cr = m_crColour] { fn(cr); });
    m_pColour->SetColour(m_crColour);
}

void CHLSEditorDlg::OnColourChosen(COLORREF crColour)
{
    // The chosen colour is turned into positions and then rebuilt from them, so the colour stored
    // and posted is the slider version of crColour, not crColour itself.
    SetPositions(HLSPositionsFromColour(crColour));
    UpdateColour();
}
