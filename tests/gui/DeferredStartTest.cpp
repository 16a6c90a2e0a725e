// The start's work that the first picture does not need (the built ribbon
// parts: the Stations and DX Spots definitions panels, the rotator presets,
// the DX Spots limit menus) follows the first painted map, or comes at once
// when a command needs it first; either way the ribbon is then the whole one.
#include <gtest/gtest.h>

#include <wx/ribbon/page.h>
#include <wx/ribbon/panel.h>

#include <algorithm>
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
        const std::vector<std::string> astrBefore = PanelLabels(*pFrame, "DX\xC2\xA0Spots");
        EXPECT_EQ(std::count(astrBefore.begin(), astrBefore.end(), "Definitions"), 0) << c.pszName;
        if (c.bCommand) {
            // The command the map's menu sends to close and reopen its
            // drawing resources: it runs, after the ribbon is complete.
            pFrame->SendCommand(ID_RESTART_GRAPHICS);
            EXPECT_TRUE(app.IsStartFinished()) << c.pszName;
        } else {
            tvtest::PaintNow(pFrame->GetView()->GetMap()->GetWindow());
            EXPECT_TRUE(guitest::RunUntil([&] { return app.IsStartFinished(); })) << c.pszName;
        }
        EXPECT_TRUE(LogHas(c.pszLogged)) << c.pszName;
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
    guitest::RunFor(100);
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
        guitest::RunFor(50);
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
