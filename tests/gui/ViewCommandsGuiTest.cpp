// The view's commands in the running frame: a layer toggled from the ribbon
// changes its option, ticks its element, marks the caption and saves the
// layout a second later; a command its rule disables changes nothing.
#include <gtest/gtest.h>

#include <wx/evtloop.h>
#include <wx/timer.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/Options.h"
#include "shell/MainFrame.h"
#include "shell/TerravaneView.h"
#include "shell/TerravaneApp.h"
#include "shell/ViewCommandsGui.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/WxTestApp.h"

namespace {

using guitest::ReadFile;

class ViewCommandsGuiTest : public guitest::CProgramTest {
protected:
    // The state the element of an id gets from its update handler.
    wxUpdateUIEvent UpdateOf(int nId)
    {
        wxUpdateUIEvent event(nId);
        event.SetEventObject(m_pFrame);
        m_pFrame->ProcessWindowEvent(event);
        return event;
    }
};

TEST_F(ViewCommandsGuiTest, ToggledLayerIsTickedMarkedAndSavedASecondLater)
{
    COptions& o = wxGetApp().m_options;
    o.m_map.nProjection = 0;
    const bool bBefore = o.m_standard.bBorders;
    const std::filesystem::path path = COptions::GetLayoutPath(o.m_nLayout);
    ASSERT_FALSE(m_pFrame->GetTitle().EndsWith("*"));

    const guitest::CMainLoopProbe probe;
    const auto tChange = std::chrono::steady_clock::now();
    m_pFrame->SendCommand(32780); // "Borders", as the ribbon button sends it
    EXPECT_EQ(o.m_standard.bBorders, !bBefore);
    wxUpdateUIEvent update = UpdateOf(32780);
    EXPECT_TRUE(update.GetEnabled());
    ASSERT_TRUE(update.GetSetChecked());
    EXPECT_EQ(update.GetChecked(), !bBefore);

    // The mark comes with the posted change; the save about a second later
    // takes it away again, never sooner than the second. A loaded machine may
    // run the loop late, so the early checks hold only while we are early.
    const std::string strKeyNew = std::string("m_standard.bBorders=\"") + (bBefore ? "false" : "true") + "\"";
    const bool bMarked = guitest::RunUntil([&] { return m_pFrame->GetTitle().EndsWith("*"); }, 900);
    if (guitest::MsSince(tChange) < 900) {
        EXPECT_TRUE(bMarked);
        EXPECT_EQ(ReadFile(path).find(strKeyNew), std::string::npos) << "saved before the second was up";
    }
    // Saved: the file holds the change and the mark is gone (a loaded machine
    // may not even have handled the posted change yet).
    EXPECT_TRUE(guitest::RunUntil([&] {
        return ReadFile(path).find(strKeyNew) != std::string::npos && !m_pFrame->GetTitle().EndsWith("*");
    })) << strKeyNew;
    // (GLib reckons the timer from the time its loop iteration began: a busy
    // iteration brings it forward by as much as the loop was held.)
    EXPECT_GE(guitest::MsSince(tChange), 950 - probe.GetLongestMs()) << "the loop was held up to "
                                                                       << probe.GetLongestMs() << " ms";
}

TEST_F(ViewCommandsGuiTest, DisabledCommandChangesNothing)
{
    COptions& o = wxGetApp().m_options;
    o.m_map.nProjection = 1;
    const bool bBefore = o.m_standard.bBorders;
    EXPECT_FALSE(UpdateOf(32780).GetEnabled());
    m_pFrame->SendCommand(32780);
    wxPostEvent(m_pFrame, wxCommandEvent(wxEVT_MENU, 32780));
    wxTheApp->ProcessPendingEvents(); // the posted command has been handled
    // ... and what it would have posted in its turn, before this.
    bool bAfter = false;
    m_pFrame->CallAfter([&bAfter] { bAfter = true; });
    ASSERT_TRUE(guitest::RunUntil([&] { return bAfter; }));
    EXPECT_EQ(o.m_standard.bBorders, bBefore);
    EXPECT_FALSE(m_pFrame->GetTitle().EndsWith("*"));
    o.m_map.nProjection = 0;
}

TEST_F(ViewCommandsGuiTest, TheDialogCommandsAreAvailable)
{
    // The station and time dialogs are there.
    for (int nId : {32787, 32795, 327, 32793, 422}) {
        EXPECT_TRUE(UpdateOf(nId).GetEnabled()) << nId;
        EXPECT_EQ(GetViewCommandUnavailableText(nId), "") << nId;
    }
    // Built into the program: always available.
    EXPECT_EQ(GetViewCommandUnavailableText(413), "");
    EXPECT_TRUE(UpdateOf(413).GetEnabled());
}

} // namespace
