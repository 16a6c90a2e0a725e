// Terravane's entry point.
#include <wx/app.h>

#include "platform/gfx/PassiveWait.h"
#include "shell/TerravaneApp.h"

wxAppConsole* wxCreateApp(); // made by the application object's module

int main(int argc, char** argv)
{
    wxApp::SetInitializerFunction(wxCreateApp);
    return wxEntry(argc, argv);
}
