#include "core/gui/MyDialog.h"

CMyDialog::CMyDialog(wxWindow* pParent, wxWindowID nId, const wxString& strTitle, const wxPoint& pos,
                     const wxSize& size, long nStyle)
    : wxDialog(pParent, nId, strTitle, pos, size, nStyle)
{
    // Escape and the close box cancel; without a Cancel button they never
    // press the affirmative one (wxWidgets' default would "Save").
    SetEscapeId(wxID_CANCEL);
    Bind(wxEVT_CHAR_HOOK, &CMyDialog::OnCharHook, this);
}

void CMyDialog::OnCharHook(wxKeyEvent& event)
{
    const int nEscapeId = GetEscapeId();
    if (event.GetKeyCode() != WXK_ESCAPE || event.HasAnyModifiers() || nEscapeId == wxID_NONE) {
        event.Skip();
        return;
    }
    if (EmulateButtonClickIfPresent(nEscapeId == wxID_ANY ? wxID_CANCEL : nEscapeId)) return;
    // No such button (wxWidgets would ignore the key): the close box's way.
    Close();
}
