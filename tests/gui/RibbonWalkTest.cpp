// The ribbon walk: every command the ribbon, its drop-down menus and the
// quick-access bar offer is either enabled and does something the user can
// see (changes an option, opens a window, starts a program, writes a file or
// a log line, changes the frame), or it is disabled. A disabled command that
// has nothing behind it says so in its tooltip; one that is built is
// disabled only by its own rule in the present state.
//
// The walk checks whatever is attached when it runs, so a command that
// another part of the program attaches later is held to the same rule.
#include <gtest/gtest.h>

#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/AppFolders.h"
#include "core/AppLog.h"
#include "core/Credits.h"
#include "core/Options.h"
#include "shell/MainFrame.h"
#include "shell/ProgramIcon.h"
#include "shell/RibbonTable.h"
#include "shell/TerravaneApp.h"
#include "shell/TerravaneView.h"
#include "shell/ViewCommands.h"
#include "support/TestSupport.h"
#include "tests/gui/GuiTestSupport.h"

namespace fs = std::filesystem;

namespace {

// Every modal dialog a command opens is counted and answered with Cancel
// before it shows, so the walk never waits for a user.
class CCountingModalHook : public wxModalDialogHook {
public:
    int m_nEntered = 0;
    std::vector<wxString> m_astrTitles;
    std::function<void(wxDialog&)> m_fnInspect; // looks at a dialog before it is answered

protected:
    int Enter(wxDialog* pDlg) override
    {
        ++m_nEntered;
        m_astrTitles.push_back(pDlg ? pDlg->GetTitle() : wxString());
        if (pDlg && m_fnInspect) m_fnInspect(*pDlg);
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

// What the user could notice after a command.
struct SSnapshot {
    int nChanges = 0;
    int nLayout = 0;
    int nRotatorChanges = 0;
    int nModal = 0;
    std::set<wxWindow*> setShown;
    std::uintmax_t nLaunches = 0;
    size_t nLogCount = 0;
    std::string strLastLog;
    size_t nPictures = 0;
    bool bFullScreen = false;
    bool bPanelsShown = true;
    std::string strTitle;
    std::map<int, bool> mapTimers;
    std::map<int, int> mapChecks; // the tick of every command that has one
};

size_t CountFiles(const fs::path& dir)
{
    std::error_code ec;
    size_t n = 0;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        n += it->is_regular_file(ec) ? 1 : 0;
    return n;
}

bool IsCommandRow(ERibbonKind e)
{
    switch (e) {
    case ERibbonKind::Category:
    case ERibbonKind::Panel:
    case ERibbonKind::Label:
    case ERibbonKind::MenuHeading:
    case ERibbonKind::MenuCopy:
        return false;
    default:
        return true;
    }
}

class RibbonWalkTest : public guitest::CProgramTest {
protected:
    void SetUp() override
    {
        guitest::CProgramTest::SetUp();
        if (!m_pFrame) return;
        // A stand-in for the desktop's opener: it records what it is given.
        m_binDir = tvtest::MakeTempDir("opener");
        m_launchLog = m_binDir / "launched.txt";
        const fs::path script = m_binDir / "xdg-open";
        std::ofstream(script) << "#!/bin/sh\necho \"$@\" >> '" << m_launchLog.string() << "'\n";
        fs::permissions(script, fs::perms::owner_all);
        const char* pszPath = std::getenv("PATH");
        setenv("PATH", (m_binDir.string() + ":" + (pszPath ? pszPath : "/usr/bin:/bin")).c_str(), 1);
        m_hook.Register();
    }
    void TearDown() override
    {
        m_hook.Unregister();
        guitest::CProgramTest::TearDown();
    }

    SSnapshot Take() const
    {
        const CTerravaneApp& app = wxGetApp();
        SSnapshot s;
        s.nChanges = app.m_options.m_nChanges;
        s.nLayout = app.m_options.m_nLayout;
        s.nRotatorChanges = app.m_rotatorOptions.m_nChanges;
        s.nModal = m_hook.m_nEntered;
        for (wxWindow* pWnd : wxTopLevelWindows)
            if (pWnd->IsShown()) s.setShown.insert(pWnd);
        std::error_code ec;
        s.nLaunches = fs::exists(m_launchLog, ec) ? fs::file_size(m_launchLog, ec) : 0;
        const std::vector<std::string> astrLog = CAppLog::Get().GetLines();
        s.nLogCount = astrLog.size();
        s.strLastLog = astrLog.empty() ? std::string() : astrLog.back();
        s.nPictures = CountFiles(CAppFolders::GetPicturesFolder());
        s.bFullScreen = m_pFrame->IsFullScreen();
        s.bPanelsShown = m_pFrame->GetRibbonBar()->ArePanelsShown();
        s.strTitle = m_pFrame->GetTitle().utf8_string();
        for (int nTimer : {CMainFrame::TIMER_SPACE_WEATHER, CMainFrame::TIMER_AURORA, CMainFrame::TIMER_DST,
                           CMainFrame::TIMER_UPDATE_CHECK, CMainFrame::TIMER_ROTATOR_POLL})
            s.mapTimers[nTimer] = m_pFrame->IsTimerRunning(nTimer);
        for (const SRibbonRow& row : GetRibbonTable())
            if (const SCommand* pCommand = row.nId ? m_pFrame->GetCommands().Find(row.nId) : nullptr;
                pCommand && pCommand->fnCheck)
                s.mapChecks[row.nId] = pCommand->fnCheck();
        return s;
    }

    // What changed between two snapshots, or "" when nothing did.
    static std::string Effect(const SSnapshot& a, const SSnapshot& b)
    {
        if (a.nChanges != b.nChanges || a.nLayout != b.nLayout || a.nRotatorChanges != b.nRotatorChanges)
            return "changes an option";
        if (a.nModal != b.nModal) return "opens a dialog";
        if (a.mapChecks != b.mapChecks) return "ticks its box";
        for (wxWindow* pWnd : b.setShown)
            if (!a.setShown.count(pWnd)) return "opens a window";
        if (a.nLaunches != b.nLaunches) return "starts a program";
        if (a.nPictures != b.nPictures) return "writes a file";
        if (a.bFullScreen != b.bFullScreen || a.bPanelsShown != b.bPanelsShown || a.mapTimers != b.mapTimers)
            return "changes the frame";
        if (a.nLogCount != b.nLogCount || a.strLastLog != b.strLastLog || a.strTitle != b.strTitle)
            return "reports in the log";
        return {};
    }

    // Moves a slider or a combo box of the command to another value, as the
    // user would before its command comes.
    void MoveControl(int nId) const
    {
        for (const CMainFrame::SElement& e : m_pFrame->FindElements(nId)) {
            if (auto* pSlider = dynamic_cast<wxSlider*>(e.pWnd)) {
                const int nPos = pSlider->GetValue();
                pSlider->SetValue(nPos < pSlider->GetMax() ? nPos + 1 : nPos - 1);
                return;
            }
            if (auto* pCombo = dynamic_cast<wxComboBox*>(e.pWnd)) {
                if (pCombo->GetCount() > 1)
                    pCombo->SetSelection((pCombo->GetSelection() + 1) % static_cast<int>(pCombo->GetCount()));
                return;
            }
        }
    }

    // Puts back what a command changed that would close the way for the
    // commands after it.
    void Undo(const SSnapshot& before)
    {
        if (m_pFrame->IsFullScreen() && !before.bFullScreen) m_pFrame->ExecuteCommand(ID_FULLSCREEN);
        if (!m_pFrame->GetRibbonBar()->ArePanelsShown()) m_pFrame->GetRibbonBar()->ShowPanels(true);
        for (wxWindow* pWnd : wxTopLevelWindows)
            if (pWnd->IsShown() && !before.setShown.count(pWnd) && pWnd != m_pFrame) pWnd->Hide();
        COptions& options = wxGetApp().m_options;
        const int nChanges = options.m_nChanges;
        const int nLayout = options.m_nLayout;
        options = m_baseline;
        options.m_nChanges = nChanges;
        options.m_nLayout = nLayout;
        m_pFrame->RebuildProjectionPanel();
    }

    // Every layer on, on the flat map: the state in which the most commands
    // are enabled by their own rules.
    void AllLayersOn()
    {
        COptions& o = wxGetApp().m_options;
        o.m_map.nProjection = 0;
        o.m_standard.bClock = o.m_standard.bGreyline = o.m_standard.bLocator = o.m_standard.bMoon = true;
        o.m_standard.bPrefixes = o.m_standard.bAurora = o.m_standard.bSatellites = true;
        o.m_stations.bEnable = o.m_mouse.bEnable = o.m_space.bEnable = o.m_locator.bShowTrack = true;
        m_pFrame->RebuildProjectionPanel();
        m_baseline = o;
    }

    CCountingModalHook m_hook;
    fs::path m_binDir, m_launchLog;
    COptions m_baseline;
};

} // namespace

TEST_F(RibbonWalkTest, EveryEnabledCommandDoesSomethingAndEveryOtherSaysWhy)
{
    AllLayersOn();
    // What the rebuild queued has run, and the update pass after it.
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();

    // The ids the user can reach: the table's elements and the items of
    // every drop-down menu as it opens (also those added at run time).
    std::set<int> setIds;
    std::set<int> setDropDowns;
    std::map<int, std::set<ERibbonKind>> mapKinds;
    for (const SRibbonRow& row : GetRibbonTable()) {
        if (!IsCommandRow(row.eKind) || row.nId == 0) continue;
        setIds.insert(row.nId);
        mapKinds[row.nId].insert(row.eKind);
        if (row.nDepth == 2 && (row.eKind == ERibbonKind::DropDown || row.eKind == ERibbonKind::SmallDropDown ||
                                row.eKind == ERibbonKind::Hybrid))
            setDropDowns.insert(row.nId);
    }
    std::function<void(wxMenu&)> collect = [&](wxMenu& menu) {
        for (wxMenuItem* pItem : menu.GetMenuItems()) {
            if (pItem->IsSubMenu())
                collect(*pItem->GetSubMenu());
            else if (!pItem->IsSeparator() && pItem->GetId() != wxID_ANY && pItem->GetId() >= 0)
                setIds.insert(m_pFrame->CommandIdFor(pItem->GetId()));
        }
    };
    for (int nId : setDropDowns)
        if (auto pMenu = m_pFrame->BuildDropDownMenu(nId)) collect(*pMenu);
    // Closing is checked on its own below: it ends the walk.
    setIds.erase(ID_PROGRAM_CLOSE);

    int nEnabled = 0, nNotBuilt = 0, nByRule = 0;
    std::ostringstream report;
    for (int nId : setIds) {
        const std::string strWhy = m_pFrame->GetUnavailableText(nId);
        const bool bEnabled = m_pFrame->GetCommands().IsEnabled(nId);
        if (!bEnabled) {
            if (!strWhy.empty()) {
                ++nNotBuilt;
                // What may stay unbuilt in a program folder with the shipped
                // files: a web link without an address, a day map that is not
                // shipped, keeping awake without its bus.
                const bool bLink = strWhy.rfind("No web address is set: ", 0) == 0;
                const bool bDayMap = strWhy.rfind("Not installed: \"", 0) == 0;
                const bool bBus = strWhy.rfind("Not available: ", 0) == 0 && strWhy.find(" bus)") != std::string::npos;
                EXPECT_TRUE(bLink || bDayMap || bBus) << "command " << nId << " is not built: " << strWhy;
                if (bDayMap) {
                    for (const char* pszShipped : {"BlackMarble.jpg", "Night-Lights-Defaults.jpg", "NASA Blue Marble.jpg"}) {
                        EXPECT_EQ(strWhy.find(std::string("\"") + pszShipped + "\""), std::string::npos)
                            << "the shipped map of command " << nId << " counts as missing";
                    }
                }
                report << nId << " (not built: " << strWhy << ") ";
                // Controls and quick-access buttons carry the reason as their tooltip.
                for (const CMainFrame::SElement& e : m_pFrame->FindElements(nId)) {
                    if (e.pToolBar) {
                        if (wxToolBarToolBase* pTool = e.pToolBar->FindById(nId)) {
                            EXPECT_EQ(pTool->GetShortHelp().utf8_string(), strWhy) << nId;
                        }
                    } else if (e.pWnd && !e.pButtonBar && !e.bBuiltIn) {
                        EXPECT_EQ(e.pWnd->GetToolTipText().utf8_string(), strWhy) << nId;
                    }
                }
            } else {
                ++nByRule;
                report << nId << " (disabled by its rule) ";
                // A built command is disabled only by its own rule: there is one.
                const SCommand* pCommand = m_pFrame->GetCommands().Find(nId);
                ASSERT_NE(pCommand, nullptr) << nId;
                EXPECT_TRUE(pCommand->fnEnable) << "command " << nId << " is disabled without a rule or a reason";
            }
            continue;
        }
        EXPECT_TRUE(strWhy.empty()) << "command " << nId << " is enabled but says: " << strWhy;
        ++nEnabled;
        // A button that only opens its menu does so; a sub-menu's items are
        // walked themselves.
        const std::set<ERibbonKind>& setKinds = mapKinds[nId];
        if (setKinds.count(ERibbonKind::SubMenu)) continue;
        if (setKinds.count(ERibbonKind::DropDown) || setKinds.count(ERibbonKind::SmallDropDown)) {
            auto pMenu = m_pFrame->BuildDropDownMenu(nId);
            EXPECT_TRUE(pMenu && pMenu->GetMenuItemCount() > 0) << "menu button " << nId << " opens no menu";
            report << nId << " (opens its menu) ";
            continue;
        }
        // A combo box holds the user's choice, which a later command reads.
        if (setKinds.count(ERibbonKind::Combo)) {
            wxComboBox* pCombo = m_pFrame->GetCombo(nId);
            ASSERT_NE(pCombo, nullptr) << nId;
            if (pCombo->GetCount() > 1) {
                const int nBefore = pCombo->GetSelection();
                MoveControl(nId);
                EXPECT_NE(pCombo->GetSelection(), nBefore) << "combo box " << nId;
            }
            m_pFrame->SendCommand(nId);
            report << nId << " (holds a choice) ";
            continue;
        }
        MoveControl(nId);
        const SSnapshot before = Take();
        m_pFrame->SendCommand(nId);
        SSnapshot after = Take();
        std::string strEffect = Effect(before, after);
        // Some commands answer through a worker: wait for that.
        if (strEffect.empty() && guitest::RunUntil([&] { return !Effect(before, Take()).empty(); }))
            strEffect = Effect(before, Take());
        EXPECT_FALSE(strEffect.empty()) << "command " << nId << " is enabled but does nothing";
        report << nId << " (" << strEffect << ") ";
        Undo(before);
        wxTheApp->ProcessPendingEvents(); // what the undo queued, before the next command's snapshot
    }
    std::cout << "Walked " << setIds.size() << " commands: " << nEnabled << " enabled, " << nNotBuilt
              << " not built yet, " << nByRule << " disabled by their rule\n"
              << report.str() << "\n";
    EXPECT_GT(nEnabled, 0);
}

TEST_F(RibbonWalkTest, ToolsCloseClosesTheProgram)
{
    ASSERT_TRUE(m_pFrame->GetCommands().IsEnabled(ID_PROGRAM_CLOSE));
    EXPECT_TRUE(m_pFrame->GetUnavailableText(ID_PROGRAM_CLOSE).empty());
    m_pFrame->SendCommand(ID_PROGRAM_CLOSE);
    EXPECT_TRUE(guitest::RunUntil([] {
        wxTheApp->ProcessIdle();
        return wxGetApp().GetMainFrame() == nullptr;
    }));
    m_pFrame = nullptr;
}

// A command that nobody has attached is disabled, and its elements say why;
// attaching it is all it takes to enable it.
TEST_F(RibbonWalkTest, ACommandWithNothingBehindItIsDisabledAndSaysWhy)
{
    // Every ribbon command is served now: Tools > Close, with its action
    // taken away, stands for one that is not.
    const int nUnserved = ID_PROGRAM_CLOSE;
    m_pFrame->GetCommands().Attach(nUnserved, {});
    EXPECT_FALSE(m_pFrame->GetCommands().IsEnabled(nUnserved));
    EXPECT_EQ(m_pFrame->GetUnavailableText(nUnserved), g_pszNotAvailable);
    m_pFrame->GetCommands().Attach(nUnserved, [] {});
    EXPECT_TRUE(m_pFrame->GetCommands().IsEnabled(nUnserved));
    EXPECT_TRUE(m_pFrame->GetUnavailableText(nUnserved).empty());
}

// The About box: the program's icon, its version once, and a credit for
// every shipped source whose licence asks for one. The frame has the icon.
TEST_F(RibbonWalkTest, TheAboutBoxShowsTheIconTheVersionOnceAndTheCredits)
{
    const char* pszSource = std::getenv("TV_SOURCE_DIR");
    ASSERT_NE(pszSource, nullptr);
    // The program folder of a test holds what the build puts there: the icon too.
    const fs::path icon = CAppFolders::GetProgramFolder() / "Icons" / "terravane.svg";
    std::error_code ec;
    fs::create_directories(icon.parent_path(), ec);
    fs::copy_file(fs::path(pszSource) / "res" / "terravane.svg", icon, fs::copy_options::skip_existing, ec);
    EXPECT_GE(GetProgramIcons().GetIconCount(), 4u) << "the window has no icons";

    std::set<wxWindow*> setBefore(wxTopLevelWindows.begin(), wxTopLevelWindows.end());
    ASSERT_TRUE(m_pFrame->ExecuteCommand(ID_APP_ABOUT));
    wxDialog* pAbout = nullptr;
    for (wxWindow* pWnd : wxTopLevelWindows)
        if (!setBefore.count(pWnd)) pAbout = dynamic_cast<wxDialog*>(pWnd);
    ASSERT_NE(pAbout, nullptr) << "no About box";
    wxString strTexts = pAbout->GetTitle() + "\n";
    bool bIcon = false;
    ForEachDescendant(pAbout, [&](wxWindow* pWnd) {
        if (auto* pText = dynamic_cast<wxStaticText*>(pWnd)) strTexts += pText->GetLabel() + "\n";
        if (auto* pBitmap = dynamic_cast<wxStaticBitmap*>(pWnd))
            bIcon |= pBitmap->GetBitmap().IsOk() && pBitmap->GetBitmap().GetWidth() >= 32;
    });
    pAbout->Destroy();
    EXPECT_TRUE(bIcon) << "the About box shows no icon";
    const wxString strVersion = GetProgramVersion();
    size_t nVersions = 0;
    for (size_t n = strTexts.find(strVersion); n != wxString::npos; n = strTexts.find(strVersion, n + 1))
        ++nVersions;
    EXPECT_EQ(nVersions, 1u) << strTexts;
    for (const char* psz :
         {"NASA", "Natural Earth", "GeoNames", "CC BY 4.0", "ODbL", "OpenStreetMap", "MIT", "OFL", "Tango"})
        EXPECT_TRUE(strTexts.Contains(psz)) << psz << " is not credited:\n" << strTexts;
    for (const SCredit& credit : GetShippedCredits())
        EXPECT_TRUE(strTexts.Contains(wxString::FromUTF8(credit.pszSource))) << credit.pszSource;

    // The desktop entry that the install step puts in place names the
    // program and its icon.
    const std::string strDesktop = guitest::ReadFile(fs::path(pszSource) / "res" / "terravane.desktop");
    EXPECT_NE(strDesktop.find("\nExec=terravane\n"), std::string::npos);
    EXPECT_NE(strDesktop.find("\nIcon=terravane\n"), std::string::npos);
}
