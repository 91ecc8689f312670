#ifndef VELLUM_JNI_SIGNATURES_PDFPRIVATEKEYIMPL_H
#define VELLUM_JNI_SIGNATURES_PDFPRIVATEKEYIMPL_H

#include "jni/signatures/JavaService.h"
#include "signatures/PdfHash.h"
#include "signatures/PdfPrivateKey.h"

class CPdfCertificateImpl;

// A signing key over a Java PDFPrivateKeyImpl, which owns it. Java signs; the engine takes a
// signature value only when the key's certificate verifies it.
class CPdfPrivateKeyImpl : public CPdfPrivateKey {
public:
    CPdfPrivateKeyImpl() = default;
    CPdfPrivateKeyImpl(const CPdfPrivateKeyImpl&) = delete;
    CPdfPrivateKeyImpl& operator=(const CPdfPrivateKeyImpl&) = delete;

    // The key's certificate from DER; on failure the load's status and no certificate.
    int LoadCertificate(const unsigned char* pData, int nLength);
    int Attach(JNIEnv* env, jobject key);

    // The key offers no digest signing: -989.
    int SignDigest(const CPdfHash& digest, CPdfHash* pSignature, CPdfCancellationSignal* pCancel) override;
    // -999 without a certificate or Java; -986 for a success without a value or with one the
    // certificate's key does not verify over the data.
    int Sign(const unsigned char* pData, unsigned nLength, int nDigest, CPdfHash* pSignature,
             CPdfCancellationSignal* pCancel) override;
    // Null, and 0 for the numbers, when the certificate did not load.
    CPdfCertificate* GetCertificate() override;
    int GetKeyAlgorithm() override;
    int GetKeySize() override;
    ~CPdfPrivateKeyImpl() override;

private:
    CJavaService m_java;
    jmethodID m_sign = nullptr;
    CPdfCertificateImpl* m_pCertificate = nullptr;
};

// Whether the signature value verifies with the certificate's public key over the data
// digested with the flag's algorithm.
bool VerifiesWithCertificate(const CPdfCertificateImpl& certificate, int nDigestAlgorithm, const unsigned char* pData,
                             unsigned nLength, const CPdfHash& signature);

#endif
