// The keys of the program's dialogs as a user presses them: Escape closes
// each dialog on a desktop with a window manager (real key events through
// the X server's test extension, on a private X server with openbox, see
// PrivateDesktop.h), also one with no button but the title bar's close box,
// and it never presses "Save" or "OK".
#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <functional>
#include <memory>
#include <string>

#include "astro/SatelliteDefnList.h"
#include "astro/gui/SatelliteDefnsDlg.h"
#include "core/Options.h"
#include "core/gui/MyListCtrl.h"
#include "shell/DDEServerDlg.h"
#include "shell/SatelliteDataSetDlg.h"
#include "shell/TimeDialogs.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/PrivateDesktop.h"
#include "tests/gui/WxTestApp.h"

namespace {

class DialogKeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!guitest::IsOnPrivateDesktop()) return;
        m_bWx = tvtest::StartWxTestApp();
        ASSERT_TRUE(m_bWx);
        m_pOwner = new wxFrame(nullptr, wxID_ANY, "Owner", wxPoint(100, 100), wxSize(600, 400));
        m_pOwner->Show();
        guitest::RunUntil([&] { return m_pOwner->IsShownOnScreen(); }, 5000);
    }
    void TearDown() override
    {
        if (!m_bWx) return;
        m_pOwner->Destroy();
        guitest::RunFor(50);
        tvtest::StopWxTestApp();
    }

    // Shows the dialog modally and presses a real Escape once the dialog has
    // the keyboard; the dialog's result, or -2 when it was still open 10 s
    // later (then it is ended from here).
    int EscapeResult(wxDialog& dlg)
    {
        wxUIActionSimulator sim;
        bool bPressed = false;
        wxTimer poll, deadline;
        poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (bPressed || !dlg.IsShownOnScreen() || !dlg.IsActive()) return;
            bPressed = true;
            sim.Char(WXK_ESCAPE);
        });
        deadline.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (dlg.IsModal()) dlg.EndModal(-2);
        });
        poll.Start(50);
        deadline.StartOnce(10000);
        const int nResult = dlg.ShowModal();
        poll.Stop();
        deadline.Stop();
        EXPECT_TRUE(bPressed) << "the dialog never had the keyboard";
        return nResult;
    }

    bool m_bWx = false;
    wxFrame* m_pOwner = nullptr;
};

} // namespace

TEST_F(DialogKeysTest, EscapeClosesEveryKindOfDialog)
{
    if (!guitest::IsOnPrivateDesktop()) return guitest::RunOnPrivateDesktop();
    COptions options;
    options.SetDefaults(true);

    {
        // Only the title bar's close box, no button.
        CSatelliteDataSetDlg dlg(m_pOwner, options);
        EXPECT_EQ(EscapeResult(dlg), wxID_CANCEL) << "Satellite Data";
    }
    {
        // "Save" only: Escape leaves the tracked satellite as it was.
        CSatelliteDefnList catalogue;
        CSatelliteDefnList fresh;
        for (auto [pszName, pszNorad] : {std::pair{"ISS (ZARYA)", "25544"}, std::pair{"AO-7", "7530"}}) {
            auto p = std::make_unique<CSatelliteDefn>();
            p->m_strObjectName = pszName;
            p->m_strNoradCatId = pszNorad;
            fresh.Add(std::move(p));
        }
        catalogue.Update(fresh, "Amateur");
        CSatelliteDefnsDlg dlg(m_pOwner, catalogue, 7530, {});
        dlg.m_pList->SelectItem(1, true, true);
        EXPECT_EQ(EscapeResult(dlg), wxID_CANCEL) << "Select Satellite";
        EXPECT_EQ(dlg.GetNoradID(), 7530) << "Escape pressed Save";
    }
    {
        // "Select Satellites" with its Save button and lists.
        CSatelliteDefnList catalogue;
        CSatelliteOtherDefnsDlg dlg(m_pOwner, catalogue, options);
        EXPECT_EQ(EscapeResult(dlg), wxID_CANCEL) << "Select Satellites";
    }
    {
        // "OK" only: Escape changes no option.
        int nPosted = 0;
        CDDEServerDlg dlg(m_pOwner, options, {[&](int) { ++nPosted; }, [&](int) { ++nPosted; }});
        const int nFormat = static_cast<int>(options.m_nDDEFormat);
        dlg.m_apFormat[(nFormat + 1) % 3]->SetValue(true);
        EXPECT_EQ(EscapeResult(dlg), wxID_CANCEL) << "DDE Server";
        EXPECT_EQ(static_cast<int>(options.m_nDDEFormat), nFormat);
        EXPECT_EQ(nPosted, 0);
    }
    {
        // OK and Cancel: Escape is Cancel.
        CTimezoneDlg dlg(m_pOwner, false, "");
        EXPECT_EQ(EscapeResult(dlg), wxID_CANCEL) << "Local Timezone";
    }
}
