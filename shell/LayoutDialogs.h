#pragma once
// The two small dialogs of the View category: "Layout Configuration" names
// the five layouts (kept until "💾  Save"), "Logo Configuration" places the
// user's picture on the map and stores every change at once (it has no OK or
// Cancel; closing keeps what was done). Both edit the current layout's
// options. UI thread only.
#include "core/gui/MyDialog.h"
#include <wx/timer.h>

#include <array>
#include <string>

class COptions;
class IMapWindow;
class wxCheckBox;
class wxSlider;
class wxTextCtrl;
class wxToggleButton;

class CLayoutConfigurationDlg : public CMyDialog {
public:
    enum {
        IDC_TITLE_1 = 1037,
        IDC_TITLE_2 = 1041,
        IDC_TITLE_3 = 1038,
        IDC_TITLE_4 = 1039,
        IDC_TITLE_5 = 1040,
    };
    // The boxes start from the options' five titles.
    CLayoutConfigurationDlg(wxWindow* pParent, COptions& options);

    // "💾  Save": the five titles into the options, the option-change
    // protocol, and the dialog ends with OK.
    void OnSave();

    std::array<wxTextCtrl*, 5> m_apTitles{};

private:
    COptions& m_options;
};

class CLogoConfigurationDlg : public CMyDialog {
public:
    enum {
        IDC_ENABLE = 1020,
        IDC_FILENAME = 1060,
        IDC_BROWSE = 1061,
        IDC_SCALING = 1010,
        IDC_OPACITY = 1011,
    };
    // The position buttons in the order of m_logo.nPosition 0..5.
    static constexpr std::array<int, 6> kPositionIds = {1030, 1031, 1033, 1066, 1034, 1032};
    // A typed file name is taken up this long after the last keystroke.
    static constexpr int kFileDelayMs = 400;

    // pMap is the map window to refresh (may be null).
    CLogoConfigurationDlg(wxWindow* pParent, COptions& options, IMapWindow* pMap);

    // The handlers, as the controls call them.
    void OnEnable();
    void OnPosition(int nIndex);
    void OnSlider(int nId);
    // The file name as it stands in the box: stored, the logo reloaded.
    void OnFileNameChanged();

    wxCheckBox* m_pEnable = nullptr;
    wxTextCtrl* m_pFilename = nullptr;
    std::array<wxToggleButton*, 6> m_apPositions{};
    wxSlider* m_pScaling = nullptr;
    wxSlider* m_pOpacity = nullptr;
    wxTimer m_timerFile;
    int m_nLogoLoads = 0; // how often the logo was reloaded

private:
    void Changed(); // option-change protocol and map refresh

    COptions& m_options;
    IMapWindow* m_pMap;
};
