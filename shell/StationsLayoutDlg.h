#pragma once
// "Stations Layout": how the stations are shown, on the map (the overlay)
// and beside it (the tiles). Every change goes into the current layout's
// options, is saved at once and shown at once; Cancel writes back the layout
// file as the dialog found it and reloads the options from it. UI thread only.
#include <wx/dialog.h>

#include "core/ControlRules.h"
#include "core/Options.h"
#include "core/gui/LivePreviewDlg.h"

class CMyColourButton;
class CMyComboBox;
class IMessageTarget;
class wxCheckBox;
class wxSlider;
class wxStaticText;

class CStationsConfigurationDlg : public CLivePreviewDlg {
public:
    enum {
        IDC_SHOW = 1052,
        IDC_OVERLAY = 1020,
        IDC_BEARING = 1026,
        IDC_DISTANCE = 1027,
        IDC_SUNRISE = 1029,
        IDC_TIME = 1028,
        IDC_FONT_SIZE = 1012,
        IDC_FONT_SIZE_TEXT = 1046,
        IDC_TILES = 1021,
        IDC_TEXT_COLOUR = 1032,
        IDC_BACK_COLOUR = 1033,
        IDC_WIDTH = 1010,
        IDC_WIDTH_TEXT = 1045,
        IDC_FOOTER = 1009,
        IDC_EDIT_TEXT = 1013,
        IDC_EDIT_BACK = 1011,
        IDC_COLOURS_DEFAULT = 1049,
        IDC_ALL_DEFAULT = 1048,
    };

    // options: the application's current layout, changed at once; pView
    // receives "CMainFrame::nMsgStations" and, on Cancel, "TerravaneApp::nMsgRefresh".
    CStationsConfigurationDlg(wxWindow* pParent, COptions& options, IMessageTarget* pView);

    // Controls into the options, the change counted, the layout saved.
    void Commit();
    // Commit, then the view told (lParam: a check box changed the list of
    // stations shown).
    void Apply();
    // The handlers, as the controls call them.
    void OnCheck();
    void OnChange();
    void OnColoursDefault();
    void OnAllDefault();
    // A colour from the colour editor for a button (while it is open).
    void OnEditorColour(CMyColourButton* pButton, COLORREF crColour);

    wxCheckBox* m_pShow = nullptr;
    wxCheckBox* m_pOverlay = nullptr;
    wxCheckBox* m_pBearing = nullptr;
    wxCheckBox* m_pDistance = nullptr;
    wxCheckBox* m_pSunrise = nullptr;
    wxCheckBox* m_pTime = nullptr;
    wxCheckBox* m_pTiles = nullptr;
    wxSlider* m_pFontSize = nullptr;
    wxStaticText* m_pFontSizeText = nullptr;
    wxSlider* m_pWidth = nullptr;
    wxStaticText* m_pWidthText = nullptr;
    CMyColourButton* m_pTextColour = nullptr;
    CMyColourButton* m_pBackColour = nullptr;
    CMyComboBox* m_pFooter = nullptr;

    bool m_bRefill = false;
    COptions m_saved; // the layout file as the dialog found it

protected:
    void PreviewRestored() override;

private:
    void ShowValues();
    void EditColour(CMyColourButton* pButton, const char* pszTitle);

    COptions& m_options;
    IMessageTarget* m_pView;
};
