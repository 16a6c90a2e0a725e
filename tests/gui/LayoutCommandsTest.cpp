// The layout commands in the running program: switching keeps a change made
// just before, the checks follow the layout, full screen survives, the map
// takes the other layout's projection; Reset; the titles and logo dialogs;
// the sunrise and sunset table; pictures of the three dialogs.
#include <gtest/gtest.h>

#include <wx/calctrl.h>
#include <wx/checkbox.h>
#include <wx/slider.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include <ctime>

#include "core/Options.h"
#include "shell/AppearanceCommands.h"
#include "shell/LayoutDialogs.h"
#include "shell/SunriseSunsetDlg.h"
#include "support/TestSupport.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

// Each test runs against the started program, whose options are shared through wxGetApp(), so a
// test sets whatever it relies on before it acts.
class LayoutCommandsTest : public guitest::CProgramTest {
protected:
    void SetUp() override
    {
        m_outDir = tvtest::OutputDir(); // before the program moves the current folder
        guitest::CProgramTest::SetUp();
    }
    void TearDown() override
    {
        // Both hooks are cleared before the program stops; otherwise a later test would still run
        // this test's lambdas, which capture locals and this, long after those are gone.
        SetCommandDialogRunner({});
        SetLayoutResetQuestion({});
        guitest::CProgramTest::TearDown();
    }

    // A command reads as checked only when it exists, has a check function and that function
    // returns nonzero; an unknown id reads as unchecked.
    bool IsChecked(int nId) const
    {
        const SCommand* p = m_pFrame->GetCommands().Find(nId);
        return p && p->fnCheck && p->fnCheck() != 0;
    }

    void SavePicture(wxWindow* pWnd, const char* pszName)
    {
        EXPECT_TRUE(guitest::SaveWindowPicture(pWnd, m_outDir / pszName));
    }

    COptions& Options() { return wxGetApp().m_options; }
    // Every picture goes under this folder, taken once in SetUp.
    std::filesystem::path m_outDir;
};

} // namespace

TEST_F(LayoutCommandsTest, SwitchingSavesAFreshChangeFirstAndComesBackToIt)
{
    ASSERT_TRUE(m_pFrame->ExecuteCommand(348)); // layout 1
    EXPECT_EQ(Options().m_nLayout, 1);
    EXPECT_TRUE(IsChecked(348));
    EXPECT_FALSE(IsChecked(347));

    // A change of a moment ago, still waiting for the deferred save.
    Options().m_standard.nClockZoom = 240;
    Options().m_map.nProjection = 1;
    Options().SetModified();
    // Waiting for the deferred-save timer makes sure the switch below happens while the change is
    // still unsaved.
    ASSERT_TRUE(guitest::RunUntil([&] { return m_pFrame->IsTimerRunning(CMainFrame::TIMER_SAVE_OPTIONS); }));

    ASSERT_TRUE(m_pFrame->ExecuteCommand(350)); // layout 3, unused: defaults
    // Switching writes the pending change first, so the timer is stopped and the title loses its
    // modified mark.
    EXPECT_FALSE(m_pFrame->IsTimerRunning(CMainFrame::TIMER_SAVE_OPTIONS));
    EXPECT_FALSE(m_pFrame->GetTitle().EndsWith("*"));
    EXPECT_EQ(Options().m_nLayout, 3);
    EXPECT_TRUE(IsChecked(350));
    // Layout 3 had never been used, so it comes up with projection 0, and the map window follows
    // the options.
    EXPECT_EQ(Options().m_map.nProjection, 0);
    EXPECT_EQ(m_pFrame->GetView()->GetMap()->GetProjection(), 0);

    // Back on layout 1, the zoom 240 and projection 1 saved before the switch come back, and the
    // settings store names layout 1 as current.
    ASSERT_TRUE(m_pFrame->ExecuteCommand(348));
    EXPECT_EQ(Options().m_standard.nClockZoom, 240);
    EXPECT_EQ(Options().m_map.nProjection, 1);
    EXPECT_EQ(m_pFrame->GetView()->GetMap()->GetProjection(), 1);
    int nStored = -1;
    EXPECT_TRUE(wxGetApp().m_settings.Read("m_nLayout", nStored));
    EXPECT_EQ(nStored, 1);
}

TEST_F(LayoutCommandsTest, FullScreenMirrorSurvivesASwitch)
{
    // The flag is set on the options alone, so each switch must carry the value it finds over to
    // the other layout: true into 351, false into 347.
    Options().m_bFullScreen = true;
    ASSERT_TRUE(m_pFrame->ExecuteCommand(351));
    EXPECT_TRUE(Options().m_bFullScreen);
    Options().m_bFullScreen = false;
    ASSERT_TRUE(m_pFrame->ExecuteCommand(347));
    EXPECT_FALSE(Options().m_bFullScreen);
}

TEST_F(LayoutCommandsTest, ResetAsksAndKeepsTheHomePoint)
{
    // Layout 2 becomes current here, and Reset is expected to leave it current.
    ASSERT_TRUE(m_pFrame->ExecuteCommand(349));
    Options().m_home.strLocation = "Reykjavik";
    Options().m_home.dLat = 64.15;
    Options().m_standard.nClockZoom = 250;
    wxGetApp().m_appearance.m_nColourBack = 0x010203;
    Options().SetModified();

    // "Close": nothing changes.
    int nAsked = 0;
    SetLayoutResetQuestion([&] {
        ++nAsked;
        return false;
    });
    // The question returns false, so the dialog's Close answer leaves the zoom at 250.
    ASSERT_TRUE(m_pFrame->ExecuteCommand(427));
    EXPECT_EQ(nAsked, 1);
    EXPECT_EQ(Options().m_standard.nClockZoom, 250);

    SetLayoutResetQuestion([&] {
        ++nAsked;
        return true;
    });
    // A true answer puts the layout's options and the appearance back to their defaults but keeps
    // the home location and latitude.
    ASSERT_TRUE(m_pFrame->ExecuteCommand(427));
    EXPECT_EQ(nAsked, 2);
    EXPECT_EQ(Options().m_nLayout, 2);
    EXPECT_EQ(Options().m_home.strLocation, "Reykjavik");
    EXPECT_DOUBLE_EQ(Options().m_home.dLat, 64.15);
    COptions defaults;
    defaults.SetDefaults(true);
    EXPECT_EQ(Options().m_standard.nClockZoom, defaults.m_standard.nClockZoom);
    CAppearanceSettings appearance;
    appearance.SetDefaults();
    EXPECT_EQ(wxGetApp().m_appearance, appearance);
}

TEST_F(LayoutCommandsTest, TitlesDialogSavesOnlyWithSave)
{
    Options().m_layout.strTitle2 = "Old";
    // The runner stands in for ShowModal: it fills the fields, presses Save through OnSave and
    // returns the code that Save left.
    SetCommandDialogRunner([this](wxDialog& dlg) -> int {
        auto& titles = dynamic_cast<CLayoutConfigurationDlg&>(dlg);
        EXPECT_EQ(titles.m_apTitles[1]->GetValue(), "Old");
        EXPECT_EQ(titles.m_apTitles[1]->GetId(), 1041);
        EXPECT_EQ(titles.m_apTitles[0]->GetHint(), "<Enter Title>");
        titles.m_apTitles[0]->SetValue("Contest");
        titles.m_apTitles[1]->SetValue("");
        dlg.Show();
        SavePicture(&dlg, "layout_configuration.png");
        titles.OnSave();
        return titles.GetReturnCode();
    });
    ASSERT_TRUE(m_pFrame->ExecuteCommand(434));
    EXPECT_EQ(Options().m_layout.strTitle1, "Contest");
    EXPECT_EQ(Options().m_layout.strTitle2, "");

    // Cancel keeps the titles.
    SetCommandDialogRunner([](wxDialog& dlg) {
        dynamic_cast<CLayoutConfigurationDlg&>(dlg).m_apTitles[0]->SetValue("Lost");
        return static_cast<int>(wxID_CANCEL);
    });
    ASSERT_TRUE(m_pFrame->ExecuteCommand(434));
    EXPECT_EQ(Options().m_layout.strTitle1, "Contest");
}

TEST_F(LayoutCommandsTest, LogoDialogStoresEveryChangeAtOnce)
{
    const std::filesystem::path logo = tvtest::MakeTempDir("logo") / "logo.png";
    {
        // A real 40 by 20 PNG in a temporary folder gives the dialog a file it can load.
        wxImage image(40, 20);
        image.SetRGB(wxRect(0, 0, 40, 20), 200, 30, 30);
        ASSERT_TRUE(image.SaveFile(wxString(logo.string()), wxBITMAP_TYPE_PNG));
    }
    Options().m_logo = {};
    Options().m_logo.nScaling = 100;
    Options().m_logo.nOpacity = 50;
    SetCommandDialogRunner([&](wxDialog& dlg) -> int {
        auto& d = dynamic_cast<CLogoConfigurationDlg&>(dlg);
        dlg.Show();
        d.m_pEnable->SetValue(true);
        d.OnEnable();
        EXPECT_TRUE(Options().m_logo.bEnable);
        d.m_apPositions[5]->SetValue(true);
        d.OnPosition(5);
        EXPECT_EQ(Options().m_logo.nPosition, 5); // "Centre (lower)"
        EXPECT_FALSE(d.m_apPositions[0]->GetValue());
        d.m_pOpacity->SetValue(80);
        d.OnSlider(CLogoConfigurationDlg::IDC_OPACITY);
        EXPECT_EQ(Options().m_logo.nOpacity, 80);
        d.m_pScaling->SetValue(150);
        d.OnSlider(CLogoConfigurationDlg::IDC_SCALING);
        EXPECT_EQ(Options().m_logo.nScaling, 150);
        // The save timer may already have started or may start on a later pass, so either one is
        // accepted.
        EXPECT_TRUE(m_pFrame->IsTimerRunning(CMainFrame::TIMER_SAVE_OPTIONS) ||
                    guitest::RunUntil([&] { return m_pFrame->IsTimerRunning(CMainFrame::TIMER_SAVE_OPTIONS); }));

        // Typing: the name is taken up once typing pauses, not per key.
        const std::string strPath = logo.string();
        // Each prefix of the path is set in turn, as typing would do; right after, no load has
        // happened, and once typing pauses exactly one follows.
        for (size_t n = 1; n <= strPath.size(); ++n)
            d.m_pFilename->SetValue(wxString::FromUTF8(strPath.substr(0, n)));
        EXPECT_EQ(d.m_nLogoLoads, 0);
        EXPECT_TRUE(guitest::RunUntil([&] { return d.m_nLogoLoads == 1; }));
        EXPECT_EQ(Options().m_logo.strFilename, strPath);

        // A folder name is stored but never opened as a picture.
        d.m_pFilename->SetValue(wxString::FromUTF8(logo.parent_path().string()));
        EXPECT_TRUE(guitest::RunUntil([&] { return d.m_nLogoLoads == 2; }));
        d.m_pFilename->SetValue(wxString::FromUTF8(strPath));
        EXPECT_TRUE(guitest::RunUntil([&] { return d.m_nLogoLoads == 3; }));
        SavePicture(&dlg, "logo_configuration.png");
        // Cancel is returned without any other step, and the values stored while the dialog ran
        // are still expected afterwards.
        return static_cast<int>(wxID_CANCEL);
    });
    ASSERT_TRUE(m_pFrame->ExecuteCommand(433));
    EXPECT_TRUE(Options().m_logo.bEnable);
    EXPECT_EQ(Options().m_logo.strFilename, logo.string());
}

TEST_F(LayoutCommandsTest, SunriseTableShowsFifteenMonthsWithTodayHighlighted)
{
    Options().m_home.dLat = 51.5;
    Options().m_home.dLon = -0.12;
    SetCommandDialogRunner([&](wxDialog& dlg) -> int {
        auto& d = dynamic_cast<CSunriseSunsetDlg&>(dlg);
        dlg.Show();
        EXPECT_EQ(d.m_pList->GetColumnCount(), 12);
        // 160 rows are five blocks of 32 rows, and 12 columns hold three months per block, so 15
        // months in all.
        EXPECT_EQ(d.m_pList->GetItemCount(), 160); // five blocks of 31 days and a blank row
        const std::time_t t = std::time(nullptr);
        std::tm tm{};
        localtime_r(&t, &tm);
        // The table starts with the current month, so day d sits in row d - 1 of the first block.
        EXPECT_EQ(d.m_pList->GetTodayRow(), tm.tm_mday - 1);
        EXPECT_TRUE(d.m_pList->IsTodayCell(tm.tm_mday - 1, 0));

        // Another month: the table starts there and today is not in it.
        d.m_pCalendar->SetDate(wxDateTime(1, wxDateTime::Nov, 2025));
        d.FillTable();
        EXPECT_EQ(d.m_pList->GetItemText(0, 0), "01 Nov, 2025");
        // Starting in November 2025, the fifth block begins at row 4 * 32 = 128 and holds
        // November, December and January 2027; column 8 is the first column of that third month.
        EXPECT_EQ(d.m_pList->GetItemText(4 * 32, 8), "01 Jan, 2027");
        const CStringArray lines = d.m_pList->GetTextLines();
        EXPECT_GT(lines.size(), 3u);
        // The guard keeps lines[0] from being read when the check above has already failed on an
        // empty result.
        if (!lines.empty()) {
            EXPECT_NE(lines[0].find("Sunrise"), std::string::npos);
        }

        d.m_pCalendar->SetDate(wxDateTime::Today());
        d.FillTable();
        // The extra 200 pixels of height let the saved picture show more rows of the table.
        dlg.SetSize(dlg.GetSize() + wxSize(0, 200));
        SavePicture(&dlg, "sunrise_sunset.png");
        return static_cast<int>(wxID_CANCEL);
    });
    // The runner does all the checking; this only opens the dialog through the command.
    ASSERT_TRUE(m_pFrame->ExecuteCommand(33046));
}
