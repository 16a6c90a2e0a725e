#pragma once
// The two satellite dialogs over the loaded catalogue (a virtual list: the
// large data set holds more than 15,000 definitions):
//
// - CSatelliteDefnsDlg "Select Satellite" (416) picks the tracked satellite.
//   It filters and sorts the catalogue, and once it is initialised every
//   newly selected row is handed to the preview function (the view shows
//   that satellite at once). GetNoradID gives the choice after OK.
// - CSatelliteOtherDefnsDlg "Select Satellites" (417) keeps up to ten other
//   satellites, each with a check mark that shows it on the map; OK writes
//   them into the options (OtherSatellitesToXML and the option-change
//   protocol).
//
// Both read the catalogue under g_csSatellites only, through a row index
// (astro/SatelliteCatalogueRows.h) that is rebuilt when the catalogue's count
// changes; a catalogue replaced while a dialog is open is never read past its
// end. An empty catalogue whose last download failed says so under the
// list (no data, since when, the reason). UI thread only; the idle update
// (UpdateState) is public for tests.
#include "core/gui/MyDialog.h"
#include <wx/font.h>

#include <cstdint>
#include <functional>
#include <string>

#include "astro/SatelliteCatalogueRows.h"

class wxButton;
class wxStaticText;
class wxTextCtrl;
class wxListEvent;
class CFlickerFreeListCtrl;
class CSatelliteDefnList;
class COptions;

class CSatelliteDefnsDlg : public CMyDialog {
public:
    enum : int { IDD = 416, IDC_LIST = 1000, IDC_FILTER = 1037 };

    // nNoradID: the tracked satellite on entry. fnPreview gets the number of
    // each row the user moves to once the dialog is up (none while it fills).
    CSatelliteDefnsDlg(wxWindow* pParent, const CSatelliteDefnList& catalogue, int nNoradID,
                       std::function<void(int nNoradID)> fnPreview, const wxFont& font = wxNullFont);

    // The chosen satellite after OK (the entry value before).
    int GetNoradID() const { return m_nNoradID; }

    void UpdateState();
    void SortRows(int nColumn, bool bAscending);
    void FillList(bool bInitial);
    // OK: takes the selected row's number and ends with wxID_OK; nothing
    // without a selection.
    void OnOK();

    wxTextCtrl* m_pFilter = nullptr;
    CFlickerFreeListCtrl* m_pList = nullptr;
    wxButton* m_pOK = nullptr;
    // Why the list is empty (the last element-set download failed); hidden
    // while the catalogue has sets.
    wxStaticText* m_pStatus = nullptr;

private:
    void OnItemSelected(wxListEvent& event);
    void OnColumnClick(wxListEvent& event);

    const CSatelliteDefnList& m_catalogue;
    CSatelliteCatalogueRows m_rows;
    int m_nNoradID;
    std::function<void(int)> m_fnPreview;
    bool m_bInitialised = false;
};

class CSatelliteOtherDefnsDlg : public CMyDialog {
public:
    enum : int {
        IDD = 417,
        IDC_LIST = 1000,
        IDC_SELECTION = 1002,
        IDC_ADD = 1011,
        IDC_REMOVE = 1012,
        IDC_FILTER = 1037,
        IDC_PROMPT = 1045,
    };
    static constexpr int kSatelliteOtherMax = 10;

    CSatelliteOtherDefnsDlg(wxWindow* pParent, const CSatelliteDefnList& catalogue, COptions& options,
                            const wxFont& font = wxNullFont);

    void UpdateState();
    void LoadAndSortCatalogue(int nColumn, bool bAscending);
    void FillCatalogueList();
    void OnAdd();
    void OnRemove();
    void SortSelection();
    // OK: writes the chosen satellites into the options and ends with wxID_OK.
    void OnOK();
    // Beeps counted (tests); each also sounds the bell.
    int GetBeepCount() const { return m_nBeeps; }

    wxTextCtrl* m_pFilter = nullptr;
    CFlickerFreeListCtrl* m_pList = nullptr;
    CFlickerFreeListCtrl* m_pSelection = nullptr;
    wxButton* m_pOK = nullptr;
    wxButton* m_pAdd = nullptr;
    wxButton* m_pRemove = nullptr;
    wxStaticText* m_pPrompt = nullptr;
    wxStaticText* m_pStatus = nullptr; // why the catalogue list is empty (hidden while it has sets)

private:
    void Beep();

    const CSatelliteDefnList& m_catalogue;
    COptions& m_options;
    CSatelliteCatalogueRows m_rows;
    wxSize m_sizeInitial;
    int m_nBeeps = 0;
};
