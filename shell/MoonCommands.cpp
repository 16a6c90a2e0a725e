#include "shell/AreaCommands.h"

#include "shell/MainFrame.h"

// The Moon, logo and locator commands of the frame (none attached yet).
void AttachMoonCommands(CMainFrame& /*frame*/)
{
}
