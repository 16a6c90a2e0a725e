#pragma once
// The rotator presets dialogs: "Bearing" (332) edits one preset, given in
// degrees or as a locator whose bearing from home is worked out as it is
// typed; "Presets" (334) manages the list (add, edit, delete, order, sort,
// show). The manager works on a copy: the frame takes the list back after OK.
// UI thread only; each dialog's state is brought up to date on every idle
// pass (UpdateState, which tests call directly).
#include "core/gui/MyDialog.h"

#include "feeds/RotatorPresets.h"

class wxCheckBox;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;
class wxButton;
class CMyComboBox;
class CMyMFCButton;
class CFlickerFreeListCtrl;
class CMySettingsStore;

class CRotatorBearingDlg : public CMyDialog {
public:
    enum : int {
        IDC_TITLE = 1037,
        IDC_AUTO = 1020,
        IDC_DEGREES = 1030,
        IDC_LOCATOR = 1031,
        IDC_BEARINGS = 1009,
        IDC_LOCATOR_EDIT = 1041,
        IDC_STATUS = 1008,
    };

    CRotatorBearingDlg(wxWindow* pParent, const CRotatorPreset& preset, double dHomeLatDeg, double dHomeLonDeg);

    // The idle update: enables, normalises the locator, works out its
    // bearing and the generated title.
    void UpdateState();
    // OK: reads the controls into the preset (shown again) and closes.
    void OnOK(wxCommandEvent& event);

    const CRotatorPreset& GetPreset() const { return m_preset; }

    wxTextCtrl* m_pTitle = nullptr;
    wxCheckBox* m_pAuto = nullptr;
    wxRadioButton* m_pDegrees = nullptr;
    wxRadioButton* m_pLocator = nullptr;
    CMyComboBox* m_pBearings = nullptr;
    wxTextCtrl* m_pLocatorEdit = nullptr;
    wxStaticText* m_pStatus = nullptr;
    wxButton* m_pOK = nullptr;

private:
    CRotatorPreset m_preset;
    double m_dHomeLat;
    double m_dHomeLon;
};

class CRotatorBearingsDlg : public CMyDialog {
public:
    enum : int {
        IDC_ADD = 1011,
        IDC_EDIT = 1012,
        IDC_DELETE = 1013,
        IDC_UP = 1043,
        IDC_DOWN = 1044,
        IDC_SORT_TITLE = 1014,
        IDC_SORT_DEGREE = 1015,
        IDC_LIST = 1000,
    };

    // Works on a copy of the list; home is where locator bearings start from.
    CRotatorBearingsDlg(wxWindow* pParent, const CRotatorPresetList& list, CMySettingsStore& settings,
                        double dHomeLatDeg, double dHomeLonDeg);

    void UpdateState();
    void Fill();
    void OnAdd();
    void OnEdit();
    void OnDelete();
    void OnUp();
    void OnDown();
    void OnSortTitle();
    void OnSortDegree();
    void OnOK(wxCommandEvent& event);

    CRotatorPresetList& GetList() { return m_list; }

    // Runs the "Bearing" editor on a preset; false on Cancel. Tests replace
    // it to stand in for the user.
    std::function<bool(CRotatorPreset& preset)> m_fnEditPreset;

    CFlickerFreeListCtrl* m_pList = nullptr;

private:
    void Move(int nDelta);

    CRotatorPresetList m_list;
    CMySettingsStore& m_settings;
    double m_dHomeLat;
    double m_dHomeLon;
};
