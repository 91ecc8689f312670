#ifndef VELLUM_TESTS_SUPPORT_TESTFIXEDROOT_H
#define VELLUM_TESTS_SUPPORT_TESTFIXEDROOT_H

#include "TestCertificateStore.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <string>

// The DER of a decoded object ("DerOf(pCert, i2d_X509)"); empty when it does not encode.
template <typename T, typename Encode>
std::string DerOf(T* pObject, Encode encode)
{
    unsigned char* pDer = nullptr;
    int nLength = encode(pObject, &pDer);
    std::string der(reinterpret_cast<char*>(pDer), nLength > 0 ? static_cast<size_t>(nLength) : 0);
    OPENSSL_free(pDer);
    return der;
}

// A self-signed P-256 root "Fuzz Root" made in the process with the crypto library (no openssl
// command), trusted by its store, with a CRL that lists serial 0xBAD; the store serves that CRL
// for kUri. Made once by the fuzzers; aborts when the library cannot make it.
class CTestFixedRoot {
public:
    static constexpr const char* kUri = "http://crl.example.org/fuzz.crl";

    // The process's one root, made on first use.
    static CTestFixedRoot& Shared();

    CTestFixedRoot();
    ~CTestFixedRoot();
    CTestFixedRoot(const CTestFixedRoot&) = delete;
    CTestFixedRoot& operator=(const CTestFixedRoot&) = delete;

    EVP_PKEY* pKey = nullptr;
    X509* pRoot = nullptr;
    X509_CRL* pCrl = nullptr;
    CTestCertificateStore store;
};

// The shared root's store as the process-wide one for the scope's lifetime, its calls cleared.
class CTestFixedRootScope {
public:
    CTestFixedRootScope() : m_root(CTestFixedRoot::Shared()), m_scope(&m_root.store) { m_root.store.ClearCalls(); }
    CTestFixedRoot& Root() { return m_root; }

private:
    CTestFixedRoot& m_root;
    CTestCertificateStoreScope m_scope;
};

#endif
