#pragma once
// The report lists of the program's dialogs.
//
// CMyMFCListCtrl is a report-view list that is always virtual: its rows live
// in a CListRows (core/ListRows.h) that the control owns, and the window asks
// for the texts of the rows it shows, so filling 23,000 cities or 10,000
// satellites costs only the vectors. Columns, selection, check boxes and
// sorting are the list's own; on top it sizes its columns to fit
// (AutoSizeColumns), answers the selection questions dialogs ask, and exports
// itself as an aligned text file that is then opened for the user.
//
// CFlickerFreeListCtrl adds shading of rows in bands and one highlighted row
// in its own colours (see core/ControlRules.h for the colour rules). Painting
// is flicker-free by construction here: the toolkit paints every window
// through an off-screen buffer and never erases the background first.
//
// Contract for dialogs:
// - Change rows either through the item methods below (each keeps the window
//   in step), or in bulk: change GetRows() and then call RowsChanged() once.
//   Bulk fills need no redraw switch; SetRedraw(false/true) is there for
//   dialogs that batch several item calls.
// - Item indexes are rows of GetRows() in display order. Sorting reorders
//   the rows themselves and carries the selection and the highlighted row
//   along; the item data (e.g. a catalogue position) stays with its row.
// - A click on a column header toggles that column's sort mark (ascending
//   first) and calls Sort(column, ascending), which orders the rows by
//   OnCompareItems; the base comparison says "equal", so nothing moves until
//   a dialog overrides it or sorts its own data. The click event
//   (wxEVT_LIST_COL_CLICK) then goes on to the dialog, which can read
//   GetSortColumn() and IsSortAscending().
// - With check boxes (EnableCheckBoxes), a click on a box changes the row's
//   check mark in GetRows(); the event (wxEVT_LIST_ITEM_CHECKED or
//   wxEVT_LIST_ITEM_UNCHECKED) then goes on to the dialog.
// - Handle the list's events on the dialog (they arrive there after the
//   list has done its part); a handler bound on the list itself runs before
//   the list's own and must Skip().
// - UI thread only. Texts are UTF-8.
#include <wx/listctrl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/ControlRules.h"
#include "core/ListRows.h"
#include "core/ListText.h"
#include "core/MyString.h"

class CMyMFCListCtrl : public wxListCtrl {
public:
    // wxLC_REPORT and wxLC_VIRTUAL are always added to nStyle.
    CMyMFCListCtrl(wxWindow* pParent, wxWindowID nId = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize, long nStyle = 0);

    // --- columns
    // Inserts a column before nCol; nWidth -1 sizes it to its header.
    long InsertColumn(long nCol, const std::string& strHeading, EListAlign eAlign = EListAlign::Left, int nWidth = -1);
    int GetColumnCount() const { return wxListCtrl::GetColumnCount(); }
    // Sizes every column to fit its header and its texts, then widens every
    // column but the last by 10 pixels; the window does not redraw between.
    // Nothing happens before the window exists.
    void AutoSizeColumns();
    // The width AutoSizeColumns gives a column before the extra 10 pixels.
    int GetFittingColumnWidth(int nCol) const;

    // --- rows
    CListRows& GetRows() { return m_rows; }
    const CListRows& GetRows() const { return m_rows; }
    // After changing GetRows() directly: shows the new rows (count, texts);
    // selections of rows that no longer exist are dropped.
    void RowsChanged();

    int GetItemCount() const { return m_rows.GetCount(); }
    int InsertItem(int nItem, const std::string& strText, std::intptr_t nData = 0);
    int AddRow(std::vector<std::string> astrCells, std::intptr_t nData = 0, bool bChecked = false);
    bool DeleteItem(int nItem);
    bool DeleteAllItems();
    std::string GetItemText(int nItem, int nSubItem = 0) const { return m_rows.GetItemText(nItem, nSubItem); }
    bool SetItemText(int nItem, int nSubItem, const std::string& strText);
    std::intptr_t GetItemData(int nItem) const { return m_rows.GetItemData(nItem); }
    bool SetItemData(int nItem, std::intptr_t nData);
    bool GetCheck(int nItem) const { return m_rows.GetCheck(nItem); }
    bool SetCheck(int nItem, bool bChecked = true);
    void CheckItem(long nItem, bool bCheck) override { SetCheck(static_cast<int>(nItem), bCheck); }
    // Switches painting off (false) and on again (true, which repaints);
    // calls may nest.
    void SetRedraw(bool bRedraw);

    // --- selection
    // The first selected item, or -1.
    int GetFirstSelected() const;
    // True exactly when one item is selected.
    bool IsSingleSelection() const { return GetSelectedItemCount() == 1; }
    // The selected items in ascending order.
    std::vector<int> GetSelectedItems() const;
    // Selects (or deselects) one item; bOnly first deselects all others.
    void SelectItem(int nItem, bool bSelect = true, bool bOnly = false);
    // Scrolls an item into view.
    void EnsureItemVisible(int nItem)
    {
        if (m_rows.IsValid(nItem)) EnsureVisible(nItem);
    }

    // --- sorting
    // Sorts the rows by OnCompareItems (descending reverses it), shows the
    // column's sort mark and keeps selection and highlight on their rows.
    void Sort(int nColumn, bool bAscending);
    int GetSortColumn() const { return m_nSortColumn; }
    bool IsSortAscending() const { return m_bSortAscending; }

    // --- export
    // The list as aligned text lines: header line, dash line, one line per
    // row, columns in display order (see core/ListText.h).
    CStringArray GetTextLines() const;
    // Writes the text lines to strPath and opens the file for the user.
    // Returns true when the file was written and handed to the desktop. A file
    // that cannot be written is reported in an error box and not opened.
    bool ExportToFile(const std::string& strPath);

    // The columns as the export sees them, in display order.
    std::vector<SListTextColumn> GetTextColumns() const;

protected:
    // Per-cell colours; the base gives the list's own text and background.
    virtual COLORREF OnGetCellTextColor(int nRow, int nColumn) const;
    virtual COLORREF OnGetCellBkColor(int nRow, int nColumn) const;
    // Three-way comparison of two rows for Sort (< 0: a first); the base
    // says equal.
    virtual int OnCompareItems(const SListRow& a, const SListRow& b, int nColumn) const { return 0; }
    // After a sort: element i is the new index of the row that was at i.
    virtual void OnRowsReordered(const std::vector<int>& anNewOfOld) {}
    // What ExportToFile does with the written file and with a failure; tests
    // replace them.
    virtual bool OpenExportedFile(const std::string& strPath);
    virtual void ShowExportError(const std::string& strText);

    COLORREF GetListTextColor() const;
    COLORREF GetListBkColor() const;

    wxString OnGetItemText(long nItem, long nColumn) const override;
    wxItemAttr* OnGetItemAttr(long nItem) const override { return OnGetItemColumnAttr(nItem, 0); }
    wxItemAttr* OnGetItemColumnAttr(long nItem, long nColumn) const override;
    bool OnGetItemIsChecked(long nItem) const override { return m_rows.GetCheck(static_cast<int>(nItem)); }

private:
    void OnRowsPaint(wxPaintEvent& event);
    // Paints again the visible cells whose colours are not their row's.
    void PaintOwnCells(wxDC& dc);
    void OnColumnClick(wxListEvent& event);
    void OnItemChecked(wxListEvent& event);
    void ShowCount();
    // Order of the columns on screen (column indexes).
    std::vector<int> GetDisplayOrder() const;

    CListRows m_rows;
    int m_nSortColumn = -1;
    bool m_bSortAscending = true;
    int m_nNoRedraw = 0;
    mutable wxItemAttr m_attr;
    // The window the rows are painted in (the list's own child), and the
    // guard while its own painting runs.
    wxWindow* m_pRowsWindow = nullptr;
    bool m_bInRowsPaint = false;
};

class CFlickerFreeListCtrl : public CMyMFCListCtrl {
public:
    using CMyMFCListCtrl::CMyMFCListCtrl;

    // Rows per shading band; 0 = none (the dialogs use 2).
    int m_nBandRows = 0;
    // The highlighted row; -1 = none.
    int m_nHighlightRow = -1;
    COLORREF m_crHighlightBack = 0;
    COLORREF m_crHighlightText = 0;

    // Makes a row the highlighted one in the system's selection colours and
    // repaints; -1 removes the highlight.
    void SetHighlightRow(int nRow);

protected:
    COLORREF OnGetCellTextColor(int nRow, int nColumn) const override;
    COLORREF OnGetCellBkColor(int nRow, int nColumn) const override;
    void OnRowsReordered(const std::vector<int>& anNewOfOld) override;

private:
    SListCellStyle GetCellStyle() const;
};

// wxColour from and to a COLORREF (0x00BBGGRR).
wxColour ColourFromRef(COLORREF cr);
COLORREF RefFromColour(const wxColour& colour);
