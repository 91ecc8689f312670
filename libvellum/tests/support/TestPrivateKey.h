#ifndef VELLUM_TESTS_SUPPORT_TESTPRIVATEKEY_H
#define VELLUM_TESTS_SUPPORT_TESTPRIVATEKEY_H

#include "signatures/PdfPrivateKey.h"

#include <openssl/evp.h>

#include <string>
#include <vector>

class CPdfCertificateImpl;

// The signer's key as the Java side gives it, over a key of the crypto library: from a PEM key
// and certificate (which need not belong together: a foreign certificate makes the "wrong
// certificate" key), or from a PKCS#12 file. The mode decides what it offers.
class CTestPrivateKey : public CPdfPrivateKey {
public:
    enum Mode {
        kFull,        // signs data and digests
        kDigestOnly,  // Sign answers -989, so the engine digests and calls SignDigest
        kCancelling,  // both cancel the signal they are given and answer -984
    };

    CTestPrivateKey() = default;
    CTestPrivateKey(const CTestPrivateKey&) = delete;
    CTestPrivateKey& operator=(const CTestPrivateKey&) = delete;
    ~CTestPrivateKey() override;

    // false (the reason printed) when a file does not load.
    bool LoadPem(const std::string& keyPath, const std::string& certPath);
    bool LoadPkcs12(const std::string& path, const std::string& password);
    void SetMode(Mode nMode) { m_nMode = nMode; }
    // The other certificates of the PKCS#12 file (DER, in its order): the chain it carries.
    const std::vector<std::string>& CarriedCertificates() const { return m_carried; }

    int SignDigest(const CPdfHash& digest, CPdfHash* pSignature, CPdfCancellationSignal* pCancel) override;
    int Sign(const unsigned char* pData, unsigned nLength, int nDigest, CPdfHash* pSignature,
             CPdfCancellationSignal* pCancel) override;
    CPdfCertificate* GetCertificate() override;
    int GetKeyAlgorithm() override;
    int GetKeySize() override;

    unsigned SignCalls() const { return m_nSignCalls; }
    unsigned DigestCalls() const { return m_nDigestCalls; }

private:
    bool TakeCertificate(X509* pCert);
    int Cancelled(CPdfCancellationSignal* pCancel);

    EVP_PKEY* m_pKey = nullptr;
    CPdfCertificateImpl* m_pCert = nullptr;
    std::vector<std::string> m_carried;
    Mode m_nMode = kFull;
    unsigned m_nSignCalls = 0;
    unsigned m_nDigestCalls = 0;
};

#endif
