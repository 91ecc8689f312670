#ifndef VELLUM_CORE_PDFVECTOR_H
#define VELLUM_CORE_PDFVECTOR_H

#include "core/PdfErrors.h"

#include <stdlib.h>
#include <string.h>
#include <type_traits>

// A growable array of plain values that grows N elements at a time. Elements are moved with
// realloc, so T must be trivially copyable.
template <typename T, unsigned N>
class CPdfVector {
    static_assert(std::is_trivially_copyable<T>::value, "CPdfVector holds plain values");
    static_assert(N > 0, "growth step");

public:
    CPdfVector() = default;
    CPdfVector(const CPdfVector&) = delete;
    CPdfVector& operator=(const CPdfVector&) = delete;
    ~CPdfVector() { free(m_pData); }

    T* Data() { return m_pData; }
    const T* Data() const { return m_pData; }
    unsigned Size() const { return m_nSize; }
    unsigned Capacity() const { return m_nCapacity; }
    T& operator[](unsigned i) { return m_pData[i]; }
    const T& operator[](unsigned i) const { return m_pData[i]; }

    // Keeps the memory; a conversion into the vector starts here.
    void Clear() { m_nSize = 0; }

    // Shrinks (or, within the capacity, grows) the element count without touching the memory.
    void SetSize(unsigned nSize)
    {
        if (nSize <= m_nCapacity)
            m_nSize = nSize;
    }

    // Raises the capacity to exactly nCapacity elements when it is below that.
    int Reserve(unsigned nCapacity)
    {
        if (nCapacity <= m_nCapacity)
            return PDF_OK;
        T* p = static_cast<T*>(realloc(m_pData, sizeof(T) * static_cast<size_t>(nCapacity)));
        if (!p)
            return PDF_ERR_NO_MEMORY;
        m_pData = p;
        m_nCapacity = nCapacity;
        return PDF_OK;
    }

    int Append(const T& value)
    {
        if (m_nSize == m_nCapacity) {
            if (m_nCapacity > 0xFFFFFFFFu - N)
                return PDF_ERR_NO_MEMORY;
            int status = Reserve(m_nCapacity + N);
            if (status != PDF_OK)
                return status;
        }
        m_pData[m_nSize++] = value;
        return PDF_OK;
    }

    // Appends n elements; on failure nothing is added.
    int Append(const T* values, unsigned n)
    {
        if (n > 0xFFFFFFFFu - N - m_nSize)
            return PDF_ERR_NO_MEMORY;
        if (m_nSize + n > m_nCapacity) {
            unsigned nNeeded = m_nSize + n - m_nCapacity;
            int status = Reserve(m_nCapacity + (nNeeded + N - 1) / N * N);
            if (status != PDF_OK)
                return status;
        }
        if (n)
            memcpy(m_pData + m_nSize, values, sizeof(T) * n);
        m_nSize += n;
        return PDF_OK;
    }

private:
    T* m_pData = nullptr;
    unsigned m_nCapacity = 0;
    unsigned m_nSize = 0;
};

typedef CPdfVector<unsigned char, 10> CPdfByteVector;

#endif
