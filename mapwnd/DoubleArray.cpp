/*
 * Manages the heap buffer behind CDoubleArray. SetSize does all allocation, growth, shrinking and
 * release, and copying and Add are built on it. The checked accessors compare against the size it
 * keeps.
 */
#include "mapwnd/DoubleArray.h"

#include <algorithm>
#include <stdexcept>

CDoubleArray::~CDoubleArray()
{
    delete[] m_pData;
}

// The grow-by step is copied here because operator= copies only the elements; it then fills this
// array starting from empty.
CDoubleArray::CDoubleArray(const CDoubleArray& other) : m_nGrowBy(other.m_nGrowBy)
{
    *this = other;
}

CDoubleArray& CDoubleArray::operator=(const CDoubleArray& other)
{
    if (this != &other) {
        // The array is resized to the other's length, zeroing any new tail, before the copy. Its
        // own step is kept.
        SetSize(other.m_nSize);
        std::copy(other.m_pData, other.m_pData + other.m_nSize, m_pData);
    }
    return *this;
}

void CDoubleArray::SetSize(int nNewSize, int nGrowBy)
{
    if (nNewSize < 0) throw std::invalid_argument("CDoubleArray::SetSize: negative size");
    if (nGrowBy >= 0) m_nGrowBy = nGrowBy;
    // Size 0 frees the buffer; a later SetSize allocates afresh.
    if (nNewSize == 0) {
        delete[] m_pData;
        m_pData = nullptr;
        m_nSize = m_nMaxSize = 0;
    } else if (!m_pData) {
        // The first allocation is exact, with no spare capacity.
        m_pData = new double[size_t(nNewSize)]();
        m_nSize = m_nMaxSize = nNewSize;
    } else if (nNewSize <= m_nMaxSize) {
        if (nNewSize > m_nSize) std::fill(m_pData + m_nSize, m_pData + nNewSize, 0.0);
        m_nSize = nNewSize;
    } else {
        int nStep = m_nGrowBy;
        // With 100 elements full and step 0: 100 / 8 = 12, so the new capacity is max(112, 101) =
        // 112.
        if (nStep == 0) nStep = std::clamp(m_nSize / 8, 4, 1024);
        const int nNewMax = std::max(m_nMaxSize + nStep, nNewSize);
        double* pNew = new double[size_t(nNewMax)]();
        std::copy(m_pData, m_pData + m_nSize, pNew);
        delete[] m_pData;
        m_pData = pNew;
        m_nSize = nNewSize;
        m_nMaxSize = nNewMax;
    }
}

int CDoubleArray::Add(double d)
{
    // The index is taken before growing; SetSize zeroes the slot, then it is set.
    const int nIndex = m_nSize;
    SetSize(m_nSize + 1);
    m_pData[nIndex] = d;
    return nIndex;
}

double CDoubleArray::GetAt(int i) const
{
    if (i < 0 || i >= m_nSize) throw std::out_of_range("CDoubleArray::GetAt");
    return m_pData[i];
}

void CDoubleArray::SetAt(int i, double d)
{
    if (i < 0 || i >= m_nSize) throw std::out_of_range("CDoubleArray::SetAt");
    m_pData[i] = d;
}
