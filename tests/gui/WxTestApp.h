#pragma once
// A plain wxWidgets application for GUI tests that make their own windows:
// a test suite starts it once and stops it at its end. A failed wxWidgets
// check fails the running test instead of opening a dialog that waits.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/utils.h>
#include <wx/window.h>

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

// Paints the window at once, after waiting (at most 2 s) until the window
// has been laid out to a drawable size: the map's first paint decodes its
// images, and a test that times something lets that happen first.
inline void PaintNow(wxWindow* pWnd)
{
    if (!pWnd) return;
    for (int i = 0; i < 100 && (pWnd->GetClientSize().x < 300 || pWnd->GetClientSize().y < 150); ++i) {
        wxYield();
        wxMilliSleep(20);
    }
    pWnd->Refresh(false);
    pWnd->Update();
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
