#pragma once
// A plain wxWidgets application for GUI tests that make their own windows:
// a test suite starts it once and stops it at its end. A failed wxWidgets
// check fails the running test instead of opening a dialog that waits.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/utils.h>
#include <wx/timer.h>
#include <wx/window.h>

#include "mapwnd/gui/TerravaneWndGui.h"
#include "support/Waits.h"

namespace tvtest {

// Starts wxWidgets (needs a display); false without one.
inline bool StartWxTestApp()
{
    static int argc = 1;
    static char arg0[] = "test_gui";
    static char* argv[] = {arg0, nullptr};
    wxSetAssertHandler([](const wxString& strFile, int nLine, const wxString& strFunc, const wxString& strCond,
                          const wxString& strMsg) {
        ADD_FAILURE() << "wxWidgets check failed: " << strFile.utf8_string() << ":" << nLine << " "
                      << strFunc.utf8_string() << ": " << strCond.utf8_string() << " " << strMsg.utf8_string();
    });
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return false;
    wxInitAllImageHandlers();
    return true;
}

// Runs the event loop for about nMs milliseconds.
inline void RunFor(int nMs)
{
    wxGUIEventLoop loop;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&loop](wxTimerEvent&) { loop.Exit(); });
    timer.StartOnce(nMs);
    loop.Run();
}

// Runs the event loop until bDone() holds or nTimeoutMs have passed; returns
// whether bDone() held. A loaded machine may deliver timers late, so tests
// wait for what they expect instead of for a fixed time; the default is the
// limit that only catches what never comes (support/Waits.h).
template <class Fn>
inline bool RunUntil(Fn bDone, int nTimeoutMs = kMustComeMs)
{
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
    while (!bDone()) {
        if (std::chrono::steady_clock::now() >= tEnd) return false;
        RunFor(20);
    }
    return true;
}

// Counts the paints of a window while it lives. It sees each paint event
// before the window's own handler, which paints on after it: a paint counted
// is done once the event loop has come back to the counter's owner.
class CPaintCounter {
public:
    explicit CPaintCounter(wxWindow* pWnd) : m_pWnd(pWnd)
    {
        m_pWnd->Bind(wxEVT_PAINT, &CPaintCounter::OnPaint, this);
    }
    ~CPaintCounter() { m_pWnd->Unbind(wxEVT_PAINT, &CPaintCounter::OnPaint, this); }
    CPaintCounter(const CPaintCounter&) = delete;
    CPaintCounter& operator=(const CPaintCounter&) = delete;
    int GetCount() const { return m_nPaints; }

private:
    void OnPaint(wxPaintEvent& event)
    {
        ++m_nPaints;
        event.Skip();
    }
    wxWindow* m_pWnd;
    int m_nPaints = 0;
};

// Whether the map window's last paint did every pass asked of it: drawn at a
// size the map draws at (300 x 150 or more) with a frame picture of the
// window's present size, no recalculation, redraw, brush reset or map reload
// left waiting, and none held for an open pop-up.
inline bool MapFrameDone(CTerravaneWndGui& wnd)
{
    const wxSize size = wnd.GetClientSize();
    const CTerravaneWnd& core = wnd.GetCore();
    const gfx::CBitmap& frame = core.GetFrameBitmap();
    return size.x >= 300 && size.y >= 150 && frame && frame.GetSize().width == static_cast<float>(size.x) &&
           frame.GetSize().height == static_cast<float>(size.y) && !core.m_bRecalc && !core.m_bRedraw &&
           !core.m_bResetBrushes && !core.m_bReloadMap && !core.m_bPassesHeld;
}

// What the map window's core has left to do, for a failure's message.
inline std::string MapFrameState(CTerravaneWndGui& wnd)
{
    const CTerravaneWnd& core = wnd.GetCore();
    const wxSize size = wnd.GetClientSize();
    std::string str = "client " + std::to_string(size.x) + "x" + std::to_string(size.y);
    if (const gfx::CBitmap& frame = core.GetFrameBitmap())
        str += ", frame " + std::to_string(frame.GetSize().width) + "x" + std::to_string(frame.GetSize().height);
    else
        str += ", no frame";
    if (!core.HasDayMap()) str += ", no day map";
    if (core.m_bRecalc) str += ", recalculation due";
    if (core.m_bRedraw) str += ", redraw due";
    if (core.m_bResetBrushes) str += ", brush reset due";
    if (core.m_bReloadMap) str += ", map reload due";
    if (core.m_bPassesHeld) str += ", passes held for a pop-up";
    return str;
}

// Paints the window and waits until a paint of it has happened (Refresh and
// Update ask for one, but under GTK 3 the paint comes from the event loop);
// for the map window, until a paint has done every pass asked of it at the
// window's present size (MapFrameDone), which also waits for the window to
// be laid out to a size the map draws at. False, with a failure of the
// running test, when that did not come within nTimeoutMs.
inline bool PaintNow(wxWindow* pWnd, int nTimeoutMs = kMustComeMs)
{
    if (!pWnd) {
        ADD_FAILURE() << "PaintNow: no window";
        return false;
    }
    auto* pMap = dynamic_cast<CTerravaneWndGui*>(pWnd);
    const CPaintCounter paints(pWnd);
    int nAsked = paints.GetCount();
    pWnd->Refresh(false);
    pWnd->Update();
    const bool bDone = RunUntil(
        [&] {
            if (paints.GetCount() > 0 && (!pMap || MapFrameDone(*pMap))) return true;
            // A paint came that left work (or none came yet): ask again.
            if (paints.GetCount() > nAsked) {
                nAsked = paints.GetCount();
                pWnd->Refresh(false);
            }
            return false;
        },
        nTimeoutMs);
    if (!bDone) {
        ADD_FAILURE() << "PaintNow: " << (paints.GetCount() == 0 ? "no paint came" : "no paint did all its work")
                      << " within " << nTimeoutMs << " ms (" << paints.GetCount() << " paints"
                      << (pMap ? "; " + MapFrameState(*pMap) : std::string()) << ")";
    }
    return bDone;
}

inline void StopWxTestApp()
{
    wxTheApp->OnExit();
    wxEntryCleanup();
}

// A test suite whose tests make their own windows: wxWidgets starts once
// before its first test and stops after its last.
class CWxTestSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_bWxOk = StartWxTestApp();
        ASSERT_TRUE(s_bWxOk) << "no display (run under xvfb-run)";
    }
    static void TearDownTestSuite()
    {
        if (s_bWxOk) StopWxTestApp();
    }
    static inline bool s_bWxOk = false;
};

} // namespace tvtest
