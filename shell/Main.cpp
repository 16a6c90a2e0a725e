// Terravane's entry point.
#include <wx/app.h>

#include "shell/TerravaneApp.h"

int main(int argc, char** argv)
{
    return wxEntry(argc, argv);
}
