// Vexmont's dialog against a tracking server in another process: the presets,
// the "Monitor" rule, the log of each way a connection ends, a published text
// with its size, the server going away and coming back, the About box and a
// screenshot of the dialog.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "monitor/gui/VexmontDlg.h"
#include "platform/dde/gui/DDEClient.h"
#include "support/ChildProcess.h"
#include "support/TestSupport.h"
#include "support/Waits.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/WxTestApp.h"

namespace {

// 40 characters: 41 bytes with the zero.
constexpr const char* kText = "SO50 AZ:1.0 EL:+2.0 RR:0.1000000000 AH:Y";

// A tracking server publishing kText on the Nova interface, in its own process.
class CServerProcess {
public:
    // bRefuseAdvise: the server accepts conversations but no advise loop.
    bool Start(bool bRefuseAdvise = false)
    {
        std::vector<std::string> astrArgs = {(tvtest::CChildProcess::TestExeFolder() / "dde_test_peer").string(),
                                             "serve", "1", kText};
        if (bRefuseAdvise) astrArgs.push_back("refuse-advise");
        if (!m_process.Start(astrArgs)) return false;
        // Ready once it says so.
        return guitest::RunUntil([&] {
            m_process.ReadAvailable();
            return !m_process.Lines().empty() && m_process.Lines()[0] == "SERVING";
        });
    }
    void Stop() { m_process.Stop(); }

private:
    tvtest::CChildProcess m_process;
};

std::string LastLogLine(const CVexmontDlg& dlg)
{
    const unsigned n = dlg.m_listLog->GetCount();
    return n ? dlg.m_listLog->GetString(n - 1).utf8_string() : std::string();
}

std::vector<std::string> LogLines(const CVexmontDlg& dlg)
{
    std::vector<std::string> astr;
    for (unsigned i = 0; i < dlg.m_listLog->GetCount(); ++i)
        astr.push_back(dlg.m_listLog->GetString(i).utf8_string());
    return astr;
}

bool LogHas(const CVexmontDlg& dlg, const std::string& str)
{
    return dlg.m_listLog->FindString(wxString::FromUTF8(str), true) != wxNOT_FOUND;
}

// The test's server answers at once; on a machine made slow by the
// sanitizers and busy cores the client waits for its answers as long as
// whatever must come (support/Waits.h).
class VexmontTest : public tvtest::CWxTestSuite {
protected:
    void SetUp() override { CDDEClient::SetAnswerTimeout(tvtest::kMustCome); }
    void TearDown() override { CDDEClient::SetAnswerTimeout(CDDEClient::kAnswerTimeout); }
};

} // namespace

TEST_F(VexmontTest, PresetsAndTheMonitorRule)
{
    CVexmontDlg dlg;
    dlg.Show();
    ASSERT_TRUE(guitest::RunUntil([&] { return dlg.m_pService->GetValue() == "NFW32"; }));
    EXPECT_EQ(dlg.m_pTopic->GetValue(), "NFW_DATA");
    EXPECT_EQ(dlg.m_pItem->GetValue(), "NFW_SERVER");
    EXPECT_TRUE(dlg.m_pMonitor->IsEnabled());
    dlg.OnBnClickedOrbitron();
    EXPECT_EQ(dlg.m_pService->GetValue(), "Orbitron");
    EXPECT_EQ(dlg.m_pTopic->GetValue(), "Tracking");
    EXPECT_EQ(dlg.m_pItem->GetValue(), "TrackingData");
    for (wxTextCtrl* pEdit : {dlg.m_pService, dlg.m_pTopic, dlg.m_pItem}) {
        const wxString strOld = pEdit->GetValue();
        for (const char* psz : {"", "   "}) {
            pEdit->SetValue(psz); // a change the user makes
            EXPECT_FALSE(dlg.m_pMonitor->IsEnabled()) << "'" << psz << "'";
        }
        pEdit->SetValue(strOld);
        EXPECT_TRUE(dlg.m_pMonitor->IsEnabled());
    }
}

TEST_F(VexmontTest, ShowsThePublishedTextAndSurvivesTheServerGoingAwayAndComingBack)
{
    CVexmontDlg dlg;
    dlg.Show();
    ASSERT_TRUE(guitest::RunUntil([&] { return dlg.m_pService->GetValue() == "NFW32"; }));

    // No server yet.
    dlg.OnBnClickedMonitor();
    EXPECT_EQ(LastLogLine(dlg), "Cannot connect to NFW32|NFW_DATA");

    CServerProcess server;
    ASSERT_TRUE(server.Start());
    dlg.OnBnClickedMonitor();
    EXPECT_TRUE(LogHas(dlg, "Connected to DDE server"));
    EXPECT_EQ(LastLogLine(dlg), "Advise loop created");
    ASSERT_TRUE(guitest::RunUntil([&] { return dlg.m_pValue->GetValue() == kText; }));
    EXPECT_EQ(dlg.m_pSize->GetValue(), "41 bytes");

    // A picture of the dialog as the X server shows it, once it has painted.
    EXPECT_TRUE(tvtest::PaintNow(&dlg));
    const wxRect rc = dlg.GetScreenRect();
    const wxImage shot = guitest::GrabScreen(rc);
    EXPECT_TRUE(
        shot.SaveFile(wxString((tvtest::OutputDir() / "vexmont.png").string()), wxBITMAP_TYPE_PNG));

    // The server goes away: the conversation ends, the last values stay.
    server.Stop();
    ASSERT_TRUE(guitest::RunUntil([&] { return LastLogLine(dlg) == "Interface terminated"; }));
    EXPECT_EQ(dlg.m_pValue->GetValue(), kText);

    // ... and comes back: "Monitor" connects anew with an empty log.
    CServerProcess again;
    ASSERT_TRUE(again.Start());
    dlg.m_pValue->ChangeValue("");
    dlg.OnBnClickedMonitor();
    EXPECT_FALSE(LogHas(dlg, "Interface terminated"));
    ASSERT_TRUE(guitest::RunUntil([&] { return dlg.m_pValue->GetValue() == kText; }));
}

TEST_F(VexmontTest, LogLinesOfEachWayTheConnectionGoes)
{
    CVexmontDlg dlg;
    dlg.Show();
    ASSERT_TRUE(guitest::RunUntil([&] { return dlg.m_pService->GetValue() == "NFW32"; }));
    using Lines = std::vector<std::string>;

    // No server.
    dlg.OnBnClickedMonitor();
    EXPECT_EQ(LogLines(dlg), (Lines{"DDE Initialised", "DDE string handles created", "Cannot connect to NFW32|NFW_DATA"}));

    // A server that refuses the advise loop.
    {
        CServerProcess refusing;
        ASSERT_TRUE(refusing.Start(true));
        dlg.OnBnClickedMonitor();
        EXPECT_EQ(LogLines(dlg), (Lines{"DDE Initialised", "DDE string handles created", "Connected to DDE server",
                                        "Failed to create advise loop 00004009"}));
        dlg.CloseDde();
    }

    // A server that publishes.
    {
        CServerProcess server;
        ASSERT_TRUE(server.Start());
        dlg.OnBnClickedMonitor();
        EXPECT_EQ(LogLines(dlg), (Lines{"DDE Initialised", "DDE string handles created", "Connected to DDE server",
                                        "Advise loop created"}));
        dlg.CloseDde();
    }

    // The sockets' folder cannot be used (here a file stands in its place).
    const char* pszOld = std::getenv("XDG_RUNTIME_DIR");
    const std::string strOld = pszOld ? pszOld : "";
    const std::filesystem::path dir = tvtest::MakeTempDir("runtime");
    std::ofstream(dir / "terravane") << "not a folder";
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    dlg.OnBnClickedMonitor();
    if (pszOld)
        setenv("XDG_RUNTIME_DIR", strOld.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(LogLines(dlg), (Lines{"Couldn't Initialise DDE Client"}));
}

TEST_F(VexmontTest, AboutIsAButtonInTheWindow)
{
    CVexmontDlg dlg;
    dlg.Show();
    ASSERT_NE(dlg.m_pAbout, nullptr);
    EXPECT_TRUE(guitest::RunUntil([&] { return dlg.m_pAbout->IsShownOnScreen(); }));
    EXPECT_TRUE(dlg.m_pAbout->IsEnabled());
    EXPECT_TRUE(dlg.GetClientRect().Contains(dlg.m_pAbout->GetRect())) << "inside the window";

    std::vector<std::string> astrTexts;
    guitest::CModalDialogWatch watch([&](wxDialog* pDialog) {
        for (wxWindow* pChild : pDialog->GetChildren())
            if (auto* pText = dynamic_cast<wxStaticText*>(pChild)) astrTexts.push_back(pText->GetLabel().utf8_string());
        pDialog->EndModal(wxID_OK);
    });
    wxCommandEvent click(wxEVT_BUTTON, dlg.m_pAbout->GetId());
    click.SetEventObject(dlg.m_pAbout);
    dlg.m_pAbout->GetEventHandler()->ProcessEvent(click);
    ASSERT_EQ(watch.m_astrTitles, std::vector<std::string>{"About Vexmont"});
    EXPECT_EQ(astrTexts, std::vector<std::string>{"Vexmont Version 1.0"});
}
