/*
 * Rows are stored as a vector of SListRow and every index is bounds-checked, so a bad index gives
 * false, -1 or a reference to a shared empty text or row. Sort reorders the rows themselves and
 * returns the old index of each new position; InvertPermutation turns that into the new index of
 * each old one.
 */
#include "core/ListRows.h"

#include <algorithm>
#include <numeric>

namespace {
// Out-of-range reads return references to these, which stay valid for the program's life.
const std::string g_strEmpty;
const SListRow g_emptyRow;
} // namespace

int CListRows::InsertItem(int nItem, std::string strText, std::intptr_t nData)
{
    // With 3 rows, -5 inserts at 0 and 10 appends at 3.
    nItem = std::clamp(nItem, 0, GetCount());
    SListRow row;
    row.astrCells.push_back(std::move(strText));
    row.nData = nData;
    m_aRows.insert(m_aRows.begin() + nItem, std::move(row));
    return nItem;
}

int CListRows::AddRow(std::vector<std::string> astrCells, std::intptr_t nData, bool bChecked)
{
    m_aRows.push_back(SListRow{std::move(astrCells), nData, bChecked});
    return GetCount() - 1;
}

bool CListRows::DeleteItem(int nItem)
{
    if (!IsValid(nItem)) return false;
    m_aRows.erase(m_aRows.begin() + nItem);
    return true;
}

const std::string& CListRows::GetItemText(int nItem, int nSubItem) const
{
    if (!IsValid(nItem) || nSubItem < 0) return g_strEmpty;
    const auto& astr = m_aRows[nItem].astrCells;
    return static_cast<std::size_t>(nSubItem) < astr.size() ? astr[nSubItem] : g_strEmpty;
}

bool CListRows::SetItemText(int nItem, int nSubItem, std::string strText)
{
    if (!IsValid(nItem) || nSubItem < 0) return false;
    auto& astr = m_aRows[nItem].astrCells;
    // Setting sub-item 3 on a row of one cell grows it to four cells, with cells 1 and 2 empty.
    if (static_cast<std::size_t>(nSubItem) >= astr.size()) astr.resize(nSubItem + 1);
    astr[nSubItem] = std::move(strText);
    return true;
}

bool CListRows::SetItemData(int nItem, std::intptr_t nData)
{
    if (!IsValid(nItem)) return false;
    m_aRows[nItem].nData = nData;
    return true;
}

bool CListRows::SetCheck(int nItem, bool bChecked)
{
    if (!IsValid(nItem)) return false;
    m_aRows[nItem].bChecked = bChecked;
    return true;
}

int CListRows::FindItemData(std::intptr_t nData) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (m_aRows[i].nData == nData) return i;
    return -1;
}

const SListRow& CListRows::GetRow(int nItem) const
{
    return IsValid(nItem) ? m_aRows[nItem] : g_emptyRow;
}

std::vector<int> CListRows::Sort(const std::function<int(const SListRow&, const SListRow&)>& fnCompare, bool bAscending)
{
    std::vector<int> aOrder(m_aRows.size());
    std::iota(aOrder.begin(), aOrder.end(), 0);
    // Indexes are sorted rather than rows, so the order can be returned. For descending order a
    // pair is put first only when the comparison is positive, so equal rows keep their order.
    std::stable_sort(aOrder.begin(), aOrder.end(), [&](int a, int b) {
        const int n = fnCompare(m_aRows[a], m_aRows[b]);
        return bAscending ? n < 0 : n > 0;
    });
    std::vector<SListRow> aSorted;
    aSorted.reserve(m_aRows.size());
    // Each row is moved once, since aOrder holds every index exactly once.
    for (int i : aOrder)
        aSorted.push_back(std::move(m_aRows[i]));
    m_aRows = std::move(aSorted);
    return aOrder;
}

std::vector<int> InvertPermutation(const std::vector<int>& aOldOfNew)
{
    std::vector<int> aNewOfOld(aOldOfNew.size(), -1);
    // A sort order of [1,2,0] gives [2,0,1]; out-of-range entries are skipped, and old indexes
    // that no entry names stay -1.
    for (std::size_t i = 0; i < aOldOfNew.size(); ++i)
        if (aOldOfNew[i] >= 0 && static_cast<std::size_t>(aOldOfNew[i]) < aNewOfOld.size())
            aNewOfOld[aOldOfNew[i]] = static_cast<int>(i);
    return aNewOfOld;
}
