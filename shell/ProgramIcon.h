#pragma once
// The program's icon (the globe of the program folder's "Icons/terravane.svg"):
// the window's icons at the desktop's usual sizes and a picture for the
// About box. Empty when the file is missing.
#include <wx/bitmap.h>
#include <wx/iconbndl.h>

wxIconBundle GetProgramIcons();
wxBitmap GetProgramIconBitmap(int nSize);
