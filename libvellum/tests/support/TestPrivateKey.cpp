/*
 * Signs with an OpenSSL key held in memory, and can also play a key that refuses data or cancels.
 * One of the two loaders has to fill the key and certificate before signing, and the mode then
 * decides how the signing calls answer. Both signing methods count the call first, look at the
 * mode, ask OpenSSL for the signature size, then sign and copy the result into the caller's hash
 * object. Failures clear OpenSSL's error queue so that old errors do not turn up in a later check.
 */
#include "TestPrivateKey.h"

#include "core/PdfCancellationSignal.h"
#include "core/PdfErrors.h"
#include "signatures/PdfAlgorithms.h"
#include "signatures/PdfCertificate.h"
#include "signatures/PdfHash.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <stdio.h>

namespace {

// Returns false so that a loader can print the reason and fail in one statement.
bool Report(const std::string& what)
{
    fprintf(stderr, "CTestPrivateKey: %s\n", what.c_str());
    ERR_clear_error();
    return false;
}

int StoreSignature(const std::vector<unsigned char>& bytes, size_t nLength, CPdfHash* pSignature)
{
    return pSignature->SetData(bytes.data(), static_cast<int>(nLength));
}

}  // namespace

CTestPrivateKey::~CTestPrivateKey()
{
    EVP_PKEY_free(m_pKey);
    if (m_pCert)
        m_pCert->Release();
}

// Takes ownership of pCert and frees it whether or not it loads, so callers must not use it
// afterwards. Null is accepted and reported as a failed load.
bool CTestPrivateKey::TakeCertificate(X509* pCert)
{
    m_pCert = CreateCertificate();
    bool bLoaded = m_pCert && pCert && m_pCert->LoadX509(pCert) == PDF_OK;
    X509_free(pCert);
    return bLoaded || Report("certificate does not load");
}

// If the certificate fails after the key was read, the key stays in m_pKey until the destructor
// frees it.
bool CTestPrivateKey::LoadPem(const std::string& keyPath, const std::string& certPath)
{
    FILE* pKeyFile = fopen(keyPath.c_str(), "rb");
    m_pKey = pKeyFile ? PEM_read_PrivateKey(pKeyFile, nullptr, nullptr, nullptr) : nullptr;
    if (pKeyFile)
        fclose(pKeyFile);
    if (!m_pKey)
        return Report("no key in " + keyPath);
    FILE* pCertFile = fopen(certPath.c_str(), "rb");
    X509* pCert = pCertFile ? PEM_read_X509(pCertFile, nullptr, nullptr, nullptr) : nullptr;
    if (pCertFile)
        fclose(pCertFile);
    return TakeCertificate(pCert);
}

bool CTestPrivateKey::LoadPkcs12(const std::string& path, const std::string& password)
{
    FILE* pFile = fopen(path.c_str(), "rb");
    PKCS12* p12 = pFile ? d2i_PKCS12_fp(pFile, nullptr) : nullptr;
    if (pFile)
        fclose(pFile);
    X509* pCert = nullptr;
    STACK_OF(X509)* pCas = nullptr;
    bool bParsed = p12 && PKCS12_parse(p12, password.c_str(), &m_pKey, &pCert, &pCas) == 1;
    PKCS12_free(p12);
    // sk_X509_num gives -1 for a null stack, so a file without further certificates skips the
    // loop.
    for (int i = 0; bParsed && i < sk_X509_num(pCas); ++i) {
        // A null pointer makes i2d_X509 allocate the buffer itself, hence the OPENSSL_free below.
        unsigned char* pDer = nullptr;
        int nLength = i2d_X509(sk_X509_value(pCas, i), &pDer);
        if (nLength > 0)
            m_carried.push_back(std::string(reinterpret_cast<char*>(pDer), static_cast<size_t>(nLength)));
        OPENSSL_free(pDer);
    }
    sk_X509_pop_free(pCas, X509_free);
    // A PKCS#12 file can parse and still hold no key. TakeCertificate is not reached on this path,
    // so the certificate is freed here.
    if (!bParsed || !m_pKey) {
        X509_free(pCert);
        return Report("PKCS#12 file " + path + " does not open");
    }
    return TakeCertificate(pCert);
}

int CTestPrivateKey::Cancelled(CPdfCancellationSignal* pCancel)
{
    if (pCancel)
        pCancel->Cancel();
    return PDF_ERR_CANCELLED;
}

int CTestPrivateKey::Sign(const unsigned char* pData, unsigned nLength, int nDigest, CPdfHash* pSignature,
                          CPdfCancellationSignal* pCancel)
{
    // Counted before the mode is looked at, so cancelled and refused calls show in SignCalls too.
    ++m_nSignCalls;
    if (m_nMode == kCancelling)
        return Cancelled(pCancel);
    if (m_nMode == kDigestOnly)
        return PDF_ERR_NOT_IMPLEMENTED;
    const EVP_MD* pMd = EVP_get_digestbynid(DigestFlagToNid(nDigest));
    EVP_MD_CTX* pContext = EVP_MD_CTX_new();
    size_t nSize = 0;
    std::vector<unsigned char> bytes;
    // The call with a null buffer yields the largest possible size. The second call sets nSize to
    // the real one, which can be smaller for ECDSA, so nSize and not bytes.size() goes to
    // StoreSignature.
    bool bSigned = pMd && pContext && EVP_DigestSignInit(pContext, nullptr, pMd, nullptr, m_pKey) == 1 &&
                   EVP_DigestSign(pContext, nullptr, &nSize, pData, nLength) == 1;
    if (bSigned) {
        bytes.resize(nSize);
        bSigned = EVP_DigestSign(pContext, bytes.data(), &nSize, pData, nLength) == 1;
    }
    EVP_MD_CTX_free(pContext);
    if (!bSigned) {
        ERR_clear_error();
        return PDF_ERR_INVALID;
    }
    return StoreSignature(bytes, nSize, pSignature);
}

int CTestPrivateKey::SignDigest(const CPdfHash& digest, CPdfHash* pSignature, CPdfCancellationSignal* pCancel)
{
    ++m_nDigestCalls;
    if (m_nMode == kCancelling)
        return Cancelled(pCancel);
    const EVP_MD* pMd = EVP_get_digestbynid(DigestFlagToNid(digest.GetDigestAlgorithm()));
    EVP_PKEY_CTX* pContext = EVP_PKEY_CTX_new(m_pKey, nullptr);
    size_t nSize = 0;
    std::vector<unsigned char> bytes;
    // The input is already a digest, so OpenSSL must be told which one: an RSA PKCS#1 signature
    // names the algorithm inside the signed block and would not verify without it.
    bool bSigned = pMd && pContext && EVP_PKEY_sign_init(pContext) == 1 &&
                   EVP_PKEY_CTX_set_signature_md(pContext, pMd) == 1 &&
                   EVP_PKEY_sign(pContext, nullptr, &nSize, digest.Data(), digest.Size()) == 1;
    if (bSigned) {
        bytes.resize(nSize);
        bSigned = EVP_PKEY_sign(pContext, bytes.data(), &nSize, digest.Data(), digest.Size()) == 1;
    }
    EVP_PKEY_CTX_free(pContext);
    if (!bSigned) {
        ERR_clear_error();
        return PDF_ERR_INVALID;
    }
    return StoreSignature(bytes, nSize, pSignature);
}

CPdfCertificate* CTestPrivateKey::GetCertificate()
{
    return m_pCert;
}

int CTestPrivateKey::GetKeyAlgorithm()
{
    return m_pKey ? NidToEncryptFlag(EVP_PKEY_get_base_id(m_pKey)) : 0;
}

int CTestPrivateKey::GetKeySize()
{
    return m_pKey ? EVP_PKEY_get_bits(m_pKey) : 0;
}
