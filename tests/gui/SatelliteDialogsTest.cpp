// The satellite dialogs under Xvfb: the chooser over a 15,000-set catalogue
// (caption, the current satellite highlighted, filter, header sorts, the
// preview, a catalogue that shrinks while the dialog is open), the other
// satellites dialog (its limit, duplicates, order, OK and Cancel, its size),
// and in the running program the Main command's preview undone by Cancel.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/modalhook.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <memory>

#include "astro/SatelliteDefnList.h"
#include "astro/gui/SatelliteDefnsDlg.h"
#include "core/AppLog.h"
#include "core/AtomicFile.h"
#include "core/DownloadFailures.h"
#include "core/SettingsStore.h"
#include "feeds/BackgroundDownloads.h"
#include "core/Options.h"
#include "core/gui/MyListCtrl.h"
#include "shell/SatelliteDataSetDlg.h"
#include "support/TestSupport.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/WxTestApp.h"

namespace {

// Builds a set with only a name and a catalogue number: the two columns the dialogs show and that
// the filters match.
void Add(CSatelliteDefnList& list, const std::string& strName, int nNorad)
{
    auto p = std::make_unique<CSatelliteDefn>();
    p->m_strObjectName = strName;
    p->m_strNoradCatId = std::to_string(nNorad);
    list.Add(std::move(p));
}

// 15,000 sets "SAT 00000" .. "SAT 14999" numbered 40000 up, and three whose
// names hold "iss" in some case.
void MakeBigCatalogue(CSatelliteDefnList& catalogue)
{
    // The sets are built in a separate list and handed over by Update, which also names the
    // catalogue "Big", the name the captions show.
    CSatelliteDefnList fresh;
    for (int i = 0; i < 15000; ++i) {
        char sz[16];
        // %05d zero-pads the names, so "SAT 00000" to "SAT 14999" sort by name in number order.
        std::snprintf(sz, sizeof sz, "SAT %05d", i);
        Add(fresh, sz, 40000 + i);
    }
    // These three are the only names matching "iss", so that filter leaves 3 rows. 25544 is the
    // one number outside 40000..54999 that holds "255".
    Add(fresh, "ISS (ZARYA)", 25544);
    Add(fresh, "Iss deb", 90001);
    Add(fresh, "MISSION X", 90002);
    catalogue.Update(fresh, "Big");
}

void ClickHeader(CFlickerFreeListCtrl* pList, int nColumn)
{
    // Sends a column click through the list's own event handler, so the dialog's sort code runs as
    // it would for a click on the header.
    wxListEvent e(wxEVT_LIST_COL_CLICK, pList->GetId());
    e.SetEventObject(pList);
    e.m_col = nColumn;
    pList->GetEventHandler()->ProcessEvent(e);
}

// The row showing a catalogue number in the list as currently filled, or -1 when the filter hides
// it.
int FindNumber(const CFlickerFreeListCtrl* pList, const std::string& strNorad)
{
    for (int i = 0; i < pList->GetItemCount(); ++i)
        if (pList->GetItemText(i, 1) == strNorad) return i;
    return -1;
}

// Each test gets a freshly built big catalogue. These tests run without the main program.
class SatelliteDialogsTest : public tvtest::CWxTestSuite {
protected:
    void SetUp() override { MakeBigCatalogue(m_catalogue); }
    CSatelliteDefnList m_catalogue;
};

} // namespace

TEST_F(SatelliteDialogsTest, ChooserFiltersTheBigCatalogueAndPreviewsOnlyOnceUp)
{
    std::vector<int> anPreviewed;
    // 40123 is "SAT 00123", the current satellite. The callback records each number previewed.
    CSatelliteDefnsDlg dlg(nullptr, m_catalogue, 40123, [&](int n) { anPreviewed.push_back(n); });
    // 15003 is the 15000 SAT sets plus the three named ones.
    EXPECT_EQ(dlg.GetTitle().utf8_string(), "Select Satellite (Big, 15003 available)");
    ASSERT_EQ(dlg.m_pList->GetItemCount(), 15003);
    // Sorted by name: "ISS (ZARYA)", "Iss deb", "MISSION X", then the SATs.
    EXPECT_EQ(dlg.m_pList->GetItemText(0, 0), "ISS (ZARYA)");
    EXPECT_EQ(dlg.m_pList->GetItemText(3, 0), "SAT 00000");
    // The current satellite is highlighted; nothing previewed while filling.
    EXPECT_EQ(dlg.m_pList->m_nHighlightRow, FindNumber(dlg.m_pList, "40123"));
    EXPECT_TRUE(anPreviewed.empty());
    EXPECT_FALSE(dlg.m_pOK->IsEnabled());

    dlg.m_pFilter->SetValue("iss");
    ASSERT_EQ(dlg.m_pList->GetItemCount(), 3);
    EXPECT_EQ(dlg.m_pList->m_nHighlightRow, -1) << "no highlight after a filter change";
    dlg.m_pFilter->SetValue("255");
    // 25544, and every number 40000 + i holding "255".
    int nExpected = 1;
    // The expected count is worked out with the same substring test over 40000..54999 rather than
    // written in, and the loop after it checks that every remaining row holds "255".
    for (int i = 0; i < 15000; ++i)
        nExpected += std::to_string(40000 + i).find("255") != std::string::npos;
    EXPECT_EQ(dlg.m_pList->GetItemCount(), nExpected);
    for (int i = 0; i < dlg.m_pList->GetItemCount(); ++i)
        EXPECT_NE(dlg.m_pList->GetItemText(i, 1).find("255"), std::string::npos);

    // Moving to a row previews it and enables OK.
    dlg.m_pList->SelectItem(FindNumber(dlg.m_pList, "25544"), true, true);
    // The preview follows the selection through the event loop, so the test spins the loop until
    // the callback fires.
    ASSERT_TRUE(guitest::RunUntil([&] { return !anPreviewed.empty(); }));
    EXPECT_EQ(anPreviewed.back(), 25544);
    dlg.UpdateState();
    EXPECT_TRUE(dlg.m_pOK->IsEnabled());
    // OnOK takes the number from the selected row, giving 25544 and the return code wxID_OK.
    dlg.OnOK();
    EXPECT_EQ(dlg.GetReturnCode(), wxID_OK);
    EXPECT_EQ(dlg.GetNoradID(), 25544);
}

// Two sets share the name "B". Ties follow the number in the column's current direction: B3 before
// B5 ascending, B5 before B3 descending.
TEST_F(SatelliteDialogsTest, ChooserHeaderTogglesTheDirectionAndEqualNamesKeepNumberOrder)
{
    CSatelliteDefnList list;
    Add(list, "B", 5);
    Add(list, "A", 300);
    Add(list, "B", 3);
    CSatelliteDefnList cat;
    cat.Update(list, "Few");
    CSatelliteDefnsDlg dlg(nullptr, cat, 0, {});
    auto order = [&] {
        std::vector<std::string> a;
        for (int i = 0; i < dlg.m_pList->GetItemCount(); ++i)
            a.push_back(dlg.m_pList->GetItemText(i, 0) + dlg.m_pList->GetItemText(i, 1));
        return a;
    };
    EXPECT_EQ(order(), (std::vector<std::string>{"A300", "B3", "B5"}));
    // The first click on the column already sorted keeps it ascending; only the second click
    // reverses it.
    ClickHeader(dlg.m_pList, 0); // ascending
    EXPECT_EQ(order(), (std::vector<std::string>{"A300", "B3", "B5"}));
    ClickHeader(dlg.m_pList, 0); // descending
    EXPECT_EQ(order(), (std::vector<std::string>{"B5", "B3", "A300"}));
    // The number column sorts numerically, so the order is 3, 5, 300.
    ClickHeader(dlg.m_pList, 1);
    EXPECT_EQ(order(), (std::vector<std::string>{"B3", "B5", "A300"}));
}

TEST_F(SatelliteDialogsTest, ChooserSurvivesACatalogueThatShrinksWhileItIsOpen)
{
    CSatelliteDefnsDlg dlg(nullptr, m_catalogue, 0, {});
    // The last of 15003 rows is selected; the two-set catalogue that replaces the data has nothing
    // at that position.
    const int nLast = dlg.m_pList->GetItemCount() - 1;
    dlg.m_pList->SelectItem(nLast, true, true);
    const std::string strNorad = dlg.m_pList->GetItemText(nLast, 1);
    // The worker swaps in a catalogue of two sets.
    CSatelliteDefnList small;
    Add(small, "AO-7", 7530);
    Add(small, "NOAA 19", 33591);
    // The dialog stays open across this Update, still showing the old rows.
    m_catalogue.Update(small, "Amateur");
    // The stale row still answers with its own number.
    dlg.OnOK();
    EXPECT_EQ(std::to_string(dlg.GetNoradID()), strNorad);
    // The next fill shows the new catalogue.
    dlg.m_pFilter->SetValue("o");
    EXPECT_EQ(dlg.m_pList->GetItemCount(), 2);
    // Clearing the filter refills the full list, where "AO-7" sorts before "NOAA 19".
    dlg.m_pFilter->SetValue("");
    EXPECT_EQ(dlg.m_pList->GetItemText(0, 0), "AO-7");
}

TEST_F(SatelliteDialogsTest, ChooserOnAnEmptyCatalogue)
{
    CSatelliteDefnList empty;
    CSatelliteDefnsDlg dlg(nullptr, empty, 25544, {});
    // With no catalogue name, the caption leaves out both the name and its comma.
    EXPECT_EQ(dlg.GetTitle().utf8_string(), "Select Satellite (0 available)");
    EXPECT_EQ(dlg.m_pList->GetItemCount(), 0);
    dlg.UpdateState();
    EXPECT_FALSE(dlg.m_pOK->IsEnabled());
    // With nothing selected, the number passed in, 25544, is returned unchanged.
    dlg.OnOK(); // nothing selected: nothing happens
    EXPECT_EQ(dlg.GetNoradID(), 25544);
}

namespace {

// The download worker's services, with nothing behind them.
class CQuietHost : public IBackgroundHost {
public:
    void Log(const std::string&) override {}
    void Trace(const std::string&) override {}
    IMessageTarget* GetMainWindow() override { return nullptr; }
    // The flag is handed out by address, so the host must outlive the downloads object. Declaring
    // host before downloads in the test keeps that order.
    const std::atomic<bool>* GetStopFlag() override { return &m_bStop; }

private:
    std::atomic<bool> m_bStop{false};
};

} // namespace

// Offline (the element-set hosts a closed loopback port) both satellite
// dialogs say under their empty list why it is empty and since when; with
// sets loaded they say nothing.
TEST_F(SatelliteDialogsTest, OfflineTheDialogsSayWhyTheListIsEmpty)
{
    // Download failures are kept in a process-wide record, so it is cleared both before and after
    // the test.
    GetDownloadFailures().Clear();
    const std::filesystem::path dir = tvtest::MakeTempDir("offline");
    // A store in a fresh temporary directory keeps these sources out of the program's own
    // settings.
    CMySettingsStore store(dir / "Options.conf", std::chrono::milliseconds(0));
    CQuietHost host;
    CBackgroundDownloads downloads(host, store, dir);
    CDownloadSources sources = downloads.GetSources();
    // Every host, the mirror included, points there, so no fallback can succeed.
    sources.strCelestrak = sources.strAmsat = sources.strAmsatMirror = "http://127.0.0.1:9";
    downloads.SetSources(sources);
    CSatelliteDefnList empty;
    CSatelliteDefn main;
    // The worker is given local lists, so the failed load touches nothing of the program's.
    downloads.SetSatellites(&empty, &main);
    std::string strUrl, strFallback;
    // Fills the main and fallback URLs for the "Amateur" set from the sources just changed.
    sources.SatelliteUrls("Amateur", strUrl, strFallback);
    // The status text is read right after this call, so the failure has to be on record by the
    // time it returns.
    downloads.LoadSatelliteData(strUrl, strFallback, "Amateur", CBackgroundDownloads::MODE_DEFAULT, 25544);

    CSatelliteDefnsDlg chooser(nullptr, empty, 25544, {});
    EXPECT_EQ(chooser.m_pList->GetItemCount(), 0);
    ASSERT_TRUE(chooser.m_pStatus->IsShown()) << "the empty list says nothing";
    // The text as one line (it is wrapped to the list's width).
    auto text = [](const wxStaticText* p) {
        std::string str = p->GetLabel().utf8_string();
        std::replace(str.begin(), str.end(), '\n', ' ');
        return str;
    };
    const std::string strText = text(chooser.m_pStatus);
    // rfind from position 0 tests the prefix. A time and a reason in parentheses follow it.
    EXPECT_EQ(strText.rfind("No data: download failed since ", 0), 0u) << strText;
    EXPECT_NE(strText.find(" UTC ("), std::string::npos) << strText;
    // The text must be longer than the bare wording with a short time and empty parentheses, which
    // proves some reason text sits inside them.
    EXPECT_GT(strText.size(), std::string("No data: download failed since 00:00 UTC ()").size()) << "no reason";
    COptions options;
    options.SetDefaults(true);
    // The other-satellites dialog shows the same message for the same empty catalogue.
    CSatelliteOtherDefnsDlg others(nullptr, empty, options);
    EXPECT_TRUE(others.m_pStatus->IsShown());
    EXPECT_EQ(text(others.m_pStatus), strText);

    // The failure does not speak over sets loaded before it.
    CSatelliteDefnsDlg full(nullptr, m_catalogue, 25544, {});
    EXPECT_FALSE(full.m_pStatus->IsShown());
    GetDownloadFailures().Clear();
}

TEST_F(SatelliteDialogsTest, OtherSatellitesLimitDuplicatesOrderAndOK)
{
    COptions o;
    o.SetDefaults(true);
    // Nine chosen, one of them not in the catalogue.
    std::vector<unsigned> anCheck;
    std::vector<std::string> astrName, astrNorad;
    // Eight SAT sets, 40000 to 40007, are checked alternately by i % 2. A ninth, GONE with 11111,
    // is checked but absent from the catalogue.
    for (int i = 0; i < 8; ++i) {
        anCheck.push_back(i % 2);
        astrName.push_back("SAT 0000" + std::to_string(i));
        astrNorad.push_back(std::to_string(40000 + i));
    }
    anCheck.push_back(1);
    astrName.push_back("GONE");
    astrNorad.push_back("11111");
    // The choice is kept as XML in the options. strBefore lets the Cancel case show that nothing
    // was written back.
    o.OtherSatellitesToXML(anCheck, astrName, astrNorad);
    const std::string strBefore = o.m_satellite.other.strXML;

    {
        // Cancel: the dialog goes away and no option changes.
        CSatelliteOtherDefnsDlg dlg(nullptr, m_catalogue, o);
        // The dialog is destroyed without OnOK, which acts as Cancel.
        EXPECT_EQ(dlg.m_pSelection->GetItemCount(), 9);
    }
    EXPECT_EQ(o.m_satellite.other.strXML, strBefore);

    CSatelliteOtherDefnsDlg dlg(nullptr, m_catalogue, o);
    EXPECT_EQ(dlg.GetTitle().utf8_string(), "Select Satellites (Big, 15003 available)");
    std::string strPrompt = dlg.m_pPrompt->GetLabel().utf8_string();
    std::replace(strPrompt.begin(), strPrompt.end(), '\n', ' '); // wrapped to the control's width
    EXPECT_EQ(strPrompt, "Select up to 10 definitions, check [X] the definitions to be displayed.");
    EXPECT_EQ(dlg.m_pSelection->GetItemText(0, 0), "GONE") << "sorted by name, absent ones kept";

    // A number already chosen beeps, whatever its name.
    dlg.m_pFilter->SetValue("40003");
    ASSERT_EQ(dlg.m_pList->GetItemCount(), 1);
    dlg.m_pList->SelectItem(0, true, true);
    // The number is already chosen, so the dialog beeps and counts it, and the selection stays at
    // nine.
    dlg.OnAdd();
    EXPECT_EQ(dlg.GetBeepCount(), 1);
    EXPECT_EQ(dlg.m_pSelection->GetItemCount(), 9);

    // The tenth arrives checked and in name order.
    dlg.m_pFilter->SetValue("iss");
    dlg.m_pList->SelectItem(FindNumber(dlg.m_pList, "25544"), true, true);
    dlg.UpdateState();
    EXPECT_TRUE(dlg.m_pAdd->IsEnabled());
    // 25544 makes ten, the limit named in the prompt. By name it lands second, after GONE.
    dlg.OnAdd();
    ASSERT_EQ(dlg.m_pSelection->GetItemCount(), 10);
    EXPECT_EQ(dlg.m_pSelection->GetItemText(1, 0), "ISS (ZARYA)");
    EXPECT_TRUE(dlg.m_pSelection->GetCheck(1));

    // Ten chosen: Add is disabled and a double-click only beeps.
    dlg.m_pList->SelectItem(FindNumber(dlg.m_pList, "90001"), true, true);
    dlg.UpdateState();
    EXPECT_FALSE(dlg.m_pAdd->IsEnabled());
    dlg.OnAdd();
    EXPECT_EQ(dlg.GetBeepCount(), 2);
    EXPECT_EQ(dlg.m_pSelection->GetItemCount(), 10);

    // Remove needs a selected row.
    dlg.UpdateState();
    EXPECT_FALSE(dlg.m_pRemove->IsEnabled());
    dlg.m_pSelection->SelectItem(0, true, true);
    dlg.UpdateState();
    EXPECT_TRUE(dlg.m_pRemove->IsEnabled());
    // Removes GONE, the first row by name, leaving nine.
    dlg.OnRemove();
    EXPECT_EQ(dlg.m_pSelection->GetItemCount(), 9);

    // m_nChanges counts changes to the options; OK must raise it.
    const int nChanges = o.m_nChanges;
    dlg.OnOK();
    EXPECT_EQ(dlg.GetReturnCode(), wxID_OK);
    EXPECT_GT(o.m_nChanges, nChanges);
    // With GONE removed, "ISS (ZARYA)" sorts first. It was added checked, so its check value is 1.
    ASSERT_EQ(o.m_satellite.other.astrNorad.size(), 9u);
    EXPECT_EQ(o.m_satellite.other.astrNorad[0], "25544");
    EXPECT_EQ(o.m_satellite.other.anCheck[0], 1u);
    // Reading the XML back into fresh options must give the same names, which shows the written
    // XML round-trips.
    COptions reread;
    reread.m_satellite.other.strXML = o.m_satellite.other.strXML;
    reread.OtherSatellitesFromXML();
    EXPECT_EQ(reread.m_satellite.other.astrName, o.m_satellite.other.astrName);

    // The dialog grows only in height.
    const wxSize size = dlg.GetSize();
    EXPECT_EQ(dlg.GetMinSize(), size);
    EXPECT_EQ(dlg.GetMaxSize().x, size.x);
}

TEST_F(SatelliteDialogsTest, DataSetLinksAndTheChoice)
{
    COptions o;
    o.SetDefaults(true);
    o.m_satellite.data = {};
    o.m_satellite.data.bAmateur = true;
    // With only bAmateur set, the text names 'Amateur' after a newline.
    EXPECT_EQ(CurrentSatelliteDataSetText(o), "\nCurrent selection is 'Amateur'.");
    CSatelliteDataSetDlg dlg(nullptr, o);
    // Of the four link windows 200 to 203, only 201 is disabled while bAmateur is the choice.
    for (int nId : {200, 201, 202, 203}) {
        wxWindow* pLink = dlg.FindWindow(nId);
        ASSERT_NE(pLink, nullptr) << nId;
        EXPECT_EQ(pLink->IsEnabled(), nId != 201) << nId;
    }
    // Cancel returns false and leaves the data set unchanged.
    EXPECT_FALSE(ApplySatelliteDataSetChoice(o, wxID_CANCEL));
    EXPECT_TRUE(o.m_satellite.data.bAmateur);
    // Choosing 203 sets bOther and clears the other three flags.
    EXPECT_TRUE(ApplySatelliteDataSetChoice(o, 203));
    EXPECT_TRUE(o.m_satellite.data.bOther);
    EXPECT_FALSE(o.m_satellite.data.bAmateur || o.m_satellite.data.bActive || o.m_satellite.data.bWeather);
}

namespace {

// Answers the chooser: moves to a row (the map previews it), then OK or
// Cancel.
class CChooserHook : public wxModalDialogHook {
public:
    // The catalogue number of the row to select, set by the test before the command runs.
    std::string m_strNorad;
    bool m_bOK = false;
    // The main number in the options after the preview, while the dialog is still open.
    int m_nPreviewedNorad = 0;
    bool m_bPreviewedShown = false;

protected:
    int Enter(wxDialog* pDialog) override
    {
        auto* pDlg = dynamic_cast<CSatelliteDefnsDlg*>(pDialog);
        // Any other modal dialog is cancelled.
        if (!pDlg) return wxID_CANCEL;
        pDlg->m_pList->SelectItem(FindNumber(pDlg->m_pList, m_strNorad), true, true);
        // 28057 is the number SetUp tracks. Once the options hold a different number, the preview
        // has arrived.
        guitest::RunUntil([] { return wxGetApp().m_options.m_satellite.main.nNoradID != 28057; });
        m_nPreviewedNorad = wxGetApp().m_options.m_satellite.main.nNoradID;
        {
            // Read under g_csSatellites, the same lock TrackedNumber takes.
            std::lock_guard lock(g_csSatellites);
            m_bPreviewedShown = wxGetApp().m_mainSatellite.m_strNoradCatId == m_strNorad;
        }
        if (!m_bOK) return wxID_CANCEL;
        // OnOK runs before returning wxID_OK so the dialog is left in the state a real OK would
        // leave.
        pDlg->OnOK();
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

// Starts the program with a parsed fixture catalogue, the satellite layer on and 28057 tracked, so
// each test can see whether the choice moved away from 28057.
class SatelliteCommandsTest : public guitest::CProgramTest {
protected:
    void SetUp() override
    {
        guitest::CProgramTest::SetUp();
        if (!m_pFrame) return;
        std::string data;
        // The fixture is parsed as OMM and loaded as the program's catalogue before any command
        // runs.
        ASSERT_TRUE(ReadFileBytes(tvtest::DataDir() / "satellites" / "fixture_omm.xml", data));
        CSatelliteDefnList fixture;
        ASSERT_TRUE(fixture.ParseOmm(data, "Fixture"));
        CTerravaneApp& app = wxGetApp();
        app.m_satellites.Update(fixture, "Fixture");
        app.m_options.m_standard.bSatellites = true;
        app.m_options.m_satellite.main.nNoradID = 28057;
        // The option and the tracked set both start on 28057, in agreement.
        app.SetTrackedSatellite(28057);
    }
    std::string TrackedNumber()
    {
        std::lock_guard lock(g_csSatellites);
        return wxGetApp().m_mainSatellite.m_strNoradCatId;
    }
};

} // namespace

TEST_F(SatelliteCommandsTest, CancelUndoesThePreviewButMarksTheOptionsChanged)
{
    CChooserHook hook;
    hook.Register();
    hook.m_strNorad = "6251";
    COptions& o = wxGetApp().m_options;
    const int nChanges = o.m_nChanges;
    // This command opens the chooser the hook answers. m_bOK is false, so the hook cancels.
    EXPECT_TRUE(m_pFrame->ExecuteCommand(32934));
    hook.Unregister();
    EXPECT_EQ(hook.m_nPreviewedNorad, 6251);
    EXPECT_TRUE(hook.m_bPreviewedShown) << "the map showed the row while the dialog was open";
    // After Cancel, the option, the layer flag and the tracked set are back on 28057, yet
    // m_nChanges has still risen.
    EXPECT_EQ(o.m_satellite.main.nNoradID, 28057);
    EXPECT_TRUE(o.m_standard.bSatellites);
    EXPECT_EQ(TrackedNumber(), "28057");
    EXPECT_GT(o.m_nChanges, nChanges);
}

TEST_F(SatelliteCommandsTest, OKTracksTheChosenSatellite)
{
    CChooserHook hook;
    hook.Register();
    hook.m_strNorad = "28626";
    hook.m_bOK = true;
    // With m_bOK set, the hook confirms the row, so both the option and the tracked set move to
    // 28626.
    EXPECT_TRUE(m_pFrame->ExecuteCommand(32934));
    hook.Unregister();
    EXPECT_EQ(wxGetApp().m_options.m_satellite.main.nNoradID, 28626);
    EXPECT_EQ(TrackedNumber(), "28626");
}

TEST_F(SatelliteCommandsTest, SwitchingTheLayerOffDisablesItsCommandsAndOnRequestsTheData)
{
    COptions& o = wxGetApp().m_options;
    // Command 387 toggles m_standard.bSatellites; this first run turns it off.
    EXPECT_TRUE(m_pFrame->ExecuteCommand(387));
    EXPECT_FALSE(o.m_standard.bSatellites);
    // With the layer off, each of these commands is disabled, while 32954 stays enabled.
    for (int nId : {32934, 388, 389, 32941, 32947, 32946, 32949, 421, 394, 32942})
        EXPECT_FALSE(m_pFrame->GetCommands().IsEnabled(nId)) << nId;
    EXPECT_TRUE(m_pFrame->GetCommands().IsEnabled(32954));
    // Turning the layer back on must request data. The SatDataLoad and DDE lines in the log show
    // that it did.
    EXPECT_TRUE(m_pFrame->ExecuteCommand(387));
    EXPECT_TRUE(o.m_standard.bSatellites);
    bool bLoad = false, bDde = false;
    for (const std::string& line : CAppLog::Get().GetLines()) {
        bLoad |= line.find("SatDataLoad") != std::string::npos;
        bDde |= line.find("DDE Initialised, ID = ") != std::string::npos;
    }
    EXPECT_TRUE(bLoad);
    EXPECT_TRUE(bDde);
}
