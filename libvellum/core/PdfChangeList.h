#ifndef VELLUM_CORE_PDFCHANGELIST_H
#define VELLUM_CORE_PDFCHANGELIST_H

#include "core/PdfVector.h"

#include <stdint.h>

// Where the current version of one changed object lies in the edit-state cache file: its bytes
// run from nOffset (the CR LF before "n g obj") for nLength bytes (through "endobj" CR LF).
struct SPdfChangeEntry {
    uint32_t nNumber;
    uint32_t nGeneration;
    uint64_t nOffset;
    uint64_t nLength;
};

// The pending update's changed objects, one entry per object number, kept in ascending order
// of number (a sorted array: look-ups by binary search, states copy it in one piece).
class CPdfChangeList {
public:
    CPdfChangeList() = default;
    CPdfChangeList(const CPdfChangeList&) = delete;
    CPdfChangeList& operator=(const CPdfChangeList&) = delete;

    unsigned Count() const { return m_entries.Size(); }
    const SPdfChangeEntry& At(unsigned i) const { return m_entries[i]; }
    // The entry of the object number, or null.
    const SPdfChangeEntry* Find(uint32_t nNumber) const;
    // Replaces the entry of the same number and generation or adds one in order; -996 when
    // the number is there with another generation; -1000 leaves the list unchanged.
    int Set(const SPdfChangeEntry& entry);
    // False when the object is not in the list.
    bool Remove(uint32_t nNumber, uint32_t nGeneration);
    // A copy of the other list; -1000 leaves this one unchanged.
    int CopyFrom(const CPdfChangeList& other);
    bool Equals(const CPdfChangeList& other) const;
    void Clear() { m_entries.Clear(); }

private:
    // The index of the first entry whose number is not below nNumber.
    unsigned LowerBound(uint32_t nNumber) const;

    CPdfVector<SPdfChangeEntry, 16> m_entries;
};

#endif
