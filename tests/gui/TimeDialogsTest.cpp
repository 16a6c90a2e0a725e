// The time dialogs under Xvfb: "Local Timezone" lists the zones west to east
// and shows the chosen zone's rules and local time; "Time Offset" steps the
// time of day within the day, posts each moment to the view, keeps it for
// the next opening and returns the map to real time when closed.
#include <gtest/gtest.h>

#include <wx/calctrl.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include <ctime>

#include "core/MessageTarget.h"
#include "core/RegisteredMessages.h"
#include "core/SettingsStore.h"
#include "core/gui/MyControls.h"
#include "shell/TimeDialogs.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/gui/ScreenPicture.h"

namespace {

class TimeDialogsTest : public tvtest::CWxTestSuite {};

std::int64_t LastTime(CQueuedMessageTarget& view)
{
    std::int64_t t = -1;
    while (auto msg = view.Take())
        if (msg->nMsg == tvmsg::TerravaneApp::nMsgTimeOffset) t = msg->lParam;
    return t;
}

} // namespace

TEST_F(TimeDialogsTest, TimezoneDialogShowsTheChosenZonesRules)
{
    const auto& zones = GetRegistryZones();
    const auto it = std::find_if(zones.begin(), zones.end(),
                                 [](const SRegistryZone& z) { return z.strKey == "GMT Standard Time"; });
    ASSERT_NE(it, zones.end());
    CTimezoneDlg dlg(nullptr, true, it->strDisplay);
    EXPECT_TRUE(dlg.m_pUseOther->GetValue());
    EXPECT_EQ(dlg.m_pZones->GetStringSelection().utf8_string(), it->strDisplay);
    EXPECT_EQ(dlg.m_pStandardName->GetLabel(), "GMT Standard Time");
    EXPECT_EQ(dlg.m_pDaylightDate->GetLabel(), "Last Sunday of March at 01:00");
    EXPECT_EQ(dlg.m_pStandardDate->GetLabel(), "Last Sunday of October at 02:00");
    EXPECT_EQ(dlg.m_pDaylightBias->GetLabel(), "-01:00");
    EXPECT_EQ(dlg.m_pLocalBias->GetLabel(), "+00:00");
    EXPECT_FALSE(dlg.m_pPCName->GetLabel().empty());
    // The first entry lies farthest west.
    EXPECT_EQ(dlg.m_atzi.front().Bias, 720);

    // The local time runs while the dialog is open.
    const wxString strFirst = dlg.m_pLocalNow->GetLabel();
    EXPECT_TRUE(guitest::RunUntil([&] { return dlg.m_pLocalNow->GetLabel() != strFirst; }));

    // Another zone; then "Use PC Timezone:" keeps the chosen name only.
    const auto itIndia = std::find(dlg.m_astrDisplay.begin(), dlg.m_astrDisplay.end(),
                                   std::find_if(zones.begin(), zones.end(), [](const SRegistryZone& z) {
                                       return z.strKey == "India Standard Time";
                                   })->strDisplay);
    ASSERT_NE(itIndia, dlg.m_astrDisplay.end());
    dlg.m_pZones->SetSelection(static_cast<int>(itIndia - dlg.m_astrDisplay.begin()));
    dlg.OnSelectionChanged();
    EXPECT_EQ(dlg.m_pDaylightDate->GetLabel(), "None");
    EXPECT_EQ(dlg.m_pStandardDate->GetLabel(), "None");
    EXPECT_EQ(dlg.m_tziChosen.Bias, -330);
    dlg.m_pUsePC->SetValue(true);
    dlg.OnOK();
    EXPECT_FALSE(dlg.m_bOther);
    EXPECT_EQ(dlg.m_strName, *itIndia);

    EXPECT_TRUE(guitest::SaveScreenPicture(&dlg, "timezone_dialog.png"));
}

TEST_F(TimeDialogsTest, TimeOffsetStepsWithinTheDayPostsAndRemembers)
{
    CMySettingsStore store(tvtest::MakeTempDir("offset") / "Options.conf", std::chrono::milliseconds(0));
    CQueuedMessageTarget view;
    auto* pDlg = new CTimeOffset(nullptr, &view, &store);
    // Opening posts the moment shown.
    EXPECT_EQ(LastTime(view), pDlg->GetChosenTime());

    pDlg->m_pTimeOfDay->SetValue(0);
    pDlg->Step(-1);
    EXPECT_EQ(pDlg->m_pTimeOfDay->GetValue(), 0);
    EXPECT_EQ(pDlg->m_pTimeText->GetLabel(), "00:00:00");
    pDlg->m_pTimeOfDay->SetValue(23 * 3600 + 50 * 60);
    pDlg->Step(900);
    EXPECT_EQ(pDlg->m_pTimeText->GetLabel(), "23:59:59");
    pDlg->Step(-900);
    EXPECT_EQ(pDlg->m_pTimeText->GetLabel(), "23:44:59");

    // The moment is the calendar's date at that local time of day.
    const std::int64_t t = LastTime(view);
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tmLocal{};
    localtime_r(&tt, &tmLocal);
    EXPECT_EQ(tmLocal.tm_hour, 23);
    EXPECT_EQ(tmLocal.tm_min, 44);
    EXPECT_EQ(tmLocal.tm_sec, 59);
    EXPECT_EQ(tmLocal.tm_mday, pDlg->m_pCalendar->GetDate().GetDay());

    // Closing hides it and returns the map to real time.
    pDlg->Show();
    pDlg->CloseOffset();
    EXPECT_FALSE(pDlg->IsShown());
    EXPECT_EQ(LastTime(view), 0);
    pDlg->Destroy();

    // A new dialog takes the stored time of day, on today's date.
    auto* pAgain = new CTimeOffset(nullptr, &view, &store);
    EXPECT_EQ(pAgain->m_pTimeText->GetLabel(), "23:44:59");
    EXPECT_TRUE(pAgain->m_pCalendar->GetDate().IsSameDate(wxDateTime::Today()));
    pAgain->ShowCurrentTime();
    EXPECT_NEAR(static_cast<double>(LastTime(view)), static_cast<double>(std::time(nullptr)), 5.0);
    pAgain->Destroy();
}
