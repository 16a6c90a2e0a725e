#include "shell/AreaCommands.h"

#include "shell/MainFrame.h"

// The rotator commands of the frame (none attached yet).
void AttachRotatorCommands(CMainFrame& /*frame*/)
{
}
