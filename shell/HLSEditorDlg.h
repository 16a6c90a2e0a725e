#pragma once
// "HLS Colour Editor": edits one colour by hue, lightness and saturation on
// three sliders and shows the result live: after every change the colour is
// posted to the owner (the "CMainFrame::nMsgHLS" notification, delivered
// after the editor's handler has returned), which shows it on its own colour
// button and preview. The editor stores nothing; the owner keeps the colour
// it had and puts it back when the editor ends other than with OK. Opening
// sends nothing: the colour is unchanged until a slider moves or a colour is
// chosen. UI thread only.
#include "core/gui/MyDialog.h"

#include <functional>
#include <string>

#include "core/ControlRules.h"
#include "mapwnd/HLSEditorValues.h"

class CMyColourButton;
class wxSlider;
class wxStaticText;

class CHLSEditorDlg : public CMyDialog {
public:
    enum {
        IDC_HUE = 1010,
        IDC_LIGHTNESS = 1011,
        IDC_SATURATION = 1012,
        IDC_HUE_TEXT = 1045,
        IDC_LIGHTNESS_TEXT = 1046,
        IDC_SATURATION_TEXT = 1047,
        IDC_COLOUR = 1033,
        IDC_RGB_TEXT = 1076,
    };
    static constexpr COLORREF kDefaultColour = 0x3F0F29;

    // fnNotify receives each new colour (posted); strName is the colour's
    // name in the title ("Colour Editor :: Text").
    CHLSEditorDlg(wxWindow* pOwner, COLORREF crInitial, const std::string& strName,
                  std::function<void(COLORREF)> fnNotify);

    // After a slider moved: texts, colour button, and the colour posted.
    void UpdateColour();
    // A colour chosen in the colour button: the sliders follow, then as above.
    void OnColourChosen(COLORREF crColour);

    SHLSPositions GetPositions() const;
    COLORREF GetColour() const { return m_crColour; }

    wxSlider* m_pHue = nullptr;
    wxSlider* m_pLightness = nullptr;
    wxSlider* m_pSaturation = nullptr;
    wxStaticText* m_pHueText = nullptr;
    wxStaticText* m_pLightnessText = nullptr;
    wxStaticText* m_pSaturationText = nullptr;
    wxStaticText* m_pRGBText = nullptr;
    CMyColourButton* m_pColour = nullptr;

private:
    void SetPositions(const SHLSPositions& pos);
    void ShowTexts(const SHLSPositions& pos, COLORREF crColour);

    COLORREF m_crColour;
    std::function<void(COLORREF)> m_fnNotify;
};
