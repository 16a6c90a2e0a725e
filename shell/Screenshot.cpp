/*
 * Copies a window's client area from the screen into a bitmap, encodes it as JPEG and writes it
 * atomically under the pictures folder. It then offers a small dialog to open the file, open it
 * with a chosen application, or show it in its folder. Take drives the flow: it stores the area in
 * m_rcArea, which SaveJpeg reads, builds the folder and a time-based name, and shows either an
 * error box or the result dialog. The "Open with" path uses GTK and GIO directly: the file's
 * content type decides which applications the chooser lists, and the chosen GAppInfo is started
 * through s_fnLaunchApp.
 */
#include "shell/Screenshot.h"

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <gtk/gtk.h>

#include <vector>

#include "core/AppFolders.h"
#include "core/AppLog.h"
#include "core/AtomicFile.h"
#include "core/gui/ShellExecute.h"
#include "platform/desktop/FileManager.h"
#include "platform/gfx/JpegEncode.h"

namespace fs = std::filesystem;

namespace {

// The file's content type, from its contents and name ("image/jpeg").
std::string ContentType(GFile* pFile, const fs::path& path)
{
    std::string strType;
    GFileInfo* pInfo =
        g_file_query_info(pFile, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    // The query may fail, for example when the file cannot be read; pInfo is then null and the
    // guess below is used.
    if (pInfo) {
        if (const char* psz = g_file_info_get_content_type(pInfo)) strType = psz;
        g_object_unref(pInfo);
    }
    // When the file's own info gives no type, the type is guessed from the file name alone, since
    // no data is passed.
    if (strType.empty()) {
        gchar* psz = g_content_type_guess(path.c_str(), nullptr, 0, nullptr);
        strType = psz ? psz : "";
        g_free(psz);
    }
    return strType;
}

bool LaunchApp(GAppInfo* pApp, const fs::path& path, std::string* pstrError)
{
    GFile* pFile = g_file_new_for_path(path.c_str());
    GList* pFiles = g_list_append(nullptr, pFile);
    // Without a default GDK display no launch context is passed; g_app_info_launch accepts null
    // there.
    GdkAppLaunchContext* pContext =
        gdk_display_get_default() ? gdk_display_get_app_launch_context(gdk_display_get_default()) : nullptr;
    GError* pError = nullptr;
    const bool bOk = g_app_info_launch(pApp, pFiles, pContext ? G_APP_LAUNCH_CONTEXT(pContext) : nullptr, &pError);
    // The reason is written only on failure, with a fixed text when GIO gives no GError.
    if (!bOk && pstrError) *pstrError = pError ? pError->message : "The application could not be started.";
    if (pError) g_error_free(pError);
    if (pContext) g_object_unref(pContext);
    // The list holds the GFile without owning it, so the list and the file are released
    // separately.
    g_list_free(pFiles);
    g_object_unref(pFile);
    return bOk;
}

} // namespace

// Points at LaunchApp by default; OpenWith treats an empty function as a failed launch and shows
// the error.
std::function<bool(GAppInfo*, const fs::path&, std::string*)> CScreenshot::s_fnLaunchApp = LaunchApp;

std::string CScreenshot::MakeFileName(std::time_t t)
{
    std::tm tmLocal{};
    // localtime_r fills tmLocal rather than a shared static buffer.
    localtime_r(&t, &tmLocal);
    char sz[64];
    // The stamp is 17 characters, well within the 64-byte buffer.
    std::strftime(sz, sizeof sz, "%Y-%m-%d-%H%M%S", &tmLocal);
    return std::string("Screenshot-") + sz + ".jpg";
}

gfx::CBitmap CScreenshot::Capture(wxWindow* pWnd, const wxRect& rcArea, std::string* pstrError)
{
    // Every failure returns an empty bitmap and, when a string is given, the reason.
    auto fail = [pstrError](const char* psz) {
        if (pstrError) *pstrError = psz;
        return gfx::CBitmap();
    };
    if (!pWnd || !pWnd->IsShownOnScreen()) return fail("The window is not shown.");
    // The requested area is clipped to the client rectangle; e.g. (-10,-10, 50×50) on a 30×20
    // client gives (0,0, 30×20), and an area wholly outside gives an empty rectangle and fails.
    const wxRect rc = rcArea.Intersect(wxRect(pWnd->GetClientSize()));
    if (rc.IsEmpty()) return fail("The area to capture is empty.");
    pWnd->Update(); // let pending paints finish first
    // A 24-bit bitmap holds no alpha, so opacity is added when the pixels are converted below.
    wxBitmap bmp(rc.GetWidth(), rc.GetHeight(), 24);
    {
        // The screen as the display shows it, where the window's area lies.
        const wxPoint ptScreen = pWnd->ClientToScreen(rc.GetTopLeft());
        wxScreenDC dcScreen;
        wxMemoryDC dcMemory(bmp);
        if (!dcScreen.IsOk() || !dcMemory.IsOk() ||
            !dcMemory.Blit(0, 0, rc.GetWidth(), rc.GetHeight(), &dcScreen, ptScreen.x, ptScreen.y))
            return fail("The window's contents could not be copied.");
    }
    // The block above has ended, so the memory DC has let go of bmp before it is converted.
    const wxImage image = bmp.ConvertToImage();
    if (!image.IsOk()) return fail("The window's contents could not be copied.");
    const int nWidth = image.GetWidth(), nHeight = image.GetHeight();
    // The product is taken in size_t so width times height cannot overflow int.
    std::vector<uint32_t> px(std::size_t(nWidth) * nHeight);
    const unsigned char* pRgb = image.GetData();
    for (std::size_t i = 0; i < px.size(); ++i, pRgb += 3)
        px[i] = 0xFF000000u | (uint32_t(pRgb[0]) << 16) | (uint32_t(pRgb[1]) << 8) | pRgb[2];
    return gfx::CBitmap::FromPixels(px.data(), uint32_t(nWidth), uint32_t(nHeight));
}

bool CScreenshot::WriteJpeg(const gfx::CBitmap& bitmap, const fs::path& path, int nQuality, std::string* pstrError)
{
    std::string strJpeg;
    // The whole file is encoded in memory first, so nothing is written when encoding fails.
    if (!gfx::EncodeJpeg(bitmap, nQuality, strJpeg, pstrError)) return false;
    return WriteFileAtomic(path, strJpeg, pstrError);
}

bool CScreenshot::SaveJpeg(wxWindow* pWnd, const fs::path& path, int nQuality, std::string* pstrError)
{
    const gfx::CBitmap bitmap = Capture(pWnd, m_rcArea, pstrError);
    // When the capture fails its reason is kept and WriteJpeg is not called.
    return bitmap.IsValid() && WriteJpeg(bitmap, path, nQuality, pstrError);
}

fs::path CScreenshot::Take(wxWindow* pWnd, const std::string& strSubFolder, const wxRect& rcArea)
{
    std::string strError;
    fs::path path;
    std::string strName;
    fs::path folder;
    {
        // The busy cursor lasts only through the capture and the write; the block ends before any
        // dialog is shown.
        wxBusyCursor wait;
        const std::time_t tNow = std::time(nullptr);
        // SaveJpeg reads the area from m_rcArea, so it must be set before the call below.
        m_rcArea = rcArea;
        folder = CAppFolders::GetPicturesFolder() / strSubFolder;
        std::error_code ec;
        // create_directories returns false when it created nothing, so the folder is checked once
        // more; only when it still is not a directory is this an error, carrying ec's message.
        if (!fs::is_directory(folder, ec) && !fs::create_directories(folder, ec) && !fs::is_directory(folder, ec))
            strError = "The folder " + folder.string() + " could not be created: " + ec.message();
        strName = MakeFileName(tNow);
        path = folder / strName;
        // No capture is tried after a folder error; without the fallback text, a save that failed
        // without giving a reason would be treated as a success.
        if (strError.empty() && !SaveJpeg(pWnd, path, 100, &strError) && strError.empty())
            strError = "The picture could not be saved.";
    }
    if (!strError.empty()) {
        wxMessageBox(wxString::FromUTF8("The screenshot was not saved.\n\n" + strError), "Screenshot",
                     wxOK | wxICON_ERROR, pWnd);
        return {};
    }
    ShowResult(pWnd, strName, path, folder);
    return path;
}

void CScreenshot::ShowResult(wxWindow* pWnd, const std::string& strName, const fs::path& path, const fs::path& folder)
{
    // These ids come back from ShowModal; Close gives wxID_CANCEL, which falls to the default case
    // and does nothing.
    enum { ID_OPEN = 200, ID_OPEN_WITH = 201, ID_SHOW_IN_FOLDER = 202 };
    // The dialog is parented to the active window when there is one, otherwise to pWnd.
    wxDialog dlg(wxGetActiveWindow() ? wxGetActiveWindow() : pWnd, wxID_ANY, wxString::FromUTF8(strName));
    auto* pSizer = new wxBoxSizer(wxVERTICAL);
    auto* pTitle = new wxStaticText(&dlg, wxID_ANY, "Screenshot");
    wxFont font = pTitle->GetFont();
    font.MakeBold().MakeLarger();
    pTitle->SetFont(font);
    pSizer->Add(pTitle, 0, wxALL, 10);
    pSizer->Add(new wxStaticText(&dlg, wxID_ANY, wxString::FromUTF8("Created " + strName + " in " + folder.string())),
                0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
    for (auto [nId, pszLabel] : {std::pair{int(ID_OPEN), "Open"}, std::pair{int(ID_OPEN_WITH), "Open with..."},
                                 std::pair{int(ID_SHOW_IN_FOLDER), "Show in folder"}}) {
        auto* pButton = new wxButton(&dlg, nId, pszLabel);
        // The lambda refers to the dialog on the stack; the buttons are destroyed with the dialog,
        // so no click can outlive it.
        pButton->Bind(wxEVT_BUTTON, [&dlg, nResult = nId](wxCommandEvent&) { dlg.EndModal(nResult); });
        pSizer->Add(pButton, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);
    }
    pSizer->Add(new wxButton(&dlg, wxID_CANCEL, "Close"), 0, wxALL | wxALIGN_RIGHT, 10);
    dlg.SetSizerAndFit(pSizer);
    dlg.CentreOnParent();
    // The chosen action runs after the dialog has closed, with pWnd as the parent of any error
    // box.
    switch (dlg.ShowModal()) {
    case ID_OPEN:
        ShellExecuteWithErrorBox(pWnd, path.string(), "Open File", "open");
        break;
    case ID_OPEN_WITH:
        OpenWith(pWnd, path);
        break;
    case ID_SHOW_IN_FOLDER:
        ShowInFolder(pWnd, path, folder);
        break;
    default:
        break;
    }
}

void CScreenshot::OpenWith(wxWindow* pWnd, const fs::path& path)
{
    // The GFile is needed only to read the content type and is released right after.
    GFile* pFile = g_file_new_for_path(path.c_str());
    const std::string strType = ContentType(pFile, path);
    g_object_unref(pFile);
    wxWindow* pTop = pWnd ? wxGetTopLevelParent(pWnd) : nullptr;
    GtkWidget* pParent = pTop ? pTop->GetHandle() : nullptr;
    // The native top-level widget becomes the chooser's parent only when it really is a GtkWindow;
    // otherwise the chooser has no parent.
    GtkWidget* pDialog = gtk_app_chooser_dialog_new_for_content_type(
        pParent && GTK_IS_WINDOW(pParent) ? GTK_WINDOW(pParent) : nullptr,
        static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), strType.c_str());
    const std::string strHeading = "Open " + path.filename().string() + " with";
    gtk_app_chooser_dialog_set_heading(GTK_APP_CHOOSER_DIALOG(pDialog), strHeading.c_str());
    GAppInfo* pApp = nullptr;
    if (gtk_dialog_run(GTK_DIALOG(pDialog)) == GTK_RESPONSE_OK)
        pApp = gtk_app_chooser_get_app_info(GTK_APP_CHOOSER(pDialog));
    // The chooser is destroyed before the application starts, so it is gone even when the launch
    // fails.
    gtk_widget_destroy(pDialog);
    if (!pApp) return;
    std::string strError;
    const bool bOk = s_fnLaunchApp && s_fnLaunchApp(pApp, path, &strError);
    g_object_unref(pApp);
    if (!bOk) ShowShellOpenError(pWnd, path.string(), "Open With", strError);
}

void CScreenshot::ShowInFolder(wxWindow* pWnd, const fs::path& path, const fs::path& folder)
{
    // The file manager answers later, so the window is held weakly; if it has been destroyed by
    // then, get() gives null rather than a dangling pointer.
    wxWeakRef<wxWindow> pParent(pWnd);
    ShowItemsInFileManager({path}, [pParent, folder](bool bShown, const std::string& strError) {
        if (bShown) return;
        AppLog("Show in folder: %s; opening the folder instead", strError.c_str());
        ShellExecuteWithErrorBox(pParent.get(), folder.string(), "Show in folder", "open");
    });
}
