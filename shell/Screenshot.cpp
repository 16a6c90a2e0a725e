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
#include <wx/window.h>

#include <vector>

#include "core/AppFolders.h"
#include "core/AtomicFile.h"
#include "core/gui/ShellExecute.h"
#include "platform/gfx/JpegEncode.h"

namespace fs = std::filesystem;

std::string CScreenshot::MakeFileName(std::time_t t)
{
    std::tm tmLocal{};
    localtime_r(&t, &tmLocal);
    char sz[64];
    std::strftime(sz, sizeof sz, "%Y-%m-%d-%H%M%S", &tmLocal);
    return std::string("Screenshot-") + sz + ".jpg";
}

gfx::CBitmap CScreenshot::Capture(wxWindow* pWnd, const wxRect& rcArea, std::string* pstrError)
{
    auto fail = [pstrError](const char* psz) {
        if (pstrError) *pstrError = psz;
        return gfx::CBitmap();
    };
    if (!pWnd || !pWnd->IsShownOnScreen()) return fail("The window is not shown.");
    const wxRect rc = rcArea.Intersect(wxRect(pWnd->GetClientSize()));
    if (rc.IsEmpty()) return fail("The area to capture is empty.");
    pWnd->Update(); // let pending paints finish first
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
    const wxImage image = bmp.ConvertToImage();
    if (!image.IsOk()) return fail("The window's contents could not be copied.");
    const int nWidth = image.GetWidth(), nHeight = image.GetHeight();
    std::vector<uint32_t> px(std::size_t(nWidth) * nHeight);
    const unsigned char* pRgb = image.GetData();
    for (std::size_t i = 0; i < px.size(); ++i, pRgb += 3)
        px[i] = 0xFF000000u | (uint32_t(pRgb[0]) << 16) | (uint32_t(pRgb[1]) << 8) | pRgb[2];
    return gfx::CBitmap::FromPixels(px.data(), uint32_t(nWidth), uint32_t(nHeight));
}

bool CScreenshot::WriteJpeg(const gfx::CBitmap& bitmap, const fs::path& path, int nQuality, std::string* pstrError)
{
    std::string strJpeg;
    if (!gfx::EncodeJpeg(bitmap, nQuality, strJpeg, pstrError)) return false;
    return WriteFileAtomic(path, strJpeg, pstrError);
}

bool CScreenshot::SaveJpeg(wxWindow* pWnd, const fs::path& path, int nQuality, std::string* pstrError)
{
    const gfx::CBitmap bitmap = Capture(pWnd, m_rcArea, pstrError);
    return bitmap.IsValid() && WriteJpeg(bitmap, path, nQuality, pstrError);
}

fs::path CScreenshot::Take(wxWindow* pWnd, const std::string& strSubFolder, const wxRect& rcArea)
{
    std::string strError;
    fs::path path;
    std::string strName;
    fs::path folder;
    {
        wxBusyCursor wait;
        const std::time_t tNow = std::time(nullptr);
        m_rcArea = rcArea;
        folder = CAppFolders::GetPicturesFolder() / strSubFolder;
        std::error_code ec;
        if (!fs::is_directory(folder, ec) && !fs::create_directories(folder, ec) && !fs::is_directory(folder, ec))
            strError = "The folder " + folder.string() + " could not be created: " + ec.message();
        strName = MakeFileName(tNow);
        path = folder / strName;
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
    enum { ID_OPEN = 200, ID_OPEN_WITH = 201, ID_SHOW_IN_FOLDER = 202 };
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
        pButton->Bind(wxEVT_BUTTON, [&dlg, nResult = nId](wxCommandEvent&) { dlg.EndModal(nResult); });
        pSizer->Add(pButton, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);
    }
    pSizer->Add(new wxButton(&dlg, wxID_CANCEL, "Close"), 0, wxALL | wxALIGN_RIGHT, 10);
    dlg.SetSizerAndFit(pSizer);
    dlg.CentreOnParent();
    switch (dlg.ShowModal()) {
    case ID_OPEN:
        ShellExecuteWithErrorBox(pWnd, path.string(), "Open File", "open");
        break;
    case ID_OPEN_WITH:
        ShellExecuteWithErrorBox(pWnd, path.string(), "Open With", "openas");
        break;
    case ID_SHOW_IN_FOLDER:
        // The desktop's file manager opens the folder (selecting the file
        // needs a file-manager interface not every desktop offers).
        ShellExecuteWithErrorBox(pWnd, folder.string(), "Show in folder", "open");
        break;
    default:
        break;
    }
}
