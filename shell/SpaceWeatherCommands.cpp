#include "shell/AreaCommands.h"

#include "shell/MainFrame.h"

// The space-weather and download commands of the frame (none attached yet).
void AttachSpaceWeatherCommands(CMainFrame& /*frame*/)
{
}
