#include "core/gui/MyDialog.h"

#include <gtk/gtk.h>

namespace {

// The window's accelerators are tried when no control has the focus, and
// after the control with the focus and its parents (the dialog's handlers
// among them) have left the key alone: then it is not handled again.
gboolean OnEscapeAccelerator(GtkAccelGroup*, GObject* pWindow, guint, GdkModifierType, gpointer pData)
{
    if (gtk_window_get_focus(GTK_WINDOW(pWindow))) return FALSE;
    return static_cast<CMyDialog*>(pData)->OnEscapeWithoutFocus() ? TRUE : FALSE;
}

} // namespace

CMyDialog::CMyDialog(wxWindow* pParent, wxWindowID nId, const wxString& strTitle, const wxPoint& pos,
                     const wxSize& size, long nStyle)
    : wxDialog(pParent, nId, strTitle, pos, size, nStyle)
{
    // Escape and the close box cancel; without a Cancel button they never
    // press the affirmative one (wxWidgets' default would "Save").
    SetEscapeId(wxID_CANCEL);
    Bind(wxEVT_CHAR_HOOK, &CMyDialog::OnCharHook, this);
    // A key reaches the dialog's handlers only through the control with the
    // focus; without one, Escape comes through the window's accelerator. The
    // window holds the group and drops it when it is destroyed, with the
    // dialog.
    GtkAccelGroup* pGroup = gtk_accel_group_new();
    gtk_accel_group_connect(pGroup, GDK_KEY_Escape, static_cast<GdkModifierType>(0), static_cast<GtkAccelFlags>(0),
                            g_cclosure_new(G_CALLBACK(OnEscapeAccelerator), this, nullptr));
    gtk_window_add_accel_group(GTK_WINDOW(GetHandle()), pGroup);
    g_object_unref(pGroup);
}

bool CMyDialog::OnEscapeWithoutFocus()
{
    if (!IsShown() || !IsEnabled()) return false;
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = WXK_ESCAPE;
    event.SetEventObject(this);
    event.SetId(GetId());
    return HandleWindowEvent(event);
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
