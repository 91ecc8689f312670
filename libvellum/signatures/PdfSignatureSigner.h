#ifndef VELLUM_SIGNATURES_PDFSIGNATURESIGNER_H
#define VELLUM_SIGNATURES_PDFSIGNATURESIGNER_H

#include "core/PdfIndirectObject.h"
#include "core/PdfVector.h"

#include <openssl/bio.h>
#include <openssl/pkcs7.h>

#include <stdint.h>

class CPdfArray;
class CPdfCancellationSignal;
class CPdfDictionary;
class CPdfDocument;
class CPdfFile;
class CPdfPrivateKey;
class CPdfSigningInfo;
class CPdfTimeStamp;

// Signs one field: builds the new signature dictionary with placeholders for /ByteRange and
// /Contents, and after the document was saved patches both in the written file.
class CPdfSignatureSigner {
public:
    CPdfSignatureSigner(CPdfDocument* pDocument, CPdfPrivateKey* pKey, CPdfSigningInfo* pSettings)
        : m_pDocument(pDocument), m_pKey(pKey), m_pSettings(pSettings)
    {
    }
    CPdfSignatureSigner(const CPdfSignatureSigner&) = delete;
    CPdfSignatureSigner& operator=(const CPdfSignatureSigner&) = delete;
    virtual ~CPdfSignatureSigner() = default;

    // The new dictionary, owned by the caller.
    virtual int CreateDictionary(CPdfDictionary** ppDictionary) = 0;
    // Patches the saved file, whose signature dictionary is object n g.
    virtual int WriteSignature(CPdfFile* pFile, uint32_t nNumber, uint32_t nGeneration,
                               CPdfCancellationSignal* pCancel) = 0;

protected:
    CPdfDocument* m_pDocument;
    CPdfPrivateKey* m_pKey;
    CPdfSigningInfo* m_pSettings;
};

class CPdfSignatureSignerImpl : public CPdfSignatureSigner {
public:
    using CPdfSignatureSigner::CPdfSignatureSigner;
    ~CPdfSignatureSignerImpl() override;

    int CreateDictionary(CPdfDictionary** ppDictionary) override;
    // A failure before /Contents is written cuts the file to nothing, so that no half-signed
    // file stays; a failure of the revocation step keeps the signed file.
    int WriteSignature(CPdfFile* pFile, uint32_t nNumber, uint32_t nGeneration,
                       CPdfCancellationSignal* pCancel) override;

    // Sizes the /Contents placeholder (zero bytes).
    virtual int Prepare(CPdfByteVector* pBuffer) = 0;
    // Fills the placeholder with the signature value over the digest the BIO holds.
    virtual int SignAndEmbed(CPdfByteVector* pBuffer, BIO* pDigest, CPdfCancellationSignal* pCancel) = 0;
    // Appends a security store entry for the held time stamp's authority in a further
    // incremental section.
    virtual int AddRevocationInfo(CPdfFile* pFile);

    // Room kept for a time-stamp token with its certificates.
    static const unsigned kTimeStampReserve = 16384;

protected:
    // Releases the held time stamp and holds a new one.
    int RenewTimeStamp();
    // A placeholder of nSize zero bytes; -999 (the size traced) beyond what a signature may take.
    static int SizePlaceholder(CPdfByteVector* pBuffer, uint64_t nSize);
    // The settings' digest as a crypto-library NID; -999 when it has none.
    int DigestNid(int* pNid) const;

    CPdfTimeStamp* m_pTimeStamp = nullptr;

private:
    int AddReferences(CPdfDictionary* pDictionary, int* pVersion);
    int CreateReference(int nType, CPdfDictionary** ppReference);
    int AddTexts(CPdfDictionary* pDictionary);
    int PatchFile(CPdfFile* pFile, uint32_t nNumber, uint32_t nGeneration, CPdfCancellationSignal* pCancel);
};

class CPdfSignatureSignerImplPKCS7 : public CPdfSignatureSignerImpl {
public:
    using CPdfSignatureSignerImpl::CPdfSignatureSignerImpl;
    ~CPdfSignatureSignerImplPKCS7() override;

    int Prepare(CPdfByteVector* pBuffer) override;
    int SignAndEmbed(CPdfByteVector* pBuffer, BIO* pDigest, CPdfCancellationSignal* pCancel) override;

    // The signer certificate and its issuers as far as its verification found them, each once,
    // at most this many.
    static const unsigned kMaxChain = 16;

private:
    int AddCertificates(PKCS7_SIGNER_INFO* pInfo);
    int SignAttributes(PKCS7_SIGNER_INFO* pInfo, int nNid, CPdfCancellationSignal* pCancel);
    int AddSignatureTimeStamp(PKCS7_SIGNER_INFO* pInfo, CPdfCancellationSignal* pCancel);

    PKCS7* m_pPkcs7 = nullptr;
};

// A document time stamp: /Contents holds an RFC 3161 token over the signed bytes.
class CPdfSignatureSignerImplRFC3161 : public CPdfSignatureSignerImpl {
public:
    using CPdfSignatureSignerImpl::CPdfSignatureSignerImpl;

    int Prepare(CPdfByteVector* pBuffer) override;
    int SignAndEmbed(CPdfByteVector* pBuffer, BIO* pDigest, CPdfCancellationSignal* pCancel) override;
};

// The signer for the settings' SubFilter (adbe.pkcs7.detached or ETSI.RFC3161); -989 for any
// other. The caller deletes it.
int CreateSignatureSigner(CPdfDocument* pDocument, CPdfPrivateKey* pKey, CPdfSigningInfo* pSettings,
                          CPdfSignatureSigner** ppSigner);

// Writes the /ByteRange array over its placeholder, the bytes nStart to nEnd ("[" to "]"):
// "[", the numbers each followed by a space, "]", then spaces to the placeholder's width.
// -999 when a number is negative or the numbers do not fit.
int WriteByteRange(CPdfFile* pFile, int64_t nStart, int64_t nEnd, const int* pRanges, unsigned nCount);

// The revocation data of the signer's certificate, archived as a signed attribute; nothing
// when its verification kept no CRL list.
int AddRevocationInfoAttribute(CPdfPrivateKey* pKey, PKCS7_SIGNER_INFO* pInfo);

// Reads "n g obj" and stops there, so that the dictionary after it can be parsed on its own.
class CPdfSignatureDictionaryIndirectObject : public CPdfIndirectObject {
public:
    CPdfSignatureDictionaryIndirectObject() : CPdfIndirectObject(nullptr) {}
    void OnKeyword(CPdfParser* pParser, const char* pKeyword) override;
};

#endif
