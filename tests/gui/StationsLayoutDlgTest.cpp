// "Stations Layout" under Xvfb: each change reaches the options and the
// layout file at once and is shown; Save starts disabled; Cancel writes the
// layout file back as the dialog found it and reloads the options from it.
#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include "core/MessageTarget.h"
#include "core/RegisteredMessages.h"
#include "core/gui/ColourButton.h"
#include "core/gui/MyControls.h"
#include "shell/StationsLayoutDlg.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/gui/ScreenPicture.h"

namespace {

class StationsLayoutDlgTest : public tvtest::CWxTestSuite {
protected:
    void SetUp() override
    {
        CLivePreviewDlg::SetQuitQuestion([this](wxWindow*) {
            ++m_nAsked;
            return true;
        });
        m_options.m_nLayout = 3;
        m_options.m_stations.bEnable = true;
        m_options.m_stations.overlay.nFontSize = 2;
        m_options.m_stations.side.nWidth = 6;
        m_options.m_stations.side.colText = 0x00FF00;
        m_options.m_stations.side.nFooter = 0;
        ASSERT_TRUE(m_options.Save(3));
    }
    void TearDown() override { CLivePreviewDlg::SetQuitQuestion(nullptr); }

    COptions m_options;
    CQueuedMessageTarget m_view;
    int m_nAsked = 0;
};

} // namespace

TEST_F(StationsLayoutDlgTest, ChangesAreSavedAndShownAtOnceAndCancelPutsTheFileBack)
{
    CStationsConfigurationDlg dlg(nullptr, m_options, &m_view);
    dlg.Show();
    wxWindow* pSave = dlg.FindWindow(wxID_OK);
    ASSERT_NE(pSave, nullptr);
    EXPECT_FALSE(pSave->IsEnabled());
    EXPECT_EQ(dlg.m_pFontSizeText->GetLabel(), "2");
    EXPECT_EQ(dlg.m_pWidthText->GetLabel(), "6%");

    // A trackbar: the value shown, the option set, the file saved.
    dlg.m_pWidth->SetValue(10);
    wxCommandEvent slide(wxEVT_SLIDER, CStationsConfigurationDlg::IDC_WIDTH);
    dlg.m_pWidth->ProcessWindowEvent(slide);
    EXPECT_EQ(dlg.m_pWidthText->GetLabel(), "10%");
    EXPECT_EQ(m_options.m_stations.side.nWidth, 10);
    EXPECT_TRUE(pSave->IsEnabled());
    COptions onDisk;
    onDisk.Load(3);
    EXPECT_EQ(onDisk.m_stations.side.nWidth, 10);
    auto msg = m_view.Take();
    ASSERT_TRUE(msg);
    EXPECT_EQ(msg->nMsg, tvmsg::CMainFrame::nMsgStations);
    EXPECT_EQ(msg->lParam, 0);

    // A check box asks the view to refill its tiles.
    dlg.m_pShow->SetValue(false);
    wxCommandEvent click(wxEVT_CHECKBOX, CStationsConfigurationDlg::IDC_SHOW);
    dlg.m_pShow->ProcessWindowEvent(click);
    EXPECT_FALSE(m_options.m_stations.bEnable);
    msg = m_view.Take();
    ASSERT_TRUE(msg);
    EXPECT_EQ(msg->lParam, 1);

    // "Default" of the footer row: colours, footer "Sunrise, Sunset", width 8.
    dlg.OnAllDefault();
    EXPECT_EQ(m_options.m_stations.side.colText, 0xFFFFFFu);
    EXPECT_EQ(m_options.m_stations.side.colBack, 0x3F0F29u);
    EXPECT_EQ(m_options.m_stations.side.nFooter, 1);
    EXPECT_EQ(m_options.m_stations.side.nWidth, 8);
    EXPECT_EQ(dlg.m_pWidthText->GetLabel(), "8%");
    EXPECT_TRUE(guitest::SaveScreenPicture(&dlg, "stations_layout_dialog.png"));

    // Cancel: the file and the options as they were.
    EXPECT_TRUE(dlg.CancelPreview());
    EXPECT_EQ(m_nAsked, 1);
    EXPECT_TRUE(m_options.m_stations.bEnable);
    EXPECT_EQ(m_options.m_stations.side.nWidth, 6);
    EXPECT_EQ(m_options.m_stations.side.colText, 0x00FF00u);
    EXPECT_EQ(m_options.m_nLayout, 3);
    onDisk.Load(3);
    EXPECT_EQ(onDisk.m_stations.side.nWidth, 6);
    bool bRefresh = false;
    while (auto m = m_view.Take())
        bRefresh |= m->nMsg == tvmsg::TerravaneApp::nMsgRefresh;
    EXPECT_TRUE(bRefresh);
}

TEST_F(StationsLayoutDlgTest, CancelWithoutAChangeStillReloadsTheFileAsFound)
{
    CStationsConfigurationDlg dlg(nullptr, m_options, &m_view);
    dlg.Show();
    m_options.m_stations.side.nWidth = 11; // a change made elsewhere, never saved
    EXPECT_TRUE(dlg.CancelPreview());
    EXPECT_EQ(m_nAsked, 0);
    EXPECT_EQ(m_options.m_stations.side.nWidth, 6);
}
