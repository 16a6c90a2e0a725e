#pragma once
// The modal dialogs open at a time, innermost last: every ShowModal is seen,
// the desktop's own message, file, colour and font boxes as well as the
// program's dialogs. A close from outside (SIGTERM at log-out) ends each of
// them, innermost first, before the frame goes: a dialog on the stack of its
// own modal loop must never be destroyed with its parent. A pop-up menu is
// such a loop too, and is closed first. From then on no new modal dialog is
// shown (a command that was already on its way, the code after an ended
// dialog): nobody is there to answer, and its parent is going.
#include <wx/modalhook.h>

#include <vector>

class wxDialog;

class CModalDialogs : public wxModalDialogHook {
public:
    static CModalDialogs& Get();

    // The innermost modal dialog, or null when none is open.
    wxDialog* Innermost() const { return m_apOpen.empty() ? nullptr : m_apOpen.back().pDialog; }
    // Asks the innermost dialog to end as if cancelled (once; its loop then
    // returns to the code that showed it). False when none is open.
    bool EndInnermost();
    // Closes the pop-up menus on the screen (a menu shown by PopupMenu runs
    // a loop of its own too); false when none is open.
    static bool CloseMenus();
    // From now on ShowModal shows nothing and returns wxID_CANCEL at once
    // (logged).
    void RefuseNewDialogs(bool bRefuse = true) { m_bRefuseNew = bRefuse; }

protected:
    int Enter(wxDialog* pDialog) override;
    void Exit(wxDialog* pDialog) override;

private:
    struct SOpen {
        wxDialog* pDialog;
        bool bEnding;
    };
    std::vector<SOpen> m_apOpen;
    bool m_bRefuseNew = false;
};
