#ifndef VELLUM_CORE_PDFSTREAM_H
#define VELLUM_CORE_PDFSTREAM_H

#include "core/PdfIndirectObject.h"
#include "core/PdfVector.h"

#include <stddef.h>
#include <stdint.h>

class CPdfFilter;

// A stream object: after "stream" the data runs through the decryptor and the /Filter chain as
// it arrives, and the decoded bytes go to the subclass. The value must be a dictionary.
class CPdfStream : public CPdfIndirectObject {
public:
    explicit CPdfStream(IPdfObjectSource* pDocument);
    ~CPdfStream() override;

    CPdfDictionary* GetDictionary() const;

    void OnInteger(CPdfParser* pParser, int nValue) override;
    void OnReal(CPdfParser* pParser, float fValue) override;
    void OnWideReal(CPdfParser* pParser, double dValue) override;
    void OnBoolean(CPdfParser* pParser, int bValue) override;
    void OnNull(CPdfParser* pParser) override;
    void OnString(CPdfParser* pParser, const char* pData, unsigned nLength) override;
    void OnArrayBegin(CPdfParser* pParser) override;
    void OnData(CPdfParser* pParser, const unsigned char* pData, unsigned nLength, int bLast) override;
    void OnStreamBegin(CPdfParser* pParser) override;

    // The decoded data in order; the call with bLast comes exactly once, as the final one.
    // 0 or a status that stops the parse.
    virtual int OnDecodedData(const unsigned char* pData, size_t nLength, bool bLast) = 0;
    // A JPX stage hands itself over instead of its bytes; only image readers take it.
    virtual int SetFilter(CPdfFilter* pFilter);
    // The chain's last stage, once built and before any data: an image reader may tell it the
    // size it is drawn at. 0 or a status that stops the parse.
    virtual int PrepareFilter(CPdfFilter* pFilter);
    // The data as stored, without decryption or filters.
    void SetRawData(bool bRaw) { m_bRawData = bRaw; }
    // The data decrypted but still encoded by its /Filter chain: a copy of the stream keeps
    // its filters and is encrypted anew for its output.
    void SetDecryptOnly(bool bDecryptOnly) { m_bDecryptOnly = bDecryptOnly; }

protected:
    void OnClear() override;
    // Runs one raw chunk through the chain.
    int RunFilterChain(const unsigned char* pData, size_t nLength, bool bLast);

private:
    enum Phase { kBeforeData, kAfterCarriageReturn, kInData };

    int BuildFilterChain();
    int AddFilter(CPdfObject* pName, CPdfObject* pParams);
    int Resolve(CPdfObject** ppValue, CPdfIndirectObject* pResolver);
    int CreateCryptFilter(CPdfDictionary* pParams, CPdfFilter** ppFilter);
    int TakeDataLength(uint64_t* pLength);
    int Deliver(CPdfParser* pParser, const unsigned char* pData, size_t nLength, bool bLast);
    void ReleaseChain();

    // Filters in chain order; a drained stage is released and its slot cleared.
    CPdfVector<CPdfFilter*, 4> m_chain;
    Phase m_nPhase = kBeforeData;
    bool m_bRawData = false;
    bool m_bDecryptOnly = false;
};

#endif
