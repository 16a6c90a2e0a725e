/*
 * Implements the cancel path of a live-preview dialog. Every way of cancelling reaches
 * CancelPreview, which may ask the quit question, replays the registered restores under
 * m_bRestoring and ends the dialog.
 */
#include "core/gui/LivePreviewDlg.h"

#include <wx/button.h>
#include <wx/msgdlg.h>

namespace {

CLivePreviewDlg::FnQuitQuestion& QuitQuestion()
{
    // A function-local static, so one replacement serves every dialog in the process.
    static CLivePreviewDlg::FnQuitQuestion s_fn;
    return s_fn;
}

} // namespace

CLivePreviewDlg::CLivePreviewDlg(wxWindow* pParent, wxWindowID nId, const wxString& strTitle, const wxPoint& pos,
                                 const wxSize& size, long nStyle)
    : CMyDialog(pParent, nId, strTitle, pos, size, nStyle)
{
    // Escape presses a shown Cancel button, else closes as the close box does
    // (CMyDialog): both come to CancelPreview.
    Bind(wxEVT_BUTTON, &CLivePreviewDlg::OnCancelButton, this, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, &CLivePreviewDlg::OnClose, this);
}

wxWindow* CLivePreviewDlg::GetConfirmButton() const
{
    return m_pConfirm ? m_pConfirm : FindWindow(wxID_OK);
}

void CLivePreviewDlg::SetChanged()
{
    m_bChanged = true;
    // Enables nothing when no button was named and no child has the id wxID_OK.
    if (wxWindow* pConfirm = GetConfirmButton()) pConfirm->Enable();
}

void CLivePreviewDlg::Changed()
{
    // Without this guard, restores that move controls would mark the dialog changed and reapply
    // the preview in the middle of the restore.
    if (m_bRestoring) return;
    SetChanged();
    ApplyPreview();
}

void CLivePreviewDlg::SetQuitQuestion(FnQuitQuestion fn)
{
    QuitQuestion() = std::move(fn);
}

bool CLivePreviewDlg::AskQuit(wxWindow* pParent)
{
    if (QuitQuestion()) return QuitQuestion()(pParent);
    wxMessageDialog box(pParent, kQuitText, kQuitCaption, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
    return box.ShowModal() == wxID_YES;
}

bool CLivePreviewDlg::CancelPreview()
{
    if (m_bChanged && !AskQuit(this)) return false;
    if (m_bChanged || m_bRestoreWhenUnchanged) {
        m_bRestoring = true;
        // Values run first and actions second, so each action already sees the kept values back in
        // place.
        for (const auto& fn : m_afnRestoreValues)
            fn();
        for (const auto& fn : m_afnRestoreActions)
            fn();
        PreviewRestored();
        m_bRestoring = false;
    }
    SetReturnCode(wxID_CANCEL);
    EndDialog(wxID_CANCEL);
    return true;
}

void CLivePreviewDlg::OnCancelButton(wxCommandEvent& /*event*/)
{
    CancelPreview();
}

void CLivePreviewDlg::OnClose(wxCloseEvent& event)
{
    // Only a close that can be vetoed is vetoed when the user chose to stay.
    if (!CancelPreview() && event.CanVeto()) event.Veto();
}
