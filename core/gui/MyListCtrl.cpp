/*
 * Runs a virtual report list whose rows live in m_rows, which holds the texts, data and check
 * states, and not in the control. The control is only told the row count, and it fetches each
 * cell's text and colours through OnGetItemText and OnGetItemColumnAttr. Each method that adds or
 * removes rows edits m_rows and then calls ShowCount. Selection and focus, which the control keeps
 * by index, are cleared and set again around deletes and sorts so they follow their rows.
 * SetRedraw nests through m_nNoRedraw, and while that count is nonzero the edits skip their own
 * refresh. Cell colours come from the virtual OnGetCellTextColor and OnGetCellBkColor: the base
 * class gives the list's colours, and CFlickerFreeListCtrl derives bands and a highlight row from
 * SListCellStyle. A paint hook redraws the cells whose colours differ from their row's first cell.
 */
#include "core/gui/MyListCtrl.h"

#include <wx/dcclient.h>
#include <wx/msgdlg.h>
#include <wx/renderer.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include <algorithm>
#include <numeric>

#include "core/gui/ShellExecute.h"

namespace {

// Room the list leaves around a cell's text, and around a header's text
// (which also shows the sort mark).
constexpr int kCellMargin = 12;
// This margin widens a column beyond its header text, both for a default width in InsertColumn and
// as the floor in GetFittingColumnWidth.
constexpr int kHeaderMargin = 24;
// Room of a check box in the first column, beside its own size.
constexpr int kCheckBoxMargin = 10;
// Where the list starts a cell's text, from the cell's left edge.
constexpr int kCellTextLeft = 2;
// How many of the longest texts of a column are measured exactly.
constexpr std::size_t kMeasuredTexts = 16;

} // namespace

wxColour ColourFromRef(COLORREF cr)
{
    // Only red, green and blue are carried over; the wxColour is opaque.
    return wxColour(static_cast<unsigned char>(GetRValue(cr)), static_cast<unsigned char>(GetGValue(cr)),
                    static_cast<unsigned char>(GetBValue(cr)));
}

COLORREF RefFromColour(const wxColour& colour)
{
    // An invalid colour maps to 0.
    return colour.IsOk() ? MakeColorRef(colour.Red(), colour.Green(), colour.Blue()) : 0;
}

// ---------------------------------------------------------------------------
// CMyMFCListCtrl

CMyMFCListCtrl::CMyMFCListCtrl(wxWindow* pParent, wxWindowID nId, const wxPoint& pos, const wxSize& size, long nStyle)
    : wxListCtrl(pParent, nId, pos, size,
                 (nStyle & ~(wxLC_ICON | wxLC_SMALL_ICON | wxLC_LIST)) | wxLC_REPORT | wxLC_VIRTUAL)
{
    // Header clicks sort the list. Checks toggled in the control are copied into m_rows, which is
    // what the virtual list reads back when painting and exporting.
    Bind(wxEVT_LIST_COL_CLICK, &CMyMFCListCtrl::OnColumnClick, this);
    Bind(wxEVT_LIST_ITEM_CHECKED, &CMyMFCListCtrl::OnItemChecked, this);
    Bind(wxEVT_LIST_ITEM_UNCHECKED, &CMyMFCListCtrl::OnItemChecked, this);
    // The toolkit's list paints each row in one pair of colours (its first
    // cell's): cells of their own colours are painted again over its paint.
    for (wxWindow* pChild : GetChildren())
        if (static_cast<void*>(pChild) == static_cast<void*>(m_mainWin)) m_pRowsWindow = pChild;
    // The rows child is found by comparing each child's address with m_mainWin. When none matches,
    // m_pRowsWindow stays null and no cell is painted again.
    if (m_pRowsWindow) m_pRowsWindow->Bind(wxEVT_PAINT, &CMyMFCListCtrl::OnRowsPaint, this);
}

void CMyMFCListCtrl::OnRowsPaint(wxPaintEvent& event)
{
    // The first call sends the same paint event to the rows window's own handlers with the flag
    // set. That reaches this handler again, which skips it so the list's own painting runs. Once
    // that returns, the differing cells are painted on top.
    if (m_bInRowsPaint) {
        event.Skip(); // on to the list's own painting
        return;
    }
    m_bInRowsPaint = true;
    m_pRowsWindow->ProcessWindowEventLocally(event);
    m_bInRowsPaint = false;
    wxPaintDC dc(m_pRowsWindow);
    PaintOwnCells(dc);
}

void CMyMFCListCtrl::PaintOwnCells(wxDC& dc)
{
    const int nColumns = GetColumnCount();
    const int nTop = static_cast<int>(GetTopItem());
    // Two rows beyond a page cover partly visible rows, capped at the row count. For example, top
    // 10, 20 per page and 100 rows gives rows 10 to 31.
    const int nEnd = std::min(m_rows.GetCount(), nTop + GetCountPerPage() + 2);
    // With fewer than two columns every cell is a first cell, which the list has already painted
    // in its own colours.
    if (nTop < 0 || nColumns < 2) return;
    // The sub-item rectangles are taken as relative to the list, and subtracting the rows window's
    // position moves them into that window's own coordinates.
    const wxPoint ptOrigin = m_pRowsWindow->GetPosition();
    dc.SetFont(m_pRowsWindow->GetFont());
    for (int r = nTop; r < nEnd; ++r) {
        // A selected row keeps the selection's colours throughout.
        if (GetItemState(r, wxLIST_STATE_SELECTED) & wxLIST_STATE_SELECTED) continue;
        // Column 0's colours are the ones the list used for the whole row.
        const COLORREF crRowText = OnGetCellTextColor(r, 0), crRowBack = OnGetCellBkColor(r, 0);
        for (int c = 0; c < nColumns; ++c) {
            const COLORREF crText = OnGetCellTextColor(r, c), crBack = OnGetCellBkColor(r, c);
            // A cell whose colours equal its row's is left as the list painted it.
            if (crText == crRowText && crBack == crRowBack) continue;
            wxRect rc;
            if (!GetSubItemRect(r, c, rc)) continue;
            rc.Offset(-ptOrigin.x, -ptOrigin.y);
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(ColourFromRef(crBack)));
            dc.DrawRectangle(rc);
            const wxString strText = OnGetItemText(r, c);
            if (strText.empty()) continue;
            // Where the list puts a cell's text: at its left, clear of the
            // next cell, centred on the row.
            wxDCClipper clip(dc, rc.x, rc.y, std::max(0, rc.width - 8), rc.height);
            const wxSize size = dc.GetTextExtent(strText);
            dc.SetTextForeground(ColourFromRef(crText));
            // The text is centred vertically. For example, y 40, height 20 and text height 15 give
            // 40+10-8 = 42.
            dc.DrawText(strText, rc.x + kCellTextLeft, rc.y + rc.height / 2 - (size.y + 1) / 2);
        }
    }
}

long CMyMFCListCtrl::InsertColumn(long nCol, const std::string& strHeading, EListAlign eAlign, int nWidth)
{
    // Anything other than Right or Centre is left-aligned.
    const wxListColumnFormat nFormat = eAlign == EListAlign::Right    ? wxLIST_FORMAT_RIGHT
                                       : eAlign == EListAlign::Centre ? wxLIST_FORMAT_CENTRE
                                                                      : wxLIST_FORMAT_LEFT;
    const long n = wxListCtrl::InsertColumn(nCol, wxString::FromUTF8(strHeading), nFormat, wxLIST_AUTOSIZE_USEHEADER);
    // A negative nWidth means the header text's width plus kHeaderMargin. For example, a 60-pixel
    // heading gives 84.
    if (n >= 0 && nWidth >= 0)
        SetColumnWidth(n, nWidth);
    else if (n >= 0)
        SetColumnWidth(n, GetTextExtent(wxString::FromUTF8(strHeading)).x + kHeaderMargin);
    return n;
}

int CMyMFCListCtrl::GetFittingColumnWidth(int nCol) const
{
    wxListItem item;
    item.SetMask(wxLIST_MASK_TEXT);
    // A column that does not exist gives 0.
    if (!GetColumn(nCol, item)) return 0;
    int nWidth = GetTextExtent(item.GetText()).x + kHeaderMargin;

    // A column's widest text is among its longest ones: estimate every text
    // from the widths of its characters, then measure the widest few exactly.
    wxClientDC dc(const_cast<CMyMFCListCtrl*>(this));
    dc.SetFont(GetFont());
    // The widths of ASCII characters are measured once per call. Control characters below 32 count
    // as 0.
    int anCharWidth[128];
    for (int c = 0; c < 128; ++c)
        anCharWidth[c] = c < 32 ? 0 : dc.GetTextExtent(wxString(static_cast<wchar_t>(c))).x;
    const int nWideChar = anCharWidth[static_cast<int>('W')];
    std::vector<std::pair<int, int>> aEstimates; // (estimate, row)
    aEstimates.reserve(m_rows.GetCount());
    for (int r = 0; r < m_rows.GetCount(); ++r) {
        int nEstimate = 0;
        // This walks the UTF-8 bytes. An ASCII byte adds its width. A lead byte (not 10xxxxxx)
        // adds the width of 'W', and continuation bytes add nothing, so each non-ASCII character
        // counts once, as a 'W'. For example, "Zürich" adds Z, r, i, c, h and one W for ü.
        for (unsigned char c : m_rows.GetItemText(r, nCol)) {
            if (c < 128)
                nEstimate += anCharWidth[c];
            else if ((c & 0xC0) != 0x80)
                nEstimate += nWideChar; // a character beyond ASCII: measured exactly if it matters
        }
        aEstimates.emplace_back(nEstimate, r);
    }
    const std::size_t nTop = std::min(kMeasuredTexts, aEstimates.size());
    // Only the largest estimates are ordered, in descending order. With 16 rows or fewer, every
    // row is measured exactly. An empty list gives a text width of 0.
    std::partial_sort(aEstimates.begin(), aEstimates.begin() + static_cast<std::ptrdiff_t>(nTop), aEstimates.end(),
                      [](const auto& a, const auto& b) { return a.first > b.first; });
    int nText = 0;
    for (std::size_t i = 0; i < nTop; ++i)
        nText = std::max(nText, dc.GetTextExtent(wxString::FromUTF8(m_rows.GetItemText(aEstimates[i].second, nCol))).x);
    int nCell = nText + kCellMargin;
    // The check box's room is added only to the first column, and only when the list shows boxes.
    if (nCol == 0 && HasCheckBoxes())
        nCell += wxRendererNative::Get().GetCheckBoxSize(const_cast<CMyMFCListCtrl*>(this)).x + kCheckBoxMargin;
    // A column is never narrower than its header text plus margin.
    return std::max(nWidth, nCell);
}

void CMyMFCListCtrl::AutoSizeColumns()
{
    // Without a native window yet, nothing is measured or sized.
    if (!GetHandle()) return;
    // SetRedraw nests, so a caller that already suspended redrawing stays suspended after this
    // returns.
    SetRedraw(false);
    const int nColumns = GetColumnCount();
    for (int c = 0; c < nColumns; ++c)
        SetColumnWidth(c, GetFittingColumnWidth(c) + (c + 1 < nColumns ? 10 : 0));
    SetRedraw(true);
}

void CMyMFCListCtrl::ShowCount()
{
    // A virtual list needs only the count; it fetches each text through OnGetItemText as it
    // paints.
    SetItemCount(m_rows.GetCount());
    // While redrawing is suspended, the refresh is left to the final SetRedraw(true).
    if (m_nNoRedraw == 0) Refresh();
}

void CMyMFCListCtrl::RowsChanged()
{
    // The list keeps selections by index: drop those beyond the new count.
    for (int nItem : GetSelectedItems())
        if (nItem >= m_rows.GetCount()) SetItemState(nItem, 0, wxLIST_STATE_SELECTED);
    ShowCount();
}

int CMyMFCListCtrl::InsertItem(int nItem, const std::string& strText, std::intptr_t nData)
{
    const int n = m_rows.InsertItem(nItem, strText, nData);
    ShowCount();
    return n;
}

int CMyMFCListCtrl::AddRow(std::vector<std::string> astrCells, std::intptr_t nData, bool bChecked)
{
    const int n = m_rows.AddRow(std::move(astrCells), nData, bChecked);
    ShowCount();
    return n;
}

bool CMyMFCListCtrl::DeleteItem(int nItem)
{
    if (!m_rows.IsValid(nItem)) return false;
    // Selections below the deleted row move up with their rows.
    std::vector<int> anSelected = GetSelectedItems();
    for (int n : anSelected)
        SetItemState(n, 0, wxLIST_STATE_SELECTED);
    m_rows.DeleteItem(nItem);
    ShowCount();
    for (int n : anSelected)
        if (n != nItem) SetItemState(n > nItem ? n - 1 : n, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    return true;
}

bool CMyMFCListCtrl::DeleteAllItems()
{
    // Clearing first leaves no selection on an index beyond the new, empty count.
    for (int n : GetSelectedItems())
        SetItemState(n, 0, wxLIST_STATE_SELECTED);
    m_rows.DeleteAllItems();
    ShowCount();
    return true;
}

bool CMyMFCListCtrl::SetItemText(int nItem, int nSubItem, const std::string& strText)
{
    if (!m_rows.SetItemText(nItem, nSubItem, strText)) return false;
    // Only the changed row is repainted.
    if (m_nNoRedraw == 0) RefreshItem(nItem);
    return true;
}

bool CMyMFCListCtrl::SetItemData(int nItem, std::intptr_t nData)
{
    // Item data is not shown, so nothing is repainted.
    return m_rows.SetItemData(nItem, nData);
}

bool CMyMFCListCtrl::SetCheck(int nItem, bool bChecked)
{
    if (!m_rows.SetCheck(nItem, bChecked)) return false;
    if (m_nNoRedraw == 0) RefreshItem(nItem);
    return true;
}

void CMyMFCListCtrl::SetRedraw(bool bRedraw)
{
    if (!bRedraw) {
        // Only the first false freezes; nested ones just count. For example, false, false, true,
        // true freezes once, then thaws and refreshes once, at the last true.
        if (m_nNoRedraw++ == 0) Freeze();
        return;
    }
    // An unmatched true is ignored, so the count never drops below 0.
    if (m_nNoRedraw == 0) return;
    if (--m_nNoRedraw == 0) {
        Thaw();
        Refresh();
    }
}

void CMyMFCListCtrl::OnItemChecked(wxListEvent& event)
{
    // The control has already toggled the box. Copying the state into m_rows keeps the store the
    // source that repaints and export read.
    m_rows.SetCheck(static_cast<int>(event.GetIndex()), event.GetEventType() == wxEVT_LIST_ITEM_CHECKED);
    event.Skip();
}

int CMyMFCListCtrl::GetFirstSelected() const
{
    // Gives -1 when no row is selected.
    return static_cast<int>(GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
}

std::vector<int> CMyMFCListCtrl::GetSelectedItems() const
{
    std::vector<int> an;
    // Starting from -1 gives the first selected row, and each step gives the next one after n. The
    // indices therefore come in ascending order.
    for (long n = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); n >= 0;
         n = GetNextItem(n, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        an.push_back(static_cast<int>(n));
    return an;
}

void CMyMFCListCtrl::SelectItem(int nItem, bool bSelect, bool bOnly)
{
    // With bOnly, every other selected row is cleared, even when nItem itself is not a valid row.
    if (bOnly)
        for (int n : GetSelectedItems())
            if (n != nItem) SetItemState(n, 0, wxLIST_STATE_SELECTED);
    if (m_rows.IsValid(nItem)) SetItemState(nItem, bSelect ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
}

void CMyMFCListCtrl::Sort(int nColumn, bool bAscending)
{
    wxBusyCursor wait;
    m_nSortColumn = nColumn;
    m_bSortAscending = bAscending;
    // The header's sort mark is set before the rows are reordered.
    ShowSortIndicator(nColumn, bAscending);

    // Selection and focus are saved by their old indices and cleared, so the states can be put
    // back on the rows' new positions.
    const std::vector<int> anSelected = GetSelectedItems();
    const long nFocused = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    for (int n : anSelected)
        SetItemState(n, 0, wxLIST_STATE_SELECTED);
    // Inverting the permutation that m_rows.Sort returns gives each old index's new position. For
    // example, a result of {2,0,1} (new row 0 was old row 2) inverts to {1,2,0}, so old row 0 is
    // now row 1.
    const std::vector<int> anNewOfOld = InvertPermutation(m_rows.Sort(
        [this, nColumn](const SListRow& a, const SListRow& b) { return OnCompareItems(a, b, nColumn); }, bAscending));
    for (int n : anSelected)
        SetItemState(anNewOfOld[n], wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    // Focus is restored only if some row had it and that index is within the permutation.
    if (nFocused >= 0 && nFocused < static_cast<long>(anNewOfOld.size()))
        SetItemState(anNewOfOld[nFocused], wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    // Subclasses that keep row indices update them here; CFlickerFreeListCtrl moves its highlight
    // row.
    OnRowsReordered(anNewOfOld);
    if (m_nNoRedraw == 0) Refresh();
}

void CMyMFCListCtrl::OnColumnClick(wxListEvent& event)
{
    const int nColumn = event.GetColumn();
    // A negative column, meaning a click outside any header, does not sort.
    if (nColumn >= 0) Sort(nColumn, GetUpdatedAscendingSortIndicator(nColumn));
    event.Skip();
}

std::vector<int> CMyMFCListCtrl::GetDisplayOrder() const
{
    const int nColumns = GetColumnCount();
    std::vector<int> an(nColumns);
    std::iota(an.begin(), an.end(), 0);
#ifdef wxHAS_LISTCTRL_COLUMN_ORDER
    const wxArrayInt order = GetColumnsOrder();
    // The display order is used only when it covers every column. Otherwise the model order 0 to
    // n-1 stays.
    if (static_cast<int>(order.size()) == nColumns) std::copy(order.begin(), order.end(), an.begin());
#endif
    return an;
}

std::vector<SListTextColumn> CMyMFCListCtrl::GetTextColumns() const
{
    std::vector<SListTextColumn> aColumns;
    for (int nCol : GetDisplayOrder()) {
        wxListItem item;
        item.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_FORMAT);
        GetColumn(nCol, item);
        const EListAlign eAlign = item.GetAlign() == wxLIST_FORMAT_RIGHT    ? EListAlign::Right
                                  : item.GetAlign() == wxLIST_FORMAT_CENTRE ? EListAlign::Centre
                                                                            : EListAlign::Left;
        // Entries follow display order, while nCol keeps the model index that the row texts are
        // read by.
        aColumns.push_back({item.GetText().utf8_string(), eAlign, nCol});
    }
    return aColumns;
}

CStringArray CMyMFCListCtrl::GetTextLines() const
{
    wxBusyCursor wait;
    return FormatListTextLines(GetTextColumns(), m_rows, HasCheckBoxes());
}

bool CMyMFCListCtrl::ExportToFile(const std::string& strPath)
{
    std::string strError;
    // On failure the error is shown and false is returned. On success the file is opened with the
    // desktop's handler, and its result is returned.
    if (!WriteListTextFile(strPath, GetTextLines(), &strError)) {
        ShowExportError(strError);
        return false;
    }
    return OpenExportedFile(strPath);
}

bool CMyMFCListCtrl::OpenExportedFile(const std::string& strPath)
{
    return ShellExecuteWithErrorBox(wxGetTopLevelParent(this), strPath);
}

void CMyMFCListCtrl::ShowExportError(const std::string& strText)
{
    wxMessageBox(wxString::FromUTF8(strText), "Export", wxOK | wxICON_ERROR, wxGetTopLevelParent(this));
}

COLORREF CMyMFCListCtrl::GetListTextColor() const
{
    const wxColour colour = GetForegroundColour();
    // An unset foreground colour falls back to the system's list text colour.
    return RefFromColour(colour.IsOk() ? colour : wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT));
}

COLORREF CMyMFCListCtrl::GetListBkColor() const
{
    const wxColour colour = GetBackgroundColour();
    return RefFromColour(colour.IsOk() ? colour : wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
}

// In the base class every cell has the list's colours; overrides may choose by row and column.
COLORREF CMyMFCListCtrl::OnGetCellTextColor(int, int) const
{
    return GetListTextColor();
}

COLORREF CMyMFCListCtrl::OnGetCellBkColor(int, int) const
{
    return GetListBkColor();
}

wxString CMyMFCListCtrl::OnGetItemText(long nItem, long nColumn) const
{
    return wxString::FromUTF8(m_rows.GetItemText(static_cast<int>(nItem), static_cast<int>(nColumn)));
}

wxItemAttr* CMyMFCListCtrl::OnGetItemColumnAttr(long nItem, long nColumn) const
{
    // One attribute object is refilled on every call. The returned pointer lives as long as the
    // control, but its colours change with the next call.
    m_attr.SetTextColour(ColourFromRef(OnGetCellTextColor(static_cast<int>(nItem), static_cast<int>(nColumn))));
    m_attr.SetBackgroundColour(ColourFromRef(OnGetCellBkColor(static_cast<int>(nItem), static_cast<int>(nColumn))));
    return &m_attr;
}

// ---------------------------------------------------------------------------
// CFlickerFreeListCtrl

SListCellStyle CFlickerFreeListCtrl::GetCellStyle() const
{
    // This bundles the band row count, the highlight row and its colours for ListCellTextColour
    // and ListCellBackColour.
    return SListCellStyle{m_nBandRows, m_nHighlightRow, m_crHighlightBack, m_crHighlightText};
}

COLORREF CFlickerFreeListCtrl::OnGetCellTextColor(int nRow, int) const
{
    // The column is ignored; the colour depends only on the row.
    return ListCellTextColour(nRow, GetCellStyle(), GetListTextColor());
}

COLORREF CFlickerFreeListCtrl::OnGetCellBkColor(int nRow, int) const
{
    return ListCellBackColour(nRow, GetCellStyle(), GetListBkColor());
}

void CFlickerFreeListCtrl::OnRowsReordered(const std::vector<int>& anNewOfOld)
{
    // The highlight follows its row through a sort. A row of -1, or one out of range, stays as it
    // is.
    if (m_nHighlightRow >= 0 && m_nHighlightRow < static_cast<int>(anNewOfOld.size()))
        m_nHighlightRow = anNewOfOld[m_nHighlightRow];
}

void CFlickerFreeListCtrl::SetHighlightRow(int nRow)
{
    m_nHighlightRow = nRow;
    // The system's highlight colours are read again on each call, so a theme change shows the next
    // time a highlight row is set.
    m_crHighlightBack = RefFromColour(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT));
    m_crHighlightText = RefFromColour(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT));
    Refresh();
}
