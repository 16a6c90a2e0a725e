#include "shell/ModalDialogs.h"

#include <wx/dialog.h>

#include <gtk/gtk.h>

#include <string>

#include "core/AppLog.h"

namespace {

// A dialog's title; the desktop's file dialog keeps its title in its GTK
// window only.
std::string TitleOf(wxDialog* pDialog)
{
    std::string strTitle = pDialog->GetTitle().utf8_str().data();
    GtkWidget* pWidget = pDialog->GetHandle();
    if (strTitle.empty() && pWidget && GTK_IS_WINDOW(pWidget))
        if (const char* psz = gtk_window_get_title(GTK_WINDOW(pWidget))) strTitle = psz;
    return strTitle;
}

} // namespace

CModalDialogs& CModalDialogs::Get()
{
    static CModalDialogs dialogs;
    return dialogs;
}

int CModalDialogs::Enter(wxDialog* pDialog)
{
    if (m_bRefuseNew) {
        AppLog("Not showing the dialog \"%s\": the program is ending", TitleOf(pDialog).c_str());
        return wxID_CANCEL;
    }
    // A file dialog passes here twice (its own ShowModal and the dialog's);
    // it counts once.
    if (m_apOpen.empty() || m_apOpen.back().pDialog != pDialog) m_apOpen.push_back({pDialog, false});
    return wxID_NONE;
}

void CModalDialogs::Exit(wxDialog* pDialog)
{
    for (auto it = m_apOpen.rbegin(); it != m_apOpen.rend(); ++it) {
        if (it->pDialog == pDialog) {
            m_apOpen.erase(std::next(it).base());
            return;
        }
    }
}

bool CModalDialogs::EndInnermost()
{
    if (m_apOpen.empty()) return false;
    SOpen& open = m_apOpen.back();
    if (open.bEnding) return true; // asked already; its loop is returning
    open.bEnding = true;
    wxDialog* pDialog = open.pDialog;
    GtkWidget* pWidget = pDialog->GetHandle();
    AppLog("Ending the dialog \"%s\"", TitleOf(pDialog).c_str());
    // The desktop's boxes run a GTK dialog of their own: a cancel answer ends
    // it (and the file and font dialogs' handlers end their modal loop).
    // The program's dialogs end their modal loop directly.
    if (pWidget && GTK_IS_DIALOG(pWidget))
        gtk_dialog_response(GTK_DIALOG(pWidget), GTK_RESPONSE_CANCEL);
    else if (pDialog->IsModal())
        pDialog->EndModal(wxID_CANCEL);
    return true;
}

bool CModalDialogs::CloseMenus()
{
    // Each menu on the screen is the only child of a pop-up window.
    GList* pList = gtk_window_list_toplevels();
    bool bClosed = false;
    for (GList* p = pList; p; p = p->next) {
        GtkWindow* pWindow = GTK_WINDOW(p->data);
        if (gtk_window_get_window_type(pWindow) != GTK_WINDOW_POPUP || !gtk_widget_get_mapped(GTK_WIDGET(pWindow)))
            continue;
        GtkWidget* pChild = gtk_bin_get_child(GTK_BIN(pWindow));
        if (pChild && GTK_IS_MENU(pChild)) {
            AppLog("Closing an open menu");
            gtk_menu_shell_cancel(GTK_MENU_SHELL(pChild));
            bClosed = true;
        }
    }
    g_list_free(pList);
    return bClosed;
}
