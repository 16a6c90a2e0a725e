#include "shell/AreaCommands.h"

#include "shell/MainFrame.h"

// The satellite commands of the frame (none attached yet).
void AttachSatelliteCommands(CMainFrame& /*frame*/)
{
}
