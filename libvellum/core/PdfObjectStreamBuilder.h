#ifndef VELLUM_CORE_PDFOBJECTSTREAMBUILDER_H
#define VELLUM_CORE_PDFOBJECTSTREAMBUILDER_H

#include "core/PdfVector.h"

#include <stddef.h>
#include <stdint.h>

class CPdfFile;
class CPdfObject;
class CPdfSecurityHandler;

// Collects small objects of a save into one object stream, serialised without encryption of
// their own: the stream as a whole is compressed and encrypted when it is written.
class CPdfObjectStreamBuilder {
public:
    explicit CPdfObjectStreamBuilder(uint32_t nStreamNumber) : m_nStreamNumber(nStreamNumber) {}
    ~CPdfObjectStreamBuilder();
    CPdfObjectStreamBuilder(const CPdfObjectStreamBuilder&) = delete;
    CPdfObjectStreamBuilder& operator=(const CPdfObjectStreamBuilder&) = delete;

    // Appends the serialised value and one space; the object's index is Count() - 1 after.
    int AddObject(uint32_t nNumber, const CPdfObject* pValue);
    // Writes the collected objects as object nStreamNumber 0 at the target's position, which
    // is returned as the offset.
    int Flush(CPdfFile* pTarget, CPdfSecurityHandler* pSecurity, uint64_t* pOffset);

    uint32_t GetStreamNumber() const { return m_nStreamNumber; }
    unsigned Count() const { return m_pairs.Size(); }

    // A stream is closed once it holds more than this many objects.
    static const unsigned kMaxObjects = 200;

private:
    struct SPair {
        uint32_t nNumber;
        uint32_t nOffset;
    };

    uint32_t m_nStreamNumber;
    CPdfVector<SPair, 10> m_pairs;
    unsigned char* m_pData = nullptr;
    size_t m_nCapacity = 0;
    size_t m_nUsed = 0;
};

#endif
