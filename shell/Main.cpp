// Terravane's entry point.
#include <wx/app.h>

#include <cstdlib>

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
    wxApp::SetInitializerFunction(wxCreateApp);
    return wxEntry(argc, argv);
}
