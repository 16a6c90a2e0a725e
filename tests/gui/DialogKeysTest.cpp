// The keys of the program's dialogs as a user presses them: Escape closes
// each dialog on a desktop with a window manager (real key events through
// the X server's test extension, on a private X server with openbox, see
// PrivateDesktop.h), also one with no button but the title bar's close box,
// whichever control has the keyboard or when none has, and it never presses
// "Save" or "OK".
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/calctrl.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/gdicmn.h>
#include <wx/listbox.h>
#include <wx/modalhook.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

#include "astro/SatelliteDefnList.h"
#include "astro/gui/SatelliteDefnsDlg.h"
#include "core/Options.h"
#include "core/gui/MyControls.h"
#include "core/gui/MyDialog.h"
#include "core/gui/MyListCtrl.h"
#include "shell/DDEServerDlg.h"
#include "shell/MainFrame.h"
#include "shell/NTPClientExDlg.h"
#include "shell/SatelliteDataSetDlg.h"
#include "shell/TimeDialogs.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/PrivateDesktop.h"
#include "tests/gui/WxTestApp.h"

namespace {

// Whether the keyboard focus is in pWnd (the control or a part of it).
bool HasFocusIn(wxWindow* pWnd)
{
    for (wxWindow* p = wxWindow::FindFocus(); p; p = p->GetParent())
        if (p == pWnd) return true;
    return false;
}

class DialogKeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!guitest::IsOnPrivateDesktop()) return;
        m_bWx = tvtest::StartWxTestApp();
        ASSERT_TRUE(m_bWx);
        m_pOwner = new wxFrame(nullptr, wxID_ANY, "Owner", wxPoint(100, 100), wxSize(600, 400));
        m_pOwner->Show();
        guitest::RunUntil([&] { return m_pOwner->IsShownOnScreen(); });
    }
    void TearDown() override
    {
        if (!m_bWx) return;
        m_pOwner->Destroy();
        guitest::RunUntil([&] { return !wxTheApp->IsScheduledForDestruction(m_pOwner); });
        tvtest::StopWxTestApp();
    }

    // Shows the dialog modally and presses a real Escape once the dialog has
    // the keyboard (with pFocus, once that control has it; fnBefore runs just
    // before the key); the dialog's result, or -2 when the keyboard, or after
    // the key the dialog's end, did not come within the limit of a wait for
    // what must come (then it is ended from here).
    // The window manager makes the dialog active when it gets to it: on a
    // busy machine, the first dialog on a desktop just started took seconds.
    // Once it is active, the control has the focus as soon as it is asked
    // (wxWidgets and GTK both tell so at once; only the desktop's focus-in
    // comes later): it is asked again only when the focus went elsewhere.
    int EscapeResult(wxDialog& dlg, wxWindow* pFocus = nullptr, const std::function<void()>& fnBefore = {})
    {
        wxUIActionSimulator sim;
        bool bPressed = false;
        std::string strBeforeKey; // what the keyboard's way looked like, while it was not there
        wxTimer poll, deadline;
        poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (bPressed) return;
            const bool bFocused = !pFocus || HasFocusIn(pFocus);
            strBeforeKey = std::string(dlg.IsShownOnScreen() ? "shown" : "not shown") +
                           (dlg.IsActive() ? ", active" : ", not active") +
                           (bFocused ? "" : ", the focus not in the control");
            if (!dlg.IsShownOnScreen() || !dlg.IsActive()) return;
            if (!bFocused) {
                pFocus->SetFocus();
                return;
            }
            bPressed = true;
            if (fnBefore) fnBefore();
            sim.Char(WXK_ESCAPE);
            deadline.StartOnce(tvtest::kMustComeMs);
        });
        deadline.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (dlg.IsModal()) dlg.EndModal(-2);
        });
        poll.Start(50);
        deadline.StartOnce(tvtest::kMustComeMs);
        const int nResult = dlg.ShowModal();
        poll.Stop();
        deadline.Stop();
        EXPECT_TRUE(bPressed) << "the dialog never had the keyboard (" << strBeforeKey << ")";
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

// Escape with the keyboard in any kind of control: the dialog ends as its
// Cancel button ends it (or, without one, as its close box does), and its
// affirmative button is never pressed. A control that has a use of its own
// for Escape (an open drop-down list) is not asked here: each is focused
// with nothing open.
TEST_F(DialogKeysTest, EscapeClosesTheDialogFromEveryKindOfControl)
{
    if (!guitest::IsOnPrivateDesktop()) return guitest::RunOnPrivateDesktop();
    struct SCase {
        const char* pszKind;
        std::function<wxWindow*(wxWindow*)> fnMake;
    };
    const wxArrayString astrItems = [] {
        wxArrayString a;
        a.Add("pool.ntp.org");
        a.Add("time.nist.gov");
        return a;
    }();
    const SCase aCases[] = {
        {"editable combo box",
         [](wxWindow* p) {
             auto* pCombo = new CMyComboBox(p, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxCB_DROPDOWN);
             pCombo->AddString("pool.ntp.org", 0);
             pCombo->SetValue("time.example");
             return pCombo;
         }},
        {"read-only combo box",
         [](wxWindow* p) {
             auto* pCombo = new CMyComboBox(p);
             pCombo->AddString("Europe/Berlin", 0);
             pCombo->SetSelection(0);
             return pCombo;
         }},
        {"drop-down list",
         [&](wxWindow* p) { return new wxChoice(p, wxID_ANY, wxDefaultPosition, wxDefaultSize, astrItems); }},
        {"text box", [](wxWindow* p) { return new wxTextCtrl(p, wxID_ANY, "JO62"); }},
        {"masked text box",
         [](wxWindow* p) {
             auto* pEdit = new CMyMFCMaskedEdit(p);
             pEdit->EnableMask(" dd.dddddddd", " __.________");
             return pEdit;
         }},
        {"multi-line text box",
         [](wxWindow* p) {
             return new wxTextCtrl(p, wxID_ANY, "one\ntwo", wxDefaultPosition, wxSize(200, 80), wxTE_MULTILINE);
         }},
        {"spin box",
         [](wxWindow* p) {
             return new wxSpinCtrl(p, wxID_ANY, "5", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 0, 90, 5);
         }},
        {"list box",
         [&](wxWindow* p) { return new wxListBox(p, wxID_ANY, wxDefaultPosition, wxSize(200, 80), astrItems); }},
        {"list view",
         [](wxWindow* p) {
             auto* pList = new CFlickerFreeListCtrl(p, wxID_ANY, wxDefaultPosition, wxSize(200, 80));
             pList->InsertColumn(0, "Name");
             return pList;
         }},
        {"calendar", [](wxWindow* p) { return new wxCalendarCtrl(p, wxID_ANY); }},
        {"slider", [](wxWindow* p) { return new wxSlider(p, wxID_ANY, 5, 0, 25); }},
        {"check box", [](wxWindow* p) { return new wxCheckBox(p, wxID_ANY, "Enable"); }},
        {"radio button",
         [](wxWindow* p) {
             return new wxRadioButton(p, wxID_ANY, "North", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
         }},
        {"button", [](wxWindow* p) { return new wxButton(p, wxID_ANY, "Refresh"); }},
    };
    for (const SCase& c : aCases)
        for (const bool bCancel : {true, false})
            for (const bool bDisabled : {false, true}) {
                SCOPED_TRACE(std::string(c.pszKind) + (bCancel ? ", with Cancel" : ", close box only") +
                             (bDisabled ? ", after the dialog was disabled for a while" : ""));
                CMyDialog dlg(m_pOwner, wxID_ANY, "Keys");
                auto* pSizer = new wxBoxSizer(wxVERTICAL);
                wxWindow* pControl = c.fnMake(&dlg);
                pSizer->Add(pControl, 0, wxALL, 10);
                pSizer->Add(dlg.CreateButtonSizer(bCancel ? wxOK | wxCANCEL : wxOK), 0, wxALL, 10);
                dlg.SetSizerAndFit(pSizer);
                int nOK = 0, nCancel = 0, nClose = 0;
                dlg.Bind(
                    wxEVT_BUTTON,
                    [&](wxCommandEvent& e) {
                        ++nOK;
                        e.Skip();
                    },
                    wxID_OK);
                dlg.Bind(
                    wxEVT_BUTTON,
                    [&](wxCommandEvent& e) {
                        ++nCancel;
                        e.Skip();
                    },
                    wxID_CANCEL);
                dlg.Bind(wxEVT_CLOSE_WINDOW, [&](wxCloseEvent& e) {
                    ++nClose;
                    e.Skip();
                });
                // A dialog that waits on work with its windows disabled (as the
                // time-server dialog does while it measures) takes the keyboard
                // focus from its control: the desktop gives a disabled control's
                // focus to no one, and enabling it again does not give it back.
                EXPECT_EQ(EscapeResult(dlg, pControl,
                                       [&] {
                                           if (bDisabled) wxWindowDisabler disabler;
                                       }),
                          wxID_CANCEL);
                EXPECT_EQ(nOK, 0) << "Escape pressed OK";
                EXPECT_EQ(nCancel, bCancel ? 1 : 0);
                EXPECT_EQ(nClose, bCancel ? 0 : 1) << "without Cancel, Escape is the close box";
            }
}

namespace {

// The time-server dialogs the program opens, as they open: each is told to
// ask no server (its list has no choice), so its measurements send nothing.
class CTimeServerDialogs : public wxModalDialogHook {
public:
    CNTPClientExDlg* m_pOpen = nullptr;
    int m_nResult = 0;
    int m_nOpened = 0;

protected:
    int Enter(wxDialog* pDialog) override
    {
        if (auto* p = dynamic_cast<CNTPClientExDlg*>(pDialog)) {
            p->m_pServers->SetSelection(wxNOT_FOUND);
            m_pOpen = p;
            ++m_nOpened;
        }
        return wxID_NONE;
    }
    void Exit(wxDialog* pDialog) override
    {
        if (pDialog != m_pOpen) return;
        m_nResult = pDialog->GetReturnCode();
        m_pOpen = nullptr;
    }
};

class DialogKeysInProgramTest : public guitest::CDesktopProgramTest {};

} // namespace

// "Sync with NTP Server" opened by a real click on "NTP" in the program:
// after a measurement (the dialog waits on it with its windows disabled)
// with the keyboard in the time-server box, a real Escape closes it as its
// close box does.
TEST_F(DialogKeysInProgramTest, EscapeClosesTheTimeServerDialogAfterAMeasurement)
{
    if (!guitest::IsOnPrivateDesktop()) return guitest::RunOnPrivateDesktop();
    CTimeServerDialogs dialogs;
    dialogs.Register();
    constexpr int kNtp = 379;
    const auto elements = m_pFrame->FindElements(kNtp);
    const auto it = std::find_if(elements.begin(), elements.end(),
                                 [](const CMainFrame::SElement& e) { return e.pButtonBar != nullptr; });
    ASSERT_NE(it, elements.end());
    for (wxWindow* p = it->pButtonBar; p; p = p->GetParent())
        if (auto* pPage = dynamic_cast<wxRibbonPage*>(p)) m_pFrame->GetRibbonBar()->SetActivePage(pPage);
    // Painted on its tab (after the layout that placed it): a real click finds it.
    ASSERT_TRUE(tvtest::PaintNow(it->pButtonBar));
    const wxRect rc = it->pButtonBar->GetItemRect(kNtp);

    // While the dialog is up (its own loop runs inside this test's loop,
    // which ends once the dialog closed): the first measurement shown, the
    // time-server box takes the keyboard, a measurement, Escape. The dialog
    // is ended from here should it stay open the limit of a wait for what
    // must come after the click; the test's loop ends then when no dialog
    // came.
    enum { Opening, Focusing, Pressed, Done } eState = Opening;
    bool bPressed = false, bFocusDropped = false;
    std::chrono::steady_clock::time_point tClick;
    wxGUIEventLoop loop;
    wxUIActionSimulator sim;
    wxTimer poll;
    poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        CNTPClientExDlg* pDlg = dialogs.m_pOpen;
        const bool bLate = guitest::MsSince(tClick) > tvtest::kMustComeMs;
        if (pDlg && eState != Done && bLate) {
            pDlg->EndModal(-2);
            return;
        }
        if (!pDlg && (eState != Opening || bLate)) {
            eState = Done;
            if (loop.IsRunning()) loop.Exit();
            return;
        }
        switch (eState) {
        case Opening:
            if (pDlg && pDlg->IsActive() && !pDlg->m_pStatus->GetLabel().empty()) eState = Focusing;
            break;
        case Focusing:
            if (!HasFocusIn(pDlg->m_pServers)) {
                pDlg->m_pServers->SetFocus();
                break;
            }
            pDlg->Query(false); // as on opening and on "Refresh"
            bFocusDropped = !gtk_window_get_focus(GTK_WINDOW(pDlg->GetHandle()));
            sim.Char(WXK_ESCAPE);
            bPressed = true;
            eState = Pressed;
            break;
        case Pressed:
        case Done:
            break;
        }
    });
    const wxPoint ptNtp = it->pButtonBar->ClientToScreen(wxPoint(rc.x + rc.width / 2, rc.y + rc.height / 3));
    sim.MouseMove(ptNtp);
    ASSERT_TRUE(guitest::RunUntil([&] { return wxGetMousePosition() == ptNtp; })) << "the pointer did not come to NTP";
    tClick = std::chrono::steady_clock::now();
    sim.MouseClick();
    poll.Start(50);
    loop.Run();
    poll.Stop();
    dialogs.Unregister();
    ASSERT_EQ(dialogs.m_nOpened, 1) << "the click on NTP opened no time-server dialog";
    ASSERT_TRUE(bPressed) << "the dialog did not come up with a measurement";
    std::cout << "keyboard focus after the measurement: " << (bFocusDropped ? "none" : "kept") << std::endl;
    EXPECT_EQ(dialogs.m_nResult, wxID_CANCEL) << "Escape did not close the dialog";
}
