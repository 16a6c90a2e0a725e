#pragma once
// The rows of a report list, kept apart from the window that shows them: the
// cell texts (UTF-8), the item data and the check mark of each row. The list
// controls (core/gui/MyListCtrl.h) show a CListRows virtually, so a list of
// tens of thousands of rows costs only these vectors; tests and exports read
// it without a display.
//
// Indexes are plain ints as the list controls use them. A row index outside
// 0..GetCount()-1 is ignored by the setters and reads as an empty text, 0 and
// unchecked; a sub-item beyond a row's cells reads as an empty text and grows
// the row when set. Not thread-safe: the UI thread owns it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct SListRow {
    std::vector<std::string> astrCells; // column 0 first
    std::intptr_t nData = 0;            // the item data
    bool bChecked = false;              // the check mark
};

class CListRows {
public:
    int GetCount() const { return static_cast<int>(m_aRows.size()); }
    bool IsValid(int nItem) const { return nItem >= 0 && nItem < GetCount(); }
    void Reserve(int nRows) { m_aRows.reserve(nRows > 0 ? static_cast<std::size_t>(nRows) : 0); }

    // Inserts a row with the text of column 0 before nItem (clamped to
    // 0..count, so a large index appends); returns the new row's index.
    int InsertItem(int nItem, std::string strText, std::intptr_t nData = 0);
    // Appends a row with the given cells; returns its index.
    int AddRow(std::vector<std::string> astrCells, std::intptr_t nData = 0, bool bChecked = false);
    bool DeleteItem(int nItem);
    void DeleteAllItems() { m_aRows.clear(); }

    const std::string& GetItemText(int nItem, int nSubItem) const;
    bool SetItemText(int nItem, int nSubItem, std::string strText);
    std::intptr_t GetItemData(int nItem) const { return IsValid(nItem) ? m_aRows[nItem].nData : 0; }
    bool SetItemData(int nItem, std::intptr_t nData);
    bool GetCheck(int nItem) const { return IsValid(nItem) && m_aRows[nItem].bChecked; }
    bool SetCheck(int nItem, bool bChecked);
    // The first row with that item data, or -1.
    int FindItemData(std::intptr_t nData) const;

    const SListRow& GetRow(int nItem) const;

    // Sorts the rows stably by a three-way comparison (< 0: a before b); with
    // bAscending false the comparison's result is reversed (equal rows keep
    // their order). Returns the permutation: element i is the old index of
    // the row now at i, so callers can carry selections along.
    std::vector<int> Sort(const std::function<int(const SListRow&, const SListRow&)>& fnCompare, bool bAscending);

private:
    std::vector<SListRow> m_aRows;
};

// New index of each old index after a sort that returned aOldOfNew.
std::vector<int> InvertPermutation(const std::vector<int>& aOldOfNew);
