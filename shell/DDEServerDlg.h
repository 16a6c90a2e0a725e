#pragma once
// The "DDE Server" dialog: chooses the interface the tracking server offers
// (none, Nova for Windows, Orbitron) and the object it follows (the main
// satellite or the Moon), and starts Vexmont, which shows what the server
// publishes.
#include "core/gui/MyDialog.h"

#include <functional>
#include <string>

class COptions;
class wxRadioButton;

class CDDEServerDlg : public CMyDialog {
public:
    enum {
        IDC_FORMAT_NONE = 1030,
        IDC_FORMAT_NOVA = 1031,
        IDC_FORMAT_ORBITRON = 1032,
        IDC_TRACK_SATELLITE = 1033,
        IDC_TRACK_MOON = 1034,
        IDC_MONITOR_LINK = 1048,
    };
    static constexpr int ID_SATELLITES_SHOW = 387;
    static constexpr int ID_SHOW_MOON = 32960;

    // What OK does besides changing the options: post a command to the view
    // (turning a layer on) and switch the registered service.
    struct SActions {
        std::function<void(int nCommand)> fnPostCommand;
        std::function<void(int nMode)> fnSetTrackerMode;
    };

    // m_nFormat and m_nTrack start from the options.
    CDDEServerDlg(wxWindow* pParent, COptions& options, SActions actions);

    // Reads the controls, changes the options (SetModified), turns on the
    // layer of the tracked object when it is off, switches the service and
    // ends the dialog.
    void OnOK();
    // Starts Vexmont from the program folder (no arguments); a failure is
    // shown. The dialog stays open. True when it started.
    bool OnClickMonitorLink();

    int m_nFormat = 0; // 0..2
    int m_nTrack = 0;  // 0 main satellite, 1 Moon
    wxRadioButton* m_apFormat[3] = {};
    wxRadioButton* m_apTrack[2] = {};

    // The program started by the link (a test may point it elsewhere), and
    // how a failure to start it is shown (a message box).
    std::string m_strMonitorPath;
    std::function<void(const wxString&)> m_fnShowError;

private:
    COptions& m_options;
    SActions m_actions;
};
