#include "shell/LayoutSave.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "core/AppLog.h"
#include "core/gui/MyDialog.h"
#include "core/Options.h"

CLayoutSaveGuard::CLayoutSaveGuard(wxWindow* pParent) : m_pParent(pParent)
{
    m_fnAsk = [this](const wxString& strText) {
        wxMessageDialog box(m_pParent, strText, "Terravane", wxYES_NO | wxICON_WARNING);
        box.SetYesNoLabels("&Try Again", "&Quit Without Saving");
        return box.ShowModal() == wxID_YES;
    };
}

bool CLayoutSaveGuard::Save(COptions& options)
{
    std::string strError;
    if (options.SaveDeferred(&strError)) {
        if (m_bFailed) AppLog("Layout %d saved again", options.m_nLayout);
        m_bFailed = false;
        m_strError.clear();
        return true;
    }
    const bool bFirst = !m_bFailed;
    m_bFailed = true;
    m_strError = strError;
    if (bFirst)
        ShowNotice(m_pParent, "Terravane",
                   wxString::FromUTF8("The layout could not be saved. " + strError +
                                      ".\n\nThe change is kept and saving is tried again."));
    return false;
}

bool CLayoutSaveGuard::SaveAtClose(COptions& options)
{
    for (;;) {
        std::string strError;
        if (options.SaveDeferred(&strError)) {
            m_bFailed = false;
            m_strError.clear();
            return true;
        }
        m_bFailed = true;
        m_strError = strError;
        const wxString strText = wxString::FromUTF8("The layout could not be saved. " + strError +
                                                    ".\n\nTry again, or quit without saving the changes?");
        if (!m_fnAsk || !m_fnAsk(strText)) {
            AppLog("Layout %d not saved: %s", options.m_nLayout, strError.c_str());
            return false;
        }
    }
}

namespace {

class CNoticeDialog : public CMyDialog {
public:
    CNoticeDialog(wxWindow* pParent, const wxString& strTitle, const wxString& strText)
        : CMyDialog(pParent, wxID_ANY, strTitle, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE)
    {
        auto* pSizer = new wxBoxSizer(wxVERTICAL);
        auto* pText = new wxStaticText(this, wxID_ANY, strText);
        pText->Wrap(FromDIP(480));
        pSizer->Add(pText, 1, wxALL | wxEXPAND, FromDIP(12));
        auto* pClose = new wxButton(this, wxID_CLOSE, "&Close");
        pSizer->Add(pClose, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(12));
        SetSizerAndFit(pSizer);
        SetEscapeId(wxID_CLOSE);
        pClose->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Destroy(); });
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Destroy(); });
    }
};

} // namespace

wxWindow* ShowNotice(wxWindow* pParent, const wxString& strTitle, const wxString& strText)
{
    auto* pDialog = new CNoticeDialog(pParent, strTitle, strText);
    if (pParent) pDialog->CentreOnParent();
    pDialog->Show();
    AppLog("Notice: %s", strText.utf8_str().data());
    return pDialog;
}
