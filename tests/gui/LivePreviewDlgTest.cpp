// The base of the dialogs that preview live: the confirm button follows the
// first change, Cancel asks before it throws changes away, puts back what the
// dialog found (values, then actions) and ends; Escape, the close box and a
// hidden Cancel button all take that road.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/sizer.h>

#include <string>
#include <utility>
#include <vector>

#include "core/gui/LivePreviewDlg.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

struct SState {
    int nValue = 1;
    std::string strName = "first";
    std::vector<int> an{1, 2, 3};
};

class CTestPreviewDlg : public CLivePreviewDlg {
public:
    CTestPreviewDlg(SState& state, bool bShowCancel = true)
        : CLivePreviewDlg(nullptr, wxID_ANY, "Preview"), m_state(state)
    {
        auto* pSizer = new wxBoxSizer(wxHORIZONTAL);
        m_pOK = new wxButton(this, wxID_OK, "OK");
        m_pOK->Disable();
        pSizer->Add(m_pOK);
        auto* pCancel = new wxButton(this, wxID_CANCEL, "Cancel");
        pCancel->Show(bShowCancel);
        pSizer->Add(pCancel);
        SetSizerAndFit(pSizer);
        KeepOnCancel(m_state.nValue);
        KeepOnCancel(m_state.strName);
        KeepOnCancel(m_state.an);
        OnCancelRestore([this] { m_astrOrder.push_back("action:" + std::to_string(m_state.nValue)); });
    }

    // A control moved the value.
    void SetValue(int n)
    {
        m_state.nValue = n;
        m_state.strName = "changed";
        m_state.an.push_back(n);
        Changed();
    }

    SState& m_state;
    wxButton* m_pOK = nullptr;
    int m_nApplied = 0;
    int m_nRestored = 0;
    std::vector<std::string> m_astrOrder;

protected:
    void ApplyPreview() override { ++m_nApplied; }
    void PreviewRestored() override
    {
        ++m_nRestored;
        m_astrOrder.push_back("restored");
    }
};

// Shows the dialog modally and runs fn once, when its modal loop runs.
template <class Fn>
int RunModal(wxDialog& dlg, Fn fn)
{
    bool bRan = false;
    const guitest::CModalDialogWatch watch([&](wxDialog*) {
        if (!std::exchange(bRan, true)) fn();
    });
    return dlg.ShowModal();
}

class LivePreviewDlgTest : public tvtest::CWxTestSuite {
protected:
    void SetUp() override
    {
        CLivePreviewDlg::SetQuitQuestion([this](wxWindow*) {
            ++m_nAsked;
            return m_bAnswerQuit;
        });
    }
    void TearDown() override { CLivePreviewDlg::SetQuitQuestion(nullptr); }

    int m_nAsked = 0;
    bool m_bAnswerQuit = true;
};

} // namespace

TEST_F(LivePreviewDlgTest, CancelWithoutAChangeEndsAtOnceAndRestoresNothing)
{
    SState state;
    CTestPreviewDlg dlg(state);
    dlg.Show();
    state.nValue = 7; // changed behind the dialog's back, not through it
    EXPECT_TRUE(dlg.CancelPreview());
    EXPECT_EQ(m_nAsked, 0);
    EXPECT_EQ(dlg.m_nRestored, 0);
    EXPECT_EQ(state.nValue, 7);
    EXPECT_EQ(dlg.GetReturnCode(), wxID_CANCEL);
    EXPECT_FALSE(dlg.IsShown());
}

TEST_F(LivePreviewDlgTest, AChangeIsLiveEnablesOkAndCancelAsksThenPutsEverythingBack)
{
    SState state;
    CTestPreviewDlg dlg(state);
    dlg.Show();
    EXPECT_FALSE(dlg.m_pOK->IsEnabled());
    dlg.SetValue(5);
    dlg.SetValue(6);
    EXPECT_TRUE(dlg.IsChanged());
    EXPECT_TRUE(dlg.m_pOK->IsEnabled());
    EXPECT_EQ(dlg.m_nApplied, 2);
    EXPECT_EQ(state.nValue, 6); // live while the dialog is open

    // "No": the dialog stays, the changes stay live.
    m_bAnswerQuit = false;
    EXPECT_FALSE(dlg.CancelPreview());
    EXPECT_EQ(m_nAsked, 1);
    EXPECT_TRUE(dlg.IsShown());
    EXPECT_EQ(state.nValue, 6);

    // "Yes": values first, then the actions, then the redraw.
    m_bAnswerQuit = true;
    EXPECT_TRUE(dlg.CancelPreview());
    EXPECT_EQ(m_nAsked, 2);
    EXPECT_EQ(state.nValue, 1);
    EXPECT_EQ(state.strName, "first");
    EXPECT_EQ(state.an, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(dlg.m_astrOrder, (std::vector<std::string>{"action:1", "restored"}));
    EXPECT_FALSE(dlg.IsShown());
}

TEST_F(LivePreviewDlgTest, AChangeMadeWhileRestoringIsNotAppliedAgain)
{
    SState state;
    CTestPreviewDlg dlg(state);
    dlg.OnCancelRestore([&] { dlg.SetValue(99); }); // a control event raised by the restore
    dlg.Show();
    dlg.SetValue(2);
    const int nApplied = dlg.m_nApplied;
    EXPECT_TRUE(dlg.CancelPreview());
    EXPECT_EQ(dlg.m_nApplied, nApplied);
}

TEST_F(LivePreviewDlgTest, RestoreWhenUnchangedRunsTheRestoreWithoutAsking)
{
    SState state;
    CTestPreviewDlg dlg(state);
    dlg.SetRestoreWhenUnchanged(true);
    dlg.Show();
    state.nValue = 3; // e.g. the layout file as the dialog found it is written back
    EXPECT_TRUE(dlg.CancelPreview());
    EXPECT_EQ(m_nAsked, 0);
    EXPECT_EQ(state.nValue, 1);
    EXPECT_EQ(dlg.m_nRestored, 1);
}

TEST_F(LivePreviewDlgTest, CloseBoxAndEscapeOfAModalDialogTakeTheCancelRoad)
{
    // The close box, while modal.
    {
        SState state;
        CTestPreviewDlg dlg(state);
        EXPECT_EQ(RunModal(dlg,
                           [&] {
                               dlg.SetValue(4);
                               dlg.Close();
                           }),
                  wxID_CANCEL);
        EXPECT_EQ(m_nAsked, 1);
        EXPECT_EQ(state.nValue, 1);
    }
    // Escape with the Cancel button hidden: still Cancel, never OK.
    {
        SState state;
        CTestPreviewDlg dlg(state, false);
        EXPECT_EQ(RunModal(dlg,
                           [&] {
                               dlg.SetValue(8);
                               wxKeyEvent key(wxEVT_CHAR_HOOK);
                               key.m_keyCode = WXK_ESCAPE;
                               key.SetEventObject(&dlg);
                               dlg.ProcessWindowEvent(key);
                           }),
                  wxID_CANCEL);
        EXPECT_EQ(m_nAsked, 2);
        EXPECT_EQ(state.nValue, 1);
    }
    // OK keeps the live state.
    {
        SState state;
        CTestPreviewDlg dlg(state);
        EXPECT_EQ(RunModal(dlg,
                           [&] {
                               dlg.SetValue(9);
                               wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
                               ok.SetEventObject(dlg.m_pOK);
                               dlg.m_pOK->ProcessWindowEvent(ok);
                           }),
                  wxID_OK);
        EXPECT_EQ(state.nValue, 9);
    }
}
