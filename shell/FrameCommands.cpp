#include "shell/AreaCommands.h"

#include "shell/MainFrame.h"

// The frame commands of the frame (none attached yet).
void AttachFrameCommands(CMainFrame& /*frame*/)
{
}
