/*
 * Dialogs for picking a city, editing one station or the home position, and managing the station
 * list. CWorldCities shows a filterable table of cities and returns the chosen table row.
 * CStationDlg keeps latitude/longitude and the grid square in step, guarding its own updates with
 * m_bUpdating and ignoring events until m_bInitialised, and resolves the time zone against this
 * computer's zone list. CStationListDlg edits a working copy of the stations, copies it to the
 * application's list after each change and posts nMsgStations so the view redraws. Its editing,
 * file-choice, error and help steps go through replaceable std::function members.
 */
#include "shell/StationDialogs.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/hyperlink.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>

#include "astro/Locator.h"
#include "astro/Sun.h"
#include "core/AppFolders.h"
#include "core/Numbers.h"
#include "core/MessageTarget.h"
#include "core/RegisteredMessages.h"
#include "core/gui/MyControls.h"
#include "core/gui/MyListCtrl.h"
#include "core/gui/ShellExecute.h"
#include "mapwnd/StationEdit.h"
#include "mapwnd/StationTime.h"
#include "shell/TerravaneApp.h"

namespace {

std::string ToLowerText(std::string str)
{
    // The cast to unsigned char keeps bytes above 127, such as those of UTF-8 text, in the range
    // std::tolower accepts; only ASCII letters change.
    std::transform(str.begin(), str.end(), str.begin(), [](unsigned char c) { return std::tolower(c); });
    return str;
}

std::string Text(const wxTextCtrl* p)
{
    // The control's text as UTF-8, the encoding every std::string in these dialogs uses.
    return p->GetValue().utf8_string();
}

wxFont MonospaceFont(int nPoints)
{
    // Uses the application's monospace font only when wxTheApp is a CTerravaneApp; under any other
    // application object, or none, a plain teletype-family font of the same size is used.
    return wxTheApp && dynamic_cast<CTerravaneApp*>(wxTheApp)
               ? CTerravaneApp::CreateMonospaceFont(nPoints)
               : wxFont(wxFontInfo(nPoints).Family(wxFONTFAMILY_TELETYPE));
}

} // namespace

CWorldCitiesTable& GetWorldCitiesTable()
{
    // One table shared by every dialog that uses the default, built on first use; once loaded it
    // stays loaded, so LoadAndFill reads the file only the first time.
    static CWorldCitiesTable s_table;
    return s_table;
}

// ---------------------------------------------------------------- World Cities

CWorldCities::CWorldCities(wxWindow* pParent, const std::string& strFilter, CWorldCitiesTable* pTable,
                           const std::string& strPath)
    : CMyDialog(pParent, wxID_ANY, "World Cities", wxDefaultPosition, wxSize(760, 480),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_strFilter(strFilter), m_table(pTable ? *pTable : GetWorldCitiesTable()),
      m_strPath(strPath.empty() ? (CAppFolders::GetProgramFolder() / CWorldCitiesTable::kFileName).string() : strPath)
{
    // Error reporting is a member so it can be replaced; by default it shows a modal error box
    // owned by this dialog.
    m_fnShowError = [this](const std::string& strText) {
        wxMessageBox(wxString::FromUTF8(strText), "Import", wxOK | wxICON_ERROR, this);
    };
    auto* pTop = new wxBoxSizer(wxVERTICAL);
    auto* pRow = new wxBoxSizer(wxHORIZONTAL);
    pRow->Add(new wxStaticText(this, wxID_ANY, "Filter:"), 0, wxALIGN_CENTRE_VERTICAL | wxRIGHT, 6);
    m_pFilter = new wxTextCtrl(this, IDC_FILTER, wxString::FromUTF8(strFilter));
    pRow->Add(m_pFilter, 1, wxALIGN_CENTRE_VERTICAL | wxRIGHT, 12);
    m_pOK = new wxButton(this, wxID_OK, wxString::FromUTF8("\xF0\x9F\x92\xBE  Save"));
    m_pOK->SetDefault();
    pRow->Add(m_pOK, 0, wxALIGN_CENTRE_VERTICAL);
    pTop->Add(pRow, 0, wxEXPAND | wxALL, 8);
    auto* pLinkRow = new wxBoxSizer(wxHORIZONTAL);
    pLinkRow->Add(new wxStaticText(this, wxID_ANY, "Source: "), 0, wxALIGN_CENTRE_VERTICAL);
    auto* pLink = new wxHyperlinkCtrl(this, IDC_SOURCE, kSourceLink, kSourceLink);
    pLinkRow->Add(pLink, 0, wxALIGN_CENTRE_VERTICAL);
    pTop->Add(pLinkRow, 0, wxLEFT | wxRIGHT | wxBOTTOM, 8);
    // Single selection: OnOK takes only the first selected row.
    m_pList = new CFlickerFreeListCtrl(this, IDC_LIST, wxDefaultPosition, wxDefaultSize, wxLC_SINGLE_SEL);
    m_pList->SetFont(MonospaceFont(10));
    m_pList->InsertColumn(0, "City");
    m_pList->InsertColumn(1, "Country");
    m_pList->InsertColumn(2, "Region");
    m_pList->InsertColumn(3, "");
    pTop->Add(m_pList, 1, wxEXPAND);
    SetSizer(pTop);
    SetMinSize(wxSize(480, 300));

    pLink->Bind(wxEVT_HYPERLINK, [this](wxHyperlinkEvent&) { ShellExecuteWithErrorBox(this, kSourceLink); });
    // Each change of the filter text refilters and rebuilds the whole list.
    m_pFilter->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        m_strFilter = Text(m_pFilter);
        FillList();
    });
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
    Bind(
        wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { OnOK(); }, IDC_LIST);
    // Save is enabled only while the list reports a single selection.
    Bind(
        wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(m_pList->IsSingleSelection()); }, wxID_OK);
    // Loading is deferred until the event loop runs, so the dialog appears before the possibly
    // slow file read; on failure the error is shown and the dialog stays open with an empty list.
    CallAfter([this] { LoadAndFill(); });
}

bool CWorldCities::LoadAndFill()
{
    wxBusyCursor wait;
    // An already loaded table is not read again, even when m_strPath differs from the file it came
    // from.
    if (!m_table.IsLoaded()) {
        std::string strError;
        if (!m_table.Load(m_strPath, &strError)) {
            m_fnShowError("Failed to read file: " + m_strPath);
            return false;
        }
    }
    FillList();
    return true;
}

void CWorldCities::FillList()
{
    CListRows& rows = m_pList->GetRows();
    rows.DeleteAllItems();
    // Each row's item data is its index in the table, not its list position. If the filter leaves
    // table rows 5 and 9, list items 0 and 1 carry 5 and 9, and OnOK returns 5 or 9.
    for (size_t i : m_table.Filter(m_strFilter))
        rows.AddRow({m_table.m_aCities[i], m_table.m_aCountries[i], m_table.m_aRegions[i], ""},
                    static_cast<std::intptr_t>(i));
    m_pList->RowsChanged();
    m_pList->AutoSizeColumns();
}

void CWorldCities::OnOK()
{
    const int nItem = m_pList->GetFirstSelected();
    // A negative item means no row is selected.
    if (nItem < 0) return; // nothing chosen: the dialog stays open
    m_nSelected = static_cast<int>(m_pList->GetItemData(nItem));
    // When shown modelessly, only the return code is set and the window stays up.
    if (IsModal())
        EndModal(wxID_OK);
    else
        SetReturnCode(wxID_OK);
}

// ---------------------------------------------------------------- Station

CStationDlg::CStationDlg(wxWindow* pParent, bool bHome, double dLat, double dLon, const std::string& strSquare,
                         const std::string& strTitle, const std::string& strLocation, const std::string& strTimezone,
                         const std::string& strRegistryKey, const std::vector<SRegistryZone>* pZones)
    : CMyDialog(pParent, wxID_ANY, bHome ? "Home Location" : "Station"), m_bHome(bHome), m_dLat(dLat), m_dLon(dLon),
      m_strTitle(strTitle), m_strLocation(strLocation), m_strSquare(strSquare), m_strTimezone(strTimezone),
      m_strStoredTimezone(strTimezone), m_strStoredKey(strRegistryKey)
{
    // Two columns: labels on the left, controls on the right; only the control column grows.
    auto* pGrid = new wxFlexGridSizer(2, 6, 8);
    pGrid->AddGrowableCol(1);
    auto label = [&](const char* psz) {
        pGrid->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8(psz)), 0, wxALIGN_CENTRE_VERTICAL);
    };
    label("Search:");
    auto* pCities = new wxButton(this, IDC_WORLD_CITIES, wxString::FromUTF8("\xF0\x9F\x97\x81 World Cities"));
    pGrid->Add(pCities, 0);
    label("City/Title:");
    m_pTitle = new wxTextCtrl(this, IDC_TITLE, wxString::FromUTF8(strTitle));
    pGrid->Add(m_pTitle, 1, wxEXPAND);
    label("Country:");
    m_pLocation = new wxTextCtrl(this, IDC_LOCATION, wxString::FromUTF8(strLocation));
    pGrid->Add(m_pLocation, 1, wxEXPAND);
    label("Timezone:");
    auto* pZoneColumn = new wxBoxSizer(wxVERTICAL);
    // Two combo boxes list the same zones in the same order, one by display name and one by label;
    // the bindings below keep their selections equal.
    m_pZones = new CMyComboBox(this, IDC_TIMEZONE);
    m_pLabels = new CMyComboBox(this, IDC_TIMEZONE_LABEL);
    pZoneColumn->Add(m_pZones, 0, wxEXPAND | wxBOTTOM, 4);
    pZoneColumn->Add(m_pLabels, 0, wxEXPAND | wxBOTTOM, 4);
    pZoneColumn->Add(
        new wxStaticText(this, wxID_ANY, wxString::FromUTF8("\xE2\x9A\xA0 If not selected then time is not shown")));
    pGrid->Add(pZoneColumn, 1, wxEXPAND);
    label("Latitude:");
    auto* pLatRow = new wxBoxSizer(wxHORIZONTAL);
    m_pNorthSouth = new wxChoice(this, IDC_NORTH_SOUTH);
    m_pNorthSouth->Append("North");
    m_pNorthSouth->Append("South");
    // The masked edits show magnitudes only; the sign lives in the North/South and West/East
    // choices.
    m_pLatitude = new CMyMFCMaskedEdit(this, IDC_LATITUDE);
    pLatRow->Add(m_pNorthSouth, 0, wxRIGHT, 6);
    pLatRow->Add(m_pLatitude, 1);
    pGrid->Add(pLatRow, 1, wxEXPAND);
    label("Longitude:");
    auto* pLonRow = new wxBoxSizer(wxHORIZONTAL);
    m_pWestEast = new wxChoice(this, IDC_WEST_EAST);
    m_pWestEast->Append("West");
    m_pWestEast->Append("East");
    m_pLongitude = new CMyMFCMaskedEdit(this, IDC_LONGITUDE);
    pLonRow->Add(m_pWestEast, 0, wxRIGHT, 6);
    pLonRow->Add(m_pLongitude, 1);
    auto* pMapLink = new wxHyperlinkCtrl(this, IDC_MAP_LINK, "Google Maps", "https://www.google.com/maps");
    pLonRow->Add(pMapLink, 0, wxALIGN_CENTRE_VERTICAL | wxLEFT, 8);
    pGrid->Add(pLonRow, 1, wxEXPAND);
    label("Grid:");
    auto* pSquareRow = new wxBoxSizer(wxHORIZONTAL);
    m_pSquare = new wxTextCtrl(this, IDC_SQUARE, wxString::FromUTF8(strSquare));
    m_pSquare->SetMaxLength(6);
    pSquareRow->Add(m_pSquare, 0);
    pSquareRow->Add(new wxStaticText(this, wxID_ANY, "(For radio enthusiasts)"), 0, wxALIGN_CENTRE_VERTICAL | wxLEFT,
                    8);
    pGrid->Add(pSquareRow, 1, wxEXPAND);

    const wxFont mono = MonospaceFont(10);
    m_pLatitude->SetFont(mono);
    m_pLongitude->SetFont(mono);
    m_pSquare->SetFont(mono);

    auto* pTop = new wxBoxSizer(wxVERTICAL);
    pTop->Add(pGrid, 1, wxEXPAND | wxALL, 10);
    pTop->Add(new wxStaticText(this, wxID_ANY,
                               "Use your favourite mapping program to find latitude and longitude; Google maps is "
                               "recommended."),
              0, wxLEFT | wxRIGHT, 10);
    auto* pButtons = new wxBoxSizer(wxHORIZONTAL);
    m_pStatus = new wxStaticText(this, IDC_STATUS, "Status");
    pButtons->Add(m_pStatus, 1, wxALIGN_CENTRE_VERTICAL);
    m_pOK = new wxButton(this, wxID_OK, "OK");
    m_pOK->SetDefault();
    pButtons->Add(m_pOK, 0, wxLEFT, 6);
    pButtons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxLEFT, 6);
    pTop->Add(pButtons, 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(pTop);

    // Opening.
    if (m_bHome) m_pTitle->Disable();
    // Masks are set before WritePosition so the first values are written in the masked format.
    m_pLatitude->EnableMask(kLatitudeMask, kLatitudeTemplate);
    m_pLongitude->EnableMask(kLongitudeMask, kLongitudeTemplate);
    WritePosition();
    // Latitude 0 shows North; longitude 0 shows West, since negative longitudes are west.
    m_pNorthSouth->SetSelection(m_dLat >= 0 ? 0 : 1);
    m_pWestEast->SetSelection(m_dLon <= 0 ? 0 : 1);
    {
        wxBusyCursor wait;
        m_atzi.clear();
        // GetTimeZones fills four parallel vectors, one entry per zone; a caller-supplied pZones
        // list replaces the computer's own. SortTimeZones reorders m_atzi and keeps the three
        // string vectors in the same order, so an index still names one zone in all four.
        GetTimeZones(pZones ? *pZones : GetRegistryZones(), m_atzi, m_astrKeys, m_astrLabels, m_astrDisplay);
        SortTimeZones(m_atzi, {&m_astrKeys, &m_astrLabels, &m_astrDisplay}, 2);
        FillTimeZones();
    }
    // Set only after every field is filled, so the text and choice events raised while filling are
    // ignored by OnPositionChanged, OnSquareChanged and ValidateFields.
    m_bInitialised = true;
    // An empty square is derived from the position and written under the guard, so OnSquareChanged
    // does not read it back as a new square.
    if (m_strSquare.empty()) {
        m_strSquare = LatLonToLocator(m_dLat, m_dLon);
        m_bUpdating = true;
        m_pSquare->ChangeValue(wxString::FromUTF8(m_strSquare));
        m_bUpdating = false;
    }

    m_pNorthSouth->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnPositionChanged(); });
    m_pWestEast->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnPositionChanged(); });
    m_pLatitude->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnPositionChanged(); });
    m_pLongitude->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnPositionChanged(); });
    m_pSquare->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnSquareChanged(); });
    m_pZones->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) {
        // Any user choice, "- None -" included, marks the zone as touched; OnOK then no longer
        // falls back to the stored zone.
        m_bZoneTouched = true;
        m_pLabels->SetSelection(m_pZones->GetSelection());
    });
    m_pLabels->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) {
        m_bZoneTouched = true;
        m_pZones->SetSelection(m_pLabels->GetSelection());
    });
    pCities->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnWorldCities(); });
    pMapLink->Bind(wxEVT_HYPERLINK, [this](wxHyperlinkEvent&) { ShellExecuteWithErrorBox(this, GetMapLink()); });
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
    // Validation runs on every idle event, so the status line and OK follow each edit; Skip lets
    // other idle handlers run too.
    Bind(wxEVT_IDLE, [this](wxIdleEvent& e) {
        ValidateFields();
        e.Skip();
    });
    ValidateFields();
}

void CStationDlg::FillTimeZones()
{
    m_pZones->Clear();
    m_pLabels->Clear();
    // Item 0 is "- None -" with data -1; zone j becomes item j+1 with data j, so nSelect 0 means
    // no zone.
    m_pZones->AddString("- None -", -1);
    m_pLabels->AddString("- None -", -1);
    for (size_t j = 0; j < m_atzi.size(); ++j) {
        m_pZones->AddString(m_astrDisplay[j], static_cast<int>(j));
        m_pLabels->AddString(m_astrLabels[j], static_cast<int>(j));
    }
    int nSelect = 0;
    // Home without a zone: the computer's zone is picked, first by its key name and then by a
    // label containing its standard name after the first character. A station without a zone stays
    // at "- None -".
    if (m_strTimezone.empty() && m_bHome) {
        // The computer's own zone.
        SRegistryZone pc;
        if (GetComputerTimeZone(nullptr, &pc)) {
            for (size_t j = 0; j < m_astrKeys.size() && nSelect == 0; ++j)
                if (m_astrKeys[j] == pc.strKey) nSelect = static_cast<int>(j) + 1;
            for (size_t j = 0; j < m_astrLabels.size() && nSelect == 0; ++j) {
                const size_t nAt = m_astrLabels[j].find(pc.strStd);
                // nAt > 0 rejects a match at the very start of the label, and an empty standard
                // name never matches.
                if (!pc.strStd.empty() && nAt != std::string::npos && nAt > 0) nSelect = static_cast<int>(j) + 1;
            }
        }
    } else if (!m_strTimezone.empty()) {
        for (size_t j = 0; j < m_astrDisplay.size() && nSelect == 0; ++j)
            if (m_astrDisplay[j] == m_strTimezone) nSelect = static_cast<int>(j) + 1;
        // A text written on another computer: its key name still names the zone.
        for (size_t j = 0; j < m_astrKeys.size() && nSelect == 0 && !m_strStoredKey.empty(); ++j)
            if (m_astrKeys[j] == m_strStoredKey) nSelect = static_cast<int>(j) + 1;
        // Records whether a stored zone was found; an unmatched stored zone such as one from
        // another computer, with no matching key, leaves "- None -" shown and is kept by OnOK
        // unless the user picks a zone.
        m_bZoneMatched = nSelect != 0;
    }
    m_pZones->SetSelection(nSelect);
    m_pLabels->SetSelection(nSelect);
}

void CStationDlg::WritePosition()
{
    // The old guard value is restored rather than cleared, so callers already under the guard,
    // OnSquareChanged and TakeCity, keep it set until they finish.
    const bool bUpdating = m_bUpdating;
    m_bUpdating = true;
    m_pLatitude->SetWindowText(MaskedValueText(m_dLat, kLatitudeTemplate));
    m_pLongitude->SetWindowText(MaskedValueText(m_dLon, kLongitudeTemplate));
    m_bUpdating = bUpdating;
}

void CStationDlg::OnPositionChanged()
{
    // Ignores events before initialisation and those raised by the dialog's own writes.
    if (!m_bInitialised || m_bUpdating) return;
    m_bUpdating = true;
    // Magnitudes are clamped before the sign is applied: 95 with South gives 90 and then -90.
    m_dLat = std::clamp(MaskedTextValue(m_pLatitude->GetWindowText()), -90.0, 90.0);
    m_dLon = std::clamp(MaskedTextValue(m_pLongitude->GetWindowText()), -180.0, 180.0);
    // South is choice 1 and West is choice 0; each makes its value negative.
    if (m_pNorthSouth->GetSelection() == 1) m_dLat = -m_dLat;
    if (m_pWestEast->GetSelection() == 0) m_dLon = -m_dLon;
    m_strSquare = LatLonToLocator(m_dLat, m_dLon);
    // ChangeValue raises no text event, and the guard would stop OnSquareChanged anyway, so the
    // square cannot move the position back.
    m_pSquare->ChangeValue(wxString::FromUTF8(m_strSquare));
    m_bUpdating = false;
}

void CStationDlg::OnSquareChanged()
{
    if (!m_bInitialised || m_bUpdating) return;
    const std::string strSquare = Text(m_pSquare);
    // Only a new square moves the position (a renamed station stays put).
    if (strSquare == m_strSquare) return;
    m_bUpdating = true;
    m_strSquare = strSquare;
    // Partial or invalid squares are kept as text while the position stays where it was; only a
    // valid locator moves it.
    if (IsValidLocator(m_strSquare)) {
        LocatorToLatLon(m_strSquare, &m_dLat, &m_dLon);
        WritePosition();
        m_pNorthSouth->SetSelection(m_dLat >= 0 ? 0 : 1);
        m_pWestEast->SetSelection(m_dLon >= 0 ? 1 : 0);
    }
    m_bUpdating = false;
}

void CStationDlg::ValidateFields()
{
    // Until initialisation ends, the status line keeps its placeholder text.
    if (!m_bInitialised || m_bUpdating) return;
    m_strTitle = Text(m_pTitle);
    // Trailing spaces are removed; for an empty or all-space title, npos + 1 wraps to 0 and the
    // whole text is erased.
    m_strTitle.erase(m_strTitle.find_last_not_of(' ') + 1);
    m_strSquare = Text(m_pSquare);
    // The check uses the unsigned magnitudes from the masked edits; an empty message means every
    // field is valid.
    const std::string strMessage =
        StationValidationMessage(MaskedTextValue(m_pLatitude->GetWindowText()),
                                 MaskedTextValue(m_pLongitude->GetWindowText()), m_strTitle, m_strSquare);
    // The label is set only when the text changes, not on every idle event.
    if (m_pStatus->GetLabel().utf8_string() != strMessage) m_pStatus->SetLabel(wxString::FromUTF8(strMessage));
    m_pOK->Enable(strMessage.empty());
}

void CStationDlg::TakeCity(const CWorldCitiesTable& table, size_t nRow)
{
    // A row outside the table is ignored, so an unset selection changes nothing.
    if (nRow >= table.GetCount()) return;
    m_strTitle = table.m_aCities[nRow];
    // The location becomes "Country, Region", for example "France, Île-de-France".
    m_strLocation = table.m_aCountries[nRow] + ", " + table.m_aRegions[nRow];
    m_bUpdating = true;
    m_pTitle->ChangeValue(wxString::FromUTF8(m_strTitle));
    m_pLocation->ChangeValue(wxString::FromUTF8(m_strLocation));
    m_dLat = table.m_aLatitudes[nRow];
    m_dLon = table.m_aLongitudes[nRow];
    WritePosition();
    m_pNorthSouth->SetSelection(m_dLat >= 0 ? 0 : 1);
    m_pWestEast->SetSelection(m_dLon <= 0 ? 0 : 1);
    m_bUpdating = false;
    // Called after the guard is cleared so the written fields go through the same clamp, sign and
    // square derivation as typed ones.
    OnPositionChanged();

    // A zone already selected, any item with data 0 or more, is kept; only "- None -" lets the
    // city choose one.
    if (m_pZones->GetSelectedItemData(-1) >= 0) return; // a zone chosen already stays
    const std::string strCity = ToLowerText(table.m_aCities[nRow]);
    const std::string strCountry = ToLowerText(table.m_aCountries[nRow]);
    int nFound = -1;
    // Case-insensitive substring search: the city name in the zone display names first, then the
    // country in the labels; the first hit wins and an empty name never matches.
    for (size_t j = 0; j < m_astrDisplay.size() && nFound < 0; ++j)
        if (!strCity.empty() && ToLowerText(m_astrDisplay[j]).find(strCity) != std::string::npos)
            nFound = static_cast<int>(j);
    for (size_t j = 0; j < m_astrLabels.size() && nFound < 0; ++j)
        if (!strCountry.empty() && ToLowerText(m_astrLabels[j]).find(strCountry) != std::string::npos)
            nFound = static_cast<int>(j);
    if (nFound >= 0) {
        m_pZones->SelectByItemData(nFound);
        m_pLabels->SelectByItemData(nFound);
        // Counts as a user choice, so OnOK will not fall back to the stored zone.
        m_bZoneTouched = true;
    }
}

void CStationDlg::OnWorldCities()
{
    // The city filter starts with the current title text.
    CWorldCities dlg(this, Text(m_pTitle));
    // m_nSelected is set only in the city dialog's OnOK, which is the only path to wxID_OK there.
    if (dlg.ShowModal() == wxID_OK) TakeCity(dlg.m_table, static_cast<size_t>(dlg.m_nSelected));
}

std::string CStationDlg::GetMapLink() const
{
    // Numbers without the locale: a point, never a comma.
    return "https://www.google.com/maps/@?api=1&map_action=map&center=" + FormatFixed(m_dLat, 7) + "," +
           FormatFixed(m_dLon, 7) + "&zoom=18&basemap=satellite";
}

void CStationDlg::OnOK()
{
    // -1 is "- None -"; the bounds check also covers data outside the zone vectors.
    const int nData = m_pZones->GetSelectedItemData(-1);
    if (nData < 0 || static_cast<size_t>(nData) >= m_astrDisplay.size()) {
        // With no zone chosen, the stored zone and key survive only when the stored text was not
        // found at opening, the combos were never touched and a zone was stored; otherwise both
        // are cleared.
        if (!m_bZoneMatched && !m_bZoneTouched && !m_strStoredTimezone.empty()) {
            // A stored zone this computer's list does not know is kept.
            m_strTimezone = m_strStoredTimezone;
            m_strRegistryKey = m_strStoredKey;
        } else {
            m_strTimezone.clear();
            m_strRegistryKey.clear();
        }
    } else {
        m_strTimezone = m_astrDisplay[static_cast<size_t>(nData)];
        m_strRegistryKey = m_astrKeys[static_cast<size_t>(nData)];
    }
    // The title is trimmed as in ValidateFields, whose check keeps OK disabled while any field is
    // invalid.
    m_strTitle = Text(m_pTitle);
    m_strTitle.erase(m_strTitle.find_last_not_of(' ') + 1);
    m_strLocation = Text(m_pLocation);
    m_strSquare = Text(m_pSquare);
    if (IsModal())
        EndModal(wxID_OK);
    else
        SetReturnCode(wxID_OK);
}

// ---------------------------------------------------------------- Station List

std::string StationSunText(bool bSunrise, std::int64_t tNow, bool bUTC, double dLat, double dLon)
{
    int nStatus = -1;
    // nStatus starts at -1 so that only an explicit always-up or always-down report takes the
    // special texts.
    const int s = GetSunEventSeconds(bSunrise, tNow, bUTC, dLat, dLon, &nStatus);
    if (nStatus == SUN_ALWAYS_UP) return "  :  :  ";
    if (nStatus == SUN_ALWAYS_DOWN) return "##:##:##";
    char sz[32];
    // Seconds are shown as hh:mm:ss: 23456 gives 06:30:56.
    std::snprintf(sz, sizeof sz, "%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
    return sz;
}

// m_list is the working copy edited here; m_appList refers to the application's list, which
// ApplyToApp and OnOK overwrite from it.
CStationListDlg::CStationListDlg(wxWindow* pParent, CStationList& appList, IMessageTarget* pView)
    : CLivePreviewDlg(pParent, wxID_ANY, "Station List", wxDefaultPosition, wxSize(900, 480),
                      wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_list(appList), m_appList(appList), m_pView(pView)
{
    KeepOnCancel(m_appList);
    // A new station is given an empty square so CStationDlg derives it from the position; fields
    // are copied back only after OK, and false tells the caller nothing changed.
    m_fnEditStation = [this](CStation& station, bool bNew) {
        CStationDlg dlg(this, false, station.m_dLat, station.m_dLon, bNew ? "" : station.m_strSquare,
                        station.m_strTitle, station.m_strLocation, station.m_strTimezone, station.m_strRegistryKey);
        if (dlg.ShowModal() != wxID_OK) return false;
        station.m_dLat = dlg.m_dLat;
        station.m_dLon = dlg.m_dLon;
        station.m_strSquare = dlg.m_strSquare;
        station.m_strTitle = dlg.m_strTitle;
        station.m_strLocation = dlg.m_strLocation;
        station.m_strTimezone = dlg.m_strTimezone;
        station.m_strRegistryKey = dlg.m_strRegistryKey;
        return true;
    };
    // Both file dialogs start at Stations.xml in the data folder; an empty string means cancelled,
    // and OnImport and OnExport then do nothing.
    m_fnChooseFile = [this](bool bSave) -> std::string {
        const std::string strStart = (CAppFolders::GetDataFolder() / "Stations.xml").string();
        if (bSave) {
            CMyFileDialogSave dlg(this, "Save station definitions as XML", strStart, "XML files (*.XML)|*.XML;*.xml",
                                  wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
            return dlg.ShowModal() == wxID_OK ? dlg.m_strPath : std::string();
        }
        CMyFileDialogOpen dlg(this, "Load station definitions from XML", strStart, "XML files (*.XML)|*.XML;*.xml");
        return dlg.ShowModal() == wxID_OK ? dlg.m_strPath : std::string();
    };
    m_fnShowError = [this](const std::string& strText, const std::string& strCaption) {
        wxMessageBox(wxString::FromUTF8(strText), wxString::FromUTF8(strCaption), wxOK | wxICON_ERROR, this);
    };
    m_fnOpenHelp = [this](const std::string& strPath) { return ShellExecuteWithErrorBox(this, strPath); };

    auto* pTop = new wxBoxSizer(wxVERTICAL);
    auto* pButtons = new wxBoxSizer(wxHORIZONTAL);
    auto button = [&](int nId, const char* psz) {
        auto* p = new wxButton(this, nId, psz);
        pButtons->Add(p, 0, wxRIGHT, 4);
        return p;
    };
    button(IDC_ADD, "Add");
    m_pEdit = button(IDC_EDIT, "Edit");
    m_pDelete = button(IDC_DELETE, "Delete");
    button(IDC_SORT, "Sort A-Z");
    button(IDC_HELP, "Help");
    pButtons->AddStretchSpacer();
    button(IDC_MAJOR_CITIES, "Major Cities");
    auto* pImport = new CMyMFCButton(this, IDC_IMPORT, "Import");
    pImport->SetIconImage("actions/document-open", 16, 16);
    pButtons->Add(pImport, 0, wxRIGHT, 4);
    auto* pExport = new CMyMFCButton(this, IDC_EXPORT, "Export");
    pExport->SetIconImage("actions/document-save", 16, 16);
    pButtons->Add(pExport, 0);
    pTop->Add(pButtons, 0, wxEXPAND | wxALL, 8);

    m_pList = new CFlickerFreeListCtrl(this, IDC_LIST);
    // The check box of each row holds the station's enabled flag.
    m_pList->EnableCheckBoxes();
    m_pList->SetFont(MonospaceFont(12));
    const char* apszHeadings[] = {"\xE2\x98\x90", "Title",   "Location", "Latitude", "Longitude",
                                  "Timezone",     "Sunrise", "Sunset",   "Square",   ""};
    // Ten headings, matching the ten texts RowTexts returns.
    for (int i = 0; i < 10; ++i)
        m_pList->InsertColumn(i, apszHeadings[i]);
    pTop->Add(m_pList, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);

    auto* pOkRow = new wxBoxSizer(wxHORIZONTAL);
    pOkRow->AddStretchSpacer();
    m_pOK = new wxButton(this, wxID_OK, "OK");
    m_pOK->SetDefault();
    m_pOK->Disable();
    pOkRow->Add(m_pOK, 0, wxRIGHT, 6);
    pOkRow->Add(new wxButton(this, wxID_CANCEL, "Cancel"));
    pTop->Add(pOkRow, 0, wxEXPAND | wxALL, 8);
    SetSizer(pTop);
    SetMinSize(wxSize(640, 300));

    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(); }, IDC_ADD);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnEdit(); }, IDC_EDIT);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); }, IDC_DELETE);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnSort(); }, IDC_SORT);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnHelp(); }, IDC_HELP);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnMajorCities(); }, IDC_MAJOR_CITIES);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnImport(); }, IDC_IMPORT);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnExport(); }, IDC_EXPORT);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
    Bind(
        wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { OnEdit(); }, IDC_LIST);
    Bind(
        wxEVT_LIST_ITEM_CHECKED, [this](wxListEvent& e) { OnCheck(static_cast<int>(e.GetIndex()), true); }, IDC_LIST);
    Bind(
        wxEVT_LIST_ITEM_UNCHECKED, [this](wxListEvent& e) { OnCheck(static_cast<int>(e.GetIndex()), false); },
        IDC_LIST);
    // Edit and Delete follow the selection count on every idle event.
    Bind(wxEVT_IDLE, [this](wxIdleEvent& e) {
        UpdateButtons();
        e.Skip();
    });

    FillList();
    // The position saved under the same name in OnOK is restored here.
    RestoreWindowPosition(this, kClassName);
}

std::vector<std::string> CStationListDlg::RowTexts(CStation& station) const
{
    // Sunrise and sunset are computed for the current moment on each fill, so every refill
    // refreshes them; outside a CTerravaneApp they are shown in UTC.
    const std::int64_t tNow = std::time(nullptr);
    const bool bUTC = wxTheApp && dynamic_cast<CTerravaneApp*>(wxTheApp) ? wxGetApp().m_options.m_time.bUTC : true;
    return {"",
            station.m_strTitle,
            station.m_strLocation,
            LatitudeColumnText(station.m_dLat),
            LongitudeColumnText(station.m_dLon),
            station.m_strTimezone.empty() ? "- Not Set -" : station.m_strTimezone,
            StationSunText(true, tNow, bUTC, station.m_dLat, station.m_dLon),
            StationSunText(false, tNow, bUTC, station.m_dLat, station.m_dLon),
            station.m_strSquare,
            ""};
}

void CStationListDlg::FillList()
{
    // Cleared while rows are added, so the check events raised by adding checked rows are ignored
    // by OnCheck.
    m_bFilled = false;
    CListRows& rows = m_pList->GetRows();
    rows.DeleteAllItems();
    for (size_t i = 0; i < m_list.GetSize(); ++i)
        rows.AddRow(RowTexts(m_list[i]), static_cast<std::intptr_t>(i), m_list[i].m_bEnable);
    m_pList->RowsChanged();
    m_pList->AutoSizeColumns();
    m_bFilled = true;
    // Every refill also copies the working list to the application and asks the view to redraw.
    ApplyToApp();
}

void CStationListDlg::ApplyToApp()
{
    m_appList = m_list;
    if (m_pView) m_pView->PostMessage(CPostedMessage{tvmsg::CMainFrame::nMsgStations, 0, 1, {}, {}, {}});
}

void CStationListDlg::OnAdd()
{
    CStation station;
    // A cancelled edit adds nothing.
    if (!m_fnEditStation(station, true)) return;
    station.m_bEnable = true;
    // A new station is always added enabled, at the end of the list.
    m_list.Add(station);
    SetChanged();
    ApplyToApp();
    FillList();
}

void CStationListDlg::OnEdit()
{
    const int nItem = m_pList->GetFirstSelected();
    if (nItem < 0 || static_cast<size_t>(nItem) >= m_list.GetSize()) return;
    // Edits a copy, so a cancelled edit leaves the list as it was.
    CStation station = m_list[static_cast<size_t>(nItem)];
    if (!m_fnEditStation(station, false)) return;
    station.m_bEnable = true; // the tags stay with the station
    m_list[static_cast<size_t>(nItem)] = station;
    SetChanged();
    ApplyToApp();
    FillList();
}

void CStationListDlg::OnDelete()
{
    const std::vector<int> anItems = m_pList->GetSelectedItems();
    if (anItems.empty()) return;
    // Erased in reverse order: for an ascending selection such as 1 and 3, station 3 goes before
    // removing 1 shifts it; out-of-range items are skipped.
    for (auto it = anItems.rbegin(); it != anItems.rend(); ++it)
        if (static_cast<size_t>(*it) < m_list.GetSize()) m_list.m_aStations.erase(m_list.m_aStations.begin() + *it);
    SetChanged();
    ApplyToApp();
    FillList();
}

void CStationListDlg::OnSort()
{
    wxBusyCursor wait;
    // The refill that follows copies the sorted list to the application.
    m_list.SortByTitle();
    FillList();
}

void CStationListDlg::OnMajorCities()
{
    wxBusyCursor wait;
    std::string strError;
    const auto path = CStationList::GetDefaultListPath();
    // The shipped list at the default path goes through the same Import as a chosen file; on
    // failure the error names the path and the list is not refilled.
    if (!m_list.Import(path, &strError)) {
        m_fnShowError("The list of major cities could not be loaded from " + path.string() + ".\n\n" + strError,
                      "Major Cities");
        return;
    }
    FillList();
    SetChanged();
}

void CStationListDlg::OnImport()
{
    const std::string strPath = m_fnChooseFile(false);
    if (strPath.empty()) return;
    wxBusyCursor wait;
    std::string strError;
    // On failure the list is not refilled, and the message tells the user it is unchanged.
    if (!m_list.Import(strPath, &strError)) {
        m_fnShowError("The stations could not be loaded from " + strPath + ".\n\n" + strError +
                          "\n\nThe list is unchanged.",
                      "Import");
        return;
    }
    FillList();
    SetChanged();
}

void CStationListDlg::OnExport()
{
    const std::string strPath = m_fnChooseFile(true);
    if (strPath.empty()) return;
    wxBusyCursor wait;
    std::string strError;
    // Saves the working copy, including changes the application list holds but the user file does
    // not yet.
    if (!m_list.Save(strPath, &strError))
        m_fnShowError("The stations could not be saved to " + strPath + ".\n\n" + strError, "Export");
}

std::string CStationListDlg::HelpPath()
{
    // Static so the Stations ribbon's Help command opens the same file without a dialog.
    return (CAppFolders::GetProgramFolder() / "StationListHelp.pdf").string();
}

void CStationListDlg::OnHelp()
{
    m_fnOpenHelp(HelpPath());
}

void CStationListDlg::OnCheck(int nItem, bool bChecked)
{
    // Ignored during a refill and for rows outside the list.
    if (!m_bFilled || nItem < 0 || static_cast<size_t>(nItem) >= m_list.GetSize()) return;
    m_list[static_cast<size_t>(nItem)].m_bEnable = bChecked;
    SetChanged();
    ApplyToApp();
}

void CStationListDlg::UpdateButtons()
{
    const int nSelected = m_pList->GetSelectedItemCount();
    m_pDelete->Enable(nSelected >= 1);
    m_pEdit->Enable(nSelected == 1);
}

void CStationListDlg::OnOK()
{
    // The check boxes are copied back once more before the list is committed, so m_list matches
    // what the list control shows.
    for (int i = 0; i < m_pList->GetItemCount() && static_cast<size_t>(i) < m_list.GetSize(); ++i)
        m_list[static_cast<size_t>(i)].m_bEnable = m_pList->GetCheck(i);
    m_appList = m_list;
    SaveWindowPosition(this, kClassName);
    if (IsModal())
        EndModal(wxID_OK);
    else {
        SetReturnCode(wxID_OK);
        // A modeless dialog is hidden, not destroyed.
        Hide();
    }
}

void CStationListDlg::PreviewRestored()
{
    // Posts the same stations message as ApplyToApp, so the view redraws from the application's
    // list.
    if (m_pView) m_pView->PostMessage(CPostedMessage{tvmsg::CMainFrame::nMsgStations, 0, 1, {}, {}, {}});
}
