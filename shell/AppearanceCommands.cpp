#include "shell/AreaCommands.h"

#include "shell/MainFrame.h"

// The appearance and layout commands of the frame (none attached yet).
void AttachAppearanceCommands(CMainFrame& /*frame*/)
{
}
