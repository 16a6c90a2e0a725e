#include "shell/AreaCommands.h"

#include "shell/MainFrame.h"

// The station commands of the frame (none attached yet).
void AttachStationCommands(CMainFrame& /*frame*/)
{
}
