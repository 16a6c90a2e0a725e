#pragma once
// CDoubleArray: a growable array of doubles that grows like the framework's
// typed arrays (step = the grow-by value, or size / 8 limited to 4..1024).
#include <cstddef>

class CDoubleArray {
public:
    CDoubleArray() = default;
    explicit CDoubleArray(int nGrowBy) : m_nGrowBy(nGrowBy < 0 ? 0 : nGrowBy) {}
    ~CDoubleArray();
    CDoubleArray(const CDoubleArray& other);
    CDoubleArray& operator=(const CDoubleArray& other);

    // A negative size throws std::invalid_argument; nGrowBy >= 0 replaces the step.
    void SetSize(int nNewSize, int nGrowBy = -1);
    // Appends a value; answers its index.
    int Add(double d);
    void RemoveAll() { SetSize(0); }

    int GetSize() const { return m_nSize; }
    int GetCount() const { return m_nSize; }
    int GetUpperBound() const { return m_nSize - 1; }
    int GetCapacity() const { return m_nMaxSize; }
    bool IsEmpty() const { return m_nSize == 0; }
    double* GetData() { return m_pData; }
    const double* GetData() const { return m_pData; }
    // Unchecked element access, as the framework's arrays in release builds.
    double& operator[](int i) { return m_pData[i]; }
    double operator[](int i) const { return m_pData[i]; }
    // Checked access: throws std::out_of_range.
    double GetAt(int i) const;
    void SetAt(int i, double d);

    double* m_pData = nullptr;
    int m_nSize = 0;
    int m_nMaxSize = 0;
    int m_nGrowBy = 0;
};
