#ifndef VELLUM_CORE_PDFOBJECTSTREAM_H
#define VELLUM_CORE_PDFOBJECTSTREAM_H

#include "core/PdfStream.h"
#include "core/PdfVector.h"

#include <stddef.h>
#include <stdint.h>

// A compressed object stream (/Type /ObjStm). It is decoded once and its header of number and
// offset pairs read once; the document keeps it while objects are taken out of it, so that
// loading every object of a stream does not decode the stream again for each.
class CPdfObjectStream : public CPdfStream {
public:
    // nLimit bounds the decoded size (the document's memory budget).
    CPdfObjectStream(IPdfObjectSource* pDocument, size_t nLimit);
    ~CPdfObjectStream() override;

    void OnStreamBegin(CPdfParser* pParser) override;
    int OnDecodedData(const unsigned char* pData, size_t nLength, bool bLast) override;

    // Reads the header once the stream has loaded: -999 when it is damaged.
    int ReadHeader();
    unsigned Count() const { return m_pairs.Size(); }
    uint32_t ObjectNumber(unsigned nIndex) const { return m_pairs[nIndex].nNumber; }
    // Feeds the object at nIndex, framed as "n 0 obj ... endobj", to the target.
    int LoadObject(unsigned nIndex, CPdfIndirectObject* pTarget) const;
    size_t DecodedSize() const { return m_nSize; }

protected:
    void OnClear() override;

private:
    struct SPair {
        uint32_t nNumber;
        uint32_t nOffset;
    };

    unsigned char* m_pData = nullptr;
    size_t m_nSize = 0;
    size_t m_nCapacity = 0;
    size_t m_nLimit;
    int m_nCount = 0;
    int m_nFirst = 0;
    bool m_bComplete = false;
    CPdfVector<SPair, 64> m_pairs;
};

#endif
