#include "shell/AreaCommands.h"

#include "shell/MainFrame.h"
#include "shell/RibbonTable.h"
#include "shell/Screenshot.h"
#include "shell/TerravaneView.h"

// The frame commands of the frame.
void AttachFrameCommands(CMainFrame& frame)
{
    CCommandTable& commands = frame.GetCommands();
    // Screenshot (Ctrl+T): the view's client area.
    commands.Attach(ID_SCREENSHOT, [&frame] {
        CTerravaneView* pView = frame.GetView();
        if (!pView)
            return;
        CScreenshot screenshot;
        screenshot.Take(pView, "Terravane", wxRect(pView->GetClientSize()));
    }, [&frame] { return frame.GetView() != nullptr; });
}
