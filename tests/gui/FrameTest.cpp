// The main frame and the view in this process: the ribbon as built from the
// table, the deferred save of the options, the ribbon sliders and the panel
// lookup.
#include <gtest/gtest.h>

#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/evtloop.h>
#include <wx/menu.h>
#include <wx/timer.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "core/AppFolders.h"
#include "core/AppLog.h"
#include "core/AtomicFile.h"
#include "core/RegisteredMessages.h"
#include "core/SettingsStore.h"
#include "mapwnd/gui/TerravaneWndGui.h"
#include "shell/MainFrame.h"
#include "tests/gui/GuiTestSupport.h"
#include "shell/TerravaneApp.h"
#include "shell/TerravaneView.h"
#include "tests/gui/WxTestApp.h"

namespace fs = std::filesystem;

namespace {

using guitest::RunFor;

class FrameTest : public guitest::CProgramTest {};

using guitest::ReadFile;

// Every command id the ribbon shows: tabs, quick access, tab row, panels and
// drop-down menus (the longitude items are checked on their own).
const int kRibbonIds[] = {
    310,   311,   312,   313,   314,   318,   319,   320,   321,   323,   324,   325,   326,   327,   32771, 32772,
    32773, 32774, 32777, 32778, 32779, 32780, 32782, 32786, 32787, 32792, 32793, 32794, 32795, 32799, 328,   32806,
    32807, 32808, 32810, 32811, 32817, 32818, 32820, 32826, 32834, 32835, 32836, 32837, 32845, 32849, 32850, 32852,
    32853, 32863, 32868, 32869, 32870, 32871, 32872, 32874, 32883, 32884, 32886, 32887, 32888, 32889, 32890, 32893,
    329,   32902, 32908, 32909, 32910, 32914, 32915, 32916, 32918, 32922, 32926, 32928, 32934, 32935, 32936, 32940,
    32941, 32942, 32943, 32944, 32945, 32946, 32947, 32949, 32954, 32955, 32956, 32957, 32958, 32959, 32960, 32961,
    32962, 32963, 32964, 32965, 32966, 32967, 32968, 32969, 32970, 32971, 32972, 32974, 32975, 32976, 32977, 32978,
    330,   33028, 33029, 33045, 33046, 331,   332,   334,   335,   336,   337,   338,   339,   340,   341,   342,
    343,   344,   347,   348,   349,   350,   351,   352,   354,   355,   356,   357,   359,   360,   361,   362,
    363,   364,   365,   368,   369,   370,   371,   372,   373,   374,   375,   376,   377,   378,   379,   380,
    381,   382,   383,   384,   385,   386,   387,   388,   389,   390,   391,   392,   393,   394,   395,   396,
    397,   398,   399,   402,   403,   404,   405,   406,   411,   412,   413,   415,   416,   417,   420,   421,
    422,   423,   425,   426,   427,   428,   429,   431,   433,   434,   435,   437,   438,   439,   440,   442,
    443,   445,   57664,
};

void CollectMenuIds(const CMainFrame& frame, wxMenu& menu, std::multiset<int>& an)
{
    for (wxMenuItem* pItem : menu.GetMenuItems()) {
        if (pItem->IsSubMenu()) CollectMenuIds(frame, *pItem->GetSubMenu(), an);
        if (pItem->IsEnabled()) an.insert(frame.CommandIdFor(pItem->GetId()));
    }
}

} // namespace

TEST_F(FrameTest, EveryRibbonIdIsBuiltAndNoPanelHoldsOneTwice)
{
    std::multiset<int> anBuilt;
    for (int nId : m_pFrame->GetBuiltIds())
        anBuilt.insert(nId);
    // Menu items of every drop-down.
    std::set<int> anDropDowns;
    for (const SRibbonRow& row : GetRibbonTable())
        if (row.nDepth == 2 && (row.eKind == ERibbonKind::Hybrid || row.eKind == ERibbonKind::DropDown ||
                                row.eKind == ERibbonKind::SmallDropDown))
            anDropDowns.insert(row.nId);
    std::multiset<int> anMenu;
    for (int nId : anDropDowns)
        if (auto pMenu = m_pFrame->BuildDropDownMenu(nId)) CollectMenuIds(*m_pFrame, *pMenu, anMenu);
    for (int nId : kRibbonIds)
        EXPECT_TRUE(anBuilt.count(nId) || anMenu.count(nId)) << "missing id " << nId;
    // Every element the table builds is one the ribbon shows.
    const std::set<int> anKnown(std::begin(kRibbonIds), std::end(kRibbonIds));
    for (int nId : anBuilt)
        EXPECT_TRUE(anKnown.count(nId)) << "unexpected id " << nId;

    // No panel holds the same command twice.
    std::map<std::pair<const wxWindow*, int>, int> mapCount;
    for (int nId : std::set<int>(anBuilt.begin(), anBuilt.end()))
        for (const auto& e : m_pFrame->FindElements(nId))
            if (e.pWnd && !e.bBuiltIn && !e.pToolBar) {
                const std::pair<const wxWindow*, int> key(e.pWnd->GetParent(), nId);
                EXPECT_EQ(++mapCount[key], 1) << "twice in a panel: " << nId;
            }

    // The 25 centre longitudes, 180 down to -180.
    auto pCentre = m_pFrame->BuildDropDownMenu(ID_CENTRE_SELECT);
    ASSERT_TRUE(pCentre);
    std::vector<wxString> astrLongitudes;
    for (wxMenuItem* pItem : pCentre->GetMenuItems())
        if (pItem->GetId() >= ID_CENTRE_LONGITUDE_FIRST && pItem->GetId() <= ID_CENTRE_LONGITUDE_LAST)
            astrLongitudes.push_back(pItem->GetItemLabelText());
    ASSERT_EQ(astrLongitudes.size(), 25u);
    EXPECT_EQ(astrLongitudes.front(), wxString::FromUTF8("180\xC2\xB0"));
    EXPECT_EQ(astrLongitudes.back(), wxString::FromUTF8("-180\xC2\xB0"));
}

TEST_F(FrameTest, AnOptionChangeMarksTheCaptionAndSavesTheLayoutOneSecondLater)
{
    COptions& options = wxGetApp().m_options;
    const fs::path layout = COptions::GetLayoutPath(options.m_nLayout);
    ASSERT_TRUE(fs::exists(layout));
    const std::string strBefore = ReadFile(layout);
    EXPECT_EQ(m_pFrame->GetTitle(), CMainFrame::GetBaseTitle());

    // Each run of the save's timer: when, and the caption and the file as
    // the save found them (this handler, bound after the frame's, runs
    // before it).
    struct SSaveRun {
        std::chrono::steady_clock::time_point t;
        wxString strTitle;
        std::string strFile;
    };
    std::vector<SSaveRun> aRuns;
    auto onSave = [&](wxTimerEvent& event) {
        aRuns.push_back({std::chrono::steady_clock::now(), m_pFrame->GetTitle(), ReadFile(layout)});
        event.Skip();
    };
    m_pFrame->Bind(wxEVT_TIMER, onSave, CMainFrame::TIMER_SAVE_OPTIONS);

    // Two changes through the projection command, 300 ms apart. The frame
    // hears of a change through a posted message: handled here at once
    // (the loop, and so the save's timer, does not run meanwhile), it marks
    // the caption and saves nothing yet.
    ASSERT_TRUE(m_pFrame->ExecuteCommand(ID_STANDARD));
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(m_pFrame->GetTitle(), CMainFrame::GetBaseTitle() + "*");
    EXPECT_EQ(ReadFile(layout), strBefore);
    EXPECT_TRUE(m_pFrame->IsTimerRunning(CMainFrame::TIMER_SAVE_OPTIONS));
    RunFor(300);
    const guitest::CMainLoopProbe probe;
    const std::string strBeforeSecond = ReadFile(layout);
    const auto tChange = std::chrono::steady_clock::now();
    ASSERT_TRUE(m_pFrame->ExecuteCommand(ID_GREAT_CIRCLE));
    ASSERT_TRUE(m_pFrame->ExecuteCommand(ID_STANDARD));
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(m_pFrame->GetTitle(), CMainFrame::GetBaseTitle() + "*"); // one mark only
    EXPECT_EQ(ReadFile(layout), strBeforeSecond);                      // not yet saved
    EXPECT_EQ(options.m_map.nProjection, 1);
    EXPECT_EQ(m_pFrame->GetView()->GetMap()->GetProjection(), 1);

    // About a second after the last change, never sooner: the file holds it
    // and the mark is gone.
    EXPECT_TRUE(guitest::RunUntil([&] {
        return ReadFile(layout).find("m_map.nProjection=\"1\"") != std::string::npos &&
               m_pFrame->GetTitle() == CMainFrame::GetBaseTitle();
    }));
    m_pFrame->Unbind(wxEVT_TIMER, onSave, CMainFrame::TIMER_SAVE_OPTIONS);
    // The first save found the change marked and the file as it was (a
    // loaded machine that held the loop past the first change's second may
    // have saved that one first: the last save is the second change's).
    ASSERT_FALSE(aRuns.empty());
    EXPECT_EQ(aRuns.front().strTitle, CMainFrame::GetBaseTitle() + "*");
    EXPECT_EQ(aRuns.front().strFile, strBefore);
    EXPECT_EQ(aRuns.back().strTitle, CMainFrame::GetBaseTitle() + "*");
    // GLib reckons a timer from the time its loop iteration began, so a
    // busy iteration (the map's recalculation on a loaded machine) can bring
    // it forward by as much as the loop was held.
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    EXPECT_GE(duration_cast<milliseconds>(aRuns.back().t - tChange).count(), 900 - probe.GetLongestMs())
        << "the loop was held up to " << probe.GetLongestMs() << " ms";
    const std::string strAfter = ReadFile(layout);
    EXPECT_NE(strAfter.find("m_map.nProjection=\"1\""), std::string::npos);
    EXPECT_FALSE(m_pFrame->IsTimerRunning(CMainFrame::TIMER_SAVE_OPTIONS));
}

TEST_F(FrameTest, TheUpdateButtonWaitsForAnUpdateNotice)
{
    const auto elements = m_pFrame->FindElements(ID_UPDATE_NOW);
    ASSERT_EQ(elements.size(), 1u);
    ASSERT_NE(elements.front().pButtonBar, nullptr);
    EXPECT_EQ(elements.front().pButtonBar->GetItemById(ID_UPDATE_NOW), nullptr);
    m_pFrame->ShowUpdateButton("Update 1.7.0");
    EXPECT_NE(elements.front().pButtonBar->GetItemById(ID_UPDATE_NOW), nullptr);
    m_pFrame->ShowUpdateButton("Update 1.7.1"); // once only
    EXPECT_EQ(elements.front().pButtonBar->GetButtonCount(), 3u);
}

TEST_F(FrameTest, AChangeJustBeforeTheCloseIsSaved)
{
    const fs::path layout = COptions::GetLayoutPath(wxGetApp().m_options.m_nLayout);
    ASSERT_TRUE(m_pFrame->ExecuteCommand(ID_STANDARD));
    EXPECT_EQ(ReadFile(layout).find("m_map.nProjection=\"1\""), std::string::npos);
    m_pFrame->Close(true);
    EXPECT_NE(ReadFile(layout).find("m_map.nProjection=\"1\""), std::string::npos);
    EXPECT_FALSE(m_pFrame->m_threadComms.IsRunning());
    EXPECT_FALSE(m_pFrame->m_threadDXSpots.IsRunning());
    EXPECT_FALSE(m_pFrame->m_threadMain.IsRunning());
    EXPECT_TRUE(wxGetApp().m_bClosing);
}

TEST_F(FrameTest, ProjectionPanelShowsExactlyOneSlider)
{
    auto visibleSliders = [this] {
        int n = 0;
        for (int nId : {ID_SLIDER_ZOOM, ID_SLIDER_GC})
            for (const auto& e : m_pFrame->FindElements(nId))
                n += e.pWnd->IsShown() ? 1 : 0;
        return n;
    };
    EXPECT_EQ(visibleSliders(), 1);
    m_pFrame->ExecuteCommand(ID_GREAT_CIRCLE);
    EXPECT_EQ(visibleSliders(), 1);
    EXPECT_TRUE(m_pFrame->FindElements(ID_SLIDER_GC).front().pWnd->IsShown());
    m_pFrame->ExecuteCommand(ID_GREAT_CIRCLE);
    EXPECT_EQ(visibleSliders(), 1);
    EXPECT_TRUE(m_pFrame->FindElements(ID_SLIDER_ZOOM).front().pWnd->IsShown());
}

TEST_F(FrameTest, SliderCopiesMoveTogetherAndTheCommandComesOnce)
{
    // A second slider with the aurora command elsewhere on the ribbon.
    wxRibbonPanel* pPanel = m_pFrame->GetRibbonBar()->FindPanel("aurora", "OPTIONS");
    ASSERT_NE(pPanel, nullptr);
    auto* pCopy = new CMyMFCRibbonSlider(pPanel, ID_SLIDER_AURORA, 4, 44, 100);
    int nCommands = 0, nSeen = -1;
    m_pFrame->GetCommands().Attach(ID_SLIDER_AURORA, [&] {
        ++nCommands;
        nSeen = m_pFrame->GetSliderPos(ID_SLIDER_AURORA);
    });
    pCopy->SetValue(30);
    wxCommandEvent event(wxEVT_SLIDER, pCopy->GetId());
    event.SetEventObject(pCopy);
    pCopy->GetEventHandler()->ProcessEvent(event);
    EXPECT_EQ(nCommands, 1);
    EXPECT_EQ(nSeen, 30);
    for (const auto& e : m_pFrame->FindElements(ID_SLIDER_AURORA))
        EXPECT_EQ(static_cast<wxSlider*>(e.pWnd)->GetValue(), 30);
    pCopy->Destroy();
}

TEST_F(FrameTest, PanelLookupAndLayoutButtonTexts)
{
    CMyMFCRibbonBar* pBar = m_pFrame->GetRibbonBar();
    wxRibbonPanel* pLayout = pBar->FindPanel("view", "layout");
    ASSERT_NE(pLayout, nullptr);
    EXPECT_EQ(pLayout->GetLabel(), "Layout");
    EXPECT_EQ(pBar->FindPanel("view", "nothing"), nullptr);
    // "Rotator" is a panel of the Moon, Satellite and Rotator tabs' neighbours:
    // a tab without it does not stop the search.
    EXPECT_NE(pBar->FindPanel("Satellite", "Rotator"), nullptr);

    // A title blank after trimming shows the button's number; others as stored.
    const std::pair<const char*, const char*> table[] = {
        {"   ", "1"}, {" Lead", " Lead"}, {"Contest", "Contest"}, {"", "4"}, {"x ", "x "}};
    for (int n = 0; n < 5; ++n)
        EXPECT_EQ(CMyMFCRibbonBar::LayoutButtonText(table[n].first, n + 1), wxString(table[n].second)) << n;
    pBar->SetLayoutButtonTexts({"   ", " Lead", "Contest", "", "x "});
    for (int n = 348; n <= 352; ++n)
        EXPECT_FALSE(m_pFrame->FindElements(n).empty());
}

TEST_F(FrameTest, WorkersRunAfterStartAndTheDownloadTimersFollowTheOptions)
{
    EXPECT_TRUE(m_pFrame->IsOnline());
    EXPECT_TRUE(m_pFrame->m_threadComms.IsRunning());
    EXPECT_TRUE(m_pFrame->m_threadDXSpots.IsRunning());
    EXPECT_TRUE(m_pFrame->m_threadMain.IsRunning());
    EXPECT_TRUE(m_pFrame->IsTimerRunning(CMainFrame::TIMER_UPDATE_CHECK));
    EXPECT_EQ(m_pFrame->GetTimerPeriod(CMainFrame::TIMER_UPDATE_CHECK), 43200000);
    const COptions& options = wxGetApp().m_options;
    EXPECT_EQ(m_pFrame->IsTimerRunning(CMainFrame::TIMER_SPACE_WEATHER),
              options.m_space.bEnable || options.m_scrollText.bEnable);
    EXPECT_EQ(m_pFrame->IsTimerRunning(CMainFrame::TIMER_AURORA), options.m_standard.bAurora);
    // The view's two timers; each layout restarts the background timer.
    m_pFrame->GetView()->LayoutChildren();
    const int nWidth = m_pFrame->GetView()->GetClientSize().x;
    EXPECT_EQ(m_pFrame->GetView()->GetBackgroundPeriodMs(), static_cast<int>(86400.0 / std::max(nWidth, 100)) * 500);

    EXPECT_TRUE(guitest::CloseMainFrame());
    EXPECT_EQ(wxGetApp().GetMainFrame(), nullptr);
}

TEST_F(FrameTest, DownloadCyclesEndAtTheFirstExpiryAfterTheirLayerIsTurnedOff)
{
    COptions& options = wxGetApp().m_options;
    options.m_space.bEnable = true;
    m_pFrame->StartSpaceWeather();
    EXPECT_TRUE(m_pFrame->IsTimerRunning(CMainFrame::TIMER_SPACE_WEATHER));
    EXPECT_EQ(m_pFrame->GetTimerPeriod(CMainFrame::TIMER_SPACE_WEATHER), 300000);
    EXPECT_EQ(m_pFrame->GetTimerPeriod(CMainFrame::TIMER_DST), 600000);

    // The scrolling text alone keeps the cycle (it shows the WWV alerts).
    options.m_space.bEnable = false;
    options.m_scrollText.bEnable = true;
    m_pFrame->FireTimer(CMainFrame::TIMER_DST);
    EXPECT_TRUE(m_pFrame->m_bSpaceWeatherStarted);
    EXPECT_TRUE(m_pFrame->IsTimerRunning(CMainFrame::TIMER_SPACE_WEATHER));

    // Both off: the next expiry of either timer ends the cycle.
    options.m_scrollText.bEnable = false;
    EXPECT_TRUE(m_pFrame->IsTimerRunning(CMainFrame::TIMER_DST));
    m_pFrame->FireTimer(CMainFrame::TIMER_SPACE_WEATHER);
    EXPECT_FALSE(m_pFrame->m_bSpaceWeatherStarted);
    EXPECT_FALSE(m_pFrame->IsTimerRunning(CMainFrame::TIMER_SPACE_WEATHER));
    EXPECT_FALSE(m_pFrame->IsTimerRunning(CMainFrame::TIMER_DST));

    options.m_standard.bAurora = false;
    m_pFrame->m_bAuroraRequested = true;
    m_pFrame->FireTimer(CMainFrame::TIMER_AURORA);
    EXPECT_FALSE(m_pFrame->m_bAuroraRequested);
    EXPECT_FALSE(m_pFrame->IsTimerRunning(CMainFrame::TIMER_AURORA));
}

TEST_F(FrameTest, WorkersPostToTheFrameAndTheViewTakesItsMessages)
{
    // A log line and a sent message from another thread (the sent one
    // returns once the frame has handled it).
    std::atomic<bool> bSent{false};
    std::thread worker([this, &bSent] {
        m_pFrame->PostMessage({tvmsg::Terravane::nMsgLogfile, 0, 0, "Tester", "posted line", {}});
        EXPECT_TRUE(m_pFrame->SendMessage({tvmsg::Terravane::nMsgLogfile, 0, 0, "Tester", "sent line", {}}));
        bSent = true;
    });
    EXPECT_TRUE(guitest::RunUntil([&] { return bSent.load(); })) << "the sent message was not handled";
    worker.join();
    std::string strLog;
    for (const std::string& str : CAppLog::Get().GetLines())
        strLog += str + "\n";
    const size_t nPosted = strLog.find("Tester> posted line");
    ASSERT_NE(nPosted, std::string::npos);
    EXPECT_NE(strLog.find("Tester> sent line", nPosted), std::string::npos);

    // The time offset is carried in 64 bits (a time after 2038). The map
    // keeps it while it runs on the offset time (the "Offset" command sets
    // that first); on the clock every paint takes the current time instead.
    IMapWindow* pMap = m_pFrame->GetView()->GetMap();
    const std::int64_t t2100 = 4102444800;
    pMap->SetUseOffsetTime(true);
    m_pFrame->PostMessage({tvmsg::TerravaneApp::nMsgTimeOffset, 0, t2100, {}, {}, {}});
    EXPECT_TRUE(guitest::RunUntil([&] { return pMap->GetOffsetTime() == t2100; }));
    EXPECT_EQ(pMap->GetOffsetTime(), t2100);
    m_pFrame->PostMessage({tvmsg::TerravaneApp::nMsgTimeOffset, 0, 0, {}, {}, {}});
    EXPECT_TRUE(guitest::RunUntil([&] { return !pMap->IsUsingOffsetTime(); }));
}

// The map window holds the application's shapes, read once at start-up (the
// program folder of this test holds none; the start-up test reads them).
TEST_F(FrameTest, TheMapWindowHoldsTheShapesReadAtStartUp)
{
    auto* pMap = dynamic_cast<CTerravaneWndGui*>(m_pFrame->GetView()->GetMap());
    ASSERT_NE(pMap, nullptr);
    const CTerravaneApp& app = wxGetApp();
    const CTerravaneWnd& core = pMap->GetCore();
    EXPECT_EQ(core.GetCountryShapes(), &app.m_countryShapes);
    EXPECT_EQ(core.GetStateShapes(), &app.m_stateShapes);
    EXPECT_EQ(core.GetTimeZoneShapes(), &app.m_timeZoneShapes);
}

namespace {
// The texts of the notices shown, each as one line: the notice wraps its
// text to its width, and where the lines break depends on the font and on
// the words (the random name of the test's temporary folder).
std::vector<std::string> NoticeTexts()
{
    std::vector<std::string> astr;
    for (wxWindow* pWnd : wxTopLevelWindows)
        if (dynamic_cast<wxDialog*>(pWnd) && pWnd->IsShown() && pWnd->GetLabel() == "Terravane")
            for (wxWindow* pChild : pWnd->GetChildren())
                if (auto* pText = dynamic_cast<wxStaticText*>(pChild))
                    astr.push_back(guitest::Unwrapped(pText->GetLabel().utf8_string()));
    return astr;
}

// The notices shown that start with strStart ("The layout", "The settings"):
// a full disk fails every save at once, and each is told in its own notice.
int CountNoticesShown(const std::string& strStart)
{
    int n = 0;
    for (const std::string& str : NoticeTexts())
        n += str.rfind(strStart, 0) == 0 ? 1 : 0;
    return n;
}
} // namespace

// A save that fails (a read-only or full disk) keeps the "*", tells the user
// once which file and why, is tried again, and loses nothing once the disk
// takes it again.
TEST_F(FrameTest, AFailedSaveKeepsTheChangeTellsTheUserOnceAndIsRetried)
{
    COptions& options = wxGetApp().m_options;
    const fs::path layout = COptions::GetLayoutPath(options.m_nLayout);
    const int nNoticesBefore = CountNoticesShown("The layout");
    SetWriteFailureForTests(ENOSPC);
    ASSERT_TRUE(m_pFrame->ExecuteCommand(options.m_map.nProjection == 0 ? ID_GREAT_CIRCLE : ID_STANDARD));
    const int nProjection = options.m_map.nProjection;
    EXPECT_TRUE(guitest::RunUntil([&] { return m_pFrame->GetLayoutSave().HasFailed(); }));
    EXPECT_TRUE(m_pFrame->GetTitle().EndsWith("*"));
    EXPECT_TRUE(m_pFrame->IsTimerRunning(CMainFrame::TIMER_SAVE_OPTIONS)) << "tried again later";
    const std::string strError = m_pFrame->GetLayoutSave().GetError();
    EXPECT_NE(strError.find(layout.string()), std::string::npos) << strError;
    EXPECT_NE(strError.find("No space left on device"), std::string::npos) << strError;
    EXPECT_EQ(CountNoticesShown("The layout"), nNoticesBefore + 1);
    EXPECT_FALSE(m_pFrame->GetLayoutSave().Save(options));
    EXPECT_EQ(CountNoticesShown("The layout"), nNoticesBefore + 1) << "one notice for a run of failures";

    SetWriteFailureForTests(0);
    EXPECT_TRUE(guitest::RunUntil([&] { return !m_pFrame->GetTitle().EndsWith("*"); }));
    EXPECT_NE(ReadFile(layout).find("m_map.nProjection=\"" + std::to_string(nProjection) + "\""), std::string::npos);
}

// A settings store that cannot write its file (a read-only config folder)
// is told like a failed layout save: one notice naming the file and the
// reason, the change kept and written once the folder takes it again.
TEST_F(FrameTest, AFailedSettingsSaveIsToldOnceAndRetried)
{
    CMySettingsStore& store = CMySettingsStore::Get();
    const int nNoticesBefore = CountNoticesShown("The settings");
    SetWriteFailureForTests(EROFS);
    ASSERT_TRUE(store.Write("Locator_Value", std::string("JO31")));
    EXPECT_TRUE(guitest::RunUntil([&] { return m_pFrame->GetSettingsSave().HasFailed(); }));
    EXPECT_EQ(CountNoticesShown("The settings"), nNoticesBefore + 1);
    bool bTold = false;
    for (const std::string& str : NoticeTexts())
        bTold |= str.rfind("The settings could not be saved.", 0) == 0 &&
                 str.find(guitest::Unwrapped(store.GetFile().string())) != std::string::npos &&
                 str.find("Read-only file system") != std::string::npos;
    EXPECT_TRUE(bTold) << ::testing::PrintToString(NoticeTexts());
    // The next failure of the same run tells nothing new.
    ASSERT_TRUE(store.Write("Locator_Value", std::string("JO32")));
    std::string strError;
    EXPECT_FALSE(store.Flush(&strError));
    EXPECT_NE(strError.find("Read-only file system"), std::string::npos) << strError;
    // The report the store's flush queued, and what the frame had queued
    // before it.
    EXPECT_TRUE(guitest::HandleQueued(m_pFrame));
    EXPECT_EQ(CountNoticesShown("The settings"), nNoticesBefore + 1) << "one notice for a run of failures";

    SetWriteFailureForTests(0);
    EXPECT_TRUE(guitest::RunUntil([&] { return !m_pFrame->GetSettingsSave().HasFailed(); }));
    EXPECT_NE(ReadFile(store.GetFile()).find("Locator_Value\tJO32"), std::string::npos);
}

// A save that fails while only values the program keeps for itself wait
// (a download date, the map's size) tells nothing, and at close asks
// nothing: the user changed nothing. The first change of the user's that
// cannot be saved is then told as the first failure, and asked about at close.
TEST_F(FrameTest, AFailedSaveIsToldOnlyWhenAChangeOfTheUsersWaits)
{
    CMySettingsStore& store = CMySettingsStore::Get();
    CSaveGuard& guard = m_pFrame->GetSettingsSave();
    const CSaveGuard::SaveFn fnSettings = [&](std::string* pstrError) { return store.Flush(pstrError); };
    int nAsked = 0;
    guard.SetAskRetry([&](const wxString&) {
        ++nAsked;
        return false;
    });
    ASSERT_TRUE(store.Flush()); // what the start wrote
    const int nNoticesBefore = CountNoticesShown("The settings");
    SetWriteFailureForTests(ELOOP);
    store.WriteRecord("DXSpotsTotal", std::int64_t{99});
    EXPECT_FALSE(store.Flush());
    EXPECT_TRUE(guitest::HandleQueued(m_pFrame)); // the report the flush queued
    EXPECT_FALSE(guard.HasFailed());
    EXPECT_EQ(CountNoticesShown("The settings"), nNoticesBefore);
    EXPECT_FALSE(guard.SaveAtClose(fnSettings, "Settings"));
    EXPECT_EQ(nAsked, 0);

    ASSERT_TRUE(store.Write("Locator_Value", std::string("JO33")));
    EXPECT_TRUE(guitest::RunUntil([&] { return guard.HasFailed(); }));
    EXPECT_EQ(CountNoticesShown("The settings"), nNoticesBefore + 1);
    EXPECT_FALSE(guard.SaveAtClose(fnSettings, "Settings"));
    EXPECT_EQ(nAsked, 1);

    SetWriteFailureForTests(0);
    EXPECT_TRUE(guitest::RunUntil([&] { return !guard.HasFailed(); }));
    EXPECT_NE(ReadFile(store.GetFile()).find("Locator_Value\tJO33"), std::string::npos);
}

// At close a save that still fails asks: try again, or quit without saving
// (logged as not saved).
TEST_F(FrameTest, ASaveThatFailsAtCloseAsksToTryAgainOrQuit)
{
    COptions& options = wxGetApp().m_options;
    CMySettingsStore& store = CMySettingsStore::Get();
    const CSaveGuard::SaveFn fnLayout = [&](std::string* pstrError) { return options.SaveDeferred(pstrError); };
    const CSaveGuard::SaveFn fnSettings = [&](std::string* pstrError) { return store.Flush(pstrError); };
    int nChange = 0;
    struct {
        const char* pszWhat;
        const CSaveGuard::SaveFn& fnSave;
        const char* pszLogged;
    } const cases[] = {
        {"layout", fnLayout, "Layout 0 not saved: Cannot write"},
        {"settings", fnSettings, "Settings not saved: Cannot write"},
    };
    for (const auto& c : cases) {
        CSaveGuard guard(m_pFrame, c.pszWhat);
        int nAsked = 0;
        SetWriteFailureForTests(EROFS);
        store.Write("Locator_Value", "JO" + std::to_string(++nChange)); // a change waiting
        guard.SetAskRetry([&](const wxString& strText) {
            ++nAsked;
            EXPECT_TRUE(strText.StartsWith(wxString("The ") + c.pszWhat + " could not be saved.")) << strText;
            EXPECT_TRUE(strText.Contains("Read-only file system")) << strText;
            SetWriteFailureForTests(0); // the user made room, then chose to try again
            return true;
        });
        EXPECT_TRUE(guard.SaveAtClose(c.fnSave, c.pszWhat)) << c.pszWhat;
        EXPECT_EQ(nAsked, 1) << c.pszWhat;

        SetWriteFailureForTests(EROFS);
        store.Write("Locator_Value", "JO" + std::to_string(++nChange));
        guard.SetAskRetry([&](const wxString&) { return false; });
        EXPECT_FALSE(guard.SaveAtClose(c.fnSave, c.pszWhat == std::string("layout") ? "Layout 0" : "Settings"))
            << c.pszWhat;
        SetWriteFailureForTests(0);
        bool bLogged = false;
        for (const std::string& str : CAppLog::Get().GetLines())
            bLogged |= str.find(c.pszLogged) != std::string::npos;
        EXPECT_TRUE(bLogged) << c.pszWhat;

        // A close that nobody watches (SIGTERM at log-out) asks nothing: the
        // failure is logged and the close goes on.
        SetWriteFailureForTests(EROFS);
        store.Write("Locator_Value", "JO" + std::to_string(++nChange));
        nAsked = 0;
        guard.SetAskRetry([&](const wxString&) { return ++nAsked < 100; });
        guard.SetUnattended();
        EXPECT_FALSE(guard.SaveAtClose(c.fnSave, c.pszWhat == std::string("layout") ? "Layout 0" : "Settings"))
            << c.pszWhat;
        SetWriteFailureForTests(0);
        EXPECT_EQ(nAsked, 0) << c.pszWhat;
        const auto astrLines = CAppLog::Get().GetLines();
        ASSERT_FALSE(astrLines.empty());
        EXPECT_NE(astrLines.back().find(c.pszLogged), std::string::npos) << astrLines.back();
    }
    // The frame's own guard keeps the layout's log name.
    SetWriteFailureForTests(EROFS);
    m_pFrame->GetLayoutSave().SetAskRetry([](const wxString&) { return false; });
    EXPECT_FALSE(m_pFrame->GetLayoutSave().SaveAtClose(options));
    SetWriteFailureForTests(0);
    EXPECT_TRUE(m_pFrame->GetLayoutSave().Save(options));
}
