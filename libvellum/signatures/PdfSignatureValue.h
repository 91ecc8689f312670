#ifndef VELLUM_SIGNATURES_PDFSIGNATUREVALUE_H
#define VELLUM_SIGNATURES_PDFSIGNATUREVALUE_H

#include "core/PdfRefHandler.h"
#include "signatures/PdfHash.h"
#include "signatures/PdfSignatureFlags.h"

#include <openssl/pkcs7.h>
#include <openssl/x509.h>

class CPdfCancellationSignal;
class CPdfCertificateImpl;
class CPdfFile;
class CPdfSignatureCache;
class CPdfTimeStamp;
class CPdfTimeStampImpl;

// Outcome of a signature value's last verification.
enum PdfSignatureValueStatus {
    PDF_SIGVALUE_NOT_VERIFIED = 0,
    PDF_SIGVALUE_VALID = 1,
    PDF_SIGVALUE_NOT_SUPPORTED = 2,
    PDF_SIGVALUE_INVALID = 3,
    PDF_SIGVALUE_DIGEST_MISMATCH = 4,
    PDF_SIGVALUE_SIGNATURE_FAILURE = 5,
    PDF_SIGVALUE_SIGNER_MISMATCH = 6,
};

// The decoded /Contents of a signature dictionary. This class is the value of a SubFilter the
// engine does not verify ("not supported"); the subclasses verify PKCS#7 values and document
// time stamps.
class CPdfSignatureValue : public CPdfRefHandler {
public:
    // Resets the status, verifies the signature over the byte ranges of the file and then the
    // certificates.
    virtual int Verify(CPdfFile* pFile, const int* pRanges, unsigned nRanges, CPdfSignatureCache* pCache,
                       CPdfCancellationSignal* pCancel);
    virtual void ResetStatus();
    virtual int LoadContents(const unsigned char* pData, long nLength);
    virtual void Clear();
    virtual int VerifySignature(CPdfFile* pFile, const int* pRanges, unsigned nRanges, CPdfSignatureCache* pCache,
                                CPdfCancellationSignal* pCancel);
    virtual int VerifyCertificates(CPdfSignatureCache* pCache, CPdfCancellationSignal* pCancel);

    // The SHA-1 of the value's DER bytes (zero padding after them is not hashed).
    const CPdfHash& GetHash() const { return m_hash; }
    int GetStatus() const { return m_nStatus; }
    int GetContentDigestAlgorithm() const { return m_nContentDigest; }
    int GetSigningDigestAlgorithm() const { return m_nSigningDigest; }
    int GetSigningEncryptAlgorithm() const { return m_nSigningEncrypt; }
    CPdfTimeStamp* GetTimeStamp() const;
    CPdfCertificateImpl* GetSignerCertificate() const { return m_pSigner; }

protected:
    ~CPdfSignatureValue() override;
    // Releases the time stamp and takes this one (retained; may be null).
    void SetTimeStamp(CPdfTimeStampImpl* pStamp);
    void SetSignerCertificate(CPdfCertificateImpl* pSigner);
    // The SHA-1 of the bytes becomes the hash; -1000.
    int HashBytes(const unsigned char* pData, long nLength);

    int m_nStatus = 0;
    int m_nContentDigest = 0;
    int m_nSigningDigest = 0;
    int m_nSigningEncrypt = 0;
    CPdfTimeStampImpl* m_pTimeStamp = nullptr;

private:
    CPdfHash m_hash;
    CPdfCertificateImpl* m_pSigner = nullptr;
};

// adbe.pkcs7.detached: a PKCS#7 signed-data over the byte ranges.
class CPdfSignatureValuePKCS7 : public CPdfSignatureValue {
public:
    // -995 undecodable, -999 no signer, -998 the signer's certificate is not carried; the
    // embedded time stamp's errors; -1000.
    int LoadContents(const unsigned char* pData, long nLength) override;
    void Clear() override;
    int VerifySignature(CPdfFile* pFile, const int* pRanges, unsigned nRanges, CPdfSignatureCache* pCache,
                        CPdfCancellationSignal* pCancel) override;
    // The signer's chain, dated by the own valid time stamp, else by each later one, else now;
    // -999 without a signer certificate or when the value's signature is not in the cache.
    int VerifyCertificates(CPdfSignatureCache* pCache, CPdfCancellationSignal* pCancel) override;

    PKCS7* GetPKCS7() const { return m_pPkcs7; }

protected:
    ~CPdfSignatureValuePKCS7() override;

private:
    PKCS7* m_pPkcs7 = nullptr;
};

// ETSI.RFC3161: a document time stamp, whose token lives in the time stamp.
class CPdfSignatureValueRFC3161 : public CPdfSignatureValue {
public:
    int LoadContents(const unsigned char* pData, long nLength) override;
    // The token's imprint against the digest of the byte ranges, checked at the present moment.
    int VerifySignature(CPdfFile* pFile, const int* pRanges, unsigned nRanges, CPdfSignatureCache* pCache,
                        CPdfCancellationSignal* pCancel) override;
    // The authority's certificate is checked with the token.
    int VerifyCertificates(CPdfSignatureCache*, CPdfCancellationSignal*) override { return 0; }

protected:
    ~CPdfSignatureValueRFC3161() override = default;
};

// The value class for the SubFilter flag loaded from the /Contents bytes; on an error the value
// is released and *ppValue stays null.
int CreateSignatureValue(int nSubFilter, const unsigned char* pData, long nLength, CPdfSignatureValue** ppValue);

// The CRLs of the signer info's revocation-archive attributes pushed onto the list (each with
// a reference of its own): 0 when one was taken, -998 when there is none, -999 for a value that
// is no SEQUENCE, -995 for one that does not decode, -1000.
int GetArchivedCRLs(PKCS7_SIGNER_INFO* pSigner, STACK_OF(X509_CRL) * pList);

// The process-wide digest set-up the bridge makes when its certificate store starts, and the
// tear-down when it goes (which leaves the library usable: other subsystems still digest).
void InitCryptoDigests();
void CleanupCrypto();

#endif
