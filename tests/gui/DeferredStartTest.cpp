// The start's work that the first picture does not need (the built ribbon
// parts: the Stations and DX Spots definitions panels, the rotator presets,
// the DX Spots limit menus) follows the first painted map, or comes at once
// when a command needs it first; either way the ribbon is then the whole one.
#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/ribbon/page.h>
#include <wx/ribbon/panel.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/AppLog.h"
#include "core/gui/MyRibbonBar.h"
#include "shell/RibbonTable.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

std::vector<std::string> PanelLabels(CMainFrame& frame, const char* pszPage)
{
    std::vector<std::string> astr;
    if (wxRibbonPage* pPage = frame.GetRibbonBar()->FindPage(wxString::FromUTF8(pszPage)))
        for (wxRibbonPanel* pPanel : CMyMFCRibbonBar::GetPanels(pPage))
            if (!pPanel->IsBeingDeleted()) astr.push_back(pPanel->GetLabel().utf8_string());
    return astr;
}

bool LogHas(const std::string& str)
{
    const std::vector<std::string> astrLines = CAppLog::Get().GetLines();
    return std::any_of(astrLines.begin(), astrLines.end(),
                       [&](const std::string& strLine) { return strLine.find(str) != std::string::npos; });
}

} // namespace

TEST(DeferredStart, TheBuiltRibbonPartsFollowTheFirstMapOrACommandThatComesFirst)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    struct Case {
        const char* pszName;
        bool bCommand; // a command right after the start, else the first paint
        const char* pszLogged;
    } cases[] = {
        {"first paint", false, "Start-up finished (first paint)"},
        {"command", true, "Start-up finished (a command)"},
    };
    for (const Case& c : cases) {
        CMainFrame* pFrame = guitest::StartProgram(false);
        ASSERT_NE(pFrame, nullptr) << c.pszName;
        CTerravaneApp& app = wxGetApp();
        EXPECT_FALSE(app.IsStartFinished()) << c.pszName;
        // The start's timer (kDeferredStartMs) runs from the start: whether
        // the start was still unfinished when it ran (the application's own
        // handler runs after this one).
        bool bTimeFirst = false;
        auto onTimer = [&](wxTimerEvent& event) {
            bTimeFirst |= !app.IsStartFinished();
            event.Skip();
        };
        app.Bind(wxEVT_TIMER, onTimer);
        const std::vector<std::string> astrBefore = PanelLabels(*pFrame, "DX\xC2\xA0Spots");
        EXPECT_EQ(std::count(astrBefore.begin(), astrBefore.end(), "Definitions"), 0) << c.pszName;
        if (c.bCommand) {
            // The command the map's menu sends to close and reopen its
            // drawing resources: it runs, after the ribbon is complete.
            pFrame->SendCommand(ID_RESTART_GRAPHICS);
            EXPECT_TRUE(app.IsStartFinished()) << c.pszName;
            EXPECT_TRUE(LogHas(c.pszLogged)) << c.pszName;
        } else {
            EXPECT_TRUE(tvtest::PaintNow(pFrame->GetView()->GetMap()->GetWindow()));
            // The first paint queued the rest of the start: unless the
            // start's timer came first, that finishes it.
            if (!app.IsStartFinished()) wxTheApp->ProcessPendingEvents();
            EXPECT_TRUE(guitest::RunUntil([&] { return app.IsStartFinished(); })) << c.pszName;
            // A first paint that a loaded machine held past the start's
            // timer comes after it: the timer finished the start.
            if (!bTimeFirst)
                EXPECT_TRUE(LogHas(c.pszLogged)) << c.pszName;
            else
                EXPECT_TRUE(LogHas(c.pszLogged) || LogHas("Start-up finished (time)")) << c.pszName;
        }
        app.Unbind(wxEVT_TIMER, onTimer);
        const std::vector<std::string> astrAfter = PanelLabels(*pFrame, "DX\xC2\xA0Spots");
        EXPECT_GT(std::count(astrAfter.begin(), astrAfter.end(), "Definitions"), 0) << c.pszName;
        EXPECT_FALSE(pFrame->GetView()->m_aDXSpotTopics.empty()) << c.pszName;
        guitest::StopProgram();
    }
}

// The ribbon lays out only the page that is seen: every other page waits, and
// once chosen its panels lie exactly where a full layout of the page puts them.
TEST(DeferredStart, AHiddenRibbonPageIsLaidOutWhenChosenAsAFullLayoutWould)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    CMainFrame* pFrame = guitest::StartProgram();
    ASSERT_NE(pFrame, nullptr);
    // Laid out and painted once.
    ASSERT_TRUE(tvtest::PaintNow(pFrame->GetView()->GetMap()->GetWindow()));
    CMyMFCRibbonBar* pBar = pFrame->GetRibbonBar();
    ASSERT_GT(pBar->GetPageCount(), 1u);
    auto panelRects = [](wxRibbonPage* pPage) {
        std::vector<wxRect> arc;
        for (wxRibbonPanel* pPanel : CMyMFCRibbonBar::GetPanels(pPage))
            arc.push_back(pPanel->GetRect());
        return arc;
    };
    for (size_t n = 1; n < pBar->GetPageCount(); ++n) {
        auto* pPage = dynamic_cast<CMyRibbonPage*>(pBar->GetPage(n));
        ASSERT_NE(pPage, nullptr) << n;
        const std::string strPage = pPage->GetLabel().utf8_string();
        EXPECT_TRUE(pPage->IsLayoutPending()) << strPage;
        pBar->SetActivePage(n);
        EXPECT_TRUE(guitest::PaintedOnScreen(pPage)) << strPage; // after the layout that placed its panels
        EXPECT_FALSE(pPage->IsLayoutPending()) << strPage;
        const std::vector<wxRect> arcShown = panelRects(pPage);
        pPage->wxRibbonPage::Realize();
        EXPECT_EQ(arcShown, panelRects(pPage)) << strPage;
        // The page left behind waits for its next showing.
        pBar->SetActivePage(static_cast<size_t>(0));
        guitest::RunFor(20);
    }
    guitest::StopProgram();
}

// A tab other than the first is made only when first shown: the ribbon and
// the map keep their size, and its check boxes show their commands' states
// from the first, before any idle update.
TEST(DeferredStart, AHiddenTabIsMadeWhenFirstShownWithItsCommandsStates)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    CMainFrame* pFrame = guitest::StartProgram(false);
    ASSERT_NE(pFrame, nullptr);
    CMyMFCRibbonBar* pBar = pFrame->GetRibbonBar();
    const wxSize sizeBar = pBar->GetSize();
    const wxSize sizeMap = pFrame->GetView()->GetMap()->GetWindow()->GetSize();
    size_t nMade = 0;
    int nStates = 0; // check boxes ticked or disabled when their tab was made
    for (size_t n = 1; n < pBar->GetPageCount(); ++n) {
        auto* pPage = dynamic_cast<CMyRibbonPage*>(pBar->GetPage(n));
        ASSERT_NE(pPage, nullptr) << n;
        if (pPage->IsBuilt()) continue;
        EXPECT_TRUE(pPage->GetChildren().empty()) << pPage->GetLabel();
        ++nMade;
        pBar->SetActivePage(n);
        EXPECT_TRUE(pPage->IsBuilt()) << pPage->GetLabel();
        // The tab's check boxes by their rows (no lookup that makes tabs).
        std::map<wxString, int> mapIds;
        wxString strTab;
        for (const SRibbonRow& row : GetRibbonTable()) {
            if (row.eKind == ERibbonKind::Category) strTab = wxString::FromUTF8(row.pszLabel);
            if (row.eKind == ERibbonKind::CheckBox && strTab == pPage->GetLabel())
                mapIds[wxString::FromUTF8(row.pszLabel)] = row.nId;
        }
        ForEachDescendant(pPage, [&](wxWindow* pWnd) {
            auto* pCheck = dynamic_cast<wxCheckBox*>(pWnd);
            if (!pCheck) return;
            ASSERT_EQ(mapIds.count(pCheck->GetLabel()), 1u) << pCheck->GetLabel();
            const int nId = mapIds[pCheck->GetLabel()];
            const SCommand* pCommand = pFrame->GetCommands().Find(nId);
            const bool bEnabled = pFrame->GetCommands().IsEnabled(nId);
            const bool bChecked = pCommand && pCommand->fnCheck && pCommand->fnCheck() != 0;
            EXPECT_EQ(pCheck->IsEnabled(), bEnabled) << pCheck->GetLabel();
            EXPECT_EQ(pCheck->IsChecked(), bChecked) << pCheck->GetLabel();
            nStates += !bEnabled || bChecked;
        });
        guitest::RunFor(20);
    }
    EXPECT_GT(nMade, 0u);
    EXPECT_GT(nStates, 0);
    pBar->SetActivePage(static_cast<size_t>(0));
    // A size the tabs' making changed would be laid out before this paint.
    EXPECT_TRUE(tvtest::PaintNow(pFrame->GetView()->GetMap()->GetWindow()));
    EXPECT_EQ(pBar->GetSize(), sizeBar);
    EXPECT_EQ(pFrame->GetView()->GetMap()->GetWindow()->GetSize(), sizeMap);
    guitest::StopProgram();
}

// The ribbon's windows share their kind's default colours and font instead of
// asking GTK for each drawing context: what they share is what GTK gives each
// of them, on every tab.
TEST(DeferredStart, RibbonWindowsShareTheDefaultAttributesGtkGivesEach)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    CMainFrame* pFrame = guitest::StartProgram();
    ASSERT_NE(pFrame, nullptr);
    CMyMFCRibbonBar* pBar = pFrame->GetRibbonBar();
    for (size_t n = 0; n < pBar->GetPageCount(); ++n)
        if (auto* pPage = dynamic_cast<CMyRibbonPage*>(pBar->GetPage(n))) pPage->Build();
    auto same = [](const wxVisualAttributes& a, const wxVisualAttributes& b) {
        return a.colFg == b.colFg && a.colBg == b.colBg && a.font == b.font;
    };
    int nChecked = 0;
    auto check = [&](wxWindow* pWnd) {
        std::string strKind;
        bool bSame = true;
        if (auto* pPanel = dynamic_cast<CMyRibbonPanel*>(pWnd))
            strKind = "panel",
            bSame = same(pPanel->GetDefaultAttributes(), pPanel->wxRibbonPanel::GetDefaultAttributes());
        else if (auto* pButtons = dynamic_cast<CMyRibbonButtonBar*>(pWnd))
            strKind = "button bar",
            bSame = same(pButtons->GetDefaultAttributes(), pButtons->wxRibbonButtonBar::GetDefaultAttributes());
        else if (auto* pPage = dynamic_cast<CMyRibbonPage*>(pWnd))
            strKind = "page", bSame = same(pPage->GetDefaultAttributes(), pPage->wxRibbonPage::GetDefaultAttributes());
        else
            return;
        ++nChecked;
        EXPECT_TRUE(bSame) << strKind << " " << pWnd->GetLabel().utf8_string();
    };
    EXPECT_TRUE(same(pBar->GetDefaultAttributes(), pBar->wxRibbonBar::GetDefaultAttributes()));
    ForEachDescendant(pBar, check);
    EXPECT_GT(nChecked, 0);
    // After a change of theme each kind asks again.
    ForgetRibbonAttributes();
    ForEachDescendant(pBar, check);
    guitest::StopProgram();
}
