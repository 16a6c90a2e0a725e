#pragma once
// The appearance and layout commands of the frame (shell/AppearanceCommands.cpp):
// layouts 347..352 with Reset (427) and the titles dialog (434), the logo
// dialog (433), the appearance dialog (334) and the sunrise and sunset
// table (33046).
#include <functional>

class CMainFrame;

// Switches to layout n (0 "Default", 1..5): a change still waiting for the
// deferred save is saved first, then the layout's files are loaded and the
// map, the ribbon sliders, the view and the station tiles follow.
void SelectLayout(CMainFrame& frame, int nLayout);

// The question before a reset ("Really reset this layout?"); true resets.
// Tests replace it; an empty function restores the dialog.
void SetLayoutResetQuestion(std::function<bool()> fnAsk);

// Runs a dialog the commands open modally; tests replace it to drive the
// dialog themselves (return its result). An empty function restores
// ShowModal.
class wxDialog;
void SetCommandDialogRunner(std::function<int(wxDialog&)> fnRun);
