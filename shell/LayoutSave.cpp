/*
 * Runs a save function and decides what the user hears when it fails. Save passes the result to
 * Report, which shows one notice per run of failures, and only while UserChangesWait says the
 * user's changes are waiting. A failure with none of the user's changes waiting is only logged,
 * once. SaveAtClose instead loops, asking through m_fnAsk whether to try again, and gives up when
 * unattended, when there is no asker, or when none of the user's changes are at stake.
 * CLayoutSaveGuard binds both to COptions::SaveDeferred with a "Layout N" log name.
 */
#include "shell/LayoutSave.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "core/AppLog.h"
#include "core/gui/MyDialog.h"
#include "core/Options.h"

CSaveGuard::CSaveGuard(wxWindow* pParent, std::string strWhat) : m_pParent(pParent), m_strWhat(std::move(strWhat))
{
    // Default asker: Yes is "Try Again", so true means retry.
    m_fnAsk = [this](const wxString& strText) {
        wxMessageDialog box(m_pParent, strText, "Terravane", wxYES_NO | wxICON_WARNING);
        box.SetYesNoLabels("&Try Again", "&Quit Without Saving");
        return box.ShowModal() == wxID_YES;
    };
}

bool CSaveGuard::Save(const SaveFn& fnSave, const std::string& strLogName)
{
    std::string strError;
    const bool bOk = fnSave(&strError);
    return Report(bOk, strError, strLogName);
}

bool CSaveGuard::Report(bool bOk, const std::string& strError, const std::string& strLogName)
{
    if (bOk) {
        // Logged only after a failure the user was told about, since m_bFailed is set only in the
        // user-change branch below.
        if (m_bFailed) AppLog("%s saved again", strLogName.c_str());
        m_bFailed = m_bHeldLogged = false;
        m_strError.clear();
        return true;
    }
    if (!UserChangesWait()) {
        if (!m_bHeldLogged)
            AppLog("%s not saved yet: %s; only values the program keeps for itself wait", strLogName.c_str(),
                   strError.c_str());
        m_bHeldLogged = true;
        return false;
    }
    // Example: fail, fail, succeed gives one notice, keeps the second failure's error text, then
    // logs one "saved again" line.
    const bool bFirst = !m_bFailed;
    m_bFailed = true;
    m_strError = strError;
    if (bFirst)
        ShowNotice(m_pParent, "Terravane",
                   wxString::FromUTF8("The " + m_strWhat + " could not be saved. " + strError +
                                      ".\n\nThe change is kept and saving is tried again."));
    return false;
}

bool CSaveGuard::SaveAtClose(const SaveFn& fnSave, const std::string& strLogName)
{
    for (;;) {
        std::string strError;
        if (fnSave(&strError)) {
            m_bFailed = false;
            m_strError.clear();
            return true;
        }
        // With no change of the user's waiting, nothing is lost: nothing to
        // ask, and no failure to keep.
        const bool bUserChanges = UserChangesWait();
        if (bUserChanges) {
            m_bFailed = true;
            m_strError = strError;
        }
        const wxString strText = wxString::FromUTF8("The " + m_strWhat + " could not be saved. " + strError +
                                                    ".\n\nTry again, or quit without saving the changes?");
        // Any of these ends the loop with false; otherwise the user chose to retry and fnSave runs
        // again.
        if (m_bUnattended || !m_fnAsk || !bUserChanges || !m_fnAsk(strText)) {
            AppLog("%s not saved: %s", strLogName.c_str(), strError.c_str());
            return false;
        }
    }
}

namespace {
std::string LayoutLogName(const COptions& options)
{
    // For example, m_nLayout 3 gives "Layout 3".
    return "Layout " + std::to_string(options.m_nLayout);
}
} // namespace

bool CLayoutSaveGuard::Save(COptions& options)
{
    return CSaveGuard::Save([&](std::string* pstrError) { return options.SaveDeferred(pstrError); },
                            LayoutLogName(options));
}

bool CLayoutSaveGuard::SaveAtClose(COptions& options)
{
    return CSaveGuard::SaveAtClose([&](std::string* pstrError) { return options.SaveDeferred(pstrError); },
                                   LayoutLogName(options));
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
        // Escape acts as the Close button, whose handler destroys the dialog.
        SetEscapeId(wxID_CLOSE);
        pClose->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Destroy(); });
        // Modeless and destroyed on close, so no owner has to free it.
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Destroy(); });
    }
};

} // namespace

wxWindow* ShowNotice(wxWindow* pParent, const wxString& strTitle, const wxString& strText)
{
    auto* pDialog = new CNoticeDialog(pParent, strTitle, strText);
    if (pParent) pDialog->CentreOnParent();
    // Show returns at once; the caller gets the window but the dialog ends itself.
    pDialog->Show();
    AppLog("Notice: %s", strText.utf8_str().data());
    return pDialog;
}
