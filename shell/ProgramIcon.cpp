/*
 * Renders the program folder's SVG icon as square bitmaps; a missing file or an unusable SVG gives
 * an invalid bitmap. GetProgramIcons keeps only the valid bitmaps of six sizes, so its bundle may
 * be empty.
 */
#include "shell/ProgramIcon.h"

#include <wx/bmpbndl.h>

#include <filesystem>

#include "core/AppFolders.h"

wxBitmap GetProgramIconBitmap(int nSize)
{
    const std::filesystem::path path = CAppFolders::GetProgramFolder() / "Icons" / "terravane.svg";
    std::error_code ec;
    // The error_code overload makes a failed lookup count as a missing file.
    if (!std::filesystem::is_regular_file(path, ec)) return wxBitmap();
    const wxBitmapBundle bundle = wxBitmapBundle::FromSVGFile(path.string(), wxSize(nSize, nSize));
    return bundle.IsOk() ? bundle.GetBitmap(wxSize(nSize, nSize)) : wxBitmap();
}

wxIconBundle GetProgramIcons()
{
    wxIconBundle icons;
    for (int nSize : {16, 24, 32, 48, 64, 128}) {
        const wxBitmap bmp = GetProgramIconBitmap(nSize);
        if (bmp.IsOk()) {
            wxIcon icon;
            icon.CopyFromBitmap(bmp);
            icons.AddIcon(icon);
        }
    }
    return icons;
}
