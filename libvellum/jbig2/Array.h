#ifndef VELLUM_JBIG2_ARRAY_H
#define VELLUM_JBIG2_ARRAY_H

#include "jbig2/Errors.h"
#include "jbig2/SharedRef.h"

#include <stddef.h>
#include <stdint.h>

#include <new>

namespace jbig2 {

// A growable array that never throws. Growth is geometric and charged to the budget; a growth
// that fails leaves the array empty with capacity 0 and error -1000, and the array refuses to
// grow again. An index at or past the size reads or writes the spare element and sets -1.
template <class T>
class CArray {
public:
    explicit CArray(const CBudgetRef& budget = CBudgetRef()) : m_budget(budget) {}
    CArray(const CArray& other) : m_budget(other.m_budget) { CopyFrom(other); }
    CArray& operator=(const CArray& other)
    {
        if (&other != this)
            CopyFrom(other);
        return *this;
    }
    ~CArray() { Free(); }

    void SetBudget(const CBudgetRef& budget) { m_budget = budget; }

    bool Append(const T& value)
    {
        if (m_nSize == m_nCapacity && !Reserve(m_nSize + 1))
            return false;
        m_pData[m_nSize++] = value;
        return true;
    }
    // Entries added get `fill`.
    bool Resize(size_t n, const T& fill = T())
    {
        if (n > m_nCapacity && !Reserve(n))
            return false;
        for (size_t i = m_nSize; i < n; ++i)
            m_pData[i] = fill;
        for (size_t i = n; i < m_nSize; ++i)
            m_pData[i] = T();
        m_nSize = n;
        return true;
    }
    void Clear() { Resize(0); }
    void SetAll(const T& value)
    {
        for (size_t i = 0; i < m_nSize; ++i)
            m_pData[i] = value;
    }

    T& operator[](size_t i)
    {
        if (i >= m_nSize) {
            m_nError = kErrIndex;
            m_spare = T();
            return m_spare;
        }
        return m_pData[i];
    }
    const T& operator[](size_t i) const { return const_cast<CArray*>(this)->operator[](i); }

    size_t Size() const { return m_nSize; }
    size_t Capacity() const { return m_nCapacity; }
    T* Data() { return m_pData; }
    const T* Data() const { return m_pData; }
    int Error() const { return m_nError; }

private:
    bool Reserve(size_t n)
    {
        if (m_nError == kErrNoMemory)
            return false;
        size_t cap = m_nCapacity + m_nCapacity / 2;
        if (cap < n)
            cap = n;
        if (cap < 10)
            cap = 10;
        T* p = nullptr;
        bool charged = cap <= SIZE_MAX / sizeof(T) && Charge((uint64_t)cap * sizeof(T));
        if (charged)
            p = new (std::nothrow) T[cap];
        if (!p) {
            if (charged)
                Refund((uint64_t)cap * sizeof(T));
            Free();
            m_nError = kErrNoMemory;
            return false;
        }
        for (size_t i = 0; i < m_nSize; ++i)
            p[i] = m_pData[i];
        size_t size = m_nSize;
        Free();
        m_pData = p;
        m_nCapacity = cap;
        m_nSize = size;
        return true;
    }
    void Free()
    {
        if (m_pData) {
            delete[] m_pData;
            Refund((uint64_t)m_nCapacity * sizeof(T));
        }
        m_pData = nullptr;
        m_nCapacity = 0;
        m_nSize = 0;
    }
    bool Charge(uint64_t n) { return !m_budget || m_budget->Take(n); }
    void Refund(uint64_t n)
    {
        if (m_budget)
            m_budget->Give(n);
    }
    void CopyFrom(const CArray& other)
    {
        if (m_nError == kErrNoMemory)
            return;
        if (!Resize(other.m_nSize))
            return;
        for (size_t i = 0; i < m_nSize; ++i)
            m_pData[i] = other.m_pData[i];
        m_nError = other.m_nError;
    }

    T* m_pData = nullptr;
    size_t m_nCapacity = 0;
    size_t m_nSize = 0;
    int m_nError = 0;
    T m_spare = T();
    CBudgetRef m_budget;
};

// Contexts, numbers and fields.
class CIntArray : public CArray<int32_t> {
public:
    explicit CIntArray(const CBudgetRef& budget = CBudgetRef()) : CArray<int32_t>(budget) {}
    CIntArray(size_t n, const CBudgetRef& budget) : CArray<int32_t>(budget) { Resize(n, 0); }
    void Zero() { SetAll(0); }
};

typedef CArray<uint8_t> CByteArray;

// A bitmap's pixel bytes, with one spare byte beyond the rows so that a bit index at the very
// end still lands inside the store. Charged to the budget like every other array.
class CBitArray {
public:
    explicit CBitArray(const CBudgetRef& budget = CBudgetRef()) : m_budget(budget) {}
    CBitArray(const CBitArray&) = delete;
    CBitArray& operator=(const CBitArray&) = delete;
    ~CBitArray() { Free(); }

    // The store holds `bits` bits; bytes added are 0xFF for value 1, else 0.
    bool Resize(uint64_t bits, int value);
    void Fill(int value);
    void ReverseAndInvert();
    // The bytes of the rows: ceil(bit count / 8).
    uint8_t* GetData(uint64_t* pLength);

    uint8_t* Data() { return m_pData; }
    const uint8_t* Data() const { return m_pData; }
    uint64_t ByteSize() const { return m_nByteSize; }
    uint64_t BitCount() const { return m_nBitCount; }
    int Error() const { return m_nError; }
    void SetError(int error) { m_nError = error; }

private:
    void Free();

    uint8_t* m_pData = nullptr;
    uint64_t m_nCapacity = 0;
    uint64_t m_nByteSize = 0;
    int m_nError = 0;
    uint8_t m_spare = 0;
    uint64_t m_nBitCount = 0;
    CBudgetRef m_budget;
};

}  // namespace jbig2

#endif
