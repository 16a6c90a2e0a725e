// The frame's own commands with the program running: centre longitudes and
// the Centre button's label, the switches and styles, the log file and the
// data folder handed to the desktop, the link commands, the update notice
// and "Close".
#include <gtest/gtest.h>

#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/slider.h>
#include <wx/thread.h>
#include <wx/toplevel.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/AppFolders.h"
#include "core/AppLog.h"
#include "core/Options.h"
#include "core/RegisteredMessages.h"
#include "mapwnd/gui/TerravaneWndGui.h"
#include "shell/MainFrame.h"
#include "shell/RibbonTable.h"
#include "shell/ViewCommands.h"
#include "support/TestSupport.h"
#include "tests/gui/GuiTestSupport.h"

namespace fs = std::filesystem;

namespace {

// An "xdg-open" ahead of the real one on the PATH: it notes what it was
// given, so no test starts a desktop application.
class CFakeDesktop {
public:
    CFakeDesktop()
        : m_opened(tvtest::MakeTempDir("desktop") / "opened.txt"),
          m_program("xdg-open", "printf '%s\\n' \"$1\" >> '" + m_opened.string() + "'\n")
    {
    }
    // The targets handed over so far, one per line.
    std::string Opened() const { return guitest::ReadFile(m_opened); }

private:
    fs::path m_opened;
    tvtest::ScopedFakeProgram m_program;
};

// The message boxes shown while it lives, answered (OK) as they come: their
// captions and texts, and whether the GUI thread showed them.
class CMessageBoxes : public wxModalDialogHook {
public:
    struct SBox {
        std::string strCaption, strText;
        bool bMainThread = false;
    };
    std::vector<SBox> m_aBoxes;

    CMessageBoxes() { Register(); }
    ~CMessageBoxes() override { Unregister(); }

protected:
    int Enter(wxDialog* pDialog) override
    {
        SBox box;
        box.strCaption = pDialog->GetTitle().utf8_string();
        if (auto* pMessage = dynamic_cast<wxMessageDialogBase*>(pDialog))
            box.strText = pMessage->GetMessage().utf8_string();
        box.bMainThread = wxIsMainThread();
        m_aBoxes.push_back(box);
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

class FrameCommandsTest : public guitest::CProgramTest {
protected:
    COptions& Options() { return wxGetApp().m_options; }
    bool IsTicked(int nId)
    {
        const SCommand* p = m_pFrame->GetCommands().Find(nId);
        return p && p->fnCheck && p->fnCheck() != 0;
    }
    bool IsEnabled(int nId) { return m_pFrame->GetCommands().IsEnabled(nId); }
};

// Every slider of the ribbon runs over its option's range, as the option's
// key row states it, and stands where the option's value puts it.
TEST_F(FrameCommandsTest, EachRibbonSliderTakesItsRangeFromItsOption)
{
    int nSliders = 0;
    for (const SRibbonRow& row : GetRibbonTable()) {
        if (row.eKind != ERibbonKind::Slider) continue;
        const SOptionRange* pRange = GetSliderRange(row.nId);
        ASSERT_NE(pRange, nullptr) << row.nId;
        wxSlider* pSlider = nullptr;
        for (const CMainFrame::SElement& e : m_pFrame->FindElements(row.nId))
            if (auto* p = dynamic_cast<wxSlider*>(e.pWnd)) pSlider = p;
        ASSERT_NE(pSlider, nullptr) << row.nId;
        ++nSliders;
        EXPECT_EQ(pSlider->GetMin(), pRange->SliderMin()) << row.nId;
        EXPECT_EQ(pSlider->GetMax(), pRange->SliderMax()) << row.nId;
        EXPECT_EQ(pSlider->GetValue(), GetSliderPosFromOptions(row.nId, Options())) << row.nId;
    }
    EXPECT_EQ(nSliders, 11);
}

TEST_F(FrameCommandsTest, EachCentreLongitudeMovesTheCentreAndTheSelectButtonNamesIt)
{
    EXPECT_TRUE(IsEnabled(ID_CENTRE_SELECT));
    EXPECT_TRUE(IsEnabled(425)) << "Configure";
    auto* pMap = dynamic_cast<CTerravaneWndGui*>(m_pFrame->GetView()->GetMap());
    ASSERT_NE(pMap, nullptr);
    for (int nLon = 180; nLon >= -180; nLon -= 15) {
        const int nId = CentreLongitudeId(nLon);
        ASSERT_TRUE(IsEnabled(nId)) << nLon;
        m_pFrame->SendCommand(nId); // as the menu item sends it
        EXPECT_EQ(Options().m_standard.centreLong, CMapCentre::Longitude(nLon));
        EXPECT_TRUE(IsTicked(nId)) << nLon;
        EXPECT_FALSE(IsTicked(CentreLongitudeId(nLon == 0 ? 15 : 0))) << nLon;
        EXPECT_TRUE(pMap->GetCore().m_bRecalc) << nLon;
        // -180 and 180 are one meridian.
        EXPECT_FLOAT_EQ(std::remainder(pMap->GetCore().GetCentreLongitude() - static_cast<float>(nLon), 360.0f), 0.0f)
            << nLon;
    }
    // Painted: the map is shifted to the centre.
    m_pFrame->SendCommand(CentreLongitudeId(-75));
    ASSERT_TRUE(tvtest::PaintNow(pMap->GetWindow())); // a paint that did the recalculation asked for
    EXPECT_DOUBLE_EQ(pMap->GetCore().m_dCentreShift, -75.0);

    // The button follows the mode once the ribbon's update pass has seen it.
    auto label = [&] {
        m_pFrame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        return m_pFrame->GetButtonLabel(ID_CENTRE_SELECT);
    };
    m_pFrame->SendCommand(CentreLongitudeId(-45));
    EXPECT_TRUE(guitest::RunUntil([&] { return label() == wxString::FromUTF8("Lon.\xC2\xA0-45\xC2\xB0"); })) << label();
    m_pFrame->SendCommand(32909); // "Sun"
    EXPECT_TRUE(guitest::RunUntil([&] { return label() == "Sun"; })) << label();
}

TEST_F(FrameCommandsTest, SwitchesAndStylesKeepTheirOptionsAndTicks)
{
    const bool bOnTop = Options().m_bAlwaysOnTop;
    m_pFrame->SendCommand(33029);
    EXPECT_EQ(Options().m_bAlwaysOnTop, !bOnTop);
    EXPECT_EQ((m_pFrame->GetWindowStyleFlag() & wxSTAY_ON_TOP) != 0, !bOnTop);
    EXPECT_EQ(IsTicked(33029), !bOnTop);
    m_pFrame->SendCommand(33029);
    EXPECT_EQ(Options().m_bAlwaysOnTop, bOnTop);
    EXPECT_EQ((m_pFrame->GetWindowStyleFlag() & wxSTAY_ON_TOP) != 0, bOnTop);

    m_pFrame->SendCommand(32834);
    EXPECT_TRUE(Options().m_bMetric);
    EXPECT_TRUE(IsTicked(32834));
    EXPECT_FALSE(IsTicked(32835));
    m_pFrame->SendCommand(32835);
    EXPECT_FALSE(Options().m_bMetric);
    EXPECT_TRUE(IsTicked(32835));

    const std::pair<int, int> aStyles[] = {{32955, 0}, {32956, 1}, {32957, 2}, {32959, 3}, {32958, 4}};
    for (const auto& [nId, nStyle] : aStyles) {
        m_pFrame->SendCommand(nId);
        EXPECT_EQ(Options().m_nVisualStyle, nStyle) << nId;
        for (const auto& [nOther, n] : aStyles)
            EXPECT_EQ(IsTicked(nOther), nOther == nId) << nId << " " << nOther;
    }
    // Saved with the layout.
    const fs::path layout = COptions::GetLayoutPath(Options().m_nLayout);
    EXPECT_TRUE(
        guitest::RunUntil([&] { return guitest::ReadFile(layout).find("m_nVisualStyle=\"4\"") != std::string::npos; }));
}

TEST_F(FrameCommandsTest, LogFileIsWrittenAndHandedToTheDesktopAsIsTheDataFolder)
{
    CFakeDesktop desktop;
    AppLog("A line the log file must hold");
    m_pFrame->SendCommand(ID_LOGFILE);
    const fs::path path = CAppFolders::GetTempFolder() / "Terravane Logfile.txt";
    ASSERT_TRUE(fs::exists(path));
    const std::string strFile = guitest::ReadFile(path);
    EXPECT_NE(strFile.find("A line the log file must hold"), std::string::npos);
    EXPECT_NE(strFile.rfind("\xEF\xBB\xBF", 0), 0u) << "no byte-order mark";
    EXPECT_TRUE(guitest::RunUntil([&] { return desktop.Opened() == path.string() + "\n"; })) << desktop.Opened();

    m_pFrame->SendCommand(423); // "User Files"
    const std::string strExpected = path.string() + "\n" + CAppFolders::GetDataFolder().string() + "\n";
    EXPECT_TRUE(guitest::RunUntil([&] { return desktop.Opened() == strExpected; })) << desktop.Opened();

    // Outside sites have their addresses; the maker's pages wait for one.
    EXPECT_TRUE(IsEnabled(32964));
    EXPECT_TRUE(IsEnabled(426));
    EXPECT_FALSE(IsEnabled(360));
    EXPECT_FALSE(IsEnabled(32926));
    m_pFrame->SendCommand(32969);
    EXPECT_TRUE(guitest::RunUntil([&] {
        return desktop.Opened() == strExpected + "https://svs.gsfc.nasa.gov/Gallery/moonphase.html\n";
    })) << desktop.Opened();
}

// The desktop has no program for the log file, a web page or a folder:
// xdg-open says so on standard error and ends with exit code 3, after the
// command has returned. The user is told in a box with the command's caption
// that names what could not be opened and gives xdg-open's words; the log
// has it too.
TEST_F(FrameCommandsTest, WhatTheDesktopCannotOpenIsShownInABoxWithTheReason)
{
    const tvtest::ScopedFakeProgram fake("xdg-open",
                                         "echo \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n");
    CMessageBoxes boxes;
    struct SCase {
        int nId;
        std::string strTarget, strCaption;
    };
    const SCase aCases[] = {
        {ID_LOGFILE, (CAppFolders::GetTempFolder() / "Terravane Logfile.txt").string(), "Open File"}, // Tools > Logfile
        {415, "https://www.mapsinminutes.com/", "Open File"},          // Maps > Browse...
        {423, CAppFolders::GetDataFolder().string(), "Browse Folder"}, // User Files
    };
    std::size_t nBoxes = 0;
    for (const SCase& c : aCases) {
        ASSERT_TRUE(IsEnabled(c.nId)) << c.nId;
        m_pFrame->SendCommand(c.nId);
        ASSERT_TRUE(guitest::RunUntil([&] { return boxes.m_aBoxes.size() > nBoxes; })) << c.nId;
        ASSERT_EQ(boxes.m_aBoxes.size(), nBoxes + 1) << c.nId;
        const CMessageBoxes::SBox& box = boxes.m_aBoxes[nBoxes++];
        EXPECT_EQ(box.strCaption, c.strCaption) << c.nId;
        EXPECT_TRUE(box.bMainThread) << c.nId;
        EXPECT_NE(box.strText.find("\"" + c.strTarget + "\""), std::string::npos) << box.strText;
        EXPECT_NE(box.strText.find("xdg-open: no method available for opening '" + c.strTarget + "'"),
                  std::string::npos)
            << box.strText;
        bool bLogged = false;
        for (const std::string& str : CAppLog::Get().GetLines())
            bLogged |= str.find("Could not open \"" + c.strTarget + "\"") != std::string::npos;
        EXPECT_TRUE(bLogged) << c.nId;
    }
    // One box for each failure: a second box of the last one would come
    // before the box of a later command's failure.
    m_pFrame->SendCommand(aCases[0].nId);
    ASSERT_TRUE(guitest::RunUntil([&] { return boxes.m_aBoxes.size() > nBoxes; }));
    EXPECT_EQ(boxes.m_aBoxes[nBoxes].strCaption, aCases[0].strCaption);
    EXPECT_NE(boxes.m_aBoxes[nBoxes].strText.find("\"" + aCases[0].strTarget + "\""), std::string::npos)
        << boxes.m_aBoxes[nBoxes].strText;
    ++nBoxes;
    EXPECT_EQ(boxes.m_aBoxes.size(), nBoxes);
}

TEST_F(FrameCommandsTest, OnlyANewerNoticeWithAWebLinkShowsTheUpdateButton)
{
    auto post = [&](const std::string& strText) {
        m_pFrame->PostMessage({tvmsg::Terravane::nMsgUpdate, 0, 0, {}, strText, {}});
        wxTheApp->ProcessPendingEvents();
    };
    ASSERT_TRUE(m_pFrame->IsTimerRunning(CMainFrame::TIMER_UPDATE_CHECK));
    post("@version=1.6.2\n@link=https://example.org/\n"); // not newer
    post("@version=1.6\n@link=https://example.org/\n");
    post("@version=9.0\n@link=file:///etc/passwd\n"); // not a web address
    post("@version=9.0\n");                           // no link
    EXPECT_FALSE(m_pFrame->IsUpdateButtonShown());
    EXPECT_FALSE(IsEnabled(ID_UPDATE_NOW));
    EXPECT_TRUE(m_pFrame->IsTimerRunning(CMainFrame::TIMER_UPDATE_CHECK));

    post("@Version=1.6.10\r\n@Link=https://Example.org/Download\r\n");
    EXPECT_TRUE(m_pFrame->IsUpdateButtonShown());
    EXPECT_TRUE(IsEnabled(ID_UPDATE_NOW));
    EXPECT_FALSE(m_pFrame->IsTimerRunning(CMainFrame::TIMER_UPDATE_CHECK)) << "no further checks";
    CFakeDesktop desktop;
    m_pFrame->SendCommand(ID_UPDATE_NOW);
    EXPECT_TRUE(guitest::RunUntil([&] { return desktop.Opened() == "https://Example.org/Download\n"; }))
        << desktop.Opened();
}

TEST_F(FrameCommandsTest, CloseEndsTheProgram)
{
    m_pFrame->SendCommand(420);
    EXPECT_TRUE(guitest::RunUntil([&] {
        wxTheApp->ProcessIdle();
        return wxGetApp().GetMainFrame() == nullptr;
    }));
}

} // namespace
