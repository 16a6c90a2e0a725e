#include "shell/AreaCommands.h"

#include "shell/MainFrame.h"

// The DX-spot commands of the frame (none attached yet).
void AttachDXSpotsCommands(CMainFrame& /*frame*/)
{
}
