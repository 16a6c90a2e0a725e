#pragma once
// The station dialogs: "World Cities" (a filter over the shipped table of
// about 23,000 cities), "Station" (one place: title, location, time zone,
// position and square, kept in step) and "Station List" (the user's list,
// applied to the map while the dialog is open, put back on Cancel).
// UI thread only.
#include "core/gui/MyDialog.h"

#include <functional>
#include <string>
#include <vector>

#include "core/MyString.h"
#include "core/Station.h"
#include "core/TimeZoneList.h"
#include "core/WorldCities.h"
#include "core/gui/LivePreviewDlg.h"

class CFlickerFreeListCtrl;
class CMyComboBox;
class CMyMFCMaskedEdit;
class IMessageTarget;
class wxButton;
class wxChoice;
class wxStaticText;
class wxTextCtrl;

// The world-cities table, loaded on first use and kept for the program's run.
CWorldCitiesTable& GetWorldCitiesTable();

class CWorldCities : public CMyDialog {
public:
    enum { IDC_FILTER = 1037, IDC_LIST = 1000, IDC_SOURCE = 1048 };
    static constexpr const char* kSourceLink = "https://www.geonames.org/";

    // pTable: the table to show (the program's by default); strPath: its file.
    CWorldCities(wxWindow* pParent, const std::string& strFilter, CWorldCitiesTable* pTable = nullptr,
                 const std::string& strPath = {});

    // Loads the table when it is empty (false: the file cannot be read, the
    // error box was shown) and fills the list.
    bool LoadAndFill();
    // Shows the rows that match the filter text.
    void FillList();
    // OK: the first selected row's table index into m_nSelected.
    void OnOK();

    std::string m_strFilter;
    int m_nSelected = 0;
    CWorldCitiesTable& m_table;
    std::string m_strPath;

    wxTextCtrl* m_pFilter = nullptr;
    CFlickerFreeListCtrl* m_pList = nullptr;
    wxButton* m_pOK = nullptr;

    // The error box of a table that cannot be read; tests replace it.
    std::function<void(const std::string& strText)> m_fnShowError;
};

class CStationDlg : public CMyDialog {
public:
    enum {
        IDC_WORLD_CITIES = 1043,
        IDC_TITLE = 1015,
        IDC_LOCATION = 1014,
        IDC_TIMEZONE = 1016,
        IDC_TIMEZONE_LABEL = 1017,
        IDC_NORTH_SOUTH = 1009,
        IDC_LATITUDE = 1011,
        IDC_WEST_EAST = 1010,
        IDC_LONGITUDE = 1012,
        IDC_MAP_LINK = 1048,
        IDC_SQUARE = 1013,
        IDC_STATUS = 1008,
    };

    // strRegistryKey: the stored zone's key name, used when its display text
    // is not in this computer's list. pZones: the zones to offer (the
    // program's list by default).
    CStationDlg(wxWindow* pParent, bool bHome, double dLat, double dLon, const std::string& strSquare,
                const std::string& strTitle, const std::string& strLocation, const std::string& strTimezone,
                const std::string& strRegistryKey = {}, const std::vector<SRegistryZone>* pZones = nullptr);

    // The handlers, as the controls call them.
    void OnPositionChanged();
    void OnSquareChanged();
    // The validation run at idle: the message into the status line, OK
    // enabled exactly when there is none.
    void ValidateFields();
    // Takes a row of the world-cities table (what the World Cities button
    // does after that dialog's OK).
    void TakeCity(const CWorldCitiesTable& table, size_t nRow);
    // The Google Maps address of the position.
    std::string GetMapLink() const;
    // OK: the zone and the fields into the members; the dialog ends.
    void OnOK();

    bool m_bHome;
    double m_dLat;
    double m_dLon;
    std::string m_strTitle;
    std::string m_strLocation;
    std::string m_strSquare;
    std::string m_strTimezone;
    std::string m_strRegistryKey;
    bool m_bInitialised = false;
    bool m_bUpdating = false;

    // The zone table, sorted west to east, and its lists.
    std::vector<TIME_ZONE_INFORMATION> m_atzi;
    CStringArray m_astrKeys;
    CStringArray m_astrLabels;
    CStringArray m_astrDisplay;

    wxTextCtrl* m_pTitle = nullptr;
    wxTextCtrl* m_pLocation = nullptr;
    CMyComboBox* m_pZones = nullptr;
    CMyComboBox* m_pLabels = nullptr;
    wxChoice* m_pNorthSouth = nullptr;
    CMyMFCMaskedEdit* m_pLatitude = nullptr;
    wxChoice* m_pWestEast = nullptr;
    CMyMFCMaskedEdit* m_pLongitude = nullptr;
    wxTextCtrl* m_pSquare = nullptr;
    wxStaticText* m_pStatus = nullptr;
    wxButton* m_pOK = nullptr;

private:
    void FillTimeZones();
    void WritePosition();
    void OnWorldCities();

    // The stored zone, kept by OK when it matched no entry and the user chose none.
    std::string m_strStoredTimezone;
    std::string m_strStoredKey;
    bool m_bZoneMatched = false;
    bool m_bZoneTouched = false;
};

class CStationListDlg : public CLivePreviewDlg {
public:
    // The shipped help on stations that "Help" opens (also the Stations
    // ribbon's "Help").
    static std::string HelpPath();
    enum {
        IDC_ADD = 1001,
        IDC_EDIT = 1002,
        IDC_DELETE = 1003,
        IDC_SORT = 1017,
        IDC_HELP = 1007,
        IDC_MAJOR_CITIES = 1006,
        IDC_IMPORT = 1005,
        IDC_EXPORT = 1004,
        IDC_LIST = 1000,
    };
    static constexpr const char* kClassName = "CStationListDlg";

    // appList: the application's list, changed at once and put back on
    // Cancel; pView: where "CMainFrame::nMsgStations" goes (may be null).
    CStationListDlg(wxWindow* pParent, CStationList& appList, IMessageTarget* pView);

    // Refills the list control from m_list, then ApplyToApp.
    void FillList();
    // m_list into the application's list, and "CMainFrame::nMsgStations" (0, 1).
    void ApplyToApp();

    // The buttons. What a station dialog and a file dialog would answer is
    // asked through the hooks below, so tests can answer them.
    void OnAdd();
    void OnEdit();
    void OnDelete();
    void OnSort();
    void OnMajorCities();
    void OnImport();
    void OnExport();
    void OnHelp();
    void OnCheck(int nItem, bool bChecked);
    void UpdateButtons();
    void OnOK();

    // Runs a station dialog for the station; true and the edited station on OK.
    std::function<bool(CStation& station, bool bNew)> m_fnEditStation;
    // The file chosen in the open or save dialog; empty when cancelled.
    std::function<std::string(bool bSave)> m_fnChooseFile;
    // Error boxes.
    std::function<void(const std::string& strText, const std::string& strCaption)> m_fnShowError;
    // Opens the help document.
    std::function<bool(const std::string& strPath)> m_fnOpenHelp;

    CStationList m_list;
    CStationList& m_appList;
    IMessageTarget* m_pView;
    bool m_bFilled = false;

    CFlickerFreeListCtrl* m_pList = nullptr;
    wxButton* m_pEdit = nullptr;
    wxButton* m_pDelete = nullptr;
    wxButton* m_pOK = nullptr;

protected:
    void PreviewRestored() override;

private:
    std::vector<std::string> RowTexts(CStation& station) const;
};

// Sunrise and sunset as the station list shows them: "%02d:%02d:%02d" of
// the seconds of the day, "  :  :  " when the sun stays up, "##:##:##" when
// it stays down.
std::string StationSunText(bool bSunrise, std::int64_t tNow, bool bUTC, double dLat, double dLon);
