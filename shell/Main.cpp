// Terravane's entry point.
#include <wx/app.h>

#include <cstdlib>

#include <malloc.h>

#include "core/AppFolders.h"
#include "platform/gfx/PassiveWait.h"
#include "shell/TerravaneApp.h"

wxAppConsole* wxCreateApp(); // made by the application object's module

int main(int argc, char** argv)
{
    // Everything is drawn with Cairo: GTK need not probe OpenGL at start-up,
    // which loads the Mesa driver (and with llvmpipe its compiler, some 50 MB
    // of the resident memory) only to find the visuals. A value the user set
    // is kept.
    setenv("GDK_GL", "disable", 0);
    // Blocks of 256 KiB or more (pictures, file bytes read at start-up) get
    // memory of their own that goes back to the system when freed. A fixed
    // limit also keeps malloc from raising it once such a block is freed,
    // which would put later pictures into the heap, where freed ones stay
    // resident.
    mallopt(M_MMAP_THRESHOLD, 256 << 10);
    wxApp::SetInitializerFunction(wxCreateApp);
    const int nExit = wxEntry(argc, argv);
    CAppFolders::RemoveTempFolderOfThisRun();
    return nExit;
}
