#pragma once
// Small helpers of the GUI tests.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/modalhook.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <cstdlib>

#include "shell/MainFrame.h"
#include "shell/TerravaneApp.h"
#include "shell/TerravaneView.h"
#include "tests/gui/PrivateDesktop.h"
#include "tests/gui/WxTestApp.h"

namespace guitest {

// The event loop run for a time, or until a condition holds (WxTestApp.h).
using tvtest::RunFor;
using tvtest::RunUntil;

// A text as one line: every run of white space (a line break that a window
// put in to wrap the text to its width, the spaces it kept) as one space,
// none at the ends. Where a window wraps its text depends on the font and on
// the words (a temporary folder's random name), so a test that looks for a
// part of a wrapped text looks in this.
inline std::string Unwrapped(const std::string& str)
{
    std::string strOut;
    bool bSpace = false;
    for (const char c : str) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
            bSpace = !strOut.empty();
            continue;
        }
        if (bSpace) strOut += ' ';
        bSpace = false;
        strOut += c;
    }
    return strOut;
}

// Milliseconds since a steady-clock instant.
inline long long MsSince(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count();
}

// The longest gap between the ticks of a 10 ms timer: how long the main loop
// was kept from its events.
// (GLib reckons a timer started in a loop iteration from the time that
// iteration began: a timer can expire up to this much early.)
class CMainLoopProbe {
public:
    CMainLoopProbe()
    {
        m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            const auto t = std::chrono::steady_clock::now();
            m_nLongestMs = std::max<long long>(m_nLongestMs, guitest::MsSince(m_tLast));
            m_tLast = t;
        });
        m_timer.Start(10);
    }
    long long GetLongestMs() const { return m_nLongestMs; }

private:
    wxTimer m_timer;
    std::chrono::steady_clock::time_point m_tLast = std::chrono::steady_clock::now();
    long long m_nLongestMs = 0;
};

// The exit status of a test process whose program's close found a worker
// that did not stop.
constexpr int kHungWorkerExitStatus = 3;

// Starts the whole program in this process (needs a display) and returns
// its main frame, or nullptr when start-up failed. With bSettled the start's
// deferred work (done after the first painted map) is done at once, so the
// frame is the one a person sees once the program has settled.
inline CMainFrame* StartProgram(bool bSettled = true)
{
    static char szName[] = "test_gui";
    static char* argv[] = {szName, nullptr};
    int argc = 1;
    // The close waits for a worker as long as anything that must come
    // (support/Waits.h); one that never stops fails this process rather
    // than ending it with the status of a pass.
    CMainFrame::SetWorkerStopLimits(tvtest::kMustComeMs, kHungWorkerExitStatus);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return nullptr;
    // The map's decodes take what the machine gives them: before its first
    // paint, the window waits for them as long as anything that must come
    // (its own limit is for a user's machine, where a decode that late is
    // one that failed).
    if (CMainFrame* pFrame = wxGetApp().GetMainFrame())
        if (auto* pMap = dynamic_cast<CTerravaneWndGui*>(pFrame->GetView()->GetMap()))
            pMap->GetCore().SetImageWaitMs(tvtest::kMustComeMs);
    if (bSettled) wxGetApp().FinishStart();
    return wxGetApp().GetMainFrame();
}

// Closes the program's frame and runs the event loop until the close has
// run to its end (the idle time after it destroys the frame); true once the
// program has no frame left.
inline bool CloseMainFrame()
{
    if (CMainFrame* pFrame = wxGetApp().GetMainFrame()) pFrame->Close(true);
    return RunUntil([] {
        if (!wxGetApp().GetMainFrame()) return true;
        wxTheApp->ProcessIdle(); // destroys the closed frame
        return !wxGetApp().GetMainFrame();
    });
}

// Closes the program's frame, lets the close run to its end, and stops the
// program started by StartProgram.
inline void StopProgram()
{
    if (!wxTheApp) return;
    if (wxGetApp().GetMainFrame()) {
        EXPECT_TRUE(CloseMainFrame()) << "the frame's close did not end";
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
}

// A test fixture that runs the whole program in this process: the frame is
// up and the map has painted once with every pass done (its first paint
// decodes the images, which a test that times something lets happen first).
class CProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
        m_pFrame = StartProgram();
        ASSERT_NE(m_pFrame, nullptr);
        ASSERT_TRUE(tvtest::PaintNow(m_pFrame->GetView()->GetMap()->GetWindow()));
    }
    void TearDown() override { StopProgram(); }

    CMainFrame* m_pFrame = nullptr;
};

// A test fixture that runs the whole program on the test's private desktop
// (PrivateDesktop.h): started only in the child process that runs there,
// with its frame maximised by the window manager, laid out and its map
// painted at the size the layout gave it.
class CDesktopProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!IsOnPrivateDesktop()) return;
        m_pFrame = StartProgram();
        ASSERT_NE(m_pFrame, nullptr);
        ASSERT_TRUE(RunUntil([&] { return m_pFrame->IsShown() && m_pFrame->GetSize().x > 1000; }))
            << "the window manager did not maximise the frame";
        // A paint comes after the layout it follows.
        ASSERT_TRUE(tvtest::PaintNow(m_pFrame->GetView()->GetMap()->GetWindow()));
    }
    void TearDown() override
    {
        if (m_pFrame) StopProgram();
    }

    CMainFrame* m_pFrame = nullptr;
};

// What the X server shows in a rectangle (screen coordinates), once what this
// process drew has reached it; black where the rectangle leaves the screen.
// Read with XGetImage: a second wxScreenDC copy in one process gives the
// first one's pixels.
wxImage GrabScreen(const wxRect& rc);

// Lets the idle work of the windows run (a list lays its rows out then),
// asks the window to be painted again and runs the event loop until its
// top-level window has had a paint since: the X server then shows it as it
// is now. False when that did not come (a window that is not shown).
bool PaintedOnScreen(wxWindow* pWnd);

// Moves the pointer to pt (screen coordinates) as a person would and runs
// the event loop until the X server has it there.
inline bool MovePointer(wxUIActionSimulator& sim, const wxPoint& pt)
{
    return sim.MouseMove(pt) && RunUntil([&] { return wxGetMousePosition() == pt; });
}

// With the pointer resting on a control at pt, runs the event loop until
// fnUp() holds (its tooltip is up). A hand at rest on a button still moves a
// little: the toolkit now and then lets a tooltip go that was due after one
// stop (seen on a busy machine: none came in 120 s), and a person's next
// small move brings it. So while fnShown() is false (no tooltip at all is
// up) the pointer moves by a pixel (fnMove, to pt or one pixel right of it)
// after 2 s, then 4 s, 8 s, ... (a slow machine gets ever longer for the
// tooltip's own delay). The number of such moves goes to *pnMoves.
inline bool RestUntilToolTip(const wxPoint& pt, const std::function<bool()>& fnUp, const std::function<bool()>& fnShown,
                             const std::function<void(const wxPoint&)>& fnMove, int* pnMoves = nullptr)
{
    int nMoves = 0;
    long long nRestMs = 2000;
    auto tRest = std::chrono::steady_clock::now();
    const bool bUp = RunUntil([&] {
        if (fnUp()) return true;
        if (!fnShown() && MsSince(tRest) > nRestMs) {
            fnMove(pt + wxPoint(nMoves % 2 == 0 ? 0 : 1, 0));
            ++nMoves;
            nRestMs *= 2;
            tRest = std::chrono::steady_clock::now();
        }
        return false;
    });
    if (pnMoves) *pnMoves = nMoves;
    return bUp;
}

// Runs the event loop until a call queued now on pHandler has been made:
// whatever was queued on it before has been handled then.
inline bool HandleQueued(wxEvtHandler* pHandler)
{
    auto pbDone = std::make_shared<bool>(false); // the call may come after a failed wait
    pHandler->CallAfter([pbDone] { *pbDone = true; });
    return RunUntil([&] { return *pbDone; });
}

// Saves a window as a person sees it on the shared screen (raised first) as
// a PNG file; true when the file was written.
inline bool SaveWindowPicture(wxWindow* pWnd, const std::filesystem::path& path)
{
    pWnd->Raise();
    if (!PaintedOnScreen(pWnd)) return false;
    const wxImage image = GrabScreen(wxRect(pWnd->ClientToScreen(wxPoint(0, 0)), pWnd->GetClientSize()));
    return image.IsOk() && image.SaveFile(wxString(path.string()), wxBITMAP_TYPE_PNG);
}

// Watches the modal dialogs shown while it lives: notes each one's title and,
// once the dialog's own loop runs, hands it to fnRunning, which answers it as
// a user would; without one the dialog is cancelled.
class CModalDialogWatch : public wxModalDialogHook {
public:
    explicit CModalDialogWatch(std::function<void(wxDialog*)> fnRunning = {}) : m_fnRunning(std::move(fnRunning))
    {
        Register();
    }
    ~CModalDialogWatch() override { Unregister(); }

    std::vector<std::string> m_astrTitles;

protected:
    int Enter(wxDialog* pDialog) override
    {
        m_astrTitles.push_back(pDialog->GetTitle().utf8_string());
        // Idle time inside the dialog's own loop: the loop is running.
        pDialog->Bind(wxEVT_IDLE, [this, pDialog](wxIdleEvent& event) {
            event.Skip();
            if (!pDialog->IsModal() || !wxEventLoopBase::GetActive() || !wxEventLoopBase::GetActive()->IsRunning())
                return;
            if (m_fnRunning)
                m_fnRunning(pDialog);
            else
                pDialog->EndModal(wxID_CANCEL);
        });
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    std::function<void(wxDialog*)> m_fnRunning;
};

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace guitest
