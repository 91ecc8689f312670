#ifndef VELLUM_CORE_PDFBYTESTRINGLIST_H
#define VELLUM_CORE_PDFBYTESTRINGLIST_H

#include "core/PdfErrors.h"
#include "core/PdfVector.h"

#include <stdlib.h>
#include <string.h>

// An ordered list of byte strings, each a heap copy owned by the list (the character-set
// representations of a password, for instance).
class CPdfByteStringList {
public:
    CPdfByteStringList() = default;
    CPdfByteStringList(const CPdfByteStringList&) = delete;
    CPdfByteStringList& operator=(const CPdfByteStringList&) = delete;
    ~CPdfByteStringList() { Clear(); }

    unsigned Count() const { return m_entries.Size(); }
    const unsigned char* Data(unsigned i) const { return m_entries[i].pData; }
    unsigned Length(unsigned i) const { return m_entries[i].nLength; }

    // Appends a copy of n bytes; -1000 with nothing appended when memory runs out.
    int Append(const unsigned char* p, unsigned n)
    {
        Entry entry = {static_cast<unsigned char*>(malloc(n ? n : 1)), n};
        if (!entry.pData)
            return PDF_ERR_NO_MEMORY;
        if (n)
            memcpy(entry.pData, p, n);
        int status = m_entries.Append(entry);
        if (status != PDF_OK)
            free(entry.pData);
        return status;
    }

    // Frees every entry; the list is then empty.
    void Clear()
    {
        for (unsigned i = 0; i < m_entries.Size(); ++i)
            free(m_entries[i].pData);
        m_entries.Clear();
    }

private:
    struct Entry {
        unsigned char* pData;
        unsigned nLength;
    };
    CPdfVector<Entry, 10> m_entries;
};

#endif
