// The station dialogs under Xvfb: the Station dialog keeps position and
// square in step and validates, World Cities filters and fills a station, the
// Station List applies every change at once, imports and exports, and puts
// the list back on Cancel. Pictures of the dialogs are kept.
#include <gtest/gtest.h>

#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "astro/Locator.h"
#include "core/AppFolders.h"
#include "core/MessageTarget.h"
#include "core/RegisteredMessages.h"
#include "core/gui/MyControls.h"
#include "core/gui/MyListCtrl.h"
#include "shell/StationDialogs.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/gui/ScreenPicture.h"

namespace fs = std::filesystem;

namespace {

class StationDialogsTest : public tvtest::CWxTestSuite {
protected:
    void SetUp() override
    {
        CLivePreviewDlg::SetQuitQuestion([this](wxWindow*) {
            ++m_nAsked;
            return m_bQuit;
        });
    }
    void TearDown() override { CLivePreviewDlg::SetQuitQuestion(nullptr); }

    int m_nAsked = 0;
    bool m_bQuit = true;
};

} // namespace

static void KeepPicture(wxWindow* pWnd, const char* pszName)
{
    EXPECT_TRUE(guitest::SaveScreenPicture(pWnd, pszName));
    pWnd->Hide();
}

namespace {

CWorldCitiesTable SmallTable()
{
    CWorldCitiesTable table;
    table.Parse("City,ASCII Name,Latitude,Longitude,Population,Country,Country Code,Time Zone,Region\n"
                "# a comment\n"
                "London,London,51.50853,-0.12574,8961989,United Kingdom,GB,Europe/London,England\n"
                "Paris,Paris,48.85341,2.3488,2138551,France,FR,Europe/Paris,\"Ile-de-France, Paris\"\n"
                "Sydney,Sydney,-33.86785,151.20732,4627345,Australia,AU,Australia/Sydney,New South Wales\n"
                "Londrina,Londrina,-23.31028,-51.16278,506701,Brazil,BR,America/Sao_Paulo,Parana\n");
    return table;
}

CStation MakeStation(const char* pszTitle, double dLat, double dLon, bool bEnable = true)
{
    CStation s;
    s.m_strTitle = pszTitle;
    s.m_dLat = dLat;
    s.m_dLon = dLon;
    s.m_bEnable = bEnable;
    s.m_strTags = std::string("tag ") + pszTitle;
    return s;
}

} // namespace

TEST_F(StationDialogsTest, StationDialogKeepsPositionAndSquareInStepAndValidates)
{
    CStationDlg dlg(nullptr, false, 0.0, 0.0, "", "", "", "");
    EXPECT_EQ(dlg.GetTitle(), "Station");
    // Latitude 0 and longitude 0 show "North" and "West"; the square is filled.
    EXPECT_EQ(dlg.m_pNorthSouth->GetStringSelection(), "North");
    EXPECT_EQ(dlg.m_pWestEast->GetStringSelection(), "West");
    EXPECT_EQ(dlg.m_pSquare->GetValue(), "JJ00aa");
    // Unused integer places are blank, not the mask's "_".
    EXPECT_EQ(dlg.m_pLatitude->GetWindowText(), "  0.00000000");
    EXPECT_EQ(dlg.m_pZones->GetSelection(), 0); // "- None -" in station mode
    EXPECT_EQ(dlg.m_pZones->GetString(0), "- None -");
    EXPECT_GT(dlg.m_pZones->GetCount(), 100u);

    // No title yet.
    dlg.ValidateFields();
    EXPECT_EQ(dlg.m_pStatus->GetLabel(), "Title is required");
    EXPECT_FALSE(dlg.m_pOK->IsEnabled());
    dlg.m_pTitle->ChangeValue("Home base");
    dlg.ValidateFields();
    EXPECT_EQ(dlg.m_pStatus->GetLabel(), "");
    EXPECT_TRUE(dlg.m_pOK->IsEnabled());

    // A four-character square moves the position to its centre.
    dlg.m_pSquare->SetValue("IO91");
    EXPECT_NEAR(dlg.m_dLat, 51.5, 1e-9);
    EXPECT_NEAR(dlg.m_dLon, -1.0, 1e-9);
    EXPECT_EQ(dlg.m_pNorthSouth->GetStringSelection(), "North");
    EXPECT_EQ(dlg.m_pWestEast->GetStringSelection(), "West");
    EXPECT_EQ(dlg.m_pLongitude->GetWindowText(), "  1.00000000");

    // A renamed station stays where it is.
    dlg.m_pTitle->SetValue("Renamed");
    EXPECT_NEAR(dlg.m_dLat, 51.5, 1e-9);

    // A new latitude gives the six-character square.
    dlg.m_pLatitude->SetValue(" 52.20000000");
    EXPECT_NEAR(dlg.m_dLat, 52.2, 1e-9);
    EXPECT_EQ(dlg.m_pSquare->GetValue().Len(), 6u);
    EXPECT_EQ(dlg.m_pSquare->GetValue().Left(4), "IO92");
    dlg.m_pNorthSouth->SetSelection(1);
    wxCommandEvent choice(wxEVT_CHOICE, CStationDlg::IDC_NORTH_SOUTH);
    dlg.m_pNorthSouth->ProcessWindowEvent(choice);
    EXPECT_NEAR(dlg.m_dLat, -52.2, 1e-9);

    // 90 exactly is refused, 89.99999999 taken.
    dlg.m_pLatitude->SetValue(" 90.00000000");
    dlg.ValidateFields();
    EXPECT_EQ(dlg.m_pStatus->GetLabel(), "Invalid latitude");
    EXPECT_FALSE(dlg.m_pOK->IsEnabled());
    dlg.m_pLatitude->SetValue(" 89.99999999");
    dlg.ValidateFields();
    EXPECT_TRUE(dlg.m_pOK->IsEnabled());
    KeepPicture(&dlg, "station_dialog.png");

    // OK with "- None -": no zone.
    dlg.OnOK();
    EXPECT_EQ(dlg.m_strTimezone, "");
    EXPECT_EQ(dlg.m_strRegistryKey, "");
    EXPECT_EQ(dlg.m_strTitle, "Renamed");
}

TEST_F(StationDialogsTest, StationDialogTimeZones)
{
    const auto& zones = GetRegistryZones();
    const auto it = std::find_if(zones.begin(), zones.end(),
                                 [](const SRegistryZone& z) { return z.strKey == "Tokyo Standard Time"; });
    ASSERT_NE(it, zones.end());

    // A stored display text selects its entry; OK gives text and key.
    {
        CStationDlg dlg(nullptr, false, 35.68, 139.69, "PM95", "Tokyo", "Japan", it->strDisplay);
        ASSERT_GT(dlg.m_pZones->GetSelection(), 0);
        EXPECT_EQ(dlg.m_pZones->GetStringSelection().utf8_string(), it->strDisplay);
        EXPECT_EQ(dlg.m_pLabels->GetSelection(), dlg.m_pZones->GetSelection());
        dlg.OnOK();
        EXPECT_EQ(dlg.m_strRegistryKey, "Tokyo Standard Time");
        EXPECT_EQ(dlg.m_strTimezone, it->strDisplay);
    }
    // A text from another computer's list: found by its key name.
    {
        CStationDlg dlg(nullptr, false, 35.68, 139.69, "PM95", "Tokyo", "Japan", "(UTC+09:00) Osaka, Sapporo, Tokyo",
                        "Tokyo Standard Time");
        EXPECT_EQ(dlg.m_pZones->GetStringSelection().utf8_string(), it->strDisplay);
    }
    // A zone nobody knows stays stored unless the user picks one.
    {
        CStationDlg dlg(nullptr, false, 1.0, 1.0, "", "Nowhere", "", "(UTC+01:00) Nowhere", "Nowhere Standard Time");
        EXPECT_EQ(dlg.m_pZones->GetSelection(), 0);
        dlg.OnOK();
        EXPECT_EQ(dlg.m_strTimezone, "(UTC+01:00) Nowhere");
        EXPECT_EQ(dlg.m_strRegistryKey, "Nowhere Standard Time");
    }
    // Home mode without a zone preselects the computer's zone.
    {
        SRegistryZone pc;
        ASSERT_TRUE(GetComputerTimeZone(nullptr, &pc));
        CStationDlg dlg(nullptr, true, 51.5, 0.0, "", "Home", "", "");
        EXPECT_EQ(dlg.GetTitle(), "Home Location");
        EXPECT_FALSE(dlg.m_pTitle->IsEnabled());
        const int nData = dlg.m_pZones->GetSelectedItemData(-1);
        ASSERT_GE(nData, 0);
        EXPECT_EQ(dlg.m_astrKeys[static_cast<size_t>(nData)], pc.strKey);
    }
}

TEST_F(StationDialogsTest, StationDialogTimeZoneLabelsAreDistinct)
{
    CStationDlg dlg(nullptr, false, 18.54, -72.34, "", "Port-au-Prince", "Haiti", "");
    // Every label tells its zone apart ("- None -" first).
    std::set<std::string> labels;
    for (unsigned i = 0; i < dlg.m_pLabels->GetCount(); ++i)
        EXPECT_TRUE(labels.insert(dlg.m_pLabels->GetString(i).utf8_string()).second)
            << dlg.m_pLabels->GetString(i).utf8_string();
    EXPECT_GT(labels.size(), 100u);

    // Five zones that ICU calls "Eastern Standard Time": the user picks Haiti's
    // label and gets Haiti's zone.
    const int nHaiti = dlg.m_pLabels->FindString("(UTC-05:00) Eastern Standard Time (Port-au-Prince)", true);
    ASSERT_GT(nHaiti, 0);
    for (const char* psz : {"New York", "Indianapolis", "Grand Turk", "Cancun"})
        EXPECT_GT(dlg.m_pLabels->FindString(std::string("(UTC-05:00) Eastern Standard Time (") + psz + ")", true), 0)
            << psz;
    dlg.m_pLabels->SetSelection(nHaiti);
    wxCommandEvent pick(wxEVT_COMBOBOX, CStationDlg::IDC_TIMEZONE_LABEL);
    pick.SetEventObject(dlg.m_pLabels);
    dlg.m_pLabels->ProcessWindowEvent(pick);
    EXPECT_EQ(dlg.m_pZones->GetSelection(), nHaiti);
    EXPECT_EQ(dlg.m_pZones->GetStringSelection().utf8_string(), "(UTC-05:00) Eastern Time (Port-au-Prince)");
    dlg.m_pTitle->ChangeValue("Port-au-Prince");
    dlg.OnOK();
    EXPECT_EQ(dlg.m_strRegistryKey, "Haiti Standard Time");
    EXPECT_EQ(dlg.m_strTimezone, "(UTC-05:00) Eastern Time (Port-au-Prince)");

    // A stored station's zone shows its own label.
    CStationDlg stored(nullptr, false, 39.77, -86.16, "", "Indianapolis", "", "(UTC-05:00) Eastern Time (Indianapolis)",
                       "US Eastern Standard Time");
    EXPECT_EQ(stored.m_pLabels->GetStringSelection().utf8_string(), "(UTC-05:00) Eastern Standard Time (Indianapolis)");

    // The computer's zone when no Windows key names it (Antarctica/Troll):
    // still the first label with its standard name, as before.
    const char* pszOld = std::getenv("TZ");
    const std::string strOld = pszOld ? pszOld : "";
    setenv("TZ", "Antarctica/Troll", 1);
    SRegistryZone pc;
    const bool bTroll = GetComputerTimeZone(nullptr, &pc);
    {
        CStationDlg home(nullptr, true, -72.0, 2.5, "", "Home", "", "");
        if (bTroll) {
            EXPECT_EQ(pc.strStd, "Greenwich Mean Time");
            EXPECT_GT(home.m_pLabels->GetSelection(), 0);
            EXPECT_NE(home.m_pLabels->GetStringSelection().utf8_string().find(") Greenwich Mean Time"),
                      std::string::npos);
        }
    }
    if (pszOld)
        setenv("TZ", strOld.c_str(), 1);
    else
        unsetenv("TZ");
    EXPECT_TRUE(bTroll);
}

TEST_F(StationDialogsTest, WorldCitiesFiltersAndFillsTheStation)
{
    CWorldCitiesTable table = SmallTable();
    CWorldCities dlg(nullptr, "lON", &table, "unused");
    ASSERT_TRUE(dlg.LoadAndFill());
    // "lon" inside city, country or region, any case: London, Londrina.
    ASSERT_EQ(dlg.m_pList->GetItemCount(), 2);
    EXPECT_EQ(dlg.m_pList->GetItemText(0), "London");
    EXPECT_EQ(dlg.m_pList->GetItemText(1), "Londrina");
    dlg.m_pFilter->SetValue("");
    EXPECT_EQ(dlg.m_pList->GetItemCount(), 4);
    EXPECT_EQ(dlg.m_pList->GetItemText(1, 2), "Ile-de-France, Paris");
    dlg.m_pFilter->SetValue("south wales");
    ASSERT_EQ(dlg.m_pList->GetItemCount(), 1);
    dlg.m_pList->SelectItem(0, true, true);
    dlg.Show();
    dlg.OnOK();
    EXPECT_EQ(dlg.m_nSelected, 2);

    // The station takes the city; a zone is proposed from the city's name.
    CStationDlg station(nullptr, false, 0.0, 0.0, "", "", "", "");
    station.TakeCity(table, 2);
    EXPECT_EQ(station.m_pTitle->GetValue(), "Sydney");
    EXPECT_EQ(station.m_pLocation->GetValue(), "Australia, New South Wales");
    EXPECT_NEAR(station.m_dLat, -33.86785, 1e-9);
    EXPECT_EQ(station.m_pNorthSouth->GetStringSelection(), "South");
    EXPECT_EQ(station.m_pWestEast->GetStringSelection(), "East");
    EXPECT_EQ(station.m_pSquare->GetValue(), LatLonToLocator(-33.86785, 151.20732));
    const int nZone = station.m_pZones->GetSelectedItemData(-1);
    ASSERT_GE(nZone, 0);
    EXPECT_NE(station.m_astrDisplay[static_cast<size_t>(nZone)].find("Sydney"), std::string::npos);

    // A zone already chosen stays.
    station.TakeCity(table, 0);
    EXPECT_EQ(station.m_pZones->GetSelectedItemData(-1), nZone);

    // A table that cannot be read says so and lists nothing.
    CWorldCitiesTable empty;
    CWorldCities missing(nullptr, "", &empty, "/no/such/World_Cities.csv");
    std::string strError;
    missing.m_fnShowError = [&](const std::string& str) { strError = str; };
    EXPECT_FALSE(missing.LoadAndFill());
    EXPECT_EQ(strError, "Failed to read file: /no/such/World_Cities.csv");
    EXPECT_EQ(missing.m_pList->GetItemCount(), 0);
}

TEST_F(StationDialogsTest, StationListAppliesAtOnceAndCancelPutsTheListBack)
{
    CStationList app;
    app.Add(MakeStation("Tokyo", 35.68, 139.69));
    app.Add(MakeStation("Berlin", 52.52, 13.40));
    app.Add(MakeStation("Alice Springs", -23.70, 133.88, false));
    const CStationList before = app;
    CQueuedMessageTarget view;

    CStationListDlg dlg(nullptr, app, &view);
    dlg.Show();
    ASSERT_EQ(dlg.m_pList->GetItemCount(), 3);
    EXPECT_EQ(dlg.m_pList->GetItemText(1, 3), "N 52.52");
    EXPECT_EQ(dlg.m_pList->GetItemText(2, 4), "E 133.88");
    EXPECT_EQ(dlg.m_pList->GetItemText(0, 5), "- Not Set -");
    EXPECT_FALSE(dlg.m_pList->GetCheck(2));
    EXPECT_FALSE(dlg.m_pOK->IsEnabled());

    // Nothing selected: Edit and Delete disabled; two rows: only Delete.
    dlg.UpdateButtons();
    EXPECT_FALSE(dlg.m_pEdit->IsEnabled());
    EXPECT_FALSE(dlg.m_pDelete->IsEnabled());
    dlg.m_pList->SelectItem(0);
    dlg.m_pList->SelectItem(1);
    dlg.UpdateButtons();
    EXPECT_FALSE(dlg.m_pEdit->IsEnabled());
    EXPECT_TRUE(dlg.m_pDelete->IsEnabled());

    // Sorting alone is no change.
    dlg.OnSort();
    EXPECT_EQ(app[0].m_strTitle, "Alice Springs");
    EXPECT_FALSE(dlg.m_pOK->IsEnabled());

    // Unchecking a station reaches the application's list at once.
    while (view.Take()) {}
    dlg.OnCheck(1, false); // Berlin
    EXPECT_FALSE(app[1].m_bEnable);
    EXPECT_TRUE(dlg.m_pOK->IsEnabled());
    auto msg = view.Take();
    ASSERT_TRUE(msg);
    EXPECT_EQ(msg->nMsg, tvmsg::CMainFrame::nMsgStations);
    EXPECT_EQ(msg->lParam, 1);

    // Edit of a disabled station returns it enabled, with its tags.
    dlg.m_fnEditStation = [](CStation& s, bool bNew) {
        EXPECT_FALSE(bNew);
        s.m_strTitle = "Berlin Mitte";
        return true;
    };
    dlg.m_pList->SelectItem(1, true, true);
    dlg.OnEdit();
    EXPECT_EQ(app[1].m_strTitle, "Berlin Mitte");
    EXPECT_TRUE(app[1].m_bEnable);
    EXPECT_EQ(app[1].m_strTags, "tag Berlin");

    // Add, then Delete.
    dlg.m_fnEditStation = [](CStation& s, bool bNew) {
        EXPECT_TRUE(bNew);
        s = MakeStation("Zagreb", 45.8, 16.0, false);
        return true;
    };
    dlg.OnAdd();
    ASSERT_EQ(app.GetSize(), 4u);
    EXPECT_TRUE(app[3].m_bEnable);
    dlg.m_pList->SelectItem(0, true, true);
    dlg.OnDelete();
    EXPECT_EQ(app.GetSize(), 3u);
    KeepPicture(&dlg, "station_list_dialog.png");

    // Cancel: "No" keeps the dialog and the changes; "Yes" puts the list back.
    m_bQuit = false;
    EXPECT_FALSE(dlg.CancelPreview());
    EXPECT_EQ(app.GetSize(), 3u);
    m_bQuit = true;
    while (view.Take()) {}
    EXPECT_TRUE(dlg.CancelPreview());
    EXPECT_EQ(app.m_aStations, before.m_aStations);
    msg = view.Take();
    ASSERT_TRUE(msg);
    EXPECT_EQ(msg->nMsg, tvmsg::CMainFrame::nMsgStations);
}

TEST_F(StationDialogsTest, StationListSortThenCancelClosesWithoutAskingAndKeepsTheOrder)
{
    CStationList app;
    app.Add(MakeStation("b", 1, 1));
    app.Add(MakeStation("A", 2, 2));
    CStationListDlg dlg(nullptr, app, nullptr);
    dlg.Show();
    dlg.OnSort();
    EXPECT_TRUE(dlg.CancelPreview());
    EXPECT_EQ(m_nAsked, 0);
    EXPECT_EQ(app[0].m_strTitle, "A");
}

TEST_F(StationDialogsTest, StationListImportAndExport)
{
    const fs::path dir = tvtest::MakeTempDir("importexport");
    CStationList app;
    app.Add(MakeStation("Kept", 10, 10));
    CStationListDlg dlg(nullptr, app, nullptr);
    std::string strErrorText, strErrorCaption;
    dlg.m_fnShowError = [&](const std::string& strText, const std::string& strCaption) {
        strErrorText = strText;
        strErrorCaption = strCaption;
    };
    std::string strChosen;
    dlg.m_fnChooseFile = [&](bool) { return strChosen; };

    // A file that is not a list leaves the list as it was and says so.
    strChosen = (dir / "broken.xml").string();
    std::ofstream(strChosen) << "<?xml version=\"1.0\"?><Root><Defn Title=";
    dlg.OnImport();
    EXPECT_EQ(strErrorCaption, "Import");
    EXPECT_NE(strErrorText.find("unchanged"), std::string::npos);
    ASSERT_EQ(app.GetSize(), 1u);
    EXPECT_EQ(app[0].m_strTitle, "Kept");
    EXPECT_FALSE(dlg.m_pOK->IsEnabled());

    // Export to a folder that does not exist says so.
    strChosen = (dir / "no folder" / "Stations.xml").string();
    dlg.OnExport();
    EXPECT_EQ(strErrorCaption, "Export");

    // Export, change, import: the exported list comes back.
    strChosen = (dir / "Stations.xml").string();
    strErrorCaption.clear();
    dlg.OnExport();
    EXPECT_EQ(strErrorCaption, "");
    dlg.m_pList->SelectItem(0, true, true);
    dlg.OnDelete();
    EXPECT_TRUE(app.IsEmpty());
    dlg.OnImport();
    ASSERT_EQ(app.GetSize(), 1u);
    EXPECT_EQ(app[0].m_strTitle, "Kept");
    EXPECT_EQ(app[0].m_strTags, "tag Kept");
    EXPECT_TRUE(dlg.m_pOK->IsEnabled());

    // Help opens the shipped PDF.
    std::string strHelp;
    dlg.m_fnOpenHelp = [&](const std::string& str) {
        strHelp = str;
        return true;
    };
    dlg.OnHelp();
    EXPECT_EQ(fs::path(strHelp).filename(), "StationListHelp.pdf");
    EXPECT_EQ(fs::path(strHelp).parent_path(), CAppFolders::GetProgramFolder());
    EXPECT_TRUE(fs::exists(fs::path(std::getenv("TV_BIN_DIR")) / "StationListHelp.pdf")); // shipped
}
