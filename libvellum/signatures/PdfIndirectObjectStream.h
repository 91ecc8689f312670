#ifndef VELLUM_SIGNATURES_PDFINDIRECTOBJECTSTREAM_H
#define VELLUM_SIGNATURES_PDFINDIRECTOBJECTSTREAM_H

#include "core/PdfStream.h"

#include <openssl/bio.h>
#include <openssl/evp.h>

// Any indirect object; a stream's data is decrypted (not decoded) and reduced to its SHA-256
// digest as it is read, so streams of any size compare by 32 bytes.
class CPdfIndirectObjectStream : public CPdfStream {
public:
    explicit CPdfIndirectObjectStream(IPdfObjectSource* pDocument);
    ~CPdfIndirectObjectStream() override;

    bool IsStream() const { return m_bStream; }
    const unsigned char* GetDigest() const { return m_digest; }
    // 32 once the data was read to its end, 0 before.
    unsigned GetDigestLength() const { return m_nDigestLength; }

    // Streams and plain values alike: only a stream's data takes the stream path.
    void OnInteger(CPdfParser* p, int n) override { CPdfIndirectObject::OnInteger(p, n); }
    void OnReal(CPdfParser* p, float f) override { CPdfIndirectObject::OnReal(p, f); }
    void OnWideReal(CPdfParser* p, double d) override { CPdfIndirectObject::OnWideReal(p, d); }
    void OnBoolean(CPdfParser* p, int b) override { CPdfIndirectObject::OnBoolean(p, b); }
    void OnNull(CPdfParser* p) override { CPdfIndirectObject::OnNull(p); }
    void OnString(CPdfParser* p, const char* d, unsigned n) override { CPdfIndirectObject::OnString(p, d, n); }
    void OnArrayBegin(CPdfParser* p) override { CPdfIndirectObject::OnArrayBegin(p); }
    void OnStreamBegin(CPdfParser* pParser) override;
    int OnDecodedData(const unsigned char* pData, size_t nLength, bool bLast) override;

    // Adds the bytes to the digest, finishing it with the last ones. -1000 or -999 when the
    // digest cannot be made or fed.
    int DigestData(const unsigned char* pData, size_t nLength, bool bLast);

protected:
    void OnClear() override;

private:
    void FreeChain();

    bool m_bStream = false;
    BIO* m_pChain = nullptr;
    unsigned char m_digest[EVP_MAX_MD_SIZE] = {};
    unsigned m_nDigestLength = 0;
};

#endif
