#pragma once
// Screenshots: what a window shows is saved as a JPEG file in a sub-folder of
// the user's pictures folder, and the user is offered to open the file, open
// it with another program or show it in its folder.
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>

#include <wx/gdicmn.h>

#include "platform/gfx/Bitmap.h"

class wxWindow;
typedef struct _GAppInfo GAppInfo;

class CScreenshot {
public:
    virtual ~CScreenshot() = default;

    // Captures rcArea (client coordinates) of the window, saves it as
    // "<pictures>/<strSubFolder>/Screenshot-<time>.jpg" (quality 100) and
    // shows the result; a failed capture or write is shown as an error.
    // Returns the path written, empty on failure.
    std::filesystem::path Take(wxWindow* pWnd, const std::string& strSubFolder, const wxRect& rcArea);

    // Captures m_rcArea of the window and writes the JPEG file; nQuality 0
    // means 90. False with a reason on failure (nothing is left behind).
    bool SaveJpeg(wxWindow* pWnd, const std::filesystem::path& path, int nQuality, std::string* pstrError);

    // The dialog offering to open the file, open it with another program or
    // show it in its folder.
    static void ShowResult(wxWindow* pWnd, const std::string& strName, const std::filesystem::path& path,
                           const std::filesystem::path& folder);

    // "Open with...": the desktop's application chooser for the file's content
    // type (modal); the chosen application is started with the file. A
    // failure is shown; cancelling does nothing.
    static void OpenWith(wxWindow* pWnd, const std::filesystem::path& path);
    // "Show in folder": the file manager shows the folder with the file
    // selected; where no file manager offers that, the folder is opened
    // (xdg-open). The file manager answers later, from the event loop.
    static void ShowInFolder(wxWindow* pWnd, const std::filesystem::path& path, const std::filesystem::path& folder);
    // Starts the application chosen under "Open with..." with the file (no
    // shell); false with a reason. Tests replace it so nothing real starts.
    static std::function<bool(GAppInfo* pApp, const std::filesystem::path& path, std::string* pstrError)> s_fnLaunchApp;

    // "Screenshot-2026-12-13-134501.jpg" for the local time t.
    static std::string MakeFileName(std::time_t t);
    // Copies rcArea of the window's client area into a bitmap; empty, with a
    // reason, when the window cannot be read.
    static gfx::CBitmap Capture(wxWindow* pWnd, const wxRect& rcArea, std::string* pstrError);
    // Encodes the bitmap and writes it to path atomically.
    static bool WriteJpeg(const gfx::CBitmap& bitmap, const std::filesystem::path& path, int nQuality,
                          std::string* pstrError);

    wxRect m_rcArea; // the area of the window to capture, in client coordinates
};
