#pragma once
// A settings dialog that previews live: every change goes at once into the
// state the program draws from (options, appearance record, station list),
// so the map behind the dialog is the preview, and Cancel puts back the state
// the dialog found when it was built.
//
// A dialog derived from it:
//  - registers what Cancel restores while it is built (KeepOnCancel takes a
//    copy of a value now and assigns it back; OnCancelRestore adds an action);
//  - calls Changed() after a control changed the live state: the dialog counts
//    as changed, its confirm button ("OK", "💾  Save": the button with id
//    wxID_OK unless SetConfirmButton names another) is enabled, and
//    ApplyPreview() shows the state;
//  - may override ApplyPreview() and PreviewRestored() (redraw after Cancel).
//
// Cancel (the Cancel button, Escape and the close box all come here): when
// something was changed the user is asked "If you quit, all changes will be
// lost.\n\nReally quit?" (caption "Quit", Yes and No, No the default); on No
// the dialog stays open. Otherwise the kept state is put back (values first,
// then the actions, each in the order registered), PreviewRestored() runs,
// and the dialog ends with wxID_CANCEL. Unchanged, the dialog ends at once
// and restores nothing, unless SetRestoreWhenUnchanged(true).
//
// OK is the derived dialog's own (wxDialog's default ends with wxID_OK and
// keeps the live state). UI thread only.
#include "core/gui/MyDialog.h"

#include <functional>
#include <memory>
#include <vector>

class CLivePreviewDlg : public CMyDialog {
public:
    CLivePreviewDlg(wxWindow* pParent, wxWindowID nId, const wxString& strTitle, const wxPoint& pos = wxDefaultPosition,
                    const wxSize& size = wxDefaultSize, long nStyle = wxDEFAULT_DIALOG_STYLE);

    // Keeps a copy of value as it is now; Cancel assigns the copy back.
    // value must outlive the dialog.
    template <class T>
    void KeepOnCancel(T& value)
    {
        auto pCopy = std::make_shared<T>(value);
        m_afnRestoreValues.push_back([&value, pCopy] { value = *pCopy; });
    }
    // An action that puts something back on Cancel, run after the values.
    void OnCancelRestore(std::function<void()> fnRestore) { m_afnRestoreActions.push_back(std::move(fnRestore)); }

    // A control changed the live state: marks the dialog changed, enables the
    // confirm button and calls ApplyPreview(). Ignored while Cancel restores.
    void Changed();
    bool IsChanged() const { return m_bChanged; }
    // Marks the dialog changed without applying (the confirm button is enabled).
    void SetChanged();

    // The button the first change enables (nullptr: the child with id wxID_OK).
    void SetConfirmButton(wxWindow* pButton) { m_pConfirm = pButton; }
    wxWindow* GetConfirmButton() const;
    // Cancel restores the kept state also when nothing was changed.
    void SetRestoreWhenUnchanged(bool bRestore) { m_bRestoreWhenUnchanged = bRestore; }
    bool IsRestoring() const { return m_bRestoring; }

    // What Cancel does, as the Cancel button does it; true when the dialog
    // ended (false: the user chose to stay).
    bool CancelPreview();

    // The quit question. The answer comes from a message box unless a
    // replacement was set (tests answer it themselves); nullptr puts the
    // message box back. True means quit.
    using FnQuitQuestion = std::function<bool(wxWindow* pParent)>;
    static void SetQuitQuestion(FnQuitQuestion fn);
    static bool AskQuit(wxWindow* pParent);
    static constexpr const char* kQuitText = "If you quit, all changes will be lost.\n\nReally quit?";
    static constexpr const char* kQuitCaption = "Quit";

protected:
    // Shows the live state (post to the view, mark the map for a redraw).
    virtual void ApplyPreview() {}
    // After Cancel has put the kept state back.
    virtual void PreviewRestored() {}

private:
    void OnCancelButton(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);

    std::vector<std::function<void()>> m_afnRestoreValues;
    std::vector<std::function<void()>> m_afnRestoreActions;
    wxWindow* m_pConfirm = nullptr;
    bool m_bChanged = false;
    bool m_bRestoreWhenUnchanged = false;
    bool m_bRestoring = false;
};
