#ifndef VELLUM_CORE_PDFINDIRECTOBJECTCOPY_H
#define VELLUM_CORE_PDFINDIRECTOBJECTCOPY_H

#include "core/PdfStream.h"
#include "core/PdfWriter.h"

#include <stddef.h>
#include <stdint.h>

class CPdfDocument;
class CPdfFile;
class CPdfObjectStreamBuilder;
class CPdfSecurityHandler;
class CPdfStreamWriter;

// Copies one indirect object into a save's output while the document loads it: a stream's raw
// data passes through the document's decryptor (when it has one) into a stream writer with the
// output's security handler, without being held in memory; any other object is written at the
// target or, when allowed, collected into the object stream being built.
class CPdfIndirectObjectCopy : public CPdfStream, public CPdfWriter {
public:
    // Modes: the catalog, objects under the catalog's /Metadata, all others.
    enum { kModeCatalog = 0, kModeMetadata = 1, kModeOther = 2 };
    // Objects whose written form may be larger are written on their own, not into an object
    // stream.
    static const size_t kMaxObjectStreamValue = 16384;

    // pDocument null: stream data is copied as stored (metadata that stays in the clear).
    CPdfIndirectObjectCopy(CPdfDocument* pDocument, CPdfFile* pTarget, CPdfObjectStreamBuilder* pBuilder,
                           CPdfSecurityHandler* pSecurity, int nMode);
    ~CPdfIndirectObjectCopy() override;

    bool IsStream() const { return m_bIsStream; }
    bool IsInObjectStream() const { return m_bInObjectStream; }
    uint32_t GetObjectStreamNumber() const { return m_nObjectStreamNumber; }
    uint32_t GetObjectStreamIndex() const { return m_nObjectStreamIndex; }
    // Where the object's bytes begin in the target: a load that starts over (a stream whose
    // /Length was wrong is read again) cuts the target back to it first.
    void SetStartPosition(uint64_t nPosition) { m_nStartPosition = nPosition; }
    // A signature dictionary of an encrypted document was found with its strings decrypted,
    // which would change its /Contents: nothing was written, and the object is to be loaded
    // again with SetNoDecryption, whose strings are then written exactly as they are stored.
    bool NeedsRawStrings() const { return m_bNeedsRawStrings; }
    // Takes nothing but a signature dictionary (-999 for any other object, nothing written):
    // for the load with strings as stored.
    void SetSignatureOnly(bool bOnly) { m_bSignatureOnly = bOnly; }

    // A copy takes any value, not only stream dictionaries.
    void OnInteger(CPdfParser* pParser, int nValue) override;
    void OnReal(CPdfParser* pParser, float fValue) override;
    void OnWideReal(CPdfParser* pParser, double dValue) override;
    void OnBoolean(CPdfParser* pParser, int bValue) override;
    void OnNull(CPdfParser* pParser) override;
    void OnString(CPdfParser* pParser, const char* pData, unsigned nLength) override;
    void OnArrayBegin(CPdfParser* pParser) override;
    void OnStreamBegin(CPdfParser* pParser) override;
    void OnEndObject(CPdfParser* pParser) override;
    int OnDecodedData(const unsigned char* pData, size_t nLength, bool bLast) override;

protected:
    void OnClear() override;

private:
    int WriteSignature(CPdfObject* pValue);
    // The dictionary, or a copy of it whose /Filter and /DecodeParms are direct.
    int WithDirectFilters(CPdfDictionary* pDictionary, CPdfDictionary** ppDirect);
    int DirectCopy(CPdfObject* pValue, CPdfObject** ppCopy);

    CPdfFile* m_pTarget;
    CPdfObjectStreamBuilder* m_pBuilder;
    CPdfSecurityHandler* m_pSecurity;
    int m_nMode;
    CPdfStreamWriter* m_pWriter = nullptr;
    bool m_bIsStream = false;
    bool m_bInObjectStream = false;
    uint32_t m_nObjectStreamNumber = 0;
    uint32_t m_nObjectStreamIndex = 0;
    uint64_t m_nStartPosition = 0;
    bool m_bNeedsRawStrings = false;
    bool m_bSignatureOnly = false;
};

#endif
