/*
 * Keeps change entries in an array sorted by object number, so that look-up, replacement and
 * removal all start from the same binary search. The index it gives is also the place where a
 * missing number belongs, which is how Set keeps the order without sorting.
 */
#include "core/PdfChangeList.h"

#include "core/PdfErrors.h"

#include <string.h>

// For the numbers 3, 7, 9 it gives 1 for both 5 and 7, and 3, the size, for 10; callers must check
// the index before they read the entry.
unsigned CPdfChangeList::LowerBound(uint32_t nNumber) const
{
    unsigned nLow = 0, nHigh = m_entries.Size();
    while (nLow < nHigh) {
        unsigned nMid = nLow + (nHigh - nLow) / 2;
        if (m_entries[nMid].nNumber < nNumber)
            nLow = nMid + 1;
        else
            nHigh = nMid;
    }
    return nLow;
}

const SPdfChangeEntry* CPdfChangeList::Find(uint32_t nNumber) const
{
    unsigned i = LowerBound(nNumber);
    return i < m_entries.Size() && m_entries[i].nNumber == nNumber ? &m_entries[i] : nullptr;
}

int CPdfChangeList::Set(const SPdfChangeEntry& entry)
{
    unsigned i = LowerBound(entry.nNumber);
    unsigned nSize = m_entries.Size();
    if (i < nSize && m_entries[i].nNumber == entry.nNumber) {
        if (m_entries[i].nGeneration != entry.nGeneration)
            return PDF_ERR_WRONG_TYPE;
        m_entries[i] = entry;
        return PDF_OK;
    }
    // Appending first makes the room and may move the array, so the data pointer is taken only
    // afterwards.
    int status = m_entries.Append(entry);
    if (status != PDF_OK)
        return status;
    SPdfChangeEntry* p = m_entries.Data();
    // nSize is the count before the append: with i = 1 and nSize = 3, two entries move up, over
    // the appended copy.
    memmove(p + i + 1, p + i, sizeof(SPdfChangeEntry) * (nSize - i));
    p[i] = entry;
    return PDF_OK;
}

bool CPdfChangeList::Remove(uint32_t nNumber, uint32_t nGeneration)
{
    unsigned i = LowerBound(nNumber);
    unsigned nSize = m_entries.Size();
    if (i >= nSize || m_entries[i].nNumber != nNumber || m_entries[i].nGeneration != nGeneration)
        return false;
    SPdfChangeEntry* p = m_entries.Data();
    memmove(p + i, p + i + 1, sizeof(SPdfChangeEntry) * (nSize - i - 1));
    m_entries.SetSize(nSize - 1);
    return true;
}

int CPdfChangeList::CopyFrom(const CPdfChangeList& other)
{
    if (&other == this)
        return PDF_OK;
    // Room is reserved before the old entries go, so a lack of memory loses nothing.
    int status = m_entries.Reserve(other.m_entries.Size());
    if (status != PDF_OK)
        return status;
    m_entries.Clear();
    return m_entries.Append(other.m_entries.Data(), other.m_entries.Size());
}

bool CPdfChangeList::Equals(const CPdfChangeList& other) const
{
    unsigned nSize = m_entries.Size();
    if (nSize != other.m_entries.Size())
        return false;
    for (unsigned i = 0; i < nSize; ++i) {
        const SPdfChangeEntry& a = m_entries[i];
        const SPdfChangeEntry& b = other.m_entries[i];
        if (a.nNumber != b.nNumber || a.nGeneration != b.nGeneration || a.nOffset != b.nOffset ||
            a.nLength != b.nLength)
            return false;
    }
    return true;
}
