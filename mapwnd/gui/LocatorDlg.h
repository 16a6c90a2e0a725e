#pragma once
// The floating locator tool over the map: "Locator:" with an edit that takes
// only characters that can form a Maidenhead locator, the distance and the
// bearing from home, and a button that turns the rotator to that bearing.
// The map window creates it on first use and places it each frame
// (InstallLocatorTool); the last valid locator is kept in the settings store
// as "Locator_Value".
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "mapwnd/LocatorTool.h"

class CMyMFCButton;
class CTerravaneWnd;

// The edit: '+' and '-' zoom the map instead of being typed; any other key
// that would break the locator rule beeps and leaves the text as it was.
class CLocatorEdit : public wxTextCtrl {
public:
    CLocatorEdit(wxWindow* pParent, CTerravaneWnd& wnd);

private:
    void OnChar(wxKeyEvent& event);
    CTerravaneWnd& m_wnd;
};

class CLocatorDlg : public wxPanel {
public:
    static constexpr int IDC_LOCATOR = 1037, IDC_DISTANCE = 1053, IDC_BEARING = 1052, IDC_ROTATE = 1011;

    CLocatorDlg(wxWindow* pParent, CTerravaneWnd& wnd);

    // Reads the edit and shows the bearing and distance (the EN_CHANGE work).
    void UpdateValues();
    const CLocatorResult& GetResult() const { return m_result; }
    bool IsRotatorConnected() const { return m_bRotatorConnected; }

    CLocatorEdit* m_pEdit = nullptr;
    CMyMFCButton* m_pRotate = nullptr;
    wxStaticText* m_pDistance = nullptr;
    wxStaticText* m_pBearing = nullptr;

private:
    bool IsFrameRotatorConnected() const;

    CTerravaneWnd& m_wnd;
    CLocatorResult m_result;
    bool m_bRotatorConnected = false;
    bool m_bUpdating = false;
};

// Installs the map's locator layer: the tool shown, placed and hidden by the
// option, and the great-circle track from home to a valid locator.
void InstallLocatorTool(CTerravaneWnd& wnd, wxWindow* pMapWindow);
