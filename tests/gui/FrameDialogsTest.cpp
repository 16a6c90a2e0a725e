// The dialogs and tool windows of the frame, each opened by its own command
// in the running program (their own tests build them alone): each comes up
// over the frame, filled from the program's state, and what it sets reaches
// the program.
#include <gtest/gtest.h>

#include <wx/modalhook.h>
#include <wx/radiobut.h>
#include <wx/slider.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/Options.h"
#include "core/Station.h"
#include "core/TimeZoneList.h"
#include "core/gui/ChildWindows.h"
#include "core/gui/MyControls.h"
#include "core/gui/MyListCtrl.h"
#include "shell/DDEServerDlg.h"
#include "shell/MainFrame.h"
#include "shell/NTPClientExDlg.h"
#include "shell/StationDialogs.h"
#include "shell/StationsLayoutDlg.h"
#include "shell/TerravaneApp.h"
#include "shell/TerravaneView.h"
#include "shell/TimeDialogs.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

// Answers each modal dialog with the step given for its kind (nested dialogs
// too), recording the kinds in the order they came and whether each stood
// over the frame.
class CDialogHook : public wxModalDialogHook {
public:
    std::function<int(wxDialog&)> m_fnAnswer;
    std::vector<std::string> m_astrTitles;
    int m_nNotOverTheFrame = 0;

protected:
    int Enter(wxDialog* pDlg) override
    {
        m_astrTitles.push_back(pDlg->GetTitle().utf8_string());
        wxWindow* pParent = pDlg->GetParent();
        while (pParent && pParent != wxGetApp().GetMainFrame())
            pParent = pParent->GetParent();
        m_nNotOverTheFrame += pParent ? 0 : 1;
        return m_fnAnswer ? m_fnAnswer(*pDlg) : wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

class FrameDialogsTest : public guitest::CProgramTest {
protected:
    void SetUp() override
    {
        guitest::CProgramTest::SetUp();
        if (!m_pFrame) return;
        m_hook.Register();
    }
    void TearDown() override
    {
        m_hook.Unregister();
        guitest::CProgramTest::TearDown();
    }

    CDialogHook m_hook;
};

// Types a square into a station dialog (its position follows) and confirms it.
int ConfirmStation(CStationDlg& dlg, const char* pszTitle, const char* pszSquare)
{
    if (dlg.m_pTitle->GetValue().empty()) dlg.m_pTitle->SetValue(pszTitle);
    dlg.m_pSquare->SetValue(pszSquare);
    dlg.ValidateFields();
    if (!dlg.m_pOK->IsEnabled()) return wxID_CANCEL;
    dlg.OnOK();
    return wxID_OK;
}

} // namespace

// "Set Lat/Lon": the station dialog in its home mode moves home; its "World
// Cities" button opens the city list over it, read from the program folder.
TEST_F(FrameDialogsTest, HomePositionAndWorldCities)
{
    int nCities = -1;
    m_hook.m_fnAnswer = [&](wxDialog& dlg) -> int {
        if (auto* pCities = dynamic_cast<CWorldCities*>(&dlg)) {
            // Filled once shown; here at once, with no filter.
            if (pCities->LoadAndFill()) {
                pCities->m_pFilter->SetValue("");
                nCities = pCities->m_pList->GetItemCount();
            }
            return wxID_CANCEL;
        }
        auto* pStation = dynamic_cast<CStationDlg*>(&dlg);
        if (!pStation) return wxID_CANCEL;
        wxCommandEvent click(wxEVT_BUTTON, CStationDlg::IDC_WORLD_CITIES);
        pStation->FindWindow(CStationDlg::IDC_WORLD_CITIES)->ProcessWindowEvent(click);
        return ConfirmStation(*pStation, "Home", "JO62");
    };
    ASSERT_TRUE(m_pFrame->ExecuteCommand(32787));
    EXPECT_EQ(m_hook.m_astrTitles.size(), 2u);
    EXPECT_EQ(m_hook.m_nNotOverTheFrame, 0);
    EXPECT_GT(nCities, 1000) << "the shipped world cities are not listed";
    const COptions& o = wxGetApp().m_options;
    EXPECT_NEAR(o.m_home.dLat, 52.5, 1e-6);
    EXPECT_NEAR(o.m_home.dLon, 13.0, 1e-6);
}

// "Definitions": the station list shows the program's stations; a station
// added there (its own dialog over the list) is in the program's list after
// OK, and is saved.
TEST_F(FrameDialogsTest, StationListAddsToTheProgramsStations)
{
    CTerravaneApp& app = wxGetApp();
    const size_t nBefore = app.m_stations.GetSize();
    int nRows = -1;
    m_hook.m_fnAnswer = [&](wxDialog& dlg) -> int {
        if (auto* pStation = dynamic_cast<CStationDlg*>(&dlg)) return ConfirmStation(*pStation, "Frame test", "PM95");
        auto* pList = dynamic_cast<CStationListDlg*>(&dlg);
        if (!pList) return wxID_CANCEL;
        nRows = pList->m_pList->GetItemCount();
        pList->OnAdd();
        pList->OnOK();
        return wxID_OK;
    };
    ASSERT_TRUE(m_pFrame->ExecuteCommand(32793));
    EXPECT_EQ(m_hook.m_astrTitles.size(), 2u);
    EXPECT_EQ(m_hook.m_nNotOverTheFrame, 0);
    EXPECT_EQ(nRows, static_cast<int>(nBefore));
    ASSERT_EQ(app.m_stations.GetSize(), nBefore + 1);
    bool bFound = false;
    for (size_t i = 0; i < app.m_stations.GetSize(); ++i)
        bFound |= app.m_stations[i].m_strTitle == "Frame test";
    EXPECT_TRUE(bFound);
    CStationList saved;
    EXPECT_TRUE(saved.Load(CStationList::GetUserListPath(), false));
    EXPECT_EQ(saved.GetSize(), nBefore + 1);
}

// "Layout...": the tiles' width follows the slider at once and stays after
// Save.
TEST_F(FrameDialogsTest, StationsLayoutWidensTheTiles)
{
    COptions& o = wxGetApp().m_options;
    const int nWidth = o.m_stations.side.nWidth == 10 ? 12 : 10;
    int nLive = -1;
    m_hook.m_fnAnswer = [&](wxDialog& dlg) -> int {
        auto* pLayout = dynamic_cast<CStationsConfigurationDlg*>(&dlg);
        if (!pLayout) return wxID_CANCEL;
        pLayout->m_pWidth->SetValue(nWidth);
        wxCommandEvent slide(wxEVT_SLIDER, CStationsConfigurationDlg::IDC_WIDTH);
        pLayout->m_pWidth->ProcessWindowEvent(slide);
        nLive = o.m_stations.side.nWidth;
        return wxID_OK;
    };
    ASSERT_TRUE(m_pFrame->ExecuteCommand(422));
    EXPECT_EQ(m_hook.m_astrTitles.size(), 1u);
    EXPECT_EQ(m_hook.m_nNotOverTheFrame, 0);
    EXPECT_EQ(nLive, nWidth) << "the change is not shown at once";
    EXPECT_EQ(o.m_stations.side.nWidth, nWidth);
}

// "Timezone": another zone chosen becomes the program's local zone.
TEST_F(FrameDialogsTest, TimezoneChoosesTheProgramsZone)
{
    const auto& zones = GetRegistryZones();
    const auto it = std::find_if(zones.begin(), zones.end(),
                                 [](const SRegistryZone& z) { return z.strKey == "Tokyo Standard Time"; });
    ASSERT_NE(it, zones.end());
    m_hook.m_fnAnswer = [&](wxDialog& dlg) -> int {
        auto* pZone = dynamic_cast<CTimezoneDlg*>(&dlg);
        if (!pZone) return wxID_CANCEL;
        pZone->m_pUseOther->SetValue(true);
        pZone->OnRadio();
        pZone->m_pZones->SetStringSelection(wxString::FromUTF8(it->strDisplay));
        pZone->OnSelectionChanged();
        pZone->OnOK();
        return wxID_OK;
    };
    ASSERT_TRUE(m_pFrame->ExecuteCommand(327));
    EXPECT_EQ(m_hook.m_astrTitles.size(), 1u);
    EXPECT_EQ(m_hook.m_nNotOverTheFrame, 0);
    const COptions& o = wxGetApp().m_options;
    EXPECT_TRUE(o.m_timezone.bEnable);
    EXPECT_EQ(o.m_timezone.strName, it->strDisplay);
}

// "DDE Server" sets the tracking format and source; "NTP" opens over the
// frame with the program's stored servers (answered before it queries).
TEST_F(FrameDialogsTest, TrackingServerAndTimeServerDialogs)
{
    m_hook.m_fnAnswer = [&](wxDialog& dlg) -> int {
        if (dynamic_cast<CNTPClientExDlg*>(&dlg)) return wxID_CANCEL;
        auto* pDde = dynamic_cast<CDDEServerDlg*>(&dlg);
        if (!pDde) return wxID_CANCEL;
        pDde->m_apFormat[2]->SetValue(true);
        pDde->m_apTrack[1]->SetValue(true);
        pDde->OnOK();
        return wxID_OK;
    };
    ASSERT_TRUE(m_pFrame->ExecuteCommand(32954));
    const COptions& o = wxGetApp().m_options;
    EXPECT_EQ(o.m_nDDEFormat, 2u);
    EXPECT_EQ(o.m_nDDETrack, 1u);
    ASSERT_TRUE(m_pFrame->ExecuteCommand(379));
    EXPECT_EQ(m_hook.m_astrTitles.size(), 2u);
    EXPECT_EQ(m_hook.m_nNotOverTheFrame, 0);
}

// "Offset": the time-offset window (not modal) stands over the frame and the
// map shows the moment it is set to.
TEST_F(FrameDialogsTest, TimeOffsetWindowMovesTheMapsTime)
{
    ASSERT_TRUE(m_pFrame->ExecuteCommand(32795));
    CTimeOffset* pDlg = nullptr;
    auto find = [&] {
        for (wxWindow* pWnd : wxTopLevelWindows)
            if (auto* p = dynamic_cast<CTimeOffset*>(pWnd); p && p->IsShown()) pDlg = p;
        return pDlg != nullptr;
    };
    ASSERT_TRUE(guitest::RunUntil(find)) << "no time-offset window";
    EXPECT_TRUE(pDlg->IsShown());
    EXPECT_EQ(wxGetTopLevelParent(pDlg->GetParent()), m_pFrame);
    IMapWindow* pMap = m_pFrame->GetView()->GetMap();
    pDlg->m_pTimeOfDay->SetValue(3 * 3600);
    pDlg->Step(900);
    const std::int64_t tChosen = pDlg->GetChosenTime();
    EXPECT_TRUE(guitest::RunUntil([&] { return pMap->IsUsingOffsetTime() && pMap->GetOffsetTime() == tChosen; }))
        << "the map does not show the chosen moment";
    pDlg->Close();
}

// The scrolling text strip of the view runs in the frame: switched on with a
// text, it is shown along the map and moves.
TEST_F(FrameDialogsTest, TheScrollingTextRunsInTheView)
{
    COptions& o = wxGetApp().m_options;
    o.m_scrollText.bEnable = true;
    o.m_scrollText.nSpeed = 10;
    ITextScroller* pScroller = m_pFrame->GetView()->GetScroller();
    ASSERT_NE(pScroller, nullptr);
    pScroller->SetText("Geomagnetic storm watch in effect");
    pScroller->Update(false);
    wxWindow* pStrip = pScroller->GetWindow();
    ASSERT_TRUE(guitest::RunUntil([&] { return pStrip->IsShownOnScreen() && pStrip->GetSize().y > 10; }));
    EXPECT_GT(pScroller->GetStripPixels(), 10);
    const wxRect rcMap = m_pFrame->GetView()->GetMap()->GetWindow()->GetRect();
    const wxRect rcStrip = pStrip->GetRect();
    EXPECT_FALSE(rcStrip.Intersects(rcMap)) << "the strip covers the map";
    o.m_scrollText.bEnable = false;
    pScroller->Update(false);
    EXPECT_TRUE(guitest::RunUntil([&] { return !pStrip->IsShown(); }));
}
