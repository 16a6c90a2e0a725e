#pragma once
// Vexmont's main dialog: connects to a DDE service and topic, runs an advise
// loop on one item and shows every update (its size and its text), with a
// log of what it did. Presets fill in the two interfaces of Terravane's
// tracking server. It keeps no settings and writes no files.
//
// States: idle -> "Monitor" -> connected with an advise loop -> updates shown
// until the server ends the conversation ("Interface terminated"; the last
// values stay), "Monitor" is pressed again (everything is closed and the
// sequence starts again with an empty log) or the dialog closes.
#include <wx/dialog.h>

#include <memory>
#include <string>

class CDDEClient;
class wxButton;
class wxListBox;
class wxTextCtrl;

class CVexmontDlg : public wxDialog {
public:
    enum {
        IDC_SERVICE = 1000,
        IDC_TOPIC = 1001,
        IDC_ITEM = 1002,
        IDC_VALUE = 1003,
        IDC_MONITOR = 1004,
        IDC_LOG = 1005,
        IDC_NOVA = 1006,
        IDC_SIZE = 1007,
        IDC_ORBITRON = 1008,
        IDC_ABOUT = 1009,
        IDD_ABOUTBOX = 100,
    };

    explicit CVexmontDlg(wxWindow* pParent = nullptr);
    ~CVexmontDlg() override;

    void OnBnClickedNova();
    void OnBnClickedOrbitron();
    void OnEnChangeDdeName();
    void OnBnClickedMonitor();
    // The About box ("About..." button or F1), modal.
    void OnAbout();
    // One line appended to the log (printf-style).
    void Log(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));
    // Ends the conversation, if there is one.
    void CloseDde();

    // The controls, for the tests.
    wxTextCtrl* m_pService = nullptr;
    wxTextCtrl* m_pTopic = nullptr;
    wxTextCtrl* m_pItem = nullptr;
    wxTextCtrl* m_pSize = nullptr;
    wxTextCtrl* m_pValue = nullptr;
    wxButton* m_pMonitor = nullptr;
    wxButton* m_pAbout = nullptr;
    wxListBox* m_listLog = nullptr;

private:
    void SetPreset(const char* pszService, const char* pszTopic, const char* pszItem);
    void OnAdvise(const char* pData, std::size_t nSize, int nFormat);

    std::unique_ptr<CDDEClient> m_pClient;
};
