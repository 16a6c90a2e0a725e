#pragma once
// The program's own versions of a few dialog controls, and putting a dialog
// back where the user left it. The report lists are in core/gui/MyListCtrl.h.
// The rules that need no window (colours, mask text, monitor checks) are in
// core/ControlRules.h and core/MaskedText.h. UI thread only; texts are UTF-8.
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/control.h>
#include <wx/filedlg.h>
#include <wx/textctrl.h>

#include <string>
#include <vector>

#include "core/ControlRules.h"
#include "core/MaskedText.h"
#include "core/MyString.h"

class CMySettingsStore;

// A static text that paints itself in its own colours. Defaults: the system
// button-face background and button-text colour, no disabled colours (0 =
// unset), erasing on. While disabled it uses the disabled colours when either
// is set, else the background and a text colour blended towards it (see
// GetStaticColours). Without erasing, only the text is drawn. The style's
// wxALIGN_LEFT / wxALIGN_CENTRE_HORIZONTAL / wxALIGN_RIGHT aligns the lines.
class CMyStatic : public wxControl {
public:
    CMyStatic(wxWindow* pParent, wxWindowID nId, const std::string& strLabel, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize, long nStyle = wxALIGN_LEFT);

    void SetColours(COLORREF crBackground, COLORREF crText);
    void SetDisabledColours(COLORREF crBackground, COLORREF crText);
    void SetErase(bool bErase);
    void SetLabel(const wxString& strLabel) override;

    COLORREF GetBackgroundRef() const { return m_crBackground; }
    COLORREF GetTextRef() const { return m_crText; }
    // The colours it paints with now (enabled or disabled).
    SStaticColours GetDrawColours() const;

protected:
    wxSize DoGetBestSize() const override;
    bool AcceptsFocus() const override { return false; }

private:
    void OnPaint(wxPaintEvent& event);

    COLORREF m_crBackground;
    COLORREF m_crText;
    COLORREF m_crDisabledBackground = 0;
    COLORREF m_crDisabledText = 0;
    bool m_bErase = true;
};

// A combo box whose items carry an int (the item data). Use wxCB_READONLY
// for a drop-down list and wxCB_SORT to show the items sorted.
class CMyComboBox : public wxComboBox {
public:
    CMyComboBox(wxWindow* pParent, wxWindowID nId = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long nStyle = wxCB_READONLY);

    // Selects the first item whose data is nValue and returns true; false
    // (the selection stays as it was) when no item has it. Sends no event.
    bool SelectByItemData(int nValue);
    // Adds every string in array order, each with its array index as item
    // data, without redrawing in between; a sorted box shows them sorted and
    // the data still gives each one's array index.
    void AddStrings(const CStringArray& astr);
    // Adds one string with its data; returns its position.
    int AddString(const std::string& str, int nData);

    int GetItemData(int nItem) const;
    void SetItemData(int nItem, int nData);
    // The data of the selected item, or nDefault when none is selected.
    int GetSelectedItemData(int nDefault = -1) const;
};

// A text field with a mask and a template for fixed-point numbers such as
// " __.________" (see core/MaskedText.h for the mask characters). Typing
// fills the input places, never moves the fixed ones, and "." jumps to the
// point; leaving the field turns every blank after the first digit into "0".
// Without a mask it is a plain text field. GetWindowText returns the whole
// text, fixed characters included; the usual wxEVT_TEXT events are sent.
class CMyMFCMaskedEdit : public wxTextCtrl {
public:
    CMyMFCMaskedEdit(wxWindow* pParent, wxWindowID nId = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                     const wxSize& size = wxDefaultSize, long nStyle = 0);

    void EnableMask(const std::string& strMask, const std::string& strTemplate, char chBlank = '_');
    void DisableMask();
    void SetWindowText(const std::string& strText);
    std::string GetWindowText() const { return GetValue().utf8_string(); }

    // What a typed character does (as the key handler does it): true when
    // it was taken.
    bool TypeChar(char ch);

private:
    void OnChar(wxKeyEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    void OnPaste(wxClipboardTextEvent& event);
    void OnCut(wxClipboardTextEvent& event);
    void ShowText(int nCaret);
    void GetSelectionRange(int& nStart, int& nEnd) const;

    CMaskedText m_text;
};

// A push button with an icon that follows the screen's resolution.
class CMyMFCButton : public wxButton {
public:
    CMyMFCButton(wxWindow* pParent, wxWindowID nId, const std::string& strLabel, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize, long nStyle = 0);

    // Shows an icon nWidth x nHeight pixels at 96 dpi, scaled by the screen's
    // horizontal dots per inch / 96, as the normal, hot and disabled picture.
    // strIcon is an icon of the program's icon set ("actions/document-open")
    // or the path of a PNG file. The same icon and size again does nothing.
    // False when the icon cannot be loaded (the button keeps its picture).
    bool SetIconImage(const std::string& strIcon, int nWidth, int nHeight);

    int GetIconWidth() const { return m_nIconWidth; }
    int GetIconLoadCount() const { return m_nIconLoads; }

private:
    std::string m_strIcon;
    wxSize m_sizeIcon;
    int m_nIconWidth = 0;
    int m_nIconLoads = 0;
};

// The icon strIcon (an icon-set name or a PNG path) at nWidth x nHeight
// pixels; an invalid bitmap when it cannot be loaded.
wxBitmap LoadIconImage(const std::string& strIcon, int nWidth, int nHeight);

// File dialogs that keep the chosen path: after ShowModal returns wxID_OK
// the full path is in m_strPath (UTF-8); any other result leaves it alone.
// strFile is the initial file (its folder becomes the initial folder).
class CMyFileDialog : public wxFileDialog {
public:
    CMyFileDialog(wxWindow* pParent, const std::string& strTitle, const std::string& strFile,
                  const std::string& strWildcard, long nStyle);
    int ShowModal() override;
    std::string m_strPath;
};

class CMyFileDialogOpen : public CMyFileDialog {
public:
    CMyFileDialogOpen(wxWindow* pParent, const std::string& strTitle, const std::string& strFile,
                      const std::string& strWildcard, long nStyle = wxFD_OPEN | wxFD_FILE_MUST_EXIST)
        : CMyFileDialog(pParent, strTitle, strFile, strWildcard, nStyle)
    {
    }
};

class CMyFileDialogSave : public CMyFileDialog {
public:
    CMyFileDialogSave(wxWindow* pParent, const std::string& strTitle, const std::string& strFile,
                      const std::string& strWildcard, long nStyle = wxFD_SAVE | wxFD_OVERWRITE_PROMPT)
        : CMyFileDialog(pParent, strTitle, strFile, strWildcard, nStyle)
    {
    }
};

// Puts a dialog back where the user last closed it with OK: the rectangle
// stored under "<class name>::Posn", used only when it lies on the monitors
// (see RestoredWindowRect), never smaller than the dialog is now, and raised
// to the top. Call it once the dialog exists. parMonitors defaults to the
// displays as they are now, pStore to the program's settings store. Returns
// true when the dialog was moved.
bool RestoreWindowPosition(wxWindow* pWnd, const std::string& strClassName,
                           const std::vector<wxRect>* parMonitors = nullptr, CMySettingsStore* pStore = nullptr);
// Stores the dialog's rectangle for RestoreWindowPosition.
void SaveWindowPosition(const wxWindow* pWnd, const std::string& strClassName, CMySettingsStore* pStore = nullptr);

// A wxRect (inclusive right and bottom) as a rectangle with exclusive ones.
CSettingsRect ToSettingsRect(const wxRect& rect);
