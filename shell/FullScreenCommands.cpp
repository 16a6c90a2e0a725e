#include "shell/AreaCommands.h"

#include "shell/MainFrame.h"

// The full screen commands of the frame (none attached yet).
void AttachFullScreenCommands(CMainFrame& /*frame*/)
{
}
