#pragma once
// The base of the program's dialogs: Escape closes every one of them, as the
// desktop's own dialogs do. A dialog with a Cancel button (or the button its
// escape id names) has it pressed; any other is closed as by the title bar's
// close box, so its close handling (a question, restoring a preview) runs.
// Neither Escape nor the close box presses the affirmative button ("OK",
// "Save"): without a Cancel button the dialog ends with wxID_CANCEL.
// A dialog that sets its escape id to wxID_NONE keeps Escape for itself.
//
// Escape reaches the dialog whichever control has the keyboard, and also
// when none has: the desktop gives the focus of a control that is disabled
// (as every window is while a dialog waits on work) to no one, and a key
// would then reach no control of the dialog. Such a key comes to the dialog
// as the same wxEVT_CHAR_HOOK a control's would, so a dialog's own Escape
// handling sees it too.
// UI thread only.
#include <wx/dialog.h>

class CMyDialog : public wxDialog {
public:
    CMyDialog(wxWindow* pParent, wxWindowID nId, const wxString& strTitle, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize, long nStyle = wxDEFAULT_DIALOG_STYLE);

    // Escape pressed while no control has the keyboard: handled as a
    // control's Escape is; false when the dialog left it unhandled.
    bool OnEscapeWithoutFocus();

private:
    void OnCharHook(wxKeyEvent& event);
};
