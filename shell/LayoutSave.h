#pragma once
// The frame's saves (the layout, the settings store), made so that a failed
// save is never silent: the change stays waiting and is tried again, the
// user is told once, in a notice that does not stop the program, which file
// could not be written and why, and at close a save that still fails asks
// whether to try again or to quit without saving.
#include <functional>
#include <string>

#include <wx/string.h>

class COptions;
class wxWindow;

class CSaveGuard {
public:
    // Asked at close while the save fails; true means "try again".
    using AskRetry = std::function<bool(const wxString& strText)>;
    // One save; false with the file and the system's reason.
    using SaveFn = std::function<bool(std::string* pstrError)>;

    // strWhat names what is saved in the user's texts ("layout",
    // "settings").
    CSaveGuard(wxWindow* pParent, std::string strWhat);

    // Saves now. A failure after a success shows one notice; strLogName
    // names the save in the log ("Layout 3").
    bool Save(const SaveFn& fnSave, const std::string& strLogName);
    // The same for a save made elsewhere (by a worker), from its result.
    bool Report(bool bOk, const std::string& strError, const std::string& strLogName);
    bool HasFailed() const { return m_bFailed; }
    // The file and the system's reason of the last failure.
    const std::string& GetError() const { return m_strError; }

    // At close: saves, and while that fails asks whether to try again. True
    // when it is on disk; otherwise "<log name> not saved" is logged.
    bool SaveAtClose(const SaveFn& fnSave, const std::string& strLogName);
    // Replaces the question (tests answer it themselves).
    void SetAskRetry(AskRetry fnAsk) { m_fnAsk = std::move(fnAsk); }
    // Whether what waits for the save is the user's: a save that fails while
    // it says no (only values the program keeps for itself wait) is logged,
    // neither told nor asked about, and a later failure with a change of the
    // user's is told as the first. Without one, every change is the user's.
    void SetUserChangesWait(std::function<bool()> fnUserChanges) { m_fnUserChanges = std::move(fnUserChanges); }
    // From now on SaveAtClose asks nothing: a save that fails is logged and
    // given up (a close from a signal at log-out, which nobody can answer).
    void SetUnattended() { m_bUnattended = true; }

private:
    bool UserChangesWait() const { return !m_fnUserChanges || m_fnUserChanges(); }

    wxWindow* m_pParent;
    std::string m_strWhat;
    AskRetry m_fnAsk;
    std::function<bool()> m_fnUserChanges;
    bool m_bUnattended = false;
    bool m_bFailed = false;
    bool m_bHeldLogged = false; // a failure with no change of the user's waiting was logged
    std::string m_strError;
};

// The save of layout m_nLayout (the caption keeps its "*" while it fails).
class CLayoutSaveGuard : public CSaveGuard {
public:
    explicit CLayoutSaveGuard(wxWindow* pParent) : CSaveGuard(pParent, "layout") {}
    bool Save(COptions& options);
    bool SaveAtClose(COptions& options);
};

// A notice that does not stop the program: a small window over pParent
// with the text and a "Close" button. Returns the window (it destroys itself
// when closed).
wxWindow* ShowNotice(wxWindow* pParent, const wxString& strTitle, const wxString& strText);
