#pragma once
// The frame's save of the layout, made so that a failed save is never
// silent: the change stays waiting (the caption keeps its "*") and is tried
// again, the user is told once, in a notice that does not stop the program,
// which file could not be written and why, and at close a save that still
// fails asks whether to try again or to quit without saving.
#include <functional>
#include <string>

#include <wx/string.h>

class COptions;
class wxWindow;

class CLayoutSaveGuard {
public:
    // Asked at close while the save fails; true means "try again".
    using AskRetry = std::function<bool(const wxString& strText)>;

    explicit CLayoutSaveGuard(wxWindow* pParent);

    // Saves layout m_nLayout now. A failure after a success shows one notice.
    bool Save(COptions& options);
    bool HasFailed() const { return m_bFailed; }
    // The file and the system's reason of the last failure.
    const std::string& GetError() const { return m_strError; }

    // At close: saves, and while that fails asks whether to try again. True
    // when the layout is on disk; otherwise "not saved" is logged.
    bool SaveAtClose(COptions& options);
    // Replaces the question (tests answer it themselves).
    void SetAskRetry(AskRetry fnAsk) { m_fnAsk = std::move(fnAsk); }

private:
    wxWindow* m_pParent;
    AskRetry m_fnAsk;
    bool m_bFailed = false;
    std::string m_strError;
};

// A notice that does not stop the program: a small window over pParent
// with the text and a "Close" button. Returns the window (it destroys itself
// when closed).
wxWindow* ShowNotice(wxWindow* pParent, const wxString& strTitle, const wxString& strText);
