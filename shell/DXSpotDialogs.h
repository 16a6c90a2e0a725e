#pragma once
// The DX-spot dialogs: "DX Spot Country" (421) picks a DXCC entity, "DX Spot
// Definition" (420) edits one filter definition, "DX Spots, Default
// Settings" (398) asks for the squares and countries of a generated list, and
// the "DX Spot Manager" (422) edits the favourites file.
//
// UI thread only. Each dialog brings its state up to date on every idle pass
// (UpdateState, which tests call directly). What a dialog asks of the user
// beyond its own controls (another dialog, a question box) goes through a
// std::function member that tests replace to stand in for the user.
#include "core/gui/MyDialog.h"
#include <wx/timer.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/MyString.h"
#include "feeds/DXSpotDefinition.h"
#include "feeds/DXSpotFavourites.h"

class wxButton;
class wxCheckBox;
class wxListBox;
class wxStaticText;
class wxTextCtrl;
class CMyComboBox;
class CFlickerFreeListCtrl;

// Chooses a DXCC entity: in: the current code; out: the chosen code and name.
// False when the user cancelled.
using DXSpotCountryChooser = std::function<bool(wxWindow* pParent, int& nCode, std::string& strName)>;
// Runs the country dialog.
bool ChooseDXSpotCountry(wxWindow* pParent, int& nCode, std::string& strName);

class CDXSpotCountryDlg : public CMyDialog {
public:
    enum : int { IDC_LIST = 1009, IDC_TEXT = 1046 };

    CDXSpotCountryDlg(wxWindow* pParent, int nCode);

    void UpdateState();
    void OnOK(wxCommandEvent& event);

    // After OK: the choice.
    int m_nCode = 0;
    std::string m_strName;

    wxListBox* m_pList = nullptr;
    wxButton* m_pOK = nullptr;

    // The codes of the list's entries, in the order shown.
    std::vector<int> m_anCodes;
};

class CDXSpotDefnDlg : public CMyDialog {
public:
    enum : int {
        IDC_BAND_CHECK = 1020,
        IDC_BAND = 1009,
        IDC_MODE_CHECK = 1026,
        IDC_MODE = 1010,
        IDC_RX_CALL_CHECK = 1024,
        IDC_RX_CALL = 1039,
        IDC_RX_SQUARE_CHECK = 1025,
        IDC_RX_SQUARE = 1041,
        IDC_RX_COUNTRY_CHECK = 1027,
        IDC_RX_COUNTRY = 1043,
        IDC_RX_COUNTRY_BUTTON = 1013,
        IDC_TX_CALL_CHECK = 1021,
        IDC_TX_CALL = 1038,
        IDC_TX_SQUARE_CHECK = 1022,
        IDC_TX_SQUARE = 1040,
        IDC_TX_COUNTRY_CHECK = 1023,
        IDC_TX_COUNTRY = 1042,
        IDC_TX_COUNTRY_BUTTON = 1012,
        IDC_VERDICT = 1045,
    };

    // bBandFixed: the band cannot be changed (a new definition for a band).
    CDXSpotDefnDlg(wxWindow* pParent, const CDXSpotDefinition& defn, bool bBandFixed);

    // Validates the working definition: the verdict and Save.
    void UpdateState();
    // Save: checks the squares once more and closes.
    void OnOK(wxCommandEvent& event);

    // The definition as edited (taken over by the caller after OK).
    const CDXSpotDefinition& GetDefinition() const { return m_defn; }

    // The country dialog; tests replace it.
    DXSpotCountryChooser m_fnChooseCountry = ChooseDXSpotCountry;
    // Counts the beeps of the call-sign filter.
    int m_nBeeps = 0;

    wxCheckBox* m_pBandCheck = nullptr;
    CMyComboBox* m_pBand = nullptr;
    wxCheckBox* m_pModeCheck = nullptr;
    CMyComboBox* m_pMode = nullptr;
    wxCheckBox* m_pRxCallCheck = nullptr;
    wxTextCtrl* m_pRxCall = nullptr;
    wxCheckBox* m_pRxSquareCheck = nullptr;
    wxTextCtrl* m_pRxSquare = nullptr;
    wxCheckBox* m_pRxCountryCheck = nullptr;
    wxTextCtrl* m_pRxCountry = nullptr;
    wxCheckBox* m_pTxCallCheck = nullptr;
    wxTextCtrl* m_pTxCall = nullptr;
    wxCheckBox* m_pTxSquareCheck = nullptr;
    wxTextCtrl* m_pTxSquare = nullptr;
    wxCheckBox* m_pTxCountryCheck = nullptr;
    wxTextCtrl* m_pTxCountry = nullptr;
    wxStaticText* m_pVerdict = nullptr;
    wxButton* m_pOK = nullptr;

private:
    void OnCheck();
    void OnBand();
    void OnMode();
    void OnCall(wxTextCtrl* pEdit, wxCheckBox* pCheck, std::string& strCall, bool& bFlag);
    void OnSquare(wxTextCtrl* pEdit, wxCheckBox* pCheck, std::string& strSquare, bool& bFlag);
    void OnCountry(bool bReceiver);

    CDXSpotDefinition m_defn;
    bool m_bBandLocked = false;
    bool m_bUpdating = false;
};

class CDXSpotDefaultsDlg : public CMyDialog {
public:
    enum : int { IDC_VERDICT = 1008 };
    static constexpr int kSquareEdits[5] = {1037, 1038, 1039, 1040, 1045};
    static constexpr int kSquareChecks[5] = {0, 1025, 1022, 1023, 1024};
    static constexpr int kCountryEdits[5] = {1041, 1042, 1043, 1044, 1046};
    static constexpr int kCountryChecks[5] = {0, 1057, 1058, 1059, 1060};
    static constexpr int kCountryButtons[5] = {1011, 1012, 1013, 1014, 1015};

    // Reads "Default_DXSpots.xml" (pathDefaults), square 1 starting as the
    // home square.
    CDXSpotDefaultsDlg(wxWindow* pParent, const std::string& strHomeLocator,
                       const std::filesystem::path& pathDefaults = GetDXSpotDefaultsPath());

    void UpdateState();
    // OK: saves the file with every value and keeps the squares and codes that
    // count.
    void OnOK(wxCommandEvent& event);

    const CDXSpotDefaults& GetDefaults() const { return m_defaults; }
    // After OK.
    CStringArray m_aSquares;
    std::vector<int> m_anCodes;

    DXSpotCountryChooser m_fnChooseCountry = ChooseDXSpotCountry;

    wxTextCtrl* m_apSquare[5] = {};
    wxCheckBox* m_apSquareCheck[5] = {};
    wxTextCtrl* m_apCountry[5] = {};
    wxCheckBox* m_apCountryCheck[5] = {};
    wxStaticText* m_pVerdict = nullptr;
    wxButton* m_pOK = nullptr;

private:
    void TakeControls();
    void OnCountry(int i);

    CDXSpotDefaults m_defaults;
    std::filesystem::path m_path;
    bool m_bInitialised = false;
};

class CDXSpotManager : public CMyDialog {
public:
    enum : int {
        IDC_CLIENT = 1039,
        IDC_COUNTS = 1076,
        IDC_STATUS = 1045,
        IDC_DEFAULTS = 1006,
        IDC_ADD = 1001,
        IDC_COPY = 1005,
        IDC_EDIT = 1002,
        IDC_DELETE = 1003,
        IDC_SORT = 1017,
        IDC_LIST = 1000,
        IDC_VIEW_TEXT = 1048,
        IDC_SERVICE = 1050,
        TIMER_STATUS = 100,
    };

    // strClient: the base client id; pathFavourites: the favourites file.
    CDXSpotManager(wxWindow* pParent, const std::string& strClient,
                   const std::filesystem::path& pathFavourites = GetDXSpotDefinitionsPath());
    ~CDXSpotManager() override;

    void UpdateState();
    // Timer 100: the feed's status and the spot counts.
    void UpdateStatus();
    // Fills the list (nShow: a row to scroll into view, -1 none).
    void Fill(int nShow = -1);

    void OnDefaults();
    void OnAdd();
    void OnCopy();
    void OnEdit();
    void OnDelete();
    void OnSort();
    void OnViewText();
    void OnSave(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);

    const CStringArray& GetTopics() const { return m_aTopics; }
    // The topic index behind a list row (-1 for none).
    int TopicOfRow(int nRow) const;

    // Stand-ins for the user in tests: the definition dialog (true on OK,
    // the definition edited in place), the defaults dialog (true on OK, the
    // generated topics filled in), a Yes/No question (true on Yes), and the
    // opening of the exported text file.
    std::function<bool(CDXSpotDefinition& defn)> m_fnEditDefinition;
    std::function<bool(CStringArray& aTopics)> m_fnDefaults;
    std::function<bool(const std::string& strText, const std::string& strCaption)> m_fnAsk;

    CFlickerFreeListCtrl* m_pList = nullptr;
    wxTextCtrl* m_pClient = nullptr;
    wxStaticText* m_pCounts = nullptr;
    wxStaticText* m_pStatus = nullptr;

private:
    void SizeLastColumn();

    std::filesystem::path m_path;
    CStringArray m_aTopics;
    CStringArray m_aLoaded;
    CDXSpotDefinition m_defnWork;
    std::string m_strStatus;
    std::string m_strCounts;
    wxTimer m_timer;
};

// The status lines of the manager for a connected flag, the milliseconds since
// the last spot and the counts.
std::string DXSpotManagerStatusText(bool bConnected, std::int64_t nMsSinceLastSpot);
std::string DXSpotManagerCountsText(std::int64_t nAllTime, std::int64_t nSession);
