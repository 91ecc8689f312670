#ifndef VELLUM_TESTS_SUPPORT_ANYOBJECTREADER_H
#define VELLUM_TESTS_SUPPORT_ANYOBJECTREADER_H

#include "core/PdfStream.h"

#include <stdint.h>
#include <stdio.h>
#include <string>

class CPdfObject;

// Any indirect object, streams included: values other than dictionaries load as they do in a
// plain indirect object, and a stream's decoded data is counted, and kept or written to a file
// when asked. For tools, tests, fuzzers and benchmarks that look at every object of a file.
class CAnyObjectReader : public CPdfStream {
public:
    enum Keep { kCount, kKeep };
    explicit CAnyObjectReader(IPdfObjectSource* pDocument, Keep keep = kCount, FILE* pSink = nullptr)
        : CPdfStream(pDocument), m_keep(keep), m_pSink(pSink)
    {
    }

    bool IsStream() const { return m_bStream; }
    uint64_t DecodedLength() const { return m_nDecoded; }
    const std::string& Data() const { return m_data; }

    void OnInteger(CPdfParser* p, int n) override { CPdfIndirectObject::OnInteger(p, n); }
    void OnReal(CPdfParser* p, float f) override { CPdfIndirectObject::OnReal(p, f); }
    void OnWideReal(CPdfParser* p, double d) override { CPdfIndirectObject::OnWideReal(p, d); }
    void OnBoolean(CPdfParser* p, int b) override { CPdfIndirectObject::OnBoolean(p, b); }
    void OnNull(CPdfParser* p) override { CPdfIndirectObject::OnNull(p); }
    void OnString(CPdfParser* p, const char* d, unsigned n) override { CPdfIndirectObject::OnString(p, d, n); }
    void OnArrayBegin(CPdfParser* p) override { CPdfIndirectObject::OnArrayBegin(p); }
    void OnStreamBegin(CPdfParser* pParser) override;
    int OnDecodedData(const unsigned char* pData, size_t nLength, bool bLast) override;

protected:
    void OnClear() override;

private:
    Keep m_keep;
    FILE* m_pSink;
    bool m_bStream = false;
    uint64_t m_nDecoded = 0;
    std::string m_data;
};

// A name in PDF syntax, with "#XX" for bytes that cannot stand in a name.
std::string PdfNameText(const char* name);
// A value in PDF syntax; with bHexStrings every string is written in hex, so the text says
// exactly which bytes it holds.
std::string PdfSyntaxText(const CPdfObject* pObject, bool bHexStrings = false);

#endif
