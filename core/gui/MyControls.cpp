/*
 * Gives a handful of wxWidgets controls the program's own behaviour, and saves and restores a
 * window's rectangle. The controls are a static text that paints itself in colours chosen by
 * GetStaticColours, and a combo box that keeps an int per item in the untyped client-data pointer.
 * There is also a text field that sends typing, deleting, cutting and pasting through a
 * CMaskedText copy of its value, a button that loads a PNG icon scaled to the screen's dpi, and
 * file dialogs that record the chosen path. The masked field reloads m_text from GetWindowText
 * before each edit and writes the result back through ShowText, so the two stay in step. Window
 * positions pass through ToSettingsRect, so the stored rectangle and the monitor list use the same
 * right and bottom convention before RestoredWindowRect judges them.
 */
#include "core/gui/MyControls.h"

#include <wx/clipbrd.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/image.h>
#include <wx/settings.h>

#include <algorithm>
#include <filesystem>

#include "core/AppFolders.h"
#include "core/SettingsStore.h"
#include "core/gui/MyListCtrl.h"

// ---------------------------------------------------------------------------
// CMyStatic

CMyStatic::CMyStatic(wxWindow* pParent, wxWindowID nId, const std::string& strLabel, const wxPoint& pos,
                     const wxSize& size, long nStyle)
    : wxControl(pParent, nId, pos, size, nStyle | wxBORDER_NONE),
      m_crBackground(RefFromColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE))),
      m_crText(RefFromColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT)))
{
    // With a paint background style, no separate erase runs before OnPaint. OnPaint fills the
    // rectangle itself only while m_bErase is set.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // This is a qualified call to the base SetLabel, so the override's compare, InvalidateBestSize
    // and Refresh are skipped. SetInitialSize then sizes the control from this label.
    wxControl::SetLabel(wxString::FromUTF8(strLabel));
    // SetInitialSize fills any -1 part of size from DoGetBestSize, which is the label's measured
    // extent.
    SetInitialSize(size);
    Bind(wxEVT_PAINT, &CMyStatic::OnPaint, this);
}

void CMyStatic::SetColours(COLORREF crBackground, COLORREF crText)
{
    m_crBackground = crBackground;
    m_crText = crText;
    Refresh();
}

void CMyStatic::SetDisabledColours(COLORREF crBackground, COLORREF crText)
{
    m_crDisabledBackground = crBackground;
    m_crDisabledText = crText;
    Refresh();
}

void CMyStatic::SetErase(bool bErase)
{
    m_bErase = bErase;
    Refresh();
}

void CMyStatic::SetLabel(const wxString& strLabel)
{
    // An unchanged label returns here, so repeated updates with the same text cause no relayout
    // and no repaint.
    if (strLabel == GetLabel()) return;
    wxControl::SetLabel(strLabel);
    // The cached best size depends on the label's extent. Without invalidating it, a sizer would
    // keep the old text's size.
    InvalidateBestSize();
    Refresh();
}

SStaticColours CMyStatic::GetDrawColours() const
{
    // IsThisEnabled reports only this control's own state. A control inside a disabled parent
    // therefore still paints in its enabled colours.
    return GetStaticColours(IsThisEnabled(), m_crBackground, m_crText, m_crDisabledBackground, m_crDisabledText);
}

wxSize CMyStatic::DoGetBestSize() const
{
    // A client DC is needed to measure with the control's font. wxClientDC takes a non-const
    // window, hence the const_cast; measuring changes nothing.
    wxClientDC dc(const_cast<CMyStatic*>(this));
    dc.SetFont(GetFont());
    wxCoord w = 0, h = 0;
    dc.GetMultiLineTextExtent(GetLabelText(), &w, &h);
    // The size is at least 1 pixel wide and one character high. For example, an empty label
    // measures 0 x 0 and becomes 1 x the font's char height, so it still keeps a line in a sizer.
    return wxSize(std::max(w, 1), std::max(h, dc.GetCharHeight()));
}

void CMyStatic::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    const SStaticColours colours = GetDrawColours();
    const wxRect rect(GetClientSize());
    if (m_bErase) {
        dc.SetBrush(wxBrush(ColourFromRef(colours.crBack)));
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.DrawRectangle(rect);
    }
    dc.SetFont(GetFont());
    dc.SetTextForeground(ColourFromRef(colours.crText));
    // A transparent background mode keeps the text from painting its own box over the filled
    // rectangle, or over what lies beneath when erasing is off.
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const long nStyle = GetWindowStyleFlag();
    // Right wins over centre and centre over left. For example, a style with both wxALIGN_RIGHT
    // and wxALIGN_CENTRE_HORIZONTAL draws right-aligned.
    const int nAlign = (nStyle & wxALIGN_RIGHT)               ? wxALIGN_RIGHT
                       : (nStyle & wxALIGN_CENTRE_HORIZONTAL) ? wxALIGN_CENTRE_HORIZONTAL
                                                              : wxALIGN_LEFT;
    // DrawLabel splits the text at newlines and aligns each line inside rect, always from the top.
    // GetLabelText drops the '&' mnemonic markers.
    dc.DrawLabel(GetLabelText(), rect, nAlign | wxALIGN_TOP);
}

// ---------------------------------------------------------------------------
// CMyComboBox

CMyComboBox::CMyComboBox(wxWindow* pParent, wxWindowID nId, const wxPoint& pos, const wxSize& size, long nStyle)
    : wxComboBox(pParent, nId, wxEmptyString, pos, size, 0, nullptr, nStyle)
{
}

int CMyComboBox::AddString(const std::string& str, int nData)
{
    // The int travels through intptr_t into the client-data pointer, so negative values survive:
    // -1 is stored as a pointer and comes back as -1 in GetItemData. Append returns the item's
    // position, which in a wxCB_SORT box is its sorted place.
    return Append(wxString::FromUTF8(str), reinterpret_cast<void*>(static_cast<std::intptr_t>(nData)));
}

void CMyComboBox::AddStrings(const CStringArray& astr)
{
    // Freeze and Thaw batch the appends so the box is not redrawn once per item.
    Freeze();
    for (std::size_t i = 0; i < astr.size(); ++i)
        AddString(astr[i], static_cast<int>(i));
    Thaw();
    Refresh();
}

int CMyComboBox::GetItemData(int nItem) const
{
    // An out-of-range index, or a box whose items carry no untyped client data, gives 0. That
    // result cannot be told apart from items stored with data 0.
    if (nItem < 0 || nItem >= static_cast<int>(GetCount()) || !HasClientUntypedData()) return 0;
    return static_cast<int>(reinterpret_cast<std::intptr_t>(GetClientData(nItem)));
}

void CMyComboBox::SetItemData(int nItem, int nData)
{
    if (nItem >= 0 && nItem < static_cast<int>(GetCount()))
        SetClientData(nItem, reinterpret_cast<void*>(static_cast<std::intptr_t>(nData)));
}

int CMyComboBox::GetSelectedItemData(int nDefault) const
{
    const int n = GetSelection();
    // GetSelection gives wxNOT_FOUND (-1) when no item is selected; only then is nDefault
    // returned.
    return n == wxNOT_FOUND ? nDefault : GetItemData(n);
}

bool CMyComboBox::SelectByItemData(int nValue)
{
    // The scan is linear from the top, so when several items share a value, the first one is
    // selected.
    for (int i = 0; i < static_cast<int>(GetCount()); ++i) {
        if (GetItemData(i) == nValue) {
            if (GetSelection() != i) SetSelection(i);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// CMyMFCMaskedEdit

CMyMFCMaskedEdit::CMyMFCMaskedEdit(wxWindow* pParent, wxWindowID nId, const wxPoint& pos, const wxSize& size,
                                   long nStyle)
    : wxTextCtrl(pParent, nId, wxEmptyString, pos, size, nStyle)
{
    // Keys, focus loss, paste and cut are all intercepted. This way every change to the text goes
    // through the mask rules rather than the native control's own editing.
    Bind(wxEVT_CHAR, &CMyMFCMaskedEdit::OnChar, this);
    Bind(wxEVT_KILL_FOCUS, &CMyMFCMaskedEdit::OnKillFocus, this);
    Bind(wxEVT_TEXT_PASTE, &CMyMFCMaskedEdit::OnPaste, this);
    Bind(wxEVT_TEXT_CUT, &CMyMFCMaskedEdit::OnCut, this);
}

void CMyMFCMaskedEdit::EnableMask(const std::string& strMask, const std::string& strTemplate, char chBlank)
{
    m_text.EnableMask(strMask, strTemplate, chBlank);
    // The field shows m_text's text at once, with its template and blanks, and the caret is put at
    // the start.
    ShowText(0);
}

void CMyMFCMaskedEdit::DisableMask()
{
    m_text.DisableMask();
}

void CMyMFCMaskedEdit::SetWindowText(const std::string& strText)
{
    // The field then shows whatever m_text holds after SetText, which is read back from m_text
    // rather than taken from strText directly.
    m_text.SetText(strText);
    ShowText(0);
}

void CMyMFCMaskedEdit::ShowText(int nCaret)
{
    const wxString str = wxString::FromUTF8(m_text.GetText());
    // Setting the value only when it differs avoids a wxEVT_TEXT event and a caret reset when the
    // text is unchanged.
    if (GetValue() != str) SetValue(str);
    // The caret is clamped to the text. For example, caret 12 in a 10-character field becomes 10,
    // and a negative one becomes 0.
    SetInsertionPoint(std::clamp<long>(nCaret, 0, GetLastPosition()));
}

void CMyMFCMaskedEdit::GetSelectionRange(int& nStart, int& nEnd) const
{
    long nFrom = 0, nTo = 0;
    GetSelection(&nFrom, &nTo);
    // Ordering the ends gives start <= end. With no selection both equal the insertion point, so
    // the caret is the start.
    nStart = static_cast<int>(std::min(nFrom, nTo));
    nEnd = static_cast<int>(std::max(nFrom, nTo));
}

bool CMyMFCMaskedEdit::TypeChar(char ch)
{
    // The masked text follows what the field shows (a caller may have set
    // the value directly).
    m_text.SetText(GetWindowText());
    int nStart = 0, nEnd = 0;
    GetSelectionRange(nStart, nEnd);
    if (ch == '.') {
        // The caret goes to the point first, so the digits typed so far
        // stay the integer places.
        const int nPoint = CMaskedText::FindPointFrom(m_text.GetText(), nStart);
        if (nPoint >= 0) {
            nStart = nEnd = nPoint;
            // The native caret also moves and the field scrolls to it. The caret therefore sits at
            // the point even if m_text then refuses the character and ShowText is never called.
            SetInsertionPoint(nPoint);
            ShowPosition(nPoint);
        }
    }
    int nCaret = nStart;
    // m_text decides whether the character fits an input place and sets nCaret to the place after
    // it. A refusal leaves the field untouched and returns false, which OnChar turns into a bell.
    if (!m_text.TypeChar(ch, nStart, nEnd, nCaret)) return false;
    ShowText(nCaret);
    return true;
}

void CMyMFCMaskedEdit::OnChar(wxKeyEvent& event)
{
    // Ctrl and Alt combinations, such as clipboard shortcuts and mnemonics, keep the default
    // handling. So does every key while there is no mask.
    if (!m_text.IsMasked() || event.ControlDown() || event.AltDown()) {
        event.Skip();
        return;
    }
    const int nKey = event.GetKeyCode();
    int nStart = 0, nEnd = 0;
    GetSelectionRange(nStart, nEnd);
    int nCaret = nStart;
    // Backspace and Delete are handled here and never skipped, so the native control never removes
    // a fixed character itself. m_text is reloaded first, in case the value was set directly.
    if (nKey == WXK_BACK || nKey == WXK_DELETE) {
        m_text.SetText(GetWindowText());
        if (nKey == WXK_BACK)
            m_text.Backspace(nStart, nEnd, nCaret);
        else
            m_text.Delete(nStart, nEnd, nCaret);
        ShowText(nCaret);
        return;
    }
    // GetUnicodeKey gives WXK_NONE for keys without a character, such as arrows. Values below a
    // space are control characters such as tab and enter.
    const wxChar ch = event.GetUnicodeKey();
    if (ch == WXK_NONE || ch < ' ') {
        event.Skip(); // navigation, tab, enter
        return;
    }
    // Only ASCII can enter the mask. Any other character, or one that m_text refuses, rings the
    // bell. The event is not skipped, so the native control never inserts the character.
    if (ch >= 0x7F || !TypeChar(static_cast<char>(ch))) wxBell();
}

void CMyMFCMaskedEdit::OnKillFocus(wxFocusEvent& event)
{
    // The event is skipped first, so the default focus handling runs whether or not the field is
    // masked.
    event.Skip();
    if (!m_text.IsMasked()) return;
    // For example, " _5.___" becomes " _5.000": the blank before the first digit stays, and every
    // blank after it turns into "0".
    const std::string str = CMaskedText::FillBlanksAfterFirstDigit(GetWindowText(), m_text.GetBlank());
    // Comparing first avoids a rewrite, and a text event, when there was nothing to fill.
    if (str != GetWindowText()) {
        m_text.SetText(str);
        ShowText(0);
    }
}

void CMyMFCMaskedEdit::OnPaste(wxClipboardTextEvent& event)
{
    if (!m_text.IsMasked()) {
        event.Skip();
        return;
    }
    wxString str;
    // A clipboard that cannot be opened, or that holds no text, leaves str empty, so nothing is
    // typed.
    if (wxTheClipboard->Open()) {
        wxTextDataObject data;
        if (wxTheClipboard->GetData(data)) str = data.GetText();
        wxTheClipboard->Close();
    }
    // Each ASCII character is typed in turn, as from the keyboard, starting where the previous one
    // left the caret. Refused characters are skipped without a bell, and non-ASCII ones are
    // dropped. Because the event is not skipped, the native paste never happens.
    for (wxUniChar ch : str)
        if (ch.IsAscii()) TypeChar(static_cast<char>(ch.GetValue()));
}

void CMyMFCMaskedEdit::OnCut(wxClipboardTextEvent& event)
{
    if (!m_text.IsMasked()) {
        event.Skip();
        return;
    }
    // Copy puts the selection on the clipboard before the masked delete removes it. The native cut
    // is suppressed because the event is not skipped.
    Copy();
    int nStart = 0, nEnd = 0, nCaret = 0;
    GetSelectionRange(nStart, nEnd);
    m_text.SetText(GetWindowText());
    m_text.Delete(nStart, nEnd, nCaret);
    ShowText(nCaret);
}

// ---------------------------------------------------------------------------
// CMyMFCButton

wxBitmap LoadIconImage(const std::string& strIcon, int nWidth, int nHeight)
{
    // An empty name or a non-positive size returns an invalid bitmap without touching the disk.
    if (strIcon.empty() || nWidth <= 0 || nHeight <= 0) return wxBitmap();
    namespace fs = std::filesystem;
    // The error_code overloads make a missing or unreadable path yield false instead of throwing.
    std::error_code ec;
    fs::path path = strIcon;
    // Only an absolute path to an existing file is used as given. Anything else, including a
    // relative path, is looked up in the icon set.
    if (!path.is_absolute() || !fs::is_regular_file(path, ec)) {
        // The icon set has 16 and 32 pixel pictures: the smallest that is
        // large enough, else the largest.
        const int nSize = std::max(nWidth, nHeight) <= 16 ? 16 : 32;
        // For example, "actions/document-open" at 16 becomes <program
        // folder>/Icons/16x16/actions/document-open.png.
        path = CAppFolders::GetProgramFolder() / "Icons" / (std::to_string(nSize) + "x" + std::to_string(nSize)) /
               (strIcon + ".png");
    }
    wxImage image;
    // Only PNG is read. The existence check repeats here because the path may have been replaced
    // by the icon-set one.
    if (!fs::is_regular_file(path, ec) || !image.LoadFile(wxString::FromUTF8(path.string()), wxBITMAP_TYPE_PNG))
        return wxBitmap();
    // Rescaling happens only when the loaded picture's size differs from the request.
    if (image.GetWidth() != nWidth || image.GetHeight() != nHeight)
        image.Rescale(nWidth, nHeight, wxIMAGE_QUALITY_HIGH);
    return wxBitmap(image);
}

CMyMFCButton::CMyMFCButton(wxWindow* pParent, wxWindowID nId, const std::string& strLabel, const wxPoint& pos,
                           const wxSize& size, long nStyle)
    : wxButton(pParent, nId, wxString::FromUTF8(strLabel), pos, size, nStyle)
{
}

bool CMyMFCButton::SetIconImage(const std::string& strIcon, int nWidth, int nHeight)
{
    // The cache key is the unscaled request, so a dpi change alone, with the same arguments, does
    // not reload the icon.
    if (strIcon == m_strIcon && wxSize(nWidth, nHeight) == m_sizeIcon) return true;
    m_strIcon = strIcon;
    m_sizeIcon = wxSize(nWidth, nHeight);
    const int nDpi = GetDPI().x;
    // A dpi of 0 counts as 96. For example, at 144 dpi the scale is 1.5, so 16 x 16 gives
    // 16*1.5+0.5 = 24.5, truncated to 24. At 120 dpi the scale is 1.25, giving 20.5, so 20.
    const double dScale = nDpi > 0 ? nDpi / 96.0 : 1.0;
    const int nScaledWidth = static_cast<int>(nWidth * dScale + 0.5);
    const int nScaledHeight = static_cast<int>(nHeight * dScale + 0.5);
    // The counter counts load attempts, failed ones included.
    ++m_nIconLoads;
    const wxBitmap bitmap = LoadIconImage(strIcon, nScaledWidth, nScaledHeight);
    if (!bitmap.IsOk()) return false;
    // The width is recorded only after a successful load, so GetIconWidth keeps the last shown
    // icon's width.
    m_nIconWidth = nScaledWidth;
    SetBitmap(bitmap);
    // Giving the same bitmap for hover and disabled means wxWidgets shows it as is, instead of a
    // picture it would derive.
    SetBitmapCurrent(bitmap);
    SetBitmapDisabled(bitmap);
    Refresh();
    // Update paints the new picture now rather than at the next idle paint.
    Update();
    return true;
}

// ---------------------------------------------------------------------------
// File dialogs

CMyFileDialog::CMyFileDialog(wxWindow* pParent, const std::string& strTitle, const std::string& strFile,
                             const std::string& strWildcard, long nStyle)
    : wxFileDialog(pParent, wxString::FromUTF8(strTitle),
                   wxString::FromUTF8(std::filesystem::path(strFile).parent_path().string()),
                   wxString::FromUTF8(std::filesystem::path(strFile).filename().string()),
                   wxString::FromUTF8(strWildcard), nStyle)
{
}

int CMyFileDialog::ShowModal()
{
    const int n = wxFileDialog::ShowModal();
    // Only wxID_OK stores a path, so a cancel keeps whatever m_strPath held.
    if (n == wxID_OK) m_strPath = GetPath().utf8_string();
    return n;
}

// ---------------------------------------------------------------------------
// Dialog positions

CSettingsRect ToSettingsRect(const wxRect& rect)
{
    // Right and bottom are x+width and y+height. For example, wxRect(10,20,100,50) becomes
    // {10,20,110,70}.
    return CSettingsRect{rect.x, rect.y, rect.x + rect.width, rect.y + rect.height};
}

bool RestoreWindowPosition(wxWindow* pWnd, const std::string& strClassName, const std::vector<wxRect>* parMonitors,
                           CMySettingsStore* pStore)
{
    if (!pWnd) return false;
    // A null store means the program's shared settings store.
    CMySettingsStore& store = pStore ? *pStore : CMySettingsStore::Get();
    CSettingsRect stored;
    // With nothing stored under the name, the window is left untouched and false is returned.
    if (!store.Read(WindowPositionName(strClassName), stored)) return false;
    std::vector<CSettingsRect> arMonitors;
    // A supplied monitor list replaces the displays that are attached now.
    if (parMonitors) {
        for (const wxRect& r : *parMonitors)
            arMonitors.push_back(ToSettingsRect(r));
    } else {
        for (unsigned i = 0; i < wxDisplay::GetCount(); ++i)
            arMonitors.push_back(ToSettingsRect(wxDisplay(i).GetGeometry()));
    }
    const wxSize size = pWnd->GetSize();
    const auto rect = RestoredWindowRect(stored, arMonitors, size.x, size.y);
    // An empty result means RestoredWindowRect rejected the stored rectangle against these
    // monitors.
    if (!rect) return false;
    // Right and bottom go back to a width and height. For example, {10,20,110,70} becomes a 100 x
    // 50 window at (10,20).
    pWnd->SetSize(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    pWnd->Raise();
    return true;
}

void SaveWindowPosition(const wxWindow* pWnd, const std::string& strClassName, CMySettingsStore* pStore)
{
    if (!pWnd) return;
    CMySettingsStore& store = pStore ? *pStore : CMySettingsStore::Get();
    // WindowPositionName builds the same key that RestoreWindowPosition reads.
    store.Write(WindowPositionName(strClassName), ToSettingsRect(pWnd->GetRect()));
}
