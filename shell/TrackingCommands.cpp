#include "shell/AreaCommands.h"

#include "shell/MainFrame.h"

// The tracking-server and SNTP commands of the frame (none attached yet).
void AttachTrackingCommands(CMainFrame& /*frame*/)
{
}
