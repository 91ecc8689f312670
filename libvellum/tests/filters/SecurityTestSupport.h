#ifndef VELLUM_TESTS_FILTERS_SECURITYTESTSUPPORT_H
#define VELLUM_TESTS_FILTERS_SECURITYTESTSUPPORT_H

#include "core/PdfObject.h"
#include "core/PdfObjectSource.h"

#include "TestPdfBuilder.h"

#include <map>
#include <string>
#include <vector>

class CPdfSecurityHandler;

std::string ShellQuote(const std::string& text);

// An encrypted PDF file without object streams, read the way the document reads one: object
// offsets (taken from qpdf's cross-reference listing), the trailer, the /Encrypt dictionary as
// stored, and strings decrypted through whatever security handler is installed.
class CTestPdfFile : public IPdfObjectSource {
public:
    ~CTestPdfFile();

    // False when the file or its cross-reference data cannot be read.
    bool Open(const std::string& path, const std::string& password);

    int LoadObject(int nNumber, int nGeneration, CPdfIndirectObject* pTarget) override;
    CPdfDictionary* GetEncryptDictionary() override { return m_pEncrypt; }
    int CreateDecryptor(int nKind, int nNumber, int nGeneration, CPdfFilter** ppFilter) override;

    CPdfDictionary* Trailer() const { return m_pTrailer; }
    const std::string& FirstId() const { return m_firstId; }
    const std::vector<int>& Numbers() const { return m_numbers; }
    // The dictionary (a copy) and stored bytes of stream object n; false when it is no stream.
    bool RawStream(int nNumber, CPdfDictionary** ppDict, std::vector<unsigned char>* pData);

    CPdfSecurityHandler* handler = nullptr;

private:
    std::string m_data;
    std::map<int, size_t> m_offsets;
    std::vector<int> m_numbers;
    CPdfDictionary* m_pTrailer = nullptr;
    CPdfDictionary* m_pEncrypt = nullptr;
    std::string m_firstId;
};

#endif
