#pragma once
// "Sync with NTP Server": reads the time of a chosen time server, shows the
// address, offset and delay, and on "Sync now" corrects the system clock
// (through the client's clock setter). Each exchange runs on a worker thread
// while the dialog waits with its controls disabled, so the window keeps
// painting; the dialog shows the result when it is back.
#include "core/gui/MyDialog.h"

#include <cstdint>
#include <string>
#include <vector>

#include "feeds/NTPClient.h"

class CMySettingsStore;
class wxChoice;
class wxStaticText;

class CNTPClientExDlg : public CMyDialog {
public:
    enum {
        IDC_SERVERS = 1009,
        IDC_SYNC = 1011,
        IDC_HELP = 1012,
        IDC_IP = 1046,
        IDC_OFFSET = 1047,
        IDC_REFRESH = 1048,
        IDC_STATUS = 1008,
    };
    static constexpr int kDefaultIndex = 5;
    static constexpr const char* kSettingName = "CNTPClientExDlg::TimeServerEx";

    // The seven built-in time servers, in list order.
    static const std::vector<std::string>& BuiltInServers();

    // The list holds astrServers (the built-in ones unless a test gives its
    // own); the choice is read from and written to the settings store.
    CNTPClientExDlg(wxWindow* pParent, CMySettingsStore& settings,
                    std::vector<std::string> astrServers = BuiltInServers());

    // The first measurement, as the dialog opens (call after construction).
    void QueryOnOpen() { Query(false); }
    // Runs one exchange for the selected server and shows the result.
    bool Query(bool bSetClock);
    // "Sync now": sets the clock, then measures again to show the offset left.
    void OnSyncNow();
    // The user confirmed a selection: stored, then measured.
    void OnSelectServer();

    CNTPClient m_client;
    wxString m_strIP;     // text of 1046
    wxString m_strOffset; // text of 1047
    wxChoice* m_pServers = nullptr;
    wxStaticText* m_pIP = nullptr;
    wxStaticText* m_pOffset = nullptr;
    wxStaticText* m_pStatus = nullptr;

private:
    CMySettingsStore& m_settings;
    std::vector<std::string> m_astrServers;
};
