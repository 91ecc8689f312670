/*
 * Keeps a growable array of bits in heap memory that is charged to an optional shared budget.
 * Resize does the allocating and Free hands the whole charge back, while the other methods work on
 * the bytes Resize left. Running out of memory empties the store and leaves kErrNoMemory set,
 * after which Resize keeps failing.
 */
#include "jbig2/Array.h"

#include <stdlib.h>
#include <string.h>

namespace jbig2 {

namespace {

struct SReverseTable {
    uint8_t bytes[256] = {};
    constexpr SReverseTable()
    {
        for (int i = 0; i < 256; ++i) {
            int r = 0;
            for (int b = 0; b < 8; ++b)
                r |= ((i >> b) & 1) << (7 - b);
            bytes[i] = (uint8_t)r;
        }
    }
};

constexpr SReverseTable kReverse;

}  // namespace

bool CBitArray::Resize(uint64_t bits, int value)
{
    if (m_nError == kErrNoMemory)
        return false;
    // One byte beyond the whole bytes is kept, so even zero bits give a non-null pointer; 16 bits
    // take 3 bytes.
    uint64_t bytes = bits / 8 + 1;
    if (bytes > m_nCapacity) {
        uint64_t cap = m_nCapacity + m_nCapacity / 2;
        if (cap < bytes)
            cap = bytes;
        // Only the growth is charged, before realloc; if realloc fails that charge is returned
        // here and Free returns the old capacity.
        bool charged = cap <= SIZE_MAX && (!m_budget || m_budget->Take(cap - m_nCapacity));
        uint8_t* p = charged ? (uint8_t*)realloc(m_pData, (size_t)cap) : nullptr;
        if (!p) {
            if (charged && m_budget)
                m_budget->Give(cap - m_nCapacity);
            Free();
            m_nError = kErrNoMemory;
            return false;
        }
        m_pData = p;
        m_nCapacity = cap;
    }
    if (bytes > m_nByteSize)
        memset(m_pData + m_nByteSize, value == 1 ? 0xFF : 0x00, (size_t)(bytes - m_nByteSize));
    m_nByteSize = bytes;
    m_nBitCount = bits;
    return true;
}

void CBitArray::Fill(int value)
{
    if (m_pData)
        memset(m_pData, value == 1 ? 0xFF : 0x00, (size_t)m_nByteSize);
}

void CBitArray::ReverseAndInvert()
{
    // 0x01 reverses to 0x80 and inverts to 0x7F; a second call restores the bytes.
    for (uint64_t i = 0; i < m_nByteSize; ++i)
        m_pData[i] = (uint8_t)~kReverse.bytes[m_pData[i]];
}

uint8_t* CBitArray::GetData(uint64_t* pLength)
{
    if (!m_pData) {
        m_nError = kErrIndex;
        *pLength = 0;
        return &m_spare;
    }
    *pLength = (m_nBitCount + 7) / 8;
    return m_pData;
}

void CBitArray::Free()
{
    free(m_pData);
    if (m_budget)
        m_budget->Give(m_nCapacity);
    m_pData = nullptr;
    m_nCapacity = 0;
    m_nByteSize = 0;
    m_nBitCount = 0;
}

}  // namespace jbig2
